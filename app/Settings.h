// The settings file VORNAWWW.ini beside the program: alternating key and value lines.
#pragma once
#include <QString>

inline constexpr const char* kSettingsFileName = "VORNAWWW.ini";

/// Full path of the settings file in the program folder.
QString SettingsFilePath();
/// Value of key @p Name as a whole number; -1000 when the file or key is missing, the key line is last,
/// or the value is not a whole number (the search stops there).
int ReadIniPar(const QString& Name);
/// Value line of key @p Name; empty when the file or key is missing or the key line is last.
QString ReadIniStrPar(const QString& Name);
/// Sets key @p Name to @p Value and rewrites the whole file, leaving it read-only. False on failure,
/// in which case the earlier content stays in place.
bool WriteIniPar(const QString& Name, const QString& Value);
/// "True"/"False" values of the settings file; anything else reads as false.
bool IniBool(const QString& text);
inline QString IniBoolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
