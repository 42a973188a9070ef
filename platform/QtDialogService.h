// The program's dialog service: real Qt message boxes and file dialogs.
#pragma once
#include "platform/DialogService.h"

namespace platform {
class QtDialogService final : public DialogService {
public:
    /// @p appTitle is the caption of the message dialogs ("VORNA 9").
    explicit QtDialogService(QString appTitle) : m_title(std::move(appTitle)) {}
    MsgResult messageBox(const QString& text, const QString& caption, MsgButtons buttons, MsgIcon icon) override;
    void warningDialog(const QString& text) override;
    void errorDialog(const QString& text) override;
    void informationDialog(const QString& text) override;
    void beep() override;
    bool inputText(const QString& caption, const QString& prompt, QString& value, bool password) override;
    QString saveFileName(const QString& caption, const QString& folder, const QString& proposedName,
                         const QStringList& filters, int* filterIndex, const QString& extension) override;
    QString openFileName(const QString& caption, const QString& folder, const QStringList& filters) override;

private:
    QString m_title;
};
} // namespace platform
