// Main window part: patient and group tree, examination list and summary, search and date filter,
// the commands that open the patient dialogs, and the About command.
#pragma once
#include <optional>
#include <QString>

class TMainForm;
class QAction;
class QDateEdit;
class QLabel;
class QMenu;
class QObject;
class QRadioButton;
class QToolButton;
class QTreeWidgetItem;
class QWidget;
struct NodeData;
struct GroopData;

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

    // Patient tree.
    void TreeViewClick();
    void TreeViewKeyUp();
    /// True when @p node, drawn as selected or not, gets the bold underlined black of the current patient.
    bool TreeViewCustomDrawItem(const QTreeWidgetItem* node, bool drawnSelected) const;
    void PopMenuTreePopup();
    void ToolBtnDelClick();
    void ToolBtnRefrClick();
    /// Selects the group node with id @p groopId (0: patients without a group) and, under it, the patient
    /// @p userId, each time running the tree's click handler.
    void SelectPatientByIds(int groopId, int userId);
    /// After a patient dialog: rebuilds the tree and makes the patient @p userId of group @p groopId current;
    /// when the tree does not show it, no patient is current and the examination list is emptied.
    void ShowPatientAfterDialog(int groopId, int userId);
    /// The node the tree commands act on: the current node when it is selected, else the first selected one.
    QTreeWidgetItem* SelectedTreeNode() const;

    // Examination list and summary.
    /// Rebuilds the examination list; with @p bUser false, or no current patient, only empties it.
    void RefreshExam(bool bUser);
    /// Click handler of the examination list: loads and shows the selected examination. While a measurement
    /// runs it waits: the run's examination stays as the run shows it, and the list's selection is opened
    /// once the run has ended (ExamShowAfterRun).
    void TreeExamClick();
    /// The end of a measurement run: an examination that was to be shown meanwhile is opened now.
    void ExamShowAfterRun();
    /// A key released in the examination list: an entry the key moved to is opened as a click opens it,
    /// without the question about an examination that was not measured correctly.
    void TreeExamKeyUp();
    void TreeExamDblClick();
    void PopMenuExamPopup();
    void ToolBtnDelExamClick();
    /// Index of the selected examination entry, -1 when none.
    int SelectedExamIndex() const;

    // Search and date filter.
    void EditFindEnter();
    void EditFindExit();
    void EditFindKeyUp();
    void RBtnDayClick();
    void RBtnPreriodClick();
    void BtnFilterClick();
    void BtnCancelFilterClick();

    // Patient dialogs.
    void ToolBtnAddClick();
    void ToolBtnEditClick();
    void ToolBtnMegreClick();
    void ToolBtnGroopClick();

    /// The current patient's name in the label above the examination list, shortened with "…" to the
    /// label's width; the whole name is its tooltip.
    void ShowPatientLabel(const QString& name);
    /// Shortens the label's name again to its present width.
    void ElidePatientLabel();

    /// Help menu: the About box.
    void About_Click();

    /// Context menus of the tree and of the examination list.
    QMenu* PopMenuTree = nullptr;
    QAction *TreeAdd_ = nullptr, *TreeEdit_ = nullptr, *TreeDelete_ = nullptr, *TreeMegre_ = nullptr;
    QMenu* PopMenuExam = nullptr;
    QAction *ExamAdd_ = nullptr, *ExamDelete_ = nullptr, *ExamWWW_SGS = nullptr, *ExamWWW_SI = nullptr;

    /// Date filter panel above the tree.
    QWidget* PanelFilter = nullptr;
    QLabel* LabelFilter = nullptr;
    QRadioButton *RBtnDay = nullptr, *RBtnPreriod = nullptr;
    QDateEdit *DateTimeFilterPacientsFrom = nullptr, *DateTimeFilterPacientsTill = nullptr;
    QToolButton *BtnFilter = nullptr, *BtnCancelFilter = nullptr;

private:
    TMainForm& mf();
    const TMainForm& mf() const;
    void setTreeCaption();
    void resetSelection();
    /// No patient current: selection reset, examination list emptied, summary one empty row.
    void clearPatient();
    /// Opens the selected entry of the examination list (the click handler's steps); @p offerDeletion
    /// asks about an examination that was not measured correctly.
    void openExam(bool offerDeletion);
    void makeCurrentPatient(QTreeWidgetItem* node);
    void loadGroupPatients(QTreeWidgetItem* node, GroopData& g);
    void summaryOneEmptyRow();
    /// Nothing on show: no current examination, the summary one empty row, and the result grid and the
    /// measurement page emptied when they showed one.
    void clearShownExam();
    void showBusy(int maximum);
    void stepBusy(int position);
    void hideBusy();
    void callChangeNorms();
    int BeginExamOpen();

    /// Runs the tree's click handler when the selection is no longer the one it last evaluated.
    void syncTreeSelection();
    /// Runs the examination list's click handler when its selected entry is not the one last evaluated.
    void syncExamSelection();

    QObject* m_events = nullptr; // key and focus events of the tree and the search box
    // What the tree's and the list's handlers last evaluated: a right press selects without a click.
    const QTreeWidgetItem* m_shownNode = nullptr;
    int m_shownCount = 0;
    int m_shownExam = -1;
    // An opening of the selected entry that came while a run was in progress (with or without the question
    // about an examination that was not measured correctly); done when the run has ended.
    std::optional<bool> m_openAfterRun;
    QString m_labelName; // the whole name of the label above the examination list
    bool m_treeHoldsHits = false; // the tree lists search or filter hits, not every group
};
