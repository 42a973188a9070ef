// The radio-free part of the Bluetooth links: the wire framing of the reading records, the device-name
// filter, the device ids of the classic search, and the table of devices the search has seen. The wire
// protocol itself is described in device/BLUETOOTH.md.
#pragma once
#include "device/DeviceRecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>

namespace device {
/// Milliseconds on a monotonic clock; the links take one so tests can move time themselves.
using BtClock = std::function<qint64()>;
/// The process's monotonic clock.
BtClock btSteadyClock();

/// A link on which no complete record has arrived for this long counts as lost (the device sends one a
/// second).
inline constexpr qint64 kBtSilenceMs = 5000;

// Classic frame: sync bytes, the 64-byte record, CRC-16 of the record (little-endian).
inline constexpr char kBtFrameSync0 = char(0xA5);
inline constexpr char kBtFrameSync1 = char(0x5A);
inline constexpr int kBtRecordSize = int(sizeof(BtDataQUB));
inline constexpr int kBtFrameSize = 2 + kBtRecordSize + 2;
inline constexpr int kBleRecordSize = int(sizeof(TDevData));

// Low Energy: the device's GATT service and its reading characteristic (notify).
inline constexpr char kBleServiceUuid[] = "5b8d0001-125c-49df-a0f7-ebe338ee948b";
inline constexpr char kBleReadingUuid[] = "5b8d0002-125c-49df-a0f7-ebe338ee948b";

/// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF, no reflection, no final xor).
quint16 btCrc16(QByteArrayView bytes);
/// The wire frame of one classic record, as a device sends it.
QByteArray btClassicFrame(const BtDataQUB& rec);

/// Cuts classic records out of the RFCOMM byte stream, whatever the chunks it arrives in: a record is
/// taken at a sync pair whose CRC matches; on a mismatch the search goes on one byte after that sync.
class BtClassicFramer {
public:
    /// Takes the bytes that have arrived at @p nowMs; returns the number of records completed by them.
    int feed(QByteArrayView chunk, qint64 nowMs);
    /// The latest complete record, if any has arrived.
    const std::optional<BtDataQUB>& latest() const { return m_latest; }
    /// True while the latest record is younger than kBtSilenceMs.
    bool fresh(qint64 nowMs) const;
    /// Bytes held back for a record not yet complete (never more than one frame).
    qsizetype held() const { return m_buffer.size(); }
    void reset();

private:
    QByteArray m_buffer;
    std::optional<BtDataQUB> m_latest;
    qint64 m_latestAt = 0;
};

/// Takes Low Energy records from the reading characteristic's notifications: each value of 20 bytes is
/// one record; a longer value of a multiple of 20 bytes holds several, the last one the latest; any
/// other value is no record. The record's reconn field is the receiver's: it is cleared on arrival.
class BtLowEnergyFeed {
public:
    /// Returns true when @p value held a record.
    bool feed(QByteArrayView value, qint64 nowMs);
    const std::optional<TDevData>& latest() const { return m_latest; }
    bool fresh(qint64 nowMs) const;
    void reset();

private:
    std::optional<TDevData> m_latest;
    qint64 m_latestAt = 0;
};

/// True when the device name @p name begins with @p prefix (case counts). An empty prefix matches no
/// device, so a search without a chosen prefix never connects to foreign devices.
bool btNameMatches(const QString& name, const QString& prefix);

/// The id of a classic device: the decimal number of the digits in its name (KELDO_001234 gives 1234)
/// when the name holds digits and that number fits 32 bits; otherwise the low 32 bits of its 48-bit
/// device address.
quint32 btClassicDeviceId(const QString& name, quint64 address);

/// The classic devices the search has seen, newest last. An id seen on two devices stands for the one
/// seen last.
class BtFoundDevices {
public:
    static constexpr int kMaxListed = 20;
    /// Notes a device seen (again) by the search; an empty @p name keeps the name known before.
    void seen(const QString& name, quint64 address);
    /// Ids of the devices whose name matches @p prefix, most recently seen last, at most kMaxListed.
    QList<quint32> ids(const QString& prefix) const;
    /// The address behind @p id, when that device's name matches @p prefix.
    std::optional<quint64> address(quint32 id, const QString& prefix) const;
    void clear();

private:
    struct Entry {
        QString name;
        quint32 id = 0;
        quint64 seenOrder = 0;
    };
    const std::pair<const quint64, Entry>* newestWithId(quint32 id) const;
    std::map<quint64, Entry> m_byAddress;
    quint64 m_order = 0;
};
} // namespace device
