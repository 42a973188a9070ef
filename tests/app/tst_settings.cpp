// The settings file: lookup rule, writes, read-only after write, protected proxy password.
#include "app/Settings.h"
#include "platform/FileAttributes.h"
#include "platform/KeyValueLines.h"
#include "platform/SecretProtect.h"
#include "platform/TextRules.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QRandomGenerator>
#include <QtTest>
#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    void killDuringSaveLeavesOldOrNewFile();
    void readingScopeSeesOwnCommitsOnly();
    void onlyKeysNoLineCanHoldAreRefused();
    void earlierInstallationBytesReadInItsCodePageAndKept_data();
    void earlierInstallationBytesReadInItsCodePageAndKept();
    void folderThatRefusesNewFiles_data();
    void folderThatRefusesNewFiles();
};

namespace {
// Number of lines of the settings file as it lies on disk.
qsizetype settingsLineCount() {
    const auto file = platform::readKeyValueFile(SettingsFilePath());
    return file ? file->lines.size() : -1;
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
    QVERIFY(WriteIniPar("Lang", "3"));
    // Every line comes back byte for byte, only its break made CR LF: no byte is read as something
    // else and written back longer.
    QByteArray expected;
    const QStringList lines = platform::closedLines(QString::fromLatin1(bin));
    for (const QString& line : lines)
        expected += line.toLatin1() + "\r\n";
    if (lines.size() % 2 != 0)
        expected += "\r\n";
    QCOMPARE(folder.readSettings(), expected + "Lang\r\n3\r\n");
    QCOMPARE(ReadIniPar("Lang"), 3);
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

void TestSettings::killDuringSaveLeavesOldOrNewFile() {
    // A writer killed at random moments while it saves two alternating sets: the file on disk is always
    // one of the two, whole.
    testsupport::TestFolder folder(false);
    auto save = [](int which) {
        SettingsBatch batch;
        for (int k = 1; k <= 3000; ++k)
            batch.WriteIniPar(QString("K%1").arg(k), QString(40, QLatin1Char(which ? 'b' : 'a')));
        return batch.commit();
    };
    QVERIFY(save(1));
    const QByteArray setB = folder.readSettings();
    QVERIFY(save(0));
    const QByteArray setA = folder.readSettings();
    QRandomGenerator rng(7);
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                save(i % 2);
        }
        usleep(useconds_t(rng.bounded(2000, 40000)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        QVERIFY(WIFSIGNALED(status));
        const QByteArray now = folder.readSettings();
        QVERIFY2(now == setA || now == setB, qPrintable(QString::number(now.size())));
    }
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

namespace {
// Runs @p work in a child process: as the second user of the machine (nobody) when the test runs as
// root, whose rights ignore folder permissions, else as this user. Returns the child's exit code.
int asOtherUser(const std::function<int()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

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

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
