/*
 * Wraps the chosen USB bridge driver, reached through ftdi(), as free functions that read and
 * write one set of globals: the open handle, the receive buffer, the device count and list, the
 * queue status and the EEPROM strings. A caller sets FTBaudRate before SetFTBaudRate, and runs
 * CreateFTDeviceInfoList or GetFTDeviceCount before GetFTDeviceInfoList. A device must be opened
 * before the calls that pass FTHandle. NoFtdiDriver answers when no driver is set and reports no
 * devices.
 */
#include "device/D2XXUnit.h"

#include "device/DeviceLinks.h"

#include <cstring>

using namespace device;

quint32 FTHandle = 0;
std::array<char, kFTReceiveBufferSize> FTReceiveBuffer{};
quint32 FTBaudRate = 0;
quint32 FTDeviceCount = 0;
std::vector<FT_Device_Info_Node> FTDeviceInfoList;
quint32 FTRxQueue = 0, FTTxQueue = 0, FTEventStatus = 0;
std::array<char, kFtManufacturerSize> FTManufacturer{};
std::array<char, kFtManufacturerIdSize> FTManufacturerId{};
std::array<char, kFtDescriptionSize> FTDescription{};
std::array<char, kFtSerialNumberSize> FTSerialNumber{};

FtStatus GetFTDeviceCount() {
    return ftdi().ListDevices(&FTDeviceCount, nullptr, kFtListNumberOnly);
}

FtStatus OpenFTDevice(int index) {
    return ftdi().Open(index, &FTHandle);
}

FtStatus CloseFTDevice() {
    return ftdi().Close(FTHandle);
}

quint32 ReadFTDevice(quint32 count) {
    // Both the request and the count the driver reports back are capped at 65536, the buffer size.
    const quint32 wanted = qMin(count, kFTReceiveBufferSize);
    quint32 read = 0;
    ftdi().Read(FTHandle, FTReceiveBuffer.data(), wanted, &read);
    return qMin(read, wanted); // a backend never gets to claim more than the buffer holds
}

FtStatus SetFTBaudRate() {
    return ftdi().SetBaudRate(FTHandle, FTBaudRate);
}

FtStatus SetFTBreakOff() {
    return ftdi().SetBreakOff(FTHandle);
}

FtStatus GetFTQueueStatus() {
    return ftdi().GetStatus(FTHandle, &FTRxQueue, &FTTxQueue, &FTEventStatus);
}

FtStatus CreateFTDeviceInfoList() {
    return ftdi().CreateDeviceInfoList(&FTDeviceCount);
}

FtStatus GetFTDeviceInfoList() {
    // The list is sized from the last count. The count is then clamped so it never exceeds the
    // entries actually allocated.
    FTDeviceInfoList.assign(FTDeviceCount, FT_Device_Info_Node{});
    quint32 n = FTDeviceCount;
    const FtStatus st = ftdi().GetDeviceInfoList(FTDeviceInfoList.data(), &n);
    FTDeviceCount = qMin(n, quint32(FTDeviceInfoList.size()));
    return st;
}

FtStatus ReadFTEEPROM() {
    // The strings are taken over only from a read that succeeded, so a failed one never marks a device
    // as identified.
    std::array<char, kFtManufacturerSize> manufacturer{};
    std::array<char, kFtManufacturerIdSize> manufacturerId{};
    std::array<char, kFtDescriptionSize> description{};
    std::array<char, kFtSerialNumberSize> serial{};
    FtProgramData data;
    data.Signature1 = 0x00000000;
    data.Signature2 = 0xFFFFFFFF;
    data.Version = 0;
    data.VendorId = 0;
    data.ProductId = 0;
    data.Manufacturer = manufacturer.data();
    data.ManufacturerId = manufacturerId.data();
    data.Description = description.data();
    data.SerialNumber = serial.data();
    const FtStatus st = ftdi().EE_Read(FTHandle, &data);
    if (st == kFtOk) {
        FTManufacturer = manufacturer;
        FTManufacturerId = manufacturerId;
        FTDescription = description;
        FTSerialNumber = serial;
    }
    return st;
}

QString FTSerialNumberText() {
    const auto* end = static_cast<const char*>(std::memchr(FTSerialNumber.data(), 0, FTSerialNumber.size()));
    // A serial that fills every byte has no terminator, because putEepromString writes none when
    // the text fills the field. In that case the whole array is taken.
    const qsizetype n = end ? end - FTSerialNumber.data() : qsizetype(FTSerialNumber.size());
    return QString::fromLatin1(FTSerialNumber.data(), n);
}

void ResetD2XXUnit() {
    FTHandle = 0;
    FTReceiveBuffer.fill(0);
    FTBaudRate = 0;
    FTDeviceCount = 0;
    FTDeviceInfoList.clear();
    FTRxQueue = FTTxQueue = FTEventStatus = 0;
    FTManufacturer.fill(0);
    FTManufacturerId.fill(0);
    FTDescription.fill(0);
    FTSerialNumber.fill(0);
}

namespace device {
void putEepromString(char* dst, int size, const QByteArray& text) {
    if (!dst || size <= 0)
        return;
    // Copies at most size bytes and adds a zero only when there is room: size 16 with a 16-byte
    // text leaves no terminator.
    const int n = int(qMin<qsizetype>(text.size(), size));
    std::memcpy(dst, text.constData(), size_t(n));
    if (n < size)
        dst[n] = '\0';
}

FtStatus NoFtdiDriver::ListDevices(quint32* numDevices, void*, quint32) {
    if (numDevices)
        *numDevices = 0;
    return kFtOk;
}

// Reports zero bytes along with an invalid-handle status, so ReadFTDevice returns 0.
FtStatus NoFtdiDriver::Read(quint32, char*, quint32, quint32* bytesRead) {
    if (bytesRead)
        *bytesRead = 0;
    return kFtInvalidHandle;
}

FtStatus NoFtdiDriver::CreateDeviceInfoList(quint32* numDevices) {
    // Both list calls report zero devices with success, so GetFTDeviceInfoList allocates an empty
    // list.
    return ListDevices(numDevices, nullptr, 0);
}

FtStatus NoFtdiDriver::GetDeviceInfoList(FT_Device_Info_Node*, quint32* numDevices) {
    return ListDevices(numDevices, nullptr, 0);
}
} // namespace device
