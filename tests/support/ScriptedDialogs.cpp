/*
 * Provides a dialog service for tests that answers from queues. Constructing it installs it with
 * platform::setDialogService, and the destructor hands nullptr back, so one instance should live
 * at a time. Every call appends an AskedDialog to asked. messageBox, inputText and the file
 * dialogs each take the front of their own queue, and save and open share one file queue in call
 * order. An empty queue raises unscripted and returns a cancel, except for a box with only OK,
 * which counts as decided.
 */
#include "tests/support/ScriptedDialogs.h"

namespace testsupport {
ScriptedDialogs::ScriptedDialogs() { platform::setDialogService(this); }
ScriptedDialogs::~ScriptedDialogs() { platform::setDialogService(nullptr); }

// Empties the records and the queues; whileShown, the filter index and the last save folder and
// name are kept.
void ScriptedDialogs::clear() {
    asked.clear();
    unscripted = 0;
    m_answers.clear();
    m_texts.clear();
    m_files.clear();
}

// Beeps are left out because they carry no text.
QStringList ScriptedDialogs::texts() const {
    QStringList out;
    for (const auto& a : asked)
        if (a.kind != QLatin1String("beep"))
            out << a.text;
    return out;
}

int ScriptedDialogs::count(const QString& kind) const {
    int n = 0;
    for (const auto& a : asked)
        n += a.kind == kind;
    return n;
}

platform::MsgResult ScriptedDialogs::messageBox(const QString& text, const QString& caption,
                                                platform::MsgButtons buttons, platform::MsgIcon icon) {
    asked << AskedDialog{QStringLiteral("messageBox"), text, caption, buttons, icon};
    // The callback runs after the box is recorded, so it can see the box in asked, and before any
    // answer is taken.
    if (whileShown)
        whileShown(asked.last());
    if (m_answers.isEmpty()) {
        // A box with only OK needs no decision.
        if (buttons != platform::MsgButtons::OK)
            ++unscripted;
        // A box with only OK gets OK; any other box without an answer gets Cancel.
        return buttons == platform::MsgButtons::OK ? platform::MsgResult::OK : platform::MsgResult::Cancel;
    }
    return m_answers.takeFirst();
}

void ScriptedDialogs::warningDialog(const QString& text) { asked << AskedDialog{QStringLiteral("warning"), text, {}}; }
void ScriptedDialogs::errorDialog(const QString& text) { asked << AskedDialog{QStringLiteral("error"), text, {}}; }
void ScriptedDialogs::informationDialog(const QString& text) {
    asked << AskedDialog{QStringLiteral("information"), text, {}};
}
void ScriptedDialogs::beep() { asked << AskedDialog{QStringLiteral("beep"), QString(), {}}; }

bool ScriptedDialogs::inputText(const QString& caption, const QString& prompt, QString& value, bool) {
    // The prompt is recorded as the text.
    asked << AskedDialog{QStringLiteral("input"), prompt, caption};
    if (m_texts.isEmpty()) {
        ++unscripted;
        return false;
    }
    const QString t = m_texts.takeFirst();
    // A null string cancels, while an empty string that is not null is accepted as an empty value.
    if (t.isNull())
        return false;
    value = t;
    return true;
}

QString ScriptedDialogs::saveFileName(const QString& caption, const QString& folder, const QString& proposedName,
                                      const QStringList&, int* filterIndex, const QString&) {
    asked << AskedDialog{QStringLiteral("save"), proposedName, caption};
    lastSaveFolder = folder;
    lastSaveName = proposedName;
    // The filter index is written only when the caller passes a pointer and an index of 0 or more
    // was scripted; it then holds for every later save dialog.
    if (filterIndex && m_filterIndex >= 0)
        *filterIndex = m_filterIndex;
    if (m_files.isEmpty()) {
        ++unscripted;
        return {};
    }
    // The same queue feeds openFileName, so answers are used in the order the dialogs are asked.
    return m_files.takeFirst();
}

QString ScriptedDialogs::openFileName(const QString& caption, const QString& folder, const QStringList&) {
    // For open, the folder is recorded as the text.
    asked << AskedDialog{QStringLiteral("open"), folder, caption};
    if (m_files.isEmpty()) {
        ++unscripted;
        return {};
    }
    return m_files.takeFirst();
}

RecordingShell::RecordingShell() { platform::setShellOpener(this); }
RecordingShell::~RecordingShell() { platform::setShellOpener(nullptr); }
// Records the target and reports success without opening anything.
bool RecordingShell::open(const QString& target, bool) {
    opened << target;
    return true;
}
} // namespace testsupport
