// Helpers of the updater tests: a recording notification icon and small file helpers.
#pragma once
#include "update/core/Updater.h"

#include "platform/ShellOpen.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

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

/// Lines of a description written with '|' for line breaks, to keep tables short.
inline QStringList lines(const QString& pipeSeparated) { return pipeSeparated.split(QLatin1Char('|')); }
} // namespace updatetest
