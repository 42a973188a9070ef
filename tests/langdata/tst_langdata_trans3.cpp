// Shipped interface language files 16, 18 and 20..24: each parses, fills the slot, name and
// heading tables completely and keeps the points that must not drift in translation: the slots
// that stay English, the blanks of texts that are joined to other text, the brand per language,
// which languages name indicator 53, and the script split of the Serbian file.
#include <QtTest>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Slots "0" to "181" must all exist in each file.
constexpr int kUsedSlots = 182;
// Slots exempt from the non-empty rule. They are still checked for tabs and Cyrillic where those
// rules apply.
const QList<int> kReserved = {34, 36, 37, 70, 76, 77, 78, 80, 95, 109, 113, 121, 128, 129, 130,
                              131, 132, 146, 173, 174};
// Must be empty in every language of this file.
constexpr int kWithinNormHeading = 169;

// Expands inclusive pairs: span({{14, 18}, {44, 45}}) gives 14..18, 44, 45, and {127, 127} adds
// only 127.
QList<int> span(std::initializer_list<std::pair<int, int>> ranges) {
    QList<int> out;
    for (auto [from, to] : ranges)
        for (int s = from; s <= to; ++s) out << s;
    return out;
}

// English texts of the slots that some of these languages keep untranslated.
const QMap<int, QString> &englishText() {
    // Built once, on the first call. Each slot that a row lists as English must have an entry
    // here, or the test fails naming the slot.
    static const QMap<int, QString> texts = {
        {13, u"Resp.rate: "_s},
        {14, u"LCA: "_s},
        {15, u"RCA: "_s},
        {16, u"LAC: "_s},
        {17, u"RAC: "_s},
        {18, u"ABD: "_s},
        {20, u"No.:"_s},
        {30, u"pg. "_s},
        {44, u"|RCA-LCA|"_s},
        {45, u"|RAC-LAC|"_s},
        {73, u"Logo:"_s},
        {83, u"bold"_s},
        {114, u"Proxy"_s},
        {116, u"Port:"_s},
        {119, u"Stop"_s},
        {126, u"Send data to server"_s},
        {127, u"Data processing..."_s},
        {133, u"Request for balance"_s},
        {134, u"Your balance is: "_s},
        {135, u"Error"_s},
        {136, u"Your request is failed. Check login and/or password."_s},
        {137, u"Balance"_s},
        {138, u"Print a preliminary computer conclusion"_s},
        {139, u"Date"_s},
        {140, u"Period"_s},
        {141, u"Connection Settings"_s},
        {142, u"IP server:"_s},
        {143, u"Server Port"_s},
        {144, u"Server:"_s},
        {145, u"Use basic authentication"_s},
        {147, u"Selected parameters"_s},
        {149, u"All parameters:"_s},
        {150, u"Select favorites parameters"_s},
        {151, u"Preliminary computer conclusion will be overwritten!"_s},
        {152, u"Service message"_s},
        {153, u"Do not show next time"_s},
        {154, u"Change Password"_s},
        {155, u"Current password"_s},
        {156, u"New password"_s},
        {157, u"Repeat New Password"_s},
        {162, u"very simple password"_s},
        {163, u"Show character"_s},
        {164, u"Check password strength"_s},
        {165, u"Norms"_s},
        {168, u"The above medical information is provided as a resource only and is not to be used or "
         u"relied on for any diagnostic or treatment purposes. This information is not intended to "
         u"be patient education, does not create any patient – physician relationship, and shouldn’t "
         u"be used as a substitute for professional diagnosis and treatment. Any health decisions or "
         u"guidance about specific medical condition are to be made only by Doctors or health care "
         u"providers. In no circumstance, the device shall replace biochemical laboratory analysis. "
         u"This device manufacturer expressly disclaims responsibility and shall have no liability, "
         u"for any damages, loss, injury, or liability whatsoever suffered as a result of your "
         u"reliance on the information contained in this report. "_s},
        {170, u"GDPR:     I have been briefed on my rights and Privacy Policy based on the REGULATION "
         u"(EU) 2016/679 (GDPR) regarding the processing and movement of the personal data, which "
         u"are used for the purposes of non-invasive hemogram screening, provided by the software "
         u"VORNA. I am aware of and agree with the condition that the data containing in the "
         u"database of the software VORNA will not be disclosed and/or forwarded to unauthorised "
         u"third parties except the following: a)\tto a personal data processor (a professional, who "
         u"is responsible for carrying out an examination on site); b)\tto the respective/authorised "
         u"staff of the manufacturer, whose duties includes elimination of bugs in the software "
         u"VORNA, software update or other assistance related to the software VORNA on the request "
         u"of the personal data processor; c) to governments, control agencies, regulatory "
         u"authorities and others as permitted or required by law. I am aware of an ability to "
         u"withdraw my consent at any time submitting a written statement in the place, where the "
         u"service was provided. Thereof, I realise that my personal data will be deleted "
         u"irrevocably and without a possibility of further applying, referring and analysing of "
         u"such a data."_s},
    };
    return texts;
}

// Leading and trailing blanks of the English texts; every other used slot has none.
const QMap<int, std::pair<int, int>> &englishBlanks() {
    // Built once by a lambda. Most joined slots take one trailing blank, and three take other
    // counts: 26 has one on each side, 92 has six leading and 120 has one leading.
    static const QMap<int, std::pair<int, int>> blanks = [] {
        QMap<int, std::pair<int, int>> b;
        for (int s : {0, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25, 28, 29, 30, 33, 111, 112, 134,
                      166, 167, 168})
            b[s] = {0, 1};
        b[26] = {1, 1};
        b[92] = {6, 0};
        b[120] = {1, 0};
        return b;
    }();
    return blanks;
}

// Counts only U+0020 from the front. An empty string gives 0, and an all-blank one gives its full
// length.
int leadingBlanks(const QString &s) {
    int n = 0;
    while (n < s.size() && s.at(n) == u' ') ++n;
    return n;
}

// Counts U+0020 from the back, as leadingBlanks does from the front.
int trailingBlanks(const QString &s) {
    int n = 0;
    while (n < s.size() && s.at(s.size() - 1 - n) == u' ') ++n;
    return n;
}

// Each call re-reads and re-parses the file. On an open failure, a byte order mark or a parse
// error, it logs a warning and returns an empty object, which every test then rejects with
// QVERIFY(!lang.isEmpty()).
QJsonObject loadLanguage(int row) {
    const QString path = QStringLiteral(VORNA_SOURCE_DIR "/lang/data/lang_%1.json").arg(row);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("cannot open %s", qPrintable(path));
        return {};
    }
    const QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        qWarning("%s starts with a byte order mark", qPrintable(path));
        return {};
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning("%s: %s at %d", qPrintable(path), qPrintable(err.errorString()), err.offset);
        return {};
    }
    return doc.object();
}

// A missing table, a missing slot or a non-string value gives an empty string.
QString slotText(const QJsonObject &lang, int slot) {
    return lang.value("mess"_L1).toObject().value(QString::number(slot)).toString();
}

// Looks up by indicator number the same way, with the same empty result on a miss.
QString nameText(const QJsonObject &lang, int indicator) {
    return lang.value("names"_L1).toObject().value(QString::number(indicator)).toString();
}

// Converts to UCS-4 first, so a character outside the Basic Multilingual Plane is classified as
// one code point and not as two surrogate halves. An empty string has no script and gives false.
bool hasScript(const QString &s, QChar::Script script) {
    const auto ucs4 = s.toUcs4();
    return std::any_of(ucs4.begin(), ucs4.end(),
                       [script](char32_t c) { return QChar::script(c) == script; });
}

} // namespace

// Most tests are data-driven over the seven rows. quotedHeadings and serbianScriptSplit take no
// data and run once on fixed rows.
class TestLangDataTrans3 : public QObject {
    Q_OBJECT
private slots:
    void shape_data();
    void shape();
    void untranslatedSlotsHoldEnglish_data();
    void untranslatedSlotsHoldEnglish();
    void joinedTextsKeepTheirBlanks_data();
    void joinedTextsKeepTheirBlanks();
    void brandsAndFixedNames_data();
    void brandsAndFixedNames();
    void indicatorNames_data();
    void indicatorNames();
    void quotedHeadings();
    void serbianScriptSplit();
};

// Used only by the blanks test, with tags such as "lang 16". The other data functions list their
// rows along with their own columns.
static void addLanguages() {
    QTest::addColumn<int>("row");
    for (int row : {16, 18, 20, 21, 22, 23, 24}) QTest::addRow("lang %d", row) << row;
}

// Greek has zero headings, so its heads table must be empty or absent. The separator is checked
// only in the rows marked true.
void TestLangDataTrans3::shape_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("headings");
    QTest::addColumn<bool>("separator");
    QTest::newRow("Chinese") << 16 << 19 << false;
    QTest::newRow("Vietnamese") << 18 << 19 << false;
    QTest::newRow("Spanish (Chile)") << 20 << 25 << true;
    QTest::newRow("Serbian") << 21 << 20 << true;
    QTest::newRow("Croatian") << 22 << 19 << false;
    QTest::newRow("Japanese") << 23 << 20 << true;
    QTest::newRow("Greek") << 24 << 0 << false;
}

// The row number inside the file must match. All 182 slots must be strings, slot 169 must be
// empty, and each non-reserved slot must be filled.
void TestLangDataTrans3::shape() {
    QFETCH(int, row);
    QFETCH(int, headings);
    QFETCH(bool, separator);
    const QJsonObject lang = loadLanguage(row);
    QVERIFY(!lang.isEmpty());
    QCOMPARE(lang.value("row"_L1).toInt(-1), row);

    const QJsonObject mess = lang.value("mess"_L1).toObject();
    QCOMPARE(mess.size(), kUsedSlots);
    for (int s = 0; s < kUsedSlots; ++s) {
        const QString key = QString::number(s);
        QVERIFY2(mess.value(key).isString(), qPrintable(key));
        if (s == kWithinNormHeading)
            QVERIFY2(mess.value(key).toString().isEmpty(), "within-norm heading shows only in Russian and Ukrainian");
        else if (!kReserved.contains(s))
            QVERIFY2(!mess.value(key).toString().isEmpty(), qPrintable(u"empty slot "_s + key));
    }

    const QJsonObject names = lang.value("names"_L1).toObject();
    QCOMPARE(names.size(), 140);
    for (int i = 1; i <= 140; ++i) QVERIFY(names.value(QString::number(i)).isString());

    const QJsonObject heads = lang.value("heads"_L1).toObject();
    QCOMPARE(heads.size(), headings);
    for (int h = 1; h <= headings; ++h) {
        const QString text = heads.value(QString::number(h)).toString();
        QVERIFY2(!text.isEmpty(), qPrintable(u"heading "_s + QString::number(h)));
    }
    // Heading 20 must be the separator, including its trailing blank.
    if (separator) QCOMPARE(heads.value("20"_L1).toString(), u"------------------ "_s);
}

void TestLangDataTrans3::untranslatedSlotsHoldEnglish_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("englishSlots");
    // Row 16 keeps slots 14 to 18, 44, 45, 127, 133 and 140 in English.
    QTest::newRow("16") << 16 << span({{14, 18}, {44, 45}, {127, 127}, {133, 133}, {140, 140}});
    QTest::newRow("18") << 18
                        << span({{14, 18}, {30, 30}, {44, 45}, {73, 73}, {126, 127}, {133, 145},
                                 {147, 147}, {149, 151}, {168, 168}, {170, 170}});
    QTest::newRow("20") << 20
                        << span({{14, 18}, {20, 20}, {30, 30}, {44, 45}, {73, 73}, {114, 114},
                                 {126, 127}, {133, 145}, {147, 147}, {149, 157}, {162, 165}});
    QTest::newRow("21") << 21
                        << span({{14, 18}, {30, 30}, {44, 45}, {73, 73}, {83, 83}, {116, 116},
                                 {119, 119}, {126, 127}, {133, 145}, {147, 147}, {149, 157},
                                 {162, 165}, {170, 170}});
    QTest::newRow("22") << 22 << span({{114, 114}, {119, 119}});
    QTest::newRow("23") << 23 << span({{44, 45}, {170, 170}});
    QTest::newRow("24") << 24 << span({{13, 18}, {44, 45}});
}

// Each listed slot must have English text in the table and must match it exactly, blanks included.
void TestLangDataTrans3::untranslatedSlotsHoldEnglish() {
    QFETCH(int, row);
    QFETCH(QList<int>, englishSlots);
    const QJsonObject lang = loadLanguage(row);
    QVERIFY(!lang.isEmpty());
    for (int s : englishSlots) {
        QVERIFY2(englishText().contains(s), qPrintable(QString::number(s)));
        QCOMPARE(slotText(lang, s), englishText().value(s));
    }
}

void TestLangDataTrans3::joinedTextsKeepTheirBlanks_data() { addLanguages(); }

// Reserved slots and 169 are skipped. Every other slot must have the blank counts of its English
// text, and only the consent slot 170 may contain tabs.
void TestLangDataTrans3::joinedTextsKeepTheirBlanks() {
    QFETCH(int, row);
    const QJsonObject lang = loadLanguage(row);
    QVERIFY(!lang.isEmpty());
    for (int s = 0; s < kUsedSlots; ++s) {
        if (kReserved.contains(s) || s == kWithinNormHeading) continue;
        const QString text = slotText(lang, s);
        const auto expected = englishBlanks().value(s, {0, 0});
        QVERIFY2(std::pair(leadingBlanks(text), trailingBlanks(text)) == expected,
                 qPrintable(u"slot %1: \"%2\""_s.arg(s).arg(text)));
        QVERIFY2(s == 170 || !text.contains(u'\t'), qPrintable(QString::number(s)));
    }
    // The consent paragraph is printed as three pieces split at its two tabs.
    QCOMPARE(slotText(lang, 170).count(u'\t'), 2);
}

// deviceBrand is the brand slot 7 must name. captionBrand says whether slot 102 carries the second
// brand. pointLabels are the expected prefixes of slots 14..18.
void TestLangDataTrans3::brandsAndFixedNames_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("deviceBrand");
    QTest::addColumn<bool>("captionBrand");
    QTest::addColumn<QStringList>("pointLabels");
    const QStringList english = {u"LCA"_s, u"RCA"_s, u"LAC"_s, u"RAC"_s, u"ABD"_s};
    QTest::newRow("16") << 16 << u"QUB"_s << false << english;
    QTest::newRow("18") << 18 << u"QUB"_s << false << english;
    QTest::newRow("20") << 20 << u"KELDO"_s << true << english;
    QTest::newRow("21") << 21 << u"KELDO"_s << true << english;
    QTest::newRow("22") << 22 << u"KELDO"_s << false
                        << QStringList{u"LSA"_s, u"PSA"_s, u"LPV"_s, u"PPV"_s, u"ABD"_s};
    QTest::newRow("23") << 23 << u"KELDO"_s << true << english;
    QTest::newRow("24") << 24 << u"KELDO"_s << true << english;
}

void TestLangDataTrans3::brandsAndFixedNames() {
    QFETCH(int, row);
    QFETCH(QString, deviceBrand);
    QFETCH(bool, captionBrand);
    QFETCH(QStringList, pointLabels);
    const QJsonObject lang = loadLanguage(row);
    QVERIFY(!lang.isEmpty());

    // Slot 7 must name the device brand and must not name the other one. Slot 102 may name only
    // the one brand checked below.
    const QString other = deviceBrand == u"QUB"_s ? u"KELDO"_s : u"QUB"_s;
    QVERIFY(slotText(lang, 7).contains(deviceBrand));
    QVERIFY(!slotText(lang, 7).contains(other));
    QCOMPARE(slotText(lang, 102).contains(u"KELDO"_s), captionBrand);
    QVERIFY(!slotText(lang, 102).contains(u"QUB"_s));
    QVERIFY(slotText(lang, 31).endsWith(u'©'));
    QVERIFY(slotText(lang, 170).contains(u"VORNA"_s));

    // This is a prefix test, so "LCA: " passes for "LCA". The suffix is checked by the blanks
    // test.
    for (int i = 0; i < 5; ++i)
        QVERIFY2(slotText(lang, 14 + i).startsWith(pointLabels[i]), qPrintable(slotText(lang, 14 + i)));
    // With the English labels this expects "|RCA-LCA|" and "|RAC-LAC|", the same texts that rows
    // keeping slots 44 and 45 in English hold.
    QCOMPARE(slotText(lang, 44), u"|%1-%2|"_s.arg(pointLabels[1], pointLabels[0]));
    QCOMPARE(slotText(lang, 45), u"|%1-%2|"_s.arg(pointLabels[3], pointLabels[2]));
}

// Rows 16, 21, 22 and 23 name indicator 53. The others must leave it empty.
void TestLangDataTrans3::indicatorNames_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("names53");
    QTest::newRow("16") << 16 << true;
    QTest::newRow("18") << 18 << false;
    QTest::newRow("20") << 20 << false;
    QTest::newRow("21") << 21 << true;
    QTest::newRow("22") << 22 << true;
    QTest::newRow("23") << 23 << true;
    QTest::newRow("24") << 24 << false;
}

// Indicator 53 must be named exactly as the data says. Every other name must be non-empty and have
// no surrounding whitespace.
void TestLangDataTrans3::indicatorNames() {
    QFETCH(int, row);
    QFETCH(bool, names53);
    const QJsonObject lang = loadLanguage(row);
    QVERIFY(!lang.isEmpty());
    QCOMPARE(!nameText(lang, 53).isEmpty(), names53);
    for (int i = 1; i <= 140; ++i) {
        if (i == 53) continue;
        const QString name = nameText(lang, i);
        QVERIFY2(!name.isEmpty() && name.trimmed() == name, qPrintable(QString::number(i)));
    }
    // Same indicator in two units: the names stay identical.
    QCOMPARE(nameText(lang, 36), nameText(lang, 37));
    // Pairs 64 with 71, and so on up to 70 with 77.
    for (int i = 64; i <= 70; ++i) QCOMPARE(nameText(lang, i), nameText(lang, i + 7));
}

// Compares exact texts. Row 16 headings 1..19 must match the list entry at h - 1, and row 20
// headings 21..25 must match the list entry at h - 21.
void TestLangDataTrans3::quotedHeadings() {
    const QStringList chinese = {
        u"测试项目"_s, u"参考项目: 血常规"_s, u"水及电解质代谢"_s, u"血液凝集系统"_s,
        u"肺等相关指标"_s, u"氧气转运及利用"_s, u"心脏及其动力学指标"_s,
        u"肝、胆、胃等相关指标"_s, u"肾脏相关指标"_s, u"生殖系统"_s, u"内分泌系统"_s,
        u"糖代谢"_s, u"脂代谢"_s, u"情绪指数（快乐指数）"_s, u"大脑及其相关指标"_s,
        u"运动指标"_s, u"免疫力活性指标"_s, u"皮肤测试指标"_s, u"健康透支指标"_s};
    const QJsonObject zh = loadLanguage(16).value("heads"_L1).toObject();
    for (int h = 1; h <= 19; ++h) QCOMPARE(zh.value(QString::number(h)).toString(), chinese[h - 1]);

    const QStringList profiles = {u"HEMOGRAMA:"_s, u"PERFIL BIOQUIMICO:"_s, u"PERFIL HEPATICO:"_s,
                                  u"PERFIL LIPIDICO:"_s, u"PERFIL ELECTROLITICO:"_s};
    const QJsonObject cl = loadLanguage(20).value("heads"_L1).toObject();
    for (int h = 21; h <= 25; ++h) QCOMPARE(cl.value(QString::number(h)).toString(), profiles[h - 21]);
}

// Row 21 splits by script. Slots 172..181 may hold no Latin letters, and each filled one among
// them needs Cyrillic. All other slots, names and headings may hold no Cyrillic.
void TestLangDataTrans3::serbianScriptSplit() {
    const QJsonObject lang = loadLanguage(21);
    QVERIFY(!lang.isEmpty());
    for (int s = 0; s < kUsedSlots; ++s) {
        const QString text = slotText(lang, s);
        const QByteArray where = QByteArray::number(s);
        if (s >= 172 && s <= 181) {
            QVERIFY2(!hasScript(text, QChar::Script_Latin), where.constData());
            // An empty text is allowed here because 173 and 174 are reserved and may stay empty.
            QVERIFY2(text.isEmpty() || hasScript(text, QChar::Script_Cyrillic), where.constData());
        } else {
            QVERIFY2(!hasScript(text, QChar::Script_Cyrillic), where.constData());
        }
    }
    // The names and heads tables are checked in full by iteration, so keys outside the numbered
    // ranges are covered too.
    for (const QString &key : {u"names"_s, u"heads"_s}) {
        const QJsonObject table = lang.value(key).toObject();
        for (auto it = table.begin(); it != table.end(); ++it)
            QVERIFY2(!hasScript(it.value().toString(), QChar::Script_Cyrillic), qPrintable(it.key()));
    }
}

// The tests only read files and need no GUI, so a core application is enough to run them.
QTEST_GUILESS_MAIN(TestLangDataTrans3)
#include "tst_langdata_trans3.moc"
