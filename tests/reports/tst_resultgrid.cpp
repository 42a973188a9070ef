// The result grid model without a window: cells beyond the row count, the norm pair, status and value
// columns, value texts, the layouts and their numbering, marks, typed values and the selected-set view.
#include "app/UnitGlobalVar.h"
#include "catalogue/Catalogue.h"
#include "catalogue/GroupLayouts.h"
#include "catalogue/Norms.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "reports/LogoFit.h"
#include "reports/ResultFill.h"
#include "reports/ResultGrid.h"

#include <QtTest>

using namespace resultgrid;

namespace {

/// First row of indicator @p n, -1 when absent.
int rowOf(const TResultGrid& g, int n, int from = 0) {
    // Scans rows from the given start to the current row count and compares the Number column's
    // text with the decimal form of n, so only rows that show that exact number match and heading
    // rows with an empty Number never do.
    for (int r = from; r < g.rowCount(); ++r)
        if (g.cell(rescol::Number, r) == QString::number(n))
            return r;
    return -1;
}

// Collects every row listing indicator n by restarting the scan one row past each hit; the start
// only grows, so the loop ends, and an indicator that a summary group lists again shows up twice.
QList<int> rowsOf(const TResultGrid& g, int n) {
    QList<int> out;
    for (int r = rowOf(g, n); r >= 0; r = rowOf(g, n, r + 1))
        out << r;
    return out;
}

// Replaces the whole norm entry of indicator n; init resets ParNorm, so each test starts with no
// norms and sets only the indicators it checks.
void setNorm(int n, TNormRow row) { ParNorm[size_t(n)] = row; }

} // namespace

// Fills and inspects one grid and one column set through the global examination, language and
// format state, which init puts back before every test.
class TestResultGrid : public QObject {
    Q_OBJECT
private:
    TResultGrid grid;
    TPrintColumns cols;

    // Runs the real fill on the shared grid and columns, so later fills in one test see whatever
    // the earlier ones left in cells past the row count.
    void fill(bool justLang = false, bool colour = false) { PreparePrint(grid, cols, justLang, colour); }

private slots:
    void initTestCase() { InitData(); }
    // Language 10 with its catalogue, point separators, a 40-year-old male and no norms are the
    // baseline that every expected text below assumes.
    void init() {
        ResetGlobalState();
        CurLang = 10;
        LoadLanguageCatalogue(10);
        ParNorm = {};
        platform::formatSettings() = platform::pointFormatSettings();
        CurrentExam.Sex = 1;
        CurrentExam.Age = 40;
        // Shrinking the row count keeps the cells, as the next test shows, so the first 300 rows
        // of every column are also blanked; otherwise a longer layout from a previous test would
        // leak values into this one.
        grid.setRowCount(0);
        for (int c = 0; c < rescol::Count; ++c)
            for (int r = 0; r < 300; ++r)
                grid.setCell(c, r, QString());
        cols = TPrintColumns();
    }

    // A row count acts as a view limit: cells written beyond it, or left there by a shrink, read
    // back unchanged once the count grows past them.
    void cellsSurviveALowerRowCount() {
        grid.setRowCount(10);
        grid.setCell(rescol::PrintMark, 8, "X");
        grid.setCell(rescol::Name, 20, "beyond");
        QCOMPARE(grid.rowCount(), 10);
        grid.setRowCount(3);
        QCOMPARE(grid.cell(rescol::PrintMark, 8), QString("X"));
        grid.setRowCount(25);
        QCOMPARE(grid.cell(rescol::PrintMark, 8), QString("X"));
        QCOMPARE(grid.cell(rescol::Name, 20), QString("beyond"));
        // Column indexes outside the grid's range read as empty text rather than failing.
        QVERIFY(grid.cell(11, 0).isEmpty() && grid.cell(-1, 0).isEmpty());
    }

    void normPairBySexAndAge_data();
    void normPairBySexAndAge();
    void statusAndValueColumn_data();
    void statusAndValueColumn();
    void valueTexts_data();
    void valueTexts();
    void threeColumnLayout();
    void marksComeFromTheExamination();
    void noStaleValuesPastTheClearedRows();
    void language16AfterOtherLayouts();
    void language20RowsAndNumbering();
    void justLangLeavesValuesEmpty_data();
    void justLangLeavesValuesEmpty();
    void chinaFillKeepsOperatorMarks();
    void markToggleAndEditedValues();
    void parseLocaleNumber_data();
    void parseLocaleNumber();
    void selectedSetView();
    void headerSectionResize();
    void logoRuleAndFit_data();
    void logoRuleAndFit();
};

// Male pair 1..2, female 3..4, child 5..6; the age test comes last and wins.
void TestResultGrid::normPairBySexAndAge_data() {
    // The pair is read from a single norm entry whose bounds are set to 1 to 6 in order, so the
    // printed text tells which pair the sex and age chose; sex 2 takes the male pair.
    QTest::addColumn<double>("sex");
    QTest::addColumn<double>("age");
    QTest::addColumn<QString>("norm");
    QTest::newRow("child at 16, male") << 1.0 << 16.0 << "5 - 6";
    QTest::newRow("child at 16, female") << 0.0 << 16.0 << "5 - 6";
    QTest::newRow("17 male") << 1.0 << 17.0 << "1 - 2";
    QTest::newRow("17 female") << 0.0 << 17.0 << "3 - 4";
    QTest::newRow("other sex is male") << 2.0 << 40.0 << "1 - 2";
}

void TestResultGrid::normPairBySexAndAge() {
    QFETCH(double, sex);
    QFETCH(double, age);
    QFETCH(QString, norm);
    setNorm(12, {0, 1, 2, 3, 4, 5, 6});
    CurrentExam.Sex = sex;
    CurrentExam.Age = age;
    fill();
    // Every listing of indicator 12 must show the same pair, so each of its rows is checked.
    for (int r : rowsOf(grid, 12))
        QCOMPARE(grid.cell(rescol::Norm, r), norm);
    QCOMPARE(rowsOf(grid, 12).size(), 2); // the summary group lists it again
}

void TestResultGrid::statusAndValueColumn_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("norm");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("column");
    // Both bounds are inclusive: a value equal to either one lands in column 6 with no status,
    // while 3.99 or 9.51 moves it to column 5 or 7 with a status text.
    QTest::newRow("equal to low") << 4.0 << 9.5 << 4.0 << "4 - 9.5" << "" << 6;
    QTest::newRow("equal to high") << 4.0 << 9.5 << 9.5 << "4 - 9.5" << "" << 6;
    QTest::newRow("a hundredth below") << 4.0 << 9.5 << 3.99 << "4 - 9.5" << "16711680" << 5;
    QTest::newRow("above") << 4.0 << 9.5 << 9.51 << "4 - 9.5" << "255" << 7;
    // Bounds 0 and 0 mean no norm, shown as dashes, and even a negative value stays unrated; a low
    // bound of 0 with a nonzero high bound still rates.
    QTest::newRow("bounds 0 and 0: no norm") << 0.0 << 0.0 << -3.0 << "-----" << "" << 6;
    QTest::newRow("bounds 0 and 5 still rate") << 0.0 << 5.0 << -0.1 << "0 - 5" << "16711680" << 5;
}

void TestResultGrid::statusAndValueColumn() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, value);
    QFETCH(QString, norm);
    QFETCH(QString, status);
    QFETCH(int, column);
    setNorm(12, {0, low, high, low, high, low, high});
    CurrentExam.Values[12] = value;
    fill(false, true);
    const int r = rowOf(grid, 12);
    QCOMPARE(grid.cell(rescol::Norm, r), norm);
    QCOMPARE(grid.cell(rescol::Status, r), status);
    // Exactly one of the value columns holds the number, the one the case names, and all the
    // others stay empty.
    for (int c = rescol::Value; c <= rescol::Above; ++c)
        QCOMPARE(grid.cell(c, r).isEmpty(), c != column);
    // With the colour flag passed to the fill, the indicator row gets the marker "c".
    QCOMPARE(grid.cell(rescol::Colour, r), QString("c"));
    // The status enum and the status text must agree: None exactly when no text is written.
    QCOMPARE(grid.status(r) == TResultStatus::None, status.isEmpty());
}

void TestResultGrid::valueTexts_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("text");
    // Indicator 10 is shown as minutes and seconds: 3.5 gives 30 seconds, and 3.999 gives 59.94
    // seconds, which rounds to 60 and becomes 04`00``.
    QTest::newRow("mm.ss half") << 10 << 3.5 << false << "03`30``";
    QTest::newRow("mm.ss seconds carried into the minutes") << 10 << 3.999 << false << "04`00``";
    // Indicator 12 prints two decimals with a blank between thousands; only the decimal mark
    // follows the format settings.
    QTest::newRow("grouping becomes a blank") << 12 << 1234.5 << false << "1 234.50";
    QTest::newRow("comma locale") << 12 << 1234.5 << true << "1 234,50";
}

void TestResultGrid::valueTexts() {
    QFETCH(int, n);
    QFETCH(double, value);
    QFETCH(bool, comma);
    QFETCH(QString, text);
    if (comma)
        platform::formatSettings() = platform::commaFormatSettings();
    CurrentExam.Values[size_t(n)] = value;
    fill();
    // With the norms cleared in init there is no norm, so the text lands in the Within column,
    // just as the dashes case of the status test does.
    QCOMPARE(grid.cell(rescol::Within, rowOf(grid, n)), text);
}

void TestResultGrid::threeColumnLayout() {
    // A grid left longer by an earlier layout must not keep its extra rows: the fill sets the
    // count to 175 itself.
    grid.setRowCount(189); // a longer grid before: the fill ends at its own length
    fill(false, false);
    QCOMPARE(grid.rowCount(), 175);
    QVERIFY(grid.isHeadingRow(0));
    QVERIFY(grid.cell(rescol::Name, 0).isEmpty()); // summary heading 21 in numbers mode
    QVERIFY(grid.isHeadingRow(18));
    QCOMPARE(grid.cell(rescol::Name, 18), GroupHeadText(10, 1));
    QCOMPARE(grid.cell(rescol::Number, 1), QString("2"));
    // A -1 width marks a column this layout hides; here the Talmo column is hidden and the three
    // rating columns are shown.
    QCOMPARE(cols.column, (std::array<int, 11>{39, 39, 468, 138, -1, 99, 99, 99, -1, -1, 24}));
    QCOMPARE(cols.allowClick, (std::array<bool, 7>{true, true, true, false, true, true, true}));
    QCOMPARE(cols.ratingTexts[0], QString("<"));
    QCOMPARE(cols.ratingTexts[2], QString(">"));

    // The Talmo mode swaps the three rating columns for a single one, shortens the layout to 157
    // rows and drops the summary heading, so row 0 becomes the first group's heading.
    bTalmoRezim = true;
    fill(false, true);
    QCOMPARE(grid.rowCount(), 157);
    QCOMPARE(cols.column, (std::array<int, 11>{39, 39, 468, 138, 98, -1, -1, -1, -1, -1, 24}));
    QCOMPARE(cols.allowClick, (std::array<bool, 7>{true, true, true, true, false, false, false}));
    QCOMPARE(cols.ratingTexts[0], QString());
    QCOMPARE(grid.cell(rescol::Name, 0), GroupHeadText(10, 1));
    // With the colour flag on, every row, headings included, carries the marker.
    for (int r = 0; r < grid.rowCount(); ++r)
        QCOMPARE(grid.cell(rescol::Colour, r), QString("c"));
}

// Print numbers count the marked indicator rows in grid order: indicator 2 is first, 12 second,
// and 12's repeat in the summary group comes fourth.
void TestResultGrid::marksComeFromTheExamination() {
    CurrentExam.PrintMarks.fill(0);
    CurrentExam.PrintMarks[2] = 1;
    CurrentExam.PrintMarks[12] = 1;
    fill();
    grid.setCell(rescol::PrintMark, 0, "X"); // the operator's mark of a heading row
    QCOMPARE(grid.cell(rescol::PrintNo, rowOf(grid, 2)), QString("1"));
    const QList<int> twelve = rowsOf(grid, 12);
    QCOMPARE(grid.cell(rescol::PrintNo, twelve[0]), QString("2"));
    QCOMPARE(grid.cell(rescol::PrintNo, twelve[1]), QString("4")); // after indicator 2 of Hemogram

    // The next examination has no mark on 12: no print number is left behind.
    CurrentExam.PrintMarks[12] = 0;
    fill();
    for (int r : rowsOf(grid, 12)) {
        QVERIFY(grid.cell(rescol::PrintNo, r).isEmpty());
        QVERIFY(!grid.isPrintMarked(r));
    }
    QVERIFY(grid.isPrintMarked(0)); // heading marks survive a refill
}

// The set view and language 16 leave values past row 171, which the clearing of the standard layout
// does not reach; the standard fill must not show them beside the row's own value.
void TestResultGrid::noStaleValuesPastTheClearedRows() {
    setNorm(12, {0, 1, 2, 1, 2, 1, 2});
    CurrentExam.Values[12] = 3;
    // Two hundred copies of indicator 12 spread the value into rows past 171; with norm 1 to 2 the
    // value 3 sits in the Above column as 3.00.
    ShowSelectedSet(grid, QStringList(200, "12"), true);
    QCOMPARE(grid.cell(rescol::Above, 172), QString("3.00"));
    CurLang = 16;
    fill(true);
    CurLang = 10;
    fill();
    QCOMPARE(grid.rowCount(), 175);
    // Each of the last four standard rows must hold exactly one value, its own, and not also the
    // 3.00 left over from the set view.
    for (int r = 171; r < 175; ++r) {
        int filled = 0;
        for (int c = rescol::Value; c <= rescol::Above; ++c)
            filled += grid.cell(c, r).isEmpty() ? 0 : 1;
        QCOMPARE(filled, 1);
    }
    // A names-only fill must clear the Above column across the whole 175-row layout.
    fill(true);
    for (int r = 0; r < 175; ++r)
        QVERIFY(grid.cell(rescol::Above, r).isEmpty());
}

void TestResultGrid::language16AfterOtherLayouts() {
    // From the longer standard layout: rows 155 and beyond are no longer shown.
    fill();
    CurLang = 16;
    fill();
    QCOMPARE(grid.rowCount(), 155);
    QCOMPARE(grid.cell(rescol::Number, 154).isEmpty(), false);
    // The heading rows of the empty trailing groups are written past the row count.
    for (int r = 155; r < 164; ++r)
        QVERIFY(grid.cell(rescol::Number, r).isEmpty());
    // Language 16 shows the single value column 4 and hides the rating column 5.
    QCOMPARE(cols.column[4], 98);
    QCOMPARE(cols.column[5], -1);

    // From a shorter grid: the rows the resize adds start marked before they are filled.
    for (int r = 0; r < 155; ++r)
        grid.setCell(rescol::PrintMark, r, QString());
    // All marks are cleared first, so only rows added by growing from 100 to 155 can be marked,
    // and a heading row below 100 must stay unmarked.
    grid.setRowCount(100);
    fill();
    for (int r = 100; r < 155; ++r)
        if (grid.isHeadingRow(r))
            QVERIFY2(grid.isPrintMarked(r), qPrintable(QString::number(r)));
    int firstHeadingBelow100 = -1;
    // Row 0 is skipped; the search stops at the first heading found after it.
    for (int r = 1; r < 100 && firstHeadingBelow100 < 0; ++r)
        if (grid.isHeadingRow(r))
            firstHeadingBelow100 = r;
    QVERIFY(!grid.isPrintMarked(firstHeadingBelow100));
}

void TestResultGrid::language20RowsAndNumbering() {
    // Language 20 needs its own catalogue, and all marks are set so every indicator row gets a
    // print number.
    CurLang = 20;
    LoadLanguageCatalogue(20);
    CurrentExam.PrintMarks.fill(1);
    grid.setRowCount(189);
    // Rows 182 to 188 are blanked so the check sees what the fill writes there: heading rows with
    // no name, and the count stays at 189.
    for (int r = 182; r < 189; ++r)
        grid.setCell(rescol::Number, r, QString());
    fill(false, true);
    QCOMPARE(grid.rowCount(), 189);
    for (int r = 182; r < 189; ++r) {
        QVERIFY(grid.isHeadingRow(r));
        QVERIFY(grid.cell(rescol::Name, r).isEmpty());
    }
    // The colour flag is never set in language 20.
    QVERIFY(grid.cell(rescol::Colour, 1).isEmpty());
    // Row 0 is a heading and rows 1 to 15 hold the first group's 15 indicators, so row 15 shows
    // 15; row 17 is the next group's first indicator and the fill numbers it 1, while RenumberRows
    // carries on to 16.
    const int firstGroup = int(ParGroupsChile.indicators(1).size());
    QCOMPARE(firstGroup, 15);
    QCOMPARE(grid.cell(rescol::PrintNo, firstGroup), QString("15"));
    QCOMPARE(grid.cell(rescol::PrintNo, firstGroup + 2), QString("1")); // the fill restarts
    RenumberRows(grid);
    QCOMPARE(grid.cell(rescol::PrintNo, firstGroup + 2), QString("16")); // renumbering runs on
}

void TestResultGrid::justLangLeavesValuesEmpty_data() {
    QTest::addColumn<bool>("talmo");
    QTest::newRow("three columns") << false;
    QTest::newRow("Talmo") << true;
}

void TestResultGrid::justLangLeavesValuesEmpty() {
    QFETCH(bool, talmo);
    setNorm(12, {0, 1, 2, 1, 2, 1, 2});
    // Every value is 50 and indicator 12 has norm 1 to 2, so the first fill leaves values and
    // statuses that the names-only fill must remove.
    CurrentExam.Values.fill(50);
    fill(); // values first, then names only
    bTalmoRezim = talmo;
    const TFillResult r = PreparePrint(grid, cols, true, false);
    // A names-only fill asks for an empty conclusion and reports the editors as cleared; a full
    // fill asks to load them from the examination.
    QCOMPARE(r.editors, TEditors::EmptyConclusion);
    QVERIFY(r.editorsCleared);
    for (int row = 0; row < grid.rowCount(); ++row)
        for (int c = rescol::Value; c <= rescol::Status; ++c)
            QVERIFY2(grid.cell(c, row).isEmpty(), qPrintable(QStringLiteral("%1/%2").arg(c).arg(row)));
    // The norm text is still written when values are left out.
    QCOMPARE(grid.cell(rescol::Norm, rowOf(grid, 12)), QString("1 - 2"));
    QCOMPARE(PreparePrint(grid, cols, false, false).editors, TEditors::LoadFromExam);

    // Language 16 does not clear: the value cells keep what they held.
    bTalmoRezim = false;
    // In language 16 the names-only fill does not clear values: the value cell keeps its text,
    // editorsCleared is false, and the status stays empty.
    CurLang = 16;
    fill();
    const int r16 = rowOf(grid, 12);
    const QString before = grid.cell(rescol::Value, r16);
    QVERIFY(!before.isEmpty());
    QCOMPARE(PreparePrint(grid, cols, true, false).editorsCleared, false);
    QCOMPARE(grid.cell(rescol::Value, r16), before);
    QVERIFY(grid.cell(rescol::Status, r16).isEmpty());
}

void TestResultGrid::chinaFillKeepsOperatorMarks() {
    CurLang = 16;
    CurrentExam.PrintMarks.fill(1);
    fill();
    const int row = rowOf(grid, 13);
    // The operator's unmark must survive the second fill: that row keeps no mark and no print
    // number but still gets the colour marker.
    ToggleMark(grid, row); // the operator unmarks one row
    const TFillResult r = PreparePrintChina(grid, cols, false, true);
    QCOMPARE(r.editors, TEditors::Leave);
    QCOMPARE(grid.rowCount(), 155);
    QVERIFY(!grid.isPrintMarked(row));
    QVERIFY(grid.cell(rescol::PrintNo, row).isEmpty());
    QCOMPARE(grid.cell(rescol::Colour, row), QString("c"));
    // Language 16 renumbering starts again at the second group.
    RenumberRows(grid);
    QCOMPARE(grid.cell(rescol::PrintNo, 1), QString("1"));
    // The second heading sits after row 0 and the first group's indicators.
    const int secondHeading = 1 + int(ParGroupsCHI.indicators(1).size());
    QVERIFY(grid.isHeadingRow(secondHeading));
    QCOMPARE(grid.cell(rescol::PrintNo, secondHeading + 1), QString("1"));
}

void TestResultGrid::markToggleAndEditedValues() {
    CurLang = 16; // one-column layout, indicator 1 listed in two groups
    setNorm(1, {0, 1, 10, 1, 10, 1, 10});
    CurrentExam.Values[1] = 5;
    CurrentExam.PrintMarks.fill(1);
    fill();
    const QList<int> ones = rowsOf(grid, 1);
    QCOMPARE(ones.size(), 2);

    // A heading mark passes down its own group only; an indicator mark changes only its row.
    const int secondHeading = 1 + int(ParGroupsCHI.indicators(1).size());
    // Toggling heading 0 unmarks it and its own group down to, but not including, the next
    // heading.
    ToggleMark(grid, 0);
    for (int r = 0; r < secondHeading; ++r)
        QVERIFY(!grid.isPrintMarked(r));
    QVERIFY(grid.isPrintMarked(secondHeading));
    ToggleMark(grid, ones[1]);
    QVERIFY(!grid.isPrintMarked(ones[1]));
    QVERIFY(grid.isPrintMarked(ones[1] + 1));
    // A row at or past the row count is ignored.
    ToggleMark(grid, grid.rowCount()); // outside: nothing
    SetAllMarks(grid, true);
    QVERIFY(grid.isPrintMarked(0) && grid.isPrintMarked(154));

    // A typed value above the high bound: status on the edited row, text copied to the other.
    grid.setCell(rescol::Value, ones[0], "12.5");
    ValueEdited(grid, rescol::Value, ones[0]);
    QCOMPARE(grid.cell(rescol::Status, ones[0]), QString(kAboveMark));
    QCOMPARE(grid.cell(rescol::Value, ones[1]), QString("12.5"));
    QVERIFY(grid.cell(rescol::Status, ones[1]).isEmpty());

    // Not a number in this locale: no status, nothing copied.
    platform::formatSettings() = platform::commaFormatSettings();
    // Under the comma settings "0.5" is not a number: no status is set and the other row keeps
    // 12.5; "0,5" parses as 0.5, which is below 1.
    grid.setCell(rescol::Value, ones[0], "0.5");
    ValueEdited(grid, rescol::Value, ones[0]);
    QVERIFY(grid.cell(rescol::Status, ones[0]).isEmpty());
    QCOMPARE(grid.cell(rescol::Value, ones[1]), QString("12.5"));
    grid.setCell(rescol::Value, ones[0], "0,5");
    ValueEdited(grid, rescol::Value, ones[0]);
    QCOMPARE(grid.cell(rescol::Status, ones[0]), QString(kBelowMark));
    QCOMPARE(grid.cell(rescol::Value, ones[1]), QString("0,5"));
}

void TestResultGrid::parseLocaleNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("comma");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("point") << "12.5" << false << true << 12.5;
    QTest::newRow("comma") << "12,5" << true << true << 12.5;
    QTest::newRow("point under comma") << "12.5" << true << false << 0.0;
    QTest::newRow("comma under point") << "12,5" << false << false << 0.0;
    // A trailing separator still parses, and surrounding blanks are trimmed; an empty text or a
    // second separator gives no value.
    QTest::newRow("trailing separator") << "12," << true << true << 12.0;
    QTest::newRow("blanks around") << " 7 " << false << true << 7.0;
    QTest::newRow("empty") << "" << false << false << 0.0;
    QTest::newRow("two separators") << "1,2,3" << true << false << 0.0;
}

void TestResultGrid::parseLocaleNumber() {
    QFETCH(QString, text);
    QFETCH(bool, comma);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const auto fs = comma ? platform::commaFormatSettings() : platform::pointFormatSettings();
    const auto v = ParseLocaleNumber(text, fs);
    // Failure is signalled by an empty result, not by a zero value.
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(*v, value);
}

void TestResultGrid::selectedSetView() {
    // The selection source has an entry for each row of the 175-row standard layout, headed by the
    // summary group -21, with group 1 entered once as -1.
    const QStringList source = SourceSetEntries();
    QCOMPARE(source.size(), 175);
    QCOMPARE(source.first(), QString("-21"));
    QCOMPARE(source.count("-1"), 1);

    setNorm(12, {0, 1, 2, 1, 2, 1, 2});
    CurrentExam.Values[12] = 3;
    grid.setRowCount(4);
    grid.setCell(rescol::Colour, 2, "c");
    // Each entry becomes one row: -1 a heading, " 12" is read as indicator 12 despite the blank,
    // and "junk" gets an empty name while the colour it held is kept.
    ShowSelectedSet(grid, {"-1", " 12", "junk", "12"}, true);
    QCOMPARE(grid.rowCount(), 4);
    QCOMPARE(grid.cell(rescol::Name, 0), GroupHeadText(10, 1));
    QVERIFY(grid.isHeadingRow(0));
    QCOMPARE(grid.cell(rescol::PrintNo, 1), QString("1"));
    QCOMPARE(grid.cell(rescol::Above, 1), QString("3.00"));
    QCOMPARE(grid.cell(rescol::Status, 1), QString(kAboveMark));
    QVERIFY(grid.cell(rescol::Name, 2).isEmpty());
    QCOMPARE(grid.cell(rescol::Colour, 2), QString("c")); // left as it was
    // Print numbers count only indicator rows, so the second 12 is number 2, and every row ends up
    // marked.
    QCOMPARE(grid.cell(rescol::PrintNo, 3), QString("2"));
    for (int r = 0; r < 4; ++r)
        QVERIFY(grid.isPrintMarked(r));

    // The one-column layouts get the value where they show values.
    CurLang = 16;
    // Under language 16 the value goes into the Value column, not Above; passing false writes
    // neither value nor status, and an empty selection leaves no rows.
    ShowSelectedSet(grid, {"12"}, true);
    QCOMPARE(grid.cell(rescol::Value, 0), QString("3.00"));
    QVERIFY(grid.cell(rescol::Above, 0).isEmpty());
    ShowSelectedSet(grid, {"12"}, false);
    QVERIFY(grid.cell(rescol::Value, 0).isEmpty() && grid.cell(rescol::Status, 0).isEmpty());
    ShowSelectedSet(grid, {}, true);
    QCOMPARE(grid.rowCount(), 0);
}

void TestResultGrid::headerSectionResize() {
    fill(); // three-column: section 3 closed
    // In the three-column layout section 3 is closed, so it comes back as 0 however wide it was
    // dragged.
    cols.section = {10, 150, 99, 300, 20, 250, 100};
    SectionResized(cols);
    QCOMPARE(cols.section, (std::array<int, 7>{50, 200, 100, 0, 100, 250, 100}));
    QCOMPARE(cols.column, (std::array<int, 11>{24, 24, 198, 98, -1, 99, 249, 99, -1, -1, 24}));
}

void TestResultGrid::logoRuleAndFit_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QRect>("placed");
    // The picture is centred without scaling: (719 - 100) / 2 = 309.5 gives x 310, and (310 - 50)
    // / 2 gives y 130.
    QTest::newRow("small logo is not enlarged") << QSize(100, 50) << QSize(719, 310) << QRect(310, 130, 100, 50);
    // The oversized picture is halved to 709 by 350, which leaves 5 on each side; 7.5 rounds up to
    // 8.
    QTest::newRow("large logo halves") << QSize(1418, 700) << QSize(719, 365) << QRect(5, 8, 709, 350);
    // No picture gives an empty rectangle at the panel centre, 359.5 rounded up to 360.
    QTest::newRow("no picture") << QSize(0, 0) << QSize(719, 310) << QRect(360, 155, 0, 0);
}

void TestResultGrid::logoRuleAndFit() {
    QFETCH(QSize, picture);
    QFETCH(QSize, panel);
    QFETCH(QRect, placed);
    QCOMPARE(FitLogo(picture, panel), placed);
    // Only the size decides here: 800 bytes do not count as an operator logo, while 801 do.
    QVERIFY(!IsOperatorLogo(QByteArray(800, 'x')));
    QVERIFY(IsOperatorLogo(QByteArray(801, 'x')));
}

// The grid model and its fills are checked without creating any window.
QTEST_GUILESS_MAIN(TestResultGrid)
#include "tst_resultgrid.moc"
