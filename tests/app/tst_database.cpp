// The local database on a real Firebird file: keys, defaults, schema upkeep, the dop row.
#include "app/Database.h"
#include "app/SchemaUpkeep.h"
#include "app/Settings.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QtTest>

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Db().close(); }
    void keysExplicitAndAssigned();
    void examDateAndTimeDefault();
    void schemaUpkeepCompletesAndSecondRunAddsNothing();
    void dopRowFromSettings();
    void dopRowWithoutSettings();
    void textParametersStoredExactly();
    void missingAndForeignFiles();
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
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='EXAMS'").toInt(), columns);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM dop").toInt(), 1);
    QCOMPARE(dialogs.asked.size(), 0);
}

void TestDatabase::dopRowFromSettings() {
    testsupport::TestFolder folder;
    folder.writeSettings("LogoStr0\r\nClinic \"North\"\r\nLogoStr1Bold\r\nTrue\r\nLogoStr3\r\nLang\r\nLogoStr3Bold\r\nyes\r\n");
    QVERIFY(Db().open(folder.databaseFile()));
    CreateDopTable();
    const DopRow row = ReadDopRow();
    QVERIFY(row.present);
    QCOMPARE(row.lines[0], QString("Clinic \"North\""));
    QCOMPARE(row.lines[1], QString());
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

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
