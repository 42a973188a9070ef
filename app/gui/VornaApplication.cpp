/*
 * Wraps every event delivery in a try block. An exception escaping a handler reaches the main
 * window's handler, or an error dialog while no main window exists, instead of ending the process.
 */
#include "app/gui/VornaApplication.h"

#include "app/UnitGlobalVar.h"
#include "app/gui/MainForm.h"
#include "platform/DialogService.h"

VornaApplication::VornaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("VORNA_WWW"));
    setApplicationDisplayName(QString::fromLatin1(kAppTitle));
}

bool VornaApplication::notify(QObject* receiver, QEvent* e) {
    try {
        return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
        if (MainForm)
            MainForm->ApplicationEventsException(QString::fromStdString(ex.what()));
        else
            platform::dialogs().errorDialog(QString::fromStdString(ex.what()));
    } catch (...) {
        if (MainForm)
            MainForm->ApplicationEventsException(QStringLiteral("Unknown error"));
    }
    // An event whose handler threw counts as not handled.
    return false;
}
