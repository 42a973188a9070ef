// HTML and PDF report of a fully marked 175-row grid in the standard layout (21 headings, 154 indicators).
#include "lang/LangFill.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "reports/HtmlReport.h"
#include "reports/PdfReport.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {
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
        const QStringList conclusion = WrapPdfConclusion(in);
        const QByteArray plain = DrawPdfReport(in, conclusion, 1, false, &pages);
        const QByteArray bytes = EncryptPdf(plain, QStringLiteral("user"), QStringLiteral("owner"),
                                            QDateTime::currentDateTime());
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PdfReport175)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    FillLangRow(kLangEnglish);
    CurLang = kLangEnglish;
    platform::formatSettings() = platform::pointFormatSettings();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
