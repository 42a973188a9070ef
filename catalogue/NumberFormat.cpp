/*
 * Turns doubles into display text without the C library's formatting, and reads locale text back
 * into a double. Each value is broken into a sign, up to 15 significant decimal digits and a
 * decimal exponent (TDigits). It is rounded half away from zero on that digit string, then rebuilt
 * as integer and fraction digits with the separators of the given FormatSettings. FormatFloat
 * splits its pattern into prefix, number part and suffix and drives the digit helpers. The
 * blanking, minutes-and-seconds and indicator texts are built on FormatFloat, and the general form
 * reads the same digits. IsOsNumber goes the other way.
 */
#include "catalogue/NumberFormat.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// A finite value as sign, significant digits d1 d2 ... and exponent e: |value| = 0.d1d2... x 10^e.
// No digits means zero.
struct TDigits {
    bool negative = false;
    QString digits;
    int exponent = 0;
};

// At 15 significant digits, 2.675 (stored a little below) reads as 2.67500000000000 and so rounds
// up to 2.68.
constexpr int kSignificant = 15;

// Reads the 'e' form: "1.23450000000000e+03" gives digits 12345 once trailing zeros go, and
// exponent 3 + 1 = 4, because the digits stand behind the point (0.12345 x 10^4). Zero leaves no
// digits; -0.0 still sets negative, which callers ignore when no digits remain.
TDigits toDigits(double value) {
    TDigits d;
    d.negative = std::signbit(value);
    const QString e = QString::number(std::fabs(value), 'e', kSignificant - 1); // "1.23450000000000e+03"
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    QString mantissa = e.left(ePos);
    mantissa.remove(QLatin1Char('.'));
    d.exponent = e.mid(ePos + 1).toInt() + 1;
    while (mantissa.endsWith(QLatin1Char('0')))
        mantissa.chop(1);
    d.digits = mantissa;
    return d;
}

// Rounds half away from zero so that no digit is left after position `decimals` behind the point.
void roundToDecimals(TDigits& d, int decimals) {
    // keep counts the digits before the cut: 2.675 (digits 2675, exponent 1) to 2 decimals keeps
    // 3, and the fourth digit 5 turns 267 into 268. A value whose exponent is below -decimals lies
    // under half the last place and becomes zero.
    const qsizetype keep = qsizetype(d.exponent) + decimals;
    if (keep >= d.digits.size())
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits.at(keep) >= QLatin1Char('5');
    d.digits.truncate(keep);
    if (up) {
        // A carry runs left over nines: 9.996 to 2 decimals turns 999 into 000, prepends 1 with
        // exponent 2, and after trailing zeros drop the digits are 1 at exponent 2, i.e. 10. With
        // keep 0, 0.006 becomes 1 at exponent -1, i.e. 0.01.
        qsizetype i = keep - 1;
        while (i >= 0 && d.digits.at(i) == QLatin1Char('9')) {
            d.digits[i] = QLatin1Char('0');
            --i;
        }
        if (i >= 0) {
            d.digits[i] = QChar(d.digits.at(i).unicode() + 1);
        } else {
            d.digits.prepend(QLatin1Char('1'));
            ++d.exponent;
        }
    }
    while (d.digits.endsWith(QLatin1Char('0')))
        d.digits.chop(1);
}

// Digit `index` places after the first significant digit's place; 0 outside the stored digits.
QChar digitAt(const TDigits& d, qsizetype index) {
    return index >= 0 && index < d.digits.size() ? d.digits.at(index) : QLatin1Char('0');
}

// Pads with zeros past the stored digits (digits 12 at exponent 4 give "1200"); empty for values
// under 1.
QString integerDigits(const TDigits& d) {
    QString s;
    for (qsizetype i = 0; i < d.exponent; ++i)
        s += digitAt(d, i);
    return s;
}

// Leading zeros included: 0.05 (digits 5, exponent -1) with count 2 gives "05".
QString fractionDigits(const TDigits& d, int count) {
    QString s;
    for (int i = 0; i < count; ++i)
        s += digitAt(d, qsizetype(d.exponent) + i);
    return s;
}

QString nonFinite(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

bool isNumberChar(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',');
}

} // namespace

QString FormatFloat(const QString& pattern, double value, const platform::FormatSettings& fs) {
    if (!std::isfinite(value))
        return nonFinite(value);

    // The number part is the first run of '0', '#', '.' and ','; a pattern without any of them
    // gets all integer digits appended after it.
    qsizetype first = 0;
    while (first < pattern.size() && !isNumberChar(pattern.at(first)))
        ++first;
    qsizetype last = first;
    while (last < pattern.size() && isNumberChar(pattern.at(last)))
        ++last;
    const QString prefix = pattern.left(first);
    const QString number = pattern.mid(first, last - first);
    const QString suffix = pattern.mid(last);

    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? number : number.left(point);
    const QString fracPart = point < 0 ? QString() : number.mid(point + 1);
    const bool grouping = intPart.contains(QLatin1Char(','));
    // Digits from the first '0' on, commas skipped: "#,##0" needs 1 digit, "00" needs 2. With no
    // '0', values under 1 show no integer digit ("#.##" 0.5 gives ".5").
    int minInt = 0;
    {
        const qsizetype firstZero = intPart.indexOf(QLatin1Char('0'));
        if (firstZero >= 0)
            for (qsizetype i = firstZero; i < intPart.size(); ++i)
                if (intPart.at(i) != QLatin1Char(','))
                    ++minInt;
    }
    // minFrac reaches the last '0': "0.0#" keeps 1 to 2 decimals, so 1.50 shows "1.5" and 1.25
    // shows "1.25".
    int maxFrac = 0;
    int minFrac = 0;
    for (QChar c : fracPart) {
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            ++maxFrac;
        if (c == QLatin1Char('0'))
            minFrac = maxFrac;
    }

    TDigits d = toDigits(value);
    roundToDecimals(d, maxFrac);

    QString integer = integerDigits(d);
    while (integer.size() < minInt)
        integer.prepend(QLatin1Char('0'));
    // From the right: 1234567 gets a separator at 4, then at 1, giving 1,234,567.
    if (grouping)
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, fs.ThousandSeparator);
    QString fraction = fractionDigits(d, maxFrac);
    while (fraction.size() > minFrac && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);

    QString out = prefix;
    // Tested after rounding, so -0.004 with two decimals prints 0.
    if (d.negative && !d.digits.isEmpty())
        out += QLatin1Char('-');
    out += integer;
    if (!fraction.isEmpty())
        out += fs.DecimalSeparator + fraction;
    return out + suffix;
}

QString FormatFloatNotCifraToSpace(const QString& format, double value, const platform::FormatSettings& fs) {
    QString s = FormatFloat(format, value, fs);
    // Prefix, suffix and the non-finite words are blanked too: "NAN" becomes three blanks and
    // "-INF" a minus and three blanks.
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const QChar c = s.at(i);
        if (c != QLatin1Char('-') && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != fs.DecimalSeparator)
            s[i] = QLatin1Char(' ');
    }
    return s;
}

QString MinutesSecondsText(double minutes, const platform::FormatSettings& fs) {
    double whole = std::trunc(minutes);
    double seconds = (minutes - whole) * 60;
    const QString twoDigits = QStringLiteral("00");
    QString secondsText = FormatFloatNotCifraToSpace(twoDigits, seconds, fs);
    // Seconds that round up to a whole minute count as that minute: 3.999 reads 04`00``, never 03`60``.
    if (std::isfinite(seconds) && std::abs(FormatFloat(twoDigits, seconds, fs).toDouble()) >= 60) {
        whole += minutes < 0 ? -1 : 1;
        seconds = 0;
        secondsText = FormatFloatNotCifraToSpace(twoDigits, seconds, fs);
    }
    return FormatFloatNotCifraToSpace(twoDigits, whole, fs) + QChar(0x60) + secondsText + QStringLiteral("``");
}

QString IndicatorValueText(const QString& format, double value, const platform::FormatSettings& fs) {
    if (format == QLatin1String(kMinutesSecondsFormat))
        return MinutesSecondsText(value, fs);
    return FormatFloatNotCifraToSpace(format, value, fs);
}

QString GeneralNumberText(double value, const platform::FormatSettings& fs) {
    if (!std::isfinite(value))
        return nonFinite(value);
    const TDigits d = toDigits(value);
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    QString out = d.negative ? QStringLiteral("-") : QString();
    // Above 15 means more than 15 integer digits; below -4 means under 0.00001. 1.5e-7 has digits
    // 15 at exponent -6 and prints "1.5E-7".
    if (d.exponent > kSignificant || d.exponent < -4) {
        out += d.digits.at(0);
        if (d.digits.size() > 1)
            out += fs.DecimalSeparator + d.digits.mid(1);
        return out + QLatin1Char('E') + QString::number(d.exponent - 1);
    }
    const QString integer = integerDigits(d);
    out += integer.isEmpty() ? QStringLiteral("0") : integer;
    // 0.00012 (digits 12, exponent -3) gives 5 places, "0.00012"; 1200 (digits 12, exponent 4)
    // gives a negative count and no fraction.
    const qsizetype fracCount = d.digits.size() - d.exponent;
    if (fracCount > 0)
        out += fs.DecimalSeparator + fractionDigits(d, int(fracCount));
    return out;
}

QString FixedText(double value, int precision, int digits, const platform::FormatSettings& fs) {
    if (value != 0 && std::isfinite(value)) {
        // For 0.012345 with precision 2: floor(log10) is -2, magnitude -1, scale 1000, 12.345
        // rounds to 12, giving 0.012. Zero and non-finite values skip this, as their log10 is not
        // finite.
        const int magnitude = int(std::floor(std::log10(std::fabs(value)))) + 1;
        const double scale = std::pow(10.0, precision - magnitude);
        value = std::round(value * scale) / scale;
    }
    QString pattern = QStringLiteral("0");
    if (digits > 0)
        pattern += QLatin1Char('.') + QString(digits, QLatin1Char('0'));
    return FormatFloat(pattern, value, fs);
}

bool IsOsNumber(const QString& text, double* value, const platform::FormatSettings& fs) {
    const QString sep = QRegularExpression::escape(QString(fs.DecimalSeparator));
    const QRegularExpression re(
        QStringLiteral("^\\s*([+-]?)(\\d+(?:%1\\d*)?|%1\\d+)(?:[eE]([+-]?\\d+))?\\s*$").arg(sep));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    QString plain = m.captured(1) + m.captured(2);
    plain.replace(fs.DecimalSeparator, QLatin1Char('.'));
    if (m.hasCaptured(3))
        plain += QLatin1Char('e') + m.captured(3);
    bool ok = false;
    const double v = plain.toDouble(&ok);
    // An exponent too large ("1e999") is refused rather than returned as infinity; @p value is
    // left untouched on failure.
    if (!ok || !std::isfinite(v))
        return false;
    if (value)
        *value = v;
    return true;
}

// nearbyint follows the current rounding mode; the half-to-even result holds under the default
// round-to-nearest mode.
double RoundHalfEven(double value) { return std::nearbyint(value); }
