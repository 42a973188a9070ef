// The service commands of the main window and their dialogs, driven through their names against the
// stand-in service over real TLS, on a real database file.
#include "app/Database.h"
#include "app/Patients.h"
#include "app/SchemaUpkeep.h"
#include "device/MeasureExam.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/Forms.h"
#include "app/gui/MainForm.h"
#include "lang/LangFill.h"
#include "lang/LangMess.h"
#include "platform/FileAttributes.h"
#include "platform/FormatSettings.h"
#include "platform/InstallSettings.h"
#include "platform/TextLimit.h"
#include "platform/TextRules.h"
#include "service/ServiceCalc.h"
#include "service/ServiceClient.h"
#include "service/ServiceImport.h"
#include "service/ServiceText.h"
#include "service/gui/BalansForm.h"
#include "service/gui/LoginForm.h"
#include "service/gui/MessForm.h"
#include "service/gui/PassForm.h"
#include "tests/service/StandInFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QQueue>
#include <QTcpServer>
#include <QTextBlock>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <limits>

using namespace servicetest;
using platform::MsgResult;

namespace {
/// A real mouse click on @p item of @p tree.
void clickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

QStringList topTextsOf(QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

/// The "/gexs" reply of one examination with stability digits @p stab.
QJsonObject examDetails(const QString& stab) {
    return QJsonObject{{"age", "34"}, {"weight", "61"}, {"pulse", "72"}, {"breath", "16"}, {"si", "0"},
                       {"lsa", "36,6"}, {"psa", "36,4"}, {"lpv", "35,9"}, {"ppv", "36,0"},
                       {"ab", "36,8"}, {"atd", "745"}, {"stab", stab}};
}

QByteArray jsonBody(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

/// What the operator does in the password dialog: the current and a new password, then OK.
std::function<void(QWidget*)> changePassword(const QString& old, const QString& neu) {
    return [old, neu](QWidget*) {
        PassForm->LEOldPass->setText(old);
        PassForm->LENewPass->setText(neu);
        PassForm->LERepNewPass->setText(neu);
        PassForm->TimerBruteForseTimer();
        QVERIFY(PassForm->BtnOk->isEnabled());
        PassForm->BtnOk->click();
    };
}
} // namespace

class TestServiceGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loginCookie_data();
    void loginCookie();
    void login401ReopensDialogWithEmptyPassword();
    void language20KeepsSiDisabled();
    void loginDialogConnectionTypesAndCancel();
    void startUpLogin_data();
    void startUpLogin();
    void proxySettingsApplied();
    void installationAddressAfterDemonstration();
    void calculationStoredAndShown();
    void calculationErrorCodes_data();
    void calculationErrorCodes();
    void calculationFailures_data();
    void calculationFailures();
    void longConclusionCutBeforeStoredAndShown_data();
    void longConclusionCutBeforeStoredAndShown();
    void calculationReplyEdges_data();
    void calculationReplyEdges();
    void serviceMessage_data();
    void serviceMessage();
    void balance();
    void passwordDialogCheck_data();
    void passwordDialogCheck();
    void passwordChange();
    void importFromService_data();
    void importFromService();
    void importKeepsEveryCard();
    void importStopSaysHowFar();
    void importLeavesOutCardsWithoutRoom();
    void importAfterDeletionJoinsNobody_data();
    void importAfterDeletionJoinsNobody();
    void webLinksAndUpdate();
    void resetOfStoredResults();
    void replyTextsShownClean_data();
    void replyTextsShownClean();
    void refusedRequestIsSaid();
    void hugeServiceMessageShownCut();
    void cookieWithControlsRefused_data();
    void cookieWithControlsRefused();
    void oneLineTextsKeepOneLine_data();
    void oneLineTextsKeepOneLine();
    void wholeTimeLimit_data();
    void wholeTimeLimit();
    void closingWhileARequestWaits();
    void commandsWhileAReplyWaits_data();
    void commandsWhileAReplyWaits();
    void serviceDialogsWithinTheScreen();

private:
    /// The next modal dialog gets @p act; a modal dialog nobody expects is closed and counted.
    void onModal(std::function<void(QWidget*)> act) { m_modal.enqueue(std::move(act)); }
    void login();
    TMainForm* newWindow();
    /// The start-up of the window with the login dialog answered, up to the end of the login request.
    void startUp();
    int insertExam(int userId);
    QSqlRecord examRow(int id);
    /// The key of the examination of patient @p userId taken on @p date (an import's keys are the database's).
    int examIdOn(int userId, const QDate& date);
    QStringList boxTexts() const;
    /// Clicks the patient named @p name in the tree of the shown window and then examination @p exam in
    /// the examination list, as the operator opens an examination.
    void openExam(const QString& name, int exam);

    QTemporaryDir m_templateDir;
    QString m_template;
    std::unique_ptr<testsupport::TestFolder> m_folder;
    std::unique_ptr<testsupport::ScriptedDialogs> m_dialogs;
    std::unique_ptr<calcstandin::CalcStandIn> m_service;
    TMainForm* m_window = nullptr;
    int m_terminated = 0;
    QQueue<std::function<void(QWidget*)>> m_modal;
    int m_unexpectedModals = 0;
    QTimer m_modalWatch;
};

void TestServiceGui::initTestCase() {
    testsupport::TestFolder t;
    testsupport::ScriptedDialogs dialogs;
    QVERIFY(Db().open(t.databaseFile()));
    CreateDopTable();
    AddSisgsColumn();
    TestAddAllParamToDB();
    UpdateExamsTable();
    Db().close();
    m_template = m_templateDir.filePath("upkept.fdb");
    QVERIFY(QFile::copy(t.databaseFile(), m_template));

    m_modalWatch.setInterval(5);
    connect(&m_modalWatch, &QTimer::timeout, this, [this] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (m_modal.isEmpty()) {
            ++m_unexpectedModals;
            qobject_cast<QDialog*>(w)->reject();
            return;
        }
        m_modal.dequeue()(w);
    });
    m_modalWatch.start();
}

void TestServiceGui::init() {
    ResetGlobalState();
    sLogin.clear();
    sPass.clear();
    CurLang = 10;
    for (int slot = 0; slot < kLangSlots; ++slot)
        LangMess[10][slot] = QStringLiteral("S%1").arg(slot);
    LangMess[10][134] = QStringLiteral("Your balance is: ");
    LangMess[10][32] = QStringLiteral("Searching...");
    platform::formatSettings() = platform::pointFormatSettings();

    m_folder = std::make_unique<testsupport::TestFolder>(false);
    QVERIFY(QFile::copy(m_template, m_folder->databaseFile()));
    platform::setReadOnly(m_folder->databaseFile(), false);
    QVERIFY(Db().open(m_folder->databaseFile()));
    m_service = startStandIn(trustedAuthority());
    QVERIFY(m_service);
    m_service->password = QStringLiteral("right");
    pointInstallationAt(*m_folder, addressOf(*m_service));
    m_dialogs = std::make_unique<testsupport::ScriptedDialogs>();

    m_window = newWindow();
    m_terminated = 0;
    m_modal.clear();
    m_unexpectedModals = 0;
}

TMainForm* TestServiceGui::newWindow() {
    auto* w = new TMainForm;
    MainForm = w;
    w->terminate = [this](int) { ++m_terminated; };
    w->CreateHttpClient();
    w->BizyForm = new TBizyForm(w);
    w->CreateLoginForm();
    CreateForms();
    return w;
}

void TestServiceGui::startUp() {
    Db().close();
    onModal([](QWidget* w) {
        QCOMPARE(w, LoginForm);
        QTest::keyClicks(LoginForm->LEPass, "right");
        QTest::mouseClick(LoginForm->Button2, Qt::LeftButton);
    });
    QCOMPARE(m_window->FormCreate(), TMainForm::StartResult::Running);
    QTRY_VERIFY(!m_window->sToken.isEmpty());
    m_window->TimerHardware->stop();
}

void TestServiceGui::cleanup() {
    TLoginForm::findDevice = nullptr;
    QCOMPARE(m_unexpectedModals, 0);
    QVERIFY2(m_modal.isEmpty(), "an expected dialog was not shown");
    m_modal.clear();
    delete m_window;
    m_window = nullptr;
    QVERIFY(!LoginForm && !BalansForm && !PassForm && !MessForm);
    m_dialogs.reset();
    m_service.reset();
    Db().close();
    m_folder.reset();
}

void TestServiceGui::login() {
    sLogin = QStringLiteral("001234");
    sPass = m_service->password;
    m_window->TimerBuildMessTimer();
    QVERIFY(!m_window->sToken.isEmpty());
}

int TestServiceGui::insertExam(int userId) {
    Db().exec("INSERT INTO exams (user_id, exam_sex, exam_age, exam_weight, exam_pulse, exam_breath, exam_atd, "
              "exam_lsa, exam_psa, exam_lpv, exam_ppv, exam_abd, exam_stab, lb, EXAM_SKIN) "
              "VALUES (:par_user_id, 1, 45, 80, 72, 16, 745, 36.6, 36.4, 35.9, 36.1, 36.8, '11111', 0, 0)",
              {{"par_user_id", userId}});
    return Db().scalar("SELECT MAX(exam_id) FROM exams").toInt();
}

QSqlRecord TestServiceGui::examRow(int id) {
    return Db().select("SELECT * FROM exams WHERE exam_id = :par_id", {{"par_id", id}}).value(0);
}

int TestServiceGui::examIdOn(int userId, const QDate& date) {
    return Db()
        .scalar("SELECT exam_id FROM exams WHERE user_id = :par_user_id AND exam_date = :par_date",
                {{"par_user_id", userId}, {"par_date", date}})
        .toInt();
}

QStringList TestServiceGui::boxTexts() const { return m_dialogs->texts(); }

void TestServiceGui::openExam(const QString& name, int exam) {
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTreeWidget* tree = m_window->TreeView;
    clickItem(tree, tree->topLevelItem(0)); // the patients without a group
    const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    clickItem(tree, found.first());
    QTreeWidget* list = m_window->TreeExam;
    QCOMPARE(list->topLevelItemCount(), 2); // the new examination's entry and the one stored
    clickItem(list, list->topLevelItem(1));
    QCOMPARE(iCurExamID, exam);
}

void TestServiceGui::loginCookie_data() {
    QTest::addColumn<bool>("sendSetCookie");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("keptTail");
    QTest::addColumn<bool>("withPatient");
    QTest::newRow("HttpOnly removed") << true << QByteArray("; Path=/; HttpOnly") << "; Path=/" << false;
    QTest::newRow("attributes kept") << true << QByteArray("; Path=/; Secure") << "; Path=/; Secure" << true;
    QTest::newRow("no Set-Cookie") << false << QByteArray() << QString() << false;
}

void TestServiceGui::loginCookie() {
    QFETCH(bool, sendSetCookie);
    QFETCH(QByteArray, tail);
    QFETCH(QString, keptTail);
    QFETCH(bool, withPatient);
    if (withPatient)
        Db().exec("INSERT INTO users (user_id, user_name, user_sex) VALUES (1, 'a', 0)");
    m_service->sendSetCookie = sendSetCookie;
    m_service->cookieTail = tail;
    sLogin = QStringLiteral("001234");
    sPass = QStringLiteral("right");
    m_window->TimerBuildMessTimer();

    const calcstandin::Request login = m_service->last("/login");
    QCOMPARE(login.header("AuthUsername"), QByteArray("001234"));
    QCOMPARE(login.header("AuthPassword"), QByteArray("right"));
    const QString expected =
        sendSetCookie ? "VSESSION=" + QString::fromLatin1(*m_service->sessions.begin()) + keptTail : QString();
    QCOMPARE(m_window->sToken, expected);
    // The token goes back verbatim as the Cookie header, even when it is empty.
    const calcstandin::Request mess = m_service->last("/gmss");
    QVERIFY(mess.hasHeader("Cookie"));
    QCOMPARE(mess.header("Cookie"), expected.toUtf8());
    for (QToolButton* b : {m_window->ToolBtnWWWExamSI, m_window->ToolBtnWWWExamSGS, m_window->ToolBtnPass,
                           m_window->ToolBtnBalans})
        QVERIFY(b->isEnabled());
    QCOMPARE(m_window->ToolButtonServerDB->isEnabled(), !withPatient);
    QVERIFY(boxTexts().isEmpty()); // a refused service message stays silent
}

void TestServiceGui::login401ReopensDialogWithEmptyPassword() {
    sDevNum = QStringLiteral("001234");
    sLogin = sDevNum;
    sPass = QStringLiteral("wrong");
    bool shown = false;
    onModal([&](QWidget* w) {
        shown = true;
        QCOMPARE(w, LoginForm);
        QCOMPARE(LoginForm->LEPass->text(), QString());
        QCOMPARE(LoginForm->LELogin->text(), QString("001234"));
        QVERIFY(!m_window->ToolBtnWWWExamSGS->isEnabled());
        QTest::keyClicks(LoginForm->LEPass, "right");
        QTest::keyClick(LoginForm->LEPass, Qt::Key_Return);
    });
    LoginForm->LEPass->setText("left over");
    m_window->TimerBuildMessTimer();
    QVERIFY(shown);
    QCOMPARE(boxTexts(), QStringList{"HTTP/1.1 401 " + platform::isolated(u"Unauthorized")});
    QCOMPARE(sPass, QString("right"));
    // The new login runs from its timer.
    QVERIFY(m_window->TimerBuildMess->isActive());
    QTRY_VERIFY(!m_window->sToken.isEmpty());
    QCOMPARE(m_service->count("/login"), 2);
    QVERIFY(m_window->ToolBtnBalans->isEnabled());
    QCOMPARE(m_terminated, 0);
}

void TestServiceGui::language20KeepsSiDisabled() {
    CurLang = 20;
    for (int slot = 0; slot < kLangSlots; ++slot)
        LangMess[20][slot] = LangMess[10][slot];
    login();
    QVERIFY(!m_window->ToolBtnWWWExamSI->isEnabled());
    QVERIFY(m_window->ToolBtnWWWExamSGS->isEnabled());
    const int id = insertExam(1);
    QCOMPARE(m_window->WWW(id, 1), 0);
    QVERIFY(!m_window->ToolBtnWWWExamSI->isEnabled());
    QVERIFY(m_window->ToolBtnWWWExamSGS->isEnabled());
    onModal([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    m_window->ToolBtnBalansClick();
    QVERIFY(!m_window->ToolBtnWWWExamSI->isEnabled());
    QVERIFY(m_window->ToolBtnPass->isEnabled());
}

void TestServiceGui::loginDialogConnectionTypesAndCancel() {
    QList<int> searched;
    TLoginForm::findDevice = [&](int type) {
        searched << type;
        return type == 4 ? QStringLiteral("FT12AB") : QStringLiteral("001234");
    };
    LoginForm->ComboBox1->setCurrentIndex(0);
    QCOMPARE(LoginForm->LELogin->text(), QString("001234"));
    QVERIFY(LoginForm->ComboBox1->isEnabled());
    LoginForm->ComboBox1->setCurrentIndex(4);
    QCOMPARE(searched, QList<int>({0, 4}));
    QCOMPARE(LoginForm->LELogin->text(), QString("FT12AB"));
    QVERIFY(!LoginForm->ComboBox1->isEnabled());
    QCOMPARE(TLoginForm::BTNamePrefixFor(0), QString("KELDO_"));
    QCOMPARE(TLoginForm::BTNamePrefixFor(1), QString("KELDO"));
    QCOMPARE(TLoginForm::BTNamePrefixFor(3), QString("W_"));
    QVERIFY(TLoginForm::BTNamePrefixFor(4).isEmpty());
    // A search that fails leaves the dialog usable.
    TLoginForm::findDevice = [](int) -> QString { throw std::runtime_error("no adapter"); };
    LoginForm->ComboBox1Change(1);

    // Closing the dialog any other way ends the program without saving anything.
    onModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    QVERIFY(!m_window->ShowLoginForm());
    QCOMPARE(m_terminated, 1);
    QVERIFY(!Db().connected());
    QVERIFY(!m_folder->readSettings().contains("Width"));
    QVERIFY(!m_window->TimerBuildMess->isActive());
}

void TestServiceGui::startUpLogin_data() {
    QTest::addColumn<bool>("enter");
    QTest::newRow("Enter") << true;
    QTest::newRow("closed") << false;
}

void TestServiceGui::startUpLogin() {
    QFETCH(bool, enter);
    Db().close();
    onModal([enter](QWidget* w) {
        QCOMPARE(w, LoginForm);
        QCOMPARE(LoginForm->LELogin->text(), QString("Searching..."));
        if (enter) {
            QTest::keyClicks(LoginForm->LEPass, "right");
            LoginForm->Button2->click();
        } else {
            LoginForm->reject();
        }
    });
    const auto result = m_window->FormCreate();
    QCOMPARE(result, enter ? TMainForm::StartResult::Running : TMainForm::StartResult::EndedByLogin);
    QVERIFY(m_window->ToolButtonServerDB->isEnabled()); // step 26 found no patients
    if (!enter) {
        QVERIFY(!Db().connected());
        QVERIFY(!m_folder->readSettings().contains("Width"));
        return;
    }
    // The login runs 55 ms after the dialog, from the message loop; the device was not found.
    QTRY_VERIFY(!m_window->sToken.isEmpty());
    QCOMPARE(m_service->last("/login").header("AuthUsername"), QByteArray("Searching..."));
    m_window->TimerHardware->stop();
}

void TestServiceGui::proxySettingsApplied() {
    // A proxy that is not there: the login cannot get through.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    m_window->EditProxyServer->setText("127.0.0.1");
    m_window->EditProxyPort->setText(QString::number(port));
    sLogin = "001234";
    sPass = "right";
    m_window->TimerBuildMessTimer();
    QVERIFY(m_window->sToken.isEmpty());
    QCOMPARE(m_service->count("/login"), 0);
    QCOMPARE(m_dialogs->count("messageBox"), 1);
    m_window->EditProxyServer->clear();
    m_dialogs->clear();
    login();

    // The reset to defaults takes the proxy away again.
    m_window->EditProxyServer->setText("127.0.0.1");
    m_window->CBBasicAuthentication->setChecked(true);
    m_window->ButtonSetDefClick();
    QVERIFY(m_window->EditProxyServer->text().isEmpty());
    login();
    QCOMPARE(m_dialogs->count("messageBox"), 0);
}

// The demonstration's address does not outlive it: after a demonstration start and close, a start with
// the installation pointed at the real service talks to the real service; an address the operator
// typed into the server field stays in force over the installation's.
void TestServiceGui::installationAddressAfterDemonstration() {
    startUp();
    QCOMPARE(m_service->count("/login"), 1);
    m_window->show();
    QVERIFY(m_window->close());

    auto real = startStandIn(trustedAuthority());
    QVERIFY(real);
    real->password = m_service->password;
    pointInstallationAt(*m_folder, addressOf(*real));
    delete m_window;
    m_window = newWindow();
    startUp();
    QCOMPARE(real->count("/login"), 1);
    QCOMPARE(m_service->count("/login"), 1);
    QCOMPARE(m_window->EditServer->text(), addressOf(*real));

    // The operator's own address, written with a trailing "/", survives the close and wins.
    m_window->EditServer->setText(addressOf(*m_service) + "/");
    m_window->show();
    QVERIFY(m_window->close());
    QVERIFY(m_folder->readSettings().contains(addressOf(*m_service).toUtf8()));
    delete m_window;
    m_window = newWindow();
    startUp();
    QCOMPARE(m_service->count("/login"), 2);
    QCOMPARE(real->count("/login"), 1);
}

void TestServiceGui::calculationStoredAndShown() {
    Db().exec("INSERT INTO users (user_id, user_name, user_sex) VALUES (7, :par_name, 1)",
              {{"par_name", QString::fromUtf8("Иван Petrov")}});
    const int id = insertExam(7);
    login();
    iCurExamID = id;
    iCurUserID = 7;
    sCurUserFIO = QString::fromUtf8("Иван Petrov");
    const QByteArray expectedJson = GetStrForWWWCalc(id, 0).text();
    m_window->ExamWWW(0);

    QCOMPARE(m_service->last("/sgexi").header("json"), expectedJson);
    QVERIFY(expectedJson.contains(R"("name":"%D0%98%D0%B2%D0%B0%D0%BD%20Petrov")"));
    const QSqlRecord row = examRow(id);
    QCOMPARE(row.value("exam_www").toInt(), 1);
    QCOMPARE(row.value("SISGS").toInt(), 0);
    QVERIFY(row.value("exam_135").toDouble() < 0); // the stand-in's negative index keeps its sign
    QVERIFY(row.value("exam_17").toDouble() > 0); // sent with a decimal comma
    QCOMPARE(row.value("exam_c3").toInt(), 1);
    QCOMPARE(CurrentExam.Values[135], row.value("exam_135").toDouble());
    QCOMPARE(CurrentExam.HintLines.value(0), QString::fromUtf8("Preliminary conclusion for Иван Petrov (SI):"));
    QCOMPARE(CurrentExam.PatientName, sCurUserFIO);
    QCOMPARE(CurrentExam.LSA, 36.6);
    QCOMPARE(GridCell(m_window->StrGridPar, 1, 0), QString("S3"));
    QCOMPARE(GridCell(m_window->StrGridPar, 1, 5), QString("36.6"));
    QCOMPARE(m_window->PageCtrl->currentWidget(), m_window->TabShPrint);
    QVERIFY(m_window->ToolBtnWWWExamSI->isEnabled());
    QVERIFY(boxTexts().isEmpty());

    // Calculated again in the other system, with a conclusion stored: OK overwrites it.
    m_dialogs->answer(MsgResult::OK);
    m_window->PageCtrl->setCurrentIndex(0);
    m_window->ExamWWW(1);
    QCOMPARE(m_dialogs->asked.value(0).text, QString("S151"));
    QCOMPARE(m_dialogs->asked.value(0).caption, QString("S123"));
    QCOMPARE(examRow(id).value("SISGS").toInt(), 1);
    QCOMPARE(CurSiSgs, 1);
    QVERIFY(examRow(id).value("exam_podsk").toString().contains("(SGS)"));
}

void TestServiceGui::calculationErrorCodes_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("420") << "420" << "Error! Your balance is insufficient. Please contact your service provider!";
    QTest::newRow("430") << "430" << "Error! Server is overloaded!";
    QTest::newRow("440") << "440" << "Error! Server is overloaded!";
    QTest::newRow("410") << "410" << "Error! Input data out of range!";
    QTest::newRow("400") << "400" << "Error! Insufficient input data!";
    QTest::newRow("other") << "999" << "";
}

void TestServiceGui::calculationErrorCodes() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    const int id = insertExam(1);
    login();
    m_service->calcError = code;
    iCurExamID = id;
    m_window->ExamWWW(1);
    QCOMPARE(boxTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(examRow(id).value("exam_www").toInt(), 0);
    QVERIFY(m_window->PageCtrl->currentWidget() != m_window->TabShPrint);
    QVERIFY(m_window->ToolBtnWWWExamSGS->isEnabled());
}

void TestServiceGui::calculationFailures_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 200 << QStringList();
    QTest::newRow("error of the wrong type") << QByteArray(R"({"error":[],"pods":"","exam":[]})") << 200 << QStringList();
    QTest::newRow("huge body") << QByteArray(20 * 1024 * 1024, ' ') << 200 << QStringList();
    QTest::newRow("server error") << QByteArray("{}") << 500 << QStringList();
    QTest::newRow("session expired") << QByteArray() << 401 << QStringList{"Authentication error!"};
}

void TestServiceGui::calculationFailures() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QStringList, messages);
    const int id = insertExam(1);
    login();
    if (status == 401) {
        m_service->expireSessions();
        onModal([](QWidget*) {
            QTest::keyClicks(LoginForm->LEPass, "right");
            LoginForm->Button2->click();
        });
    } else {
        m_service->canned["/sgexi"] = calcstandin::CannedReply{status, "Whatever", body, {}};
    }
    iCurExamID = id;
    m_window->ToolBtnWWWExamSGS->click();
    QCOMPARE(boxTexts(), messages);
    QCOMPARE(m_service->count("/sgexi"), 1); // not sent again
    const QSqlRecord row = examRow(id);
    QCOMPARE(row.value("exam_www").toInt(), 0);
    QVERIFY(row.value("exam_podsk").toString().isEmpty());
    QVERIFY(m_window->PageCtrl->currentWidget() != m_window->TabShPrint);
    QVERIFY(m_window->ToolBtnWWWExamSGS->isEnabled());
    if (status == 401)
        QTRY_COMPARE(m_service->count("/login"), 2);
}

void TestServiceGui::longConclusionCutBeforeStoredAndShown_data() {
    QTest::addColumn<QString>("pods"); // as the service sends it, percent-encoded
    QTest::addColumn<QString>("kept");
    const QString a4998(4998, QLatin1Char('A'));
    QTest::newRow("eight million A") << QString(8'000'000, QLatin1Char('A')) << QString(4999, QLatin1Char('A'));
    QTest::newRow("a letter and its mark across the limit")
        << a4998 + "e%CC%81" + QString(100'000, QLatin1Char('A')) << a4998;
    QTest::newRow("an emoji as the last character")
        << a4998 + "%F0%9F%98%80" + QString(100'000, QLatin1Char('A')) << a4998 + QString::fromUtf8("\xF0\x9F\x98\x80");
}

// A conclusion of millions of characters, calculated from the examination the operator opened: the
// editor's 4999 characters are stored and shown, cut where a whole character ends, and the window
// answers at once. One stored longer by an earlier version is cut when the examination is opened
// after a new start.
void TestServiceGui::longConclusionCutBeforeStoredAndShown() {
    QFETCH(QString, pods);
    QFETCH(QString, kept);
    Db().exec("INSERT INTO users (user_id, user_name, user_sex) VALUES (7, 'Seven', 1)");
    const int id = insertExam(7);
    // The most the editor of the service's conclusion was ever given to lay out.
    int mostAdded = 0;
    const auto watchEditor = [&] {
        connect(m_window->RichEditDopDiagn->document(), &QTextDocument::contentsChange, m_window,
                [&](int, int, int added) { mostAdded = std::max(mostAdded, added); });
    };
    startUp();
    watchEditor();
    openExam("Seven", id);
    m_window->ToolBtnWWWExamSGS->click(); // a first calculation stores a conclusion
    QVERIFY(examRow(id).value("exam_podsk").toString().startsWith("Preliminary conclusion"));
    QCOMPARE(m_window->PageCtrl->currentWidget(), m_window->TabShPrint);

    m_service->canned["/sgexi"] = calcstandin::CannedReply{
        200, "OK",
        jsonBody({{"error", ""}, {"pods", pods},
                  {"exam", QJsonArray{QJsonObject{{"id", "9"}, {"val", "5,5"}, {"c", "1"}}}}}),
        {}};
    m_dialogs->answer(MsgResult::OK); // the stored conclusion is overwritten
    m_window->ToolBtnWWWExamSGS->click();
    QCOMPARE(m_dialogs->asked.value(0).text, Mess(151));
    const QSqlRecord row = examRow(id);
    QCOMPARE(row.value("exam_9").toDouble(), 5.5);
    const QString stored = row.value("exam_podsk").toString();
    QCOMPARE(platform::charCount(stored), platform::charCount(kept));
    QCOMPARE(stored, kept);
    QCOMPARE(m_window->RichEditDopDiagn->toPlainText(), kept);
    QCOMPARE(CurrentExam.HintLines, QStringList{kept});
    QVERIFY2(mostAdded <= kept.size() + 1, qPrintable(QString::number(mostAdded)));

    // What an earlier version stored whole: the next start shows the examination with the text cut.
    QString whole = DecodeServiceText(pods);
    Db().exec("UPDATE exams SET exam_podsk = :par_text, exam_diagn = :par_diagn WHERE exam_id = :par_id",
              {{"par_text", whole}, {"par_diagn", whole.left(5000)}, {"par_id", id}});
    m_dialogs->clear();
    delete m_window;
    m_window = newWindow();
    mostAdded = 0;
    startUp();
    watchEditor();
    openExam("Seven", id);
    QCOMPARE(m_window->RichEditDopDiagn->toPlainText(), kept);
    QVERIFY2(mostAdded <= kept.size() + 1, qPrintable(QString::number(mostAdded)));
    QCOMPARE(m_window->RichEditDiagn->toPlainText(), kept); // the column's 5000, cut alike
    QCOMPARE(examRow(id).value("exam_podsk").toString().size(), whole.size()); // opening changes nothing
    QVERIFY(boxTexts().isEmpty());
}

void TestServiceGui::calculationReplyEdges_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("podsk");
    const auto withValue = [](const QJsonValue& val) {
        return jsonBody({{"error", ""}, {"pods", "New"},
                         {"exam", QJsonArray{QJsonObject{{"id", "9"}, {"val", val}, {"c", "1"}},
                                             QJsonObject{{"id", "10"}, {"val", "2,5"}, {"c", "1"}}}}});
    };
    // A value that is no number of the columns' kind refuses the reply as a whole, silently.
    QTest::newRow("NaN") << withValue("NaN") << false << QString();
    QTest::newRow("Inf") << withValue("Inf") << false << QString();
    QTest::newRow("-Infinity") << withValue("-Infinity") << false << QString();
    QTest::newRow("1e308 as text") << withValue("1e308") << false << QString();
    QTest::newRow("1e2 as text") << withValue("1e2") << false << QString();
    QTest::newRow("1e308 as a number")
        << QByteArray(R"({"error":"","pods":"New","exam":[{"id":"9","val":1e308,"c":"1"}]})") << false << QString();
    QTest::newRow("a JSON number in range")
        << QByteArray(R"({"error":"","pods":"New","exam":[{"id":"9","val":1.5e2,"c":"1"}]})") << true << "New";
    // A conclusion whose code ends inside a UTF-8 sequence keeps what came whole and marks the rest.
    QTest::newRow("a code cut inside a sequence")
        << jsonBody({{"error", ""}, {"pods", "%D0%9F%D0"}, {"exam", QJsonArray{}}}) << true
        << QString::fromUtf8("\xD0\x9F") + QChar(QChar::ReplacementCharacter);
    QTest::newRow("a lone surrogate code")
        << jsonBody({{"error", ""}, {"pods", "a%uD83Db"}, {"exam", QJsonArray{}}}) << true
        << "a" + QString(QChar(QChar::ReplacementCharacter)) + "b";
    // A body cut inside a UTF-8 sequence is no JSON.
    QTest::newRow("a body cut inside a sequence") << QByteArray("{\"error\":\"\",\"pods\":\"\xD0\x9F\xD0") << false
                                                  << QString();
    QTest::newRow("a broken sequence inside the body")
        << QByteArray("{\"error\":\"\",\"pods\":\"\xD0\x9F\xD0\",\"exam\":[]}") << false << QString();
    // A conclusion that reads like SQL is a text like any other.
    const QString sql = "x'); DELETE FROM users; UPDATE exams SET exam_www = 7; --";
    QTest::newRow("a conclusion like SQL") << jsonBody({{"error", ""}, {"pods", sql}, {"exam", QJsonArray{}}}) << true
                                           << sql;
}

void TestServiceGui::calculationReplyEdges() {
    QFETCH(QByteArray, body);
    QFETCH(bool, stored);
    QFETCH(QString, podsk);
    Db().exec("INSERT INTO users (user_id, user_name, user_sex) VALUES (7, 'Seven', 1)");
    const int id = insertExam(7);
    login();
    m_service->canned["/sgexi"] = calcstandin::CannedReply{200, "OK", body, {}};
    iCurExamID = id;
    m_window->ToolBtnWWWExamSGS->click();
    QVERIFY(boxTexts().isEmpty());
    const QSqlRecord row = examRow(id);
    QCOMPARE(row.value("exam_www").toInt(), stored ? 1 : 0);
    QCOMPARE(row.value("exam_podsk").toString(), podsk);
    if (!stored) {
        for (int n : {9, 10})
            QCOMPARE(row.value(QString("exam_%1").arg(n)).toDouble(), 0.0);
        QVERIFY(m_window->PageCtrl->currentWidget() != m_window->TabShPrint);
    }
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM users").toInt(), 1);
    QVERIFY(m_window->ToolBtnWWWExamSGS->isEnabled());
}

void TestServiceGui::serviceMessage_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("hidden");
    QTest::newRow("do not show next time") << "First line\nSecond <b>line</b>" << "hide" << 1;
    QTest::newRow("OK") << "One" << "ok" << 0;
    QTest::newRow("closing box") << "One" << "close" << 0;
    QTest::newRow("empty") << "" << "" << 0;
    // Keys as the operator gives them, to the control that has the focus: Enter is "Yes" wherever the
    // focus is; the other answer takes a click or Space on it.
    QTest::newRow("Enter") << "One" << "enter" << 0;
    QTest::newRow("keypad Enter") << "One" << "keypad enter" << 0;
    QTest::newRow("Enter on the other answer") << "One" << "tab enter" << 0;
    QTest::newRow("Space on the other answer") << "One" << "tab space" << 1;
}

void TestServiceGui::serviceMessage() {
    QFETCH(QString, message);
    QFETCH(QString, answer);
    QFETCH(int, hidden);
    m_service->message = message;
    LangMess[10][153] = QStringLiteral("Do not show next time");
    QStringList lines;
    if (!answer.isEmpty())
        onModal([&](QWidget* w) {
            QCOMPARE(w, MessForm);
            QCOMPARE(MessForm->windowTitle(), QString("S152"));
            QCOMPARE(MessForm->BtnHide->text(), QString("Do not show next time"));
            QCOMPARE(MessForm->BtnOk->text(), QString("S93"));
            for (QTextBlock b = MessForm->Memo->document()->begin(); b.isValid(); b = b.next())
                lines << b.text();
            // The offscreen platform does not always activate a dialog it shows; a window system does.
            if (!answer.isEmpty() && !MessForm->isActiveWindow())
                QApplication::setActiveWindow(MessForm);
            const auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
                QWidget* target = QApplication::focusWidget();
                QTest::keyClick(target && target->window() == MessForm ? target : MessForm, k, mods);
            };
            if (answer == "hide")
                MessForm->BtnHide->click();
            else if (answer == "ok")
                MessForm->BtnOk->click();
            else if (answer == "enter")
                key(Qt::Key_Return);
            else if (answer == "keypad enter")
                key(Qt::Key_Enter, Qt::KeypadModifier);
            else if (answer.startsWith("tab ")) {
                MessForm->BtnHide->setFocus(Qt::TabFocusReason);
                if (!MessForm->BtnHide->hasFocus()) {
                    MessForm->reject();
                    QFAIL("the other answer did not take the focus");
                }
                key(answer == "tab enter" ? Qt::Key_Return : Qt::Key_Space);
            } else
                MessForm->reject();
            if (MessForm->isVisible()) {
                MessForm->reject();
                QFAIL("the key did not close the message");
            }
        });
    login();
    QCOMPARE(lines, message.isEmpty() ? QStringList() : message.split('\n'));
    QCOMPARE(m_service->count("/dmss"), hidden);
    if (hidden)
        QCOMPARE(m_service->last("/dmss").header("Cookie"), m_window->sToken.toUtf8());
}

void TestServiceGui::balance() {
    m_service->balance = QStringLiteral("12.50 <i>EUR</i>");
    login();
    QString shown;
    onModal([&](QWidget* w) {
        QCOMPARE(w, BalansForm);
        QCOMPARE(BalansForm->windowTitle(), QString("S137"));
        QCOMPARE(BalansForm->Label1->textFormat(), Qt::PlainText);
        shown = BalansForm->Label1->text();
        QVERIFY(!m_window->ToolBtnBalans->isEnabled());
        BalansForm->Button1->click();
    });
    m_window->ToolBtnBalans->click();
    QCOMPARE(shown, "Your balance is: " + platform::isolated(u"12.50 <i>EUR</i>"));
    QVERIFY(m_window->ToolBtnBalans->isEnabled());
    QVERIFY(m_window->ToolButtonServerDB->isEnabled());
    QVERIFY(boxTexts().isEmpty());

    // Direction marks stay inside the balance; 64 characters outside the basic plane are shown whole.
    for (const QString& bal : {QChar(0x202E) + QString("RUE 21 ecnalab"), QString::fromUtf8("\U0001F4B6").repeated(64)}) {
        m_service->balance = bal;
        onModal([&](QWidget*) {
            shown = BalansForm->Label1->text();
            BalansForm->Button1->click();
        });
        m_window->ToolBtnBalans->click();
        QCOMPARE(shown, "Your balance is: " + platform::isolated(bal));
    }

    // A failure asks for the login again.
    m_service->canned["/bal"] = calcstandin::CannedReply{200, "OK", "not json", {}};
    onModal([](QWidget* w) {
        QCOMPARE(w, LoginForm);
        QTest::keyClicks(LoginForm->LEPass, "right");
        LoginForm->Button2->click();
    });
    m_window->ToolBtnBalansClick();
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked[0].text, QString("S136"));
    QCOMPARE(m_dialogs->asked[0].caption, QString("S135"));
    QCOMPARE(m_dialogs->asked[0].icon, platform::MsgIcon::Error);
    QVERIFY(m_window->TimerBuildMess->isActive());
}

void TestServiceGui::passwordDialogCheck_data() {
    QTest::addColumn<QString>("newPass");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<bool>("strength");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("newLabel");
    QTest::addColumn<QString>("repeatLabel");
    QTest::addColumn<bool>("red");
    QTest::addColumn<bool>("warning");
    QTest::newRow("three characters") << "abc" << "abc" << true << false << "New password (at least 4 characters):"
                                      << "S157" << false << true;
    QTest::newRow("repeat differs") << "1234" << "1235" << true << false << "New password:"
                                    << "Repeat new password (does not match):" << true << true;
    QTest::newRow("repeat equal") << "a1c5" << "a1c5" << true << true << "New password:" << "Repeat new password:"
                                  << false << false;
    QTest::newRow("strength check off") << "1234" << "1234" << false << true << "New password:"
                                        << "Repeat new password:" << false << false;
}

void TestServiceGui::passwordDialogCheck() {
    QFETCH(QString, newPass);
    QFETCH(QString, repeat);
    QFETCH(bool, strength);
    QFETCH(bool, ok);
    QFETCH(QString, newLabel);
    QFETCH(QString, repeatLabel);
    QFETCH(bool, red);
    QFETCH(bool, warning);
    onModal([&](QWidget* w) {
        QCOMPARE(w, PassForm);
        TPassForm& f = *PassForm;
        QCOMPARE(f.windowTitle(), QString("S154"));
        QVERIFY(f.TimerBruteForse->isActive());
        QVERIFY(!f.BtnOk->isEnabled());
        f.CheckBox2->setChecked(strength);
        f.LENewPass->setText(newPass);
        f.LERepNewPass->setText(repeat);
        f.TimerBruteForseTimer();
        QCOMPARE(f.BtnOk->isEnabled(), ok);
        QCOMPARE(f.LENewPassLabel->text(), newLabel);
        QCOMPARE(f.LERepNewPassLabel->text(), repeatLabel);
        QCOMPARE(f.LERepNewPass->palette().color(QPalette::Base) == QColor(255, 128, 128), red);
        for (QLabel* l : {f.L1, f.L2, f.L3, f.L4})
            QCOMPARE(!l->isHidden(), strength);
        QCOMPARE(!f.L5->isHidden(), warning);
        f.CheckBox1->click();
        QCOMPARE(f.LENewPass->echoMode(), QLineEdit::Normal);
        f.Button2->click();
    });
    m_window->ToolBtnPassClick();
    QVERIFY(!PassForm->TimerBruteForse->isActive());
    QCOMPARE(m_service->count("/pass"), 0);
}

void TestServiceGui::passwordChange() {
    m_service->password = QStringLiteral("old pw%");
    login();
    onModal(changePassword("old pw%", "new pw%1"));
    m_window->ToolBtnPass->click();
    const calcstandin::Request r = m_service->last("/pass");
    QCOMPARE(r.header("opass"), QByteArray("old%20pw%25"));
    QCOMPARE(r.header("npass"), QByteArray("new%20pw%251"));
    QCOMPARE(sPass, QString("new pw%1"));
    QCOMPARE(boxTexts(), QStringList{"Password was changed successfully"});
    // Logged in again at once with the new password.
    QCOMPARE(m_service->count("/login"), 2);
    QCOMPARE(m_service->last("/login").header("AuthPassword"), QByteArray("new pw%1"));
    QVERIFY(m_window->ToolBtnPass->isEnabled());

    // A refused change reaches the window's error handler; the password stays.
    m_dialogs->clear();
    onModal(changePassword("not it", "another1"));
    m_window->ToolBtnPass->click();
    QCOMPARE(m_dialogs->count("error"), 1);
    QCOMPARE(m_dialogs->asked[0].text, "HTTP/1.1 403 " + platform::isolated(u"Forbidden"));
    QCOMPARE(sPass, QString("new pw%1"));
    // A completed status other than 200 shows its status text.
    m_dialogs->clear();
    m_service->canned["/pass"] = calcstandin::CannedReply{202, "Pending approval", "{}", {}};
    onModal(changePassword("new pw%1", "another1"));
    m_window->ToolBtnPassClick();
    QCOMPARE(boxTexts(), QStringList{"Pending approval"});
    QCOMPARE(sPass, QString("new pw%1"));
}

void TestServiceGui::importFromService_data() {
    QTest::addColumn<QList<MsgResult>>("answers");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<bool>("formatsChanged");
    QTest::newRow("yes, yes") << QList<MsgResult>{MsgResult::Yes, MsgResult::Yes} << true << true;
    QTest::newRow("yes, no") << QList<MsgResult>{MsgResult::Yes, MsgResult::No} << true << false;
    QTest::newRow("no") << QList<MsgResult>{MsgResult::No} << false << false;
}

void TestServiceGui::importFromService() {
    QFETCH(QList<MsgResult>, answers);
    QFETCH(bool, imported);
    QFETCH(bool, formatsChanged);
    platform::formatSettings() = platform::commaFormatSettings();
    platform::formatSettings().ShortDateFormat = "yyyy-MM-dd";
    platform::formatSettings().DateSeparator = '-';
    m_service->cards = {{"501", "Anna", "0"}};
    for (int i = 0; i < 20; ++i)
        m_service->exams.append({QString::number(9001 + i), "501", "0", QStringLiteral("%1.3.26").arg(i + 1), "10:00",
                                 QJsonObject{{"age", "3"}, {"weight", "60"}, {"pulse", "70"}, {"breath", "15"},
                                             {"si", "0"}, {"lsa", "36,1"}, {"psa", "36,2"}, {"lpv", "36,3"},
                                             {"ppv", "36,4"}, {"ab", "36,5"}, {"atd", "745"}, {"stab", "11111"}}});
    login();
    for (MsgResult a : answers)
        m_dialogs->answer(a);
    // The tree refresh after the import uses the same bar, so watch every position it takes.
    QProgressBar* bar = m_window->BizyForm->ProgrBar;
    QList<QPair<int, int>> positions;
    connect(bar, &QProgressBar::valueChanged, bar, [&](int v) { positions << qMakePair(v, bar->maximum()); });
    m_window->ToolButtonServerDB->click();
    disconnect(bar, &QProgressBar::valueChanged, bar, nullptr);

    QCOMPARE(m_dialogs->asked.value(0).text, QString("S175"));
    if (answers.size() > 1)
        QCOMPARE(m_dialogs->asked.value(1).text, QString("Cange Date and Time format: DD.MM.YYYY hh:mm:ss"));
    QCOMPARE(platform::formatSettings().ShortDateFormat, formatsChanged ? QString("dd.MM.yyyy") : QString("yyyy-MM-dd"));
    QCOMPARE(platform::formatSettings().DateSeparator, formatsChanged ? QChar('.') : QChar('-'));
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), imported ? 20 : 0);
    QCOMPARE(m_service->count("/list"), imported ? 1 : 0);
    if (!imported)
        return;
    QVERIFY(examIdOn(501, QDate(2026, 3, 20)) > 0);
    // One step for the list and one per examination; the end stays ahead of the position.
    QVERIFY(positions.contains(qMakePair(21, 23)));
    QVERIFY(!positions.contains(qMakePair(22, 23)));
    QVERIFY(m_window->BizyForm->isHidden());
    // With patients stored the button turns itself off and asks nothing.
    m_dialogs->clear();
    m_window->ToolButtonServerDBClick();
    QVERIFY(!m_window->ToolButtonServerDB->isEnabled());
    QVERIFY(m_dialogs->asked.isEmpty());
}

// Texts of the service longer than their columns are cut to them between whole characters: no card
// and no examination is lost to its length. Names that differ only in case or in the Unicode form of
// one letter are other patients: each is stored and shown as it came.
void TestServiceGui::importKeepsEveryCard() {
    const QString emoji = QString::fromUtf8("\U0001F600");
    const QString composed = QString("Zo") + QChar(0x00EB);
    const QString decomposed = QString("Zoe") + QChar(0x0308);
    const QStringList sent = {"Anna", "Boris", QString(251, 'N'), QString(249, 'M') + "e" + QChar(0x0301),
                              emoji.repeated(260), "Fiona", "anna", "ANNA", composed, decomposed};
    QStringList stored = sent;
    stored[2] = QString(250, 'N');
    stored[3] = QString(249, 'M');
    stored[4] = emoji.repeated(250);
    for (int c = 0; c < sent.size(); ++c) {
        const QString progid = QString::number(501 + c);
        m_service->cards.append({progid, sent[c], "1"});
        for (int e = 0; e < 3; ++e)
            m_service->exams.append({QString::number(9000 + 10 * c + e), progid, "0", "5.3.26", "09:15:00",
                                     examDetails(c == 2 && e == 0 ? "1111122222333" : "11111")});
    }
    login();
    m_dialogs->answer(MsgResult::Yes);
    m_dialogs->answer(MsgResult::No);
    m_window->ToolButtonServerDB->click();
    QCOMPARE(m_dialogs->asked.size(), 2); // the two questions, nothing more
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM users").toInt(), sent.size());
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), 3 * sent.size());
    for (int c = 0; c < stored.size(); ++c)
        QCOMPARE(Db().scalar("SELECT user_name FROM users WHERE user_id = :par_id", {{"par_id", 501 + c}}).toString(),
                 stored[c]);
    QCOMPARE(Db().scalar("SELECT FIRST 1 exam_stab FROM exams WHERE user_id = 503 ORDER BY exam_id").toString(),
             QString("1111122222"));

    // In the tree each is a patient of its own, with its own three examinations.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTreeWidget* tree = m_window->TreeView;
    clickItem(tree, tree->topLevelItem(tree->topLevelItemCount() - 1));
    for (const QString& name : {QString("Anna"), QString("anna"), QString("ANNA"), composed, decomposed}) {
        const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchCaseSensitive);
        QCOMPARE(found.size(), 1);
        clickItem(tree, found.first());
        QCOMPARE(iCurUserID, 501 + int(sent.indexOf(name)));
        QCOMPARE(m_window->TreeExam->topLevelItemCount(), 1 + 3);
    }
}

// An import that stops says how far it came, for it cannot be started again once a patient is stored.
void TestServiceGui::importStopSaysHowFar() {
    for (int c = 0; c < 3; ++c) {
        const QString progid = QString::number(501 + c);
        m_service->cards.append({progid, "Patient " + progid, "0"});
        for (int e = 0; e < 3; ++e) {
            QJsonObject details = examDetails("11111");
            if (c == 1 && e == 1)
                details["age"] = "x";
            m_service->exams.append({QString::number(9000 + 10 * c + e), progid, "0", "5.3.26", "09:15:00", details});
        }
    }
    login();
    m_dialogs->answer(MsgResult::Yes);
    m_dialogs->answer(MsgResult::No);
    m_window->ToolButtonServerDB->click();
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM users").toInt(), 2);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), 4);
    QCOMPARE(m_dialogs->asked.size(), 3);
    QCOMPARE(m_dialogs->asked[2].text, QString("S39: 2\nS40 4\n") + platform::isolated(u"not a whole number: age"));
    QCOMPARE(m_dialogs->asked[2].caption, QString("S135"));
    QCOMPARE(m_dialogs->asked[2].icon, platform::MsgIcon::Error);
    QVERIFY(m_window->BizyForm->isHidden());
}

// A card whose id would use up the patients' keys is left out and said as a stop is; the other cards
// come in, and patients and examinations are still added here afterwards.
void TestServiceGui::importLeavesOutCardsWithoutRoom() {
    const QString last = QString::number(std::numeric_limits<int>::max());
    m_service->cards = {{last, "At the maximum", "1"}, {"501", "Anna", "0"}};
    m_service->exams = {{last, last, "0", "5.3.26", "09:15:00", examDetails("11111")},
                        {last, "501", "0", "6.3.26", "09:15:00", examDetails("11111")}};
    login();
    m_dialogs->answer(MsgResult::Yes);
    m_dialogs->answer(MsgResult::No);
    m_window->ToolButtonServerDB->click();
    QCOMPARE(m_dialogs->asked.size(), 3);
    QCOMPARE(m_dialogs->asked[2].text,
             QString("S39: 1\nS40 1\n") +
                 platform::isolated(QString("Cards left out, their ids leave no room for new patients: ") + last));
    QCOMPARE(m_dialogs->asked[2].caption, QString("S135"));
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM users").toInt(), 1);
    QVERIFY(Db().scalar("SELECT MAX(exam_id) FROM exams").toInt() < std::numeric_limits<int>::max());

    // What adding a patient and starting its examination store.
    const int added = patients::AddPatient("New", QString(), 0, 1);
    QCOMPARE(patients::ReadPatient(added).value_or(patients::PatientRecord{}).name, QString("New"));
    iCurUserID = added;
    iCurUserSex = 1;
    measure::InsertNewExam(45, 80, true, 72, 16);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams WHERE user_id = :par_id", {{"par_id", added}}).toInt(), 1);
}

void TestServiceGui::importAfterDeletionJoinsNobody_data() {
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<bool>("sameExamination");
    QTest::newRow("another person without examinations") << "Other Person" << false;
    QTest::newRow("the same card again") << "Seven Original" << true;
}

// A deleted patient's examinations stay in the database under no patient: a card imported later under
// the same id lists only what the service has of it, never the examinations of the one deleted.
void TestServiceGui::importAfterDeletionJoinsNobody() {
    QFETCH(QString, secondName);
    QFETCH(bool, sameExamination);
    m_service->cards = {{"7", "Seven Original", "1"}};
    m_service->exams = {{"70", "7", "0", "5.3.26", "09:17:00", examDetails("11111")}};
    login();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    const auto importAll = [&] {
        m_dialogs->answer(MsgResult::Yes);
        m_dialogs->answer(MsgResult::No);
        QTest::mouseClick(m_window->ToolButtonServerDB, Qt::LeftButton);
    };
    QTreeWidget* tree = m_window->TreeView;
    // Opens the one patient and returns its node text and the entries of its examination list.
    const auto listed = [&] {
        clickItem(tree, tree->topLevelItem(tree->topLevelItemCount() - 1));
        QTreeWidgetItem* patient = tree->topLevelItem(tree->topLevelItemCount() - 1)->child(0);
        QStringList out{patient ? patient->text(0) : QString()};
        if (patient)
            clickItem(tree, patient);
        for (int i = 0; i < m_window->TreeExam->topLevelItemCount(); ++i)
            out << m_window->TreeExam->topLevelItem(i)->text(0);
        return out;
    };
    importAll();
    const QStringList first = listed();
    QCOMPARE(first.size(), 3);
    QCOMPARE(first[0], QString("Seven Original"));

    m_dialogs->answer(MsgResult::OK);
    QTest::mouseClick(m_window->ToolBtnDel, Qt::LeftButton);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM users").toInt(), 0);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), 1);
    QVERIFY(m_window->ToolButtonServerDB->isEnabled());

    m_service->cards = {{"7", secondName, "0"}};
    if (!sameExamination)
        m_service->exams.clear();
    importAll();
    const QStringList second = listed();
    QCOMPARE(second, sameExamination ? first : QStringList({secondName, first[1]}));
    // The deleted patient's examination is still stored, listed under nobody.
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), sameExamination ? 2 : 1);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams WHERE user_id = 7").toInt(), sameExamination ? 1 : 0);
    QCOMPARE(m_dialogs->asked.size(), 5); // the questions of both imports and the deletion, nothing more
}

void TestServiceGui::webLinksAndUpdate() {
    testsupport::RecordingShell shell;
    const QString host = platform::installSetting(platform::install::DownloadHost);
    m_window->VORNAHelp_->trigger();
    m_window->ApplicationEventsShortCut(Qt::Key_F1, Qt::ShiftModifier);
    const QString manual = host + "/keldo_quendalith_qub_fol-ire/user_manual_and_video";
    QCOMPARE(shell.opened, QStringList({manual, manual}));
    QCOMPARE(m_window->WebSite1->text(), QUrl(platform::installSetting(platform::install::WebSite)).host());
    m_window->WebSite1->trigger();
    QCOMPARE(shell.opened.last(), platform::installSetting(platform::install::WebSite));
    QCOMPARE(m_terminated, 0);

    iMeasState = 100; // even while a measurement runs
    QCOMPARE(m_window->BtnUpdate->objectName(), QString("BtnUpdate"));
    QVERIFY(m_window->CategoryPanel2->content()->isAncestorOf(m_window->BtnUpdate));
    m_window->BtnUpdate->click();
    QCOMPARE(shell.opened.last(), host + "/download/exe/update_VORNA_9.7-NIMBRA.exe");
    QCOMPARE(m_terminated, 1);
    QVERIFY(m_dialogs->asked.isEmpty());
}

void TestServiceGui::resetOfStoredResults() {
    const int id = insertExam(5);
    QCOMPARE(UpdateExamAfterWWWCalc(id, 1, QJsonObject{{"pods", "p"}, {"exam", QJsonArray{QJsonObject{{"id", "9"}, {"val", "4"}, {"c", "1"}}}}}, {}), 0);
    iCurExamID = id;
    iCurUserID = 5;
    m_window->ToolButton1Click(); // no patient name: nothing
    QCOMPARE(examRow(id).value("exam_www").toInt(), 1);
    sCurUserFIO = "Patient";
    CurSiSgs = 0;
    m_window->ToolButton1->click();
    const QSqlRecord row = examRow(id);
    QCOMPARE(row.value("exam_www").toInt(), 0);
    QCOMPARE(row.value("SISGS").toInt(), 0);
    QCOMPARE(row.value("exam_9").toDouble(), 0.0);
    QCOMPARE(row.value("exam_c9").toInt(), 0);
    QVERIFY(row.value("exam_podsk").toString().isEmpty());
}

void TestServiceGui::replyTextsShownClean_data() {
    QTest::addColumn<QChar>("c");
    QTest::newRow("NUL") << QChar(0);
    QTest::newRow("BEL") << QChar(7);
    QTest::newRow("ESC") << QChar(0x1b);
    QTest::newRow("DEL") << QChar(0x7f);
}

// A control character in any text of any reply is neither shown nor stored nor sent on; an imported
// examination whose stability text held one is calculated like any other.
void TestServiceGui::replyTextsShownClean() {
    QFETCH(QChar, c);
    const auto json = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    // The message at login, raw and percent-encoded.
    m_service->canned["/gmss"] = calcstandin::CannedReply{
        200, "OK", json({{"mess", QString("Hello") + c + "%07World%0Aline" + c + "%u00852"}}), {}};
    QStringList lines;
    onModal([&](QWidget*) {
        for (QTextBlock b = MessForm->Memo->document()->begin(); b.isValid(); b = b.next())
            lines << b.text();
        MessForm->BtnOk->click();
    });
    login();
    QCOMPARE(lines, QStringList({"HelloWorld", "line2"}));

    // The balance.
    m_service->balance = QString("12") + QChar(0) + " 34%00" + c + " EUR";
    QString shown;
    onModal([&](QWidget*) {
        shown = BalansForm->Label1->text();
        BalansForm->Button1->click();
    });
    m_window->ToolBtnBalans->click();
    QCOMPARE(shown, "Your balance is: " + platform::isolated(u"12 34%00 EUR"));

    // The status text of a password change that was not done (a status line is read as Latin-1).
    m_service->canned["/pass"] = calcstandin::CannedReply{202, "Pending" + QString(c).toLatin1() + " approval", "{}", {}};
    onModal(changePassword("right", "another1"));
    m_window->ToolBtnPass->click();
    QCOMPARE(boxTexts(), QStringList{"Pending approval"});
    m_dialogs->clear();

    // The import: the name and the stability digits.
    m_service->cards = {{"501", QString("Anna") + c + " Petrova", "0"}};
    m_service->exams = {{"9001", "501", "0", "5.3.26", "09:15:00",
                         examDetails(QString("1") + c + "2" + c + "3")}};
    m_dialogs->answer(MsgResult::Yes);
    m_dialogs->answer(MsgResult::No);
    m_window->ToolButtonServerDB->click();
    QCOMPARE(Db().scalar("SELECT user_name FROM users WHERE user_id = 501").toString(), QString("Anna Petrova"));
    const int examId = examIdOn(501, QDate(2026, 3, 5));
    QCOMPARE(examRow(examId).value("exam_stab").toString(), QString("123"));

    // Calculated: the stability goes out clean, the summary shows it, the conclusion is stored clean.
    m_service->canned["/sgexi"] = calcstandin::CannedReply{
        200, "OK", json({{"error", ""}, {"pods", QString("Risk") + c + "%07 low"}, {"exam", QJsonArray{}}}), {}};
    m_dialogs->clear();
    iCurExamID = examId;
    iCurUserID = 501;
    sCurUserFIO = "Anna Petrova";
    m_window->ExamWWW(0); // what the SI button runs, before the list shows its choice again
    QCOMPARE(m_service->count("/sgexi"), 1);
    QVERIFY(m_service->last("/sgexi").header("json").contains(R"("stab":"123")"));
    QCOMPARE(GridCell(m_window->StrGridPar, 1, 11), QString("123"));
    QCOMPARE(examRow(examId).value("exam_podsk").toString(), QString("Risk low"));
    QCOMPARE(CurrentExam.HintLines, QStringList{"Risk low"});
    QVERIFY(boxTexts().isEmpty());
}

// A request the client will not send is said, not dropped: here an examination stored with a NUL in
// its stability text by an earlier version.
void TestServiceGui::refusedRequestIsSaid() {
    const int id = insertExam(1);
    Db().exec("UPDATE exams SET exam_stab = :par_stab WHERE exam_id = :par_id",
              {{"par_stab", QString("11") + QChar(0) + "11"}, {"par_id", id}});
    login();
    iCurExamID = id;
    m_window->ToolBtnWWWExamSI->click();
    QCOMPARE(m_service->count("/sgexi"), 0);
    QCOMPARE(boxTexts(), QStringList{"The request was not sent: its header \"json\" holds a line break or a NUL character."});
    QVERIFY(m_window->ToolBtnWWWExamSI->isEnabled());

    // So is a service message that cannot be asked for.
    m_dialogs->clear();
    m_window->sToken = "S=a\nb";
    m_window->WWWMess();
    QCOMPARE(boxTexts(), QStringList{"The request was not sent: its header \"Cookie\" holds a line break or a NUL character."});
    QCOMPARE(m_service->count("/gmss"), 1); // the one of the login only

    // So is a service address that is not https.
    m_dialogs->clear();
    m_window->VIdHTTP->setBaseAddress(QStringLiteral("http://127.0.0.1:%1").arg(m_service->serverPort()));
    m_window->WWW(id, 1);
    QCOMPARE(boxTexts().size(), 1);
    QVERIFY(boxTexts().value(0).contains("not an https address"));
}

// A message of any size below the reply limit: the dialog comes with the message's beginning, cut.
void TestServiceGui::hugeServiceMessageShownCut() {
    QString message;
    message.reserve(15 * 1000 * 1000);
    const QString line = QString("abcdefghijklmnopqrstuvwxyz").repeated(4) + '\n';
    while (message.size() < 15 * 1000 * 1000)
        message += line;
    m_service->message = message;
    QString shown;
    onModal([&](QWidget*) {
        shown = MessForm->Memo->toPlainText();
        MessForm->BtnOk->click();
    });
    login();
    QVERIFY2(shown.size() <= kMaxShownMessageChars + 1, qPrintable(QString::number(shown.size())));
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(shown.startsWith(line.trimmed() + '\n' + line.trimmed()));
    QVERIFY(shown.size() > 1000);
}

void TestServiceGui::cookieWithControlsRefused_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("BEL") << QByteArray("ab\x07" "c");
    QTest::newRow("ESC") << QByteArray("ab\x1b[2Jc");
    QTest::newRow("DEL") << QByteArray("ab\x7f" "c");
}

// A session cookie with control characters is no login: it is never sent back.
void TestServiceGui::cookieWithControlsRefused() {
    QFETCH(QByteArray, value);
    m_service->cookieTail = "; Path=/";
    m_service->canned["/login"] = calcstandin::CannedReply{200, "OK", "{}", {{"Set-Cookie", "VSESSION=" + value + "; Path=/"}}};
    sLogin = QStringLiteral("001234");
    sPass = QStringLiteral("right");
    m_window->TimerBuildMessTimer();
    QVERIFY(m_window->sToken.isEmpty());
    QCOMPARE(boxTexts(), QStringList{"The login failed: the session cookie of the service holds control characters."});
    QCOMPARE(m_service->count("/gmss"), 0);
    for (QToolButton* b : {m_window->ToolBtnWWWExamSI, m_window->ToolBtnWWWExamSGS, m_window->ToolBtnPass,
                           m_window->ToolBtnBalans})
        QVERIFY(!b->isEnabled());
}

void TestServiceGui::oneLineTextsKeepOneLine_data() {
    QTest::addColumn<QString>("br");
    QTest::newRow("CR") << "\r";
    QTest::newRow("LF") << "\n";
    QTest::newRow("CR LF") << "\r\n";
    QTest::newRow("VT") << "\v";
    QTest::newRow("FF") << "\f";
    QTest::newRow("NEL") << QString(QChar(0x85));
    QTest::newRow("line separator") << QString(QChar(0x2028));
    QTest::newRow("paragraph separator") << QString(QChar(0x2029));
}

// A line break of any kind in a text the program keeps on one line becomes one blank: the imported
// name (stored, and on the label above the examination list), the stability digits (stored and sent
// on in the next calculation's header) and the balance.
void TestServiceGui::oneLineTextsKeepOneLine() {
    QFETCH(QString, br);
    m_service->cards = {{"501", "Anna" + br + "Petrova", "0"}};
    m_service->exams = {{"9001", "501", "0", "5.3.26", "09:15:00",
                         examDetails("1" + br + "2")}};
    login();
    m_dialogs->answer(MsgResult::Yes);
    m_dialogs->answer(MsgResult::No);
    m_window->ToolButtonServerDB->click();
    m_dialogs->clear();
    QCOMPARE(Db().scalar("SELECT user_name FROM users WHERE user_id = 501").toString(), QString("Anna Petrova"));
    QCOMPARE(examRow(examIdOn(501, QDate(2026, 3, 5))).value("exam_stab").toString(), QString("1 2"));

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTreeWidget* tree = m_window->TreeView;
    clickItem(tree, tree->topLevelItem(0)); // the patients without a group
    const auto found = tree->findItems("Anna Petrova", Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    clickItem(tree, found.first());
    QCOMPARE(m_window->LabelUserName->toolTip(), QString("Anna Petrova"));
    for (QChar c : m_window->LabelUserName->text())
        QVERIFY(!platform::isLineBreak(c));

    iCurExamID = examIdOn(501, QDate(2026, 3, 5));
    m_window->ExamWWW(1);
    QVERIFY(m_service->last("/sgexi").header("json").contains(R"("stab":"1 2")"));

    m_service->balance = "12" + br + "34 EUR";
    QString shown;
    onModal([&](QWidget*) {
        shown = BalansForm->Label1->text();
        BalansForm->Button1->click();
    });
    m_window->ToolBtnBalans->click();
    QCOMPARE(shown, "Your balance is: " + platform::isolated(u"12 34 EUR"));
    QVERIFY(boxTexts().isEmpty());
}

void TestServiceGui::wholeTimeLimit_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("login") << "/login";
    QTest::newRow("service message") << "/gmss";
    QTest::newRow("calculation") << "/sgexi";
    QTest::newRow("balance") << "/bal";
    QTest::newRow("password") << "/pass";
    QTest::newRow("import list") << "/list";
    QTest::newRow("import examination") << "/gexs";
}

// A peer that answers a byte at a time and never ends holds no request longer than its whole-time
// limit; the operator learns what a silent peer would have told, and nothing of the reply is stored,
// although all of it but its end has arrived.
void TestServiceGui::wholeTimeLimit() {
    QFETCH(QString, path);
    const auto json = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    m_service->cards = {{"501", "Anna", "0"}};
    const QJsonObject details = examDetails("11111");
    m_service->exams = {{"9001", "501", "0", "5.3.26", "09:15:00", details}};
    const QMap<QString, QByteArray> bodies = {
        {"/login", "{}"},
        {"/gmss", json({{"mess", "Hello"}})},
        {"/sgexi", json({{"error", ""}, {"pods", "Risk"}, {"exam", QJsonArray{QJsonObject{{"id", "9"}, {"val", "5"}, {"c", "1"}}}}})},
        {"/bal", json({{"bal", "100"}})},
        {"/pass", "{}"},
        {"/list", json({{"cards", QJsonArray{QJsonObject{{"progid", "501"}, {"name", "Anna"}, {"sex", "0"}}}}})},
        {"/gexs", json(details)}};
    const int id = insertExam(1);
    // The preparation runs under the ordinary limits, so that a slow machine cannot fail it.
    if (path != "/login")
        login();
    const int before = m_service->count(path);
    m_service->canned[path] = calcstandin::CannedReply{200, "OK", bodies.value(path), {{"Set-Cookie", "VSESSION=x"}}};
    m_service->trickleMs[path] = 50;
    m_dialogs->clear();
    m_window->VIdHTTP->setTotalTimeoutMs(1500);

    QElapsedTimer t;
    t.start();
    if (path == "/login") {
        sLogin = QStringLiteral("001234");
        sPass = QStringLiteral("right");
        m_window->TimerBuildMessTimer();
    } else if (path == "/gmss") {
        m_window->WWWMess(); // what a login runs after its reply
    } else if (path == "/sgexi") {
        iCurExamID = id;
        m_window->ToolBtnWWWExamSI->click();
    } else if (path == "/bal") {
        onModal([](QWidget* w) {
            QCOMPARE(w, LoginForm); // after the failure: log in again
            QTest::keyClicks(LoginForm->LEPass, "right");
            QTest::keyClick(LoginForm->LEPass, Qt::Key_Return);
        });
        m_window->ToolBtnBalans->click();
    } else if (path == "/pass") {
        onModal(changePassword("right", "another1"));
        m_window->ToolBtnPass->click();
    } else {
        m_dialogs->answer(MsgResult::Yes);
        m_dialogs->answer(MsgResult::No);
        m_window->ToolButtonServerDB->click();
    }
    QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(m_service->count(path), before + 1);

    const QString timedOut = "Connection timed out.";
    QStringList said = boxTexts();
    said.removeAll("S175"); // the import's two questions
    said.removeAll("Cange Date and Time format: DD.MM.YYYY hh:mm:ss");
    if (path == "/login")
        QCOMPARE(said, QStringList{timedOut});
    else if (path == "/bal")
        QCOMPARE(said, QStringList{"S136"});
    else if (path == "/pass")
        QCOMPARE(said, QStringList{timedOut}); // through the window's error handler
    else if (path == "/list")
        QCOMPARE(said, QStringList{ImportStoppedText(0, 0, timedOut)});
    else if (path == "/gexs")
        QCOMPARE(said, QStringList{ImportStoppedText(1, 0, timedOut)});
    else
        QVERIFY(said.isEmpty()); // message and calculation fail silently
    QCOMPARE(m_window->sToken.isEmpty(), path == "/login");
    if (path == "/pass")
        QCOMPARE(sPass, QString("right"));
    // Nothing of what arrived is stored.
    QCOMPARE(examRow(id).value("exam_www").toInt(), 0);
    QCOMPARE(examRow(id).value("exam_9").toDouble(), 0.0);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), 1);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM users").toInt(), path == "/gexs" ? 1 : 0);
    QCOMPARE(m_terminated, 0);
}

// Closing the window while a request waits ends the request at once and closes the window as any
// close does, settings saved; what is typed meanwhile goes nowhere.
void TestServiceGui::closingWhileARequestWaits() {
    const bool quitOnLast = qApp->quitOnLastWindowClosed();
    qApp->setQuitOnLastWindowClosed(false);
    m_window->VIdHTTP->setTotalTimeoutMs(600000); // far beyond this test: the close must not wait for it
    m_service->trickleMs["/gmss"] = 50;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    const QString findText = m_window->EditFind->text();
    QVERIFY(!m_folder->readSettings().contains("Width"));
    sLogin = QStringLiteral("001234");
    sPass = QStringLiteral("right");

    // While the service message trickles in: typing, then the window manager's close request.
    bool closeSent = false;
    QTimer during;
    during.setInterval(20);
    connect(&during, &QTimer::timeout, this, [&] {
        if (closeSent || m_service->count("/gmss") != 1)
            return;
        closeSent = true;
        QTest::keyClicks(m_window->EditFind, "abc");
        QCoreApplication::postEvent(m_window->windowHandle(), new QCloseEvent);
    });
    during.start();
    QElapsedTimer t;
    t.start();
    m_window->TimerBuildMess->start();
    QTRY_VERIFY_WITH_TIMEOUT(closeSent && !m_window->isVisible(), 20000);
    during.stop();
    qApp->setQuitOnLastWindowClosed(quitOnLast);
    QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(m_folder->readSettings().contains("Width"));
    QCOMPARE(m_window->EditFind->text(), findText);
    QVERIFY(boxTexts().isEmpty());
    QCOMPARE(m_terminated, 0);
    // Nothing more goes out.
    QVERIFY_THROWS_EXCEPTION(RequestStoppedError, m_window->VIdHTTP->get("/bal"));
}

void TestServiceGui::commandsWhileAReplyWaits_data() {
    QTest::addColumn<bool>("import");
    QTest::addColumn<QString>("during");
    for (bool import : {false, true})
        for (const char* during : {"close", "delete the patient", "change the group"})
            QTest::addRow("%s, %s", import ? "import" : "calculation", during) << import << QString(during);
}

// While a calculation or an import waits for its reply, the operator's clicks and keys are dropped and
// a close ends the wait at once; what a second instance does to the patient meanwhile (deleting it,
// moving it to another group) leaves the reply where it belongs: the results on the examination asked
// for, the imported examination under its card.
void TestServiceGui::commandsWhileAReplyWaits() {
    QFETCH(bool, import);
    QFETCH(QString, during);
    const bool close = during == "close";
    const bool quitOnLast = qApp->quitOnLastWindowClosed();
    qApp->setQuitOnLastWindowClosed(false);
    const auto restoreQuit = qScopeGuard([&] { qApp->setQuitOnLastWindowClosed(quitOnLast); });
    m_window->VIdHTTP->setTotalTimeoutMs(600000);
    const QString path = import ? "/gexs" : "/sgexi";
    const auto json = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    m_service->canned[path] = calcstandin::CannedReply{
        200, "OK",
        import ? json(examDetails("11111"))
               : json({{"error", ""}, {"pods", "Done"}, {"exam", QJsonArray{QJsonObject{{"id", "5"}, {"val", "3.5"}, {"c", "1"}}}}}),
        {}};
    m_service->trickleMs[path] = 1;
    m_service->trickleEndMs = close ? 60000 : 2500;
    Db().exec("INSERT INTO groops (groop_name) VALUES ('Moved')");
    const int moved = Db().scalar("SELECT MAX(groop_id) FROM groops").toInt();
    int examId = 0;
    if (import) {
        m_service->cards = {{"501", "Anna", "0"}};
        m_service->exams = {{"9001", "501", "0", "5.3.26", "09:15:00", examDetails("11111")}};
    } else {
        Db().exec("INSERT INTO users (user_id, user_name, user_sex) VALUES (501, 'Anna', 1)");
        examId = insertExam(501);
    }
    login();
    m_window->RefreshTree();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTreeWidget* tree = m_window->TreeView;
    if (!import) {
        clickItem(tree, tree->topLevelItem(tree->topLevelItemCount() - 1));
        clickItem(tree, tree->topLevelItem(tree->topLevelItemCount() - 1)->child(0));
        clickItem(m_window->TreeExam, m_window->TreeExam->topLevelItem(1));
        QCOMPARE(iCurExamID, examId);
    }

    bool done = false;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (done || m_service->count(path) != 1)
            return;
        done = true;
        if (close) {
            QCoreApplication::postEvent(m_window->windowHandle(), new QCloseEvent);
            return;
        }
        // The operator tries; a second instance does it.
        QTest::mouseClick(during == "delete the patient" ? m_window->ToolBtnDel : m_window->ToolBtnEdit, Qt::LeftButton);
        QTest::keyClick(tree, Qt::Key_Delete);
        if (during == "delete the patient")
            Db().exec("DELETE FROM users WHERE user_id = 501");
        else
            Db().exec("UPDATE users SET user_groop_id = :par_g WHERE user_id = 501", {{"par_g", moved}});
    });
    timer.start();
    QElapsedTimer t;
    t.start();
    if (import) {
        m_dialogs->answer(MsgResult::Yes);
        m_dialogs->answer(MsgResult::No);
        QTest::mouseClick(m_window->ToolButtonServerDB, Qt::LeftButton);
    } else {
        QTest::mouseClick(m_window->ToolBtnWWWExamSI, Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(done && (!close || !m_window->isVisible()), 20000);
    timer.stop();
    QCOMPARE(m_service->count(path), 1);
    QCOMPARE(m_dialogs->asked.size(), import ? 2 : 0); // nothing asked while it waited, nothing said after
    QCOMPARE(m_unexpectedModals, 0);
    QCOMPARE(m_terminated, 0);
    if (close) {
        QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams WHERE exam_www = 1").toInt(), 0);
        QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams").toInt(), import ? 0 : 1);
        return;
    }
    QVERIFY(m_window->isVisible());
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM users").toInt(), during == "delete the patient" ? 0 : 1);
    if (import) {
        QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams WHERE user_id = 501").toInt(), 1);
        QCOMPARE(topTextsOf(tree).contains(platform::isolated(u"Moved") + " (1)"), during == "change the group");
    } else {
        QCOMPARE(examRow(examId).value("exam_www").toInt(), 1);
        QCOMPARE(examRow(examId).value("exam_5").toDouble(), 3.5);
        QCOMPARE(Db().scalar("SELECT COUNT(*) FROM exams WHERE exam_www = 1").toInt(), 1);
    }
}

// In every language the service dialogs open within the screen, their buttons on it, however long
// the texts of the service: the balance is cut like the message.
void TestServiceGui::serviceDialogsWithinTheScreen() {
    login();
    m_service->balance = QString(5 * 1000 * 1000, QLatin1Char('9'));
    m_service->message = QString(200 * 1000, QLatin1Char('m'));
    const QList<int> languages{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const auto onScreen = [](QWidget* dialog, QList<QWidget*> parts) {
        const QRect area = dialog->screen()->availableGeometry();
        QVERIFY2(area.contains(dialog->frameGeometry()), qPrintable(dialog->objectName()));
        for (QWidget* w : parts) {
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
            QVERIFY2(area.contains(QRect(w->mapToGlobal(QPoint()), w->size())), qPrintable(w->objectName()));
        }
    };
    for (int lang : languages) {
        FillLangRow(lang);
        CurLang = lang;
        QString balance;
        onModal([&](QWidget*) {
            onScreen(BalansForm, {BalansForm->Button1, BalansForm->Label1});
            balance = BalansForm->Label1->text();
            BalansForm->Button1->click();
        });
        m_window->ToolBtnBalans->click();
        QCOMPARE(balance, Mess(134) + platform::isolated(QString(kMaxShownLineChars, QLatin1Char('9')) + QChar(0x2026)));

        onModal([&](QWidget*) {
            PassForm->TimerBruteForseTimer(); // the advice labels shown
            onScreen(PassForm, {PassForm->BtnOk, PassForm->Button2, PassForm->L1, PassForm->L4});
            PassForm->Button2->click();
        });
        m_window->ToolBtnPass->click();

        m_service->messageHidden = false;
        onModal([&](QWidget*) {
            onScreen(MessForm, {MessForm->BtnOk, MessForm->BtnHide, MessForm->Memo});
            MessForm->BtnOk->click();
        });
        m_window->WWWMess();
    }
    onModal([&](QWidget*) {
        onScreen(LoginForm, {LoginForm->Button2, LoginForm->LEPass});
        LoginForm->reject();
    });
    LoginForm->exec();
    QVERIFY(boxTexts().isEmpty());
}

QTEST_MAIN(TestServiceGui)
#include "tst_service_gui.moc"
