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

/// What the process settles before any thread starts, that is before the application object is made:
/// the database engine's lock folder (an environment variable). The program folder is then the
/// executable's own, unless it was set before.
void PrepareProgramProcess();

/// Returns the program's exit code.
int RunProgram(VornaApplication& app, const ProgramSetup& setup = {});
