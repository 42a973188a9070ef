/*
 * Works out, from the sample arrays of TTempData, what the measurement page shows each tick: each
 * channel's smoothed range, stability digit and box position, its falling stretches, the two
 * channel pairs with a chart frame, then the final averages and the progress-bar figures. Samples
 * are integers in hundredths of a degree, and results are turned into degrees only for display.
 * TemperProsStep and TemperAtDAverageStep write back into the TTempData they get and return plain
 * view structs for the caller to show.
 */
#include "device/Stability.h"

#include "catalogue/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace measure {

int StabDigit(double deltaT) {
    // A range of 0 gets the top digit; any other goes through the division, e.g. 20 gives
    // ceil(7.5) = 8 and 300 gives ceil(0.5) = 1, so a positive range never yields 0.
    if (deltaT == 0)
        return 9;
    return int(std::clamp(std::ceil(150.0 / deltaT), 0.0, 9.0));
}

// Example: a smoothed range of 30 gives 50; any range from 0 to 15 lands at 100 or beyond.
double StabBoxPosition(double deltaT) { return deltaT == 0 ? 100.0 : 1500.0 / deltaT; }

TStabilityView TemperProsStep(TTempData& d, const double* times, bool fahrenheit) {
    TStabilityView v;
    int top = 0;
    int bottom = 4100;
    for (int c = 0; c < kChannels; ++c) {
        const int n = std::clamp(int(d.ProgT[c]), 0, kMaxSamples);
        if (n < 2)
            continue;
        // The newest step is written before the window test, so Tdelta follows every sample from
        // the second on.
        d.Tdelta[c][n - 1] = d.T[c][n - 1] - d.T[c][n - 2];
        if (n <= kWindowFrom)
            continue;
        // Newest first, strict comparisons: of equal extremes the newest sample wins.
        int mx = 0;
        // With start values 0 and 4100, a sample at or below 0 never becomes the maximum and one
        // at or above 4100 never the minimum; the index then stays 0.
        int mn = 4100;
        d.iMaxValInd[c] = 0;
        d.iMinValInd[c] = 0;
        for (int k = 1; k <= kWindow; ++k) {
            const int val = d.T[c][n - k];
            if (val > mx) {
                mx = val;
                d.iMaxValInd[c] = n - k;
            }
            if (val < mn) {
                mn = val;
                d.iMinValInd[c] = n - k;
            }
            // top and bottom gather over every windowed channel, giving one frame around all of
            // them.
            top = std::max(top, val);
            bottom = std::min(bottom, val);
        }
        d.bTempDown[c][n - 1] = 0;
        // A maximum older than the minimum is a fall; 40 hundredths or more marks every sample
        // between them, ends included. Earlier marks stay; only the newest slot is reset.
        if (d.iMaxValInd[c] < d.iMinValInd[c] && mx - mn >= 40)
            for (int j = d.iMaxValInd[c]; j <= d.iMinValInd[c]; ++j)
                d.bTempDown[c][j] = 1;
        // Taken before deltaT changes, so dT shows the previous tick's range in degrees; deltaT
        // then halves toward the new range, e.g. range 60 after 20 gives 40.
        d.dT[c] = d.deltaT[c] / 100.0;
        d.deltaT[c] = ((mx - mn) + d.deltaT[c]) / 2.0;
        v.boxDrawn[c] = true;
        v.boxPosition[c] = StabBoxPosition(d.deltaT[c]);
        d.StabVal[c] = char('0' + StabDigit(d.deltaT[c]));
    }
    for (int c = 0; c < kChannels; ++c)
        v.dTText[c] = FixedText(d.dT[c], 15, 2);
    v.stab = StabText();

    // Pairs need channel 4's window; a deltaT over 15 marks a channel unsteady.
    if (d.ProgT[4] > kWindowFrom) {
        v.pairs = true;
        for (int c = 0; c < kChannels; ++c)
            d.bNOTstab[c] = d.deltaT[c] > 15 ? 1 : 0;
        auto newest = [&d](int c) { return d.T[c][d.ProgT[c] - 1]; };
        const double d1 = std::abs(newest(0) - newest(1)) / 100.0;
        const double d2 = std::abs(newest(2) - newest(3)) / 100.0;
        v.pair1Text = FixedText(d1, 4, 2);
        v.pair2Text = FixedText(d2, 4, 2);
        v.pair1Color = d1 < 0.5 && !d.bNOTstab[4] && !d.bNOTstab[0] && !d.bNOTstab[1] ? kColorLime : kColorPairRed;
        v.pair2Color = d2 < 0.5 && !d.bNOTstab[4] && !d.bNOTstab[2] && !d.bNOTstab[3] ? kColorLime : kColorPairRed;
        v.boxColor = v.pair1Color == kColorPairRed || v.pair2Color == kColorPairRed ? kColorBoxRed : kColorBoxGreen;
        v.top = top / 100.0 + 0.5;
        v.bottom = bottom / 100.0 - 0.5;
        if (fahrenheit) {
            v.top = ToFahrenheit(v.top);
            v.bottom = ToFahrenheit(v.bottom);
        }
        const int m = d.ProgT[0];
        // Both times come from channel 0's count and lie 29 samples apart.
        v.t1 = times[m - 31];
        v.t2 = times[m - 2];
    }
    return v;
}

TAverages TemperAtDAverageStep(TTempData& d, const double* atd, int atdCount) {
    TAverages a;
    for (int c = 0; c < kChannels; ++c) {
        const int n = std::clamp(int(d.ProgT[c]), 0, kMaxSamples);
        double sum = 0;
        int count = 0;
        // Example: newest samples 3612, 1050 and 3618 give 36.15, since 1050 is not above 1100.
        for (int j = std::max(0, n - kAverageSamples); j < n; ++j)
            if (d.T[c][j] > 1100) {
                sum += d.T[c][j];
                ++count;
            }
        // A channel without a single sample above 11.00 degrees has no average: 0 marks it invalid.
        d.TCalcAver[c] = count > 0 ? sum / (count * 100.0) : 0.0;
        a.temperature[c] = d.TCalcAver[c];
        a.temperatureText[c] = FixedText(d.TCalcAver[c], 4, 2);
    }
    const int n = std::clamp(atdCount, 0, kMaxSamples);
    const int from = std::max(0, n - kAverageSamples);
    double sum = 0;
    for (int j = from; j < n; ++j)
        sum += atd[j];
    a.atd = n > from ? sum / (n - from) : 0.0;
    a.atdText = FixedText(a.atd, 5, 2);
    return a;
}

TProgressFigures ProgressFigures(int measCount, int measLength, int width) {
    TProgressFigures f;
    if (measLength <= 0) {
        f.text = QStringLiteral("100%");
        f.barEnd = width;
        return f;
    }
    // Example: 90 of 360 samples in a 202-pixel box give 25% and barEnd 50.
    const int percent = int(std::floor(measCount * 100.0 / measLength));
    f.text = QString::number(std::min(percent, 100)) + QLatin1Char('%');
    f.barEnd = std::min(int(std::floor(double(width - 2) * measCount / measLength)), width);
    return f;
}

} // namespace measure
