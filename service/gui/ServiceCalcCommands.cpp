// The calculation of the examination on show, and the hidden reset of its stored results.
#include "app/gui/MainForm.h"

#include "app/UnitGlobalVar.h"
#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "service/ServiceCalc.h"
#include "service/ServiceClient.h"
#include "service/ServiceImport.h"
#include "service/ServiceText.h"
#include "service/gui/ExamReload.h"
#include "service/gui/ServiceNotice.h"

// The SI and SGS tool buttons and the examination list's SI and SGS items all come here.
void TMainFormService::ExamWWWClick(int sisgs) {
    const CommandScope scope(*this);
    ExamWWW(sisgs);
    mf().TreeExamClick();
}

void TMainFormService::ExamWWW(int sisgs) {
    const CommandScope scope(*this);
    mf().ClearPrint(true);
    if (iCurExamID <= 0)
        return;
    const int r = WWW(iCurExamID, sisgs);
    ReloadExamAfterCalc(mf(), sisgs);
    if (r == 0)
        mf().PageCtrl->setCurrentWidget(mf().TabShPrint);
}

int TMainFormService::WWW(int exam_id, int sisgs) {
    const CommandScope scope(*this);
    int result = -1;
    disableServiceCommands(false);
    if (exam_id > 0) {
        try {
            const QByteArray json = GetStrForWWWCalc(exam_id, sisgs).text();
            const ServiceReply r =
                serviceRequest(QStringLiteral("/sgexi"), {{"Cookie", sToken}, {"json", QString::fromUtf8(json)}});
            if (r.status == 200) {
                const QJsonObject reply = ParseReplyObject(r.body);
                // A code, compared and never kept: read as it came.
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
                        ServiceNotice(QStringLiteral("Error! Unable to make changes to the database!"));
                } else if (*error == QLatin1String("420")) {
                    ServiceNotice(QStringLiteral("Error! Your balance is insufficient. Please contact your service provider!"));
                } else if (*error == QLatin1String("440") || *error == QLatin1String("430")) {
                    ServiceNotice(QStringLiteral("Error! Server is overloaded!"));
                } else if (*error == QLatin1String("410")) {
                    ServiceNotice(QStringLiteral("Error! Input data out of range!"));
                } else if (*error == QLatin1String("400")) {
                    ServiceNotice(QStringLiteral("Error! Insufficient input data!"));
                }
            }
        } catch (const RequestRefusedError& e) {
            ServiceNotice(e.text()); // nothing went out: the operator must not wait for an answer
        } catch (const ServiceError& e) {
            if (e.status() == 401) {
                ServiceNotice(QStringLiteral("Authentication error!"));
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
