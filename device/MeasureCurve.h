// The stored temperature curve: one character per accepted sample, one second apart, whose code is the
// temperature in tenths of a degree minus 207, taken modulo 256 (20.7 degrees is code 0, 46.2 is 255).
//
// In memory (CurrentExam.MesData) a curve holds the codes 0..255 as the characters U+0000..U+00FF.
// In the database column (VARCHAR(720) CHARACTER SET UTF8) no NUL character is written, so that a reader
// of the column that treats texts as zero-terminated never cuts a curve short at code 0: code 0 is stored
// as U+0100 (two bytes in UTF-8) and every other code as its own character. Reading maps U+0100 back to 0; a text stored by an earlier installation
// (codes 1..255 as they are) reads unchanged.
#pragma once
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
/// Code of one character of a curve, in memory or as stored (U+0100 is code 0).
int CurveCodeOf(QChar c);

/// The five curve texts of the accepted samples of @p data; every code is also written into data.Tb.
std::array<QString, 5> BuildCurveTexts(TTempData& data);

/// A curve text as it goes into the database column, and back.
QString CurveTextToDb(const QString& curve);
QString CurveTextFromDb(const QString& stored);

/// Points of five stored curves: x = sample index seconds as a fraction of a day, y = degrees (Fahrenheit
/// when @p fahrenheit). Curves of different lengths give no points at all.
std::array<QList<QPointF>, 5> CurvePoints(const std::array<QString, 5>& curves, bool fahrenheit);
} // namespace measure
