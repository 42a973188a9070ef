// What the window shows of the device: the link icon and battery picture of the hardware timer, and the
// values the service view takes from the device text. Pure functions; the window applies them.
#pragma once
#include "device/ReadingData.h"

#include <QString>
#include <array>

namespace device {
// Image indexes of the link icon (tool button ToolButtonBT).
inline constexpr int kLinkImageBt = 32;
inline constexpr int kLinkImageIdle = 33;
inline constexpr int kLinkImageUsb = 34;
inline constexpr int kLinkImageBlink = 35;

/// The link icon for a link kind, the last Bluetooth-classic battery values and the blink phase.
int LinkImageIndex(TDeviceKind kind, quint8 batteryLevel, quint8 usbPower, bool blinkPhase);
/// Battery voltage of a Bluetooth-classic level: 3600 + 3 x level millivolts.
int BatteryMillivolts(quint8 batteryLevel);
/// Battery picture 0..5: 0 on USB power, else 5 above 4100 mV, 4 above 3900, 3 above 3800, 2 above 3700, 1.
int BatteryImageIndex(quint8 batteryLevel, quint8 usbPower);
/// The battery hint: volts with two decimals and the decimal separator, then "V" (3900 mV: "3,90V").
QString BatteryHint(quint8 batteryLevel);

/// The service view's values: T1..T5 in degrees with two decimals, and the AtD text; empty where the
/// label is missing, too close to the end, or (temperatures) has no digit behind it.
struct ServiseValues {
    std::array<QString, 5> T;
    QString AtD;
};
/// Reads only the first occurrence of each label; AtD keeps its six characters with "." turned into ",".
ServiseValues ServiseReadValues(const QString& text);
} // namespace device
