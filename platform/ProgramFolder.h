// The folder of the running program: settings, database and installation file live there.
#pragma once
#include <QString>

namespace platform {
/// Folder of the running executable (no trailing slash), unless a test has pointed it elsewhere.
QString programFolder();
/// Test hook and start-up override: every later programFolder() returns @p folder.
void setProgramFolder(const QString& folder);
/// programFolder() + "/" + @p fileName.
QString programFile(const QString& fileName);
/// Upper-cased executable name without a Windows suffix, e.g. "VORNA_WWW".
QString processNameKey(const QString& executableName);
} // namespace platform
