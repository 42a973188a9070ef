// Main window part: the result grid, selected-indicator set, conclusion texts and logo.
#pragma once
#include "reports/ResultFill.h"

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPoint>

#include <array>
#include <functional>
#include <optional>

class TMainForm;
class TResultGrid;
class TResultGridModel;
class TResultGridView;
class THeaderControl;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QTextEdit;
class QToolButton;
class QWidget;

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

public:
    /// Language 16 fill that keeps the print marks the operator set.
    void PreparePrintChina(bool bJustLang, bool bColor);
    /// "X" into the print mark of rows @p ni..RowCount-1.
    void ProsSG(int ni);
    /// Print numbers from the print marks.
    void RenumberRows();

    /// The grid model every report reads (cells, row count, row kinds, status and marks).
    TResultGrid& ResultGrid();
    const TResultGrid& ResultGrid() const;
    /// Clickability of header section @p section of `HeaderControlPrint` (its width is at least 1).
    bool HeaderSectionAllowClick(int section) const;
    const resultgrid::TPrintColumns& PrintColumns() const { return m_printColumns; }

    // What the reports take from the print page and the settings page.
    struct TReportHeaderLine {
        QString text;
        bool bold = false;
    };
    /// The four header lines beside the logo with their bold flags.
    std::array<TReportHeaderLine, 4> ReportHeaderLines() const;
    /// Font name of the reports (the font chosen with `TBSelectFont`; Tahoma at start).
    QString ReportFontName() const { return FontDialog1.family(); }
    /// The logo picture as `ImageLogo` shows it (unscaled).
    QImage ReportLogo() const { return m_logoPicture; }
    /// The built-in logo.
    QImage BuiltInLogo() const { return m_builtInLogo; }
    /// The conclusion is printed (`ChBoxDiagn` checked) and its text.
    bool PrintConclusion() const;
    QString ConclusionText() const;

    // Handlers of the result grid.
    /// Editor key filter: the key to insert, or a null character to drop the key.
    QChar StringGridParamKeyPress(QChar key) const;
    void StringGridParamMouseMove(int col, int row);
    void StringGridParamMouseDown();
    void StringGridParamSetEditText(int col, int row, const QString& value);
    void StringGridParamMouseWheelDown();
    void StringGridParamMouseWheelUp();
    void HeaderControlPrintSectionResize();
    void HeaderControlMPokSectionResize(int section);
    void ToolButtonCh_UnChClick();

    // Selected-indicator set.
    void ListBoxSourseDblClick();
    void ListBoxDestDblClick();
    /// A drag from @p source over the set: accepted or refused.
    bool ListBoxDestDragOver(QObject* source);
    /// A drop from @p source at @p pos (viewport coordinates of the set).
    void ListBoxDestDragDrop(QObject* source, QPoint pos);
    void LabelAllParDblClick();
    void LabelIzPArDblClick();
    void CategPanelIzbrParSetExpand();
    void ToolButtonIzbrParClick();

    // Conclusion, logo and report lines.
    void ChBoxDiagnClick();
    void BtnSetLogoClick();
    void CheckBoxBoldClick(int line);
    void TBSelectFontClick();

    // Results page.
    QWidget* ToolBarPrint = nullptr;
    /// The report commands' buttons go in front of this part's buttons (insertWidget at 0..3).
    QHBoxLayout* ToolBarPrintLayout = nullptr;
    QToolButton* ToolButtonCh_UnCh = nullptr;
    QToolButton* ToolButtonIzbrPar = nullptr;
    QToolButton* TBSelectFont = nullptr;
    QToolButton* TBNumericOrColor = nullptr;
    THeaderControl* HeaderControlPrint = nullptr;
    TResultGridView* StringGridParam = nullptr;
    QSplitter* SplitterPrint = nullptr;
    QWidget* PanelDocHint = nullptr;
    QCheckBox* ChBoxDiagn = nullptr;
    QTextEdit* RichEditDiagn = nullptr;
    QTextEdit* RichEditDopDiagn = nullptr;

    // Settings page.
    QListWidget* ListBoxSourse = nullptr;
    QLabel* LabelAllPar = nullptr;
    QLabel* LabelIzPAr = nullptr;
    QLabel* ImageLogo = nullptr;
    QPushButton* BtnSetLogo = nullptr;
    QLabel* LabelLogoStr = nullptr;
    QLabel* LabelLogo = nullptr;
    QLabel* LabelImLogo = nullptr;

    /// Mark pictures of column 10: marked / unmarked indicator row, marked / unmarked heading row.
    QPixmap ImageGrid1, ImageGrid0, ImageGrid11, ImageGrid00;
    /// The report font (not stored: every start begins with Tahoma, 8 points).
    QFont FontDialog1;
    /// Runs the font dialog with the current font; nothing when cancelled. Tests replace it.
    std::function<std::optional<QFont>(const QFont&)> FontDialog1Execute;

    /// Grid cell last under the mouse pointer (-1 outside the cells).
    int iMouseCol = -1;
    int iMouseRow = -1;

private:
    void applyFill(const resultgrid::TFillResult& r);
    void applyColumns();
    void writePrintMarks();
    void limitEditorText(QTextEdit* edit);
    void insertIntoSet(const QString& text);
    void showLogo(const QImage& picture, QSize size);

    TResultGridModel* m_gridModel = nullptr;
    resultgrid::TPrintColumns m_printColumns;
    bool m_settingColumns = false;
    bool m_limitingText = false;
    QImage m_builtInLogo;
    QImage m_logoPicture;
};
