// Per-user protection of stored secrets (the proxy password of the settings file).
#pragma once
#include <QString>

namespace platform {
/// Marker that starts every protected value; a value without it is clear text of an earlier installation.
inline constexpr const char* kProtectedMarker = "PROT1:";

/// AES-256-GCM with the user's key file; returns marker + base64(nonce | tag | ciphertext). Empty stays empty.
QString protectSecret(const QString& clear);
/// Reverses protectSecret; a value without the marker is returned as it is; a damaged one gives "".
QString unprotectSecret(const QString& stored);
/// Key file location (mode 0600, created on first use). Tests point it at a temporary folder.
QString secretKeyFile();
void setSecretKeyFile(const QString& path);
} // namespace platform
