/*
 * Holds the process-wide shell opener: a pointer that starts at an opener that does nothing, which
 * setShellOpener replaces and shell() returns.
 */
#include "platform/ShellOpen.h"

namespace platform {
namespace {
class NoShell final : public ShellOpener {
public:
    bool open(const QString&, bool) override { return false; }
};
NoShell none;
ShellOpener* current = &none;
} // namespace
ShellOpener& shell() { return *current; }
void setShellOpener(ShellOpener* opener) { current = opener ? opener : &none; }
} // namespace platform
