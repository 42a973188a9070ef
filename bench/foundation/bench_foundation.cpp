// Start-up schema upkeep on a complete database, and one full SaveSettings with 280 selected entries.
#include "app/Database.h"
#include "app/SchemaUpkeep.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/MainForm.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QApplication>
#include <benchmark/benchmark.h>

static void BM_SchemaUpkeepComplete(benchmark::State& state) {
    testsupport::TestFolder folder;
    Db().open(folder.databaseFile());
    CreateDopTable();
    AddSisgsColumn();
    TestAddAllParamToDB();
    UpdateExamsTable();
    for (auto _ : state) {
        CreateDopTable();
        AddSisgsColumn();
        TestAddAllParamToDB();
        UpdateExamsTable();
    }
    Db().close();
}
BENCHMARK(BM_SchemaUpkeepComplete)->Unit(benchmark::kMillisecond);

static void BM_SaveSettingsFullSet(benchmark::State& state) {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    TMainForm form;
    MainForm = &form;
    form.loginHook = [] { return true; };
    form.FormCreate();
    for (int k = 1; k <= 280; ++k) {
        auto* item = new QListWidgetItem(QString::number(k));
        item->setData(Qt::UserRole, k <= 140 ? k : -((k % 25) + 1));
        form.ListBoxDest->addItem(item);
    }
    for (auto _ : state)
        form.SaveSettings();
    Db().close();
    MainForm = nullptr;
}
BENCHMARK(BM_SaveSettingsFullSet)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
