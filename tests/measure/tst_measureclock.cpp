// Measurement runs on the real clock over a simulated USB device whose clock is not the PC's: a healthy
// device is never interrupted and each of its lines is stored at most once and in order; a device that
// stops sending, a pulled-out cable and a cold sensor still end the run with their dialogs.
#include "RealClockRun.h"

#include <QtTest>

using namespace measuretest;
using platform::MsgResult;

class TestMeasureClock : public QObject {
    Q_OBJECT
private slots:
    void healthyDeviceNeverInterrupts_data();
    void healthyDeviceNeverInterrupts();
    void deviceFaultStillEndsTheRun_data();
    void deviceFaultStillEndsTheRun();
};

void TestMeasureClock::healthyDeviceNeverInterrupts_data() {
    // The device's line comes some time before or after the reader's poll at first; its clock being slower
    // or faster brings the line to the poll's moment some 20 s into the run.
    QTest::addColumn<double>("lineIntervalMs");
    QTest::addColumn<int>("lineBeforePollMs");
    QTest::newRow("device 0.5 % slower") << 1005.0 << 100;
    QTest::newRow("device 0.5 % faster") << 995.0 << -100;
}

void TestMeasureClock::healthyDeviceNeverInterrupts() {
    QFETCH(double, lineIntervalMs);
    QFETCH(int, lineBeforePollMs);
    BusyMachine busy;
    RealClockRun run(lineIntervalMs, 20);
    QVERIFY(run.started);
    const int nextPoll = run.form->ReadingData->PollTimer()->remainingTime();
    QVERIFY(nextPoll >= 0);
    qint64 lineAt = run.sim.nowMs() + nextPoll - lineBeforePollMs;
    if (lineAt <= run.sim.nowMs())
        lineAt += qint64(lineIntervalMs);
    run.sim.sendNextLineAt(*run.usb, lineAt);
    run.startExamination(0);
    QVERIFY(run.form->TimerGetData->isActive());
    // At least 60 samples, then Stop: the run ends at the next tick and is stored.
    QVERIFY(run.runUntil([] { return MeasCount >= 60 || iMeasState > 100; }, 120000));
    QVERIFY2(run.dialogs.texts().isEmpty(), qPrintable(run.dialogs.texts().join(" | ") + QStringLiteral(" after %1 samples, device text \"%2\"").arg(MeasCount).arg(DevText)));
    QCOMPARE(iMeasState, 100);
    QVERIFY(run.form->Stop_->isEnabled());
    run.form->Stop_->trigger();
    QVERIFY(run.runUntil([] { return iMeasState > 100; }, 10000));

    QCOMPARE(run.dialogs.texts(), QStringList());
    QCOMPARE(iMeasState, 120);
    // The reader never polls before its second is up (the clock counts whole milliseconds).
    const QList<qint64>& polls = run.usb->statusAt;
    QVERIFY(polls.size() >= 60);
    for (qsizetype i = 1; i < polls.size(); ++i)
        QVERIFY2(polls[i] - polls[i - 1] >= 999, qPrintable(QStringLiteral("poll %1 after %2 ms").arg(i).arg(polls[i] - polls[i - 1])));
    const QList<int> lines = RealClockRun::acceptedLines();
    QVERIFY(lines.size() >= 60);
    QCOMPARE(RealClockRun::repeatedOrBackwards(lines), 0);
    // While the device's second passes the moment of the poll, the jitter gives some polls two lines and the
    // next one none: the first of the two lines is taken, the other never is. Nothing more is lost.
    QVERIFY2(RealClockRun::skipped(lines) <= lines.size() / 10,
             qPrintable(QString::number(RealClockRun::skipped(lines))));
    QList<int> codes;
    for (int line : lines)
        codes << lineT1(line) / 10 - 207;
    QCOMPARE(RealClockRun::storedT1Codes(), codes);
}

void TestMeasureClock::deviceFaultStillEndsTheRun_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("device stops sending") << "silent" << "Check out the all cable or Bluetooth! Continue diagnosis?";
    QTest::newRow("cable pulled out") << "unplugged" << "Examination is impossible! Device KELDO is not connected!";
    QTest::newRow("sensor below 11 degrees") << "cold" << "Check out the yellow cable! Continue diagnosis?";
}

void TestMeasureClock::deviceFaultStillEndsTheRun() {
    QFETCH(QString, fault);
    QFETCH(QString, dialog);
    BusyMachine busy;
    RealClockRun run(1005.0, 20);
    QVERIFY(run.started);
    run.dialogs.answer(MsgResult::Cancel);
    run.startExamination(0);
    QVERIFY(run.runUntil([] { return MeasCount >= 10; }, 30000));
    QCOMPARE(run.dialogs.texts(), QStringList());
    if (fault == "silent")
        run.usb->silent = true;
    else if (fault == "unplugged")
        run.usb->plugged = false;
    else
        run.usb->readings.pullCable(2);
    QVERIFY(run.runUntil([] { return iMeasState > 100; }, 15000));
    QCOMPARE(run.dialogs.texts(), QStringList{dialog});
    QCOMPARE(iMeasState, 131);
    QVERIFY(!run.form->TimerGetData->isActive());
    // The tick that ends the run may have taken the text still held; the samples before it are in order.
    QCOMPARE(RealClockRun::repeatedOrBackwards(RealClockRun::acceptedLines().mid(0, MeasCount - 1)), 0);
    QVERIFY(RealClockRun::storedT1Codes().isEmpty());
}

QTEST_MAIN(TestMeasureClock)
#include "tst_measureclock.moc"
