// The service view: a technician watches the raw device text of each reading with its time, and the five
// temperatures and AtD taken from it. It only reads the shared device text; it never talks to the device.
#pragma once
#include <QDialog>
#include <array>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TServiseForm : public QDialog {
    Q_OBJECT
public:
    explicit TServiseForm(QWidget* owner = nullptr);
    ~TServiseForm() override;

    QPlainTextEdit* Memo = nullptr;
    QPushButton* BtnOpen = nullptr;  // "Connect"
    QPushButton* BtnClose = nullptr; // "Disconnect"
    QPushButton* Button1 = nullptr;  // "Close"
    QLineEdit *LEdLSA = nullptr, *LEdPSA = nullptr, *LEdLPV = nullptr, *LEdPPV = nullptr, *LEdABD = nullptr;
    QLineEdit* EdAtD = nullptr;
    QTimer* Timer = nullptr; // 900 ms, one look at the device text per tick

    void BtnOpenClick();
    void BtnCloseClick();
    void Button1Click();
    void FormClose();
    void TimerTimer();

    bool closeRequested() const { return bClose; }

protected:
    void done(int r) override;
    void showEvent(QShowEvent* e) override;

private:
    std::array<QLineEdit*, 5> channelEdits() const { return {LEdLSA, LEdPSA, LEdLPV, LEdPPV, LEdABD}; }

    bool bClose = false;
    bool m_watching = false;
};

/// The one service view, created with the program's other forms.
extern TServiseForm* ServiseForm;
/// Ticks without data since the last "Connect".
extern int ServiseMissCount;
