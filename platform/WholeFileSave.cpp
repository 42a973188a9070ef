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
#include <new>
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

// The files of saveFileReplacing on their way are named '.' + this + '.' + random, one naming for
// every file of a folder.
constexpr const char* kReplacingName = "VORNA-save";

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

// Far beyond any real settings or installation file: a larger one is refused like a damaged one,
// before anything is taken for it.
constexpr qint64 kLargestWholeFile = qint64(1) << 30;

bool readAll(int fd, QByteArray& out, qint64 largest = kLargestWholeFile) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > largest)
        return false;
    try {
        out.resize(qsizetype(st.st_size));
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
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

// Takes the lock @p op (LOCK_EX or LOCK_SH) on @p fd, waiting for its holder at most @p ms.
// 0, or why not: EWOULDBLOCK when still held, another error where the file system refuses locks.
int lockWithin(int fd, int op, qint64 ms = 10000) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd, op | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return errno;
        if (waited.elapsed() > ms)
            return EWOULDBLOCK;
        QThread::msleep(5);
    }
}

// A name of createFresh's naming for @p stem.
QByteArray freshName(const QByteArray& stem) {
    return stem + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// A new file in the folder @p dir with a name no one holds, made with @p mode (the umask applies). It
// is locked while it lives, so that a later save tells a file on its way from one left by a kill.
int createFresh(int dir, const QByteArray& stem, mode_t mode, QByteArray& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = freshName(stem);
        const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0)
            (void)::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Removes what killed saves of @p fileName left in the folder @p dir: the files of createFresh's
// naming that no living save holds. Links of that naming are not this program's and stay.
void removeLeftovers(int dir, const QByteArray& fileName) {
    const QByteArray stem = '.' + fileName + '.';
    const int listed = ::dup(dir);
    DIR* list = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!list) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    ::rewinddir(list);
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
        Fd f(::openat(dir, n.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!f.valid() || ::fstat(f.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            ::flock(f.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the file that was locked, not one put in its place meanwhile.
        if (::fstatat(dir, n.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev)
            ::unlinkat(dir, n.constData(), 0);
    }
}

// The file a save of a name writes: the folder it lies in, opened, and its name there.
struct Target {
    Fd dir;
    QByteArray name;
    QString path; // what the copies of in-place saves are named after: the name given, or where it leads
};

// The path of the folder @p dir is, as the system names it; empty where it cannot tell.
QByteArray folderPath(int dir) {
    char at[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + QByteArray::number(dir)).constData(), at, sizeof at);
    return n > 0 && n < ssize_t(sizeof at) && at[0] == '/' ? QByteArray(at, qsizetype(n)) : QByteArray();
}

// Follows @p given, once, to the file a save writes: a link only when it belongs to this user or to
// root (someone else's link could lead anywhere), its text read from the very link whose owner was
// looked at, each folder on the way opened from the one before. The check and the write then meet the
// same folder and name, whatever is renamed meanwhile. A link that leads nowhere is replaced itself.
std::optional<Target> targetOf(const QString& given) {
    const QFileInfo fi(given);
    Fd base(::open(QFile::encodeName(fi.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!base.valid())
        return std::nullopt;
    Target t;
    t.dir = Fd(::dup(base.get()));
    QByteArrayList todo{QFile::encodeName(fi.fileName())};
    bool followed = false;
    for (int links = 0; !todo.isEmpty();) {
        const QByteArray part = todo.takeFirst();
        const bool last = todo.isEmpty();
        if (part.isEmpty() || part == "." || (last && part == "..")) {
            if (last)
                return std::nullopt; // a folder, not a file
            continue;
        }
        Fd entry(::openat(t.dir.get(), part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!entry.valid()) {
            if (!last || errno != ENOENT)
                return std::nullopt;
            if (followed) {
                t.dir = std::move(base);
                t.name = QFile::encodeName(fi.fileName());
                followed = false;
            } else {
                t.name = part;
            }
            break;
        }
        if (::fstat(entry.get(), &st) != 0)
            return std::nullopt;
        if (S_ISLNK(st.st_mode)) {
            if ((st.st_uid != ::geteuid() && st.st_uid != 0) || ++links > 40)
                return std::nullopt;
            char text[PATH_MAX];
            const ssize_t n = ::readlinkat(entry.get(), "", text, sizeof text);
            if (n <= 0 || n >= ssize_t(sizeof text))
                return std::nullopt;
            if (text[0] == '/')
                t.dir = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            todo = QByteArray(text, qsizetype(n)).split('/') + todo;
            followed = true;
            continue;
        }
        if (last) {
            t.name = part;
            break;
        }
        if (!S_ISDIR(st.st_mode))
            return std::nullopt;
        t.dir = std::move(entry);
    }
    if (!t.dir.valid())
        return std::nullopt;
    t.path = given;
    if (followed) {
        const QByteArray folder = folderPath(t.dir.get());
        t.path = folder.isEmpty() ? QFileInfo(given).canonicalFilePath()
                                  : QFile::decodeName(folder == "/" ? '/' + t.name : folder + '/' + t.name);
    }
    // Read for the leftovers of killed saves where the folder may be read.
    Fd listable(::openat(t.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listable.valid())
        t.dir = std::move(listable);
    return t;
}

// Writes @p bytes to a new, synced file that then takes the place of the file of @p t.
// @p keep is the file it replaces (null for none): its owner, group and rights go to the new one;
// @p keptAll tells whether all of them could. False, with nothing changed, on any failure.
bool replaceThroughNewFile(const Target& t, const QByteArray& bytes, const struct stat* keep, bool& keptAll,
                           bool& folderRefused) {
    QByteArray temp;
    Fd fd(createFresh(t.dir.get(), '.' + t.name, keep ? 0600 : 0666, temp));
    if (!fd.valid()) {
        folderRefused = errno == EACCES || errno == EPERM || errno == EROFS;
        return false;
    }
    auto fail = [&] {
        ::unlinkat(t.dir.get(), temp.constData(), 0);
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
    if (::renameat(t.dir.get(), temp.constData(), t.dir.get(), t.name.constData()) != 0)
        return fail();
    fd = Fd();
    removeLeftovers(t.dir.get(), t.name);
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

// The copy, when it is a whole one of this user's for @p path, now @p fileSize bytes long, and a save
// cut short between its two contents could have left that size; nothing for any other.
std::optional<Journal> readJournal(int dir, const QString& path, qint64 fileSize) {
    Fd fd(::openat(dir, QFile::encodeName(journalName(path)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    QByteArray all;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !onlyMine(st) ||
        !readAll(fd.get(), all, 2 * kLargestWholeFile))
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
    // The sizes against the file before anything is cut by them: no save writes a larger file, and
    // one cut short leaves a size between the two.
    if (!ok1 || !ok2 || oldSize < 0 || j.newSize < 0 || oldSize > body.size() || j.newSize > kLargestWholeFile ||
        fileSize < std::min(oldSize, j.newSize) || fileSize > std::max(oldSize, j.newSize))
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

// Whether @p now is what the save of @p j left when cut short: neither content whole, and torn between
// the two. Else it is whole, or someone else wrote it since.
bool cutShortBy(const QByteArray& now, const Journal& j) {
    const bool whole = now == j.old || (now.size() == j.newSize && sha256(now) == j.newHash);
    return !whole && tornBetween(now, j);
}

// The file of a save opened for writing, not through a link, and the owner's write right lifted for
// the time of the write where the owner is this user. Only a regular file; nothing waits in the open.
struct OpenedForWrite {
    Fd fd;
    mode_t mode = 0;
    bool lifted = false;
    bool writable = false;

    // The file @p name in the folder @p dir; with @p readOnlyToo, one this user may only read is opened
    // for reading.
    OpenedForWrite(int dir, const QByteArray& name, bool readOnlyToo) {
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        struct stat st {};
        fd = Fd(::openat(dir, name.constData(), O_RDWR | kFlags));
        if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
            fd = Fd();
            return;
        }
        writable = fd.valid();
        if (writable) {
            mode = st.st_mode & 0777;
            return;
        }
        Fd ro(::openat(dir, name.constData(), O_RDONLY | kFlags));
        if (!ro.valid() || ::fstat(ro.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        mode = st.st_mode & 0777;
        if (st.st_uid == ::geteuid() && !(mode & S_IWUSR) && ::fchmod(ro.get(), mode | S_IWUSR) == 0) {
            lifted = true;
            fd = Fd(::openat(dir, name.constData(), O_RDWR | kFlags));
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
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Mended::Failed;
    const auto journal = readJournal(dir, path, st.st_size);
    QByteArray now;
    if (!journal) {
        // Cut short before it was whole, the file not touched yet, or a copy of no save that could
        // have left this file. A copy that is not this user's alone is not read, nor removed.
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && onlyMine(st))
            ::unlinkat(dir, name.constData(), 0);
        return Mended::Nothing;
    }
    if (!readAll(fd, now))
        return Mended::Failed;
    if (!cutShortBy(now, *journal)) {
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

bool saveInPlace(const Target& t, const QByteArray& bytes) {
    const QString& path = t.path;
    OpenedForWrite file(t.dir.get(), t.name, false);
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
    const auto target = targetOf(given);
    if (!target)
        return false;
    const Target& t = *target;
    struct stat st {};
    const bool exists = ::fstatat(t.dir.get(), t.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return false;
    bool keptAll = true, folderRefused = false;
    if (replaceThroughNewFile(t, bytes, exists ? &st : nullptr, keptAll, folderRefused))
        return true;
    if (!exists)
        return false;
    if (!keptAll) {
        // A file of someone else: written in place when this user may, else it becomes this user's,
        // with the group and rights it had where this user may give them.
        if (::faccessat(t.dir.get(), t.name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0)
            return saveInPlace(t, bytes);
        struct stat mine = st;
        mine.st_uid = ::geteuid();
        bool again = true;
        if (replaceThroughNewFile(t, bytes, &mine, again, folderRefused))
            return true;
        if (!again) {
            mine.st_gid = ::getegid();
            return replaceThroughNewFile(t, bytes, &mine, again, folderRefused);
        }
        return false;
    }
    return folderRefused && saveInPlace(t, bytes);
}

bool saveFileReplacing(const QString& given, const QByteArray& bytes, QString* error) {
    const auto failed = [error](int err) {
        if (error)
            *error = qt_error_string(err);
        return false;
    };
    errno = 0;
    const auto target = targetOf(given);
    if (!target)
        return failed(errno != 0 ? errno : EPERM); // no errno: someone else's link, or a folder
    const Target& t = *target;
    struct stat st {};
    const bool exists = ::fstatat(t.dir.get(), t.name.constData(), &st, 0) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const QByteArray stem = '.' + QByteArray(kReplacingName);
    // The replaced file's rights go to the new one; a new file gets what the umask leaves.
    const mode_t mode = exists ? 0600 : 0666;
    const auto fill = [&](int fd) {
        return writeAll(fd, bytes.constData(), bytes.size(), 0) && ::fsync(fd) == 0 &&
               (!exists || ::fchmod(fd, st.st_mode & 0777) == 0);
    };
    QByteArray temp;
    // Written without a name where the file system allows, so that a kill leaves nothing; it is named
    // only once complete, and at once takes the file's place.
    Fd fd(::openat(t.dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd.valid()) {
        (void)::flock(fd.get(), LOCK_EX | LOCK_NB);
        if (!fill(fd.get()))
            return failed(errno);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp = freshName(stem);
            if (::linkat(AT_FDCWD, self.constData(), t.dir.get(), temp.constData(), AT_SYMLINK_FOLLOW) == 0)
                break;
            const int err = errno;
            temp.clear();
            if (err != EEXIST)
                break;
        }
    }
    if (temp.isEmpty()) {
        fd = Fd(createFresh(t.dir.get(), stem, mode, temp));
        if (!fd.valid())
            return failed(errno);
        if (!fill(fd.get())) {
            const int err = errno;
            ::unlinkat(t.dir.get(), temp.constData(), 0);
            return failed(err);
        }
    }
    if (::renameat(t.dir.get(), temp.constData(), t.dir.get(), t.name.constData()) != 0) {
        const int err = errno;
        ::unlinkat(t.dir.get(), temp.constData(), 0);
        return failed(err);
    }
    fd = Fd();
    removeLeftovers(t.dir.get(), kReplacingName);
    return true;
}

void recoverInterruptedSave(const QString& given) {
    const auto target = targetOf(given);
    if (!target)
        return;
    const Target& t = *target;
    Fd dir = openJournalFolder(false);
    if (!dir.valid() || !journalExists(dir.get(), t.path))
        return;
    struct stat st {};
    if (::fstatat(t.dir.get(), t.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            ::unlinkat(dir.get(), QFile::encodeName(journalName(t.path)).constData(), 0);
        return;
    }
    OpenedForWrite file(t.dir.get(), t.name, true);
    // A save that runs right now holds the lock: its copy is not for taking back, and once it is
    // through there is nothing to take back. Where no lock can be had, the copy waits for a later start.
    if (!file.fd.valid() || lockWithin(file.fd.get(), LOCK_EX) != 0) {
        file.putBack();
        return;
    }
    if (mendLocked(dir.get(), t.path, file.fd.get()) == Mended::PutBack)
        file.mark();
    else
        file.putBack();
}

namespace {
// @p path opened for reading without waiting for a writer, when it is a regular file of a size such a
// file can have: a pipe or a device at the name is refused, not waited on.
ReadOutcome openRegular(const QString& path, Fd& fd, QString* why) {
    auto refused = [&](const QString& reason) {
        if (why)
            *why = reason;
        fd = Fd();
        return ReadOutcome::Unreadable;
    };
    fd = Fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return errno == ENOENT ? ReadOutcome::Missing : refused(QString::fromLocal8Bit(::strerror(errno)));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return refused(QString::fromLocal8Bit(::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return refused(QStringLiteral("not a regular file"));
    if (st.st_size > kLargestWholeFile)
        return refused(QStringLiteral("larger than such a file can be"));
    return ReadOutcome::Read;
}

// The content of @p fd once two readings a moment apart agree, within a few seconds; false while it
// keeps changing.
bool readUntilSettled(int fd, QByteArray& bytes) {
    QElapsedTimer waited;
    waited.start();
    QByteArray first;
    if (!readAll(fd, first))
        return false;
    while (waited.elapsed() < 3000) {
        QThread::msleep(100);
        if (!readAll(fd, bytes))
            return false;
        if (bytes == first)
            return true;
        first = std::move(bytes);
    }
    bytes.clear();
    return false;
}

// The content of @p fd read while someone else holds the lock on it: readUntilSettled, and where a
// save of this user was cut short in it (its recovery needs the lock), the earlier content, as the
// recovery would put it back.
bool readSettled(int fd, const QString& path, QByteArray& bytes) {
    if (!readUntilSettled(fd, bytes))
        return false;
    if (const auto target = targetOf(path)) {
        const Fd dir = openJournalFolder(false);
        if (dir.valid() && journalExists(dir.get(), target->path)) {
            const auto journal = readJournal(dir.get(), target->path, bytes.size());
            if (journal && cutShortBy(bytes, *journal))
                bytes = journal->old;
        }
    }
    return true;
}
} // namespace

ReadOutcome readRegularFile(const QString& path, QByteArray& bytes, QString* why) {
    bytes.clear();
    Fd fd;
    const ReadOutcome opened = openRegular(path, fd, why);
    if (opened != ReadOutcome::Read)
        return opened;
    if (readAll(fd.get(), bytes))
        return ReadOutcome::Read;
    if (why)
        *why = QString::fromLocal8Bit(::strerror(errno));
    bytes.clear();
    return ReadOutcome::Unreadable;
}

ReadOutcome readFileWhole(const QString& path, QByteArray& bytes) {
    bytes.clear();
    Fd fd;
    const ReadOutcome opened = openRegular(path, fd, nullptr);
    if (opened != ReadOutcome::Read)
        return opened;
    // Shared with other readers, never while an in-place save writes. A file system without locks
    // has no in-place saves of this program either.
    if (lockWithin(fd.get(), LOCK_SH, 1000) != EWOULDBLOCK)
        return readAll(fd.get(), bytes) ? ReadOutcome::Read : ReadOutcome::Unreadable;
    // Held longer than a save holds it: anyone who may read the file may lock it. No in-place save
    // of another instance writes while it is held, and one in the middle of its write shows in a second
    // reading.
    return readSettled(fd.get(), path, bytes) ? ReadOutcome::Read : ReadOutcome::Unreadable;
}
} // namespace platform
