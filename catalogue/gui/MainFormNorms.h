// Main window part: the norm tables in the database and the norms grid of the settings page.
#pragma once

class TMainForm;

class TMainFormNorms {
public:
    /// Builds the norms grid into its settings panel (constructor).
    void SetupNormsUi();
    /// Start-up step 18: norm tables created or completed, loaded for `CurSiSgs`.
    void LoadNormsAtStart();
    /// Start-up step 19: the norms grid set up and filled.
    void SetupNormsGrid();
    /// Leaving the settings page: the grid read back and, when every cell is valid, stored.
    void StoreNormsGrid();

private:
    TMainForm& mf();
};
