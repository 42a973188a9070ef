#include "reports/ReportText.h"

#include "catalogue/NumberFormat.h"
#include "platform/DialogService.h"

#include <QStandardPaths>

QString UnicodeCopy(const QString& usSrsStr, int iDesStrLength, int iSrsStrLength) {
    if (iSrsStrLength < iDesStrLength)
        return {};
    const int from = std::max(iDesStrLength, 1);
    return usSrsStr.mid(from - 1, iSrsStrLength - from + 1);
}

QString StrMinusWord(const QString& Sourse, int DrawBorder, const TTextMeasure& cCanva) {
    const qsizetype blank = Sourse.lastIndexOf(QLatin1Char(' '));
    if (blank > 0)
        return Sourse.left(blank);
    QString s = Sourse;
    while (s.size() > 1 && cCanva.TextWidth(s) > DrawBorder)
        s.chop(1);
    return s;
}

void ReorgStrList(QStringList& Sourse, int DrawBorder, const TTextMeasure& cCanva) {
    QStringList out;
    for (const QString& line : std::as_const(Sourse)) {
        if (cCanva.TextWidth(line) <= DrawBorder) {
            out << line;
            continue;
        }
        const qsizetype length = line.size();
        qsizetype p = 0; // 0-based position of the next piece
        while (p < length) {
            QString piece = line.mid(p);
            while (cCanva.TextWidth(piece) > DrawBorder) {
                const QString shorter = StrMinusWord(piece, DrawBorder, cCanva);
                if (shorter.size() >= piece.size())
                    break; // one character wider than the border: it stands alone
                piece = shorter;
            }
            p += piece.size();
            if (piece.startsWith(QLatin1Char(' ')))
                piece.remove(0, 1);
            out << piece;
        }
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
    for (QChar& c : s)
        if (illegal.contains(c))
            c = ReplSimb;
    return s;
}

QString ReportFileName(const TCurrentExam& exam) {
    return ReplaceIllegalSimb(QLatin1Char('_'), exam.PatientName) + QLatin1Char(' ') +
           ReplaceIllegalSimb(QLatin1Char('-'), exam.DateTimeText);
}

QString WithExtension(const QString& chosen, const QString& extension) {
    return chosen.contains(extension, Qt::CaseSensitive) ? chosen : chosen + extension;
}

QString ReportNumberText(double value) { return GeneralNumberText(value); }

QString ReportWeightText(double kilograms, bool lb) {
    if (lb)
        return QStringLiteral("(lb): ") + QString::number(qint64(RoundHalfEven(kilograms / 0.454)));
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

QString TReportSaveDialog::Execute(const QString& proposedName) {
    FileName = proposedName;
    const QString chosen =
        platform::dialogs().saveFileName(QString(), InitialDir, proposedName, dialogFilters(Filter), nullptr);
    if (!chosen.isEmpty())
        FileName = chosen;
    return chosen;
}

TReportSaveDialog& ReportSaveDialog() {
    static TReportSaveDialog dialog;
    return dialog;
}
