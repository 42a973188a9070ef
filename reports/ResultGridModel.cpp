/*
 * Shows the grid in a Qt item view by turning the grid's listener calls into the model's insert,
 * remove and dataChanged notices. Editing goes through the grid too, and cellEdited follows each
 * accepted edit.
 */
#include "reports/ResultGridModel.h"

TResultGridModel::TResultGridModel(QObject* parent) : QAbstractTableModel(parent) { m_grid.setListener(this); }

// Clears the pointer so the grid member, destroyed after this body, cannot call back into the
// model.
TResultGridModel::~TResultGridModel() { m_grid.setListener(nullptr); }

int TResultGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_grid.rowCount(); }

int TResultGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rescol::Count; }

QVariant TResultGridModel::data(const QModelIndex& index, int role) const {
    // Other roles, such as colour or font, give an empty variant.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_grid.cell(index.column(), index.row());
}

bool TResultGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    m_grid.setCell(index.column(), index.row(), value.toString());
    // Emitted even when the text was unchanged; when it changed, dataChanged from cellChanged
    // comes first.
    emit cellEdited(index.column(), index.row());
    return true;
}

Qt::ItemFlags TResultGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Whether an edit may start is the view's decision (its edit triggers follow each press).
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void TResultGridModel::rowCountAboutToChange(int oldCount, int newCount) {
    // Growing 155 to 171 inserts rows 155..170; shrinking removes newCount..oldCount-1. The
    // matching end call comes from rowCountChanged after the grid updates its count.
    if (newCount > oldCount)
        beginInsertRows({}, oldCount, newCount - 1);
    else
        beginRemoveRows({}, newCount, oldCount - 1);
}

void TResultGridModel::rowCountChanged(int oldCount, int newCount) {
    if (newCount > oldCount)
        endInsertRows();
    else
        endRemoveRows();
}

void TResultGridModel::cellChanged(int col, int row) {
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}
