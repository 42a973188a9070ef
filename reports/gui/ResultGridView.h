// The result grid on screen: a table view over the grid model that draws each cell by its column and
// row kind, scrolls one row per wheel notch and passes mouse, key and edit events to the window.
#pragma once
#include "reports/ResultGridModel.h"

#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class TResultGridView : public QTableView {
    Q_OBJECT
public:
    explicit TResultGridView(QWidget* parent = nullptr);

    TResultGridModel* gridModel() const { return m_model; }
    void setGridModel(TResultGridModel* model);
    void setMarkPictures(const QPixmap& markedRow, const QPixmap& unmarkedRow, const QPixmap& markedHeading,
                         const QPixmap& unmarkedHeading);

    /// Column and row of the cell under @p viewportPos; -1 each outside the cells.
    QPoint cellAt(QPoint viewportPos) const;
    int topRow() const;
    void setTopRow(int row);
    /// Rows that fit wholly into the viewport.
    int visibleRowCount() const;
    /// Editing in the cell under the next press (column 4 of an indicator row) or nowhere.
    void setEditingAllowed(bool allowed);
    bool editingAllowed() const { return m_editingAllowed; }

    // Window handlers, set by the main window.
    std::function<void(int col, int row)> onMouseMove;
    std::function<void()> onMouseDown;
    std::function<void(bool down)> onWheel;
    /// Key typed into the editor: the key to insert, a null character to drop it.
    std::function<QChar(QChar)> onKeyPress;
    /// The editor's text of cell (col, row) changed.
    std::function<void(int col, int row, const QString& text)> onSetEditText;

    /// The mark picture for a row (the one drawn in column 10).
    QPixmap markPicture(int row) const;

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    TResultGridModel* m_model = nullptr;
    QPixmap m_marked, m_unmarked, m_markedHeading, m_unmarkedHeading;
    bool m_editingAllowed = false;
};

/// Cell drawing of the result grid.
class TResultGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TResultGridDelegate(TResultGridView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TResultGridView* m_view;
};

/// Background of a cell of the examination summary grid `StrGridPar`.
QColor SummaryCellBackground(int row, int col, const QString& text);

/// A platform colour number (low byte red, then green, then blue) as a colour.
QColor PlatformColour(int value);
