// The built program `update` itself: its lock against a second updater on its folder, the hidden run, a
// failure that ends it at once, its exit status, the process list it is given, and runs against the
// stand-in host through its installation file.
#include "UpdateTestSupport.h"

#include "tools/update-host/TestAuthority.h"
#include "tools/update-host/UpdateHost.h"
#include "update/core/SingleInstance.h"

#include "platform/InstallSettings.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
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
    void waitsWhileTheListShowsTheProgram();
    void doesNotWaitForAnUnlistedProgram();

private:
    /// Runs the folder's updater; its error output goes to @p errors when given.
    int run(const QStringList& args, int timeoutMs = 30000,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), QByteArray* errors = nullptr);
    // A stand-in host with the test authority, named in the folder's installation file, serving
    // @p description for ProgVer 9.
    void useHost(updatehost::UpdateHost& host, const QByteArray& description);
    // The environment with @p folder as the list of running processes.
    static QProcessEnvironment withProcessList(const QString& folder);
    QString logFile() const { return m_folder->filePath("ULog.txt"); }

    QTemporaryDir m_runtime;
    QTemporaryDir m_certs;
    std::unique_ptr<updatehost::TestAuthority> m_ca;
    updatehost::CertificateFiles m_files;
    std::unique_ptr<QTemporaryDir> m_folder;
};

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

void TestUpdateProgram::useHost(updatehost::UpdateHost& host, const QByteArray& description) {
    QVERIFY(host.start(m_files));
    host.setFile("/Update/9/info.str", description);
    QVERIFY(writeFile(m_folder->filePath(platform::kInstallFileName),
                      ("UpdateHost\r\n" + host.baseAddress() + "\r\nTrustedCaFile\r\n" + m_ca->caFile() + "\r\n")
                          .toUtf8()));
}

void TestUpdateProgram::init() {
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
    p.setProcessEnvironment(withProcessList(processes.path()));
    p.setProgram(m_folder->filePath("update"));
    p.setArguments({"ProgVer", "9", "Prog", "20240101", "ProgType", "www"});
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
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

QTEST_GUILESS_MAIN(TestUpdateProgram)
#include "tst_update_program.moc"
