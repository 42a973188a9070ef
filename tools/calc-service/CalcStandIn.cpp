#include "tools/calc-service/CalcStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslSocket>
#include <cmath>

namespace calcstandin {
namespace {
constexpr qsizetype kMaxRequestBytes = 256 * 1024;

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

CannedReply ok(const QJsonObject& o) { return CannedReply{200, "OK", json(o), {}}; }

CannedReply status(int code, const QByteArray& reason) {
    return CannedReply{code, reason, json(QJsonObject{{QStringLiteral("message"), QString::fromLatin1(reason)}}), {}};
}

QString text(const QJsonObject& o, const char* name) {
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble()) : QString();
}
} // namespace

QByteArray Request::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second.isNull() ? QByteArray("") : h.second;
    return {};
}

bool Request::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString encodeServiceText(const QString& text) {
    QString out;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            out += c;
        else if (u < 128)
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QStringLiteral("%u") + QStringLiteral("%1").arg(u, 4, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString decodeUriParam(const QByteArray& value) { return QString::fromUtf8(QByteArray::fromPercentEncoding(value)); }

CalcStandIn::CalcStandIn(QObject* parent) : QTcpServer(parent) {}

bool CalcStandIn::start(const QByteArray& certPem, const QByteArray& keyPem, quint16 port) {
    m_cert = QSslCertificate(certPem, QSsl::Pem);
    m_key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (m_cert.isNull() || m_key.isNull())
        return false;
    return listen(QHostAddress::LocalHost, port);
}

Request CalcStandIn::last(const QString& path) const {
    for (qsizetype i = requests.size() - 1; i >= 0; --i)
        if (requests[i].path == path)
            return requests[i];
    return {};
}

int CalcStandIn::count(const QString& path) const {
    int n = 0;
    for (const Request& r : requests)
        n += r.path == path;
    return n;
}

void CalcStandIn::incomingConnection(qintptr socketDescriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_cert);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    // A client that refuses the certificate just goes away.
    connect(socket, &QSslSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) { socket->abort(); });
    socket->startServerEncryption();
}

void CalcStandIn::readRequest(QSslSocket* socket) {
    QByteArray& buf = m_buffers[socket];
    buf += socket->readAll();
    if (buf.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    buf.clear();
    Request r;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QByteArray target = requestLine.value(1);
    r.path = QString::fromLatin1(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    requests << r;
    if (silent.contains(r.path))
        return;
    const CannedReply reply = canned.contains(r.path) ? canned.value(r.path) : handle(r);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    out += reply.body;
    socket->write(out);
    socket->disconnectFromHost();
}

bool CalcStandIn::authorised(const Request& r) const {
    const QByteArray cookie = r.header("Cookie");
    for (const QByteArray& part : cookie.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.startsWith(cookieName + '=') && sessions.contains(p.mid(cookieName.size() + 1)))
            return true;
    }
    return false;
}

CannedReply CalcStandIn::handle(const Request& r) {
    if (r.path == QLatin1String("/login")) {
        const QString user = QString::fromUtf8(r.header("AuthUsername"));
        const QString pass = QString::fromUtf8(r.header("AuthPassword"));
        if ((!login.isEmpty() && user != login) || pass != password)
            return status(401, "Unauthorized");
        const QByteArray session = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        sessions.insert(session);
        CannedReply reply = ok(QJsonObject{});
        if (sendSetCookie)
            reply.headers.append({"Set-Cookie", cookieName + '=' + session + cookieTail});
        return reply;
    }
    if (!authorised(r))
        return status(401, "Unauthorized");

    if (r.path == QLatin1String("/gmss"))
        return ok({{QStringLiteral("mess"), messageHidden ? QString() : encodeServiceText(message)}});
    if (r.path == QLatin1String("/dmss")) {
        messageHidden = true;
        return ok({});
    }
    if (r.path == QLatin1String("/bal"))
        return ok({{QStringLiteral("bal"), balance}});
    if (r.path == QLatin1String("/pass")) {
        if (decodeUriParam(r.header("opass")) != password)
            return status(403, "Forbidden");
        password = decodeUriParam(r.header("npass"));
        return ok({});
    }
    if (r.path == QLatin1String("/sgexi")) {
        if (!calcError.isEmpty())
            return ok({{QStringLiteral("error"), calcError}});
        const QJsonDocument doc = QJsonDocument::fromJson(r.header("json"));
        if (!doc.isObject())
            return ok({{QStringLiteral("error"), QStringLiteral("400")}});
        return ok(calculate(doc.object()));
    }
    if (r.path == QLatin1String("/list")) {
        QJsonArray list;
        for (const Card& c : cards)
            list.append(QJsonObject{{QStringLiteral("progid"), c.progid},
                                    {QStringLiteral("name"), encodeServiceText(c.name)},
                                    {QStringLiteral("sex"), c.sex}});
        return ok({{QStringLiteral("cards"), list}});
    }
    if (r.path == QLatin1String("/gex")) {
        const QString progid = QString::fromUtf8(r.header("progid"));
        QJsonArray list;
        for (const ServerExam& e : exams)
            if (e.progid == progid)
                list.append(QJsonObject{{QStringLiteral("id"), e.id},
                                        {QStringLiteral("si"), e.si},
                                        {QStringLiteral("edate"), e.edate},
                                        {QStringLiteral("etime"), e.etime}});
        return ok({{QStringLiteral("exams"), list}});
    }
    if (r.path == QLatin1String("/gexs")) {
        const QString exid = QString::fromUtf8(r.header("exid"));
        const QString progid = QString::fromUtf8(r.header("progid"));
        for (const ServerExam& e : exams)
            if (e.id == exid && e.progid == progid)
                return ok(e.details);
        return status(404, "Not Found");
    }
    return status(404, "Not Found");
}

QJsonObject CalcStandIn::calculate(const QJsonObject& input) {
    for (const char* name : {"sex", "age", "weight", "pulse", "breath", "si", "pc", "atd", "lsa", "psa", "lpv", "ppv",
                             "abd"})
        if (!input.contains(QLatin1String(name)))
            return {{QStringLiteral("error"), QStringLiteral("400")}};
    const double t[5] = {input.value(QStringLiteral("lsa")).toDouble(), input.value(QStringLiteral("psa")).toDouble(),
                         input.value(QStringLiteral("lpv")).toDouble(), input.value(QStringLiteral("ppv")).toDouble(),
                         input.value(QStringLiteral("abd")).toDouble()};
    for (double v : t)
        if (v < 24.0 || v > 42.0)
            return {{QStringLiteral("error"), QStringLiteral("410")}};
    const double mean = (t[0] + t[1] + t[2] + t[3] + t[4]) / 5.0;
    const double age = text(input, "age").toDouble();
    const bool sgs = text(input, "si") == QLatin1String("1");
    QJsonArray exam;
    for (int i = 1; i <= 140; ++i) {
        // Deterministic and plausible: within a few hundred, some indicators negative.
        double v = std::fmod(mean * i * 0.37 + age * 0.11, 180.0) + (sgs ? 0.5 * (i % 7) : 0.0);
        if (i % 23 == 0)
            v -= 200.0;
        QString val = QString::number(v, 'f', 2);
        if (i % 17 == 0)
            val.replace(QLatin1Char('.'), QLatin1Char(','));
        exam.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                {QStringLiteral("val"), val},
                                {QStringLiteral("c"), QString::number(i % 3 == 0 ? 1 : 0)}});
    }
    const QString name = decodeUriParam(text(input, "name").toUtf8());
    const QString conclusion =
        QStringLiteral("Preliminary conclusion for %1 (%2):\nMean temperature %3 \u00b0C.\nNo acute findings.")
            .arg(name.isEmpty() ? QStringLiteral("patient") : name, sgs ? QStringLiteral("SGS") : QStringLiteral("SI"))
            .arg(mean, 0, 'f', 2);
    return {{QStringLiteral("error"), QString()},
            {QStringLiteral("pods"), encodeServiceText(conclusion)},
            {QStringLiteral("exam"), exam}};
}
} // namespace calcstandin
