// Main window part: the report commands (HTML and PDF).
#pragma once

class TMainForm;

class TMainFormReports {
public:
    /// Builds this part's controls (called once by the main window's constructor).
    void SetupReportsUi();

private:
    TMainForm& mf();
};
