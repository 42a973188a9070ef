/*
 * Turns a downloaded update description into lines and reads numbers and sections from them. Every
 * line lookup goes through descriptionLine, so a description shorter than its own counts ends the
 * run with UpdateAbort.
 */
#include "update/core/UpdateDescription.h"

#include "platform/TextRules.h"

#include <QStringDecoder>

namespace update {

QStringList descriptionLines(const QByteArray& bytes) {
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // The decoder reads the mark, picks the byte order and drops it.
        QStringDecoder decoder(QStringConverter::Utf16);
        text = decoder.decode(bytes);
    } else {
        QStringDecoder decoder(QStringConverter::System);
        text = decoder.decode(bytes);
    }

    return platform::closedLines(text);
}

bool isDecimal(const QString& text) { return platform::isSignedDigits(text); }

bool parseInteger(const QString& text, qint64* value) { return platform::parseStrictInteger(text, value); }

qint64 integerOrZero(const QString& text) {
    qint64 v = 0;
    return parseInteger(text, &v) ? v : 0;
}

const QString& descriptionLine(const QStringList& lines, qint64 index) {
    if (index < 0 || index >= lines.size())
        throw UpdateAbort("update description ends before line " + std::to_string(index + 1));
    return lines.at(index);
}

qint64 findSection(const QStringList& lines, const QString& section) {
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (lines.at(i) == section)
            return i;
    return -1;
}
} // namespace update
