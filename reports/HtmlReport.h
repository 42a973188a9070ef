// The HTML reports: the standard report with three status columns and its small script, and the
// one-value-column report. Each is built as a list of lines and written as UTF-8 with a byte-order mark.
#pragma once
#include "reports/ReportText.h"

#include <QByteArray>
#include <QStringList>

/// Settings key of the folder of the last HTML report.
inline constexpr const char* kHtmlPathKey = "HTML_path";

/// @p text with &, < and > written as HTML character references and without control characters other
/// than tab and newline.
QString HtmlText(const QString& text);
/// @p text as the inside of a double-quoted JavaScript string that no text can leave or end the script with
/// (control characters written as escapes).
QString ScriptStringText(const QString& text);
/// Comment line of curve @p k: "<!-- ~k~" and the character codes, "#" after the last, "-->".
QString CurveCommentLine(int k, const QString& curve);

/// Lines of the standard report (three status columns). Throws when a status mark is not a number.
QStringList HtmlNewLines(const TReportInput& in, int iType, bool lb);
/// Lines of the one-value-column report. Throws when a status mark is not a number.
QStringList HtmlLines(const TReportInput& in, int iType, bool lb);
/// The file's bytes: byte-order mark, then every line followed by CR LF.
QByteArray HtmlFileBytes(const QStringList& lines);

/// Asks for the file (folder from HTML_path or the documents folder), stores the folder, writes the
/// standard report and asks the shell to open it. Cancel writes nothing. Write failures throw.
/// The result is always false.
bool CreateHTMLNew(const TReportInput& in, int iType, bool lb);
/// The same for the one-value-column report.
bool CreateHTML(const TReportInput& in, int iType, bool lb);
