// Start-up schema upkeep on a complete database, SaveSettings with 280 selected entries, and the
// settings reads of start-up; the settings figures stand beside the floor of the same work measured
// in the same run (writing the same bytes once, reading the file once).
#include "app/Database.h"
#include "app/SchemaUpkeep.h"
#include "app/Settings.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/MainForm.h"
#include "platform/KeyValueLines.h"
#include "reports/ResultFill.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {
template <class F>
double seconds(F&& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

QByteArray readOnce(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Pairs of keys no program part uses, in front of the program's own, up to @p megabytes; a negative
// figure gives that many megabytes of random bytes instead (most of them no UTF-8), ended by CR LF.
QByteArray filler(int megabytes) {
    QByteArray out;
    const qsizetype size = qsizetype(std::abs(megabytes)) << 20;
    out.reserve(size + 2);
    if (megabytes < 0) {
        out.resize(size);
        QRandomGenerator rng(36);
        rng.fillRange(reinterpret_cast<quint32*>(out.data()), size / 4);
        return out + "\r\n";
    }
    for (int n = 0; out.size() < size; ++n)
        out += "99X" + QByteArray::number(n) + "\r\n*Xfill-fill-fill\r\n";
    return out;
}

// A started main window on a fresh folder whose settings file holds the full selected set, print marks
// of one language and, for Arg(0) other than 0, that many megabytes of filler before them.
struct StartedForm {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    TMainForm form;
    explicit StartedForm(int megabytes) {
        QByteArray content = filler(megabytes);
        for (int k = 1; k <= 280; ++k)
            content += "IPar" + QByteArray::number(k) + "\r\n" + QByteArray::number(k <= 140 ? k : -(k % 25 + 1)) + "\r\n";
        for (int r = 0; r < 175; ++r)
            content += "10X" + QByteArray::number(r) + "\r\n*X\r\n";
        folder.writeSettings(content);
        MainForm = &form;
        form.loginHook = [] { return true; };
        form.FormCreate();
    }
    ~StartedForm() {
        Db().close();
        MainForm = nullptr;
    }
};
} // namespace

static void BM_SchemaUpkeepComplete(benchmark::State& state) {
    testsupport::TestFolder folder;
    Db().open(folder.databaseFile());
    CreateDopTable();
    AddSisgsColumn();
    TestAddAllParamToDB();
    UpdateExamsTable();
    AddExamDatesTable();
    for (auto _ : state) {
        CreateDopTable();
        AddSisgsColumn();
        TestAddAllParamToDB();
        UpdateExamsTable();
        AddExamDatesTable();
    }
    Db().close();
}
BENCHMARK(BM_SchemaUpkeepComplete)->Unit(benchmark::kMillisecond);

// The whole SaveSettings, the database row included.
static void BM_SaveSettingsFullSet(benchmark::State& state) {
    StartedForm s(0);
    for (auto _ : state)
        s.form.SaveSettings();
}
BENCHMARK(BM_SaveSettingsFullSet)->Unit(benchmark::kMillisecond);

// The settings file of SaveSettings (Arg: megabytes of other pairs in the file) against writing the
// same bytes once, the same safe way (temporary file, sync, rename), and against reading them once
// and writing them once.
static void BM_SaveSettingsFile(benchmark::State& state) {
    StartedForm s(int(state.range(0)));
    s.form.WriteSettingsFile();
    const QByteArray bytes = readOnce(SettingsFilePath());
    const QString floorPath = s.folder.file(QStringLiteral("floor.ini"));
    double own = 0, floor = 0, read = 0;
    for (auto _ : state) {
        const double t = seconds([&] { s.form.WriteSettingsFile(); });
        floor += seconds([&] { platform::replaceFileAtomically(floorPath, bytes); });
        read += seconds([&] { benchmark::DoNotOptimize(readOnce(floorPath)); });
        own += t;
        state.SetIterationTime(t);
    }
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    state.counters["ratio"] = own / floor;
    // The old content has to be read before it is rewritten: reading it once and writing it once.
    state.counters["read_write_ms"] = (read + floor) / double(state.iterations()) * 1e3;
    state.counters["ratio_rw"] = own / (read + floor);
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_SaveSettingsFile)->Arg(0)->Arg(20)->Arg(-20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Start-up's reads of the 280 selected-set keys (one batch) against reading the file once.
static void BM_StartupSetReads(benchmark::State& state) {
    StartedForm s(int(state.range(0)));
    const QString path = SettingsFilePath();
    double own = 0, floor = 0;
    for (auto _ : state) {
        QStringList entries;
        const double t = seconds([&] { entries = resultgrid::StoredSetEntries(); });
        floor += seconds([&] { benchmark::DoNotOptimize(readOnce(path)); });
        own += t;
        state.SetIterationTime(t);
        if (entries.size() != 280)
            state.SkipWithError("selected set not read");
    }
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    state.counters["ratio"] = own / floor;
}
BENCHMARK(BM_StartupSetReads)->Arg(0)->Arg(20)->Arg(-20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole start-up (window, database, login skipped) with a small settings file, one of 20 MB and
// one of 200 MB of random bytes.
static void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            testsupport::TestFolder folder;
            testsupport::ScriptedDialogs dialogs;
            QByteArray content = filler(int(state.range(0)));
            folder.writeSettings(content);
            content.clear();
            TMainForm form;
            MainForm = &form;
            form.loginHook = [] { return true; };
            state.ResumeTiming();
            form.FormCreate();
            state.PauseTiming();
            Db().close();
            MainForm = nullptr;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUp)->Arg(0)->Arg(20)->Arg(-200)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
