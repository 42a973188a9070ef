#include "app/Settings.h"

#include "platform/FileAttributes.h"
#include "platform/KeyValueLines.h"
#include "platform/ProgramFolder.h"

#include <QFile>

QString SettingsFilePath() { return platform::programFile(QString::fromLatin1(kSettingsFileName)); }

int ReadIniPar(const QString& Name) {
    const auto file = platform::readKeyValueFile(SettingsFilePath());
    if (!file)
        return -1000;
    const auto v = platform::lookupValue(file->lines, Name);
    if (!v)
        return -1000;
    // Whole numbers as the platform reads them: optional blanks and sign, decimal digits (or $hex).
    const QString t = v->trimmed();
    bool ok = false;
    int n = 0;
    if (t.startsWith(QLatin1Char('$')))
        n = t.mid(1).toInt(&ok, 16);
    else
        n = t.toInt(&ok, 10);
    return ok ? n : -1000;
}

QString ReadIniStrPar(const QString& Name) {
    const auto file = platform::readKeyValueFile(SettingsFilePath());
    if (!file)
        return {};
    return platform::lookupValue(file->lines, Name).value_or(QString());
}

bool WriteIniPar(const QString& Name, const QString& Value) {
    const QString path = SettingsFilePath();
    platform::KeyValueFile file;
    if (QFile::exists(path)) {
        platform::resetAttributes(path);
        auto read = platform::readKeyValueFile(path);
        if (!read) {
            platform::setReadOnly(path, true);
            return false;
        }
        file = *read;
    }
    platform::setValue(file.lines, Name, Value);
    const bool ok = platform::writeKeyValueFile(path, file);
    platform::setReadOnly(path, true);
    return ok;
}

bool IniBool(const QString& text) {
    // The platform's boolean texts: "True"/"False" in any case, or a number (non-zero is true).
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok && n != 0;
}
