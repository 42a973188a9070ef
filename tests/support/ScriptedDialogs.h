// A dialog service for tests: answers from a queue, records every question, and counts the ones
// nobody scripted (which then get Cancel, so a headless run never hangs on a modal box).
#pragma once
#include "platform/DialogService.h"
#include "platform/ShellOpen.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {
struct AskedDialog {
    QString kind; // "messageBox", "warning", "error", "information", "beep", "input", "save", "open"
    QString text;
    QString caption;
    platform::MsgButtons buttons = platform::MsgButtons::OK;
    platform::MsgIcon icon = platform::MsgIcon::None;
};

class ScriptedDialogs final : public platform::DialogService {
public:
    /// Installs itself as the dialog service; the destructor restores the silent one.
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Scripted answers, used in order.
    void answer(platform::MsgResult r) { m_answers << r; }
    void answerText(const QString& text) { m_texts << text; }   // inputText; a null QString cancels
    void answerFile(const QString& path) { m_files << path; }   // save/open; empty cancels
    void answerFilterIndex(int index) { m_filterIndex = index; }

    /// Message dialogs (warning, error, information) and beeps need no answer.
    QList<AskedDialog> asked;
    /// Questions that came without a scripted answer.
    int unscripted = 0;
    void clear();
    /// Texts of every message box and dialog asked so far, in order.
    QStringList texts() const;
    int count(const QString& kind) const;

    platform::MsgResult messageBox(const QString& text, const QString& caption, platform::MsgButtons buttons,
                                   platform::MsgIcon icon) override;
    void warningDialog(const QString& text) override;
    void errorDialog(const QString& text) override;
    void informationDialog(const QString& text) override;
    void beep() override;
    bool inputText(const QString& caption, const QString& prompt, QString& value, bool password) override;
    QString saveFileName(const QString& caption, const QString& folder, const QString& proposedName,
                         const QStringList& filters, int* filterIndex, const QString& extension) override;
    QString openFileName(const QString& caption, const QString& folder, const QStringList& filters) override;

    /// Runs while each message box is up, before it is answered.
    std::function<void(const AskedDialog&)> whileShown;

    /// What the last save dialog proposed (folder and name).
    QString lastSaveFolder, lastSaveName;

private:
    QList<platform::MsgResult> m_answers;
    QStringList m_texts;
    QStringList m_files;
    int m_filterIndex = -1;
};

/// Records what would have been opened by the shell.
class RecordingShell final : public platform::ShellOpener {
public:
    RecordingShell();
    ~RecordingShell() override;
    bool open(const QString& target, bool maximised) override;
    QStringList opened;
};
} // namespace testsupport
