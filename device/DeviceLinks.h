// Which link layers the device code talks to, and how it waits. One set for the whole program, chosen
// at start; tests put the simulator in. Window thread only.
#pragma once
#include "device/BtLinks.h"
#include "device/FtdiDriver.h"

#include <functional>

namespace device {
FtdiDriver& ftdi();
BtClassicLink& btClassic();
BtLowEnergyLink& btLowEnergy();
/// Sets the layers (not owned; they must outlive their use). A null one stands for "no such link".
void setDeviceLinks(FtdiDriver* usb, BtClassicLink* classic, BtLowEnergyLink* lowEnergy);
/// True once any layer was set (a test's simulator, or the program's choice at start).
bool deviceLinksSet();

/// The two kinds of wait of the device code: let the window process waiting messages, and block.
struct DeviceWaits {
    std::function<void()> processMessages;
    std::function<void(int ms)> block;
};
/// Sets the waits; an empty member keeps the default (QCoreApplication::processEvents, a real sleep).
void setDeviceWaits(const DeviceWaits& waits);
void processMessages();
void blockMs(int ms);
} // namespace device
