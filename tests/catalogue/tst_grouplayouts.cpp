// The four group layouts and the group headings.
#include "catalogue/Catalogue.h"
#include "catalogue/GroupLayouts.h"

#include <QtTest>

#include <map>
#include <set>

namespace {

// How often each indicator number appears in a layout.
std::map<int, int> occurrences(const TGroupLayout& layout) {
    // Counts are summed over every row of the layout; a number that appears in no row has no key
    // at all.
    std::map<int, int> count;
    for (int r = 1; r <= layout.rowCount(); ++r)
        for (int n : layout.indicators(r))
            ++count[n];
    return count;
}

// Numbers 1..140 that appear @p times times.
std::set<int> appearing(const std::map<int, int>& count, int times) {
    // A number with no key counts as 0, which is how appearing(count, 0) finds numbers that no row
    // uses.
    std::set<int> out;
    for (int n = 1; n <= 140; ++n) {
        const auto it = count.find(n);
        if ((it == count.end() ? 0 : it->second) == times)
            out.insert(n);
    }
    return out;
}

// Any name other than the first three returns the Talmo layout.
const TGroupLayout* layoutByName(const QString& name) {
    if (name == QLatin1String("ParGroups"))
        return &ParGroups;
    if (name == QLatin1String("ParGroupsCHI"))
        return &ParGroupsCHI;
    if (name == QLatin1String("ParGroupsChile"))
        return &ParGroupsChile;
    return &ParGroupsTalmo;
}

} // namespace

using IntSet = std::set<int>;
// Declared so that IntSet can serve as a QTest data column.
Q_DECLARE_METATYPE(IntSet)

class TestGroupLayouts : public QObject {
    Q_OBJECT
private slots:
    void shape_data();
    void shape();
    void occurrences_data();
    void occurrences();
    void summaryAndDerivedRows();
    void headingNumbers();
    void layoutByLanguage();
    void englishHeadings();
    void outOfRange();
};

void TestGroupLayouts::shape_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("usedRows");
    // Rows past the used ones must equal an all-zero row; ParGroups, for example, has 25 rows, and
    // rows 22..25 are empty.
    QTest::newRow("ParGroups") << "ParGroups" << 25 << 21;
    QTest::newRow("ParGroupsCHI") << "ParGroupsCHI" << 28 << 19;
    QTest::newRow("ParGroupsChile") << "ParGroupsChile" << 24 << 24;
    QTest::newRow("ParGroupsTalmo") << "ParGroupsTalmo" << 24 << 20;
}

// Used rows come first; each lists 1..17 valid indicators and nothing after its first 0.
void TestGroupLayouts::shape() {
    QFETCH(QString, layout);
    QFETCH(int, rows);
    QFETCH(int, usedRows);
    const TGroupLayout& l = *layoutByName(layout);
    QCOMPARE(l.rowCount(), rows);
    for (int r = 1; r <= rows; ++r) {
        const TGroupRow& row = l.row(r);
        const QList<int> ind = l.indicators(r);
        if (r <= usedRows) {
            // Slot 0 precedes the indicators, which start at slot 1; that is why the zero check
            // below begins at ind.size() + 1.
            QVERIFY(row[0] > 0);
            QVERIFY(!ind.isEmpty() && ind.size() <= 17);
        } else {
            QCOMPARE(row, TGroupRow{});
        }
        for (int n : ind)
            QVERIFY(n >= 1 && n <= 140);
        // Every slot after the listed indicators is 0, so indicators() stops at the first 0.
        for (int i = ind.size() + 1; i < kGroupRowLength; ++i)
            QCOMPARE(row[size_t(i)], 0);
    }
}

void TestGroupLayouts::occurrences_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<IntSet>("missing");
    QTest::addColumn<IntSet>("twice");
    QTest::addColumn<IntSet>("thrice");
    // A number may be missing, appear once, or be repeated in several groups; ParGroups leaves out
    // only 53.
    QTest::newRow("ParGroups") << "ParGroups" << IntSet{53}
                               << IntSet{1, 2, 3, 4, 8, 12, 27, 31, 34, 35, 38, 40, 41, 42, 88} << IntSet{};
    QTest::newRow("ParGroupsTalmo") << "ParGroupsTalmo" << IntSet{24, 25, 53} << IntSet{} << IntSet{};
    IntSet noChinese{126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140};
    QTest::newRow("ParGroupsCHI") << "ParGroupsCHI" << noChinese << IntSet{1, 2, 3, 4, 12, 13, 15, 16, 30, 35, 88}
                                  << IntSet{};
    QTest::newRow("ParGroupsChile") << "ParGroupsChile" << IntSet{24, 25, 53, 131}
                                    << IntSet{12, 13, 15, 16, 28, 29, 30, 31, 38, 39, 40, 41, 50, 88, 125, 132}
                                    << IntSet{27, 35, 130};
}

// Everything not missing, twice or thrice appears exactly once.
void TestGroupLayouts::occurrences() {
    QFETCH(QString, layout);
    QFETCH(IntSet, missing);
    QFETCH(IntSet, twice);
    QFETCH(IntSet, thrice);
    // Qualified with :: because the slot named occurrences hides the free function inside the
    // class.
    const std::map<int, int> count = ::occurrences(*layoutByName(layout));
    QCOMPARE(appearing(count, 0), missing);
    QCOMPARE(appearing(count, 2), twice);
    QCOMPARE(appearing(count, 3), thrice);
    // Everything else must appear exactly once; for ParGroups that is 140 - (1 + 15 + 0) = 124
    // numbers.
    QCOMPARE(int(appearing(count, 1).size()), 140 - int(missing.size() + twice.size() + thrice.size()));
}

void TestGroupLayouts::summaryAndDerivedRows() {
    // 24 and 25 only in the summary group.
    QCOMPARE(ParGroups.heading(1), 21);
    // Row 1 is the summary group, heading 21, with the full 17 indicators, including 24 and 25.
    QVERIFY(ParGroups.indicators(1).contains(24) && ParGroups.indicators(1).contains(25));
    QCOMPARE(ParGroups.indicators(1).size(), 17);
    // Talmo = rows 2..21 unchanged.
    for (int r = 1; r <= 20; ++r)
        QCOMPARE(ParGroupsTalmo.row(r), ParGroups.row(r + 1));
    // Chile rows 6..24 = ParGroups rows 3..21 without 128 (row 7) and 131 (row 24).
    for (int r = 6; r <= 24; ++r) {
        // The offset is 3: Chile row 6 is built from ParGroups row 3.
        QList<int> expected = ParGroups.indicators(r - 3);
        expected.removeAll(128);
        expected.removeAll(131);
        QCOMPARE(ParGroupsChile.heading(r), ParGroups.heading(r - 3));
        QCOMPARE(ParGroupsChile.indicators(r), expected);
    }
    QVERIFY(ParGroupsCHI.indicators(8).contains(53));
    // Row 14 of the CHI layout holds indicator 32 alone.
    QCOMPARE(ParGroupsCHI.indicators(14), QList<int>{32});
}

void TestGroupLayouts::headingNumbers() {
    // In ParGroups, row r carries heading r - 1, because row 1 is the summary.
    for (int r = 2; r <= 21; ++r)
        QCOMPARE(ParGroups.heading(r), r - 1);
    for (int r = 1; r <= 19; ++r)
        QCOMPARE(ParGroupsCHI.heading(r), r);
    // Chile puts headings 21..25 in its first five rows, then headings 2..20 in rows 6..24.
    for (int r = 1; r <= 5; ++r)
        QCOMPARE(ParGroupsChile.heading(r), 20 + r);
    for (int r = 6; r <= 24; ++r)
        QCOMPARE(ParGroupsChile.heading(r), r - 4);
}

void TestGroupLayouts::layoutByLanguage() {
    // Only languages 16 and 20 have their own layouts; every other value, 0 and -1 included, gets
    // ParGroups.
    QCOMPARE(&GroupLayoutFor(16), &ParGroupsCHI);
    QCOMPARE(&GroupLayoutFor(20), &ParGroupsChile);
    for (int lang : {0, 1, 10, 13, 14, 24, 25, -1})
        QCOMPARE(&GroupLayoutFor(lang), &ParGroups);
}

void TestGroupLayouts::englishHeadings() {
    // InitParEN fills the language-10 headings that GroupHeadText(10, …) reads.
    InitParEN();
    const std::pair<int, QString> cases[] = {
        {0, ""},
        {1, "Hemogram:"},
        {13, "Internal blood flow, in % to total blood flow:"},
        {18, QString::fromUtf8("Transport and elimination of CO\u2082:")},
        {19, "Functional parameters of cardio-vascular system:"},
        {20, QString(18, QLatin1Char('-')) + QLatin1Char(' ')},
        {21, ""}, // the summary group has an empty heading outside language 20
        {25, ""},
    };
    for (const auto& [head, text] : cases)
        QCOMPARE(GroupHeadText(10, head), text);

    // After the Greek routine, every heading of language 24 from 0 to 25 is empty.
    InitParGreec();
    for (int h = 0; h <= 25; ++h)
        QVERIFY(GroupHeadText(24, h).isEmpty());
}

void TestGroupLayouts::outOfRange() {
    // Out-of-range rows, headings, indicator lists and heading texts give all-zero or empty
    // results rather than failing.
    QCOMPARE(ParGroups.row(0), TGroupRow{});
    QCOMPARE(ParGroups.row(26), TGroupRow{});
    QCOMPARE(ParGroups.heading(-5), 0);
    QVERIFY(ParGroupsCHI.indicators(29).isEmpty());
    QVERIFY(GroupHeadText(-1, 1).isEmpty());
    QVERIFY(GroupHeadText(25, 1).isEmpty());
    QVERIFY(GroupHeadText(10, 26).isEmpty());
}

QTEST_GUILESS_MAIN(TestGroupLayouts)
#include "tst_grouplayouts.moc"
