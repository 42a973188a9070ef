// The Bluetooth Low Energy link on Qt Bluetooth: a scan for a device-name prefix, a GATT connection to
// the device's reading service with notifications of its reading characteristic switched on, and the
// 20-byte records those notifications carry (BLUETOOTH.md).
//
// The link attaches as soon as the scan sees a device with the prefix, and the scan counts as
// successful only once that device has delivered its first record: the reader takes every read as a
// reading, so it must never be handed a link that has nothing to give yet. A device found after the
// reader's scan window stays attached for the next search (kBtUnclaimedMs at most). Every operation
// returns at once; window thread only, the Qt objects' signals arrive whenever the window processes
// messages.
#pragma once
#include "device/BtFraming.h"
#include "device/BtLinks.h"

#include <QObject>
#include <memory>
#include <stdexcept>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothDeviceInfo;
class QLowEnergyController;
class QLowEnergyService;
class QTimer;

namespace device {
/// The radio cannot scan (no adapter, no Bluetooth service, adapter off).
class BtRadioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class QtBtLowEnergyLink final : public QObject, public BtLowEnergyLink {
    Q_OBJECT
public:
    explicit QtBtLowEnergyLink(BtClock clock = btSteadyClock(), QObject* parent = nullptr);
    ~QtBtLowEnergyLink() override;

    /// Drops a link the reader had, then scans for @p prefix (a device found ahead is kept).
    /// @throws BtRadioError when the radio cannot scan.
    void FindBLE(QString& prefix) override;
    /// 1 once the device found is attached and delivering. @throws BtRadioError when the scan failed.
    quint8 FindingBLERes() override;
    /// Hands the attached device to the reader: 0 when it is delivering, else 1.
    int FindBLEServices() override;
    void FindingBLEName(QString& name) override;
    /// The latest record; reconn = 1 (and result 1) once the link is lost or silent for kBtSilenceMs.
    int GetData(TDevData& buffer) override;

private:
    struct Link {
        QString name;
        QLowEnergyController* controller = nullptr;
        QLowEnergyService* service = nullptr;
        QTimer* unclaimed = nullptr;
        BtLowEnergyFeed feed;
        bool failed = false;
        bool claimed = false;
    };

    void deviceSeen(const QBluetoothDeviceInfo& info);
    void attach(const QBluetoothDeviceInfo& info);
    void setUpService();
    void enableNotifications();
    void fail();
    void dropLink();
    bool delivering() const;

    BtClock m_clock;
    QBluetoothDeviceDiscoveryAgent* m_agent = nullptr;
    QString m_prefix;
    bool m_scanFailed = false;
    std::unique_ptr<Link> m_link;
};
} // namespace device
