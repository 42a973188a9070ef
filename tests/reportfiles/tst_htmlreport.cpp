// HTML reports: the file (byte-order mark, CR LF), the save dialog and HTML_path, the document's lines,
// escaping, and the script's behaviour in a headless browser.
//
// Reference documents live in data/; after an intended change of the report, refresh them with
// VORNA_REFRESH_GOLDEN=1 ctest -R tst_htmlreport and review the difference before committing it.
#include "reports/HtmlReport.h"

#include "ReportFixture.h"
#include "app/Settings.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <limits>
#include <QtTest>

using namespace reportfixture;

namespace {
// Returns an empty array when the file cannot be opened, so a later comparison fails instead of
// the test crashing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Index of the first line equal to @p line, -1 when absent.
qsizetype lineIndex(const QStringList& lines, const QString& line) { return lines.indexOf(line); }

// Index of the first line that starts with @p start, -1 when none.
qsizetype startIndex(const QStringList& lines, const QString& start) {
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).startsWith(start))
            return i;
    return -1;
}

// Returns the report line that declares the script's value array, or an empty string when there is
// none.
QString dataLine(const QStringList& lines) {
    for (const QString& l : lines)
        if (l.startsWith(QLatin1String("let data = [")))
            return l;
    return {};
}
} // namespace

class TestHtmlReport : public QObject {
    Q_OBJECT
private slots:
    // Runs once for the whole class: English texts and point decimals for every test.
    void initTestCase();
    void init();
    void savedFile();
    void savedName_data();
    void savedName();
    void cancelWritesNothing();
    void commentLines();
    void patientCells_data();
    void patientCells();
    void unmarkedRows();
    void variants_data();
    void variants();
    void statusCells();
    void escaping();
    void controlCharacters();
    void badStatusMark();
    void referenceDocuments_data();
    void referenceDocuments();
    void scriptInBrowser();
    void numbersTurnIntoBlocksInBrowser();

private:
    QString runInBrowser(const QStringList& lines, const QString& testScript, QStringList* results);
};

void TestHtmlReport::initTestCase() { useEnglish(); }

// Resets the shared save-dialog state before each test, so a folder remembered by one test does
// not leak into the next.
void TestHtmlReport::init() { ReportSaveDialog() = TReportSaveDialog{}; }

void TestHtmlReport::savedFile() {
    // The scripted dialogs answer save dialogs and record the folder and name offered; the
    // recording shell collects the files the report asks to open.
    testsupport::TestFolder folder(false);
    testsupport::ScriptedDialogs dialogs;
    testsupport::RecordingShell shell;
    QTemporaryDir out;
    const TReportInput in = sampleInput();

    dialogs.answerFile(out.filePath(QStringLiteral("report")));
    // The test pins the return value false for this completed save.
    QCOMPARE(CreateHTMLNew(in, 1, false), false);
    // With no HTML_path stored yet, the dialog starts in the personal folder.
    QCOMPARE(dialogs.lastSaveFolder, GetSpecialFolderPath(kFolderPersonal));
    // The suggested name is the patient name and date text with ":" replaced by "-" ("10:30:00"
    // becomes "10-30-00"), followed by ".html".
    QCOMPARE(dialogs.lastSaveName, QStringLiteral("Ann Lee 05.03.2024 10-30-00.html"));
    // The folder of the chosen file is stored with a trailing slash for the next report.
    QCOMPARE(ReadIniStrPar(QString::fromLatin1(kHtmlPathKey)), out.path() + QLatin1Char('/'));

    const QString saved = out.filePath(QStringLiteral("report.html"));
    // "report" had ".html" appended, and that file is passed to the shell to open.
    QCOMPARE(shell.opened, QStringList{saved});
    const QByteArray bytes = readFile(saved);
    // The file starts with the UTF-8 byte-order mark.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("</BODY></HTML>\r\n"));
    // Each LF and each CR belongs to a CR LF pair, so no bare break of either kind remains.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
    // The saved bytes equal HtmlFileBytes of the line list, so the line-level tests below also
    // cover what lands in the file.
    QCOMPARE(bytes, HtmlFileBytes(HtmlNewLines(in, 1, false)));

    // The next report starts in the folder of the last one, and an existing file is replaced.
    dialogs.answerFile(saved);
    // The one-value-column report goes through the same dialog and remembered folder.
    CreateHTML(in, 0, false);
    QCOMPARE(dialogs.lastSaveFolder, out.path() + QLatin1Char('/'));
    QCOMPARE(readFile(saved), HtmlFileBytes(HtmlLines(in, 0, false)));
    // Choosing an existing file overwrites it; no second file appears.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.html")});
    // Every scripted answer was used and no dialog came up without one.
    QCOMPARE(dialogs.unscripted, 0);
}

// ".html" is appended unless the chosen name already contains it in lower case, anywhere in the
// name: "my.html.report" stays as it is, while "REPORT.HTML" still gets the suffix.
void TestHtmlReport::savedName_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("saved");
    QTest::newRow("appended") << "report" << "report.html";
    QTest::newRow("contains") << "my.html.report" << "my.html.report";
    QTest::newRow("capitals") << "REPORT.HTML" << "REPORT.HTML.html";
}

void TestHtmlReport::savedName() {
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    testsupport::TestFolder folder(false);
    testsupport::ScriptedDialogs dialogs;
    testsupport::RecordingShell shell;
    QTemporaryDir out;
    dialogs.answerFile(out.filePath(chosen));
    CreateHTMLNew(sampleInput(), 0, false);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{saved});
}

// An empty answer stands for a cancelled dialog: nothing is written or opened, and the stored
// folder stays as it was.
void TestHtmlReport::cancelWritesNothing() {
    testsupport::TestFolder folder(false);
    testsupport::ScriptedDialogs dialogs;
    testsupport::RecordingShell shell;
    TReportInput in = sampleInput();
    in.exam.PatientName = QStringLiteral("Ann: Lee/Jr");
    WriteIniPar(QString::fromLatin1(kHtmlPathKey), QStringLiteral("/kept/"));
    dialogs.answerFile(QString());
    CreateHTMLNew(in, 0, false);
    QCOMPARE(dialogs.lastSaveFolder, QStringLiteral("/kept/"));
    // ":" and "/" in the patient name become "_" in the suggested file name.
    QCOMPARE(dialogs.lastSaveName, QStringLiteral("Ann_ Lee_Jr 05.03.2024 10-30-00.html"));
    QCOMPARE(ReadIniStrPar(QString::fromLatin1(kHtmlPathKey)), QStringLiteral("/kept/"));
    QVERIFY(shell.opened.isEmpty());
}

void TestHtmlReport::commentLines() {
    // Each curve comment holds its index, then the character codes separated by commas ("x", "y"
    // and "}" are 120, 121 and 125), then "#"; NUL and 255 appear as 0 and 255.
    QCOMPARE(CurveCommentLine(2, QString::fromLatin1("xy}")), QStringLiteral("<!-- ~2~120,121,125#-->"));
    QCOMPARE(CurveCommentLine(3, QString()), QStringLiteral("<!-- ~3#-->"));
    QCOMPARE(CurveCommentLine(0, QString(QChar(0)) + QChar(255)), QStringLiteral("<!-- ~0~0,255#-->"));

    TReportInput in = sampleInput();
    in.exam.MesData[4] = QStringLiteral("A");
    const QStringList lines = HtmlNewLines(in, 0, false);
    // The seven lines after <head> are the five curve comments in MesData order, then the date and
    // time; 10:30 is written as a fraction of a day, 10.5 / 24 = 0.4375.
    const qsizetype head = lineIndex(lines, QStringLiteral("<head>"));
    QCOMPARE(lines.mid(head + 1, 7),
             (QStringList{"<!-- ~0~120,121,125#-->", "<!-- ~1#-->", "<!-- ~2#-->", "<!-- ~3#-->", "<!-- ~4~65#-->",
                          "<!--Date[45356]-->", "<!--Time[0.4375]-->"}));
    const QStringList one = HtmlLines(in, 0, false);
    // The one-value-column report puts its style block directly after the curve comments and has
    // no date or time comments.
    QCOMPARE(one.at(lineIndex(one, QStringLiteral("<!-- ~4~65#-->")) + 1), QStringLiteral("<style>"));
    QVERIFY(!one.join(QString()).contains(QLatin1String("<!--Date[")));
}

// The expected pound values fit a division by 0.454: 70 / 0.454 ≈ 154.2, shown as 154, and 1e308 /
// 0.454 exceeds the largest double, so it is written as INF like any other value that is not
// finite.
void TestHtmlReport::patientCells_data() {
    QTest::addColumn<double>("sex");
    QTest::addColumn<double>("weight");
    QTest::addColumn<bool>("lb");
    QTest::addColumn<QString>("sexCell");
    QTest::addColumn<QString>("weightCell");
    QTest::newRow("male kg") << 1.0 << 70.0 << false << "Gender: male" << "Weight: (kg): 70";
    QTest::newRow("female lb") << 0.0 << 70.0 << true << "Gender: female" << "Weight: (lb): 154";
    QTest::newRow("other sex") << 2.0 << 70.0 << false << "Gender: female" << "Weight: (kg): 70";
    // Weights no pound count fits in: written like every other value that is not finite.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("NaN lb") << 1.0 << nan << true << "Gender: male" << "Weight: (lb): NAN";
    QTest::newRow("NaN kg") << 1.0 << nan << false << "Gender: male" << "Weight: (kg): NAN";
    QTest::newRow("infinite lb") << 1.0 << inf << true << "Gender: male" << "Weight: (lb): INF";
    QTest::newRow("minus infinite lb") << 1.0 << -inf << true << "Gender: male" << "Weight: (lb): -INF";
    QTest::newRow("1e308 lb") << 1.0 << 1e308 << true << "Gender: male" << "Weight: (lb): INF";
    QTest::newRow("1e308 kg") << 1.0 << 1e308 << false << "Gender: male" << "Weight: (kg): 1E308";
    QTest::newRow("1e300 lb") << 1.0 << 1e300 << true << "Gender: male" << "Weight: (lb): 2.20264317180617E300";
}

void TestHtmlReport::patientCells() {
    QFETCH(double, sex);
    QFETCH(double, weight);
    QFETCH(bool, lb);
    QFETCH(QString, sexCell);
    QFETCH(QString, weightCell);
    TReportInput in = sampleInput();
    in.exam.Sex = sex;
    in.exam.Weight = weight;
    const QString cell = QStringLiteral("<TD width=130><FONT size=2 face=Tahoma>%1</FONT></TD>");
    // Both report builders must give the same patient cells; the weight cell comes two lines after
    // the gender cell.
    for (const QStringList& lines : {HtmlNewLines(in, 0, lb), HtmlLines(in, 0, lb)}) {
        const qsizetype first = lineIndex(lines, cell.arg(sexCell));
        QVERIFY(first > 0);
        QCOMPARE(lines.at(first + 2), cell.arg(weightCell));
        // This cell stays the same whatever the gender, weight or unit.
        QVERIFY(lines.contains(QStringLiteral(
            "<TD width=110><FONT size=2 face=Tahoma><P align=center>180.7</P></FONT></TD>")));
    }
}

// A row without the print mark appears nowhere in either report: not in the data array, not in the
// table.
void TestHtmlReport::unmarkedRows() {
    const TReportInput in = sampleInput();
    const QStringList lines = HtmlNewLines(in, 0, false);
    const QString all = lines.join(QLatin1Char('\n'));
    QVERIFY(!all.contains(QLatin1String("Unmarked indicator")));
    // Header, two headings and four marked indicators: one data entry and one table row each.
    QCOMPARE(dataLine(lines), QStringLiteral("let data = [\" \",\" \",\" \",\"135\",\"3.1\",\"9.9\",\"7.25\",];"));
    const qsizetype table = startIndex(lines, QStringLiteral("<TABLE id=\"tableP\""));
    QVERIFY(table > 0);
    // Table rows are written as either "<TR>" or "<TR >", so both forms are counted.
    QCOMPARE(lines.mid(table).count(QStringLiteral("<TR>")) + lines.mid(table).count(QStringLiteral("<TR >")), 7);
    QVERIFY(!HtmlLines(in, 0, false).join(QString()).contains(QLatin1String("Unmarked indicator")));
}

void TestHtmlReport::variants_data() {
    QTest::addColumn<int>("iType");
    QTest::addColumn<bool>("ticked");
    // Where the conclusion block lands; footnotePlace uses the same codes for the footnotes.
    QTest::addColumn<int>("conclusionPlace"); // -1 none, 0 before the results table, 1 after it
    QTest::addColumn<int>("footnotePlace");
    QTest::newRow("variant 1 ticked") << 1 << true << 0 << 0;
    QTest::newRow("variant 1 not ticked") << 1 << false << -1 << 0;
    QTest::newRow("variant 0 ticked") << 0 << true << 1 << 1;
    QTest::newRow("variant 0 not ticked") << 0 << false << -1 << -1;
}

void TestHtmlReport::variants() {
    QFETCH(int, iType);
    QFETCH(bool, ticked);
    QFETCH(int, conclusionPlace);
    QFETCH(int, footnotePlace);
    TReportInput in = sampleInput();
    in.withConclusion = ticked;
    const QString conclusionLine = QStringLiteral("Second line.");
    const QString heading = Mess(69);

    // Gives -1 when the line is absent, 0 when it comes before the first line starting with
    // tableStart, and 1 otherwise; if no such line exists, startIndex gives -1 and any found line
    // counts as 1.
    const auto place = [](const QStringList& lines, const QString& line, const QString& tableStart) {
        const qsizetype at = lines.indexOf(line);
        if (at < 0)
            return -1;
        return at < startIndex(lines, tableStart) ? 0 : 1;
    };
    // Standard report: blocks before the check box and table (variant 1) or after the table (variant 0).
    const QStringList std = HtmlNewLines(in, iType, false);
    QCOMPARE(place(std, conclusionLine, QStringLiteral("<div><input")), conclusionPlace);
    QCOMPARE(place(std, heading, QStringLiteral("<div><input")), conclusionPlace);
    QCOMPARE(place(std, Mess(168), QStringLiteral("<div><input")), footnotePlace);
    // When the footnotes are present, Mess(171) appears exactly twice and the small-font line
    // exactly once.
    QCOMPARE(std.count(Mess(171)), footnotePlace < 0 ? 0 : 2);
    QCOMPARE(std.count(QStringLiteral("<FONT size=1>")), footnotePlace < 0 ? 0 : 1);
    // A shown conclusion heading is always followed by a <br> line.
    if (conclusionPlace >= 0)
        QCOMPARE(std.at(std.indexOf(heading) + 1), QStringLiteral("<br>"));

    // One-value-column report: variant 1 puts both blocks inside the table after its header row; variant 0
    // has the conclusion after the table and never the footnotes.
    const QStringList one = HtmlLines(in, iType, false);
    qsizetype header = -1;
    // The header row is the first line ending with the "Value:" cell.
    for (qsizetype i = 0; i < one.size() && header < 0; ++i)
        if (one.at(i).endsWith(QLatin1String("Value:</FONT></TD></TR>")))
            header = i;
    QVERIFY(header > 0);
    // The first "<TR>" at or after the header marks the first data row, since the header line
    // itself ends in "</TR>".
    const qsizetype firstRow = one.indexOf(QStringLiteral("<TR>"), header);
    const qsizetype end = one.indexOf(QStringLiteral("</TBODY></TABLE></P>"));
    const qsizetype c = one.indexOf(conclusionLine), f = one.indexOf(Mess(167));
    if (iType == 1) {
        // In variant 1, the footnote Mess(167) always sits between the header and the first data
        // row, while the conclusion sits there only when ticked.
        QCOMPARE(f > header && f < firstRow, true);
        QCOMPARE(c > header && c < firstRow, ticked);
    } else {
        // Variant 0 has no footnote, and the conclusion comes after the end of the table only when
        // ticked.
        QCOMPARE(f, -1);
        QCOMPARE(c > end, ticked);
        QCOMPARE(c >= 0, ticked);
    }
}

// In colour mode, a status cell shows "*" on blue (below), green (within) or red (above); in
// numbers mode, the value appears in a blue or red bold font, or in plain black when within its
// norm.
void TestHtmlReport::statusCells() {
    const QString blue = QStringLiteral("<TD id=\"center\" style=\"BACKGROUND-COLOR: #0000ff\">*</TD>");
    const QString red = QStringLiteral("<TD id=\"center\" style=\"BACKGROUND-COLOR: #ff0000\">*</TD>");
    const QString green = QStringLiteral("<TD id=\"center\" style=\"BACKGROUND-COLOR: #00ff00\">*</TD>");
    const QString none = QStringLiteral("<TD></TD>");
    const auto cellsAfter = [](const QStringList& lines, const QString& name) {
        const qsizetype at = lines.indexOf(QStringLiteral("<TD id=\"left\"><FONT size=2 face=Tahoma>") + name +
                                           QStringLiteral("</FONT></TD>"));
        // Skips the line after the name cell and takes the three status cells below, above and
        // within… in column order: below, within, above.
        return at < 0 ? QStringList{} : lines.mid(at + 2, 3);
    };
    const QStringList colour = HtmlNewLines(sampleInput(true), 0, false);
    QCOMPARE(cellsAfter(colour, QStringLiteral("Erythrocytes, 10^12/l")), (QStringList{blue, none, none}));
    QCOMPARE(cellsAfter(colour, QStringLiteral("Leukocytes, 10^9/l")), (QStringList{none, none, red}));
    QCOMPARE(cellsAfter(colour, QStringLiteral("Without norm")), (QStringList{none, green, none}));
    // In colour mode, the values appear only in the script's data array, never as cell text.
    QVERIFY(!colour.join(QString()).contains(QLatin1String(">3.1<")));

    const QStringList numbers = HtmlNewLines(sampleInput(false), 0, false);
    QCOMPARE(cellsAfter(numbers, QStringLiteral("Erythrocytes, 10^12/l")),
             (QStringList{"<TD id=\"center\"><FONT size=2 face=Tahoma color=#0000ff><STRONG>3.1</STRONG></FONT></TD>",
                          none, none}));
    QCOMPARE(cellsAfter(numbers, QStringLiteral("Leukocytes, 10^9/l")),
             (QStringList{none, none,
                          "<TD id=\"center\"><FONT size=2 face=Tahoma color=#ff0000><STRONG>9.9</STRONG></FONT></TD>"}));
    QCOMPARE(cellsAfter(numbers, QStringLiteral("Haemoglobin, g/l")),
             (QStringList{none, "<TD id=\"center\"><FONT size=2 face=Tahoma color=#000000>135</FONT></TD>", none}));

    // A grid filled with one value column: each value stands in the status column its mark selects.
    TReportInput one = sampleInput(true);
    for (TResultRow& r : one.grid) {
        r[4] = r[5] + r[6] + r[7];
        r[5] = r[6] = r[7] = QString();
    }
    QCOMPARE(cellsAfter(HtmlNewLines(one, 0, false), QStringLiteral("Erythrocytes, 10^12/l")),
             (QStringList{blue, none, none}));
    // A one-column grid yields the same data array as the three-column grid.
    QCOMPARE(dataLine(HtmlNewLines(one, 0, false)), dataLine(colour));

    // The one-value-column report reads column 4 only.
    const QStringList oneReport = HtmlLines(one, 0, false);
    QVERIFY(oneReport.contains(
        "<TD id=\"center\"><FONT size=2 face=Tahoma color=#0000ff><STRONG>3.1</STRONG></FONT></TD>"));
    QVERIFY(oneReport.contains("<TD id=\"center\"><FONT size=2 face=Tahoma color=#000000>7.25</FONT></TD>"));
    // Row 6 is the row without a norm; a mark that is neither below nor above makes the one-column
    // report print its value in bold black.
    one.grid[6][8] = QStringLiteral("12345");
    QVERIFY(HtmlLines(one, 0, false)
                .contains("<TD id=\"center\"><FONT size=2 face=Tahoma color=#000000><STRONG>7.25</STRONG></FONT></TD>"));
}

// Texts written as HTML escape <, > and &; values in the script array use JavaScript escapes, so
// no value can close the script element.
void TestHtmlReport::escaping() {
    TReportInput in = sampleInput(true);
    in.exam.PatientName = QStringLiteral("Lee <b>&</b>");
    in.conclusion = {QStringLiteral("x < y & z > 0")};
    in.logoLines[0].text = QStringLiteral("A&B");
    in.grid[2][2] = QStringLiteral("Name <i>");
    in.grid[2][6] = QStringLiteral("</script>\"\\'\n");
    const QStringList lines = HtmlNewLines(in, 1, false);
    QCOMPARE(lines.at(1), QStringLiteral("<HTML><HEAD><TITLE>Lee &lt;b&gt;&amp;&lt;/b&gt;</TITLE>"));
    QVERIFY(lines.contains(QStringLiteral("<P><FONT size=4 face=Tahoma>Lee &lt;b&gt;&amp;&lt;/b&gt;</FONT></P>")));
    QVERIFY(lines.contains(QStringLiteral("x &lt; y &amp; z &gt; 0")));
    QVERIFY(lines.contains(QStringLiteral("<P><FONT size=3 face=Tahoma>A&amp;B</FONT></P>")));
    QVERIFY(lines.contains(QStringLiteral("<TD id=\"left\"><FONT size=2 face=Tahoma>Name &lt;i&gt;</FONT></TD>")));
    const QString data = dataLine(lines);
    QVERIFY(!data.contains(QLatin1String("</script>")));
    QVERIFY(data.contains(QStringLiteral("\"\\u003c/script\\u003e\\\"\\\\\\u0027\\u000a\",")));
    // The report's own closing script tag is the only one left.
    QCOMPARE(lines.count(QStringLiteral("</script>")), 1);
}

// Controls pasted into the texts (NUL, BEL, ESC, DEL, C1) never reach the file; tab and newline do.
void TestHtmlReport::controlCharacters() {
    // All C0 controls except tab and LF, then DEL, then all C1 controls from 0x80 to 0x9F.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        if (c != u'\t' && c != u'\n')
            controls += QChar(c);
    controls += QChar(0x7F);
    for (char16_t c = 0x80; c < 0xA0; ++c)
        controls += QChar(c);
    // The controls are placed before, inside (after three characters) and after each text, so they
    // must be removed at every position.
    const auto dirty = [&](const QString& text) { return controls + text.left(3) + controls + text.mid(3) + controls; };

    TReportInput in = sampleInput(true);
    in.exam.PatientName = dirty(QStringLiteral("Ann Lee"));
    in.exam.DateTimeText = dirty(in.exam.DateTimeText);
    in.exam.Stab = dirty(in.exam.Stab);
    in.loginName = dirty(QStringLiteral("001234"));
    in.logoLines[0].text = dirty(QStringLiteral("Clinic"));
    in.conclusion = {dirty(QStringLiteral("One\ttwo")), dirty(QStringLiteral("x < y"))};
    in.grid[2][2] = dirty(in.grid[2][2]);
    in.grid[2][6] = dirty(in.grid[2][6]);

    for (const QStringList& lines : {HtmlNewLines(in, 1, false), HtmlLines(in, 1, false)}) {
        QCOMPARE(lines.at(1), QStringLiteral("<HTML><HEAD><TITLE>Ann Lee</TITLE>"));
        QVERIFY(lines.contains(QStringLiteral("<P><FONT size=4 face=Tahoma>Ann Lee</FONT></P>")));
        QVERIFY(lines.contains(QStringLiteral("<P><FONT size=3 face=Tahoma>Clinic</FONT></P>")));
        QVERIFY(lines.contains(QStringLiteral("One\ttwo")));
        QVERIFY(lines.contains(QStringLiteral("x &lt; y")));
        // CR LF line ends are removed before scanning, so only content bytes are checked; UTF-8
        // bytes of non-ASCII characters are 0x80 or above and pass here, so C1 controls are
        // checked on the decoded text below.
        const QByteArray body = HtmlFileBytes(lines).replace("\r\n", "");
        for (char c : body)
            QVERIFY2((uchar(c) >= 0x20 && uchar(c) != 0x7F) || c == '\t', qPrintable(QString::number(uchar(c))));
        QVERIFY(!QString::fromUtf8(body).contains(QRegularExpression(QStringLiteral("[\\x{80}-\\x{9f}]"))));
    }
}

// A status mark that is neither the below nor the above mark throws before any file is written or
// opened, but the chosen folder has already been stored by then.
void TestHtmlReport::badStatusMark() {
    testsupport::TestFolder folder(false);
    testsupport::ScriptedDialogs dialogs;
    testsupport::RecordingShell shell;
    QTemporaryDir out;
    TReportInput in = sampleInput();
    in.grid[3][8] = QStringLiteral("blue");
    dialogs.answerFile(out.filePath(QStringLiteral("r.html")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, CreateHTMLNew(in, 0, false));
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
    QVERIFY(shell.opened.isEmpty());
    QCOMPARE(ReadIniStrPar(QString::fromLatin1(kHtmlPathKey)), out.path() + QLatin1Char('/'));
}

void TestHtmlReport::referenceDocuments_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("standard");
    QTest::addColumn<bool>("colour");
    QTest::addColumn<int>("iType");
    QTest::newRow("standard colour variant 1") << "standard-colour-v1.html" << true << true << 1;
    QTest::newRow("standard numbers variant 0") << "standard-numbers-v0.html" << true << false << 0;
    QTest::newRow("one column variant 1") << "onecolumn-v1.html" << false << false << 1;
}

void TestHtmlReport::referenceDocuments() {
    QFETCH(QString, file);
    QFETCH(bool, standard);
    QFETCH(bool, colour);
    QFETCH(int, iType);
    TReportInput in = sampleInput(colour);
    if (!standard)
        for (TResultRow& r : in.grid) {
            r[4] = r[5] + r[6] + r[7];
            r[5] = r[6] = r[7] = QString();
        }
    // The reference documents are built with weights in pounds.
    const QByteArray bytes = HtmlFileBytes(standard ? HtmlNewLines(in, iType, true) : HtmlLines(in, iType, true));
    const QString path = QStringLiteral(VORNA_REPORT_TESTDATA "/") + file;
    // When the variable is set, the file is rewritten first, so the comparison then passes and
    // only shows whether the write worked.
    if (qEnvironmentVariableIsSet("VORNA_REFRESH_GOLDEN")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QCOMPARE(bytes, readFile(path));
}

// Writes the report with the test script added, loads it in headless Chromium, and collects the
// words of the <pre id="result"> element from the dumped DOM; it returns an error text, or an
// empty string on success.
QString TestHtmlReport::runInBrowser(const QStringList& lines, const QString& testScript, QStringList* results) {
    QTemporaryDir dir;
    QStringList withTest = lines;
    // Inserted before the last line, so the test runs after the report's table and script exist.
    withTest.insert(withTest.size() - 1, QStringLiteral("<script>") + testScript + QStringLiteral("</script>"));
    const QString page = dir.filePath(QStringLiteral("page.html"));
    QFile f(page);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the page");
    f.write(HtmlFileBytes(withTest));
    f.close();
    const QByteArray dom = runTool(
        QStringLiteral("/usr/bin/chromium"),
        {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--no-first-run", "--user-data-dir=" + dir.filePath(QStringLiteral("profile")),
         "--dump-dom", QUrl::fromLocalFile(page).toString()});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("<pre id=\"result\">([^<]*)</pre>")).match(QString::fromUtf8(dom));
    if (!m.hasMatch())
        return QStringLiteral("no result in the page: ") + QString::fromUtf8(dom.right(400));
    // Each result was URI-encoded in the page, so spaces inside a result cannot break the split;
    // each is decoded back.
    for (const QString& r : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        *results << QUrl::fromPercentEncoding(r.toUtf8());
    return {};
}

namespace {
// Helpers of the injected test script: point at a cell, leave it, note its text and style.
const char* const kBrowserHelpers =
    "const out = [];"
    "function cell(r, c) { return document.getElementById('tableP').rows[r].cells[c]; }"
    "function over(r, c) { cell(r, c).dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); }"
    "function leave(r, c) { cell(r, c).dispatchEvent(new MouseEvent('mouseout', {bubbles: true})); }"
    "function note(r, c) { const x = cell(r, c);"
    "  out.push(encodeURIComponent(x.textContent + '|' + (x.getAttribute('style') || ''))); }"
    "function done() { const p = document.createElement('pre'); p.id = 'result'; p.textContent = out.join(' ');"
    "  document.body.appendChild(p); }";
} // namespace

// Colour mode: pointing at a block shows the value on white and leaving restores the block; the
// show button reveals all values, pointing has no effect while they are shown, and a second click
// brings the blocks back.
void TestHtmlReport::scriptInBrowser() {
    if (!QFile::exists(QStringLiteral("/usr/bin/chromium")))
        QSKIP("chromium is not installed");
    TReportInput in = sampleInput(true);
    // Row 6's value looks like markup and a script end, and it must come back as plain text.
    in.grid[6][6] = QStringLiteral("</script><b>\"x\\");
    // Table rows: 0 header, 1 and 2 headings, 3 within, 4 below, 5 above, 6 no norm (the unmarked row is left out).
    const QString test = QString::fromLatin1(kBrowserHelpers) +
                         QStringLiteral("note(4, 4); over(4, 4); note(4, 4); leave(4, 4); note(4, 4);"
                                        "over(6, 5); note(6, 5); leave(6, 5);"
                                        "document.getElementById('buttonShow').click();"
                                        "note(3, 5); note(4, 4); note(5, 6); note(6, 5); leave(4, 4); note(4, 4);"
                                        "document.getElementById('buttonShow').click();"
                                        "note(3, 5); note(4, 4); note(5, 6); note(4, 5); note(0, 5); done();");
    QStringList r;
    const QString error = runInBrowser(HtmlNewLines(in, 0, false), test, &r);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString blue = QStringLiteral("*|BACKGROUND-COLOR: #0000ff"), white = QStringLiteral("|BACKGROUND-COLOR: #ffffff");
    // (6, 5) is the row without a norm; (4, 5) is an empty status cell; (0, 5) is a header cell
    // whose style differs.
    QCOMPARE(r, (QStringList{blue, "3.1" + white, blue,                                  // pointing shows the value
                             "</script><b>\"x\\" + white,                                 // any text, as it is
                             "135" + white, "3.1" + white, "9.9" + white, "</script><b>\"x\\" + white,
                             "3.1" + white,                                              // no change while shown
                             "*|BACKGROUND-COLOR: #00ff00", blue, "*|BACKGROUND-COLOR: #ff0000",
                             "|", ">|BACKGROUND-COLOR: #e1e1e1"}));                      // empty cell, header
}

// Numbers mode: a value cell keeps its number and has no style until the pointer leaves, then it
// becomes a blue block that shows the value on white when pointed at again; leaving a heading cell
// does not change it.
void TestHtmlReport::numbersTurnIntoBlocksInBrowser() {
    if (!QFile::exists(QStringLiteral("/usr/bin/chromium")))
        QSKIP("chromium is not installed");
    const QString test = QString::fromLatin1(kBrowserHelpers) +
                         QStringLiteral("note(4, 4); over(4, 4); note(4, 4); leave(4, 4); note(4, 4);"
                                        "over(4, 4); note(4, 4); leave(2, 1); note(2, 1); done();");
    QStringList r;
    const QString error = runInBrowser(HtmlNewLines(sampleInput(false), 0, false), test, &r);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(r, (QStringList{"3.1|", "3.1|", "*|BACKGROUND-COLOR: #0000ff", "3.1|BACKGROUND-COLOR: #ffffff",
                             "Blood cells|"}));
}

QTEST_GUILESS_MAIN(TestHtmlReport)
#include "tst_htmlreport.moc"
