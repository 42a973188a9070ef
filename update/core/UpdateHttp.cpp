#include "update/core/UpdateHttp.h"

#include "update/core/UpdateDescription.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace update {
UpdateHttp::UpdateHttp(HttpOptions options)
    : m_options(std::move(options)), m_manager(std::make_unique<QNetworkAccessManager>()) {
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QObject::connect(m_manager.get(), &QNetworkAccessManager::proxyAuthenticationRequired, m_manager.get(),
                     [this](const QNetworkProxy&, QAuthenticator* auth) {
                         // Credentials go to the proxy once; a second request means they were refused.
                         if (m_proxy.basicAuth && auth->user().isEmpty() && !m_proxy.user.isEmpty()) {
                             auth->setUser(m_proxy.user);
                             auth->setPassword(m_proxy.password);
                         }
                     });
}

UpdateHttp::~UpdateHttp() = default;

void UpdateHttp::setProxy(const HttpProxy& proxy) {
    m_proxy = proxy;
    if (proxy.host.isEmpty())
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    else
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host, proxy.port));
}

QByteArray UpdateHttp::get(const QString& url) {
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::SecureProtocols);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_options.extraCaCertificates.isEmpty())
        tls.addCaCertificates(m_options.extraCaCertificates);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_options.readTimeoutMs);

    QNetworkReply* reply = m_manager->get(request);
    QEventLoop loop;
    bool begun = false;
    bool timedOut = false;
    auto begin = [&](qint64 total) {
        if (begun)
            return;
        begun = true;
        if (onWorkBegin)
            onWorkBegin(total > 0 ? total : 0);
    };
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::encrypted, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        connectTimer.stop();
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        begin(ok ? length : 0);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        begin(total);
        if (onWork)
            onWork(received);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(m_options.connectTimeoutMs);
    if (!reply->isFinished())
        loop.exec();
    connectTimer.stop();
    if (begun && onWorkEnd)
        onWorkEnd();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const std::string errorText = reply->errorString().toStdString();
    QByteArray body = error == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->disconnect();
    reply->deleteLater();
    if (timedOut)
        throw UpdateAbort("connection to the update host timed out");
    if (error != QNetworkReply::NoError)
        throw UpdateAbort("download failed: " + errorText);
    if (status < 200 || status > 299)
        throw UpdateAbort("update host answered with status " + std::to_string(status));
    return body;
}
} // namespace update
