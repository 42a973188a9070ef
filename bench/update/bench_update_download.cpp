// One large download of the "[D]" list against the stand-in host over TLS, against the floor of the same
// transfer whose bytes are only counted: what writing the file costs on top, in time and in memory. The
// memory figure is the growth of the process's peak resident size over the transfer: the body goes to
// the file as it arrives, so it stays far below the body's size.
#include "tools/update-host/TestAuthority.h"
#include "tools/update-host/UpdateHost.h"
#include "update/core/UpdateHttp.h"
#include "update/core/UpdateLog.h"
#include "update/core/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
constexpr qint64 kBodySize = 256LL * 1024 * 1024;

// A size line of the process's status ("VmRSS:", "VmHWM:"), in bytes.
qint64 statusValue(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Peak resident size back to the current one.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

struct Setup {
    QTemporaryDir certs;
    QTemporaryDir folder;
    updatehost::TestAuthority ca{certs.path(), QStringLiteral("bench")};
    updatehost::UpdateHost host;
    update::HttpOptions http;
    bool ok = false;
    Setup() {
        const updatehost::CertificateFiles files = ca.issue(QStringLiteral("localhost"), {QStringLiteral("localhost")});
        ok = ca.isValid() && host.start(files);
        host.setReply(QStringLiteral("/Update/7/big.bin"),
                      updatehost::Reply{200, QByteArray(64 * 1024, 'b'), 0, kBodySize});
        http.extraCaCertificates = QSslCertificate::fromPath(ca.caFile(), QSsl::Pem);
    }
    QString base() const { return host.baseAddress() + QStringLiteral("/Update/7/"); }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_DownloadToFile(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("the stand-in host does not start");
        return;
    }
    double fileSeconds = 0, floorSeconds = 0;
    qint64 filePeak = 0, floorPeak = 0;
    for (auto _ : state) {
        // The floor: the same transfer, its bytes counted and dropped.
        update::UpdateHttp client(s.http);
        qint64 counted = 0;
        resetPeak();
        qint64 before = statusValue("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        client.get(s.base() + QStringLiteral("big.bin"), -1, [&](const char*, qint64 n) {
            counted += n;
            return true;
        });
        floorSeconds += clock.nsecsElapsed() / 1e9;
        floorPeak = qMax(floorPeak, statusValue("VmHWM:") - before);

        update::UpdaterOptions options;
        options.programDir = s.folder.path();
        options.http = s.http;
        update::Updater updater(options);
        update::UpdateLog log;
        const QStringList lines{QStringLiteral("20240601"), QStringLiteral("[D]"), QStringLiteral("1"),
                                QStringLiteral("big.bin"), QStringLiteral("big.bin"),
                                QString::number(kBodySize), QStringLiteral("0")};
        resetPeak();
        before = statusValue("VmRSS:");
        clock.restart();
        const int result = updater.DownloadFiles(lines, log, s.base(), s.folder.path());
        fileSeconds += clock.nsecsElapsed() / 1e9;
        filePeak = qMax(filePeak, statusValue("VmHWM:") - before);
        if (result != 0 || QFileInfo(s.folder.filePath(QStringLiteral("big.bin"))).size() != kBodySize ||
            counted != kBodySize) {
            state.SkipWithError("the download did not arrive whole");
            return;
        }
        QFile::remove(s.folder.filePath(QStringLiteral("big.bin")));
    }
    const double n = double(state.iterations());
    state.counters["file_s"] = fileSeconds / n;
    state.counters["floor_s"] = floorSeconds / n;
    state.counters["time_ratio"] = fileSeconds / floorSeconds;
    state.counters["file_peak_MB"] = double(filePeak) / (1024 * 1024);
    state.counters["floor_peak_MB"] = double(floorPeak) / (1024 * 1024);
    state.counters["body_MB"] = double(kBodySize) / (1024 * 1024);
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
} // namespace

BENCHMARK(BM_DownloadToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
