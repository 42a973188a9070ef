// Indicator names, unit suffixes, display formats, the name routines and the language catalogue switch.
#include "catalogue/Catalogue.h"
#include "catalogue/GroupLayouts.h"
#include "catalogue/Indicators.h"
#include "lang/LangFiles.h"
#include "lang/LangMess.h"

#include <QtTest>

#include <map>

class TestIndicators : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void englishNames_data();
    void englishNames();
    void formats();
    void units_data();
    void units();
    void everySuffixStartsWithBlank();
    void chileKeepsSIRow();
    void nameRoutines_data();
    void nameRoutines();
    void headingsLimitedPerLanguage_data();
    void headingsLimitedPerLanguage();
    void shippedFilesFitTheirLanguage();
    void initDataAndLanguageSwitch();
    void outOfRangeLookups();
};

// InitData fills the names, suffixes and formats that every lookup below reads.
void TestIndicators::initTestCase() { InitData(); }

void TestIndicators::englishNames_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("name");
    // Names are kept exactly as stored, stray blanks and points included; 36 and 37 share a name,
    // and 53 has none.
    QTest::newRow("first") << 1 << "Hemoglobin HGB.";
    QTest::newRow("point inside") << 3 << "Lymphocytes. LYMPH";
    QTest::newRow("no blank before unit") << 8 << "Monocytes.MONO";
    QTest::newRow("typographic apostrophe") << 20 << QString::fromUtf8("Basal pressure of Oddi\u2019s sphincter");
    QTest::newRow("same name 36") << 36 << QString::fromUtf8("\u03b2- lipoprotein.");
    QTest::newRow("same name 37") << 37 << QString::fromUtf8("\u03b2- lipoprotein.");
    QTest::newRow("blank before point") << 48 << "Estrogen, Total .";
    QTest::newRow("Cyrillic letter kept") << 50 << QString::fromUtf8("Amylase (W.\u0422.Caraway).");
    QTest::newRow("unnamed") << 53 << "";
    QTest::newRow("subscript") << 101 << QString::fromUtf8("O\u2082 consumption.(VO\u2082)");
    QTest::newRow("long") << 119 << "Estimated creatinine clearance rate(eClCr)[Cockroft and Gault].";
    QTest::newRow("last") << 140 << "Shock Index (SI).";
}

void TestIndicators::englishNames() {
    QFETCH(int, n);
    QFETCH(QString, name);
    QCOMPARE(ParNameText(10, n), name);
}

void TestIndicators::formats() {
    std::map<QString, int> counts;
    // The six counts add up to 140, so every indicator has one of these six formats.
    for (int n = 1; n <= kIndicatorCount; ++n)
        ++counts[ParFormatText(n)];
    const std::map<QString, int> expected{{",0.00", 115}, {",0.0", 10}, {",0.000", 6},
                                          {",0", 5},      {",0.0000", 2}, {"mm.ss", 2}};
    QCOMPARE(counts, expected);
    QCOMPARE(ParFormatText(10), QStringLiteral("mm.ss"));
    QCOMPARE(ParFormatText(11), QStringLiteral("mm.ss"));
    QCOMPARE(ParFormatText(53), QStringLiteral(",0.0000"));
    QCOMPARE(ParFormatText(57), QStringLiteral(",0.0000"));
    QCOMPARE(ParFormatText(103), QStringLiteral(",0.000"));
    QCOMPARE(ParFormatText(127), QStringLiteral(",0"));
}

// lang -1 means "the generic suffixes"; the check runs after LoadLanguageCatalogue(lang).
void TestIndicators::units_data() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("si");
    QTest::addColumn<QString>("sgs");
    // Language 10 has only generic suffixes; 16 replaces a few of them in both systems, while 20
    // changes only SGS.
    QTest::newRow("generic 1") << 10 << 1 << " g/l" << " mg/dl";
    QTest::newRow("generic 24") << 10 << 24 << " U/l" << " (SGOT). U/l";
    QTest::newRow("trailing blank") << 10 << 60 << " l/min " << " l/min ";
    QTest::newRow("SI with point") << 10 << 89 << QString::fromUtf8(" cm\u00b3.") << QString::fromUtf8(" cm\u00b3");
    QTest::newRow("two blanks") << 10 << 123 << "  " << "  ";
    QTest::newRow("generic 103") << 10 << 103 << " %" << " %";
    QTest::newRow("53 alone") << 10 << 53 << " " << " ";
    for (int n = 135; n <= 140; ++n)
        QTest::addRow("none %d", n) << 10 << n << "" << "";
    QTest::newRow("16: 47") << 16 << 47 << " " << " ";
    QTest::newRow("16: 48") << 16 << 48 << " " << " ";
    QTest::newRow("16: 53") << 16 << 53 << " mmol/l" << " mmol/l";
    QTest::newRow("16: 63") << 16 << 63 << " ml" << " ml";
    QTest::newRow("16: 103") << 16 << 103 << " ml" << " ml";
    QTest::newRow("16: others generic") << 16 << 1 << " g/l" << " mg/dl";
    QTest::newRow("16: 140 none") << 16 << 140 << "" << "";
    const std::pair<int, const char*> chile[] = {
        {1, " gr%"},     {2, " x10\u2076\u03bcL"}, {4, " x10\u00b3\u03bcl"}, {6, " mm/hr"},
        {12, " x10\u00b3\u03bcl"}, {15, " mEq/l"}, {16, " mEq/l"}, {24, " U/L"},
        {25, " U/L"},    {88, " %"},      {122, " g/dl"},  {128, " mEq/l"},
    };
    const QString genericSI[] = {" g/l", QString::fromUtf8(" x10\u00b9\u00b2/l"), QString::fromUtf8(" x10\u2079/l"),
                                 " mm/h", QString::fromUtf8(" x10\u2079/l"), " mmol/l", " mmol/l", " U/l",
                                 " U/l",  " %", " g/l", " mmol/l"};
    int i = 0;
    // genericSI is matched to chile by position, with i advancing in step, so the two arrays must
    // list the same indicators in the same order.
    for (const auto& [n, sgs] : chile)
        QTest::addRow("20: %d", n) << 20 << n << genericSI[i++] << QString::fromUtf8(sgs);
    QTest::newRow("20: others generic") << 20 << 13 << " mmol/l" << " mg/dl";
    QTest::newRow("20: 140 none") << 20 << 140 << "" << "";
    QTest::newRow("54 SGS") << 10 << 54 << "" << QString::fromUtf8(" \u03bcmol/l");
}

void TestIndicators::units() {
    QFETCH(int, lang);
    QFETCH(int, n);
    QFETCH(QString, si);
    QFETCH(QString, sgs);
    // Language 10 is loaded first because language 20 leaves the SI row as the previous language
    // left it; without this, the SI expectations would depend on the row before.
    LoadLanguageCatalogue(10);
    LoadLanguageCatalogue(lang);
    // The SI suffix of 54 is long, so only its start and end are checked.
    if (n == 54) {
        // " mg*%" then at once a bracketed citation ending in the year.
        const QString s = ParUnitText(kUnitSI, 54);
        QVERIFY(s.startsWith(QLatin1String(" mg*%[")));
        QVERIFY(s.endsWith(QLatin1String(", 1972]")));
    } else {
        QCOMPARE(ParUnitText(kUnitSI, n), si);
    }
    QCOMPARE(ParUnitText(kUnitSGS, n), sgs);
}

void TestIndicators::everySuffixStartsWithBlank() {
    for (int lang : {10, 16, 20}) {
        LoadLanguageCatalogue(lang);
        // Suffixes 1..134 start with a blank in both systems; 135..140 are empty, as the units
        // rows show.
        for (int sys : {kUnitSI, kUnitSGS})
            for (int n = 1; n <= 134; ++n)
                QVERIFY2(ParUnitText(sys, n).startsWith(QLatin1Char(' ')),
                         qPrintable(QStringLiteral("lang %1 sys %2 n %3").arg(lang).arg(sys).arg(n)));
    }
}

// Language 20 writes its SGS row alone: the SI row stays as the language before left it.
void TestIndicators::chileKeepsSIRow() {
    LoadLanguageCatalogue(16);
    LoadLanguageCatalogue(20);
    // After 16 and then 20, SI keeps 16's values (63 is " ml"); after 10 and then 20, it is
    // generic (63 is " ml/kg", 103 is " %").
    QCOMPARE(ParUnitText(kUnitSI, 47), QStringLiteral(" "));
    QCOMPARE(ParUnitText(kUnitSI, 63), QStringLiteral(" ml"));
    QCOMPARE(ParUnitText(kUnitSI, 103), QStringLiteral(" ml"));
    QCOMPARE(ParUnitText(kUnitSGS, 103), QStringLiteral(" %"));
    QCOMPARE(ParUnitText(kUnitSGS, 47), QString::fromUtf8(" \u03bcmol/24hours"));
    LoadLanguageCatalogue(10);
    LoadLanguageCatalogue(20);
    QCOMPARE(ParUnitText(kUnitSI, 103), QStringLiteral(" %"));
    QCOMPARE(ParUnitText(kUnitSI, 63), QStringLiteral(" ml/kg"));
}

void TestIndicators::nameRoutines_data() {
    // The routine pointer goes through void* so that it fits a registered data column, and is cast
    // back before the call.
    QTest::addColumn<void*>("routine");
    QTest::addColumn<int>("lang");
    QTest::addColumn<int>("printType");
    QTest::addColumn<int>("lastHeading");
    struct R {
        void (*f)();
        int lang, printType, lastHeading;
        const char* name;
    };
    // Languages 13 and 14 have no routine here; the Greek routine has last heading 0.
    const R rows[] = {
        {InitParRU, 1, 0, 19, "RU"},          {InitParUKR, 2, 0, 19, "UKR"},     {InitParSLO, 3, 1, 19, "SLO"},
        {InitParCZ, 4, 1, 19, "CZ"},          {InitParHU, 5, 1, 19, "HU"},       {InitParITA, 6, 1, 20, "ITA"},
        {InitParGEM, 7, 1, 19, "GEM"},        {InitParSLOV, 8, 1, 19, "SLOV"},   {InitParRO, 9, 1, 20, "RO"},
        {InitParEN, 10, 1, 20, "EN"},         {InitParPOL, 11, 0, 19, "POL"},    {InitParSPA, 12, 1, 20, "SPA"},
        {InitParBG, 15, 1, 20, "BG"},         {InitParCHI, 16, 0, 19, "CHI"},    {InitParTRK, 17, 0, 19, "TRK"},
        {InitParVIET, 18, 0, 19, "VIET"},     {InitParSPA_EU, 19, 1, 20, "SPA_EU"},
        {InitParSPAChile, 20, 1, 25, "SPAChile"}, {InitParSrpski, 21, 0, 20, "Srpski"},
        {InitParHrvatski, 22, 1, 19, "Hrvatski"}, {InitParJP, 23, 0, 20, "JP"}, {InitParGreec, 24, 0, 0, "Greec"},
    };
    for (const R& r : rows)
        QTest::newRow(r.name) << reinterpret_cast<void*>(r.f) << r.lang << r.printType << r.lastHeading;
}

// Each routine writes its own row (all 140 names) and PrintType, and leaves the other rows alone.
void TestIndicators::nameRoutines() {
    QFETCH(void*, routine);
    QFETCH(int, lang);
    QFETCH(int, printType);
    QFETCH(int, lastHeading);
    // Marking names 1 and 140 of every row as "stale" shows exactly which row the routine writes.
    for (int l = 1; l <= 24; ++l)
        ParName[size_t(l)][1] = ParName[size_t(l)][140] = QStringLiteral("stale");
    // PrintType starts at the opposite value, so a routine that never sets it fails the check.
    PrintType = 1 - printType;
    reinterpret_cast<void (*)()>(routine)();
    QCOMPARE(PrintType, printType);
    QCOMPARE(LanguagePrintType(lang), printType);
    QCOMPARE(LanguageLastHeading(lang), lastHeading);
    for (int l = 1; l <= 24; ++l) {
        QCOMPARE(ParName[size_t(l)][1] == QLatin1String("stale"), l != lang);
        QCOMPARE(ParName[size_t(l)][140] == QLatin1String("stale"), l != lang);
    }
    // The written name 1 is the one from that language's file.
    QCOMPARE(ParNameText(lang, 1), LangFile(lang).names.value(1));
}

void TestIndicators::headingsLimitedPerLanguage_data() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<int>("lastHeading");
    QTest::newRow("19 headings") << 1 << 19;
    QTest::newRow("20 headings") << 10 << 20;
    QTest::newRow("own 19") << 16 << 19;
    QTest::newRow("25 headings") << 20 << 25;
    QTest::newRow("none") << 24 << 0;
}

// A file with more headings than the language has: only the language's own headings are written.
void TestIndicators::headingsLimitedPerLanguage() {
    QFETCH(int, lang);
    QFETCH(int, lastHeading);
    // A file with headings 1..25 but only name 5, to show what is clipped and what is cleared.
    TLangFile file;
    file.present = true;
    for (int h = 1; h <= 25; ++h)
        file.heads.insert(h, QStringLiteral("H%1").arg(h));
    file.names.insert(5, QStringLiteral("five"));
    // The tables are saved here and restored at the end, so later tests see the shipped catalogue.
    const auto savedNames = ParName;
    const auto savedHeads = ParGroupHead;
    for (int h = 0; h <= 25; ++h)
        ParGroupHead[size_t(lang)][size_t(h)].clear();
    FillNameRow(lang, file);
    for (int h = 0; h <= 25; ++h)
        QCOMPARE(GroupHeadText(lang, h), h >= 1 && h <= lastHeading ? QStringLiteral("H%1").arg(h) : QString());
    QCOMPARE(ParNameText(lang, 5), QStringLiteral("five"));
    // Name 6 is empty afterwards, so FillNameRow replaces the whole name row, not only the names
    // the file gives.
    QVERIFY(ParNameText(lang, 6).isEmpty());
    ParName = savedNames;
    ParGroupHead = savedHeads;
}

// A language file names only headings its language has, and indicator 53 only where the language names it.
void TestIndicators::shippedFilesFitTheirLanguage() {
    // Only these language rows may name indicator 53.
    const QList<int> naming53{6, 8, 16, 21, 22, 23};
    for (int row : LangFileRows()) {
        const TLangFile& f = LangFile(row);
        const QString where = LangFilePath(row);
        if (!f.heads.isEmpty())
            QVERIFY2(f.heads.lastKey() <= LanguageLastHeading(row), qPrintable(where));
        if (!f.names.value(53).isEmpty())
            QVERIFY2(naming53.contains(row), qPrintable(where));
    }
}

void TestIndicators::initDataAndLanguageSwitch() {
    // The tables are cleared first, to show that InitData fills them by itself.
    ParName = {};
    ParUnit = {};
    ParFormat = {};
    LangMess[10][0].clear();
    PrintType = 0;
    InitData();
    QCOMPARE(Mess(0).isEmpty(), CurLang != 10); // CurLang untouched by InitData
    QCOMPARE(LangMess[10][0], QStringLiteral("Delete patient "));
    QCOMPARE(ParNameText(10, 1), QStringLiteral("Hemoglobin HGB."));
    QCOMPARE(PrintType, 0); // the Japanese routine runs last
    for (int n = 1; n <= kIndicatorCount; ++n)
        QVERIFY(ParNameText(24, n).isEmpty()); // Greek waits until it is put in force
    QCOMPARE(ParUnitText(kUnitSI, 103), QStringLiteral(" %"));
    QCOMPARE(ParFormatText(1), QStringLiteral(",0.00"));

    // Language values without a catalogue of their own (0, 13, 14 and out-of-range values) fall
    // back to English: PrintType 1, with the language-10 names filled again.
    for (int lang : {0, 13, 14, 99, -3}) {
        PrintType = 0;
        ParName[10][1].clear();
        LoadLanguageCatalogue(lang);
        QCOMPARE(PrintType, 1);
        QCOMPARE(ParNameText(10, 1), QStringLiteral("Hemoglobin HGB."));
    }
    LoadLanguageCatalogue(16);
    QCOMPARE(PrintType, 0);
    // Language 16 sets the SGS suffix of 53 to " mmol/l", and loading 10 resets it to " ", so each
    // load rewrites the suffix rows.
    QCOMPARE(ParUnitText(kUnitSGS, 53), QStringLiteral(" mmol/l"));
    LoadLanguageCatalogue(10);
    QCOMPARE(ParUnitText(kUnitSGS, 53), QStringLiteral(" "));
}

void TestIndicators::outOfRangeLookups() {
    QVERIFY(ParNameText(-1, 1).isEmpty());
    QVERIFY(ParNameText(25, 1).isEmpty());
    QVERIFY(ParNameText(10, 0).isEmpty());
    QVERIFY(ParNameText(10, 141).isEmpty());
    // Unit systems other than kUnitSI and kUnitSGS, and out-of-range indicators, give empty
    // strings.
    QVERIFY(ParUnitText(2, 1).isEmpty());
    QVERIFY(ParUnitText(-1, 1).isEmpty());
    QVERIFY(ParUnitText(0, 141).isEmpty());
    QVERIFY(ParFormatText(0).isEmpty());
    QVERIFY(ParFormatText(141).isEmpty());
    QVERIFY(IndicatorCaption(10, 5, 1000).isEmpty());
    // A caption is the name followed by its suffix: "Glucose." + " mmol/l". Unnamed 53 gives just
    // its suffix " ", and an unknown unit system gives an empty caption.
    QCOMPARE(IndicatorCaption(10, kUnitSI, 42), QStringLiteral("Glucose. mmol/l"));
    QCOMPARE(IndicatorCaption(10, kUnitSI, 53), QStringLiteral(" "));
}

QTEST_GUILESS_MAIN(TestIndicators)
#include "tst_indicators.moc"
