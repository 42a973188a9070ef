// The USB serial bridge driver as the device link sees it: the few driver calls it makes, behind one
// interface with two backends (the kernel's serial driver through Qt Serial Port, and the simulator).
#pragma once
#include <QByteArray>
#include <QtGlobal>

/// The driver's device-information node (100 bytes; the handle is the driver's 32-bit handle).
struct FT_Device_Info_Node {
    quint32 Flags = 0;
    quint32 Type = 0;
    quint32 ID = 0;
    quint32 LocId = 0;
    char SerialNumber[16] = {};
    char Description[64] = {};
    quint32 ftHandle = 0;
};
static_assert(sizeof(FT_Device_Info_Node) == 100);

namespace device {
using FtStatus = quint32;
// Driver status values (0 = success).
inline constexpr FtStatus kFtOk = 0;
inline constexpr FtStatus kFtInvalidHandle = 1;
inline constexpr FtStatus kFtDeviceNotFound = 2;
inline constexpr FtStatus kFtDeviceNotOpened = 3;
inline constexpr FtStatus kFtIoError = 4;
inline constexpr FtStatus kFtInvalidParameter = 6;
inline constexpr FtStatus kFtOtherError = 18;

/// ListDevices flag: only the number of devices.
inline constexpr quint32 kFtListNumberOnly = 0x80000000u;

// Sizes of the EEPROM string buffers (each zero-terminated when shorter).
inline constexpr int kFtManufacturerSize = 64;
inline constexpr int kFtManufacturerIdSize = 16;
inline constexpr int kFtDescriptionSize = 64;
inline constexpr int kFtSerialNumberSize = 16;

/// The driver's program-data structure of an EEPROM read, as far as the link uses it. The string
/// pointers address buffers of the sizes above; a backend writes at most that many bytes into each.
struct FtProgramData {
    quint32 Signature1 = 0x00000000;
    quint32 Signature2 = 0xFFFFFFFF;
    quint32 Version = 0;
    quint16 VendorId = 0;
    quint16 ProductId = 0;
    char* Manufacturer = nullptr;
    char* ManufacturerId = nullptr;
    char* Description = nullptr;
    char* SerialNumber = nullptr;
};

/// Copies @p text into @p dst of @p size bytes, zero-terminated when it is shorter than the buffer.
void putEepromString(char* dst, int size, const QByteArray& text);

/// The driver calls of the USB link. Every call returns the driver's status (kFtOk = success).
class FtdiDriver {
public:
    virtual ~FtdiDriver() = default;
    /// Only @p flags == kFtListNumberOnly is used: *@p numDevices := number of bridges.
    virtual FtStatus ListDevices(quint32* numDevices, void* arg2, quint32 flags) = 0;
    virtual FtStatus Open(int index, quint32* handle) = 0;
    virtual FtStatus Close(quint32 handle) = 0;
    /// Reads at most @p count bytes into @p buffer; *@p bytesRead := bytes stored.
    virtual FtStatus Read(quint32 handle, char* buffer, quint32 count, quint32* bytesRead) = 0;
    virtual FtStatus SetBaudRate(quint32 handle, quint32 baud) = 0;
    virtual FtStatus SetBreakOff(quint32 handle) = 0;
    /// *@p rxQueue := bytes waiting to be read.
    virtual FtStatus GetStatus(quint32 handle, quint32* rxQueue, quint32* txQueue, quint32* eventStatus) = 0;
    /// Takes a snapshot of the bridges; *@p numDevices := their number.
    virtual FtStatus CreateDeviceInfoList(quint32* numDevices) = 0;
    /// Fills at most *@p numDevices nodes from the snapshot; *@p numDevices := nodes filled.
    virtual FtStatus GetDeviceInfoList(FT_Device_Info_Node* list, quint32* numDevices) = 0;
    virtual FtStatus EE_Read(quint32 handle, FtProgramData* data) = 0;
};

/// A driver that sees no bridge at all.
class NoFtdiDriver final : public FtdiDriver {
public:
    FtStatus ListDevices(quint32* numDevices, void*, quint32) override;
    FtStatus Open(int, quint32*) override { return kFtDeviceNotFound; }
    FtStatus Close(quint32) override { return kFtInvalidHandle; }
    FtStatus Read(quint32, char*, quint32, quint32* bytesRead) override;
    FtStatus SetBaudRate(quint32, quint32) override { return kFtInvalidHandle; }
    FtStatus SetBreakOff(quint32) override { return kFtInvalidHandle; }
    FtStatus GetStatus(quint32, quint32*, quint32*, quint32*) override { return kFtInvalidHandle; }
    FtStatus CreateDeviceInfoList(quint32* numDevices) override;
    FtStatus GetDeviceInfoList(FT_Device_Info_Node*, quint32* numDevices) override;
    FtStatus EE_Read(quint32, FtProgramData*) override { return kFtInvalidHandle; }
};
} // namespace device
