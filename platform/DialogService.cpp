/*
 * Keeps the process-wide dialog service behind a pointer that starts at a built-in silent
 * implementation. The silent one shows nothing: it answers every message box with Cancel, every
 * text prompt with false and every file dialog with an empty name.
 */
#include "platform/DialogService.h"

namespace platform {
namespace {
class SilentDialogs final : public DialogService {
public:
    MsgResult messageBox(const QString&, const QString&, MsgButtons, MsgIcon) override { return MsgResult::Cancel; }
    void warningDialog(const QString&) override {}
    void errorDialog(const QString&) override {}
    void informationDialog(const QString&) override {}
    void beep() override {}
    bool inputText(const QString&, const QString&, QString&, bool) override { return false; }
    QString saveFileName(const QString&, const QString&, const QString&, const QStringList&, int*,
                         const QString&) override {
        return {};
    }
    QString openFileName(const QString&, const QString&, const QStringList&) override { return {}; }
};
SilentDialogs silent;
DialogService* current = &silent;
} // namespace

QString withExtension(const QString& name, const QString& extension) {
    // Any occurrence counts, so "report.pdf.bak" with ".pdf" is returned unchanged, while "report"
    // becomes "report.pdf".
    return name.contains(extension, Qt::CaseSensitive) ? name : name + extension;
}

DialogService& dialogs() { return *current; }
// Falling back on null keeps dialogs() from ever dereferencing null; the installed service is not
// deleted here.
void setDialogService(DialogService* service) { current = service ? service : &silent; }
} // namespace platform
