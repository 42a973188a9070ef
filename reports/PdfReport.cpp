#include "reports/PdfReport.h"

#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "platform/InstallSettings.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSet>
#include <QSaveFile>
#include <QTextLayout>
#include <QTimeZone>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <tuple>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

using namespace pdfbox;

namespace {

int ceilDiv(double v) { return int(std::ceil(v)); }

const QColor kWindow = Qt::white;
const QColor kLsa(0, 128, 255), kPsa(128, 255, 128), kLpv(255, 255, 128), kPpv(207, 113, 253), kAbd(255, 128, 128);
const QColor kHeaderGrey(225, 225, 225), kHeadingGrey(239, 239, 239);
const QColor kBlockBlue(0, 0, 255), kBlockRed(255, 0, 0), kBlockGreen(0, 128, 0);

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
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}

// ---- What each drawn glyph stands for -----------------------------------------------------------------

// The PostScript name of a font, the name the PDF writer gives the font in the document.
QByteArray postscriptName(const QRawFont& font) {
    const QByteArray t = font.fontTable("name");
    const auto u16 = [&](qsizetype at) {
        return at >= 0 && at + 2 <= t.size() ? int((uchar(t.at(at)) << 8) | uchar(t.at(at + 1))) : 0;
    };
    const int count = u16(2), strings = u16(4);
    for (int i = 0; i < count; ++i) {
        const qsizetype r = 6 + 12 * qsizetype(i);
        const int platform = u16(r), nameId = u16(r + 6), length = u16(r + 8), offset = u16(r + 10);
        if (nameId != 6 || strings + offset + length > t.size())
            continue;
        const QByteArray raw = t.mid(strings + offset, length);
        if (platform == 1)
            return raw;
        QByteArray ascii; // UTF-16 of the other platforms; the name is ASCII
        for (qsizetype k = 1; k < raw.size(); k += 2)
            ascii += raw.at(k);
        return ascii;
    }
    return {};
}

quint32 cmapGlyph(const QRawFont& font, const QString& character) {
    const QList<quint32> g = font.glyphIndexesForString(character);
    return g.size() == 1 ? g.first() : 0;
}

// @p layout as the one line a drawn text is, shaped as the painter shapes it.
void layOutOneLine(QTextLayout& layout) {
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

QList<QGlyphRun> shapedRuns(const QString& text, const QFont& font, QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    layOutOneLine(layout);
    return layout.glyphRuns();
}

// Gives the glyphs of one cluster (characters @p chars of @p text, glyphs @p glyphSlots) the characters they
// stand for: a glyph the font maps a character of the cluster to takes that character; a character drawn as
// the glyphs of its decomposition (Thai sara am as nikhahit and sara aa) leaves them their own; a run of the
// remaining characters that alone is drawn with one of the remaining glyphs goes to that glyph (a conjunct);
// then as many glyphs as characters left pair up in order (Thai marks moved over a tall letter), else what
// is left goes to the first glyph left (a letter with its dot below, a ligature, an emoji).
struct TSlot {
    const QRawFont* font;
    quint32 glyph;
    QString* text;
    qsizetype* cluster;
};
void assignCluster(const QString& text, const QList<qsizetype>& chars, std::vector<TSlot>& glyphSlots, const QFont& font,
                   QPaintDevice* device) {
    const auto character = [&](qsizetype at) { return text.mid(at, text.at(at).isHighSurrogate() ? 2 : 1); };
    std::vector<bool> taken(size_t(chars.size()), false), used(glyphSlots.size(), false);
    const auto take = [&](size_t slot, const QString& t) {
        *glyphSlots[slot].text = t;
        used[slot] = true;
    };
    for (size_t k = 0; k < glyphSlots.size(); ++k)
        for (qsizetype c = 0; c < chars.size(); ++c)
            if (!taken[size_t(c)] && cmapGlyph(*glyphSlots[k].font, character(chars[c])) == glyphSlots[k].glyph) {
                take(k, character(chars[c]));
                taken[size_t(c)] = true;
                break;
            }
    for (qsizetype c = 0; c < chars.size(); ++c) {
        const QString parts = taken[size_t(c)] ? QString() : character(chars[c]).normalized(QString::NormalizationForm_KD);
        if (parts.size() < 2 || parts == character(chars[c]))
            continue;
        std::vector<size_t> found;
        for (QChar part : parts)
            for (size_t k = 0; k < glyphSlots.size(); ++k)
                if (!used[k] && std::find(found.begin(), found.end(), k) == found.end() &&
                    cmapGlyph(*glyphSlots[k].font, QString(part)) == glyphSlots[k].glyph) {
                    found.push_back(k);
                    break;
                }
        if (found.size() != size_t(parts.size()))
            continue;
        for (size_t i = 0; i < found.size(); ++i)
            take(found[i], QString(parts.at(qsizetype(i))));
        taken[size_t(c)] = true;
    }
    QList<qsizetype> rest;
    for (qsizetype c = 0; c < chars.size(); ++c)
        if (!taken[size_t(c)])
            rest << chars[c];
    const auto unused = [&] { return std::count(used.begin(), used.end(), false); };
    for (bool progress = true; progress && !rest.isEmpty() && unused() > 1;) {
        progress = false;
        for (qsizetype length = rest.size(); length >= 1 && !progress; --length)
            for (qsizetype from = 0; from + length <= rest.size() && !progress; ++from) {
                QString part;
                for (qsizetype i = from; i < from + length; ++i)
                    part += character(rest[i]);
                const QList<QGlyphRun> alone = shapedRuns(part, font, device);
                if (alone.size() != 1 || alone.first().glyphIndexes().size() != 1)
                    continue;
                const quint32 g = alone.first().glyphIndexes().first();
                for (size_t k = 0; k < glyphSlots.size() && !progress; ++k)
                    if (!used[k] && glyphSlots[k].glyph == g && *glyphSlots[k].font == alone.first().rawFont()) {
                        take(k, part);
                        rest.remove(from, length);
                        progress = true;
                    }
            }
    }
    std::vector<size_t> free;
    for (size_t k = 0; k < glyphSlots.size(); ++k)
        if (!used[k])
            free.push_back(k);
    if (free.size() == size_t(rest.size())) { // as many glyphs as characters: marks moved each on its own
        for (size_t i = 0; i < free.size(); ++i)
            take(free[i], character(rest.at(qsizetype(i))));
        return;
    }
    QString left;
    for (qsizetype at : std::as_const(rest))
        left += character(at);
    if (!free.empty() && !left.isEmpty())
        take(free.front(), left);
}

// The glyphs that drawing @p text in @p font gives, font by font, each with the characters it stands for.
// Each glyph also gets the number of its cluster in @p clusterTexts, which receives the clusters' characters.
QList<TPdfDrawnGlyphs> drawnGlyphs(const QString& text, const QFont& font, QPaintDevice* device,
                                   QHash<QString, QByteArray>& names, QStringList& clusterTexts) {
    QTextLayout layout(text, font, device);
    layOutOneLine(layout);
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QList<TPdfDrawnGlyphs> out;
    for (const QGlyphRun& r : runs) {
        const QRawFont f = r.rawFont();
        const QString key = f.familyName() + QLatin1Char('|') + f.styleName() + QLatin1Char('|') +
                            QString::number(f.weight()) + QLatin1Char('|') + QString::number(int(f.style()));
        auto name = names.find(key);
        if (name == names.end())
            name = names.insert(key, postscriptName(f));
        const qsizetype n = r.glyphIndexes().size();
        out << TPdfDrawnGlyphs{f, *name, r.glyphIndexes(), QStringList(n), QList<qsizetype>(n, -1)};
    }
    // Most texts: one font, one glyph per character, each the glyph the font maps its character to.
    const QList<uint> ucs4 = text.toUcs4();
    if (out.size() == 1 && ucs4.size() == out.first().glyphs.size() &&
        out.first().font.glyphIndexesForString(text) == out.first().glyphs) {
        for (qsizetype i = 0; i < ucs4.size(); ++i) {
            out.first().texts[i] = QString::fromUcs4(reinterpret_cast<const char32_t*>(&ucs4.at(i)), 1);
            out.first().clusters[i] = clusterTexts.size();
            clusterTexts << out.first().texts[i];
        }
        return out;
    }
    // The clusters: the glyphs of a one-character range are those of its cluster, so characters and glyphs
    // that such ranges share form one cluster.
    using TPlace = std::tuple<quint32, qint64, qint64>;
    std::vector<std::map<TPlace, qsizetype>> places(size_t(runs.size()));
    std::vector<qsizetype> first(size_t(runs.size()) + 1, 0);
    for (qsizetype k = 0; k < runs.size(); ++k) {
        const QList<quint32> g = runs.at(k).glyphIndexes();
        const QList<QPointF> pos = runs.at(k).positions();
        for (qsizetype i = 0; i < g.size(); ++i)
            places[size_t(k)].emplace(TPlace{g.at(i), qRound64(pos.at(i).x() * 64), qRound64(pos.at(i).y() * 64)}, i);
        first[size_t(k) + 1] = first[size_t(k)] + g.size();
    }
    const qsizetype n = text.size();
    std::vector<qsizetype> parent(size_t(n + first.back()));
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](qsizetype x) {
        while (parent[size_t(x)] != x)
            x = parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
        return x;
    };
    const auto unite = [&](qsizetype a, qsizetype b) { parent[size_t(root(a))] = root(b); };
    for (qsizetype i = 0; i < n; ++i) {
        if (text.at(i).isLowSurrogate() && i > 0) {
            unite(i, i - 1);
            continue;
        }
        for (const QGlyphRun& part : layout.glyphRuns(int(i), 1)) {
            const auto k = std::find_if(runs.cbegin(), runs.cend(), [&](const QGlyphRun& r) { return r.rawFont() == part.rawFont(); }) - runs.cbegin();
            if (k == runs.size())
                continue;
            const QList<quint32> g = part.glyphIndexes();
            const QList<QPointF> pos = part.positions();
            for (qsizetype j = 0; j < g.size(); ++j)
                if (auto it = places[size_t(k)].find(TPlace{g.at(j), qRound64(pos.at(j).x() * 64), qRound64(pos.at(j).y() * 64)});
                    it != places[size_t(k)].end())
                    unite(i, n + first[size_t(k)] + it->second);
        }
    }
    std::map<qsizetype, std::pair<QList<qsizetype>, std::vector<TSlot>>> clusters;
    for (qsizetype i = 0; i < n; ++i)
        if (!text.at(i).isLowSurrogate() || i == 0)
            clusters[root(i)].first << i;
    for (qsizetype k = 0; k < out.size(); ++k)
        for (qsizetype i = 0; i < out.at(k).glyphs.size(); ++i)
            clusters[root(n + first[size_t(k)] + i)].second.push_back(
                TSlot{&out[k].font, out.at(k).glyphs.at(i), &out[k].texts[i], &out[k].clusters[i]});
    for (auto& [id, cluster] : clusters) {
        if (cluster.first.isEmpty() || cluster.second.empty())
            continue;
        assignCluster(text, cluster.first, cluster.second, font, device);
        QString characters;
        for (qsizetype at : std::as_const(cluster.first))
            characters += text.mid(at, text.at(at).isHighSurrogate() ? 2 : 1);
        for (TSlot& slot : cluster.second)
            *slot.cluster = clusterTexts.size();
        clusterTexts << characters;
    }
    return out;
}

// The page canvas: measures in the current font and, unless it only measures (the dry run that counts the
// pages), draws. Positions are the top-left corners of texts.
class TPdfCanvas final : public TTextMeasure {
public:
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
    double TH(const QString&) const { return m_fm.height(); }
    double TW(const QString& text) const { return TextWidth(text); }

    void text(double x, double y, const QString& s, bool opaque = true) {
        if (!m_painter)
            return;
        m_drawn.text += s + QLatin1Char('\n');
        for (const QString& family : m_font.families())
            if (!m_drawn.families.contains(family))
                m_drawn.families << family;
        if (opaque)
            m_painter->fillRect(QRectF(x, y, TW(s), TH(s)), m_brush);
        m_painter->setFont(m_font);
        m_painter->setPen(m_colour);
        m_painter->drawText(QPointF(x, y + m_fm.ascent()), s);
        m_drawn.glyphs << drawnGlyphs(s, m_font, m_metrics, m_names, m_drawn.clusters);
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
    QHash<QString, QByteArray> m_names; // PostScript names of the fonts met
};

// Wrapped texts by font and text: the counting run and the drawing run wrap the same texts alike.
using TWrapCache = QHash<QString, QStringList>;

// The smallest size a text is shrunk to so that it keeps to its place.
constexpr double kMinPoints = 5;
// Room kept between a text and the line or text that follows it.
constexpr double kPad = 2;
// Width the page footer keeps for the patient name beside the credit text.
constexpr double kFooterName = 150;

class TPdfLayout {
public:
    TPdfLayout(TPdfCanvas& c, const TReportInput& in, const QStringList& conclusion, int totalPages, TWrapCache& cache)
        : c(c), in(in), conclusion(conclusion), N(totalPages), wraps(cache) {}

    int run(int iType, bool lb) {
        header();
        strips(lb);
        if (iType == 1)
            variantOneBlock();
        y += 2 * R;
        pageEnd();
        tableHeader();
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
        f.dy = ascent - c.ascent();
        c.setFont(kept, c.fontColour());
        return f;
    }

    void box(double top) {
        c.line(Left, top, Right, top);
        c.line(Left, top + R, Right, top + R);
        c.line(Left, top, Left, top + R);
        c.line(Right, top, Right, top + R);
    }
    void separator(double x) { c.line(x, y, x, y + R); }

    void header() {
        const QRect logo = PdfLogoRect(in.logoSize.isValid() ? in.logoSize : in.logo.size());
        const int w = logo.isEmpty() ? 0 : logo.width();
        const int L = logo.isEmpty() ? Left + ceilDiv((LogoBox - 0) / 2.0) : logo.left();
        c.image(logo, in.logo);
        const double X = L + w + E;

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
        const QString name = drawnLines(in.exam.PatientName).join(QLatin1Char(' '));
        const double room = Right - X;
        QStringList lines;
        double step = 0;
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
        double ty = Top + LogoBox - step * double(lines.size());
        for (const QString& line : std::as_const(lines)) {
            c.text(X, ty, line);
            ty += step;
        }
    }

    void strips(bool lb) {
        const TCurrentExam& e = in.exam;
        y = Top + 204;
        c.setFont(font(9));
        const double K = c.TH(QStringLiteral("Qq")) + G;
        const double ty = y + R - K;
        box(y);
        const int cw = ceilDiv(Right / 7.0);
        const QStringList cells = {
            Mess(28) + (e.Sex == 1 ? Mess(3) : Mess(2)),      Mess(10) + ReportNumberText(e.Age),
            Mess(11) + ReportWeightText(e.Weight, lb),        Mess(12) + ReportNumberText(e.Pulse),
            Mess(13) + ReportNumberText(e.Breath),            Mess(29) + ReportNumberText(e.AtD)};
        double x = Left;
        for (int i = 0; i < 6; ++i) {
            fitted(x + E, ty, (i < 5 ? x + cw : Right) - x - E - kPad, cells.at(i), false);
            if (i < 5) {
                x += cw;
                separator(x);
            }
        }

        y += R;
        const double tty = y + R - K;
        x = Left;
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
        fitted(Left + 5 * cw + E, tty, Right - cw - (Left + 5 * cw) - E - kPad,
               ReportNumberText(e.LSA + e.PSA + e.LPV + e.PPV + e.ABD), false);
        separator(Right - cw);
        fitted(Right - cw + E, tty, cw - E - kPad, Mess(19) + e.Stab, false);
        c.line(Left, y, Right, y);
        c.line(Left, y + R, Right, y + R);
        c.line(Right, y, Right, y + R);
        c.setBrush(kWindow);
    }

    // @p text wrapped to @p width in the current font.
    QStringList wrapped(const QString& text, int width) {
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

    void textLine(const QString& text, double step) {
        pageEnd();
        fitted(Left, y, Right - Left, text);
        y += step;
    }

    void conclusionLines() {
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
        fitted(Right - 278, ty, 70 - 2 - kPad, row[rescol::Norm]);
        c.setFont(font(8));

        const TResultStatus status = RowStatus(row);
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
        if (Bottom - 2 * R < y) {
            footer();
            c.newPage();
            ++p;
            y = Top;
        }
    }

    // The footer of the current page; the drawing font and brush stay as they were.
    void footer() {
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
        const TFit credit = fit(Right - Left - pageWidth - std::min(nameWidth, kFooterName) - E, Mess(31));
        {
            const QFont kept = c.font();
            c.setFont(credit.font);
            c.text(Right - credit.width, Bottom - K + credit.dy, credit.text);
            c.setFont(kept);
        }
        const double nameRoom = Right - Left - credit.width - E - pageWidth;
        c.text(Left, Bottom - K, (nameWidth <= nameRoom ? name : c.elided(name, nameRoom)) + page);
        c.setFont(keptFont, keptColour);
        c.setBrush(keptBrush);
    }

    TPdfCanvas& c;
    const TReportInput& in;
    const QStringList& conclusion;
    const int N;
    TWrapCache& wraps;
    double y = Top;
    int p = 1;
};

QPdfWriter* setUpWriter(QPdfWriter& w) {
    w.setResolution(96);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    w.setCreator(QStringLiteral("VORNA"));
    return &w;
}

std::string passwordBytes(const QString& password) {
    const std::string utf8 = password.toStdString();
    std::string pdfDoc;
    return QUtil::utf8_to_pdf_doc(utf8, pdfDoc) ? pdfDoc : utf8;
}

std::string pdfDate(const QDateTime& t) {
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
    ~TFilterRestore() { ReportSaveDialog().Filter = QStringLiteral("HTML|*.html"); }
};

// ---- The fonts' text layer --------------------------------------------------------------------------

// A ToUnicode map as the PDF writer writes it: the code space and, per glyph code, the text it stands for.
struct TToUnicode {
    std::string codespace; // the ranges between "begincodespacerange" and "endcodespacerange"
    int codespaceRanges = 0;
    std::vector<std::pair<std::string, QString>> entries; // glyph code (hex digits), text
};

QString utf16FromHex(const std::string& hex) {
    QString s;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4)
        s += QChar(char16_t(std::stoul(hex.substr(i, 4), nullptr, 16)));
    return s;
}

std::string hexFromUtf16(const QString& s) {
    std::string out;
    for (QChar c : s)
        out += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().toStdString();
    return out;
}

// The hex code @p hex plus @p n, in as many digits.
std::string hexPlus(const std::string& hex, unsigned long n) {
    const unsigned long v = std::stoul(hex, nullptr, 16) + n;
    return QStringLiteral("%1").arg(v, int(hex.size()), 16, QLatin1Char('0')).toUpper().toStdString();
}

// Reads the code space, "bfchar" and "bfrange" sections of a CMap; false for anything else that carries
// mappings (then the map is left as it is).
bool parseToUnicode(const std::string& cmap, TToUnicode& out) {
    std::vector<std::string> tokens;
    for (size_t i = 0; i < cmap.size();) {
        const char c = cmap[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '%') {
            i = cmap.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if ((c == '<' || c == '>') && i + 1 < cmap.size() && cmap[i + 1] == c) {
            tokens.emplace_back(2, c); // a dictionary's brackets
            i += 2;
        } else if (c == '<') {
            const size_t end = cmap.find('>', i);
            if (end == std::string::npos)
                return false;
            std::string hex;
            for (size_t k = i + 1; k < end; ++k)
                if (std::isxdigit(static_cast<unsigned char>(cmap[k])))
                    hex += char(std::toupper(static_cast<unsigned char>(cmap[k])));
            tokens.push_back("<" + hex);
            i = end + 1;
        } else if (c == '[' || c == ']') {
            tokens.emplace_back(1, c);
            ++i;
        } else if (c == '(') {
            const size_t end = cmap.find(')', i);
            i = end == std::string::npos ? cmap.size() : end + 1;
            tokens.emplace_back("()");
        } else {
            size_t end = i + 1;
            while (end < cmap.size() && !std::isspace(static_cast<unsigned char>(cmap[end])) &&
                   std::string("<>[]()/%").find(cmap[end]) == std::string::npos)
                ++end;
            tokens.push_back(cmap.substr(i, end - i));
            i = end;
        }
    }
    const auto hex = [&](size_t k) { return k < tokens.size() && tokens[k].size() > 1 && tokens[k][0] == '<'; };
    for (size_t k = 0; k < tokens.size(); ++k) {
        const std::string& t = tokens[k];
        if (t == "begincodespacerange") {
            int ends = 0; // each range has two
            for (++k; k < tokens.size() && tokens[k] != "endcodespacerange"; ++k)
                if (hex(k))
                    out.codespace += "<" + tokens[k].substr(1) + (++ends % 2 == 0 ? ">\n" : "> ");
            out.codespaceRanges += ends / 2;
        } else if (t == "beginbfchar") {
            for (++k; k + 1 < tokens.size() && tokens[k] != "endbfchar"; k += 2) {
                if (!hex(k) || !hex(k + 1))
                    return false;
                out.entries.emplace_back(tokens[k].substr(1), utf16FromHex(tokens[k + 1].substr(1)));
            }
        } else if (t == "beginbfrange") {
            for (++k; k + 2 < tokens.size() && tokens[k] != "endbfrange";) {
                if (!hex(k) || !hex(k + 1))
                    return false;
                const std::string lo = tokens[k].substr(1);
                const unsigned long n = std::stoul(tokens[k + 1].substr(1), nullptr, 16) - std::stoul(lo, nullptr, 16);
                if (n > 0xFFFF)
                    return false;
                if (tokens[k + 2] == "[") {
                    k += 3;
                    for (unsigned long i = 0; k < tokens.size() && tokens[k] != "]"; ++k, ++i) {
                        if (!hex(k))
                            return false;
                        out.entries.emplace_back(hexPlus(lo, i), utf16FromHex(tokens[k].substr(1)));
                    }
                    ++k;
                } else {
                    if (!hex(k + 2))
                        return false;
                    QString text = utf16FromHex(tokens[k + 2].substr(1));
                    for (unsigned long i = 0; i <= n && !text.isEmpty(); ++i) {
                        out.entries.emplace_back(hexPlus(lo, i), text);
                        text.back() = QChar(char16_t(text.back().unicode() + 1));
                    }
                    k += 3;
                }
            }
        } else if (t == "begincidchar" || t == "begincidrange" || t == "usecmap") {
            return false;
        }
    }
    return out.codespaceRanges > 0;
}

std::string writeToUnicode(const TToUnicode& map) {
    std::string s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n" +
                    std::to_string(map.codespaceRanges) + " begincodespacerange\n" + map.codespace +
                    "endcodespacerange\n";
    for (size_t from = 0; from < map.entries.size(); from += 100) { // at most 100 entries a section
        const size_t to = std::min(map.entries.size(), from + 100);
        s += std::to_string(to - from) + " beginbfchar\n";
        for (size_t i = from; i < to; ++i)
            s += "<" + map.entries[i].first + "> <" + hexFromUtf16(map.entries[i].second) + ">\n";
        s += "endbfchar\n";
    }
    return s + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// Which drawn text a glyph name stands for. A name that is itself drawn stays. One that is not stands for
// the drawn character a report font draws with the same glyph, or else, for a ligature (ﬁ), for the drawn
// letters it joins. Empty: the name stays.
class TDrawnCharacters {
public:
    explicit TDrawnCharacters(const TPdfDrawnText& drawn) : m_families(drawn.families) {
        for (char32_t u : drawn.text.toUcs4())
            m_drawn.insert(u);
    }

    const QSet<char32_t>& drawn() const { return m_drawn; }

    QString standsFor(char32_t u) {
        if (m_drawn.contains(u))
            return {};
        if (m_fonts.empty())
            loadFonts();
        for (const TFont& f : m_fonts) {
            const quint32 g = glyph(f.font, u);
            if (g != 0)
                if (auto it = f.drawnByGlyph.constFind(g); it != f.drawnByGlyph.cend())
                    return QString::fromUcs4(&it.value(), 1);
        }
        if (QChar::decompositionTag(u) == QChar::Compat) {
            const QString letters = QChar::decomposition(u);
            const QList<uint> ucs4 = letters.toUcs4();
            if (std::all_of(ucs4.cbegin(), ucs4.cend(), [this](uint c) { return m_drawn.contains(c); }))
                return letters;
        }
        return {};
    }

private:
    struct TFont {
        QRawFont font;
        QHash<quint32, char32_t> drawnByGlyph;
    };
    static quint32 glyph(const QRawFont& f, char32_t u) {
        return f.glyphIndexesForString(QString::fromUcs4(&u, 1)).value(0);
    }
    void loadFonts() {
        for (const QString& family : std::as_const(m_families))
            for (bool bold : {false, true}) {
                QFont qf(family);
                qf.setBold(bold);
                TFont f{QRawFont::fromFont(qf), {}};
                if (!f.font.isValid())
                    continue;
                for (char32_t u : std::as_const(m_drawn))
                    if (const quint32 g = glyph(f.font, u); g != 0)
                        f.drawnByGlyph.insert(g, u);
                m_fonts.push_back(std::move(f));
            }
    }
    QStringList m_families;
    QSet<char32_t> m_drawn;
    std::vector<TFont> m_fonts;
};

// The PostScript name of a PDF font, without the tag of its subset.
QByteArray fontName(QPDFObjectHandle font) {
    if (!font.isDictionary() || !font.getKey("/BaseFont").isName())
        return {};
    std::string name = font.getKey("/BaseFont").getName().substr(1);
    if (name.find('+') == 6)
        name.erase(0, 7);
    return QByteArray::fromStdString(name);
}

// The glyphs a font drew in the order the PDF writer numbers them (glyph 0 first, then each glyph at its
// first use), with the characters each stands for.
struct TFontGlyphs {
    QRawFont font;
    QList<quint32> codes{0};
    QSet<quint32> seen{0};
    QHash<quint32, QString> texts;
};

QHash<QByteArray, TFontGlyphs> glyphsByFont(const TPdfDrawnText& drawn) {
    QHash<QByteArray, TFontGlyphs> fonts;
    for (const TPdfDrawnGlyphs& run : drawn.glyphs) {
        TFontGlyphs& f = fonts[run.postscriptName];
        if (!f.font.isValid())
            f.font = run.font;
        for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
            const quint32 g = run.glyphs.at(i);
            if (!f.seen.contains(g)) {
                f.seen.insert(g);
                f.codes << g;
            }
            if (!run.texts.at(i).isEmpty() && !f.texts.contains(g))
                f.texts.insert(g, run.texts.at(i));
        }
    }
    return fonts;
}

// Gives each glyph code of @p map the characters its glyph was drawn for, when the map's names agree with
// the glyphs numbered as drawn (else the drawn glyphs are not this font's, and nothing is changed). Returns
// the codes given their characters.
std::optional<QSet<unsigned long>> mapDrawnGlyphs(TToUnicode& map, const TFontGlyphs& f,
                                                  const QSet<char32_t>& drawnCharacters) {
    std::map<unsigned long, size_t> entryOf;
    for (size_t i = 0; i < map.entries.size(); ++i) {
        const unsigned long code = std::stoul(map.entries[i].first, nullptr, 16);
        entryOf.emplace(code, i);
        const QList<uint> ucs4 = map.entries[i].second.toUcs4();
        // Codes past the drawn glyphs are the parts of composite glyphs.
        if (code < unsigned(f.codes.size()) && ucs4.size() == 1 && ucs4.first() != 0 &&
            cmapGlyph(f.font, map.entries[i].second) != f.codes.at(qsizetype(code)))
            return std::nullopt;
    }
    QSet<unsigned long> mapped;
    for (qsizetype code = 1; code < f.codes.size(); ++code) {
        const QString text = f.texts.value(f.codes.at(code));
        if (text.isEmpty())
            continue;
        mapped.insert(unsigned(code));
        if (auto it = entryOf.find(unsigned(code)); it != entryOf.end()) {
            QString& name = map.entries[it->second].second;
            const QList<uint> ucs4 = name.toUcs4();
            // A name that is itself drawn stays (one glyph for two drawn look-alikes: either is right).
            if (!(ucs4.size() == 1 && drawnCharacters.contains(ucs4.first())))
                name = text;
        } else {
            map.entries.emplace_back(QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper().toStdString(), text);
        }
    }
    return mapped;
}

// The names of a font's glyph codes after the mend, for a font whose codes are known to be its drawn glyphs.
using TFinalNames = QHash<QByteArray, QHash<unsigned long, QString>>;

// Puts each glyph name of the fonts' ToUnicode maps back to the drawn characters of its glyph.
TFinalNames mendTextLayer(QPDF& pdf, const TPdfDrawnText& drawn, const QHash<QByteArray, TFontGlyphs>& fonts) {
    TFinalNames finalNames;
    if (drawn.text.isEmpty())
        return finalNames;
    TDrawnCharacters characters(drawn);
    for (QPDFObjectHandle& font : pdf.getAllObjects()) {
        if (!font.isDictionary() || !font.getKey("/ToUnicode").isStream())
            continue;
        QPDFObjectHandle stream = font.getKey("/ToUnicode");
        const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
        TToUnicode map;
        try {
            if (!parseToUnicode(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), map))
                continue;
        } catch (const std::logic_error&) { // a code too long for a number: not a map of this writer
            continue;
        }
        if (!std::all_of(map.entries.cbegin(), map.entries.cend(),
                         [](const auto& e) { return !e.first.empty() && e.first.size() <= 8; }))
            continue;
        QSet<unsigned long> mapped;
        const QByteArray name = fontName(font);
        std::optional<QSet<unsigned long>> known;
        if (auto f = fonts.constFind(name); f != fonts.cend() && !name.isEmpty())
            known = mapDrawnGlyphs(map, *f, characters.drawn());
        if (known)
            mapped = *known;
        bool changed = !mapped.isEmpty();
        std::stable_sort(map.entries.begin(), map.entries.end(), [](const auto& a, const auto& b) {
            return std::stoul(a.first, nullptr, 16) < std::stoul(b.first, nullptr, 16);
        });
        for (auto& [code, text] : map.entries) {
            if (mapped.contains(std::stoul(code, nullptr, 16)))
                continue;
            const QList<uint> ucs4 = text.toUcs4();
            if (ucs4.size() != 1)
                continue;
            if (const QString drawnText = characters.standsFor(ucs4.first()); !drawnText.isEmpty()) {
                text = drawnText;
                changed = true;
            }
        }
        if (changed)
            stream.replaceStreamData(writeToUnicode(map), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        if (known) {
            QHash<unsigned long, QString>& names = finalNames[name];
            for (const auto& [code, text] : map.entries)
                names.insert(std::stoul(code, nullptr, 16), text);
        }
    }
    return finalNames;
}

// Marks each cluster whose glyph names, read in the order drawn, do not give back its characters (Thai sara
// am drawn as nikhahit and sara aa after a tone mark, a Devanagari vowel sign drawn before its consonant)
// with its characters as the text it stands for (a marked-content span with an ActualText). The page content
// is changed only when every glyph shown is the drawn glyph expected at that place.
class TActualTexts final : public QPDFObjectHandle::TokenFilter {
public:
    TActualTexts(const TPdfDrawnText& drawn, const QHash<QByteArray, TFontGlyphs>& fonts, const TFinalNames& names)
        : m_drawn(drawn) {
        for (auto f = fonts.cbegin(); f != fonts.cend(); ++f) {
            if (!names.contains(f.key()))
                continue;
            TFont& font = m_fonts[f.key()];
            for (qsizetype code = 0; code < f->codes.size(); ++code)
                font.codeOf.insert(f->codes.at(code), unsigned(code));
        }
        const qsizetype n = drawn.clusters.size();
        m_glyphCount.assign(size_t(n), 0);
        std::vector<QString> read(static_cast<size_t>(n));
        std::vector<QByteArray> fontOf(static_cast<size_t>(n));
        std::vector<bool> oneFont(size_t(n), true);
        for (const TPdfDrawnGlyphs& run : drawn.glyphs) {
            auto font = m_fonts.find(run.postscriptName);
            for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
                const qsizetype c = run.clusters.value(i, -1);
                if (font != m_fonts.end())
                    font->shown.push_back({run.glyphs.at(i), c});
                if (c < 0 || c >= n)
                    continue;
                if (font == m_fonts.end() || (!fontOf[size_t(c)].isEmpty() && fontOf[size_t(c)] != run.postscriptName))
                    oneFont[size_t(c)] = false;
                fontOf[size_t(c)] = run.postscriptName;
                ++m_glyphCount[size_t(c)];
                if (font != m_fonts.end())
                    read[size_t(c)] += names.value(run.postscriptName).value(font->codeOf.value(run.glyphs.at(i)));
            }
        }
        m_marked.assign(size_t(n), false);
        for (qsizetype c = 0; c < n; ++c)
            if (oneFont[size_t(c)] && !drawn.clusters.at(c).isEmpty() && read[size_t(c)] != drawn.clusters.at(c)) {
                m_marked[size_t(c)] = true;
                m_any = true;
            }
    }

    bool any() const { return m_any; }
    bool failed() const { return m_failed; }
    /// The page whose content is filtered next (its font resources).
    void setPage(QPDFPageObjectHelper& page) {
        m_resources = page.getAttribute("/Resources", false).getKey("/Font");
        m_font = nullptr;
    }
    /// Every drawn glyph met in the content, and no span left open.
    bool complete() const {
        return !m_failed && m_open < 0 &&
               std::all_of(m_fonts.cbegin(), m_fonts.cend(), [](const TFont& f) { return f.next == f.shown.size(); });
    }

    void handleToken(const QPDFTokenizer::Token& token) override {
        if (token.getType() != QPDFTokenizer::tt_word && token.getType() != QPDFTokenizer::tt_eof) {
            m_operands.push_back(token);
            return;
        }
        const std::string op = token.getType() == QPDFTokenizer::tt_word ? token.getValue() : std::string();
        std::string before, after;
        if (op == "Tf") {
            m_font = nullptr;
            for (const QPDFTokenizer::Token& t : m_operands)
                if (t.getType() == QPDFTokenizer::tt_name && m_resources.isDictionary())
                    if (auto f = m_fonts.find(fontName(m_resources.getKey(t.getValue()))); f != m_fonts.end())
                        m_font = &*f;
        } else if (op == "Tj" && m_font) {
            const QPDFTokenizer::Token* string = nullptr;
            for (const QPDFTokenizer::Token& t : m_operands)
                if (t.getType() == QPDFTokenizer::tt_string)
                    string = &t;
            if (!string) {
                m_failed = true;
            } else {
                const std::string& bytes = string->getValue();
                for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                    const unsigned code = (unsigned(uchar(bytes[i])) << 8) | uchar(bytes[i + 1]);
                    if (m_font->next >= m_font->shown.size() ||
                        m_font->codeOf.value(m_font->shown[m_font->next].first, ~0u) != code) {
                        m_failed = true;
                        break;
                    }
                    const qsizetype c = m_font->shown[m_font->next++].second;
                    const bool marked = c >= 0 && m_marked[size_t(c)];
                    if (marked && bytes.size() != 2) // a span cannot start or end inside a string
                        m_failed = true;
                    if (marked && m_open < 0) {
                        m_open = c;
                        m_left = m_glyphCount[size_t(c)];
                        before = "/Span <</ActualText <FEFF" + hexFromUtf16(m_drawn.clusters.at(c)) + ">>> BDC\n";
                    } else if (m_open >= 0 && c != m_open) {
                        m_failed = true;
                    }
                    if (m_open >= 0 && --m_left == 0) {
                        m_open = -1;
                        after = "\nEMC";
                    }
                }
            }
        } else if (m_open >= 0 && op != "Td" && op != "TD" && op != "Tm") {
            m_failed = true; // a span stays inside one text object and one graphics state
        }
        write(before);
        for (const QPDFTokenizer::Token& t : m_operands)
            writeToken(t);
        m_operands.clear();
        writeToken(token);
        write(after);
    }

private:
    struct TFont {
        QHash<quint32, unsigned> codeOf;
        std::vector<std::pair<quint32, qsizetype>> shown; // glyph, cluster, in drawing order
        size_t next = 0;
    };
    const TPdfDrawnText& m_drawn;
    QHash<QByteArray, TFont> m_fonts;
    std::vector<int> m_glyphCount;
    std::vector<bool> m_marked;
    bool m_any = false, m_failed = false;
    QPDFObjectHandle m_resources;
    TFont* m_font = nullptr;
    std::vector<QPDFTokenizer::Token> m_operands;
    qsizetype m_open = -1;
    int m_left = 0;
};

void markActualTexts(QPDF& pdf, const TPdfDrawnText& drawn, const QHash<QByteArray, TFontGlyphs>& fonts,
                     const TFinalNames& names) {
    TActualTexts filter(drawn, fonts, names);
    if (!filter.any())
        return;
    std::vector<std::pair<QPDFPageObjectHelper, std::string>> pages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        Pl_Buffer out("page");
        filter.setPage(page);
        page.filterContents(&filter, &out);
        if (filter.failed())
            return;
        const std::shared_ptr<Buffer> content = out.getBufferSharedPointer();
        pages.emplace_back(page, std::string(reinterpret_cast<const char*>(content->getBuffer()), content->getSize()));
    }
    if (!filter.complete())
        return;
    for (auto& [page, content] : pages)
        page.getObjectHandle().replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
}

} // namespace

qsizetype PdfFirstGridRow(const QList<TResultRow>& grid) {
    const bool summaryHeading =
        !grid.isEmpty() && IsHeadingRow(grid.first()) && grid.first()[rescol::Name].trimmed().isEmpty();
    return summaryHeading ? 1 : 0;
}

QRect PdfLogoRect(const QSize& shown) {
    const int W = shown.width(), H = shown.height();
    if (W <= 0 || H <= 0)
        return {};
    const double s = std::max(W, H) / double(LogoBox);
    const int h = ceilDiv(H / s), w = ceilDiv(W / s);
    return {Left + ceilDiv((LogoBox - w) / 2.0), Top + ceilDiv((LogoBox - h) / 2.0), w, h};
}

QStringList ReportFontFamilies(const QString& name) {
    QStringList f{name};
    // Chinese and Japanese share code points but not glyph forms: the language in force goes first.
    const QStringList cjk = CurLang == 23 ? QStringList{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans CJK SC")}
                                          : QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP")};
    for (const QString& fallback : QStringList{QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")} + cjk)
        if (!f.contains(fallback, Qt::CaseInsensitive))
            f << fallback;
    return f;
}

QStringList WrapPdfConclusion(const TReportInput& in) {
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
            TPdfCanvas dry(&w, nullptr, &w);
            total = TPdfLayout(dry, in, conclusion, 0, wraps).run(iType, lb);
        }
        QPainter painter(&w);
        if (!painter.isActive())
            throw std::runtime_error("The PDF document cannot be drawn.");
        TPdfCanvas canvas(&w, &painter, &w);
        TPdfLayout(canvas, in, conclusion, total, wraps).run(iType, lb);
        painter.end();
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
        const QHash<QByteArray, TFontGlyphs> fonts = glyphsByFont(drawn);
        markActualTexts(pdf, drawn, fonts, mendTextLayer(pdf, drawn, fonts));
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString("Sarvelton LTD"));
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString("VORNA"));
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(pdfDate(created)));

        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        const std::string user = passwordBytes(userPassword), owner = passwordBytes(ownerPassword);
        // Printing is the one right granted: no copying, changing, annotating, form filling or assembling.
        writer.setR3EncryptionParametersInsecure(user.c_str(), owner.c_str(), false, false, false, false, false,
                                                 false, qpdf_r3p_low);
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("The PDF document cannot be encrypted: ") + e.what());
    }
}

bool CreatePDF(const TReportInput& in, int iType, bool lb) {
    QString password;
    while (password.isEmpty()) {
        QString typed;
        if (!platform::dialogs().inputText(Mess(156), Mess(118), typed, true))
            return false;
        password = typed;
    }
    const QDateTime created = QDateTime::currentDateTime();

    const QStringList conclusion = WrapPdfConclusion(in);
    if (in.conclusionWrapped)
        in.conclusionWrapped(conclusion);
    TPdfDrawnText drawn;
    const QByteArray plain = DrawPdfReport(in, conclusion, iType, lb, nullptr, &drawn);

    TFilterRestore restore;
    TReportSaveDialog& dlg = ReportSaveDialog();
    dlg.Filter = QStringLiteral("PDF|*.pdf");
    const QString chosen = dlg.Execute(ReportFileName(in.exam));
    if (chosen.isEmpty())
        return false;
    const QString path = WithExtension(chosen, QStringLiteral(".pdf"));
    const QByteArray bytes =
        EncryptPdf(plain, password, platform::installSetting(platform::install::PdfOwnerPassword), created, drawn);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()).toStdString());
    return false;
}
