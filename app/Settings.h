// The settings file VORNAWWW.ini beside the program: alternating key and value lines.
#pragma once
#include "platform/KeyValueLines.h"

#include <QString>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr const char* kSettingsFileName = "VORNAWWW.ini";

/// Full path of the settings file in the program folder.
QString SettingsFilePath();
/// Value of key @p Name as a whole number; -1000 when the file or key is missing, the key line is last,
/// or the value is not a whole number (the search stops there).
int ReadIniPar(const QString& Name);
/// Value line of key @p Name; empty when the file or key is missing or the key line is last.
QString ReadIniStrPar(const QString& Name);
/// Sets key @p Name to @p Value and rewrites the whole file, leaving it read-only, as
/// SettingsBatch::commit does. False on failure, in which case the earlier content stays in place. A
/// value reads back as storableLine() makes it (line breaks become blanks); a key holding a line break
/// cannot be stored and is refused.
bool WriteIniPar(const QString& Name, const QString& Value);
/// "True"/"False" values of the settings file; anything else reads as false.
bool IniBool(const QString& text);
inline QString IniBoolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

/// The settings file read once, for a run of reads and writes: each read and write acts as
/// ReadIniPar, ReadIniStrPar and WriteIniPar would, and commit() replaces the file once with what
/// the same writes one by one would have left.
class SettingsBatch {
public:
    SettingsBatch();
    int ReadIniPar(const QString& Name) const;
    /// ReadIniPar of each of @p Names (UTF-8), in their order, found in one walk over the file.
    std::vector<int> ReadIniPars(const std::vector<std::string_view>& Names) const;
    QString ReadIniStrPar(const QString& Name) const;
    /// False when the file is there but could not be read: every read then gives what a missing key
    /// gives, and no write is taken.
    bool readable() const { return m_readable; }
    /// False when the file could not be read or the key cannot be stored; nothing is written yet.
    bool WriteIniPar(const QString& Name, const QString& Value);
    /// Writes the file when anything was set, by platform::saveFileWhole (read-only afterwards, owner,
    /// group and rights kept). False when reading or writing failed; the earlier content then stays in
    /// place, and the operator is told once that the settings could not be saved.
    bool commit();

private:
    int wholeNumberOf(std::string_view Name, std::optional<std::string_view> bytes) const;
    void applyPending() const;

    std::shared_ptr<platform::KeyValueTable> m_table; // shared with a reading scope until the first write
    bool m_ownTable = false;
    mutable std::vector<std::pair<QString, QString>> m_pending; // writes not yet applied to m_table
    bool m_readable = true;
    bool m_changed = false;
};

/// While one lives, every SettingsBatch (and ReadIniPar, ReadIniStrPar, WriteIniPar) starts from one
/// reading of the file instead of reading it again, and a commit becomes that reading. For a run of
/// work during which nothing else writes the file, as start-up is; what another program writes
/// meanwhile is seen after the scope only.
class SettingsReadScope {
public:
    SettingsReadScope();
    ~SettingsReadScope();
    SettingsReadScope(const SettingsReadScope&) = delete;
    SettingsReadScope& operator=(const SettingsReadScope&) = delete;
};
