// The device simulator: a backend of the three link layers (USB bridges, Bluetooth classic, Low
// Energy) that behaves like the real device, scriptable from tests and driven by its own clock, so a
// test never waits for real seconds. The program uses it when VORNA_DEVICE=simulator (see README.md).
//
// Typical test:
//   device::sim::DeviceSimulator sim;             // manual clock at 0 ms
//   auto& dev = sim.addUsbBridge("VS000042");      // one bridge that is the device
//   dev.readings.setSteady({3456, 3390, 3512, 3498, 3301}, 7523);
//   sim.install();                                 // links and waits now go to the simulator
//   reader.FindDevice();                           // the 1400 ms probe waits advance the clock
//   sim.advance(1000); reader.PollDevice();        // one second later: one more reading
#pragma once
#include "device/BtLinks.h"
#include "device/DeviceLinks.h"
#include "device/FtdiDriver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace device::sim {

/// Time of the simulator in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    /// A blocking wait of @p ms: a manual clock just moves on.
    virtual void sleep(int ms) = 0;
};

/// A clock that moves only when told (tests).
class ManualClock final : public Clock {
public:
    qint64 nowMs() const override { return m_now; }
    void sleep(int ms) override { advance(ms); }
    void advance(qint64 ms) { m_now += qMax<qint64>(ms, 0); }

private:
    qint64 m_now = 0;
};

/// Wall-clock time (demonstration set-up).
class RealClock final : public Clock {
public:
    RealClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }
    void sleep(int ms) override;

private:
    QElapsedTimer m_timer;
};

/// One reading: T1..T5 in hundredths of a degree Celsius and AtD in tenths, as the device measures.
struct Sample {
    std::array<quint16, 5> T{};
    quint16 AtD = 0;
};

/// What a simulated device measures over time. Temperatures at or below 1000 (10.00 degrees) stand for a
/// channel without a cable.
class Readings {
public:
    explicit Readings(const Clock& clock);
    /// Fixed values from now on.
    void setSteady(const std::array<quint16, 5>& t, quint16 atd);
    /// A warming curve from @p from towards @p to with time constant @p tauSeconds, starting now.
    void setWarming(const std::array<quint16, 5>& from, const std::array<quint16, 5>& to, double tauSeconds);
    void setAtD(quint16 atd);
    /// A pulled cable reads 1000 on its channel (0..4) until it is put back.
    void pullCable(int channel, bool pulled = true);
    /// Full control: the sample at a time (ms of the simulator's clock).
    void setScript(std::function<Sample(qint64 nowMs)> script);
    Sample at(qint64 nowMs) const;
    Sample now() const { return at(m_clock.nowMs()); }

private:
    const Clock& m_clock;
    std::array<quint16, 5> m_from{3400, 3400, 3400, 3400, 3400};
    std::array<quint16, 5> m_to{3400, 3400, 3400, 3400, 3400};
    double m_tau = 0;
    qint64 m_start = 0;
    quint16 m_atd = 7523;
    std::array<bool, 5> m_pulled{};
    std::function<Sample(qint64)> m_script;
};

/// A USB serial bridge. The device's bridge writes one text line a second while it is open (at a baud
/// it answers at; at another baud the bytes come out as garbage); any other bridge writes nothing
/// unless bytes are queued for it.
class UsbBridge {
public:
    explicit UsbBridge(const Clock& clock) : readings(clock) {}
    QByteArray manufacturer = "Vorna";
    QByteArray description = "Vorna thermometer";
    QByteArray serialNumber;
    bool isDevice = true;
    QList<quint32> answersAt{57600, 9600};
    bool plugged = true;
    bool silent = false; // the device writes nothing
    bool failOpen = false;
    bool failStatus = false; // the queue-status call fails (as when the cable is pulled out)
    bool failEeprom = false;
    /// The device's own clock: a line every lineIntervalMs of the simulator's clock (1005 for a device
    /// 0.5 % slower than the PC), each one up to jitterMs early or late (the same amounts for the same
    /// jitterSeed).
    double lineIntervalMs = 1000;
    int jitterMs = 0;
    quint32 jitterSeed = 1;
    Readings readings;
    /// Raw bytes for the receive queue, delivered while the bridge is open (before the next lines).
    void queueBytes(const QByteArray& bytes) { pending += bytes; }
    /// The line the device writes for one reading.
    static QByteArray deviceLine(const Sample& s);

    // State the simulator keeps.
    bool open = false;
    quint32 baud = 9600;
    qint64 nextLineAt = 0;
    qint64 openedAt = 0;
    qint64 linesSent = 0; // since the bridge was opened
    QList<qint64> statusAt; // the simulator's time of each queue-status call, in order
    /// When line @p n after the opening is sent, and the device time it measures at.
    qint64 lineDueAt(qint64 n) const;
    qint64 lineMeasuredAt(qint64 n) const;
    QByteArray queue;
    QByteArray pending;
    quint32 garbageSeed = 1;
};

/// A Bluetooth-classic device.
class BtClassicDevice {
public:
    BtClassicDevice(const Clock& clock, quint32 id, const QString& name) : id(id), name(name), readings(clock) {}
    quint32 id;
    QString name;
    bool present = true;
    bool failOpen = false;
    bool linkLost = false;     // every read fails
    bool silent = false;       // no new reading: reads give the one delivered last
    quint8 batteryLevel = 150; // 3600 + 3 x level millivolts
    quint8 usbPower = 0;
    quint16 version = 0x0105;
    Readings readings;
    std::optional<Sample> lastSent;
};

/// A Low Energy device.
class BleDevice {
public:
    BleDevice(const Clock& clock, const QString& name) : name(name), readings(clock) {}
    QString name;
    bool present = true;
    int scanDelayMs = 400; // time the scan needs to find it
    bool linkLost = false; // its records carry reconn = 1
    bool silent = false;
    Readings readings;
    std::optional<Sample> lastSent;
    qint32 packetNumber = 0;
};

class DeviceSimulator {
public:
    /// @p clock: null for a manual clock owned by the simulator (tests), else a clock that outlives it.
    explicit DeviceSimulator(Clock* clock = nullptr);
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    Clock& clock() { return *m_clock; }
    /// Moves a manual clock on (no effect on a real clock).
    void advance(qint64 ms);
    /// Moves the device's seconds on an open bridge: its next line is sent at @p ms of the simulator's
    /// clock, the ones after it on its own clock from there (a test puts the device's second just before or
    /// after the reader's poll).
    void sendNextLineAt(UsbBridge& bridge, qint64 ms);
    qint64 nowMs() const { return m_clock->nowMs(); }

    // Devices, kept in the order they were added (USB driver index = order among plugged bridges).
    UsbBridge& addUsbBridge(const QByteArray& serialNumber, bool isDevice = true);
    BtClassicDevice& addBtClassic(quint32 id, const QString& name);
    BleDevice& addBle(const QString& name);
    UsbBridge& usb(int i) { return *m_usb.at(size_t(i)); }
    BtClassicDevice& classic(int i) { return *m_classic.at(size_t(i)); }
    BleDevice& ble(int i) { return *m_ble.at(size_t(i)); }

    // Faults of the radio itself.
    bool classicSearchFails = false;
    /// When set, the classic search reports this many devices in list slot 0 (ids beyond 20 are never
    /// written: the list has 21 slots).
    std::optional<quint32> classicReportedCount;
    bool bleAdapterMissing = false; // the Low Energy scan throws at once

    /// Makes the program's device code use this simulator: its three layers and its waits (a block
    /// sleeps on the simulator's clock). The destructor undoes it.
    void install();
    void uninstall();
    DeviceWaits waits();
    /// Test hooks: run each time the device code lets the window process messages, or after each of its
    /// blocking waits (the clock has moved on by then). A manual clock pumps no real events.
    std::function<void()> onProcessMessages;
    std::function<void()> onBlock;

    FtdiDriver& ftdiLayer();
    BtClassicLink& classicLayer();
    BtLowEnergyLink& lowEnergyLayer();

    /// Driver and link calls in order, e.g. "usb open 0", "usb baud 0 57600", "usb close 0",
    /// "bt search KELDO_", "bt open 7", "ble scan KELDO_".
    QStringList log;

    /// The demonstration set-up of the program: one device on @p link ("usb", "bt" or "ble"; anything
    /// else is "usb") warming up from room to skin temperature, on wall-clock time.
    static std::unique_ptr<DeviceSimulator> createDemo(const QString& link);

private:
    class Ftdi;
    class Classic;
    class LowEnergy;
    friend class Ftdi;
    friend class Classic;
    friend class LowEnergy;

    void pump(UsbBridge& b);
    Sample sampleOf(BtClassicDevice& d);
    Sample sampleOf(BleDevice& d);

    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<Clock> m_demoClock;
    Clock* m_clock;
    std::deque<std::unique_ptr<UsbBridge>> m_usb;
    std::deque<std::unique_ptr<BtClassicDevice>> m_classic;
    std::deque<std::unique_ptr<BleDevice>> m_ble;
    std::unique_ptr<Ftdi> m_ftdi;
    std::unique_ptr<Classic> m_classicLayer;
    std::unique_ptr<LowEnergy> m_lowEnergy;
    bool m_installed = false;
};
} // namespace device::sim
