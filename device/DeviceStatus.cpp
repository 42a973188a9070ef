/*
 * Maps the last device values and text to what the window shows: the link icon, the battery
 * picture and hint, and the service view's temperature and AtD strings. Battery picture and hint
 * both come from BatteryMillivolts, so the rule from level to voltage lives in one place.
 */
#include "device/DeviceStatus.h"

#include "catalogue/NumberFormat.h"
#include "device/DeviceRecords.h"

namespace device {
int LinkImageIndex(TDeviceKind kind, quint8 batteryLevel, quint8 usbPower, bool blinkPhase) {
    switch (kind) {
    case dkBTClassic:
        // With both values zero, the classic link shows the idle icon rather than the Bluetooth
        // one.
        return batteryLevel != 0 || usbPower != 0 ? kLinkImageBt : kLinkImageIdle;
    case dkBTLE:
        return kLinkImageBt;
    case dkUSB:
        return kLinkImageUsb;
    case dkNone:
        break;
    }
    // dkNone, and any value outside the switch, alternates between the blink and idle icons with
    // blinkPhase.
    return blinkPhase ? kLinkImageBlink : kLinkImageIdle;
}

int BatteryMillivolts(quint8 batteryLevel) {
    return 3600 + 3 * int(batteryLevel);
}

int BatteryImageIndex(quint8 batteryLevel, quint8 usbPower) {
    if (usbPower > 0)
        return 0;
    const int mv = BatteryMillivolts(batteryLevel);
    // Example: level 170 gives 3600 + 510 = 4110 mV, so picture 5. Level 100 gives 3900 mV, which
    // is not above 3900, so picture 3.
    if (mv > 4100)
        return 5;
    if (mv > 3900)
        return 4;
    if (mv > 3800)
        return 3;
    if (mv > 3700)
        return 2;
    return 1;
}

QString BatteryHint(quint8 batteryLevel) {
    return FixedText(BatteryMillivolts(batteryLevel) / 1000.0, 4, 2) + QLatin1Char('V');
}

ServiseValues ServiseReadValues(const QString& text) {
    ServiseValues v;
    const qsizetype atd = text.indexOf(QLatin1String("AtD"));
    // The value starts six characters after "AtD", past the "AtD - " label, and takes six
    // characters.
    if (atd >= 0 && text.size() - atd >= 13) {
        v.AtD = text.mid(atd + 6, 6);
        v.AtD.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    for (int i = 0; i < kChannelCount; ++i) {
        const QString& label = kChannelLabels[size_t(i)];
        const qsizetype at = text.indexOf(label);
        // At least 10 characters must follow the label start, though only the 5-character label
        // and 4 value characters are read.
        if (at < 0 || text.size() - at < 10)
            continue;
        const QString digits = OnlyDigits(text.mid(at + label.size(), 4));
        bool ok = false;
        const int value = digits.toInt(&ok);
        if (ok)
            v.T[size_t(i)] = FixedText(value / 100.0, 4, 2);
    }
    return v;
}
} // namespace device
