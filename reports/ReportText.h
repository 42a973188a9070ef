// What the HTML and PDF reports read (grid rows, examination, logo, header lines, conclusion) and the
// text helpers both use: word wrap to a drawing width, the documents folder, file names, number text.
#pragma once
#include "app/UnitGlobalVar.h"
#include "reports/ResultGrid.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

/// One header line beside the logo, in the font of its edit.
struct TReportLogoLine {
    QString text;
    QFont font;
    QColor color = Qt::black;
};

/// Everything a report reads besides the text table and the number formats.
struct TReportInput {
    QList<TResultRow> grid;               ///< the result grid, row 0 first
    TCurrentExam exam;                    ///< the examination on show
    QString fontName = QStringLiteral("Tahoma"); ///< report font F
    std::array<TReportLogoLine, 4> logoLines{};
    QImage logo;                          ///< the logo picture
    QSize logoSize;                       ///< the logo's size as shown on the settings page
    bool withConclusion = true;           ///< the conclusion check box
    QStringList conclusion;               ///< lines of the conclusion editor
    QString loginName;                    ///< login name of the service login dialog
    /// The PDF report wraps the conclusion and hands the wrapped lines back through this (may be empty).
    std::function<void(const QStringList&)> conclusionWrapped;
};

/// Width of a text in some font: what the word wrap measures with.
class TTextMeasure {
public:
    virtual ~TTextMeasure() = default;
    virtual double TextWidth(const QString& text) const = 0;
};

/// Word-wraps every line of @p Sourse in place so that no line is wider than @p DrawBorder as measured
/// by @p cCanva: a line breaks at the last blank that lets it fit, a word wider than the border breaks
/// between whole characters (grapheme clusters, checked against surrogate pairs and combining marks whatever
/// the platform's boundary finder reports), and the run of blanks at a cut is dropped: the piece before
/// it ends before the run and the next piece starts after it. The first piece keeps its line's
/// indentation (no cut falls inside it) unless not even one character after it fits; then it starts
/// after the indentation. No piece is empty or made of blanks alone unless its line is (an empty line, or
/// blanks only, gives one empty piece).
/// The widths of a text's beginnings are taken to grow with their length; each piece costs a few
/// measurements of about its own length, so the wrap of a long run without blanks stays quick.
void ReorgStrList(QStringList& Sourse, int DrawBorder, const TTextMeasure& cCanva);
/// @p Sourse without its last word: everything before the last blank; without a usable blank, the text
/// shortened from its end by whole characters until it fits @p DrawBorder (at least one character is kept).
QString StrMinusWord(const QString& Sourse, int DrawBorder, const TTextMeasure& cCanva);
/// Characters @p iDesStrLength .. @p iSrsStrLength of @p usSrsStr (1-based, inclusive); empty when the
/// end lies before the start.
QString UnicodeCopy(const QString& usSrsStr, int iDesStrLength, int iSrsStrLength);

/// Folder number of the user's documents folder.
inline constexpr int kFolderPersonal = 5;
/// Path of a shell folder by its number; empty when the platform cannot report it.
QString GetSpecialFolderPath(int folder);

/// A copy of @p usStr with each of  " * / : < > ? \ |  and each control character (C0, DEL, C1)
/// replaced by @p ReplSimb.
QString ReplaceIllegalSimb(QChar ReplSimb, const QString& usStr);
/// The longest file name, in UTF-8 bytes, that the file system of @p folder takes (NAME_MAX where the
/// folder cannot tell).
qsizetype FileNameLimit(const QString& folder);
/// Proposed report file name: the patient name and the date-time text of @p exam, made file-name safe,
/// with @p extension after them. Where the whole takes more than @p maxBytes bytes in UTF-8, the patient
/// name is shortened between whole characters; the date, the time and the extension stay.
QString ReportFileName(const TCurrentExam& exam, const QString& extension, qsizetype maxBytes);
/// @p chosen with @p extension appended unless it already contains it (case-sensitive) anywhere.
QString WithExtension(const QString& chosen, const QString& extension);

/// Writes a report file: @p bytes take the place of a file of that name only once they are complete
/// (saveFileReplacing). Throws "Cannot create file" with the system's reason when they could not be.
void WriteReportFile(const QString& path, const QByteArray& bytes);

/// Number text of the reports: general decimal form, at most 15 significant digits, locale separator.
QString ReportNumberText(double value);
/// Weight text of the reports: "(lb): " and whole pounds when @p lb, else "(kg): " and the kilograms, both
/// in the number text (so a weight that is not finite, or whose pounds are not, reads like other such values).
QString ReportWeightText(double kilograms, bool lb);

/// Value texts of the three status columns 5, 6, 7. A row filled in a one-value-column layout (values
/// in column 4) has its value placed in the status column its mark selects.
std::array<QString, 3> StatusColumnValues(const TResultRow& row);

/// The report form's save dialog, shared by the HTML and PDF reports: its folder and filter stay
/// from one report to the next.
struct TReportSaveDialog {
    QString InitialDir;
    QString Filter = QStringLiteral("HTML|*.html");
    QString FileName;
    /// The extension of the filter's first pattern (".pdf" for "PDF|*.pdf").
    QString Extension() const;
    /// Shows the dialog through the dialog service with the report file name of @p exam proposed, fitted
    /// to the file system of the initial folder; the name chosen, with the filter's extension, or empty
    /// when cancelled.
    QString Execute(const TCurrentExam& exam);
};
TReportSaveDialog& ReportSaveDialog();
