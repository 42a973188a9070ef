// The USB bridge driver over the kernel's serial driver: bridges are the serial ports with the bridge
// maker's vendor id 0x0403; their USB strings (manufacturer, description, serial number), which the
// bridge serves from its EEPROM, are the EEPROM strings; the bytes waiting are the receive queue.
#pragma once
#include "device/FtdiDriver.h"

#include <QList>
#include <QSerialPortInfo>
#include <map>
#include <memory>

class QSerialPort;

namespace device {
inline constexpr quint16 kBridgeVendorId = 0x0403;

class QtSerialFtdiDriver final : public FtdiDriver {
public:
    QtSerialFtdiDriver();
    ~QtSerialFtdiDriver() override;

    FtStatus ListDevices(quint32* numDevices, void* arg2, quint32 flags) override;
    FtStatus Open(int index, quint32* handle) override;
    FtStatus Close(quint32 handle) override;
    FtStatus Read(quint32 handle, char* buffer, quint32 count, quint32* bytesRead) override;
    FtStatus SetBaudRate(quint32 handle, quint32 baud) override;
    FtStatus SetBreakOff(quint32 handle) override;
    FtStatus GetStatus(quint32 handle, quint32* rxQueue, quint32* txQueue, quint32* eventStatus) override;
    FtStatus CreateDeviceInfoList(quint32* numDevices) override;
    FtStatus GetDeviceInfoList(FT_Device_Info_Node* list, quint32* numDevices) override;
    FtStatus EE_Read(quint32 handle, FtProgramData* data) override;

    /// The bridges attached now, in a stable order (by port name).
    static QList<QSerialPortInfo> bridges();

private:
    struct OpenPort {
        QSerialPortInfo info;
        std::unique_ptr<QSerialPort> port;
    };
    OpenPort* find(quint32 handle);

    QList<QSerialPortInfo> m_snapshot;
    std::map<quint32, OpenPort> m_open;
    quint32 m_nextHandle = 1;
};
} // namespace device
