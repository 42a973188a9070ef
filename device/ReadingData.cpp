#include "device/ReadingData.h"

#include "app/UnitGlobalVar.h"
#include "device/D2XXUnit.h"
#include "device/DeviceLinks.h"
#include "device/DeviceState.h"
#include "lang/LangMess.h"

#include <QTimer>

using namespace device;

namespace {
constexpr int kPollMs = 1000;
constexpr int kReFindMs = 3000;
constexpr int kMaxClassicDevices = 20;
constexpr int kBleScanWaits = 60;
constexpr int kBleScanStepMs = 50;
constexpr int kUsbProbeBlockMs = 1400;
constexpr quint32 kUsbProbeBytes = 501;
constexpr quint32 kUsbTextBytes = 512;
const QString kBlePrefix = QStringLiteral("KELDO_");
} // namespace

QString OnlyDigits(const QString& text) {
    QString out;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

QString BtClassicDeviceNumber(quint32 id) {
    return QString::number(id).rightJustified(6, QLatin1Char('0'));
}

TReadingData::TReadingData(QObject* AOwner) : QObject(AOwner) {
    setObjectName(QStringLiteral("ReadingData"));
    FReFind = new QTimer(this);
    FReFind->setObjectName(QStringLiteral("FReFind"));
    FReFind->setInterval(kReFindMs);
    // A coarse timer may fire up to 5 % early; a poll that comes early can fall inside the same second of
    // the device as the one before it.
    FReFind->setTimerType(Qt::PreciseTimer);
    connect(FReFind, &QTimer::timeout, this, &TReadingData::DoReFind);
    FGetData = new QTimer(this);
    FGetData->setObjectName(QStringLiteral("FGetData"));
    FGetData->setInterval(kPollMs);
    FGetData->setTimerType(Qt::PreciseTimer);
    connect(FGetData, &QTimer::timeout, this, &TReadingData::PollDevice);
}

QString TReadingData::AuthenticationCaption(TDeviceKind kind) {
    switch (kind) {
    case dkUSB:
        return QStringLiteral("Authentication USB");
    case dkBTClassic:
        return QStringLiteral("Authentication BT");
    case dkBTLE:
        return QStringLiteral("Authentication BLE");
    case dkNone:
        break;
    }
    return QStringLiteral("Authentication");
}

void TReadingData::FindDevice() {
    // A search started from inside a running one (a timer or a click while it waits) would probe the
    // same bridges twice and lose the open one: it is run after the current search instead.
    if (m_searching) {
        m_searchAgain = true;
        return;
    }
    struct Guard {
        TReadingData* self;
        ~Guard() { self->m_searching = false; }
    } guard{this};
    m_searching = true;
    do {
        m_searchAgain = false;
        runSearch();
    } while (m_searchAgain);
}

void TReadingData::runSearch() {
    emit searchRunning(true);
    FDeviceNumber.clear();
    FDeviceKind = dkNone;
    m_usbEmptyPolls = 0;
    FGetData->stop();
    FReFind->stop(); // this search replaces a pending one
    sDevNum = Mess(32);
    emit loginTextChanged(sDevNum, dkNone);
    processMessages();

    if (BhHandle != 0) {
        btClassic().BTH_Close(BhHandle);
        BhHandle = 0;
    }

    // Bluetooth classic: the device found last is tried first.
    BthList list{};
    if (btClassic().BTH_Search(list, BTNamePrefix) == 0) {
        const int n = int(qMin<quint32>(list[0], kMaxClassicDevices));
        for (int i = n; i >= 1; --i) {
            quint32 handle = 0;
            if (btClassic().BTH_Open(list[i], handle, BTNamePrefix) == 0) {
                BhHandle = handle;
                FDeviceKind = dkBTClassic;
                FDeviceNumber = BtClassicDeviceNumber(list[i]);
                break;
            }
        }
    }

    // Low Energy: a fixed prefix; an error of the radio ends only this step.
    if (FDeviceKind == dkNone) {
        try {
            QString prefix = kBlePrefix;
            btLowEnergy().FindBLE(prefix);
            int counter = kBleScanWaits;
            while (btLowEnergy().FindingBLERes() == 0 && counter > 0) {
                --counter;
                processMessages();
                blockMs(kBleScanStepMs);
            }
            if (counter > 0) {
                btLowEnergy().FindBLEServices();
                FDeviceKind = dkBTLE;
                QString name;
                btLowEnergy().FindingBLEName(name);
                FDeviceNumber = OnlyDigits(name);
            }
        } catch (...) {
        }
    }

    if (FDeviceKind == dkNone)
        FindUSB();

    if (FDeviceKind != dkNone) {
        sDevNum = FDeviceNumber;
        emit deviceNumberFound(sDevNum);
        FGetData->start();
    } else {
        sDevNum = Mess(32);
        FReFind->start();
    }
    emit loginTextChanged(sDevNum, FDeviceKind);
    processMessages();
    emit searchRunning(false);
}

void TReadingData::FindUSB() {
    usbPass(57600);
    processMessages();
    if (FTSerialNumber[0] == '\0') {
        usbPass(9600);
        processMessages();
    }
}

void TReadingData::usbPass(quint32 baud) {
    if (FTSerialNumber[0] != '\0')
        return;
    FUSBDevIndex = 0;
    if (GetFTDeviceCount() != kFtOk || CreateFTDeviceInfoList() != kFtOk || GetFTDeviceInfoList() != kFtOk)
        return;
    const quint32 count = FTDeviceCount;
    for (quint32 i = 0; i < count; ++i) {
        if (OpenFTDevice(int(i)) != kFtOk) {
            CloseFTDevice();
            continue;
        }
        SetFTBreakOff();
        FTBaudRate = baud;
        SetFTBaudRate();
        processMessages();
        blockMs(kUsbProbeBlockMs);
        processMessages();
        if (GetFTQueueStatus() != kFtOk) {
            CloseFTDevice();
            continue;
        }
        const quint32 received = ReadFTDevice(FTRxQueue);
        const QByteArrayView probe(FTReceiveBuffer.data(), qsizetype(qMin(received, kUsbProbeBytes)));
        if (probe.contains(QByteArrayView("AtD - ")) && probe.contains(QByteArrayView("T1 = "))) {
            if (ReadFTEEPROM() == kFtOk) {
                FDeviceNumber = FTSerialNumberText();
                FDeviceKind = dkUSB;
            } else {
                // Not identified, so nothing polls it: the next pass or search opens it afresh.
                CloseFTDevice();
            }
            FUSBDevIndex = int(i);
            return;
        }
        CloseFTDevice();
    }
}

void TReadingData::PollDevice() {
    FGetData->stop();
    // The window processes its messages only after the read: a sampling tick that ran from here before it
    // would wait in vain for the very reading this poll is about to make, with the poll timer off.
    switch (FDeviceKind) {
    case dkBTClassic:
        if (btClassic().BTH_GetData(BhHandle, DataQUB) != 0) {
            FDeviceKind = dkNone;
        } else {
            DevTextReady = false;
            const QString line = BuildDevLine(DataQUB);
            DevText = line + line;
            DevTextReady = true;
            DevBatteryLevel = DataQUB.FlagChargering;
            DevUSBPower = DataQUB.FlagVUSB;
        }
        break;
    case dkBTLE:
        DevTextReady = false;
        DevText = ReadBLEText();
        DevTextReady = true;
        break;
    case dkUSB:
        if (GetFTQueueStatus() != kFtOk) {
            CloseFTDevice();
            FUSBDevIndex = -1;
            FDeviceKind = dkNone;
        } else {
            DevRxCount = FTRxQueue;
            const quint32 n = ReadFTDevice(FTRxQueue);
            DevTextReady = false;
            // The device's clock is not the PC's: now and then a poll comes before the line of its
            // second has arrived. That is no reading yet, and the next poll brings the line. Only a
            // device silent for a whole poll more has stopped sending and gives the empty reading.
            m_usbEmptyPolls = n == 0 ? m_usbEmptyPolls + 1 : 0;
            if (n > 0 || m_usbEmptyPolls > 1) {
                const quint32 keep = qMin(n, kUsbTextBytes);
                DevText = QString::fromLatin1(FTReceiveBuffer.data() + (n - keep), qsizetype(keep));
                DevTextReady = true;
            }
        }
        break;
    case dkNone:
        break;
    }
    if (FDeviceKind != dkNone) {
        FGetData->start();
    } else {
        DevTextReady = false;
        FReFind->start();
    }
    processMessages();
}

void TReadingData::DoReFind() {
    FReFind->stop();
    FindDevice();
}

QString TReadingData::ReadBLEText() {
    TDevData buffer;
    btLowEnergy().GetData(buffer);
    FDevBTLEData = buffer;
    if (FDevBTLEData.reconn == 1)
        FDeviceKind = dkNone;
    return BuildDevLine(FDevBTLEData);
}
