// Database steps of the patients part on a real Firebird file: search patterns, the date filter,
// loading an examination and the invalid-examination rule, merging and the group of a patient.
#include "tests/app/PatientsFixture.h"
#include "tests/support/TestFolder.h"

#include "platform/FormatSettings.h"

#include <QtTest>

using namespace patientstest;

namespace {
// Keeps only each row's name, in the order the search returned the rows, so one QCOMPARE against a
// QStringList checks both which patients were found and the order they came in.
QStringList names(const QList<patients::PatientRow>& rows) {
    QStringList out;
    for (const auto& r : rows)
        out << r.name;
    return out;
}
} // namespace

// Each test slot runs against its own database file. init makes a TestFolder, fills it with
// UseCompletedDatabase and opens it; cleanup closes the connection before dropping the folder.
// Rows added by one slot through AddUser, AddGroup or AddExam therefore never reach the next slot,
// and each slot starts from the same tables.
class TestPatientsCore : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // The folder comes first because UseCompletedDatabase writes into it and the open call
        // reads its databaseFile; QVERIFY2 reports the open error text when the file cannot be
        // opened.
        m_folder = std::make_unique<testsupport::TestFolder>();
        UseCompletedDatabase(*m_folder);
        QString error;
        QVERIFY2(Db().open(m_folder->databaseFile(), &error), qPrintable(error));
    }
    void cleanup() {
        // Closed before the folder is reset, because the folder owns the file the connection still
        // uses. The format settings go back to the point form because loadExamAndSummary switches
        // them to the comma form, and later slots expect the point form.
        Db().close();
        m_folder.reset();
        platform::formatSettings() = platform::pointFormatSettings();
    }

    void caseVariants_data();
    void caseVariants();
    void searchFindsNames_data();
    void searchFindsNames();
    void searchOrderIsTheDatabaseOrder();
    void searchGroupsWithCounts();
    void dateFilter_data();
    void dateFilter();
    void examInvalidRule_data();
    void examInvalidRule();
    void loadExamAndSummary();
    void mergeMovesExamsAndDeletesOthers();
    void identifierNeverNull();
    void groupNameShown_data();
    void groupNameShown();
    void nodeTextsOnOneLine_data();
    void nodeTextsOnOneLine();
    void groupsDifferingByTrailingBlanks();
    void groupOfPatient();

private:
    // Owns the temporary folder and its database file for one slot; it is null between cleanup and
    // the next init.
    std::unique_ptr<testsupport::TestFolder> m_folder;
};

// Each row lists the four strings CaseVariants must return, in this order: first character upper
// with the rest as typed, all upper, first character lower with the rest as typed, all lower. For
// "aNn" that gives "ANn", "ANN", "aNn", "ann". Duplicates stay in the list, as the "lower" row
// shows with "ann" twice.
void TestPatientsCore::caseVariants_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("variants");
    QTest::newRow("lower") << "ann" << QStringList{"Ann", "ANN", "ann", "ann"};
    QTest::newRow("mixed") << "aNn" << QStringList{"ANn", "ANN", "aNn", "ann"};
    // With a single letter the first-character variants equal the whole-text ones, so "A" and "a"
    // each appear twice; nothing is deduplicated.
    QTest::newRow("one letter") << "A" << QStringList{"A", "A", "a", "a"};
    // Case mapping must reach beyond ASCII even under QLocale::c(): the Cyrillic row follows the
    // same four-variant pattern as the Latin rows.
    QTest::newRow("cyrillic") << QString::fromUtf8("аНна")
                              << QStringList{QString::fromUtf8("АНна"), QString::fromUtf8("АННА"),
                                             QString::fromUtf8("аНна"), QString::fromUtf8("анна")};
    // Only the first character changes in the first and third variants, and an apostrophe has no
    // case, so "b" stays lower there; only the all-upper variant holds "B".
    QTest::newRow("apostrophe first") << "'b" << QStringList{"'b", "'B", "'b", "'b"};
}

void TestPatientsCore::caseVariants() {
    QFETCH(QString, text);
    QFETCH(QStringList, variants);
    // The C locale is passed explicitly, so the expected strings hold whatever the system locale
    // of the machine running the test.
    QCOMPARE(patients::CaseVariants(text, QLocale::c()), variants);
}

// Each row gives the typed text and the names FindPatients must return for its case variants, in
// the returned order. The table holds the thirteen names that searchFindsNames adds before
// searching.
void TestPatientsCore::searchFindsNames_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    // The variants of "ann" are "Ann", "ANN", "ann" and "ann". Every hit contains one of them
    // somewhere ("Joanna" holds "anna"), while "aNNa" holds none of them and is left out: matching
    // is by substring but not case-insensitive.
    QTest::newRow("ann, not aNNa") << "ann" << QStringList{"ANNA", "Anna", "Joanna", "anna"};
    QTest::newRow("apostrophe") << "O'B" << QStringList{"O'Brien"};
    // A typed "%" or "_" keeps its LIKE meaning; a backslash is no escape character.
    QTest::newRow("percent: any text") << "100%sure" << QStringList{"100 sure", "100% sure"};
    // An underscore matches any one character, so "a_b" finds both "a_b" and "axb".
    QTest::newRow("underscore: any one character") << "a_b" << QStringList{"a_b", "axb"};
    // "0_s" needs exactly one character between "0" and "s". "100 sure" has the blank there, but
    // "100% sure" has two characters, "%" and the blank, so it is not found.
    QTest::newRow("underscore needs a character") << "0_s" << QStringList{"100 sure"};
    // The C++ literal is x, backslash, y. Only the name holding that backslash matches, so the
    // backslash is not taken as an escape for the character after it.
    QTest::newRow("backslash literal") << "x\\y" << QStringList{"x\\y"};
    // Text that looks like a statement is only a pattern here: the quote does not end it, and the
    // user count of 13 checked after the search shows no row was changed.
    QTest::newRow("statement text") << "'; DROP" << QStringList{"'; DROP TABLE users; --"};
    // A character without case still finds the name that contains it; all four variants of it are
    // the same text.
    QTest::newRow("script") << QString::fromUtf8("张") << QStringList{QString::fromUtf8("张伟")};
    QTest::newRow("nothing") << "zzz" << QStringList{};
    // 300 characters cannot be a substring of any stored name, so the result is empty.
    QTest::newRow("longer than any name") << QString(300, QLatin1Char('x')) << QStringList{};
    // 18000 percent signs around "sure" still behave like "%sure%", finding both names that
    // contain "sure"; the length of the pattern alone does not make the search fail.
    QTest::newRow("a long run of percent signs is any text")
        << QString(9000, QLatin1Char('%')) + "sure" + QString(9000, QLatin1Char('%'))
        << QStringList{"100 sure", "100% sure"};
    // 9000 single-character wildcards need a name of at least 9000 characters, so nothing matches.
    QTest::newRow("too long to match a name") << QString(9000, QLatin1Char('_')) << QStringList{};
}

void TestPatientsCore::searchFindsNames() {
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    // Twelve names with sex 0 plus one with sex 1 make the 13 rows counted at the end.
    for (const char* n : {"Anna", "ANNA", "anna", "aNNa", "Joanna", "O'Brien", "100% sure", "100 sure", "a_b", "axb",
                          "x\\y", "'; DROP TABLE users; --"})
        AddUser(QString::fromUtf8(n), 0);
    AddUser(QString::fromUtf8("张伟"), 1);
    QCOMPARE(names(patients::FindPatients(patients::CaseVariants(typed))), found);
    // An unchanged count after every search shows that the typed text only ever read the table.
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 13);
}

void TestPatientsCore::searchOrderIsTheDatabaseOrder() {
    // Hits are sorted outside the database: the order must be the column's own, blanks, case,
    // accents, scripts and characters beyond the 16-bit range included.
    for (const char* n : {"b", "a", "a ", "a\t", "A", "ab", "a b", " a", "\xc3\x84", "\xe5\xbc\xa0", "\xf0\x9f\x98\x80x",
                          "\xef\xbf\xbd", "\xee\x80\x80", "a", "Z", "a\xf0\x9f\x98\x81", "a\xf0\x9f\x98\x80",
                          "a\xee\x80\x80", "a\xf0\x9f\x98\x80 ", "a\xf0\x9f\x98\x80\x01"})
        AddUser(QString::fromUtf8(n), 0);
    // The expected order comes from the database's own ORDER BY on the name column, so the test
    // carries no collation of its own; user_id breaks the tie between the two identical "a" rows.
    QStringList expected;
    for (const QSqlRecord& r : Db().select("SELECT user_name FROM users ORDER BY user_name, user_id"))
        expected << r.value(0).toString();
    // Every variant of "%" matches everything, so every added name must come back, and in exactly
    // the order the database sorts them.
    QCOMPARE(names(patients::FindPatients(patients::CaseVariants("%"))), expected);
}

// The variants of "card" match "Cardio" and "cardiology" but not "Neuro". count is the number of
// patients in the group: 2 for "Cardio" (A and B) and 0 for "cardiology", which is listed although
// empty.
void TestPatientsCore::searchGroupsWithCounts() {
    const int cardio = AddGroup("Cardio");
    AddGroup("Neuro");
    AddGroup("cardiology");
    AddUser("A", 0, cardio);
    AddUser("B", 1, cardio);
    const auto groups = patients::FindGroups(patients::CaseVariants("card"));
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[0].name, QString("Cardio"));
    QCOMPARE(groups[0].count, 2);
    QCOMPARE(groups[1].name, QString("cardiology"));
    QCOMPARE(groups[1].count, 0);
}

// examCount counts the examinations inside the date range whoever owns them; found lists the
// existing patients owning them, each once. On day 5, examinations 10, 11, 12, 13 and the orphaned
// 15 give 5, and Bea comes before Al because her examination 10 is first. The period from day 5 to
// day 6 adds Cy's examination 14: 6.
void TestPatientsCore::dateFilter_data() {
    QTest::addColumn<bool>("period");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("till");
    QTest::addColumn<int>("examCount");
    QTest::addColumn<QStringList>("found");
    const QDate d5(2024, 3, 5), d6(2024, 3, 6), d9(2024, 3, 9);
    QTest::newRow("day, three examinations listed once; orphan counted only")
        << false << d5 << d9 << 5 << QStringList{"Bea", "Al"};
    // The first row passes day 9 as the till date yet finds only day 5, so in day mode the till
    // date plays no part; in period mode both dates bound the range.
    QTest::newRow("period") << true << d5 << d6 << 6 << QStringList{"Bea", "Al", "Cy"};
    // A from date after the till date selects nothing; the dates are not swapped.
    QTest::newRow("reversed period") << true << d6 << d5 << 0 << QStringList{};
    QTest::newRow("day without examinations") << false << d9 << d9 << 0 << QStringList{};
}

void TestPatientsCore::dateFilter() {
    QFETCH(bool, period);
    QFETCH(QDate, from);
    QFETCH(QDate, till);
    QFETCH(int, examCount);
    QFETCH(QStringList, found);
    // Al and Cy have sex 1, Bea 0. Gone gets an examination and is deleted below, which leaves an
    // examination without a patient.
    const int al = AddUser("Al", 1), bea = AddUser("Bea", 0), cy = AddUser("Cy", 1), gone = AddUser("Gone", 1);
    const QDate d5(2024, 3, 5), d6(2024, 3, 6);
    // Bea's first examination of the day comes first; Al has three that day.
    AddExam({.id = 10, .userId = bea, .date = d5});
    // Fixed ids make the order of the examinations known: Bea's 10 precedes Al's 11 to 13, which
    // is why Bea is listed first.
    AddExam({.id = 11, .userId = al, .date = d5});
    AddExam({.id = 12, .userId = al, .date = d5});
    AddExam({.id = 13, .userId = al, .date = d5});
    AddExam({.id = 14, .userId = cy, .date = d6});
    AddExam({.id = 15, .userId = gone, .date = d5});
    // The deleted patient's examination stays in the table, so it still counts in examCount while
    // no patient is listed for it.
    patients::DeletePatient(gone);
    // The fields are, in order: whether the period mode is on, the from date and the till date.
    const patients::ExamDateFilter f{period, from, till};
    const patients::FilterResult hits = patients::FilterPatients(f);
    QCOMPARE(hits.examCount, examCount);
    QCOMPARE(names(hits.patients), found);
}

// The rows show the rule as far as it is tested here: abd 24.0 and atd 400.0 pass while 23.99 and
// 399.9 fail, and a NULL in the lsa or the atd column fails.
void TestPatientsCore::examInvalidRule_data() {
    QTest::addColumn<QVariant>("lsa");
    QTest::addColumn<QVariant>("abd");
    QTest::addColumn<QVariant>("atd");
    QTest::addColumn<bool>("invalid");
    // A null QVariant that keeps the double type, so isNull is true while the value still has a
    // numeric type.
    const QVariant null = QVariant(QMetaType(QMetaType::Double));
    QTest::newRow("valid at the bounds") << QVariant(33.0) << QVariant(24.0) << QVariant(400.0) << false;
    QTest::newRow("AtD 399.9") << QVariant(33.0) << QVariant(33.0) << QVariant(399.9) << true;
    QTest::newRow("temperature 23.99") << QVariant(33.0) << QVariant(23.99) << QVariant(400.0) << true;
    QTest::newRow("NULL temperature") << null << QVariant(33.0) << QVariant(400.0) << true;
    QTest::newRow("NULL AtD") << QVariant(33.0) << QVariant(33.0) << null << true;
}

// The rule is checked on the examination as LoadExam builds it from the stored row, not on the raw
// columns, so how LoadExam reads a NULL also decides the outcome.
void TestPatientsCore::examInvalidRule() {
    QFETCH(QVariant, lsa);
    QFETCH(QVariant, abd);
    QFETCH(QVariant, atd);
    QFETCH(bool, invalid);
    const int u = AddUser("P", 1);
    const int id = AddExam({.userId = u, .atd = atd, .lsa = lsa, .abd = abd});
    const auto row = patients::ReadExam(id);
    QVERIFY(row);
    TCurrentExam exam;
    // An output only: LoadExam writes it, and its starting value is never compared here.
    int siSgs = -1;
    patients::LoadExam(*row, "P", true, exam, siSgs);
    QCOMPARE(patients::ExamIsInvalid(exam), invalid);
}

void TestPatientsCore::loadExamAndSummary() {
    // The comma settings make decimals read "36,6" below; cleanup puts the point settings back.
    platform::formatSettings() = platform::commaFormatSettings();
    const int u = AddUser("P", 1);
    // Sex 2, the value 36.6 and the text "12345" come back through the summary below at indexes 0,
    // 5 and 11; lb = 1 marks the weight as entered in pounds.
    Exam e{.userId = u, .sex = 2, .lsa = 36.6, .stab = "12345", .sisgs = 1, .lb = 1, .diagn = "line 1\r\nline 2"};
    const int id = AddExam(e);
    // Fields that Exam cannot set are written directly: one measured value and its print mark at
    // index 7, one curve column and a skin value.
    Db().exec("UPDATE exams SET exam_7 = 4.25, exam_c7 = 1, MESDATA2 = 'abc', EXAM_SKIN = 1 WHERE exam_id = :par_id",
              {{"par_id", id}});
    const auto row = patients::ReadExam(id);
    QVERIFY(row);
    TCurrentExam exam;
    int siSgs = 0;
    // The name passed in becomes PatientName as it is given; siSgs receives the examination's
    // sisgs value, 1.
    patients::LoadExam(*row, "P123", true, exam, siSgs);
    QCOMPARE(siSgs, 1);
    QCOMPARE(exam.PatientName, QString("P123"));
    // Date and time are formatted day.month.year followed by hours, minutes and seconds.
    QCOMPARE(exam.DateTimeText, QString("05.03.2024 10:15:30"));
    QCOMPARE(exam.LSA, 36.6);
    QCOMPARE(exam.Values[7], 4.25);
    QCOMPARE(exam.PrintMarks[7], 1);
    QCOMPARE(exam.MesData[2], QString("abc"));
    // The CR LF in the diagnosis splits it into two lines with neither character left in them.
    QCOMPARE(exam.DiagnLines, (QStringList{"line 1", "line 2"}));
    QVERIFY(patients::ExamInPounds(*row));
    // The summary holds fourteen texts; with the second argument true the weight comes out in
    // pounds.
    const QStringList v = patients::SummaryValues(*row, true);
    QCOMPARE(v.size(), 14);
    QCOMPARE(v[0], QString("2"));
    QCOMPARE(v[2], QString("154")); // 70 kg entered in pounds
    QCOMPARE(v[5], QString("36,6"));
    QCOMPARE(v[10], QString("400"));
    QCOMPARE(v[11], QString("12345"));
    QCOMPARE(v[13], QString("1"));
    // With false the same row gives the weight in kilograms, 70, the value behind the 154 above:
    // 70 × 2.2046 is about 154.3, shown rounded.
    QCOMPARE(patients::SummaryValues(*row, false)[2], QString("70"));
    // Curves stay out when not asked for.
    TCurrentExam noCurves;
    // A second TCurrentExam is used so that curve text left by the first load can neither pass nor
    // fail this check.
    patients::LoadExam(*row, "P123", false, noCurves, siSgs);
    QVERIFY(noCurves.MesData[2].isEmpty());
}

// Five examinations: two of A, one each of B, C and Other. Merging A, B and C into B must leave B
// and Other as the only users, move A's two and C's one to B (2 + 1 + 1 = 4) and leave Other's
// examination alone.
void TestPatientsCore::mergeMovesExamsAndDeletesOthers() {
    const int a = AddUser("A", 0), b = AddUser("B", 0), c = AddUser("C", 0), other = AddUser("Other", 0);
    for (int u : {a, a, b, c, other})
        AddExam({.userId = u});
    // The target B is itself in the list of merged patients and must survive the merge.
    patients::MergePatients(b, {a, b, c});
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 2);
    QCOMPARE(Count("SELECT COUNT(*) FROM exams WHERE user_id = :par_u", {{"par_u", b}}), 4);
    QCOMPARE(Count("SELECT COUNT(*) FROM exams WHERE user_id = :par_u", {{"par_u", other}}), 1);
}

void TestPatientsCore::identifierNeverNull() {
    // Added or edited without an identifier: the empty text, so both kinds of patient compare alike.
    const int added = patients::AddPatient("A", QString(), 0, 0);
    // The patient starts with the identifier "5", so the edit below has to overwrite a value with
    // the empty text.
    const int edited = AddUser("B", 1, 0, "5");
    patients::UpdatePatient(edited, "B", QString(), 0, 1);
    QCOMPARE(Count("SELECT COUNT(*) FROM users WHERE user_extid = ''"), 2);
    QCOMPARE(Count("SELECT COUNT(*) FROM users WHERE user_extid IS NULL"), 0);
    // In SQL a NULL joined with || makes the whole result NULL, so getting "A" back shows that
    // user_extid holds the empty text.
    QCOMPARE(Db().scalar("SELECT user_name || user_extid FROM users WHERE user_id = :par_u", {{"par_u", added}}).toString(),
             QString("A"));
    // A NULL written by an older program reads as the empty text.
    Db().exec("UPDATE users SET user_extid = NULL WHERE user_id = :par_u", {{"par_u", added}});
    // ReadPatient and FindPatients must both turn the NULL into an empty extId.
    const auto p = patients::ReadPatient(added);
    QVERIFY(p && p->extId.isEmpty());
    const auto rows = patients::FindPatients(patients::CaseVariants("A"));
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows[0].extId.isEmpty());
    // With an empty identifier the node text is the name alone; elsewhere name and identifier are
    // joined with nothing between them, "Ann" and "123" giving "Ann123".
    QCOMPARE(patients::PatientNodeText(rows[0].name, rows[0].extId), QString("A"));
}

// Only spaces at the end are replaced, each by one U+2423 mark; leading and inner spaces stay as
// they are. In "Cardio \t" the tab is last, so the space before it is not trailing and nothing
// changes. A name of only spaces becomes only marks.
void TestPatientsCore::groupNameShown_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    const QString mark(QChar(0x2423));
    QTest::newRow("no blank") << "Cardio" << "Cardio";
    QTest::newRow("one trailing blank") << "Cardio " << "Cardio" + mark;
    QTest::newRow("blanks inside and leading kept") << " Car dio  " << " Car dio" + mark + mark;
    QTest::newRow("only blanks") << "   " << mark + mark + mark;
    QTest::newRow("tab last: not a blank") << "Cardio \t" << "Cardio \t";
    QTest::newRow("empty") << "" << "";
}

void TestPatientsCore::groupNameShown() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(patients::GroupDisplayName(stored), shown);
    // The name isolated from the count, so that no direction mark in it moves the count.
    QCOMPARE(patients::GroupNodeText(stored, 3, false), QChar(0x2068) + shown + QChar(0x2069) + " (3)");
}

// Every kind of line break, U+2028 included, becomes one space; a trailing CR becomes a plain
// space inside the isolate, not a U+2423 mark. The patient node joins name and identifier the same
// way without isolates, and a U+202E override in either text is kept unchanged.
void TestPatientsCore::nodeTextsOnOneLine_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("patient");
    QTest::addColumn<QString>("extId");
    QTest::addColumn<QString>("groupNode");
    QTest::addColumn<QString>("patientNode");
    const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
    QTest::newRow("breaks of every kind") << "Line1\nLine2\r\nLine3\r" << "Two\nLines Eve" << "\u2028X"
                                          << fsi + "Line1 Line2 Line3 " + pdi + " (1)" << "Two Lines Eve X";
    QTest::newRow("a right-to-left override") << "\u202Epuorg ymmud" << "\u202Eevil.exe Bob" << ""
                                              << fsi + "\u202Epuorg ymmud" + pdi + " (1)" << "\u202Eevil.exe Bob";
}

void TestPatientsCore::nodeTextsOnOneLine() {
    QFETCH(QString, group);
    QFETCH(QString, patient);
    QFETCH(QString, extId);
    QFETCH(QString, groupNode);
    QFETCH(QString, patientNode);
    QCOMPARE(patients::GroupNodeText(group, 1, false), groupNode);
    QCOMPARE(patients::PatientNodeText(patient, extId), patientNode);
}

// GroupIdForPatient adds a group when none has exactly the given name; the two calls below
// therefore create two rows.
void TestPatientsCore::groupsDifferingByTrailingBlanks() {
    // The database finds "Cardio" for "Cardio "; the group of a patient is the one named exactly.
    const int plain = patients::GroupIdForPatient("Cardio");
    const int blank = patients::GroupIdForPatient("Cardio ");
    QVERIFY(plain > 0 && blank > 0 && plain != blank);
    // Asked again for "Cardio ", it finds its own row instead of adding a third, as the final
    // count of 2 confirms.
    QCOMPARE(patients::GroupIdForPatient("Cardio "), blank);
    QCOMPARE(patients::GroupIdByName("Cardio"), plain);
    // Two trailing spaces match neither stored name: the lookup is by the exact text.
    QCOMPARE(patients::GroupIdByName("Cardio  "), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM groops"), 2);
}

void TestPatientsCore::groupOfPatient() {
    // The empty name means no group: it gives 0 and adds no row, as the count of 1 below confirms.
    QCOMPARE(patients::GroupIdForPatient(QString()), 0);
    const int id = patients::GroupIdForPatient("Cardio");
    QVERIFY(id > 0);
    QCOMPARE(patients::GroupIdForPatient("Cardio"), id); // found, not added again
    QCOMPARE(Count("SELECT COUNT(*) FROM groops"), 1);
    // Case counts: "cardio" gets a new group and a different id.
    QVERIFY(patients::GroupIdForPatient("cardio") != id);
    QCOMPARE(patients::PatientGroupId(AddUser("X", 1, id)), id);
    // An unknown user id gives -1, apart from 0, the value for no group.
    QCOMPARE(patients::PatientGroupId(9999), -1);
}

// QTEST_GUILESS_MAIN builds only a QCoreApplication, enough because nothing in these slots creates
// a widget.
QTEST_GUILESS_MAIN(TestPatientsCore)
#include "tst_patients_core.moc"
