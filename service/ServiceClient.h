// The one HTTPS client of the calculation service: every request is a GET of the base address and a
// fixed path with the operation's headers in order, waited for in a local event loop.
#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <functional>
#include <stdexcept>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkCookieJar;
class QNetworkRequest;

/// A request that did not complete as a reply below 400: network, time-out, TLS, or an error status.
class ServiceError : public std::runtime_error {
public:
    ServiceError(const QString& text, int status)
        : std::runtime_error(text.toStdString()), m_text(text), m_status(status) {}
    QString text() const { return m_text; }
    /// Status of the reply, 0 when none arrived.
    int status() const { return m_status; }

private:
    QString m_text;
    int m_status;
};

/// A request the client will not send (an address that is not https, a header it cannot carry): a
/// fault of this side, so it is always said to the operator.
class RequestRefusedError : public ServiceError {
public:
    explicit RequestRefusedError(const QString& text) : ServiceError(text, 0) {}
};

/// A request given up because the window it waited for was asked to close: the operator wants the
/// program to end, so it is said nowhere.
class RequestStoppedError : public ServiceError {
public:
    RequestStoppedError() : ServiceError(QStringLiteral("The request was stopped: the program is closing."), 0) {}
};

/// A completed reply (status below 400).
struct ServiceReply {
    int status = 0;
    QString statusText;
    QByteArray body;
    /// Every Set-Cookie value of the last reply of the service's own origin on the way (redirects
    /// included), joined by line feeds; never one of another origin.
    QByteArray setCookie;
    QByteArray location;  // the Location header (redirects)
};

class TServiceClient : public QObject {
    Q_OBJECT
public:
    explicit TServiceClient(QObject* parent = nullptr);
    ~TServiceClient() override;

    /// Base address ("https://host[:port]", no trailing "/"); addresses of another scheme are refused.
    void setBaseAddress(const QString& address) { m_base = address; }
    QString baseAddress() const { return m_base; }
    /// A PEM file of extra trusted authorities, added to the system's roots (empty: none).
    void setExtraCaFile(const QString& path);
    /// No proxy unless one is set here.
    void setProxy(const QNetworkProxy& proxy) { m_proxy = proxy; }
    /// Connect and read time-out (30000 ms unless changed): the longest silence of the peer.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    /// The longest a whole request may take, redirects included, however steadily the peer sends
    /// (kTotalTimeoutMs unless changed); it fails then as a silent peer does.
    void setTotalTimeoutMs(int ms) { m_totalTimeoutMs = ms; }
    static constexpr int kTotalTimeoutMs = 120000;
    /// While a request waits, user input is dropped, and a close of @p window stops the request
    /// (RequestStoppedError) instead of waiting for it: this and every later request fail at once,
    /// the close itself is left to the caller (closeRequested()).
    void setCloseWatch(QObject* window) { m_closeWatch = window; }
    /// A close of the watched window came while a request waited.
    bool closeRequested() const { return m_closeRequested; }
    /// Replies larger than this are refused (the service sends a few kilobytes).
    void setMaxBodyBytes(qint64 bytes) { m_maxBody = bytes; }

    /// Empties the custom request headers.
    void clearHeaders() { m_headers.clear(); }
    /// Adds one request header; values go as they are (no folding, no encoding).
    void addHeader(const QByteArray& name, const QString& value);

    /// GET of base address + @p path with the headers added since clearHeaders(). Returns the completed
    /// reply (status below 400); throws ServiceError otherwise, RequestRefusedError when nothing was
    /// sent. Blocks user input while it waits; a silent peer (setTimeoutMs) and a request longer than
    /// setTotalTimeoutMs both fail with "Connection timed out.".
    /// Redirects to https addresses are followed; the login headers and cookies go only to hops on the
    /// origin of the base address.
    ServiceReply get(const QString& path);

    /// Status of the last reply (0 when the last request got none), and the body of the last reply.
    int lastStatus() const { return m_lastStatus; }
    QByteArray lastBody() const { return m_lastBody; }

private:
    QNetworkRequest makeRequest(const QUrl& url, bool withCredentials);
    /// One request, no redirect followed, given up at @p deadline.
    ServiceReply send(const QNetworkRequest& request, const QDeadlineTimer& deadline);
    /// Runs @p loop until it quits; user input dropped, a close of the watched window calls @p stop.
    void wait(QEventLoop& loop, const std::function<void()>& stop);

    QNetworkAccessManager* m_nam;
    QNetworkCookieJar* m_jar;
    QString m_base;
    QString m_caFile;
    QList<QSslCertificate> m_roots;
    bool m_rootsLoaded = false;
    QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
    int m_timeoutMs = 30000;
    int m_totalTimeoutMs = kTotalTimeoutMs;
    QPointer<QObject> m_closeWatch;
    bool m_closeRequested = false;
    qint64 m_maxBody = 16 * 1024 * 1024;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    int m_lastStatus = 0;
    QByteArray m_lastBody;
};
