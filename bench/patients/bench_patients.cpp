// Speed of the patient tree on a large database: 10,000 patients in 200 groups with 50,000
// examinations spread over one year. Measures a full tree refresh, one keystroke of the search
// and the date filter, each on the real main window and a real database file, and beside each the
// floor: the same statements straight through Qt SQL with every row fetched and dropped.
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
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>

namespace {
// Sizes of the generated database. Every patient gets the same number of examinations (see the
// exam loop), so 50,000 over 10,000 means five each.
constexpr int kPatients = 10000;
constexpr int kGroups = 200;
constexpr int kExams = 50000;
// Examination dates run from this day to 364 days after it, so the year filter below, which uses
// exactly that range, takes in every examination.
const QDate kFirstDay(2023, 1, 1);

// Built once by fixture() and shared by every benchmark in this file, so the 60,200 inserts are
// paid once. The window it owns keeps whatever search text or filter mode the previous benchmark
// left.
struct Fixture {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    std::unique_ptr<TMainForm> form;

    // The schema steps run before fill() so that every table exists when rows go in. That includes
    // exam_dates, which fill() checks afterwards. The window is made only after the data is in.
    Fixture() {
        Db().open(folder.databaseFile());
        CreateDopTable();
        AddSisgsColumn();
        TestAddAllParamToDB();
        UpdateExamsTable();
        AddExamDatesTable();
        fill();
        CurLang = 10;
        LangMess[10][39] = QStringLiteral("Patients");
        form = std::make_unique<TMainForm>();
        MainForm = form.get();
        // The window gets its BizyForm here, before it is shown.
        form->BizyForm = new TBizyForm(form.get());
        form->show();
    }
    // The window goes first, then the global pointer is cleared, and the database closes last, so
    // the window never outlives the connection it reads through.
    ~Fixture() {
        form.reset();
        MainForm = nullptr;
        Db().close();
    }

    // Any failed statement ends the whole program, so no figure is ever taken on a partly filled
    // database.
    static void run(QSqlQuery& q) {
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
    }

    // Names from a small set of syllables, so searches hit a realistic share of the patients.
    static QString name(int i) {
        // Example: i = 15 gives last[15 % 14] = "Kowalski" and first[(15 / 14) % 16] = "Maria", so
        // the name is "Kowalski Maria 15". The trailing number makes every name distinct.
        static const char* first[] = {"Anna", "Maria", "Olga", "Peter", "Ivan", "Elena", "Marek", "Jana", "Tomas",
                                      "Sofia", "Adam", "Nina", "Pavel", "Irina", "Lukas", "Vera"};
        static const char* last[] = {"Novak", "Kowalski", "Horvat", "Popescu", "Ivanenko", "Schmidt", "Rossi",
                                     "Varga", "Petrov", "Dvorak", "Kral", "Meyer", "Bianchi", "Nagy"};
        return QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(last[i % 14]), QString::fromLatin1(first[(i / 14) % 16])).arg(i);
    }

    // All inserts run as one step between beginStep() and commitStep(), rather than 60,200
    // separate ones.
    void fill() {
        Db().beginStep();
        QSqlQuery g = Db().prepared(QStringLiteral("INSERT INTO groops(groop_id, groop_name) VALUES(:par_id, :par_name)"), {});
        for (int i = 1; i <= kGroups; ++i) {
            g.bindValue(QStringLiteral(":par_id"), i);
            // Zero padding to three digits makes ORDER BY groop_name sort numerically: "Group 007"
            // comes before "Group 010".
            g.bindValue(QStringLiteral(":par_name"), QStringLiteral("Group %1").arg(i, 3, 10, QLatin1Char('0')));
            run(g);
        }
        QSqlQuery u = Db().prepared(QStringLiteral("INSERT INTO users(user_id, user_name, user_extid, user_groop_id, "
                                                   "user_sex, user_del) VALUES(:par_id, :par_name, '', :par_g, :par_s, 0)"),
                                    {});
        for (int i = 1; i <= kPatients; ++i) {
            u.bindValue(QStringLiteral(":par_id"), i);
            u.bindValue(QStringLiteral(":par_name"), name(i));
            // i % 201 gives 0 to 200. The 49 patients whose id is a multiple of 201 (201 up to
            // 9849) get group 0, which the tree counts with "user_groop_id = 0".
            u.bindValue(QStringLiteral(":par_g"), i % (kGroups + 1)); // some without a group
            u.bindValue(QStringLiteral(":par_s"), i % 2);
            run(u);
        }
        QSqlQuery e = Db().prepared(QStringLiteral("INSERT INTO exams(exam_id, user_id, exam_sex, exam_atd, exam_lsa, "
                                                   "exam_date, exam_time) VALUES(:par_id, :par_u, 1, 400, 33, :par_d, :par_t)"),
                                    {});
        for (int i = 1; i <= kExams; ++i) {
            e.bindValue(QStringLiteral(":par_id"), i);
            // 7919 shares no factor with 10,000, so (i * 7919) % 10000 hits each residue once in
            // every 10,000 consecutive i. With the +1 that covers ids 1 to 10,000, five times each
            // over 50,000 examinations.
            e.bindValue(QStringLiteral(":par_u"), (i * 7919) % kPatients + 1);
            // i % 365 spreads the dates over the whole year, about 137 examinations per day.
            e.bindValue(QStringLiteral(":par_d"), kFirstDay.addDays(i % 365));
            // Times run from 08:00:00 up to 17:59:59, because i % 36000 is at most ten hours less
            // one second.
            e.bindValue(QStringLiteral(":par_t"), QTime(8, 0).addSecs(i % 36000));
            run(e);
        }
        Db().commitStep();
        // The filter reads the copy the triggers keep; it must hold every examination.
        if (Db().scalar(QStringLiteral("SELECT COUNT(*) FROM exam_dates")).toInt() != kExams)
            qFatal("exam_dates does not hold every examination");
    }
};

// Released by main while the application object still exists: the window cannot outlive it.
std::unique_ptr<Fixture> g_fixture;
// The fixture is created lazily inside the first benchmark that needs it, before that benchmark's
// timed loop, so building the database is never counted in a figure.
Fixture& fixture() {
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

// ---- The bare floor: the same statements straight through Qt SQL, rows fetched and dropped ---------

using Params = QList<QPair<QString, QVariant>>;

// Uses the window's own connection, so the floor reads the same file through the same driver and
// cache.
struct Bare {
    QSqlDatabase db = Db().connection();
    void begin() {
        if (!db.transaction())
            qFatal("no transaction");
    }
    void commit() { db.commit(); }
    QSqlQuery prepare(const QString& sql) {
        QSqlQuery q(db);
        // Forward-only, so rows are read once and not kept for scrolling back.
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            qFatal("%s", qPrintable(q.lastError().text()));
        return q;
    }
    // Executes and reads every value of every row; returns the rows and the first column of the last row.
    static int drain(QSqlQuery& q, const Params& params, int* lastFirst = nullptr) {
        for (const auto& p : params)
            q.bindValue(QLatin1Char(':') + p.first, p.second);
        Fixture::run(q);
        // Read once: a record built per row is work the window does not do, so not part of the floor.
        const int columns = q.record().count();
        int rows = 0;
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(q.value(c));
            if (lastFirst)
                *lastFirst = q.value(0).toInt();
            ++rows;
        }
        // Releases the result so the same prepared query can run again. This matters for the
        // per-group count in stepWithGroupCounts.
        q.finish();
        return rows;
    }
    // One statement as its own step.
    int step(const QString& sql, const Params& params = {}) {
        begin();
        QSqlQuery q = prepare(sql);
        const int rows = drain(q, params);
        commit();
        return rows;
    }
    // A statement and, for each of its rows, the count of that group's patients (one step).
    int stepWithGroupCounts(const QString& sql, const Params& params) {
        begin();
        QSqlQuery q = prepare(sql);
        QSqlQuery count = prepare(QStringLiteral("SELECT COUNT(*) FROM users WHERE user_groop_id = :par_user_groop_id;"));
        for (const auto& p : params)
            q.bindValue(QLatin1Char(':') + p.first, p.second);
        Fixture::run(q);
        int rows = 0;
        while (q.next()) {
            const QVariant id = q.value(0);
            benchmark::DoNotOptimize(q.value(1));
            drain(count, {{QStringLiteral("par_user_groop_id"), id}});
            ++rows;
        }
        q.finish();
        commit();
        return rows;
    }
};

// The statements a window action sends, recorded once, so the floor is known to run the same ones.
QStringList statementsOf(const std::function<void()>& action) {
    // Records each distinct SQL text once, in first-seen order. A statement repeated per group
    // therefore appears once. The hook is cleared before returning, so the timed runs do not pay
    // for it.
    QStringList seen;
    Db().onStatement = [&](const QString& sql) {
        if (!seen.contains(sql))
            seen << sql;
    };
    action();
    Db().onStatement = nullptr;
    return seen;
}

// Both lists are sorted copies, so order does not matter but a different count of statements does.
// On any mismatch the program stops and prints both lists.
void requireSame(QStringList actual, QStringList floor, const char* what) {
    actual.sort();
    floor.sort();
    if (actual != floor)
        qFatal("%s: the window sends other statements than the floor:\n%s\n--\n%s", what,
               qPrintable(actual.join(QLatin1Char('\n'))), qPrintable(floor.join(QLatin1Char('\n'))));
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Runs the window action and its floor alternately, so both meet the same machine load; the figure is
// the action, the counters its floor and their ratio.
void measure(benchmark::State& state, const std::function<void()>& action, const std::function<void()>& floor) {
    // The floor runs with timing paused, so the benchmark's own time is the action alone. The
    // counters are per-iteration averages. Example: 12 ms against 4 ms gives a ratio of 3.
    double actionMs = 0, floorMs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        action();
        actionMs += msSince(t0);
        state.PauseTiming();
        const auto t1 = std::chrono::steady_clock::now();
        floor();
        floorMs += msSince(t1);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["ms"] = actionMs / n;
    state.counters["bare_ms"] = floorMs / n;
    state.counters["ratio"] = floorMs > 0 ? actionMs / floorMs : 0;
}

// ---- Tree refresh ------------------------------------------------------------------------------------

void bareRefreshTree() {
    // Two global counts in one transaction. Then the groups, each with its patient count, in one
    // step. Then the count of ungrouped patients as a step of its own.
    Bare b;
    b.begin();
    QSqlQuery users = b.prepare(QStringLiteral("SELECT COUNT(*) FROM users;"));
    Bare::drain(users, {});
    QSqlQuery groups = b.prepare(QStringLiteral("SELECT COUNT(*) FROM groops;"));
    Bare::drain(groups, {});
    b.commit();
    b.stepWithGroupCounts(QStringLiteral("SELECT * FROM groops ORDER BY groop_name;"), {});
    b.step(QStringLiteral("SELECT COUNT(*) FROM users WHERE user_groop_id = 0;"));
}

void BM_RefreshTree(benchmark::State& state) {
    Fixture& f = fixture();
    requireSame(statementsOf([&] { f.form->RefreshTree(); }),
                {"SELECT COUNT(*) FROM users;", "SELECT COUNT(*) FROM groops;", "SELECT * FROM groops ORDER BY groop_name;",
                 "SELECT COUNT(*) FROM users WHERE user_groop_id = :par_user_groop_id;",
                 "SELECT COUNT(*) FROM users WHERE user_groop_id = 0;"},
                "RefreshTree");
    measure(state, [&] { f.form->RefreshTree(); }, bareRefreshTree);
    // Read after the last timed refresh, so it reflects the tree as that refresh built it.
    state.counters["nodes"] = f.form->TreeView->topLevelItemCount();
}
BENCHMARK(BM_RefreshTree)->Unit(benchmark::kMillisecond);

// ---- Search keystroke ----------------------------------------------------------------------------------

QString likeOr(const char* column) {
    // Example for "groop_name": "groop_name LIKE :par_find1 OR groop_name LIKE :par_find2 OR
    // groop_name LIKE :par_find3 OR groop_name LIKE :par_find4".
    QStringList parts;
    for (int i = 1; i <= 4; ++i)
        parts << QStringLiteral("%1 LIKE :par_find%2").arg(QLatin1String(column)).arg(i);
    return parts.join(QStringLiteral(" OR "));
}
const QString kFindGroups = QStringLiteral("SELECT groop_id, groop_name FROM groops WHERE ") + likeOr("groop_name") +
                            QStringLiteral(" ORDER BY groop_name;");
const QString kFindPatients = QStringLiteral("SELECT user_id, user_sex, user_name, user_extid, user_groop_id FROM users "
                                             "WHERE ") +
                              likeOr("user_name") + QLatin1Char(';');

void bareSearch(const QString& typed) {
    Params p;
    // Expects CaseVariants to return at least four variants. The same four patterns are bound to
    // both statements.
    const QStringList variants = patients::CaseVariants(typed);
    for (int i = 0; i < 4; ++i)
        p << qMakePair(QStringLiteral("par_find%1").arg(i + 1), QVariant(patients::ContainsPattern(variants[i])));
    Bare b;
    b.stepWithGroupCounts(kFindGroups, p);
    b.step(kFindPatients, p);
}

// One key released in the search box with the given text typed so far.
void BM_SearchKeystroke(benchmark::State& state, const char* typed) {
    Fixture& f = fixture();
    const QString text = QString::fromLatin1(typed);
    // The text is set before the statements are recorded, so the recording and every timed
    // keystroke use the same search text.
    f.form->EditFind->setText(text);
    requireSame(statementsOf([&] { f.form->EditFindKeyUp(); }),
                {kFindGroups, kFindPatients, "SELECT COUNT(*) FROM users WHERE user_groop_id = :par_user_groop_id;"},
                "search");
    measure(state, [&] { f.form->EditFindKeyUp(); }, [&] { bareSearch(text); });
    state.counters["hits"] = f.form->TreeView->topLevelItemCount();
}
// Each capture times a keystroke with a different text already in the box; the hits counter shows
// how many tree rows it leaves.
BENCHMARK_CAPTURE(BM_SearchKeystroke, one_letter_a, "a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, three_letters_nov, "nov")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, full_name, "Novak Anna 15")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, every_group_gr, "gr")->Unit(benchmark::kMillisecond);

// ---- Date filter ----------------------------------------------------------------------------------------

QString filterStatement(const char* condition) {
    // The inner query groups exam_dates by patient, taking the lowest examination id and the
    // count. The LEFT JOIN then adds the patient columns. For the full year that is 10,000 rows
    // with a count of five each.
    return QStringLiteral("SELECT e.first_exam, e.exam_count, user_id, user_sex, user_name, user_extid, user_groop_id FROM "
                          "(SELECT user_id AS exam_user, MIN(exam_id) AS first_exam, COUNT(*) AS exam_count FROM "
                          "exam_dates WHERE %1 GROUP BY user_id) e LEFT JOIN users u ON u.user_id = e.exam_user;")
        .arg(QLatin1String(condition));
}
const QString kFilterPeriod = filterStatement("exam_date >= :par_date_from AND exam_date <= :par_date_till");
const QString kFilterDay = filterStatement("exam_date = :par_date_from");

void BM_DateFilterYear(benchmark::State& state) {
    Fixture& f = fixture();
    // Period mode is chosen before the dates are set and the statements recorded, so the window
    // sends the two-date form of the filter.
    f.form->RBtnPreriodClick();
    f.form->DateTimeFilterPacientsFrom->setDate(kFirstDay);
    f.form->DateTimeFilterPacientsTill->setDate(kFirstDay.addDays(364));
    const Params p{{"par_date_from", kFirstDay}, {"par_date_till", kFirstDay.addDays(364)}};
    requireSame(statementsOf([&] { f.form->BtnFilterClick(); }), {kFilterPeriod}, "filter");
    measure(state, [&] { f.form->BtnFilterClick(); }, [&] { Bare().step(kFilterPeriod, p); });
    state.counters["patients"] = f.form->TreeView->topLevelItemCount();
}
BENCHMARK(BM_DateFilterYear)->Unit(benchmark::kMillisecond);

void BM_DateFilterDay(benchmark::State& state) {
    Fixture& f = fixture();
    // Day mode sends the single-date statement, so only the From date matters.
    f.form->RBtnDayClick();
    f.form->DateTimeFilterPacientsFrom->setDate(kFirstDay.addDays(100));
    const Params p{{"par_date_from", kFirstDay.addDays(100)}};
    requireSame(statementsOf([&] { f.form->BtnFilterClick(); }), {kFilterDay}, "filter");
    measure(state, [&] { f.form->BtnFilterClick(); }, [&] { Bare().step(kFilterDay, p); });
    state.counters["patients"] = f.form->TreeView->topLevelItemCount();
}
BENCHMARK(BM_DateFilterDay)->Unit(benchmark::kMillisecond);
} // namespace

// The offscreen platform must be set before the application object exists, so the window can be
// shown without a display.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::formatSettings() = platform::pointFormatSettings();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixture is released here, before app is destroyed at the end of main.
    g_fixture.reset();
    return 0;
}
