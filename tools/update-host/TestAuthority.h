// A certificate authority made on the spot for tests: its root and the server certificates it issues.
#pragma once
#include <QString>
#include <QStringList>

namespace updatehost {
struct CertificateFiles {
    QString certificate; // PEM
    QString key;         // PEM, unencrypted
};

class TestAuthority {
public:
    /// Makes a new root named @p name and writes it as @p folder/<name>-ca.pem.
    TestAuthority(const QString& folder, const QString& name);
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    bool isValid() const { return m_ca != nullptr; }
    QString caFile() const { return m_caFile; }

    /// A server certificate for @p dnsNames and @p ipAddresses, signed by this root, as files
    /// @p folder/<stem>.pem and <stem>-key.pem. Empty file names when it could not be made.
    CertificateFiles issue(const QString& stem, const QStringList& dnsNames,
                           const QStringList& ipAddresses = {}) const;

private:
    QString m_folder;
    QString m_caFile;
    void* m_ca = nullptr;    // X509*
    void* m_caKey = nullptr; // EVP_PKEY*
};
} // namespace updatehost
