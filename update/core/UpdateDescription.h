// The update description: its text lines, its numbers and its sections.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace update {
/// A failure nobody handles: the updater ends at once, without a message.
class UpdateAbort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Lines of a text: UTF-8 or UTF-16 when a byte-order mark says so, else the system's encoding;
/// CR LF, LF and CR all end a line, and a final line ending adds no empty line.
QStringList descriptionLines(const QByteArray& bytes);

/// An optional sign followed by decimal digits, nothing else, within the 64-bit range.
bool parseInteger(const QString& text, qint64* value);
/// An optional sign followed by decimal digits, of any length.
bool isDecimal(const QString& text);
/// The integer of @p text, or 0 when it is none.
qint64 integerOrZero(const QString& text);

/// Line @p index (0-based); a description with fewer lines than it promises cannot be run.
const QString& descriptionLine(const QStringList& lines, qint64 index);

/// Index of the first line from line 2 on that equals @p section, or -1.
qint64 findSection(const QStringList& lines, const QString& section);
} // namespace update
