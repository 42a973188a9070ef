#include "update/core/UpdateDescription.h"

#include <QStringDecoder>

#include <limits>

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

    QStringList lines;
    QString current;
    bool open = false; // a line has started that no line ending has closed yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            lines << current;
            current.clear();
            open = false;
        } else {
            current += c;
            open = true;
        }
    }
    if (open)
        lines << current;
    return lines;
}

bool isDecimal(const QString& text) {
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text.at(i).unicode() < u'0' || text.at(i).unicode() > u'9')
            return false;
    return true;
}

bool parseInteger(const QString& text, qint64* value) {
    if (!isDecimal(text))
        return false;
    const bool negative = text.startsWith(QLatin1Char('-'));
    // Summed on the negative side, whose range is one larger.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 v = 0;
    for (qsizetype i = text.at(0).isDigit() ? 0 : 1; i < text.size(); ++i) {
        const int digit = text.at(i).unicode() - u'0';
        if (v < (kMin + digit) / 10)
            return false;
        v = v * 10 - digit;
    }
    if (!negative) {
        if (v == kMin)
            return false;
        v = -v;
    }
    if (value)
        *value = v;
    return true;
}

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
