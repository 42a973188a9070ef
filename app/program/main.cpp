// VORNA_WWW: the operator program of the device.
#include "app/UnitGlobalVar.h"
#include "app/gui/Forms.h"
#include "app/gui/MainForm.h"
#include "app/gui/VornaApplication.h"
#include "platform/FormatSettings.h"
#include "platform/QtDialogService.h"
#include "platform/QtShellOpen.h"

int main(int argc, char** argv) {
    VornaApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);
    platform::initFormatSettings(QLocale::system());
    platform::QtDialogService dialogService{QString::fromLatin1(kAppTitle)};
    platform::setDialogService(&dialogService);
    platform::QtShellOpener shellOpener;
    platform::setShellOpener(&shellOpener);

    MainForm = new TMainForm;
    const auto start = MainForm->FormCreate();
    if (start != TMainForm::StartResult::Running) {
        delete MainForm;
        return start == TMainForm::StartResult::EndedByDatabase ? 1 : 0;
    }
    CreateForms();
    MainForm->show();
    const int rc = app.exec();
    FreeForms();
    delete MainForm;
    return rc;
}
