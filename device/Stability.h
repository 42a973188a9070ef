// Stability of the running measurement: per channel, over the newest 29 samples, the range, its
// smoothing, falling stretches, the stability digit and box position, the left-right pairs and the
// frame of the last half minute on the chart; the final averages; the progress figures.
#pragma once
#include "device/MeasureData.h"

#include <QString>
#include <array>

namespace measure {

/// Stability digit of a smoothed range (hundredths of a degree): 9 for 0, else Ceil(150 / deltaT)
/// limited to 0..9.
int StabDigit(double deltaT);
/// Box position of a smoothed range: 100 for 0, else 1500 / deltaT (the box limits it to 100).
double StabBoxPosition(double deltaT);

/// What one stability step shows.
struct TStabilityView {
    std::array<bool, kChannels> boxDrawn{};        // the channel had a window this tick
    std::array<double, kChannels> boxPosition{};   // StabGradient position when drawn
    std::array<QString, kChannels> dTText;         // LEdopLSA..LEdopABD
    QString stab;                                  // the five digits joined
    bool pairs = false;                            // the pair edits and the chart box are shown
    QString pair1Text, pair2Text;                  // Elsapsa, Elpvppv
    TColorValue pair1Color = kColorPairRed, pair2Color = kColorPairRed;
    TColorValue boxColor = kColorBoxGreen;
    double top = 0, bottom = 0;                    // degrees, Fahrenheit when asked
    double t1 = 0, t2 = 0;                         // elapsed times framed
};

/// The stability step of one tick on @p data (after the chart was refilled): updates Tdelta, deltaT, dT,
/// bTempDown, bNOTstab, iMaxValInd, iMinValInd and StabVal, and returns what is to be shown.
/// @p times are the elapsed times of the samples (MeasTimes).
TStabilityView TemperProsStep(TTempData& data, const double* times, bool fahrenheit);

/// The final values of a complete run.
struct TAverages {
    std::array<double, kChannels> temperature{};   // TCalcAver
    std::array<QString, kChannels> temperatureText;
    double atd = 0;
    QString atdText;
};
/// TCalcAver from the samples above 11.00 degrees among the newest 11 of each channel (0 when there is
/// none), and the mean of the newest 11 AtD readings (0 when there is none). Sets TCalcAver and returns
/// the values with their texts.
TAverages TemperAtDAverageStep(TTempData& data, const double* atd, int atdCount);

/// Figures of the progress bar of a box @p width pixels wide.
struct TProgressFigures {
    QString text;   // percentage, at most 100, and "%"
    int barEnd = 0; // columns before this one may carry the strip
};
TProgressFigures ProgressFigures(int measCount, int measLength, int width);

} // namespace measure
