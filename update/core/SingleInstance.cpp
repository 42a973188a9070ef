#include "update/core/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace update {
SingleInstance::~SingleInstance() {
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

QString SingleInstance::lockFile(const QString& name) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool SingleInstance::acquire(const QString& name) {
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockFile(name));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}
} // namespace update
