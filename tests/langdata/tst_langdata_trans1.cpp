// Shipped text files of the Russian, Ukrainian, Slovak, Czech, Hungarian, Italian and German rows:
// shape, texts that must stay English, blanks of joined texts, headings and indicator names.
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

namespace {

// Number of message slots every row must carry: keys "0" through "181". A new slot means raising
// this together with every shipped file of these rows.
constexpr int kUsedSlots = 182;

// Slots no part of the program reads; they may stay empty.
const QSet<int> kReserved{34, 36, 37, 70, 76, 77, 78, 80, 95, 109,
                          113, 121, 128, 129, 130, 131, 132, 146, 173, 174};

// Lists an inclusive range: span(152, 157) gives the six slots 152 to 157. When from is greater
// than to, the list is empty.
QList<int> span(int from, int to) {
    QList<int> out;
    for (int s = from; s <= to; ++s)
        out << s;
    return out;
}

// English text of every slot that one of these rows keeps untranslated.
const QHash<int, QString>& englishText() {
    // Built once, on the first call. The untranslated test looks up every slot listed for a row
    // here and fails with "no English for" when the slot has no entry, so a row that keeps a
    // further slot in English needs its text added here too.
    static const QHash<int, QString> texts{
        {14, QStringLiteral("LCA: ")},
        {15, QStringLiteral("RCA: ")},
        {16, QStringLiteral("LAC: ")},
        {17, QStringLiteral("RAC: ")},
        {18, QStringLiteral("ABD: ")},
        {20, QStringLiteral("No.:")},
        {21, QStringLiteral("Parameter:")},
        {22, QStringLiteral("Norm:")},
        {42, QStringLiteral("Parameter:")},
        {44, QStringLiteral("|RCA-LCA|")},
        {45, QStringLiteral("|RAC-LAC|")},
        {73, QStringLiteral("Logo:")},
        {90, QStringLiteral("Name:")},
        {114, QStringLiteral("Proxy")},
        {116, QStringLiteral("Port:")},
        {119, QStringLiteral("Stop")},
        {137, QStringLiteral("Balance")},
        {143, QStringLiteral("Server Port")},
        {144, QStringLiteral("Server:")},
        {145, QStringLiteral("Use basic authentication")},
        {152, QStringLiteral("Service message")},
        {153, QStringLiteral("Do not show next time")},
        {154, QStringLiteral("Change Password")},
        {155, QStringLiteral("Current password")},
        {156, QStringLiteral("New password")},
        {157, QStringLiteral("Repeat New Password")},
        {162, QStringLiteral("very simple password")},
        {163, QStringLiteral("Show character")},
        {164, QStringLiteral("Check password strength")},
        {165, QStringLiteral("Norms")},
        {166, QStringLiteral("Disclaimer. ")},
        {167, QStringLiteral("The following parameters were simultaneously captured to issue the "
                             "above preliminary report. ")},
        {168, QStringLiteral(
                  "The above medical information is provided as a resource only and is not to be "
                  "used or relied on for any diagnostic or treatment purposes. This information is "
                  "not intended to be patient education, does not create any patient – physician "
                  "relationship, and shouldn’t be used as a substitute for professional diagnosis "
                  "and treatment. Any health decisions or guidance about specific medical condition "
                  "are to be made only by Doctors or health care providers. In no circumstance, the "
                  "device shall replace biochemical laboratory analysis. This device manufacturer "
                  "expressly disclaims responsibility and shall have no liability, for any damages, "
                  "loss, injury, or liability whatsoever suffered as a result of your reliance on "
                  "the information contained in this report. ")},
    };
    return texts;
}

// Leading and trailing blanks of the English slots that are joined to other texts; every other
// used slot has none.
const QHash<int, QPair<int, int>>& joinBlanks() {
    // Each pair is (leading, trailing). {92, {6, 0}} means six blanks before the text and none
    // after it, and {26, {1, 1}} means one blank on each side. Slots not listed fall back to {0,
    // 0} in the blanks test.
    static const QHash<int, QPair<int, int>> blanks{
        {0, {0, 1}},   {8, {0, 1}},   {10, {0, 1}},  {11, {0, 1}},  {12, {0, 1}},
        {13, {0, 1}},  {14, {0, 1}},  {15, {0, 1}},  {16, {0, 1}},  {17, {0, 1}},
        {18, {0, 1}},  {19, {0, 1}},  {25, {0, 1}},  {26, {1, 1}},  {28, {0, 1}},
        {29, {0, 1}},  {30, {0, 1}},  {33, {0, 1}},  {92, {6, 0}},  {111, {0, 1}},
        {112, {0, 1}}, {120, {1, 0}}, {134, {0, 1}}, {166, {0, 1}}, {167, {0, 1}},
        {168, {0, 1}},
    };
    return blanks;
}

// English indicator names that end without a full stop.
const QSet<int> kNamesWithoutStop{3, 5, 8, 9, 20, 88, 90, 91, 101};

// Counts by QChar::isSpace, so a tab or newline counts as well as a blank. "  ab " gives 2, an
// all-blank "   " gives 3 and an empty string gives 0.
int leadingBlanks(const QString& s) {
    int n = 0;
    while (n < s.size() && s.at(n).isSpace())
        ++n;
    return n;
}

// Works like leadingBlanks but counts from the back: "ab  " gives 2. For an all-blank string both
// counts equal its length.
int trailingBlanks(const QString& s) {
    int n = 0;
    while (n < s.size() && s.at(s.size() - 1 - n).isSpace())
        ++n;
    return n;
}

// The path is fixed at build time from the source tree, so the files in the checkout are the ones
// read. A file that cannot be opened yields an empty array, which shape reports as missing or
// empty.
QByteArray rawFile(int row) {
    QFile f(QStringLiteral(VORNA_SOURCE_DIR "/lang/data/lang_%1.json").arg(row));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Parse errors are not reported here. A bad or missing file gives an empty object, so later
// lookups yield empty strings and the tests fail on the first text they check.
QJsonObject loadRow(int row) {
    return QJsonDocument::fromJson(rawFile(row)).object();
}

// A missing "mess" table, a missing key and a non-string value all come back as an empty string,
// so callers cannot tell an absent slot from a blank one. Only shape tells them apart.
QString messText(const QJsonObject& doc, int s) {
    return doc.value(QStringLiteral("mess")).toObject().value(QString::number(s)).toString();
}

} // namespace

// Each test runs once per language row. Its _data partner fills the same seven rows through
// addRows, and each test re-reads the file.
class TestLangDataTrans1 : public QObject {
    Q_OBJECT
private slots:
    void shape_data() { addRows(); }
    void shape();
    void usedSlotsFilled_data() { addRows(); }
    void usedSlotsFilled();
    void untranslatedSlotsHoldEnglish_data() { addRows(); }
    void untranslatedSlotsHoldEnglish();
    void joinedSlotsKeepBlanks_data() { addRows(); }
    void joinedSlotsKeepBlanks();
    void rowSpecificTexts_data() { addRows(); }
    void rowSpecificTexts();
    void headings_data() { addRows(); }
    void headings();
    void indicatorNames_data() { addRows(); }
    void indicatorNames();

private:
    static void addRows();
};

// Declares the columns that every _data function shares. A test fetches only the columns it needs,
// but each row must stream all seven values in column order.
void TestLangDataTrans1::addRows() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("english");   // slots kept in English
    QTest::addColumn<int>("headings");         // heading count
    QTest::addColumn<bool>("names53");         // indicator 53 named
    QTest::addColumn<QString>("brand7");       // brand in slot 7, empty: none
    QTest::addColumn<bool>("brand102");        // KELDO in slot 102
    QTest::addColumn<QString>("withinNorm");   // slot 169

    // Only the first two rows give slot 169 a text. For the other rows a null string is expected,
    // and it compares equal to the empty string that messText returns.
    QTest::newRow("ru") << 1 << QList<int>{} << 19 << false << QStringLiteral("КУБ") << false
                        << QStringLiteral(" В норме:");
    QTest::newRow("uk") << 2 << QList<int>{} << 19 << false << QStringLiteral("КУБ") << false
                        << QStringLiteral(" В нормi:");
    // The English list joins single slots with ranges. span(152, 157) adds 152 through 157.
    QTest::newRow("sk") << 3
                        << (QList<int>{18, 21, 42, 73, 114, 116, 119, 144, 145} + span(152, 157) +
                            span(162, 166))
                        << 19 << false << QStringLiteral("KELDO") << true << QString();
    QTest::newRow("cs") << 4
                        << (QList<int>{18, 114, 116, 119, 144, 145} + span(152, 157) +
                            span(162, 168))
                        << 19 << false << QStringLiteral("QUB") << true << QString();
    QTest::newRow("hu") << 5 << QList<int>{114, 116} << 19 << false << QStringLiteral("KELDO")
                        << false << QString();
    // An empty brand7 means slot 7 may name none of the three brands that rowSpecificTexts checks.
    QTest::newRow("it") << 6 << QList<int>{73, 114, 119, 144} << 20 << true << QString() << false
                        << QString();
    QTest::newRow("de") << 7
                        << (span(14, 18) + span(20, 22) +
                            QList<int>{44, 45, 73, 90, 116, 137, 143, 144})
                        << 19 << false << QStringLiteral("KELDO") << false << QString();
}

// Raw bytes are checked before parsing, so a missing file or a leading byte order mark is named as
// such. After that the test checks JSON validity, the row number inside the file, and the size and
// value types of the two tables.
void TestLangDataTrans1::shape() {
    QFETCH(int, row);
    const QByteArray raw = rawFile(row);
    QVERIFY2(!raw.isEmpty(), "file missing or empty");
    QVERIFY2(!raw.startsWith("\xEF\xBB\xBF"), "file starts with a byte order mark");

    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &err);
    QCOMPARE(err.error, QJsonParseError::NoError);
    QVERIFY(doc.isObject());
    const QJsonObject o = doc.object();
    // With a default of -1, a missing or non-numeric "row" fails the comparison instead of reading
    // as 0.
    QCOMPARE(o.value(QStringLiteral("row")).toInt(-1), row);

    const QJsonObject mess = o.value(QStringLiteral("mess")).toObject();
    // A size of 182 together with a string at each key 0..181 means the keys are exactly those
    // numbers, with nothing extra.
    QCOMPARE(mess.size(), kUsedSlots);
    for (int s = 0; s < kUsedSlots; ++s)
        QVERIFY2(mess.value(QString::number(s)).isString(), qPrintable(QString::number(s)));

    const QJsonObject names = o.value(QStringLiteral("names")).toObject();
    // The same rule applies to indicator names: exactly the keys 1..140, each holding a string. A
    // name may still be empty at this stage.
    QCOMPARE(names.size(), 140);
    for (int n = 1; n <= 140; ++n)
        QVERIFY2(names.value(QString::number(n)).isString(), qPrintable(QString::number(n)));
}

// Reserved slots and slot 169 are exempt from the non-empty rule. Slot 169 is instead compared
// with the row's withinNorm value.
void TestLangDataTrans1::usedSlotsFilled() {
    QFETCH(int, row);
    QFETCH(QString, withinNorm);
    const QJsonObject doc = loadRow(row);
    for (int s = 0; s < kUsedSlots; ++s) {
        if (kReserved.contains(s) || s == 169)
            continue;
        QVERIFY2(!messText(doc, s).isEmpty(), qPrintable(QStringLiteral("slot %1 empty").arg(s)));
    }
    // The within-norm heading shows only where the row gives it a text.
    QCOMPARE(messText(doc, 169), withinNorm);
}

// Slots are taken from the row's english column. The table lookup comes first, so a slot with no
// English text is reported by its number and not as a mismatch against an empty string.
void TestLangDataTrans1::untranslatedSlotsHoldEnglish() {
    QFETCH(int, row);
    QFETCH(QList<int>, english);
    const QJsonObject doc = loadRow(row);
    for (int s : english) {
        QVERIFY2(englishText().contains(s), qPrintable(QStringLiteral("no English for %1").arg(s)));
        QCOMPARE(messText(doc, s), englishText().value(s));
    }
}

// Each used slot must have exactly the blanks listed in joinBlanks, or none. An empty unlisted
// slot gives 0 and 0 and passes here; usedSlotsFilled catches it instead.
void TestLangDataTrans1::joinedSlotsKeepBlanks() {
    QFETCH(int, row);
    const QJsonObject doc = loadRow(row);
    for (int s = 0; s < kUsedSlots; ++s) {
        if (kReserved.contains(s) || s == 169)
            continue;
        const QString text = messText(doc, s);
        const QPair<int, int> want = joinBlanks().value(s, {0, 0});
        // The failure message quotes the text so that stray blanks can be seen. It is converted to
        // UTF-8 because most texts are not Latin-1.
        const QByteArray where = QStringLiteral("slot %1: \"%2\"").arg(s).arg(text).toUtf8();
        QVERIFY2(leadingBlanks(text) == want.first, where.constData());
        QVERIFY2(trailingBlanks(text) == want.second, where.constData());
    }
}

void TestLangDataTrans1::rowSpecificTexts() {
    QFETCH(int, row);
    QFETCH(QString, brand7);
    QFETCH(bool, brand102);
    const QJsonObject doc = loadRow(row);

    // For each of the three brand strings, slot 7 must contain it exactly when it equals brand7. A
    // row that names one brand fails if slot 7 also names either of the other two, and an empty
    // brand7 forbids all three.
    const QString notConnected = messText(doc, 7);
    for (const QString& brand : {QStringLiteral("KELDO"), QStringLiteral("QUB"), QStringLiteral("КУБ")})
        QCOMPARE(notConnected.contains(brand), brand == brand7);
    QCOMPARE(messText(doc, 102).contains(QStringLiteral("KELDO")), brand102);

    QVERIFY(messText(doc, 31).endsWith(QStringLiteral("©")));
    const QString consent = messText(doc, 170);
    QVERIFY(consent.contains(QStringLiteral("VORNA")));
    QCOMPARE(consent.count(QLatin1Char('\t')), 2);

    // Temperature labels that follow fixed abbreviations in these rows.
    if (row == 1 || row == 2 || row == 4) {
        // The entries of want follow labelSlots in order: the five labels of slots 14..18, then
        // the two difference labels of slots 44 and 45.
        const QStringList want = row == 4
            ? QStringList{"LSA: ", "PSA: ", "LPV: ", "PPV: ", "ABD: ", "|PSA-LSA|", "|PPV-LPV|"}
            : QStringList{"ЛСА: ", "ПСА: ", "ЛПВ: ", "ППВ: ", "АБД: ", "|ПСА-ЛСА|", "|ППВ-ЛПВ|"};
        const QList<int> labelSlots{14, 15, 16, 17, 18, 44, 45};
        for (int i = 0; i < labelSlots.size(); ++i)
            QCOMPARE(messText(doc, labelSlots[i]), want[i]);
    }
}

// The number of headings must equal the row's count. Each heading up to that count must be
// non-empty.
void TestLangDataTrans1::headings() {
    QFETCH(int, row);
    QFETCH(int, headings);
    const QJsonObject heads = loadRow(row).value(QStringLiteral("heads")).toObject();
    QCOMPARE(heads.size(), headings);
    for (int h = 1; h <= headings; ++h) {
        const QString text = heads.value(QString::number(h)).toString();
        QVERIFY2(!text.isEmpty(), qPrintable(QStringLiteral("heading %1").arg(h)));
        // Heading 20 is a separator with no colon, so the colon rule stops at 19.
        if (h <= 19)
            QVERIFY2(text.endsWith(QLatin1Char(':')), qPrintable(text));
    }
    // Only a row with 20 or more headings gets heading 20 checked against the separator literal,
    // including its trailing blank.
    if (headings >= 20)
        QCOMPARE(heads.value(QStringLiteral("20")).toString(), QStringLiteral("------------------ "));
}

// Every name except 53 must be non-empty, must have no surrounding whitespace, and must end with a
// full stop unless its number is in kNamesWithoutStop.
void TestLangDataTrans1::indicatorNames() {
    QFETCH(int, row);
    QFETCH(bool, names53);
    const QJsonObject names = loadRow(row).value(QStringLiteral("names")).toObject();
    auto name = [&](int n) { return names.value(QString::number(n)).toString(); };

    // Indicator 53 is checked only for being empty or named. The loop skips it, so its blanks and
    // full stop are not checked.
    QCOMPARE(!name(53).isEmpty(), names53);
    for (int n = 1; n <= 140; ++n) {
        if (n == 53)
            continue;
        const QString text = name(n);
        QVERIFY2(!text.isEmpty(), qPrintable(QStringLiteral("indicator %1 empty").arg(n)));
        QVERIFY2(text.trimmed() == text, qPrintable(text));
        // The two sides must differ. A listed indicator such as 3 must not end with '.', and an
        // unlisted one such as 1 must.
        QVERIFY2(text.endsWith(QLatin1Char('.')) != kNamesWithoutStop.contains(n), qPrintable(text));
    }
    // The same quantity in two units keeps one name.
    QCOMPARE(name(37), name(36));
    // Pairs 64 with 71, and so on up to 70 with 77.
    for (int n = 64; n <= 70; ++n)
        QCOMPARE(name(n + 7), name(n));
}

QTEST_GUILESS_MAIN(TestLangDataTrans1)
#include "tst_langdata_trans1.moc"
