// The whole run of the operator program, from the creation of the main window to its destruction.
// main() calls it with the real dialogs; the end-to-end test calls it with scripted ones.
#pragma once
#include <functional>

class TMainForm;
class VornaApplication;
namespace platform {
class DialogService;
class ShellOpener;
} // namespace platform

struct ProgramSetup {
    /// Null: the program's own (Qt) implementations.
    platform::DialogService* dialogs = nullptr;
    platform::ShellOpener* shell = nullptr;
    /// Runs on the constructed main window before its start-up.
    std::function<void(TMainForm&)> beforeStart;
    /// Runs once the main window is shown, before the event loop starts.
    std::function<void(TMainForm&)> started;
};

/// Returns the program's exit code.
int RunProgram(VornaApplication& app, const ProgramSetup& setup = {});
