#include "platform/KeyValueLines.h"

#include <QFile>
#include <QSaveFile>

namespace platform {

std::optional<KeyValueFile> readKeyValueFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    KeyValueFile out;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        out.hasBom = true;
        bytes.remove(0, 3);
    }
    const QString text = QString::fromUtf8(bytes);
    QString cur;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out.lines << cur;
            cur.clear();
            any = false;
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any)
        out.lines << cur; // last line without a line break
    return out;
}

bool writeKeyValueFile(const QString& path, const KeyValueFile& file) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    if (file.hasBom)
        bytes += "\xEF\xBB\xBF";
    for (const QString& line : file.lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

int findKeyLine(const QStringList& lines, const QString& key) {
    for (qsizetype i = 0; i < lines.size(); i += 2)
        if (lines.at(i) == key)
            return int(i);
    return -1;
}

std::optional<QString> lookupValue(const QStringList& lines, const QString& key) {
    const int k = findKeyLine(lines, key);
    if (k < 0 || k + 1 >= lines.size())
        return std::nullopt;
    return lines.at(k + 1);
}

void setValue(QStringList& lines, const QString& key, const QString& value) {
    const int k = findKeyLine(lines, key);
    if (k < 0) {
        lines << key << value;
    } else if (k + 1 >= lines.size()) {
        lines << value;
    } else {
        lines[k + 1] = value;
    }
}
} // namespace platform
