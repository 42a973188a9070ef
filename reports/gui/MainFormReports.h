// Main window part: the report commands (HTML and PDF) and the artificial-intelligence switch.
#pragma once
#include "reports/ReportText.h"

class TMainForm;
class QToolButton;

class TMainFormReports {
public:
    /// Builds this part's controls (called once by the main window's constructor).
    void SetupReportsUi();
    /// Picture index of the artificial-intelligence switch `ToolBottonAI`: 38 off, 39 on.
    int ToolBottonAIImageIndex() const;

    /// HTML report of the examination on show (one-value-column report in language 16).
    void ToolBtnHTMLClick();
    /// Encrypted PDF report of the grid and editors as they are.
    void ToolBtnPdfClick();
    /// Switches artificial intelligence on or off.
    void ToolBottonAIClick();

    /// What the reports read from the window: the result grid, the examination on show, the report font,
    /// the logo and its header lines, the conclusion and the login name.
    TReportInput ReportInput();

    /// Picture indices of the switch.
    static constexpr int kAIOff = 38;
    static constexpr int kAIOn = 39;

    QToolButton* ToolBtnPrint = nullptr; // disabled: there are no printed reports
    QToolButton* ToolBtnHTML = nullptr;
    QToolButton* ToolBtnPdf = nullptr;
    QToolButton* ToolBottonAI = nullptr;

private:
    TMainForm& mf();
    void setAIImageIndex(int index);
    int m_aiImageIndex = kAIOff;
};
