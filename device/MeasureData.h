// The record of the running measurement and the variables of the run. Window thread only.
#pragma once
#include <QString>
#include <QtGlobal>
#include <array>

namespace measure {
inline constexpr int kChannels = 5;
/// Places of every per-sample array (sample index 0..15000).
inline constexpr int kMaxSamples = 15001;
/// Stability window: the newest 29 samples, judged once a channel has more than 30.
inline constexpr int kWindow = 29;
inline constexpr int kWindowFrom = 30;
/// Samples averaged at the end of a run.
inline constexpr int kAverageSamples = 11;

/// Colour values: low byte red, then green, then blue.
using TColorValue = quint32;
inline constexpr int ColorRed(TColorValue c) { return int(c & 0xFF); }
inline constexpr int ColorGreen(TColorValue c) { return int((c >> 8) & 0xFF); }
inline constexpr int ColorBlue(TColorValue c) { return int((c >> 16) & 0xFF); }

/// Background of the five temperature edits, also the colours of their curves: blue, green, yellow,
/// violet, red.
inline constexpr std::array<TColorValue, kChannels> kChannelColors = {16744448, 56576, 917503, 14773456, 4868863};
inline constexpr TColorValue kColorLime = 0x00FF00;
inline constexpr TColorValue kColorPairRed = 3489497;
inline constexpr TColorValue kColorBoxRed = 187;
inline constexpr TColorValue kColorBoxGreen = 1624580;
inline constexpr TColorValue kColorNavy = 0x800000;
inline constexpr TColorValue kColorOrange = 42495;
inline constexpr TColorValue kColorStopwatchGrey = 6316128;
} // namespace measure

/// The running measurement. Channel index 0..4 (T1..T5), sample index 0..15000.
struct TTempData {
    qint32 T[measure::kChannels][measure::kMaxSamples];     // accepted samples, hundredths of a degree
    quint8 Tb[measure::kChannels][measure::kMaxSamples];    // curve code of each sample, written when stored
    double Tdelta[measure::kChannels][measure::kMaxSamples]; // difference of the last two samples
    double deltaT[measure::kChannels];                      // smoothed range of the stability window
    double dT[measure::kChannels];                          // previous smoothed range, degrees
    double TCalcAver[measure::kChannels];                   // final averages, degrees
    qint32 ProgT[measure::kChannels];                       // accepted samples per channel
    qint32 bNOTstab[measure::kChannels];                    // channel not stable
    qint32 bTempDown[measure::kChannels][measure::kMaxSamples]; // sample lies in a falling stretch
    qint32 iMaxValInd[measure::kChannels];
    qint32 iMinValInd[measure::kChannels];
    char StabVal[measure::kChannels];                       // one stability digit per channel
};

extern TTempData TempData;

// Variables of the run. Times are date-time values (days since 30 December 1899 and the fraction of a
// day); an elapsed time is a difference of two of them.
extern double MeasTimes[measure::kMaxSamples]; // elapsed time of each accepted sample
extern double MeasStartTime;
extern double MeasElapsed;
extern double AtDData[measure::kMaxSamples];   // AtD of every reading taken
extern int AtDCount;
extern double AtDMean;
extern int MeasCount;
extern int MeasLength;      // samples required: 180, 360 or 720; Stop sets it to MeasCount
extern int ProgImageIndex;  // progress strip: 1 for 180, 0 for 360, 2 for 720
extern bool MeasBusy;

namespace measure {
/// Run length and progress strip of an item of the interval choice (0: 180, 1: 360, 2: 720).
struct TInterval {
    int length;
    int imageIndex;
};
TInterval IntervalOfItem(int item);
/// Sets MeasLength and ProgImageIndex from an interval item.
void SetInterval(int item);

/// Zeroes TempData (every StabVal "0"), AtDData, AtDCount and MeasCount, and takes the run length from
/// @p intervalItem.
void ResetRun(int intervalItem);

/// bFAR from the setting `FAR`: false unless the setting reads 0 or more and is not 0.
void ReadFarSetting();

/// Appends one AtD reading. When all places are used the oldest reading gives way, so the newest
/// readings are always kept for the final mean.
void AppendAtD(double value);

/// The five stability digits joined.
QString StabText();

/// Degrees Celsius to Fahrenheit.
inline double ToFahrenheit(double celsius) { return celsius * 1.8 + 32.0; }

/// The current date-time as a day number with its fraction.
double NowDateTime();
} // namespace measure
