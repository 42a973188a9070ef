// The one device reader: finds the device over Bluetooth classic, Low Energy or USB (in that order),
// reads it once a second into the shared device text, and searches again every 3 seconds while none is
// found. Window thread only; it waits through device::processMessages()/blockMs().
//
// Use from other parts of the program (the main window owns the one instance, mf().ReadingData):
//   - a new search: set BTNamePrefix (device/DeviceState.h), then call FindDevice();
//   - DeviceConnected() / DeviceKind() for the link state;
//   - the readings: DevText and DevTextReady (device/DeviceState.h);
//   - signals: loginTextChanged (login dialog: its login field and caption), deviceNumberFound (About
//     box: "Serial number of the device: " + the number), searchRunning (the Bluetooth tool button).
#pragma once
#include "device/DeviceRecords.h"

#include <QObject>
#include <QString>

class QTimer;

/// The link kind of the reader.
enum TDeviceKind { dkNone, dkUSB, dkBTClassic, dkBTLE };

class TReadingData : public QObject {
    Q_OBJECT
public:
    /// Creates the reader with its two timers, both off: poll (1000 ms) and search again (3000 ms).
    explicit TReadingData(QObject* AOwner = nullptr);

    /// A full search from no link: Bluetooth classic (prefix BTNamePrefix), Low Energy (prefix
    /// "KELDO_"), USB. Sets sDevNum to the device number found, or to text slot 32 and then searches
    /// again in 3 seconds. A call made while a search runs makes that search start over once it ends.
    void FindDevice();
    /// The USB probe: a pass at 57600 baud and, while no USB device has been identified, one at 9600.
    void FindUSB();
    /// One reading from the current link into DevText (the poll timer's handler). A USB poll that reads
    /// no byte right after one that did is no reading yet (DevTextReady stays false); the second such
    /// poll in a row is the empty reading of a device that stopped sending.
    void PollDevice();
    /// The re-search timer's handler: timer off, then FindDevice().
    void DoReFind();
    /// Reads one Low Energy record and returns its line; a record with reconn = 1 drops the link.
    QString ReadBLEText();

    TDeviceKind DeviceKind() const { return FDeviceKind; }
    bool DeviceConnected() const { return GetDeviceConnected(); }
    bool GetDeviceConnected() const { return FDeviceKind != dkNone; }
    /// Device number of the current link; empty while none.
    const QString& DeviceNumber() const { return FDeviceNumber; }
    /// Driver index of the open USB device; -1 after a USB loss.
    int USBDevIndex() const { return FUSBDevIndex; }
    quint32 BtHandle() const { return BhHandle; }
    const BtDataQUB& LastQUBRecord() const { return DataQUB; }
    const TDevData& LastBLERecord() const { return FDevBTLEData; }
    QTimer* PollTimer() const { return FGetData; }
    QTimer* ReFindTimer() const { return FReFind; }
    bool Searching() const { return m_searching; }

    /// Caption of the login dialog for a link kind: "Authentication", "... USB", "... BT", "... BLE".
    static QString AuthenticationCaption(TDeviceKind kind);

signals:
    /// True when a search starts, false when it has ended.
    void searchRunning(bool running);
    /// The login name (sDevNum) and the link kind, when a search starts and when it ends.
    void loginTextChanged(const QString& login, TDeviceKind kind);
    /// A search found a device; @p number is its device number (also in sDevNum).
    void deviceNumberFound(const QString& number);

private:
    void runSearch();
    void usbPass(quint32 baud);

    QString FDeviceNumber;
    quint32 BhHandle = 0;
    BtDataQUB DataQUB;
    TDeviceKind FDeviceKind = dkNone;
    int FUSBDevIndex = 0;
    TDevData FDevBTLEData;
    QTimer* FGetData = nullptr;
    QTimer* FReFind = nullptr;
    bool m_searching = false;
    bool m_searchAgain = false;
    int m_usbEmptyPolls = 0; // USB polls in a row that read no byte
};

/// The characters 0..9 of @p text, in order.
QString OnlyDigits(const QString& text);
/// A Bluetooth-classic device number: the id in decimal, padded with "0" to at least 6 characters.
QString BtClassicDeviceNumber(quint32 id);
