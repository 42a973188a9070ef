/*
 * Builds the login dialog: a connection-type list, a read-only login edit, a password edit, and
 * Enter and Save buttons. It keeps a global pointer that the destructor clears only for this
 * instance. Each show centres the dialog and calls FormActivate, so the login is the device number
 * and the password is empty each time it opens. Choosing a type runs the findDevice callback when
 * set, puts a non-empty result into the login and moves focus to the password. Return in the
 * password edit, or Enter, accepts the dialog.
 */
#include "service/gui/LoginForm.h"

#include "app/UnitGlobalVar.h"
#include "platform/ScreenFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLoginForm* LoginForm = nullptr;

// The dialog stays above other windows while open.
TLoginForm::TLoginForm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("Authentication"));
    auto* l = new QVBoxLayout(this);

    LELoginLabel = new QLabel(QStringLiteral("Login:"), this);
    LELogin = new QLineEdit(this);
    LELogin->setObjectName(QStringLiteral("LELogin"));
    // The login cannot be typed into, takes focus only by click so Tab skips it, and holds at most
    // 20 characters.
    LELogin->setReadOnly(true);
    LELogin->setFocusPolicy(Qt::ClickFocus);
    LELogin->setMaxLength(20);
    LELoginLabel->setBuddy(LELogin);

    LEPassLabel = new QLabel(QStringLiteral("Password:"), this);
    LEPass = new QLineEdit(this);
    LEPass->setObjectName(QStringLiteral("LEPass"));
    LEPass->setMaxLength(20);
    LEPass->setEchoMode(QLineEdit::Password);
    LEPassLabel->setBuddy(LEPass);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setPlaceholderText(QStringLiteral("Select the type connection"));
    ComboBox1->addItems({QStringLiteral("KELDO_XXXX or BLE"), QStringLiteral("KELDOXXXXX or BLE"),
                         QStringLiteral("QUB_XXXXXX or BLE"), QStringLiteral("W_XXXXXXXX or BLE"),
                         QStringLiteral("USB")});
    // No type is chosen at first, so the placeholder shows until the operator picks one.
    ComboBox1->setCurrentIndex(-1);

    Button2 = new QPushButton(QStringLiteral("Enter"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1 = new QPushButton(QStringLiteral("Save"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Save starts disabled and no click handler is connected to it here.
    Button1->setEnabled(false);
    // Enter in the edits is handled by the edits themselves, not by a default button.
    Button2->setAutoDefault(false);
    Button1->setAutoDefault(false);

    l->addWidget(ComboBox1);
    l->addWidget(LELoginLabel);
    l->addWidget(LELogin);
    l->addWidget(LEPassLabel);
    l->addWidget(LEPass);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    l->addLayout(buttons);
    setFixedWidth(300);

    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    connect(LELogin, &QLineEdit::returnPressed, this, [this] { LEPass->setFocus(); });  // LELoginKeyUp
    connect(LEPass, &QLineEdit::returnPressed, this, &QDialog::accept);                 // LEPassKeyUp
    // Connected after filling and clearing the list, so the index changes made during construction
    // start no device search.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) { ComboBox1Change(index); });
}

TLoginForm::~TLoginForm() {
    if (LoginForm == this)
        LoginForm = nullptr;
}

// Cases 0 to 3 match the order of the list items; USB (4) and any other value give an empty
// prefix.
QString TLoginForm::BTNamePrefixFor(int connectionType) {
    switch (connectionType) {
    case 0: return QStringLiteral("KELDO_");
    case 1: return QStringLiteral("KELDO");
    case 2: return QStringLiteral("QUB_");
    case 3: return QStringLiteral("W_");
    default: return QString();
    }
}

void TLoginForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    platform::keepOnScreen(*this, platform::ScreenPlacement::Centred);
    FormActivate();
}

void TLoginForm::FormActivate() {
    LELogin->setText(sDevNum);
    LEPass->clear();
}

void TLoginForm::ComboBox1Change(int index) {
    // Index -1 (nothing chosen) and values outside the five items are ignored.
    if (index < 0 || index > 4)
        return;
    try {
        if (findDevice) {
            const QString number = findDevice(index);
            // An empty result keeps the login already shown.
            if (!number.isEmpty())
                LELogin->setText(number);
        }
        // Once USB is chosen the choice stays for the rest of the run.
        if (index == 4)
            ComboBox1->setEnabled(false);
        LEPass->setFocus();
    } catch (...) {
        // A failed search leaves the dialog as it is; the operator can choose again.
    }
}
