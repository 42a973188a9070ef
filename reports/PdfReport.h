// The PDF report: A4 pages drawn in canvas units of 96 per inch, then encrypted with RC4 128-bit
// (user password typed for each report, owner password from the installation, printing only).
#pragma once
#include "reports/PdfTextLayer.h"
#include "reports/ReportText.h"

#include <QByteArray>
#include <QDateTime>
#include <QRawFont>
#include <QRect>
#include <QStringList>

/// The drawing box and fixed lengths of the report, in canvas units.
namespace pdfbox {
inline constexpr int Left = 10;
inline constexpr int Top = 10;
inline constexpr int Right = 595 + 200 - 10;  // A4 width in points + 200 - 10
inline constexpr int Bottom = 842 + 280 - 10; // A4 height in points + 280 - 10
inline constexpr int G = 3;                   // gap
inline constexpr int E = 10;                  // indent
inline constexpr int R = 22;                  // strip and row height
inline constexpr int LogoBox = 200;
} // namespace pdfbox

/// Rectangle of a logo shown at @p shown, fitted into the 200 x 200 box at the top-left corner of the
/// drawing box; empty for an empty size.
QRect PdfLogoRect(const QSize& shown);

/// First grid row of the results table: 1 when row 0 is the summary group's heading of the standard
/// layout (a heading row without text), else 0 (the selected-indicator set, the one-column layouts).
qsizetype PdfFirstGridRow(const QList<TResultRow>& grid);

/// The font families a report font @p name is drawn with: the name first, then fonts that cover every
/// interface language.
QStringList ReportFontFamilies(const QString& name);

/// Wraps the conclusion lines of @p in to the drawing width in the conclusion font (9 pt of the report font).
QStringList WrapPdfConclusion(const TReportInput& in);

/// Draws the report into an unencrypted PDF; @p conclusion is the wrapped conclusion. Throws when a status
/// mark is not a number. @p pages receives the page count, @p drawn the texts drawn.
QByteArray DrawPdfReport(const TReportInput& in, const QStringList& conclusion, int iType, bool lb,
                         int* pages = nullptr, TPdfDrawnText* drawn = nullptr);
/// Sets the document information (author, creator, creation date) of @p plain and encrypts it: RC4 128-bit,
/// @p userPassword, @p ownerPassword, printing the only permission. First the text layer is put right for
/// the texts in @p drawn (MendPdfTextLayer). Throws on a broken document.
QByteArray EncryptPdf(const QByteArray& plain, const QString& userPassword, const QString& ownerPassword,
                      const QDateTime& created, const TPdfDrawnText& drawn);

/// Asks for the password (empty repeats, cancel ends), draws the report, writes the wrapped conclusion back
/// through in.conclusionWrapped, asks for the file ("PDF|*.pdf", the filter set back afterwards) and writes
/// the encrypted file, replacing an existing one only once it is complete. Write failures throw.
/// The result is always false.
bool CreatePDF(const TReportInput& in, int iType, bool lb);
