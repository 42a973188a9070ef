/*
 * Shows the result grid as a table view: the constructor fixes row sizing, per-row scrolling and
 * single-cell selection, and the delegate paints each cell by its column and by whether the row is
 * a heading. Mouse moves, presses and wheel notches go to the window's handlers rather than being
 * handled here. The editor's key filter sends every printable key through the window's key
 * handler, and edits go back through the same handler instead of being written into the model. The
 * view and its delegate share the grid model and the four mark pictures.
 */
#include "reports/gui/ResultGridView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

/// Key filter of the value editor: each typed character goes through the window's key handler.
class TEditKeyFilter : public QObject {
public:
    // The editor is the filter's parent, so the filter is deleted together with the editor.
    TEditKeyFilter(QLineEdit* editor, const TResultGridView* view) : QObject(editor), m_editor(editor), m_view(view) {}

    // Returning true swallows the event; false lets the editor handle it as usual.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != m_editor || e->type() != QEvent::KeyPress)
            return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->matches(QKeySequence::Paste))
            return true; // a pasted text would pass by the filter
        const QString t = ke->text();
        // Text longer than one character, a non-printable key or a missing handler leaves the key
        // to the editor.
        if (t.size() != 1 || !t.at(0).isPrint() || !m_view->onKeyPress)
            return false; // editing and navigation keys, backspace among them
        // Three outcomes: a null character drops the key, the same character lets the editor type
        // it, and any other character is inserted in its place with the original key swallowed.
        const QChar out = m_view->onKeyPress(t.at(0));
        if (out.isNull())
            return true;
        if (out == t.at(0))
            return false;
        m_editor->insert(QString(out));
        return true;
    }

private:
    QLineEdit* m_editor;
    const TResultGridView* m_view;
};

} // namespace

// Splits the value into bytes, lowest first, for red, green and blue; for example 255 gives red
// only, as QColor(255, 0, 0).
QColor PlatformColour(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

TResultGridView::TResultGridView(QWidget* parent) : QTableView(parent) {
    horizontalHeader()->setVisible(false);
    verticalHeader()->setVisible(false);
    // A minimum row height of 1 and a minimum column width of 0 let rows be made very thin and
    // columns be shrunk to nothing.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(19);
    horizontalHeader()->setMinimumSectionSize(0);
    setShowGrid(true);
    // With per-item scrolling the vertical scroll bar counts rows, which is what lets setTopRow
    // pass a row number straight to it.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setMouseTracking(true);
    // Editing starts out switched off; the window turns it on only where it allows editing.
    setEditingAllowed(false);
    setItemDelegate(new TResultGridDelegate(this));
}

void TResultGridView::setGridModel(TResultGridModel* model) {
    m_model = model;
    setModel(model);
}

void TResultGridView::setMarkPictures(const QPixmap& markedRow, const QPixmap& unmarkedRow,
                                      const QPixmap& markedHeading, const QPixmap& unmarkedHeading) {
    m_marked = markedRow;
    m_unmarked = unmarkedRow;
    m_markedHeading = markedHeading;
    m_unmarkedHeading = unmarkedHeading;
    viewport()->update();
}

QPixmap TResultGridView::markPicture(int row) const {
    const TResultGrid& g = m_model->grid();
    // A row counts as marked when its print-mark cell holds any text; heading rows use their own
    // pair of pictures.
    const bool marked = !g.cell(rescol::PrintMark, row).isEmpty();
    if (g.isHeadingRow(row))
        return marked ? m_markedHeading : m_unmarkedHeading;
    return marked ? m_marked : m_unmarked;
}

QPoint TResultGridView::cellAt(QPoint viewportPos) const {
    const int col = columnAt(viewportPos.x());
    const int row = rowAt(viewportPos.y());
    if (col < 0 || row < 0)
        return QPoint(-1, -1);
    return QPoint(col, row);
}

// rowAt returns -1 when no row is at the top, for example on an empty grid, and this gives 0
// instead.
int TResultGridView::topRow() const { return std::max(0, rowAt(0)); }

void TResultGridView::setTopRow(int row) { verticalScrollBar()->setValue(row); }

int TResultGridView::visibleRowCount() const {
    const int height = viewport()->height();
    int count = 0;
    // Counts from the top row and stops at the first row whose bottom edge falls past the
    // viewport, so a partly shown row is not counted.
    for (int r = topRow(); r < (m_model ? m_model->rowCount() : 0); ++r) {
        if (rowViewportPosition(r) + rowHeight(r) > height)
            break;
        ++count;
    }
    return count;
}

void TResultGridView::setEditingAllowed(bool allowed) {
    m_editingAllowed = allowed;
    setEditTriggers(allowed ? (QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed)
                            : QAbstractItemView::NoEditTriggers);
}

void TResultGridView::mouseMoveEvent(QMouseEvent* e) {
    if (onMouseMove) {
        const QPoint c = cellAt(e->position().toPoint());
        onMouseMove(c.x(), c.y());
    }
    QTableView::mouseMoveEvent(e);
}

// The handlers run before the table view processes the press, so anything they change, such as
// whether editing is allowed, is already in place.
void TResultGridView::mousePressEvent(QMouseEvent* e) {
    // The pointer is over the pressed cell: that is the cell the last move stored.
    if (onMouseMove) {
        const QPoint c = cellAt(e->position().toPoint());
        onMouseMove(c.x(), c.y());
    }
    if (onMouseDown)
        onMouseDown();
    QTableView::mousePressEvent(e);
}

void TResultGridView::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    // One notch is 120 units of angle. A delta of -240 calls the handler twice with down = true,
    // and a small delta such as 60 still counts as one notch upward.
    int notches = std::abs(dy) / 120;
    if (notches == 0 && dy != 0)
        notches = 1;
    for (int i = 0; i < notches && onWheel; ++i)
        onWheel(dy < 0);
    // The base class is never called, so the view does not scroll by itself; accepting the event
    // keeps it from reaching the parent.
    e->accept();
}

TResultGridDelegate::TResultGridDelegate(TResultGridView* view) : QStyledItemDelegate(view), m_view(view) {}

void TResultGridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TResultGrid& g = m_view->gridModel()->grid();
    const int col = index.column();
    const int row = index.row();
    const QRect r = option.rect;
    // This is one past the cell's last pixel row, unlike QRect::bottom().
    const int bottom = r.top() + r.height();
    const QString text = g.cell(col, row);
    const bool heading = g.isHeadingRow(row);
    const QColor window = option.palette.color(QPalette::Base);
    const QColor black(0, 0, 0);

    auto drawText = [&](int x, int yFromBottom, const QFont& font, const QColor& colour) {
        const QFontMetrics fm(font);
        p->setFont(font);
        p->setPen(colour);
        // Puts the bottom of the text's line box yFromBottom pixels above the cell bottom. With
        // bottom 100, height 13, ascent 10 and yFromBottom 2, the baseline lands at 95.
        p->drawText(QPoint(x, bottom - fm.height() - yFromBottom + fm.ascent()), text);
    };
    auto centred = [&](const QFont& font, const QColor& colour) {
        const QFontMetrics fm(font);
        // With a cell width of 50 and a text advance of 21, x is left + ceil(14.5) = left + 15. A
        // text wider than the cell gets a negative offset and is cut off by the clip rectangle.
        const int x = r.left() + int(std::ceil((r.width() - fm.horizontalAdvance(text)) / 2.0));
        drawText(x, 1, font, colour);
    };
    QFont bold = option.font;
    bold.setBold(true);
    QFont regular = option.font;
    regular.setBold(false);

    // A value cell of the three-column layout: the number as text, or in colour-block mode a block.
    auto ratingCell = [&](bool boldText, const QColor& textColour, bool block, const QColor& blockColour) {
        // An empty colour cell means number mode, and then the value is written as text. Otherwise
        // the cell is filled with the block colour only when block is true and the cell has text.
        if (g.cell(rescol::Colour, row).isEmpty() && !text.isEmpty()) {
            p->fillRect(r, window);
            centred(boldText ? bold : regular, textColour);
        } else {
            p->fillRect(r, block && !text.isEmpty() ? blockColour : window);
        }
    };

    // Each path out of the switch restores the painter exactly once; the early returns restore
    // before the base class paints, so no clipping carries over into it.
    p->save();
    p->setClipRect(r);
    switch (col) {
    case rescol::PrintMark:
        p->fillRect(r, window);
        p->drawPixmap(r.topLeft(), m_view->markPicture(row));
        break;
    case rescol::Name:
        if (!heading) {
            p->restore();
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        p->fillRect(r, window);
        drawText(r.left() + 2, 2, bold, black);
        break;
    case rescol::Value:
        if (heading) {
            p->restore();
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        p->fillRect(r, window);
        // A non-empty status cell draws the value in bold, in the colour that the status number
        // gives through PlatformColour.
        if (const QString status = g.cell(rescol::Status, row); !status.isEmpty())
            drawText(r.left() + 2, 2, bold, PlatformColour(status.toInt()));
        else
            drawText(r.left() + 2, 2, regular, black);
        break;
    case rescol::PrintNo:
    case rescol::Number:
    case rescol::Norm:
        p->fillRect(r, window);
        centred(option.font, black);
        break;
    case rescol::Below:
        ratingCell(true, QColor(0, 0, 255), g.status(row) == TResultStatus::Below, QColor(0, 0, 255));
        break;
    case rescol::Within:
        // In the middle column the block is shown only when the status cell is empty.
        ratingCell(false, black, g.cell(rescol::Status, row).isEmpty(), PlatformColour(32768));
        break;
    case rescol::Above:
        ratingCell(true, QColor(255, 0, 0), g.status(row) == TResultStatus::Above, QColor(255, 0, 0));
        break;
    default:
        p->restore();
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    p->restore();
}

QWidget* TResultGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    Q_UNUSED(option);
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("StringGridParamEditor"));
    editor->setFrame(false);
    // Only the paste key is blocked by the filter, so removing the context menu also removes its
    // paste entry.
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    editor->installEventFilter(new TEditKeyFilter(editor, m_view));
    const int col = index.column();
    const int row = index.row();
    // Each edit the user makes is reported at once with the cell captured when the editor was
    // created.
    connect(editor, &QLineEdit::textEdited, this, [this, col, row](const QString& text) {
        if (m_view->onSetEditText)
            m_view->onSetEditText(col, row, text);
    });
    return editor;
}

void TResultGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    // When a handler is set, the model is never written here: the handler gets the text only if it
    // differs from the grid cell.
    if (line && m_view->onSetEditText) {
        if (line->text() != m_view->gridModel()->grid().cell(index.column(), index.row()))
            m_view->onSetEditText(index.column(), index.row(), line->text());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
