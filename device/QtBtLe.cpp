/*
 * Implements the Low Energy link with at most one Link at a time. FindBLE starts an LE scan;
 * deviceSeen attaches to the first LE device whose name matches the prefix and stops the scan;
 * then connected, service discovery, setUpService, detail discovery and enableNotifications run in
 * turn, each started by the previous step's signal, until notifications of the reading
 * characteristic feed the link's feed. FindingBLERes reports 1 once the link delivers,
 * FindBLEServices claims it and stops its unclaimed timer, and GetData hands out the latest
 * record. Errors, disconnects and a missing service or characteristic only set failed; the link is
 * removed by the next FindBLE, the unclaimed timer or the destructor.
 */
#include "device/QtBtLe.h"

#include "device/QtBtClassic.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>
#include <QTimer>

namespace device {
namespace {
// Long enough to outlast the reader's 3-second window; the next search starts a new scan.
constexpr int kScanMs = 10000;

QBluetoothUuid serviceUuid() {
    return QBluetoothUuid(QLatin1String(kBleServiceUuid));
}
QBluetoothUuid readingUuid() {
    return QBluetoothUuid(QLatin1String(kBleReadingUuid));
}
} // namespace

QtBtLowEnergyLink::QtBtLowEnergyLink(BtClock clock, QObject* parent) : QObject(parent), m_clock(std::move(clock)) {}

QtBtLowEnergyLink::~QtBtLowEnergyLink() {
    dropLink();
    if (m_agent)
        m_agent->stop();
}

void QtBtLowEnergyLink::FindBLE(QString& prefix) {
    // The prefix is stored first because deviceSeen compares against it while the scan runs.
    m_prefix = prefix;
    // A new search starts from no link: the reader's link goes, and so does one that failed or belongs
    // to another prefix. One attached ahead and still good is kept.
    if (m_link && (m_link->claimed || m_link->failed || !btNameMatches(m_link->name, prefix)))
        dropLink();
    // The adapter check comes after the drop, so a lost adapter still releases the old link before
    // the throw.
    if (!btAdapterPresent()) {
        if (m_agent)
            m_agent->stop();
        throw BtRadioError("no Bluetooth adapter");
    }
    if (m_link)
        return;
    // The agent and its connections are made once; later searches reuse it with the 10-second LE
    // timeout.
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        m_agent->setLowEnergyDiscoveryTimeout(kScanMs);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                [this](const QBluetoothDeviceInfo& info) { deviceSeen(info); });
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { deviceSeen(info); });
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this](QBluetoothDeviceDiscoveryAgent::Error) { m_scanFailed = true; });
    }
    if (!m_agent->isActive()) {
        // The flag is cleared before each new scan so an earlier scan error is not reported for
        // this one.
        m_scanFailed = false;
        m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
        if (!m_agent->isActive() && m_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
            throw BtRadioError("Bluetooth scan failed");
    }
}

void QtBtLowEnergyLink::deviceSeen(const QBluetoothDeviceInfo& info) {
    // Once a link exists every further sighting is ignored, so only the first matching LE device
    // attaches, and the scan is stopped before connecting.
    if (m_link || !(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration) ||
        !btNameMatches(info.name(), m_prefix))
        return;
    m_agent->stop();
    attach(info);
}

void QtBtLowEnergyLink::attach(const QBluetoothDeviceInfo& info) {
    m_link = std::make_unique<Link>();
    m_link->name = info.name();
    m_link->controller = QLowEnergyController::createCentral(info, this);
    m_link->unclaimed = new QTimer(this);
    m_link->unclaimed->setSingleShot(true);
    m_link->unclaimed->setInterval(kBtUnclaimedMs);
    // Signals reach only the current link: dropLink() disconnects the old one's objects first.
    QLowEnergyController* controller = m_link->controller;
    // A successful connection starts service discovery, whose end runs setUpService; errors and
    // disconnects only mark the link failed.
    connect(controller, &QLowEnergyController::connected, this, [controller] { controller->discoverServices(); });
    connect(controller, &QLowEnergyController::discoveryFinished, this, [this] { setUpService(); });
    connect(controller, &QLowEnergyController::errorOccurred, this, [this](QLowEnergyController::Error) { fail(); });
    connect(controller, &QLowEnergyController::disconnected, this, [this] { fail(); });
    // The link is dropped only if the reader has not claimed it within kBtUnclaimedMs.
    connect(m_link->unclaimed, &QTimer::timeout, this, [this] {
        if (m_link && !m_link->claimed)
            dropLink();
    });
    m_link->unclaimed->start();
    controller->connectToDevice();
}

void QtBtLowEnergyLink::setUpService() {
    // A discovery that ends after the link failed or was dropped does nothing.
    if (!m_link || m_link->failed)
        return;
    QLowEnergyController* controller = m_link->controller;
    if (!controller->services().contains(serviceUuid())) {
        fail(); // not our device: no reading service
        return;
    }
    QLowEnergyService* service = controller->createServiceObject(serviceUuid(), this);
    if (!service) {
        fail();
        return;
    }
    // The service is stored so dropLink can disconnect and delete it.
    m_link->service = service;
    connect(service, &QLowEnergyService::stateChanged, this, [this](QLowEnergyService::ServiceState state) {
        if (state == QLowEnergyService::RemoteServiceDiscovered)
            enableNotifications();
    });
    connect(service, &QLowEnergyService::characteristicChanged, this,
            [this](const QLowEnergyCharacteristic& ch, const QByteArray& value) {
                // Only values of the reading characteristic reach the feed, stamped with the
                // link's clock.
                if (m_link && ch.uuid() == readingUuid())
                    m_link->feed.feed(value, m_clock());
            });
    connect(service, &QLowEnergyService::errorOccurred, this, [this](QLowEnergyService::ServiceError) { fail(); });
    service->discoverDetails();
}

void QtBtLowEnergyLink::enableNotifications() {
    if (!m_link || !m_link->service || m_link->failed)
        return;
    const QLowEnergyCharacteristic ch = m_link->service->characteristic(readingUuid());
    // Without the Notify property or its client configuration descriptor no record could ever
    // arrive, so the link fails at once.
    if (!ch.isValid() || !(ch.properties() & QLowEnergyCharacteristic::Notify)) {
        fail();
        return;
    }
    const QLowEnergyDescriptor cccd = ch.clientCharacteristicConfiguration();
    if (!cccd.isValid()) {
        fail();
        return;
    }
    // Writing the enable value to that descriptor asks the device to start sending notifications.
    m_link->service->writeDescriptor(cccd, QLowEnergyCharacteristic::CCCDEnableNotification);
}

// Only marks the link; its Qt objects stay until dropLink.
void QtBtLowEnergyLink::fail() {
    if (m_link)
        m_link->failed = true;
}

void QtBtLowEnergyLink::dropLink() {
    if (!m_link)
        return;
    // The timer, service and controller are deleted through deleteLater, so dropLink can run from
    // inside one of their signal handlers.
    if (m_link->unclaimed) {
        m_link->unclaimed->stop();
        m_link->unclaimed->deleteLater();
    }
    if (m_link->service) {
        QObject::disconnect(m_link->service, nullptr, this, nullptr);
        m_link->service->deleteLater();
    }
    if (m_link->controller) {
        QObject::disconnect(m_link->controller, nullptr, this, nullptr);
        m_link->controller->disconnectFromDevice();
        m_link->controller->deleteLater();
    }
    m_link.reset();
}

// Delivering means an attached, unfailed link whose feed holds a record recent enough for the
// clock.
bool QtBtLowEnergyLink::delivering() const {
    return m_link && !m_link->failed && m_link->feed.fresh(m_clock());
}

quint8 QtBtLowEnergyLink::FindingBLERes() {
    if (delivering())
        return 1;
    // A scan error is reported only while no device is attached; once one is, FindingBLERes just
    // returns 0 until it delivers.
    if (!m_link && m_scanFailed)
        throw BtRadioError("Bluetooth scan failed");
    return 0;
}

int QtBtLowEnergyLink::FindBLEServices() {
    if (!delivering())
        return 1;
    m_link->claimed = true;
    m_link->unclaimed->stop();
    return 0;
}

void QtBtLowEnergyLink::FindingBLEName(QString& name) {
    name = m_link ? m_link->name : QString();
}

// Example: claimed link that stopped delivering gives its last record with reconn = 1 and result
// 1; no claimed link gives a default TDevData with reconn = 1.
int QtBtLowEnergyLink::GetData(TDevData& buffer) {
    TDevData rec;
    const bool up = m_link && m_link->claimed && delivering();
    if (m_link && m_link->claimed && m_link->feed.latest())
        rec = *m_link->feed.latest();
    rec.reconn = up ? 0 : 1;
    buffer = rec;
    return up ? 0 : 1;
}
} // namespace device
