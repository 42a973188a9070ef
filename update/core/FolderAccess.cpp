#include "update/core/FolderAccess.h"
#include "update/core/SingleInstance.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <linux/close_range.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace update {
namespace {
constexpr int kMaxLinks = 40; // as the kernel allows on one path

QList<QByteArray> partsOf(const QByteArray& path) {
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/'))
        if (!part.isEmpty() && part != ".")
            parts << part;
    return parts;
}

Fd duplicate(int fd) { return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(qMin<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool readAt(int fd, void* buffer, size_t size, off_t at) {
    return ::pread(fd, buffer, size, at) == static_cast<ssize_t>(size);
}

QByteArray temporaryName() {
    return "." + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".part";
}
} // namespace

Folder::Folder(const QString& path)
    : Folder(Fd(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC))) {}

Folder::Folder(Fd dir) : m_fd(std::move(dir)) {
    if (m_fd.valid())
        m_real = pathBytesOf(m_fd.get());
}

Reach Folder::locate(const QString& relative, bool followLast, Place* place) const {
    if (!m_fd.valid()) {
        errno = EBADF;
        return Reach::Failed;
    }
    QList<QByteArray> todo = partsOf(QFile::encodeName(relative));
    // The directories walked so far, the folder first: ".." goes back along them, never above the folder.
    std::vector<Fd> walked;
    walked.push_back(duplicate(m_fd.get()));
    if (!walked.back().valid())
        return Reach::Failed;
    int links = 0;
    while (!todo.isEmpty()) {
        const QByteArray part = todo.takeFirst();
        if (part.contains('\0')) { // the system would read a shorter name, ".." among them
            errno = EINVAL;
            return Reach::Failed;
        }
        if (part == "..") {
            if (walked.size() == 1)
                return Reach::Outside;
            walked.pop_back();
            continue;
        }
        const bool last = todo.isEmpty();
        Fd node(::openat(walked.back().get(), part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!node.valid()) {
            if (errno == ENOENT && last) {
                *place = Place{std::move(walked.back()), part};
                return Reach::Inside;
            }
            return Reach::Failed;
        }
        struct stat st {};
        if (::fstat(node.get(), &st) != 0)
            return Reach::Failed;
        if (S_ISLNK(st.st_mode)) {
            if (last && !followLast) {
                *place = Place{std::move(walked.back()), part};
                return Reach::Inside;
            }
            if (++links > kMaxLinks)
                return Reach::Outside;
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(node.get(), "", target, sizeof target);
            if (n < 0)
                return Reach::Failed;
            QByteArray text(target, n);
            if (text.startsWith('/')) {
                // Written with the folder's own path: the rest of it is read from the folder again.
                if (text != m_real && !text.startsWith(m_real + '/'))
                    return Reach::Outside;
                text = text.mid(m_real.size());
                walked.resize(1);
            }
            todo = partsOf(text) + todo;
            continue;
        }
        if (last) {
            *place = Place{std::move(walked.back()), part};
            return Reach::Inside;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return Reach::Failed;
        }
        walked.push_back(std::move(node));
    }
    *place = Place{std::move(walked.back()), {}};
    return Reach::Inside;
}

bool Folder::leadsInside(const QString& relative) const {
    // A part that is missing or no directory is no link either: the operation itself fails there.
    Place place;
    return locate(relative, true, &place) != Reach::Outside;
}

bool Folder::isDirectory(const QString& relative) const {
    Place place;
    if (locate(relative, true, &place) != Reach::Inside)
        return false;
    if (place.name.isEmpty())
        return true;
    struct stat st {};
    return ::fstatat(place.dir.get(), place.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

Fd Folder::openForReading(const QString& relative, Reach* reach) const {
    Place place;
    const Reach r = locate(relative, true, &place);
    if (reach)
        *reach = r;
    if (r != Reach::Inside)
        return Fd();
    // A link put in place of the last part meanwhile is not followed; neither is a pipe waited for.
    Fd fd(::openat(place.dir.get(), place.name.isEmpty() ? "." : place.name.constData(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid() && errno == ELOOP && reach)
        *reach = Reach::Outside;
    if (fd.valid())
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Reach Folder::makePath(const QString& relative) const {
    const QList<QByteArray> parts = partsOf(QFile::encodeName(relative));
    for (qsizetype k = 1; k <= parts.size(); ++k) {
        const QString prefix = QFile::decodeName(parts.mid(0, k).join('/'));
        Place place;
        const Reach reach = locate(prefix, true, &place);
        if (reach != Reach::Inside)
            return reach;
        if (place.name.isEmpty())
            continue;
        struct stat st {};
        if (::fstatat(place.dir.get(), place.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            errno = ENOTDIR;
            return Reach::Failed;
        }
        if (::mkdirat(place.dir.get(), place.name.constData(), 0777) == 0)
            continue;
        // Made by someone else meanwhile: fine when it is a directory inside.
        if (errno != EEXIST || !isDirectory(prefix))
            return Reach::Failed;
    }
    return Reach::Inside;
}

NewFile::NewFile(const Place& target, mode_t newMode) : m_dir(target.dir.get()), m_targetName(target.name) {
    if (target.name.isEmpty() || !target.dir.valid())
        return;
    // A file that is replaced lends its mode from the start: its content may be for its owner only.
    struct stat old {};
    const bool replacing = ::fstatat(m_dir, m_targetName.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISREG(old.st_mode);
    const mode_t mode = (replacing ? old.st_mode : newMode) & 0777;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_name = temporaryName();
        m_fd = Fd(::openat(m_dir, m_name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (m_fd.valid() || errno != EEXIST)
            break;
    }
    m_created = m_fd.valid();
}

NewFile::~NewFile() {
    if (m_created && !m_committed) {
        const int error = errno;
        ::unlinkat(m_dir, m_name.constData(), 0);
        errno = error;
    }
}

bool NewFile::write(const char* data, qint64 size) { return m_fd.valid() && writeAll(m_fd.get(), data, size); }

bool NewFile::commit(bool sync) {
    if (!m_fd.valid() || m_committed)
        return false;
    // The owner, group and mode of the file replaced as it is now; setuid and setgid never pass to the new
    // content. The owner and group go first, as far as this user may give them (a root run must not take a
    // shared file away from its group); a change of owner would drop mode bits set before it.
    struct stat old {};
    const bool replacing = ::fstatat(m_dir, m_targetName.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISREG(old.st_mode);
    if (replacing && ::fchown(m_fd.get(), old.st_uid, old.st_gid) != 0)
        (void)::fchown(m_fd.get(), static_cast<uid_t>(-1), old.st_gid);
    if ((replacing && ::fchmod(m_fd.get(), old.st_mode & 0777) != 0) || (sync && ::fsync(m_fd.get()) != 0) ||
        ::renameat(m_dir, m_name.constData(), m_dir, m_targetName.constData()) != 0)
        return false;
    m_committed = true;
    return true;
}

bool isTemporaryName(const QByteArray& name) {
    if (!name.startsWith('.') || !name.endsWith(".part"))
        return false;
    const QByteArray digits = name.mid(1, name.size() - 6);
    if (digits.isEmpty() || digits.size() > 16)
        return false;
    for (const char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

namespace {
constexpr int kMaxDepth = 16;

// Whether no one has the file @p name open: a file being written by a run at work (one whose lock was
// taken from it, say) is not a leftover. Where the system cannot tell, it counts as one.
bool unusedLeftover(int dir, const char* name) {
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A write lease is granted only while this is the file's one open description.
    const bool inUse = ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0 && (errno == EAGAIN || errno == EBUSY);
    if (!inUse)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return !inUse;
}

int removeLeftoversIn(int dir, dev_t device, int depth) {
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && isTemporaryName(name)) {
            if (unusedLeftover(::dirfd(listing), entry->d_name) && ::unlinkat(::dirfd(listing), entry->d_name, 0) == 0)
                ++removed;
        } else if (S_ISDIR(st.st_mode) && st.st_dev == device && depth < kMaxDepth) {
            const int inner =
                ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // A folder with a lock's file holds an installation of its own: its runs sweep it.
            struct stat lock {};
            if (inner >= 0 && ::fstatat(inner, kLockFileName, &lock, AT_SYMLINK_NOFOLLOW) == 0)
                ::close(inner);
            else if (inner >= 0)
                removed += removeLeftoversIn(inner, device, depth + 1);
        }
    }
    ::closedir(listing);
    return removed;
}
} // namespace

int removeLeftovers(const Folder& folder) {
    if (!folder.isOpen())
        return 0;
    struct stat st {};
    const int dir = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    if (::fstat(dir, &st) != 0) {
        ::close(dir);
        return 0;
    }
    return removeLeftoversIn(dir, st.st_dev, 0);
}

bool replaceFile(const Place& target, const QByteArray& bytes, mode_t newMode, Fd* written, bool sync) {
    NewFile file(target, newMode);
    if (!file.write(bytes.constData(), bytes.size()) || !file.commit(sync))
        return false;
    if (written)
        *written = file.takeFd();
    return true;
}

bool replaceFileFrom(const Place& target, int source, mode_t newMode, bool sync) {
    NewFile file(target, newMode);
    if (!file.valid())
        return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return file.commit(sync);
        if (!file.write(buffer.data(), n))
            return false;
    }
}

bool isProgramFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    unsigned char head[EI_NIDENT + 48] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n >= 2 && head[0] == '#' && head[1] == '!')
        return true;
    if (n < static_cast<ssize_t>(sizeof(Elf32_Ehdr)) || std::memcmp(head, ELFMAG, SELFMAG) != 0)
        return false;
    const bool wide = head[EI_CLASS] == ELFCLASS64;
    const bool little = head[EI_DATA] == ELFDATA2LSB;
    if ((!wide && head[EI_CLASS] != ELFCLASS32) || (!little && head[EI_DATA] != ELFDATA2MSB))
        return false;
    auto number = [little](const unsigned char* p, int size) {
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v |= quint64(p[little ? i : size - 1 - i]) << (8 * i);
        return v;
    };
    const quint64 type = number(head + 16, 2);
    if (type == ET_EXEC)
        return true;
    if (type != ET_DYN || (wide && n < static_cast<ssize_t>(sizeof(Elf64_Ehdr))))
        return false;
    // A position-independent executable names its program interpreter; a static one has none but says
    // it is one in its dynamic flags. A shared library does neither.
    const quint64 tableAt = wide ? number(head + 32, 8) : number(head + 28, 4);
    const quint64 entrySize = wide ? number(head + 54, 2) : number(head + 42, 2);
    const quint64 entries = wide ? number(head + 56, 2) : number(head + 44, 2);
    const quint64 headerSize = wide ? 56 : 32;
    if (entrySize < headerSize)
        return false;
    quint64 dynamicAt = 0, dynamicSize = 0;
    for (quint64 k = 0; k < entries; ++k) {
        const quint64 at = tableAt + k * entrySize;
        unsigned char entry[56];
        if (at > quint64(st.st_size) || !readAt(fd, entry, headerSize, static_cast<off_t>(at)))
            return false;
        const quint64 kind = number(entry, 4);
        if (kind == PT_INTERP)
            return true;
        if (kind == PT_DYNAMIC) {
            dynamicAt = wide ? number(entry + 8, 8) : number(entry + 4, 4);
            dynamicSize = wide ? number(entry + 32, 8) : number(entry + 16, 4);
        }
    }
    const int field = wide ? 8 : 4;
    constexpr quint64 kMaxDynamicEntries = 4096;
    for (quint64 k = 0; k < qMin(dynamicSize / (2 * field), kMaxDynamicEntries); ++k) {
        unsigned char entry[16];
        const quint64 at = dynamicAt + k * 2 * field;
        if (at > quint64(st.st_size) || !readAt(fd, entry, 2 * field, static_cast<off_t>(at)))
            return false;
        const quint64 tag = number(entry, field);
        if (tag == DT_NULL)
            break;
        if (tag == DT_FLAGS_1)
            return (number(entry + field, field) & DF_1_PIE) != 0;
    }
    return false;
}

bool grantExecute(int fd, mode_t umask) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const mode_t mode = st.st_mode & 07777;
    if (mode & 0111)
        return true;
    if (st.st_nlink > 1) {
        errno = EMLINK;
        return false;
    }
    const mode_t wanted = (mode | (((mode & 0444) >> 2) & ~umask)) & ~mode_t(S_ISUID | S_ISGID);
    return wanted == mode || ::fchmod(fd, wanted) == 0;
}

bool startProgramFile(int file, int workingDir, const QString& relative) {
    unsigned char head[2] = {};
    const bool script = ::pread(file, head, 2, 0) == 2 && head[0] == '#' && head[1] == '!';
    // A script is started by its path from the working folder, which leads to it as long as the folder
    // does: its interpreter reads it by that name, and "$0" tells the script where it lies. A binary is
    // started from the very file checked.
    const QByteArray path = script ? "./" + QFile::encodeName(relative) : pathBytesOf(file);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    struct stat checked {};
    if (::fstat(file, &checked) != 0)
        return false;
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int lastFd = openMax > 0 && openMax < (1 << 20) ? int(openMax) - 1 : (1 << 16);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    // Twice forked, so that the program belongs to no one here and leaves no zombie behind. Between
    // fork and exec only calls that are safe in a copy of a threaded process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int error = errno;
                [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
            }
            ::_exit(0);
        }
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // Nothing of the updater stays open in the program: every descriptor past the standard three
        // closes at the exec, whoever opened it.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd <= lastFd; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        struct stat at {};
        if (::fchdir(workingDir) == 0) {
            if (!script)
                ::syscall(SYS_execveat, file, "", argv, environ, AT_EMPTY_PATH);
            else if (::stat(path.constData(), &at) != 0)
                ; // errno tells
            else if (at.st_dev != checked.st_dev || at.st_ino != checked.st_ino)
                errno = ESTALE; // another file at the path now
            else
                ::execve(path.constData(), argv, environ);
        }
        const int error = errno;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t n = -1;
    if (child > 0) {
        do
            n = ::read(report[0], &error, sizeof error);
        while (n < 0 && errno == EINTR);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(report[0]);
    return n == 0;
}

mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(value);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

QByteArray pathBytesOf(int fd) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), path, sizeof path);
    return n > 0 ? QByteArray(path, n) : QByteArray();
}

QString pathOf(int fd) { return QFile::decodeName(pathBytesOf(fd)); }

QString kindOf(mode_t mode) {
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device file");
}

QString WholeFile::why(const QString& name, qint64 limit) const {
    switch (status) {
    case Read:
    case Missing:
        return {};
    case NotRegular:
        return QStringLiteral("%1 is %2, not a regular file").arg(name, kindOf(mode));
    case TooLarge:
        return QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(limit);
    case Failed:
        break;
    }
    return QStringLiteral("%1 cannot be read (%2)").arg(name, QString::fromLocal8Bit(std::strerror(error)));
}

WholeFile readWholeFile(int dir, const QByteArray& name, qint64 limit) {
    WholeFile file;
    // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever.
    const Fd fd(::openat(dir, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid()) {
        file.error = errno;
        // A socket cannot be opened at all; what stands there says more than the error.
        if (file.error == ENOENT || file.error == ENOTDIR)
            file.status = WholeFile::Missing;
        else if (::fstatat(dir, name.constData(), &st, 0) == 0 && !S_ISREG(st.st_mode))
            file = WholeFile{WholeFile::NotRegular, {}, st.st_mode, 0};
        return file;
    }
    if (::fstat(fd.get(), &st) != 0) {
        file.error = errno;
        return file;
    }
    if (!S_ISREG(st.st_mode))
        return WholeFile{WholeFile::NotRegular, {}, st.st_mode, 0};
    if (st.st_size > limit)
        return WholeFile{WholeFile::TooLarge, {}, st.st_mode, 0};
    // The size may change meanwhile, and files of /proc tell none: read to the end, one byte past the limit.
    QByteArray bytes(qMin<qint64>(qMax<qint64>(st.st_size, 4096), limit + 1), Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit)
                return WholeFile{WholeFile::TooLarge, {}, st.st_mode, 0};
            bytes.resize(qMin<qint64>(2 * got, limit + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            file.error = errno;
            return file;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > limit)
        return WholeFile{WholeFile::TooLarge, {}, st.st_mode, 0};
    bytes.resize(got);
    return WholeFile{WholeFile::Read, bytes, st.st_mode, 0};
}
} // namespace update
