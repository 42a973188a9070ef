#include "app/Database.h"

#include "platform/FileAttributes.h"
#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* kConnectionName = "vorna";
}

TDatabase& TDatabase::instance() {
    static TDatabase db;
    return db;
}

QString TDatabase::defaultFileName() { return platform::programFile(QString::fromLatin1(kDatabaseFileName)); }

QString TDatabase::lockFolderFor(const QString& fileName) { return fileName + QStringLiteral(".lock"); }

bool TDatabase::useLockFolderFor(const QString& fileName) {
    const QByteArray folder = QFile::encodeName(lockFolderFor(fileName));
    struct stat db {};
    if (::stat(QFile::encodeName(fileName).constData(), &db) != 0)
        return false;
    if (::mkdir(folder.constData(), S_IRWXU) == 0) {
        // Whoever may write the database may lock it. The group goes first: a change of group clears
        // the set-group bit, which makes the lock files the engine creates here (0660) the group's.
        mode_t mode = S_IRWXU;
        if (db.st_mode & S_IWGRP) {
            mode |= S_IRWXG | S_ISGID;
            if (::chown(folder.constData(), uid_t(-1), db.st_gid) != 0)
                mode &= ~mode_t(S_ISGID);
        }
        if (db.st_mode & S_IWOTH)
            mode |= S_IRWXO;
        ::chmod(folder.constData(), mode);
    } else if (errno != EEXIST) {
        return false;
    }
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    qputenv("FIREBIRD_LOCK", folder);
    return true;
}

QSqlDatabase TDatabase::connection() const { return QSqlDatabase::database(QString::fromLatin1(kConnectionName), false); }

bool TDatabase::open(const QString& fileName, QString* error) {
    close();
    QSqlDatabase db = QSqlDatabase::contains(QString::fromLatin1(kConnectionName))
                          ? QSqlDatabase::database(QString::fromLatin1(kConnectionName), false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QString::fromLatin1(kConnectionName));
    m_fileName = fileName;
    db.setDatabaseName(fileName);
    db.setUserName(QStringLiteral("sysdba"));
    db.setPassword(platform::installSetting(platform::install::DatabasePassword));
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UNICODE_FSS"));
    platform::resetAttributes(fileName);
    // The embedded engine would create nothing here, but a missing file must never become a new one.
    if (!QFile::exists(fileName)) {
        if (error)
            *error = QStringLiteral("file not found");
        return false;
    }
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

void TDatabase::close() {
    if (!QSqlDatabase::contains(QString::fromLatin1(kConnectionName)))
        return;
    QSqlDatabase db = connection();
    if (db.isOpen()) {
        if (m_inTransaction)
            db.commit();
        db.close();
    }
    m_inTransaction = false;
}

bool TDatabase::connected() const { return QSqlDatabase::contains(QString::fromLatin1(kConnectionName)) && connection().isOpen(); }

void TDatabase::beginStep() {
    QSqlDatabase db = connection();
    if (!db.isOpen())
        throw DbError("database is not connected");
    if (m_inTransaction) {
        db.commit();
        m_inTransaction = false;
    }
    if (!db.transaction())
        throw DbError(db.lastError().text().toStdString());
    m_inTransaction = true;
}

void TDatabase::commitStep() {
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    QSqlDatabase db = connection();
    if (!db.commit())
        throw DbError(db.lastError().text().toStdString());
}

void TDatabase::rollbackStep() {
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    connection().rollback();
}

QSqlQuery TDatabase::prepared(const QString& sql, const DbParams& params) {
    if (onStatement)
        onStatement(sql);
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(q.lastError().text().toStdString());
    for (const auto& p : params)
        q.bindValue(p.first.startsWith(QLatin1Char(':')) ? p.first : QLatin1Char(':') + p.first, p.second);
    return q;
}

void TDatabase::exec(const QString& sql, const DbParams& params) {
    beginStep();
    try {
        QSqlQuery q = prepared(sql, params);
        if (!q.exec())
            throw DbError(q.lastError().text().toStdString());
        q.finish();
        commitStep();
    } catch (...) {
        rollbackStep();
        throw;
    }
}

QList<QSqlRecord> TDatabase::select(const QString& sql, const DbParams& params) {
    beginStep();
    QList<QSqlRecord> rows;
    try {
        QSqlQuery q = prepared(sql, params);
        if (!q.exec())
            throw DbError(q.lastError().text().toStdString());
        while (q.next())
            rows << q.record();
        q.finish();
        commitStep();
    } catch (...) {
        rollbackStep();
        throw;
    }
    return rows;
}

QVariant TDatabase::scalar(const QString& sql, const DbParams& params) {
    const auto rows = select(sql, params);
    if (rows.isEmpty() || rows.first().count() == 0)
        return {};
    return rows.first().value(0);
}

bool TDatabase::probe(const QString& sql) {
    try {
        beginStep();
        QSqlQuery q(connection());
        q.setForwardOnly(true);
        const bool ok = q.exec(sql);
        q.finish();
        if (ok)
            commitStep();
        else
            rollbackStep();
        return ok;
    } catch (const DbError&) {
        rollbackStep();
        return false;
    }
}
