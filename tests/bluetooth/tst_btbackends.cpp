// The Qt Bluetooth links on a machine without an adapter or Bluetooth service: the search and the scan
// end at once with nothing found, and the reader goes on to USB and then to its search again in 3
// seconds. Also which links the main window chooses at start.
#include "app/gui/MainForm.h"
#include "device/DeviceLinks.h"
#include "device/QtBtClassic.h"
#include "device/QtBtLe.h"
#include "device/ReadingData.h"
#include "device/sim/DeviceSimulator.h"
#include "tests/device/DeviceTestEnv.h"

#include <QtTest>

using device::sim::DeviceSimulator;

class TestBtBackends : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void classicFindsNothingAtOnce();
    void lowEnergyScanFailsAtOnce();
    void readerGoesOnToUsbAndSearchesAgain();
    void readerWithRealMessagesNeverBlocks();
    void mainWindowChoosesLinks_data();
    void mainWindowChoosesLinks();

private:
    bool noAdapter = true;
};

void TestBtBackends::initTestCase() {
    noAdapter = !device::btAdapterPresent();
}

void TestBtBackends::init() {
    resetDeviceTestEnv();
    if (!noAdapter && QByteArray(QTest::currentTestFunction()) != "mainWindowChoosesLinks")
        QSKIP("this machine has a Bluetooth adapter: the case is about one without");
}

void TestBtBackends::classicFindsNothingAtOnce() {
    device::QtBtClassicLink classic;
    device::BthList list;
    list.fill(77);
    QVERIFY(classic.BTH_Search(list, "KELDO_") != 0);
    QCOMPARE(list, device::BthList{});
    quint32 handle = 0;
    QVERIFY(classic.BTH_Open(42, handle, "KELDO_") != 0);
    QCOMPARE(handle, 0u);
    BtDataQUB data;
    QVERIFY(classic.BTH_GetData(1, data) != 0);
    QVERIFY(classic.BTH_Close(1) != 0);
}

void TestBtBackends::lowEnergyScanFailsAtOnce() {
    device::QtBtLowEnergyLink le;
    QString prefix = "KELDO_";
    QVERIFY_THROWS_EXCEPTION(device::BtRadioError, le.FindBLE(prefix));
    QCOMPARE(le.FindingBLERes(), quint8(0));
    QVERIFY(le.FindBLEServices() != 0);
    QString name = "x";
    le.FindingBLEName(name);
    QCOMPARE(name, QString());
    TDevData data;
    QVERIFY(le.GetData(data) != 0);
    QCOMPARE(data.reconn, 1);
}

void TestBtBackends::readerGoesOnToUsbAndSearchesAgain() {
    DeviceSimulator sim; // USB only: its radio links are replaced by the real ones
    sim.install();
    device::QtBtClassicLink classic;
    device::QtBtLowEnergyLink le;
    device::setDeviceLinks(&sim.ftdiLayer(), &classic, &le);
    TReadingData reader;
    BTNamePrefix = "KELDO_";

    reader.FindDevice();
    QCOMPARE(reader.DeviceKind(), dkNone);
    QCOMPARE(sDevNum, kSearching);
    QCOMPARE(sim.nowMs(), 0); // no scan wait was used
    QVERIFY(reader.ReFindTimer()->isActive());
    QCOMPARE(reader.ReFindTimer()->interval(), 3000);

    sim.addUsbBridge("VS000042"); // plugged in meanwhile
    reader.DoReFind();
    QCOMPARE(reader.DeviceKind(), dkUSB);
    QCOMPARE(sDevNum, QString("VS000042"));
    QCOMPARE(sim.nowMs(), 1400); // only the one USB probe waited
    QVERIFY(reader.PollTimer()->isActive());
    sim.uninstall();
}

void TestBtBackends::readerWithRealMessagesNeverBlocks() {
    device::NoFtdiDriver usb;
    device::QtBtClassicLink classic;
    device::QtBtLowEnergyLink le;
    device::setDeviceLinks(&usb, &classic, &le);
    int pumps = 0;
    int blocks = 0;
    device::setDeviceWaits({[&] {
                                ++pumps;
                                QCoreApplication::processEvents(); // whatever Qt Bluetooth has posted runs
                            },
                            [&](int) { ++blocks; }});
    TReadingData reader;
    BTNamePrefix = "W_";
    for (int round = 0; round < 3; ++round) {
        reader.FindDevice();
        QCOMPARE(reader.DeviceKind(), dkNone);
        QVERIFY(reader.ReFindTimer()->isActive());
    }
    QCOMPARE(blocks, 0);
    QVERIFY(pumps > 0);
    device::setDeviceWaits({});
    device::setDeviceLinks(nullptr, nullptr, nullptr);
}

void TestBtBackends::mainWindowChoosesLinks_data() {
    QTest::addColumn<QByteArray>("choice");
    QTest::addColumn<bool>("qtBluetooth");
    QTest::newRow("real") << QByteArray("real") << true;
    QTest::newRow("simulator") << QByteArray("simulator") << false;
}

void TestBtBackends::mainWindowChoosesLinks() {
    QFETCH(QByteArray, choice);
    QFETCH(bool, qtBluetooth);
    qputenv("VORNA_DEVICE", choice);
    {
        TMainForm main;
        main.CreateReadingData();
        QCOMPARE(dynamic_cast<device::QtBtClassicLink*>(&device::btClassic()) != nullptr, qtBluetooth);
        QCOMPARE(dynamic_cast<device::QtBtLowEnergyLink*>(&device::btLowEnergy()) != nullptr, qtBluetooth);
        QVERIFY(device::deviceLinksSet());
    }
    qunsetenv("VORNA_DEVICE");
    QVERIFY(!device::deviceLinksSet()); // the window takes its links with it
}

QTEST_MAIN(TestBtBackends)
#include "tst_btbackends.moc"
