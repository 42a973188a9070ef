// The updater's HTTPS client: one blocking GET at a time into memory, while window events go on.
#pragma once
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace update {
struct HttpProxy {
    QString host;      // empty: no proxy
    quint16 port = 0;
    QString user;
    QString password;  // never logged
    bool basicAuth = false; // answer the proxy's request for credentials
};

struct HttpOptions {
    int connectTimeoutMs = 30000; // until the TLS session stands
    int readTimeoutMs = 30000;    // longest silence while the reply is awaited or read
    // A transfer's pace: every stretch of graceMs (the first one included) must bring this many bytes a
    // second on average, or it fails. Measured over the last stretch, not since the start: a burst buys no
    // hours for a trickle after it. Generous, so that a large file on a slow line still arrives.
    int graceMs = 120000;
    qint64 minimumRate = 1024;
    QList<QSslCertificate> extraCaCertificates; // trusted besides the system's roots
};

class UpdateHttp {
public:
    explicit UpdateHttp(HttpOptions options);
    ~UpdateHttp();

    void setProxy(const HttpProxy& proxy);

    /// Transfer events: start with the announced byte count (0 when none), progress, end.
    std::function<void(qint64)> onWorkBegin;
    std::function<void(qint64)> onWork;
    std::function<void()> onWorkEnd;

    struct Body {
        QByteArray bytes;      // without a sink
        bool cut = false;      // the body grew past the limit; the transfer was stopped
        bool stopped = false;  // the sink refused a piece; the transfer was stopped
        qint64 received = 0;   // bytes received, or announced when that alone passed the limit
    };
    /// Takes the body piece by piece as it arrives; false stops the transfer.
    using Sink = std::function<bool(const char* data, qint64 size)>;

    /// The body of @p url, stopped once it grows past @p limit bytes (no limit when negative), into
    /// memory or, given @p sink, into it as it arrives. No redirect is followed; a status other than 2xx,
    /// a failed connection, a TLS failure, a time-out, a transfer slower than its pace allows or a proxy
    /// that refuses the credentials throws UpdateAbort.
    Body get(const QString& url, qint64 limit, const Sink& sink = {});
    QByteArray get(const QString& url) { return get(url, -1).bytes; }

private:
    HttpOptions m_options;
    HttpProxy m_proxy;
    bool m_credentialsGiven = false; // in the running request
    bool m_credentialsRefused = false;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};
} // namespace update
