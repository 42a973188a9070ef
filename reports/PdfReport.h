// The PDF report: A4 pages drawn in canvas units of 96 per inch, then encrypted with RC4 128-bit
// (user password typed for each report, owner password from the installation, printing only).
#pragma once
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

/// The glyphs one font drew for a text, in the order drawn, each with the characters it stands for (the
/// whole cluster for a glyph that draws several characters; empty for a glyph that draws part of one).
struct TPdfDrawnGlyphs {
    QRawFont font;
    QByteArray postscriptName;
    QList<quint32> glyphs;
    QStringList texts;
    QList<qsizetype> clusters; ///< per glyph: its cluster in TPdfDrawnText::clusters, or -1
};

/// What a drawn report says as text: every text drawn, one a line, the font families it was drawn in, and
/// the glyphs of every font in drawing order.
struct TPdfDrawnText {
    QString text;
    QStringList families;
    QList<TPdfDrawnGlyphs> glyphs;
    QStringList clusters; ///< the characters of each cluster of glyphs
};

/// Draws the report into an unencrypted PDF; @p conclusion is the wrapped conclusion. Throws when a status
/// mark is not a number. @p pages receives the page count, @p drawn the texts drawn.
QByteArray DrawPdfReport(const TReportInput& in, const QStringList& conclusion, int iType, bool lb,
                         int* pages = nullptr, TPdfDrawnText* drawn = nullptr);
/// Sets the document information (author, creator, creation date) of @p plain and encrypts it: RC4 128-bit,
/// @p userPassword, @p ownerPassword, printing the only permission. First the fonts' text layer is put
/// right for the texts in @p drawn. The PDF writer names each glyph by the lowest character of the basic
/// plane that the font maps to it: where a font draws several characters with one glyph (a Kangxi radical
/// and the ideograph of its form) a page that shows 小 gives back ⼩ when searched or copied, a ligature
/// glyph is named by its ligature character (ﬀ for "ff"), and a glyph no character maps to (a Thai tone
/// mark moved over a tall letter, a letter with its dot below, an emoji) has no name and is left out.
/// Each glyph gets the characters it was drawn for; where the glyphs drawn do not match the document's
/// fonts, names that are no drawn character but share their glyph with one, or are a ligature of drawn
/// letters, are put back to what was drawn. Throws on a broken document.
QByteArray EncryptPdf(const QByteArray& plain, const QString& userPassword, const QString& ownerPassword,
                      const QDateTime& created, const TPdfDrawnText& drawn);

/// Asks for the password (empty repeats, cancel ends), draws the report, writes the wrapped conclusion back
/// through in.conclusionWrapped, asks for the file ("PDF|*.pdf", the filter set back afterwards) and writes
/// the encrypted file, replacing an existing one only once it is complete. Write failures throw.
/// The result is always false.
bool CreatePDF(const TReportInput& in, int iType, bool lb);
