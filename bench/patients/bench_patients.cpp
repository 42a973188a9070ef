// Speed of the patient tree on a large database: 10,000 patients in 200 groups with 50,000
// examinations spread over one year. Measures a full tree refresh, one keystroke of the search
// and the date filter over the whole year, each on the real main window and a real database file.
#include "app/Database.h"
#include "app/Patients.h"
#include "app/SchemaUpkeep.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/MainForm.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
constexpr int kPatients = 10000;
constexpr int kGroups = 200;
constexpr int kExams = 50000;
const QDate kFirstDay(2023, 1, 1);

struct Fixture {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    std::unique_ptr<TMainForm> form;

    Fixture() {
        Db().open(folder.databaseFile());
        CreateDopTable();
        AddSisgsColumn();
        TestAddAllParamToDB();
        UpdateExamsTable();
        fill();
        CurLang = 10;
        LangMess[10][39] = QStringLiteral("Patients");
        form = std::make_unique<TMainForm>();
        MainForm = form.get();
        form->BizyForm = new TBizyForm(form.get());
        form->show();
    }
    ~Fixture() {
        form.reset();
        MainForm = nullptr;
        Db().close();
    }

    static void run(QSqlQuery& q) {
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
    }

    // Names from a small set of syllables, so searches hit a realistic share of the patients.
    static QString name(int i) {
        static const char* first[] = {"Anna", "Maria", "Olga", "Peter", "Ivan", "Elena", "Marek", "Jana", "Tomas",
                                      "Sofia", "Adam", "Nina", "Pavel", "Irina", "Lukas", "Vera"};
        static const char* last[] = {"Novak", "Kowalski", "Horvat", "Popescu", "Ivanenko", "Schmidt", "Rossi",
                                     "Varga", "Petrov", "Dvorak", "Kral", "Meyer", "Bianchi", "Nagy"};
        return QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(last[i % 14]), QString::fromLatin1(first[(i / 14) % 16])).arg(i);
    }

    void fill() {
        Db().beginStep();
        QSqlQuery g = Db().prepared(QStringLiteral("INSERT INTO groops(groop_id, groop_name) VALUES(:par_id, :par_name)"), {});
        for (int i = 1; i <= kGroups; ++i) {
            g.bindValue(QStringLiteral(":par_id"), i);
            g.bindValue(QStringLiteral(":par_name"), QStringLiteral("Group %1").arg(i, 3, 10, QLatin1Char('0')));
            run(g);
        }
        QSqlQuery u = Db().prepared(QStringLiteral("INSERT INTO users(user_id, user_name, user_extid, user_groop_id, "
                                                   "user_sex, user_del) VALUES(:par_id, :par_name, '', :par_g, :par_s, 0)"),
                                    {});
        for (int i = 1; i <= kPatients; ++i) {
            u.bindValue(QStringLiteral(":par_id"), i);
            u.bindValue(QStringLiteral(":par_name"), name(i));
            u.bindValue(QStringLiteral(":par_g"), i % (kGroups + 1)); // some without a group
            u.bindValue(QStringLiteral(":par_s"), i % 2);
            run(u);
        }
        QSqlQuery e = Db().prepared(QStringLiteral("INSERT INTO exams(exam_id, user_id, exam_sex, exam_atd, exam_lsa, "
                                                   "exam_date, exam_time) VALUES(:par_id, :par_u, 1, 400, 33, :par_d, :par_t)"),
                                    {});
        for (int i = 1; i <= kExams; ++i) {
            e.bindValue(QStringLiteral(":par_id"), i);
            e.bindValue(QStringLiteral(":par_u"), (i * 7919) % kPatients + 1);
            e.bindValue(QStringLiteral(":par_d"), kFirstDay.addDays(i % 365));
            e.bindValue(QStringLiteral(":par_t"), QTime(8, 0).addSecs(i % 36000));
            run(e);
        }
        Db().commitStep();
    }
};

// Released by main while the application object still exists: the window cannot outlive it.
std::unique_ptr<Fixture> g_fixture;
Fixture& fixture() {
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void BM_RefreshTree(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        f.form->RefreshTree();
    state.counters["nodes"] = f.form->TreeView->topLevelItemCount();
}
BENCHMARK(BM_RefreshTree)->Unit(benchmark::kMillisecond);

// One key released in the search box with the given text typed so far.
void BM_SearchKeystroke(benchmark::State& state, const char* typed) {
    Fixture& f = fixture();
    f.form->EditFind->setText(QString::fromLatin1(typed));
    for (auto _ : state)
        f.form->EditFindKeyUp();
    state.counters["hits"] = f.form->TreeView->topLevelItemCount();
}
BENCHMARK_CAPTURE(BM_SearchKeystroke, one_letter_a, "a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, three_letters_nov, "nov")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, full_name, "Novak Anna 15")->Unit(benchmark::kMillisecond);

void BM_DateFilterYear(benchmark::State& state) {
    Fixture& f = fixture();
    f.form->RBtnPreriodClick();
    f.form->DateTimeFilterPacientsFrom->setDate(kFirstDay);
    f.form->DateTimeFilterPacientsTill->setDate(kFirstDay.addDays(364));
    for (auto _ : state)
        f.form->BtnFilterClick();
    state.counters["patients"] = f.form->TreeView->topLevelItemCount();
}
BENCHMARK(BM_DateFilterYear)->Unit(benchmark::kMillisecond);

// The two database steps of the year filter without the window.
void BM_DateFilterYearCount(benchmark::State& state) {
    fixture();
    const patients::ExamDateFilter f{true, kFirstDay, kFirstDay.addDays(364)};
    for (auto _ : state)
        benchmark::DoNotOptimize(patients::CountFilterExams(f));
}
BENCHMARK(BM_DateFilterYearCount)->Unit(benchmark::kMillisecond);

void BM_DateFilterYearPatients(benchmark::State& state) {
    fixture();
    const patients::ExamDateFilter f{true, kFirstDay, kFirstDay.addDays(364)};
    for (auto _ : state) {
        int n = 0;
        patients::ForEachFilterPatient(f, [&](const patients::PatientRow&) { ++n; });
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_DateFilterYearPatients)->Unit(benchmark::kMillisecond);

void BM_DateFilterDay(benchmark::State& state) {
    Fixture& f = fixture();
    f.form->RBtnDayClick();
    f.form->DateTimeFilterPacientsFrom->setDate(kFirstDay.addDays(100));
    for (auto _ : state)
        f.form->BtnFilterClick();
    state.counters["patients"] = f.form->TreeView->topLevelItemCount();
}
BENCHMARK(BM_DateFilterDay)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::formatSettings() = platform::pointFormatSettings();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture.reset();
    return 0;
}
