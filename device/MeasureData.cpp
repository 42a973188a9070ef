/*
 * Defines the run's global state and the helpers that reset and feed it. ResetRun zeroes TempData,
 * the AtD buffer and the counters before a run. The chosen interval item sets MeasLength and the
 * progress strip together through SetInterval.
 */
#include "device/MeasureData.h"

#include "app/Settings.h"
#include "app/UnitGlobalVar.h"

#include <QDateTime>
#include <cstring>

TTempData TempData;
double MeasTimes[measure::kMaxSamples];
double MeasStartTime = 0;
double MeasElapsed = 0;
double AtDData[measure::kMaxSamples];
int AtDCount = 0;
double AtDMean = 0;
int MeasCount = 0;
int MeasLength = 360;
int ProgImageIndex = 0;
bool MeasBusy = false;

namespace measure {

TInterval IntervalOfItem(int item) {
    switch (item) {
    case 0: return {180, 1};
    case 2: return {720, 2};
    // Item 1 and any unknown item fall back to the 360-sample interval.
    default: return {360, 0};
    }
}

void SetInterval(int item) {
    const TInterval i = IntervalOfItem(item);
    MeasLength = i.length;
    ProgImageIndex = i.imageIndex;
}

void ResetRun(int intervalItem) {
    std::memset(&TempData, 0, sizeof TempData);
    // After the memset StabVal holds zero bytes; setting '0' characters makes StabText give
    // "00000".
    for (char& s : TempData.StabVal)
        s = '0';
    std::memset(AtDData, 0, sizeof AtDData);
    AtDCount = 0;
    MeasCount = 0;
    SetInterval(intervalItem);
}

void ReadFarSetting() {
    bFAR = false;
    const int far = ReadIniPar(QStringLiteral("FAR"));
    // A negative reading leaves bFAR false.
    if (far >= 0)
        bFAR = far != 0;
}

void AppendAtD(double value) {
    if (AtDCount >= kMaxSamples) {
        // Shifting drops AtDData[0] and frees the last place, so AtDCount never exceeds
        // kMaxSamples.
        std::memmove(AtDData, AtDData + 1, sizeof(double) * (kMaxSamples - 1));
        AtDCount = kMaxSamples - 1;
    }
    AtDData[AtDCount++] = value;
}

QString StabText() {
    QString s;
    for (char c : TempData.StabVal)
        s += QLatin1Char(c);
    return s;
}

double NowDateTime() {
    const QDateTime now = QDateTime::currentDateTime();
    return DateToDayNumber(now.date()) + TimeToDayFraction(now.time());
}

} // namespace measure
