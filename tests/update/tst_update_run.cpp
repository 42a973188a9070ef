// The update run and its downloads against the stand-in update host over HTTPS with a test authority.
#include "UpdateTestSupport.h"

#include "tools/update-host/TestAuthority.h"
#include "tools/update-host/TestProxy.h"
#include "tools/update-host/UpdateHost.h"
#include "update/core/FolderAccess.h"
#include "update/core/SingleInstance.h"
#include "update/core/Updater.h"

#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

using namespace updatetest;
using update::RunEnd;
using update::Updater;
using updatehost::Reply;

namespace {
// %1 and %2 of an expected log line.
QString filled(QString line, const QString& first, const QString& second) {
    return line.replace("%1", first).replace("%2", second);
}

// A description written with '|' between lines; every line, the last included, ends with CR LF.
QByteArray pipeText(const QString& description) {
    return description.isEmpty() ? QByteArray() : (description.split('|').join("\r\n") + "\r\n").toUtf8();
}
} // namespace

class TestUpdateRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void run_noArguments();
    void run_progTab();
    void run_equalStamps();
    void run_fullUpdate();
    void run_failedStep_data();
    void run_failedStep();
    void run_failuresEndAtOnce_data();
    void run_failuresEndAtOnce();
    void run_tls_data();
    void run_tls();
    void run_slowReply();
    void run_proxy_data();
    void run_proxy();

    void run_programsRun_data();
    void run_programsRun();
    void run_restartFailed_data();
    void run_restartFailed();
    void run_launchersFindTheirFolder();
    void run_lockLost_data();
    void run_lockLost();
    void run_logLinkNotFollowed_data();
    void run_logLinkNotFollowed();
    void run_descriptionTooLarge_data();
    void run_descriptionTooLarge();

    void downloads_checks_data();
    void downloads_checks();
    void downloads_bodyPastItsSize_data();
    void downloads_bodyPastItsSize();
    void downloads_threeFailuresStop();
    void downloads_pathRefused_data();
    void downloads_pathRefused();
    void downloads_linkSwappedIn_data();
    void downloads_linkSwappedIn();
    void downloads_folderMovedOut();
    void downloads_crcOfTheFileWritten();
    void downloads_streamedToDisk();
    void downloads_wholeTimeLimit_data();
    void downloads_wholeTimeLimit();
    void run_controlCharactersEscaped();
    void downloads_failedFileNeverStarted();
    void downloads_credentialsStayOutOfLog();

private:
    std::unique_ptr<Updater> makeUpdater();
    // Makes @p dir the updater's folder, with an installation file that names the host.
    void useFolder(const QString& dir) {
        m_dir = dir;
        QVERIFY(QDir().mkpath(m_dir));
        platform::setProgramFolder(m_dir);
        QVERIFY(writeFile(m_dir + platform::kInstallFileName,
                          ("UpdateHost\r\n" + m_host.baseAddress() + "\r\nTrustedCaFile\r\n" + m_ca->caFile() +
                           "\r\n").toUtf8()));
        platform::reloadInstallSettings();
    }
    QString updateBase(const QString& version) const {
        return m_host.baseAddress() + "/Update/" + version + '/';
    }
    QStringList logLines() const {
        QString text = QString::fromUtf8(readFile(m_dir + "ULog.txt"));
        if (text.endsWith("\r\n"))
            text.chop(2);
        return text.isEmpty() ? QStringList{} : text.split("\r\n");
    }

    QTemporaryDir m_certs;
    std::unique_ptr<updatehost::TestAuthority> m_ca;
    std::unique_ptr<updatehost::TestAuthority> m_rogue;
    updatehost::CertificateFiles m_good, m_wrongName, m_untrusted;
    updatehost::UpdateHost m_host;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_dir; // the updater's folder, ending in '/'
    QString m_processes; // the only processes the run sees: links to /proc/<id>
    RecordingUi m_ui;
    QList<int> m_waits;
    std::function<void(int)> m_onWait;
    int m_readTimeoutMs = 30000;
    int m_graceMs = -1;       // -1: the default
    qint64 m_minimumRate = -1;
    std::function<void()> m_beforeChecksum;
    std::function<void()> m_beforeRename;
    std::function<QString()> m_lockLost;
};

void TestUpdateRun::initTestCase() {
    m_ca = std::make_unique<updatehost::TestAuthority>(m_certs.path(), "vorna-test");
    m_rogue = std::make_unique<updatehost::TestAuthority>(m_certs.path(), "rogue");
    QVERIFY(m_ca->isValid() && m_rogue->isValid());
    m_good = m_ca->issue("localhost", {"localhost"}, {"127.0.0.1"});
    m_wrongName = m_ca->issue("wrong", {"wrong.invalid"});
    m_untrusted = m_rogue->issue("untrusted", {"localhost"}, {"127.0.0.1"});
    QVERIFY(!m_good.key.isEmpty() && !m_wrongName.key.isEmpty() && !m_untrusted.key.isEmpty());
    QVERIFY(m_host.start(m_good));
}

void TestUpdateRun::init() {
    m_host.clear();
    m_root = std::make_unique<QTemporaryDir>();
    m_processes = m_root->path() + "/processes/";
    QVERIFY(QDir().mkpath(m_processes));
    useFolder(m_root->path() + "/program/");
    m_ui = RecordingUi{};
    m_waits.clear();
    m_onWait = nullptr;
    m_readTimeoutMs = 30000;
    m_graceMs = -1;
    m_minimumRate = -1;
    m_beforeChecksum = nullptr;
    m_beforeRename = nullptr;
    m_lockLost = nullptr;
}

void TestUpdateRun::cleanup() {
    platform::reloadInstallSettings();
    m_root.reset();
}

std::unique_ptr<Updater> TestUpdateRun::makeUpdater() {
    update::UpdaterOptions options = update::UpdaterOptions::fromInstallation();
    options.http.readTimeoutMs = m_readTimeoutMs;
    if (m_graceMs >= 0)
        options.http.graceMs = m_graceMs;
    if (m_minimumRate >= 0)
        options.http.minimumRate = m_minimumRate;
    options.beforeChecksum = m_beforeChecksum;
    options.beforeRename = m_beforeRename;
    options.lockLost = m_lockLost;
    options.processList = m_processes;
    options.wait = [this](int ms) {
        m_waits << ms;
        if (m_onWait)
            m_onWait(ms);
    };
    return std::make_unique<Updater>(options, &m_ui);
}

void TestUpdateRun::run_noArguments() {
    QVERIFY(writeFile(m_dir + "VORNA", "#!/bin/sh\n", true));
    m_host.setFile("/Update//info.str", "20240101\r\n");
    auto u = makeUpdater();
    QCOMPARE(u->TimerTimer({"update"}), RunEnd::Finished); // no installed stamp: always outdated
    QCOMPARE(m_host.requests(), QStringList{"/Update//info.str"});
    QCOMPARE(logLines(), QStringList{"  "});
    QCOMPARE(m_ui.balloons, (QStringList{"Connecting...", "Download is finished", "Update is finished"}));
    QCOMPARE(m_waits, (QList<int>{1000, 3000}));
    QVERIFY(!m_ui.hidden);
}

void TestUpdateRun::run_progTab() {
    QVERIFY(writeFile(m_dir + "ULog.txt", "an older run\r\n"));
    auto u = makeUpdater();
    QCOMPARE(u->TimerTimer({"update", "ProgVer", "9.2", "Prog", "20240101", "ProgTab"}), RunEnd::Skipped);
    QVERIFY(m_host.requests().isEmpty());
    QVERIFY(m_ui.hidden);
    QVERIFY(m_ui.balloons.isEmpty());
    QVERIFY(QFileInfo::exists(m_dir + "ULog.txt"));
    QCOMPARE(QFileInfo(m_dir + "ULog.txt").size(), 0);
}

void TestUpdateRun::run_equalStamps() {
    m_host.setFile("/Update/9.2/info.str", "20240101\r\n[B]\r\n1\r\n100\r\nmade\r\n\r\n");
    auto u = makeUpdater();
    QCOMPARE(u->TimerTimer({"update", "ProgVer", "9.2", "Prog", "20240101", "ProgType", "www"}), RunEnd::NotDue);
    QCOMPARE(m_ui.balloons,
             (QStringList{"Connecting...", "Upgrading is not yet ready. Try to update the program later."}));
    QCOMPARE(m_waits, QList<int>{3000});
    QCOMPARE(logLines(), QStringList{"9.2 20240101 www"});
    QVERIFY(!QFileInfo::exists(m_dir + "made"));
}

// Everything in one run: preparation, two files (one replacing the main program), the wait while a process
// of the main program's name runs, the completion commands and the restart from the updater's folder.
void TestUpdateRun::run_fullUpdate() {
    const QByteArray mainProgram = "#!/bin/sh\necho restarted > restarted.txt\n";
    const QByteArray table(300000, 't');
    QVERIFY(writeFile(m_dir + "VORNA_WWW", "#!/bin/sh\necho old version\n", true)); // the installed program
    QVERIFY(writeFile(m_dir + "old.txt", "old"));
    QVERIFY(writeFile(m_dir + "hook.sh", "#!/bin/sh\necho hook > hook.txt\n", true));
    const QString description =
        "\xEF\xBB\xBF" "20240601\r\n"
        "[D]\r\n2\r\nVORNA_WWW\r\nVORNA_WWW\r\n" + QString::number(mainProgram.size()) + "\r\n" + crcOf(mainProgram) +
        "\r\ndata/table.bin\r\nnewdir\\table.bin\r\n" + QString::number(table.size()) + "\r\n" + crcOf(table) +
        "\r\n[A]\r\n2\r\n350\r\nold.txt\r\n\r\n550\r\nhook.sh\r\ns\r\n"
        "[B]\r\n1\r\n100\r\nnewdir\r\n\r\n";
    m_host.setFile("/Update/9.2/info.str", description.toUtf8());
    m_host.setFile("/Update/9.2/VORNA_WWW", mainProgram);
    m_host.setFile("/Update/9.2/data/table.bin", table);

    // A running program of the main program's name, in another folder; the run sees no other process.
    QTemporaryDir elsewhere;
    QVERIFY(QFile::copy("/bin/sleep", elsewhere.filePath("VORNA_WWW")));
    QProcess running;
    running.start(elsewhere.filePath("VORNA_WWW"), {"60"});
    QVERIFY(running.waitForStarted());
    const QString id = QString::number(running.processId());
    QVERIFY(QFile::link("/proc/" + id, m_processes + id));
    int waited = 0;
    m_onWait = [&](int ms) {
        if (ms != 777)
            return;
        if (++waited == 2) {
            running.kill();
            running.waitForFinished();
        }
        if (waited > 400)
            throw std::runtime_error("the test's own VORNA_WWW does not end");
        QThread::msleep(5);
    };

    auto u = makeUpdater();
    QCOMPARE(u->TimerTimer({"update", "ProgVer", "9.2", "Prog", "20240101", "ProgType", "www"}), RunEnd::Finished);

    const QString base = updateBase("9.2");
    QCOMPARE(m_host.requests(),
             (QStringList{"/Update/9.2/info.str", "/Update/9.2/VORNA_WWW", "/Update/9.2/data/table.bin"}));
    QCOMPARE(logLines(), (QStringList{"9.2 20240101 www",
                                      "[B] CREATEDIR:) Directory created " + m_dir + "newdir",
                                      "Download " + base + "VORNA_WWW",
                                      "Download saved to file " + m_dir + "VORNA_WWW",
                                      "Download " + base + "data/table.bin",
                                      "Download saved to file " + m_dir + "newdir/table.bin",
                                      "[A] DELETEFILE:) File is deleted " + m_dir + "old.txt",
                                      "[A] EXEFILE:) hook.sh"}));
    QCOMPARE(readFile(m_dir + "newdir/table.bin"), table);
    QCOMPARE(m_ui.balloons, (QStringList{"Connecting...", "Download is finished", "Close VORNA", "Close VORNA",
                                         "Update is finished"}));
    QCOMPARE(m_waits, (QList<int>{1000, 777, 777, 3000}));
    QVERIFY(m_ui.texts.contains("Downloading  100%"));
    QVERIFY(m_ui.percents.contains(100));
    QVERIFY(m_ui.normalIcons >= 3);

    // The replaced main program kept its permissions and was started in the updater's folder.
    QTRY_VERIFY(QFileInfo::exists(m_dir + "restarted.txt"));
    QTRY_VERIFY(QFileInfo::exists(m_dir + "hook.txt"));
}

// However a program arrives, the one that is to run can: the main program at the restart, and a program
// that "550" starts. A file that replaces another keeps that one's mode.
void TestUpdateRun::run_programsRun_data() {
    QTest::addColumn<bool>("installed");  // an executable VORNA_WWW is there before the run
    QTest::addColumn<QString>("local");   // where the new main program is downloaded to
    QTest::addColumn<QString>("after");   // the [A] section after its count, '|' between lines
    QTest::addColumn<int>("commands");
    QTest::addColumn<bool>("replaced");   // the old file was replaced in place: its mode stays
    QTest::newRow("downloaded over the old one") << true << "VORNA_WWW" << "" << 0 << true;
    QTest::newRow("first installation") << false << "VORNA_WWW" << "" << 0 << false;
    QTest::newRow("renamed into place") << true << "VORNA_WWW.new" << "350|VORNA_WWW||250|VORNA_WWW.new|VORNA_WWW" << 2
                                        << false;
    QTest::newRow("copied over the old one") << true << "VORNA_WWW.new" << "150|VORNA_WWW.new|VORNA_WWW" << 1 << true;
    QTest::newRow("copied into place") << false << "VORNA_WWW.new" << "150|VORNA_WWW.new|VORNA_WWW" << 1 << false;
}

void TestUpdateRun::run_programsRun() {
    QFETCH(bool, installed);
    QFETCH(QString, local);
    QFETCH(QString, after);
    QFETCH(int, commands);
    QFETCH(bool, replaced);
    const Umask mask(022);
    // An odd mode, unlike that of any new file.
    const QFile::Permissions oldMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser |
                                       QFileDevice::ExeOther;
    if (installed) {
        QVERIFY(writeFile(m_dir + "VORNA_WWW", "#!/bin/sh\necho old > old.txt\n"));
        QVERIFY(QFile::setPermissions(m_dir + "VORNA_WWW", oldMode));
    }
    const QByteArray main = "#!/bin/sh\necho restarted > restarted.txt\n";
    const QByteArray hook = "#!/bin/sh\necho hook > hook.txt\n";
    QString description = "20240601|[D]|2|VORNA_WWW|" + local + "|" + QString::number(main.size()) + "|" + crcOf(main) +
                          "|hook.sh|tools/hook.sh|" + QString::number(hook.size()) + "|" + crcOf(hook) +
                          "|[B]|1|100|tools||[A]|" + QString::number(commands + 1) + "|550|tools/hook.sh|s";
    if (commands > 0)
        description += "|" + after;
    m_host.setFile("/Update/7/info.str", pipeText(description));
    m_host.setFile("/Update/7/VORNA_WWW", main);
    m_host.setFile("/Update/7/hook.sh", hook);

    auto u = makeUpdater();
    QCOMPARE(u->TimerTimer({"update", "ProgVer", "7", "Prog", "20240101", "ProgType", "www"}), RunEnd::Finished);
    QCOMPARE(m_ui.balloons.last(), "Update is finished");
    QCOMPARE(logLines().filter("EXEFILE"), QStringList{"[A] EXEFILE:) tools/hook.sh"});
    QTRY_COMPARE(readFile(m_dir + "hook.txt"), QByteArray("hook\n"));
    QTRY_COMPARE(readFile(m_dir + "restarted.txt"), QByteArray("restarted\n"));
    QCOMPARE(readFile(m_dir + "VORNA_WWW"), main);
    const QFile::Permissions mode = QFile::permissions(m_dir + "VORNA_WWW");
    QVERIFY(mode.testFlag(QFileDevice::ExeOwner));
    // A new program may be started by everyone who may read it, as after install or cp.
    if (replaced)
        QCOMPARE(mode, oldMode);
    else
        QCOMPARE(QString::number(modeOf(m_dir + "VORNA_WWW"), 8), "755");
    QCOMPARE(QString::number(modeOf(m_dir + "tools/hook.sh"), 8), "755");
    QVERIFY(!QFileInfo::exists(m_dir + "old.txt"));
}

// A main program that is missing or does not start ends the run with a failure, not with success, and
// the user sees only the error. A file that is no program is not made executable.
void TestUpdateRun::run_restartFailed_data() {
    QTest::addColumn<QByteArray>("program"); // the downloaded VORNA_WWW; null: none
    QTest::addColumn<bool>("executable");    // afterwards
    QTest::newRow("no main program") << QByteArray() << false;
    QTest::newRow("not a program") << QByteArray("not a program at all\n") << false;
    QTest::newRow("interpreter missing") << QByteArray("#!/no/such/interpreter\n") << true;
}

void TestUpdateRun::run_restartFailed() {
    QFETCH(QByteArray, program);
    QFETCH(bool, executable);
    QString description = "20240601|[D]|0";
    if (!program.isNull()) {
        description = "20240601|[D]|1|VORNA_WWW|VORNA_WWW|" + QString::number(program.size()) + "|" + crcOf(program);
        m_host.setFile("/Update/7/VORNA_WWW", program);
    }
    m_host.setFile("/Update/7/info.str", pipeText(description));
    auto u = makeUpdater();
    QCOMPARE(u->TimerTimer({"update", "ProgVer", "7", "Prog", "20240101", "ProgType", "www"}), RunEnd::RestartFailed);
    QVERIFY(update::failed(RunEnd::RestartFailed));
    QCOMPARE(m_ui.balloons,
             (QStringList{"Connecting...", "Download is finished", "Error! The updated program is not started!"}));
    QCOMPARE(m_waits, (QList<int>{1000, 3000}));
    QCOMPARE(logLines().last(), "Restart: File is not started " + m_dir + "VORNA_WWW");
    QCOMPARE(QFileInfo(m_dir + "VORNA_WWW").isExecutable(), executable);
}

// The main program and a program of "550" are often launcher scripts that find the rest of the program
// beside themselves through "$0". Both are started so that "$0" leads into the folder, and with nothing
// of the updater open in them: here a descriptor the process opened without close-on-exec stands for
// whatever a library leaves open.
void TestUpdateRun::run_launchersFindTheirFolder() {
    const QByteArray launcher = "#!/bin/sh\nls -l /proc/self/fd > \"$PWD/fds-$(basename \"$0\").txt\"\n"
                                "D=$(dirname \"$0\")\nexec \"$D/$(basename \"$0\").bin\"\n";
    const QByteArray real = "#!/bin/sh\necho \"$0\" > \"$PWD/$(basename \"$0\").ran\"\n";
    QVERIFY(writeFile(m_dir + "VORNA_WWW.bin", real, true));
    QVERIFY(writeFile(m_dir + "tools/hook.bin", real, true));
    m_host.setFile("/Update/7/VORNA_WWW", launcher);
    m_host.setFile("/Update/7/info.str",
                   pipeText("20240601|[D]|2|VORNA_WWW|VORNA_WWW|" + QString::number(launcher.size()) +
                            "|0|VORNA_WWW|tools/hook|" + QString::number(launcher.size()) +
                            "|0|[A]|1|550|tools/hook|s"));
    const int leaked = ::open(QFile::encodeName(m_dir + "VORNA_WWW.bin").constData(), O_RDONLY);
    QVERIFY(leaked >= 3);
    auto u = makeUpdater();
    const RunEnd end = u->TimerTimer({"update", "ProgVer", "7", "Prog", "20240101", "ProgType", "www"});
    ::close(leaked);
    QCOMPARE(end, RunEnd::Finished);
    QCOMPARE(logLines().last(), "[A] EXEFILE:) tools/hook");
    QTRY_COMPARE(readFile(m_dir + "VORNA_WWW.bin.ran"), QByteArray("./VORNA_WWW.bin\n"));
    QTRY_COMPARE(readFile(m_dir + "hook.bin.ran"), QByteArray("./tools/hook.bin\n"));
    for (const QString& name : {"fds-VORNA_WWW.txt", "fds-hook.txt"}) {
        const QStringList open = leftOpen(readFile(m_dir + name));
        QVERIFY2(QFileInfo(m_dir + name).size() > 0, qPrintable(name));
        QVERIFY2(open.isEmpty(), qPrintable(name + ": " + open.join(" | ")));
    }
}

// The lock is on the file its run took: when that file's name is removed or given to another file
// mid-run (by hand, or by a second updater that then found no lock), the run stops before its next step
// or download, a file downloaded meanwhile takes no name, and the log says why. Meanwhile a second updater
// can take a new lock, but its sweep leaves the half-written file of the download at work alone.
void TestUpdateRun::run_lockLost_data() {
    QTest::addColumn<bool>("duringTransfer"); // else just before the first file's rename, once checked
    QTest::addColumn<bool>("second");         // a second updater takes a new lock and sweeps the folder
    QTest::addColumn<QString>("why");
    QTest::newRow("removed by hand during a transfer") << true << false << "removed";
    QTest::newRow("a second updater at work") << true << true << "replaced";
    QTest::newRow("removed between two files") << false << false << "removed";
}

void TestUpdateRun::run_lockLost() {
    QFETCH(bool, duringTransfer);
    QFETCH(bool, second);
    QFETCH(QString, why);
    update::SingleInstance lock;
    QVERIFY(lock.acquire(m_dir));
    QCOMPARE(lock.lost(), QString());
    m_lockLost = [&] { return lock.lost(); };
    bool removed = false, secondTookALock = false, partKept = false;
    auto loseLock = [&] {
        if (removed)
            return;
        removed = QFile::remove(m_dir + update::kLockFileName);
        if (!second)
            return;
        update::SingleInstance other;
        secondTookALock = other.acquire(m_dir);
        update::removeLeftovers(update::Folder(m_dir));
        partKept = QDir(m_dir).entryList({".*.part"}, QDir::Files | QDir::Hidden).size() == 1;
    };
    // a.bin, then b.bin slowly (400 KB, a pause after 40 KB), then c.bin.
    const qint64 size = 400 * 1024;
    Reply slow{200, QByteArray(4096, 'b'), 0, size};
    slow.pauseAfter = 40 * 1024;
    if (duringTransfer)
        slow.onPause = loseLock;
    else
        m_beforeRename = loseLock;
    m_host.setFile("/Update/7/a.bin", "a");
    m_host.setReply("/Update/7/b.bin", slow);
    m_host.setFile("/Update/7/c.bin", "c");
    m_host.setFile("/Update/7/info.str", pipeText("20240601|[D]|3|a.bin|a.bin|1|0|b.bin|b.bin|" +
                                                  QString::number(size) + "|0|c.bin|c.bin|1|0|[A]|1|100|after|"));
    QVERIFY(writeFile(m_dir + "VORNA_WWW", "#!/bin/sh\necho restarted > restarted.txt\n", true));
    auto u = makeUpdater();
    QVERIFY_THROWS_EXCEPTION(update::UpdateAbort,
                             u->TimerTimer({"update", "ProgVer", "7", "Prog", "20240101", "ProgType", "www"}));
    QVERIFY(removed);
    QCOMPARE(secondTookALock, second);
    QCOMPARE(partKept, second);
    QCOMPARE(readFile(m_dir + "a.bin"), QByteArray("a"));
    QStringList requested{"/Update/7/info.str", "/Update/7/a.bin"};
    if (duringTransfer)
        requested << "/Update/7/b.bin";
    QCOMPARE(m_host.requests(), requested);
    // Nothing of b.bin takes a name, and its half-written file goes with the run.
    QStringList left = QDir(m_dir).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(platform::kInstallFileName);
    if (second)
        left.removeAll(update::kLockFileName);
    left.sort();
    QCOMPARE(left, (QStringList{"ULog.txt", "VORNA_WWW", "a.bin"}));
    const QStringList lines = logLines();
    QCOMPARE(lines.last(), "Lock: update.lock was " + why +
                               " during the run; the run stops, since another updater may be at work in "
                               "this folder now");
    QCOMPARE(lines.at(lines.size() - 2), duringTransfer ? "Download " + updateBase("7") + "b.bin"
                                                        : "Download saved to file " + m_dir + "a.bin");
    QVERIFY(!QFileInfo::exists(m_dir + "after"));
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(m_dir + "restarted.txt"));
}

// The log replaces whatever stands at its name: a link or a second name of a file outside is never
// written through, whether or not the update is due.
void TestUpdateRun::run_logLinkNotFollowed_data() {
    QTest::addColumn<bool>("symbolic");
    QTest::addColumn<QString>("stamp"); // the host's
    QTest::newRow("symbolic link, not due") << true << "20240101";
    QTest::newRow("symbolic link, due") << true << "20240601";
    QTest::newRow("hard link, not due") << false << "20240101";
}

void TestUpdateRun::run_logLinkNotFollowed() {
    QFETCH(bool, symbolic);
    QFETCH(QString, stamp);
    const QString victim = m_root->path() + "/outside/victim.txt";
    QVERIFY(writeFile(victim, "keep me"));
    const QByteArray to = QFile::encodeName(victim), at = QFile::encodeName(m_dir + "ULog.txt");
    QCOMPARE(symbolic ? ::symlink(to.constData(), at.constData()) : ::link(to.constData(), at.constData()), 0);
    QVERIFY(writeFile(m_dir + "VORNA", "#!/bin/sh\n", true));
    m_host.setFile("/Update/7/info.str", pipeText(stamp));
    auto u = makeUpdater();
    const RunEnd end = u->TimerTimer({"update", "ProgVer", "7", "Prog", "20240101"});
    QCOMPARE(end, stamp == "20240101" ? RunEnd::NotDue : RunEnd::Finished);
    QCOMPARE(readFile(victim), QByteArray("keep me"));
    QVERIFY(!QFileInfo(m_dir + "ULog.txt").isSymLink());
    QCOMPARE(logLines(), QStringList{"7 20240101 "});
    QVERIFY(m_ui.messages.isEmpty());
}

// A description that grows past its limit is a failed download of the description: the run ends at once,
// long before the body ends, and nothing is written.
void TestUpdateRun::run_descriptionTooLarge_data() {
    QTest::addColumn<qint64>("streamed");  // bytes sent without a length
    QTest::addColumn<qint64>("announced"); // bytes of a body sent with its length
    QTest::newRow("far past the limit") << 32 * update::kDescriptionLimit << qint64(0);
    QTest::newRow("announced past the limit") << qint64(0) << update::kDescriptionLimit + 1;
    QTest::newRow("streamed just past the limit") << update::kDescriptionLimit + 1 << qint64(0);
}

void TestUpdateRun::run_descriptionTooLarge() {
    QFETCH(qint64, streamed);
    QFETCH(qint64, announced);
    QByteArray line = "20240601\r\n";
    if (streamed > 0)
        m_host.setReply("/Update/7/info.str", Reply{200, line.leftJustified(4096, 'x'), 0, streamed});
    else
        m_host.setFile("/Update/7/info.str", line.leftJustified(announced, 'x'));
    auto u = makeUpdater();
    QVERIFY_THROWS_EXCEPTION(update::UpdateAbort, u->TimerTimer({"update", "ProgVer", "7", "Prog", "20240101"}));
    QCOMPARE(m_host.requests(), QStringList{"/Update/7/info.str"});
    // What the client's network layer reads ahead and the sockets hold comes on top of the limit.
    QVERIFY2(m_host.streamedBytes() < 12 * update::kDescriptionLimit,
             qPrintable(QString::number(m_host.streamedBytes())));
    QVERIFY(!QFileInfo::exists(m_dir + "ULog.txt"));
    QCOMPARE(m_ui.balloons, QStringList{"Connecting..."});

    // Just within the limit it is read and used.
    m_host.setFile("/Update/7/info.str", QByteArray("20240601").leftJustified(update::kDescriptionLimit, 'x'));
    auto v = makeUpdater();
    QCOMPARE(v->TimerTimer({"update", "ProgVer", "7", "Prog", "20240601"}), RunEnd::NotDue);
}

void TestUpdateRun::run_failedStep_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("balloon");
    QTest::addColumn<QStringList>("log"); // after the first line; %1 the folder, %2 the update base
    QTest::addColumn<QStringList>("requests");

    QTest::newRow("preparation") << "20240601|[B]|1|300|nodir||[D]|1|f.bin|f.bin|1|0|[A]|1|100|made|"
                                 << int(RunEnd::PreparationFailed)
                                 << "Error! In preparation for the update program had errors!"
                                 << QStringList{"[B] DELETEDIR: Directory not exists %1nodir"}
                                 << QStringList{"/Update/7/info.str"};
    QTest::newRow("downloads") << "20240601|[D]|1|f.bin|f.bin|5|0|[A]|1|100|made|" << int(RunEnd::DownloadFailed)
                               << "Error! Downloading files failed!"
                               << QStringList{"Download %2f.bin", "Download: Error file size %2f.bin (1<>5)",
                                              "Download %2f.bin", "Download: Error file size %2f.bin (1<>5)",
                                              "Download %2f.bin", "Download: Error file size %2f.bin (1<>5)"}
                               << QStringList{"/Update/7/info.str", "/Update/7/f.bin", "/Update/7/f.bin",
                                              "/Update/7/f.bin"};
    QTest::newRow("completion") << "20240601|[D]|1|f.bin|f.bin|1|0|[A]|2|300|nodir||100|made|"
                                << int(RunEnd::CompletionFailed)
                                << "Error! At the completion of update program had errors!"
                                << QStringList{"Download %2f.bin", "Download saved to file %1f.bin",
                                               "[A] DELETEDIR: Directory not exists %1nodir",
                                               "[A] CREATEDIR:) Directory created %1made"}
                                << QStringList{"/Update/7/info.str", "/Update/7/f.bin"};
}

void TestUpdateRun::run_failedStep() {
    QFETCH(QString, description);
    QFETCH(int, end);
    QFETCH(QString, balloon);
    QFETCH(QStringList, log);
    QFETCH(QStringList, requests);
    QVERIFY(writeFile(m_dir + "VORNA", "#!/bin/sh\ntouch restarted.txt\n", true));
    m_host.setFile("/Update/7/info.str", pipeText(description));
    m_host.setFile("/Update/7/f.bin", "x");

    auto u = makeUpdater();
    QCOMPARE(int(u->TimerTimer({"update", "ProgVer", "7", "Prog", "20240101"})), end);
    QCOMPARE(m_ui.balloons.last(), balloon);
    QCOMPARE(m_waits.last(), 3000);
    QStringList expected{"7 20240101 "};
    for (const QString& line : log)
        expected << filled(line, m_dir, updateBase("7"));
    QCOMPARE(logLines(), expected);
    QCOMPARE(m_host.requests(), requests);
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(m_dir + "restarted.txt")); // the main program is not started
}

// Failures nobody handles end the run at once: no further balloon, no restart, and the log only as saved last.
void TestUpdateRun::run_failuresEndAtOnce_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("fileStatus");
    QTest::addColumn<QStringList>("log");   // the file as it stays; %1 the folder
    QTest::addColumn<QStringList>("balloons");
    QTest::addColumn<int>("requests");

    const QStringList args{"update", "ProgVer", "7", "Prog", "20240101"};
    const QStringList connecting{"Connecting..."};
    QTest::newRow("description missing") << args << QString() << 200 << QStringList{} << connecting << 1;
    QTest::newRow("file 404") << args << "20240601|[B]|1|100|made||[D]|2|ok.bin|ok.bin|1|0|f.bin|f.bin|1|0|"
                              << 404
                              << QStringList{"7 20240101 ", "[B] CREATEDIR:) Directory created %1made",
                                             "Download %2ok.bin", "Download saved to file %1ok.bin"}
                              << connecting << 3;
    QTest::newRow("file redirected") << args << "20240601|[D]|1|f.bin|f.bin|1|0|" << 302
                                     << QStringList{"7 20240101 "} << connecting << 2;
    QTest::newRow("too few lines") << args << "20240601|[D]|2|ok.bin|ok.bin|1|0|f.bin|f.bin" << 200
                                   << QStringList{"7 20240101 ", "Download %2ok.bin", "Download saved to file %1ok.bin"}
                                   << connecting << 2;
    QTest::newRow("empty description") << args << "" << 200 << QStringList{} << connecting << 1;
    QTest::newRow("bad ProxyPort") << (args + QStringList{"ProxyAddres", "127.0.0.1", "ProxyPort", "31x"})
                                   << "20240601" << 200 << QStringList{} << QStringList{} << 0;
    QTest::newRow("bad ProxyBA") << (args + QStringList{"ProxyBA", "maybe"}) << "20240601" << 200 << QStringList{}
                                 << QStringList{} << 0;
}

void TestUpdateRun::run_failuresEndAtOnce() {
    QFETCH(QStringList, args);
    QFETCH(QString, description);
    QFETCH(int, fileStatus);
    QFETCH(QStringList, log);
    QFETCH(QStringList, balloons);
    QFETCH(int, requests);
    QVERIFY(writeFile(m_dir + "VORNA", "#!/bin/sh\ntouch restarted.txt\n", true));
    if (!description.isNull())
        m_host.setFile("/Update/7/info.str", pipeText(description));
    m_host.setFile("/Update/7/ok.bin", "o");
    m_host.setReply("/Update/7/f.bin", Reply{fileStatus, "x", 0});

    auto u = makeUpdater();
    QVERIFY_THROWS_EXCEPTION(update::UpdateAbort, u->TimerTimer(args));
    QStringList expected;
    for (const QString& line : log)
        expected << filled(line, m_dir, updateBase("7"));
    QCOMPARE(logLines(), expected);
    QCOMPARE(QFileInfo::exists(m_dir + "ULog.txt"), !log.isEmpty());
    QCOMPARE(m_ui.balloons, balloons);
    QCOMPARE(m_host.requests().size(), requests);
    QVERIFY(m_waits.isEmpty());
    QTest::qWait(100);
    QVERIFY(!QFileInfo::exists(m_dir + "restarted.txt"));
}

void TestUpdateRun::run_tls_data() {
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("trustAuthority");
    QTest::newRow("wrong host name") << "wrong" << true;
    QTest::newRow("untrusted authority") << "untrusted" << true;
    QTest::newRow("authority not configured") << "good" << false;
}

void TestUpdateRun::run_tls() {
    QFETCH(QString, certificate);
    QFETCH(bool, trustAuthority);
    updatehost::UpdateHost other;
    QVERIFY(other.start(certificate == "wrong" ? m_wrongName : certificate == "untrusted" ? m_untrusted : m_good));
    other.setFile("/Update/7/info.str", "20240601\r\n");
    QByteArray install = "UpdateHost\r\n" + other.baseAddress().toUtf8() + "\r\n";
    if (trustAuthority)
        install += "TrustedCaFile\r\n" + m_ca->caFile().toUtf8() + "\r\n";
    QVERIFY(writeFile(m_dir + platform::kInstallFileName, install));
    platform::reloadInstallSettings();

    auto u = makeUpdater();
    QVERIFY_THROWS_EXCEPTION(update::UpdateAbort, u->TimerTimer({"update", "ProgVer", "7"}));
    QVERIFY(other.requests().isEmpty()); // no request ever reached the host
    QVERIFY(!QFileInfo::exists(m_dir + "ULog.txt"));
}

void TestUpdateRun::run_slowReply() {
    m_host.setReply("/Update/7/info.str", Reply{200, "20240601\r\n", 3000});
    m_readTimeoutMs = 300;
    auto u = makeUpdater();
    QVERIFY_THROWS_EXCEPTION(update::UpdateAbort, u->TimerTimer({"update", "ProgVer", "7"}));
    QCOMPARE(m_host.requests(), QStringList{"/Update/7/info.str"});
}

// Through a proxy of the test's own that wants basic credentials: right ones open the tunnel, wrong ones go
// to the proxy once and end the run like any other failed connection.
void TestUpdateRun::run_proxy_data() {
    QTest::addColumn<QString>("proxyBA");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<bool>("through");
    QTest::addColumn<int>("withCredentials"); // -1: at least one
    QTest::newRow("right password") << "True" << "s3cret" << false << true << -1;
    QTest::newRow("right password, keep-alive proxy") << "1" << "s3cret" << true << true << -1;
    QTest::newRow("wrong password") << "True" << "wrong" << false << false << 1;
    QTest::newRow("wrong password, keep-alive proxy") << "True" << "wrong" << true << false << 1;
    QTest::newRow("authentication off") << "False" << "s3cret" << false << false << 0;
}

void TestUpdateRun::run_proxy() {
    QFETCH(QString, proxyBA);
    QFETCH(QString, password);
    QFETCH(bool, keepAlive);
    QFETCH(bool, through);
    QFETCH(int, withCredentials);
    updatehost::TestProxy proxy;
    QVERIFY(proxy.start("ann", "s3cret", keepAlive));
    QVERIFY(writeFile(m_dir + "VORNA", "#!/bin/sh\n", true));
    const QByteArray a = "a", b = "bb";
    m_host.setFile("/Update/7/info.str",
                   pipeText("20240601|[D]|2|a.bin|a.bin|1|" + crcOf(a) + "|b.bin|b.bin|2|" + crcOf(b)));
    m_host.setFile("/Update/7/a.bin", a);
    m_host.setFile("/Update/7/b.bin", b);
    const QStringList args{"update",      "ProgVer",   "7",
                           "Prog",        "20240101",  "ProxyBA",
                           proxyBA,       "ProxyAddres", "127.0.0.1",
                           "ProxyPort",   QString::number(proxy.port()),
                           "ProxyLogin",  "ann",       "ProxyPass",
                           password};
    auto u = makeUpdater();
    if (through) {
        QCOMPARE(u->TimerTimer(args), RunEnd::Finished);
        QCOMPARE(readFile(m_dir + "b.bin"), b);
        QCOMPARE(m_host.requests().size(), 3);
        QVERIFY(proxy.tunnels() >= 1);
        QVERIFY(proxy.withCredentials() >= 1);
        QVERIFY(!readFile(m_dir + "ULog.txt").contains("s3cret"));
    } else {
        QVERIFY_THROWS_EXCEPTION(update::UpdateAbort, u->TimerTimer(args));
        QCOMPARE(proxy.withCredentials(), withCredentials);
        // Asked once without credentials, once with them; one more bare request may slip out before
        // the transfer is stopped, none that carries them.
        QVERIFY2(proxy.connects() <= 5, qPrintable(QString::number(proxy.connects())));
        QCOMPARE(proxy.tunnels(), 0);
        QVERIFY(m_host.requests().isEmpty());
        QVERIFY(!QFileInfo::exists(m_dir + "ULog.txt"));
    }
}

// One [D] entry against replies of the host. %1 the file's address, %2 the written file.
void TestUpdateRun::downloads_checks_data() {
    QTest::addColumn<QList<QByteArray>>("bodies"); // replies in turn
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("crc");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QByteArray>("written"); // file content afterwards; null: no file

    const QByteArray abc("abc");
    const QString crcAbc = crcOf(abc);
    const QString saved = "Download saved to file %2";
    const QStringList ok{"Download %1", saved};
    const auto thrice = [](const QStringList& attempt) { return attempt + attempt + attempt; };

    QTest::newRow("right CRC") << QList<QByteArray>{abc} << "3" << crcAbc << 0 << ok << abc;
    QTest::newRow("CRC 0 skips the check") << QList<QByteArray>{abc} << "3" << "0" << 0 << ok << abc;
    QTest::newRow("negative CRC skips the check") << QList<QByteArray>{abc} << "3" << "-17" << 0 << ok << abc;
    QTest::newRow("CRC not a number skips") << QList<QByteArray>{abc} << "3" << "x1" << 0 << ok << abc;
    QTest::newRow("size not a number expects 0 bytes")
        << QList<QByteArray>{abc} << "3 bytes" << "0" << 100
        << thrice({"Download %1", "Download: Error file size %1 (3<>0)"}) << QByteArray();
    QTest::newRow("size not a number, empty file") << QList<QByteArray>{""} << "n/a" << "0" << 0 << ok << QByteArray("");
    QTest::newRow("empty file without CRC") << QList<QByteArray>{""} << "0" << "0" << 0 << ok << QByteArray("");
    QTest::newRow("empty file with CRC")
        << QList<QByteArray>{""} << "0" << "5" << 100 << thrice({"Download %1", "Download: Error file CRC %1 (0<>5)"})
        << QByteArray();
    const QString above = QString::number(crcAbc.toLongLong() + 4294967296LL);
    QTest::newRow("CRC above 32 bits never matches")
        << QList<QByteArray>{abc} << "3" << above << 100
        << thrice({"Download %1", "Download: Error file CRC %1 (" + crcAbc + "<>" + above + ")"}) << QByteArray();
    QTest::newRow("wrong CRC, then right")
        << QList<QByteArray>{"abd", abc} << "3" << crcAbc << 0
        << QStringList{"Download %1", "Download: Error file CRC %1 (" + crcOf("abd") + "<>" + crcAbc + ")",
                       "Download %1", saved}
        << abc;
    QTest::newRow("wrong size twice, then right")
        << QList<QByteArray>{"ab", "abcd", abc} << "3" << crcAbc << 0
        << QStringList{"Download %1", "Download: Error file size %1 (2<>3)", "Download %1",
                       "Download: Error file size %1 (4<>3)", "Download %1", saved}
        << abc;
}

void TestUpdateRun::downloads_checks() {
    QFETCH(QList<QByteArray>, bodies);
    QFETCH(QString, size);
    QFETCH(QString, crc);
    QFETCH(int, result);
    QFETCH(QStringList, log);
    QFETCH(QByteArray, written);
    QList<Reply> replies;
    for (const QByteArray& b : bodies)
        replies << Reply{200, b, 0};
    m_host.setReplies("/Update/7/sub/f.bin", replies);
    QVERIFY(QDir().mkpath(m_dir + "lib"));

    auto u = makeUpdater();
    update::UpdateLog updateLog;
    const QStringList description{"20240601", "[D]", "1", "sub/f.bin", "lib\\f.bin", size, crc};
    QCOMPARE(u->DownloadFiles(description, updateLog, updateBase("7"), m_dir), result);
    QStringList expected;
    for (const QString& line : log)
        expected << filled(line, updateBase("7") + "sub/f.bin", m_dir + "lib/f.bin");
    QCOMPARE(updateLog.lines(), expected);
    QCOMPARE(logLines(), expected); // saved after every line
    QCOMPARE(QFileInfo::exists(m_dir + "lib/f.bin"), !written.isNull());
    if (!written.isNull())
        QCOMPARE(readFile(m_dir + "lib/f.bin"), written);
}

// A body that grows past the size of its entry (and a small margin) is stopped as a failed attempt, long
// before all of it has arrived; one within the margin is read whole and its size logged.
void TestUpdateRun::downloads_bodyPastItsSize_data() {
    QTest::addColumn<qint64>("streamed"); // bytes the host would send, without announcing a length
    QTest::addColumn<qint64>("announced"); // bytes of a body sent with its length
    QTest::newRow("streamed without end") << qint64(256) * 1024 * 1024 << qint64(0);
    QTest::newRow("announced too long") << qint64(0) << qint64(8) * 1024 * 1024;
    QTest::newRow("streamed, within the margin") << qint64(1000) << qint64(0);
}

void TestUpdateRun::downloads_bodyPastItsSize() {
    QFETCH(qint64, streamed);
    QFETCH(qint64, announced);
    const QString address = updateBase("7") + "big.bin";
    if (streamed > 0)
        m_host.setReply("/Update/7/big.bin", Reply{200, QByteArray(4096, 'b'), 0, streamed});
    else
        m_host.setFile("/Update/7/big.bin", QByteArray(announced, 'b'));
    auto u = makeUpdater();
    update::UpdateLog log;
    QCOMPARE(u->DownloadFiles({"20240601", "[D]", "1", "big.bin", "big.bin", "3", "0"}, log, updateBase("7"), m_dir),
             100);
    QCOMPARE(log.lines().size(), 6);
    QCOMPARE(m_host.requests().size(), 3);
    QVERIFY(!QFileInfo::exists(m_dir + "big.bin"));
    const QRegularExpression sizeLine("^Download: Error file size " + QRegularExpression::escape(address) +
                                      " \\((\\d+)<>3\\)$");
    const auto m = sizeLine.match(log.lines().at(1));
    QVERIFY2(m.hasMatch(), qPrintable(log.lines().at(1)));
    const qint64 logged = m.captured(1).toLongLong();
    if (announced > 0) {
        QCOMPARE(logged, announced);
    } else if (streamed <= 3 + 64 * 1024) {
        QCOMPARE(logged, streamed);
    } else {
        QVERIFY2(logged > 3 + 64 * 1024 && logged < 4 * 1024 * 1024, qPrintable(QString::number(logged)));
        QVERIFY(m_host.streamedBytes() < 3 * 16 * 1024 * 1024);
    }
}

void TestUpdateRun::downloads_threeFailuresStop() {
    m_host.setFile("/Update/7/a.bin", "a");
    m_host.setFile("/Update/7/b.bin", "bb");
    m_host.setFile("/Update/7/c.bin", "c");
    auto u = makeUpdater();
    update::UpdateLog log;
    const QStringList description = lines("20240601|[D]|3|a.bin|a.bin|1|0|b.bin|b.bin|1|0|c.bin|c.bin|1|0");
    QCOMPARE(u->DownloadFiles(description, log, updateBase("7"), m_dir), 100);
    QCOMPARE(m_host.requests(), (QStringList{"/Update/7/a.bin", "/Update/7/b.bin", "/Update/7/b.bin",
                                             "/Update/7/b.bin"}));
    QCOMPARE(readFile(m_dir + "a.bin"), QByteArray("a")); // saved before the failure, kept
    QVERIFY(!QFileInfo::exists(m_dir + "c.bin"));
}

void TestUpdateRun::downloads_pathRefused_data() {
    QTest::addColumn<QString>("local");
    QTest::newRow("parent") << "..\\evil.bin";
    QTest::newRow("inner parent") << "sub/../../evil.bin";
    QTest::newRow("absolute") << "/tmp/evil.bin";
    QTest::newRow("drive letter") << "C:\\evil.bin";
    QTest::newRow("the folder itself") << ".\\";
    QTest::newRow("through a folder link") << "linkdir\\evil.bin";
    QTest::newRow("onto a file link") << "linkfile";
    QTest::newRow("onto a dangling link") << "dangling";
    QTest::newRow("links that go round") << "loop/evil.bin";
    QTest::newRow("the lock's file") << ".\\update.lock";
    QTest::newRow("an inner installation's lock") << "inner/update.lock";
    QTest::newRow("a link to the lock's file") << "locklink";
    QTest::newRow("a link to an inner installation's lock") << "sub\\innerlink";
}

void TestUpdateRun::downloads_pathRefused() {
    QFETCH(QString, local);
    // Links inside the folder that lead out of it.
    const QString outside = m_root->path() + "/outside/";
    QVERIFY(writeFile(outside + "victim.bin", "victim"));
    QVERIFY(QFile::link(outside, m_dir + "linkdir"));
    QVERIFY(QFile::link(outside + "victim.bin", m_dir + "linkfile"));
    QVERIFY(QFile::link(outside + "new.bin", m_dir + "dangling"));
    QVERIFY(QFile::link("loop", m_dir + "loop"));
    // Links inside that lead to a lock's file: the folder's own, held by this run, and an inner one.
    update::SingleInstance lock;
    QVERIFY(lock.acquire(m_dir));
    QVERIFY(writeFile(m_dir + "inner/update.lock", "inner"));
    QVERIFY(QFile::link(update::kLockFileName, m_dir + "locklink"));
    QVERIFY(QDir().mkpath(m_dir + "sub") && QFile::link("../inner/update.lock", m_dir + "sub/innerlink"));
    m_host.setFile("/Update/7/evil.bin", "e");
    auto u = makeUpdater();
    update::UpdateLog log;
    const QStringList description{"20240601", "[D]", "1", "evil.bin", local, "1", "0"};
    QCOMPARE(u->DownloadFiles(description, log, updateBase("7"), m_dir), 100);
    QCOMPARE(log.lines(), QStringList{"Download: Error file path " + updateBase("7") + "evil.bin (" + local + ")"});
    QVERIFY(m_host.requests().isEmpty());
    QVERIFY(!QFileInfo::exists(m_root->path() + "/evil.bin"));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"victim.bin"});
    QCOMPARE(readFile(outside + "victim.bin"), QByteArray("victim"));
    QCOMPARE(lock.lost(), QString());
    QCOMPARE(readFile(m_dir + "inner/update.lock"), QByteArray("inner"));
}

// A link put in place of the target's folder while the file is on its way, or between two attempts after
// a wrong CRC, is not followed: the download fails as refused and nothing lands outside.
void TestUpdateRun::downloads_linkSwappedIn_data() {
    QTest::addColumn<bool>("afterWrongCrc");
    QTest::newRow("during the download") << false;
    QTest::newRow("between CRC retries") << true;
}

void TestUpdateRun::downloads_linkSwappedIn() {
    QFETCH(bool, afterWrongCrc);
    const QString outside = m_root->path() + "/outside/";
    QVERIFY(QDir().mkpath(outside) && QDir().mkpath(m_dir + "sub"));
    const QByteArray body = "new content", wrong = "bad content";
    Reply swap{200, body, 0};
    swap.onRequest = [this, outside] {
        QDir().rename(m_dir + "sub", m_dir + "sub.old");
        QFile::link(outside, m_dir + "sub");
    };
    m_host.setReplies("/Update/7/a.bin", afterWrongCrc ? QList<Reply>{Reply{200, wrong, 0}, swap} : QList<Reply>{swap});
    auto u = makeUpdater();
    update::UpdateLog log;
    const QString address = updateBase("7") + "a.bin";
    const QStringList description{"20240601", "[D]", "1", "a.bin", "sub/x.bin", QString::number(body.size()),
                                  crcOf(body)};
    QCOMPARE(u->DownloadFiles(description, log, updateBase("7"), m_dir), 100);
    QVERIFY(QFileInfo(m_dir + "sub").isSymLink()); // the swap happened
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    QStringList expected;
    if (afterWrongCrc)
        expected << "Download " + address
                 << "Download: Error file CRC " + address + " (" + crcOf(wrong) + "<>" + crcOf(body) + ")";
    expected << "Download " + address << "Download: Error file path " + address + " (sub/x.bin)";
    QCOMPARE(log.lines(), expected);
    // The first attempt's damaged file never took a name.
    QCOMPARE(QDir(m_dir + "sub.old").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

// A directory on the way moved out of the folder while the file is on its way (and an empty one put in
// its place) would take the file with it: the download fails and says so, and the file lands nowhere.
// The host's thread moves it as soon as the half-written file has appeared.
void TestUpdateRun::downloads_folderMovedOut() {
    const QString outside = m_root->path() + "/outside/";
    QVERIFY(QDir().mkpath(outside) && QDir().mkpath(m_dir + "sub"));
    const qint64 size = 8 * 1024 * 1024;
    bool moved = false;
    Reply reply{200, QByteArray(4096, 'x'), 0, size};
    reply.pauseAfter = 1024 * 1024;
    reply.onPause = [&] {
        QDeadlineTimer deadline(10000);
        while (QDir(m_dir + "sub").entryList({".*.part"}, QDir::Files | QDir::Hidden).isEmpty() &&
               !deadline.hasExpired())
            QThread::msleep(2);
        moved = QDir().rename(m_dir + "sub", outside + "sub") && QDir().mkdir(m_dir + "sub");
    };
    m_host.setReply("/Update/7/x.bin", reply);
    auto u = makeUpdater();
    update::UpdateLog log;
    const QString address = updateBase("7") + "x.bin";
    QCOMPARE(u->DownloadFiles({"20240601", "[D]", "1", "x.bin", "sub/x.bin", QString::number(size), "0"}, log,
                              updateBase("7"), m_dir),
             100);
    QVERIFY(moved);
    QCOMPARE(log.lines(), (QStringList{"Download " + address, "Download: Error file path " + address + " (sub/x.bin)"}));
    QCOMPARE(QDir(outside + "sub").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    QCOMPARE(QDir(m_dir + "sub").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

// The CRC is that of the file written, not of whatever its name leads to afterwards: a link to a good
// file put at its name between the write and the check passes no bad download.
void TestUpdateRun::downloads_crcOfTheFileWritten() {
    const QByteArray good = "good content", bad = "evil content";
    QVERIFY(writeFile(m_dir + "good.bin", good));
    m_host.setFile("/Update/7/x.bin", bad);
    int swaps = 0;
    m_beforeChecksum = [&] {
        if (swaps++ > 0)
            return;
        QVERIFY(inOtherThread([&] {
            QFile::rename(m_dir + "x.bin", m_dir + "x.bad");
            QFile::link("good.bin", m_dir + "x.bin");
        }));
    };
    auto u = makeUpdater();
    update::UpdateLog log;
    const QString address = updateBase("7") + "x.bin";
    QCOMPARE(u->DownloadFiles({"20240601", "[D]", "1", "x.bin", "x.bin", QString::number(bad.size()), crcOf(good)},
                              log, updateBase("7"), m_dir),
             100);
    QVERIFY(swaps >= 1);
    QCOMPARE(log.lines().mid(0, 2), (QStringList{"Download " + address, "Download: Error file CRC " + address + " (" +
                                                                               crcOf(bad) + "<>" + crcOf(good) + ")"}));
    QCOMPARE(readFile(m_dir + "good.bin"), good);
}

// A file's body goes to its half-written file as it arrives, whatever size the description states: the
// host waits in the middle of the body until the file on disk holds most of what was sent.
void TestUpdateRun::downloads_streamedToDisk() {
    const qint64 sent = 4 * 1024 * 1024, half = 2 * 1024 * 1024;
    bool onDisk = false;
    bool first = true;
    Reply reply{200, QByteArray(4096, 'y'), 0, sent};
    reply.pauseAfter = half;
    reply.onPause = [&] {
        if (!first)
            return;
        first = false;
        QDeadlineTimer deadline(10000);
        while (!onDisk && !deadline.hasExpired()) {
            for (const QFileInfo& part : QDir(m_dir).entryInfoList({".*.part"}, QDir::Files | QDir::Hidden))
                onDisk = onDisk || part.size() >= half / 2;
            QThread::msleep(2);
        }
    };
    m_host.setReply("/Update/7/huge.bin", reply);
    auto u = makeUpdater();
    update::UpdateLog log;
    const QString address = updateBase("7") + "huge.bin";
    QCOMPARE(u->DownloadFiles({"20240601", "[D]", "1", "huge.bin", "huge.bin", "3000000000", "0"}, log,
                              updateBase("7"), m_dir),
             100);
    QVERIFY(onDisk);
    QCOMPARE(log.lines().at(1), "Download: Error file size " + address + " (" + QString::number(sent) + "<>3000000000)");
    // Nothing is left of the failed attempts.
    QCOMPARE(QDir(m_dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"ULog.txt", platform::kInstallFileName}));
}

// A host that keeps a transfer alive with a trickle fails it once the grace period is over and less than
// the minimum rate has come, for the description as for a file; one at a rate above it arrives.
void TestUpdateRun::downloads_wholeTimeLimit_data() {
    QTest::addColumn<bool>("description");
    QTest::addColumn<int>("trickleMs");
    QTest::addColumn<bool>("arrives");
    QTest::newRow("description, too slow") << true << 200 << false;
    QTest::newRow("file, too slow") << false << 200 << false;
    QTest::newRow("file, slow but fast enough") << false << 20 << true;
}

void TestUpdateRun::downloads_wholeTimeLimit() {
    QFETCH(bool, description);
    QFETCH(int, trickleMs);
    QFETCH(bool, arrives);
    // 30 bytes: 6 s at the slow rate, 0.6 s at the other; the limit: 20 bytes a second after 0.4 s.
    const QByteArray body = "20240601\r\n" + QByteArray(20, 'z');
    m_graceMs = 400;
    m_minimumRate = 20;
    Reply slow{200, body, 0};
    slow.trickleMs = trickleMs;
    QElapsedTimer clock;
    clock.start();
    if (description) {
        m_host.setReply("/Update/7/info.str", slow);
        auto u = makeUpdater();
        QVERIFY_THROWS_EXCEPTION(update::UpdateAbort, u->TimerTimer({"update", "ProgVer", "7", "Prog", "20240101"}));
        QVERIFY(!QFileInfo::exists(m_dir + "ULog.txt"));
    } else {
        m_host.setReply("/Update/7/f.bin", slow);
        auto u = makeUpdater();
        update::UpdateLog log;
        const QStringList lines{"20240601", "[D]", "1", "f.bin", "f.bin", QString::number(body.size()), "0"};
        if (arrives) {
            QCOMPARE(u->DownloadFiles(lines, log, updateBase("7"), m_dir), 0);
            QCOMPARE(readFile(m_dir + "f.bin"), body);
        } else {
            QVERIFY_THROWS_EXCEPTION(update::UpdateAbort, u->DownloadFiles(lines, log, updateBase("7"), m_dir));
            QVERIFY(log.lines().isEmpty());
            QVERIFY(!QFileInfo::exists(m_dir + "f.bin"));
            QCOMPARE(QDir(m_dir).entryList({".*.part"}, QDir::Files | QDir::Hidden), QStringList{});
        }
    }
    if (!arrives) // stopped long before the body's end
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
}

// Control characters in what a line quotes (here the folder's own name and an argument) are written
// escaped: the log keeps one line per entry, and no name reads as a line of its own.
void TestUpdateRun::run_controlCharactersEscaped() {
    useFolder(m_root->path() + "/odd\n[A] EXEFILE:) forged\r/");
    m_host.setFile("/Update/7/info.str", pipeText("20240601|[B]|1|100|new\tdir\x1b[2J||[D]|0"));
    QVERIFY(writeFile(m_dir + "VORNA", "#!/bin/sh\n", true));
    auto u = makeUpdater();
    QCOMPARE(u->TimerTimer({"update", "ProgVer", "7", "Prog", "20240101\x7f"}), RunEnd::Finished);
    const QString shown = m_root->path() + "/odd\\x0A[A] EXEFILE:) forged\\x0D/";
    QCOMPARE(logLines(), (QStringList{"7 20240101\\x7F ",
                                      "[B] CREATEDIR:) Directory created " + shown + "new\\x09dir\\x1B[2J"}));
    QVERIFY(QFileInfo(m_dir + "new\tdir\x1b[2J").isDir());
}

// A program whose download failed its check is never started: the run ends at the downloads, before the
// completion commands that would start it, and the old file stays.
void TestUpdateRun::downloads_failedFileNeverStarted() {
    QVERIFY(writeFile(m_dir + "tool.sh", "#!/bin/sh\necho old\n", true));
    const QByteArray bad = "#!/bin/sh\ntouch started.txt\n";
    m_host.setFile("/Update/7/tool.sh", bad);
    const QString wrongCrc = QString::number(crcOf(bad).toLongLong() ^ 1);
    m_host.setFile("/Update/7/info.str",
                   pipeText("20240601|[D]|1|tool.sh|tool.sh|" + QString::number(bad.size()) + "|" + wrongCrc +
                            "|[A]|1|550|tool.sh|s"));
    auto u = makeUpdater();
    QCOMPARE(u->TimerTimer({"update", "ProgVer", "7", "Prog", "20240101", "ProgType", "www"}), RunEnd::DownloadFailed);
    QCOMPARE(m_ui.balloons.last(), "Error! Downloading files failed!");
    QCOMPARE(readFile(m_dir + "tool.sh"), QByteArray("#!/bin/sh\necho old\n"));
    QVERIFY(QFileInfo(m_dir + "tool.sh").isExecutable());
    for (const QString& line : logLines())
        QVERIFY2(!line.startsWith("[A]"), qPrintable(line));
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(m_dir + "started.txt"));
}

void TestUpdateRun::downloads_credentialsStayOutOfLog() {
    m_host.setFile("/Update/7/f.bin", "f");
    auto u = makeUpdater();
    update::UpdateLog log;
    const QString base = QStringLiteral("https://ann:s3cret@localhost:%1/Update/7/").arg(m_host.port());
    QCOMPARE(u->DownloadFiles({"20240601", "[D]", "1", "f.bin", "f.bin", "1", "0"}, log, base, m_dir), 0);
    QCOMPARE(log.lines().first(), "Download " + updateBase("7") + "f.bin");
    QVERIFY(!readFile(m_dir + "ULog.txt").contains("s3cret"));
}

QTEST_GUILESS_MAIN(TestUpdateRun)
#include "tst_update_run.moc"
