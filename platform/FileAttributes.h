// Read-only file attribute (the write bits). "Hidden" has no Linux form and is not emulated.
#pragma once
#include <QString>

namespace platform {
/// Removes (true) or restores (false) the write bits of @p path. False when the file is missing.
bool setReadOnly(const QString& path, bool readOnly);
bool isReadOnly(const QString& path);
/// Attributes back to normal: writable by its owner.
inline bool resetAttributes(const QString& path) { return setReadOnly(path, false); }
} // namespace platform
