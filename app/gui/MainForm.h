// The main window: five pages, menu bar, tool bar and three timers. Each subsystem adds its own
// controls and handlers through one part class (TMainFormPatients, TMainFormDevice, ...).
#pragma once
#include "app/gui/MainFormPatients.h"
#include "app/gui/Widgets.h"
#include "catalogue/gui/MainFormNorms.h"
#include "device/gui/MainFormDevice.h"
#include "device/gui/MainFormMeasure.h"
#include "lang/gui/MainFormLang.h"
#include "reports/gui/MainFormResults.h"
#include "reports/gui/MainFormReports.h"
#include "service/gui/MainFormService.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QHash>
#include <QSet>
#include <array>
#include <functional>

class TBizyForm;

class TMainForm : public QMainWindow,
                  public TMainFormPatients,
                  public TMainFormDevice,
                  public TMainFormMeasure,
                  public TMainFormService,
                  public TMainFormResults,
                  public TMainFormReports,
                  public TMainFormLang,
                  public TMainFormNorms {
    Q_OBJECT
public:
    /// How the start-up ended.
    enum class StartResult { Running, EndedByDatabase, EndedByLogin };

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    /// Runs the 28 start-up steps (FormCreate). Call once after construction.
    StartResult FormCreate();
    StartResult startResult() const { return m_startResult; }

    // Pages.
    QTabWidget* PageCtrl = nullptr;
    QWidget* TabShMain = nullptr;
    QWidget* TabShExam = nullptr;
    QWidget* TabShDop = nullptr;
    QWidget* TabShPrint = nullptr;
    QWidget* TabShProper = nullptr;

    // Main page.
    QWidget* ToolBarMain = nullptr; // the main page's tool bar
    QLineEdit* EditFind = nullptr;
    QToolButton *ToolBtnRefr = nullptr, *ToolBtnGroop = nullptr, *ToolBtnAdd = nullptr, *ToolBtnEdit = nullptr,
                *ToolBtnDel = nullptr, *ToolBtnMegre = nullptr, *ToolBtnDelExam = nullptr,
                *ToolBtnWWWExamSI = nullptr, *ToolBtnWWWExamSGS = nullptr, *ToolBtnBalans = nullptr,
                *ToolBtnPass = nullptr, *ToolBtnServise = nullptr, *ToolButton1 = nullptr, *ToolButtonBT = nullptr,
                *ToolButtonServerDB = nullptr;
    QGroupBox* GroupBoxTree = nullptr;
    QVBoxLayout* GroupBoxTreeLayout = nullptr; // date-filter panel goes above the tree
    QTreeWidget* TreeView = nullptr;
    QGroupBox* GroupBoxExamList = nullptr;
    QLabel* LabelUserName = nullptr;
    QTreeWidget* TreeExam = nullptr;
    QGroupBox* GroupBoxMPok = nullptr;
    THeaderControl* HeaderControlMPok = nullptr;
    QTableWidget* StrGridPar = nullptr;
    QFrame* PanelAKB = nullptr; // battery panel, top right of the window

    // Menu bar.
    QMenuBar* MainMenu = nullptr;
    QMenu* Lang_ = nullptr;
    QMenu* Help1 = nullptr;
    QAction* VORNAHelp_ = nullptr;
    QAction* About_ = nullptr;
    QAction* WebSite1 = nullptr;
    QAction* Exit_ = nullptr;
    QMenuBar* ExitBar = nullptr; // right-aligned bar that carries Exit_ after start-up step 24

    // Timers.
    QTimer* TimerHardware = nullptr;
    QTimer* TimerGetData = nullptr;
    QTimer* TimerBuildMess = nullptr;

    // Settings page.
    QScrollArea* CategPGr = nullptr;
    TCategoryPanel* CategoryPanel1 = nullptr; // logo and report lines
    TCategoryPanel* CategoryPanel2 = nullptr; // proxy and update
    TCategoryPanel* CategoryPanel4 = nullptr; // reset to defaults
    TCategoryPanel* CategPanelIzbrParSet = nullptr;
    TCategoryPanel* CategPanelNorms = nullptr;
    std::array<QLineEdit*, 4> EditLogoStr{};     // EditLogoStr0..3
    std::array<QCheckBox*, 4> CheckBoxBold{};    // CheckBoxBold0..3
    QLabel* Panellogo = nullptr;
    QGroupBox* GroupBoxServer = nullptr;         // never shown
    QLineEdit* EditServer = nullptr;
    QLineEdit* EditPort = nullptr;
    QCheckBox* CBBasicAuthentication = nullptr;
    QLineEdit *EditProxyServer = nullptr, *EditProxyPort = nullptr, *EditProxyLogin = nullptr,
              *EditProxyPass = nullptr;
    QPushButton* ButtonSetDef = nullptr;
    QListWidget* ListBoxDest = nullptr; // selected-indicator set; item data(Qt::UserRole) = entry number

    /// The busy window, created by start-up step 6.
    TBizyForm* BizyForm = nullptr;

    // Settings file access of the main window.
    void SaveSettings();
    /// The settings-file part of SaveSettings: every key in its order, one replace of the file.
    void WriteSettingsFile();
    void ButtonSetDefClick();

    // Window and page handlers.
    void FormResize();
    /// Asked before the window closes; false keeps it open.
    bool FormCloseQuery();
    void FormClose();
    void Exit_Click();
    /// A page change to @p newIndex is requested; false refuses it.
    bool PageCtrlChanging(int newIndex);
    void PageCtrlChange();
    /// The next (@p step 1) or previous (-1) page that can be shown becomes current, as Ctrl+Tab does.
    void stepPage(int step);
    /// Key shortcuts of the whole application; the key is never consumed.
    void ApplicationEventsShortCut(int key, Qt::KeyboardModifiers mods);
    /// Every error no handler caught: error dialog, window and calculation commands enabled again.
    void ApplicationEventsException(const QString& message);
    void CategoryPanelExpand(TCategoryPanel* expanded);
    /// Puts `Exit_` at the right end of the menu bar with its command and current caption.
    void moveExitRight();

    /// Runs @p handler; an escaping error goes to ApplicationEventsException.
    void guarded(const std::function<void()>& handler);
    /// Connects @p signal of @p sender to @p handler through guarded().
    template <typename Sender, typename Signal, typename Handler>
    void on(Sender* sender, Signal signal, Handler handler) {
        connect(sender, signal, this, [this, handler](auto&&...) { guarded(handler); });
    }

    static int screenWidth();
    static int screenHeight();
    /// Window geometry of start-up step 8 for a screen of @p screenW x @p screenH.
    static QRect StartGeometry(int width, int height, int screenW, int screenH);

    /// Ends the program at once (Exit): no question, nothing saved. Tests replace it.
    std::function<void(int)> terminate;
    /// Test hook: when set, start-up step 27 calls it instead of showing the login dialog.
    std::function<bool()> loginHook;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    void buildMainPage();
    void buildSettingsPage();
    void buildMenu();
    bool openDatabaseStep();

    /// Every key SaveSettings writes with its value, in order: the text the operator sees (the proxy
    /// password in clear).
    std::vector<std::pair<QString, QString>> SettingsShown();

    StartResult m_startResult = StartResult::Running;
    // Where the start could not read the settings file, the form holds defaults, not the file: the
    // values shown at the end of the start, and the keys the operator has changed since. Saves then
    // write only those, into the file as it is by then.
    std::optional<QHash<QString, QString>> m_settingsNotRead;
    QSet<QString> m_settingsChanged;
    int m_lastPage = 0;
    bool m_revertingPage = false;
    bool m_closing = false;
};

/// The busy window: borderless, one progress bar.
class TBizyForm : public QWidget {
    Q_OBJECT
public:
    explicit TBizyForm(QWidget* owner);
    class QProgressBar* ProgrBar;
};

// Form instances, created in this order by the program's main block.
extern TMainForm* MainForm;
