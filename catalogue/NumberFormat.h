// Number texts shared by the grids, reports and charts: display-format patterns, the minutes-and-seconds
// form, the general decimal form, the fixed form, reading a number back and rounding half to even. All of them use the locale's separators.
#pragma once
#include "platform/FormatSettings.h"

#include <QString>

/// Formats @p value with a number pattern. The pattern is an optional literal prefix, a number part made
/// of '0' (digit always shown), '#' (digit shown when significant), '.' (decimal point) and ',' (anywhere
/// before the point: group the integer digits by three), and an optional literal suffix:
/// ",0.00" 1234.5 -> "1,234.50"; "00" 3 -> "03"; "##0.## °C" 36.5 -> "36.5 °C".
/// The value is taken at 15 significant digits and rounded half away from zero to the pattern's last
/// decimal, so 2.675 with two decimals gives 2.68. A result that rounds to zero has no minus sign.
/// Decimal point and grouping character come from @p fs. NaN and infinities give "NAN", "INF", "-INF".
QString FormatFloat(const QString& pattern, double value,
                    const platform::FormatSettings& fs = platform::formatSettings());

/// FormatFloat, then every character that is not '-', a digit or the decimal separator becomes a blank
/// (so the grouping character shows as a blank). The length is that of the formatted text.
QString FormatFloatNotCifraToSpace(const QString& format, double value,
                                   const platform::FormatSettings& fs = platform::formatSettings());

/// A time in minutes as whole minutes ("00"), a grave accent, the fraction times 60 ("00", rounded; seconds
/// that round to 60 are carried into the minutes) and two grave accents: 4.5 -> "04`30``", 3.999 -> "04`00``".
QString MinutesSecondsText(double minutes, const platform::FormatSettings& fs = platform::formatSettings());

/// The display format name of the minutes-and-seconds form.
inline constexpr const char* kMinutesSecondsFormat = "mm.ss";

/// Text of an indicator value in display format @p format: MinutesSecondsText for "mm.ss", else
/// FormatFloatNotCifraToSpace.
QString IndicatorValueText(const QString& format, double value,
                           const platform::FormatSettings& fs = platform::formatSettings());

/// The general decimal form: rounded to at most 15 significant digits, trailing zeros dropped, the
/// locale's decimal separator; scientific ("1.5E-7", "1E20") below 0.00001 or above 15 integer digits.
QString GeneralNumberText(double value, const platform::FormatSettings& fs = platform::formatSettings());

/// Fixed text: @p value first rounded to @p precision significant digits, then shown with exactly
/// @p digits decimals and the locale's decimal separator: (36.566, 4, 2) -> "36.57",
/// (4.365, 4, 2) -> "4.37", (123.456, 4, 2) -> "123.50".
QString FixedText(double value, int precision, int digits,
                  const platform::FormatSettings& fs = platform::formatSettings());

/// True when @p text is a number in the format of @p fs: optional blanks around, optional sign, digits
/// with at most one decimal separator, optional exponent. Stores the value in @p value when given.
bool IsOsNumber(const QString& text, double* value = nullptr,
                const platform::FormatSettings& fs = platform::formatSettings());

/// @p value rounded to the nearest whole number, a half to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);
