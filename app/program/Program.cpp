/*
 * Runs the program. It installs the dialog and shell services (the caller's, or Qt ones owned by
 * this call) and creates the main window. The event loop runs only when start-up reports Running.
 * Afterwards it destroys the window and puts the caller's service pointers back.
 */
#include "app/program/Program.h"

#include "app/Database.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/Forms.h"
#include "app/gui/MainForm.h"
#include "app/gui/VornaApplication.h"
#include "platform/FormatSettings.h"
#include "platform/QtDialogService.h"
#include "platform/QtShellOpen.h"

#include <memory>

void PrepareProgramProcess() {
    // The engine takes its lock folder from the environment once, at its first open; the environment is
    // set here, while no other thread can read it.
    TDatabase::useLockFolderFor(TDatabase::defaultFileName());
}

int RunProgram(VornaApplication& app, const ProgramSetup& setup) {
    app.setQuitOnLastWindowClosed(true);
    platform::initFormatSettings(QLocale::system());
    // These own the default services until return, so the pointers installed from them stay valid
    // for the whole run.
    std::unique_ptr<platform::QtDialogService> qtDialogs;
    std::unique_ptr<platform::QtShellOpener> qtShell;
    if (setup.dialogs) {
        platform::setDialogService(setup.dialogs);
    } else {
        qtDialogs = std::make_unique<platform::QtDialogService>(QString::fromLatin1(kAppTitle));
        platform::setDialogService(qtDialogs.get());
    }
    if (setup.shell) {
        platform::setShellOpener(setup.shell);
    } else {
        qtShell = std::make_unique<platform::QtShellOpener>();
        platform::setShellOpener(qtShell.get());
    }

    MainForm = new TMainForm;
    // The hook sees the constructed window before FormCreate starts it up.
    if (setup.beforeStart)
        setup.beforeStart(*MainForm);
    const auto start = MainForm->FormCreate();
    int rc = 0;
    if (start == TMainForm::StartResult::Running) {
        // The other forms exist only for a started run and are freed after the loop, before the
        // main window is deleted.
        CreateForms();
        MainForm->show();
        if (setup.started)
            setup.started(*MainForm);
        rc = app.exec();
        FreeForms();
    } else {
        // A start ended by the database exits with 1; any other start that does not run exits with
        // 0.
        rc = start == TMainForm::StartResult::EndedByDatabase ? 1 : 0;
    }
    delete MainForm;
    // Clearing the global stops notify and RunGuarded from reaching the deleted window.
    MainForm = nullptr;
    // The services made here end with this call.
    platform::setDialogService(setup.dialogs);
    platform::setShellOpener(setup.shell);
    return rc;
}
