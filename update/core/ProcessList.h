// Finding a running program by the name of its executable file.
#pragma once
#include <QString>

namespace update {
/// Id of a running process whose executable file name, upper-cased and without a Windows suffix, equals
/// @p name treated the same way ("VORNA_WWW.EXE" finds a process of the file VORNA_WWW); 0 when none.
/// @p processList is the folder of the processes, one entry per id as in /proc.
qint64 FindProcessID(const QString& name, const QString& processList = QStringLiteral("/proc"));
} // namespace update
