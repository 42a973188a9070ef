/*
 * Encrypts and decrypts short secrets with AES-256-GCM under a 32-byte per-user key kept in a
 * file. protectSecret and unprotectSecret both read the key through loadOrCreateKey on every call,
 * so a new key-file location applies to the next call. The stored form is the marker followed by
 * base64 of the 12-byte nonce, the 16-byte tag and the ciphertext.
 */
#include "platform/SecretProtect.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace platform {
namespace {
// The stored layout depends on these lengths: 32-byte key for AES-256, 12-byte GCM nonce, 16-byte
// tag.
constexpr int kKeyLen = 32, kNonceLen = 12, kTagLen = 16;

QString& keyFileOverride() {
    static QString path;
    return path;
}

QByteArray loadOrCreateKey() {
    const QString path = secretKeyFile();
    QFile f(path);
    // Only a file of exactly 32 bytes is used as the key. A missing file, or one of any other
    // length, is replaced by a new random key. Values protected under the old key then fail their
    // tag check and unprotect to "".
    if (f.open(QIODevice::ReadOnly)) {
        QByteArray k = f.readAll();
        if (k.size() == kKeyLen)
            return k;
        f.close();
    }
    QByteArray key(kKeyLen, Qt::Uninitialized);
    // When the random generator fails, no key is written and callers get an empty key, so they
    // return "".
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyLen) != 1)
        return {};
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // Owner read and write only, set before the key bytes are written.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(key);
    return key;
}
} // namespace

QString secretKeyFile() {
    if (!keyFileOverride().isEmpty())
        return keyFileOverride();
    // Default location: secret.key in Qt's writable per-application config folder.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/secret.key");
}

void setSecretKeyFile(const QString& path) { keyFileOverride() = path; }

QString protectSecret(const QString& clear) {
    if (clear.isEmpty())
        return {};
    const QByteArray key = loadOrCreateKey();
    if (key.size() != kKeyLen)
        return {};
    const QByteArray plain = clear.toUtf8();
    QByteArray nonce(kNonceLen, Qt::Uninitialized);
    RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceLen);
    // GCM output is as long as its input; the 16 extra bytes are only room in the buffer.
    QByteArray cipher(plain.size() + 16, Qt::Uninitialized);
    QByteArray tag(kTagLen, Qt::Uninitialized);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                 reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
              EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                                reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) == 1;
    // ok short-circuits the later steps, so Final and the tag request run only after every earlier
    // step succeeded.
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + total, &len) == 1;
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, tag.data()) == 1;
    // The context is freed on every path, before the result is checked.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return {};
    cipher.truncate(total);
    // Example: a 5-byte secret gives 12 + 16 + 5 = 33 bytes, which is 44 base64 characters after
    // the marker.
    return QString::fromLatin1(kProtectedMarker) + QString::fromLatin1((nonce + tag + cipher).toBase64());
}

QString unprotectSecret(const QString& stored) {
    const QString marker = QString::fromLatin1(kProtectedMarker);
    // Text without the marker passes through unchanged, so clear text stored before protection
    // still reads.
    if (!stored.startsWith(marker))
        return stored;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(marker.size()).toLatin1());
    // Fewer than 28 bytes cannot hold the nonce and the tag. An empty ciphertext is accepted and
    // decrypts to "" when its tag matches.
    if (raw.size() < kNonceLen + kTagLen)
        return {};
    const QByteArray key = loadOrCreateKey();
    if (key.size() != kKeyLen)
        return {};
    const QByteArray nonce = raw.left(kNonceLen);
    QByteArray tag = raw.mid(kNonceLen, kTagLen);
    const QByteArray cipher = raw.mid(kNonceLen + kTagLen);
    QByteArray plain(cipher.size() + 16, Qt::Uninitialized);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                 reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                                reinterpret_cast<const unsigned char*>(cipher.constData()), int(cipher.size())) == 1;
    total = len;
    // The expected tag must be set before Final, which fails when key, nonce, tag or ciphertext
    // disagree; then "" is returned instead of the decrypted bytes.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + total, &len) == 1;
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return {};
    // Drops the spare room at the end of the buffer, keeping only the bytes actually written.
    plain.truncate(total);
    return QString::fromUtf8(plain);
}
} // namespace platform
