// Main window part: the measurement page, the new-examination start and the sampling run.
#pragma once
#include <QString>

class TMainForm;

class TMainFormMeasure {
public:
    /// Builds the measurement page `TabShExam` (called once by the main window's constructor).
    void SetupMeasureUi();
    /// Start-up step 22 and every new examination: prepares the measurement page.
    void InitTemperPage();
    /// Every 1000 ms while a measurement runs: one sample.
    void TimerGetDataTimer();
    /// The chart's left axis in degrees Fahrenheit or Celsius after `bFAR` changed (Ctrl+Alt+F).
    void SetChartAxisUnits();
    /// The start of a new examination from the examination list (its first entry or its Add item).
    void StartNewExam(bool fromMenu);
    /// Draws the five stored temperature curves of an opened examination.
    void FromStrToChar(const QString& S0, const QString& S1, const QString& S2, const QString& S3, const QString& S4);

private:
    TMainForm& mf();
};
