// Helpers of the updater tests: a recording notification icon and small file helpers.
#pragma once
#include "update/core/Updater.h"

#include "platform/ShellOpen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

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

/// Lines of a description written with '|' for line breaks, to keep tables short.
inline QStringList lines(const QString& pipeSeparated) { return pipeSeparated.split(QLatin1Char('|')); }
} // namespace updatetest
