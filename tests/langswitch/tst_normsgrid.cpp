// The norms grid of the settings page on a started main window: start-up, system switch, validation,
// reset, key filter, edit check, editing options, header pictures and the panel.
#include "catalogue/Indicators.h"
#include "catalogue/NormTables.h"
#include "catalogue/Norms.h"
#include "tests/langswitch/FormFixture.h"

#include <QLineEdit>
#include <QSqlRecord>
#include <QTabBar>
#include <QToolButton>
#include <QPainter>

using langtest::StartedForm;

namespace {
QString cell(const StartedForm& f, int col, int row) { return GridCell(f->SGNorms, col, row); }
void setCell(const StartedForm& f, int col, int row, const QString& text) { SetGridCell(f->SGNorms, col, row, text); }
double stored(const QString& table, int id, int col) {
    return Db().scalar(QStringLiteral("SELECT n1%1 FROM %2 WHERE id = %3").arg(col).arg(table).arg(id)).toDouble();
}
void clickHeader(const StartedForm& f, int col = 1) { f->SGNormsMouseDown(col, 0); }

void clickTab(const StartedForm& f, QWidget* page) {
    QTabBar* bar = f->PageCtrl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(f->PageCtrl->indexOf(page)).center());
    QTRY_COMPARE(f->PageCtrl->currentWidget(), page);
}

// The window shown, the settings page chosen and the norms panel opened, all with the mouse.
void openNormsGrid(const StartedForm& f) {
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    clickTab(f, f->TabShProper);
    auto* caption = f->CategPanelNorms->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(caption);
    QTest::mouseClick(caption, Qt::LeftButton);
    QTRY_VERIFY(!f->CategPanelNorms->collapsed() && f->SGNorms->isVisible());
}

// A click on the cell and the text typed into it, then Return unless the editor is to stay open.
void typeIntoCell(const StartedForm& f, int row, int col, const QString& keys, bool confirm = true) {
    const QModelIndex at = f->SGNorms->model()->index(row, col);
    f->SGNorms->scrollTo(at);
    QTest::mouseClick(f->SGNorms->viewport(), Qt::LeftButton, {}, f->SGNorms->visualRect(at).center());
    QCOMPARE(f->SGNorms->currentRow(), row);
    QTest::keyClick(f->SGNorms, keys.at(0).toLatin1()); // the first key opens the editor with itself
    auto* editor = f->SGNorms->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTest::keyClicks(editor, keys.mid(1));
    if (!confirm)
        return;
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!f->SGNorms->findChild<QLineEdit*>() || !f->SGNorms->findChild<QLineEdit*>()->isVisible());
}

QStringList boundCells(const StartedForm& f, int row) {
    QStringList out;
    for (int c = 2; c < 8; ++c)
        out << cell(f, c, row);
    return out;
}
} // namespace

class TestNormsGrid : public QObject {
    Q_OBJECT
private slots:
    void init() { platform::formatSettings() = platform::commaFormatSettings(); }

    void startUpCreatesTablesAndFillsGrid();
    void headerClickSavesAndSwitchesSystem();
    void invalidCellBlocksSwitchAndSave();
    void resetTouchesOnlyShownTable();
    void keyFilter_data();
    void keyFilter();
    void typedFractionThroughEditor_data();
    void typedFractionThroughEditor();
    void editCheckBeeps();
    void clickedColumnDecidesEditing();
    void mouseOnHeaderAndCells();
    void headerPictures();
    void panelExpandCollapsesOthers();
    void leavingSettingsPageStoresGrid();
    void closingFromSettingsPageStoresGrid_data();
    void closingFromSettingsPageStoresGrid();
    void damagedTableKeepsEditAcrossStarts();
    void lostRowFailsSave_data();
    void lostRowFailsSave();
};

void TestNormsGrid::startUpCreatesTablesAndFillsGrid() {
    StartedForm f;
    QVERIFY(f.started);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM sgsnorm").toInt(), 140);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM sinorm").toInt(), 140);
    QCOMPARE(f->SGNorms->objectName(), QString("SGNorms"));
    QCOMPARE(f->SGNorms->columnCount(), 8);
    QCOMPARE(f->SGNorms->rowCount(), 141);
    const QList<int> widths{45, 400, 50, 50, 50, 50, 50, 50};
    for (int c = 0; c < 8; ++c)
        QCOMPARE(f->SGNorms->columnWidth(c), widths[c]);
    QCOMPARE(f->SGNorms->horizontalHeader()->height(), 36);
    QCOMPARE(cell(f, 1, 0), QString("0"));
    QCOMPARE(cell(f, 0, 1), QString("1"));
    QCOMPARE(cell(f, 0, 140), QString("140"));
    QCOMPARE(cell(f, 1, 12), IndicatorCaption(10, 0, 12));
    QCOMPARE(cell(f, 2, 12), QString("180"));
    // The negative default of 135 is shown and validates.
    QCOMPARE(cell(f, 2, 135), QString("-0,3"));
    QCOMPARE(cell(f, 2, 63), QString("-----"));
    QCOMPARE(f->SetSGSorSINormsFromSGtoN(0), 0);
    QCOMPARE(f.beeps(), 0);
}

void TestNormsGrid::headerClickSavesAndSwitchesSystem() {
    StartedForm f;
    setCell(f, 2, 5, "-----");
    setCell(f, 3, 5, "80,5");
    clickHeader(f, 4); // any column of the header row
    QCOMPARE(f.beeps(), 0);
    QCOMPARE(stored("sinorm", 5, 1), 0.0);
    QCOMPARE(stored("sinorm", 5, 2), 80.5);
    // The SGS system is shown now, names with its unit suffixes.
    QCOMPARE(cell(f, 1, 0), QString("1"));
    QCOMPARE(cell(f, 1, 12), IndicatorCaption(10, 1, 12));
    QCOMPARE(cell(f, 2, 12), QString("1,8"));
    QCOMPARE(ParNorm[12][1], 1.8);
    clickHeader(f);
    QCOMPARE(cell(f, 1, 0), QString("0"));
    QCOMPARE(cell(f, 2, 5), QString("-----"));
    QCOMPARE(cell(f, 3, 5), QString("80,5"));
    QCOMPARE(ParNorm[5][1], 0.0);
}

void TestNormsGrid::invalidCellBlocksSwitchAndSave() {
    StartedForm f;
    setCell(f, 4, 7, "");
    setCell(f, 5, 7, "2,5");
    clickHeader(f);
    QCOMPARE(f.beeps(), 1);
    QCOMPARE(cell(f, 1, 0), QString("0"));
    QCOMPARE(cell(f, 4, 7), QString("!!!"));
    // The valid cell is in force already, but nothing reached the table.
    QCOMPARE(ParNorm[7][4], 2.5);
    QCOMPARE(stored("sinorm", 7, 4), 5.0);
    f->StoreNormsGrid();
    QCOMPARE(stored("sinorm", 7, 4), 5.0);
    QCOMPARE(cell(f, 4, 7), QString("!!!"));
    // A bound the table cannot hold is refused the same way instead of failing the whole save.
    setCell(f, 4, 7, "1");
    setCell(f, 6, 7, "50000");
    clickHeader(f);
    QCOMPARE(f.beeps(), 2);
    QCOMPARE(cell(f, 6, 7), QString("!!!"));
    setCell(f, 6, 7, "3");
    clickHeader(f);
    QCOMPARE(cell(f, 1, 0), QString("1"));
    QCOMPARE(stored("sinorm", 7, 4), 2.5);
}

void TestNormsGrid::resetTouchesOnlyShownTable() {
    StartedForm f;
    Db().exec("UPDATE sgsnorm SET n11 = 7");
    Db().exec("UPDATE sinorm SET n11 = 7");
    SetSGSorSINormsFromDB(1);
    setCell(f, 1, 0, "1");
    f->SetNormsFromNtoSG(1);
    QCOMPARE(cell(f, 2, 1), QString("7"));
    f->BtnClrNorms->click();
    QCOMPARE(cell(f, 2, 1), QString("12,5"));
    QCOMPARE(stored("sgsnorm", 1, 1), 12.5);
    QCOMPARE(stored("sgsnorm", 2, 1), 4.0);
    QCOMPARE(stored("sinorm", 1, 1), 7.0);
    QCOMPARE(stored("sinorm", 2, 1), 7.0);
    QCOMPARE(f.dialogs.asked.size(), 0); // no confirmation
}

void TestNormsGrid::keyFilter_data() {
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QChar>("typed");
    QTest::addColumn<QChar>("result");
    for (bool comma : {true, false}) {
        const QChar sep = comma ? QChar(',') : QChar('.');
        const char* tag = comma ? "comma" : "point";
        QTest::addRow("%s: point", tag) << comma << QChar('.') << sep;
        QTest::addRow("%s: comma", tag) << comma << QChar(',') << sep;
        QTest::addRow("%s: digit", tag) << comma << QChar('7') << QChar('7');
        QTest::addRow("%s: backspace", tag) << comma << QChar('\b') << QChar('\b');
        QTest::addRow("%s: minus", tag) << comma << QChar('-') << QChar();
        QTest::addRow("%s: letter", tag) << comma << QChar('e') << QChar();
        QTest::addRow("%s: blank", tag) << comma << QChar(' ') << QChar();
    }
}

void TestNormsGrid::keyFilter() {
    QFETCH(bool, comma);
    QFETCH(QChar, typed);
    QFETCH(QChar, result);
    platform::formatSettings() = comma ? platform::commaFormatSettings() : platform::pointFormatSettings();
    TMainForm form;
    QChar key = typed;
    form.SGNormsKeyPress(key);
    QCOMPARE(key, result);
}

void TestNormsGrid::typedFractionThroughEditor_data() {
    QTest::addColumn<bool>("comma");
    QTest::newRow("comma locale") << true;
    QTest::newRow("point locale") << false;
}

void TestNormsGrid::typedFractionThroughEditor() {
    QFETCH(bool, comma);
    platform::formatSettings() = comma ? platform::commaFormatSettings() : platform::pointFormatSettings();
    StartedForm f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    f->PageCtrl->setCurrentWidget(f->TabShProper);
    f->CategPanelNorms->expand();
    f->SGNormsMouseDown(3, 10); // a click in a bound column allows editing
    f->SGNorms->setCurrentCell(10, 3);
    f->SGNorms->setFocus();
    QTest::keyClick(f->SGNorms, '1'); // typing starts the editor with the key
    auto* editor = f->SGNorms->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTest::keyClicks(editor, "-x.5");
    const QString expected = comma ? "1,5" : "1.5";
    QCOMPARE(editor->text(), expected);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(cell(f, 3, 10), expected); // the view commits on its next turn
    QCOMPARE(f->SetSGSorSINormsFromSGtoN(0), 0);
    QCOMPARE(ParNorm[10][2], 1.5);
    QCOMPARE(f.beeps(), 0);
}

void TestNormsGrid::editCheckBeeps() {
    StartedForm f;
    f->SGNormsSetEditText(2, 4, "1,2,");
    QCOMPARE(f.beeps(), 1);
    f->SGNormsSetEditText(7, 4, "-----");
    QCOMPARE(f.beeps(), 2);
    for (const char* quiet : {"", "12", "0,5"})
        f->SGNormsSetEditText(2, 4, quiet);
    f->SGNormsSetEditText(1, 4, "any name");
    f->SGNormsSetEditText(0, 4, "x");
    QCOMPARE(f.beeps(), 2);
}

void TestNormsGrid::clickedColumnDecidesEditing() {
    StartedForm f;
    QCOMPARE(f->SGNorms->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(f->SGNorms->horizontalHeader()->sectionResizeMode(2), QHeaderView::Interactive);
    f->SGNormsMouseDown(2, 30);
    QVERIFY(f->SGNorms->editTriggers() & QAbstractItemView::AnyKeyPressed);
    QCOMPARE(f->SGNorms->horizontalHeader()->sectionResizeMode(2), QHeaderView::Fixed);
    f->SGNormsMouseDown(1, 30);
    QCOMPARE(f->SGNorms->editTriggers(), QAbstractItemView::NoEditTriggers);
    f->SGNormsMouseDown(0, 30);
    QCOMPARE(f->SGNorms->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(cell(f, 1, 0), QString("0")); // no switch from a body row
    // The number column is fixed and never edited.
    QVERIFY(!(f->SGNorms->item(30, 0)->flags() & Qt::ItemIsEditable));
}

void TestNormsGrid::mouseOnHeaderAndCells() {
    StartedForm f;
    f->show();
    f->PageCtrl->setCurrentWidget(f->TabShProper);
    f->CategPanelNorms->expand();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QHeaderView* header = f->SGNorms->horizontalHeader();
    const QPoint inSection3(header->sectionViewportPosition(3) + 25, 18);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inSection3);
    QCOMPARE(cell(f, 1, 0), QString("1"));
    QVERIFY(f->SGNorms->editTriggers() & QAbstractItemView::AnyKeyPressed);
    QCOMPARE(header->sectionResizeMode(3), QHeaderView::Fixed);
    const QModelIndex name = f->SGNorms->model()->index(5, 1);
    f->SGNorms->scrollTo(name);
    QTest::mouseClick(f->SGNorms->viewport(), Qt::LeftButton, {}, f->SGNorms->visualRect(name).center());
    QCOMPARE(f->SGNorms->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(cell(f, 1, 0), QString("1"));
}

void TestNormsGrid::headerPictures() {
    StartedForm f;
    for (QLabel* im : {f->ImSI, f->ImSGS, f->ImM2, f->ImM1, f->ImF2, f->ImF1, f->ImC2, f->ImC1}) {
        QVERIFY(im->isHidden());
        QCOMPARE(im->pixmap().size(), QSize(32, 32));
    }
    auto drawn = [&](int col) {
        QImage img(f->SGNorms->columnWidth(col), 36, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        f->SGNormsDrawCell(p, col, 0, img.rect());
        p.end();
        return img;
    };
    auto expected = [&](int col, QLabel* im) {
        QImage img(f->SGNorms->columnWidth(col), 36, QImage::Format_ARGB32_Premultiplied);
        img.fill(f->SGNorms->palette().color(QPalette::Base));
        QPainter p(&img);
        if (im)
            p.drawPixmap((img.width() - 32) / 2, 2, im->pixmap());
        p.end();
        return img;
    };
    QCOMPARE(drawn(1), expected(1, f->ImSI));
    QCOMPARE(drawn(2), expected(2, f->ImM2));
    QCOMPARE(drawn(7), expected(7, f->ImC1));
    QCOMPARE(drawn(0), expected(0, nullptr));
    setCell(f, 1, 0, "1");
    QCOMPARE(drawn(1), expected(1, f->ImSGS));
    setCell(f, 1, 0, "x");
    QCOMPARE(drawn(1), expected(1, nullptr));
    QVERIFY(f->ImSI->pixmap().toImage() != f->ImSGS->pixmap().toImage());
    QVERIFY(f->ImM2->pixmap().toImage() != f->ImM1->pixmap().toImage());
}

void TestNormsGrid::panelExpandCollapsesOthers() {
    StartedForm f;
    f->show();
    f->PageCtrl->setCurrentWidget(f->TabShProper);
    const int width = f->width();
    f->CategoryPanel1->expand();
    f->CategPanelNorms->expand();
    QVERIFY(f->CategoryPanel1->collapsed());
    QVERIFY(!f->CategPanelNorms->collapsed());
    QCOMPARE(f->width(), width);
    QApplication::processEvents();
    // The expanded panel reaches the bottom of the settings page.
    const int bottom = f->CategPanelNorms->mapTo(f->TabShProper, QPoint(0, f->CategPanelNorms->height())).y();
    QVERIFY2(bottom >= f->TabShProper->height() - 2, qPrintable(QString::number(bottom)));
}

void TestNormsGrid::leavingSettingsPageStoresGrid() {
    StartedForm f;
    f->PageCtrl->setCurrentWidget(f->TabShProper);
    setCell(f, 2, 9, "0,75");
    f->PageCtrl->setCurrentIndex(0);
    QCOMPARE(stored("sinorm", 9, 1), 0.75);
}

// Closing the window from the settings page stores the grid as leaving the page does: the typed value is in
// the table and the next start shows it, whether the editor was confirmed or is still open. An invalid grid
// is marked and nothing of it stored.
void TestNormsGrid::closingFromSettingsPageStoresGrid_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"edit confirmed", "editor still open", "invalid cell"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestNormsGrid::closingFromSettingsPageStoresGrid() {
    QFETCH(QString, how);
    StartedForm f;
    QVERIFY(f.started);
    openNormsGrid(f);
    typeIntoCell(f, 12, 2, "127", how != "editor still open");
    if (how == "invalid cell")
        typeIntoCell(f, 20, 3, ",,");
    QVERIFY(f->close());
    QVERIFY(!f->isVisible());
    if (how == "invalid cell") {
        QCOMPARE(cell(f, 3, 20), QString("!!!"));
        QCOMPARE(stored("sinorm", 12, 1), DefaultNorms(10, 0, 0, 0)[12][1]);
        return;
    }
    QCOMPARE(stored("sinorm", 12, 1), 127.0);
    f.restart();
    QVERIFY(f.started);
    QCOMPARE(cell(f, 2, 12), QString("127"));
}

// The first start makes the tables; rows 1..50 of sinorm are then deleted behind the program's back.
// The next start must complete the table by those ids, and an edit of row 1 must reach the file.
void TestNormsGrid::damagedTableKeepsEditAcrossStarts() {
    StartedForm f;
    QVERIFY(f.started);
    const QString file = f.folder.databaseFile();
    int left = 0;
    f.restart([&] {
        if (!Db().open(file))
            return;
        Db().exec("DELETE FROM sinorm WHERE id BETWEEN 1 AND 50");
        left = Db().scalar("SELECT COUNT(*) FROM sinorm").toInt();
        Db().close();
    });
    QCOMPARE(left, 90);
    QVERIFY(f.started);
    openNormsGrid(f);
    typeIntoCell(f, 1, 2, "7.5"); // the key filter makes the point a comma
    QCOMPARE(cell(f, 2, 1), QString("7,5"));
    clickTab(f, f->TabShMain);

    QList<int> onDisk;
    double edited = 0, untouched = 0;
    f.restart([&] {
        if (!Db().open(file))
            return;
        const QSqlRecord r = Db().select("SELECT COUNT(*), COUNT(DISTINCT id), MIN(id), MAX(id) FROM sinorm").first();
        for (int i = 0; i < 4; ++i)
            onDisk << r.value(i).toInt();
        edited = stored("sinorm", 1, 1);
        untouched = stored("sinorm", 60, 2);
        Db().close();
    });
    QCOMPARE(onDisk, (QList<int>{140, 140, 1, 140}));
    QCOMPARE(edited, 7.5);
    QCOMPARE(untouched, DefaultNorms(10, 0, 0, 0)[60][2]);
    QCOMPARE(cell(f, 2, 1), QString("7,5"));
    QCOMPARE(f.beeps(), 0);
}

// A row that goes missing while the program runs: every way of saving the grid fails as a whole and
// marks the bounds of that row as bad cells.
void TestNormsGrid::lostRowFailsSave_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"leave page", "header click", "reset", "language change", "close window"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestNormsGrid::lostRowFailsSave() {
    QFETCH(QString, how);
    StartedForm f;
    QVERIFY(f.started);
    openNormsGrid(f);
    Db().exec("DELETE FROM sinorm WHERE id = 3");
    Db().exec("UPDATE sinorm SET n11 = 4 WHERE id = 5");
    typeIntoCell(f, 5, 2, "9");
    if (how == "leave page") {
        clickTab(f, f->TabShMain);
    } else if (how == "header click") {
        QHeaderView* header = f->SGNorms->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(3) + 25, 18));
        QCOMPARE(f.beeps(), 1);
        QCOMPARE(cell(f, 1, 0), QString("0")); // no switch to SGS
    } else if (how == "reset") {
        QTest::mouseClick(f->BtnClrNorms, Qt::LeftButton);
    } else if (how == "close window") {
        QVERIFY(f->close());
    } else {
        f->findChild<QAction*>("Ngem")->trigger();
        QCOMPARE(CurLang, 7);
        QCOMPARE(cell(f, 1, 12), IndicatorCaption(10, 0, 12)); // not refilled from the table
    }
    QCOMPARE(boundCells(f, 3), QStringList(6, "!!!"));
    QVERIFY(boundCells(f, 4) != QStringList(6, "!!!"));
    // Nothing of the save landed: the other rows are as they were.
    QCOMPARE(stored("sinorm", 5, 1), 4.0);
    QCOMPARE(Db().scalar("SELECT COUNT(*) FROM sinorm").toInt(), 139);
    // A marked grid does not validate, so it is not saved again until the cells are corrected.
    QCOMPARE(f->SetSGSorSINormsFromSGtoN(0), -1);
}

QTEST_MAIN(TestNormsGrid)
#include "tst_normsgrid.moc"
