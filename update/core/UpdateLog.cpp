#include "update/core/UpdateLog.h"

#include "update/core/FolderAccess.h"

#include <QStringEncoder>

namespace update {
QString escapedControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category kind = c.category();
        if (kind != QChar::Other_Control && kind != QChar::Separator_Line && kind != QChar::Separator_Paragraph) {
            out += c;
            continue;
        }
        const ushort code = c.unicode();
        out += (code <= 0xFF ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
               QString::number(code, 16).toUpper().rightJustified(code <= 0xFF ? 2 : 4, QLatin1Char('0'));
    }
    return out;
}

bool UpdateLog::save(const Folder& folder) const {
    QStringEncoder encoder(QStringConverter::System);
    QByteArray bytes;
    for (const QString& line : m_lines) {
        bytes += encoder.encode(line);
        bytes += "\r\n";
    }
    // A new file renamed over the old log: a link or a second name at the log's place is replaced, never
    // written through.
    Place place;
    if (!folder.isOpen() || folder.locate(QLatin1String(kLogFileName), false, &place) != Reach::Inside)
        return false;
    return replaceFile(place, bytes, 0666, nullptr, false);
}
} // namespace update
