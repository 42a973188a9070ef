/*
 * Builds and runs the new-examination dialog. The constructor lays out one grid row per input,
 * with its caption, edit and range label, and wires the timers, buttons and skin list to handlers
 * through RunGuarded. Prepare fills texts and clears the inputs before a show. Showing starts
 * TimerTest: it runs measure::CheckNewExam on Input(), marks each edit and range label, and
 * enables OK only while the check passes. Hiding stops both timers. LTimer acts as a clickable
 * stopwatch driven by Timer1.
 */
#include "device/gui/NewExamForm.h"

#include "app/UnitGlobalVar.h"
#include "app/gui/PatientsUi.h"
#include "device/MeasureData.h"
#include "device/gui/MeasureUi.h"
#include "lang/LangMess.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

// The destructor clears this global only when it points at the object being destroyed.
TNewExamForm* NewExamForm = nullptr;

namespace {
// Makes a named line edit with capped text length: 250 characters for the name, three for age,
// weight, pulse and breath.
QLineEdit* edit(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

// Range labels show the allowed interval beside each edit. Prepare and the range setters set their
// text, and showState sets their bold and underline to mark the state of the input.
QLabel* rangeLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
} // namespace

TNewExamForm::TNewExamForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewExamForm"));
    // Modal, so other windows of the application take no input while the dialog is open.
    setModal(true);
    auto* grid = new QGridLayout(this);

    LEditFIO = edit(this, "LEditFIO", 250);
    // The name comes from the current patient in Prepare and cannot be edited here.
    LEditFIO->setReadOnly(true);
    m_fioLabel = EditLabel(this, LEditFIO);
    ImageSex = new QLabel(this);
    ImageSex->setObjectName(QStringLiteral("ImageSex"));
    // The fixed size leaves room for the 16x16 sex icon that Prepare sets.
    ImageSex->setFixedSize(20, 20);
    grid->addWidget(m_fioLabel, 0, 0);
    grid->addWidget(LEditFIO, 0, 1, 1, 2);
    grid->addWidget(ImageSex, 0, 3);

    LEditAge = edit(this, "LEditAge", 3);
    m_ageLabel = EditLabel(this, LEditAge);
    LAge = rangeLabel(this, "LAge");
    grid->addWidget(m_ageLabel, 1, 0);
    grid->addWidget(LEditAge, 1, 1);
    grid->addWidget(LAge, 1, 2, 1, 2);

    LEditWeigth = edit(this, "LEditWeigth", 3);
    m_weightLabel = EditLabel(this, LEditWeigth);
    // The unit buttons share one grid cell through this zero-margin container, so they line up
    // with the edits in the other rows.
    auto* units = new QWidget(this);
    auto* ul = new QHBoxLayout(units);
    ul->setContentsMargins(0, 0, 0, 0);
    RadioBtnKg = new QRadioButton(QStringLiteral("kg"), units);
    RadioBtnKg->setObjectName(QStringLiteral("RadioBtnKg"));
    RadioBtnFt = new QRadioButton(QStringLiteral("lb"), units);
    RadioBtnFt->setObjectName(QStringLiteral("RadioBtnFt"));
    // Kilograms by default; setWeightRange reads this button to choose the range text.
    RadioBtnKg->setChecked(true);
    ul->addWidget(RadioBtnKg);
    ul->addWidget(RadioBtnFt);
    LWeigth = rangeLabel(this, "LWeigth");
    grid->addWidget(m_weightLabel, 2, 0);
    grid->addWidget(LEditWeigth, 2, 1);
    grid->addWidget(units, 2, 2);
    grid->addWidget(LWeigth, 2, 3);

    LEditPulse = edit(this, "LEditPulse", 3);
    m_pulseLabel = EditLabel(this, LEditPulse);
    LPulse = rangeLabel(this, "LPulse");
    LTimer = new QLabel(QStringLiteral("00:00"), this);
    LTimer->setObjectName(QStringLiteral("LTimer"));
    LTimer->setCursor(Qt::PointingHandCursor);
    // A label has no click signal, so its clicks and hover are caught in eventFilter.
    LTimer->installEventFilter(this);
    grid->addWidget(m_pulseLabel, 3, 0);
    grid->addWidget(LEditPulse, 3, 1);
    grid->addWidget(LPulse, 3, 2);
    grid->addWidget(LTimer, 3, 3);

    LEditBreath = edit(this, "LEditBreath", 3);
    m_breathLabel = EditLabel(this, LEditBreath);
    CBChDdiapazon = new QCheckBox(this);
    CBChDdiapazon->setObjectName(QStringLiteral("CBChDdiapazon"));
    // Checked selects the narrow breathing range 16-22 in setBreathRange; unchecked gives 5-50.
    CBChDdiapazon->setChecked(true);
    LBreath = rangeLabel(this, "LBreath");
    grid->addWidget(m_breathLabel, 4, 0);
    grid->addWidget(LEditBreath, 4, 1);
    grid->addWidget(CBChDdiapazon, 4, 2);
    grid->addWidget(LBreath, 4, 3);

    ComboBoxSkin = new QComboBox(this);
    ComboBoxSkin->setObjectName(QStringLiteral("ComboBoxSkin"));
    grid->addWidget(ComboBoxSkin, 5, 0, 1, 4);

    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    // OK stays disabled until a TimerTestTimer run finds every input acceptable.
    BtnOk->setEnabled(false);
    BntCancel = new QPushButton(this);
    BntCancel->setObjectName(QStringLiteral("BntCancel"));
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BntCancel);
    grid->addLayout(buttons, 6, 0, 1, 4);

    TimerTest = new QTimer(this);
    TimerTest->setObjectName(QStringLiteral("TimerTest"));
    // The first check comes 200 ms after showing; TimerTestTimer then switches the interval to 300
    // ms.
    TimerTest->setInterval(200);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Stopwatch tick: each tick updates the time and flips between grey and black, so the label
    // blinks once a second.
    Timer1->setInterval(500);

    // Every timer, button and list handler below is wrapped in RunGuarded, as is the stopwatch
    // click in eventFilter.
    auto guarded = [](const std::function<void()>& f) { RunGuarded(f); };
    connect(TimerTest, &QTimer::timeout, this, [=, this] { guarded([this] { TimerTestTimer(); }); });
    connect(Timer1, &QTimer::timeout, this, [=, this] { guarded([this] { Timer1Timer(); }); });
    connect(RadioBtnKg, &QRadioButton::clicked, this, [=, this] { guarded([this] { RadioBtnKgClick(); }); });
    connect(RadioBtnFt, &QRadioButton::clicked, this, [=, this] { guarded([this] { RadioBtnFtClick(); }); });
    connect(CBChDdiapazon, &QCheckBox::clicked, this, [=, this] { guarded([this] { CBChDdiapazonClick(); }); });
    // activated fires only on a user choice, so the setCurrentIndex(-1) in Prepare does not colour
    // the list or change the skin.
    connect(ComboBoxSkin, &QComboBox::activated, this,
            [=, this](int i) { guarded([this, i] { ComboBoxSkinSelect(i); }); });
    // Key presses on these two widgets re-run setBreathRange, for example when space toggles the
    // check box.
    LEditBreath->installEventFilter(this);
    CBChDdiapazon->installEventFilter(this);
    // OK and Cancel only close the dialog with a result; the inputs stay in the widgets for
    // Input() to read afterwards.
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BntCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TNewExamForm::~TNewExamForm() {
    if (NewExamForm == this)
        NewExamForm = nullptr;
}

// Runs before each show. It empties the edits and the skin list and applies texts of the current
// language through Mess. The caller gives the age range, pulse is fixed at 30-250, and the weight
// range is set later in FormActivate.
void TNewExamForm::Prepare(int ageLow, int ageHigh) {
    LEditFIO->setText(sCurUserFIO);
    LEditAge->clear();
    LEditWeigth->clear();
    LEditPulse->clear();
    LEditBreath->clear();
    ImageSex->setPixmap(PatientImage(iCurUserSex).pixmap(16, 16));
    setWindowTitle(Mess(4));
    m_fioLabel->setText(Mess(90));
    m_ageLabel->setText(Mess(10));
    m_weightLabel->setText(Mess(11));
    m_pulseLabel->setText(Mess(12));
    m_breathLabel->setText(Mess(13));
    BtnOk->setText(Mess(125));
    BntCancel->setText(Mess(94));
    LAge->setText(measure::RangeText(ageLow, ageHigh));
    LPulse->setText(measure::RangeText(30, 250));
    setBreathRange();
    ComboBoxSkin->clear();
    // The placeholder shows while no item is chosen; index -1 keeps the choice empty, so Input()
    // reports skinIndex -1 until the user picks one.
    ComboBoxSkin->setPlaceholderText(Mess(178));
    ComboBoxSkin->addItems({Mess(178), Mess(179), Mess(180)});
    ComboBoxSkin->setCurrentIndex(-1);
    // Removes the background colour left by an earlier choice.
    ComboBoxSkin->setStyleSheet(QString());
}

// A snapshot of the raw texts and choices; all validation happens in measure::CheckNewExam.
measure::TNewExamInput TNewExamForm::Input() const {
    measure::TNewExamInput in;
    in.age = LEditAge->text();
    in.weight = LEditWeigth->text();
    in.kg = RadioBtnKg->isChecked();
    in.pulse = LEditPulse->text();
    in.breath = LEditBreath->text();
    in.narrowBreath = CBChDdiapazon->isChecked();
    in.skinIndex = ComboBoxSkin->currentIndex();
    return in;
}

// The base class handles the show first; then the check timer starts and focus goes to the age
// edit.
void TNewExamForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormActivate();
}

// The timers stop before the dialog hides, so no check or stopwatch tick touches a hidden dialog.
void TNewExamForm::hideEvent(QHideEvent* e) {
    FormDeactivate();
    QDialog::hideEvent(e);
}

// Handles the stopwatch label's click and hover, and key presses on the breath edit and check box.
// Every event still goes on to QDialog::eventFilter, so none is swallowed here.
bool TNewExamForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == LTimer) {
        if (e->type() == QEvent::MouseButtonRelease)
            RunGuarded([this] { LTimerClick(); });
        else if (e->type() == QEvent::Enter)
            LTimerMouseEnter();
        else if (e->type() == QEvent::Leave)
            LTimerMouseLeave();
    } else if ((watched == LEditBreath || watched == CBChDdiapazon) && e->type() == QEvent::KeyPress) {
        // The range text follows the check box after the key has done its work.
        QTimer::singleShot(0, this, [this] { LEditBreathKeyPress(); });
    }
    return QDialog::eventFilter(watched, e);
}

// Resets the stopwatch display to a plain black 00:00. It restarts the check timer at 200 ms,
// because an earlier show may have left it at 300 ms. Timer1 stays stopped until the label is
// clicked.
void TNewExamForm::FormActivate() {
    TimerTest->setInterval(200);
    TimerTest->start();
    LEditAge->setFocus();
    LTimer->setText(QStringLiteral("00:00"));
    SetLabelTextColor(LTimer, Qt::black);
    QFont f = LTimer->font();
    f.setBold(false);
    f.setUnderline(false);
    LTimer->setFont(f);
    setWeightRange();
}

void TNewExamForm::FormDeactivate() {
    TimerTest->stop();
    Timer1->stop();
}

void TNewExamForm::setWeightRange() {
    // Kilograms: 16-200; pounds: 35-440.
    LWeigth->setText(RadioBtnKg->isChecked() ? measure::RangeText(16, 200) : measure::RangeText(35, 440));
}

void TNewExamForm::setBreathRange() {
    LBreath->setText(CBChDdiapazon->isChecked() ? measure::RangeText(16, 22) : measure::RangeText(5, 50));
}

void TNewExamForm::RadioBtnKgClick() {
    // Keeps the pair opposite, so clicking kg unchecks lb, then refreshes the range text.
    RadioBtnFt->setChecked(!RadioBtnKg->isChecked());
    setWeightRange();
}

void TNewExamForm::RadioBtnFtClick() {
    RadioBtnKg->setChecked(!RadioBtnFt->isChecked());
    setWeightRange();
}

void TNewExamForm::CBChDdiapazonClick() { setBreathRange(); }
void TNewExamForm::LEditBreathKeyPress() { setBreathRange(); }

// Indexes 0 and 1 store Skin 0 in the current examination and index 2 stores Skin 1. Each index
// gets a background colour: white, cream, or the application's disabled-text colour. Any other
// index, such as -1, changes nothing.
void TNewExamForm::ComboBoxSkinSelect(int index) {
    QColor c;
    switch (index) {
    case 0:
        c = Qt::white;
        CurrentExam.Skin = 0;
        break;
    case 1:
        c = CreamColor();
        CurrentExam.Skin = 0;
        break;
    case 2:
        c = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        CurrentExam.Skin = 1;
        break;
    default:
        return;
    }
    // The background is set by style sheet, which Prepare clears by setting an empty sheet.
    ComboBoxSkin->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; }").arg(c.name()));
}

// Toggles the stopwatch. A click while it runs stops it and shows 00:00. Otherwise the click notes
// the start time, resets the blink phase to black and starts Timer1.
void TNewExamForm::LTimerClick() {
    if (Timer1->isActive()) {
        Timer1->stop();
        LTimer->setText(QStringLiteral("00:00"));
        SetLabelTextColor(LTimer, Qt::black);
        return;
    }
    StopwatchStart = QTime::currentTime();
    m_stopwatchGrey = false;
    SetLabelTextColor(LTimer, Qt::black);
    QFont f = LTimer->font();
    f.setBold(false);
    LTimer->setFont(f);
    Timer1->start();
}

void TNewExamForm::LTimerMouseEnter() {
    QFont f = LTimer->font();
    f.setUnderline(true);
    LTimer->setFont(f);
}

void TNewExamForm::LTimerMouseLeave() {
    QFont f = LTimer->font();
    f.setUnderline(false);
    LTimer->setFont(f);
}

// Shows the time elapsed since StopwatchStart as mm:ss. Example: started at 23:59:50 and read at
// 00:00:05, msecsTo gives -86385000; adding 86400000 gives 15000, shown as 00:15.
void TNewExamForm::Timer1Timer() {
    int ms = StopwatchStart.msecsTo(QTime::currentTime());
    if (ms < 0)
        ms += 86400000; // past midnight
    LTimer->setText(QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("mm:ss")));
    m_stopwatchGrey = !m_stopwatchGrey;
    // Grey and black alternate on each 500 ms tick.
    SetLabelTextColor(LTimer, m_stopwatchGrey ? ColorOf(measure::kColorStopwatchGrey) : QColor(Qt::black));
}

// Valid keeps the palette's normal Base background; any other state paints the edit orange. The
// range label turns bold for OutOfRange and underlined for NotInteger, so the two cases look
// different.
void TNewExamForm::showState(QLineEdit* edit, QLabel* label, measure::TInputState state) {
    SetBackground(edit, state == measure::TInputState::Valid ? QApplication::palette().color(QPalette::Base)
                                                             : ColorOf(measure::kColorOrange));
    QFont f = label->font();
    f.setBold(state == measure::TInputState::OutOfRange);
    f.setUnderline(state == measure::TInputState::NotInteger);
    label->setFont(f);
}

// The timer stops itself while checking and switches to 300 ms. It restarts only if the dialog is
// still visible, so a tick that runs as the dialog hides leaves it stopped.
void TNewExamForm::TimerTestTimer() {
    TimerTest->stop();
    TimerTest->setInterval(300);
    const measure::TNewExamCheck c = measure::CheckNewExam(Input());
    showState(LEditAge, LAge, c.age);
    showState(LEditWeigth, LWeigth, c.weight);
    showState(LEditPulse, LPulse, c.pulse);
    showState(LEditBreath, LBreath, c.breath);
    // OK is recomputed on every tick from c.ok(), so it turns off again as soon as any input stops
    // being acceptable.
    BtnOk->setEnabled(c.ok());
    if (isVisible())
        TimerTest->start();
}
