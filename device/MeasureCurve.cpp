/*
 * Converts accepted samples to one-byte curve codes and back. BuildCurveTexts writes each code
 * both into TempData.Tb and into a string with one character per sample. CurvePoints decodes such
 * strings into chart points, one second per sample.
 */
#include "device/MeasureCurve.h"

#include "device/MeasureData.h"

namespace measure {
quint8 CurveCode(int hundredths) {
    // Trunc(hundredths / 10) - 207, wrapped into one byte.
    const int tenths = hundredths / 10;
    // Integer division truncates, and the double modulo keeps negative results in 0..255. Example:
    // 2000 hundredths gives 200 - 207 = -7, stored as 249.
    return quint8(((tenths - 207) % 256 + 256) % 256);
}

double CurveDegrees(int code) { return (code + 207) / 10.0; }

std::array<QString, 5> BuildCurveTexts(TTempData& data) {
    std::array<QString, 5> out;
    for (int c = 0; c < kChannels; ++c) {
        // ProgT is clamped so that a negative or oversized count never indexes outside the sample
        // arrays.
        const int n = qBound(0, int(data.ProgT[c]), kMaxSamples);
        QString s(n, Qt::Uninitialized);
        for (int j = 0; j < n; ++j) {
            const quint8 code = CurveCode(data.T[c][j]);
            data.Tb[c][j] = code;
            s[j] = QChar(char16_t(code));
        }
        out[c] = s;
    }
    return out;
}

std::array<QList<QPointF>, 5> CurvePoints(const std::array<QString, 5>& curves, bool fahrenheit) {
    std::array<QList<QPointF>, 5> out;
    const qsizetype n = curves[0].size();
    for (const QString& s : curves)
        if (s.size() != n)
            return out;
    for (int c = 0; c < kChannels; ++c) {
        out[c].reserve(n);
        for (qsizetype j = 0; j < n; ++j) {
            double t = CurveDegrees(CurveCodeOf(curves[c].at(j)));
            if (fahrenheit)
                t = ToFahrenheit(t);
            // Dividing the index by 86400 makes x a day fraction: sample 3600 sits at one hour.
            out[c].append(QPointF(double(j) / 86400.0, t));
        }
    }
    return out;
}
} // namespace measure
