#include "catalogue/NormTables.h"

#include "app/Database.h"
#include "catalogue/Indicators.h"
#include "catalogue/Norms.h"
#include "catalogue/NumberFormat.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace {

const QString kBoundColumns[kNormColumns] = {QStringLiteral("n11"), QStringLiteral("n12"), QStringLiteral("n13"),
                                             QStringLiteral("n14"), QStringLiteral("n15"), QStringLiteral("n16")};

QString countSql(const QString& table) { return QStringLiteral("SELECT COUNT(*) FROM %1 ;").arg(table); }

QString createSql(const QString& table) {
    return QStringLiteral("CREATE TABLE %1 (id INTEGER, n11 NUMERIC(7,5),n12 NUMERIC(7,5),n13 NUMERIC(7,5),"
                          "n14 NUMERIC(7,5),n15 NUMERIC(7,5),n16 NUMERIC(7,5));")
        .arg(table);
}

QString insertSql(const QString& table) {
    return QStringLiteral("INSERT INTO %1 (id,n11,n12,n13,n14,n15,n16) "
                          "VALUES (:p_id,:p_n11,:p_n12,:p_n13,:p_n14,:p_n15,:p_n16);")
        .arg(table);
}

QString loadSql(const QString& table) { return QStringLiteral("SELECT * FROM %1 ORDER BY id;").arg(table); }

QString saveSql(const QString& table) {
    return QStringLiteral("UPDATE %1 SET n11=:p_n11,n12=:p_n12,n13=:p_n13,n14=:p_n14,n15=:p_n15,n16=:p_n16 "
                          "WHERE id = :p_id;")
        .arg(table);
}

bool fitsColumn(double bound) { return std::isfinite(bound) && std::fabs(bound) <= kNormBoundLimit; }

// The driver scales the stored integer by a power of ten, which can miss the decimal by an ulp
// (-0.3 reads as -0.30000000000000004); a bound must read back as the decimal that was stored.
double columnValue(const QVariant& v) { return std::round(v.toDouble() * 100000.0) / 100000.0; }

QString idsSql(const QString& table) { return QStringLiteral("SELECT DISTINCT id FROM %1;").arg(table); }

// One row statement per id, all in the transaction the caller opened. Returns the ids whose statement
// changed no row; the rows after such an id are still run, so every one of them is known.
QList<int> runRows(const QString& sql, const QList<int>& ids) {
    QSqlQuery q = Db().prepared(sql, {});
    QList<int> unchanged;
    for (int id : ids) {
        q.bindValue(QStringLiteral(":p_id"), id);
        for (int c = 1; c <= kNormColumns; ++c) {
            const double bound = ParNorm[size_t(id)][size_t(c)];
            // The driver wraps an overflowing value into a wrong one instead of refusing it.
            if (!fitsColumn(bound))
                throw DbError("norm bound out of range");
            q.bindValue(QLatin1Char(':') + QStringLiteral("p_") + kBoundColumns[c - 1], bound);
        }
        if (!q.exec())
            throw DbError(q.lastError().text().toStdString());
        if (q.numRowsAffected() == 0)
            unchanged << id;
    }
    q.finish();
    return unchanged;
}

QList<int> allIds() {
    QList<int> ids;
    for (int id = 1; id <= kIndicatorCount; ++id)
        ids << id;
    return ids;
}

// Count of rows, or -1 when the table cannot be read (missing).
int tableCount(const QString& table) {
    try {
        const QList<QSqlRecord> rows = Db().select(countSql(table));
        if (rows.isEmpty())
            return -1;
        return rows.first().value(QStringLiteral("COUNT")).toInt();
    } catch (const DbError&) {
        return -1;
    }
}

// Indicator numbers without a row. The count alone cannot tell: a table that lost rows at the start
// (or holds some twice) would otherwise get rows for ids it already has.
QList<int> missingIds(const QString& table) {
    QList<bool> present(kIndicatorCount + 1, false);
    for (const QSqlRecord& r : Db().select(idsSql(table))) {
        const int id = r.value(0).toInt();
        if (IsIndicatorNumber(id))
            present[id] = true;
    }
    QList<int> missing;
    for (int id = 1; id <= kIndicatorCount; ++id)
        if (!present[id])
            missing << id;
    return missing;
}

void createOrComplete(int SiOrSGS) {
    const QString table = NormTableName(SiOrSGS);
    TDatabase& db = Db();
    try {
        const bool exists = tableCount(table) >= 0;
        const QList<int> ids = exists ? missingIds(table) : allIds();
        if (ids.isEmpty())
            return;
        SetSGSorSINorms(SiOrSGS);
        if (!exists)
            db.exec(createSql(table));
        db.beginStep();
        runRows(insertSql(table), ids);
        db.commitStep();
    } catch (const DbError&) {
        db.rollbackStep();
    }
}

} // namespace

QString NormTableName(int SiOrSGS) { return SiOrSGS == 1 ? QStringLiteral("sgsnorm") : QStringLiteral("sinorm"); }

void TestCreateNormsTable() {
    createOrComplete(1);
    createOrComplete(0);
}

void SetSGSorSINormsFromDB(int SiOrSGS) {
    TDatabase& db = Db();
    try {
        db.beginStep();
        QSqlQuery q = db.prepared(loadSql(NormTableName(SiOrSGS)), {});
        if (!q.exec())
            throw DbError(q.lastError().text().toStdString());
        TNormTable loaded = ParNorm;
        // Field positions once: the driver builds the record description anew on every call.
        const QSqlRecord rec = q.record();
        const int idField = rec.indexOf(QStringLiteral("id"));
        int boundField[kNormColumns];
        for (int c = 0; c < kNormColumns; ++c)
            boundField[c] = rec.indexOf(kBoundColumns[c]);
        while (q.next()) {
            const int id = q.value(idField).toInt();
            if (!IsIndicatorNumber(id))
                continue;
            for (int c = 1; c <= kNormColumns; ++c)
                loaded[size_t(id)][size_t(c)] = columnValue(q.value(boundField[c - 1])); // NULL reads 0
        }
        q.finish();
        db.commitStep();
        ParNorm = loaded;
    } catch (const DbError&) {
        db.rollbackStep();
        SetSGSorSINorms(SiOrSGS);
    }
}

bool SetSGSorSINormsToDB(int SiOrSGS, QList<int>* unstored) {
    if (unstored)
        unstored->clear();
    TDatabase& db = Db();
    try {
        db.beginStep();
        const QList<int> unchanged = runRows(saveSql(NormTableName(SiOrSGS)), allIds());
        if (!unchanged.isEmpty()) {
            // An indicator without a row would lose its bounds unnoticed: the save fails as a whole.
            if (unstored)
                *unstored = unchanged;
            throw DbError("norm rows missing");
        }
        db.commitStep();
        return true;
    } catch (const DbError&) {
        db.rollbackStep();
        return false;
    }
}

QString NormBoundText(double bound) {
    return bound == 0 ? QString::fromLatin1(kNoBoundText) : GeneralNumberText(bound);
}

bool NormCellValue(const QString& text, double& value) {
    if (text == QLatin1String(kNoBoundText)) {
        value = 0;
        return true;
    }
    double v = 0;
    // A bound the table column cannot hold would make every save fail: it counts as invalid here.
    if (!IsOsNumber(text, &v) || !fitsColumn(v))
        return false;
    value = v;
    return true;
}

void NormsToGridTexts(TNormGridTexts& cells, int SiOrSGS, int lang) {
    for (int n = 1; n <= kIndicatorCount; ++n) {
        auto& row = cells[size_t(n)];
        row[0] = QString::number(n);
        row[1] = IndicatorCaption(lang, SiOrSGS, n);
        for (int c = 1; c <= kNormColumns; ++c)
            row[size_t(c + 1)] = NormBoundText(ParNorm[size_t(n)][size_t(c)]);
    }
}

int NormsFromGridTexts(TNormGridTexts& cells) {
    int valid = 0;
    for (int n = 1; n <= kIndicatorCount; ++n)
        for (int col = 2; col < kNormGridColumns; ++col) {
            QString& text = cells[size_t(n)][size_t(col)];
            double v = 0;
            if (NormCellValue(text, v)) {
                ParNorm[size_t(n)][size_t(col - 1)] = v;
                ++valid;
            } else {
                text = QString::fromLatin1(kInvalidCellText);
            }
        }
    return valid == kIndicatorCount * kNormColumns ? 0 : -1;
}
