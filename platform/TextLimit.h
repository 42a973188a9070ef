// Length limits of text fields counted the way the database counts a UTF8 column: one character per
// code point. A text cut to a limit never ends inside a character or a user-perceived character
// (a base with its marks, an emoji sequence, a flag, a Hangul syllable).
#pragma once
#include <QString>
#include <QStringView>

namespace platform {

/// Characters of @p text as the database counts them: code points (a lone surrogate counts as one).
qsizetype charCount(QStringView text);
/// True when a cut between text[pos - 1] and text[pos] (UTF-16 positions) splits no character and no
/// user-perceived character; the start and the end are boundaries.
bool isClusterBoundary(QStringView text, qsizetype pos);
/// The longest start of @p text of at most @p maxChars characters that ends on a cluster boundary
/// (the whole text when it fits; empty when even its first cluster is longer).
QString cutToChars(const QString& text, qsizetype maxChars);
/// The longest start of @p text whose UTF-8 form takes at most @p maxBytes bytes and that ends on a
/// cluster boundary (the whole text when it fits). A lone surrogate counts as the three bytes of the
/// replacement character it is written as.
QString cutToUtf8Bytes(const QString& text, qsizetype maxBytes);

} // namespace platform
