/*
 * Fills the result grid that the reports print, and sets the column widths (TPrintColumns) that go
 * with it. PreparePrint picks the fill: the Talmo fill, a fixed-row fill for languages 16 and 20,
 * or a three-column fill that grows the grid group by group. Each fill first sets up the sections
 * and columns, then writes rows through TFill, and finishes in endOfFill, which brings allowClick
 * into line with the sections and tells the caller what to do with the editors. Every step reads
 * the shared examination (CurrentExam), the language (CurLang) and the mode flags. The rest of the
 * file handles later edits: print marks, renumbering, typed values and the stored indicator set.
 */
#include "reports/ResultFill.h"

#include "app/Settings.h"
#include "app/UnitGlobalVar.h"
#include "catalogue/GroupLayouts.h"
#include "catalogue/Indicators.h"
#include "catalogue/Norms.h"
#include "catalogue/NumberFormat.h"
#include "lang/LangMess.h"

#include <QRegularExpression>

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace resultgrid {
namespace {

// Rounds half up, so an odd width gives its extra pixel to the first half: 78 gives 39, and 77
// gives 39.
int halfUp(int width) { return int(std::ceil(width / 2.0)); }

/// The column set-up every fill starts with: designed section widths, sections 4..6 closed.
void fillColumns(TPrintColumns& c) {
    // The 80-pixel section 0 is shared by columns 0 and 1 after 2 pixels are taken off: 78 is
    // split into 39 and 39.
    c.section = {80, 470, 140, 100, 0, 0, 0};
    c.column[0] = halfUp(c.section[0] - 2);
    c.column[1] = c.section[0] - 2 - c.column[0];
    c.column[2] = c.section[1] - 2;
    c.column[3] = c.section[2] - 2;
    c.column[4] = c.section[3] - 2;
    // Every column from Below through Colour is set to -1, the same value a closed column gets
    // elsewhere in this file.
    for (int col = rescol::Below; col <= rescol::Colour; ++col)
        c.column[size_t(col)] = -1;
    c.column[rescol::PrintMark] = kMarkPictureWidth + 2;
}

void threeColumnChanges(TPrintColumns& c) {
    // Section 3 is closed and sections 4..6 open at 100 each. Column 4 becomes -1, and columns
    // 5..7 take their section less 1, which is 99 each.
    c.section[3] = 0;
    c.section[4] = c.section[5] = c.section[6] = 100;
    c.column[4] = -1;
    c.column[5] = c.section[4] - 1;
    c.column[6] = c.section[5] - 1;
    c.column[7] = c.section[6] - 1;
}

/// The one-column fills of their own (Talmo, language 16 with kept marks) close columns 5..7.
void oneColumnOfTheirOwn(TPrintColumns& c) {
    // fillColumns has just left sections 4..6 at 0, so each of these becomes 0 - 1 = -1.
    c.column[5] = c.section[5] - 1;
    c.column[6] = c.section[4] - 1;
    c.column[7] = c.section[6] - 1;
    c.ratingTexts = {};
}

void ownRatingTexts(TPrintColumns& c) { c.ratingTexts = {QStringLiteral("<"), Mess(169), QStringLiteral(">")}; }

QString colourText(bool colour) { return colour ? QString::fromLatin1(kColourFlag) : QString(); }

/// Writes the status of value @p v of indicator @p n against the examination's norms into the status
/// column of @p row (empty within the norm or without one) and returns it.
TResultStatus setNormStatus(TResultGrid& grid, int row, int n, double v) {
    // A value is marked only when norms exist and it lies strictly outside them. With norms 2..5,
    // 1.5 is Below, 5 is None and 5.1 is Above. Without norms, or for NaN (every comparison is
    // false), the status is None.
    const auto pair = NormPairFor(n, CurrentExam.Sex, CurrentExam.Age);
    TResultStatus status = TResultStatus::None;
    if (pair && v < pair->low)
        status = TResultStatus::Below;
    else if (pair && v > pair->high)
        status = TResultStatus::Above;
    grid.setCell(rescol::Status, row, StatusMark(status));
    return status;
}

/// The examination's value of indicator @p n with its status into @p row: the value text in column 4 in
/// the one-column layouts, else in the column its status selects.
void placeValue(TResultGrid& grid, int row, int n, bool oneColumn) {
    // The status is worked out first because, in the three-column layout, it decides which column
    // gets the value.
    const TResultStatus status = setNormStatus(grid, row, n, CurrentExam.Values[size_t(n)]);
    grid.setCell(oneColumn ? rescol::Value : StatusValueColumn(status), row, ValueText(n));
}

/// The columns a fill writes anew, emptied in rows 0..rowCount-1.
void clearFillColumns(TResultGrid& grid) {
    for (int col : {rescol::Name, rescol::Value, rescol::Below, rescol::Within, rescol::Above, rescol::Status,
                    rescol::Colour})
        grid.clearColumn(col);
}

enum class TValueColumns { One, Three };

// State shared by one fill: the grid, the mode flags and the running number of print-marked
// indicator rows.
struct TFill {
    TResultGrid& grid;
    bool justLang;
    bool colour;
    bool marksFromExam;
    TValueColumns values;
    /// The three-column and Talmo fills start from a clean grid: every row they write owns columns 4..7.
    bool ownsValueColumns;
    int counter = 0;

    void heading(int row, const QString& text) {
        for (int col : {rescol::PrintNo, rescol::Number, rescol::Norm, rescol::Value, rescol::Status})
            grid.setCell(col, row, QString());
        // Only fills that own the value columns clear Below..Above. The language 16/20 fill leaves
        // them as they are.
        if (ownsValueColumns)
            for (int col = rescol::Below; col <= rescol::Above; ++col)
                grid.setCell(col, row, QString());
        grid.setCell(rescol::Name, row, text);
        grid.setCell(rescol::Colour, row, colourText(colour));
    }

    void indicator(int row, int n) {
        // A number that is not an indicator leaves the row untouched. The caller still moves on
        // past that row.
        if (!IsIndicatorNumber(n))
            return;
        // The mark is set before the print number is read, so the number counts the row's new
        // mark. counter only grows for marked rows.
        if (marksFromExam)
            grid.setCell(rescol::PrintMark, row,
                         CurrentExam.PrintMarks[size_t(n)] == 1 ? QString::fromLatin1(kPrintMark) : QString());
        grid.setCell(rescol::PrintNo, row, grid.isPrintMarked(row) ? QString::number(++counter) : QString());
        grid.setCell(rescol::Number, row, QString::number(n));
        grid.setCell(rescol::Name, row, IndicatorCaption(CurLang, CurSiSgs, n));
        grid.setCell(rescol::Norm, row, NormRangeText(n));
        grid.setCell(rescol::Status, row, QString());
        grid.setCell(rescol::Colour, row, colourText(colour));
        if (ownsValueColumns)
            for (int col = rescol::Value; col <= rescol::Above; ++col)
                grid.setCell(col, row, QString());
        // In a language-only fill, value and status are not written; status was emptied above.
        if (!justLang)
            placeValue(grid, row, n, values == TValueColumns::One);
    }

    /// Rows of @p layout written from row 0 while the row count grows with them (one row too many at the
    /// end, taken back). Only group rows with a heading number above 0.
    void growing(const TGroupLayout& layout, bool summaryHeadingByMode) {
        // The grid always holds one spare row to write into. Two groups of three indicators give 1
        // + 2 × 4 = 9 rows, then 8 once the spare row is removed. A group with a heading of 0 or
        // less is skipped together with its indicators, as SourceSetEntries also does.
        grid.setRowCount(1);
        for (int gr = 1; gr <= layout.rowCount(); ++gr) {
            const int head = layout.heading(gr);
            if (head <= 0)
                continue;
            QString text = GroupHeadText(CurLang, head);
            // Heading 21 loses its text in a fill without colour, when the caller asks for that.
            if (summaryHeadingByMode && head == 21 && !colour)
                text.clear();
            heading(grid.rowCount() - 1, text);
            grid.setRowCount(grid.rowCount() + 1);
            for (int n : layout.indicators(gr)) {
                indicator(grid.rowCount() - 1, n);
                grid.setRowCount(grid.rowCount() + 1);
            }
        }
        grid.setRowCount(grid.rowCount() - 1);
    }
};

TFillResult endOfFill(TPrintColumns& cols, bool justLang, bool loadsEditors, bool cleared) {
    // allowClick must follow the sections this fill has just set, or SectionResized would close
    // sections that are now open.
    UpdateAllowClick(cols);
    TFillResult r;
    r.editorsCleared = cleared;
    // A language-only fill asks for an empty conclusion. Otherwise the editors are either loaded
    // from the examination or left alone.
    r.editors = justLang ? TEditors::EmptyConclusion : (loadsEditors ? TEditors::LoadFromExam : TEditors::Leave);
    return r;
}

int rowCountForLanguage() {
    if (CurLang == 16)
        return kRowsLang16;
    if (CurLang == 20)
        return kRowsLang20;
    return kRowsOther;
}

} // namespace

void StartColumns(TPrintColumns& c) {
    // The same column derivation as fillColumns, taken from the current sections without resetting
    // them.
    c.column[0] = halfUp(c.section[0] - 2);
    c.column[1] = c.section[0] - c.column[0] - 2;
    c.column[2] = c.section[1] - 2;
    c.column[3] = c.section[2] - 2;
    c.column[4] = c.section[3] - 2;
    c.column[rescol::PrintMark] = kMarkPictureWidth + 2;
    for (int col = rescol::Below; col <= rescol::Colour; ++col)
        c.column[size_t(col)] = -1;
}

void SectionResized(TPrintColumns& c) {
    // Minimum widths apply: a section 0 dragged to 30 becomes 50, and its columns 0 and 1 become
    // 24 and 24. Sections 3..6 keep at least 100 while they can be clicked; otherwise they close
    // to 0.
    c.section[0] = std::max(c.section[0], 50);
    c.section[1] = std::max(c.section[1], 200);
    c.section[2] = std::max(c.section[2], 100);
    for (int s = 3; s < kSections; ++s)
        c.section[size_t(s)] = c.allowClick[size_t(s)] ? std::max(c.section[size_t(s)], 100) : 0;
    c.column[0] = halfUp(c.section[0] - 2);
    c.column[1] = c.section[0] - c.column[0] - 2;
    c.column[2] = c.section[1] - 2;
    c.column[3] = c.section[2] - 2;
    // The value columns follow their sections: a closed section gives -1 (0 - 2 is not used for
    // section 3; it is set to -1 directly), and sections 4..6 give their width less 1.
    c.column[4] = c.allowClick[3] ? c.section[3] - 2 : -1;
    c.column[rescol::PrintMark] = kMarkPictureWidth + 2;
    c.column[rescol::Status] = -1;
    c.column[rescol::Colour] = -1;
    c.column[5] = c.section[4] - 1;
    c.column[6] = c.section[5] - 1;
    c.column[7] = c.section[6] - 1;
}

void UpdateAllowClick(TPrintColumns& c) {
    // Any section at least 1 pixel wide counts as open.
    for (int s = 0; s < kSections; ++s)
        c.allowClick[size_t(s)] = c.section[size_t(s)] >= 1;
}

void ClearPrint(TResultGrid& grid) {
    // The grid is resized first, so the clear reaches every row of the new count.
    grid.setRowCount(rowCountForLanguage());
    clearFillColumns(grid);
}

TFillResult PreparePrint(TResultGrid& grid, TPrintColumns& cols, bool bJustLang, bool bColor) {
    if (bTalmoRezim)
        return PrepareTalmoPrint(grid, cols, bJustLang, bColor);
    fillColumns(cols);
    ownRatingTexts(cols);
    if (CurLang == 16 || CurLang == 20) {
        // Rows past the old row count get a print mark from ProsSG. Indicator rows then take their
        // mark from the examination, while heading rows keep what they had.
        const int remembered = grid.rowCount();
        grid.setRowCount(CurLang == 16 ? kRowsLang16 : kRowsLang20);
        ProsSG(grid, remembered);
        TFill f{grid, bJustLang, false, true, TValueColumns::One, false};
        const TGroupLayout& layout = GroupLayoutFor(CurLang);
        int row = 0;
        for (int gr = 1; gr <= layout.rowCount(); ++gr) {
            // Numbering starts again at the second group. RenumberRows does the same at the second
            // heading for language 16.
            if (gr == 2)
                f.counter = 0;
            f.heading(row++, GroupHeadText(CurLang, layout.heading(gr)));
            for (int n : layout.indicators(gr))
                f.indicator(row++, n);
        }
        return endOfFill(cols, bJustLang, true, false);
    }
    clearFillColumns(grid); // first at the old row count: rows past the new count keep nothing from before
    ClearPrint(grid);
    threeColumnChanges(cols);
    TFill f{grid, bJustLang, bColor, true, TValueColumns::Three, true};
    f.growing(ParGroups, true);
    return endOfFill(cols, bJustLang, true, true);
}

TFillResult PrepareTalmoPrint(TResultGrid& grid, TPrintColumns& cols, bool bJustLang, bool bColor) {
    // ClearPrint empties the rows first; growing then sets the final row count from the Talmo
    // layout.
    fillColumns(cols);
    ClearPrint(grid);
    oneColumnOfTheirOwn(cols);
    TFill f{grid, bJustLang, bColor, true, TValueColumns::One, true};
    f.growing(ParGroupsTalmo, false);
    return endOfFill(cols, bJustLang, true, true);
}

TFillResult PreparePrintChina(TResultGrid& grid, TPrintColumns& cols, bool bJustLang, bool bColor) {
    // This fill clears nothing and takes no marks from the examination, so the grid's existing
    // marks and unwritten cells stay. The editors are left alone unless the fill is language-only.
    fillColumns(cols);
    oneColumnOfTheirOwn(cols);
    TFill f{grid, bJustLang, bColor, false, TValueColumns::One, false};
    f.growing(ParGroupsCHI, false);
    return endOfFill(cols, bJustLang, false, false);
}

void ProsSG(TResultGrid& grid, int ni) {
    // A negative start marks every row.
    for (int r = std::max(ni, 0); r < grid.rowCount(); ++r)
        grid.setCell(rescol::PrintMark, r, QString::fromLatin1(kPrintMark));
}

void RenumberRows(TResultGrid& grid) {
    int j = 0;
    int headings = 0;
    bool restarted = false;
    for (int r = 0; r < grid.rowCount(); ++r) {
        grid.setCell(rescol::PrintNo, r, QString());
        const bool isHeading = grid.isHeadingRow(r);
        if (isHeading)
            ++headings;
        // Language 16 numbers its second group from 1 again, matching the fill's counter reset.
        if (CurLang == 16 && !restarted && headings == 2) {
            restarted = true;
            j = 0;
        }
        // Heading rows and unmarked rows keep an empty print number.
        if (grid.isPrintMarked(r) && !isHeading)
            grid.setCell(rescol::PrintNo, r, QString::number(++j));
    }
}

QString NormRangeText(int n) {
    const auto pair = NormPairFor(n, CurrentExam.Sex, CurrentExam.Age);
    if (!pair)
        return QString::fromLatin1(kNoNormText);
    // Example output: "2 - 5", with each bound in the general number text.
    return GeneralNumberText(pair->low) + QStringLiteral(" - ") + GeneralNumberText(pair->high);
}

QString ValueText(int n) {
    if (!IsIndicatorNumber(n))
        return {};
    return IndicatorValueText(ParFormatText(n), CurrentExam.Values[size_t(n)]);
}

std::optional<double> ParseLocaleNumber(const QString& text, const platform::FormatSettings& fs) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // With a comma separator, any '.' rejects the text, so "1.5" fails. Otherwise the separator is
    // replaced: "1,5e3" becomes "1.5e3", which gives 1500. Thousands separators never pass the
    // pattern.
    if (fs.DecimalSeparator != QLatin1Char('.')) {
        if (t.contains(QLatin1Char('.')))
            return std::nullopt;
        t.replace(fs.DecimalSeparator, QLatin1Char('.'));
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // An exponent too large for a double, such as 1e400, is rejected here.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void ToggleMark(TResultGrid& grid, int row) {
    // A row out of range is ignored.
    if (row < 0 || row >= grid.rowCount())
        return;
    // The row's mark is flipped. A heading row passes the same new mark to each row below it, up
    // to the next heading.
    const QString mark = grid.isPrintMarked(row) ? QString() : QString::fromLatin1(kPrintMark);
    grid.setCell(rescol::PrintMark, row, mark);
    if (!grid.isHeadingRow(row))
        return;
    for (int r = row + 1; r < grid.rowCount() && !grid.isHeadingRow(r); ++r)
        grid.setCell(rescol::PrintMark, r, mark);
}

void SetAllMarks(TResultGrid& grid, bool marked) {
    for (int r = 0; r < grid.rowCount(); ++r)
        grid.setCell(rescol::PrintMark, r, marked ? QString::fromLatin1(kPrintMark) : QString());
}

void ValueEdited(TResultGrid& grid, int col, int row) {
    // Status is emptied on any edit, so text that does not parse leaves the row with no status.
    grid.setCell(rescol::Status, row, QString());
    if (col != rescol::Value)
        return;
    bool isInt = false;
    const QString number = grid.cell(rescol::Number, row);
    const int n = number.toInt(&isInt);
    // A row without an indicator number, such as a heading, cannot hold a value.
    if (!isInt) {
        grid.setCell(rescol::Value, row, QString());
        return;
    }
    const QString text = grid.cell(rescol::Value, row);
    const auto v = ParseLocaleNumber(text);
    if (!v)
        return;
    setNormStatus(grid, row, n, *v);
    // Every other row for the same indicator gets the same text, but its status is not recomputed.
    for (int r = 0; r < grid.rowCount(); ++r)
        if (r != row && grid.cell(rescol::Number, r) == number)
            grid.setCell(rescol::Value, r, text);
}

TSetEntry ParseSetEntry(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Text that is not a number, and 0, give an empty entry. "-3" gives heading 3. "7" gives
    // indicator 7, but only if 7 is an indicator number.
    if (!ok || v == 0)
        return {};
    if (v < 0)
        return {TSetEntry::Kind::Heading, -v};
    if (!IsIndicatorNumber(v))
        return {};
    return {TSetEntry::Kind::Indicator, v};
}

QStringList SourceSetEntries() {
    QStringList out;
    for (int gr = 1; gr <= ParGroups.rowCount(); ++gr) {
        const int head = ParGroups.heading(gr);
        if (head <= 0)
            continue;
        // A heading is stored as its negated number, followed by the numbers of its indicators.
        out << QString::number(-head);
        for (int n : ParGroups.indicators(gr))
            out << QString::number(n);
    }
    return out;
}

QStringList StoredSetEntries() {
    // Start-up reads all 280 keys in one walk over the file; each entry is one of the few texts an
    // entry can be, held in static storage like a literal, so a copy counts no references.
    constexpr int kTexts = kIndicatorCount + 26;
    static char16_t digits[kTexts][4];
    static const std::array<QString, kTexts> texts = [] {
        std::array<QString, kTexts> t;
        // The table is indexed by v + 25, so -25 lands at 0 and -3 at 22, and kIndicatorCount + 26
        // slots cover -25..kIndicatorCount.
        for (int v = -25; v <= kIndicatorCount; ++v) {
            char buf[4];
            const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
            char16_t* d = digits[v + 25];
            std::copy(buf, end, d);
            t[size_t(v + 25)] = QString(QStringPrivate(nullptr, d, qsizetype(end - buf)));
        }
        return t;
    }();
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (int i = 1; i <= kSetCapacity; ++i)
            k.push_back("IPar" + std::to_string(i));
        return k;
    }();
    static const std::vector<std::string_view> keyViews(keys.begin(), keys.end());
    // The list is sized to capacity once and written through its data pointer. Values outside the
    // table's range are skipped, and the list is cut to the number kept.
    QStringList out(kSetCapacity);
    QString* const entries = out.data();
    qsizetype n = 0;
    for (const int v : SettingsBatch().ReadIniPars(keyViews))
        if ((v >= 1 && v <= kIndicatorCount) || (v >= -25 && v <= -1))
            entries[n++] = texts[size_t(v + 25)];
    out.resize(n);
    return out;
}

void ShowSelectedSet(TResultGrid& grid, const QStringList& entries, bool withValues) {
    // Every row is emptied and print-marked. An entry that is neither heading nor indicator stays
    // a blank, marked row.
    grid.setRowCount(int(entries.size()));
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int col = rescol::PrintNo; col <= rescol::Status; ++col)
            grid.setCell(col, r, QString());
        grid.setCell(rescol::PrintMark, r, QString::fromLatin1(kPrintMark));
    }
    // The one-column layouts show values in column 4; the set view follows the layout it replaces.
    const bool oneColumn = bTalmoRezim || CurLang == 16 || CurLang == 20;
    int k = 0;
    for (int r = 0; r < grid.rowCount(); ++r) {
        const TSetEntry e = ParseSetEntry(entries.at(r));
        if (e.kind == TSetEntry::Kind::Heading) {
            grid.setCell(rescol::Name, r, GroupHeadText(CurLang, e.number));
            continue;
        }
        if (e.kind != TSetEntry::Kind::Indicator)
            continue;
        const int n = e.number;
        // Only indicator entries are numbered, from 1 in list order.
        grid.setCell(rescol::PrintNo, r, QString::number(++k));
        grid.setCell(rescol::Number, r, QString::number(n));
        grid.setCell(rescol::Name, r, IndicatorCaption(CurLang, CurSiSgs, n));
        grid.setCell(rescol::Norm, r, NormRangeText(n));
        if (withValues)
            placeValue(grid, r, n, oneColumn);
    }
}

} // namespace resultgrid
