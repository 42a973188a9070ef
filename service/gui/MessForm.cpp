/*
 * Builds the white service-message dialog: a read-only, frameless text area above a row of two
 * buttons pushed to the right. Each button ends the modal run with its own code, so the caller of
 * exec can tell a plain acknowledgement from the answer that hides later messages. Closing the
 * dialog by other means (Escape, the title bar) ends exec as rejected, which gives 0 and is
 * neither code. The global MessForm pointer is cleared when the instance it names is destroyed,
 * and each showing centres the dialog again.
 */
#include "service/gui/MessForm.h"

#include "platform/ScreenFit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TMessForm* MessForm = nullptr;

TMessForm::TMessForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("MessForm"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* l = new QVBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setReadOnly(true);
    l->addWidget(Memo, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* pl = new QHBoxLayout(Panel1);
    pl->addStretch(1);
    BtnHide = new QPushButton(Panel1);
    BtnHide->setObjectName(QStringLiteral("BtnHide"));
    BtnOk = new QPushButton(Panel1);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    pl->addWidget(BtnHide);
    pl->addWidget(BtnOk);
    // Enter confirms the message, wherever the focus is: the answer that hides every later message
    // takes a click (or Space on it), never Enter.
    BtnHide->setAutoDefault(false);
    BtnOk->setDefault(true);
    l->addWidget(Panel1);
    resize(480, 320);
    connect(BtnOk, &QPushButton::clicked, this, [this] { done(kResultOk); });
    connect(BtnHide, &QPushButton::clicked, this, [this] { done(kResultHide); });
}

// Only the instance the global names clears it, so destroying some other TMessForm leaves the
// pointer alone.
TMessForm::~TMessForm() {
    if (MessForm == this)
        MessForm = nullptr;
}

// The base class shows the dialog first, so its final size and frame are known when it is placed.
void TMessForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    platform::keepOnScreen(*this, platform::ScreenPlacement::Centred);
}
