// One whole update by the built program `update`, as installed beside a running main program: the
// description from the stand-in host over TLS, the preparation commands, three files (one served wrong
// twice), the wait until the main program has ended by itself, the completion commands and the restart.
#include "UpdateTestSupport.h"

#include "tools/update-host/TestAuthority.h"
#include "tools/update-host/UpdateHost.h"

#include "platform/InstallSettings.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <zlib.h>

using namespace updatetest;
using updatehost::Reply;

namespace {
QStringList textLines(const QByteArray& bytes, const char* separator) {
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith(QLatin1String(separator)))
        text.chop(int(qstrlen(separator)));
    return text.isEmpty() ? QStringList{} : text.split(QLatin1String(separator));
}

// One line of the stand-in main program's record, split into its fields.
struct MainRun {
    QString event; // "start" or "exit"
    QString pid, cwd, exe, size, args;
};

QList<MainRun> mainRuns(const QString& file) {
    static const QRegularExpression start(
        QStringLiteral("^start pid=(\\d+) cwd=(.*) exe=(.*) size=(-?\\d+) args=(.*)$"));
    static const QRegularExpression ended(QStringLiteral("^exit pid=(\\d+)$"));
    QList<MainRun> runs;
    for (const QString& line : textLines(readFile(file), "\n")) {
        if (const auto m = start.match(line); m.hasMatch())
            runs << MainRun{"start", m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5)};
        else if (const auto e = ended.match(line); e.hasMatch())
            runs << MainRun{"exit", e.captured(1), {}, {}, {}, {}};
        else
            runs << MainRun{"unreadable: " + line, {}, {}, {}, {}, {}};
    }
    return runs;
}
} // namespace

class TestUpdateE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void wholeUpdate();

private:
    QTemporaryDir m_runtime;
    QTemporaryDir m_certs;
    std::unique_ptr<updatehost::TestAuthority> m_ca;
    updatehost::UpdateHost m_host;
    std::unique_ptr<QProcess> m_main;
    std::unique_ptr<QProcess> m_updater;
};

void TestUpdateE2e::initTestCase() {
    QVERIFY(QFileInfo(QStringLiteral(VORNA_PROGRAM_DIR "/update")).isExecutable());
    QVERIFY(QFileInfo(QStringLiteral(VORNA_MAIN_STANDIN)).isExecutable());
    m_ca = std::make_unique<updatehost::TestAuthority>(m_certs.path(), "vorna-test");
    QVERIFY(m_ca->isValid());
    const auto files = m_ca->issue("localhost", {"localhost"});
    QVERIFY(!files.key.isEmpty());
    QVERIFY(m_host.start(files));
}

void TestUpdateE2e::cleanup() {
    for (auto* p : {m_updater.get(), m_main.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished();
        }
    }
    m_updater.reset();
    m_main.reset();
}

void TestUpdateE2e::wholeUpdate() {
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.path() + "/program"));
    // As the updater sees its own folder: links resolved.
    const QString dir = QDir(root.path() + "/program").canonicalPath() + '/';
    const QString record = dir + "main-runs.txt";

    // The installation: the updater, the main program (the stand-in), a table, an obsolete file.
    QVERIFY(QFile::copy(QStringLiteral(VORNA_PROGRAM_DIR "/update"), dir + "update"));
    const QByteArray oldMain = readFile(QStringLiteral(VORNA_MAIN_STANDIN));
    QVERIFY(writeFile(dir + "VORNA_WWW", oldMain, true));
    const QByteArray oldTables = "tables of the installed version\n";
    QVERIFY(writeFile(dir + "tables.dat", oldTables));
    QVERIFY(writeFile(dir + "obsolete.dat", "no longer used"));
    QVERIFY(writeFile(dir + platform::kInstallFileName,
                      ("UpdateHost\r\n" + m_host.baseAddress() + "\r\nTrustedCaFile\r\n" + m_ca->caFile() + "\r\n")
                          .toUtf8()));

    // The update: a new main program, new tables (served truncated, then corrupted, then right), a text.
    const QByteArray newMain = oldMain + "\nversion 9.7\n"; // still runs: trailing bytes are ignored
    QByteArray tables;
    for (int i = 0; i < 50000; ++i)
        tables += char('A' + i % 23);
    QByteArray corrupted = tables;
    corrupted[1234] = '#';
    const QByteArray readme = "What is new in 9.7\r\n";
    const QString description = QStringList{
        "20240601",
        "[B]", "3",
        "100", "doc", "",
        "100", "backup", "",
        "150", "tables.dat", "backup\\tables.dat",
        "[D]", "3",
        "VORNA_WWW", "VORNA_WWW", QString::number(newMain.size()), crcOf(newMain),
        "data/tables.dat", "tables.dat", QString::number(tables.size()), crcOf(tables),
        "doc/readme.txt", "doc\\readme.txt", QString::number(readme.size()), crcOf(readme),
        "[A]", "2",
        "250", "main-runs.txt", "main-runs-before.txt",
        "350", "obsolete.dat", "",
    }.join("\r\n") + "\r\n";
    m_host.setFile("/Update/9.7/info.str", description.toUtf8());
    m_host.setFile("/Update/9.7/VORNA_WWW", newMain);
    m_host.setReplies("/Update/9.7/data/tables.dat",
                      {Reply{200, tables.left(tables.size() - 100), 0}, Reply{200, corrupted, 0}, Reply{200, tables, 0}});
    m_host.setFile("/Update/9.7/doc/readme.txt", readme);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VORNA_STANDIN_LOG", record);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    // The only processes the updater sees: the stand-in's, not a main program that runs elsewhere.
    const QString processes = root.path() + "/processes";
    QVERIFY(QDir().mkpath(processes));
    env.insert("VORNA_PROCESS_LIST", processes);

    // The main program runs from the folder, until the last file has arrived and two seconds more: longer
    // than the updater needs to reach its wait for it.
    m_main = std::make_unique<QProcess>();
    m_main->setProgram(dir + "VORNA_WWW");
    m_main->setArguments({"--until", dir + "doc/readme.txt", "--linger", "2000"});
    m_main->setWorkingDirectory(dir);
    m_main->setProcessEnvironment(env);
    m_main->setProcessChannelMode(QProcess::ForwardedChannels);
    m_main->start();
    QVERIFY(m_main->waitForStarted());
    const QString id = QString::number(m_main->processId());
    QVERIFY(QFile::link("/proc/" + id, processes + '/' + id));
    QTRY_COMPARE(mainRuns(record).size(), 1);

    m_updater = std::make_unique<QProcess>();
    m_updater->setProgram(dir + "update");
    m_updater->setArguments({"ProgVer", "9.7", "Prog", "20240101", "ProgType", "www"});
    m_updater->setProcessEnvironment(env);
    m_updater->setProcessChannelMode(QProcess::ForwardedChannels);
    m_updater->start();
    QVERIFY(m_updater->waitForStarted());
    // Nothing here reaps the ended main program while the updater runs, as with a slow launcher.
    QVERIFY2(m_updater->waitForFinished(90000), readFile(dir + "ULog.txt").constData());
    QCOMPARE(m_updater->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_updater->exitCode(), 0);
    QVERIFY(m_main->waitForFinished(10000));
    QCOMPARE(m_main->exitCode(), 0); // it ended by itself

    // The files, and the effects of the preparation and completion commands.
    QCOMPARE(readFile(dir + "VORNA_WWW"), newMain);
    QVERIFY(QFileInfo(dir + "VORNA_WWW").isExecutable());
    QCOMPARE(readFile(dir + "tables.dat"), tables);
    QCOMPARE(readFile(dir + "doc/readme.txt"), readme);
    QCOMPARE(readFile(dir + "backup/tables.dat"), oldTables);
    QVERIFY(!QFileInfo::exists(dir + "obsolete.dat"));

    // The completion commands ran after the main program had ended: its whole record was moved away.
    const QList<MainRun> before = mainRuns(dir + "main-runs-before.txt");
    QCOMPARE(before.size(), 2);
    QCOMPARE(before[0].event, "start");
    QCOMPARE(before[0].args, "--until " + dir + "doc/readme.txt --linger 2000");
    QCOMPARE(before[1].event, "exit");
    QCOMPARE(before[1].pid, before[0].pid);

    // The restart: the new main program, from the updater's folder, without arguments.
    QTRY_COMPARE(mainRuns(record).size(), 2);
    const QList<MainRun> after = mainRuns(record);
    QCOMPARE(after[0].event, "start");
    QCOMPARE(after[0].exe, dir + "VORNA_WWW");
    QCOMPARE(after[0].cwd + '/', dir);
    QCOMPARE(after[0].size, QString::number(newMain.size()));
    QCOMPARE(after[0].args, QString());
    QCOMPARE(after[1].event, "exit");
    QVERIFY(after[0].pid != before[0].pid);

    // The host saw the bad file three times.
    const QString p = "/Update/9.7/";
    QCOMPARE(m_host.requests(), (QStringList{p + "info.str", p + "VORNA_WWW", p + "data/tables.dat",
                                             p + "data/tables.dat", p + "data/tables.dat", p + "doc/readme.txt"}));

    // The log, as written.
    const QString base = m_host.baseAddress() + p;
    const QStringList log{
        "9.7 20240101 www",
        "[B] CREATEDIR:) Directory created " + dir + "doc",
        "[B] CREATEDIR:) Directory created " + dir + "backup",
        "[B] COPYFILE:) File is copied " + dir + "tables.dat to backup\\tables.dat",
        "Download " + base + "VORNA_WWW",
        "Download saved to file " + dir + "VORNA_WWW",
        "Download " + base + "data/tables.dat",
        "Download: Error file size " + base + "data/tables.dat (" + QString::number(tables.size() - 100) + "<>" +
            QString::number(tables.size()) + ")",
        "Download " + base + "data/tables.dat",
        "Download: Error file CRC " + base + "data/tables.dat (" + crcOf(corrupted) + "<>" + crcOf(tables) + ")",
        "Download " + base + "data/tables.dat",
        "Download saved to file " + dir + "tables.dat",
        "Download " + base + "doc/readme.txt",
        "Download saved to file " + dir + "doc/readme.txt",
        "[A] RENAMEFILE:) File is renamed " + dir + "main-runs.txt to main-runs-before.txt",
        "[A] DELETEFILE:) File is deleted " + dir + "obsolete.dat",
    };
    QCOMPARE(readFile(dir + "ULog.txt"), (log.join("\r\n") + "\r\n").toUtf8());
}

QTEST_GUILESS_MAIN(TestUpdateE2e)
#include "tst_update_e2e.moc"
