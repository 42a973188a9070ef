// The update run: command line, description, file commands, downloads, waiting for the main program
// and its restart. Free of widgets; the notification icon listens through UpdaterUi.
#pragma once
#include "update/core/UpdateDescription.h"
#include "update/core/UpdateHttp.h"
#include "update/core/UpdateLog.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace update {
class Folder;

struct UpdaterOptions {
    QString programDir;  // the updater's folder, ending in '/'
    /// The folder as opened at the start (the one the lock is on); every step of the run acts in it,
    /// wherever it is moved meanwhile. Empty: programDir is opened when the updater is made.
    std::shared_ptr<const Folder> folder;
    /// Empty while the run still holds the folder's lock, else why not (SingleInstance::lost()); checked
    /// before each step, file command, download and rename of a download, a run that lost it stops. Not
    /// set: not checked.
    std::function<QString()> lockLost;
    QString baseAddress; // scheme and host of the update host, e.g. "https://update.example"
    HttpOptions http;
    /// Blocking pause of the run in milliseconds; tests shorten or script it.
    std::function<void(int)> wait;
    /// Folder of the running processes searched for the main program (the layout of /proc).
    QString processList = QStringLiteral("/proc");
    /// Called after a file command's paths are checked and before they are used (tests swap links here).
    std::function<void()> beforeFileOperation;
    /// Called after a download has been written beside its target and before its CRC is computed (tests
    /// swap links here).
    std::function<void()> beforeChecksum;
    /// Called after a checked download's path has been walked again and the lock checked, before the file
    /// is renamed over its target (tests move folders here).
    std::function<void()> beforeRename;

    /// Options of the installation in @p folder (none: platform::programFolder() opened now), which
    /// becomes the run's folder: update host and extra trusted roots; the environment variable
    /// VORNA_PROCESS_LIST may name another process folder (tests). An installation file or trusted roots
    /// file that stands there but cannot be read as one (a FIFO, a device, too large) throws
    /// InstallationRefused; a missing one gives the defaults (no extra roots).
    static UpdaterOptions fromInstallation(std::shared_ptr<const Folder> folder = nullptr);
};

/// The installation's own files cannot be read as they stand: the updater says why and ends.
class InstallationRefused : public UpdateAbort {
public:
    explicit InstallationRefused(const QString& reason) : UpdateAbort(reason.toStdString()), why(reason) {}
    QString why; // a sentence part ending in ": ", followed by the folder
};

/// Bytes past which a file of the installation (its installation file, its trusted roots) is refused.
inline constexpr qint64 kInstallationFileLimit = 16 * 1024 * 1024;

/// What the run shows; every call has a silent default.
class UpdaterUi {
public:
    virtual ~UpdaterUi() = default;
    /// The last argument asked for no icon.
    virtual void hideIcon() {}
    /// Makes @p text the current balloon text and shows it.
    virtual void showBalloon(const QString& text) { (void)text; }
    /// Makes @p text the current balloon text without showing it (it shows on a click).
    virtual void setBalloonText(const QString& text) { (void)text; }
    /// Progress icon with @p percent written on it, highlighted in lime when @p lime.
    virtual void progressIcon(int percent, bool lime) { (void)percent, (void)lime; }
    /// Back to the normal icon.
    virtual void normalIcon() {}
    virtual void messageBox(const QString& text) { (void)text; }
};

/// How a run ended that no failure broke off.
enum class RunEnd { Skipped, NotDue, PreparationFailed, DownloadFailed, CompletionFailed, RestartFailed, Finished };
/// True for the ends of a run that failed.
bool failed(RunEnd end);

/// Bytes past which the description is no longer read: its download fails.
inline constexpr qint64 kDescriptionLimit = 4 * 1024 * 1024;

/// The main program a ProgType stands for.
struct MainProgram {
    QString processName; // as the process list is searched, e.g. "VORNA_WWW.EXE"
    QString waitBalloon; // shown while it runs
    QString executable;  // file name in the updater's folder
};
MainProgram mainProgramOf(const QString& progType);

/// Normalises a path of the description to one relative to the updater's folder: backslashes become
/// '/', empty and "." parts go. False for an absolute path, a drive letter, a ".." part or a path that
/// names a lock's file (kLockFileName).
bool relativeLocalPath(const QString& text, QString* relative);

class Updater {
public:
    explicit Updater(UpdaterOptions options, UpdaterUi* ui = nullptr);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Command-line values; empty when not given.
    QString ProgVer;
    QString Prog;
    QString ProgType;
    bool ProxyBA = false;
    QString ProxyAddres;
    QString ProxyPort;
    QString ProxyLogin;
    QString ProxyPass;
    /// Last argument "ProgTab": no icon, and the run does nothing.
    bool IconHidden = false;

    QString ProgramDir;
    qint64 WorkMax = 1;
    qint64 WorkCount = 0;

    /// Reads the key/value arguments (argument 0 is the program). A bad ProxyBA throws UpdateAbort.
    void ReadCommandLine(const QStringList& arguments);

    /// The whole run, once. Any failure nobody handles throws UpdateAbort: the caller ends at once.
    RunEnd TimerTimer(const QStringList& arguments);

    /// Runs the commands of @p section ("[B]" or "[A]"); 0 when none failed, 100 otherwise.
    int RunCommands(const QStringList& lines, UpdateLog& log, const QString& folder, const QString& section);
    /// Downloads the "[D]" files under @p baseAddress into @p folder; 0 when all arrived, 100 when one
    /// failed three times.
    int DownloadFiles(const QStringList& lines, UpdateLog& log, const QString& baseAddress,
                      const QString& folder);

    /// True when @p installed is older than @p server (YYYYMMDD), or either cannot be read as a date.
    static bool NeedUpdate(const QString& server, const QString& installed);

    // Transfer events of the HTTP client.
    void IdHTTP1WorkBegin(qint64 expected);
    void IdHTTP1Work(qint64 count);
    void IdHTTP1WorkEnd();

private:
    bool runCommand(const QString& code, const QString& arg1, const QString& arg2, const QString& section,
                    const QString& folder, UpdateLog& log);
    bool fileCommand(const QString& code, const QString& rel1, const QString& rel2, const QString& arg1,
                     const QString& arg2, const QString& M, const QString& section, const Folder& dir,
                     const QString& folder, UpdateLog& log);
    int downloadFile(const QString& address, const QString& local, qint64 size, const QString& crcText,
                     const Folder& files, const QString& dir, UpdateLog& log);
    bool startMainProgram(const QString& executable);
    /// The folder opened at the start when @p folder is the updater's own, else @p folder opened now.
    std::shared_ptr<const Folder> folderAt(const QString& folder) const;
    void saveLog(const UpdateLog& log);
    /// Stops the run, with the reason in the log, when the lock is no longer this run's.
    void keepLock(UpdateLog& log);
    UpdateHttp& http();
    void wait(int ms);

    UpdaterOptions m_options;
    std::shared_ptr<const Folder> m_folder;
    UpdaterUi* m_ui;
    UpdaterUi m_silent;
    std::unique_ptr<UpdateHttp> m_http;
};
} // namespace update
