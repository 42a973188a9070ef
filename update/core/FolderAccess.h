// The updater's folder reached through descriptors. Every part of a path is opened from the directory
// before it, so a link is followed only while it stays inside the folder, and a link swapped in at any
// moment (between a check and a write, between two parts of one path) never leads out of it. Writes go
// to a new file in the target's directory that is then renamed over the target, so no existing file,
// and no file a link points to, is ever written into.
#pragma once
#include <QByteArray>
#include <QString>

#include "platform/Fd.h"

#include <sys/types.h>

namespace update {
using platform::Fd;

/// Where a path of the folder leads.
enum class Reach {
    Inside,  // the place is inside the folder (its last part may not exist yet)
    Outside, // a link leads out of the folder, or links go round
    Failed,  // an inner part is missing or no directory, or the system refused (errno tells)
};

/// The directory that holds a path's last part, and that part's name (empty: the folder itself).
struct Place {
    Fd dir;
    QByteArray name;
};

class Folder {
public:
    /// Opens @p path, the updater's folder itself (links on the way to it are the installation's own).
    explicit Folder(const QString& path);
    /// The folder @p dir already opened; later moves of it, or a link put at its old path, change nothing.
    explicit Folder(Fd dir);
    bool isOpen() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    /// The folder's path as the system held it when it was opened, links resolved, bytes as they are.
    const QByteArray& path() const { return m_real; }

    /// Follows @p relative ('/' between parts) from the folder. Links among the inner parts are followed
    /// while they stay inside; the last part too when @p followLast, else it is taken as it is.
    Reach locate(const QString& relative, bool followLast, Place* place) const;
    /// Whether @p relative, links followed, stays inside (a tail that does not exist yet included); false
    /// only when a link leads out or links go round.
    bool leadsInside(const QString& relative) const;
    /// Whether @p relative, links followed, is a directory inside the folder.
    bool isDirectory(const QString& relative) const;
    /// Opens the file @p relative leads to for reading; -1 when it leads out or cannot be opened.
    Fd openForReading(const QString& relative, Reach* reach = nullptr) const;
    /// Creates @p relative and every missing directory on the way (existing ones are fine).
    Reach makePath(const QString& relative) const;

private:
    Fd m_fd;
    QByteArray m_real; // the folder's path with links resolved, for links written with it
};

/// A new file beside a target, under a temporary name of the updater's own, written before it takes the
/// target's place; removed again unless it did.
class NewFile {
public:
    /// Creates it in @p target's directory: with the mode of a file it is to replace, else @p newMode
    /// within the umask. Check valid().
    explicit NewFile(const Place& target, mode_t newMode = 0666);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool valid() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    bool write(const char* data, qint64 size);
    /// Renames it over the target; a file it replaces hands on its mode (setuid and setgid never), and its
    /// owner and group where this user may give them.
    /// @p sync: flushed to the disk first. It stays open for reading it back.
    bool commit(bool sync = true);
    /// The open descriptor, once committed.
    Fd takeFd() { return std::move(m_fd); }

private:
    int m_dir; // the target's directory, owned by the Place
    QByteArray m_targetName;
    QByteArray m_name;
    Fd m_fd;
    bool m_created = false;
    bool m_committed = false;
};

/// Whether @p name is one that NewFile gives its files.
bool isTemporaryName(const QByteArray& name);
/// Removes the files NewFile left in @p folder and the directories in it (a killed run leaves them);
/// links are not followed, other file systems not entered. The number removed.
int removeLeftovers(const Folder& folder);

/// Puts @p bytes at @p target through a new file renamed over it. A file that is replaced keeps its
/// mode, owner and group (NewFile::commit); a new one gets @p newMode within the umask. With @p written
/// the new file stays open (read and write) for reading it back. @p sync: flushed to the disk before the
/// rename.
bool replaceFile(const Place& target, const QByteArray& bytes, mode_t newMode = 0666, Fd* written = nullptr,
                 bool sync = true);
/// The same with the bytes read from the open file @p source.
bool replaceFileFrom(const Place& target, int source, mode_t newMode, bool sync = true);

/// A program: an ELF executable (a position-independent one too, static or not, but no shared library)
/// or a script that starts with "#!".
bool isProgramFile(int fd);
/// A file that no one may execute gets the execute bits wherever it has read bits, within @p umask;
/// setuid and setgid go. A file that someone may execute already keeps its mode. A file with more than
/// one name gets no new mode: the other names may be outside the folder. False when it stays unexecutable.
bool grantExecute(int fd, mode_t umask);
/// Starts the program open at @p file, detached, in a session of its own, with the directory open at
/// @p workingDir as its working folder, and no descriptor of this process open in it. A binary runs from
/// @p file itself; a script by its path @p relative from @p workingDir (its "$0"), once that path is seen
/// to lead to @p file still. False when it cannot start.
bool startProgramFile(int file, int workingDir, const QString& relative);
/// The process's umask, read without changing it.
mode_t currentUmask();
/// The path an open descriptor stands for now, bytes as the system holds them (not all names are UTF-8).
QByteArray pathBytesOf(int fd);
/// The same as text, for the log and for other programs.
QString pathOf(int fd);

/// What stands at a name, in words: "a FIFO", "a folder", ... (for a mode that is no regular file).
QString kindOf(mode_t mode);

/// A file read whole.
struct WholeFile {
    enum Status {
        Read,       // bytes holds it
        Missing,    // nothing at the name
        NotRegular, // a FIFO, folder, device or socket (mode tells which)
        TooLarge,   // more than the limit
        Failed,     // the system refused (error tells)
    };
    Status status = Failed;
    QByteArray bytes;
    mode_t mode = 0;
    int error = 0;
    /// Why it was not read, as a sentence part about @p name; empty when it was read or is missing.
    QString why(const QString& name, qint64 limit) const;
};
/// Reads the regular file @p name (relative to the directory @p dir, or AT_FDCWD), links followed, at most
/// @p limit bytes. A pipe or device is never waited on: it is opened without blocking and refused.
WholeFile readWholeFile(int dir, const QByteArray& name, qint64 limit);
} // namespace update
