// Which backend the device links use: the machine's own bridges and radio, or the device simulator.
#pragma once
#include <QString>

namespace device {
enum class DeviceBackendKind { Real, Simulator };

/// The environment variable VORNA_DEVICE ("simulator" or "real") when set, else the installation
/// setting DeviceBackend; anything but "simulator" is the real backend.
DeviceBackendKind chosenDeviceBackend();
/// The same rule for given texts (either may be empty).
DeviceBackendKind deviceBackendFrom(const QString& environment, const QString& installSetting);
} // namespace device
