/*
 * Implements the Bluetooth-classic link on Qt: BTH_Search keeps one discovery agent running and
 * reports the ids that m_found has collected for the prefix, while BTH_Open starts an RFCOMM
 * connection for an id and succeeds only on a later call, once that connection is connected and
 * its framer holds a fresh record. Connections wait in m_pending, keyed by device id and guarded
 * by a single-shot timer. A successful open moves one into m_open under a new non-zero handle,
 * drops every other pending connection and stops the search. BTH_GetData and BTH_Close act only on
 * handles in m_open, and socket signals reach a connection through a weak pointer.
 */
#include "device/QtBtClassic.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QTimer>

namespace device {
bool btAdapterPresent() {
    return !QBluetoothLocalDevice::allDevices().isEmpty();
}

QtBtClassicLink::QtBtClassicLink(BtClock clock, QObject* parent) : QObject(parent), m_clock(std::move(clock)) {}

// Every open and pending connection is dropped so its socket is aborted before the link goes; the
// agent is a child of this object and is deleted with it after being stopped.
QtBtClassicLink::~QtBtClassicLink() {
    for (auto& kv : m_open)
        drop(kv.second);
    for (auto& kv : m_pending)
        drop(kv.second);
    if (m_agent)
        m_agent->stop();
}

// A device reporting an unknown configuration is still recorded; only one that reports
// configurations without the BaseRate bit is skipped. m_found keeps its name and 64-bit address.
void QtBtClassicLink::deviceSeen(const QBluetoothDeviceInfo& info) {
    const auto config = info.coreConfigurations();
    if (config != QBluetoothDeviceInfo::UnknownCoreConfiguration &&
        !(config & QBluetoothDeviceInfo::BaseRateCoreConfiguration))
        return; // Low Energy only: not reachable over RFCOMM
    m_found.seen(info.name(), info.address().toUInt64());
}

int QtBtClassicLink::BTH_Search(BthList& list, const QString& prefix) {
    // list[0] holds the count and list[1..] the ids, e.g. three matching devices give list[0] = 3
    // and the ids in list[1] to list[3]; clearing first leaves a count of 0 on every failure
    // return.
    list.fill(0);
    if (!btAdapterPresent()) {
        if (m_agent)
            m_agent->stop();
        return 1;
    }
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                [this](const QBluetoothDeviceInfo& info) { deviceSeen(info); });
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { deviceSeen(info); });
    }
    // The agent is started only when idle, so repeated searches continue one inquiry and m_found
    // keeps growing instead of starting over.
    if (!m_agent->isActive()) {
        m_agent->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
        // Only a start that leaves the agent inactive with an error counts as failure; an inactive
        // agent without an error still lists what was found.
        if (!m_agent->isActive() && m_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
            return 1; // powered off, or the service refuses the search
    }

    const QList<quint32> ids = m_found.ids(prefix);
    // A pending connection whose id is no longer among the ids for this prefix is dropped, so none
    // outlives the search that listed its device.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (!ids.contains(it->first)) {
            drop(it->second);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    list[0] = quint32(ids.size());
    for (int i = 0; i < ids.size(); ++i)
        list[size_t(i) + 1] = ids[i];
    return 0;
}

QtBtClassicLink::ConnectionPtr QtBtClassicLink::connectTo(quint32 id, quint64 address) {
    auto c = std::make_shared<Connection>();
    c->id = id;
    c->address = address;
    c->socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this);
    c->unclaimed = new QTimer(this);
    c->unclaimed->setSingleShot(true);
    c->unclaimed->setInterval(kBtUnclaimedMs);
    // The lambdas hold only a weak pointer, so the socket's signals never keep a connection alive;
    // once the last shared pointer goes, their handlers do nothing.
    const std::weak_ptr<Connection> weak = c;
    connect(c->socket, &QBluetoothSocket::readyRead, this, [this, weak] {
        if (auto conn = weak.lock())
            conn->framer.feed(conn->socket->readAll(), m_clock());
    });
    connect(c->socket, &QBluetoothSocket::errorOccurred, this, [weak](QBluetoothSocket::SocketError) {
        if (auto conn = weak.lock())
            conn->failed = true;
    });
    connect(c->socket, &QBluetoothSocket::disconnected, this, [weak] {
        if (auto conn = weak.lock())
            conn->failed = true;
    });
    // The timer removes the connection only if it is still the pending entry for its id, so a
    // replaced or claimed connection is left alone.
    connect(c->unclaimed, &QTimer::timeout, this, [this, weak] {
        const auto conn = weak.lock();
        if (!conn)
            return;
        const auto it = m_pending.find(conn->id);
        if (it != m_pending.end() && it->second == conn) {
            drop(conn);
            m_pending.erase(it);
        }
    });
    c->unclaimed->start();
    c->socket->connectToService(QBluetoothAddress(address),
                                QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
    return c;
}

// The socket's signals are disconnected before abort so its resulting error or disconnect signals
// do not reach the handlers; deleteLater defers destruction to the event loop, so drop may run
// inside one of those objects' own signal handlers. failed is set so any remaining holder sees the
// connection as dead.
void QtBtClassicLink::drop(const ConnectionPtr& c) {
    if (!c)
        return;
    if (c->unclaimed) {
        c->unclaimed->stop();
        c->unclaimed->deleteLater();
        c->unclaimed = nullptr;
    }
    if (c->socket) {
        QObject::disconnect(c->socket, nullptr, this, nullptr);
        c->socket->abort();
        c->socket->deleteLater();
        c->socket = nullptr;
    }
    c->failed = true;
}

int QtBtClassicLink::BTH_Open(quint32 id, quint32& handle, const QString& prefix) {
    const std::optional<quint64> address = m_found.address(id, prefix);
    if (!address)
        return 1;
    auto it = m_pending.find(id);
    // A pending connection that has failed, or was opened to an address that no longer matches the
    // id, is replaced by a new one.
    if (it != m_pending.end() && (it->second->failed || it->second->address != *address)) {
        drop(it->second);
        m_pending.erase(it);
        it = m_pending.end();
    }
    // First open of id 5: nothing pending, so a connection starts and 1 comes back; a later open
    // of id 5 after the socket connects and a record arrives returns 0 with a handle.
    if (it == m_pending.end()) {
        m_pending[id] = connectTo(id, *address);
        return 1; // connecting; a later search takes it once it delivers
    }
    const ConnectionPtr c = it->second;
    // While connecting or before a fresh record, the connection stays pending and the open fails
    // again.
    if (c->socket->state() != QBluetoothSocket::SocketState::ConnectedState || !c->framer.fresh(m_clock()))
        return 1;

    m_pending.erase(it);
    c->unclaimed->stop();
    for (auto& kv : m_pending)
        drop(kv.second); // the reader takes one device only
    m_pending.clear();
    if (m_agent)
        m_agent->stop(); // an inquiry running beside the link slows it down
    // Handle 0 and any handle in use are skipped, so a wrapped counter never hands out 0 or a
    // duplicate.
    while (m_nextHandle == 0 || m_open.count(m_nextHandle))
        ++m_nextHandle;
    handle = m_nextHandle++;
    m_open[handle] = c;
    return 0;
}

int QtBtClassicLink::BTH_GetData(quint32 handle, BtDataQUB& data) {
    const auto it = m_open.find(handle);
    if (it == m_open.end())
        return 1;
    // A handle stays in m_open after its connection fails; every GetData then returns 1 until
    // BTH_Close removes it.
    const Connection& c = *it->second;
    if (c.failed || !c.socket || c.socket->state() != QBluetoothSocket::SocketState::ConnectedState ||
        !c.framer.fresh(m_clock()))
        return 1;
    data = *c.framer.latest();
    return 0;
}

int QtBtClassicLink::BTH_Close(quint32 handle) {
    const auto it = m_open.find(handle);
    if (it == m_open.end())
        return 1;
    drop(it->second);
    m_open.erase(it);
    return 0;
}
} // namespace device
