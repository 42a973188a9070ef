// The calculation request, the storing of its reply and the import of the service's cards and
// examinations, on a real database file and, for the import, against the stand-in service.
#include "app/Database.h"
#include "app/SchemaUpkeep.h"
#include "lang/LangMess.h"
#include "platform/FileAttributes.h"
#include "platform/FormatSettings.h"
#include "service/ServiceCalc.h"
#include "service/ServiceClient.h"
#include "service/ServiceImport.h"
#include "service/ServiceText.h"
#include "tests/service/StandInFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <limits>

using namespace servicetest;

namespace {
// One entry of a reply's "exam" array, every member a text: the tests below show id "5" landing in
// column exam_5, its value in that column and its mark "c" in exam_c5.
QJsonObject item(const QString& id, const QString& val, const QString& c) {
    return QJsonObject{{"id", id}, {"val", val}, {"c", c}};
}

// A well-formed calculation reply: an empty "error", the conclusion "pods" in escaped form
// (decoded on storing, so "%20" becomes a blank) and the entries to store.
QJsonObject reply(const QString& pods, const QJsonArray& exam) {
    return QJsonObject{{"error", ""}, {"pods", pods}, {"exam", exam}};
}

// QList::value(0) gives an empty QSqlRecord when no row has that key, so a missing examination
// reads as null columns rather than failing here.
QSqlRecord examRow(int id) {
    const auto rows = Db().select("SELECT * FROM exams WHERE exam_id = :par_exam_id", {{"par_exam_id", id}});
    return rows.value(0);
}

/// The examination of patient @p userId taken on @p date (the import files it under a key of its own).
QSqlRecord examOn(int userId, const QDate& date) {
    // The import keys examinations itself, so a test can't look one up by the service's id;
    // patient and date pick it out. No match gives an empty record.
    return Db()
        .select("SELECT * FROM exams WHERE user_id = :par_user_id AND exam_date = :par_date",
                {{"par_user_id", userId}, {"par_date", date}})
        .value(0);
}

} // namespace

// Each test opens its own copy of a database file that has been through schema upkeep once. init
// and cleanup reset the number format, the language and the open connection, which several tests
// change.
class TestServiceCalc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requestJsonByteForByte();
    void storeSkipsIdsOutsideAndKeepsSign();
    void emptyExamArrayStillMarksCalculated();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void malformedRepliesStoreNothing_data();
    void malformedRepliesStoreNothing();
    void resetAndEmptyDatabase();
    void importCards();
    void importLeavesKeysForNewRecords();
    void controlCharactersNeverStored();
    void everyImportedTextCleaned_data();
    void everyImportedTextCleaned();
    void importStopsAtFirstFailure_data();
    void importStopsAtFirstFailure();

private:
    int insertExam(int userId, const QString& podsk = QString());
    TServiceClient* loggedInClient(calcstandin::CalcStandIn& s, QString* token);

    // Outlives every test: it holds the upkept template that init copies from.
    QTemporaryDir m_templateDir;
    QString m_template;
    // The folder of the current test; reset in cleanup after the database is closed.
    std::unique_ptr<testsupport::TestFolder> m_folder;
};

// The upkeep runs once on a scratch folder's database while a ScriptedDialogs is in scope. The
// connection is closed before the file is copied, so the template is the complete file on disk.
void TestServiceCalc::initTestCase() {
    // Schema upkeep once; every test starts from a copy of the upkept file.
    testsupport::TestFolder t;
    testsupport::ScriptedDialogs dialogs;
    QVERIFY(Db().open(t.databaseFile()));
    CreateDopTable();
    AddSisgsColumn();
    TestAddAllParamToDB();
    UpdateExamsTable();
    Db().close();
    m_template = m_templateDir.filePath("upkept.fdb");
    QVERIFY(QFile::copy(t.databaseFile(), m_template));
}

// The copy is made writable before it is opened, because every test writes to it. The point format
// and language 10 are set again here because requestJsonByteForByte and importCards change both.
// The "ln":"10" in the request JSON comes from this CurLang.
void TestServiceCalc::init() {
    m_folder = std::make_unique<testsupport::TestFolder>(false);
    QVERIFY(QFile::copy(m_template, m_folder->databaseFile()));
    platform::setReadOnly(m_folder->databaseFile(), false);
    QVERIFY(Db().open(m_folder->databaseFile()));
    platform::formatSettings() = platform::pointFormatSettings();
    CurLang = 10;
}

// Closing first means the folder is never removed under an open database file.
void TestServiceCalc::cleanup() {
    Db().close();
    m_folder.reset();
}

// Every examination made here has exam_lsa 36.6, exam_5 3.5 and mark 0, so a test can see whether
// a reply changed them. MAX(exam_id) is taken as the new row's key, which holds only while this
// insert produced the highest key.
int TestServiceCalc::insertExam(int userId, const QString& podsk) {
    Db().exec("INSERT INTO exams (user_id, exam_sex, exam_lsa, exam_podsk, exam_5, exam_c5) "
              "VALUES (:par_user_id, 1, 36.6, :par_podsk, 3.5, 0)",
              {{"par_user_id", userId}, {"par_podsk", podsk}});
    return Db().scalar("SELECT MAX(exam_id) FROM exams").toInt();
}

// Worked numbers: "date" 46086 is the day count of 2026-03-05 from 1899-12-30, and "time" is
// 9:15:30 as a fraction of a day, 33330 / 86400 = 0.385763888888889. The second argument gives
// "si":"1", user 7 gives "progid" and "name", and the name is the percent-encoded UTF-8 of its
// letters. Texts are quoted, while temperatures and date/time are bare numbers.
void TestServiceCalc::requestJsonByteForByte() {
    Db().exec("INSERT INTO users (user_id, user_name, user_sex) VALUES (7, :par_name, 1)",
              {{"par_name", QString::fromUtf8("Иван Petrov")}});
    Db().exec("INSERT INTO exams (exam_id, user_id, exam_sex, exam_age, exam_weight, exam_pulse, exam_breath, "
              "EXAM_SKIN, exam_www, exam_atd, exam_lsa, exam_psa, exam_lpv, exam_ppv, exam_abd, lb, exam_stab, "
              "exam_date, exam_time) VALUES (11, 7, 1, 45, 80, 72, 16, 1, 0, 745.5, 36.6, 36.4, 35.9, 36.05, 36.8, "
              "0, '12345', :par_date, :par_time)",
              {{"par_date", QDate(2026, 3, 5)}, {"par_time", QTime(9, 15, 30)}});
    platform::formatSettings() = platform::commaFormatSettings(); // numbers are written with "." all the same
    QCOMPARE(GetStrForWWWCalc(11, 1).text(),
             QByteArray(R"({"sex":"1","age":"45","weight":"80","pulse":"72","breath":"16","skin":"1","ln":"10",)"
                        R"("si":"1","www":"0","pc":"140","atd":745.5,"lsa":36.6,"psa":36.4,"lpv":35.9,"ppv":36.05,)"
                        R"("abd":36.8,"lb":0,"stab":"12345","date":46086,"time":0.385763888888889,"progid":"7",)"
                        R"("name":"%D0%98%D0%B2%D0%B0%D0%BD%20Petrov"})"));

    // NULL columns give empty texts and zero numbers; a double quote in a text is escaped.
    Db().exec("INSERT INTO exams (exam_id, user_id, exam_stab, exam_date, exam_time) "
              "VALUES (12, 99, :par_stab, '2026-03-05', '00:00:00')",
              {{"par_stab", "1\"2"}});
    // User 99 has no row in users, so the object ends at "time" with no "progid" or "name". "si"
    // follows the argument 0, and midnight gives "time":0.
    QCOMPARE(GetStrForWWWCalc(12, 0).text(),
             QByteArray(R"({"sex":"","age":"","weight":"","pulse":"","breath":"","skin":"","ln":"10","si":"0",)"
                        R"("www":"0","pc":"140","atd":0,"lsa":0,"psa":0,"lpv":0,"ppv":0,"abd":0,"lb":0,)"
                        R"("stab":"1\"2","date":46086,"time":0})"));
    // The object goes in one header line: a stored text with a line break of any kind goes on one line.
    Db().exec("UPDATE exams SET exam_stab = :par_stab WHERE exam_id = 12",
              {{"par_stab", QString("1") + QChar(0x2028) + "2\r\n3" + QChar(0x85) + "4"}});
    // U+2028, the CR LF pair and U+0085 each become one blank, so "\r\n" gives one blank and not
    // two.
    QVERIFY(GetStrForWWWCalc(12, 0).text().contains(R"("stab":"1 2 3 4")"));
    // Both key 0 and a key with no row give the empty object.
    QCOMPARE(GetStrForWWWCalc(0, 0).text(), QByteArray("{}"));
    QCOMPARE(GetStrForWWWCalc(404, 0).text(), QByteArray("{}"));
}

// Trace of the reply: ids "0" and "141" are passed over without an error, while 5, 140 and 7 are
// stored. "-12,5" with a comma is read as -12.5 with its sign, and "9999,99" as 9999.99. The
// decoded conclusion keeps its SQL-looking text as plain data, and the row count stays 1. SISGS
// takes the second argument (1 here, 0 in the next test).
void TestServiceCalc::storeSkipsIdsOutsideAndKeepsSign() {
    const int id = insertExam(1);
    const QString pods = "Line%201%0A%u0418%3Cb%3E'); DELETE FROM exams; --";
    int asked = 0;
    const int r = UpdateExamAfterWWWCalc(id, 1,
                                         reply(pods, {item("0", "1", "1"), item("5", "-12,5", "1"),
                                                      item("141", "9", "1"), item("140", "7.25", "0"),
                                                      item("7", "9999,99", "0")}),
                                         [&] { return ++asked, true; });
    QCOMPARE(r, 0);
    QCOMPARE(asked, 0); // nothing stored before: no question
    const QSqlRecord row = examRow(id);
    QCOMPARE(row.value("exam_www").toInt(), 1);
    QCOMPARE(row.value("SISGS").toInt(), 1);
    QCOMPARE(row.value("exam_5").toDouble(), -12.5);
    QCOMPARE(row.value("exam_c5").toInt(), 1);
    QCOMPARE(row.value("exam_140").toDouble(), 7.25);
    QCOMPARE(row.value("exam_7").toDouble(), 9999.99);
    QVERIFY(row.value("exam_1").isNull());
    QCOMPARE(row.value("exam_podsk").toString(), QString::fromUtf8("Line 1\nИ<b>'); DELETE FROM exams; --"));
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), 1);
    // Key 0 is answered with -1. The empty callback is never needed there.
    QCOMPARE(UpdateExamAfterWWWCalc(0, 1, reply("", {}), {}), -1);
}

void TestServiceCalc::emptyExamArrayStillMarksCalculated() {
    const int id = insertExam(1);
    QCOMPARE(UpdateExamAfterWWWCalc(id, 0, reply("Only%20text", {}), {}), 0);
    const QSqlRecord row = examRow(id);
    QCOMPARE(row.value("exam_www").toInt(), 1);
    QCOMPARE(row.value("SISGS").toInt(), 0);
    QCOMPARE(row.value("exam_podsk").toString(), QString("Only text"));
    QCOMPARE(row.value("exam_5").toDouble(), 3.5);
}

// The callback's answer decides only the conclusion: "OK" takes the new text, "Cancel" keeps
// "old".
void TestServiceCalc::overwriteQuestion_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("podsk");
    QTest::newRow("OK") << true << "new";
    QTest::newRow("Cancel") << false << "old";
}

// A stored conclusion ("old") makes the callback run exactly once. The value for exam_5 and the
// calculated mark are written whichever way it answers.
void TestServiceCalc::overwriteQuestion() {
    QFETCH(bool, ok);
    QFETCH(QString, podsk);
    const int id = insertExam(1, "old");
    int asked = 0;
    QCOMPARE(UpdateExamAfterWWWCalc(id, 1, reply("new", {item("5", "8.5", "1")}), [&] { return ++asked, ok; }), 0);
    QCOMPARE(asked, 1);
    const QSqlRecord row = examRow(id);
    QCOMPARE(row.value("exam_podsk").toString(), podsk);
    QCOMPARE(row.value("exam_5").toDouble(), 8.5);
    QCOMPARE(row.value("exam_www").toInt(), 1);
}

// Every row but the first three puts a valid item first. Nothing of it being stored shows that the
// whole reply is rejected, not just the bad entry. "10000" is refused where "9999,99" was
// accepted, so the column's range is checked.
void TestServiceCalc::malformedRepliesStoreNothing_data() {
    QTest::addColumn<QJsonObject>("bad");
    const QJsonObject good = item("5", "1.5", "1");
    QTest::newRow("pods missing") << QJsonObject{{"exam", QJsonArray{good}}};
    QTest::newRow("pods an object") << QJsonObject{{"pods", QJsonObject{}}, {"exam", QJsonArray{good}}};
    QTest::newRow("exam missing") << QJsonObject{{"pods", "x"}};
    QTest::newRow("exam an object") << QJsonObject{{"pods", "x"}, {"exam", QJsonObject{}}};
    QTest::newRow("item not an object") << reply("x", {good, 5});
    QTest::newRow("id not a number") << reply("x", {good, item("5; DROP TABLE exams", "1", "1")});
    QTest::newRow("id missing") << reply("x", {good, QJsonObject{{"val", "1"}, {"c", "1"}}});
    QTest::newRow("val a lone minus") << reply("x", {good, item("6", "-", "1")});
    QTest::newRow("val words") << reply("x", {good, item("6", "1);DELETE", "1")});
    QTest::newRow("val an array") << reply("x", {good, QJsonObject{{"id", "6"}, {"val", QJsonArray{}}, {"c", "1"}}});
    QTest::newRow("val too large for the column") << reply("x", {good, item("6", "10000", "1")});
    QTest::newRow("mark not a number") << reply("x", {good, item("6", "1", "X")});
    QTest::newRow("mark missing") << reply("x", {good, QJsonObject{{"id", "6"}, {"val", "1"}}});
}

// The reply must throw a std::exception and leave the row as insertExam made it. SISGS stays NULL
// because insertExam never sets it.
void TestServiceCalc::malformedRepliesStoreNothing() {
    QFETCH(QJsonObject, bad);
    const int id = insertExam(1, "old");
    bool asked = false;
    bool threw = false;
    try {
        UpdateExamAfterWWWCalc(id, 1, bad, [&] { return asked = true; });
    } catch (const std::exception&) {
        threw = true;
    }
    const QSqlRecord row = examRow(id);
    QVERIFY(threw);
    QCOMPARE(row.value("exam_www").toInt(), 0);
    QVERIFY(row.value("SISGS").isNull());
    QCOMPARE(row.value("exam_5").toDouble(), 3.5);
    QCOMPARE(row.value("exam_podsk").toString(), QString("old"));
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), 1);
}

// A fresh copy counts as empty, and one patient row is enough to make it not empty.
// ResetExamResults zeroes the calculated mark, SISGS, the results and their marks, and clears the
// conclusion and exam_diagn.
void TestServiceCalc::resetAndEmptyDatabase() {
    QVERIFY(DataBaseEmpty());
    Db().exec("INSERT INTO users (user_id, user_name, user_sex) VALUES (3, 'x', 0)");
    QVERIFY(!DataBaseEmpty());
    const int id = insertExam(3, "hint");
    QCOMPARE(UpdateExamAfterWWWCalc(id, 1, reply("p", {item("140", "5", "1")}), [] { return true; }), 0);
    Db().exec("UPDATE exams SET exam_diagn = 'c' WHERE exam_id = :par_id", {{"par_id", id}});
    ResetExamResults(id, 0);
    const QSqlRecord row = examRow(id);
    QCOMPARE(row.value("exam_www").toInt(), 0);
    QCOMPARE(row.value("SISGS").toInt(), 0);
    for (const char* col : {"exam_5", "exam_140", "exam_c1", "exam_c140"})
        QCOMPARE(row.value(col).toDouble(), 0.0);
    QCOMPARE(row.value("exam_podsk").toString(), QString());
    QCOMPARE(row.value("exam_diagn").toString(), QString());
    QCOMPARE(row.value("exam_lsa").toDouble(), 36.6); // measured values stay
}

TServiceClient* TestServiceCalc::loggedInClient(calcstandin::CalcStandIn& s, QString* token) {
    const QString ca = m_folder->file("ca.pem");
    writeFile(ca, trustedAuthority().cert);
    auto* c = new TServiceClient(this);
    c->setBaseAddress(addressOf(s));
    c->setExtraCaFile(ca);
    c->addHeader("AuthUsername", "001234");
    c->addHeader("AuthPassword", s.password);
    *token = TokenFromSetCookie(c->get("/login").setCookie).value_or(QString());
    return c;
}

namespace {
// A "/gexs" reply body with temperatures written in several styles. importCards shows "36,4"
// stored as 36.4 and "36 8" as 36.8. "weight" is a JSON number, not a text. Leaving out "skin"
// stores EXAM_SKIN 0.
QJsonObject details(const char* lsa, bool withSkin = true) {
    QJsonObject o{{"age", "34"},   {"weight", 61},    {"pulse", "72"}, {"breath", "16"}, {"si", "0"},
                  {"lsa", lsa},    {"psa", "36,4"},   {"lpv", "35.9"}, {"ppv", "36"},    {"ab", "36 8"},
                  {"atd", "745"},  {"stab", "11111"}, {"skin", "1"}};
    if (!withSkin)
        o.remove("skin");
    return o;
}
} // namespace

// Traced: card "" is never asked for, and card 7 already exists locally and keeps "Local name".
// 501 is stored once, so StoredCards is 1. Of the four rows, local exam 40 stays at 33.3 and the
// three imported ones get new keys above 40. Dates come with a two-digit year ("5.3.26") or a
// four-digit one, and times with or without seconds ("11:05"), under a comma locale whose date
// separator is "-".
void TestServiceCalc::importCards() {
    auto s = startStandIn(trustedAuthority());
    QVERIFY(s);
    // Card 501 is listed twice: it is stored once, its examinations too.
    s->cards = {{"", "Nobody", "0"}, {"501", QString::fromUtf8("Анна Petrova"), "0"}, {"7", "Changed name", "1"},
                {"501", "Listed again", "0"}};
    s->exams = {{"9001", "501", "0", "5.3.26", "09:15:00", details("36,6", false)},
                {"9002", "501", "1", "14.12.2025", "16:40:10", details("36.5")},
                {"40", "7", "0", "1.2.26", "11:05", details("36.7")}};
    // A local key equal to a service id is another examination: it takes nothing away.
    Db().exec("INSERT INTO users (user_id, user_name, user_sex) VALUES (7, 'Local name', 1)");
    Db().exec("INSERT INTO exams (exam_id, user_id, exam_lsa) VALUES (40, 7, 33.3)");
    // A locale whose separators would break a text-based date.
    platform::formatSettings() = platform::commaFormatSettings();
    platform::formatSettings().DateSeparator = '-';
    CurLang = 20;

    QString token;
    TServiceClient* c = loggedInClient(*s, &token);
    int steps = 0;
    TServerImport import(*c, token, [&] { ++steps; });
    import.Run();

    QCOMPARE(steps, 1 + 2 + 1 + 2); // the list, then each listed examination
    QCOMPARE(s->count("/gex"), 3); // the card without id is not asked for
    QCOMPARE(s->count("/gexs"), 3); // an examination listed again is not fetched again
    // The "ln" header follows CurLang 20, and the Cookie header carries the token from the login.
    QCOMPARE(s->last("/gexs").header("ln"), QByteArray("SPACHILE"));
    QCOMPARE(s->last("/gexs").header("Cookie"), token.toUtf8());
    QCOMPARE(import.StoredCards(), 1);
    QCOMPARE(import.StoredExams(), 3);
    QVERIFY(import.RefusedCards().isEmpty());

    const auto users = Db().select("SELECT user_id, user_name, user_sex, user_groop_id, user_del FROM users ORDER BY user_id");
    QCOMPARE(users.size(), 2);
    QCOMPARE(users[0].value(1).toString(), QString("Local name"));
    QCOMPARE(users[1].value(0).toInt(), 501);
    QCOMPARE(users[1].value(1).toString(), QString::fromUtf8("Анна Petrova"));
    QCOMPARE(users[1].value(3).toInt(), 0);
    QCOMPARE(users[1].value(4).toInt(), 0);

    const QSqlRecord e1 = examOn(501, QDate(2026, 3, 5));
    // Keys are the database's own, after every key it holds.
    QVERIFY2(e1.value("exam_id").toInt() > 40, qPrintable(e1.value("exam_id").toString()));
    QCOMPARE(e1.value("exam_time").toTime(), QTime(9, 15));
    QCOMPARE(e1.value("exam_lsa").toDouble(), 36.6);
    QCOMPARE(e1.value("exam_psa").toDouble(), 36.4);
    QCOMPARE(e1.value("exam_abd").toDouble(), 36.8);
    QCOMPARE(e1.value("exam_weight").toInt(), 61);
    QCOMPARE(e1.value("EXAM_SKIN").toInt(), 0); // "skin" missing
    QCOMPARE(e1.value("exam_www").toInt(), 0);
    QCOMPARE(e1.value("lb").toInt(), 0);
    const QSqlRecord e2 = examOn(501, QDate(2025, 12, 14));
    QCOMPARE(e2.value("exam_time").toTime(), QTime(16, 40, 10));
    QCOMPARE(e2.value("EXAM_SKIN").toInt(), 1);
    QCOMPARE(examRow(40).value("exam_lsa").toDouble(), 33.3);
    QCOMPARE(examOn(7, QDate(2026, 2, 1)).value("exam_lsa").toDouble(), 36.7);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), 4);
}

// Whatever ids the service sends, the database keeps keys for the patients and examinations added
// here: the examinations get keys of their own, and a card whose id would use up the patients' keys
// is left out, the others imported.
void TestServiceCalc::importLeavesKeysForNewRecords() {
    // Worked limits: int's maximum is 2147483647. A card at 2146483647, one million below it, is
    // kept, while 2146483648 and the maximum are refused. The exam listed under the refused card
    // is never fetched, so two of the three exams are stored.
    const QString last = QString::number(std::numeric_limits<int>::max());
    auto s = startStandIn(trustedAuthority());
    QVERIFY(s);
    s->cards = {{last, "At the maximum", "1"}, {"2146483648", "Just above", "0"},
                {"2146483647", "Highest kept", "0"}, {"501", "Anna", "0"}};
    s->exams = {{last, last, "0", "5.3.26", "09:15:00", details("36,6")},
                {last, "501", "0", "6.3.26", "09:15:00", details("36,6")},
                {"2146483647", "2146483647", "0", "7.3.26", "09:15:00", details("36,6")}};
    QString token;
    TServiceClient* c = loggedInClient(*s, &token);
    TServerImport import(*c, token, {});
    import.Run();

    QCOMPARE(import.RefusedCards(), (QStringList{last, "2146483648"}));
    QCOMPARE(s->count("/gex"), 2); // nothing is asked for a card left out
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM users").toInt(), 2);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM users WHERE user_id > 2146483647").toInt(), 0);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), 2);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams WHERE exam_id >= 2146483647").toInt(), 0);

    // A new patient and a new examination of it still get their keys.
    Db().exec("INSERT INTO users (user_name, user_sex) VALUES ('New', 1)");
    const int added = Db().scalar("SELECT MAX(user_id) FROM users").toInt();
    // The next generated patient key follows the highest kept card: 2146483647 + 1.
    QCOMPARE(added, 2146483648);
    Db().exec("INSERT INTO exams (user_id, exam_sex) VALUES (:par_user_id, 1)", {{"par_user_id", added}});
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams WHERE user_id = :par_user_id", {{"par_user_id", added}}).toInt(), 1);
    QCOMPARE(RefusedCardsText(import.RefusedCards()),
             "Cards left out, their ids leave no room for new patients: " + last + ", 2146483648");
    // Past five ids the text lists the first five and counts the rest, as "(+2)" for seven.
    QCOMPARE(RefusedCardsText({"1", "2", "3", "4", "5", "6", "7"}),
             QString("Cards left out, their ids leave no room for new patients: 1, 2, 3, 4, 5 (+2)"));
}

// A decoded "%00" or another control character lands neither in a stored conclusion nor in an imported
// name; a number is read from its raw text, where a control character inside is no digit.
void TestServiceCalc::controlCharactersNeverStored() {
    // In the conclusion, "%00", "%07" and "%u001B" are dropped, while "%0D%0A" and the tab "%09"
    // stay, so a stored conclusion can span lines. In the imported name, NUL is dropped and both
    // CR LF and NEL become a blank. That gives the two blanks before "jr": one from NEL and the
    // blank already there.
    const int id = insertExam(1);
    QCOMPARE(UpdateExamAfterWWWCalc(id, 0,
                                    reply("Risk%00 low%07%0D%0Anext%09line%u001B",
                                          {item("8", QString("3") + QChar(0) + "6", "1")}),
                                    {}),
             0);
    QCOMPARE(examRow(id).value("exam_podsk").toString(), QString("Risk low\r\nnext\tline"));
    QCOMPARE(examRow(id).value("exam_8").toDouble(), 3.6); // the NUL stands for a separator, never dropped

    auto s = startStandIn(trustedAuthority());
    QVERIFY(s);
    s->cards = {{"501", QString("Anna") + QChar(0) + "\r\nPetrova" + QChar(0x85) + " jr", "0"}};
    QJsonObject withSkin = details("36,6");
    withSkin["skin"] = QString("1") + QChar(0) + "2";
    s->exams = {{"9001", "501", "0", "5.3.26", "09:15:00", withSkin}};
    QString token;
    TServiceClient* c = loggedInClient(*s, &token);
    TServerImport(*c, token, {}).Run();
    // Line breaks of any kind become one blank in a one-line text.
    QCOMPARE(Db().scalar("SELECT user_name FROM users WHERE user_id = 501").toString(), QString("Anna Petrova  jr"));
    // Read raw: refused (0) or cut at the NUL (1), never the digits joined (12).
    const int skin = examOn(501, QDate(2026, 3, 5)).value("EXAM_SKIN").toInt();
    QVERIFY2(skin == 0 || skin == 1, qPrintable(QString::number(skin)));
}

namespace {
// The characters a service text must never bring in: C0 (NUL, BEL, ESC), DEL and C1 (NEL).
const QList<QPair<const char*, QChar>>& hostileControls() {
    // Built once on first call and shared by every data row.
    static const QList<QPair<const char*, QChar>> chars = {
        {"NUL", QChar(0)}, {"BEL", QChar(7)}, {"ESC", QChar(0x1b)}, {"DEL", QChar(0x7f)}, {"NEL", QChar(0x85)}};
    return chars;
}

// Tab is the only control let through. CR and LF count as controls here, so a one-line name or a
// header holding a line break fails the check.
bool holdsControl(const QString& s) {
    for (QChar c : s)
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
            return true;
    return false;
}

// Puts @p c in the middle: "11111" (size 5) becomes "11" + c + "111". For "weight", a JSON number,
// toString() gives an empty text, so the member becomes the control character alone.
QString withInside(const QString& v, const QString& c) { return v.left(v.size() / 2) + c + v.mid(v.size() / 2); }
} // namespace

// Twenty members (3 + 4 + 13) times five controls give one hundred rows, each named by path,
// member and control.
void TestServiceCalc::everyImportedTextCleaned_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QChar>("control");
    const QList<QPair<QString, QStringList>> fields = {
        {"/list", {"progid", "name", "sex"}},
        {"/gex", {"id", "si", "edate", "etime"}},
        {"/gexs", {"age", "weight", "pulse", "breath", "si", "lsa", "psa", "lpv", "ppv", "ab", "atd", "stab", "skin"}}};
    for (const auto& [path, names] : fields)
        for (const QString& f : names)
            for (const auto& [label, c] : hostileControls())
                QTest::addRow("%s %s %s", qPrintable(path), qPrintable(f), label) << path << f << c;
}

// Whatever member of an import reply holds a control character, none reaches the database or goes
// back to the service in a header; the texts are stored without it.
void TestServiceCalc::everyImportedTextCleaned() {
    QFETCH(QString, path);
    QFETCH(QString, field);
    QFETCH(QChar, control);
    QJsonObject card{{"progid", "501"}, {"name", "Anna Petrova"}, {"sex", "0"}};
    QJsonObject exam{{"id", "9001"}, {"si", "0"}, {"edate", "5.3.26"}, {"etime", "09:15:00"}};
    QJsonObject data = details("36,6");
    // One reference picks which of the three reply bodies gets the control character, so a single
    // row changes exactly one member.
    QJsonObject& target = path == "/list" ? card : path == "/gex" ? exam : data;
    target[field] = withInside(target[field].toString(), control);
    auto s = startStandIn(trustedAuthority());
    QVERIFY(s);
    const auto body = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    s->canned["/list"] = calcstandin::CannedReply{200, "OK", body({{"cards", QJsonArray{card}}}), {}};
    s->canned["/gex"] = calcstandin::CannedReply{200, "OK", body({{"exams", QJsonArray{exam}}}), {}};
    s->canned["/gexs"] = calcstandin::CannedReply{200, "OK", body(data), {}};
    QString token;
    TServiceClient* c = loggedInClient(*s, &token);
    try {
        TServerImport(*c, token, {}).Run();
    } catch (const std::exception&) {
        // A number or date with a control character inside is no number: the import stops there.
    }

    // Whether or not the import stopped, nothing it stored and no header it sent may hold a
    // control character.
    for (const QSqlRecord& u : Db().select("SELECT user_name FROM users"))
        QVERIFY2(!holdsControl(u.value(0).toString()), "user_name");
    for (const QSqlRecord& e : Db().select("SELECT exam_stab FROM exams"))
        QVERIFY2(!holdsControl(e.value(0).toString()), "exam_stab");
    for (const calcstandin::Request& r : s->requests)
        for (const auto& h : r.headers)
            QVERIFY2(!holdsControl(QString::fromUtf8(h.second)), qPrintable(r.path + ": " + h.first));
    // A line break (NEL) becomes a blank; the other controls are dropped.
    const QString kept = control == QChar(0x85) ? QString(" ") : QString();
    // Only the two text members are compared. A control inside a number or date may stop the
    // import before anything is stored.
    if (field == "name")
        QCOMPARE(Db().scalar("SELECT user_name FROM users WHERE user_id = 501").toString(), withInside("Anna Petrova", kept));
    if (field == "stab")
        QCOMPARE(examOn(501, QDate(2026, 3, 5)).value("exam_stab").toString(), withInside("11111", kept));
}

// No row stores an examination. A failure at "/list" also leaves no patient, while a later failure
// leaves the patient already committed.
void TestServiceCalc::importStopsAtFirstFailure_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("examsStored");
    QTest::newRow("list not JSON") << "/list" << QByteArray("<html>") << 200 << 0;
    QTest::newRow("cards not an array") << "/list" << QByteArray(R"({"cards":"501"})") << 200 << 0;
    QTest::newRow("progid not a number") << "/list" << QByteArray(R"({"cards":[{"progid":"1 OR 1=1","name":"x","sex":"0"}]})") << 200 << 0;
    QTest::newRow("exam list refused") << "/gex" << QByteArray() << 500 << 0;
    QTest::newRow("date cut short") << "/gex" << QByteArray(R"({"exams":[{"id":"9001","si":"0","edate":"5.3","etime":"09:00"}]})") << 200 << 0;
    QTest::newRow("age missing") << "/gexs" << QByteArray(R"({"weight":"60"})") << 200 << 0;
    QTest::newRow("temperature not a number") << "/gexs" << QByteArray(R"({"age":"3","weight":"6","pulse":"7","breath":"1","si":"0","lsa":"x","psa":"1","lpv":"1","ppv":"1","ab":"1","atd":"1","stab":"1"})") << 200 << 0;
}

void TestServiceCalc::importStopsAtFirstFailure() {
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, examsStored);
    auto s = startStandIn(trustedAuthority());
    QVERIFY(s);
    s->cards = {{"501", "Anna", "0"}};
    s->exams = {{"9001", "501", "0", "5.3.26", "09:15:00", details("36,6")}};
    QString token;
    TServiceClient* c = loggedInClient(*s, &token);
    // Only @p path is overridden, and a non-200 status goes with "Internal Server Error".
    s->canned[path] = calcstandin::CannedReply{status, status == 200 ? "OK" : "Internal Server Error", body, {}};
    bool threw = false;
    try {
        TServerImport(*c, token, {}).Run();
    } catch (const std::exception&) {
        threw = true;
    }
    // Each row must end the import with a std::exception.
    QVERIFY(threw);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), examsStored);
    // A card committed before the failure stays.
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM users").toInt(), path == "/list" ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestServiceCalc)
#include "tst_service_calc.moc"
