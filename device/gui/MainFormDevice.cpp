#include "app/gui/MainForm.h"

TMainForm& TMainFormDevice::mf() { return static_cast<TMainForm&>(*this); }

void TMainFormDevice::SetupDeviceUi() {}
void TMainFormDevice::CreateReadingData() {}
void TMainFormDevice::TimerHardwareTimer() {}
