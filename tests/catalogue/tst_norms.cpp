// Default norms, the norm pair of a patient and the reload for the examination on show.
#include "app/UnitGlobalVar.h"
#include "catalogue/Indicators.h"
#include "catalogue/Norms.h"
#include "lang/LangMess.h"

#include <QtTest>

using Bounds = QList<double>;

namespace {
// Returns the six bounds of row n, leaving out column 0; going by the expected values below,
// columns 1–2 hold the male pair, 3–4 the female pair and 5–6 the child pair, low before high.
Bounds boundsOf(const TNormTable& t, int n) {
    return Bounds(t[size_t(n)].begin() + 1, t[size_t(n)].end());
}

// Counts the indicator rows 1 to kIndicatorCount that differ between two tables; row 0 is not
// compared.
int differingRows(const TNormTable& a, const TNormTable& b) {
    int count = 0;
    for (int n = 1; n <= kIndicatorCount; ++n)
        count += a[size_t(n)] != b[size_t(n)];
    return count;
}
} // namespace

class TestNorms : public QObject {
    Q_OBJECT
private slots:
    void defaults_data();
    void defaults();
    void languageTablesDifferWhereListed();
    void indicatorsWithoutNorm();
    void chileSameInBothSystems();
    void setNormsUsesLanguageAndExamination();
    void changeNorms();
    void normPair_data();
    void normPair();
    void cleanup();
};

// Runs after each test function: drops any norms loader, resets the shared globals and the
// language, so ParNorm and CurLang set by one test do not reach the next.
void TestNorms::cleanup() {
    SetNormsLoader({});
    ResetGlobalState();
    CurLang = 0;
}

// Each row gives the language, the system (0 SI, 1 SGS, going by the row names), sex, age, an
// indicator and its six expected bounds.
void TestNorms::defaults_data() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<int>("sys");
    QTest::addColumn<double>("sex");
    QTest::addColumn<double>("age");
    QTest::addColumn<int>("n");
    QTest::addColumn<Bounds>("bounds");
    // Generic tables: given pairs kept, missing ones filled from the left.
    QTest::newRow("all pairs given") << 10 << 0 << 1.0 << 30.0 << 1 << Bounds{125, 175, 120, 160, 90, 120};
    // Under SGS indicator 1 has no child pair, so the female pair 12–16 is copied into it while
    // the male 12.5–17.5 stays as given.
    QTest::newRow("child from female") << 10 << 1 << 1.0 << 30.0 << 1 << Bounds{12.5, 17.5, 12, 16, 12, 16};
    // Only the male pair 19–37 is given, so it fills the female columns and then, from them, the
    // child columns.
    QTest::newRow("male only") << 10 << 0 << 1.0 << 30.0 << 3 << Bounds{19, 37, 19, 37, 19, 37};
    // The female columns take the male 11.7–20.6; the given child pair 7.5–11.7 is not
    // overwritten.
    QTest::newRow("female from male, child given") << 10 << 0 << 1.0 << 30.0 << 43
                                                   << Bounds{11.7, 20.6, 11.7, 20.6, 7.5, 11.7};
    // A pair with low 0 and high 250 counts as given and is copied onward, so a zero low bound
    // does not mark a missing pair.
    QTest::newRow("0 is a real bound") << 10 << 0 << 1.0 << 30.0 << 63 << Bounds{0, 250, 0, 250, 0, 250};
    // Negative bounds are kept and filled the same way, and indicator 135 reads alike in both
    // systems.
    QTest::newRow("negative SI") << 10 << 0 << 1.0 << 30.0 << 135 << Bounds{-0.3, 0.11, -0.3, 0.11, -0.3, 0.11};
    QTest::newRow("negative SGS") << 10 << 1 << 1.0 << 30.0 << 135 << Bounds{-0.3, 0.11, -0.3, 0.11, -0.3, 0.11};
    // Under SGS indicator 103 keeps its own child pair 29.6–33.6 instead of a copy of the female
    // 26–34.
    QTest::newRow("SI and SGS differ") << 10 << 1 << 1.0 << 30.0 << 103 << Bounds{26, 34, 26, 34, 29.6, 33.6};
    QTest::newRow("largest") << 20 << 0 << 1.0 << 30.0 << 4 << Bounds{4000, 10000, 4000, 10000, 4000, 10000};
    // Indicator 89: the child pair by age (limits inclusive) and sex; otherwise the filled female pair.
    const Bounds vc{3500, 4300, 2500, 4300};
    // Sex 0 and age 0 fall outside every child range, so the child pair is the filled female
    // 2500–4300.
    QTest::newRow("89 no examination") << 10 << 0 << 0.0 << 0.0 << 89 << vc + Bounds{2500, 4300};
    // Age 4 lies below the first range, which starts at 5.
    QTest::newRow("89 age 4") << 10 << 0 << 1.0 << 4.0 << 89 << vc + Bounds{2500, 4300};
    // Ages 5 through 7 pick 1200–1400 for sex 1 and 900–1100 otherwise, in either system.
    QTest::newRow("89 age 5 male") << 10 << 0 << 1.0 << 5.0 << 89 << vc + Bounds{1200, 1400};
    QTest::newRow("89 age 6 male") << 10 << 1 << 1.0 << 6.0 << 89 << vc + Bounds{1200, 1400};
    QTest::newRow("89 age 6 female") << 10 << 0 << 0.0 << 6.0 << 89 << vc + Bounds{900, 1100};
    QTest::newRow("89 age 7 female") << 10 << 0 << 0.0 << 7.0 << 89 << vc + Bounds{900, 1100};
    // 7.5 falls between the 5–7 and 8–17 ranges, so no child pair is chosen.
    QTest::newRow("89 age 7.5") << 10 << 0 << 1.0 << 7.5 << 89 << vc + Bounds{2500, 4300};
    // Ages 8 through 17 pick 1400–2600 for sex 1 and 1200–2530 otherwise.
    QTest::newRow("89 age 8 male") << 10 << 0 << 1.0 << 8.0 << 89 << vc + Bounds{1400, 2600};
    QTest::newRow("89 age 17 male") << 10 << 0 << 1.0 << 17.0 << 89 << vc + Bounds{1400, 2600};
    QTest::newRow("89 age 17 female") << 10 << 0 << 0.0 << 17.0 << 89 << vc + Bounds{1200, 2530};
    // Only sex 1 counts as male here, whereas NormPairFor below gives sex 2 the male pair.
    QTest::newRow("89 sex 2 is not male") << 10 << 0 << 2.0 << 6.0 << 89 << vc + Bounds{900, 1100};
    // 18 is past the last range.
    QTest::newRow("89 age 18") << 10 << 0 << 1.0 << 18.0 << 89 << vc + Bounds{2500, 4300};
    // Language 16 changes the male high to 5000 and still applies the age rule, giving the male
    // child pair at age 6.
    QTest::newRow("89 language 16") << 16 << 0 << 1.0 << 6.0 << 89 << Bounds{3500, 5000, 2500, 4300, 1200, 1400};
    // Language 20 keeps the generic row 89 together with its age rule.
    QTest::newRow("89 language 20") << 20 << 0 << 0.0 << 17.0 << 89 << vc + Bounds{1200, 2530};
    // Language 16.
    QTest::newRow("16 SI row replaced") << 16 << 0 << 1.0 << 30.0 << 40 << Bounds{0.93, 1.81, 0.93, 1.81, 0.93, 1.94};
    // Given zeros survive the replacement: male 0–15 and female 0–20, with the child pair copied
    // from the female.
    QTest::newRow("16 SI given zeros") << 16 << 0 << 1.0 << 30.0 << 6 << Bounds{0, 15, 0, 20, 0, 20};
    // Rows that language 16 does not list stay as in the generic SI table.
    QTest::newRow("16 SI unlisted") << 16 << 0 << 1.0 << 30.0 << 11 << Bounds{3, 5, 3, 5, 3, 5};
    QTest::newRow("16 SGS listed") << 16 << 1 << 1.0 << 30.0 << 129 << Bounds{200, 600, 200, 600, 200, 600};
    // Under SGS language 16 alters only its listed rows, so indicator 1 matches the generic SGS
    // row checked above.
    QTest::newRow("16 SGS unlisted") << 16 << 1 << 1.0 << 30.0 << 1 << Bounds{12.5, 17.5, 12, 16, 12, 16};
    // Language 20: the generic SGS table with its own rows, whatever the system.
    QTest::newRow("20 female kept over zero male") << 20 << 0 << 1.0 << 30.0 << 28 << Bounds{0, 0.3, 1, 6, 1, 6};
    QTest::newRow("20 zero low") << 20 << 1 << 1.0 << 30.0 << 6 << Bounds{0, 13, 0, 13, 0, 13};
    // System 0 still yields the SGS values under language 20.
    QTest::newRow("20 SI means SGS") << 20 << 0 << 1.0 << 30.0 << 13 << Bounds{7.96, 12.8, 7.96, 12.8, 7.96, 12.8};
    QTest::newRow("20 own row") << 20 << 0 << 1.0 << 30.0 << 15 << Bounds{3.92, 5.25, 3.34, 4.96, 3.34, 4.96};
}

void TestNorms::defaults() {
    QFETCH(int, lang);
    QFETCH(int, sys);
    QFETCH(double, sex);
    QFETCH(double, age);
    QFETCH(int, n);
    QFETCH(Bounds, bounds);
    QCOMPARE(boundsOf(DefaultNorms(lang, sys, sex, age), n), bounds);
}

// The language tables change exactly the rows they list (47 SI and 4 SGS for 16, 31 for 20).
void TestNorms::languageTablesDifferWhereListed() {
    QCOMPARE(differingRows(DefaultNorms(16, 0, 1, 30), DefaultNorms(10, 0, 1, 30)), 47);
    QCOMPARE(differingRows(DefaultNorms(16, 1, 1, 30), DefaultNorms(10, 1, 1, 30)), 4);
    QCOMPARE(differingRows(DefaultNorms(20, 1, 1, 30), DefaultNorms(10, 1, 1, 30)), 31);
    // Language 1 produces exactly the generic table.
    QCOMPARE(differingRows(DefaultNorms(1, 0, 1, 30), DefaultNorms(10, 0, 1, 30)), 0);
    // Row 0 holds no norm; indicators are numbered from 1.
    QCOMPARE(DefaultNorms(10, 0, 1, 30)[0], TNormRow{});
}

// Across three languages and both systems, indicators 91, 114, 115 and 139 have all six bounds
// zero; age 6 makes row 89 take its child range.
void TestNorms::indicatorsWithoutNorm() {
    for (int lang : {10, 16, 20})
        for (int sys : {0, 1}) {
            const TNormTable t = DefaultNorms(lang, sys, 1, 6);
            for (int n : {91, 114, 115, 139})
                QCOMPARE(boundsOf(t, n), Bounds(6, 0.0));
            // Every other indicator has a male norm.
            for (int n = 1; n <= kIndicatorCount; ++n)
                if (n != 91 && n != 114 && n != 115 && n != 139)
                    QVERIFY2(t[size_t(n)][1] != 0 || t[size_t(n)][2] != 0, qPrintable(QString::number(n)));
        }
}

// Language 20 gives the same table for systems 0 and 1, both where no child range applies (ages 0
// and 30) and where one does (age 6).
void TestNorms::chileSameInBothSystems() {
    for (double age : {0.0, 6.0, 30.0})
        QCOMPARE(DefaultNorms(20, 0, 1, age), DefaultNorms(20, 1, 1, age));
}

// SetSGSorSINorms reads CurLang and the examination's sex and age; the 999 written into row 120
// first shows that the whole table is replaced, not merged.
void TestNorms::setNormsUsesLanguageAndExamination() {
    CurLang = 16;
    CurrentExam.Sex = 1;
    CurrentExam.Age = 6;
    ParNorm[120][1] = 999;
    SetSGSorSINorms(0);
    QCOMPARE(ParNorm, DefaultNorms(16, 0, 1, 6));
    // A male at age 6 takes the child pair of indicator 89 from language 16's table.
    QCOMPARE(ParNorm[89][5], 1200.0);
    CurLang = 10;
    // The second call picks up the new language and the other system with the same examination.
    SetSGSorSINorms(1);
    QCOMPARE(ParNorm, DefaultNorms(10, 1, 1, 6));
}

// With no loader, ChangeNorms fills ParNorm from the defaults for CurLang and CurSiSgs and also
// fills ParFormat, where indicator 10 is shown as minutes and seconds.
void TestNorms::changeNorms() {
    CurLang = 10;
    CurSiSgs = 1;
    ParFormat = {};
    ChangeNorms();
    QCOMPARE(ParNorm, DefaultNorms(10, 1, 0, 0));
    QCOMPARE(ParFormatText(10), QStringLiteral("mm.ss"));

    QList<int> asked;
    // The loader is called once with the current system and its ParNorm is kept as it is: no
    // default is merged in, so [1][2] stays 0, while ParFormat is still filled.
    SetNormsLoader([&asked](int sys) {
        asked << sys;
        ParNorm = {};
        ParNorm[1][1] = 7;
    });
    ParFormat = {};
    CurSiSgs = 0;
    ChangeNorms();
    QCOMPARE(asked, QList<int>{0});
    QCOMPARE(ParNorm[1][1], 7.0);
    QCOMPARE(ParNorm[1][2], 0.0);
    QCOMPARE(ParFormatText(1), QStringLiteral(",0.00"));

    // With the loader removed the defaults return (125 is the generic SI male low of indicator 1),
    // and the old loader is not called again.
    SetNormsLoader({});
    ChangeNorms();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(ParNorm[1][1], 125.0);
}

// NormPairFor picks one pair from ParNorm: the child pair at age 16, and at 17 or older the female
// pair for sex 0 and the male pair for sex 1 or 2.
void TestNorms::normPair_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("sex");
    QTest::addColumn<double>("age");
    QTest::addColumn<bool>("has");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("male") << 1 << 1.0 << 30.0 << true << 125.0 << 175.0;
    QTest::newRow("other sex is male") << 1 << 2.0 << 30.0 << true << 125.0 << 175.0;
    QTest::newRow("female") << 1 << 0.0 << 30.0 << true << 120.0 << 160.0;
    QTest::newRow("age 16 child") << 1 << 1.0 << 16.0 << true << 90.0 << 120.0;
    QTest::newRow("age 17 sex") << 1 << 0.0 << 17.0 << true << 120.0 << 160.0;
    // Low 0 with high 250 still counts as a norm.
    QTest::newRow("low 0 still a norm") << 63 << 1.0 << 30.0 << true << 0.0 << 250.0;
    QTest::newRow("no norm") << 91 << 1.0 << 30.0 << false << 0.0 << 0.0;
    // Indicator numbers 0, 141 and -7 give no pair.
    QTest::newRow("indicator 0") << 0 << 1.0 << 30.0 << false << 0.0 << 0.0;
    QTest::newRow("indicator 141") << 141 << 1.0 << 30.0 << false << 0.0 << 0.0;
    QTest::newRow("indicator -7") << -7 << 1.0 << 30.0 << false << 0.0 << 0.0;
}

void TestNorms::normPair() {
    QFETCH(int, n);
    QFETCH(double, sex);
    QFETCH(double, age);
    QFETCH(bool, has);
    QFETCH(double, low);
    QFETCH(double, high);
    // NormPairFor reads ParNorm, so the table is loaded here; its own sex and age arguments choose
    // the column pair, as the age 16 row shows.
    ParNorm = DefaultNorms(10, 0, 1, 30);
    const std::optional<TNormPair> pair = NormPairFor(n, sex, age);
    QCOMPARE(pair.has_value(), has);
    if (pair) {
        QCOMPARE(pair->low, low);
        QCOMPARE(pair->high, high);
    }
    // ParNormBound yields 0 for column 0 and column 7, which lie outside the six bound columns,
    // for every indicator tested.
    QCOMPARE(ParNormBound(n, 0), 0.0);
    QCOMPARE(ParNormBound(n, 7), 0.0);
}

QTEST_GUILESS_MAIN(TestNorms)
#include "tst_norms.moc"
