#include "platform/FileAttributes.h"

#include <QFile>
#include <QFileInfo>

namespace platform {
bool setReadOnly(const QString& path, bool readOnly) {
    QFile f(path);
    if (!f.exists())
        return false;
    QFileDevice::Permissions p = f.permissions();
    const QFileDevice::Permissions writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (readOnly)
        p &= ~writeBits;
    else
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    return f.setPermissions(p);
}

bool isReadOnly(const QString& path) {
    QFileInfo fi(path);
    return fi.exists() && !(fi.permissions() & QFileDevice::WriteOwner);
}
} // namespace platform
