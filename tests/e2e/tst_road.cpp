// The road of one examination through the real program, started four times on one program folder:
// the first start walks the whole road and closes; the second finds everything as it was left; the
// third is killed while it stores a measurement; the fourth opens the database again and meets the
// faults of the road (the unfinished examination, a 401, a malformed reply, a locked report folder,
// the device unplugged in the middle of a run). Each start is this executable with --phase.
#include "tests/e2e/RoadChild.h"

#include "tests/support/TestFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TestRoad : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QJsonObject state() const {
        QFile f(m_dir.filePath(QStringLiteral("state.json")));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    // Runs one start of the program; returns how it ended.
    QProcess::ExitStatus runPhase(const QString& phase, int* exitCode) {
        QProcess p;
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QString::fromLatin1(road::kPhaseSwitch), phase, QStringLiteral("--folder"), m_dir.path(),
                        QStringLiteral("--port"), QString::number(m_port)});
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start();
        if (!p.waitForStarted() || !p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            *exitCode = -1;
            return QProcess::CrashExit;
        }
        *exitCode = p.exitCode();
        return p.exitStatus();
    }
    static QByteArray run(const QString& program, const QStringList& args, int* exitCode) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(60000);
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return p.readAllStandardOutput() + p.readAllStandardError();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        m_port = probe.serverPort();
        QVERIFY(QFile::copy(testsupport::pristineDatabase(), m_dir.filePath(QStringLiteral("PATIENTWWW_2.FDB"))));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("PATIENTWWW_2.FDB")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void firstStartWalksTheRoad() {
        int rc = 0;
        QCOMPARE(runPhase(QStringLiteral("first"), &rc), QProcess::NormalExit);
        QCOMPARE(rc, 0);
        const QJsonObject s = state();

        // The HTML report as a file.
        QFile html(s.value(QStringLiteral("html")).toString());
        QVERIFY(html.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(html.readAll());
        QVERIFY(page.contains(QLatin1String("<html"), Qt::CaseInsensitive));
        QVERIFY(page.contains(QString::fromUtf8(road::kPatientName)));
        QVERIFY(page.contains(QString::fromUtf8(road::kConclusion)));

        // The PDF: it needs its password, allows printing and nothing else, and holds the report.
        const QString pdf = s.value(QStringLiteral("pdf")).toString();
        QVERIFY(QFile::exists(pdf));
        int code = 0;
        run(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), pdf}, &code);
        QCOMPARE(code, 0); // 0: a password is needed
        const QString password = QStringLiteral("--password=") + QString::fromLatin1(road::kPdfPassword);
        const QString enc = QString::fromUtf8(run(QStringLiteral("qpdf"), {password, QStringLiteral("--show-encryption"), pdf}, &code));
        QCOMPARE(code, 0);
        // Printing is the one permission bit set (the viewer may print at its low resolution).
        QVERIFY2(enc.contains(QLatin1String("print low resolution: allowed")), qPrintable(enc));
        for (const char* denied : {"print high resolution: not allowed", "modify document assembly: not allowed", "extract for accessibility: not allowed",
                                   "extract for any purpose: not allowed", "modify forms: not allowed",
                                   "modify annotations: not allowed", "modify other: not allowed"})
            QVERIFY2(enc.contains(QLatin1String(denied)), denied);
        const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
        run(QStringLiteral("qpdf"), {password, QStringLiteral("--decrypt"), pdf, plain}, &code);
        QCOMPARE(code, 0);
        const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {plain, QStringLiteral("-")}, &code));
        QCOMPARE(code, 0);
        QVERIFY2(text.contains(QString::fromUtf8(road::kPatientName)), qPrintable(text.left(400)));
        QVERIFY(text.contains(QString::fromUtf8(road::kConclusion)));

        // Closing wrote the settings file.
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("VORNAWWW.ini"))));
    }

    void secondStartFindsEverything() {
        int rc = 0;
        QCOMPARE(runPhase(QStringLiteral("second"), &rc), QProcess::NormalExit);
        QCOMPARE(rc, 0);
    }

    void killedWhileStoringThenFaults() {
        int rc = 0;
        QCOMPARE(runPhase(QStringLiteral("kill"), &rc), QProcess::CrashExit);
        QCOMPARE(runPhase(QStringLiteral("faults"), &rc), QProcess::NormalExit);
        QCOMPARE(rc, 0);
    }
};

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], road::kPhaseSwitch) == 0)
            return road::RunPhase(argc, argv);
    QCoreApplication app(argc, argv);
    TestRoad t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_road.moc"
