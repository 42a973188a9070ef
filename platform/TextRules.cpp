/*
 * Small text helpers: splitting text at line ends, flattening it to one line, wrapping it in
 * directional isolates, and strict parsing of signed decimal integers.
 */
#include "platform/TextRules.h"

#include <limits>

namespace platform {

QStringList splitLines(QStringView text) {
    QStringList lines;
    if (text.isEmpty())
        return lines;
    // CR, LF and CRLF each end a line. Example: "a\r\nb\n" gives "a", "b" and "", because a
    // trailing break leaves an empty last line. Empty text gives no lines.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.sliced(start, i - start).toString();
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines << text.sliced(start).toString();
    return lines;
}

QStringList closedLines(QStringView text) {
    QStringList lines = splitLines(text);
    // Removes only that one trailing empty line, so "a\n\n" gives "a" and "".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QString oneLine(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isLineBreak(c)) {
            out += c;
            continue;
        }
        // Each break becomes one space, and CRLF counts as one break: "a\r\nb" gives "a b".
        out += QLatin1Char(' ');
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
    }
    return out;
}

QString isolated(QStringView text) {
    QString out;
    out.reserve(text.size() + 2);
    // The Unicode first-strong isolate and its closing pop isolate keep the direction of the text
    // from mixing with what surrounds it.
    out += QChar(0x2068);
    out += text;
    out += QChar(0x2069);
    return out;
}

bool isSignedDigits(QStringView text) {
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    // A lone sign or empty text is rejected, and so is any non-ASCII digit.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text.at(i).unicode() < u'0' || text.at(i).unicode() > u'9')
            return false;
    return true;
}

bool parseStrictInteger(QStringView text, qint64* value) {
    if (!isSignedDigits(text))
        return false;
    const bool negative = text.startsWith(QLatin1Char('-'));
    // Summed on the negative side, whose range is one larger.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 v = 0;
    for (qsizetype i = text.at(0).isDigit() ? 0 : 1; i < text.size(); ++i) {
        const int digit = text.at(i).unicode() - u'0';
        // The digits are summed as negatives. This check keeps v * 10 - digit at or above kMin,
        // because the division rounds toward zero. "-9223372036854775808" reaches kMin exactly and
        // is accepted. "9223372036854775808" also reaches kMin but is rejected below, since its
        // negation does not fit.
        if (v < (kMin + digit) / 10)
            return false;
        v = v * 10 - digit;
    }
    if (!negative) {
        if (v == kMin)
            return false;
        v = -v;
    }
    if (value)
        *value = v;
    return true;
}

} // namespace platform
