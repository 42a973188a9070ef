/*
 * Checks and stores examination rows. CheckNewExam and CheckRange judge the dialog's texts, and
 * InsertNewExam adds the new row. At the end of a run, UpdateExamAfterMeas writes the results and
 * curves into the patient's newest row in one database step, then reads that row back into
 * CurrentExam in a second step. It relies on iCurUserID, iCurUserSex and sCurUserFIO, and on
 * TempData holding the finished run.
 */
#include "device/MeasureExam.h"

#include "app/Database.h"
#include "app/UnitGlobalVar.h"
#include "device/MeasureCurve.h"
#include "device/MeasureData.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace measure {

TInputState CheckRange(const QString& text, int low, int high) {
    bool ok = false;
    // A base-10 conversion fails on empty text or a decimal, giving NotInteger before the range is
    // looked at.
    const int v = text.toInt(&ok, 10);
    if (!ok)
        return TInputState::NotInteger;
    // Both bounds are inclusive: pulse 30 and 250 are valid, 251 is OutOfRange.
    return v >= low && v <= high ? TInputState::Valid : TInputState::OutOfRange;
}

TNewExamCheck CheckNewExam(const TNewExamInput& in) {
    TNewExamCheck c;
    // Each field gets its own state, and ok() needs all five to pass.
    c.age = CheckRange(in.age, 3, 120);
    // The weight range follows the unit: 150 is valid in both, 20 only in kg, 210 only in lb.
    c.weight = in.kg ? CheckRange(in.weight, 16, 200) : CheckRange(in.weight, 35, 440);
    c.pulse = CheckRange(in.pulse, 30, 250);
    c.breath = in.narrowBreath ? CheckRange(in.breath, 16, 22) : CheckRange(in.breath, 5, 50);
    // Only items 1 and 2 count as a skin choice; item 0, and -1 for nothing chosen, fail.
    c.skin = in.skinIndex == 1 || in.skinIndex == 2;
    return c;
}

QString RangeText(int low, int high) {
    // Mess(124) supplies the leading text, and the bounds fill the placeholders in order:
    // RangeText(30, 250) ends in ": 30 - 250)".
    return QLatin1Char('(') + Mess(124) + QStringLiteral(": %1 - %2)").arg(low).arg(high);
}

// Example: 150 lb x 0.454 = 68.1, stored as 68. Halfway values follow the current rounding mode,
// which is to even by default.
int PoundsToKg(int pounds) { return int(std::nearbyint(pounds * 0.454)); }

void InsertNewExam(int age, int weight, bool kg, int pulse, int breath) {
    // A weight entered in pounds is stored converted, and lb records that pounds were entered.
    Db().exec(QStringLiteral("INSERT INTO exams(user_id,exam_sex,exam_age,exam_weight,exam_pulse,exam_breath,lb) "
                             "VALUES(:par_user_id,:par_exam_sex,:par_exam_age,:par_exam_weight,:par_exam_pulse,"
                             ":par_exam_breath,:par_lb);"),
              {{QStringLiteral("par_user_id"), iCurUserID},
               {QStringLiteral("par_exam_sex"), iCurUserSex},
               {QStringLiteral("par_exam_age"), age},
               {QStringLiteral("par_exam_weight"), kg ? weight : PoundsToKg(weight)},
               {QStringLiteral("par_exam_pulse"), pulse},
               {QStringLiteral("par_exam_breath"), breath},
               {QStringLiteral("par_lb"), kg ? 0 : 1}});
}

namespace {
// A failed exec becomes DbError, which the catch in UpdateExamAfterMeas turns into a false return
// with its message.
void run(QSqlQuery& q) {
    if (!q.exec())
        throw DbError(q.lastError().text().toStdString());
}

double number(const QSqlRecord& r, const char* name) { return r.value(QString::fromLatin1(name)).toDouble(); }
} // namespace

bool UpdateExamAfterMeas(double _atd, double _Tlsa, double _Tpsa, double _Tlpv, double _Tppv, double _Tabd,
                         double _Skin, const QString& _StabStr, QString* error) {
    // iCurExamID is cleared first, so an early return or failure leaves -1. It is set again only
    // when the row is read back.
    iCurExamID = -1;
    const QVariant maxId = Db().scalar(QStringLiteral("SELECT MAX(exam_id) FROM exams WHERE user_id = :par_user_id;"),
                                       {{QStringLiteral("par_user_id"), iCurUserID}});
    // MAX over no rows is NULL; it maps to 0 and is rejected as no examination row.
    const int examId = maxId.isNull() ? 0 : maxId.toInt();
    if (examId < 1) {
        if (error)
            *error = QStringLiteral("the patient has no examination row");
        return false;
    }
    try {
        // The curves are built before any database step. Tb and CurrentExam.MesData therefore hold
        // them even if a later step fails.
        const std::array<QString, 5> curves = BuildCurveTexts(TempData);
        for (int c = 0; c < kChannels; ++c)
            CurrentExam.MesData[c] = curves[c];

        // Both UPDATEs share one step, so results and curves are committed together or rolled back
        // together by the catch.
        Db().beginStep();
        {
            // Every store resets exam_www to 0, and the skin value is rounded to the nearest
            // integer.
            QSqlQuery q = Db().prepared(
                QStringLiteral("UPDATE exams SET exam_atd=:par_exam_atd,exam_lsa=:par_exam_lsa,exam_psa=:par_exam_psa,"
                               "exam_lpv=:par_exam_lpv,exam_ppv=:par_exam_ppv,exam_abd=:par_exam_abd,"
                               "exam_stab=:par_exam_stab,exam_skin=:par_exam_skin,exam_www=0 "
                               "WHERE exam_id=:par_exam_id;"),
                {{QStringLiteral("par_exam_atd"), _atd},
                 {QStringLiteral("par_exam_lsa"), _Tlsa},
                 {QStringLiteral("par_exam_psa"), _Tpsa},
                 {QStringLiteral("par_exam_lpv"), _Tlpv},
                 {QStringLiteral("par_exam_ppv"), _Tppv},
                 {QStringLiteral("par_exam_abd"), _Tabd},
                 {QStringLiteral("par_exam_stab"), _StabStr},
                 {QStringLiteral("par_exam_skin"), int(std::lround(_Skin))},
                 {QStringLiteral("par_exam_id"), examId}});
            run(q);
        }
        {
            DbParams p;
            // The parameters par_mesdata0..4 match the placeholders in the statement below.
            // CurveTextToDb gives each curve its stored form.
            for (int c = 0; c < kChannels; ++c)
                p << qMakePair(QStringLiteral("par_mesdata%1").arg(c), QVariant(CurveTextToDb(curves[c])));
            p << qMakePair(QStringLiteral("par_exam_id"), QVariant(examId));
            QSqlQuery q = Db().prepared(QStringLiteral("UPDATE exams SET MESDATA0=:par_mesdata0,MESDATA1=:par_mesdata1,"
                                                       "MESDATA2=:par_mesdata2,MESDATA3=:par_mesdata3,"
                                                       "MESDATA4=:par_mesdata4 WHERE exam_id=:par_exam_id;"),
                                        p);
            run(q);
        }
        Db().commitStep();

        // The results are already committed when the read-back starts. A failure from here on
        // returns false although the row holds the new values.
        Db().beginStep();
        QSqlQuery q = Db().prepared(QStringLiteral("SELECT * FROM exams WHERE exam_id = :par_exam_id;"),
                                    {{QStringLiteral("par_exam_id"), examId}});
        run(q);
        // When no row comes back, CurrentExam keeps its earlier values and iCurExamID stays -1,
        // yet the call still returns true.
        if (q.next()) {
            const QSqlRecord r = q.record();
            CurrentExam.PatientName = sCurUserFIO;
            CurrentExam.Sex = number(r, "exam_sex");
            CurrentExam.Age = number(r, "exam_age");
            CurrentExam.Weight = number(r, "exam_weight");
            CurrentExam.Pulse = number(r, "exam_pulse");
            CurrentExam.Breath = number(r, "exam_breath");
            CurrentExam.LSA = number(r, "exam_lsa");
            CurrentExam.PSA = number(r, "exam_psa");
            CurrentExam.LPV = number(r, "exam_lpv");
            CurrentExam.PPV = number(r, "exam_ppv");
            CurrentExam.ABD = number(r, "exam_abd");
            CurrentExam.Stab = r.value(QStringLiteral("exam_stab")).toString();
            CurrentExam.AtD = number(r, "exam_atd");
            CurrentExam.Skin = number(r, "exam_skin");
            CurrentExam.Date = r.value(QStringLiteral("exam_date")).toDate();
            CurrentExam.Time = r.value(QStringLiteral("exam_time")).toTime();
            // Joins the platform's short date text and long time text with a space.
            CurrentExam.DateTimeText =
                platform::shortDateText(CurrentExam.Date) + QLatin1Char(' ') + platform::longTimeText(CurrentExam.Time);
            iCurExamID = r.value(QStringLiteral("exam_id")).toInt();
        }
        // Releases the SELECT's result before the step is committed.
        q.finish();
        Db().commitStep();
        return true;
    } catch (const std::exception& e) {
        Db().rollbackStep();
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace measure
