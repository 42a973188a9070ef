// Item-model view of the result grid for the screen: one row per grid row, eleven columns, the cell
// texts as display and edit data. The grid stays the one store; the model only follows it.
#pragma once
#include "reports/ResultGrid.h"

#include <QAbstractTableModel>

class TResultGridModel final : public QAbstractTableModel, private TResultGridListener {
    Q_OBJECT
public:
    explicit TResultGridModel(QObject* parent = nullptr);
    ~TResultGridModel() override;

    TResultGrid& grid() { return m_grid; }
    const TResultGrid& grid() const { return m_grid; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    /// The editor wrote @p text into a cell (the text is in the grid already).
    void cellEdited(int col, int row);

private:
    void rowCountAboutToChange(int oldCount, int newCount) override;
    void rowCountChanged(int oldCount, int newCount) override;
    void cellChanged(int col, int row) override;

    TResultGrid m_grid;
};
