#include "update/core/SingleInstance.h"

#include "update/core/FolderAccess.h"


#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace update {
namespace {
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
} // namespace

SingleInstance::~SingleInstance() {
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
    if (m_folder >= 0)
        ::close(m_folder);
}

bool SingleInstance::acquire(const QString& folder) { return acquire(Folder(folder)); }

bool SingleInstance::acquire(const Folder& folder) {
    if (m_fd >= 0)
        return true;
    m_busy = false;
    m_why.clear();
    struct stat dir {};
    if (!folder.isOpen() || ::fstat(folder.fd(), &dir) != 0) {
        m_why = QStringLiteral("the folder cannot be opened: ");
        return false;
    }
    // Another run may make, replace or remove the file between two calls here; a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        switch (attempt(folder.fd(), dir)) {
        case Attempt::Taken:
            m_folder = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
            if (m_folder >= 0)
                return true;
            ::close(m_fd);
            m_fd = -1;
            m_why = QStringLiteral("the folder cannot be opened: ");
            return false;
        case Attempt::Refused:
            return false;
        case Attempt::Again:
            break;
        }
    }
    m_why = QStringLiteral("%1 keeps changing under this updater: ").arg(QLatin1String(kLockFileName));
    return false;
}

SingleInstance::Attempt SingleInstance::attempt(int folder, const struct stat& dir) {
    // Read and write for exactly those who may write the folder: no one else can open it to lock it.
    const mode_t writers = dir.st_mode & 0222;
    const mode_t mode = writers | (writers << 1);
    const QLatin1String name(kLockFileName);
    int fd = ::openat(folder, kLockFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
        // Made by whoever came first, it belongs to the folder's owner and group all the same.
        if (::fchown(fd, dir.st_uid, dir.st_gid) != 0 && ::fchown(fd, uid_t(-1), dir.st_gid) != 0) {
            // not of the folder's group: the file keeps this user's
        }
        ::fchmod(fd, mode); // past the umask
    } else if (errno == EEXIST) {
        fd = ::openat(folder, kLockFileName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } else {
        m_why = QStringLiteral("no lock can be taken here (only a user who may write the folder can update it): ");
        return Attempt::Refused;
    }
    const int openError = errno;
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        ::close(fd);
        m_why = QStringLiteral("%1 cannot be examined (%2): ").arg(name, systemError(errno));
        return Attempt::Refused;
    }
    if (fd < 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        else if (::fstatat(folder, kLockFileName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return Attempt::Again; // removed meanwhile
            m_why = QStringLiteral("%1 cannot be examined (%2): ").arg(name, systemError(errno));
            return Attempt::Refused;
        }
        if (S_ISREG(st.st_mode)) {
            m_why = QStringLiteral("%1 is a file of user %2 (mode %3) that this user cannot open for writing (%4): ")
                        .arg(name)
                        .arg(st.st_uid)
                        .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')))
                        .arg(systemError(openError));
            return Attempt::Refused;
        }
        // Planted in the lock's place: it goes, and a regular file is made in the next round. A folder
        // goes only when it is empty: what it holds is someone's.
        if (::unlinkat(folder, kLockFileName, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT)
            return Attempt::Again;
        m_why = QStringLiteral("%1 is %2, not a regular file, and this user cannot replace it (%3): ")
                    .arg(name, kindOf(st.st_mode), systemError(errno));
        return Attempt::Refused;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Held by the open file, not the process: a second acquire in one process is refused too.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        m_busy = error == EAGAIN || error == EACCES;
        m_why = m_busy ? QStringLiteral("another updater is at work in ")
                       : QStringLiteral("%1 cannot be locked (%2): ").arg(name, systemError(error));
        return Attempt::Refused;
    }
    // The name may have been given to another file between the open and the lock.
    struct stat at {};
    if (::fstatat(folder, kLockFileName, &at, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(at, st)) {
        ::close(fd);
        return Attempt::Again;
    }
    m_fd = fd;
    return Attempt::Taken;
}

QString SingleInstance::lost() const {
    if (m_fd < 0)
        return {};
    struct stat held {}, at {};
    if (::fstat(m_fd, &held) != 0)
        return QStringLiteral("Lock: %1 cannot be examined; the run stops").arg(QLatin1String(kLockFileName));
    if (::fstatat(m_folder, kLockFileName, &at, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return QStringLiteral("Lock: %1 was removed during the run; the run stops, since another updater "
                                  "may be at work in this folder now")
                .arg(QLatin1String(kLockFileName));
        return QStringLiteral("Lock: %1 cannot be examined (%2); the run stops")
            .arg(QLatin1String(kLockFileName), systemError(errno));
    }
    if (!sameFile(at, held))
        return QStringLiteral("Lock: %1 was replaced during the run; the run stops, since another updater "
                              "may be at work in this folder now")
            .arg(QLatin1String(kLockFileName));
    return {};
}

QByteArray SingleInstance::executableFolder() {
    // The bytes as the system holds them: a name need not be UTF-8, and text made of it may not lead back.
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || n == sizeof path)
        return {};
    const QByteArray exe(path, n);
    const qsizetype slash = exe.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : exe.left(slash);
}
} // namespace update
