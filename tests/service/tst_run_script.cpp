// scripts/run.sh itself, on a build folder of its own: the demonstration start, the operator's edited
// installation file, the switch to the real service, and what an earlier demonstration start left in
// the program folder. The program is a probe that reports what is in force where it was started; the
// stand-in service is the real one, on any free port.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// What the installation file holds as the operator types it: the key on one line, its value on the next.
QByteArray operatorFile(const QByteArray& address) {
    return "ServiceAddress\r\n" + address + "\r\nDatabasePassword\r\nclinic-secret\r\n";
}

// The file an earlier version of the script wrote into the program folder for a demonstration.
QByteArray earlierDemoFile(const QString& prog, int port) {
    return "# demonstration set-up\r\n\r\nServiceAddress\r\nhttps://127.0.0.1:" + QByteArray::number(port) +
           "\r\nTrustedCaFile\r\n" + (prog + "/demo-ca.pem").toUtf8() + "\r\n";
}
} // namespace

class TestRunScript : public QObject {
    Q_OBJECT
private slots:
    void init();
    void demonstrationThenRealService();
    void leftByAnEarlierDemonstration_data();
    void leftByAnEarlierDemonstration();

private:
    /// One start of the script; returns the probe's report ("name" -> value).
    QMap<QString, QString> start(bool demo);
    QString prog() const { return m_build->path() + "/program"; }
    QString demoDir() const { return m_build->path() + "/demo"; }
    QString installFile() const { return prog() + "/VORNA_install.ini"; }

    std::unique_ptr<QTemporaryDir> m_build;
};

void TestRunScript::init() {
    m_build = std::make_unique<QTemporaryDir>();
    QVERIFY(m_build->isValid());
    QDir b(m_build->path());
    QVERIFY(b.mkpath("program") && b.mkpath("schema") && b.mkpath("tools/calc-service"));
    for (const char* name : {"program/VORNA_WWW", "program/update"}) {
        QVERIFY(QFile::copy(VORNA_RUN_PROBE, b.filePath(name)));
        QVERIFY(QFile::setPermissions(b.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QVERIFY(QFile::link(VORNA_CALC_SERVICE, b.filePath("tools/calc-service/calc-service")));
    writeAll(b.filePath("schema/PATIENTWWW_2.FDB"), "the database as shipped");
    writeAll(b.filePath("program/PATIENTWWW_2.FDB"), "the operator's patients");
}

QMap<QString, QString> TestRunScript::start(bool demo) {
    const QString report = m_build->path() + "/probe.txt";
    QFile::remove(report);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"VORNA_DEMO", "VORNA_DEVICE", "VORNA_DEMO_PORT"})
        env.remove(name);
    env.insert("BUILD_DIR", m_build->path());
    env.insert("VORNA_NO_BUILD", "1");
    env.insert("VORNA_PROBE_OUT", report);
    if (!demo)
        env.insert("VORNA_DEMO", "0"); // as the README says it, word for word
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("bash", {QStringLiteral(VORNA_SOURCE_DIR "/scripts/run.sh")});
    QMap<QString, QString> out;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    const QByteArray log = p.readAll();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("run.sh: %s", log.constData());
    for (const QByteArray& line : readAll(report).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            out.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    out.insert("exit", QString::number(p.exitCode()));
    return out;
}

void TestRunScript::demonstrationThenRealService() {
    // The demonstration: its own folder, its own address, a live stand-in that takes the demo login.
    QMap<QString, QString> r = start(true);
    QCOMPARE(r.value("exit"), QString("0"));
    QCOMPARE(r.value("folder"), QFileInfo(demoDir()).canonicalFilePath());
    QCOMPARE(r.value("cwd"), r.value("folder"));
    QCOMPARE(r.value("device"), QString("simulator"));
    QVERIFY2(r.value("address").startsWith("https://127.0.0.1:"), qPrintable(r.value("address")));
    QCOMPARE(r.value("login"), QString("200"));
    QVERIFY(QFile::exists(r.value("ca")));
    QCOMPARE(readAll(demoDir() + "/PATIENTWWW_2.FDB"), QByteArray("the database as shipped"));
    QVERIFY(!QFile::exists(installFile()));
    QCOMPARE(readAll(prog() + "/PATIENTWWW_2.FDB"), QByteArray("the operator's patients"));
    // The stand-in ends with the start.
    const quint16 port = quint16(QUrl(r.value("address")).port());
    QTRY_VERIFY_WITH_TIMEOUT(
        [port] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            return !s.waitForConnected(1000);
        }(),
        10000);

    // The operator writes the real address; another demonstration start leaves it alone.
    const QByteArray mine = operatorFile("https://calc.example.invalid");
    writeAll(installFile(), mine);
    r = start(true);
    QCOMPARE(r.value("login"), QString("200"));
    QCOMPARE(r.value("folder"), QFileInfo(demoDir()).canonicalFilePath());
    QCOMPARE(readAll(installFile()), mine);

    // The switch, twice: the program folder, the operator's address and password, no simulator.
    for (int i = 0; i < 2; ++i) {
        r = start(false);
        QCOMPARE(r.value("exit"), QString("0"));
        QCOMPARE(r.value("folder"), QFileInfo(prog()).canonicalFilePath());
        QCOMPARE(r.value("cwd"), r.value("folder"));
        QCOMPARE(r.value("address"), QString("https://calc.example.invalid"));
        QCOMPARE(r.value("dbpassword"), QString("clinic-secret"));
        QCOMPARE(r.value("device"), QString());
        QVERIFY(!r.contains("login"));
        QCOMPARE(readAll(installFile()), mine);
    }
}

void TestRunScript::leftByAnEarlierDemonstration_data() {
    QTest::addColumn<bool>("edited");
    QTest::newRow("as it was written: removed") << false;
    QTest::newRow("address edited: kept") << true;
}

// An earlier version of the script wrote its demonstration address into the program folder; the
// operator may have typed the real address into that very file.
void TestRunScript::leftByAnEarlierDemonstration() {
    QFETCH(bool, edited);
    QByteArray file = earlierDemoFile(QFileInfo(prog()).absoluteFilePath(), 18443);
    if (edited)
        file.replace("https://127.0.0.1:18443", "https://calc.example.invalid");
    writeAll(installFile(), file);
    const QMap<QString, QString> r = start(false);
    QCOMPARE(r.value("exit"), QString("0"));
    QCOMPARE(QFile::exists(installFile()), edited);
    if (edited)
        QCOMPARE(readAll(installFile()), file);
    QCOMPARE(r.value("address"),
             edited ? QString("https://calc.example.invalid") : QString("https://calc.vorna.invalid"));
}

QTEST_GUILESS_MAIN(TestRunScript)
#include "tst_run_script.moc"
