/*
 * Passes the text to the platform dialog service as a message box captioned with the program
 * title, read as Latin-1.
 */
#include "service/gui/ServiceNotice.h"

#include "app/UnitGlobalVar.h"
#include "platform/DialogService.h"

void ServiceNotice(const QString& text) {
    platform::dialogs().messageBox(text, QString::fromLatin1(kAppTitle), platform::MsgButtons::OK,
                                   platform::MsgIcon::None);
}
