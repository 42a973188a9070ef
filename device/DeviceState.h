// The shared device text and the device values the reader writes; the service view only reads them, and
// the measurement run only reads them and marks the reading it took. The device number shown to the operator, sDevNum, lives with the shared state
// (app/UnitGlobalVar.h). Window thread only.
#pragma once
#include <QString>
#include <QtGlobal>

/// The latest reading as text, one character per byte: over USB the bytes of the last poll (at most the
/// last 512), over Bluetooth classic the line twice, over Low Energy the line once.
extern QString DevText;
/// True while DevText holds a complete new reading; false from the start of a poll, after a lost link, while
/// a USB poll has no line yet and once a sampling tick has taken the reading.
extern bool DevTextReady;
/// USB only: bytes waiting in the bridge at the last poll.
extern quint32 DevRxCount;
/// Bluetooth classic only: battery level and USB power flag of the last record.
extern quint8 DevBatteryLevel;
extern quint8 DevUSBPower;
/// Name prefix of the Bluetooth-classic search; the login dialog sets it before it runs FindDevice.
extern QString BTNamePrefix;

/// Puts these variables back to their start values (tests).
void ResetDeviceState();
