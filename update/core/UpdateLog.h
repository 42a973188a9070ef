// The run's log: lines kept in memory and written whole each time it is saved.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace update {
class Folder;

/// File name of the log in the updater's folder.
inline constexpr const char* kLogFileName = "ULog.txt";

/// @p text with its control characters (and line and paragraph separators) written as \xHH or \uHHHH,
/// so that what a line quotes (a folder name, an argument) never breaks it into lines of its own.
QString escapedControls(const QString& text);
/// @p path, a name as the system holds it, as text: what is valid UTF-8 reads as such, any other byte is
/// written as \xHH (a folder's name need not be UTF-8, and replacement characters would hide its bytes).
QString shownPath(const QByteArray& path);

class UpdateLog {
public:
    void add(const QString& line) { m_lines << escapedControls(line); }
    const QStringList& lines() const { return m_lines; }
    /// Writes every line, each ended by CR LF, in the system's encoding, as kLogFileName in @p folder;
    /// false when that fails.
    bool save(const Folder& folder) const;

private:
    QStringList m_lines;
};
} // namespace update
