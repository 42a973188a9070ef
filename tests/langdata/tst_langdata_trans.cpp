// Every shipped translation (lang/data/lang_<row>.json, all rows but English) against the rules a
// language row has to keep: shape, the slots that stay English (taken from the English row itself),
// the blanks of texts joined to other text, brands, temperature labels, headings, indicator names.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEnglishRow = 10;
// Mess keys run 0..181; the names table runs 1..kIndicators.
constexpr int kUsedSlots = 182;
constexpr int kIndicators = 140;
// Slot 169 may be empty; usedSlotsFilled compares it to RowRule::withinNorm instead.
constexpr int kWithinNormHeading = 169;
// Heading 20 must hold exactly this text in every row that has at least 20 headings.
const QString kSeparator = QStringLiteral("------------------ ");
// The no-device message (slot 7) may name only the brands its rule lists; the Cyrillic spelling
// counts as a brand of its own.
const QStringList kBrands{QStringLiteral("KELDO"), QStringLiteral("QUB"), QStringLiteral("КУБ")};

// Slots no part of the program reads; they may stay empty.
const QSet<int> kReserved{34, 36, 37, 70, 76, 77, 78, 80, 95, 109, 113, 121, 128, 129, 130, 131, 132, 146, 173, 174};

// English indicator names that end without a full stop; translations follow them.
const QSet<int> kNamesWithoutStop{3, 5, 8, 9, 20, 88, 90, 91, 101};

// One rule per translated row. Every data-driven test looks up its row's rule through rule(row).
struct RowRule {
    int row;
    const char* language;
    const char* english;     // slots that keep the English text: "14-18,44"
    int headings;            // heading numbers 1..headings
    bool headingColons;      // headings 1..19 end with ':'
    bool names53;            // indicator 53 has a name
    const char* brand7;      // brand the no-device message names; empty: none
    bool brandInCaption;     // the main window caption (slot 102) carries KELDO
    const char* points;      // abbreviations of the temperature labels, slots 14..18; empty: the English ones
    const char* labelEnd;    // what follows an abbreviation in slots 14..18
    const char* listMarks;   // the two list marks that stand before the consent paragraph's tabs
    const char* withinNorm;  // slot 169
};

// The rows here plus the English row must match the shipped files exactly, which
// everyTranslationIsCovered checks. Headings 0, as in the Greek row, means the heads table must be
// empty.
const RowRule kRows[] = {
    {1, "Russian", "", 19, true, false, "КУБ", false, "ЛСА,ПСА,ЛПВ,ППВ,АБД", ": ", "аб", " В норме:"},
    {2, "Ukrainian", "", 19, true, false, "КУБ", false, "ЛСА,ПСА,ЛПВ,ППВ,АБД", ": ", "аб", " В нормi:"},
    {3, "Slovak", "18,21,42,73,114,116,119,144,145,152-157,162-166", 19, true, false, "KELDO", true,
     "ĽKA,PKA,ĽPJ,PPJ,ABD", ": ", "ab", ""},
    {4, "Czech", "18,114,116,119,144,145,152-157,162-168", 19, true, false, "QUB", true, "LSA,PSA,LPV,PPV,ABD",
     ": ", "ab", ""},
    {5, "Hungarian", "114,116", 19, true, false, "KELDO", false, "BCA,JCA,BHA,JHA,HAS", ": ", "ab", ""},
    {6, "Italian", "73,114,119,144", 20, true, true, "", false, "CSX,CDX,ASX,ADX,ADD", ": ", "ab", ""},
    {7, "German", "14-18,20-22,44,45,73,90,116,137,143,144", 19, true, false, "KELDO", false, "", ": ", "ab", ""},
    {8, "Slovenian", "18,42,73,114,119", 19, true, true, "KELDO", false, "LSA,PSA,LPV,PPV,ABD", ": ", "ab", ""},
    {9, "Romanian", "18,94,116,117,139", 20, true, false, "QUB/KELDO", false, "ACS,ACD,PAS,PAD,ABD", ": ", "ab",
     ""},
    {11, "Polish", "14-18,44,45,114,116,117,119,144,152,167,168,170", 19, true, false, "KELDO", false, "", ": ",
     "ab", ""},
    {12, "Spanish", "14-18,20,30,44,45,73,114,135,152-157,162-165", 20, true, false, "KELDO", true, "", ": ",
     "ab", ""},
    {15, "Bulgarian", "13-18,20,29,30,44,45,114-118,125-127,133-145,147,149-157,162-165,170", 20, true, false,
     "KELDO", true, "", ": ", "ab", ""},
    {16, "Chinese", "14-18,44,45,127,133,140", 19, false, true, "QUB", false, "", ": ", "ab", ""},
    {17, "Turkish", "14-18,20,44,45,73,114,116,168,170", 19, true, false, "KELDO", false, "", ": ", "ab", ""},
    {18, "Vietnamese", "14-18,30,44,45,73,126,127,133-145,147,149-151,168,170", 19, true, false, "QUB", false, "",
     ": ", "ab", ""},
    {19, "French", "10,14-18,30,39,114,116,119,123,125-127,133-145,147,149-157,162-165", 20, true, false, "KELDO",
     true, "", ": ", "ab", ""},
    {20, "Spanish (Chile)", "14-18,20,30,44,45,73,114,126,127,133-145,147,149-157,162-165", 25, true, false,
     "KELDO", true, "", ": ", "ab", ""},
    {21, "Serbian", "14-18,30,44,45,73,83,116,119,126,127,133-145,147,149-157,162-165,170", 20, true, true, "KELDO",
     true, "", ": ", "ab", ""},
    {22, "Croatian", "114,119", 19, true, true, "KELDO", false, "LSA,PSA,LPV,PPV,ABD", ": ", "ab", ""},
    {23, "Japanese", "44,45,170", 20, false, true, "KELDO", true, "", "： ", "ab", ""},
    {24, "Greek", "13-18,44,45", 0, true, false, "KELDO", true, "", ": ", "αβ", ""},
};

// The search is linear. qFatal ends the whole run for a row without a rule, such as the English
// row.
const RowRule& rule(int row) {
    for (const RowRule& r : kRows)
        if (r.row == row)
            return r;
    qFatal("no rule for row %d", row);
}

// "14-18,44" gives 14,15,16,17,18,44. A single number has equal ends, so it gives one slot, and an
// empty spec gives an empty list.
QList<int> slotList(const char* spec) {
    QList<int> out;
    if (!*spec)
        return out;
    for (const QString& part : QString::fromLatin1(spec).split(u',')) {
        const QStringList ends = part.split(u'-');
        for (int s = ends.first().toInt(); s <= ends.last().toInt(); ++s)
            out << s;
    }
    return out;
}

// Keys are written the way QString::number writes them, with no leading zeros. For example, (1,3)
// gives {"1","2","3"}, and from > to, as with Greek headings (1,0), gives an empty set.
QSet<QString> numberKeys(int from, int to) {
    QSet<QString> keys;
    for (int i = from; i <= to; ++i)
        keys.insert(QString::number(i));
    return keys;
}

// Turning the keys into a set lets tables be compared without regard to order.
QSet<QString> keysOf(const QJsonObject& o) {
    const QStringList k = o.keys();
    return QSet<QString>(k.begin(), k.end());
}

// Blanks at either end, counted as any white space and as plain spaces only: both must agree.
struct Blanks {
    int lead = 0;
    int trail = 0;
    bool operator==(const Blanks&) const = default;
};

// The count runs inward from each end. For "  ab " with plain spaces, lead is 2 and trail is 1. A
// string made only of blanks counts its full length at both ends.
Blanks blanksOf(const QString& s, bool plainOnly) {
    auto blank = [plainOnly](QChar c) { return plainOnly ? c == u' ' : c.isSpace(); };
    Blanks b;
    while (b.lead < s.size() && blank(s.at(b.lead)))
        ++b.lead;
    while (b.trail < s.size() && blank(s.at(s.size() - 1 - b.trail)))
        ++b.trail;
    return b;
}

bool hasScript(const QString& s, QChar::Script script) {
    // Going through UCS-4 judges a character outside the Basic Multilingual Plane as one code
    // point, not as two surrogate halves.
    const auto ucs4 = s.toUcs4();
    return std::any_of(ucs4.begin(), ucs4.end(), [script](char32_t c) { return QChar::script(c) == script; });
}

} // namespace

// initTestCase parses every file once into m_docs. Each data-driven test then runs once for each
// row in kRows, reading from that cache.
class TestLangDataTrans : public QObject {
    Q_OBJECT

    QHash<int, QJsonObject> m_docs;
    // A row listed here has no entry in m_docs. shape reports the reason, and every lookup for
    // that row reads empty.
    QHash<int, QString> m_loadErrors;

    // A missing row, section or slot falls through the default QJsonValue to an empty string, so
    // an absent slot looks the same as an empty one.
    QString mess(int row, int slot) const {
        return m_docs.value(row).value(QStringLiteral("mess")).toObject().value(QString::number(slot)).toString();
    }
    QString english(int slot) const { return mess(kEnglishRow, slot); }
    QJsonObject table(int row, const char* part) const {
        return m_docs.value(row).value(QLatin1String(part)).toObject();
    }
    QStringList points(int row) const {
        // With no abbreviations in its rule, a row uses the English ones. These are slots 14..18
        // with their last two characters cut off, which assumes every English label ends in those
        // two characters.
        const QString own = QString::fromUtf8(rule(row).points);
        if (!own.isEmpty())
            return own.split(u',');
        QStringList out;
        for (int s = 14; s <= 18; ++s)
            out << english(s).chopped(2); // "LCA: "
        return out;
    }

    static void addRows() {
        // Each entry gets one data row named by its number and language, such as "7 German".
        QTest::addColumn<int>("row");
        for (const RowRule& r : kRows)
            QTest::addRow("%d %s", r.row, r.language) << r.row;
    }

private slots:
    void initTestCase();
    void everyTranslationIsCovered();
    void shape_data() { addRows(); }
    void shape();
    void usedSlotsFilled_data() { addRows(); }
    void usedSlotsFilled();
    void untranslatedSlotsHoldEnglish_data() { addRows(); }
    void untranslatedSlotsHoldEnglish();
    void joinedTextsKeepEnglishBlanks_data() { addRows(); }
    void joinedTextsKeepEnglishBlanks();
    void brandsCreditAndConsent_data() { addRows(); }
    void brandsCreditAndConsent();
    void temperatureLabels_data() { addRows(); }
    void temperatureLabels();
    void headings_data() { addRows(); }
    void headings();
    void indicatorNames_data() { addRows(); }
    void indicatorNames();
    void quotedHeadings();
    void serbianScriptSplit();
};

// Loads the English file and the file of every rule's row. A file is set aside if it can't be
// read, starts with a UTF-8 byte order mark, isn't valid UTF-8, or isn't a JSON object. Only a
// failure of the English file stops every test; other failures show up per row in shape.
void TestLangDataTrans::initTestCase() {
    QList<int> rows{kEnglishRow};
    for (const RowRule& r : kRows)
        rows << r.row;
    for (int row : rows) {
        QFile f(QStringLiteral(VORNA_SOURCE_DIR "/lang/data/lang_%1.json").arg(row));
        if (!f.open(QIODevice::ReadOnly)) {
            m_loadErrors[row] = f.errorString();
            continue;
        }
        const QByteArray bytes = f.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            m_loadErrors[row] = QStringLiteral("starts with a byte order mark");
            continue;
        }
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8(bytes);
        if (utf8.hasError()) {
            m_loadErrors[row] = QStringLiteral("not valid UTF-8");
            continue;
        }
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject()) {
            // The offset tells how far into the file the parser got before it stopped.
            m_loadErrors[row] = QStringLiteral("JSON: %1 at %2").arg(err.errorString()).arg(err.offset);
            continue;
        }
        m_docs[row] = doc.object();
    }
    QVERIFY2(!m_loadErrors.contains(kEnglishRow), qPrintable(m_loadErrors.value(kEnglishRow)));
}

void TestLangDataTrans::everyTranslationIsCovered() {
    QSet<int> shipped;
    const QStringList files = QDir(QStringLiteral(VORNA_SOURCE_DIR "/lang/data"))
                                  .entryList({QStringLiteral("lang_*.json")}, QDir::Files);
    for (const QString& f : files)
        shipped.insert(f.mid(5, f.size() - 10).toInt());
    QSet<int> covered{kEnglishRow};
    for (const RowRule& r : kRows)
        covered.insert(r.row);
    QCOMPARE(shipped, covered);
}

void TestLangDataTrans::shape() {
    QFETCH(int, row);
    QVERIFY2(!m_loadErrors.contains(row), qPrintable(m_loadErrors.value(row)));
    const QJsonObject o = m_docs.value(row);
    // The top-level keys must be exactly these four.
    QCOMPARE(keysOf(o), (QSet<QString>{"row", "mess", "names", "heads"}));
    // With toInt(-1), a missing or non-numeric row gives -1, which never equals a row number.
    QCOMPARE(o.value("row").toInt(-1), row);
    QCOMPARE(keysOf(table(row, "mess")), numberKeys(0, kUsedSlots - 1));
    QCOMPARE(keysOf(table(row, "names")), numberKeys(1, kIndicators));
    QCOMPARE(keysOf(table(row, "heads")), numberKeys(1, rule(row).headings));
    for (const char* part : {"mess", "names", "heads"}) {
        const QJsonObject texts = table(row, part);
        for (auto it = texts.begin(); it != texts.end(); ++it)
            QVERIFY2(it.value().isString(), qPrintable(QLatin1String(part) + u' ' + it.key() + " is no text"));
    }
}

void TestLangDataTrans::usedSlotsFilled() {
    QFETCH(int, row);
    for (int s = 0; s < kUsedSlots; ++s) {
        // Reserved slots may stay empty, and slot 169 is checked separately just below.
        if (kReserved.contains(s) || s == kWithinNormHeading)
            continue;
        QVERIFY2(!mess(row, s).isEmpty(), qPrintable(QStringLiteral("slot %1 is empty").arg(s)));
    }
    // The within-norm heading shows only where the row gives it a text.
    QCOMPARE(mess(row, kWithinNormHeading), QString::fromUtf8(rule(row).withinNorm));
}

void TestLangDataTrans::untranslatedSlotsHoldEnglish() {
    QFETCH(int, row);
    for (int s : slotList(rule(row).english)) {
        // Requiring English text means a listed slot can't pass just because both sides are empty.
        QVERIFY2(!english(s).isEmpty(), qPrintable(QStringLiteral("no English text for slot %1").arg(s)));
        QVERIFY2(mess(row, s) == english(s), qPrintable(QStringLiteral("slot %1: \"%2\"").arg(s).arg(mess(row, s))));
    }
}

void TestLangDataTrans::joinedTextsKeepEnglishBlanks() {
    QFETCH(int, row);
    for (int s = 0; s < kUsedSlots; ++s) {
        const QString text = mess(row, s);
        // Slot 169 follows its own rule, which may add a leading blank that English lacks.
        if (text.isEmpty() || s == kWithinNormHeading)
            continue;
        const QByteArray where = QStringLiteral("slot %1: \"%2\"").arg(s).arg(text).toUtf8();
        // The row must keep the English row's plain spaces at each end. For " intervals", that is
        // exactly one leading space and no trailing one. Counting any white space as well must
        // give the same result, so a non-breaking space or tab at an end fails.
        const Blanks want = blanksOf(english(s), true);
        QVERIFY2(blanksOf(text, false) == want, where.constData());
        QVERIFY2(blanksOf(text, true) == want, where.constData());
        // Only the consent paragraph is split at tabs.
        QVERIFY2(s == 170 || !text.contains(u'\t'), where.constData());
    }
}

void TestLangDataTrans::brandsCreditAndConsent() {
    QFETCH(int, row);
    const RowRule& r = rule(row);
    const QString brand7 = QString::fromUtf8(r.brand7);
    const QString notConnected = mess(row, 7);
    QVERIFY2(notConnected.contains(brand7), qPrintable(notConnected));
    // Any brand not inside brand7 must be absent. "QUB/KELDO" allows both of those brands, while
    // an empty brand7 contains "" and forbids every brand.
    for (const QString& brand : kBrands)
        if (!brand7.contains(brand))
            QVERIFY2(!notConnected.contains(brand), qPrintable(notConnected));
    QCOMPARE(mess(row, 102).contains(QLatin1String("KELDO")), r.brandInCaption);
    QVERIFY(!mess(row, 102).contains(QLatin1String("QUB")));
    QVERIFY2(mess(row, 31).endsWith(u'©'), qPrintable(mess(row, 31)));

    // The consent paragraph is three pieces joined by one tab after each of the first two list marks.
    const QString consent = mess(row, 170);
    QVERIFY(consent.contains(QLatin1String("VORNA")));
    QCOMPARE(consent.count(u'\t'), 2);
    const QString marks = QString::fromUtf8(r.listMarks);
    // With the marks "ab", this looks for "a)\t" and then "b)\t". Requiring second > first keeps
    // the marks in order.
    const qsizetype first = consent.indexOf(marks.at(0) + QStringLiteral(")\t"));
    const qsizetype second = consent.indexOf(marks.at(1) + QStringLiteral(")\t"));
    QVERIFY(first >= 0);
    QVERIFY(second > first);
}

void TestLangDataTrans::temperatureLabels() {
    QFETCH(int, row);
    const QStringList want = points(row);
    const QString end = QString::fromUtf8(rule(row).labelEnd);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(mess(row, 14 + i), want[i] + end);
    // The difference labels name the same points as the labels: |right-left|.
    QCOMPARE(mess(row, 44), QStringLiteral("|%1-%2|").arg(want[1], want[0]));
    QCOMPARE(mess(row, 45), QStringLiteral("|%1-%2|").arg(want[3], want[2]));
}

void TestLangDataTrans::headings() {
    QFETCH(int, row);
    const RowRule& r = rule(row);
    const QJsonObject heads = table(row, "heads");
    QCOMPARE(heads.size(), r.headings);
    // With headings 0, the loop is skipped and only the empty table is required.
    for (int h = 1; h <= r.headings; ++h) {
        const QString text = heads.value(QString::number(h)).toString();
        QVERIFY2(!text.trimmed().isEmpty(), qPrintable(QStringLiteral("heading %1").arg(h)));
        if (h <= 19 && r.headingColons)
            QVERIFY2(text.endsWith(u':'), qPrintable(text));
    }
    if (r.headings >= 20)
        QCOMPARE(heads.value("20").toString(), kSeparator);
}

void TestLangDataTrans::indicatorNames() {
    QFETCH(int, row);
    const QJsonObject names = table(row, "names");
    auto name = [&](int n) { return names.value(QString::number(n)).toString(); };
    // Indicator 53 is checked only for presence, according to names53. The loop skips its
    // remaining checks.
    QCOMPARE(!name(53).isEmpty(), rule(row).names53);
    for (int n = 1; n <= kIndicators; ++n) {
        const QString text = name(n);
        const QByteArray where = QStringLiteral("indicator %1: \"%2\"").arg(n).arg(text).toUtf8();
        QVERIFY2(text.trimmed() == text, where.constData());
        if (n == 53)
            continue;
        QVERIFY2(!text.isEmpty(), where.constData());
        // A name ends with a full stop exactly when its number is not in kNamesWithoutStop.
        QVERIFY2(text.endsWith(u'.') != kNamesWithoutStop.contains(n), where.constData());
    }
    // The same quantity in two units keeps one name.
    QCOMPARE(name(37), name(36));
    // Indicators 64..70 must carry the same names as 71..77.
    for (int n = 64; n <= 70; ++n)
        QVERIFY2(name(n) == name(n + 7), qPrintable(QStringLiteral("indicators %1 and %2").arg(n).arg(n + 7)));
}

void TestLangDataTrans::quotedHeadings() {
    const QStringList chinese{
        u"测试项目"_s, u"参考项目: 血常规"_s, u"水及电解质代谢"_s, u"血液凝集系统"_s, u"肺等相关指标"_s,
        u"氧气转运及利用"_s, u"心脏及其动力学指标"_s, u"肝、胆、胃等相关指标"_s, u"肾脏相关指标"_s,
        u"生殖系统"_s, u"内分泌系统"_s, u"糖代谢"_s, u"脂代谢"_s, u"情绪指数（快乐指数）"_s,
        u"大脑及其相关指标"_s, u"运动指标"_s, u"免疫力活性指标"_s, u"皮肤测试指标"_s, u"健康透支指标"_s};
    // Row 16's headings 1..19 must equal this list, in order.
    const QJsonObject zh = table(16, "heads");
    for (int h = 1; h <= 19; ++h)
        QCOMPARE(zh.value(QString::number(h)).toString(), chinese[h - 1]);

    const QStringList profiles{u"HEMOGRAMA:"_s, u"PERFIL BIOQUIMICO:"_s, u"PERFIL HEPATICO:"_s,
                               u"PERFIL LIPIDICO:"_s, u"PERFIL ELECTROLITICO:"_s};
    // Row 20's extra headings 21..25 must equal these profile titles, in order.
    const QJsonObject cl = table(20, "heads");
    for (int h = 21; h <= 25; ++h)
        QCOMPARE(cl.value(QString::number(h)).toString(), profiles[h - 21]);
}

// Serbian: the interface in Latin letters, only the slots 172..181 in Cyrillic.
void TestLangDataTrans::serbianScriptSplit() {
    constexpr int serbian = 21;
    QVERIFY(m_docs.contains(serbian));
    for (int s = 0; s < kUsedSlots; ++s) {
        const QString text = mess(serbian, s);
        const QByteArray where = QByteArray::number(s);
        // In slots 172..181, an empty text is allowed; a text that is not empty needs at least one
        // Cyrillic character and no Latin one.
        if (s >= 172 && s <= 181) {
            QVERIFY2(!hasScript(text, QChar::Script_Latin), where.constData());
            QVERIFY2(text.isEmpty() || hasScript(text, QChar::Script_Cyrillic), where.constData());
        } else {
            QVERIFY2(!hasScript(text, QChar::Script_Cyrillic), where.constData());
        }
    }
    // The names and heads tables follow the Latin side of the split and may hold no Cyrillic.
    for (const char* part : {"names", "heads"}) {
        const QJsonObject texts = table(serbian, part);
        for (auto it = texts.begin(); it != texts.end(); ++it)
            QVERIFY2(!hasScript(it.value().toString(), QChar::Script_Cyrillic), qPrintable(it.key()));
    }
}

QTEST_GUILESS_MAIN(TestLangDataTrans)
#include "tst_langdata_trans.moc"
