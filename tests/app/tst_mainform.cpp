// The main window: start-up on a real database, failed starts, geometry, closing, shortcuts,
// the error handler and the reset button.
#include "app/Database.h"
#include "app/Settings.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/MainForm.h"
#include "lang/LangMess.h"
#include "platform/Fd.h"
#include "platform/KeyValueLines.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QtTest>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::MsgResult;

namespace {
// Reads and replaces of one file, as the system reports them on its folder.
class FileWatch {
public:
    // Watches the folder rather than the file, so opens and renames onto the name still register
    // after the file is replaced. The watch is non-blocking so that drain() returns once the queue
    // is empty. The name is kept encoded so it can be compared with the raw names in the events.
    FileWatch(const QString& folder, const QString& name) : m_name(QFile::encodeName(name)) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_MOVED_TO);
    }
    ~FileWatch() { ::close(m_fd); }
    // Pending events are drained first, so each count includes everything reported up to this
    // call.
    int opens() { drain(); return m_opens; }
    int replaces() { drain(); return m_replaces; }
    // Draining before zeroing discards the events queued so far, so they cannot be counted after
    // the reset.
    void reset() {
        drain();
        m_opens = m_replaces = 0;
    }

private:
    // Reads until read() returns nothing more, which the non-blocking descriptor gives once the
    // queue is empty. Each record is a header followed by len name bytes, so the cursor steps by
    // both. Records with len 0 concern the folder itself and are skipped. The buffer is aligned so
    // the cast to inotify_event is valid.
    void drain() {
        alignas(inotify_event) char buf[65536];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return;
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
                // The name in the event is NUL-padded; the comparison stops at the first NUL, so
                // only an exact match of the watched name counts.
                if (e->len && m_name == e->name) {
                    m_opens += (e->mask & IN_OPEN) ? 1 : 0;
                    m_replaces += (e->mask & IN_MOVED_TO) ? 1 : 0;
                }
                i += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }
    int m_fd = -1;
    QByteArray m_name;
    int m_opens = 0;
    int m_replaces = 0;
};

// Passing a null new action only queries the current disposition and leaves it unchanged.
bool isDefaultHandler(int sig) {
    struct sigaction a {};
    sigaction(sig, nullptr, &a);
    return a.sa_handler == SIG_DFL;
}
// Where a real key press arrives: the focus widget, or the window when nothing has the focus.
QWidget* keyTarget(QWidget* window) {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : window;
}
} // namespace

// Each private slot is one test, and Qt Test runs them in declaration order. init() and cleanup()
// wrap every test, and each _data slot supplies the rows for the test of the same name.
class TestMainForm : public QObject {
    Q_OBJECT
private:
    // Builds a form and makes it the global MainForm. Login always succeeds, and terminate records
    // the exit code instead of ending the process. FormCreate() runs the whole start. A result
    // other than the expected one only warns, so each test's own checks report the failure. The
    // form is returned even after a failed start so its state can be inspected.
    std::unique_ptr<TMainForm> start(TMainForm::StartResult expected = TMainForm::StartResult::Running) {
        auto form = std::make_unique<TMainForm>();
        MainForm = form.get();
        form->loginHook = [] { return true; };
        form->terminate = [this](int code) { terminated = code; };
        const auto r = form->FormCreate();
        if (r != expected)
            qWarning("unexpected start result %d", int(r));
        return form;
    }
    // Stays -1 while terminate has not been called; init() resets it before every test.
    int terminated = -1;

private slots:
    // Runs before every test. The two language-10 strings are the close question and its caption;
    // closeQuestionDuringMeasurement checks the caption.
    void init() {
        ResetGlobalState();
        terminated = -1;
        LangMess[10][122] = QStringLiteral("Testing is continuing at the moment! If you close the program, testing "
                                           "won't be completed. Close the program?");
        LangMess[10][123] = QStringLiteral("Attention!");
    }
    // Closing the database here lets the next test open its own folder's file. The form is
    // destroyed with the test's unique_ptr, so the global pointer is cleared too.
    void cleanup() {
        Db().close();
        MainForm = nullptr;
    }

    void startGeometry_data();
    void startGeometry();
    void startOnShippedDatabase();
    void missingOrForeignDatabaseEndsBeforeWindow_data();
    void missingOrForeignDatabaseEndsBeforeWindow();
    void databaseWithoutOurTablesIsRefusedUntouched();
    void lockFolderReplacedEndsBeforeWindow_data();
    void lockFolderReplacedEndsBeforeWindow();
    void closeQuestionDuringMeasurement();
    void pageChangeRefusedDuringMeasurement();
    void hiddenPageNeverShown();
    void shortcuts();
    void shortcutPressedTwiceWhileHeld_data();
    void shortcutPressedTwiceWhileHeld();
    void errorHandlerReenablesWindow();
    void resetButtonWritesExactKeySet();
    void proxyPasswordStoredProtected();
    void accordionCollapsesOthers();
    void exitEndsWithoutSaving();
    void stopSignalsWorkWhileDbErrorIsShown_data();
    void stopSignalsWorkWhileDbErrorIsShown();
    void settingsFileReadAndReplacedOncePerBatch();
    void saveSettingsWritesWhatKeyByKeyWritesWould();
    void settingsKeptWhereTheStartCouldNotReadThem_data();
    void settingsKeptWhereTheStartCouldNotReadThem();
};

void TestMainForm::startGeometry_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("too large") << 5000 << 5000 << QRect(50, 35, 1820, 980);
    QTest::newRow("absent keys") << -1000 << -1000 << QRect(448, 175, 1024, 700);
    QTest::newRow("below minimum") << 100 << 100 << QRect(563, 245, 795, 560);
    QTest::newRow("odd sizes round up") << 1001 << 701 << QRect(460, 175, 1001, 701);
}

void TestMainForm::startGeometry() {
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QRect, expected);
    // The screen size is passed in, so the result does not depend on the machine running the test.
    QCOMPARE(TMainForm::StartGeometry(w, h, 1920, 1080), expected);
}

// A full start on the shipped database: no dialog, the tables are present, the settings file is
// applied to the widgets and globals, TIME and DATE are written, and the hardware timer runs.
void TestMainForm::startOnShippedDatabase() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    // The settings file alternates key lines and value lines, each ending in CRLF.
    folder.writeSettings("LogoStr2\r\nClinic line\r\nLogoStr2Bold\r\nTrue\r\nBT\r\n1\r\nTalmo_Rezim\r\n1\r\n");
    auto form = start();
    QCOMPARE(form->startResult(), TMainForm::StartResult::Running);
    QCOMPARE(dialogs.asked.size(), 0);
    QVERIFY(Db().probe("SELECT * FROM dop"));
    QVERIFY(Db().probe("SELECT EXAM_SKIN FROM exams"));
    QCOMPARE(form->EditLogoStr[2]->text(), QString("Clinic line"));
    QVERIFY(form->CheckBoxBold[2]->isChecked());
    QVERIFY(!form->CheckBoxBold[0]->isChecked());
    QVERIFY(bBT);
    QVERIFY(!form->ToolButtonBT->isHidden());
    QVERIFY(bTalmoRezim);
    QCOMPARE(bColorMode, 0);
    QVERIFY(!ReadIniStrPar("TIME").isEmpty());
    QVERIFY(!ReadIniStrPar("DATE").isEmpty());
    QVERIFY(form->TimerHardware->isActive());
    QCOMPARE(form->PageCtrl->currentIndex(), 0);
    // Exit_ is taken off the main menu and carried by ExitBar instead.
    QVERIFY(!form->MainMenu->actions().contains(form->Exit_));
    QVERIFY(form->ExitBar && form->ExitBar->actions().contains(form->Exit_));
    // Matches the 795x560 minimum that StartGeometry enforces in the "below minimum" row.
    QCOMPARE(form->minimumSize(), QSize(795, 560));
}

void TestMainForm::missingOrForeignDatabaseEndsBeforeWindow_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("prefix");
    // Both a missing file and 16 KiB of junk fail to connect, so both rows expect the same prefix.
    QTest::newRow("missing") << QByteArray() << "DB ERROR! NOT CONNECTED! ";
    QTest::newRow("junk") << QByteArray(16384, 'x') << "DB ERROR! NOT CONNECTED! ";
}

void TestMainForm::missingOrForeignDatabaseEndsBeforeWindow() {
    QFETCH(QByteArray, content);
    QFETCH(QString, prefix);
    // With false, the folder gets no database file; the "missing" row relies on that, because it
    // expects none to exist afterwards.
    testsupport::TestFolder folder(false);
    testsupport::ScriptedDialogs dialogs;
    if (!content.isEmpty()) {
        QFile f(folder.databaseFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    auto form = start(TMainForm::StartResult::EndedByDatabase);
    QCOMPARE(form->startResult(), TMainForm::StartResult::EndedByDatabase);
    // Exactly one dialog is shown, and its text names the database path.
    QCOMPARE(dialogs.texts(), QStringList{prefix + folder.databaseFile()});
    QVERIFY(!form->isVisible());
    QVERIFY(!form->TimerHardware->isActive());
    // A failed start must neither create the missing file nor change the junk one.
    if (content.isEmpty()) {
        QVERIFY(!QFile::exists(folder.databaseFile()));
    } else {
        QFile f(folder.databaseFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

// The file opens, but one table is dropped. The message lacks "NOT CONNECTED!" because the
// connection itself succeeded. Afterwards dop must still be absent, which shows the refused start
// created no tables.
void TestMainForm::databaseWithoutOurTablesIsRefusedUntouched() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    QVERIFY(Db().open(folder.databaseFile()));
    Db().exec("DROP TABLE groops");
    Db().close();
    auto form = start(TMainForm::StartResult::EndedByDatabase);
    QCOMPARE(dialogs.texts(), QStringList{"DB ERROR! " + folder.databaseFile()});
    QVERIFY(Db().open(folder.databaseFile()));
    QVERIFY(!Db().probe("SELECT * FROM dop"));
}

void TestMainForm::lockFolderReplacedEndsBeforeWindow_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a folder") << "link";
    QTest::newRow("link to nothing") << "dangling";
    QTest::newRow("file") << "file";
}

// The lock folder derived from the database path is replaced by a symlink to a folder, a dangling
// symlink, or a plain file. Each must end the start with an error naming the lock path. Nothing
// may be written through the link, and the dangling target must not be created.
void TestMainForm::lockFolderReplacedEndsBeforeWindow() {
    QFETCH(QString, kind);
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    const QString lock = TDatabase::lockFolderFor(folder.databaseFile());
    const QString elsewhere = folder.file("elsewhere");
    QVERIFY(QDir().mkdir(elsewhere));
    if (kind == "file") {
        QFile f(lock);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    } else {
        QVERIFY(QFile::link(kind == "link" ? elsewhere : folder.file("nothing"), lock));
    }
    auto form = start(TMainForm::StartResult::EndedByDatabase);
    QCOMPARE(dialogs.texts(), QStringList{"DB ERROR! NOT CONNECTED! " + lock});
    QVERIFY(!form->isVisible());
    QVERIFY(QDir(elsewhere).isEmpty());
    QVERIFY(!QFileInfo::exists(folder.file("nothing")));
}

// With iMeasState at 100, closing asks the question. Cancel refuses the close and leaves the state
// and both timers as they were. OK lets the close through, moves the state to 131 and stops
// TimerGetData.
void TestMainForm::closeQuestionDuringMeasurement() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    auto form = start();
    form->show();
    iMeasState = 100;
    form->TimerGetData->start();
    dialogs.answer(MsgResult::Cancel);
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QCOMPARE(iMeasState, 100);
    QVERIFY(form->TimerHardware->isActive());
    QVERIFY(form->TimerGetData->isActive());
    QCOMPARE(dialogs.asked.last().caption, QString("Attention!"));
    QCOMPARE(dialogs.asked.last().buttons, platform::MsgButtons::OKCancel);

    // Removing the file proves that the Lang and Width read afterwards were written by this close.
    QFile::remove(SettingsFilePath());
    dialogs.answer(MsgResult::OK);
    QVERIFY(form->close());
    QCOMPARE(iMeasState, 131);
    QVERIFY(!form->TimerGetData->isActive());
    QCOMPARE(ReadIniPar("Lang"), CurLang);
    QVERIFY(ReadIniPar("Width") >= 795);
    // Every dialog shown in this test had a scripted answer.
    QCOMPARE(dialogs.unscripted, 0);
}

// At measurement state 100 a page change is undone; at 120 it goes through.
void TestMainForm::pageChangeRefusedDuringMeasurement() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    auto form = start();
    iMeasState = 100;
    form->PageCtrl->setCurrentIndex(3);
    QCOMPARE(form->PageCtrl->currentIndex(), 0);
    iMeasState = 120;
    form->PageCtrl->setCurrentIndex(4);
    QCOMPARE(form->PageCtrl->currentIndex(), 4);
    // Leaving the settings page saves the settings.
    QFile::remove(SettingsFilePath());
    form->PageCtrl->setCurrentIndex(0);
    QCOMPARE(form->PageCtrl->currentIndex(), 0);
    // 82 is the default port, which shows the save wrote the form's values into the removed file.
    QCOMPARE(ReadIniPar("SP"), 82);
}

// TabShDop is the hidden page. Every way of changing pages must skip it, and page() records each
// page passed through, so the test can end by checking that every shown page was reached.
void TestMainForm::hiddenPageNeverShown() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTabBar* bar = form->PageCtrl->tabBar();
    QList<QWidget*> seen;
    auto page = [&] {
        seen << form->PageCtrl->currentWidget();
        return form->PageCtrl->currentWidget();
    };
    const QList<QWidget*> shown = {form->TabShMain, form->TabShExam, form->TabShPrint, form->TabShProper};
    // Ctrl+Tab twice from the patients tree goes past the hidden page to the results.
    form->TreeView->setFocus();
    // Focus arrives asynchronously, so the test waits for it before sending keys.
    QTRY_COMPARE(QApplication::focusWidget(), form->TreeView);
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(keyTarget(form.get()), Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(page() != form->TabShDop);
    }
    QCOMPARE(form->PageCtrl->currentWidget(), form->TabShPrint);
    // Ctrl+Tab and Ctrl+Shift+Tab on the tab bar, round and round.
    bar->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), bar);
    // Nine presses in each direction, round and round, pass every shown page several times over.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(bar, Qt::Key_Tab, modifiers);
            QVERIFY(page() != form->TabShDop);
        }
    }
    // The arrows and the ends on the tab bar.
    form->PageCtrl->setCurrentIndex(0);
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left,
                              Qt::Key_Left, Qt::Key_End, Qt::Key_Home}) {
        QTest::keyClick(bar, key);
        QVERIFY(page() != form->TabShDop);
    }
    // A click on every point of the tab bar, and a command.
    for (int x = 0; x < bar->width(); x += 4) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
        QVERIFY(page() != form->TabShDop);
    }
    // Asking for the hidden page by widget, or for index 2, leaves the current page unchanged.
    form->PageCtrl->setCurrentIndex(1);
    form->PageCtrl->setCurrentWidget(form->TabShDop);
    QCOMPARE(page(), form->TabShExam);
    form->PageCtrl->setCurrentIndex(2);
    QCOMPARE(page(), form->TabShExam);
    // Every other page was reached on the way.
    for (QWidget* w : shown)
        QVERIFY2(seen.contains(w), qPrintable(w->objectName()));
}

// Each Ctrl+Alt shortcut toggles a mode and, where shown, its stored value as "1" or "0". F
// switches FAR. B shows the BT button and PanelAKB. S shows and hides the service button together
// with ToolButton1. P sets Talmo mode with colour mode 0.
void TestMainForm::shortcuts() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    testsupport::RecordingShell shell;
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    QTest::keyClick(keyTarget(form.get()), Qt::Key_F, ctrlAlt);
    QVERIFY(bFAR);
    QCOMPARE(ReadIniStrPar("FAR"), QString("1"));
    form->EditFind->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form->EditFind);
    // FAR goes from on to off, so the press was handled once; handling it twice would have left it
    // on.
    QTest::keyClick(form->EditFind, Qt::Key_F, ctrlAlt); // from a child widget: acted on once
    QVERIFY(!bFAR);
    QCOMPARE(ReadIniStrPar("FAR"), QString("0"));
    QTest::keyClick(keyTarget(form.get()), Qt::Key_B, ctrlAlt);
    QVERIFY(bBT);
    QVERIFY(!form->ToolButtonBT->isHidden());
    QVERIFY(!form->PanelAKB->isHidden());
    QCOMPARE(ReadIniStrPar("BT"), QString("1"));
    QVERIFY(form->ToolBtnServise->isHidden());
    QTest::keyClick(keyTarget(form.get()), Qt::Key_S, ctrlAlt);
    QVERIFY(!form->ToolBtnServise->isHidden());
    QVERIFY(!form->ToolButton1->isHidden());
    QTest::keyClick(keyTarget(form.get()), Qt::Key_S, ctrlAlt);
    QVERIFY(form->ToolBtnServise->isHidden());
    QTest::keyClick(keyTarget(form.get()), Qt::Key_P, ctrlAlt);
    QVERIFY(bTalmoRezim);
    QCOMPARE(bColorMode, 0);
    QCOMPARE(ReadIniStrPar("Talmo_Rezim"), QString("1"));
}

// Ctrl and Alt held while B goes down twice: two presses, two toggles, though both events carry the
// same time stamp; a press that propagates from a child to its parents still counts once.
void TestMainForm::shortcutPressedTwiceWhileHeld_data() {
    QTest::addColumn<QString>("focus"); // object name of the widget with the focus
    QTest::newRow("find field") << "EditFind";
    QTest::newRow("patient tree") << "TreeView";
}

// Presses Ctrl, then Alt, then B three times with a release between each, all with autorepeat off.
// The toggles go on, off, on, and releasing the modifiers afterwards toggles nothing.
void TestMainForm::shortcutPressedTwiceWhileHeld() {
    QFETCH(QString, focus);
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    auto* w = form->findChild<QWidget*>(focus);
    QVERIFY(w);
    w->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w);

    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    // simulateEvent delivers straight to the focus widget, as a real key press would arrive there.
    QTest::simulateEvent(w, true, Qt::Key_Control, Qt::NoModifier, QString(), false);
    QTest::simulateEvent(w, true, Qt::Key_Alt, ctrl, QString(), false);
    QVERIFY(!bBT);
    for (bool on : {true, false, true}) {
        QTest::simulateEvent(w, true, Qt::Key_B, ctrlAlt, QString(), false);
        QCOMPARE(bBT, on);
        QCOMPARE(form->ToolButtonBT->isHidden(), !on);
        QCOMPARE(ReadIniStrPar("BT"), QString(on ? "1" : "0"));
        QTest::simulateEvent(w, false, Qt::Key_B, ctrlAlt, QString(), false);
    }
    QTest::simulateEvent(w, false, Qt::Key_Alt, ctrlAlt, QString(), false);
    QTest::simulateEvent(w, false, Qt::Key_Control, ctrl, QString(), false);
    QVERIFY(bBT);
}

// guarded() runs the callable and catches what it throws: a DbError is shown as an "error" dialog
// with the exception text, and std::runtime_error is caught as well. Afterwards the window and its
// commands are enabled again. The enabling may come later, so the checks wait for it.
void TestMainForm::errorHandlerReenablesWindow() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    auto form = start();
    form->setEnabled(false);
    form->ToolBtnWWWExamSGS->setEnabled(false);
    form->ToolBtnWWWExamSI->setEnabled(false);
    CurLang = 10;
    form->guarded([] { throw DbError("table is locked"); });
    QCOMPARE(dialogs.asked.last().kind, QString("error"));
    QCOMPARE(dialogs.asked.last().text, QString("table is locked"));
    QTRY_VERIFY(form->isEnabled());
    QVERIFY(form->ToolBtnWWWExamSGS->isEnabled());
    QVERIFY(form->ToolBtnWWWExamSI->isEnabled());
    QVERIFY(form->ToolBtnPass->isEnabled());
    // Under language 20 the SI command stays disabled.
    form->ToolBtnWWWExamSI->setEnabled(false);
    // Balans becoming enabled shows the handler has finished. The extra 5 ms gives any late enable
    // of SI a chance to appear before the check that it stayed off.
    CurLang = 20;
    form->guarded([] { throw std::runtime_error("x"); });
    QTRY_VERIFY(form->ToolBtnBalans->isEnabled());
    QTest::qWait(5);
    QVERIFY(!form->ToolBtnWWWExamSI->isEnabled());
}

// The reset rewrites the file with exactly these 299 keys in this order: 3, 4 logo lines, 4 bold
// marks, 8 connection keys and 280 IPar slots. The foreign key and FAR are dropped, Lang becomes
// 10 despite the stored 3, the logo and bold edits are cleared, and dop's f1 and b1 are cleared in
// the database.
void TestMainForm::resetButtonWritesExactKeySet() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    folder.writeSettings("Foreign\r\nkey\r\nLang\r\n3\r\nFAR\r\n1\r\n");
    auto form = start();
    form->EditLogoStr[0]->setText("line");
    form->CheckBoxBold[1]->setChecked(true);
    form->EditProxyServer->setText("proxy.local");
    form->ButtonSetDefClick();
    const auto file = platform::readKeyValueFile(SettingsFilePath());
    QVERIFY(file);
    QStringList keys;
    // The lines alternate key and value, so the even indices hold the keys.
    for (int i = 0; i < file->lines.size(); i += 2)
        keys << file->lines[i];
    QStringList expected = {"Width", "Height", "Lang"};
    for (int i = 0; i < 4; ++i)
        expected << QString("LogoStr%1").arg(i);
    for (int i = 0; i < 4; ++i)
        expected << QString("LogoStr%1Bold").arg(i);
    expected << "SIP" << "SP" << "ProxyBA" << "ProxyServer" << "ProxyPort" << "ProxyLogin" << "ProxyPass" << "SISGS";
    for (int k = 1; k <= 280; ++k)
        expected << QString("IPar%1").arg(k);
    QCOMPARE(keys, expected);
    QCOMPARE(ReadIniPar("Lang"), 10);
    QCOMPARE(ReadIniStrPar("SP"), QString("82"));
    QCOMPARE(ReadIniStrPar("LogoStr0"), QString());
    QCOMPARE(ReadIniStrPar("LogoStr1Bold"), QString("False"));
    QCOMPARE(Db().scalar("SELECT f1 FROM dop").toString(), QString());
    QCOMPARE(Db().scalar("SELECT b1 FROM dop").toInt(), 0);
}

// The saved file must not contain the password in clear text, yet the next start shows it again.
// The database is closed between starts because each start opens it anew.
void TestMainForm::proxyPasswordStoredProtected() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    {
        auto form = start();
        form->EditProxyPass->setText("pr0xy secret");
        form->SaveSettings();
        QVERIFY(!folder.readSettings().contains("pr0xy secret"));
        Db().close();
    }
    {
        auto form = start();
        QCOMPARE(form->EditProxyPass->text(), QString("pr0xy secret"));
        Db().close();
    }
    // A clear-text value written by an earlier installation is still read.
    WriteIniPar("ProxyPass", "plainold");
    auto form = start();
    QCOMPARE(form->EditProxyPass->text(), QString("plainold"));
}

// Expanding a panel collapses the one that was open before it.
void TestMainForm::accordionCollapsesOthers() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    auto form = start();
    form->CategoryPanel2->expand();
    form->CategoryPanel1->expand();
    QVERIFY(!form->CategoryPanel1->collapsed());
    QVERIFY(form->CategoryPanel2->collapsed());
    form->CategoryPanel4->expand();
    QVERIFY(form->CategoryPanel1->collapsed());
    QVERIFY(!form->CategoryPanel4->collapsed());

    // The selected-indicator panel takes the rest of the page when open; closed, it is its header alone,
    // so the panels below it do not move down the page.
    form->resize(1000, 700);
    form->PageCtrl->setCurrentWidget(form->TabShProper);
    form->show();
    // Pending events are processed so the 1000x700 size is in place before FormResize() lays out
    // the panels.
    QCoreApplication::processEvents();
    form->FormResize();
    auto* panel = form->CategPanelIzbrParSet;
    QVERIFY(panel->collapsed());
    QCOMPARE(panel->minimumHeight(), 0);
    // Closed, the panel stays within its header, so Norms starts less than 60 px below the panel's
    // top.
    QVERIFY(form->CategPanelNorms->y() - panel->y() < 60);
    panel->expand();
    QCOMPARE(panel->minimumHeight(), 400);
    panel->collapse();
    QCOMPARE(panel->minimumHeight(), 0);
}

// Exit_ calls terminate with 0 and asks nothing, even in the middle of a measurement. The settings
// file removed just before must stay absent, so nothing was saved.
void TestMainForm::exitEndsWithoutSaving() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    auto form = start();
    form->show();
    iMeasState = 100;
    QFile::remove(SettingsFilePath());
    form->Exit_->trigger();
    QCOMPARE(terminated, 0);
    QCOMPARE(dialogs.asked.size(), 0);
    QVERIFY(!QFile::exists(SettingsFilePath()));
}

void TestMainForm::stopSignalsWorkWhileDbErrorIsShown_data() {
    QTest::addColumn<bool>("opens");
    QTest::newRow("file that does not open") << false;
    QTest::newRow("database without our tables") << true;
}

void TestMainForm::stopSignalsWorkWhileDbErrorIsShown() {
    QFETCH(bool, opens);
    // True gives a database file that opens but lacks a table; false writes junk, which does not
    // open.
    testsupport::TestFolder folder(opens);
    if (opens) {
        QVERIFY(Db().open(folder.databaseFile()));
        Db().exec("DROP TABLE groops");
        Db().close();
    } else {
        QFile f(folder.databaseFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(16384, 'x'));
    }
    testsupport::ScriptedDialogs dialogs;
    // Handlers as a database client may leave them behind.
    std::signal(SIGTERM, +[](int) {});
    std::signal(SIGINT, +[](int) {});
    bool termDefault = false, intDefault = false;
    // Samples both dispositions while the error dialog is on screen.
    dialogs.whileShown = [&](const testsupport::AskedDialog&) {
        termDefault = isDefaultHandler(SIGTERM);
        intDefault = isDefaultHandler(SIGINT);
    };
    start(TMainForm::StartResult::EndedByDatabase);
    // The default handlers are restored so the no-op ones do not outlast this test.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    QCOMPARE(dialogs.asked.size(), 1);
    QVERIFY(dialogs.asked.first().text.startsWith("DB ERROR! "));
    QVERIFY(termDefault);
    QVERIFY(intDefault);
}

// A large file: 280 IPar keys and 350 print marks. Start-up must open it once and replace it once.
// PrepareIzbrPar() only reads it, and SaveSettings() reads it once and replaces it once.
void TestMainForm::settingsFileReadAndReplacedOncePerBatch() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    // A file as long use leaves it: the full selected set and the print marks of two languages.
    QByteArray content = "Lang\r\n10\r\n";
    for (int k = 1; k <= 280; ++k)
        content += "IPar" + QByteArray::number(k) + "\r\n" + QByteArray::number(k <= 140 ? k : -(k % 25 + 1)) + "\r\n";
    for (int lang : {10, 7})
        for (int r = 0; r < 175; ++r)
            content += QByteArray::number(lang) + "X" + QByteArray::number(r) + "\r\n" + (r % 2 ? "*X" : "*") + "\r\n";
    folder.writeSettings(content);
    // The watch starts after writeSettings, so writing the test file is not counted.
    FileWatch watch(folder.path(), "VORNAWWW.ini");

    auto form = start();
    QCOMPARE(form->ListBoxDest->count(), 280);
    // Start-up reads the file once, whatever number of keys its steps read.
    QCOMPARE(watch.opens(), 1);
    // A replace is seen as a rename onto the name, so one replace means the values were written
    // elsewhere and moved into place once.
    QCOMPARE(watch.replaces(), 1); // TIME and DATE together

    watch.reset();
    form->PrepareIzbrPar();
    QCOMPARE(watch.opens(), 1);
    QCOMPARE(watch.replaces(), 0);

    watch.reset();
    form->SaveSettings();
    QCOMPARE(watch.opens(), 1);
    QCOMPARE(watch.replaces(), 1);
    QCOMPARE(ReadIniPar("IPar280"), -6);
    QCOMPARE(ReadIniStrPar("7X174"), QString("*"));
}

// SaveSettings() must leave the same bytes as writing each key with WriteIniPar in the same order,
// starting from the same hand-edited file.
void TestMainForm::saveSettingsWritesWhatKeyByKeyWritesWould() {
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    // A hand-edited file: LF endings, a key twice, a value line that reads like a key, a last key
    // line without its value.
    folder.writeSettings("Foreign\nSIP\nSP\n81\nWidth\n900\nSP\n99\nIPar3\n17\nProxyLogin");
    auto form = start();
    form->EditLogoStr[0]->setText("Clinic\r\nsecond line");
    form->EditLogoStr[1]->setText("Lang");
    form->EditLogoStr[2]->setText(QString(3000, QChar(0x0416)));
    form->EditProxyServer->setText("proxy\rhost");
    form->CheckBoxBold[3]->setChecked(true);
    form->ListBoxDest->clear();
    for (int k = 1; k <= 280; ++k) {
        auto* item = new QListWidgetItem(QString::number(k));
        item->setData(Qt::UserRole, k <= 140 ? k : -(k % 25 + 1));
        form->ListBoxDest->addItem(item);
    }
    const QByteArray before = folder.readSettings();
    form->SaveSettings();
    const QByteArray saved = folder.readSettings();

    // The same keys written one by one into the same file.
    folder.writeSettings(before);
    WriteIniPar("Width", QString::number(form->width()));
    WriteIniPar("Height", QString::number(form->height()));
    WriteIniPar("Lang", QString::number(CurLang));
    for (int i = 0; i < 4; ++i)
        WriteIniPar(QString("LogoStr%1").arg(i), form->EditLogoStr[i]->text());
    for (int i = 0; i < 4; ++i)
        WriteIniPar(QString("LogoStr%1Bold").arg(i), i == 3 ? "True" : "False");
    WriteIniPar("SIP", form->StoredServerAddress());
    WriteIniPar("SP", form->EditPort->text());
    WriteIniPar("ProxyBA", "False");
    WriteIniPar("ProxyServer", "proxy\rhost");
    WriteIniPar("ProxyPort", "");
    WriteIniPar("ProxyLogin", "");
    WriteIniPar("ProxyPass", "");
    WriteIniPar("SISGS", QString::number(CurSiSgs));
    // All 280 slots are first written empty and then set, in that order, so the key-by-key run
    // matches the save exactly.
    for (int k = 1; k <= 280; ++k)
        WriteIniPar(QString("IPar%1").arg(k), "");
    for (int k = 1; k <= 280; ++k)
        WriteIniPar(QString("IPar%1").arg(k), QString::number(k <= 140 ? k : -(k % 25 + 1)));
    QCOMPARE(saved, folder.readSettings());

    // What lands on disk: whole pairs, every value under its own key.
    const auto file = platform::readKeyValueFile(SettingsFilePath());
    QVERIFY(file && file->lines.size() % 2 == 0);
    // The CRLF inside the field's text is stored as a single space, as the lone CR in the proxy
    // server is, so no value can split into extra lines.
    QCOMPARE(ReadIniStrPar("LogoStr0"), QString("Clinic second line"));
    QCOMPARE(ReadIniStrPar("ProxyServer"), QString("proxy host"));
    QCOMPARE(ReadIniStrPar("ProxyLogin"), QString());
    QCOMPARE(ReadIniStrPar("LogoStr2"), form->EditLogoStr[2]->text()); // as long as the field takes
    // k = 141 gives 141%25 = 16, so the stored value is -17.
    QCOMPARE(ReadIniPar("IPar141"), -17);
    QCOMPARE(ReadIniStrPar("LogoStr3Bold"), QString("True"));
    // The value line "SIP" stays the value of Foreign and is not read as a key.
    QCOMPARE(ReadIniStrPar("Foreign"), QString("SIP"));
}

void TestMainForm::settingsKeptWhereTheStartCouldNotReadThem_data() {
    QTest::addColumn<bool>("pipe");
    QTest::newRow("a reader's exclusive lock through the start") << false;
    QTest::newRow("a pipe at its name during the start") << true;
}

void TestMainForm::settingsKeptWhereTheStartCouldNotReadThem() {
    // A reader's lock keeps no start from the settings; what a start could not read (a pipe there
    // then, the file back later) its saves leave as it is: only what the operator changed is written.
    QFETCH(bool, pipe);
    // The stored values differ from every default: Lang 1, port 8443, a proxy, and three IPar
    // slots holding 7, 14 and 21.
    testsupport::TestFolder folder;
    testsupport::ScriptedDialogs dialogs;
    QByteArray content = "Lang\r\n1\r\nSIP\r\nhttps://srv.example\r\nSP\r\n8443\r\nProxyServer\r\nproxy.example\r\n"
                         "ProxyPort\r\n3128\r\n";
    for (int k = 1; k <= 3; ++k)
        content += "IPar" + QByteArray::number(k) + "\r\n" + QByteArray::number(k * 7) + "\r\n";
    folder.writeSettings(content);
    const QByteArray name = QFile::encodeName(SettingsFilePath());
    const QByteArray kept = name + ".kept";
    platform::Fd lock;
    std::atomic<bool> started{false}, letGo{false};
    std::thread watchdog;
    if (pipe) {
        // The real file is moved aside and a FIFO takes its name. Opening a FIFO for reading
        // blocks until a writer appears.
        QCOMPARE(rename(name.constData(), kept.constData()), 0);
        QCOMPARE(mkfifo(name.constData(), 0644), 0);
        // A start held in the pipe's opens is let go after 20 s, and fails below.
        watchdog = std::thread([&] {
            for (int i = 0; i < 200 && !started; ++i)
                QThread::msleep(100);
            for (; !started; QThread::msleep(50)) {
                const int w = open(name.constData(), O_WRONLY | O_NONBLOCK);
                if (w >= 0) {
                    letGo = true;
                    close(w);
                }
            }
        });
    } else {
        // An exclusive flock held by another descriptor through the whole start; the start must
        // still read every value.
        lock = platform::Fd(open(name.constData(), O_RDONLY));
        QCOMPARE(flock(lock.get(), LOCK_EX), 0);
    }
    auto form = start();
    started = true;
    if (watchdog.joinable())
        watchdog.join();
    QVERIFY(!letGo);
    // Replacing the Fd closes the descriptor, which releases the lock.
    lock = platform::Fd();
    if (pipe) {
        // Here the start read nothing, so the port is the default 82, and writing at start-up
        // reported that the settings could not be saved.
        QCOMPARE(form->EditPort->text(), QString("82"));
        QCOMPARE(dialogs.texts(), QStringList{"The settings could not be saved: " + SettingsFilePath()});
        // Puts the real file back before the saves below.
        QCOMPARE(unlink(name.constData()), 0);
        QCOMPARE(rename(kept.constData(), name.constData()), 0);
    } else {
        QCOMPARE(CurLang, 1);
        QCOMPARE(form->EditPort->text(), QString("8443"));
        QCOMPARE(form->EditProxyServer->text(), QString("proxy.example"));
        QCOMPARE(form->ListBoxDest->count(), 3);
        QVERIFY(dialogs.texts().isEmpty());
    }
    form->EditProxyServer->setText("proxy.changed");
    // The second save checks that a change made once is still written by a later save.
    form->SaveSettings();
    form->SaveSettings(); // a change once made is saved again
    // The expected file is the original content with only ProxyServer changed; no default from the
    // failed start may replace a stored value.
    platform::KeyValueTable expected(content);
    expected.setValue("ProxyServer", "proxy.changed");
    const QStringList lines = expected.lines();
    // i + 1 < size keeps a trailing key without a value from being read.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
        QCOMPARE(ReadIniStrPar(lines[i]), lines[i + 1]);
    if (pipe)
        QCOMPARE(folder.readSettings(), expected.bytes());
}

// Creates the application object the widgets need and runs every test slot. The moc output is
// included because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
