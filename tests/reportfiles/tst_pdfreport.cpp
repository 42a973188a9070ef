// PDF report: password question, save dialog, encryption and permissions, the drawn blocks (checked with
// the poppler tools on the saved file), page breaks and footers, and the wrapped conclusion.
#include "reports/PdfReport.h"

#include "ReportFixture.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Norms.h"
#include "platform/DialogService.h"
#include "reports/ResultFill.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <numeric>
#include <sys/mount.h>
#include <unistd.h>

using namespace reportfixture;

namespace {
const QString kOwner = QStringLiteral("Velquoran");
const QString kUser = QStringLiteral("s3cret");

// Answers the password question and the save dialog from queues and notes what the save dialog was given.
class TPdfDialogs final : public platform::DialogService {
public:
    TPdfDialogs() { platform::setDialogService(this); }
    ~TPdfDialogs() override { platform::setDialogService(nullptr); }
    QStringList passwords; // a null entry cancels
    QStringList files;     // an empty entry cancels
    QStringList inputs, saveFilters, saveFolders, saveNames;
    int others = 0;

    platform::MsgResult messageBox(const QString&, const QString&, platform::MsgButtons, platform::MsgIcon) override {
        ++others;
        return platform::MsgResult::Cancel;
    }
    void warningDialog(const QString&) override { ++others; }
    void errorDialog(const QString&) override { ++others; }
    void informationDialog(const QString&) override { ++others; }
    void beep() override {}
    bool inputText(const QString& caption, const QString& prompt, QString& value, bool password) override {
        inputs << caption + QLatin1Char('|') + prompt + QLatin1Char('|') + (password ? "masked" : "plain") +
                      QLatin1Char('|') + value;
        if (passwords.isEmpty() || passwords.first().isNull()) {
            if (!passwords.isEmpty())
                passwords.removeFirst();
            return false;
        }
        value = passwords.takeFirst();
        return true;
    }
    QString saveFileName(const QString&, const QString& folder, const QString& proposedName, const QStringList& filters,
                         int*, const QString&) override {
        saveFolders << folder;
        saveNames << proposedName;
        saveFilters << filters.join(QLatin1Char(';'));
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString openFileName(const QString&, const QString&, const QStringList&) override { return {}; }
};

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Compared without blanks, character for character: the text tool must give back what was written.
QString withoutBlanks(QString s) {
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

// Where @p words stand in @p read from @p from on, each whole and in order with only blanks or line ends
// between them (the tool may move a blank around a right-to-left stretch): the end of the first such place,
// or -1.
qsizetype writtenAt(const QString& read, const QStringList& words, qsizetype from) {
    if (words.isEmpty())
        return from;
    for (qsizetype start = read.indexOf(words.first(), from); start >= 0; start = read.indexOf(words.first(), start + 1)) {
        qsizetype at = start;
        bool whole = true;
        for (const QString& w : words) {
            while (at > start && at < read.size() && read.at(at).isSpace())
                ++at;
            whole = whole && QStringView(read).mid(at).startsWith(w);
            at += w.size();
        }
        if (whole)
            return at;
    }
    return -1;
}

// A saved, encrypted report for the poppler tools.
struct TSavedPdf {
    QTemporaryDir dir;
    QString path;
    int pages = 0;
    TPdfDrawnText drawn;
    explicit TSavedPdf(const TReportInput& in, int iType = 1, bool lb = false) {
        path = dir.filePath(QStringLiteral("report.pdf"));
        const QByteArray plain = DrawPdfReport(in, WrapPdfConclusion(in), iType, lb, &pages, &drawn);
        writeFile(path, EncryptPdf(plain, kUser, kOwner, QDateTime(QDate(2024, 3, 5), QTime(10, 30)), drawn));
    }
    QString text(int page = 0) const {
        QStringList args{QStringLiteral("-upw"), kUser, QStringLiteral("-layout")};
        if (page > 0)
            args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
        return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), args << path << QStringLiteral("-")));
    }
    /// The text as the text tool gives it: in the order the pages draw it (-raw), or as it stands on the page.
    QString rawText() const { return readBack({QStringLiteral("-raw")}); }
    QString readBack(const QStringList& mode) const {
        static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
        return QString::fromUtf8(runTool(QStringLiteral("pdftotext"),
                                         QStringList{QStringLiteral("-upw"), kUser} + mode + QStringList{path, QStringLiteral("-")}))
            .remove(marks);
    }
    /// Every drawn text that the text tool does not give back as written, word for word with no blank inside
    /// a word: in drawing order in the raw mode; in the plain mode, which reads the page by columns, each
    /// stretch between wide gaps anywhere.
    QStringList missingTexts() const {
        QStringList missing;
        static const QRegularExpression gap(QStringLiteral(" {2,}"));
        for (const bool raw : {true, false}) {
            const QString read = readBack(raw ? QStringList{QStringLiteral("-raw")} : QStringList());
            qsizetype at = 0;
            for (const QString& line : drawn.text.split(QLatin1Char('\n'))) {
                const QStringList stretches = raw ? QStringList{line} : line.split(gap, Qt::SkipEmptyParts);
                for (const QString& stretch : stretches) {
                    // A character drawn over the same character counts once in the plain mode (a heading of
                    // dashes shrunk to its column): such a stretch is left to the raw mode.
                    const QString t = stretch.trimmed();
                    if (!raw && (t.isEmpty() || t.count(t.front()) == t.size()))
                        continue;
                    const qsizetype end = writtenAt(read, stretch.split(QLatin1Char(' '), Qt::SkipEmptyParts), raw ? at : 0);
                    if (end < 0)
                        missing << (raw ? QStringLiteral("raw: ") : QStringLiteral("plain: ")) + stretch;
                    else if (raw)
                        at = end;
                }
            }
        }
        return missing;
    }
    QImage render(int page) const {
        const QString prefix = dir.filePath(QStringLiteral("page"));
        runTool(QStringLiteral("pdftoppm"), {"-upw", kUser, "-r", "96", "-png", "-f", QString::number(page), "-l",
                                             QString::number(page), "-singlefile", path, prefix});
        return QImage(prefix + QStringLiteral(".png"));
    }
};

// Word boxes of one page from pdftotext -bbox, in canvas units (96 per inch).
struct TWord {
    QString text;
    QRectF box;
};
QList<QList<TWord>> wordBoxes(const TSavedPdf& pdf) {
    const QString xml = QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"), {"-upw", kUser, "-bbox", pdf.path, QStringLiteral("-")}));
    QList<QList<TWord>> pages;
    static const QRegularExpression re(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    auto it = re.globalMatch(xml);
    const double k = 96.0 / 72.0;
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            pages.append(QList<TWord>());
            continue;
        }
        const QPointF a(m.captured(1).toDouble() * k, m.captured(2).toDouble() * k);
        const QPointF b(m.captured(3).toDouble() * k, m.captured(4).toDouble() * k);
        QString text = m.captured(5);
        text.replace(QLatin1String("&apos;"), QLatin1String("'"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        if (!pages.isEmpty())
            pages.last().append({text, QRectF(a, b)});
    }
    return pages;
}

// A grid of @p headings groups of @p perGroup indicators, every row marked; row 0 the summary heading of
// the standard layout, which has no text.
QList<TResultRow> longGrid(int headings, int perGroup, bool colour) {
    QList<TResultRow> g{heading(QString(), colour)};
    int n = 0;
    for (int h = 0; h < headings; ++h) {
        g << heading(QStringLiteral("Group %1").arg(h + 1), colour);
        for (int i = 0; i < perGroup; ++i) {
            ++n;
            const QString status = n % 3 == 0 ? QStringLiteral("below") : n % 3 == 1 ? QString() : QStringLiteral("above");
            g << indicator(QString::number(n), QString::number(n), QStringLiteral("Indicator number %1, g/l").arg(n),
                           QStringLiteral("1.5 - 22.75"), QStringLiteral("%1.25").arg(n), status, colour);
        }
    }
    return g;
}

// Every word of a page as one text without blanks, line by line from the top and left to right within a
// line, and for each of its characters the word it belongs to: a cell text is found in it whatever the
// word splitting and reading order of the tool.
struct TPageText {
    QString text;
    QList<qsizetype> wordOf;
    explicit TPageText(const QList<TWord>& words) {
        QList<qsizetype> order(words.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return words.at(a).box.center().y() < words.at(b).box.center().y();
        });
        for (qsizetype from = 0; from < order.size();) {
            qsizetype to = from + 1;
            const double lineY = words.at(order.at(from)).box.center().y();
            while (to < order.size() && words.at(order.at(to)).box.center().y() - lineY < 4)
                ++to;
            std::sort(order.begin() + from, order.begin() + to, [&](qsizetype a, qsizetype b) {
                return words.at(a).box.left() < words.at(b).box.left();
            });
            for (qsizetype k = from; k < to; ++k)
                for (const QChar ch : withoutBlanks(words.at(order.at(k)).text)) {
                    text += ch;
                    wordOf << order.at(k);
                }
            from = to;
        }
    }
};

// The words of @p words whose vertical centre lies in the table row around @p centreY, joined without blanks.
QString rowText(const QList<TWord>& words, double centreY) {
    QString out;
    for (const TWord& w : words)
        if (qAbs(w.box.center().y() - centreY) < pdfbox::R / 2.0)
            out += withoutBlanks(w.text);
    return out;
}

// Every word inside the drawing box and over no other word of its page.
void checkWordsInsideAndApart(const QList<QList<TWord>>& pages) {
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const QList<TWord>& words = pages.at(p);
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QRectF a = words.at(i).box.adjusted(0.5, 0.5, -0.5, -0.5);
            QVERIFY2(a.left() >= pdfbox::Left && a.right() <= pdfbox::Right && a.top() >= pdfbox::Top &&
                         a.bottom() <= pdfbox::Bottom,
                     qPrintable(QStringLiteral("page %1: '%2' at %3,%4 - %5,%6 passes the margins")
                                    .arg(p + 1)
                                    .arg(words.at(i).text)
                                    .arg(a.left())
                                    .arg(a.top())
                                    .arg(a.right())
                                    .arg(a.bottom())));
            for (qsizetype j = i + 1; j < words.size(); ++j)
                QVERIFY2(!a.intersects(words.at(j).box.adjusted(0.5, 0.5, -0.5, -0.5)),
                         qPrintable(QStringLiteral("page %1: '%2' overlaps '%3'")
                                        .arg(p + 1)
                                        .arg(words.at(i).text, words.at(j).text)));
        }
    }
}

// A name of 250 characters, the most the name field takes: long words of several scripts.
QString longPatientName() {
    const QString words = QString::fromUtf8("Wolfeschlegelsteinhausenbergerdorff-Montgomery Αλεξανδροπούλου "
                                            "Константинопольская Nguyễn Thị Hồng Szczepańska-Brzęczyszczykiewicz ");
    QString name = words.repeated(3).left(250);
    return name;
}
} // namespace

class TestPdfReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void logoRect_data();
    void logoRect();
    void passwordQuestion();
    void savedFile();
    void saveCancelled();
    void writeFailure();
    void fullDiskSaysWhy();
    void encryption();
    void documentInformation();
    void logoDrawn();
    void blocks();
    void weightNotFinite_data();
    void weightNotFinite();
    void firstGridRow();
    void pageFooters_data();
    void pageFooters();
    void nothingOverlapsOrPassesTheBottom_data();
    void nothingOverlapsOrPassesTheBottom();
    void statusCells();
    void everyLanguageEmbedded();
    void sharedGlyphsReadBack_data();
    void sharedGlyphsReadBack();
    void everyMarkReadBack_data();
    void everyMarkReadBack();
    void writtenTextReadsBack_data();
    void writtenTextReadsBack();
    void hostileTextsKeepTheDocument();
    void everyLanguageInsideThePage_data();
    void everyLanguageInsideThePage();
    void badStatusMark();
};

void TestPdfReport::initTestCase() {
    useEnglish();
    for (const char* tool : {"pdftotext", "pdftoppm", "pdfinfo", "pdffonts", "qpdf"})
        if (!haveTool(QString::fromLatin1(tool)))
            QSKIP("the poppler tools and qpdf are not installed");
}

void TestPdfReport::init() { ReportSaveDialog() = TReportSaveDialog{}; }

void TestPdfReport::logoRect_data() {
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("wide") << QSize(400, 200) << QRect(10, 60, 200, 100);
    QTest::newRow("tall") << QSize(100, 400) << QRect(85, 10, 50, 200);
    QTest::newRow("built-in") << QSize(280, 157) << QRect(10, 54, 200, 113);
    QTest::newRow("small is enlarged") << QSize(50, 50) << QRect(10, 10, 200, 200);
    QTest::newRow("none") << QSize(0, 0) << QRect();
}

void TestPdfReport::logoRect() {
    QFETCH(QSize, shown);
    QFETCH(QRect, rect);
    QCOMPARE(PdfLogoRect(shown), rect);
}

void TestPdfReport::passwordQuestion() {
    TPdfDialogs dialogs;
    int wrapped = 0;
    TReportInput in = sampleInput();
    in.conclusionWrapped = [&](const QStringList&) { ++wrapped; };
    dialogs.passwords = {QString(""), QString(""), QString()};
    CreatePDF(in, 1, false);
    QCOMPARE(dialogs.inputs, QStringList(3, QStringLiteral("New password|Password:|masked|")));
    QVERIFY(dialogs.saveNames.isEmpty());
    QCOMPARE(wrapped, 0);
    QCOMPARE(dialogs.others, 0);
}

void TestPdfReport::savedFile() {
    TPdfDialogs dialogs;
    QTemporaryDir out;
    ReportSaveDialog().InitialDir = QStringLiteral("/from/html/");
    TReportInput in = sampleInput();
    in.exam.PatientName = QStringLiteral("Lee: Ann/B");
    const QString longLine = QStringLiteral("word ").repeated(60).trimmed();
    in.conclusion = {longLine, QString(), QStringLiteral("end")};
    QStringList wrapped;
    in.conclusionWrapped = [&](const QStringList& l) { wrapped = l; };
    QFile::remove(out.filePath(QStringLiteral("mine.pdf")));
    writeFile(out.filePath(QStringLiteral("mine.pdf")), "old");
    dialogs.passwords = {kUser};
    dialogs.files = {out.filePath(QStringLiteral("mine"))};
    QCOMPARE(CreatePDF(in, 1, false), false);

    QCOMPARE(dialogs.saveNames, QStringList{QStringLiteral("Lee_ Ann_B 05.03.2024 10-30-00.pdf")});
    QCOMPARE(dialogs.saveFilters, QStringList{QStringLiteral("PDF (*.pdf)")});
    QCOMPARE(dialogs.saveFolders, QStringList{QStringLiteral("/from/html/")});
    QCOMPARE(ReportSaveDialog().Filter, QStringLiteral("HTML|*.html"));
    QCOMPARE(ReportSaveDialog().InitialDir, QStringLiteral("/from/html/"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("mine.pdf")});
    QVERIFY(readFile(out.filePath(QStringLiteral("mine.pdf"))).startsWith("%PDF-1.4"));

    // The long line came back wrapped at blanks, the empty line and the last line unchanged.
    QVERIFY(wrapped.size() > 3);
    QCOMPARE(wrapped.join(QLatin1Char(' ')), longLine + QStringLiteral("  end"));
    QCOMPARE(wrapped.mid(wrapped.size() - 2), (QStringList{QString(), QStringLiteral("end")}));
    for (const QString& l : std::as_const(wrapped))
        QVERIFY(!l.startsWith(QLatin1Char(' ')) && !l.endsWith(QLatin1Char(' ')));
    QCOMPARE(dialogs.others, 0);
}

void TestPdfReport::saveCancelled() {
    TPdfDialogs dialogs;
    TReportInput in = sampleInput();
    bool wrapped = false;
    in.conclusionWrapped = [&](const QStringList&) { wrapped = true; };
    dialogs.passwords = {kUser};
    CreatePDF(in, 0, false);
    QCOMPARE(dialogs.saveNames.size(), 1);
    QVERIFY(wrapped);
    QCOMPARE(ReportSaveDialog().Filter, QStringLiteral("HTML|*.html"));
}

void TestPdfReport::writeFailure() {
    TPdfDialogs dialogs;
    QTemporaryDir out;
    dialogs.passwords = {kUser};
    dialogs.files = {out.filePath(QStringLiteral("missing/folder/r.pdf"))};
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, CreatePDF(sampleInput(), 0, false));
    QCOMPARE(ReportSaveDialog().Filter, QStringLiteral("HTML|*.html"));
    QVERIFY(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A report that does not fit on the disk says so, and leaves the earlier file of that name and the rest of
// the disk as they were.
void TestPdfReport::fullDiskSaysWhy() {
    QTemporaryDir out;
    const QString disk = out.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(disk));
    if (geteuid() != 0 || mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("no small file system can be mounted here");
    auto unmount = qScopeGuard([&] { umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    const QString path = disk + QStringLiteral("/r.pdf");
    QVERIFY(writeFile(path, "earlier report"));
    {
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        // Room for the start of the report: its write is cut short, not refused.
        QVERIFY(filler.resize(filler.size() - 4 * block.size()));
    }
    TPdfDialogs dialogs;
    dialogs.passwords = {kUser};
    dialogs.files = {path};
    QString message;
    try {
        CreatePDF(sampleInput(), 0, false);
    } catch (const std::runtime_error& e) {
        message = QString::fromUtf8(e.what());
    }
    QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". No space left on device").arg(path));
    QCOMPARE(readFile(path), QByteArray("earlier report"));
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{QStringLiteral("filler"), QStringLiteral("r.pdf")}));
}

void TestPdfReport::encryption() {
    testsupport::TestFolder folder(false);
    TPdfDialogs dialogs;
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("r.pdf"));
    dialogs.passwords = {kUser};
    dialogs.files = {path};
    CreatePDF(sampleInput(), 1, false);

    int rc = -1;
    const QString asUser = QString::fromUtf8(
        runTool(QStringLiteral("qpdf"), {"--password=" + kUser, "--show-encryption", path}, &rc));
    QCOMPARE(rc, 0);
    QVERIFY2(asUser.contains(QLatin1String("R = 3")) && asUser.contains(QLatin1String("User password = s3cret")),
             qPrintable(asUser));
    QVERIFY(asUser.contains(QLatin1String("print low resolution: allowed")));
    for (const char* denied : {"print high resolution: not allowed", "modify document assembly: not allowed",
                               "modify forms: not allowed", "modify annotations: not allowed",
                               "modify other: not allowed", "modify anything: not allowed",
                               "extract for accessibility: not allowed", "extract for any purpose: not allowed"})
        QVERIFY2(asUser.contains(QLatin1String(denied)), denied);
    const QString json = QString::fromUtf8(runTool(
        QStringLiteral("qpdf"), {"--password=" + kUser, "--json", "--json-key=encrypt", path}));
    QVERIFY2(json.contains(QRegularExpression(QStringLiteral("\"bits\":\\s*128"))) &&
                 json.contains(QRegularExpression(QStringLiteral("\"streammethod\":\\s*\"RC4\""))),
             qPrintable(json));

    const QString asOwner = QString::fromUtf8(
        runTool(QStringLiteral("qpdf"), {"--password=" + kOwner, "--show-encryption", path}, &rc));
    QCOMPARE(rc, 0);
    QVERIFY(asOwner.contains(QLatin1String("Supplied password is owner password")));

    runTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), path}, &rc);
    QCOMPARE(rc, 0);
    runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, &rc);
    QVERIFY(rc != 0);
    runTool(QStringLiteral("pdftotext"), {QStringLiteral("-upw"), QStringLiteral("wrong"), path, QStringLiteral("-")},
            &rc);
    QVERIFY(rc != 0);
    const QString text = QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-opw"), kOwner, path, QStringLiteral("-")}));
    QVERIFY(text.contains(QLatin1String("Ann Lee")));
}

void TestPdfReport::documentInformation() {
    const TSavedPdf pdf(sampleInput());
    const QString info =
        QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-upw"), kUser, pdf.path}));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Sarvelton LTD"))), qPrintable(info));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+VORNA\\n"))));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("CreationDate:\\s+Tue Mar  5 10:30:00 2024"))));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))), qPrintable(info));
    QVERIFY(info.contains(QRegularExpression(
        QStringLiteral("Encrypted:\\s+yes \\(print:yes copy:no change:no addNotes:no algorithm:RC4\\)"))));
}

void TestPdfReport::logoDrawn() {
    TReportInput in = sampleInput();
    in.logo = QImage(400, 200, QImage::Format_RGB32);
    in.logo.fill(QColor(200, 0, 0));
    in.logoSize = QSize(400, 200);
    const QImage page = TSavedPdf(in).render(1);
    QVERIFY(!page.isNull());
    const auto red = [&](int x, int y) {
        const QColor c = page.pixelColor(x, y);
        return c.red() > 150 && c.green() < 60 && c.blue() < 60;
    };
    // Inside, 2 units from each edge of (10, 60) 200 x 100; outside, 2 units beyond.
    QVERIFY(red(12, 62) && red(207, 62) && red(12, 157) && red(207, 157));
    QVERIFY(!red(8, 100) && !red(212, 100) && !red(100, 58) && !red(100, 162));
}

void TestPdfReport::blocks() {
    const TSavedPdf pdf(sampleInput(), 1, true);
    QCOMPARE(pdf.pages, 1);
    const QString t = pdf.text();
    for (const char* expected : {"Clinic One", "Main Street 1", "Ann Lee", "Gender: male", "Age: 42",
                                 "Weight: (lb): 154", "Pulse: 72", "Resp.rate: 16", "Atm.pres: 745", "LCA: 36.6",
                                 "RAC: 36", "180.7", "Stabilizing: 11111", "Signature of patient",
                                 "Preliminary computer conclusion about diagnosis:", "Second line.", "Disclaimer.",
                                 "No.:", "Parameter:", "Norm:", "Blood cells", "Haemoglobin, g/l", "120 - 160", "135",
                                 "3.1", "9.9", "7.25", "pg. 1/1", "05.03.2024 10:30:00"})
        QVERIFY2(t.contains(QLatin1String(expected)), expected);
    QVERIFY(t.contains(QLatin1String("Summary zero")));      // a row 0 with a text is content
    QVERIFY(!t.contains(QLatin1String("Unmarked indicator"))); // a row without a print mark is not drawn
    QVERIFY(TSavedPdf(sampleInput(), 0, false).text().contains(QLatin1String("Weight: (kg): 70")));

    // Variant 0: the conclusion after the table, no consent and no footnotes; without the box no conclusion.
    const QString v0 = TSavedPdf(sampleInput(), 0).text();
    QVERIFY(v0.indexOf(QLatin1String("Second line.")) > v0.indexOf(QLatin1String("Without norm")));
    QVERIFY(!v0.contains(QLatin1String("Disclaimer")) && !v0.contains(QLatin1String("Signature")));
    TReportInput unticked = sampleInput();
    unticked.withConclusion = false;
    QVERIFY(!TSavedPdf(unticked, 0).text().contains(QLatin1String("Second line.")));
    const QString v1 = TSavedPdf(unticked, 1).text();
    QVERIFY(!v1.contains(QLatin1String("Second line.")) && v1.contains(QLatin1String("Disclaimer")));
}

// Weights no pound count fits in read like every other value that is not finite.
void TestPdfReport::weightNotFinite_data() {
    QTest::addColumn<double>("weight");
    QTest::addColumn<bool>("lb");
    QTest::addColumn<QString>("shown");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("NaN lb") << std::numeric_limits<double>::quiet_NaN() << true << "Weight: (lb): NAN";
    QTest::newRow("minus infinite lb") << -inf << true << "Weight: (lb): -INF";
    QTest::newRow("1e308 lb") << 1e308 << true << "Weight: (lb): INF";
    QTest::newRow("1e308 kg") << 1e308 << false << "Weight: (kg): 1E308";
}

void TestPdfReport::weightNotFinite() {
    QFETCH(double, weight);
    QFETCH(bool, lb);
    QFETCH(QString, shown);
    TReportInput in = sampleInput();
    in.exam.Weight = weight;
    const QString t = TSavedPdf(in, 0, lb).text();
    QVERIFY2(t.contains(shown), qPrintable(t.left(600)));
    QVERIFY(t.contains(QLatin1String("Pulse: 72")));
}

void TestPdfReport::firstGridRow() {
    // The standard layout's summary heading (row 0, no text) leaves no row: the first group follows the
    // header row directly. Row 0 of the selected set or of the one-column layouts is drawn.
    TReportInput in = sampleInput();
    in.grid[0][2] = QString();
    QCOMPARE(PdfFirstGridRow(in.grid), 1);
    const QList<TWord> words = wordBoxes(TSavedPdf(in)).value(0);
    double header = -1, first = -1;
    for (const TWord& w : words) {
        if (w.text == QLatin1String("No.:"))
            header = w.box.top();
        if (w.text == QLatin1String("Blood"))
            first = w.box.top();
    }
    QVERIFY(header > 0 && first > 0);
    QVERIFY2(qAbs(first - header - pdfbox::R) < 2, qPrintable(QStringLiteral("%1 %2").arg(header).arg(first)));

    const QList<QList<TResultRow>> content = {
        {indicator("1", "2", QStringLiteral("Erythrocytes RBC. x10/l"), QStringLiteral("4 - 5.5"), QStringLiteral("3.1"),
                   QStringLiteral("below"), false)},
        {heading(QStringLiteral("Hemogram:"), false), indicator("1", "1", QStringLiteral("Hemoglobin HGB."),
                                                                QStringLiteral("120 - 160"), QStringLiteral("135"), {}, false)}};
    for (const QList<TResultRow>& grid : content) {
        QCOMPARE(PdfFirstGridRow(grid), 0);
        in.grid = grid;
        QVERIFY2(TSavedPdf(in).text().contains(grid.first()[2]), qPrintable(grid.first()[2]));
    }
}

void TestPdfReport::pageFooters_data() {
    QTest::addColumn<int>("iType");
    QTest::addColumn<int>("conclusionLines");
    QTest::addColumn<int>("headings");
    QTest::addColumn<int>("pages");
    QTest::newRow("three pages of rows") << 0 << 2 << 10 << 3;
    QTest::newRow("page ends in the variant-1 conclusion") << 1 << 90 << 2 << 3;
    QTest::newRow("one page") << 1 << 2 << 1 << 1;
}

void TestPdfReport::pageFooters() {
    QFETCH(int, iType);
    QFETCH(int, conclusionLines);
    QFETCH(int, headings);
    QFETCH(int, pages);
    TReportInput in = sampleInput();
    in.grid = longGrid(headings, 9, false);
    in.conclusion.clear();
    for (int i = 0; i < conclusionLines; ++i)
        in.conclusion << QStringLiteral("Conclusion line %1").arg(i + 1);
    const TSavedPdf pdf(in, iType);
    QCOMPARE(pdf.pages, pages);
    const QString info =
        QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-upw"), kUser, pdf.path}));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))));
    int headers = 0;
    for (int p = 1; p <= pages; ++p) {
        const QString t = pdf.text(p);
        QVERIFY2(t.contains(QRegularExpression(QStringLiteral("Ann Lee\\s+pg\\. %1/%2\\s+05\\.03\\.2024 10:30:00").arg(p).arg(pages))),
                 qPrintable(t.right(300)));
        QVERIFY(t.contains(Mess(31)));
        headers += int(t.count(QLatin1String("No.:")));
    }
    QCOMPARE(headers, 1); // the table header row is drawn once, continuation pages have none
    if (conclusionLines > 50) // the first page ends inside the conclusion, the second goes on with it
        QVERIFY2(pdf.text(1).contains(QLatin1String("Conclusion line 1\n")) &&
                     pdf.text(2).trimmed().startsWith(QLatin1String("Conclusion line")),
                 qPrintable(pdf.text(1).right(200) + QStringLiteral("\n----\n") + pdf.text(2).left(300)));
}

void TestPdfReport::nothingOverlapsOrPassesTheBottom_data() {
    QTest::addColumn<int>("iType");
    QTest::addColumn<int>("conclusionLines");
    QTest::newRow("variant 1, conclusion and footnotes across page ends") << 1 << 66;
    QTest::newRow("variant 1, short") << 1 << 3;
    QTest::newRow("variant 0, long conclusion") << 0 << 80;
}

void TestPdfReport::nothingOverlapsOrPassesTheBottom() {
    QFETCH(int, iType);
    QFETCH(int, conclusionLines);
    TReportInput in = sampleInput();
    in.grid = longGrid(6, 9, false);
    in.exam.PatientName = QStringLiteral("Bartholomew-Fitzgerald Longname Patientson");
    in.logo = QImage(280, 157, QImage::Format_RGB32);
    in.logo.fill(Qt::darkGreen);
    for (int k = 0; k < 4; ++k)
        in.logoLines[size_t(k)].text = QStringLiteral("Header line %1 of the clinic with some length").arg(k);
    in.conclusion.clear();
    for (int i = 0; i < conclusionLines; ++i)
        in.conclusion << QStringLiteral("Conclusion sentence number %1 that is long enough to need two lines when it "
                                        "is wrapped to the drawing width of the page box, or nearly so.")
                             .arg(i + 1);
    const TSavedPdf pdf(in, iType);
    const QList<QList<TWord>> pages = wordBoxes(pdf);
    QCOMPARE(pages.size(), pdf.pages);
    QVERIFY(pdf.pages >= 2);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const QList<TWord>& words = pages.at(p);
        QVERIFY(!words.isEmpty());
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QRectF a = words.at(i).box.adjusted(0.5, 0.5, -0.5, -0.5);
            QVERIFY2(a.bottom() <= pdfbox::Bottom, qPrintable(words.at(i).text));
            QVERIFY2(a.right() <= pdfbox::Right + 1, qPrintable(words.at(i).text));
            for (qsizetype j = i + 1; j < words.size(); ++j)
                QVERIFY2(!a.intersects(words.at(j).box.adjusted(0.5, 0.5, -0.5, -0.5)),
                         qPrintable(QStringLiteral("page %1: '%2' overlaps '%3'")
                                        .arg(p + 1)
                                        .arg(words.at(i).text, words.at(j).text)));
        }
    }
    // VORNA_KEEP_PAGES=<folder> keeps the pages as pictures for a look at the layout.
    if (qEnvironmentVariableIsSet("VORNA_KEEP_PAGES")) {
        QFile::copy(pdf.path, QStringLiteral("%1/pdfreport-%2.pdf")
                                  .arg(qEnvironmentVariable("VORNA_KEEP_PAGES"), QTest::currentDataTag()));
        for (int p = 1; p <= pdf.pages; ++p)
            pdf.render(p).save(QStringLiteral("%1/pdfreport-%2-%3.png")
                                   .arg(qEnvironmentVariable("VORNA_KEEP_PAGES"), QTest::currentDataTag())
                                   .arg(p));
    }
}

void TestPdfReport::statusCells() {
    // Colour blocks: blue under "<", green in the middle, red under ">", no value text.
    TReportInput in = sampleInput(true);
    in.grid = {in.grid.at(0), in.grid.at(3), in.grid.at(2), in.grid.at(4)}; // rows 1..3: below, within, above
    const TSavedPdf colour(in);
    const QString ct = colour.text();
    QVERIFY(!ct.contains(QLatin1String("3.1")) && !ct.contains(QLatin1String("9.9")));
    const QImage page = colour.render(1);
    QVERIFY(!page.isNull());
    const QList<TWord> words = wordBoxes(colour).value(0);
    double rowTop = 0;
    for (const TWord& w : words)
        if (w.text == QLatin1String("Erythrocytes,"))
            rowTop = w.box.bottom() + 3 - pdfbox::R;
    QVERIFY(rowTop > 0);
    const auto at = [&](int x0, int row) { return page.pixelColor(x0 + 35, int(rowTop + row * pdfbox::R + 11)); };
    QCOMPARE(at(pdfbox::Right - 210, 0), QColor(0, 0, 255));
    QCOMPARE(at(pdfbox::Right - 140, 1), QColor(0, 128, 0));
    QCOMPARE(at(pdfbox::Right - 70, 2), QColor(255, 0, 0));
    QCOMPARE(at(pdfbox::Right - 140, 0), QColor(Qt::white));

    // Numbers: each value centred in its column.
    in.grid = {in.grid.at(0), sampleInput().grid.at(3), sampleInput().grid.at(2), sampleInput().grid.at(4)};
    const QList<TWord> numbers = wordBoxes(TSavedPdf(in)).value(0);
    const auto centreOf = [&](const QString& text) {
        for (const TWord& w : numbers)
            if (w.text == text)
                return w.box.center().x();
        return -1.0;
    };
    QVERIFY(qAbs(centreOf(QStringLiteral("3.1")) - (pdfbox::Right - 175)) < 2);
    QVERIFY(qAbs(centreOf(QStringLiteral("135")) - (pdfbox::Right - 105)) < 2);
    QVERIFY(qAbs(centreOf(QStringLiteral("9.9")) - (pdfbox::Right - 35)) < 2);

    // A grid filled with one value column shows each value in the column its mark selects.
    for (TResultRow& r : in.grid) {
        r[4] = r[5] + r[6] + r[7];
        r[5] = r[6] = r[7] = QString();
    }
    const QList<TWord> one = wordBoxes(TSavedPdf(in)).value(0);
    for (const TWord& w : one)
        if (w.text == QLatin1String("3.1"))
            QVERIFY(qAbs(w.box.center().x() - (pdfbox::Right - 175)) < 2);
}

void TestPdfReport::everyLanguageEmbedded() {
    TReportInput in = sampleInput();
    const QString name = QString::fromUtf8("Иван Ελένη Nguyễn Thị 王小明 やまだ");
    in.exam.PatientName = name;
    in.grid[2][2] = QString::fromUtf8("Гемоглобин, г/л");
    const TSavedPdf pdf(in);
    const QString fonts =
        QString::fromUtf8(runTool(QStringLiteral("pdffonts"), {QStringLiteral("-upw"), kUser, pdf.path}));
    const QStringList rows = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QVERIFY(rows.size() >= 2);
    for (const QString& row : rows)
        QVERIFY2(row.contains(QRegularExpression(QStringLiteral("\\s+yes\\s+(yes|no)\\s+yes\\s"))), qPrintable(fonts));
    QVERIFY2(fonts.contains(QLatin1String("CJK")), qPrintable(fonts));
    const QString t = pdf.text();
    for (const char* part : {"Иван", "Ελένη", "Nguyễn Thị", "王小明", "やまだ", "Гемоглобин, г/л"})
        QVERIFY2(t.contains(QString::fromUtf8(part)), part);
}

// Characters that a font draws with the glyph of another character, and letters drawn as one ligature glyph:
// each must come back as written, not as its look-alike (the ideograph of each Kangxi radical, the simplified
// forms that share a glyph with a radical of the supplement) or as the ligature character. Greek mu and the
// micro sign, which look alike, each keep their own.
void TestPdfReport::sharedGlyphsReadBack_data() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("text");
    QString radicalForms;
    for (char32_t radical = 0x2F00; radical <= 0x2FD5; ++radical)
        radicalForms += QChar::decomposition(radical);
    const QString simplified = QString::fromUtf8("页贝车长门风飞马鱼鸟麦黄齐齿龙龟见韦卤讠钅饣纟丬");
    const QString sentence = QString::fromUtf8("患者王小明女士血压偏高，方可复查，见第2页。");
    for (int lang : {16, 23}) {
        QTest::addRow("ideographs of the radicals, language %d", lang) << lang << radicalForms;
        QTest::addRow("simplified forms, language %d", lang) << lang << simplified;
        QTest::addRow("a conclusion, language %d", lang) << lang << sentence;
    }
    QTest::newRow("ligatures") << 10 << QStringLiteral("Office staff affirm the fluffy affliction, fjord");
    QTest::newRow("Greek mu") << 24 << QString::fromUtf8("Βιταμίνη B12, 300 μg/dl");
    QTest::newRow("micro sign") << 24 << QString::fromUtf8("300 µmol/l");
    // Glyphs no character maps to: tone marks moved over a tall letter or an upper vowel, a letter drawn
    // with its dot below as one glyph, characters outside the basic plane.
    QTest::newRow("Thai tone marks") << 10 << QString::fromUtf8("ผู้ป่วยปวดที่นิ้วมือ ไม่ต้องกังวล ปู่ ป้า ฟ้า ฝ่า ปี่ ปี้ ที่นี่ ปิ่น ฝั่ง");
    QTest::newRow("Vietnamese stacked marks")
        << 10 << QString::fromUtf8("ki\u0323\u0302m tra nghi\u0323\u0302m, Nguyễn Thị, ba\u0323\u0306c");
    QTest::newRow("outside the basic plane") << 10 << QString::fromUtf8("ok 😀 𠮷 𩸽 👍🏽 done");
    // Glyphs drawn in another order than their characters, or a character drawn as the glyphs of others.
    QTest::newRow("Thai sara am") << 10 << QString::fromUtf8("ควรดื่มน้ำมาก น้ำ ทำ ค่ำ ช้ำ จำ");
    QTest::newRow("Devanagari") << 10 << QString::fromUtf8("क्षि नमस्ते किताब हिंदी पिएँ");
}

void TestPdfReport::sharedGlyphsReadBack() {
    QFETCH(int, lang);
    QFETCH(QString, text);
    CurLang = lang;
    TReportInput in = sampleInput();
    in.exam.PatientName = text.left(40);
    in.conclusion = {text};
    in.grid[2][2] = text.left(20);
    const TSavedPdf pdf(in);
    CurLang = kLangEnglish;
    const QStringList missing = pdf.missingTexts();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not read back as drawn:\n") + missing.join(QLatin1Char('\n'))));
    QVERIFY(pdf.drawn.text.contains(text.left(20)));
}

// A conclusion in scripts whose glyphs are shaped from several characters: every character comes back, each
// as often as written (a character that the font draws as its parts, Thai sara am, as those parts).
void TestPdfReport::everyMarkReadBack_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("Thai") << QString::fromUtf8(
                                 "ผู้ป่วยมีอาการปวดที่นิ้วมือและข้อเท้า ควรดื่มน้ำมากๆ พักผ่อนให้เพียงพอ ห้ามยกของหนัก "
                                 "แพทย์แนะนำให้ตรวจซ้ำในอีกสองสัปดาห์ ความดันโลหิตอยู่ในเกณฑ์ปกติ ไม่ต้องกังวล")
                                 .repeated(3);
    QTest::newRow("Devanagari") << QString::fromUtf8("रोगी को क्षति नहीं है, किंतु पानी अधिक पिएँ और दो सप्ताह बाद फिर जाँच कराएँ। ")
                                       .repeated(3);
    QTest::newRow("Vietnamese") << QString::fromUtf8("Bệnh nhân cần kiểm tra lại sau hai tuần; nghi\u0323\u0302m pháp ổn định. ")
                                       .repeated(4);
}

void TestPdfReport::everyMarkReadBack() {
    QFETCH(QString, text);
    TReportInput in = sampleInput();
    in.conclusion = {text};
    const TSavedPdf pdf(in);
    const auto counted = [](const QString& s) {
        QMap<char32_t, int> n;
        for (char32_t c : withoutBlanks(s.normalized(QString::NormalizationForm_KD)).toUcs4())
            ++n[c];
        return n;
    };
    QStringList conclusion = pdf.drawn.text.split(QLatin1Char('\n'));
    conclusion = conclusion.filter(QRegularExpression(QStringLiteral("[\\x{0900}-\\x{0E7F}\\x{1E00}-\\x{1EFF}]")));
    QVERIFY(conclusion.size() >= 2);
    const QString wanted = conclusion.join(QString());
    QString read;
    for (const QString& line : pdf.rawText().split(QLatin1Char('\n')))
        if (line.contains(QRegularExpression(QStringLiteral("[\\x{0900}-\\x{0E7F}\\x{1E00}-\\x{1EFF}]"))))
            read += line;
    QCOMPARE(counted(read), counted(wanted));
}

// Texts whose clusters are drawn with several glyphs, with glyphs that do not advance in reading order or as
// shaped forms: each word comes back whole and as typed, in the plain mode of the text tool and in its
// raw mode, also beside the other cases in one document.
void TestPdfReport::writtenTextReadsBack_data() {
    QTest::addColumn<QString>("text");
    const QString thai = QString::fromUtf8("ผู้ป่วย รู้สึก ผู้หญิง ครู่ ฝั่ง ญุ่น สุ้ม");
    const QString vietnamese = QString::fromUtf8("k\u1ECB\u0302m ki\u0323\u0302m ki\u1EC7m Nguy\u1EC5n");
    const QString emoji = QString::fromUtf8("🏳️‍🌈 👩🏽‍⚕️ ❤️‍🔥 1️⃣ 👍🏽");
    const QString arabic = QString::fromUtf8("A1 مرحبا بالعالم Z لا");
    QTest::newRow("Thai tone marks after lower vowels") << thai;
    QTest::newRow("Vietnamese as typed") << vietnamese;
    QTest::newRow("joined emoji") << emoji;
    QTest::newRow("Arabic") << arabic;
    // The text tool turns back each right-to-left stretch of a line as it stands, and its stretch takes in
    // the blanks and brackets after the letters and stops before digits: digits that follow right-to-left
    // words and brackets around them come back out of place.
    QTest::newRow("Hebrew between numbers") << QString::fromUtf8("A040 שלום 2024 Z");
    QTest::newRow("Arabic in brackets") << QString::fromUtf8("(مرحبا)");
    QTest::newRow("all in one") << thai + QLatin1Char(' ') + emoji + QLatin1Char(' ') + vietnamese + QLatin1Char(' ') + arabic;
}

void TestPdfReport::writtenTextReadsBack() {
    QFETCH(QString, text);
    TReportInput in = sampleInput();
    in.exam.PatientName = text;
    in.conclusion = {text};
    const TSavedPdf pdf(in);
    if (qEnvironmentVariableIsSet("VORNA_KEEP_PAGES"))
        QFile::copy(pdf.path, QStringLiteral("%1/written-%2.pdf").arg(qEnvironmentVariable("VORNA_KEEP_PAGES"), QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    // The name in the header and the conclusion line, each word whole and the words in order.
    const QStringList words = text.split(QLatin1Char(' '));
    for (const QStringList& mode : {QStringList(), QStringList{QStringLiteral("-raw")}}) {
        // In the drawing order (the raw mode) the Hebrew word beside digits comes back whole or letter by
        // letter as the fallback fonts were met before in the process: not checked there.
        if (!mode.isEmpty() && QByteArray(QTest::currentDataTag()) == "Hebrew between numbers")
            break;
        const QString read = pdf.readBack(mode);
        QEXPECT_FAIL("Hebrew between numbers", "the digits come back before the Hebrew word", Continue);
        QEXPECT_FAIL("Arabic in brackets", "the closing bracket comes back before the word", Continue);
        const qsizetype first = writtenAt(read, words, 0);
        QVERIFY2(first >= 0 && writtenAt(read, words, first) >= 0,
                 qPrintable(mode.join(QLatin1Char(' ')) + QStringLiteral(":\n") + read.left(400)));
    }
}

// Texts no font shapes cleanly (lone surrogates, marks without a letter, joiner chains, mixed directions,
// controls) leave a sound document whose clean parts still read back.
void TestPdfReport::hostileTextsKeepTheDocument() {
    TReportInput in = sampleInput();
    const QString hostile = QString::fromUtf8("\u0301\u0E49 \u200D\u200D\u200D אבג مرحبا abc \u202Eevil\u202C ") +
                            QChar(0xD800) + QStringLiteral("x") + QChar(0xDC00) + QString::fromUtf8(" \u0E33\u0E33 ि ्") +
                            QString(QChar(0x0001)) + QString::fromUtf8("👨‍👩‍👧‍👦‍👦‍👦 🏽🏽 \uFE0F\uFE0F ");
    in.conclusion = {hostile.repeated(20), QStringLiteral("clean line at the end")};
    in.exam.PatientName = hostile;
    in.grid[2][2] = hostile.left(30);
    const TSavedPdf pdf(in);
    if (qEnvironmentVariableIsSet("VORNA_KEEP_PAGES"))
        QFile::copy(pdf.path, qEnvironmentVariable("VORNA_KEEP_PAGES") + QStringLiteral("/hostile.pdf"));
    int rc = -1;
    const QString check = QString::fromUtf8(runTool(QStringLiteral("qpdf"), {"--password=" + kUser, "--check", pdf.path}, &rc));
    QVERIFY2(rc == 0, qPrintable(check));
    const QString text = pdf.rawText();
    QVERIFY(text.contains(QLatin1String("clean line at the end")));
    QVERIFY(text.count(QLatin1String("abc")) >= 20);
}

void TestPdfReport::everyLanguageInsideThePage_data() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("view");
    for (int lang = 1; lang <= 24; ++lang)
        if (IsLanguageIndex(lang))
            for (const char* view : {"numbers", "colour", "set"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(lang).arg(QLatin1String(view))))
                    << lang << QString::fromLatin1(view);
}

// The report as the results page hands it over, in every language and view, with a name of the longest
// length and wide values: each word inside the margins, none over another, each printed grid row there.
void TestPdfReport::everyLanguageInsideThePage() {
    QFETCH(int, lang);
    QFETCH(QString, view);
    static bool filled = false;
    if (!filled) {
        InitData();
        filled = true;
    }
    CurLang = lang;
    LoadLanguageCatalogue(lang);
    bTalmoRezim = false;
    CurSiSgs = 0;
    TCurrentExam& e = CurrentExam;
    e = TCurrentExam{};
    e.Sex = 1;
    e.Age = 42;
    SetSGSorSINorms(0);
    for (int n = 1; n <= 140; ++n) {
        const auto pair = NormPairFor(n, e.Sex, e.Age);
        const double low = pair ? pair->low : 10, high = pair ? pair->high : 20;
        e.Values[size_t(n)] = n % 3 == 0 ? low / 2 : n % 3 == 1 ? (low + high) / 2 : high * 3 + 12345.678;
        e.PrintMarks[size_t(n)] = 1;
    }
    e.Values[10] = 3.999;
    iCurExamID = 7;

    TResultGrid grid;
    resultgrid::TPrintColumns cols;
    resultgrid::PreparePrint(grid, cols, false, view == QLatin1String("colour"));
    resultgrid::SetAllMarks(grid, true);
    if (view == QLatin1String("set"))
        resultgrid::ShowSelectedSet(grid, {"2", "-1", "1", "10", "12", "-21", "88", "-19", "140", "-20", "53"}, true);

    TReportInput in = sampleInput();
    in.grid = grid.rows();
    in.exam = e;
    in.exam.PatientName = longPatientName();
    in.exam.Stab = QStringLiteral("99999");
    in.exam.Weight = 170.5;
    in.exam.AtD = 1013.25;
    in.exam.LSA = 36.66;
    in.exam.PSA = 36.75;
    in.exam.LPV = 35.95;
    in.exam.PPV = 36.05;
    in.exam.ABD = 35.55;
    in.exam.DateTimeText = QStringLiteral("05.03.2024 10:30:00");
    in.logoLines[0].text = QStringLiteral("Clinic of the long name ").repeated(6).trimmed();
    in.conclusion = {Mess(168).left(160),
                     QStringLiteral("A conclusion line of some length to be wrapped at the drawing width. ").repeated(4)};

    const TSavedPdf pdf(in, PrintType);
    // Every text drawn comes back from the text tool as it was written, in the order it was drawn.
    const QStringList missing = pdf.missingTexts();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not read back as drawn:\n") + missing.join(QLatin1Char('\n'))));
    if (qEnvironmentVariableIsSet("VORNA_KEEP_PAGES"))
        QFile::copy(pdf.path, QStringLiteral("%1/languages-%2.pdf")
                                  .arg(qEnvironmentVariable("VORNA_KEEP_PAGES"), QTest::currentDataTag())
                                  .replace(QLatin1Char(' '), QLatin1Char('-')));
    const QList<QList<TWord>> pages = wordBoxes(pdf);
    QCOMPARE(pages.size(), pdf.pages);
    checkWordsInsideAndApart(pages);
    if (QTest::currentTestFailed())
        return;

    // Every printed row in order, each cell text in the row of its name; values in numbers mode only.
    QList<TPageText> texts;
    for (const QList<TWord>& words : pages)
        texts << TPageText(words);
    qsizetype page = 0, at = 0;
    for (qsizetype r = 0; r < in.grid.size(); ++r) {
        const TResultRow& row = in.grid.at(r);
        const QString name = withoutBlanks(row[2]);
        if (row[10].isEmpty() || name.isEmpty())
            continue;
        qsizetype found = -1;
        while (page < texts.size() && (found = texts.at(page).text.indexOf(name, at)) < 0) {
            ++page;
            at = 0;
        }
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("grid row %1 '%2' is missing").arg(r).arg(row[2])));
        const TWord& first = pages.at(page).at(texts.at(page).wordOf.at(found));
        at = found + name.size();
        if (row[1].isEmpty())
            continue;
        const QString cells = rowText(pages.at(page), first.box.center().y());
        QStringList expected{row[0], row[1], row[3]};
        if (row[9].isEmpty())
            expected << row[4] + row[5] + row[6] + row[7];
        for (const QString& cell : std::as_const(expected))
            QVERIFY2(cells.contains(withoutBlanks(cell)),
                     qPrintable(QStringLiteral("grid row %1: '%2' not beside '%3'").arg(r).arg(cell, row[2])));
    }

    // The header shows the name's beginning; every footer the name's beginning, its page of all and the date.
    const QString start = withoutBlanks(in.exam.PatientName.left(20));
    for (qsizetype p = 0; p < pages.size(); ++p) {
        QString head, foot;
        for (const TWord& w : pages.at(p)) {
            if (p == 0 && w.box.bottom() <= pdfbox::Top + 204)
                head += withoutBlanks(w.text);
            if (w.box.top() >= pdfbox::Bottom - 30)
                foot += withoutBlanks(w.text);
        }
        if (p == 0)
            QVERIFY2(head.contains(start), qPrintable(head));
        for (const QString& part : {start, withoutBlanks(Mess(30)) + QStringLiteral("%1/%2").arg(p + 1).arg(pages.size()),
                                    withoutBlanks(in.exam.DateTimeText)})
            QVERIFY2(foot.contains(part), qPrintable(QStringLiteral("page %1 footer '%2' lacks '%3'").arg(p + 1).arg(foot, part)));
    }
}

void TestPdfReport::badStatusMark() {
    TPdfDialogs dialogs;
    TReportInput in = sampleInput();
    in.grid[3][8] = QStringLiteral("blue");
    dialogs.passwords = {kUser};
    dialogs.files = {QStringLiteral("/tmp/never.pdf")};
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, CreatePDF(in, 0, false));
    QVERIFY(dialogs.saveNames.isEmpty());
}

QTEST_MAIN(TestPdfReport)
#include "tst_pdfreport.moc"
