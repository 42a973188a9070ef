// One way for all code to ask the operator: message boxes, message dialogs, beep, file and text prompts.
// The program installs the Qt implementation; tests install a scripted one.
#pragma once
#include <QString>
#include <QStringList>

namespace platform {
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, YesCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgResult { OK, Cancel, Yes, No, Retry };

class DialogService {
public:
    virtual ~DialogService() = default;
    /// A message box with caption, buttons and icon; returns the button chosen (Cancel when closed).
    virtual MsgResult messageBox(const QString& text, const QString& caption, MsgButtons buttons, MsgIcon icon) = 0;
    /// Message dialogs with one OK button.
    virtual void warningDialog(const QString& text) = 0;
    virtual void errorDialog(const QString& text) = 0;
    virtual void informationDialog(const QString& text) = 0;
    /// The system's warning sound.
    virtual void beep() = 0;
    /// A text prompt; false when cancelled. @p password hides what is typed.
    virtual bool inputText(const QString& caption, const QString& prompt, QString& value, bool password) = 0;
    /// File dialogs; empty when cancelled. @p filterIndex in/out: the chosen filter. A save dialog with an
    /// @p extension (".pdf") gives a chosen name that lacks it the extension (withExtension) before it
    /// asks whether an existing file may be replaced, so that the question is about the file written.
    virtual QString saveFileName(const QString& caption, const QString& folder, const QString& proposedName,
                                 const QStringList& filters, int* filterIndex, const QString& extension) = 0;
    virtual QString openFileName(const QString& caption, const QString& folder, const QStringList& filters) = 0;
};

/// @p name with @p extension appended unless it already contains it (case-sensitive) anywhere.
QString withExtension(const QString& name, const QString& extension);

/// The service in force. Never null: before one is installed, a silent one answers Cancel.
DialogService& dialogs();
/// Installs @p service (not owned); null restores the silent one.
void setDialogService(DialogService* service);
} // namespace platform
