// The new-examination dialog and the measurement page on a started main window over the device
// simulator: both starts, the dialog's checks, a whole run through the sampling timer's handler, the
// chart, stored curves, the run commands and the chart's units.
#include "MeasureFixture.h"
#include "MainFormFixture.h"

#include "app/Settings.h"
#include "app/gui/AboutForm.h"
#include "app/gui/Forms.h"
#include "app/gui/MainForm.h"
#include "app/gui/Widgets.h"
#include "device/DeviceState.h"
#include "device/MeasureCurve.h"
#include "device/ReadingData.h"
#include "device/gui/NewExamForm.h"
#include "device/sim/DeviceSimulator.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest>

using namespace measuretest;
using platform::MsgResult;

// Every test gets a main window started over a simulator with one classic Bluetooth device. The
// reader's poll and the hardware timer are stopped in init, so a test gives each reading itself
// through DevText and DevTextReady and calls the sampling timer's handler by hand through tick().
// The window's measure clock is the member clock, so every time the run records can be predicted
// from the number of ticks.
class TestMeasureGui : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestFolder> folder;
    // Answers every dialog from a script and records its text. cleanup fails the test when any
    // dialog came that the script did not answer.
    std::unique_ptr<testsupport::ScriptedDialogs> dialogs;
    // Made again in each init and dropped in cleanup, after the window that uses it has gone.
    std::unique_ptr<device::sim::DeviceSimulator> sim;
    std::unique_ptr<TMainForm> form;
    // A day number with its fraction (45000.5 is noon). init hands a lambda returning this value
    // to the window as MeasureClock, so MeasStartTime can be compared with it directly.
    double clock = 45000.5;
    bool dialogShown = false;
    QString ageRangeShown;

    // Fills the dialog once it runs modally, then confirms or cancels it.
    void whenDialogShown(const DialogInput& in) {
        // Reset before each start, so a start that never opens the dialog leaves it false;
        // noDeviceNoDialog depends on that.
        dialogShown = false;
        // The callback runs while the dialog is shown modally, before the input is confirmed. A
        // null pointer means no dialog came and leaves dialogShown false.
        whenNewExamShown(in, [this](TNewExamForm* d) {
            dialogShown = d != nullptr;
            if (d)
                ageRangeShown = d->LAge->text();
        });
    }
    // One sampling tick a second after the previous one, with @p text as the new reading.
    void tick(const QString& text) {
        // One second in the clock's unit of days. Each tick therefore lands exactly a second after
        // the one before it.
        clock += 1.0 / 86400;
        DevText = text;
        // Setting both globals looks like a fresh reading from the device. The handler clears
        // DevTextReady once it takes the text.
        DevTextReady = true;
        // The handler is called directly, so the test does not depend on the sampling timer
        // firing.
        form->TimerGetDataTimer();
    }
    QSqlRecord lastExam() {
        const auto rows = Db().select(QStringLiteral("SELECT * FROM exams ORDER BY exam_id"));
        // An empty record when the table has no rows, so isEmpty() tells that nothing was stored.
        return rows.isEmpty() ? QSqlRecord() : rows.last();
    }
    void openPatient() {
        // Empties exams and users and makes one patient current. The refresh then fills the
        // examination list, so its first entry exists for the double click.
        freshPatient();
        form->RefreshExam(true);
    }

    // Runs with real input on the shown window.
    void showWindow() {
        form->resize(1024, 700);
        form->show();
        form->activateWindow();
        // Waits until the window is laid out and shown, so mouse clicks land on real widget
        // positions.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // The reading of sample @p i: channel 1 steps through ten values, so each stored code tells its sample.
    static QString reading(int i) { return line({3400 + (i % 10) * 10, 3410, 3420, 3430, 3440}); }
    // The curve codes reading() should store: 133 for sample 0, 134 for sample 1, and so on,
    // repeating every ten samples as channel 1 steps from 34.00 to 34.90.
    static QString curveOf(int samples) {
        QString s;
        for (int i = 0; i < samples; ++i)
            s += QChar(char16_t(133 + i % 10));
        return s;
    }
    // Ticks until @p samples are taken.
    void feed(int samples) {
        // Sample i always gets reading(i). The guard of 2 * samples + 10 ticks ends the loop if
        // ticks stop adding samples, so the QCOMPARE fails instead of the test hanging.
        for (int guard = 0; MeasCount < samples && guard < 2 * samples + 10; ++guard)
            tick(reading(MeasCount));
        QCOMPARE(MeasCount, samples);
    }
    // A new examination with dark skin, started as the operator does: a double click on the list's first
    // entry, or its context menu's "Add".
    void startDarkSkinRun(bool firstEntry) {
        DialogInput in;
        // Skin item 2 of the dialog; the checks below expect CurrentExam.Skin and the stored
        // exam_skin to be 1 for it.
        in.skin = 2;
        whenDialogShown(in);
        if (firstEntry) {
            QTreeWidget* list = form->TreeExam;
            // The centre of the first entry, clicked to select it and then double-clicked, as the
            // operator does.
            const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            // The same start from the list's "Add" action, with no entry double-clicked.
            form->ExamAdd_->trigger();
        }
        // The dialog ran modally and has already been confirmed here. The run has switched to the
        // examination tab and taken the chosen skin.
        QVERIFY(dialogShown);
        QCOMPARE(form->PageCtrl->currentWidget(), form->TabShExam);
        QCOMPARE(CurrentExam.Skin, 1.0);
        // A window system gives the window back its activation once the dialog is gone; the offscreen
        // platform leaves it with the hidden dialog.
        QApplication::setActiveWindow(form.get());
        QVERIFY(form->isActiveWindow());
    }
    // A title of the menu bar clicked, then the item in the menu that opens.
    void chooseFromMenuBar(QMenu* menu, QAction* item) {
        // Clicks the menu's title at its place in the menu bar. QTRY_VERIFY waits until the popup
        // is actually open before clicking the item.
        QTest::mouseClick(form->MainMenu, Qt::LeftButton, {}, form->MainMenu->actionGeometry(menu->menuAction()).center());
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    // The progress box's context menu, and @p item chosen in it.
    void chooseFromProgressMenu(QAction* item) {
        const QPoint at = form->PBoxProg->rect().center();
        // A mouse context-menu event sent straight to the box at its centre, with the matching
        // global position, so the menu opens where a right click would open it.
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, form->PBoxProg->mapToGlobal(at));
        QApplication::sendEvent(form->PBoxProg, &e);
        QMenu* menu = form->PopMenuProgres;
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        // Waits until the menu has closed after the click, so the action has run before the caller
        // goes on.
        QTRY_VERIFY(!menu->isVisible());
    }
    // A key as the operator types it: to the control that has the focus, else to the window.
    void typeKey(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QWidget* target = QApplication::focusWidget();
        // When the focus is in another window, or nothing has focus, the key goes to the main
        // window so its shortcuts still apply.
        QTest::keyClick(target && target->window() == form.get() ? target : form.get(), key, mods);
    }
    // Stop from the progress menu at @p samples, the run stored at the next tick.
    QSqlRecord stopAndStore(int samples) {
        // Stop sets the run length to the samples taken. The next tick takes one more sample and
        // stores the run, so the row holds samples + 1 codes (20 at Stop gives 21 in runCommands).
        feed(samples);
        chooseFromProgressMenu(form->Stop_);
        tick(reading(MeasCount));
        return lastExam();
    }
    // The stored row of a dark-skin run of @p samples samples of reading(), opened afterwards in the list.
    void checkStoredRun(const QSqlRecord& r, int samples) {
        // 120 is the state after a run is stored; a run given up ends in 131.
        QCOMPARE(iMeasState, 120);
        QCOMPARE(r.value("MESDATA0").toString(), curveOf(samples));
        QCOMPARE(r.value("MESDATA4").toString().size(), samples);
        QCOMPARE(r.value("exam_skin").toInt(), 1);
        // Channel 1 varies between 34.00 and 34.90 across reading(), so only a range is checked.
        // The other channels are fixed at reading()'s 3410 to 3440 hundredths.
        QVERIFY2(r.value("exam_lsa").toDouble() >= 34.0 && r.value("exam_lsa").toDouble() <= 34.9,
                 qPrintable(r.value("exam_lsa").toString()));
        QCOMPARE(r.value("exam_psa").toDouble(), 34.10);
        QCOMPARE(r.value("exam_lpv").toDouble(), 34.20);
        QCOMPARE(r.value("exam_ppv").toDouble(), 34.30);
        QCOMPARE(r.value("exam_abd").toDouble(), 34.40);
        QCOMPARE(r.value("exam_atd").toDouble(), 752.31);
        QCOMPARE(r.value("exam_stab").toString().size(), 5);
        // After storing, the window goes back to the patients' page and selects the new
        // examination, which is the list's last entry.
        QCOMPARE(form->PageCtrl->currentWidget(), form->TabShMain);
        QTreeWidget* list = form->TreeExam;
        QCOMPARE(list->currentItem(), list->topLevelItem(list->topLevelItemCount() - 1));
        QCOMPARE(iCurExamID, r.value("exam_id").toInt());
    }

private slots:
    void initTestCase() {
        // The folder and the scripted dialogs live for the whole test case; everything else is
        // rebuilt for each test.
        folder = std::make_unique<testsupport::TestFolder>();
        dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    }
    void init() {
        // Each test starts from reset globals, English texts in language slot 10, comma decimals
        // (hence texts such as "34,40"), an empty settings file and a new simulator with classic
        // device 7.
        ResetGlobalState();
        ResetDeviceState();
        englishTexts();
        platform::formatSettings() = platform::commaFormatSettings();
        dialogs->clear();
        folder->writeSettings(QByteArray());
        sim = std::make_unique<device::sim::DeviceSimulator>();
        sim->addBtClassic(7, "KELDO_7");
        sim->install();
        bool started = false;
        // The clock hook is set through startMainForm's callback, before startup completes, so the
        // window never uses the real clock.
        form = startMainForm(started, [this](TMainForm& f) { f.MeasureClock = [this] { return clock; }; });
        QVERIFY(started);
        // The reader's own poll would replace the device text the test gives.
        form->ReadingData->PollTimer()->stop();
        // Stopped as well, so no hardware check runs between the test's own steps.
        form->TimerHardware->stop();
        // A run only starts with a connected device; noDeviceNoDialog shows what happens without
        // one.
        QVERIFY(form->ReadingData->DeviceConnected());
        // Creates the global forms (NewExamForm, AboutForm) that the tests use directly; cleanup
        // frees them.
        CreateForms();
    }
    void cleanup() {
        // Forms first, then the main window and the global pointer to it, then the simulator and
        // the database. The check for unscripted dialogs comes last, after anything a teardown
        // could show.
        FreeForms();
        form.reset();
        MainForm = nullptr;
        sim.reset();
        Db().close();
        QCOMPARE(dialogs->unscripted, 0);
    }
    void cleanupTestCase() { dialogs.reset(); }

    void startupPreparesThePage();
    void dialogShowsEachCheck_data();
    void dialogShowsEachCheck();
    void dialogRangeTextsAndTimers();
    void startFromFirstEntryInPounds();
    void startFromMenuKeepsUnitAndSelection();
    void cancelStartsNothing();
    void noDeviceNoDialog();
    void wholeRunThroughTheTimer();
    void cableGiveUpLeavesThePage();
    void runCommands();
    void storedCurvesDrawn();
    void curveCodeZeroReadsBackAfterReopening();
    void chartLabelsReadableAtEverySize_data();
    void chartLabelsReadableAtEverySize();
    void fahrenheitAndScroll();
    void tickDuringAPollTakesThatPollsReading();
    void areasOffTheChartOutsideFallingStretches_data();
    void areasOffTheChartOutsideFallingStretches();
    void languageChangeDuringARun_data();
    void languageChangeDuringARun();
    void languageChangeBeforeARunIsGivenUp();
    void commandsDuringARun_data();
    void commandsDuringARun();
};

void TestMeasureGui::startupPreparesThePage() {
    // Object names that must exist on the started window.
    for (const char* name : {"Chart", "LEdLSA", "LEdABD", "Elsapsa", "Elpvppv", "PBoxLSA", "PBoxABD", "GrBoxPr",
                             "PBoxProg", "RGroupInterv", "EdAtD", "LabelFTDI", "LabelCount", "LabelStab",
                             "LEdopLSA", "LEdopABD", "PopMenuProgres", "Stop_", "int180_"})
        QVERIFY2(form->findChild<QObject*>(QString::fromLatin1(name)), name);
    // Item 1 of the interval group is the 360-sample run.
    QCOMPARE(form->RGroupIntervIndex(), 1);
    QCOMPARE(MeasLength, 360);
    for (auto* b : form->StabilityBoxes())
        QCOMPARE(b->position(), 0.0);
    QCOMPARE(form->Elsapsa->palette().color(QPalette::Base), QColor(0xD9, 0x3E, 0x35));
    QCOMPARE(form->LEdPPV->palette().color(QPalette::Base), QColor(0xD0, 0x6C, 0xE1));
    QCOMPARE(form->SerLSA->pen().color(), QColor(0x00, 0x80, 0xFF));
    // The Celsius temperature axis runs from 24 to 41.
    QCOMPARE(form->TemperatureAxisMin(), 24.0);
    QCOMPARE(form->TemperatureAxisMax(), 41.0);
    // The count label stays hidden until the Ctrl+Alt+S shortcut shows it together with the extra
    // fields.
    QVERIFY(!form->LabelCount->isVisible() && form->LabelCount->isHidden());
    form->ApplicationEventsShortCut(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!form->LabelCount->isHidden() && !form->LEdopABD->isHidden());
    // The progress box follows its group box.
    form->GrBoxPr->resize(300, 40);
    form->FormResize();
    QCOMPARE(form->PBoxProg->size(), QSize(300, 39));
}

void TestMeasureGui::dialogShowsEachCheck_data() {
    QTest::addColumn<QString>("age");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("underlined");
    QTest::addColumn<bool>("ok");
    // In these rows a number the check refuses makes the age label bold, and text that is no
    // number underlines it. Only 3 enables OK.
    QTest::newRow("2") << "2" << true << false << false;
    QTest::newRow("3") << "3" << false << false << true;
    QTest::newRow("121") << "121" << true << false << false;
    QTest::newRow("abc") << "abc" << false << true << false;
}

void TestMeasureGui::dialogShowsEachCheck() {
    QFETCH(QString, age);
    QFETCH(bool, bold);
    QFETCH(bool, underlined);
    QFETCH(bool, ok);
    TNewExamForm* d = NewExamForm;
    // The dialog is prepared and checked without being shown. TimerTestTimer runs one pass of its
    // input check.
    d->Prepare(18, 100);
    d->LEditAge->setText(age);
    d->LEditWeigth->setText(QStringLiteral("70"));
    d->LEditPulse->setText(QStringLiteral("72"));
    d->LEditBreath->setText(QStringLiteral("18"));
    d->ComboBoxSkin->setCurrentIndex(2);
    // The skin handler is called explicitly after the index is set; item 2 gives CurrentExam.Skin
    // 1.0, checked at the end.
    d->ComboBoxSkinSelect(2);
    d->TimerTestTimer();
    QCOMPARE(d->BtnOk->isEnabled(), ok);
    QCOMPARE(d->LAge->font().bold(), bold);
    QCOMPARE(d->LAge->font().underline(), underlined);
    // The age field is orange exactly when OK stays disabled; the valid weight of 70 is never
    // orange.
    QCOMPARE(d->LEditAge->palette().color(QPalette::Base) == QColor(0xFF, 0xA5, 0x00), !ok);
    QCOMPARE(d->LEditWeigth->palette().color(QPalette::Base) == QColor(0xFF, 0xA5, 0x00), false);
    QCOMPARE(CurrentExam.Skin, 1.0);
}

void TestMeasureGui::dialogRangeTextsAndTimers() {
    TNewExamForm* d = NewExamForm;
    d->Prepare(18, 100);
    // No skin item is chosen at first, out of three.
    QCOMPARE(d->ComboBoxSkin->currentIndex(), -1);
    QCOMPARE(d->ComboBoxSkin->count(), 3);
    d->show();
    // Showing the dialog starts its check timer at 200 ms. After one check pass the interval
    // becomes 300.
    QCOMPARE(d->TimerTest->interval(), 200);
    QVERIFY(d->TimerTest->isActive());
    QCOMPARE(d->LWeigth->text(), QStringLiteral("(permissible range: 16 - 200)"));
    // The "Ft" radio button switches the weight range to pounds, so the range text changes with
    // it.
    d->RadioBtnFt->click();
    QVERIFY(!d->RadioBtnKg->isChecked());
    QCOMPARE(d->LWeigth->text(), QStringLiteral("(permissible range: 35 - 440)"));
    QCOMPARE(d->LBreath->text(), QStringLiteral("(permissible range: 16 - 22)"));
    // The checkbox widens the breath range from 16 - 22 to 5 - 50.
    d->CBChDdiapazon->click();
    QCOMPARE(d->LBreath->text(), QStringLiteral("(permissible range: 5 - 50)"));
    d->TimerTestTimer();
    QCOMPARE(d->TimerTest->interval(), 300);
    // Stopwatch: starts, ticks in black and grey, stops back at 00:00.
    d->LTimerClick();
    QVERIFY(d->Timer1->isActive());
    // A start 75 seconds back makes the next stopwatch tick show 01:15 in grey. A second click
    // stops it and returns to 00:00.
    d->StopwatchStart = QTime::currentTime().addSecs(-75);
    d->Timer1Timer();
    QCOMPARE(d->LTimer->text(), QStringLiteral("01:15"));
    QCOMPARE(d->LTimer->palette().color(QPalette::WindowText), QColor(0x60, 0x60, 0x60));
    d->LTimerClick();
    QCOMPARE(d->LTimer->text(), QStringLiteral("00:00"));
    d->hide();
    // Hiding the dialog stops both its timers.
    QVERIFY(!d->TimerTest->isActive() && !d->Timer1->isActive());
    d->CBChDdiapazon->setChecked(true);
    d->RadioBtnKg->setChecked(true);
}

void TestMeasureGui::startFromFirstEntryInPounds() {
    openPatient();
    // With the setting at "0", the dialog opens with pounds chosen.
    WriteIniPar(QStringLiteral("kg_lb"), QStringLiteral("0"));
    form->TreeExam->setCurrentItem(form->TreeExam->topLevelItem(0));
    DialogInput in;
    in.weight = QStringLiteral("100");
    whenDialogShown(in); // "lb" is already checked from the setting
    form->TreeExamDblClick();
    QVERIFY(dialogShown);
    QCOMPARE(ageRangeShown, QStringLiteral("(permissible range: 18 - 100)"));
    const QSqlRecord r = lastExam();
    // 100 lb is stored in kilograms, 100 x 0.4536 = 45.36, kept as 45, with the lb column set to
    // 1.
    QCOMPARE(r.value("exam_weight").toInt(), 45);
    QCOMPARE(r.value("lb").toInt(), 1);
    QCOMPARE(r.value("exam_age").toInt(), 40);
    QCOMPARE(r.value("exam_sex").toInt(), 1);
    // Starting from the list leaves the unit setting as it was.
    QCOMPARE(ReadIniStrPar(QStringLiteral("kg_lb")), QStringLiteral("0"));
    QCOMPARE(form->TreeExam->topLevelItemCount(), 2);
    QCOMPARE(form->TreeExam->currentItem(), form->TreeExam->topLevelItem(1));
    QCOMPARE(form->StrGridPar->rowCount(), 1);
    QCOMPARE(form->PageCtrl->currentIndex(), 1);
    QVERIFY(form->TimerGetData->isActive());
    // The run's start time is taken from the window's clock hook at the moment of the start.
    QCOMPARE(MeasStartTime, clock);
    // Stopped so no sampling tick fires after the test ends.
    form->TimerGetData->stop();
}

void TestMeasureGui::startFromMenuKeepsUnitAndSelection() {
    openPatient();
    WriteIniPar(QStringLiteral("kg_lb"), QStringLiteral("0"));
    // Kilograms chosen in the dialog while the setting still says pounds: the weight of 70 is
    // stored as kg and the setting is not written.
    NewExamForm->RadioBtnKg->setChecked(true);
    form->TreeExam->setCurrentItem(nullptr);
    whenDialogShown(DialogInput{});
    form->ExamAdd_->trigger();
    QVERIFY(dialogShown);
    QCOMPARE(ageRangeShown, QStringLiteral("(permissible range: 10 - 100)"));
    QCOMPARE(lastExam().value("exam_weight").toInt(), 70);
    QCOMPARE(lastExam().value("lb").toInt(), 0);
    QCOMPARE(ReadIniStrPar(QStringLiteral("kg_lb")), QStringLiteral("0")); // not written
    QVERIFY(form->TreeExam->currentItem() == nullptr);
    QVERIFY(form->TimerGetData->isActive());
    form->TimerGetData->stop();
}

void TestMeasureGui::cancelStartsNothing() {
    openPatient();
    form->TreeExam->setCurrentItem(form->TreeExam->topLevelItem(0));
    DialogInput in;
    // Cancel: no row is stored, the unit setting keeps the "1" it reads with empty settings, no
    // timer runs and the first page stays.
    in.ok = false;
    whenDialogShown(in);
    form->TreeExamDblClick();
    QVERIFY(dialogShown);
    QVERIFY(lastExam().isEmpty());
    QCOMPARE(ReadIniStrPar(QStringLiteral("kg_lb")), QStringLiteral("1"));
    QVERIFY(!form->TimerGetData->isActive());
    QCOMPARE(form->PageCtrl->currentIndex(), 0);
}

void TestMeasureGui::noDeviceNoDialog() {
    openPatient();
    sim->classic(0).linkLost = true;
    // With the link lost, one poll makes the reader see the device as disconnected.
    form->ReadingData->PollDevice();
    // Stopped so it does not run during the rest of the test.
    form->ReadingData->ReFindTimer()->stop();
    QVERIFY(!form->ReadingData->DeviceConnected());
    form->TreeExam->setCurrentItem(form->TreeExam->topLevelItem(0));
    whenDialogShown(DialogInput{});
    form->TreeExamDblClick();
    // Lets any queued dialog come. Only the warning from English slot 7 appears, and the
    // new-examination dialog never opens.
    QCoreApplication::processEvents();
    QVERIFY(!dialogShown);
    QCOMPARE(dialogs->count("warning"), 1);
    QCOMPARE(dialogs->texts(), QStringList{Mess(7)});
    QVERIFY(lastExam().isEmpty());
}

void TestMeasureGui::wholeRunThroughTheTimer() {
    openPatient();
    // The 180-sample action also checks item 0 of the interval group.
    form->int180_->trigger();
    QCOMPARE(form->RGroupIntervIndex(), 0);
    whenDialogShown(DialogInput{});
    form->ExamAdd_->trigger();
    QCOMPARE(MeasLength, 180);
    for (int i = 0; i < 179; ++i) {
        // Channel 1 alternates between three values; channel 3 falls one hundredth every ten
        // samples, from 3420 down to 3403 at sample 178.
        tick(line({3400 + (i % 3), 3410, 3420 - i / 10, 3430, 3440}));
        QCOMPARE(iMeasState, 100);
        // Stop is still disabled with 11 samples and enabled from the twelfth on; the other tests
        // stop only after at least 12 samples for this reason.
        if (i == 10)
            QVERIFY(!form->Stop_->isEnabled());
        if (i == 11)
            QVERIFY(form->Stop_->isEnabled());
    }
    // The page cannot be left while the run goes on.
    form->PageCtrl->setCurrentIndex(0);
    // Leaving the page is refused while the run lasts.
    QCOMPARE(form->PageCtrl->currentIndex(), 1);
    QCOMPARE(form->SerLSA->count(), 179);
    QCOMPARE(form->SerLSAlow->upperSeries()->count(), 179);
    QCOMPARE(form->SerL->count(), 3);
    QCOMPARE(form->LEdABD->text(), QStringLiteral("34,40"));
    // 179 of 180 samples is 99.4 %, shown rounded down as "99%".
    QCOMPARE(form->PBoxProg->percentText(), QStringLiteral("99%"));
    // Channel 2 falls 0.17 degrees: not a falling stretch, so its area stays at 10 degrees.
    QCOMPARE(form->SerLPVlow->upperSeries()->at(100).y(), 10.0);
    // Each tick advances the clock before sampling, so sample j is taken j + 1 seconds after the
    // start: the second point lies at 2000 ms.
    QCOMPARE(qRound(form->ElapsedOfChartX(form->SerLSA->at(1).x()) * 86400000), 2000);

    // The 180th sample reaches the run length; this tick stores the run, stops the timer and
    // returns to the patients' page.
    tick(line({3400, 3410, 3403, 3430, 3440}));
    QCOMPARE(iMeasState, 120);
    QVERIFY(!form->TimerGetData->isActive());
    QCOMPARE(form->PageCtrl->currentIndex(), 0);
    QCOMPARE(form->TreeExam->currentItem(), form->TreeExam->topLevelItem(form->TreeExam->topLevelItemCount() - 1));
    const QSqlRecord r = lastExam();
    QCOMPARE(iCurExamID, r.value("exam_id").toInt());
    QCOMPARE(r.value("exam_abd").toDouble(), 34.40);
    QCOMPARE(r.value("exam_stab").toString().size(), 5);
    QCOMPARE(r.value("exam_skin").toInt(), 0);
    QCOMPARE(r.value("MESDATA0").toString().size(), 180);
    QCOMPARE(form->LEdABD->text(), QStringLiteral("34,40"));
    // Once the run is stored, the channel field's text turns navy.
    QCOMPARE(form->LEdABD->palette().color(QPalette::Text), QColor(0, 0, 0x80));
    QCOMPARE(form->EdAtD->text(), QStringLiteral("752,31"));
    QCOMPARE(form->LabelStab->text(), r.value("exam_stab").toString());
}

void TestMeasureGui::cableGiveUpLeavesThePage() {
    openPatient();
    whenDialogShown(DialogInput{});
    form->ExamAdd_->trigger();
    tick(steadyLine());
    dialogs->answer(MsgResult::Cancel);
    // A 1000 in channel 3 (the floor the line builder writes) makes the cable question come.
    // Cancel gives the run up with state 131.
    tick(line({3400, 3400, 1000, 3400, 3400}));
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("Check out the yellow cable! Continue diagnosis?")});
    QCOMPARE(iMeasState, 131);
    QCOMPARE(form->PageCtrl->currentIndex(), 0);
    QVERIFY(!form->TimerGetData->isActive());
    // Two ticks have moved the clock two seconds past the start, so giving up set MeasStartTime
    // again from the clock.
    QCOMPARE(MeasStartTime, clock);
}

void TestMeasureGui::runCommands() {
    openPatient();
    whenDialogShown(DialogInput{});
    form->ExamAdd_->trigger();
    for (int i = 0; i < 20; ++i)
        tick(steadyLine());
    // Interval changes during a run take effect at once: 720 gives progress image 2, and the 180
    // button then gives 180 and image 1.
    form->int720_->trigger();
    QCOMPARE(MeasLength, 720);
    QCOMPARE(ProgImageIndex, 2);
    QVERIFY(form->RGroupIntervItems[2]->isChecked());
    form->RGroupIntervItems[0]->click();
    QCOMPARE(MeasLength, 180);
    QCOMPARE(ProgImageIndex, 1);
    form->Stop_->trigger();
    // Stop at 20 samples makes the length 20; the next tick stores 21 codes.
    QCOMPARE(MeasLength, 20);
    tick(steadyLine());
    QCOMPARE(iMeasState, 120);
    QCOMPARE(lastExam().value("MESDATA3").toString().size(), 21);
}

void TestMeasureGui::storedCurvesDrawn() {
    // Code 159 is drawn at 36.6 degrees; code 0 is drawn at 20.7 in
    // curveCodeZeroReadsBackAfterReopening.
    const QString curve(360, QChar(char16_t(159)));
    QString unequal = curve;
    unequal.chop(1);
    // The five stored curves of an examination, one string per channel, one code per second.
    form->FromStrToChar(curve, curve, curve, curve, curve);
    QCOMPARE(form->SerPPV->count(), 360);
    QCOMPARE(form->SerPPV->at(0).y(), 36.6);
    const auto time = [](double x) {
        return QTime::fromMSecsSinceStartOfDay(int(std::lround(TMainForm::ElapsedOfChartX(x) * 86400000)));
    };
    // A stored curve starts at 0:00:00, so 360 codes end at 0:05:59.
    QCOMPARE(time(form->SerPPV->at(0).x()), QTime(0, 0, 0));
    QCOMPARE(time(form->SerPPV->at(359).x()), QTime(0, 5, 59));
    // When one curve is a code shorter than the others, nothing is drawn at all.
    form->FromStrToChar(curve, curve, unequal, curve, curve);
    for (auto* s : form->CurveSeries())
        QCOMPARE(s->count(), 0);
}

// A sample of 20.75 degrees is code 0, which the column keeps as U+0100: the examination opened again
// from the list must hold code 0 for it, on the chart and in the report's curve comment alike.
void TestMeasureGui::curveCodeZeroReadsBackAfterReopening() {
    QTemporaryDir out;
    const auto curveComments = [&](const QString& name) {
        const QString path = out.filePath(name);
        // The scripted file dialog returns this path; the report is saved to it with ".html"
        // added.
        dialogs->answerFile(path);
        QTest::mouseClick(form->ToolBtnHTML, Qt::LeftButton);
        QFile f(path + QStringLiteral(".html"));
        if (!f.open(QIODevice::ReadOnly))
            return QStringList{};
        QStringList lines;
        // The report's lines end in CR LF. Each channel's curve is written as a comment line
        // beginning "<!-- ~".
        for (const QString& l : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n")))
            if (l.startsWith(QStringLiteral("<!-- ~")))
                lines << l;
        return lines;
    };
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    openPatient();
    whenDialogShown(DialogInput{});
    form->ExamAdd_->trigger();
    for (int i = 0; i < 12; ++i)
        tick(line({3400, i == 3 ? 2075 : 3410, 3420, 3430, 3440}));
    form->Stop_->trigger();
    tick(steadyLine());
    QCOMPARE(iMeasState, 120);
    QStringList codes;
    for (int i = 0; i < 12; ++i)
        codes << (i == 3 ? QStringLiteral("0") : QStringLiteral("134"));
    codes << QStringLiteral("133");
    // Channel index 1 of twelve samples, code 0 for sample 3 and 134 (34.10) for the rest, then
    // 133 from the stopping tick's reading of 3400.
    const QString expected = QStringLiteral("<!-- ~1~") + codes.join(QLatin1Char(',')) + QStringLiteral("#-->");
    const QStringList afterRun = curveComments(QStringLiteral("run"));
    QCOMPARE(afterRun.size(), 5);
    QCOMPARE(afterRun[1], expected);
    // The column holds code 0 as U+0100, not as a zero character.
    QCOMPARE(lastExam().value("MESDATA1").toString().at(3), QChar(char16_t(0x0100)));

    // Open the examination again with a click in the list, as the operator does after a restart.
    form->RefreshExam(true);
    // Cleared so the curves checked below can only come from the database, read back when the
    // entry is clicked.
    for (QString& m : CurrentExam.MesData)
        m.clear();
    QTreeWidget* list = form->TreeExam;
    QTreeWidgetItem* item = list->topLevelItem(list->topLevelItemCount() - 1);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QCOMPARE(iCurExamID, lastExam().value("exam_id").toInt());
    QCOMPARE(CurrentExam.MesData[1].size(), 13);
    QCOMPARE(CurrentExam.MesData[1].at(3).unicode(), char16_t(0));
    // Reading back turns U+0100 into code 0 again, so every decoded code lies in 0..255.
    for (const QString& curve : CurrentExam.MesData)
        for (QChar c : curve)
            QVERIFY(c.unicode() <= 255);
    QCOMPARE(form->SerPSA->at(3).y(), 20.7);
    QCOMPARE(curveComments(QStringLiteral("reopened")), afterRun);
}

void TestMeasureGui::chartLabelsReadableAtEverySize_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("samples");
    QTest::newRow("minimum, 180") << QSize(795, 560) << 180;
    QTest::newRow("1024 x 768, 47") << QSize(1024, 768) << 47;
    QTest::newRow("1600 x 1000, 180") << QSize(1600, 1000) << 180;
    QTest::newRow("1920 x 1080, 360") << QSize(1920, 1080) << 360;
    QTest::newRow("1280 x 1440, 720") << QSize(1280, 1440) << 720;
    QTest::newRow("3840 x 2160, 720") << QSize(3840, 2160) << 720;
}

// The chart as it is painted: every label of the temperature axis shown whole, in both units, and the time
// axis on a round step from 0:00:00.
void TestMeasureGui::chartLabelsReadableAtEverySize() {
    QFETCH(QSize, size);
    QFETCH(int, samples);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->resize(size);
    form->PageCtrl->setCurrentIndex(1);
    const QString curve(samples, QChar(char16_t(140)));
    const auto labelsShown = [&] {
        QCoreApplication::processEvents();
        // grab() paints the chart once, as the screen does, so the text items hold the text
        // actually laid out, including any eliding.
        form->Chart->grab(); // paint once, as the screen does
        QStringList shown;
        for (QGraphicsItem* i : form->Chart->scene()->items())
            if (auto* t = dynamic_cast<QGraphicsTextItem*>(i); t && t->isVisible() && !t->toPlainText().isEmpty())
                shown << t->toPlainText();
        return shown;
    };
    for (bool fahrenheit : {false, true}) {
        // The shortcut toggles the unit, so it is sent only when the unit has to change.
        if (bFAR != fahrenheit)
            form->ApplicationEventsShortCut(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
        form->FromStrToChar(curve, curve, curve, curve, curve);
        const QStringList shown = labelsShown();
        const QString unit = fahrenheit ? QStringLiteral(" °F") : QStringLiteral(" °C");
        const QStringList axis = form->ChartLeftAxis->categoriesLabels();
        QVERIFY2(axis.size() >= 4, qPrintable(axis.join(' ')));
        for (const QString& label : shown)
            QVERIFY2(!label.contains(QStringLiteral("...")) && !label.contains(QChar(0x2026)), qPrintable(label));
        for (const QString& label : axis) {
            QVERIFY2(label.endsWith(unit), qPrintable(label));
            QVERIFY2(shown.contains(label), qPrintable(label + " not shown of " + shown.join(' ')));
        }

        // Time labels: H:mm:ss on equal round steps from 0:00:00, the last at or after the last sample.
        QList<int> seconds;
        for (const QString& label : shown) {
            // Only labels that parse as H:mm:ss are time-axis labels; temperature labels end in a
            // unit and fail to parse.
            const QTime t = QTime::fromString(label, QStringLiteral("H:mm:ss"));
            if (t.isValid())
                seconds << t.msecsSinceStartOfDay() / 1000;
        }
        std::sort(seconds.begin(), seconds.end());
        QVERIFY2(seconds.size() >= 3, qPrintable(shown.join(' ')));
        QCOMPARE(seconds.first(), 0);
        const int step = seconds[1];
        QVERIFY2(QList<int>({1, 2, 5, 10, 15, 30, 60, 120, 300}).contains(step), qPrintable(QString::number(step)));
        for (int i = 1; i < seconds.size(); ++i)
            QCOMPARE(seconds[i] - seconds[i - 1], step);
        // The last sample lies at samples - 1 seconds. The last label must be at or after it and
        // less than one step beyond: with 180 samples and a 30 s step the labels end at 180.
        QVERIFY(seconds.last() >= samples - 1);
        QVERIFY(seconds.last() < samples - 1 + step);
    }
}

void TestMeasureGui::fahrenheitAndScroll() {
    const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    form->ApplicationEventsShortCut(Qt::Key_F, ctrlAlt);
    QVERIFY(bFAR);
    // The Fahrenheit axis runs from 75 to 106.
    QCOMPARE(form->TemperatureAxisMin(), 75.0);
    QCOMPARE(form->TemperatureAxisMax(), 106.0);
    QCOMPARE(form->TemperatureAxisIncrement(), 0.04);
    QVERIFY(form->ChartLeftAxis->categoriesLabels().size() >= 2);
    for (const QString& label : form->ChartLeftAxis->categoriesLabels())
        QVERIFY2(label.endsWith(QStringLiteral(" °F")), qPrintable(label));
    // A stored curve in Fahrenheit; the run then starts in the unit of the setting.
    form->FromStrToChar(QString(1, QChar(char16_t(159))), QString(1, QChar(char16_t(159))),
                        QString(1, QChar(char16_t(159))), QString(1, QChar(char16_t(159))),
                        QString(1, QChar(char16_t(159))));
    // Code 159 is 36.6 degrees Celsius, and 36.6 x 1.8 + 32 = 97.88 °F.
    QVERIFY(qAbs(form->SerABD->at(0).y() - 97.88) < 1e-9);
    form->ChartLeftAxis->setRange(70, 110);
    // A range scrolled past the axis limits is pulled back to them.
    form->ChartScroll();
    QCOMPARE(form->TemperatureAxisMin(), 75.0);
    QCOMPARE(form->TemperatureAxisMax(), 106.0);
    form->ApplicationEventsShortCut(Qt::Key_F, ctrlAlt);
    // Switching back writes "0" to the FAR setting and restores the Celsius axis.
    QCOMPARE(ReadIniStrPar(QStringLiteral("FAR")), QStringLiteral("0"));
    QCOMPARE(form->TemperatureAxisMin(), 24.0);
    QCOMPARE(form->TemperatureAxisMax(), 41.0);
    for (const QString& label : form->ChartLeftAxis->categoriesLabels())
        QVERIFY2(label.endsWith(QStringLiteral(" °C")), qPrintable(label));
    form->ChartLeftAxis->setRange(20, 45);
    // A time axis scrolled to before the start is clamped back to ChartX(0).
    form->ChartBottomAxis->setMin(QDateTime::fromMSecsSinceEpoch(qint64(TMainForm::ChartX(-0.001))));
    form->ChartScroll();
    QCOMPARE(form->TemperatureAxisMin(), 24.0);
    QCOMPARE(form->TemperatureAxisMax(), 41.0);
    QCOMPARE(form->ChartBottomAxis->min().toMSecsSinceEpoch(), qint64(TMainForm::ChartX(0)));
}

void TestMeasureGui::tickDuringAPollTakesThatPollsReading() {
    // The sampling timer comes due while the reader polls: the window runs the tick from inside the poll.
    openPatient();
    whenDialogShown(DialogInput{});
    form->ExamAdd_->trigger();
    // This poll fills DevText with the device's reading; the tick then takes it and clears
    // DevTextReady.
    form->ReadingData->PollDevice();
    tick(DevText);
    QCOMPARE(MeasCount, 1);
    QVERIFY(!DevTextReady); // taken
    bool due = true;
    // The simulator calls this while the poll processes messages. It runs the handler once, inside
    // the poll, a second after the previous tick.
    sim->onProcessMessages = [&] {
        if (due) {
            due = false;
            clock += 1.0 / 86400;
            form->TimerGetDataTimer();
        }
    };
    // A second of simulated time passes, so the next poll brings a new reading.
    sim->advance(1000);
    form->ReadingData->PollDevice();
    QVERIFY(!due);
    QCOMPARE(dialogs->texts(), QStringList());
    // The nested tick took the poll's reading as the second sample, with no dialog, and the run
    // goes on.
    QCOMPARE(MeasCount, 2);
    QCOMPARE(iMeasState, 100);
}

void TestMeasureGui::areasOffTheChartOutsideFallingStretches_data() {
    QTest::addColumn<bool>("fahrenheit");
    QTest::newRow("Celsius") << false;
    QTest::newRow("Fahrenheit") << true;
}

void TestMeasureGui::areasOffTheChartOutsideFallingStretches() {
    // Steady temperatures have no falling stretch: no area may show, not even as a line along the bottom of
    // the chart or up its left edge.
    QFETCH(bool, fahrenheit);
    form->resize(1024, 700);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    if (fahrenheit)
        form->ApplicationEventsShortCut(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    openPatient();
    whenDialogShown(DialogInput{});
    form->ExamAdd_->trigger();
    QCOMPARE(bFAR, fahrenheit);
    for (int i = 0; i < 20; ++i)
        tick(steadyLine());
    QCOMPARE(MeasCount, 20);
    QCoreApplication::processEvents();
    const QImage shot = form->Chart->grab().toImage();
    const QRect plot = form->Chart->chart()->plotArea().toAlignedRect();
    QList<QRgb> colours;
    for (QAreaSeries* a : form->AreaSeries())
        colours << (a->borderColor().rgb() | 0xFF000000u);
    int drawn = 0;
    // A band five pixels high across the plot's bottom edge; the next loop checks a band five
    // pixels wide along its left edge.
    for (int y = plot.bottom() - 2; y <= plot.bottom() + 2; ++y)
        for (int x = plot.left() - 2; x <= plot.right() + 2; ++x)
            drawn += shot.rect().contains(x, y) && colours.contains(shot.pixel(x, y) | 0xFF000000u);
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int x = plot.left() - 2; x <= plot.left() + 2; ++x)
            drawn += shot.rect().contains(x, y) && colours.contains(shot.pixel(x, y) | 0xFF000000u);
    QCOMPARE(drawn, 0);
    for (QAreaSeries* a : form->AreaSeries())
        for (const QPointF& p : a->upperSeries()->points())
            QVERIFY2(p.y() < form->TemperatureAxisMin(), qPrintable(QString::number(p.y())));
}

void TestMeasureGui::languageChangeDuringARun_data() {
    QTest::addColumn<bool>("firstEntry");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("insideTick");
    QTest::newRow("Deutsch at 21") << true << 7 << 21 << false;
    // Tag 10 is the language already in force, since englishTexts sets CurLang to 10.
    QTest::newRow("the language in force at 21") << true << 10 << 21 << false;
    QTest::newRow("Russian at 30") << true << 1 << 30 << false;
    QTest::newRow("Spanish (Chile) at 12") << true << 20 << 12 << false;
    QTest::newRow("Deutsch while a tick waits, at 21") << true << 7 << 21 << true;
    QTest::newRow("Deutsch before the first sample") << true << 7 << 0 << false;
    QTest::newRow("Deutsch at 21, started with Add") << false << 7 << 21 << false;
}

// A language chosen from the menu while a run goes on: every text changes, the measurement page's too, and
// the run, its chart, stability, progress and the dialog's skin stay as they are; the run's examination is
// shown once it is stored.
void TestMeasureGui::languageChangeDuringARun() {
    QFETCH(bool, firstEntry);
    QFETCH(int, tag);
    QFETCH(int, at);
    QFETCH(bool, insideTick);
    showWindow();
    openPatient();
    startDarkSkinRun(firstEntry);
    feed(at);
    if (QTest::currentTestFailed())
        return;
    const QList<QPointF> curve = form->SerLSA->points();
    const QList<QPointF> box = form->SerL->points();
    const QString progress = form->PBoxProg->percentText();
    const QString stab = form->LabelStab->text();
    const QString pair = form->Elsapsa->text();
    std::array<double, 5> boxes{};
    for (int c = 0; c < 5; ++c)
        boxes[c] = form->StabilityBoxes()[c]->position();
    QTreeWidgetItem* selected = form->TreeExam->currentItem();
    const int rows = int(Db().scalar(QStringLiteral("SELECT COUNT(*) FROM exams")).toInt());

    QAction* item = form->LangItemByTag(tag);
    int samples = at;
    if (insideTick) {
        // The choice comes while the tick waits for the device; the tick then takes its sample.
        bool chosen = false;
        // Runs inside the handler while it waits for data, since DevTextReady was cleared just
        // before the handler call. It chooses the language once, then supplies reading(at) so the
        // waiting tick can take it.
        sim->onProcessMessages = [&] {
            if (chosen)
                return;
            chosen = true;
            chooseFromMenuBar(form->Lang_, item);
            DevText = reading(at);
            DevTextReady = true;
        };
        clock += 1.0 / 86400;
        DevTextReady = false;
        form->TimerGetDataTimer();
        sim->onProcessMessages = nullptr;
        QVERIFY(chosen);
        // The waiting tick took one more sample after the change.
        ++samples;
    } else {
        chooseFromMenuBar(form->Lang_, item);
    }
    // Tag 14 chooses language slot 10; every other tag is its own slot.
    const int lang = tag == 14 ? 10 : tag;
    QCOMPARE(CurLang, lang);
    QCOMPARE(dialogs->texts(), QStringList());
    // The run's texts come from the chosen language's slots.
    QCOMPARE(form->Stop_->text(), LangMess[lang][119]);
    QCOMPARE(form->RGroupInterv->title(), LangMess[lang][43]);
    QCOMPARE(form->Chart->toolTip(), LangMess[lang][65]);
    QCOMPARE(form->int360_->text(), QStringLiteral("360") + LangMess[lang][120]);

    QCOMPARE(MeasCount, samples);
    QCOMPARE(form->PageCtrl->currentWidget(), form->TabShExam);
    QVERIFY(form->TimerGetData->isActive());
    QCOMPARE(CurrentExam.Skin, 1.0);
    QCOMPARE(form->TreeExam->currentItem(), selected);
    QCOMPARE(int(Db().scalar(QStringLiteral("SELECT COUNT(*) FROM exams")).toInt()), rows);
    if (!insideTick) {
        QCOMPARE(form->SerLSA->points(), curve);
        QCOMPARE(form->SerL->points(), box);
        QCOMPARE(form->PBoxProg->percentText(), progress);
        QCOMPARE(form->LabelStab->text(), stab);
        QCOMPARE(form->Elsapsa->text(), pair);
        for (int c = 0; c < 5; ++c)
            QCOMPARE(form->StabilityBoxes()[c]->position(), boxes[c]);
    } else {
        // The waiting tick added one point; the points before it are unchanged.
        QCOMPARE(form->SerLSA->count(), samples);
        QCOMPARE(form->SerLSA->points().mid(0, at), curve);
    }

    // At least 12 samples, so Stop is enabled, plus five more taken after the change.
    const int total = std::max(samples, 12) + 5;
    const QSqlRecord r = stopAndStore(total);
    checkStoredRun(r, total + 1);
    // Shown again in the new language: the summary of the stored row and its stored curves.
    QCOMPARE(form->StrGridPar->rowCount(), 14);
    // The summary of the stored row is shown again in the new language: row 13's caption from slot
    // 181, its value 1.
    QCOMPARE(GridCell(form->StrGridPar, 0, 13), LangMess[lang][181]);
    QCOMPARE(GridCell(form->StrGridPar, 1, 13), QStringLiteral("1"));
    QCOMPARE(form->SerLSA->count(), total + 1);
    QCOMPARE(dialogs->texts(), QStringList());
}

// A language change, then the run is given up in its cable question: the examination the list selects is
// shown once the run has ended, and so asked about as an examination that was not measured correctly.
void TestMeasureGui::languageChangeBeforeARunIsGivenUp() {
    showWindow();
    openPatient();
    startDarkSkinRun(true);
    feed(21);
    if (QTest::currentTestFailed())
        return;
    chooseFromMenuBar(form->Lang_, form->LangItemByTag(7));
    QCOMPARE(MeasCount, 21);
    QCOMPARE(dialogs->texts(), QStringList());
    const int id = lastExam().value("exam_id").toInt();
    // Two Cancels: the first gives up at the cable question, the second keeps the examination in
    // the question that follows.
    dialogs->answer(MsgResult::Cancel); // the cable question: give up
    dialogs->answer(MsgResult::Cancel); // the examination is kept
    tick(line({3400, 3400, 1000, 3400, 3400}));
    QCOMPARE(iMeasState, 131);
    QCOMPARE(dialogs->texts(),
             QStringList({QStringLiteral("Check out the yellow cable! Continue diagnosis?"), LangMess[7][24]}));
    QCOMPARE(form->PageCtrl->currentWidget(), form->TabShMain);
    // The kept examination is the current one and still the last row.
    QCOMPARE(iCurExamID, id);
    QCOMPARE(form->StrGridPar->rowCount(), 14);
    QCOMPARE(lastExam().value("exam_id").toInt(), id);
}

void TestMeasureGui::commandsDuringARun_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("at");
    for (const char* c : {"language menu", "help item", "F1", "web site", "About", "Ctrl+Alt+S", "Ctrl+Alt+P",
                          "Ctrl+Alt+B", "Ctrl+Alt+F", "Ctrl+Tab", "Ctrl+Shift+Tab", "patients tab", "settings tab",
                          "close, Cancel", "chart wheel", "chart dragged", "720 from the progress menu",
                          "180 button"})
        QTest::newRow(c) << QString::fromLatin1(c) << 21;
    // Extra rows before the first sample, and About at 11 samples, before Stop is enabled.
    QTest::newRow("language menu before the first sample") << "language menu" << 0;
    QTest::newRow("Ctrl+Tab before the first sample") << "Ctrl+Tab" << 0;
    QTest::newRow("close, Cancel before the first sample") << "close, Cancel" << 0;
    QTest::newRow("About at 11") << "About" << 11;
}

// Every command the window offers while a run goes on, given as the operator gives it: refused while the
// run lasts, or harmless to it. After Stop the stored row holds every sample of the run, the skin chosen and
// its readings, and the run's examination is the one selected.
void TestMeasureGui::commandsDuringARun() {
    QFETCH(QString, command);
    QFETCH(int, at);
    // Records what the program would open in a browser or help viewer instead of opening it, so
    // each help or web command must record exactly one.
    testsupport::RecordingShell shell;
    showWindow();
    openPatient();
    startDarkSkinRun(true);
    // The commands of the other pages are out of reach: their pages are hidden.
    for (QWidget* page : {form->TabShMain, form->TabShPrint, form->TabShProper})
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
            QVERIFY2(!b->isVisible(), qPrintable(b->objectName()));
    feed(at);
    if (QTest::currentTestFailed())
        return;
    int samples = at;
    const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    if (command == "language menu") {
        chooseFromMenuBar(form->Lang_, form->LangItemByTag(7));
    } else if (command == "help item") {
        chooseFromMenuBar(form->Help1, form->VORNAHelp_);
        QCOMPARE(shell.opened.size(), 1);
    } else if (command == "F1") {
        typeKey(Qt::Key_F1);
        QCOMPARE(shell.opened.size(), 1);
    } else if (command == "web site") {
        chooseFromMenuBar(form->Help1, form->WebSite1);
        QCOMPARE(shell.opened.size(), 1);
    } else if (command == "About") {
        // The run goes on while the box is open.
        bool shown = false;
        // The About box runs modally, so this timer fires inside its event loop every 10 ms. Once
        // the box is visible, it takes three samples and closes the box with Escape.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!AboutForm->isVisible())
                return;
            watch.stop();
            shown = true;
            for (int i = 0; i < 3; ++i)
                tick(reading(MeasCount));
            QTest::keyClick(AboutForm, Qt::Key_Escape);
        });
        watch.start(10);
        chooseFromMenuBar(form->Help1, form->About_);
        QVERIFY(shown);
        QVERIFY(!AboutForm->isVisible());
        samples += 3;
    } else if (command == "Ctrl+Alt+S") {
        typeKey(Qt::Key_S, ctrlAlt);
        QVERIFY(!form->LabelCount->isHidden());
    } else if (command == "Ctrl+Alt+P") {
        typeKey(Qt::Key_P, ctrlAlt);
        QVERIFY(bTalmoRezim);
    } else if (command == "Ctrl+Alt+B") {
        typeKey(Qt::Key_B, ctrlAlt);
        QVERIFY(bBT);
    } else if (command == "Ctrl+Alt+F") {
        typeKey(Qt::Key_F, ctrlAlt);
        QVERIFY(bFAR);
        QCOMPARE(form->TemperatureAxisMin(), 75.0);
    } else if (command == "Ctrl+Tab") {
        typeKey(Qt::Key_Tab, Qt::ControlModifier);
    } else if (command == "Ctrl+Shift+Tab") {
        typeKey(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    } else if (command == "patients tab" || command == "settings tab") {
        QTabBar* bar = form->PageCtrl->tabBar();
        const int page = form->PageCtrl->indexOf(command == "patients tab" ? form->TabShMain : form->TabShProper);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    } else if (command == "close, Cancel") {
        dialogs->answer(MsgResult::Cancel);
        // Closing asks the question from slot 122; Cancel keeps the window open.
        QVERIFY(!form->close());
        QCOMPARE(dialogs->texts(), QStringList{Mess(122)});
        QVERIFY(form->isVisible());
        // After the question, the hardware timer is running again, so it is stopped once more.
        QVERIFY(form->TimerHardware->isActive());
        form->TimerHardware->stop(); // the test gives the readings
        dialogs->clear();
    } else if (command == "chart wheel") {
        QWidget* v = form->Chart->viewport();
        const QPointF p = v->rect().center();
        // An angle delta of -240 is two wheel notches down.
        QWheelEvent e(p, v->mapToGlobal(p), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(v, &e);
    } else if (command == "chart dragged") {
        QWidget* v = form->Chart->viewport();
        // A drag with the right button across the chart.
        QTest::mousePress(v, Qt::RightButton, {}, QPoint(200, 150));
        QTest::mouseMove(v, QPoint(260, 100));
        QTest::mouseRelease(v, Qt::RightButton, {}, QPoint(260, 100));
    } else if (command == "720 from the progress menu") {
        chooseFromProgressMenu(form->int720_);
        QCOMPARE(MeasLength, 720);
    } else if (command == "180 button") {
        QTest::mouseClick(form->RGroupIntervItems[0], Qt::LeftButton);
        QCOMPARE(MeasLength, 180);
    } else {
        QFAIL("unknown command");
    }
    // Whatever the command did, the run has the same samples, page, skin and chart as before, and
    // no dialog came.
    QCOMPARE(MeasCount, samples);
    QCOMPARE(form->PageCtrl->currentWidget(), form->TabShExam);
    QCOMPARE(CurrentExam.Skin, 1.0);
    QCOMPARE(dialogs->texts(), QStringList());
    QCOMPARE(form->SerLSA->count(), samples);

    // At least 12 samples before Stop, so Stop is enabled, plus five more after the command.
    const int total = std::max(samples, 12) + 5;
    checkStoredRun(stopAndStore(total), total + 1);
    QCOMPARE(dialogs->texts(), QStringList());
}

// Creates the application and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMeasureGui)
#include "tst_measuregui.moc"
