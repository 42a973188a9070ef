// The two Bluetooth link layers of the device reader: Bluetooth classic (search by name prefix, open,
// read one 64-byte record, close) and Low Energy (scan by name prefix, poll the result, attach, read one
// 20-byte record). Backends: the device simulator, and Qt Bluetooth (QtBtClassic.h, QtBtLe.h).
#pragma once
#include "device/DeviceRecords.h"

#include <QString>
#include <array>

namespace device {
/// Slots of the classic search list: slot 0 the number n of devices found, slots 1..n their ids.
inline constexpr int kBthListSlots = 21;
using BthList = std::array<quint32, kBthListSlots>;

/// Bluetooth-classic link. Every result: 0 = success.
class BtClassicLink {
public:
    virtual ~BtClassicLink() = default;
    /// Searches devices whose name begins with @p prefix; on success @p list slot 0 = n, slots 1..n = ids.
    virtual int BTH_Search(BthList& list, const QString& prefix) = 0;
    /// Opens device @p id; on success @p handle holds the link handle (not 0).
    virtual int BTH_Open(quint32 id, quint32& handle, const QString& prefix) = 0;
    /// On success @p data holds the latest reading; non-zero means the link is lost.
    virtual int BTH_GetData(quint32 handle, BtDataQUB& data) = 0;
    virtual int BTH_Close(quint32 handle) = 0;
};

/// Bluetooth Low Energy link. An operation may throw when the radio fails; the reader catches it.
class BtLowEnergyLink {
public:
    virtual ~BtLowEnergyLink() = default;
    /// Starts a scan for a device whose name begins with @p prefix.
    virtual void FindBLE(QString& prefix) = 0;
    /// Non-zero once the scan has found a device.
    virtual quint8 FindingBLERes() = 0;
    /// Attaches to the device found; the reader does not use the result.
    virtual int FindBLEServices() = 0;
    /// The name of the device found.
    virtual void FindingBLEName(QString& name) = 0;
    /// Fills @p buffer with the latest reading (reconn = 1 when the link is lost).
    virtual int GetData(TDevData& buffer) = 0;
};

/// Classic link of a machine without a radio: every search fails.
class NoBtClassicLink final : public BtClassicLink {
public:
    int BTH_Search(BthList& list, const QString&) override;
    int BTH_Open(quint32, quint32&, const QString&) override { return 1; }
    int BTH_GetData(quint32, BtDataQUB&) override { return 1; }
    int BTH_Close(quint32) override { return 1; }
};

/// Low Energy link of a machine without a radio: the scan fails at once.
class NoBtLowEnergyLink final : public BtLowEnergyLink {
public:
    void FindBLE(QString&) override;
    quint8 FindingBLERes() override { return 0; }
    int FindBLEServices() override { return 1; }
    void FindingBLEName(QString& name) override { name.clear(); }
    int GetData(TDevData& buffer) override;
};
} // namespace device
