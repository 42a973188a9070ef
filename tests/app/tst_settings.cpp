// The settings file: lookup rule, writes, read-only after write, protected proxy password.
#include "app/Settings.h"
#include "platform/FileAttributes.h"
#include "platform/KeyValueLines.h"
#include "platform/SecretProtect.h"
#include "tests/support/TestFolder.h"

#include <QtTest>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
    void valueLineNeverTakenForKey();
    void appendThenReplace();
    void readOnlyAfterWriteAndWritableAgain();
    void failedWriteKeepsContent();
    void garbageFilesDoNotCrash();
    void protectedSecretRoundTrip();
};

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

void TestSettings::failedWriteKeepsContent() {
    testsupport::TestFolder folder(false);
    QVERIFY(WriteIniPar("A", "1"));
    // A folder that cannot take the temporary file makes the write fail; the old content stays.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool ok = WriteIniPar("A", "2");
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (ok)
        QSKIP("running with rights that ignore folder permissions");
    QCOMPARE(ReadIniPar("A"), 1);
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
    QVERIFY(platform::readKeyValueFile(SettingsFilePath()).has_value());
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

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
