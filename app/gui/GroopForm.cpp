/*
 * A modal dialog for managing patient groups, with the group list on the left and a name field
 * plus Add, Rename, Delete and Exit buttons on the right. Each time it is shown, it empties and
 * refills the list from patients::GroupsByName. Each entry keeps its group id and stored name in
 * item data, so the shown text can differ from the name. Clicking an entry copies its stored name
 * into the field. Add and Rename first look for an entry named exactly as the field and only
 * select it if found. Add, Rename and Delete run through RunGuarded and end by refilling the list,
 * which also clears the field.
 */
#include "app/gui/GroopForm.h"

#include "app/Patients.h"
#include "app/gui/PatientsUi.h"
#include "platform/ScreenFit.h"
#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "platform/TextRules.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

TGroopForm* GroopForm = nullptr;

namespace {
// A current item whose selection has been cleared does not count, so the commands do nothing
// instead of acting on an entry the operator no longer sees as chosen.
QListWidgetItem* selectedItem(QListWidget* list) {
    QListWidgetItem* it = list->currentItem();
    return it && it->isSelected() ? it : nullptr;
}

// Each entry carries its group's id and its stored name: names that differ only by trailing blanks are
// one name to the database, so the commands act on the id, and the entry's text shows the blanks marked.
constexpr int kGroupIdRole = Qt::UserRole;
constexpr int kGroupNameRole = Qt::UserRole + 1;

// Comparisons use this stored name, never the entry's text, because the text has gone through
// GroupDisplayName and oneLine.
QString storedName(const QListWidgetItem* it) { return it->data(kGroupNameRole).toString(); }

// When an entry is named exactly as the field (case and blanks included), it is selected and the field
// gets the focus; true then.
bool selectListed(QListWidget* list, QLineEdit* field) {
    // Stops at the first exact match; selecting it changes the current item, which Rename relies
    // on returning before it reads the selection.
    for (int i = 0; i < list->count(); ++i)
        if (storedName(list->item(i)) == field->text()) {
            list->setCurrentItem(list->item(i));
            field->setFocus();
            return true;
        }
    return false;
}
} // namespace

TGroopForm::TGroopForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GroopForm"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    ListBoxGroops = new QListWidget(this);
    ListBoxGroops->setObjectName(QStringLiteral("ListBoxGroops"));
    ElideEntries(ListBoxGroops);
    LabelGroop = new QLabel(this);
    LabelGroop->setObjectName(QStringLiteral("LabelGroop"));
    LEditGroop = new QLineEdit(this);
    LEditGroop->setObjectName(QStringLiteral("LEditGroop"));
    LimitChars(LEditGroop, 250); // the column's width
    LabelGroop->setBuddy(LEditGroop);
    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default otherwise, so Enter in the name field could
        // press one of them; with this off, Enter triggers none of these commands.
        b->setAutoDefault(false);
        return b;
    };
    ButtonAdd = button("ButtonAdd");
    ButtonRename = button("ButtonRename");
    ButtonDel = button("ButtonDel");
    ButtonExit = button("ButtonExit");
    // The list spans rows 0 to 5 of column 0, and the label, field and four buttons stack down
    // column 1 beside it.
    grid->addWidget(ListBoxGroops, 0, 0, 6, 1);
    grid->addWidget(LabelGroop, 0, 1);
    grid->addWidget(LEditGroop, 1, 1);
    grid->addWidget(ButtonAdd, 2, 1);
    grid->addWidget(ButtonRename, 3, 1);
    grid->addWidget(ButtonDel, 4, 1);
    grid->addWidget(ButtonExit, 5, 1);
    resize(460, 300);

    // Only the three commands that write to the database are wrapped in RunGuarded; Exit and the
    // list click call their handlers directly.
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { RunGuarded([this] { ButtonAddClick(); }); });
    connect(ButtonRename, &QPushButton::clicked, this, [this] { RunGuarded([this] { ButtonRenameClick(); }); });
    connect(ButtonDel, &QPushButton::clicked, this, [this] { RunGuarded([this] { ButtonDelClick(); }); });
    connect(ButtonExit, &QPushButton::clicked, this, [this] { ButtonExitClick(); });
    // itemClicked comes only from mouse clicks, so moving the current entry with the keyboard does
    // not copy its name into the field.
    connect(ListBoxGroops, &QListWidget::itemClicked, this, [this] { ListBoxGroopsClick(); });
}

void TGroopForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    platform::keepOnScreen(*this, platform::ScreenPlacement::InPlace);
    // Refilling on every show makes groups changed elsewhere appear each time the dialog is
    // opened, and it discards any half-typed name.
    RunGuarded([this] { FormActivate(); });
}

void TGroopForm::FormActivate() { FillGroopList(); }

void TGroopForm::FillGroopList() {
    ListBoxGroops->clear();
    LEditGroop->clear();
    for (const patients::GroupRow& g : patients::GroupsByName()) {
        auto* item = new QListWidgetItem(platform::oneLine(patients::GroupDisplayName(g.name)), ListBoxGroops);
        // toInt on this role gives 0 when the value is missing or not a number, which the id > 0
        // checks below then skip.
        item->setData(kGroupIdRole, g.id);
        item->setData(kGroupNameRole, g.name);
    }
}

void TGroopForm::ListBoxGroopsClick() {
    QListWidgetItem* it = selectedItem(ListBoxGroops);
    // With no selected entry the field is emptied, so a stale name is not left to be renamed onto
    // another group.
    LEditGroop->setText(it ? storedName(it) : QString());
}

void TGroopForm::ButtonAddClick() {
    const QString name = LEditGroop->text();
    // An empty field adds nothing; the comparison below is case-sensitive, so with "Ward A"
    // listed, typing "ward a" still goes on to AddGroup.
    if (name.isEmpty())
        return;
    if (selectListed(ListBoxGroops, LEditGroop))
        return;
    patients::AddGroup(name);
    FillGroopList();
}

void TGroopForm::ButtonRenameClick() {
    const QString name = LEditGroop->text();
    if (name.isEmpty())
        return;
    // If the new name is already listed, Rename only selects that entry and changes nothing.
    if (selectListed(ListBoxGroops, LEditGroop))
        return;
    QListWidgetItem* it = selectedItem(ListBoxGroops);
    if (!it)
        return;
    const int id = it->data(kGroupIdRole).toInt();
    // An entry without a positive id is not renamed, but the list is still refilled.
    if (id > 0)
        patients::RenameGroup(id, name);
    FillGroopList();
}

void TGroopForm::ButtonDelClick() {
    QListWidgetItem* it = selectedItem(ListBoxGroops);
    if (!it)
        return;
    // The question names the group as the list shows it, trailing blanks marked.
    if (platform::dialogs().messageBox(Mess(8) + platform::isolated(it->text()) + QLatin1Char('?'), Mess(9),
                                       platform::MsgButtons::OKCancel,
                                       platform::MsgIcon::Question) != platform::MsgResult::OK)
        return;
    // The group is deleted only after OK; the list is refilled in every case that gets this far.
    const int id = it->data(kGroupIdRole).toInt();
    if (id > 0)
        patients::DeleteGroup(id);
    FillGroopList();
}

// close() only hides the dialog; nothing here deletes it, so the global GroopForm pointer stays
// valid.
void TGroopForm::ButtonExitClick() { close(); }
