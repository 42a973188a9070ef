// Files of alternating key and value lines: the settings file and the installation file.
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {
struct KeyValueFile {
    QStringList lines;
    bool hasBom = false; // a byte-order mark is kept on rewrite
};

/// Reads all lines (CR LF, LF or CR endings; UTF-8, BOM remembered). Empty when unreadable.
std::optional<KeyValueFile> readKeyValueFile(const QString& path);
/// Writes lines each ended by CR LF through a temporary file that replaces @p path only when complete.
bool writeKeyValueFile(const QString& path, const KeyValueFile& file);

/// Index of the key line of @p key: key lines are 0, 2, 4, ...; exact, case-sensitive; -1 when absent.
int findKeyLine(const QStringList& lines, const QString& key);
/// Value line of @p key, or nothing when the key is absent or its line is the last one.
std::optional<QString> lookupValue(const QStringList& lines, const QString& key);
/// Sets the value of @p key: replaces the line after it, appends it after a last key line, or appends both.
void setValue(QStringList& lines, const QString& key, const QString& value);
} // namespace platform
