// The built program `update` itself: its lock against a second updater on its folder, the hidden run, a
// failure that ends it at once, its exit status, the process list it is given, and runs against the
// stand-in host through its installation file.
#include "UpdateTestSupport.h"

#include "tools/update-host/TestAuthority.h"
#include "tools/update-host/UpdateHost.h"
#include "update/core/SingleInstance.h"

#include "platform/InstallSettings.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updatetest;

class TestUpdateProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void progTab();
    void secondUpdaterEndsAtOnce_data();
    void secondUpdaterEndsAtOnce();
    void badProxyBAEndsWithoutLog();
    void runAgainstHost();
    void exitStatus_data();
    void exitStatus();
    void lockOnlyForWriters();
    void plantedLock_data();
    void plantedLock();
    void launcherRestarted();
    void folderSwappedMidRun();
    void leftoversOfAKilledRun();
    void waitsWhileTheListShowsTheProgram();
    void doesNotWaitForAnUnlistedProgram();
    void installationFileRefused_data();
    void installationFileRefused();
    void folderNameNotUtf8_data();
    void folderNameNotUtf8();

private:
    /// Runs the folder's updater; its error output goes to @p errors when given.
    int run(const QStringList& args, int timeoutMs = 30000,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), QByteArray* errors = nullptr);
    // A stand-in host with the test authority, named in the folder's installation file, serving
    // @p description for ProgVer 9.
    void useHost(updatehost::UpdateHost& host, const QByteArray& description);
    // The environment with @p folder as the list of running processes.
    static QProcessEnvironment withProcessList(const QString& folder);
    // Starts @p program, an updater, on an ordinary run (ProgVer 9, type www), @p processes as the list of
    // running processes.
    static void startRun(QProcess& p, const QString& program, const QString& processes,
                         QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels);
    QString logFile() const { return m_folder->filePath("ULog.txt"); }

    QTemporaryDir m_runtime;
    QTemporaryDir m_certs;
    std::unique_ptr<updatehost::TestAuthority> m_ca;
    updatehost::CertificateFiles m_files;
    std::unique_ptr<QTemporaryDir> m_folder;
    bool m_asOtherUser = false; // run() starts the updater as the second user
};

namespace {
// Makes a started process the second user before it runs its program.
void becomeOtherUser(QProcess& p) {
    p.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(99);
    });
}

QStringList entriesOf(const QString& dir) {
    QStringList all;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(dir).relativeFilePath(it.next());
    all.sort();
    return all;
}

// The bytes of the file at @p path, a path of any bytes; empty when it cannot be read.
QByteArray readRaw(const QByteArray& path) {
    QFile f;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    return f.readAll();
}

bool writeRaw(const QByteArray& path, const QByteArray& bytes, mode_t mode = 0644) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Removes @p path and all below it, names of any bytes (QDir would miss those that are not UTF-8).
bool removeRaw(const QByteArray& path) {
    return ::nftw(path.constData(), [](const char* name, const struct stat*, int, struct FTW*) { return ::remove(name); },
                  16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool isDirectoryRaw(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The half-written files of a download in @p dir, waited for at most @p ms.
QStringList partsIn(const QString& dir, int ms) {
    QDeadlineTimer deadline(ms);
    QStringList parts;
    while ((parts = QDir(dir).entryList({".*.part"}, QDir::Files | QDir::Hidden)).isEmpty() && !deadline.hasExpired())
        QThread::msleep(5);
    return parts;
}
} // namespace

void TestUpdateProgram::initTestCase() {
    QVERIFY(QFileInfo(QStringLiteral(VORNA_PROGRAM_DIR "/update")).isExecutable());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    m_ca = std::make_unique<updatehost::TestAuthority>(m_certs.path(), "vorna-test");
    QVERIFY(m_ca->isValid());
    m_files = m_ca->issue("localhost", {"localhost"});
    QVERIFY(!m_files.key.isEmpty());
}

QProcessEnvironment TestUpdateProgram::withProcessList(const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VORNA_PROCESS_LIST", folder);
    return env;
}

void TestUpdateProgram::startRun(QProcess& p, const QString& program, const QString& processes,
                                 QProcess::ProcessChannelMode channels) {
    p.setProcessEnvironment(withProcessList(processes));
    p.setProgram(program);
    p.setArguments({"ProgVer", "9", "Prog", "20240101", "ProgType", "www"});
    p.setProcessChannelMode(channels);
    p.start();
}

void TestUpdateProgram::useHost(updatehost::UpdateHost& host, const QByteArray& description) {
    QVERIFY(host.start(m_files));
    host.setFile("/Update/9/info.str", description);
    QVERIFY(writeFile(m_folder->filePath(platform::kInstallFileName),
                      ("UpdateHost\r\n" + host.baseAddress() + "\r\nTrustedCaFile\r\n" + m_ca->caFile() + "\r\n")
                          .toUtf8()));
}

void TestUpdateProgram::init() {
    m_asOtherUser = false;
    m_folder.reset();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(QFile::copy(QStringLiteral(VORNA_PROGRAM_DIR "/update"), m_folder->filePath("update")));
}

int TestUpdateProgram::run(const QStringList& args, int timeoutMs, const QProcessEnvironment& env,
                            QByteArray* errors) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(m_folder->filePath("update"));
    p.setArguments(args);
    if (m_asOtherUser)
        becomeOtherUser(p);
    p.setProcessChannelMode(errors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (errors)
        *errors = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

void TestUpdateProgram::progTab() {
    QCOMPARE(run({"ProgVer", "9", "ProgTab"}), 0);
    QVERIFY(QFileInfo::exists(logFile()));
    QCOMPARE(QFileInfo(logFile()).size(), 0);
}

// One updater per program folder, whatever environment starts the second one (sudo, cron and ssh each give
// another runtime folder or none): the second ends with a failure and says why on its error output, not in
// the log of the one at work. An updater of another folder is not held up.
void TestUpdateProgram::secondUpdaterEndsAtOnce_data() {
    QTest::addColumn<QString>("runtime"); // "same", "other", "none"
    QTest::newRow("same runtime folder") << "same";
    QTest::newRow("another runtime folder") << "other";
    QTest::newRow("no runtime folder") << "none";
}

void TestUpdateProgram::secondUpdaterEndsAtOnce() {
    QFETCH(QString, runtime);
    QTemporaryDir otherRuntime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (runtime == "other")
        env.insert("XDG_RUNTIME_DIR", otherRuntime.path());
    else if (runtime == "none")
        env.remove("XDG_RUNTIME_DIR");
    QTemporaryDir otherFolder;
    {
        update::SingleInstance running;
        QVERIFY(running.acquire(m_folder->path()));
        QByteArray said;
        QCOMPARE(run({"ProgVer", "9", "ProgTab"}, 30000, env, &said), 1);
        QCOMPARE(said, "update: another updater is at work in " + QFile::encodeName(m_folder->path()) + "\n");
        QVERIFY(!QFileInfo::exists(logFile())); // it did nothing at all
        // Held on another folder, the lock keeps no one out here.
        update::SingleInstance elsewhere;
        QVERIFY(elsewhere.acquire(otherFolder.path()));
    }
    {
        update::SingleInstance elsewhere;
        QVERIFY(elsewhere.acquire(otherFolder.path()));
        QCOMPARE(run({"ProgVer", "9", "ProgTab"}, 30000, env), 0);
        QVERIFY(QFileInfo::exists(logFile()));
    }
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"ULog.txt", "update", update::kLockFileName}));
}

void TestUpdateProgram::badProxyBAEndsWithoutLog() {
    QCOMPARE(run({"ProxyBA", "maybe", "ProgVer", "9"}), 1);
    QVERIFY(!QFileInfo::exists(logFile()));
}

void TestUpdateProgram::runAgainstHost() {
    updatehost::UpdateHost host;
    useHost(host, "20240601\r\n");
    QCOMPARE(run({"ProgVer", "9", "Prog", "20240601", "ProgType", "www"}), 0); // not due: one 3 s wait
    QCOMPARE(host.requests(), QStringList{"/Update/9/info.str"});
    QCOMPARE(readFile(logFile()), QByteArray("9 20240601 www\r\n"));
}

// A run that fails ends the program with a status other than 0.
void TestUpdateProgram::exitStatus_data() {
    QTest::addColumn<QString>("description"); // lines, '|' between them
    QTest::addColumn<bool>("mainProgram");   // a startable VORNA_WWW in the folder
    QTest::addColumn<int>("status");
    QTest::newRow("finished") << "20240601|[D]|0" << true << 0;
    QTest::newRow("preparation failed") << "20240601|[B]|1|300|nodir|" << true << 1;
    QTest::newRow("restart failed") << "20240601|[D]|0" << false << 1;
}

void TestUpdateProgram::exitStatus() {
    QFETCH(QString, description);
    QFETCH(bool, mainProgram);
    QFETCH(int, status);
    updatehost::UpdateHost host;
    useHost(host, (description.split('|').join("\r\n") + "\r\n").toUtf8());
    if (mainProgram)
        QVERIFY(writeFile(m_folder->filePath("VORNA_WWW"), "#!/bin/sh\n", true));
    QTemporaryDir processes;
    QCOMPARE(run({"ProgVer", "9", "Prog", "20240101", "ProgType", "www"}, 30000, withProcessList(processes.path())),
             status);
}

// Only a user who may write the folder can hold the updater's lock: the second user, who may only read
// root's 0755 folder, cannot update it and says so, and its lock on the folder itself keeps root's
// updater out no more.
void TestUpdateProgram::lockOnlyForWriters() {
    if (::geteuid() != 0)
        QSKIP("needs a second user");
    QCOMPARE(::chmod(QFile::encodeName(m_folder->path()).constData(), 0755), 0);
    m_asOtherUser = true;
    QByteArray said;
    QCOMPARE(run({"ProgVer", "9", "ProgTab"}, 30000, QProcessEnvironment::systemEnvironment(), &said), 1);
    QVERIFY2(said.startsWith("update: no lock can be taken here"), said.constData());
    QVERIFY(!QFileInfo::exists(logFile()));
    m_asOtherUser = false;

    QProcess holder; // as in: flock -n <folder> sleep 20, by the second user
    becomeOtherUser(holder);
    holder.start("flock", {"-n", m_folder->path(), "sh", "-c", "echo locked; exec sleep 20"});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("locked\n"));
    QCOMPARE(run({"ProgVer", "9", "ProgTab"}), 0);
    QVERIFY(QFileInfo::exists(logFile()));
    QCOMPARE(QString::number(modeOf(m_folder->filePath(update::kLockFileName)), 8), "600");
    holder.kill();
    holder.waitForFinished();
}

// Something planted at the lock's name: a FIFO is replaced by a lock's file and the run goes on; a folder
// with files in it stays, and the refusal names it.
void TestUpdateProgram::plantedLock_data() {
    QTest::addColumn<bool>("full");
    QTest::newRow("FIFO") << false;
    QTest::newRow("folder with a file") << true;
}

void TestUpdateProgram::plantedLock() {
    QFETCH(bool, full);
    const QString lock = m_folder->filePath(update::kLockFileName);
    if (full)
        QVERIFY(writeFile(lock + "/x", "x"));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0666), 0);
    QByteArray said;
    QCOMPARE(run({"ProgVer", "9", "ProgTab"}, 30000, QProcessEnvironment::systemEnvironment(), &said), full ? 1 : 0);
    QCOMPARE(QFileInfo::exists(logFile()), !full);
    if (full) {
        QCOMPARE(said, "update: update.lock is a folder, not a regular file, and this user cannot replace it "
                       "(Directory not empty): " + QFile::encodeName(m_folder->path()) + "\n");
        QCOMPARE(readFile(lock + "/x"), QByteArray("x"));
    } else {
        QCOMPARE(said, QByteArray());
        QVERIFY(QFileInfo(lock).isFile());
    }
}

// The built updater restarts a main program that is a launcher script finding its binary beside itself,
// and leaves none of its own descriptors open in it.
void TestUpdateProgram::launcherRestarted() {
    QVERIFY(writeFile(m_folder->filePath("VORNA_WWW"),
                      "#!/bin/sh\nls -l /proc/self/fd > \"$PWD/fds.txt\"\nexec \"$(dirname \"$0\")/VORNA_WWW.bin\"\n",
                      true));
    QVERIFY(writeFile(m_folder->filePath("VORNA_WWW.bin"), "#!/bin/sh\necho \"$0\" > \"$PWD/ran.txt\"\n", true));
    updatehost::UpdateHost host;
    useHost(host, "20240601\r\n[D]\r\n0\r\n");
    QTemporaryDir processes;
    QCOMPARE(run({"ProgVer", "9", "Prog", "20240101", "ProgType", "www"}, 30000, withProcessList(processes.path())), 0);
    QTRY_COMPARE(readFile(m_folder->filePath("ran.txt")), QByteArray("./VORNA_WWW.bin\n"));
    const QStringList open = leftOpen(readFile(m_folder->filePath("fds.txt")));
    QVERIFY2(open.isEmpty(), qPrintable(open.join(" | ")));
}

// The program folder is swapped for a link to another folder in the middle of a download: every later step
// (the completion commands, the log, the restart) still acts in the folder the run began in, wherever it
// is now, and nothing happens in the other one.
void TestUpdateProgram::folderSwappedMidRun() {
    QTemporaryDir root;
    const QString prog = root.filePath("prog"), real = root.filePath("prog.real"), out = root.filePath("out");
    QVERIFY(QDir().mkpath(prog) && QDir().mkpath(out));
    const QString shownProg = QDir(prog).canonicalPath();
    QVERIFY(QFile::copy(m_folder->filePath("update"), prog + "/update"));
    const QByteArray main = "#!/bin/sh\npwd -P > started.txt\n";
    QVERIFY(writeFile(prog + "/VORNA_WWW", main, true));
    QVERIFY(writeFile(prog + "/keep.txt", "in"));
    QVERIFY(writeFile(out + "/VORNA_WWW", main));
    QVERIFY(writeFile(out + "/keep.txt", "out"));
    const QStringList outBefore = snapshot(out);

    const qint64 size = 2 * 1024 * 1024;
    updatehost::UpdateHost host;
    useHost(host, "20240601\r\n[B]\r\n1\r\n100\r\nbefore\r\n\r\n[D]\r\n1\r\nslow.bin\r\nslow.bin\r\n" +
                      QByteArray::number(size) + "\r\n0\r\n[A]\r\n2\r\n100\r\nafter\r\n\r\n350\r\nkeep.txt\r\n\r\n");
    QVERIFY(QFile::rename(m_folder->filePath(platform::kInstallFileName), prog + "/" + platform::kInstallFileName));
    bool swapped = false;
    updatehost::Reply slow{200, QByteArray(4096, 'd'), 0, size};
    slow.pauseAfter = size / 4;
    slow.onPause = [&] {
        swapped = ::rename(QFile::encodeName(prog).constData(), QFile::encodeName(real).constData()) == 0 &&
                  ::symlink(QFile::encodeName(out).constData(), QFile::encodeName(prog).constData()) == 0;
    };
    host.setReply("/Update/9/slow.bin", slow);

    QTemporaryDir processes;
    QProcess p;
    startRun(p, prog + "/update", processes.path());
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(swapped);

    QCOMPARE(snapshot(out), outBefore);
    QVERIFY(QFileInfo(real + "/before").isDir() && QFileInfo(real + "/after").isDir());
    QCOMPARE(QFileInfo(real + "/slow.bin").size(), size);
    QVERIFY(!QFileInfo::exists(real + "/keep.txt"));
    const QString base = host.baseAddress() + "/Update/9/";
    QCOMPARE(readFile(real + "/ULog.txt"),
             ("9 20240101 www\r\n[B] CREATEDIR:) Directory created " + shownProg + "/before\r\nDownload " + base +
              "slow.bin\r\nDownload saved to file " + shownProg + "/slow.bin\r\n[A] CREATEDIR:) Directory created " +
              shownProg + "/after\r\n[A] DELETEFILE:) File is deleted " + shownProg + "/keep.txt\r\n")
                 .toUtf8());
    QTRY_COMPARE(readFile(real + "/started.txt"), QFile::encodeName(QDir(real).canonicalPath()) + "\n");
    QCOMPARE(snapshot(out), outBefore);
}

// A run killed in the middle of a download leaves the old file whole and its half-written one behind; the
// next run removes that, in every folder of the program folder, and nothing else.
void TestUpdateProgram::leftoversOfAKilledRun() {
    const QString dir = m_folder->path() + "/";
    const QByteArray old = "#!/bin/sh\n# the old version\n";
    QVERIFY(writeFile(dir + "VORNA_WWW", old, true));
    updatehost::UpdateHost host;
    useHost(host, "20240601\r\n[D]\r\n1\r\nVORNA_WWW\r\nVORNA_WWW\r\n300000000\r\n0\r\n");
    std::atomic<bool> killed{false};
    updatehost::Reply big{200, QByteArray(4096, 'v'), 0, 300000000};
    big.pauseAfter = 1024 * 1024;
    big.onPause = [&] {
        QDeadlineTimer deadline(30000);
        while (!killed && !deadline.hasExpired())
            QThread::msleep(5);
    };
    host.setReply("/Update/9/VORNA_WWW", big);
    QTemporaryDir processes;
    QProcess p;
    startRun(p, dir + "update", processes.path());
    // The part of the transfer held at its pause: on a busy machine an attempt before it may fail and
    // take its own part away again.
    const auto pausedPart = [&] {
        const QStringList now = partsIn(dir, 0);
        return now.size() == 1 && QFileInfo(dir + now.first()).size() >= big.pauseAfter / 2 ? now : QStringList();
    };
    QStringList parts;
    for (QDeadlineTimer deadline(30000); (parts = pausedPart()).isEmpty() && !deadline.hasExpired();)
        QThread::msleep(5);
    p.kill();
    QVERIFY(p.waitForFinished(10000));
    killed = true;
    QCOMPARE(parts.size(), 1);
    QCOMPARE(readFile(dir + "VORNA_WWW"), old);
    QVERIFY(QFileInfo::exists(dir + parts.first()));

    // Another one of the same kind deeper down, and names that are not the updater's.
    QVERIFY(writeFile(dir + "sub/deeper/.4c1fb2104a4a409b.part", "half"));
    const QStringList strangers{"notes.part", ".part", ".4c1fb2104a4a409bX.part", ".ABC.part", "sub/.x1.part",
                                ".0123456789abcdef0.part"};
    for (const QString& name : strangers)
        QVERIFY(writeFile(dir + name, "keep"));
    QVERIFY(QDir().mkpath(dir + ".abc.part"));
    QVERIFY(QFile::link("notes.part", dir + ".def.part"));
    QStringList expected = entriesOf(dir);
    expected.removeAll(parts.first());
    expected.removeAll("sub/deeper/.4c1fb2104a4a409b.part");
    expected.removeAll("ULog.txt");
    expected << "ULog.txt";
    expected.sort();

    host.setFile("/Update/9/info.str", "20240101\r\n"); // not due: the run ends after its 3 s wait
    QCOMPARE(run({"ProgVer", "9", "Prog", "20240101", "ProgType", "www"}, 30000, withProcessList(processes.path())), 0);
    QCOMPARE(entriesOf(dir), expected);
}

// The updater waits exactly while the process list it is given shows the main program. A process entry
// of the test's own, whose state file is a pipe, shows it: each time the updater looks, it blocks on the
// pipe until the test answers, so the test counts the looks. The machine's own process list has no such
// process, and an updater that read it instead would never look at the pipe.
void TestUpdateProgram::waitsWhileTheListShowsTheProgram() {
    updatehost::UpdateHost host;
    useHost(host, "20240601\r\n[A]\r\n1\r\n100\r\ncompleted\r\n\r\n");
    QVERIFY(writeFile(m_folder->filePath("VORNA_WWW"), "#!/bin/sh\n", true));
    QTemporaryDir processes;
    const QString entry = processes.filePath("4242");
    QVERIFY(QDir().mkpath(entry));
    QVERIFY(QFile::link("/nonexistent/VORNA_WWW", entry + "/exe"));
    const QByteArray pipe = QFile::encodeName(entry + "/stat");
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);

    QProcess p;
    startRun(p, m_folder->filePath("update"), processes.path(), QProcess::ForwardedErrorChannel);
    QVERIFY(p.waitForStarted());
    // Answers one look of the updater: the pipe opens for writing only once the updater reads it.
    auto answerOneLook = [&] {
        QDeadlineTimer deadline(30000);
        int fd = -1;
        while ((fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && !deadline.hasExpired())
            QThread::msleep(2);
        if (fd < 0)
            return false;
        const QByteArray state = "4242 (VORNA_WWW) S 1 4242 4242 0 -1\n";
        const bool written = ::write(fd, state.constData(), size_t(state.size())) == state.size();
        ::close(fd);
        return written;
    };
    for (int look = 0; look < 3; ++look) {
        QVERIFY2(answerOneLook(), qPrintable(QString::number(look)));
        QVERIFY(!QFileInfo::exists(m_folder->filePath("completed")));
        QCOMPARE(p.state(), QProcess::Running);
    }
    // The main program ends: the entry goes, and the update completes.
    QVERIFY(QFile::remove(entry + "/stat") && QFile::remove(entry + "/exe") && QDir().rmdir(entry));
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QFileInfo(m_folder->filePath("completed")).isDir());
}

// A main program that runs on the machine but is not in the list given is not waited for.
void TestUpdateProgram::doesNotWaitForAnUnlistedProgram() {
    updatehost::UpdateHost host;
    useHost(host, "20240601\r\n");
    QVERIFY(writeFile(m_folder->filePath("VORNA_W73"), "#!/bin/sh\n", true));
    QTemporaryDir elsewhere;
    QVERIFY(QFile::copy("/bin/sleep", elsewhere.filePath("VORNA_W73")));
    QProcess running;
    running.start(elsewhere.filePath("VORNA_W73"), {"120"});
    QVERIFY(running.waitForStarted());
    QTemporaryDir processes; // empty
    // It ends long before the running program would.
    QCOMPARE(run({"ProgVer", "9", "Prog", "20240101", "ProgType", "W73"}, 60000, withProcessList(processes.path())), 0);
    QCOMPARE(running.state(), QProcess::Running);
    running.kill();
    running.waitForFinished();
    QCOMPARE(readFile(logFile()), QByteArray("9 20240101 W73\r\n"));
}

// A file of the installation that is no regular file (a FIFO, also behind a link, a folder, a device) or
// far beyond any real size is refused at once, before the run: the updater ends with status 1 and says
// why, writes no log, and leaves its lock to the next run, which goes ahead once the file is mended.
void TestUpdateProgram::installationFileRefused_data() {
    QTest::addColumn<QString>("roots"); // the TrustedCaFile line of a good installation file; empty: none
    QTest::addColumn<QString>("kind");  // what stands at the installation file, or else at the roots file
    QTest::addColumn<QByteArray>("why");
    const QByteArray fifo = "is a FIFO, not a regular file";
    const QByteArray named = " (named in VORNA_install.ini)";
    QTest::newRow("FIFO") << "" << "fifo" << "VORNA_install.ini " + fifo;
    QTest::newRow("link to a FIFO") << "" << "link to fifo" << "VORNA_install.ini " + fifo;
    QTest::newRow("folder") << "" << "folder" << QByteArray("VORNA_install.ini is a folder, not a regular file");
    QTest::newRow("device") << "" << "device" << QByteArray("VORNA_install.ini is a device file, not a regular file");
    QTest::newRow("4 GiB") << "" << "huge" << QByteArray("VORNA_install.ini is larger than 16777216 bytes");
    QTest::newRow("roots: FIFO") << "roots.pem" << "fifo" << "TrustedCaFile roots.pem " + fifo + named;
    QTest::newRow("roots: link to a FIFO in a sub-folder")
        << "certs/roots.pem" << "link to fifo" << "TrustedCaFile certs/roots.pem " + fifo + named;
    QTest::newRow("roots: a device by its full path")
        << "/dev/zero" << "" << "TrustedCaFile /dev/zero is a device file, not a regular file" + named;
}

void TestUpdateProgram::installationFileRefused() {
    QFETCH(QString, roots);
    QFETCH(QString, kind);
    QFETCH(QByteArray, why);
    updatehost::UpdateHost host;
    useHost(host, "20240601\r\n[B]\r\n1\r\n100\r\nbefore\r\n\r\n");
    QVERIFY(writeFile(m_folder->filePath("VORNA_WWW"), "#!/bin/sh\n", true));
    const QString good = m_folder->filePath(platform::kInstallFileName);
    const QByteArray goodContent = readFile(good);
    const QString target = roots.isEmpty() ? good : QDir(m_folder->path()).filePath(roots);
    if (roots.isEmpty())
        QVERIFY(QFile::remove(good));
    else
        QVERIFY(writeFile(good, "UpdateHost\r\n" + host.baseAddress().toUtf8() + "\r\nTrustedCaFile\r\n" +
                                    roots.toUtf8() + "\r\n"));
    if (target.startsWith(m_folder->path() + "/"))
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    QTemporaryDir elsewhere;
    const QByteArray place = QFile::encodeName(target);
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(place.constData(), 0644), 0);
    } else if (kind == "link to fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(elsewhere.filePath("pipe")).constData(), 0644), 0);
        QVERIFY(QFile::link(elsewhere.filePath("pipe"), target));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(target + "/inside"));
    } else if (kind == "device") {
        QVERIFY(QFile::link("/dev/zero", target));
    } else if (kind == "huge") {
        QVERIFY(writeFile(target, goodContent));
        QCOMPARE(::truncate(place.constData(), off_t(4) << 30), 0); // sparse: no disk taken
    }
    QTemporaryDir processes;
    const QStringList args{"ProgVer", "9", "Prog", "20240101", "ProgType", "www"};
    QByteArray said;
    QCOMPARE(run(args, 10000, withProcessList(processes.path()), &said), 1);
    QCOMPARE(said, "update: " + why + ": " + QFile::encodeName(m_folder->path()) + "\n");
    QVERIFY(host.requests().isEmpty());
    QVERIFY(!QFileInfo::exists(logFile()));
    QVERIFY(!QFileInfo::exists(m_folder->filePath("before")));
    {
        update::SingleInstance next;
        QVERIFY(next.acquire(m_folder->path()));
    }

    // Mended: the next run goes ahead.
    if (kind == "folder")
        QVERIFY(QDir(target).removeRecursively());
    else if (roots.isEmpty())
        QVERIFY(QFile::remove(target));
    QVERIFY(writeFile(good, goodContent));
    QCOMPARE(run(args, 30000, withProcessList(processes.path()), &said), 0);
    QCOMPARE(said, QByteArray());
    QVERIFY(QFileInfo(m_folder->filePath("before")).isDir());
}

// Installed in a folder whose name is not UTF-8, the updater works in it all the same, under a UTF-8
// locale and under the C locale: it takes its lock there, reads its installation file and trusted roots,
// runs its commands, downloads, writes its log there (the name's odd byte written as \xHH) and restarts
// the main program from it.
void TestUpdateProgram::folderNameNotUtf8_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("C.UTF-8") << "C.UTF-8";
    QTest::newRow("C") << "C";
}

void TestUpdateProgram::folderNameNotUtf8() {
    QFETCH(QString, locale);
    const QByteArray top = QFile::encodeName(QDir(m_folder->path()).canonicalPath());
    const QByteArray odd = top + "/lat\xe9", prog = odd + "/prog";
    QCOMPARE(::mkdir(odd.constData(), 0755), 0);
    const auto cleanup = qScopeGuard([&] { removeRaw(odd); });
    QCOMPARE(::mkdir(prog.constData(), 0755), 0);
    QVERIFY(writeRaw(prog + "/update", readFile(m_folder->filePath("update")), 0755));
    QVERIFY(writeRaw(prog + "/VORNA_WWW", "#!/bin/sh\npwd -P > started.txt\n", 0755));
    // Started by a name of plain ASCII; the updater finds its folder as the system holds it.
    QCOMPARE(::symlink(prog.constData(), QFile::encodeName(m_folder->filePath("link")).constData()), 0);

    updatehost::UpdateHost host;
    QVERIFY(host.start(m_files));
    host.setFile("/Update/9/info.str", "20240601\r\n[B]\r\n1\r\n100\r\nbefore\r\n\r\n[D]\r\n1\r\na.bin\r\na.bin\r\n1\r\n0"
                                        "\r\n[A]\r\n1\r\n150\r\na.bin\r\ncopy.bin\r\n");
    host.setFile("/Update/9/a.bin", "a");
    QVERIFY(writeRaw(prog + "/roots.pem", readFile(m_ca->caFile())));
    QVERIFY(writeRaw(prog + "/" + platform::kInstallFileName,
                     "UpdateHost\r\n" + host.baseAddress().toUtf8() + "\r\nTrustedCaFile\r\nroots.pem\r\n"));

    QTemporaryDir processes;
    QProcessEnvironment env = withProcessList(processes.path());
    for (const char* name : {"LANG", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES"})
        env.remove(name);
    env.insert("LC_ALL", locale);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(m_folder->filePath("link/update"));
    p.setArguments({"ProgVer", "9", "Prog", "20240101", "ProgType", "www"});
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start();
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.readAllStandardError(), QByteArray());
    QCOMPARE(p.exitCode(), 0);

    const QString shown = QString::fromUtf8(top) + "/lat\\xE9/prog";
    QCOMPARE(readRaw(prog + "/ULog.txt"),
             ("9 20240101 www\r\n[B] CREATEDIR:) Directory created " + shown + "/before\r\nDownload " +
              host.baseAddress() + "/Update/9/a.bin\r\nDownload saved to file " + shown +
              "/a.bin\r\n[A] COPYFILE:) File is copied " + shown + "/a.bin to copy.bin\r\n")
                 .toUtf8());
    QVERIFY(isDirectoryRaw(prog + "/before"));
    QCOMPARE(readRaw(prog + "/copy.bin"), QByteArray("a"));
    QVERIFY(readRaw(prog + "/" + update::kLockFileName).isEmpty() &&
            ::access(QByteArray(prog + "/" + update::kLockFileName).constData(), F_OK) == 0);
    QTRY_COMPARE(readRaw(prog + "/started.txt"), prog + "\n");
}

QTEST_GUILESS_MAIN(TestUpdateProgram)
#include "tst_update_program.moc"
