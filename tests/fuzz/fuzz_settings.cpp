// The settings file: after any file content and any sequence of writes, every key written reads back
// its last value (as a line can hold it) and the file is whole key/value pairs; one batch of writes
// leaves the same bytes as the same writes one by one.
#include "app/Settings.h"
#include "platform/KeyValueLines.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/TestFolder.h"

#include <QCoreApplication>
#include <QMap>
#include <QVector>
#include <string_view>
#include <vector>

namespace {
struct Write {
    QString key;
    QString value;
};

QString text(FuzzInput& in, size_t max) {
    size_t n = 0;
    const char* p = in.take(in.byte() % (max + 1), &n);
    return QString::fromUtf8(p, qsizetype(n));
}

// Every key of @p last reads back its value from @p bytes, and the lines are whole pairs.
void checkReadsBack(const QByteArray& bytes, const QMap<QString, QString>& last) {
    const platform::KeyValueTable t(bytes);
    // All keys at once, before any single lookup builds the index, then one by one.
    std::vector<QByteArray> utf8;
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        utf8.push_back(it.key().toUtf8());
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        utf8.push_back(it.key().toUtf8());
    std::vector<std::string_view> keys;
    for (const QByteArray& k : utf8)
        keys.push_back(platform::bytesView(k));
    const auto together = t.valuesBytes(keys);
    for (size_t i = 0; i < keys.size(); ++i)
        FUZZ_CHECK(together[i] == t.valueBytes(keys[i]), "a key read with others reads as alone");
    FUZZ_CHECK(t.lines().size() % 2 == 0, "the file is whole key/value pairs");
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        FUZZ_CHECK(t.value(it.key()) == platform::storableLine(it.value()), "a key reads back its last value");
}

testsupport::TestFolder* g_folder = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static testsupport::TestFolder folder(false);
    g_folder = &folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    FuzzInput in(data, size);
    size_t n = 0;
    const size_t contentSize = in.u16();
    const char* p = in.take(contentSize, &n);
    const QByteArray content(p, qsizetype(n));

    // Keys from a few letters, so that writes meet keys of the file and each other.
    QVector<Write> writes;
    while (!in.empty() && writes.size() < 64)
        writes.push_back({text(in, 6), text(in, 40)});

    // In memory, checked after every write.
    platform::KeyValueTable table{QByteArray(content)};
    QMap<QString, QString> last;
    for (const Write& w : writes) {
        const QByteArray before = table.bytes();
        if (!table.setValue(w.key, w.value)) {
            FUZZ_CHECK(platform::storableLine(w.key) != w.key, "only a key no line can hold is refused");
            FUZZ_CHECK(table.bytes() == before, "a refused write changes nothing");
            continue;
        }
        last[w.key] = w.value;
        FUZZ_CHECK(table.value(w.key) == platform::storableLine(w.value), "the table reads back its write");
        checkReadsBack(table.bytes(), last);
    }

    // The real file: one batch, then the first writes one by one from the same content.
    const int fileWrites = qMin<int>(writes.size(), 6);
    g_folder->writeSettings(content);
    SettingsBatch batch;
    QMap<QString, QString> lastInFile;
    for (int i = 0; i < fileWrites; ++i)
        if (batch.WriteIniPar(writes[i].key, writes[i].value))
            lastInFile[writes[i].key] = writes[i].value;
    FUZZ_CHECK(batch.commit(), "the batch is written");
    const QByteArray batched = g_folder->readSettings();
    if (!lastInFile.isEmpty())
        checkReadsBack(batched, lastInFile);
    g_folder->writeSettings(content);
    for (int i = 0; i < fileWrites; ++i)
        WriteIniPar(writes[i].key, writes[i].value);
    FUZZ_CHECK(g_folder->readSettings() == batched, "a batch leaves what the writes one by one leave");
    for (auto it = lastInFile.cbegin(); it != lastInFile.cend(); ++it)
        FUZZ_CHECK(ReadIniStrPar(it.key()) == platform::storableLine(it.value()), "ReadIniStrPar reads it back");
    return 0;
}
