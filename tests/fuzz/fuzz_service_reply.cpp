// Storing a calculation reply: whatever the service sends, the examination's row afterwards differs
// from the row before only in the indicator columns 1..140, their marks, the calculated flag, the unit
// system and the conclusion, with every value inside its column's range, no value taken from a text
// with a letter in it (an exponent, NaN, Inf) and the conclusion no longer than its editor holds; a
// reply that is refused writes nothing at all. Runs on a real database file.
#include "app/Database.h"
#include "app/SchemaUpkeep.h"
#include "app/UnitGlobalVar.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "platform/TextLimit.h"
#include "service/ServiceCalc.h"
#include "service/ServiceClient.h"
#include "service/ServiceImport.h"
#include "service/ServiceText.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSet>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {
int g_exam = 0;
QSqlRecord g_row; // the row as the last run left it

QSqlRecord examRow() {
    return Db().select(QStringLiteral("SELECT * FROM exams WHERE exam_id = :par_exam_id"),
                       {{QStringLiteral("par_exam_id"), g_exam}}).value(0);
}

// Columns a stored reply may change, upper-cased as the driver names them.
const QSet<QString>& writable() {
    static const QSet<QString> names = [] {
        QSet<QString> s{QStringLiteral("EXAM_WWW"), QStringLiteral("SISGS"), QStringLiteral("EXAM_PODSK")};
        for (int i = 1; i <= 140; ++i)
            s << QStringLiteral("EXAM_%1").arg(i) << QStringLiteral("EXAM_C%1").arg(i);
        return s;
    }();
    return names;
}

bool isIndicatorValue(const QString& name) {
    return name.startsWith(QLatin1String("EXAM_")) && !name.startsWith(QLatin1String("EXAM_C")) &&
           name.mid(5).toInt() >= 1;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static testsupport::TestFolder folder;
    static testsupport::ScriptedDialogs dialogs;
    if (!Db().open(folder.databaseFile()))
        std::abort();
    // The fuzzer ends with exit(): detach while the database client is still whole.
    std::atexit([] { Db().close(); });
    CreateDopTable();
    AddSisgsColumn();
    TestAddAllParamToDB();
    UpdateExamsTable();
    platform::formatSettings() = platform::pointFormatSettings();
    CurLang = 10;
    Db().exec(QStringLiteral("INSERT INTO exams (user_id, exam_sex, exam_lsa, exam_podsk, exam_5, exam_c5) "
                             "VALUES (1, 1, 36.6, '', 3.5, 0)"));
    g_exam = Db().scalar(QStringLiteral("SELECT MAX(exam_id) FROM exams")).toInt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size < 1)
        return 0;
    const unsigned flags = data[0];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // Half of the runs start with a stored conclusion, so the overwrite question is met too.
    const QString podsk = (flags & 1) ? QStringLiteral("kept") : QString();
    if (g_row.isEmpty() || g_row.value(QStringLiteral("EXAM_PODSK")).toString() != podsk) {
        Db().exec(QStringLiteral("UPDATE exams SET exam_podsk = :par_podsk WHERE exam_id = :par_exam_id"),
                  {{QStringLiteral("par_podsk"), podsk}, {QStringLiteral("par_exam_id"), g_exam}});
        g_row = examRow();
    }
    const QSqlRecord before = g_row;

    // A reply refused before any statement ran cannot have changed the row: the row is read back only
    // when the database was asked something, which keeps the runs that the checks refuse quick.
    bool statements = false;
    Db().onStatement = [&](const QString&) { statements = true; };
    bool stored = false;
    QJsonObject reply;
    try {
        reply = ParseReplyObject(body);
        stored = UpdateExamAfterWWWCalc(g_exam, (flags >> 1) & 1, reply, [&] { return bool(flags & 4); }) == 0;
    } catch (const BadReplyError&) {
    } catch (const DbError&) {
    }
    Db().onStatement = nullptr;
    if (!statements) {
        FUZZ_CHECK(!stored, "a stored reply went through the database");
        return 0;
    }

    const QSqlRecord after = g_row = examRow();
    FUZZ_CHECK(after.count() == before.count(), "the row is still there");
    for (int i = 0; i < after.count(); ++i) {
        const QString name = after.fieldName(i).toUpper();
        const bool same = after.value(i) == before.value(i);
        if (!stored) {
            FUZZ_CHECK(same, "a refused reply writes nothing");
            continue;
        }
        if (!writable().contains(name)) {
            FUZZ_CHECK(same, "only indicator, mark, flag, unit and conclusion columns change");
            continue;
        }
        if (isIndicatorValue(name) && !after.isNull(i)) {
            const double v = after.value(i).toDouble();
            FUZZ_CHECK(std::isfinite(v) && std::fabs(v) <= 9999.99, "indicator value inside NUMERIC(6,2)");
        }
    }
    if (stored) {
        FUZZ_CHECK(after.value(QStringLiteral("EXAM_WWW")).toInt() == 1, "a stored reply marks the examination");
        FUZZ_CHECK(platform::charCount(after.value(QStringLiteral("EXAM_PODSK")).toString()) <= kConclusionMaxChars,
                   "a stored conclusion fits its editor");
        for (const QJsonValue item : reply.value(QStringLiteral("exam")).toArray()) {
            const QJsonObject o = item.toObject();
            const int n = JsonMemberText(o.value(QStringLiteral("id"))).value_or(QString()).toInt();
            if (n < 1 || n > 140)
                continue; // skipped, whatever it holds
            const QString val = JsonMemberText(o.value(QStringLiteral("val"))).value_or(QString());
            FUZZ_CHECK(std::none_of(val.cbegin(), val.cend(), [](QChar c) { return c.isLetter(); }),
                       "no value is taken from a text with a letter");
        }
        if (flags & 1 && !(flags & 4))
            FUZZ_CHECK(after.value(QStringLiteral("EXAM_PODSK")) == before.value(QStringLiteral("EXAM_PODSK")),
                       "a kept conclusion stays");
    }
    return 0;
}
