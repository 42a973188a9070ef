// The device reader over the simulator: search order and device numbers, the once-a-second poll of each
// link, lost links and the search again every 3 seconds.
#include "device/DeviceLinks.h"
#include "device/ReadingData.h"
#include "device/sim/DeviceSimulator.h"
#include "tests/device/DeviceTestEnv.h"

#include <QSignalSpy>
#include <QtTest>

using device::sim::DeviceSimulator;

class TestReadingData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void searchOrder_data();
    void searchOrder();
    void classicDeviceNumbers_data();
    void classicDeviceNumbers();
    void classicTriesLastFoundFirstAndUsesPrefix();
    void classicCountBeyondListIsClamped();
    void lowEnergyScanWindow_data();
    void lowEnergyScanWindow();
    void lowEnergyRadioErrorEndsOnlyItsStep();
    void noDeviceSearchesAgainEvery3Seconds();
    void searchReportsToLoginAboutAndButton();
    void classicPollWritesLineTwiceAndBattery();
    void classicLostLinkDropsAndSearchesAgain();
    void lowEnergyReconnDropsLinkInSamePoll();
    void newSearchDropsWorkingLink();
    void searchRequestedDuringSearchRunsAfterIt();
    void simulatedWarmingSilenceAndUsbLine();

private:
    // Created and installed in init before the reader exists.
    std::unique_ptr<DeviceSimulator> sim;
    std::unique_ptr<TReadingData> reader;
};

// Every slot starts from resetDeviceTestEnv, then a new installed simulator, then a new reader, in
// that order. The reader is therefore always built after the simulator's links are in place.
void TestReadingData::init() {
    resetDeviceTestEnv();
    sim = std::make_unique<DeviceSimulator>();
    sim->install();
    reader = std::make_unique<TReadingData>();
}

// Teardown runs in the reverse order of init, so the reader is gone before the simulator it was
// built over.
void TestReadingData::cleanup() {
    reader.reset();
    sim.reset();
}

// Each row says which devices are present and what the search ends with. A search stops at the
// first link that yields a device: classic first, then Low Energy, then USB. In the "none" row no
// bridge is attached, so the USB step logs nothing and only bt and ble appear.
void TestReadingData::searchOrder_data() {
    QTest::addColumn<bool>("classic");
    QTest::addColumn<bool>("lowEnergy");
    QTest::addColumn<bool>("usb");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("steps"); // which links were asked
    // Device numbers differ by link. Classic id 7 becomes the padded "000007", Low Energy takes
    // "0042" from the name after the prefix, and USB uses the bridge's serial number as given.
    QTest::newRow("all three: classic") << true << true << true << int(dkBTClassic) << "000007" << QStringList{"bt"};
    QTest::newRow("low energy and usb: low energy")
        << false << true << true << int(dkBTLE) << "0042" << QStringList{"bt", "ble"};
    QTest::newRow("usb only") << false << false << true << int(dkUSB) << "VS000042" << QStringList{"bt", "ble", "usb"};
    QTest::newRow("none") << false << false << false << int(dkNone) << kSearching << QStringList{"bt", "ble"};
}

void TestReadingData::searchOrder() {
    QFETCH(bool, classic);
    QFETCH(bool, lowEnergy);
    QFETCH(bool, usb);
    QFETCH(int, kind);
    QFETCH(QString, number);
    QFETCH(QStringList, steps);
    // The classic device's name starts with this prefix, so the classic search lists it.
    BTNamePrefix = "KELDO_";
    if (classic)
        sim->addBtClassic(7, "KELDO_0007");
    if (lowEnergy)
        sim->addBle("KELDO_0042");
    if (usb)
        sim->addUsbBridge("VS000042");
    reader->FindDevice();
    QCOMPARE(int(reader->DeviceKind()), kind);
    QCOMPARE(reader->DeviceConnected(), kind != dkNone);
    QCOMPARE(sDevNum, number);
    // Collapses the simulator log into the sequence of links touched. The first word of each entry
    // names the link, and repeats in a row count as one step: for example "bt search", "bt open 7"
    // gives the single step "bt".
    QStringList asked;
    for (const QString& entry : sim->log) {
        const QString link = entry.section(' ', 0, 0);
        if (asked.isEmpty() || asked.last() != link)
            asked << link;
    }
    QCOMPARE(asked, steps);
    // A found device starts the poll timer, and nothing found starts the re-search timer instead;
    // no row expects both.
    QCOMPARE(reader->PollTimer()->isActive(), kind != dkNone);
    QCOMPARE(reader->ReFindTimer()->isActive(), kind == dkNone);
}

// Ids below six digits are zero-padded to six: 1234 becomes "001234". Longer ids print in full, up
// to the largest quint32.
void TestReadingData::classicDeviceNumbers_data() {
    QTest::addColumn<quint32>("id");
    QTest::addColumn<QString>("number");
    QTest::newRow("7") << 7u << "000007";
    QTest::newRow("1234") << 1234u << "001234";
    QTest::newRow("123456") << 123456u << "123456";
    QTest::newRow("1234567") << 1234567u << "1234567";
    QTest::newRow("largest id") << 4294967295u << "4294967295";
}

void TestReadingData::classicDeviceNumbers() {
    QFETCH(quint32, id);
    QFETCH(QString, number);
    sim->addBtClassic(id, "W_x");
    reader->FindDevice();
    QCOMPARE(reader->DeviceKind(), dkBTClassic);
    QCOMPARE(reader->DeviceNumber(), number);
    QCOMPARE(sDevNum, number);
}

// Expected order: the search with the QUB_ prefix first. Next comes device 9, the last one added,
// and its open fails, so device 5 is opened and kept. KELDO_11 never shows up in the log because
// its name lacks the prefix.
void TestReadingData::classicTriesLastFoundFirstAndUsesPrefix() {
    BTNamePrefix = "QUB_";
    sim->addBtClassic(5, "QUB_5");
    sim->addBtClassic(9, "QUB_9").failOpen = true;
    sim->addBtClassic(11, "KELDO_11"); // another prefix: not in the list
    reader->FindDevice();
    QCOMPARE(sim->log.mid(0, 3), QStringList({"bt search QUB_", "bt open 9", "bt open 5"}));
    QCOMPARE(reader->DeviceNumber(), QString("000005"));
}

// The simulator reports 1000 devices but lists only 20. The reader opens exactly 20, starting with
// the 20th, so the reported count is held to the list's length. Every open fails, so no device
// kind is left.
void TestReadingData::classicCountBeyondListIsClamped() {
    for (quint32 id = 1; id <= 20; ++id)
        sim->addBtClassic(id, "W_").failOpen = true;
    sim->classicReportedCount = 1000;
    reader->FindDevice();
    QCOMPARE(sim->log.filter(QRegularExpression("^bt open")).size(), 20);
    QCOMPARE(sim->log.at(1), QString("bt open 20"));
    QCOMPARE(reader->DeviceKind(), dkNone);
}

// The Low Energy scan lasts 3000 ms in 60 waits, which makes each wait 50 ms. A device that
// appears at 2950 ms is still seen, and one that appears at 3000 ms is not.
void TestReadingData::lowEnergyScanWindow_data() {
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("found");
    QTest::newRow("at once") << 0 << true;
    QTest::newRow("last wait that counts") << 2950 << true;
    QTest::newRow("after the 60th wait") << 3000 << false;
}

void TestReadingData::lowEnergyScanWindow() {
    QFETCH(int, delayMs);
    QFETCH(bool, found);
    BTNamePrefix = "QUB_"; // the Low Energy scan keeps its own prefix
    sim->addBle("KELDO_0042").scanDelayMs = delayMs;
    reader->FindDevice();
    QCOMPARE(reader->DeviceKind(), found ? dkBTLE : dkNone);
    QCOMPARE(sim->log.filter("ble scan").value(0), QString("ble scan KELDO_"));
    // The simulated clock shows the scan ends as soon as the device shows up and never runs past
    // 3000 ms. A 2950 ms delay leaves the clock at 2950, and a 3000 ms delay leaves it at 3000.
    QCOMPARE(sim->nowMs(), qMin(delayMs, 3000));
    if (found)
        QCOMPARE(reader->DeviceNumber(), QString("0042"));
}

// A missing Low Energy adapter ends only that step, and the search still goes on to USB and finds
// the bridge. The 1400 ms is the time of one USB probe.
void TestReadingData::lowEnergyRadioErrorEndsOnlyItsStep() {
    sim->bleAdapterMissing = true;
    sim->addUsbBridge("VS000001");
    reader->FindDevice();
    QCOMPARE(reader->DeviceKind(), dkUSB);
    QCOMPARE(sim->nowMs(), 1400); // no scan waits, one probe
}

void TestReadingData::noDeviceSearchesAgainEvery3Seconds() {
    reader->FindDevice();
    // With nothing found, the login text shows kSearching while DeviceNumber stays empty.
    QCOMPARE(sDevNum, kSearching);
    QCOMPARE(reader->DeviceNumber(), QString());
    QCOMPARE(reader->ReFindTimer()->interval(), 3000);
    QVERIFY(reader->ReFindTimer()->isActive());
    QVERIFY(!reader->PollTimer()->isActive());

    sim->addBtClassic(3, "KELDO_3"); // switched on meanwhile
    reader->DoReFind();              // the re-search timer's tick
    QCOMPARE(reader->DeviceKind(), dkBTClassic);
    QVERIFY(!reader->ReFindTimer()->isActive());
    QVERIFY(reader->PollTimer()->isActive());
    // Once a device is found the re-search stops and polling runs every 1000 ms.
    QCOMPARE(reader->PollTimer()->interval(), 1000);
}

void TestReadingData::searchReportsToLoginAboutAndButton() {
    sim->addBle("KELDO_0042");
    // The spies record one search's signals. loginTextChanged fires twice, first with kSearching
    // and dkNone, then with the number and its kind. deviceNumberFound fires once, and
    // searchRunning goes true then false.
    QSignalSpy login(reader.get(), &TReadingData::loginTextChanged);
    QSignalSpy found(reader.get(), &TReadingData::deviceNumberFound);
    QSignalSpy running(reader.get(), &TReadingData::searchRunning);
    reader->FindDevice();
    QCOMPARE(login.size(), 2);
    QCOMPARE(login.at(0).at(0).toString(), kSearching);
    QCOMPARE(login.at(0).at(1).value<TDeviceKind>(), dkNone);
    QCOMPARE(login.at(1).at(0).toString(), QString("0042"));
    QCOMPARE(login.at(1).at(1).value<TDeviceKind>(), dkBTLE);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).at(0).toString(), QString("0042"));
    QCOMPARE(running.size(), 2);
    QCOMPARE(running.at(0).at(0).toBool(), true);
    QCOMPARE(running.at(1).at(0).toBool(), false);

    // The caption adds a link tag for each device kind and none for dkNone.
    QCOMPARE(TReadingData::AuthenticationCaption(dkNone), QString("Authentication"));
    QCOMPARE(TReadingData::AuthenticationCaption(dkUSB), QString("Authentication USB"));
    QCOMPARE(TReadingData::AuthenticationCaption(dkBTClassic), QString("Authentication BT"));
    QCOMPARE(TReadingData::AuthenticationCaption(dkBTLE), QString("Authentication BLE"));

    // With the only Low Energy device gone, the second search finds nothing.
    sim->ble(0).present = false;
    reader->FindDevice();
    QCOMPARE(found.size(), 1); // nothing found: the About box keeps its number
}

void TestReadingData::classicPollWritesLineTwiceAndBattery() {
    auto& d = sim->addBtClassic(7, "KELDO_7");
    // pullCable(1) makes the second channel read 1000, as T2 in the expected line shows. The
    // battery level and USB power are copied into the globals checked below.
    d.readings.setSteady({3456, 3390, 3512, 3498, 3301}, 7523);
    d.readings.pullCable(1);
    d.batteryLevel = 167;
    d.usbPower = 1;
    reader->FindDevice();
    sim->advance(1000);
    reader->PollDevice();
    const QString line = "T1 = 3456 T2 = 1000 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 752,31 ";
    QVERIFY(DevTextReady);
    // The classic poll writes the line twice into DevText.
    QCOMPARE(DevText, line + line);
    QCOMPARE(DevBatteryLevel, quint8(167));
    QCOMPARE(DevUSBPower, quint8(1));
    QVERIFY(reader->PollTimer()->isActive());
}

void TestReadingData::classicLostLinkDropsAndSearchesAgain() {
    auto& d = sim->addBtClassic(7, "KELDO_7");
    reader->FindDevice();
    reader->PollDevice();
    QVERIFY(DevTextReady);
    // When a poll finds the link gone, the reader drops to dkNone, clears DevTextReady, stops
    // polling and starts the re-search timer.
    d.linkLost = true;
    reader->PollDevice();
    QCOMPARE(reader->DeviceKind(), dkNone);
    QVERIFY(!DevTextReady);
    QVERIFY(!reader->PollTimer()->isActive());
    QVERIFY(reader->ReFindTimer()->isActive());

    reader->PollDevice(); // a poll without a link reads nothing and stays harmless
    QVERIFY(!DevTextReady);
}

void TestReadingData::lowEnergyReconnDropsLinkInSamePoll() {
    auto& d = sim->addBle("KELDO_0042");
    d.readings.setSteady({3456, 3390, 3512, 3498, 3301}, 100);
    reader->FindDevice();
    reader->PollDevice();
    QVERIFY(DevTextReady);
    QCOMPARE(DevText, QString("T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 100,1 "));
    // reconn in the last Low Energy record is 0 while the link holds. It becomes 1 when the link
    // is lost, and that same poll drops the link.
    QCOMPARE(reader->LastBLERecord().reconn, 0);

    d.linkLost = true;
    reader->PollDevice();
    QCOMPARE(reader->LastBLERecord().reconn, 1);
    QVERIFY(DevText.startsWith(QLatin1String("T1 = 3456"))); // built all the same
    QVERIFY(!DevTextReady);
    QCOMPARE(reader->DeviceKind(), dkNone);
    QVERIFY(reader->ReFindTimer()->isActive());
}

void TestReadingData::newSearchDropsWorkingLink() {
    sim->addBtClassic(7, "KELDO_7");
    reader->FindDevice();
    const quint32 first = reader->BtHandle();
    QVERIFY(first != 0);
    // The log is cleared so the check sees only the second search's first three entries. The open
    // link to device 7 is closed before the new search starts, and the device is reopened under a
    // new handle.
    sim->log.clear();
    reader->FindDevice();
    QCOMPARE(sim->log.mid(0, 3), QStringList({"bt close 7", "bt search ", "bt open 7"}));
    QVERIFY(reader->BtHandle() != first);
    QCOMPARE(reader->DeviceKind(), dkBTClassic);
}

void TestReadingData::searchRequestedDuringSearchRunsAfterIt() {
    auto& usb = sim->addUsbBridge("VS000009");
    // onBlock runs while the simulator blocks during the search. There the test asks for a second
    // search once, and the reader is expected to run it only after the first one ends.
    usb.failEeprom = true; // never identified, so both searches probe it
    bool asked = false;
    sim->onBlock = [&] {
        if (!asked && reader->Searching()) {
            asked = true;
            reader->FindDevice(); // e.g. the re-search timer or a click while the search waits
        }
    };
    reader->FindDevice();
    QVERIFY(asked);
    QVERIFY(!reader->Searching());
    QCOMPARE(sim->log.filter("bt search").size(), 2);
    // The second search starts only after the first one's last probe closed its bridge.
    qsizetype secondSearch = sim->log.size() - 1;
    while (!sim->log.at(secondSearch).startsWith(QLatin1String("bt search")))
        --secondSearch;
    QCOMPARE(sim->log.at(secondSearch - 1), QString("usb close 0"));
    // Keeps a running count of open bridges, plus one for each open and minus one for each close.
    // It never goes above 1, so the two searches never hold the bridge at the same time.
    int open = 0;
    for (const QString& e : sim->log) {
        open += e.startsWith(QLatin1String("usb open")) - e.startsWith(QLatin1String("usb close"));
        QVERIFY(open <= 1);
    }
}

void TestReadingData::simulatedWarmingSilenceAndUsbLine() {
    // The simulator's scripts, as the measurement sees them through the reader.
    auto& d = sim->addBtClassic(7, "KELDO_7");
    // The readings warm from 3000 to 3500, and to 4800 on T5, with a 10-second time constant.
    // After 10000 ms T1 is one e-fold short of 3500, and after 100 s it rounds to 3500.
    d.readings.setWarming({3000, 3000, 3000, 3000, 3000}, {3500, 3500, 3500, 3500, 4800}, 10.0);
    reader->FindDevice();
    reader->PollDevice();
    QCOMPARE(FindValueInStr(DevText, "T1 = ", 4, true), QString("3000"));
    sim->advance(10000);
    reader->PollDevice();
    QCOMPARE(FindValueInStr(DevText, "T1 = ", 4, true), QString("3316")); // 3500 - 500 / e
    // While the device is silent, the reader keeps the last reading it got.
    d.silent = true;
    sim->advance(90000);
    reader->PollDevice();
    QCOMPARE(FindValueInStr(DevText, "T1 = ", 4, true), QString("3316")); // no new reading
    d.silent = false;
    reader->PollDevice();
    QCOMPARE(FindValueInStr(DevText, "T1 = ", 4, true), QString("3500"));
    QCOMPARE(FindValueInStr(DevText, "T5 = ", 4, true), QString("4800")); // out of range, as sent

    // The second part of the test uses a USB bridge. pullCable(4) sets T5 to 1000, and with the
    // classic device gone the new search falls through to USB.
    auto& usb = sim->addUsbBridge("VS000010");
    usb.readings.setSteady({3456, 3390, 3512, 3498, 3301}, 7523);
    usb.readings.pullCable(4);
    sim->classic(0).present = false;
    reader->FindDevice();
    QCOMPARE(reader->DeviceKind(), dkUSB);
    sim->advance(2000);
    reader->PollDevice();
    // The USB text holds the raw lines, here twice, with a decimal point and CR LF. FindValueInStr
    // returns the AtD value as "752,31", with a comma.
    QCOMPARE(DevText, QString("T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 1000 AtD - 752.31 \r\n").repeated(2));
    QCOMPARE(FindValueInStr(DevText, "AtD - ", 6, false), QString("752,31"));
    usb.silent = true;
    sim->advance(5000);
    reader->PollDevice();
    QVERIFY(!DevTextReady); // one poll without a line is no reading yet
    reader->PollDevice();
    QVERIFY(DevTextReady); // the next one is the empty reading of a silent device
    QCOMPARE(DevText, QString());
}

QTEST_GUILESS_MAIN(TestReadingData)
#include "tst_readingdata.moc"
