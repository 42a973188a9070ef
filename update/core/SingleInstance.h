// One updater per program folder: an exclusive lock on the folder itself, so it holds whoever starts the
// updater and from whatever environment (another user, sudo, cron, ssh), and no lock file is left behind.
#pragma once
#include <QString>

namespace update {
class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// Takes the lock of the folder @p folder; false when another updater holds it or the folder
    /// cannot be opened.
    bool acquire(const QString& folder);

    /// Folder of the running executable, known before any application object exists.
    static QString executableFolder();

private:
    int m_fd = -1;
};
} // namespace update
