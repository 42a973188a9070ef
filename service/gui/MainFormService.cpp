// The service part's frame: its controls, the one client and its connection settings, the commands'
// enabled state, and the web links. Login, calculation, account and import have their own files.
#include "app/gui/MainForm.h"

#include "lang/LangMess.h"
#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"
#include "platform/ShellOpen.h"
#include "service/ServiceClient.h"
#include "service/gui/ServiceConnection.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace {
// These paths are appended to the download host address from the install settings; the first is
// opened by the help command and the second by UpdateSoft.
const char* kManualPath = "/keldo_quendalith_qub_fol-ire/user_manual_and_video";
const char* kInstallerPath = "/download/exe/update_VORNA_9.7-NIMBRA.exe";
} // namespace

// The service part is used only as a base of TMainForm, so this cast is valid only while *this
// belongs to a TMainForm.
TMainForm& TMainFormService::mf() { return static_cast<TMainForm&>(*this); }

// Searches the main window's descendants by object name and gives nullptr when none matches, so
// every caller here tests the result.
QAction* TMainFormService::examAction(const char* name) {
    return mf().findChild<QAction*>(QString::fromLatin1(name));
}

void TMainFormService::SetupServiceUi() {
    TMainForm& m = mf();
    // The two web-examination buttons share ExamWWWClick and differ only by the argument, 0 or 1.
    m.on(m.ToolBtnWWWExamSI, &QToolButton::clicked, [this] { ExamWWWClick(0); });
    m.on(m.ToolBtnWWWExamSGS, &QToolButton::clicked, [this] { ExamWWWClick(1); });
    m.on(m.ToolButton1, &QToolButton::clicked, [this] { ToolButton1Click(); });
    m.on(m.ToolBtnBalans, &QToolButton::clicked, [this] { ToolBtnBalansClick(); });
    m.on(m.ToolBtnPass, &QToolButton::clicked, [this] { ToolBtnPassClick(); });
    m.on(m.ToolButtonServerDB, &QToolButton::clicked, [this] { ToolButtonServerDBClick(); });
    // The examination list's menu items reach ExamWWWClick through the patients part.

    // The web-site item shows the site's host name.
    const QString host = QUrl(InstallAddress(platform::install::WebSite)).host();
    // A site address with no host part leaves the item's own text.
    if (!host.isEmpty())
        m.WebSite1->setText(host);
    m.on(m.WebSite1, &QAction::triggered, [this] { WebSite1Click(); });

    // The update row is built in code and appended to the content of CategoryPanel2.
    auto* row = new QWidget(m.CategoryPanel2->content());
    row->setObjectName(QStringLiteral("PanelUpdate"));
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    LabelUpd3 = new QLabel(QStringLiteral("To check available update file and download it press button:"), row);
    LabelUpd3->setObjectName(QStringLiteral("LabelUpd3"));
    BtnUpdate = new QPushButton(QStringLiteral("Check available update"), row);
    BtnUpdate->setObjectName(QStringLiteral("BtnUpdate"));
    rl->addWidget(LabelUpd3);
    rl->addWidget(BtnUpdate);
    rl->addStretch(1);
    m.CategoryPanel2->contentLayout()->addWidget(row);
    m.on(BtnUpdate, &QPushButton::clicked, [this] { BtnUpdateClick(); });

    // The client follows the connection fields as they change: typed, read at start-up, or reset.
    for (QLineEdit* e : {m.EditServer, m.EditProxyServer, m.EditProxyPort, m.EditProxyLogin, m.EditProxyPass})
        m.on(e, &QLineEdit::textChanged, [this] { configureClient(); });
    m.on(m.CBBasicAuthentication, &QCheckBox::toggled, [this] { configureClient(); });
}

// Makes the client on first use; later calls return at once, so it is safe to call before every
// request. The client has no Qt parent and lives until ReleaseHttpObjects, times out after 30000
// ms and watches the main window. A relative CA file name is resolved in the program folder.
// sToken is emptied with each new client, and configureClient runs last because it does nothing
// until VIdHTTP is set.
void TMainFormService::CreateHttpClient() {
    if (VIdHTTP)
        return;
    VIdHTTP = new TServiceClient(nullptr);
    VIdHTTP->setTimeoutMs(30000);
    VIdHTTP->setCloseWatch(&mf());
    QString ca = platform::installSetting(platform::install::TrustedCaFile);
    if (!ca.isEmpty()) {
        if (QFileInfo(ca).isRelative())
            ca = platform::programFile(ca);
        VIdHTTP->setExtraCaFile(ca);
    }
    sToken.clear();
    configureClient();
}

void TMainFormService::ReleaseHttpObjects() {
    delete VIdHTTP;
    // Nulling the pointer lets CreateHttpClient make a fresh client, and configureClient does
    // nothing until then.
    VIdHTTP = nullptr;
}

// Gives an empty text when the edit holds the same address as the install settings (judged by
// SameServiceAddress), so only a different address is returned.
QString TMainFormService::StoredServerAddress() {
    const QString server = mf().EditServer->text();
    if (SameServiceAddress(server, platform::installSetting(platform::install::ServiceAddress)))
        return QString();
    return server;
}

void TMainFormService::configureClient() {
    if (!VIdHTTP)
        return; // CreateHttpClient configures the client it makes
    TMainForm& m = mf();
    ApplyConnectionSettings(*VIdHTTP, {m.EditServer->text(), m.EditProxyServer->text(), m.EditProxyPort->text(),
                                       m.CBBasicAuthentication->isChecked(), m.EditProxyLogin->text(),
                                       m.EditProxyPass->text()});
}

TMainFormService::CommandScope::~CommandScope() {
    // Each scope's end lowers the shared command depth. When it reaches zero and the client
    // reports a close request, the main window is closed then, after the outermost command.
    if (--m_part.m_commandDepth == 0 && m_part.VIdHTTP && m_part.VIdHTTP->closeRequested())
        m_part.mf().close();
}

ServiceReply TMainFormService::serviceRequest(const QString& path, const QList<QPair<QByteArray, QString>>& headers) {
    // Each request makes sure the client exists, so the first command needs no prior set-up.
    CreateHttpClient();
    return ServiceGet(*VIdHTTP, path, headers);
}

void TMainFormService::disableServiceCommands(bool withImport) {
    TMainForm& m = mf();
    for (QToolButton* b : {m.ToolBtnWWWExamSI, m.ToolBtnWWWExamSGS, m.ToolBtnPass, m.ToolBtnBalans})
        b->setEnabled(false);
    // withImport also disables the server-database button, which enableServiceCommands does not
    // enable again.
    if (withImport)
        m.ToolButtonServerDB->setEnabled(false);
    for (const char* name : {"ExamWWW_SI", "ExamWWW_SGS"})
        if (QAction* a = examAction(name))
            a->setEnabled(false);
}

void TMainFormService::enableServiceCommands() {
    TMainForm& m = mf();
    // With CurLang 20, the SI button and its menu action are left as they are, so after
    // disableServiceCommands they stay disabled.
    if (CurLang != 20) {
        m.ToolBtnWWWExamSI->setEnabled(true);
        if (QAction* a = examAction("ExamWWW_SI"))
            a->setEnabled(true);
    }
    m.ToolBtnWWWExamSGS->setEnabled(true);
    if (QAction* a = examAction("ExamWWW_SGS"))
        a->setEnabled(true);
    m.ToolBtnPass->setEnabled(true);
    m.ToolBtnBalans->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Web links and update

void TMainFormService::VORNAHelp_Click() {
    // The manual address is the download host from the install settings with kManualPath appended.
    platform::shell().open(InstallAddress(platform::install::DownloadHost) + QString::fromLatin1(kManualPath), true);
}

void TMainFormService::WebSite1Click() { platform::shell().open(InstallAddress(platform::install::WebSite), true); }

void TMainFormService::BtnUpdateClick() { UpdateSoft(); }

void TMainFormService::UpdateSoft() {
    platform::shell().open(InstallAddress(platform::install::DownloadHost) + QString::fromLatin1(kInstallerPath), false);
    // The installer replaces the program, so the program ends at once, like Exit.
    mf().Exit_Click();
}
