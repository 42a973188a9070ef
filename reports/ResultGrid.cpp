#include "reports/ResultGrid.h"

void TResultGrid::setRowCount(int count) {
    count = std::max(0, count);
    if (count == m_rowCount)
        return;
    const int old = m_rowCount;
    if (m_listener)
        m_listener->rowCountAboutToChange(old, count);
    if (size_t(count) > m_rows.size())
        m_rows.resize(size_t(count));
    m_rowCount = count;
    if (m_listener)
        m_listener->rowCountChanged(old, count);
}

QString TResultGrid::cell(int col, int row) const {
    if (col < 0 || col >= rescol::Count || row < 0 || size_t(row) >= m_rows.size())
        return {};
    return m_rows[size_t(row)][size_t(col)];
}

void TResultGrid::setCell(int col, int row, const QString& text) {
    if (col < 0 || col >= rescol::Count || row < 0)
        return;
    if (size_t(row) >= m_rows.size()) {
        if (text.isEmpty())
            return; // an empty cell beyond the table reads empty already
        m_rows.resize(size_t(row) + 1);
    }
    QString& c = m_rows[size_t(row)][size_t(col)];
    if (c == text)
        return;
    c = text;
    if (m_listener && row < m_rowCount)
        m_listener->cellChanged(col, row);
}

void TResultGrid::clearColumn(int col) {
    for (int r = 0; r < m_rowCount; ++r)
        setCell(col, r, QString());
}

int TResultGrid::indicatorNumber(int row) const {
    bool ok = false;
    const int n = cell(rescol::Number, row).toInt(&ok);
    return ok ? n : 0;
}

TResultStatus TResultGrid::status(int row) const {
    const QString s = cell(rescol::Status, row);
    if (s == QLatin1String(kBelowMark))
        return TResultStatus::Below;
    if (s == QLatin1String(kAboveMark))
        return TResultStatus::Above;
    return TResultStatus::None;
}

QString PrintMarkKey(int lang, int row) { return QString::number(lang) + QLatin1Char('X') + QString::number(row); }

QString PrintMarkValue(const TResultGrid& grid, int row) {
    return QLatin1Char('*') + grid.cell(rescol::PrintMark, row);
}

bool PrintMarkFromSetting(const QString& value) { return value != QLatin1String("*"); }
