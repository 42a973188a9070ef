// The Bluetooth-classic link on Qt Bluetooth: a device search that runs in the background, RFCOMM
// connections to the serial port profile, and 64-byte records cut from the byte stream (BLUETOOTH.md).
//
// Every operation returns at once with what has already arrived: the search lists the devices seen so
// far (and keeps searching), and an open that finds no delivering connection yet starts one and fails;
// a later open of the same id succeeds once that connection has delivered its first record. The reader
// searches again every 3 seconds, so a device is linked within a few rounds. Window thread only: the Qt
// objects live here and their signals arrive whenever the window processes messages.
#pragma once
#include "device/BtFraming.h"
#include "device/BtLinks.h"

#include <QObject>
#include <map>
#include <memory>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothDeviceInfo;
class QBluetoothSocket;
class QTimer;

namespace device {
/// A connection opened ahead of the reader's open that is not taken within this time is dropped.
inline constexpr int kBtUnclaimedMs = 30000;

/// True when the machine has a Bluetooth adapter that its Bluetooth service reports.
bool btAdapterPresent();

class QtBtClassicLink final : public QObject, public BtClassicLink {
    Q_OBJECT
public:
    explicit QtBtClassicLink(BtClock clock = btSteadyClock(), QObject* parent = nullptr);
    ~QtBtClassicLink() override;

    /// Non-zero when the machine has no adapter or the search cannot run; else the devices seen so far.
    int BTH_Search(BthList& list, const QString& prefix) override;
    /// Success only for a connection that has delivered a record; otherwise one is started.
    int BTH_Open(quint32 id, quint32& handle, const QString& prefix) override;
    /// Non-zero once the connection is gone or has delivered nothing for kBtSilenceMs.
    int BTH_GetData(quint32 handle, BtDataQUB& data) override;
    int BTH_Close(quint32 handle) override;

private:
    struct Connection {
        quint32 id = 0;
        quint64 address = 0;
        QBluetoothSocket* socket = nullptr;
        QTimer* unclaimed = nullptr;
        BtClassicFramer framer;
        bool failed = false;
    };
    using ConnectionPtr = std::shared_ptr<Connection>;

    void deviceSeen(const QBluetoothDeviceInfo& info);
    ConnectionPtr connectTo(quint32 id, quint64 address);
    void drop(const ConnectionPtr& c);

    BtClock m_clock;
    QBluetoothDeviceDiscoveryAgent* m_agent = nullptr;
    BtFoundDevices m_found;
    std::map<quint32, ConnectionPtr> m_pending; // by device id, not yet handed to the reader
    std::map<quint32, ConnectionPtr> m_open;    // by handle
    quint32 m_nextHandle = 1;
};
} // namespace device
