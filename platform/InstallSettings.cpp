#include "platform/InstallSettings.h"

#include "platform/KeyValueLines.h"
#include "platform/ProgramFolder.h"

#include <QHash>
#include <optional>

namespace platform {
namespace {
struct Cache {
    bool loaded = false;
    QString folder;
    QStringList lines;
};
Cache& cache() {
    static Cache c;
    return c;
}
} // namespace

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

QString installSetting(const QString& key) {
    Cache& c = cache();
    if (!c.loaded || c.folder != programFolder()) {
        c.loaded = true;
        c.folder = programFolder();
        const auto file = readKeyValueFile(programFile(QString::fromLatin1(kInstallFileName)));
        c.lines = file ? file->lines : QStringList{};
    }
    const auto v = lookupValue(c.lines, key);
    return v ? *v : installDefault(key);
}
} // namespace platform
