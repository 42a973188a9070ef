/*
 * Converts reading records to and from their Bluetooth wire form and tracks the devices a classic
 * search has seen. BtClassicFramer undoes btClassicFrame over a stream that arrives in chunks, and
 * BtLowEnergyFeed takes records from notification values. Both keep the latest record with its
 * arrival time, which fresh tests against kBtSilenceMs. BtFoundDevices takes each device's id from
 * btClassicDeviceId, and an id held by several devices resolves to the one seen last.
 */
#include "device/BtFraming.h"

#include <QElapsedTimer>
#include <QtEndian>

namespace device {
BtClock btSteadyClock() {
    return [] {
        // One timer per process, started on the first call of any clock returned here, so every
        // such clock counts from the same zero.
        static const QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.elapsed();
    };
}

quint16 btCrc16(QByteArrayView bytes) {
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint16(quint8(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray btClassicFrame(const BtDataQUB& rec) {
    const QByteArray record = encodeRecord(rec);
    QByteArray frame;
    frame.reserve(kBtFrameSize);
    frame.append(kBtFrameSync0).append(kBtFrameSync1).append(record);
    char crc[2];
    // Low byte first: a CRC of 0x1234 is sent as 0x34 then 0x12. It covers the record only, not
    // the sync pair.
    qToLittleEndian<quint16>(btCrc16(record), crc);
    frame.append(crc, 2);
    return frame;
}

// ---------------------------------------------------------------------------------------------

int BtClassicFramer::feed(QByteArrayView chunk, qint64 nowMs) {
    m_buffer.append(chunk.data(), chunk.size());
    int completed = 0;
    qsizetype pos = 0;
    qsizetype keepFrom = m_buffer.size();
    while (true) {
        const qsizetype sync = m_buffer.indexOf(QByteArrayView("\xA5\x5A", 2), pos);
        // With no sync pair left, every byte from the last accepted frame on is dropped, except a
        // trailing 0xA5 at or after pos, which may start the next pair.
        if (sync < 0) {
            // A sync byte at the very end may be the first half of the next sync pair.
            if (!m_buffer.isEmpty() && m_buffer.back() == kBtFrameSync0 && m_buffer.size() - 1 >= pos)
                keepFrom = m_buffer.size() - 1;
            break;
        }
        // Example: frames are 68 bytes, so a pair at 80 in a 100-byte buffer leaves only 20 bytes,
        // and those 20 are kept for the next call.
        if (m_buffer.size() - sync < kBtFrameSize) {
            keepFrom = sync; // wait for the rest of this frame
            break;
        }
        const QByteArrayView record(m_buffer.constData() + sync + 2, kBtRecordSize);
        const quint16 sent = qFromLittleEndian<quint16>(m_buffer.constData() + sync + 2 + kBtRecordSize);
        // Every record completed by one call is counted, but only the last stays as latest.
        if (btCrc16(record) == sent) {
            BtDataQUB rec;
            decodeRecord(record, rec);
            m_latest = rec;
            m_latestAt = nowMs;
            ++completed;
            pos = sync + kBtFrameSize;
        } else {
            pos = sync + 1; // a sync pair inside other bytes: look again just behind it
        }
    }
    m_buffer.remove(0, keepFrom);
    return completed;
}

bool BtClassicFramer::fresh(qint64 nowMs) const {
    // A record taken at 1000 is fresh through 5999 and stale from 6000, and no record at all is
    // never fresh.
    return m_latest && nowMs - m_latestAt < kBtSilenceMs;
}

void BtClassicFramer::reset() {
    m_buffer.clear();
    m_latest.reset();
    m_latestAt = 0;
}

// ---------------------------------------------------------------------------------------------

bool BtLowEnergyFeed::feed(QByteArrayView value, qint64 nowMs) {
    if (value.isEmpty() || value.size() % kBleRecordSize != 0)
        return false;
    TDevData rec;
    // Only the last record of the value is decoded, and the earlier ones are dropped.
    decodeRecord(value.sliced(value.size() - kBleRecordSize), rec);
    rec.reconn = 0;
    m_latest = rec;
    m_latestAt = nowMs;
    return true;
}

bool BtLowEnergyFeed::fresh(qint64 nowMs) const {
    return m_latest && nowMs - m_latestAt < kBtSilenceMs;
}

void BtLowEnergyFeed::reset() {
    m_latest.reset();
    m_latestAt = 0;
}

// ---------------------------------------------------------------------------------------------

bool btNameMatches(const QString& name, const QString& prefix) {
    return !prefix.isEmpty() && name.startsWith(prefix, Qt::CaseSensitive);
}

quint32 btClassicDeviceId(const QString& name, quint64 address) {
    quint64 number = 0;
    bool anyDigit = false;
    // Every ASCII digit counts, even when separated, so A1B2 gives 12. Once the number passes 32
    // bits, the low half of the address is used instead.
    for (QChar c : name) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        anyDigit = true;
        number = number * 10 + quint64(c.unicode() - '0');
        if (number > 0xFFFFFFFFull)
            return quint32(address & 0xFFFFFFFFull);
    }
    return anyDigit ? quint32(number) : quint32(address & 0xFFFFFFFFull);
}

void BtFoundDevices::seen(const QString& name, quint64 address) {
    Entry& e = m_byAddress[address];
    if (!name.isEmpty())
        e.name = name;
    // The id is recomputed from the stored name each time. clear leaves m_order alone, so seen
    // orders never repeat.
    e.id = btClassicDeviceId(e.name, address);
    e.seenOrder = ++m_order;
}

const std::pair<const quint64, BtFoundDevices::Entry>* BtFoundDevices::newestWithId(quint32 id) const {
    const std::pair<const quint64, Entry>* best = nullptr;
    for (const auto& kv : m_byAddress)
        if (kv.second.id == id && (!best || kv.second.seenOrder > best->second.seenOrder))
            best = &kv;
    return best;
}

QList<quint32> BtFoundDevices::ids(const QString& prefix) const {
    std::map<quint64, quint32> byOrder; // seen order -> id
    // Only the newest holder of each id is listed, and the map keyed by seen order sorts the ids
    // oldest first.
    for (const auto& [address, e] : m_byAddress)
        if (btNameMatches(e.name, prefix) && newestWithId(e.id)->first == address)
            byOrder[e.seenOrder] = e.id;
    QList<quint32> out;
    for (const auto& kv : byOrder)
        out << kv.second;
    if (out.size() > kMaxListed)
        out = out.mid(out.size() - kMaxListed);
    return out;
}

std::optional<quint64> BtFoundDevices::address(quint32 id, const QString& prefix) const {
    const auto* e = newestWithId(id);
    // Only the newest holder's name is checked, so an older matching device with the same id gives
    // no address.
    if (!e || !btNameMatches(e->second.name, prefix))
        return std::nullopt;
    return e->first;
}

void BtFoundDevices::clear() {
    m_byAddress.clear();
}
} // namespace device
