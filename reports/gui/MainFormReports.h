// Main window part: the report commands (HTML and PDF).
#pragma once

class TMainForm;

class TMainFormReports {
public:
    /// Builds this part's controls (called once by the main window's constructor).
    void SetupReportsUi();
    /// Picture index of the artificial-intelligence switch `ToolBottonAI`: 38 off, 39 on.
    int ToolBottonAIImageIndex() const;

private:
    TMainForm& mf();
};
