// Stands in for the program when the start script is tested: it reports the folder it was started
// from, the installation values that are in force there, and whether the service at that address
// takes the demonstration's login. Each line is "name=value", appended to $VORNA_PROBE_OUT.
#include "platform/InstallSettings.h"
#include "service/ServiceClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace platform;
    // Held open while the file $VORNA_PROBE_HOLD exists (at most a minute), as an operator leaves the
    // login dialog open; "<file>.on" says it is held. What it reports is read afterwards.
    const QString hold = qEnvironmentVariable("VORNA_PROBE_HOLD");
    if (!hold.isEmpty()) {
        QFile on(hold + QStringLiteral(".on"));
        if (!on.open(QIODevice::WriteOnly))
            return 3;
        on.close();
        const QDeadlineTimer limit(60000);
        while (QFile::exists(hold) && !limit.hasExpired())
            QThread::msleep(20);
    }
    QStringList lines;
    lines << QStringLiteral("folder=") + QCoreApplication::applicationDirPath()
          << QStringLiteral("cwd=") + QFileInfo(QStringLiteral(".")).canonicalFilePath()
          << QStringLiteral("device=") + qEnvironmentVariable("VORNA_DEVICE")
          << QStringLiteral("address=") + installSetting(install::ServiceAddress)
          << QStringLiteral("ca=") + installSetting(install::TrustedCaFile)
          << QStringLiteral("dbpassword=") + installSetting(install::DatabasePassword);
    const QString address = installSetting(install::ServiceAddress);
    if (QUrl(address).host() == QLatin1String("127.0.0.1")) {
        TServiceClient client;
        client.setBaseAddress(address);
        client.setExtraCaFile(installSetting(install::TrustedCaFile));
        client.setTimeoutMs(10000);
        client.addHeader("AuthUsername", QStringLiteral("001234"));
        client.addHeader("AuthPassword", QStringLiteral("demo1234"));
        QString status;
        try {
            status = QString::number(client.get(QStringLiteral("/login")).status);
        } catch (const ServiceError& e) {
            status = e.text();
        }
        lines << QStringLiteral("login=") + status;
    }
    QFile out(qEnvironmentVariable("VORNA_PROBE_OUT"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return 3;
    out.write((lines.join(QLatin1Char('\n')) + QStringLiteral("\n--\n")).toUtf8());
    return 0;
}
