// Shared start state of the device tests: unit state of the USB wrappers and the device variables
// cleared, English texts for the two slots the reader uses, comma decimal separator.
#pragma once
#include "app/UnitGlobalVar.h"
#include "device/D2XXUnit.h"
#include "device/DeviceState.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"

inline const QString kSearching = QStringLiteral("Searching...");

inline void resetDeviceTestEnv() {
    ResetD2XXUnit();
    ResetDeviceState();
    sDevNum.clear();
    CurLang = 10;
    LangMess[10][32] = kSearching;
    platform::formatSettings() = platform::commaFormatSettings();
}
