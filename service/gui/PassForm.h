// The password-change dialog with its input check and strength advice.
#pragma once
#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TPassForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    explicit TPassForm(QWidget* owner);
    ~TPassForm() override;

    QLabel *LEOldPassLabel, *LENewPassLabel, *LERepNewPassLabel;
    QLineEdit *LEOldPass, *LENewPass, *LERepNewPass;
    QLabel *L1, *L2, *L3, *L4, *L5; // advice; L5 is the "very simple password" warning
    QCheckBox* CheckBox1;           // show the characters
    QCheckBox* CheckBox2;           // strength check
    QPushButton* BtnOk;
    QPushButton* Button2;           // Cancel
    QTimer* TimerBruteForse;

    void CheckBox1Click();
    /// The 500 ms input check: OK only with 4 or more characters repeated exactly.
    void TimerBruteForseTimer();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TPassForm* PassForm;
