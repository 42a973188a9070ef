// The word wrap of conclusion lines (the service's text and the operator's): every piece is a whole run of
// characters, none is empty or made of blanks alone unless its line is, nothing but the run of blanks at a
// cut is lost, a line keeps its indentation unless not one character after it fits, and no cut falls
// inside a user-perceived character (the cluster rules below, written out here on their own so that a
// fault in the wrap's rules or in the platform's finder shows).
//
// Input: one byte of width (its low six bits); with bit 6 set the rest is read as characters from a small
// table of the ones the cluster rules are about (a byte of 0xE0 or more takes the next two bytes as one
// UTF-16 unit), else as UTF-16 units, low byte first.
#include "reports/ReportText.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/reportfiles/UnitValueMeasure.h"

#include <functional>
#include <iterator>
#include <set>
#include <vector>

namespace {
const char16_t* const kAlphabet[] = {
    u" ", u" ", u"a", u"W", u"\n", u"\r", u"\t", u"1",
    u"\u0301", u"\u0323", u"\u20E3", u"\uFE0F", u"\u200D", u"\u200C",                   // marks, joiners
    u"\u0915", u"\u094D", u"\u0937", u"\u093F", u"\u0E01", u"\u0E39", u"\u0E49", u"\u0E33", // Indic, Thai
    u"\u0F40", u"\u0645", u"\u0600",                                                     // Tibetan, Arabic
    u"\u2764", u"\u2695", u"\U0001F469", u"\U0001F3FD", u"\U0001F3F3", u"\U0001F308", u"\U0001F525",
    u"\U0001F600", u"\U0001F1E9", u"\U0001F1EA", u"\U0001F3F4", u"\U000E0067", u"\U000E007F",
    u"\u1100", u"\u1161", u"\u11A8", u"\uAC00", u"\uAC01",                               // Hangul
};

QString textFrom(FuzzInput& in, bool fromTable) {
    QString text;
    while (!in.empty() && text.size() < 2000) {
        const unsigned char b = fromTable ? in.byte() : 0xFF;
        if (b < 0xE0)
            text += QString::fromUtf16(kAlphabet[b % std::size(kAlphabet)]);
        else
            text += QChar(char16_t(in.u16()));
    }
    return text;
}

char32_t codePointBefore(const QString& s, qsizetype at) {
    if (at >= 2 && s.at(at - 1).isLowSurrogate() && s.at(at - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(at - 2), s.at(at - 1));
    return s.at(at - 1).unicode();
}
qsizetype startBefore(const QString& s, qsizetype at) {
    return at >= 2 && s.at(at - 1).isLowSurrogate() && s.at(at - 2).isHighSurrogate() ? at - 2 : at - 1;
}
char32_t codePointAt(const QString& s, qsizetype at) {
    if (at + 1 < s.size() && s.at(at).isHighSurrogate() && s.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(s.at(at), s.at(at + 1));
    return s.at(at).unicode();
}

bool isPrepend(char32_t c) { return (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x08E2 || c == 0x110BD; }
bool isRegional(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool isExtend(char32_t c) { // Extend, SpacingMark and the joiner
    const QChar::Category k = QChar::category(c);
    return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Mark_Enclosing ||
           c == 0x200C || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
           c == 0xFF9E || c == 0xFF9F || c == 0x0E33 || c == 0x0EB3;
}
bool isControl(char32_t c) {
    const QChar::Category k = QChar::category(c);
    return k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph ||
           k == QChar::Other_Surrogate || (k == QChar::Other_Format && !isExtend(c) && !isPrepend(c));
}
bool isPictograph(char32_t c) {
    return c == 0x00A9 || c == 0x00AE || (c >= 0x2600 && c <= 0x27BF) ||
           (c >= 0x1F000 && c <= 0x1FAFF && !isRegional(c) && !(c >= 0x1F3FB && c <= 0x1F3FF));
}
int jamo(char32_t c) { // 1 L, 2 V, 3 T, 4 LV, 5 LVT
    if (c >= 0x1100 && c <= 0x115F) return 1;
    if (c >= 0x1160 && c <= 0x11A7) return 2;
    if (c >= 0x11A8 && c <= 0x11FF) return 3;
    if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? 4 : 5;
    return 0;
}

// True where the text must not be cut: inside a surrogate pair or where the extended grapheme cluster
// rules forbid a break.
bool mustHold(const QString& s, qsizetype at) {
    if (at <= 0 || at >= s.size())
        return false;
    if (s.at(at - 1).isHighSurrogate() && s.at(at).isLowSurrogate())
        return true;
    const char32_t a = codePointBefore(s, at), b = codePointAt(s, at);
    if (a == '\r' && b == '\n')
        return true;
    if (isControl(a) || isControl(b))
        return false;
    const int ja = jamo(a), jb = jamo(b);
    if ((ja == 1 && (jb == 1 || jb == 2 || jb == 4 || jb == 5)) || ((ja == 2 || ja == 4) && (jb == 2 || jb == 3)) ||
        ((ja == 3 || ja == 5) && jb == 3))
        return true;
    if (isExtend(b) || isPrepend(a))
        return true;
    if (a == 0x094D && b >= 0x0915 && b <= 0x0939) // a virama joins the next consonant
        return true;
    if (a == 0x200D && isPictograph(b)) { // a joiner holds the next pictograph after a pictograph
        qsizetype p = startBefore(s, at); // the joiner
        while (p > 0 && isExtend(codePointBefore(s, p)))
            p = startBefore(s, p);
        if (p > 0 && isPictograph(codePointBefore(s, p)))
            return true;
    }
    if (isRegional(a) && isRegional(b)) { // flags are pairs
        int run = 0;
        for (qsizetype p = at; p > 0 && isRegional(codePointBefore(s, p)); p = startBefore(s, p))
            ++run;
        return run % 2 == 1;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    FuzzInput in(data, size);
    const unsigned char first = in.byte();
    const int border = first % 64;
    const QString text = textFrom(in, first & 0x40);
    const TUnitValueMeasure m;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QStringList pieces{line};
        ReorgStrList(pieces, border, m);
        FUZZ_CHECK(!pieces.isEmpty(), "a line gives at least one piece");
        // Where each piece starts in the line: right after the one before, or after blanks.
        std::vector<qsizetype> starts;
        std::set<std::pair<qsizetype, qsizetype>> dead;
        const std::function<bool(qsizetype, qsizetype)> place = [&](qsizetype k, qsizetype at) {
            if (k == pieces.size()) {
                while (at < line.size() && line.at(at) == QLatin1Char(' '))
                    ++at;
                return at == line.size();
            }
            if (dead.count({k, at}))
                return false;
            const QString& piece = pieces.at(k);
            for (qsizetype from = at; from <= line.size(); ++from) {
                if (line.mid(from, piece.size()) == piece) {
                    starts.push_back(from);
                    if (place(k + 1, from + piece.size()))
                        return true;
                    starts.pop_back();
                }
                if (from == line.size() || line.at(from) != QLatin1Char(' '))
                    break;
            }
            dead.insert({k, at});
            return false;
        };
        if (m.TextWidth(line) <= border) {
            FUZZ_CHECK(pieces == QStringList{line}, "a line that fits stays as it is");
        } else if (pieces.size() == 1 && pieces.first().isEmpty()) {
            FUZZ_CHECK(line.count(QLatin1Char(' ')) == line.size(), "an empty piece only for a line of blanks");
        } else {
            FUZZ_CHECK(place(0, 0), "pieces follow each other in the line, only blanks lost between them");
            // The indentation: the blanks at the line's start that are characters of their own. It goes only
            // whole, and only where not one character after it fits: then not even with the piece after it.
            qsizetype indent = 0;
            while (indent < line.size() && line.at(indent) == QLatin1Char(' ') && !mustHold(line, indent + 1))
                ++indent;
            FUZZ_CHECK(starts.front() == 0 ||
                           (starts.front() == indent && m.TextWidth(line.left(indent) + pieces.front()) > border),
                       "the first piece keeps the indentation unless not one character after it fits");
            for (qsizetype k = 0; k < pieces.size(); ++k) {
                const QString& piece = pieces.at(k);
                FUZZ_CHECK(piece.count(QLatin1Char(' ')) < piece.size(), "no piece empty or of blanks alone");
                const qsizetype from = starts[size_t(k)], end = from + piece.size();
                FUZZ_CHECK(!mustHold(line, from) && !mustHold(line, end), "no cut inside a character");
            }
        }
        const QString shorter = StrMinusWord(line, border, m);
        FUZZ_CHECK(line.startsWith(shorter) && (line.isEmpty() || !shorter.isEmpty()), "a shortened line is its start");
        FUZZ_CHECK(shorter.size() == line.size() || !mustHold(line, shorter.size()), "a shortened line ends between characters");
    }
    return 0;
}
