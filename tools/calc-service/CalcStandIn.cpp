/*
 * A local HTTPS server that stands in for a calculation service: it records each request, answers
 * it from a canned reply or from built-in handlers, and can stay silent or trickle the reply out
 * slowly. Each connection buffers bytes until the header block ends, parses the request line and
 * headers into a Request, and answers once before closing. Handlers other than login need a
 * session cookie issued by a prior login. The calculation handler turns the readings into results
 * that depend only on the input, so repeated requests with the same readings give the same
 * results.
 */
#include "tools/calc-service/CalcStandIn.h"

#include "catalogue/Norms.h"
#include "lang/LangFiles.h"

#include <QJsonArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>

namespace calcstandin {
namespace {
// A request whose header block has not ended within this many buffered bytes has its connection
// aborted.
constexpr qsizetype kMaxRequestBytes = 256 * 1024;

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

CannedReply ok(const QJsonObject& o) { return CannedReply{200, "OK", json(o), {}}; }

// Error replies carry the reason phrase as a JSON "message", e.g. 404 gives {"message":"Not
// Found"}.
CannedReply status(int code, const QByteArray& reason) {
    return CannedReply{code, reason, json(QJsonObject{{QStringLiteral("message"), QString::fromLatin1(reason)}}), {}};
}

// Numbers become text through QString::number, so 36.6 and "36.6" read the same; any other JSON
// type reads as an empty string.
QString text(const QJsonObject& o, const char* name) {
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble()) : QString();
}
} // namespace

// The first header whose name matches, ignoring case, wins. A present header with a null value
// comes back as an empty non-null array, so callers can tell it apart from an absent one, which
// returns a null array.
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

// ASCII letters and digits pass through, other ASCII becomes %XX in upper hex, and anything else
// becomes %uXXXX per UTF-16 unit. For example, a space gives %20 and U+00E9 gives %u00E9. A
// character outside the BMP gives two %u groups, one per surrogate.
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
    // The key is read as an elliptic-curve key only, so a key of any other kind comes back null
    // and start fails before listening.
    m_key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (m_cert.isNull() || m_key.isNull())
        return false;
    // Listens on the loopback address only.
    return listen(QHostAddress::LocalHost, port);
}

// Scans from the end so the newest matching request is returned. A default Request comes back when
// the path was never seen.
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
    // No client certificate is asked for.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readRequest(socket); });
    // The per-socket buffer goes with the connection, so a later socket reusing the address starts
    // empty.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    // A client that refuses the certificate just goes away.
    connect(socket, &QSslSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) { socket->abort(); });
    socket->startServerEncryption();
}

void CalcStandIn::readRequest(QSslSocket* socket) {
    // Bytes accumulate per socket across readyRead calls, since a request may arrive in pieces.
    QByteArray& buf = m_buffers[socket];
    buf += socket->readAll();
    if (buf.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Only the header block is parsed, and clearing the buffer drops anything after the blank
    // line. Every parameter the handlers read therefore comes from headers.
    const QList<QByteArray> lines = buf.left(end).split('\n');
    buf.clear();
    Request r;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QByteArray target = requestLine.value(1);
    // The path stops at the first '?', so "/bal?x=1" is recorded and dispatched as "/bal".
    r.path = QString::fromLatin1(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with one at the start, carry no header name and are skipped.
        if (colon <= 0)
            continue;
        r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // Recording comes before the silent check, so silent paths still show up in last() and
    // count().
    requests << r;
    if (silent.contains(r.path))
        return;
    // A canned reply for a path takes precedence over the handlers, including the session check.
    const CannedReply reply = canned.contains(r.path) ? canned.value(r.path) : handle(r);
    const bool trickle = trickleMs.contains(r.path);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    out += "Content-Type: application/json\r\n";
    // A trickled reply has no Content-Length, so its end is marked only by the close.
    if (!trickle)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    if (trickle) {
        socket->write(out);
        // The timer is a child of the socket, so it goes when the socket is deleted.
        auto* timer = new QTimer(socket);
        QElapsedTimer since;
        since.start();
        connect(timer, &QTimer::timeout, socket,
                [socket, timer, since, end = trickleEndMs, body = reply.body, pos = qsizetype(0)]() mutable {
                    if (since.hasExpired(end)) {
                        timer->stop();
                        socket->disconnectFromHost();
                        return;
                    }
                    // Each tick sends one byte of the body, then a single space per tick once the
                    // body is used up. Bytes keep arriving until trickleEndMs has passed since the
                    // headers went out.
                    socket->write(pos < body.size() ? body.mid(pos++, 1) : QByteArray(" "));
                });
        timer->start(trickleMs.value(r.path));
        return;
    }
    out += reply.body;
    socket->write(out);
    socket->disconnectFromHost();
}

bool CalcStandIn::authorised(const Request& r) const {
    const QByteArray cookie = r.header("Cookie");
    for (const QByteArray& part : cookie.split(';')) {
        const QByteArray p = part.trimmed();
        // Each ';'-separated part is trimmed and must read cookieName=value with a value issued by
        // an earlier login.
        if (p.startsWith(cookieName + '=') && sessions.contains(p.mid(cookieName.size() + 1)))
            return true;
    }
    return false;
}

CannedReply CalcStandIn::handle(const Request& r) {
    if (r.path == QLatin1String("/login")) {
        const QString user = QString::fromUtf8(r.header("AuthUsername"));
        const QString pass = QString::fromUtf8(r.header("AuthPassword"));
        // An empty login accepts any username, but the password must always match.
        if ((!login.isEmpty() && user != login) || pass != password)
            return status(401, "Unauthorized");
        // The session is a random 64-bit value in hex. It is stored even when no Set-Cookie goes
        // out, in which case the client has no way to learn it.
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
        // The old password must match after percent-decoding; only then is the decoded new one
        // stored.
        if (decodeUriParam(r.header("opass")) != password)
            return status(403, "Forbidden");
        password = decodeUriParam(r.header("npass"));
        return ok({});
    }
    if (r.path == QLatin1String("/sgexi")) {
        // A set calcError answers every calculation without parsing. Malformed JSON gets the error
        // "400" inside a 200 reply.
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

namespace {
// FNV-1a over the examination's readings: the same examination always gets the same results.
quint64 readingsSeed(const QJsonObject& input) {
    quint64 h = 1469598103934665603ull;
    for (const char* name : {"sex", "age", "weight", "pulse", "breath", "skin", "atd", "lsa", "psa", "lpv", "ppv",
                             "abd", "stab"})
        for (char c : text(input, name).toUtf8() + '|') {
            h ^= quint8(c);
            h *= 1099511628211ull;
        }
    return h;
}

// A number in [0, 1) drawn from the seed for indicator @p n and purpose @p salt (splitmix64).
double unitFraction(quint64 seed, int n, int salt) {
    quint64 z = seed + quint64(n) * 0x9E3779B97F4A7C15ull + quint64(salt) * 0xD1B54A32D192ED03ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits over 2^53 give a double that is exactly representable and strictly below 1.
    return double(z >> 11) / double(1ull << 53);
}

// The pair the results are judged by: child at 16 or less, else female for sex 0, else male.
TNormPair pairOf(const TNormTable& norms, int n, int sex, double age) {
    // Columns 5 and 6 apply at age 16 or less, 3 and 4 for sex 0, and 1 and 2 otherwise. For
    // example, a 30-year-old of sex 1 reads columns 1 and 2.
    const int col = age <= 16 ? 5 : sex == 0 ? 3 : 1;
    return {norms[size_t(n)][size_t(col)], norms[size_t(n)][size_t(col + 1)]};
}

// For example, 3.14159 gives 3.14 and 12345 is clamped to 9999.99.
double twoDecimals(double v) { return std::clamp(std::round(v * 100.0) / 100.0, -9999.99, 9999.99); }

QString patientWords(int sex, double age) {
    const QString years = QString::number(int(age));
    if (age <= 16)
        return QStringLiteral("a child aged %1").arg(years);
    return (sex == 0 ? QStringLiteral("a woman aged %1") : QStringLiteral("a man aged %1")).arg(years);
}

QString nameList(const QList<int>& numbers) {
    QStringList names;
    for (int n : numbers) {
        // Trailing dots are stripped, and an indicator without a name in language file 10 is
        // listed by its number.
        QString name = LangFile(10).names.value(n).trimmed();
        while (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        names << (name.isEmpty() ? QStringLiteral("indicator %1").arg(n) : name);
    }
    return names.join(QStringLiteral("; "));
}
} // namespace

QJsonObject CalcStandIn::calculate(const QJsonObject& input) {
    // "name", "ln", "skin" and "stab" are optional; a missing required field gives error "400".
    for (const char* name : {"sex", "age", "weight", "pulse", "breath", "si", "pc", "atd", "lsa", "psa", "lpv", "ppv",
                             "abd"})
        if (!input.contains(QLatin1String(name)))
            return {{QStringLiteral("error"), QStringLiteral("400")}};
    const double t[5] = {input.value(QStringLiteral("lsa")).toDouble(), input.value(QStringLiteral("psa")).toDouble(),
                         input.value(QStringLiteral("lpv")).toDouble(), input.value(QStringLiteral("ppv")).toDouble(),
                         input.value(QStringLiteral("abd")).toDouble()};
    // All five temperatures must lie within 24 to 42, else error "410".
    for (double v : t)
        if (v < 24.0 || v > 42.0)
            return {{QStringLiteral("error"), QStringLiteral("410")}};
    const double mean = (t[0] + t[1] + t[2] + t[3] + t[4]) / 5.0;
    const int sex = text(input, "sex").toInt();
    const double age = text(input, "age").toDouble();
    const bool sgs = text(input, "si") == QLatin1String("1");
    const int lang = text(input, "ln").toInt();
    const TNormTable norms = DefaultNorms(lang, sgs ? 1 : 0, sex, age);

    // The same positions in both unit systems: only the scale of the norms differs between them.
    const quint64 seed = readingsSeed(input);
    // Indicators that can be placed against their norm: a range that holds a value of two decimals (the
    // stored precision), and not an index whose norm reaches below zero.
    QList<int> normed;
    for (int n = 1; n <= 140; ++n) {
        const TNormPair p = pairOf(norms, n, sex, age);
        // For example, a range of 0.001 to 0.004 gives ceil 1 and floor 0, so no two-decimal value
        // fits and the indicator is left out.
        if (std::ceil(p.low * 100) <= std::floor(p.high * 100) && p.high > p.low && p.low >= 0)
            normed << n;
    }
    // A few indicators outside their norms (three to six), the rest well inside.
    std::sort(normed.begin(), normed.end(),
              [seed](int a, int b) { return unitFraction(seed, a, 1) < unitFraction(seed, b, 1); });
    // The fraction lies in [0, 1), so the count is 3 to 6, or fewer if fewer indicators qualify.
    const int outsideCount = 3 + int(unitFraction(seed, 0, 2) * 4);
    const QList<int> outside = normed.mid(0, outsideCount);

    std::array<double, 141> values{};
    QList<int> above, below;
    for (int n = 1; n <= 140; ++n) {
        const TNormPair p = pairOf(norms, n, sex, age);
        const double u = unitFraction(seed, n, 3);
        const double width = p.high - p.low;
        double v;
        if (!(p.high > p.low)) {
            v = p.high != 0 ? p.high : p.low; // no range to lie in: the one bound there is
        } else if (std::ceil(p.low * 100) > std::floor(p.high * 100)) {
            v = (p.low + p.high) / 2; // finer than the stored precision: the middle, as fine as it goes
        } else if (outside.contains(n)) {
            // The value lands 10 % to 40 % of the range's width beyond a bound. It goes above with
            // probability 0.6, or always when going below would cross zero.
            const double step = width * (0.1 + 0.3 * u);
            const bool up = unitFraction(seed, n, 4) < 0.6 || p.low - step < 0;
            v = up ? p.high + step : p.low - step;
            (up ? above : below) << n;
        } else if (p.low < 0) {
            v = p.low + (0.2 + 0.5 * u) * std::min(-p.low, width); // an index that is low when all is well
        } else {
            v = p.low + (0.2 + 0.6 * u) * width;
        }
        // Values in ranges finer than two decimals stay unrounded, since rounding would carry them
        // out of their range.
        values[size_t(n)] = std::ceil(p.low * 100) > std::floor(p.high * 100) ? v : twoDecimals(v);
    }
    // Indicators without a norm: the blood pressures from the mean pressure, the others in their usual range.
    const double pulsePressure = 35.0 + 15.0 * unitFraction(seed, 114, 5);
    // These overwrite whatever the loop put in 114 and 115, with a difference equal to
    // pulsePressure. For example, with 90 at 136 and a pulse pressure of 45, they become 120 and
    // 75.
    values[114] = twoDecimals(values[136] + 2.0 * pulsePressure / 3.0);
    values[115] = twoDecimals(values[136] - pulsePressure / 3.0);
    if (values[136] <= 0) {
        values[114] = 120;
        values[115] = 80;
    }
    values[91] = twoDecimals(2.4 + 0.9 * unitFraction(seed, 91, 5));
    values[139] = twoDecimals(0.9 + 0.2 * unitFraction(seed, 139, 5));

    QJsonArray exam;
    for (int i = 1; i <= 140; ++i) {
        // Values below 0.1 in magnitude keep four decimals so they do not print as 0.00.
        QString val = QString::number(values[size_t(i)], 'f', std::abs(values[size_t(i)]) < 0.1 ? 4 : 2);
        if (i % 17 == 0)
            val.replace(QLatin1Char('.'), QLatin1Char(',')); // the service writes some values with a comma
        // Every third indicator and every outside one is marked, whatever its value.
        const bool mark = i % 3 == 0 || outside.contains(i);
        exam.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                {QStringLiteral("val"), val},
                                {QStringLiteral("c"), QString::number(mark ? 1 : 0)}});
    }
    std::sort(above.begin(), above.end());
    std::sort(below.begin(), below.end());
    const QString name = decodeUriParam(text(input, "name").toUtf8());
    QStringList lines;
    // The name is percent-decoded first; without one the conclusion says "patient".
    lines << QStringLiteral("Preliminary conclusion for %1 (%2):")
                 .arg(name.isEmpty() ? QStringLiteral("patient") : name, sgs ? QStringLiteral("SGS") : QStringLiteral("SI"));
    lines << QStringLiteral("Most indicators are within the norms for %1.").arg(patientWords(sex, age));
    if (!above.isEmpty())
        lines << QStringLiteral("Above the norm: %1.").arg(nameList(above));
    if (!below.isEmpty())
        lines << QStringLiteral("Below the norm: %1.").arg(nameList(below));
    lines << QStringLiteral("Mean skin temperature %1 \u00b0C, AtD %2.")
                 .arg(mean, 0, 'f', 2)
                 .arg(input.value(QStringLiteral("atd")).toDouble(), 0, 'f', 1);
    lines << QStringLiteral("No acute findings. A follow-up examination of the indicators outside the norms is "
                            "advised in three months.");
    // The conclusion lines are joined with newlines and then encoded like every other service
    // text, so each newline goes out as %0A.
    return {{QStringLiteral("error"), QString()},
            {QStringLiteral("pods"), encodeServiceText(lines.join(QLatin1Char('\n')))},
            {QStringLiteral("exam"), exam}};
}
} // namespace calcstandin
