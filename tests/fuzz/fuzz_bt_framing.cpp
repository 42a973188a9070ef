// The Bluetooth-classic framing: a byte stream fed whole, byte by byte or in any chunks gives the same
// records in the same order and the same latest record, and never holds more than one frame back.
#include "device/BtFraming.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstring>
#include <vector>

namespace {
bool sameRecord(const std::optional<BtDataQUB>& a, const std::optional<BtDataQUB>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || device::encodeRecord(*a) == device::encodeRecord(*b);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte seeds the chunk sizes; the rest is the stream. Whole frames are cheap to find for
    // the fuzzer through the seed corpus.
    unsigned seed = data[0];
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // Byte by byte: each byte completes at most one record, so this sees every record in order.
    device::BtClassicFramer single;
    std::vector<QByteArray> records;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const int done = single.feed(QByteArrayView(stream.constData() + i, 1), i);
        FUZZ_CHECK(done == 0 || done == 1, "one byte completes at most one record");
        if (done)
            records.push_back(device::encodeRecord(*single.latest()));
        FUZZ_CHECK(single.held() <= device::kBtFrameSize, "holds at most one frame");
    }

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
