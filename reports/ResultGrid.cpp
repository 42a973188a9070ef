/*
 * Keeps the result grid's cells and row count, tells one listener of each visible change, and
 * converts between status marks, statuses and value columns. The status readers differ on bad
 * input: StatusFromMark returns nothing, RowStatus throws for the reports, and TResultGrid::status
 * falls back to None for the drawing. Print marks go to settings as "*" plus column 10 and are
 * read back through PrintMarkFromSetting.
 */
#include "reports/ResultGrid.h"

#include <stdexcept>

std::optional<TResultStatus> StatusFromMark(const QString& mark) {
    if (mark.isEmpty())
        return TResultStatus::None;
    // The mark is compared after a round trip through int, so any text with the same whole number
    // matches: "0255" reads as Above.
    bool ok = false;
    const QString number = QString::number(mark.toInt(&ok));
    if (!ok)
        return std::nullopt;
    if (number == QLatin1String(kBelowMark))
        return TResultStatus::Below;
    if (number == QLatin1String(kAboveMark))
        return TResultStatus::Above;
    return TResultStatus::Other;
}

QString StatusMark(TResultStatus status) {
    switch (status) {
    case TResultStatus::Below: return QString::fromLatin1(kBelowMark);
    case TResultStatus::Above: return QString::fromLatin1(kAboveMark);
    default: return {};
    }
}

int StatusValueColumn(TResultStatus status) {
    switch (status) {
    case TResultStatus::Below: return rescol::Below;
    case TResultStatus::Above: return rescol::Above;
    default: return rescol::Within;
    }
}

TResultStatus RowStatus(const TResultRow& row) {
    const QString& mark = row[rescol::Status];
    if (const std::optional<TResultStatus> status = StatusFromMark(mark))
        return *status;
    // Reports stop here rather than treat a bad status as None.
    throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(mark).toStdString());
}

void TResultGrid::setRowCount(int count) {
    // A negative count is taken as 0.
    count = std::max(0, count);
    // Returning on an unchanged count keeps the listener from being asked for an empty insert or
    // remove.
    if (count == m_rowCount)
        return;
    const int old = m_rowCount;
    if (m_listener)
        m_listener->rowCountAboutToChange(old, count);
    // Storage only grows, so lowering 171 to 155 and raising it again shows rows 155..170 with
    // their old cells.
    if (size_t(count) > m_rows.size())
        m_rows.resize(size_t(count));
    m_rowCount = count;
    if (m_listener)
        m_listener->rowCountChanged(old, count);
}

QString TResultGrid::cell(int col, int row) const {
    if (col < 0 || col >= rescol::Count)
        return {};
    return this->row(row)[size_t(col)];
}

const TResultRow& TResultGrid::row(int row) const {
    // Out-of-range rows share one static empty row, so callers get a reference without storage
    // growing.
    static const TResultRow empty{};
    return row < 0 || size_t(row) >= m_rows.size() ? empty : m_rows[size_t(row)];
}

QList<TResultRow> TResultGrid::rows() const {
    QList<TResultRow> out;
    out.reserve(m_rowCount);
    for (int r = 0; r < m_rowCount; ++r)
        out << row(r);
    return out;
}

void TResultGrid::setCell(int col, int row, const QString& text) {
    if (col < 0 || col >= rescol::Count || row < 0)
        return;
    if (size_t(row) >= m_rows.size()) {
        // Storage grows only for a non-empty text.
        if (text.isEmpty())
            return; // an empty cell beyond the table reads empty already
        m_rows.resize(size_t(row) + 1);
    }
    QString& c = m_rows[size_t(row)][size_t(col)];
    // An unchanged text sends no notice.
    if (c == text)
        return;
    c = text;
    // Cells beyond the row count change without a notice, because the listener's view has no such
    // row.
    if (m_listener && row < m_rowCount)
        m_listener->cellChanged(col, row);
}

void TResultGrid::clearColumn(int col) {
    // Each cell goes through setCell, so every cell that was not empty sends its own notice.
    for (int r = 0; r < m_rowCount; ++r)
        setCell(col, r, QString());
}

int TResultGrid::indicatorNumber(int row) const {
    bool ok = false;
    const int n = cell(rescol::Number, row).toInt(&ok);
    return ok ? n : 0;
}

TResultStatus TResultGrid::status(int row) const {
    return StatusFromMark(cell(rescol::Status, row)).value_or(TResultStatus::None);
}

QString PrintMarkKey(int lang, int row) { return QString::number(lang) + QLatin1Char('X') + QString::number(row); }

QString PrintMarkValue(const TResultGrid& grid, int row) {
    return QLatin1Char('*') + grid.cell(rescol::PrintMark, row);
}

// Only exactly "*" reads as unmarked, so a row stored with an empty column 10 stays distinct from
// a missing key, which reads as marked.
bool PrintMarkFromSetting(const QString& value) { return value != QLatin1String("*"); }
