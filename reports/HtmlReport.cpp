/*
 * Builds the two HTML reports as lists of lines and writes them to a file the user picks.
 * CreateHTMLNew and CreateHTML ask for the file through askHtmlFile, build the lines with
 * HtmlNewLines or HtmlLines, and hand them to writeAndOpen, which turns them into bytes with
 * HtmlFileBytes, writes them and asks the shell to open the file. Both builders stream into a
 * THtmlDoc, which keeps the lines and the font face, and share head, patientTables, the footnote
 * blocks and the cell helpers. The standard report also writes a script array with one entry per
 * table row, header included, so the script's row index picks that row's values. Input texts go
 * through HtmlText, script strings through ScriptStringText.
 */
#include "reports/HtmlReport.h"

#include "app/Settings.h"
#include "lang/LangMess.h"
#include "platform/ShellOpen.h"

#include <stdexcept>

namespace {

// Status colours of the result cells: blue for the Below status, red for Above, green for a
// coloured row in neither; kBlack is for values shown without a status colour.
const QString kBlue = QStringLiteral("#0000ff");
const QString kRed = QStringLiteral("#ff0000");
const QString kGreen = QStringLiteral("#00ff00");
const QString kBlack = QStringLiteral("#000000");

// S escapes the message of a slot, N the text ReportNumberText gives a number; both results can go
// straight into the markup.
QString S(int slot) { return HtmlText(Mess(slot)); }
QString N(double v) { return HtmlText(ReportNumberText(v)); }

// The document in the making, with the report font F at hand.
struct THtmlDoc {
    QStringList lines;
    QString F;
    // Appends one output line and returns the document so that calls chain; each streamed string
    // becomes its own line, ended by CR LF in HtmlFileBytes.
    THtmlDoc& operator<<(const QString& line) {
        lines << line;
        return *this;
    }
    // The tag is left open: callers close it with '>' or go on with more markup, as the sum and
    // Stab cells do with "><P align=center>".
    QString font(const QString& size) const { return QStringLiteral("<FONT size=") + size + QStringLiteral(" face=") + F; }
};

// Writes the document head and the page top: title from the patient name, UTF-8 charset, the five
// curve comments, the id styles the cells use for alignment, then the logo lines, the patient name
// and the date line. withDateTime, set only by the standard report, adds the date and time
// comments and the login name.
void head(THtmlDoc& d, const TReportInput& in, bool withDateTime) {
    const TCurrentExam& e = in.exam;
    d << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">")
      << QStringLiteral("<HTML><HEAD><TITLE>") + HtmlText(e.PatientName) + QStringLiteral("</TITLE>")
      << QStringLiteral("<META content=\"text/html; charset=") + QStringLiteral("UTF-8") +
             QStringLiteral("\" http-equiv=Content-Type>")
      << QStringLiteral("<head>");
    // Curves 0 to 4, so e.MesData must hold at least five entries.
    for (int k = 0; k < 5; ++k)
        d << CurveCommentLine(k, e.MesData[size_t(k)]);
    // The exam's date and time also go into comments as a day number and a day fraction, in the
    // form ReportNumberText gives them, apart from the shown date text.
    if (withDateTime)
        d << QStringLiteral("<!--Date[") + ReportNumberText(DateToDayNumber(e.Date)) + QStringLiteral("]-->")
          << QStringLiteral("<!--Time[") + ReportNumberText(TimeToDayFraction(e.Time)) + QStringLiteral("]-->");
    d << QStringLiteral("<style>") << QStringLiteral("#left { text-align: left; }")
      << QStringLiteral("#right { text-align: right; }") << QStringLiteral("#center { text-align: center; }")
      << QStringLiteral("</style>") << QStringLiteral("</head>") << QStringLiteral("<BODY>");
    // Logo lines with empty text are skipped, so they leave no empty paragraph.
    for (const TReportLogoLine& l : in.logoLines)
        if (!l.text.isEmpty())
            d << QStringLiteral("<P>") + d.font(QStringLiteral("3")) + QLatin1Char('>') + HtmlText(l.text) +
                     QStringLiteral("</FONT></P>");
    d << QStringLiteral("<P>") + d.font(QStringLiteral("4")) + QLatin1Char('>') + HtmlText(e.PatientName) +
             QStringLiteral("</FONT></P>");
    if (withDateTime)
        d << QStringLiteral("<P>") + d.font(QStringLiteral("2")) + QLatin1Char('>') + HtmlText(e.DateTimeText) +
                 QStringLiteral(" ") + QStringLiteral(" : ") + HtmlText(in.loginName) + QStringLiteral("</P>");
    else
        d << QStringLiteral("<P>") + d.font(QStringLiteral("2")) + QLatin1Char('>') + HtmlText(e.DateTimeText) +
                 QStringLiteral(" ") + QStringLiteral("</P>");
    // Closes the FONT opened on the date line, which neither branch above closes.
    d << QStringLiteral("<P></FONT>");
}

// Opens the borderless, 800-wide table of one patient strip; each cell sets its own font.
QString dataTableLine(const THtmlDoc& d) {
    return QStringLiteral("<TABLE FONT size=2 face=") + d.F +
           QStringLiteral(" style=\"BORDER-COLLAPSE: collapse\" border=0 cellSpacing=2 borderColor=#000000 "
                          "cellPadding=2 width=800>");
}

// Two one-row tables: first sex, age, weight, pulse, breath and AtD, then the five coloured cells
// LSA, PSA, LPV, PPV and ABD, their sum and Stab. A Sex of 1 takes slot 3, any other value slot 2;
// lb only goes on to ReportWeightText.
void patientTables(THtmlDoc& d, const TCurrentExam& e, bool lb) {
    d << dataTableLine(d) << QStringLiteral("<TBODY>") << QStringLiteral("<TR>");
    const auto cell130 = [&d](const QString& text) {
        return QStringLiteral("<TD width=130>") + d.font(QStringLiteral("2")) + QLatin1Char('>') + text +
               QStringLiteral("</FONT></TD>");
    };
    d << cell130(S(28) + (e.Sex == 1 ? S(3) : S(2))) << cell130(S(10) + N(e.Age))
      << cell130(S(11) + HtmlText(ReportWeightText(e.Weight, lb))) << cell130(S(12) + N(e.Pulse))
      << cell130(S(13) + N(e.Breath));
    d << QStringLiteral("<TD >") + d.font(QStringLiteral("2")) + QLatin1Char('>') + S(29) + N(e.AtD) +
             QStringLiteral("</FONT></TD>")
      << QStringLiteral("</TR>") << QStringLiteral("</TBODY></TABLE>");

    d << dataTableLine(d) << QStringLiteral("<TBODY>") << QStringLiteral("<TR>");
    const auto tempCell = [&d](const QString& colour, const QString& text) {
        return QStringLiteral("<TD width=110 style=\"BACKGROUND-COLOR: ") + colour +
               QStringLiteral("\"><FONT size=2 face=") + d.F + QStringLiteral("><P align=center>") + text +
               QStringLiteral("</P></FONT></TD>");
    };
    d << tempCell(QStringLiteral("#0080ff"), S(14) + N(e.LSA)) << tempCell(QStringLiteral("#00ff00"), S(15) + N(e.PSA))
      << tempCell(QStringLiteral("#ffff00"), S(16) + N(e.LPV)) << tempCell(QStringLiteral("#ff00ff"), S(17) + N(e.PPV))
      << tempCell(QStringLiteral("#ff6262"), S(18) + N(e.ABD));
    // The sum is taken in double before formatting: LSA 1, PSA 2, LPV 3, PPV 0.5 and ABD 0 give
    // 6.5 as ReportNumberText writes it.
    d << QStringLiteral("<TD width=110>") + d.font(QStringLiteral("2")) + QStringLiteral("><P align=center>") +
             N(e.LSA + e.PSA + e.LPV + e.PPV + e.ABD) + QStringLiteral("</P></FONT></TD>")
      << QStringLiteral("<TD >") + d.font(QStringLiteral("2")) + QStringLiteral("><P align=center>") +
             HtmlText(e.Stab) + QStringLiteral("</P></FONT></TD>")
      << QStringLiteral("</TR></TBODY></TABLE>");
}

void conclusionBlock(THtmlDoc& d, const TReportInput& in) {
    // Nothing without withConclusion; otherwise slot 69 and each conclusion line, escaped, each
    // after a line break.
    if (!in.withConclusion)
        return;
    d << QStringLiteral("<br>") << S(69);
    for (const QString& line : in.conclusion)
        d << QStringLiteral("<br>") << HtmlText(line);
}

// The footnote paragraphs shared by both reports: disclaimer, signature, consent, signature.
void footnoteParagraphs(THtmlDoc& d) {
    // Slot 171 comes twice, after slot 168 and after slot 170; every message goes through S and is
    // escaped.
    d << QStringLiteral("<P>") << QStringLiteral("<br>") << S(166) << QStringLiteral("<br>") << S(168)
      << QStringLiteral("</P>") << QStringLiteral("<P>") << QStringLiteral("<br>") << S(171) << QStringLiteral("</P>")
      << QStringLiteral("<P>") << QStringLiteral("<br>") << S(170) << QStringLiteral("</P>") << QStringLiteral("<P>")
      << QStringLiteral("<br>") << S(171) << QStringLiteral("</P>") << QStringLiteral("<br>");
}

void footnoteBlockNew(THtmlDoc& d) {
    // The size-1 font covers the footnotes; the size-2 font opened after them is left open for
    // what follows.
    d << QStringLiteral("<FONT size=1>");
    footnoteParagraphs(d);
    d << QStringLiteral("<FONT size=2>") << QStringLiteral("</P>") << QStringLiteral("<br>") << QStringLiteral("</P>")
      << QStringLiteral("<P>") << QStringLiteral("<br>");
}

void footnoteBlockOneColumn(THtmlDoc& d) {
    // The same paragraphs at the current size, followed by slot 167.
    footnoteParagraphs(d);
    d << QStringLiteral("</P>") << QStringLiteral("<P>") << QStringLiteral("<br>") << S(167);
}

// attributes go right after the id, so they must begin with a blank, as " colspan=..." does; text
// is inserted as given, so callers pass escaped text.
QString headerCell(const THtmlDoc& d, const QString& attributes, const QString& text) {
    return QStringLiteral("<TD id=\"center\"") + attributes + QStringLiteral("><FONT size=2 face=") + d.F +
           QLatin1Char('>') + text + QStringLiteral("</FONT></TD>");
}

// The header cells both reports share, lined up with indicatorCells: slot 20 spans the print
// number and number columns, slot 21 the name, slot 22 the norm column.
void tableHeaderStart(THtmlDoc& d) {
    d << headerCell(d, QStringLiteral(" colspan=\"2\" style=\"BACKGROUND-COLOR: #e1e1e1\" width=30"), S(20))
      << headerCell(d, QStringLiteral(" style=\"BACKGROUND-COLOR: #e1e1e1\""), S(21))
      << headerCell(d, QStringLiteral(" style=\"BACKGROUND-COLOR: #e1e1e1\" width=135 "), S(22));
}

// id must be one the head's style block defines (left, right, center) to pick the alignment; the
// text is escaped here.
QString textCell(const THtmlDoc& d, const QString& id, const QString& text) {
    return QStringLiteral("<TD id=\"") + id + QStringLiteral("\"><FONT size=2 face=") + d.F + QLatin1Char('>') +
           HtmlText(text) + QStringLiteral("</FONT></TD>");
}

QString strongValueCell(const THtmlDoc& d, const QString& colour, const QString& value) {
    return QStringLiteral("<TD id=\"center\"><FONT size=2 face=") + d.F + QStringLiteral(" color=") + colour +
           QStringLiteral("><STRONG>") + HtmlText(value) + QStringLiteral("</STRONG></FONT></TD>");
}

QString plainValueCell(const THtmlDoc& d, const QString& value) {
    return QStringLiteral("<TD id=\"center\"><FONT size=2 face=") + d.F + QStringLiteral(" color=") + kBlack +
           QLatin1Char('>') + HtmlText(value) + QStringLiteral("</FONT></TD>");
}

// The "*" is the mark the script looks for: on hover showValue swaps it for the row's data entry
// on a white background.
QString blockCell(const QString& colour) {
    return QStringLiteral("<TD id=\"center\" style=\"BACKGROUND-COLOR: ") + colour + QStringLiteral("\">*</TD>");
}

// The four leading cells, cellIndex 0 to 3; the script only touches cellIndex 4 to 6, the status
// cells after them.
void indicatorCells(THtmlDoc& d, const TResultRow& row) {
    d << textCell(d, QStringLiteral("center"), row[rescol::PrintNo])
      << textCell(d, QStringLiteral("center"), row[rescol::Number])
      << textCell(d, QStringLiteral("left"), row[rescol::Name])
      << textCell(d, QStringLiteral("center"), row[rescol::Norm]);
}

// One grid row of the standard report; returns the row's entry of the script's data.
void resultRowNew(THtmlDoc& d, const TResultRow& row, QStringList& data) {
    // Rows without a print mark add neither a table row nor a data entry, which keeps data[i] in
    // step with table row i.
    if (row[rescol::PrintMark].isEmpty())
        return;
    const QString empty = QStringLiteral("<TD></TD>");
    // A heading spans the name, the norm and the three status columns; its data entry is a blank,
    // as it holds no "*" for the script to swap.
    if (IsHeadingRow(row)) {
        d << QStringLiteral("<TR>") << QStringLiteral("<TD colspan=\"2\"></TD>")
          << QStringLiteral("<TD id=\"left\" colspan=\"5\"><FONT size=2 face=") + d.F + QStringLiteral("><STRONG>") +
                 HtmlText(row[rescol::Name]) + QStringLiteral("</STRONG></FONT></TD>")
          << QStringLiteral("</TR>");
        data << QStringLiteral(" ");
        return;
    }
    const TResultStatus status = RowStatus(row);
    const std::array<QString, 3> v = StatusColumnValues(row);
    d << QStringLiteral("<TR>");
    indicatorCells(d, row);
    // A row with a colour shows a "*" block in its status's column; a row without shows the value
    // itself, bold and coloured for Below and Above, plain in the middle column otherwise.
    if (!row[rescol::Colour].isEmpty()) {
        if (status == TResultStatus::Below)
            d << blockCell(kBlue) << empty << empty;
        else if (status == TResultStatus::Above)
            d << empty << empty << blockCell(kRed);
        else
            d << empty << blockCell(kGreen) << empty;
    } else {
        if (status == TResultStatus::Below)
            d << strongValueCell(d, kBlue, v[0]) << empty << empty;
        else if (status == TResultStatus::Above)
            d << empty << empty << strongValueCell(d, kRed, v[2]);
        else
            d << empty << plainValueCell(d, v[1]) << empty;
    }
    d << QStringLiteral("</TR>");
    // The script's entry is the three column values joined: {"", "5.2", ""} gives "5.2".
    data << v[0] + v[1] + v[2];
}

void resultRowOneColumn(THtmlDoc& d, const TResultRow& row) {
    if (row[rescol::PrintMark].isEmpty())
        return;
    // No data entry is kept in this report, since it carries no script.
    if (IsHeadingRow(row)) {
        d << QStringLiteral("<TR>") << QStringLiteral("<TD colspan=\"2\"></TD>")
          << QStringLiteral("<TD id=\"left\" colspan=\"3\"><FONT size=2 face=") + d.F + QStringLiteral("><STRONG>") +
                 HtmlText(row[rescol::Name]) + QStringLiteral("</STRONG></FONT></TD>")
          << QStringLiteral("</TR>");
        return;
    }
    const TResultStatus status = RowStatus(row);
    d << QStringLiteral("<TR>");
    indicatorCells(d, row);
    const QString& value = row[rescol::Value];
    // An empty status column gives a plain black value; any status gives a bold one, blue for
    // Below, red for Above and black for any other status.
    if (row[rescol::Status].isEmpty())
        d << plainValueCell(d, value);
    else
        d << strongValueCell(d, status == TResultStatus::Below ? kBlue : status == TResultStatus::Above ? kRed : kBlack,
                             value);
    d << QStringLiteral("</TR>");
}

// The behaviour of the colour blocks and the check box above the results table.
const char* const kScriptLines[] = {
    "let show = 0;",
    "const blockStyles = [\"\", \"\", \"\", \"\", \"BACKGROUND-COLOR: #0000ff\", \"BACKGROUND-COLOR: #00ff00\", "
    "\"BACKGROUND-COLOR: #ff0000\"];",
    "function showValue(cell, row) {",
    "if (cell.textContent == \"*\") {",
    "cell.textContent = data[row];",
    "cell.setAttribute(\"style\", \"BACKGROUND-COLOR: #ffffff\");",
    "}",
    "}",
    "function showBlock(cell, row) {",
    "const col = cell.cellIndex;",
    "if (col >= 4 && col <= 6 && cell.textContent != \"\" && row > 0) {",
    "cell.textContent = \"*\";",
    "cell.setAttribute(\"style\", blockStyles[col]);",
    "}",
    "}",
    "function handler(event) {",
    "if (show) return;",
    "const cell = event.target && event.target.closest ? event.target.closest(\"td\") : null;",
    "if (!cell) return;",
    "const row = cell.parentNode.rowIndex;",
    "if (event.type == \"mouseover\") showValue(cell, row);",
    "else if (event.type == \"mouseout\") showBlock(cell, row);",
    "}",
    "function showhide() {",
    "show = !show;",
    "const rows = document.getElementById(\"tableP\").rows;",
    "for (let r = 0; r < rows.length; r++) {",
    "for (const cell of rows[r].cells) {",
    "if (show) showValue(cell, r); else showBlock(cell, r);",
    "}",
    "}",
    "}",
    "const tableP = document.getElementById(\"tableP\");",
    "tableP.onmouseover = handler;",
    "tableP.onmouseout = handler;",
};

void writeAndOpen(const QStringList& lines, const QString& chosen) {
    // WithExtension sets ".html" on the chosen name; WriteReportFile throws on failure, so the
    // shell is asked to open only a file that was written.
    const QString path = WithExtension(chosen, QStringLiteral(".html"));
    WriteReportFile(path, HtmlFileBytes(lines));
    platform::shell().open(path, true);
}

// Asks for the report file; empty when cancelled. The chosen folder is stored at once.
QString askHtmlFile(const TReportInput& in) {
    TReportSaveDialog& dlg = ReportSaveDialog();
    const QString stored = ReadIniStrPar(QString::fromLatin1(kHtmlPathKey));
    // Starts in the stored folder, or in the personal folder when none was stored.
    dlg.InitialDir = stored.isEmpty() ? GetSpecialFolderPath(kFolderPersonal) : stored;
    dlg.Filter = QStringLiteral("HTML|*.html");
    const QString chosen = dlg.Execute(in.exam);
    if (chosen.isEmpty())
        return {};
    // Only the folder part is stored, with its trailing slash: "/home/u/r.html" stores "/home/u/";
    // a name without '/' gives lastIndexOf -1 and stores an empty string, so the next dialog
    // starts in the personal folder. It is stored before the report is written, so a failed write
    // keeps it.
    WriteIniPar(QString::fromLatin1(kHtmlPathKey), chosen.left(chosen.lastIndexOf(QLatin1Char('/')) + 1));
    return chosen;
}

} // namespace

// Works one character at a time, so no reference it writes is read again: "a<b&c" gives
// "a&lt;b&amp;c". Quotes are kept as they are.
QString HtmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else if (c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            continue; // pasted controls (NUL, ESC, ...) show as nothing and are no valid HTML text
        else
            out += c;
    }
    return out;
}

QString ScriptStringText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\') + c;
        else if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == '<' || u == '>' || u == '&' || u == '\'' || u == 0x2028 ||
                 u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Each UTF-16 unit is written in decimal with a comma, and the last comma becomes '#': curve "AB"
// with k 2 gives "<!-- ~2~65,66#-->". An empty curve has no comma, so the '~' after k becomes '#':
// "<!-- ~2#-->".
QString CurveCommentLine(int k, const QString& curve) {
    QString s = QStringLiteral("<!-- ~") + QString::number(k) + QLatin1Char('~');
    for (QChar c : curve)
        s += QString::number(c.unicode()) + QLatin1Char(',');
    s[s.size() - 1] = QLatin1Char('#');
    return s + QStringLiteral("-->");
}

// iType 1 puts the conclusion and footnotes above the results table, iType 0 below it and only
// with withConclusion; any other iType leaves both out. The data array starts with a blank entry
// for the header row.
QStringList HtmlNewLines(const TReportInput& in, int iType, bool lb) {
    THtmlDoc d;
    d.F = in.fontName;
    head(d, in, true);
    patientTables(d, in.exam, lb);
    d << QStringLiteral("<P></P>") << QStringLiteral("<P>");
    if (iType == 1) {
        conclusionBlock(d, in);
        footnoteBlockNew(d);
    }
    // The check box calls showhide, which shows all values or all blocks at once.
    d << QStringLiteral("<div><input type=\"checkbox\" id=\"buttonShow\" name=\"Show\" onclick=\"showhide()\">")
      << QStringLiteral("<font size=\"2\" face=\"Tahoma\"><label for=\"Show\"></label></font></div>")
      << QStringLiteral("<TABLE id=\"tableP\" style=\"BORDER-COLLAPSE: collapse\" border=1 cellSpacing=0 "
                        "borderColor=#c0c0c0 cellPadding=2 width=900>")
      << QStringLiteral("<TBODY>") << QStringLiteral("<TR >");
    tableHeaderStart(d);
    const QString status = QStringLiteral(" style=\"BACKGROUND-COLOR: #e1e1e1\" width=85 ");
    // The status header cells, cellIndex 4 to 6 as in the rows below: "<", slot 169 and ">"; the
    // script's blockStyles uses the same indexes for blue, green and red.
    d << headerCell(d, status, QStringLiteral("<")) << headerCell(d, status, S(169))
      << headerCell(d, status, QStringLiteral(">")) << QStringLiteral("</TR>");
    QStringList data{QStringLiteral(" ")};
    for (const TResultRow& row : in.grid)
        resultRowNew(d, row, data);
    d << QStringLiteral("</TBODY></TABLE></P>");
    if (iType == 0 && in.withConclusion) {
        conclusionBlock(d, in);
        footnoteBlockNew(d);
    }
    // Written as a JavaScript array literal, where a comma after the last entry is allowed.
    QString dataLine = QStringLiteral("let data = [");
    for (const QString& entry : std::as_const(data))
        dataLine += QLatin1Char('"') + ScriptStringText(entry) + QStringLiteral("\",");
    dataLine += QStringLiteral("];");
    // The script comes after the table because it looks up "tableP" by id as soon as it runs.
    d << QStringLiteral("<p>") + QStringLiteral("</p>") << QStringLiteral("<script>") << dataLine;
    // While show is off, hovering a "*" cell shows the row's data entry, and leaving a non-empty
    // cell of index 4 to 6 below the header row makes it a block of its column's colour; the check
    // box flips show and applies one of the two to every cell.
    for (const char* line : kScriptLines)
        d << QString::fromLatin1(line);
    d << QStringLiteral("</script>") << QStringLiteral("</BODY></HTML>");
    return d.lines;
}

// No date, time or login name in the head and no script. iType 1 writes the conclusion and
// footnotes after the header row; iType 0 writes only the conclusion, after the table and only
// with withConclusion.
QStringList HtmlLines(const TReportInput& in, int iType, bool lb) {
    THtmlDoc d;
    d.F = in.fontName;
    head(d, in, false);
    patientTables(d, in.exam, lb);
    d << QStringLiteral("<P></P>") << QStringLiteral("<P>");
    d << QStringLiteral("<TABLE style=\"BORDER-COLLAPSE: collapse\" border=1 cellSpacing=0 borderColor=#c0c0c0 "
                        "cellPadding=2 width=800>")
      << QStringLiteral("<TBODY>") << QStringLiteral("<TR >");
    tableHeaderStart(d);
    d << headerCell(d, QStringLiteral(" style=\"BACKGROUND-COLOR: #e1e1e1\" width=135 "), S(23)) +
             QStringLiteral("</TR>");
    if (iType == 1) {
        conclusionBlock(d, in);
        footnoteBlockOneColumn(d);
    }
    for (const TResultRow& row : in.grid)
        resultRowOneColumn(d, row);
    d << QStringLiteral("</TBODY></TABLE></P>");
    if (iType == 0 && in.withConclusion)
        conclusionBlock(d, in);
    d << QStringLiteral("</BODY></HTML>");
    return d.lines;
}

QByteArray HtmlFileBytes(const QStringList& lines) {
    // Each line is converted to UTF-8 on its own and ended by CR LF, the last one too; an empty
    // list gives the mark alone.
    QByteArray out("\xEF\xBB\xBF");
    for (const QString& line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

bool CreateHTMLNew(const TReportInput& in, int iType, bool lb) {
    // The report lines are built only once a file was chosen; a cancel returns false without
    // building them.
    const QString chosen = askHtmlFile(in);
    if (!chosen.isEmpty())
        writeAndOpen(HtmlNewLines(in, iType, lb), chosen);
    return false;
}

bool CreateHTML(const TReportInput& in, int iType, bool lb) {
    const QString chosen = askHtmlFile(in);
    if (!chosen.isEmpty())
        writeAndOpen(HtmlLines(in, iType, lb), chosen);
    return false;
}
