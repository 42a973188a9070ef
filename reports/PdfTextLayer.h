// The text layer of the PDF report: what a reader gives back when the report is searched or copied.
//
// What it guarantees, for every text drawn through PdfTextRuns and put right by MendPdfTextLayer:
// - each glyph is named in its font's map (ToUnicode) by the characters it was drawn for, not by a
//   look-alike, a ligature character or a presentation form that happens to share the glyph;
// - each cluster drawn with more than one glyph (a letter with its marks, a joined emoji, a character drawn
//   as the glyphs of its parts), each cluster that stands left of the one before it, and each right-to-left
//   run is marked on the page with the text it stands for (a marked-content span with an ActualText), so
//   a reader that orders by position gives the word back whole, as typed, and in reading order;
// - the page content is changed only where every glyph shown is the glyph expected at that place; else
//   the document keeps the content as drawn.
#pragma once

#include <QByteArray>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QStringList>

class QFont;
class QPaintDevice;
class QPDF;

/// Glyphs of one font drawn in one go, in the order drawn, each with the characters it stands for (the
/// whole cluster for a glyph that draws several characters; empty for a glyph that draws part of one).
struct TPdfDrawnGlyphs {
    QRawFont font;
    QByteArray postscriptName;
    QList<quint32> glyphs;
    QStringList texts;
    QList<qsizetype> spans; ///< per glyph: its span in TPdfDrawnText::spans, or -1
};

/// What a drawn report says as text: every text drawn, one a line, the font families it was drawn in, the
/// glyphs in drawing order and the text of each marked span.
struct TPdfDrawnText {
    QString text;
    QStringList families;
    QList<TPdfDrawnGlyphs> glyphs;
    QStringList spans;
    QList<double> spanReach; ///< per span: how far it reaches past the advance of its last glyph
    QHash<QString, QByteArray> postscriptNames;          ///< of the fonts met, by family, style and weight
    QHash<QByteArray, QHash<quint32, QString>> glyphNames; ///< per font: the characters a lone glyph stood for first
};

/// Lays out @p text as one line in @p font, as the painter shapes it, and returns the glyph runs to draw,
/// positioned from the left end of the baseline, in the order that keeps each span's glyphs together. What
/// the glyphs stand for is added to @p drawn in the same order.
QList<QGlyphRun> PdfTextRuns(const QString& text, const QFont& font, QPaintDevice* device, TPdfDrawnText& drawn);

/// Puts the fonts' maps of @p pdf right for the texts in @p drawn and marks the spans on the pages.
/// The PDF writer names each glyph by the lowest character of the basic plane that the font maps to it:
/// where a font draws several characters with one glyph (a Kangxi radical and the ideograph of its form) a
/// page that shows 小 would give back ⼩, a ligature glyph its ligature character (ﬀ for "ff"), and a glyph
/// no character maps to (a Thai tone mark moved over a tall letter, an emoji) nothing. Each glyph gets the
/// characters it was drawn for; where the glyphs drawn do not match the document's fonts, names that are no
/// drawn character but share their glyph with one, or are a ligature of drawn letters, are put back to what
/// was drawn.
void MendPdfTextLayer(QPDF& pdf, const TPdfDrawnText& drawn);
