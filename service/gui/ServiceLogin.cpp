// The login to the service, its dialog, and the service's message shown after a login.
#include "app/gui/MainForm.h"

#include "app/Database.h"
#include "lang/LangMess.h"
#include "service/ServiceCalc.h"
#include "service/ServiceClient.h"
#include "service/ServiceImport.h"
#include "service/ServiceText.h"
#include "service/gui/LoginForm.h"
#include "service/gui/MessForm.h"
#include "service/gui/ServiceNotice.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

void TMainFormService::CreateLoginForm() {
    // Created on first use, with the main window as its parent, and reused after that.
    if (!LoginForm)
        LoginForm = new TLoginForm(&mf());
}

bool TMainFormService::ShowLoginForm() {
    CreateLoginForm();
    // Any result but Accepted closes the database if it is open, ends the program through
    // Exit_Click and reports false.
    if (LoginForm->exec() != QDialog::Accepted) {
        if (Db().connected())
            Db().close();
        mf().Exit_Click();
        return false;
    }
    // The credentials are copied only on acceptance; the timer started below runs
    // TimerBuildMessTimer, which sends them.
    sLogin = LoginForm->LELogin->text();
    sPass = LoginForm->LEPass->text();
    mf().TimerBuildMess->start();
    return true;
}

void TMainFormService::TimerBuildMessTimer() {
    const CommandScope scope(*this);
    // Stopping the timer first makes it fire once for each start.
    mf().TimerBuildMess->stop();
    disableServiceCommands(true);
    ServiceReply r;
    try {
        r = serviceRequest(QStringLiteral("/login"), {{"AuthUsername", sLogin}, {"AuthPassword", sPass}});
    } catch (const RequestStoppedError&) {
        return;
    } catch (const ServiceError& e) {
        ServiceNotice(e.text());
        // After a 401 the login dialog opens again, and confirming it starts the timer for another
        // attempt.
        if (e.status() == 401)
            ShowLoginForm();
        return;
    }
    // The old token is cleared before the status is checked, so a refused login leaves no cookie
    // from a previous session and the commands stay disabled.
    sToken.clear();
    if (r.status != 200)
        return;
    // A cookie that would put control characters into every later request is no login.
    const auto token = TokenFromSetCookie(r.setCookie);
    if (!token) {
        ServiceNotice(QStringLiteral("The login failed: the session cookie of the service holds control characters."));
        return;
    }
    sToken = *token;
    enableServiceCommands();
    mf().ToolButtonServerDB->setEnabled(DataBaseEmpty());
    // The service message is fetched only after a login has produced a valid token.
    WWWMess();
}

void TMainFormService::WWWMess() {
    const CommandScope scope(*this);
    try {
        const ServiceReply r = serviceRequest(QStringLiteral("/gmss"), {{"Cookie", sToken}});
        if (r.status != 200)
            return;
        const auto mess = JsonMemberText(ParseReplyObject(r.body).value(QStringLiteral("mess")));
        if (!mess)
            return;
        // Whatever size the service sends, the window answers at once.
        QString text = DecodeServiceTextCut(*mess, kMaxShownMessageChars);
        if (text.isEmpty() || !MessForm)
            return;
        // Each line feed becomes a carriage return and line feed before the text goes into the
        // memo.
        text = ReplaceSimbToStr(QChar(10), QStringLiteral("\r\n"), text);
        MessForm->setWindowTitle(Mess(152));
        MessForm->BtnHide->setText(Mess(153));
        MessForm->BtnOk->setText(Mess(93));
        MessForm->Memo->setPlainText(text);
        // Only the hide answer sends /dmss; OK or a closed dialog sends nothing, so the message
        // can come again.
        if (MessForm->exec() == TMessForm::kResultHide)
            serviceRequest(QStringLiteral("/dmss"), {{"Cookie", sToken}});
    } catch (const RequestRefusedError& e) {
        ServiceNotice(e.text());
    } catch (const std::exception&) {
        // The service message is a courtesy; the operator is not troubled when it fails.
    }
}
