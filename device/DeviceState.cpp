/*
 * Defines the shared device variables with their start values; ResetDeviceState restores exactly
 * these values.
 */
#include "device/DeviceState.h"

QString DevText;
bool DevTextReady = false;
quint32 DevRxCount = 0;
quint8 DevBatteryLevel = 0;
quint8 DevUSBPower = 0;
QString BTNamePrefix;

void ResetDeviceState() {
    DevText.clear();
    DevTextReady = false;
    DevRxCount = 0;
    DevBatteryLevel = 0;
    DevUSBPower = 0;
    BTNamePrefix.clear();
}
