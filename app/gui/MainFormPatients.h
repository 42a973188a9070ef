// Main window part: patient and group tree, examination list and summary, search and date filter.
#pragma once

class TMainForm;

class TMainFormPatients {
public:
    /// Builds this part's controls into the main page (called once by the main window's constructor).
    void SetupPatientsUi();
    /// Start-up step 13: both date pickers of the date filter set to today.
    void InitDateFilterToday();
    /// Start-up step 20 and the refresh button: fills the patient tree.
    void RefreshTree();
    /// Releases the records of all tree nodes and clears the tree (closing).
    void FreeTreeRecords();
    /// Click handler of the examination list: loads and shows the selected examination.
    void TreeExamClick();

private:
    TMainForm& mf();
};
