// Starts the main window offscreen on a temporary program folder with a real database.
#pragma once
#include "app/Database.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/MainForm.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QtTest>
#include <functional>
#include <memory>

namespace langtest {
/// One started main window with its folder and scripted dialogs; install before anything else runs.
struct StartedForm {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    std::unique_ptr<TMainForm> form;

    /// @p settings is written as the settings file first (nothing written when empty); @p prepare runs
    /// on the constructed window before its start-up.
    explicit StartedForm(const QByteArray& settings = {}, const std::function<void(TMainForm&)>& prepare = {}) {
        if (!settings.isEmpty())
            folder.writeSettings(settings);
        start(prepare);
    }
    ~StartedForm() { stop(); }
    /// Closes the window and the database; @p between runs on the closed folder; then a new start on it.
    void restart(const std::function<void()>& between = {}, const std::function<void(TMainForm&)>& prepare = {}) {
        stop();
        if (between)
            between();
        start(prepare);
    }
    TMainForm* operator->() const { return form.get(); }
    int beeps() const { return dialogs.count(QStringLiteral("beep")); }
    bool started = false;

private:
    void start(const std::function<void(TMainForm&)>& prepare) {
        ResetGlobalState();
        CurLang = 0;
        form = std::make_unique<TMainForm>();
        MainForm = form.get();
        form->loginHook = [] { return true; };
        form->terminate = [](int) {};
        if (prepare)
            prepare(*form);
        started = form->FormCreate() == TMainForm::StartResult::Running;
    }
    void stop() {
        form.reset();
        MainForm = nullptr;
        Db().close();
    }
};
} // namespace langtest
