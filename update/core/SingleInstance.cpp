#include "update/core/SingleInstance.h"

#include "update/core/FolderAccess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update {
SingleInstance::~SingleInstance() {
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

bool SingleInstance::acquire(const QString& folder) { return acquire(Folder(folder)); }

bool SingleInstance::acquire(const Folder& folder) {
    if (m_fd >= 0)
        return true;
    m_busy = false;
    struct stat dir {};
    if (!folder.isOpen() || ::fstat(folder.fd(), &dir) != 0)
        return false;
    // Read and write for exactly those who may write the folder: no one else can open it to lock it.
    const mode_t writers = dir.st_mode & 0222;
    const mode_t mode = writers | (writers << 1);
    int fd = ::openat(folder.fd(), kLockFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
        // Made by whoever came first, it belongs to the folder's owner and group all the same.
        if (::fchown(fd, dir.st_uid, dir.st_gid) != 0 && ::fchown(fd, uid_t(-1), dir.st_gid) != 0) {
            // not of the folder's group: the file keeps this user's
        }
        ::fchmod(fd, mode); // past the umask
    } else if (errno == EEXIST) {
        fd = ::openat(folder.fd(), kLockFileName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    struct stat st {};
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Held by the open file, not the process: a second acquire in one process is refused too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        m_busy = S_ISREG(st.st_mode) && (errno == EAGAIN || errno == EACCES);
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
