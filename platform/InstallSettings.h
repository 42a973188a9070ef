// Values of the installation (service address, database password, ...): one read-only file
// beside the program in the key/value line format, with built-in defaults.
#pragma once
#include <QString>
#include <QStringList>

namespace platform {
/// Name of the installation file in the program folder.
inline constexpr const char* kInstallFileName = "VORNA_install.ini";

/// The value of @p key from the installation file (a key line counts without the blanks around it),
/// or its built-in default (empty when none).
QString installSetting(const QString& key);
/// Why the installation file is there but was not read (it is no regular file, it is far too large,
/// it may not be read), as one English sentence naming the file; empty when it was read or is missing.
/// installSetting then gives the built-in defaults. A file at the name is opened without waiting, so
/// a pipe there holds no one.
QString installFileProblem();
/// Built-in default of @p key.
QString installDefault(const QString& key);
/// The value of @p key in the key and value @p lines of an installation file; its default where missing.
QString installSettingIn(const QStringList& lines, const QString& key);
/// Forgets the cached file so the next call reads it again (tests, and a changed program folder).
void reloadInstallSettings();

// Keys of the installation file.
namespace install {
inline const QString ServiceAddress = QStringLiteral("ServiceAddress");   // calculation service base address
inline const QString DatabasePassword = QStringLiteral("DatabasePassword"); // local database password
inline const QString PdfOwnerPassword = QStringLiteral("PdfOwnerPassword"); // owner password of PDF reports
inline const QString DownloadHost = QStringLiteral("DownloadHost");         // installer download host
inline const QString WebSite = QStringLiteral("WebSite");                   // maker's web page
inline const QString UpdateHost = QStringLiteral("UpdateHost");             // updater's host
inline const QString TrustedCaFile = QStringLiteral("TrustedCaFile");       // extra CA certificates (PEM), optional
inline const QString DeviceBackend = QStringLiteral("DeviceBackend");       // "real" or "simulator"
// Identity lines of the About box.
inline const QString MakerName = QStringLiteral("MakerName");
inline const QString MakerAddress = QStringLiteral("MakerAddress");
inline const QString MakerNameUa = QStringLiteral("MakerNameUa");           // in Ukrainian
inline const QString MakerAddressUa = QStringLiteral("MakerAddressUa");
inline const QString DistributorName = QStringLiteral("DistributorName");
inline const QString DistributorAddress = QStringLiteral("DistributorAddress");
inline const QString RepresentativeName = QStringLiteral("RepresentativeName");       // with its tax number
inline const QString RepresentativeAddress = QStringLiteral("RepresentativeAddress"); // with its telephone
} // namespace install
} // namespace platform
