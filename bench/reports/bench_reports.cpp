// HTML and PDF report of a fully marked 175-row grid in the standard layout (21 headings, 154 indicators),
// and the wrap of a conclusion typed without blanks beside its floor: measuring the text once in the
// conclusion font on a PDF page.
#include "lang/LangFill.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "reports/HtmlReport.h"
#include "reports/PdfReport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

namespace {
// Rows 0, 8, …, 160 (row % 8 == 0 and row / 8 < 21) are the 21 headings. Row 168 also has row % 8
// == 0 but fails row / 8 < 21, so it is an indicator. The other 154 rows are indicators numbered 1
// to 154.
TReportInput standardReport() {
    TReportInput in;
    int n = 0;
    for (int row = 0; row < 175; ++row) {
        TResultRow r;
        r[9] = QString();
        r[10] = QStringLiteral("X");
        if (row % 8 == 0 && row / 8 < 21) {
            r[2] = QStringLiteral("Group heading %1").arg(row / 8 + 1);
        } else {
            ++n;
            r[0] = r[1] = QString::number(n);
            r[2] = QStringLiteral("Indicator %1 with its unit, 10^9/l").arg(n);
            r[3] = QStringLiteral("3.5 - 12.75");
            // The status chooses the value column, 5, 6 or 7. Status 0 also gets the below mark
            // and status 2 the above mark. Example: n = 4 gives status 1, so r[6] = "4.25" and
            // column 8 stays empty.
            const int status = n % 3;
            r[5 + status] = QStringLiteral("%1.25").arg(n);
            r[8] = status == 0 ? QString::fromLatin1(kBelowMark) : status == 2 ? QString::fromLatin1(kAboveMark) : QString();
        }
        in.grid << r;
    }
    TCurrentExam& e = in.exam;
    e.Sex = 1;
    e.Age = 42;
    e.Weight = 70;
    e.LSA = 36.6;
    e.PSA = 36.7;
    e.LPV = 35.9;
    e.PPV = 36.0;
    e.ABD = 35.5;
    e.PatientName = QStringLiteral("Ann Lee");
    e.DateTimeText = QStringLiteral("05.03.2024 10:30:00");
    // Each entry of MesData is a 600-character string.
    e.MesData.fill(QString(600, QChar(200)));
    in.logo = QImage(280, 157, QImage::Format_RGB32);
    in.logo.fill(Qt::darkCyan);
    in.logoSize = in.logo.size();
    in.logoLines[0].text = QStringLiteral("Clinic One");
    for (int i = 0; i < 8; ++i)
        in.conclusion << QStringLiteral("A conclusion sentence that is long enough to be wrapped once on the page.");
    return in;
}
} // namespace

static void BM_HtmlReport175(benchmark::State& state) {
    const TReportInput in = standardReport();
    qint64 size = 0;
    for (auto _ : state) {
        // Only the size of the last iteration's output is reported.
        const QByteArray bytes = HtmlFileBytes(HtmlNewLines(in, 1, false));
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_HtmlReport175)->Unit(benchmark::kMillisecond);

static void BM_PdfReport175(benchmark::State& state) {
    const TReportInput in = standardReport();
    qint64 size = 0;
    int pages = 0;
    for (auto _ : state) {
        // The wrap is done inside the loop, so the PDF figure includes wrapping, drawing and
        // encryption. DrawPdfReport fills pages and drawn, and drawn is then passed on to
        // EncryptPdf.
        const QStringList conclusion = WrapPdfConclusion(in);
        TPdfDrawnText drawn;
        const QByteArray plain = DrawPdfReport(in, conclusion, 1, false, &pages, &drawn);
        const QByteArray bytes = EncryptPdf(plain, QStringLiteral("user"), QStringLiteral("owner"),
                                            QDateTime::currentDateTime(), drawn);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PdfReport175)->Unit(benchmark::kMillisecond);

namespace {
// The floor of the wrap: the page set up and the text measured once in the conclusion font.
double measuredOnce(const QString& text) {
    // The PDF writer at 96 dpi is the device the font metrics are taken against, with the 9 pt
    // font in the report's families.
    QBuffer sink;
    QPdfWriter w(&sink);
    w.setResolution(96);
    QFont f;
    f.setFamilies(ReportFontFamilies(QStringLiteral("Tahoma")));
    f.setPointSizeF(9);
    return QFontMetricsF(f, &w).horizontalAdvance(text);
}
} // namespace

// A conclusion of range(0) characters without a blank: 0 Cyrillic, 1 Chinese.
static void BM_WrapConclusion(benchmark::State& state) {
    TReportInput in;
    const QChar ch = state.range(1) == 0 ? QChar(0x0416) : QChar(0x8840); // Ж, 血
    in.conclusion = {QString(qsizetype(state.range(0)), ch)};
    double own = 0, floor = 0;
    qsizetype lines = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        lines = WrapPdfConclusion(in).size();
        // Only the wrap time becomes the iteration time. The floor is timed separately into its
        // own total, so ratio = wrap time / floor time.
        const double t = double(clock.nsecsElapsed()) * 1e-9;
        clock.start();
        benchmark::DoNotOptimize(measuredOnce(in.conclusion.first()));
        floor += double(clock.nsecsElapsed()) * 1e-9;
        own += t;
        state.SetIterationTime(t);
    }
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    state.counters["ratio"] = own / floor;
    state.counters["lines"] = double(lines);
}
// Each script at 1000 and at 4999 characters.
BENCHMARK(BM_WrapConclusion)
    ->Args({1000, 0})
    ->Args({4999, 0})
    ->Args({1000, 1})
    ->Args({4999, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The English text row is filled and selected before any report is built.
    FillLangRow(kLangEnglish);
    CurLang = kLangEnglish;
    platform::formatSettings() = platform::pointFormatSettings();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
