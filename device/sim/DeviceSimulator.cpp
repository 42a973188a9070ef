/*
 * Simulates the measuring device behind three link interfaces: a USB bridge driver, Bluetooth
 * classic and Bluetooth Low Energy. Each simulated device owns a Readings object that gives
 * temperature and AtD samples for a time on the shared clock. pump turns a USB bridge's samples
 * into text lines at scheduled times; the two Bluetooth layers encode each sample into a wire
 * record and decode it back. install plugs the layers and wait hooks into the device code and
 * uninstall removes them. A ManualClock is advanced by hand, while createDemo runs a warming
 * device on real time.
 */
#include "device/sim/DeviceSimulator.h"

#include "device/DeviceRecords.h"

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace device::sim {

// Zero or negative waits return at once.
void RealClock::sleep(int ms) {
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

// ---------------------------------------------------------------------------------------------
// Readings

Readings::Readings(const Clock& clock) : m_clock(clock) {}

// Constant temperatures: equal from and to values, with tau 0, make at() return the target values
// directly. Any script is dropped.
void Readings::setSteady(const std::array<quint16, 5>& t, quint16 atd) {
    m_script = nullptr;
    m_from = m_to = t;
    m_tau = 0;
    m_atd = atd;
}

// An exponential approach from from to to, with time constant tauSeconds, counted from the clock
// time of this call.
void Readings::setWarming(const std::array<quint16, 5>& from, const std::array<quint16, 5>& to, double tauSeconds) {
    m_script = nullptr;
    m_from = from;
    m_to = to;
    m_tau = tauSeconds;
    m_start = m_clock.nowMs();
}

void Readings::setAtD(quint16 atd) {
    m_atd = atd;
}

// Channels outside 0-4 are ignored; a pulled channel reads 1000 in at().
void Readings::pullCable(int channel, bool pulled) {
    if (channel >= 0 && channel < 5)
        m_pulled[size_t(channel)] = pulled;
}

// The script replaces the built-in curve until setSteady or setWarming is called again; pulled
// cables still override its temperatures.
void Readings::setScript(std::function<Sample(qint64)> script) {
    m_script = std::move(script);
}

// Without a script, T = to + (from - to) * exp(-elapsed / tau), rounded. Example: from 2950 to
// 3456 with tau 40 s; after 40 s, 3456 - 506 * 0.368 = 3269.9, giving 3270. Times before the start
// count as 0, and tau 0 gives the target at once.
Sample Readings::at(qint64 nowMs) const {
    Sample s;
    if (m_script) {
        s = m_script(nowMs);
    } else {
        const double elapsed = double(nowMs - m_start) / 1000.0;
        const double k = m_tau > 0 ? std::exp(-qMax(elapsed, 0.0) / m_tau) : 0.0;
        for (size_t i = 0; i < 5; ++i)
            s.T[i] = quint16(std::lround(m_to[i] + (double(m_from[i]) - m_to[i]) * k));
        s.AtD = m_atd;
    }
    for (size_t i = 0; i < 5; ++i)
        if (m_pulled[i])
            s.T[i] = 1000;
    return s;
}

qint64 UsbBridge::lineMeasuredAt(qint64 n) const {
    return openedAt + qint64(std::llround(double(n + 1) * lineIntervalMs));
}

// With jitter, the due time moves by an amount that depends only on the seed and n, so repeated
// calls for the same line agree. The measured time stays unshifted.
qint64 UsbBridge::lineDueAt(qint64 n) const {
    if (jitterMs <= 0)
        return lineMeasuredAt(n);
    // A fixed pseudo-random amount per line (a hash of the seed and the line number).
    quint32 h = jitterSeed * 2654435761u ^ quint32(n) * 2246822519u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // h modulo (2 * jitterMs + 1) gives 0 to 2 * jitterMs, which the subtraction shifts to
    // -jitterMs to jitterMs; jitterMs 50 gives -50 to 50.
    const int jitter = int(h % quint32(2 * jitterMs + 1)) - jitterMs;
    return lineMeasuredAt(n) + jitter;
}

// Builds one line "T1 = v T2 = v ... AtD - x " ending in CR LF. AtD is in tenths: 7523 becomes
// 752.3 + 0.01, written as 752.31. Any AtD of 100 or less is written as 100.1.
QByteArray UsbBridge::deviceLine(const Sample& s) {
    QByteArray line;
    for (int i = 0; i < 5; ++i)
        line += "T" + QByteArray::number(i + 1) + " = " + QByteArray::number(s.T[size_t(i)]) + ' ';
    line += "AtD - " + (s.AtD <= 100 ? QByteArray("100.1") : QByteArray::number(s.AtD / 10.0 + 0.01, 'f', 2)) + ' ';
    line += "\r\n";
    return line;
}

// ---------------------------------------------------------------------------------------------
// USB bridges

class DeviceSimulator::Ftdi final : public FtdiDriver {
public:
    explicit Ftdi(DeviceSimulator& sim) : m_sim(sim) {}

    // Lists the plugged bridges in the order they were added. ListDevices counts them, and
    // CreateDeviceInfoList freezes them as the snapshot that device indexes refer to.
    std::vector<UsbBridge*> plugged() const {
        std::vector<UsbBridge*> out;
        for (const auto& b : m_sim.m_usb)
            if (b->plugged)
                out.push_back(b.get());
        return out;
    }
    int indexOf(const UsbBridge* b) const {
        for (size_t i = 0; i < m_sim.m_usb.size(); ++i)
            if (m_sim.m_usb[i].get() == b)
                return int(i);
        return -1;
    }
    UsbBridge* bridge(quint32 h) const {
        const auto it = m_handles.find(h);
        return it == m_handles.end() ? nullptr : it->second;
    }

    // Only the count-only flag is accepted.
    FtStatus ListDevices(quint32* numDevices, void*, quint32 flags) override {
        if (!numDevices || flags != kFtListNumberOnly)
            return kFtInvalidParameter;
        *numDevices = quint32(plugged().size());
        return kFtOk;
    }
    FtStatus CreateDeviceInfoList(quint32* numDevices) override {
        if (!numDevices)
            return kFtInvalidParameter;
        m_snapshot = plugged();
        *numDevices = quint32(m_snapshot.size());
        return kFtOk;
    }
    // Copies at most *numDevices entries of the last snapshot and reports how many; a null list
    // still gets the count.
    FtStatus GetDeviceInfoList(FT_Device_Info_Node* list, quint32* numDevices) override {
        if (!numDevices)
            return kFtInvalidParameter;
        const quint32 n = qMin(*numDevices, quint32(m_snapshot.size()));
        for (quint32 i = 0; i < n && list; ++i) {
            FT_Device_Info_Node node;
            const UsbBridge* b = m_snapshot[i];
            node.Flags = b->open ? 1 : 0;
            node.ID = 0x04036001;
            putEepromString(node.SerialNumber, int(sizeof node.SerialNumber), b->serialNumber);
            putEepromString(node.Description, int(sizeof node.Description), b->description);
            list[i] = node;
        }
        *numDevices = n;
        return kFtOk;
    }
    // The index points into the snapshot from CreateDeviceInfoList, or into a fresh one if none
    // was taken. A bridge unplugged after the snapshot is not found, and an open one or one marked
    // failOpen is refused. Opening resets the baud to 9600, the line counter and the queue, and
    // restarts the line schedule from now.
    FtStatus Open(int index, quint32* handle) override {
        if (m_snapshot.empty())
            m_snapshot = plugged();
        m_sim.log << QStringLiteral("usb open %1").arg(index);
        if (!handle || index < 0 || size_t(index) >= m_snapshot.size())
            return kFtDeviceNotFound;
        UsbBridge* b = m_snapshot[size_t(index)];
        if (!b->plugged)
            return kFtDeviceNotFound;
        if (b->failOpen || b->open)
            return kFtDeviceNotOpened;
        b->open = true;
        b->baud = 9600;
        b->openedAt = m_sim.nowMs();
        b->linesSent = 0;
        b->nextLineAt = b->lineDueAt(0);
        b->queue.clear();
        // Each successful Open gets a new handle, counting up from 0x100.
        const quint32 h = m_next++;
        m_handles[h] = b;
        *handle = h;
        return kFtOk;
    }
    FtStatus Close(quint32 handle) override {
        UsbBridge* b = bridge(handle);
        if (!b)
            return kFtInvalidHandle;
        // Closing drops queued bytes, so data not read before Close is lost to the next Open.
        m_sim.log << QStringLiteral("usb close %1").arg(indexOf(b));
        b->open = false;
        b->queue.clear();
        m_handles.erase(handle);
        return kFtOk;
    }
    FtStatus SetBaudRate(quint32 handle, quint32 baud) override {
        UsbBridge* b = bridge(handle);
        if (!b)
            return kFtInvalidHandle;
        // Lines due before the change are pumped first, so the old rate decides whether they
        // arrive as text or as noise.
        m_sim.pump(*b);
        m_sim.log << QStringLiteral("usb baud %1 %2").arg(indexOf(b)).arg(baud);
        b->baud = baud;
        return kFtOk;
    }
    FtStatus SetBreakOff(quint32 handle) override { return bridge(handle) ? kFtOk : kFtInvalidHandle; }
    FtStatus GetStatus(quint32 handle, quint32* rxQueue, quint32* txQueue, quint32* eventStatus) override {
        UsbBridge* b = bridge(handle);
        if (!b)
            return kFtInvalidHandle;
        // Every status poll time is recorded, including polls that then fail.
        b->statusAt << m_sim.nowMs();
        if (!b->plugged || b->failStatus)
            return kFtIoError;
        m_sim.pump(*b);
        if (rxQueue)
            *rxQueue = quint32(b->queue.size());
        if (txQueue)
            *txQueue = 0;
        if (eventStatus)
            *eventStatus = 0;
        return kFtOk;
    }
    FtStatus Read(quint32 handle, char* buffer, quint32 count, quint32* bytesRead) override {
        if (bytesRead)
            *bytesRead = 0;
        UsbBridge* b = bridge(handle);
        if (!b)
            return kFtInvalidHandle;
        if (!b->plugged)
            return kFtIoError;
        m_sim.pump(*b);
        // Hands out at most count bytes from the front of the queue; the rest stays for the next
        // Read.
        const quint32 n = quint32(qMin<qsizetype>(b->queue.size(), count));
        if (buffer && n > 0)
            std::memcpy(buffer, b->queue.constData(), n);
        b->queue.remove(0, n);
        if (bytesRead)
            *bytesRead = n;
        return kFtOk;
    }
    FtStatus EE_Read(quint32 handle, FtProgramData* data) override {
        UsbBridge* b = bridge(handle);
        if (!b)
            return kFtInvalidHandle;
        // Only the expected signature pair is accepted; the manufacturer id written below is the
        // first two characters of the serial number.
        if (!data || data->Signature1 != 0x00000000 || data->Signature2 != 0xFFFFFFFF)
            return kFtInvalidParameter;
        if (b->failEeprom)
            return kFtOtherError;
        putEepromString(data->Manufacturer, kFtManufacturerSize, b->manufacturer);
        putEepromString(data->ManufacturerId, kFtManufacturerIdSize, b->serialNumber.left(2));
        putEepromString(data->Description, kFtDescriptionSize, b->description);
        putEepromString(data->SerialNumber, kFtSerialNumberSize, b->serialNumber);
        return kFtOk;
    }

private:
    DeviceSimulator& m_sim;
    std::vector<UsbBridge*> m_snapshot;
    std::map<quint32, UsbBridge*> m_handles;
    quint32 m_next = 0x100;
};

// Catches a bridge up with the clock. Bytes injected into pending go to the queue first, then each
// line whose due time has passed is handled in order. Only a device bridge that is not silent
// emits text, but the schedule advances either way, so lines skipped while silent are never
// delivered later. A closed bridge does nothing.
void DeviceSimulator::pump(UsbBridge& b) {
    if (!b.open)
        return;
    b.queue += b.pending;
    b.pending.clear();
    const qint64 now = nowMs();
    while (b.nextLineAt <= now) {
        if (b.isDevice && !b.silent) {
            // The sample is taken at the line's measured time, not at its jittered due time.
            QByteArray line = UsbBridge::deviceLine(b.readings.at(b.lineMeasuredAt(b.linesSent)));
            if (!b.answersAt.contains(b.baud)) {
                // At the wrong baud rate the bytes arrive, but as noise.
                for (char& c : line) {
                    // Each garbage byte has its high bit set, so noise never forms plain ASCII
                    // text.
                    b.garbageSeed = b.garbageSeed * 1103515245u + 12345u;
                    c = char(0x80 | ((b.garbageSeed >> 16) & 0x7F));
                }
            }
            b.queue += line;
        }
        b.nextLineAt = b.lineDueAt(++b.linesSent);
    }
}

// ---------------------------------------------------------------------------------------------
// Bluetooth classic

class DeviceSimulator::Classic final : public BtClassicLink {
public:
    explicit Classic(DeviceSimulator& sim) : m_sim(sim) {}

    // Zeroes the list, then puts the count in slot 0 and matching ids after it, up to
    // kBthListSlots - 1 ids. classicReportedCount, when set, replaces the real count, so the
    // reported count can differ from the ids listed. A failed search returns 1 with the list
    // zeroed.
    int BTH_Search(BthList& list, const QString& prefix) override {
        m_sim.log << QStringLiteral("bt search %1").arg(prefix);
        list.fill(0);
        if (m_sim.classicSearchFails)
            return 1;
        QList<quint32> ids;
        for (const auto& d : m_sim.m_classic)
            if (d->present && d->name.startsWith(prefix))
                ids << d->id;
        list[0] = m_sim.classicReportedCount.value_or(quint32(ids.size()));
        for (int i = 0; i < ids.size() && i < kBthListSlots - 1; ++i)
            list[size_t(i) + 1] = ids[i];
        return 0;
    }
    // Succeeds, returning 0, for the first present device that has this id and name prefix and is
    // not marked failOpen; otherwise it returns 1.
    int BTH_Open(quint32 id, quint32& handle, const QString& prefix) override {
        m_sim.log << QStringLiteral("bt open %1").arg(id);
        for (const auto& d : m_sim.m_classic)
            if (d->id == id && d->present && !d->failOpen && d->name.startsWith(prefix)) {
                handle = m_next++;
                m_handles[handle] = d.get();
                return 0;
            }
        return 1;
    }
    // Returns 1 for an unknown handle, a device no longer present or a lost link. Otherwise it
    // fills a record from the device's latest sample and returns 0.
    int BTH_GetData(quint32 handle, BtDataQUB& data) override {
        const auto it = m_handles.find(handle);
        if (it == m_handles.end())
            return 1;
        BtClassicDevice& d = *it->second;
        if (!d.present || d.linkLost)
            return 1;
        const Sample s = m_sim.sampleOf(d);
        BtDataQUB rec;
        rec.FlagValidData = 1;
        for (size_t i = 0; i < 5; ++i)
            rec.Temperature[i] = s.T[i];
        rec.FlagVUSB = d.usbPower;
        rec.FlagChargering = d.batteryLevel;
        rec.AtD = s.AtD;
        rec.Rnd = quint32(m_sim.nowMs() * 2654435761u);
        rec.SN = d.id;
        rec.Version = d.version;
        // Delivered the way a radio delivers it: as wire bytes.
        decodeRecord(encodeRecord(rec), data);
        return 0;
    }
    int BTH_Close(quint32 handle) override {
        const auto it = m_handles.find(handle);
        if (it == m_handles.end())
            return 1;
        m_sim.log << QStringLiteral("bt close %1").arg(it->second->id);
        m_handles.erase(it);
        return 0;
    }

private:
    DeviceSimulator& m_sim;
    std::map<quint32, BtClassicDevice*> m_handles;
    quint32 m_next = 0x2000;
};

// A silent device sends nothing new: the link keeps delivering the reading it delivered last.
template <typename Device> Sample latestOf(Device& d) {
    // The first call always takes a sample; later calls keep returning the stored one while the
    // device is silent.
    if (!d.silent || !d.lastSent)
        d.lastSent = d.readings.now();
    return *d.lastSent;
}

Sample DeviceSimulator::sampleOf(BtClassicDevice& d) {
    return latestOf(d);
}
Sample DeviceSimulator::sampleOf(BleDevice& d) {
    return latestOf(d);
}

// ---------------------------------------------------------------------------------------------
// Low Energy

class DeviceSimulator::LowEnergy final : public BtLowEnergyLink {
public:
    explicit LowEnergy(DeviceSimulator& sim) : m_sim(sim) {}

    // Starts a scan: records its start time and the first present device that matches the prefix,
    // and forgets any attached device. A missing adapter throws instead.
    void FindBLE(QString& prefix) override {
        m_sim.log << QStringLiteral("ble scan %1").arg(prefix);
        if (m_sim.bleAdapterMissing)
            throw std::runtime_error("no Bluetooth adapter");
        m_scanStart = m_sim.nowMs();
        m_found = nullptr;
        m_attached = nullptr;
        for (const auto& d : m_sim.m_ble)
            if (d->present && d->name.startsWith(prefix)) {
                m_found = d.get();
                break;
            }
    }
    quint8 FindingBLERes() override {
        // The device counts as found only once scanDelayMs has passed since FindBLE; with a 1500
        // ms delay this returns 0 until 1500 ms of clock time have gone by.
        return m_found && m_found->present && m_sim.nowMs() - m_scanStart >= m_found->scanDelayMs ? 1 : 0;
    }
    // Attaching needs a finished scan, and GetData delivers readings only after this succeeds.
    int FindBLEServices() override {
        if (!FindingBLERes())
            return 1;
        m_attached = m_found;
        m_sim.log << QStringLiteral("ble attach %1").arg(m_attached->name);
        return 0;
    }
    void FindingBLEName(QString& name) override { name = FindingBLERes() ? m_found->name : QString(); }
    // Without an attached device, the record carries only reconn set and the call returns 1.
    // Otherwise packet numbers count up per device from 1, and reconn marks a lost link or an
    // absent device while the call still returns 0.
    int GetData(TDevData& buffer) override {
        TDevData rec;
        if (!m_attached) {
            rec.reconn = 1;
            decodeRecord(encodeRecord(rec), buffer);
            return 1;
        }
        BleDevice& d = *m_attached;
        const Sample s = m_sim.sampleOf(d);
        for (size_t i = 0; i < 5; ++i)
            rec.Temperature[i] = s.T[i];
        rec.AtD = s.AtD;
        rec.packegeNum = ++d.packetNumber;
        rec.reconn = d.linkLost || !d.present ? 1 : 0;
        decodeRecord(encodeRecord(rec), buffer);
        return 0;
    }

private:
    DeviceSimulator& m_sim;
    qint64 m_scanStart = 0;
    BleDevice* m_found = nullptr;
    BleDevice* m_attached = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Simulator

DeviceSimulator::DeviceSimulator(Clock* clock)
    : m_ownClock(clock ? nullptr : std::make_unique<ManualClock>()), m_clock(clock ? clock : m_ownClock.get()),
      m_ftdi(std::make_unique<Ftdi>(*this)), m_classicLayer(std::make_unique<Classic>(*this)),
      m_lowEnergy(std::make_unique<LowEnergy>(*this)) {}

DeviceSimulator::~DeviceSimulator() {
    uninstall();
}

// Works only on a ManualClock; a real clock passes time by itself.
void DeviceSimulator::advance(qint64 ms) {
    if (auto* manual = dynamic_cast<ManualClock*>(m_clock))
        manual->advance(ms);
}

// Moves the schedule so the next unsent line is measured at ms, by setting openedAt back
// (linesSent + 1) intervals. Example: 3 lines sent, 1000 ms interval, ms 20000 gives openedAt
// 16000. Lines already due are pumped first, on the old schedule.
void DeviceSimulator::sendNextLineAt(UsbBridge& b, qint64 ms) {
    pump(b);
    b.openedAt = ms - qint64(std::llround(double(b.linesSent + 1) * b.lineIntervalMs));
    b.nextLineAt = b.lineDueAt(b.linesSent);
}

// Only a plain cable gets a description here.
UsbBridge& DeviceSimulator::addUsbBridge(const QByteArray& serialNumber, bool isDevice) {
    auto b = std::make_unique<UsbBridge>(*m_clock);
    b->serialNumber = serialNumber;
    b->isDevice = isDevice;
    if (!isDevice)
        b->description = "USB serial cable";
    m_usb.push_back(std::move(b));
    return *m_usb.back();
}

BtClassicDevice& DeviceSimulator::addBtClassic(quint32 id, const QString& name) {
    m_classic.push_back(std::make_unique<BtClassicDevice>(*m_clock, id, name));
    return *m_classic.back();
}

BleDevice& DeviceSimulator::addBle(const QString& name) {
    m_ble.push_back(std::make_unique<BleDevice>(*m_clock, name));
    return *m_ble.back();
}

FtdiDriver& DeviceSimulator::ftdiLayer() {
    return *m_ftdi;
}
BtClassicLink& DeviceSimulator::classicLayer() {
    return *m_classicLayer;
}
BtLowEnergyLink& DeviceSimulator::lowEnergyLayer() {
    return *m_lowEnergy;
}

// The hooks the device code calls while it waits. processMessages runs onProcessMessages and, on
// real time, the Qt event loop. block sleeps on the simulator's clock and then runs onBlock.
DeviceWaits DeviceSimulator::waits() {
    DeviceWaits w;
    const bool manual = dynamic_cast<ManualClock*>(m_clock) != nullptr;
    w.processMessages = [this, manual] {
        if (onProcessMessages)
            onProcessMessages();
        // On simulated time no real timer is due: only the wall-clock set-up pumps the window's queue.
        if (!manual && QCoreApplication::instance())
            QCoreApplication::processEvents();
    };
    w.block = [this](int ms) {
        m_clock->sleep(ms);
        if (onBlock)
            onBlock();
    };
    return w;
}

// Replaces the device code's links and waits with the simulator's; the destructor undoes this
// through uninstall.
void DeviceSimulator::install() {
    setDeviceLinks(m_ftdi.get(), m_classicLayer.get(), m_lowEnergy.get());
    setDeviceWaits(waits());
    m_installed = true;
}

void DeviceSimulator::uninstall() {
    // Only a simulator that installed itself clears the links and waits.
    if (!m_installed)
        return;
    setDeviceLinks(nullptr, nullptr, nullptr);
    setDeviceWaits({});
    m_installed = false;
}

// Builds one simulated device from a link name: "bt" gives Bluetooth classic, "ble" gives Low
// Energy, and anything else, including an empty name, gives a USB device bridge. The device warms
// from the first set of values to the second with a 40 s time constant on real time.
std::unique_ptr<DeviceSimulator> DeviceSimulator::createDemo(const QString& link) {
    auto clock = std::make_unique<RealClock>();
    auto sim = std::make_unique<DeviceSimulator>(clock.get());
    // The simulator takes ownership of the clock, so the clock lives as long as the pointer the
    // simulator holds.
    sim->m_demoClock = std::move(clock);
    const std::array<quint16, 5> from{2950, 2900, 3010, 2980, 2870};
    const std::array<quint16, 5> to{3456, 3390, 3512, 3498, 3301};
    const QString kind = link.trimmed().toLower();
    Readings* r = nullptr;
    if (kind == QLatin1String("bt")) {
        BtClassicDevice& d = sim->addBtClassic(42, QStringLiteral("KELDO_0042"));
        d.batteryLevel = 140;
        r = &d.readings;
    } else if (kind == QLatin1String("ble")) {
        r = &sim->addBle(QStringLiteral("KELDO_0042")).readings;
    } else {
        r = &sim->addUsbBridge("VS000042").readings;
    }
    r->setWarming(from, to, 40.0);
    r->setAtD(7523);
    return sim;
}
} // namespace device::sim
