#include "reports/PdfTextLayer.h"

#include "platform/TextLimit.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <algorithm>
#include <cctype>
#include <limits>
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

namespace {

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

// The glyphs of a text drawn as one line, each with the characters it stands for. Characters and glyphs
// form clusters: the glyphs of a one-character range are those of its cluster, so characters and glyphs that
// such ranges share form one cluster, and a glyph no character claims belongs to the glyph before it.
struct TShaped {
    QList<QGlyphRun> runs;
    double ascent = 0;
    QList<QStringList> texts;             // per run and glyph: the characters it stands for
    QList<QList<qsizetype>> clusterOf;    // per run and glyph: its cluster, in reading order
    QList<QString> clusterTexts;          // the characters of each cluster
};

TShaped shape(const QString& text, const QFont& font, QPaintDevice* device) {
    TShaped s;
    QTextLayout layout(text, font, device);
    layOutOneLine(layout);
    s.runs = layout.glyphRuns();
    s.ascent = layout.lineCount() > 0 ? layout.lineAt(0).ascent() : 0;
    for (const QGlyphRun& r : std::as_const(s.runs)) {
        s.texts << QStringList(r.glyphIndexes().size());
        s.clusterOf << QList<qsizetype>(r.glyphIndexes().size(), -1);
    }
    // The characters of one grapheme (a letter with its marks, a joined emoji, a flag) are one cluster, by
    // the same rules as every cut of a text (the platform's grapheme finder loses its way after Thai).
    std::vector<bool> graphemeStart(size_t(text.size()) + 1, true);
    for (qsizetype at = 1; at < text.size(); ++at)
        graphemeStart[size_t(at)] = platform::isClusterBoundary(text, at);
    const auto singleCodePoints = [&] {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (graphemeStart[size_t(i)] == text.at(i).isLowSurrogate())
                return false;
        return true;
    };
    // Most texts: one font, one glyph per character, each the glyph the font maps its character to.
    const QList<uint> ucs4 = text.toUcs4();
    if (s.runs.size() == 1 && ucs4.size() == s.runs.first().glyphIndexes().size() && singleCodePoints() &&
        s.runs.first().rawFont().glyphIndexesForString(text) == s.runs.first().glyphIndexes()) {
        for (qsizetype i = 0; i < ucs4.size(); ++i) {
            s.texts[0][i] = QString::fromUcs4(reinterpret_cast<const char32_t*>(&ucs4.at(i)), 1);
            s.clusterOf[0][i] = i;
            s.clusterTexts << s.texts[0][i];
        }
        return s;
    }
    using TPlace = std::tuple<quint32, qint64, qint64>;
    std::vector<std::map<TPlace, qsizetype>> places(size_t(s.runs.size()));
    std::vector<qsizetype> first(size_t(s.runs.size()) + 1, 0);
    for (qsizetype k = 0; k < s.runs.size(); ++k) {
        const QList<quint32> g = s.runs.at(k).glyphIndexes();
        const QList<QPointF> pos = s.runs.at(k).positions();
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
    std::vector<bool> claimed(size_t(first.back()), false);
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && !graphemeStart[size_t(i)])
            unite(i, i - 1);
        if (text.at(i).isLowSurrogate() && i > 0)
            continue;
        for (const QGlyphRun& part : layout.glyphRuns(int(i), 1)) {
            const auto k = std::find_if(s.runs.cbegin(), s.runs.cend(), [&](const QGlyphRun& r) {
                               return r.rawFont() == part.rawFont();
                           }) - s.runs.cbegin();
            // Right-to-left glyphs go by their place on the line: the ranges give them wrong positions.
            if (k == s.runs.size() || part.isRightToLeft())
                continue;
            const QList<quint32> g = part.glyphIndexes();
            const QList<QPointF> pos = part.positions();
            for (qsizetype j = 0; j < g.size(); ++j)
                if (auto it = places[size_t(k)].find(TPlace{g.at(j), qRound64(pos.at(j).x() * 64), qRound64(pos.at(j).y() * 64)});
                    it != places[size_t(k)].end()) {
                    unite(i, n + first[size_t(k)] + it->second);
                    claimed[size_t(first[size_t(k)] + it->second)] = true;
                }
        }
    }
    // A glyph no character range gave back goes to the grapheme it stands in on the line, one without glyphs
    // first, else to the glyph before it.
    const QTextLine line = layout.lineAt(0);
    std::vector<std::pair<double, double>> place(static_cast<size_t>(n));
    for (qsizetype c = 0, start = 0; c <= n; ++c) {
        if (c < n && (c == 0 || !graphemeStart[size_t(c)]))
            continue;
        const double a = line.cursorToX(int(start)), b = line.cursorToX(int(c));
        for (qsizetype i = start; i < c; ++i)
            place[size_t(i)] = {std::min(a, b), std::max(a, b)};
        start = c;
    }
    const auto hasGlyph = [&](qsizetype c) {
        for (qsizetype g = 0; g < first.back(); ++g)
            if (claimed[size_t(g)] && root(n + g) == root(c))
                return true;
        return false;
    };
    for (qsizetype k = 0; k < s.runs.size(); ++k) {
        const QList<QPointF> pos = s.runs.at(k).positions();
        const QList<QPointF> advances = s.runs.at(k).rawFont().advancesForGlyphIndexes(s.runs.at(k).glyphIndexes());
        for (qsizetype i = 0; i < pos.size(); ++i) {
            const qsizetype g = first[size_t(k)] + i;
            if (claimed[size_t(g)])
                continue;
            const double centre = pos.at(i).x() + advances.value(i).x() / 2;
            qsizetype owner = -1;
            for (bool anyGrapheme : {false, true})
                for (qsizetype c = 0; c < n && owner < 0; ++c)
                    if (place[size_t(c)].first - 0.5 <= centre && centre <= place[size_t(c)].second + 0.5 &&
                        (anyGrapheme || !hasGlyph(c)))
                        owner = c;
            if (owner >= 0)
                unite(n + g, owner);
            else if (i > 0)
                unite(n + g, n + g - 1);
            claimed[size_t(g)] = true;
        }
    }
    // A character left without a glyph (one of a ligature, a control) goes with the one before it.
    for (qsizetype c = 0; c < n; ++c)
        if (!text.at(c).isLowSurrogate() && !hasGlyph(c)) {
            qsizetype to = c - 1;
            while (to > 0 && text.at(to).isLowSurrogate())
                --to;
            if (to >= 0)
                unite(c, to);
        }
    // Clusters in reading order: by their first character; glyphs no character reaches come last.
    std::map<qsizetype, std::pair<QList<qsizetype>, std::vector<TSlot>>> clusters;
    for (qsizetype i = 0; i < n; ++i)
        if (!text.at(i).isLowSurrogate() || i == 0)
            clusters[root(i)].first << i;
    std::vector<QRawFont> fonts;
    for (const QGlyphRun& r : std::as_const(s.runs))
        fonts.push_back(r.rawFont());
    for (qsizetype k = 0; k < s.runs.size(); ++k)
        for (qsizetype i = 0; i < s.runs.at(k).glyphIndexes().size(); ++i)
            clusters[root(n + first[size_t(k)] + i)].second.push_back(
                TSlot{&fonts[size_t(k)], s.runs.at(k).glyphIndexes().at(i), &s.texts[k][i], &s.clusterOf[k][i]});
    std::vector<std::pair<qsizetype, decltype(clusters)::mapped_type*>> ordered;
    for (auto& [id, cluster] : clusters)
        if (!cluster.second.empty())
            ordered.emplace_back(cluster.first.isEmpty() ? n : cluster.first.first(), &cluster);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [at, cluster] : ordered) {
        if (!cluster->first.isEmpty())
            assignCluster(text, cluster->first, cluster->second, font, device);
        QString characters;
        for (qsizetype c : std::as_const(cluster->first))
            characters += text.mid(c, text.at(c).isHighSurrogate() ? 2 : 1);
        for (TSlot& slot : cluster->second)
            *slot.cluster = s.clusterTexts.size();
        s.clusterTexts << characters;
    }
    return s;
}

// A right-to-left word is given in the order its characters stand on the line, left to right: readers take
// the characters of a span as standing across it in that order and turn right-to-left stretches back into
// reading order themselves.
QString asOnTheLine(const QString& logical) {
    QList<uint> ucs4 = logical.toUcs4();
    std::reverse(ucs4.begin(), ucs4.end());
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()), ucs4.size());
}

QByteArray fontKey(const QRawFont& f, TPdfDrawnText& drawn) {
    const QString key = f.familyName() + QLatin1Char('|') + f.styleName() + QLatin1Char('|') + QString::number(f.weight()) +
                        QLatin1Char('|') + QString::number(int(f.style()));
    auto name = drawn.postscriptNames.find(key);
    if (name == drawn.postscriptNames.end())
        name = drawn.postscriptNames.insert(key, postscriptName(f));
    return *name;
}

} // namespace

QList<QGlyphRun> PdfTextRuns(const QString& text, const QFont& font, QPaintDevice* device, TPdfDrawnText& drawn) {
    const TShaped s = shape(text, font, device);
    struct TGlyph {
        qsizetype run, index;
        double x, right; // origin and end of its advance
    };
    std::vector<QByteArray> names;
    std::vector<std::vector<TGlyph>> byCluster(size_t(s.clusterTexts.size()));
    std::vector<bool> rightToLeft(size_t(s.clusterTexts.size()), true);
    for (qsizetype k = 0; k < s.runs.size(); ++k) {
        const QGlyphRun& r = s.runs.at(k);
        names.push_back(fontKey(r.rawFont(), drawn));
        const QList<QPointF> pos = r.positions();
        const QList<QPointF> advances = r.rawFont().advancesForGlyphIndexes(r.glyphIndexes());
        for (qsizetype i = 0; i < pos.size(); ++i) {
            const qsizetype c = s.clusterOf.at(k).at(i);
            byCluster[size_t(c)].push_back({k, i, pos.at(i).x(), pos.at(i).x() + advances.value(i).x()});
            if (!r.isRightToLeft())
                rightToLeft[size_t(c)] = false;
        }
    }
    // Where the clusters found do not follow a left-to-right run's glyphs in reading order (a right-to-left
    // paragraph around them), they are not to be trusted: the text is drawn as laid out, without spans.
    bool trusted = true;
    for (qsizetype k = 0; k < s.runs.size() && trusted; ++k)
        if (!s.runs.at(k).isRightToLeft())
            for (qsizetype i = 1; i < s.clusterOf.at(k).size() && trusted; ++i)
                trusted = s.clusterOf.at(k).at(i) >= s.clusterOf.at(k).at(i - 1);
    if (!trusted) {
        QList<QGlyphRun> out;
        for (qsizetype k = 0; k < s.runs.size(); ++k) {
            QGlyphRun run = s.runs.at(k);
            QList<QPointF> positions = run.positions();
            for (QPointF& p : positions)
                p.ry() -= s.ascent;
            run.setPositions(positions);
            run.setRightToLeft(false);
            out << run;
            QHash<quint32, QString>& known = drawn.glyphNames[names[size_t(k)]];
            for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i)
                if (!s.texts.at(k).at(i).isEmpty() && !known.contains(run.glyphIndexes().at(i)))
                    known.insert(run.glyphIndexes().at(i), s.texts.at(k).at(i));
            drawn.glyphs << TPdfDrawnGlyphs{run.rawFont(), names[size_t(k)], run.glyphIndexes(), s.texts.at(k),
                                            QList<qsizetype>(run.glyphIndexes().size(), -1)};
        }
        return out;
    }
    // Spans: each right-to-left word; each other cluster drawn with more than one glyph, with a glyph that
    // already stands for other characters (the glyph of a missing character, a look-alike), or left of where
    // the cluster before it stands. The rest is drawn as it stands; all in reading order.
    struct TUnit {
        bool marked = false;
        bool rightToLeft = false;
        QString text;
        std::vector<TGlyph> glyphs;
    };
    std::vector<TUnit> units;
    double before = -std::numeric_limits<double>::infinity();
    bool inWord = false; // inside a right-to-left word
    for (qsizetype c = 0; c < s.clusterTexts.size(); ++c) {
        std::vector<TGlyph>& g = byCluster[size_t(c)];
        if (g.empty())
            continue;
        const QString& chars = s.clusterTexts.at(c);
        const bool rtl = rightToLeft[size_t(c)] && !chars.trimmed().isEmpty();
        double left = g.front().x, right = g.front().x;
        for (const TGlyph& x : g) {
            left = std::min(left, x.x);
            right = std::max(right, x.x);
        }
        bool named = false; // its one glyph stands for other characters already
        if (g.size() == 1 && !chars.isEmpty()) {
            const quint32 glyph = s.runs.at(g.front().run).glyphIndexes().at(g.front().index);
            QHash<quint32, QString>& font = drawn.glyphNames[names[size_t(g.front().run)]];
            const auto known = font.constFind(glyph);
            named = glyph == 0 || (known != font.cend() && *known != chars);
            if (!named && known == font.cend())
                font.insert(glyph, chars);
        }
        const bool marked = !chars.isEmpty() && (rtl || g.size() > 1 || named || (!rightToLeft[size_t(c)] && left < before - 0.01));
        if (rtl && inWord)
            units.back().text += chars;
        else if (marked || units.empty() || units.back().marked)
            units.push_back({marked, rtl, chars, {}});
        units.back().glyphs.insert(units.back().glyphs.end(), g.begin(), g.end());
        inWord = rtl;
        before = rightToLeft[size_t(c)] ? -std::numeric_limits<double>::infinity() : right;
    }
    QList<QGlyphRun> out;
    for (TUnit& u : units) {
        qsizetype span = -1;
        if (u.marked) {
            // A reader boxes a span from where its first glyph starts to where its last one ends; the last
            // one is made to reach the span's end.
            std::stable_sort(u.glyphs.begin(), u.glyphs.end(), [](const TGlyph& a, const TGlyph& b) { return a.x < b.x; });
            std::stable_sort(u.glyphs.begin() + 1, u.glyphs.end(),
                             [](const TGlyph& a, const TGlyph& b) { return a.right < b.right; });
            double end = u.glyphs.front().right;
            for (const TGlyph& g : u.glyphs)
                end = std::max(end, g.right);
            span = drawn.spans.size();
            drawn.spans << (u.rightToLeft ? asOnTheLine(u.text) : u.text);
            drawn.spanReach << end - u.glyphs.back().right;
        }
        for (size_t from = 0; from < u.glyphs.size();) {
            const qsizetype k = u.glyphs[from].run;
            size_t to = from;
            QList<quint32> glyphs;
            QList<QPointF> positions;
            QStringList texts;
            const QList<QPointF> pos = s.runs.at(k).positions();
            for (; to < u.glyphs.size() && u.glyphs[to].run == k; ++to) {
                const qsizetype i = u.glyphs[to].index;
                glyphs << s.runs.at(k).glyphIndexes().at(i);
                positions << QPointF(pos.at(i).x(), pos.at(i).y() - s.ascent);
                texts << s.texts.at(k).at(i);
            }
            QGlyphRun run;
            run.setRawFont(s.runs.at(k).rawFont());
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            out << run;
            drawn.glyphs << TPdfDrawnGlyphs{run.rawFont(), names[size_t(k)], glyphs, texts, QList<qsizetype>(glyphs.size(), span)};
            from = to;
        }
    }
    return out;
}

namespace {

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

// Puts each glyph name of the fonts' ToUnicode maps back to the drawn characters of its glyph.
void mendTextLayer(QPDF& pdf, const TPdfDrawnText& drawn, const QHash<QByteArray, TFontGlyphs>& fonts) {
    if (drawn.text.isEmpty())
        return;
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
    }
}


// Marks each span of the drawn text on the page with the text it stands for (a marked-content span with an
// ActualText). The writer draws each glyph run in a block of its own (q ... Q) and the glyphs of a span are
// drawn one after the other, so a span begins before the block of its first glyph and ends after the block
// of its last one. The page content is changed only when every glyph shown is the drawn glyph expected at
// that place and each block holds the glyphs of one span at most.
class TActualTexts final : public QPDFObjectHandle::TokenFilter {
public:
    TActualTexts(const TPdfDrawnText& drawn, const QHash<QByteArray, TFontGlyphs>& fonts) : m_drawn(drawn) {
        for (auto f = fonts.cbegin(); f != fonts.cend(); ++f) {
            TFont& font = m_fonts[f.key()];
            for (qsizetype code = 0; code < f->codes.size(); ++code)
                font.codeOf.insert(f->codes.at(code), unsigned(code));
        }
        m_left.assign(size_t(drawn.spans.size()), 0);
        for (const TPdfDrawnGlyphs& run : drawn.glyphs) {
            TFont& font = m_fonts[run.postscriptName];
            for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
                const qsizetype span = run.spans.value(i, -1);
                font.shown.push_back({run.glyphs.at(i), span});
                if (span >= 0 && span < drawn.spans.size())
                    ++m_left[size_t(span)];
            }
        }
        m_toShow = m_left;
    }

    bool any() const { return !m_drawn.spans.isEmpty(); }
    bool failed() const { return m_failed; }
    /// The page whose content is filtered next (its font resources).
    void setPage(QPDFPageObjectHelper& page) {
        m_resources = page.getAttribute("/Resources", false).getKey("/Font");
        m_font = nullptr;
    }
    /// Every drawn glyph met in the content, and every span closed.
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
        if (op == "Tf") {
            m_font = nullptr;
            for (const QPDFTokenizer::Token& t : m_operands)
                if (t.getType() == QPDFTokenizer::tt_name && m_resources.isDictionary())
                    if (auto f = m_fonts.find(fontName(m_resources.getKey(t.getValue()))); f != m_fonts.end())
                        m_font = &*f;
        } else if (op == "Tj" && m_font) {
            shown();
        } else if ((op == "TJ" || op == "'" || op == "\"") && m_font) {
            m_failed = true; // the writer shows one string at a time
        }
        std::string chunk;
        for (const QPDFTokenizer::Token& t : m_operands)
            chunk += t.getRawValue();
        m_operands.clear();
        chunk += token.getRawValue();
        if (m_reach > 0.01) // the advance of a span's last glyph reaches to the span's end
            chunk = "\n" + QByteArray::number(m_reach, 'f', 4).toStdString() + " Tc" + chunk + "\n0 Tc";
        m_reach = 0;
        if (op == "q")
            m_blocks.emplace_back();
        TBlock& b = m_blocks.back();
        b.text += chunk;
        if (op == "BT") {
            b.textStart = b.text.size();
            ++b.textObjects;
        } else if (op == "ET") {
            b.textEnd = b.text.size() - token.getRawValue().size();
        }
        // Between the blocks of a span only settings that no text depends on.
        if (m_open >= 0 && m_blocks.size() == m_merge.depth && token.getType() == QPDFTokenizer::tt_word &&
            op != "q" && op != "w" && op != "J" && op != "j" && op != "d")
            m_failed = true;
        if (op == "Q" && m_blocks.size() > 1)
            endBlock();
        if (token.getType() == QPDFTokenizer::tt_eof) {
            if (m_blocks.size() > 1)
                m_failed = true;
            while (m_blocks.size() > 1) {
                m_blocks[m_blocks.size() - 2].text += m_blocks.back().text;
                m_blocks.pop_back();
            }
            write(m_blocks.back().text);
            m_blocks.back().text.clear();
        }
    }

private:
    static constexpr qsizetype kNone = -2; // a block that shows no glyph of the drawn texts

    void shown() {
        const QPDFTokenizer::Token* string = nullptr;
        for (const QPDFTokenizer::Token& t : m_operands)
            if (t.getType() == QPDFTokenizer::tt_string)
                string = &t;
        if (!string) {
            m_failed = true;
            return;
        }
        const std::string& bytes = string->getValue();
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const unsigned code = (unsigned(uchar(bytes[i])) << 8) | uchar(bytes[i + 1]);
            if (m_font->next >= m_font->shown.size() || m_font->codeOf.value(m_font->shown[m_font->next].first, ~0u) != code) {
                m_failed = true;
                return;
            }
            const qsizetype span = m_font->shown[m_font->next++].second;
            TBlock& b = m_blocks.back();
            if ((m_blocks.size() == 1 && span >= 0) || (b.span != kNone && b.span != span))
                m_failed = true;
            b.span = span;
            ++b.glyphs;
            if (span >= 0 && span < m_drawn.spans.size() && --m_toShow[size_t(span)] == 0) {
                m_reach = m_drawn.spanReach.value(span);
                if (bytes.size() != 2) // the spacing would move the glyphs after it in the string
                    m_failed = true;
            }
        }
    }

    static std::string trimmed(const std::string& t) {
        const size_t from = t.find_first_not_of(" \t\r\n");
        const size_t to = t.find_last_not_of(" \t\r\n");
        return from == std::string::npos ? std::string() : t.substr(from, to - from + 1);
    }

    // Closes the innermost block. The blocks of a span become one text object, so that the span begins and
    // ends inside it and a reader measures the span in the state its glyphs were drawn in.
    void endBlock() {
        TBlock b = std::move(m_blocks.back());
        m_blocks.pop_back();
        const size_t depth = m_blocks.size();
        if (m_open >= 0 && depth < m_merge.depth)
            m_failed = true; // the span would end outside the block it began in
        if (b.span < 0 || b.span >= m_drawn.spans.size()) {
            if (m_open >= 0 && depth == m_merge.depth)
                m_failed = true; // something else drawn inside a span
            m_blocks.back().text += b.text;
            return;
        }
        if (b.textObjects != 1 || b.textEnd == std::string::npos || b.textEnd < b.textStart) {
            m_failed = true;
            return;
        }
        const std::string pre = b.text.substr(0, b.textStart), body = b.text.substr(b.textStart, b.textEnd - b.textStart),
                          post = b.text.substr(b.textEnd);
        if (m_open < 0) {
            m_open = b.span;
            m_merge = {depth, pre, "\n/Span <</ActualText <FEFF" + hexFromUtf16(m_drawn.spans.at(m_open)) + ">>> BDC\n" + body, post};
        } else if (m_open != b.span || depth != m_merge.depth || trimmed(pre) != trimmed(m_merge.pre) ||
                   trimmed(post) != trimmed(m_merge.post)) {
            m_failed = true;
            return;
        } else {
            m_merge.body += body;
        }
        int& left = m_left[size_t(m_open)];
        left -= b.glyphs;
        if (left <= 0) {
            m_blocks.back().text += m_merge.pre + m_merge.body + "\nEMC\n" + m_merge.post;
            m_open = -1;
        }
    }

    struct TBlock {
        std::string text;
        qsizetype span = kNone; // of the glyphs shown directly in it
        int glyphs = 0;
        int textObjects = 0;
        size_t textStart = std::string::npos, textEnd = std::string::npos; // of the text object's inside
    };
    struct TMerge {
        size_t depth = 0; // of the block that holds the span
        std::string pre, body, post;
    };
    struct TFont {
        QHash<quint32, unsigned> codeOf;
        std::vector<std::pair<quint32, qsizetype>> shown; // glyph, span, in drawing order
        size_t next = 0;
    };
    const TPdfDrawnText& m_drawn;
    QHash<QByteArray, TFont> m_fonts;
    std::vector<int> m_left;   // per span: its glyphs not yet met in a closed block
    std::vector<int> m_toShow; // per span: its glyphs not yet shown
    double m_reach = 0;
    bool m_failed = false;
    QPDFObjectHandle m_resources;
    TFont* m_font = nullptr;
    std::vector<QPDFTokenizer::Token> m_operands;
    std::vector<TBlock> m_blocks{TBlock{}}; // the page, then each block open in it
    qsizetype m_open = -1;
    TMerge m_merge;
};

void markActualTexts(QPDF& pdf, const TPdfDrawnText& drawn, const QHash<QByteArray, TFontGlyphs>& fonts) {
    TActualTexts filter(drawn, fonts);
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

void MendPdfTextLayer(QPDF& pdf, const TPdfDrawnText& drawn) {
    const QHash<QByteArray, TFontGlyphs> fonts = glyphsByFont(drawn);
    mendTextLayer(pdf, drawn, fonts);
    markActualTexts(pdf, drawn, fonts);
}
