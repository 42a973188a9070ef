// The radio-free part of the Bluetooth links: classic records cut from the RFCOMM byte stream, Low Energy
// records from notifications, the silence rule, the device-name filter, device ids and the table of
// devices the classic search has seen.
#include "device/BtFraming.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace device;

namespace {
// Every field depends on n, so records 1, 2 and 3 encode differently; for example, n = 7 gives
// temperatures 3470..3474, charge byte 107, AtD 7527 and SN 7.
BtDataQUB classicRecord(int n) {
    BtDataQUB r;
    r.FlagValidData = 1;
    for (int c = 0; c < 5; ++c)
        r.Temperature[c] = quint16(3400 + 10 * n + c);
    r.FlagChargering = quint8(100 + n);
    r.AtD = quint16(7520 + n);
    r.SN = quint32(n);
    return r;
}

/// Three frames in a row, the records numbered 1..3.
QByteArray threeFrames() {
    return btClassicFrame(classicRecord(1)) + btClassicFrame(classicRecord(2)) + btClassicFrame(classicRecord(3));
}

// Records are compared through their encoded bytes; a missing record gives an empty array, which
// never equals an encoded one.
QByteArray wire(const std::optional<BtDataQUB>& r) {
    return r ? encodeRecord(*r) : QByteArray();
}

/// Feeds @p bytes in chunks of @p chunk bytes; returns the number of records completed.
int feedInChunks(BtClassicFramer& f, const QByteArray& bytes, int chunk) {
    int n = 0;
    // The last chunk is cut short with qMin: 204 bytes in chunks of 67 are fed as 67, 67, 67 and
    // 3. Every feed passes time 0, because only the framing is under test here.
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        n += f.feed(QByteArrayView(bytes).sliced(at, qMin<qsizetype>(chunk, bytes.size() - at)), 0);
    return n;
}
} // namespace

class TestBtFraming : public QObject {
    Q_OBJECT
private slots:
    void frameLayoutAndCrc();
    void recordsFromAnyChunking_data();
    void recordsFromAnyChunking();
    void partialRecordKeptUntilComplete();
    void streamStartingInsideARecord_data();
    void streamStartingInsideARecord();
    void damagedFrameIsSkipped();
    void noiseKeepsBufferBounded();
    void silenceCountsAsLost();
    void lowEnergyValues_data();
    void lowEnergyValues();
    void nameFilter_data();
    void nameFilter();
    void classicIds_data();
    void classicIds();
    void foundDevicesListNewestLast();
    void foundDevicesSameIdTwice();
};

// A frame is 68 bytes: two sync bytes, the 64-byte encoded record, then a 16-bit CRC. The CRC is
// taken over the record bytes only, not over the sync pair.
void TestBtFraming::frameLayoutAndCrc() {
    QCOMPARE(btCrc16(QByteArrayView("123456789")), quint16(0x29B1)); // the published check value
    const BtDataQUB r = classicRecord(7);
    const QByteArray frame = btClassicFrame(r);
    QCOMPARE(frame.size(), 68);
    QCOMPARE(frame.left(2), QByteArray("\xA5\x5A", 2));
    QCOMPARE(frame.mid(2, 64), encodeRecord(r));
    const quint16 crc = btCrc16(encodeRecord(r));
    // The CRC is stored little-endian, in bytes 66 and 67.
    QCOMPARE(quint8(frame[66]), quint8(crc & 0xFF)); // low byte first
    QCOMPARE(quint8(frame[67]), quint8(crc >> 8));
}

void TestBtFraming::recordsFromAnyChunking_data() {
    // The sizes fall on each side of the important boundaries: single bytes, just below, at and
    // above the 64-byte record and the 68-byte frame, about two frames (135), and the whole
    // three-frame stream (204).
    QTest::addColumn<int>("chunk");
    for (int chunk : {1, 2, 3, 7, 63, 64, 67, 68, 69, 135, 204})
        QTest::addRow("%d bytes", chunk) << chunk;
}

void TestBtFraming::recordsFromAnyChunking() {
    QFETCH(int, chunk);
    BtClassicFramer f;
    QCOMPARE(feedInChunks(f, threeFrames(), chunk), 3);
    QCOMPARE(wire(f.latest()), encodeRecord(classicRecord(3)));
    // After the last complete frame nothing stays buffered, whatever the chunking.
    QCOMPARE(f.held(), 0);
}

void TestBtFraming::partialRecordKeptUntilComplete() {
    const QByteArray first = btClassicFrame(classicRecord(1));
    const QByteArray second = btClassicFrame(classicRecord(2));
    BtClassicFramer f;
    // 67 of the 68 bytes complete nothing, and all 67 are held.
    QCOMPARE(f.feed(first.left(67), 0), 0);
    QVERIFY(!f.latest());
    QCOMPARE(f.held(), 67);
    // The single missing byte completes record 1, and the first 30 bytes of frame 2 then wait in
    // the buffer.
    QCOMPARE(f.feed(first.right(1) + second.left(30), 0), 1);
    QCOMPARE(wire(f.latest()), encodeRecord(classicRecord(1))); // the half record does not replace it
    QCOMPARE(f.held(), 30);
    QCOMPARE(f.feed(second.mid(30), 0), 1);
    QCOMPARE(wire(f.latest()), encodeRecord(classicRecord(2)));
}

void TestBtFraming::streamStartingInsideARecord_data() {
    QTest::addColumn<QByteArray>("stream");
    const QByteArray cut = btClassicFrame(classicRecord(1));
    const QByteArray rest = btClassicFrame(classicRecord(2)) + btClassicFrame(classicRecord(3));
    // Each stream starts partway through frame 1, so that record must never be reported; the
    // framer has to find frame 2 and then frame 3.
    QTest::newRow("after the first sync byte") << cut.mid(1) + rest;
    QTest::newRow("in the middle") << cut.mid(33) + rest;
    QTest::newRow("only the last CRC byte") << cut.right(1) + rest;
    // A record whose first temperature reads A5 5A on the wire: a false sync pair inside the tail.
    BtDataQUB lookalike = classicRecord(1);
    lookalike.Temperature[0] = 0x5AA5;
    // mid(3) drops the real sync pair and one more byte, so the only sync pair left in that tail
    // is the false one. A 68-byte cut starting there fails its CRC, and the framer must still find
    // records 2 and 3.
    QTest::newRow("sync pair inside the tail") << btClassicFrame(lookalike).mid(3) + rest;
}

void TestBtFraming::streamStartingInsideARecord() {
    QFETCH(QByteArray, stream);
    // Each stream is fed a byte at a time, in 20-byte chunks and whole, so finding the sync again
    // does not depend on where the chunks split.
    for (int chunk : {1, 20, int(stream.size())}) {
        BtClassicFramer f;
        QCOMPARE(feedInChunks(f, stream, chunk), 2);
        QCOMPARE(wire(f.latest()), encodeRecord(classicRecord(3)));
    }
}

void TestBtFraming::damagedFrameIsSkipped() {
    QByteArray stream = threeFrames();
    // Byte 78 lies 10 bytes into frame 2, inside its record, so that frame's CRC no longer
    // matches.
    stream[68 + 10] = char(stream[68 + 10] ^ 0x01); // one bit of the second record
    BtClassicFramer f;
    // The first 136 bytes are frames 1 and 2, and only record 1 counts. Frame 3 then decodes
    // normally after the damaged frame.
    QCOMPARE(f.feed(stream.left(136), 0), 1);
    QCOMPARE(wire(f.latest()), encodeRecord(classicRecord(1)));
    QCOMPARE(f.feed(stream.mid(136), 0), 1);
    QCOMPARE(wire(f.latest()), encodeRecord(classicRecord(3)));
}

void TestBtFraming::noiseKeepsBufferBounded() {
    // A fixed seed makes the noise the same on every run; a sync pair every 97 bytes gives about
    // 206 false starts.
    QRandomGenerator rng(7);
    QByteArray noise(20000, '\0');
    for (char& c : noise)
        c = char(rng.bounded(256));
    for (int i = 0; i < noise.size(); i += 97) { // plenty of false sync pairs
        noise[i] = kBtFrameSync0;
        noise[i + 1] = kBtFrameSync1;
    }
    BtClassicFramer f;
    for (qsizetype at = 0; at < noise.size(); at += 500) {
        QCOMPARE(f.feed(QByteArrayView(noise).sliced(at, 500), 0), 0);
        // Each 500-byte slice of noise yields no record, and less than one frame stays held, so
        // garbage is dropped rather than piled up; a real frame fed straight afterwards still
        // decodes.
        QVERIFY(f.held() < kBtFrameSize);
    }
    QCOMPARE(f.feed(btClassicFrame(classicRecord(5)), 0), 1);
    QCOMPARE(wire(f.latest()), encodeRecord(classicRecord(5)));
}

void TestBtFraming::silenceCountsAsLost() {
    BtClassicFramer classic;
    // Data is fresh only while now < time of the last record + kBtSilenceMs, and never before the
    // first record. With a record at 1000, it is fresh at 1000 + kBtSilenceMs - 1 and lost at 1000
    // + kBtSilenceMs.
    QVERIFY(!classic.fresh(0));
    classic.feed(btClassicFrame(classicRecord(1)), 1000);
    QVERIFY(classic.fresh(1000 + kBtSilenceMs - 1));
    QVERIFY(!classic.fresh(1000 + kBtSilenceMs));
    classic.feed(QByteArray(30, 'x'), 1000 + kBtSilenceMs); // bytes that are no record do not count
    QVERIFY(!classic.fresh(1000 + kBtSilenceMs));

    BtLowEnergyFeed le;
    QVERIFY(!le.fresh(0));
    // Twenty zero bytes still count as a record for the Low Energy feed, and feed reports true.
    QVERIFY(le.feed(QByteArray(20, '\0'), 2000));
    QVERIFY(le.fresh(2000 + kBtSilenceMs - 1));
    QVERIFY(!le.fresh(2000 + kBtSilenceMs));
}

void TestBtFraming::lowEnergyValues_data() {
    // The rows accept 20 and 40 bytes, keeping the last 20-byte record, and reject 0, 19 and 21
    // bytes.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("record");
    QTest::addColumn<quint16>("t1");
    TDevData a;
    a.Temperature[0] = 3456;
    a.AtD = 7523;
    a.packegeNum = 9;
    a.reconn = 1; // sent by a device: the field is ours and is cleared
    TDevData b = a;
    b.Temperature[0] = 3501;
    const QByteArray wa = encodeRecord(a);
    QTest::newRow("one record") << wa << true << quint16(3456);
    QTest::newRow("two records: the last") << wa + encodeRecord(b) << true << quint16(3501);
    QTest::newRow("19 bytes") << wa.left(19) << false << quint16(0);
    QTest::newRow("21 bytes") << wa + 'x' << false << quint16(0);
    QTest::newRow("empty") << QByteArray() << false << quint16(0);
}

void TestBtFraming::lowEnergyValues() {
    QFETCH(QByteArray, value);
    QFETCH(bool, record);
    QFETCH(quint16, t1);
    BtLowEnergyFeed f;
    QCOMPARE(f.feed(value, 0), record);
    QCOMPARE(bool(f.latest()), record);
    if (record) {
        QCOMPARE(f.latest()->Temperature[0], t1);
        QCOMPARE(f.latest()->AtD, quint16(7523));
        QCOMPARE(f.latest()->packegeNum, 9);
        // reconn is cleared even though the device sent 1.
        QCOMPARE(f.latest()->reconn, 0);
    }
}

void TestBtFraming::nameFilter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("matches");
    // A name matches only when the prefix is non-empty and the name begins with it, with case
    // taken into account; a name equal to the prefix matches.
    QTest::newRow("same prefix") << "KELDO_0042"
                                 << "KELDO_" << true;
    QTest::newRow("shorter prefix") << "KELDO_0042"
                                    << "KELDO" << true;
    QTest::newRow("name is the prefix") << "W_"
                                        << "W_" << true;
    QTest::newRow("other prefix") << "QUB_12"
                                  << "KELDO_" << false;
    QTest::newRow("prefix later in the name") << "MY_KELDO_1"
                                              << "KELDO_" << false;
    QTest::newRow("case differs") << "keldo_0042"
                                  << "KELDO_" << false;
    QTest::newRow("name shorter than prefix") << "KELD"
                                              << "KELDO_" << false;
    QTest::newRow("no name") << ""
                             << "KELDO_" << false;
    QTest::newRow("no prefix chosen") << "KELDO_0042"
                                      << "" << false;
}

void TestBtFraming::nameFilter() {
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QFETCH(bool, matches);
    QCOMPARE(btNameMatches(name, prefix), matches);
}

void TestBtFraming::classicIds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("id");
    // The id is the name's digits read together, skipping other characters ("W_1x2" gives 12).
    // When there are no digits, or the value passes 4294967295, the low 32 bits of the address are
    // used instead; leading zeros do not count toward that overflow.
    QTest::newRow("serial in the name") << "KELDO_0042" << 42u;
    QTest::newRow("digits anywhere") << "W_1x2" << 12u;
    QTest::newRow("all zero") << "QUB_0000" << 0u;
    QTest::newRow("largest") << "KELDO_4294967295" << 4294967295u;
    QTest::newRow("too large: address") << "KELDO_4294967296" << 0xAB34CD56u;
    QTest::newRow("leading zeros do not overflow") << "KELDO_0000000000042" << 42u;
    QTest::newRow("no digits: address") << "W_x" << 0xAB34CD56u;
}

void TestBtFraming::classicIds() {
    QFETCH(QString, name);
    QFETCH(quint32, id);
    QCOMPARE(btClassicDeviceId(name, 0x0012AB34CD56ull), id); // address: low 32 bits 0xAB34CD56
}

void TestBtFraming::foundDevicesListNewestLast() {
    BtFoundDevices found;
    found.seen("KELDO_1", 0xA1);
    found.seen("QUB_2", 0xA2);
    found.seen("KELDO_3", 0xA3);
    // Address 0xA1 seen again without a name keeps its earlier KELDO_ name and moves to the end of
    // the list, so ids come out as 3 and then 1.
    found.seen("", 0xA1); // seen again, without its name this time
    QCOMPARE(found.ids("KELDO_"), QList<quint32>({3, 1}));
    QCOMPARE(found.ids("QUB_"), QList<quint32>({2}));
    QCOMPARE(found.address(1, "KELDO_"), std::optional<quint64>(0xA1));
    QCOMPARE(found.address(2, "KELDO_"), std::nullopt); // another prefix
    QCOMPARE(found.address(9, "KELDO_"), std::nullopt);
    // An empty prefix lists nothing, as in the name filter.
    QVERIFY(found.ids("").isEmpty());

    // Together with KELDO_1 and KELDO_3, 27 KELDO_ devices are now known, but only the kMaxListed
    // seen last are listed, oldest first: 105 to 124.
    for (quint32 i = 100; i < 125; ++i)
        found.seen(QStringLiteral("KELDO_%1").arg(i), 0xB000 + i);
    const QList<quint32> ids = found.ids("KELDO_");
    QCOMPARE(ids.size(), BtFoundDevices::kMaxListed);
    QCOMPARE(ids.first(), 105u); // the 20 seen last
    QCOMPARE(ids.last(), 124u);
}

void TestBtFraming::foundDevicesSameIdTwice() {
    BtFoundDevices found;
    // "0042" and "42" both give id 42, so the id is listed once, and address() returns whichever
    // address was seen last under it.
    found.seen("KELDO_0042", 0xA1);
    found.seen("KELDO_42", 0xA2);
    QCOMPARE(found.ids("KELDO_"), QList<quint32>({42}));
    QCOMPARE(found.address(42, "KELDO_"), std::optional<quint64>(0xA2));
    found.seen("KELDO_0042", 0xA1);
    QCOMPARE(found.address(42, "KELDO_"), std::optional<quint64>(0xA1));
}

QTEST_GUILESS_MAIN(TestBtFraming)
#include "tst_btframing.moc"
