// How the service client reaches the service: base address and proxy from the settings page's fields.
#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class TServiceClient;
struct ServiceReply;

/// The connection fields of the settings page, as typed.
struct TConnectionSettings {
    QString server;
    QString proxyHost;
    QString proxyPort;
    bool basicAuth = false;
    QString proxyLogin;
    QString proxyPass;
};

/// An address of the installation file without trailing "/".
QString InstallAddress(const QString& key);

/// True when the two addresses name the same place (blanks around and trailing "/" do not count).
bool SameServiceAddress(const QString& a, const QString& b);

/// The base address the client takes for the settings page's server field @p server: the field's
/// address, else (an empty field) the installation's; without trailing "/".
QString BaseAddressFor(const QString& server);

/// Base address (BaseAddressFor the server field) and proxy (none without a host; its
/// login only with basic authentication) of @p client.
void ApplyConnectionSettings(TServiceClient& client, const TConnectionSettings& settings);

/// One request of the pattern: the headers in order, then a GET of @p path. Throws ServiceError.
ServiceReply ServiceGet(TServiceClient& client, const QString& path, const QList<QPair<QByteArray, QString>>& headers);
