// The shared line and whole-number rules: the stored texts, the device lines and the update
// description all lean on them.
#include "platform/TextRules.h"

#include <QtTest>
#include <limits>

class TestTextRules : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void oneLine_data();
    void oneLine();
    void integers_data();
    void integers();
};

// splitLines returns one piece per break plus the piece after the last break; closedLines drops
// that final piece when a break ends the text. Empty text gives no lines in both.
void TestTextRules::lines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("split");  // every piece, the one after the last break too
    QTest::addColumn<QStringList>("closed"); // a closing break opens no line
    QTest::newRow("empty") << "" << QStringList() << QStringList();
    QTest::newRow("one line") << "a" << QStringList{"a"} << QStringList{"a"};
    QTest::newRow("closing LF") << "a\n" << QStringList{"a", ""} << QStringList{"a"};
    // A lone CR LF is one break: splitting gives the empty line before it and the empty piece
    // after it, while closedLines keeps only the first.
    QTest::newRow("only a break") << "\r\n" << QStringList{"", ""} << QStringList{""};
    QTest::newRow("CR, LF and CR LF mixed") << "a\rb\nc\r\nd" << QStringList{"a", "b", "c", "d"}
                                            << QStringList{"a", "b", "c", "d"};
    // The first CR is a break on its own and the following CR LF is one break, so an empty line
    // lies between "a" and "b".
    QTest::newRow("CR CR LF is two breaks") << "a\r\r\nb" << QStringList{"a", "", "b"} << QStringList{"a", "", "b"};
    // Only CR followed by LF pairs up; LF followed by CR is two separate breaks.
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"} << QStringList{"a", "", "b"};
    // Five pieces in total; closedLines drops only the final empty piece and keeps the empty line
    // before it.
    QTest::newRow("empty lines kept") << "\n\na\n\n" << QStringList{"", "", "a", "", ""}
                                      << QStringList{"", "", "a", ""};
}

void TestTextRules::lines() {
    QFETCH(QString, text);
    QFETCH(QStringList, split);
    QFETCH(QStringList, closed);
    QCOMPARE(platform::splitLines(text), split);
    QCOMPARE(platform::closedLines(text), closed);
}

// oneLine turns each break into one blank, with CR LF as a single break; other whitespace, such as
// the tab below, is kept unchanged.
void TestTextRules::oneLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("no break") << "a\tb c" << "a\tb c";
    QTest::newRow("CR LF is one blank") << "a\r\nb" << "a b";
    QTest::newRow("CR CR LF and LF CR are two") << "a\r\r\nb\n\rc" << "a  b  c";
    // LF, VT, FF, CR, U+0085, U+2028 and U+2029 are all breaks, so each becomes one blank.
    QTest::newRow("every kind") << QString("1\n2\v3\f4\r5") + QChar(0x85) + "6" + QChar(0x2028) + "7" + QChar(0x2029) + "8"
                                << "1 2 3 4 5 6 7 8";
    QTest::newRow("only breaks") << QString(QChar(0x2028)) + QChar(0x2029) << "  ";
    // The no-break space and the zero-width space are not line breaks, so oneLine leaves them in
    // place.
    QTest::newRow("other separators stay") << QString("a") + QChar(0x00A0) + "b" + QChar(0x200B) + "c"
                                           << QString("a") + QChar(0x00A0) + "b" + QChar(0x200B) + "c";
}

void TestTextRules::oneLine() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(platform::oneLine(text), line);
    // This ties oneLine to isLineBreak: no character that isLineBreak treats as a break may
    // survive in the result.
    for (QChar c : platform::oneLine(text))
        QVERIFY(!platform::isLineBreak(c));
}

// "digits" is the shape check alone (an optional single sign, then only ASCII digits); "parsed"
// also requires the value to fit in qint64.
void TestTextRules::integers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("digits");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << "42" << true << true << qint64(42);
    QTest::newRow("plus") << "+7" << true << true << qint64(7);
    QTest::newRow("minus zero") << "-0" << true << true << qint64(0);
    QTest::newRow("leading zeros") << "007" << true << true << qint64(7);
    QTest::newRow("largest") << "9223372036854775807" << true << true << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest") << "-9223372036854775808" << true << true << std::numeric_limits<qint64>::min();
    // One past the qint64 range: the shape is valid but parsing fails, so the two checks differ in
    // exactly these rows and the very long one.
    QTest::newRow("one past largest") << "9223372036854775808" << true << false << qint64(0);
    QTest::newRow("one past smallest") << "-9223372036854775809" << true << false << qint64(0);
    QTest::newRow("very long") << QString(400, QLatin1Char('9')) << true << false << qint64(0);
    QTest::newRow("empty") << "" << false << false << qint64(0);
    QTest::newRow("sign only") << "-" << false << false << qint64(0);
    QTest::newRow("two signs") << "+-1" << false << false << qint64(0);
    QTest::newRow("blank before") << " 1" << false << false << qint64(0);
    QTest::newRow("blank after") << "1 " << false << false << qint64(0);
    QTest::newRow("fraction") << "1.0" << false << false << qint64(0);
    // Decimal digits outside ASCII are rejected by both checks.
    QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("\u0661") << false << false << qint64(0);
    QTest::newRow("fullwidth digit") << QString::fromUtf8("\uFF11") << false << false << qint64(0);
}

void TestTextRules::integers() {
    QFETCH(QString, text);
    QFETCH(bool, digits);
    QFETCH(bool, parsed);
    QFETCH(qint64, value);
    QCOMPARE(platform::isSignedDigits(text), digits);
    // The sentinel shows whether a failed parse wrote to the output.
    qint64 v = -12345;
    QCOMPARE(platform::parseStrictInteger(text, &v), parsed);
    QCOMPARE(v, parsed ? value : qint64(-12345)); // a failure leaves the value alone
    // A null output pointer must be accepted and give the same answer.
    QCOMPARE(platform::parseStrictInteger(text, nullptr), parsed);
}

QTEST_APPLESS_MAIN(TestTextRules)
#include "tst_textrules.moc"
