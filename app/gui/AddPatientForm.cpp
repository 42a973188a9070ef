/*
 * Builds the modal patient dialog and keeps its OK button in step with the fields. While the
 * dialog is the active window, a timer rewrites the sex text from the sex tag. It enables OK only
 * when both the name and the sex text are non-empty; losing activation or hiding stops the timer.
 * The sex lives in a dynamic Tag property of the read-only sex field, set by the two sex buttons.
 * The group box shows one-line names, while its item data holds the full names that GroopText
 * gives back.
 */
#include "app/gui/AddPatientForm.h"

#include "app/gui/PatientsUi.h"
#include "platform/ScreenFit.h"
#include "platform/TextRules.h"
#include "lang/LangMess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

TAddPatientForm* AddPatientForm = nullptr;

TAddPatientForm::TAddPatientForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AddPatientForm"));
    setModal(true);
    auto* grid = new QGridLayout(this);

    LabelFIO = new QLabel(this);
    LabelFIO->setObjectName(QStringLiteral("LabelFIO"));
    LEditFIO = new QLineEdit(this);
    LEditFIO->setObjectName(QStringLiteral("LEditFIO"));
    LimitChars(LEditFIO, 250);
    LEditFIO->setMinimumWidth(320);
    LabelFIO->setBuddy(LEditFIO);
    grid->addWidget(LabelFIO, 0, 0, 1, 3);
    grid->addWidget(LEditFIO, 1, 0, 1, 3);

    ChkBoxUseID = new QCheckBox(this);
    ChkBoxUseID->setObjectName(QStringLiteral("ChkBoxUseID"));
    LEditExtID = new QLineEdit(this);
    LEditExtID->setObjectName(QStringLiteral("LEditExtID"));
    LimitChars(LEditExtID, 20);
    grid->addWidget(ChkBoxUseID, 2, 0, 1, 3);
    grid->addWidget(LEditExtID, 3, 0, 1, 3);

    LabelGroop = new QLabel(this);
    LabelGroop->setObjectName(QStringLiteral("LabelGroop"));
    CbBoxGroop = new QComboBox(this);
    CbBoxGroop->setObjectName(QStringLiteral("CbBoxGroop"));
    CbBoxGroop->setEditable(true);
    CbBoxGroop->setInsertPolicy(QComboBox::NoInsert);
    LimitChars(CbBoxGroop->lineEdit(), 250);
    // The box keeps the dialog's width whatever the names: long ones are shortened in the list, and the
    // whole name is the entry's tooltip and the box's.
    CbBoxGroop->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CbBoxGroop->setMinimumContentsLength(20);
    ElideEntries(CbBoxGroop->view());
    connect(CbBoxGroop, &QComboBox::editTextChanged, CbBoxGroop,
            [this](const QString& t) { CbBoxGroop->setToolTip(t); });
    // The group is the one named exactly as typed: no completion changes the text, and without a
    // completer the box matches typed text against its items case-sensitively.
    CbBoxGroop->setCompleter(nullptr);
    LabelGroop->setBuddy(CbBoxGroop);
    grid->addWidget(LabelGroop, 4, 0, 1, 3);
    grid->addWidget(CbBoxGroop, 5, 0, 1, 3);

    LabelSex = new QLabel(this);
    LabelSex->setObjectName(QStringLiteral("LabelSex"));
    LEditSex = new QLineEdit(this);
    LEditSex->setObjectName(QStringLiteral("LEditSex"));
    LEditSex->setReadOnly(true);
    LEditSex->setProperty("Tag", 0); // female after program start
    BitBtnFemale = new QPushButton(PatientImage(0), QString(), this);
    BitBtnFemale->setObjectName(QStringLiteral("BitBtnFemale"));
    BitBtnMale = new QPushButton(PatientImage(1), QString(), this);
    BitBtnMale->setObjectName(QStringLiteral("BitBtnMale"));
    // Not auto-default, so Enter in a field presses OK, the dialog's default, even after a sex
    // button had focus.
    for (QPushButton* b : {BitBtnFemale, BitBtnMale})
        b->setAutoDefault(false);
    LabelSex->setBuddy(LEditSex);
    grid->addWidget(LabelSex, 6, 0, 1, 3);
    grid->addWidget(LEditSex, 7, 0);
    grid->addWidget(BitBtnFemale, 7, 1);
    grid->addWidget(BitBtnMale, 7, 2);

    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    // Enabled only by TimerTestTimer, once both name and sex are filled.
    BtnOk->setEnabled(false);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    grid->addLayout(buttons, 8, 0, 1, 3);

    TimerTest = new QTimer(this);
    TimerTest->setObjectName(QStringLiteral("TimerTest"));
    TimerTest->setInterval(50);

    connect(BitBtnFemale, &QPushButton::clicked, this, [this] { BitBtnFemaleClick(); });
    connect(BitBtnMale, &QPushButton::clicked, this, [this] { BitBtnMaleClick(); });
    connect(ChkBoxUseID, &QCheckBox::clicked, this, [this] { ChkBoxUseIDClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        if (BtnOk->isEnabled())
            accept();
    });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(TimerTest, &QTimer::timeout, this, [this] { TimerTestTimer(); });
}

void TAddPatientForm::FillGroops(const QStringList& names) {
    CbBoxGroop->clear();
    for (const QString& name : names)
        CbBoxGroop->addItem(platform::oneLine(name), name);
    CbBoxGroop->setCurrentIndex(-1);
}

QString TAddPatientForm::GroopText() const {
    const QString text = CbBoxGroop->currentText();
    // Typed text equal to some stored name is returned as it is. Otherwise, text equal to an
    // entry's one-line text gives that entry's stored name, and any other text comes back
    // unchanged as a new group name. Stored names are checked first, so they win over an equal
    // shown text.
    if (CbBoxGroop->findData(text, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return text;
    const int shown = CbBoxGroop->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return shown >= 0 ? CbBoxGroop->itemData(shown).toString() : text;
}

// Reads the dynamic property the constructor sets to 0; toInt would also give 0 if it were
// missing.
int TAddPatientForm::SexTag() const { return LEditSex->property("Tag").toInt(); }
void TAddPatientForm::SetSexTag(int sex) { LEditSex->setProperty("Tag", sex); }

void TAddPatientForm::BitBtnFemaleClick() { SetSexTag(0); }
void TAddPatientForm::BitBtnMaleClick() { SetSexTag(1); }
void TAddPatientForm::BtnCancelClick() { reject(); }
// Runs only on a user's click: setChecked from code emits no clicked signal, so the field's
// enabled state is then not updated.
void TAddPatientForm::ChkBoxUseIDClick() { LEditExtID->setEnabled(ChkBoxUseID->isChecked()); }

void TAddPatientForm::FormActivate() {
    // Back to 50 ms, so the first check after activation comes quickly; TimerTestTimer then
    // lengthens the interval.
    TimerTest->setInterval(50);
    TimerTest->start();
    LEditFIO->setFocus();
}

void TAddPatientForm::FormDeactivate() { TimerTest->stop(); }

void TAddPatientForm::TimerTestTimer() {
    TimerTest->setInterval(200); // 50 ms before the first check, 200 ms after it
    // Rewritten from SexTag at every tick, so a click on a sex button shows within one interval.
    LEditSex->setText(Mess(SexTag() == 1 ? 3 : 2));
    const bool noName = LEditFIO->text().isEmpty();
    // The sex text is empty only if the message for that sex is empty.
    const bool noSex = LEditSex->text().isEmpty();
    PaintCream(LEditFIO, noName);
    PaintCream(LEditSex, noSex);
    BtnOk->setEnabled(!noName && !noSex);
}

void TAddPatientForm::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // The timer runs only while the dialog is the active window; when another window takes focus,
    // OK keeps its last state.
    if (e->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
}

void TAddPatientForm::showEvent(QShowEvent* e) {
    // OK waits for the first check: a state left from the last use must not confirm empty fields.
    BtnOk->setEnabled(false);
    QDialog::showEvent(e);
    platform::keepOnScreen(*this, platform::ScreenPlacement::InPlace);
}

void TAddPatientForm::hideEvent(QHideEvent* e) {
    // Stopped on hide as well, so no check runs on a dialog that is not on screen.
    FormDeactivate();
    QDialog::hideEvent(e);
}
