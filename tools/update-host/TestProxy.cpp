/*
 * Provides a test HTTP proxy that handles only CONNECT requests. It can demand Basic credentials,
 * and it tunnels bytes between the client and the requested host. One State is shared by the
 * TestProxy and every per-connection Client in the server thread; its counters are atomic because
 * tests read them from their own thread. Each Client is a child of its socket, and the tunnel
 * socket is a child of the Client, so both go when the client socket is deleted after
 * disconnecting.
 */
#include "tools/update-host/TestProxy.h"

#include "tools/update-host/ServerThread.h"

#include <QAtomicInt>
#include <QTcpServer>
#include <QTcpSocket>

namespace updatehost {
// expected and keepAlive are set by start before the server exists, so the server thread only
// reads them.
struct TestProxy::State {
    QByteArray expected; // "Basic ..." or empty: no authentication
    bool keepAlive = false;
    QAtomicInt connects, withCredentials, tunnels;
    ServerThread server;
};

namespace {
class Client final : public QObject {
public:
    Client(QTcpSocket* socket, TestProxy::State* state) : QObject(socket), m_socket(socket), m_state(state) {
        connect(socket, &QTcpSocket::readyRead, this, [this] { onRead(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void onRead() {
        // Once a tunnel socket exists, every further byte from the client is passed through
        // unparsed.
        if (m_target) {
            m_target->write(m_socket->readAll());
            return;
        }
        m_request += m_socket->readAll();
        // Waits for the whole header block. Bytes after it, such as a TLS hello sent early, stay
        // in m_request and are forwarded once the target connects.
        const qsizetype end = m_request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = m_request.left(end);
        m_request.remove(0, end + 4);
        // Splitting on '\n' leaves a trailing '\r' on each line, which trimmed() removes. If
        // several Proxy-Authorization lines arrive, the last one wins.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        QByteArray credentials;
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("proxy-authorization:"))
                credentials = line.mid(line.indexOf(':') + 1).trimmed();
        if (first.value(0) != "CONNECT") {
            m_socket->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            m_socket->disconnectFromHost();
            return;
        }
        // Counts every CONNECT, including ones then rejected for missing or wrong credentials.
        m_state->connects.ref();
        if (!credentials.isEmpty())
            m_state->withCredentials.ref();
        // Credentials must match the exact bytes "Basic <base64>" built in start.
        if (!m_state->expected.isEmpty() && credentials != m_state->expected) {
            const QByteArray body = "Proxy authentication required";
            m_socket->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                            "Proxy-Authenticate: Basic realm=\"test proxy\"\r\nContent-Length: " +
                            QByteArray::number(body.size()) +
                            (m_state->keepAlive ? "\r\nProxy-Connection: keep-alive\r\n\r\n"
                                                : "\r\nProxy-Connection: close\r\nConnection: close\r\n\r\n") +
                            body);
            // With keepAlive the connection stays open, so the client can retry with credentials
            // on it; the parser starts again on the next header block.
            if (!m_state->keepAlive)
                m_socket->disconnectFromHost();
            return;
        }
        const QByteArray authority = first.value(1);
        // Splits at the last colon, e.g. "localhost:8443" gives host "localhost" and port 8443.
        const qsizetype colon = authority.lastIndexOf(':');
        m_target = new QTcpSocket(this);
        connect(m_target, &QTcpSocket::connected, this, [this] {
            m_state->tunnels.ref();
            // The 200 reply is sent only after the target connects, and only then is a tunnel
            // counted.
            m_socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!m_request.isEmpty())
                m_target->write(std::exchange(m_request, {}));
        });
        connect(m_target, &QTcpSocket::readyRead, this, [this] { m_socket->write(m_target->readAll()); });
        // Closing either side closes the other.
        connect(m_target, &QTcpSocket::disconnected, m_socket, &QTcpSocket::disconnectFromHost);
        connect(m_socket, &QTcpSocket::disconnected, m_target, &QTcpSocket::abort);
        m_target->connectToHost(QString::fromLatin1(authority.left(colon)), authority.mid(colon + 1).toUShort());
    }

    QTcpSocket* m_socket;
    TestProxy::State* m_state;
    QTcpSocket* m_target = nullptr;
    QByteArray m_request;
};

class Server final : public QTcpServer {
public:
    explicit Server(TestProxy::State* state) : m_state(state) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        // The socket is a child of the server, so deleting the server in ServerThread::stop also
        // drops every connection.
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        new Client(socket, m_state);
    }

private:
    TestProxy::State* m_state;
};
} // namespace

TestProxy::TestProxy() : m_state(std::make_unique<State>()) {}

TestProxy::~TestProxy() { stop(); }

bool TestProxy::start(const QString& user, const QString& password, bool keepAlive) {
    stop();
    // For example, user "u" and password "p" give "Basic dTpw". An empty user turns authentication
    // off.
    m_state->expected = user.isEmpty() ? QByteArray()
                                       : "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    m_state->keepAlive = keepAlive;
    // A raw pointer is enough: stop() in the destructor ends the thread before m_state is
    // released. start does not reset the counters, so they add up across restarts.
    State* state = m_state.get();
    return m_state->server.start([state] { return new Server(state); });
}

void TestProxy::stop() { m_state->server.stop(); }

quint16 TestProxy::port() const { return m_state->server.port(); }
// Relaxed loads are enough for counters that are only read as totals.
int TestProxy::connects() const { return m_state->connects.loadRelaxed(); }
int TestProxy::withCredentials() const { return m_state->withCredentials.loadRelaxed(); }
int TestProxy::tunnels() const { return m_state->tunnels.loadRelaxed(); }
} // namespace updatehost
