/*
 * Keeps one process-wide FormatSettings in a function-local static and fills it from a QLocale.
 * The date and time text helpers read it, so they follow whatever the last initialization, or a
 * test, assigned. Date and time separators are not asked from the locale but taken from the first
 * non-letter, non-digit character of the derived pattern.
 */
#include "platform/FormatSettings.h"

#include <QDate>
#include <QTime>

namespace platform {

FormatSettings& formatSettings() {
    static FormatSettings settings;
    return settings;
}

namespace {
// Returns the first character that is neither a letter, a digit nor a quote. For "dd.MM.yyyy" that
// is '.', and for "HH:mm:ss" it is ':'. A pattern made only of letters and digits gives the
// fallback.
QChar separatorIn(const QString& pattern, QChar fallback) {
    for (QChar c : pattern)
        if (!c.isLetterOrNumber() && c != QLatin1Char('\''))
            return c;
    return fallback;
}
} // namespace

void initFormatSettings(const QLocale& locale) {
    FormatSettings& fs = formatSettings();
    const QString dec = locale.decimalPoint();
    const QString grp = locale.groupSeparator();
    // When the locale gives no separator text, '.' and ' ' are used instead.
    fs.DecimalSeparator = dec.isEmpty() ? QLatin1Char('.') : dec.at(0);
    fs.ThousandSeparator = grp.isEmpty() ? QLatin1Char(' ') : grp.at(0);
    fs.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    // Short dates with two-digit years are ambiguous in stored settings; widen them.
    if (!fs.ShortDateFormat.contains(QLatin1String("yyyy")))
        fs.ShortDateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    fs.LongTimeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long format of many locales carries a time zone name, which the program never shows.
    fs.LongTimeFormat.remove(QLatin1Char('t')).replace(QLatin1String("  "), QLatin1String(" "));
    fs.LongTimeFormat = fs.LongTimeFormat.trimmed();
    fs.DateSeparator = separatorIn(fs.ShortDateFormat, QLatin1Char('.'));
    fs.TimeSeparator = separatorIn(fs.LongTimeFormat, QLatin1Char(':'));
}

FormatSettings commaFormatSettings() {
    FormatSettings fs;
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QChar(0x00A0);
    fs.DateSeparator = QLatin1Char('.');
    fs.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    fs.LongTimeFormat = QStringLiteral("HH:mm:ss");
    return fs;
}

FormatSettings pointFormatSettings() {
    FormatSettings fs;
    fs.DecimalSeparator = QLatin1Char('.');
    fs.ThousandSeparator = QLatin1Char(',');
    fs.DateSeparator = QLatin1Char('/');
    fs.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    fs.LongTimeFormat = QStringLiteral("HH:mm:ss");
    return fs;
}

QString shortDateText(const QDate& date) { return date.toString(formatSettings().ShortDateFormat); }
QString longTimeText(const QTime& time) { return time.toString(formatSettings().LongTimeFormat); }
} // namespace platform
