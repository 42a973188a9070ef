// A measurement stored on a disk that fills up: the program goes on, says what was not stored, and
// keeps everything committed before. Each case runs in a process of its own whose program folder (and
// with it the database and the engine's lock folder) lies on a small file system made for the test.
#include "MeasureFixture.h"

#include "device/MeasureExam.h"
#include "platform/ProgramFolder.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QSqlRecord>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace measure;
using namespace measuretest;

namespace {
constexpr const char* kRunSwitch = "--run-on-full-disk";
constexpr int kSamples = 700;

// Fills the file system of @p folder to its last byte with one file; its path.
QString fillDisk(const QString& folder) {
    const QString path = folder + QStringLiteral("/fill");
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return path;
    const QByteArray chunk(1 << 16, 'f');
    for (qsizetype size = chunk.size(); size > 0; size /= 2)
        while (::write(fd, chunk.constData(), size_t(size)) == ssize_t(size)) {
        }
    ::close(fd);
    return path;
}

qulonglong freeBytes(const QString& folder) {
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 ? qulonglong(fs.f_bfree) * fs.f_frsize : 0;
}

// The files of @p folder this process has mapped, each with " hole" after it when part of its size
// has no room on the disk yet: a first touch of such a page on a full disk ends the process.
QStringList mappedFiles(const QString& folder) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList out;
    if (!maps.open(QIODevice::ReadOnly))
        return out;
    const QString prefix = folder + QLatin1Char('/');
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf(QFile::encodeName(prefix));
        if (at < 0)
            continue;
        const QString path = QFile::decodeName(line.mid(at));
        const QString name = path.mid(prefix.size());
        if (out.contains(name) || out.contains(name + QStringLiteral(" hole")))
            continue;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // Blocks, not SEEK_HOLE: a small file system counts a block given ahead as a hole until written.
        const bool hole = fd < 0 || ::fstat(fd, &st) != 0 || off_t(st.st_blocks) * 512 < st.st_size;
        if (fd >= 0)
            ::close(fd);
        out << (hole ? name + QStringLiteral(" hole") : name);
    }
    out.sort();
    return out;
}

void growLockTable(const QString& folder) {
    for (const QString& name : QDir(folder).entryList({QStringLiteral("fb_lock_*")}, QDir::Files)) {
        const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), O_RDWR | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0)
            ::ftruncate(fd, st.st_size + (1 << 20));
        if (fd >= 0)
            ::close(fd);
    }
}

// The child: a patient's examination committed earlier, then a run of kSamples samples and Stop with
// the disk filled at @p phase, then, with the room back, one more run. Reports each
// outcome and every dialog on its output.
int runOnFullDisk(const QString& folder, const QString& phase) {
    platform::setProgramFolder(folder);
    const QString file = TDatabase::defaultFileName();
    TDatabase::useLockFolderFor(file);
    testsupport::ScriptedDialogs dialogs;
    auto report = [&](const QString& line) { std::printf("%s\n", qPrintable(line)); std::fflush(stdout); };
    QString fill;
    if (phase == QLatin1String("program start"))
        fill = fillDisk(folder);
    QString error;
    if (!Db().open(file, &error)) {
        report(QStringLiteral("open refused: ") + error);
        return 0;
    }
    ResetGlobalState();
    englishTexts();
    platform::formatSettings() = platform::commaFormatSettings();
    freshPatient();
    InsertNewExam(50, 80, true, 60, 16);
    Db().exec(QStringLiteral("UPDATE exams SET exam_atd = 751.5, exam_diagn = 'earlier'"));

    // The disk filled, then the database's own spare room taken by rows of another patient until
    // one is refused: after that, storing needs room the disk does not have.
    int spare = 0;
    auto fillUp = [&] {
        fill = fillDisk(folder);
        report(QStringLiteral("mapped while full: ") + mappedFiles(TDatabase::lockFolderFor(file)).join(QLatin1Char(',')));
        // Long rows first, then short ones for the gaps they leave.
        for (const int length : {4990, 900, 100, 1}) {
            try {
                for (int i = 0; i < 20000; ++i, ++spare)
                    Db().exec(QStringLiteral("INSERT INTO exams(user_id, exam_diagn) VALUES(999999, :par_exam_diagn)"),
                              {{QStringLiteral("par_exam_diagn"), QString(length, QLatin1Char('x')) + QString::number(spare)}});
            } catch (const DbError&) {
            }
        }
        report(QStringLiteral("spare rows: %1").arg(spare));
    };
    auto run = [&](const QString& name) {
        FakeSource source;
        RecordingView view;
        if (name == QLatin1String("first") && phase == QLatin1String("run start"))
            fillUp();
        try {
            InsertNewExam(40, 70, true, 70, 18);
        } catch (const DbError& e) {
            // The examination start fails before the run begins, as in the window.
            report(name + QStringLiteral(": not started: ") + QString::fromStdString(e.what()));
            return;
        }
        view.intervalItem = 2; // 720 samples, ended by Stop
        view.InitTemperPage();
        MeasStartTime = source.now;
        TTickOutcome outcome = TTickOutcome::Running;
        for (int i = 0; outcome == TTickOutcome::Running; ++i) {
            if (name == QLatin1String("first") && i == kSamples / 2 && phase == QLatin1String("run"))
                fillUp();
            if (i == kSamples) {
                MeasLength = MeasCount; // Stop
                if (name == QLatin1String("first") && (phase == QLatin1String("stop") || phase == QLatin1String("grown")))
                    fillUp();
                // The engine's lock table grown by another user's process (a file made longer, its new
                // pages without room) while the disk is full.
                if (name == QLatin1String("first") && phase == QLatin1String("grown"))
                    growLockTable(TDatabase::lockFolderFor(file));
            }
            source.text = steadyLine(3300 + i % 500);
            source.ready = true;
            source.advanceSecond();
            try {
                outcome = MeasureTick(source, view);
            } catch (const DbError& e) {
                report(name + QStringLiteral(": error: ") + QString::fromStdString(e.what()));
                return;
            }
        }
        report(name + (outcome == TTickOutcome::Stored ? QStringLiteral(": stored") : QStringLiteral(": not stored")));
    };
    run(QStringLiteral("first"));
    if (!fill.isEmpty())
        report(QStringLiteral("free while full: %1").arg(freeBytes(folder)));
    for (const QString& t : dialogs.texts())
        report(QStringLiteral("dialog: ") + t);
    dialogs.clear();
    QFile::remove(fill);
    run(QStringLiteral("second"));
    for (const QString& t : dialogs.texts())
        report(QStringLiteral("dialog: ") + t);
    Db().close();
    return 0;
}

// A file system of 24 MB of the test's own, taken down again at the end.
class SmallDisk {
public:
    SmallDisk() {
        m_path = m_dir.path() + QStringLiteral("/disk");
        QDir().mkdir(m_path);
        if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=24m,mode=0755") == 0)
            m_mounted = true;
        else
            m_why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path, m_why;
    bool m_mounted = false;
};
} // namespace

class TestMeasureFullDisk : public QObject {
    Q_OBJECT
private slots:
    void fullDiskNeverEndsTheProgram_data();
    void fullDiskNeverEndsTheProgram();
};

void TestMeasureFullDisk::fullDiskNeverEndsTheProgram_data() {
    QTest::addColumn<QString>("phase");
    QTest::newRow("full before the program starts") << "program start";
    QTest::newRow("full when the run starts") << "run start";
    QTest::newRow("full during the run") << "run";
    QTest::newRow("full at Stop") << "stop";
    QTest::newRow("full at Stop, lock table grown") << "grown";
}

void TestMeasureFullDisk::fullDiskNeverEndsTheProgram() {
    QFETCH(QString, phase);
    SmallDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("no file system of the test's own can be mounted here: ") + disk.why()));
    {
        // The schema completed beforehand, so that the run's process does little before the disk fills.
        testsupport::TestFolder completed;
        QVERIFY(Db().open(completed.databaseFile()));
        completeSchema();
        Db().close();
        QVERIFY(QFile::copy(completed.databaseFile(), disk.path() + QStringLiteral("/PATIENTWWW_2.FDB")));
    }

    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/proc/self/exe"), {kRunSwitch, disk.path(), phase});
    QVERIFY(p.waitForFinished(120000));
    const QStringList said = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
             qPrintable(QStringLiteral("ended by signal or with %1 after: ").arg(p.exitCode()) + said.join(" | ")));

    if (phase == QLatin1String("program start")) {
        // Refused with the reason, before the engine could touch a page it has no room for.
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith("open refused: no room on the disk"), qPrintable(said[0]));
        return;
    }
    // The first run finds no room: its start fails (when the disk is full before it), or its storing,
    // which says so; with the lock table grown beyond its room no step goes to the engine, and the
    // store's first one fails with the reason (the window's error handler shows it).
    const bool notStarted = said.filter(QRegularExpression("^first: not started: .*No space left")).size() == 1;
    const bool refused =
        said.filter(QRegularExpression("^first: error: no room on the disk for the database engine's files")).size() == 1;
    const bool notStored =
        said.contains("first: not stored") &&
        said.filter(QRegularExpression("^dialog: The examination was not stored: .*No space left")).size() == 1;
    QVERIFY2(phase == "grown" ? refused : notStored || (phase == "run start" && notStarted), qPrintable(said.join(" | ")));
    QVERIFY2(said.contains("free while full: 0"), qPrintable(said.join(" | ")));
    // The engine's mapped files (its lock table, monitor and trace files) have all their room.
    const QStringList mapped = said.filter(QRegularExpression("^mapped while full: "));
    QCOMPARE(mapped.size(), 1);
    QVERIFY2(mapped[0].count(",") >= 2 && !mapped[0].contains(" hole"), qPrintable(mapped[0]));
    QVERIFY2(said.last() == "second: stored", qPrintable(said.join(" | ")));

    // What was committed before is all there, and each run's row holds all of its curves or none.
    testsupport::TestFolder reader(false);
    QVERIFY(QFile::copy(disk.path() + QStringLiteral("/PATIENTWWW_2.FDB"), reader.databaseFile()));
    QVERIFY(QFile::setPermissions(reader.databaseFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(Db().open(reader.databaseFile()));
    const auto earlier = Db().select(QStringLiteral("SELECT exam_atd, exam_diagn, exam_age FROM exams e JOIN users u "
                                                    "ON u.user_id = e.user_id WHERE u.user_name = 'Ann' AND "
                                                    "e.exam_age = 50"));
    QCOMPARE(earlier.size(), 1);
    QCOMPARE(earlier[0].value(0).toDouble(), 751.5);
    QCOMPARE(earlier[0].value(1).toString(), QString("earlier"));
    const auto runs = Db().select(QStringLiteral("SELECT MESDATA0, MESDATA4, exam_stab FROM exams WHERE exam_age = 40 "
                                                 "ORDER BY exam_id"));
    QVERIFY(!runs.isEmpty());
    for (const QSqlRecord& r : runs)
        QVERIFY2(r.value(0).toString().size() == r.value(1).toString().size() &&
                     (r.value(0).isNull() || r.value(0).toString().size() == kSamples + 1),
                 qPrintable(r.value(0).toString()));
    QCOMPARE(runs.last().value(0).toString().size(), kSamples + 1);
    const QStringList spare = said.filter(QRegularExpression("^spare rows: "));
    QCOMPARE(spare.size(), 1);
    QCOMPARE(Db().scalar(QStringLiteral("SELECT COUNT(*) FROM exams WHERE user_id = 999999")).toString(),
             spare[0].mid(12));
    Db().close();
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], kRunSwitch) == 0)
        return runOnFullDisk(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestMeasureFullDisk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_measurefulldisk.moc"
