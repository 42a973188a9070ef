// Group layouts of the results (constant) and the group heading texts per language.
#pragma once
#include <QList>
#include <QString>

#include <array>

/// One layout row: [0] heading number, [1..20] indicator numbers in display order; the first 0 ends them.
inline constexpr int kGroupRowLength = 21;
using TGroupRow = std::array<int, kGroupRowLength>;

/// A constant layout with rows 1..rowCount() (a row whose heading and first indicator are 0 is empty).
class TGroupLayout {
public:
    constexpr TGroupLayout(const TGroupRow* rows, int rowCount) : m_rows(rows), m_rowCount(rowCount) {}

    constexpr int rowCount() const { return m_rowCount; }
    /// Raw row @p row (1-based); an all-zero row out of range.
    const TGroupRow& row(int row) const;
    /// Heading number of @p row; 0 out of range.
    int heading(int row) const { return this->row(row)[0]; }
    /// Indicator numbers of @p row up to its first 0; empty out of range.
    QList<int> indicators(int row) const;

private:
    const TGroupRow* m_rows; // m_rows[0] is the unused row 0
    int m_rowCount;
};

/// The four layouts: every language but 16 and 20 (25 rows), language 16 (28), language 20 (24),
/// and the Talmo report layout (24: rows 2..21 of ParGroups as rows 1..20).
extern const TGroupLayout ParGroups;
extern const TGroupLayout ParGroupsCHI;
extern const TGroupLayout ParGroupsChile;
extern const TGroupLayout ParGroupsTalmo;

/// Layout of language @p lang: 16 -> ParGroupsCHI, 20 -> ParGroupsChile, any other -> ParGroups.
const TGroupLayout& GroupLayoutFor(int lang);

/// Heading texts, [language 0..24][heading 0..25]; written by the name routines, row 0 and heading 0 never.
extern std::array<std::array<QString, 26>, 25> ParGroupHead;
/// Heading @p head of language @p lang; the empty text out of range.
QString GroupHeadText(int lang, int head);
