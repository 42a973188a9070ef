#include "update/core/Updater.h"

#include "update/core/Crc32.h"
#include "update/core/FolderAccess.h"
#include "update/core/ProcessList.h"
#include "update/core/SingleInstance.h"

#include "platform/InstallSettings.h"
#include "platform/KeyValueLines.h"
#include "platform/ProgramFolder.h"
#include "platform/ShellOpen.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update {
namespace {
const QString kSectionBefore = QStringLiteral("[B]");
const QString kSectionFiles = QStringLiteral("[D]");
const QString kSectionAfter = QStringLiteral("[A]");
// Bytes a download may grow past the size the description gives before it is stopped.
constexpr qint64 kBodyMargin = 64 * 1024;

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// An address as it may be logged: credentials written into it stay out of the log.
QString loggable(const QString& address) {
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return address;
    const qsizetype start = scheme + 3;
    qsizetype end = address.indexOf(QLatin1Char('/'), start);
    if (end < 0)
        end = address.size();
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start)
        return address;
    return address.left(start) + address.mid(at + 1);
}

bool parseProxyBA(const QString& text, bool* value) {
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        *value = true;
        return true;
    }
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        *value = false;
        return true;
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(text).hasMatch())
        return false;
    *value = text.toDouble() != 0.0;
    return true;
}

// Thrown when a path leads out of the folder at the moment of its operation.
struct Refused {};

// The place of @p relative for an operation; a path that leads out of the folder now throws Refused.
Place placeOf(const Folder& folder, const QString& relative, bool followLast, Reach* reach = nullptr) {
    Place place;
    const Reach r = folder.locate(relative, followLast, &place);
    if (r == Reach::Outside)
        throw Refused{};
    if (reach)
        *reach = r;
    return place;
}

// Whether @p relative, links followed, ends at a lock's file (this folder's, or an inner installation's).
bool leadsToLock(const Folder& folder, const QString& relative) {
    Place place;
    return folder.locate(relative, true, &place) == Reach::Inside && place.name == kLockFileName;
}

// Whether @p relative is a directory inside; a path that leads out of the folder now throws Refused.
bool isDirectoryNow(const Folder& folder, const QString& relative) {
    if (!folder.leadsInside(relative))
        throw Refused{};
    return folder.isDirectory(relative);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether @p relative, walked from the folder now, leads to the file open at @p fd.
bool reachedAt(const Folder& folder, const QString& relative, int fd) {
    Place place;
    struct stat at {}, open {};
    return folder.locate(relative, true, &place) == Reach::Inside && !place.name.isEmpty() &&
           ::fstatat(place.dir.get(), place.name.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && S_ISREG(at.st_mode) && sameFile(at, open);
}

// Whether @p relative, walked from the folder now, leads to the same directory and name as @p place.
bool stillAt(const Folder& folder, const QString& relative, const Place& place) {
    Place now;
    struct stat a {}, b {};
    return folder.locate(relative, true, &now) == Reach::Inside && now.name == place.name &&
           ::fstat(now.dir.get(), &a) == 0 && ::fstat(place.dir.get(), &b) == 0 && sameFile(a, b);
}

// Takes the file open at @p fd away from @p place, where it was put, if it still stands there.
void removeIfSame(const Place& place, int fd) {
    struct stat at {}, open {};
    if (::fstatat(place.dir.get(), place.name.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
        sameFile(at, open))
        ::unlinkat(place.dir.get(), place.name.constData(), 0);
}

// Renames @p from to @p onto when nothing is there yet.
bool moveWithoutReplacing(const Place& from, const Place& onto) {
    if (from.name.isEmpty() || onto.name.isEmpty() || !from.dir.valid() || !onto.dir.valid())
        return false;
    if (::renameat2(from.dir.get(), from.name.constData(), onto.dir.get(), onto.name.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL)
        return false;
    // A file system without the flag: look first.
    struct stat st {};
    return ::fstatat(onto.dir.get(), onto.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
           ::renameat(from.dir.get(), from.name.constData(), onto.dir.get(), onto.name.constData()) == 0;
}
// What the desktop is given to open the file at @p path: the path, or where its bytes are not UTF-8 (text
// would not lead back to them) a file address that carries them percent-encoded.
QString shellTarget(const QByteArray& path) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(path);
    if (!decoder.hasError())
        return text;
    return QStringLiteral("file://") + QString::fromLatin1(path.toPercentEncoding("/"));
}
} // namespace

UpdaterOptions UpdaterOptions::fromInstallation(std::shared_ptr<const Folder> folder) {
    UpdaterOptions o;
    o.programDir = withSlash(platform::programFolder());
    o.folder = folder ? std::move(folder) : std::make_shared<const Folder>(o.programDir);
    // Read through the folder's descriptor (its path need not be UTF-8), without waiting on a pipe; links
    // are followed, as the installation may have set them.
    const QString installName = QString::fromLatin1(platform::kInstallFileName);
    const WholeFile install =
        readWholeFile(o.folder->fd(), QByteArray(platform::kInstallFileName), kInstallationFileLimit);
    if (install.status != WholeFile::Read && install.status != WholeFile::Missing)
        throw InstallationRefused(install.why(installName, kInstallationFileLimit) + QStringLiteral(": "));
    const QStringList lines = platform::KeyValueTable(install.bytes).lines();
    auto setting = [&lines](const QString& key) { return platform::installSettingIn(lines, key); };
    o.baseAddress = setting(platform::install::UpdateHost);
    const QString caFile = setting(platform::install::TrustedCaFile);
    if (!caFile.isEmpty()) {
        // A relative name is one of the program folder; a file that is missing adds no roots.
        const WholeFile roots = readWholeFile(QFileInfo(caFile).isRelative() ? o.folder->fd() : AT_FDCWD,
                                              QFile::encodeName(caFile), kInstallationFileLimit);
        if (roots.status != WholeFile::Read && roots.status != WholeFile::Missing)
            throw InstallationRefused(roots.why(platform::install::TrustedCaFile + QLatin1Char(' ') + caFile,
                                                kInstallationFileLimit) +
                                      QStringLiteral(" (named in %1): ").arg(installName));
        o.http.extraCaCertificates = QSslCertificate::fromData(roots.bytes, QSsl::Pem);
    }
    const QString processList = qEnvironmentVariable("VORNA_PROCESS_LIST");
    if (!processList.isEmpty())
        o.processList = processList;
    return o;
}

bool failed(RunEnd end) {
    switch (end) {
    case RunEnd::PreparationFailed:
    case RunEnd::DownloadFailed:
    case RunEnd::CompletionFailed:
    case RunEnd::RestartFailed:
        return true;
    case RunEnd::Skipped:
    case RunEnd::NotDue:
    case RunEnd::Finished:
        return false;
    }
    return true;
}

MainProgram mainProgramOf(const QString& progType) {
    if (progType == QLatin1String("www"))
        return {QStringLiteral("VORNA_WWW.EXE"), QStringLiteral("Close VORNA"), QStringLiteral("VORNA_WWW")};
    if (progType == QLatin1String("W73"))
        return {QStringLiteral("VORNA_W73.EXE"), QStringLiteral("Close VORNA_W73"), QStringLiteral("VORNA_W73")};
    return {QStringLiteral("VORNA.EXE"), QStringLiteral("Close VORNA"), QStringLiteral("VORNA")};
}

bool relativeLocalPath(const QString& text, QString* relative) {
    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        return false;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter())
        return false;
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        // A NUL ends a name for the system: "..<NUL>" would be "..", "a<NUL>b" another file.
        if (part == QLatin1String("..") || part.contains(QChar(0)))
            return false;
        if (!part.isEmpty() && part != QLatin1String("."))
            kept << part;
    }
    // The lock of this folder, or of an installation inside it, is no file of an update.
    if (!kept.isEmpty() && kept.last() == QLatin1String(kLockFileName))
        return false;
    *relative = kept.join(QLatin1Char('/'));
    return true;
}

Updater::Updater(UpdaterOptions options, UpdaterUi* ui)
    : m_options(std::move(options)), m_ui(ui ? ui : &m_silent) {
    m_options.programDir = withSlash(m_options.programDir);
    ProgramDir = m_options.programDir;
    m_folder = m_options.folder ? m_options.folder : std::make_shared<const Folder>(ProgramDir);
}

std::shared_ptr<const Folder> Updater::folderAt(const QString& folder) const {
    return withSlash(folder) == ProgramDir ? m_folder : std::make_shared<const Folder>(folder);
}

Updater::~Updater() = default;

void Updater::wait(int ms) {
    if (m_options.wait)
        m_options.wait(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

void Updater::ReadCommandLine(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& key = arguments.at(i);
        const QString value = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        if (key == QLatin1String("ProgVer"))
            ProgVer = value;
        else if (key == QLatin1String("Prog"))
            Prog = value;
        else if (key == QLatin1String("ProxyBA")) {
            if (!parseProxyBA(value, &ProxyBA))
                throw UpdateAbort("ProxyBA is neither a truth value nor a number");
        } else if (key == QLatin1String("ProxyAddres"))
            ProxyAddres = value;
        else if (key == QLatin1String("ProxyPort"))
            ProxyPort = value;
        else if (key == QLatin1String("ProxyLogin"))
            ProxyLogin = value;
        else if (key == QLatin1String("ProxyPass"))
            ProxyPass = value;
        else if (key == QLatin1String("ProgType"))
            ProgType = value;
    }
    IconHidden = arguments.size() > 1 && arguments.last() == QLatin1String("ProgTab");
    if (IconHidden)
        m_ui->hideIcon();
}

bool Updater::NeedUpdate(const QString& server, const QString& installed) {
    if (server.size() < 8 || installed.size() < 8)
        return true;
    qint64 s[3], n[3];
    const int from[3] = {0, 4, 6}, length[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k) {
        if (!parseInteger(server.mid(from[k], length[k]), &s[k]) ||
            !parseInteger(installed.mid(from[k], length[k]), &n[k]))
            return true;
    }
    for (int k = 0; k < 3; ++k)
        if (n[k] != s[k])
            return n[k] < s[k];
    return false;
}

void Updater::IdHTTP1WorkBegin(qint64 expected) { WorkMax = expected; }

void Updater::IdHTTP1Work(qint64 count) {
    if (WorkMax <= 0)
        return;
    WorkCount = count;
    const qint64 p = (100 * WorkCount + WorkMax - 1) / WorkMax;
    const qint64 shown = 100 * WorkCount / WorkMax;
    m_ui->setBalloonText(QStringLiteral("Downloading  %1%").arg(p));
    static const QSet<qint64> highlighted = {0, 11, 21, 31, 41, 51, 61, 71, 81, 91, 100};
    m_ui->progressIcon(static_cast<int>(shown), highlighted.contains(p));
}

void Updater::IdHTTP1WorkEnd() { m_ui->normalIcon(); }

void Updater::saveLog(const UpdateLog& log) {
    if (!log.save(*m_folder))
        m_ui->messageBox(QStringLiteral("Error! Log file is not created"));
}

void Updater::keepLock(UpdateLog& log) {
    if (!m_options.lockLost)
        return;
    const QString why = m_options.lockLost();
    if (why.isEmpty())
        return;
    log.add(why);
    log.save(*m_folder);
    throw UpdateAbort("the lock of the folder is lost");
}

UpdateHttp& Updater::http() {
    if (!m_http) {
        m_http = std::make_unique<UpdateHttp>(m_options.http);
        m_http->onWorkBegin = [this](qint64 n) { IdHTTP1WorkBegin(n); };
        m_http->onWork = [this](qint64 n) { IdHTTP1Work(n); };
        m_http->onWorkEnd = [this] { IdHTTP1WorkEnd(); };
    }
    return *m_http;
}

bool Updater::startMainProgram(const QString& executable) {
    const Fd file = m_folder->openForReading(executable);
    return file.valid() && isProgramFile(file.get()) && grantExecute(file.get(), currentUmask()) &&
           startProgramFile(file.get(), m_folder->fd(), executable);
}

RunEnd Updater::TimerTimer(const QStringList& arguments) {
    // 1. The command line.
    ReadCommandLine(arguments);
    UpdateLog log;
    auto finish = [&](RunEnd end) {
        if (!log.save(*m_folder))
            throw UpdateAbort("the log cannot be saved");
        return end;
    };

    // 2. No icon: nothing to do.
    if (IconHidden)
        return finish(RunEnd::Skipped);
    keepLock(log);
    // What a run that was killed left half-written.
    removeLeftovers(*m_folder);

    // 3. Proxy.
    HttpProxy proxy;
    proxy.basicAuth = ProxyBA;
    proxy.host = ProxyAddres;
    if (!ProxyPort.isEmpty()) {
        qint64 port = 0;
        if (!parseInteger(ProxyPort, &port) || port < 0 || port > 65535)
            throw UpdateAbort("ProxyPort is not a port number");
        proxy.port = static_cast<quint16>(port);
    }
    proxy.user = ProxyLogin;
    proxy.password = ProxyPass;

    // 4. The TLS client.
    m_http.reset();
    http().setProxy(proxy);
    WorkMax = 1;

    // 5. The log's first line.
    log.add(ProgVer + QLatin1Char(' ') + Prog + QLatin1Char(' ') + ProgType);
    m_ui->showBalloon(QStringLiteral("Connecting..."));

    // 6. The description.
    keepLock(log);
    const QString updateBase = m_options.baseAddress + QStringLiteral("/Update/") + ProgVer + QLatin1Char('/');
    // A description is small; one that grows without end is a failed download, not a memory-eater.
    const UpdateHttp::Body description = http().get(updateBase + QStringLiteral("info.str"), kDescriptionLimit);
    if (description.cut)
        throw UpdateAbort("the update description is too large");
    const QStringList lines = descriptionLines(description.bytes);

    // 7. Is it due?
    if (!NeedUpdate(descriptionLine(lines, 0), Prog)) {
        m_ui->showBalloon(QStringLiteral("Upgrading is not yet ready. Try to update the program later."));
        wait(3000);
        return finish(RunEnd::NotDue);
    }

    // 8. Preparation.
    keepLock(log);
    if (RunCommands(lines, log, ProgramDir, kSectionBefore) != 0) {
        m_ui->showBalloon(QStringLiteral("Error! In preparation for the update program had errors!"));
        wait(3000);
        return finish(RunEnd::PreparationFailed);
    }

    // 9. The files.
    keepLock(log);
    saveLog(log);
    if (DownloadFiles(lines, log, updateBase, ProgramDir) != 0) {
        m_ui->showBalloon(QStringLiteral("Error! Downloading files failed!"));
        wait(3000);
        return finish(RunEnd::DownloadFailed);
    }

    // 10.
    keepLock(log);
    saveLog(log);
    m_ui->showBalloon(QStringLiteral("Download is finished"));
    wait(1000);

    // 11. The main program must have been closed; the updater never ends it itself.
    const MainProgram main = mainProgramOf(ProgType);
    while (FindProcessID(main.processName, m_options.processList) != 0) {
        keepLock(log);
        m_ui->showBalloon(main.waitBalloon);
        wait(777);
    }

    // 12. Completion, then the main program again.
    keepLock(log);
    if (RunCommands(lines, log, ProgramDir, kSectionAfter) != 0) {
        m_ui->showBalloon(QStringLiteral("Error! At the completion of update program had errors!"));
        wait(3000);
        return finish(RunEnd::CompletionFailed);
    }
    // A main program that cannot start is a failed update, not a finished one: started first, so that
    // the user sees either the finished update or its error, not both.
    keepLock(log);
    if (startMainProgram(main.executable)) {
        m_ui->showBalloon(QStringLiteral("Update is finished"));
        wait(3000);
    } else {
        log.add(QStringLiteral("Restart: File is not started ") + ProgramDir + main.executable);
        m_ui->showBalloon(QStringLiteral("Error! The updated program is not started!"));
        wait(3000);
        return finish(RunEnd::RestartFailed);
    }

    // 13.
    keepLock(log);
    return finish(RunEnd::Finished);
}

int Updater::RunCommands(const QStringList& lines, UpdateLog& log, const QString& folder, const QString& section) {
    const qint64 at = findSection(lines, section);
    if (at < 0)
        return 0;
    const qint64 count = integerOrZero(descriptionLine(lines, at + 1));
    if (count <= 0)
        return 0;
    const QString dir = withSlash(folder);
    int failures = 0;
    for (qint64 k = 0; k < count; ++k) {
        const qint64 first = at + 2 + 3 * k;
        const QString& code = descriptionLine(lines, first);
        const QString& arg1 = descriptionLine(lines, first + 1);
        const QString& arg2 = descriptionLine(lines, first + 2);
        keepLock(log);
        if (!runCommand(code, arg1, arg2, section, dir, log))
            ++failures;
    }
    return failures > 0 ? 100 : 0;
}

bool Updater::runCommand(const QString& code, const QString& arg1, const QString& arg2, const QString& section,
                         const QString& folder, UpdateLog& log) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("100"), QStringLiteral("CREATEDIR")},  {QStringLiteral("200"), QStringLiteral("RENAMEDIR")},
        {QStringLiteral("300"), QStringLiteral("DELETEDIR")},  {QStringLiteral("150"), QStringLiteral("COPYFILE")},
        {QStringLiteral("250"), QStringLiteral("RENAMEFILE")}, {QStringLiteral("350"), QStringLiteral("DELETEFILE")},
        {QStringLiteral("550"), QStringLiteral("EXEFILE")},
    };
    const auto named = names.constFind(code);
    if (named == names.cend())
        return true; // unknown codes are skipped

    const QString M = section + QLatin1Char(' ') + *named;
    const std::shared_ptr<const Folder> opened = folderAt(folder);
    const Folder& dir = *opened;
    QString rel1, rel2;
    const bool twoPaths = code == QLatin1String("200") || code == QLatin1String("150") || code == QLatin1String("250");
    const bool firstOk = relativeLocalPath(arg1, &rel1) && dir.leadsInside(rel1) && !leadsToLock(dir, rel1);
    if (!firstOk ||
        (twoPaths && !(relativeLocalPath(arg2, &rel2) && dir.leadsInside(rel2) && !leadsToLock(dir, rel2)))) {
        log.add(M + QStringLiteral(": Path refused ") + (firstOk ? arg2 : arg1));
        return false;
    }
    if (m_options.beforeFileOperation)
        m_options.beforeFileOperation();
    // Every operation below walks its paths again from the folder's descriptor and acts on the last part
    // through the directory found: a link swapped in since the check above is met, never followed out.
    try {
        return fileCommand(code, rel1, rel2, arg1, arg2, M, section, dir, folder, log);
    } catch (const Refused&) {
        log.add(M + QStringLiteral(": Path refused ") + (twoPaths && dir.leadsInside(rel1) ? arg2 : arg1));
        return false;
    }
}

bool Updater::fileCommand(const QString& code, const QString& rel1, const QString& rel2, const QString& arg1,
                          const QString& arg2, const QString& M, const QString& section, const Folder& dir,
                          const QString& folder, UpdateLog& log) {
    const QString P1 = folder + rel1;
    auto line = [&](const char* text, const QString& tail) { log.add(M + QLatin1String(text) + tail); };
    const QString to = QStringLiteral(" to ") + arg2;

    if (code == QLatin1String("100")) {
        if (isDirectoryNow(dir, rel1)) {
            line(": Directory already exist ", P1);
            return true;
        }
        const Reach made = dir.makePath(rel1);
        if (made == Reach::Outside)
            throw Refused{};
        if (made == Reach::Inside) {
            line(":) Directory created ", P1);
            return true;
        }
        line(": Error create directory ", P1);
        return false;
    }
    if (code == QLatin1String("200") || code == QLatin1String("250")) {
        const bool directory = code == QLatin1String("200");
        if (directory && !isDirectoryNow(dir, rel1)) {
            line(": Directory not exists ", P1);
            return false;
        }
        // Moves never replace what is at the target.
        const Place from = placeOf(dir, rel1, false);
        const Place onto = placeOf(dir, rel2, false);
        const bool moved = moveWithoutReplacing(from, onto);
        if (directory) {
            if (moved)
                line(":) Directory renamed ", folder + rel2);
            else
                line(": Directory not renamed ", P1 + to);
        } else {
            line(moved ? ":) File is renamed " : ": File is not renamed ", P1 + to);
        }
        return moved;
    }
    if (code == QLatin1String("300")) {
        if (!isDirectoryNow(dir, rel1)) {
            line(": Directory not exists ", P1);
            return false;
        }
        const Place place = placeOf(dir, rel1, false);
        if (!place.name.isEmpty() && ::unlinkat(place.dir.get(), place.name.constData(), AT_REMOVEDIR) == 0) {
            line(":) Directory removed ", P1);
            return true;
        }
        line(": Directory not removed ", P1);
        return false;
    }
    if (code == QLatin1String("150")) {
        // Copied into a new file beside the target and renamed over it: a running program file can be
        // replaced this way, a failed copy leaves the old file as it was, and a replaced file keeps its mode,
        // owner and group.
        bool copied = false;
        Reach reach = Reach::Failed;
        const Fd source = dir.openForReading(rel1, &reach);
        if (reach == Reach::Outside)
            throw Refused{};
        struct stat st {};
        if (source.valid() && ::fstat(source.get(), &st) == 0 && S_ISREG(st.st_mode) && !isDirectoryNow(dir, rel2)) {
            const Place target = placeOf(dir, rel2, true, &reach);
            copied = reach == Reach::Inside && replaceFileFrom(target, source.get(), st.st_mode & 0777);
        }
        line(copied ? ":) File is copied " : ": File is not copied ", P1 + to);
        return copied;
    }
    if (code == QLatin1String("350")) {
        Reach reach = Reach::Failed;
        const Place place = placeOf(dir, rel1, false, &reach);
        const int missing = errno;
        struct stat st {};
        if (reach == Reach::Inside && !place.name.isEmpty()) {
            if (::fstatat(place.dir.get(), place.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                line(":) File is not exists ", P1);
                return true;
            }
            if (::unlinkat(place.dir.get(), place.name.constData(), 0) == 0) {
                line(":) File is deleted ", P1);
                return true;
            }
        } else if (reach == Reach::Failed && (missing == ENOENT || missing == ENOTDIR)) {
            line(":) File is not exists ", P1);
            return true;
        }
        line(": File is not deleted ", P1);
        return false;
    }
    // "550": the shell's "open": a program of the folder is started, any other file goes to the desktop's
    // program for its type. Only a program is made executable.
    Reach reach = Reach::Failed;
    Fd file = dir.openForReading(rel1, &reach);
    if (reach == Reach::Outside)
        throw Refused{};
    if (!file.valid() && (errno == ENOENT || errno == ENOTDIR)) {
        log.add(section + QStringLiteral(" EXECUTEFILE File is not exists ") + P1);
        return true;
    }
    if (!file.valid()) {
        // There but not readable: no program this run can start; it goes to the desktop by its name.
        const Place place = placeOf(dir, rel1, true, &reach);
        file = Fd(reach == Reach::Inside ? ::openat(place.dir.get(), place.name.isEmpty() ? "." : place.name.constData(),
                                                   O_PATH | O_NOFOLLOW | O_CLOEXEC)
                                         : -1);
        if (!file.valid()) {
            line(": File is not started ", P1);
            return false;
        }
    } else if (isProgramFile(file.get())) {
        if (grantExecute(file.get(), currentUmask()) && startProgramFile(file.get(), dir.fd(), rel1)) {
            line(":) ", arg1);
            return true;
        }
        line(": File is not started ", P1);
        return false;
    }
    platform::shell().open(shellTarget(pathBytesOf(file.get())), false);
    line(":) ", arg1);
    return true;
}

int Updater::DownloadFiles(const QStringList& lines, UpdateLog& log, const QString& baseAddress,
                           const QString& folder) {
    const qint64 at = findSection(lines, kSectionFiles);
    if (at < 0)
        return 0;
    const qint64 count = integerOrZero(descriptionLine(lines, at + 1));
    const QString dir = withSlash(folder);
    const std::shared_ptr<const Folder> opened = folderAt(dir);
    const Folder& files = *opened;
    for (qint64 k = 0; k < count; ++k) {
        const qint64 first = at + 2 + 4 * k;
        const QString& remote = descriptionLine(lines, first);
        const QString& local = descriptionLine(lines, first + 1);
        const qint64 size = integerOrZero(descriptionLine(lines, first + 2));
        // A CRC too long for 64 bits is still a number above 32 bits: checked, and never matching.
        const QString crcText = descriptionLine(lines, first + 3);
        qint64 crc = 0;
        const bool crcTooLarge = isDecimal(crcText) && !crcText.startsWith(QLatin1Char('-')) &&
                                 !parseInteger(crcText, nullptr);
        const bool checkCrc = crcTooLarge || (parseInteger(crcText, &crc) && crc > 0);
        const QString crcShown = crcTooLarge ? crcText.mid(crcText.startsWith(QLatin1Char('+')) ? 1 : 0)
                                             : QString::number(crc);
        const QString address = baseAddress + remote;
        const QString shown = loggable(address);

        auto refused = [&] {
            log.add(QStringLiteral("Download: Error file path ") + shown + QStringLiteral(" (") + local +
                    QLatin1Char(')'));
            saveLog(log);
            return 100;
        };
        QString relative;
        if (!relativeLocalPath(local, &relative) || relative.isEmpty() || !files.leadsInside(relative))
            return refused();
        const QString target = dir + relative;
        // A file that cannot be written (a full disk) ends the downloads: trying again would only fill the
        // disk again.
        auto writeFailed = [&](int error) {
            log.add(QStringLiteral("Download: Error file write ") + target + QStringLiteral(" (") +
                    QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char(')'));
            saveLog(log);
            return 100;
        };

        for (int attempt = 1; attempt <= 3; ++attempt) {
            // A run that lost its lock downloads nothing more, and a link to a lock's file is no target.
            keepLock(log);
            if (leadsToLock(files, relative))
                return refused();
            // The path is walked once, and the file written as it arrives through the directory found, beside
            // the target; only a file that passed its checks is renamed over it, so a running program file can
            // be replaced and a damaged download never takes the place of the file it was meant for.
            Place place;
            errno = 0;
            const Reach reach = files.locate(relative, true, &place);
            if (reach == Reach::Outside)
                return refused();
            std::optional<NewFile> file;
            int writeError = 0;
            if (reach == Reach::Inside)
                file.emplace(place);
            if (!file || !file->valid())
                writeError = errno ? errno : EIO;
            const qint64 limit = size > std::numeric_limits<qint64>::max() - kBodyMargin ? -1
                                                                                         : qMax<qint64>(size, 0) + kBodyMargin;
            // A piece that cannot be written stops the transfer, and the partial file goes at once: it must
            // not hold the disk while the log is saved.
            const UpdateHttp::Body body = http().get(address, limit, [&](const char* data, qint64 n) {
                if (writeError == 0 && !file->write(data, n))
                    writeError = errno ? errno : EIO;
                if (writeError != 0)
                    file.reset();
                return writeError == 0;
            });
            log.add(QStringLiteral("Download ") + shown);
            saveLog(log);
            if (writeError != 0) {
                file.reset();
                return writeFailed(writeError);
            }
            bool done = false;
            if (!body.cut && body.received == size) {
                if (m_options.beforeChecksum)
                    m_options.beforeChecksum();
                // The very file written, whatever has been renamed or linked since, before it takes any name.
                quint32 got = 0;
                bool crcOk = true;
                if (checkCrc) {
                    got = FileCRC32(file->fd(), [this](const QString& e) { m_ui->messageBox(e); });
                    crcOk = !crcTooLarge && crc <= 0xFFFFFFFFll && got == static_cast<quint32>(crc);
                }
                if (!crcOk) {
                    file.reset();
                    log.add(QStringLiteral("Download: Error file CRC ") + shown + QStringLiteral(" (") +
                            QString::number(got) + QStringLiteral("<>") + crcShown + QLatin1Char(')'));
                    saveLog(log);
                } else {
                    // A directory on the way moved meanwhile would take the file with it: it must be found from
                    // the folder at the place the log names, before the rename and after it.
                    if (!stillAt(files, relative, place)) {
                        file.reset();
                        return refused();
                    }
                    // A run that lost its lock during a long transfer gives its file no name.
                    keepLock(log);
                    if (m_options.beforeRename)
                        m_options.beforeRename();
                    if (!file->commit()) {
                        const int error = errno;
                        file.reset();
                        return writeFailed(error);
                    }
                    if (!reachedAt(files, relative, file->fd())) {
                        removeIfSame(place, file->fd());
                        file.reset();
                        return refused();
                    }
                    log.add(QStringLiteral("Download saved to file ") + target);
                    saveLog(log);
                    done = true;
                }
            } else {
                file.reset();
                log.add(QStringLiteral("Download: Error file size ") + shown + QStringLiteral(" (") +
                        QString::number(body.received) + QStringLiteral("<>") + QString::number(size) +
                        QLatin1Char(')'));
                saveLog(log);
            }
            if (done)
                break;
            if (attempt == 3)
                return 100;
        }
    }
    return 0;
}
} // namespace update
