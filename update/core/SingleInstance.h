// One updater per program folder: an exclusive write lock on a file in the folder, opened for writing.
// Whoever starts the updater and from whatever environment (another user, sudo, cron, ssh) meets the
// same lock, and only a user who may write the folder can take it: the file is made with the folder's
// owner, group and write rights, and a user who may only read the folder can open it for nothing.
// The lock is on the open file, so it keeps others out only while the file's name still leads to it: a
// run checks that it does (lost()) before each of its steps.
#pragma once
#include <QByteArray>
#include <QString>

#include <sys/stat.h>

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
    /// here (why() says what stands in the way). Something at the lock's name that is no regular file
    /// is replaced by one where this user may.
    bool acquire(const Folder& folder);
    bool acquire(const QString& folder);
    /// The last acquire failed because another updater holds the lock.
    bool busy() const { return m_busy; }
    /// Why the last acquire failed, for the user who started the updater ("" when it did not).
    QString why() const { return m_why; }

    /// Empty while the lock's name in the folder still leads to the file this one holds; else what
    /// happened to it, as a sentence for the log.
    QString lost() const;

    /// Folder of the running executable, known before any application object exists: its path as the
    /// system holds it (empty when it cannot be read).
    static QByteArray executableFolder();

private:
    enum class Attempt { Taken, Again, Refused };
    Attempt attempt(int folder, const struct stat& dir);

    int m_fd = -1;
    int m_folder = -1; // a duplicate of the folder's descriptor, for lost()
    bool m_busy = false;
    QString m_why;
};
} // namespace update
