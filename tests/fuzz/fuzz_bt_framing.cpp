// The Bluetooth-classic framing: a byte stream fed whole, byte by byte or in any chunks gives the same
// records in the same order and the same latest record, never holds more than one frame back, and takes
// exactly the records the wire protocol (device/BLUETOOTH.md) finds in the stream, each field as sent.
//
// Input: the first byte seeds the chunk sizes; with its bit 7 set, every sync pair in the stream gets the
// right CRC for the 64 bytes behind it before the stream is fed, so that changed records still reach the
// record decoding. The rest is the stream.
#include "device/BtFraming.h"
#include "tests/fuzz/FuzzCheck.h"

#include <QtEndian>
#include <cstring>
#include <vector>

namespace {
bool sameRecord(const std::optional<BtDataQUB>& a, const std::optional<BtDataQUB>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || device::encodeRecord(*a) == device::encodeRecord(*b);
}

bool syncAt(const QByteArray& s, qsizetype at) {
    return at + 1 < s.size() && s.at(at) == device::kBtFrameSync0 && s.at(at + 1) == device::kBtFrameSync1;
}

// Writes the CRC of the record behind every sync pair that has a whole frame behind it, front to back.
void seal(QByteArray& s) {
    for (qsizetype at = 0; at + device::kBtFrameSize <= s.size(); ++at)
        if (syncAt(s, at)) {
            const quint16 crc = device::btCrc16(QByteArrayView(s.constData() + at + 2, device::kBtRecordSize));
            qToLittleEndian<quint16>(crc, s.data() + at + 2 + device::kBtRecordSize);
        }
}

// The records of a whole stream as the protocol reads them: at a sync pair with the whole frame behind it
// and a matching CRC a record, and the search goes on behind the frame; else one byte on.
std::vector<QByteArray> protocolRecords(const QByteArray& s) {
    std::vector<QByteArray> out;
    for (qsizetype at = 0; at + device::kBtFrameSize <= s.size();) {
        if (!syncAt(s, at)) {
            ++at;
            continue;
        }
        const QByteArray record = s.mid(at + 2, device::kBtRecordSize);
        const auto sent = qFromLittleEndian<quint16>(s.constData() + at + 2 + device::kBtRecordSize);
        if (device::btCrc16(record) == sent) {
            out.push_back(record);
            at += device::kBtFrameSize;
        } else {
            ++at;
        }
    }
    return out;
}

// The fields the program reads, against their places in the record as sent.
void checkFields(const BtDataQUB& r, const QByteArray& raw) {
    const char* p = raw.constData();
    for (int i = 0; i < 5; ++i)
        FUZZ_CHECK(r.Temperature[i] == qFromLittleEndian<quint16>(p + 4 + 2 * i), "temperature as sent");
    FUZZ_CHECK(r.FlagVUSB == quint8(p[20]) && r.FlagChargering == quint8(p[21]), "power flags as sent");
    FUZZ_CHECK(r.AtD == qFromLittleEndian<quint16>(p + 22), "AtD as sent");
    FUZZ_CHECK(device::encodeRecord(r) == raw, "every byte of the record kept");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size < 1)
        return 0;
    unsigned seed = data[0];
    QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (seed & 0x80)
        seal(stream);
    const std::vector<QByteArray> expected = protocolRecords(stream);

    // Byte by byte: each byte completes at most one record, so this sees every record in order.
    device::BtClassicFramer single;
    std::vector<QByteArray> records;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const int done = single.feed(QByteArrayView(stream.constData() + i, 1), i);
        FUZZ_CHECK(done == 0 || done == 1, "one byte completes at most one record");
        if (done) {
            FUZZ_CHECK(records.size() < expected.size(), "no record the protocol does not find");
            checkFields(*single.latest(), expected[records.size()]);
            records.push_back(device::encodeRecord(*single.latest()));
        }
        FUZZ_CHECK(single.held() <= device::kBtFrameSize, "holds at most one frame");
    }

    FUZZ_CHECK(records.size() == expected.size(), "every record the protocol finds");

    device::BtClassicFramer whole;
    FUZZ_CHECK(size_t(whole.feed(stream, 0)) == records.size(), "whole stream: same number of records");
    FUZZ_CHECK(sameRecord(whole.latest(), single.latest()), "whole stream: same latest record");
    FUZZ_CHECK(whole.held() <= device::kBtFrameSize, "holds at most one frame");

    device::BtClassicFramer chunked;
    size_t total = 0;
    for (qsizetype at = 0; at < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype len = qMin<qsizetype>(stream.size() - at, 1 + (seed >> 16) % 150);
        total += size_t(chunked.feed(QByteArrayView(stream.constData() + at, len), at));
        at += len;
        if (total > 0) {
            FUZZ_CHECK(total <= records.size(), "chunks: no extra records");
            FUZZ_CHECK(device::encodeRecord(*chunked.latest()) == records[total - 1], "chunks: same record order");
        }
        FUZZ_CHECK(chunked.held() <= device::kBtFrameSize, "holds at most one frame");
    }
    FUZZ_CHECK(total == records.size(), "chunks: same number of records");
    return 0;
}
