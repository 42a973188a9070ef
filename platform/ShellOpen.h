// Shell "open" of files, programs and web addresses (the browser, the viewer of a saved report).
#pragma once
#include <QString>

namespace platform {
class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    /// Opens a web address or a local file with its default program; false when that fails.
    virtual bool open(const QString& target, bool maximised) = 0;
};
ShellOpener& shell();
/// Installs @p opener (not owned); null restores the default, which opens nothing and returns false.
void setShellOpener(ShellOpener* opener);
} // namespace platform
