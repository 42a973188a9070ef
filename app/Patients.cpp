#include "app/Patients.h"

#include "app/CurveStore.h"
#include "app/Database.h"
#include "platform/FormatSettings.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <cmath>

namespace patients {
namespace {
// One step of several statements: commit an open transaction, start one, run, commit; roll back on error.
template <typename F>
void inStep(F&& f) {
    Db().beginStep();
    try {
        f();
        Db().commitStep();
    } catch (...) {
        Db().rollbackStep();
        throw;
    }
}

void execOrThrow(QSqlQuery& q) {
    if (!q.exec())
        throw DbError(q.lastError().text().toStdString());
}

QSqlQuery run(const QString& sql, const DbParams& params = {}) {
    QSqlQuery q = Db().prepared(sql, params);
    execOrThrow(q);
    return q;
}

int firstInt(QSqlQuery& q, int fallback = 0) {
    if (!q.next())
        return fallback;
    const QVariant v = q.value(0);
    return v.isNull() ? fallback : v.toInt();
}

PatientRow patientFrom(const QSqlRecord& r) {
    PatientRow p;
    p.id = r.value(QStringLiteral("user_id")).toInt();
    p.sex = r.value(QStringLiteral("user_sex")).toInt();
    p.name = r.value(QStringLiteral("user_name")).toString();
    p.extId = r.value(QStringLiteral("user_extid")).toString();
    p.groopId = r.value(QStringLiteral("user_groop_id")).toInt();
    return p;
}

const QString kCountInGroup = QStringLiteral("SELECT COUNT(*) FROM users WHERE user_groop_id = :par_user_groop_id;");

// Patterns are cast wider than the column so that a long typed text never overflows the parameter.
QString likeCondition(const QString& column) {
    QStringList parts;
    for (int i = 1; i <= 4; ++i)
        parts << QStringLiteral("%1 LIKE CAST(:par_find%2 AS VARCHAR(8000) CHARACTER SET UTF8) ESCAPE '\\'")
                     .arg(column)
                     .arg(i);
    return parts.join(QStringLiteral(" OR "));
}

DbParams likeParams(const QStringList& variants) {
    DbParams p;
    for (int i = 0; i < 4; ++i)
        p << qMakePair(QStringLiteral("par_find%1").arg(i + 1),
                       QVariant(ContainsPattern(variants.value(i, variants.value(0)))));
    return p;
}

// A pattern longer than the widened parameter can match no name of at most 250 characters.
bool patternsFit(const QStringList& variants) {
    for (const QString& v : variants)
        if (ContainsPattern(v).size() > 8000)
            return false;
    return true;
}

QString filterCondition(const ExamDateFilter& f) {
    return f.period ? QStringLiteral("exam_date >= :par_date_from AND exam_date <= :par_date_till")
                    : QStringLiteral("exam_date = :par_date_from");
}

DbParams filterParams(const ExamDateFilter& f) {
    DbParams p{{QStringLiteral("par_date_from"), QVariant(f.from)}};
    if (f.period)
        p << qMakePair(QStringLiteral("par_date_till"), QVariant(f.till));
    return p;
}
} // namespace

// ---- Tree --------------------------------------------------------------------------------------

QString GroupNodeText(const QString& name, int count, bool ungrouped) {
    if (ungrouped)
        return QStringLiteral("(%1)").arg(count);
    return name + QStringLiteral(" (%1)").arg(count);
}

QString PatientNodeText(const QString& name, const QString& extId) { return name + extId; }

TreeTotals CountTreeTotals() {
    TreeTotals t;
    inStep([&] {
        QSqlQuery q = run(QStringLiteral("SELECT COUNT(*) FROM users;"));
        t.users = firstInt(q);
        q.finish();
        QSqlQuery g = run(QStringLiteral("SELECT COUNT(*) FROM groops;"));
        t.groups = firstInt(g);
        g.finish();
    });
    return t;
}

void ForEachGroupWithCount(const std::function<void(const GroupRow&)>& onGroup) {
    inStep([&] {
        QSqlQuery q = run(QStringLiteral("SELECT * FROM groops ORDER BY groop_name;"));
        QSqlQuery sub = Db().prepared(kCountInGroup, {});
        while (q.next()) {
            GroupRow g;
            g.id = q.value(QStringLiteral("groop_id")).toInt();
            g.name = q.value(QStringLiteral("groop_name")).toString();
            sub.bindValue(QStringLiteral(":par_user_groop_id"), g.id);
            execOrThrow(sub);
            g.count = firstInt(sub);
            sub.finish();
            onGroup(g);
        }
    });
}

int CountUngrouped() {
    return Db().scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE user_groop_id = 0;")).toInt();
}

QList<PatientRow> GroupPatients(int groopId) {
    QList<PatientRow> out;
    for (const QSqlRecord& r :
         Db().select(QStringLiteral("SELECT * FROM users WHERE user_groop_id = :par_user_groop_id ORDER BY user_name;"),
                     {{QStringLiteral("par_user_groop_id"), groopId}}))
        out << patientFrom(r);
    return out;
}

bool UsersEmpty() { return Db().scalar(QStringLiteral("SELECT COUNT(user_id) FROM users;")).toInt() == 0; }

void DeletePatient(int userId) {
    Db().exec(QStringLiteral("DELETE FROM users WHERE user_id = :par_user_id;"), {{QStringLiteral("par_user_id"), userId}});
}

// ---- Examination list and summary --------------------------------------------------------------

QList<ExamListRow> PatientExams(int userId) {
    QList<ExamListRow> out;
    try {
        Db().beginStep();
        QSqlQuery q = run(QStringLiteral("SELECT exam_id, exam_date, exam_time, exam_www, SISGS  FROM exams WHERE "
                                         "user_id = :par_user_id ORDER BY exam_id;"),
                          {{QStringLiteral("par_user_id"), userId}});
        while (q.next()) {
            ExamListRow e;
            e.id = q.value(0).toInt();
            e.date = q.value(1).toDate();
            e.time = q.value(2).toTime();
            e.www = q.value(3).toInt();
            e.sisgs = q.value(4).toInt();
            out << e;
        }
        q.finish();
        Db().commitStep();
    } catch (const DbError&) {
        Db().rollbackStep();
    }
    return out;
}

int ExamImageIndex(int www, int sisgs) {
    if (www == 1)
        return sisgs != 0 ? 22 : 23;
    return 17;
}

QString ExamEntryText(const QDate& date, const QTime& time) {
    return platform::shortDateText(date) + QLatin1Char(' ') + platform::longTimeText(time);
}

std::optional<QSqlRecord> ReadExam(int examId) {
    const auto rows = Db().select(QStringLiteral("SELECT * FROM exams WHERE exam_id = :par_exam_id;"),
                                  {{QStringLiteral("par_exam_id"), examId}});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

void DeleteExam(int examId) {
    Db().exec(QStringLiteral("DELETE FROM exams WHERE exam_id = :par_exam_id;"), {{QStringLiteral("par_exam_id"), examId}});
}

QString FieldText(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        QString s = QString::number(v.toDouble(), 'g', 15);
        s.replace(QLatin1Char('.'), platform::formatSettings().DecimalSeparator);
        return s;
    }
    case QMetaType::QDate:
        return platform::shortDateText(v.toDate());
    case QMetaType::QTime:
        return platform::longTimeText(v.toTime());
    default:
        return v.toString();
    }
}

int FieldInt(const QSqlRecord& rec, const QString& name) {
    const QVariant v = rec.value(name);
    if (v.isNull() || !v.isValid())
        return 0;
    return int(std::lround(v.toDouble()));
}

double FieldDouble(const QSqlRecord& rec, const QString& name) {
    const QVariant v = rec.value(name);
    return v.isNull() || !v.isValid() ? 0.0 : v.toDouble();
}

QStringList TextLines(const QString& text) {
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

void LoadExam(const QSqlRecord& rec, const QString& patientName, bool withCurves, TCurrentExam& exam, int& siSgs) {
    exam.DiagnLines = TextLines(rec.value(QStringLiteral("exam_diagn")).toString());
    if (withCurves)
        for (int i = 0; i < 5; ++i)
            exam.MesData[i] = measure::CurveTextFromDb(rec.value(QStringLiteral("MESDATA%1").arg(i)).toString());
    exam.Date = rec.value(QStringLiteral("exam_date")).toDate();
    exam.Time = rec.value(QStringLiteral("exam_time")).toTime();
    exam.DateTimeText = ExamEntryText(exam.Date, exam.Time);
    exam.PatientName = patientName;
    exam.Sex = FieldInt(rec, QStringLiteral("exam_sex"));
    exam.Age = FieldInt(rec, QStringLiteral("exam_age"));
    exam.Weight = FieldInt(rec, QStringLiteral("exam_weight"));
    exam.Pulse = FieldInt(rec, QStringLiteral("exam_pulse"));
    exam.Breath = FieldInt(rec, QStringLiteral("exam_breath"));
    exam.LSA = FieldDouble(rec, QStringLiteral("exam_lsa"));
    exam.PSA = FieldDouble(rec, QStringLiteral("exam_psa"));
    exam.LPV = FieldDouble(rec, QStringLiteral("exam_lpv"));
    exam.PPV = FieldDouble(rec, QStringLiteral("exam_ppv"));
    exam.ABD = FieldDouble(rec, QStringLiteral("exam_abd"));
    exam.AtD = FieldDouble(rec, QStringLiteral("exam_atd"));
    exam.Stab = rec.value(QStringLiteral("exam_stab")).toString();
    exam.Skin = FieldInt(rec, QStringLiteral("EXAM_SKIN"));
    siSgs = FieldInt(rec, QStringLiteral("SISGS"));
    for (int i = 1; i <= 140; ++i) {
        exam.Values[i] = FieldDouble(rec, QStringLiteral("exam_%1").arg(i));
        exam.PrintMarks[i] = FieldInt(rec, QStringLiteral("exam_c%1").arg(i));
    }
    exam.HintLines = TextLines(rec.value(QStringLiteral("exam_podsk")).toString());
}

bool ExamInPounds(const QSqlRecord& rec) { return FieldInt(rec, QStringLiteral("lb")) != 0; }

QString SummaryWeightText(const QSqlRecord& rec, bool pounds) {
    const QVariant w = rec.value(QStringLiteral("exam_weight"));
    if (!pounds)
        return FieldText(w);
    // nearbyint rounds a half to the even neighbour under the default rounding mode.
    return QString::number(qint64(std::nearbyint(FieldDouble(rec, QStringLiteral("exam_weight")) / 0.454)));
}

QStringList SummaryValues(const QSqlRecord& rec, bool pounds) {
    auto t = [&](const char* column) { return FieldText(rec.value(QString::fromLatin1(column))); };
    return {QString::number(FieldInt(rec, QStringLiteral("exam_sex"))),
            t("exam_age"),
            SummaryWeightText(rec, pounds),
            t("exam_pulse"),
            t("exam_breath"),
            t("exam_lsa"),
            t("exam_psa"),
            t("exam_lpv"),
            t("exam_ppv"),
            t("exam_abd"),
            t("exam_atd"),
            t("exam_stab"),
            t("exam_diagn"),
            t("EXAM_SKIN")};
}

bool ExamIsInvalid(const TCurrentExam& e) {
    return e.LSA < 24.0 || e.PSA < 24.0 || e.LPV < 24.0 || e.PPV < 24.0 || e.ABD < 24.0 || e.AtD < 400.0;
}

// ---- Search -------------------------------------------------------------------------------------

QStringList CaseVariants(const QString& text, const QLocale& locale) {
    if (text.isEmpty())
        return {text, text, text, text};
    const int firstLen = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    const QString first = text.left(firstLen);
    const QString rest = text.mid(firstLen);
    return {locale.toUpper(first) + rest, locale.toUpper(text), locale.toLower(first) + rest, locale.toLower(text)};
}

QString ContainsPattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QList<GroupRow> FindGroups(const QStringList& variants) {
    QList<GroupRow> out;
    if (!patternsFit(variants))
        return out;
    inStep([&] {
        QSqlQuery q = run(QStringLiteral("SELECT groop_id, groop_name FROM groops WHERE ") + likeCondition(QStringLiteral("groop_name")) +
                              QStringLiteral(" ORDER BY groop_name;"),
                          likeParams(variants));
        QSqlQuery sub = Db().prepared(kCountInGroup, {});
        while (q.next()) {
            GroupRow g;
            g.id = q.value(0).toInt();
            g.name = q.value(1).toString();
            sub.bindValue(QStringLiteral(":par_user_groop_id"), g.id);
            execOrThrow(sub);
            g.count = firstInt(sub);
            sub.finish();
            out << g;
        }
    });
    return out;
}

QList<PatientRow> FindPatients(const QStringList& variants) {
    QList<PatientRow> out;
    if (!patternsFit(variants))
        return out;
    inStep([&] {
        QSqlQuery q = run(QStringLiteral("SELECT * FROM users WHERE ") + likeCondition(QStringLiteral("user_name")) +
                              QStringLiteral(" ORDER BY user_name;"),
                          likeParams(variants));
        while (q.next())
            out << patientFrom(q.record());
    });
    return out;
}

// ---- Date filter --------------------------------------------------------------------------------

int CountFilterExams(const ExamDateFilter& f) {
    return Db().scalar(QStringLiteral("SELECT COUNT(*) FROM exams WHERE ") + filterCondition(f) + QLatin1Char(';'),
                       filterParams(f))
        .toInt();
}

void ForEachFilterPatient(const ExamDateFilter& f, const std::function<void(const PatientRow&)>& onPatient) {
    inStep([&] {
        // Distinct patients in the order of their first matching examination; the join skips
        // examinations whose patient row is gone. One statement instead of one lookup per patient.
        QSqlQuery q = run(QStringLiteral("SELECT u.* FROM users u JOIN (SELECT user_id, MIN(exam_id) AS first_exam "
                                         "FROM exams WHERE ") +
                              filterCondition(f) +
                              QStringLiteral(" GROUP BY user_id) e ON e.user_id = u.user_id ORDER BY e.first_exam;"),
                          filterParams(f));
        while (q.next())
            onPatient(patientFrom(q.record()));
    });
}

// ---- Patient dialogs -----------------------------------------------------------------------------

QStringList GroupNames() {
    QStringList out;
    for (const QSqlRecord& r : Db().select(QStringLiteral("SELECT groop_name FROM groops ORDER BY groop_name;")))
        out << r.value(0).toString();
    return out;
}

QList<GroupRow> GroupsByName() {
    QList<GroupRow> out;
    for (const QSqlRecord& r : Db().select(QStringLiteral("SELECT * FROM groops ORDER BY groop_name;")))
        out << GroupRow{r.value(QStringLiteral("groop_id")).toInt(), r.value(QStringLiteral("groop_name")).toString(), 0};
    return out;
}

int GroupIdForPatient(const QString& groopName) {
    const DbParams p{{QStringLiteral("par_groop_name"), groopName}};
    if (!groopName.isEmpty()) {
        inStep([&] {
            QSqlQuery q = run(QStringLiteral("SELECT groop_name FROM groops WHERE groop_name = :par_groop_name;"), p);
            const bool found = q.next();
            q.finish();
            if (!found)
                run(QStringLiteral("INSERT INTO groops (groop_name) VALUES (:par_groop_name);"), p).finish();
        });
    }
    return GroupIdByName(groopName);
}

int AddPatient(const QString& name, const QString& extId, int groopId, int sex) {
    int id = 0;
    inStep([&] {
        run(QStringLiteral("INSERT INTO users (user_name, user_extid, user_groop_id, user_sex, user_del) VALUES "
                           "(:par_user_name, :par_user_extid, :par_user_groop_id, :par_user_sex, 0);"),
            {{QStringLiteral("par_user_name"), name},
             {QStringLiteral("par_user_extid"), extId},
             {QStringLiteral("par_user_groop_id"), groopId},
             {QStringLiteral("par_user_sex"), sex}})
            .finish();
        QSqlQuery q = run(QStringLiteral("SELECT MAX(user_id) FROM users;"));
        id = firstInt(q);
        q.finish();
    });
    return id;
}

std::optional<PatientRecord> ReadPatient(int userId) {
    const auto rows = Db().select(
        QStringLiteral("SELECT user_name, user_extid, user_sex, user_groop_id FROM users WHERE user_id = :par_user_id;"),
        {{QStringLiteral("par_user_id"), userId}});
    if (rows.isEmpty())
        return std::nullopt;
    const QSqlRecord& r = rows.first();
    return PatientRecord{r.value(0).toString(), r.value(1).toString(), r.value(2).toInt(), r.value(3).toInt()};
}

void UpdatePatient(int userId, const QString& name, const QString& extId, int groopId, int sex) {
    inStep([&] {
        run(QStringLiteral("UPDATE users SET user_name = :par_user_name, user_extid = :par_user_extid, user_groop_id = "
                           ":par_user_groop_id WHERE user_id = :par_user_id;"),
            {{QStringLiteral("par_user_name"), name},
             {QStringLiteral("par_user_extid"), extId},
             {QStringLiteral("par_user_groop_id"), groopId},
             {QStringLiteral("par_user_id"), userId}})
            .finish();
        run(QStringLiteral("UPDATE exams SET exam_sex=:par_exam_sex WHERE user_id=:par_user_id;"),
            {{QStringLiteral("par_exam_sex"), sex}, {QStringLiteral("par_user_id"), userId}})
            .finish();
    });
}

void MergePatients(int targetId, const QList<int>& ids) {
    for (int b : ids) {
        inStep([&] {
            run(QStringLiteral("UPDATE exams SET user_id = :par_new_user_id WHERE user_id = :par_user_id;"),
                {{QStringLiteral("par_new_user_id"), targetId}, {QStringLiteral("par_user_id"), b}})
                .finish();
            if (b != targetId)
                run(QStringLiteral("DELETE FROM users WHERE user_id = :par_user_id;"), {{QStringLiteral("par_user_id"), b}})
                    .finish();
        });
    }
}

int PatientGroupId(int userId) {
    const QVariant v = Db().scalar(QStringLiteral("SELECT user_groop_id FROM users WHERE user_id = :par_user_id;"),
                                   {{QStringLiteral("par_user_id"), userId}});
    if (!v.isValid())
        return -1;
    return v.toInt();
}

int GroupIdByName(const QString& name) {
    const QVariant v = Db().scalar(QStringLiteral("SELECT groop_id FROM groops WHERE groop_name = :par_groop_name;"),
                                   {{QStringLiteral("par_groop_name"), name}});
    return v.isValid() ? v.toInt() : 0;
}

void AddGroup(const QString& name) {
    Db().exec(QStringLiteral("INSERT INTO groops (groop_name) VALUES (:par_groop_name);"),
              {{QStringLiteral("par_groop_name"), name}});
}

void RenameGroup(int groopId, const QString& name) {
    Db().exec(QStringLiteral("UPDATE groops SET groop_name = :par_groop_name WHERE groop_id = :par_groop_id;"),
              {{QStringLiteral("par_groop_name"), name}, {QStringLiteral("par_groop_id"), groopId}});
}

void DeleteGroup(int groopId) {
    Db().exec(QStringLiteral("DELETE FROM groops WHERE groop_id = :par_groop_id;"),
              {{QStringLiteral("par_groop_id"), groopId}});
}

} // namespace patients
