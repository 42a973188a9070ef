// Checksum of a downloaded file against reading the same file alone: what the CRC costs on top of I/O.
#include "update/core/Crc32.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// 200,000,000 bytes, which is 190 full 1 MiB blocks and a last write of 770,560 bytes.
constexpr qint64 kFileSize = 200LL * 1000 * 1000;

// One 200 MB file for all runs, made on first use and removed at exit.
const QString& benchFile() {
    // A function-local static, built on first call and destroyed at exit, which removes the file.
    // The process id in the name keeps runs that overlap apart. If the open fails, no file is
    // written, and BM_ReadFileOnly then skips with an error.
    static const struct File {
        QString path = QDir::tempPath() + QStringLiteral("/vorna-bench-crc-%1.bin").arg(QCoreApplication::applicationPid());
        File() {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
            // One 1 MiB block with bytes derived from the index, written repeatedly.
            QByteArray block(1 << 20, Qt::Uninitialized);
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = char((i * 2654435761u) >> 13);
            for (qint64 written = 0; written < kFileSize; written += block.size())
                f.write(block.constData(), std::min<qint64>(block.size(), kFileSize - written));
        }
        ~File() { QFile::remove(path); }
    } file;
    return file.path;
}

void BM_FileCRC32(benchmark::State& state) {
    const QString& path = benchFile();
    quint32 crc = 0;
    for (auto _ : state) {
        crc = update::FileCRC32(path);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_ReadFileOnly(benchmark::State& state) {
    const QString& path = benchFile();
    // One buffer of update::kCrcChunk bytes, allocated outside the loop so allocation is not
    // timed.
    const std::unique_ptr<char[]> buffer(new char[update::kCrcChunk]);
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("bench file cannot be read");
            break;
        }
        qint64 total = 0;
        for (qint64 n; (n = f.read(buffer.get(), update::kCrcChunk)) > 0;)
            total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
} // namespace

// Wall time, because time spent waiting on the disk would not show as CPU time.
BENCHMARK(BM_ReadFileOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileCRC32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
