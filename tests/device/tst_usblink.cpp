// The USB link: the bridge wrappers, the two-pass probe and the once-a-second read, over the simulated
// bridges (and, where the machine has none, the real serial backend).
#include "device/D2XXUnit.h"
#include "device/DeviceLinks.h"
#include "device/QtSerialFtdiDriver.h"
#include "device/ReadingData.h"
#include "device/sim/DeviceSimulator.h"
#include "tests/device/DeviceTestEnv.h"

#include <QtTest>

using device::sim::DeviceSimulator;

class TestUsbLink : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noBridgeReturnsAtOnce();
    void firstPassFindsDeviceAndSkipsSecond();
    void deviceOnlyAt9600FoundAfterAllTriedAt57600();
    void probeLooksAtFirst501Bytes_data();
    void probeLooksAtFirst501Bytes();
    void failingOpenAndStatusAreSkipped();
    void eepromFailureLeavesNoLinkAndClosesBridge();
    void identifiedOnceIsNeverProbedAgain();
    void pollKeepsLast512Bytes_data();
    void pollKeepsLast512Bytes();
    void pollOf65536BytesAtOnceLeavesRestQueued();
    void pollWithoutBytesIsNoReadingYet_data();
    void pollWithoutBytesIsNoReadingYet();
    void serialNumberFillingItsBufferIsReadSafely();
    void realSerialBackendWithoutBridges();

private:
    std::unique_ptr<DeviceSimulator> sim;
    std::unique_ptr<TReadingData> reader;
    // Counts the "usb open" log entries, that is, how many times a bridge was opened for a probe.
    int probeCount() const { return int(sim->log.filter(QRegularExpression("^usb open")).size()); }
};

// Each slot starts from resetDeviceTestEnv, then a new installed simulator, then a new reader made
// over it.
void TestUsbLink::init() {
    resetDeviceTestEnv();
    sim = std::make_unique<DeviceSimulator>();
    sim->install();
    reader = std::make_unique<TReadingData>();
}

// The reader is destroyed before the simulator it was made over.
void TestUsbLink::cleanup() {
    reader.reset();
    sim.reset();
}

void TestUsbLink::noBridgeReturnsAtOnce() {
    reader->FindUSB();
    QCOMPARE(reader->DeviceKind(), dkNone);
    QCOMPARE(probeCount(), 0);
    // With no bridge attached, neither pass has anything to open, so the simulated clock stays at
    // 0.
    QCOMPARE(sim->nowMs(), 0); // no probe wait in either pass
}

void TestUsbLink::firstPassFindsDeviceAndSkipsSecond() {
    sim->addUsbBridge("VS000042");
    reader->FindUSB();
    QCOMPARE(reader->DeviceKind(), dkUSB);
    QCOMPARE(reader->DeviceNumber(), QString("VS000042"));
    QCOMPARE(reader->USBDevIndex(), 0);
    QCOMPARE(FTSerialNumberText(), QString("VS000042"));
    QCOMPARE(sim->log, QStringList({"usb open 0", "usb baud 0 57600"})); // left open, no 9600 pass
    // One probe costs 1400 ms of simulated time.
    QCOMPARE(sim->nowMs(), 1400);
}

void TestUsbLink::deviceOnlyAt9600FoundAfterAllTriedAt57600() {
    // The false argument gives bridges that write nothing of their own. The third bridge's chatter
    // holds no labels, so it is not taken for the device.
    sim->addUsbBridge("CABLE01", false);
    auto& dev = sim->addUsbBridge("VS000077");
    dev.answersAt = {9600};
    auto& third = sim->addUsbBridge("CABLE02", false);
    third.queueBytes("some other device's chatter"); // delivered on its first open only
    reader->FindUSB();
    QCOMPARE(reader->DeviceKind(), dkUSB);
    QCOMPARE(reader->DeviceNumber(), QString("VS000077"));
    QCOMPARE(reader->USBDevIndex(), 1);
    // The first pass tries every bridge at 57600 baud and closes each one. The second pass starts
    // again from index 0 at 9600 baud and stops at bridge 1, where the device answers.
    QCOMPARE(sim->log, QStringList({"usb open 0", "usb baud 0 57600", "usb close 0", "usb open 1", "usb baud 1 57600",
                                    "usb close 1", "usb open 2", "usb baud 2 57600", "usb close 2", "usb open 0",
                                    "usb baud 0 9600", "usb close 0", "usb open 1", "usb baud 1 9600"}));
    // Five probes in all, three in the first pass and two in the second, at 1400 ms each.
    QCOMPARE(sim->nowMs(), 5 * 1400);
}

// The probe finds the device only if the labels end within the first 501 bytes: ending at byte 501
// counts, ending at byte 502 does not.
void TestUsbLink::probeLooksAtFirst501Bytes_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("labelsEndAt"); // bytes up to and including the last label character
    QTest::addColumn<bool>("found");
    QTest::newRow("300 bytes, labels at the end") << 300 << 300 << true;
    QTest::newRow("2000 bytes, labels end at byte 501") << 2000 << 501 << true;
    QTest::newRow("2000 bytes, labels end at byte 502") << 2000 << 502 << false;
    QTest::newRow("2000 bytes, labels late") << 2000 << 1900 << false;
}

void TestUsbLink::probeLooksAtFirst501Bytes() {
    QFETCH(int, total);
    QFETCH(int, labelsEndAt);
    QFETCH(bool, found);
    auto& b = sim->addUsbBridge("VS000001", false); // writes nothing of its own
    QByteArray bytes(total, 'x');
    const QByteArray labels = "T1 = 3456 AtD - ";
    // Places the 16-byte labels so that their last character is byte labelsEndAt, counting from 1.
    // For 501 the labels start at offset 485 and cover bytes 486 to 501.
    bytes.replace(labelsEndAt - labels.size(), labels.size(), labels);
    b.queueBytes(bytes);
    reader->FindUSB();
    QCOMPARE(reader->DeviceKind(), found ? dkUSB : dkNone);
}

void TestUsbLink::failingOpenAndStatusAreSkipped() {
    sim->addUsbBridge("BUSY").failOpen = true;
    sim->addUsbBridge("BROKEN").failStatus = true;
    sim->addUsbBridge("VS000003");
    reader->FindUSB();
    QCOMPARE(reader->DeviceKind(), dkUSB);
    QCOMPARE(reader->USBDevIndex(), 2);
    // A bridge whose open fails is skipped with no baud entry. One whose status call fails is
    // opened, set and closed, and the search goes on to index 2.
    QCOMPARE(sim->log.mid(0, 4), QStringList({"usb open 0", "usb open 1", "usb baud 1 57600", "usb close 1"}));
}

void TestUsbLink::eepromFailureLeavesNoLinkAndClosesBridge() {
    // Without the serial number from the EEPROM, the probe gives no link even though it saw the
    // labels.
    auto& b = sim->addUsbBridge("VS000004");
    b.failEeprom = true;
    reader->FindUSB();
    QCOMPARE(reader->DeviceKind(), dkNone);
    QCOMPARE(FTSerialNumberText(), QString());
    // Both passes saw the labels; the bridge is never left open without a link.
    QCOMPARE(sim->log, QStringList({"usb open 0", "usb baud 0 57600", "usb close 0", "usb open 0", "usb baud 0 9600",
                                    "usb close 0"}));
    QVERIFY(!b.open);
    // Once the EEPROM read works, the same bridge is found.
    b.failEeprom = false;
    reader->FindUSB();
    QCOMPARE(reader->DeviceKind(), dkUSB);
}

void TestUsbLink::identifiedOnceIsNeverProbedAgain() {
    auto& b = sim->addUsbBridge("VS000005");
    reader->FindDevice();
    QCOMPARE(reader->DeviceKind(), dkUSB);
    QCOMPARE(sDevNum, QString("VS000005"));

    // This test starts with a full FindDevice, which identifies the bridge as the device.
    b.plugged = false; // cable pulled out: the next poll loses the link
    sim->advance(1000);
    reader->PollDevice();
    QCOMPARE(reader->DeviceKind(), dkNone);
    QCOMPARE(reader->USBDevIndex(), -1);
    QVERIFY(!DevTextReady);
    QVERIFY(reader->ReFindTimer()->isActive());

    b.plugged = true;
    const int opens = probeCount();
    // Plugged back in, a bridge that was already identified and then lost is not opened again. The
    // probe count stays the same and the login text shows kSearching.
    reader->DoReFind();
    QCOMPARE(reader->DeviceKind(), dkNone);
    QCOMPARE(probeCount(), opens);
    QCOMPARE(sDevNum, kSearching);
}

void TestUsbLink::pollKeepsLast512Bytes_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("none waiting") << 0;
    QTest::newRow("300") << 300;
    QTest::newRow("512") << 512;
    QTest::newRow("513") << 513;
    QTest::newRow("600") << 600;
}

// The first poll, with the bridge silent, takes what the probe left, so the second poll sees only
// the queued bytes. DevRxCount is every byte received, and DevText keeps only the last 512, read
// as Latin-1 so zero bytes survive. With 600 bytes, DevRxCount is 600 and DevText holds bytes 88
// to 599.
void TestUsbLink::pollKeepsLast512Bytes() {
    QFETCH(int, size);
    auto& b = sim->addUsbBridge("VS000006");
    reader->FindDevice();
    QCOMPARE(reader->DeviceKind(), dkUSB);
    b.silent = true;
    reader->PollDevice(); // takes what the probe left
    // i % 251 repeats the values 0 to 250, so zero bytes occur in the data.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 251); // binary, zero bytes included
    b.queueBytes(bytes);
    reader->PollDevice();
    QVERIFY(DevTextReady);
    QCOMPARE(DevRxCount, quint32(size));
    QCOMPARE(DevText, QString::fromLatin1(bytes.right(512)));
    QVERIFY(reader->PollTimer()->isActive());
}

void TestUsbLink::pollOf65536BytesAtOnceLeavesRestQueued() {
    auto& b = sim->addUsbBridge("VS000007");
    reader->FindDevice();
    b.silent = true;
    reader->PollDevice();
    QByteArray bytes(70000, 'a');
    // "END" fills the last three of the first 65536 bytes.
    bytes.replace(65536 - 3, 3, "END");
    b.queueBytes(bytes);
    reader->PollDevice();
    // One poll reads at most 65536 bytes. DevRxCount still reports all 70000 that were waiting,
    // and the kept 512 end with "END".
    QCOMPARE(DevRxCount, 70000u);
    QCOMPARE(DevText.size(), 512);
    QVERIFY(DevText.endsWith(QLatin1String("END")));
    reader->PollDevice();
    // The next poll takes the 4464 bytes still queued.
    QCOMPARE(DevRxCount, 70000u - 65536u);
    QCOMPARE(DevText.size(), 512);
}

void TestUsbLink::pollWithoutBytesIsNoReadingYet_data() {
    // One character per poll: 'L' a line has come since the poll before, '-' nothing has. Expected per
    // poll: 'R' a new reading (the line), '0' no reading yet, 'E' the empty reading of a silent device.
    QTest::addColumn<QString>("polls");
    QTest::addColumn<QString>("readings");
    QTest::newRow("a line every poll") << "LLL" << "RRR";
    // A silent poll that follows a poll with a line is "no reading yet". Only the second silent
    // poll in a row gives the empty reading, as in "L--L-L", which gives "R0ER0R".
    QTest::newRow("the device's second ends just after a poll") << "L-LL" << "R0RR";
    QTest::newRow("nothing yet at the first poll") << "-LL" << "0RR";
    QTest::newRow("every other poll empty") << "L-L-L-" << "R0R0R0";
    QTest::newRow("device stops sending") << "LL---" << "RR0EE";
    QTest::newRow("device sends again") << "L--L-L" << "R0ER0R";
}

void TestUsbLink::pollWithoutBytesIsNoReadingYet() {
    QFETCH(QString, polls);
    QFETCH(QString, readings);
    auto& b = sim->addUsbBridge("VS000008");
    reader->FindDevice();
    QCOMPARE(reader->DeviceKind(), dkUSB);
    b.silent = true; // the lines come from the test
    // A partial line plus one poll leave a reading in DevText before the loop begins.
    b.queueBytes("T1 = 3000 ");
    reader->PollDevice();
    for (qsizetype i = 0; i < polls.size(); ++i) {
        // Each line carries its own T1 value, 3001 plus i, so a kept reading can be told from a
        // new one.
        const QString line = QStringLiteral("T1 = %1 T2 = 3400 T3 = 3400 T4 = 3400 T5 = 3400 AtD - 752.31 \r\n").arg(3001 + i);
        if (polls[i] == QLatin1Char('L'))
            b.queueBytes(line.toLatin1());
        const QString before = DevText;
        sim->advance(1000);
        reader->PollDevice();
        const QString at = QStringLiteral("poll %1 of %2").arg(i + 1).arg(polls);
        switch (readings[i].toLatin1()) {
        case 'R':
            QVERIFY2(DevTextReady, qPrintable(at));
            QVERIFY2(DevText.endsWith(line), qPrintable(at));
            break;
        case '0':
            QVERIFY2(!DevTextReady, qPrintable(at));
            QVERIFY2(DevText == before, qPrintable(at)); // the last reading is kept
            // A poll without bytes reports none received.
            QCOMPARE(DevRxCount, 0u);
            break;
        default:
            QVERIFY2(DevTextReady, qPrintable(at));
            QVERIFY2(DevText.isEmpty(), qPrintable(at));
        }
        QVERIFY(reader->PollTimer()->isActive());
    }
}

void TestUsbLink::serialNumberFillingItsBufferIsReadSafely() {
    // The 26-letter serial number overfills the bridge's serial-number field.
    sim->addUsbBridge("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    reader->FindUSB();
    QCOMPARE(reader->DeviceNumber(), QString("ABCDEFGHIJKLMNOP")); // 16 characters, no terminator
}

void TestUsbLink::realSerialBackendWithoutBridges() {
    // This test runs only where no real bridge is attached. The serial driver is set as the USB
    // link, with the other two links null.
    if (!device::QtSerialFtdiDriver::bridges().isEmpty())
        QSKIP("a USB serial bridge is attached to this machine");
    device::QtSerialFtdiDriver serial;
    device::setDeviceLinks(&serial, nullptr, nullptr);
    // FTDeviceCount is set to 99 first, so the check sees the count call overwrite it with 0.
    FTDeviceCount = 99;
    QCOMPARE(GetFTDeviceCount(), device::kFtOk);
    QCOMPARE(FTDeviceCount, 0u);
    QCOMPARE(OpenFTDevice(0), device::kFtDeviceNotFound);
    QCOMPARE(GetFTQueueStatus(), device::kFtInvalidHandle);
    QCOMPARE(ReadFTDevice(100), 0u);
    reader->FindUSB();
    QCOMPARE(reader->DeviceKind(), dkNone);
    // Puts the simulator's links back in place of the serial backend set above.
    sim->install();
}

QTEST_GUILESS_MAIN(TestUsbLink)
#include "tst_usblink.moc"
