#include "platform/WholeFileSave.h"

#include "platform/Fd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
QString& journalOverride() {
    static QString folder;
    return folder;
}

constexpr const char* kJournalMagic = "VORNA save journal 2\n";
// The copies of an earlier version: their pieces are cut where the new content ends, not where the
// earlier one does.
constexpr const char* kJournalMagicCutAtNewEnd = "VORNA save journal 1\n";

using platform::Fd;

// The naming of the files of saveFileReplacing on their way, one for every file of a folder.
constexpr const char* kReplacingStem = ".VORNA-save";

bool writeAll(int fd, const char* data, qint64 size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(std::min<qint64>(size, 1 << 30)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

bool readAll(int fd, QByteArray& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    out.resize(qsizetype(st.st_size));
    qint64 done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(out.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    out.truncate(qsizetype(done));
    return true;
}

QByteArray sha256(const QByteArray& b) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(b.constData(), size_t(b.size()), md, &len, EVP_sha256(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(md), int(len)).toHex();
}

// Takes the lock @p op (LOCK_EX or LOCK_SH) on @p fd, waiting for its holder at most a few seconds.
// 0, or why not: EWOULDBLOCK when still held, another error where the file system refuses locks.
int lockWithin(int fd, int op) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd, op | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return errno;
        if (waited.elapsed() > 10000)
            return EWOULDBLOCK;
        QThread::msleep(5);
    }
}

// A name of the naming of createFresh for @p stem in @p folder.
QString freshName(const QString& folder, const QString& stem) {
    return folder + QLatin1Char('/') + stem + QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate64(), 36);
}

// A new file in @p folder with a name no one holds, made with @p mode (the umask applies). It is
// locked while it lives, so that a later save tells a file on its way from one left by a kill.
int createFresh(const QString& folder, const QString& stem, mode_t mode, QString& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = freshName(folder, stem);
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0)
            (void)::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Removes what killed saves left in @p folder under createFresh's naming for @p stem: the files that
// no living save holds. Links of that naming are not this program's and stay.
void removeLeftovers(const QString& folder, const QString& fileStem) {
    const QByteArray stem = QFile::encodeName(fileStem + QLatin1Char('.'));
    Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return;
    DIR* list = ::fdopendir(::dup(dir.get()));
    if (!list)
        return;
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(list)) {
        const QByteArray n(e->d_name);
        const QByteArray tail = n.mid(stem.size());
        if (n.startsWith(stem) && !tail.isEmpty() &&
            std::all_of(tail.begin(), tail.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }))
            names << n;
    }
    ::closedir(list);
    for (const QByteArray& n : names) {
        struct stat named {}, opened {};
        Fd f(::openat(dir.get(), n.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!f.valid() || ::fstat(f.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            ::flock(f.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the file that was locked, not one put in its place meanwhile.
        if (::fstatat(dir.get(), n.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev)
            ::unlinkat(dir.get(), n.constData(), 0);
    }
}

// Writes @p bytes to a new, synced file that then takes the place of @p path.
// @p keep is the file it replaces (null for none): its owner, group and rights go to the new one;
// @p keptAll tells whether all of them could. False, with nothing changed, on any failure.
bool replaceThroughNewFile(const QString& path, const QByteArray& bytes, const struct stat* keep, bool& keptAll,
                           bool& folderRefused) {
    const QFileInfo fi(path);
    const QString folder = fi.absolutePath();
    QString temp;
    Fd fd(createFresh(folder, QLatin1Char('.') + fi.fileName(), keep ? 0600 : 0666, temp));
    if (!fd.valid()) {
        folderRefused = errno == EACCES || errno == EPERM || errno == EROFS;
        return false;
    }
    const QByteArray tempName = QFile::encodeName(temp);
    auto fail = [&] {
        ::unlink(tempName.constData());
        return false;
    };
    keptAll = true;
    struct stat now {};
    if (::fstat(fd.get(), &now) != 0)
        return fail();
    mode_t mode = now.st_mode & 0777;
    if (keep) {
        mode = keep->st_mode & 0777;
        if ((now.st_uid != keep->st_uid || now.st_gid != keep->st_gid) &&
            ::fchown(fd.get(), keep->st_uid, keep->st_gid) != 0) {
            keptAll = false;
            return fail(); // the caller decides whether the file may go to this user
        }
    }
    if (!writeAll(fd.get(), bytes.constData(), bytes.size(), 0) || ::fsync(fd.get()) != 0 ||
        ::fchmod(fd.get(), mode & ~mode_t(S_IWUSR)) != 0)
        return fail();
    // The folder is not synced: after a power loss it names the earlier or the new file, both whole.
    // The file stays open (and locked) until it has its name.
    if (::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0)
        return fail();
    fd = Fd();
    removeLeftovers(folder, QLatin1Char('.') + fi.fileName());
    return true;
}

// The file a save of @p given writes: the file a link leads to, when every link on the way belongs to
// this user or to root (someone else's link could lead anywhere). False for any other link.
bool targetOf(const QString& given, QString& path) {
    QString at = given;
    for (int hop = 0;; ++hop) {
        struct stat ls {};
        if (::lstat(QFile::encodeName(at).constData(), &ls) != 0 || !S_ISLNK(ls.st_mode))
            break;
        if ((ls.st_uid != ::geteuid() && ls.st_uid != 0) || hop == 40)
            return false;
        at = QFileInfo(at).symLinkTarget();
    }
    const QString canonical = QFileInfo(given).canonicalFilePath();
    path = at != given && !canonical.isEmpty() ? canonical : given;
    return true;
}

QString journalName(const QString& path) {
    return QStringLiteral("settings-") + QString::fromLatin1(sha256(QFile::encodeName(path)).left(24)) +
           QStringLiteral(".saving");
}

// Whether a file or folder may hold this user's copies: this user's, and no one else may write it.
bool onlyMine(const struct stat& st) { return st.st_uid == ::geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH)); }

// The folder of the copies, opened, when it is onlyMine; with @p create made first where missing,
// though not inside a folder that is not this user's.
Fd openJournalFolder(bool create) {
    const QString folder = QDir::cleanPath(saveJournalFolder());
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (create && ::lstat(name.constData(), &st) != 0 && errno == ENOENT) {
        QStringList missing;
        QString at = folder;
        while (::stat(QFile::encodeName(at).constData(), &st) != 0 && errno == ENOENT && at != QLatin1String("/")) {
            missing.prepend(at);
            at = QFileInfo(at).absolutePath();
        }
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return Fd();
        for (const QString& m : std::as_const(missing))
            if (::mkdir(QFile::encodeName(m).constData(), 0700) != 0 && errno != EEXIST)
                return Fd();
    }
    Fd dir(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid() || ::fstat(dir.get(), &st) != 0 || !onlyMine(st))
        return Fd();
    return dir;
}

// The copy of an in-place save: the earlier content, and of the new one its size and a digest of each
// piece, enough to tell a file torn between the two (the new content itself would make the copy
// larger than the file it guards). The pieces are the blocks, also cut where the earlier and the new
// content end: a put-back cut short leaves the earlier bytes up to their end and the new ones after.
constexpr qsizetype kBlock = 4096;

struct Journal {
    QByteArray old;
    qint64 newSize = 0;
    QByteArray newHash;
    QByteArray pieceDigests; // hex digests of the new content's pieces, 64 characters each
    bool cutAtOldEnd = true;  // false for a copy of the earlier version
};

// Where the pieces of a file between @p oldSize and @p newSize bytes start, and the end of the last.
QList<qint64> pieceBounds(qint64 oldSize, qint64 newSize, bool cutAtOldEnd = true) {
    QList<qint64> bounds;
    const qint64 end = std::max(oldSize, newSize);
    for (qint64 at = 0; at < end; at += kBlock) {
        bounds << at;
        for (const qint64 cut : {cutAtOldEnd ? oldSize : newSize, newSize})
            if (cut > at && cut < std::min(at + kBlock, end))
                bounds << cut;
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    bounds << end;
    return bounds;
}

QByteArray pieceDigests(qint64 oldSize, const QByteArray& fresh) {
    QByteArray out;
    const QList<qint64> bounds = pieceBounds(oldSize, fresh.size());
    for (qsizetype i = 0; i + 1 < bounds.size() && bounds[i] < fresh.size(); ++i)
        out += sha256(QByteArray::fromRawData(fresh.constData() + bounds[i], qsizetype(bounds[i + 1] - bounds[i])));
    return out;
}

qsizetype pieceCount(qint64 oldSize, qint64 newSize, bool cutAtOldEnd) {
    const QList<qint64> bounds = pieceBounds(oldSize, newSize, cutAtOldEnd);
    return qsizetype(std::count_if(bounds.begin(), bounds.end() - 1, [&](qint64 b) { return b < newSize; }));
}

bool writeJournal(int dir, const QString& path, const QByteArray& old, const QByteArray& fresh) {
    const QByteArray body = pieceDigests(old.size(), fresh) + old;
    QByteArray head = kJournalMagic;
    head += QFile::encodeName(path) + '\n';
    head += QByteArray::number(old.size()) + ' ' + QByteArray::number(fresh.size()) + ' ' + sha256(fresh) + ' ' +
            sha256(body) + '\n';
    // One name for the copy on its way: the lock on the file keeps other savers of it out meanwhile,
    // and a copy cut short is only ever left once.
    const QByteArray name = QFile::encodeName(journalName(path));
    const QByteArray tempName = name + ".new";
    Fd fd(::openat(dir, tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return false;
    if (!writeAll(fd.get(), head.constData(), head.size(), 0) || !writeAll(fd.get(), body.constData(), body.size(), off_t(head.size())) ||
        ::fsync(fd.get()) != 0 || ::renameat(dir, tempName.constData(), dir, name.constData()) != 0) {
        ::unlinkat(dir, tempName.constData(), 0);
        return false;
    }
    // The copy must be on the disk before the first byte of the file changes.
    return ::fsync(dir) == 0;
}

bool journalExists(int dir, const QString& path) {
    struct stat st {};
    return ::fstatat(dir, QFile::encodeName(journalName(path)).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The copy, when it is a whole one of this user's for @p path; nothing for any other.
std::optional<Journal> readJournal(int dir, const QString& path) {
    Fd fd(::openat(dir, QFile::encodeName(journalName(path)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    QByteArray all;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !onlyMine(st) || !readAll(fd.get(), all))
        return std::nullopt;
    Journal j;
    j.cutAtOldEnd = !all.startsWith(kJournalMagicCutAtNewEnd);
    const qsizetype magic = qsizetype(qstrlen(kJournalMagic)); // both are as long
    const qsizetype p1 = all.indexOf('\n', magic);
    const qsizetype p2 = p1 < 0 ? -1 : all.indexOf('\n', p1 + 1);
    if ((j.cutAtOldEnd && !all.startsWith(kJournalMagic)) || p2 < 0 || all.mid(magic, p1 - magic) != QFile::encodeName(path))
        return std::nullopt;
    const QList<QByteArray> fields = all.mid(p1 + 1, p2 - p1 - 1).split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    const qint64 oldSize = fields[0].toLongLong(&ok1);
    j.newSize = fields[1].toLongLong(&ok2);
    j.newHash = fields[2];
    const QByteArray body = all.mid(p2 + 1);
    if (!ok1 || !ok2 || oldSize < 0 || j.newSize < 0 || oldSize > body.size() || j.newSize > (qint64(1) << 40))
        return std::nullopt;
    const qint64 digests = qint64(pieceCount(oldSize, j.newSize, j.cutAtOldEnd)) * 64;
    if (digests + oldSize != body.size() || sha256(body) != fields[3])
        return std::nullopt;
    j.pieceDigests = body.left(qsizetype(digests));
    j.old = body.mid(qsizetype(digests));
    return j;
}

// Whether @p now is what an in-place write of the new content over the earlier one, or of the earlier
// back over that, can leave when cut short, in any order of the blocks reaching the disk: each piece
// the earlier one (zeros where the file grew) or the new one, the size between the two. Anything else
// was written by someone else since.
bool tornBetween(const QByteArray& now, const Journal& j) {
    const qsizetype oldSize = j.old.size();
    if (now.size() < std::min<qint64>(oldSize, j.newSize) || now.size() > std::max<qint64>(oldSize, j.newSize))
        return false;
    const QList<qint64> bounds = pieceBounds(oldSize, j.newSize, j.cutAtOldEnd);
    for (qsizetype i = 0; i + 1 < bounds.size() && bounds[i] < now.size(); ++i) {
        const qsizetype at = qsizetype(bounds[i]);
        const qsizetype end = qsizetype(bounds[i + 1]);
        const QByteArrayView piece(now.constData() + at, std::min<qsizetype>(end, now.size()) - at);
        // The earlier bytes, zeros past their end (a piece of an earlier version's copy may hold both).
        const qsizetype inOld = std::clamp<qsizetype>(oldSize - at, 0, piece.size());
        const bool asOld = piece.first(inOld) == QByteArrayView(j.old).sliced(at, inOld) &&
                           std::all_of(piece.begin() + inOld, piece.end(), [](char c) { return c == 0; });
        // A new piece only whole: a part of one cannot be told by its digest.
        const bool asNew = end <= j.newSize && piece.size() == end - at &&
                           sha256(piece.toByteArray()) == j.pieceDigests.mid(i * 64, 64);
        if (!asOld && !asNew)
            return false;
    }
    return true;
}

// The file of a save opened for writing, not through a link, and the owner's write right lifted for
// the time of the write where the owner is this user.
struct OpenedForWrite {
    Fd fd;
    mode_t mode = 0;
    bool lifted = false;
    bool writable = false;

    // With @p readOnlyToo, a file this user may only read is opened for reading.
    OpenedForWrite(const QByteArray& name, bool readOnlyToo) {
        fd = Fd(::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        writable = fd.valid();
        struct stat st {};
        if (writable) {
            if (::fstat(fd.get(), &st) == 0)
                mode = st.st_mode & 0777;
            return;
        }
        Fd ro(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!ro.valid() || ::fstat(ro.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        mode = st.st_mode & 0777;
        if (st.st_uid == ::geteuid() && !(mode & S_IWUSR) && ::fchmod(ro.get(), mode | S_IWUSR) == 0) {
            lifted = true;
            fd = Fd(::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
            struct stat again {};
            writable = fd.valid() && ::fstat(fd.get(), &again) == 0 && again.st_ino == st.st_ino && again.st_dev == st.st_dev;
            if (!writable) {
                (void)::fchmod(ro.get(), mode);
                lifted = false;
                fd = Fd();
            }
        }
        if (!fd.valid() && readOnlyToo)
            fd = std::move(ro);
    }
    // After a write that went through: read-only where this user owns the file.
    void mark() {
        struct stat st {};
        if (::fstat(fd.get(), &st) == 0 && st.st_uid == ::geteuid())
            (void)::fchmod(fd.get(), (st.st_mode & 0777) & ~mode_t(S_IWUSR));
    }
    // After a write that did not: the rights it had.
    void putBack() {
        if (lifted)
            (void)::fchmod(fd.get(), mode);
    }
};

// Writes @p bytes over the content of @p fd (which held @p old), synced. On failure the earlier bytes
// are put back; @p putBack tells whether that worked.
bool overwrite(int fd, const QByteArray& bytes, const QByteArray& old, bool& putBack) {
    const bool ok = writeAll(fd, bytes.constData(), bytes.size(), 0) &&
                    (bytes.size() >= old.size() || ::ftruncate(fd, off_t(bytes.size())) == 0) && ::fsync(fd) == 0;
    if (ok)
        return true;
    putBack = writeAll(fd, old.constData(), old.size(), 0) && ::ftruncate(fd, off_t(old.size())) == 0 && ::fsync(fd) == 0;
    return false;
}

enum class Mended { Nothing, PutBack, Failed };

// Under the lock on @p fd, the file @p path: puts back the earlier content of a save of this user cut
// short, and drops its copy once the file holds a whole content.
Mended mendLocked(int dir, const QString& path, int fd) {
    if (!journalExists(dir, path))
        return Mended::Nothing;
    const QByteArray name = QFile::encodeName(journalName(path));
    const auto journal = readJournal(dir, path);
    QByteArray now;
    if (!journal) {
        // Cut short before it was whole: the file was not touched yet. A copy that is not this
        // user's alone is not read, nor removed.
        struct stat st {};
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && onlyMine(st))
            ::unlinkat(dir, name.constData(), 0);
        return Mended::Nothing;
    }
    if (!readAll(fd, now))
        return Mended::Failed;
    const bool whole = now == journal->old || (now.size() == journal->newSize && sha256(now) == journal->newHash);
    if (whole || !tornBetween(now, *journal)) {
        // Whole, or written by someone else since: nothing of this save to take back.
        ::unlinkat(dir, name.constData(), 0);
        return Mended::Nothing;
    }
    bool putBack = false;
    if (!overwrite(fd, journal->old, now, putBack) && !putBack)
        return Mended::Failed; // the copy stays for a later start
    ::unlinkat(dir, name.constData(), 0);
    return Mended::PutBack;
}

bool saveInPlace(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    OpenedForWrite file(name, false);
    if (!file.writable)
        return false;
    // One writer at a time, no reader and no recovery while this one writes. Where the file system
    // has no locks, nothing is written in place: a reader could take half of it.
    Fd dir;
    bool ok = lockWithin(file.fd.get(), LOCK_EX) == 0;
    if (ok) {
        dir = openJournalFolder(true);
        // An earlier save cut short and not yet taken back: its copy goes first, not the torn file.
        ok = dir.valid() && mendLocked(dir.get(), path, file.fd.get()) != Mended::Failed;
    }
    QByteArray old;
    ok = ok && readAll(file.fd.get(), old);
    // The room for the new content first: a full disk then changes nothing. Where the file system
    // cannot reserve, a write cut short below still puts the earlier bytes back.
    bool reserved = false;
    if (ok && bytes.size() > old.size()) {
        reserved = ::fallocate(file.fd.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) == 0;
        ok = reserved || errno == EOPNOTSUPP || errno == ENOSYS;
    }
    // A copy of the earlier content, for a kill or a power loss in the middle.
    ok = ok && writeJournal(dir.get(), path, old, bytes);
    if (ok) {
        bool putBack = false;
        ok = overwrite(file.fd.get(), bytes, old, putBack);
        if (ok || putBack)
            ::unlinkat(dir.get(), QFile::encodeName(journalName(path)).constData(), 0);
    } else if (reserved) {
        (void)::ftruncate(file.fd.get(), off_t(old.size())); // gives back what was reserved beyond the end
    }
    if (ok)
        file.mark();
    else
        file.putBack();
    return ok;
}
} // namespace

QString saveJournalFolder() {
    if (!journalOverride().isEmpty())
        return journalOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/VORNA_WWW");
}

void setSaveJournalFolder(const QString& folder) { journalOverride() = folder; }

bool saveFileWhole(const QString& given, const QByteArray& bytes) {
    QString path;
    if (!targetOf(given, path))
        return false;
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return false;
    bool keptAll = true, folderRefused = false;
    if (replaceThroughNewFile(path, bytes, exists ? &st : nullptr, keptAll, folderRefused))
        return true;
    if (!exists)
        return false;
    if (!keptAll) {
        // A file of someone else: written in place when this user may, else it becomes this user's,
        // with the group and rights it had where this user may give them.
        if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0)
            return saveInPlace(path, bytes);
        struct stat mine = st;
        mine.st_uid = ::geteuid();
        bool again = true;
        if (replaceThroughNewFile(path, bytes, &mine, again, folderRefused))
            return true;
        if (!again) {
            mine.st_gid = ::getegid();
            return replaceThroughNewFile(path, bytes, &mine, again, folderRefused);
        }
        return false;
    }
    return folderRefused && saveInPlace(path, bytes);
}

bool saveFileReplacing(const QString& given, const QByteArray& bytes, QString* error) {
    const auto failed = [error](int err) {
        if (error)
            *error = qt_error_string(err);
        return false;
    };
    QString path;
    if (!targetOf(given, path))
        return failed(EPERM);
    const QFileInfo fi(path);
    const QString folder = fi.absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const QString stem = QString::fromLatin1(kReplacingStem);
    // The replaced file's rights go to the new one; a new file gets what the umask leaves.
    const mode_t mode = exists ? 0600 : 0666;
    const auto fill = [&](int fd) {
        return writeAll(fd, bytes.constData(), bytes.size(), 0) && ::fsync(fd) == 0 &&
               (!exists || ::fchmod(fd, st.st_mode & 0777) == 0);
    };
    QString temp;
    // Written without a name where the file system allows, so that a kill leaves nothing; it is named
    // only once complete, and at once takes the file's place.
    Fd fd(::open(folderName.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd.valid()) {
        (void)::flock(fd.get(), LOCK_EX | LOCK_NB);
        if (!fill(fd.get()))
            return failed(errno);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp = freshName(folder, stem);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(temp).constData(), AT_SYMLINK_FOLLOW) == 0)
                break;
            const int err = errno;
            temp.clear();
            if (err != EEXIST)
                break;
        }
    }
    if (temp.isEmpty()) {
        fd = Fd(createFresh(folder, stem, mode, temp));
        if (!fd.valid())
            return failed(errno);
        if (!fill(fd.get())) {
            const int err = errno;
            ::unlink(QFile::encodeName(temp).constData());
            return failed(err);
        }
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        ::unlink(QFile::encodeName(temp).constData());
        return failed(err);
    }
    fd = Fd();
    removeLeftovers(folder, stem);
    return true;
}

void recoverInterruptedSave(const QString& given) {
    QString path;
    if (!targetOf(given, path))
        return;
    Fd dir = openJournalFolder(false);
    if (!dir.valid() || !journalExists(dir.get(), path))
        return;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            ::unlinkat(dir.get(), QFile::encodeName(journalName(path)).constData(), 0);
        return;
    }
    OpenedForWrite file(name, true);
    // A save that runs right now holds the lock: its copy is not for taking back, and once it is
    // through there is nothing to take back. Where no lock can be had, the copy waits for a later start.
    if (!file.fd.valid() || lockWithin(file.fd.get(), LOCK_EX) != 0) {
        file.putBack();
        return;
    }
    if (mendLocked(dir.get(), path, file.fd.get()) == Mended::PutBack)
        file.mark();
    else
        file.putBack();
}

ReadOutcome readFileWhole(const QString& path, QByteArray& bytes) {
    bytes.clear();
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unreadable;
    // Shared with other readers, never while an in-place save writes. A file system without locks
    // has no in-place saves of this program either.
    const int locked = lockWithin(fd.get(), LOCK_SH);
    if (locked == EWOULDBLOCK)
        return ReadOutcome::Unreadable;
    return readAll(fd.get(), bytes) ? ReadOutcome::Read : ReadOutcome::Unreadable;
}
} // namespace platform
