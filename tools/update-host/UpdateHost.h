// A stand-in update host for tests: HTTPS on 127.0.0.1, in its own thread, serving the replies a test
// sets per path (the description, files, wrong bodies, error statuses, slow answers).
#pragma once
#include "tools/update-host/TestAuthority.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace updatehost {
struct Reply {
    int status = 200;
    QByteArray body;
    int delayMs = 0; // silence before the answer
    qint64 streamed = 0; // > 0: this many bytes of the body repeated, without a length, as the client reads
    /// Runs in the host's thread when the request has arrived, before any byte of the answer: the client
    /// is then waiting for the body (tests change the client's folder here).
    std::function<void()> onRequest = nullptr;
    /// With streamed: once this many bytes have left, onPause runs in the host's thread before the rest
    /// follows (tests act there while the client is in the middle of the body).
    qint64 pauseAfter = -1;
    std::function<void()> onPause = nullptr;
    /// > 0: the body goes one byte at a time, one every this many milliseconds, with its length announced.
    int trickleMs = 0;
    /// > 0: the body goes at this many bytes a second by the clock (a late timer catches up), after the
    /// first @c burst bytes at once, with its length announced.
    int bytesPerSecond = 0;
    qint64 burst = 0;
};

class UpdateHost {
public:
    UpdateHost();
    ~UpdateHost();
    UpdateHost(const UpdateHost&) = delete;
    UpdateHost& operator=(const UpdateHost&) = delete;

    /// Listens on 127.0.0.1 (a free port) and presents the certificate of @p files.
    bool start(const CertificateFiles& files);
    void stop();
    quint16 port() const;
    /// "https://<hostName>:<port>".
    QString baseAddress(const QString& hostName = QStringLiteral("localhost")) const;

    /// Every request for @p path gets @p reply; a path nobody set gets 404.
    void setReply(const QString& path, const Reply& reply);
    /// Requests for @p path get these replies in turn; the last one answers all later requests.
    void setReplies(const QString& path, const QList<Reply>& replies);
    void setFile(const QString& path, const QByteArray& body) { setReply(path, Reply{200, body, 0}); }
    /// Forgets the replies and the requests.
    void clear();
    /// Paths asked for so far, in order, as they stood in the request line.
    QStringList requests() const;
    /// Bytes of streamed bodies handed to the connection so far.
    qint64 streamedBytes() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};
} // namespace updatehost
