/*
 * Generates a throw-away EC P-256 certificate authority and server certificates with OpenSSL
 * entirely in memory and returns each key and certificate as PEM text. makeAuthority builds a
 * self-signed root; makeServerCertificate parses that root's PEM pair back, makes a fresh leaf key
 * and signs a certificate carrying the given names. Any failed step throws std::runtime_error
 * through check. Keys and certificates are held in unique_ptr with their OpenSSL free functions,
 * so they are released when a check throws.
 */
#include "tools/calc-service/TestPki.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace calcstandin {
namespace {
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Every failure ends generation at once, with a message naming the step, e.g. "test certificate:
// signing".
void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

// Takes ownership of the memory BIO. The contents are copied before BIO_free because data points
// into the BIO's own buffer.
QByteArray bioText(BIO* bio) {
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    QByteArray out(data, int(len));
    BIO_free(bio);
    return out;
}

// Written unencrypted: no cipher and no password callback.
QByteArray keyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    check(PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key");
    return bioText(bio);
}

QByteArray certPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    check(PEM_write_bio_X509(bio, cert) == 1, "certificate");
    return bioText(bio);
}

// The value uses OpenSSL's configuration syntax. The context needs issuer and subject so that
// "hash" and "keyid" can be computed from their keys. The certificate keeps its own copy of the
// extension, so the local one is freed.
void addExt(X509* cert, X509* issuer, int nid, const QByteArray& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Fills the fields shared by roots and leaves. The issuer is left for the caller to set.
CertPtr newCert(EVP_PKEY* key, const QByteArray& commonName) {
    CertPtr cert(X509_new(), X509_free);
    // Zero-based: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 8-byte DER serial positive.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour back lets a client whose clock is slightly behind still accept the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.constData()), -1, -1, 0);
    return cert;
}

// Expects an unencrypted PEM key. A missing, encrypted or malformed key throws "authority key".
KeyPtr loadKey(const QByteArray& pem) {
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    check(key != nullptr, "authority key");
    return KeyPtr(key, EVP_PKEY_free);
}

CertPtr loadCert(const QByteArray& pem) {
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    check(cert != nullptr, "authority certificate");
    return CertPtr(cert, X509_free);
}
} // namespace

PemPair makeAuthority(const QString& commonName) {
    KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key generation");
    CertPtr cert = newCert(key.get(), commonName.toUtf8());
    // Issuer equals subject, which makes the certificate self-signed.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    addExt(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExt(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The subject key identifier is what a leaf's authority key identifier ("keyid") refers back
    // to.
    addExt(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");
    return PemPair{keyPem(key.get()), certPem(cert.get())};
}

PemPair makeServerCertificate(const PemPair& authority, const QStringList& dnsNames, const QStringList& ipAddresses) {
    KeyPtr caKey = loadKey(authority.key);
    CertPtr caCert = loadCert(authority.cert);
    KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key generation");
    const QByteArray cn = (dnsNames.isEmpty() ? ipAddresses.value(0) : dnsNames.first()).toUtf8();
    CertPtr cert = newCert(key.get(), cn);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
    QStringList alt;
    for (const QString& d : dnsNames)
        alt << QStringLiteral("DNS:") + d;
    for (const QString& ip : ipAddresses)
        alt << QStringLiteral("IP:") + ip;
    addExt(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExt(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExt(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
    addExt(cert.get(), caCert.get(), NID_subject_key_identifier, "hash");
    addExt(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid");
    // With no names at all, the leaf carries no subject-alt-name extension.
    if (!alt.isEmpty())
        addExt(cert.get(), caCert.get(), NID_subject_alt_name, alt.join(QLatin1Char(',')).toUtf8());
    // Signed with the authority's key, not the leaf's own.
    check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "signing");
    return PemPair{keyPem(key.get()), certPem(cert.get())};
}
} // namespace calcstandin
