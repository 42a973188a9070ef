// Main window part: the measurement page, the new-examination start and the sampling run.
#pragma once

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

private:
    TMainForm& mf();
};
