// Helpers of the updater tests: a recording notification icon and small file helpers.
#pragma once
#include "update/core/Updater.h"

#include "platform/ShellOpen.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>
#include <vector>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace updatetest {
/// Records everything the run shows.
struct RecordingUi final : update::UpdaterUi {
    QStringList balloons;  // shown, in order
    QString current;       // current balloon text
    QStringList texts;     // every current text set, shown or not
    QStringList messages;  // message boxes
    QList<int> percents;   // progress icon values
    int normalIcons = 0;
    bool hidden = false;

    void hideIcon() override { hidden = true; }
    void showBalloon(const QString& t) override { balloons << t; current = t; texts << t; }
    void setBalloonText(const QString& t) override { current = t; texts << t; }
    void progressIcon(int percent, bool) override { percents << percent; }
    void normalIcon() override { ++normalIcons; }
    void messageBox(const QString& t) override { messages << t; }
};

/// Records what the shell would open, for as long as it lives.
struct RecordingShell final : platform::ShellOpener {
    QStringList opened;
    RecordingShell() { platform::setShellOpener(this); }
    ~RecordingShell() override { platform::setShellOpener(nullptr); }
    bool open(const QString& target, bool) override {
        opened << target;
        return true;
    }
};

/// Options of an updater living in @p folder.
inline update::UpdaterOptions inFolder(const QString& folder) {
    update::UpdaterOptions o;
    o.programDir = folder;
    return o;
}

inline bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The umask of one test, restored after it.
struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

inline mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Every entry under @p dir, links not followed: its path, kind, mode and content or link target.
inline QStringList snapshot(const QString& dir) {
    QStringList all;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString entry = QDir(dir).relativeFilePath(path) + ' ' + QString::number(modeOf(path), 8) + ' ';
        if (info.isSymLink())
            entry += "link " + info.symLinkTarget();
        else if (info.isDir())
            entry += "dir";
        else
            entry += "file " + QString::fromUtf8(readFile(path));
        all << entry;
    }
    all.sort();
    return all;
}

/// Runs @p action in a thread of its own, as a second party would act, and waits for it at most @p ms;
/// false when it has not ended by then.
inline bool inOtherThread(const std::function<void()>& action, int ms = 10000) {
    std::future<void> done = std::async(std::launch::async, action);
    return done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

/// The second user of the machine where the tests run as root.
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

/// Runs @p work in a child process as the second user (nobody), a member of @p groups besides its own,
/// and gives its exit code; -1 when it does not end within @p ms (it is killed then).
inline int asOtherUser(const std::function<int()>& work, int ms = 30000, const std::vector<gid_t>& groups = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(99);
        ::_exit(work());
    }
    int status = 0;
    for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; waited += 5) {
        if (waited >= ms) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        ::usleep(5000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The descriptors in @p listing, the output of `ls -l /proc/self/fd` run by a started program, beyond the
/// standard three and the listing's own of /proc: those the program was left with.
inline QStringList leftOpen(const QByteArray& listing) {
    QStringList open;
    for (const QString& entry : QString::fromUtf8(listing).split('\n', Qt::SkipEmptyParts)) {
        const QStringList words = entry.split(' ', Qt::SkipEmptyParts);
        const qsizetype arrow = words.indexOf("->");
        if (arrow > 0 && words[arrow - 1].toInt() > 2 && !words.value(arrow + 1).startsWith("/proc/"))
            open << entry;
    }
    return open;
}

/// The CRC-32 of @p bytes as a description states it, by zlib (link ZLIB::ZLIB to use it).
inline QString crcOf(const QByteArray& bytes) {
    return QString::number(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

/// Lines of a description written with '|' for line breaks, to keep tables short.
inline QStringList lines(const QString& pipeSeparated) { return pipeSeparated.split(QLatin1Char('|')); }
} // namespace updatetest
