// What the window shows of the device: link icon, battery picture and hint, and the service view's
// reading of the device text.
#include "device/DeviceStatus.h"
#include "tests/device/DeviceTestEnv.h"

#include <QtTest>

// Every test reads pure functions. init() resets the environment because battery() switches the
// global format settings.
class TestDeviceStatus : public QObject {
    Q_OBJECT
private slots:
    void init() { resetDeviceTestEnv(); }
    void linkImage_data();
    void linkImage();
    void battery_data();
    void battery();
    void serviseValues_data();
    void serviseValues();
    void everyReadingInHundredths();
};

// A classic link shows 32 when either the battery level or USB power is nonzero, and 33 when both
// are zero. BLE shows 32 and USB 34. With no link the picture is 35 or 33 according to blink,
// whatever the battery level.
void TestDeviceStatus::linkImage_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("battery");
    QTest::addColumn<int>("usbPower");
    QTest::addColumn<bool>("blink");
    QTest::addColumn<int>("image");
    QTest::newRow("classic with battery") << int(dkBTClassic) << 120 << 0 << false << 32;
    QTest::newRow("classic on USB power") << int(dkBTClassic) << 0 << 1 << true << 32;
    QTest::newRow("classic, both 0") << int(dkBTClassic) << 0 << 0 << true << 33;
    QTest::newRow("low energy") << int(dkBTLE) << 0 << 0 << true << 32;
    QTest::newRow("usb") << int(dkUSB) << 0 << 0 << true << 34;
    QTest::newRow("none, blink on") << int(dkNone) << 50 << 0 << true << 35;
    QTest::newRow("none, blink off") << int(dkNone) << 50 << 0 << false << 33;
}

void TestDeviceStatus::linkImage() {
    QFETCH(int, kind);
    QFETCH(int, battery);
    QFETCH(int, usbPower);
    QFETCH(bool, blink);
    QFETCH(int, image);
    QCOMPARE(device::LinkImageIndex(TDeviceKind(kind), quint8(battery), quint8(usbPower), blink), image);
}

// The picture steps up only when the voltage is strictly above a bound: 3900 mV gives 3 and 3903
// mV gives 4.
void TestDeviceStatus::battery_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("usbPower");
    QTest::addColumn<int>("millivolts");
    QTest::addColumn<int>("image");
    QTest::addColumn<QString>("hint");
    QTest::newRow("167: above 4100") << 167 << 0 << 4101 << 5 << "4,10V";
    QTest::newRow("166: 4098") << 166 << 0 << 4098 << 4 << "4,10V";
    QTest::newRow("100: 3900 is not above 3900") << 100 << 0 << 3900 << 3 << "3,90V";
    QTest::newRow("101") << 101 << 0 << 3903 << 4 << "3,90V";
    QTest::newRow("67: 3801") << 67 << 0 << 3801 << 3 << "3,80V";
    QTest::newRow("34: 3702") << 34 << 0 << 3702 << 2 << "3,70V";
    QTest::newRow("0: empty") << 0 << 0 << 3600 << 1 << "3,60V";
    // 4365 mV is 436.5 hundredths of a volt and is rounded up to "4,37V".
    QTest::newRow("255: rounds half up") << 255 << 0 << 4365 << 5 << "4,37V";
    QTest::newRow("USB power wins") << 167 << 1 << 4101 << 0 << "4,10V";
    // Any nonzero USB power, here 200, gives picture 0; the hint still shows the battery voltage.
    QTest::newRow("USB power at level 0") << 0 << 200 << 3600 << 0 << "3,60V";
}

void TestDeviceStatus::battery() {
    QFETCH(int, level);
    QFETCH(int, usbPower);
    QFETCH(int, millivolts);
    QFETCH(int, image);
    QFETCH(QString, hint);
    QCOMPARE(device::BatteryMillivolts(quint8(level)), millivolts);
    QCOMPARE(device::BatteryImageIndex(quint8(level), quint8(usbPower)), image);
    // This check relies on the comma settings that init() leaves in place.
    QCOMPARE(device::BatteryHint(quint8(level)), hint);
    // With point settings, the hint has the same digits and a point as separator.
    platform::formatSettings() = platform::pointFormatSettings();
    QCOMPARE(device::BatteryHint(quint8(level)), QString(hint).replace(',', '.'));
}

// Unlike FindValueInStr, the service reading leaves a field empty instead of "0" when it finds
// nothing.
void TestDeviceStatus::serviseValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("t");
    QTest::addColumn<QString>("atd");
    const QString line = "T1 = 3456 T2 = 1000 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 752,31 ";
    const QString other = "T1 = 3000 T2 = 3000 T3 = 3000 T4 = 3000 T5 = 3000 AtD - 700,01 ";
    QTest::newRow("one line") << line << QStringList{"34,56", "10,00", "35,12", "34,98", "33,01"} << "752,31";
    QTest::newRow("first copy wins") << line + other << QStringList{"34,56", "10,00", "35,12", "34,98", "33,01"}
                                     << "752,31";
    QTest::newRow("AtD with a point shows a comma") << "T1 = 3456 AtD - 752.31 \r\n"
                                                    << QStringList{"34,56", "", "", "", ""} << "752,31";
    QTest::newRow("missing labels") << "AtD - 752,31 xx" << QStringList{"", "", "", "", ""} << "752,31";
    // A label this close to the end of the text is not read.
    QTest::newRow("AtD too close to the end") << "xxxxxxxxxxAtD - 752,3" << QStringList{"", "", "", "", ""} << "";
    QTest::newRow("T5 too close to the end") << "xxxxxxxxxxT5 = 3301" << QStringList{"", "", "", "", ""} << "";
    // Letters are dropped and the remaining digits read as hundredths, so "3a4b" gives 34, shown
    // as "0,34"; "abcd" has no digits and stays empty.
    QTest::newRow("digits kept, letters dropped")
        << "T1 = 3a4b T2 = abcd xxxxxxxxxxxxxx" << QStringList{"0,34", "", "", "", ""} << "";
    QTest::newRow("device stream around the line")
        << "\r\nT1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 752.31 \r\nT1 = 34"
        << QStringList{"34,56", "33,90", "35,12", "34,98", "33,01"} << "752,31";
    QTest::newRow("nothing") << "" << QStringList{"", "", "", "", ""} << "";
    // The explicit length of 14 keeps the embedded NUL bytes in the array.
    QTest::newRow("binary") << QString::fromLatin1(QByteArray("\0\xff\x01T1 = \x80\x81\x82\x83\0\0", 14))
                            << QStringList{"", "", "", "", ""} << "";
}

void TestDeviceStatus::serviseValues() {
    QFETCH(QString, text);
    QFETCH(QStringList, t);
    QFETCH(QString, atd);
    const device::ServiseValues v = device::ServiseReadValues(text);
    // T holds T1 to T5 in order.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(v.T[size_t(i)], t.at(i));
    QCOMPARE(v.AtD, atd);
}

// Every value the device can report shows its hundredths exactly: the battery hint for all 256 levels
// (millivolts rounded half up to hundredths of a volt) and every four-digit temperature.
void TestDeviceStatus::everyReadingInHundredths() {
    // Formats hundredths with two decimals: 3456 gives "34,56" and 5 gives "0,05".
    const auto hundredths = [](int h, QChar separator) {
        return QString::number(h / 100) + separator + QString::number(h % 100).rightJustified(2, '0');
    };
    for (const bool comma : {true, false}) {
        platform::formatSettings() = comma ? platform::commaFormatSettings() : platform::pointFormatSettings();
        const QChar separator = comma ? ',' : '.';
        // The hint is the millivolts rounded half up to tens and shown in volts: (4365 + 5) / 10 =
        // 437 gives "4,37V".
        for (int level = 0; level <= 255; ++level)
            QCOMPARE(device::BatteryHint(quint8(level)),
                     hundredths((device::BatteryMillivolts(quint8(level)) + 5) / 10, separator) + 'V');
        for (int v = 0; v <= 9999; ++v) {
            const QString digits = QString::number(v).rightJustified(4, '0');
            // The trailing padding keeps the label far enough from the end of the text to be read.
            const device::ServiseValues read = device::ServiseReadValues("T3 = " + digits + " xxxxxxxx");
            QCOMPARE(read.T[2], hundredths(v, separator));
        }
    }
}

QTEST_GUILESS_MAIN(TestDeviceStatus)
#include "tst_devicestatus.moc"
