/*
 * Supplies tool bar pictures from a resource bundle registered on first use, and picture-only tool
 * buttons. It also holds a standalone horizontal header that owns its item model, and
 * column-then-row text access for QTableWidget whose writes grow the grid. Finally, a collapsible
 * panel whose caption button toggles the content's visibility, minimum height and arrow.
 */
#include "app/gui/Widgets.h"

#include <QFont>

// The pictures live in this static library: its resources are registered by hand before the first use.
static void initToolbarResources() { Q_INIT_RESOURCE(toolbar); }

QIcon ToolPicture(const char* name) {
    // A function-local static is initialised once, even under concurrent first calls, so
    // registration always precedes the first icon lookup.
    static const bool loaded = (initToolbarResources(), true);
    Q_UNUSED(loaded);
    if (!name || !*name)
        return {};
    // A name "x" gives ":/toolbar/x.png"; a missing file yields a null icon.
    return QIcon(QStringLiteral(":/toolbar/") + QLatin1String(name) + QStringLiteral(".png"));
}

QToolButton* PictureToolButton(QWidget* parent, const char* objectName, const char* picture) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setIcon(ToolPicture(picture));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    return b;
}

THeaderControl::THeaderControl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // The header shows this member model's column headers, and the model lives exactly as long as
    // the header.
    setModel(&m_model);
    setSectionResizeMode(QHeaderView::Interactive);
    setStretchLastSection(false);
    setSectionsClickable(true);
    // One text line tall: the grid under a header takes the rest of its box.
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    setSizePolicy(policy);
}

void THeaderControl::setSections(const QStringList& texts, const QList<int>& widths) {
    // Clearing drops the old sections. Widths past the texts are ignored, and texts past the
    // widths keep the default size: three texts with two widths leave the third at its default.
    m_model.clear();
    m_model.setColumnCount(int(texts.size()));
    for (int i = 0; i < texts.size(); ++i) {
        m_model.setHorizontalHeaderItem(i, new QStandardItem(texts.at(i)));
        if (i < widths.size())
            resizeSection(i, widths.at(i));
    }
}

void THeaderControl::setSectionText(int section, const QString& text) {
    if (section < 0 || section >= m_model.columnCount())
        return;
    // Out-of-range sections are ignored rather than added.
    m_model.setHorizontalHeaderItem(section, new QStandardItem(text));
}

QString THeaderControl::sectionText(int section) const {
    const QStandardItem* it = m_model.horizontalHeaderItem(section);
    return it ? it->text() : QString();
}

QSize THeaderControl::minimumSizeHint() const {
    // The width comes from the base class and the height from sizeHint, so the header stays one
    // text line tall.
    return QSize(QHeaderView::minimumSizeHint().width(), sizeHint().height());
}

void THeaderControl::setBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

// Arguments go column first, unlike QTableWidget's row-first calls. A null grid, a position out of
// range or a cell without an item all read as empty.
QString GridCell(const QTableWidget* grid, int col, int row) {
    if (!grid || col < 0 || row < 0 || col >= grid->columnCount() || row >= grid->rowCount())
        return {};
    const QTableWidgetItem* it = grid->item(row, col);
    return it ? it->text() : QString();
}

// A negative position is ignored; writing column 5 on a 3-column grid grows it to 6 columns.
void SetGridCell(QTableWidget* grid, int col, int row, const QString& text) {
    if (!grid || col < 0 || row < 0)
        return;
    if (col >= grid->columnCount())
        grid->setColumnCount(col + 1);
    if (row >= grid->rowCount())
        grid->setRowCount(row + 1);
    // An existing item is reused, so only its text changes.
    QTableWidgetItem* it = grid->item(row, col);
    if (!it)
        grid->setItem(row, col, new QTableWidgetItem(text));
    else
        it->setText(text);
}

// Starts collapsed: hidden content and a right arrow match m_collapsed being true.
TCategoryPanel::TCategoryPanel(const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent), m_header(new QToolButton(this)), m_content(new QWidget(this)),
      m_layout(new QVBoxLayout(m_content)) {
    setObjectName(objectName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header->setObjectName(objectName + QStringLiteral("Header"));
    m_header->setText(caption);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setArrowType(Qt::RightArrow);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setAutoRaise(true);
    QFont f = m_header->font();
    f.setBold(true);
    m_header->setFont(f);
    outer->addWidget(m_header);
    outer->addWidget(m_content);
    m_content->setVisible(false);
    connect(m_header, &QToolButton::clicked, this, [this] { setCollapsed(!m_collapsed); });
}

void TCategoryPanel::setExpandedMinimumHeight(int height) {
    m_expandedMinimumHeight = height;
    // A closed panel keeps minimum height 0; the stored height takes effect when it opens.
    if (!m_collapsed)
        setMinimumHeight(height);
}

void TCategoryPanel::setCaption(const QString& caption) { m_header->setText(caption); }
QString TCategoryPanel::caption() const { return m_header->text(); }

void TCategoryPanel::setCollapsed(bool collapsed) {
    // Setting the current state again emits nothing.
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    m_content->setVisible(!collapsed);
    setMinimumHeight(collapsed ? 0 : m_expandedMinimumHeight);
    m_header->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    // collapsedChanged fires on every change; expanded fires only on opening.
    emit collapsedChanged(collapsed);
    if (!collapsed)
        emit expanded();
}
