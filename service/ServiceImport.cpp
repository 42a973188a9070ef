/*
 * Imports the patient cards and examinations the service keeps into the local database, over one
 * TServiceClient. The client keeps its header list between requests, so that list is emptied and
 * refilled before each GET. Run fetches /list, stores each card's patient and fetches its /gex;
 * ListExams reads that list and calls GetExamData, which fetches /gexs for one examination, then
 * inserts the row. The counters, refused ids and stored examination ids belong to the
 * TServerImport object and grow over the whole run. ParseReplyObject and memberDecimal throw
 * BadReplyError on a malformed reply, which ends the import at that point.
 */
#include "service/ServiceImport.h"

#include "app/Database.h"
#include "app/Patients.h"
#include "lang/LangMess.h"
#include "platform/TextLimit.h"
#include "platform/TextRules.h"
#include "service/ServiceClient.h"
#include "service/ServiceText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace {
// Widths of the text columns the import fills, in characters: a longer text would fail its insert.
constexpr qsizetype kUserNameChars = 250;
constexpr qsizetype kExamStabChars = 10;
// A card's id moves the patients' key generator up to it: above this, fewer keys would be left for the
// patients added here than any practice adds, and at the integer maximum none at all.
constexpr int kLastImportedUserId = std::numeric_limits<int>::max() - 1000000;

// Any character that is no digit stands for the decimal separator.
double memberDecimal(const QJsonObject& o, const char* name) {
    QString t = RequiredRawText(o, name);
    for (QChar& c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            c = QLatin1Char('.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw BadReplyError(std::string("not a number: ") + name);
    return v;
}
} // namespace

QJsonObject ParseReplyObject(const QByteArray& body) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    // An empty body, malformed JSON or a top-level array all throw; a reply is never read as an
    // empty object.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw BadReplyError("the reply is not a JSON object");
    return doc.object();
}

QString ImportStoppedText(int cards, int exams, const QString& reason) {
    // Two texts of the current language with their counts, each ending its own line, then the
    // reason.
    return Mess(39) + QStringLiteral(": %1\n").arg(cards) + Mess(40) + QStringLiteral(" %1\n").arg(exams) +
           platform::isolated(reason);
}

QString RefusedCardsText(const QStringList& ids) {
    constexpr qsizetype kNamed = 5;
    QString text = QStringLiteral("Cards left out, their ids leave no room for new patients: ") +
                   ids.mid(0, kNamed).join(QStringLiteral(", "));
    // With 7 refused ids, the first 5 are named and " (+2)" follows.
    if (ids.size() > kNamed)
        text += QStringLiteral(" (+%1)").arg(ids.size() - kNamed);
    return text;
}

TServerImport::TServerImport(TServiceClient& client, const QString& token, std::function<void()> advance)
    : m_client(client), m_token(token), m_advance(std::move(advance)) {}

void TServerImport::Run() {
    m_client.clearHeaders();
    // The token is the only header of the list request.
    m_client.addHeader("Cookie", m_token);
    const ServiceReply list = m_client.get(QStringLiteral("/list"));
    // Only a 200 reply is read. Another status below 400 ends the import quietly with nothing
    // stored, because get() has already thrown for 400 and above.
    if (list.status != 200)
        return;
    // Progress moves once for the list, then once per listed examination in ListExams.
    if (m_advance)
        m_advance();
    const QJsonArray cards = RequiredMemberArray(ParseReplyObject(list.body), "cards");
    for (const QJsonValue v : cards) {
        const QJsonObject card = ReplyItemObject(v);
        // The id goes back to the service as a header: its text is the cleaned one.
        const QString id = RequiredMemberText(card, "progid");
        // A card with an empty id is skipped without touching the database.
        if (id.isEmpty())
            continue;
        // The same progid member is read again as a number for the local key; the text form is
        // kept for the headers.
        const int userId = RequiredMemberInt(card, "progid");
        const QString name = platform::cutToChars(DecodeServiceName(RequiredMemberText(card, "name")), kUserNameChars);
        const QString sex = RequiredMemberText(card, "sex");
        const int userSex = RequiredMemberInt(card, "sex");

        // Refused cards are neither stored nor asked for their examinations; the loop goes on with
        // the next card.
        if (userId > kLastImportedUserId) {
            m_refusedCards << id;
            continue;
        }
        // The counter grows only when AddImportedPatient returns true; the examinations are
        // fetched either way.
        if (patients::AddImportedPatient(userId, name, userSex))
            ++m_storedCards;

        // The headers are rebuilt for each card because GetExamData, reached through ListExams,
        // replaced them with its own for the previous card.
        m_client.clearHeaders();
        m_client.addHeader("Cookie", m_token);
        m_client.addHeader("progid", id);
        const ServiceReply exams = m_client.get(QStringLiteral("/gex"));
        if (exams.status == 200)
            ListExams(exams.body, id, sex);
    }
}

void TServerImport::ListExams(const QByteArray& sJson, const QString& sUserId, const QString& sSex) {
    const QString code = GetLangCode();
    // The id and sex arrive as texts and become numbers here; the sex is converted again for each
    // inserted examination below.
    const int userId = ReplyWholeNumber(sUserId, "progid");
    const QJsonArray exams = RequiredMemberArray(ParseReplyObject(sJson), "exams");
    for (const QJsonValue v : exams) {
        // Progress advances for every listed examination, including duplicates and ones the
        // service does not return.
        if (m_advance)
            m_advance();
        const QJsonObject item = ReplyItemObject(v);
        const QString exid = RequiredMemberText(item, "id");
        // The service's day-first texts become real dates and times here, whatever the locale.
        const auto date = ParseServiceDate(RequiredMemberText(item, "edate"));
        const auto time = ParseServiceTime(RequiredMemberText(item, "etime"));
        // The date and time are checked before the duplicate test, so a bad date throws even for
        // an examination already stored.
        if (!date || !time)
            throw BadReplyError("edate or etime is not a date or time");
        // Local keys are the database's own, so only this import knows which service ids it stored:
        // an examination listed again (under a card listed twice) is skipped.
        if (m_storedExamIds.contains(exid))
            continue;
        ExamRec rec;
        // A non-200 reply skips the examination without recording its id, so a later listing of
        // the same id fetches it again.
        if (!GetExamData(exid, sUserId, code, &rec))
            continue;
        // lb is always stored as 0 and Stab is cut to 10 characters; the date and time are the
        // parsed values, not those of rec.
        Db().exec(QStringLiteral(
                      "INSERT INTO exams (user_id, exam_sex, exam_age, exam_weight, exam_pulse, exam_breath, "
                      "lb, exam_atd, exam_lsa, exam_psa, exam_lpv, exam_ppv, exam_abd, exam_stab, EXAM_SKIN, "
                      "exam_date, exam_time) VALUES (:par_user_id, :par_exam_sex, :par_exam_age, "
                      ":par_exam_weight, :par_exam_pulse, :par_exam_breath, :par_lb, :par_exam_atd, :par_exam_lsa, "
                      ":par_exam_psa, :par_exam_lpv, :par_exam_ppv, :par_exam_abd, :par_exam_stab, :par_exam_skin, "
                      ":par_exam_date, :par_exam_time);"),
                  {{QStringLiteral("par_user_id"), userId},
                   {QStringLiteral("par_exam_sex"), ReplyWholeNumber(sSex, "sex")},
                   {QStringLiteral("par_exam_age"), rec.Voz},
                   {QStringLiteral("par_exam_weight"), rec.Ves},
                   {QStringLiteral("par_exam_pulse"), rec.PS},
                   {QStringLiteral("par_exam_breath"), rec.ChD},
                   {QStringLiteral("par_lb"), 0},
                   {QStringLiteral("par_exam_atd"), rec.ATD},
                   {QStringLiteral("par_exam_lsa"), rec.LSA},
                   {QStringLiteral("par_exam_psa"), rec.PSA},
                   {QStringLiteral("par_exam_lpv"), rec.LPV},
                   {QStringLiteral("par_exam_ppv"), rec.PPV},
                   {QStringLiteral("par_exam_abd"), rec.AB},
                   {QStringLiteral("par_exam_stab"), platform::cutToChars(rec.Stab, kExamStabChars)},
                   {QStringLiteral("par_exam_skin"), rec.Skin},
                   {QStringLiteral("par_exam_date"), *date},
                   {QStringLiteral("par_exam_time"), *time}});
        // The id is recorded only after the insert succeeded; an insert that throws leaves it out.
        m_storedExamIds.insert(exid);
        ++m_storedExams;
    }
}

bool TServerImport::GetExamData(const QString& sExId, const QString& sId, const QString& sLn, PExamRec pExam) {
    m_client.clearHeaders();
    m_client.addHeader("Cookie", m_token);
    m_client.addHeader("exid", sExId);
    m_client.addHeader("progid", sId);
    m_client.addHeader("ln", sLn);
    const ServiceReply r = m_client.get(QStringLiteral("/gexs"));
    // On any other status pExam is left as it was.
    if (r.status != 200)
        return false;
    const QJsonObject o = ParseReplyObject(r.body);
    // Members are read into a local record and copied to pExam only after every read succeeded, so
    // a throw partway leaves the caller's record unchanged.
    ExamRec rec;
    rec.Voz = RequiredMemberInt(o, "age");
    rec.Ves = RequiredMemberInt(o, "weight");
    rec.PS = RequiredMemberInt(o, "pulse");
    rec.ChD = RequiredMemberInt(o, "breath");
    rec.SiSgs = RequiredMemberInt(o, "si");
    rec.LSA = memberDecimal(o, "lsa");
    rec.PSA = memberDecimal(o, "psa");
    rec.LPV = memberDecimal(o, "lpv");
    rec.PPV = memberDecimal(o, "ppv");
    rec.AB = memberDecimal(o, "ab");
    rec.ATD = memberDecimal(o, "atd");
    rec.Stab = RequiredMemberText(o, "stab");
    // Raw, as the other numbers: a control character inside is no digit, never one dropped.
    const auto skin = JsonMemberText(o.value(QStringLiteral("skin")));
    bool ok = false;
    const int skinValue = skin ? skin->toInt(&ok) : 0;
    rec.Skin = ok ? skinValue : 0;
    *pExam = rec;
    return true;
}
