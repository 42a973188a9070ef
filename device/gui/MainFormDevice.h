// Main window part: the device reader, link icon and battery state, the Bluetooth button.
#pragma once

class TMainForm;

class TMainFormDevice {
public:
    /// Builds this part's controls (called once by the main window's constructor).
    void SetupDeviceUi();
    /// Start-up step 5: creates the one device reader.
    void CreateReadingData();
    /// Every 1000 ms while on: device connection and battery state.
    void TimerHardwareTimer();

private:
    TMainForm& mf();
};
