#include "tests/e2e/RoadChild.h"

#include "app/Database.h"
#include "app/Patients.h"
#include "app/Settings.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/AddPatientForm.h"
#include "app/gui/GroopForm.h"
#include "app/gui/MainForm.h"
#include "app/gui/VornaApplication.h"
#include "app/program/Program.h"
#include "catalogue/Norms.h"
#include "device/DeviceState.h"
#include "device/MeasureCurve.h"
#include "device/MeasureData.h"
#include "device/ReadingData.h"
#include "device/gui/NewExamForm.h"
#include "device/sim/DeviceSimulator.h"
#include "lang/LangMess.h"
#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"
#include "reports/ResultFill.h"
#include "service/gui/LoginForm.h"
#include "tests/support/ScriptedDialogs.h"
#include "tools/calc-service/CalcStandIn.h"
#include "tools/calc-service/TestPki.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace road {
namespace {

// ---------------------------------------------------------------------------------------------
// Checks: the first failed one ends the process, so the parent sees which and where.

testsupport::ScriptedDialogs* g_dialogs = nullptr;

// Prints the failed check and every dialog the scripted dialogs recorded, then flushes stderr,
// because _exit does not flush stdio. _exit(3) skips exit handlers and static destructors, so none
// of the program's teardown runs after a failure.
[[noreturn]] void fail(const QString& what, int line) {
    std::fprintf(stderr, "ROAD CHECK FAILED (line %d): %s\n", line, qPrintable(what));
    if (g_dialogs)
        for (const auto& d : g_dialogs->asked)
            std::fprintf(stderr, "  dialog asked: %s: %s\n", qPrintable(d.kind), qPrintable(d.text));
    std::fflush(stderr);
    ::_exit(3);
}
// The message gets the condition's own source text appended in brackets.
#define ROAD_CHECK(cond, what)                                                                                     \
    do {                                                                                                           \
        if (!(cond))                                                                                               \
            fail(QStringLiteral("%1 [%2]").arg(QString(what), QStringLiteral(#cond)), __LINE__);                   \
    } while (0)
// Each side is evaluated once and both are printed through QVariant, so both types must convert to
// QVariant.
#define ROAD_EQUAL(a, b, what)                                                                                     \
    do {                                                                                                           \
        const auto va_ = (a);                                                                                      \
        const auto vb_ = (b);                                                                                      \
        if (!(va_ == vb_))                                                                                         \
            fail(QStringLiteral("%1: got \"%2\", expected \"%3\"").arg(QString(what), QVariant(va_).toString(),    \
                                                                          QVariant(vb_).toString()),               \
                 __LINE__);                                                                                        \
    } while (0)

// Spins the event loop until done returns true or timeoutMs of wall time pass, and returns whether
// done became true.
bool waitFor(const std::function<bool()>& done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

// ---------------------------------------------------------------------------------------------
// Time: the simulator's clock and the run's clock both go kSpeed times faster than the wall clock, and
// the one-second timers of the run tick kSpeed times as often.

constexpr int kSpeed = 50;

// Runs kSpeed times faster than the wall clock. sleep(1000) blocks for 20 ms of real time, and
// very short sleeps block for at least 1 µs. sleep with zero or a negative value returns at once.
class FastClock final : public device::sim::Clock {
public:
    FastClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed() * kSpeed; }
    void sleep(int ms) override {
        if (ms <= 0)
            return;
        QThread::usleep(qMax<qint64>(qint64(ms) * 1000 / kSpeed, 1));
    }

private:
    QElapsedTimer m_timer;
};

// ---------------------------------------------------------------------------------------------
// Modal dialogs of the program's own (login, patient, group, new examination) are answered in the order
// they are expected; any other modal window ends the run.

struct ModalStep {
    // Class name of the modal window this step answers.
    QString className;
    // Acts on the window, usually by filling it in and clicking a button.
    std::function<void(QWidget*)> act;
};

// Checks the active modal widget every 5 ms and matches a new one by class name against the head
// of the expected steps. A TBizyForm window is let through without using up a step. Any other
// window, or any window when no steps are left, fails the run.
class ModalDriver {
public:
    ModalDriver() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    void expect(const QString& className, std::function<void(QWidget*)> act) {
        m_steps.push_back({className, std::move(act)});
    }
    bool allDone() const { return m_steps.empty(); }

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        // With no modal window on screen, m_handled is cleared so the next window is taken as new.
        if (!w || !w->isVisible()) {
            m_handled = nullptr;
            return;
        }
        // The same window stays active while its action runs, so it is handled only once.
        if (w == m_handled)
            return;
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        if (cls == QLatin1String("TBizyForm"))
            return;
        if (m_steps.empty() || m_steps.front().className != cls)
            fail(QStringLiteral("unexpected modal window %1").arg(cls), __LINE__);
        m_handled = w;
        // The step is copied and popped before its action runs, so the action may add steps at the
        // tail and allDone already counts this one as done.
        const ModalStep step = m_steps.front();
        m_steps.pop_front();
        step.act(w);
    }
    QTimer m_timer;
    std::deque<ModalStep> m_steps;
    // QPointer becomes null if the handled window is deleted.
    QPointer<QWidget> m_handled;
};

// ---------------------------------------------------------------------------------------------
// Everything one phase has.

struct Phase {
    QString folder;
    quint16 port = 0;
    QString picturesFolder; // pictures phase only
    testsupport::ScriptedDialogs dialogs;
    testsupport::RecordingShell shell;
    FastClock clock;
    // Declared after clock because members are built in declaration order, so the clock exists
    // before the simulator takes its address.
    device::sim::DeviceSimulator sim{&clock};
    // The bridge that RunPhase adds to sim. Faults unplugs it through this pointer.
    device::sim::UsbBridge* usb = nullptr;
    std::unique_ptr<calcstandin::CalcStandIn> service;
    std::unique_ptr<ModalDriver> modal;
    TMainForm* form = nullptr;
    // The login name the dialog showed, which the device search fills in.
    QString loginShown;
    // waitForLogin waits for the service's login count to go past this value, then stores the new
    // count.
    int logins = 0; // login requests the phase has seen through
    QJsonObject state; // what the first phase leaves for the later ones (state.json in the folder)

    QString file(const QString& n) const { return folder + QLatin1Char('/') + n; }
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A short write fails the run just as a failed open does.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path), __LINE__);
}

QJsonObject readState(const Phase& p) {
    QFile f(p.file(QStringLiteral("state.json")));
    // A missing state file gives an empty object, which is how the first phase starts. Unreadable
    // JSON also gives an empty object.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}
void saveState(const Phase& p) { writeFile(p.file(QStringLiteral("state.json")), QJsonDocument(p.state).toJson()); }

// The stand-in service with a certificate of a fresh authority, and the installation file pointing at it:
// the only installation values a clinic sets for the service.
void startService(Phase& p) {
    const calcstandin::PemPair ca = calcstandin::makeAuthority(QStringLiteral("Road test authority"));
    const calcstandin::PemPair leaf =
        calcstandin::makeServerCertificate(ca, {QStringLiteral("localhost")}, {QStringLiteral("127.0.0.1")});
    p.service = std::make_unique<calcstandin::CalcStandIn>();
    p.service->password = QString::fromLatin1(kServicePassword);
    // One port for every start, as a clinic's service keeps its address.
    ROAD_CHECK(p.service->start(leaf.cert, leaf.key, p.port), "the stand-in service listens");
    const QString caFile = p.file(QStringLiteral("service-ca.pem"));
    writeFile(caFile, ca.cert);
    // The installation file is written as lines of a key followed by its value, with CR LF
    // endings. It points at the service's actual port and the written CA file, and it is reloaded
    // so the program uses it.
    writeFile(p.file(QString::fromLatin1(platform::kInstallFileName)),
              QStringLiteral("ServiceAddress\r\nhttps://127.0.0.1:%1\r\nTrustedCaFile\r\n%2\r\n")
                  .arg(p.service->serverPort())
                  .arg(caFile)
                  .toUtf8());
    platform::reloadInstallSettings();
}

void takePicture(const Phase& p, QWidget* w, const QString& name);

// The login dialog: connection type USB runs the device search; the device number becomes the login.
void expectLogin(Phase& p) {
    p.modal->expect(QStringLiteral("TLoginForm"), [&p](QWidget*) {
        TLoginForm* d = LoginForm;
        // Index 4 is set only while the combo box is enabled.
        if (d->ComboBox1->isEnabled())
            d->ComboBox1->setCurrentIndex(4);
        p.loginShown = d->LELogin->text();
        d->LEPass->setText(QString::fromLatin1(kServicePassword));
        // Only the first login of a pictures run is photographed.
        if (!p.picturesFolder.isEmpty() && p.logins == 0)
            takePicture(p, d, QStringLiteral("login"));
        d->Button2->click();
    });
}

void waitForLogin(Phase& p) {
    // Waits up to 20 s of wall time for one more /login than the phase has seen, then stores the
    // new count so the next wait needs a fresh login.
    ROAD_CHECK(waitFor([&] { return p.service->count(QStringLiteral("/login")) > p.logins; }, 20000),
               "the program logs in");
    p.logins = p.service->count(QStringLiteral("/login"));
    ROAD_CHECK(waitFor([&] { return p.form->ToolBtnWWWExamSI->isEnabled(); }, 20000),
               "the login ends with the calculation commands enabled");
    ROAD_CHECK(!p.loginShown.isEmpty(), "the device search gave the login name");
    // The AuthUsername header of the last /login must equal the login name the dialog showed.
    ROAD_EQUAL(QString::fromUtf8(p.service->last(QStringLiteral("/login")).header("AuthUsername")), p.loginShown,
               "the service got the device number as login");
}

QSqlRecord examRow(int examId) {
    const auto row = patients::ReadExam(examId);
    ROAD_CHECK(row.has_value(), QStringLiteral("examination %1 is stored").arg(examId));
    return *row;
}
int examCount(int userId) {
    return Db().scalar(QStringLiteral("SELECT COUNT(*) FROM exams WHERE user_id = :par_user_id"),
                       {{QStringLiteral("par_user_id"), userId}})
        .toInt();
}
int lastExamId(int userId) {
    // With no examinations MAX gives NULL, which toInt turns into 0.
    return Db().scalar(QStringLiteral("SELECT MAX(exam_id) FROM exams WHERE user_id = :par_user_id"),
                       {{QStringLiteral("par_user_id"), userId}})
        .toInt();
}

// The values, marks, calculation system and conclusions of a stored examination, as one comparable text.
QString resultsOf(int examId) {
    const QSqlRecord r = examRow(examId);
    // Four fields come first, then each of the 140 indicators' value and c column, joined with
    // '|', so one string compare covers all 284 fields.
    QStringList parts{r.value(QStringLiteral("exam_www")).toString(), r.value(QStringLiteral("sisgs")).toString(),
                      r.value(QStringLiteral("exam_podsk")).toString(), r.value(QStringLiteral("exam_diagn")).toString()};
    for (int n = 1; n <= 140; ++n)
        parts << r.value(QStringLiteral("exam_%1").arg(n)).toString() << r.value(QStringLiteral("exam_c%1").arg(n)).toString();
    return parts.join(QLatin1Char('|'));
}

// Opens entry @p index of the examination list as a click of the operator.
void openExam(Phase& p, int index) {
    // Entry 0 is the new-examination entry, and stored examinations follow from 1.
    QTreeWidgetItem* item = p.form->TreeExam->topLevelItem(index);
    ROAD_CHECK(item, QStringLiteral("examination list entry %1").arg(index));
    p.form->TreeExam->setCurrentItem(item);
    p.form->TreeExamClick();
}

void selectPatient(Phase& p) {
    const int groopId = p.state.value(QStringLiteral("groopId")).toInt();
    const int userId = p.state.value(QStringLiteral("userId")).toInt();
    p.form->SelectPatientByIds(groopId, userId);
    ROAD_EQUAL(iCurUserID, userId, "the patient is selected in the tree");
    ROAD_EQUAL(sCurUserFIO, QString::fromUtf8(kPatientName), "the selected patient's name");
}

// The result grid against the norms in force: every indicator row shows its norm range, and its status
// mark says below, within or above as the stored value lies against the patient's pair.
void checkGridAgainstNorms(Phase& p, const QString& when) {
    const auto& grid = p.form->ResultGrid();
    int indicatorRows = 0, below = 0, above = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (grid.isHeadingRow(row))
            continue;
        // Heading rows are skipped. Every other row must name an indicator from 1 to 140.
        const int n = grid.cell(rescol::Number, row).toInt();
        ROAD_CHECK(n >= 1 && n <= 140, when + QStringLiteral(": indicator number in row %1").arg(row));
        ++indicatorRows;
        ROAD_EQUAL(grid.cell(rescol::Norm, row), resultgrid::NormRangeText(n),
                   when + QStringLiteral(": norm text of indicator %1").arg(n));
        const auto pair = NormPairFor(n, CurrentExam.Sex, CurrentExam.Age);
        const double v = CurrentExam.Values[n];
        // The mark stays empty when no norm pair exists or when the value lies within the pair.
        // The below and above counts feed only the printed summary.
        QString expected;
        if (pair && v < pair->low)
            expected = QString::fromLatin1(kBelowMark);
        else if (pair && v > pair->high)
            expected = QString::fromLatin1(kAboveMark);
        below += expected == QLatin1String(kBelowMark);
        above += expected == QLatin1String(kAboveMark);
        ROAD_EQUAL(grid.cell(rescol::Status, row), expected,
                   when + QStringLiteral(": status of indicator %1 (value %2)").arg(n).arg(v));
    }
    // At least 100 rows must be indicator rows.
    ROAD_CHECK(indicatorRows >= 100, when + QStringLiteral(": the grid lists the indicators"));
    std::fprintf(stderr, "%s: %d indicator rows, %d below and %d above their norms\n", qPrintable(when),
                 indicatorRows, below, above);
}

// A measurement from the first entry of the examination list through the new-examination dialog.
void startMeasurement(Phase& p) {
    p.form->RGroupIntervItems[0]->click(); // 180 samples
    // Registered before the double click, because the dialog opens inside it. allDone afterwards
    // proves it was shown.
    p.modal->expect(QStringLiteral("TNewExamForm"), [](QWidget*) {
        TNewExamForm* d = NewExamForm;
        d->LEditAge->setText(QStringLiteral("46"));
        d->LEditWeigth->setText(QStringLiteral("64"));
        d->LEditPulse->setText(QStringLiteral("70"));
        d->LEditBreath->setText(QStringLiteral("16"));
        d->ComboBoxSkin->setCurrentIndex(1);
        d->ComboBoxSkinSelect(1);
        // TimerTestTimer is called directly, and then the OK button must be enabled.
        d->TimerTestTimer();
        ROAD_CHECK(d->BtnOk->isEnabled(), "the new-examination dialog accepts the values");
        d->BtnOk->click();
    });
    openExam(p, 0);
    p.form->TreeExamDblClick();
    ROAD_CHECK(p.modal->allDone(), "the new-examination dialog was shown");
    ROAD_CHECK(p.form->TimerGetData->isActive(), "the measurement runs");
}

// ---------------------------------------------------------------------------------------------
// Phases

void firstPhase(Phase& p) {
    TMainForm& f = *p.form;
    waitForLogin(p);
    ROAD_EQUAL(f.ReadingData->DeviceNumber(), p.loginShown, "the login is the device number");

    // A new group, then a new patient in it.
    p.modal->expect(QStringLiteral("TGroopForm"), [](QWidget*) {
        GroopForm->LEditGroop->setText(QString::fromUtf8(kGroupName));
        GroopForm->ButtonAdd->click();
        GroopForm->ButtonExit->click();
    });
    f.ToolBtnGroop->click();
    ROAD_CHECK(patients::GroupNames().contains(QString::fromUtf8(kGroupName)), "the group is stored");

    p.modal->expect(QStringLiteral("TAddPatientForm"), [](QWidget*) {
        TAddPatientForm* d = AddPatientForm;
        d->LEditFIO->setText(QString::fromUtf8(kPatientName));
        d->CbBoxGroop->setCurrentIndex(d->CbBoxGroop->findText(QString::fromUtf8(kGroupName)));
        d->BitBtnFemaleClick();
        d->TimerTestTimer();
        ROAD_CHECK(d->BtnOk->isEnabled(), "the patient dialog accepts the patient");
        d->BtnOk->click();
    });
    f.ToolBtnAdd->click();
    ROAD_EQUAL(sCurUserFIO, QString::fromUtf8(kPatientName), "the new patient is the current one");
    const int userId = iCurUserID;
    // The patient's group comes from the database, because the form only exposes the current user.
    const int groopId = Db().scalar(QStringLiteral("SELECT user_groop_id FROM users WHERE user_id = :par_id"),
                                    {{QStringLiteral("par_id"), userId}})
                            .toInt();
    ROAD_CHECK(groopId > 0, "the patient is in the new group");
    p.state[QStringLiteral("userId")] = userId;
    p.state[QStringLiteral("groopId")] = groopId;
    ROAD_EQUAL(f.TreeExam->topLevelItemCount(), 1, "a new patient has only the new-examination entry");

    // The measurement: 180 samples, then the row with its averages and five curves.
    startMeasurement(p);
    // The measurement runs at kSpeed, so 180 one-second samples take 180 simulated seconds, about
    // 3.6 s of wall time. It is given up to 120 s of wall time. 120 means the run is complete and
    // 131 means it was given up.
    ROAD_CHECK(waitFor([] { return iMeasState == 120 || iMeasState == 131; }, 120000), "the measurement ends");
    ROAD_EQUAL(iMeasState, 120, "the measurement ended complete");
    ROAD_EQUAL(MeasCount, 180, "samples taken");
    ROAD_EQUAL(examCount(userId), 1, "one examination row");
    const int examId = lastExamId(userId);
    p.state[QStringLiteral("examId")] = examId;
    ROAD_EQUAL(iCurExamID, examId, "the stored examination is the one on show");
    {
        const QSqlRecord r = examRow(examId);
        for (const char* col : {"exam_lsa", "exam_psa", "exam_lpv", "exam_ppv", "exam_abd"}) {
            const double t = r.value(QString::fromLatin1(col)).toDouble();
            ROAD_CHECK(t > 28.0 && t < 37.0, QStringLiteral("%1 is a skin temperature: %2").arg(col).arg(t));
        }
        // 752.3 follows from the setAtD(7523) that RunPhase gives the simulated bridge.
        ROAD_CHECK(qAbs(r.value(QStringLiteral("exam_atd")).toDouble() - 752.3) < 0.05, "AtD average");
        ROAD_EQUAL(r.value(QStringLiteral("exam_stab")).toString().size(), 5, "five stability digits");
        std::array<QString, 5> curves;
        for (int c = 0; c < 5; ++c)
            curves[c] = measure::CurveTextFromDb(r.value(QStringLiteral("MESDATA%1").arg(c)).toString());
        // Each of the five stored curves must decode to 180 points.
        const auto points = measure::CurvePoints(curves, false);
        for (int c = 0; c < 5; ++c)
            ROAD_EQUAL(int(points[c].size()), 180, QStringLiteral("samples of stored curve %1").arg(c));
    }

    // Calculation in SI, then in conventional units over it.
    f.ToolBtnWWWExamSI->click();
    ROAD_EQUAL(p.service->count(QStringLiteral("/sgexi")), 1, "one calculation request");
    ROAD_EQUAL(examRow(examId).value(QStringLiteral("sisgs")).toInt(), 0, "stored in SI");
    ROAD_EQUAL(examRow(examId).value(QStringLiteral("exam_www")).toInt(), 1, "marked as calculated");
    ROAD_EQUAL(CurSiSgs, 0, "the examination on show is in SI");
    ROAD_CHECK(f.PageCtrl->currentWidget() == f.TabShPrint, "the results page is shown");
    checkGridAgainstNorms(p, QStringLiteral("SI"));
    // The array has 141 entries so indicators 1 to 140 index it directly; element 0 is unused.
    std::array<double, 141> si{};
    for (int n = 1; n <= 140; ++n)
        si[n] = CurrentExam.Values[n];

    p.dialogs.clear();
    // The answer is queued before the click, because the question comes during the second
    // calculation.
    p.dialogs.answer(platform::MsgResult::OK); // replace the preliminary conclusion
    f.ToolBtnWWWExamSGS->click();
    // Mess(151) is the question asked before the preliminary conclusion is replaced.
    ROAD_CHECK(p.dialogs.texts().contains(Mess(151)), "the second calculation asks before replacing the conclusion");
    ROAD_EQUAL(examRow(examId).value(QStringLiteral("sisgs")).toInt(), 1, "stored in conventional units");
    ROAD_EQUAL(CurSiSgs, 1, "the examination on show is in conventional units");
    int differing = 0;
    for (int n = 1; n <= 140; ++n)
        differing += qAbs(CurrentExam.Values[n] - si[n]) > 1e-6;
    ROAD_CHECK(differing > 0, "some values differ between the unit systems");
    checkGridAgainstNorms(p, QStringLiteral("SGS"));

    // The conclusion, then both reports (saving a report stores the conclusion first).
    f.RichEditDiagn->setPlainText(QString::fromUtf8(kConclusion));
    const QString html = p.file(QStringLiteral("reports/road.html"));
    const QString pdf = p.file(QStringLiteral("reports/road.pdf"));
    QDir().mkpath(p.file(QStringLiteral("reports")));
    p.dialogs.clear();
    // The file name is queued as the answer to the save dialog.
    p.dialogs.answerFile(html);
    f.ToolBtnHTML->click();
    ROAD_CHECK(QFile::exists(html), "the HTML report is written");
    ROAD_EQUAL(examRow(examId).value(QStringLiteral("exam_diagn")).toString(), QString::fromUtf8(kConclusion),
               "the conclusion is stored");
    // The PDF report asks first for a password text and then for a file, so the answers are queued
    // in that order.
    p.dialogs.answerText(QString::fromLatin1(kPdfPassword));
    p.dialogs.answerFile(pdf);
    f.ToolBtnPdf->click();
    ROAD_CHECK(QFile::exists(pdf), "the PDF report is written");
    ROAD_EQUAL(f.RichEditDiagn->toPlainText(), QString::fromUtf8(kConclusion), "the conclusion stays after the reports");
    ROAD_EQUAL(p.dialogs.count(QStringLiteral("error")), 0, "no error while saving the reports");
    p.state[QStringLiteral("html")] = html;
    p.state[QStringLiteral("pdf")] = pdf;
    p.state[QStringLiteral("results")] = resultsOf(examId);
    // The shown value text of every indicator is saved, so the second phase can compare what the
    // grid shows.
    QJsonArray texts;
    for (int n = 1; n <= 140; ++n)
        texts.append(resultgrid::ValueText(n));
    p.state[QStringLiteral("valueTexts")] = texts;

    // A language switch and back.
    const QString englishTree = f.GroupBoxTree->title();
    // Tag 7 is German and tag 10 is English, going by the checks below.
    f.LangClick(f.LangItemByTag(7));
    ROAD_EQUAL(CurLang, 7, "German chosen");
    ROAD_CHECK(f.GroupBoxTree->title().startsWith(LangMess[7][39]), "the tree caption is German");
    ROAD_CHECK(LangMess[7][39] != LangMess[10][39], "German and English captions differ");
    ROAD_EQUAL(ReadIniPar(QStringLiteral("Lang")), 7, "the language setting follows");
    f.LangClick(f.LangItemByTag(10));
    ROAD_EQUAL(CurLang, 10, "English again");
    ROAD_EQUAL(f.GroupBoxTree->title(), englishTree, "the tree caption is English again");
    ROAD_EQUAL(CurSiSgs, 1, "the examination on show stays in conventional units");
    ROAD_EQUAL(f.RichEditDiagn->toPlainText(), QString::fromUtf8(kConclusion), "the conclusion stays after the switch");

    // Closing saves the settings (the report's header line among them).
    f.EditLogoStr[0]->setText(QString::fromUtf8(kLogoLine));
    // The state is written to disk before the form closes.
    saveState(p);
    f.close();
}

void secondPhase(Phase& p) {
    TMainForm& f = *p.form;
    waitForLogin(p);
    ROAD_EQUAL(CurLang, 10, "the language as left");
    ROAD_EQUAL(f.EditLogoStr[0]->text(), QString::fromUtf8(kLogoLine), "the settings as left");
    ROAD_CHECK(patients::GroupNames().contains(QString::fromUtf8(kGroupName)), "the group is still there");
    selectPatient(p);
    ROAD_EQUAL(f.TreeExam->topLevelItemCount(), 2, "the new-examination entry and the examination");
    const int examId = p.state.value(QStringLiteral("examId")).toInt();
    // Entry 1 is the examination stored by the first phase.
    openExam(p, 1);
    ROAD_EQUAL(iCurExamID, examId, "the examination opens");
    ROAD_EQUAL(CurSiSgs, 1, "it opens in the units of its last calculation");
    ROAD_EQUAL(resultsOf(examId), p.state.value(QStringLiteral("results")).toString(), "stored results as left");
    ROAD_EQUAL(f.RichEditDiagn->toPlainText(), QString::fromUtf8(kConclusion), "the conclusion is shown");
    const QJsonArray texts = p.state.value(QStringLiteral("valueTexts")).toArray();
    for (int n = 1; n <= 140; ++n)
        ROAD_EQUAL(resultgrid::ValueText(n), texts.at(n - 1).toString(), QStringLiteral("value of indicator %1").arg(n));
    // The grid is checked again against the norms on this start.
    checkGridAgainstNorms(p, QStringLiteral("second start"));
    // Default settings redo the interface texts; the conclusion on show is still stored at closing
    // (the later starts compare the stored results).
    f.ButtonSetDef->click();
    ROAD_EQUAL(f.RichEditDiagn->toPlainText(), QString::fromUtf8(kConclusion), "the conclusion after the defaults");
    f.close();
}

// The measurement is stored; the process dies between the two statements of the store.
void killPhase(Phase& p) {
    waitForLogin(p);
    selectPatient(p);
    // The hook sees the text of every SQL statement. When the statement that stores MESDATA0 comes
    // up, the process kills itself with SIGKILL, which it cannot catch, so that statement never
    // completes. This phase saves no state.
    Db().onStatement = [](const QString& sql) {
        if (sql.contains(QLatin1String("MESDATA0=:par_mesdata0"))) {
            std::fprintf(stderr, "killing the program while it stores the measurement\n");
            std::fflush(stderr);
            ::kill(::getpid(), SIGKILL);
        }
    };
    startMeasurement(p);
    waitFor([] { return iMeasState == 120 || iMeasState == 131; }, 120000);
    // Reached only if the measurement ended without that statement ever coming up.
    fail(QStringLiteral("the store was never reached"), __LINE__);
}

void faultsPhase(Phase& p) {
    TMainForm& f = *p.form;
    waitForLogin(p);
    selectPatient(p);
    const int userId = iCurUserID;
    const int examId = p.state.value(QStringLiteral("examId")).toInt();
    const QString results = p.state.value(QStringLiteral("results")).toString();

    // After the kill: the row the run began with is there without its measurement, and is offered for
    // deletion when opened; the first examination is whole.
    ROAD_EQUAL(examCount(userId), 2, "the killed run left its row");
    ROAD_EQUAL(f.TreeExam->topLevelItemCount(), 3, "both examinations are listed");
    const int killedId = lastExamId(userId);
    ROAD_CHECK(examRow(killedId).value(QStringLiteral("exam_lsa")).isNull(), "no averages of the killed run");
    ROAD_CHECK(examRow(killedId).value(QStringLiteral("MESDATA0")).toString().isEmpty(), "no curves of the killed run");
    p.dialogs.clear();
    // OK is queued as the answer to the question of deleting the unfinished examination. Entry 2
    // is the killed run's row.
    p.dialogs.answer(platform::MsgResult::OK);
    openExam(p, 2);
    // Mess(24) is the message that offers the unfinished examination for deletion.
    ROAD_CHECK(p.dialogs.texts().contains(Mess(24)), "the unfinished examination is offered for deletion");
    ROAD_EQUAL(examCount(userId), 1, "it is deleted");
    ROAD_EQUAL(resultsOf(examId), results, "the first examination is untouched");

    // The service answers 401: the operator is told and logs in again; nothing is written.
    openExam(p, 1);
    ROAD_EQUAL(iCurExamID, examId, "the examination is open again");
    p.dialogs.clear();
    p.dialogs.answer(platform::MsgResult::OK);
    // The login is expected before the click, because the login dialog follows the 401. The
    // waitForLogin below then waits for that new login.
    expectLogin(p);
    p.service->canned.insert(QStringLiteral("/sgexi"), calcstandin::CannedReply{401, "Unauthorized", {}, {}});
    f.ToolBtnWWWExamSGS->click();
    ROAD_CHECK(p.dialogs.texts().contains(QStringLiteral("Authentication error!")), "the 401 is shown");
    ROAD_CHECK(p.modal->allDone(), "the login dialog came again");
    ROAD_EQUAL(resultsOf(examId), results, "nothing written after the 401");
    waitForLogin(p);

    // A reply that is broken in the middle: nothing of it is written.
    QByteArray broken = R"({"error":"","pods":"abc","exam":[)";
    for (int n = 1; n <= 140; ++n)
        broken += QByteArray(n > 1 ? "," : "") + R"({"id":")" + QByteArray::number(n) + R"(","val":")" +
                  (n == 70 ? QByteArray("12,3.4.5x") : QByteArray::number(n) + ".5") + R"(","c":"0"})";
    broken += "]}";
    p.service->canned.insert(QStringLiteral("/sgexi"), calcstandin::CannedReply{200, "OK", broken, {}});
    openExam(p, 1);
    p.dialogs.clear();
    f.ToolBtnWWWExamSGS->click();
    ROAD_EQUAL(resultsOf(examId), results, "nothing of a malformed reply is written");
    ROAD_CHECK(f.ToolBtnWWWExamSGS->isEnabled(), "the commands are usable again");
    // Clearing the canned replies lets the service answer normally again.
    p.service->canned.clear();

    // A report folder without write permission: the error is shown, the program goes on.
    openExam(p, 1);
    const QString locked = p.file(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // The owner can read and enter the folder but not write to it. For a root run this holds only
    // because dropFilePermissionOverride has run.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    p.dialogs.clear();
    p.dialogs.answerFile(locked + QStringLiteral("/report.html"));
    f.ToolBtnHTML->click();
    ROAD_EQUAL(p.dialogs.count(QStringLiteral("error")), 1, "the failed write is shown");
    ROAD_CHECK(!QFile::exists(locked + QStringLiteral("/report.html")), "no report in the locked folder");
    // A second save to a writable folder then succeeds.
    const QString again = p.file(QStringLiteral("reports/again.html"));
    p.dialogs.clear();
    p.dialogs.answerFile(again);
    f.ToolBtnHTML->click();
    ROAD_CHECK(QFile::exists(again), "the next report is written");
    ROAD_EQUAL(p.dialogs.count(QStringLiteral("error")), 0, "without an error");

    // The device unplugged in the middle of a run: the run is given up and nothing is stored.
    startMeasurement(p);
    // The run's row exists from the start, as the killed run's leftover row shows, so its id is
    // taken now.
    const int runId = lastExamId(userId);
    ROAD_CHECK(waitFor([] { return MeasCount >= 30; }, 60000), "the run takes samples");
    p.dialogs.clear();
    // Unplugged once at least 30 samples are in. While the run is going iMeasState stays 100, and
    // it has to end as 131.
    p.usb->plugged = false;
    ROAD_CHECK(waitFor([] { return iMeasState != 100; }, 60000), "the run ends");
    ROAD_EQUAL(iMeasState, 131, "the run is given up");
    // Mess(7) is the message that tells the operator the device is not connected.
    ROAD_CHECK(p.dialogs.texts().contains(Mess(7)), "the operator is told the device is not connected");
    ROAD_CHECK(examRow(runId).value(QStringLiteral("exam_lsa")).isNull(), "no averages stored");
    ROAD_CHECK(examRow(runId).value(QStringLiteral("MESDATA0")).toString().isEmpty(), "no curves stored");
    ROAD_EQUAL(resultsOf(examId), results, "the first examination is untouched");
    f.close();
}

// Pictures of the real window for the README (run under an X display, not by ctest): the login dialog,
// then each page with the examination of the first phase open.
void takePicture(const Phase& p, QWidget* w, const QString& name) {
    // Waits 400 ms, then captures the window by its id with ImageMagick's import tool. Any
    // non-zero exit code fails the run.
    QTest::qWait(400); // let the window system paint it
    const QString out = p.picturesFolder + QLatin1Char('/') + name + QStringLiteral(".png");
    const int rc = QProcess::execute(QStringLiteral("import"),
                                     {QStringLiteral("-window"), QString::number(w->winId()), out});
    ROAD_EQUAL(rc, 0, QStringLiteral("picture %1").arg(out));
}

void picturesPhase(Phase& p) {
    TMainForm& f = *p.form;
    waitForLogin(p);
    // A fixed geometry gives every picture the same size.
    f.setGeometry(20, 20, 1200, 800);
    selectPatient(p);
    openExam(p, 1);
    const std::pair<QWidget*, const char*> pages[] = {
        {f.TabShMain, "patients"}, {f.TabShExam, "measurement"}, {f.TabShPrint, "results"}, {f.TabShProper, "settings"}};
    for (const auto& [page, name] : pages) {
        f.PageCtrl->setCurrentWidget(page);
        if (page == f.TabShProper)
            f.CategPanelNorms->expand();
        takePicture(p, &f, QString::fromLatin1(name));
    }
    f.close();
}

// Without this a root user writes into any folder; the program is run the way an ordinary user runs it.
void dropFilePermissionOverride() {
    // This does something only when running as root. The two capabilities are cleared from the
    // effective set alone; both are below 32, so they live in data[0].
    if (::geteuid() != 0)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header, data);
}
} // namespace

int RunPhase(int argc, char** argv) {
    QString phaseName, folder, pictures;
    quint16 port = 0;
    // Arguments are read as switch and value pairs. Unknown switches are ignored, a switch in the
    // last place has no value and is ignored, and a port that does not parse becomes 0.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], kPhaseSwitch) == 0)
            phaseName = QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--folder") == 0)
            folder = QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--port") == 0)
            port = quint16(QByteArray(argv[i + 1]).toUInt());
        else if (qstrcmp(argv[i], "--pictures") == 0)
            pictures = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Capabilities are dropped and the program folder is set before the program process and
    // application are prepared.
    dropFilePermissionOverride();
    platform::setProgramFolder(folder);
    PrepareProgramProcess();
    VornaApplication app(argc, argv);

    Phase p;
    // Pointing g_dialogs at this phase's dialogs makes fail list the dialogs that were asked.
    g_dialogs = &p.dialogs;
    p.folder = folder;
    p.port = port;
    p.picturesFolder = pictures;
    p.state = readState(p);
    // The bridge warms from the first five readings to the second over a 30-second time constant,
    // with its AtD set, before the simulator is installed.
    p.usb = &p.sim.addUsbBridge(kDeviceSerial);
    p.usb->readings.setWarming({3150, 3100, 3210, 3180, 3070}, {3456, 3390, 3512, 3498, 3301}, 30.0);
    p.usb->readings.setAtD(7523);
    p.sim.install();
    startService(p);
    // The modal driver and the first login step are set up before the program starts, because the
    // login dialog is its first modal window.
    p.modal = std::make_unique<ModalDriver>();
    expectLogin(p);

    const std::map<QString, std::function<void(Phase&)>> phases{
        {QStringLiteral("first"), firstPhase},
        {QStringLiteral("second"), secondPhase},
        {QStringLiteral("kill"), killPhase},
        {QStringLiteral("faults"), faultsPhase},
        {QStringLiteral("pictures"), picturesPhase}};
    const auto script = phases.find(phaseName);
    if (script == phases.end())
        fail(QStringLiteral("unknown phase %1").arg(phaseName), __LINE__);

    ProgramSetup setup;
    setup.dialogs = &p.dialogs;
    setup.shell = &p.shell;
    setup.beforeStart = [&p](TMainForm& f) {
        p.form = &f;
        // The simulator's milliseconds are turned into days, at 86,400,000 ms a day, and added to
        // a fixed base. Measurement time therefore follows the fast clock.
        f.MeasureClock = [&p] { return 45000.5 + double(p.clock.nowMs()) / 86400000.0; };
        // 1000 / kSpeed gives a 20 ms interval, one simulated second.
        f.TimerGetData->setInterval(1000 / kSpeed);
    };
    setup.started = [&p, run = script->second](TMainForm& f) {
        // The poll timer is sped up in the same way, but only when the program has a reader.
        if (f.ReadingData)
            f.ReadingData->PollTimer()->setInterval(1000 / kSpeed);
        // The script is queued with singleShot 0, so it runs from the event loop after started has
        // returned.
        QTimer::singleShot(0, &f, [&p, run] { run(p); });
    };
    const int rc = RunProgram(app, setup);
    // A phase passes only if the program exits with 0 and no dialog came up that nobody had
    // scripted.
    ROAD_EQUAL(rc, 0, "the program's exit code");
    ROAD_EQUAL(p.dialogs.unscripted, 0, "questions nobody expected");
    std::fprintf(stderr, "phase %s done\n", qPrintable(phaseName));
    return 0;
}
} // namespace road
