// The device part of the main window (link icon, battery panel, Bluetooth button) and the service view,
// driven through their names over the simulator.
#include "app/gui/Forms.h"
#include "app/gui/MainForm.h"
#include "device/DeviceState.h"
#include "device/ReadingData.h"
#include "device/gui/ServiseForm.h"
#include "device/sim/DeviceSimulator.h"
#include "tests/device/DeviceTestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using device::sim::DeviceSimulator;

class TestDeviceGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void hardwareTimerShowsClassicBattery();
    void hardwareTimerBlinksWithoutLinkAndFollowsBT();
    void bluetoothButtonSearchesAndIsDisabledMeanwhile();
    void serviseMissLinesCountFromConnect();
    void serviseShowsRawTextAndFirstCopyValues();
    void serviseTakesReadingArrivingDuringWait();
    void serviseCloseDuringWaitEndsWatching();
    void serviseDisconnectDuringWaitStopsWatching();
    void serviseButtonOpensViewModally();

private:
    TMainForm* main = nullptr;
    std::unique_ptr<DeviceSimulator> sim;
    std::unique_ptr<TServiseForm> form;
    int imageOf(QObject* o) const { return o->property("ImageIndex").toInt(); }
    void connectAndTick() {
        form->BtnOpenClick();
        form->TimerTimer();
    }
};

const QString kLine = "T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 752,31 ";
const QRegularExpression kTime("\\d\\d:\\d\\d:\\d\\d");

void TestDeviceGui::initTestCase() {
    main = new TMainForm;
    MainForm = main;
}

void TestDeviceGui::cleanupTestCase() {
    delete main;
    MainForm = nullptr;
}

void TestDeviceGui::init() {
    resetDeviceTestEnv();
    sim = std::make_unique<DeviceSimulator>();
    sim->install();
    main->CreateReadingData(); // keeps the simulator the test installed
    bBT = true;
    form = std::make_unique<TServiseForm>();
}

void TestDeviceGui::cleanup() {
    form.reset();
    delete main->ReadingData;
    main->ReadingData = nullptr;
    sim.reset();
    bBT = false;
}

void TestDeviceGui::hardwareTimerShowsClassicBattery() {
    auto& d = sim->addBtClassic(7, "KELDO_7");
    d.batteryLevel = 167;
    main->ReadingData->FindDevice();
    main->ReadingData->PollDevice();
    main->TimerHardwareTimer();
    QCOMPARE(imageOf(main->ToolButtonBT), 32);
    QVERIFY(!main->ToolButtonBT->isHidden());
    QVERIFY(!main->PanelAKB->isHidden());
    QCOMPARE(imageOf(main->ImageAkb), 5);
    QCOMPARE(main->ImageAkb->toolTip(), QString("4,10V"));
    QVERIFY(!main->ImageAkb->pixmap().isNull());

    d.batteryLevel = 100;
    main->ReadingData->PollDevice();
    main->TimerHardwareTimer();
    QCOMPARE(imageOf(main->ImageAkb), 3);
    QCOMPARE(main->ImageAkb->toolTip(), QString("3,90V"));

    d.usbPower = 1;
    main->ReadingData->PollDevice();
    main->TimerHardwareTimer();
    QCOMPARE(imageOf(main->ImageAkb), 0);
}

void TestDeviceGui::hardwareTimerBlinksWithoutLinkAndFollowsBT() {
    main->TimerHardwareTag = 0;
    main->TimerHardwareTimer();
    QCOMPARE(imageOf(main->ToolButtonBT), 35);
    QVERIFY(main->PanelAKB->isHidden());
    main->TimerHardwareTimer();
    QCOMPARE(imageOf(main->ToolButtonBT), 33);

    sim->addUsbBridge("VS000001");
    main->ReadingData->FindDevice();
    main->TimerHardwareTimer();
    QCOMPARE(imageOf(main->ToolButtonBT), 34);
    QVERIFY(main->PanelAKB->isHidden());
    QVERIFY(!main->ToolButtonBT->isHidden());

    bBT = false;
    main->TimerHardwareTimer();
    QVERIFY(main->ToolButtonBT->isHidden());
    QVERIFY(main->PanelAKB->isHidden());
}

void TestDeviceGui::bluetoothButtonSearchesAndIsDisabledMeanwhile() {
    sim->addBle("KELDO_0042").scanDelayMs = 200;
    bool disabledDuringSearch = false;
    sim->onBlock = [&] { disabledDuringSearch = !main->ToolButtonBT->isEnabled(); };
    main->ToolButtonBT->click();
    QVERIFY(disabledDuringSearch);
    QVERIFY(main->ToolButtonBT->isEnabled());
    QCOMPARE(main->ReadingData->DeviceKind(), dkBTLE);
    QCOMPARE(sDevNum, QString("0042"));
}

void TestDeviceGui::serviseMissLinesCountFromConnect() {
    connectAndTick();
    QVERIFY(QRegularExpression("^\\[1\\]\\d\\d:\\d\\d:\\d\\d - QUB not connected!$")
                .match(form->Memo->toPlainText())
                .hasMatch());
    QCOMPARE(sim->nowMs(), 610);
    QVERIFY(form->Timer->isActive());
    form->TimerTimer();
    QVERIFY(form->Memo->toPlainText().startsWith(QLatin1String("[2]")));
    QCOMPARE(ServiseMissCount, 2);

    form->BtnCloseClick();
    sDevNum = kSearching;
    connectAndTick(); // "Connect" counts from the start again
    QVERIFY(form->Memo->toPlainText().startsWith(QLatin1String("[1]")));
    QCOMPARE(form->windowTitle(), kSearching);
}

void TestDeviceGui::serviseShowsRawTextAndFirstCopyValues() {
    sDevNum = "000007";
    DevText = kLine + "T1 = 3000 T2 = 3000 T3 = 3000 T4 = 3000 T5 = 3000 AtD - 700,01 ";
    DevTextReady = true;
    connectAndTick();
    QCOMPARE(sim->nowMs(), 0);
    QCOMPARE(form->windowTitle(), QString("000007"));
    const QString memo = form->Memo->toPlainText();
    QVERIFY(kTime.match(memo).capturedStart() == 0);
    QCOMPARE(memo.mid(8), ": " + DevText);
    QCOMPARE(form->LEdLSA->text(), QString("34,56"));
    QCOMPARE(form->LEdPSA->text(), QString("33,90"));
    QCOMPARE(form->LEdABD->text(), QString("33,01"));
    QCOMPARE(form->EdAtD->text(), QString("752,31"));

    DevText = "T1 = 3456 AtD - 752.31 xx"; // a label that does not occur leaves its field empty
    form->TimerTimer();
    QCOMPARE(form->LEdLSA->text(), QString("34,56"));
    QCOMPARE(form->LEdPSA->text(), QString());
    QCOMPARE(form->EdAtD->text(), QString("752,31"));
}

void TestDeviceGui::serviseTakesReadingArrivingDuringWait() {
    sim->onBlock = [&] {
        if (sim->nowMs() == 300) {
            DevText = kLine;
            DevTextReady = true;
        }
    };
    connectAndTick();
    QCOMPARE(sim->nowMs(), 300);
    QVERIFY(form->Memo->toPlainText().endsWith(": " + kLine));
    QCOMPARE(ServiseMissCount, 0);
}

void TestDeviceGui::serviseCloseDuringWaitEndsWatching() {
    int pumps = 0;
    sim->onProcessMessages = [&] {
        if (++pumps == 5)
            form->Button1->click();
    };
    connectAndTick();
    QCOMPARE(sim->nowMs(), 50); // the wait ended after the step in which Close came
    QVERIFY(form->closeRequested());
    QVERIFY(!form->Timer->isActive());
    QVERIFY(form->BtnOpen->isEnabled());
    QVERIFY(!form->BtnClose->isEnabled());
}

void TestDeviceGui::serviseDisconnectDuringWaitStopsWatching() {
    int pumps = 0;
    sim->onProcessMessages = [&] {
        if (++pumps == 5)
            form->BtnClose->click();
    };
    connectAndTick();
    QVERIFY(form->Memo->toPlainText().startsWith(QLatin1String("[1]")));
    QVERIFY(!form->Timer->isActive());
    QVERIFY(form->BtnOpen->isEnabled());
}

void TestDeviceGui::serviseButtonOpensViewModally() {
    CreateForms();
    QVERIFY(ServiseForm);
    QCOMPARE(ServiseForm->parent(), main);
    bool shownModal = false;
    QTimer::singleShot(0, ServiseForm, [&] {
        shownModal = ServiseForm->isVisible() && ServiseForm->isModal();
        QCOMPARE(ServiseForm->windowTitle(), QString("Servise"));
        ServiseForm->Button1->click();
    });
    main->ToolBtnServise->click();
    QVERIFY(shownModal);
    QVERIFY(!ServiseForm->isVisible());
    delete ServiseForm;
    QVERIFY(!ServiseForm);
}

QTEST_MAIN(TestDeviceGui)
#include "tst_devicegui.moc"
