/*
 * Holds the program's one set of link layers and wait functions. Each accessor returns the layer
 * given to setDeviceLinks or, when that is null, a static fallback without hardware, so callers
 * never test for null.
 */
#include "device/DeviceLinks.h"

#include <QCoreApplication>
#include <QThread>

namespace device {
namespace {
NoFtdiDriver& noFtdi() {
    static NoFtdiDriver d;
    return d;
}
NoBtClassicLink& noClassic() {
    static NoBtClassicLink l;
    return l;
}
NoBtLowEnergyLink& noLowEnergy() {
    static NoBtLowEnergyLink l;
    return l;
}
FtdiDriver* g_ftdi = nullptr;
BtClassicLink* g_classic = nullptr;
BtLowEnergyLink* g_lowEnergy = nullptr;
DeviceWaits g_waits;
} // namespace

FtdiDriver& ftdi() {
    return g_ftdi ? *g_ftdi : noFtdi();
}
BtClassicLink& btClassic() {
    return g_classic ? *g_classic : noClassic();
}
BtLowEnergyLink& btLowEnergy() {
    return g_lowEnergy ? *g_lowEnergy : noLowEnergy();
}

void setDeviceLinks(FtdiDriver* usb, BtClassicLink* classic, BtLowEnergyLink* lowEnergy) {
    g_ftdi = usb;
    g_classic = classic;
    g_lowEnergy = lowEnergy;
}

bool deviceLinksSet() {
    return g_ftdi || g_classic || g_lowEnergy;
}

void setDeviceWaits(const DeviceWaits& waits) {
    g_waits = waits;
}

void processMessages() {
    // Without a custom wait, events are processed only when an application object exists.
    if (g_waits.processMessages)
        g_waits.processMessages();
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void blockMs(int ms) {
    // A custom block receives every value, including zero and negatives, while the default sleeps
    // only for positive ms.
    if (g_waits.block)
        g_waits.block(ms);
    else if (ms > 0)
        QThread::msleep(ulong(ms));
}

int NoBtClassicLink::BTH_Search(BthList& list, const QString&) {
    list.fill(0);
    return 1;
}

void NoBtLowEnergyLink::FindBLE(QString&) {
    // The reader catches this, as it does other radio failures.
    throw std::runtime_error("no Bluetooth adapter");
}

int NoBtLowEnergyLink::GetData(TDevData& buffer) {
    buffer = TDevData{};
    buffer.reconn = 1;
    return 1;
}
} // namespace device
