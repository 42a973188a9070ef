/*
 * Converts the two reading records between structs and little-endian wire bytes, builds the
 * display line of a reading, and parses values out of text. Decoding only checks that enough bytes
 * are present and ignores any beyond the record. Encoding zero-fills first, so unwritten bytes are
 * zero. FindValueInStr and ReplaceDecSepar both validate text with isDecimalText against the
 * current decimal separator.
 */
#include "device/DeviceRecords.h"

#include "app/UnitGlobalVar.h"
#include "platform/FormatSettings.h"
#include "platform/TextRules.h"

#include <QtEndian>
#include <cstring>
#include <limits>

namespace device {
namespace {
template <typename T> T takeLE(const char* p) {
    return qFromLittleEndian<T>(p);
}
template <typename T> void putLE(char* p, T v) {
    qToLittleEndian<T>(v, p);
}
} // namespace

bool decodeRecord(QByteArrayView wire, BtDataQUB& out) {
    // Input that is too short returns false and leaves out untouched.
    if (wire.size() < qsizetype(sizeof(BtDataQUB)))
        return false;
    const char* p = wire.data();
    out.FlagValidData = takeLE<quint32>(p + 0);
    // The channel words start at 4 and run up to the five error bytes at 14. The last 30 bytes end
    // the 64-byte record.
    for (int i = 0; i < kChannelCount; ++i)
        out.Temperature[i] = takeLE<quint16>(p + 4 + 2 * i);
    std::memcpy(out.Error, p + 14, 5);
    out.Rsv = quint8(p[19]);
    out.FlagVUSB = quint8(p[20]);
    out.FlagChargering = quint8(p[21]);
    out.AtD = takeLE<quint16>(p + 22);
    out.Rnd = takeLE<quint32>(p + 24);
    out.SN = takeLE<quint32>(p + 28);
    out.Version = takeLE<quint16>(p + 32);
    std::memcpy(out.b, p + 34, 30);
    return true;
}

bool decodeRecord(QByteArrayView wire, TDevData& out) {
    if (wire.size() < qsizetype(sizeof(TDevData)))
        return false;
    const char* p = wire.data();
    for (int i = 0; i < kChannelCount; ++i)
        out.Temperature[i] = takeLE<quint16>(p + 2 * i);
    out.AtD = takeLE<quint16>(p + 10);
    out.packegeNum = takeLE<qint32>(p + 12);
    out.reconn = takeLE<qint32>(p + 16);
    return true;
}

QByteArray encodeRecord(const BtDataQUB& rec) {
    QByteArray w(qsizetype(sizeof(BtDataQUB)), '\0');
    char* p = w.data();
    putLE<quint32>(p + 0, rec.FlagValidData);
    for (int i = 0; i < kChannelCount; ++i)
        putLE<quint16>(p + 4 + 2 * i, rec.Temperature[i]);
    std::memcpy(p + 14, rec.Error, 5);
    p[19] = char(rec.Rsv);
    p[20] = char(rec.FlagVUSB);
    p[21] = char(rec.FlagChargering);
    putLE<quint16>(p + 22, rec.AtD);
    putLE<quint32>(p + 24, rec.Rnd);
    putLE<quint32>(p + 28, rec.SN);
    putLE<quint16>(p + 32, rec.Version);
    std::memcpy(p + 34, rec.b, 30);
    return w;
}

QByteArray encodeRecord(const TDevData& rec) {
    QByteArray w(qsizetype(sizeof(TDevData)), '\0');
    char* p = w.data();
    for (int i = 0; i < kChannelCount; ++i)
        putLE<quint16>(p + 2 * i, rec.Temperature[i]);
    putLE<quint16>(p + 10, rec.AtD);
    putLE<qint32>(p + 12, rec.packegeNum);
    putLE<qint32>(p + 16, rec.reconn);
    return w;
}
} // namespace device

namespace {
// Also out of the 32-bit range is no valid integer.
bool isIntegerText(const QString& s) {
    qint64 v = 0;
    // A text the strict parser accepts is still rejected when it lies outside the qint32 range.
    return platform::parseStrictInteger(s, &v) && v >= std::numeric_limits<qint32>::min() &&
           v <= std::numeric_limits<qint32>::max();
}

// A text made only of digits and separators: a number when it holds a digit and at most one separator.
bool isDecimalText(const QString& s, QChar sep) {
    int digits = 0, seps = 0;
    for (QChar c : s) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == sep)
            ++seps;
        else
            return false;
    }
    // With a comma separator, an empty text, "," alone or "1,2,3" is no number.
    return digits > 0 && seps <= 1;
}
} // namespace

QString BuildDevLine(const quint16 (&temperature)[5], quint16 atd) {
    QString line;
    line.reserve(64);
    for (int i = 0; i < device::kChannelCount; ++i) {
        line += device::kChannelLabels[i];
        // Readings of 1000 or less are shown as 1000.
        line += temperature[i] <= 1000 ? QStringLiteral("1000") : QString::number(temperature[i]);
        line += QLatin1Char(' ');
    }
    if (atd <= 100) {
        // Fixed text, with a comma whatever the separator.
        line += QStringLiteral("AtD - 100,1 ");
    } else {
        // Example: atd 250 gives 25.0 + 0.01, which prints as 25.01 and, with a comma separator,
        // as 25,01.
        const double value = atd / 10.0 + 0.01;
        QString number = QString::number(value, 'g', 15);
        number.replace(QLatin1Char('.'), platform::formatSettings().DecimalSeparator);
        line += device::kAtDLabel + number + QLatin1Char(' ');
    }
    return line;
}

QString BuildDevLine(const BtDataQUB& rec) {
    return BuildDevLine(rec.Temperature, rec.AtD);
}
QString BuildDevLine(const TDevData& rec) {
    return BuildDevLine(rec.Temperature, rec.AtD);
}

QString FindValueInStr(const QString& STR, const QString& ValName, int iValLenth, bool bCeloe) {
    const qsizetype len = STR.size();
    const QChar sep = platform::formatSettings().DecimalSeparator;
    QString result;
    QString candidate;
    qsizetype position = 0; // 1-based position of the occurrence last found, 0 for none
    qsizetype from = 0;     // where the next occurrence is sought: each one is tried once
    // A text of 9 characters or fewer returns empty without a search. A name that is not found, or
    // an empty ValName, returns "0".
    while (candidate.isEmpty() && position < len - 9) {
        const qsizetype at = ValName.isEmpty() ? -1 : STR.indexOf(ValName, from);
        position = at + 1;
        if (position == 0) {
            candidate = QStringLiteral("0");
            result = candidate;
            break;
        }
        if (len < position + 9)
            continue; // the loop condition ends the search with an empty result
        from = at + 1;
        // Takes iValLenth characters right after the name. A rejected candidate is cleared, and
        // the search moves on to the next occurrence from at + 1.
        candidate = STR.mid(at + ValName.size(), qMax(iValLenth, 0));
        // bCeloe asks for a 32-bit integer. Otherwise the text must be a decimal with at most one
        // separator after ReplaceDecSeparStr.
        if (bCeloe) {
            if (isIntegerText(candidate))
                result = candidate;
            else
                candidate.clear();
        } else {
            candidate = ReplaceDecSeparStr(candidate);
            if (isDecimalText(candidate, sep))
                result = candidate;
            else
                candidate.clear();
        }
    }
    return result;
}

double ReplaceDecSepar(const QString& usStr) {
    // Throws DeviceConvertError, rather than returning a default, when the text is no number.
    const QChar sep = platform::formatSettings().DecimalSeparator;
    QString s = ReplaceDecSeparStr(usStr);
    if (!isDecimalText(s, sep))
        throw DeviceConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(usStr).toStdString());
    s.replace(sep, QLatin1Char('.'));
    if (s.startsWith(QLatin1Char('.')))
        s.prepend(QLatin1Char('0'));
    if (s.endsWith(QLatin1Char('.')))
        s.append(QLatin1Char('0'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok)
        throw DeviceConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(usStr).toStdString());
    return v;
}
