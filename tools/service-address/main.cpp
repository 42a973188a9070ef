// service-address: which calculation service address the program in a folder will use, for the start
// script to say before it starts the program. Prints the address, then on a second line where it comes
// from: "settings" (the settings file's SIP), "installation" (VORNA_install.ini) or "built-in".
#include "app/Settings.h"
#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"
#include "service/gui/ServiceConnection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 || !QFileInfo(args.at(1)).isDir()) {
        std::fprintf(stderr, "usage: service-address <program folder>\n");
        return 2;
    }
    platform::setProgramFolder(QFileInfo(args.at(1)).absoluteFilePath());
    using namespace platform;
    // As start-up fills the settings page's server field, from which the client takes its address.
    const QString stored = ReadIniStrPar(QStringLiteral("SIP"));
    const QString address = BaseAddressFor(stored.isEmpty() ? installSetting(install::ServiceAddress) : stored);
    const char* source = !stored.trimmed().isEmpty() ? "settings"
                         : SameServiceAddress(address, installDefault(install::ServiceAddress)) ? "built-in"
                                                                                                 : "installation";
    std::printf("%s\n%s\n", qPrintable(address), source);
    return 0;
}
