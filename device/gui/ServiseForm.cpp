/*
 * Runs the service window. Connect starts a 900 ms timer. On each tick TimerTimer waits up to 61
 * rounds of processing messages and blocking 10 ms for DevTextReady. It then either counts and
 * shows a miss, or shows the device text with the time and fills the five channel edits and AtD
 * from device::ServiseReadValues. Disconnect stops the timer; Close and every done() of the dialog
 * go through FormClose, which also sets bClose so a running wait ends early.
 */
#include "device/gui/ServiseForm.h"

#include "app/UnitGlobalVar.h"
#include "device/DeviceLinks.h"
#include "device/DeviceState.h"
#include "device/DeviceStatus.h"
#include "platform/FormatSettings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

TServiseForm* ServiseForm = nullptr;
// Shown in brackets in the memo, so three missed ticks show [3]; Connect resets it.
int ServiseMissCount = 0;

namespace {
constexpr int kTickMs = 900;
// At most 61 waits of 10 ms, about 610 ms. Because the timer restarts only after the tick, a
// silent device gives one look roughly every 1.5 s.
constexpr int kWaits = 61;
constexpr int kWaitStepMs = 10;

// A read-only, centred value box: bold for the five channel values, plain for AtD.
QLineEdit* valueEdit(QWidget* parent, const char* name, bool bold) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    if (bold) {
        QFont f = e->font();
        f.setBold(true);
        e->setFont(f);
    }
    return e;
}
} // namespace

// A tool window whose title bar keeps only the title, without the usual system buttons; closing
// goes through the Close button or through done().
TServiseForm::TServiseForm(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ServiseForm"));
    setWindowTitle(QStringLiteral("Servise"));
    auto* l = new QVBoxLayout(this);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    l->addWidget(Memo, 1);

    auto* values = new QGridLayout;
    // Parallel arrays: entry i gives the object name, caption and member pointer of one channel,
    // in the order channelEdits() returns them, so value T[i] lands in the matching edit.
    const char* names[] = {"LEdLSA", "LEdPSA", "LEdLPV", "LEdPPV", "LEdABD"};
    const char* captions[] = {"LSA", "PSA", "LPV", "PPV", "ABD"};
    QLineEdit** edits[] = {&LEdLSA, &LEdPSA, &LEdLPV, &LEdPPV, &LEdABD};
    for (int i = 0; i < 5; ++i) {
        *edits[i] = valueEdit(this, names[i], true);
        auto* label = new QLabel(QString::fromLatin1(captions[i]), this);
        label->setBuddy(*edits[i]);
        values->addWidget(label, 0, i, Qt::AlignHCenter);
        values->addWidget(*edits[i], 1, i);
    }
    EdAtD = valueEdit(this, "EdAtD", false);
    auto* atdLabel = new QLabel(QStringLiteral("AtD"), this);
    atdLabel->setBuddy(EdAtD);
    values->addWidget(atdLabel, 0, 5, Qt::AlignHCenter);
    values->addWidget(EdAtD, 1, 5);
    l->addLayout(values);

    auto* buttons = new QHBoxLayout;
    BtnOpen = new QPushButton(QStringLiteral("Connect"), this);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    BtnClose = new QPushButton(QStringLiteral("Disconnect"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setEnabled(false);
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    for (QPushButton* b : {BtnOpen, BtnClose, Button1}) {
        // No auto-default, so Enter in the window presses none of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    l->addLayout(buttons);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(kTickMs);

    connect(BtnOpen, &QPushButton::clicked, this, [this] { BtnOpenClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    resize(640, 320);
}

TServiseForm::~TServiseForm() {
    if (ServiseForm == this)
        ServiseForm = nullptr;
}

void TServiseForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Centred on the screen the window is on, each time it is shown.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Starts watching. It clears the bClose left by an earlier Close, so the wait loop can run again,
// and resets the miss count.
void TServiseForm::BtnOpenClick() {
    Timer->start();
    BtnOpen->setEnabled(false);
    BtnClose->setEnabled(true);
    bClose = false;
    m_watching = true;
    ServiseMissCount = 0;
}

void TServiseForm::BtnCloseClick() {
    Timer->stop();
    m_watching = false;
    BtnOpen->setEnabled(true);
    BtnClose->setEnabled(false);
}

// FormClose runs first, so the timer and any running wait loop stop before the window closes.
void TServiseForm::Button1Click() {
    FormClose();
    close();
}

void TServiseForm::FormClose() {
    Timer->stop();
    bClose = true;
    m_watching = false;
    BtnOpen->setEnabled(true);
    BtnClose->setEnabled(false);
}

// accept, reject and Escape all end here, so every way of finishing the dialog runs FormClose.
void TServiseForm::done(int r) {
    FormClose();
    QDialog::done(r);
}

void TServiseForm::TimerTimer() {
    // Stopped for the whole tick: the wait loop processes messages, and a running timer could
    // deliver another timeout into this method during the wait.
    Timer->stop();
    setWindowTitle(sDevNum);
    int waits = 0;
    while (!DevTextReady && !bClose && waits < kWaits) {
        device::processMessages();
        device::blockMs(kWaitStepMs);
        ++waits;
    }
    const QString time = platform::longTimeText(QTime::currentTime());
    // waits reaches kWaits only when the text never became ready and no close was asked. A close
    // during the wait falls to the else branch and shows whatever DevText holds.
    if (waits == kWaits) {
        ++ServiseMissCount;
        Memo->setPlainText(QStringLiteral("[%1]").arg(ServiseMissCount) + time +
                           QStringLiteral(" - QUB not connected!"));
    } else {
        const QString text = DevText;
        Memo->setPlainText(time + QStringLiteral(": ") + text);
        const device::ServiseValues v = device::ServiseReadValues(text);
        EdAtD->setText(v.AtD);
        const auto edits = channelEdits();
        for (size_t i = 0; i < edits.size(); ++i)
            edits[i]->setText(v.T[i]);
    }
    // "Disconnect" pressed during the wait stops the watching as well as "Close" does.
    if (!bClose && m_watching)
        Timer->start();
}
