// The HTTPS client against the stand-in service over real TLS: trust, host name, the request pattern,
// statuses and the limits on what a reply may be.
#include "platform/TextRules.h"
#include "service/ServiceClient.h"
#include "tests/service/StandInFixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace servicetest;

class TestServiceClient : public QObject {
    Q_OBJECT
private slots:
    void trustedServerAndRequestPattern();
    void refusedPeers_data();
    void refusedPeers();
    void statusesAndRedirect();
    void redirectsKeepTheLoginAtHome();
    void refusedRequests();
    void oversizedReplyAndTimeOut();

private:
    TServiceClient* clientFor(const calcstandin::CalcStandIn& s);
    QString m_caFile;
    QTemporaryDir m_dir;
};

TServiceClient* TestServiceClient::clientFor(const calcstandin::CalcStandIn& s) {
    if (m_caFile.isEmpty()) {
        m_caFile = m_dir.filePath("ca.pem");
        writeFile(m_caFile, trustedAuthority().cert);
    }
    auto* c = new TServiceClient(this);
    c->setBaseAddress(addressOf(s));
    c->setExtraCaFile(m_caFile);
    return c;
}

void TestServiceClient::trustedServerAndRequestPattern() {
    auto s = startStandIn(trustedAuthority());
    QVERIFY(s);
    s->password = "pw";
    TServiceClient* c = clientFor(*s);
    c->addHeader("AuthUsername", "001234");
    c->addHeader("AuthPassword", "pw");
    const ServiceReply login = c->get("/login");
    QCOMPARE(login.status, 200);
    QVERIFY(login.setCookie.startsWith("VSESSION="));

    // The operation's headers go in their order, values as given; an empty value is still sent.
    c->clearHeaders();
    c->addHeader("Cookie", QString());
    c->addHeader("progid", "7");
    c->addHeader("ln", "EN");
    QVERIFY_THROWS_EXCEPTION(ServiceError, c->get("/gex"));
    const calcstandin::Request r = s->last("/gex");
    QStringList names;
    for (const auto& h : r.headers)
        if (h.first == "Cookie" || h.first == "progid" || h.first == "ln" || h.first.startsWith("Auth"))
            names << QString::fromLatin1(h.first);
    QCOMPARE(names, QStringList({"Cookie", "progid", "ln"}));
    QVERIFY(r.hasHeader("Cookie"));
    QCOMPARE(r.header("Cookie"), QByteArray(""));
    QCOMPARE(r.header("progid"), QByteArray("7"));
}

void TestServiceClient::refusedPeers_data() {
    QTest::addColumn<bool>("otherAuthority");
    QTest::addColumn<QStringList>("dns");
    QTest::addColumn<QStringList>("ips");
    QTest::newRow("wrong host name") << false << QStringList{"calc.other.invalid"} << QStringList{};
    QTest::newRow("untrusted authority") << true << QStringList{"localhost"} << QStringList{"127.0.0.1"};
}

void TestServiceClient::refusedPeers() {
    QFETCH(bool, otherAuthority);
    QFETCH(QStringList, dns);
    QFETCH(QStringList, ips);
    const calcstandin::PemPair other = calcstandin::makeAuthority("Somebody else");
    auto s = startStandIn(otherAuthority ? other : trustedAuthority(), dns, ips);
    QVERIFY(s);
    TServiceClient* c = clientFor(*s);
    c->addHeader("AuthUsername", "x");
    c->addHeader("AuthPassword", s->password);
    try {
        c->get("/login");
        QFAIL("the request succeeded");
    } catch (const ServiceError& e) {
        QCOMPARE(e.status(), 0);
    }
    // The request never reached the service's handling.
    QCOMPARE(s->count("/login"), 0);
}

void TestServiceClient::statusesAndRedirect() {
    auto s = startStandIn(trustedAuthority());
    QVERIFY(s);
    TServiceClient* c = clientFor(*s);
    try {
        c->get("/bal");
        QFAIL("no login, no balance");
    } catch (const ServiceError& e) {
        QCOMPARE(e.status(), 401);
        QCOMPARE(e.text(), "HTTP/1.1 401 " + platform::isolated(u"Unauthorized"));
    }
    QCOMPARE(c->lastStatus(), 401);

    // A completed status other than 200 is a reply, not an error.
    s->canned["/pass"] = calcstandin::CannedReply{202, "Accepted", "{}", {}};
    const ServiceReply accepted = c->get("/pass");
    QCOMPARE(accepted.status, 202);
    QCOMPARE(accepted.statusText, QString("Accepted"));

    // A status text of any length is cut to a few words before anybody shows or keeps it.
    const QByteArray longReason = QByteArray("Pending ") + QByteArray(200 * 1000, 'x');
    s->canned["/pass"] = calcstandin::CannedReply{202, longReason, "{}", {}};
    const QString cut = c->get("/pass").statusText;
    QVERIFY2(cut.size() <= 201 && cut.startsWith("Pending xxx") && cut.endsWith(QChar(0x2026)), qPrintable(cut.left(300)));
    s->canned["/pass"] = calcstandin::CannedReply{403, longReason, "{}", {}};
    try {
        c->get("/pass");
        QFAIL("a 403 is an error");
    } catch (const ServiceError& e) {
        // Isolated: whatever direction marks the service sends cannot move the status code.
        QCOMPARE(e.text(), "HTTP/1.1 403 " + platform::isolated(cut));
    }
    // The bound counts characters and cuts between whole ones.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    s->canned["/pass"] = calcstandin::CannedReply{202, (QString(198, 'R') + flag + "Z").toUtf8(), "{}", {}};
    QCOMPARE(c->get("/pass").statusText, QString(198, 'R') + flag + QChar(0x2026));
    s->canned["/pass"] = calcstandin::CannedReply{202, QString::fromUtf8("\U0001F600").repeated(200).toUtf8(), "{}", {}};
    QCOMPARE(c->get("/pass").statusText, QString::fromUtf8("\U0001F600").repeated(200));

    s->canned["/old"] = calcstandin::CannedReply{302, "Found", "", {{"Location", "/gmss"}}};
    s->canned["/gmss"] = calcstandin::CannedReply{200, "OK", R"({"mess":"moved"})", {}};
    const ServiceReply moved = c->get("/old");
    QCOMPARE(moved.status, 200);
    QCOMPARE(moved.body, QByteArray(R"({"mess":"moved"})"));
    QCOMPARE(c->lastBody(), moved.body);
}

// A redirect is followed, but the login headers and cookies go only to the service's own origin.
void TestServiceClient::redirectsKeepTheLoginAtHome() {
    auto home = startStandIn(trustedAuthority());
    auto other = startStandIn(trustedAuthority()); // same host, another port: another origin
    QVERIFY(home && other);
    home->password = "pw";
    TServiceClient* c = clientFor(*home);
    c->addHeader("AuthUsername", "001234");
    c->addHeader("AuthPassword", "pw");
    QCOMPARE(c->get("/login").status, 200); // the cookie store now holds the session
    const QByteArray session = "VSESSION=" + *home->sessions.begin();

    // On the same origin the login goes along; a relative address is taken from the hop before.
    home->canned["/moved"] = calcstandin::CannedReply{302, "Found", "", {{"Location", "/login"}}};
    QCOMPARE(c->get("/moved").status, 200);
    QCOMPARE(home->last("/login").header("AuthPassword"), QByteArray("pw"));
    QCOMPARE(home->count("/login"), 2);

    const QByteArray away = addressOf(*other).toUtf8();
    struct Case {
        int status;
        QString path;
        QList<QPair<QByteArray, QString>> headers;
    };
    const QList<Case> cases = {
        {302, "/login", {{"AuthUsername", "001234"}, {"AuthPassword", "pw"}}},
        {307, "/sgexi", {{"Cookie", QString::fromLatin1(session)}, {"json", "{}"}}},
        {301, "/pass", {{"Cookie", QString::fromLatin1(session)}, {"opass", "pw"}, {"npass", "new"}}},
        {308, "/gmss", {}},
    };
    for (const Case& k : cases) {
        home->canned[k.path] = calcstandin::CannedReply{k.status, "Moved", "", {{"Location", away + k.path.toUtf8()}}};
        other->canned[k.path] = calcstandin::CannedReply{200, "OK", "{}", {{"Set-Cookie", "VSESSION=foreign; Path=/"}}};
        c->clearHeaders();
        for (const auto& h : k.headers)
            c->addHeader(h.first, h.second);
        QCOMPARE(c->get(k.path).status, 200);
        const calcstandin::Request r = other->last(k.path);
        QVERIFY2(!r.path.isEmpty(), qPrintable(k.path));
        for (const char* secret : {"AuthUsername", "AuthPassword", "Cookie", "opass", "npass"})
            QVERIFY2(!r.hasHeader(secret), qPrintable(k.path + ": " + secret));
        if (k.path == "/sgexi")
            QCOMPARE(r.header("json"), QByteArray("{}"));
    }
    // The other origin's cookie is not kept for the service: the next login carries the service's own.
    home->canned.remove("/login");
    c->clearHeaders();
    c->addHeader("AuthUsername", "001234");
    c->addHeader("AuthPassword", "pw");
    QCOMPARE(c->get("/login").status, 200);
    QVERIFY(!home->last("/login").header("Cookie").contains("foreign"));

    // Only the service's own origin sets the session cookie the login takes: its Set-Cookie on the
    // redirect counts, the other origin's on the final reply does not.
    struct CookieCase {
        QByteArray onRedirect, onFinal;
        const calcstandin::CalcStandIn* finalHost;
        QByteArray expected;
    };
    const QList<CookieCase> cookieCases = {
        {"VSESSION=own; Path=/", "VSESSION=foreign; Path=/", other.get(), "VSESSION=own; Path=/"},
        {"", "VSESSION=foreign; Path=/", other.get(), ""},
        {"VSESSION=first", "VSESSION=second", home.get(), "VSESSION=second"},
        {"VSESSION=first", "", home.get(), "VSESSION=first"},
    };
    for (const CookieCase& k : cookieCases) {
        const QByteArray to = addressOf(*k.finalHost).toUtf8() + "/gmss";
        home->canned["/hop"] = calcstandin::CannedReply{302, "Found", "", {{"Location", to}}};
        if (!k.onRedirect.isEmpty())
            home->canned["/hop"].headers.append({"Set-Cookie", k.onRedirect});
        calcstandin::CannedReply final{200, "OK", "{}", {}};
        if (!k.onFinal.isEmpty())
            final.headers.append({"Set-Cookie", k.onFinal});
        home->canned["/gmss"] = final;
        other->canned["/gmss"] = final;
        c->clearHeaders();
        QCOMPARE(c->get("/hop").setCookie, k.expected);
    }
    home->canned.remove("/gmss");

    // Never to plain HTTP, and not for ever. The plain listener is real and would answer: it must get
    // no connection at all.
    QTcpServer plain;
    QVERIFY(plain.listen(QHostAddress::LocalHost));
    int plainConnections = 0;
    connect(&plain, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* sock = plain.nextPendingConnection()) {
            ++plainConnections;
            connect(sock, &QTcpSocket::readyRead, sock, [sock] {
                if (sock->readAll().contains("\r\n\r\n"))
                    sock->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                sock->disconnectFromHost();
            });
        }
    });
    const QString plainUrl = QStringLiteral("http://127.0.0.1:%1/login").arg(plain.serverPort());
    {
        // The listener serves a plain request of anybody else.
        QNetworkAccessManager nam;
        QNetworkReply* direct = nam.get(QNetworkRequest(QUrl(plainUrl)));
        QTRY_VERIFY(direct->isFinished());
        QCOMPARE(direct->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        delete direct;
    }
    QCOMPARE(plainConnections, 1);
    plainConnections = 0;
    home->canned["/plain"] = calcstandin::CannedReply{302, "Found", "", {{"Location", plainUrl.toUtf8()}}};
    c->clearHeaders();
    c->addHeader("AuthUsername", "001234");
    c->addHeader("AuthPassword", "pw");
    QVERIFY_THROWS_EXCEPTION(ServiceError, c->get("/plain"));
    QCOMPARE(home->count("/plain"), 1);
    QTest::qWait(100); // a connection that was started would arrive now
    QCOMPARE(plainConnections, 0);
    home->canned["/loop"] = calcstandin::CannedReply{302, "Found", "", {{"Location", "/loop"}}};
    QVERIFY_THROWS_EXCEPTION(ServiceError, c->get("/loop"));
    QCOMPARE(home->count("/loop"), 20);
}

void TestServiceClient::refusedRequests() {
    auto s = startStandIn(trustedAuthority());
    QVERIFY(s);
    TServiceClient* c = clientFor(*s);
    // Not over TLS: refused before anything is sent.
    c->setBaseAddress(QStringLiteral("http://127.0.0.1:%1").arg(s->serverPort()));
    QVERIFY_THROWS_EXCEPTION(ServiceError, c->get("/gmss"));
    // A line break in a header value would start a header of its own.
    c->setBaseAddress(addressOf(*s));
    c->addHeader("json", "{\"stab\":\"1\r\nX-Injected: 1\"}");
    QVERIFY_THROWS_EXCEPTION(ServiceError, c->get("/sgexi"));
    QCOMPARE(s->requests.size(), 0);
}

void TestServiceClient::oversizedReplyAndTimeOut() {
    auto s = startStandIn(trustedAuthority());
    QVERIFY(s);
    TServiceClient* c = clientFor(*s);
    c->setMaxBodyBytes(64 * 1024);
    s->canned["/list"] = calcstandin::CannedReply{200, "OK", QByteArray(1024 * 1024, 'x'), {}};
    QVERIFY_THROWS_EXCEPTION(ServiceError, c->get("/list"));
    QVERIFY(c->lastBody().isEmpty());

    s->silent.insert("/gex");
    c->setTimeoutMs(300);
    QVERIFY_THROWS_EXCEPTION(ServiceError, c->get("/gex"));
    QCOMPARE(c->lastStatus(), 0);

    // A peer that is never silent for long but never ends: the whole-time limit, also over redirects.
    c->setTimeoutMs(30000);
    c->setTotalTimeoutMs(800);
    s->canned["/bal"] = calcstandin::CannedReply{200, "OK", R"({"bal":"1"})", {}};
    s->trickleMs["/bal"] = 50;
    s->canned["/hop"] = calcstandin::CannedReply{302, "Found", "", {{"Location", "/bal"}}};
    for (const char* path : {"/bal", "/hop"}) {
        QElapsedTimer t;
        t.start();
        try {
            c->get(path);
            QFAIL("a reply without end completed");
        } catch (const ServiceError& e) {
            QCOMPARE(e.text(), QString("Connection timed out."));
        }
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(c->lastBody().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestServiceClient)
#include "tst_service_client.moc"
