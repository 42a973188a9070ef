// A stand-in HTTP proxy for tests: on 127.0.0.1, in its own thread, it tunnels CONNECT requests and may ask
// for basic authentication (407) first, on a connection it keeps open or closes after the answer.
#pragma once
#include <QString>

#include <memory>

namespace updatehost {
class TestProxy {
public:
    TestProxy();
    ~TestProxy();
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    /// Listens on a free port. With a @p user the proxy wants exactly these basic credentials.
    bool start(const QString& user = {}, const QString& password = {}, bool keepAlive = false);
    void stop();
    quint16 port() const;

    /// CONNECT requests so far, and those of them that carried credentials (right or wrong).
    int connects() const;
    int withCredentials() const;
    /// Tunnels opened.
    int tunnels() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};
} // namespace updatehost
