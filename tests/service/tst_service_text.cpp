// Text rules of the service client: header encoding, reply decoding, value, date and cookie texts.
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "platform/TextLimit.h"
#include "platform/TextRules.h"
#include "service/ServiceText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

class TestServiceText : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and puts back the point-format settings, because
    // replaceDecSeparStrDate and serviceDatesAndTimes change the global DateSeparator and later
    // tests would otherwise see their separator.
    void cleanup() { platform::formatSettings() = platform::pointFormatSettings(); }
    void encodeUriParam_data();
    void encodeUriParam();
    void decodeServiceText_data();
    void decodeServiceText();
    void decodedTextCut_data();
    void decodedTextCut();
    void lineTextCut();
    void cutBetweenWholeCharacters_data();
    void cutBetweenWholeCharacters();
    void valueAndLineTexts();
    void langCodes_data();
    void langCodes();
    void tokenFromSetCookie_data();
    void tokenFromSetCookie();
    void passwordStrength_data();
    void passwordStrength();
    void replaceDecSeparStrDate_data();
    void replaceDecSeparStrDate();
    void serviceDatesAndTimes();
    void memberText();
};

// The rows expect each listed special and every non-ASCII or control character to come out as
// uppercase %XX of its UTF-8 bytes, and other printable ASCII to be copied as it is; a character
// outside the BMP gives four bytes, not two UTF-16 units.
void TestServiceText::encodeUriParam_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("blank") << "Ivan Petrov" << "Ivan%20Petrov";
    QTest::newRow("cyrillic") << QString::fromUtf8("Иван") << "%D0%98%D0%B2%D0%B0%D0%BD";
    QTest::newRow("listed specials") << "*<>#%\"{}|\\^[]`" << "%2A%3C%3E%23%25%22%7B%7D%7C%5C%5E%5B%5D%60";
    QTest::newRow("other ascii copied") << "a-b_c.d~!$&'()+,/:;=?@" << "a-b_c.d~!$&'()+,/:;=?@";
    QTest::newRow("controls") << "a\tb\r\n" << "a%09b%0D%0A";
    QTest::newRow("outside the BMP") << QString::fromUtf8("\xF0\x9F\x98\x80") << "%F0%9F%98%80";
    QTest::newRow("empty") << "" << "";
}

void TestServiceText::encodeUriParam() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(EncodeUriParam(in), out);
}

// The rows join %XX bytes as UTF-8 and %uXXXX as UTF-16 units, keep a cut-short or non-hex escape
// as literal text, and turn an unpaired surrogate or a bad UTF-8 byte into U+FFFD; '+' is not read
// as a blank.
void TestServiceText::decodeServiceText_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("bytes") << "Hello%20World%21" << "Hello World!";
    QTest::newRow("utf-8 bytes") << "%D0%98%D0%B2" << QString::fromUtf8("Ив");
    QTest::newRow("utf-16 units") << "%u0418%u0432" << QString::fromUtf8("Ив");
    QTest::newRow("surrogate pair") << "%uD83D%uDE00" << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("plus stays") << "a+b" << "a+b";
    QTest::newRow("line feed") << "a%0Ab" << "a\nb";
    QTest::newRow("cut short at end") << "abc%4" << "abc%4";
    QTest::newRow("unit cut short") << "x%u04" << "x%u04";
    QTest::newRow("no hex") << "%zz%" << "%zz%";
    QTest::newRow("lone surrogate") << "%uD800x" << QString(QChar::ReplacementCharacter) + "x";
    QTest::newRow("broken utf-8") << "a%FFb" << QString("a") + QChar::ReplacementCharacter + "b";
    QTest::newRow("markup stays text") << "%3Cb%3Ehi%3C/b%3E" << "<b>hi</b>";
    // Control characters are dropped wherever they come from: a byte, a UTF-16 unit, UTF-8 or the JSON text.
    QTest::newRow("NUL byte") << "Risk%00 low" << "Risk low";
    // DEL (%7F) and a C1 control given as %u009F are dropped just like the C0 ones.
    QTest::newRow("other controls") << "a%07b%1Bc%7Fd%u0000f%u009Fg" << "abcdfg";
    QTest::newRow("raw controls") << QString("a") + QChar(0) + "b" + QChar(8) + "c" << "abc";
    // Tab, CR and LF survive, and so does a CR that has no LF after it.
    QTest::newRow("tab and line breaks stay") << "a%09b%0D%0Ac%0Dd" << "a\tb\r\nc\rd";
    // The result is empty when every character is a control.
    QTest::newRow("only controls") << "%00%01%02" << "";
}

void TestServiceText::decodeServiceText() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    // Each row checks both decoders; the name is compared with the expected text made into one
    // line.
    QCOMPARE(DecodeServiceText(in), out);
    // A name is one line: the same text with each line break as one blank.
    QCOMPARE(DecodeServiceName(in), platform::oneLine(out));
}

// Each unit is repeated 400 times, so a bound can fall inside an escape, inside a character of
// several units, or between the CR and the LF.
void TestServiceText::decodedTextCut_data() {
    QTest::addColumn<QString>("unit");
    QTest::newRow("three-byte character") << "%E2%80%A6";
    QTest::newRow("surrogate pairs") << "%uD83D%uDE00";
    QTest::newRow("four-byte UTF-8") << "%F0%9F%98%80";
    QTest::newRow("CR LF") << "ab%0D%0A";
    // Most of this unit decodes to nothing, so the decoded text is far shorter than the input and
    // the bound has to count what is kept, not what is read.
    QTest::newRow("mostly controls") << "%00%07%1B%7F%C2%85%00%00%00%00%00%00%00x";
    // Escapes that cannot be read stay as text, so their '%' signs count as characters.
    QTest::newRow("literal percent signs") << "%%41%zz%4";
    QTest::newRow("a bit of everything") << "a%00%uD83D%uDE00%0D%0A%E2%80%A6%zz%4\r\n";
}

// Decoding only what is shown or kept gives exactly what decoding all and cutting gives, wherever the cut
// falls inside a code; a cut never splits a character or a CR LF and ends in "…".
void TestServiceText::decodedTextCut() {
    QFETCH(QString, unit);
    const QString ellipsis(QChar(0x2026));
    // The 0 to 12 leading 'x' move the places where the bounds fall relative to the unit
    // boundaries.
    for (int shift = 0; shift < 13; ++shift) {
        const QString text = QString(shift, 'x') + unit.repeated(400);
        const QString whole = DecodeServiceText(text);
        // With 0 only the ellipsis is left; 100000 is beyond every decoded text here, so that case
        // must come back whole.
        for (qsizetype max : {0, 1, 5, 17, 100, 100000}) {
            const QString cut = DecodeServiceTextCut(text, max);
            // Decoding only as far as needed must give the same cut as decoding everything first.
            QCOMPARE(cut, CutServiceText(whole, max));
            // DecodeServiceTextTo stops at max characters and adds no ellipsis.
            QCOMPARE(DecodeServiceTextTo(text, max), platform::cutToChars(whole, max)); // nothing added
            // A text that fits is returned unchanged and without an ellipsis.
            if (platform::charCount(whole) <= max) {
                QCOMPARE(cut, whole);
                continue;
            }
            QVERIFY(cut.endsWith(ellipsis));
            const QString kept = cut.chopped(1);
            // The ellipsis comes on top of max, and the kept part may be one character short of
            // max, so that a character is never split.
            QVERIFY(platform::charCount(kept) <= max && platform::charCount(kept) >= max - 1);
            QVERIFY(whole.startsWith(kept));
            // The cut must land on a grapheme cluster boundary of the full decoded text.
            QVERIFY(platform::isClusterBoundary(whole, kept.size()));
        }
    }
    // A text of exactly max characters is not cut; one more gives the first max characters and the
    // ellipsis.
    QCOMPARE(CutServiceText("abc", 3), QString("abc"));
    QCOMPARE(CutServiceText("abcd", 3), "abc" + ellipsis);
}

// A one-line text cleaned only as far as it is shown gives what cleaning all and cutting gives.
void TestServiceText::lineTextCut() {
    // The units mix CR LF, NUL and BEL, U+2028, an emoji and runs of CR, U+0085 and LF, so that
    // cleaning has to join, drop or keep characters around the bound.
    const QString units[] = {QString("ab\r\n"), QString("x") + QChar(0) + QChar(7), QString(QChar(0x2028)) + "y",
                             QString::fromUtf8("\xF0\x9F\x98\x80"), QString("\r") + QChar(0x85) + "\n\r"};
    for (const QString& unit : units) {
        for (int shift = 0; shift < 3; ++shift) {
            const QString text = QString(shift, 'z') + unit.repeated(300);
            // CleanServiceText with false is the one-line cleaning, as the fixed check below
            // shows.
            const QString whole = CleanServiceText(text, false);
            for (qsizetype max : {0, 1, 5, 64, 100000}) {
                const QString cut = CleanServiceLineCut(text, max);
                QCOMPARE(cut, CutServiceText(whole, max));
                // No line break and no control character may be left in the cut.
                for (QChar c : cut)
                    QVERIFY(!platform::isLineBreak(c) && c.category() != QChar::Other_Control);
            }
        }
    }
    // CR LF becomes a single blank; \v, \f and U+2029 each become one blank; NUL is dropped.
    QCOMPARE(CleanServiceText(QString("a\r\nb\vc\fd") + QChar(0x2029) + "e" + QChar(0) + "f", false),
             QString("a b c d ef"));
    // Every kind of line break: one blank in a name; in a text of several lines only CR and LF break.
    const QString breaks = "a%C2%85b%E2%80%A8c%u2029d%0Be%0Cf%0D%0Ag";
    QCOMPARE(DecodeServiceName(breaks), QString("a b c d e f g"));
    // In the text of several lines, U+0085, \v and \f are dropped, U+2028 and U+2029 stay as they
    // are, and only CR LF is kept as a break.
    QCOMPARE(DecodeServiceText(breaks), QString("ab") + QChar(0x2028) + "c" + QChar(0x2029) + "def\r\ng");
}

void TestServiceText::cutBetweenWholeCharacters_data() {
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The two regional indicators together make one visible character.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const QString emoji = QString::fromUtf8("\U0001F600");
    const QString a62(62, 'A'), a63(63, 'A');
    const QString cut = QString(QChar(0x2026));
    // The bound counts code points, so each regional indicator counts once: 62 + 2 = 64 fits,
    // while 63 + 2 = 65 does not, and the pair cannot be split, so the whole flag goes.
    QTest::newRow("a flag that fits") << 64 << a62 + flag << a62 + flag;
    QTest::newRow("a flag one over") << 64 << a63 + flag << a63 + cut;
    // 63 + 2 = 65 code points; the letter cannot be kept without its mark, so both go.
    QTest::newRow("a mark after the last") << 64 << a63 + "e" + QChar(0x0301) << a63 + cut;
    QTest::newRow("a conjunct") << 64 << a63 + QString::fromUtf8("\u0915\u094D\u0937") << a63 + cut;
    QTest::newRow("a syllable of jamo") << 64 << a63 + QChar(0x1100) + QChar(0x1161) << a63 + cut;
    QTest::newRow("joined emoji")
        << 64 << a62 + QString::fromUtf8("\U0001F468\u200D\U0001F469") << a62 + cut;
    // 64 emoji are 128 UTF-16 units but only 64 characters, so they fit.
    QTest::newRow("64 emoji") << 64 << emoji.repeated(64) << emoji.repeated(64);
    QTest::newRow("65 emoji") << 64 << emoji.repeated(65) << emoji.repeated(64) + cut;
    // 198 + 2 + 1 = 201 is over 200, so the cut comes right after the flag, at exactly 200.
    QTest::newRow("a status text with a flag") << 200 << QString(198, 'R') + flag + "Z" << QString(198, 'R') + flag + cut;
}

// The bounds count characters, as the fields do, and a cut falls between whole characters: the balance
// (cleaned as one line) and the service message (decoded) are cut alike.
void TestServiceText::cutBetweenWholeCharacters() {
    QFETCH(int, max);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The plain cut, the one-line cut and the decoding cut, of both the raw and the URI-encoded
    // text, must all show the same thing.
    QCOMPARE(CutServiceText(text, max), shown);
    QCOMPARE(CleanServiceLineCut(text, max), shown);
    QCOMPARE(DecodeServiceTextCut(text, max), shown);
    QCOMPARE(DecodeServiceTextCut(EncodeUriParam(text), max), shown);
}

void TestServiceText::valueAndLineTexts() {
    // Every character that is not a digit (comma, blank, 'x') becomes the given symbol.
    QCOMPARE(ReplaceNotCifraToSimb("36,6", '.'), QString("36.6"));
    QCOMPARE(ReplaceNotCifraToSimb("-1,25", '.'), QString("-1.25")); // the sign is kept
    QCOMPARE(ReplaceNotCifraToSimb("12 5x", '.'), QString("12.5."));
    QCOMPARE(ReplaceNotCifraToSimb("", '.'), QString());
    // Each LF becomes CR LF, consecutive LFs included; an empty replacement removes the character.
    QCOMPARE(ReplaceSimbToStr(QChar(10), "\r\n", "a\nb\n\nc"), QString("a\r\nb\r\n\r\nc"));
    QCOMPARE(ReplaceSimbToStr('x', "", "axbx"), QString("ab"));
}

void TestServiceText::langCodes_data() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("code");
    // Several numbers map to "EN" (10, 13 and 24), and numbers with no entry here (0, 99) also
    // give "EN".
    const QList<QPair<int, const char*>> rows = {{1, "RU"},     {2, "UA"},        {3, "SLO"},     {4, "CZ"},
                                                 {5, "HU"},     {6, "ITA"},       {7, "GEM"},     {8, "SLOV"},
                                                 {9, "RO"},     {10, "EN"},       {11, "POL"},    {12, "SPA"},
                                                 {13, "EN"},    {14, "UAE"},      {15, "BG"},     {16, "CHI"},
                                                 {17, "TRK"},   {18, "VIET"},     {19, "SPA_EU"}, {20, "SPACHILE"},
                                                 {21, "Srpski"}, {22, "Hrvatski"}, {23, "JP"},    {24, "EN"},
                                                 {0, "EN"},     {99, "EN"}};
    for (const auto& r : rows)
        QTest::addRow("%d", r.first) << r.first << QString::fromLatin1(r.second);
}

void TestServiceText::langCodes() {
    QFETCH(int, lang);
    QFETCH(QString, code);
    // The argument form and the form that reads the global CurLang must agree; CurLang is set back
    // to 0 so that no later test is affected.
    QCOMPARE(GetLangCode(lang), code);
    CurLang = lang;
    QCOMPARE(GetLangCode(), code);
    CurLang = 0;
}

void TestServiceText::tokenFromSetCookie_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("token");
    // Only an attribute spelled exactly "HttpOnly" is removed, together with its "; " separator;
    // other casings are kept.
    QTest::newRow("HttpOnly at the end") << QByteArray("S=abc; Path=/; HttpOnly") << false << "S=abc; Path=/";
    QTest::newRow("HttpOnly inside") << QByteArray("S=abc; HttpOnly; Secure") << false << "S=abc; Secure";
    QTest::newRow("other case stays") << QByteArray("S=abc; httponly") << false << "S=abc; httponly";
    // Only the first line of the header is taken.
    QTest::newRow("first of several") << QByteArray("S=1; HttpOnly\nT=2") << false << "S=1";
    // An empty header gives an empty token, not a refusal.
    QTest::newRow("none") << QByteArray() << false << "";
    // A control character would go out in every later request: no token at all.
    for (const char* c : {"\x07", "\x1b", "\x7f", "\t", "\xc2\x85"})
        QTest::addRow("control %02x", uchar(c[0])) << QByteArray("S=a") + c + "b; Path=/" << true << QString();
    // The explicit length of 5 keeps the NUL, which a plain literal would end at.
    QTest::newRow("NUL") << QByteArray("S=a\0b", 5) << true << QString();
}

void TestServiceText::tokenFromSetCookie() {
    QFETCH(QByteArray, header);
    QFETCH(bool, refused);
    QFETCH(QString, token);
    // A refused header gives std::nullopt, not an empty string.
    QCOMPARE(TokenFromSetCookie(header), refused ? std::nullopt : std::optional<QString>(token));
}

void TestServiceText::passwordStrength_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("simple");
    // The count is the number of neighbouring pairs that are equal or one apart: "aacc" has aa and
    // cc, so 2. In these rows, simple is true only when all 3 pairs of the four characters count.
    QTest::newRow("ascending digits") << "1234" << 3 << true;
    QTest::newRow("no neighbours") << "1357" << 0 << false;
    QTest::newRow("two far pairs") << "aacc" << 2 << false;
    QTest::newRow("descending and equal") << "cbaa" << 3 << true;
    QTest::newRow("one character") << "a" << 0 << false;
}

void TestServiceText::passwordStrength() {
    QFETCH(QString, password);
    QFETCH(int, count);
    QFETCH(bool, simple);
    QCOMPARE(PasswordStrengthCount(password), count);
    QCOMPARE(PasswordTooSimple(password), simple);
}

void TestServiceText::replaceDecSeparStrDate_data() {
    QTest::addColumn<QChar>("sep");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // The day and month are swapped and padded and the two-digit year becomes 2026: "5.3.26" gives
    // "03/05/2026".
    QTest::newRow("short groups") << QChar('/') << "5.3.26" << "03/05/2026";
    QTest::newRow("long groups") << QChar('/') << "14.12.26" << "12/14/2026";
    QTest::newRow("dot separator") << QChar('.') << "5.3.26" << "//";
    QTest::newRow("four-digit year") << QChar('/') << "5/3/2026" << "/03/";
}

void TestServiceText::replaceDecSeparStrDate() {
    QFETCH(QChar, sep);
    QFETCH(QString, in);
    QFETCH(QString, out);
    // This sets the global separator; cleanup restores it after the test.
    platform::formatSettings().DateSeparator = sep;
    QCOMPARE(ReplaceDecSeparStrDate(in), out);
}

void TestServiceText::serviceDatesAndTimes() {
    // Day first, whatever the locale's separator.
    for (QChar sep : {QChar('.'), QChar('/')}) {
        platform::formatSettings().DateSeparator = sep;
        // A two-digit year is read as 20xx, and the day comes first with either separator.
        QCOMPARE(ParseServiceDate("5.3.26"), std::optional<QDate>(QDate(2026, 3, 5)));
        QCOMPARE(ParseServiceDate("14/12/2026"), std::optional<QDate>(QDate(2026, 12, 14)));
    }
    // Rejected: 31 February, a missing year, an empty text, a three-digit year and a three-digit
    // day.
    for (const char* bad : {"31.2.26", "5.3", "", "1.1.126", "123.1.26"})
        QVERIFY2(!ParseServiceDate(bad), bad);
    QCOMPARE(ParseServiceTime("09:15:07"), std::optional<QTime>(QTime(9, 15, 7)));
    // A dot also separates, and the seconds may be left out.
    QCOMPARE(ParseServiceTime("9.15"), std::optional<QTime>(QTime(9, 15)));
    // Rejected: hour 24, four parts, letters and a three-digit hour.
    for (const char* bad : {"24:00", "abc", "1:2:3:4", "123:00"})
        QVERIFY2(!ParseServiceTime(bad), bad);
}

void TestServiceText::memberText() {
    const QJsonObject o{{"s", "x"}, {"i", 5}, {"d", 36.6}, {"big", 1e20}, {"b", true}, {"n", QJsonValue()},
                        {"a", QJsonArray{1}}};
    QCOMPARE(JsonMemberText(o["s"]), std::optional<QString>("x"));
    QCOMPARE(JsonMemberText(o["i"]), std::optional<QString>("5"));
    QCOMPARE(JsonMemberText(o["d"]), std::optional<QString>("36.6"));
    // A large double is written out in full digits, not in exponent form.
    QCOMPARE(JsonMemberText(o["big"]), std::optional<QString>("100000000000000000000"));
    // A bool, null, an array and a missing member (undefined) all give no text.
    for (const char* k : {"b", "n", "a", "missing"})
        QVERIFY2(!JsonMemberText(o[k]), k);
}

// Runs without a GUI application, on QCoreApplication.
QTEST_GUILESS_MAIN(TestServiceText)
#include "tst_service_text.moc"
