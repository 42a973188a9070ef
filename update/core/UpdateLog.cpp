#include "update/core/UpdateLog.h"

#include "update/core/FolderAccess.h"

#include <QFileInfo>
#include <QStringEncoder>

namespace update {
bool UpdateLog::save(const QString& path) const {
    QStringEncoder encoder(QStringConverter::System);
    QByteArray bytes;
    for (const QString& line : m_lines) {
        bytes += encoder.encode(line);
        bytes += "\r\n";
    }
    // A new file renamed over the old log: a link or a second name at the log's place is replaced, never
    // written through.
    const QFileInfo info(path);
    const Folder folder(info.path());
    if (!folder.isOpen())
        return false;
    Place place;
    if (folder.locate(info.fileName(), false, &place) != Reach::Inside)
        return false;
    return replaceFile(place, bytes, 0666, nullptr, false);
}
} // namespace update
