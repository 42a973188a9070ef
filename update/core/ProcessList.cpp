#include "update/core/ProcessList.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace update {
namespace {
// The executable's file name; a file replaced while it runs reads "name (deleted)". The link is
// unreadable for processes of other users: then the kernel's short command name stands in.
QString executableName(const QString& pidDir) {
    QString target = QFile::symLinkTarget(pidDir + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        const QLatin1String deleted(" (deleted)");
        if (target.endsWith(deleted))
            target.chop(deleted.size());
        return QFileInfo(target).fileName();
    }
    QFile comm(pidDir + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// A process that has ended but was not yet reaped by its parent (state Z or X) runs no more.
bool hasEnded(const QString& pidDir) {
    QFile stat(pidDir + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return true; // gone meanwhile
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')'); // the name in brackets may hold anything
    if (close < 0 || close + 2 >= text.size())
        return false;
    const char state = text.at(close + 2);
    return state == 'Z' || state == 'X';
}
} // namespace

qint64 FindProcessID(const QString& name, const QString& processList) {
    const QString wanted = platform::processNameKey(name);
    if (wanted.isEmpty())
        return 0;
    const QDir proc(processList);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid <= 0)
            continue;
        const QString exe = executableName(proc.filePath(entry));
        if (!exe.isEmpty() && platform::processNameKey(exe) == wanted && !hasEnded(proc.filePath(entry)))
            return pid;
    }
    return 0;
}
} // namespace update
