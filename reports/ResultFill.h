// Filling the result grid from the examination on show, and the grid operations that need no window:
// column widths, renumbering, marks, typed values and the selected-indicator set view.
// The fills read the shared state: CurrentExam, CurSiSgs, CurLang, bTalmoRezim, the indicator
// catalogue (ParName, ParUnit, ParFormat), the group layouts and headings and the norms in ParNorm.
#pragma once
#include "platform/FormatSettings.h"
#include "reports/ResultGrid.h"

#include <QStringList>

#include <array>
#include <optional>

namespace resultgrid {

inline constexpr int kSections = 7;
/// Width of the mark pictures drawn in column 10 (their height is 19).
inline constexpr int kMarkPictureWidth = 22;
inline constexpr int kMarkPictureHeight = 19;
/// Row counts the grid is given: language 16, language 20, every other language.
inline constexpr int kRowsLang16 = 155;
inline constexpr int kRowsLang20 = 189;
inline constexpr int kRowsOther = 171;
/// Entries of the selected-indicator set that are read back at start.
inline constexpr int kSetCapacity = 280;

/// The header above the grid (seven sections) and the grid's column widths (-1 = hidden).
struct TPrintColumns {
    std::array<int, kSections> section{80, 470, 140, 100, 0, 0, 0};
    std::array<bool, kSections> allowClick{true, true, true, true, true, true, true};
    std::array<int, rescol::Count> column{39, 39, 468, 138, 98, -1, -1, -1, -1, -1, kMarkPictureWidth + 2};
    /// Texts of sections 4..6 as the last fill set them.
    std::array<QString, 3> ratingTexts;
};

/// Start layout: column widths from the current sections 0..3, column 10 from the mark picture,
/// columns 5..9 hidden. The sections keep their widths.
void StartColumns(TPrintColumns& c);
/// The operator resized a section: minimum widths, unclickable sections 3..6 closed, columns follow.
void SectionResized(TPrintColumns& c);
/// Clickability of each section from its width (at least 1).
void UpdateAllowClick(TPrintColumns& c);

/// What a fill leaves the conclusion editors to do.
enum class TEditors {
    EmptyConclusion, ///< names only: the conclusion editor is emptied
    LoadFromExam,    ///< both editors take CurrentExam.DiagnLines and HintLines
    Leave            ///< both editors stay as they are
};
struct TFillResult {
    /// The fill cleared the grid with the conclusion (both editors emptied before the end step).
    bool editorsCleared = false;
    TEditors editors = TEditors::Leave;
};

/// Row count by language (155, 189 or 171); columns 2 and 4..9 of every row emptied.
void ClearPrint(TResultGrid& grid);
/// Full fill for the current language: three-column layout, language 16 or 20, or the Talmo layout
/// when bTalmoRezim is on. @p bJustLang: names, numbers, norms and marks only. @p bColor: colour blocks.
TFillResult PreparePrint(TResultGrid& grid, TPrintColumns& cols, bool bJustLang, bool bColor);
/// Fill in the Talmo layout.
TFillResult PrepareTalmoPrint(TResultGrid& grid, TPrintColumns& cols, bool bJustLang, bool bColor);
/// Language 16 fill that keeps the print marks in column 10 and leaves the editors alone.
TFillResult PreparePrintChina(TResultGrid& grid, TPrintColumns& cols, bool bJustLang, bool bColor);
/// "X" into column 10 of rows @p ni..rowCount-1.
void ProsSG(TResultGrid& grid, int ni);
/// Column 0 from the print marks; language 16 starts again at its second group.
void RenumberRows(TResultGrid& grid);

/// Norm range text of indicator @p n for the examination on show: "low - high" or "-----".
QString NormRangeText(int n);
/// Value text of indicator @p n of the examination on show in its display format.
QString ValueText(int n);

/// A whole text as a number in the locale's format (its decimal separator only, blanks around allowed).
std::optional<double> ParseLocaleNumber(const QString& text,
                                        const platform::FormatSettings& fs = platform::formatSettings());

/// The operator pressed the mark of @p row: column 10 toggles; a heading row passes its new mark down
/// to the rows of its group (up to the next heading row or the end of the grid).
void ToggleMark(TResultGrid& grid, int row);
/// Column 10 of every row "X" (@p marked) or empty.
void SetAllMarks(TResultGrid& grid, bool marked);
/// The text in @p col of @p row was edited: status emptied; for column 4 of an indicator row the status
/// is set again from the norms and the text goes to every other row of the same indicator.
void ValueEdited(TResultGrid& grid, int col, int row);

/// An entry of the selected-indicator set: a heading "-k", an indicator "n", leading blanks ignored.
struct TSetEntry {
    enum class Kind { None, Heading, Indicator };
    Kind kind = Kind::None;
    int number = 0; ///< heading number k (positive) or indicator number n
};
TSetEntry ParseSetEntry(const QString& text);
/// Every heading and indicator of the standard layout, in order.
QStringList SourceSetEntries();
/// The stored set: keys IPar1..IPar280, values 1..140 and -25..-1 kept, anything else dropped.
QStringList StoredSetEntries();
/// The grid shows the set: one row per entry, every row marked. With @p withValues the status and
/// the value (column 4 in the one-column layouts, else 5..7); column 9 is left as it was.
void ShowSelectedSet(TResultGrid& grid, const QStringList& entries, bool withValues);

} // namespace resultgrid
