// The settings file: lookup rule, writes, read-only after write, protected proxy password.
#include "app/Settings.h"
#include "platform/FileAttributes.h"
#include "platform/InstallSettings.h"
#include "platform/KeyValueLines.h"
#include "platform/SecretProtect.h"
#include "platform/TextRules.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include "platform/Fd.h"
#include "platform/ProgramFolder.h"
#include "platform/WholeFileSave.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
    void valueLineNeverTakenForKey();
    void appendThenReplace();
    void readOnlyAfterWriteAndWritableAgain();
    void garbageFilesDoNotCrash();
    void protectedSecretRoundTrip();
    void keyLineWithoutValueKeepsPairs_data();
    void keyLineWithoutValueKeepsPairs();
    void lineBreaksNeverReachTheFile_data();
    void lineBreaksNeverReachTheFile();
    void anyFileAnyWritesReadBack();
    void killAtAnyPointOfASave_data();
    void killAtAnyPointOfASave();
    void saveThatDoesNotFitKeepsEarlierContent_data();
    void saveThatDoesNotFitKeepsEarlierContent();
    void everyUserWhoCouldSaveStillCan_data();
    void everyUserWhoCouldSaveStillCan();
    void languageChangeKeepsEveryValue_data();
    void languageChangeKeepsEveryValue();
    void readingScopeSeesOwnCommitsOnly();
    void onlyKeysNoLineCanHoldAreRefused();
    void earlierInstallationBytesReadInItsCodePageAndKept_data();
    void earlierInstallationBytesReadInItsCodePageAndKept();
    void folderThatRefusesNewFiles_data();
    void folderThatRefusesNewFiles();
    void cutShortSaveTakenBack_data();
    void cutShortSaveTakenBack();
    void recoveryWaitsForARunningSave();
    void noLockNoInPlaceWrite();
    void readersSeeOnlyWholeVersions();
    void copiesOnlyWhereOnlyThisUserWrites_data();
    void copiesOnlyWhereOnlyThisUserWrites();
    void recoveryTakesOnlyThisUsersOwnCopy_data();
    void recoveryTakesOnlyThisUsersOwnCopy();
    void linkInPlaceOfTheFile_data();
    void linkInPlaceOfTheFile();
    void killedReplacingSavesLeaveNothingBehind();
    void noRegularFileAtTheName_data();
    void noRegularFileAtTheName();
    void lockOfAReaderKeepsNoStartFromTheSettings_data();
    void lockOfAReaderKeepsNoStartFromTheSettings();
    void copyWhoseSizesNoSaveLeavesIsDropped_data();
    void copyWhoseSizesNoSaveLeavesIsDropped();
    void linkSwappedWhileRootSaves();
};

namespace {
// Number of lines of the settings file as it lies on disk.
qsizetype settingsLineCount() {
    const auto file = platform::readKeyValueFile(SettingsFilePath());
    return file ? file->lines.size() : -1;
}
} // namespace

using platform::Fd;

namespace {
constexpr uid_t kOtherUser = 65534; // nobody
constexpr gid_t kOtherGroup = 65534; // nogroup

// Where a child as the other user keeps the copies of its in-place saves: a folder of its own beside
// this user's, as its configuration folder would be.
QString otherUsersJournal() {
    const QString dir = QFileInfo(platform::saveJournalFolder()).absolutePath() + QStringLiteral("/.journal-other");
    QDir().mkpath(dir);
    if (geteuid() == 0)
        (void)chown(QFile::encodeName(dir).constData(), kOtherUser, kOtherGroup);
    return dir;
}

// Becomes the second user of the machine (nobody) when the test runs as root, whose rights ignore
// folder permissions; else stays this user. Only in a child process.
void becomeOtherUser(const QString& journal) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0))
        _exit(99);
    platform::setSaveJournalFolder(journal);
}

// Runs @p work in a child process, as the other user (becomeOtherUser) when @p other. Returns the
// child's exit code.
int inChild(bool other, const std::function<int()>& work) {
    const QString journal = otherUsersJournal();
    const pid_t child = fork();
    if (child == 0) {
        if (other)
            becomeOtherUser(journal);
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
int asOtherUser(const std::function<int()>& work) { return inChild(true, work); }

// Pairs of lines that no part of the program writes, as another program or an older installation
// leaves them.
QByteArray foreignPairs(int count, int valueSize) {
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += "XPar" + QByteArray::number(i) + "\r\n" + QByteArray(valueSize, char('a' + i % 26)) + "\r\n";
    return out;
}

struct FileState {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};
FileState stateOf(const QString& path) {
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}
} // namespace

void TestSettings::lookup_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("exact key") << QByteArray("Lang\r\n3\r\n") << "Lang" << 3 << "3";
    QTest::newRow("case matters") << QByteArray("lang\r\n3\r\n") << "Lang" << -1000 << "";
    QTest::newRow("bad value stops search")
        << QByteArray("Width\r\nabc\r\nWidth\r\n900\r\n") << "Width" << -1000 << "abc";
    QTest::newRow("key line last") << QByteArray("A\r\n1\r\nWidth") << "Width" << -1000 << "";
    QTest::newRow("no final line break") << QByteArray("A\r\n1\r\nWidth\r\n77") << "Width" << 77 << "77";
    QTest::newRow("LF only") << QByteArray("A\n1\nB\n2\n") << "B" << 2 << "2";
    QTest::newRow("empty value") << QByteArray("A\r\n\r\nB\r\n2\r\n") << "A" << -1000 << "";
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBFLang\r\n5\r\n") << "Lang" << 5 << "5";
    QTest::newRow("negative") << QByteArray("Width\r\n-5\r\n") << "Width" << -5 << "-5";
}

void TestSettings::lookup() {
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(int, number);
    QFETCH(QString, text);
    testsupport::TestFolder folder(false);
    folder.writeSettings(content);
    QCOMPARE(ReadIniPar(key), number);
    QCOMPARE(ReadIniStrPar(key), text);
}

void TestSettings::valueLineNeverTakenForKey() {
    testsupport::TestFolder folder(false);
    folder.writeSettings("LogoStr0\r\nLang\r\nLang\r\n7\r\n");
    QCOMPARE(ReadIniPar("Lang"), 7);
    QVERIFY(WriteIniPar("Lang", "12"));
    QCOMPARE(folder.readSettings(), QByteArray("LogoStr0\r\nLang\r\nLang\r\n12\r\n"));
}

void TestSettings::appendThenReplace() {
    testsupport::TestFolder folder(false);
    folder.writeSettings("A\r\n1\r\nB\r\n2\r\n");
    QVERIFY(WriteIniPar("C", "x"));
    QCOMPARE(folder.readSettings(), QByteArray("A\r\n1\r\nB\r\n2\r\nC\r\nx\r\n"));
    QVERIFY(WriteIniPar("C", "y"));
    QCOMPARE(folder.readSettings(), QByteArray("A\r\n1\r\nB\r\n2\r\nC\r\ny\r\n"));
    // A key line that is the last line gets its value appended.
    folder.writeSettings("A\r\n1\r\nD");
    QVERIFY(WriteIniPar("D", "4"));
    QCOMPARE(folder.readSettings(), QByteArray("A\r\n1\r\nD\r\n4\r\n"));
    // No file at all: the file is made.
    QFile::remove(folder.file("VORNAWWW.ini"));
    QVERIFY(WriteIniPar("Lang", "10"));
    QCOMPARE(folder.readSettings(), QByteArray("Lang\r\n10\r\n"));
}

void TestSettings::readOnlyAfterWriteAndWritableAgain() {
    testsupport::TestFolder folder(false);
    QVERIFY(WriteIniPar("A", "1"));
    QVERIFY(platform::isReadOnly(SettingsFilePath()));
    QVERIFY(WriteIniPar("A", "2"));
    QVERIFY(platform::isReadOnly(SettingsFilePath()));
    QCOMPARE(ReadIniPar("A"), 2);
}

void TestSettings::garbageFilesDoNotCrash() {
    testsupport::TestFolder folder(false);
    QByteArray bin;
    for (int i = 0; i < 4096; ++i)
        bin.append(char(i * 37 % 256));
    folder.writeSettings(bin);
    QCOMPARE(ReadIniPar("Lang"), -1000);
    QVERIFY(ReadIniStrPar("Lang").isEmpty());
    QVERIFY(WriteIniPar("Width", "3"));
    // Every line comes back byte for byte, only its break made CR LF: no byte is read as something
    // else and written back longer.
    QByteArray expected;
    const QStringList lines = platform::closedLines(QString::fromLatin1(bin));
    for (const QString& line : lines)
        expected += line.toLatin1() + "\r\n";
    if (lines.size() % 2 != 0)
        expected += "\r\n";
    QCOMPARE(folder.readSettings(), expected + "Width\r\n3\r\n");
    QCOMPARE(ReadIniPar("Width"), 3);
}

void TestSettings::protectedSecretRoundTrip() {
    testsupport::TestFolder folder(false);
    const QString stored = platform::protectSecret("s3cret pass");
    QVERIFY(stored.startsWith(platform::kProtectedMarker));
    QVERIFY(!stored.contains("s3cret"));
    QCOMPARE(platform::unprotectSecret(stored), QString("s3cret pass"));
    // A clear-text value of an earlier installation is read as it is.
    QCOMPARE(platform::unprotectSecret("oldclear"), QString("oldclear"));
    QCOMPARE(platform::protectSecret(""), QString());
    // A damaged value gives nothing rather than garbage.
    QCOMPARE(platform::unprotectSecret(QString(platform::kProtectedMarker) + "AAAA"), QString());
}

void TestSettings::keyLineWithoutValueKeepsPairs_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected"); // after writing TIME, DATE and Lang
    QTest::newRow("only a key, cut after its line end")
        << QByteArray("Lang\r\n") << QByteArray("Lang\r\n5\r\nTIME\r\nt\r\nDATE\r\nd\r\n");
    QTest::newRow("cut before the line end")
        << QByteArray("A\r\n1\r\nLang") << QByteArray("A\r\n1\r\nLang\r\n5\r\nTIME\r\nt\r\nDATE\r\nd\r\n");
    QTest::newRow("another key is last")
        << QByteArray("Lang\r\n3\r\nFAR")
        << QByteArray("Lang\r\n5\r\nFAR\r\n\r\nTIME\r\nt\r\nDATE\r\nd\r\n");
}

void TestSettings::keyLineWithoutValueKeepsPairs() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    testsupport::TestFolder folder(false);
    folder.writeSettings(content);
    QVERIFY(WriteIniPar("TIME", "t"));
    QVERIFY(WriteIniPar("DATE", "d"));
    QVERIFY(WriteIniPar("Lang", "5"));
    QCOMPARE(folder.readSettings(), expected);
    QCOMPARE(ReadIniStrPar("TIME"), QString("t"));
    QCOMPARE(ReadIniStrPar("DATE"), QString("d"));
    QCOMPARE(ReadIniPar("Lang"), 5);
    // Writing the same keys again changes nothing: the file does not grow with every start.
    QVERIFY(WriteIniPar("TIME", "t"));
    QVERIFY(WriteIniPar("DATE", "d"));
    QCOMPARE(folder.readSettings(), expected);
}

void TestSettings::lineBreaksNeverReachTheFile_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("CR LF") << "Clinic\r\nStreet 1" << "Clinic Street 1";
    QTest::newRow("LF") << "/home/op/rep\norts/" << "/home/op/rep orts/";
    QTest::newRow("CR") << "proxy\rhost" << "proxy host";
    QTest::newRow("only breaks") << "\n\r\n\r" << "   ";
    QTest::newRow("break then a key name") << "x\nLang\n7" << "x Lang 7";
}

void TestSettings::lineBreaksNeverReachTheFile() {
    QFETCH(QString, value);
    QFETCH(QString, stored);
    testsupport::TestFolder folder(false);
    folder.writeSettings("Lang\r\n3\r\n");
    QVERIFY(WriteIniPar("HTML_path", value));
    QVERIFY(WriteIniPar("FAR", "1"));
    QCOMPARE(ReadIniStrPar("HTML_path"), stored);
    QCOMPARE(platform::storableLine(value), stored);
    QCOMPARE(ReadIniPar("FAR"), 1);
    QCOMPARE(ReadIniPar("Lang"), 3);
    QCOMPARE(settingsLineCount(), 6);
    QVERIFY(WriteIniPar("HTML_path", value)); // a second write replaces its one line
    QCOMPARE(settingsLineCount(), 6);
    // A key that no line can hold is refused and the file stays as it is.
    const QByteArray before = folder.readSettings();
    QVERIFY(!WriteIniPar("Lang\nFAR", "9"));
    QCOMPARE(folder.readSettings(), before);
}

namespace {
// Whether each of @p keys (each twice) reads the same from @p table when all are read together as
// when each is read alone.
bool togetherAsAlone(const platform::KeyValueTable& table, const QStringList& keys) {
    std::vector<QByteArray> utf8;
    for (const QString& k : keys + keys)
        utf8.push_back(k.toUtf8());
    std::vector<std::string_view> views;
    for (const QByteArray& k : utf8)
        views.push_back(platform::bytesView(k));
    const auto together = table.valuesBytes(views);
    for (size_t i = 0; i < views.size(); ++i)
        if (together[i] != table.valueBytes(views[i]))
            return false;
    return true;
}
} // namespace

void TestSettings::anyFileAnyWritesReadBack() {
    // Random files made of key names, line breaks of every kind, BOMs and bytes that are no UTF-8, then
    // random writes: after each write every key written reads back its last value, the file holds whole
    // pairs, and one batch of the same writes leaves the very same bytes.
    QRandomGenerator rng(20240518);
    const QList<QByteArray> pieces = {"Lang", "SIP", "IPar1", "\r", "\n", "\r\n", "\xEF\xBB\xBF",
                                      "\xFF", "\xC3", "7", "", " "};
    const QStringList keys = {"Lang", "SIP", "IPar1", "", " ", "7", QString(QChar(0xFEFF)) + "Lang",
                              QString(QChar(0xFFFD)), QString(QChar(0)), "IPar1" + QString(QChar(0)) + "x"};
    const QStringList values = {"1", "", "Lang", "a\r\nb", "\n", QString(QChar(0xFEFF)), "\xFF",
                                QString(QChar(0xD800)), "SIP\rIPar1", QString(200, QChar(0x4E2D))};
    testsupport::TestFolder folder(false);
    for (int round = 0; round < 60; ++round) {
        QByteArray content;
        for (int i = int(rng.bounded(12)); i > 0; --i)
            content += pieces.at(rng.bounded(int(pieces.size())));
        QList<QPair<QString, QString>> writes;
        for (int i = int(rng.bounded(1, 8)); i > 0; --i)
            writes << qMakePair(keys.at(rng.bounded(int(keys.size()))), values.at(rng.bounded(int(values.size()))));

        folder.writeSettings(content);
        QHash<QString, QString> last;
        for (const auto& [key, value] : writes) {
            QVERIFY(WriteIniPar(key, value));
            last[key] = platform::storableLine(value);
            QVERIFY2(settingsLineCount() % 2 == 0, content.toHex().constData());
            for (auto it = last.cbegin(); it != last.cend(); ++it)
                QVERIFY2(ReadIniStrPar(it.key()) == it.value(), content.toHex().constData());
        }
        const QByteArray oneByOne = folder.readSettings();

        // Reads of many keys at once, before any single read builds the index; then with values set.
        QVERIFY2(togetherAsAlone(platform::KeyValueTable(content), keys), content.toHex().constData());
        platform::KeyValueTable table(content);
        for (const auto& [key, value] : writes)
            QVERIFY(table.setValue(key, value));
        QVERIFY2(togetherAsAlone(table, keys), content.toHex().constData());

        folder.writeSettings(content);
        SettingsBatch batch;
        for (const auto& [key, value] : writes)
            QVERIFY(batch.WriteIniPar(key, value));
        QVERIFY(batch.commit());
        QVERIFY2(folder.readSettings() == oneByOne, content.toHex().constData());
    }
}

void TestSettings::killAtAnyPointOfASave_data() {
    QTest::addColumn<bool>("inPlace"); // the folder takes no new file: the file is written in place
    QTest::newRow("atomic replace") << false;
    QTest::newRow("in place") << true;
}

void TestSettings::killAtAnyPointOfASave() {
    // A save killed at points spread over its whole run, the file's other pairs (8 MB) kept: the next
    // start finds the earlier or the new content whole.
    QFETCH(bool, inPlace);
    testsupport::TestFolder folder(false);
    const QByteArray dir = QFile::encodeName(folder.path());
    const QByteArray foreign = foreignPairs(80000, 90);
    // The two contents differ in length early on, so that a torn file differs from both nearly all along.
    auto contentWith = [&](int which) {
        QByteArray c = "Lang\r\n7\r\nLogoStr0\r\n" + QByteArray(40 + which, char('a' + which)) + "\r\n" + foreign;
        return c;
    };
    const QByteArray sets[2] = {contentWith(0), contentWith(1)};
    folder.writeSettings(sets[0]);
    chmod(QFile::encodeName(SettingsFilePath()).constData(), 0666);
    if (inPlace)
        QCOMPARE(chmod(dir.constData(), 0555), 0);
    const QString journal = otherUsersJournal();
    // One save in a child, as the other user for the in-place case; it says on @p ready when it starts.
    auto startSave = [&](int which, int ready) {
        const pid_t child = fork();
        if (child == 0) {
            if (inPlace)
                becomeOtherUser(journal);
            if (write(ready, "x", 1) != 1)
                _exit(98);
            SettingsBatch batch;
            batch.WriteIniPar("LogoStr0", QString(40 + which, QLatin1Char('a' + which)));
            _exit(batch.commit() ? 0 : 1);
        }
        return child;
    };
    auto nextStart = [&] {
        // The next start reads the settings (and mends a save cut short), as the user who saved.
        return inChild(inPlace, [] { return ReadIniPar("Lang") == 7 ? 0 : 1; });
    };
    // The file's first bytes, where the two contents differ.
    auto head = [&] {
        QFile f(SettingsFilePath());
        return f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray();
    };
    // Kills the save @p killAfterUs after it starts, or, when @p fromFirstWrite, after its write
    // reached the file's first bytes.
    auto runOnce = [&](int which, qint64 killAfterUs, bool fromFirstWrite = false) {
        int fds[2];
        if (pipe(fds) != 0)
            return qint64(-1);
        QElapsedTimer t;
        const QByteArray headBefore = head();
        const pid_t child = startSave(which, fds[1]);
        char c = 0;
        const bool started = read(fds[0], &c, 1) == 1;
        t.start();
        close(fds[0]);
        close(fds[1]);
        if (fromFirstWrite) {
            auto ended = [&] {
                siginfo_t info{};
                return waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
            };
            while (t.elapsed() < 20000 && !ended() && head() == headBefore) {
            }
        }
        if (killAfterUs >= 0) {
            usleep(useconds_t(killAfterUs));
            kill(child, SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!started || (killAfterUs < 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)))
            return qint64(-1);
        return t.nsecsElapsed() / 1000;
    };
    // How long one whole save takes here, to spread the kills over it.
    const qint64 whole = runOnce(1, -1);
    QVERIFY(whole > 0);
    QCOMPARE(folder.readSettings(), sets[1]);
    int torn = 0, cameBack = 0, current = 1;
    // Points over the whole save, then, in place, points over its write, from its first byte on.
    constexpr int kPoints = 16;
    const QList<qint64> inWrite = {0, 20, 50, 100, 200, 300, 500, 700, 1000, 1500, 2000, 3000, 4000, 6000, 9000, 14000};
    for (int i = 0; i < kPoints + (inPlace ? inWrite.size() : 0); ++i) {
        const int which = 1 - current;
        QVERIFY(i < kPoints ? runOnce(which, whole * i / kPoints) >= 0 : runOnce(which, inWrite[i - kPoints], true) >= 0);
        const QByteArray left = folder.readSettings();
        if (left != sets[0] && left != sets[1])
            ++torn;
        QCOMPARE(nextStart(), 0);
        const QByteArray now = folder.readSettings();
        QVERIFY2(now == sets[0] || now == sets[1], qPrintable(QString("kill %1: %2 bytes").arg(i).arg(now.size())));
        if (now == sets[current] && left != now)
            ++cameBack;
        current = now == sets[0] ? 0 : 1;
    }
    if (inPlace) {
        // A save cut short, then someone else's whole save before the next start: that one stays.
        QVERIFY(runOnce(1 - current, 0, true) >= 0);
        const QByteArray others = "Lang\r\n7\r\nLogoStr0\r\nsomeone else\r\n";
        folder.writeSettings(others);
        QCOMPARE(nextStart(), 0);
        QCOMPARE(folder.readSettings(), others);
    }
    chmod(dir.constData(), 0755);
    // The kills did land inside the write: a torn file was left and taken back. An atomic replace
    // leaves none.
    if (inPlace)
        QVERIFY2(torn > 0 && cameBack > 0, qPrintable(QString("%1 torn, %2 taken back").arg(torn).arg(cameBack)));
    else
        QCOMPARE(torn, 0);
    QVERIFY(QDir(journal).entryList(QDir::Files).isEmpty());
}

void TestSettings::saveThatDoesNotFitKeepsEarlierContent_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("fullDisk"); // a full file system, else a file size limit (RLIMIT_FSIZE)
    QTest::newRow("atomic, size limit") << false << false;
    QTest::newRow("in place, size limit") << true << false;
    QTest::newRow("atomic, full disk") << false << true;
    QTest::newRow("in place, full disk") << true << true;
}

void TestSettings::saveThatDoesNotFitKeepsEarlierContent() {
    QFETCH(bool, inPlace);
    QFETCH(bool, fullDisk);
    testsupport::TestFolder folder(false);
    QCOMPARE(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    QString programDir = folder.path();
    // A small file system of its own, filled up: needs root and a kernel that lets it mount.
    const QString disk = folder.file("disk");
    bool mounted = false;
    if (fullDisk) {
        QVERIFY(QDir().mkdir(disk));
        mounted = geteuid() == 0 && mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=256k") == 0;
        if (!mounted)
            QSKIP("no small file system can be mounted here");
        programDir = disk;
        platform::setProgramFolder(disk);
    }
    auto cleanupDisk = qScopeGuard([&] {
        chmod(QFile::encodeName(programDir).constData(), 0755);
        if (mounted)
            umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
    });
    // 300 pairs of another program, about 15 KB, and the program's own growing by some 8 KB.
    const QByteArray old = "Lang\r\n10\r\n" + foreignPairs(300, 40);
    {
        QFile f(SettingsFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    QCOMPARE(chmod(QFile::encodeName(SettingsFilePath()).constData(), 0666), 0);
    if (fullDisk) {
        // The disk fills up after the file was read.
        QFile filler(disk + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    if (inPlace)
        QCOMPARE(chmod(QFile::encodeName(programDir).constData(), 0555), 0);
    struct stat before {};
    QCOMPARE(stat(QFile::encodeName(SettingsFilePath()).constData(), &before), 0);
    const qint64 limit = old.size() + 2048;
    const int rc = inChild(inPlace, [&] {
        testsupport::ScriptedDialogs dialogs;
        SettingsBatch batch;
        for (int i = 0; i < 4; ++i)
            batch.WriteIniPar(QString("LogoStr%1").arg(i), QString(2000, QLatin1Char('L')));
        if (!fullDisk) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{rlim_t(limit), rlim_t(limit)};
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
                return 10;
        }
        if (batch.commit())
            return 1;
        if (dialogs.asked.size() != 1 || dialogs.asked[0].kind != "warning" ||
            dialogs.asked[0].text != "The settings could not be saved: " + SettingsFilePath())
            return 2;
        return 0;
    });
    QCOMPARE(rc, 0);
    QFile f(SettingsFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    // On a full disk the room is missing before the first byte would change: the file is not touched.
    // (Under a size limit the room can be had, and the write cut short puts the earlier bytes back.)
    if (fullDisk) {
        struct stat after {};
        QCOMPARE(stat(QFile::encodeName(SettingsFilePath()).constData(), &after), 0);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
    // Nothing of the attempt is left beside it, and the next start has nothing to take back.
    QStringList left = QDir(programDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.removeAll("filler");
    QCOMPARE(left, QStringList{"VORNAWWW.ini"});
    QVERIFY(QDir(otherUsersJournal()).entryList(QDir::Files).isEmpty());
}

void TestSettings::everyUserWhoCouldSaveStillCan_data() {
    // The settings file as an administrator prepared it for several operators; the folder is root's
    // and takes no new file from them.
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("mode");
    QTest::newRow("0666 of the administrator") << 0u << 0u << 0666u;
    QTest::newRow("0664 with the operators' group") << 0u << uint(kOtherGroup) << 0664u;
    QTest::newRow("0644 of the operator") << uint(kOtherUser) << uint(kOtherGroup) << 0644u;
    QTest::newRow("0660 of the operator, the group's") << uint(kOtherUser) << uint(kOtherGroup) << 0660u;
}

void TestSettings::everyUserWhoCouldSaveStillCan() {
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(uint, mode);
    if (geteuid() != 0)
        QSKIP("needs a second user");
    testsupport::TestFolder folder(false);
    QCOMPARE(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    folder.writeSettings("Lang\r\n10\r\n");
    const QByteArray path = QFile::encodeName(SettingsFilePath());
    QCOMPARE(chown(path.constData(), owner, group), 0);
    QCOMPARE(chmod(path.constData(), mode), 0);
    // Marked read-only: the owner's write right goes, nobody else's.
    const mode_t marked = mode & ~mode_t(S_IWUSR);
    for (int round = 0; round < 2; ++round) {
        // Root first: it may write the folder, so its save replaces the file.
        testsupport::ScriptedDialogs dialogs;
        QVERIFY(WriteIniPar("Width", QString::number(900 + round)));
        QVERIFY(dialogs.asked.isEmpty());
        FileState st = stateOf(SettingsFilePath());
        QCOMPARE(st.uid, uid_t(owner));
        QCOMPARE(st.gid, gid_t(group));
        QCOMPARE(st.mode, marked);
        // Then the operator, who may not make a file in the folder.
        const int rc = asOtherUser([&] {
            testsupport::ScriptedDialogs inChild;
            return WriteIniPar("Height", QString::number(700 + round)) && inChild.asked.isEmpty() ? 0 : 1;
        });
        QCOMPARE(rc, 0);
        st = stateOf(SettingsFilePath());
        QCOMPARE(st.uid, uid_t(owner));
        QCOMPARE(st.gid, gid_t(group));
        QCOMPARE(st.mode, marked);
        QCOMPARE(ReadIniPar("Width"), 900 + round);
        QCOMPARE(ReadIniPar("Height"), 700 + round);
    }
}

void TestSettings::languageChangeKeepsEveryValue_data() {
    QTest::addColumn<int>("from"); // the file's Lang; 0 for none
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("bytes"); // of the values as an earlier installation wrote them
    QTest::addColumn<QString>("text");
    QTest::newRow("Russian to Chinese") << 1 << 16 << QByteArray("\xC8\xE2\xE0\xED\xEE\xE2") << QString::fromUtf8("Иванов");
    QTest::newRow("Chinese to English") << 16 << 10 << QByteArray("\xD6\xD0\xCE\xC4\xD2\xBD") << QString::fromUtf8("中文医");
    QTest::newRow("none to Czech") << 0 << 4 << QByteArray("Cr\xE8me Jos\xE9") << QString::fromUtf8("Crème José");
    QTest::newRow("Czech to Slovak, one code page") << 4 << 3 << QByteArray("\xC8" "esk\xE1") << QString::fromUtf8("Česká");
}

void TestSettings::languageChangeKeepsEveryValue() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    testsupport::TestFolder folder(false);
    // Values of the program and of other programs in the earlier installation's code page, and
    // values already in UTF-8, which keep their bytes.
    const QByteArray utf8 = QString::fromUtf8("Müller").toUtf8();
    const QByteArray old = (from ? "Lang\r\n" + QByteArray::number(from) + "\r\n" : QByteArray()) + "ProxyLogin\r\n" +
                           bytes + "\r\nHTML_path\r\n/home/" + bytes + "\r\nx" + bytes + "\r\n" + bytes +
                           "\r\nLogoStr0\r\n" + utf8 + "\r\n";
    folder.writeSettings(old);
    const QStringList keys = {"ProxyLogin", "HTML_path", "LogoStr0"};
    QStringList before;
    for (const QString& k : keys)
        before << ReadIniStrPar(k);
    QCOMPARE(before, QStringList({text, "/home/" + text, QString::fromUtf8("Müller")}));
    const QStringList linesBefore = platform::readKeyValueFile(SettingsFilePath())->lines;
    // The language menu stores the choice at once; the closing saves everything again.
    QVERIFY(WriteIniPar("Lang", QString::number(to)));
    for (const QString& k : keys)
        QCOMPARE(ReadIniStrPar(k), before[keys.indexOf(k)]);
    QVERIFY(WriteIniPar("Lang", QString::number(to)));
    QVERIFY(WriteIniPar("ProxyLogin", ReadIniStrPar("ProxyLogin")));
    QCOMPARE(ReadIniStrPar("ProxyLogin"), text);
    QCOMPARE(ReadIniStrPar("HTML_path"), "/home/" + text);
    // Every value line reads as it did; the key line of the other program keeps its bytes.
    const QByteArray now = folder.readSettings();
    const QStringList linesNow = platform::readKeyValueFile(SettingsFilePath())->lines;
    for (qsizetype i = 1; i < linesBefore.size(); i += 2)
        if (linesBefore[i - 1] != "Lang")
            QCOMPARE(linesNow.value(i), linesBefore[i]);
    QVERIFY(now.contains("\r\nx" + bytes + "\r\n"));
    // Written as UTF-8 where the code page changed, else left as they were.
    const bool samePage = qstrcmp(platform::legacyCodePage(from), platform::legacyCodePage(to)) == 0;
    QVERIFY(now.contains("HTML_path\r\n/home/" + (samePage ? bytes : text.toUtf8()) + "\r\n"));
    QVERIFY(now.contains("\r\n" + utf8 + "\r\n"));
}

void TestSettings::readingScopeSeesOwnCommitsOnly() {
    testsupport::TestFolder folder(false);
    folder.writeSettings("A\r\n1\r\nB\r\n2\r\n");
    {
        SettingsReadScope scope;
        QCOMPARE(ReadIniPar("A"), 1);
        SettingsBatch dropped;
        QVERIFY(dropped.WriteIniPar("A", "9"));
        QCOMPARE(ReadIniPar("A"), 1); // not committed
        SettingsBatch b;
        QVERIFY(b.WriteIniPar("B", "3"));
        QVERIFY(b.commit());
        QCOMPARE(ReadIniPar("B"), 3);
        QVERIFY(WriteIniPar("C", "4"));
        QCOMPARE(SettingsBatch().ReadIniPar("C"), 4);
        QCOMPARE(folder.readSettings(), QByteArray("A\r\n1\r\nB\r\n3\r\nC\r\n4\r\n"));
    }
    // After the scope the file is read anew.
    platform::setReadOnly(SettingsFilePath(), false);
    folder.writeSettings("A\r\n6\r\n");
    QCOMPARE(ReadIniPar("A"), 6);
    QCOMPARE(ReadIniPar("B"), -1000);
}

void TestSettings::onlyKeysNoLineCanHoldAreRefused() {
    testsupport::TestFolder folder(false);
    const char16_t high = 0xD83D, low = 0xDE00;
    const QList<QString> keys = {"Lang", "", " ", "a\rb", "a\nb", "\r\n", QString(QChar(0xFEFF)) + "Lang",
                                 QString(QChar(0xFFFD)), QString(QChar(0xFFFF)), QString(QChar(high)) + QChar(low),
                                 QString(QChar(high)), QString(QChar(low)), QString(QChar(low)) + QChar(high),
                                 "x" + QString(QChar(high)), QString(QChar(high)) + QChar(high) + QChar(low)};
    for (const QString& key : keys) {
        const bool storable = platform::storableLine(key) == key;
        QCOMPARE(platform::KeyValueTable().canStore(key), storable);
        QCOMPARE(WriteIniPar(key, "5"), storable);
        if (storable)
            QCOMPARE(ReadIniPar(key), 5);
    }
}


void TestSettings::earlierInstallationBytesReadInItsCodePageAndKept_data() {
    QTest::addColumn<int>("lang"); // the file's Lang line; 0 for none
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("no language: Western") << 0 << QByteArray("Klinik M\xFCller \xA9 2024") << QString::fromUtf8("Klinik Müller © 2024");
    QTest::newRow("German") << 7 << QByteArray("\xC4rztehaus") << QString::fromUtf8("Ärztehaus");
    QTest::newRow("Russian") << 1 << QByteArray("\xCA\xEB\xE8\xED\xE8\xEA\xE0 \xB9 5") << QString::fromUtf8("Клиника № 5");
    QTest::newRow("Bulgarian") << 15 << QByteArray("\xD1\xEE\xF4\xE8\xFF") << QString::fromUtf8("София");
    QTest::newRow("Czech") << 4 << QByteArray("Nemocnice \xC8" "esk\xE1") << QString::fromUtf8("Nemocnice Česká");
    QTest::newRow("Polish") << 11 << QByteArray("\xA3\xF3\x64\x9F") << QString::fromUtf8("Łódź");
    QTest::newRow("Serbian") << 21 << QByteArray("\x8A\x61\x62\x61\x63") << QString::fromUtf8("Šabac");
    QTest::newRow("Greek") << 24 << QByteArray("\xCA\xEB\xE9\xED\xE9\xEA\xDE") << QString::fromUtf8("Κλινική");
    QTest::newRow("Turkish") << 17 << QByteArray("\xDEi\xFEli") << QString::fromUtf8("Şişli");
    QTest::newRow("Vietnamese") << 18 << QByteArray("Vi\xEA\xF2t") << QString::fromUtf8("Vi\u00EA\u0323t");
    QTest::newRow("Chinese") << 16 << QByteArray("\xD6\xD0\xCE\xC4") << QString::fromUtf8("中文");
    QTest::newRow("Japanese") << 23 << QByteArray("\x93\xFA\x96\x7B") << QString::fromUtf8("日本");
    QTest::newRow("UTF-8 stays UTF-8") << 1 << QByteArray("M\xC3\xBCller") << QString::fromUtf8("Müller");
    // What a write cut short leaves: UTF-8 up to an incomplete last character.
    QTest::newRow("UTF-8 cut in a character") << 10 << QByteArray("\xD0\x98\xD0\xB2\xD0") << QString::fromUtf8("Ив\uFFFD");
    QTest::newRow("UTF-8 cut in a long character") << 1 << QByteArray("\xE4\xB8\xAD\xE6\x96") << QString::fromUtf8("中\uFFFD");
    QTest::newRow("ASCII then a lead byte: code page") << 10 << QByteArray("Jos\xE9") << QString::fromUtf8("José");
    QTest::newRow("no UTF-8 before the cut: code page") << 1 << QByteArray("\xC8\xE2\xD0") << QString::fromUtf8("ИвР");
}

void TestSettings::earlierInstallationBytesReadInItsCodePageAndKept() {
    QFETCH(int, lang);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    testsupport::TestFolder folder(false);
    // A file of an earlier installation: its own lines, and lines no part of this program writes.
    const QByteArray old = (lang ? "Lang\r\n" + QByteArray::number(lang) + "\r\n" : QByteArray()) +
                           "LogoStr0\r\n" + bytes + "\r\nv\xE9\r\n\xFF\xFE\x80\r\nLogoStr1\r\n\xC4rzte\r\n";
    folder.writeSettings(old);
    QCOMPARE(ReadIniStrPar("LogoStr0"), text);
    // A write elsewhere keeps every other byte as it was.
    QVERIFY(WriteIniPar("Width", "900"));
    QCOMPARE(folder.readSettings(), old + "Width\r\n900\r\n");
    QCOMPARE(ReadIniStrPar("LogoStr0"), text);
    // What the program writes is UTF-8, and reads back the same whatever the language.
    QVERIFY(WriteIniPar("LogoStr0", text));
    QByteArray now = old;
    now.replace("\r\n" + bytes + "\r\n", "\r\n" + text.toUtf8() + "\r\n");
    QCOMPARE(folder.readSettings(), now + "Width\r\n900\r\n");
    QCOMPARE(ReadIniStrPar("LogoStr0"), text);
    QVERIFY(WriteIniPar("Lang", "10"));
    QCOMPARE(ReadIniStrPar("LogoStr0"), text);
}

void TestSettings::folderThatRefusesNewFiles_data() {
    QTest::addColumn<int>("fileMode"); // of the settings file; -1 for none
    QTest::addColumn<bool>("saved");
    QTest::newRow("file writable") << 0666 << true;
    QTest::newRow("no file") << -1 << false;
    QTest::newRow("file of another user, read-only") << 0444 << false;
}

void TestSettings::folderThatRefusesNewFiles() {
    QFETCH(int, fileMode);
    QFETCH(bool, saved);
    if (fileMode == 0444 && geteuid() != 0)
        QSKIP("needs a file of another user");
    testsupport::TestFolder folder(false);
    const QByteArray old = "Lang\r\n3\r\nv\xE9\r\nx\r\nWidth\r\n" + QByteArray(70000, '9') + "\r\n";
    if (fileMode >= 0) {
        folder.writeSettings(old);
        QCOMPARE(chmod(QFile::encodeName(SettingsFilePath()).constData(), mode_t(fileMode)), 0);
    }
    // A program folder of an administrator: nobody else may make a file in it.
    QCOMPARE(chmod(QFile::encodeName(folder.path()).constData(), 0555), 0);
    const int failed = asOtherUser([&] {
        testsupport::ScriptedDialogs dialogs;
        SettingsBatch batch;
        batch.WriteIniPar("Lang", "5");
        batch.WriteIniPar("Width", "900"); // shorter: what is written in place is cut to its length
        if (batch.commit() != saved || WriteIniPar("Height", "700") != saved)
            return 1;
        if (saved)
            return dialogs.asked.isEmpty() && ReadIniPar("Lang") == 5 && ReadIniPar("Height") == 700 ? 0 : 2;
        // Said once, with the file it concerns, though both saves failed.
        if (dialogs.asked.size() != 1 || dialogs.asked[0].kind != "warning" ||
            dialogs.asked[0].text != "The settings could not be saved: " + SettingsFilePath())
            return 3;
        return 0;
    });
    QCOMPARE(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    QCOMPARE(failed, 0);
    if (saved) {
        QCOMPARE(folder.readSettings(), QByteArray("Lang\r\n5\r\nv\xE9\r\nx\r\nWidth\r\n900\r\nHeight\r\n700\r\n"));
    } else if (fileMode >= 0) {
        QCOMPARE(folder.readSettings(), old);
    } else {
        QVERIFY(!QFile::exists(SettingsFilePath()));
    }
}

namespace {
// From now on, system call @p nr fails with @p err in this process, or with @p err 0 ends the process
// where it makes the call. Only in a child process.
void trapSyscall(long nr, int err) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(nr), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, err ? SECCOMP_RET_ERRNO | __u32(err) : SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{sizeof filter / sizeof filter[0], filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
        _exit(97);
}

// Ends this process once it has written @p bytes into any file, as a kill at that moment would; with
// @p failInstead the write fails instead.
void endAfterWriting(qint64 bytes, bool failInstead = false) {
    const rlimit none{0, 0};
    const rlimit lim{rlim_t(bytes), rlim_t(bytes)};
    if (failInstead)
        signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_CORE, &none) != 0 || setrlimit(RLIMIT_FSIZE, &lim) != 0)
        _exit(96);
}

// A settings file of 3,980 bytes in a folder that takes no new file: the other user's saves write it
// in place. The save changes the value at its start and adds `LogoStr0`: 8,212 bytes. With @p linked
// the program folder holds a link to it.
struct InPlaceSettings {
    testsupport::TestFolder folder{false};
    QString fileFolder;
    QByteArray old;
    const QString first = QString(3980 - 18, QLatin1Char('b'));
    const QString logo = QString(4220, QLatin1Char('n'));
    QByteArray fresh;

    explicit InPlaceSettings(bool linked = false) : fileFolder(folder.path()) {
        const QByteArray head = "Lang\r\n7\r\nXPar1\r\n";
        old = head + QByteArray(3980 - head.size() - 2, 'a') + "\r\n";
        fresh = head + first.toLatin1() + "\r\nLogoStr0\r\n" + logo.toLatin1() + "\r\n";
        if (linked) {
            fileFolder = folder.file("real");
            QDir().mkdir(fileFolder);
            QFile::link(fileFolder + "/VORNAWWW.ini", SettingsFilePath());
        }
        folder.writeSettings(old);
        chmod(QFile::encodeName(SettingsFilePath()).constData(), 0666);
        (void)otherUsersJournal();
        chmod(QFile::encodeName(fileFolder).constData(), 0555);
        chmod(QFile::encodeName(folder.path()).constData(), 0555);
    }
    ~InPlaceSettings() {
        chmod(QFile::encodeName(fileFolder).constData(), 0755);
        chmod(QFile::encodeName(folder.path()).constData(), 0755);
    }
    // The other user's save, @p before run first in its process. Its exit code, 0 when saved, -1 when
    // the process was ended.
    int save(const std::function<void()>& before = {}) const {
        return inChild(true, [&] {
            testsupport::ScriptedDialogs dialogs;
            if (before)
                before();
            SettingsBatch batch;
            batch.WriteIniPar("XPar1", first);
            batch.WriteIniPar("LogoStr0", logo);
            return batch.commit() ? 0 : 1;
        });
    }
    // The other user's next start, as far as it reads the settings.
    int start(const std::function<void()>& before = {}) const {
        return inChild(true, [&] {
            if (before)
                before();
            return ReadIniPar("Lang") == 7 ? 0 : 1;
        });
    }
    // A save cut short after 8,192 bytes of the new content: a torn file and its copy.
    bool cutShort() const {
        return save([] { endAfterWriting(8192); }) == -1 && now() == fresh.left(8192);
    }
    QByteArray now() const { return folder.readSettings(); }
    QStringList copies() const { return QDir(otherUsersJournal()).entryList(QDir::Files); }
};
} // namespace

void TestSettings::cutShortSaveTakenBack_data() {
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("then"); // what happens before the start that finds the file
    QTest::newRow("save cut short") << false << "";
    QTest::newRow("save cut short, file behind a link") << true << "";
    QTest::newRow("recovery ended before its cut") << false << "recovery";
    QTest::newRow("put-back of a failed write ended before its cut") << false << "put-back";
    QTest::newRow("someone else's whole save of a size between") << false << "other";
    QTest::newRow("copy kept by the earlier version of the program") << false << "earlier copy";
    QTest::newRow("a reader holds the file's lock meanwhile") << false << "locked";
}

void TestSettings::cutShortSaveTakenBack() {
    // A save that grows the file, cut short; what a later start finds is the earlier or the new
    // content whole, or what someone else saved since.
    QFETCH(bool, linked);
    QFETCH(QString, then);
    if (geteuid() != 0)
        QSKIP("needs a second user");
    InPlaceSettings s(linked);
    QByteArray expected = s.old;
    if (then == "put-back") {
        // The write fails at 8,192 bytes; the put-back of the earlier bytes ends before it cuts the
        // file to their length.
        QCOMPARE(s.save([] {
            endAfterWriting(8192, true);
            trapSyscall(SYS_ftruncate, 0);
        }), -1);
        QCOMPARE(s.now(), s.old + s.fresh.mid(s.old.size(), 8192 - s.old.size()));
    } else {
        QVERIFY(s.cutShort());
    }
    if (then == "earlier copy") {
        // The same copy as the earlier version wrote it: digests of whole blocks of the new content.
        const QStringList copies = s.copies();
        QCOMPARE(copies.size(), 1);
        QFile copy(otherUsersJournal() + "/" + copies[0]);
        QVERIFY(copy.open(QIODevice::ReadWrite));
        const QByteArray path = copy.readAll().split('\n').value(1);
        QByteArray body;
        for (qsizetype at = 0; at < s.fresh.size(); at += 4096)
            body += QCryptographicHash::hash(s.fresh.mid(at, 4096), QCryptographicHash::Sha256).toHex();
        body += s.old;
        const QByteArray written = "VORNA save journal 1\n" + path + "\n" + QByteArray::number(s.old.size()) + " " +
                                   QByteArray::number(s.fresh.size()) + " " +
                                   QCryptographicHash::hash(s.fresh, QCryptographicHash::Sha256).toHex() + " " +
                                   QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + "\n" + body;
        QVERIFY(copy.resize(0));
        QVERIFY(copy.seek(0));
        QCOMPARE(copy.write(written), written.size());
    }
    if (then == "locked") {
        // The recovery cannot have the lock; the start reads the earlier content all the same.
        Fd reader(open(QFile::encodeName(SettingsFilePath()).constData(), O_RDONLY));
        QCOMPARE(flock(reader.get(), LOCK_EX), 0);
        QCOMPARE(inChild(true, [&] { return ReadIniStrPar("XPar1") == QString(3962, QLatin1Char('a')) ? 0 : 1; }), 0);
        QCOMPARE(s.now(), s.fresh.left(8192));
    }
    if (then == "recovery") {
        QCOMPARE(s.start([] { trapSyscall(SYS_ftruncate, 0); }), -1);
        QCOMPARE(s.now(), s.old + s.fresh.mid(s.old.size(), 8192 - s.old.size()));
    } else if (then == "other") {
        // Another program added pairs: the earlier content and more, 8,192 bytes.
        expected = s.old + "XPar2\r\n";
        expected += QByteArray(8192 - expected.size() - 2, 'o') + "\r\n";
        s.folder.writeSettings(expected);
    }
    QCOMPARE(s.start(), 0);
    QCOMPARE(s.now(), expected);
    QVERIFY(s.copies().isEmpty());
    if (linked)
        QVERIFY(QFileInfo(SettingsFilePath()).isSymLink());
    // And the next save goes through whole.
    QCOMPARE(s.save(), 0);
    if (then != "other")
        QCOMPARE(s.now(), s.fresh);
}

void TestSettings::recoveryWaitsForARunningSave() {
    // A start while another instance is in the middle of an in-place save (it holds the file's lock, its
    // copy is there, the file is half written) takes nothing back: the save ends whole.
    if (geteuid() != 0)
        QSKIP("needs a second user");
    InPlaceSettings s;
    QVERIFY(s.cutShort());
    Fd saving(open(QFile::encodeName(SettingsFilePath()).constData(), O_RDWR));
    QVERIFY(saving.valid());
    QCOMPARE(flock(saving.get(), LOCK_EX), 0);
    int ready[2];
    QCOMPARE(pipe(ready), 0);
    const QString journal = otherUsersJournal();
    const pid_t starting = fork();
    if (starting == 0) {
        close(saving.release()); // the lock is the other instance's, not this one's
        becomeOtherUser(journal);
        if (write(ready[1], "x", 1) != 1)
            _exit(98);
        _exit(ReadIniStrPar("LogoStr0") == s.logo ? 0 : 1);
    }
    char c = 0;
    QCOMPARE(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    QThread::msleep(300);
    // The save goes on: the rest of its content, then its copy goes and the lock with it.
    const QByteArray rest = s.fresh.mid(8192);
    QCOMPARE(pwrite(saving.get(), rest.constData(), size_t(rest.size()), 8192), ssize_t(rest.size()));
    for (const QString& copy : s.copies())
        QVERIFY(QFile::remove(journal + "/" + copy));
    saving = Fd();
    int status = 0;
    QCOMPARE(waitpid(starting, &status, 0), starting);
    QCOMPARE(s.now(), s.fresh);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // it read the content once the save was through
}

void TestSettings::noLockNoInPlaceWrite() {
    // Where the file system refuses locks: the start keeps the copy of a save cut short and its own
    // save writes nothing in place; a later start with locks takes the earlier content back.
    if (geteuid() != 0)
        QSKIP("needs a second user");
    InPlaceSettings s;
    QVERIFY(s.cutShort());
    const QStringList copies = s.copies();
    QCOMPARE(copies.size(), 1);
    const int rc = inChild(true, [&] {
        trapSyscall(SYS_flock, ENOLCK);
        testsupport::ScriptedDialogs dialogs;
        SettingsBatch batch;
        batch.WriteIniPar("Width", "900");
        if (batch.commit())
            return 1;
        return dialogs.asked.size() == 1 && dialogs.asked[0].text == "The settings could not be saved: " + SettingsFilePath()
                   ? 0
                   : 2;
    });
    QCOMPARE(rc, 0);
    QCOMPARE(s.now(), s.fresh.left(8192));
    QCOMPARE(s.copies(), copies);
    QCOMPARE(s.start(), 0);
    QCOMPARE(s.now(), s.old);
    QVERIFY(s.copies().isEmpty());
}

void TestSettings::readersSeeOnlyWholeVersions() {
    // Two instances saving in place over and over, and a third reading as a start does: every reading
    // is one whole version (all sixteen values of one saver), 640 KB each.
    if (geteuid() != 0)
        QSKIP("needs a second user");
    InPlaceSettings s;
    auto version = [](char letter) {
        std::vector<std::pair<QString, QString>> pairs;
        for (int k = 1; k <= 16; ++k)
            pairs.emplace_back(QString("XPar%1").arg(k), QString(40000, QLatin1Char(letter)));
        return pairs;
    };
    s.folder.writeSettings({});
    {
        SettingsBatch batch;
        for (const auto& [k, v] : version('a'))
            batch.WriteIniPar(k, v);
        QVERIFY(batch.commit());
    }
    chmod(QFile::encodeName(SettingsFilePath()).constData(), 0666);
    const QString journal = otherUsersJournal();
    // The savers go on until the reader has done its readings (the pipe closes), however busy the
    // machine is; two minutes at most.
    int reading[2];
    QCOMPARE(pipe2(reading, O_CLOEXEC), 0);
    QList<pid_t> savers;
    for (const char letter : {'b', 'c'}) {
        const pid_t child = fork();
        if (child == 0) {
            ::close(reading[1]);
            becomeOtherUser(journal);
            const auto readerDone = [&] {
                pollfd p{reading[0], POLLIN, 0};
                return ::poll(&p, 1, 0) > 0;
            };
            QElapsedTimer t;
            t.start();
            for (int i = 0; !readerDone() && t.elapsed() < 120000; ++i) {
                SettingsBatch batch;
                for (const auto& [k, v] : version(i % 2 ? letter : 'a'))
                    batch.WriteIniPar(k, v);
                if (!batch.commit())
                    _exit(1);
            }
            _exit(0);
        }
        savers << child;
    }
    ::close(reading[0]);
    int readings = 0, mixed = 0;
    QElapsedTimer t;
    t.start();
    while ((t.elapsed() < 3500 || readings <= 100) && t.elapsed() < 110000) {
        SettingsBatch batch;
        const QString first = batch.ReadIniStrPar("XPar1");
        ++readings;
        for (int k = 1; k <= 16; ++k) {
            const QString v = batch.ReadIniStrPar(QString("XPar%1").arg(k));
            if (v != first || v.size() != 40000 || v.count(v.front()) != 40000) {
                ++mixed;
                break;
            }
        }
    }
    ::close(reading[1]);
    for (const pid_t child : savers) {
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    QVERIFY2(mixed == 0, qPrintable(QString("%1 of %2 readings mixed").arg(mixed).arg(readings)));
    QVERIFY(readings > 100);
}

namespace {
QByteArray hexDigest(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

// A copy in the format of an in-place save of @p path whose "earlier content" is @p earlier (as long as
// @p current) and whose new content would match @p current: a start taking it puts @p earlier in place.
QByteArray forgedCopy(const QString& path, const QByteArray& current, const QByteArray& earlier) {
    const QByteArray body = hexDigest(current) + earlier;
    return "VORNA save journal 2\n" + QFile::encodeName(path) + "\n" + QByteArray::number(earlier.size()) + " " +
           QByteArray::number(current.size()) + " " + QByteArray(64, '0') + " " + hexDigest(body) + "\n" + body;
}
QString copyName(const QString& path) {
    return "settings-" + QString::fromLatin1(hexDigest(QFile::encodeName(path)).left(24)) + ".saving";
}
} // namespace

void TestSettings::copiesOnlyWhereOnlyThisUserWrites_data() {
    // The folder of the copies of the other user's in-place saves.
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("made"); // else missing, in a home of root's with that mode
    QTest::newRow("root's, anyone may write") << 0u << 01777u << true;
    QTest::newRow("its own, anyone may write") << uint(kOtherUser) << 0777u << true;
    QTest::newRow("its own, the group may write") << uint(kOtherUser) << 0770u << true;
    QTest::newRow("missing, in root's home anyone may write") << 0u << 0777u << false;
}

void TestSettings::copiesOnlyWhereOnlyThisUserWrites() {
    // An in-place save writes no copy where someone else may change it: it fails with the warning,
    // and the file keeps its content and its rights.
    QFETCH(uint, owner);
    QFETCH(uint, mode);
    QFETCH(bool, made);
    if (geteuid() != 0)
        QSKIP("needs a second user");
    InPlaceSettings s;
    const QByteArray file = QFile::encodeName(SettingsFilePath());
    QCOMPARE(chown(file.constData(), kOtherUser, kOtherGroup), 0);
    QCOMPARE(chmod(file.constData(), 0644), 0);
    QTemporaryDir home;
    const QString copies = made ? home.path() + "/copies" : home.path() + "/.config/VORNA_WWW";
    QCOMPARE(chmod(QFile::encodeName(home.path()).constData(), mode_t(made ? 0755 : mode)), 0);
    if (made) {
        QVERIFY(QDir().mkdir(copies));
        QCOMPARE(chown(QFile::encodeName(copies).constData(), owner, owner ? kOtherGroup : 0), 0);
        QCOMPARE(chmod(QFile::encodeName(copies).constData(), mode_t(mode)), 0);
    }
    const int rc = inChild(true, [&] {
        platform::setSaveJournalFolder(copies);
        testsupport::ScriptedDialogs dialogs;
        SettingsBatch batch;
        batch.WriteIniPar("LogoStr0", "x");
        return !batch.commit() && dialogs.asked.size() == 1 && dialogs.asked[0].kind == "warning" ? 0 : 1;
    });
    QCOMPARE(rc, 0);
    QCOMPARE(s.now(), s.old);
    QCOMPARE(stateOf(SettingsFilePath()).mode, mode_t(0644));
    QCOMPARE(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(made || !QFileInfo::exists(home.path() + "/.config"));
}

void TestSettings::recoveryTakesOnlyThisUsersOwnCopy_data() {
    // A copy that says the file was torn by a save of root's: its "earlier content" points the proxy
    // elsewhere. Where it lies decides whether root's start takes it.
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<uint>("folderMode");
    QTest::addColumn<uint>("copyOwner");
    QTest::addColumn<uint>("copyMode");
    QTest::addColumn<bool>("taken");
    QTest::newRow("in the home of another user") << uint(kOtherUser) << 0700u << uint(kOtherUser) << 0600u << false;
    QTest::newRow("root's folder, anyone may write") << 0u << 0777u << 0u << 0600u << false;
    QTest::newRow("root's folder, the group may write") << 0u << 0770u << 0u << 0600u << false;
    QTest::newRow("a copy of another user") << 0u << 0700u << uint(kOtherUser) << 0600u << false;
    QTest::newRow("root's copy, anyone may write") << 0u << 0700u << 0u << 0666u << false;
    QTest::newRow("root's alone") << 0u << 0700u << 0u << 0600u << true;
}

void TestSettings::recoveryTakesOnlyThisUsersOwnCopy() {
    QFETCH(uint, folderOwner);
    QFETCH(uint, folderMode);
    QFETCH(uint, copyOwner);
    QFETCH(uint, copyMode);
    QFETCH(bool, taken);
    if (geteuid() != 0)
        QSKIP("needs a second user");
    testsupport::TestFolder folder(false);
    const QByteArray current = "Lang\r\n10\r\nProxyServer\r\n\r\nProxyPort\r\n\r\n";
    const QByteArray earlier = "Lang\r\n10\r\nProxyServer\r\nattacker.example\r\nProxyPort\r\n3128\r\n";
    // The current file as long as the earlier content: a pair of another program makes up the rest.
    const QByteArray padded = current + "XPar1\r\n" + QByteArray(earlier.size() - current.size() - 9, 'p') + "\r\n";
    folder.writeSettings(padded);
    QCOMPARE(chmod(QFile::encodeName(SettingsFilePath()).constData(), 0644), 0);
    // Root started with HOME at that home: the copies are looked for in its configuration folder.
    QTemporaryDir home;
    QCOMPARE(chown(QFile::encodeName(home.path()).constData(), folderOwner, 0), 0);
    const QString copies = home.path() + "/.config/VORNA_WWW";
    QVERIFY(QDir().mkpath(copies));
    for (const QString& d : {home.path() + "/.config", copies}) {
        QCOMPARE(chown(QFile::encodeName(d).constData(), folderOwner, 0), 0);
        QCOMPARE(chmod(QFile::encodeName(d).constData(), mode_t(folderMode)), 0);
    }
    const QString copy = copies + "/" + copyName(SettingsFilePath());
    {
        QFile f(copy);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(forgedCopy(SettingsFilePath(), padded, earlier));
    }
    QCOMPARE(chown(QFile::encodeName(copy).constData(), copyOwner, 0), 0);
    QCOMPARE(chmod(QFile::encodeName(copy).constData(), mode_t(copyMode)), 0);
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    platform::setSaveJournalFolder(QString());
    auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (!oldConfig.isNull())
            qputenv("XDG_CONFIG_HOME", oldConfig);
        platform::setSaveJournalFolder(folder.path() + "/.journal");
    });
    QCOMPARE(platform::saveJournalFolder(), copies);
    const QString proxy = ReadIniStrPar("ProxyServer");
    QCOMPARE(proxy, taken ? QString("attacker.example") : QString());
    QCOMPARE(folder.readSettings(), taken ? earlier : padded);
    QCOMPARE(QFile::exists(copy), !taken);
}

void TestSettings::linkInPlaceOfTheFile_data() {
    // VORNAWWW.ini a link to a file only root may read and write; the links' owners on the way.
    QTest::addColumn<QList<uint>>("owners");
    QTest::addColumn<bool>("followed");
    QTest::newRow("root's link") << QList<uint>{0u} << true;
    QTest::newRow("another user's link") << QList<uint>{uint(kOtherUser)} << false;
    QTest::newRow("root's link to another user's link") << QList<uint>{0u, uint(kOtherUser)} << false;
}

void TestSettings::linkInPlaceOfTheFile() {
    QFETCH(QList<uint>, owners);
    QFETCH(bool, followed);
    if (geteuid() != 0)
        QSKIP("needs a second user");
    testsupport::TestFolder folder(false);
    const QString target = folder.file("root-only");
    const QByteArray before = "Lang\n3\n";
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    QCOMPARE(chmod(QFile::encodeName(target).constData(), 0600), 0);
    // The chain from the settings file to the target, the first link first.
    QString next = target;
    for (qsizetype i = owners.size() - 1; i >= 0; --i) {
        const QString link = i == 0 ? SettingsFilePath() : folder.file(QString("link%1").arg(i));
        QVERIFY(QFile::link(next, link));
        QCOMPARE(lchown(QFile::encodeName(link).constData(), owners[i], owners[i] ? kOtherGroup : 0), 0);
        next = link;
    }
    // A start of its own: the warning is said once a run.
    const int rc = inChild(false, [&] {
        testsupport::ScriptedDialogs dialogs;
        if (WriteIniPar("Lang", "5") != followed)
            return 1;
        const QStringList warned = dialogs.texts();
        return warned == (followed ? QStringList() : QStringList{"The settings could not be saved: " + SettingsFilePath()}) ? 0 : 2;
    });
    QCOMPARE(rc, 0);
    QVERIFY(QFileInfo(SettingsFilePath()).isSymLink());
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), followed ? QByteArray("Lang\r\n5\r\n") : before);
    QCOMPARE(stateOf(target).mode, mode_t(followed ? 0400 : 0600));
}

void TestSettings::killedReplacingSavesLeaveNothingBehind() {
    // Replacing saves ended before their new file took its place leave hidden files beside it; the next
    // complete save removes them, but not a link of that naming nor the file of a save on its way.
    testsupport::TestFolder folder(false);
    folder.writeSettings("Lang\r\n1\r\n");
    for (int i = 0; i < 5; ++i)
        QCOMPARE(inChild(false, [] {
            trapSyscall(SYS_fsync, 0);
            return WriteIniPar("Width", "9") ? 0 : 1;
        }), -1);
    auto leftovers = [&] {
        QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        return names.filter(QRegularExpression("^\\.VORNAWWW\\.ini\\."));
    };
    QCOMPARE(leftovers().size(), 5);
    const QString outside = folder.file("outside");
    {
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    QVERIFY(QFile::link(outside, folder.file(".VORNAWWW.ini.zz")));
    Fd onItsWay(open(QFile::encodeName(folder.file(".VORNAWWW.ini.yy")).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    QVERIFY(onItsWay.valid());
    QCOMPARE(flock(onItsWay.get(), LOCK_EX), 0);
    QVERIFY(WriteIniPar("Width", "1"));
    QCOMPARE(leftovers(), (QStringList{".VORNAWWW.ini.yy", ".VORNAWWW.ini.zz"}));
    QFile f(outside);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep"));
    QCOMPARE(folder.readSettings(), QByteArray("Lang\r\n1\r\nWidth\r\n1\r\n"));
}

namespace {
// Runs @p work in a child of this user that is ended after 20 s: a read that waits on something
// outside ends the test instead of holding it.
int withinLimit(const std::function<int()>& work) {
    return inChild(false, [&] {
        alarm(20);
        return work();
    });
}

// A start's reading and its first save where the file could not be read: defaults, no write taken,
// and the warning once.
int startReadsNothingSavesNothing() {
    testsupport::ScriptedDialogs dialogs;
    if (ReadIniPar("Lang") != -1000 || !ReadIniStrPar("SIP").isEmpty())
        return 1;
    SettingsBatch batch;
    if (batch.readable() || batch.WriteIniPar("Width", "900") || batch.commit())
        return 2;
    return dialogs.texts() == QStringList{"The settings could not be saved: " + SettingsFilePath()} ? 0 : 3;
}
} // namespace

void TestSettings::noRegularFileAtTheName_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << "pipe";
    QTest::newRow("own link to a pipe") << "link to pipe";
    QTest::newRow("folder") << "folder";
    QTest::newRow("sparse file of 4 TiB") << "4 TiB";
}

void TestSettings::noRegularFileAtTheName() {
    // Refused at once like a damaged file, never waited on nor read whole; what lies there stays.
    QFETCH(QString, kind);
    testsupport::TestFolder folder(false);
    const QByteArray name = QFile::encodeName(SettingsFilePath());
    const QByteArray pipe = QFile::encodeName(kind == "pipe" ? SettingsFilePath() : folder.file("pipe"));
    if (kind.contains("pipe"))
        QCOMPARE(mkfifo(pipe.constData(), 0644), 0);
    if (kind == "link to pipe")
        QCOMPARE(symlink(pipe.constData(), name.constData()), 0);
    if (kind == "folder")
        QVERIFY(QDir().mkdir(SettingsFilePath()));
    const qint64 huge = qint64(4) << 40;
    if (kind == "4 TiB") {
        folder.writeSettings("Lang\r\n1\r\n");
        QVERIFY(QFile::resize(SettingsFilePath(), huge));
    }
    QCOMPARE(withinLimit(startReadsNothingSavesNothing), 0);
    struct stat st {};
    QCOMPARE(lstat(name.constData(), &st), 0);
    if (kind == "pipe")
        QVERIFY(S_ISFIFO(st.st_mode));
    else if (kind == "link to pipe")
        QVERIFY(S_ISLNK(st.st_mode));
    else if (kind == "folder")
        QVERIFY(S_ISDIR(st.st_mode));
    else
        QCOMPARE(qint64(st.st_size), huge);
    // The installation file is read the same way: its defaults, and why.
    QCOMPARE(rename(name.constData(), QFile::encodeName(folder.file("VORNA_install.ini")).constData()), 0);
    platform::reloadInstallSettings();
    QCOMPARE(withinLimit([] {
        return platform::installSetting("DeviceBackend") == "real" &&
                       platform::installFileProblem().startsWith("The installation file " +
                                                                 platform::programFile("VORNA_install.ini") +
                                                                 " cannot be read: ")
                   ? 0
                   : 1;
    }), 0);
    platform::reloadInstallSettings();
}

void TestSettings::lockOfAReaderKeepsNoStartFromTheSettings_data() {
    // Anyone who may read the file may lock it, for as long as they like.
    QTest::addColumn<bool>("otherUser");
    QTest::addColumn<int>("lock");
    QTest::newRow("exclusive lock of another process") << false << int(LOCK_EX);
    QTest::newRow("exclusive lock of another user") << true << int(LOCK_EX);
}

void TestSettings::lockOfAReaderKeepsNoStartFromTheSettings() {
    QFETCH(bool, otherUser);
    QFETCH(int, lock);
    if (otherUser && geteuid() != 0)
        QSKIP("needs a second user");
    testsupport::TestFolder folder(false);
    const QByteArray content = "Lang\r\n1\r\nSIP\r\nsrv.example\r\nSP\r\n8443\r\nProxyServer\r\nproxy.example\r\n";
    folder.writeSettings(content);
    QCOMPARE(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    QCOMPARE(chmod(QFile::encodeName(SettingsFilePath()).constData(), 0644), 0);
    int locked[2], done[2];
    QCOMPARE(pipe(locked), 0);
    QCOMPARE(pipe(done), 0);
    const QString journal = otherUsersJournal();
    const pid_t holder = fork();
    if (holder == 0) {
        if (otherUser)
            becomeOtherUser(journal);
        Fd f(open(QFile::encodeName(SettingsFilePath()).constData(), O_RDONLY));
        if (!f.valid() || flock(f.get(), lock) != 0 || write(locked[1], "x", 1) != 1)
            _exit(1);
        char c = 0;
        close(done[1]);
        (void)!read(done[0], &c, 1); // held until the test is through
        _exit(0);
    }
    close(locked[1]);
    close(done[0]);
    char c = 0;
    QCOMPARE(read(locked[0], &c, 1), 1);
    const int rc = withinLimit([] {
        testsupport::ScriptedDialogs dialogs;
        SettingsBatch start;
        if (!start.readable() || start.ReadIniPar("Lang") != 1 || start.ReadIniStrPar("SP") != "8443")
            return 1;
        // The save that follows keeps what was read.
        if (!WriteIniPar("ProxyServer", "proxy.changed"))
            return 2;
        return dialogs.asked.isEmpty() ? 0 : 3;
    });
    close(done[1]);
    int status = 0;
    QCOMPARE(waitpid(holder, &status, 0), holder);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(rc, 0);
    QCOMPARE(folder.readSettings(), QByteArray("Lang\r\n1\r\nSIP\r\nsrv.example\r\nSP\r\n8443\r\nProxyServer\r\nproxy.changed\r\n"));
}

void TestSettings::copyWhoseSizesNoSaveLeavesIsDropped_data() {
    // A copy of this user's for the file, whole by its own digest, whose sizes no save cut short
    // could leave the file with (it holds 19 bytes): dropped at once, the file read as it is.
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<int>("earlierSize");
    QTest::newRow("new size 2^40") << (qint64(1) << 40) << 10;
    QTest::newRow("file longer than both sizes") << qint64(12) << 10;
    QTest::newRow("file shorter than both sizes") << qint64(30) << 25;
}

void TestSettings::copyWhoseSizesNoSaveLeavesIsDropped() {
    QFETCH(qint64, newSize);
    QFETCH(int, earlierSize);
    testsupport::TestFolder folder(false);
    const QByteArray current = "Lang\r\n1\r\nSP\r\n8443\r\n";
    folder.writeSettings(current);
    const QByteArray earlier = QByteArray("Lang\r\n7\r\n").leftJustified(earlierSize, 'x', true);
    const QByteArray body = QByteArray(64, '0') + earlier;
    const QByteArray copy = "VORNA save journal 2\n" + QFile::encodeName(SettingsFilePath()) + "\n" +
                            QByteArray::number(earlier.size()) + " " + QByteArray::number(newSize) + " " +
                            QByteArray(64, '0') + " " + hexDigest(body) + "\n" + body;
    QVERIFY(QDir().mkpath(platform::saveJournalFolder()));
    QCOMPARE(chmod(QFile::encodeName(platform::saveJournalFolder()).constData(), 0700), 0);
    const QString copyFile = platform::saveJournalFolder() + "/" + copyName(SettingsFilePath());
    {
        QFile f(copyFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(copy), copy.size());
    }
    QCOMPARE(chmod(QFile::encodeName(copyFile).constData(), 0600), 0);
    QCOMPARE(withinLimit([] { return ReadIniPar("Lang") == 1 && ReadIniPar("SP") == 8443 ? 0 : 1; }), 0);
    QCOMPARE(folder.readSettings(), current);
    QVERIFY(!QFile::exists(copyFile));
}

void TestSettings::linkSwappedWhileRootSaves() {
    // Root's link leads into a folder another user may write; that user swaps the file there with a
    // link of its own to root's file, over and over. Root's saves write the file or refuse, never
    // root's file.
    if (geteuid() != 0)
        QSKIP("needs a second user");
    testsupport::TestFolder folder(false);
    const QString victim = folder.file("root-only");
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("root secret\n");
    }
    QCOMPARE(chmod(QFile::encodeName(victim).constData(), 0600), 0);
    QCOMPARE(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    const QString shared = folder.file("shared");
    QVERIFY(QDir().mkdir(shared));
    QCOMPARE(chown(QFile::encodeName(shared).constData(), kOtherUser, kOtherGroup), 0);
    {
        QFile f(shared + "/VORNAWWW.ini");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Lang\r\n1\r\n");
    }
    QVERIFY(QFile::link(victim, shared + "/swap"));
    QCOMPARE(lchown(QFile::encodeName(shared + "/swap").constData(), kOtherUser, kOtherGroup), 0);
    QVERIFY(QFile::link(shared + "/VORNAWWW.ini", SettingsFilePath()));
    const QString journal = otherUsersJournal();
    const QByteArray dir = QFile::encodeName(shared);
    const QByteArray victimName = QFile::encodeName(victim);
    const pid_t swapper = fork();
    if (swapper == 0) {
        becomeOtherUser(journal);
        Fd d(open(dir.constData(), O_RDONLY | O_DIRECTORY));
        for (char t[8];;) {
            if (syscall(SYS_renameat2, d.get(), "VORNAWWW.ini", d.get(), "swap", 2 /* RENAME_EXCHANGE */) != 0)
                _exit(1);
            // A save that replaced the link itself: a new one.
            if (readlinkat(d.get(), "swap", t, sizeof t) < 0 && readlinkat(d.get(), "VORNAWWW.ini", t, sizeof t) < 0 &&
                (unlinkat(d.get(), "swap", 0) != 0 || symlinkat(victimName.constData(), d.get(), "swap") != 0))
                _exit(2);
        }
    }
    int saved = 0;
    {
        testsupport::ScriptedDialogs dialogs;
        for (int i = 0; i < 400; ++i)
            saved += WriteIniPar("Lang", QString::number(i % 20 + 1)) ? 1 : 0;
    }
    kill(swapper, SIGKILL);
    int status = 0;
    QCOMPARE(waitpid(swapper, &status, 0), swapper);
    QVERIFY2(WIFSIGNALED(status), "the swapper kept swapping");
    QFile f(victim);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("root secret\n"));
    QCOMPARE(stateOf(victim).mode, mode_t(0600));
    QVERIFY(saved > 0);
    // A save that works again ends the run's warned state (the tests after this one count warnings).
    QVERIFY(QFile::remove(SettingsFilePath()));
    QVERIFY(WriteIniPar("Lang", "1"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
