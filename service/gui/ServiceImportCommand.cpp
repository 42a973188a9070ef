// The import of the service's cards and examinations into an empty database.
#include "app/gui/MainForm.h"

#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "platform/FormatSettings.h"
#include "service/ServiceCalc.h"
#include "service/ServiceClient.h"
#include "service/ServiceImport.h"

#include <QProgressBar>

void TMainFormService::EnableServerImportButton() { mf().ToolButtonServerDB->setEnabled(DataBaseEmpty()); }

bool TMainFormService::DataBaseEmpty() { return ::DataBaseEmpty(); }

void TMainFormService::ToolButtonServerDBClick() {
    const CommandScope scope(*this);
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
    CreateHttpClient();
    TServerImport import(*VIdHTTP, sToken, advance);
    // The import stops at the first failure; what was stored before stays, and the operator learns how
    // much that is, since the button stays off once a patient is stored.
    bool stopped = false;
    bool closing = false;
    QString reason;
    try {
        import.Run();
    } catch (const RequestStoppedError&) {
        // The program is closing: nobody is told.
        closing = true;
    } catch (const ServiceError& e) {
        stopped = true;
        reason = e.text();
    } catch (const std::exception& e) {
        stopped = true;
        reason = QString::fromUtf8(e.what());
    }
    if (m.BizyForm)
        m.BizyForm->hide();
    m.RefreshTree();
    // Cards left out are said as a stop is: the import cannot be run again for them.
    const bool refused = !closing && !import.RefusedCards().isEmpty();
    if (refused)
        reason = RefusedCardsText(import.RefusedCards()) + (stopped ? QStringLiteral("\n") + reason : QString());
    if (stopped || refused)
        platform::dialogs().messageBox(ImportStoppedText(import.StoredCards(), import.StoredExams(), reason),
                                       Mess(135), platform::MsgButtons::OK, platform::MsgIcon::Error);
}
