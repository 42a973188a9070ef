// update: fetches and installs a new version of the main program, then starts it again.
#include "update/UMain.h"
#include "update/core/SingleInstance.h"

#include "platform/QtShellOpen.h"
#include "platform/ShellOpen.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Taken before Qt sees the command line, which would drop arguments it knows itself.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    update::SingleInstance instance;
    if (!instance.acquire(update::SingleInstance::executableFolder()))
        return 0; // another updater works on this folder

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    platform::QtShellOpener shell;
    platform::setShellOpener(&shell);
    TMainForm MainForm(arguments);
    const int rc = app.exec();
    platform::setShellOpener(nullptr);
    return rc != 0 ? rc : MainForm.exitCode();
}
