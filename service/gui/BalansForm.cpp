/*
 * Builds the balance dialog: an information icon beside a plain-text label that takes the spare
 * width, with an OK button on the right. The destructor clears the global BalansForm pointer only
 * when it names this dialog, and each show places the dialog centred on screen.
 */
#include "service/gui/BalansForm.h"

#include "platform/ScreenFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TBalansForm* BalansForm = nullptr;

TBalansForm::TBalansForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("BalansForm"));
    auto* l = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText); // the balance text comes from the service
    row->addWidget(Image1);
    row->addWidget(Label1, 1);
    l->addLayout(row);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    l->addLayout(buttons);
    // done(1) hides the dialog and makes exec() return 1; no other result is set here.
    connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
}

TBalansForm::~TBalansForm() {
    if (BalansForm == this)
        BalansForm = nullptr;
}

void TBalansForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    platform::keepOnScreen(*this, platform::ScreenPlacement::Centred);
}
