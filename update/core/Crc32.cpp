#include "update/core/Crc32.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>
#include <zlib.h>

namespace update {
namespace {
// Reserved once and kept, so that checking many files allocates nothing per file.
char* crcBuffer() {
    static const std::unique_ptr<char[]> buffer(new char[kCrcChunk]);
    return buffer.get();
}
} // namespace

quint32 UpdateCRC32(quint32 crc, const void* buffer, quint32 count) {
    if (count == 0)
        return crc;
    // zlib inverts on entry and exit; undo both to continue a raw register.
    return ~static_cast<quint32>(crc32(~crc & 0xFFFFFFFFul, static_cast<const Bytef*>(buffer), count));
}

quint32 FileCRC32(const QString& fileName, const std::function<void(const QString&)>& onError) {
    quint32 crc = 0xFFFFFFFFu;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (onError)
            onError(file.errorString());
        return ~crc;
    }
    return FileCRC32(file.handle(), onError);
}

quint32 FileCRC32(int fd, const std::function<void(const QString&)>& onError) {
    quint32 crc = 0xFFFFFFFFu;
    char* buffer = crcBuffer();
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, kCrcChunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (onError)
                onError(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        if (n == 0)
            break;
        crc = UpdateCRC32(crc, buffer, static_cast<quint32>(n));
        at += n;
    }
    return ~crc;
}
} // namespace update
