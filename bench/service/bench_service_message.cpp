// A service message of 15 MB, as the login fetches it, from the reply body to the text laid out in
// the dialog's memo, beside the floor of the same work: parsing the body and taking the member's text
// once, which any showing of the message must do. Run with QT_QPA_PLATFORM=offscreen.
#include "service/ServiceText.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {
// A percent-encoded message as the service sends it: letters, blanks as "%20", a line feed per line.
const QByteArray& body() {
    static const QByteArray b = [] {
        QByteArray mess;
        const QByteArray line = "Dear%20operator%2C%20the%20service%20will%20be%20down%20on%20Sunday.%0A";
        while (mess.size() < 15 * 1000 * 1000)
            mess += line;
        return QByteArray("{\"mess\":\"") + mess + "\"}";
    }();
    return b;
}

QString memberText() {
    return QJsonDocument::fromJson(body()).object().value(QStringLiteral("mess")).toString();
}

double seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ShowServiceMessage(benchmark::State& state) {
    QPlainTextEdit memo;
    memo.resize(480, 280);
    memo.show();
    benchmark::DoNotOptimize(body()); // made once, outside the figures
    double own = 0, floor = 0;
    for (auto _ : state) {
        const double t = seconds([&] {
            const QString text = DecodeServiceTextCut(memberText(), kMaxShownMessageChars);
            memo.setPlainText(ReplaceSimbToStr(QChar(10), QStringLiteral("\r\n"), text));
            memo.repaint(); // the layout a window must do before it answers
        });
        own += t;
        floor += seconds([] { benchmark::DoNotOptimize(memberText()); });
        state.SetIterationTime(t);
    }
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    state.counters["ratio"] = own / floor;
    state.SetBytesProcessed(state.iterations() * body().size());
}
} // namespace

BENCHMARK(BM_ShowServiceMessage)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
