/*
 * Runs one HTTPS GET at a time by spinning a local event loop until the reply finishes, so the
 * caller blocks while window events are still handled. get connects the reply's signals to lambdas
 * that share its locals: a connect timer, a pace check over sliding samples, a size limit and an
 * optional sink. Each abort sets a flag, and once the loop ends those flags choose which
 * UpdateAbort is thrown or which Body is returned. The constructor's proxy-credential handler
 * shares m_reply and both credential flags with get.
 */
#include "update/core/UpdateHttp.h"

#include "update/core/UpdateDescription.h"

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <deque>

namespace update {
UpdateHttp::UpdateHttp(HttpOptions options)
    : m_options(std::move(options)), m_manager(std::make_unique<QNetworkAccessManager>()) {
    // No proxy until setProxy names a host.
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // A redirect arrives as a 3xx status, which get then rejects as not 2xx.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QObject::connect(m_manager.get(), &QNetworkAccessManager::proxyAuthenticationRequired, m_manager.get(),
                     [this](const QNetworkProxy&, QAuthenticator* auth) {
                         // Credentials go to the proxy once per request: asked again, the proxy has refused
                         // them, and trying on would only lock the user's proxy account.
                         if (m_credentialsGiven) {
                             m_credentialsRefused = true;
                             *auth = QAuthenticator(); // kept, they would be sent again at once
                             if (m_reply)
                                 m_reply->abort();
                             return;
                         }
                         // Without basic auth or a user name the authenticator stays empty and the
                         // proxy's request goes unanswered.
                         if (m_proxy.basicAuth && !m_proxy.user.isEmpty()) {
                             m_credentialsGiven = true;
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

UpdateHttp::Body UpdateHttp::get(const QString& url, qint64 limit, const Sink& sink) {
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::SecureProtocols);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_options.extraCaCertificates.isEmpty())
        tls.addCaCertificates(m_options.extraCaCertificates);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_options.readTimeoutMs);

    // Reset for each request, so a refusal in an earlier request does not fail this one.
    m_credentialsGiven = false;
    m_credentialsRefused = false;
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    // Taken as it comes, so the network layer needs to hold little of it.
    reply->setReadBufferSize(1 << 20);
    QEventLoop loop;
    Body body;
    bool begun = false;
    bool timedOut = false;
    // Called from both the header and progress handlers; only the first call reports, and an
    // unknown or negative total is reported as 0.
    auto begin = [&](qint64 total) {
        if (begun)
            return;
        begun = true;
        if (onWorkBegin)
            onWorkBegin(total > 0 ? total : 0);
    };
    // The pace over the last stretch: a host that keeps the transfer alive with a trickle fails all the
    // same, however much came before it. Measured from the request, and again from the answer, so that
    // the time the connection took is not held against the body.
    QElapsedTimer clock;
    clock.start();
    bool tooSlow = false;
    struct Sample {
        qint64 at;
        qint64 taken;
    };
    std::deque<Sample> samples{{0, 0}};
    bool answered = false;
    qint64 taken = 0;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    // Fires when neither the TLS session nor any header has come within connectTimeoutMs; the flag
    // keeps the abort from being reported as a plain download failure.
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::encrypted, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        connectTimer.stop();
        if (!answered) {
            answered = true;
            samples.assign({{clock.elapsed(), taken}});
        }
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        // An announced length already over the limit ends the transfer before any body is read,
        // and received then holds that length. The cut check keeps a second header change from
        // acting again.
        if (ok && limit >= 0 && length > limit && !body.cut) {
            body.cut = true;
            body.received = length;
            reply->abort();
            return;
        }
        begin(ok ? length : 0);
    });
    // Read as it arrives, so that no more than the limit is ever held, and with a sink next to nothing.
    auto take = [&] {
        if (body.cut || body.stopped)
            return;
        const QByteArray piece = reply->readAll();
        taken += piece.size();
        // Counts every byte taken, whether it went to the sink or not: with limit 100, pieces of
        // 60 and 50 make taken 110, and the body is cut with received 110.
        if (limit >= 0 && taken > limit) {
            body.cut = true;
            body.received = taken;
            body.bytes.clear();
            reply->abort();
            return;
        }
        if (!sink) {
            body.bytes += piece;
        } else if (!piece.isEmpty() && !sink(piece.constData(), piece.size())) {
            body.stopped = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QTimer rateTimer;
    QObject::connect(&rateTimer, &QTimer::timeout, reply, [&] {
        const qint64 now = clock.elapsed();
        const qint64 window = m_options.graceMs;
        // The newest sample at least one stretch old stands at the stretch's start.
        while (samples.size() > 1 && samples[1].at <= now - window)
            samples.pop_front();
        const Sample& start = samples.front();
        // Example: with a 120000 ms stretch and 1024 bytes a second, fewer than 122880 bytes over
        // the last 120 s fail. Until one full stretch has passed since the first sample, the check
        // cannot fire.
        if (now - start.at >= window && (taken - start.taken) * 1000 < m_options.minimumRate * window) {
            tooSlow = true;
            reply->abort();
            return;
        }
        samples.push_back({now, taken});
    });
    // A tenth of the stretch, kept within 10 to 1000 ms: the default 120000 ms gives 1000 ms.
    rateTimer.start(qBound(10, m_options.graceMs / 10, 1000));
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        begin(total);
        if (onWork)
            onWork(received);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(m_options.connectTimeoutMs);
    // If the reply has already finished, no later finished signal would end the loop.
    if (!reply->isFinished())
        loop.exec();
    connectTimer.stop();
    rateTimer.stop();
    if (begun && onWorkEnd)
        onWorkEnd();

    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const std::string errorText = reply->errorString().toStdString();
    // Takes whatever is still buffered once the reply has ended.
    if (!body.cut && !body.stopped && !tooSlow && error == QNetworkReply::NoError)
        take();
    // Disconnected before the locals the handlers capture go out of scope; deleteLater frees the
    // reply on a later event-loop pass.
    reply->disconnect();
    reply->deleteLater();
    // These come first because each of them ended the reply with abort, which also leaves an error
    // set.
    if (timedOut)
        throw UpdateAbort("connection to the update host timed out");
    if (tooSlow)
        throw UpdateAbort("the transfer from the update host is too slow");
    if (m_credentialsRefused)
        throw UpdateAbort("the proxy refused the credentials");
    // A cut 2xx body is returned empty with cut set; a cut under any other status falls through to
    // the error and status checks.
    if (body.cut && status >= 200 && status <= 299) {
        body.bytes.clear();
        return body;
    }
    if (body.stopped && status >= 200 && status <= 299) {
        body.received = taken;
        return body;
    }
    if (error != QNetworkReply::NoError)
        throw UpdateAbort("download failed: " + errorText);
    if (status < 200 || status > 299)
        throw UpdateAbort("update host answered with status " + std::to_string(status));
    body.received = taken;
    return body;
}
} // namespace update
