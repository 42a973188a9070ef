// The patients part of the real main window on a real database file: the tree and its commands,
// the patient dialogs, the examination list and summary, the search, the date filter and the About box.
#include "app/UnitGlobalVar.h"
#include "app/gui/AboutForm.h"
#include "app/gui/AddPatientForm.h"
#include "app/gui/Forms.h"
#include "app/gui/GroopForm.h"
#include "app/gui/MainForm.h"
#include "app/gui/MegreForm.h"
#include "app/gui/PatientsUi.h"
#include "platform/FormatSettings.h"
#include "platform/InstallSettings.h"
#include "platform/QtDialogService.h"
#include "tests/app/PatientsFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QtCharts/QLineSeries>
#include <QTabBar>
#include <QTextLayout>
#include <QToolTip>
#include <QtTest>

#include "lang/LangFill.h"
#include "app/CurveStore.h"
#include "platform/TextLimit.h"
#include "platform/TextRules.h"

using namespace patientstest;
using platform::MsgResult;

namespace {
/// A node text without the isolation marks around a group's name; the marks have a test of their own.
QString unmarked(QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); }
/// A name as the program's sentences hold it.
QString iso(const QString& name) { return platform::isolated(name); }

// Top-level node texts with the isolation marks removed, so that expectations can be written as
// plain "Cardio (3)".
QStringList topTexts(const QTreeWidget* t) {
    QStringList out;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        out << unmarked(t->topLevelItem(i)->text(0));
    return out;
}

// Child texts are taken as they are: patient nodes carry no isolation marks, so nothing needs
// removing.
QStringList childTexts(const QTreeWidgetItem* n) {
    QStringList out;
    for (int i = 0; i < n->childCount(); ++i)
        out << n->child(i)->text(0);
    return out;
}

/// Every node of the tree carries exactly one record of the right kind.
bool everyNodeHasRecord(QTreeWidget* t) {
    // A node fails when RecordKind is negative, or when its patient and group records are both
    // present or both missing; comparing the two null tests for equality catches both of the last
    // two cases at once.
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if (RecordKind(*it) < 0 || (PatientRecord(*it) != nullptr) == (GroopRecord(*it) != nullptr))
            return false;
    return true;
}

/// Every row of a table as text, NULL told apart from the empty text.
QStringList tableRows(const QString& sql) {
    // Each row becomes one string with its cells joined by "|". A NULL cell reads "<NULL>", so a
    // write that turns NULL into the empty text shows up as a changed row.
    QStringList out;
    for (const QSqlRecord& r : Db().select(sql)) {
        QStringList cells;
        for (int i = 0; i < r.count(); ++i)
            cells << (r.isNull(i) ? QStringLiteral("<NULL>") : r.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

/// Whether, laid out as one line in @p font, every character from @p from on is drawn to the right of
/// every character before it: a name's direction marks have not moved the program's text around it.
bool drawnAfter(const QString& text, qsizetype from, const QFont& font) {
    // A line width of 100000 keeps the whole text on one line, so all positions are compared along
    // a single baseline.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    qreal nameRight = -1e9, restLeft = 1e9;
    // Spaces and format characters such as isolates and overrides are skipped, since they draw
    // nothing whose place could be compared.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isSpace() || text.at(i).category() == QChar::Other_Format)
            continue;
        // Both cursor positions of a character are read, because in a right-to-left run the
        // trailing edge lies left of the leading one; min and max take the drawn box in either
        // direction.
        const qreal a = line.cursorToX(int(i)), b = line.cursorToX(int(i + 1));
        if (i < from)
            nameRight = std::max(nameRight, std::max(a, b));
        else
            restLeft = std::min(restLeft, std::min(a, b));
    }
    // Half a pixel of slack allows for rounding where the name's run and the following text touch.
    return restLeft >= nameRight - 0.5;
}

/// Pastes @p text into @p edit as the operator does, through the clipboard and Ctrl+V.
void paste(QLineEdit* edit, const QString& text) {
    // Going through the clipboard and the Paste key runs the edit's own paste path, with whatever
    // limits it applies, which setText would bypass.
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keySequence(edit, QKeySequence::Paste);
}

/// The tooltip a hovering mouse gets over @p rect of @p view, empty when none shows.
QString tooltipAt(QAbstractItemView* view, const QRect& rect) {
    // Any visible tooltip is hidden and waited out for up to 3 seconds first, so a tip left from
    // an earlier hover is never read as the new one; if it never hides, a marker text comes back
    // that no expectation equals.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000)) // a tooltip fades out
        return QStringLiteral("<a tooltip that never hid>");
    const QPoint p = rect.center();
    // A ToolTip help event at the rect's centre, with its local and global positions, is what a
    // mouse resting there would send.
    QHelpEvent e(QEvent::ToolTip, p, view->viewport()->mapToGlobal(p));
    QApplication::sendEvent(view->viewport(), &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

/// Once @p dialog runs modally, @p fill sets its fields; then its checks run and OK is pressed when
/// enabled (else the dialog is cancelled). @p okEnabled receives whether OK could be pressed.
template <typename Dialog>
void whenShown(Dialog* dialog, std::function<void()> fill, bool pressOk = true, bool* okEnabled = nullptr) {
    // With the dialog as context, the zero timer fires only once an event loop runs, which is the
    // dialog's modal loop started by the caller's click. The lambda captures by value because it
    // runs after whenShown has returned.
    QTimer::singleShot(0, dialog, [=] {
        fill(); // a failed check inside returns from fill only, so the dialog still closes below
        // The check that enables OK runs at once instead of waiting for its timer, so BtnOk's
        // state reflects the fields just filled.
        dialog->TimerTestTimer();
        const bool enabled = dialog->BtnOk->isEnabled();
        if (okEnabled)
            *okEnabled = enabled;
        if (pressOk && enabled)
            dialog->BtnOk->click();
        else
            dialog->reject();
    });
}
} // namespace

// Each slot starts from a fresh database, scripted dialog answers, English texts and a new main
// window with its dialogs. cleanup then requires that every question the slot caused had an answer
// queued for it.
class TestPatientsGui : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startupShowsEmptyTree();
    void groupLoadsOnFirstClickSorted();
    void groupClickKeepsExaminationList();
    void twoSelectedNodes();
    void keyboardSelection();
    void deletePatient();
    void deleteWithTwoSelectedDeletesTheNamedOne();
    void addPatient_data();
    void addPatient();
    void addPatientOkRuleAndSexKept();
    void editRewritesExamSex();
    void mergeDifferentSexesRefused();
    void mergeThreeIntoOne();
    void mergeTargetNeedsThreeCharacters_data();
    void mergeTargetNeedsThreeCharacters();
    void groupsDialog();
    void deletedGroupHidesItsPatients();
    void examinationList();
    void examinationClickSummary();
    void invalidExamination_data();
    void invalidExamination();
    void examinationDoubleClick();
    void examMenuRules();
    void deleteExamination();
    void keyboardOpensTheHighlightedExamination();
    void rightClickOnInvalidExaminationAsksNothing();
    void longNamesKeepThePanelSizes_data();
    void longNamesKeepThePanelSizes();
    void typedGroupNameKeptExactly_data();
    void typedGroupNameKeptExactly();
    void dialogThatClearsThePatientClearsItsList_data();
    void dialogThatClearsThePatientClearsItsList();
    void searchBox();
    void dateFilter();
    void badInputStoredAndShownExactly_data();
    void badInputStoredAndShownExactly();
    void databaseErrorReachesErrorDialog();
    void rightClickActsOnTheClickedPatient();
    void rightClickActsOnTheClickedExamination();
    void markupInNamesShownAsTyped();
    void groupsDifferingByTrailingBlanks();
    void aboutBox();
    void aboutEditions_data();
    void aboutEditions();
    void editLeftAsShownChangesNothing_data();
    void editLeftAsShownChangesNothing();
    void limitsCountCharacters_data();
    void limitsCountCharacters();
    void inputAtTheLimitKeepsWhatWasTyped_data();
    void inputAtTheLimitKeepsWhatWasTyped();
    void editWritesOnlyWhatWasChanged_data();
    void editWritesOnlyWhatWasChanged();
    void messageBoxesShowTheWholeText_data();
    void messageBoxesShowTheWholeText();
    void namesWithBreaksAndDirectionMarks();
    void longGroupNamesKeepTheDialogsOnScreen();
    void summaryGoesWithItsExamination_data();
    void summaryGoesWithItsExamination();
    void keyboardNeverGetsStuck();
    void ctrlArrowsOpenWhatTheyHighlight();
    void countAndTooltipsOfTheTree();

private:
    // The first top-level node whose text without isolation marks equals text, or nullptr when
    // there is none.
    QTreeWidgetItem* top(const QString& text) const {
        for (int i = 0; i < m_form->TreeView->topLevelItemCount(); ++i)
            if (unmarked(m_form->TreeView->topLevelItem(i)->text(0)) == text)
                return m_form->TreeView->topLevelItem(i);
        return nullptr;
    }
    // Sets the current item and calls the click handler directly, without a mouse event, so it
    // works while the window is still hidden.
    void click(QTreeWidgetItem* node) {
        m_form->TreeView->setCurrentItem(node);
        m_form->TreeViewClick();
    }
    /// A real mouse click on @p item of @p tree.
    void mouseClick(QTreeWidget* tree, QTreeWidgetItem* item, bool dbl = false) {
        // The item is scrolled into view first, so the centre of its visual rect lies inside the
        // viewport and the click lands on it.
        tree->scrollToItem(item);
        const QPoint p = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, p);
        if (dbl) // the second press of a double click arrives as a double-click event
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, p);
    }
    /// Shows the window and clicks the node of the patients without a group, its first patient and that
    /// patient's first examination.
    void clickFirstExamination() {
        // topLevelItem(0) is the node of patients without a group only while no group exists, as
        // in the slots that call this. Entry 1 of the examination list is the first examination,
        // because entry 0 starts a new one.
        m_form->RefreshTree();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        mouseClick(m_form->TreeView, m_form->TreeView->topLevelItem(0));
        mouseClick(m_form->TreeView, m_form->TreeView->topLevelItem(0)->child(0));
        mouseClick(m_form->TreeExam, m_form->TreeExam->topLevelItem(1));
    }
    /// Opens the groups dialog and asks to delete its first entry.
    void deleteFirstGroupFromTheDialog() {
        // The timer is set before the click, because the click runs the dialog modally and returns
        // only once it is closed.
        TGroopForm* groups = GroopForm;
        QTimer::singleShot(0, groups, [groups] {
            groups->ListBoxGroops->setCurrentRow(0);
            groups->ButtonDel->click();
            groups->close();
        });
        m_form->ToolBtnGroop->click();
    }
    /// Selects the examination entry @p index and runs the list's click handler.
    void clickExam(int index) {
        // Index 0 is the entry that starts a new examination; 1 and onwards are stored
        // examinations.
        m_form->TreeExam->setCurrentItem(m_form->TreeExam->topLevelItem(index));
        m_form->TreeExamClick();
    }
    // Column 0 holds the labels and column 1 the values, as the summary checks read them.
    QString summary(int col, int row) const { return GridCell(m_form->StrGridPar, col, row); }
    /// A real right click on @p item: press and release on the viewport, then the context-menu event
    /// the window system sends; returns the menu that opened.
    QMenu* rightClick(QTreeWidget* tree, QTreeWidgetItem* item, QMenu* menu) {
        // QTest has no context-menu helper, so press, release and the context-menu event are sent
        // one after the other; nullptr means the menu never appeared.
        tree->scrollToItem(item);
        const QPoint p = tree->visualItemRect(item).center();
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, p);
        QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, p);
        QContextMenuEvent e(QContextMenuEvent::Mouse, p, tree->viewport()->mapToGlobal(p));
        QApplication::sendEvent(tree->viewport(), &e);
        if (!QTest::qWaitForWindowExposed(menu))
            return nullptr;
        return menu;
    }
    /// A real click on the item @p action of an open menu.
    static void choose(QMenu* menu, QAction* action) {
        // A failed QVERIFY returns from choose at once, so a disabled action is never clicked.
        QVERIFY(action->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    std::unique_ptr<testsupport::TestFolder> m_folder;
    // Replaces the message boxes with queued answers and records each question asked; it is reset
    // and made again in the slots that use real message boxes.
    std::unique_ptr<testsupport::ScriptedDialogs> m_dialogs;
    // The main window; MainForm points at it, and cleanup frees the dialogs before resetting it.
    std::unique_ptr<TMainForm> m_form;
};

void TestPatientsGui::init() {
    // Selection state left by the previous slot is cleared before anything below reads it.
    ResetGlobalState();
    platform::formatSettings() = platform::commaFormatSettings();
    m_folder = std::make_unique<testsupport::TestFolder>();
    UseCompletedDatabase(*m_folder);
    // The scripted dialogs exist before the window, so any question raised while it is built or
    // started is answered or counted.
    m_dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    // English texts are filled before the window and its dialogs are built, so captions and
    // questions match the English strings the slots compare.
    FillEnglishTexts();
    m_form = std::make_unique<TMainForm>();
    MainForm = m_form.get();
    m_form->terminate = [](int) {};
    QVERIFY(Db().open(m_folder->databaseFile()));
    // The patients part's own start-up steps; the other parts' steps are not needed here.
    m_form->BizyForm = new TBizyForm(m_form.get());
    m_form->InitDateFilterToday();
    // aboutBox expects this text in the device number line: "Searching..." in English.
    sDevNum = Mess(32);
    CreateForms();
    // The tree is filled once here; slots that add rows afterwards call RefreshTree again before
    // looking at it.
    m_form->RefreshTree();
}

void TestPatientsGui::cleanup() {
    // The dialogs are freed first, then the window, reversing the order in which init made them.
    FreeForms();
    m_form.reset();
    MainForm = nullptr;
    Db().close();
    // A non-zero count means some dialog came up with no answer queued for it.
    QCOMPARE(m_dialogs->unscripted, 0);
    m_dialogs.reset();
    m_folder.reset();
}

// Starting through FormCreate on the empty database shows only the node of patients without a
// group, with group id 0; no busy window is visible, and the date filter is on today in day mode
// with the till date disabled.
void TestPatientsGui::startupShowsEmptyTree() {
    // A second window, started the way the program starts it.
    m_form.reset();
    Db().close();
    auto form = std::make_unique<TMainForm>();
    MainForm = form.get();
    form->terminate = [](int) {};
    // Any modal dialog of a later start-up step is closed, so the start can never hang here.
    QTimer closer;
    // Every 100 ms, whatever modal dialog is active is rejected, so no start-up step can wait on
    // the operator.
    connect(&closer, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
    });
    closer.start(100);
    form->FormCreate();
    QCOMPARE(form->GroupBoxTree->title(), QString("Patients (0):"));
    QCOMPARE(topTexts(form->TreeView), QStringList{"(0)"});
    QVERIFY(everyNodeHasRecord(form->TreeView));
    QCOMPARE(GroopRecord(form->TreeView->topLevelItem(0))->gID, 0);
    QCOMPARE(ItemImage(form->TreeView->topLevelItem(0)), 2);
    QVERIFY(form->BizyForm && !form->BizyForm->isVisible());
    QCOMPARE(form->DateTimeFilterPacientsFrom->date(), QDate::currentDate());
    QVERIFY(form->RBtnDay->isChecked());
    QVERIFY(!form->DateTimeFilterPacientsTill->isEnabled());
    form.reset();
    // A fresh window, so cleanup has one to free; m_form was reset at the start of this slot.
    m_form = std::make_unique<TMainForm>(); // cleanup expects one
    MainForm = m_form.get();
}

// Groups are listed Alpha, then Cardio, then the node of patients without a group, each with its
// patient count; a group's children stay unloaded until its first click.
void TestPatientsGui::groupLoadsOnFirstClickSorted() {
    const int cardio = AddGroup("Cardio");
    AddGroup("Alpha");
    AddUser("Zoe", 0, cardio);
    AddUser("Adam", 1, cardio);
    AddUser("Maria", 0, cardio);
    AddUser("Ann", 0, 0, "123");
    m_form->RefreshTree();
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (4):"));
    QCOMPARE(topTexts(m_form->TreeView), (QStringList{"Alpha (0)", "Cardio (3)", "(1)"}));
    QTreeWidgetItem* g = top("Cardio (3)");
    QCOMPARE(g->childCount(), 0);

    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The first click loads the children sorted by name and expands the group; a group node is no
    // patient, so iCurUserID is -1.
    mouseClick(m_form->TreeView, g);
    QCOMPARE(childTexts(g), (QStringList{"Adam", "Maria", "Zoe"}));
    QCOMPARE(ItemImage(g->child(0)), 1);
    QCOMPARE(ItemImage(g->child(1)), 0);
    QVERIFY(g->isExpanded());
    QCOMPARE(iCurUserID, -1);
    // Loaded once: a later patient of the group shows only after a refresh.
    AddUser("Bob", 1, cardio);
    // Bob was added after the load, yet the group still has 3 children: a group loads only once
    // until the next refresh.
    click(g);
    QCOMPARE(g->childCount(), 3);

    click(top("(1)"));
    QTreeWidgetItem* ann = top("(1)")->child(0);
    // Name and identifier are shown joined with nothing between them, "Ann" and "123" making
    // "Ann123", while the separate globals keep each part.
    QCOMPARE(ann->text(0), QString("Ann123"));
    click(ann);
    QCOMPARE(sCurUserFIO, QString("Ann123"));
    QCOMPARE(sCurUserName, QString("Ann"));
    QCOMPARE(sCurUserExtID, QString("123"));
    QCOMPARE(unmarked(sCurGroopName), QString("(1)"));
    QCOMPARE(iCurUserSex, 0);
    QCOMPARE(m_form->LabelUserName->text(), QString("Ann123"));
    // TreeViewCustomDrawItem returns true here only for the current patient with true passed; it
    // returns false when false is passed and for a group node.
    QVERIFY(m_form->TreeViewCustomDrawItem(ann, true));
    QVERIFY(!m_form->TreeViewCustomDrawItem(ann, false));
    QVERIFY(!m_form->TreeViewCustomDrawItem(top("(1)"), true));
    QVERIFY(everyNodeHasRecord(m_form->TreeView));

    // A refresh brings every group back to unloaded and keeps the selection variables.
    m_form->ToolBtnRefr->click();
    // The refreshed count includes Bob (4), and the group is back to no children until it is
    // clicked again.
    QCOMPARE(top("Cardio (4)")->childCount(), 0);
    QCOMPARE(iCurUserID, -1); // the refresh button's click handler found no node selected
}

// Clicking the group after the patient clears the current patient but leaves the examination list
// as it was, with its two entries: the new-examination entry and Eve's examination.
void TestPatientsGui::groupClickKeepsExaminationList() {
    const int cardio = AddGroup("Cardio");
    const int u = AddUser("Eve", 0, cardio);
    AddExam({.userId = u});
    m_form->RefreshTree();
    click(top("Cardio (1)"));
    click(top("Cardio (1)")->child(0));
    QCOMPARE(iCurUserID, u);
    QCOMPARE(m_form->TreeExam->topLevelItemCount(), 2);
    click(top("Cardio (1)"));
    QCOMPARE(iCurUserID, -1);
    QVERIFY(sCurUserFIO.isEmpty());
    QCOMPARE(m_form->TreeExam->topLevelItemCount(), 2);
}

void TestPatientsGui::twoSelectedNodes() {
    const int g = AddGroup("G");
    AddUser("Ann", 0, g);
    AddUser("Bea", 0, g);
    m_form->RefreshTree();
    click(top("G (2)"));
    QTreeWidgetItem* group = top("G (2)");
    click(group->child(0));
    // The second patient is selected without becoming current, so two patient nodes are selected
    // when the handler runs.
    group->child(1)->setSelected(true);
    m_form->TreeViewClick();
    // With two patients selected there is no current patient; the menu then allows merge and add
    // but neither edit nor delete.
    QCOMPARE(iCurUserID, -1);
    m_form->PopMenuTreePopup();
    QVERIFY(m_form->TreeMegre_->isEnabled());
    QVERIFY(!m_form->TreeEdit_->isEnabled());
    QVERIFY(!m_form->TreeDelete_->isEnabled());
    QVERIFY(m_form->TreeAdd_->isEnabled());
    QVERIFY(!m_form->TreeViewCustomDrawItem(group->child(0), true));
    // One patient again: Edit and Delete, no Megre.
    click(group->child(1));
    m_form->PopMenuTreePopup();
    QVERIFY(!m_form->TreeMegre_->isEnabled());
    QVERIFY(m_form->TreeEdit_->isEnabled() && m_form->TreeDelete_->isEnabled());
}

// Arrow keys move the selection as clicks do: Down from Ann makes Bea current with her group name,
// and her list holds only the new-examination entry because she has no examination.
void TestPatientsGui::keyboardSelection() {
    const int g = AddGroup("G");
    const int ann = AddUser("Ann", 0, g);
    const int bea = AddUser("Bea", 1, g);
    m_form->RefreshTree();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTreeWidgetItem* group = top("G (2)");
    click(group);
    click(group->child(0));
    QCOMPARE(iCurUserID, ann);
    m_form->TreeView->setFocus();
    QTest::keyClick(m_form->TreeView, Qt::Key_Down);
    QCOMPARE(iCurUserID, bea);
    QCOMPARE(unmarked(sCurGroopName), QString("G (2)"));
    QCOMPARE(m_form->TreeExam->topLevelItemCount(), 1);
    // Up to the group: no patient, lists emptied, and the keyboard never loads a group.
    QTest::keyClick(m_form->TreeView, Qt::Key_Up);
    // Two presses of Up reach the group node; unlike a group click this empties the examination
    // list and leaves the summary at one empty row.
    QTest::keyClick(m_form->TreeView, Qt::Key_Up);
    QCOMPARE(iCurUserID, -1);
    QCOMPARE(m_form->TreeExam->topLevelItemCount(), 0);
    QCOMPARE(m_form->StrGridPar->rowCount(), 1);
}

void TestPatientsGui::deletePatient() {
    const int cardio = AddGroup("Cardio");
    const int u = AddUser("Solo", 1, cardio);
    AddExam({.userId = u});
    m_form->RefreshTree();
    click(top("Cardio (1)"));
    click(top("Cardio (1)")->child(0));
    // ToolButtonServerDB stays disabled while a patient is current and is enabled again once none
    // is.
    QVERIFY(!m_form->ToolButtonServerDB->isEnabled());

    // Cancel keeps the patient; the question names the patient inside isolation marks, as iso
    // builds them.
    m_dialogs->answer(MsgResult::Cancel);
    m_form->ToolBtnDel->click();
    QCOMPARE(m_dialogs->asked.last().text, "Delete patient " + iso("Solo") + "?");
    QCOMPARE(m_dialogs->asked.last().caption, QString("Database of patients"));
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 1);

    m_dialogs->answer(MsgResult::OK);
    m_form->ToolBtnDel->click();
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM exams"), 1); // examinations stay
    // The tree is rebuilt with the group's count at 0, and there is no current patient and no
    // examination list.
    QCOMPARE(topTexts(m_form->TreeView), (QStringList{"Cardio (0)", "(0)"}));
    QVERIFY(m_form->ToolButtonServerDB->isEnabled());
    QCOMPARE(iCurUserID, -1);
    QCOMPARE(m_form->TreeExam->topLevelItemCount(), 0);
    // A group node is no patient: nothing is asked.
    click(top("Cardio (0)"));
    m_form->ToolBtnDel->click();
    // Still the two earlier questions: with a group node current the button asks nothing.
    QCOMPARE(m_dialogs->asked.size(), 2);
}

void TestPatientsGui::deleteWithTwoSelectedDeletesTheNamedOne() {
    const int g = AddGroup("G");
    const int ann = AddUser("Ann", 0, g);
    const int bea = AddUser("Bea", 0, g);
    AddUser("Other", 0, g);
    m_form->RefreshTree();
    QTreeWidgetItem* group = top("G (3)");
    click(group);
    group->child(0)->setSelected(true);
    // Bea becomes current while Ann stays selected; the deletion acts on the current patient, the
    // one named in the question.
    m_form->TreeView->setCurrentItem(group->child(1), 0, QItemSelectionModel::Select);
    m_dialogs->answer(MsgResult::OK);
    m_form->ToolBtnDelClick();
    QCOMPARE(m_dialogs->asked.last().text, "Delete patient " + iso("Bea") + "?");
    QCOMPARE(Count("SELECT COUNT(*) FROM users WHERE user_id = :par_u", {{"par_u", bea}}), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM users WHERE user_id = :par_u", {{"par_u", ann}}), 1);
    // The same group node is read after the deletion, with its count lowered from 3 to 2.
    QCOMPARE(unmarked(group->text(0)), QString("G (2)"));
}

// A new group name creates one group and puts the patient under it; an empty group leaves the
// patient under the node of patients without a group and creates none. The identifier typed while
// the box was checked is stored only if the box is still checked at OK.
void TestPatientsGui::addPatient_data() {
    QTest::addColumn<QString>("groupText");
    QTest::addColumn<bool>("useId");
    QTest::addColumn<QString>("nodeGroup");
    QTest::addColumn<QString>("storedExtId");
    QTest::newRow("new group, identifier") << "Cardio" << true << "Cardio (1)" << "77";
    QTest::newRow("no group, identifier unchecked") << "" << false << "(1)" << "";
}

void TestPatientsGui::addPatient() {
    QFETCH(QString, groupText);
    QFETCH(bool, useId);
    QFETCH(QString, nodeGroup);
    QFETCH(QString, storedExtId);
    TAddPatientForm* d = AddPatientForm;
    whenShown(d, [=] {
        QCOMPARE(d->windowTitle(), QString("New patient"));
        QCOMPARE(d->ChkBoxUseID->text(), QString("      Use additional identificator (ID):"));
        QVERIFY(!d->LEditExtID->isEnabled());
        d->LEditFIO->setText("Ann");
        // Typed while checked, then unchecked: not stored.
        d->ChkBoxUseID->click();
        // The identifier is typed while the field is enabled; the second row unchecks the box
        // after this, which must drop it.
        d->LEditExtID->setText("77");
        if (!useId)
            d->ChkBoxUseID->click();
        QCOMPARE(d->LEditExtID->isEnabled(), useId);
        d->CbBoxGroop->setEditText(groupText);
        // BitBtnMale sets the sex that is stored as 1.
        d->BitBtnMale->click();
    });
    m_form->ToolBtnAdd->click();
    const auto rows = Db().select("SELECT user_id, user_name, user_extid, user_groop_id, user_sex FROM users");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(2).toString(), storedExtId);
    QCOMPARE(rows[0].value(4).toInt(), 1);
    // The stored group id equals the id found for the typed text, so a new name must have created
    // its group.
    QCOMPARE(rows[0].value(3).toInt(), patients::GroupIdByName(groupText));
    QCOMPARE(Count("SELECT COUNT(*) FROM groops"), groupText.isEmpty() ? 0 : 1);
    // The new patient is the current patient, under its group.
    QCOMPARE(iCurUserID, rows[0].value(0).toInt());
    QCOMPARE(unmarked(sCurGroopName), nodeGroup);
    QCOMPARE(sCurUserFIO, "Ann" + storedExtId);
    QCOMPARE(m_form->TreeView->currentItem()->text(0), "Ann" + storedExtId);
}

// OK stays disabled with an empty name, whose field then has the cream background; the sex chosen
// last is kept for the next run of the dialog.
void TestPatientsGui::addPatientOkRuleAndSexKept() {
    TAddPatientForm* d = AddPatientForm;
    QCOMPARE(d->SexTag(), 0); // female after program start
    bool okEmpty = true, okOne = false;
    // okEmpty starts true so that only the dialog can make it false.
    whenShown(d, [=] { d->LEditFIO->clear(); }, true, &okEmpty);
    m_form->ToolBtnAddClick();
    QVERIFY(!okEmpty);
    QCOMPARE(d->LEditFIO->palette().color(QPalette::Base), CreamColor());
    QCOMPARE(d->LEditSex->text(), QString("female"));
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 0);
    whenShown(d, [=] {
        d->LEditFIO->setText("X");
        d->BitBtnMale->click();
    }, true, &okOne);
    m_form->ToolBtnAddClick();
    QVERIFY(okOne);
    QVERIFY(d->LEditFIO->palette().color(QPalette::Base) != CreamColor());
    // The next patient starts with the sex chosen last; the check timer runs while the dialog is active.
    bool timerEnabledOk = false;
    // Here the lambda waits up to 3 seconds for the dialog's own timer to enable OK after the name
    // is typed. The scope guard rejects the dialog at the end whatever happened, so "Y" is never
    // stored and the user count stays 1.
    QTimer::singleShot(0, d, [d, &timerEnabledOk] {
        const auto closeAtEnd = qScopeGuard([d] { d->reject(); });
        QCOMPARE(d->SexTag(), 1);
        QVERIFY(!d->BtnOk->isEnabled());
        d->LEditFIO->setText("Y");
        QTRY_VERIFY_WITH_TIMEOUT(d->BtnOk->isEnabled(), 3000);
        timerEnabledOk = true;
    });
    m_form->ToolBtnAddClick();
    QVERIFY(timerEnabledOk);
    QCOMPARE(d->LEditSex->text(), QString("male"));
    // The check timer is stopped once the dialog has closed.
    QVERIFY(!d->TimerTest->isActive());
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 1);
}

// The edit dialog shows the stored name, identifier and group with the sex buttons disabled. The
// patient keeps sex 1, and saving rewrites both examinations, stored with sex 0 and 2, to 1.
void TestPatientsGui::editRewritesExamSex() {
    const int g = AddGroup("Old");
    AddGroup("New");
    const int u = AddUser("Carl", 1, g, "9");
    AddExam({.userId = u, .sex = 0});
    AddExam({.userId = u, .sex = 2});
    m_form->RefreshTree();
    click(top("Old (1)"));
    click(top("Old (1)")->child(0));
    TAddPatientForm* d = AddPatientForm;
    // A tag differing from the patient's sex; the asserts below show that it does not reach the
    // stored data.
    d->SetSexTag(0);
    whenShown(d, [=] {
        QCOMPARE(d->windowTitle(), QString("Change patient\u2019s data"));
        QCOMPARE(d->LEditFIO->text(), QString("Carl"));
        QVERIFY(d->ChkBoxUseID->isChecked() && d->LEditExtID->isEnabled());
        QCOMPARE(d->LEditExtID->text(), QString("9"));
        QCOMPARE(d->CbBoxGroop->currentText(), QString("Old"));
        QVERIFY(!d->BitBtnFemale->isEnabled() && !d->BitBtnMale->isEnabled() && !d->LEditSex->isEnabled());
        d->LEditFIO->setText("Carl B");
        d->CbBoxGroop->setEditText("New");
    });
    m_form->ToolBtnEdit->click();
    QCOMPARE(Db().scalar("SELECT user_name FROM users").toString(), QString("Carl B"));
    QCOMPARE(Db().scalar("SELECT user_sex FROM users").toInt(), 1);
    QCOMPARE(Count("SELECT COUNT(*) FROM exams WHERE exam_sex = 1"), 2);
    QCOMPARE(iCurUserID, u);
    QCOMPARE(unmarked(sCurGroopName), QString("New (1)"));
    QCOMPARE(sCurUserFIO, QString("Carl B9"));
}

// selectAll also selects the group node. Merging a female and a male patient beeps, shows one
// error text and never fills the merge dialog's list; both users remain.
void TestPatientsGui::mergeDifferentSexesRefused() {
    const int g = AddGroup("G");
    AddUser("Ann", 0, g);
    AddUser("Bob", 1, g);
    m_form->RefreshTree();
    click(top("G (2)"));
    m_form->TreeView->selectAll();
    m_form->ToolBtnMegre->click();
    QCOMPARE(m_dialogs->count("beep"), 1);
    QCOMPARE(m_dialogs->texts(), QStringList{"Error! Merging of patients with different genders is not allowed"});
    QCOMPARE(MegreForm->ListBoxFIOs->count(), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 2);
}

// The target is entry 1, "Ann B" with identifier 7. B survives with its own id and 1 + 1 + 2 = 4
// examinations, and the list shows those four after the new-examination entry.
void TestPatientsGui::mergeThreeIntoOne() {
    const int g = AddGroup("G");
    const int a = AddUser("Ann A", 0, g), b = AddUser("Ann B", 0, g, "7"), c = AddUser("Ann C", 0, g);
    for (int u : {a, b, c, c})
        AddExam({.userId = u});
    m_form->RefreshTree();
    QTreeWidgetItem* group = top("G (3)");
    click(group);
    m_form->TreeView->selectAll(); // the group node is selected too and skipped
    TMegreForm* d = MegreForm;
    whenShown(d, [=] {
        QCOMPARE(d->windowTitle(), QString("Merging of patients' examinations"));
        QCOMPARE(d->ListBoxFIOs->count(), 3);
        d->ListBoxFIOs->setCurrentRow(1);
        d->ListBoxFIOsClick();
        QCOMPARE(d->LEditFIO->text(), QString("Ann B7"));
    });
    m_form->ToolBtnMegreClick();
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 1);
    QCOMPARE(Db().scalar("SELECT user_id FROM users").toInt(), b);
    QCOMPARE(Count("SELECT COUNT(*) FROM exams WHERE user_id = :par_u", {{"par_u", b}}), 4);
    QCOMPARE(iCurUserID, b);
    QCOMPARE(m_form->TreeExam->topLevelItemCount(), 5);
}

// The two emoji are two characters but four UTF-16 units; a rule counting the QString length would
// accept them as long enough.
void TestPatientsGui::mergeTargetNeedsThreeCharacters_data() {
    QTest::addColumn<QString>("shortName");
    QTest::newRow("Al") << "Al";
    QTest::newRow("two emoji, four UTF-16 units") << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81");
}

void TestPatientsGui::mergeTargetNeedsThreeCharacters() {
    QFETCH(QString, shortName);
    const int g = AddGroup("G");
    AddUser(shortName, 1, g);
    AddUser("Zbigniew", 1, g);
    m_form->RefreshTree();
    click(top("G (2)"));
    for (int i = 0; i < 2; ++i)
        top("G (2)")->child(i)->setSelected(true);
    TMegreForm* d = MegreForm;
    bool ok = true;
    whenShown(d, [=] {
        // The short name is chosen as the merge target. OK must then stay disabled, so whenShown
        // rejects the dialog and nothing is merged.
        d->ListBoxFIOs->setCurrentItem(d->ListBoxFIOs->findItems(shortName, Qt::MatchExactly).value(0));
        d->ListBoxFIOsClick();
        QCOMPARE(d->LEditFIO->text(), shortName);
    }, true, &ok);
    m_form->ToolBtnMegreClick();
    QVERIFY(!ok);
    QCOMPARE(d->LEditFIO->palette().color(QPalette::Base), CreamColor());
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 2);
}

// Names compare exactly, case included: "Cardio" is found, while "cardio" is new. Rename needs a
// selection and refuses a name already listed; delete asks about the selected group whatever the
// field holds.
void TestPatientsGui::groupsDialog() {
    AddGroup("Cardio");
    AddGroup("Neuro");
    m_form->RefreshTree();
    TGroopForm* d = GroopForm;
    QTimer::singleShot(0, d, [=, this] {
        const auto closeAtEnd = qScopeGuard([d] { d->close(); });
        QCOMPARE(d->windowTitle(), QString("Groups"));
        QCOMPARE(d->ListBoxGroops->count(), 2);
        // An exact match selects the listed name instead of adding it.
        d->LEditGroop->setText("Cardio");
        // Add with an exact match selects the listed entry and adds no row.
        d->ButtonAdd->click();
        QCOMPARE(d->ListBoxGroops->currentItem()->text(), QString("Cardio"));
        QCOMPARE(Count("SELECT COUNT(*) FROM groops"), 2);
        d->LEditGroop->setText("cardio");
        d->ButtonAdd->click();
        // "cardio" differs in case, so it is added and the field is emptied.
        QCOMPARE(d->ListBoxGroops->count(), 3);
        QVERIFY(d->LEditGroop->text().isEmpty());
        // Change without a selection does nothing; with one it renames; to a listed name it refuses.
        d->LEditGroop->setText("Heart");
        // Nothing is selected, so Rename changes no row.
        d->ButtonRename->click();
        QCOMPARE(Count("SELECT COUNT(*) FROM groops WHERE groop_name = 'Heart'"), 0);
        d->ListBoxGroops->setCurrentRow(d->ListBoxGroops->row(d->ListBoxGroops->findItems("Neuro", Qt::MatchExactly)[0]));
        d->ListBoxGroopsClick();
        QCOMPARE(d->LEditGroop->text(), QString("Neuro"));
        d->LEditGroop->setText("cardio");
        // "cardio" is already listed: the rename is refused, and the listed entry is selected
        // instead.
        d->ButtonRename->click();
        QCOMPARE(d->ListBoxGroops->currentItem()->text(), QString("cardio"));
        d->ListBoxGroops->setCurrentRow(d->ListBoxGroops->row(d->ListBoxGroops->findItems("Neuro", Qt::MatchExactly)[0]));
        d->LEditGroop->setText("Brain");
        d->ButtonRename->click();
        QVERIFY(patients::GroupIdByName("Brain") > 0);
        QCOMPARE(patients::GroupIdByName("Neuro"), 0);
        // Delete asks about the selected group, also after the field changed.
        d->ListBoxGroops->setCurrentRow(d->ListBoxGroops->row(d->ListBoxGroops->findItems("Brain", Qt::MatchExactly)[0]));
        d->LEditGroop->setText("Cardio");
        m_dialogs->answer(MsgResult::Cancel);
        // Cancelled first, then asked again and answered OK; both questions name "Brain", not the
        // "Cardio" in the field.
        d->ButtonDel->click();
        m_dialogs->answer(MsgResult::OK);
        d->ListBoxGroops->setCurrentRow(d->ListBoxGroops->row(d->ListBoxGroops->findItems("Brain", Qt::MatchExactly)[0]));
        d->ButtonDel->click();
        d->ButtonExit->click();
    });
    m_form->ToolBtnGroop->click();
    QCOMPARE(m_dialogs->texts(), (QStringList{"Delete group: " + iso("Brain") + "?", "Delete group: " + iso("Brain") + "?"}));
    QCOMPARE(m_dialogs->asked.last().caption, QString("Database of groups"));
    QCOMPARE(patients::GroupNames(), (QStringList{"Cardio", "cardio"}));
    // Closing the dialog rebuilt the tree.
    QCOMPARE(topTexts(m_form->TreeView), (QStringList{"Cardio (0)", "cardio (0)", "(0)"}));
}

// A deleted group disappears from the tree together with its patients, yet the title still counts
// both patients and the search still finds the hidden one.
void TestPatientsGui::deletedGroupHidesItsPatients() {
    const int g = AddGroup("Gone");
    AddUser("Kept", 0, g);
    AddUser("Free", 0);
    patients::DeleteGroup(g);
    m_form->RefreshTree();
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (2):"));
    QCOMPARE(topTexts(m_form->TreeView), QStringList{"(1)"});
    // Still found by the search.
    m_form->EditFind->setText("Kept");
    m_form->EditFindKeyUp();
    QCOMPARE(topTexts(m_form->TreeView), QStringList{"Kept"});
}

// Examinations 7 (09:00), 3 and 9 are listed as 3, 7, 9, and 3 shows 10:15:30, so 7 with its
// earlier time follows 3: the order follows the ids here, not the time of day. ExamIDList mirrors
// the list, starting with the new-examination text.
void TestPatientsGui::examinationList() {
    const int u = AddUser("P", 1);
    AddExam({.id = 7, .userId = u, .time = QTime(9, 0, 0), .www = 1, .sisgs = 0});
    AddExam({.id = 3, .userId = u, .www = 1, .sisgs = 1});
    AddExam({.id = 9, .userId = u});
    m_form->RefreshTree();
    click(top("(1)"));
    click(top("(1)")->child(0));
    QTreeWidget* list = m_form->TreeExam;
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->topLevelItem(0)->text(0), QString("New examination"));
    // The image numbers are compared as stored; the new-examination entry and examinations with
    // different www and sisgs values each get a different one.
    QCOMPARE(ItemImage(list->topLevelItem(0)), 11);
    QCOMPARE(ExamIDList, (QStringList{"New examination", "3", "7", "9"}));
    QCOMPARE(list->topLevelItem(1)->text(0), QString("05.03.2024 10:15:30"));
    QCOMPARE(ItemImage(list->topLevelItem(1)), 22);
    QCOMPARE(ItemImage(list->topLevelItem(2)), 23);
    QCOMPARE(ItemImage(list->topLevelItem(3)), 17);
    // A patient without examinations shows only the first entry; no patient shows nothing.
    const int other = AddUser("Q", 0);
    m_form->RefreshTree();
    click(top("(2)"));
    click(top("(2)")->child(1));
    QCOMPARE(iCurUserID, other);
    // Q has no examinations, so only the new-examination entry is listed.
    QCOMPARE(list->topLevelItemCount(), 1);
    // With false both the list and ExamIDList end up empty.
    m_form->RefreshExam(false);
    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(ExamIDList.isEmpty());
}

// A click on an examination fills the 14-row summary with labels and values. lb = 1 shows the
// weight in pounds (154); the next examination, with sex 2 and 80 kg, shows "..." for the sex and
// 80. The new-examination entry, or no selection at all, leaves one empty row.
void TestPatientsGui::examinationClickSummary() {
    const int u = AddUser("P", 1);
    AddExam({.userId = u, .lsa = 36.6, .stab = "12345", .lb = 1});
    const int second = AddExam({.userId = u, .sex = 2, .weight = 80, .sisgs = 1});
    m_form->RefreshTree();
    click(top("(1)"));
    click(top("(1)")->child(0));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    mouseClick(m_form->TreeExam, m_form->TreeExam->topLevelItem(1));
    QCOMPARE(m_form->StrGridPar->rowCount(), 14);
    QCOMPARE(summary(0, 0), QString("Gender: "));
    QCOMPARE(summary(1, 0), QString("male"));
    QCOMPARE(summary(0, 2), QString("Weight: (lb):"));
    QCOMPARE(summary(1, 2), QString("154"));
    QCOMPARE(summary(0, 5), QString("LCA: "));
    QCOMPARE(summary(1, 5), QString("36,6"));
    QCOMPARE(summary(0, 10), QString("Atm.pres: "));
    QCOMPARE(summary(1, 11), QString("12345"));
    QCOMPARE(summary(0, 13), QString("Skin color:"));
    // Row 12 is hidden for this examination.
    QVERIFY(m_form->StrGridPar->isRowHidden(12));
    QVERIFY(bLbExam);
    QCOMPARE(CurrentExam.LSA, 36.6);
    QCOMPARE(CurrentExam.PatientName, QString("P"));
    QCOMPARE(CurrentExam.DateTimeText, QString("05.03.2024 10:15:30"));
    QVERIFY(iCurExamID > 0);
    // A valid examination opens without a question.
    QCOMPARE(m_dialogs->asked.size(), 0);

    clickExam(2);
    QCOMPARE(iCurExamID, second);
    QCOMPARE(CurSiSgs, 1);
    QVERIFY(!bLbExam);
    QCOMPARE(summary(1, 0), QString("..."));
    QCOMPARE(summary(0, 2), QString("Weight: (kg):"));
    QCOMPARE(summary(1, 2), QString("80"));
    // The first entry and no entry: one empty row, nothing on show.
    clickExam(0);
    QCOMPARE(m_form->StrGridPar->rowCount(), 1);
    QCOMPARE(iCurExamID, 0);
    m_form->TreeExam->clearSelection();
    m_form->TreeExamClick();
    QCOMPARE(m_form->StrGridPar->rowCount(), 1);
    QVERIFY(CurrentExam.DateTimeText.isEmpty());
}

// measState is written to iMeasState before the click; asked and answer say whether the question
// about an invalid examination comes and how it is answered.
void TestPatientsGui::invalidExamination_data() {
    QTest::addColumn<QVariant>("abd");
    QTest::addColumn<QVariant>("atd");
    QTest::addColumn<int>("measState");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("answer");
    const QVariant null = QVariant(QMetaType(QMetaType::Double));
    QTest::newRow("valid") << QVariant(24.0) << QVariant(400.0) << 0 << false << 0;
    QTest::newRow("AtD 399.9, cancel") << QVariant(33.0) << QVariant(399.9) << 0 << true << int(MsgResult::Cancel);
    QTest::newRow("23.99, OK") << QVariant(23.99) << QVariant(400.0) << 0 << true << int(MsgResult::OK);
    QTest::newRow("NULL, OK") << null << QVariant(400.0) << 120 << true << int(MsgResult::OK);
    QTest::newRow("while measuring: once the run has ended, OK") << null << QVariant(400.0) << 100 << true
                                                                 << int(MsgResult::OK);
}

void TestPatientsGui::invalidExamination() {
    QFETCH(QVariant, abd);
    QFETCH(QVariant, atd);
    QFETCH(int, measState);
    QFETCH(bool, asked);
    QFETCH(int, answer);
    const int u = AddUser("P", 1);
    const int id = AddExam({.userId = u, .atd = atd, .abd = abd});
    m_form->RefreshTree();
    click(top("(1)"));
    click(top("(1)")->child(0));
    // Set before the click, because the click handler reads it.
    iMeasState = measState;
    if (asked)
        m_dialogs->answer(MsgResult(answer));
    clickExam(1);
    // Only the value 100 takes this path; in the other rows the click itself opens the examination
    // or asks.
    if (measState == 100) {
        // During a run the click opens nothing and asks nothing; the run's end opens the examination.
        QCOMPARE(m_dialogs->asked.size(), 0);
        QCOMPARE(iCurExamID, 0);
        iMeasState = 131;
        m_form->ExamShowAfterRun();
    }
    QCOMPARE(m_dialogs->asked.size(), asked ? 1 : 0);
    // OK deletes the invalid examination; Cancel keeps it open and shown.
    const bool deleted = asked && MsgResult(answer) == MsgResult::OK;
    if (asked) {
        QCOMPARE(m_dialogs->asked[0].text, Mess(24));
        QCOMPARE(m_dialogs->asked[0].caption, QString("VORNA 9"));
        QCOMPARE(m_dialogs->asked[0].icon, platform::MsgIcon::Warning);
    }
    QCOMPARE(Count("SELECT COUNT(*) FROM exams WHERE exam_id = :par_id", {{"par_id", id}}), deleted ? 0 : 1);
    // After a deletion the list keeps only the new-examination entry and the summary one row;
    // otherwise the examination stays current with all 14 rows.
    QCOMPARE(m_form->TreeExam->topLevelItemCount(), deleted ? 1 : 2);
    QCOMPARE(iCurExamID, deleted ? 0 : id);
    QCOMPARE(m_form->StrGridPar->rowCount(), deleted ? 1 : 14);
}

// A double click switches to the TabShPrint page with the examination current; its first click
// asks the question about the invalid examination, answered Cancel, and the double-click event
// asks nothing more.
void TestPatientsGui::examinationDoubleClick() {
    const int g = AddGroup("G");
    const int u = AddUser("P", 1, g);
    const int id = AddExam({.userId = u, .lsa = 20.0, .sisgs = 1});
    Db().exec("UPDATE exams SET MESDATA0 = 'abc'");
    m_form->RefreshTree();
    click(top("G (1)"));
    click(top("G (1)")->child(0));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_dialogs->answer(MsgResult::Cancel);
    mouseClick(m_form->TreeExam, m_form->TreeExam->topLevelItem(1), true);
    QCOMPARE(m_form->PageCtrl->currentWidget(), m_form->TabShPrint);
    QCOMPARE(iCurExamID, id);
    QCOMPARE(CurSiSgs, 1);
    QVERIFY(CurrentExam.MesData[0].isEmpty());
    QCOMPARE(CurrentExam.LSA, 20.0);
    // The single click of the double click asked about the invalid examination (cancelled here);
    // the double click itself asks nothing.
    QCOMPARE(m_dialogs->asked.size(), 1);
    m_dialogs->clear();

    // With no current patient a double click only clears what is shown.
    m_form->PageCtrl->setCurrentIndex(0);
    click(top("G (1)"));
    m_form->TreeExam->setCurrentItem(m_form->TreeExam->topLevelItem(1));
    // A group node is current, so there is no patient: the double click leaves no examination
    // current and stays on page 0.
    m_form->TreeExamDblClick();
    QCOMPARE(iCurExamID, 0);
    QCOMPARE(m_form->PageCtrl->currentIndex(), 0);
    QCOMPARE(m_dialogs->asked.size(), 0);
}

// Before any patient, add, delete and both WWW actions are disabled; a patient enables add; an
// examination enables delete and both WWW actions; with CurLang at 20 only ExamWWW_SI is disabled
// again.
void TestPatientsGui::examMenuRules() {
    const int u = AddUser("P", 1);
    AddExam({.userId = u});
    m_form->RefreshTree();
    m_form->PopMenuExamPopup();
    QVERIFY(!m_form->ExamAdd_->isEnabled());
    QVERIFY(!m_form->ExamDelete_->isEnabled() && !m_form->ExamWWW_SI->isEnabled() && !m_form->ExamWWW_SGS->isEnabled());
    click(top("(1)"));
    click(top("(1)")->child(0));
    m_form->PopMenuExamPopup();
    QVERIFY(m_form->ExamAdd_->isEnabled());
    QVERIFY(!m_form->ExamDelete_->isEnabled());
    clickExam(1);
    m_form->PopMenuExamPopup();
    QVERIFY(m_form->ExamDelete_->isEnabled() && m_form->ExamWWW_SI->isEnabled() && m_form->ExamWWW_SGS->isEnabled());
    CurLang = 20;
    m_form->PopMenuExamPopup();
    QVERIFY(!m_form->ExamWWW_SI->isEnabled());
    QVERIFY(m_form->ExamWWW_SGS->isEnabled());
}

// The question names the patient with the identifier joined ("P5") and the examination's date and
// time; ExamDelete_ in the menu deletes as the toolbar button does.
void TestPatientsGui::deleteExamination() {
    const int u = AddUser("P", 1, 0, "5");
    const int id = AddExam({.userId = u});
    m_form->RefreshTree();
    click(top("(1)"));
    click(top("(1)")->child(0));
    clickExam(1);
    m_dialogs->answer(MsgResult::Cancel);
    m_form->ToolBtnDelExam->click();
    QCOMPARE(m_dialogs->asked.last().text,
             QString("Delete an examination of patient " + iso("P5") + " was done on 05.03.2024 10:15:30?"));
    QCOMPARE(m_dialogs->asked.last().caption, QString("Database of examinations"));
    QCOMPARE(iCurExamID, id);
    m_dialogs->answer(MsgResult::OK);
    // The menu action, after the button's question was cancelled, deletes with the OK answer.
    m_form->ExamDelete_->trigger();
    QCOMPARE(Count("SELECT COUNT(*) FROM exams"), 0);
    QCOMPARE(m_form->TreeExam->topLevelItemCount(), 1);
    QCOMPARE(m_form->StrGridPar->rowCount(), 1);
    QCOMPARE(iCurExamID, 0);
    // Nothing on show: nothing asked.
    m_form->ToolBtnDelExamClick();
    // The count stays at 2: no examination is current, so nothing is asked.
    QCOMPARE(m_dialogs->asked.size(), 2);
}

void TestPatientsGui::keyboardOpensTheHighlightedExamination() {
    const int u = AddUser("Ann", 0);
    const int at0800 = AddExam({.userId = u, .pulse = 61, .time = QTime(8, 0)});
    const int at0810 = AddExam({.userId = u, .pulse = 62, .time = QTime(8, 10)});
    const int at0820 = AddExam({.userId = u, .pulse = 63, .time = QTime(8, 20)});
    // atd 300 is below the 400 the rule requires, so this examination counts as invalid.
    const int invalid = AddExam({.userId = u, .atd = 300.0, .time = QTime(8, 30)});
    clickFirstExamination();
    QTreeWidget* list = m_form->TreeExam;
    // Entry 1 was clicked: the 08:00 examination, first in the list.
    QCOMPARE(iCurExamID, at0800);

    // Down twice: 08:20 is highlighted, on show, and what Delete acts on.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    // From entry 1, two presses of Down reach entry 3, the 08:20 examination, whose pulse 63
    // stands in summary row 3.
    QCOMPARE(list->currentItem(), list->topLevelItem(3));
    QCOMPARE(iCurExamID, at0820);
    QCOMPARE(CurrentExam.DateTimeText, QString("05.03.2024 08:20:00"));
    QCOMPARE(summary(1, 3), QString("63"));
    QCOMPARE(m_form->LabelUserName->text(), QString("Ann"));
    m_form->PopMenuExamPopup();
    QVERIFY(m_form->ExamDelete_->isEnabled());
    m_dialogs->answer(MsgResult::OK);
    // A real mouse click on the toolbar button deletes the highlighted examination.
    QTest::mouseClick(m_form->ToolBtnDelExam, Qt::LeftButton);
    QCOMPARE(m_dialogs->texts(), QStringList{"Delete an examination of patient " + iso("Ann") + " was done on 05.03.2024 08:20:00?"});
    QCOMPARE(Count("SELECT COUNT(*) FROM exams WHERE exam_id = :par_e", {{"par_e", at0820}}), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM exams"), 3);

    // A key onto the examination that was not measured correctly opens it without the question, and a
    // key that moves nothing changes nothing.
    mouseClick(list, list->topLevelItem(2));
    // After the deletion the list is the new entry, 08:00, 08:10 and the invalid one, so entry 2
    // is 08:10.
    QCOMPARE(iCurExamID, at0810);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(iCurExamID, invalid);
    // Still the one question from the deletion: reaching the invalid examination by key asked
    // nothing.
    QCOMPARE(m_dialogs->asked.size(), 1);
    const int colorMode = bColorMode;
    QTest::keyClick(list, Qt::Key_Down); // already the last entry
    QCOMPARE(bColorMode, colorMode);
    QCOMPARE(iCurExamID, invalid);
    // Up to the entry that starts a new examination: nothing on show, nothing to delete.
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(iCurExamID, 0);
    QCOMPARE(m_form->StrGridPar->rowCount(), 1);
    QTest::mouseClick(m_form->ToolBtnDelExam, Qt::LeftButton);
    // The Delete button asks nothing more, and the 08:00 examination stays.
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(Count("SELECT COUNT(*) FROM exams WHERE exam_id = :par_e", {{"par_e", at0800}}), 1);
}

void TestPatientsGui::rightClickOnInvalidExaminationAsksNothing() {
    const int u = AddUser("Ann", 0);
    const int valid = AddExam({.userId = u, .time = QTime(9, 0)});
    // lsa 0.0 makes this examination invalid here, as the question at the left click below shows.
    const int invalid = AddExam({.userId = u, .lsa = 0.0, .time = QTime(9, 30)});
    clickFirstExamination();
    QTreeWidget* list = m_form->TreeExam;
    QCOMPARE(iCurExamID, valid);

    // The right click makes the entry current and opens its menu where the click was, asking nothing.
    QMenu* menu = rightClick(list, list->topLevelItem(2), m_form->PopMenuExam);
    QVERIFY(menu);
    QCOMPARE(m_dialogs->asked.size(), 0);
    QCOMPARE(iCurExamID, invalid);
    QCOMPARE(CurrentExam.DateTimeText, QString("05.03.2024 09:30:00"));
    QCOMPARE(m_form->StrGridPar->rowCount(), 14);
    const QPoint at = list->viewport()->mapToGlobal(list->visualItemRect(list->topLevelItem(2)).center());
    // The menu's top-left corner is the global point of the click, the centre of the entry.
    QCOMPARE(menu->geometry().topLeft(), at);
    // Its Delete asks the menu's own question about this examination.
    m_dialogs->answer(MsgResult::Cancel);
    choose(menu, m_form->ExamDelete_);
    QCOMPARE(m_dialogs->texts(), QStringList{"Delete an examination of patient " + iso("Ann") + " was done on 05.03.2024 09:30:00?"});
    // The left button still offers it for deletion.
    mouseClick(list, list->topLevelItem(1));
    m_dialogs->answer(MsgResult::Cancel);
    mouseClick(list, list->topLevelItem(2));
    // The left click on the invalid entry asks Mess(24), the same question invalidExamination
    // checks.
    QCOMPARE(m_dialogs->texts().size(), 2);
    QCOMPARE(m_dialogs->texts().last(), Mess(24));
    QCOMPARE(Count("SELECT COUNT(*) FROM exams"), 2);
}

void TestPatientsGui::longNamesKeepThePanelSizes_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1024x700") << QSize(1024, 700);
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1600x900") << QSize(1600, 900);
}

// Each long name replaces the short one above the examination list without moving the splitter:
// the panel widths stay those of "Ann", the label ends in U+2026 after a prefix that fits its
// width, and the tooltip holds the whole name.
void TestPatientsGui::longNamesKeepThePanelSizes() {
    QFETCH(QSize, window);
    const QString widest = QString(250, QLatin1Char('W'));
    // Runs of Latin and of other scripts, and an accented name with a long tail, each far wider
    // than the label.
    const QStringList names{QString(60, QLatin1Char('M')) + "12345678901234567890", widest,
                            QString(250, QChar(0x5F20)), QString(250, QChar(0x05D0)),
                            QString::fromUtf8("Ann-Marie Öztürk-Łukasiewicz ") + QString(200, QLatin1Char('x'))};
    const int shortOne = AddUser("Ann", 0);
    AddExam({.userId = shortOne});
    for (const QString& n : names)
        AddExam({.userId = AddUser(n, 0)});
    m_form->RefreshTree();
    m_form->resize(window);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // All six patients have no group, so the node reads "(6)": five long names plus "Ann".
    QTreeWidgetItem* group = top(QStringLiteral("(%1)").arg(names.size() + 1));
    mouseClick(m_form->TreeView, group);
    auto open = [&](const QString& text) {
        const auto found = m_form->TreeView->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!found.isEmpty());
        mouseClick(m_form->TreeView, found.first());
        mouseClick(m_form->TreeExam, m_form->TreeExam->topLevelItem(1));
        // Let every layout request reach the splitter.
        for (int i = 0; i < 3; ++i) {
            // Posted events are delivered three times, so layout requests raised by the label
            // reach the splitter before any width is read.
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    };
    const QList<QWidget*> panels{m_form->GroupBoxTree, m_form->GroupBoxExamList, m_form->GroupBoxMPok};
    auto widths = [&] {
        QList<int> out;
        for (QWidget* w : panels)
            out << w->width();
        return out;
    };
    open("Ann");
    const QList<int> before = widths();
    QLabel* label = m_form->LabelUserName;
    QCOMPARE(label->text(), QString("Ann"));
    for (const QString& name : names) {
        open(name);
        QCOMPARE(sCurUserFIO, name);
        QCOMPARE(widths(), before);
        QCOMPARE(label->toolTip(), name);
        const QString shown = label->text();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // chopped(1) drops the ellipsis; what remains must be the start of the name.
        QVERIFY(name.startsWith(shown.chopped(1)));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
        QVERIFY(label->geometry().right() < m_form->GroupBoxExamList->width());
        QCOMPARE(m_form->StrGridPar->rowCount(), 14);
    }
    // A narrower and a wider window: the panels take the sizes they take with a short name, and the long
    // name follows the label's width (more of it in the wider window).
    QList<int> shownChars;
    // First 200 pixels narrower, then 300 wider than the row's window.
    for (const int width : {window.width() - 200, window.width() + 300}) {
        m_form->resize(width, window.height());
        open(names.last());
        const QList<int> withLong = widths();
        shownChars << label->text().size();
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        open("Ann");
        QCOMPARE(label->text(), QString("Ann"));
        QCOMPARE(label->toolTip(), QString("Ann"));
        QCOMPARE(widths(), withLong);
    }
    // The wider window shows more characters of the long name than the narrower one.
    QVERIFY(shownChars[1] > shownChars[0]);
}

// groups is the count expected afterwards: 3 when the typed text names no listed group exactly
// (another case, a prefix, a trailing blank) and so adds one; 2 when it is a listed name.
void TestPatientsGui::typedGroupNameKeptExactly_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<int>("groups");
    QTest::newRow("other case, Yes clicked") << "cardio" << false << 3;
    QTest::newRow("other case, Enter") << "cardio" << true << 3;
    QTest::newRow("start of a name, Yes clicked") << "Card" << false << 3;
    QTest::newRow("start of a name, Enter") << "Card" << true << 3;
    QTest::newRow("trailing blank") << "Cardio " << false << 3;
    QTest::newRow("listed name") << "Cardio" << false << 2;
    QTest::newRow("listed name, Enter") << "Cardiology" << true << 2;
}

// Qt's editable combo box brings its own completion from its items, so "Card" could turn into a
// listed name. The field must keep exactly what was typed, whether OK or Enter ends the dialog,
// and the group stored must carry exactly that name.
void TestPatientsGui::typedGroupNameKeptExactly() {
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(int, groups);
    AddGroup("Cardio");
    AddGroup("Cardiology");
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    TAddPatientForm* d = AddPatientForm;
    QString inField;
    QTimer::singleShot(0, d, [&, d] {
        const auto closeAtEnd = qScopeGuard([d] {
            if (d->isVisible())
                d->reject();
        });
        // Typed into the active dialog, where the box's focus handling runs as for the operator.
        QVERIFY(QTest::qWaitForWindowActive(d));
        QTest::keyClicks(d->LEditFIO, "Eve");
        QLineEdit* field = d->CbBoxGroop->lineEdit();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, typed);
        // The checks run at once, so OK's state follows the typed text.
        d->TimerTestTimer();
        // Enter may already close the dialog; OK is clicked only if it is still shown.
        if (byEnter)
            QTest::keyClick(field, Qt::Key_Return);
        inField = field->text();
        if (d->isVisible())
            QTest::mouseClick(d->BtnOk, Qt::LeftButton);
    });
    m_form->ToolBtnAdd->click();
    QCOMPARE(inField, typed);
    QCOMPARE(Count("SELECT COUNT(*) FROM groops"), groups);
    const QString stored = Db().scalar("SELECT g.groop_name FROM users u JOIN groops g ON g.groop_id = u.user_groop_id")
                               .toString();
    QCOMPARE(stored, typed);
    // A trailing blank in the stored name shows as the U+2423 mark in the node.
    QCOMPARE(unmarked(sCurGroopName), patients::GroupDisplayName(typed) + " (1)");
}

void TestPatientsGui::dialogThatClearsThePatientClearsItsList_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("groups dialog closed") << "groups";
    QTest::newRow("edited while another program deletes the patient") << "edit";
    QTest::newRow("merged while another program deletes the group") << "merge";
}

// Ann is child 1 because patients sort by name and Amy comes first. Each way removes Ann from the
// tree while her examination is shown; afterwards nothing of hers may remain on show, and both
// delete buttons must ask nothing.
void TestPatientsGui::dialogThatClearsThePatientClearsItsList() {
    QFETCH(QString, dialog);
    const int g = AddGroup("G");
    const int ann = AddUser("Ann", 0, g);
    AddUser("Amy", 0, g);
    AddExam({.userId = ann});
    m_form->RefreshTree();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTreeWidgetItem* group = top("G (2)");
    mouseClick(m_form->TreeView, group);
    mouseClick(m_form->TreeView, group->child(1)); // Ann, after Amy
    mouseClick(m_form->TreeExam, m_form->TreeExam->topLevelItem(1));
    QVERIFY(iCurExamID > 0);

    if (dialog == "groups") {
        TGroopForm* d = GroopForm;
        QTimer::singleShot(0, d, [d] { QTest::mouseClick(d->ButtonExit, Qt::LeftButton); });
        QTest::mouseClick(m_form->ToolBtnGroop, Qt::LeftButton);
    } else if (dialog == "edit") {
        TAddPatientForm* d = AddPatientForm;
        whenShown(d, [=] {
            d->LEditFIO->setText("Ann B");
            // Deleted inside the dialog, so the saved edit finds no patient.
            patients::DeletePatient(ann);
        });
        QTest::mouseClick(m_form->ToolBtnEdit, Qt::LeftButton);
    } else {
        // The Ctrl-click adds Amy to the selection, giving the merge dialog two patients.
        QTest::mouseClick(m_form->TreeView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          m_form->TreeView->visualItemRect(group->child(0)).center());
        TMegreForm* d = MegreForm;
        whenShown(d, [=] {
            d->ListBoxFIOs->setCurrentRow(1);
            d->ListBoxFIOsClick();
            // The group is deleted while the merge dialog is open.
            patients::DeleteGroup(g);
        });
        QTest::mouseClick(m_form->ToolBtnMegre, Qt::LeftButton);
    }
    QCOMPARE(iCurUserID, -1);
    QVERIFY(m_form->LabelUserName->text().isEmpty());
    QCOMPARE(m_form->TreeExam->topLevelItemCount(), 0);
    QCOMPARE(m_form->StrGridPar->rowCount(), 1);
    QCOMPARE(iCurExamID, 0);
    QTest::mouseClick(m_form->ToolBtnDelExam, Qt::LeftButton);
    QTest::mouseClick(m_form->ToolBtnDel, Qt::LeftButton);
    QCOMPARE(m_dialogs->asked.size(), 0);
    // Ann's examination row survives in each case; deleting a patient leaves its examinations.
    QCOMPARE(Count("SELECT COUNT(*) FROM exams"), 1);
}

// Focusing the search box clears the placeholder, and each key searches. Group hits come first,
// then patient hits, and the title counts only patient hits: 3 here.
void TestPatientsGui::searchBox() {
    const int g = AddGroup("Annex");
    for (const char* n : {"Anna", "ANNA", "anna", "aNNa", "Bob"})
        AddUser(QString::fromLatin1(n), 0, g);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // "Searching..." is the placeholder text; the focus must clear it before typing starts.
    m_form->EditFind->setText("Searching...");
    m_form->EditFind->setFocus();
    QTRY_VERIFY(m_form->EditFind->hasFocus());
    QVERIFY(m_form->EditFind->text().isEmpty());
    QTest::keyClicks(m_form->EditFind, "ann");
    // "aNNa" is not found, as in the search at the database level.
    QCOMPARE(topTexts(m_form->TreeView), (QStringList{"Annex (5)", "ANNA", "Anna", "anna"}));
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (3):"));
    QVERIFY(everyNodeHasRecord(m_form->TreeView));
    // A group hit loads on its first click; a patient hit has no group.
    click(top("Annex (5)"));
    QCOMPARE(top("Annex (5)")->childCount(), 5);
    click(top("Anna"));
    QVERIFY(iCurUserID > 0);
    // A patient hit sits at the top level, so no group name is set.
    QVERIFY(sCurGroopName.isEmpty());
    // Leaving the box brings the placeholder back; the hits stay.
    m_form->TreeView->setFocus();
    // Leaving the box brings the placeholder back; the hits stay listed.
    QTRY_COMPARE(m_form->EditFind->text(), QString("Searching..."));
    QCOMPARE(m_form->TreeView->topLevelItemCount(), 4);
    m_form->EditFind->setFocus();
    QTRY_VERIFY(m_form->EditFind->hasFocus());
    QTest::keyClicks(m_form->EditFind, "zzz");
    QCOMPARE(m_form->TreeView->topLevelItemCount(), 0);
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (0):"));
    // Cancel brings the normal tree back.
    m_form->BtnCancelFilter->click();
    QCOMPARE(topTexts(m_form->TreeView), (QStringList{"Annex (5)", "(0)"}));
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (5):"));
}

// The busy window's progress bar gets as many steps as there are examinations in the range,
// orphaned ones included: on day 5 Bea's one, Al's three and Gone's one make 5. maximum is taken
// only while the busy window is shown.
void TestPatientsGui::dateFilter() {
    const int al = AddUser("Al", 1, 0, "1"), bea = AddUser("Bea", 0);
    const int gone = AddUser("Gone", 1);
    const QDate d5(2024, 3, 5), d6(2024, 3, 6);
    const int beaFirst = AddExam({.userId = bea, .date = d5});
    int alOnD5 = 0;
    for (int i = 0; i < 3; ++i)
        alOnD5 = AddExam({.userId = al, .date = d5});
    AddExam({.userId = al, .date = d6});
    AddExam({.userId = gone, .date = d5});
    patients::DeletePatient(gone);
    m_form->RefreshTree();
    QProgressBar* bar = m_form->BizyForm->ProgrBar;
    int maximum = -1;
    connect(bar, &QProgressBar::valueChanged, this, [&] {
        if (m_form->BizyForm->isVisible())
            maximum = bar->maximum();
    });

    m_form->DateTimeFilterPacientsFrom->setDate(d5);
    // In day mode the till date is ignored, so an earlier date changes nothing.
    m_form->DateTimeFilterPacientsTill->setDate(QDate(2020, 1, 1)); // ignored in day mode
    m_form->BtnFilter->click();
    // Al's node joins his name and identifier "1"; Bea comes first because her examination was
    // added first.
    QCOMPARE(topTexts(m_form->TreeView), (QStringList{"Bea", "Al1"}));
    QCOMPARE(maximum, 5); // the orphaned examination is counted
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (2):"));
    QVERIFY(!m_form->BizyForm->isVisible());
    // The busy window is hidden and the bar back at 0 once the filter has run.
    QCOMPARE(bar->value(), 0);
    QVERIFY(everyNodeHasRecord(m_form->TreeView));

    // RBtnPreriod enables the till date and unchecks the day button.
    m_form->RBtnPreriod->click();
    QVERIFY(m_form->DateTimeFilterPacientsTill->isEnabled());
    QVERIFY(!m_form->RBtnDay->isChecked());
    m_form->DateTimeFilterPacientsFrom->setDate(d6);
    m_form->DateTimeFilterPacientsTill->setDate(d6);
    m_form->BtnFilter->click();
    QCOMPARE(topTexts(m_form->TreeView), QStringList{"Al1"});
    m_form->DateTimeFilterPacientsFrom->setDate(d6);
    m_form->DateTimeFilterPacientsTill->setDate(d5);
    m_form->BtnFilter->click();
    QCOMPARE(m_form->TreeView->topLevelItemCount(), 0);
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (0):"));

    m_form->RBtnDay->click();
    QVERIFY(!m_form->DateTimeFilterPacientsTill->isEnabled());
    QVERIFY(!m_form->RBtnPreriod->isChecked());
    m_form->BtnCancelFilter->click();
    QCOMPARE(topTexts(m_form->TreeView), QStringList{"(2)"});

    // One of Al's examinations of the day deleted, Bea's moved to the next day: the filter follows.
    patients::DeleteExam(alOnD5);
    Db().exec("UPDATE exams SET exam_date = :par_d WHERE exam_id = :par_id", {{"par_d", d6}, {"par_id", beaFirst}});
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    maximum = -1;
    m_form->DateTimeFilterPacientsFrom->setDate(d5);
    QTest::mouseClick(m_form->BtnFilter, Qt::LeftButton);
    QCOMPARE(topTexts(m_form->TreeView), QStringList{"Al1"});
    // Day 5 now holds Al's two remaining examinations and Gone's: 3. Bea's moved examination is on
    // day 6.
    QCOMPARE(maximum, 3);
    QTest::mouseClick(m_form->RBtnPreriod, Qt::LeftButton);
    m_form->DateTimeFilterPacientsFrom->setDate(d6);
    m_form->DateTimeFilterPacientsTill->setDate(d6);
    QTest::mouseClick(m_form->BtnFilter, Qt::LeftButton);
    // Day 6 holds Bea's moved examination and Al's own: 2, with Bea first because her examination
    // row came first.
    QCOMPARE(topTexts(m_form->TreeView), (QStringList{"Bea", "Al1"}));
    QCOMPARE(maximum, 2);
    QVERIFY(everyNodeHasRecord(m_form->TreeView));
}

void TestPatientsGui::badInputStoredAndShownExactly_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << QString("O'Brien \"Jr\"");
    QTest::newRow("statement") << QString("x'); DELETE FROM users; --");
    QTest::newRow("percent and underscore") << QString("100% _x_");
    QTest::newRow("250 characters") << QString(250, QChar(0x0416));
    QTest::newRow("scripts") << QString::fromUtf8("张伟 Ελένη Анна עברית");
}

// One text used as both patient and group name must be stored and shown exactly, and a search for
// the whole text finds the group hit, then the patient. Its "%" and "_" act as wildcards, yet
// "Other" does not match, and the count of 2 shows that the statement-like text deleted nothing.
void TestPatientsGui::badInputStoredAndShownExactly() {
    QFETCH(QString, name);
    AddUser("Other", 1);
    TAddPatientForm* d = AddPatientForm;
    whenShown(d, [=] {
        d->LEditFIO->setText(name);
        d->CbBoxGroop->setEditText(name);
    });
    m_form->ToolBtnAddClick();
    QCOMPARE(Count("SELECT COUNT(*) FROM users WHERE user_name = :par_n", {{"par_n", name}}), 1);
    QCOMPARE(patients::GroupNames(), QStringList{name});
    QCOMPARE(sCurUserFIO, name);
    QCOMPARE(m_form->TreeView->currentItem()->text(0), name);
    QCOMPARE(unmarked(sCurGroopName), name + " (1)");
    // The search finds exactly this patient by its whole name (and the group by its name).
    m_form->EditFind->setText(name);
    m_form->EditFindKeyUp();
    QCOMPARE(topTexts(m_form->TreeView), (QStringList{name + " (1)", name}));
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 2);
}

// With the connection closed, the refresh, a key in the search box and the filter each show one
// error dialog; the busy window is hidden again, no override cursor is left, and the window is
// enabled after a short wait.
void TestPatientsGui::databaseErrorReachesErrorDialog() {
    AddUser("P", 1);
    m_form->RefreshTree();
    Db().close();
    m_form->ToolBtnRefr->click();
    QCOMPARE(m_dialogs->count("error"), 1);
    QVERIFY(!m_form->BizyForm->isVisible());
    QTest::keyClick(m_form->EditFind, Qt::Key_P);
    QCOMPARE(m_dialogs->count("error"), 2);
    QVERIFY(!QApplication::overrideCursor());
    m_form->BtnFilter->click();
    QCOMPARE(m_dialogs->count("error"), 3);
    QVERIFY(!m_form->BizyForm->isVisible());
    QTest::qWait(5);
    QVERIFY(m_form->isEnabled());
    // Once the database is back, the same commands work.
    QVERIFY(Db().open(m_folder->databaseFile()));
    m_form->ToolBtnRefr->click();
    QCOMPARE(topTexts(m_form->TreeView), QStringList{"(1)"});
    QCOMPARE(m_dialogs->count("error"), 3);
}

// A right click makes the clicked patient current, as a left click does, before the menu acts;
// menu actions then edit or delete that patient, not the one clicked before.
void TestPatientsGui::rightClickActsOnTheClickedPatient() {
    const int g = AddGroup("G");
    const int ann = AddUser("Ann", 0, g);
    const int zoe = AddUser("Zoe", 0, g);
    AddExam({.userId = ann});
    AddExam({.userId = zoe});
    AddExam({.userId = zoe});
    m_form->RefreshTree();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTreeWidgetItem* group = top("G (2)");
    mouseClick(m_form->TreeView, group);
    mouseClick(m_form->TreeView, group->child(0));
    QCOMPARE(iCurUserID, ann);

    // Right-click Zoe: Zoe is what the window shows and what Edit opens.
    QMenu* menu = rightClick(m_form->TreeView, group->child(1), m_form->PopMenuTree);
    QVERIFY(menu);
    QCOMPARE(iCurUserID, zoe);
    QCOMPARE(menu->geometry().topLeft(), m_form->TreeView->viewport()->mapToGlobal(
                                             m_form->TreeView->visualItemRect(group->child(1)).center()));
    QCOMPARE(m_form->LabelUserName->text(), QString("Zoe"));
    QCOMPARE(m_form->TreeExam->topLevelItemCount(), 3);
    QVERIFY(m_form->TreeViewCustomDrawItem(group->child(1), true));
    QString edited;
    TAddPatientForm* d = AddPatientForm;
    // With pressOk false the dialog is cancelled after its name is read.
    whenShown(d, [&edited, d] { edited = d->LEditFIO->text(); }, false);
    choose(menu, m_form->TreeEdit_);
    QCOMPARE(edited, QString("Zoe"));

    // Back to Ann with a left click, then right-click Zoe and delete: the question and the deletion
    // are about Zoe, and Ann stays.
    mouseClick(m_form->TreeView, group->child(0));
    QCOMPARE(iCurUserID, ann);
    menu = rightClick(m_form->TreeView, group->child(1), m_form->PopMenuTree);
    QVERIFY(menu);
    m_dialogs->answer(MsgResult::OK);
    choose(menu, m_form->TreeDelete_);
    QCOMPARE(m_dialogs->asked.last().text, "Delete patient " + iso("Zoe") + "?");
    QCOMPARE(Count("SELECT COUNT(*) FROM users WHERE user_id = :par_u", {{"par_u", zoe}}), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM users WHERE user_id = :par_u", {{"par_u", ann}}), 1);

    // A right click on one of two selected patients keeps both: Megre, no Edit.
    AddUser("Amy", 0, g);
    // After Zoe's deletion the group holds Amy and Ann, so it reads "G (2)" again.
    m_form->RefreshTree();
    group = top("G (2)");
    mouseClick(m_form->TreeView, group);
    mouseClick(m_form->TreeView, group->child(0));
    QTest::mouseClick(m_form->TreeView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      m_form->TreeView->visualItemRect(group->child(1)).center());
    // The right click lands on a node already selected, so the selection of two stays.
    menu = rightClick(m_form->TreeView, group->child(1), m_form->PopMenuTree);
    QVERIFY(menu);
    QCOMPARE(m_form->TreeView->selectedItems().size(), 2);
    QVERIFY(m_form->TreeMegre_->isEnabled());
    QVERIFY(!m_form->TreeEdit_->isEnabled() && !m_form->TreeDelete_->isEnabled());
    menu->close();
}

// The right click opens the clicked examination before the menu acts, so Delete removes the 11:30
// one; on the new-examination entry no examination is current and Delete is disabled.
void TestPatientsGui::rightClickActsOnTheClickedExamination() {
    const int u = AddUser("Ann", 0);
    const int first = AddExam({.userId = u, .time = QTime(9, 0, 0)});
    const int second = AddExam({.userId = u, .time = QTime(11, 30, 0)});
    m_form->RefreshTree();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    mouseClick(m_form->TreeView, top("(1)"));
    mouseClick(m_form->TreeView, top("(1)")->child(0));
    mouseClick(m_form->TreeExam, m_form->TreeExam->topLevelItem(1));
    QCOMPARE(iCurExamID, first);

    QMenu* menu = rightClick(m_form->TreeExam, m_form->TreeExam->topLevelItem(2), m_form->PopMenuExam);
    QVERIFY(menu);
    QCOMPARE(iCurExamID, second);
    QCOMPARE(CurrentExam.DateTimeText, QString("05.03.2024 11:30:00"));
    m_dialogs->answer(MsgResult::OK);
    choose(menu, m_form->ExamDelete_);
    QCOMPARE(m_dialogs->asked.last().text,
             QString("Delete an examination of patient " + iso("Ann") + " was done on 05.03.2024 11:30:00?"));
    QCOMPARE(Count("SELECT COUNT(*) FROM exams WHERE exam_id = :par_e", {{"par_e", second}}), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM exams WHERE exam_id = :par_e", {{"par_e", first}}), 1);

    // Right-clicking the entry that starts a new examination leaves nothing to delete.
    mouseClick(m_form->TreeExam, m_form->TreeExam->topLevelItem(1));
    menu = rightClick(m_form->TreeExam, m_form->TreeExam->topLevelItem(0), m_form->PopMenuExam);
    QVERIFY(menu);
    QCOMPARE(iCurExamID, 0);
    QVERIFY(!m_form->ExamDelete_->isEnabled());
    menu->close();
}

// Angle brackets must show as typed: the label is plain text, the real message boxes show their
// questions as plain text, and the About box's labels without a pixmap are plain text.
void TestPatientsGui::markupInNamesShownAsTyped() {
    const QString name = QStringLiteral("O'Brien <b>Ann</b>");
    const QString ext = QStringLiteral("<i>7</i>");
    const int g = AddGroup(name);
    const int u = AddUser(name, 0, g, ext);
    AddExam({.userId = u});
    m_form->RefreshTree();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    mouseClick(m_form->TreeView, top(name + " (1)"));
    mouseClick(m_form->TreeView, top(name + " (1)")->child(0));
    // The label above the examination list: plain text, every character on screen.
    QLabel* label = m_form->LabelUserName;
    QCOMPARE(label->text(), name + ext);
    QCOMPARE(label->textFormat(), Qt::PlainText);

    // The questions, shown by the real message boxes.
    m_dialogs.reset();
    platform::QtDialogService real(QStringLiteral("VORNA 9"));
    platform::setDialogService(&real);
    const auto restore = qScopeGuard([this] { m_dialogs = std::make_unique<testsupport::ScriptedDialogs>(); });
    QStringList shown;
    QTimer answerer;
    // Every 20 ms, whatever message box is modal has its text read and is rejected; a rich-text
    // label is recorded with a "rich: " prefix, so it cannot equal an expected string.
    connect(&answerer, &QTimer::timeout, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        // The box breaks a long text into lines; the words are what counts here.
        shown << (text && text->textFormat() == Qt::PlainText ? QString(text->text()).remove('\n')
                                                               : QStringLiteral("rich: ") + box->text());
        box->reject();
    });
    answerer.start(20);
    // The question is rejected, so the patient stays, as the user count of 1 confirms.
    m_form->ToolBtnDel->click();
    mouseClick(m_form->TreeExam, m_form->TreeExam->topLevelItem(1));
    m_form->ToolBtnDelExam->click();
    deleteFirstGroupFromTheDialog();
    real.informationDialog(name);
    answerer.stop();
    QCOMPARE(shown, (QStringList{"Delete patient " + iso(name) + "?",
                                 "Delete an examination of patient " + iso(name + ext) + " was done on 05.03.2024 10:15:30?",
                                 "Delete group: " + iso(name) + "?", name}));
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 1);

    // The About box: the device number as sent, not as markup.
    sDevNum = QStringLiteral("<b>000007</b>");
    TAboutForm* about = AboutForm;
    QTimer::singleShot(0, about, [about] { about->accept(); });
    m_form->About_Click();
    // sDevNum is shown as it was sent, tags included.
    QCOMPARE(about->LabelDevNum->text(), "Serial number of the device: " + sDevNum);
    for (QLabel* l : about->findChildren<QLabel*>())
        if (l->pixmap().isNull())
            QVERIFY2(l->textFormat() == Qt::PlainText, qPrintable(l->objectName()));
}

void TestPatientsGui::groupsDifferingByTrailingBlanks() {
    // The database sees "Cardio " and "Cardio" as one name, so it promises no order between them; the
    // dialog marks the trailing blank, acts on the entry chosen and stores the name as typed.
    const QString marked = QString("Cardio") + QChar(0x2423);
    const int plain = AddGroup("Cardio");
    AddGroup("Cardio ");
    AddGroup("  ");
    QVERIFY(patients::GroupIdByName("Cardio ") != plain);
    m_form->RefreshTree();
    QStringList nodes = topTexts(m_form->TreeView);
    nodes.sort();
    // Sorted, since the database promises no order between names that differ only in trailing
    // blanks; two blanks show as two marks.
    QCOMPARE(nodes, (QStringList{"(0)", "Cardio (0)", marked + " (0)", QString(2, QChar(0x2423)) + " (0)"}));
    TGroopForm* d = GroopForm;
    d->resize(460, 300);
    QTimer::singleShot(0, d, [=, this] {
        const auto closeAtEnd = qScopeGuard([d] { d->close(); });
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QListWidget* list = d->ListBoxGroops;
        auto rowShown = [list](const QString& text) {
            const auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            // -1 unless exactly one entry has that text, case included.
            return found.size() == 1 ? list->row(found.first()) : -1;
        };
        QCOMPARE(list->count(), 3);
        const int blankRow = rowShown(marked), plainRow = rowShown("Cardio");
        QVERIFY(blankRow >= 0 && plainRow >= 0);
        // On screen the two entries differ.
        list->clearSelection();
        const QImage blankPixels = list->viewport()->grab(list->visualItemRect(list->item(blankRow))).toImage();
        const QImage plainPixels = list->viewport()->grab(list->visualItemRect(list->item(plainRow))).toImage();
        // Different pixels show that the mark makes the two entries differ on screen.
        QVERIFY(blankPixels != plainPixels);
        // A click puts the stored name into the field.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(blankRow)).center());
        QCOMPARE(d->LEditGroop->text(), QString("Cardio "));
        // The field's text is listed exactly: Add selects the entry instead of adding it.
        d->ButtonAdd->click();
        QCOMPARE(list->currentRow(), blankRow);
        QCOMPARE(Count("SELECT COUNT(*) FROM groops"), 3);
        d->LEditGroop->setText("Neuro");
        // Renames the selected "Cardio " to "Neuro", which leaves "Cardio" and the two-blank
        // group.
        d->ButtonRename->click();
        QStringList names = patients::GroupNames();
        names.sort();
        QCOMPARE(names, (QStringList{"  ", "Cardio", "Neuro"}));
        list->setCurrentRow(rowShown("Neuro"));
        d->LEditGroop->setText("Cardio ");
        // "Cardio " is no longer listed, so renaming back to it is allowed.
        d->ButtonRename->click();
        QCOMPARE(rowShown(marked) >= 0, true);
        m_dialogs->answer(MsgResult::OK);
        list->setCurrentRow(rowShown(marked));
        d->ButtonDel->click();
    });
    m_form->ToolBtnGroop->click();
    QCOMPARE(m_dialogs->texts(), QStringList{"Delete group: " + iso(marked) + "?"});
    QCOMPARE(patients::GroupIdByName("Cardio "), 0);
    QCOMPARE(patients::GroupIdByName("Cardio"), plain);

    // The patient dialog puts a patient into the group named exactly as chosen.
    AddGroup("Cardio ");
    TAddPatientForm* a = AddPatientForm;
    whenShown(a, [a] {
        a->LEditFIO->setText("Eve");
        a->CbBoxGroop->setCurrentIndex(a->CbBoxGroop->findText("Cardio ", Qt::MatchExactly | Qt::MatchCaseSensitive));
        QCOMPARE(a->CbBoxGroop->currentText(), QString("Cardio "));
    });
    m_form->ToolBtnAddClick();
    // The patient's group id is the one found for "Cardio " exactly, not the plain "Cardio" group.
    QCOMPARE(Db().scalar("SELECT user_groop_id FROM users").toInt(), patients::GroupIdByName("Cardio "));
    QCOMPARE(unmarked(sCurGroopName), marked + " (1)");
    // Added without an identifier: the empty text, not NULL.
    QCOMPARE(Count("SELECT COUNT(*) FROM users WHERE user_extid = ''"), 1);
}

// The About box shows its English title and, until a device is found, the device line from the
// sDevNum set in init; its size is fixed and PanelTop2 hidden.
void TestPatientsGui::aboutBox() {
    TAboutForm* d = AboutForm;
    QTimer::singleShot(0, d, [d] { d->accept(); });
    m_form->About_->trigger();
    QCOMPARE(d->windowTitle(), QString("About software..."));
    QCOMPARE(d->LabelDevNum->text(), QString("Serial number of the device: Searching..."));
    // As designed: KELDO lines with the English name twice.
    QCOMPARE(d->LabelTop1->text(), QString("KELDO"));
    QCOMPARE(d->LabelTop3->text(), d->LabelTop2->text());
    QCOMPARE(d->LabelSoftwareVer->text(), QString("Software version: 9.71"));
    QCOMPARE(d->size(), QSize(491, 531));
    QVERIFY(d->PanelTop2->isHidden());
    // A device search keeps the line current.
    d->SetDeviceNumber("000007");
    // The line follows SetDeviceNumber at once, and again on the next opening, from sDevNum.
    QCOMPARE(d->LabelDevNum->text(), QString("Serial number of the device: 000007"));
    QVERIFY(d->LabelUSB->text().isEmpty());
    sDevNum = "000007";
    QTimer::singleShot(0, d, [d] { d->accept(); });
    m_form->About_Click();
    QCOMPARE(d->LabelDevNum->text(), QString("Serial number of the device: 000007"));
}

// One row per edition index, which aboutEditions passes to the matching routine; the expected
// texts come from the installation defaults where the edition uses them.
void TestPatientsGui::aboutEditions_data() {
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<bool>("top3Shown");
    QTest::addColumn<QString>("maker");
    QTest::addColumn<QString>("ec1");
    QTest::addColumn<bool>("imageEc");
    QTest::addColumn<QString>("version");
    const QString en = "Software version: 9.71";
    const QString maker = platform::installDefault(platform::install::MakerName);
    QTest::newRow("KELDO") << 0 << "KELDO" << true << maker
                           << platform::installDefault(platform::install::DistributorName) << true << en;
    QTest::newRow("FOL-IRE") << 1 << "FOL-IRE" << true << maker << "Authorized representative in Latin America"
                             << false << en;
    QTest::newRow("QUB") << 2 << "QUB" << false << maker
                         << platform::installDefault(platform::install::DistributorName) << true << en;
    QTest::newRow("Quendalith") << 3 << "Quendalith" << false
                                << platform::installDefault(platform::install::MakerNameUa) << "" << true
                                << QString::fromUtf8("Версія програмного забезпечення: 9.71");
}

// Each routine must set or clear what another edition filled: two other routines run first and two
// labels are filled by hand, so a routine that leaves LabelTop4 or LabelDom3 untouched shows "x"
// or "y".
void TestPatientsGui::aboutEditions() {
    QFETCH(int, edition);
    QFETCH(QString, brand);
    QFETCH(bool, top3Shown);
    QFETCH(QString, maker);
    QFETCH(QString, ec1);
    QFETCH(bool, imageEc);
    QFETCH(QString, version);
    TAboutForm* d = AboutForm;
    // Start from another edition, so each routine shows what it must show.
    d->InfoTypeQUB_UA();
    d->LabelTop4->setText("x");
    d->LabelDom3->setText("y");
    d->InfoTypeFOLIRE();
    switch (edition) {
    case 0: d->InfoTypeKELDO(); break;
    case 1: d->InfoTypeFOLIRE(); break;
    case 2: d->InfoTypeQUB(); break;
    default: d->InfoTypeQUB_UA(); break;
    }
    QCOMPARE(d->LabelTop1->text(), brand);
    QCOMPARE(!d->LabelTop3->isHidden(), top3Shown);
    QCOMPARE(d->LabelDom1->text(), maker);
    QCOMPARE(d->LabelEC1->text(), ec1);
    QCOMPARE(!d->ImageEC->isHidden(), imageEc);
    QCOMPARE(d->LabelSoftwareVer->text(), version);
    QCOMPARE(d->LabelGodVupyska->text(), QString("2024"));
    // Only edition 3 clears these two labels.
    QCOMPARE(d->LabelTop4->text().isEmpty(), edition == 3);
    QCOMPARE(d->LabelDom3->text().isEmpty(), edition == 3);
    for (QLabel* img : {d->ImageDom, d->ImageCE1, d->ImageCE2, d->ImageCE3})
        QVERIFY(!img->isHidden());
    if (edition == 0)
        QVERIFY(d->LabelTop3->text() != d->LabelTop2->text()); // the Polish line
}

// Values at the field limits, counted in code points: 130 emoji are 260 UTF-16 units; "ab", an
// emoji and a two-code-point flag make 5, times 50 is 250; 20 CJK characters outside the 16-bit
// range are 40 units. The null QString variant writes a NULL.
void TestPatientsGui::editLeftAsShownChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("extId");
    QTest::addColumn<QVariant>("group");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"), cjk = QString::fromUtf8("\xF0\xA0\x80\x80");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    const QVariant null = QVariant(QMetaType::fromType<QString>());
    QTest::newRow("group of 130 emoji") << "Ann" << QVariant("") << QVariant(emoji.repeated(130));
    QTest::newRow("250-character name of emoji and flags") << ("ab" + emoji + flag).repeated(50) << QVariant("")
                                                           << QVariant("G");
    QTest::newRow("identifier of 20 rare CJK characters") << "Bo" << QVariant(cjk.repeated(20)) << QVariant("G");
    QTest::newRow("group without a name") << "Cy" << QVariant("7") << null;
    QTest::newRow("identifier NULL") << "Di" << null << QVariant("G");
}

// Opening the edit dialog and pressing OK without a change must write nothing: every row of the
// three tables, NULLs included, is compared before and after.
void TestPatientsGui::editLeftAsShownChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QVariant, extId);
    QFETCH(QVariant, group);
    // Written with the database's own statements, as another tool would.
    Db().exec("INSERT INTO groops (groop_name) VALUES (:par_n)", {{"par_n", group}});
    // MAX gives the id just added.
    const int g = Count("SELECT MAX(groop_id) FROM groops");
    Db().exec("INSERT INTO users (user_name, user_extid, user_groop_id, user_sex, user_del) VALUES "
              "(:par_n, :par_e, :par_g, 1, 0)",
              {{"par_n", name}, {"par_e", extId}, {"par_g", g}});
    const int u = Count("SELECT MAX(user_id) FROM users");
    AddExam({.userId = u, .sex = 1});
    QCOMPARE(Db().scalar("SELECT user_name FROM users").toString(), name); // the column holds it whole
    const QString users = "SELECT * FROM users ORDER BY user_id", groops = "SELECT * FROM groops ORDER BY groop_id",
                  exams = "SELECT exam_id, user_id, exam_sex FROM exams ORDER BY exam_id";
    const QStringList before[] = {tableRows(users), tableRows(groops), tableRows(exams)};

    m_form->RefreshTree();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTreeWidgetItem* node = nullptr;
    // The node is found by group id, because the group's name may be NULL.
    for (int i = 0; i < m_form->TreeView->topLevelItemCount(); ++i)
        if (GroopRecord(m_form->TreeView->topLevelItem(i))->gID == g)
            node = m_form->TreeView->topLevelItem(i);
    QVERIFY(node);
    mouseClick(m_form->TreeView, node);
    mouseClick(m_form->TreeView, node->child(0));
    QCOMPARE(iCurUserID, u);
    TAddPatientForm* d = AddPatientForm;
    bool pressed = false;
    QTimer::singleShot(0, d, [&, d] {
        const auto closeAtEnd = qScopeGuard([d] {
            if (d->isVisible())
                d->reject();
        });
        QVERIFY(QTest::qWaitForWindowActive(d));
        QCOMPARE(d->LEditFIO->text(), name);
        QCOMPARE(d->LEditExtID->text(), extId.toString());
        QCOMPARE(d->CbBoxGroop->currentText(), group.toString());
        QTRY_VERIFY(d->BtnOk->isEnabled());
        QTest::mouseClick(d->BtnOk, Qt::LeftButton);
        pressed = true;
    });
    QTest::mouseClick(m_form->ToolBtnEdit, Qt::LeftButton);
    QVERIFY(pressed);
    QCOMPARE(tableRows(users), before[0]);
    QCOMPARE(tableRows(groops), before[1]);
    QCOMPARE(tableRows(exams), before[2]);
    QCOMPARE(iCurUserID, u); // still current, under its own group
    QCOMPARE(GroopRecord(m_form->TreeView->currentItem()->parent())->gID, g);
}

// A character here is a code point, so a flag counts as two and "ab", an emoji and a flag make 5.
// Limits are 250 for name and group and 20 for the identifier, and a cut never splits a flag or a
// letter from its accent.
void TestPatientsGui::limitsCountCharacters_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"), cjk = QString::fromUtf8("\xF0\xA0\x80\x80");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    const QString mixed = "ab" + emoji + flag; // 5 characters
    QTest::newRow("name, 251 emoji") << "name" << emoji.repeated(251) << emoji.repeated(250);
    // "a" plus 50 times 5 is 251; the limit falls between the two halves of the last flag, so the
    // whole flag goes and 1 + 245 + 3 = 249 remain.
    QTest::newRow("name, the limit inside a flag") << "name" << "a" + mixed.repeated(50)
                                                   << "a" + mixed.repeated(49) + "ab" + emoji;
    QTest::newRow("name, Latin") << "name" << QString(300, QLatin1Char('n')) << QString(250, QLatin1Char('n'));
    // Pasted in front of what is there: what follows the cursor stays.
    QTest::newRow("name, pasted before 249 characters") << "name front" << emoji.repeated(2)
                                                        << emoji + QString(249, QLatin1Char('n'));
    // 21 characters, 42 units; 20 are kept.
    QTest::newRow("identifier, 21 rare CJK") << "id" << cjk.repeated(21) << cjk.repeated(20);
    // 19 digits plus "e" and its accent make 21; the limit would split "e" from its accent, so
    // both go.
    QTest::newRow("identifier, the limit before a mark") << "id" << QString(19, QLatin1Char('1')) + "e\u0301"
                                                         << QString(19, QLatin1Char('1'));
    QTest::newRow("group, 251 emoji") << "group" << emoji.repeated(251) << emoji.repeated(250);
    // A one-line field takes the line breaks of a pasted text as blanks, before it counts.
    QTest::newRow("name, several lines") << "name" << "Ann\nLee\r\nBo\rMay" << "Ann Lee Bo May";
    // CR LF becomes one blank: 248 + 1 + "xy" is 251, so "y" is dropped.
    QTest::newRow("name, a CR LF at the limit") << "name" << QString(248, QLatin1Char('n')) + "\r\nxy"
                                                << QString(248, QLatin1Char('n')) + " x";
    QTest::newRow("identifier, two lines") << "id" << "12\n34" << "12 34";
    QTest::newRow("group, two lines") << "group" << "North\nWing" << "North Wing";
    // "G" plus 125 two-point flags is 251; the last flag goes whole, leaving 249.
    QTest::newRow("groups dialog, the limit inside a flag") << "groups" << "G" + flag.repeated(125)
                                                            << "G" + flag.repeated(124);
}

void TestPatientsGui::limitsCountCharacters() {
    QFETCH(QString, field);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    const int limit = field == "id" ? 20 : 250;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The field takes what fits, cut where a whole character ends; at the limit it takes nothing more.
    auto fill = [&](QLineEdit* edit) {
        if (field == "name front") {
            edit->setText(QString(249, QLatin1Char('n')));
            edit->home(false);
        }
        paste(edit, pasted);
        QCOMPARE(edit->text(), kept);
        // At the limit one more typed letter is refused.
        if (platform::charCount(kept) == limit) {
            QTest::keyClick(edit, Qt::Key_Z);
            QCOMPARE(edit->text(), kept);
        }
    };
    if (field == "groups") {
        TGroopForm* d = GroopForm;
        QTimer::singleShot(0, d, [&, d] {
            const auto closeAtEnd = qScopeGuard([d] { d->reject(); });
            QVERIFY(QTest::qWaitForWindowActive(d));
            fill(d->LEditGroop);
            QTest::mouseClick(d->ButtonAdd, Qt::LeftButton);
        });
        QTest::mouseClick(m_form->ToolBtnGroop, Qt::LeftButton);
        QCOMPARE(patients::GroupNames(), QStringList{kept});
        return;
    }
    TAddPatientForm* d = AddPatientForm;
    QTimer::singleShot(0, d, [&, d] {
        const auto closeAtEnd = qScopeGuard([d] {
            if (d->isVisible())
                d->reject();
        });
        QVERIFY(QTest::qWaitForWindowActive(d));
        if (!field.startsWith("name"))
            QTest::keyClicks(d->LEditFIO, "Ann");
        if (field == "id")
            QTest::mouseClick(d->ChkBoxUseID, Qt::LeftButton);
        fill(field.startsWith("name") ? d->LEditFIO : field == "id" ? d->LEditExtID : d->CbBoxGroop->lineEdit());
        QTRY_VERIFY(d->BtnOk->isEnabled());
        QTest::mouseClick(d->BtnOk, Qt::LeftButton);
    });
    QTest::mouseClick(m_form->ToolBtnAdd, Qt::LeftButton);
    // What was shown is what is stored.
    const auto rows = Db().select("SELECT user_name, user_extid FROM users");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(0).toString(), field.startsWith("name") ? kept : QString("Ann"));
    QCOMPARE(rows[0].value(1).toString(), field == "id" ? kept : QString());
    QCOMPARE(patients::GroupNames(), field == "group" ? QStringList{kept} : QStringList());
}

void TestPatientsGui::inputAtTheLimitKeepsWhatWasTyped_data() {
    QTest::addColumn<QString>("held");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("pasted"); // else typed, one key event per character
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QString>("kept");
    const QString a248(248, QLatin1Char('A')), a249(249, QLatin1Char('A'));
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    const QString man = QString::fromUtf8("\xF0\x9F\x91\xA8");
    const QString front = QString(10, QLatin1Char('A')) + "e" + QString(238, QLatin1Char('B'));
    // 248 letters plus "e" and its accent make 250; a second accent would make 251 and is refused
    // whole.
    QTest::newRow("a second mark on the last character") << a248 + "e\u0301" << 250 << false << QStringList{"\u0302"}
                                                         << a248 + "e\u0301";
    // 249 letters plus the emoji make 250; a joiner after it is refused.
    QTest::newRow("a joiner after an emoji") << a249 + man << 251 << false << QStringList{"\u200D"} << a249 + man;
    QTest::newRow("a vowel after a leading consonant") << a249 + "\u1100" << 250 << false << QStringList{"\u1161"}
                                                       << a249 + "\u1100";
    // front holds 249; both marks would attach to the "e" at position 11 and bring the count to
    // 251, so neither is kept.
    QTest::newRow("marks pasted after a letter") << front << 11 << true << QStringList{"\u0301\u0302"} << front;
    // 248 plus "x" is 249; the flag would end at 251, so only "x" stays.
    QTest::newRow("a flag pasted behind the last place") << a248 << 248 << true << QStringList{"x" + flag}
                                                         << a248 + "x";
    // 245 plus "xy" plus the flag is 249, and one "z" reaches 250; the other two are dropped.
    QTest::newRow("a paste that fits with its last flag") << QString(245, QLatin1Char('A')) << 245 << true
                                                          << QStringList{"xy" + flag + "zzz"}
                                                          << QString(245, QLatin1Char('A')) + "xy" + flag + "z";
    // "e" reaches 250; its accent and "f" are both refused.
    QTest::newRow("typed up to the limit and one more") << a249 << 249 << false << QStringList{"e", "\u0301", "f"}
                                                        << a249 + "e";
}

void TestPatientsGui::inputAtTheLimitKeepsWhatWasTyped() {
    QFETCH(QString, held);
    QFETCH(int, cursor);
    QFETCH(bool, pasted);
    QFETCH(QStringList, input);
    QFETCH(QString, kept);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    TAddPatientForm* d = AddPatientForm;
    QTimer::singleShot(0, d, [&, d] {
        const auto closeAtEnd = qScopeGuard([d] {
            if (d->isVisible())
                d->reject();
        });
        QVERIFY(QTest::qWaitForWindowActive(d));
        QLineEdit* edit = d->LEditFIO;
        paste(edit, held); // what the operator had put in before
        QCOMPARE(edit->text(), held);
        edit->setCursorPosition(cursor);
        for (const QString& piece : input) {
            if (pasted)
                paste(edit, piece);
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, piece, Qt::NoModifier);
        }
        QCOMPARE(edit->text(), kept);
        QTRY_VERIFY(d->BtnOk->isEnabled());
        QTest::mouseClick(d->BtnOk, Qt::LeftButton);
    });
    QTest::mouseClick(m_form->ToolBtnAdd, Qt::LeftButton);
    QCOMPARE(Db().scalar("SELECT user_name FROM users").toString(), kept);
}

void TestPatientsGui::editWritesOnlyWhatWasChanged_data() {
    QTest::addColumn<QString>("changed");
    QTest::newRow("group") << "group";
    QTest::newRow("identifier") << "id";
    QTest::newRow("name") << "name";
}

// With the column widened to 400, a stored name of 299 code points shows only 250 in the field.
// Changing just the group or the identifier must keep the stored name whole, and an untouched
// identifier stays NULL.
void TestPatientsGui::editWritesOnlyWhatWasChanged() {
    QFETCH(QString, changed);
    // An older installation's column holds more than the field takes.
    Db().exec("ALTER TABLE users ALTER COLUMN user_name TYPE VARCHAR(400)");
    // One emoji, 296 "N" and "e" with its accent: 299 code points.
    const QString stored = QString::fromUtf8("\xF0\x9F\x98\x80") + QString(296, QLatin1Char('N')) + "e\u0301";
    QCOMPARE(platform::charCount(stored), 299);
    const int g = AddGroup("Old");
    Db().exec("INSERT INTO users (user_name, user_extid, user_groop_id, user_sex, user_del) VALUES "
              "(:par_n, NULL, :par_g, 0, 0)",
              {{"par_n", stored}, {"par_g", g}});
    QCOMPARE(Db().scalar("SELECT user_name FROM users").toString(), stored);
    m_form->RefreshTree();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    mouseClick(m_form->TreeView, top("Old (1)"));
    mouseClick(m_form->TreeView, top("Old (1)")->child(0));
    TAddPatientForm* d = AddPatientForm;
    QTimer::singleShot(0, d, [&, d] {
        const auto closeAtEnd = qScopeGuard([d] {
            if (d->isVisible())
                d->reject();
        });
        QVERIFY(QTest::qWaitForWindowActive(d));
        QCOMPARE(platform::charCount(d->LEditFIO->text()), 250);
        if (changed == "group") {
            d->CbBoxGroop->lineEdit()->selectAll();
            QTest::keyClicks(d->CbBoxGroop->lineEdit(), "New");
        } else if (changed == "id") {
            QTest::mouseClick(d->ChkBoxUseID, Qt::LeftButton);
            QTest::keyClicks(d->LEditExtID, "7");
        } else {
            d->LEditFIO->selectAll();
            QTest::keyClicks(d->LEditFIO, "Ann");
        }
        QTRY_VERIFY(d->BtnOk->isEnabled());
        QTest::mouseClick(d->BtnOk, Qt::LeftButton);
    });
    QTest::mouseClick(m_form->ToolBtnEdit, Qt::LeftButton);
    const QStringList expected{changed == "name" ? QString("Ann") : stored,
                               changed == "id" ? QString("7") : QString("<NULL>"),
                               QString::number(changed == "group" ? patients::GroupIdByName("New") : g)};
    QCOMPARE(tableRows("SELECT user_name, user_extid, user_groop_id FROM users"), QStringList{expected.join('|')});
}

void TestPatientsGui::messageBoxesShowTheWholeText_data() {
    QTest::addColumn<QSize>("window");
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    QTest::newRow("small window") << QSize(320, 240);
    QTest::newRow("half the screen") << screen / 2;
    QTest::newRow("the whole screen") << screen;
}

// A text of 500 code points without blanks must wrap between whole characters and fit on the
// screen for each window size; every real box is checked as it shows.
void TestPatientsGui::messageBoxesShowTheWholeText() {
    QFETCH(QSize, window);
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    const QString noBlanks = QString(497, QLatin1Char('R')) + flag + "Z";
    const QString group(250, QLatin1Char('W'));
    AddGroup(group);
    m_form->resize(window);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QRect screen = m_form->screen()->availableGeometry();
    m_dialogs.reset();
    platform::QtDialogService real(QStringLiteral("VORNA 9"));
    platform::setDialogService(&real);
    const auto restore = qScopeGuard([this] { m_dialogs = std::make_unique<testsupport::ScriptedDialogs>(); });
    QStringList shown, faults;
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const QString text = label ? label->text() : QString();
        shown << text;
        // On the screen, every line inside the label, the label inside the box.
        if (!screen.contains(box->frameGeometry()))
            faults << QStringLiteral("box off the screen");
        if (!label || !box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())))
            faults << QStringLiteral("label outside the box");
        const QStringList lines = text.split('\n');
        // Two pixels of slack for the label's height.
        if (label && label->fontMetrics().lineSpacing() * lines.size() > label->contentsRect().height() + 2)
            faults << QStringLiteral("lines cut off below");
        for (const QString& line : lines)
            if (label && label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width())
                faults << QStringLiteral("line wider than the label: ") + line;
        box->reject();
    });
    answerer.start(20);
    real.messageBox(noBlanks, "VORNA 9", platform::MsgButtons::OK, platform::MsgIcon::Warning);
    real.errorDialog(noBlanks);
    deleteFirstGroupFromTheDialog();
    answerer.stop();
    QCOMPARE(faults, QStringList());
    QCOMPARE(shown.size(), 3);
    for (int i = 0; i < 2; ++i) {
        // At least two breaks, and removing them gives back the exact text, so no character was
        // lost or split.
        QVERIFY(shown[i].count('\n') >= 2); // wrapped, between whole characters
        QCOMPARE(QString(shown[i]).remove('\n'), noBlanks);
    }
    QCOMPARE(QString(shown[2]).remove('\n'), "Delete group: " + platform::isolated(group) + "?");
    // Rejecting the delete question keeps the group.
    QCOMPARE(patients::GroupNames(), QStringList{group}); // the question was cancelled
}

// The tree, the questions, the groups dialog and the drop-down each show a name with line breaks
// on one line, and a right-to-left override inside a name never moves the program's own text
// around it.
void TestPatientsGui::namesWithBreaksAndDirectionMarks() {
    const QString lines = "Line1\nLine2\nLine3", twoLines = "Two\nLines Eve";
    const QString rlo = "\u202Epuorg ymmud", evil = "\u202Eevil.exe Bob";
    const int g1 = AddGroup(lines), g2 = AddGroup(rlo);
    AddUser(twoLines, 0, g1);
    AddUser(evil, 1, g2);
    m_form->RefreshTree();
    m_form->resize(900, 600);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QFont font = m_form->TreeView->font();
    // Tree: one line per node, and the count stays after the name whatever the name holds.
    QTreeWidgetItem* first = m_form->TreeView->topLevelItem(0);
    QTreeWidgetItem* second = m_form->TreeView->topLevelItem(1);
    QCOMPARE(first->text(0), iso("Line1 Line2 Line3") + " (1)");
    QCOMPARE(second->text(0), iso(rlo) + " (1)");
    QVERIFY(drawnAfter(second->text(0), second->text(0).indexOf(" (1)"), font));
    mouseClick(m_form->TreeView, first);
    QCOMPARE(childTexts(first), QStringList{"Two Lines Eve"});
    mouseClick(m_form->TreeView, first->child(0));
    QCOMPARE(m_form->LabelUserName->text(), QString("Two Lines Eve"));
    mouseClick(m_form->TreeView, second);
    mouseClick(m_form->TreeView, second->child(0));
    m_dialogs->answer(MsgResult::Cancel);
    m_form->ToolBtnDelClick();
    const QString question = m_dialogs->asked.last().text;
    QCOMPARE(question, "Delete patient " + iso(evil) + "?");
    // The index just after "Delete" (six letters): everything from there on must be drawn right of
    // "Delete".
    QVERIFY(drawnAfter(question, question.indexOf("Delete") + 6, font)); // "patient" after "Delete"
    QVERIFY(drawnAfter(question, question.size() - 1, font));            // the question mark last

    // Groups dialog: one entry per group; its delete question isolates the name as well.
    TGroopForm* groups = GroopForm;
    QStringList entries;
    QTimer::singleShot(0, groups, [&, groups] {
        const auto closeAtEnd = qScopeGuard([groups] { groups->close(); });
        for (int i = 0; i < groups->ListBoxGroops->count(); ++i)
            entries << groups->ListBoxGroops->item(i)->text();
        groups->ListBoxGroops->setCurrentRow(1);
        groups->ButtonDel->click();
    });
    m_dialogs->answer(MsgResult::Cancel);
    m_form->ToolBtnGroop->click();
    QCOMPARE(entries, (QStringList{"Line1 Line2 Line3", rlo}));
    QCOMPARE(m_dialogs->asked.last().text, "Delete group: " + iso(rlo) + "?");

    // The drop-down shows the group on one line, and choosing it puts the patient into that group.
    TAddPatientForm* a = AddPatientForm;
    QStringList listed;
    whenShown(a, [&, a] {
        for (int i = 0; i < a->CbBoxGroop->count(); ++i)
            listed << a->CbBoxGroop->itemText(i);
        a->LEditFIO->setText("Ann");
        // Entry 0 is the first group, so the patient goes to g1.
        a->CbBoxGroop->setCurrentIndex(0);
    });
    m_form->ToolBtnAddClick();
    QCOMPARE(listed, (QStringList{"Line1 Line2 Line3", rlo}));
    QCOMPARE(Count("SELECT COUNT(*) FROM groops"), 2);
    QCOMPARE(Count("SELECT COUNT(*) FROM users WHERE user_name = 'Ann' AND user_groop_id = :par_g", {{"par_g", g1}}), 1);
    // Edited without touching the group: it stays.
    whenShown(a, [] {});
    m_form->ToolBtnEditClick();
    QCOMPARE(Count("SELECT COUNT(*) FROM users WHERE user_name = 'Ann' AND user_groop_id = :par_g", {{"par_g", g1}}), 1);
}

// Each dialog, in every language of the list, must fit on the screen with every control, and long
// group names must not widen it. Widths from the first pass, keyed by dialog and language, are
// what the second pass compares.
void TestPatientsGui::longGroupNamesKeepTheDialogsOnScreen() {
    InitAllLangMess();
    const auto restoreEnglish = qScopeGuard([] { FillEnglishTexts(); });
    const QList<int> languages{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    auto onScreen = [&](QWidget* w) {
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        return screen.contains(r);
    };
    // Each dialog in every language: on the screen with every button, as wide as without long names.
    QMap<QString, int> designed; // dialog and language: width with short names only
    auto checkDialogs = [&](bool longNames) {
        for (int lang : languages) {
            CurLang = lang;
            const QString key = QString::number(lang);
            TAddPatientForm* a = AddPatientForm;
            QTimer::singleShot(0, a, [&, a] {
                const auto closeAtEnd = qScopeGuard([a] { a->reject(); });
                QVERIFY(QTest::qWaitForWindowExposed(a));
                QVERIFY2(screen.contains(a->frameGeometry()), qPrintable(key));
                for (QWidget* w : std::initializer_list<QWidget*>{a->BitBtnMale, a->BitBtnFemale, a->BtnOk, a->BtnCancel,
                                                                  a->CbBoxGroop, a->LEditFIO})
                    QVERIFY2(onScreen(w), qPrintable(key + " " + w->objectName()));
                if (!longNames)
                    designed["add" + key] = a->width();
                QCOMPARE(a->width(), designed.value("add" + key));
                QTest::mouseClick(a->BitBtnMale, Qt::LeftButton);
                QCOMPARE(a->SexTag(), 1);
            });
            QTest::mouseClick(m_form->ToolBtnAdd, Qt::LeftButton);
            TGroopForm* g = GroopForm;
            QTimer::singleShot(0, g, [&, g] {
                const auto closeAtEnd = qScopeGuard([g] { g->reject(); });
                QVERIFY(QTest::qWaitForWindowExposed(g));
                QVERIFY2(screen.contains(g->frameGeometry()), qPrintable(key));
                if (!longNames)
                    designed["groups" + key] = g->width();
                QCOMPARE(g->width(), designed.value("groups" + key));
                QVERIFY(!g->ListBoxGroops->horizontalScrollBar()->isVisible());
            });
            QTest::mouseClick(m_form->ToolBtnGroop, Qt::LeftButton);
        }
    };
    CurLang = 10;
    AddGroup("Cardio");
    // The first pass records widths with only "Cardio" listed.
    checkDialogs(false);
    const QString wide = QString(250, QLatin1Char('W')), emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(250);
    const int g = AddGroup(wide);
    AddGroup(emoji);
    AddUser(QString(250, QLatin1Char('M')), 1, g);
    AddUser(QString(249, QLatin1Char('M')) + "N", 1, g);
    // Dialogs made afresh meet the long names at their first showing.
    FreeForms();
    // Fresh dialogs, so the long names meet them at their first showing.
    CreateForms();
    checkDialogs(true);
    // A dialog left partly off the screen comes back onto it.
    CurLang = 10;
    AddPatientForm->move(screen.right() - 50, screen.bottom() - 50);
    QTimer::singleShot(0, AddPatientForm, [&] {
        const auto closeAtEnd = qScopeGuard([] { AddPatientForm->reject(); });
        QVERIFY(QTest::qWaitForWindowExposed(AddPatientForm));
        QVERIFY(screen.contains(AddPatientForm->frameGeometry()));
    });
    QTest::mouseClick(m_form->ToolBtnAdd, Qt::LeftButton);

    // The list of the group box shortens the long names; hovering shows the whole one.
    CurLang = 10;
    TAddPatientForm* a = AddPatientForm;
    QTimer::singleShot(0, a, [&, a] {
        const auto closeAtEnd = qScopeGuard([a] { a->reject(); });
        QVERIFY(QTest::qWaitForWindowExposed(a));
        QComboBox* box = a->CbBoxGroop;
        box->showPopup();
        QAbstractItemView* view = box->view();
        QTRY_VERIFY(view->isVisible());
        const auto hide = qScopeGuard([box] { box->hidePopup(); });
        QVERIFY(screen.contains(view->window()->frameGeometry()));
        const int cardio = box->findText("Cardio");
        for (int i : {box->findText(wide), box->findText(emoji)}) {
            const QRect r = view->visualRect(box->model()->index(i, 0));
            QVERIFY(r.width() <= view->viewport()->width());
            // A shortened entry's tooltip is its whole text.
            QCOMPARE(tooltipAt(view, r), box->itemText(i));
        }
        // "Cardio" fits, so it shows no tooltip.
        QCOMPARE(tooltipAt(view, view->visualRect(box->model()->index(cardio, 0))), QString()); // it fits
        box->setEditText(wide);
        QCOMPARE(box->toolTip(), wide);
    });
    QTest::mouseClick(m_form->ToolBtnAdd, Qt::LeftButton);
    // The groups dialog and the merge dialog do the same.
    TGroopForm* gf = GroopForm;
    QTimer::singleShot(0, gf, [&, gf] {
        const auto closeAtEnd = qScopeGuard([gf] { gf->reject(); });
        QVERIFY(QTest::qWaitForWindowExposed(gf));
        QListWidget* list = gf->ListBoxGroops;
        QListWidgetItem* item = list->findItems(wide, Qt::MatchExactly).value(0);
        QVERIFY(item);
        QCOMPARE(tooltipAt(list, list->visualItemRect(item)), wide);
        QVERIFY(list->visualItemRect(item).width() <= list->viewport()->width());
        QCOMPARE(tooltipAt(list, list->visualItemRect(list->findItems("Cardio", Qt::MatchExactly).value(0))), QString());
    });
    QTest::mouseClick(m_form->ToolBtnGroop, Qt::LeftButton);
    QTreeWidgetItem* group = top(wide + " (2)");
    QVERIFY(group);
    mouseClick(m_form->TreeView, group);
    mouseClick(m_form->TreeView, group->child(0));
    // The Ctrl-click adds the second long name, so the merge dialog lists two.
    QTest::mouseClick(m_form->TreeView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      m_form->TreeView->visualItemRect(group->child(1)).center());
    for (int lang : languages) {
        CurLang = lang;
        TMegreForm* mg = MegreForm;
        QTimer::singleShot(0, mg, [&, mg] {
            const auto closeAtEnd = qScopeGuard([mg] { mg->reject(); });
            QVERIFY(QTest::qWaitForWindowExposed(mg));
            QVERIFY2(screen.contains(mg->frameGeometry()), qPrintable(QString::number(lang)));
            QVERIFY(onScreen(mg->BtnOk) && onScreen(mg->BtnCancel));
            QListWidget* list = mg->ListBoxFIOs;
            QCOMPARE(list->count(), 2);
            QVERIFY(!list->horizontalScrollBar()->isVisible());
            QCOMPARE(tooltipAt(list, list->visualItemRect(list->item(1))), list->item(1)->text());
        });
        QTest::mouseClick(m_form->ToolBtnMegre, Qt::LeftButton);
    }
}

void TestPatientsGui::summaryGoesWithItsExamination_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("delete patient") << "delete";
    QTest::newRow("delete examination") << "delete exam";
    QTest::newRow("refresh") << "refresh";
    QTest::newRow("cancel search") << "search";
    QTest::newRow("cancel filter") << "filter";
}

// Each action takes the examination off the list; afterwards the grid, the LSA field, the curve
// and the current examination must all be empty, and the delete button must ask nothing.
void TestPatientsGui::summaryGoesWithItsExamination() {
    QFETCH(QString, action);
    const int u = AddUser("Ann", 0);
    AddExam({.userId = u, .lsa = 33.5, .diagn = "Fine"});
    // A 30-character text in its stored curve form, written to all five curve columns.
    const QString curve = measure::CurveTextToDb(QString(30, QChar(120)));
    Db().exec("UPDATE exams SET MESDATA0 = :par_c, MESDATA1 = :par_c, MESDATA2 = :par_c, MESDATA3 = :par_c, "
              "MESDATA4 = :par_c",
              {{"par_c", curve}});
    clickFirstExamination();
    QVERIFY(iCurExamID > 0);
    QCOMPARE(m_form->StrGridPar->rowCount(), 14);
    // Two decimals, with the comma from init's format settings.
    QCOMPARE(m_form->LEdLSA->text(), QString("33,50"));
    QVERIFY(m_form->CurveSeries()[0]->count() > 0);
    if (action == "delete") {
        m_dialogs->answer(MsgResult::OK);
        QTest::mouseClick(m_form->ToolBtnDel, Qt::LeftButton);
        QCOMPARE(m_dialogs->asked.size(), 1);
    } else if (action == "delete exam") {
        m_dialogs->answer(MsgResult::OK);
        QTest::mouseClick(m_form->ToolBtnDelExam, Qt::LeftButton);
        QCOMPARE(m_dialogs->asked.size(), 1);
    } else if (action == "refresh") {
        QTest::mouseClick(m_form->ToolBtnRefr, Qt::LeftButton);
    } else {
        if (action == "search") {
            m_form->EditFind->setFocus();
            QTRY_VERIFY(m_form->EditFind->hasFocus());
            QTest::keyClicks(m_form->EditFind, "An");
        } else {
            m_form->DateTimeFilterPacientsFrom->setDate(QDate(2024, 3, 5));
            QTest::mouseClick(m_form->BtnFilter, Qt::LeftButton);
        }
        // Only Ann's node is listed before the cancel.
        QCOMPARE(m_form->TreeView->topLevelItemCount(), 1);
        QTest::mouseClick(m_form->BtnCancelFilter, Qt::LeftButton);
    }
    // The list no longer holds the examination: nothing of it is on show anywhere.
    QCOMPARE(m_form->TreeExam->topLevelItemCount(), action == "delete exam" ? 1 : 0);
    QCOMPARE(m_form->StrGridPar->rowCount(), 1);
    QCOMPARE(summary(1, 0), QString());
    QCOMPARE(iCurExamID, 0);
    QVERIFY(CurrentExam.DateTimeText.isEmpty());
    QVERIFY(m_form->LEdLSA->text().isEmpty());
    QCOMPARE(m_form->CurveSeries()[0]->count(), 0);
    const qsizetype asked = m_dialogs->asked.size();
    QTest::mouseClick(m_form->ToolBtnDelExam, Qt::LeftButton);
    QCOMPARE(m_dialogs->asked.size(), asked);
    QCOMPARE(Count("SELECT COUNT(*) FROM exams"), action == "delete exam" ? 0 : 1);
}

// Tab and Shift+Tab must visit the listed widgets in order and come back to the search box;
// Ctrl+Tab and Ctrl+Shift+Tab must change pages from each of them.
void TestPatientsGui::keyboardNeverGetsStuck() {
    const int u = AddUser("Ann", 0);
    AddExam({.userId = u});
    AddExam({.userId = u});
    clickFirstExamination();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // A cell clicked once, then the grid filled again for another examination.
    QTest::mouseClick(m_form->StrGridPar->viewport(), Qt::LeftButton, {},
                      m_form->StrGridPar->visualItemRect(m_form->StrGridPar->item(5, 1)).center());
    mouseClick(m_form->TreeExam, m_form->TreeExam->topLevelItem(2));
    QCOMPARE(m_form->StrGridPar->rowCount(), 14);
    // The focus walks the page as it is read, forwards with Tab and backwards with Shift+Tab.
    auto walk = [&](bool back) {
        QList<QWidget*> seen;
        m_form->EditFind->setFocus();
        // At most 100 presses; the walk ends once the search box is reached again.
        for (int i = 0; i < 100; ++i) {
            QWidget* w = QApplication::focusWidget();
            if (!w)
                break;
            if (seen.isEmpty() || seen.last() != w)
                seen << w;
            if (seen.size() > 1 && w == m_form->EditFind)
                break;
            // A focused grid without a current index returns an empty list, which then fails the
            // comparison.
            if (w == m_form->StrGridPar) // a focused grid draws its focus on a cell
                if (!m_form->StrGridPar->currentIndex().isValid())
                    return QList<QWidget*>{};
            QTest::keyClick(w, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return seen;
    };
    QTabBar* tabs = m_form->PageCtrl->tabBar();
    const QList<QWidget*> forward{m_form->EditFind,     m_form->ToolBtnRefr,
                                  m_form->ToolBtnGroop, m_form->ToolBtnAdd,
                                  m_form->ToolBtnEdit,  m_form->ToolBtnDel,
                                  m_form->ToolBtnMegre, m_form->ToolBtnDelExam,
                                  m_form->RBtnDay, // the checked one of the two; arrows move between them
                                  m_form->DateTimeFilterPacientsFrom, m_form->BtnFilter,
                                  m_form->BtnCancelFilter, m_form->TreeView,
                                  m_form->TreeExam,     m_form->StrGridPar,
                                  tabs,                 m_form->EditFind};
    auto names = [](const QList<QWidget*>& ws) {
        QStringList out;
        for (QWidget* w : ws)
            out << w->objectName() + ":" + w->metaObject()->className();
        return out;
    };
    QCOMPARE(names(walk(false)), names(forward));
    // The reversed list still starts and ends with the search box.
    QList<QWidget*> backward(forward.rbegin(), forward.rend());
    QCOMPARE(names(walk(true)), names(backward));
    // The focused grid shows where the focus is.
    QTableWidget* summaryGrid = m_form->StrGridPar;
    m_form->TreeExam->setFocus();
    QTRY_VERIFY(m_form->TreeExam->hasFocus());
    const QImage unfocused = summaryGrid->viewport()->grab().toImage();
    QTest::keyClick(m_form->TreeExam, Qt::Key_Tab);
    QTRY_VERIFY(summaryGrid->hasFocus());
    // The pixels differ once the grid has the focus.
    QVERIFY(summaryGrid->viewport()->grab().toImage() != unfocused);

    // Ctrl+Tab and Ctrl+Shift+Tab switch pages from every one of them.
    for (QWidget* w : forward) {
        m_form->PageCtrl->setCurrentIndex(0);
        w->setFocus();
        QTRY_VERIFY(w->hasFocus());
        QTest::keyClick(w, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY2(m_form->PageCtrl->currentIndex() == 1, qPrintable(w->objectName()));
        m_form->PageCtrl->setCurrentIndex(0);
        w->setFocus();
        QTRY_VERIFY(w->hasFocus());
        QTest::keyClick(w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        // From page 0, Ctrl+Shift+Tab lands on index 4.
        QVERIFY2(m_form->PageCtrl->currentIndex() == 4, qPrintable(w->objectName()));
    }
    // From the results page, where the focus goes to the result grid, on to the next page and back.
    m_form->PageCtrl->setCurrentWidget(m_form->TabShPrint);
    // Found by object name: this grid is on the results page.
    QWidget* grid = m_form->findChild<QWidget*>("StringGridParam");
    QTRY_VERIFY(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(m_form->PageCtrl->currentWidget(), m_form->TabShProper);
}

// With Ctrl held, arrows, End, Home and Space must still make the highlighted entry current,
// selected and shown, with a single entry selected; Qt's item views move only the current item
// under Ctrl by default.
void TestPatientsGui::ctrlArrowsOpenWhatTheyHighlight() {
    const int u = AddUser("Ann", 0);
    AddExam({.userId = u, .pulse = 61, .time = QTime(8, 0)});
    const int e2 = AddExam({.userId = u, .pulse = 62, .time = QTime(8, 10)});
    const int e3 = AddExam({.userId = u, .pulse = 63, .time = QTime(8, 20)});
    clickFirstExamination();
    QTreeWidget* list = m_form->TreeExam;
    auto shown = [&](int entry, int id, const QString& pulse) {
        QCOMPARE(list->currentItem(), list->topLevelItem(entry));
        QVERIFY(list->currentItem()->isSelected());
        QCOMPARE(iCurExamID, id);
        QCOMPARE(summary(1, 3), pulse);
    };
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    shown(2, e2, "62");
    QCOMPARE(list->selectedItems().size(), 1);
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    shown(3, e3, "63");
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    shown(3, e3, "63");
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    shown(2, e2, "62");
    // Delete acts on the entry shown as current.
    m_dialogs->answer(MsgResult::OK);
    QTest::mouseClick(m_form->ToolBtnDelExam, Qt::LeftButton);
    QCOMPARE(m_dialogs->texts(), QStringList{"Delete an examination of patient " + iso("Ann") + " was done on 05.03.2024 08:10:00?"});
    QCOMPARE(Count("SELECT COUNT(*) FROM exams WHERE exam_id = :par_e", {{"par_e", e2}}), 0);
    QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(list->currentItem(), list->topLevelItem(0));
    QCOMPARE(iCurExamID, 0);
    QCOMPARE(m_form->StrGridPar->rowCount(), 1);
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    // After e2 is deleted the list is the new entry, 08:00 and 08:20, so End reaches entry 2,
    // which is e3.
    shown(2, e3, "63");
}

// The title counts patients inside and outside groups, and among search hits only the patient
// hits; a node cut to the tree's width gets its whole text as a tooltip.
void TestPatientsGui::countAndTooltipsOfTheTree() {
    const int g = AddGroup("G");
    const QString longName = QString(200, QLatin1Char('W'));
    AddUser("Ann", 0, g);
    AddUser(longName, 0, g);
    AddUser("Bob", 1);
    AddUser("Zed", 1, AddGroup("Bobs"));
    m_form->RefreshTree();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (4):"));
    QTreeWidgetItem* group = top("G (2)");
    mouseClick(m_form->TreeView, group);
    QTreeWidget* tree = m_form->TreeView;
    // A node shortened to the tree's width shows its whole text when hovered; one that fits shows none.
    QCOMPARE(tooltipAt(tree, tree->visualItemRect(group->child(1))), longName);
    QCOMPARE(tooltipAt(tree, tree->visualItemRect(group->child(0))), QString());
    mouseClick(tree, group->child(0));
    m_dialogs->answer(MsgResult::OK);
    QTest::mouseClick(m_form->ToolBtnDel, Qt::LeftButton);
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (3):"));
    // Among search hits only the patient hits are counted.
    m_form->EditFind->setFocus();
    QTRY_VERIFY(m_form->EditFind->hasFocus());
    QTest::keyClicks(m_form->EditFind, "bo");
    QCOMPARE(topTexts(tree), (QStringList{"Bobs (1)", "Bob"}));
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (1):"));
    mouseClick(tree, top("Bobs (1)"));
    mouseClick(tree, top("Bobs (1)")->child(0));
    m_dialogs->answer(MsgResult::OK);
    QTest::mouseClick(m_form->ToolBtnDel, Qt::LeftButton);
    // Zed was under the group hit and was never counted, so deleting it leaves the count at 1.
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (1):"));
    mouseClick(tree, top("Bob"));
    m_dialogs->answer(MsgResult::OK);
    QTest::mouseClick(m_form->ToolBtnDel, Qt::LeftButton);
    QCOMPARE(m_form->GroupBoxTree->title(), QString("Patients (0):"));
    // The patient with the long name is the one left.
    QCOMPARE(Count("SELECT COUNT(*) FROM users"), 1);
}

// QTEST_MAIN builds a full QApplication, which the widgets need.
QTEST_MAIN(TestPatientsGui)
#include "tst_patients_gui.moc"
