// The run's log: lines kept in memory and written whole each time it is saved.
#pragma once
#include <QString>
#include <QStringList>

namespace update {
/// File name of the log in the updater's folder.
inline constexpr const char* kLogFileName = "ULog.txt";

class UpdateLog {
public:
    void add(const QString& line) { m_lines << line; }
    const QStringList& lines() const { return m_lines; }
    /// Writes every line, each ended by CR LF, in the system's encoding; false when that fails.
    bool save(const QString& path) const;

private:
    QStringList m_lines;
};
} // namespace update
