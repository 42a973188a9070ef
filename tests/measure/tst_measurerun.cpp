// The sampling tick against device texts and a real database: complete runs and what they store, cable
// and range messages, Stop and the length choice, missing data, failed storing, the new-examination row.
#include "MeasureFixture.h"

#include "device/MeasureCurve.h"
#include "device/MeasureExam.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QSqlRecord>
#include <QtTest>
#include <memory>

using namespace measure;
using namespace measuretest;
using platform::MsgResult;

// Runs MeasureTick one tick at a time against FakeSource and RecordingView, with a real database
// file in a TestFolder. ScriptedDialogs supplies the answers to message boxes. Each test checks
// the tick outcome, globals such as iMeasState, MeasCount and MeasBusy, and the stored exam row.
class TestMeasureRun : public QObject {
    Q_OBJECT
private:
    // Created once in initTestCase and kept for the whole case. errorInsideTickLeavesFinishedState
    // reopens the database file held here after closing the connection.
    std::unique_ptr<testsupport::TestFolder> folder;
    std::unique_ptr<testsupport::ScriptedDialogs> dialogs;
    // init replaces source and view with fresh defaults, so counters such as waits, taken, chart,
    // stored and clearPrint start from zero in every test.
    FakeSource source;
    RecordingView view;

    // One tick one second after the previous one; @p newReading: a poll has brought @p text since.
    TTickOutcome tick(const QString& text, bool newReading = true) {
        source.text = text;
        source.ready = newReading;
        // The clock moves before MeasureTick reads it, so the first tick after startRun lands one
        // second after MeasStartTime. cableYesRestartsFromNothing checks this as 1000 ms.
        source.advanceSecond();
        return MeasureTick(source, view);
    }
    void startRun(int intervalItem = 1) {
        // The interval item must be set before InitTemperPage, which takes the run length from it:
        // item 0 gives MeasLength 180. The default item 1 allows more than 200 samples, as
        // shorterLengthChosenDuringTheRun shows.
        view.intervalItem = intervalItem;
        view.InitTemperPage();
        MeasStartTime = source.now;
        iMeasState = 0;
    }
    QSqlRecord examRow() {
        // Reads the current user's exams and returns the last row the query yields, or an empty
        // record when there is none (for example after storingFailsAndSaysSo deletes every row).
        const auto rows = Db().select(QStringLiteral("SELECT * FROM exams WHERE user_id = :par_user_id"),
                                      {{QStringLiteral("par_user_id"), iCurUserID}});
        return rows.isEmpty() ? QSqlRecord() : rows.last();
    }

private slots:
    void initTestCase() {
        folder = std::make_unique<testsupport::TestFolder>();
        dialogs = std::make_unique<testsupport::ScriptedDialogs>();
        // The schema is built once; rows written by one test stay in the file for the tests after
        // it.
        QVERIFY(Db().open(folder->databaseFile()));
        completeSchema();
    }
    void cleanupTestCase() {
        Db().close();
        dialogs.reset();
    }
    void init() {
        // Globals are reset first, so the texts, format, patient and exam set up below are not
        // wiped. Comma format settings are why the view's texts read "33,90" rather than "33.90".
        ResetGlobalState();
        englishTexts();
        platform::formatSettings() = platform::commaFormatSettings();
        dialogs->clear();
        source = FakeSource();
        view = RecordingView();
        freshPatient();
        // Creates the examination row that a completed run stores into; without it storing fails,
        // as storingFailsAndSaysSo shows by deleting it.
        InsertNewExam(40, 70, true, 70, 18);
        startRun();
    }
    // Every dialog a test causes must have been scripted with dialogs->answer; an unscripted one
    // fails the test here.
    void cleanup() { QCOMPARE(dialogs->unscripted, 0); }

    void completeRunStoresAveragesDigitsAndCurves();
    void poundsStoredAsKilograms();
    void cableMessages_data();
    void cableMessages();
    void cableYesRestartsFromNothing();
    void rangeLimits_data();
    void rangeLimits();
    void stopOfferedFromTheEleventhSample();
    void stopCompletesAtTheNextTickWithoutASample();
    void shorterLengthChosenDuringTheRun();
    void noDataForThreeSeconds();
    void readingTakenOnceNextTickWaitsForPoll();
    void busyTickOnlyUpdatesStop();
    void storingFailsAndSaysSo();
    void errorInsideTickLeavesFinishedState();
};

void TestMeasureRun::completeRunStoresAveragesDigitsAndCurves() {
    CurrentExam.Skin = 1;
    view.intervalItem = 0;
    // Item 0 selects the 180-sample length, so the run completes on the 180th tick.
    startRun(0);
    QCOMPARE(MeasLength, 180);
    TTickOutcome last = TTickOutcome::Running;
    for (int i = 0; i < 180; ++i) {
        // Channel 0 warms slowly; the rest is steady. Sample 5 of channel 1 sits at 20.70 (curve code 0).
        const int t0 = 3300 + i / 4;
        last = tick(line({t0, i == 5 ? 2070 : 3390, 3512, 3498, 3301}));
        // Only the final tick may store; each earlier tick must report Running.
        if (i < 179)
            QCOMPARE(last, TTickOutcome::Running);
    }
    QCOMPARE(last, TTickOutcome::Stored);
    // 120 is the finished state reached after storing; the timer is off and the view stored once.
    QCOMPARE(iMeasState, 120);
    QVERIFY(!view.timerEnabled);
    QCOMPARE(view.stored, 1);
    QCOMPARE(MeasCount, 180);
    QVERIFY(!MeasBusy);

    const QSqlRecord r = examRow();
    // Newest 11 of channel 0: i = 169..179 -> 3342..3344.
    double sum = 0;
    for (int i = 169; i < 180; ++i)
        sum += 3300 + i / 4;
    // The stored figure is the mean in degrees: 3 × 3342 + 4 × 3343 + 4 × 3344 = 36774, and 36774
    // / 1100 ≈ 33.43.
    QCOMPARE(r.value("exam_lsa").toDouble(), sum / 1100);
    // The 20.70 outlier at sample 5 lies outside the newest 11, so channel 1 averages to its
    // steady 33.90.
    QCOMPARE(r.value("exam_psa").toDouble(), 33.90);
    QCOMPARE(r.value("exam_abd").toDouble(), 33.01);
    QCOMPARE(r.value("exam_atd").toDouble(), 752.31);
    // Every channel is nearly flat over the last stability window, so each stability digit is 9.
    QCOMPARE(r.value("exam_stab").toString(), QStringLiteral("99999"));
    QCOMPARE(r.value("exam_skin").toInt(), 1);
    QCOMPARE(r.value("exam_www").toInt(), 0);
    for (int c = 0; c < 5; ++c) {
        // Curves go through the database mapping and back; each holds one character per sample,
        // 180 in all.
        const QString stored = CurveTextFromDb(r.value(QStringLiteral("MESDATA%1").arg(c)).toString());
        QCOMPARE(stored.size(), 180);
        QCOMPARE(stored, CurrentExam.MesData[c]);
    }
    // 20.70 maps to curve code 0, so this checks that code 0 survives storing and reading.
    QCOMPARE(CurveCodeOf(CurrentExam.MesData[1].at(5)), 0);
    QCOMPARE(CurveCodeOf(CurrentExam.MesData[2].at(0)), CurveCode(3512));
    // TempData.Tb holds the same code as the curve text for that sample.
    QCOMPARE(int(TempData.Tb[2][0]), int(CurveCode(3512)));

    // Read back into the examination on show.
    QCOMPARE(iCurExamID, r.value("exam_id").toInt());
    QCOMPARE(CurrentExam.PatientName, QStringLiteral("Ann"));
    QCOMPARE(CurrentExam.Age, 40.0);
    QCOMPARE(CurrentExam.PSA, 33.90);
    QCOMPARE(CurrentExam.Stab, QStringLiteral("99999"));
    QCOMPARE(CurrentExam.Skin, 1.0);
    QCOMPARE(CurrentExam.DateTimeText, platform::shortDateText(CurrentExam.Date) + QLatin1Char(' ') +
                                           platform::longTimeText(CurrentExam.Time));
    // The view's average texts follow the comma format set in init.
    QCOMPARE(view.averages.temperatureText[1], QStringLiteral("33,90"));
    QCOMPARE(view.averages.atdText, QStringLiteral("752,31"));
}

void TestMeasureRun::poundsStoredAsKilograms() {
    // The query below reads every exam row and expects exactly these two, oldest first.
    freshPatient(0);
    InsertNewExam(30, 100, false, 72, 17);
    InsertNewExam(30, 45, false, 72, 17);
    const auto rows = Db().select(QStringLiteral("SELECT exam_weight, lb, exam_sex, exam_age, exam_pulse, exam_breath "
                                                 "FROM exams ORDER BY exam_id"));
    QCOMPARE(rows.size(), 2);
    // 100 lb is stored as 45 with the lb flag set to 1; age, pulse and breath are stored as given.
    QCOMPARE(rows[0].value(0).toInt(), 45);
    QCOMPARE(rows[0].value(1).toInt(), 1);
    QCOMPARE(rows[0].value(2).toInt(), 0);
    QCOMPARE(rows[0].value(3).toInt(), 30);
    QCOMPARE(rows[0].value(4).toInt(), 72);
    QCOMPARE(rows[0].value(5).toInt(), 17);
    // 45 lb is stored as 20, matching PoundsToKg(45) in tst_stability.
    QCOMPARE(rows[1].value(0).toInt(), 20);
}

void TestMeasureRun::cableMessages_data() {
    // Each row gives a device text and the one dialog text it must raise. One low channel names
    // its cable. Two or four low channels give the damaged message. All five low, empty text or
    // text without labels gives the all-cable message. 10.99 counts as low, while 11.00 is
    // accepted in rangeLimits.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString all = QStringLiteral("Check out the all cable or Bluetooth! Continue diagnosis?");
    const QString damaged = QStringLiteral(
        "Cable with a microprocessor (s) is damaged or disconnected. The test could not be completed.");
    QTest::newRow("T1") << line({1000, 3400, 3400, 3400, 3400}) << "Check out the blue cable! Continue diagnosis?";
    QTest::newRow("T3") << line({3400, 3400, 1000, 3400, 3400}) << "Check out the yellow cable! Continue diagnosis?";
    QTest::newRow("T5 at 10.99") << line({3400, 3400, 3400, 3400, 1099})
                                 << "Check out the red cable! Continue diagnosis?";
    QTest::newRow("T3 and T4") << line({3400, 3400, 1000, 1000, 3400}) << damaged;
    QTest::newRow("four") << line({1000, 1000, 1000, 1000, 3400}) << damaged;
    QTest::newRow("all five") << line({1000, 1000, 1000, 1000, 1000}) << all;
    QTest::newRow("empty device text") << QString() << all;
    QTest::newRow("no label at all") << QStringLiteral("0123456789abcdef") << all;
}

void TestMeasureRun::cableMessages() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Cancel ends the run: state 131, timer off, main page shown, print cleared, nothing drawn and
    // no sample kept.
    dialogs->answer(MsgResult::Cancel);
    QCOMPARE(tick(text), TTickOutcome::CableGiveUp);
    QCOMPARE(dialogs->texts(), QStringList{message});
    QCOMPARE(dialogs->asked.first().buttons, platform::MsgButtons::YesCancel);
    QCOMPARE(dialogs->asked.first().icon, platform::MsgIcon::Error);
    QCOMPARE(iMeasState, 131);
    QVERIFY(!view.timerEnabled);
    QCOMPARE(view.mainPage, 1);
    QCOMPARE(view.clearPrint, 1);
    QCOMPARE(view.chart, 0); // the tick ends at the dialog
    QCOMPARE(TempData.ProgT[0], 0);
    QVERIFY(!MeasBusy);
}

void TestMeasureRun::cableYesRestartsFromNothing() {
    // Five samples are taken first so the restart has something to clear.
    for (int i = 0; i < 5; ++i)
        tick(steadyLine());
    QCOMPARE(MeasCount, 5);
    dialogs->answer(MsgResult::Yes);
    const double before = source.now;
    QCOMPARE(tick(line({3400, 3400, 1000, 3400, 3400})), TTickOutcome::CableRestart);
    // initPage counts 2: one from startRun in init and one from the restart.
    QCOMPARE(view.initPage, 2);
    QCOMPARE(MeasCount, 0);
    QCOMPARE(TempData.ProgT[0], 0);
    QCOMPARE(AtDCount, 0);
    // The restart takes a new start time from the source clock, so the sample after it is timed
    // from the restart.
    QVERIFY(MeasStartTime > before);
    QVERIFY(view.timerEnabled);
    QCOMPARE(iMeasState, 100);
    QCOMPARE(tick(steadyLine()), TTickOutcome::Running);
    QCOMPARE(MeasCount, 1);
    // MeasTimes are fractions of a day; multiplying by 86 400 000 gives milliseconds.
    QCOMPARE(qRound(MeasTimes[0] * 86400000.0), 1000); // one second after the restart
}

void TestMeasureRun::rangeLimits_data() {
    // answer -1 means no dialog is expected. 11.00 and 41.00 are accepted without asking, while
    // 41.01 raises an OK/Cancel question and the sample is dropped.
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("accepted");
    QTest::newRow("41.00 accepted") << 4100 << -1 << int(TTickOutcome::Running) << 1;
    QTest::newRow("11.00 accepted") << 1100 << -1 << int(TTickOutcome::Running) << 1;
    QTest::newRow("41.01 OK") << 4101 << int(MsgResult::OK) << int(TTickOutcome::RangeContinue) << 0;
    QTest::newRow("41.01 Cancel") << 4101 << int(MsgResult::Cancel) << int(TTickOutcome::RangeGiveUp) << 0;
}

void TestMeasureRun::rangeLimits() {
    QFETCH(int, t);
    QFETCH(int, answer);
    QFETCH(int, outcome);
    QFETCH(int, accepted);
    if (answer >= 0)
        dialogs->answer(MsgResult(answer));
    QCOMPARE(int(tick(line({3400, 3400, t, 3400, 3400}))), outcome);
    QCOMPARE(MeasCount, accepted);
    QCOMPARE(AtDCount, 1); // AtD is kept whether or not the sample is accepted
    QCOMPARE(view.chart, 1);
    if (answer >= 0) {
        QCOMPARE(dialogs->texts(), QStringList{Mess(101) + QLatin1Char(' ') + Mess(110)});
        QCOMPARE(dialogs->asked.first().caption, QStringLiteral("VORNA 9"));
        QCOMPARE(dialogs->asked.first().buttons, platform::MsgButtons::OKCancel);
        // OK keeps the run going (timer on, state 100); Cancel gives it up (timer off, state 131).
        QCOMPARE(view.timerEnabled, answer == int(MsgResult::OK));
        QCOMPARE(iMeasState, answer == int(MsgResult::OK) ? 100 : 131);
    } else {
        QVERIFY(dialogs->asked.isEmpty());
        // Hundredths become a comma text with two decimals: 4100 gives "41,00"; the padding would
        // turn a remainder of 5 into "05".
        QCOMPARE(view.channelText[2], QString::number(t / 100) + QLatin1Char(',') +
                                          QString::number(t % 100).rightJustified(2, QLatin1Char('0')));
    }
}

void TestMeasureRun::stopOfferedFromTheEleventhSample() {
    for (int i = 0; i < 10; ++i)
        tick(steadyLine());
    // Stop is judged from the count at the start of a tick, so the 11th tick, starting with 10
    // samples, leaves it disabled.
    tick(steadyLine()); // starts with 10 accepted
    QVERIFY(!view.stopEnabled);
    tick(steadyLine()); // starts with 11
    QVERIFY(view.stopEnabled);
}

void TestMeasureRun::stopCompletesAtTheNextTickWithoutASample() {
    for (int i = 0; i < 12; ++i)
        tick(steadyLine());
    // Setting the length to the current count does what Stop does.
    MeasLength = MeasCount; // Stop
    // AtD within the last nine characters cannot be taken: no sample, yet the run completes.
    const QString noAtD = QStringLiteral("T1 = 3400 T2 = 3400 T3 = 3400 T4 = 3400 T5 = 3400 AtD - 75");
    QCOMPARE(tick(noAtD), TTickOutcome::Stored);
    QCOMPARE(MeasCount, 12);
    QCOMPARE(CurrentExam.MesData[0].size(), 12);
    // The stored average is the newest 11 of the 12 steady 34.00 samples.
    QCOMPARE(examRow().value("exam_lsa").toDouble(), 34.0);
}

void TestMeasureRun::shorterLengthChosenDuringTheRun() {
    // With item 1, 200 ticks stay below the run length, so each one is Running.
    for (int i = 0; i < 200; ++i)
        QCOMPARE(tick(steadyLine()), TTickOutcome::Running);
    SetInterval(0);
    QCOMPARE(MeasLength, 180);
    // A length chosen below the count completes the run at the next tick and keeps all 201 samples
    // rather than cutting to 180.
    QCOMPARE(tick(steadyLine()), TTickOutcome::Stored);
    QCOMPARE(MeasCount, 201);
    QCOMPARE(examRow().value("MESDATA4").toString().size(), 201);
}

void TestMeasureRun::noDataForThreeSeconds() {
    tick(steadyLine());
    QCOMPARE(tick(steadyLine(3500), false), TTickOutcome::NoData);
    // 61 waits of 50 ms each (the next test places the 7th wait at 350 ms) pass three seconds
    // before the run is given up.
    QCOMPARE(source.waits, 61);
    // The text still held passed the tick before the run was given up.
    QCOMPARE(MeasCount, 2);
    QCOMPARE(view.chart, 2);
    // Only one warning is shown, with Mess(7); the run then ends in state 131 with the timer off.
    QCOMPARE(dialogs->count("warning"), 1);
    QCOMPARE(dialogs->texts(), QStringList{Mess(7)});
    QCOMPARE(iMeasState, 131);
    QVERIFY(!view.timerEnabled);
    QCOMPARE(view.mainPage, 1);
    QCOMPARE(view.clearPrint, 1);
}

void TestMeasureRun::readingTakenOnceNextTickWaitsForPoll() {
    // The sampling timer and the reader's poll both run once a second on their own: a tick that comes
    // before the poll of its second must wait for that poll, not take the last reading a second time.
    QCOMPARE(tick(steadyLine(3401)), TTickOutcome::Running);
    // Taking a reading clears ready, so the same text cannot be taken twice.
    QCOMPARE(source.taken, 1);
    QVERIFY(!source.ready);
    source.onWait = [this] {
        if (source.waits == 7) { // the poll comes 350 ms into the tick
            source.text = steadyLine(3402);
            source.ready = true;
        }
    };
    // The stale 3401 text has ready false; the tick waits until the 7th wait delivers 3402, takes
    // it, and stops waiting.
    QCOMPARE(tick(steadyLine(3401), false), TTickOutcome::Running);
    QCOMPARE(source.waits, 7);
    QCOMPARE(MeasCount, 2);
    QCOMPARE(TempData.T[0][0], 3401);
    QCOMPARE(TempData.T[0][1], 3402);
    QVERIFY(!source.ready);
    QCOMPARE(dialogs->texts(), QStringList());
}

void TestMeasureRun::busyTickOnlyUpdatesStop() {
    for (int i = 0; i < 11; ++i)
        tick(steadyLine());
    // MeasBusy set stands for a tick still in progress; a tick that finds it only updates Stop.
    MeasBusy = true;
    view.stopEnabled = false;
    QCOMPARE(tick(steadyLine()), TTickOutcome::Busy);
    QVERIFY(view.stopEnabled);
    // No sample is taken while busy, so the count stays at 11.
    QCOMPARE(MeasCount, 11);
    MeasBusy = false;
}

void TestMeasureRun::storingFailsAndSaysSo() {
    // With no exam row to store into, completing the run must fail.
    Db().exec(QStringLiteral("DELETE FROM exams"));
    for (int i = 0; i < 11; ++i)
        tick(steadyLine());
    MeasLength = MeasCount;
    QCOMPARE(tick(steadyLine()), TTickOutcome::StoreFailed);
    // The exam id becomes -1, one error dialog explains the failure, and the state still reaches
    // 120.
    QCOMPARE(iCurExamID, -1);
    QCOMPARE(view.clearPrint, 1);
    QCOMPARE(view.stored, 0);
    QCOMPARE(dialogs->count("error"), 1);
    QVERIFY(dialogs->asked.last().text.startsWith(QStringLiteral("The examination was not stored")));
    QCOMPARE(iMeasState, 120);
}

void TestMeasureRun::errorInsideTickLeavesFinishedState() {
    // With the database gone, looking up the examination row raises an error out of the tick.
    for (int i = 0; i < 3; ++i)
        tick(steadyLine());
    // Closing the connection makes the row lookup throw from inside the tick.
    Db().close();
    MeasLength = MeasCount;
    bool raised = false;
    try {
        tick(steadyLine());
    } catch (const std::exception&) {
        raised = true;
    }
    QVERIFY(raised);
    // MeasBusy is cleared and state 120 is set even though the tick leaves by an exception.
    QVERIFY(!MeasBusy);
    QCOMPARE(iMeasState, 120);
    QVERIFY(!view.timerEnabled); // the timer keeps the state it had
    // Reopened so the connection is open again for cleanupTestCase's close.
    QVERIFY(Db().open(folder->databaseFile()));
}

// Builds a main with QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestMeasureRun)
#include "tst_measurerun.moc"
