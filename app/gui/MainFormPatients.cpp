/*
 * Builds and runs the patients side of the main window: the date filter, patient tree, examination
 * list, their context menus, the tab order, and every handler, each connected through guarded().
 * The tree is rebuilt from patients:: queries with groups at the top level; a group's patients are
 * loaded on its first click, while a search or date filter puts its hits at the top level
 * (m_treeHoldsHits). Selecting exactly one patient makes it current (sCurUser*, iCurUserID,
 * iCurUserSex) and refills the examination list, whose entries map by index to ExamIDList. Opening
 * an entry fills the 14-row summary and CurrentExam, then the norms and the print page.
 * m_shownNode, m_shownCount and m_shownExam record the selection last acted on, so that a right
 * click or a key can catch up with it, and m_openAfterRun defers an open that comes during a
 * measurement.
 */
#include "app/gui/MainForm.h"
#include "catalogue/Norms.h"

#include "app/Database.h"
#include "app/Patients.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/AboutForm.h"
#include "app/gui/AddPatientForm.h"
#include "app/gui/GroopForm.h"
#include "app/gui/MegreForm.h"
#include "app/gui/PatientsUi.h"
#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "platform/TextRules.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>
#include <functional>

namespace {
// Key and focus events of the tree and the search box, routed to the part's handlers.
class TPatientsEvents : public QObject {
public:
    // Parented to the form, so Qt deletes the filter with the window; one instance watches four
    // widgets.
    explicit TPatientsEvents(TMainForm* form) : QObject(form), m_form(form) {}
    // Always lets the watched widget handle the event as well, except for Ctrl navigation keys in
    // the examination list. Auto-repeated key releases are skipped, so a held key runs its handler
    // once, on the real release.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_form->TreeView && e->type() == QEvent::KeyRelease) {
            if (!static_cast<QKeyEvent*>(e)->isAutoRepeat())
                m_form->guarded([this] { m_form->TreeViewKeyUp(); });
        } else if (watched == m_form->TreeExam && e->type() == QEvent::KeyPress) {
            return examListKeyPress(static_cast<QKeyEvent*>(e));
        } else if (watched == m_form->TreeExam && e->type() == QEvent::KeyRelease) {
            if (!static_cast<QKeyEvent*>(e)->isAutoRepeat())
                m_form->guarded([this] { m_form->TreeExamKeyUp(); });
        } else if (watched == m_form->LabelUserName && e->type() == QEvent::Resize) {
            // Re-elided on every resize so the shown name follows the label's width; this call is
            // not wrapped in guarded().
            m_form->ElidePatientLabel();
        } else if (watched == m_form->EditFind) {
            if (e->type() == QEvent::FocusIn)
                m_form->guarded([this] { m_form->EditFindEnter(); });
            else if (e->type() == QEvent::FocusOut)
                m_form->guarded([this] { m_form->EditFindExit(); });
            else if (e->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(e)->isAutoRepeat())
                m_form->guarded([this] { m_form->EditFindKeyUp(); });
        }
        return false;
    }

private:
    // With Ctrl the list's navigation keys would move the current entry without selecting it, so that
    // the entry shown as current and the one opened part ways: they move as without Ctrl.
    bool examListKeyPress(QKeyEvent* e) {
        if (!(e->modifiers() & Qt::ControlModifier))
            return false;
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Space:
            break;
        default:
            return false;
        }
        // Same type, key, text, repeat flag and count as the original, with only the Ctrl bit
        // removed from the modifiers.
        QKeyEvent plain(e->type(), e->key(), e->modifiers() & ~Qt::ControlModifier, e->text(), e->isAutoRepeat(),
                        ushort(e->count()));
        QApplication::sendEvent(m_form->TreeExam, &plain);
        return true;
    }

    TMainForm* m_form;
};

// Draws the current patient of the tree bold, underlined and black.
// A shortened node shows its whole text as its tooltip.
class TTreeDrawDelegate : public TElidedTipDelegate {
public:
    // Installed on TreeView only; the form pointer is kept to ask TreeViewCustomDrawItem about
    // each row.
    TTreeDrawDelegate(TMainForm* form) : TElidedTipDelegate(form->TreeView), m_form(form) {}

protected:
    // The base delegate prepares the option first, and the font is changed only for the row that
    // TreeViewCustomDrawItem accepts. Both Text and HighlightedText are set to black so the text
    // stays black on the selection highlight.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        TElidedTipDelegate::initStyleOption(option, index);
        const QTreeWidgetItem* node = m_form->TreeView->itemFromIndex(index);
        if (!m_form->TreeViewCustomDrawItem(node, option->state & QStyle::State_Selected))
            return;
        option->font.setBold(true);
        option->font.setUnderline(true);
        option->palette.setColor(QPalette::Text, Qt::black);
        option->palette.setColor(QPalette::HighlightedText, Qt::black);
    }

private:
    TMainForm* m_form;
};

// Group node with image 2; gID 0 is passed to GroupNodeText as the flag of the node for patients
// without a group.
TTreeNode* groupNode(const GroopData& g) {
    auto* node = new TTreeNode(g);
    node->setText(0, patients::GroupNodeText(g.gName, g.gUserCount, g.gID == 0));
    SetItemImage(node, 2);
    return node;
}

// GorU 1 marks the record as a patient; the node's image index is the patient's sex value.
TTreeNode* patientNode(const patients::PatientRow& p) {
    NodeData d;
    d.GorU = 1;
    d.ID = p.id;
    d.Sex = p.sex;
    d.Name = p.name;
    d.ExtId = p.extId;
    auto* node = new TTreeNode(std::move(d));
    node->setText(0, patients::PatientNodeText(p.name, p.extId));
    SetItemImage(node, p.sex);
    return node;
}

// True only at depth one, meaning a patient under a group node. Example: a group node or a
// top-level search hit gives false, and a patient loaded under a group gives true.
bool isChildNode(const QTreeWidgetItem* node) { return node && node->parent() && !node->parent()->parent(); }

// The ID of a patient node or of a group node, or -1 for a node that is neither;
// SelectPatientByIds compares it with both group and patient IDs.
int secondField(QTreeWidgetItem* node) {
    if (const NodeData* p = PatientRecord(node))
        return p->ID;
    if (const GroopData* g = GroopRecord(node))
        return g->gID;
    return -1;
}

// Two decimals with the locale's decimal separator, for example 3.5 becomes "3.50", or "3,50"
// where the separator is a comma.
QString fixed2(double v) {
    QString s = QString::number(v, 'f', 2);
    s.replace(QLatin1Char('.'), platform::formatSettings().DecimalSeparator);
    return s;
}

QToolButton* filterButton(QWidget* parent, const char* name, const char* picture) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(PatientPicture(picture));
    b->setAutoRaise(true);
    return b;
}
} // namespace

// Valid only because each TMainFormPatients here is the base of a TMainForm, as the header's
// inheritance list makes it.
TMainForm& TMainFormPatients::mf() { return static_cast<TMainForm&>(*this); }
const TMainForm& TMainFormPatients::mf() const { return static_cast<const TMainForm&>(*this); }

// ---------------------------------------------------------------------------------------------
// Set-up

void TMainFormPatients::SetupPatientsUi() {
    // Uses the main page's widgets through f, and the header starts every one of those pointers as
    // nullptr, so those widgets must already exist when this runs.
    TMainForm& f = mf();
    m_events = new TPatientsEvents(&f);

    // Date filter above the tree.
    PanelFilter = new QWidget(f.GroupBoxTree);
    PanelFilter->setObjectName(QStringLiteral("PanelFilter"));
    auto* pl = new QGridLayout(PanelFilter);
    pl->setContentsMargins(0, 0, 0, 0);
    LabelFilter = new QLabel(PanelFilter);
    LabelFilter->setObjectName(QStringLiteral("LabelFilter"));
    RBtnDay = new QRadioButton(PanelFilter);
    RBtnDay->setObjectName(QStringLiteral("RBtnDay"));
    // Day mode is the default, matching the Till picker being disabled below; BtnFilterClick takes
    // period mode from whether Till is enabled.
    RBtnDay->setChecked(true);
    RBtnPreriod = new QRadioButton(PanelFilter);
    RBtnPreriod->setObjectName(QStringLiteral("RBtnPreriod"));
    auto picker = [&](const char* name) {
        auto* d = new QDateEdit(PanelFilter);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(platform::formatSettings().ShortDateFormat);
        return d;
    };
    DateTimeFilterPacientsFrom = picker("DateTimeFilterPacientsFrom");
    DateTimeFilterPacientsTill = picker("DateTimeFilterPacientsTill");
    DateTimeFilterPacientsTill->setEnabled(false);
    BtnFilter = filterButton(PanelFilter, "BtnFilter", "filter");
    BtnCancelFilter = filterButton(PanelFilter, "BtnCancelFilter", "filter-cancel");
    // The caption has a line of its own: in some languages it is too long to share one with the radio
    // buttons at the window's smallest size.
    pl->addWidget(LabelFilter, 0, 0, 1, 6);
    // The caption spans all six columns; row 1 holds the two radio buttons at two columns each,
    // and row 2 holds the two dates and the two filter buttons in columns 4 and 5.
    pl->addWidget(RBtnDay, 1, 0, 1, 2);
    pl->addWidget(RBtnPreriod, 1, 2, 1, 2);
    pl->addWidget(DateTimeFilterPacientsFrom, 2, 0, 1, 2);
    pl->addWidget(DateTimeFilterPacientsTill, 2, 2, 1, 2);
    pl->addWidget(BtnFilter, 2, 4);
    pl->addWidget(BtnCancelFilter, 2, 5);
    f.GroupBoxTreeLayout->insertWidget(0, PanelFilter);

    // Patient tree.
    f.TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    f.TreeView->setItemDelegate(new TTreeDrawDelegate(&f));
    f.TreeView->setIconSize(QSize(16, 16));
    // Every node is one line with a 16-pixel image: the view need not measure ten thousand hits one by one.
    f.TreeView->setUniformRowHeights(true);
    f.TreeView->installEventFilter(m_events);
    // Right clicks then emit customContextMenuRequested, which the contextMenu helper below turns
    // into a popup.
    f.TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    PopMenuTree = new QMenu(&f);
    PopMenuTree->setObjectName(QStringLiteral("PopMenuTree"));
    auto action = [](QMenu* menu, const char* name, const char* text) {
        QAction* a = menu->addAction(QString::fromLatin1(text));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    TreeAdd_ = action(PopMenuTree, "TreeAdd_", "Add");
    TreeEdit_ = action(PopMenuTree, "TreeEdit_", "Edit");
    TreeDelete_ = action(PopMenuTree, "TreeDelete_", "Delete");
    PopMenuTree->addSeparator();
    TreeMegre_ = action(PopMenuTree, "TreeMegre_", "Megre");

    // Examination list.
    f.TreeExam->setSelectionMode(QAbstractItemView::ExtendedSelection);
    f.TreeExam->setEditTriggers(QAbstractItemView::NoEditTriggers);
    f.TreeExam->setIconSize(QSize(16, 16));
    f.TreeExam->setContextMenuPolicy(Qt::CustomContextMenu);
    PopMenuExam = new QMenu(&f);
    PopMenuExam->setObjectName(QStringLiteral("PopMenuExam"));
    ExamAdd_ = action(PopMenuExam, "ExamAdd_", "Add");
    PopMenuExam->addSeparator();
    ExamDelete_ = action(PopMenuExam, "ExamDelete_", "Delete");
    PopMenuExam->addSeparator();
    ExamWWW_SGS = action(PopMenuExam, "ExamWWW_SGS", "SGS");
    ExamWWW_SI = action(PopMenuExam, "ExamWWW_SI", "SI");

    // Names are shown as typed, never as markup. A long name is shortened to the label's width (the whole
    // name in its tooltip) and never widens the page.
    f.LabelUserName->setTextFormat(Qt::PlainText);
    f.LabelUserName->setSizePolicy(QSizePolicy::Ignored, f.LabelUserName->sizePolicy().verticalPolicy());
    f.LabelUserName->installEventFilter(m_events);
    f.TreeExam->installEventFilter(m_events);

    // Search box.
    f.EditFind->installEventFilter(m_events);

    // Summary grid: Tab leaves it like any other control, it never walks its cells.
    f.StrGridPar->setTabKeyNavigation(false);

    // Tab follows the page as it is read: the search box and the tool bar, the date filter above the tree,
    // the tree, the examination list, the summary.
    QList<QWidget*> order{f.EditFind};
    // Only the tool bar's direct child buttons join the chain, in the order findChildren returns
    // them.
    for (QToolButton* b : f.ToolBarMain->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        order << b;
    order << RBtnDay << RBtnPreriod << DateTimeFilterPacientsFrom << DateTimeFilterPacientsTill << BtnFilter
          << BtnCancelFilter << f.TreeView << f.TreeExam << f.StrGridPar;
    // setTabOrder(a, b) makes b follow a, so a chain of n widgets takes n - 1 calls over
    // consecutive pairs.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // Handlers.
    f.on(f.TreeView, &QTreeWidget::itemClicked, [this] { TreeViewClick(); });
    // The delegate draws bold only while exactly one row is selected, so any selection change can
    // restyle other rows and the whole viewport is repainted. The viewport is the connection's
    // context object.
    QObject::connect(f.TreeView, &QTreeWidget::itemSelectionChanged, f.TreeView->viewport(),
                     [&f] { f.TreeView->viewport()->update(); });
    // The menu acts on what the operator right-clicked (the right press selected it without a click) and
    // opens where the click was.
    auto contextMenu = [&f](QTreeWidget* view, std::function<void()> prepare, QMenu* menu) {
        // prepare runs before popup, so the menu's enabled commands reflect the node or entry
        // under the click.
        QObject::connect(view, &QWidget::customContextMenuRequested, &f, [&f, view, prepare, menu](const QPoint& pos) {
            f.guarded([=] {
                prepare();
                menu->popup(view->viewport()->mapToGlobal(pos));
            });
        });
    };
    // The tree is brought in line with the right-clicked node first, so that the current-patient
    // fields PopMenuTreePopup checks are up to date.
    contextMenu(f.TreeView, [this] {
        syncTreeSelection();
        PopMenuTreePopup();
    }, PopMenuTree);
    f.on(f.TreeExam, &QTreeWidget::itemClicked, [this] { TreeExamClick(); });
    f.on(f.TreeExam, &QTreeWidget::itemDoubleClicked, [this] { TreeExamDblClick(); });
    contextMenu(f.TreeExam, [this] {
        syncExamSelection();
        PopMenuExamPopup();
    }, PopMenuExam);
    f.on(f.ToolBtnRefr, &QToolButton::clicked, [this] { ToolBtnRefrClick(); });
    f.on(f.ToolBtnGroop, &QToolButton::clicked, [this] { ToolBtnGroopClick(); });
    f.on(f.ToolBtnAdd, &QToolButton::clicked, [this] { ToolBtnAddClick(); });
    f.on(TreeAdd_, &QAction::triggered, [this] { ToolBtnAddClick(); });
    f.on(f.ToolBtnEdit, &QToolButton::clicked, [this] { ToolBtnEditClick(); });
    f.on(TreeEdit_, &QAction::triggered, [this] { ToolBtnEditClick(); });
    f.on(f.ToolBtnDel, &QToolButton::clicked, [this] { ToolBtnDelClick(); });
    f.on(TreeDelete_, &QAction::triggered, [this] { ToolBtnDelClick(); });
    f.on(f.ToolBtnMegre, &QToolButton::clicked, [this] { ToolBtnMegreClick(); });
    f.on(TreeMegre_, &QAction::triggered, [this] { ToolBtnMegreClick(); });
    f.on(f.ToolBtnDelExam, &QToolButton::clicked, [this] { ToolBtnDelExamClick(); });
    f.on(ExamDelete_, &QAction::triggered, [this] { ToolBtnDelExamClick(); });
    // The menu's Add passes true to StartNewExam; the double click on the first entry passes
    // false.
    f.on(ExamAdd_, &QAction::triggered, [&f] { f.StartNewExam(true); });
    // ExamWWWClick takes 1 for the SGS command and 0 for the SI command.
    f.on(ExamWWW_SGS, &QAction::triggered, [&f] { f.ExamWWWClick(1); });
    f.on(ExamWWW_SI, &QAction::triggered, [&f] { f.ExamWWWClick(0); });
    f.on(RBtnDay, &QRadioButton::clicked, [this] { RBtnDayClick(); });
    f.on(RBtnPreriod, &QRadioButton::clicked, [this] { RBtnPreriodClick(); });
    f.on(BtnFilter, &QToolButton::clicked, [this] { BtnFilterClick(); });
    f.on(BtnCancelFilter, &QToolButton::clicked, [this] { BtnCancelFilterClick(); });
    f.on(f.About_, &QAction::triggered, [this] { About_Click(); });
}

void TMainFormPatients::InitDateFilterToday() {
    DateTimeFilterPacientsFrom->setDate(QDate::currentDate());
    DateTimeFilterPacientsTill->setDate(QDate::currentDate());
}

// ---------------------------------------------------------------------------------------------
// Shared pieces

void TMainFormPatients::setTreeCaption() {
    // Example: with iUserCount 12 the title is Mess(39) followed by " (12):".
    mf().GroupBoxTree->setTitle(Mess(39) + QStringLiteral(" (%1):").arg(iUserCount));
}

// Clears only the current patient: -1 marks no ID and no sex, while the examination list and the
// print page are left as they are.
void TMainFormPatients::resetSelection() {
    sCurUserFIO.clear();
    sCurUserName.clear();
    sCurUserExtID.clear();
    sCurGroopName.clear();
    ShowPatientLabel(QString());
    iCurUserID = -1;
    iCurUserSex = -1;
}

// Unlike resetSelection, this also empties the examination list and leaves a single blank summary
// row.
void TMainFormPatients::clearPatient() {
    resetSelection();
    RefreshExam(false);
    summaryOneEmptyRow();
}

void TMainFormPatients::ShowPatientLabel(const QString& name) {
    // The label shows the name folded onto one line, while the tooltip keeps the name exactly as
    // given.
    m_labelName = platform::oneLine(name);
    mf().LabelUserName->setToolTip(name);
    ElidePatientLabel();
}

void TMainFormPatients::ElidePatientLabel() {
    QLabel* label = mf().LabelUserName;
    const QFontMetrics fm = label->fontMetrics();
    // Margins on both sides are removed, and the width is never negative.
    const int width = std::max(0, label->contentsRect().width() - 2 * label->margin());
    QString shown = fm.elidedText(m_labelName, Qt::ElideRight, width);
    // Mixed-direction text can come out a few pixels wider than asked; shorten it by what is over.
    for (int room = width; room > 0 && fm.horizontalAdvance(shown) > width;) {
        room -= fm.horizontalAdvance(shown) - width;
        shown = fm.elidedText(m_labelName, Qt::ElideRight, std::max(0, room));
    }
    label->setText(shown);
}

// Leaves exactly one visible row with both cells empty; openExam hides row 12, and row 0 is
// unhidden here explicitly.
void TMainFormPatients::summaryOneEmptyRow() {
    QTableWidget* g = mf().StrGridPar;
    g->clearContents();
    g->setRowCount(1);
    g->setRowHidden(0, false);
    SetGridCell(g, 0, 0, QString());
    SetGridCell(g, 1, 0, QString());
}

// Does nothing before BizyForm exists. A negative maximum is clamped to 0, and the bar is centred
// on the main window. repaint draws at once because the loops that follow run without returning to
// the event loop.
void TMainFormPatients::showBusy(int maximum) {
    TBizyForm* b = mf().BizyForm;
    if (!b)
        return;
    b->ProgrBar->setRange(0, std::max(0, maximum));
    b->ProgrBar->setValue(0);
    const QRect r = mf().geometry();
    b->move(r.center() - QPoint(b->width() / 2, b->height() / 2));
    b->show();
    b->repaint();
}

void TMainFormPatients::stepBusy(int position) {
    TBizyForm* b = mf().BizyForm;
    if (!b)
        return;
    b->ProgrBar->setValue(position);
    // A repaint now and then keeps the bar moving without slowing the loop.
    const int every = std::max(1, b->ProgrBar->maximum() / 50);
    if (position % every == 0 && b->isVisible())
        b->ProgrBar->repaint();
}

void TMainFormPatients::hideBusy() {
    TBizyForm* b = mf().BizyForm;
    if (!b)
        return;
    b->ProgrBar->setValue(0);
    b->hide();
}

void TMainFormPatients::callChangeNorms() {
    // The norms of the examination's unit system, before its results are shown against them.
    ChangeNorms();
}

// ---------------------------------------------------------------------------------------------
// Patient tree

void TMainFormPatients::FreeTreeRecords() {
    // clear deletes every item, so any NodeData or GroopData pointer into the old tree is gone
    // after this call.
    mf().TreeView->clear();
    // A rebuilt tree has nothing selected and leaves the current patient as it was.
    m_shownNode = nullptr;
    m_shownCount = 0;
}

// Example: a right click on a node that was never clicked changes the selected node, so
// TreeViewClick runs before the menu opens. The selection count is compared too, to catch a change
// in a multi-selection.
void TMainFormPatients::syncTreeSelection() {
    if (SelectedTreeNode() != m_shownNode || mf().TreeView->selectedItems().size() != m_shownCount)
        TreeViewClick();
}

void TMainFormPatients::syncExamSelection() {
    // An entry reached by a key or a right press is opened without the deletion question.
    if (SelectedExamIndex() != m_shownExam)
        openExam(false);
}

// The print page and the patient label are cleared before the tree is freed. m_treeHoldsHits is
// set false, so a later delete counts against the full total.
void TMainFormPatients::RefreshTree() {
    TMainForm& f = mf();
    ShowPatientLabel(QString());
    f.ClearPrint(true);
    FreeTreeRecords();
    m_treeHoldsHits = false;
    const patients::TreeTotals totals = patients::CountTreeTotals();
    iUserCount = totals.users;
    setTreeCaption();
    // The bar's range is the number of groups, and the extra node for ungrouped patients steps it
    // to that final value.
    showBusy(totals.groups);
    try {
        int position = 0;
        patients::ForEachGroupWithCount([&](const patients::GroupRow& row) {
            GroopData g;
            g.GorU = 0;
            g.gID = row.id;
            g.gName = row.name;
            g.gUserCount = row.count;
            g.bProcessed = false;
            f.TreeView->addTopLevelItem(groupNode(g));
            stepBusy(++position);
        });
        GroopData none;
        none.GorU = 0;
        none.gID = 0;
        none.gUserCount = patients::CountUngrouped();
        f.TreeView->addTopLevelItem(groupNode(none));
        stepBusy(totals.groups);
    } catch (...) {
        hideBusy();
        throw;
    }
    hideBusy();
}

// Prefers the current item when it is selected; otherwise it takes the first selected item, or
// nullptr when nothing is selected.
QTreeWidgetItem* TMainFormPatients::SelectedTreeNode() const {
    const QTreeWidget* t = mf().TreeView;
    QTreeWidgetItem* current = t->currentItem();
    if (current && current->isSelected())
        return current;
    const auto selected = t->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// The node must carry a patient record, because p is used unchecked. A top-level hit has no
// parent, so sCurGroopName becomes empty for it.
void TMainFormPatients::makeCurrentPatient(QTreeWidgetItem* node) {
    const NodeData* p = PatientRecord(node);
    sCurUserFIO = node->text(0);
    iCurUserID = p->ID;
    iCurUserSex = p->Sex;
    sCurUserName = p->Name;
    sCurUserExtID = p->ExtId;
    sCurGroopName = node->parent() ? node->parent()->text(0) : QString();
    mf().ClearPrint(true);
    RefreshExam(true);
    summaryOneEmptyRow();
    ShowPatientLabel(sCurUserFIO);
}

void TMainFormPatients::loadGroupPatients(QTreeWidgetItem* node, GroopData& g) {
    // The group is marked loaded before its patients are read, so later clicks on it never add the
    // children a second time.
    g.bProcessed = true;
    QList<QTreeWidgetItem*> children;
    for (const patients::PatientRow& p : patients::GroupPatients(g.gID))
        children << patientNode(p);
    node->addChildren(children);
    node->setExpanded(true);
}

// The current patient is dropped first, then the node and count are recorded for the sync checks.
// With nothing selected, the list and the print page are cleared. With several nodes selected or
// an unknown record kind, no patient is current.
void TMainFormPatients::TreeViewClick() {
    resetSelection();
    QTreeWidgetItem* node = SelectedTreeNode();
    m_shownNode = node;
    m_shownCount = int(mf().TreeView->selectedItems().size());
    if (!node) {
        RefreshExam(false);
        mf().ClearPrint(true);
        return;
    }
    if (mf().TreeView->selectedItems().size() != 1 || RecordKind(node) < 0)
        return;
    // A patient node becomes current even when it is a top-level search hit; a group node loads
    // its patients on its first click only.
    if (PatientRecord(node)) {
        makeCurrentPatient(node);
    } else if (GroopData* g = GroopRecord(node); g && !g->bProcessed) {
        loadGroupPatients(node, *g);
    }
    // Lets the pending repaints and the list refresh show before the handler returns.
    QCoreApplication::processEvents();
}

void TMainFormPatients::TreeViewKeyUp() {
    QTreeWidgetItem* node = SelectedTreeNode();
    m_shownNode = node;
    m_shownCount = int(mf().TreeView->selectedItems().size());
    resetSelection();
    // Unlike a click, a key makes a patient current only at depth one, so a top-level search hit
    // stays unselected, and a key never loads a group's children.
    if (isChildNode(node) && mf().TreeView->selectedItems().size() == 1 && PatientRecord(node)) {
        makeCurrentPatient(node);
        return;
    }
    RefreshExam(false);
    mf().ClearPrint(true);
    summaryOneEmptyRow();
}

bool TMainFormPatients::TreeViewCustomDrawItem(const QTreeWidgetItem* node, bool drawnSelected) const {
    // Example: one patient selected under a group is drawn bold; with two patients selected,
    // neither is bold, and a selected group is never bold.
    return drawnSelected && isChildNode(node) && mf().TreeView->selectionModel()->selectedRows().size() == 1;
}

void TMainFormPatients::PopMenuTreePopup() {
    // Edit and Delete need a current patient with a name and a positive ID; Merge needs at least
    // two selected nodes.
    const bool patient = !sCurUserFIO.isEmpty() && iCurUserID > 0;
    TreeAdd_->setEnabled(true);
    TreeEdit_->setEnabled(patient);
    TreeDelete_->setEnabled(patient);
    TreeMegre_->setEnabled(mf().TreeView->selectedItems().size() > 1);
}

void TMainFormPatients::ToolBtnDelClick() {
    TMainForm& f = mf();
    QTreeWidgetItem* node = SelectedTreeNode();
    // Acts on the selected node rather than the current patient, and only when that node carries a
    // patient record.
    const NodeData* p = PatientRecord(node);
    if (!p)
        return;
    if (platform::dialogs().messageBox(Mess(0) + platform::isolated(p->Name) + QLatin1Char('?'), Mess(1),
                                       platform::MsgButtons::OKCancel,
                                       platform::MsgIcon::Question) != platform::MsgResult::OK)
        return;
    patients::DeletePatient(p->ID);
    // The database-server button is enabled only once no patient remains in the database.
    f.ToolButtonServerDB->setEnabled(patients::UsersEmpty());
    // The caption counts every patient of the tree, or the patient hits of a search or filter: one fewer
    // when the deleted one was counted.
    if (!m_treeHoldsHits || !node->parent()) {
        // In hits mode only the top-level patient hits were counted. Example: deleting a patient
        // found by search lowers the count, while deleting one loaded under a found group leaves
        // it. The count never goes below 0.
        iUserCount = std::max(0, iUserCount - 1);
        setTreeCaption();
    }
    if (QTreeWidgetItem* parent = node->parent())
        if (GroopData* g = GroopRecord(parent)) {
            // The parent group's shown count follows the deletion.
            --g->gUserCount;
            parent->setText(0, patients::GroupNodeText(g->gName, g->gUserCount, g->gID == 0));
        }
    // Clearing the selection before the delete makes the following TreeViewClick find nothing
    // selected, so it clears the examination list and the print page.
    f.TreeView->clearSelection();
    delete node;
    TreeViewClick();
    RefreshExam(false);
}

void TMainFormPatients::ToolBtnRefrClick() {
    RefreshTree();
    TreeViewClick();
}

void TMainFormPatients::ShowPatientAfterDialog(int groopId, int userId) {
    RefreshTree();
    SelectPatientByIds(groopId, userId);
    // A patient the rebuilt tree does not show (its group or the patient itself is gone, say by another
    // program on the same database) is no longer current.
    const NodeData* shown = PatientRecord(SelectedTreeNode());
    if (!shown || shown->ID != userId || iCurUserID != userId)
        clearPatient();
}

// Searches every node in pre-order for the group; after RefreshTree only the top level exists, and
// groopId 0 finds the node for ungrouped patients. Clicking the group loads its children, which
// the second loop then searches. When the patient is not found, the group stays selected with no
// current patient.
void TMainFormPatients::SelectPatientByIds(int groopId, int userId) {
    QTreeWidget* t = mf().TreeView;
    QTreeWidgetItem* group = nullptr;
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if (secondField(*it) == groopId) {
            group = *it;
            break;
        }
    if (!group)
        return;
    t->setCurrentItem(group);
    TreeViewClick();
    for (int i = 0; i < group->childCount(); ++i)
        if (secondField(group->child(i)) == userId) {
            t->setCurrentItem(group->child(i));
            TreeViewClick();
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// Examination list and summary

void TMainFormPatients::clearShownExam() {
    TMainForm& f = mf();
    // Only a shown examination (ID above 0) has measurement data and a print page to clear. The
    // measurement page is re-initialised only while no measurement runs.
    const bool shown = iCurExamID > 0;
    iCurExamID = 0;
    CurrentExam.DateTimeText.clear();
    summaryOneEmptyRow();
    if (!shown)
        return;
    for (QString& m : CurrentExam.MesData)
        m.clear();
    f.ClearPrint(true);
    if (!f.MeasurementRunning())
        f.InitTemperPage();
}

void TMainFormPatients::RefreshExam(bool bUser) {
    QTreeWidget* list = mf().TreeExam;
    // The examination on show goes with the list it was opened from: the summary, the results and the
    // measurement page no longer show it.
    clearShownExam();
    list->clear();
    ExamIDList.clear();
    m_shownExam = -1;
    if (!bUser || iCurUserID <= 0)
        return;
    // Entry 0 is a fixed first entry, and its ExamIDList slot holds the entry's text rather than
    // an ID. Example: examinations 7 and 9 give ExamIDList = [Mess(4), "7", "9"], so index 2 opens
    // examination 9.
    auto* first = new QTreeWidgetItem(QStringList{Mess(4)});
    SetItemImage(first, 11);
    ExamIDList << Mess(4);
    QList<QTreeWidgetItem*> items{first};
    for (const patients::ExamListRow& e : patients::PatientExams(iCurUserID)) {
        auto* item = new QTreeWidgetItem(QStringList{patients::ExamEntryText(e.date, e.time)});
        SetItemImage(item, patients::ExamImageIndex(e.www, e.sisgs));
        items << item;
        ExamIDList << QString::number(e.id);
    }
    list->addTopLevelItems(items);
}

// Returns -1 when there is no current entry or it is not selected; otherwise its top-level index,
// which is also its ExamIDList index.
int TMainFormPatients::SelectedExamIndex() const {
    const QTreeWidget* list = mf().TreeExam;
    QTreeWidgetItem* current = list->currentItem();
    if (!current || !current->isSelected())
        return -1;
    return list->indexOfTopLevelItem(current);
}

// The first steps of a click and a double click in the examination list: the result-mode button's
// handler, then the examination on show goes away. Returns the selected entry.
int TMainFormPatients::BeginExamOpen() {
    TMainForm& f = mf();
    // Tag is set to 0 both before and after TBNumericOrColorClick, so the handler runs with 0 and
    // leaves 0 behind whatever it sets. A missing button is skipped but the handler still runs.
    QWidget* modeButton = f.findChild<QWidget*>(QStringLiteral("TBNumericOrColor"));
    if (modeButton)
        modeButton->setProperty("Tag", 0);
    f.TBNumericOrColorClick();
    if (modeButton)
        modeButton->setProperty("Tag", 0);
    const int index = SelectedExamIndex();
    // Recorded before anything is loaded, so syncExamSelection sees this entry as handled even if
    // the open stops early.
    m_shownExam = index;
    f.TreeExam->viewport()->update();
    f.ClearPrint(true);
    iCurExamID = 0;
    CurrentExam.DateTimeText.clear();
    for (QString& m : CurrentExam.MesData)
        m.clear();
    return index;
}

void TMainFormPatients::TreeExamClick() { openExam(true); }

void TMainFormPatients::TreeExamKeyUp() {
    // The entry a key moved to is opened as a click opens it: the commands act on what is highlighted.
    syncExamSelection();
}

void TMainFormPatients::ExamShowAfterRun() {
    // Runs the open that was deferred during a measurement, once and only after the run has ended.
    if (!m_openAfterRun || mf().MeasurementRunning())
        return;
    const bool offerDeletion = *m_openAfterRun;
    m_openAfterRun.reset();
    openExam(offerDeletion);
}

void TMainFormPatients::openExam(bool offerDeletion) {
    TMainForm& f = mf();
    // Opening an entry resets the measurement page and loads the row into CurrentExam: during a run that
    // would restart the run and replace the choices it stores (the skin) with the row's, not yet stored.
    if (f.MeasurementRunning()) {
        // Deferred requests are merged: a key (false) followed by a left click (true) during one
        // run leaves true, so the deletion question is still offered.
        m_openAfterRun = m_openAfterRun.value_or(false) || offerDeletion;
        return;
    }
    // 1 to 3: the result-mode button first, then the examination on show goes away.
    const int index = BeginExamOpen();
    // 4
    if (f.PageCtrl->currentIndex() != 1)
        f.InitTemperPage();
    // 5, 6
    if (index == 0) {
        summaryOneEmptyRow();
        return;
    }
    if (index < 0) {
        summaryOneEmptyRow();
        f.PreparePrint(true, bColorMode != 0);
        return;
    }
    // 7.1: the 14 summary rows and their labels.
    QTableWidget* g = f.StrGridPar;
    g->clearContents();
    g->setRowCount(14);
    for (int r = 0; r < 14; ++r)
        g->setRowHidden(r, r == 12);
    const int labelSlots[14] = {28, 10, 11, 12, 13, 14, 15, 16, 17, 18, 29, 19, -1, 181};
    for (int r = 0; r < 14; ++r)
        SetGridCell(g, 0, r, labelSlots[r] < 0 ? QString() : Mess(labelSlots[r]));
    // Row 2's label gets a kg suffix until a row is read; the row's own unit may then replace it
    // with lb.
    SetGridCell(g, 0, 2, Mess(11) + QStringLiteral("(kg):"));
    // 7.2, 7.3
    const auto row = patients::ReadExam(ExamIDList.value(index).toInt());
    if (row) {
        bLbExam = patients::ExamInPounds(*row);
        SetGridCell(g, 0, 2, Mess(11) + (bLbExam ? QStringLiteral("(lb):") : QStringLiteral("(kg):")));
        const QStringList values = patients::SummaryValues(*row, bLbExam);
        for (int r = 0; r < 14; ++r)
            SetGridCell(g, 1, r, values.value(r));
        // The first summary value is a sex code: 1 shows Mess(3), 0 shows Mess(2), and any other
        // value shows "...".
        const int sex = values.value(0).toInt();
        SetGridCell(g, 1, 0, sex == 1 ? Mess(3) : sex == 0 ? Mess(2) : QStringLiteral("..."));
        patients::LoadExam(*row, sCurUserFIO, true, CurrentExam, CurSiSgs);
        iCurExamID = row->value(QStringLiteral("exam_id")).toInt();
        // The entry's icon is refreshed from the row's exam_www field and the CurSiSgs value that
        // LoadExam just set.
        if (QTreeWidgetItem* item = f.TreeExam->topLevelItem(index))
            SetItemImage(item, patients::ExamImageIndex(patients::FieldInt(*row, QStringLiteral("exam_www")), CurSiSgs));
        f.FromStrToChar(CurrentExam.MesData[0], CurrentExam.MesData[1], CurrentExam.MesData[2],
                        CurrentExam.MesData[3], CurrentExam.MesData[4]);
        const std::pair<const char*, double> fields[] = {{"LEdLSA", CurrentExam.LSA}, {"LEdPSA", CurrentExam.PSA},
                                                         {"LEdLPV", CurrentExam.LPV}, {"LEdPPV", CurrentExam.PPV},
                                                         {"LEdABD", CurrentExam.ABD}, {"EdAtD", CurrentExam.AtD}};
        // Each edit is found by object name on the whole form; a missing one is skipped, and the
        // values are shown with two decimals.
        for (const auto& [name, value] : fields)
            if (auto* edit = f.findChild<QLineEdit*>(QString::fromLatin1(name)))
                edit->setText(fixed2(value));
    }
    // 7.4
    callChangeNorms();
    f.PreparePrint(false, bColorMode != 0);
    // 7.5: an examination that was never measured correctly is offered for deletion when it is opened with
    // the left button; a right click or a key opens it without the question.
    if (offerDeletion && row && patients::ExamIsInvalid(CurrentExam) && !f.MeasurementRunning()) {
        if (platform::dialogs().messageBox(Mess(24), QString::fromLatin1(kAppTitle), platform::MsgButtons::OKCancel,
                                           platform::MsgIcon::Warning) == platform::MsgResult::OK) {
            patients::DeleteExam(iCurExamID);
            f.ClearPrint(true);
            RefreshExam(true);
            summaryOneEmptyRow();
        }
    }
}

// Unlike openExam, this checks for no running measurement and offers no deletion. A double click
// on the first entry with a current patient starts a new examination. A readable row switches to
// the print page, while a missing row still refreshes the norms and the print page.
void TMainFormPatients::TreeExamDblClick() {
    TMainForm& f = mf();
    const int index = BeginExamOpen();
    if (iCurUserID <= 0)
        return;
    if (index == 0) {
        f.StartNewExam(false);
        return;
    }
    if (index < 0)
        return;
    if (const auto row = patients::ReadExam(ExamIDList.value(index).toInt())) {
        patients::LoadExam(*row, sCurUserFIO, false, CurrentExam, CurSiSgs);
        iCurExamID = row->value(QStringLiteral("exam_id")).toInt();
        f.PageCtrl->setCurrentWidget(f.TabShPrint);
    }
    callChangeNorms();
    f.PreparePrint(false, bColorMode != 0);
}

void TMainFormPatients::PopMenuExamPopup() {
    const bool exam = iCurExamID > 0;
    ExamDelete_->setEnabled(exam);
    ExamWWW_SGS->setEnabled(exam);
    // SI additionally needs CurLang to differ from 20; Add needs a current patient.
    ExamWWW_SI->setEnabled(exam && CurLang != 20);
    ExamAdd_->setEnabled(iCurUserID > 0);
}

void TMainFormPatients::ToolBtnDelExamClick() {
    // Needs a current patient with a name and a shown examination; the question names both the
    // patient and the examination's date and time.
    if (sCurUserFIO.isEmpty() || iCurUserID <= 0 || iCurExamID <= 0)
        return;
    if (platform::dialogs().messageBox(Mess(25) + platform::isolated(sCurUserFIO) + Mess(26) +
                                           CurrentExam.DateTimeText + QLatin1Char('?'),
                                       Mess(27), platform::MsgButtons::OKCancel,
                                       platform::MsgIcon::Question) != platform::MsgResult::OK)
        return;
    patients::DeleteExam(iCurExamID);
    mf().ClearPrint(true);
    RefreshExam(true);
    summaryOneEmptyRow();
}

// ---------------------------------------------------------------------------------------------
// Search and date filter

void TMainFormPatients::EditFindEnter() {
    // Mess(32) serves as the box's idle text: it is removed on focus if still shown, and restored
    // on every focus loss, whatever was typed. The hits stay in the tree.
    if (mf().EditFind->text() == Mess(32))
        mf().EditFind->clear();
}

void TMainFormPatients::EditFindExit() { mf().EditFind->setText(Mess(32)); }

void TMainFormPatients::EditFindKeyUp() {
    TMainForm& f = mf();
    // The wait cursor is shown before the query, with processEvents letting it appear. Every
    // release of a non-repeated key runs a new search.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    const QString text = f.EditFind->text();
    try {
        // Empty text leaves the tree as it is, but the caption is still rewritten with the
        // unchanged count.
        if (!text.isEmpty()) {
            iUserCount = 0;
            FreeTreeRecords();
            m_treeHoldsHits = true;
            // Groups and patients are both searched with the variants patients::CaseVariants makes
            // of the text. Found groups go in unloaded and uncounted; only patient hits add to
            // iUserCount.
            const QStringList variants = patients::CaseVariants(text);
            const QList<patients::GroupRow> groups = patients::FindGroups(variants);
            const QList<patients::PatientRow> found = patients::FindPatients(variants);
            QList<QTreeWidgetItem*> nodes;
            nodes.reserve(groups.size() + found.size());
            for (const patients::GroupRow& row : groups) {
                GroopData g;
                g.GorU = 0;
                g.gID = row.id;
                g.gName = row.name;
                g.gUserCount = row.count;
                nodes << groupNode(g);
            }
            for (const patients::PatientRow& p : found) {
                nodes << patientNode(p);
                ++iUserCount;
            }
            f.TreeView->addTopLevelItems(nodes);
        }
    } catch (...) {
        // The override cursor is restored before the error goes on to guarded(), so it never stays
        // stuck as a wait cursor.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    setTreeCaption();
}

void TMainFormPatients::RBtnDayClick() {
    RBtnDay->setChecked(true);
    RBtnPreriod->setChecked(false);
    // Day mode disables Till, and BtnFilterClick reads that enabled state as the choice between
    // one day and a period.
    DateTimeFilterPacientsTill->setEnabled(false);
}

void TMainFormPatients::RBtnPreriodClick() {
    RBtnPreriod->setChecked(true);
    RBtnDay->setChecked(false);
    DateTimeFilterPacientsTill->setEnabled(true);
}

void TMainFormPatients::BtnFilterClick() {
    TMainForm& f = mf();
    // Every hit is a top-level patient node, so each one counts in iUserCount and can be deleted
    // with the caption lowered.
    f.ClearPrint(true);
    iUserCount = 0;
    FreeTreeRecords();
    m_treeHoldsHits = true;
    patients::ExamDateFilter filter;
    filter.period = DateTimeFilterPacientsTill->isEnabled();
    filter.from = DateTimeFilterPacientsFrom->date();
    filter.till = DateTimeFilterPacientsTill->date();
    const patients::FilterResult hits = patients::FilterPatients(filter);
    // The bar's maximum is the hits' examination count, while its position advances by one per
    // patient added.
    showBusy(hits.examCount);
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(hits.patients.size());
    for (const patients::PatientRow& p : hits.patients) {
        nodes << patientNode(p);
        ++iUserCount;
        stepBusy(iUserCount);
    }
    f.TreeView->addTopLevelItems(nodes);
    hideBusy();
    setTreeCaption();
}

void TMainFormPatients::BtnCancelFilterClick() {
    RefreshTree();
    TreeViewClick();
}

// ---------------------------------------------------------------------------------------------
// Patient dialogs

namespace {
// Texts shared by the add and edit dialogs; captionSlot is 5 for add and 6 for edit.
void patientDialogTexts(TAddPatientForm* d, int captionSlot) {
    d->setWindowTitle(Mess(captionSlot));
    d->LabelFIO->setText(Mess(90));
    d->LabelGroop->setText(Mess(91));
    d->ChkBoxUseID->setText(Mess(92));
    d->LabelSex->setText(Mess(28));
    d->BtnOk->setText(Mess(93));
    d->BtnCancel->setText(Mess(94));
}
} // namespace

void TMainFormPatients::ToolBtnAddClick() {
    TAddPatientForm* d = AddPatientForm;
    if (!d)
        return;
    // The external ID field stays disabled until its check box is ticked, and the sex controls are
    // enabled here because the edit dialog disables them.
    d->LEditFIO->clear();
    d->LEditSex->clear();
    d->LEditExtID->clear();
    d->LEditExtID->setEnabled(false);
    d->ChkBoxUseID->setChecked(false);
    for (QWidget* w : {static_cast<QWidget*>(d->LEditSex), static_cast<QWidget*>(d->BitBtnFemale),
                       static_cast<QWidget*>(d->BitBtnMale)})
        w->setEnabled(true);
    patientDialogTexts(d, 5);
    d->FillGroops(patients::GroupNames());
    d->CbBoxGroop->setEditText(QString());
    if (d->exec() != QDialog::Accepted)
        return;
    // The group is resolved from the typed text. The external ID is stored only when its box is
    // checked, and the new patient is then shown in a rebuilt tree.
    const int groopId = patients::GroupIdForPatient(d->GroopText());
    const QString extId = d->ChkBoxUseID->isChecked() ? d->LEditExtID->text() : QString();
    const int id = patients::AddPatient(d->LEditFIO->text(), extId, groopId, d->SexTag());
    ShowPatientAfterDialog(groopId, id);
}

void TMainFormPatients::ToolBtnEditClick() {
    TAddPatientForm* d = AddPatientForm;
    if (!d || sCurUserFIO.isEmpty() || iCurUserID <= 0)
        return;
    const int userId = iCurUserID;
    // A patient that cannot be read is shown with the default field values of PatientRecord.
    const patients::PatientRecord p = patients::ReadPatient(userId).value_or(patients::PatientRecord{});
    d->LEditFIO->setText(p.name);
    d->SetSexTag(p.sex);
    d->LEditExtID->setText(p.extId);
    d->ChkBoxUseID->setChecked(!p.extId.isEmpty());
    d->LEditExtID->setEnabled(d->ChkBoxUseID->isChecked());
    QStringList names;
    QString groupName;
    for (const patients::GroupRow& g : patients::GroupsByName()) {
        names << g.name;
        // The first group whose ID matches supplies the shown group name, even when several groups
        // share one name.
        if (g.id == p.groopId && groupName.isEmpty())
            groupName = g.name;
    }
    d->FillGroops(names);
    d->CbBoxGroop->setEditText(platform::oneLine(groupName));
    // What the fields show now; the name and the identifier came whole from their columns.
    const QString shownName = d->LEditFIO->text(), shownExtId = d->LEditExtID->text();
    const QString shownGroup = d->GroopText();
    for (QWidget* w : {static_cast<QWidget*>(d->LEditSex), static_cast<QWidget*>(d->BitBtnFemale),
                       static_cast<QWidget*>(d->BitBtnMale)})
        w->setEnabled(false);
    patientDialogTexts(d, 6);
    if (d->exec() != QDialog::Accepted)
        return;
    // A group text left as shown keeps the patient's group: the name may be one that finds another
    // group or none (a group without a name, names that differ only in trailing blanks).
    const QString groupText = d->GroopText();
    const int groopId = groupText == shownGroup ? p.groopId : patients::GroupIdForPatient(groupText);
    const QString extId = d->ChkBoxUseID->isChecked() ? d->LEditExtID->text() : QString();
    // A field left as shown is not written: the column may hold more than the field shows, or NULL.
    const bool nameChanged = d->LEditFIO->text() != shownName, extIdChanged = extId != shownExtId;
    // With group, name and external ID all left unchanged, only UpdateExamSex runs; otherwise
    // UpdatePatient is given just the fields that changed.
    if (groopId == p.groopId && !nameChanged && !extIdChanged)
        patients::UpdateExamSex(userId, d->SexTag()); // the patient's row stays as it is
    else
        patients::UpdatePatient(userId, nameChanged ? std::optional(d->LEditFIO->text()) : std::nullopt,
                                extIdChanged ? std::optional(extId) : std::nullopt, groopId, d->SexTag());
    ShowPatientAfterDialog(groopId, userId);
}

void TMainFormPatients::ToolBtnMegreClick() {
    TMegreForm* d = MegreForm;
    const auto selected = mf().TreeView->selectedItems();
    if (!d || selected.size() <= 1)
        return;
    auto clear = [d] {
        d->ListBoxFIOs->clear();
        d->ListBoxIDs->clear();
        d->LEditFIO->clear();
        d->SelectedUserID = 0;
    };
    clear();
    int sex = -1;
    for (QTreeWidgetItem* node : selected) {
        const NodeData* p = PatientRecord(node);
        // Only patients at depth one take part; selected groups and top-level search hits are
        // skipped.
        if (!isChildNode(node) || !p)
            continue;
        if (d->ListBoxFIOs->count() == 0) {
            sex = p->Sex;
        } else if (p->Sex != sex) {
            d->ListBoxFIOs->clear();
            platform::dialogs().beep();
            platform::dialogs().messageBox(Mess(98), QString::fromLatin1(kAppTitle), platform::MsgButtons::OK,
                                           platform::MsgIcon::Warning);
            return;
        }
        d->ListBoxFIOs->addItem(node->text(0));
        d->ListBoxIDs->addItem(QString::number(p->ID));
    }
    // Fewer than two patients gathered means nothing to merge, so the dialog is reset and never
    // opened.
    if (d->ListBoxFIOs->count() < 2) {
        clear();
        return;
    }
    d->setWindowTitle(Mess(99));
    d->LabelFIO->setText(Mess(100));
    d->BtnOk->setText(Mess(93));
    d->BtnCancel->setText(Mess(94));
    if (d->exec() != QDialog::Accepted)
        return;
    const int target = d->SelectedUserID;
    // With no target chosen, nothing is merged; the tree is still rebuilt for that target.
    if (target > 0) {
        QList<int> ids;
        for (int i = 0; i < d->ListBoxIDs->count(); ++i)
            ids << d->ListBoxIDs->item(i)->text().toInt();
        patients::MergePatients(target, ids);
    }
    ShowPatientAfterDialog(patients::PatientGroupId(target), target);
}

void TMainFormPatients::ToolBtnGroopClick() {
    TGroopForm* d = GroopForm;
    if (!d)
        return;
    d->setWindowTitle(Mess(84));
    d->LabelGroop->setText(Mess(85));
    d->ButtonAdd->setText(Mess(86));
    d->ButtonRename->setText(Mess(87));
    d->ButtonDel->setText(Mess(88));
    d->ButtonExit->setText(Mess(89));
    // The dialog's result is ignored, and the tree is rebuilt after every close.
    d->exec();
    // Closing the groups dialog rebuilds the tree; no patient is current then, so none of its
    // examinations stays listed.
    RefreshTree();
    clearPatient();
}

// ---------------------------------------------------------------------------------------------
// About

void TMainFormPatients::About_Click() {
    TAboutForm* d = AboutForm;
    if (!d)
        return;
    d->setWindowTitle(Mess(107));
    d->LabelDevNum->setText(Mess(112) + sDevNum);
    // Centred on the main window; the device number sDevNum follows the Mess(112) label text.
    d->move(mf().geometry().center() - QPoint(d->width() / 2, d->height() / 2));
    d->exec();
}
