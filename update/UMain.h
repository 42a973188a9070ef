// The updater's form: never shown; only its notification icon, its menu and the run's timer.
#pragma once
#include "update/core/SingleInstance.h"
#include "update/core/Updater.h"

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;
class QTimer;

class TMainForm final : public QObject, public update::UpdaterUi {
    Q_OBJECT
public:
    /// @p arguments is the command line as started, program path first.
    /// @p folder: the updater's folder as opened at the start; @p lock: the lock held on it.
    TMainForm(QStringList arguments, std::shared_ptr<const update::Folder> folder,
              const update::SingleInstance* lock = nullptr, QObject* parent = nullptr);
    ~TMainForm() override;

    /// Exit status of the program: 1 when the run failed or a failure ended it.
    int exitCode() const { return m_exitCode; }

    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Close1 = nullptr;
    QTimer* Timer = nullptr;
    QPixmap ImageList[3]; // 0 normal, 1 base of the progress icon, 2 progress icon

    void TimerTimer();
    void TrayIconClick();
    void TrayIconDblClick();
    void TrayIconBalloonClick() {}
    void TrayIconMouseMove() {}
    void Close1Click();

    // What the run shows.
    void hideIcon() override;
    void showBalloon(const QString& text) override;
    void setBalloonText(const QString& text) override;
    void progressIcon(int percent, bool lime) override;
    void normalIcon() override;
    void messageBox(const QString& text) override;

private:
    QStringList m_arguments;
    std::shared_ptr<const update::Folder> m_folder;
    const update::SingleInstance* m_lock;
    QString m_balloon;
    bool m_running = false;
    int m_exitCode = 0;
};
