// CRC-32 (the published one, reflected polynomial 0xEDB88320) of buffers and files.
#pragma once
#include <QString>

#include <functional>

namespace update {
/// Bytes read per step of FileCRC32; one buffer of this size serves the whole run.
inline constexpr qint64 kCrcChunk = 20'000'000;

/// Continues a CRC-32 register over @p count bytes (no pre- or post-inversion); 0 bytes leave it as it is.
quint32 UpdateCRC32(quint32 crc, const void* buffer, quint32 count);

/// CRC-32 of the file @p fileName. When it cannot be opened or read, @p onError gets the error text and
/// the result is the complement of the register reached so far (0 when nothing was read).
quint32 FileCRC32(const QString& fileName, const std::function<void(const QString&)>& onError = {});
/// The same over the open file @p fd, read from its start.
quint32 FileCRC32(int fd, const std::function<void(const QString&)>& onError = {});
} // namespace update
