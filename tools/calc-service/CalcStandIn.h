// A stand-in for the calculation service, for tests and demonstrations: HTTPS on 127.0.0.1 with the
// requests, headers, reply members and status codes the client relies on. Not part of the program.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

class QSslSocket;

namespace calcstandin {
/// One request as it arrived: path and headers in their order, raw.
struct Request {
    QString path;
    QList<QPair<QByteArray, QByteArray>> headers;
    /// Value of the first header named @p name (case-insensitive); null when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

/// A fixed reply for one path, sent whatever the request (login and cookie are not checked).
struct CannedReply {
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

struct Card {
    QString progid, name, sex;
};

struct ServerExam {
    QString id, progid, si, edate, etime;
    QJsonObject details; // the "/gexs" reply
};

/// Percent-encoding of the service's texts: letters and digits stay, other ASCII becomes %XX,
/// everything else %uXXXX.
QString encodeServiceText(const QString& text);
/// Decodes %XX sequences of a header value into UTF-8 text.
QString decodeUriParam(const QByteArray& value);

class CalcStandIn : public QTcpServer {
    Q_OBJECT
public:
    explicit CalcStandIn(QObject* parent = nullptr);
    /// Listens on 127.0.0.1 (@p port 0: any free port) with this certificate and key (PEM).
    bool start(const QByteArray& certPem, const QByteArray& keyPem, quint16 port = 0);

    // Account.
    QString login;             // empty: any login name is accepted
    QString password = QStringLiteral("secret1");
    bool sendSetCookie = true;
    QByteArray cookieTail = "; Path=/; HttpOnly"; // what follows name=value in Set-Cookie
    QByteArray cookieName = "VSESSION";
    QSet<QByteArray> sessions;  // valid session values
    void expireSessions() { sessions.clear(); }

    // Content.
    QString calcError;          // "" gives results; else the "error" code of every calculation
    QString message;            // service message ("" none)
    bool messageHidden = false; // "/dmss" was called
    QString balance = QStringLiteral("100.00");
    QList<Card> cards;
    QList<ServerExam> exams;

    /// Replies that replace the normal handling of a path.
    QMap<QString, CannedReply> canned;
    /// Paths that are never answered (time-out tests).
    QSet<QString> silent;
    /// Paths answered slowly: the status line and headers at once (no Content-Length), then the reply
    /// body one byte per this many milliseconds, then blanks, and the end only after trickleEndMs
    /// (whole-time tests: a client that waits for the end waits that long).
    QMap<QString, int> trickleMs;
    int trickleEndMs = 30000;

    /// Every request received, in order.
    QList<Request> requests;
    /// The last request to @p path, or an empty one.
    Request last(const QString& path) const;
    int count(const QString& path) const;

    /// The reply the stand-in computes for a calculation request (the "json" header's object).
    static QJsonObject calculate(const QJsonObject& input);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void readRequest(QSslSocket* socket);
    CannedReply handle(const Request& r);
    bool authorised(const Request& r) const;

    QSslCertificate m_cert;
    QSslKey m_key;
    QHash<QSslSocket*, QByteArray> m_buffers;
};
} // namespace calcstandin
