// One updater per program folder: an exclusive write lock on a file in the folder, opened for writing.
// Whoever starts the updater and from whatever environment (another user, sudo, cron, ssh) meets the
// same lock, and only a user who may write the folder can take it: the file is made with the folder's
// owner, group and write rights, and a user who may only read the folder can open it for nothing.
#pragma once
#include <QString>

namespace update {
class Folder;

/// The lock's file in the program folder; it stays there between runs.
inline constexpr const char* kLockFileName = "update.lock";

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// Takes the lock of @p folder; false when another updater holds it (busy()) or it cannot be taken
    /// here (the folder cannot be opened, or this user may not write the lock's file).
    bool acquire(const Folder& folder);
    bool acquire(const QString& folder);
    /// The last acquire failed because another updater holds the lock.
    bool busy() const { return m_busy; }

    /// Folder of the running executable, known before any application object exists.
    static QString executableFolder();

private:
    int m_fd = -1;
    bool m_busy = false;
};
} // namespace update
