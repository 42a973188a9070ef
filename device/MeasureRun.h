// One sampling tick of the measurement run, without widgets: the device text and the clock come through
// TMeasureSource, everything shown through TMeasureView, questions through the dialog service. The main
// window implements both interfaces; tests feed texts and time without a device and without real seconds.
#pragma once
#include "device/Stability.h"

#include <QString>

namespace measure {

/// The device reading and the clock of the run.
class TMeasureSource {
public:
    virtual ~TMeasureSource() = default;
    virtual bool DevTextReady() const = 0;
    virtual QString DevText() const = 0;
    /// The tick took the reading: DevTextReady goes false until the next poll brings a new one, so a
    /// tick that comes before that poll waits for it instead of taking the same reading again.
    virtual void ReadingTaken() = 0;
    virtual quint32 DevRxCount() const = 0;
    /// One wait for data: let the window process waiting messages, then block 50 ms.
    virtual void WaitForData() = 0;
    /// The current date-time (day number and fraction).
    virtual double Now() const = 0;
};

/// What a tick shows and switches.
class TMeasureView {
public:
    virtual ~TMeasureView() = default;
    virtual void SetStopEnabled(bool enabled) = 0;
    virtual void ShowRxCount(quint32 count) = 0;
    virtual void ShowAtDText(const QString& text) = 0;
    virtual void ShowChannelText(int channel, const QString& text) = 0;
    virtual void ShowCountText(const QString& text) = 0;
    /// The chart from all accepted samples (TempData, MeasTimes, bFAR).
    virtual void RefillChart() = 0;
    virtual void Progress() = 0;
    virtual void ShowStability(const TStabilityView& view) = 0;
    virtual void ShowAverages(const TAverages& averages) = 0;
    virtual void SetTimerEnabled(bool enabled) = 0;
    /// Page 0 of the main page control.
    virtual void ShowMainPage() = 0;
    /// The result grid and both conclusion editors emptied.
    virtual void ClearPrint() = 0;
    /// The measurement page and the run reset (a restart from nothing).
    virtual void InitTemperPage() = 0;
    /// After the run was stored: page 0, the new examination selected in the list, the list focused.
    virtual void ShowStoredExam() = 0;
};

/// Texts of the cable dialog by the sum of the cable flags.
QString CableMessage(int flagSum);

/// How a tick ended (tests and the main window read it).
enum class TTickOutcome { Busy, CableGiveUp, CableRestart, NoData, RangeGiveUp, RangeContinue, Running, Stored,
                          StoreFailed };

/// One tick of the sampling timer. An error escaping steps 3 to 12 clears MeasBusy, sets iMeasState to
/// 120 and is raised again.
TTickOutcome MeasureTick(TMeasureSource& source, TMeasureView& view);

/// Gives the run up: iMeasState 131, page 0, results emptied.
void GiveUpRun(TMeasureView& view);

} // namespace measure
