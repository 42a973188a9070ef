/*
 * Gives each test its own program folder. The constructor points the program folder, the secret
 * key file and the save journal at a new temporary directory, then reloads the install settings
 * from there. The destructor clears the program and journal folders and reloads again. The
 * database is copied from the path built in as VORNA_PRISTINE_DB, and the settings file
 * VORNAWWW.ini is read and written as raw bytes.
 */
#include "tests/support/TestFolder.h"

#include "platform/FileAttributes.h"
#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"
#include "platform/SecretProtect.h"
#include "platform/WholeFileSave.h"

#include <QFile>

namespace testsupport {
// The path is fixed at build time by the VORNA_PRISTINE_DB macro.
QString pristineDatabase() { return QStringLiteral(VORNA_PRISTINE_DB); }

TestFolder::TestFolder(bool withDatabase) {
    platform::setProgramFolder(m_dir.path());
    platform::setSecretKeyFile(m_dir.path() + QStringLiteral("/.secret.key"));
    platform::setSaveJournalFolder(m_dir.path() + QStringLiteral("/.journal"));
    platform::reloadInstallSettings();
    if (withDatabase)
        copyDatabase();
}

TestFolder::~TestFolder() {
    platform::setProgramFolder(QString());
    platform::setSaveJournalFolder(QString());
    platform::reloadInstallSettings();
}

QString TestFolder::databaseFile() const { return file(QStringLiteral("PATIENTWWW_2.FDB")); }

void TestFolder::copyDatabase() {
    const QString target = databaseFile();
    if (QFile::exists(target)) {
        // QFile::copy does not overwrite an existing file, so the old copy has to be removed
        // first; its read-only flag is cleared so that removal can succeed.
        platform::setReadOnly(target, false);
        QFile::remove(target);
    }
    QFile::copy(pristineDatabase(), target);
    // The copy is made writable in case it came over read-only.
    platform::setReadOnly(target, false);
}

void TestFolder::writeSettings(const QByteArray& content) {
    const QString p = file(QStringLiteral("VORNAWWW.ini"));
    platform::setReadOnly(p, false);
    QFile f(p);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

QByteArray TestFolder::readSettings() const {
    QFile f(file(QStringLiteral("VORNAWWW.ini")));
    // A missing or unreadable settings file gives an empty array.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
} // namespace testsupport
