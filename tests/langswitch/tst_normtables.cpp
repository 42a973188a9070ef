// The norm tables on a real database file and the text form of the norms grid.
#include "app/Database.h"
#include "app/UnitGlobalVar.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Indicators.h"
#include "catalogue/NormTables.h"
#include "catalogue/NumberFormat.h"
#include "catalogue/Norms.h"
#include "lang/LangMess.h"
#include "tests/support/TestFolder.h"

#include <QtTest>
#include <cmath>

namespace {
using Bounds = QList<double>;

// Drops element 0 of row n and keeps the rest, so a row of ParNorm compares directly with a Bounds
// list of its six bounds in column order.
Bounds rowOf(const TNormTable& t, int n) { return Bounds(t[size_t(n)].begin() + 1, t[size_t(n)].end()); }

// Compares rows 1..kIndicatorCount and columns 1..kNormColumns with an absolute tolerance of 1e-9.
// Row 0 and column 0 of both tables are ignored, so a difference there never makes them unequal.
bool sameTable(const TNormTable& a, const TNormTable& b) {
    for (int n = 1; n <= kIndicatorCount; ++n)
        for (int c = 1; c <= kNormColumns; ++c)
            if (std::fabs(a[size_t(n)][size_t(c)] - b[size_t(n)][size_t(c)]) > 1e-9)
                return false;
    return true;
}

// A table made the way the program makes it, with rows for @p ids whose six bounds are all @p value(id).
void makeTable(const QString& table, const QList<int>& ids, const std::function<double(int)>& value) {
    // The id column has no key or uniqueness rule, so tests can insert duplicate ids and ids
    // outside 1..140 to mimic damaged tables.
    Db().exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, n11 NUMERIC(7,5),n12 NUMERIC(7,5),n13 NUMERIC(7,5),"
                             "n14 NUMERIC(7,5),n15 NUMERIC(7,5),n16 NUMERIC(7,5));")
                  .arg(table));
    // The single named placeholder :v fills all six bound columns, so every bound of row id equals
    // value(id).
    for (int id : ids) {
        const double v = value(id);
        Db().exec(QStringLiteral("INSERT INTO %1 (id,n11,n12,n13,n14,n15,n16) VALUES (:p_id,:v,:v,:v,:v,:v,:v)")
                      .arg(table),
                  {{"p_id", id}, {"v", v}});
    }
}

int rowCount(const QString& table) { return Db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }

// Both ends are inclusive: range(1, 140) gives 140 ids, and from > to gives an empty list.
QList<int> range(int from, int to) {
    QList<int> ids;
    for (int i = from; i <= to; ++i)
        ids << i;
    return ids;
}

// Starts from a value-initialised table, so row 0 and column 0 stay zero and only the bounds that
// sameTable compares take v.
TNormTable filled(double v) {
    TNormTable t{};
    for (int n = 1; n <= kIndicatorCount; ++n)
        for (int c = 1; c <= kNormColumns; ++c)
            t[size_t(n)][size_t(c)] = v;
    return t;
}
} // namespace

// Qt Test calls initTestCase once, then init, the test and cleanup around each test function (and
// around each data row of a data-driven test).
class TestNormTables : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InitData(); }
    // Each test starts in English (10), with an all-zero ParNorm and comma formatting; tests that
    // need a point separator switch it themselves.
    void init() {
        ResetGlobalState();
        CurLang = 10;
        ParNorm = {};
        platform::formatSettings() = platform::commaFormatSettings();
    }
    // Closing here lets the next test open the database file of its own fresh folder.
    void cleanup() { Db().close(); }

    void newDatabaseGetsDefaultsOfLanguage_data();
    void newDatabaseGetsDefaultsOfLanguage();
    void shortTableCompletedLongTableLeftAlone();
    void completedByMissingIds_data();
    void completedByMissingIds();
    void loadSkipsForeignIdsAndKeepsMissingRows();
    void missingTableFallsBackAndSaveFails();
    void saveRoundTripAndAllOrNothing();
    void saveFailsOnMissingRow();
    void numberTexts_data();
    void numberTexts();
    void gridTextsRoundTrip();
    void gridReadBackMarksBadCells();
};

void TestNormTables::newDatabaseGetsDefaultsOfLanguage_data() {
    QTest::addColumn<int>("lang");
    QTest::newRow("English") << 10;
    QTest::newRow("Chinese") << 16;
    QTest::newRow("Spanish (Chile)") << 20;
}

void TestNormTables::newDatabaseGetsDefaultsOfLanguage() {
    QFETCH(int, lang);
    testsupport::TestFolder folder;
    QVERIFY(Db().open(folder.databaseFile()));
    CurLang = lang;
    TestCreateNormsTable();
    QCOMPARE(rowCount("sgsnorm"), 140);
    QCOMPARE(rowCount("sinorm"), 140);
    const auto ids = Db().select("SELECT id FROM sinorm ORDER BY id");
    QCOMPARE(ids.first().value(0).toInt(), 1);
    QCOMPARE(ids.last().value(0).toInt(), 140);

    for (int sys : {0, 1}) {
        ParNorm = {};
        SetSGSorSINormsFromDB(sys);
        // No examination at start-up: indicator 89 gets the female pair as its child pair.
        QVERIFY2(sameTable(ParNorm, DefaultNorms(lang, sys, 0, 0)), qPrintable(NormTableName(sys)));
    }
    // mid(4) skips the first four bounds, leaving columns 5 and 6; ParNorm holds the system 1
    // table after the loop, and the pair is the same for all three languages.
    QCOMPARE(rowOf(ParNorm, 89).mid(4), (Bounds{2500, 4300}));
    QCOMPARE(ParNorm[135][1], -0.3);
}

// sgsnorm starts short (100 rows of 7) and sinorm long (150 rows); only the short one is
// completed, and its existing rows keep their values.
void TestNormTables::shortTableCompletedLongTableLeftAlone() {
    testsupport::TestFolder folder;
    QVERIFY(Db().open(folder.databaseFile()));
    makeTable("sgsnorm", range(1, 100), [](int) { return 7.0; });
    makeTable("sinorm", range(1, 150), [](int id) { return id; });
    TestCreateNormsTable();
    QCOMPARE(rowCount("sgsnorm"), 140);
    QCOMPARE(rowCount("sinorm"), 150);

    SetSGSorSINormsFromDB(1);
    const TNormTable defaults = DefaultNorms(10, 1, 0, 0);
    QCOMPARE(rowOf(ParNorm, 100), Bounds(6, 7.0));
    QCOMPARE(rowOf(ParNorm, 101), rowOf(defaults, 101));
    QCOMPARE(rowOf(ParNorm, 140), rowOf(defaults, 140));
}

void TestNormTables::completedByMissingIds_data() {
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("rows"); // after the completion
    // Ids 51..140 survive, so the 50 missing ids 1..50 are added, giving 140 rows.
    QTest::newRow("first fifty deleted") << range(51, 140) << 140;
    // What a completion that took the count for the highest id left behind.
    QTest::newRow("last fifty twice, first fifty missing") << range(51, 140) + range(91, 140) << 190;
    // 142 ids minus 2, 77 and 140 leaves 139 rows, including the foreign ids 0 and 141; adding
    // only the three missing ids gives 142, which a completion that counted rows would not.
    QList<int> holes = range(0, 141);
    holes.removeAll(2);
    holes.removeAll(77);
    holes.removeAll(140);
    QTest::newRow("holes, foreign ids, 140 rows") << holes << 142;
    QTest::newRow("complete") << range(1, 140) << 140;
}

void TestNormTables::completedByMissingIds() {
    QFETCH(QList<int>, ids);
    QFETCH(int, rows);
    testsupport::TestFolder folder;
    QVERIFY(Db().open(folder.databaseFile()));
    makeTable("sinorm", ids, [](int id) { return id; });
    TestCreateNormsTable();
    QCOMPARE(rowCount("sinorm"), rows);
    // Whatever the total, every id from 1 to 140 must now be present at least once.
    QCOMPARE(Db().scalar("SELECT COUNT(DISTINCT id) FROM sinorm WHERE id BETWEEN 1 AND 140").toInt(), 140);
    ParNorm = {};
    SetSGSorSINormsFromDB(0);
    const TNormTable defaults = DefaultNorms(10, 0, 0, 0);
    // Rows that existed keep their value n in all six bounds; the added rows carry the language
    // defaults.
    for (int n = 1; n <= kIndicatorCount; ++n)
        QCOMPARE(rowOf(ParNorm, n), ids.contains(n) ? Bounds(6, double(n)) : rowOf(defaults, n));
}

void TestNormTables::loadSkipsForeignIdsAndKeepsMissingRows() {
    testsupport::TestFolder folder;
    QVERIFY(Db().open(folder.databaseFile()));
    QList<int> ids = range(-1, 150);
    ids.removeAll(77);
    makeTable("sinorm", ids, [](int id) { return id; });
    // ParNorm is pre-filled with 5, so row 77, absent from the table, shows that loading leaves
    // missing rows as they were; ids -1, 0 and 141..150 must not disturb rows 1..140.
    Db().exec("INSERT INTO sinorm (id) VALUES (78)"); // a second row for 78 with empty bounds
    ParNorm = filled(5);
    SetSGSorSINormsFromDB(0);
    QCOMPARE(rowOf(ParNorm, 1), Bounds(6, 1.0));
    QCOMPARE(rowOf(ParNorm, 140), Bounds(6, 140.0));
    QCOMPARE(rowOf(ParNorm, 77), Bounds(6, 5.0));
    // The null bounds of the extra row for 78 end up as 0 in every column.
    QCOMPARE(rowOf(ParNorm, 78), Bounds(6, 0.0));
}

void TestNormTables::missingTableFallsBackAndSaveFails() {
    testsupport::TestFolder folder;
    QVERIFY(Db().open(folder.databaseFile()));
    // With no norm tables in the file, loading falls back to the defaults of language 16 and
    // saving returns false.
    CurLang = 16;
    ParNorm = filled(5);
    SetSGSorSINormsFromDB(0);
    QVERIFY(sameTable(ParNorm, DefaultNorms(16, 0, 0, 0)));
    QVERIFY(!SetSGSorSINormsToDB(0));
    QVERIFY(!Db().probe("SELECT * FROM sinorm"));
    // The connection stays usable after the swallowed errors.
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM users").toInt(), 0);

    Db().close();
    ParNorm = filled(5);
    // Loading still yields the defaults for system 1 after the connection is closed.
    SetSGSorSINormsFromDB(1); // no connection at all
    QVERIFY(sameTable(ParNorm, DefaultNorms(16, 1, 0, 0)));
}

void TestNormTables::saveRoundTripAndAllOrNothing() {
    testsupport::TestFolder folder;
    QVERIFY(Db().open(folder.databaseFile()));
    TestCreateNormsTable();
    // The immediately invoked lambda snapshots the system 0 table so the end of the test can prove
    // saves of system 1 leave it alone.
    const TNormTable siBefore = [] {
        SetSGSorSINormsFromDB(0);
        return ParNorm;
    }();

    ParNorm = filled(1.5);
    // Row 3 holds the largest and smallest values numberTexts treats as storable, plus zero and a
    // five-place fraction, to check they round-trip exactly.
    ParNorm[3] = {0, -0.3, 0.00001, 21474.83647, -21474.83647, 0, 10000};
    QVERIFY(SetSGSorSINormsToDB(1));
    ParNorm = {};
    SetSGSorSINormsFromDB(1);
    QCOMPARE(rowOf(ParNorm, 3), (Bounds{-0.3, 0.00001, 21474.83647, -21474.83647, 0, 10000}));
    QCOMPARE(rowOf(ParNorm, 140), Bounds(6, 1.5));

    // One bound the column cannot hold: nothing of the save lands, not even the rows before it.
    ParNorm = filled(2);
    ParNorm[140][6] = 21474.9;
    QVERIFY(!SetSGSorSINormsToDB(1));
    SetSGSorSINormsFromDB(1);
    // Row 1 still reads 1.5 from the previous save, not 2, so the failed save was rolled back as a
    // whole.
    QCOMPARE(rowOf(ParNorm, 1), Bounds(6, 1.5));
    // The other table is never touched by a save of this one.
    SetSGSorSINormsFromDB(0);
    QVERIFY(sameTable(ParNorm, siBefore));
}

void TestNormTables::saveFailsOnMissingRow() {
    testsupport::TestFolder folder;
    QVERIFY(Db().open(folder.databaseFile()));
    TestCreateNormsTable();
    Db().exec("DELETE FROM sgsnorm WHERE id IN (7, 140)");
    ParNorm = filled(3);
    // The 99 is there to show the list is replaced: it ends holding exactly the missing ids in
    // ascending order.
    QList<int> unstored{99};
    QVERIFY(!SetSGSorSINormsToDB(1, &unstored));
    QCOMPARE(unstored, (QList<int>{7, 140}));
    ParNorm = {};
    SetSGSorSINormsFromDB(1);
    QCOMPARE(rowOf(ParNorm, 1), rowOf(DefaultNorms(10, 1, 0, 0), 1)); // rolled back as a whole

    // Any other failure names no row.
    TestCreateNormsTable();
    ParNorm = filled(3);
    ParNorm[9][1] = 1e6;
    QVERIFY(!SetSGSorSINormsToDB(1, &unstored));
    QVERIFY(unstored.isEmpty());
    ParNorm[9][1] = 3;
    QVERIFY(SetSGSorSINormsToDB(1, &unstored));
    QVERIFY(unstored.isEmpty());
}

// number is what IsOsNumber says; bound is whether NormCellValue accepts the text as a storable
// bound. "-----" is not a number yet is a valid bound, and "30000" is a number that cannot be
// stored.
void TestNormTables::numberTexts_data() {
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << true << "12" << true << true << 12.0;
    QTest::newRow("comma fraction") << true << "0,125" << true << true << 0.125;
    QTest::newRow("point under comma") << true << "0.125" << false << false << 0.0;
    QTest::newRow("point under point") << false << "0.125" << true << true << 0.125;
    QTest::newRow("comma under point") << false << "0,125" << false << false << 0.0;
    QTest::newRow("negative") << true << "-0,3" << true << true << -0.3;
    QTest::newRow("blanks around") << true << " 4 " << true << true << 4.0;
    QTest::newRow("exponent") << true << "1,5E-7" << true << true << 1.5e-7;
    QTest::newRow("trailing separator") << true << "3," << true << true << 3.0;
    QTest::newRow("two separators") << true << "1,2,3" << false << false << 0.0;
    QTest::newRow("empty") << true << "" << false << false << 0.0;
    QTest::newRow("no bound") << true << "-----" << false << true << 0.0;
    QTest::newRow("marked bad") << true << "!!!" << false << false << 0.0;
    QTest::newRow("letters") << true << "abc" << false << false << 0.0;
    QTest::newRow("largest storable") << true << "21474,83647" << true << true << 21474.83647;
    QTest::newRow("too large to store") << true << "30000" << true << false << 0.0;
    QTest::newRow("too small to store") << true << "-21475" << true << false << 0.0;
}

void TestNormTables::numberTexts() {
    QFETCH(bool, comma);
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(bool, bound);
    QFETCH(double, value);
    platform::formatSettings() = comma ? platform::commaFormatSettings() : platform::pointFormatSettings();
    QCOMPARE(IsOsNumber(text), number);
    // The -99 preset catches a conversion that reports success without writing the value.
    double v = -99;
    QCOMPARE(NormCellValue(text, v), bound);
    if (bound)
        QCOMPARE(v, value);
}

void TestNormTables::gridTextsRoundTrip() {
    CurLang = 10;
    ParNorm = DefaultNorms(10, 0, 0, 0);
    TNormGridTexts cells;
    // Header cell [0][1] holds the shown system ("0" here); cells are indexed [row][column], with
    // column 0 the indicator number and column 1 its caption.
    cells[0][1] = "0";
    NormsToGridTexts(cells, 0, 10);
    QCOMPARE(cells[0][1], QString("0"));
    QCOMPARE(cells[1][0], QString("1"));
    QCOMPARE(cells[1][1], IndicatorCaption(10, 0, 1));
    QVERIFY(!cells[1][1].isEmpty());
    QCOMPARE(cells[135][2], QString("-0,3"));
    QCOMPARE(cells[63][2], QString("-----"));
    QCOMPARE(cells[53][2], QString("0,0045"));
    QCOMPARE(cells[91][7], QString("-----"));
    const TNormTable before = ParNorm;
    ParNorm = {};
    // The "-----" texts read back as 0, so a clean round trip returns 0 and reproduces the table.
    QCOMPARE(NormsFromGridTexts(cells), 0);
    QVERIFY(sameTable(ParNorm, before));
    // The name column follows the language and the unit system.
    NormsToGridTexts(cells, 1, 16);
    QCOMPARE(cells[12][1], IndicatorCaption(16, 1, 12));
    QVERIFY(cells[12][1] != IndicatorCaption(10, 0, 12));
}

void TestNormTables::gridReadBackMarksBadCells() {
    ParNorm = filled(1);
    TNormGridTexts cells;
    NormsToGridTexts(cells, 0, 10);
    cells[5][2] = "-----";
    cells[5][3] = "";
    // Grid column c maps to ParNorm column c-1: cell [6][7] is bound ParNorm[6][6], and cell
    // [7][4] "2,25" becomes ParNorm[7][3].
    cells[6][7] = "1.5"; // a point where the separator is a comma
    cells[7][4] = "2,25";
    cells[8][5] = "99999";
    // Any bad cell makes the whole read return -1, and each bad cell's text is replaced by "!!!".
    QCOMPARE(NormsFromGridTexts(cells), -1);
    QCOMPARE(cells[5][3], QString("!!!"));
    QCOMPARE(cells[6][7], QString("!!!"));
    QCOMPARE(cells[8][5], QString("!!!"));
    QCOMPARE(cells[5][2], QString("-----"));
    // Valid cells are taken over all the same; a bad cell leaves its bound.
    QCOMPARE(rowOf(ParNorm, 5), (Bounds{0, 1, 1, 1, 1, 1}));
    QCOMPARE(ParNorm[6][6], 1.0);
    QCOMPARE(ParNorm[7][3], 2.25);
    QCOMPARE(ParNorm[8][4], 1.0);
    // Once corrected, the grid reads back cleanly.
    cells[5][3] = cells[6][7] = cells[8][5] = "3";
    QCOMPARE(NormsFromGridTexts(cells), 0);
}

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestNormTables)
#include "tst_normtables.moc"
