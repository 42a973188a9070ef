// The stand-in calculation service on 127.0.0.1 for one test, with a test authority made at run time
// and the installation file of a temporary program folder pointing the client at it.
#pragma once
#include "platform/InstallSettings.h"
#include "tests/support/TestFolder.h"
#include "tools/calc-service/CalcStandIn.h"
#include "tools/calc-service/TestPki.h"

#include <QFile>
#include <QString>
#include <memory>

namespace servicetest {
/// One authority for the whole test run: key generation is the slow part.
inline const calcstandin::PemPair& trustedAuthority() {
    static const calcstandin::PemPair ca = calcstandin::makeAuthority(QStringLiteral("Vorna test authority"));
    return ca;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

/// A stand-in service whose certificate is issued by @p authority for @p dnsNames / @p ips.
inline std::unique_ptr<calcstandin::CalcStandIn> startStandIn(const calcstandin::PemPair& authority,
                                                              const QStringList& dnsNames = {QStringLiteral("localhost")},
                                                              const QStringList& ips = {QStringLiteral("127.0.0.1")}) {
    auto service = std::make_unique<calcstandin::CalcStandIn>();
    const calcstandin::PemPair leaf = calcstandin::makeServerCertificate(authority, dnsNames, ips);
    if (!service->start(leaf.cert, leaf.key))
        return nullptr;
    return service;
}

inline QString addressOf(const calcstandin::CalcStandIn& s) {
    return QStringLiteral("https://127.0.0.1:%1").arg(s.serverPort());
}

/// Writes the installation file of @p folder: the service address and the test authority's file.
inline void pointInstallationAt(const testsupport::TestFolder& folder, const QString& address) {
    const QString ca = folder.file(QStringLiteral("test-ca.pem"));
    writeFile(ca, trustedAuthority().cert);
    writeFile(folder.file(QString::fromLatin1(platform::kInstallFileName)),
              ("ServiceAddress\r\n" + address + "\r\nTrustedCaFile\r\n" + ca + "\r\n").toUtf8());
    platform::reloadInstallSettings();
}
} // namespace servicetest
