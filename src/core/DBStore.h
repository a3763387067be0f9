#pragma once

#include "core/DBStatement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct sqlite3;

// One data table of a store: how it is made, and what is logged when making
// it fails.
struct DBTableDefinition
{
    QString createStatement; // "CREATE TABLE IF NOT EXISTS ..."
    QString failureText;     // empty: "(1) Failed to create <store> database."
};

// What a store is: its file, version, tables and texts. The texts left empty
// are made from `storeName` the way every store words them.
struct DBStoreDefinition
{
    enum class VersionRule {
        None,     // the version is written at creation and never compared
        Recreate, // another version: the file is deleted and made anew
        Convert,  // another version: convertDBFromVersion() is asked
    };

    QString className; // the store's class, for console lines ("DBNewsgroups")
    QString storeName; // as the texts name it ("Newsgroups")
    // What the store holds in the user's words, the start of a sentence
    // ("The newsgroup list"); empty: "The store <file name>".
    QString description;
    QString databaseFilename;
    long dbversion = 100;
    QList<DBTableDefinition> tables;
    VersionRule versionRule = VersionRule::None;
    // Kept with a write-ahead log ("<file>-wal" beside it while the program
    // runs) at the normal sync level, for a store written again and again
    // while the program runs: a write then answers without waiting for the
    // disk to flush. See DBStore::Commit.
    bool writeAheadLog = false;

    QString notFoundText;     // "<store> Database not found. Creating a new one."
    QString openFailedText;   // "Failed to open/create <store> database."
    QString infoFailedText;   // "(2) Failed to create <store> info database."
    QString incompatibleText; // "<store> database is not compatible with app version."
    // Console line of the Recreate rule: method, file name, found and
    // required version.
    QString oldVersionFormat; // "%s Old database version detected: ..."
};

// Rows for one table of a write. `bindRow` binds row `row` (0-based) in
// column order and answers false when the record cannot be written, which
// fails the whole write.
struct DBTableWrite
{
    QString table;     // emptied first when the write replaces the content
    QString statement; // "INSERT INTO t (a,b) VALUES (?,?)" (or an UPDATE)
    qsizetype rowCount = 0;
    std::function<bool(DBStatement& statement, qsizetype row)> bindRow;

    // A write of ready-made rows, each bound with DBStatement::bindValues.
    static DBTableWrite fromRows(const QString& table, const QString& statement,
                                 const QList<QVariantList>& rows);
};

// The shape every store shares: one SQLite file in the folder "db" of the
// application-support folder, a dbinfo table with the version the file was
// made with, and a connection opened for each operation and closed at its
// end (closed is the resting state).
//
// Reads answer rows of strings, an SQL NULL giving "". Writes run in one
// transaction each: a write that replaces a table's content deletes and
// inserts inside the same transaction, and any failure rolls the whole of it
// back, so the file always holds either the old or the new content, also
// after a crash or a full disk in the middle. Writes answer whether they
// were stored.
//
// A store derives from this class, passes its definition, calls startDB()
// in its constructor (and checkVersion() where it checks its version) and
// adds its own loaders and writers on top of dbQuery(), loadObjects() and
// writeTables(). A store object is used by one thread at a time; writes of
// one file from several objects take turns (DBWriteGate).
class DBStore
{
public:
    using VersionRule = DBStoreDefinition::VersionRule;
    enum class WriteMode {
        Append,  // the rows are added to what the tables hold
        Replace, // the tables are emptied (numbering reset) and the rows written
        // The tables are dropped and made anew from the store's definition,
        // the version row set to dbversion(), and the rows written: how a
        // conversion brings a file of an older layout to the current one
        // without ever leaving it without its rows.
        Rebuild,
    };

    // How far a write goes before it answers, for a store kept with a
    // write-ahead log; a store with a rollback journal syncs every write and
    // vacuums after every replace, whatever is asked.
    enum class Commit {
        // Committed: it survives a killed program. A power cut may undo the
        // last writes, never leaving the file half-written.
        Committed,
        // On the disk before the answer, surviving a power cut too: for a
        // step that is about to delete files an older write still names.
        Synced,
        // Synced, the file vacuumed after a replace and the log folded back
        // into it: the last write, at quit.
        Final,
    };

    virtual ~DBStore();
    DBStore(const DBStore&) = delete;
    DBStore& operator=(const DBStore&) = delete;

    // "%@/db" of "appSupportPath", where the stores keep their files; empty
    // without that setting.
    static QString storesFolder();

    sqlite3* db() const { return db_; }
    long dbversion() const { return def_.dbversion; }
    QString databasePath() const { return databasePath_; }
    QString databaseFilename() const { return def_.databaseFilename; }
    const DBStoreDefinition& definition() const { return def_; }

    // Makes sure the folder and the file (with its tables and version row)
    // exist; leaves the connection closed.
    void startDB();
    // YES at once when a connection is open; otherwise opens `path`. The
    // first open of a file in a run checks that it can be read: a damaged
    // file is moved aside (see DBFileCheck), a new one made in its place,
    // and the user told once.
    bool openDatabase(const QString& path);
    void closeDatabase();

    // Every row of one statement without parameters; empty when the file
    // cannot be opened or the statement fails.
    QList<QStringList> dbQuery(const QString& sql);
    // Why the last query found the file there but could not open or read it,
    // in the user's words ("access to it is denied"); empty when it ran, or
    // when there is no file (nothing was stored yet).
    QString readFailure() const { return readFailure_; }
    // After a query that found the file there but could not read it: tells
    // the user so (once the event loop runs), in plain words (the store, the
    // reason, where it is), followed by `consequence`, what becomes of the
    // file and of this run's changes; and logs it.
    void tellReadFailure(const QString& consequence) const;
    // The plain words of tellReadFailure(), the failure put as `unreadable`
    // ("could not be read", or "cannot be read" for a store that stays
    // unused until it can be), for a caller that tells the user itself.
    QString readFailureText(const QString& unreadable, const QString& consequence) const;
    // The log line of readFailure().
    void logReadFailure() const;
    // The rows one by one, until `onRow` answers false. Answers whether the
    // statement ran (to its end or to where `onRow` stopped it).
    bool dbQuery(const QString& sql, const std::function<bool(const QStringList& row)>& onRow);

    // The records of `sql` converted by `dbToObj`, up to the first row that
    // gives none: the records before it are kept, the rest is not read.
    template <typename T>
    QList<T> loadObjects(const QString& sql,
                         const std::function<std::optional<T>(const QStringList&)>& dbToObj)
    {
        QList<T> out;
        dbQuery(sql, [&](const QStringList& row) {
            std::optional<T> obj = dbToObj(row);
            if (!obj) return false;
            out.append(std::move(*obj));
            return true;
        });
        return out;
    }
    // For dbToObj: whether `row` has `columns` columns; a row of another
    // count logs the store's incompatibility text at level 3.
    bool rowHasColumns(const QStringList& row, int columns) const;

    // One transaction over all `writes`; see WriteMode and Commit. A
    // replace or a rebuild ends with optimizeDatabase(), in a store kept
    // with a write-ahead log only when the write is Final. Every failure
    // (open, statement, a refused row, the commit) is logged, rolls
    // everything back and answers false.
    [[nodiscard]] bool writeTables(const QList<DBTableWrite>& writes, WriteMode mode, Commit commit = Commit::Final);
    [[nodiscard]] bool writeTable(const DBTableWrite& write, WriteMode mode, Commit commit = Commit::Final)
    {
        return writeTables({write}, mode, commit);
    }

    // Copies what the write-ahead log holds into the file once the log has
    // grown to `minLogBytes`, so that it is used again from its start
    // rather than growing with every write. Waits for the disk (twice), so
    // it runs away from any step that waits for a write; never blocks a
    // write running at the same time on another connection. Answers false
    // when it ran and failed.
    // Once every frame is copied, the log is begun again here (see
    // startLogAgain()), so that the next write waits for no disk either;
    // unless a write runs, which begins it itself. A write that comes while
    // the log is begun again waits for that (see DBWriteGate).
    bool checkpoint(qint64 minLogBytes);
    // Makes the file (see startDB()) and, in a store kept with a log, begins
    // the log, so that the next write waits for no disk: the waits a first
    // write would have, done ahead of it, on the caller's thread.
    void prepareForWrites();
    // Brings every committed write to the disk by folding the whole log back
    // (which syncs the log, then the file) and answers whether a power cut
    // can no longer undo any of them: false when a frame stayed in the log or
    // the store could not be opened. A store without a log syncs every write.
    [[nodiscard]] bool sync();
    // The size of the write-ahead log beside the file; 0 when there is none.
    qint64 logBytes() const;

    // Empties `tables` in one transaction and restarts their numbering at 1,
    // then optimizeDatabase(). Answers whether the tables were emptied.
    [[nodiscard]] bool clearTables(const QStringList& tables);

    // "VACUUM;".
    void optimizeDatabase();

    // Compares the version in dbinfo with dbversion() and applies the
    // store's rule. No row in dbinfo means the file is current.
    void checkVersion();

    // Removes the store's file; answers whether it was removed.
    [[nodiscard]] bool deleteDBFromDisk();

protected:
    explicit DBStore(DBStoreDefinition definition);

    // The folder of the file: "%@/db" of "appSupportPath" unless a store
    // keeps its file elsewhere.
    virtual QString databaseFolder() const;
    // Convert rule: bring the file from `oldVersion` to dbversion().
    virtual bool convertDBFromVersion(long oldVersion);
    // Called after every successful open, for per-connection settings.
    virtual void connectionOpened(sqlite3* db);

    // Runs one statement on the open connection; logs a failure at level 3
    // unless `quietError` is the message.
    bool execute(const QString& sql, const QString& quietError = QString());

private:
    // Opens for one operation; closes at the end only what it opened.
    class Session;

    // startDB()'s new file, made under a temporary name and put in place.
    void makeFile();
    // Before a file is made where one was: nothing of the old one stays.
    void forgetRemovedFile();
    bool resetSequence(const QString& table);
    bool rebuildTables(const QList<DBTableWrite>& writes);
    bool writeOnce(const QList<DBTableWrite>& writes, WriteMode mode, Commit commit);
    // Turns the open connection to the log this store is kept with.
    void useWriteAheadLog(const QString& path);
    bool setSynchronous(const char* level);
    // What a passive checkpoint of the log did on the open connection.
    struct LogFold {
        int logFrames = -1;
        bool complete = false; // every frame of the log is in the file
        bool failed = false;   // logged and noted; busy is no failure
    };
    LogFold foldLogBack(const char* step);
    // On the open connection, right after a checkpoint copied every frame.
    void startLogAgain();
    bool queryOnce(const QString& sql, const std::function<bool(const QStringList& row)>& onRow);
    bool rollbackAndFail();
    sqlite3* openHandle(const QString& path);
    // Moves the damaged file at `path` aside and puts a new one in its place;
    // answers whether the new one is there.
    bool replaceDamagedFile(const QString& path, const QString& reason);
    // A failed statement: its code is kept for the report of a store that
    // cannot be written; a code that says the file is damaged has the file
    // checked again at the next open.
    void noteFailure(int code);
    // After a failed query: why the file could not be read, or nothing.
    QString describeReadFailure() const;
    // After a failed write: a file, folder or disk that refuses writes (a
    // read-only file or folder, a lock held by another program, a full disk)
    // is told to the user once in the run, in plain words: which store, and
    // that changes to it will not be kept. Nothing is done to the file.
    // `writesOnly`: report only codes that a read never gives.
    void reportIfUnwritable(bool writesOnly = false);
    void writeConsole(const QString& text) const;
    QString methodName(const char* method) const;

    DBStoreDefinition def_;
    QStringList tableNames_;
    sqlite3* db_ = nullptr;
    QString databasePath_;
    bool damageSeen_ = false;
    bool setAside_ = false; // a damaged file was moved aside in this query
    int lastFailure_ = 0; // SQLite's code of the last failure, 0 for none
    // The system's error behind that failure, where it has one (see
    // reasonInWords in the source); set with every failure.
    int lastSystemError_ = 0;
    QString readFailure_;  // see readFailure()
    // The open connection writes through a write-ahead log.
    bool walActive_ = false;
    QString openPath_; // of the open connection
};
