// Main window part: the calculation service client, login, calculation, messages, import, web links.
// Its concerns live in their own files under service/gui/.
#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class TMainForm;
class TServiceClient;
struct ServiceReply;
class QAction;
class QLabel;
class QPushButton;

class TMainFormService {
public:
    /// Builds this part's controls (called once by the main window's constructor).
    void SetupServiceUi();
    /// Start-up step 1: the HTTP client.
    void CreateHttpClient();
    /// Start-up step 6 (second half): the login dialog `LoginForm`.
    void CreateLoginForm();
    /// Start-up step 26: the import button enabled exactly when `users` is empty.
    void EnableServerImportButton();
    /// Start-up step 27 and every re-login: the modal login dialog. Anything but OK closes the
    /// database and ends the program at once (nothing saved) and returns false.
    bool ShowLoginForm();
    /// 55 ms once after a login: login request and service messages.
    void TimerBuildMessTimer();
    /// The online manual (help menu and F1).
    void VORNAHelp_Click();
    /// The text kept under `SIP`: the server field's address, or empty while it names the installation's
    /// own address, so that a later change of the installation file takes effect.
    QString StoredServerAddress();
    /// Closing: releases the HTTP objects, each once.
    void ReleaseHttpObjects();

    // Calculation (ServiceCalcCommands.cpp).
    /// The SI and SGS tool buttons and menu items: calculates the examination on show in unit system
    /// @p sisgs (0 SI, 1 SGS) and shows the examination list's choice again.
    void ExamWWWClick(int sisgs);
    /// Calculates the examination on show in unit system @p sisgs (0 SI, 1 SGS) and shows it again.
    void ExamWWW(int sisgs);
    /// The calculation request; 0 when the results were stored, -1 otherwise.
    int WWW(int exam_id, int sisgs);
    /// The hidden reset of the stored results of the examination on show.
    void ToolButton1Click();

    // Service message (ServiceLogin.cpp), balance and password (ServiceAccount.cpp).
    void WWWMess();
    void ToolBtnBalansClick();
    void ToolBtnPassClick();

    // Import (ServiceImportCommand.cpp).
    bool DataBaseEmpty();
    void ToolButtonServerDBClick();

    // Web links and update.
    void WebSite1Click();
    void BtnUpdateClick();
    void UpdateSoft();

    /// Login cookie sent as the "Cookie" header; empty before the first successful login.
    QString sToken;
    /// The one client of the calculation service (created by CreateHttpClient).
    TServiceClient* VIdHTTP = nullptr;
    /// Update check on the settings page's connection panel.
    QLabel* LabelUpd3 = nullptr;
    QPushButton* BtnUpdate = nullptr;

private:
    /// Held by every service command from its start to its end. A close of the window while one of
    /// its requests waited stops the request (TServiceClient::setCloseWatch); when the outermost
    /// command has ended, the window closes as it was asked to, settings saved as on any close.
    class CommandScope {
    public:
        explicit CommandScope(TMainFormService& part) : m_part(part) { ++m_part.m_commandDepth; }
        ~CommandScope();
        CommandScope(const CommandScope&) = delete;
        CommandScope& operator=(const CommandScope&) = delete;

    private:
        TMainFormService& m_part;
    };
    int m_commandDepth = 0;

    TMainForm& mf();
    /// Base address and proxy of the client from the settings page; run whenever a connection field changes.
    void configureClient();
    /// One request of the pattern on the configured client, the headers in order.
    ServiceReply serviceRequest(const QString& path, const QList<QPair<QByteArray, QString>>& headers);
    QAction* examAction(const char* name);
    /// Disables the calculation, password and balance commands (and the import button when asked).
    void disableServiceCommands(bool withImport);
    /// Enables them again; the SI commands never under language 20.
    void enableServiceCommands();
};
