/*
 * Builds the request object for the calculation service from one exam row and its user, and writes
 * the service's reply back into that exam row. TCalcJson collects name and formatted-value pairs
 * in the order they are added and joins them into one object text. The remaining functions zero
 * all of an exam's results and check whether the users table is empty.
 */
#include "service/ServiceCalc.h"

#include "app/Database.h"
#include "app/UnitGlobalVar.h"
#include "lang/LangMess.h"
#include "platform/TextRules.h"
#include "service/ServiceClient.h"
#include "service/ServiceText.h"

#include <QJsonArray>
#include <QMap>
#include <algorithm>
#include <cmath>

QString sLogin;
QString sPass;

namespace {
// Only double quotes get a backslash in front; for example a"b becomes "a\"b".
QString quoted(const QString& s) {
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : s) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// A column's text as the request sends it: empty for NULL.
QString columnText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// One indicator's reply: its numeric value and the integer from the reply member "c".
struct IndicatorResult {
    double value = 0;
    int mark = 0;
};
} // namespace

// The object travels in one header line: a text stored with a line break of any kind goes as one blank.
void TCalcJson::addString(const QString& name, const QString& value) {
    m_members.append({name, quoted(platform::oneLine(value))});
}

// Numbers are stored without quotes, formatted by CalcNumberText.
void TCalcJson::addNumber(const QString& name, double value) { m_members.append({name, CalcNumberText(value)}); }

// Members come out in the order they were added, with duplicates kept; for example
// {"sex":"1","atd":12.5}, encoded as UTF-8.
QByteArray TCalcJson::text() const {
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += quoted(m_members[i].first) + QLatin1Char(':') + m_members[i].second;
    }
    out += QLatin1Char('}');
    return out.toUtf8();
}

QString CalcNumberText(double value) {
    // Infinity and NaN become 0, so the text is always a plain number; 15 significant digits give
    // 0.1 as "0.1" and 1e20 as "1e+20".
    if (!std::isfinite(value))
        value = 0;
    return QString::number(value, 'g', 15);
}

TCalcJson GetStrForWWWCalc(int exam_id, int sisgs) {
    TCalcJson json;
    // A non-positive id or a missing exam row leaves the object empty, so its text is "{}".
    if (exam_id <= 0)
        return json;
    const auto rows = Db().select(
        QStringLiteral("SELECT exam_sex, exam_age, exam_weight, exam_pulse, exam_breath, EXAM_SKIN, exam_www, "
                       "exam_atd, exam_lsa, exam_psa, exam_lpv, exam_ppv, exam_abd, lb, exam_stab, exam_date, "
                       "exam_time, user_id FROM exams WHERE exam_id = :par_exam_id;"),
        {{QStringLiteral("par_exam_id"), exam_id}});
    if (rows.isEmpty())
        return json;
    const QSqlRecord& r = rows.first();
    json.addString(QStringLiteral("sex"), columnText(r.value(0)));
    json.addString(QStringLiteral("age"), columnText(r.value(1)));
    json.addString(QStringLiteral("weight"), columnText(r.value(2)));
    json.addString(QStringLiteral("pulse"), columnText(r.value(3)));
    json.addString(QStringLiteral("breath"), columnText(r.value(4)));
    json.addString(QStringLiteral("skin"), columnText(r.value(5)));
    json.addString(QStringLiteral("ln"), QString::number(CurLang));
    json.addString(QStringLiteral("si"), QString::number(sisgs));
    json.addString(QStringLiteral("www"), columnText(r.value(6)));
    json.addString(QStringLiteral("pc"), QStringLiteral("140"));
    // Each value index follows the column order of the SELECT above; a NULL numeric column becomes
    // 0.
    json.addNumber(QStringLiteral("atd"), r.value(7).toDouble());
    json.addNumber(QStringLiteral("lsa"), r.value(8).toDouble());
    json.addNumber(QStringLiteral("psa"), r.value(9).toDouble());
    json.addNumber(QStringLiteral("lpv"), r.value(10).toDouble());
    json.addNumber(QStringLiteral("ppv"), r.value(11).toDouble());
    json.addNumber(QStringLiteral("abd"), r.value(12).toDouble());
    json.addNumber(QStringLiteral("lb"), r.value(13).toDouble());
    json.addString(QStringLiteral("stab"), columnText(r.value(14)));
    json.addNumber(QStringLiteral("date"), DateToDayNumber(r.value(15).toDate()));
    json.addNumber(QStringLiteral("time"), TimeToDayFraction(r.value(16).toTime()));
    // An exam without a user gets no progid or name member.
    if (r.value(17).isNull())
        return json;
    const auto users = Db().select(QStringLiteral("SELECT user_id, user_name FROM users WHERE user_id = :par_user_id;"),
                                   {{QStringLiteral("par_user_id"), r.value(17)}});
    if (!users.isEmpty()) {
        json.addString(QStringLiteral("progid"), columnText(users.first().value(0)));
        json.addString(QStringLiteral("name"), EncodeUriParam(columnText(users.first().value(1))));
    }
    return json;
}

int UpdateExamAfterWWWCalc(int exam_id, int SiOrSGS, const QJsonObject& reply,
                           const std::function<bool()>& askOverwrite) {
    // Returns -1 for an invalid id and 0 once the row has been written. Failures while reading the
    // reply throw before the database is read or written.
    if (exam_id < 1)
        return -1;
    // The whole reply is checked before anything is asked or written.
    // The conclusion is kept as far as its editor holds it.
    const QString conclusion = DecodeServiceTextTo(RequiredRawText(reply, "pods"), kConclusionMaxChars);
    const QJsonArray exam = RequiredMemberArray(reply, "exam");
    QMap<int, IndicatorResult> results;
    for (const QJsonValue item : exam) {
        const QJsonObject o = ReplyItemObject(item);
        const int n = RequiredMemberInt(o, "id");
        // Indicator numbers outside 1..140 are skipped; when a number repeats, the later item
        // replaces the earlier one in the map.
        if (n < 1 || n > 140)
            continue;
        const QString val = RequiredRawText(o, "val");
        // An exponent, "NaN" or "Inf" is no value of the columns' kind: taken character by character it
        // would come out as other digits ("1e308" as 1.308).
        if (std::any_of(val.cbegin(), val.cend(), [](QChar c) { return c.isLetter(); }))
            throw BadReplyError("val is not a number");
        bool ok = false;
        const double value = ReplaceNotCifraToSimb(val, QLatin1Char('.')).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            throw BadReplyError("val is not a number");
        // The columns are NUMERIC(6,2); the driver would wrap a larger value into a wrong one.
        if (std::fabs(value) >= 9999.995)
            throw BadReplyError("val is out of the column's range");
        results[n] = IndicatorResult{value, RequiredMemberInt(o, "c")};
    }

    const QVariant stored = Db().scalar(QStringLiteral("SELECT exam_podsk FROM exams WHERE exam_id = :par_exam_id;"),
                                        {{QStringLiteral("par_exam_id"), exam_id}});
    // Short-circuit evaluation means askOverwrite is called only when a conclusion is already
    // stored.
    const bool writeConclusion = stored.toString().isEmpty() || (askOverwrite && askOverwrite());

    // Column names come from the checked indicator numbers only; every value is a parameter.
    QString sql = QStringLiteral("UPDATE exams SET exam_www = 1, SISGS = :par_sisgs");
    DbParams params{{QStringLiteral("par_sisgs"), SiOrSGS}, {QStringLiteral("par_exam_id"), exam_id}};
    // The map is ordered by key, so the columns appear in ascending indicator order. With no
    // results, only exam_www and SISGS are updated.
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        const int n = it.key();
        sql += QStringLiteral(", exam_%1 = :par_v%1, exam_c%1 = :par_c%1").arg(n);
        params << qMakePair(QStringLiteral("par_v%1").arg(n), QVariant(it->value))
               << qMakePair(QStringLiteral("par_c%1").arg(n), QVariant(it->mark));
    }
    if (writeConclusion) {
        sql += QStringLiteral(", exam_podsk = :par_podsk");
        params << qMakePair(QStringLiteral("par_podsk"), QVariant(conclusion));
    }
    sql += QStringLiteral(" WHERE exam_id = :par_exam_id;");
    Db().exec(sql, params);
    return 0;
}

void ResetExamResults(int exam_id, int sisgs) {
    // Sets every value column and mark column, 1 through 140, to 0 and empties both text columns
    // in a single statement.
    QString sql = QStringLiteral("UPDATE exams SET exam_www = 0, SISGS = :par_sisgs");
    for (int i = 1; i <= 140; ++i)
        sql += QStringLiteral(", exam_%1 = 0").arg(i);
    for (int i = 1; i <= 140; ++i)
        sql += QStringLiteral(", exam_c%1 = 0").arg(i);
    sql += QStringLiteral(", exam_podsk = '', exam_diagn = '' WHERE exam_id = :par_exam_id;");
    Db().exec(sql, {{QStringLiteral("par_sisgs"), sisgs}, {QStringLiteral("par_exam_id"), exam_id}});
}

bool DataBaseEmpty() {
    const auto rows = Db().select(QStringLiteral("SELECT COUNT(user_id) FROM users;"));
    // An empty result set or a count of 0 both count as empty.
    return rows.isEmpty() || rows.first().value(QStringLiteral("count")).toInt() == 0;
}
