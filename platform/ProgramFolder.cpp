#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {
QString& overrideFolder() {
    static QString folder;
    return folder;
}
} // namespace

QString programFolder() {
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setProgramFolder(const QString& folder) { overrideFolder() = QDir::cleanPath(folder); }

QString programFile(const QString& fileName) { return programFolder() + QLatin1Char('/') + fileName; }

QString processNameKey(const QString& executableName) {
    QString name = QFileInfo(executableName).fileName().toUpper();
    if (name.endsWith(QLatin1String(".EXE")))
        name.chop(4);
    return name;
}
} // namespace platform
