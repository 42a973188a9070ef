// A throw-away certificate authority for the stand-in service: keys and certificates made at run time.
#pragma once
#include <QByteArray>
#include <QStringList>

namespace calcstandin {
struct PemPair {
    QByteArray key;  // PEM private key
    QByteArray cert; // PEM certificate
};

/// A self-signed authority named @p commonName (EC P-256, valid from an hour ago for 30 days).
PemPair makeAuthority(const QString& commonName);
/// A server certificate signed by @p authority for the DNS names and IP addresses given.
PemPair makeServerCertificate(const PemPair& authority, const QStringList& dnsNames, const QStringList& ipAddresses);
} // namespace calcstandin
