// Stability window, falling stretches, digits and box positions, pairs and the chart frame, the final
// averages, the progress figures, the curve text format and the new-examination checks.
#include "app/UnitGlobalVar.h"
#include "device/MeasureCurve.h"
#include "device/MeasureData.h"
#include "device/MeasureExam.h"
#include "device/Stability.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"

#include <QtTest>

using namespace measure;

namespace {
// Channel c gets the samples v (oldest first); every channel must end with the same count.
void setChannel(int c, const QList<int>& v) {
    for (int j = 0; j < v.size(); ++j)
        TempData.T[c][j] = v[j];
    TempData.ProgT[c] = int(v.size());
}
void setAll(const QList<int>& v) {
    for (int c = 0; c < kChannels; ++c)
        setChannel(c, v);
}
QList<int> steady(int n, int value) { return QList<int>(n, value); }
} // namespace

class TestStability : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ResetGlobalState();
        ResetRun(1);
        // Point format makes the texts read "33.14" rather than "33,14".
        platform::formatSettings() = platform::pointFormatSettings();
        for (int j = 0; j < kMaxSamples; ++j)
            MeasTimes[j] = j / 86400.0;
    }

    void digitAndPosition_data();
    void digitAndPosition();
    void noWindowUpToThirtySamples();
    void steadyChannelIsNine();
    void fallingStretch_data();
    void fallingStretch();
    void strictComparisonsNewestExtremeWins();
    void smoothingHalvesTowardsTheRange();
    void pairColours_data();
    void pairColours();
    void chartFrame();
    void averages();
    void averagesOfShortRunsStayInsideTheArrays();
    void atdKeepsNewestWhenFull();
    void progressFigures_data();
    void progressFigures();
    void curveCodes_data();
    void curveCodes();
    void curveTextsWrittenIntoTb();
    void everyCodeSurvivesTheDatabaseMapping();
    void curvePoints();
    void newExamChecks_data();
    void newExamChecks();
    void poundsAndRangeTexts();
};

void TestStability::digitAndPosition_data() {
    // In these rows the position is 1500 / deltaT (18.75 gives 80, 200 gives 7.5), except exactly
    // 0, which gives 100. The digit is position / 10 rounded up and capped at 9, so 200 gives 0.75
    // and then 1.
    QTest::addColumn<double>("deltaT");
    QTest::addColumn<int>("digit");
    QTest::addColumn<double>("position");
    QTest::newRow("exactly 0") << 0.0 << 9 << 100.0;
    QTest::newRow("10 limited to 9") << 10.0 << 9 << 150.0;
    QTest::newRow("15 green end") << 15.0 << 9 << 100.0;
    QTest::newRow("18.75 is 8") << 18.75 << 8 << 80.0;
    QTest::newRow("20 Ceil(7.5)") << 20.0 << 8 << 75.0;
    QTest::newRow("25 is 6") << 25.0 << 6 << 60.0;
    QTest::newRow("30 half way") << 30.0 << 5 << 50.0;
    QTest::newRow("75 is 2") << 75.0 << 2 << 20.0;
    QTest::newRow("150 is 1") << 150.0 << 1 << 10.0;
    QTest::newRow("200 is 1") << 200.0 << 1 << 7.5;
}

void TestStability::digitAndPosition() {
    QFETCH(double, deltaT);
    QFETCH(int, digit);
    QFETCH(double, position);
    QCOMPARE(StabDigit(deltaT), digit);
    QCOMPARE(StabBoxPosition(deltaT), position);
}

void TestStability::noWindowUpToThirtySamples() {
    // With 30 samples there is no stability window yet: digits are all 0, no box or pair is drawn
    // and Tdelta stays 0.
    setAll(steady(30, 3400));
    TStabilityView v = TemperProsStep(TempData, MeasTimes, false);
    QCOMPARE(v.stab, QStringLiteral("00000"));
    QVERIFY(!v.boxDrawn[0] && !v.pairs);
    QCOMPARE(TempData.Tdelta[0][29], 0.0);

    // One more sample opens a window; steady channels then give 9 everywhere.
    setAll(steady(31, 3400));
    v = TemperProsStep(TempData, MeasTimes, false);
    QCOMPARE(v.stab, QStringLiteral("99999"));
    QVERIFY(v.boxDrawn[4] && v.pairs);
}

void TestStability::steadyChannelIsNine() {
    // A flat channel has range 0, so deltaT is 0, its digit is '9' and its box sits at 100, with
    // lime pairs and a green box.
    setAll(steady(40, 3456));
    const TStabilityView v = TemperProsStep(TempData, MeasTimes, false);
    QCOMPARE(TempData.deltaT[2], 0.0);
    QCOMPARE(TempData.StabVal[2], '9');
    QCOMPARE(v.boxPosition[2], 100.0);
    QCOMPARE(v.pair1Color, kColorLime);
    QCOMPARE(v.boxColor, kColorBoxGreen);
}

void TestStability::fallingStretch_data() {
    // A fall of 0.40 marks 21 samples (indices 19 to 39). A fall of 0.39 marks none, and a rise of
    // 1.00 marks none, since only falls are marked.
    QTest::addColumn<int>("drop");
    QTest::addColumn<bool>("rising");
    QTest::addColumn<int>("marked");
    QTest::newRow("0.40 falling") << 40 << false << 21;
    QTest::newRow("0.39 falling") << 39 << false << 0;
    QTest::newRow("1.00 rising") << 100 << true << 0;
}

void TestStability::fallingStretch() {
    QFETCH(int, drop);
    QFETCH(bool, rising);
    QFETCH(int, marked);
    // 40 samples; the window holds 11..39. Falling: the maximum 20 samples back (index 19), then a
    // straight fall to the newest sample. Rising: the mirror image.
    QList<int> v = steady(40, 3400);
    for (int j = 19; j < 40; ++j)
        v[j] = 3400 + (rising ? -1 : 1) * (drop - (j - 19) * drop / 20);
    if (!rising)
        for (int j = 0; j < 19; ++j)
            v[j] = 3400;
    // Keep every older window sample below the maximum and above the minimum.
    for (int j = 11; j < 19; ++j)
        v[j] = v[19] + (rising ? 1 : -1);
    setChannel(0, v);
    for (int c = 1; c < kChannels; ++c)
        setChannel(c, steady(40, 3400));
    TemperProsStep(TempData, MeasTimes, false);
    int n = 0;
    for (int j = 0; j < 40; ++j)
        n += TempData.bTempDown[0][j] != 0;
    QCOMPARE(n, marked);
    if (marked) {
        // The marked stretch runs from the maximum at 19 to the minimum at 39; index 18 before it
        // stays unmarked.
        QCOMPARE(TempData.iMaxValInd[0], 19);
        QCOMPARE(TempData.iMinValInd[0], 39);
        QVERIFY(TempData.bTempDown[0][19] && TempData.bTempDown[0][39] && !TempData.bTempDown[0][18]);
    }
}

void TestStability::strictComparisonsNewestExtremeWins() {
    QList<int> v = steady(35, 3400);
    // Equal maxima at 10 and 30 both lie in the window, and the newer one is chosen. The minimum
    // at 8 lies outside, so 20 is the one taken.
    v[10] = 3500; // in the window (6..34)
    v[30] = 3500;
    v[8] = 3300;
    v[20] = 3300;
    setAll(v);
    TemperProsStep(TempData, MeasTimes, false);
    QCOMPARE(TempData.iMaxValInd[0], 30);
    QCOMPARE(TempData.iMinValInd[0], 20);
    QCOMPARE(TempData.deltaT[0], 100.0);       // (200 + 0) / 2
    QCOMPARE(TempData.Tdelta[0][34], 0.0);
    // A second call on the same data averages the range with the previous smoothed value.
    TemperProsStep(TempData, MeasTimes, false);
    QCOMPARE(TempData.dT[0], 1.0);             // the previous smoothed range in degrees
    QCOMPARE(TempData.deltaT[0], 150.0);       // (200 + 100) / 2
}

void TestStability::smoothingHalvesTowardsTheRange() {
    // A single newest rise of 0.20 gives range 20. deltaT goes 10 and then 15, and dTText shows
    // the previous smoothed value in degrees: 0.00, then 0.10.
    QList<int> v = steady(31, 3400);
    v[30] = 3420;
    setAll(v);
    const TStabilityView a = TemperProsStep(TempData, MeasTimes, false);
    QCOMPARE(TempData.deltaT[1], 10.0);
    QCOMPARE(TempData.Tdelta[1][30], 20.0);
    QCOMPARE(a.dTText[1], QStringLiteral("0.00"));
    const TStabilityView b = TemperProsStep(TempData, MeasTimes, false);
    QCOMPARE(TempData.deltaT[1], 15.0);
    QCOMPARE(b.dTText[1], QStringLiteral("0.10"));
}

void TestStability::pairColours_data() {
    // pair1Text is the difference between channel 1 and the others in degrees: 0.49 stays lime,
    // while 0.50 turns pair 1 and the box red. An unstable abdomen channel (4) turns both pairs
    // and the box red.
    QTest::addColumn<int>("difference");
    QTest::addColumn<bool>("unstableAbdomen");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("pair1");
    QTest::addColumn<quint32>("pair2");
    QTest::addColumn<quint32>("box");
    QTest::newRow("0.49 lime") << 49 << false << "0.49" << kColorLime << kColorLime << kColorBoxGreen;
    QTest::newRow("0.50 red") << 50 << false << "0.50" << kColorPairRed << kColorLime << kColorBoxRed;
    QTest::newRow("abdomen unstable") << 0 << true << "0.00" << kColorPairRed << kColorPairRed << kColorBoxRed;
}

void TestStability::pairColours() {
    QFETCH(int, difference);
    QFETCH(bool, unstableAbdomen);
    QFETCH(QString, text);
    QFETCH(quint32, pair1);
    QFETCH(quint32, pair2);
    QFETCH(quint32, box);
    setAll(steady(40, 3400));
    setChannel(1, steady(40, 3400 + difference));
    if (unstableAbdomen) {
        QList<int> v = steady(40, 3400);
        v[20] = 3440; // range 40 keeps deltaT at 20 > 15
        setChannel(4, v);
    }
    const TStabilityView v = TemperProsStep(TempData, MeasTimes, false);
    QCOMPARE(v.pair1Text, text);
    QCOMPARE(v.pair1Color, pair1);
    QCOMPARE(v.pair2Color, pair2);
    QCOMPARE(v.boxColor, box);
    QCOMPARE(TempData.bNOTstab[4] != 0, unstableAbdomen);
}

void TestStability::chartFrame() {
    QList<int> v = steady(50, 3400);
    v[30] = 3500; // window 21..49
    setAll(v);
    setChannel(3, steady(50, 3300));
    TStabilityView c = TemperProsStep(TempData, MeasTimes, false);
    QCOMPARE(c.t1, MeasTimes[19]);
    QCOMPARE(c.t2, MeasTimes[48]);
    // Top and bottom are the window's extremes widened by 0.5 degree: 35.00 + 0.5 and 33.00 − 0.5.
    QCOMPARE(c.top, 35.5);
    QCOMPARE(c.bottom, 32.5);
    c = TemperProsStep(TempData, MeasTimes, true);
    // With the Fahrenheit flag both bounds are converted as C × 1.8 + 32.
    QCOMPARE(c.top, 35.5 * 1.8 + 32);
    QCOMPARE(c.bottom, 32.5 * 1.8 + 32);
}

void TestStability::averages() {
    QList<int> v = steady(20, 3000);
    // Only the newest 11 samples (indices 9 to 19) are averaged, so the 3000 values before them
    // are ignored.
    for (int j = 9; j < 20; ++j)
        v[j] = 3300 + j;            // 3309..3319, mean 3314
    setAll(v);
    QList<int> cold = v;
    // Values of 11.00 and below are left out, leaving 9 samples for channel 1.
    cold[15] = 1100;                // 11.00 is ignored
    cold[16] = 900;
    setChannel(1, cold);
    setChannel(2, steady(20, 1100)); // none above 11.00: no average
    for (int j = 0; j < 30; ++j)
        AtDData[j] = j < 19 ? 0.0 : 750.0 + (j - 19);
    const TAverages a = TemperAtDAverageStep(TempData, AtDData, 30);
    QCOMPARE(a.temperature[0], 33.14);
    QCOMPARE(TempData.TCalcAver[0], 33.14);
    QCOMPARE(a.temperatureText[0], QStringLiteral("33.14"));
    const double expected1 = (3314.0 * 11 - 3315 - 3316) / 9 / 100;
    QVERIFY(qAbs(a.temperature[1] - expected1) < 1e-12);
    QCOMPARE(a.temperature[2], 0.0);
    QCOMPARE(a.atd, 755.0);
    QCOMPARE(a.atdText, QStringLiteral("755.00"));
}

void TestStability::averagesOfShortRunsStayInsideTheArrays() {
    // With fewer than 11 samples all of them are averaged: three 34.00s give 34.0 and two AtD
    // values give 750.
    setAll(steady(3, 3400));
    AtDData[0] = 700;
    AtDData[1] = 800;
    TAverages a = TemperAtDAverageStep(TempData, AtDData, 2);
    QCOMPARE(a.temperature[0], 34.0);
    QCOMPARE(a.atd, 750.0);
    setAll({});
    // Zero samples give averages of 0 instead of reading outside the arrays.
    a = TemperAtDAverageStep(TempData, AtDData, 0);
    QCOMPARE(a.temperature[0], 0.0);
    QCOMPARE(a.atd, 0.0);
}

void TestStability::atdKeepsNewestWhenFull() {
    for (int j = 0; j < kMaxSamples; ++j)
        AppendAtD(1.0);
    QCOMPARE(AtDCount, kMaxSamples);
    // A full AtD buffer drops its oldest entries, so the count stays at kMaxSamples and the newest
    // 11 are the 752s.
    for (int j = 0; j < 11; ++j)
        AppendAtD(752.0);
    QCOMPARE(AtDCount, kMaxSamples);
    // The last 1.0 now sits just before the eleven 752 entries.
    QCOMPARE(AtDData[kMaxSamples - 12], 1.0);
    QCOMPARE(TemperAtDAverageStep(TempData, AtDData, AtDCount).atd, 752.0);
}

void TestStability::progressFigures_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("barEnd");
    // Percent is rounded down (1 of 720 gives 0%), while counts past the length and a length of 0
    // show 100% with the bar at the full 202.
    QTest::newRow("start") << 0 << 360 << "0%" << 0;
    QTest::newRow("half") << 90 << 180 << "50%" << 100;
    QTest::newRow("floor") << 1 << 720 << "0%" << 0;
    QTest::newRow("200 of 180") << 200 << 180 << "100%" << 202;
    QTest::newRow("stopped at 0") << 0 << 0 << "100%" << 202;
}

void TestStability::progressFigures() {
    QFETCH(int, count);
    QFETCH(int, length);
    QFETCH(QString, text);
    QFETCH(int, barEnd);
    const TProgressFigures f = ProgressFigures(count, length, 202);
    QCOMPARE(f.text, text);
    QCOMPARE(f.barEnd, barEnd);
}

void TestStability::curveCodes_data() {
    // The code is the temperature in tenths minus 207, wrapped to 0..255: 3660 gives 366 − 207 =
    // 159, 2060 gives −1 and wraps to 255, and 4630 gives 256 and wraps to 0. Degrees are 20.7 +
    // code / 10, and hundredths are dropped, so 20.79 counts as 20.7.
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("degrees");
    QTest::newRow("20.70 is 0") << 2070 << 0 << 20.7;
    QTest::newRow("20.79 truncated") << 2079 << 0 << 20.7;
    QTest::newRow("36.60") << 3660 << 159 << 36.6;
    QTest::newRow("46.20") << 4620 << 255 << 46.2;
    QTest::newRow("20.6 wraps to 255") << 2060 << 255 << 46.2;
    QTest::newRow("46.30 wraps to 0") << 4630 << 0 << 20.7;
}

void TestStability::curveCodes() {
    QFETCH(int, hundredths);
    QFETCH(int, code);
    QFETCH(double, degrees);
    QCOMPARE(int(CurveCode(hundredths)), code);
    QCOMPARE(CurveDegrees(code), degrees);
}

void TestStability::curveTextsWrittenIntoTb() {
    setAll({3660, 2070, 2060});
    // Each sample becomes one character whose value is its code, and the codes are also written
    // into TempData.Tb.
    const auto texts = BuildCurveTexts(TempData);
    QCOMPARE(texts[3].size(), 3);
    QCOMPARE(texts[3].at(0).unicode(), char16_t(159));
    QCOMPARE(texts[3].at(1).unicode(), char16_t(0));
    QCOMPARE(texts[3].at(2).unicode(), char16_t(255));
    QCOMPARE(int(TempData.Tb[3][2]), 255);
}

void TestStability::everyCodeSurvivesTheDatabaseMapping() {
    QString all;
    for (int code = 0; code < 256; ++code)
        all += QChar(char16_t(code));
    // The database form must hold no NUL character, yet map back to all 256 codes; curvePoints
    // shows code 0 stored as 0x0100.
    const QString stored = CurveTextToDb(all);
    QVERIFY(!stored.contains(QChar(u'\0')));
    QCOMPARE(CurveTextFromDb(stored), all);
    // A curve stored the plain way (codes 1..255 as they are) reads unchanged.
    QCOMPARE(CurveTextFromDb(all.mid(1)), all.mid(1));
}

void TestStability::curvePoints() {
    std::array<QString, 5> curves;
    for (QString& s : curves)
        s = QString(360, QChar(char16_t(159)));
    curves[4][0] = QChar(char16_t(0x0100)); // code 0 as stored
    auto p = CurvePoints(curves, false);
    QCOMPARE(p[0].size(), 360);
    QCOMPARE(p[0].first(), QPointF(0, 36.6));
    // Points are one second apart as day fractions, so the 360th point is at 359 s, or 00:05:59.
    QCOMPARE(QTime::fromMSecsSinceStartOfDay(int(std::lround(p[0].last().x() * 86400000))), QTime(0, 5, 59));
    QCOMPARE(p[4].first().y(), 20.7);
    p = CurvePoints(curves, true);
    QVERIFY(qAbs(p[1][10].y() - (36.6 * 1.8 + 32)) < 1e-9);
    // Curves of unequal length yield no points at all.
    curves[2].chop(1);
    p = CurvePoints(curves, false);
    for (const auto& s : p)
        QVERIFY(s.isEmpty());
}

void TestStability::newExamChecks_data() {
    // Age must be an integer from 3 to 120. Weight may be up to 200 kg or 440 lb. Breath 23 fails
    // only with the narrow range. A skin index of -1 or the prompt item 0 leaves every field valid
    // but makes ok() false.
    QTest::addColumn<QString>("age");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<bool>("kg");
    QTest::addColumn<QString>("breath");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<int>("skin");
    QTest::addColumn<int>("ageState");
    QTest::addColumn<int>("weightState");
    QTest::addColumn<int>("breathState");
    QTest::addColumn<bool>("ok");
    const int V = int(TInputState::Valid), N = int(TInputState::NotInteger), R = int(TInputState::OutOfRange);
    QTest::newRow("all valid") << "40" << "70" << true << "18" << true << 1 << V << V << V << true;
    QTest::newRow("age 2") << "2" << "70" << true << "18" << true << 1 << R << V << V << false;
    QTest::newRow("age 3") << "3" << "70" << true << "18" << true << 2 << V << V << V << true;
    QTest::newRow("age 120") << "120" << "70" << true << "18" << true << 1 << V << V << V << true;
    QTest::newRow("age 121") << "121" << "70" << true << "18" << true << 1 << R << V << V << false;
    QTest::newRow("age abc") << "abc" << "70" << true << "18" << true << 1 << N << V << V << false;
    QTest::newRow("age empty") << "" << "70" << true << "18" << true << 1 << N << V << V << false;
    QTest::newRow("200 kg") << "40" << "200" << true << "18" << true << 1 << V << V << V << true;
    QTest::newRow("201 kg") << "40" << "201" << true << "18" << true << 1 << V << R << V << false;
    QTest::newRow("201 lb") << "40" << "201" << false << "18" << true << 1 << V << V << V << true;
    QTest::newRow("441 lb") << "40" << "441" << false << "18" << true << 1 << V << R << V << false;
    QTest::newRow("breath 23 narrow") << "40" << "70" << true << "23" << true << 1 << V << V << R << false;
    QTest::newRow("breath 23 wide") << "40" << "70" << true << "23" << false << 1 << V << V << V << true;
    QTest::newRow("no skin") << "40" << "70" << true << "18" << true << -1 << V << V << V << false;
    QTest::newRow("skin prompt item") << "40" << "70" << true << "18" << true << 0 << V << V << V << false;
}

void TestStability::newExamChecks() {
    QFETCH(QString, age);
    QFETCH(QString, weight);
    QFETCH(bool, kg);
    QFETCH(QString, breath);
    QFETCH(bool, narrow);
    QFETCH(int, skin);
    QFETCH(int, ageState);
    QFETCH(int, weightState);
    QFETCH(int, breathState);
    QFETCH(bool, ok);
    TNewExamInput in;
    in.age = age;
    in.weight = weight;
    in.kg = kg;
    // Pulse is fixed at a value that is always valid, so only the varied fields decide the result.
    in.pulse = QStringLiteral("70");
    in.breath = breath;
    in.narrowBreath = narrow;
    in.skinIndex = skin;
    const TNewExamCheck c = CheckNewExam(in);
    QCOMPARE(int(c.age), ageState);
    QCOMPARE(int(c.weight), weightState);
    QCOMPARE(int(c.breath), breathState);
    QCOMPARE(c.ok(), ok);
}

void TestStability::poundsAndRangeTexts() {
    QCOMPARE(PoundsToKg(100), 45);
    QCOMPARE(PoundsToKg(45), 20);
    // 440 lb gives 200 kg, which is why 440 lb is the largest accepted weight.
    QCOMPARE(PoundsToKg(440), 200);
    CurLang = 10;
    // RangeText takes its label from LangMess for the current language and formats it as "(label:
    // low - high)".
    LangMess[10][124] = QStringLiteral("permissible range");
    QCOMPARE(RangeText(30, 250), QStringLiteral("(permissible range: 30 - 250)"));
}

QTEST_GUILESS_MAIN(TestStability)
#include "tst_stability.moc"
