/*
 * The program's main window. Its constructor builds the tabbed pages (patients, measurement, a
 * hidden page, results and settings), the menu and three timers, then lets each subsystem's
 * Setup*Ui add its parts. FormCreate runs start-up in numbered steps: settings into the settings
 * fields, window geometry, opening and checking the database, schema upkeep, interface
 * preparation, and a login before the hardware timer starts. Its StartResult tells the caller
 * whether and why the start ended. Settings go back to the file from the widgets through
 * SettingsShown. An application-wide event filter routes key presses to shortcuts and Ctrl+Tab
 * page stepping, and guarded turns exceptions from handlers into an error dialog.
 */
#include "app/gui/MainForm.h"

#include "app/Database.h"
#include "app/SchemaUpkeep.h"
#include "app/Settings.h"
#include "app/UnitGlobalVar.h"
#include "catalogue/Catalogue.h"
#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "platform/FileAttributes.h"
#include "platform/FormatSettings.h"
#include "platform/InstallSettings.h"
#include "platform/SecretProtect.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>
#include <cmath>
#include <csignal>
#include <optional>

TMainForm* MainForm = nullptr;

namespace {
// The designed size is the window's first size and the fallback StartGeometry uses when a stored
// width or height is negative.
constexpr int kDesignedWidth = 1024;
constexpr int kDesignedHeight = 700;

// The button is appended to the bar's existing layout, so the bar must have its layout before this
// is called, as ToolBarMain gets its QHBoxLayout first.
QToolButton* toolButton(QWidget* bar, const char* name, const char* picture) {
    QToolButton* b = PictureToolButton(bar, name, picture);
    bar->layout()->addWidget(b);
    return b;
}

QLineEdit* labelledEdit(QFormLayout* form, const char* name, const QString& label) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    // EditServer's label is LabelServer, and so on: the language switch finds it by name.
    auto* l = new QLabel(label);
    // mid(4) drops the four-character "Edit" prefix, so "EditProxyPort" labels itself
    // "LabelProxyPort"; a name without that prefix would get a wrong label name.
    l->setObjectName(QStringLiteral("Label") + QString::fromLatin1(name).mid(4));
    l->setBuddy(e);
    form->addRow(l, e);
    return e;
}
} // namespace

// A frameless tool window owned by the main window; FormCreate creates it and FormClose deletes
// it.
TBizyForm::TBizyForm(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("BizyForm"));
    auto* l = new QVBoxLayout(this);
    ProgrBar = new QProgressBar(this);
    ProgrBar->setObjectName(QStringLiteral("ProgrBar"));
    l->addWidget(ProgrBar);
    resize(320, 40);
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setMinimumSize(795, 560);
    resize(kDesignedWidth, kDesignedHeight);
    // Exit_Click ends the program through this callable; by default it leaves the Qt event loop
    // with the given code.
    terminate = [](int code) { QCoreApplication::exit(code); };
    // buildUi runs first so the pages, toolbar, grids and settings fields exist before the
    // subsystem setups that follow.
    buildUi();
    SetupPatientsUi();
    SetupDeviceUi();
    SetupMeasureUi();
    SetupServiceUi();
    SetupResultsUi();
    SetupReportsUi();
    SetupLangUi();
    SetupNormsUi();
    // Installed on the whole application, the filter sees key presses for every widget of every
    // window; the destructor removes it first.
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm() {
    // FormDestroy: the HTTP objects go exactly once.
    qApp->removeEventFilter(this);
    ReleaseHttpObjects();
    // The pages go while the window is still whole: their last events reach the parts' filters,
    // which must not see a half-destroyed window.
    delete takeCentralWidget();
    // The global is cleared only when it still points at this window.
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::buildUi() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralWidget"));
    auto* cl = new QVBoxLayout(central);
    cl->setContentsMargins(2, 2, 2, 2);
    PageCtrl = new QTabWidget(central);
    PageCtrl->setObjectName(QStringLiteral("PageCtrl"));
    cl->addWidget(PageCtrl);
    setCentralWidget(central);

    // The tabs show pictures; the patients tab also its caption, set with the interface texts.
    auto page = [this](const char* name, const char* picture) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        // Tabs start without text; only pictures are set here.
        PageCtrl->addTab(w, ToolPicture(picture), QString());
        return w;
    };
    PageCtrl->setIconSize(QSize(16, 16));
    TabShMain = page("TabShMain", "page-patients");
    TabShExam = page("TabShExam", "page-measure");
    // This page gets no picture and is hidden and disabled below; PageCtrlChanging also refuses to
    // switch to it.
    TabShDop = page("TabShDop", "");
    TabShPrint = page("TabShPrint", "page-results");
    TabShProper = page("TabShProper", "page-settings");
    // Its tab is never shown, and no key (Ctrl+Tab, the arrows on the tab bar) moves to it either.
    PageCtrl->setTabVisible(2, false);
    PageCtrl->setTabEnabled(2, false);

    PanelAKB = new QFrame(central);
    PanelAKB->setObjectName(QStringLiteral("PanelAKB"));
    // The panel is outside every layout: FormResize places it at the top right, and it is shown
    // only in Bluetooth mode.
    PanelAKB->setFixedSize(90, 22);
    PanelAKB->setVisible(false);

    TimerHardware = new QTimer(this);
    TimerHardware->setObjectName(QStringLiteral("TimerHardware"));
    // All timers are created stopped; TimerHardware starts only at the end of a successful
    // FormCreate, after the login.
    TimerHardware->setInterval(1000);
    TimerGetData = new QTimer(this);
    TimerGetData->setObjectName(QStringLiteral("TimerGetData"));
    TimerGetData->setInterval(1000);
    TimerBuildMess = new QTimer(this);
    TimerBuildMess->setObjectName(QStringLiteral("TimerBuildMess"));
    TimerBuildMess->setInterval(55);
    on(TimerHardware, &QTimer::timeout, [this] { TimerHardwareTimer(); });
    on(TimerGetData, &QTimer::timeout, [this] { TimerGetDataTimer(); });
    on(TimerBuildMess, &QTimer::timeout, [this] { TimerBuildMessTimer(); });

    buildMenu();
    buildMainPage();
    buildSettingsPage();

    // setCurrentIndex(old) emits currentChanged again; m_revertingPage makes that second call
    // return at once, so PageCtrlChanging is not asked again and m_lastPage keeps the old page.
    connect(PageCtrl, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_revertingPage)
            return;
        const int old = m_lastPage;
        bool allowed = true;
        // If PageCtrlChanging throws, guarded reports it and allowed stays true, so the change
        // stands.
        guarded([&] { allowed = PageCtrlChanging(index); });
        // The change has happened already; a refused one is put back at once.
        if (!allowed) {
            m_revertingPage = true;
            PageCtrl->setCurrentIndex(old);
            m_revertingPage = false;
            return;
        }
        // m_lastPage is updated only for accepted changes; PageCtrlChanging reads it as the page
        // being left.
        m_lastPage = index;
        guarded([this] { PageCtrlChange(); });
    });
}

void TMainForm::buildMenu() {
    MainMenu = menuBar();
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    Lang_ = MainMenu->addMenu(QStringLiteral("Language"));
    Lang_->setObjectName(QStringLiteral("Lang_"));
    Help1 = MainMenu->addMenu(QStringLiteral("?")); // needs no translation
    Help1->setObjectName(QStringLiteral("Help1"));
    VORNAHelp_ = Help1->addAction(QStringLiteral("VORNA Help"));
    VORNAHelp_->setObjectName(QStringLiteral("VORNAHelp_"));
    About_ = Help1->addAction(QStringLiteral("About"));
    About_->setObjectName(QStringLiteral("About_"));
    Help1->addSeparator();
    WebSite1 = Help1->addAction(QStringLiteral("Web site"));
    WebSite1->setObjectName(QStringLiteral("WebSite1"));
    // Exit starts as a plain bar item; moveExitRight later moves it into the corner bar.
    Exit_ = MainMenu->addAction(QStringLiteral("Exit"));
    Exit_->setObjectName(QStringLiteral("Exit_"));
    on(VORNAHelp_, &QAction::triggered, [this] { VORNAHelp_Click(); });
    on(Exit_, &QAction::triggered, [this] { Exit_Click(); });
}

void TMainForm::moveExitRight() {
    // The bar's third item is replaced in place by a right-aligned one with the same command and caption.
    MainMenu->removeAction(Exit_);
    // The corner bar is made once; later calls clear it first, so Exit never appears twice.
    if (!ExitBar) {
        ExitBar = new QMenuBar(MainMenu);
        ExitBar->setObjectName(QStringLiteral("ExitBar"));
        MainMenu->setCornerWidget(ExitBar, Qt::TopRightCorner);
    }
    ExitBar->clear();
    ExitBar->addAction(Exit_);
    // The menu bar sizes its corner only when it is laid out itself: give the corner its new width now.
    ExitBar->adjustSize();
    MainMenu->setCornerWidget(ExitBar, Qt::TopRightCorner);
    ExitBar->show();
}

void TMainForm::buildMainPage() {
    auto* l = new QVBoxLayout(TabShMain);
    l->setContentsMargins(2, 2, 2, 2);
    ToolBarMain = new QWidget(TabShMain);
    ToolBarMain->setObjectName(QStringLiteral("ToolBarMain"));
    auto* tbl = new QHBoxLayout(ToolBarMain);
    tbl->setContentsMargins(0, 0, 0, 0);
    tbl->setSpacing(1);
    EditFind = new QLineEdit(ToolBarMain);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    EditFind->setFixedWidth(180);
    tbl->addWidget(EditFind);
    ToolBtnRefr = toolButton(ToolBarMain, "ToolBtnRefr", "refresh");
    ToolBtnGroop = toolButton(ToolBarMain, "ToolBtnGroop", "groups");
    ToolBtnAdd = toolButton(ToolBarMain, "ToolBtnAdd", "patient-add");
    ToolBtnEdit = toolButton(ToolBarMain, "ToolBtnEdit", "patient-edit");
    ToolBtnDel = toolButton(ToolBarMain, "ToolBtnDel", "patient-delete");
    ToolBtnMegre = toolButton(ToolBarMain, "ToolBtnMegre", "merge");
    ToolBtnDelExam = toolButton(ToolBarMain, "ToolBtnDelExam", "exam-delete");
    ToolBtnWWWExamSI = toolButton(ToolBarMain, "ToolBtnWWWExamSI", "calc-si");
    ToolBtnWWWExamSGS = toolButton(ToolBarMain, "ToolBtnWWWExamSGS", "calc-sgs");
    ToolBtnBalans = toolButton(ToolBarMain, "ToolBtnBalans", "balance");
    ToolBtnPass = toolButton(ToolBarMain, "ToolBtnPass", "password");
    ToolBtnServise = toolButton(ToolBarMain, "ToolBtnServise", "service");
    ToolButton1 = toolButton(ToolBarMain, "ToolButton1", "reset");
    ToolButtonBT = toolButton(ToolBarMain, "ToolButtonBT", "");
    ToolButtonServerDB = toolButton(ToolBarMain, "ToolButtonServerDB", "import");
    // Hidden until their shortcut shows them; the service commands wait for a login.
    tbl->addStretch(1);
    for (QToolButton* b : {ToolBtnServise, ToolButton1, ToolButtonBT})
        b->setVisible(false);
    // ApplicationEventsException turns SI, SGS, Balans and Pass back on, SI only when CurLang is
    // not 20; the import button is left to EnableServerImportButton.
    for (QToolButton* b : {ToolBtnWWWExamSI, ToolBtnWWWExamSGS, ToolBtnBalans, ToolBtnPass, ToolButtonServerDB})
        b->setEnabled(false);
    l->addWidget(ToolBarMain);

    auto* split = new QSplitter(Qt::Horizontal, TabShMain);
    split->setObjectName(QStringLiteral("SplitterMain"));
    GroupBoxTree = new QGroupBox(split);
    GroupBoxTree->setObjectName(QStringLiteral("GroupBoxTree"));
    GroupBoxTreeLayout = new QVBoxLayout(GroupBoxTree);
    TreeView = new QTreeWidget(GroupBoxTree);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    // Extended selection lets several patients be selected at once in the tree.
    TreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GroupBoxTreeLayout->addWidget(TreeView);

    GroupBoxExamList = new QGroupBox(split);
    GroupBoxExamList->setObjectName(QStringLiteral("GroupBoxExamList"));
    auto* el = new QVBoxLayout(GroupBoxExamList);
    LabelUserName = new QLabel(GroupBoxExamList);
    LabelUserName->setObjectName(QStringLiteral("LabelUserName"));
    el->addWidget(LabelUserName);
    TreeExam = new QTreeWidget(GroupBoxExamList);
    TreeExam->setObjectName(QStringLiteral("TreeExam"));
    TreeExam->setHeaderHidden(true);
    TreeExam->setRootIsDecorated(false);
    el->addWidget(TreeExam);

    GroupBoxMPok = new QGroupBox(split);
    GroupBoxMPok->setObjectName(QStringLiteral("GroupBoxMPok"));
    auto* ml = new QVBoxLayout(GroupBoxMPok);
    ml->setSpacing(0);
    HeaderControlMPok = new THeaderControl(GroupBoxMPok);
    HeaderControlMPok->setObjectName(QStringLiteral("HeaderControlMPok"));
    // The grid below has its header hidden; FormCreate sizes its two columns from these sections,
    // 148 and 110 pixels.
    HeaderControlMPok->setSections({QString(), QString()}, {150, 110});
    ml->addWidget(HeaderControlMPok);
    StrGridPar = new QTableWidget(GroupBoxMPok);
    StrGridPar->setObjectName(QStringLiteral("StrGridPar"));
    StrGridPar->setColumnCount(2);
    StrGridPar->horizontalHeader()->setVisible(false);
    StrGridPar->verticalHeader()->setVisible(false);
    StrGridPar->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ml->addWidget(StrGridPar);
    // The three boxes share extra width 3:2:3, tree, exam list and summary.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 3);
    l->addWidget(split, 1);
}

void TMainForm::buildSettingsPage() {
    auto* outer = new QVBoxLayout(TabShProper);
    outer->setContentsMargins(0, 0, 0, 0);
    CategPGr = new QScrollArea(TabShProper);
    CategPGr->setObjectName(QStringLiteral("CategPGr"));
    CategPGr->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* il = new QVBoxLayout(inner);
    il->setSpacing(2);
    CategoryPanel1 = new TCategoryPanel(QStringLiteral("CategoryPanel1"), QStringLiteral("Logo"), inner);
    CategoryPanel2 = new TCategoryPanel(QStringLiteral("CategoryPanel2"), QStringLiteral("Proxy"), inner);
    CategoryPanel4 = new TCategoryPanel(QStringLiteral("CategoryPanel4"), QStringLiteral("Defaults"), inner);
    CategPanelIzbrParSet =
        new TCategoryPanel(QStringLiteral("CategPanelIzbrParSet"), QStringLiteral("Selected indicators"), inner);
    CategPanelNorms = new TCategoryPanel(QStringLiteral("CategPanelNorms"), QStringLiteral("Norms"), inner);
    for (TCategoryPanel* p : {CategoryPanel1, CategoryPanel2, CategoryPanel4, CategPanelIzbrParSet, CategPanelNorms}) {
        il->addWidget(p);
        // Expanding any panel collapses the other four and scrolls the page back to the top.
        connect(p, &TCategoryPanel::expanded, this, [this, p] { guarded([this, p] { CategoryPanelExpand(p); }); });
    }
    il->addStretch(1);
    CategPGr->setWidget(inner);
    outer->addWidget(CategPGr);

    // Logo and report lines.
    auto* logoRow = new QWidget(CategoryPanel1->content());
    auto* lr = new QHBoxLayout(logoRow);
    auto* linesBox = new QWidget(logoRow);
    auto* lf = new QGridLayout(linesBox);
    for (int i = 0; i < 4; ++i) {
        EditLogoStr[i] = new QLineEdit(linesBox);
        EditLogoStr[i]->setObjectName(QStringLiteral("EditLogoStr%1").arg(i));
        EditLogoStr[i]->setMaxLength(70);
        CheckBoxBold[i] = new QCheckBox(linesBox);
        CheckBoxBold[i]->setObjectName(QStringLiteral("CheckBoxBold%1").arg(i));
        lf->addWidget(EditLogoStr[i], i, 0);
        lf->addWidget(CheckBoxBold[i], i, 1);
    }
    Panellogo = new QLabel(logoRow);
    Panellogo->setObjectName(QStringLiteral("Panellogo"));
    // A fixed 240 by 120 preview, filled by DrawLogo once the database is open.
    Panellogo->setFixedSize(240, 120);
    Panellogo->setFrameShape(QFrame::Box);
    Panellogo->setAlignment(Qt::AlignCenter);
    lr->addWidget(Panellogo);
    lr->addWidget(linesBox, 1);
    CategoryPanel1->contentLayout()->addWidget(logoRow);

    // Proxy and the hidden server fields.
    GroupBoxServer = new QGroupBox(CategoryPanel2->content());
    GroupBoxServer->setObjectName(QStringLiteral("GroupBoxServer"));
    auto* sf = new QFormLayout(GroupBoxServer);
    EditServer = labelledEdit(sf, "EditServer", QStringLiteral("Server"));
    EditPort = labelledEdit(sf, "EditPort", QStringLiteral("Port"));
    // The server fields stay hidden but are still loaded at start and written as SIP and SP.
    GroupBoxServer->setVisible(false);
    // The port field has no validator; eventFilter drops every key that is not an ASCII digit or
    // an editing key.
    EditPort->setValidator(nullptr);
    auto* proxyBox = new QGroupBox(CategoryPanel2->content());
    proxyBox->setObjectName(QStringLiteral("GroupBoxProxy"));
    auto* pf = new QFormLayout(proxyBox);
    CBBasicAuthentication = new QCheckBox(proxyBox);
    CBBasicAuthentication->setObjectName(QStringLiteral("CBBasicAuthentication"));
    CBBasicAuthentication->setText(QStringLiteral("Basic authentication"));
    pf->addRow(CBBasicAuthentication);
    EditProxyServer = labelledEdit(pf, "EditProxyServer", QStringLiteral("Proxy server"));
    EditProxyPort = labelledEdit(pf, "EditProxyPort", QStringLiteral("Proxy port"));
    EditProxyLogin = labelledEdit(pf, "EditProxyLogin", QStringLiteral("Login"));
    EditProxyPass = labelledEdit(pf, "EditProxyPass", QStringLiteral("Password"));
    // The password is shown masked, stored protected by WriteSettingsFile and unprotected at
    // start.
    EditProxyPass->setEchoMode(QLineEdit::Password);
    CategoryPanel2->contentLayout()->addWidget(GroupBoxServer);
    CategoryPanel2->contentLayout()->addWidget(proxyBox);

    // Reset to defaults.
    auto* labelDef = new QLabel(QStringLiteral("All settings back to their defaults"), CategoryPanel4->content());
    labelDef->setObjectName(QStringLiteral("LabelDef"));
    CategoryPanel4->contentLayout()->addWidget(labelDef);
    ButtonSetDef = new QPushButton(QStringLiteral("Default settings"), CategoryPanel4->content());
    ButtonSetDef->setObjectName(QStringLiteral("ButtonSetDef"));
    CategoryPanel4->contentLayout()->addWidget(ButtonSetDef);
    on(ButtonSetDef, &QPushButton::clicked, [this] { ButtonSetDefClick(); });

    // Selected-indicator set: its lists are filled by the results part.
    ListBoxDest = new QListWidget(CategPanelIzbrParSet->content());
    ListBoxDest->setObjectName(QStringLiteral("ListBoxDest"));
    CategPanelIzbrParSet->contentLayout()->addWidget(ListBoxDest);
}

// ---------------------------------------------------------------------------------------------
// Start-up

namespace {
// The value each key ends with (a key may come twice).
QHash<QString, QString> lastValues(const std::vector<std::pair<QString, QString>>& pairs) {
    // QHash::insert replaces, so the later pair wins: IPar1 given first as empty and then as "17"
    // ends as "17".
    QHash<QString, QString> last;
    for (const auto& [key, value] : pairs)
        last.insert(key, value);
    return last;
}
} // namespace

TMainForm::StartResult TMainForm::FormCreate() {
    // The result stays Running unless a step below ends the start; an exception in the first block
    // also returns Running.
    m_startResult = StartResult::Running;
    // Start-up reads the settings file once; the login dialog comes after.
    std::optional<SettingsReadScope> readOnce(std::in_place);
    bool settingsRead = true;
    try {
        CreateHttpClient();                                   // 1
        PrintType = 0;                                        // 2
        InitData();
        bColorMode = -1;
        SetupLangMenu();                                      // 3
        EnableDisableLang();                                  // 4
        CreateReadingData();                                  // 5
        sDevNum = Mess(32);
        BizyForm = new TBizyForm(this);                       // 6
        CreateLoginForm();

        // 7: settings page fields.
        const SettingsBatch settings;
        // Whether the file could be read decides at step 27 how later saves write it.
        settingsRead = settings.readable();
        const QString sip = settings.ReadIniStrPar(QStringLiteral("SIP"));
        // An empty SIP falls back to the install setting; an empty SP falls back to port 82.
        EditServer->setText(sip.isEmpty() ? platform::installSetting(platform::install::ServiceAddress) : sip);
        const QString sp = settings.ReadIniStrPar(QStringLiteral("SP"));
        EditPort->setText(sp.isEmpty() ? QStringLiteral("82") : sp);
        CBBasicAuthentication->setChecked(IniBool(settings.ReadIniStrPar(QStringLiteral("ProxyBA"))));
        EditProxyServer->setText(settings.ReadIniStrPar(QStringLiteral("ProxyServer")));
        EditProxyPort->setText(settings.ReadIniStrPar(QStringLiteral("ProxyPort")));
        EditProxyLogin->setText(settings.ReadIniStrPar(QStringLiteral("ProxyLogin")));
        EditProxyPass->setText(platform::unprotectSecret(settings.ReadIniStrPar(QStringLiteral("ProxyPass"))));

        // 8: window geometry.
        setGeometry(StartGeometry(settings.ReadIniPar(QStringLiteral("Width")),
                                  settings.ReadIniPar(QStringLiteral("Height")), screenWidth(), screenHeight()));

        // 9: summary grid columns follow their header.
        StrGridPar->setColumnWidth(0, HeaderControlMPok->sectionWidth(0) - 2);
        StrGridPar->setColumnWidth(1, HeaderControlMPok->sectionWidth(1));

        // 10: Talmo layout and the Bluetooth button.
        const int talmo = settings.ReadIniPar(QStringLiteral("Talmo_Rezim"));
        // -1000 is taken as the key being absent: bTalmoRezim then keeps its earlier value, and
        // Talmo mode forces colour mode 0.
        if (talmo != -1000) {
            bTalmoRezim = talmo != 0;
            if (bTalmoRezim)
                bColorMode = 0;
        }
        const int bt = settings.ReadIniPar(QStringLiteral("BT"));
        // Bluetooth mode is on only when the key is present and not 0; it shows both the button
        // and the battery panel.
        bBT = bt != -1000 && bt != 0;
        ToolButtonBT->setVisible(bBT);
        PanelAKB->setVisible(bBT);

        InitResultGridLayout();                               // 11

        // 12
        ExamIDList.clear();
        CurrentExam.HintLines.clear();
        CurrentExam.DiagnLines.clear();
        iCurExamID = 0;
        iCurUserID = 0;
        sCurUserFIO.clear();

        InitDateFilterToday();                                // 13

        // 14: time and date of this start.
        SettingsBatch stamp;
        stamp.WriteIniPar(QStringLiteral("TIME"), platform::longTimeText(QTime::currentTime()));
        stamp.WriteIniPar(QStringLiteral("DATE"), platform::shortDateText(QDate::currentDate()));
        stamp.commit();
    } catch (const std::exception& e) {
        ApplicationEventsException(QString::fromStdString(e.what()));
        return m_startResult;
    }

    // openDatabaseStep shows its own message on failure, so none is shown here.
    if (!openDatabaseStep()) {                                // 15
        m_startResult = StartResult::EndedByDatabase;
        return m_startResult;
    }

    try {
        // Schema upkeep runs only once the file has passed the table checks in openDatabaseStep.
        AddSisgsColumn();                                     // 16
        TestAddAllParamToDB();
        UpdateExamsTable();
        AddExamDatesTable();
        PrepareIzbrPar();                                     // 17
        LoadNormsAtStart();                                   // 18
        SetupNormsGrid();                                     // 19
        RefreshTree();                                        // 20
        PrepereInterface();                                   // 21
        InitTemperPage();                                     // 22
        ExamIDList.clear();                                   // 23
        moveExitRight();                                      // 24
        PageCtrl->setCurrentIndex(0);                         // 25
        EnableServerImportButton();                           // 26
        readOnce.reset();
        m_settingsNotRead.reset();
        m_settingsChanged.clear();
        // With an unreadable file, the values shown now become the baseline: WriteSettingsFile
        // then writes only keys that differ from it, and the rest of the file is left alone.
        if (!settingsRead)
            m_settingsNotRead = lastValues(SettingsShown());
        // A set loginHook replaces the dialog. A refused login closes the database and ends the
        // start, so the hardware timer never runs.
        if (!(loginHook ? loginHook() : ShowLoginForm())) {   // 27
            Db().close();
            m_startResult = StartResult::EndedByLogin;
            return m_startResult;
        }
        TimerHardware->start();                               // 28
    } catch (const std::exception& e) {
        ApplicationEventsException(QString::fromStdString(e.what()));
    }
    return m_startResult;
}

namespace {
// The database client takes over SIGTERM and SIGINT, even when it fails to open a file; they go back
// to their defaults before any message box, so the program can always be stopped.
void giveBackStopSignals() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}
} // namespace

bool TMainForm::openDatabaseStep() {
    const QString name = TDatabase::defaultFileName();
    QString error;
    // The signals are given back right after the open attempt, whether or not it succeeded.
    const bool opened = Db().open(name, &error);
    giveBackStopSignals();
    if (!opened) {
        platform::dialogs().messageBox(QStringLiteral("DB ERROR! NOT CONNECTED! ") + TDatabase::notConnectedName(name),
                                       QString::fromLatin1(kAppTitle), platform::MsgButtons::OK,
                                       platform::MsgIcon::Error);
        return false;
    }
    try {
        // A file that opens but is no patient database of ours is refused before anything is written.
        if (!Db().probe(QStringLiteral("SELECT user_id FROM users")) ||
            !Db().probe(QStringLiteral("SELECT groop_id FROM groops")) ||
            !Db().probe(QStringLiteral("SELECT exam_id FROM exams")))
            throw DbError("not a patient database");
        CreateDopTable();
        const DopRow row = ReadDopRow();
        for (int i = 0; i < 4; ++i) {
            // Without a dop row, all four logo lines are emptied and unbolded.
            EditLogoStr[i]->setText(row.present ? row.lines[i] : QString());
            CheckBoxBold[i]->setChecked(row.present && row.bold[i]);
        }
        DrawLogo();
    } catch (const std::exception&) {
        Db().close();
        // After the close they are given back again before the message box is shown.
        giveBackStopSignals();
        platform::dialogs().messageBox(QStringLiteral("DB ERROR! ") + name, QString::fromLatin1(kAppTitle),
                                       platform::MsgButtons::OK, platform::MsgIcon::Error);
        return false;
    }
    return true;
}

int TMainForm::screenWidth() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a primary screen, 1920 by 1080 is assumed.
    return s ? s->geometry().width() : 1920;
}

int TMainForm::screenHeight() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 1080;
}

// Example: width -1000, height 900 on a 1366 by 768 screen gives w 1024 and h capped to 668; top
// is ceil((768-30-668)/2) = 35 and left is ceil(342/2) = 171. The 795 by 560 minimum is applied
// after the screen cap, so on a small screen it wins.
QRect TMainForm::StartGeometry(int width, int height, int screenW, int screenH) {
    int w = width >= 0 ? width : kDesignedWidth;
    int h = height >= 0 ? height : kDesignedHeight;
    if (w > screenW - 100)
        w = screenW - 100;
    if (h > screenH - 100)
        h = screenH - 100;
    w = std::max(w, 795);
    h = std::max(h, 560);
    const int top = int(std::ceil((screenH - 30 - h) / 2.0));
    const int left = int(std::ceil((screenW - w) / 2.0));
    return QRect(left, top, w, h);
}

// ---------------------------------------------------------------------------------------------
// Settings

std::vector<std::pair<QString, QString>> TMainForm::SettingsShown() {
    // Every IPar1 to IPar280 appears empty first, then again with the id of each ListBoxDest
    // entry. lastValues keeps the later value, so slots past the list's count end empty.
    std::vector<std::pair<QString, QString>> s;
    s.emplace_back(QStringLiteral("Width"), QString::number(width()));
    s.emplace_back(QStringLiteral("Height"), QString::number(height()));
    s.emplace_back(QStringLiteral("Lang"), QString::number(CurLang));
    for (int i = 0; i < 4; ++i)
        s.emplace_back(QStringLiteral("LogoStr%1").arg(i), EditLogoStr[i]->text());
    for (int i = 0; i < 4; ++i)
        s.emplace_back(QStringLiteral("LogoStr%1Bold").arg(i), IniBoolText(CheckBoxBold[i]->isChecked()));
    s.emplace_back(QStringLiteral("SIP"), StoredServerAddress());
    s.emplace_back(QStringLiteral("SP"), EditPort->text());
    s.emplace_back(QStringLiteral("ProxyBA"), IniBoolText(CBBasicAuthentication->isChecked()));
    s.emplace_back(QStringLiteral("ProxyServer"), EditProxyServer->text());
    s.emplace_back(QStringLiteral("ProxyPort"), EditProxyPort->text());
    s.emplace_back(QStringLiteral("ProxyLogin"), EditProxyLogin->text());
    s.emplace_back(QStringLiteral("ProxyPass"), EditProxyPass->text());
    s.emplace_back(QStringLiteral("SISGS"), QString::number(CurSiSgs));
    for (int k = 1; k <= 280; ++k)
        s.emplace_back(QStringLiteral("IPar%1").arg(k), QString());
    for (int k = 1; k <= ListBoxDest->count(); ++k)
        s.emplace_back(QStringLiteral("IPar%1").arg(k),
                       QString::number(ListBoxDest->item(k - 1)->data(Qt::UserRole).toInt()));
    return s;
}

void TMainForm::WriteSettingsFile() {
    const auto shown = SettingsShown();
    // m_settingsChanged only grows after start, so a key changed once keeps being written even if
    // its value is later changed back.
    if (m_settingsNotRead) {
        const QHash<QString, QString> now = lastValues(shown);
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (m_settingsNotRead->value(it.key()) != it.value())
                m_settingsChanged.insert(it.key());
    }
    SettingsBatch s;
    for (const auto& [key, value] : shown) {
        if (m_settingsNotRead && !m_settingsChanged.contains(key))
            continue;
        // Only ProxyPass is protected, and only on its way to the file.
        s.WriteIniPar(key, key == QLatin1String("ProxyPass") ? platform::protectSecret(value) : value);
    }
    s.commit();
}

void TMainForm::SaveSettings() {
    WriteSettingsFile();
    // Besides the settings file, the four logo lines and bold flags go to dop; the UPDATE has no
    // WHERE, so it sets every row. The text parameters are numbered 1 to 4 and the bold ones 0 to
    // 3, as in the SQL.
    DbParams p;
    for (int i = 0; i < 4; ++i)
        p << qMakePair(QStringLiteral("p_f%1").arg(i + 1), QVariant(EditLogoStr[i]->text()));
    for (int i = 0; i < 4; ++i)
        p << qMakePair(QStringLiteral("p_b%1").arg(i), QVariant(CheckBoxBold[i]->isChecked() ? 1 : 0));
    Db().exec(QStringLiteral("UPDATE dop SET f1=:p_f1,f2=:p_f2,f3=:p_f3,f4=:p_f4,b0=:p_b0,b1=:p_b1,b2=:p_b2,b3=:p_b3;"),
              p);
}

void TMainForm::ButtonSetDefClick() {
    try {
        const QString path = SettingsFilePath();
        platform::resetAttributes(path);
        QFile::remove(path);
        CurLang = 10;
        LoadLanguageCatalogue(10);
        ApplyLanguageCommands();
        for (int i = 0; i < 4; ++i) {
            EditLogoStr[i]->clear();
            CheckBoxBold[i]->setChecked(false);
        }
        EditServer->setText(platform::installSetting(platform::install::ServiceAddress));
        EditPort->setText(QStringLiteral("82"));
        CBBasicAuthentication->setChecked(false);
        EditProxyServer->clear();
        EditProxyPort->clear();
        EditProxyLogin->clear();
        EditProxyPass->clear();
        // The operator's own choice: all of it is written, whatever the start could read.
        m_settingsNotRead.reset();
        SaveSettings();
        PrepereInterface();
    } catch (...) {
        // The reset is best effort; whatever was done stays done.
    }
}

// ---------------------------------------------------------------------------------------------
// Window, pages, closing

void TMainForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    guarded([this] { FormResize(); });
}

void TMainForm::FormResize() {
    if (auto* box = findChild<QWidget*>(QStringLiteral("GrBoxPr")))
        if (auto* pb = findChild<QWidget*>(QStringLiteral("PBoxProg")))
            pb->resize(box->width(), box->height() - 1);
    // The selected-indicator panel may fill what is left of the page when expanded: page height
    // minus its top minus CategoryPanel4's height, e.g. 600 - 200 - 60 = 340, never below 0.
    if (CategPanelIzbrParSet && CategoryPanel4)
        CategPanelIzbrParSet->setExpandedMinimumHeight(
            std::max(0, TabShProper->height() - CategPanelIzbrParSet->y() - CategoryPanel4->height()));
    if (PanelAKB && centralWidget())
        PanelAKB->move(centralWidget()->width() - PanelAKB->width() - 5, 0);
    if (auto* rich = findChild<QWidget*>(QStringLiteral("RichEditDopDiagn")))
        rich->setFixedWidth(int(std::lround(width() / 2.0)));
}

void TMainForm::closeEvent(QCloseEvent* e) {
    // After the first accepted close or Exit_Click, any further close is accepted without asking
    // or saving again.
    if (m_closing) {
        e->accept();
        return;
    }
    bool canClose = true;
    // If FormCloseQuery throws, guarded reports it and canClose stays true, so the window still
    // closes.
    guarded([&] { canClose = FormCloseQuery(); });
    if (!canClose) {
        e->ignore();
        return;
    }
    m_closing = true;
    guarded([this] { FormClose(); });
    e->accept();
}

bool TMainForm::FormCloseQuery() {
    // The hardware timer is stopped before the question and started again only when the close is
    // cancelled.
    TimerHardware->stop();
    QThread::msleep(100);
    if (MeasurementRunning()) {
        const auto r = platform::dialogs().messageBox(Mess(122), Mess(123), platform::MsgButtons::OKCancel,
                                                      platform::MsgIcon::Question);
        if (r != platform::MsgResult::OK) {
            TimerHardware->start();
            return false;
        }
        TimerGetData->stop();
        iMeasState = 131;
    }
    // Closing from the settings page stores the norms grid as leaving the page would.
    if (PageCtrl->currentWidget() == TabShProper)
        guarded([this] { StoreNormsGrid(); });
    try {
        // A failure in SaveSettings skips SaveDopDiagn too, since both are in one try block.
        SaveSettings();
        SaveDopDiagn();
    } catch (const std::exception& e) {
        // The window closes all the same; the operator learns what was not saved.
        ApplicationEventsException(QString::fromStdString(e.what()));
    }
    return true;
}

void TMainForm::FormClose() {
    // Every exception during clean-up is swallowed, so closing always completes.
    try {
        FreeTreeRecords();
        ExamIDList.clear();
        CurrentExam.HintLines.clear();
        CurrentExam.DiagnLines.clear();
        // The pointer is cleared so nothing later in the shutdown can reach the deleted busy
        // window.
        delete BizyForm;
        BizyForm = nullptr;
    } catch (...) {
    }
}

// Exit from the menu does not go through FormCloseQuery: it asks no question and calls no
// SaveSettings; m_closing lets any later close event pass at once.
void TMainForm::Exit_Click() {
    m_closing = true;
    TimerHardware->stop();
    TimerGetData->stop();
    terminate(0);
}

bool TMainForm::PageCtrlChanging(int newIndex) {
    // A switch is refused while a measurement runs, and always to the hidden page.
    if (MeasurementRunning() || PageCtrl->widget(newIndex) == TabShDop)
        return false;
    // Leaving the settings page saves the settings and the norms grid, then refreshes the exam
    // view through TreeExamClick.
    if (m_lastPage == PageCtrl->indexOf(TabShProper)) {
        SaveSettings();
        StoreNormsGrid();
        TreeExamClick();
    }
    if (m_lastPage == PageCtrl->indexOf(TabShPrint))
        SaveDopDiagn();
    return true;
}

void TMainForm::stepPage(int step) {
    const int n = PageCtrl->count();
    for (int i = 1; i < n; ++i) {
        // The double modulo keeps negative steps in range: with 5 pages, from page 0 going back
        // gives (-1 % 5 + 5) % 5 = 4. A disabled or hidden page is skipped, so from page 1 going
        // forward lands on 3.
        const int page = ((PageCtrl->currentIndex() + step * i) % n + n) % n;
        if (PageCtrl->isTabEnabled(page) && PageCtrl->isTabVisible(page)) {
            PageCtrl->setCurrentIndex(page);
            return;
        }
    }
}

void TMainForm::PageCtrlChange() {
    if (PageCtrl->currentWidget() == TabShPrint)
        if (auto* grid = findChild<QWidget*>(QStringLiteral("StringGridParam")))
            grid->setFocus();
}

namespace {
// The widget a key press is delivered to before it propagates to the parents: the keyboard grabber,
// an open popup's focus, else the focus widget, or the window itself when nothing has the focus.
bool firstKeyReceiver(const QObject* watched) {
    const QWidget* target = QWidget::keyboardGrabber();
    if (!target)
        if (const QWidget* popup = QApplication::activePopupWidget())
            target = popup->focusWidget() ? popup->focusWidget() : popup;
    if (!target)
        target = QApplication::focusWidget();
    if (target)
        return watched == target;
    // With no focus anywhere, only a top-level window counts, so the press is still handled once.
    return watched->isWidgetType() && static_cast<const QWidget*>(watched)->isWindow();
}
} // namespace

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // The filter sees one press once per widget it propagates through: act where it arrives.
        if (firstKeyReceiver(watched)) {
            const int key = ke->key();
            const auto mods = ke->modifiers();
            // Shortcuts run for the first receiver in any window of the application, so F1 and
            // Ctrl+Alt keys also work in dialogs; Ctrl+Tab below is limited to this window.
            guarded([this, key, mods] { ApplicationEventsShortCut(key, mods); });
            // Ctrl+Tab switches pages from every control of the window, also from one that keeps Tab.
            if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (mods & Qt::ControlModifier) &&
                watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
                stepPage(key == Qt::Key_Backtab || (mods & Qt::ShiftModifier) ? -1 : 1);
                // Consumed, so the focused control never sees the Ctrl+Tab.
                return true;
            }
        }
        // This check runs at every delivery to EditPort: "8" passes, "a", Enter and non-ASCII
        // digits are dropped, and Backspace, arrows, Delete, Home, End and Tab pass.
        if (watched == EditPort) {
            const QString t = ke->text();
            const bool control = ke->key() == Qt::Key_Backspace || ke->key() == Qt::Key_Left ||
                                 ke->key() == Qt::Key_Right || ke->key() == Qt::Key_Delete ||
                                 ke->key() == Qt::Key_Home || ke->key() == Qt::Key_End || ke->key() == Qt::Key_Tab;
            if (!control && !(t.size() == 1 && t.at(0).isDigit() && t.at(0).unicode() < 128))
                return true; // dropped
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TMainForm::ApplicationEventsShortCut(int key, Qt::KeyboardModifiers mods) {
    // F1 opens help whatever modifiers are held.
    if (key == Qt::Key_F1) {
        VORNAHelp_Click();
        return;
    }
    const bool ctrlAlt = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
    if (!ctrlAlt)
        return;
    switch (key) {
    case Qt::Key_S: {
        // The named labels and edits follow ToolBtnServise's new state; ToolButton1 flips on its
        // own, and both start hidden.
        const bool show = ToolBtnServise->isHidden();
        ToolBtnServise->setVisible(show);
        ToolButton1->setVisible(ToolButton1->isHidden());
        for (const char* name : {"LabelCount", "LabelFTDI", "LabelStab", "EdAtD", "LEdopLSA", "LEdopPSA", "LEdopLPV",
                                 "LEdopPPV", "LEdopABD"})
            if (auto* w = findChild<QWidget*>(QString::fromLatin1(name)))
                w->setVisible(show);
        break;
    }
    case Qt::Key_P:
        bTalmoRezim = !bTalmoRezim;
        // Each Ctrl+Alt toggle is written to the settings file at once.
        WriteIniPar(QStringLiteral("Talmo_Rezim"), bTalmoRezim ? QStringLiteral("1") : QStringLiteral("0"));
        if (bTalmoRezim) {
            bColorMode = 0;
            PrepareTalmoPrint(false, false);
        } else {
            PreparePrint(false, bColorMode != 0);
        }
        break;
    case Qt::Key_B:
        bBT = !bBT;
        WriteIniPar(QStringLiteral("BT"), bBT ? QStringLiteral("1") : QStringLiteral("0"));
        ToolButtonBT->setVisible(bBT);
        PanelAKB->setVisible(bBT);
        break;
    case Qt::Key_F:
        bFAR = !bFAR;
        WriteIniPar(QStringLiteral("FAR"), bFAR ? QStringLiteral("1") : QStringLiteral("0"));
        SetChartAxisUnits();
        break;
    default:
        break;
    }
}

// Both std::exception and any other throw end in the same error dialog, so a failing handler never
// escapes into the Qt event loop.
void TMainForm::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ApplicationEventsException(QString::fromStdString(e.what()));
    } catch (...) {
        ApplicationEventsException(QStringLiteral("Unknown error"));
    }
}

void TMainForm::ApplicationEventsException(const QString& message) {
    // The override cursor stack is emptied fully, however deep it was, so the error dialog shows
    // the normal cursor.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    platform::dialogs().errorDialog(message);
    // The re-enabling runs from the event loop just after the dialog. It makes the window usable
    // again and turns on the SGS, Pass and Balans commands, and SI unless CurLang is 20.
    QTimer::singleShot(1, this, [this] {
        setEnabled(true);
        if (CurLang != 20) {
            ToolBtnWWWExamSI->setEnabled(true);
            if (auto* a = findChild<QAction*>(QStringLiteral("ExamWWW_SI")))
                a->setEnabled(true);
        }
        ToolBtnWWWExamSGS->setEnabled(true);
        if (auto* a = findChild<QAction*>(QStringLiteral("ExamWWW_SGS")))
            a->setEnabled(true);
        ToolBtnPass->setEnabled(true);
        ToolBtnBalans->setEnabled(true);
    });
}

void TMainForm::CategoryPanelExpand(TCategoryPanel* expanded) {
    for (TCategoryPanel* p : {CategoryPanel1, CategoryPanel2, CategoryPanel4, CategPanelIzbrParSet, CategPanelNorms})
        if (p != expanded)
            p->collapse();
    // After the others collapse, the settings page scrolls back to its top.
    CategPGr->verticalScrollBar()->setValue(0);
}
