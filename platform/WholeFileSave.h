// Saving a file so that it holds its earlier or its new content whole, whatever happens meanwhile: a
// full disk, a kill, a power loss.
#pragma once
#include <QByteArray>
#include <QString>

namespace platform {
/// Replaces the content of @p path by @p bytes and leaves the file read-only (its owner's write right
/// removed; the group's and the others' stay, since only the owner may lift the mark again).
///
/// Where the folder takes a new file, the content goes to a synced file beside it that then takes the
/// file's place, with the owner, group and rights the file had. Where it does not, or where the owner
/// could not be kept but the file itself may be written, the file is written in place: the room for
/// the new content is taken first, a copy of the earlier content is kept in saveJournalFolder() until
/// the new one is synced, and a write cut short puts the earlier bytes back; that needs the file's
/// lock. A replacing save removes what replacing saves killed earlier left beside the file. False,
/// with the earlier content in place (and its rights), when the new content could not be written whole.
bool saveFileWhole(const QString& path, const QByteArray& bytes);

/// Puts @p bytes under @p path in one step: written and synced first (without a name where the file
/// system allows, else under a name of the program's own beside it), then given the file's name, with
/// the rights of a file it replaces. A full disk or a kill leaves an earlier file as it was; the next
/// such save into the folder removes what a kill left under the program's naming. A link is followed
/// as saveFileWhole follows it. Unlike saveFileWhole the file stays writable and becomes this user's.
/// False, with the system's reason in @p error, when the file could not be written whole.
bool saveFileReplacing(const QString& path, const QByteArray& bytes, QString* error);

/// Puts back the earlier content of @p path when an in-place save of this user was cut short (a kill, a
/// power loss) and the file holds neither the earlier nor the new content whole; drops the kept copy
/// when it does. A save that runs right now is waited for (a few seconds at most); where the file
/// cannot be locked the copy is kept for a later start.
void recoverInterruptedSave(const QString& path);

enum class ReadOutcome { Read, Missing, Unreadable };
/// Reads the whole content of @p path when it is a regular file of a size a settings or installation
/// file can have (1 GiB at most). It is opened without waiting: a pipe, a device or a folder at the
/// name is Unreadable at once, as is a larger file; @p why, when given, then says why in English.
ReadOutcome readRegularFile(const QString& path, QByteArray& bytes, QString* why = nullptr);
/// As readRegularFile, and never half of an in-place save: under a shared lock, or, where another
/// holds the file's lock beyond a moment (anyone who may read it may), once two readings agree.
ReadOutcome readFileWhole(const QString& path, QByteArray& bytes);

/// Where the copies of in-place saves are kept: the user's configuration folder of the program, unless
/// a test has pointed it elsewhere. A copy is written and read only where that folder and the copy are
/// this user's and no one else may write them; links to the file are followed only when they are this
/// user's or root's.
QString saveJournalFolder();
void setSaveJournalFolder(const QString& folder);
} // namespace platform
