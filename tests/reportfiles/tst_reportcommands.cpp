// The report commands in the real main window: the artificial-intelligence switch and its dialogs, the
// grid prepared before and restored after the HTML report, the one-value-column report of language 16,
// the PDF report writing the wrapped conclusion back, and the print button that stays disabled.
#include "app/UnitGlobalVar.h"
#include "app/gui/MainForm.h"
#include "catalogue/Catalogue.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "reports/ResultGrid.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QFile>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

// Qt Test fixture for the report toolbar commands of the main window. Before each slot, init
// builds a fresh window, scripted dialogs and a recording shell, and cleanup tears them down, so
// every slot starts from the same examination with all rows marked and the grid showing numbers.
class TestReportCommands : public QObject {
    Q_OBJECT
private:
    // Created in init ahead of the form and destroyed after it.
    std::unique_ptr<testsupport::TestFolder> folder;
    // Supplies the scripted answers, such as file names and passwords, and records each dialog's
    // kind and text. Slots read the counts and texts from it.
    std::unique_ptr<testsupport::ScriptedDialogs> dialogs;
    // Records the files the window asks the shell to open, so shell->opened shows whether a
    // finished report was opened.
    std::unique_ptr<testsupport::RecordingShell> shell;
    std::unique_ptr<TMainForm> form;
    // One temporary folder serves the whole fixture object, not each slot, so each slot writes
    // under its own name: off, on, chi or report.
    QTemporaryDir out;

    TResultGrid& grid() { return form->ResultGrid(); }
    // Scans the grid for the row that shows this indicator number and returns -1 when no row has
    // it, so callers must check the result before using it as a row.
    int rowOf(int indicator) {
        for (int r = 0; r < grid().rowCount(); ++r)
            if (grid().indicatorNumber(r) == indicator)
                return r;
        return -1;
    }
    // Scripts the save dialog to answer a path without extension, clicks the HTML button and reads
    // that path with ".html" appended, because the command adds the extension itself. An empty
    // result means no file was written, for example after a cancelled dialog.
    QString htmlReport(const QString& name) {
        const QString path = out.filePath(name);
        dialogs->answerFile(path);
        QTest::mouseClick(form->ToolBtnHTML, Qt::LeftButton);
        QFile f(path + QStringLiteral(".html"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The examination on show: every indicator marked for printing, values around their norms.
    void loadExamination() {
        CurrentExam.Sex = 1;
        CurrentExam.Age = 40;
        CurrentExam.Weight = 70;
        CurrentExam.PatientName = QStringLiteral("Ann Lee");
        CurrentExam.DateTimeText = QStringLiteral("05.03.2024 10:30:00");
        // Values are n × 1.5, so indicator 5 shows 7.5. The mark 1 on every indicator is what the
        // grid shows as "X" in the print-mark column, and the report refills the marks from it.
        for (int n = 1; n <= 140; ++n) {
            CurrentExam.Values[size_t(n)] = n * 1.5;
            CurrentExam.PrintMarks[size_t(n)] = 1;
        }
        CurrentExam.DiagnLines = QStringList{QStringLiteral("Stored conclusion.")};
        // Rebuilds the grid from CurrentExam, taking the colour flag from bColorMode. Init sets
        // that flag to 0 first, so the grid starts with numbers.
        form->PreparePrint(false, bColorMode != 0);
    }

private slots:
    // ResetGlobalState runs first so nothing from the previous slot reaches the new form, and
    // point format settings fix the decimal separator of report numbers. The login hook lets
    // FormCreate get past the login, and the no-op terminate keeps a termination request from
    // ending the test process.
    void init() {
        ResetGlobalState();
        platform::formatSettings() = platform::pointFormatSettings();
        ReportSaveDialog() = TReportSaveDialog{};
        folder = std::make_unique<testsupport::TestFolder>();
        dialogs = std::make_unique<testsupport::ScriptedDialogs>();
        shell = std::make_unique<testsupport::RecordingShell>();
        form = std::make_unique<TMainForm>();
        MainForm = form.get();
        form->loginHook = [] { return true; };
        form->terminate = [](int) {};
        QCOMPARE(form->FormCreate(), TMainForm::StartResult::Running);
        bColorMode = 0;
        loadExamination();
        // Forgets the dialogs shown while the form started and the examination loaded, so each
        // slot counts only its own.
        dialogs->clear();
    }
    void cleanup() {
        // The form goes before MainForm is cleared and before the helpers it was built with.
        // CurLang goes back to English because htmlLanguage16KeepsMarks switches it.
        form.reset();
        MainForm = nullptr;
        shell.reset();
        dialogs.reset();
        folder.reset();
        CurLang = kLangEnglish;
    }

    // Print, HTML and PDF take the first three places of the print bar, followed by the AI switch
    // and then the check/uncheck button. The switch starts off with image 38, and print starts
    // disabled.
    void toolBar() {
        QHBoxLayout* bar = form->ToolBarPrintLayout;
        QVERIFY(bar);
        const auto at = [bar](QWidget* w) { return bar->indexOf(w); };
        QVERIFY(at(form->ToolBtnPrint) == 0 && at(form->ToolBtnHTML) == 1 && at(form->ToolBtnPdf) == 2);
        QVERIFY(at(form->ToolBottonAI) > at(form->ToolBtnPdf));
        QVERIFY(at(form->ToolButtonCh_UnCh) > at(form->ToolBottonAI));
        QCOMPARE(form->ToolBottonAIImageIndex(), 38);
        QVERIFY(!form->ToolBtnPrint->isEnabled());
    }

    void aiSwitch() {
        // Each click toggles the switch. Turning it on gives image 39, tooltip Mess(177) and an
        // information box; turning it off gives image 38, Mess(176) and a warning box, and both
        // texts are recorded in click order.
        QTest::mouseClick(form->ToolBottonAI, Qt::LeftButton);
        QCOMPARE(form->ToolBottonAIImageIndex(), 39);
        QCOMPARE(form->ToolBottonAI->toolTip(), Mess(177));
        QTest::mouseClick(form->ToolBottonAI, Qt::LeftButton);
        QCOMPARE(form->ToolBottonAIImageIndex(), 38);
        QCOMPARE(form->ToolBottonAI->toolTip(), Mess(176));
        QCOMPARE(dialogs->texts(), (QStringList{Mess(177), Mess(176)}));
        QCOMPARE(dialogs->count(QStringLiteral("information")), 1);
        QCOMPARE(dialogs->count(QStringLiteral("warning")), 1);
        QVERIFY(!form->ToolBtnPrint->isEnabled());
    }

    void htmlWithAIOff() {
        // The operator's unmarked row is left out of the report; afterwards the examination's marks are back.
        const int row = rowOf(5);
        // row > 0 shows that indicator 5 is present and is not the first row.
        QVERIFY(row > 0);
        // Clearing the mark leaves this row out of this one report.
        grid().setCell(rescol::PrintMark, row, QString());
        // The angle brackets check that the typed conclusion is escaped into the HTML.
        form->RichEditDiagn->setPlainText(QStringLiteral("Typed <conclusion>"));
        const QString html = htmlReport(QStringLiteral("off"));
        // With the switch off, the report command itself shows one warning, Mess(176).
        QCOMPARE(dialogs->count(QStringLiteral("warning")), 1);
        QCOMPARE(dialogs->texts().value(0), Mess(176));
        QVERIFY(!html.contains(QLatin1String("\">*</TD>")));       // numbers, as the grid showed them
        QVERIFY(html.contains(QLatin1String("Typed &lt;conclusion&gt;")));
        // The unmarked row's name cell must be absent from the report table.
        QVERIFY(!html.contains(QStringLiteral(">%1</FONT></TD>").arg(grid().cell(rescol::Name, row))));
        // After the report the marks are refilled from CurrentExam.PrintMarks, so the cleared mark
        // is "X" again.
        QCOMPARE(grid().cell(rescol::PrintMark, row), QStringLiteral("X"));
        QCOMPARE(shell->opened.size(), 1);
    }

    void htmlWithAIOnFromNumbers() {
        // Turning the switch on through the slot shows a dialog of its own; clearing afterwards
        // leaves only the report's information box to count.
        form->ToolBottonAIClick();
        dialogs->clear();
        const QString html = htmlReport(QStringLiteral("on"));
        QCOMPARE(dialogs->count(QStringLiteral("information")), 1);
        QCOMPARE(dialogs->texts().value(0), Mess(177));
        QVERIFY(html.contains(QLatin1String("\">*</TD>")));        // built from colour blocks
        // The report's cells come from colour blocks, yet afterwards bColorMode is 0 again and no
        // row is left as a colour block.
        QCOMPARE(bColorMode, 0);
        for (int r = 0; r < grid().rowCount(); ++r)
            QVERIFY(!grid().isColourBlock(r));                   // the grid shows numbers again
    }

    void htmlCancelledStillRefills() {
        form->ToolBottonAIClick();
        grid().setCell(rescol::PrintMark, rowOf(7), QString());
        // An empty file answer cancels the save. The shell opens nothing, yet the marks and the
        // number display are restored as they are after a written report.
        dialogs->answerFile(QString());
        form->ToolBtnHTMLClick();
        QVERIFY(shell->opened.isEmpty());
        QCOMPARE(grid().cell(rescol::PrintMark, rowOf(7)), QStringLiteral("X"));
        QVERIFY(!grid().isColourBlock(rowOf(7)));
    }

    void htmlLanguage16KeepsMarks() {
        // CurLang and the catalogue both switch before the examination reloads, so the grid is
        // rebuilt with that language's rows and headings.
        CurLang = 16;
        LoadLanguageCatalogue(16);
        loadExamination();
        // Starts at row 1 and skips heading rows to reach the first indicator row.
        int row = 1;
        while (row < grid().rowCount() && grid().isHeadingRow(row))
            ++row;
        QVERIFY(row < grid().rowCount());
        grid().setCell(rescol::PrintMark, row, QString());
        form->ToolBottonAIClick(); // the switch plays no part in language 16
        dialogs->clear();
        const QString html = htmlReport(QStringLiteral("chi"));
        QVERIFY(!html.isEmpty());
        QVERIFY(html.contains(Mess(23)) && !html.contains(QLatin1String("<script>")));
        // In language 16 neither box appears, and unlike in the other slots the cleared mark and
        // the PrintNo cell are still empty after the report.
        QCOMPARE(dialogs->count(QStringLiteral("information")) + dialogs->count(QStringLiteral("warning")), 0);
        QCOMPARE(grid().cell(rescol::PrintMark, row), QString());  // the operator's mark stays
        QCOMPARE(grid().cell(rescol::PrintNo, row), QString());
    }

    void pdfWritesTheWrappedConclusionBack() {
        // 80 words joined by single blanks make 399 characters, far wider than one report line.
        const QString longLine = QStringLiteral("word ").repeated(80).trimmed();
        form->RichEditDiagn->setPlainText(longLine);
        // The PDF command asks for a password first and then for a file, and both answers are
        // scripted.
        dialogs->answerText(QStringLiteral("pw"));
        dialogs->answerFile(out.filePath(QStringLiteral("report")));
        QTest::mouseClick(form->ToolBtnPdf, Qt::LeftButton);
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("report.pdf"))));
        // VORNA_KEEP_PAGES=<folder> keeps the report of the real grid for a look at it (password "pw").
        if (qEnvironmentVariableIsSet("VORNA_KEEP_PAGES"))
            QFile::copy(out.filePath(QStringLiteral("report.pdf")),
                        qEnvironmentVariable("VORNA_KEEP_PAGES") + QStringLiteral("/reportcommands.pdf"));
        // The wrapped conclusion is written back into the editor one piece per line. Joining the
        // lines with blanks gives the original text back, so the wrap only turned blanks into line
        // breaks.
        const QStringList lines = form->RichEditDiagn->toPlainText().split(QLatin1Char('\n'));
        QVERIFY(lines.size() > 1);
        QCOMPARE(lines.join(QLatin1Char(' ')), longLine);
        // No dialog appeared without a scripted answer.
        QCOMPARE(dialogs->unscripted, 0);
        QVERIFY(!form->ToolBtnPrint->isEnabled());
    }
};

// Supplies main(), which creates the application object and runs each slot.
QTEST_MAIN(TestReportCommands)
#include "tst_reportcommands.moc"
