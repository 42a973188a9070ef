// A temporary program folder for one test: the program folder points at it, and it can hold a fresh
// copy of the shipped database (a real Firebird file).
#pragma once
#include <QString>
#include <QTemporaryDir>

namespace testsupport {
class TestFolder {
public:
    /// Creates the folder and makes it the program folder; @p withDatabase copies the shipped database in.
    explicit TestFolder(bool withDatabase = true);
    ~TestFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString databaseFile() const;
    /// Copies the shipped database into the folder (again), replacing what is there.
    void copyDatabase();
    /// Writes @p content as the settings file (raw bytes, as given).
    void writeSettings(const QByteArray& content);
    QByteArray readSettings() const;

private:
    QTemporaryDir m_dir;
};

/// Path of the database file exactly as shipped.
QString pristineDatabase();
} // namespace testsupport
