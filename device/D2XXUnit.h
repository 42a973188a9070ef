// The USB bridge wrappers and their unit state: one open device, one receive buffer, the device count
// and list, and the EEPROM strings of the last EEPROM read. Window thread only.
#pragma once
#include "device/FtdiDriver.h"

#include <QString>
#include <array>
#include <vector>

inline constexpr quint32 kFTReceiveBufferSize = 65536;

extern quint32 FTHandle; // the one open device
extern std::array<char, kFTReceiveBufferSize> FTReceiveBuffer;
extern quint32 FTBaudRate;                                // applied by SetFTBaudRate
extern quint32 FTDeviceCount;                             // written by the three list functions
extern std::vector<FT_Device_Info_Node> FTDeviceInfoList; // filled, not otherwise read
extern quint32 FTRxQueue, FTTxQueue, FTEventStatus;       // of the last queue-status call
extern std::array<char, device::kFtManufacturerSize> FTManufacturer;
extern std::array<char, device::kFtManufacturerIdSize> FTManufacturerId;
extern std::array<char, device::kFtDescriptionSize> FTDescription;
/// Empty until an EEPROM read succeeds; never cleared while the program runs. Non-empty means a USB
/// device has been identified, and the USB probe does not run again.
extern std::array<char, device::kFtSerialNumberSize> FTSerialNumber;

device::FtStatus GetFTDeviceCount();
device::FtStatus OpenFTDevice(int index);
device::FtStatus CloseFTDevice();
/// Reads up to @p count bytes (at most the buffer's 65536) into FTReceiveBuffer; returns the bytes read.
quint32 ReadFTDevice(quint32 count);
device::FtStatus SetFTBaudRate();
device::FtStatus SetFTBreakOff();
device::FtStatus GetFTQueueStatus();
device::FtStatus CreateFTDeviceInfoList();
device::FtStatus GetFTDeviceInfoList();
device::FtStatus ReadFTEEPROM();

/// FTSerialNumber as text: up to its first zero byte, at most 16 characters.
QString FTSerialNumberText();

/// Puts the unit back into its state at program start (tests; the program never calls it).
void ResetD2XXUnit();
