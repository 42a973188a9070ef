// One sampling tick late in a 720-sample run: the device text taken, the chart refilled from all 720
// accepted samples in its twelve series, progress and the stability step. Reported against the
// one-second tick as "share_of_tick". Then whole runs on the real clock (the soak, below).
#include "app/UnitGlobalVar.h"
#include "app/gui/MainForm.h"
#include "device/DeviceRecords.h"
#include "device/DeviceState.h"
#include "device/MeasureData.h"
#include "device/Stability.h"
#include "platform/FormatSettings.h"
#include "tests/measure/RealClockRun.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>

namespace {
// A run with @p n accepted samples of a warming curve with small ripples.
void fillRun(int n) {
    measure::ResetRun(2);
    for (int c = 0; c < 5; ++c) {
        for (int j = 0; j < n; ++j)
            TempData.T[c][j] = 3300 + int(100 * (1 - std::exp(-j / 120.0))) + (j * 7 + c) % 5;
        TempData.ProgT[c] = n;
    }
    for (int j = 0; j < n; ++j) {
        MeasTimes[j] = j / 86400.0;
        AtDData[j] = 752.31;
    }
    AtDCount = n;
    MeasCount = n;
    MeasLength = 100000; // never completes here
}

void runTicks(benchmark::State& state, bool paint) {
    testsupport::TestFolder folder(false);
    testsupport::ScriptedDialogs dialogs;
    TMainForm form;
    MainForm = &form;
    double clock = 45000.5;
    form.MeasureClock = [&clock] { return clock; };
    form.resize(1200, 800);
    if (paint) {
        form.show();
        form.PageCtrl->setCurrentIndex(1);
    }
    platform::formatSettings() = platform::commaFormatSettings();
    DevText = QStringLiteral("T1 = 3401 T2 = 3402 T3 = 3403 T4 = 3404 T5 = 3405 AtD - 752,31 ");
    DevTextReady = true;
    fillRun(720);
    double total = 0;
    for (auto _ : state) {
        // Back to 720 accepted samples, so every tick refills the same amount.
        for (int c = 0; c < 5; ++c)
            TempData.ProgT[c] = 720;
        MeasCount = 720;
        AtDCount = 720;
        clock += 1.0 / 86400;
        DevTextReady = true; // the poll of this second
        const auto t0 = std::chrono::steady_clock::now();
        form.TimerGetDataTimer();
        if (paint)
            form.Chart->viewport()->repaint();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["share_of_tick"] = total / double(state.iterations()) / 1.0;
    form.TimerGetData->stop();
    MainForm = nullptr;
}
} // namespace

static void BM_SamplingTick720(benchmark::State& state) { runTicks(state, false); }
BENCHMARK(BM_SamplingTick720)->Unit(benchmark::kMillisecond);

static void BM_SamplingTick720WithChartPaint(benchmark::State& state) { runTicks(state, true); }
BENCHMARK(BM_SamplingTick720WithChartPaint)->Unit(benchmark::kMillisecond);

static void BM_TemperPros720(benchmark::State& state) {
    fillRun(720);
    for (auto _ : state) {
        auto v = measure::TemperProsStep(TempData, MeasTimes, false);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_TemperPros720)->Unit(benchmark::kMicrosecond);

// A full 180-sample run on the real clock over a simulated USB device 0.5 % slower and 0.5 % faster than
// the PC, each line up to 20 ms early or late, with a thread spinning on every core: the run's time beside
// its floor (the device's own time for the lines the samples took) and their ratio, and what the operator
// would have met: dialogs, samples that took a line twice or out of order, lines dropped. Three minutes
// each; --benchmark_filter=Tick leaves them out.
namespace {
void soak(benchmark::State& state, double lineIntervalMs) {
    for (auto _ : state) {
        measuretest::BusyMachine busy;
        measuretest::RealClockRun run(lineIntervalMs, 20);
        if (!run.started) {
            state.SkipWithError("the simulated device was not found");
            return;
        }
        const auto t0 = std::chrono::steady_clock::now();
        run.startExamination(0);
        run.runUntil([] { return iMeasState > 100; }, 400000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        const QList<int> lines = measuretest::RealClockRun::acceptedLines();
        const double floor = lines.size() * lineIntervalMs / 1000.0;
        state.counters["samples"] = double(lines.size());
        state.counters["stored"] = double(measuretest::RealClockRun::storedT1Codes().size());
        state.counters["dialogs"] = double(run.dialogs.asked.size());
        state.counters["twice_or_back"] = double(measuretest::RealClockRun::repeatedOrBackwards(lines));
        state.counters["dropped"] = double(measuretest::RealClockRun::skipped(lines));
        state.counters["run_s"] = seconds;
        state.counters["floor_s"] = floor;
        state.counters["ratio"] = floor > 0 ? seconds / floor : 0;
    }
}
} // namespace

static void BM_Run180DeviceSlower(benchmark::State& state) { soak(state, 1005.0); }
BENCHMARK(BM_Run180DeviceSlower)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

static void BM_Run180DeviceFaster(benchmark::State& state) { soak(state, 995.0); }
BENCHMARK(BM_Run180DeviceFaster)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
