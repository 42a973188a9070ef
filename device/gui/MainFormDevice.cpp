/*
 * Builds the main window's device part: chooses the link backends (a simulator, or the Qt serial
 * and Bluetooth drivers), registers them with device::setDeviceLinks, creates the one TReadingData
 * and wires its signals to the Bluetooth button, the login dialog and the About box. Each
 * hardware-timer tick then sets the link icon from the reader's link kind and battery state and,
 * for a Bluetooth classic link, the battery picture. Pictures come from a resource initialised
 * once on first use.
 */
#include "app/gui/MainForm.h"

#include "app/UnitGlobalVar.h"
#include "device/DeviceBackend.h"
#include "device/DeviceLinks.h"
#include "device/DeviceState.h"
#include "device/DeviceStatus.h"
#include "device/QtBtClassic.h"
#include "device/QtBtLe.h"
#include "device/QtSerialFtdiDriver.h"
#include "device/ReadingData.h"
#include "device/gui/ServiseForm.h"
#include "app/gui/AboutForm.h"
#include "service/gui/LoginForm.h"
#include "device/sim/DeviceSimulator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

struct TMainFormDevice::Backends {
    std::unique_ptr<device::QtSerialFtdiDriver> serial;
    std::unique_ptr<device::QtBtClassicLink> classic;
    std::unique_ptr<device::QtBtLowEnergyLink> lowEnergy;
    std::unique_ptr<device::sim::DeviceSimulator> simulator;
    // The simulator goes first; the registered links are cleared only when this object registered
    // the real drivers, and before the members are destroyed after this body, so the registry
    // never points at a destroyed driver.
    ~Backends() {
        simulator.reset(); // uninstalls itself
        if (serial)
            device::setDeviceLinks(nullptr, nullptr, nullptr);
    }
};

// Defaulted here, where Backends is complete, since the unique_ptr's deleter needs the full type.
TMainFormDevice::TMainFormDevice() = default;
TMainFormDevice::~TMainFormDevice() = default;

// The pictures live in a static library: without this call the linker drops them.
static void initDeviceIcons() { Q_INIT_RESOURCE(DeviceIcons); }

namespace {
QPixmap devicePicture(const QString& name) {
    // A function-local static runs the resource initialisation exactly once, on the first picture
    // asked for.
    [[maybe_unused]] static const bool loaded = [] {
        initDeviceIcons();
        return true;
    }();
    return QPixmap(QStringLiteral(":/device/") + name);
}
} // namespace

// Valid only while this object is the TMainFormDevice part of a TMainForm.
TMainForm& TMainFormDevice::mf() {
    return static_cast<TMainForm&>(*this);
}

QPixmap TMainFormDevice::LinkImage(int index) {
    switch (index) {
    case device::kLinkImageBt:
        return devicePicture(QStringLiteral("link_bt.png"));
    case device::kLinkImageUsb:
        return devicePicture(QStringLiteral("link_usb.png"));
    case device::kLinkImageBlink:
        return devicePicture(QStringLiteral("link_blink.png"));
    default:
        // Any index other than the three named ones gives the idle picture.
        return devicePicture(QStringLiteral("link_idle.png"));
    }
}

QPixmap TMainFormDevice::BatteryImage(int index) {
    // Indices are bounded to the six pictures: 7 gives batt_5.png, -1 batt_0.png.
    return devicePicture(QStringLiteral("batt_%1.png").arg(qBound(0, index, 5)));
}

void TMainFormDevice::SetupDeviceUi() {
    TMainForm& m = mf();
    auto* l = new QHBoxLayout(m.PanelAKB);
    l->setContentsMargins(2, 2, 2, 2);
    ImageAkb = new QLabel(m.PanelAKB);
    ImageAkb->setObjectName(QStringLiteral("ImageAkb"));
    ImageAkb->setFixedSize(40, 18);
    l->addWidget(ImageAkb);
    l->addStretch(1);

    // The ImageIndex property records which icon is shown, so TimerHardwareTimer replaces it only
    // on a change.
    m.ToolButtonBT->setProperty("ImageIndex", device::kLinkImageIdle);
    m.ToolButtonBT->setIcon(LinkImage(device::kLinkImageIdle));
    m.on(m.ToolButtonBT, &QToolButton::clicked, [this] { ToolButtonBTClick(); });
    m.on(m.ToolBtnServise, &QToolButton::clicked, [this] { ToolBtnServiseClick(); });
}

void TMainFormDevice::CreateReadingData() {
    // When links are set already, no backends are made here and those links stay in place.
    if (!device::deviceLinksSet()) {
        m_backends = std::make_unique<Backends>();
        if (device::chosenDeviceBackend() == device::DeviceBackendKind::Simulator) {
            m_backends->simulator = device::sim::DeviceSimulator::createDemo(qEnvironmentVariable("VORNA_SIM_LINK"));
            m_backends->simulator->install();
        } else {
            m_backends->serial = std::make_unique<device::QtSerialFtdiDriver>();
            m_backends->classic = std::make_unique<device::QtBtClassicLink>();
            m_backends->lowEnergy = std::make_unique<device::QtBtLowEnergyLink>();
            device::setDeviceLinks(m_backends->serial.get(), m_backends->classic.get(), m_backends->lowEnergy.get());
        }
    }
    // A second call replaces the reader: the old one goes with its timers and connections, and the
    // new one is owned by the main window.
    delete ReadingData;
    ReadingData = new TReadingData(&mf());
    // The Bluetooth button is off while a search runs.
    QObject::connect(ReadingData, &TReadingData::searchRunning, &mf(),
                     [this](bool running) { mf().ToolButtonBT->setEnabled(!running); });
    // The device number found becomes the login name and the About box's device line; the login
    // dialog's caption tells the operator over which link it was found.
    QObject::connect(ReadingData, &TReadingData::loginTextChanged, &mf(), [](const QString& login, TDeviceKind kind) {
        // The login dialog may not exist yet; then the text is not kept anywhere.
        if (LoginForm) {
            LoginForm->LELogin->setText(login);
            LoginForm->setWindowTitle(TReadingData::AuthenticationCaption(kind));
        }
    });
    QObject::connect(ReadingData, &TReadingData::deviceNumberFound, &mf(), [](const QString& number) {
        if (AboutForm)
            AboutForm->SetDeviceNumber(number);
    });
    // The login dialog's choice of connection type runs a search with that type's name prefix; "USB" has
    // none and keeps the prefix chosen before, so a later Bluetooth search still looks for that name.
    TLoginForm::findDevice = [this](int connectionType) {
        if (const QString prefix = TLoginForm::BTNamePrefixFor(connectionType); !prefix.isEmpty())
            BTNamePrefix = prefix;
        // FindDevice finishes its search before returning, so the number returned is the one just
        // found or empty; if a search already runs, the call only asks for a repeat and returns
        // the current number at once.
        ReadingData->FindDevice();
        return ReadingData->DeviceNumber();
    };
}

void TMainFormDevice::TimerHardwareTimer() {
    TMainForm& m = mf();
    // The tag flips every tick and gives LinkImageIndex its blink phase.
    TimerHardwareTag = TimerHardwareTag == 0 ? 1 : 0;
    // The battery panel is hidden first and shown again below only for a Bluetooth classic link
    // with bBT set.
    m.PanelAKB->setVisible(false);

    const TDeviceKind kind = ReadingData ? ReadingData->DeviceKind() : dkNone;
    const int link = device::LinkImageIndex(kind, DevBatteryLevel, DevUSBPower, TimerHardwareTag != 0);
    if (m.ToolButtonBT->property("ImageIndex").toInt() != link) {
        m.ToolButtonBT->setProperty("ImageIndex", link);
        m.ToolButtonBT->setIcon(LinkImage(link));
    }
    const bool classic = kind == dkBTClassic;
    if (classic) {
        m.PanelAKB->setVisible(true);
        const int image = device::BatteryImageIndex(DevBatteryLevel, DevUSBPower);
        // The picture is drawn on a white canvas of the label's size, so any transparent part of
        // it shows white.
        QPixmap canvas(ImageAkb->size());
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        p.drawPixmap(0, 0, BatteryImage(image));
        p.end();
        ImageAkb->setPixmap(canvas);
        ImageAkb->setProperty("ImageIndex", image);
        ImageAkb->setToolTip(device::BatteryHint(DevBatteryLevel));
    }
    if (bBT) {
        m.ToolButtonBT->setVisible(true);
        m.PanelAKB->setVisible(classic);
    } else {
        m.ToolButtonBT->setVisible(false);
        m.PanelAKB->setVisible(false);
    }
}

void TMainFormDevice::ToolButtonBTClick() {
    // ReadingData is null until start-up step 5; a click before that does nothing.
    if (ReadingData)
        ReadingData->FindDevice();
}

void TMainFormDevice::ToolBtnServiseClick() {
    // Nothing opens while the service form does not exist.
    if (ServiseForm)
        ServiseForm->exec();
}
