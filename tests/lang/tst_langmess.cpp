// The interface text table: the English row, empty rows and slots, safe lookups and the language files.
#include "lang/LangFiles.h"
#include "lang/LangFill.h"
#include "lang/LangMess.h"

#include <QtTest>

#include <set>

class TestLangMess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void englishSlots_data();
    void englishSlots();
    void englishRowComplete();
    void emptyRowsAndOutOfRange();
    void parseLangFile_data();
    void parseLangFile();
    void shippedFilesAreClean();
};

namespace {
// The English row expects no text in these slots; englishRowComplete allows an empty text only
// here, in slot 169 and past kLangUsedSlots.
const std::set<int> kReserved{34, 36, 37, 70, 76, 77, 78, 80, 95, 109, 113, 121, 128, 129, 130, 131, 132, 146, 173, 174};
}

// Runs once before any test, so every later test reads tables that are already filled and does not
// fill them again.
void TestLangMess::initTestCase() { InitAllLangMess(); }

// Each case pairs a slot of row 10 with its exact English text. QCOMPARE is exact, so blanks at
// either end and the kind of apostrophe are part of the expected value.
void TestLangMess::englishSlots_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("text");
    QTest::newRow("trailing blank") << 0 << "Delete patient ";
    QTest::newRow("typographic apostrophe") << 6 << QString::fromUtf8("Change patient\u2019s data");
    QTest::newRow("brand") << 7 << "Examination is impossible! Device KELDO is not connected!";
    QTest::newRow("label") << 10 << "Age: ";
    QTest::newRow("same text as 42") << 21 << "Parameter:";
    QTest::newRow("same text as 21") << 42 << "Parameter:";
    QTest::newRow("blanks both ends") << 26 << " was done on ";
    QTest::newRow("bars") << 44 << "|RCA-LCA|";
    QTest::newRow("bars 2") << 45 << "|RAC-LAC|";
    QTest::newRow("six leading blanks") << 92 << "      Use additional identificator (ID):";
    QTest::newRow("straight apostrophe") << 99 << "Merging of patients' examinations";
    QTest::newRow("leading blank") << 120 << " intervals";
    QTest::newRow("trailing blank 2") << 166 << "Disclaimer. ";
    QTest::newRow("sentence with blank")
        << 167 << "The following parameters were simultaneously captured to issue the above preliminary report. ";
    QTest::newRow("within-norm heading empty") << 169 << "";
    QTest::newRow("underscores") << 171 << "Signature of patient__________________";
    QTest::newRow("last used slot") << 181 << "Skin color:";
}

// MessIn reads row 10 directly, whatever CurLang holds.
void TestLangMess::englishSlots() {
    QFETCH(int, slot);
    QFETCH(QString, text);
    QCOMPARE(MessIn(10, slot), text);
}

void TestLangMess::englishRowComplete() {
    // Slot 190 lies past the used slots. The loop below must find it empty after InitEN, so InitEN
    // has to clear such slots, not just write over the used ones.
    LangMess[10][190] = QStringLiteral("stale");
    InitEN();
    for (int s = 0; s < kLangSlots; ++s) {
        // For example, slot 5 expects text, while slots 169, 34 (reserved) and kLangUsedSlots
        // expect none. The check passes only when a slot is empty exactly where no text is
        // expected.
        const bool expectText = s < kLangUsedSlots && s != 169 && !kReserved.count(s);
        QVERIFY2(MessIn(10, s).isEmpty() != expectText, qPrintable(QString::number(s)));
    }
    QVERIFY(MessIn(10, 31).endsWith(QChar(0x00A9)));
    QVERIFY(MessIn(10, 102).contains(QLatin1String("KELDO")));

    const QString disclaimer = MessIn(10, 168);
    QVERIFY(disclaimer.startsWith(QLatin1String("The above medical information is provided")));
    QVERIFY(disclaimer.contains(QString::fromUtf8("patient \u2013 physician relationship")));
    QVERIFY(disclaimer.endsWith(QLatin1String("contained in this report. ")));

    // The consent text must split at tabs into exactly three pieces. The start and end checks on
    // each piece make a moved or extra tab fail.
    const QStringList consent = MessIn(10, 170).split(QLatin1Char('\t'));
    QCOMPARE(consent.size(), 3);
    QVERIFY(consent[0].startsWith(QLatin1String("GDPR:     I have been briefed")));
    QVERIFY(consent[0].endsWith(QLatin1String("except the following: a)")));
    QVERIFY(consent[1].startsWith(QLatin1String("to a personal data processor")));
    QVERIFY(consent[1].endsWith(QLatin1String("on site); b)")));
    QVERIFY(consent[2].endsWith(QLatin1String("analysing of such a data.")));
    QVERIFY(consent[2].contains(QLatin1String("software VORNA")));
}

void TestLangMess::emptyRowsAndOutOfRange() {
    // Rows 0, 13 and 14 belong to no language, so all their slots stay empty.
    for (int row : {0, 13, 14})
        for (int s = 0; s < kLangSlots; ++s)
            QVERIFY(LangMess[row][s].isEmpty());
    for (int row = 0; row < kLangRows; ++row)
        for (int s = kLangUsedSlots; s < kLangSlots; ++s)
            QVERIFY(LangMess[row][s].isEmpty());

    // Mess reads the row named by the global CurLang, so its value is saved here and put back
    // after the lookups.
    const int saved = CurLang;
    CurLang = 0;
    QVERIFY(Mess(0).isEmpty());
    CurLang = 10;
    QCOMPARE(Mess(1), QStringLiteral("Database of patients"));
    // Any CurLang outside the table, including 25, one past the last language row, must give an
    // empty text.
    for (int bad : {-1, 25, 1000}) {
        CurLang = bad;
        QVERIFY(Mess(0).isEmpty());
    }
    CurLang = saved;
    // MessIn checks both the row and the slot, so a bad value on either side gives an empty text.
    QVERIFY(MessIn(10, -1).isEmpty());
    QVERIFY(MessIn(10, 201).isEmpty());
    QVERIFY(MessIn(-1, 0).isEmpty());
    QVERIFY(MessIn(25, 0).isEmpty());

    FillLangRow(13); // no language: nothing to do, and nothing read out of bounds
    FillLangRow(99);
    // Rows outside the language range give an entry marked not present.
    QVERIFY(!LangFile(-1).present);
    QVERIFY(!LangFile(25).present);
    // Language rows are 1..12 and 15..24; 0, 13, 14 and 25 are not.
    QVERIFY(!IsLanguageIndex(13) && !IsLanguageIndex(14) && !IsLanguageIndex(0) && !IsLanguageIndex(25));
    QVERIFY(IsLanguageIndex(1) && IsLanguageIndex(12) && IsLanguageIndex(15) && IsLanguageIndex(24));
}

void TestLangMess::parseLangFile_data() {
    // Each case is a file for row 3, whether it counts as present, how many mess texts it keeps
    // and how many problems it records.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("messCount");
    QTest::addColumn<int>("problemCount");
    QTest::newRow("clean") << QByteArray(R"({"row": 3, "mess": {"0": "a", "181": "b"}, "names": {"1": "n"},
                                            "heads": {"25": "h"}})")
                           << true << 2 << 0;
    // Unparsable text, a top-level array, a different row number and a row number given as text
    // each reject the whole file with exactly one problem.
    QTest::newRow("not JSON") << QByteArray("{\"row\": 3, ") << false << 0 << 1;
    QTest::newRow("array") << QByteArray("[1, 2]") << false << 0 << 1;
    QTest::newRow("other row") << QByteArray(R"({"row": 4, "mess": {"0": "a"}})") << false << 0 << 1;
    QTest::newRow("row as text") << QByteArray(R"({"row": "3", "mess": {"0": "a"}})") << false << 0 << 1;
    // Four mess keys are rejected: -1, 182, "07" with its leading zero, and "x". Names 0 and 141
    // and heads 0 and 26 are rejected too, making 8 problems. Only "5" is kept. Together with the
    // clean case, this pins the ranges to mess 0..181, names 1..140 and heads 1..25.
    QTest::newRow("keys out of range")
        << QByteArray(R"({"row": 3, "mess": {"-1": "a", "182": "b", "07": "c", "x": "d", "5": "ok"},
                         "names": {"0": "a", "141": "b"}, "heads": {"0": "a", "26": "b"}})")
        << true << 1 << 8;
    // A value that is not text is a problem and is dropped; the file stays present.
    QTest::newRow("values not text") << QByteArray(R"({"row": 3, "mess": {"1": 5, "2": null, "3": "ok"}})") << true
                                     << 1 << 2;
    // A section of the wrong type is one problem per section. A missing section, in the next case,
    // is none.
    QTest::newRow("section not object") << QByteArray(R"({"row": 3, "mess": ["a"], "names": 1})") << true << 0 << 2;
    QTest::newRow("sections missing") << QByteArray(R"({"row": 3})") << true << 0 << 0;
}

void TestLangMess::parseLangFile() {
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    QFETCH(int, messCount);
    QFETCH(int, problemCount);
    // The second argument is the row the file must declare.
    const TLangFile f = ParseLangFile(json, 3);
    QCOMPARE(f.present, present);
    QCOMPARE(f.mess.size(), messCount);
    QCOMPARE(f.problems.size(), problemCount);
}

// Every language file compiled in, whoever wrote it, must belong to a language row and parse cleanly.
void TestLangMess::shippedFilesAreClean() {
    const QList<int> rows = LangFileRows();
    QVERIFY(rows.contains(10));
    for (int row : rows) {
        QVERIFY2(IsLanguageIndex(row), qPrintable(LangFilePath(row)));
        const TLangFile& f = LangFile(row);
        QVERIFY2(f.present, qPrintable(LangFilePath(row)));
        QVERIFY2(f.problems.isEmpty(), qPrintable(LangFilePath(row) + QLatin1Char(' ') + f.problems.join(QStringLiteral("; "))));
    }
    // The English file supplies one mess entry for each used slot, kLangUsedSlots in all.
    QCOMPARE(LangFile(10).mess.size(), kLangUsedSlots);
}

QTEST_GUILESS_MAIN(TestLangMess)
#include "tst_langmess.moc"
