#include "update/core/FolderAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// A new file beside the target, under a name nobody else uses; its name goes to @p name.
Fd createBeside(const Place& target, mode_t mode, QByteArray* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = "." + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".part";
        Fd fd(::openat(target.dir.get(), name->constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.valid() || errno != EEXIST)
            return fd;
    }
    return Fd();
}

// Writes through @p fill into a new file and renames it over the target.
template <typename Fill>
bool replaceWith(const Place& target, mode_t newMode, Fd* written, bool sync, Fill fill) {
    if (target.name.isEmpty())
        return false;
    // The mode of the file replaced; setuid and setgid never pass to the new content.
    struct stat old {};
    const bool replacing = ::fstatat(target.dir.get(), target.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISREG(old.st_mode);
    QByteArray part;
    Fd fd = createBeside(target, (replacing ? old.st_mode : newMode) & 0777, &part);
    if (!fd.valid())
        return false;
    const bool done = fill(fd.get()) && (!replacing || ::fchmod(fd.get(), old.st_mode & 0777) == 0) &&
                      (!sync || ::fsync(fd.get()) == 0) &&
                      ::renameat(target.dir.get(), part.constData(), target.dir.get(), target.name.constData()) == 0;
    if (!done) {
        const int error = errno;
        ::unlinkat(target.dir.get(), part.constData(), 0);
        errno = error;
        return false;
    }
    if (written)
        *written = std::move(fd);
    return true;
}
} // namespace

Fd::~Fd() {
    if (m_fd >= 0)
        ::close(m_fd);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Folder::Folder(const QString& path)
    : m_fd(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      m_real(QFile::encodeName(QFileInfo(path).canonicalFilePath())) {}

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

bool replaceFile(const Place& target, const QByteArray& bytes, mode_t newMode, Fd* written, bool sync) {
    return replaceWith(target, newMode, written, sync,
                       [&](int fd) { return writeAll(fd, bytes.constData(), bytes.size()); });
}

bool replaceFileFrom(const Place& target, int source, mode_t newMode, bool sync) {
    return replaceWith(target, newMode, nullptr, sync, [&](int fd) {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::read(source, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n == 0;
            if (!writeAll(fd, buffer.data(), n))
                return false;
        }
    });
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
    // A position-independent executable names its program interpreter; a shared library does not.
    const quint64 tableAt = wide ? number(head + 32, 8) : number(head + 28, 4);
    const quint64 entrySize = wide ? number(head + 54, 2) : number(head + 42, 2);
    const quint64 entries = wide ? number(head + 56, 2) : number(head + 44, 2);
    if (entrySize < 4)
        return false;
    for (quint64 k = 0; k < entries; ++k) {
        const quint64 at = tableAt + k * entrySize;
        unsigned char kind[4];
        if (at > quint64(st.st_size) || !readAt(fd, kind, sizeof kind, static_cast<off_t>(at)))
            return false;
        if (number(kind, 4) == PT_INTERP)
            return true;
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
    const mode_t wanted = (mode | (((mode & 0444) >> 2) & ~umask)) & ~mode_t(S_ISUID | S_ISGID);
    return wanted == mode || ::fchmod(fd, wanted) == 0;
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

QString pathOf(int fd) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), path, sizeof path);
    return n > 0 ? QFile::decodeName(QByteArray(path, n)) : QString();
}
} // namespace update
