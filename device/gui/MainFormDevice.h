// Main window part: the device reader, link icon and battery state, the Bluetooth button, the service
// view button.
#pragma once
#include <QPixmap>
#include <memory>

class QLabel;
class TMainForm;
class TReadingData;

class TMainFormDevice {
public:
    TMainFormDevice();
    ~TMainFormDevice();
    TMainFormDevice(const TMainFormDevice&) = delete;
    TMainFormDevice& operator=(const TMainFormDevice&) = delete;

    /// Builds this part's controls (called once by the main window's constructor).
    void SetupDeviceUi();
    /// Start-up step 5: chooses the device links (unless they are set already) and creates the one
    /// device reader, owned by the main window.
    void CreateReadingData();
    /// Every 1000 ms while on: device connection and battery state.
    void TimerHardwareTimer();
    /// The Bluetooth tool button: a new device search.
    void ToolButtonBTClick();
    /// The service tool button: the service view, modally.
    void ToolBtnServiseClick();

    /// The one device reader (null before start-up step 5). The login dialog sets BTNamePrefix and
    /// calls ReadingData->FindDevice(); the About box connects to its deviceNumberFound signal.
    TReadingData* ReadingData = nullptr;
    /// Battery picture inside the battery panel PanelAKB; its tool tip is the voltage.
    QLabel* ImageAkb = nullptr;
    /// Blink phase of the hardware timer (inverted every tick).
    int TimerHardwareTag = 0;

    /// The link icon of an image index (32..35) and the battery picture of an index (0..5).
    static QPixmap LinkImage(int index);
    static QPixmap BatteryImage(int index);

private:
    struct Backends;
    std::unique_ptr<Backends> m_backends;
    TMainForm& mf();
};
