// Read-only file attribute (the owner's write bit). "Hidden" has no Linux form and is not emulated.
#pragma once
#include <QString>

namespace platform {
/// Removes (true) or restores (false) the owner's write bit of @p path. False when the file is missing
/// or this user may not change its rights.
bool setReadOnly(const QString& path, bool readOnly);
bool isReadOnly(const QString& path);
/// Attributes back to normal: writable by its owner.
inline bool resetAttributes(const QString& path) { return setReadOnly(path, false); }
} // namespace platform
