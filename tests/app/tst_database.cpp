// The local database on a real Firebird file: keys, defaults, schema upkeep, the dop row.
#include "app/Database.h"
#include "app/SchemaUpkeep.h"
#include "app/Settings.h"
#include "platform/ProgramFolder.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QtTest>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The test executable started with this switch and a program folder opens that folder's database the
// way the program does, in a process of its own: the engine takes its lock folder once per process.
constexpr const char* kOpenSwitch = "--open-as-program";
// Started with this switch alone, it settles the lock folder the way the program's main() does: before
// any application object, from the folder of the running file.
constexpr const char* kPrepareSwitch = "--prepare-as-program";
// The second user of the machine where the test runs as root: nobody, group nogroup.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// Starts the test executable on @p folder the way the program opens its database, as the second user
// when @p otherUser; @p lockEnv, when given, is the lock folder the environment names. Its exit code.
// @p cLocale: with no locale in the environment at all, the C locale.
// @p said, when given, receives what it printed.
int startAsProgram(const QString& folder, bool otherUser, const QString& lockEnv = {}, bool cLocale = false,
                   QStringList* said = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!lockEnv.isEmpty())
        env.insert("FIREBIRD_LOCK", lockEnv);
    if (cLocale)
        for (const QString& name : env.keys())
            if (name == "LANG" || name == "LANGUAGE" || name.startsWith("LC_"))
                env.remove(name);
    p.setProcessEnvironment(env);
    if (otherUser)
        p.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0)
                _exit(9);
        });
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Started through the running file itself: the second user need not reach the folders the test
    // was built in (a checkout under a home folder that only its owner may enter).
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("/proc/self/exe"), {kOpenSwitch, folder});
    if (!p.waitForFinished(120000))
        return -1;
    if (said)
        *said = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int openAsProgram(const char* folder) {
    platform::setProgramFolder(QString::fromLocal8Bit(folder));
    const QString file = TDatabase::defaultFileName();
    TDatabase::useLockFolderFor(file);
    QString error;
    if (!Db().open(file, &error)) {
        // What the program's message names: the lock folder when that is what refuses this user.
        const QString named = TDatabase::notConnectedName(file);
        fprintf(stderr, "not connected (%s): %s\n", qPrintable(named), qPrintable(error));
        return named == TDatabase::lockFolderFor(file) ? 3 : 1;
    }
    // What the engine keeps in its lock folder while it is connected.
    for (const QString& name : QDir(TDatabase::lockFolderFor(file)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        std::printf("%s\n", qPrintable(name));
    try {
        Db().exec("INSERT INTO groops(groop_name) VALUES(:par_groop_name)", {{"par_groop_name", "g"}});
    } catch (const DbError& e) {
        fprintf(stderr, "not written: %s\n", e.what());
        return 2;
    }
    Db().close();
    return 0;
}
} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Db().close(); }
    void keysExplicitAndAssigned();
    void examDateAndTimeDefault();
    void schemaUpkeepCompletesAndSecondRunAddsNothing();
    void examDatesFollowEveryWrite_data();
    void examDatesFollowEveryWrite();
    void examDatesAddedToOlderFiles_data();
    void examDatesAddedToOlderFiles();
    void dopRowFromSettings();
    void dopRowWithoutSettings();
    void textParametersStoredExactly();
    void missingAndForeignFiles();
    void lockFolderSharedByEveryUserOfTheFile();
    void lockFolderFittedToTheDatabaseAtEveryStart();
    void lockFolderChosenBeforeTheApplicationExists();
    void lockFolderReplacedIsLeftAlone_data();
    void lockFolderReplacedIsLeftAlone();
    void lockFolderFittingTouchesOnlyTheEngineFiles();
    void lockFolderEntriesLeadingOutAreRemoved_data();
    void lockFolderEntriesLeadingOutAreRemoved();
    void folderNameInAnyScriptUnderTheCLocale();
};

void TestDatabase::keysExplicitAndAssigned() {
    testsupport::TestFolder folder;
    QVERIFY(Db().open(folder.databaseFile()));
    Db().exec("INSERT INTO users(user_name,user_sex) VALUES(:par_user_name,1)", {{"par_user_name", "a"}});
    Db().exec("INSERT INTO users(user_id,user_name,user_sex) VALUES(:par_user_id,'b',0)", {{"par_user_id", 50}});
    Db().exec("INSERT INTO users(user_name,user_sex) VALUES('c',0)");
    const auto rows = Db().select("SELECT user_id,user_name FROM users ORDER BY user_id");
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].value(0).toInt(), 1);
    QCOMPARE(rows[1].value(0).toInt(), 50);
    QCOMPARE(rows[2].value(0).toInt(), 51);
    QCOMPARE(Db().scalar("SELECT MAX(user_id) FROM users;").toInt(), 51);
}

void TestDatabase::examDateAndTimeDefault() {
    testsupport::TestFolder folder;
    QVERIFY(Db().open(folder.databaseFile()));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    Db().exec("INSERT INTO exams(user_id) VALUES(1)");
    const auto rows = Db().select("SELECT exam_id, exam_date, exam_time FROM exams");
    QCOMPARE(rows.size(), 1);
    const QDateTime stored(rows[0].value(1).toDate(), rows[0].value(2).toTime());
    QVERIFY(stored >= before);
    QVERIFY(stored <= QDateTime::currentDateTime().addSecs(2));
}

void TestDatabase::schemaUpkeepCompletesAndSecondRunAddsNothing() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    QVERIFY(Db().open(folder.databaseFile()));
    QVERIFY(!Db().probe("SELECT * FROM dop"));
    QVERIFY(!Db().probe("SELECT lb FROM exams"));
    QVERIFY(!Db().probe("SELECT exam_140 FROM exams"));
    CreateDopTable();
    AddSisgsColumn();
    TestAddAllParamToDB();
    UpdateExamsTable();
    AddExamDatesTable();
    for (const char* probe : {"SELECT * FROM dop", "SELECT lb FROM exams", "SELECT SISGS FROM EXAMS",
                              "SELECT exam_1 FROM exams", "SELECT exam_140 FROM exams", "SELECT exam_c1 FROM exams",
                              "SELECT exam_c140 FROM exams", "SELECT MESDATA0 FROM exams",
                              "SELECT MESDATA4 FROM exams", "SELECT EXAM_SKIN FROM exams"})
        QVERIFY2(Db().probe(probe), probe);
    const int columns = Db().scalar("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='EXAMS'").toInt();
    QCOMPARE(columns, 19 + 1 + 1 + 280 + 5 + 1);
    // Few table formats used, so later upkeep has room (Firebird allows 255 per table).
    QVERIFY(Db().scalar("SELECT RDB$FORMAT FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='EXAMS'").toInt() < 20);
    // Print marks default to 0 for rows inserted later.
    Db().exec("INSERT INTO exams(user_id) VALUES(1)");
    QCOMPARE(Db().scalar("SELECT exam_c7 FROM exams").toInt(), 0);
    // A second start finds everything and adds nothing.
    Db().close();
    QVERIFY(Db().open(folder.databaseFile()));
    CreateDopTable();
    AddSisgsColumn();
    TestAddAllParamToDB();
    UpdateExamsTable();
    AddExamDatesTable();
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='EXAMS'").toInt(), columns);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM dop").toInt(), 1);
    QCOMPARE(dialogs.asked.size(), 0);
}

namespace {
using Rows = QList<QVariantList>;
Rows rowsOf(const QString& sql) {
    Rows out;
    for (const QSqlRecord& r : Db().select(sql))
        out << QVariantList{r.value(0), r.value(1), r.value(2)};
    return out;
}
Rows examKeys() { return rowsOf("SELECT exam_id, user_id, exam_date FROM exams ORDER BY exam_id"); }
Rows examDates() { return rowsOf("SELECT exam_id, user_id, exam_date FROM exam_dates ORDER BY exam_id"); }

void completeSchema() {
    CreateDopTable();
    AddSisgsColumn();
    TestAddAllParamToDB();
    UpdateExamsTable();
    AddExamDatesTable();
}

// Three patients' examinations written as plain rows, some on the same day.
void addExams() {
    for (const char* sql : {"INSERT INTO exams(exam_id, user_id, exam_date) VALUES(1, 10, '2024-03-05')",
                            "INSERT INTO exams(exam_id, user_id, exam_date) VALUES(2, 10, '2024-03-05')",
                            "INSERT INTO exams(exam_id, user_id, exam_date, exam_diagn) VALUES(3, 11, '2024-03-06', 'x')",
                            "INSERT INTO exams(user_id, exam_date) VALUES(12, '2023-12-31')",
                            "INSERT INTO exams(user_id) VALUES(NULL)"})
        Db().exec(QString::fromLatin1(sql));
}

// The statements one upkeep step sends.
QStringList statementsOf(void (*step)()) {
    QStringList seen;
    Db().onStatement = [&](const QString& sql) { seen << sql; };
    step();
    Db().onStatement = nullptr;
    return seen;
}
} // namespace

void TestDatabase::examDatesFollowEveryWrite_data() {
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<int>("rows");
    QTest::newRow("inserts, key given and assigned") << QStringList{} << 5;
    QTest::newRow("date moved") << QStringList{"UPDATE exams SET exam_date = '2025-01-01' WHERE exam_id = 1"} << 5;
    QTest::newRow("date cleared") << QStringList{"UPDATE exams SET exam_date = NULL WHERE exam_id = 3"} << 5;
    QTest::newRow("patients merged") << QStringList{"UPDATE exams SET user_id = 11 WHERE user_id = 10"} << 5;
    QTest::newRow("patient set on a row without one") << QStringList{"UPDATE exams SET user_id = 13 WHERE user_id IS NULL"} << 5;
    QTest::newRow("key changed") << QStringList{"UPDATE exams SET exam_id = 40 WHERE exam_id = 2"} << 5;
    QTest::newRow("other columns only") << QStringList{"UPDATE exams SET exam_diagn = 'y', exam_www = 1, exam_sex = 0"} << 5;
    QTest::newRow("one deleted, one added")
        << QStringList{"DELETE FROM exams WHERE exam_id = 2", "INSERT INTO exams(user_id, exam_date) VALUES(10, '2024-03-07')"}
        << 5;
    QTest::newRow("a patient's all deleted") << QStringList{"DELETE FROM exams WHERE user_id = 10"} << 3;
    QTest::newRow("all deleted") << QStringList{"DELETE FROM exams"} << 0;
}

void TestDatabase::examDatesFollowEveryWrite() {
    QFETCH(QStringList, writes);
    QFETCH(int, rows);
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    QVERIFY(Db().open(folder.databaseFile()));
    completeSchema();
    addExams();
    for (const QString& sql : writes)
        Db().exec(sql);
    const Rows keys = examKeys();
    QCOMPARE(keys.size(), rows);
    QCOMPARE(examDates(), keys);
    // A statement that fails on its second row leaves both tables as they were.
    QVERIFY_THROWS_EXCEPTION(DbError, Db().exec("INSERT INTO exams(exam_id, user_id) SELECT 90, 1 FROM RDB$DATABASE "
                                                "UNION ALL SELECT 90, 2 FROM RDB$DATABASE"));
    QCOMPARE(examDates(), keys);
}

void TestDatabase::examDatesAddedToOlderFiles_data() {
    QTest::addColumn<QStringList>("older");
    // A file of an earlier version: neither the table nor its triggers.
    QTest::newRow("no table") << QStringList{"DROP TRIGGER exams_ai", "DROP TRIGGER exams_au", "DROP TRIGGER exams_ad",
                                             "DROP TABLE exam_dates"};
    // A first start that stopped after creating the table: rows that are wrong, no triggers.
    QTest::newRow("table of an interrupted start")
        << QStringList{"DROP TRIGGER exams_ai", "DROP TRIGGER exams_au", "DROP TRIGGER exams_ad", "DROP INDEX idx_exam_dates_date",
                       "DELETE FROM exam_dates WHERE exam_id = 1", "UPDATE exam_dates SET exam_date = '2000-01-01'",
                       "INSERT INTO exam_dates(exam_id, user_id, exam_date) VALUES(77, 1, '2024-03-05')"};
}

void TestDatabase::examDatesAddedToOlderFiles() {
    QFETCH(QStringList, older);
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    QVERIFY(Db().open(folder.databaseFile()));
    // The shipped file has it all, and the upkeep only looks.
    QCOMPARE(statementsOf(AddExamDatesTable).size(), 1);
    CreateDopTable();
    AddSisgsColumn();
    TestAddAllParamToDB();
    UpdateExamsTable();
    addExams();
    for (const QString& sql : older)
        Db().exec(sql);
    Db().close();

    QVERIFY(Db().open(folder.databaseFile()));
    completeSchema();
    QCOMPARE(examDates(), examKeys());
    QCOMPARE(examDates().size(), 5);
    // The triggers are there too, and the date index.
    Db().exec("UPDATE exams SET exam_date = '2025-02-02', user_id = 12 WHERE exam_id = 1");
    Db().exec("DELETE FROM exams WHERE exam_id = 3");
    Db().exec("INSERT INTO exams(user_id, exam_date) VALUES(10, '2024-03-07')");
    QCOMPARE(examDates(), examKeys());
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IDX_EXAM_DATES_DATE'").toInt(), 1);
    // The next start finds it whole and changes nothing.
    Db().close();
    QVERIFY(Db().open(folder.databaseFile()));
    const Rows before = examDates();
    QCOMPARE(statementsOf(AddExamDatesTable).size(), 1);
    QCOMPARE(examDates(), before);
    QCOMPARE(dialogs.asked.size(), 0);
}

void TestDatabase::dopRowFromSettings() {
    testsupport::TestFolder folder;
    // LogoStr2 as an earlier installation wrote it, in the Western code page.
    folder.writeSettings("LogoStr0\r\nClinic \"North\"\r\nLogoStr1Bold\r\nTrue\r\nLogoStr3\r\nLang\r\nLogoStr3Bold\r\nyes\r\n"
                         "LogoStr2\r\nKlinik M\xFCller \xA9 2024\r\n");
    QVERIFY(Db().open(folder.databaseFile()));
    CreateDopTable();
    const DopRow row = ReadDopRow();
    QVERIFY(row.present);
    QCOMPARE(row.lines[0], QString("Clinic \"North\""));
    QCOMPARE(row.lines[1], QString());
    QCOMPARE(row.lines[2], QString::fromUtf8("Klinik Müller © 2024"));
    QCOMPARE(row.lines[3], QString("Lang"));
    QCOMPARE(row.bold[0], false);
    QCOMPARE(row.bold[1], true);
    QCOMPARE(row.bold[3], false); // not a boolean text
    QVERIFY(row.logo.isEmpty());
}

void TestDatabase::dopRowWithoutSettings() {
    testsupport::TestFolder folder;
    QVERIFY(Db().open(folder.databaseFile()));
    CreateDopTable();
    const DopRow row = ReadDopRow();
    QVERIFY(row.present);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(row.lines[i].isEmpty());
        QVERIFY(!row.bold[i]);
    }
}

void TestDatabase::textParametersStoredExactly() {
    testsupport::TestFolder folder;
    QVERIFY(Db().open(folder.databaseFile()));
    const QStringList names = {"O'Brien; DROP TABLE users", "100% _x_", QString(250, QChar(0x0416)),
                               QString::fromUtf8("张伟 Ελένη Анна")};
    for (const QString& n : names)
        Db().exec("INSERT INTO users(user_name,user_sex) VALUES(:par_user_name,0)", {{"par_user_name", n}});
    const auto rows = Db().select("SELECT user_name FROM users ORDER BY user_id");
    QCOMPARE(rows.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(rows[i].value(0).toString(), names[i]);
    QVERIFY_THROWS_EXCEPTION(DbError, Db().exec("SELECT nothing FROM nowhere"));
}

void TestDatabase::missingAndForeignFiles() {
    testsupport::TestFolder folder(false);
    QString error;
    QVERIFY(!Db().open(folder.file("PATIENTWWW_2.FDB"), &error));
    QVERIFY(!QFile::exists(folder.file("PATIENTWWW_2.FDB")));
    QFile junk(folder.file("PATIENTWWW_2.FDB"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    QVERIFY(!Db().open(folder.file("PATIENTWWW_2.FDB"), &error));
    QFile back(folder.file("PATIENTWWW_2.FDB"));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), QByteArray(8192, 'x'));
}

void TestDatabase::lockFolderSharedByEveryUserOfTheFile() {
    testsupport::TestFolder folder;
    const QByteArray dir = QFile::encodeName(folder.path());
    const QByteArray db = QFile::encodeName(folder.databaseFile());
    const bool root = geteuid() == 0;
    // The engine's usual lock folder as another user left it: this user can make nothing in it. It
    // comes in the environment, the way the engine would find its default.
    const QString foreign = folder.file("foreign-lock");
    QVERIFY(QDir().mkdir(foreign));
    QVERIFY(QFile::setPermissions(foreign, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The users of the database share its group, and may write the file and its folder.
    if (root) {
        QCOMPARE(chown(dir.constData(), uid_t(-1), kOtherGroup), 0);
        QCOMPARE(chown(db.constData(), uid_t(-1), kOtherGroup), 0);
    }
    QCOMPARE(chmod(dir.constData(), 0770), 0);
    QCOMPARE(chmod(db.constData(), 0660), 0);

    auto start = [&](bool otherUser) { return startAsProgram(folder.path(), otherUser, foreign); };
    // This user first (root makes the lock folder), then the second user, then this one again.
    QCOMPARE(start(false), 0);
    QCOMPARE(start(root), 0);
    if (root)
        QCOMPARE(start(false), 0);
    // All of them locked beside the database.
    QVERIFY(QDir(foreign).isEmpty());
    QVERIFY(!QDir(TDatabase::lockFolderFor(folder.databaseFile())).isEmpty());
    QCOMPARE(Db().open(folder.databaseFile()), true);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM groops").toInt(), root ? 3 : 2);
}

void TestDatabase::lockFolderFittedToTheDatabaseAtEveryStart() {
    if (geteuid() != 0)
        QSKIP("needs a second user");
    testsupport::TestFolder folder;
    const QByteArray dir = QFile::encodeName(folder.path());
    const QByteArray db = QFile::encodeName(folder.databaseFile());
    const QString lock = TDatabase::lockFolderFor(folder.databaseFile());
    // A program folder of the administrator, which the operators may enter but not write.
    QCOMPARE(chmod(dir.constData(), 0755), 0);
    QCOMPARE(chmod(db.constData(), 0644), 0);
    QCOMPARE(startAsProgram(folder.path(), false), 0);
    struct stat st {};
    QCOMPARE(stat(QFile::encodeName(lock).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    // Later the administrator lets the operators' group write the database.
    QCOMPARE(chown(db.constData(), 0, kOtherGroup), 0);
    QCOMPARE(chmod(db.constData(), 0664), 0);
    // An operator cannot fit root's lock folder: the message names the folder, not the database.
    QCOMPARE(startAsProgram(folder.path(), true), 3);
    // The administrator's next start fits it; from then on the operators share it.
    QCOMPARE(startAsProgram(folder.path(), false), 0);
    QCOMPARE(startAsProgram(folder.path(), true), 0);
    QCOMPARE(stat(QFile::encodeName(lock).constData(), &st), 0);
    QCOMPARE(st.st_gid, kOtherGroup);
    QCOMPARE(st.st_mode & 07777, mode_t(S_ISGID | 0770));
    const QStringList files = QDir(lock).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(!files.isEmpty());
    for (const QString& f : files) {
        QCOMPARE(stat(QFile::encodeName(lock + '/' + f).constData(), &st), 0);
        QVERIFY2(st.st_gid == kOtherGroup && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP), qPrintable(f));
    }
    // And back: the group may no longer write the database, nor the lock folder.
    QCOMPARE(chmod(db.constData(), 0644), 0);
    QCOMPARE(startAsProgram(folder.path(), false), 0);
    QCOMPARE(stat(QFile::encodeName(lock).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(Db().open(folder.databaseFile()), true);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM groops").toInt(), 4);
}

void TestDatabase::lockFolderChosenBeforeTheApplicationExists() {
    testsupport::TestFolder folder;
    // A copy of this executable in the program folder stands for the program.
    const QString exe = folder.file("VORNA_WWW");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), exe));
    QVERIFY(QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("FIREBIRD_LOCK");
    p.setProcessEnvironment(env);
    p.start(exe, {kPrepareSwitch});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(), TDatabase::lockFolderFor(folder.databaseFile()));
    QVERIFY(QFileInfo(TDatabase::lockFolderFor(folder.databaseFile())).isDir());
}

namespace {
// Mode, owner and group of every path given, not following links, and where each link points.
QStringList onDisk(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths) {
        struct stat st {};
        if (lstat(QFile::encodeName(path).constData(), &st) != 0) {
            out << path + " missing";
            continue;
        }
        out << QStringLiteral("%1 %2 %3:%4 %5")
                   .arg(path)
                   .arg(st.st_mode, 0, 8)
                   .arg(st.st_uid)
                   .arg(st.st_gid)
                   .arg(QFileInfo(path).symLinkTarget());
    }
    return out;
}

// The group the administrator gives the database in the fitting tests, which none of the files there
// has before.
constexpr gid_t kDatabaseGroup = 100;

// Makes @p path as the second user's (group root), with @p mode; a folder when @p folder.
void makeForeign(const QString& path, mode_t mode, bool folder = false) {
    const QByteArray p = QFile::encodeName(path);
    if (folder) {
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("content");
    }
    QCOMPARE(chown(p.constData(), kOtherUser, 0), 0);
    QCOMPARE(chmod(p.constData(), mode), 0);
}

// A program folder whose database its operators' group may write (a fitting would give the lock
// folder that group), and beside it the second user's own folder holding a private key.
struct FittingFixture {
    testsupport::TestFolder folder;
    QString lock = TDatabase::lockFolderFor(folder.databaseFile());
    QString other = folder.file("other");
    FittingFixture() {
        const QByteArray db = QFile::encodeName(folder.databaseFile());
        QCOMPARE(chown(db.constData(), 0, kDatabaseGroup), 0);
        QCOMPARE(chmod(db.constData(), 0664), 0);
        makeForeign(other, 0755, true);
        makeForeign(other + "/id_key", 0600);
    }
};
} // namespace

void TestDatabase::lockFolderReplacedIsLeftAlone_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to the second user's folder") << "link";
    QTest::newRow("link to nothing") << "dangling";
    QTest::newRow("second user's file") << "file";
}

void TestDatabase::lockFolderReplacedIsLeftAlone() {
    if (geteuid() != 0)
        QSKIP("needs a second user");
    QFETCH(QString, kind);
    FittingFixture fixture;
    const QString &lock = fixture.lock, &other = fixture.other;
    // Besides the key: a program, a folder and a file of the engine's naming.
    makeForeign(other + "/tool", 0755);
    makeForeign(other + "/sub", 0755, true);
    makeForeign(other + "/fb_lock_0", 0600);
    if (kind == "file")
        makeForeign(lock, 0755);
    else
        QVERIFY(QFile::link(kind == "link" ? other : fixture.folder.file("nothing"), lock));
    const QStringList paths = {lock, other, other + "/id_key", other + "/tool", other + "/sub", other + "/fb_lock_0",
                               fixture.folder.file("nothing")};
    const QStringList before = onDisk(paths);

    // The start ends naming the lock folder, having changed nothing and made nothing.
    QCOMPARE(startAsProgram(fixture.folder.path(), false), 3);
    QCOMPARE(onDisk(paths), before);
    QCOMPARE(QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4);
    if (kind == "file") {
        QFile f(lock);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("content"));
    }
}

void TestDatabase::lockFolderFittingTouchesOnlyTheEngineFiles() {
    if (geteuid() != 0)
        QSKIP("needs a second user");
    FittingFixture fixture;
    const QString &lock = fixture.lock, &other = fixture.other;
    // A real lock folder of the second user's making, holding engine files of theirs, and beside them
    // what is not the engine's: a note, a folder, a link out, a file with a second name elsewhere.
    makeForeign(lock, 0700, true);
    makeForeign(lock + "/fb_lock_0", 0600);
    makeForeign(lock + "/fb12_monitor_0", 0644);
    makeForeign(lock + "/notes", 0600);
    makeForeign(lock + "/fb_sub", 0755, true);
    QVERIFY(QFile::link(other + "/id_key", lock + "/fb_link"));
    makeForeign(lock + "/fb_twin", 0600);
    QCOMPARE(link(QFile::encodeName(lock + "/fb_twin").constData(), QFile::encodeName(other + "/twin").constData()), 0);
    const QStringList untouched = {lock + "/notes", lock + "/fb_sub", other + "/id_key", other + "/twin"};
    const QStringList before = onDisk(untouched);

    QCOMPARE(startAsProgram(fixture.folder.path(), false), 0);
    QCOMPARE(onDisk(untouched), before);
    // The link and the second name at engine names are gone; what they led to is as it was.
    QCOMPARE(onDisk({lock + "/fb_link", lock + "/fb_twin"}),
             (QStringList{lock + "/fb_link missing", lock + "/fb_twin missing"}));
    QFile twin(other + "/twin");
    QVERIFY(twin.open(QIODevice::ReadOnly));
    QCOMPARE(twin.readAll(), QByteArray("content"));
    const QString fitted = QStringLiteral(" %1:%2 ").arg(kOtherUser).arg(kDatabaseGroup);
    QCOMPARE(onDisk({lock, lock + "/fb_lock_0", lock + "/fb12_monitor_0"}),
             (QStringList{lock + " 42770" + fitted, lock + "/fb_lock_0 100660" + fitted,
                          lock + "/fb12_monitor_0 100660" + fitted}));
}

namespace {
// The part of the engine's lock and monitor file names that comes from the database file: the bytes
// of its device and inode numbers, as any user who may see the file can work them out.
QString engineFileId(const QString& file) {
    struct stat st {};
    if (stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    QByteArray raw(reinterpret_cast<const char*>(&st.st_dev), sizeof st.st_dev);
    raw.append(reinterpret_cast<const char*>(&st.st_ino), sizeof st.st_ino);
    return QString::fromLatin1(raw.toHex());
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
}
} // namespace

void TestDatabase::lockFolderEntriesLeadingOutAreRemoved_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("links to root's files") << "link";
    QTest::newRow("links to nothing") << "dangling";
    QTest::newRow("second names of root's files") << "hard";
    QTest::newRow("pipes") << "pipe";
}

void TestDatabase::lockFolderEntriesLeadingOutAreRemoved() {
    if (geteuid() != 0)
        QSKIP("needs a second user");
    QFETCH(QString, kind);
    FittingFixture fixture;
    const QString& lock = fixture.lock;
    // The administrator's first start makes the shared lock folder.
    QCOMPARE(startAsProgram(fixture.folder.path(), false), 0);
    const QString id = engineFileId(fixture.folder.databaseFile());
    const QStringList names = {"fb_init", "fb12_trace", "fb_lock_" + id, "fb12_monitor_" + id};
    // Every name the engine opens there stands, at the next start, for one of root's private files
    // (or a file yet to be made) beside the folder.
    const QString victims = fixture.folder.file("root");
    QVERIFY(QDir().mkdir(victims));
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        const QString victim = victims + '/' + names[i];
        const QByteArray v = QFile::encodeName(victim), at = QFile::encodeName(lock + '/' + names[i]);
        unlink(at.constData());
        if (kind != "dangling") {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("root secret behind " + names[i].toLatin1());
            f.close();
            QCOMPARE(chown(v.constData(), 0, i % 2 ? 0 : kDatabaseGroup), 0);
            QCOMPARE(chmod(v.constData(), 0600), 0);
        }
        if (kind == "hard")
            QCOMPARE(link(v.constData(), at.constData()), 0);
        else if (kind == "pipe")
            QCOMPARE(mkfifo(at.constData(), 0660), 0);
        else
            QCOMPARE(symlink(v.constData(), at.constData()), 0);
        // Put there by a member of the database's group.
        lchown(at.constData(), kOtherUser, kDatabaseGroup);
        paths << victim;
    }
    const QStringList before = onDisk(paths);
    QList<QByteArray> contents;
    for (const QString& p : paths)
        contents << contentOf(p);

    QStringList seen;
    QCOMPARE(startAsProgram(fixture.folder.path(), false, {}, false, &seen), 0);
    // Each name was one the engine used, and none led it out of the folder.
    for (const QString& name : names)
        QVERIFY2(seen.contains(name), qPrintable(name + " not among " + seen.join(' ')));
    QCOMPARE(onDisk(paths), before);
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(contentOf(paths[i]), contents[i]);
    // What stays of the engine's files is its own.
    for (const QString& name : names) {
        struct stat st {};
        if (lstat(QFile::encodeName(lock + '/' + name).constData(), &st) == 0)
            QVERIFY2(S_ISREG(st.st_mode) && st.st_nlink == 1, qPrintable(name));
    }
    QCOMPARE(onDisk({lock}), QStringList{lock + QStringLiteral(" 42770 0:%1 ").arg(kDatabaseGroup)});
}

void TestDatabase::folderNameInAnyScriptUnderTheCLocale() {
    testsupport::TestFolder root(false);
    // A program folder named in three scripts, started with no locale in its environment.
    const QString program = root.file(QString::fromUtf8("Programme ü Ж 名"));
    QVERIFY(QDir().mkdir(program));
    QVERIFY(QFile::copy(testsupport::pristineDatabase(), program + "/PATIENTWWW_2.FDB"));
    QVERIFY(QFile::setPermissions(program + "/PATIENTWWW_2.FDB", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(startAsProgram(program, false, {}, true), 0);
    QVERIFY(QFileInfo(TDatabase::lockFolderFor(program + "/PATIENTWWW_2.FDB")).isDir());
    QVERIFY(Db().open(program + "/PATIENTWWW_2.FDB"));
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM groops").toInt(), 1);
}

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], kPrepareSwitch) == 0) {
        if (!TDatabase::useLockFolderFor(TDatabase::defaultFileName()))
            return 1;
        std::printf("%s\n", qgetenv("FIREBIRD_LOCK").constData());
        return 0;
    }
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kOpenSwitch) == 0)
        return openAsProgram(argv[2]);
    TestDatabase test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_database.moc"
