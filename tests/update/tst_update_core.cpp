// The updater's parts that need no update host: dates, command line, description text, file commands,
// checksums, the process search and the single-instance lock.
#include "UpdateTestSupport.h"

#include "update/core/Crc32.h"
#include "update/core/FolderAccess.h"
#include "update/core/ProcessList.h"
#include "update/core/SingleInstance.h"
#include "update/core/UpdateDescription.h"
#include "update/core/UpdateLog.h"
#include "update/core/Updater.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace updatetest;
using update::Updater;

namespace {
// A minimal ELF header with program headers of the given types.
QByteArray elf(bool wide, bool little, quint16 type, const QList<quint32>& segments) {
    // Sizes follow the ELF layout of the two classes: a 64-bit header takes 64 bytes and each
    // program header 56, a 32-bit header 52 and each entry 32. The table sits right after the
    // header, so a 64-bit image with two segments is 64 + 2 * 56 = 176 bytes, zero everywhere but
    // the fields set below.
    const int headerSize = wide ? 64 : 52, entrySize = wide ? 56 : 32;
    QByteArray bytes(headerSize + entrySize * segments.size(), '\0');
    // Writes the low size bytes of value at offset at, in the image's byte order: little puts byte
    // i at at + i, big mirrors it within the field. For example put(16, 2, 2) leaves bytes 16 and
    // 17 as 02 00 when little and as 00 02 when big.
    auto put = [&](int at, quint64 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + (little ? i : size - 1 - i)] = char((value >> (8 * i)) & 0xFF);
    };
    // The magic comes first, then the class (2 for 64-bit, 1 for 32-bit), the byte order (1
    // little, 2 big) and the identification version. The "no class" row in programFile_data
    // overwrites byte 4 to show that these bytes are checked.
    bytes[0] = 0x7F, bytes[1] = 'E', bytes[2] = 'L', bytes[3] = 'F';
    bytes[4] = char(wide ? 2 : 1), bytes[5] = char(little ? 1 : 2), bytes[6] = 1;
    // e_type at offset 16. The rows use 2 for an executable, 1 for an object file, and 3 for both
    // a position-independent program and a shared library, which only the program headers or
    // dynamic flags tell apart.
    put(16, type, 2);
    // A machine value that depends on the class; no row varies it.
    put(18, wide ? 62 : 3, 2);
    put(20, 1, 4);
    // e_phoff, a 4-byte field in a 32-bit header and 8 bytes in a 64-bit one. Setting it to the
    // header size puts the program header table directly after the header.
    put(wide ? 32 : 28, quint64(headerSize), wide ? 8 : 4); // program headers right after
    // e_ehsize, then e_phentsize and e_phnum. The rows that cut the table short or promise 65535
    // entries expect isProgramFile to measure the table these counts describe against the real
    // file size.
    put(wide ? 52 : 40, quint64(headerSize), 2);
    put(wide ? 54 : 42, quint64(entrySize), 2);
    put(wide ? 56 : 44, quint64(segments.size()), 2);
    // Only the first 4-byte field of each program header, p_type, is written; offsets and sizes
    // stay zero, so each segment gives nothing but its kind.
    for (int k = 0; k < segments.size(); ++k)
        put(headerSize + k * entrySize, segments[k], 4);
    return bytes;
}

// A position-independent ELF with no interpreter (static) whose dynamic section holds DT_FLAGS_1 = @p flags.
QByteArray staticElf(bool wide, quint64 flags) {
    // field is the width of the address-sized values written here: p_offset, p_filesz and the tag
    // and value of each dynamic entry take 8 bytes in a 64-bit file and 4 in a 32-bit one.
    const int field = wide ? 8 : 4, headerSize = wide ? 64 : 52, entrySize = wide ? 56 : 32;
    // Always little-endian and of type 3, so only the dynamic flags decide: the programFile rows
    // expect a program for flags 0x08000001 and 0x08000000 and a library for 0x00000001.
    QByteArray bytes = elf(wide, true, 3, {1, 2}); // PT_LOAD, PT_DYNAMIC
    // The dynamic section starts at the image's current end: byte 176 in a 64-bit image, 52 + 2 *
    // 32 = 116 in a 32-bit one.
    const qsizetype dynamicAt = bytes.size();
    // Little-endian only, unlike the writer in elf(), since the image this function builds is
    // always little-endian.
    auto put = [&](qsizetype at, quint64 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    // Room for two tag-and-value entries, 32 bytes wide or 16 narrow: the DT_FLAGS_1 entry and an
    // all-zero terminating entry.
    bytes.append(QByteArray(4 * field, '\0'));
    put(dynamicAt, 0x6ffffffb, field); // DT_FLAGS_1, then DT_NULL
    put(dynamicAt + field, flags, field);
    // Offset of the second program header, the dynamic one. p_offset lies 8 bytes into a 64-bit
    // entry and 4 into a 32-bit one; p_filesz at 32 and 16. Both are set so the segment covers
    // exactly the appended entries.
    const qsizetype dynamic = headerSize + entrySize;
    put(dynamic + (wide ? 8 : 4), quint64(dynamicAt), field);      // p_offset
    put(dynamic + (wide ? 32 : 16), quint64(4 * field), field);    // p_filesz
    return bytes;
}
} // namespace

// Qt Test runs every private slot as a test. A slot ending in _data fills the table of rows that
// the slot of the same name without it reads through QFETCH, once per row, so the two always come
// in pairs.
class TestUpdateCore : public QObject {
    Q_OBJECT

private slots:
    void needUpdate_data();
    void needUpdate();
    void commandLine_data();
    void commandLine();
    void proxyBA_data();
    void proxyBA();
    void descriptionLines_data();
    void descriptionLines();
    void integers_data();
    void integers();
    void commands_data();
    void commands();
    void commands_allRunAfterFailures();
    void commands_sections();
    void commands_exefileStartsInFolder();
    void commands_exefile_data();
    void commands_exefile();
    void commands_exefileHardLink_data();
    void commands_exefileHardLink();
    void commands_exefileUnreadable_data();
    void commands_exefileUnreadable();
    void commands_linkSwappedIn_data();
    void commands_linkSwappedIn();
    void programFile_data();
    void programFile();
    void grantExecute_data();
    void grantExecute();
    void commands_tooFewLines();
    void commands_lockFileRefused_data();
    void commands_lockFileRefused();
    void commands_lockLostBetweenCommands_data();
    void commands_lockLostBetweenCommands();
    void commands_folderNameNotUtf8();
    void shownPath_data();
    void shownPath();
    void leftovers_notOfThisRun();
    void crc_knownValues();
    void crc_acrossChunks();
    void crc_unreadableFile();
    void findProcess();
    void singleInstance();
    void singleInstance_onlyWriters_data();
    void singleInstance_onlyWriters();
    void singleInstance_planted_data();
    void singleInstance_planted();
};

// Dates are eight digits, year then month then day; the rows fix when the server's date makes an
// update due.
void TestUpdateCore::needUpdate_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("due");
    QTest::newRow("equal") << "20240315" << "20240315" << false;
    QTest::newRow("newer day") << "20240316" << "20240315" << true;
    QTest::newRow("older day") << "20240314" << "20240315" << false;
    // A later year is due although its month and day are smaller, so the date is compared as a
    // whole and not field by field.
    QTest::newRow("year before month") << "20250101" << "20241231" << true;
    QTest::newRow("older year, later month") << "20231231" << "20240101" << false;
    QTest::newRow("month before day") << "20240401" << "20240331" << true;
    // Whenever either date is not eight digits, or holds letters, the update is due: a date that
    // cannot be compared never blocks an update.
    QTest::newRow("installed too short") << "20240315" << "2024031" << true;
    QTest::newRow("server too short") << "2024" << "20240315" << true;
    // Two empty dates are equal text, yet the update is due, since neither is a valid date.
    QTest::newRow("both empty") << "" << "" << true;
    QTest::newRow("letters in the month") << "2024ab15" << "20240315" << true;
    QTest::newRow("letters installed") << "20240315" << "2024031x" << true;
    // Only the first eight characters count: the trailing text on the server's date leaves two
    // equal dates equal, so nothing is due.
    QTest::newRow("after the eighth ignored") << "20240315 build 7" << "20240315" << false;
}

void TestUpdateCore::needUpdate() {
    QFETCH(QString, server);
    QFETCH(QString, installed);
    QFETCH(bool, due);
    // NeedUpdate takes the server's date first and the installed one second.
    QCOMPARE(Updater::NeedUpdate(server, installed), due);
}

void TestUpdateCore::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected"); // ProgVer, Prog, ProgType, ProxyAddres, ProxyPort, ProxyLogin, ProxyPass
    QTest::addColumn<bool>("hidden");
    const QString exe = QStringLiteral("/opt/vorna/update");
    // With only the program's path every field stays empty and the icon stays shown.
    QTest::newRow("none") << QStringList{exe} << QStringList{"", "", "", "", "", "", ""} << false;
    QTest::newRow("all keys")
        << QStringList{exe,         "ProgVer",    "9.1",     "Prog",      "20240101", "ProgType",  "www",
                       "ProxyAddres", "proxy.lan", "ProxyPort", "3128",    "ProxyLogin", "ann",     "ProxyPass",
                       "s3cret"}
        << QStringList{"9.1", "20240101", "www", "proxy.lan", "3128", "ann", "s3cret"} << false;
    // Each key takes the argument after it even when that is a key itself: ProgVer takes "Prog",
    // and "Prog" is still read as a key that takes "20240101".
    QTest::newRow("value equal to a key") << QStringList{exe, "ProgVer", "Prog", "20240101"}
                                          << QStringList{"Prog", "20240101", "", "", "", "", ""} << false;
    // Keys match case-sensitively, so "progver" and "PROG" are ignored together with their values.
    QTest::newRow("keys are case-sensitive") << QStringList{exe, "progver", "9", "PROG", "1"}
                                             << QStringList{"", "", "", "", "", "", ""} << false;
    // A key in last place gets an empty value, which overwrites the 9 that the first ProgVer set.
    QTest::newRow("key last takes empty") << QStringList{exe, "ProgVer", "9", "ProgVer"}
                                          << QStringList{"", "", "", "", "", "", ""} << false;
    // ProgTab hides the icon only as the very last argument; in any other place it is ignored, and
    // in last place it also hides the icon when it is the value of ProgType.
    QTest::newRow("ProgTab last") << QStringList{exe, "ProgVer", "9", "ProgTab"}
                                  << QStringList{"9", "", "", "", "", "", ""} << true;
    QTest::newRow("ProgTab elsewhere") << QStringList{exe, "ProgTab", "ProgVer", "9"}
                                       << QStringList{"9", "", "", "", "", "", ""} << false;
    QTest::newRow("ProgTab as last value") << QStringList{exe, "ProgType", "ProgTab"}
                                           << QStringList{"", "", "ProgTab", "", "", "", ""} << true;
}

void TestUpdateCore::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    QFETCH(bool, hidden);
    RecordingUi ui;
    // Updater is built with default options and the recording interface, so hiding shows both in
    // the IconHidden field and in ui.hidden, what the interface received.
    Updater u({}, &ui);
    u.ReadCommandLine(args);
    // Gathered in the same order as the expected column, so one comparison covers all seven
    // fields.
    const QStringList got{u.ProgVer, u.Prog, u.ProgType, u.ProxyAddres, u.ProxyPort, u.ProxyLogin, u.ProxyPass};
    QCOMPARE(got, expected);
    QCOMPARE(u.IconHidden, hidden);
    QCOMPARE(ui.hidden, hidden);
}

void TestUpdateCore::proxyBA_data() {
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("on");
    // ProxyBA takes "True", "False" or an integer, and any nonzero integer, -2 included, turns it
    // on. Any other word, or no value at all, makes ReadCommandLine throw UpdateAbort.
    QTest::newRow("True") << QStringList{"True"} << true << true;
    QTest::newRow("False") << QStringList{"False"} << true << false;
    QTest::newRow("0") << QStringList{"0"} << true << false;
    QTest::newRow("1") << QStringList{"1"} << true << true;
    QTest::newRow("-2") << QStringList{"-2"} << true << true;
    QTest::newRow("word") << QStringList{"yes"} << false << false;
    QTest::newRow("no value") << QStringList{} << false << false;
}

void TestUpdateCore::proxyBA() {
    QFETCH(QStringList, tail);
    QFETCH(bool, valid);
    QFETCH(bool, on);
    Updater u({});
    // The program's own path comes first, as in a real command line, so ProxyBA stands in the
    // first key position.
    const QStringList args = QStringList{"update", "ProxyBA"} + tail;
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(update::UpdateAbort, u.ReadCommandLine(args));
        return;
    }
    u.ReadCommandLine(args);
    QCOMPARE(u.ProxyBA, on);
}

void TestUpdateCore::descriptionLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // CR LF, a lone LF and a lone CR each end a line, whatever mix of them the file uses.
    QTest::newRow("mixed endings") << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"};
    // A final line ending adds no empty last line; "a\r\n" gives one line.
    QTest::newRow("final ending adds no line") << QByteArray("a\r\n") << QStringList{"a"};
    QTest::newRow("empty lines kept") << QByteArray("a\r\n\r\n\n") << QStringList{"a", "", ""};
    // LF followed by CR is not a single ending but two, so an empty line lies between "a" and "b".
    QTest::newRow("LF then CR is two endings") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    // Blanks around a line are kept; section names are compared exactly later, so " [B] " is not
    // "[B]".
    QTest::newRow("blanks kept") << QByteArray(" [B] \n[B]") << QStringList{" [B] ", "[B]"};
    // The UTF-8 mark is dropped from the first line, and the two bytes after CR LF decode to a
    // single ä.
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF[B]\r\n\xC3\xA4") << QStringList{"[B]", "\u00E4"};
    // The sizes are given because the UTF-16 bytes hold NULs, at which a bare pointer would end
    // the text. The 14 bytes are the 2-byte mark and six code units; the big-endian row has 12, a
    // mark and five units.
    QTest::newRow("UTF-16 LE mark") << QByteArray("\xFF\xFE[\0D\0]\0\r\0\n\0x\0", 14) << QStringList{"[D]", "x"};
    QTest::newRow("UTF-16 BE mark") << QByteArray("\xFE\xFF\0[\0A\0]\0\n\0y", 12) << QStringList{"[A]", "y"};
    // Empty input gives no lines at all, not one empty line.
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void TestUpdateCore::descriptionLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(update::descriptionLines(bytes), lines);
}

void TestUpdateCore::integers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("integer");
    QTest::addColumn<qint64>("value");
    // The whole qint64 range is accepted and one past either end is refused rather than wrapped;
    // the 400 nines check that a long text does not overflow into a wrong value.
    QTest::newRow("largest") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
    QTest::newRow("one past the largest") << "9223372036854775808" << false << qint64(0);
    QTest::newRow("smallest") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
    QTest::newRow("one past the smallest") << "-9223372036854775809" << false << qint64(0);
    QTest::newRow("far too long") << QString(400, '9') << false << qint64(0);
    // A plus sign and leading zeros are allowed; a lone sign and a trailing blank are not.
    QTest::newRow("plus and leading zeros") << "+0007" << true << qint64(7);
    QTest::newRow("sign alone") << "-" << false << qint64(0);
    QTest::newRow("blank after") << "12 " << false << qint64(0);
}

void TestUpdateCore::integers() {
    QFETCH(QString, text);
    QFETCH(bool, integer);
    QFETCH(qint64, value);
    // got starts at -1 so that the check on integer rows shows parseInteger really wrote the
    // value; on the others it is not looked at.
    qint64 got = -1;
    QCOMPARE(update::parseInteger(text, &got), integer);
    // integerOrZero gives 0 wherever parseInteger refuses, so the value column is 0 on every row
    // that is no integer.
    QCOMPARE(update::integerOrZero(text), value);
    if (integer)
        QCOMPARE(got, value);
}

// Each row runs one command in a folder holding file.txt ("source"), old.txt ("old"), an empty dir/ and a
// non-empty full/, with links: inner -> dir, absinner -> dir by the folder's full path, linkdir -> the
// folder elsewhere/ beside it, linkfile -> its victim, dangling -> a file outside that does not exist.
// %1 in the log line stands for the folder.
void TestUpdateCore::commands_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("arg1");
    QTest::addColumn<QString>("arg2");
    QTest::addColumn<int>("result");
    // Each entry of after is checked in commands() in the form given here, relative to the folder.
    QTest::addColumn<QString>("logLine"); // empty: no line
    QTest::addColumn<QStringList>("after"); // "path" must exist, "path=text" holds text, "!path" is gone

    // The backslash is taken as a separator: the log shows the created folder as %1new/sub, and
    // the "after" check finds new/sub.
    QTest::newRow("100 created") << "100" << "new\\sub" << "" << 0 << "[B] CREATEDIR:) Directory created %1new/sub"
                                 << QStringList{"new/sub"};
    // Creating a folder that exists already is a success with its own message, not an error.
    QTest::newRow("100 exists") << "100" << "dir" << "" << 0 << "[B] CREATEDIR: Directory already exist %1dir"
                                << QStringList{"dir"};
    // file.txt is a file, so nothing can be made below it; every failed command gives 100 instead
    // of 0.
    QTest::newRow("100 fails") << "100" << "file.txt/x" << "" << 100
                               << "[B] CREATEDIR: Error create directory %1file.txt/x" << QStringList{};
    QTest::newRow("200 renamed") << "200" << "dir" << "dir2" << 0 << "[B] RENAMEDIR:) Directory renamed %1dir2"
                                 << QStringList{"dir2", "!dir"};
    QTest::newRow("200 missing") << "200" << "nodir" << "x" << 100 << "[B] RENAMEDIR: Directory not exists %1nodir"
                                 << QStringList{"!x"};
    // Renaming onto the non-empty full/ fails and leaves both folders as they were.
    QTest::newRow("200 fails") << "200" << "dir" << "full" << 100
                               << "[B] RENAMEDIR: Directory not renamed %1dir to full" << QStringList{"dir", "full/x"};
    QTest::newRow("300 removed") << "300" << "dir" << "" << 0 << "[B] DELETEDIR:) Directory removed %1dir"
                                 << QStringList{"!dir"};
    // Removing a missing directory is a failure, unlike deleting a missing file in the "350
    // missing" row.
    QTest::newRow("300 missing") << "300" << "nodir" << "" << 100 << "[B] DELETEDIR: Directory not exists %1nodir"
                                 << QStringList{};
    // Only an empty directory is removed; full/ keeps its file.
    QTest::newRow("300 not empty") << "300" << "full" << "" << 100
                                   << "[B] DELETEDIR: Directory not removed %1full" << QStringList{"full/x"};
    // The log names the target as written, backslash and all, and only the source with the
    // folder's path.
    QTest::newRow("150 copied") << "150" << "file.txt" << "dir\\copy.txt" << 0
                                << "[B] COPYFILE:) File is copied %1file.txt to dir\\copy.txt"
                                << QStringList{"dir/copy.txt=source", "file.txt=source"};
    // A copy replaces an existing target's content.
    QTest::newRow("150 replaces") << "150" << "file.txt" << "old.txt" << 0
                                  << "[B] COPYFILE:) File is copied %1file.txt to old.txt"
                                  << QStringList{"old.txt=source"};
    // A failed copy leaves the target's old content in place rather than an empty or partial file.
    QTest::newRow("150 fails, target kept") << "150" << "nofile" << "old.txt" << 100
                                            << "[B] COPYFILE: File is not copied %1nofile to old.txt"
                                            << QStringList{"old.txt=old"};
    QTest::newRow("250 renamed") << "250" << "file.txt" << "dir/moved.txt" << 0
                                 << "[B] RENAMEFILE:) File is renamed %1file.txt to dir/moved.txt"
                                 << QStringList{"dir/moved.txt=source", "!file.txt"};
    // Unlike a copy, a rename refuses a target that exists and leaves both files untouched.
    QTest::newRow("250 target exists") << "250" << "file.txt" << "old.txt" << 100
                                       << "[B] RENAMEFILE: File is not renamed %1file.txt to old.txt"
                                       << QStringList{"old.txt=old", "file.txt=source"};
    QTest::newRow("350 deleted") << "350" << "file.txt" << "" << 0 << "[B] DELETEFILE:) File is deleted %1file.txt"
                                 << QStringList{"!file.txt"};
    // Deleting a missing file counts as done, with the ":)" mark and result 0.
    QTest::newRow("350 missing") << "350" << "nofile" << "" << 0 << "[B] DELETEFILE:) File is not exists %1nofile"
                                 << QStringList{};
    // 350 does not remove a directory; full/ and its file stay.
    QTest::newRow("350 fails") << "350" << "full" << "" << 100 << "[B] DELETEFILE: File is not deleted %1full"
                               << QStringList{"full/x"};
    // A missing program is logged but is no failure; this message has its own wording, with no
    // ":)".
    QTest::newRow("550 missing") << "550" << "noprog" << "s" << 0 << "[B] EXECUTEFILE File is not exists %1noprog"
                                 << QStringList{};
    // A file that is not a program is handed on for opening rather than run; only the argument as
    // written is logged, and the file's content stays.
    QTest::newRow("550 not a program") << "550" << "file.txt" << "s" << 0 << "[B] EXEFILE:) file.txt"
                                       << QStringList{"file.txt=source"};
    QTest::newRow("550 a directory") << "550" << "dir" << "" << 0 << "[B] EXEFILE:) dir" << QStringList{"dir"};
    // An unknown code, or a known one with a trailing blank, is skipped: nothing is logged and the
    // result stays 0, since codes are matched exactly.
    QTest::newRow("unknown code") << "999" << "file.txt" << "" << 0 << "" << QStringList{"file.txt"};
    QTest::newRow("code with blank") << "350 " << "file.txt" << "" << 0 << "" << QStringList{"file.txt"};

    // Paths that leave the folder are refused as failed commands.
    QTest::newRow("refused ..") << "100" << "..\\outside" << "" << 100 << "[B] CREATEDIR: Path refused ..\\outside"
                                << QStringList{"!../outside"};
    // A NUL ends a name for the system: "..<NUL>" would reach the folder's parent.
    QTest::newRow("refused .. with a NUL") << "100" << QStringLiteral("..%1\\outside").arg(QChar(0)) << "" << 100
                                           << "[B] CREATEDIR: Path refused ..\\x00\\outside" << QStringList{"!../outside"};
    // A NUL within a name is refused too, and the log writes it as \x00 rather than cutting the
    // line there.
    QTest::newRow("refused NUL in a name") << "350" << QStringLiteral("file.txt%1x").arg(QChar(0)) << "" << 100
                                           << "[B] DELETEFILE: Path refused file.txt\\x00x" << QStringList{"file.txt"};
    // A ".." inside the path that climbs out past dir is refused, even though the path starts with
    // a folder inside.
    QTest::newRow("refused inner ..") << "350" << "dir/../../victim" << "" << 100
                                      << "[B] DELETEFILE: Path refused dir/../../victim" << QStringList{"../victim"};
    // Absolute paths are refused, whether they begin with a slash, a backslash or a drive letter.
    QTest::newRow("refused absolute") << "350" << "/tmp/victim" << "" << 100
                                      << "[B] DELETEFILE: Path refused /tmp/victim" << QStringList{};
    QTest::newRow("refused backslash root") << "300" << "\\tmp" << "" << 100 << "[B] DELETEDIR: Path refused \\tmp"
                                            << QStringList{};
    QTest::newRow("refused drive letter") << "150" << "file.txt" << "C:\\copy.txt" << 100
                                          << "[B] COPYFILE: Path refused C:\\copy.txt" << QStringList{};
    // The second argument is checked like the first, so a rename target outside fails even though
    // the source is inside.
    QTest::newRow("refused rename target") << "250" << "file.txt" << "../moved.txt" << 100
                                           << "[B] RENAMEFILE: Path refused ../moved.txt"
                                           << QStringList{"file.txt", "!../moved.txt"};
    // A program outside the folder is never started, and ran.txt must not appear.
    QTest::newRow("refused program") << "550" << "../victim" << "s" << 100
                                     << "[B] EXEFILE: Path refused ../victim" << QStringList{};

    // So are paths that a link inside the folder leads out of it; links that stay inside are followed.
    const auto refused = [](const char* code, const char* arg1, const char* arg2, const char* name, bool second) {
        // Each row is named by its code and arguments; second picks which argument the log names
        // as refused. No after checks are needed, since commands() compares everything outside
        // before and after.
        QTest::addRow("link: %s %s %s", code, arg1, arg2)
            << code << arg1 << arg2 << 100 << QStringLiteral("[B] %1: Path refused %2").arg(name, second ? arg2 : arg1)
            << QStringList{};
    };
    // linkdir leads to elsewhere/ beside the folder, so every path through it, for every code, is
    // refused.
    refused("100", "linkdir/new", "", "CREATEDIR", false);
    refused("200", "linkdir/sub", "x", "RENAMEDIR", false);
    refused("200", "dir", "linkdir\\moved", "RENAMEDIR", true);
    refused("300", "linkdir/empty", "", "DELETEDIR", false);
    refused("150", "file.txt", "linkdir/copy.txt", "COPYFILE", true);
    // linkfile is a link to a file outside, so copying onto it, copying from it and deleting it
    // are all refused.
    refused("150", "file.txt", "linkfile", "COPYFILE", true);
    refused("150", "linkfile", "copy.txt", "COPYFILE", false);
    refused("250", "file.txt", "linkdir/moved.txt", "RENAMEFILE", true);
    // dangling leads to a name outside that does not exist yet; renaming onto it would create that
    // file there.
    refused("250", "file.txt", "dangling", "RENAMEFILE", true);
    refused("350", "linkdir/victim", "", "DELETEFILE", false);
    refused("350", "linkfile", "", "DELETEFILE", false);
    refused("550", "linkdir/prog.sh", "s", "EXEFILE", false);
    // inner is a relative link to dir and absinner an absolute one; both stay inside, so they are
    // followed and copy.txt lands in dir.
    QTest::newRow("link inside") << "150" << "file.txt" << "inner/copy.txt" << 0
                                 << "[B] COPYFILE:) File is copied %1file.txt to inner/copy.txt"
                                 << QStringList{"dir/copy.txt=source"};
    QTest::newRow("link inside, written with the folder's path") << "150" << "file.txt" << "absinner/copy.txt" << 0
                                 << "[B] COPYFILE:) File is copied %1file.txt to absinner/copy.txt"
                                 << QStringList{"dir/copy.txt=source"};
}

void TestUpdateCore::commands() {
    QFETCH(QString, code);
    QFETCH(QString, arg1);
    QFETCH(QString, arg2);
    QFETCH(int, result);
    QFETCH(QString, logLine);
    QFETCH(QStringList, after);

    QTemporaryDir root;
    // The folder is a subfolder so that victim and elsewhere/ lie just outside it; the trailing
    // slash lets the row's paths and %1 be joined to it directly.
    const QString dir = root.path() + QStringLiteral("/program/");
    QVERIFY(writeFile(dir + "file.txt", "source"));
    QVERIFY(writeFile(dir + "old.txt", "old"));
    QVERIFY(writeFile(dir + "full/x", "x"));
    QVERIFY(QDir().mkpath(dir + "dir"));
    // This victim lies just outside the folder, the target of "../victim" and "dir/../../victim".
    QVERIFY(writeFile(root.path() + "/victim", "outside"));
    const QString outside = root.path() + "/elsewhere/";
    QVERIFY(writeFile(outside + "victim", "outside"));
    // elsewhere/ holds the names the link rows reach: prog.sh would leave ran.txt in its working
    // folder if it were started.
    QVERIFY(writeFile(outside + "prog.sh", "#!/bin/sh\ntouch ran.txt\n", true));
    QVERIFY(QDir().mkpath(outside + "empty") && QDir().mkpath(outside + "sub"));
    // The first argument is relative, so inner resolves within the folder; absinner names the same
    // dir by its full path.
    QVERIFY(QFile::link("dir", dir + "inner"));
    QVERIFY(QFile::link(dir + "dir", dir + "absinner"));
    QVERIFY(QFile::link(outside, dir + "linkdir"));
    QVERIFY(QFile::link(outside + "victim", dir + "linkfile"));
    QVERIFY(QFile::link(outside + "new", dir + "dangling"));
    // Lists every entry under root that is not under the folder, with its content, sorted so
    // iteration order does not matter. QDir::System includes dangling links, so a link made
    // outside would show as well.
    const auto outsideEntries = [&] {
        QStringList all;
        // Entries inside the folder start with dir and are skipped; the folder itself lacks the
        // trailing slash and is listed, the same before and after.
        QDirIterator it(root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(dir))
                all << path + '=' + QString::fromUtf8(readFile(path));
        }
        all.sort();
        return all;
    };
    const QStringList before = outsideEntries();

    RecordingShell shell;
    Updater u(inFolder(dir));
    update::UpdateLog log;
    // One command: the date, the section, a count of 1, then the code and its two arguments.
    const QStringList description{"20240101", "[B]", "1", code, arg1, arg2};
    // The folder is given both through inFolder, where commands act, and as text for the log
    // lines.
    QCOMPARE(u.RunCommands(description, log, dir, "[B]"), result);
    // %1 in the row's log line becomes the folder, trailing slash included, so "%1dir" reads
    // ".../program/dir".
    QCOMPARE(log.lines(), logLine.isEmpty() ? QStringList{} : QStringList{logLine.arg(dir)});
    for (const QString& check : after) {
        // "!path" must be gone, "path=text" must hold text, and a bare path must exist; section
        // splits at the first '=' only.
        if (check.startsWith('!')) {
            QVERIFY2(!QFileInfo::exists(dir + check.mid(1)), qPrintable(check));
        } else if (check.contains('=')) {
            QCOMPARE(readFile(dir + check.section('=', 0, 0)), check.section('=', 1).toUtf8());
        } else {
            QVERIFY2(QFileInfo::exists(dir + check), qPrintable(check));
        }
    }
    // The file beside the folder is checked by content too, since a deletion outside would fail
    // the listing check anyway.
    QCOMPARE(readFile(root.path() + "/victim"), QByteArray("outside"));
    // 50 ms give a program that was wrongly started, or a late write, time to show before the
    // outside and ran.txt checks.
    QTest::qWait(50);
    QCOMPARE(outsideEntries(), before);
    QVERIFY(!QFileInfo::exists(dir + "ran.txt"));
}

void TestUpdateCore::commands_allRunAfterFailures() {
    QTemporaryDir root;
    const QString dir = root.path() + '/';
    QVERIFY(writeFile(dir + "a.txt", "a"));
    Updater u(inFolder(dir));
    update::UpdateLog log;
    const QStringList description = lines("20240101|[A]|3|300|nodir||100|made||350|a.txt|");
    // The first command fails and the other two succeed: the result is 100, yet all three ran and
    // were logged in order.
    QCOMPARE(u.RunCommands(description, log, dir, "[A]"), 100);
    QCOMPARE(log.lines(), (QStringList{"[A] DELETEDIR: Directory not exists " + dir + "nodir",
                                       "[A] CREATEDIR:) Directory created " + dir + "made",
                                       "[A] DELETEFILE:) File is deleted " + dir + "a.txt"}));
}

void TestUpdateCore::commands_sections() {
    QTemporaryDir root;
    const QString dir = root.path() + '/';
    QVERIFY(writeFile(dir + "a.txt", "a"));
    QVERIFY(writeFile(dir + "b.txt", "b"));
    Updater u(inFolder(dir));

    // The [B] command's first argument "[A]" comes before the real [A] line, so it starts [A].
    const QStringList description = lines("20240101|[B]|1|350|[A]|1|350|a.txt||[A]|1|350|b.txt|");
    // The [B] command's first argument "[A]" is the first line equal to the section name, so the
    // section starts there: count 1, then 350 a.txt, and the real [A] with b.txt is never reached.
    update::UpdateLog log;
    QCOMPARE(u.RunCommands(description, log, dir, "[A]"), 0);
    QCOMPARE(log.lines(), QStringList{"[A] DELETEFILE:) File is deleted " + dir + "a.txt"});
    QVERIFY(QFileInfo::exists(dir + "b.txt"));

    update::UpdateLog none;
    // The first line is always the date, so "[B]" there is not found, and nothing runs.
    QCOMPARE(u.RunCommands(lines("[B]|1|350|b.txt|"), none, dir, "[B]"), 0); // line 1 is never a section
    // The count must be a non-negative integer in range; "x", -1 and a 20-digit number all run
    // nothing and log nothing.
    QCOMPARE(u.RunCommands(lines("20240101|[B]|x|350|b.txt|"), none, dir, "[B]"), 0); // count not a number
    QCOMPARE(u.RunCommands(lines("20240101|[B]|-1|350|b.txt|"), none, dir, "[B]"), 0);
    QCOMPARE(u.RunCommands(lines("20240101|[B]|99999999999999999999|350|b.txt|"), none, dir, "[B]"), 0);
    // DownloadFiles applies the same rule: a count of 2^64, one past the largest unsigned 64-bit
    // value, returns 0 and logs nothing.
    QCOMPARE(u.DownloadFiles(lines("20240101|[D]|18446744073709551616|b.txt|b.txt|1|0"), none,
                             "https://127.0.0.1:1/", dir), 0);
    // Only [D] is present while [B] is asked for, so nothing runs.
    QCOMPARE(u.RunCommands(lines("20240101|[D]|0"), none, dir, "[B]"), 0); // no section
    QCOMPARE(u.RunCommands(lines("20240101|[b]|1|350|b.txt|"), none, dir, "[B]"), 0); // exact match only
    // Not one of these calls wrote a log line, and b.txt survived every 350 command.
    QVERIFY(none.lines().isEmpty());
    QVERIFY(QFileInfo::exists(dir + "b.txt"));
}

void TestUpdateCore::commands_exefileStartsInFolder() {
    QTemporaryDir root;
    const QString dir = root.path() + "/program/";
    // Written as a download writes a new file: not executable.
    QVERIFY(writeFile(dir + "tools/hook.sh", "#!/bin/sh\necho \"$PWD\" > hook.txt\n"));
    // hook.sh is not executable yet, so the 550 command must add the execute bit itself before it
    // can start it.
    Updater u(inFolder(dir));
    update::UpdateLog log;
    // The backslash in the path is a separator here too; the log names the argument as written.
    QCOMPARE(u.RunCommands(lines("20240101|[A]|1|550|tools\\hook.sh|"), log, dir, "[A]"), 0);
    QCOMPARE(log.lines(), QStringList{"[A] EXEFILE:) tools\\hook.sh"});
    // The script runs apart from the updater, so the check polls until hook.txt has content.
    QTRY_VERIFY(QFileInfo(dir + "hook.txt").size() > 0);
    // The script's working folder is the program folder itself, not tools/, compared canonically
    // since the temporary path may pass through links.
    QCOMPARE(readFile(dir + "hook.txt").trimmed(), QDir(dir).canonicalPath().toUtf8());
    // The 550 command granted the owner execute on the script.
    QVERIFY(QFile::permissions(dir + "tools/hook.sh").testFlag(QFileDevice::ExeOwner));
}

// "550" opens a file as the shell would: a program (a script with "#!" or an ELF executable) is started and
// only it gets the execute bits, where it has read bits and the umask allows; any other file goes to the
// desktop's program for its type and keeps its mode. None of it is a failure.
void TestUpdateCore::commands_exefile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");      // before
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("program");  // started; else opened by the shell
    QTest::addColumn<int>("modeAfter");
    const QByteArray script = "#!/bin/sh\necho started > started.txt\n";
    // Execute is added for each class that may read, minus the umask: 0640 with umask 027 gains
    // 0110 and becomes 0750.
    QTest::newRow("script") << script << 0644 << 022 << true << 0755;
    QTest::newRow("script, group may read") << script << 0640 << 027 << true << 0750;
    QTest::newRow("script, umask 002") << script << 0664 << 002 << true << 0775;
    QTest::newRow("script, owner only") << script << 0600 << 022 << true << 0700;
    // Setuid and setgid are cleared while execute is granted, leaving 0755.
    QTest::newRow("script, setuid and setgid") << script << 06644 << 022 << true << 0755;
    // A file with any execute bit keeps its mode as it is: 0744 gives others no execute although
    // they may read.
    QTest::newRow("script, executable already") << script << 0744 << 022 << true << 0744;
    QTest::newRow("readme") << QByteArray("What is new\r\n") << 0644 << 022 << false << 0644;
    // "#!" must be the first two bytes; a leading blank makes the file text.
    QTest::newRow("#! not at the start") << QByteArray(" #!/bin/sh\n") << 0644 << 022 << false << 0644;
    QTest::newRow("empty file") << QByteArray() << 0644 << 022 << false << 0644;
    // A type 3 image whose headers mark a library is no program: it is opened, and its mode stays.
    QTest::newRow("shared library") << elf(true, true, 3, {1, 2}) << 0644 << 022 << false << 0644;
    // A real static position-independent program, read from VORNA_STATIC_PIE, must start like the
    // script and leave started.txt holding "started\n".
    QTest::newRow("static PIE") << readFile(VORNA_STATIC_PIE) << 0644 << 022 << true << 0755;
}

void TestUpdateCore::commands_exefile() {
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(int, umask);
    QFETCH(bool, program);
    QFETCH(int, modeAfter);
    // mask keeps the row's umask for the rest of the test, so the granted bits depend on it.
    const Umask mask(static_cast<mode_t>(umask));
    QTemporaryDir root;
    const QString dir = root.path() + "/program/";
    QVERIFY(writeFile(dir + "docs/file", content));
    QCOMPARE(::chmod(QFile::encodeName(dir + "docs/file").constData(), static_cast<mode_t>(mode)), 0);
    RecordingShell shell;
    Updater u(inFolder(dir));
    update::UpdateLog log;
    QCOMPARE(u.RunCommands(lines("20240101|[A]|1|550|docs\\file|"), log, dir, "[A]"), 0);
    QCOMPARE(log.lines(), QStringList{"[A] EXEFILE:) docs\\file"});
    // Modes are compared as octal text so that a mismatch prints in the usual notation.
    QCOMPARE(QString::number(modeOf(dir + "docs/file"), 8), QString::number(modeAfter, 8));
    if (program) {
        // A program is started and never handed to the shell; started.txt shows it ran, and the
        // check polls since it runs apart.
        QVERIFY(shell.opened.isEmpty());
        QTRY_COMPARE(readFile(dir + "started.txt"), QByteArray("started\n"));
    } else {
        // Other files go to the shell by the folder's canonical path.
        QCOMPARE(shell.opened, QStringList{QDir(dir).canonicalPath() + "/docs/file"});
    }
}

// A file with a second name (a hard link into the folder) gets no new mode: the mode is the other name's
// too, maybe outside. It runs when it may already, else it is a program that cannot be started.
void TestUpdateCore::commands_exefileHardLink_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("result");
    // A hard link makes the mode shared with a name outside, so no bits are added: a file that
    // cannot run yet fails with 100, one already executable starts.
    QTest::newRow("not executable") << 0644 << 100;
    QTest::newRow("executable already") << 0755 << 0;
}

void TestUpdateCore::commands_exefileHardLink() {
    QFETCH(int, mode);
    QFETCH(int, result);
    QTemporaryDir root;
    const QString dir = root.path() + "/program/";
    // evil.sh lies outside the folder; the program folder gets a second name for the same file.
    const QString evil = root.path() + "/outside/evil.sh";
    QVERIFY(writeFile(evil, "#!/bin/sh\necho ran > ran.txt\n"));
    QCOMPARE(::chmod(QFile::encodeName(evil).constData(), mode_t(mode)), 0);
    QVERIFY(QDir().mkpath(dir));
    // link makes tool.sh and evil.sh one file, whose link count is then 2.
    QCOMPARE(::link(QFile::encodeName(evil).constData(), QFile::encodeName(dir + "tool.sh").constData()), 0);
    Updater u(inFolder(dir));
    update::UpdateLog log;
    QCOMPARE(u.RunCommands(lines("20240101|[A]|1|550|tool.sh|s"), log, dir, "[A]"), result);
    // The outside name keeps its mode, since changing the file's mode would change it for both
    // names.
    QCOMPARE(QString::number(modeOf(evil), 8), QString::number(mode, 8));
    if (result == 0) {
        QCOMPARE(log.lines(), QStringList{"[A] EXEFILE:) tool.sh"});
        QTRY_COMPARE(readFile(dir + "ran.txt"), QByteArray("ran\n"));
    } else {
        // The failure names the file with the folder's path, unlike the ":)" line, which gives the
        // argument as written.
        QCOMPARE(log.lines(), QStringList{"[A] EXEFILE: File is not started " + dir + "tool.sh"});
        // 100 ms give a wrongly started script time to leave ran.txt before its absence is
        // checked.
        QTest::qWait(100);
        QVERIFY(!QFileInfo::exists(dir + "ran.txt"));
    }
}

// A file that exists but that the updater's user may not read is opened as any file that is no program:
// ":)", no failure. Run as the second user, on files of root's.
void TestUpdateCore::commands_exefileUnreadable_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::newRow("text, 0600") << QByteArray("secret\n") << 0600;
    QTest::newRow("script, 0700") << QByteArray("#!/bin/sh\ntouch ran.txt\n") << 0700;
}

void TestUpdateCore::commands_exefileUnreadable() {
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    // Changing to a second user needs root; other runs skip.
    if (::geteuid() != 0)
        QSKIP("needs a second user");
    QTemporaryDir root;
    // Lets the second user pass through root's temporary folder to the program folder inside it.
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString dir = root.path() + "/program/";
    QVERIFY(QDir().mkpath(dir));
    // The folder belongs to the second user, while noread.txt stays root's, so that user can see
    // the file but not read it.
    QCOMPARE(::chown(QFile::encodeName(dir).constData(), kOtherUser, kOtherGroup), 0);
    QVERIFY(writeFile(dir + "noread.txt", content));
    QCOMPARE(::chmod(QFile::encodeName(dir + "noread.txt").constData(), mode_t(mode)), 0);
    // asOtherUser gives back the closure's number; 1, 2 and 3 tell which check failed as the
    // second user.
    const int failed = asOtherUser([&] {
        RecordingShell shell;
        Updater u(inFolder(dir));
        update::UpdateLog log;
        // An unreadable file is no failure: the result is 0.
        if (u.RunCommands(lines("20240101|[A]|1|550|noread.txt|s"), log, dir, "[A]") != 0)
            return 1;
        if (log.lines() != QStringList{"[A] EXEFILE:) noread.txt"})
            return 2;
        // It is handed to the shell by canonical path, as any file that is not a program, even the
        // 0700 script.
        return shell.opened == QStringList{QDir(dir).canonicalPath() + "/noread.txt"} ? 0 : 3;
    });
    QCOMPARE(failed, 0);
    // The mode stays as it was and the script never ran, since the updater could not read it to
    // find "#!".
    QCOMPARE(QString::number(modeOf(dir + "noread.txt"), 8), QString::number(mode, 8));
    QVERIFY(!QFileInfo::exists(dir + "ran.txt"));
}

// A link put in place of a directory after the paths were checked, at the moment of the operation, is not
// followed out of the folder: the command fails as refused, and nothing outside changes or comes in.
void TestUpdateCore::commands_linkSwappedIn_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("arg1");
    QTest::addColumn<QString>("arg2");
    QTest::addColumn<QString>("logLine");
    // Each row is named by code and arguments; second picks which argument the log names as
    // refused. Every row expects 100 and this single line.
    const auto row = [](const char* code, const char* arg1, const char* arg2, const char* name, bool second) {
        QTest::addRow("%s %s %s", code, arg1, arg2)
            << code << arg1 << arg2 << QStringLiteral("[A] %1: Path refused %2").arg(name, second ? arg2 : arg1);
    };
    row("100", "sub/new", "", "CREATEDIR", false);
    row("200", "sub/d", "d2", "RENAMEDIR", false);
    row("200", "d0", "sub/d2", "RENAMEDIR", true);
    row("300", "sub/d", "", "DELETEDIR", false);
    row("150", "sub/f", "copy.txt", "COPYFILE", false);
    row("150", "file.txt", "sub/f", "COPYFILE", true);
    // A name that does not exist yet, written with a backslash, is reached through sub as well.
    row("150", "file.txt", "sub\\new.txt", "COPYFILE", true);
    row("250", "sub/f", "f2", "RENAMEFILE", false);
    row("250", "file.txt", "sub/f2", "RENAMEFILE", true);
    row("350", "sub/f", "", "DELETEFILE", false);
    row("550", "sub/prog.sh", "s", "EXEFILE", false);
}

void TestUpdateCore::commands_linkSwappedIn() {
    QFETCH(QString, code);
    QFETCH(QString, arg1);
    QFETCH(QString, arg2);
    QFETCH(QString, logLine);
    QTemporaryDir root;
    const QString dir = root.path() + "/program/";
    const QString outside = root.path() + "/outside/";
    // The same names inside and outside, so that each command would succeed in either place.
    for (const QString& base : {dir + "sub/", outside}) {
        // Each of sub/ and outside/ gets d, f and prog.sh, so the command would find what it needs
        // on either side.
        QVERIFY(QDir().mkpath(base + "d"));
        // Each f holds its own folder's path, so a copy or rename would show which side it came
        // from.
        QVERIFY(writeFile(base + "f", base.toUtf8()));
        QVERIFY(writeFile(base + "prog.sh", "#!/bin/sh\ntouch ran.txt\n"));
    }
    QVERIFY(writeFile(dir + "file.txt", "source"));
    QVERIFY(QDir().mkpath(dir + "d0"));
    // Taken before the run, to show later that nothing outside changed or arrived.
    const QStringList outsideBefore = snapshot(outside);
    QStringList swapped;
    update::UpdaterOptions options = inFolder(dir);
    // The hook runs once the paths are checked, right before the operation: it moves sub aside,
    // puts a link to outside in its place, and records the folder as it is after the swap.
    options.beforeFileOperation = [&] {
        QVERIFY(QDir().rename(dir + "sub", dir + "sub.old"));
        QVERIFY(QFile::link(outside, dir + "sub"));
        swapped = snapshot(dir);
    };
    RecordingShell shell;
    Updater u(options);
    update::UpdateLog log;
    // Every command must fail as refused although its paths were fine when checked.
    QCOMPARE(u.RunCommands({"20240101", "[A]", "1", code, arg1, arg2}, log, dir, "[A]"), 100);
    QCOMPARE(log.lines(), QStringList{logLine});
    // A non-empty snapshot shows that the hook ran, so the swap really happened before the
    // operation.
    QVERIFY(!swapped.isEmpty());
    // 50 ms give a wrongly started program time to act before the folders are compared.
    QTest::qWait(50);
    // Nothing outside changed, and the folder is just as the swap left it: the operation acted on
    // neither side.
    QCOMPARE(snapshot(outside), outsideBefore);
    QCOMPARE(snapshot(dir), swapped);
    // The 550 row neither started nor handed anything on.
    QVERIFY(shell.opened.isEmpty());
}

void TestUpdateCore::programFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("program");
    QTest::newRow("script") << QByteArray("#!/bin/sh\n") << true;
    // The two bytes "#!" alone are enough to count as a script.
    QTest::newRow("just #!") << QByteArray("#!") << true;
    QTest::newRow("one #") << QByteArray("#") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text") << QByteArray("readme") << false;
    // A byte order mark before "#!" makes the file text, not a script.
    QTest::newRow("BOM before #!") << QByteArray("\xEF\xBB\xBF#!/bin/sh\n") << false;
    QTest::newRow("ELF64 executable") << elf(true, true, 2, {}) << true;
    // Type 3 is a program or a library depending on its program headers: this row's header types
    // make it a program, while the library row's make it none.
    QTest::newRow("ELF64 position-independent executable") << elf(true, true, 3, {6, 3, 1}) << true;
    QTest::newRow("ELF64 shared library") << elf(true, true, 3, {1, 1, 2}) << false;
    QTest::newRow("ELF64 object file") << elf(true, true, 1, {}) << false;
    QTest::newRow("ELF32 big-endian executable") << elf(false, false, 2, {}) << true;
    QTest::newRow("ELF32 big-endian PIE") << elf(false, false, 3, {3}) << true;
    QTest::newRow("ELF32 shared library") << elf(false, true, 3, {1}) << false;
    // The dynamic flags decide for a type 3 image with no interpreter: flags with 0x08000000 make
    // a program, 0x00000001 alone does not.
    QTest::newRow("ELF64 static PIE") << staticElf(true, 0x08000001) << true;
    QTest::newRow("ELF32 static PIE") << staticElf(false, 0x08000000) << true;
    QTest::newRow("ELF64 library with other dynamic flags") << staticElf(true, 0x00000001) << false;
    // 64 + 2 * 56 + 8 = 184 bytes keep only the DT_FLAGS_1 tag at 176; its value and the
    // terminator promised by p_filesz lie past the end, and it is refused.
    QTest::newRow("ELF dynamic section past the end") << staticElf(true, 0x08000000).left(64 + 2 * 56 + 8) << false;
    QTest::newRow("real static PIE") << readFile(VORNA_STATIC_PIE) << true;
    // 40 bytes cannot hold a 64-bit header of 64 bytes.
    QTest::newRow("ELF header cut short") << elf(true, true, 3, {3}).left(40) << false;
    // 64 + 56 bytes keep the first program header and cut the second, the one of type 3, off.
    QTest::newRow("ELF program headers cut off") << elf(true, true, 3, {1, 3}).left(64 + 56) << false;
    QByteArray badClass = elf(true, true, 2, {});
    // A class byte of 7 is neither 32-bit nor 64-bit.
    badClass[4] = 7;
    QTest::newRow("ELF of no class") << badClass << false;
    QByteArray manyHeaders = elf(true, true, 3, {});
    // Bytes 56 and 57 are e_phnum in a 64-bit header; 0xFFFF promises 65535 entries in a file that
    // has none.
    manyHeaders[56] = char(0xFF), manyHeaders[57] = char(0xFF); // 65535 entries promised, none there
    QTest::newRow("ELF promising 65535 headers") << manyHeaders << false;
    // The running test binary must itself count as a program.
    QTest::newRow("this test program") << readFile(QCoreApplication::applicationFilePath()) << true;
}

void TestUpdateCore::programFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, program);
    QTemporaryDir root;
    QVERIFY(writeFile(root.filePath("f"), content));
    // isProgramFile judges an open descriptor, not a path; fd closes it when the test ends.
    const update::Fd fd(::open(QFile::encodeName(root.filePath("f")).constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(fd.valid());
    QCOMPARE(update::isProgramFile(fd.get()), program);
}

// As install and cp give a program: execute where there is read, within the umask, never setuid or setgid.
void TestUpdateCore::grantExecute_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("expected");
    QTest::newRow("0644, umask 022") << 0644 << 022 << 0755;
    // A umask of 077 keeps group and others from execute though they may read, so 0644 becomes
    // 0744.
    QTest::newRow("0644, umask 077") << 0644 << 077 << 0744;
    QTest::newRow("0444, umask 022") << 0444 << 022 << 0555;
    QTest::newRow("0664, umask 002") << 0664 << 002 << 0775;
    // The group may not read, so it gets no execute: 0604 becomes 0705.
    QTest::newRow("0604, umask 0") << 0604 << 0 << 0705;
    // Nobody may read, so nobody gets execute, and the mode stays 0200.
    QTest::newRow("0200, nobody reads") << 0200 << 022 << 0200;
    QTest::newRow("06644 loses setuid and setgid") << 06644 << 022 << 0755;
    // The sticky bit stays, unlike setuid and setgid.
    QTest::newRow("01644 keeps the sticky bit") << 01644 << 022 << 01755;
    QTest::newRow("0700 already executable") << 0700 << 022 << 0700;
    // Others may execute already, so nothing is added, not even for the owner.
    QTest::newRow("0645 others may execute") << 0645 << 022 << 0645;
}

void TestUpdateCore::grantExecute() {
    QFETCH(int, mode);
    QFETCH(int, umask);
    QFETCH(int, expected);
    QTemporaryDir root;
    const QString path = root.filePath("p");
    QVERIFY(writeFile(path, "#!/bin/sh\n"));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
    // The descriptor is only opened for reading; grantExecute changes the mode through it and
    // returns true when it did.
    const update::Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(update::grantExecute(fd.get(), static_cast<mode_t>(umask)));
    QCOMPARE(QString::number(modeOf(path), 8), QString::number(expected, 8));
}

void TestUpdateCore::commands_tooFewLines() {
    Updater u(inFolder(QDir::tempPath()));
    update::UpdateLog log;
    // The count promises two commands but the description holds one: the run throws UpdateAbort
    // instead of running part of it.
    QVERIFY_THROWS_EXCEPTION(update::UpdateAbort, u.RunCommands(lines("20240101|[B]|2|350|x|"), log,
                                                                QDir::tempPath(), "[B]"));
    // A section with no count line at all throws as well.
    QVERIFY_THROWS_EXCEPTION(update::UpdateAbort, u.RunCommands(lines("20240101|[B]"), log, QDir::tempPath(), "[B]"));
}

// The lock's file of the folder, or of an installation inside it, is never a file of an update: a path
// that names it, also through a link, is refused.
void TestUpdateCore::commands_lockFileRefused_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("arg1");
    QTest::addColumn<QString>("arg2");
    QTest::addColumn<QString>("refused");
    // Every way of reaching the lock's file is refused: deleting, overwriting, renaming it or onto
    // it, making a folder of its name.
    QTest::newRow("deleted") << "350" << "update.lock" << "" << "update.lock";
    QTest::newRow("copied over") << "150" << "file.txt" << ".\\update.lock" << ".\\update.lock";
    QTest::newRow("renamed away") << "250" << "update.lock" << "moved" << "update.lock";
    QTest::newRow("renamed onto") << "250" << "file.txt" << "update.lock" << "update.lock";
    QTest::newRow("made a folder") << "100" << "update.lock/" << "" << "update.lock/";
    // inner/update.lock is another installation's lock inside the folder, refused like the
    // folder's own.
    QTest::newRow("an inner installation's") << "350" << "inner\\update.lock" << "" << "inner\\update.lock";
    // link leads to update.lock by a relative path, so the copy would overwrite the lock's file.
    QTest::newRow("through a link") << "150" << "file.txt" << "link" << "link";
}

void TestUpdateCore::commands_lockFileRefused() {
    QFETCH(QString, code);
    QFETCH(QString, arg1);
    QFETCH(QString, arg2);
    QFETCH(QString, refused);
    QTemporaryDir root;
    const QString dir = root.path() + "/program/";
    QVERIFY(writeFile(dir + "file.txt", "source"));
    QVERIFY(writeFile(dir + "inner/update.lock", "inner"));
    update::SingleInstance lock;
    // acquire leaves the lock's file in the folder; the link to it is made afterwards.
    QVERIFY(lock.acquire(dir));
    QVERIFY(QFile::link(update::kLockFileName, dir + "link"));
    const QStringList before = snapshot(dir);
    Updater u(inFolder(dir));
    update::UpdateLog log;
    QCOMPARE(u.RunCommands({"20240101", "[B]", "1", code, arg1, arg2}, log, dir, "[B]"), 100);
    // Exactly one line is logged; the refused path is at its end, as written in the row.
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().endsWith(": Path refused " + refused), qPrintable(log.lines().first()));
    // Nothing in the folder changed, and the lock was not lost on the way.
    QCOMPARE(snapshot(dir), before);
    QCOMPARE(lock.lost(), QString());
}

// A lock lost during one command of a section (its file removed by hand, or given to a second updater)
// stops the section before the next one: none of the later commands acts, and the log, on disk too, ends
// with the lock's message.
void TestUpdateCore::commands_lockLostBetweenCommands_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("replaced"); // else removed
    QTest::newRow("[B], removed") << "[B]" << false;
    QTest::newRow("[A], given to another updater") << "[A]" << true;
}

void TestUpdateCore::commands_lockLostBetweenCommands() {
    QFETCH(QString, section);
    QFETCH(bool, replaced);
    QTemporaryDir root;
    const QString dir = root.path() + "/program/";
    QVERIFY(writeFile(dir + "file.txt", "source"));
    QVERIFY(writeFile(dir + "old.txt", "old"));
    QVERIFY(writeFile(dir + "hook.sh", "#!/bin/sh\ntouch ran.txt\n", true));
    update::SingleInstance lock;
    QVERIFY(lock.acquire(dir));
    update::SingleInstance other;
    // Counts the file operations that reached the hook.
    int operations = 0;
    update::UpdaterOptions options = inFolder(dir);
    // The updater asks this before each next command; lost() stays empty while the lock holds.
    options.lockLost = [&] { return lock.lost(); };
    // During the first command, once its paths are checked.
    options.beforeFileOperation = [&] {
        if (++operations > 1)
            return;
        QVERIFY(QFile::remove(dir + update::kLockFileName));
        if (replaced)
            QVERIFY(other.acquire(dir));
    };
    Updater u(options);
    update::UpdateLog log;
    // Four commands; only the first must act before the run throws.
    QVERIFY_THROWS_EXCEPTION(update::UpdateAbort,
                             u.RunCommands(lines("20240101|" + section + "|4|100|made||150|file.txt|copy.txt|350|old.txt||"
                                                 "550|hook.sh|s"),
                                           log, dir, section));
    // Just one operation reached the hook, so no later command got as far as its file work.
    QCOMPARE(operations, 1);
    // The message tells removed from replaced; it is the last line of the log.
    const QString lost = "Lock: update.lock was " + QString(replaced ? "replaced" : "removed") +
                         " during the run; the run stops, since another updater may be at work in this folder now";
    const QStringList expected{section + " CREATEDIR:) Directory created " + dir + "made", lost};
    QCOMPARE(log.lines(), expected);
    // ULog.txt ends every line with CR LF and already holds both lines when the exception leaves
    // RunCommands.
    QCOMPARE(QString::fromUtf8(readFile(dir + "ULog.txt")), expected.join("\r\n") + "\r\n");
    QVERIFY(QFileInfo(dir + "made").isDir());
    QVERIFY(!QFileInfo::exists(dir + "copy.txt"));
    QCOMPARE(readFile(dir + "old.txt"), QByteArray("old"));
    // 200 ms give a wrongly started hook.sh time to leave ran.txt.
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(dir + "ran.txt"));
}

// In a folder whose name is not UTF-8 the commands act through the folder's descriptor as anywhere
// else: a link written with the folder's own path (its bytes) leads inside, a file for the desktop is
// handed on as an address that carries those bytes, and the log writes the odd byte as \xHH.
void TestUpdateCore::commands_folderNameNotUtf8() {
    QTemporaryDir root;
    // The canonical path's bytes are what the updater finds; the folder name ends in the single
    // byte 0xE9, not valid UTF-8 on its own.
    const QByteArray dir = QFile::encodeName(QDir(root.path()).canonicalPath()) + "/lat\xe9";
    QCOMPARE(::mkdir(dir.constData(), 0755), 0);
    // Children go before their parents, since the folder itself is removed with rmdir only after
    // everything in it.
    const auto cleanup = qScopeGuard([&] {
        for (const char* name : {"/sub/made", "/sub", "/abs", "/readme.txt"})
            ::remove(QByteArray(dir + name).constData());
        ::rmdir(dir.constData());
    });
    // abs is an absolute link to sub, written with the folder's raw bytes.
    QCOMPARE(::mkdir(QByteArray(dir + "/sub").constData(), 0755), 0);
    QCOMPARE(::symlink(QByteArray(dir + "/sub").constData(), QByteArray(dir + "/abs").constData()), 0);
    // An empty readme.txt, which is no program and is therefore handed on.
    const int readme = ::open(QByteArray(dir + "/readme.txt").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(readme >= 0);
    ::close(readme);

    // The log's text of the folder: the odd byte is escaped as \xE9.
    const QString shown = QString::fromUtf8(QFile::encodeName(QDir(root.path()).canonicalPath())) + "/lat\\xE9/";
    QCOMPARE(update::shownPath(dir + "/"), shown);
    // The commands act through a descriptor opened from the raw bytes, since the shown text cannot
    // be turned back into the path.
    update::UpdaterOptions options = inFolder(shown);
    options.folder = std::make_shared<const update::Folder>(
        update::Fd(::open(dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
    QVERIFY(options.folder->isOpen());
    RecordingShell shell;
    Updater u(options);
    update::UpdateLog log;
    // Two commands: a folder made through the absolute link, and readme.txt handed on.
    QCOMPARE(u.RunCommands(lines("20240101|[A]|2|100|abs/made||550|readme.txt|s"), log, shown, "[A]"), 0);
    QCOMPARE(log.lines(), (QStringList{"[A] CREATEDIR:) Directory created " + shown + "abs/made",
                                       "[A] EXEFILE:) readme.txt"}));
    struct stat st {};
    // made ends up in sub, reached through abs; lstat checks the entry itself.
    QVERIFY(::lstat(QByteArray(dir + "/sub/made").constData(), &st) == 0 && S_ISDIR(st.st_mode));
    QCOMPARE(shell.opened.size(), 1);
    // What the desktop's opener decodes from the address is the file's path.
    const QUrl url(shell.opened.first());
    QVERIFY(url.isLocalFile());
    // Percent-decoding its path gives back the exact bytes, 0xE9 included.
    QCOMPARE(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), dir + "/readme.txt");
}

// A path's bytes as the log shows them: UTF-8 as it reads, every other byte as \xHH, one by one.
void TestUpdateCore::shownPath_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // Valid UTF-8, up to four-byte sequences, is shown as it reads.
    QTest::newRow("UTF-8") << QByteArray("/opt/lat\xc3\xa9/\xe6\x97\xa5\xf0\x9f\x98\x80") << QString("/opt/laté/日😀");
    QTest::newRow("Latin-1") << QByteArray("/opt/lat\xe9/prog") << QString("/opt/lat\\xE9/prog");
    // Valid sequences around a stray byte still decode; only the stray one is escaped.
    QTest::newRow("UTF-8 beside a stray byte") << QByteArray("\xc3\xa9\xff\xc3\xa9") << QString("é\\xFFé");
    // A sequence cut short at the end escapes each of its bytes, one by one.
    QTest::newRow("cut short at the end") << QByteArray("a\xe6\x97") << QString("a\\xE6\\x97");
    // An overlong encoding is not accepted, so both bytes are escaped.
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QString("\\xC0\\xAF");
    // A surrogate written as UTF-8 is invalid, and so escaped byte by byte.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QString("\\xED\\xA0\\x80");
    // A continuation byte with no lead is escaped; the "x" after it reads normally.
    QTest::newRow("lone continuation") << QByteArray("\x80x") << QString("\\x80x");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestUpdateCore::shownPath() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(update::shownPath(bytes), shown);
}

// The sweep removes only what no run is writing: a half-written file that is open (a run at work whose
// lock was taken from it) stays, and so does everything in an inner folder with a lock's file of its own,
// an installation whose own runs sweep it.
void TestUpdateCore::leftovers_notOfThisRun() {
    QTemporaryDir root;
    const QString dir = root.path() + "/program/";
    // Files that should go are left in the folder and in subfolders; the kept ones are an open
    // file and an inner installation with its own lock file.
    const QStringList left{".0a.part", "sub/.0b.part", "sub/deeper/.0c.part"};
    const QStringList kept{".1a.part", "inner/.1b.part", "inner/deeper/.1c.part", "inner/update.lock"};
    for (const QString& name : left + kept)
        QVERIFY(writeFile(dir + name, "half"));
    // Holding .1a.part open marks it as being written, so the sweep has to leave it.
    const int writing = ::open(QFile::encodeName(dir + ".1a.part").constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(writing >= 0);
    // removeLeftovers returns how many files it removed, here the three in left.
    const int removed = update::removeLeftovers(update::Folder(dir));
    ::close(writing);
    // The descriptor is closed only after the sweep, so the file was open throughout.
    QCOMPARE(removed, left.size());
    for (const QString& name : left)
        QVERIFY2(!QFileInfo::exists(dir + name), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(QFileInfo::exists(dir + name), qPrintable(name));
}

void TestUpdateCore::crc_knownValues() {
    QTemporaryDir root;
    QVERIFY(writeFile(root.filePath("check"), "123456789"));
    QVERIFY(writeFile(root.filePath("empty"), ""));
    // The expected checksum of the nine digits "123456789".
    QCOMPARE(update::FileCRC32(root.filePath("check")), 0xCBF43926u);
    // An empty file gives 0: the register starts at all ones, and inverting it at the end gives 0.
    QCOMPARE(update::FileCRC32(root.filePath("empty")), 0u);

    // The raw register continues across pieces and is untouched by no bytes.
    quint32 reg = update::UpdateCRC32(0xFFFFFFFFu, "1234", 4);
    // UpdateCRC32 works on the raw register: it starts at 0xFFFFFFFF, carries across pieces, and
    // is only inverted at the end; zero bytes leave it unchanged.
    QCOMPARE(update::UpdateCRC32(reg, "x", 0), reg);
    reg = update::UpdateCRC32(reg, "56789", 5);
    QCOMPARE(~reg, 0xCBF43926u);
}

void TestUpdateCore::crc_acrossChunks() {
    QTemporaryDir root;
    // kCrcChunk + 1234 bytes force a second read past the first chunk.
    QByteArray data(update::kCrcChunk + 1234, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 9));
    QVERIFY(writeFile(root.filePath("big"), data));
    // zlib's crc32 started at 0 gives the finished checksum of the whole data, the reference to
    // compare with.
    const auto expected = static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
    QCOMPARE(update::FileCRC32(root.filePath("big")), expected);
}

void TestUpdateCore::crc_unreadableFile() {
    QStringList errors;
    // A missing file gives 0 and reports exactly one non-empty error through the callback.
    QCOMPARE(update::FileCRC32(QDir::tempPath() + "/vorna-no-such-file",
                               [&](const QString& e) { errors << e; }),
             0u);
    QCOMPARE(errors.size(), 1);
    QVERIFY(!errors.first().isEmpty());
}

void TestUpdateCore::findProcess() {
    QTemporaryDir root;
    // A name no other process has, so the search cannot find a stranger.
    const QString name = QStringLiteral("VORNAT%1").arg(QCoreApplication::applicationPid() % 100000);
    // A copy of sleep under that name, so the process running it carries the name.
    QVERIFY(QFile::copy("/bin/sleep", root.filePath(name)));
    QProcess process;
    process.start(root.filePath(name), {"30"});
    QVERIFY(process.waitForStarted());
    // The search takes the name with ".EXE" and compares case-insensitively, as the lower-case
    // call shows; it polls, since the new process may not show at once.
    QTRY_COMPARE(update::FindProcessID(name + ".EXE"), process.processId());
    QCOMPARE(update::FindProcessID(name.toLower() + ".exe"), process.processId());
    // A longer name does not match, so names are compared whole, not by prefix.
    QCOMPARE(update::FindProcessID(name + "X.EXE"), 0);
    // A process folder of the test's own shows only what it links to.
    QVERIFY(QDir().mkpath(root.filePath("list")));
    QCOMPARE(update::FindProcessID(name + ".EXE", root.filePath("list")), 0);
    const QString id = QString::number(process.processId());
    // A link to the process's folder in /proc makes it visible in the test's own list.
    QVERIFY(QFile::link("/proc/" + id, root.filePath("list/" + id)));
    QCOMPARE(update::FindProcessID(name + ".EXE", root.filePath("list")), process.processId());
    process.kill();
    QVERIFY(process.waitForFinished());
    // After the kill the process is gone from both the system's list and the test's, where the
    // link now dangles.
    QCOMPARE(update::FindProcessID(name + ".EXE"), 0);
    QCOMPARE(update::FindProcessID(name + ".EXE", root.filePath("list")), 0);

    // One that has ended but that its parent has not reaped yet runs no more.
    const QByteArray path = QFile::encodeName(root.filePath(name));
    // Sleeping for 0 seconds, the child ends at once; posix_spawn leaves it unreaped until
    // waitpid.
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>("0"), nullptr};
    pid_t pid = 0;
    QCOMPARE(posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ), 0);
    // The state letter follows the last ')' and a space in /proc/<pid>/stat; the last one is used
    // because the name in parentheses may hold ')' itself.
    auto state = [pid] {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : '?';
    };
    // Waits up to 10 s for the child to become a zombie, 'Z'.
    QDeadlineTimer deadline(10000);
    while (state() != 'Z' && !deadline.hasExpired())
        QThread::msleep(5);
    QCOMPARE(state(), 'Z');
    // A zombie runs no more, so the search does not find it.
    QCOMPARE(update::FindProcessID(name + ".EXE"), 0);
    // Reaps the child, which also proves it was still unreaped during the search.
    QCOMPARE(waitpid(pid, nullptr, 0), pid);
}

// The lock belongs to the folder: the same folder by any path is locked, another folder is not.
void TestUpdateCore::singleInstance() {
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath("program")) && QDir().mkpath(root.filePath("other")));
    // alias is a link to program, a second path to the same folder.
    QVERIFY(QFile::link(root.filePath("program"), root.filePath("alias")));
    {
        update::SingleInstance first;
        QVERIFY(first.acquire(root.filePath("program")));
        update::SingleInstance second;
        QVERIFY(!second.acquire(root.filePath("program")));
        QVERIFY(!second.acquire(root.filePath("alias")));
        // program/. is the same folder again and is locked too.
        QVERIFY(!second.acquire(root.filePath("program/.")));
        update::SingleInstance elsewhere;
        QVERIFY(elsewhere.acquire(root.filePath("other")));
        update::SingleInstance missing;
        // A folder that does not exist cannot be locked.
        QVERIFY(!missing.acquire(root.filePath("nothing")));
    }
    update::SingleInstance again;
    // The locks above ended with their scope, so the folder can be taken again, even through the
    // link.
    QVERIFY(again.acquire(root.filePath("alias")));
    // Only the lock's file is left in the folder.
    QCOMPARE(QDir(root.filePath("program")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{update::kLockFileName});
}

// Only a user who may write the folder can take its lock, whoever made the lock's file; a lock of a
// user who may only read the folder (on the folder itself, or on the file) keeps no updater out. The
// second user tries in a child process while root holds nothing, then holds what it got while root tries.
void TestUpdateCore::singleInstance_onlyWriters_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("othersFolder"); // owned by the second user
    QTest::addColumn<bool>("otherMayTake");
    // Only the folder mode and owner change: the second user may take the lock only where it may
    // write the folder.
    QTest::newRow("root's 0755 folder") << 0755 << false << false;
    QTest::newRow("its group may write") << 0775 << false << true;
    QTest::newRow("the second user's own folder") << 0755 << true << true;
}

void TestUpdateCore::singleInstance_onlyWriters() {
    QFETCH(int, folderMode);
    QFETCH(bool, othersFolder);
    QFETCH(bool, otherMayTake);
    if (::geteuid() != 0)
        QSKIP("needs a second user");
    QTemporaryDir root;
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString dir = root.filePath("program");
    const QByteArray path = QFile::encodeName(dir);
    QVERIFY(QDir().mkpath(dir));
    // The folder belongs to the second user or root, and its group to the second user's group, so
    // 0775 lets that group write.
    QCOMPARE(::chown(path.constData(), othersFolder ? kOtherUser : 0, kOtherGroup), 0);
    QCOMPARE(::chmod(path.constData(), mode_t(folderMode)), 0);
    {
        // root makes the lock's file and lets go at the end of the scope, so the file exists when
        // the second user tries.
        update::SingleInstance first; // root makes the lock's file
        QVERIFY(first.acquire(dir));
    }

    // ready carries the child's four-character report; release stays open in the parent until the
    // child may end, its read returning when the parent closes its end.
    int ready[2], release[2];
    QCOMPARE(::pipe(ready), 0);
    QCOMPARE(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        ::alarm(30); // a child left alone ends all the same
        // Supplementary groups and the group go first, the user last, since after setuid the
        // process could no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(99);
        // Whatever lock this user can get: on the folder, and on the lock's file opened as it may be.
        const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
        // Any user who can open the folder may flock it, so this lock is expected to succeed in
        // every row.
        const bool folderLocked = folder >= 0 && ::flock(folder, LOCK_EX | LOCK_NB) == 0;
        const int file = ::open(QByteArray(path + "/" + update::kLockFileName).constData(), O_RDONLY);
        // The lock's file opens read-only here; the report's last character tells whether this
        // user could lock it.
        const bool fileLocked = file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0;
        update::SingleInstance mine;
        const bool taken = mine.acquire(QFile::decodeName(path));
        // Each flag becomes '0' or '1', in the order folder lock, taken, busy, file lock.
        const char report[4] = {char('0' + folderLocked), char('0' + taken), char('0' + mine.busy()),
                                char('0' + fileLocked)};
        if (::write(ready[1], report, 4) != 4)
            ::_exit(98);
        char c;
        [[maybe_unused]] const ssize_t n = ::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char report[4] = {};
    pollfd wait{ready[0], POLLIN, 0};
    // Waits up to 10 s for the report, so a stuck child cannot hang the test.
    QCOMPARE(::poll(&wait, 1, 10000), 1);
    QCOMPARE(::read(ready[0], report, 4), 4);
    // While the second user holds what it could get, root tries.
    update::SingleInstance root_;
    // root tries while the second user still holds whatever it got.
    const bool rootTook = root_.acquire(dir);
    ::close(release[1]);
    ::close(ready[0]);
    // release was closed just before, so the child's read returns and it exits; waitpid reaps it.
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Even the second user's lock on the folder, where it holds one, does not keep root out when
    // the user may not write.
    QCOMPARE(report[0], '1');                   // a lock on the folder itself: any reader's
    QCOMPARE(report[1], otherMayTake ? '1' : '0');
    QCOMPARE(report[2], '0');                   // refused, not busy
    QCOMPARE(report[3], otherMayTake ? '1' : '0'); // the file opens only for its writers
    // root takes the lock exactly when the second user could not, and is then refused as busy
    // otherwise.
    QCOMPARE(rootTook, !otherMayTake);
    QCOMPARE(root_.busy(), otherMayTake);
}

// Something planted at the lock's name that is no regular file (by a member of the folder's group, say)
// is replaced by a lock's file where the user may remove it; where it may not, or where the file is a
// regular one this user cannot open for writing, the refusal names that cause.
void TestUpdateCore::singleInstance_planted_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("asOther"); // the second user tries, in the group of the folder
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QString>("why"); // empty: taken
    QTest::newRow("link to a file outside") << "link" << false << 0775 << "";
    QTest::newRow("dangling link") << "dangling" << false << 0775 << "";
    QTest::newRow("FIFO") << "fifo" << false << 0775 << "";
    QTest::newRow("empty folder") << "folder" << false << 0775 << "";
    // root cannot replace a folder that holds a file; the refusal names the cause.
    QTest::newRow("folder with a file")
        << "full folder" << false << 0775
        << "update.lock is a folder, not a regular file, and this user cannot replace it";
    // In a sticky 01777 folder the second user may not remove root's link, and the text ends with
    // the system's reason.
    QTest::newRow("link in a sticky folder") << "link" << true << 01777
                                             << "update.lock is a symbolic link, not a regular file, and this user "
                                                "cannot replace it (Operation not permitted)";
    // A regular 0600 file of root's cannot be opened for writing by the second user.
    QTest::newRow("another user's file") << "root's file" << true << 0775
                                         << "update.lock is a file of user 0 (mode 0600) that this user cannot open "
                                            "for writing (Permission denied)";
}

void TestUpdateCore::singleInstance_planted() {
    QFETCH(QString, planted);
    QFETCH(bool, asOther);
    QFETCH(int, folderMode);
    QFETCH(QString, why);
    if (::geteuid() != 0)
        QSKIP("needs a second user");
    QTemporaryDir root;
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString dir = root.filePath("program") + "/";
    const QString lock = dir + update::kLockFileName;
    const QString victim = root.filePath("victim");
    QVERIFY(QDir().mkpath(dir) && writeFile(victim, "keep"));
    // The folder belongs to root and to the second user's group, which the lock's file inherits.
    QCOMPARE(::chown(QFile::encodeName(dir).constData(), 0, kOtherGroup), 0);
    QCOMPARE(::chmod(QFile::encodeName(dir).constData(), mode_t(folderMode)), 0);
    const QByteArray at = QFile::encodeName(lock);
    // Plants the row's thing at the lock's name; the last case is root's 0600 regular file.
    if (planted == "link")
        QVERIFY(QFile::link(victim, lock));
    else if (planted == "dangling")
        QVERIFY(QFile::link(root.filePath("nothing"), lock));
    else if (planted == "fifo")
        QCOMPARE(::mkfifo(at.constData(), 0666), 0);
    else if (planted == "folder")
        QVERIFY(QDir().mkdir(lock));
    else if (planted == "full folder")
        QVERIFY(writeFile(lock + "/x", "x"));
    else
        QVERIFY(writeFile(lock, "") && QFile::setPermissions(lock, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    if (asOther) {
        const int code = asOtherUser([&] {
            update::SingleInstance mine;
            if (mine.acquire(dir))
                return 1;
            // The refusal text is the row's cause followed by ": ", and a refused user is not
            // reported as busy.
            return mine.why() == why + ": " && !mine.busy() ? 0 : 2;
        });
        QCOMPARE(code, 0);
        return;
    }
    update::SingleInstance mine;
    // root takes the lock unless the row names a cause.
    QCOMPARE(mine.acquire(dir), why.isEmpty());
    QCOMPARE(mine.busy(), false);
    if (!why.isEmpty()) {
        // The text only has to start with the cause; a system reason may follow.
        QVERIFY2(mine.why().startsWith(why), qPrintable(mine.why()));
        return;
    }
    QCOMPARE(mine.why(), QString());
    QCOMPARE(mine.lost(), QString());
    struct stat st {};
    // lstat looks at the entry itself, so a link left in place would show as one.
    QCOMPARE(::lstat(at.constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    // The new lock's file is regular, mode 0660, in the folder's group, so that group's members
    // can open it for writing.
    QCOMPARE(QString::number(st.st_mode & 0777, 8), "660");
    QCOMPARE(st.st_gid, kOtherGroup);
    // The victim still reads "keep": the planted link was replaced, not followed.
    QCOMPARE(readFile(victim), QByteArray("keep"));
    update::SingleInstance second;
    // A second lock in the same folder is refused as busy.
    QVERIFY(!second.acquire(dir));
    QVERIFY(second.busy());
}

// Runs the tests without a GUI application; the moc include supplies the meta-object code for the
// class in this file.
QTEST_GUILESS_MAIN(TestUpdateCore)
#include "tst_update_core.moc"
