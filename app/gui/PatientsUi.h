// Shared pieces of the patients part and its dialogs: tree nodes that own their one record (released
// with the node), the image lists of the tree and the examination list, and the error routing of
// dialog handlers.
#pragma once
#include "app/UnitGlobalVar.h"

#include <QColor>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeWidgetItem>
#include <functional>
#include <utility>
#include <variant>

/// Item data role that holds an entry's image index.
inline constexpr int kImageIndexRole = Qt::UserRole + 1;

/// A node of the patient tree with its record: a patient (`NodeData`) or a group (`GroopData`).
class TTreeNode : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;
    explicit TTreeNode(NodeData d) : QTreeWidgetItem(Type), record(std::move(d)) {}
    explicit TTreeNode(const GroopData& d) : QTreeWidgetItem(Type), record(d) {}
    std::variant<NodeData, GroopData> record;
};

/// The patient record of @p node, or null when it has none.
inline NodeData* PatientRecord(QTreeWidgetItem* node) {
    if (!node || node->type() != TTreeNode::Type)
        return nullptr;
    return std::get_if<NodeData>(&static_cast<TTreeNode*>(node)->record);
}
inline const NodeData* PatientRecord(const QTreeWidgetItem* node) {
    return PatientRecord(const_cast<QTreeWidgetItem*>(node));
}
/// The group record of @p node, or null when it has none.
inline GroopData* GroopRecord(QTreeWidgetItem* node) {
    if (!node || node->type() != TTreeNode::Type)
        return nullptr;
    return std::get_if<GroopData>(&static_cast<TTreeNode*>(node)->record);
}
/// Kind of the node's record: 1 patient, 0 group, -1 none.
inline int RecordKind(const QTreeWidgetItem* node) {
    if (const NodeData* p = PatientRecord(node))
        return p->GorU;
    if (const GroopData* g = GroopRecord(const_cast<QTreeWidgetItem*>(node)))
        return g->GorU;
    return -1;
}

/// Icons of the tree's and the list's image lists by index: 0 female, 1 male, 2 group, 11 new
/// examination, 17 measured, 22 calculated in SGS units, 23 calculated in SI units. Null for others.
QIcon PatientImage(int index);
/// Further pictures: "filter", "filter-cancel", "maker", "conformity".
QIcon PatientPicture(const char* name);
/// Sets icon and image index of column 0 of @p item.
void SetItemImage(QTreeWidgetItem* item, int index);
inline int ItemImage(const QTreeWidgetItem* item) { return item ? item->data(0, kImageIndexRole).toInt() : -1; }

/// Background of an input field that still needs a value.
inline QColor CreamColor() { return QColor(255, 251, 240); }
/// Paints the base colour of @p w cream (@p cream) or the normal window colour.
void PaintCream(class QWidget* w, bool cream);

/// Runs @p handler of a dialog; an escaping error reaches the main window's application-wide handler.
void RunGuarded(const std::function<void()>& handler);

/// Limits @p edit to @p maxChars characters as the database counts them (code points). A keystroke or
/// paste that would pass the limit is refused, or cut before the first whole character of it that does
/// not fit; what the field held stays. A longer text set by the program is cut where a whole character
/// ends. The field is one line: each line break put into it becomes one blank (platform::oneLine).
void LimitChars(class QLineEdit* edit, int maxChars);

/// Draws entries shortened with "…" where they do not fit, and shows the whole text as the tooltip of
/// an entry that is shortened.
class TElidedTipDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(class QHelpEvent* event, class QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    /// No entry is wider than the view shows it: a long one is drawn shortened, not cut off unseen.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
/// @p list shows long entries shortened with "…" and their whole text in the tooltip, never scrolls
/// sideways, and never widens its window.
void ElideEntries(class QAbstractItemView* list);
