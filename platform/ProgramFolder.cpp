/*
 * Finds the folder the program runs from: a folder set through setProgramFolder wins, then Qt's
 * application folder, then the target of /proc/self/exe, then the current directory. programFile
 * builds paths on top of that folder, and processNameKey turns an executable name into an
 * upper-case key.
 */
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
    // Before the application object exists (the environment is settled then): the executable's folder.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
}

// cleanPath drops a trailing slash, so programFile never doubles it; an empty folder clears the
// override.
void setProgramFolder(const QString& folder) { overrideFolder() = QDir::cleanPath(folder); }

QString programFile(const QString& fileName) { return programFolder() + QLatin1Char('/') + fileName; }

// Example: "/opt/vorna_www.exe" gives "vorna_www.exe", then "VORNA_WWW.EXE", then "VORNA_WWW".
QString processNameKey(const QString& executableName) {
    QString name = QFileInfo(executableName).fileName().toUpper();
    if (name.endsWith(QLatin1String(".EXE")))
        name.chop(4);
    return name;
}
} // namespace platform
