// The report save dialog as the operator meets it: Qt's own file dialog and its question, driven with key
// and mouse events, for both reports, under the system locale the run was started with (short dates
// with dots, with slashes, or neither). Checked: the name the dialog shows, the file that lands on disk
// and the question about an existing file of that name.
#include "app/Patients.h"
#include "app/Settings.h"
#include "ReportFixture.h"
#include "platform/QtDialogService.h"
#include "reports/HtmlReport.h"
#include "reports/PdfReport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace reportfixture;

namespace {
// The program's own file dialog and message boxes; the PDF password is the one typed here.
class TRealSaveDialogs final : public platform::DialogService {
public:
    TRealSaveDialogs() { platform::setDialogService(this); }
    ~TRealSaveDialogs() override { platform::setDialogService(nullptr); }
    platform::MsgResult messageBox(const QString& text, const QString& caption, platform::MsgButtons buttons,
                                   platform::MsgIcon icon) override {
        return real.messageBox(text, caption, buttons, icon);
    }
    void warningDialog(const QString& text) override { others << text; }
    void errorDialog(const QString& text) override { others << text; }
    void informationDialog(const QString& text) override { others << text; }
    void beep() override {}
    bool inputText(const QString&, const QString&, QString& value, bool) override {
        value = QStringLiteral("secret");
        return true;
    }
    QString saveFileName(const QString& caption, const QString& folder, const QString& proposedName,
                         const QStringList& filters, int* filterIndex, const QString& extension) override {
        return real.saveFileName(caption, folder, proposedName, filters, filterIndex, extension);
    }
    QString openFileName(const QString&, const QString&, const QStringList&) override { return {}; }

    platform::QtDialogService real{QStringLiteral("VORNA 9")};
    QStringList others;
};

// The operator: one step for each modal window that comes up, in order. A step gets the window and
// answers it with input events; it runs from the event loop, so a window it opens runs its own loop.
class TOperator {
public:
    using Step = std::function<void(QWidget*)>;
    explicit TOperator(QList<Step> steps) : m_steps(std::move(steps)) {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start();
        m_clock.start();
    }
    /// Whether every step ran and no window was left for lack of one.
    bool done() const { return m_steps.isEmpty() && !m_stuck; }
    /// What did not go as planned.
    QString failure() const {
        return QStringLiteral("%1 steps left%2").arg(m_steps.size()).arg(m_stuck ? QStringLiteral(", a window left: ") + m_stuckWindow : QString());
    }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_last) {
            m_unplanned.invalidate();
            return;
        }
        // A window nobody planned for (once it stays: a window that is on its way out may be the active
        // one for a moment), or a run that takes too long: closed, so the test ends.
        if (m_steps.isEmpty() && !m_unplanned.isValid())
            m_unplanned.start();
        if ((m_steps.isEmpty() && m_unplanned.elapsed() > 3000) || m_clock.elapsed() > 60000) {
            m_stuck = true;
            m_stuckWindow = QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(' ') + modal->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                m_stuckWindow += QLatin1Char(' ') + box->text();
            QTimer::singleShot(0, modal, [modal] { modal->close(); });
            return;
        }
        if (m_steps.isEmpty())
            return;
        m_last = modal;
        QTimer::singleShot(0, modal, [step = m_steps.takeFirst(), modal] { step(modal); });
    }

    QList<Step> m_steps;
    QTimer m_poll;
    QElapsedTimer m_clock, m_unplanned;
    QPointer<QWidget> m_last;
    bool m_stuck = false;
    QString m_stuckWindow;
};

QLineEdit* nameEdit(QWidget* dialog) { return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestSaveDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void proposedNameUnderTheSystemLocale();
    void savedAsTheOperatorAnswers_data();
    void savedAsTheOperatorAnswers();
};

void TestSaveDialog::initTestCase() {
    useEnglish();
    // The date and time texts as the program forms them on this machine.
    platform::initFormatSettings(QLocale::system());
}

// The name shown is the proposed one whole, with the report's extension, in the locales of the runs.
void TestSaveDialog::proposedNameUnderTheSystemLocale() {
    const QString text = patients::ExamEntryText(QDate(2024, 3, 5), QTime(10, 30));
    const QString locale = QLocale::system().name();
    if (locale == QLatin1String("de_DE"))
        QCOMPARE(text, QStringLiteral("05.03.2024 10:30:00"));
    else if (locale == QLatin1String("en_US"))
        QVERIFY2(text.startsWith(QLatin1String("3/5/2024 10:30:00")), qPrintable(text));
    TCurrentExam exam;
    exam.PatientName = QStringLiteral("Ann Lee");
    exam.DateTimeText = text;
    QCOMPARE(ReportFileName(exam, QStringLiteral(".pdf"), 255),
             QStringLiteral("Ann Lee ") + QString(text).replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('-')) +
                 QStringLiteral(".pdf"));
}

void TestSaveDialog::savedAsTheOperatorAnswers_data() {
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<QString>("patient");
    QTest::addColumn<QString>("typed");    // empty: the proposed name as shown
    QTest::addColumn<QString>("existing"); // a file of that name before the save; empty for none
    QTest::addColumn<QString>("answer");   // to the question about it: "yes", "no" (then the dialog is cancelled)
    QTest::addColumn<QString>("saved");    // the file that holds the report afterwards; "*" for the proposed name
    for (const bool pdf : {false, true}) {
        const QString ext = pdf ? QStringLiteral(".pdf") : QStringLiteral(".html");
        const QByteArray r = pdf ? "pdf: " : "html: ";
        const QString ann = QStringLiteral("Ann Lee");
        QTest::newRow((r + "proposed").constData()) << pdf << ann << QString() << QString() << QString() << "*";
        QTest::newRow((r + "proposed, existing, yes").constData()) << pdf << ann << QString() << "*" << "yes" << "*";
        QTest::newRow((r + "proposed, existing, no").constData()) << pdf << ann << QString() << "*" << "no" << QString();
        QTest::newRow((r + "typed without extension, existing").constData()) << pdf << ann << "mine" << "mine" + ext << "yes"
                                                               << "mine" + ext;
        QTest::newRow((r + "typed without extension, existing, no").constData()) << pdf << ann << "mine" << "mine" + ext << "no"
                                                                   << QString();
        QTest::newRow((r + "typed with extension").constData()) << pdf << ann << "mine" + ext << QString() << QString() << "mine" + ext;
        QTest::newRow((r + "typed with a dotted date").constData()) << pdf << ann << "Ann 05.03.2024" << QString() << QString()
                                                      << "Ann 05.03.2024" + ext;
        QTest::newRow((r + "long Cyrillic name").constData()) << pdf << QString(250, QChar(0x0416)) << QString() << QString()
                                                << QString() << "*";
        QTest::newRow((r + "long name with tabs and escapes").constData())
            << pdf << QStringLiteral("Ann\tLee\x1b[31m\r\n").repeated(25) << QString() << QString() << QString() << "*";
    }
}

void TestSaveDialog::savedAsTheOperatorAnswers() {
    QFETCH(bool, pdf);
    QFETCH(QString, patient);
    QFETCH(QString, typed);
    QFETCH(QString, existing);
    QFETCH(QString, answer);
    QFETCH(QString, saved);
    testsupport::TestFolder folder(false);
    testsupport::RecordingShell shell;
    TRealSaveDialogs dialogs;
    QTemporaryDir out;
    ReportSaveDialog() = TReportSaveDialog{};
    WriteIniPar(QString::fromLatin1(kHtmlPathKey), out.path() + QLatin1Char('/'));
    ReportSaveDialog().InitialDir = out.path();

    TReportInput in = sampleInput();
    in.exam.PatientName = patient;
    in.exam.DateTimeText = patients::ExamEntryText(in.exam.Date, in.exam.Time);
    const QString ext = pdf ? QStringLiteral(".pdf") : QStringLiteral(".html");
    const QString dateTime =
        QLatin1Char(' ') + QString(in.exam.DateTimeText).replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('-')) + ext;

    // The proposed name: the whole date and time and the extension, a name that fits the file system.
    const QString proposed = ReportFileName(in.exam, ext, 255);
    QVERIFY(proposed.endsWith(dateTime));
    QVERIFY(proposed.toUtf8().size() <= 255);
    for (QChar c : proposed)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7F, qPrintable(proposed));
    if (existing == QLatin1String("*"))
        existing = proposed;
    if (saved == QLatin1String("*"))
        saved = proposed;
    if (!existing.isEmpty())
        QVERIFY(QFile(out.filePath(existing)).open(QIODevice::WriteOnly));

    QString shown, question;
    QList<TOperator::Step> steps;
    steps << [&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QLineEdit* edit = dialog ? nameEdit(dialog) : nullptr;
        if (!edit) {
            w->close();
            return;
        }
        shown = edit->text();
        if (!typed.isEmpty()) {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, typed);
        }
        QTest::keyClick(edit, Qt::Key_Return);
    };
    if (!existing.isEmpty()) {
        steps << [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                w->close();
                return;
            }
            question = box->text();
            QAbstractButton* button = box->button(answer == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No);
            QTest::mouseClick(button, Qt::LeftButton);
        };
        if (answer == QLatin1String("no"))
            steps << [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); };
    }
    TOperator op(steps);
    if (pdf)
        CreatePDF(in, 0, false);
    else
        CreateHTMLNew(in, 0, false);
    QVERIFY2(op.done(), qPrintable(op.failure() + QStringLiteral("; in the folder: ") +
                                   QDir(out.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1String(", "))));
    QVERIFY2(dialogs.others.isEmpty(), qPrintable(dialogs.others.join(QLatin1Char('\n'))));

    QCOMPARE(shown, proposed);
    if (!existing.isEmpty())
        QCOMPARE(question, existing + QStringLiteral(" already exists.\nDo you want to replace it?"));
    QStringList expected;
    if (!existing.isEmpty())
        expected << existing;
    if (!saved.isEmpty() && saved != existing)
        expected << saved;
    expected.sort();
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), expected);
    if (!saved.isEmpty()) {
        const QByteArray bytes = readFile(out.filePath(saved));
        QVERIFY(pdf ? bytes.startsWith("%PDF-") : bytes.startsWith("\xEF\xBB\xBF<!DOCTYPE"));
    } else if (!existing.isEmpty()) {
        QCOMPARE(readFile(out.filePath(existing)), QByteArray()); // kept as it was
    }
    QCOMPARE(shell.opened, !pdf && !saved.isEmpty() ? QStringList{out.filePath(saved)} : QStringList());
}

QTEST_MAIN(TestSaveDialog)
#include "tst_savedialog.moc"
