// The result grid: the one model of the screen view and of every report. A plain table of text cells,
// eleven columns, with a row count that can be lowered and raised again without losing cells.
#pragma once
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

/// Columns of the result grid.
namespace rescol {
inline constexpr int PrintNo = 0;   ///< running count of marked indicator rows, empty when unmarked
inline constexpr int Number = 1;    ///< indicator number 1..140; empty on a heading row
inline constexpr int Name = 2;      ///< name and unit, or the heading text
inline constexpr int Norm = 3;      ///< "low - high" or "-----"
inline constexpr int Value = 4;     ///< value of the one-column layouts
inline constexpr int Below = 5;     ///< value below the norm (three-column layout)
inline constexpr int Within = 6;    ///< value within the norm or without norm
inline constexpr int Above = 7;     ///< value above the norm
inline constexpr int Status = 8;    ///< kBelowMark, kAboveMark or empty
inline constexpr int Colour = 9;    ///< kColourFlag when filled in colour-block mode
inline constexpr int PrintMark = 10; ///< kPrintMark = print this row
inline constexpr int Count = 11;
} // namespace rescol

/// Status marks: the colour numbers (low byte red, then green, then blue) of pure blue and pure red.
inline constexpr const char* kBelowMark = "16711680";
inline constexpr const char* kAboveMark = "255";
inline constexpr const char* kColourFlag = "c";
inline constexpr const char* kPrintMark = "X";
inline constexpr const char* kNoNormText = "-----";

/// One row of the result grid: its cell texts by column. The reports read the grid as these rows.
using TResultRow = std::array<QString, rescol::Count>;

/// Norm status of a row, read from its status column: None when the column is empty (within the norm or
/// without one), Other for a whole number that is neither mark.
enum class TResultStatus { None, Below, Above, Other };

/// Status of a status column text; nothing when the text is neither empty nor a whole number.
std::optional<TResultStatus> StatusFromMark(const QString& mark);
/// The status column text of @p status: kBelowMark, kAboveMark or empty.
QString StatusMark(TResultStatus status);
/// The value column of the three-column layout that @p status selects: Below, Above, else Within.
int StatusValueColumn(TResultStatus status);

/// A row whose number column is empty.
inline bool IsHeadingRow(const TResultRow& row) { return row[rescol::Number].isEmpty(); }
/// Status of @p row as a report reads it: throws std::runtime_error when the status column holds something
/// other than a whole number.
TResultStatus RowStatus(const TResultRow& row);

/// Told about every change, so a view can follow the table.
class TResultGridListener {
public:
    virtual ~TResultGridListener() = default;
    virtual void rowCountAboutToChange(int oldCount, int newCount) = 0;
    virtual void rowCountChanged(int oldCount, int newCount) = 0;
    /// A cell within the row count changed its text.
    virtual void cellChanged(int col, int row) = 0;
};

class TResultGrid {
public:
    TResultGrid() = default;
    TResultGrid(const TResultGrid&) = delete;
    TResultGrid& operator=(const TResultGrid&) = delete;

    int rowCount() const { return m_rowCount; }
    /// Rows beyond a lowered count keep their cells and show them again when the count grows.
    void setRowCount(int count);

    /// Text of a cell; empty outside the stored table. Cells beyond the row count are readable.
    QString cell(int col, int row) const;
    /// A whole row; empty outside the stored table.
    const TResultRow& row(int row) const;
    /// Rows 0..rowCount-1: what the reports read.
    QList<TResultRow> rows() const;
    /// Writes a cell, also beyond the row count (the table grows as needed). Ignored for a negative row
    /// or a column outside 0..10.
    void setCell(int col, int row, const QString& text);
    /// Empties column @p col of rows 0..rowCount-1.
    void clearColumn(int col);

    // Row tests shared by the drawing, the mark handling and the reports.
    /// A row whose column 1 is empty.
    bool isHeadingRow(int row) const { return IsHeadingRow(this->row(row)); }
    /// The indicator number of an indicator row (1..140), 0 when column 1 holds no whole number.
    int indicatorNumber(int row) const;
    /// Status for the drawing: a column that is no whole number reads as None.
    TResultStatus status(int row) const;
    bool isColourBlock(int row) const { return cell(rescol::Colour, row) == QLatin1String(kColourFlag); }
    bool isPrintMarked(int row) const { return cell(rescol::PrintMark, row) == QLatin1String(kPrintMark); }

    void setListener(TResultGridListener* listener) { m_listener = listener; }

private:
    std::vector<TResultRow> m_rows; // never shrinks
    int m_rowCount = 0;
    TResultGridListener* m_listener = nullptr;
};

/// Settings key of the print mark of @p row in language @p lang ("10X5").
QString PrintMarkKey(int lang, int row);
/// Settings value of the print mark of @p row: "*" followed by its column 10 ("*X" or "*").
QString PrintMarkValue(const TResultGrid& grid, int row);
/// Reading back: a missing or empty value, or any value but "*", means marked.
bool PrintMarkFromSetting(const QString& value);
