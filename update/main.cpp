// update: fetches and installs a new version of the main program, then starts it again.
#include "update/UMain.h"
#include "update/core/FolderAccess.h"
#include "update/core/SingleInstance.h"
#include "update/core/UpdateLog.h"

#include "platform/ProgramFolder.h"
#include "platform/QtShellOpen.h"
#include "platform/ShellOpen.h"

#include <QApplication>

#include <cstdio>
#include <memory>

#include <fcntl.h>

int main(int argc, char** argv) {
    // Taken before Qt sees the command line, which would drop arguments it knows itself.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // The folder is opened once: the lock is on it, and the whole run acts in it, wherever it goes. It is
    // opened by the bytes of its path, which need not be UTF-8; its path as text is for the log only.
    const QByteArray bytes = update::SingleInstance::executableFolder();
    const auto folder = std::make_shared<const update::Folder>(
        update::Fd(bytes.isEmpty() ? -1 : ::open(bytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
    const QString path = update::shownPath(bytes);
    update::SingleInstance instance;
    if (!instance.acquire(*folder)) {
        // The log belongs to the updater at work, if any; this one says so where it was started.
        std::fprintf(stderr, "update: %s\n", update::escapedControls(instance.why() + path).toLocal8Bit().constData());
        return 1;
    }
    platform::setProgramFolder(path);

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    platform::QtShellOpener shell;
    platform::setShellOpener(&shell);
    TMainForm MainForm(arguments, folder, &instance);
    const int rc = app.exec();
    platform::setShellOpener(nullptr);
    return rc != 0 ? rc : MainForm.exitCode();
}
