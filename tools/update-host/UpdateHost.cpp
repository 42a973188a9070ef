/*
 * Runs an HTTPS test server on a ServerThread and answers each request with a reply the test has
 * queued for its path. Every accepted socket is encrypted with the certificate and key that start
 * loaded, and gets a Connection. The Connection reads the request head and takes the next Reply
 * from the shared State under its mutex. It then answers in one of four ways: byte by byte, at a
 * set rate, streamed without a length, or all at once. Both the test's thread and the server's
 * thread use the State: setReplies, clear, requests and streamedBytes on one side, and next and
 * the streaming counter on the other.
 */
#include "tools/update-host/UpdateHost.h"

#include "tools/update-host/ServerThread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <memory>

namespace updatehost {
// Both threads touch replies, requests and streamedBytes, so only under mutex; start writes
// certificate and key before it starts the server.
struct UpdateHost::State {
    mutable QMutex mutex;
    QHash<QString, QList<Reply>> replies;
    QStringList requests;
    QSslCertificate certificate;
    QSslKey key;
    ServerThread server;
    qint64 streamedBytes = 0;

    // Records the path even when no reply is set, then returns the head of its queue. The last
    // entry is never removed, so replies [A, B] answer A, B, B, B… An unknown path or an empty
    // list answers 404.
    Reply next(const QString& path) {
        QMutexLocker lock(&mutex);
        requests << path;
        auto it = replies.find(path);
        if (it == replies.end() || it->isEmpty())
            return Reply{404, QByteArrayLiteral("Not Found"), 0};
        const Reply r = it->first();
        if (it->size() > 1)
            it->removeFirst();
        return r;
    }
};

namespace {
// Only the text after the status number; statuses not listed get the generic word.
QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Parented to the socket, so it dies with it; it answers one request per connection and then
// closes it. Any socket error other than the peer closing aborts the socket, and every error
// schedules the socket's deletion.
class Connection final : public QObject {
public:
    Connection(QSslSocket* socket, UpdateHost::State* state) : QObject(socket), m_socket(socket), m_state(state) {
        connect(socket, &QSslSocket::readyRead, this, [this] { onRead(); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError)
                socket->abort();
            socket->deleteLater();
        });
    }

private:
    // Accumulates reads until the blank line that ends the head; a request body is ignored. The
    // path is the second word of the request line, so "GET /a/b HTTP/1.1" gives "/a/b"; a line of
    // one word gives an empty path.
    void onRead() {
        if (m_answered)
            return;
        m_request += m_socket->readAll();
        if (!m_request.contains("\r\n\r\n"))
            return;
        // Set before any delay, so bytes that arrive while the answer waits cannot queue a second
        // reply.
        m_answered = true;
        const QList<QByteArray> first = m_request.left(m_request.indexOf("\r\n")).split(' ');
        const QString path = first.size() >= 2 ? QString::fromLatin1(first.at(1)) : QString();
        const Reply reply = m_state->next(path);
        // Runs before the delay starts, while the client still waits for the status line.
        if (reply.onRequest)
            reply.onRequest();
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, [this, reply] { answer(reply); });
        else
            answer(reply);
    }

    // The first positive setting wins, in this order: trickleMs, bytesPerSecond, streamed. Only
    // the plain answer carries Location.
    void answer(const Reply& reply) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
        head += "Content-Type: application/octet-stream\r\n";
        if (reply.trickleMs > 0) {
            m_socket->write(head + "Content-Length: " + QByteArray::number(reply.body.size()) +
                            "\r\nConnection: close\r\n\r\n");
            m_piece = reply.body;
            // One byte each tick, so a 10-byte body at trickleMs 50 ends after about 500 ms; the
            // tick after that closes the connection.
            auto* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this, timer] {
                if (m_piece.isEmpty()) {
                    timer->stop();
                    m_socket->disconnectFromHost();
                    return;
                }
                m_socket->write(m_piece.left(1));
                m_piece.remove(0, 1);
            });
            timer->start(reply.trickleMs);
            return;
        }
        if (reply.bytesPerSecond > 0) {
            m_socket->write(head + "Content-Length: " + QByteArray::number(reply.body.size()) +
                            "\r\nConnection: close\r\n\r\n");
            m_piece = reply.body;
            auto* timer = new QTimer(this);
            const auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            connect(timer, &QTimer::timeout, this, [this, timer, clock, reply] {
                // The allowance is counted from the clock, not from ticks. With burst 1000 at 500
                // B/s, after 400 ms due is 1200; if 1000 bytes are out, 200 go now.
                const qint64 due = reply.burst + reply.bytesPerSecond * clock->elapsed() / 1000;
                const qint64 sent = reply.body.size() - m_piece.size();
                if (due > sent) {
                    m_socket->write(m_piece.left(due - sent));
                    m_piece.remove(0, qMin<qint64>(due - sent, m_piece.size()));
                }
                if (m_piece.isEmpty()) {
                    timer->stop();
                    m_socket->disconnectFromHost();
                }
            });
            timer->start(20);
            return;
        }
        if (reply.streamed > 0) {
            // Ended by closing the connection; the next piece goes only when the last one has left.
            m_socket->write(head + "Connection: close\r\n\r\n");
            m_left = reply.streamed;
            m_pauseAfter = reply.pauseAfter;
            m_onPause = reply.onPause;
            // Each write is a prefix of the body, so body "abc" with streamed 7 sends "abc",
            // "abc", "a"; an empty body streams 'x' bytes.
            m_piece = reply.body.isEmpty() ? QByteArray(1, 'x') : reply.body;
            // Further pieces go as encrypted bytes leave, which keeps the stream paced by the
            // client's reading.
            connect(m_socket, &QSslSocket::encryptedBytesWritten, this, [this] { streamOn(); });
            streamOn();
            return;
        }
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        if (reply.status >= 300 && reply.status < 400)
            head += "Location: /moved\r\n";
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
        m_socket->write(reply.body);
        m_socket->disconnectFromHost();
    }

    void streamOn() {
        // At the pause point it waits until both buffers are empty, then clears the pause so
        // onPause runs exactly once.
        if (m_pauseAfter >= 0 && m_sent >= m_pauseAfter) {
            if (m_socket->encryptedBytesToWrite() + m_socket->bytesToWrite() > 0)
                return; // until what came before the pause has left
            m_pauseAfter = -1;
            if (m_onPause)
                m_onPause();
        }
        // Keeps under 64 KiB pending, and cuts the piece so m_sent lands exactly on pauseAfter.
        while (m_left > 0 && m_socket->encryptedBytesToWrite() + m_socket->bytesToWrite() < 65536 &&
               (m_pauseAfter < 0 || m_sent < m_pauseAfter)) {
            qint64 size = qMin<qint64>(m_piece.size(), m_left);
            if (m_pauseAfter >= 0)
                size = qMin(size, m_pauseAfter - m_sent);
            const QByteArray piece = m_piece.left(size);
            m_sent += piece.size();
            m_socket->write(piece);
            m_left -= piece.size();
            // Locked for each piece because the test's thread reads streamedBytes.
            QMutexLocker lock(&m_state->mutex);
            m_state->streamedBytes += piece.size();
        }
        if (m_left == 0) {
            // Marks the stream done, so later written-bytes signals do not disconnect again.
            m_left = -1;
            m_socket->disconnectFromHost();
        }
    }

    QSslSocket* m_socket;
    UpdateHost::State* m_state;
    QByteArray m_request;
    QByteArray m_piece;
    // -1 when not streaming; m_pauseAfter is -1 when no pause is due.
    qint64 m_left = -1;
    qint64 m_sent = 0;
    qint64 m_pauseAfter = -1;
    std::function<void()> m_onPause;
    bool m_answered = false;
};

class Server final : public QTcpServer {
public:
    explicit Server(UpdateHost::State* state) : m_state(state) {}

protected:
    // The Connection is attached before encryption starts, so no readyRead is missed; VerifyNone
    // asks the client for no certificate.
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_state->certificate);
        socket->setPrivateKey(m_state->key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        new Connection(socket, m_state);
        socket->startServerEncryption();
    }

private:
    UpdateHost::State* m_state;
};
} // namespace

UpdateHost::UpdateHost() : m_state(std::make_unique<State>()) {}

UpdateHost::~UpdateHost() { stop(); }

// Stops any running server first, so start may be called again. The key is parsed as an EC key in
// PEM; if either part fails to load, start returns false without listening.
bool UpdateHost::start(const CertificateFiles& files) {
    stop();
    QFile certFile(files.certificate), keyFile(files.key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    m_state->certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    m_state->key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (m_state->certificate.isNull() || m_state->key.isNull())
        return false;

    // The raw pointer stays valid because the server is a member of State and is stopped in the
    // destructor.
    State* state = m_state.get();
    return m_state->server.start([state] { return new Server(state); });
}

void UpdateHost::stop() { m_state->server.stop(); }

quint16 UpdateHost::port() const { return m_state->server.port(); }

QString UpdateHost::baseAddress(const QString& hostName) const {
    return QStringLiteral("https://%1:%2").arg(hostName).arg(port());
}

void UpdateHost::setReply(const QString& path, const Reply& reply) { setReplies(path, {reply}); }

void UpdateHost::setReplies(const QString& path, const QList<Reply>& replies) {
    QMutexLocker lock(&m_state->mutex);
    m_state->replies[path] = replies;
}

void UpdateHost::clear() {
    QMutexLocker lock(&m_state->mutex);
    m_state->replies.clear();
    m_state->requests.clear();
    m_state->streamedBytes = 0;
}

qint64 UpdateHost::streamedBytes() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->streamedBytes;
}

QStringList UpdateHost::requests() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}
} // namespace updatehost
