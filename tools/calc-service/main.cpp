// calc-service: runs the stand-in calculation service on 127.0.0.1 for a demonstration.
// Prints "port <n>" once it listens and writes the certificate of its test authority to --ca-out.
#include "tools/calc-service/CalcStandIn.h"
#include "tools/calc-service/TestPki.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Stand-in calculation service for tests and demonstrations."));
    p.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port (0: any free port)."),
                                     QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption caOpt(QStringLiteral("ca-out"), QStringLiteral("Where to write the test CA (PEM)."),
                                   QStringLiteral("file"), QStringLiteral("calc-service-ca.pem"));
    const QCommandLineOption loginOpt(QStringLiteral("login"), QStringLiteral("Accepted login (default: any)."),
                                      QStringLiteral("login"));
    const QCommandLineOption passOpt(QStringLiteral("password"), QStringLiteral("Accepted password."),
                                     QStringLiteral("password"), QStringLiteral("demo1234"));
    p.addOptions({portOpt, caOpt, loginOpt, passOpt});
    p.process(app);

    // The authority is new on each start, so a CA file saved from an earlier run no longer
    // verifies this server.
    const calcstandin::PemPair ca = calcstandin::makeAuthority(QStringLiteral("Stand-in calculation service CA"));
    const calcstandin::PemPair leaf =
        calcstandin::makeServerCertificate(ca, {QStringLiteral("localhost")}, {QStringLiteral("127.0.0.1")});
    QFile caFile(p.value(caOpt));
    // Comparing the written count with the size also catches a partial write.
    if (!caFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || caFile.write(ca.cert) != ca.cert.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(p.value(caOpt)));
        return 2;
    }
    caFile.close();

    calcstandin::CalcStandIn service;
    service.login = p.value(loginOpt);
    service.password = p.value(passOpt);
    service.balance = QStringLiteral("125.50 EUR");
    service.message = QStringLiteral("Welcome to the stand-in calculation service.\nThis is a demonstration message.");
    service.cards = {{QStringLiteral("501"), QStringLiteral("Anna Petrova"), QStringLiteral("0")},
                     {QStringLiteral("502"), QStringLiteral("John Smith"), QStringLiteral("1")}};
    // Builds one "/gexs" reply object. Every value is a string, and temperatures use a decimal
    // comma, e.g. details(34, 61, "36,6") gives age "34", weight "61" and lsa "36,6".
    auto details = [](int age, int weight, const char* lsa) {
        return QJsonObject{{QStringLiteral("age"), QString::number(age)}, {QStringLiteral("weight"), QString::number(weight)},
                           {QStringLiteral("pulse"), QStringLiteral("72")},  {QStringLiteral("breath"), QStringLiteral("16")},
                           {QStringLiteral("si"), QStringLiteral("0")},      {QStringLiteral("lsa"), QString::fromLatin1(lsa)},
                           {QStringLiteral("psa"), QStringLiteral("36,4")},  {QStringLiteral("lpv"), QStringLiteral("35,9")},
                           {QStringLiteral("ppv"), QStringLiteral("36,0")},  {QStringLiteral("ab"), QStringLiteral("36,8")},
                           {QStringLiteral("atd"), QStringLiteral("745")},   {QStringLiteral("stab"), QStringLiteral("11111")},
                           {QStringLiteral("skin"), QStringLiteral("0")}};
    };
    // Exams are tied to cards through progid: 9001 and 9002 belong to card 501, and 9003 to card
    // 502.
    service.exams = {{QStringLiteral("9001"), QStringLiteral("501"), QStringLiteral("0"), QStringLiteral("5.3.26"),
                      QStringLiteral("09:15:00"), details(34, 61, "36,6")},
                     {QStringLiteral("9002"), QStringLiteral("501"), QStringLiteral("1"), QStringLiteral("14.12.25"),
                      QStringLiteral("16:40:10"), details(33, 60, "36,5")},
                     {QStringLiteral("9003"), QStringLiteral("502"), QStringLiteral("0"), QStringLiteral("1.2.26"),
                      QStringLiteral("11:05:30"), details(51, 88, "36,7")}};
    // Text that is not a number converts to 0, which means any free port.
    if (!service.start(leaf.cert, leaf.key, quint16(p.value(portOpt).toUInt()))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    // Reports the port actually bound, which matters when 0 was asked for. The flush lets a script
    // reading through a pipe see the line before app.exec() blocks.
    std::printf("port %u\n", unsigned(service.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
