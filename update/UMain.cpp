/*
 * Drives one updater run from a form that is never shown. The constructor draws the icons, then
 * builds the notification icon, its Close menu and a 20 ms timer. The first tick stops the timer
 * and runs the Updater, with this object as its interface, and then ends the event loop with the
 * exit code. While the run lasts, the interface methods swap the icon and set the balloon text.
 * Close ends the program only when no run is under way.
 */
#include "update/UMain.h"

#include "platform/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace {
const QString kTitle = QStringLiteral("VORNA Updater");

// A 16×16 rounded square in the given colour with a white arrow pointing down.
QPixmap drawnIcon(const QColor& fill) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setBrush(Qt::white);
    const QPointF arrow[] = {{8, 13}, {3.5, 7.5}, {6, 7.5}, {6, 3}, {10, 3}, {10, 7.5}, {12.5, 7.5}};
    p.drawPolygon(arrow, 7);
    return pixmap;
}
} // namespace

TMainForm::TMainForm(QStringList arguments, std::shared_ptr<const update::Folder> folder,
                     const update::SingleInstance* lock, QObject* parent)
    : QObject(parent), m_arguments(std::move(arguments)), m_folder(std::move(folder)), m_lock(lock) {
    ImageList[0] = drawnIcon(QColor(0x1F, 0x6F, 0xB5));
    ImageList[1] = drawnIcon(QColor(0x5A, 0x6A, 0x7A));
    // The progress icon starts as a copy of its base until progressIcon draws a number on it.
    ImageList[2] = ImageList[1];

    PopupMenu1 = new QMenu;
    Close1 = PopupMenu1->addAction(QStringLiteral("Close"));
    Close1->setObjectName(QStringLiteral("Close1"));
    connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });

    TrayIcon = new QSystemTrayIcon(QIcon(ImageList[0]), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(kTitle);
    TrayIcon->setContextMenu(PopupMenu1);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            TrayIconClick();
        else if (reason == QSystemTrayIcon::DoubleClick)
            TrayIconDblClick();
    });
    connect(TrayIcon, &QSystemTrayIcon::messageClicked, this, [this] { TrayIconBalloonClick(); });
    // Without a notification area the run goes on all the same.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    // The run starts only once the event loop is turning; stopping at the first tick makes the
    // timer fire once.
    Timer->setInterval(20);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();
}

// The menu was made without a parent, so it is deleted here.
TMainForm::~TMainForm() {
    TrayIcon->hide();
    delete PopupMenu1;
}

// The whole run happens inside this slot; m_running keeps Close1Click from ending it midway.
void TMainForm::TimerTimer() {
    Timer->stop();
    m_running = true;
    try {
        update::UpdaterOptions options = update::UpdaterOptions::fromInstallation(m_folder);
        if (m_lock)
            options.lockLost = [lock = m_lock] { return lock->lost(); };
        update::Updater updater(options, this);
        // Exit code 1 when the run's result counts as failed, otherwise 0.
        m_exitCode = update::failed(updater.TimerTimer(m_arguments)) ? 1 : 0;
    } catch (const update::InstallationRefused& refused) {
        // No run without the installation's own values; whoever started it learns why.
        std::fprintf(stderr, "update: %s\n",
                     update::escapedControls(refused.why + platform::programFolder()).toLocal8Bit().constData());
        m_exitCode = 1;
    } catch (...) {
        // A failure nobody handled: end at once, without a message.
        m_exitCode = 1;
    }
    m_running = false;
    QCoreApplication::exit(m_exitCode);
}

// Shows the latest balloon text again for 1000 ms.
void TMainForm::TrayIconClick() { TrayIcon->showMessage(kTitle, m_balloon, QSystemTrayIcon::Information, 1000); }

void TMainForm::TrayIconDblClick() { TrayIconClick(); }

void TMainForm::Close1Click() {
    // A run in progress is not interrupted; it ends the program itself.
    if (!m_running)
        QCoreApplication::exit(0);
}

void TMainForm::hideIcon() { TrayIcon->hide(); }

void TMainForm::showBalloon(const QString& text) {
    m_balloon = text;
    TrayIcon->showMessage(kTitle, text, QSystemTrayIcon::Information, 1000);
}

void TMainForm::setBalloonText(const QString& text) { m_balloon = text; }

// Draws the percentage twice, in black and then one pixel down and right in lime or white, so it
// has a shadow. It is centred by its measured size: text 10 pixels wide starts at x = 3.
void TMainForm::progressIcon(int percent, bool lime) {
    QPixmap icon = ImageList[1];
    QPainter p(&icon);
    QFont font = p.font();
    font.setBold(true);
    font.setPointSize(7);
    p.setFont(font);
    const QString text = QString::number(percent);
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    const int x = (16 - w) / 2;
    const int y = (16 - h) / 2;
    p.setPen(Qt::black);
    p.drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop, text);
    p.setPen(lime ? QColor(0, 255, 0) : QColor(Qt::white));
    p.drawText(QRect(x + 1, y + 1, w, h), Qt::AlignLeft | Qt::AlignTop, text);
    p.end();
    ImageList[2] = icon;
    TrayIcon->setIcon(QIcon(ImageList[1]));
    TrayIcon->setIcon(QIcon(ImageList[2]));
}

void TMainForm::normalIcon() { TrayIcon->setIcon(QIcon(ImageList[0])); }

void TMainForm::messageBox(const QString& text) { QMessageBox::information(nullptr, kTitle, text); }
