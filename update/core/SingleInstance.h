// One updater at a time: an exclusive lock on a file in the user's runtime folder.
#pragma once
#include <QString>

namespace update {
/// Name of the updater's lock.
inline constexpr const char* kInstanceLockName = "VORNA Updater";

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// Takes the lock @p name; false when another holder has it or the lock file cannot be made.
    bool acquire(const QString& name);
    /// Path of the lock file of @p name.
    static QString lockFile(const QString& name);

private:
    int m_fd = -1;
};
} // namespace update
