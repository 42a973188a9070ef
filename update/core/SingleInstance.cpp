#include "update/core/SingleInstance.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace update {
SingleInstance::~SingleInstance() {
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

bool SingleInstance::acquire(const QString& folder) {
    if (m_fd >= 0)
        return true;
    // The lock is on the directory's inode: every path to the folder, every user, meets the same lock.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

QString SingleInstance::executableFolder() {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}
} // namespace update
