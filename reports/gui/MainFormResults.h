// Main window part: the result grid, selected-indicator set, conclusion texts and logo.
#pragma once

class TMainForm;

class TMainFormResults {
public:
    /// Builds the results page `TabShPrint` and this part's settings-page controls (constructor).
    void SetupResultsUi();
    /// Start-up step 11: start layout of the result grid.
    void InitResultGridLayout();
    /// Start-up step 15 (end) and the logo button: shows the stored logo.
    void DrawLogo();
    /// Start-up step 17: loads the selected-indicator lists.
    void PrepareIzbrPar();
    /// Empties the result grid (and the conclusion editors when @p bClearDiagn).
    void ClearPrint(bool bClearDiagn);
    /// Full fill of the result grid for the current language.
    void PreparePrint(bool bJustLang, bool bColor);
    /// Fill in the Talmo layout.
    void PrepareTalmoPrint(bool bJustLang, bool bColor);
    /// Stores the conclusion text of the examination on show.
    void SaveDopDiagn();
    /// The result-mode button: stores the conclusion and switches colour blocks and numbers.
    void TBNumericOrColorClick();

private:
    TMainForm& mf();
};
