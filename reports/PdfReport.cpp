/*
 * Draws the PDF report with QPdfWriter and then encrypts it with qpdf. DrawPdfReport runs a
 * TPdfLayout twice over one writer: first over a canvas without a painter, which only measures and
 * counts the pages, then over a painting canvas that gets that count for the "p/N" footers; a
 * shared wrap cache makes both runs wrap texts alike and so break pages at the same places.
 * TPdfLayout keeps the vertical position and the page number, and each block calls pageEnd before
 * it draws. The painting canvas records the drawn text and font families, which EncryptPdf passes
 * to MendPdfTextLayer before it sets the document info and the encryption. CreatePDF asks for the
 * password, wraps the conclusion once, draws, asks for the file and writes the encrypted bytes.
 */
#include "reports/PdfReport.h"

#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "platform/InstallSettings.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

using namespace pdfbox;

namespace {

// Rounds up to an int: 2.1 gives 3, -0.5 gives 0.
int ceilDiv(double v) { return int(std::ceil(v)); }

// kWindow is the brush behind opaque texts; the strip colours follow LSA, PSA, LPV, PPV, ABD; the
// greys fill the table header and heading rows, the block colours the status blocks.
const QColor kWindow = Qt::white;
const QColor kLsa(0, 128, 255), kPsa(128, 255, 128), kLpv(255, 255, 128), kPpv(207, 113, 253), kAbd(255, 128, 128);
const QColor kHeaderGrey(225, 225, 225), kHeadingGrey(239, 239, 239);
const QColor kBlockBlue(0, 0, 255), kBlockRed(255, 0, 0), kBlockGreen(0, 128, 0);

// The families come from ReportFontFamilies, so the named face is tried first and the fallbacks
// after it.
QFont reportFont(const QString& name, double points, bool bold = false, bool italic = false) {
    QFont f;
    f.setFamilies(ReportFontFamilies(name));
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Texts of the report as drawn: a tab has no width of its own on the canvas, so it counts as a blank.
QStringList drawnLines(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // CR LF becomes LF before the split, so no '\r' is left at a line end; an empty text still
    // gives one empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}


// The page canvas: measures in the current font and, unless it only measures (the dry run that counts the
// pages), draws. Positions are the top-left corners of texts.
class TPdfCanvas final : public TTextMeasure {
public:
    // metrics serves measuring in both runs; a null painter makes this the dry run, where each
    // drawing call returns at once while font, colour and brush still change, so measures match
    // the drawing run.
    TPdfCanvas(QPaintDevice* metrics, QPainter* painter, QPdfWriter* writer)
        : m_metrics(metrics), m_painter(painter), m_writer(writer), m_fm(QFont(), metrics) {}

    void setFont(const QFont& font, const QColor& colour = Qt::black) {
        m_font = font;
        m_colour = colour;
        m_fm = QFontMetricsF(font, m_metrics);
    }
    const QFont& font() const { return m_font; }
    const QColor& fontColour() const { return m_colour; }
    void setBrush(const QColor& c) { m_brush = c; }
    const QColor& brush() const { return m_brush; }

    double TextWidth(const QString& text) const override { return m_fm.horizontalAdvance(text); }
    double ascent() const { return m_fm.ascent(); }
    QString elided(const QString& text, double width) const { return m_fm.elidedText(text, Qt::ElideRight, width); }
    // The line height of the current font, whatever the text.
    double TH(const QString&) const { return m_fm.height(); }
    double TW(const QString& text) const { return TextWidth(text); }

    // Only the drawing run records the text, one line per call, and the font families used. An
    // opaque text first covers its box, its width by the line height, with the brush; glyphs sit
    // on the baseline at the top plus the ascent.
    void text(double x, double y, const QString& s, bool opaque = true) {
        if (!m_painter)
            return;
        m_drawn.text += s + QLatin1Char('\n');
        for (const QString& family : m_font.families())
            if (!m_drawn.families.contains(family))
                m_drawn.families << family;
        if (opaque)
            m_painter->fillRect(QRectF(x, y, TW(s), TH(s)), m_brush);
        m_painter->setPen(m_colour);
        const QPointF baseline(x, y + m_fm.ascent());
        for (const QGlyphRun& run : PdfTextRuns(s, m_font, m_metrics, m_drawn))
            m_painter->drawGlyphRun(baseline, run);
    }
    void line(double x1, double y1, double x2, double y2) {
        if (!m_painter)
            return;
        m_painter->setPen(QPen(Qt::black, 1));
        m_painter->drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    // Fills from (x1, y1) up to, not including, (x2, y2); the fill colour becomes the brush.
    void fill(double x1, double y1, double x2, double y2, const QColor& c) {
        m_brush = c;
        if (m_painter)
            m_painter->fillRect(QRectF(x1, y1, x2 - x1, y2 - y1), c);
    }
    void image(const QRect& r, const QImage& img) {
        if (m_painter && !img.isNull() && !r.isEmpty())
            m_painter->drawImage(QRectF(r), img);
    }
    // Pages are added only when drawing; the dry run only counts them in TPdfLayout.
    void newPage() {
        if (m_painter)
            m_writer->newPage();
    }
    const TPdfDrawnText& drawn() const { return m_drawn; }

private:
    QPaintDevice* m_metrics;
    QPainter* m_painter;
    QPdfWriter* m_writer;
    QFont m_font;
    QColor m_colour = Qt::black;
    QColor m_brush = kWindow;
    QFontMetricsF m_fm;
    TPdfDrawnText m_drawn;
};

// Wrapped texts by font and text: the counting run and the drawing run wrap the same texts alike.
using TWrapCache = QHash<QString, QStringList>;

// The smallest size a text is shrunk to so that it keeps to its place.
constexpr double kMinPoints = 5;
// Room kept between a text and the line or text that follows it.
constexpr double kPad = 2;
// Width the page footer keeps for the patient name beside the credit text.
constexpr double kFooterName = 150;

// Lays the report out top to bottom on one canvas, keeping y, the top of what comes next, and p,
// the current page. run draws the header, the strips, iType 1's footnote block, the results table
// and for iType 0 the conclusion, ends with the last page's footer and returns p as the page
// count; N is read only by the footer, so a dry run with 0 still counts right.
class TPdfLayout {
public:
    TPdfLayout(TPdfCanvas& c, const TReportInput& in, const QStringList& conclusion, int totalPages, TWrapCache& cache)
        : c(c), in(in), conclusion(conclusion), N(totalPages), wraps(cache) {}

    int run(int iType, bool lb) {
        header();
        strips(lb);
        if (iType == 1)
            variantOneBlock();
        // Two bands of room before the table; pageEnd then moves the table header to a new page
        // when it would start too low.
        y += 2 * R;
        pageEnd();
        tableHeader();
        // PdfFirstGridRow skips a blank-named first heading; each row checks the page end first.
        for (qsizetype i = PdfFirstGridRow(in.grid); i < in.grid.size(); ++i) {
            pageEnd();
            resultRow(in.grid.at(i));
        }
        if (iType == 0) {
            c.setFont(font(9));
            c.setBrush(kWindow);
            y += c.TH(QStringLiteral("Qq"));
            conclusionLines();
        }
        footer();
        return p;
    }

private:
    QFont font(double points, bool bold = false, bool italic = false) const {
        return reportFont(in.fontName, points, bold, italic);
    }

    // Draws @p s from x within @p room units: a text too wide for its place is drawn smaller, down to
    // kMinPoints, and cut short with an ellipsis only when even that is too wide. The baseline stays.
    // Returns the drawn width.
    double fitted(double x, double ty, double room, const QString& s, bool opaque = true) {
        const TFit f = fit(room, s);
        const QFont kept = c.font();
        // The colour is kept while the font changes, and the caller's font comes back afterwards,
        // so later calls measure as before.
        c.setFont(f.font, c.fontColour());
        c.text(x, ty + f.dy, f.text, opaque);
        c.setFont(kept, c.fontColour());
        return f.width;
    }
    struct TFit {
        QFont font;
        QString text;
        double width = 0;
        double dy = 0; // shift of the top that keeps the baseline
    };
    TFit fit(double room, const QString& s) {
        const QFont kept = c.font();
        const double ascent = c.ascent();
        TFit f{kept, s, c.TW(s), 0};
        if (f.width <= room)
            return f;
        QFont small = kept;
        // The first guess assumes width grows with the size, rounded down to a quarter point: 8
        // points, width 120 and room 90 give 6 points. The loop then steps down by quarters until
        // the text fits or 5 points is reached; only then is it elided.
        double points = std::max(kMinPoints, std::floor(kept.pointSizeF() * room / f.width * 4) / 4);
        for (;;) {
            small.setPointSizeF(points);
            c.setFont(small, c.fontColour());
            if (c.TW(s) <= room || points <= kMinPoints)
                break;
            points = std::max(kMinPoints, points - 0.25);
        }
        f.font = small;
        f.text = c.TW(s) <= room ? s : c.elided(s, room);
        f.width = c.TW(f.text);
        // A smaller font has a smaller ascent, so the top moves down by the difference and the
        // baseline stays: ascents 10 and 7.5 give dy 2.5.
        f.dy = ascent - c.ascent();
        c.setFont(kept, c.fontColour());
        return f;
    }

    // Outlines the band from top to top plus R between Left and Right.
    void box(double top) {
        c.line(Left, top, Right, top);
        c.line(Left, top + R, Right, top + R);
        c.line(Left, top, Left, top + R);
        c.line(Right, top, Right, top + R);
    }
    void separator(double x) { c.line(x, y, x, y + R); }

    void header() {
        // A valid logoSize wins over the image's own size; with no logo, L is Left plus half of
        // LogoBox and w is 0, so the texts start there plus E.
        const QRect logo = PdfLogoRect(in.logoSize.isValid() ? in.logoSize : in.logo.size());
        const int w = logo.isEmpty() ? 0 : logo.width();
        const int L = logo.isEmpty() ? Left + ceilDiv((LogoBox - 0) / 2.0) : logo.left();
        c.image(logo, in.logo);
        const double X = L + w + E;

        // Logo lines start 50 below Top; each gets its own font, with the fallback families added,
        // and colour, and is fitted to the room up to Right.
        double ly = Top + 50;
        for (const TReportLogoLine& l : in.logoLines) {
            QFont f = l.font;
            f.setFamilies(ReportFontFamilies(l.font.family()));
            c.setFont(f, l.color);
            c.setBrush(kWindow);
            fitted(X, ly, Right - X, l.text);
            ly += c.TH(l.text) + G;
        }
        patientName(X, ly);
    }

    // The name stands on the bottom line of the logo box. One too wide for the room right of the logo is
    // wrapped upwards into the space below the logo lines, in a smaller size when needed, and cut short
    // on its last line only when even the smallest size needs more lines than there is room for.
    void patientName(double X, double logoLinesBottom) {
        // Line breaks in the name become blanks, so it is wrapped as one text.
        const QString name = drawnLines(in.exam.PatientName).join(QLatin1Char(' '));
        const double room = Right - X;
        QStringList lines;
        double step = 0;
        // Tries 12, 10 and 8 point italic and keeps the first size whose wrapped lines fit the
        // whole steps between the logo lines and Top plus LogoBox, at least one. At 8 points with
        // room for 2 lines and 4 wrapped, the first line stays and the other three are joined into
        // one elided line.
        for (double points : {12.0, 10.0, 8.0}) {
            c.setFont(font(points, false, true));
            step = c.TH(name) + G;
            const int fits = std::max(1, int((Top + LogoBox - logoLinesBottom) / step));
            lines = wrapped(name, int(room));
            if (lines.size() <= fits)
                break;
            if (points == 8.0) {
                const QStringList rest = lines.mid(fits - 1);
                lines = lines.mid(0, fits - 1);
                lines << c.elided(rest.join(QLatin1Char(' ')), room);
            }
        }
        // Lines are placed from the bottom up, so the last ends at Top plus LogoBox whatever their
        // count; step is that of the last size tried.
        double ty = Top + LogoBox - step * double(lines.size());
        for (const QString& line : std::as_const(lines)) {
            c.text(X, ty, line);
            ty += step;
        }
    }

    void strips(bool lb) {
        const TCurrentExam& e = in.exam;
        // The strips start at a fixed Top plus 204; ty puts each text's top K above its band's
        // bottom.
        y = Top + 204;
        c.setFont(font(9));
        const double K = c.TH(QStringLiteral("Qq")) + G;
        const double ty = y + R - K;
        box(y);
        // Seven columns of Right/7 rounded up; in the first band the sixth text takes all room up
        // to Right.
        const int cw = ceilDiv(Right / 7.0);
        const QStringList cells = {
            Mess(28) + (e.Sex == 1 ? Mess(3) : Mess(2)),      Mess(10) + ReportNumberText(e.Age),
            Mess(11) + ReportWeightText(e.Weight, lb),        Mess(12) + ReportNumberText(e.Pulse),
            Mess(13) + ReportNumberText(e.Breath),            Mess(29) + ReportNumberText(e.AtD)};
        double x = Left;
        for (int i = 0; i < 6; ++i) {
            // opaque false lets the band show through under the texts.
            fitted(x + E, ty, (i < 5 ? x + cw : Right) - x - E - kPad, cells.at(i), false);
            if (i < 5) {
                x += cw;
                separator(x);
            }
        }

        y += R;
        const double tty = y + R - K;
        x = Left;
        // The first two fills reach one unit further right and down than the others, onto the
        // separator lines.
        c.fill(x, y, x + cw + 1, y + R + 1, kLsa);
        const double cellRoom = cw - E - kPad;
        fitted(x + E, tty, cellRoom, Mess(14) + ReportNumberText(e.LSA), false);
        separator(Left);
        x += cw;
        c.fill(x, y, x + cw + 1, y + R + 1, kPsa);
        fitted(x + E, tty, cellRoom, Mess(15) + ReportNumberText(e.PSA), false);
        separator(x);
        separator(x + cw);
        const std::array<std::pair<QColor, QString>, 3> rest = {{{kLpv, Mess(16) + ReportNumberText(e.LPV)},
                                                                 {kPpv, Mess(17) + ReportNumberText(e.PPV)},
                                                                 {kAbd, Mess(18) + ReportNumberText(e.ABD)}}};
        for (const auto& [colour, label] : rest) {
            x += cw;
            c.fill(x, y, x + cw, y + R, colour);
            fitted(x + E, tty, cellRoom, label, false);
            separator(x + cw);
        }
        // The sixth column holds the sum of the five values, the seventh, ending at Right, Stab
        // after slot 19.
        fitted(Left + 5 * cw + E, tty, Right - cw - (Left + 5 * cw) - E - kPad,
               ReportNumberText(e.LSA + e.PSA + e.LPV + e.PPV + e.ABD), false);
        separator(Right - cw);
        fitted(Right - cw + E, tty, cw - E - kPad, Mess(19) + e.Stab, false);
        c.line(Left, y, Right, y);
        c.line(Left, y + R, Right, y + R);
        c.line(Right, y, Right, y + R);
        // fill left the brush at the last strip colour; without this the next opaque texts would
        // be backed with it.
        c.setBrush(kWindow);
    }

    // @p text wrapped to @p width in the current font.
    QStringList wrapped(const QString& text, int width) {
        // The key joins the font description, the width and the text, so each text is wrapped once
        // per font and width and both runs get the same lines; ReorgStrList wraps them in place,
        // measuring with the canvas.
        const QString key = c.font().toString() + QLatin1Char('\n') + QString::number(width) + QLatin1Char('\n') + text;
        auto cached = wraps.constFind(key);
        if (cached == wraps.constEnd()) {
            QStringList lines = drawnLines(text);
            ReorgStrList(lines, width, c);
            cached = wraps.insert(key, lines);
        }
        return *cached;
    }

    // Draws each line of @p text wrapped to the drawing width in the current font, page end tested first.
    double wrappedLines(const QString& text) {
        // Returns the step of the last line drawn, or 0 when none was; lines are wrapped to the
        // drawing width less 10.
        const QStringList lines = wrapped(text, Right - Left - 10);
        double step = 0;
        for (const QString& line : std::as_const(lines)) {
            pageEnd();
            c.text(Left, y, line);
            step = c.TH(line) + G;
            y += step;
        }
        return step;
    }

    // A step of 0 draws without moving y, as variantOneBlock does before adding its own space.
    void textLine(const QString& text, double step) {
        pageEnd();
        fitted(Left, y, Right - Left, text);
        y += step;
    }

    void conclusionLines() {
        // Index -1 stands for the heading, slot 69, before the conclusion lines, which arrive
        // pre-wrapped by WrapPdfConclusion for this 9-point font. Without withConclusion nothing
        // is drawn and y stays, so the pageEnd calls change nothing unless y was already past the
        // limit.
        for (qsizetype i = -1; i < conclusion.size(); ++i) {
            pageEnd();
            if (!in.withConclusion)
                continue;
            c.setFont(font(9));
            c.setBrush(kWindow);
            const QString line = i < 0 ? Mess(69) : conclusion.at(i);
            c.text(Left, y, line);
            y += c.TH(line) + G;
        }
    }

    // Order: slot 170 wrapped at 6 points, slot 171, the conclusion, then slots 166, 168 and 167
    // with blank lines between. K is the last wrapped line's step, or the 9-point line height when
    // nothing was drawn.
    void variantOneBlock() {
        y += 2 * R;
        c.setFont(font(9));
        c.setBrush(kWindow);
        const double qq = c.TH(QStringLiteral("Qq"));
        y += qq;

        c.setFont(font(6));
        const double lastStep = wrappedLines(Mess(170));
        const double K = lastStep > 0 ? lastStep : qq;
        y += 2 * K;
        textLine(Mess(171), 0);
        y += 2 * K;

        conclusionLines();

        // The blank is measured in the font conclusionLines left: 9 points when it drew, else
        // still 6; slots 166, 168 and 167 are drawn in that font as well.
        const double blank = c.TH(QStringLiteral(" ")) + G;
        textLine(QStringLiteral(" "), blank);
        textLine(Mess(166), blank);
        wrappedLines(Mess(168));
        textLine(QStringLiteral(" "), blank);
        wrappedLines(Mess(167));
    }

    // A text centred in the column from x0 of the given width.
    void centred(double x0, double width, double ty, const QString& text) {
        const double tw = c.TW(text);
        // A text that fits is centred with the offset rounded up: 40 wide in a 70 column gives x0
        // + 15. One that does not is fitted into the width less kPad on each side and centred by
        // its fitted width.
        if (tw <= width - 2 * kPad) {
            c.text(x0 + ceilDiv((width - tw) / 2.0), ty, text);
            return;
        }
        const TFit f = fit(width - 2 * kPad, text);
        const QFont kept = c.font();
        c.setFont(f.font, c.fontColour());
        c.text(x0 + ceilDiv((width - f.width) / 2.0), ty + f.dy, f.text);
        c.setFont(kept, c.fontColour());
    }

    // The column layout resultRow follows: slot 20 in the first 70 units, slot 21 from Left plus
    // 70, slot 22 in the 70 units from Right minus 280, then three 70-wide status columns "<",
    // slot 169 and ">". The grey fill is inset by one unit so the box lines stay visible.
    void tableHeader() {
        c.setFont(font(8));
        const double K = c.TH(QStringLiteral("Qq")) + G;
        const double ty = y + R - K;
        box(y);
        c.fill(Left + 1, y + 1, Right - 1, y + R - 1, kHeaderGrey);
        c.setFont(font(8, true));
        centred(Left, 70, ty, Mess(20));
        separator(Left + 70);
        centred(Left + 70, Right - 350, ty, Mess(21));
        separator(Right - 280);
        centred(Right - 280, 70, ty, Mess(22));
        separator(Right - 70);
        centred(Right - 70, 70, ty, QStringLiteral(">"));
        separator(Right - 140);
        centred(Right - 140, 70, ty, Mess(169));
        separator(Right - 210);
        centred(Right - 210, 70, ty, QStringLiteral("<"));
        y += R;
    }

    void resultRow(const TResultRow& row) {
        if (row[rescol::PrintMark].isEmpty())
            return;
        box(y);
        if (IsHeadingRow(row)) {
            c.fill(Left + 1, y + 1, Right - 1, y + R - 1, kHeadingGrey);
            c.setFont(font(8, true));
            const double K = c.TH(row[rescol::Name]) + G;
            fitted(Left + 50, y + R - K, Right - Left - 50 - kPad, row[rescol::Name]);
            y += R;
            return;
        }
        // Separators at Left plus 35 and 70 split print number, number and name; those from Right
        // minus 280 close off the norm and the three status columns.
        for (int x : {Left + 35, Left + 70, Right - 70, Right - 140, Right - 210, Right - 280})
            separator(x);
        c.setBrush(kWindow);
        c.setFont(font(8));
        const double K = c.TH(row[rescol::Name]) + G;
        const double ty = y + R - K;
        fitted(Left + 10, ty, 35 - 10 - kPad, row[rescol::PrintNo]);
        fitted(Left + 45, ty, 70 - 45 - kPad, row[rescol::Number]);
        fitted(Left + 80, ty, Right - 280 - (Left + 80) - kPad, row[rescol::Name]);
        c.setFont(font(7));
        // The norm is drawn a size smaller, at 7 points, from 2 units into its column.
        fitted(Right - 278, ty, 70 - 2 - kPad, row[rescol::Norm]);
        c.setFont(font(8));

        const TResultStatus status = RowStatus(row);
        // A colour row fills its status's block, inset by one unit: green in the middle for None,
        // red right for Above, blue left for Below; other rows show the value centred there, bold
        // and coloured for Above and Below.
        if (!row[rescol::Colour].isEmpty()) {
            std::optional<std::pair<int, QColor>> block;
            if (status == TResultStatus::None)
                block = {Right - 140, kBlockGreen};
            else if (status == TResultStatus::Above)
                block = {Right - 70, kBlockRed};
            else if (status == TResultStatus::Below)
                block = {Right - 210, kBlockBlue};
            if (block) {
                const int x0 = block->first;
                c.fill(x0 + 1, y + 1, x0 + 69, y + R - 1, block->second);
                c.setBrush(kWindow);
            }
        } else {
            const std::array<QString, 3> v = StatusColumnValues(row);
            if (status == TResultStatus::None) {
                c.setFont(font(8), Qt::black);
                centred(Right - 140, 70, ty, v[1]);
            } else if (status == TResultStatus::Above) {
                c.setFont(font(8, true), kBlockRed);
                centred(Right - 70, 70, ty, v[2]);
            } else if (status == TResultStatus::Below) {
                c.setFont(font(8, true), kBlockBlue);
                centred(Right - 210, 70, ty, v[0]);
            }
            c.setFont(font(8));
        }
        y += R;
    }

    void pageEnd() {
        // Once y passes Bottom minus 2R the page gets its footer, a new page starts, p counts up
        // and y goes back to Top; in the dry run this is how p becomes the page count.
        if (Bottom - 2 * R < y) {
            footer();
            c.newPage();
            ++p;
            y = Top;
        }
    }

    // The footer of the current page; the drawing font and brush stay as they were.
    void footer() {
        // Drawn at Bottom minus K whatever y is; the caller's font, colour and brush are put back
        // at the end, so pageEnd can break into any block.
        const QFont keptFont = c.font();
        const QColor keptColour = c.fontColour();
        const QColor keptBrush = c.brush();
        c.setFont(font(9));
        c.setBrush(kWindow);
        const double K = c.TH(QStringLiteral("Qq")) + G;
        // Page number and date always whole; the name gets at least kFooterName of the rest (shortened when
        // longer), and the credit text what is left after that.
        const QString blanks = QStringLiteral("     ");
        const QString name = drawnLines(in.exam.PatientName).join(QLatin1Char(' '));
        const QString page =
            blanks + Mess(30) + QString::number(p) + QLatin1Char('/') + QString::number(N) + blanks + in.exam.DateTimeText;
        const double pageWidth = c.TW(page);
        const double nameWidth = c.TW(name);
        // Width 700, page text 200, name 300: the credit gets 700 − 200 − 150 − E; a credit 120
        // wide leaves the name 380 − E, enough for 300, so the name stays whole.
        const TFit credit = fit(Right - Left - pageWidth - std::min(nameWidth, kFooterName) - E, Mess(31));
        {
            const QFont kept = c.font();
            c.setFont(credit.font);
            c.text(Right - credit.width, Bottom - K + credit.dy, credit.text);
            c.setFont(kept);
        }
        const double nameRoom = Right - Left - credit.width - E - pageWidth;
        // Name and page text go out as one string from Left, the credit right-aligned at Right.
        c.text(Left, Bottom - K, (nameWidth <= nameRoom ? name : c.elided(name, nameRoom)) + page);
        c.setFont(keptFont, keptColour);
        c.setBrush(keptBrush);
    }

    TPdfCanvas& c;
    const TReportInput& in;
    const QStringList& conclusion;
    // 0 in the dry run, whose footers are never drawn, so only the drawing run's count shows.
    const int N;
    TWrapCache& wraps;
    double y = Top;
    int p = 1;
};

QPdfWriter* setUpWriter(QPdfWriter& w) {
    // At 96 dots per inch on A4 with no margins, layout units are 96-per-inch pixels from the
    // page's corner.
    w.setResolution(96);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    w.setCreator(QStringLiteral("VORNA"));
    return &w;
}

std::string passwordBytes(const QString& password) {
    // PDFDocEncoding when QUtil::utf8_to_pdf_doc can map every character, else the UTF-8 bytes as
    // they are.
    const std::string utf8 = password.toStdString();
    std::string pdfDoc;
    return QUtil::utf8_to_pdf_doc(utf8, pdfDoc) ? pdfDoc : utf8;
}

std::string pdfDate(const QDateTime& t) {
    // PDF date form with the UTC offset in hours and minutes: 5400 seconds gives "+01'30'", -18000
    // gives "-05'00'", UTC "+00'00'".
    const int offset = t.offsetFromUtc();
    const int a = std::abs(offset) / 60;
    return QStringLiteral("D:%1%2%3'%4'")
        .arg(t.toString(QStringLiteral("yyyyMMddHHmmss")), offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(a / 60, 2, 10, QLatin1Char('0'))
        .arg(a % 60, 2, 10, QLatin1Char('0'))
        .toStdString();
}

// Puts the filter of the shared save dialog back to HTML however the PDF report ends.
struct TFilterRestore {
    // Runs on every way out of CreatePDF after its creation: cancel, a throw while encrypting or
    // writing, or success.
    ~TFilterRestore() { ReportSaveDialog().Filter = QStringLiteral("HTML|*.html"); }
};


} // namespace

qsizetype PdfFirstGridRow(const QList<TResultRow>& grid) {
    // The first row is skipped only when it is a heading with a blank name; an empty grid starts
    // at 0.
    const bool summaryHeading =
        !grid.isEmpty() && IsHeadingRow(grid.first()) && grid.first()[rescol::Name].trimmed().isEmpty();
    return summaryHeading ? 1 : 0;
}

QRect PdfLogoRect(const QSize& shown) {
    const int W = shown.width(), H = shown.height();
    if (W <= 0 || H <= 0)
        return {};
    // The longer side is scaled to LogoBox, up or down: a 200 by 100 logo takes its whole width
    // and half its height, rounded up, centred in the logo square at Left, Top. A side of 0 or
    // less gives an empty rectangle, which header treats as no logo.
    const double s = std::max(W, H) / double(LogoBox);
    const int h = ceilDiv(H / s), w = ceilDiv(W / s);
    return {Left + ceilDiv((LogoBox - w) / 2.0), Top + ceilDiv((LogoBox - h) / 2.0), w, h};
}

QStringList ReportFontFamilies(const QString& name) {
    QStringList f{name};
    // Chinese and Japanese share code points but not glyph forms: the language in force goes first.
    const QStringList cjk = CurLang == 23 ? QStringList{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans CJK SC")}
                                          : QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP")};
    // Fallbacks the list already holds, in any case, are not added again; the named font always
    // stays first.
    for (const QString& fallback : QStringList{QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")} + cjk)
        if (!f.contains(fallback, Qt::CaseInsensitive))
            f << fallback;
    return f;
}

QStringList WrapPdfConclusion(const TReportInput& in) {
    // The writer only lends its metrics; no painter is opened on it. Lines are wrapped at 9 points
    // to the width wrappedLines uses, matching the font conclusionLines draws them in.
    QBuffer sink;
    QPdfWriter w(&sink);
    setUpWriter(w);
    TPdfCanvas c(&w, nullptr, &w);
    c.setFont(reportFont(in.fontName, 9));
    QStringList lines;
    for (const QString& l : in.conclusion)
        lines << drawnLines(l);
    ReorgStrList(lines, Right - Left - 10, c);
    return lines;
}

QByteArray DrawPdfReport(const TReportInput& in, const QStringList& conclusion, int iType, bool lb, int* pages,
                         TPdfDrawnText* drawn) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int total = 0;
    {
        QPdfWriter w(&buffer);
        setUpWriter(w);
        TWrapCache wraps;
        {
            // Dry run first: its result is the page count the drawing run writes into each footer,
            // and the shared wraps keep both runs' lines, and so their page breaks, alike.
            TPdfCanvas dry(&w, nullptr, &w);
            total = TPdfLayout(dry, in, conclusion, 0, wraps).run(iType, lb);
        }
        QPainter painter(&w);
        // A painter that fails to start throws; no partial document is returned.
        if (!painter.isActive())
            throw std::runtime_error("The PDF document cannot be drawn.");
        TPdfCanvas canvas(&w, &painter, &w);
        TPdfLayout(canvas, in, conclusion, total, wraps).run(iType, lb);
        painter.end();
        // drawn holds only what the drawing run put on the pages.
        if (drawn)
            *drawn = canvas.drawn();
    }
    if (pages)
        *pages = total;
    return buffer.data();
}

QByteArray EncryptPdf(const QByteArray& plain, const QString& userPassword, const QString& ownerPassword,
                      const QDateTime& created, const TPdfDrawnText& drawn) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("report", plain.constData(), size_t(plain.size()));
        MendPdfTextLayer(pdf, drawn);
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A document without an info dictionary gets a new indirect one, so the keys below can be
        // set.
        if (!info.isDictionary()) {
            info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString("Sarvelton LTD"));
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString("VORNA"));
        // Author and creator strings plus the creation date from pdfDate.
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(pdfDate(created)));

        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // Both passwords in the PDF's own text encoding where possible; qpdf_r3p_low allows
        // printing at low resolution only.
        const std::string user = passwordBytes(userPassword), owner = passwordBytes(ownerPassword);
        // Printing is the one right granted: no copying, changing, annotating, form filling or assembling.
        writer.setR3EncryptionParametersInsecure(user.c_str(), owner.c_str(), false, false, false, false, false,
                                                 false, qpdf_r3p_low);
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const std::exception& e) {
        // Any exception from qpdf comes out as one runtime_error with its reason after a fixed
        // prefix.
        throw std::runtime_error(std::string("The PDF document cannot be encrypted: ") + e.what());
    }
}

bool CreatePDF(const TReportInput& in, int iType, bool lb) {
    QString password;
    // Asks until a non-empty password is typed; cancelling returns false with nothing drawn.
    while (password.isEmpty()) {
        QString typed;
        if (!platform::dialogs().inputText(Mess(156), Mess(118), typed, true))
            return false;
        password = typed;
    }
    // Taken once, before drawing, and used as the creation date.
    const QDateTime created = QDateTime::currentDateTime();

    // Wrapped once; the same lines go to the conclusionWrapped callback, when set, and into both
    // layout runs.
    const QStringList conclusion = WrapPdfConclusion(in);
    if (in.conclusionWrapped)
        in.conclusionWrapped(conclusion);
    TPdfDrawnText drawn;
    // Drawn before the file dialog, so a drawing failure throws before the user is asked for a
    // file.
    const QByteArray plain = DrawPdfReport(in, conclusion, iType, lb, nullptr, &drawn);

    TFilterRestore restore;
    TReportSaveDialog& dlg = ReportSaveDialog();
    // The shared dialog is switched to PDF here; TFilterRestore sets it back to HTML.
    dlg.Filter = QStringLiteral("PDF|*.pdf");
    const QString chosen = dlg.Execute(in.exam);
    if (chosen.isEmpty())
        return false;
    const QString path = WithExtension(chosen, QStringLiteral(".pdf"));
    // The owner password comes from the installation settings, the user password from the dialog;
    // the result is false on every path.
    WriteReportFile(path, EncryptPdf(plain, password, platform::installSetting(platform::install::PdfOwnerPassword),
                                     created, drawn));
    return false;
}
