/*
 * Runs one tick of the measurement timer. MeasureTick guards against re-entry with MeasBusy and
 * hands over to tickSteps. tickSteps waits for a reading, takes AtD and the five temperatures from
 * the device text, checks cables and ranges, and accepts the sample when all six values came
 * through. It then updates the view and either keeps the timer running, ends the run, or stores
 * the finished run through UpdateExamAfterMeas. The returned outcome names the path taken; the
 * device and the window are reached only through TMeasureSource and TMeasureView.
 */
#include "device/MeasureRun.h"

#include "app/UnitGlobalVar.h"
#include "catalogue/NumberFormat.h"
#include "device/DeviceRecords.h"
#include "device/MeasureExam.h"
#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "platform/FormatSettings.h"

#include <QTime>
#include <cmath>

namespace measure {
namespace {
// At most 61 WaitForData calls are made before the tick counts as having no data.
constexpr int kWaits = 61;
// Each channel adds its own decimal digit, so the sum shows which channels failed: T1 and T3 give
// 101, all five give 11111.
constexpr std::array<int, kChannels> kCableFlags = {1, 10, 100, 1000, 10000};

QTime timeOfDay(double dateTime) {
    const double fraction = dateTime - std::floor(dateTime);
    // The day fraction becomes milliseconds, e.g. 0.5 gives 43200000, which is 12:00. The modulo
    // turns a fraction that rounds up to a whole day into midnight rather than an invalid time.
    return QTime::fromMSecsSinceStartOfDay(int(std::lround(fraction * 86400000.0)) % 86400000);
}
} // namespace

QString CableMessage(int flagSum) {
    switch (flagSum) {
    case 1: return QStringLiteral("Check out the blue cable! Continue diagnosis?");
    case 10: return QStringLiteral("Check out the green cable! Continue diagnosis?");
    case 100: return QStringLiteral("Check out the yellow cable! Continue diagnosis?");
    case 1000: return QStringLiteral("Check out the violet cable! Continue diagnosis?");
    case 10000: return QStringLiteral("Check out the red cable! Continue diagnosis?");
    case 11111: return QStringLiteral("Check out the all cable or Bluetooth! Continue diagnosis?");
    // Several failed channels that are not all five, such as 101, get text slot 172.
    default: return Mess(172);
    }
}

void GiveUpRun(TMeasureView& view) {
    // The state goes first: while it says "measuring" the page control refuses to leave the page.
    iMeasState = 131;
    view.ShowMainPage();
    view.ClearPrint();
}

namespace {
TTickOutcome tickSteps(TMeasureSource& source, TMeasureView& view) {
    // 3: wait for data.
    int waits = 0;
    while (!source.DevTextReady() && waits < kWaits) {
        source.WaitForData();
        ++waits;
    }
    // Without data the tick still goes on with whatever text is there, and it ends with the
    // no-data warning in step 12.
    const bool noData = waits >= kWaits;

    // 4
    const QString text = source.DevText();
    // Marks the reading as used, so the next tick waits for a fresh one.
    source.ReadingTaken();
    view.ShowRxCount(source.DevRxCount());
    MeasElapsed = source.Now() - MeasStartTime;
    int taken = 0;

    // 5: AtD; a missing label reads "0" and counts.
    const QString atd = FindValueInStr(text, device::kAtDLabel, 6, false);
    view.ShowAtDText(atd);
    if (!atd.isEmpty()) {
        // If ReplaceDecSepar throws, the exception leaves through MeasureTick's catch.
        AppendAtD(ReplaceDecSepar(atd));
        ++taken;
    }

    // 6: temperatures. t is the one taken last, so a channel whose value cannot be taken is tested with
    // the temperature of the channel before it.
    double t = 0.0;
    int flags = 0;
    for (int c = 0; c < kChannels; ++c) {
        const QString value = FindValueInStr(text, device::kChannelLabels[c], 4, true);
        view.ShowChannelText(c, value);
        bool isInt = false;
        const int v = value.toInt(&isInt, 10);
        const int pos = TempData.ProgT[c];
        // The value goes into the channel's next position without advancing ProgT; it becomes a
        // sample only in step 9.
        if (isInt && pos < kMaxSamples) {
            TempData.T[c][pos] = v;
            t = v / 100.0;
            view.ShowChannelText(c, FixedText(t, 4, 2));
            ++taken;
        }
        // Example: if T2 cannot be taken after T1 read 36.50, t stays 36.5 and no flag is added.
        // If T1 cannot be taken, t is still 0 and 1 is added.
        if (t < 11.0)
            flags += kCableFlags[c];
    }

    // 7: cable check.
    if (flags != 0) {
        const auto r = platform::dialogs().messageBox(CableMessage(flags), QStringLiteral("Error"),
                                                      platform::MsgButtons::YesCancel, platform::MsgIcon::Error);
        if (r == platform::MsgResult::Yes) {
            // Yes restarts the run clock and the temperature page and keeps the timer running.
            MeasStartTime = source.Now();
            view.InitTemperPage();
            MeasBusy = false;
            view.SetTimerEnabled(true);
            return TTickOutcome::CableRestart;
        }
        // The timer first: while it runs, the run is in progress and the page control keeps its page.
        view.SetTimerEnabled(false);
        GiveUpRun(view);
        MeasStartTime = source.Now();
        MeasBusy = false;
        return TTickOutcome::CableGiveUp;
    }

    // 8: range check on the position each channel's next sample takes.
    bool rangeError = false;
    for (int c = 0; c < kChannels; ++c) {
        const int pos = TempData.ProgT[c];
        // The value checked was written in step 6, or left by an earlier tick when this tick's
        // value was not taken. The range 1000..4100 hundredths means 10.00..41.00 degrees.
        const int v = pos < kMaxSamples ? TempData.T[c][pos] : 0;
        if (v < 1000 || v > 4100)
            rangeError = true;
    }

    // 9: acceptance.
    if (taken == 6 && !rangeError && TempData.ProgT[0] < kMaxSamples) {
        const int index = TempData.ProgT[0];
        // All counts advance from T1's position together, which keeps every ProgT equal to
        // ProgT[0].
        for (int c = 0; c < kChannels; ++c)
            ++TempData.ProgT[c];
        MeasTimes[index] = MeasElapsed;
        ++MeasCount;
        view.ShowCountText(platform::longTimeText(timeOfDay(source.Now())) + QLatin1Char(' ') +
                           QString::number(TempData.ProgT[0]));
    }

    // 10, 11
    view.RefillChart();
    view.Progress();
    // Stability is recomputed on every tick, whether or not a sample was accepted.
    view.ShowStability(TemperProsStep(TempData, MeasTimes, bFAR));

    // 12: outcome.
    if (noData) {
        view.SetTimerEnabled(false);
        platform::dialogs().warningDialog(Mess(7));
        GiveUpRun(view);
        return TTickOutcome::NoData;
    }
    if (rangeError) {
        view.SetTimerEnabled(false);
        const auto r = platform::dialogs().messageBox(Mess(101) + QLatin1Char(' ') + Mess(110),
                                                      QString::fromLatin1(kAppTitle), platform::MsgButtons::OKCancel,
                                                      platform::MsgIcon::Error);
        if (r != platform::MsgResult::OK) {
            GiveUpRun(view);
            return TTickOutcome::RangeGiveUp;
        }
        view.SetTimerEnabled(true);
        return TTickOutcome::RangeContinue;
    }
    // Only accepted samples count toward MeasLength. When Stop has set MeasLength to MeasCount,
    // the next tick that reaches this check finishes the run.
    if (MeasCount < MeasLength) {
        view.SetTimerEnabled(true);
        return TTickOutcome::Running;
    }
    view.SetTimerEnabled(false);
    const TAverages a = TemperAtDAverageStep(TempData, AtDData, AtDCount);
    AtDMean = a.atd;
    view.ShowAverages(a);
    // iMeasState 120 marks the run as finished before storing, and it stays so whether or not the
    // store succeeds.
    iMeasState = 120;
    CurrentExam.Stab = StabText();
    QString error;
    if (UpdateExamAfterMeas(AtDMean, TempData.TCalcAver[0], TempData.TCalcAver[1], TempData.TCalcAver[2],
                            TempData.TCalcAver[3], TempData.TCalcAver[4], CurrentExam.Skin, CurrentExam.Stab,
                            &error)) {
        view.ShowStoredExam();
        return TTickOutcome::Stored;
    }
    view.ClearPrint();
    // The run itself gives no sign of this; without a word the operator would take it as stored.
    platform::dialogs().errorDialog(QStringLiteral("The examination was not stored: ") + error);
    return TTickOutcome::StoreFailed;
}
} // namespace

TTickOutcome MeasureTick(TMeasureSource& source, TMeasureView& view) {
    // 1
    view.SetStopEnabled(TempData.ProgT[0] > 10);
    // 2
    if (MeasBusy)
        return TTickOutcome::Busy;
    // While set, MeasBusy makes any tick that starts before this one ends return Busy at once.
    MeasBusy = true;
    iMeasState = 100;
    try {
        const TTickOutcome o = tickSteps(source, view);
        MeasBusy = false;
        return o;
    } catch (...) {
        MeasBusy = false;
        iMeasState = 120;
        throw;
    }
}

} // namespace measure
