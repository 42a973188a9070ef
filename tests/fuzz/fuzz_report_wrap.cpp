// The word wrap of conclusion lines (the service's text and the operator's): every piece is a whole run of
// characters, none is empty unless its line is, and nothing but the one blank at each cut is lost.
#include "reports/ReportText.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/reportfiles/UnitValueMeasure.h"

#include <functional>
#include <set>
#include <vector>

namespace {
bool mark(const QString& s, qsizetype at) {
    const char32_t c = s.at(at).isHighSurrogate() && at + 1 < s.size() && s.at(at + 1).isLowSurrogate()
                           ? QChar::surrogateToUcs4(s.at(at), s.at(at + 1))
                           : s.at(at).unicode();
    const QChar::Category k = QChar::category(c);
    return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Mark_Enclosing;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    FuzzInput in(data, size);
    const int border = in.byte() % 64;
    QString text;
    while (!in.empty() && text.size() < 2000)
        text += QChar(char16_t(in.u16()));
    const TUnitValueMeasure m;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QStringList pieces{line};
        ReorgStrList(pieces, border, m);
        FUZZ_CHECK(!pieces.isEmpty(), "a line gives at least one piece");
        // Where each piece starts in the line: right after the one before, or one blank later.
        std::vector<qsizetype> starts;
        std::set<std::pair<qsizetype, qsizetype>> dead;
        const std::function<bool(qsizetype, qsizetype)> place = [&](qsizetype k, qsizetype at) {
            if (k == pieces.size())
                return at >= line.size() - 1 && (at >= line.size() || line.at(at) == QLatin1Char(' '));
            if (dead.count({k, at}))
                return false;
            const QString& piece = pieces.at(k);
            for (qsizetype from : {at, at + 1}) {
                if (from > at && (at >= line.size() || line.at(at) != QLatin1Char(' ')))
                    continue;
                if (line.mid(from, piece.size()) != piece)
                    continue;
                starts.push_back(from);
                if (place(k + 1, from + piece.size()))
                    return true;
                starts.pop_back();
            }
            dead.insert({k, at});
            return false;
        };
        if (pieces.size() == 1 && pieces.first().isEmpty()) {
            FUZZ_CHECK(line.isEmpty() || line == QLatin1String(" "), "an empty piece only for an empty line or one blank");
        } else {
            FUZZ_CHECK(place(0, 0), "pieces follow each other in the line, one blank at most lost before each");
            for (qsizetype k = 0; k < pieces.size(); ++k) {
                FUZZ_CHECK(!pieces.at(k).isEmpty(), "no empty piece");
                const qsizetype from = starts[size_t(k)];
                if (from > 0 && from < line.size()) {
                    FUZZ_CHECK(!(line.at(from).isLowSurrogate() && line.at(from - 1).isHighSurrogate()),
                               "no cut inside a surrogate pair");
                    FUZZ_CHECK(!mark(line, from), "no cut before a combining mark");
                }
            }
        }
        const QString shorter = StrMinusWord(line, border, m);
        FUZZ_CHECK(line.startsWith(shorter) && (line.isEmpty() || !shorter.isEmpty()), "a shortened line is its start");
    }
    return 0;
}
