#include "service/ServiceClient.h"

#include "platform/TextRules.h"
#include "service/ServiceText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <chrono>

TServiceClient::TServiceClient(QObject* parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this)), m_jar(new QNetworkCookieJar(this)) {
    m_nam->setCookieJar(m_jar);
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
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

namespace {
// Headers that carry the operator's login and session: they go to the service's own origin only.
bool isCredentialHeader(const QByteArray& name) {
    for (const char* n : {"AuthUsername", "AuthPassword", "Cookie", "opass", "npass"})
        if (name.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(443) == b.port(443);
}

constexpr int kMaxRedirects = 20;
// A status text is a few words: a longer one is cut before it is shown.
constexpr qsizetype kMaxStatusTextChars = 200;

// The reason phrase arrives as the Latin-1 reading of the status line's bytes. A service that writes
// UTF-8 gets its characters back; bytes that are no UTF-8 stay as Latin-1 reads them.
QString reasonPhrase(const QVariant& attribute) {
    const QString latin1 = attribute.toString();
    for (QChar c : latin1)
        if (c.unicode() > 0xFF)
            return latin1; // read as more than bytes already
    const QByteArray bytes = latin1.toLatin1();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? latin1 : text;
}

const QString& timedOutText() {
    static const QString text = QStringLiteral("Connection timed out.");
    return text;
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// While a request waits: user input is dropped (the window is busy), a close of the watched window is
// refused and reported, so that the request ends at once and the caller closes afterwards.
class WaitFilter : public QObject {
public:
    WaitFilter(QObject* watch, std::function<void()> onClose) : m_watch(watch), m_onClose(std::move(onClose)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (isUserInput(event->type()))
            return true;
        if (event->type() == QEvent::Close && m_watch && watched == m_watch) {
            event->ignore();
            m_onClose();
            return true;
        }
        return false;
    }

private:
    QPointer<QObject> m_watch;
    std::function<void()> m_onClose;
};
} // namespace

void TServiceClient::wait(QEventLoop& loop, const std::function<void()>& stop) {
    WaitFilter filter(m_closeWatch, [this, stop] {
        m_closeRequested = true;
        stop();
    });
    QCoreApplication::instance()->installEventFilter(&filter);
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&filter);
}

QNetworkRequest TServiceClient::makeRequest(const QUrl& url, bool withCredentials) {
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
    // Redirects are followed here, one hop at a time, so that no hop to another origin carries the login.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool ownCookie = false;
    for (const auto& h : m_headers) {
        if (!withCredentials && isCredentialHeader(h.first))
            continue;
        request.setRawHeader(h.first, h.second);
        ownCookie = ownCookie || h.first.compare("Cookie", Qt::CaseInsensitive) == 0;
    }
    // The operation's own Cookie header goes exactly as given; the store still keeps what replies set.
    // Another origin gets no cookie at all: the store matches hosts, not ports.
    if (ownCookie || !withCredentials)
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    if (!withCredentials)
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

ServiceReply TServiceClient::get(const QString& path) {
    m_lastStatus = 0;
    if (m_closeRequested)
        throw RequestStoppedError();
    const QDeadlineTimer deadline(m_totalTimeoutMs);
    const QUrl url(m_base + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw RequestRefusedError(QStringLiteral("The service address is not an https address: ") + m_base);
    for (const auto& h : m_headers)
        if (h.second.contains('\r') || h.second.contains('\n') || h.second.contains('\0'))
            throw RequestRefusedError(QStringLiteral("The request was not sent: its header \"%1\" holds a line break "
                                                     "or a NUL character.")
                                          .arg(QString::fromLatin1(h.first)));
    m_nam->setProxy(m_proxy);

    QUrl target = url;
    // Only the service's own origin sets its session cookie; a hop elsewhere cannot replace it.
    QByteArray ownSetCookie;
    for (int hop = 0;; ++hop) {
        const bool home = sameOrigin(target, url);
        ServiceReply out = send(makeRequest(target, home), deadline);
        if (home && !out.setCookie.isEmpty())
            ownSetCookie = out.setCookie;
        const bool redirect = out.status == 301 || out.status == 302 || out.status == 303 || out.status == 307 ||
                              out.status == 308;
        if (!redirect || out.location.isEmpty()) {
            out.setCookie = ownSetCookie;
            return out;
        }
        const QUrl next = target.resolved(QUrl(QString::fromUtf8(out.location), QUrl::StrictMode));
        if (!next.isValid() || next.scheme() != QLatin1String("https") || next.host().isEmpty())
            throw ServiceError(QStringLiteral("The service redirected to an address that is not https."), out.status);
        if (hop + 1 >= kMaxRedirects)
            throw ServiceError(QStringLiteral("Too many redirects."), out.status);
        target = next;
    }
}

ServiceReply TServiceClient::send(const QNetworkRequest& request, const QDeadlineTimer& deadline) {
    m_lastStatus = 0;
    if (deadline.hasExpired())
        throw ServiceError(timedOutText(), 0);
    QNetworkReply* reply = m_nam->get(request);
    bool tooLarge = false;
    bool overTime = false;
    bool stopped = false;
    QEventLoop loop;
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (!tooLarge && (received > m_maxBody || total > m_maxBody)) {
            tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer time-out counts silence only; a peer that sends a byte now and then is ended here.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, [&] {
        overTime = true;
        reply->abort();
    });
    if (!reply->isFinished()) {
        if (!deadline.isForever())
            limit.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        wait(loop, [&] {
            stopped = true;
            reply->abort();
        });
    }
    limit.stop();

    ServiceReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Shown to the operator in messages, so one line of a few words.
    out.statusText =
        CleanServiceLineCut(reasonPhrase(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)), kMaxStatusTextChars);
    out.setCookie = reply->rawHeader("Set-Cookie");
    out.location = reply->rawHeader("Location");
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    // A reply cut short is never taken for a whole one.
    if (!tooLarge && !overTime && !stopped && reply->isOpen())
        out.body = reply->readAll();
    reply->deleteLater();

    m_lastStatus = out.status;
    m_lastBody = out.body;
    if (stopped)
        throw RequestStoppedError();
    if (overTime)
        throw ServiceError(timedOutText(), out.status);
    if (tooLarge)
        throw ServiceError(QStringLiteral("The reply of the service is too large."), out.status);
    if (out.status >= 400)
        throw ServiceError(QStringLiteral("HTTP/1.1 %1 %2").arg(out.status).arg(platform::isolated(out.statusText)),
                           out.status);
    if (error == QNetworkReply::OperationCanceledError)
        throw ServiceError(timedOutText(), out.status);
    if (error != QNetworkReply::NoError || out.status == 0)
        throw ServiceError(errorText, out.status);
    return out;
}
