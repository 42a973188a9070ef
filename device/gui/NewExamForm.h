// The new-examination dialog: age, weight, pulse, breathing rate and skin type, checked continuously so
// that the start button is enabled only while every input is acceptable; a small stopwatch for counting
// pulse or breaths by hand.
#pragma once
#include "device/MeasureExam.h"

#include <QDialog>
#include <QTime>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class TNewExamForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewExamForm(QWidget* parent = nullptr);
    ~TNewExamForm() override;

    QLineEdit* LEditFIO = nullptr;
    QLabel* ImageSex = nullptr;
    QLineEdit* LEditAge = nullptr;
    QLabel* LAge = nullptr;
    QLineEdit* LEditWeigth = nullptr;
    QRadioButton* RadioBtnKg = nullptr;
    QRadioButton* RadioBtnFt = nullptr;
    QLabel* LWeigth = nullptr;
    QLineEdit* LEditPulse = nullptr;
    QLabel* LPulse = nullptr;
    QLineEdit* LEditBreath = nullptr;
    QCheckBox* CBChDdiapazon = nullptr;
    QLabel* LBreath = nullptr;
    QComboBox* ComboBoxSkin = nullptr;
    QLabel* LTimer = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BntCancel = nullptr;
    QTimer* TimerTest = nullptr;
    QTimer* Timer1 = nullptr;
    /// Start of the stopwatch (a time of day).
    QTime StopwatchStart;

    /// Prepares the dialog for a new examination of the current patient: name, sex icon, emptied edits,
    /// texts of the current language, the age range text @p ageLow - @p ageHigh, the other range texts and
    /// a skin list with no item chosen.
    void Prepare(int ageLow, int ageHigh);

    // Handlers.
    void FormActivate();
    void FormDeactivate();
    void RadioBtnKgClick();
    void RadioBtnFtClick();
    void CBChDdiapazonClick();
    void LEditBreathKeyPress();
    void ComboBoxSkinSelect(int index);
    void LTimerClick();
    void LTimerMouseEnter();
    void LTimerMouseLeave();
    void Timer1Timer();
    void TimerTestTimer();

    /// The inputs as the checks see them.
    measure::TNewExamInput Input() const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setWeightRange();
    void setBreathRange();
    void showState(QLineEdit* edit, QLabel* label, measure::TInputState state);

    QLabel* m_fioLabel = nullptr;
    QLabel* m_ageLabel = nullptr;
    QLabel* m_weightLabel = nullptr;
    QLabel* m_pulseLabel = nullptr;
    QLabel* m_breathLabel = nullptr;
    bool m_stopwatchGrey = false;
};

extern TNewExamForm* NewExamForm;
