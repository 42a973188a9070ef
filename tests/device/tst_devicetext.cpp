// Reading records, the device text line built from them, and taking values back out of a device text.
#include "device/DeviceRecords.h"
#include "tests/device/DeviceTestEnv.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cstring>

using Temps = std::array<quint16, 5>;
// Lets Temps be used as a data column.
Q_DECLARE_METATYPE(Temps)

class TestDeviceText : public QObject {
    Q_OBJECT
private slots:
    void init() { resetDeviceTestEnv(); }
    void recordsDecodeFromLittleEndianWire();
    void buildLine_data();
    void buildLine();
    void findValue_data();
    void findValue();
    void findValueInBuiltLines_data();
    void findValueInBuiltLines();
    void replaceDecSepar_data();
    void replaceDecSepar();
    void badInputNeverCrashes_data();
    void badInputNeverCrashes();
};

namespace {
// Copies the array into a plain quint16[5] for the raw-array overload of BuildDevLine.
QString line(const Temps& t, quint16 atd) {
    const quint16 raw[5] = {t[0], t[1], t[2], t[3], t[4]};
    return BuildDevLine(raw, atd);
}
} // namespace

void TestDeviceText::recordsDecodeFromLittleEndianWire() {
    // Every field gets a distinct value at its fixed offset.
    QByteArray wire(64, '\0');
    // Writes 16-bit values low byte first, the wire order.
    auto put16 = [&](int at, quint16 v) {
        wire[at] = char(v & 0xFF);
        wire[at + 1] = char(v >> 8);
    };
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            wire[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // Layout: FlagValidData at 0, five temperatures at 4 to 13, five error bytes at 14 to 18, then
    // Rsv, FlagVUSB and FlagChargering at 19 to 21, AtD at 22, Rnd at 24, SN at 28, Version at 32,
    // and b[0..29] at 34 to 63.
    put32(0, 0x01020304);
    for (int i = 0; i < 5; ++i)
        put16(4 + 2 * i, quint16(3400 + i));
    for (int i = 0; i < 5; ++i)
        wire[14 + i] = char(0x10 + i);
    wire[19] = char(0x77);
    wire[20] = char(1);
    wire[21] = char(167);
    put16(22, 7523);
    put32(24, 0xAABBCCDD);
    put32(28, 1234567);
    put16(32, 0x0105);
    wire[34] = char(0x5A);
    wire[63] = char(0xA5);
    BtDataQUB q;
    QVERIFY(device::decodeRecord(wire, q));
    QCOMPARE(q.FlagValidData, 0x01020304u);
    QCOMPARE(q.Temperature[0], quint16(3400));
    QCOMPARE(q.Temperature[4], quint16(3404));
    QCOMPARE(q.Error[4], quint8(0x14));
    QCOMPARE(q.Rsv, quint8(0x77));
    QCOMPARE(q.FlagVUSB, quint8(1));
    QCOMPARE(q.FlagChargering, quint8(167));
    QCOMPARE(q.AtD, quint16(7523));
    QCOMPARE(q.Rnd, 0xAABBCCDDu);
    QCOMPARE(q.SN, 1234567u);
    QCOMPARE(q.Version, quint16(0x0105));
    QCOMPARE(q.b[0], quint8(0x5A));
    QCOMPARE(q.b[29], quint8(0xA5));
    // Encoding gives back all 64 bytes, including the ones left zero.
    QCOMPARE(device::encodeRecord(q), wire);
    // A record one byte short is refused.
    QVERIFY(!device::decodeRecord(wire.left(63), q));
    // On little-endian hosts the struct's first 64 bytes equal the wire image byte for byte.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        QVERIFY(std::memcmp(&q, wire.constData(), 64) == 0);

    // TDevData is 20 bytes: temperatures at 0 to 9, AtD at 10, packegeNum at 12, a further 16-bit
    // field at 14, and reconn at 16.
    QByteArray le(20, '\0');
    auto putLe16 = [&](int at, quint16 v) {
        le[at] = char(v & 0xFF);
        le[at + 1] = char(v >> 8);
    };
    for (int i = 0; i < 5; ++i)
        putLe16(2 * i, quint16(3300 + i));
    putLe16(10, 7523);
    // The field is signed, so 0xFFFE reads back as -2.
    putLe16(12, 0xFFFE); // packegeNum -2
    putLe16(14, 0xFFFF);
    le[16] = char(1); // reconn 1
    TDevData d;
    QVERIFY(device::decodeRecord(le, d));
    QCOMPARE(d.Temperature[1], quint16(3301));
    QCOMPARE(d.AtD, quint16(7523));
    QCOMPARE(d.packegeNum, -2);
    QCOMPARE(d.reconn, 1);
    QCOMPARE(device::encodeRecord(d), le);
    // A record one byte short is refused.
    QVERIFY(!device::decodeRecord(le.left(19), d));
}

// Temperatures of 1000 or less are written as 1000. AtD is written as AtD / 10 with one decimal
// and a digit 1 after it (7523 gives "752,3" + "1"). AtD of 100 or less gives a fixed "100,1" with
// a comma whatever the settings.
void TestDeviceText::buildLine_data() {
    QTest::addColumn<bool>("comma");
    QTest::addColumn<Temps>("t");
    QTest::addColumn<int>("atd");
    QTest::addColumn<QString>("expected");
    const Temps normal{3456, 3390, 3512, 3498, 3301};
    QTest::newRow("reading, comma") << true << normal << 7523
                                    << "T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 752,31 ";
    QTest::newRow("reading, point") << false << normal << 7523
                                    << "T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 752.31 ";
    QTest::newRow("1000 or less is 1000, 1001 stays")
        << true << Temps{1000, 0, 1001, 999, 65535} << 7520
        << "T1 = 1000 T2 = 1000 T3 = 1001 T4 = 1000 T5 = 65535 AtD - 752,01 ";
    QTest::newRow("AtD 100 fixed with comma on a point system")
        << false << normal << 100 << "T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 100,1 ";
    QTest::newRow("AtD 0") << true << normal << 0 << "T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 100,1 ";
    QTest::newRow("AtD 10.1") << true << normal << 101
                              << "T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 10,11 ";
    QTest::newRow("AtD 100.1") << true << normal << 1001
                               << "T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 100,11 ";
    QTest::newRow("AtD 1000.0") << true << normal << 10000
                                << "T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 1000,01 ";
    QTest::newRow("AtD largest") << true << normal << 65535
                                 << "T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 6553,51 ";
}

void TestDeviceText::buildLine() {
    QFETCH(bool, comma);
    QFETCH(Temps, t);
    QFETCH(int, atd);
    QFETCH(QString, expected);
    // The settings choose the separator the line is written with.
    platform::formatSettings() = comma ? platform::commaFormatSettings() : platform::pointFormatSettings();
    QCOMPARE(line(t, quint16(atd)), expected);

    // The record overloads must write the same line as the raw-array one.
    BtDataQUB q;
    TDevData d;
    for (int i = 0; i < 5; ++i)
        q.Temperature[i] = d.Temperature[i] = t[size_t(i)];
    q.AtD = d.AtD = quint16(atd);
    QCOMPARE(BuildDevLine(q), expected);
    QCOMPARE(BuildDevLine(d), expected);
}

// An absent label gives "0". A text too short after the label, or an occurrence within its last
// nine characters, gives an empty result. Occurrences whose value fails are skipped in favour of a
// later valid one.
void TestDeviceText::findValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("integer");
    QTest::addColumn<QString>("expected");
    const QString reading = "T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 752,31 ";
    QTest::newRow("T1 at the start") << reading << "T1 = " << 4 << true << "3456";
    QTest::newRow("T5") << reading << "T5 = " << 4 << true << "3301";
    QTest::newRow("AtD") << reading << "AtD - " << 6 << false << "752,31";
    QTest::newRow("label absent gives 0") << "T1 = 3456 T2 = 3390 AtD - 752,31 "
                                          << "T3 = " << 4 << true << "0";
    QTest::newRow("9 characters give empty") << "T1 = 3456"
                                             << "T1 = " << 4 << true << "";
    QTest::newRow("10 characters suffice") << "T1 = 3456 "
                                           << "T1 = " << 4 << true << "3456";
    QTest::newRow("empty text") << ""
                                << "T1 = " << 4 << true << "";
    QTest::newRow("only occurrence in the last 9 characters") << "xxxxxxxxxxxxT1 = 345"
                                                              << "T1 = " << 4 << true << "";
    QTest::newRow("first valid occurrence wins") << "T1 = 34x6 T1 = 3457 T1 = 3458 "
                                                 << "T1 = " << 4 << true << "3457";
    QTest::newRow("no valid occurrence left gives 0") << "T1 = abcd xxxxxxxxxxxxxxxxxxxx"
                                                      << "T1 = " << 4 << true << "0";
    QTest::newRow("labels without values") << "T1 = T2 = T3 = T4 = T5 = AtD - "
                                           << "T1 = " << 4 << true << "0";
    QTest::newRow("value with letters, then a valid one") << "AtD - 7a2,31 AtD - 752,31 xxxx"
                                                          << "AtD - " << 6 << false << "752,31";
    // A point in the text is read, and the value is returned with the current separator.
    QTest::newRow("AtD written with a point") << "AtD - 752.31 xxxxxxxxx"
                                              << "AtD - " << 6 << false << "752,31";
    // The six characters taken are "100,1 ", whose blank counts as a second separator, as in
    // replaceDecSepar.
    QTest::newRow("AtD with two separators is no number") << "AtD - 100,1 xxxxxxxxxx"
                                                          << "AtD - " << 6 << false << "0";
    QTest::newRow("three-digit value with a blank is no integer") << "T1 = 999 T2 = 3390 xxxx"
                                                                  << "T1 = " << 4 << true << "0";
    QTest::newRow("integer beyond 32 bits is no integer") << "T1 = 99999999999 xxxxxxxx"
                                                          << "T1 = " << 11 << true << "0";
    QTest::newRow("empty label gives 0") << "T1 = 3456 T2 = 3390"
                                         << "" << 4 << true << "0";
}

void TestDeviceText::findValue() {
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(int, length);
    QFETCH(bool, integer);
    QFETCH(QString, expected);
    QCOMPARE(FindValueInStr(text, label, length, integer), expected);
}

// AtD is always read as six characters. At 100 or less the line has "100,1 ", and from 101 to 999
// the value has five characters followed by a blank, so all of these fail. From 1000 up the value
// reads, with 10000's "1000,01" cut to "1000,0".
void TestDeviceText::findValueInBuiltLines_data() {
    QTest::addColumn<bool>("comma");
    QTest::addColumn<int>("atd");
    QTest::addColumn<bool>("twice");
    QTest::addColumn<QString>("expected");
    QTest::newRow("100 or less fails, once") << true << 100 << false << "0";
    QTest::newRow("100 or less fails, twice") << true << 100 << true << "0";
    QTest::newRow("100 or less fails on a point system") << false << 50 << true << "0";
    QTest::newRow("10.1 fails (five characters)") << true << 101 << false << "0";
    QTest::newRow("99.9 fails") << true << 999 << true << "0";
    QTest::newRow("100.0 is the smallest that reads") << true << 1000 << false << "100,01";
    QTest::newRow("752.3") << true << 7523 << true << "752,31";
    QTest::newRow("1000.0 keeps six characters") << true << 10000 << false << "1000,0";
    QTest::newRow("1000.0 on a point system") << false << 10000 << true << "1000.0";
}

void TestDeviceText::findValueInBuiltLines() {
    QFETCH(bool, comma);
    QFETCH(int, atd);
    QFETCH(bool, twice);
    QFETCH(QString, expected);
    platform::formatSettings() = comma ? platform::commaFormatSettings() : platform::pointFormatSettings();
    const QString one = line({3456, 1000, 3512, 3498, 3301}, quint16(atd));
    const QString text = twice ? one + one : one;
    // A second copy of the line never changes the result, because the first occurrence is already
    // valid or already fails the same way.
    QCOMPARE(FindValueInStr(text, "AtD - ", 6, false), expected);
    QCOMPARE(FindValueInStr(text, "T1 = ", 4, true), QString("3456"));
    QCOMPARE(FindValueInStr(text, "T2 = ", 4, true), QString("1000"));
}

// Either separator is accepted on either system. A blank is treated as a separator, so "100,1 "
// has two separators and throws.
void TestDeviceText::replaceDecSepar_data() {
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("comma text") << true << "752,31" << true << 752.31;
    QTest::newRow("point text on a comma system") << true << "752.31" << true << 752.31;
    QTest::newRow("comma text on a point system") << false << "752,31" << true << 752.31;
    QTest::newRow("integer") << true << "5" << true << 5.0;
    QTest::newRow("trailing separator") << true << "1000," << true << 1000.0;
    QTest::newRow("blank behind becomes a second separator") << true << "100,1 " << false << 0.0;
    QTest::newRow("empty") << true << "" << false << 0.0;
    QTest::newRow("letters only") << true << "abc" << false << 0.0;
}

void TestDeviceText::replaceDecSepar() {
    QFETCH(bool, comma);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    platform::formatSettings() = comma ? platform::commaFormatSettings() : platform::pointFormatSettings();
    // Valid text must give the number; invalid text must throw DeviceConvertError.
    if (valid)
        QCOMPARE(ReplaceDecSepar(text), value);
    else
        QVERIFY_THROWS_EXCEPTION(DeviceConvertError, ReplaceDecSepar(text));
}

void TestDeviceText::badInputNeverCrashes_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The fixed seed makes the garbage the same on every run.
    QRandomGenerator gen(20240607);
    QByteArray garbage(4096, '\0');
    for (char& c : garbage)
        c = char(gen.bounded(256));
    // Puts "T1 = " every seven bytes, so each label is followed by "TT" and the next label, never
    // by a number.
    QByteArray big(65536, 'T');
    for (qsizetype i = 0; i + 5 < big.size(); i += 7)
        std::memcpy(big.data() + i, "T1 = ", 5);
    QTest::newRow("binary garbage") << garbage;
    QTest::newRow("65536 bytes of labels") << big;
    QTest::newRow("nothing at all") << QByteArray();
    QTest::newRow("zero bytes") << QByteArray(600, '\0');
    QTest::newRow("label at the very end") << QByteArray("xxxxxxxxxxxxxxxxxxxxAtD - ");
}

void TestDeviceText::badInputNeverCrashes() {
    QFETCH(QByteArray, bytes);
    // fromLatin1 maps each byte to one character, so any byte sequence becomes text of the same
    // length.
    const QString text = QString::fromLatin1(bytes);
    for (const QString& label : {QStringLiteral("T1 = "), QStringLiteral("T5 = "), QStringLiteral("AtD - ")}) {
        for (bool integer : {true, false}) {
            // Integer values are asked for with 4 characters and others with 6.
            const QString r = FindValueInStr(text, label, integer ? 4 : 6, integer);
            // Empty, "0", or at most as many characters as asked for.
            QVERIFY2(r.isEmpty() || r == QLatin1String("0") || (integer ? r.size() == 4 : r.size() <= 6),
                     qPrintable(r));
        }
    }
    // A DeviceConvertError is an expected outcome for this text; any other exception, or a crash,
    // fails the test.
    try {
        ReplaceDecSepar(text);
    } catch (const DeviceConvertError&) {
    }
}

QTEST_GUILESS_MAIN(TestDeviceText)
#include "tst_devicetext.moc"
