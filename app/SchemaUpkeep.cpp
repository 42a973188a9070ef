#include "app/SchemaUpkeep.h"

#include "app/Database.h"
#include "app/Settings.h"
#include "platform/DialogService.h"

#include <QSqlError>
#include <QSqlQuery>

void CreateDopTable() {
    TDatabase& db = Db();
    if (!db.probe(QStringLiteral("SELECT * FROM dop"))) {
        try {
            db.exec(QStringLiteral(
                "CREATE TABLE dop (f0 VARCHAR(10),f1 VARCHAR(70),f2 VARCHAR(70),f3 VARCHAR(70),f4 VARCHAR(70),"
                "f5 BLOB,fD DATE DEFAULT current_date,fT TIME DEFAULT current_time,b0 INTEGER,b1 INTEGER,"
                "b2 INTEGER,b3 INTEGER,b4 INTEGER);"));
            DbParams p{{QStringLiteral("p_f0"), QString(QLatin1String(""))}};
            const SettingsBatch settings;
            for (int i = 0; i < 4; ++i) {
                p << qMakePair(QStringLiteral("p_f%1").arg(i + 1), QVariant(settings.ReadIniStrPar(QStringLiteral("LogoStr%1").arg(i))));
            }
            for (int i = 0; i < 4; ++i) {
                const bool b = IniBool(settings.ReadIniStrPar(QStringLiteral("LogoStr%1Bold").arg(i)));
                p << qMakePair(QStringLiteral("p_b%1").arg(i), QVariant(b ? 1 : 0));
            }
            db.exec(QStringLiteral("INSERT INTO dop(f0,f1,f2,f3,f4,b0,b1,b2,b3,b4) "
                                   "VALUES(:p_f0,:p_f1,:p_f2,:p_f3,:p_f4,:p_b0,:p_b1,:p_b2,:p_b3,0);"),
                    p);
        } catch (const DbError&) {
            // Creating or filling the table is best effort; the program works without its row.
        }
    }
    if (!db.probe(QStringLiteral("SELECT lb FROM exams"))) {
        try {
            db.exec(QStringLiteral("ALTER TABLE exams ADD lb INTEGER"));
        } catch (const DbError& e) {
            platform::dialogs().warningDialog(QString::fromStdString(e.what()));
        }
    }
}

void AddSisgsColumn() {
    if (!Db().probe(QStringLiteral("SELECT SISGS FROM EXAMS;")))
        Db().exec(QStringLiteral("ALTER TABLE EXAMS ADD SISGS SMALLINT;"));
}

namespace {
// Runs the statements in one transaction with one commit; throws DbError with the first failure.
void execAll(const QStringList& statements) {
    TDatabase& db = Db();
    db.beginStep();
    for (const QString& sql : statements) {
        QSqlQuery q(db.connection());
        if (!q.exec(sql)) {
            const QString err = q.lastError().text();
            db.rollbackStep();
            throw DbError(err.toStdString());
        }
    }
    db.commitStep();
}

// Each loop probes its 140 columns and adds the missing ones in one transaction with one commit:
// Firebird keeps at most 255 formats of a table and makes one per committed change, so a commit
// after every column would exhaust them on a file that lacks all 280.
void addMissingColumns(const QString& probeFmt, const QString& alterFmt) {
    TDatabase& db = Db();
    QList<int> missing;
    db.beginStep();
    for (int i = 1; i <= 140; ++i) {
        QSqlQuery probe(db.connection());
        probe.setForwardOnly(true);
        if (!probe.exec(probeFmt.arg(i)))
            missing << i;
        probe.finish();
    }
    db.rollbackStep();
    QStringList alters;
    for (int i : missing)
        alters << alterFmt.arg(i);
    if (!alters.isEmpty())
        execAll(alters);
}
} // namespace

void TestAddAllParamToDB() {
    addMissingColumns(QStringLiteral("SELECT exam_%1 FROM EXAMS;"),
                      QStringLiteral("ALTER TABLE EXAMS ADD exam_%1 NUMERIC(6, 2);"));
    addMissingColumns(QStringLiteral("SELECT exam_c%1 FROM EXAMS;"),
                      QStringLiteral("ALTER TABLE EXAMS ADD exam_c%1 INTEGER default 0;"));
}

void UpdateExamsTable() {
    TDatabase& db = Db();
    for (int i = 0; i <= 4; ++i) {
        if (!db.probe(QStringLiteral("SELECT MESDATA%1 FROM exams").arg(i)))
            db.exec(QStringLiteral("ALTER  TABLE EXAMS ADD MESDATA%1 VARCHAR(720) CHARACTER SET UTF8;").arg(i));
        if (!db.probe(QStringLiteral("SELECT EXAM_SKIN FROM exams")))
            db.exec(QStringLiteral("ALTER TABLE EXAMS ADD EXAM_SKIN INTEGER;"));
    }
}

// The date filter reads this narrow copy: the engine has no index-only reads and an `exams` record
// is thousands of bytes wide. The engine does not see a table before the transaction that creates it
// commits, so the table comes first on its own; the fill, the index and the triggers then commit
// together, and the triggers are the sign that the table is whole (an interrupted first start refills it).
void AddExamDatesTable() {
    TDatabase& db = Db();
    // The three triggers commit together, so one of them stands for all.
    if (db.scalar(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'EXAMS_AD';")).isValid())
        return;
    if (!db.probe(QStringLiteral("SELECT exam_id FROM exam_dates")))
        db.exec(QStringLiteral("CREATE TABLE exam_dates (exam_id INTEGER NOT NULL PRIMARY KEY, user_id INTEGER, "
                               "exam_date DATE);"));
    execAll({QStringLiteral("DELETE FROM exam_dates;"),
             QStringLiteral("INSERT INTO exam_dates (exam_id, user_id, exam_date) SELECT exam_id, user_id, exam_date "
                            "FROM exams;"),
             QStringLiteral("CREATE INDEX idx_exam_dates_date ON exam_dates (exam_date);"),
             QStringLiteral("CREATE TRIGGER exams_ai FOR exams ACTIVE AFTER INSERT POSITION 0 AS BEGIN "
                            "INSERT INTO exam_dates (exam_id, user_id, exam_date) VALUES (NEW.exam_id, NEW.user_id, "
                            "NEW.exam_date); END"),
             QStringLiteral("CREATE TRIGGER exams_au FOR exams ACTIVE AFTER UPDATE POSITION 0 AS BEGIN "
                            "IF (NEW.exam_id IS DISTINCT FROM OLD.exam_id OR NEW.user_id IS DISTINCT FROM OLD.user_id "
                            "OR NEW.exam_date IS DISTINCT FROM OLD.exam_date) THEN "
                            "UPDATE exam_dates SET exam_id = NEW.exam_id, user_id = NEW.user_id, exam_date = "
                            "NEW.exam_date WHERE exam_id = OLD.exam_id; END"),
             QStringLiteral("CREATE TRIGGER exams_ad FOR exams ACTIVE AFTER DELETE POSITION 0 AS BEGIN "
                            "DELETE FROM exam_dates WHERE exam_id = OLD.exam_id; END")});
}

DopRow ReadDopRow() {
    DopRow row;
    const auto rows = Db().select(QStringLiteral("SELECT f1,f2,f3,f4,b0,b1,b2,b3,f5 FROM dop"));
    if (rows.isEmpty())
        return row;
    const QSqlRecord& r = rows.first();
    row.present = true;
    for (int i = 0; i < 4; ++i) {
        row.lines[i] = r.value(i).toString();
        row.bold[i] = r.value(4 + i).toInt() >= 1;
    }
    row.logo = r.value(8).toByteArray();
    return row;
}
