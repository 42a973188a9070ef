/*
 * Builds the password-change dialog: three masked fields of at most 20 characters, each under its
 * own label, five hidden advice lines, a box that shows the characters, a strength-check box that
 * starts checked, and OK and Cancel buttons. Nothing reacts to typing directly. A 500 ms timer,
 * which the caller starts before exec and stops after it, checks the fields again on each tick.
 * The tick sets the OK button, the labels' texts, the repeat field's colour and which advice lines
 * show. The buttons end exec with kResultOk or kResultCancel, and the global PassForm is cleared
 * when its instance is destroyed.
 */
#include "service/gui/PassForm.h"

#include "service/ServiceText.h"
#include "platform/ScreenFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TPassForm* PassForm = nullptr;

TPassForm::TPassForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("PassForm"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* l = new QVBoxLayout(this);
    // Appends the label and then its field to the vertical layout, so each field sits under its
    // caption, and returns the label through the reference; as the field's buddy, the label's
    // mnemonic moves the focus to the field.
    auto edit = [this, l](const char* name, QLabel*& label) {
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(20);
        e->setEchoMode(QLineEdit::Password);
        label->setBuddy(e);
        l->addWidget(label);
        l->addWidget(e);
        return e;
    };
    LEOldPass = edit("LEOldPass", LEOldPassLabel);
    LENewPass = edit("LENewPass", LENewPassLabel);
    LERepNewPass = edit("LERepNewPass", LERepNewPassLabel);
    // The advice lines start hidden, and only the timer shows them; the order in which they are
    // added here is the order in which they appear.
    auto label = [this, l](const char* name) {
        auto* lb = new QLabel(this);
        lb->setObjectName(QString::fromLatin1(name));
        lb->setVisible(false);
        l->addWidget(lb);
        return lb;
    };
    L1 = label("L1");
    L2 = label("L2");
    L3 = label("L3");
    L4 = label("L4");
    L5 = label("L5");
    // Only L5 turns red, through its own palette's WindowText role; L1 to L4 keep the dialog's
    // colours.
    QPalette warn = L5->palette();
    warn.setColor(QPalette::WindowText, Qt::red);
    L5->setPalette(warn);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    // The strength check starts on, so L1 to L4 appear on the first tick unless the operator
    // clears the box.
    CheckBox2->setChecked(true);
    l->addWidget(CheckBox1);
    l->addWidget(CheckBox2);
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(Button2);
    l->addLayout(buttons);
    // Only the interval is set here; the timer does not run until the caller starts it.
    TimerBruteForse = new QTimer(this);
    TimerBruteForse->setObjectName(QStringLiteral("TimerBruteForse"));
    TimerBruteForse->setInterval(500);

    connect(BtnOk, &QPushButton::clicked, this, [this] { done(kResultOk); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(kResultCancel); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(TimerBruteForse, &QTimer::timeout, this, [this] { TimerBruteForseTimer(); });
}

TPassForm::~TPassForm() {
    if (PassForm == this)
        PassForm = nullptr;
}

void TPassForm::CheckBox1Click() {
    // One box switches all three fields at once, and clearing it masks them all again.
    const auto mode = CheckBox1->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    for (QLineEdit* e : {LEOldPass, LENewPass, LERepNewPass})
        e->setEchoMode(mode);
}

void TPassForm::TimerBruteForseTimer() {
    const QString np = LENewPass->text();
    // size() counts UTF-16 units, so the threshold is 4: "abc" keeps OK off and asks for at least
    // 4 characters, while "abcd" goes on to the repeat comparison.
    if (np.size() > 3) {
        LENewPassLabel->setText(QStringLiteral("New password:"));
        QPalette pal = LERepNewPass->palette();
        // A mismatch disables OK and paints the repeat field's background pink; a match puts back
        // the application's default base colour for that field, so the pink goes once the texts
        // agree.
        if (LERepNewPass->text() != np) {
            BtnOk->setEnabled(false);
            pal.setColor(QPalette::Base, QColor(255, 128, 128));
            LERepNewPassLabel->setText(QStringLiteral("Repeat new password (does not match):"));
        } else {
            BtnOk->setEnabled(true);
            pal.setColor(QPalette::Base, QApplication::palette(LERepNewPass).color(QPalette::Base));
            LERepNewPassLabel->setText(QStringLiteral("Repeat new password:"));
        }
        LERepNewPass->setPalette(pal);
    } else {
        // Below four characters OK stays off whatever the repeat field holds.
        BtnOk->setEnabled(false);
        LENewPassLabel->setText(QStringLiteral("New password (at least 4 characters):"));
    }
    // On every tick the advice lines follow the strength-check box, and L5 also needs
    // PasswordTooSimple to judge the new password's current text.
    const bool check = CheckBox2->isChecked();
    for (QLabel* lb : {L1, L2, L3, L4})
        lb->setVisible(check);
    L5->setVisible(check && PasswordTooSimple(np));
}

void TPassForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    platform::keepOnScreen(*this, platform::ScreenPlacement::Centred);
}
