// The stored temperature curve: one character per accepted sample, one second apart, whose code is the
// temperature in tenths of a degree minus 207, taken modulo 256 (20.7 degrees is code 0, 46.2 is 255).
// Its stored form and the code of a character: app/CurveStore.h.
#pragma once
#include "app/CurveStore.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <array>

struct TTempData;

namespace measure {
/// Curve code of a temperature in hundredths of a degree Celsius.
quint8 CurveCode(int hundredths);
/// Degrees Celsius of a curve code.
double CurveDegrees(int code);

/// The five curve texts of the accepted samples of @p data; every code is also written into data.Tb.
std::array<QString, 5> BuildCurveTexts(TTempData& data);

/// Points of five stored curves: x = sample index seconds as a fraction of a day, y = degrees (Fahrenheit
/// when @p fahrenheit). Curves of different lengths give no points at all.
std::array<QList<QPointF>, 5> CurvePoints(const std::array<QString, 5>& curves, bool fahrenheit);
} // namespace measure
