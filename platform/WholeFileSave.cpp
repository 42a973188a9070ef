#include "platform/WholeFileSave.h"

#include "platform/Fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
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

constexpr const char* kJournalMagic = "VORNA save journal 1\n";

using platform::Fd;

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

bool syncFolder(const QString& folder) {
    Fd d(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return d.valid() && ::fsync(d.get()) == 0;
}

QByteArray sha256(const QByteArray& b) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(b.constData(), size_t(b.size()), md, &len, EVP_sha256(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(md), int(len)).toHex();
}

// A new file in @p folder with a name no one holds, made with @p mode (the umask applies).
int createFresh(const QString& folder, const QString& stem, mode_t mode, QString& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + QLatin1Char('/') + stem + QLatin1Char('.') +
               QString::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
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
    if (::close(fd.release()) != 0)
        return fail();
    // The folder is not synced: after a power loss it names the earlier or the new file, both whole.
    if (::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0)
        return fail();
    return true;
}

QString journalFile(const QString& path) {
    return saveJournalFolder() + QStringLiteral("/settings-") +
           QString::fromLatin1(sha256(QFile::encodeName(path)).left(24)) + QStringLiteral(".saving");
}

// The copy of an in-place save: the earlier content, and of the new one its size and a digest of each
// block, enough to tell a file torn between the two (the new content itself would make the copy
// larger than the file it guards).
constexpr qsizetype kBlock = 4096;

struct Journal {
    QByteArray old;
    qint64 newSize = 0;
    QByteArray newHash;
    QByteArray blockDigests; // hex digests of kBlock-sized blocks, 64 characters each
};

QByteArray blockDigests(const QByteArray& b) {
    QByteArray out;
    out.reserve((b.size() / kBlock + 1) * 64);
    for (qsizetype at = 0; at < b.size(); at += kBlock)
        out += sha256(QByteArray::fromRawData(b.constData() + at, std::min(kBlock, b.size() - at)));
    return out;
}

bool writeJournal(const QString& path, const QByteArray& old, const QByteArray& fresh) {
    const QString folder = saveJournalFolder();
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray body = blockDigests(fresh) + old;
    QByteArray head = kJournalMagic;
    head += QFile::encodeName(path) + '\n';
    head += QByteArray::number(old.size()) + ' ' + QByteArray::number(fresh.size()) + ' ' + sha256(fresh) + ' ' +
            sha256(body) + '\n';
    // One name for the copy on its way: the lock on the file keeps other savers of it out meanwhile,
    // and a copy cut short is only ever left once.
    const QByteArray tempName = QFile::encodeName(journalFile(path) + QStringLiteral(".new"));
    Fd fd(::open(tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return false;
    if (!writeAll(fd.get(), head.constData(), head.size(), 0) || !writeAll(fd.get(), body.constData(), body.size(), off_t(head.size())) ||
        ::fsync(fd.get()) != 0 || ::rename(tempName.constData(), QFile::encodeName(journalFile(path)).constData()) != 0) {
        ::unlink(tempName.constData());
        return false;
    }
    // The copy must be on the disk before the first byte of the file changes.
    return syncFolder(folder);
}

std::optional<Journal> readJournal(const QString& path) {
    QFile f(journalFile(path));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = f.readAll();
    const qsizetype magic = qsizetype(qstrlen(kJournalMagic));
    const qsizetype p1 = all.indexOf('\n', magic);
    const qsizetype p2 = p1 < 0 ? -1 : all.indexOf('\n', p1 + 1);
    if (!all.startsWith(kJournalMagic) || p2 < 0 || all.mid(magic, p1 - magic) != QFile::encodeName(path))
        return std::nullopt;
    const QList<QByteArray> fields = all.mid(p1 + 1, p2 - p1 - 1).split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    Journal j;
    const qint64 oldSize = fields[0].toLongLong(&ok1);
    j.newSize = fields[1].toLongLong(&ok2);
    j.newHash = fields[2];
    const QByteArray body = all.mid(p2 + 1);
    const qint64 digests = (j.newSize + kBlock - 1) / kBlock * 64;
    if (!ok1 || !ok2 || oldSize < 0 || j.newSize < 0 || digests + oldSize != body.size() || sha256(body) != fields[3])
        return std::nullopt;
    j.blockDigests = body.left(qsizetype(digests));
    j.old = body.mid(qsizetype(digests));
    return j;
}

void dropJournal(const QString& path) { ::unlink(QFile::encodeName(journalFile(path)).constData()); }

// Whether @p now is what an in-place write of the new content over the earlier one can leave when cut
// short, in any order of the blocks reaching the disk: each block the earlier one, the new one or
// zeros where the file grew, the size between the two. Anything else was written by someone else since.
bool tornBetween(const QByteArray& now, const Journal& j) {
    const qsizetype oldSize = j.old.size();
    if (now.size() < std::min<qint64>(oldSize, j.newSize) || now.size() > std::max<qint64>(oldSize, j.newSize))
        return false;
    for (qsizetype at = 0; at < now.size(); at += kBlock) {
        const qsizetype len = std::min(kBlock, now.size() - at);
        const QByteArrayView chunk(now.constData() + at, len);
        // From @p from on, the chunk holds the earlier bytes (zeros past their end).
        auto earlierFrom = [&](qsizetype from) {
            const qsizetype inOld = std::clamp<qsizetype>(oldSize - at, from, len);
            return chunk.sliced(from, inOld - from) == QByteArrayView(j.old).sliced(at + from, inOld - from) &&
                   std::all_of(chunk.begin() + inOld, chunk.end(), [](char c) { return c == 0; });
        };
        // The new block whole, and past the new content's end the earlier bytes not yet cut off.
        const qsizetype newLen = qsizetype(std::clamp<qint64>(j.newSize - at, 0, kBlock));
        const bool asNew = newLen > 0 && len >= newLen && earlierFrom(newLen) &&
                           sha256(chunk.first(newLen).toByteArray()) == j.blockDigests.mid(at / kBlock * 64, 64);
        if (!asNew && !earlierFrom(0))
            return false;
    }
    return true;
}

// The owner's write right lifted for the time of a write, put back afterwards.
struct OwnerWrite {
    QByteArray name;
    mode_t mode = 0;
    bool lifted = false;
    OwnerWrite(const QByteArray& n, const struct stat& st) : name(n), mode(st.st_mode & 0777) {
        if (st.st_uid == ::geteuid() && !(mode & S_IWUSR))
            lifted = ::chmod(name.constData(), mode | S_IWUSR) == 0;
    }
    void mark() {
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && st.st_uid == ::geteuid())
            ::chmod(name.constData(), (st.st_mode & 0777) & ~mode_t(S_IWUSR));
    }
    void putBack() {
        if (lifted)
            ::chmod(name.constData(), mode);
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

bool saveInPlace(const QString& path, const QByteArray& bytes, const struct stat& st) {
    const QByteArray name = QFile::encodeName(path);
    OwnerWrite access(name, st);
    Fd fd(::open(name.constData(), O_RDWR | O_CLOEXEC));
    if (!fd.valid()) {
        access.putBack();
        return false;
    }
    // One writer at a time, and no recovery while this one writes.
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    QByteArray old;
    bool ok = readAll(fd.get(), old);
    // The room for the new content first: a full disk then changes nothing. Where the file system
    // cannot reserve, a write cut short below still puts the earlier bytes back.
    bool reserved = false;
    if (ok && bytes.size() > old.size()) {
        reserved = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) == 0;
        ok = reserved || errno == EOPNOTSUPP || errno == ENOSYS;
    }
    // A copy of the earlier content, for a kill or a power loss in the middle.
    ok = ok && writeJournal(path, old, bytes);
    if (ok) {
        bool putBack = false;
        ok = overwrite(fd.get(), bytes, old, putBack);
        if (ok || putBack)
            dropJournal(path);
    } else if (reserved) {
        (void)::ftruncate(fd.get(), off_t(old.size())); // gives back what was reserved beyond the end
    }
    access.mark();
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
    QString path = given;
    const QFileInfo link(given);
    if (link.isSymLink() && !link.canonicalFilePath().isEmpty())
        path = link.canonicalFilePath(); // the file the link leads to is the one saved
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
            return saveInPlace(path, bytes, st);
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
    return folderRefused && saveInPlace(path, bytes, st);
}

void recoverInterruptedSave(const QString& path) {
    struct stat js {};
    if (::stat(QFile::encodeName(journalFile(path)).constData(), &js) != 0)
        return;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        dropJournal(path);
        return;
    }
    OwnerWrite access(name, st);
    int f = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (f < 0)
        f = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    Fd fd(f);
    // A save that runs right now holds the lock; its copy is not for taking back. The copy is read
    // under the lock, so that it belongs to the last save.
    if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        access.putBack();
        return;
    }
    const auto journal = readJournal(path);
    QByteArray now;
    if (!journal || !readAll(fd.get(), now)) {
        if (!journal)
            dropJournal(path);
        access.putBack();
        return;
    }
    const bool whole = now == journal->old || (now.size() == journal->newSize && sha256(now) == journal->newHash);
    if (whole || !tornBetween(now, *journal)) {
        // Whole, or written by someone else since: nothing of this save to take back.
        dropJournal(path);
        access.putBack();
        return;
    }
    bool putBack = false;
    if (overwrite(fd.get(), journal->old, now, putBack) || putBack)
        dropJournal(path);
    access.mark();
}
} // namespace platform
