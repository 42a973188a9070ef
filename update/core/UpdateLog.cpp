#include "update/core/UpdateLog.h"

#include <QFile>
#include <QStringEncoder>

namespace update {
bool UpdateLog::save(const QString& path) const {
    QStringEncoder encoder(QStringConverter::System);
    QByteArray bytes;
    for (const QString& line : m_lines) {
        bytes += encoder.encode(line);
        bytes += "\r\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}
} // namespace update
