// Text rules shared by the main program and the updater: line breaks and strict whole numbers.
#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

namespace platform {

/// The pieces of @p text between line breaks, where CR, LF and CR LF each end a line. The piece after
/// the last break counts as a line, empty when the text ends in a break; an empty text has no line.
QStringList splitLines(QStringView text);
/// splitLines without the empty piece after a closing break: a break ends a line, it opens none.
QStringList closedLines(QStringView text);

/// An optional "+" or "-" followed by one or more ASCII digits, and nothing else (no blanks).
bool isSignedDigits(QStringView text);
/// isSignedDigits and within the range of qint64; the value goes to @p value when it is given.
bool parseStrictInteger(QStringView text, qint64* value);

} // namespace platform
