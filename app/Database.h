// The local Firebird database: one connection, one transaction, statements with named parameters.
// Every database step of every subsystem goes through DbStep: commit an open transaction, start a
// new one, run one statement with its parameters bound, commit. Typed or received text is only ever
// a parameter, never part of the statement text.
#pragma once
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <vector>

inline constexpr const char* kDatabaseFileName = "PATIENTWWW_2.FDB";

/// A failed database statement; what() is the driver's error text.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using DbParams = QList<QPair<QString, QVariant>>;

class TDatabase {
public:
    /// The program's one connection.
    static TDatabase& instance();

    /// Full path of the database file in the program folder.
    static QString defaultFileName();
    /// The folder the embedded engine keeps its lock files in for @p fileName: beside the database, so
    /// that every user of one database file shares one, whoever started first.
    static QString lockFolderFor(const QString& fileName);
    /// Makes the engine of this process lock in lockFolderFor(@p fileName), an inherited choice
    /// overridden, creates that folder when missing, and fits it and the engine's files in it (where
    /// this user may) to the database's current rights: usable by everyone who may write the database
    /// (its owner; its group, which the folder then passes on to the lock files; everyone). The engine
    /// takes its lock folder once, at the process's first open; this sets the environment, so call it
    /// before any thread starts. False, with the engine's default kept, when the folder can be neither
    /// found nor made, or when a link or anything but a folder stands in its place (changed in nothing;
    /// open() then refuses the file). What stands at an engine name there and is not a plain file of one
    /// name is removed, as before each open.
    static bool useLockFolderFor(const QString& fileName);
    /// Whether this user may take locks in the lock folder of @p fileName (true when there is none).
    static bool lockFolderUsable(const QString& fileName);
    /// What a failed connection names as its cause: the lock folder when it refuses this user, else
    /// the database file.
    static QString notConnectedName(const QString& fileName);

    /// Closes, sets the parameters (user sysdba, the installation's password, lc_ctype UNICODE_FSS),
    /// resets the file's attributes and opens, whatever the locale's character set. False with @p error
    /// set when it does not connect, and without trying when a link or anything but a folder stands in
    /// the place of its lock folder. Before the engine's open, whatever stands at one of the engine's
    /// names in the lock folder and is not a plain file of one name is removed (refused when it stays),
    /// and the disk must have room for the files the engine maps there; after it, those files get all
    /// their room, and every step checks they still have it (a full disk is then a DbError).
    bool open(const QString& fileName, QString* error = nullptr);
    void close();
    bool connected() const;
    QString fileName() const { return m_fileName; }
    QSqlDatabase connection() const;

    /// Runs one statement (INSERT, UPDATE, DELETE, DDL) as one step. Throws DbError.
    void exec(const QString& sql, const DbParams& params = {});
    /// Runs one SELECT as one step and returns every row read. Throws DbError.
    QList<QSqlRecord> select(const QString& sql, const DbParams& params = {});
    /// First column of the first row, or an invalid value when there is no row. Throws DbError.
    QVariant scalar(const QString& sql, const DbParams& params = {});
    /// Opens @p sql and closes it again; false when it fails to open (a missing table or column).
    bool probe(const QString& sql);

    /// Pieces of the pattern for steps that keep one statement open while others run
    /// in the same transaction (tree and filter loops).
    void beginStep();   // commit an open transaction, start a new one
    void commitStep();  // commit the transaction when active
    void rollbackStep();
    bool inTransaction() const { return m_inTransaction; }
    /// A statement bound to the connection, prepared with @p sql and @p params. Throws DbError.
    QSqlQuery prepared(const QString& sql, const DbParams& params);

    /// Test seam: sees the text of every statement before it is prepared (the end-to-end test stops the
    /// process in the middle of a step with it).
    std::function<void(const QString& sql)> onStatement;

private:
    TDatabase() = default;
    /// Before the engine's open: removes what at the engine's names in the lock folder would lead it
    /// elsewhere and checks the disk has room for the files it maps there. Empty, or why the open is refused.
    static QString prepareEngineFiles(const QString& fileName);
    /// After the engine's open: keeps its files in the lock folder open and gives them all their room.
    /// False when the disk has none.
    bool holdEngineFiles(const QString& fileName);
    void releaseEngineFiles();
    /// Before work is handed to the engine: room for what its files have grown to. Throws DbError.
    void keepEngineRoom();
    QString m_fileName;
    bool m_inTransaction = false;
    std::vector<int> m_engineFiles;
};

/// Shorthand for the program's connection.
inline TDatabase& Db() { return TDatabase::instance(); }
