/*
 * Reads and writes patients, groups and examinations for the tree, the search, the date filter and
 * the patient dialogs, all through the program's one connection from Db(). Work of several
 * statements runs inside inStep, which starts a step, runs the lambda, commits, and on any
 * exception rolls back and rethrows. A single statement goes through Db().exec, select or scalar,
 * each its own step. Name searches bind four LIKE patterns built from case variants and sort the
 * hits here, in the name column's order, instead of in SQL. Loaded examination records become
 * TCurrentExam fields and summary texts, with the curves decoded by CurveTextFromDb.
 */
#include "app/Patients.h"

#include "app/CurveStore.h"
#include "app/Database.h"
#include "platform/FormatSettings.h"
#include "platform/TextRules.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace patients {
namespace {
// One step of several statements: commit an open transaction, start one, run, commit; roll back on error.
template <typename F>
void inStep(F&& f) {
    // beginStep commits whatever transaction is open before it starts a new one, so everything f
    // runs shares one transaction of its own.
    Db().beginStep();
    try {
        f();
        // A failing commit throws as well, but commitStep has already cleared the transaction
        // flag, so the rollback below then does nothing.
        Db().commitStep();
    } catch (...) {
        Db().rollbackStep();
        // Rethrown, so the caller still sees the DbError or whatever f threw.
        throw;
    }
}

// Turns a failed exec into a DbError carrying the driver's text; it serves statements that are
// executed again with new bindings, which prepared() alone never runs.
void execOrThrow(QSqlQuery& q) {
    if (!q.exec())
        throw DbError(q.lastError().text().toStdString());
}

// Prepares through Db().prepared, which also calls the onStatement seam and checks the engine's
// room, then executes; the query comes back positioned before its first row.
QSqlQuery run(const QString& sql, const DbParams& params = {}) {
    QSqlQuery q = Db().prepared(sql, params);
    execOrThrow(q);
    return q;
}

// Reads the first column of the next row; no row or a NULL gives the fallback, so MAX(user_id)
// over an empty table reads as 0.
int firstInt(QSqlQuery& q, int fallback = 0) {
    if (!q.next())
        return fallback;
    const QVariant v = q.value(0);
    return v.isNull() ? fallback : v.toInt();
}

// The columns a patient node needs, in the order patientAt reads them; read by position, so a long
// list of hits builds no record per row.
#define PATIENT_COLUMNS "user_id, user_sex, user_name, user_extid, user_groop_id"

// Reads the five PATIENT_COLUMNS starting at position first; FilterPatients passes 2 because its
// query puts first_exam and exam_count in front of them.
PatientRow patientAt(const QSqlQuery& q, int first = 0) {
    PatientRow p;
    p.id = q.value(first).toInt();
    p.sex = q.value(first + 1).toInt();
    p.name = q.value(first + 2).toString();
    p.extId = q.value(first + 3).toString(); // an old NULL reads as the empty text
    p.groopId = q.value(first + 4).toInt();
    return p;
}

// The identifier column holds the empty text, never NULL, also for a patient without one.
QVariant storedExtId(const QString& extId) { return extId.isNull() ? QVariant(QStringLiteral("")) : QVariant(extId); }

// Ids of the groups named exactly @p name. The database's own comparison ignores trailing blanks, so
// "Cardio " would also find "Cardio"; the names are compared here once more.
QList<int> groupIdsNamed(const QString& name) {
    // Several groups may share one name, so every matching id is returned in the database's order;
    // GroupIdByName takes the first of them.
    QList<int> out;
    for (const QSqlRecord& r : Db().select(
             QStringLiteral("SELECT groop_id, groop_name FROM groops WHERE groop_name = :par_groop_name;"),
             {{QStringLiteral("par_groop_name"), name}}))
        if (r.value(1).toString() == name)
            out << r.value(0).toInt();
    return out;
}

// Prepared once per loop and executed again for each group with a new binding.
const QString kCountInGroup = QStringLiteral("SELECT COUNT(*) FROM users WHERE user_groop_id = :par_user_groop_id;");

// Characters of the name columns; the database describes a LIKE pattern with the column's own type.
constexpr int kNameWidth = 250;

// A pattern longer than the column would overflow its parameter, so such patterns are cast wider; the
// cast is evaluated for every row, which a search for a usual short text need not pay.
QString likeCondition(const QString& column, const QStringList& variants) {
    // One variant over the width widens all four parameters, because they share one statement
    // text; for example, a typed text of 249 characters becomes a pattern of 251 with its two '%'
    // signs, so every parameter gets the CAST.
    bool wide = false;
    for (const QString& v : variants)
        wide = wide || ContainsPattern(v).size() > kNameWidth;
    QStringList parts;
    // Numbered 1..4 to match par_find1..par_find4 from likeParams.
    for (int i = 1; i <= 4; ++i)
        parts << (wide ? QStringLiteral("%1 LIKE CAST(:par_find%2 AS VARCHAR(8000) CHARACTER SET UTF8)")
                       : QStringLiteral("%1 LIKE :par_find%2"))
                     .arg(column)
                     .arg(i);
    return parts.join(QStringLiteral(" OR "));
}

// The order of the name column's collation (binary UTF8, trailing blanks not counted): Unicode code
// points, the shorter text read as padded with blanks. Sorting here spares the database a sort of
// every hit with its wide text keys.
int nameOrder(const QString& a, const QString& b) {
    // Read in place: a sort of ten thousand hits compares names over a hundred thousand times. Up to
    // the first unit that differs the names agree; below the surrogates, units order as code points.
    const qsizetype common = std::min(a.size(), b.size());
    const auto* x = reinterpret_cast<const char16_t*>(a.utf16());
    const auto* y = reinterpret_cast<const char16_t*>(b.utf16());
    // k is the length of the common prefix; "Anna" against "Anja" gives k = 2.
    const qsizetype k = qsizetype(std::mismatch(x, x + common, y).first - x);
    // In that example 'n' (0x6E) is above 'j' (0x6A), so the result is 1 without decoding
    // anything.
    if (k < common && x[k] < 0xD800 && y[k] < 0xD800)
        return x[k] < y[k] ? -1 : 1;
    // A surrogate, or one name ended: code point by code point from the last whole one on.
    auto next = [](const QString& s, qsizetype& i) -> char32_t {
        // A name that has ended reads as blanks, so "Ann" and "Ann  " compare equal, and "Ann"
        // sorts before "Ann!" because a blank is below '!'.
        if (i >= s.size())
            return U' ';
        const char16_t c = s[i++].unicode();
        if (!QChar::isSurrogate(c))
            return c;
        // A high half followed by a low half is one code point; both units are consumed.
        if (QChar::isHighSurrogate(c) && i < s.size() && QChar::isLowSurrogate(s[i].unicode()))
            return QChar::surrogateToUcs4(c, s[i++].unicode());
        return QChar::ReplacementCharacter; // as toUcs4 reads a lone half
    };
    // When the first difference falls just after a high surrogate, the walk steps back one unit so
    // the pair is decoded whole instead of its low half being compared alone.
    qsizetype i = k > 0 && QChar::isHighSurrogate(x[k - 1]) ? k - 1 : k;
    qsizetype j = i;
    // Runs until both names have ended; the shorter one keeps yielding blanks.
    while (i < a.size() || j < b.size()) {
        const char32_t cx = next(a, i), cy = next(b, j);
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    // Equal, trailing blanks included; FindPatients then orders such names by id.
    return 0;
}

// Always four parameters; a variant list shorter than four reuses its first entry, so every
// placeholder of likeCondition is bound.
DbParams likeParams(const QStringList& variants) {
    DbParams p;
    for (int i = 0; i < 4; ++i)
        p << qMakePair(QStringLiteral("par_find%1").arg(i + 1),
                       QVariant(ContainsPattern(variants.value(i, variants.value(0)))));
    return p;
}

// A pattern longer than the widened parameter can match no name of at most 250 characters: after
// ContainsPattern folds runs of '%', every other character of it stands for one character of a name.
bool patternsFit(const QStringList& variants) {
    // Checked before any statement runs, so FindGroups and FindPatients return an empty list
    // without querying; 8000 is the width of the CAST in likeCondition.
    for (const QString& v : variants)
        if (ContainsPattern(v).size() > 8000)
            return false;
    return true;
}

QString filterCondition(const ExamDateFilter& f) {
    // Without a period only the one day from matches; a period includes both ends.
    return f.period ? QStringLiteral("exam_date >= :par_date_from AND exam_date <= :par_date_till")
                    : QStringLiteral("exam_date = :par_date_from");
}

DbParams filterParams(const ExamDateFilter& f) {
    // par_date_till is bound only when the condition names it.
    DbParams p{{QStringLiteral("par_date_from"), QVariant(f.from)}};
    if (f.period)
        p << qMakePair(QStringLiteral("par_date_till"), QVariant(f.till));
    return p;
}
} // namespace

// ---- Tree --------------------------------------------------------------------------------------

QString GroupDisplayName(const QString& name) {
    // Counts the trailing blanks; each is replaced one for one by the visible blank, so "Cardio  "
    // shows as "Cardio" followed by two of them, while inner blanks stay.
    qsizetype kept = name.size();
    while (kept > 0 && name.at(kept - 1) == QLatin1Char(' '))
        --kept;
    // Without a trailing blank the same string comes back unchanged.
    if (kept == name.size())
        return name;
    return name.first(kept) + QString(name.size() - kept, QChar(0x2423)); // OPEN BOX, the visible blank
}

QString GroupNodeText(const QString& name, int count, bool ungrouped) {
    // The ungrouped node shows only its count, e.g. "(12)".
    if (ungrouped)
        return QStringLiteral("(%1)").arg(count);
    // The name, with its trailing blanks made visible, passes platform::oneLine and
    // platform::isolated before " (count)" is appended, e.g. "Cardio (5)".
    return platform::isolated(platform::oneLine(GroupDisplayName(name))) + QStringLiteral(" (%1)").arg(count);
}

QString PatientNodeText(const QString& name, const QString& extId) {
    // Both parts are scanned with platform::isLineBreak; only when one holds a break does the
    // joined text go through platform::oneLine.
    const bool oneLine = std::none_of(name.cbegin(), name.cend(), platform::isLineBreak) &&
                         std::none_of(extId.cbegin(), extId.cend(), platform::isLineBreak);
    // In both branches the identifier follows the name directly, with no separator.
    if (!oneLine)
        return platform::oneLine(name + extId);
    return extId.isEmpty() ? name : name + extId; // mostly no identifier: the name's text is shared
}

TreeTotals CountTreeTotals() {
    TreeTotals t;
    // Both counts run in one step, and each query is finished before the next one starts.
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
        // The outer cursor stays open while the count statement runs in the same transaction,
        // hence inStep rather than Db().select.
        QSqlQuery q = run(QStringLiteral("SELECT * FROM groops ORDER BY groop_name;"));
        // Prepared once outside the loop; each group rebinds and re-executes it.
        QSqlQuery sub = Db().prepared(kCountInGroup, {});
        while (q.next()) {
            GroupRow g;
            g.id = q.value(QStringLiteral("groop_id")).toInt();
            g.name = q.value(QStringLiteral("groop_name")).toString();
            sub.bindValue(QStringLiteral(":par_user_groop_id"), g.id);
            execOrThrow(sub);
            g.count = firstInt(sub);
            // Closes the count's cursor before the next group executes it again.
            sub.finish();
            // Called inside the transaction with the outer cursor open; an exception from it rolls
            // the step back and propagates.
            onGroup(g);
        }
    });
}

int CountUngrouped() {
    // Patients without a group carry group id 0.
    return Db().scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE user_groop_id = 0;")).toInt();
}

QList<PatientRow> GroupPatients(int groopId) {
    QList<PatientRow> out;
    inStep([&] {
        // Sorted by user_name in SQL here, unlike the search hits.
        QSqlQuery q = run(QStringLiteral("SELECT " PATIENT_COLUMNS " FROM users WHERE user_groop_id = :par_user_groop_id "
                                         "ORDER BY user_name;"),
                          {{QStringLiteral("par_user_groop_id"), groopId}});
        while (q.next())
            out << patientAt(q);
    });
    return out;
}

bool UsersEmpty() { return Db().scalar(QStringLiteral("SELECT COUNT(user_id) FROM users;")).toInt() == 0; }

void DeletePatient(int userId) {
    // Only the users row is removed; this statement touches no exams row.
    Db().exec(QStringLiteral("DELETE FROM users WHERE user_id = :par_user_id;"), {{QStringLiteral("par_user_id"), userId}});
}

// ---- Examination list and summary --------------------------------------------------------------

QList<ExamListRow> PatientExams(int userId) {
    QList<ExamListRow> out;
    // Unlike the other readers, this one swallows a DbError: the step is rolled back and whatever
    // rows were read before the failure come back, possibly none.
    try {
        // A beginStep failure, such as no connection, is caught below as well.
        Db().beginStep();
        QSqlQuery q = run(QStringLiteral("SELECT exam_id, exam_date, exam_time, exam_www, SISGS  FROM exams WHERE "
                                         "user_id = :par_user_id ORDER BY exam_id;"),
                          {{QStringLiteral("par_user_id"), userId}});
        while (q.next()) {
            ExamListRow e;
            e.id = q.value(0).toInt();
            e.date = q.value(1).toDate();
            e.time = q.value(2).toTime();
            // www and SISGS are kept for ExamImageIndex.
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
    // www 1 gives 22 when sisgs is non-zero and 23 when it is zero; any other www gives 17.
    if (www == 1)
        return sisgs != 0 ? 22 : 23;
    return 17;
}

QString ExamEntryText(const QDate& date, const QTime& time) {
    // The short date form, then the long time form, joined by one blank.
    return platform::shortDateText(date) + QLatin1Char(' ') + platform::longTimeText(time);
}

std::optional<QSqlRecord> ReadExam(int examId) {
    // SELECT * brings every column: curves, the 140 values and their marks, which LoadExam reads.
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
    // NULL or an invalid value gives the empty text.
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // Fifteen significant digits, with 'g' choosing fixed or exponent form; the '.' is then
        // swapped for the configured separator, so 36.6 becomes "36,6" with a comma separator.
        QString s = QString::number(v.toDouble(), 'g', 15);
        s.replace(QLatin1Char('.'), platform::formatSettings().DecimalSeparator);
        return s;
    }
    case QMetaType::QDate:
        return platform::shortDateText(v.toDate());
    case QMetaType::QTime:
        return platform::longTimeText(v.toTime());
    default:
        // Other types, such as integers and texts, use QVariant's own text.
        return v.toString();
    }
}

int FieldInt(const QSqlRecord& rec, const QString& name) {
    const QVariant v = rec.value(name);
    if (v.isNull() || !v.isValid())
        return 0;
    // std::lround rounds to the nearest integer with halves away from zero, so 70.5 gives 71 and
    // -0.5 gives -1.
    return int(std::lround(v.toDouble()));
}

double FieldDouble(const QSqlRecord& rec, const QString& name) {
    const QVariant v = rec.value(name);
    return v.isNull() || !v.isValid() ? 0.0 : v.toDouble();
}

QStringList TextLines(const QString& text) { return platform::closedLines(text); }

void LoadExam(const QSqlRecord& rec, const QString& patientName, bool withCurves, TCurrentExam& exam, int& siSgs) {
    // The diagnosis passes CutConclusion, then platform::closedLines splits it into lines.
    exam.DiagnLines = TextLines(CutConclusion(rec.value(QStringLiteral("exam_diagn")).toString()));
    // Without withCurves, exam.MesData keeps whatever it held before.
    if (withCurves)
        for (int i = 0; i < 5; ++i)
            exam.MesData[i] = measure::CurveTextFromDb(rec.value(QStringLiteral("MESDATA%1").arg(i)).toString());
    exam.Date = rec.value(QStringLiteral("exam_date")).toDate();
    exam.Time = rec.value(QStringLiteral("exam_time")).toTime();
    // Built from the two fields just read, in the same form as the examination list entries.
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
    // siSgs goes out through the parameter and is not stored in exam.
    siSgs = FieldInt(rec, QStringLiteral("SISGS"));
    // Indices run from 1 to 140, so Values and PrintMarks need at least 141 entries; entry 0 is
    // never written.
    for (int i = 1; i <= 140; ++i) {
        exam.Values[i] = FieldDouble(rec, QStringLiteral("exam_%1").arg(i));
        exam.PrintMarks[i] = FieldInt(rec, QStringLiteral("exam_c%1").arg(i));
    }
    exam.HintLines = TextLines(CutConclusion(rec.value(QStringLiteral("exam_podsk")).toString()));
}

// A NULL or zero lb means kilograms, because FieldInt reads NULL as 0.
bool ExamInPounds(const QSqlRecord& rec) { return FieldInt(rec, QStringLiteral("lb")) != 0; }

QString SummaryWeightText(const QSqlRecord& rec, bool pounds) {
    const QVariant w = rec.value(QStringLiteral("exam_weight"));
    // Kilograms show the stored value as FieldText formats it, empty when NULL.
    if (!pounds)
        return FieldText(w);
    // nearbyint rounds a half to the even neighbour under the default rounding mode.
    return QString::number(qint64(std::nearbyint(FieldDouble(rec, QStringLiteral("exam_weight")) / 0.454)));
}

QStringList SummaryValues(const QSqlRecord& rec, bool pounds) {
    auto t = [&](const char* column) { return FieldText(rec.value(QString::fromLatin1(column))); };
    // Fourteen texts in a fixed order: sex as a number (NULL gives "0"), weight through
    // SummaryWeightText, and the rest through FieldText, so a NULL column gives the empty text.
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
    // One of the five values below 24.0, or AtD below 400.0, marks the examination; a NULL column
    // loaded as 0 counts too.
    return e.LSA < 24.0 || e.PSA < 24.0 || e.LPV < 24.0 || e.PPV < 24.0 || e.ABD < 24.0 || e.AtD < 400.0;
}

// ---- Search -------------------------------------------------------------------------------------

QStringList CaseVariants(const QString& text, const QLocale& locale) {
    // Empty text gives four identical variants.
    if (text.isEmpty())
        return {text, text, text, text};
    // A leading surrogate pair is cased as one character; a lone high half with nothing after it
    // stays a single unit.
    const int firstLen = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    const QString first = text.left(firstLen);
    const QString rest = text.mid(firstLen);
    // First letter upper, all upper, first letter lower, all lower: "anna" gives "Anna", "ANNA",
    // "anna", "anna". Duplicates are kept, so two parameters may carry the same pattern.
    return {locale.toUpper(first) + rest, locale.toUpper(text), locale.toLower(first) + rest, locale.toLower(text)};
}

QString ContainsPattern(const QString& text) {
    // A run of '%' means what one '%' means; folding runs keeps a long typed run inside the parameter.
    QString pattern;
    // Two extra units for the leading and the trailing '%'.
    pattern.reserve(text.size() + 2);
    pattern += QLatin1Char('%');
    for (QChar c : text)
        if (c != QLatin1Char('%') || !pattern.endsWith(QLatin1Char('%')))
            pattern += c;
    // "ab%" already ends in '%', so it becomes "%ab%" with no second one.
    if (!pattern.endsWith(QLatin1Char('%')))
        pattern += QLatin1Char('%');
    return pattern;
}

QList<GroupRow> FindGroups(const QStringList& variants) {
    QList<GroupRow> out;
    if (!patternsFit(variants))
        return out;
    inStep([&] {
        QSqlQuery q = run(QStringLiteral("SELECT groop_id, groop_name FROM groops WHERE ") +
                              likeCondition(QStringLiteral("groop_name"), variants) +
                              QStringLiteral(" ORDER BY groop_name;"),
                          likeParams(variants));
        // As in ForEachGroupWithCount: one prepared count, executed again per hit while the outer
        // cursor stays open.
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
        // No ORDER BY; the hits are sorted below.
        QSqlQuery q = run(QStringLiteral("SELECT " PATIENT_COLUMNS " FROM users WHERE ") +
                              likeCondition(QStringLiteral("user_name"), variants) + QLatin1Char(';'),
                          likeParams(variants));
        while (q.next())
            out << patientAt(q);
    });
    // Names equal under nameOrder, such as "Ann" and "Ann ", are ordered by id; stable_sort keeps
    // the order of full ties.
    std::stable_sort(out.begin(), out.end(), [](const PatientRow& a, const PatientRow& b) {
        const int c = nameOrder(a.name, b.name);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    return out;
}

// ---- Date filter --------------------------------------------------------------------------------

FilterResult FilterPatients(const ExamDateFilter& f) {
    FilterResult out;
    struct Hit {
        int firstExam;
        PatientRow patient;
    };
    QList<Hit> hits;
    inStep([&] {
        // One pass over the examinations gives both the count and the patients. It reads the narrow
        // copy the database keeps of each examination's key, patient and date, never the wide
        // examination rows; the join skips examinations whose patient row is gone.
        QSqlQuery q = run(QStringLiteral("SELECT e.first_exam, e.exam_count, " PATIENT_COLUMNS " FROM (SELECT user_id AS "
                                         "exam_user, MIN(exam_id) AS first_exam, COUNT(*) AS exam_count FROM exam_dates "
                                         "WHERE ") +
                              filterCondition(f) +
                              QStringLiteral(" GROUP BY user_id) e LEFT JOIN users u ON u.user_id = e.exam_user;"),
                          filterParams(f));
        while (q.next()) {
            // Every group's count is added, including examinations whose user id has no patient
            // row or is NULL; only rows with a joined patient become hits.
            out.examCount += q.value(1).toInt();
            // Column 2 is u.user_id, which is NULL when the LEFT JOIN found no users row.
            if (!q.value(2).isNull())
                hits << Hit{q.value(0).toInt(), patientAt(q, 2)};
        }
    });
    // In the order of each patient's first matching examination.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.firstExam < b.firstExam; });
    out.patients.reserve(hits.size());
    for (const Hit& h : hits)
        out.patients << h.patient;
    return out;
}

// ---- Patient dialogs -----------------------------------------------------------------------------

QStringList GroupNames() {
    QStringList out;
    // Names only, in the database's order.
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
    // An empty name means the ungrouped id 0.
    if (groopName.isEmpty())
        return 0;
    // The group is created when no name matches exactly, then its id is looked up; with several
    // groups of that name the first id returned wins.
    if (groupIdsNamed(groopName).isEmpty())
        AddGroup(groopName);
    return GroupIdByName(groopName);
}

int AddPatient(const QString& name, const QString& extId, int groopId, int sex) {
    int id = 0;
    // The insert and the read of the new id share one transaction; the new id is taken as the
    // highest user_id found after the insert.
    inStep([&] {
        // user_del is always 0, and a null identifier is stored as the empty text through
        // storedExtId.
        run(QStringLiteral("INSERT INTO users (user_name, user_extid, user_groop_id, user_sex, user_del) VALUES "
                           "(:par_user_name, :par_user_extid, :par_user_groop_id, :par_user_sex, 0);"),
            {{QStringLiteral("par_user_name"), name},
             {QStringLiteral("par_user_extid"), storedExtId(extId)},
             {QStringLiteral("par_user_groop_id"), groopId},
             {QStringLiteral("par_user_sex"), sex}})
            .finish();
        QSqlQuery q = run(QStringLiteral("SELECT MAX(user_id) FROM users;"));
        id = firstInt(q);
        q.finish();
    });
    return id;
}

bool AddImportedPatient(int userId, const QString& name, int sex) {
    bool added = false;
    // The same parameter list serves the lookup and the UPDATE.
    const DbParams id{{QStringLiteral("par_user_id"), userId}};
    inStep([&] {
        QSqlQuery q = run(QStringLiteral("SELECT user_id FROM users WHERE user_id = :par_user_id;"), id);
        const bool present = q.next();
        q.finish();
        // An existing id changes nothing, and false is returned.
        if (present)
            return;
        // They stay in the database, as a deleted patient's examinations do, under no patient.
        run(QStringLiteral("UPDATE exams SET user_id = NULL WHERE user_id = :par_user_id;"), id).finish();
        // Inserted with the given id, group 0 and user_del 0; user_extid is not set.
        run(QStringLiteral("INSERT INTO users (user_id, user_name, user_groop_id, user_sex, user_del) "
                           "VALUES (:par_user_id, :par_user_name, :par_groop_id, :par_user_sex, :par_del);"),
            {{QStringLiteral("par_user_id"), userId},
             {QStringLiteral("par_user_name"), name},
             {QStringLiteral("par_groop_id"), 0},
             {QStringLiteral("par_user_sex"), sex},
             {QStringLiteral("par_del"), 0}})
            .finish();
        added = true;
    });
    return added;
}

std::optional<PatientRecord> ReadPatient(int userId) {
    const auto rows = Db().select(
        QStringLiteral("SELECT user_name, user_extid, user_sex, user_groop_id FROM users WHERE user_id = :par_user_id;"),
        {{QStringLiteral("par_user_id"), userId}});
    if (rows.isEmpty())
        return std::nullopt;
    const QSqlRecord& r = rows.first();
    // In the selected order: name, identifier, sex, group.
    return PatientRecord{r.value(0).toString(), r.value(1).toString(), r.value(2).toInt(), r.value(3).toInt()};
}

namespace {
void rewriteExamSex(int userId, int sex) {
    run(QStringLiteral("UPDATE exams SET exam_sex=:par_exam_sex WHERE user_id=:par_user_id;"),
        {{QStringLiteral("par_exam_sex"), sex}, {QStringLiteral("par_user_id"), userId}})
        .finish();
}
} // namespace

void UpdatePatient(int userId, const std::optional<QString>& name, const std::optional<QString>& extId, int groopId,
                   int sex) {
    // A column left out keeps its stored value as it is: a name wider than the field, a NULL identifier.
    QStringList set;
    DbParams params;
    if (name) {
        set << QStringLiteral("user_name = :par_user_name");
        params << qMakePair(QStringLiteral("par_user_name"), QVariant(*name));
    }
    if (extId) {
        set << QStringLiteral("user_extid = :par_user_extid");
        params << qMakePair(QStringLiteral("par_user_extid"), storedExtId(*extId));
    }
    // The group is always written, whichever optional columns are left out.
    set << QStringLiteral("user_groop_id = :par_user_groop_id");
    params << qMakePair(QStringLiteral("par_user_groop_id"), QVariant(groopId))
           << qMakePair(QStringLiteral("par_user_id"), QVariant(userId));
    inStep([&] {
        run(QStringLiteral("UPDATE users SET %1 WHERE user_id = :par_user_id;").arg(set.join(QStringLiteral(", "))),
            params)
            .finish();
        // Every examination of the patient gets the new sex in the same transaction as the users
        // update.
        rewriteExamSex(userId, sex);
    });
}

void UpdateExamSex(int userId, int sex) {
    // A step of its own for the examinations alone.
    inStep([&] { rewriteExamSex(userId, sex); });
}

void MergePatients(int targetId, const QList<int>& ids) {
    // Each merged id is its own step, so a failure leaves the earlier merges committed.
    for (int b : ids) {
        inStep([&] {
            run(QStringLiteral("UPDATE exams SET user_id = :par_new_user_id WHERE user_id = :par_user_id;"),
                {{QStringLiteral("par_new_user_id"), targetId}, {QStringLiteral("par_user_id"), b}})
                .finish();
            // When the target itself is in the list, its examinations are rewritten to the same id
            // and its row stays.
            if (b != targetId)
                run(QStringLiteral("DELETE FROM users WHERE user_id = :par_user_id;"), {{QStringLiteral("par_user_id"), b}})
                    .finish();
        });
    }
}

int PatientGroupId(int userId) {
    const QVariant v = Db().scalar(QStringLiteral("SELECT user_groop_id FROM users WHERE user_id = :par_user_id;"),
                                   {{QStringLiteral("par_user_id"), userId}});
    // No patient with that id gives an invalid value, hence -1; otherwise the stored group id is
    // returned.
    if (!v.isValid())
        return -1;
    return v.toInt();
}

// The first exactly matching id, or 0 when none matches.
int GroupIdByName(const QString& name) { return groupIdsNamed(name).value(0, 0); }

void AddGroup(const QString& name) {
    // No check for an existing name; GroupIdForPatient checks before it calls this.
    Db().exec(QStringLiteral("INSERT INTO groops (groop_name) VALUES (:par_groop_name);"),
              {{QStringLiteral("par_groop_name"), name}});
}

void RenameGroup(int groopId, const QString& name) {
    Db().exec(QStringLiteral("UPDATE groops SET groop_name = :par_groop_name WHERE groop_id = :par_groop_id;"),
              {{QStringLiteral("par_groop_name"), name}, {QStringLiteral("par_groop_id"), groopId}});
}

void DeleteGroup(int groopId) {
    // Only the groops row is deleted; users rows keep their user_groop_id.
    Db().exec(QStringLiteral("DELETE FROM groops WHERE groop_id = :par_groop_id;"),
              {{QStringLiteral("par_groop_id"), groopId}});
}

} // namespace patients
