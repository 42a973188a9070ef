// The update description: any bytes give a run of its file commands or a clean failure (UpdateAbort),
// and no command, through ".." or a symbolic link, touches anything outside the updater's folder, also
// when the folder "d" is swapped for a link to outside between a command's check and its operation, and
// when the updater's folder itself is moved away and a link to outside put at its path: the run goes on in
// the folder it began in.
// Command 550 would start a program: the fuzzer turns it into an unknown code, which is skipped; its
// paths are checked by the same rule as every other command's.
#include "update/core/UpdateDescription.h"
#include "update/core/UpdateLog.h"
#include "update/core/Updater.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/update/UpdateTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
QTemporaryDir* g_base = nullptr;

QString base() { return g_base->path(); }
QString inside() { return base() + QStringLiteral("/inside/"); }
QString moved() { return base() + QStringLiteral("/moved"); }

// The updater's folder back at its path, after a run that moved it.
void folderBack() {
    const QString path = base() + QStringLiteral("/inside");
    if (QFileInfo(path).isSymLink()) {
        QFile::remove(path);
        QDir().rename(moved(), path);
    }
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
}

// The updater's folder, with links that lead out of it, to a file beside it and nowhere.
void freshFolder() {
    QDir(inside()).removeRecursively();
    QDir().mkpath(inside() + QStringLiteral("d"));
    writeFile(inside() + QStringLiteral("a.txt"), "a");
    writeFile(inside() + QStringLiteral("d/b.txt"), "b");
    QFile::link(base() + QStringLiteral("/outside"), inside() + QStringLiteral("out"));
    QFile::link(QStringLiteral("../outside/victim.txt"), inside() + QStringLiteral("victim"));
    QFile::link(QStringLiteral("../outside/new"), inside() + QStringLiteral("dangling"));
    QFile::link(QStringLiteral("loop"), inside() + QStringLiteral("loop"));
    QFile::link(QStringLiteral("d"), inside() + QStringLiteral("dlink"));
}

QStringList g_outside;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    g_base = &dir;
    QDir().mkpath(base() + QStringLiteral("/outside/sub"));
    writeFile(base() + QStringLiteral("/outside/victim.txt"), "victim");
    writeFile(base() + QStringLiteral("/outside/sub/c.txt"), "c");
    g_outside = updatetest::snapshot(base() + QStringLiteral("/outside"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    QStringList lines = update::descriptionLines(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (QString& l : lines)
        if (l.trimmed() == QLatin1String("550"))
            l = QStringLiteral("551");
    freshFolder();

    update::UpdaterOptions options;
    options.programDir = inside();
    options.baseAddress = QStringLiteral("https://update.invalid");
    options.wait = [](int) {};
    // At the second command that is checked, "d" becomes a link to outside (its content stays inside); at
    // the third, the whole folder does.
    int checked = 0;
    options.beforeFileOperation = [&checked] {
        ++checked;
        if (checked == 2) {
            QDir().rename(inside() + QStringLiteral("d"), inside() + QStringLiteral("d.moved"));
            QFile::link(base() + QStringLiteral("/outside"), inside() + QStringLiteral("d"));
        } else if (checked == 3) {
            QDir().rename(base() + QStringLiteral("/inside"), moved());
            QFile::link(base() + QStringLiteral("/outside"), base() + QStringLiteral("/inside"));
        }
    };
    update::Updater updater(options);
    update::UpdateLog log;
    for (const char* section : {"[B]", "[A]"}) {
        try {
            const int r = updater.RunCommands(lines, log, inside(), QString::fromLatin1(section));
            FUZZ_CHECK(r == 0 || r == 100, "a run ends in 0 or 100");
        } catch (const update::UpdateAbort&) {
            // a description shorter than it promises: a clean end
        }
    }
    folderBack();
    FUZZ_CHECK(updatetest::snapshot(base() + QStringLiteral("/outside")) == g_outside, "nothing outside the folder changed");
    FUZZ_CHECK(QDir(base()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
                   QStringList({QStringLiteral("inside"), QStringLiteral("outside")}),
               "nothing created beside the folder");
    return 0;
}
