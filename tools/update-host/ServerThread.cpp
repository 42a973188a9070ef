/*
 * Runs a QTcpServer inside its own QThread. start creates and listens on the server there through
 * a blocking queued call; stop deletes it in that same thread and then ends the thread.
 */
#include "tools/update-host/ServerThread.h"

#include <QTcpServer>

namespace updatehost {
bool ServerThread::start(const std::function<QTcpServer*()>& make) {
    stop();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    bool listening = false;
    // The call blocks until the lambda has run, so listening and m_port are set before the check
    // below. That is also why capturing make by reference is valid.
    QMetaObject::invokeMethod(
        m_context,
        [this, &make, &listening] {
            m_server = make();
            listening = m_server->listen(QHostAddress::LocalHost, 0);
            m_port = listening ? m_server->serverPort() : 0;
        },
        Qt::BlockingQueuedConnection);
    if (!listening)
        stop();
    return listening;
}

void ServerThread::stop() {
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_server;
            m_server = nullptr;
            m_context->deleteLater();
            m_context = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    m_port = 0;
}
} // namespace updatehost
