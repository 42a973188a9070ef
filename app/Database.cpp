#include "app/Database.h"

#include "platform/FileAttributes.h"
#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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
// The files the engine keeps in its lock folder: "fb_" or "fb" and its version, then "_" and more.
bool isEngineLockFile(const char* name) {
    if (name[0] != 'f' || name[1] != 'b')
        return false;
    const char* p = name + 2;
    while (*p >= '0' && *p <= '9')
        ++p;
    return p[0] == '_' && p[1] != '\0';
}

// Whether @p st, not followed, is what the engine may keep at one of its names: a plain file with no
// other name. A link, a second name of a file elsewhere or a pipe would take its writes elsewhere.
bool isOwnEngineEntry(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// The one walk over the engine's files in the lock folder open in @p dir (left open). An entry at an
// engine name that is neither a folder nor a plain file of one link is removed before the engine can
// follow it; every plain one is opened with @p flags, never through a link, and handed to @p each with
// its state. False when such an entry could not be removed.
bool forEachEngineFile(int dir, int flags, const std::function<void(int fd, const struct stat&)>& each) {
    const int own = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    DIR* d = own < 0 ? nullptr : ::fdopendir(own);
    if (!d) {
        if (own >= 0)
            ::close(own);
        return false;
    }
    bool clean = true;
    while (const dirent* e = ::readdir(d)) {
        if (!isEngineLockFile(e->d_name))
            continue;
        struct stat named {};
        if (::fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(named.st_mode))
            continue;
        if (!isOwnEngineEntry(named)) {
            if (::unlinkat(dir, e->d_name, 0) != 0 && errno != ENOENT)
                clean = false;
            continue;
        }
        if (!each)
            continue;
        const int fd = ::openat(dir, e->d_name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && isOwnEngineEntry(opened) && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino)
            each(fd, opened);
        ::close(fd);
    }
    ::closedir(d);
    return clean;
}

// The lock folder, open in @p dir, and the engine's files in it, fitted to the database file's group
// and write rights: whoever may write the database may lock it. Only what this user owns (everything,
// for root) is changed, always through a descriptor, and no link is followed. Closes @p dir.
void fitLockFolder(int dir, const struct stat& db) {
    const bool group = db.st_mode & S_IWGRP, others = db.st_mode & S_IWOTH;
    // The set-group bit passes the group on to the lock files the engine creates.
    const mode_t folderMode = S_IRWXU | (group ? S_IRWXG | S_ISGID : 0) | (others ? S_IRWXO : 0);
    const mode_t fileMode = S_IRUSR | S_IWUSR | (group ? S_IRGRP | S_IWGRP : 0) | (others ? S_IROTH | S_IWOTH : 0);
    const uid_t me = ::geteuid();
    auto fit = [&](int fd, const struct stat& st, mode_t mode) {
        if (me != 0 && st.st_uid != me)
            return;
        // The group first: a change of group may clear the set-group bit.
        bool regrouped = false;
        if (group && st.st_gid != db.st_gid) {
            regrouped = ::fchown(fd, uid_t(-1), db.st_gid) == 0;
            if (!regrouped)
                mode &= ~mode_t(S_ISGID);
        }
        if (regrouped || (st.st_mode & 07777) != mode)
            ::fchmod(fd, mode);
    };
    struct stat st {};
    if (::fstat(dir, &st) == 0)
        fit(dir, st, folderMode);
    forEachEngineFile(dir, O_RDONLY, [&](int fd, const struct stat& file) { fit(fd, file, fileMode); });
    ::close(dir);
}

// The engine reads file names in the character set of the thread's locale, fixed at its first use,
// while the driver hands them over in UTF-8 whatever the locale. For as long as it lives, this
// thread's character type is UTF-8 (where the locale's is another), so any folder name opens.
class Utf8FileNames {
public:
    Utf8FileNames() {
        if (qstricmp(::nl_langinfo(CODESET), "UTF-8") == 0)
            return;
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            const locale_t base = ::duplocale(::uselocale(locale_t(nullptr)));
            if (base == locale_t(nullptr))
                return;
            m_utf8 = ::newlocale(LC_CTYPE_MASK, name, base);
            if (m_utf8 != locale_t(nullptr)) {
                m_previous = ::uselocale(m_utf8);
                return;
            }
            ::freelocale(base);
        }
    }
    ~Utf8FileNames() {
        if (m_utf8 == locale_t(nullptr))
            return;
        ::uselocale(m_previous);
        ::freelocale(m_utf8);
    }
    Utf8FileNames(const Utf8FileNames&) = delete;
    Utf8FileNames& operator=(const Utf8FileNames&) = delete;

private:
    locale_t m_utf8 = locale_t(nullptr);
    locale_t m_previous = locale_t(nullptr);
};

// Whether what stands at the lock folder's place, if anything, is a real folder (not a link to one).
bool lockFolderIsFolder(const QByteArray& folder) {
    struct stat st {};
    return ::lstat(folder.constData(), &st) != 0 || S_ISDIR(st.st_mode);
}

// The lock folder itself, never through a link; -1 when there is none or something else stands there.
int openLockFolder(const QString& fileName) {
    return ::open(QFile::encodeName(TDatabase::lockFolderFor(fileName)).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// What the engine maps in its lock folder at its default sizes: the lock table and the monitor file of
// 1 MiB each and the trace file of 4,192 bytes.
constexpr off_t kEngineMappedBytes = (off_t(2) << 20) + (off_t(8) << 10);

bool noRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// Gives @p fd's file every block of its size now, so the engine's first touch of a page it maps never
// finds a full disk (that would end the process). False only when the disk has no room for it.
bool giveRoom(int fd, bool evenIfCounted) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0)
        return true;
    if (!evenIfCounted && off_t(st.st_blocks) * 512 >= st.st_size)
        return true;
    // Never a fallback that writes: the engine of another process may be writing these pages.
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, st.st_size) == 0 || !noRoom(errno);
}
} // namespace

bool TDatabase::useLockFolderFor(const QString& fileName) {
    const QByteArray folder = QFile::encodeName(lockFolderFor(fileName));
    struct stat db {};
    if (::stat(QFile::encodeName(fileName).constData(), &db) != 0)
        return false;
    if (::mkdir(folder.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    // A link or anything but a folder in its place is left as it is; the open then refuses it.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    // At every start: the database's rights may have changed since the folder was made.
    fitLockFolder(dir, db);
    qputenv("FIREBIRD_LOCK", folder);
    return true;
}

bool TDatabase::lockFolderUsable(const QString& fileName) {
    const QByteArray folder = QFile::encodeName(lockFolderFor(fileName));
    struct stat st {};
    if (::lstat(folder.constData(), &st) != 0)
        return true; // no folder of ours: the engine's own choice
    if (!S_ISDIR(st.st_mode))
        return false;
    if (::faccessat(AT_FDCWD, folder.constData(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    bool usable = true;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) {
            const QByteArray entry = folder + '/' + e->d_name;
            struct stat fs {};
            if (::lstat(entry.constData(), &fs) != 0)
                continue;
            // A file this user may not lock in, or something at an engine name that it could not remove.
            if ((S_ISREG(fs.st_mode) && ::faccessat(AT_FDCWD, entry.constData(), R_OK | W_OK, AT_EACCESS) != 0) ||
                (isEngineLockFile(e->d_name) && !S_ISDIR(fs.st_mode) && !isOwnEngineEntry(fs)))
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
    if (!lockFolderIsFolder(QFile::encodeName(lockFolderFor(fileName)))) {
        if (error)
            *error = QStringLiteral("the lock folder is a link or no folder");
        return false;
    }
    const QString refused = prepareEngineFiles(fileName);
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    bool opened;
    {
        const Utf8FileNames utf8;
        opened = db.open();
    }
    if (!opened) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    if (!holdEngineFiles(fileName)) {
        close();
        if (error)
            *error = QStringLiteral("no room on the disk for the database engine's files in ") + lockFolderFor(fileName);
        return false;
    }
    return true;
}

QString TDatabase::prepareEngineFiles(const QString& fileName) {
    const int dir = openLockFolder(fileName);
    if (dir < 0)
        return {}; // no folder of ours: the engine's own choice
    // Right before the engine opens its files by name: nothing there may lead it out of the folder.
    off_t counted = 0;
    const bool clean = forEachEngineFile(dir, O_RDONLY, [&](int, const struct stat& st) {
        counted += std::min(off_t(st.st_blocks) * 512, off_t(st.st_size));
    });
    struct statvfs fs {};
    const bool measured = ::fstatvfs(dir, &fs) == 0;
    ::close(dir);
    if (!clean)
        return QStringLiteral("the lock folder holds a link or a second name where the engine keeps a file");
    // The engine's first touch of a page of a new file on a full disk would end the process.
    const off_t free = off_t(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * off_t(fs.f_frsize);
    if (measured && free < kEngineMappedBytes - counted)
        return QStringLiteral("no room on the disk for the database engine's files in ") + lockFolderFor(fileName);
    return {};
}

bool TDatabase::holdEngineFiles(const QString& fileName) {
    releaseEngineFiles();
    const int dir = openLockFolder(fileName);
    if (dir < 0)
        return true;
    forEachEngineFile(dir, O_RDWR, [&](int fd, const struct stat&) {
        const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (kept >= 0)
            m_engineFiles.push_back(kept);
    });
    ::close(dir);
    bool room = true;
    for (const int fd : m_engineFiles)
        room = giveRoom(fd, true) && room;
    return room;
}

void TDatabase::releaseEngineFiles() {
    for (const int fd : m_engineFiles)
        ::close(fd);
    m_engineFiles.clear();
}

void TDatabase::keepEngineRoom() {
    // The engine may have grown a file since (its lock table grows on demand).
    for (const int fd : m_engineFiles)
        if (!giveRoom(fd, false))
            throw DbError("no room on the disk for the database engine's files in " +
                          QFile::encodeName(lockFolderFor(m_fileName)).toStdString());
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
    releaseEngineFiles();
}

bool TDatabase::connected() const { return QSqlDatabase::contains(QString::fromLatin1(kConnectionName)) && connection().isOpen(); }

void TDatabase::beginStep() {
    QSqlDatabase db = connection();
    if (!db.isOpen())
        throw DbError("database is not connected");
    keepEngineRoom();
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
    keepEngineRoom();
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
