// Text rules shared by the main program and the updater: line breaks, one-line texts and strict whole
// numbers.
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

/// Whether @p c breaks a line anywhere a text may be shown or read: CR, LF, vertical tab, form feed,
/// next line (U+0085), line separator (U+2028) and paragraph separator (U+2029).
bool isLineBreak(QChar c);
/// @p text as one line: each line break of isLineBreak (CR LF counts as one) becomes one blank.
QString oneLine(QStringView text);

/// @p text between a first-strong isolate (U+2068) and its closing pop (U+2069): a name or an outside
/// text placed into a sentence of the program's can then not move the words, counts or punctuation
/// around it, whatever direction marks or right-to-left letters it holds.
QString isolated(QStringView text);

/// An optional "+" or "-" followed by one or more ASCII digits, and nothing else (no blanks).
bool isSignedDigits(QStringView text);
/// isSignedDigits and within the range of qint64; the value goes to @p value when it is given.
bool parseStrictInteger(QStringView text, qint64* value);

} // namespace platform
