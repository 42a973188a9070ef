// Number texts: display-format patterns, grouping as blank, minutes and seconds, general form, fixed
// form, reading a number back, rounding.
#include "catalogue/NumberFormat.h"

#include <QtTest>

#include <limits>

namespace {
// Maps the locale names used in the data rows to settings; "comma-point" keeps the comma decimal
// but groups with '.', and any other name gives the point settings.
platform::FormatSettings settingsNamed(const QString& name) {
    if (name == QLatin1String("comma"))
        return platform::commaFormatSettings(); // decimal ',', grouping no-break space
    if (name == QLatin1String("comma-point")) {
        platform::FormatSettings fs = platform::commaFormatSettings();
        fs.ThousandSeparator = QLatin1Char('.');
        return fs;
    }
    return platform::pointFormatSettings(); // decimal '.', grouping ','
}
} // namespace

class TestNumberFormat : public QObject {
    Q_OBJECT
private slots:
    void formatFloat_data();
    void formatFloat();
    void notCifraToSpace_data();
    void notCifraToSpace();
    void minutesSeconds_data();
    void minutesSeconds();
    void generalNumber_data();
    void generalNumber();
    void fixedText_data();
    void fixedText();
    void roundHalfEven_data();
    void roundHalfEven();
    void usesProcessSettingsByDefault();
};

// Pattern ",0.00" groups thousands and shows two decimals; each row gives the pattern, value,
// locale name and expected text.
void TestNumberFormat::formatFloat_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("grouping point") << ",0.00" << 1234.5 << "point" << "1,234.50";
    QTest::newRow("grouping comma") << ",0.00" << 1234.5 << "comma" << QString::fromUtf8("1\u00a0234,50");
    QTest::newRow("millions negative") << ",0.00" << -1234567.891 << "point" << "-1,234,567.89";
    QTest::newRow("below thousand") << ",0.00" << 999.994 << "point" << "999.99";
    // Rounding 999.995 carries into a fourth integer digit, which then gets a group separator.
    QTest::newRow("carry into group") << ",0.00" << 999.995 << "point" << "1,000.00";
    // 2.675 and 1.005 are stored just below the half in binary, yet they round up, so rounding
    // follows the written decimal, half away from zero, not the binary value.
    QTest::newRow("decimal half up") << ",0.00" << 2.675 << "point" << "2.68";
    QTest::newRow("decimal half up 2") << ",0.00" << 1.005 << "comma" << "1,01";
    QTest::newRow("negative half") << ",0.00" << -2.675 << "point" << "-2.68";
    // -0.004 rounds to zero and the minus sign is dropped.
    QTest::newRow("tiny negative is zero") << ",0.00" << -0.004 << "point" << "0.00";
    QTest::newRow("zero") << ",0.00" << 0.0 << "comma" << "0,00";
    QTest::newRow("one decimal") << ",0.0" << 0.05 << "point" << "0.1";
    QTest::newRow("three decimals") << ",0.000" << 0.0005 << "point" << "0.001";
    QTest::newRow("four decimals") << ",0.0000" << 3.78285 << "comma" << "3,7829";
    QTest::newRow("no decimals half up") << ",0" << 122.5 << "point" << "123";
    QTest::newRow("no decimals grouping") << ",0" << 1020.4 << "point" << "1,020";
    // -0.5 rounds away from zero to -1.
    QTest::newRow("no decimals negative") << ",0" << -0.5 << "point" << "-1";
    // "00" pads to two integer digits and never cuts wider numbers; 59.94 rounds to 60.
    QTest::newRow("two digits") << "00" << 3.0 << "point" << "03";
    QTest::newRow("two digits wider") << "00" << 123.0 << "point" << "123";
    QTest::newRow("two digits rounded") << "00" << 59.94 << "point" << "60";
    QTest::newRow("two digits zero") << "00" << 0.0 << "point" << "00";
    // "##0.##" shows up to two decimals, drops trailing zeros and never groups: 24 gives "24" and
    // 0.125 gives "0.13".
    QTest::newRow("chart label") << "##0.##" << 36.5 << "comma" << "36,5";
    QTest::newRow("chart whole") << "##0.##" << 24.0 << "point" << "24";
    QTest::newRow("chart rounded") << "##0.##" << 0.125 << "point" << "0.13";
    QTest::newRow("chart no grouping") << "##0.##" << 1234.567 << "point" << "1234.57";
    // Text after the number pattern is copied as it is.
    QTest::newRow("chart suffix") << QString::fromUtf8("##0.## \u00b0F") << 75.04 << "comma"
                                  << QString::fromUtf8("75,04 \u00b0F");
    // NaN and infinity give upper-case NAN and INF with the sign, whatever the pattern.
    QTest::newRow("NaN") << ",0.00" << std::numeric_limits<double>::quiet_NaN() << "point" << "NAN";
    QTest::newRow("infinity") << ",0.00" << -std::numeric_limits<double>::infinity() << "point" << "-INF";
}

void TestNumberFormat::formatFloat() {
    QFETCH(QString, pattern);
    QFETCH(double, value);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(FormatFloat(pattern, value, settingsNamed(locale)), text);
}

// FormatFloatNotCifraToSpace replaces the locale's group separator, whether a no-break space or
// '.', with a space and keeps the decimal separator; IndicatorValueText gives the same text for
// these patterns.
void TestNumberFormat::notCifraToSpace_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("point") << ",0.00" << 1234.5 << "point" << "1 234.50";
    QTest::newRow("comma, no-break space") << ",0.00" << 1234.5 << "comma" << "1 234,50";
    QTest::newRow("comma, point grouping") << ",0.00" << 1234567.5 << "comma-point" << "1 234 567,50";
    QTest::newRow("minus kept") << ",0" << -12345.0 << "point" << "-12 345";
    QTest::newRow("no grouping needed") << ",0.000" << 0.296 << "comma" << "0,296";
}

void TestNumberFormat::notCifraToSpace() {
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    const platform::FormatSettings fs = settingsNamed(locale);
    QCOMPARE(FormatFloatNotCifraToSpace(format, value, fs), text);
    QCOMPARE(IndicatorValueText(format, value, fs), text);
}

// Minutes become mm`ss`` with the seconds rounded to whole; 3.25 minutes is 3 min 15 s.
void TestNumberFormat::minutesSeconds_data() {
    QTest::addColumn<double>("minutes");
    QTest::addColumn<QString>("text");
    QTest::newRow("quarter") << 3.25 << "03`15``";
    // 3.999 minutes is 3 min 59.94 s; the seconds round to 60, which is carried as a minute,
    // giving 04`00``.
    QTest::newRow("seconds rounding to a minute carried") << 3.999 << "04`00``";
    QTest::newRow("carried, smaller rest") << 2.9999 << "03`00``";
    // 99.995 minutes is 99 min 59.7 s, which carries into a third minute digit.
    QTest::newRow("carried into three digits") << 99.995 << "100`00``";
    // 59.4 seconds round down, while 59.55 round up and carry.
    QTest::newRow("59.4 seconds stay") << 3.99 << "03`59``";
    QTest::newRow("59.55 seconds carried") << 3.9925 << "04`00``";
    QTest::newRow("half") << 4.5 << "04`30``";
    QTest::newRow("whole") << 10.0 << "10`00``";
    QTest::newRow("zero") << 0.0 << "00`00``";
    QTest::newRow("three digits") << 125.1 << "125`06``";
}

void TestNumberFormat::minutesSeconds() {
    QFETCH(double, minutes);
    QFETCH(QString, text);
    // The text has no decimal separator, so both locales must give the same result, and the
    // "mm.ss" format routes IndicatorValueText to this form.
    for (const char* locale : {"point", "comma"}) {
        const platform::FormatSettings fs = settingsNamed(QLatin1String(locale));
        QCOMPARE(MinutesSecondsText(minutes, fs), text);
        QCOMPARE(IndicatorValueText(QStringLiteral("mm.ss"), minutes, fs), text);
    }
}

void TestNumberFormat::generalNumber_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("comma");
    QTest::newRow("temperature") << 36.6 << "36.6" << "36,6";
    QTest::newRow("integer") << 2500.0 << "2500" << "2500";
    QTest::newRow("zero") << 0.0 << "0" << "0";
    QTest::newRow("negative") << -0.3 << "-0.3" << "-0,3";
    QTest::newRow("binary noise dropped") << 0.1 + 0.2 << "0.3" << "0,3";
    QTest::newRow("small") << 0.0045 << "0.0045" << "0,0045";
    QTest::newRow("15 digits") << 1.0 / 3 << "0.333333333333333" << "0,333333333333333";
    QTest::newRow("rounded at 15th digit") << 2.0 / 3 << "0.666666666666667" << "0,666666666666667";
    QTest::newRow("smallest fixed") << 0.00001 << "0.00001" << "0,00001";
    // Below 0.00001, and past 15 integer digits, the text turns to exponent form with a capital E
    // and no plus sign.
    QTest::newRow("below fixed") << 0.0000015 << "1.5E-6" << "1,5E-6";
    QTest::newRow("15 integer digits") << 123456789012345.0 << "123456789012345" << "123456789012345";
    QTest::newRow("too many digits") << 1.5e20 << "1.5E20" << "1,5E20";
    QTest::newRow("no grouping") << 21474.83647 << "21474.83647" << "21474,83647";
}

void TestNumberFormat::generalNumber() {
    QFETCH(double, value);
    QFETCH(QString, point);
    QFETCH(QString, comma);
    QCOMPARE(GeneralNumberText(value, platform::pointFormatSettings()), point);
    QCOMPARE(GeneralNumberText(value, platform::commaFormatSettings()), comma);
}

// FixedText rounds to at most precision significant digits, half away from zero, then prints
// exactly digits decimals, padding with zeros.
void TestNumberFormat::fixedText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("comma");
    QTest::newRow("temperature") << 34.56 << 4 << 2 << "34.56" << "34,56";
    QTest::newRow("decimals filled") << 3.9 << 4 << 2 << "3.90" << "3,90";
    QTest::newRow("half away from zero") << 4.365 << 4 << 2 << "4.37" << "4,37";
    QTest::newRow("negative half") << -0.125 << 4 << 2 << "-0.13" << "-0,13";
    QTest::newRow("hundredth not lost in binary") << 1.15 << 4 << 2 << "1.15" << "1,15";
    // 123.456 to 4 significant digits is 123.5, padded to 123.50; 99.996 in the same way becomes
    // 100.0 and then 100.00.
    QTest::newRow("significant digits win over decimals") << 123.456 << 4 << 2 << "123.50" << "123,50";
    QTest::newRow("five significant") << 752.315 << 5 << 2 << "752.32" << "752,32";
    QTest::newRow("carry to a new digit") << 99.996 << 4 << 2 << "100.00" << "100,00";
    QTest::newRow("small") << 0.05 << 4 << 2 << "0.05" << "0,05";
    QTest::newRow("zero") << 0.0 << 4 << 2 << "0.00" << "0,00";
    // With digits 0 no decimal separator appears, and 36.6 rounds to 37.
    QTest::newRow("no decimals") << 36.6 << 4 << 0 << "37" << "37";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 4 << 2 << "NAN" << "NAN";
}

void TestNumberFormat::fixedText() {
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(int, digits);
    QFETCH(QString, point);
    QFETCH(QString, comma);
    QCOMPARE(FixedText(value, precision, digits, platform::pointFormatSettings()), point);
    QCOMPARE(FixedText(value, precision, digits, platform::commaFormatSettings()), comma);
}

// RoundHalfEven sends exact halves to the even neighbour, negatives included, and rounds other
// values to the nearest whole.
void TestNumberFormat::roundHalfEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::newRow("half down to even") << 2.5 << 2.0;
    QTest::newRow("half up to even") << 3.5 << 4.0;
    QTest::newRow("negative half") << -2.5 << -2.0;
    QTest::newRow("below half") << 45.4 << 45.0;
    QTest::newRow("above half") << 20.43 << 20.0;
    // 100 / 0.454 is about 220.26, so it rounds to 220.
    QTest::newRow("pounds") << 100 / 0.454 << 220.0;
}

void TestNumberFormat::roundHalfEven() {
    QFETCH(double, value);
    QFETCH(double, rounded);
    QCOMPARE(RoundHalfEven(value), rounded);
}

// The overloads without settings read platform::formatSettings() at each call, so switching them
// changes the output; the saved settings are put back at the end.
void TestNumberFormat::usesProcessSettingsByDefault() {
    const platform::FormatSettings saved = platform::formatSettings();
    platform::formatSettings() = platform::commaFormatSettings();
    QCOMPARE(FormatFloatNotCifraToSpace(QStringLiteral(",0.00"), 1234.5), QStringLiteral("1 234,50"));
    QCOMPARE(GeneralNumberText(36.6), QStringLiteral("36,6"));
    platform::formatSettings() = platform::pointFormatSettings();
    QCOMPARE(FormatFloatNotCifraToSpace(QStringLiteral(",0.00"), 1234.5), QStringLiteral("1 234.50"));
    QCOMPARE(GeneralNumberText(36.6), QStringLiteral("36.6"));
    platform::formatSettings() = saved;
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
