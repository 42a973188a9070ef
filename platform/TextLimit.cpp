#include "platform/TextLimit.h"

namespace platform {

namespace {

// The code point that ends at @p pos and the one that starts there (a lone surrogate stands for itself).
char32_t codePointBefore(QStringView t, qsizetype pos) {
    const char16_t c = t[pos - 1].unicode();
    if (QChar::isLowSurrogate(c) && pos >= 2 && QChar::isHighSurrogate(t[pos - 2].unicode()))
        return QChar::surrogateToUcs4(t[pos - 2].unicode(), c);
    return c;
}
qsizetype codePointStartBefore(QStringView t, qsizetype pos) {
    if (QChar::isLowSurrogate(t[pos - 1].unicode()) && pos >= 2 && QChar::isHighSurrogate(t[pos - 2].unicode()))
        return pos - 2;
    return pos - 1;
}
char32_t codePointAt(QStringView t, qsizetype pos) {
    const char16_t c = t[pos].unicode();
    if (QChar::isHighSurrogate(c) && pos + 1 < t.size() && QChar::isLowSurrogate(t[pos + 1].unicode()))
        return QChar::surrogateToUcs4(c, t[pos + 1].unicode());
    return c;
}

bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Attaches to what comes before it: marks, joiners, emoji modifiers, tags and the few spacing vowels
// that are letters by category.
bool attachesBackward(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    return c == 0x200C || c == 0x200D || c == 0xFF9E || c == 0xFF9F || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F) || c == 0x0E33 || c == 0x0EB3;
}

// Attaches to what comes after it (prepended concatenation marks and the like).
bool attachesForward(char32_t c) {
    return (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x0890 || c == 0x0891 || c == 0x08E2 ||
           c == 0x0D4E || c == 0x110BD || c == 0x110CD || c == 0x111C2 || c == 0x111C3 || c == 0x1193F ||
           c == 0x11941 || c == 0x11A3A || (c >= 0x11A84 && c <= 0x11A89) || c == 0x11D46 ||
           c == 0x200D; // after a joiner the sequence goes on
}

enum class Jamo { None, L, V, T, LV, LVT };
Jamo jamo(char32_t c) {
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C))
        return Jamo::L;
    if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6))
        return Jamo::V;
    if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB))
        return Jamo::T;
    if (c >= 0xAC00 && c <= 0xD7A3)
        return (c - 0xAC00) % 28 == 0 ? Jamo::LV : Jamo::LVT;
    return Jamo::None;
}

bool hangulJoins(char32_t a, char32_t b) {
    const Jamo x = jamo(a), y = jamo(b);
    if (x == Jamo::L)
        return y == Jamo::L || y == Jamo::V || y == Jamo::LV || y == Jamo::LVT;
    if (x == Jamo::LV || x == Jamo::V)
        return y == Jamo::V || y == Jamo::T;
    if (x == Jamo::LVT || x == Jamo::T)
        return y == Jamo::T;
    return false;
}

// The cluster rules are applied here rather than by the system's grapheme finder: in this Qt version the
// finder splits a surrogate pair that follows a virama and loses the pairing of flags after an emoji
// sequence. Where the rules are uncertain they keep characters together, never apart.
bool boundaryByRules(QStringView t, qsizetype pos) {
    if (pos <= 0 || pos >= t.size())
        return true;
    if (QChar::isHighSurrogate(t[pos - 1].unicode()) && QChar::isLowSurrogate(t[pos].unicode()))
        return false;
    const char32_t prev = codePointBefore(t, pos);
    const char32_t next = codePointAt(t, pos);
    if (prev == '\r' && next == '\n')
        return false;
    if (attachesBackward(next) || attachesForward(prev))
        return false;
    // A virama joins the letter of its script after it into one conjunct.
    if (QChar::combiningClass(prev) == 9 && QChar::isLetter(next) && QChar::script(prev) == QChar::script(next))
        return false;
    if (hangulJoins(prev, next))
        return false;
    if (isRegionalIndicator(prev) && isRegionalIndicator(next)) {
        // Flags are pairs: no cut after an odd count of indicators.
        int run = 0;
        for (qsizetype p = pos; p > 0 && isRegionalIndicator(codePointBefore(t, p)); p = codePointStartBefore(t, p))
            ++run;
        if (run % 2 == 1)
            return false;
    }
    return true;
}

} // namespace

qsizetype charCount(QStringView text) {
    qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (QChar::isHighSurrogate(text[i].unicode()) && QChar::isLowSurrogate(text[i + 1].unicode())) {
            --n;
            ++i;
        }
    return n;
}

bool isClusterBoundary(QStringView text, qsizetype pos) {
    return boundaryByRules(text, pos);
}

QString cutToChars(const QString& text, qsizetype maxChars) {
    if (maxChars <= 0)
        return QString();
    // The position after maxChars characters.
    qsizetype pos = 0;
    for (qsizetype chars = 0; pos < text.size() && chars < maxChars; ++chars)
        pos += (QChar::isHighSurrogate(text[pos].unicode()) && pos + 1 < text.size() &&
                QChar::isLowSurrogate(text[pos + 1].unicode()))
                   ? 2
                   : 1;
    if (pos >= text.size())
        return text;
    while (pos > 0 && !boundaryByRules(text, pos))
        --pos;
    return text.first(pos);
}

QString cutToUtf8Bytes(const QString& text, qsizetype maxBytes) {
    qsizetype pos = 0, bytes = 0;
    while (pos < text.size()) {
        const char16_t u = text[pos].unicode();
        const bool pair = QChar::isHighSurrogate(u) && pos + 1 < text.size() && QChar::isLowSurrogate(text[pos + 1].unicode());
        const qsizetype n = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (bytes + n > maxBytes)
            break;
        bytes += n;
        pos += pair ? 2 : 1;
    }
    if (pos >= text.size())
        return text;
    while (pos > 0 && !boundaryByRules(text, pos))
        --pos;
    return text.first(pos);
}

} // namespace platform
