#include "reports/ReportText.h"

#include "catalogue/NumberFormat.h"
#include "platform/DialogService.h"
#include "platform/TextLimit.h"
#include "platform/WholeFileSave.h"

#include <QFile>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <unistd.h>
#include <vector>

QString UnicodeCopy(const QString& usSrsStr, int iDesStrLength, int iSrsStrLength) {
    if (iSrsStrLength < iDesStrLength)
        return {};
    const int from = std::max(iDesStrLength, 1);
    return usSrsStr.mid(from - 1, iSrsStrLength - from + 1);
}

namespace {
char32_t codePointAt(const QString& text, qsizetype at) {
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    return text.at(at).unicode();
}

// A text with the places where it may be cut: between whole characters (grapheme clusters, so that no
// emoji, surrogate pair or accented letter is split) and at blanks that stand as characters of their own.
class TCutText {
public:
    explicit TCutText(const QString& text) : s(text), m_bound(text.size() + 1, false) {
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
        m_bound.front() = m_bound.back() = true;
        // The platform's finder cuts surrogate pairs and emoji sequences after an Indic, Thai or Tibetan
        // letter (it then reports every code unit), so each of its boundaries is checked here as well.
        for (qsizetype at = f.toNextBoundary(); at > 0; at = f.toNextBoundary())
            m_bound[size_t(at)] = at == text.size() || platform::isClusterBoundary(text, at);
        // Regional indicators go in pairs (one flag each); the finder splits a pair that follows a pictograph.
        qsizetype indicators = 0;
        char32_t c = 0;
        for (qsizetype at = 0; at < text.size(); at += c > 0xFFFF ? 2 : 1) {
            c = codePointAt(text, at);
            if (c < 0x1F1E6 || c > 0x1F1FF) {
                indicators = 0;
                continue;
            }
            if (indicators > 0)
                m_bound[size_t(at)] = indicators % 2 == 0;
            ++indicators;
        }
        for (qsizetype at = 0; at <= text.size(); ++at)
            if (m_bound[size_t(at)])
                m_bounds << at;
    }

    const QString& s;
    qsizetype size() const { return s.size(); }
    bool isBlank(qsizetype at) const { return s.at(at) == QLatin1Char(' ') && m_bound[size_t(at)] && m_bound[size_t(at + 1)]; }
    /// End of the first character from @p at (a cut position).
    qsizetype nextCut(qsizetype at) const { return at >= size() ? at : *std::upper_bound(m_bounds.cbegin(), m_bounds.cend(), at); }
    /// The last blank in (@p from, @p to], or -1.
    qsizetype lastBlank(qsizetype from, qsizetype to) const {
        for (qsizetype at = std::min(to, size() - 1); at > from; --at)
            if (isBlank(at))
                return at;
        return -1;
    }

    /// The farthest cut position e >= @p from such that s[from, e) fits @p border; @p from itself when not
    /// even the first character fits. Widths grow with the length of a piece, so the ends that fit form one
    /// run from @p from. The search starts @p guess characters on (the last piece's count, which it
    /// receives back: a text of like characters then costs two measurements a piece), doubles its step
    /// away from there and halves it back, so no piece much longer than the answer is ever measured.
    qsizetype fitEnd(qsizetype from, int border, const TTextMeasure& m, qsizetype& guess) const {
        const qsizetype start = std::lower_bound(m_bounds.cbegin(), m_bounds.cend(), from) - m_bounds.cbegin();
        const qsizetype last = m_bounds.size() - 1;
        const auto fits = [&](qsizetype i) { return m.TextWidth(s.mid(from, m_bounds.at(i) - from)) <= border; };
        qsizetype lo = start; // index of an end known to fit
        qsizetype hi = -1;    // index of an end known not to fit
        if (start < last) {
            const qsizetype probe = std::min(start + std::max<qsizetype>(guess, 1), last);
            if (fits(probe)) {
                lo = probe;
                for (qsizetype step = 1; lo < last; step *= 2) {
                    const qsizetype i = std::min(lo + step, last);
                    if (!fits(i)) {
                        hi = i;
                        break;
                    }
                    lo = i;
                }
            } else {
                hi = probe;
                for (qsizetype step = 1; hi - step > start; step *= 2) {
                    if (fits(hi - step)) {
                        lo = hi - step;
                        break;
                    }
                    hi -= step;
                }
            }
        }
        while (hi >= 0 && hi - lo > 1) {
            const qsizetype mid = lo + (hi - lo) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
        guess = lo - start;
        return m_bounds.at(lo);
    }

private:
    QList<qsizetype> m_bounds;
    std::vector<bool> m_bound;
};
} // namespace

QString StrMinusWord(const QString& Sourse, int DrawBorder, const TTextMeasure& cCanva) {
    const TCutText t(Sourse);
    if (const qsizetype blank = t.lastBlank(0, t.size() - 1); blank > 0)
        return Sourse.left(blank);
    qsizetype guess = 0;
    return Sourse.left(std::max(t.fitEnd(0, DrawBorder, cCanva, guess), t.nextCut(0)));
}

void ReorgStrList(QStringList& Sourse, int DrawBorder, const TTextMeasure& cCanva) {
    QStringList out;
    for (const QString& line : std::as_const(Sourse)) {
        if (cCanva.TextWidth(line) <= DrawBorder) {
            out << line;
            continue;
        }
        // Each piece is what shortening the rest of the line word by word, and a word character by
        // character, would leave: the rest when it fits, else up to the last blank that lets the piece fit,
        // else as many characters as fit (one at least).
        const TCutText t(line);
        qsizetype guess = 0;
        // The piece from @p from, whose text begins at @p word (after the line's indentation, which holds
        // no cut: a piece of blanks alone would be left).
        const auto pieceEnd = [&](qsizetype from, qsizetype word) {
            const qsizetype fit = t.fitEnd(from, DrawBorder, cCanva, guess);
            if (fit >= t.size())
                return fit;
            qsizetype blank = t.lastBlank(word, fit);
            if (blank <= word) // no blank to cut at: as many characters as fit, one at least
                return fit > word || word == from ? std::max(fit, t.nextCut(from)) : from;
            while (blank - 1 > word && t.isBlank(blank - 1)) // the whole run of blanks at the cut goes
                --blank;
            return blank;
        };
        qsizetype indent = 0;
        while (indent < t.size() && t.isBlank(indent))
            ++indent;
        const qsizetype pieces = out.size();
        for (qsizetype p = 0; p < t.size();) {
            qsizetype from = p, end = pieceEnd(p, p == 0 ? indent : p);
            if (p == 0 && indent < t.size()) {
                // The first piece keeps the line's indentation, if a character after it still fits.
                if (end <= indent)
                    from = indent;
            } else if (t.isBlank(p)) {
                // A piece cut at blanks drops the whole run (a line of blanks only, all of it).
                while (from < t.size() && t.isBlank(from))
                    ++from;
            }
            // A piece that would hold nothing but blanks (an indentation or a run wider than the line's
            // width, or blanks before a character too wide for what they leave) starts after them.
            if (end <= from && from < t.size())
                end = pieceEnd(from, from);
            if (end > from)
                out << line.mid(from, end - from);
            p = std::max(end, from);
        }
        if (out.size() == pieces) // a line of blanks only: it stays an (empty) line
            out << QString();
    }
    Sourse = out;
}

QString GetSpecialFolderPath(int folder) {
    if (folder != kFolderPersonal)
        return {};
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString ReplaceIllegalSimb(QChar ReplSimb, const QString& usStr) {
    static const QString illegal = QStringLiteral("\"*/:<>?\\|");
    QString s = usStr;
    for (QChar& c : s) {
        // A tab, a line break or an escape in a file name breaks lists, scripts and terminals.
        const char16_t u = c.unicode();
        if (illegal.contains(c) || u < 0x20 || (u >= 0x7F && u < 0xA0))
            c = ReplSimb;
    }
    return s;
}

qsizetype FileNameLimit(const QString& folder) {
    const long limit = folder.isEmpty() ? -1 : ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? std::min<qsizetype>(limit, NAME_MAX) : NAME_MAX;
}

QString ReportFileName(const TCurrentExam& exam, const QString& extension, qsizetype maxBytes) {
    const QString name = ReplaceIllegalSimb(QLatin1Char('_'), exam.PatientName);
    const QString tail = QLatin1Char(' ') + ReplaceIllegalSimb(QLatin1Char('-'), exam.DateTimeText) + extension;
    return platform::cutToUtf8Bytes(name, maxBytes - tail.toUtf8().size()) + tail;
}

QString WithExtension(const QString& chosen, const QString& extension) {
    return platform::withExtension(chosen, extension);
}

void WriteReportFile(const QString& path, const QByteArray& bytes) {
    QString error;
    if (!platform::saveFileReplacing(path, bytes, &error))
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, error).toStdString());
}

QString ReportNumberText(double value) { return GeneralNumberText(value); }

QString ReportWeightText(double kilograms, bool lb) {
    if (lb)
        return QStringLiteral("(lb): ") + ReportNumberText(RoundHalfEven(kilograms / 0.454));
    return QStringLiteral("(kg): ") + ReportNumberText(kilograms);
}

std::array<QString, 3> StatusColumnValues(const TResultRow& row) {
    std::array<QString, 3> v{row[rescol::Below], row[rescol::Within], row[rescol::Above]};
    if (v[0].isEmpty() && v[1].isEmpty() && v[2].isEmpty() && !row[rescol::Value].isEmpty())
        v[size_t(StatusValueColumn(RowStatus(row)) - rescol::Below)] = row[rescol::Value];
    return v;
}

namespace {
// "HTML|*.html" -> "HTML (*.html)": the dialog service takes one filter per entry.
QStringList dialogFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts.at(i) + QStringLiteral(" (") + parts.at(i + 1) + QLatin1Char(')');
    return out;
}
} // namespace

QString TReportSaveDialog::Extension() const {
    const QString pattern = Filter.section(QLatin1Char('|'), 1, 1).section(QLatin1Char(';'), 0, 0);
    return pattern.startsWith(QLatin1String("*.")) ? pattern.mid(1) : QString();
}

QString TReportSaveDialog::Execute(const TCurrentExam& exam) {
    // The dialog is given the name with its extension: a dialog with a filter takes what follows the
    // last dot of a name for an extension and puts the filter's in its place, which would cut a date
    // with dots.
    const QString extension = Extension();
    FileName = ReportFileName(exam, extension, FileNameLimit(InitialDir));
    const QString chosen =
        platform::dialogs().saveFileName(QString(), InitialDir, FileName, dialogFilters(Filter), nullptr, extension);
    if (chosen.isEmpty())
        return {};
    FileName = WithExtension(chosen, extension);
    return FileName;
}

TReportSaveDialog& ReportSaveDialog() {
    static TReportSaveDialog dialog;
    return dialog;
}
