/*
 * Creates a test root and server certificates with OpenSSL and writes them as PEM files into one
 * folder. The constructor makes the root and keeps its certificate and key for issue. On any
 * failure it keeps nothing, caFile() is empty and isValid() is false. issue makes a fresh key for
 * each certificate, signs it with the root key, writes the certificate and an unencrypted key, and
 * frees its own objects either way.
 */
#include "tools/update-host/TestAuthority.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace updatehost {
namespace {
EVP_PKEY* newKey() { return EVP_EC_gen("P-256"); }

// Reports failure by returning false instead of throwing. Callers chain these with &&, so the
// first failure skips the remaining steps.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// The caller chooses the serial: 1 for the root, 101 and up for issued certificates. Version 2 is
// X.509 v3, and validity runs from an hour ago for 7 days.
X509* newCertificate(EVP_PKEY* key, const QString& commonName, long serial) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                               -1, -1, 0);
    return cert;
}

// Writes the certificate when cert is non-null, otherwise the key. Returns false when encoding,
// opening the file or writing every byte fails.
bool writePem(const QString& path, X509* cert, EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    const bool ok = cert ? PEM_write_bio_X509(bio, cert) == 1
                         : PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QFile file(path);
    const bool written = ok && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(data, length) == length;
    BIO_free(bio);
    return written;
}
} // namespace

TestAuthority::TestAuthority(const QString& folder, const QString& name) : m_folder(folder) {
    EVP_PKEY* key = newKey();
    if (!key)
        return;
    X509* ca = newCertificate(key, name, 1);
    X509_set_issuer_name(ca, X509_get_subject_name(ca));
    const bool ok = addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE") &&
                    addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                    addExtension(ca, ca, NID_subject_key_identifier, "hash") &&
                    X509_sign(ca, key, EVP_sha256()) > 0;
    // For example, folder "/tmp/t" and name "update" give "/tmp/t/update-ca.pem".
    m_caFile = folder + QLatin1Char('/') + name + QStringLiteral("-ca.pem");
    if (!ok || !writePem(m_caFile, ca, nullptr)) {
        X509_free(ca);
        EVP_PKEY_free(key);
        m_caFile.clear();
        return;
    }
    // From here the object owns both. The destructor frees them, and the OpenSSL free functions
    // accept null, so destroying an invalid authority is harmless.
    m_ca = ca;
    m_caKey = key;
}

TestAuthority::~TestAuthority() {
    X509_free(static_cast<X509*>(m_ca));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_caKey));
}

CertificateFiles TestAuthority::issue(const QString& stem, const QStringList& dnsNames,
                                      const QStringList& ipAddresses) const {
    if (!m_ca)
        return {};
    // The counter is static, so it is shared by every TestAuthority, and serials keep rising
    // across instances. The first one issued is 101.
    static long serial = 100;
    auto* ca = static_cast<X509*>(m_ca);
    EVP_PKEY* key = newKey();
    if (!key)
        return {};
    // The CN is the first DNS name, or the stem when no DNS name is given.
    X509* cert = newCertificate(key, dnsNames.isEmpty() ? stem : dnsNames.first(), ++serial);
    X509_set_issuer_name(cert, X509_get_subject_name(ca));
    QStringList alt;
    for (const QString& d : dnsNames)
        alt << QStringLiteral("DNS:") + d;
    for (const QString& ip : ipAddresses)
        alt << QStringLiteral("IP:") + ip;
    const QByteArray altText = alt.join(QLatin1Char(',')).toLatin1();
    bool ok = addExtension(cert, ca, NID_basic_constraints, "critical,CA:FALSE") &&
              addExtension(cert, ca, NID_key_usage, "critical,digitalSignature,keyAgreement") &&
              addExtension(cert, ca, NID_ext_key_usage, "serverAuth") &&
              addExtension(cert, ca, NID_authority_key_identifier, "keyid:always") &&
              (altText.isEmpty() || addExtension(cert, ca, NID_subject_alt_name, altText.constData())) &&
              X509_sign(cert, static_cast<EVP_PKEY*>(m_caKey), EVP_sha256()) > 0;
    CertificateFiles files{m_folder + QLatin1Char('/') + stem + QStringLiteral(".pem"),
                           m_folder + QLatin1Char('/') + stem + QStringLiteral("-key.pem")};
    ok = ok && writePem(files.certificate, cert, nullptr) && writePem(files.key, nullptr, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    // Any failure returns empty file names, which callers can test for.
    return ok ? files : CertificateFiles{};
}
} // namespace updatehost
