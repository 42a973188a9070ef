// A measurement run on the real clock, as a clinic meets it: the started main window over a simulated USB
// device that sends on its own clock (a little slower or faster than the PC's, each line early or late by
// a few milliseconds), on a machine with a thread spinning on every core. T1 of each line carries the
// line's number, so the stored curve shows whether a line was taken twice or out of order. Shared by the
// real-clock test and the soak benchmark.
#pragma once
#include "MainFormFixture.h"

#include "app/gui/Forms.h"
#include "app/gui/MainForm.h"
#include "device/D2XXUnit.h"
#include "device/DeviceState.h"
#include "device/ReadingData.h"
#include "device/sim/DeviceSimulator.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QAction>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace measuretest {

/// Threads that keep every core busy while they live.
class BusyMachine {
public:
    BusyMachine() {
        const int n = std::max(1, QThread::idealThreadCount());
        for (int i = 0; i < n; ++i)
            m_threads.emplace_back([this] {
                volatile double x = 1.0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
            });
    }
    ~BusyMachine() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

/// T1 of line n (n = 0 for the first line after the bridge was opened): one curve code per line.
inline int lineT1(qint64 n) { return 2080 + 10 * int(n); }
inline int lineOfT1(int t1) { return (t1 - 2080) / 10; }

class RealClockRun {
public:
    /// @p lineIntervalMs: the device's second on the PC's clock; @p jitterMs: how early or late a line may come.
    RealClockRun(double lineIntervalMs, int jitterMs) {
        ResetGlobalState();
        ResetDeviceState();
        ResetD2XXUnit(); // no device identified yet
        englishTexts();
        platform::formatSettings() = platform::commaFormatSettings();
        folder.writeSettings(QByteArray());
        usb = &sim.addUsbBridge("VS000042");
        usb->lineIntervalMs = lineIntervalMs;
        usb->jitterMs = jitterMs;
        usb->jitterSeed = quint32(QDateTime::currentMSecsSinceEpoch());
        device::sim::UsbBridge* b = usb;
        usb->readings.setScript([b](qint64 t) {
            device::sim::Sample s;
            s.T = {quint16(lineT1(std::llround(double(t - b->openedAt) / b->lineIntervalMs) - 1)), 3390, 3512, 3498,
                   3301};
            s.AtD = 7523;
            return s;
        });
        sim.install();
        form = startMainForm(started);
        started = started && form->ReadingData->DeviceKind() == dkUSB;
        CreateForms();
        form->resize(1024, 700);
        form->show();
    }
    ~RealClockRun() {
        form->TimerGetData->stop();
        FreeForms();
        form.reset();
        MainForm = nullptr;
        sim.uninstall();
        Db().close();
    }
    RealClockRun(const RealClockRun&) = delete;
    RealClockRun& operator=(const RealClockRun&) = delete;

    /// Starts an examination of a new patient from the examination list's "Add", run length item 0..2.
    void startExamination(int lengthItem) {
        freshPatient();
        form->RefreshExam(true);
        const std::array<QAction*, 3> lengths = {form->int180_, form->int360_, form->int720_};
        lengths[size_t(lengthItem)]->trigger();
        whenNewExamShown(DialogInput{});
        form->ExamAdd_->trigger();
    }

    /// Lets the program run (timers, polls, painting) until @p done or @p ms have passed.
    template <typename Pred> bool runUntil(Pred done, int ms) {
        const QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    /// Device line numbers of the accepted samples, in sample order.
    static QList<int> acceptedLines() {
        QList<int> out;
        for (int j = 0; j < TempData.ProgT[0]; ++j)
            out << lineOfT1(TempData.T[0][j]);
        return out;
    }
    /// Curve codes of T1 as stored in the examination's row.
    static QList<int> storedT1Codes() {
        const auto rows = Db().select(QStringLiteral("SELECT MESDATA0 FROM exams ORDER BY exam_id"));
        QList<int> out;
        if (!rows.isEmpty())
            for (QChar c : rows.last().value(0).toString())
                out << c.unicode();
        return out;
    }
    /// Samples that took the same line as the sample before them, or an earlier one.
    static int repeatedOrBackwards(const QList<int>& lines) {
        int n = 0;
        for (qsizetype i = 1; i < lines.size(); ++i)
            n += lines[i] <= lines[i - 1];
        return n;
    }
    /// Lines the device sent between the first and the last sample that no sample took.
    static int skipped(const QList<int>& lines) {
        return lines.size() < 2 ? 0 : int(lines.last() - lines.first() + 1 - lines.size());
    }

    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    device::sim::RealClock clock;
    device::sim::DeviceSimulator sim{&clock};
    device::sim::UsbBridge* usb = nullptr;
    std::unique_ptr<TMainForm> form;
    bool started = false;
};

} // namespace measuretest
