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
    void serviceAddressSaid_data();
    void serviceAddressSaid();
    void secondDemonstrationTouchesNothing();

private:
    /// One start of the script; returns the probe's report ("name" -> value), its "exit" status and
    /// what the script printed ("output").
    QMap<QString, QString> start(bool demo);
    /// A start of the script that runs on; @p hold keeps the probe waiting while that file exists.
    std::unique_ptr<QProcess> launch(bool demo, const QString& hold = QString());
    QMap<QString, QString> finish(QProcess& p);
    QString report() const { return m_build->path() + "/probe.txt"; }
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
    QVERIFY(b.mkpath("tools/service-address"));
    QVERIFY(QFile::link(VORNA_SERVICE_ADDRESS, b.filePath("tools/service-address/service-address")));
    writeAll(b.filePath("schema/PATIENTWWW_2.FDB"), "the database as shipped");
    writeAll(b.filePath("program/PATIENTWWW_2.FDB"), "the operator's patients");
}

QMap<QString, QString> TestRunScript::start(bool demo) {
    QFile::remove(report());
    const auto p = launch(demo);
    return finish(*p);
}

std::unique_ptr<QProcess> TestRunScript::launch(bool demo, const QString& hold) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"VORNA_DEMO", "VORNA_DEVICE", "VORNA_DEMO_PORT", "VORNA_PROBE_HOLD"})
        env.remove(name);
    env.insert("BUILD_DIR", m_build->path());
    env.insert("VORNA_NO_BUILD", "1");
    env.insert("VORNA_PROBE_OUT", report());
    if (!hold.isEmpty())
        env.insert("VORNA_PROBE_HOLD", hold);
    if (!demo)
        env.insert("VORNA_DEMO", "0"); // as the README says it, word for word
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start("bash", {QStringLiteral(VORNA_SOURCE_DIR "/scripts/run.sh")});
    return p;
}

QMap<QString, QString> TestRunScript::finish(QProcess& p) {
    QMap<QString, QString> out;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    const QByteArray log = p.readAll();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("run.sh: %s", log.constData());
    // The last report only: a held start reports after the ones that came and went beside it.
    QMap<QString, QString> current;
    for (const QByteArray& line : readAll(report()).split('\n')) {
        if (line == "--") {
            out = current;
            current.clear();
        }
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            current.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    out.insert("exit", QString::number(p.exitCode()));
    out.insert("output", QString::fromUtf8(log));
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

void TestRunScript::serviceAddressSaid_data() {
    QTest::addColumn<QByteArray>("file"); // empty: no installation file
    QTest::addColumn<QString>("value");   // what the program reads under the key
    QTest::addColumn<QString>("address"); // what the script says
    QTest::addColumn<bool>("builtIn");
    const QString mine = "https://calc.example.invalid";
    const QString builtIn = "https://calc.vorna.invalid";
    QTest::newRow("a blank after the key")
        << QByteArray("ServiceAddress \r\nhttps://calc.example.invalid\r\n") << mine << mine << false;
    QTest::newRow("blanks and tabs around the key, LF lines")
        << QByteArray(" \tServiceAddress\t\nhttps://calc.example.invalid/\n") << mine + "/" << mine << false;
    QTest::newRow("no such key") << QByteArray("DatabasePassword\r\nclinic-secret\r\n") << builtIn << builtIn << true;
    QTest::newRow("no file") << QByteArray() << builtIn << builtIn << true;
}

// The switch to the real service: a key typed with blanks around it counts, and the script says which
// address is in force, with a warning when it is the built-in one.
void TestRunScript::serviceAddressSaid() {
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    QFETCH(QString, address);
    QFETCH(bool, builtIn);
    if (!file.isEmpty())
        writeAll(installFile(), file);
    const QMap<QString, QString> r = start(false);
    QCOMPARE(r.value("exit"), QString("0"));
    QCOMPARE(r.value("address"), value);
    const QString output = r.value("output");
    QVERIFY2(output.contains("Calculation service address in force: " + address + " (from: " +
                             (builtIn ? "built-in" : "installation") + ")."),
             qPrintable(output));
    QCOMPARE(output.contains("WARNING"), builtIn);
    if (builtIn)
        QVERIFY2(output.contains("ServiceAddress"), qPrintable(output));
}

// A second demonstration start while the first waits at its login: it says so, ends with a non-zero
// status and leaves the first one's files alone, so the first still logs in.
void TestRunScript::secondDemonstrationTouchesNothing() {
    const QString hold = m_build->path() + "/hold";
    writeAll(hold, "");
    QFile::remove(report());
    const auto first = launch(true, hold);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(hold + ".on"), 60000);
    QMap<QString, QByteArray> before;
    for (const QString& name : QDir(demoDir()).entryList(QDir::Files))
        before.insert(name, readAll(demoDir() + "/" + name));
    QVERIFY(before.contains("VORNA_install.ini") && before.contains("demo-ca.pem"));

    const QMap<QString, QString> second = start(true);
    QVERIFY(second.value("exit") != "0");
    QVERIFY2(second.value("output").contains("A demonstration is already running"), qPrintable(second.value("output")));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(readAll(demoDir() + "/" + it.key()) == it.value(), qPrintable(it.key()));

    QFile::remove(hold);
    const QMap<QString, QString> r = finish(*first);
    QCOMPARE(r.value("exit"), QString("0"));
    QCOMPARE(r.value("login"), QString("200"));

    // Once it has ended, the next demonstration starts as usual.
    QCOMPARE(start(true).value("login"), QString("200"));
}

QTEST_GUILESS_MAIN(TestRunScript)
#include "tst_run_script.moc"
