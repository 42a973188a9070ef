#include "platform/FileAttributes.h"

#include <QFile>
#include <sys/stat.h>

namespace platform {
bool setReadOnly(const QString& path, bool readOnly) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return false;
    // Only the owner's write right: only the owner may lift the mark again, so the group and the
    // others keep theirs.
    const mode_t mode = readOnly ? (st.st_mode & 07777) & ~mode_t(S_IWUSR) : (st.st_mode & 07777) | S_IWUSR;
    return ::chmod(name.constData(), mode) == 0;
}

bool isReadOnly(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !(st.st_mode & S_IWUSR);
}
} // namespace platform
