#include "app/Database.h"

#include "platform/FileAttributes.h"
#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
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

namespace {
// The lock folder and what the engine keeps in it, fitted to the database file's group and write
// rights: whoever may write the database may lock it. Only what this user owns (everything, for
// root) can be changed; the rest stays as it is.
void fitLockFolder(const QByteArray& folder, const struct stat& db) {
    const bool group = db.st_mode & S_IWGRP, others = db.st_mode & S_IWOTH;
    // The set-group bit passes the group on to the lock files the engine creates.
    const mode_t folderMode = S_IRWXU | (group ? S_IRWXG | S_ISGID : 0) | (others ? S_IRWXO : 0);
    const mode_t fileMode = S_IRUSR | S_IWUSR | (group ? S_IRGRP | S_IWGRP : 0) | (others ? S_IROTH | S_IWOTH : 0);
    const uid_t me = ::geteuid();
    auto fit = [&](const char* path, mode_t mode) {
        struct stat st {};
        if (::lstat(path, &st) != 0 || S_ISLNK(st.st_mode) || (me != 0 && st.st_uid != me))
            return;
        // The group first: a change of group clears the set-group bit.
        if (group && st.st_gid != db.st_gid && ::chown(path, uid_t(-1), db.st_gid) != 0)
            mode &= ~mode_t(S_ISGID);
        if ((st.st_mode & 07777) != mode)
            ::chmod(path, mode);
    };
    fit(folder.constData(), folderMode);
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) {
            if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0)
                continue;
            const QByteArray entry = folder + '/' + e->d_name;
            struct stat st {};
            if (::lstat(entry.constData(), &st) == 0)
                fit(entry.constData(), S_ISDIR(st.st_mode) ? folderMode : fileMode);
        }
        ::closedir(d);
    }
}
} // namespace

bool TDatabase::useLockFolderFor(const QString& fileName) {
    const QByteArray folder = QFile::encodeName(lockFolderFor(fileName));
    struct stat db {};
    if (::stat(QFile::encodeName(fileName).constData(), &db) != 0)
        return false;
    if (::mkdir(folder.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    // At every start: the database's rights may have changed since the folder was made.
    fitLockFolder(folder, db);
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    qputenv("FIREBIRD_LOCK", folder);
    return true;
}

bool TDatabase::lockFolderUsable(const QString& fileName) {
    const QByteArray folder = QFile::encodeName(lockFolderFor(fileName));
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0)
        return true; // no folder of ours: the engine's own choice
    if (::faccessat(AT_FDCWD, folder.constData(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    bool usable = true;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) {
            const QByteArray entry = folder + '/' + e->d_name;
            struct stat fs {};
            if (::lstat(entry.constData(), &fs) == 0 && S_ISREG(fs.st_mode) &&
                ::faccessat(AT_FDCWD, entry.constData(), R_OK | W_OK, AT_EACCESS) != 0)
                usable = false;
        }
        ::closedir(d);
    }
    return usable;
}

QString TDatabase::notConnectedName(const QString& fileName) {
    return lockFolderUsable(fileName) ? fileName : lockFolderFor(fileName);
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
