// Report text helpers: word wrap, copying, file names, number and weight texts, status columns.
#include "reports/ReportText.h"

#include "lang/LangFill.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "platform/TextLimit.h"
#include "reports/PdfReport.h"
#include "UnitValueMeasure.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QtTest>

#include <climits>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Every UTF-16 unit one unit wide: widths are unit counts.
class TCharCount final : public TTextMeasure {
public:
    // Width is the UTF-16 length, so 😀 counts 2 and 👍🏽 counts 4. The borders in the data rows are
    // given in these units.
    double TextWidth(const QString& text) const override { return double(text.size()); }
};

// The report font as the PDF report measures it: its families at a size, on a PDF page of 96 units per inch.
class TPdfFontMeasure final : public TTextMeasure {
public:
    // Members are built in declaration order: the buffer, then the writer on it, then the metrics
    // on the writer. Reordering the fields would hand m_fm a writer that is not yet built.
    explicit TPdfFontMeasure(double points) : m_writer(&m_sink), m_fm(font(points), &m_writer) {}
    double TextWidth(const QString& text) const override { return m_fm.horizontalAdvance(text); }

private:
    static QFont font(double points) {
        QFont f;
        f.setFamilies(ReportFontFamilies(QStringLiteral("Tahoma")));
        f.setPointSizeF(points);
        return f;
    }
    // An in-memory target for the writer, so measuring never writes a file.
    QBuffer m_sink;
    // The resolution is set in the constructor so that it already holds when m_fm is built from
    // the writer in the initializer list.
    struct TWriter : QPdfWriter {
        explicit TWriter(QIODevice* d) : QPdfWriter(d) { setResolution(96); }
    } m_writer;
    QFontMetricsF m_fm;
};

// Counts the UTF-16 units it is asked to measure, each one unit wide.
class TCountingMeasure final : public TTextMeasure {
public:
    // Adds every measured length to measured, which is mutable because TextWidth is const. The
    // linear-time slot bounds this sum.
    double TextWidth(const QString& text) const override {
        measured += text.size();
        return double(text.size());
    }
    mutable qint64 measured = 0;
};

// True when position at of s is a grapheme-cluster boundary.
bool atCluster(const QString& s, qsizetype at) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    f.setPosition(at);
    return f.isAtBoundary();
}
// True when s is one grapheme cluster, that is, when the first boundary after the start is the
// end.
bool oneCharacter(const QString& s) { return QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, s).toNextBoundary() == s.size(); }
bool wholeBlank(const QString& s, qsizetype at) {
    return s.at(at) == QLatin1Char(' ') && atCluster(s, at) && atCluster(s, at + 1);
}

// The former wrap, which shortened the rest of a line one word and then one character at a time and
// measured every shortened piece anew. A character is a whole grapheme cluster here, as in the wrap; for a
// text of one UTF-16 unit per character this is the former code step for step.
// The first @p keep characters (an indentation) are neither cut at nor shortened away.
QString formerMinusWord(const QString& text, int border, const TTextMeasure& m, qsizetype keep = 0) {
    // Looks back from the last unit to keep + 1 for a whole blank, then drops that blank and
    // everything after it, so "abc def ghi" gives "abc def". A blank at keep or before is never a
    // cut point.
    for (qsizetype at = text.size() - 1; at > keep; --at)
        if (wholeBlank(text, at))
            return text.left(at);
    // Without a blank, whole clusters come off the end until the text fits. The finder keeps its
    // own copy of the text, so its positions stay valid after truncate.
    QString s = text;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    f.toEnd();
    while (m.TextWidth(s) > border) {
        const qsizetype previous = f.toPreviousBoundary();
        // Stops before cutting into the kept prefix, so at least one character after it remains:
        // "abc" at border 0 ends as "a".
        if (previous <= keep)
            break;
        s.truncate(previous);
    }
    return s;
}
// A piece cut at blanks drops the whole run (measured with it; when nothing else would fit, the piece is
// cut again from after the run), a piece cut at a blank ends before the run, and a line of blanks only
// stays one empty line. A line's first piece keeps its indentation when one character after it fits, else
// it starts after it.
QStringList formerWrap(const QStringList& lines, int border, const TTextMeasure& m) {
    // Shortens a piece word by word or character by character until it fits, measuring each step
    // anew. It stops when a step gains nothing and returns the length in UTF-16 units.
    const auto shortened = [&](QString piece, qsizetype keep = 0) {
        while (m.TextWidth(piece) > border) {
            const QString shorter = formerMinusWord(piece, border, m, keep);
            if (shorter.size() >= piece.size())
                break;
            piece = shorter;
        }
        return piece.size();
    };
    QStringList out;
    for (const QString& line : lines) {
        // Lines that fit go out unchanged, with their leading, trailing and doubled blanks.
        if (m.TextWidth(line) <= border) {
            out << line;
            continue;
        }
        // Counts the leading whole blanks that form the indentation.
        qsizetype indent = 0;
        while (indent < line.size() && wholeBlank(line, indent))
            ++indent;
        // Holds the output size before this line, to tell at the end whether the line gave any
        // piece.
        const qsizetype pieces = out.size();
        for (qsizetype p = 0; p < line.size();) {
            qsizetype from = p, end = p + shortened(line.mid(p));
            // The first piece of an indented line is shortened with the indentation kept. If the
            // indentation plus one character is still too wide, the indentation is dropped: at
            // border 10, eight blanks give "        ab", while ten blanks before "abc" give "abc".
            if (p == 0 && indent > 0 && indent < line.size()) {
                end = shortened(line, indent);
                if (m.TextWidth(line.left(end)) > border) {
                    from = indent;
                    end = from + shortened(line.mid(from));
                }
            } else if (wholeBlank(line, p)) {
                while (from < line.size() && wholeBlank(line, from))
                    ++from;
                if (end <= from && from < line.size())
                    end = from + shortened(line.mid(from));
            }
            // A piece that ends right before a blank also loses its own trailing blanks, down to
            // one character after from.
            if (end < line.size() && wholeBlank(line, end))
                while (end - 1 > from && wholeBlank(line, end - 1))
                    --end;
            if (end > from)
                out << line.mid(from, end - from);
            // The next piece starts at the cut, or after the skipped blanks when no piece was
            // taken.
            p = std::max(end, from);
        }
        // A line of blanks only gives no piece and becomes one empty line.
        if (out.size() == pieces)
            out << QString();
    }
    return out;
}

// Decodes the UTF-8 literal and repeats it the given number of times.
QString repeated(const char* utf8, int times) { return QString::fromUtf8(utf8).repeated(times); }
} // namespace

// Slots for the report text helpers; each _data function feeds rows to the slot of the same name.
class TestReportText : public QObject {
    Q_OBJECT
private slots:
    void wrap_data();
    void wrap();
    void wholeCharactersAfterEveryScript_data();
    void wholeCharactersAfterEveryScript();
    void noEmptyPieces_data();
    void noEmptyPieces();
    void wrapAsBefore_data();
    void wrapAsBefore();
    void longRunsMeasuredInLinearTime_data();
    void longRunsMeasuredInLinearTime();
    void strMinusWord_data();
    void strMinusWord();
    void unicodeCopy_data();
    void unicodeCopy();
    void fileNames();
    void longNamesFitTheFileSystem_data();
    void longNamesFitTheFileSystem();
    void killedSaveLeavesNoCopy();
    void withExtension_data();
    void withExtension();
    void documentsFolder();
    void weightText();
    void statusColumns_data();
    void statusColumns();
    void statusMarkNotANumber();
};

// Widths are UTF-16 counts. For example, "aaaa bbbb cccc" is 14 wide, so at border 10 "aaaa bbbb"
// (9) fits and "cccc" follows.
void TestReportText::wrap_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("border");
    QTest::addColumn<QStringList>("wrapped");
    QTest::newRow("fits") << QStringList{"short", ""} << 10 << QStringList{"short", ""};
    QTest::newRow("exactly the border") << QStringList{"abcdefghij"} << 10 << QStringList{"abcdefghij"};
    QTest::newRow("breaks at the last fitting blank")
        << QStringList{"aaaa bbbb cccc"} << 10 << QStringList{"aaaa bbbb", "cccc"};
    QTest::newRow("earlier blanks stay") << QStringList{"a b c d e f g h"} << 10 << QStringList{"a b c d e", "f g h"};
    QTest::newRow("long word between characters")
        << QStringList{"abcdefghijklmnopqrstuvwxy"} << 10 << QStringList{"abcdefghij", "klmnopqrst", "uvwxy"};
    QTest::newRow("last character kept") << QStringList{"abcdefghijk"} << 10 << QStringList{"abcdefghij", "k"};
    QTest::newRow("leading blank kept when it fits") << QStringList{" abc"} << 10 << QStringList{" abc"};
    QTest::newRow("leading blank kept when cut")
        << QStringList{" abcdefghijkl"} << 10 << QStringList{" abcdefghi", "jkl"};
    // The cut falls at the two-blank run, and the whole run is dropped, so neither piece carries a
    // blank.
    QTest::newRow("double blank at a cut goes") << QStringList{"aaaa  bbbbbbb"} << 10 << QStringList{"aaaa", "bbbbbbb"};
    QTest::newRow("long run of blanks at a cut goes")
        << QStringList{"ab" + QString(60, QLatin1Char(' ')) + "cd"} << 10 << QStringList{"ab", "cd"};
    QTest::newRow("indentation kept when cut")
        << QStringList{"   abcdefghijkl"} << 10 << QStringList{"   abcdefg", "hijkl"};
    QTest::newRow("indentation kept, cut at a later blank")
        << QStringList{"   lead xxxx yyyy", "  a  b"} << 10 << QStringList{"   lead", "xxxx yyyy", "  a  b"};
    QTest::newRow("indentation before a long word")
        << QStringList{"        abcdefghijk"} << 10 << QStringList{"        ab", "cdefghijk"};
    QTest::newRow("indentation as wide as the border goes")
        << QStringList{QString(10, QLatin1Char(' ')) + "abc"} << 10 << QStringList{"abc"};
    QTest::newRow("indentation wider than the border goes")
        << QStringList{QString(25, QLatin1Char(' ')) + "abc def"} << 10 << QStringList{"abc def"};
    QTest::newRow("blanks only stay one line") << QStringList{QString(30, QLatin1Char(' '))} << 10 << QStringList{""};
    QTest::newRow("several lines") << QStringList{"aaaa bbbb cccc", "dd"} << 10
                                   << QStringList{"aaaa bbbb", "cccc", "dd"};
    // Border 0 fits nothing, yet each piece keeps one character, so wrapping still ends.
    QTest::newRow("no width at all ends") << QStringList{"ab"} << 0 << QStringList{"a", "b"};
    QTest::newRow("blank alone leaves no empty piece") << QStringList{"a b"} << 0 << QStringList{"a", "b"};
    QTest::newRow("trailing blank leaves no empty piece") << QStringList{"abc "} << 3 << QStringList{"abc"};
    QTest::newRow("cut blank before a blank drops both") << QStringList{"ab  c"} << 1 << QStringList{"a", "b", "c"};
    QTest::newRow("a line of one blank stays a line") << QStringList{" ", "x"} << 0 << QStringList{"", "x"};
    // Characters of more than one UTF-16 unit: a piece ends between whole characters, and a character
    // wider than the border stands alone.
    QTest::newRow("emoji") << QStringList{repeated("😀", 3)} << 3 << QStringList(3, repeated("😀", 1));
    // 👍🏽 is 4 units, so at border 6 a second one (8) never fits.
    QTest::newRow("emoji with skin tone")
        << QStringList{repeated("👍🏽", 3)} << 6 << QStringList(3, repeated("👍🏽", 1));
    // The family is three emoji and two joiners, 8 units, wider than border 5, so it stands alone.
    QTest::newRow("joined emoji family") << QStringList{repeated("👨‍👩‍👧", 2) + "ab"} << 5
                                         << QStringList{repeated("👨‍👩‍👧", 1), repeated("👨‍👩‍👧", 1), "ab"};
    // Each flag is two regional indicators, 4 units, so border 6 holds one flag.
    QTest::newRow("flags") << QStringList{repeated("🇩🇪", 2) + repeated("🇫🇷", 1)} << 6
                           << QStringList{repeated("🇩🇪", 1), repeated("🇩🇪", 1), repeated("🇫🇷", 1)};
    QTest::newRow("flags after pictographs") << QStringList{repeated("👍🇩🇪", 2)} << 4
                                             << QStringList{repeated("👍", 1), repeated("🇩🇪", 1), repeated("👍", 1), repeated("🇩🇪", 1)};
    // 𠮷 is 2 units: border 5 takes two of them (4) and leaves the fifth alone.
    QTest::newRow("CJK outside the BMP") << QStringList{repeated("𠮷", 5)} << 5
                                         << QStringList{repeated("𠮷", 2), repeated("𠮷", 2), repeated("𠮷", 1)};
    // The letter with two marks is 3 units, so border 4 holds one.
    QTest::newRow("letter with two combining marks") << QStringList{repeated("e\u0323\u0302", 3)} << 4
                                                     << QStringList(3, repeated("e\u0323\u0302", 1));
    QTest::newRow("blank carrying a mark is no break")
        << QStringList{QString::fromUtf8("ab \u0301cd")} << 4 << QStringList{QString::fromUtf8("ab \u0301"), "cd"};
}

void TestReportText::wrap() {
    QFETCH(QStringList, lines);
    QFETCH(int, border);
    QFETCH(QStringList, wrapped);
    // ReorgStrList rewraps the list in place.
    ReorgStrList(lines, border, TCharCount());
    QCOMPARE(lines, wrapped);
}

// After an Indic, Thai or Tibetan letter the platform's finder reports a boundary at every UTF-16 unit; the
// wrap still cuts only where the characters that follow would be cut without that letter before them.
void TestReportText::wholeCharactersAfterEveryScript_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("run");
    const QStringList prefixes{QString::fromUtf8("क्"), QString::fromUtf8("नमस्ते"), QString::fromUtf8("ก"),
                               QString::fromUtf8("ཀ"), QString()};
    const QStringList runs{repeated("😀", 6), repeated("👍🏽", 3), repeated("👨‍👩‍👧", 2), repeated("🇩🇪🇫🇷", 2),
                           repeated("e\u0323\u0302", 4), repeated("𠮷", 4), repeated("ป่", 3) + repeated("😀", 2),
                           repeated("❤️", 3), repeated("👩‍⚕️", 2)};
    for (const QString& prefix : prefixes)
        for (const QString& run : runs)
            QTest::addRow("%s%s", qPrintable(prefix), qPrintable(run)) << prefix << run;
}

void TestReportText::wholeCharactersAfterEveryScript() {
    QFETCH(QString, prefix);
    QFETCH(QString, run);
    const QString text = prefix + run;
    // The oracle: the prefix's own boundaries, then those of the run alone.
    QList<qsizetype> bounds;
    // Builds the oracle from the prefix's boundaries, then the run's boundaries offset by the
    // prefix length. The loop ends when toNextBoundary returns -1 past the end.
    for (const QString* part : {&prefix, &run}) {
        const qsizetype offset = part == &run ? prefix.size() : 0;
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, *part);
        for (qsizetype at = f.toNextBoundary(); at > 0; at = f.toNextBoundary())
            bounds << offset + at;
    }
    const TUnitValueMeasure units;
    const TCharCount count;
    // Both measures are tried at six borders. The texts hold no blanks, so the pieces must join
    // back to the text exactly.
    for (const TTextMeasure* m : {static_cast<const TTextMeasure*>(&units), static_cast<const TTextMeasure*>(&count)})
        for (int border : {1, 5, 9, 13, 20, 40}) {
            QStringList lines{text};
            ReorgStrList(lines, border, *m);
            QCOMPARE(lines.join(QString()), text);
            qsizetype at = 0;
            // Each cut, the running sum of piece lengths, must be an oracle boundary.
            for (const QString& piece : std::as_const(lines)) {
                at += piece.size();
                QVERIFY2(bounds.contains(at), qPrintable(QStringLiteral("cut at %1 of \"%2\" (width %3): %4")
                                                             .arg(at).arg(text).arg(border).arg(lines.join(" | "))));
            }
            // The last blank-free shortening keeps whole characters as well.
            const QString shorter = StrMinusWord(text, border, *m);
            QVERIFY2(bounds.contains(shorter.size()), qPrintable(shorter));
        }
    // Pins one case piece by piece: under TUnitValueMeasure at border 13 the prefix stands alone,
    // and each emoji follows on its own line.
    if (prefix == QString::fromUtf8("क्") && run == repeated("😀", 6)) {
        QStringList lines{text};
        ReorgStrList(lines, 13, units);
        QCOMPARE(lines, (QStringList{prefix, repeated("😀", 1), repeated("😀", 1), repeated("😀", 1),
                                     repeated("😀", 1), repeated("😀", 1), repeated("😀", 1)}));
    }
}

// A piece is empty or made of blanks only where the text holds such a line, also where a blank is followed
// by a character wider than what the blank leaves of the line.
void TestReportText::noEmptyPieces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("border");
    QTest::addColumn<QStringList>("wrapped");
    // Expected pieces are measured with TUnitValueMeasure.
    QTest::newRow("blank before a wide letter") << "ab WWWW" << 3 << QStringList{"a", "b", "W", "W", "W", "W"};
    QTest::newRow("blank before a wide cluster")
        << QString::fromUtf8("क्षि क्षि") << 11 << QStringList{QString::fromUtf8("क्षि"), QString::fromUtf8("क्षि")};
    QTest::newRow("blanks before wide letters") << "b W W" << 3 << QStringList{"b", "W", "W"};
    QTest::newRow("double blank before a wide letter") << "b  W" << 3 << QStringList{"b", "W"};
    QTest::newRow("wide letter, then words") << "W ab ab" << 6 << QStringList{"W", "ab", "ab"};
}

void TestReportText::noEmptyPieces() {
    QFETCH(QString, text);
    QFETCH(int, border);
    QFETCH(QStringList, wrapped);
    const TUnitValueMeasure units;
    QStringList lines{text};
    ReorgStrList(lines, border, units);
    QCOMPARE(lines, wrapped);
    // Mixed texts at every narrow width: no empty piece, nothing but the dropped blanks lost.
    const QStringList parts{"a", "W", " ", "  ", QString::fromUtf8("क्षि"), QString::fromUtf8("😀"),
                            QString::fromUtf8("ที่"), "ab"};
    // Each seed appends six parts picked by v % 8, with v stepping to v*7+3. Seed 0 gives v = 0,
    // 3, 24, 171, 1200, 8403, so it appends "a" and "  " three times over. Each line is then
    // wrapped at widths 0 to 16.
    for (int seed = 0; seed < 300; ++seed) {
        QString line = text;
        for (int k = 0, v = seed; k < 6; ++k, v = v * 7 + 3)
            line += parts.at(v % parts.size());
        for (int w = 0; w <= 16; ++w) {
            QStringList out{line};
            ReorgStrList(out, w, units);
            // Fewer blanks than units means the piece is neither empty nor blanks only.
            for (const QString& piece : std::as_const(out))
                QVERIFY2(piece.count(QLatin1Char(' ')) < piece.size(),
                         qPrintable(QStringLiteral("\"%1\" at %2: %3").arg(line).arg(w).arg(out.join("|"))));
            // Removing blanks on both sides shows that only blanks were lost.
            QCOMPARE(QString(out.join(QString())).remove(QLatin1Char(' ')), QString(line).remove(QLatin1Char(' ')));
        }
    }
}

// The wrap gives the lines the former wrap gave, in the report font at the sizes the report wraps in and
// at narrow widths, for the long paragraphs of every language and for conclusions as doctors type them.
void TestReportText::wrapAsBefore_data() {
    QTest::addColumn<QStringList>("lines");
    // The language rows are filled once per process, even if the data function runs again.
    static bool filled = false;
    if (!filled) {
        for (int lang = 1; lang < kLangRows; ++lang)
            if (IsLanguageIndex(lang))
                FillLangRow(lang);
        filled = true;
    }
    // Adds one row per language index: messages 168 and 170, then message 167 split at its line
    // breaks.
    for (int lang = 1; lang < kLangRows; ++lang)
        if (IsLanguageIndex(lang))
            QTest::addRow("paragraphs of language %d", lang)
                << (QStringList{MessIn(lang, 168), MessIn(lang, 170)} + MessIn(lang, 167).split(QLatin1Char('\n')));
    QTest::newRow("Chinese without blanks") << QStringList{repeated("患者血压偏高建议复查小便常规", 30)};
    QTest::newRow("Japanese without blanks") << QStringList{repeated("血圧がやや高いので再検査をお勧めします。", 20)};
    QTest::newRow("Cyrillic run") << QStringList{repeated("Ж", 400)};
    QTest::newRow("one wide word among short ones")
        << QStringList{"a " + QString(300, QLatin1Char('W')) + " b c " + QString(90, QLatin1Char('i')) + " d"};
    QTest::newRow("blanks at the ends and doubled") << QStringList{"   lead  and   trail   " + repeated("word  ", 60) + "  "};
    QTest::newRow("only blanks") << QStringList{QString(500, QLatin1Char(' '))};
    QTest::newRow("empty lines between") << QStringList{"", repeated("Ελένη ", 80), "", "x"};
    QTest::newRow("Vietnamese accents") << QStringList{repeated("Nguyễn Thị Minh Khai được khám lại ", 12)};
    QTest::newRow("emoji and CJK outside the BMP")
        << QStringList{repeated("👍🏽𠮷🇩🇪👨‍👩‍👧𩸽", 40), repeated("ok 👍🏽 𠮷 ", 30)};
}

void TestReportText::wrapAsBefore() {
    QFETCH(QStringList, lines);
    // Uses the report font at 9 and 6 points and the unit measure, each with its own borders.
    const TPdfFontMeasure nine(9), six(6);
    const TCharCount units;
    const std::vector<std::pair<const TTextMeasure*, QList<int>>> cases = {
        {&nine, {765, 200, 37, 9, 1}}, {&six, {765}}, {&units, {80, 7, 1}}};
    // The former wrap needs time cubic in a line's length at narrow widths: there the lines' beginnings do.
    QStringList heads;
    // A head is the first 150 units, moved back to a cluster boundary when 150 falls inside one; a
    // 400-unit "Ж" line gives a 150-unit head.
    for (const QString& l : std::as_const(lines)) {
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, l);
        f.setPosition(std::min<qsizetype>(l.size(), 150));
        heads << l.left(f.isAtBoundary() ? f.position() : f.toPreviousBoundary());
    }
    for (const auto& [measure, widths] : cases)
        for (int border : widths) {
            // Borders 765 and 200 compare whole lines, while borders of 80 and below compare only
            // heads.
            const QStringList& texts = border < 100 ? heads : lines;
            QStringList wrapped = texts;
            ReorgStrList(wrapped, border, *measure);
            // ReorgStrList must give exactly the pieces formerWrap gives on the same texts and
            // measure.
            QCOMPARE(wrapped, formerWrap(texts, border, *measure));
        }
}

// Conclusions at the editor's limit: every piece costs measurements of about its own length only.
void TestReportText::longRunsMeasuredInLinearTime_data() {
    QTest::addColumn<QString>("text");
    // 4999 units. The emoji row is 1249 × 4 = 4996 units and the word row 999 × 5 = 4995.
    QTest::newRow("Cyrillic run") << repeated("Ж", 4999);
    QTest::newRow("Chinese run") << repeated("血", 4999);
    QTest::newRow("emoji run") << repeated("👍🏽", 1249);
    QTest::newRow("words") << repeated("abcd ", 999);
}

void TestReportText::longRunsMeasuredInLinearTime() {
    QFETCH(QString, text);
    for (int border : {80, 9, 1}) {
        TCountingMeasure m;
        QStringList lines{text};
        ReorgStrList(lines, border, m);
        // Total measured units may be at most 20 times the text length, which for 4999 units means
        // at most 99980 at every border.
        QVERIFY2(m.measured <= 20 * text.size(), qPrintable(QStringLiteral("%1 units measured").arg(m.measured)));
        QString joined;
        for (const QString& l : std::as_const(lines)) {
            // Each piece fits the border in units unless it is a single cluster, as 👍🏽 (4 units)
            // must be at border 1.
            QVERIFY2(l.size() <= border || oneCharacter(l), qPrintable(l));
            joined += l;
        }
        // Only blanks may be missing from the joined pieces.
        QCOMPARE(joined.remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
    }
}

// Widths are UTF-16 units. In "only blank first" the blank at 0 is no cut point, so " abcdef" is
// shortened by characters to " ab". "whole text that fits" comes back unchanged, and "keeps one
// whole emoji" keeps 4 units over border 1 rather than nothing.
void TestReportText::strMinusWord_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("border");
    QTest::addColumn<QString>("shorter");
    QTest::newRow("last word") << "abc def ghi" << 3 << "abc def";
    QTest::newRow("ending blank only") << "abc def " << 3 << "abc def";
    QTest::newRow("no blank") << "abcdef" << 3 << "abc";
    QTest::newRow("only blank first") << " abcdef" << 3 << " ab";
    QTest::newRow("keeps one character") << "abc" << 0 << "a";
    QTest::newRow("empty") << "" << 0 << "";
    QTest::newRow("whole text that fits") << "abc" << 5 << "abc";
    QTest::newRow("keeps one whole emoji") << repeated("👍🏽", 2) << 1 << repeated("👍🏽", 1);
    QTest::newRow("whole non-BMP characters") << repeated("𠮷", 4) << 5 << repeated("𠮷", 2);
    // क् is 2 units and 😀 is 2, so "क्😀" (4) fits border 5 and the second emoji (6) goes. ก is 1
    // unit, and ก😀 (3) exceeds border 2.
    QTest::newRow("whole emoji after a virama") << repeated("क्😀😀", 1) << 5 << repeated("क्😀", 1);
    QTest::newRow("whole emoji after a Thai letter") << repeated("ก😀😀", 1) << 2 << repeated("ก", 1);
    QTest::newRow("whole emoji after a Tibetan letter") << repeated("ཀ👍🏽", 1) << 4 << repeated("ཀ", 1);
}

void TestReportText::strMinusWord() {
    QFETCH(QString, text);
    QFETCH(int, border);
    QFETCH(QString, shorter);
    QCOMPARE(StrMinusWord(text, border, TCharCount()), shorter);
}

void TestReportText::unicodeCopy_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("copy");
    QTest::newRow("middle") << 2 << 4 << "bcd";
    QTest::newRow("end before start") << 4 << 2 << "";
    QTest::newRow("whole") << 1 << 6 << "abcdef";
    QTest::newRow("one") << 6 << 6 << "f";
}

// UnicodeCopy takes 1-based inclusive positions: 2 to 4 of "abcdef" is "bcd", 6 to 6 is "f", and
// an end before the start gives the empty string.
void TestReportText::unicodeCopy() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, copy);
    QCOMPARE(UnicodeCopy(QStringLiteral("abcdef"), from, to), copy);
}

void TestReportText::fileNames() {
    QCOMPARE(ReplaceIllegalSimb(QLatin1Char('_'), QStringLiteral("\"*/:<>?\\|")), QStringLiteral("_________"));
    QCOMPARE(ReplaceIllegalSimb(QLatin1Char('_'), QString::fromUtf8("Žofia 王 O'Neil ÿ")),
             QString::fromUtf8("Žofia 王 O'Neil ÿ"));
    // Control characters of every kind (C0, DEL, C1) go like the nine; the blank and U+00A0 stay.
    QString controls;
    // 32 C0 controls, DEL and 32 C1 controls make 65 characters, and all of them are replaced.
    for (char16_t u = 0; u < 0x20; ++u)
        controls += QChar(u);
    controls += QChar(0x7F);
    for (char16_t u = 0x80; u < 0xA0; ++u)
        controls += QChar(u);
    QCOMPARE(ReplaceIllegalSimb(QLatin1Char('_'), controls), QString(controls.size(), QLatin1Char('_')));
    QCOMPARE(ReplaceIllegalSimb(QLatin1Char('-'), QStringLiteral(" \u00A0")), QStringLiteral(" \u00A0"));
    TCurrentExam e;
    e.PatientName = QStringLiteral("Smith: J/K\tL\x1b[0m\r\n");
    e.DateTimeText = QStringLiteral("05.03.2024 10:30:00");
    // In the name, ':', '/', tab, ESC, CR and LF each become '_' while "[0m" stays. In the
    // date-time ':' becomes '-' and the dots stay, and a blank joins the two.
    QCOMPARE(ReportFileName(e, QStringLiteral(".pdf"), 255), QStringLiteral("Smith_ J_K_L_[0m__ 05.03.2024 10-30-00.pdf"));
    QCOMPARE(ReportFileName(e, QStringLiteral(".html"), 255), QStringLiteral("Smith_ J_K_L_[0m__ 05.03.2024 10-30-00.html"));
    e.DateTimeText = QStringLiteral("3/5/2024 10:30:00 AM");
    e.PatientName = QStringLiteral("Ann Lee");
    // A '/' in the date becomes '-' as well, and "AM" is kept.
    QCOMPARE(ReportFileName(e, QStringLiteral(".pdf"), 255), QStringLiteral("Ann Lee 3-5-2024 10-30-00 AM.pdf"));
}

void TestReportText::longNamesFitTheFileSystem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    // The longest names the name field takes (250 characters), in scripts of one to four bytes a character.
    QTest::newRow("Latin") << QString(250, QLatin1Char('a')) << ".pdf";
    QTest::newRow("Latin, 232") << QString(232, QLatin1Char('a')) << ".html";
    QTest::newRow("Cyrillic") << QString(250, QChar(0x0416)) << ".pdf";
    QTest::newRow("CJK") << QString(250, QChar(0x738B)) << ".html";
    // Each cluster is an e plus two combining marks, 5 bytes, and must stay whole.
    QTest::newRow("accents") << QStringLiteral("e\u0301\u0323").repeated(83) << ".pdf";
    QTest::newRow("emoji families") << QString::fromUtf8("👨‍👩‍👧").repeated(31) << ".pdf";
    QTest::newRow("flags") << QString::fromUtf8("🇩🇪🇫🇷").repeated(62) << ".html";
    QTest::newRow("Hangul jamo") << QStringLiteral("\u1100\u1161\u11A8").repeated(83) << ".pdf";
    QTest::newRow("short stays") << QStringLiteral("Ann Lee") << ".pdf";
}

// A long name is cut between whole characters to what the file system takes, the date, the time and the
// extension kept; the file can then be created under it.
void TestReportText::longNamesFitTheFileSystem() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QTemporaryDir out;
    TCurrentExam e;
    e.PatientName = name;
    e.DateTimeText = QStringLiteral("05.03.2024 10:30:00");
    const qsizetype limit = FileNameLimit(out.path());
    // The temporary folder is expected to take names of 255 bytes, and an empty path gives
    // NAME_MAX.
    QCOMPARE(limit, qsizetype(255));
    QCOMPARE(FileNameLimit(QString()), qsizetype(NAME_MAX));
    const QString tail = QStringLiteral(" 05.03.2024 10-30-00") + extension;
    const QString proposed = ReportFileName(e, extension, limit);
    QVERIFY2(proposed.endsWith(tail), qPrintable(proposed));
    const QString kept = proposed.chopped(tail.size());
    QVERIFY(name.startsWith(kept));
    // The limit is counted in UTF-8 bytes, not in UTF-16 units.
    QVERIFY(proposed.toUtf8().size() <= limit);
    if (kept.size() < name.size()) {
        // Cut at a cluster boundary, and no later one would have fitted.
        QVERIFY(platform::isClusterBoundary(name, kept.size()));
        // Finds the next cluster boundary after the cut. The name up to that boundary plus the
        // tail must exceed the limit, which shows the cut kept as much as fits.
        qsizetype next = kept.size() + 1;
        while (!platform::isClusterBoundary(name, next))
            ++next;
        QVERIFY((name.left(next) + tail).toUtf8().size() > limit);
        QVERIFY(!kept.isEmpty());
    } else {
        QCOMPARE(kept, name);
    }
    // Creating the file shows that the file system takes the proposed name.
    QFile f(out.filePath(proposed));
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
}

void TestReportText::withExtension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("saved");
    // The extension is appended unless the chosen path already contains it anywhere. The check is
    // case-sensitive, so "REPORT.HTML" still gets ".html".
    QTest::newRow("appended") << "/d/report" << ".html" << "/d/report.html";
    QTest::newRow("already") << "/d/report.html" << ".html" << "/d/report.html";
    QTest::newRow("anywhere") << "/d/report.html.old" << ".html" << "/d/report.html.old";
    QTest::newRow("capitals") << "/d/REPORT.HTML" << ".html" << "/d/REPORT.HTML.html";
    QTest::newRow("pdf appended") << "/d/report" << ".pdf" << "/d/report.pdf";
    QTest::newRow("pdf kept") << "/d/r.pdf" << ".pdf" << "/d/r.pdf";
    QTest::newRow("pdf capitals") << "/d/r.PDF" << ".pdf" << "/d/r.PDF.pdf";
}

void TestReportText::withExtension() {
    QFETCH(QString, chosen);
    QFETCH(QString, extension);
    QFETCH(QString, saved);
    QCOMPARE(WithExtension(chosen, extension), saved);
}

// A report killed while it is written leaves the earlier file whole and no copy beside it; whatever a
// kill left under the program's naming, the next report saved into the folder removes.
void TestReportText::killedSaveLeavesNoCopy() {
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("r.pdf"));
    // 1 MiB of 'o' is written first; then a child process writes 16 MiB of 'n' over it again and
    // again.
    const QByteArray earlier(1 << 20, 'o'), fresh(16 << 20, 'n');
    WriteReportFile(path, earlier);
    const auto entries = [&] { return QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); };
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        // The child writes until it is killed. Exceptions are swallowed, and _exit skips
        // destructors and exit handlers, so the child never writes into the parent's test log.
        if (child == 0) {
            try {
                for (;;)
                    WriteReportFile(path, fresh);
            } catch (...) {
            }
            _exit(1);
        }
        // Kills the child after 5 to 59 ms, so the kill lands at varying points of a save.
        QTest::qSleep(int(QRandomGenerator::global()->bounded(5, 60)));
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        // The file must hold one of the two contents entirely, never a mix or a truncation.
        QVERIFY(now == earlier || now == fresh);
        // Besides r.pdf, only names with the save prefix may remain between rounds.
        for (const QString& name : entries())
            QVERIFY2(name == QLatin1String("r.pdf") || name.startsWith(QLatin1String(".VORNA-save.")), qPrintable(name));
    }
    // One that a kill left between its name and the file's (no living save holds it).
    QFile left(out.filePath(QStringLiteral(".VORNA-save.k1ll3d")));
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.close();
    // Saving another file into the folder must remove the planted leftover and any left by the
    // kills.
    WriteReportFile(out.filePath(QStringLiteral("s.html")), "next");
    QCOMPARE(entries(), (QStringList{QStringLiteral("r.pdf"), QStringLiteral("s.html")}));
}

void TestReportText::documentsFolder() {
    // kFolderPersonal maps to the Documents location, which is expected to be non-empty; 77 gives
    // an empty string.
    QCOMPARE(GetSpecialFolderPath(kFolderPersonal), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QVERIFY(GetSpecialFolderPath(kFolderPersonal).size() > 0);
    QCOMPARE(GetSpecialFolderPath(77), QString());
}

void TestReportText::weightText() {
    platform::formatSettings() = platform::pointFormatSettings();
    // With the flag true the weight text is in pounds, and with false it is in kilograms as given.
    QCOMPARE(ReportWeightText(70, true), QStringLiteral("(lb): 154"));
    QCOMPARE(ReportWeightText(70, false), QStringLiteral("(kg): 70"));
    platform::formatSettings() = platform::commaFormatSettings();
    // Comma format settings make ',' the decimal separator.
    QCOMPARE(ReportWeightText(70.5, false), QStringLiteral("(kg): 70,5"));
    // The five values sum to 180.7, which is shown with the comma.
    QCOMPARE(ReportNumberText(36.6 + 36.7 + 35.9 + 36.0 + 35.5), QStringLiteral("180,7"));
    // Restores point settings so later slots see '.' again.
    platform::formatSettings() = platform::pointFormatSettings();
}

void TestReportText::statusColumns_data() {
    QTest::addColumn<QString>("col4");
    QTest::addColumn<QString>("col6");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QStringList>("values");
    // r[4] holds a single value, r[6] the middle one of three columns, and r[8] the mark. With a
    // single value the mark picks the column: 16711680 the first, 255 the third, and empty the
    // middle.
    QTest::newRow("one column below") << "5.5" << "" << "16711680" << QStringList{"5.5", "", ""};
    QTest::newRow("one column above") << "5.5" << "" << "255" << QStringList{"", "", "5.5"};
    QTest::newRow("one column within") << "5.5" << "" << "" << QStringList{"", "5.5", ""};
    // With r[4] empty, r[6] lands in the middle column as the row holds it.
    QTest::newRow("three columns kept") << "" << "7" << "" << QStringList{"", "7", ""};
    QTest::newRow("nothing") << "" << "" << "" << QStringList{"", "", ""};
}

void TestReportText::statusColumns() {
    QFETCH(QString, col4);
    QFETCH(QString, col6);
    QFETCH(QString, mark);
    QFETCH(QStringList, values);
    TResultRow r;
    r[1] = QStringLiteral("1");
    r[4] = col4;
    r[6] = col6;
    r[8] = mark;
    const auto v = StatusColumnValues(r);
    QCOMPARE((QStringList{v[0], v[1], v[2]}), values);
}

void TestReportText::statusMarkNotANumber() {
    TResultRow r;
    r[8] = QStringLiteral("blue");
    // A mark that is not a number throws std::runtime_error, while a number that picks no column,
    // such as 12, gives Other.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, RowStatus(r));
    r[8] = QStringLiteral("12");
    QCOMPARE(RowStatus(r), TResultStatus::Other);
}

QTEST_MAIN(TestReportText)
#include "tst_reporttext.moc"
