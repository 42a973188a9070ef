// A TCP server of a test aid that lives in a thread of its own, so that a test's blocking calls do not
// stall it.
#pragma once
#include <QThread>

#include <functional>

class QObject;
class QTcpServer;

namespace updatehost {
class ServerThread {
public:
    ServerThread() = default;
    ~ServerThread() { stop(); }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    /// Makes the server with @p make inside the thread and listens on 127.0.0.1 at a free port.
    bool start(const std::function<QTcpServer*()>& make);
    /// Deletes the server, its connections with it, and ends the thread.
    void stop();
    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    QObject* m_context = nullptr; // lives in the thread; calls are queued to it
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
};
} // namespace updatehost
