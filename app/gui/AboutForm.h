// The About box: the edition of the device, the maker, the year, the software version and the
// number of the connected device.
#pragma once
#include <QDialog>

class QLabel;
class QWidget;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QLabel *LabelTop1, *LabelTop2, *LabelTop3, *LabelTop4;
    QWidget* PanelTop1;
    QLabel *ImageDom, *LabelDom1, *LabelDom2, *LabelDom3;
    QWidget* PanelTop3;
    QLabel *ImageCE1, *ImageCE2, *ImageCE3, *LabelGodVupyska;
    QWidget* PanelTop2; // never shown
    QLabel *ImageEC, *LabelEC1, *LabelEC2, *LabelEC3;
    QLabel* LabelSoftwareVer;
    QLabel *LabelDevNum, *LabelLimit, *LabelProgNum, *LabelUSB;

    // Edition routines, run by the language menu.
    void InfoTypeKELDO();
    void InfoTypeFOLIRE();
    void InfoTypeQUB();
    void InfoTypeQUB_UA();

public slots:
    /// The device line: "Serial number of the device: " (current language) followed by @p number;
    /// the USB line is emptied. The device search calls this whenever it finds a device.
    void SetDeviceNumber(const QString& number);

private:
    void showMarks();
};

extern TAboutForm* AboutForm;
