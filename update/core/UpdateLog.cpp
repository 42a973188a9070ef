/*
 * Makes text fit to log and writes the log: escapedControls keeps each line a single line,
 * shownPath shows a system name with its every byte visible, and save encodes the kept lines and
 * replaces the log file through the folder.
 */
#include "update/core/UpdateLog.h"

#include "update/core/FolderAccess.h"

#include <QStringDecoder>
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

QString shownPath(const QByteArray& path) {
    auto decoded = [](QByteArrayView bytes, QString* text) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        *text = decoder.decode(bytes);
        return !decoder.hasError();
    };
    QString out;
    if (decoded(path, &out))
        return out;
    out.clear();
    for (qsizetype at = 0; at < path.size();) {
        // The sequence its first byte announces, if it decodes; else that byte alone, written out.
        const uchar lead = uchar(path.at(at));
        // Lead bytes 80 to BF, C0, C1 and F5 to FF announce no sequence and are written out alone;
        // for example the bytes 61 FF 62 show as a\xFFb.
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        QString text;
        // Decoding the slice checks its continuation bytes; a sequence cut short by the end of the
        // path fails the size test.
        if (length > 0 && at + length <= path.size() && decoded(QByteArrayView(path).sliced(at, length), &text)) {
            out += text;
            at += length;
        } else {
            out += QStringLiteral("\\x") + QString::number(lead, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++at;
        }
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
    // Nothing is written when the folder is closed or the log's name does not lead inside it.
    if (!folder.isOpen() || folder.locate(QLatin1String(kLogFileName), false, &place) != Reach::Inside)
        return false;
    return replaceFile(place, bytes, 0666, nullptr, false);
}
} // namespace update
