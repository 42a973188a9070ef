/*
 * Builds and runs the norms grid of the settings page as one part of the main form; mf() casts
 * this object to TMainForm, so it works only as a base of that form. SetupNormsUi creates the
 * grid, a custom header, a key filter and a delegate, and SetupNormsGrid then sizes the grid and
 * fills it from ParNorm. Row 0 is hidden, and its cell (1,0) holds the unit system shown (0 SI, 1
 * SGS). The header paints from that cell, and a press on it saves the grid and switches systems.
 * Every read of the grid first commits an open editor, and bad or unstored bound cells show
 * kInvalidCellText.
 */
#include "app/gui/MainForm.h"

#include "app/UnitGlobalVar.h"
#include "catalogue/Norms.h"
#include "catalogue/NormTables.h"
#include "catalogue/NumberFormat.h"
#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {
// With the 36-pixel header this leaves 2 pixels above and below each picture.
constexpr int kPictureSize = 32;
constexpr int kHeaderHeight = 36;
// Columns 2 to 7 carry the pictures male low, male high, female low, female high, child low and
// child high.
constexpr int kColumnWidths[kNormGridColumns] = {45, 400, 50, 50, 50, 50, 50, 50};

// A small square picture: a coloured tile with a short label and, for a bound, an arrow (up high, down low).
QPixmap headerPicture(const QColor& colour, const QString& label, int arrow) {
    QPixmap pm(kPictureSize, kPictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0.5, 0.5, kPictureSize - 1, kPictureSize - 1), 5, 5);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(label.size() > 2 ? 10 : 14);
    p.setFont(f);
    p.setPen(Qt::white);
    const QRect textRect = arrow == 0 ? QRect(0, 0, kPictureSize, kPictureSize) : QRect(0, 1, kPictureSize, 18);
    p.drawText(textRect, Qt::AlignCenter, label);
    if (arrow != 0) {
        QPainterPath path;
        const double cx = kPictureSize / 2.0;
        if (arrow > 0) {
            path.moveTo(cx, 19);
            path.lineTo(cx + 7, 28);
            path.lineTo(cx - 7, 28);
        } else {
            path.moveTo(cx - 7, 20);
            path.lineTo(cx + 7, 20);
            path.lineTo(cx, 29);
        }
        path.closeSubpath();
        p.fillPath(path, Qt::white);
    }
    return pm;
}

// The labels stay hidden; they only keep the pixmaps that SGNormsDrawCell paints into the header.
QLabel* pictureLabel(QWidget* parent, const char* name, const QPixmap& pm) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setPixmap(pm);
    l->setFixedSize(kPictureSize, kPictureSize);
    l->setVisible(false);
    return l;
}

// Control characters below 0x20 (Backspace, Enter, Tab, Escape), Delete and keys whose text is
// empty or longer than one character are not typed characters.
bool isTypedCharacter(const QKeyEvent* ke) {
    const QString t = ke->text();
    return t.size() == 1 && t.at(0).unicode() >= 0x20 && t.at(0).unicode() != 0x7f;
}

// Applies the grid's key filter to key presses of the grid and of its cell editor.
class TNormsKeyFilter : public QObject {
public:
    TNormsKeyFilter(TMainFormNorms& part, QObject* parent) : QObject(parent), m_part(part) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        if (!isTypedCharacter(ke))
            return false; // navigation, Enter, Escape, Backspace and shortcuts work as usual
        const QChar typed = ke->text().at(0);
        QChar key = typed;
        // A null key drops the press, an unchanged key lets it through, and a changed key replaces
        // the event.
        m_part.SGNormsKeyPress(key);
        if (key.isNull())
            return true;
        if (key == typed)
            return false;
        const int code = key == QLatin1Char(',') ? Qt::Key_Comma : key == QLatin1Char('.') ? Qt::Key_Period : 0;
        // The replacement passes this filter again; with a separator of '.' or ',' it maps to
        // itself. For example, with separator ',' a typed '.' sends a ',' press, which the second
        // pass delivers.
        QKeyEvent replaced(QEvent::KeyPress, code, ke->modifiers(), QString(key));
        QCoreApplication::sendEvent(watched, &replaced);
        return true;
    }

private:
    TMainFormNorms& m_part;
};
} // namespace

// The grid's header row: drawn by SGNormsDrawCell, 36 pixels high, a press is a click on row 0.
class TNormsGridHeader : public QHeaderView {
public:
    TNormsGridHeader(TMainFormNorms& part, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), m_part(part) {
        setSectionsClickable(false);
        setHighlightSections(false);
    }
    QSize sizeHint() const override { return QSize(QHeaderView::sizeHint().width(), kHeaderHeight); }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        m_part.SGNormsDrawCell(*painter, logicalIndex, 0, rect);
        painter->restore();
    }
    void mousePressEvent(QMouseEvent* e) override {
        const int x = e->position().toPoint().x();
        const int section = logicalIndexAt(x);
        // Measured before the base handler starts any drag: a press on an edge while widths are
        // Interactive resizes and does not switch. Once SGNormsMouseDown sets Fixed, every left
        // press counts.
        const bool resizing = section >= 0 && sectionResizeMode(section) == QHeaderView::Interactive && onEdge(x);
        QHeaderView::mousePressEvent(e);
        if (e->button() == Qt::LeftButton && section >= 0 && !resizing) {
            auto& form = static_cast<TMainForm&>(m_part);
            form.guarded([this, section] { m_part.SGNormsMouseDown(section, 0); });
        }
    }

private:
    // A press this close to a section boundary drags the boundary while column sizing is allowed.
    bool onEdge(int x) const {
        const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
        const int section = logicalIndexAt(x);
        const int start = sectionViewportPosition(section);
        // The first visual section has no boundary to its left, so only its right edge counts.
        return (x < start + grip && visualIndex(section) > 0) || x >= start + sectionSize(section) - grip;
    }
    TMainFormNorms& m_part;
};

// Cell editors of the grid: the key filter on every editor, the edit check on every change.
class TNormsGridDelegate : public QStyledItemDelegate {
public:
    TNormsGridDelegate(TMainFormNorms& part, QObject* keyFilter, QObject* parent)
        : QStyledItemDelegate(parent), m_part(part), m_keyFilter(keyFilter) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // Only QLineEdit editors get the key filter and the textEdited check.
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->installEventFilter(m_keyFilter);
            const int col = index.column();
            const int row = index.row();
            // textEdited fires for user edits, not for text set in code. col and row are copied so
            // that the check sees the cell the editor was opened for.
            QObject::connect(edit, &QLineEdit::textEdited, edit, [this, col, row](const QString& text) {
                mainForm().guarded([this, col, row, text] { m_part.SGNormsSetEditText(col, row, text); });
            });
            // commitOpenEditor finishes the newest editor. The QPointer turns null once that
            // editor is destroyed; it is mutable because createEditor is const.
            m_editor = edit;
        }
        return w;
    }

    /// Writes an open editor's text into its cell and closes it.
    void commitOpenEditor() {
        if (QLineEdit* edit = m_editor.data()) {
            // Cleared before the signals so that a repeated call does nothing.
            m_editor.clear();
            emit commitData(edit);
            emit closeEditor(edit, QAbstractItemDelegate::NoHint);
        }
    }

private:
    TMainForm& mainForm() const { return static_cast<TMainForm&>(m_part); }
    TMainFormNorms& m_part;
    QObject* m_keyFilter;
    mutable QPointer<QLineEdit> m_editor;
};

TMainForm& TMainFormNorms::mf() { return static_cast<TMainForm&>(*this); }
const TMainForm& TMainFormNorms::mf() const { return static_cast<const TMainForm&>(*this); }

void TMainFormNorms::SetupNormsUi() {
    TCategoryPanel* panel = mf().CategPanelNorms;
    QWidget* content = panel->content();

    auto* bar = new QWidget(content);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(0, 0, 0, 0);
    BtnClrNorms = new QPushButton(QStringLiteral("Clear"), bar);
    BtnClrNorms->setObjectName(QStringLiteral("BtnClrNorms"));
    bl->addWidget(BtnClrNorms);
    bl->addStretch(1);

    const QColor unitColour(0x2f, 0x6f, 0xb5), male(0x2a, 0x7f, 0xd4), female(0xc8, 0x3c, 0x7a),
        child(0x3a, 0x9a, 0x4a);
    ImSI = pictureLabel(bar, "ImSI", headerPicture(unitColour, QStringLiteral("SI"), 0));
    ImSGS = pictureLabel(bar, "ImSGS", headerPicture(unitColour.darker(130), QStringLiteral("SGS"), 0));
    ImM2 = pictureLabel(bar, "ImM2", headerPicture(male, QStringLiteral("M"), -1));
    ImM1 = pictureLabel(bar, "ImM1", headerPicture(male, QStringLiteral("M"), 1));
    ImF2 = pictureLabel(bar, "ImF2", headerPicture(female, QStringLiteral("F"), -1));
    ImF1 = pictureLabel(bar, "ImF1", headerPicture(female, QStringLiteral("F"), 1));
    ImC2 = pictureLabel(bar, "ImC2", headerPicture(child, QStringLiteral("C"), -1));
    ImC1 = pictureLabel(bar, "ImC1", headerPicture(child, QStringLiteral("C"), 1));

    SGNorms = new QTableWidget(content);
    SGNorms->setObjectName(QStringLiteral("SGNorms"));
    m_normsHeader = new TNormsGridHeader(*this, SGNorms);
    SGNorms->setHorizontalHeader(m_normsHeader);
    SGNorms->verticalHeader()->setVisible(false);
    SGNorms->setSelectionMode(QAbstractItemView::SingleSelection);
    // No editing until SGNormsMouseDown sets triggers for a bound column.
    SGNorms->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGNorms->setMinimumHeight(240);
    // On the grid itself the filter sees a typed key before AnyKeyPressed can open an editor with
    // it; the delegate puts the same filter on each editor. The grid owns the filter as its
    // parent.
    auto* keyFilter = new TNormsKeyFilter(*this, SGNorms);
    SGNorms->installEventFilter(keyFilter);
    m_normsDelegate = new TNormsGridDelegate(*this, keyFilter, SGNorms);
    SGNorms->setItemDelegate(m_normsDelegate);

    panel->contentLayout()->addWidget(bar);
    panel->contentLayout()->addWidget(SGNorms, 1);

    mf().on(BtnClrNorms, &QPushButton::clicked, [this] { BtnClrNormsClick(); });
    // cellPressed gives row then column, while SGNormsMouseDown takes column then row. Row 0 is
    // hidden, so header presses arrive through TNormsGridHeader instead.
    QObject::connect(SGNorms, &QTableWidget::cellPressed, &mf(), [this](int row, int column) {
        mf().guarded([this, row, column] { SGNormsMouseDown(column, row); });
    });
    mf().on(panel, &TCategoryPanel::expanded, [this] { CategPanelNormsExpand(); });

    // The examination list's norm reload goes through the database tables.
    SetNormsLoader([](int SiOrSGS) { SetSGSorSINormsFromDB(SiOrSGS); });
}

void TMainFormNorms::LoadNormsAtStart() {
    TestCreateNormsTable();
    SetSGSorSINormsFromDB(CurSiSgs);
}

void TMainFormNorms::SetupNormsGrid() {
    // Needs SetupNormsUi first, since SGNorms and m_normsHeader must exist.
    SGNorms->setColumnCount(kNormGridColumns);
    SGNorms->setRowCount(kNormGridRows);
    SGNorms->setHorizontalHeaderLabels(QStringList(kNormGridColumns, QString()));
    for (int c = 0; c < kNormGridColumns; ++c)
        SGNorms->setColumnWidth(c, kColumnWidths[c]);
    SGNorms->setRowHeight(0, kHeaderHeight);
    // Row 0 is the grid's header row: its cells carry state, the header above the grid shows it.
    SGNorms->setRowHidden(0, true);
    // Widths stay draggable until the first press on a cell or the header.
    m_normsHeader->setSectionResizeMode(QHeaderView::Interactive);
    // The grid's state: NormsGridSystem reads it, and SGNormsDrawCell picks the SI or SGS picture
    // for "0" or "1".
    SetGridCell(SGNorms, 1, 0, QString::number(CurSiSgs));
    SetNormsFromNtoSG(CurSiSgs);
}

void TMainFormNorms::StoreNormsGrid() {
    const int s = NormsGridSystem();
    // Nothing is stored while any bound cell is invalid; those cells keep their marks.
    if (SetSGSorSINormsFromSGtoN(s) == 0)
        SaveNormsGrid(s);
}

bool TMainFormNorms::SaveNormsGrid(int SiOrSGS) {
    QList<int> unstored;
    SetSGSorSINormsToDB(SiOrSGS, &unstored);
    markUnstoredRows(unstored);
    return unstored.isEmpty();
}

void TMainFormNorms::markUnstoredRows(const QList<int>& ids) {
    // Ids are used directly as grid rows, so indicator n is row n of rows 1..140.
    for (int id : ids)
        for (int c = 2; c < kNormGridColumns; ++c)
            SetGridCell(SGNorms, c, id, QString::fromLatin1(kInvalidCellText));
}

// Text that is not a number reads as 0, i.e. SI.
int TMainFormNorms::NormsGridSystem() const { return GridCell(SGNorms, 1, 0).trimmed().toInt(); }

void TMainFormNorms::SetNormsFromNtoSG(int SiOrSGS) {
    TNormGridTexts cells;
    NormsToGridTexts(cells, SiOrSGS, CurLang);
    // Grows the grid, never shrinks it. Row 0 is not written, so cell (1,0) keeps the system shown
    // until the caller changes it.
    if (SGNorms->rowCount() < kNormGridRows)
        SGNorms->setRowCount(kNormGridRows);
    if (SGNorms->columnCount() < kNormGridColumns)
        SGNorms->setColumnCount(kNormGridColumns);
    const QBrush fixed = SGNorms->palette().brush(QPalette::Button);
    for (int r = 1; r < kNormGridRows; ++r)
        for (int c = 0; c < kNormGridColumns; ++c) {
            SetGridCell(SGNorms, c, r, cells[size_t(r)][size_t(c)]);
            // Column 0 is locked and gets the button colour.
            if (c == 0) {
                QTableWidgetItem* it = SGNorms->item(r, 0);
                it->setFlags(it->flags() & ~Qt::ItemIsEditable);
                it->setBackground(fixed);
            }
        }
}

int TMainFormNorms::SetSGSorSINormsFromSGtoN(int SiOrSGS) {
    Q_UNUSED(SiOrSGS);
    // Text still in an open editor is not yet in its cell, so the editor is committed first or
    // that text would be missed.
    commitNormsEdit();
    TNormGridTexts cells;
    for (int r = 1; r < kNormGridRows; ++r)
        for (int c = 2; c < kNormGridColumns; ++c)
            cells[size_t(r)][size_t(c)] = GridCell(SGNorms, c, r);
    // NormsFromGridTexts may rewrite texts, such as marking bad cells; only changed cells are
    // written back.
    const int result = NormsFromGridTexts(cells);
    for (int r = 1; r < kNormGridRows; ++r)
        for (int c = 2; c < kNormGridColumns; ++c)
            if (GridCell(SGNorms, c, r) != cells[size_t(r)][size_t(c)])
                SetGridCell(SGNorms, c, r, cells[size_t(r)][size_t(c)]);
    return result;
}

void TMainFormNorms::SGNormsKeyPress(QChar& Key) {
    if (Key == QLatin1Char('.') || Key == QLatin1Char(','))
        Key = platform::formatSettings().DecimalSeparator;
    else if (!(Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) && Key != QLatin1Char('\b'))
        Key = QChar();
}

void TMainFormNorms::SGNormsSetEditText(int ACol, int ARow, const QString& Value) {
    Q_UNUSED(ARow);
    // Columns 0 and 1 are not checked, and empty text passes, so a cell can be cleared.
    if (ACol > 1 && !Value.isEmpty() && !IsOsNumber(Value))
        platform::dialogs().beep();
}

void TMainFormNorms::SGNormsMouseDown(int ACol, int ARow) {
    if (ARow == 0) {
        const int shown = NormsGridSystem();
        // Both the read-back and the save must succeed before the other system is loaded. A
        // failure beeps and leaves the grid on the current system, with its bad or unstored cells
        // marked.
        if (SetSGSorSINormsFromSGtoN(shown) == 0 && SaveNormsGrid(shown)) {
            // Any value other than 0 switches to 0: 0 becomes 1, and 1 or 2 become 0.
            const int other = shown == 0 ? 1 : 0;
            SetSGSorSINormsFromDB(other);
            SetNormsFromNtoSG(other);
            SetGridCell(SGNorms, 1, 0, QString::number(other));
            // The header paints from cell (1,0), so it is repainted to show the new picture.
            m_normsHeader->viewport()->update();
        } else {
            platform::dialogs().beep();
        }
    }
    // Columns 0 and 1 never open an editor. Header presses set the triggers too, by the pressed
    // header column.
    SGNorms->setEditTriggers(ACol >= 2 ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed
                                       : QAbstractItemView::NoEditTriggers);
    // The first press fixes the column widths, and nothing here resets the flag.
    if (!m_normsClicked) {
        m_normsClicked = true;
        m_normsHeader->setSectionResizeMode(QHeaderView::Fixed);
    }
}

void TMainFormNorms::SGNormsDrawCell(QPainter& painter, int ACol, int ARow, const QRect& rect) {
    if (ARow != 0)
        return;
    painter.fillRect(rect, SGNorms->palette().brush(QPalette::Base));
    QLabel* picture = nullptr;
    switch (ACol) {
    case 1: {
        const QString shown = GridCell(SGNorms, 1, 0);
        picture = shown == QLatin1String("0") ? ImSI : shown == QLatin1String("1") ? ImSGS : nullptr;
        break;
    }
    case 2: picture = ImM2; break;
    case 3: picture = ImM1; break;
    case 4: picture = ImF2; break;
    case 5: picture = ImF1; break;
    case 6: picture = ImC2; break;
    case 7: picture = ImC1; break;
    default: break;
    }
    if (!picture)
        return;
    const QPixmap pm = picture->pixmap();
    // Centred across the column and 2 pixels from the top, which also centres the 32-pixel picture
    // in the 36-pixel header.
    const int left = rect.left() + (SGNorms->columnWidth(ACol) - pm.width()) / 2;
    painter.drawPixmap(left, rect.top() + 2, pm);
}

void TMainFormNorms::BtnClrNormsClick() {
    // The open editor is written into its cell and closed first, so that it does not stay open
    // over the reset grid.
    commitNormsEdit();
    const int s = NormsGridSystem();
    // The defaults of the system shown replace ParNorm and are then written to its table.
    SetSGSorSINorms(s);
    QList<int> unstored;
    SetSGSorSINormsToDB(s, &unstored);
    SetNormsFromNtoSG(s);
    // Marked after the refill, because the refill would overwrite the marks.
    markUnstoredRows(unstored);
}

void TMainFormNorms::CategPanelNormsExpand() {
    TMainForm& f = mf();
    for (TCategoryPanel* p : {f.CategoryPanel1, f.CategoryPanel2, f.CategoryPanel4, f.CategPanelIzbrParSet})
        p->collapse();
    // The layout is activated first so that the heights measured below are current.
    if (QWidget* inner = f.CategPanelNorms->parentWidget(); inner && inner->layout())
        inner->layout()->activate();
    // header is the panel's height outside its content. The content then fills from the panel's
    // top to the bottom of TabShProper, never below 0.
    const int header = f.CategPanelNorms->height() - f.CategPanelNorms->content()->height();
    const int height = f.TabShProper->height() - f.CategPanelNorms->y();
    f.CategPanelNorms->content()->setMinimumHeight(std::max(0, height - std::max(0, header)));
    f.CategPGr->verticalScrollBar()->setValue(0);
    // The one-pixel grow and shrink send two resize events through the window and leave its size
    // as it was.
    f.resize(f.width() + 1, f.height());
    f.resize(f.width() - 1, f.height());
}

void TMainFormNorms::commitNormsEdit() {
    // Null until SetupNormsUi creates the delegate.
    if (m_normsDelegate)
        m_normsDelegate->commitOpenEditor();
}
