// Checks the shipped interface text files of Slovenian, Romanian, Polish, Spanish, Bulgarian, Turkish
// and French (lang/data/lang_<row>.json) against the rules every language row has to keep.
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringDecoder>
#include <QtTest>

namespace {

// Slots "0" to "181" must all exist. The range that fileShape compares with is built from this
// value.
constexpr int kUsedSlots = 182;
// Indicator names are keyed "1" to "140".
constexpr int kIndicators = 140;
// Heading 20 must equal this text exactly, including its trailing blank.
const QString kSeparator = QStringLiteral("------------------ ");

// One row's expectations. The english field is a spec string that slotList expands, so a row's
// whole list fits on one line.
struct RowRule {
    int row;
    const char* english;   // slots that keep the English text
    int headings;          // heading numbers 1..headings
    bool names53;          // indicator 53 has a name
    const char* brand7;    // brand the no-device message names
    bool brandInCaption;   // main window caption carries the brand
};

// addRows and initTestCase walk this array in order, and rule() finds an entry by its row. A row
// not listed here is never loaded or tested.
const RowRule kRows[] = {
    {8, "18,42,73,114,119", 19, true, "KELDO", false},
    {9, "18,94,116,117,139", 20, false, "QUB/KELDO", false},
    {11, "14-18,44,45,114,116,117,119,144,152,167,168,170", 19, false, "KELDO", false},
    {12, "14-18,20,30,44,45,73,114,135,152-157,162-165", 20, false, "KELDO", true},
    {15, "13-18,20,29,30,44,45,114-118,125-127,133-145,147,149-157,162-165,170", 20, false, "KELDO",
     true},
    {17, "14-18,20,44,45,73,114,116,168,170", 19, false, "KELDO", false},
    {19, "10,14-18,30,39,114,116,119,123,125-127,133-145,147,149-157,162-165", 20, false, "KELDO",
     true},
};

// Slots no part of the program reads; they may stay empty.
const QSet<int> kReserved = {34, 36, 37, 70, 76, 77, 78, 80, 95, 109, 113, 121,
                             128, 129, 130, 131, 132, 146, 173, 174};
// The within-norm heading slot. It is exempt from the non-empty rule but must be empty in these
// rows.
constexpr int kWithinNormHeading = 169;

// Slots joined to other text: blanks before and after, as in English. Every other slot has none.
struct Blanks {
    int lead;
    int trail;
};
// Each value gives (lead, trail) counted in U+0020 blanks. {92, {6, 0}} means six before and none
// after. Slots not listed fall back to {0, 0}.
const QMap<int, Blanks> kJoined = {
    {0, {0, 1}},   {8, {0, 1}},   {10, {0, 1}},  {11, {0, 1}},  {12, {0, 1}},  {13, {0, 1}},
    {14, {0, 1}},  {15, {0, 1}},  {16, {0, 1}},  {17, {0, 1}},  {18, {0, 1}},  {19, {0, 1}},
    {25, {0, 1}},  {26, {1, 1}},  {28, {0, 1}},  {29, {0, 1}},  {30, {0, 1}},  {33, {0, 1}},
    {92, {6, 0}},  {111, {0, 1}}, {112, {0, 1}}, {120, {1, 0}}, {134, {0, 1}}, {166, {0, 1}},
    {167, {0, 1}}, {168, {0, 1}},
};

struct EnglishText {
    int slot;
    const char* text;
};
// englishText searches this array in order, so with duplicate slots the first entry would win.
// Each slot a rule lists in english needs an entry here.
const EnglishText kEnglish[] = {
    {10, "Age: "},
    {13, "Resp.rate: "},
    {14, "LCA: "},
    {15, "RCA: "},
    {16, "LAC: "},
    {17, "RAC: "},
    {18, "ABD: "},
    {20, "No.:"},
    {29, "Atm.pres: "},
    {30, "pg. "},
    {39, "Patients"},
    {42, "Parameter:"},
    {44, "|RCA-LCA|"},
    {45, "|RAC-LAC|"},
    {73, "Logo:"},
    {94, "Cancel"},
    {114, "Proxy"},
    {115, "Address:"},
    {116, "Port:"},
    {117, "Login:"},
    {118, "Password:"},
    {119, "Stop"},
    {123, "Attention!"},
    {125, "Start examination"},
    {126, "Send data to server"},
    {127, "Data processing..."},
    {133, "Request for balance"},
    {134, "Your balance is: "},
    {135, "Error"},
    {136, "Your request is failed. Check login and/or password."},
    {137, "Balance"},
    {138, "Print a preliminary computer conclusion"},
    {139, "Date"},
    {140, "Period"},
    {141, "Connection Settings"},
    {142, "IP server:"},
    {143, "Server Port"},
    {144, "Server:"},
    {145, "Use basic authentication"},
    {147, "Selected parameters"},
    {149, "All parameters:"},
    {150, "Select favorites parameters"},
    {151, "Preliminary computer conclusion will be overwritten!"},
    {152, "Service message"},
    {153, "Do not show next time"},
    {154, "Change Password"},
    {155, "Current password"},
    {156, "New password"},
    {157, "Repeat New Password"},
    {162, "very simple password"},
    {163, "Show character"},
    {164, "Check password strength"},
    {165, "Norms"},
    {167,
     "The following parameters were simultaneously captured to issue the above preliminary report. "},
    {168,
     "The above medical information is provided as a resource only and is not to be used or relied "
     "on for any diagnostic or treatment purposes. This information is not intended to be patient "
     "education, does not create any patient – physician relationship, and shouldn’t be used as a "
     "substitute for professional diagnosis and treatment. Any health decisions or guidance about "
     "specific medical condition are to be made only by Doctors or health care providers. In no "
     "circumstance, the device shall replace biochemical laboratory analysis. This device "
     "manufacturer expressly disclaims responsibility and shall have no liability, for any damages, "
     "loss, injury, or liability whatsoever suffered as a result of your reliance on the information "
     "contained in this report. "},
    {170,
     "GDPR:     I have been briefed on my rights and Privacy Policy based on the REGULATION (EU) "
     "2016/679 (GDPR) regarding the processing and movement of the personal data, which are used for "
     "the purposes of non-invasive hemogram screening, provided by the software VORNA. I am aware of "
     "and agree with the condition that the data containing in the database of the software VORNA "
     "will not be disclosed and/or forwarded to unauthorised third parties except the following: "
     "a)\tto a personal data processor (a professional, who is responsible for carrying out an "
     "examination on site); b)\tto the respective/authorised staff of the manufacturer, whose duties "
     "includes elimination of bugs in the software VORNA, software update or other assistance "
     "related to the software VORNA on the request of the personal data processor; c) to "
     "governments, control agencies, regulatory authorities and others as permitted or required by "
     "law. I am aware of an ability to withdraw my consent at any time submitting a written "
     "statement in the place, where the service was provided. Thereof, I realise that my personal "
     "data will be deleted irrevocably and without a possibility of further applying, referring and "
     "analysing of such a data."},
};

// Expands a spec such as "14-18,44" into 14, 15, 16, 17, 18, 44. A part with no dash splits into
// one piece, so its first and last ends are the same and it adds one slot. A reversed range adds
// nothing.
QList<int> slotList(const char* spec) {
    QList<int> out;
    for (const QString& part : QString::fromLatin1(spec).split(u',')) {
        const QStringList ends = part.split(u'-');
        const int from = ends.first().toInt();
        const int to = ends.last().toInt();
        for (int s = from; s <= to; ++s)
            out << s;
    }
    return out;
}

// Returns an empty string for a slot not in kEnglish. The caller treats that as a missing entry.
QString englishText(int slot) {
    for (const EnglishText& e : kEnglish)
        if (e.slot == slot)
            return QString::fromUtf8(e.text);
    return {};
}

// An unknown row stops the whole run through qFatal and is not reported as a single failed test.
const RowRule& rule(int row) {
    for (const RowRule& r : kRows)
        if (r.row == row)
            return r;
    qFatal("no rule for row %d", row);
}

// Counts only U+0020. A tab stops the count, so "\t a" gives 0.
int leadingBlanks(const QString& s) {
    int n = 0;
    while (n < s.size() && s.at(n) == u' ')
        ++n;
    return n;
}

int trailingBlanks(const QString& s) {
    int n = 0;
    while (n < s.size() && s.at(s.size() - 1 - n) == u' ')
        ++n;
    return n;
}

// numberKeys(1, 3) gives {"1", "2", "3"}, and from > to gives an empty set. Comparing such a set
// with keysOf checks both missing and extra keys at once.
QSet<QString> numberKeys(int from, int to) {
    QSet<QString> keys;
    for (int i = from; i <= to; ++i)
        keys.insert(QString::number(i));
    return keys;
}

QSet<QString> keysOf(const QJsonObject& o) {
    const QStringList k = o.keys();
    return QSet<QString>(k.begin(), k.end());
}

// The abbreviation of a temperature label: "LSA: " -> "LSA".
QString abbreviation(const QString& label) {
    return label.endsWith(QLatin1String(": ")) ? label.chopped(2) : QString();
}

} // namespace

// The row files are parsed once in initTestCase and shared by all data-driven tests below, where
// the test functions read them through docs and mess.
class TestLangDataTrans2 : public QObject {
    Q_OBJECT

    QHash<int, QJsonObject> docs;
    // initTestCase fills this once. A row ends up either in docs or here with a reason, never
    // both. Only fileShape reads this, so other tests on a failed row run against an empty object
    // and fail on their first text.
    QHash<int, QString> loadErrors;

    // A missing row, table or slot, or a value that is not a string, all give an empty string.
    QString mess(int row, int slot) const {
        return docs.value(row).value(QStringLiteral("mess")).toObject().value(QString::number(slot)).toString();
    }

    // Every data function that uses this gets just the row column, with tags such as "row 8".
    static void addRows() {
        QTest::addColumn<int>("row");
        for (const RowRule& r : kRows)
            QTest::newRow(qPrintable(QStringLiteral("row %1").arg(r.row))) << r.row;
    }

private slots:
    // Runs before every test. For each row the checks go in order: open, byte order mark, UTF-8
    // validity, JSON object. The first failure is recorded and the row is skipped.
    void initTestCase() {
        for (const RowRule& r : kRows) {
            QFile f(QStringLiteral(VORNA_SOURCE_DIR "/lang/data/lang_%1.json").arg(r.row));
            if (!f.open(QIODevice::ReadOnly)) {
                loadErrors[r.row] = f.errorString();
                continue;
            }
            const QByteArray bytes = f.readAll();
            if (bytes.startsWith("\xEF\xBB\xBF")) {
                loadErrors[r.row] = QStringLiteral("starts with a byte order mark");
                continue;
            }
            // Invalid UTF-8 gets its own reason, so that a broken encoding is reported on its own
            // and not only as a JSON parse failure.
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString decoded = utf8(bytes);
            if (utf8.hasError()) {
                loadErrors[r.row] = QStringLiteral("not valid UTF-8");
                continue;
            }
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
            if (err.error != QJsonParseError::NoError || !doc.isObject()) {
                // The offset locates the parse error in the file's bytes.
                loadErrors[r.row] = QStringLiteral("JSON: %1 at %2").arg(err.errorString()).arg(err.offset);
                continue;
            }
            docs[r.row] = doc.object();
        }
    }

    void fileShape_data() { addRows(); }
    void fileShape() {
        QFETCH(int, row);
        // Stops here with the reason from initTestCase when the row failed to load.
        QVERIFY2(!loadErrors.contains(row), qPrintable(loadErrors.value(row)));
        const QJsonObject o = docs.value(row);
        // The top-level keys must be exactly these four. An extra key fails as well as a missing
        // one.
        QCOMPARE(keysOf(o), (QSet<QString>{"row", "mess", "names", "heads"}));
        QCOMPARE(o.value("row").toInt(-1), row);
        QCOMPARE(keysOf(o.value("mess").toObject()), numberKeys(0, kUsedSlots - 1));
        QCOMPARE(keysOf(o.value("names").toObject()), numberKeys(1, kIndicators));
        // The heads keys run from 1 to the row's headings count, so a row with 20 headings also
        // needs key "20".
        QCOMPARE(keysOf(o.value("heads").toObject()), numberKeys(1, rule(row).headings));
        for (const QString& part : {QStringLiteral("mess"), QStringLiteral("names"), QStringLiteral("heads")}) {
            const QJsonObject texts = o.value(part).toObject();
            for (auto it = texts.begin(); it != texts.end(); ++it)
                QVERIFY2(it.value().isString(), qPrintable(part + " " + it.key() + " is no text"));
        }
    }

    void onlyAllowedSlotsEmpty_data() { addRows(); }
    // Every used slot except 169 must be non-empty. Slot 169 must be empty for all rows in kRows.
    void onlyAllowedSlotsEmpty() {
        QFETCH(int, row);
        for (int s = 0; s < kUsedSlots; ++s) {
            if (s == kWithinNormHeading || kReserved.contains(s))
                continue;
            QVERIFY2(!mess(row, s).isEmpty(), qPrintable(QStringLiteral("slot %1 is empty").arg(s)));
        }
        // The within-norm heading shows only in Russian and Ukrainian.
        QCOMPARE(mess(row, kWithinNormHeading), QString());
    }

    void untranslatedSlotsHoldEnglish_data() { addRows(); }
    // The rule's spec is expanded, and each slot must equal its English text exactly, blanks
    // included.
    void untranslatedSlotsHoldEnglish() {
        QFETCH(int, row);
        for (int s : slotList(rule(row).english)) {
            const QString english = englishText(s);
            QVERIFY2(!english.isEmpty(), qPrintable(QStringLiteral("no English text for slot %1").arg(s)));
            QVERIFY2(mess(row, s) == english, qPrintable(QStringLiteral("slot %1: \"%2\"").arg(s).arg(mess(row, s))));
        }
    }

    void blanksAtTextEnds_data() { addRows(); }
    // Empty texts are skipped, so an empty slot 169 and empty reserved slots pass. Reserved slots
    // that do hold text are still checked against the default of no blanks.
    void blanksAtTextEnds() {
        QFETCH(int, row);
        for (int s = 0; s < kUsedSlots; ++s) {
            const QString t = mess(row, s);
            if (t.isEmpty())
                continue;
            const Blanks want = kJoined.value(s, Blanks{0, 0});
            QVERIFY2(leadingBlanks(t) == want.lead && trailingBlanks(t) == want.trail,
                     qPrintable(QStringLiteral("slot %1: \"%2\"").arg(s).arg(t)));
        }
    }

    void brandsAndCredits_data() { addRows(); }
    // brand7 is matched as a substring. A combined value such as row 9's "QUB/KELDO" must appear
    // literally in slot 7.
    void brandsAndCredits() {
        QFETCH(int, row);
        const RowRule& r = rule(row);
        QVERIFY2(mess(row, 7).contains(QLatin1String(r.brand7)), qPrintable(mess(row, 7)));
        // Only when brand7 is exactly this one brand must slot 7 also lack the other brand. Row
        // 9's combined value skips this check.
        if (QLatin1String(r.brand7) == QLatin1String("KELDO"))
            QVERIFY2(!mess(row, 7).contains(QLatin1String("QUB")), qPrintable(mess(row, 7)));
        // The caption in slot 102 contains the brand exactly when brandInCaption is set.
        QCOMPARE(mess(row, 102).contains(QLatin1String("KELDO")), r.brandInCaption);
        QVERIFY2(mess(row, 31).endsWith(u'©'), qPrintable(mess(row, 31)));

        // The consent paragraph is three pieces joined by one tab after "a)" and one after "b)".
        const QString consent = mess(row, 170);
        QVERIFY(consent.contains(QLatin1String("VORNA")));
        QCOMPARE(consent.count(u'\t'), 2);
        QVERIFY(consent.contains(QLatin1String("a)\t")));
        QVERIFY(consent.contains(QLatin1String("b)\t")));
        // The tab after "a)" must come before the tab after "b)".
        QVERIFY(consent.indexOf(QLatin1String("a)\t")) < consent.indexOf(QLatin1String("b)\t")));
    }

    // An empty points list means the row uses its own abbreviations. Those are checked only to
    // differ from the first four English ones.
    void temperatureLabels_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("points"); // abbreviations of slots 14..18; empty: the row's own
        const QStringList english{"LCA", "RCA", "LAC", "RAC", "ABD"};
        QTest::newRow("row 8") << 8 << QStringList{"LSA", "PSA", "LPV", "PPV", "ABD"};
        QTest::newRow("row 9") << 9 << QStringList{};
        for (int row : {11, 12, 15, 17, 19})
            QTest::newRow(qPrintable(QStringLiteral("row %1").arg(row))) << row << english;
    }
    void temperatureLabels() {
        QFETCH(int, row);
        QFETCH(QStringList, points);
        QStringList got;
        for (int s = 14; s <= 18; ++s)
            got << abbreviation(mess(row, s));
        // Each of slots 14..18 must end with ": ". Otherwise abbreviation gives an empty entry and
        // the test fails here.
        QVERIFY2(!got.contains(QString()), qPrintable(got.join(u',')));
        if (!points.isEmpty())
            QCOMPARE(got, points);
        else
            QVERIFY2(got.mid(0, 4) != (QStringList{"LCA", "RCA", "LAC", "RAC"}), qPrintable(got.join(u',')));
        // The difference labels name the same points as the labels: |right-left|.
        QCOMPARE(mess(row, 44), QStringLiteral("|%1-%2|").arg(got[1], got[0]));
        // With got = LSA, PSA, LPV, PPV, slot 44 must be "|PSA-LSA|" and slot 45 "|PPV-LPV|".
        QCOMPARE(mess(row, 45), QStringLiteral("|%1-%2|").arg(got[3], got[2]));
    }

    void headings_data() { addRows(); }
    // Headings 1..19 must not be blank even after trimming, so a whitespace-only heading fails. A
    // 20th heading must equal the separator.
    void headings() {
        QFETCH(int, row);
        const QJsonObject heads = docs.value(row).value("heads").toObject();
        const int count = rule(row).headings;
        QCOMPARE(heads.size(), count);
        for (int h = 1; h <= 19; ++h)
            QVERIFY2(!heads.value(QString::number(h)).toString().trimmed().isEmpty(), qPrintable(QString::number(h)));
        if (count == 20)
            QCOMPARE(heads.value("20").toString(), kSeparator);
    }

    void indicatorNames_data() { addRows(); }
    // Every name must have no surrounding whitespace, and every name except 53 must be non-blank.
    // Indicator 53 is named exactly when the rule says so.
    void indicatorNames() {
        QFETCH(int, row);
        const QJsonObject names = docs.value(row).value("names").toObject();
        auto name = [&](int n) { return names.value(QString::number(n)).toString(); };
        for (int n = 1; n <= kIndicators; ++n) {
            if (n != 53)
                QVERIFY2(!name(n).trimmed().isEmpty(), qPrintable(QStringLiteral("indicator %1").arg(n)));
            QVERIFY2(name(n) == name(n).trimmed(), qPrintable(QStringLiteral("indicator %1: \"%2\"").arg(n).arg(name(n))));
        }
        QCOMPARE(!name(53).isEmpty(), rule(row).names53);
        // Same quantity in two units: the names stay equal.
        QCOMPARE(name(37), name(36));
        // Pairs 64 with 71, and so on up to 70 with 77.
        for (int n = 64; n <= 70; ++n)
            QVERIFY2(name(n) == name(n + 7), qPrintable(QStringLiteral("indicators %1 and %2").arg(n).arg(n + 7)));
    }
};

QTEST_GUILESS_MAIN(TestLangDataTrans2)
#include "tst_langdata_trans2.moc"
