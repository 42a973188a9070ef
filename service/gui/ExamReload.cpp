/*
 * Refreshes the main window after a calculation. The exams row of iCurExamID fills column 1 of the
 * summary grid with its sex and thirteen measurement columns. The same row is then copied field by
 * field into CurrentExam, including conclusion and hint lines and the 140 numbered values. Then
 * sisgs is stored in CurSiSgs and the print page is rebuilt, in colour when bColorMode is
 * non-zero. When no row is found, the grid and CurrentExam keep their contents, but those last two
 * steps still run.
 */
#include "service/gui/ExamReload.h"

#include "app/Database.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/MainForm.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "platform/TextRules.h"

namespace {
// A column's text as the summary shows it: numbers with a fraction use the locale's separator.
QString summaryText(const QVariant& v) {
    // A null column gives an empty cell.
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double) {
        // Uses up to 15 significant digits with the locale's separator, so 36.6 shows as "36,6"
        // where the separator is ','. Values that are not doubles go through toString unchanged.
        QString t = QString::number(v.toDouble(), 'g', 15);
        t.replace(QLatin1Char('.'), platform::formatSettings().DecimalSeparator);
        return t;
    }
    return v.toString();
}
} // namespace

void ReloadExamAfterCalc(TMainForm& m, int sisgs) {
    const auto rows = Db().select(QStringLiteral("SELECT * FROM exams WHERE exam_id = :par_exam_id;"),
                                  {{QStringLiteral("par_exam_id"), iCurExamID}});
    if (!rows.isEmpty()) {
        const QSqlRecord& r = rows.first();
        auto col = [&r](const QString& name) { return r.value(name); };
        const QVariant sex = col(QStringLiteral("exam_sex"));
        QString sexText = QStringLiteral("...");
        // A null sex, or any value other than 0 or 1, shows as "...".
        if (!sex.isNull() && sex.toInt() == 0)
            sexText = Mess(2);
        else if (!sex.isNull() && sex.toInt() == 1)
            sexText = Mess(3);
        SetGridCell(m.StrGridPar, 1, 0, sexText);
        const char* rowsOf[] = {"exam_age", "exam_weight", "exam_pulse", "exam_breath", "exam_lsa",
                                "exam_psa", "exam_lpv",    "exam_ppv",   "exam_abd",    "exam_atd",
                                "exam_stab", "exam_diagn", "EXAM_SKIN"};
        // Grid rows 1 to 13 follow the order of rowsOf, and row 0 holds the sex.
        for (int i = 0; i < 13; ++i)
            SetGridCell(m.StrGridPar, 1, i + 1, summaryText(col(QString::fromLatin1(rowsOf[i]))));

        TCurrentExam& e = CurrentExam;
        e.DiagnLines = platform::splitLines(CutConclusion(col(QStringLiteral("exam_diagn")).toString()));
        e.HintLines = platform::splitLines(CutConclusion(col(QStringLiteral("exam_podsk")).toString()));
        e.Date = col(QStringLiteral("exam_date")).toDate();
        e.Time = col(QStringLiteral("exam_time")).toTime();
        e.DateTimeText = platform::shortDateText(e.Date) + QLatin1Char(' ') + platform::longTimeText(e.Time);
        e.PatientName = sCurUserFIO;
        e.Sex = col(QStringLiteral("exam_sex")).toInt();
        e.Age = col(QStringLiteral("exam_age")).toInt();
        e.Weight = col(QStringLiteral("exam_weight")).toInt();
        e.Pulse = col(QStringLiteral("exam_pulse")).toInt();
        e.Breath = col(QStringLiteral("exam_breath")).toInt();
        e.Skin = col(QStringLiteral("EXAM_SKIN")).toInt();
        e.LSA = col(QStringLiteral("exam_lsa")).toDouble();
        e.PSA = col(QStringLiteral("exam_psa")).toDouble();
        e.LPV = col(QStringLiteral("exam_lpv")).toDouble();
        e.PPV = col(QStringLiteral("exam_ppv")).toDouble();
        e.ABD = col(QStringLiteral("exam_abd")).toDouble();
        e.AtD = col(QStringLiteral("exam_atd")).toDouble();
        e.Stab = col(QStringLiteral("exam_stab")).toString();
        // Values[i] takes column exam_i for i from 1 to 140, so index 0 is not filled here.
        for (int i = 1; i <= 140; ++i)
            e.Values[i] = col(QStringLiteral("exam_%1").arg(i)).toDouble();
    }
    // These run whether or not the row was found.
    CurSiSgs = sisgs;
    m.PreparePrint(false, bColorMode != 0);
}
