/*
 * Reads the installation file in the program folder once into a cache of lines and answers keys
 * from it, falling back on built-in defaults. The cache is rebuilt when the program folder changes
 * or after reloadInstallSettings clears it. Only an unreadable file leaves a problem text; any
 * other failed read leaves no lines, so every key gets its default.
 */
#include "platform/InstallSettings.h"

#include "platform/KeyValueLines.h"
#include "platform/ProgramFolder.h"
#include "platform/WholeFileSave.h"

#include <QHash>
#include <optional>

namespace platform {
namespace {
// The problem field stays empty unless the file was found but could not be read.
struct Cache {
    bool loaded = false;
    QString folder;
    QStringList lines;
    QString problem;
};
Cache& cache() {
    static Cache c;
    return c;
}

// The file as read for the current program folder.
const Cache& loaded() {
    Cache& c = cache();
    if (!c.loaded || c.folder != programFolder()) {
        // Resetting first drops the previous folder's lines and problem, so a failed read never
        // keeps stale values.
        c = Cache{};
        c.loaded = true;
        c.folder = programFolder();
        const QString path = programFile(QString::fromLatin1(kInstallFileName));
        QByteArray bytes;
        QString why;
        const ReadOutcome read = readRegularFile(path, bytes, &why);
        if (read == ReadOutcome::Read)
            c.lines = KeyValueTable(std::move(bytes)).lines();
        else if (read == ReadOutcome::Unreadable)
            c.problem = QStringLiteral("The installation file %1 cannot be read: %2").arg(path, why);
    }
    return c;
}
} // namespace

// A key missing from this table gives an empty string.
QString installDefault(const QString& key) {
    static const QHash<QString, QString> defaults = {
        {install::ServiceAddress, QStringLiteral("https://calc.vorna.invalid")},
        {install::DatabasePassword, QStringLiteral("plovnerix")},
        {install::PdfOwnerPassword, QStringLiteral("Velquoran")},
        {install::DownloadHost, QStringLiteral("https://download.vorna.invalid")},
        {install::WebSite, QStringLiteral("https://www.vorna.invalid")},
        {install::UpdateHost, QStringLiteral("https://update.vorna.invalid")},
        {install::DeviceBackend, QStringLiteral("real")},
        {install::MakerName, QStringLiteral("Manufacturer name")},
        {install::MakerAddress, QStringLiteral("Manufacturer postal address")},
        {install::MakerNameUa, QStringLiteral("Назва виробника")},
        {install::MakerAddressUa, QStringLiteral("Поштова адреса виробника")},
        {install::DistributorName, QStringLiteral("Distributor name")},
        {install::DistributorAddress, QStringLiteral("Distributor postal address")},
        {install::RepresentativeName, QStringLiteral("Representative name, tax number")},
        {install::RepresentativeAddress, QStringLiteral("Representative postal address, telephone")},
    };
    return defaults.value(key);
}

void reloadInstallSettings() { cache() = Cache{}; }

// Lines alternate between key and value: even positions are keys, and a trailing key without a
// value line is ignored. The first match wins, so for {"A","1","A","2"} the key "A" gives "1". The
// value is returned untrimmed.
QString installSettingIn(const QStringList& lines, const QString& key) {
    // The file is written by hand: a blank typed after a key must not hide it.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
        if (lines.at(i).trimmed() == key)
            return lines.at(i + 1);
    return installDefault(key);
}

QString installSetting(const QString& key) { return installSettingIn(loaded().lines, key); }

QString installFileProblem() { return loaded().problem; }
} // namespace platform
