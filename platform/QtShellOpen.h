// The program's shell opener: the desktop's default program for a file or address.
#pragma once
#include "platform/ShellOpen.h"

namespace platform {
class QtShellOpener final : public ShellOpener {
public:
    bool open(const QString& target, bool maximised) override;
};
} // namespace platform
