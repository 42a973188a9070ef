// Process-wide number and date formats, filled from the locale once at start.
#pragma once
#include <QChar>
#include <QLocale>
#include <QString>

namespace platform {
struct FormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy"); // Qt date pattern
    QString LongTimeFormat = QStringLiteral("HH:mm:ss");    // Qt time pattern
};

/// The one settings object every number and date text uses. Tests may change it freely.
FormatSettings& formatSettings();
/// Fills formatSettings() from @p locale (decimal and group separators, short date, long time).
void initFormatSettings(const QLocale& locale = QLocale::system());
/// Formats used by tests: comma (German-like) or point (English-like) decimal separator.
FormatSettings commaFormatSettings();
FormatSettings pointFormatSettings();

/// Date and time texts in the current short date and long time formats.
QString shortDateText(const QDate& date);
QString longTimeText(const QTime& time);
} // namespace platform
