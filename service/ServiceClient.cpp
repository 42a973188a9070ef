#include "service/ServiceClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

TServiceClient::TServiceClient(QObject* parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this)), m_jar(new QNetworkCookieJar(this)) {
    m_nam->setCookieJar(m_jar);
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

TServiceClient::~TServiceClient() = default;

void TServiceClient::setExtraCaFile(const QString& path) {
    m_caFile = path;
    m_rootsLoaded = false;
}

void TServiceClient::addHeader(const QByteArray& name, const QString& value) {
    QByteArray v = value.toUtf8();
    if (v.isNull())
        v = QByteArray(""); // an empty value is still sent
    m_headers.append({name, v});
}

ServiceReply TServiceClient::get(const QString& path) {
    m_lastStatus = 0;
    const QUrl url(m_base + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw ServiceError(QStringLiteral("The service address is not an https address: ") + m_base, 0);
    for (const auto& h : m_headers)
        if (h.second.contains('\r') || h.second.contains('\n') || h.second.contains('\0'))
            throw ServiceError(QStringLiteral("A request header holds a line break: ") + QString::fromLatin1(h.first), 0);

    QNetworkRequest request(url);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl.setProtocol(QSsl::SecureProtocols);
    // The system's roots are read once; reading them is the slow part of a request.
    if (!m_rootsLoaded) {
        m_roots = QSslConfiguration::systemCaCertificates();
        if (!m_caFile.isEmpty())
            m_roots += QSslCertificate::fromPath(m_caFile, QSsl::Pem);
        m_rootsLoaded = true;
    }
    ssl.setCaCertificates(m_roots);
    request.setSslConfiguration(ssl);
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    bool ownCookie = false;
    for (const auto& h : m_headers) {
        request.setRawHeader(h.first, h.second);
        ownCookie = ownCookie || h.first.compare("Cookie", Qt::CaseInsensitive) == 0;
    }
    // The operation's own Cookie header goes exactly as given; the store still keeps what replies set.
    if (ownCookie)
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    m_nam->setProxy(m_proxy);

    QNetworkReply* reply = m_nam->get(request);
    bool tooLarge = false;
    QEventLoop loop;
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (!tooLarge && (received > m_maxBody || total > m_maxBody)) {
            tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    ServiceReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.statusText = QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    out.setCookie = reply->rawHeader("Set-Cookie");
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    if (!tooLarge && reply->isOpen())
        out.body = reply->readAll();
    reply->deleteLater();

    m_lastStatus = out.status;
    m_lastBody = out.body;
    if (tooLarge)
        throw ServiceError(QStringLiteral("The reply of the service is too large."), out.status);
    if (out.status >= 400)
        throw ServiceError(QStringLiteral("HTTP/1.1 %1 %2").arg(out.status).arg(out.statusText), out.status);
    if (error == QNetworkReply::OperationCanceledError)
        throw ServiceError(QStringLiteral("Connection timed out."), out.status);
    if (error != QNetworkReply::NoError || out.status == 0)
        throw ServiceError(errorText, out.status);
    return out;
}
