// How a download takes the place of the file it replaces: only after its checks, with the replaced file's
// owner and group, never leaving a partial file on a full disk, and within bounded time when the host
// stops delivering. Against the stand-in update host over HTTPS with a test authority.
#include "UpdateTestSupport.h"

#include "tools/update-host/TestAuthority.h"
#include "tools/update-host/UpdateHost.h"
#include "update/core/FolderAccess.h"

#include "platform/InstallSettings.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updatetest;
using update::RunEnd;
using update::Updater;
using updatehost::Reply;

namespace {
struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

bool chownPath(const QString& path, uid_t uid, gid_t gid) {
    return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

// The entries of @p dir, hidden ones included.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

class TestUpdateTransfer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void damagedDownloadNeverReplaces_data();
    void damagedDownloadNeverReplaces();
    void replacedFilesKeepOwners();
    void ownersAsFarAsTheUserMay();
    void writeFailureEndsTheRun_data();
    void writeFailureEndsTheRun();
    void fullDiskProgramEndsByItself();
    void stalledTransferEnds_data();
    void stalledTransferEnds();
    void folderMovedBeforeTheRename();

private:
    std::unique_ptr<Updater> makeUpdater();
    QString base() const { return m_host.baseAddress() + "/Update/7/"; }
    QStringList logLines() const {
        const QString text = QString::fromUtf8(readFile(m_dir + "ULog.txt"));
        return text.split("\r\n", Qt::SkipEmptyParts);
    }

    QTemporaryDir m_certs;
    std::unique_ptr<updatehost::TestAuthority> m_ca;
    updatehost::UpdateHost m_host;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_dir; // the updater's folder, ending in '/'
    bool m_mounted = false;
    RecordingUi m_ui;
    update::HttpOptions m_http;
    std::function<void()> m_beforeRename;
};

void TestUpdateTransfer::initTestCase() {
    m_ca = std::make_unique<updatehost::TestAuthority>(m_certs.path(), "vorna-test");
    QVERIFY(m_ca->isValid());
    const auto files = m_ca->issue("localhost", {"localhost"}, {"127.0.0.1"});
    QVERIFY(!files.key.isEmpty());
    QVERIFY(m_host.start(files));
}

void TestUpdateTransfer::init() {
    m_host.clear();
    m_root = std::make_unique<QTemporaryDir>();
    m_dir = m_root->path() + "/program/";
    QVERIFY(QDir().mkpath(m_dir));
    QVERIFY(QDir().mkpath(m_root->path() + "/processes"));
    m_ui = RecordingUi{};
    m_http = update::HttpOptions{};
    m_http.extraCaCertificates = QSslCertificate::fromPath(m_ca->caFile(), QSsl::Pem);
    m_beforeRename = nullptr;
}

void TestUpdateTransfer::cleanup() {
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
    m_mounted = false;
    m_root.reset();
}

std::unique_ptr<Updater> TestUpdateTransfer::makeUpdater() {
    update::UpdaterOptions options = inFolder(m_dir);
    options.baseAddress = m_host.baseAddress();
    options.http = m_http;
    options.processList = m_root->path() + "/processes";
    options.wait = [](int) {};
    options.beforeRename = m_beforeRename;
    return std::make_unique<Updater>(options, &m_ui);
}

// A download of the right size whose bytes fail the CRC never takes the place of the working file: after
// each failed check the new file goes, and after three the downloads end with 100, the old file whole
// with its mode. A right one after a damaged one replaces it.
void TestUpdateTransfer::damagedDownloadNeverReplaces_data() {
    QTest::addColumn<int>("damaged"); // replies with damaged bytes before a right one
    QTest::newRow("damaged three times") << 3;
    QTest::newRow("damaged, then right") << 1;
}

void TestUpdateTransfer::damagedDownloadNeverReplaces() {
    QFETCH(int, damaged);
    const QByteArray old = "#!/bin/sh\necho working\n", good = "#!/bin/sh\necho version 2\n";
    QByteArray bad = good;
    bad[12] = 'X';
    QVERIFY(writeFile(m_dir + "bin/tool.sh", old));
    QVERIFY(QFile::setPermissions(m_dir + "bin/tool.sh", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                             QFileDevice::ExeGroup));
    QList<Reply> replies(damaged, Reply{200, bad, 0});
    replies << Reply{200, good, 0};
    m_host.setReplies("/Update/7/tool.sh", replies);

    auto u = makeUpdater();
    update::UpdateLog log;
    const QStringList description{"20240601", "[D]", "1", "tool.sh", "bin\\tool.sh", QString::number(good.size()),
                                  crcOf(good)};
    QCOMPARE(u->DownloadFiles(description, log, base(), m_dir), damaged >= 3 ? 100 : 0);

    const QString address = base() + "tool.sh";
    QStringList expected;
    for (int i = 0; i < qMin(damaged, 3); ++i)
        expected << "Download " + address
                 << "Download: Error file CRC " + address + " (" + crcOf(bad) + "<>" + crcOf(good) + ")";
    if (damaged < 3)
        expected << "Download " + address << "Download saved to file " + m_dir + "bin/tool.sh";
    QCOMPARE(log.lines(), expected);
    QCOMPARE(logLines(), expected);
    QCOMPARE(m_host.requests().size(), qMin(damaged + 1, 3));
    QCOMPARE(readFile(m_dir + "bin/tool.sh"), damaged >= 3 ? old : good);
    QCOMPARE(modeOf(m_dir + "bin/tool.sh"), mode_t(0750));
    QCOMPARE(entries(m_dir + "bin"), QStringList{"tool.sh"}); // no new file left beside it
}

// A root run that downloads over one shared file and copies (150) over another hands both back to the
// owner and group they had, with their mode: the operators' group may still write them.
void TestUpdateTransfer::replacedFilesKeepOwners() {
    if (::geteuid() != 0)
        QSKIP("needs root to give files away");
    const uid_t owner = 4243;
    const gid_t group = 4242;
    QVERIFY(::chmod(QFile::encodeName(m_root->path()).constData(), 0755) == 0);
    QVERIFY(chownPath(m_dir, 0, group) && ::chmod(QFile::encodeName(m_dir).constData(), 0775) == 0);
    for (const char* name : {"shared.ini", "copied.ini"}) {
        QVERIFY(writeFile(m_dir + name, "old\n"));
        QVERIFY(chownPath(m_dir + name, owner, group) && ::chmod(QFile::encodeName(m_dir + name).constData(), 0660) == 0);
    }
    QVERIFY(writeFile(m_dir + "copy-source.ini", "copied\n"));
    const QByteArray shared = "downloaded\n";
    m_host.setFile("/Update/7/shared.ini", shared);

    auto u = makeUpdater();
    update::UpdateLog log;
    const QStringList description{"20240601", "[B]", "1", "150", "copy-source.ini", "copied.ini",
                                  "[D]", "1", "shared.ini", "shared.ini", QString::number(shared.size()), crcOf(shared)};
    QCOMPARE(u->RunCommands(description, log, m_dir, "[B]"), 0);
    QCOMPARE(u->DownloadFiles(description, log, base(), m_dir), 0);

    QCOMPARE(readFile(m_dir + "shared.ini"), shared);
    QCOMPARE(readFile(m_dir + "copied.ini"), QByteArray("copied\n"));
    for (const char* name : {"shared.ini", "copied.ini"}) {
        const struct stat st = statOf(m_dir + name);
        QCOMPARE(st.st_uid, owner);
        QCOMPARE(st.st_gid, group);
        QCOMPARE(st.st_mode & 07777, mode_t(0660));
    }
    // A member of the group, as the operators are, may go on writing.
    const QByteArray path = QFile::encodeName(m_dir + "shared.ini");
    const int appended = asOtherUser(
        [&] {
            const int fd = ::open(path.constData(), O_WRONLY | O_APPEND);
            return fd >= 0 && ::write(fd, "x\n", 2) == 2 ? 0 : 1;
        },
        30000, {group});
    QCOMPARE(appended, 0);
    QCOMPARE(readFile(m_dir + "shared.ini"), shared + "x\n");
}

// A user who may not give a file away still keeps its group where it belongs to that group, and the file
// is replaced all the same.
void TestUpdateTransfer::ownersAsFarAsTheUserMay() {
    if (::geteuid() != 0)
        QSKIP("needs root to set the scene up");
    const gid_t group = 4242;
    QVERIFY(::chmod(QFile::encodeName(m_root->path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_dir).constData(), 0777) == 0);
    QVERIFY(writeFile(m_dir + "table.dat", "old\n"));
    QVERIFY(chownPath(m_dir + "table.dat", 0, group) &&
            ::chmod(QFile::encodeName(m_dir + "table.dat").constData(), 0664) == 0);
    const QString dir = m_dir;
    const int rc = asOtherUser(
        [&] {
            const update::Folder folder(dir);
            update::Place place;
            if (folder.locate("table.dat", false, &place) != update::Reach::Inside)
                return 97;
            return update::replaceFile(place, "new\n") ? 0 : 1;
        },
        30000, {group});
    QCOMPARE(rc, 0);
    QCOMPARE(readFile(m_dir + "table.dat"), QByteArray("new\n"));
    const struct stat st = statOf(m_dir + "table.dat");
    QCOMPARE(st.st_uid, kOtherUser); // root's ownership cannot be given by this user
    QCOMPARE(st.st_gid, group);
    QCOMPARE(st.st_mode & 07777, mode_t(0664));
}

// A file that cannot be written, as on a disk that fills while its body streams: the partial file goes at
// once, the log names the write error (no box waits for a user), nothing is tried again, the old file
// stays, and the run ends by itself as a failed download.
void TestUpdateTransfer::writeFailureEndsTheRun_data() {
    QTest::addColumn<bool>("fullDisk"); // else the target's folder is missing
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("error");
    QTest::newRow("disk full") << true << "big.bin" << "No space left on device";
    QTest::newRow("target folder missing") << false << "nodir/big.bin" << "No such file or directory";
}

void TestUpdateTransfer::writeFailureEndsTheRun() {
    QFETCH(bool, fullDisk);
    QFETCH(QString, local);
    QFETCH(QString, error);
    if (fullDisk) {
        if (::mount("tmpfs", QFile::encodeName(m_dir).constData(), "tmpfs", 0, "size=1m,mode=0755") != 0)
            QSKIP("no tmpfs can be mounted here");
        m_mounted = true;
    }
    const QByteArray old = "the installed table\n";
    QVERIFY(writeFile(m_dir + "big.bin", old));
    const QByteArray big(3 * 1024 * 1024, 'b');
    m_host.setFile("/Update/7/info.str", "20240601\r\n[D]\r\n1\r\nbig.bin\r\n" + local.toUtf8() + "\r\n" +
                                             QByteArray::number(big.size()) + "\r\n" + crcOf(big).toUtf8() + "\r\n");
    m_host.setFile("/Update/7/big.bin", big);

    auto u = makeUpdater();
    QCOMPARE(u->TimerTimer({"update", "ProgVer", "7", "Prog", "20240101", "ProgType", "www"}), RunEnd::DownloadFailed);
    QCOMPARE(m_ui.messages, QStringList{});
    QCOMPARE(m_ui.balloons.last(), "Error! Downloading files failed!");
    QCOMPARE(logLines(), (QStringList{"7 20240101 www", "Download " + base() + "big.bin",
                                      "Download: Error file write " + m_dir + local + " (" + error + ")"}));
    QCOMPARE(m_host.requests(), (QStringList{"/Update/7/info.str", "/Update/7/big.bin"}));
    QCOMPARE(readFile(m_dir + "big.bin"), old);
    QCOMPARE(entries(m_dir), (QStringList{"ULog.txt", "big.bin"}));
}

// The same with the built program, whose box would wait for a user at the screen: on a disk that fills
// while the body streams it ends by itself with status 1, its log naming the error.
void TestUpdateTransfer::fullDiskProgramEndsByItself() {
    const QString program = QStringLiteral(VORNA_PROGRAM_DIR "/update");
    const qint64 room = QFileInfo(program).size() + 1024 * 1024;
    if (::mount("tmpfs", QFile::encodeName(m_dir).constData(), "tmpfs", 0,
                QByteArray("size=" + QByteArray::number(room) + ",mode=0755").constData()) != 0)
        QSKIP("no tmpfs can be mounted here");
    m_mounted = true;
    QVERIFY(QFile::copy(program, m_dir + "update"));
    QVERIFY(writeFile(m_dir + platform::kInstallFileName,
                      ("UpdateHost\r\n" + m_host.baseAddress() + "\r\nTrustedCaFile\r\n" + m_ca->caFile() + "\r\n")
                          .toUtf8()));
    const QByteArray big(3 * 1024 * 1024, 'b');
    m_host.setFile("/Update/7/info.str", "20240601\r\n[D]\r\n1\r\nbig.bin\r\nbig.bin\r\n" +
                                             QByteArray::number(big.size()) + "\r\n0\r\n");
    m_host.setFile("/Update/7/big.bin", big);

    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("VORNA_PROCESS_LIST", m_root->path() + "/processes");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(m_dir + "update", {"ProgVer", "7", "Prog", "20240101", "ProgType", "www"});
    const bool ended = p.waitForFinished(60000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    QVERIFY2(ended, "the updater still waits");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(logLines(), (QStringList{"7 20240101 www", "Download " + base() + "big.bin",
                                      "Download: Error file write " + m_dir + "big.bin (No space left on device)"}));
    QCOMPARE(QDir(m_dir).entryList({".*.part"}, QDir::Files | QDir::Hidden), QStringList{});
}

// A host that stops delivering ends the transfer within one stretch of the pace, however much came at
// first; a steady transfer a little above the floor arrives. The stretch is 4 s here (2 minutes by
// default), the floor 1 KiB/s as by default.
void TestUpdateTransfer::stalledTransferEnds_data() {
    QTest::addColumn<qint64>("burst");
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<int>("trailing"); // bytes after the burst
    QTest::addColumn<bool>("arrives");
    QTest::newRow("burst, then a trickle") << qint64(200 * 1024) << 2 << 40 << false;
    QTest::newRow("steady 1.2 KiB/s") << qint64(0) << 1229 << 8 * 1229 << true;
}

void TestUpdateTransfer::stalledTransferEnds() {
    QFETCH(qint64, burst);
    QFETCH(int, bytesPerSecond);
    QFETCH(int, trailing);
    QFETCH(bool, arrives);
    m_http.graceMs = 4000;
    m_http.minimumRate = 1024;
    const QByteArray body(burst + trailing, 'p');
    Reply paced{200, body, 0};
    paced.bytesPerSecond = bytesPerSecond;
    paced.burst = burst;
    m_host.setReply("/Update/7/f.bin", paced);
    auto u = makeUpdater();
    update::UpdateLog log;
    const QStringList lines{"20240601", "[D]", "1", "f.bin", "f.bin", QString::number(body.size()), "0"};
    QElapsedTimer clock;
    clock.start();
    if (arrives) {
        QCOMPARE(u->DownloadFiles(lines, log, base(), m_dir), 0);
        QCOMPARE(readFile(m_dir + "f.bin"), body);
        return;
    }
    // The trickle alone would take 20 s and then complete.
    QVERIFY_THROWS_EXCEPTION(update::UpdateAbort, u->DownloadFiles(lines, log, base(), m_dir));
    QVERIFY2(clock.elapsed() < 12000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(entries(m_dir), QStringList{});
}

// A directory of the path moved out of the folder between the last walk of the path and the rename takes
// the renamed file with it: the download fails as refused, and the file is taken away again, in the
// moved directory as in the one put in its place.
void TestUpdateTransfer::folderMovedBeforeTheRename() {
    const QString outside = m_root->path() + "/outside/";
    QVERIFY(QDir().mkpath(outside) && QDir().mkpath(m_dir + "sub"));
    const QByteArray body = "new content";
    m_host.setFile("/Update/7/x.bin", body);
    bool moved = false;
    m_beforeRename = [&] { moved = QDir().rename(m_dir + "sub", outside + "sub") && QDir().mkdir(m_dir + "sub"); };
    auto u = makeUpdater();
    update::UpdateLog log;
    const QString address = base() + "x.bin";
    QCOMPARE(u->DownloadFiles({"20240601", "[D]", "1", "x.bin", "sub/x.bin", QString::number(body.size()), crcOf(body)},
                              log, base(), m_dir),
             100);
    QVERIFY(moved);
    QCOMPARE(log.lines(), (QStringList{"Download " + address, "Download: Error file path " + address + " (sub/x.bin)"}));
    QCOMPARE(entries(outside + "sub"), QStringList{});
    QCOMPARE(entries(m_dir + "sub"), QStringList{});
}

QTEST_GUILESS_MAIN(TestUpdateTransfer)
#include "tst_update_transfer.moc"
