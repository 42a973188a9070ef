/*
 * Presents the bridge chips' serial ports through an FTDI-driver-style interface. bridges lists
 * system serial ports carrying kBridgeVendorId, sorted by port name; CreateDeviceInfoList stores
 * that list as m_snapshot, and GetDeviceInfoList and Open index into that snapshot, so indices
 * stay stable between those calls. Open sets 8 data bits, no parity, one stop bit and no flow
 * control, then stores the QSerialPort under a new handle in m_open; every per-handle call looks
 * it up and returns kFtInvalidHandle for an unknown one. Status and EEPROM fields come from the
 * port and its QSerialPortInfo.
 */
#include "device/QtSerialFtdiDriver.h"

#include <QFileInfo>
#include <QSerialPort>
#include <algorithm>

namespace device {
QtSerialFtdiDriver::QtSerialFtdiDriver() = default;
QtSerialFtdiDriver::~QtSerialFtdiDriver() = default;

QList<QSerialPortInfo> QtSerialFtdiDriver::bridges() {
    QList<QSerialPortInfo> out;
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts())
        if (p.hasVendorIdentifier() && p.vendorIdentifier() == kBridgeVendorId)
            out << p;
    std::sort(out.begin(), out.end(),
              [](const QSerialPortInfo& a, const QSerialPortInfo& b) { return a.portName() < b.portName(); });
    return out;
}

QtSerialFtdiDriver::OpenPort* QtSerialFtdiDriver::find(quint32 handle) {
    const auto it = m_open.find(handle);
    return it == m_open.end() ? nullptr : &it->second;
}

FtStatus QtSerialFtdiDriver::ListDevices(quint32* numDevices, void*, quint32 flags) {
    // Only the count-only flag is supported; the second argument is ignored.
    if (!numDevices || flags != kFtListNumberOnly)
        return kFtInvalidParameter;
    *numDevices = quint32(bridges().size());
    return kFtOk;
}

FtStatus QtSerialFtdiDriver::CreateDeviceInfoList(quint32* numDevices) {
    if (!numDevices)
        return kFtInvalidParameter;
    // A port plugged in after this stays invisible to GetDeviceInfoList and Open until the next
    // CreateDeviceInfoList.
    m_snapshot = bridges();
    *numDevices = quint32(m_snapshot.size());
    return kFtOk;
}

FtStatus QtSerialFtdiDriver::GetDeviceInfoList(FT_Device_Info_Node* list, quint32* numDevices) {
    if (!numDevices)
        return kFtInvalidParameter;
    // Example: caller room for 4 entries and 2 bridges fill 2 nodes and report 2. A null list
    // fills nothing but still reports n.
    const quint32 n = qMin(*numDevices, quint32(m_snapshot.size()));
    for (quint32 i = 0; i < n && list; ++i) {
        const QSerialPortInfo& p = m_snapshot.at(int(i));
        FT_Device_Info_Node node;
        // The vendor id goes in the high 16 bits and the product id in the low 16.
        node.ID = (quint32(p.vendorIdentifier()) << 16) | p.productIdentifier();
        // A node is marked opened, with its handle, when an open port has the same system
        // location.
        for (const auto& [h, open] : m_open)
            if (open.info.systemLocation() == p.systemLocation()) {
                node.Flags = 1; // opened
                node.ftHandle = h;
            }
        putEepromString(node.SerialNumber, int(sizeof node.SerialNumber), p.serialNumber().toLatin1());
        putEepromString(node.Description, int(sizeof node.Description), p.description().toLatin1());
        list[i] = node;
    }
    *numDevices = n;
    return kFtOk;
}

FtStatus QtSerialFtdiDriver::Open(int index, quint32* handle) {
    if (!handle)
        return kFtInvalidParameter;
    // Open without an earlier CreateDeviceInfoList takes a snapshot of its own.
    if (m_snapshot.isEmpty())
        m_snapshot = bridges();
    if (index < 0 || index >= m_snapshot.size())
        return kFtDeviceNotFound;
    OpenPort open;
    open.info = m_snapshot.at(index);
    // The baud rate is left for SetBaudRate.
    open.port = std::make_unique<QSerialPort>(open.info);
    open.port->setDataBits(QSerialPort::Data8);
    open.port->setParity(QSerialPort::NoParity);
    open.port->setStopBits(QSerialPort::OneStop);
    open.port->setFlowControl(QSerialPort::NoFlowControl);
    // A failed open consumes no handle.
    if (!open.port->open(QIODevice::ReadWrite))
        return kFtDeviceNotOpened;
    const quint32 h = m_nextHandle++;
    // The counter skips 0 when it wraps.
    if (m_nextHandle == 0)
        m_nextHandle = 1;
    m_open.emplace(h, std::move(open));
    *handle = h;
    return kFtOk;
}

FtStatus QtSerialFtdiDriver::Close(quint32 handle) {
    const auto it = m_open.find(handle);
    if (it == m_open.end())
        return kFtInvalidHandle;
    it->second.port->close();
    m_open.erase(it);
    return kFtOk;
}

FtStatus QtSerialFtdiDriver::SetBaudRate(quint32 handle, quint32 baud) {
    OpenPort* p = find(handle);
    if (!p)
        return kFtInvalidHandle;
    return p->port->setBaudRate(qint32(baud)) ? kFtOk : kFtIoError;
}

FtStatus QtSerialFtdiDriver::SetBreakOff(quint32 handle) {
    OpenPort* p = find(handle);
    if (!p)
        return kFtInvalidHandle;
    return p->port->setBreakEnabled(false) ? kFtOk : kFtIoError;
}

FtStatus QtSerialFtdiDriver::GetStatus(quint32 handle, quint32* rxQueue, quint32* txQueue, quint32* eventStatus) {
    OpenPort* p = find(handle);
    if (!p)
        return kFtInvalidHandle;
    QSerialPort& port = *p->port;
    // Take what the kernel holds into the port's buffer without waiting.
    port.waitForReadyRead(0);
    const auto err = port.error();
    if (err == QSerialPort::TimeoutError)
        port.clearError();
    else if (err != QSerialPort::NoError || !port.isOpen() || !QFileInfo::exists(p->info.systemLocation()))
        return kFtIoError; // unplugged or broken
    if (rxQueue)
        *rxQueue = quint32(qMin<qint64>(port.bytesAvailable(), 0xFFFFFFFF));
    if (txQueue)
        *txQueue = quint32(qMax<qint64>(port.bytesToWrite(), 0));
    if (eventStatus)
        *eventStatus = 0;
    return kFtOk;
}

FtStatus QtSerialFtdiDriver::Read(quint32 handle, char* buffer, quint32 count, quint32* bytesRead) {
    // bytesRead is zeroed first so every failure path reports 0 bytes.
    if (bytesRead)
        *bytesRead = 0;
    OpenPort* p = find(handle);
    if (!p)
        return kFtInvalidHandle;
    if (!buffer || count == 0)
        return kFtOk;
    // Reads only what the port has buffered, which GetStatus refills; it does not wait for more.
    const qint64 n = p->port->read(buffer, qint64(count));
    if (n < 0)
        return kFtIoError;
    if (bytesRead)
        *bytesRead = quint32(n);
    return kFtOk;
}

FtStatus QtSerialFtdiDriver::EE_Read(quint32 handle, FtProgramData* data) {
    OpenPort* p = find(handle);
    if (!p)
        return kFtInvalidHandle;
    // The structure must carry Signature1 0 and Signature2 0xFFFFFFFF, otherwise
    // kFtInvalidParameter is returned.
    if (!data || data->Signature1 != 0x00000000 || data->Signature2 != 0xFFFFFFFF)
        return kFtInvalidParameter;
    data->VendorId = p->info.vendorIdentifier();
    data->ProductId = p->info.productIdentifier();
    putEepromString(data->Manufacturer, kFtManufacturerSize, p->info.manufacturer().toLatin1());
    // ManufacturerId is always written as an empty string.
    putEepromString(data->ManufacturerId, kFtManufacturerIdSize, QByteArray());
    putEepromString(data->Description, kFtDescriptionSize, p->info.description().toLatin1());
    putEepromString(data->SerialNumber, kFtSerialNumberSize, p->info.serialNumber().toLatin1());
    return kFtOk;
}
} // namespace device
