/*
 * A modal dialog in which the operator picks one entry from a visible list of names, while a
 * hidden list holds the matching user ids row for row. Clicking an entry in either list copies its
 * name into the read-only field and its id into SelectedUserID. While the window is active, a
 * timer enables OK only when that field holds more than two characters, and paints it cream
 * otherwise. Activation changes start and stop the timer, showing resets OK to disabled, and
 * hiding stops the timer.
 */
#include "app/gui/MegreForm.h"

#include "app/gui/PatientsUi.h"
#include "platform/ScreenFit.h"
#include "platform/TextLimit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TMegreForm* MegreForm = nullptr;

TMegreForm::TMegreForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MegreForm"));
    setModal(true);
    auto* l = new QVBoxLayout(this);
    ListBoxFIOs = new QListWidget(this);
    ListBoxFIOs->setObjectName(QStringLiteral("ListBoxFIOs"));
    // Long names are drawn shortened, with the whole text as the tooltip, and the list never
    // scrolls sideways.
    ElideEntries(ListBoxFIOs);
    ListBoxIDs = new QListWidget(this);
    ListBoxIDs->setObjectName(QStringLiteral("ListBoxIDs"));
    ListBoxIDs->setVisible(false);
    LabelFIO = new QLabel(this);
    LabelFIO->setObjectName(QStringLiteral("LabelFIO"));
    LEditFIO = new QLineEdit(this);
    LEditFIO->setObjectName(QStringLiteral("LEditFIO"));
    LEditFIO->setReadOnly(true);
    LabelFIO->setBuddy(LEditFIO);
    // Stretch factor 1: the name list takes all spare height; the other rows keep their natural
    // size.
    l->addWidget(ListBoxFIOs, 1);
    l->addWidget(ListBoxIDs);
    l->addWidget(LabelFIO);
    l->addWidget(LEditFIO);
    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnOk->setEnabled(false);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Only OK reacts to Enter, so Enter never cancels by accident.
    BtnCancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    l->addLayout(buttons);
    resize(380, 320);

    TimerTest = new QTimer(this);
    TimerTest->setObjectName(QStringLiteral("TimerTest"));
    // The first check comes 50 ms after activation; TimerTestTimer then slows the polling to 200
    // ms.
    TimerTest->setInterval(50);

    connect(ListBoxFIOs, &QListWidget::itemClicked, this, [this] { ListBoxFIOsClick(); });
    // Both lists share one handler, and the handler reads the row of ListBoxFIOs alone.
    connect(ListBoxIDs, &QListWidget::itemClicked, this, [this] { ListBoxFIOsClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        if (BtnOk->isEnabled())
            accept();
    });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(TimerTest, &QTimer::timeout, this, [this] { TimerTestTimer(); });
}

void TMegreForm::ListBoxFIOsClick() {
    const int i = ListBoxFIOs->currentRow();
    // A row with no id behind it counts as no choice: row 2 with two ids (rows 0 and 1) clears the
    // field and sets SelectedUserID to 0.
    if (i < 0 || !ListBoxFIOs->currentItem()->isSelected() || i >= ListBoxIDs->count()) {
        LEditFIO->clear();
        SelectedUserID = 0;
        return;
    }
    LEditFIO->setText(ListBoxFIOs->item(i)->text());
    // Text that is not a number gives 0, the same as no choice.
    SelectedUserID = ListBoxIDs->item(i)->text().toInt();
}

void TMegreForm::FormActivate() {
    // Each new activation restores the quick 50 ms first check.
    TimerTest->setInterval(50);
    TimerTest->start();
}

void TMegreForm::FormDeactivate() { TimerTest->stop(); }

void TMegreForm::TimerTestTimer() {
    TimerTest->setInterval(200);
    // "Ann" (3 characters) enables OK; "Al" (2) paints the field cream and keeps OK disabled.
    const bool ok = platform::charCount(LEditFIO->text()) > 2;
    PaintCream(LEditFIO, !ok);
    BtnOk->setEnabled(ok);
}

void TMegreForm::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
}

void TMegreForm::showEvent(QShowEvent* e) {
    // OK waits for the first check: a state left from the last use must not confirm empty fields.
    BtnOk->setEnabled(false);
    QDialog::showEvent(e);
    platform::keepOnScreen(*this, platform::ScreenPlacement::InPlace);
}

void TMegreForm::hideEvent(QHideEvent* e) {
    // The timer stops before the base hide, so no check runs on a hidden dialog.
    FormDeactivate();
    QDialog::hideEvent(e);
}
