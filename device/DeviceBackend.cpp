/*
 * Picks the device backend from the VORNA_DEVICE environment text first and from the installation
 * setting second.
 */
#include "device/DeviceBackend.h"

#include "platform/InstallSettings.h"

#include <QtGlobal>

namespace device {
namespace {
bool isSimulator(const QString& s) {
    return s.trimmed().compare(QLatin1String("simulator"), Qt::CaseInsensitive) == 0;
}
bool isReal(const QString& s) {
    return s.trimmed().compare(QLatin1String("real"), Qt::CaseInsensitive) == 0;
}
} // namespace

DeviceBackendKind deviceBackendFrom(const QString& environment, const QString& installSetting) {
    // Texts are trimmed and compared without case. " Real " picks Real even when the setting says
    // simulator, while an empty or unknown value such as "sim" leaves the choice to the setting.
    if (isSimulator(environment))
        return DeviceBackendKind::Simulator;
    if (isReal(environment))
        return DeviceBackendKind::Real;
    return isSimulator(installSetting) ? DeviceBackendKind::Simulator : DeviceBackendKind::Real;
}

DeviceBackendKind chosenDeviceBackend() {
    return deviceBackendFrom(qEnvironmentVariable("VORNA_DEVICE"),
                             platform::installSetting(platform::install::DeviceBackend));
}
} // namespace device
