/*
 * Turns the settings page's connection fields into a TServiceClient's base address and proxy, and
 * sends header-then-GET requests on that client. Addresses are kept and compared without trailing
 * slashes. An empty server field falls back to the address in the installation file.
 */
#include "service/gui/ServiceConnection.h"

#include "platform/InstallSettings.h"
#include "service/ServiceClient.h"

#include <QNetworkProxy>
#include <QUrl>

namespace {
QString withoutTrailingSlash(QString address) {
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}
} // namespace

QString InstallAddress(const QString& key) { return withoutTrailingSlash(platform::installSetting(key)); }

bool SameServiceAddress(const QString& a, const QString& b) {
    // Both sides are trimmed and stripped of trailing slashes, then compared as QUrl values rather
    // than as raw text.
    return QUrl(withoutTrailingSlash(a.trimmed())) == QUrl(withoutTrailingSlash(b.trimmed()));
}

QString BaseAddressFor(const QString& server) {
    const QString s = server.trimmed();
    return s.isEmpty() ? InstallAddress(platform::install::ServiceAddress) : withoutTrailingSlash(s);
}

void ApplyConnectionSettings(TServiceClient& client, const TConnectionSettings& s) {
    client.setBaseAddress(BaseAddressFor(s.server));
    const QString proxyHost = s.proxyHost.trimmed();
    if (proxyHost.isEmpty()) {
        client.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    // The port is parsed with toUInt, so text that is not a number gives port 0.
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, proxyHost, quint16(s.proxyPort.trimmed().toUInt()));
    // The login and password go to the proxy only with basic authentication; otherwise it has no
    // credentials.
    if (s.basicAuth) {
        proxy.setUser(s.proxyLogin);
        proxy.setPassword(s.proxyPass);
    }
    client.setProxy(proxy);
}

ServiceReply ServiceGet(TServiceClient& client, const QString& path, const QList<QPair<QByteArray, QString>>& headers) {
    // Clearing first keeps the previous request's headers out of this one.
    client.clearHeaders();
    for (const auto& h : headers)
        client.addHeader(h.first, h.second);
    return client.get(path);
}
