// The built program `update` itself: its lock against a second updater, the hidden run, a failure that
// ends it at once, and one run against the stand-in host through its installation file.
#include "UpdateTestSupport.h"

#include "tools/update-host/TestAuthority.h"
#include "tools/update-host/UpdateHost.h"
#include "update/core/SingleInstance.h"

#include "platform/InstallSettings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace updatetest;

class TestUpdateProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void progTab();
    void secondUpdaterEndsAtOnce();
    void badProxyBAEndsWithoutLog();
    void runAgainstHost();

private:
    int run(const QStringList& args, int timeoutMs = 30000);
    QString logFile() const { return m_folder->filePath("ULog.txt"); }

    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestUpdateProgram::initTestCase() {
    QVERIFY(QFileInfo(QStringLiteral(VORNA_PROGRAM_DIR "/update")).isExecutable());
    // The lock lives in the runtime folder: a private one keeps this test apart from a real updater.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestUpdateProgram::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(QFile::copy(QStringLiteral(VORNA_PROGRAM_DIR "/update"), m_folder->filePath("update")));
}

int TestUpdateProgram::run(const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProgram(m_folder->filePath("update"));
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

void TestUpdateProgram::progTab() {
    QCOMPARE(run({"ProgVer", "9", "ProgTab"}), 0);
    QVERIFY(QFileInfo::exists(logFile()));
    QCOMPARE(QFileInfo(logFile()).size(), 0);
}

void TestUpdateProgram::secondUpdaterEndsAtOnce() {
    {
        update::SingleInstance running;
        QVERIFY(running.acquire(QString::fromLatin1(update::kInstanceLockName)));
        QCOMPARE(run({"ProgVer", "9", "ProgTab"}), 0);
        QVERIFY(!QFileInfo::exists(logFile())); // it did nothing at all
    }
    QCOMPARE(run({"ProgVer", "9", "ProgTab"}), 0);
    QVERIFY(QFileInfo::exists(logFile()));
}

void TestUpdateProgram::badProxyBAEndsWithoutLog() {
    QCOMPARE(run({"ProxyBA", "maybe", "ProgVer", "9"}), 1);
    QVERIFY(!QFileInfo::exists(logFile()));
}

void TestUpdateProgram::runAgainstHost() {
    QTemporaryDir certs;
    updatehost::TestAuthority ca(certs.path(), "vorna-test");
    const auto files = ca.issue("localhost", {"localhost"});
    updatehost::UpdateHost host;
    QVERIFY(host.start(files));
    host.setFile("/Update/9/info.str", "20240601\r\n");
    QVERIFY(writeFile(m_folder->filePath(platform::kInstallFileName),
                      ("UpdateHost\r\n" + host.baseAddress() + "\r\nTrustedCaFile\r\n" + ca.caFile() + "\r\n").toUtf8()));

    QCOMPARE(run({"ProgVer", "9", "Prog", "20240601", "ProgType", "www"}), 0); // not due: one 3 s wait
    QCOMPARE(host.requests(), QStringList{"/Update/9/info.str"});
    QCOMPARE(readFile(logFile()), QByteArray("9 20240601 www\r\n"));
}

QTEST_GUILESS_MAIN(TestUpdateProgram)
#include "tst_update_program.moc"
