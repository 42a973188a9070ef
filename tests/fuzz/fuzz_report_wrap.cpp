// The word wrap of conclusion lines (the service's text and the operator's): every piece is a whole run of
// characters, none is empty unless its line is, and nothing but the one blank at each cut is lost.
#include "reports/ReportText.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/reportfiles/UnitValueMeasure.h"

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
        qsizetype at = 0;
        for (const QString& piece : std::as_const(pieces)) {
            if (piece.isEmpty()) {
                FUZZ_CHECK(pieces.size() == 1 && (line.isEmpty() || line == QLatin1String(" ")),
                           "an empty piece only for an empty line or a line of one blank");
                continue;
            }
            qsizetype found = line.mid(at, piece.size()) == piece ? at : -1;
            if (found < 0 && at < line.size() && line.at(at) == QLatin1Char(' ') &&
                line.mid(at + 1, piece.size()) == piece)
                found = at + 1; // the blank at the cut is dropped
            FUZZ_CHECK(found >= 0, "pieces follow each other in the line, one blank at most between them");
            if (found > 0) {
                FUZZ_CHECK(!(line.at(found).isLowSurrogate() && line.at(found - 1).isHighSurrogate()),
                           "no cut inside a surrogate pair");
                FUZZ_CHECK(!mark(line, found), "no cut before a combining mark");
            }
            at = found + piece.size();
        }
        FUZZ_CHECK(at >= line.size() - 1, "nothing lost at the end of a line");
        const QString shorter = StrMinusWord(line, border, m);
        FUZZ_CHECK(line.startsWith(shorter) && (line.isEmpty() || !shorter.isEmpty()), "a shortened line is its start");
    }
    return 0;
}
