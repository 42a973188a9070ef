// The results page and its settings controls in the real main window: marks by mouse, typed values,
// the mark-all button, the summary colours, the selected-indicator set, the conclusion, logo and font.
#include "app/Database.h"
#include "app/Settings.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/MainForm.h"
#include "catalogue/GroupLayouts.h"
#include "catalogue/Norms.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "reports/ResultGrid.h"
#include "reports/gui/ResultGridView.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QBuffer>
#include <QTextEdit>
#include <QtTest>

namespace {

// Encodes a solid-colour bitmap of the given size into memory as BMP. When padTo is larger than
// the encoded size, zero bytes are appended so the array is exactly padTo long. A smaller padTo
// leaves the bytes as they are, so a caller that needs an exact length must also check the size,
// as storedLogoByteRule does.
QByteArray bitmapBytes(QSize size, int padTo = 0) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(10, 120, 200));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    if (padTo > bytes.size())
        bytes.append(QByteArray(padTo - bytes.size(), '\0'));
    return bytes;
}

// Walks every pixel and returns true at the first one whose red, green and blue each lie within
// tolerance of the colour. With the default 40, a pixel of (230, 20, 20) counts as red (255, 0,
// 0), since every difference is at most 25. A negative check passes only when no pixel in the
// whole image comes that close.
bool hasPixelNear(const QImage& img, QColor colour, int tolerance = 40) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

} // namespace

// Every slot runs on a fresh main form built in init and torn down in cleanup, so marks, set
// entries and settings never carry over from one test to the next.
class TestResultsView : public QObject {
    Q_OBJECT
private:
    // Created before the form in init and destroyed after it in cleanup, so it outlives every form
    // that uses it.
    std::unique_ptr<testsupport::TestFolder> folder;
    // Created before the form, so any dialog the form opens during a test goes through this object
    // and can be counted or answered in advance.
    std::unique_ptr<testsupport::ScriptedDialogs> dialogs;
    std::unique_ptr<TMainForm> form;

    // The reference comes from the form, so it is valid only while form is alive, that is, between
    // init and cleanup.
    TResultGrid& grid() { return form->ResultGrid(); }
    QListWidget* dest() { return form->ListBoxDest; }

    // The window must be exposed before any visualRect, grab or mouse event gives real geometry.
    // Only then is the print tab made current.
    void showResultsPage() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->PageCtrl->setCurrentIndex(form->PageCtrl->indexOf(form->TabShPrint));
    }
    // Takes column first, then row. It scrolls the cell into view so its rectangle lies inside the
    // viewport. It moves the mouse before clicking because the form tracks the hovered cell, and
    // its mouse-down handler acts on that cell, not on the click position.
    void clickCell(int col, int row) {
        TResultGridView* v = form->StringGridParam;
        const QModelIndex i = v->model()->index(row, col);
        v->scrollTo(i);
        QTest::mouseMove(v->viewport(), v->visualRect(i).center());
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(i).center());
    }
    // Grabs only the cell's own rectangle from the viewport, so pixel checks cannot pick up
    // colours from neighbouring cells.
    QImage cellImage(int col, int row) {
        TResultGridView* v = form->StringGridParam;
        const QModelIndex i = v->model()->index(row, col);
        v->scrollTo(i);
        return v->viewport()->grab(v->visualRect(i)).toImage();
    }
    // Returns every grid row whose indicator number is n, in row order. An indicator that is
    // listed twice gives two entries.
    QList<int> rowsOf(int n) {
        QList<int> out;
        for (int r = 0; r < grid().rowCount(); ++r)
            if (grid().indicatorNumber(r) == n)
                out << r;
        return out;
    }
    // Needs an exact text match, so a source entry that has gained leading spaces from a drop ("
    // 12") is not found under "12". Returns -1 when nothing matches.
    int sourceRow(const QString& text) {
        for (int i = 0; i < form->ListBoxSourse->count(); ++i)
            if (form->ListBoxSourse->item(i)->text() == text)
                return i;
        return -1;
    }
    QStringList destTexts() {
        QStringList out;
        for (int i = 0; i < dest()->count(); ++i)
            out << dest()->item(i)->text();
        return out;
    }
    // The UPDATE has no WHERE clause, so the bytes go into column f5 of every row of dop.
    void storeLogo(const QByteArray& bytes) { Db().exec("UPDATE dop SET f5 = :p_f5", {{"p_f5", bytes}}); }

private slots:
    // Order matters here. Global state and the point number format are reset first, and the folder
    // and scripted dialogs exist before the form is built. The login and terminate hooks are
    // stubbed before FormCreate, which must report Running. The norms and the current examination
    // are set only afterwards, so start-up cannot overwrite them.
    void init() {
        ResetGlobalState();
        platform::formatSettings() = platform::pointFormatSettings();
        folder = std::make_unique<testsupport::TestFolder>();
        dialogs = std::make_unique<testsupport::ScriptedDialogs>();
        form = std::make_unique<TMainForm>();
        MainForm = form.get();
        form->loginHook = [] { return true; };
        form->terminate = [](int) {};
        QCOMPARE(form->FormCreate(), TMainForm::StartResult::Running);
        ParNorm = {};
        CurrentExam.Sex = 1;
        CurrentExam.Age = 40;
    }
    // Tears down in reverse order. The form and the global pointer to it go before the database is
    // closed, and the dialogs and folder go last.
    void cleanup() {
        form.reset();
        MainForm = nullptr;
        Db().close();
        dialogs.reset();
        folder.reset();
        bTalmoRezim = false;
    }

    void startLayout();
    void headingMarkCarriesItsGroup();
    void doublyListedIndicatorChangesOnlyTheClickedRow();
    void typedValue_data();
    void typedValue();
    void markAllAlternates();
    void colourBlocksAndModeButton();
    void summaryStabilisationColour_data();
    void summaryStabilisationColour();
    void setDoubleClicks();
    void setDragAndDrop();
    void setCapacityAndStorage();
    void setViewWithoutExamination();
    void conclusionStoredAndLimited();
    void storedLogoByteRule_data();
    void storedLogoByteRule();
    void chosenLogoFile_data();
    void chosenLogoFile();
    void reportFontAndRowHeight();
};

void TestResultsView::startLayout() {
    {
        // The start layout alone: the start-up's texts step fills the grid right after it.
        TMainForm fresh;
        // Only the layout step runs on this second form, so the checks see the start widths: 39,
        // 39, 468, 98 and 24, with columns 5 to 9 hidden.
        fresh.InitResultGridLayout();
        const TResultGridView* v = fresh.StringGridParam;
        QCOMPARE(v->objectName(), QString("StringGridParam"));
        QCOMPARE(v->model()->columnCount(), 11);
        QCOMPARE(v->columnWidth(0), 39);
        QCOMPARE(v->columnWidth(1), 39);
        QCOMPARE(v->columnWidth(2), 468);
        QCOMPARE(v->columnWidth(4), 98);
        QCOMPARE(v->columnWidth(10), 24);
        for (int c = 5; c <= 9; ++c)
            QVERIFY(v->isColumnHidden(c));
        // Building a second main form can repoint the global, so it is pointed back at the test's
        // form before the rest of the test uses it.
        MainForm = form.get();
    }
    const TResultGridView* v = form->StringGridParam;
    QCOMPARE(form->iMouseCol, -1);
    QVERIFY(form->ChBoxDiagn->isChecked());
    QCOMPARE(form->ReportFontName(), QString("Tahoma"));
    // After FormCreate the source list holds 175 entries and the selected set is empty.
    QCOMPARE(form->ListBoxSourse->count(), 175);
    QCOMPARE(dest()->count(), 0);
    // Three-column fill: the header follows.
    form->PreparePrint(true, false);
    QCOMPARE(form->HeaderControlPrint->sectionWidth(3), 0);
    QCOMPARE(form->HeaderControlPrint->sectionWidth(5), 100);
    QCOMPARE(form->HeaderControlPrint->sectionText(4), QString("<"));
    QVERIFY(!form->HeaderSectionAllowClick(3));
    QVERIFY(v->isColumnHidden(4));
    QCOMPARE(v->columnWidth(6), 99);

    // The operator drags a section: minimum widths, the closed section stays closed, columns follow.
    form->HeaderControlPrint->resizeSection(0, 30);
    // Dragging section 0 to 30 is clamped up to 50, and column 0 follows at 24.
    QCOMPARE(form->HeaderControlPrint->sectionWidth(0), 50);
    QCOMPARE(v->columnWidth(0), 24);
    form->HeaderControlPrint->resizeSection(3, 150);
    QCOMPARE(form->HeaderControlPrint->sectionWidth(3), 0);
    form->HeaderControlPrint->resizeSection(5, 160);
    // Widening section 5 to 160 gives column 6 159, the same one-pixel difference as 100 to 99.
    QCOMPARE(v->columnWidth(6), 159);

    // One row per wheel notch, not past the last page.
    showResultsPage();
    QCOMPARE(v->topRow(), 0);
    // An angle delta of -240 is two standard 120-unit notches downward, so the top row moves from
    // 0 to 2.
    QWheelEvent down(QPointF(10, 10), v->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(v->viewport(), &down);
    QCOMPARE(v->topRow(), 2);
    // Three hundred notches are more than the grid can scroll. The top row stops where the last
    // page fits, at rowCount minus visibleRowCount.
    for (int i = 0; i < 300; ++i)
        form->StringGridParamMouseWheelDown();
    const int bottom = v->topRow();
    QCOMPARE(bottom, grid().rowCount() - v->visibleRowCount());
    form->StringGridParamMouseWheelUp();
    QCOMPARE(v->topRow(), bottom - 1);
}

void TestResultsView::headingMarkCarriesItsGroup() {
    form->PreparePrint(true, false);
    grid().clearColumn(rescol::PrintMark); // headings start marked from the settings; start from none
    showResultsPage();
    // Row 18 holds the heading of group 2, checked against GroupHeadText just below.
    const int hemogram = 18;
    QCOMPARE(grid().cell(rescol::Name, hemogram), GroupHeadText(10, 1));
    // One past the group's last indicator. With the 13 indicators of group 2 (setDoubleClicks
    // expects 14 entries with the heading), this is 18 + 1 + 13 = 32.
    const int groupEnd = hemogram + 1 + int(ParGroups.indicators(2).size());
    // Column 10 is the mark column. Clicking it on a heading marks the heading and every indicator
    // row of its group, and leaves the rows just outside unmarked.
    clickCell(10, hemogram);
    for (int r = hemogram; r < groupEnd; ++r)
        QVERIFY(grid().isPrintMarked(r));
    QVERIFY(!grid().isPrintMarked(groupEnd));
    QVERIFY(!grid().isPrintMarked(hemogram - 1));
    // Indicators are numbered for print in order, so the first one under the heading gets "1".
    QCOMPARE(grid().cell(rescol::PrintNo, hemogram + 1), QString("1"));
    QCOMPARE(form->StringGridParam->markPicture(hemogram).toImage(), form->ImageGrid11.toImage());
    QCOMPARE(form->StringGridParam->markPicture(groupEnd).toImage(), form->ImageGrid00.toImage());
    // The settings keep one "10X<row>" entry per row: "*X" when marked, "*" when not. Row 174 is
    // the last of the 175 rows.
    QCOMPARE(ReadIniStrPar("10X18"), QString("*X"));
    QCOMPARE(ReadIniStrPar(QStringLiteral("10X%1").arg(groupEnd)), QString("*"));
    QCOMPARE(ReadIniStrPar("10X174"), QString("*"));

    // The last heading marks down to the end of the grid and no further.
    int last = grid().rowCount() - 1;
    // Walks up from the last row to the nearest heading, which is the last group.
    while (!grid().isHeadingRow(last))
        --last;
    clickCell(10, last);
    for (int r = last; r < grid().rowCount(); ++r)
        QVERIFY(grid().isPrintMarked(r));
    // Reading one row past the end gives empty text, so the mark has not spilled beyond the grid.
    QVERIFY(grid().cell(rescol::PrintMark, grid().rowCount()).isEmpty());

    // A press outside the cells changes no mark; a second press unmarks the group again.
    form->StringGridParamMouseMove(-1, -1);
    form->StringGridParamMouseDown();
    QVERIFY(grid().isPrintMarked(last));
    // The heading is already marked, so this click unmarks the whole group again.
    clickCell(10, hemogram);
    QVERIFY(!grid().isPrintMarked(hemogram + 1));
}

void TestResultsView::doublyListedIndicatorChangesOnlyTheClickedRow() {
    form->PreparePrint(true, false);
    showResultsPage();
    // Indicator 12 appears at two rows, and the mark belongs to the clicked row only.
    const QList<int> twelve = rowsOf(12);
    QCOMPARE(twelve.size(), 2);
    clickCell(10, twelve[0]);
    QVERIFY(grid().isPrintMarked(twelve[0]));
    QVERIFY(!grid().isPrintMarked(twelve[1]));
    QVERIFY(!grid().isPrintMarked(twelve[0] + 1));
    // A marked indicator row uses ImageGrid1, a different picture from the ImageGrid11 of a marked
    // heading.
    QCOMPARE(form->StringGridParam->markPicture(twelve[0]).toImage(), form->ImageGrid1.toImage());
}

void TestResultsView::typedValue_data() {
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("shown");
    QTest::newRow("comma locale") << true << "12,5";
    QTest::newRow("point locale") << false << "12.5";
}

// Language 16 shows values in column 4 and lists indicator 1 twice.
void TestResultsView::typedValue() {
    QFETCH(bool, comma);
    QFETCH(QString, shown);
    // Each data row switches the decimal separator before the fill, so the value text is formatted
    // in that locale.
    platform::formatSettings() = comma ? platform::commaFormatSettings() : platform::pointFormatSettings();
    CurLang = 16;
    // With 0.5 the indicator falls under this norm and both of its rows show kBelowMark. The 12.5
    // typed later lies over it.
    ParNorm[1] = {0, 1, 10, 1, 10, 1, 10};
    CurrentExam.Values[1] = 0.5;
    form->PreparePrint(false, false);
    showResultsPage();
    const QList<int> ones = rowsOf(1);
    QCOMPARE(ones.size(), 2);
    QCOMPARE(grid().cell(rescol::Status, ones[1]), QString(kBelowMark));

    // Editing only in column 4 of an indicator row.
    clickCell(2, ones[0]);
    QVERIFY(!form->StringGridParam->editingAllowed());
    clickCell(4, 0);
    QVERIFY(!form->StringGridParam->editingAllowed());
    clickCell(4, ones[0]);
    QVERIFY(form->StringGridParam->editingAllowed());
    QTest::keyClick(form->StringGridParam, Qt::Key_F2);
    auto* editor = form->StringGridParam->findChild<QLineEdit*>("StringGridParamEditor");
    QVERIFY(editor);
    editor->selectAll();
    // The keys 1, x, 2, -, ., 5 end up as "12.5" or "12,5". The letter and the minus are dropped,
    // and the point key gives the locale's separator.
    QTest::keyClicks(editor, "1x2-.5");
    QCOMPARE(editor->text(), shown);
    // The cell takes the editor's text while typing, before Return is pressed.
    QCOMPARE(grid().cell(rescol::Value, ones[0]), shown);
    // The status of the edited row is worked out again from the typed value.
    QCOMPARE(grid().cell(rescol::Status, ones[0]), QString(kAboveMark));
    // The other row of the indicator gets the text and keeps its mark.
    QCOMPARE(grid().cell(rescol::Value, ones[1]), shown);
    QCOMPARE(grid().cell(rescol::Status, ones[1]), QString(kBelowMark));
    QTest::keyClick(editor, Qt::Key_Return); // the editor closes on the next turn of the event loop
    QTRY_VERIFY(!form->StringGridParam->findChild<QLineEdit*>("StringGridParamEditor"));
    QCOMPARE(grid().cell(rescol::Value, ones[0]), shown);
    // After editing, the first row is drawn in red for its above mark. The second row keeps blue
    // and has no red, because its status stayed below.
    QVERIFY(hasPixelNear(cellImage(4, ones[0]), QColor(255, 0, 0)));
    QVERIFY(hasPixelNear(cellImage(4, ones[1]), QColor(0, 0, 255)));
    QVERIFY(!hasPixelNear(cellImage(4, ones[1]), QColor(255, 0, 0)));
}

void TestResultsView::markAllAlternates() {
    form->PreparePrint(true, false);
    // Marks every third row so the grid starts in a mixed state.
    for (int r = 0; r < grid().rowCount(); r += 3)
        grid().setCell(rescol::PrintMark, r, "X");
    // With any mark present, the button clears every mark and every print number and writes "*" to
    // the settings.
    form->ToolButtonCh_UnCh->click();
    for (int r = 0; r < grid().rowCount(); ++r)
        QVERIFY(!grid().isPrintMarked(r) && grid().cell(rescol::PrintNo, r).isEmpty());
    QCOMPARE(ReadIniStrPar("10X0"), QString("*"));
    // With nothing marked, the button marks every row and numbers the indicators from 1, so row 1
    // gets "1".
    form->ToolButtonCh_UnCh->click();
    for (int r = 0; r < grid().rowCount(); ++r)
        QVERIFY(grid().isPrintMarked(r));
    QCOMPARE(ReadIniStrPar("10X174"), QString("*X"));
    QCOMPARE(grid().cell(rescol::PrintNo, 1), QString("1"));
    QVERIFY(form->ToolButtonCh_UnCh->isEnabled());
    // The button stays enabled and keeps alternating, so a third press unmarks again.
    form->ToolButtonCh_UnCh->click();
    QVERIFY(!grid().isPrintMarked(0));
}

void TestResultsView::colourBlocksAndModeButton() {
    ParNorm[12] = {0, 1, 2, 1, 2, 1, 2};
    // Indicator 12 is given a norm and a value of 3 above it. Indicator 2 gets a value of 7 but no
    // norm.
    CurrentExam.Values[12] = 3;  // above
    CurrentExam.Values[2] = 7;   // no norm
    bColorMode = -1;
    // Calling the handler directly toggles the mode as a click would, here from -1 (colour blocks)
    // to 0 (numbers).
    form->TBNumericOrColorClick(); // colour blocks -> numbers
    QCOMPARE(bColorMode, 0);
    showResultsPage();
    const int twelve = rowsOf(12).first();
    const int two = rowsOf(2).first();
    // In number mode the colour column stays empty. The red comes from how the cell in column 7 is
    // drawn.
    QVERIFY(grid().cell(rescol::Colour, twelve).isEmpty());
    QVERIFY(hasPixelNear(cellImage(7, twelve), QColor(255, 0, 0)));
    // A tolerance of 10 keeps anti-aliased edges of other colours from counting as the (0, 128, 0)
    // green.
    QVERIFY(!hasPixelNear(cellImage(6, two), QColor(0, 128, 0), 10));
    form->TBNumericOrColor->click(); // numbers -> colour blocks
    QCOMPARE(bColorMode, -1);
    // In block mode the colour cell holds "c". The centre pixels are solid: red in column 7 for
    // the value above the norm, and green in column 6 for the value without a norm.
    QCOMPARE(grid().cell(rescol::Colour, twelve), QString("c"));
    const QImage block = cellImage(7, twelve);
    QCOMPARE(block.pixelColor(block.width() / 2, block.height() / 2), QColor(255, 0, 0));
    const QImage green = cellImage(6, two);
    QCOMPARE(green.pixelColor(green.width() / 2, green.height() / 2), QColor(0, 128, 0));
    const QImage empty = cellImage(5, two);
    // Column 5 for the indicator without a norm is just background, so its centre matches the
    // palette's Base colour.
    QCOMPARE(empty.pixelColor(empty.width() / 2, empty.height() / 2), form->palette().color(QPalette::Base));
}

void TestResultsView::summaryStabilisationColour_data() {
    QTest::addColumn<QString>("stab");
    QTest::addColumn<QColor>("colour");
    // Only "99999" gives green. Any other string, whether one digit short of nines or only four
    // digits, gives orange (0xFF8C00).
    QTest::newRow("all nines") << "99999" << QColor(0x00, 0xFF, 0x00);
    QTest::newRow("one short") << "99998" << QColor(0xFF, 0x8C, 0x00);
    QTest::newRow("four digits") << "9999" << QColor(0xFF, 0x8C, 0x00);
}

void TestResultsView::summaryStabilisationColour() {
    QFETCH(QString, stab);
    QFETCH(QColor, colour);
    QTableWidget* g = form->StrGridPar;
    g->setRowCount(14);
    // Row 11 carries the stabilising label and its value, and row 5 a label whose background is
    // checked separately.
    g->setItem(11, 0, new QTableWidgetItem("Stabilizing: "));
    g->setItem(11, 1, new QTableWidgetItem(stab));
    g->setItem(5, 0, new QTableWidgetItem("LCA: "));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Samples 3 pixels inside the cell's top right corner. This keeps clear of grid lines and of
    // text, which starts at the left.
    auto pixelAtRight = [g](int row, int col) {
        g->scrollToItem(g->item(row, col));
        const QRect r = g->visualItemRect(g->item(row, col));
        const QImage img = g->viewport()->grab().toImage();
        return img.pixelColor(r.right() - 3, r.top() + 3);
    };
    QCOMPARE(pixelAtRight(11, 1), colour);
    // Only the value cell is tinted. The label beside it stays white, while the "LCA: " label cell
    // has its own light blue.
    QCOMPARE(pixelAtRight(11, 0), QColor(Qt::white));
    QCOMPARE(pixelAtRight(5, 0), QColor(0xA6, 0xCA, 0xF0));
}

void TestResultsView::setDoubleClicks() {
    form->PageCtrl->setCurrentIndex(form->PageCtrl->indexOf(form->TabShProper));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Expanding the set's panel collapses the other category panel.
    form->CategPanelIzbrParSet->expand();
    QVERIFY(form->CategoryPanel1->collapsed());
    QListWidget* src = form->ListBoxSourse;
    // "-1" is the source entry for the heading of group 2.
    const int hemogram = sourceRow("-1");
    src->setCurrentRow(hemogram);
    src->scrollToItem(src->item(hemogram));
    const QPoint at = src->visualItemRect(src->item(hemogram)).center();
    QTest::mousePress(src->viewport(), Qt::LeftButton, {}, at);
    // A double click on a heading adds the heading and then each of its indicators, 14 entries in
    // all, with the number in UserRole.
    QTest::mouseDClick(src->viewport(), Qt::LeftButton, {}, at);
    QStringList expected{"-1"};
    for (int n : ParGroups.indicators(2))
        expected << QString::number(n);
    QCOMPARE(expected.size(), 14);
    QCOMPARE(destTexts(), expected);
    QCOMPARE(dest()->item(0)->data(Qt::UserRole).toInt(), -1);
    QCOMPARE(src->item(hemogram)->text(), QString("-1")); // no mark from a double click

    // With a selection in the set, a group lands after it and ends selected on its last entry.
    dest()->setCurrentRow(0);
    src->setCurrentRow(sourceRow("-12"));
    form->ListBoxSourseDblClick();
    QCOMPARE(destTexts().mid(0, 3), (QStringList{"-1", "-12", "57"}));
    QCOMPARE(dest()->currentRow(), 2);
    src->setCurrentRow(sourceRow("12"));
    form->ListBoxSourseDblClick();
    QCOMPARE(destTexts().mid(0, 4), (QStringList{"-1", "-12", "57", "12"}));

    // These double clicks fill the set with all 175 entries and then empty it.
    form->LabelAllParDblClick();
    QCOMPARE(dest()->count(), 175);
    form->LabelIzPArDblClick();
    QCOMPARE(dest()->count(), 0);
}

void TestResultsView::setDragAndDrop() {
    QListWidget* src = form->ListBoxSourse;
    const int twelve = sourceRow("12");
    src->setCurrentRow(twelve);
    // Dropping into the set is accepted from the source list and refused from the grid.
    QVERIFY(form->ListBoxDestDragOver(src));
    QVERIFY(!form->ListBoxDestDragOver(form->StringGridParam));
    // A drop point far below the items appends to the end. Each drop from the source adds one
    // leading space to the source text, so "12" becomes " 12" and then "  12".
    form->ListBoxDestDragDrop(src, QPoint(5, 5000));
    QCOMPARE(destTexts(), QStringList{"12"});
    QCOMPARE(src->item(twelve)->text(), QString(" 12"));
    form->ListBoxDestDragDrop(src, QPoint(5, 5000));
    // The second drop copies the source text as it stood (" 12"), but both set entries keep the
    // number 12 in UserRole.
    QCOMPARE(destTexts(), (QStringList{"12", " 12"}));
    QCOMPARE(src->item(twelve)->text(), QString("  12"));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(dest()->item(i)->data(Qt::UserRole).toInt(), 12);

    // Double click on the marked set entry: the source entry gets its text back.
    dest()->setCurrentRow(1);
    // Removing a set entry by double click takes one leading space back off the source entry,
    // until it reads "12" again.
    form->ListBoxDestDblClick();
    QCOMPARE(destTexts(), QStringList{"12"});
    QCOMPARE(src->item(twelve)->text(), QString(" 12"));
    dest()->setCurrentRow(0);
    form->ListBoxDestDblClick();
    QCOMPARE(dest()->count(), 0);
    QCOMPARE(src->item(twelve)->text(), QString("12"));

    // Within the set the entry moves before the entry under the drop point.
    for (const char* e : {"1", "2", "3"})
        dest()->addItem(e);
    // The window is shown, the tab switched and the panel expanded with events processed. Only
    // then does the item rectangle used as the drop point have real geometry.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->PageCtrl->setCurrentIndex(form->PageCtrl->indexOf(form->TabShProper));
    form->CategPanelIzbrParSet->expand();
    QCoreApplication::processEvents();
    dest()->setCurrentRow(2);
    // Dropping set row 2 on the centre of row 0 moves "3" in front of "1".
    form->ListBoxDestDragDrop(dest(), dest()->visualItemRect(dest()->item(0)).center());
    QCOMPARE(destTexts(), (QStringList{"3", "1", "2"}));
}

void TestResultsView::setCapacityAndStorage() {
    for (int k = 1; k <= 300; ++k) {
        // For k a multiple of 10, this stores a heading -(k % 25 + 1), otherwise k % 140 + 1. So k
        // = 10 gives -11 at index 9, k = 280 gives -6 and k = 300 gives -1.
        const int v = k % 10 == 0 ? -(k % 25 + 1) : k % 140 + 1;
        auto* item = new QListWidgetItem(QString::number(v));
        item->setData(Qt::UserRole, v);
        dest()->addItem(item);
    }
    QListWidget* src = form->ListBoxSourse;
    src->setCurrentRow(sourceRow("5"));
    // With 300 entries the set is full. The double click adds nothing and beeps once, and a
    // refused drag beeps again.
    form->ListBoxSourseDblClick();
    QCOMPARE(dest()->count(), 300);
    QCOMPARE(dialogs->count("beep"), 1);
    QVERIFY(!form->ListBoxDestDragOver(src));
    QCOMPARE(dialogs->count("beep"), 2);

    form->SaveSettings();
    // Settings store the set by position, so IPar300 holds the last entry's number.
    QCOMPARE(ReadIniPar("IPar300"), dest()->item(299)->data(Qt::UserRole).toInt());
    // Reloading brings back only the first 280 entries, ending with -6 (k = 280).
    form->PrepareIzbrPar();
    QCOMPARE(dest()->count(), 280);
    QCOMPARE(dest()->item(9)->text(), QString("-11"));
    QCOMPARE(dest()->item(279)->data(Qt::UserRole).toInt(), -6);

    // Below the limit a heading brings its whole group, past 280.
    delete dest()->takeItem(0);
    src->setCurrentRow(sourceRow("-1"));
    form->ListBoxSourseDblClick();
    QCOMPARE(dest()->count(), 279 + 14);
}

void TestResultsView::setViewWithoutExamination() {
    // No examination is current, so the value set just below never reaches the grid.
    iCurExamID = 0;
    CurrentExam.Values[12] = 3;
    form->PreparePrint(true, false);
    for (const char* e : {"-1", "12"})
        dest()->addItem(e);
    // The button switches to a view of only the set's entries: the heading row and indicator 12,
    // both marked, with the value-to-status columns empty.
    form->ToolButtonIzbrPar->click();
    QCOMPARE(grid().rowCount(), 2);
    QCOMPARE(grid().cell(rescol::Name, 0), GroupHeadText(10, 1));
    QVERIFY(grid().isHeadingRow(0));
    QCOMPARE(grid().indicatorNumber(1), 12);
    QVERIFY(grid().isPrintMarked(0) && grid().isPrintMarked(1));
    for (int c = rescol::Value; c <= rescol::Status; ++c)
        QVERIFY(grid().cell(c, 1).isEmpty());
    // A second press returns to all 175 rows and resets the button's Tag to 0.
    form->ToolButtonIzbrPar->click();
    QCOMPARE(grid().rowCount(), 175);
    QCOMPARE(form->ToolButtonIzbrPar->property("Tag").toInt(), 0);
    for (int r = 0; r < grid().rowCount(); ++r)
        for (int c = rescol::Value; c <= rescol::Status; ++c)
            QVERIFY(grid().cell(c, r).isEmpty());
    dest()->clear();
    // With an empty set, the set view has no rows at all.
    form->ToolButtonIzbrPar->click();
    QCOMPARE(grid().rowCount(), 0);
}

void TestResultsView::conclusionStoredAndLimited() {
    Db().exec("INSERT INTO users (user_id, user_name, user_sex) VALUES (7, 'P', 1)");
    Db().exec("INSERT INTO exams (exam_id, user_id) VALUES (70, 7)");
    form->RichEditDiagn->setPlainText("line one\nline two");
    // Without a current user and examination, saving writes nothing, and exam_diagn stays NULL.
    form->SaveDopDiagn(); // no patient current: nothing
    QVERIFY(Db().scalar("SELECT exam_diagn FROM exams WHERE exam_id = 70").isNull());
    sCurUserFIO = "P";
    iCurUserID = 7;
    iCurExamID = 70;
    form->SaveDopDiagn();
    QCOMPARE(Db().scalar("SELECT exam_diagn FROM exams WHERE exam_id = 70").toString(), QString("line one\nline two"));
    // The stored text is also kept in the examination, split into one entry per line.
    QCOMPARE(CurrentExam.DiagnLines, (QStringList{"line one", "line two"}));

    form->RichEditDiagn->setPlainText(QString(6000, 'a'));
    // The editor itself cuts the text to 4999 characters, so the saved column can never get more.
    QCOMPARE(form->RichEditDiagn->toPlainText().size(), 4999);
    form->SaveDopDiagn();
    QCOMPARE(Db().scalar("SELECT exam_diagn FROM exams WHERE exam_id = 70").toString().size(), 4999);
    // Counted as the column counts them, an emoji is one character, and no cut splits one.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    form->RichEditDiagn->setPlainText(emoji.repeated(5000));
    // The limit counts whole characters and not UTF-16 units: 5000 of these become 4999, each kept
    // whole.
    QCOMPARE(form->RichEditDiagn->toPlainText(), emoji.repeated(4999));
    form->RichEditDiagn->setPlainText(QString(4998, 'a'));
    form->RichEditDiagn->moveCursor(QTextCursor::End);
    // Typing a string into a text of 4998 characters keeps only its first character, which brings
    // the text to 4999, and drops the rest.
    QTest::sendKeyEvent(QTest::Click, form->RichEditDiagn, Qt::Key_unknown, emoji + "e\u0301", Qt::NoModifier);
    QCOMPARE(form->RichEditDiagn->toPlainText(), QString(4998, 'a') + emoji);
    form->SaveDopDiagn();
    QCOMPARE(Db().scalar("SELECT exam_diagn FROM exams WHERE exam_id = 70").toString(), QString(4998, 'a') + emoji);
    form->RichEditDiagn->setPlainText(QString(6000, 'a'));
    // Saves the 4999 characters left after the cut, which the next fill loads back into the
    // editor.
    form->SaveDopDiagn();

    // A fill with values loads both editors; names only empties the conclusion.
    CurrentExam.HintLines = QStringList{"hint"};
    // A fill with values loads the conclusion saved just before and the examination's hint lines.
    form->PreparePrint(false, false);
    QCOMPARE(form->RichEditDiagn->toPlainText().size(), 4999);
    QCOMPARE(form->RichEditDopDiagn->toPlainText(), QString("hint"));
    form->PreparePrint(true, false);
    QVERIFY(form->RichEditDiagn->toPlainText().isEmpty());
    // ClearPrint empties the second editor, which the names-only fill left alone.
    form->ClearPrint(true);
    QVERIFY(form->RichEditDopDiagn->toPlainText().isEmpty());
}

void TestResultsView::storedLogoByteRule_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("800 bytes: built-in") << 800 << QSize(280, 156);
    // The stored bytes are read as a bitmap only when there are more than 800. Up to 800, the
    // built-in logo of 280 by 156 is shown, even though the padded bitmap is valid.
    QTest::newRow("801 bytes: read as a bitmap") << 801 << QSize(10, 10);
}

void TestResultsView::storedLogoByteRule() {
    QFETCH(int, bytes);
    QFETCH(QSize, shown);
    const QByteArray bmp = bitmapBytes(QSize(10, 10), bytes);
    QCOMPARE(bmp.size(), bytes);
    storeLogo(bmp);
    form->DrawLogo();
    QCOMPARE(form->ImageLogo->size(), shown);
    QCOMPARE(form->ReportLogo().size(), shown);
}

void TestResultsView::chosenLogoFile_data() {
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("bitmap");
    QTest::addColumn<QRect>("placed");
    // The logo is centred and odd halves are rounded up: (719 - 100) / 2 = 309.5 gives x 310, and
    // (310 - 50) / 2 = 130 gives y. A logo too large for the panel is halved first: 709 by 350 at
    // (5, 8).
    QTest::newRow("small logo, centred") << QSize(719, 310) << QSize(100, 50) << true << QRect(310, 130, 100, 50);
    QTest::newRow("large logo, halved") << QSize(719, 365) << QSize(1418, 700) << true << QRect(5, 8, 709, 350);
    QTest::newRow("no bitmap") << QSize(719, 310) << QSize() << false << QRect(220, 77, 280, 157);
}

void TestResultsView::chosenLogoFile() {
    QFETCH(QSize, panel);
    QFETCH(QSize, picture);
    QFETCH(bool, bitmap);
    QFETCH(QRect, placed);
    form->Panellogo->setFixedSize(panel);
    // Without a bitmap, the file holds 2000 bytes of text, which fail to decode. The logo falls
    // back to the built-in 280 by 157, placed by the same centring.
    const QByteArray bytes = bitmap ? bitmapBytes(picture) : QByteArray(2000, 'z');
    const QString path = folder->file("logo.bmp");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    dialogs->answerFile(path);
    form->BtnSetLogoClick();
    QCOMPARE(form->ImageLogo->geometry(), placed);
    // The chosen file's bytes are stored as they are, even when they do not decode.
    QCOMPARE(Db().scalar("SELECT f5 FROM dop").toByteArray(), bytes);
    if (!bitmap)
        QCOMPARE(form->ReportLogo(), form->BuiltInLogo());
    QCOMPARE(dialogs->asked.last().kind, QString("open"));
    QCOMPARE(dialogs->count("error") + dialogs->count("warning"), 0);

    // A cancelled dialog changes nothing.
    form->BtnSetLogoClick();
    QCOMPARE(form->ImageLogo->geometry(), placed);
}

void TestResultsView::reportFontAndRowHeight() {
    // The hook stands in for the font dialog: a font means a choice, an empty optional means a
    // cancel.
    form->FontDialog1Execute = [](const QFont&) { return std::optional<QFont>(QFont("DejaVu Sans", 12)); };
    form->TBSelectFont->click();
    QCOMPARE(form->ReportFontName(), QString("DejaVu Sans"));
    // Choosing the 12-point font also sets the grid's row height to 23 and the conclusion editor's
    // font.
    QCOMPARE(form->StringGridParam->verticalHeader()->defaultSectionSize(), 23);
    QCOMPARE(form->RichEditDiagn->font().pointSize(), 12);
    form->FontDialog1Execute = [](const QFont&) { return std::optional<QFont>(); };
    form->TBSelectFont->click();
    QCOMPARE(form->ReportFontName(), QString("DejaVu Sans"));

    // Bold boxes follow to their lines, also when set from code.
    form->CheckBoxBold[2]->setChecked(true);
    QVERIFY(form->EditLogoStr[2]->font().bold());
    QVERIFY(form->CheckBoxBold[2]->font().bold());
    QVERIFY(!form->EditLogoStr[1]->font().bold());
    form->EditLogoStr[2]->setText(QString(60, 'w'));
    // Header lines are cut to 50 characters, so 60 characters typed give 50, with the bold flag
    // kept.
    QCOMPARE(form->ReportHeaderLines()[2].text.size(), 50);
    QVERIFY(form->ReportHeaderLines()[2].bold);
}

// Creates the application and runs each private slot in turn, with init before and cleanup after
// every one.
QTEST_MAIN(TestResultsView)
#include "tst_resultsview.moc"
