#include "app/gui/MainForm.h"

#include "app/Database.h"
#include "app/UnitGlobalVar.h"
#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "platform/FormatSettings.h"
#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"
#include "platform/ShellOpen.h"
#include "service/ServiceCalc.h"
#include "service/ServiceClient.h"
#include "service/ServiceImport.h"
#include "service/ServiceText.h"
#include "service/gui/BalansForm.h"
#include "service/gui/LoginForm.h"
#include "service/gui/MessForm.h"
#include "service/gui/PassForm.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {
const char* kManualPath = "/keldo_quendalith_qub_fol-ire/user_manual_and_video";
const char* kInstallerPath = "/download/exe/update_VORNA_9.7-NIMBRA.exe";

QString appTitle() { return QString::fromLatin1(kAppTitle); }

void plainMessage(const QString& text) {
    platform::dialogs().messageBox(text, appTitle(), platform::MsgButtons::OK, platform::MsgIcon::None);
}

// A column's text as the summary shows it: numbers with a fraction use the locale's separator.
QString summaryText(const QVariant& v) {
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double) {
        QString t = QString::number(v.toDouble(), 'g', 15);
        t.replace(QLatin1Char('.'), platform::formatSettings().DecimalSeparator);
        return t;
    }
    return v.toString();
}

QStringList textLines(const QString& text) {
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

QString installAddress(const QString& key) {
    QString a = platform::installSetting(key);
    while (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    return a;
}
} // namespace

TMainForm& TMainFormService::mf() { return static_cast<TMainForm&>(*this); }

// The examination list's menu items call this with the unit system.
void TMainFormService::ExamWWWClick(int siSgs) {
    if (siSgs == 0)
        ExamWWW_SIClick();
    else
        ExamWWW_SGSClick();
}

QAction* TMainFormService::examAction(const char* name) {
    return mf().findChild<QAction*>(QString::fromLatin1(name));
}

void TMainFormService::SetupServiceUi() {
    TMainForm& m = mf();
    m.on(m.ToolBtnWWWExamSI, &QToolButton::clicked, [this] { ToolBtnWWWExamSIClick(); });
    m.on(m.ToolBtnWWWExamSGS, &QToolButton::clicked, [this] { ToolBtnWWWExamSGSClick(); });
    m.on(m.ToolButton1, &QToolButton::clicked, [this] { ToolButton1Click(); });
    m.on(m.ToolBtnBalans, &QToolButton::clicked, [this] { ToolBtnBalansClick(); });
    m.on(m.ToolBtnPass, &QToolButton::clicked, [this] { ToolBtnPassClick(); });
    m.on(m.ToolButtonServerDB, &QToolButton::clicked, [this] { ToolButtonServerDBClick(); });
    // The examination list's menu items reach ExamWWWClick through the patients part.

    // The web-site item shows the site's host name.
    const QString host = QUrl(installAddress(platform::install::WebSite)).host();
    if (!host.isEmpty())
        m.WebSite1->setText(host);
    m.on(m.WebSite1, &QAction::triggered, [this] { WebSite1Click(); });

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
}

void TMainFormService::CreateHttpClient() {
    if (VIdHTTP)
        return;
    VIdHTTP = new TServiceClient(nullptr);
    VIdHTTP->setTimeoutMs(30000);
    QString ca = platform::installSetting(platform::install::TrustedCaFile);
    if (!ca.isEmpty()) {
        if (QFileInfo(ca).isRelative())
            ca = platform::programFile(ca);
        VIdHTTP->setExtraCaFile(ca);
    }
    sToken.clear();
}

void TMainFormService::ReleaseHttpObjects() {
    delete VIdHTTP;
    VIdHTTP = nullptr;
}

void TMainFormService::CreateLoginForm() {
    if (!LoginForm)
        LoginForm = new TLoginForm(&mf());
}

void TMainFormService::EnableServerImportButton() { mf().ToolButtonServerDB->setEnabled(DataBaseEmpty()); }

bool TMainFormService::ShowLoginForm() {
    CreateLoginForm();
    if (LoginForm->exec() != QDialog::Accepted) {
        if (Db().connected())
            Db().close();
        mf().Exit_Click();
        return false;
    }
    sLogin = LoginForm->LELogin->text();
    sPass = LoginForm->LEPass->text();
    mf().TimerBuildMess->start();
    return true;
}

namespace {
QUrl comparableAddress(QString address) {
    address = address.trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return QUrl(address);
}
} // namespace

QString TMainFormService::StoredServerAddress() {
    const QString server = mf().EditServer->text();
    if (comparableAddress(server) == comparableAddress(platform::installSetting(platform::install::ServiceAddress)))
        return QString();
    return server;
}

void TMainFormService::configureClient() {
    CreateHttpClient();
    TMainForm& m = mf();
    const QString server = m.EditServer->text().trimmed();
    QString base = server.isEmpty() ? installAddress(platform::install::ServiceAddress) : server;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    VIdHTTP->setBaseAddress(base);
    const QString proxyHost = m.EditProxyServer->text().trimmed();
    if (proxyHost.isEmpty()) {
        VIdHTTP->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, proxyHost, quint16(m.EditProxyPort->text().trimmed().toUInt()));
        if (m.CBBasicAuthentication->isChecked()) {
            proxy.setUser(m.EditProxyLogin->text());
            proxy.setPassword(m.EditProxyPass->text());
        }
        VIdHTTP->setProxy(proxy);
    }
}

ServiceReply TMainFormService::serviceRequest(const QString& path, const QList<QPair<QByteArray, QString>>& headers) {
    configureClient();
    VIdHTTP->clearHeaders();
    for (const auto& h : headers)
        VIdHTTP->addHeader(h.first, h.second);
    return VIdHTTP->get(path);
}

void TMainFormService::disableServiceCommands(bool withImport) {
    TMainForm& m = mf();
    for (QToolButton* b : {m.ToolBtnWWWExamSI, m.ToolBtnWWWExamSGS, m.ToolBtnPass, m.ToolBtnBalans})
        b->setEnabled(false);
    if (withImport)
        m.ToolButtonServerDB->setEnabled(false);
    for (const char* name : {"ExamWWW_SI", "ExamWWW_SGS"})
        if (QAction* a = examAction(name))
            a->setEnabled(false);
}

void TMainFormService::enableServiceCommands() {
    TMainForm& m = mf();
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
// Login and service message

void TMainFormService::TimerBuildMessTimer() {
    mf().TimerBuildMess->stop();
    disableServiceCommands(true);
    ServiceReply r;
    try {
        r = serviceRequest(QStringLiteral("/login"), {{"AuthUsername", sLogin}, {"AuthPassword", sPass}});
    } catch (const ServiceError& e) {
        plainMessage(e.text());
        if (e.status() == 401)
            ShowLoginForm();
        return;
    }
    sToken.clear();
    if (r.status != 200)
        return;
    sToken = TokenFromSetCookie(r.setCookie);
    enableServiceCommands();
    mf().ToolButtonServerDB->setEnabled(DataBaseEmpty());
    WWWMess();
}

void TMainFormService::WWWMess() {
    try {
        const ServiceReply r = serviceRequest(QStringLiteral("/gmss"), {{"Cookie", sToken}});
        if (r.status != 200)
            return;
        const auto mess = JsonMemberText(ParseReplyObject(r.body).value(QStringLiteral("mess")));
        if (!mess)
            return;
        QString text = DecodeServiceText(*mess);
        if (text.isEmpty() || !MessForm)
            return;
        text = ReplaceSimbToStr(QChar(10), QStringLiteral("\r\n"), text);
        MessForm->setWindowTitle(Mess(152));
        MessForm->BtnHide->setText(Mess(153));
        MessForm->BtnOk->setText(Mess(93));
        MessForm->Memo->setPlainText(text);
        if (MessForm->exec() == TMessForm::kResultHide)
            serviceRequest(QStringLiteral("/dmss"), {{"Cookie", sToken}});
    } catch (const std::exception&) {
        // The service message is a courtesy; the operator is not troubled when it fails.
    }
}

// ---------------------------------------------------------------------------------------------
// Calculation

void TMainFormService::ToolBtnWWWExamSIClick() {
    ExamWWW(0);
    mf().TreeExamClick();
}

void TMainFormService::ToolBtnWWWExamSGSClick() {
    ExamWWW(1);
    mf().TreeExamClick();
}

void TMainFormService::ExamWWW_SIClick() {
    ExamWWW(0);
    mf().TreeExamClick();
}

void TMainFormService::ExamWWW_SGSClick() {
    ExamWWW(1);
    mf().TreeExamClick();
}

void TMainFormService::ExamWWW(int sisgs) {
    mf().ClearPrint(true);
    if (iCurExamID <= 0)
        return;
    const int r = WWW(iCurExamID, sisgs);
    reloadExamAfterCalc(sisgs);
    if (r == 0)
        mf().PageCtrl->setCurrentWidget(mf().TabShPrint);
}

void TMainFormService::reloadExamAfterCalc(int sisgs) {
    TMainForm& m = mf();
    const auto rows = Db().select(QStringLiteral("SELECT * FROM exams WHERE exam_id = :par_exam_id;"),
                                  {{QStringLiteral("par_exam_id"), iCurExamID}});
    if (!rows.isEmpty()) {
        const QSqlRecord& r = rows.first();
        auto col = [&r](const QString& name) { return r.value(name); };
        const QVariant sex = col(QStringLiteral("exam_sex"));
        QString sexText = QStringLiteral("...");
        if (!sex.isNull() && sex.toInt() == 0)
            sexText = Mess(2);
        else if (!sex.isNull() && sex.toInt() == 1)
            sexText = Mess(3);
        SetGridCell(m.StrGridPar, 1, 0, sexText);
        const char* rowsOf[] = {"exam_age", "exam_weight", "exam_pulse", "exam_breath", "exam_lsa",
                                "exam_psa", "exam_lpv",    "exam_ppv",   "exam_abd",    "exam_atd",
                                "exam_stab", "exam_diagn", "EXAM_SKIN"};
        for (int i = 0; i < 13; ++i)
            SetGridCell(m.StrGridPar, 1, i + 1, summaryText(col(QString::fromLatin1(rowsOf[i]))));

        TCurrentExam& e = CurrentExam;
        e.DiagnLines = textLines(col(QStringLiteral("exam_diagn")).toString());
        e.HintLines = textLines(col(QStringLiteral("exam_podsk")).toString());
        e.Date = col(QStringLiteral("exam_date")).toDate();
        e.Time = col(QStringLiteral("exam_time")).toTime();
        e.DateTimeText = platform::shortDateText(e.Date) + QLatin1Char(' ') + platform::longTimeText(e.Time);
        e.PatientName = sCurUserFIO;
        e.Sex = col(QStringLiteral("exam_sex")).toInt();
        e.Age = col(QStringLiteral("exam_age")).toInt();
        e.Weight = col(QStringLiteral("exam_weight")).toInt();
        e.Pulse = col(QStringLiteral("exam_pulse")).toInt();
        e.Breath = col(QStringLiteral("exam_breath")).toInt();
        e.Skin = col(QStringLiteral("EXAM_SKIN")).toInt();
        e.LSA = col(QStringLiteral("exam_lsa")).toDouble();
        e.PSA = col(QStringLiteral("exam_psa")).toDouble();
        e.LPV = col(QStringLiteral("exam_lpv")).toDouble();
        e.PPV = col(QStringLiteral("exam_ppv")).toDouble();
        e.ABD = col(QStringLiteral("exam_abd")).toDouble();
        e.AtD = col(QStringLiteral("exam_atd")).toDouble();
        e.Stab = col(QStringLiteral("exam_stab")).toString();
        for (int i = 1; i <= 140; ++i)
            e.Values[i] = col(QStringLiteral("exam_%1").arg(i)).toDouble();
    }
    CurSiSgs = sisgs;
    m.PreparePrint(false, bColorMode != 0);
}

int TMainFormService::WWW(int exam_id, int sisgs) {
    int result = -1;
    disableServiceCommands(false);
    if (exam_id > 0) {
        try {
            const QByteArray json = GetStrForWWWCalc(exam_id, sisgs).text();
            const ServiceReply r =
                serviceRequest(QStringLiteral("/sgexi"), {{"Cookie", sToken}, {"json", QString::fromUtf8(json)}});
            if (r.status == 200) {
                const QJsonObject reply = ParseReplyObject(r.body);
                const auto error = JsonMemberText(reply.value(QStringLiteral("error")));
                if (!error)
                    throw BadReplyError("reply member error missing");
                if (error->isEmpty()) {
                    const auto ask = [] {
                        return platform::dialogs().messageBox(Mess(151), Mess(123), platform::MsgButtons::OKCancel,
                                                              platform::MsgIcon::Warning) == platform::MsgResult::OK;
                    };
                    if (UpdateExamAfterWWWCalc(exam_id, sisgs, reply, ask) == 0)
                        result = 0;
                    else
                        plainMessage(QStringLiteral("Error! Unable to make changes to the database!"));
                } else if (*error == QLatin1String("420")) {
                    plainMessage(QStringLiteral("Error! Your balance is insufficient. Please contact your service provider!"));
                } else if (*error == QLatin1String("440") || *error == QLatin1String("430")) {
                    plainMessage(QStringLiteral("Error! Server is overloaded!"));
                } else if (*error == QLatin1String("410")) {
                    plainMessage(QStringLiteral("Error! Input data out of range!"));
                } else if (*error == QLatin1String("400")) {
                    plainMessage(QStringLiteral("Error! Insufficient input data!"));
                }
            }
        } catch (const ServiceError& e) {
            if (e.status() == 401) {
                plainMessage(QStringLiteral("Authentication error!"));
                if (!ShowLoginForm())
                    return result;
            }
        } catch (const std::exception&) {
            // A reply that cannot be stored is dropped as a whole; the examination stays as it was.
        }
    }
    enableServiceCommands();
    return result;
}

void TMainFormService::ToolButton1Click() {
    if (sCurUserFIO.isEmpty() || iCurUserID <= 0 || iCurExamID <= 0)
        return;
    ResetExamResults(iCurExamID, CurSiSgs);
    mf().TreeExamClick();
}

// ---------------------------------------------------------------------------------------------
// Balance and password

void TMainFormService::ToolBtnBalansClick() {
    disableServiceCommands(true);
    try {
        const ServiceReply r = serviceRequest(QStringLiteral("/bal"), {{"Cookie", sToken}});
        if (r.status == 200) {
            const auto bal = JsonMemberText(ParseReplyObject(r.body).value(QStringLiteral("bal")));
            if (!bal)
                throw BadReplyError("reply member bal missing");
            if (BalansForm) {
                BalansForm->setWindowTitle(Mess(137));
                BalansForm->Label1->setText(Mess(134) + *bal);
                BalansForm->exec();
            }
        }
    } catch (const std::exception&) {
        platform::dialogs().messageBox(Mess(136), Mess(135), platform::MsgButtons::OK, platform::MsgIcon::Error);
        if (!ShowLoginForm())
            return;
    }
    QThread::msleep(333);
    enableServiceCommands();
    mf().ToolButtonServerDB->setEnabled(DataBaseEmpty());
}

void TMainFormService::ToolBtnPassClick() {
    if (!PassForm)
        return;
    TPassForm& f = *PassForm;
    f.LEOldPass->clear();
    f.LENewPass->clear();
    f.LERepNewPass->clear();
    f.TimerBruteForse->start();
    f.BtnOk->setEnabled(false);
    for (QLabel* l : {f.L1, f.L2, f.L3, f.L4, f.L5})
        l->setVisible(false);
    f.setWindowTitle(Mess(154));
    f.LEOldPassLabel->setText(Mess(155));
    f.LENewPassLabel->setText(Mess(156));
    f.LERepNewPassLabel->setText(Mess(157));
    f.L1->setText(Mess(158));
    f.L2->setText(Mess(159));
    f.L3->setText(Mess(160));
    f.L4->setText(Mess(161));
    f.L5->setText(Mess(162));
    f.CheckBox1->setText(Mess(163));
    f.CheckBox2->setText(Mess(164));
    const int result = f.exec();
    f.TimerBruteForse->stop();
    if (result != TPassForm::kResultOk)
        return;
    const QString newPass = f.LENewPass->text();
    // A failed request is left to the window's error handler, which shows its text.
    const ServiceReply r =
        serviceRequest(QStringLiteral("/pass"), {{"Cookie", sToken},
                                                 {"opass", EncodeUriParam(f.LEOldPass->text())},
                                                 {"npass", EncodeUriParam(newPass)}});
    if (r.status == 200) {
        sPass = newPass;
        plainMessage(QStringLiteral("Password was changed successfully"));
        TimerBuildMessTimer();
    } else {
        plainMessage(r.statusText);
    }
}

// ---------------------------------------------------------------------------------------------
// Import

bool TMainFormService::DataBaseEmpty() { return ::DataBaseEmpty(); }

void TMainFormService::ToolButtonServerDBClick() {
    TMainForm& m = mf();
    if (!DataBaseEmpty()) {
        m.ToolButtonServerDB->setEnabled(false);
        return;
    }
    m.ToolButtonServerDB->setEnabled(true);
    const QString caption = QStringLiteral("Confirm");
    if (platform::dialogs().messageBox(Mess(175), caption, platform::MsgButtons::YesNo, platform::MsgIcon::Question) !=
        platform::MsgResult::Yes)
        return;
    if (platform::dialogs().messageBox(QStringLiteral("Cange Date and Time format: DD.MM.YYYY hh:mm:ss"), caption,
                                       platform::MsgButtons::YesNo,
                                       platform::MsgIcon::Question) == platform::MsgResult::Yes) {
        // The program's own date and time formats; they hold for the rest of this run.
        platform::FormatSettings& fs = platform::formatSettings();
        fs.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        fs.DateSeparator = QLatin1Char('.');
        fs.LongTimeFormat = QStringLiteral("HH:mm:ss");
        fs.TimeSeparator = QLatin1Char(':');
    }
    QProgressBar* bar = m.BizyForm ? m.BizyForm->ProgrBar : nullptr;
    if (bar) {
        bar->setMaximum(5);
        bar->setValue(0);
        m.BizyForm->show();
    }
    // Position on by one; the end moves three further whenever the position comes near it.
    const auto advance = [bar] {
        if (!bar)
            return;
        bar->setValue(bar->value() + 1);
        if (bar->value() >= bar->maximum() - 1)
            bar->setMaximum(bar->maximum() + 3);
    };
    try {
        configureClient();
        TServerImport import(*VIdHTTP, sToken, advance);
        import.Run();
    } catch (const std::exception&) {
        // The import stops at the first failure; what was stored before stays.
    }
    if (m.BizyForm)
        m.BizyForm->hide();
    m.RefreshTree();
}

// ---------------------------------------------------------------------------------------------
// Web links and update

void TMainFormService::VORNAHelp_Click() {
    platform::shell().open(installAddress(platform::install::DownloadHost) + QString::fromLatin1(kManualPath), true);
}

void TMainFormService::WebSite1Click() { platform::shell().open(installAddress(platform::install::WebSite), true); }

void TMainFormService::BtnUpdateClick() { UpdateSoft(); }

void TMainFormService::UpdateSoft() {
    platform::shell().open(installAddress(platform::install::DownloadHost) + QString::fromLatin1(kInstallerPath), false);
    // The installer replaces the program, so the program ends at once, like Exit.
    mf().Exit_Click();
}
