// The device part of the main window (link icon, battery panel, Bluetooth button) and the service view,
// driven through their names over the simulator.
#include "app/gui/Forms.h"
#include "app/gui/MainForm.h"
#include "device/DeviceState.h"
#include "device/ReadingData.h"
#include "device/gui/ServiseForm.h"
#include "device/sim/DeviceSimulator.h"
#include "service/gui/LoginForm.h"
#include "tests/device/DeviceTestEnv.h"

#include <QComboBox>
#include <QPainter>
#include <QToolButton>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using device::sim::DeviceSimulator;

// One TMainForm lives for the whole run and is shared by every test. Each test gets a fresh
// simulator, ReadingData and TServiseForm from init(), and cleanup() tears them down in the
// reverse order.
class TestDeviceGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void hardwareTimerShowsClassicBattery();
    void hardwareTimerBlinksWithoutLinkAndFollowsBT();
    void linkPictureShown_data();
    void linkPictureShown();
    void batteryPictureShown_data();
    void batteryPictureShown();
    void loginCaptionFollowsLinkKind_data();
    void loginCaptionFollowsLinkKind();
    void usbChoiceKeepsBluetoothPrefix();
    void bluetoothButtonSearchesAndIsDisabledMeanwhile();
    void serviseMissLinesCountFromConnect();
    void serviseShowsRawTextAndFirstCopyValues();
    void serviseTakesReadingArrivingDuringWait();
    void serviseCloseDuringWaitEndsWatching();
    void serviseDisconnectDuringWaitStopsWatching();
    void serviseButtonOpensViewModally();

private:
    // Created in initTestCase and also published through the global MainForm, so code that reaches
    // the main window through that global finds this instance; deleted only in cleanupTestCase.
    TMainForm* main = nullptr;
    // Replaced before every test; cleanup() destroys it only after ReadingData, which was created
    // while it was installed, has been deleted.
    std::unique_ptr<DeviceSimulator> sim;
    // Built after ReadingData in init() and reset in cleanup() before ReadingData is deleted.
    std::unique_ptr<TServiseForm> form;
    // Reads the "ImageIndex" dynamic property; an unset property converts to 0.
    int imageOf(QObject* o) const { return o->property("ImageIndex").toInt(); }
    // Presses Connect and then runs one timer tick by hand, so a test sees the state after the
    // first poll without waiting for the real timer interval.
    void connectAndTick() {
        form->BtnOpenClick();
        form->TimerTimer();
    }
};

// The pictures as they are in the source tree, read without the program's resources (through a pixmap,
// as the program holds them).
QImage sourcePicture(const QString& name) {
    // Goes through QPixmap and converts to ARGB32 so the result has the same format as the grabbed
    // images it is compared with; a missing file gives a null image, which callers check.
    return QPixmap(QStringLiteral(VORNA_DEVICE_ICONS "/") + name).toImage().convertToFormat(QImage::Format_ARGB32);
}

// True when every opaque pixel of @p picture appears, at one place, in @p shown.
bool showsPicture(const QImage& shownImage, const QImage& picture) {
    // Converting first makes pixel() return comparable 32-bit values whatever format the grab
    // produced.
    const QImage shown = shownImage.convertToFormat(QImage::Format_ARGB32);
    // A null picture, or one larger than the shown image in either direction, can never match.
    if (picture.isNull() || shown.width() < picture.width() || shown.height() < picture.height())
        return false;
    // Tries every offset at which the picture fits wholly inside the shown image, checking pixel
    // by pixel and stopping at the first mismatch.
    for (int oy = 0; oy + picture.height() <= shown.height(); ++oy)
        for (int ox = 0; ox + picture.width() <= shown.width(); ++ox) {
            bool all = true;
            int opaque = 0;
            for (int y = 0; all && y < picture.height(); ++y)
                for (int x = 0; all && x < picture.width(); ++x) {
                    const QRgb p = picture.pixel(x, y);
                    // Pixels that are not fully opaque are skipped, because in the grab they are
                    // blended with whatever lies behind them.
                    if (qAlpha(p) != 255)
                        continue;
                    ++opaque;
                    // The shown pixel's alpha byte is forced to 255 before comparing, since the
                    // picture pixel p is known to be opaque here.
                    all = (shown.pixel(ox + x, oy + y) | 0xFF000000u) == p;
                }
            // Requiring at least one opaque pixel stops a fully transparent picture from matching
            // at the first offset.
            if (all && opaque > 0)
                return true;
        }
    return false;
}

// A complete reading line in the form BuildDevLine writes it: four-digit temperatures and AtD with
// a comma.
const QString kLine = "T1 = 3456 T2 = 3390 T3 = 3512 T4 = 3498 T5 = 3301 AtD - 752,31 ";
// The hh:mm:ss stamp the service view puts before its entries.
const QRegularExpression kTime("\\d\\d:\\d\\d:\\d\\d");

void TestDeviceGui::initTestCase() {
    main = new TMainForm;
    // Publish the window through the global so forms and device code that use MainForm see it.
    MainForm = main;
}

void TestDeviceGui::cleanupTestCase() {
    delete main;
    MainForm = nullptr;
}

void TestDeviceGui::init() {
    // Globals such as sDevNum, DevText and the format settings go back to their starting values
    // before anything reads them.
    resetDeviceTestEnv();
    sim = std::make_unique<DeviceSimulator>();
    sim->install();
    main->CreateReadingData(); // keeps the simulator the test installed
    // With bBT set the hardware tick shows the Bluetooth button;
    // hardwareTimerBlinksWithoutLinkAndFollowsBT shows that clearing it hides the button.
    bBT = true;
    form = std::make_unique<TServiseForm>();
}

void TestDeviceGui::cleanup() {
    // Only some tests create the login dialog through CreateLoginForm.
    delete LoginForm;
    form.reset();
    // Clearing the pointer lets the next init() create a fresh ReadingData on the new simulator.
    delete main->ReadingData;
    main->ReadingData = nullptr;
    // The simulator goes last, after the objects that used it are gone.
    sim.reset();
    bBT = false;
}

// PollDevice must run before the hardware tick, because the tick shows the battery values the poll
// brought in. Level 167 gives picture 5 and "4,10V", level 100 gives 3 and "3,90V", and USB power
// gives picture 0 at any level.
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

    // USB power takes precedence over the battery level for the picture.
    d.usbPower = 1;
    main->ReadingData->PollDevice();
    main->TimerHardwareTimer();
    QCOMPARE(imageOf(main->ImageAkb), 0);
}

void TestDeviceGui::hardwareTimerBlinksWithoutLinkAndFollowsBT() {
    // With the tag at 0 the first tick shows 35 and the next one 33, so each tick without a link
    // flips the blink state.
    main->TimerHardwareTag = 0;
    main->TimerHardwareTimer();
    QCOMPARE(imageOf(main->ToolButtonBT), 35);
    QVERIFY(main->PanelAKB->isHidden());
    main->TimerHardwareTimer();
    QCOMPARE(imageOf(main->ToolButtonBT), 33);

    // A USB bridge shows 34 right after FindDevice, without a poll, and the battery panel stays
    // hidden.
    sim->addUsbBridge("VS000001");
    main->ReadingData->FindDevice();
    main->TimerHardwareTimer();
    QCOMPARE(imageOf(main->ToolButtonBT), 34);
    QVERIFY(main->PanelAKB->isHidden());
    QVERIFY(!main->ToolButtonBT->isHidden());

    // Without bBT the tick hides both the button and the battery panel.
    bBT = false;
    main->TimerHardwareTimer();
    QVERIFY(main->ToolButtonBT->isHidden());
    QVERIFY(main->PanelAKB->isHidden());
}

// The power column matters only for the classic rows, and blinkTag only when there is no link.
void TestDeviceGui::linkPictureShown_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("blinkTag");
    QTest::addColumn<QString>("picture");
    QTest::newRow("classic on battery") << "classic" << 0 << 0 << "link_bt.png";
    QTest::newRow("classic on USB power") << "classic" << 1 << 0 << "link_bt.png";
    QTest::newRow("Low Energy") << "ble" << 0 << 0 << "link_bt.png";
    QTest::newRow("USB") << "usb" << 0 << 0 << "link_usb.png";
    QTest::newRow("no link, blink on") << "none" << 0 << 0 << "link_blink.png";
    QTest::newRow("no link, blink off") << "none" << 0 << 1 << "link_idle.png";
}

void TestDeviceGui::linkPictureShown() {
    QFETCH(QString, link);
    QFETCH(int, power);
    QFETCH(int, blinkTag);
    QFETCH(QString, picture);
    if (link == "classic") {
        auto& d = sim->addBtClassic(7, "KELDO_7");
        d.batteryLevel = 120;
        d.usbPower = quint8(power);
    } else if (link == "ble") {
        sim->addBle("KELDO_0042");
    } else if (link == "usb") {
        sim->addUsbBridge("VS000001");
    }
    // FindDevice runs even with no device, so the "none" rows see a real failed search; a poll is
    // only possible with a device.
    main->ReadingData->FindDevice();
    if (link != "none")
        main->ReadingData->PollDevice();
    // Start from another picture so that the tick must set this one.
    main->ToolButtonBT->setIcon(QIcon());
    // Clearing the index as well as the icon makes the tick set both of them.
    main->ToolButtonBT->setProperty("ImageIndex", -1);
    main->TimerHardwareTag = blinkTag;
    main->TimerHardwareTimer();

    const QImage expected = sourcePicture(picture);
    QVERIFY(!expected.isNull());
    QToolButton* b = main->ToolButtonBT;
    // The icon rendered at the button's icon size must equal the source picture exactly. The grab
    // below is larger than the icon, so showsPicture searches for the picture at any offset.
    QCOMPARE(b->icon().pixmap(b->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32), expected);
    // Gives the button a definite size before it is grabbed.
    b->resize(b->sizeHint());
    QVERIFY2(showsPicture(b->grab().toImage(), expected), qPrintable(picture));
}

// The row names follow millivolts = 3600 + 3 × level: for example, 60 gives 3600 + 180 = 3780 and
// 167 gives 4101.
void TestDeviceGui::batteryPictureShown_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("power");
    QTest::addColumn<QString>("picture");
    QTest::newRow("3600 mV") << 0 << 0 << "batt_1.png";
    QTest::newRow("3780 mV") << 60 << 0 << "batt_2.png";
    QTest::newRow("3900 mV") << 100 << 0 << "batt_3.png";
    QTest::newRow("3930 mV") << 110 << 0 << "batt_4.png";
    QTest::newRow("4101 mV") << 167 << 0 << "batt_5.png";
    QTest::newRow("USB power") << 167 << 1 << "batt_0.png";
}

void TestDeviceGui::batteryPictureShown() {
    QFETCH(int, level);
    QFETCH(int, power);
    QFETCH(QString, picture);
    auto& d = sim->addBtClassic(7, "KELDO_7");
    d.batteryLevel = quint8(level);
    d.usbPower = quint8(power);
    main->ReadingData->FindDevice();
    main->ReadingData->PollDevice();
    main->TimerHardwareTimer();
    QVERIFY(!main->PanelAKB->isHidden());

    // What the panel shows: the picture drawn on white.
    QImage expected(main->ImageAkb->size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter p(&expected);
    p.drawImage(0, 0, sourcePicture(picture));
    p.end();
    QCOMPARE(main->ImageAkb->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
}

// connectionType is the entry index in ComboBox1; "none" uses entry 0 with no device present.
void TestDeviceGui::loginCaptionFollowsLinkKind_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("connectionType");
    QTest::addColumn<QString>("caption");
    QTest::newRow("none") << "none" << 0 << "Authentication";
    QTest::newRow("classic") << "classic" << 0 << "Authentication BT";
    QTest::newRow("Low Energy") << "ble" << 2 << "Authentication BLE";
    QTest::newRow("USB") << "usb" << 4 << "Authentication USB";
}

void TestDeviceGui::loginCaptionFollowsLinkKind() {
    QFETCH(QString, link);
    QFETCH(int, connectionType);
    QFETCH(QString, caption);
    if (link == "classic")
        sim->addBtClassic(1234, "KELDO_1234");
    else if (link == "ble")
        sim->addBle("KELDO_0042");
    else if (link == "usb")
        sim->addUsbBridge("VS000001");
    main->CreateLoginForm();
    // A stale title lets the test see that a search first resets the caption to plain
    // "Authentication".
    LoginForm->setWindowTitle("stale");
    QStringList duringSearch;
    // Runs each time the simulator pumps events during a search, so duringSearch records the
    // caption while the search is still running.
    sim->onProcessMessages = [&] { duringSearch << LoginForm->windowTitle(); };
    // The operator chooses the connection type in the dialog's list with the keyboard; each step searches.
    QComboBox* box = LoginForm->ComboBox1;
    box->setFocus();
    // The box starts with no entry chosen, so one Down press selects index 0
    // (usbChoiceKeepsBluetoothPrefix checks this), and index n needs n + 1 presses.
    if (connectionType == 4)
        QTest::keyClick(box, Qt::Key_End); // "USB", the last entry
    else
        for (int i = 0; i <= connectionType; ++i)
            QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentIndex(), connectionType);
    QVERIFY(!duringSearch.isEmpty());
    QCOMPARE(duringSearch.first(), QString("Authentication"));
    QCOMPARE(LoginForm->windowTitle(), caption);
    // The login field receives the device number that the search stored in sDevNum.
    QCOMPARE(LoginForm->LELogin->text(), sDevNum);

    // A new search from the tool bar starts again from the plain caption.
    duringSearch.clear();
    // The tool bar button starts a fresh search without touching the combo box.
    main->ToolButtonBT->click();
    QCOMPARE(duringSearch.first(), QString("Authentication"));
    // A USB device already identified is not probed again, so that search ends without a link.
    QCOMPARE(LoginForm->windowTitle(), link == "usb" ? QString("Authentication") : caption);
}

void TestDeviceGui::usbChoiceKeepsBluetoothPrefix() {
    // The operator first tries "KELDO_XXXX or BLE", then "USB"; a Bluetooth search after that still looks
    // only for KELDO_ devices and does not link to a foreign one.
    sim->addUsbBridge("VS000001");
    main->CreateLoginForm();
    QComboBox* box = LoginForm->ComboBox1;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentIndex(), 0);
    QTest::keyClick(box, Qt::Key_End);
    QCOMPARE(box->currentIndex(), 4);
    QCOMPARE(BTNamePrefix, QString("KELDO_"));
    // Each keyboard step, the KELDO choice and then the USB choice, logged one Bluetooth search,
    // and both used the KELDO_ prefix.
    QCOMPARE(sim->log.filter("bt search"), QStringList({"bt search KELDO_", "bt search KELDO_"}));

    // A classic device with a foreign prefix is available before the next search.
    sim->addBtClassic(9, "QUB_000009");
    sim->log.clear();
    main->ToolButtonBT->click();
    // The log has a single Bluetooth entry, the search itself, so the foreign device was never
    // linked.
    QCOMPARE(sim->log.filter("bt "), QStringList{"bt search KELDO_"});
    QVERIFY(main->ReadingData->DeviceKind() != dkBTClassic);
}

void TestDeviceGui::bluetoothButtonSearchesAndIsDisabledMeanwhile() {
    // The scan delay makes the simulator block during the search, and onBlock then records whether
    // the button is disabled at that moment.
    sim->addBle("KELDO_0042").scanDelayMs = 200;
    bool disabledDuringSearch = false;
    sim->onBlock = [&] { disabledDuringSearch = !main->ToolButtonBT->isEnabled(); };
    main->ToolButtonBT->click();
    QVERIFY(disabledDuringSearch);
    // Once the click returns, the search is over and the button is enabled again.
    QVERIFY(main->ToolButtonBT->isEnabled());
    QCOMPARE(main->ReadingData->DeviceKind(), dkBTLE);
    // sDevNum keeps only what follows the KELDO_ prefix: "KELDO_0042" gives "0042".
    QCOMPARE(sDevNum, QString("0042"));
}

void TestDeviceGui::serviseMissLinesCountFromConnect() {
    connectAndTick();
    // With no device, the first tick logs miss number 1 with a time stamp.
    QVERIFY(QRegularExpression("^\\[1\\]\\d\\d:\\d\\d:\\d\\d - QUB not connected!$")
                .match(form->Memo->toPlainText())
                .hasMatch());
    // The tick waited 610 ms of simulated time for a reading before it reported the miss.
    QCOMPARE(sim->nowMs(), 610);
    QVERIFY(form->Timer->isActive());
    form->TimerTimer();
    // The miss counter goes on across ticks while the timer runs.
    QVERIFY(form->Memo->toPlainText().startsWith(QLatin1String("[2]")));
    QCOMPARE(ServiseMissCount, 2);

    form->BtnCloseClick();
    sDevNum = kSearching;
    // Disconnect and then Connect start the miss numbering from 1 again, and the title follows
    // sDevNum.
    connectAndTick(); // "Connect" counts from the start again
    QVERIFY(form->Memo->toPlainText().startsWith(QLatin1String("[1]")));
    QCOMPARE(form->windowTitle(), kSearching);
}

void TestDeviceGui::serviseShowsRawTextAndFirstCopyValues() {
    sDevNum = "000007";
    DevText = kLine + "T1 = 3000 T2 = 3000 T3 = 3000 T4 = 3000 T5 = 3000 AtD - 700,01 ";
    DevTextReady = true;
    // With a text already marked ready, the tick does not wait at all, as the clock still at 0
    // shows.
    connectAndTick();
    QCOMPARE(sim->nowMs(), 0);
    QCOMPARE(form->windowTitle(), QString("000007"));
    const QString memo = form->Memo->toPlainText();
    QVERIFY(kTime.match(memo).capturedStart() == 0);
    // mid(8) skips the eight-character hh:mm:ss stamp; the whole raw text follows ": ".
    QCOMPARE(memo.mid(8), ": " + DevText);
    // The fields come from the first copy of the line in hundredths: T1 3456 gives "34,56", T2
    // goes to LEdPSA, T5 to LEdABD, and AtD to EdAtD.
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
    // The reading shows up at simulated 300 ms, in the middle of the wait.
    sim->onBlock = [&] {
        if (sim->nowMs() == 300) {
            DevText = kLine;
            DevTextReady = true;
        }
    };
    connectAndTick();
    // The wait ended as soon as the reading was ready, well before the 610 ms a miss takes, so no
    // miss was counted.
    QCOMPARE(sim->nowMs(), 300);
    QVERIFY(form->Memo->toPlainText().endsWith(": " + kLine));
    QCOMPARE(ServiseMissCount, 0);
}

void TestDeviceGui::serviseCloseDuringWaitEndsWatching() {
    int pumps = 0;
    // Close is pressed from inside the wait, on its fifth event pump.
    sim->onProcessMessages = [&] {
        if (++pumps == 5)
            form->Button1->click();
    };
    connectAndTick();
    QCOMPARE(sim->nowMs(), 50); // the wait ended after the step in which Close came
    // Closing from inside the wait stops the timer and leaves the buttons as after Disconnect.
    QVERIFY(form->closeRequested());
    QVERIFY(!form->Timer->isActive());
    QVERIFY(form->BtnOpen->isEnabled());
    QVERIFY(!form->BtnClose->isEnabled());
}

void TestDeviceGui::serviseDisconnectDuringWaitStopsWatching() {
    int pumps = 0;
    // Disconnect is pressed from inside the wait, on its fifth event pump.
    sim->onProcessMessages = [&] {
        if (++pumps == 5)
            form->BtnClose->click();
    };
    connectAndTick();
    // The interrupted wait still logs its miss before watching stops.
    QVERIFY(form->Memo->toPlainText().startsWith(QLatin1String("[1]")));
    QVERIFY(!form->Timer->isActive());
    QVERIFY(form->BtnOpen->isEnabled());
}

void TestDeviceGui::serviseButtonOpensViewModally() {
    // CreateForms creates the service view as a child of the main window.
    CreateForms();
    QVERIFY(ServiseForm);
    QCOMPARE(ServiseForm->parent(), main);
    bool shownModal = false;
    // The single shot runs inside the modal loop that the click starts. It checks the dialog and
    // closes it through Button1, so that click() can return.
    QTimer::singleShot(0, ServiseForm, [&] {
        shownModal = ServiseForm->isVisible() && ServiseForm->isModal();
        QCOMPARE(ServiseForm->windowTitle(), QString("Servise"));
        ServiseForm->Button1->click();
    });
    main->ToolBtnServise->click();
    QVERIFY(shownModal);
    QVERIFY(!ServiseForm->isVisible());
    // Deleting the form also clears the global ServiseForm, as the check after it proves.
    delete ServiseForm;
    QVERIFY(!ServiseForm);
}

QTEST_MAIN(TestDeviceGui)
#include "tst_devicegui.moc"
