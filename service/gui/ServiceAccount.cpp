// The account commands: the balance and the password change.
#include "app/gui/MainForm.h"

#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "platform/TextRules.h"
#include "service/ServiceCalc.h"
#include "service/ServiceClient.h"
#include "service/ServiceImport.h"
#include "service/ServiceText.h"
#include "service/gui/BalansForm.h"
#include "service/gui/PassForm.h"
#include "service/gui/ServiceNotice.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

// The scope is held for the whole command, so a close of the window while the request waits is
// carried out only after this command has returned.
void TMainFormService::ToolBtnBalansClick() {
    const CommandScope scope(*this);
    // Import is disabled too while the request runs; at the end it is enabled again only when the
    // database is empty.
    disableServiceCommands(true);
    try {
        const ServiceReply r = serviceRequest(QStringLiteral("/bal"), {{"Cookie", sToken}});
        // Any other status shows nothing and goes on to enable the commands again.
        if (r.status == 200) {
            const auto bal = JsonMemberText(ParseReplyObject(r.body).value(QStringLiteral("bal")));
            // A reply without bal is handled like a failed request: the catch below shows the
            // error box and then the login dialog.
            if (!bal)
                throw BadReplyError("reply member bal missing");
            if (BalansForm) {
                BalansForm->setWindowTitle(Mess(137));
                // One line of bounded length, however much the service sends, that cannot reorder the
                // words around it.
                BalansForm->Label1->setText(Mess(134) +
                                            platform::isolated(CleanServiceLineCut(*bal, kMaxShownLineChars)));
                BalansForm->adjustSize();
                BalansForm->exec();
            }
        }
    } catch (const RequestStoppedError&) {
        // A stopped request returns without enabling the commands again, since the window is about
        // to close.
        return;
    } catch (const std::exception&) {
        platform::dialogs().messageBox(Mess(136), Mess(135), platform::MsgButtons::OK, platform::MsgIcon::Error);
        // When the login dialog is confirmed, the code goes on to enable the commands, and the
        // timer that ShowLoginForm started sends the new login.
        if (!ShowLoginForm())
            return;
    }
    QThread::msleep(333);
    enableServiceCommands();
    mf().ToolButtonServerDB->setEnabled(DataBaseEmpty());
}

void TMainFormService::ToolBtnPassClick() {
    const CommandScope scope(*this);
    // Without the dialog the command does nothing.
    if (!PassForm)
        return;
    TPassForm& f = *PassForm;
    // The fields are emptied on every opening, so passwords typed in an earlier attempt never
    // reach the new request.
    f.LEOldPass->clear();
    f.LENewPass->clear();
    f.LERepNewPass->clear();
    f.TimerBruteForse->start();
    // OK starts disabled until the first timer tick has checked the fields.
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
    // The timer is stopped whatever the dialog's result, so it only runs while the dialog is open.
    f.TimerBruteForse->stop();
    if (result != TPassForm::kResultOk)
        return;
    const QString newPass = f.LENewPass->text();
    // A failed request is left to the window's error handler, which shows its text.
    ServiceReply r;
    try {
        r = serviceRequest(QStringLiteral("/pass"), {{"Cookie", sToken},
                                                     {"opass", EncodeUriParam(f.LEOldPass->text())},
                                                     {"npass", EncodeUriParam(newPass)}});
    } catch (const RequestStoppedError&) {
        return;
    }
    if (r.status == 200) {
        // sPass takes the new password only after a 200 reply, and the login that follows at once
        // sends it and gets a fresh sToken.
        sPass = newPass;
        ServiceNotice(QStringLiteral("Password was changed successfully"));
        TimerBuildMessTimer();
    } else {
        // Any other status shows the reply's status text, and the stored password stays as it was.
        ServiceNotice(r.statusText);
    }
}
