#include "core/DBStore.h"

#include "core/DBFileCheck.h"
#include "core/DBLogKeeper.h"
#include "core/DBWriteGate.h"
#include "core/DialogBoxes.h"
#include "core/FileOperations.h"
#include "core/Logger.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kNoSequenceTable = QStringLiteral("no such table: sqlite_sequence");

// Whether this process may `mode` (R_OK, W_OK) the path, as its opens are
// judged: by its effective user and capabilities (access() would judge by the
// real user's).
bool mayAccess(const QString& path, int mode)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

void removeQuietly(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// Files SQLite keeps beside a database. A journal left by a crash would be
// played back into a new file of the same name and corrupt it, so they go
// with the file.
const char* const kSideFiles[] = {"-journal", "-wal", "-shm"};

// What the write-ahead log is cut back to when it is used again from its
// start: a save of a large queue leaves a log as large as the store, which
// need not stay on the disk between saves.
constexpr qint64 kLogSizeLimit = qint64(32) << 20;
// How long a statement waits for another program that holds the file (this
// program's own writers wait for each other at the DBWriteGate).
constexpr int kBusyTimeoutMs = 1000;

// Codes of a write refused by the file, its folder or its disk, not by
// what was written: the file is fine and will take writes again once the
// cause is gone.
bool isUnwritable(int code, bool writesOnly)
{
    switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_FULL:
        return true;
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_PERM:
        return !writesOnly;
    default:
        return false;
    }
}

// Why a write or a read was refused, in the user's words. `systemError`:
// the error of the system call behind an I/O failure or a refused open,
// where SQLite kept one (0 otherwise).
QString reasonInWords(int code, int systemError = 0)
{
    // A full disk shows as an I/O failure where SQLite does not expect one
    // (the index of a write-ahead log made while the file is read).
    if (systemError == ENOSPC || systemError == EDQUOT) return QStringLiteral("the disk is full");
    const QString systemWords = systemError ? FileOperations::errnoText(systemError) : QString();
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return QStringLiteral("it is damaged");
    case SQLITE_READONLY:
        return QStringLiteral("it is read-only");
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("another program holds it locked");
    case SQLITE_PERM:
        return QStringLiteral("access to it is denied");
    case SQLITE_CANTOPEN:
        return systemWords.isEmpty() ? QStringLiteral("it cannot be opened")
                                     : sformat(u"it cannot be opened (%@)", systemWords);
    default:
        return systemWords.isEmpty() ? QStringLiteral("the disk reports an error")
                                     : sformat(u"the disk reports an error (%@)", systemWords);
    }
}

// The error of the system call behind the failure `code` of `handle`, for
// the failures whose cause it is (I/O and open failures); 0 otherwise.
int systemErrorOf(sqlite3* handle, int code)
{
    const int primary = code & 0xff;
    if (!handle || (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN)) return 0;
    return sqlite3_system_errno(handle);
}

// The stores and folders the user has been told of in this run, from every
// thread.
bool firstUnwritableNotice(const QString& key)
{
    static QMutex mutex;
    static QSet<QString> told;
    QMutexLocker locker(&mutex);
    if (told.contains(key)) return false;
    told.insert(key);
    return true;
}

} // namespace

// Opens the connection for one operation unless one is open already, and
// closes at the end only what it opened, so that a store's own operation may
// call the others inside it.
class DBStore::Session
{
public:
    explicit Session(DBStore& store) : store_(store)
    {
        if (store_.db_) {
            ok_ = true;
            return;
        }
        store_.startDB();
        ok_ = opened_ = store_.openDatabase(store_.databasePath_);
    }
    ~Session()
    {
        if (opened_) store_.closeDatabase();
    }
    bool ok() const { return ok_; }

private:
    DBStore& store_;
    bool ok_ = false;
    bool opened_ = false;
};

DBTableWrite DBTableWrite::fromRows(const QString& table, const QString& statement,
                                    const QList<QVariantList>& rows)
{
    DBTableWrite w;
    w.table = table;
    w.statement = statement;
    w.rowCount = rows.size();
    w.bindRow = [rows](DBStatement& st, qsizetype row) {
        st.bindValues(rows[row]);
        return true;
    };
    return w;
}

DBStore::DBStore(DBStoreDefinition definition) : def_(std::move(definition))
{
    const QString& name = def_.storeName;
    if (def_.notFoundText.isEmpty())
        def_.notFoundText = name + QStringLiteral(" Database not found. Creating a new one.");
    if (def_.openFailedText.isEmpty())
        def_.openFailedText = QStringLiteral("Failed to open/create ") + name + QStringLiteral(" database.");
    if (def_.infoFailedText.isEmpty())
        def_.infoFailedText =
            QStringLiteral("(2) Failed to create ") + name + QStringLiteral(" info database.");
    if (def_.incompatibleText.isEmpty())
        def_.incompatibleText = name + QStringLiteral(" database is not compatible with app version.");
    if (def_.oldVersionFormat.isEmpty())
        def_.oldVersionFormat = QStringLiteral(
            "%s Old database version detected: %@ (current:v%ld) (required:v%ld). Removing old database.");
    if (def_.description.isEmpty()) def_.description = QStringLiteral("The store ") + def_.databaseFilename;
    for (DBTableDefinition& t : def_.tables) {
        if (t.failureText.isEmpty())
            t.failureText = QStringLiteral("(1) Failed to create ") + name + QStringLiteral(" database.");
        tableNames_.append(DBFileCheck::tableNameOf(t.createStatement));
    }
}

DBStore::~DBStore()
{
    closeDatabase();
}

QString DBStore::storesFolder()
{
    const QString support = UserDefaults::standard().stringForKey(QStringLiteral("appSupportPath"));
    if (support.isEmpty()) return QString();
    return sformat(u"%@/db", support);
}

QString DBStore::databaseFolder() const
{
    return storesFolder();
}

bool DBStore::convertDBFromVersion(long)
{
    return false;
}

void DBStore::connectionOpened(sqlite3*)
{}

void DBStore::startDB()
{
    const QString folder = databaseFolder();
    if (folder.isEmpty()) {
        BLOG(3, "No folder for the %@ database: appSupportPath is empty.", def_.storeName);
        databasePath_.clear();
        return;
    }
    if (!FileOperations::entryExists(folder)) {
        std::error_code ec;
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), ec);
        if (ec) {
            BLOG_OBJECT(3, QString::fromLocal8Bit(ec.message().c_str()));
            const QString title = QStringLiteral("Unable to create folder:");
            if (Dispatch::isMainThread())
                DialogBoxes::alertBoxDefault(title, folder);
            else
                DialogBoxes::alertBoxDefaultAsync(title, folder);
        }
    }
    databasePath_ = folder + QLatin1Char('/') + def_.databaseFilename;
    if (FileOperations::entryExists(databasePath_) || db_) return;
    // Two threads may find one file missing at once (the index of a folder
    // made ahead of its first save while that save runs): the second one
    // must find the first one's file, not put a new empty one in its place.
    static QMutex making;
    QMutexLocker locker(&making);
    if (FileOperations::entryExists(databasePath_)) return;
    BLOG(2, "%@", def_.notFoundText);
    forgetRemovedFile();
    makeFile();
}

void DBStore::forgetRemovedFile()
{
    // A file removed while the program runs leaves its log and the log's
    // index beside it, and this program's idle connection to it: the new
    // file would read the removed rows back from them.
    DBLogKeeper::release(databasePath_);
    for (const char* side : kSideFiles)
        removeQuietly(databasePath_ + QLatin1String(side));
}

void DBStore::makeFile()
{
    // The file is made under a temporary name and put in place whole, so a
    // crash or a full disk never leaves a file without its tables, which
    // would never be completed afterwards.
    const QString temp = databasePath_ + QStringLiteral(".new");
    removeQuietly(temp);
    for (const char* side : kSideFiles)
        removeQuietly(temp + QLatin1String(side));

    sqlite3* handle = nullptr;
    const QByteArray tempName = QFile::encodeName(temp);
    const int opened =
        sqlite3_open_v2(tempName.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        lastFailure_ = opened;
        lastSystemError_ = systemErrorOf(handle, opened);
        BLOG(3, "%@", def_.openFailedText);
        sqlite3_close_v2(handle);
        removeQuietly(temp);
        return;
    }
    db_ = handle;
    // A store kept with a log is made with it, so that its first use need
    // not turn it over (which waits for the disk). Nothing here waits for
    // the disk but the one sync of the finished file before it is put in
    // place: until then no name points at it.
    // The level comes first: turning the new file over to the log is a
    // write of its own, which would otherwise sync a rollback journal and
    // the folder it is in.
    const bool logged = def_.writeAheadLog && execute(QStringLiteral("PRAGMA synchronous=OFF")) &&
                        execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    bool complete = execute(QStringLiteral("BEGIN TRANSACTION"));
    for (const DBTableDefinition& table : def_.tables) {
        if (!execute(table.createStatement)) {
            BLOG(3, "%@", table.failureText);
            complete = false;
        }
    }
    if (!execute(QStringLiteral("CREATE TABLE IF NOT EXISTS dbinfo (version INTEGER)"))) {
        BLOG(3, "%@", def_.infoFailedText);
        complete = false;
    } else if (!execute(sformat(u"INSERT INTO dbinfo (version) VALUES (%ld);", def_.dbversion))) {
        complete = false;
    }
    complete = complete && execute(QStringLiteral("COMMIT"));
    // The last close folds the log into the file and removes it.
    closeDatabase();
    if (complete && logged) {
        const int fd = ::open(tempName.constData(), O_RDWR | O_CLOEXEC);
        complete = fd >= 0 && ::fdatasync(fd) == 0;
        if (fd >= 0) ::close(fd);
    }

    if (!complete || ::rename(tempName.constData(), QFile::encodeName(databasePath_).constData()) != 0) {
        if (complete) BLOG(3, "%@ :: %@", def_.openFailedText, FileOperations::errnoText(errno));
        removeQuietly(temp);
        for (const char* side : kSideFiles)
            removeQuietly(temp + QLatin1String(side));
        return;
    }
    DBFileCheck::markChecked(databasePath_);
}

bool DBStore::openDatabase(const QString& path)
{
    if (db_) return true;
    if (path.isEmpty() || !FileOperations::entryExists(path)) return false;
    sqlite3* handle = openHandle(path);
    if (!handle) return false;
    if (DBFileCheck::needsCheck(path)) {
        const DBFileCheck::Result check = DBFileCheck::check(handle, path, tableNames_);
        if (check.verdict == DBFileCheck::Verdict::Damaged) {
            sqlite3_close_v2(handle);
            if (!replaceDamagedFile(path, check.reason)) return false;
            handle = openHandle(path);
            if (!handle) return false;
        }
    }
    db_ = handle;
    openPath_ = path;
    if (def_.writeAheadLog) useWriteAheadLog(path);
    connectionOpened(db_);
    return true;
}

void DBStore::useWriteAheadLog(const QString& path)
{
    // The mode is kept in the file: a file written with a rollback journal
    // (an older one) is turned over at its first open here. Where the mode
    // cannot be had (a file system without shared memory) the journal stays,
    // and every write syncs as it always did.
    {
        DBStatement mode(db_, QStringLiteral("PRAGMA journal_mode=WAL"));
        walActive_ = mode.isValid() && mode.step() == SQLITE_ROW &&
                     mode.columnText(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    }
    if (!walActive_) return;
    // A commit then waits for no flush: what it wrote survives a killed
    // program, and a power cut can lose the last commits but never leaves a
    // half-written file.
    setSynchronous("NORMAL");
    // The log is folded back into the file by checkpoint() and at the final
    // write, never inside a write, which would wait for the disk.
    execute(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    execute(sformat(u"PRAGMA journal_size_limit=%lld", (long long)kLogSizeLimit));
    DBLogKeeper::hold(path);
}

bool DBStore::setSynchronous(const char* level)
{
    return execute(QStringLiteral("PRAGMA synchronous=") + QLatin1String(level));
}

sqlite3* DBStore::openHandle(const QString& path)
{
    // A file kept with a write-ahead log cannot even be read in a folder
    // that takes no writes: SQLite makes the log's index beside it. With no
    // log left there (the file holds every write), the file is read as the
    // unchanging file it then is; writes to it fail, and are told as such.
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    const bool frozen = def_.writeAheadLog && !FileOperations::entryExists(path + QStringLiteral("-wal")) &&
                        !mayAccess(folder, W_OK);
    const QByteArray name = frozen ? QUrl::fromLocalFile(path).toEncoded() + "?immutable=1" : QFile::encodeName(path);
    const int flags = frozen ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE;
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        lastFailure_ = rc;
        lastSystemError_ = systemErrorOf(handle, rc);
        BLOG(3, "%@ :: %@", def_.openFailedText,
             QString::fromUtf8(handle ? sqlite3_errmsg(handle) : "out of memory"));
        sqlite3_close_v2(handle);
        return nullptr;
    }
    // Another process (a backup tool, a test reading the store) may hold
    // the file for a moment.
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    // Closed as the last connection to the file, SQLite would fold the log
    // back into it and remove the log: a write's close would wait for the
    // disk, and a damaged file's check would write into it before it is
    // set aside with what belongs to it.
    if (def_.writeAheadLog) sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return handle;
}

bool DBStore::replaceDamagedFile(const QString& path, const QString& reason)
{
    DBLogKeeper::release(path);
    QString error;
    const QString aside = DBFileCheck::setAside(path, &error);
    if (aside.isEmpty()) {
        BLOG(3, "%@ cannot be read (%@) and cannot be moved aside :: %@ :: %@", def_.databaseFilename, reason,
             error, path);
    } else {
        setAside_ = true;
        if (path == databasePath_) startDB();
        BLOG(3, "%@ cannot be read (%@). It was moved to %@ and a new one was made.", def_.databaseFilename,
             reason, aside);
    }
    if (DBFileCheck::firstNotice(path)) {
        const QString title = QStringLiteral("Saved data could not be read");
        const QString what = sformat(u"%@ (%@) could not be read", def_.description, def_.databaseFilename);
        const QString info =
            aside.isEmpty()
                ? sformat(u"%@ and could not be moved aside (%@):\n%@\n\nNothing can be stored in it until the "
                          u"file is moved or removed.",
                          what, error, path)
                : sformat(u"%@, so a new, empty one was made. The damaged file was kept as:\n%@", what, aside);
        // Never a modal window inside a store's operation: the question
        // waits for the event loop, on the main thread.
        DialogBoxes::alertBoxDefaultAsync(title, info);
    }
    if (aside.isEmpty() || !FileOperations::entryExists(path)) return false;
    DBFileCheck::markChecked(path);
    return true;
}

void DBStore::noteFailure(int code)
{
    lastFailure_ = code;
    lastSystemError_ = systemErrorOf(db_, code);
    if (!DBFileCheck::isDamage(code)) return;
    damageSeen_ = true;
    DBFileCheck::forget(databasePath_);
}

void DBStore::reportIfUnwritable(bool writesOnly)
{
    if (!isUnwritable(lastFailure_, writesOnly)) return;
    const QString file = databasePath_.isEmpty() ? databaseFolder() + QLatin1Char('/') + def_.databaseFilename
                                                 : databasePath_;
    const QString folder = file.left(file.lastIndexOf(QLatin1Char('/')));
    const QString title = QStringLiteral("Saved data cannot be stored");
    QString info;
    const bool folderRefuses = !mayAccess(folder, W_OK);
    const QString folderReason = folderRefuses ? FileOperations::errnoText(errno) : QString();
    // The stores' own folder refuses writes for every store in it: it is
    // named once, for all of them. A store kept elsewhere (the index in a
    // download folder) is named on its own.
    if (folderRefuses && QDir::cleanPath(folder) == QDir::cleanPath(storesFolder())) {
        if (!firstUnwritableNotice(folder)) return;
        BLOG(3, "The folder of the saved data cannot be written (%@); changes will not be kept :: %@",
             folderReason, folder);
        info = sformat(u"The folder of the saved data cannot be written (%@):\n%@\n\nChanges to the download "
                       u"queue, the news servers, the statistics and the other saved data will not be kept after "
                       u"the program ends. The files in it are left as they are.",
                       folderReason, folder);
    } else {
        if (!firstUnwritableNotice(file)) return;
        const QString reason = folderRefuses ? sformat(u"its folder cannot be written (%@)", folderReason)
                                             : reasonInWords(lastFailure_, lastSystemError_);
        BLOG(3, "%@ cannot be written (%@); changes to it will not be kept :: %@", def_.databaseFilename,
             folderRefuses ? folderReason : QString::fromUtf8(sqlite3_errstr(lastFailure_)), file);
        info = sformat(u"%@ (%@) cannot be written: %@.\n%@\n\nChanges to it will not be kept after the program "
                       u"ends. The file is left as it is.",
                       def_.description, def_.databaseFilename, reason, file);
    }
    // Never a modal window inside a store's operation: the message waits for
    // the event loop, on the main thread.
    DialogBoxes::alertBoxDefaultAsync(title, info);
}

void DBStore::closeDatabase()
{
    if (!db_) return;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    walActive_ = false;
}

bool DBStore::execute(const QString& sql, const QString& quietError)
{
    if (!db_) return false;
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc == SQLITE_OK) return true;
    const QString message = QString::fromUtf8(error ? error : sqlite3_errstr(rc));
    sqlite3_free(error);
    noteFailure(rc);
    if (message != quietError) BLOG(3, "%@ :: %@", message, sql);
    return false;
}

QList<QStringList> DBStore::dbQuery(const QString& sql)
{
    QList<QStringList> rows;
    dbQuery(sql, [&rows](const QStringList& row) {
        rows.append(row);
        return true;
    });
    return rows;
}

bool DBStore::dbQuery(const QString& sql, const std::function<bool(const QStringList& row)>& onRow)
{
    const bool ownSession = !db_;
    damageSeen_ = false;
    setAside_ = false;
    lastFailure_ = 0;
    const bool ran = queryOnce(sql, onRow);
    if (!ran && ownSession && damageSeen_) {
        // The file was damaged since it was checked: opening it again sets
        // it aside now, so the user hears of it and the next write is kept.
        damageSeen_ = false;
        Session reopen(*this);
    }
    // A file set aside is no file left unread: the user was told where it
    // is, and the new one in its place is empty.
    readFailure_ = ran || setAside_ ? QString() : describeReadFailure();
    // Statements that change the store run here too (deletions).
    if (!ran) reportIfUnwritable(true);
    return ran;
}

QString DBStore::describeReadFailure() const
{
    switch (lastFailure_ & 0xff) {
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        break;
    default:
        return QString();
    }
    const QString file = databasePath_.isEmpty() ? databaseFolder() + QLatin1Char('/') + def_.databaseFilename
                                                 : databasePath_;
    if (!mayAccess(file, R_OK)) {
        if (errno == ENOENT) return QString();
        if (errno == EACCES || errno == EPERM) return reasonInWords(SQLITE_PERM);
        return FileOperations::errnoText(errno);
    }
    return reasonInWords(lastFailure_, lastSystemError_);
}

void DBStore::tellReadFailure(const QString& consequence) const
{
    logReadFailure();
    DialogBoxes::alertBoxDefaultAsync(QStringLiteral("Saved data could not be read"),
                                      readFailureText(QStringLiteral("could not be read"), consequence));
}

QString DBStore::readFailureText(const QString& unreadable, const QString& consequence) const
{
    return sformat(u"%@ (%@) %@: %@.\n%@\n\n%@", def_.description, def_.databaseFilename, unreadable,
                   readFailure_, databasePath_, consequence);
}

void DBStore::logReadFailure() const
{
    BLOG(3, "%@ cannot be read (%@) :: %@", def_.databaseFilename, readFailure_, databasePath_);
}

bool DBStore::queryOnce(const QString& sql, const std::function<bool(const QStringList& row)>& onRow)
{
    Session session(*this);
    if (!session.ok()) return false;
    // Statements that change the file (deletions) wait for this program's
    // other writes of it; reads never do. Let go after the statement ends.
    std::optional<DBWriteGate> gate;
    DBStatement st(db_, sql);
    if (!st.isValid()) {
        // Clearing a table that never had AUTOINCREMENT finds no numbering
        // table; there is nothing to reset then.
        if (st.errorMessage() != kNoSequenceTable) BLOG(3, "%@ :: %@", st.errorMessage(), sql);
        noteFailure(st.errorCode());
        return false;
    }
    if (!st.isReadOnly()) gate.emplace(openPath_);
    for (;;) {
        const int rc = st.step();
        if (rc == SQLITE_DONE) return true;
        if (rc != SQLITE_ROW) {
            BLOG(3, "%@ :: %@", st.errorMessage(), sql);
            noteFailure(rc);
            return false;
        }
        if (!onRow(st.rowTexts())) return true;
    }
}

bool DBStore::rowHasColumns(const QStringList& row, int columns) const
{
    if (row.size() == columns) return true;
    BLOG(3, "%@", def_.incompatibleText);
    return false;
}

bool DBStore::resetSequence(const QString& table)
{
    DBStatement st(db_, QStringLiteral("DELETE FROM sqlite_sequence WHERE name=?"));
    if (!st.isValid()) {
        if (st.errorMessage() == kNoSequenceTable) return true;
        BLOG(3, "%@ :: sqlite_sequence", st.errorMessage());
        return false;
    }
    st.bindText(1, table);
    if (st.step() != SQLITE_DONE) {
        BLOG(3, "%@ :: sqlite_sequence", st.errorMessage());
        return false;
    }
    return true;
}

bool DBStore::rollbackAndFail()
{
    if (db_ && !sqlite3_get_autocommit(db_)) execute(QStringLiteral("ROLLBACK"));
    return false;
}

bool DBStore::writeTables(const QList<DBTableWrite>& writes, WriteMode mode, Commit commit)
{
    const bool ownSession = !db_;
    damageSeen_ = false;
    lastFailure_ = 0;
    if (writeOnce(writes, mode, commit)) return true;
    // The file was damaged since it was checked: the next open moves it
    // aside and makes a new one, and what was to be stored is stored there
    // rather than lost.
    if (ownSession && damageSeen_) {
        damageSeen_ = false;
        if (writeOnce(writes, mode, commit)) return true;
    }
    reportIfUnwritable();
    return false;
}

bool DBStore::writeOnce(const QList<DBTableWrite>& writes, WriteMode mode, Commit commit)
{
    Session session(*this);
    if (!session.ok()) {
        BLOG(3, "%@", def_.openFailedText);
        return false;
    }
    const DBWriteGate gate(openPath_);
    // Through a write-ahead log, a commit waits for the disk only when asked
    // to; the connection goes back to the normal level however the write
    // ends.
    struct SyncLevel
    {
        DBStore& store;
        bool raised;
        ~SyncLevel()
        {
            if (raised && store.db_) store.setSynchronous("NORMAL");
        }
    } level{*this, walActive_ && commit != Commit::Committed};
    if (level.raised && !setSynchronous("FULL")) return false;
    {
        if (!execute(QStringLiteral("BEGIN TRANSACTION"))) return false;
        if (mode == WriteMode::Replace) {
            for (const DBTableWrite& w : writes) {
                if (!execute(sformat(u"DELETE FROM %@;", w.table)) || !resetSequence(w.table))
                    return rollbackAndFail();
            }
        } else if (mode == WriteMode::Rebuild && !rebuildTables(writes)) {
            return rollbackAndFail();
        }
        for (const DBTableWrite& w : writes) {
            DBStatement st(db_, w.statement);
            if (!st.isValid()) {
                BLOG(3, "%@ :: %@", st.errorMessage(), w.statement);
                noteFailure(st.errorCode());
                return rollbackAndFail();
            }
            for (qsizetype row = 0; row < w.rowCount; ++row) {
                const bool bound = !w.bindRow || w.bindRow(st, row);
                if (!bound || st.step() != SQLITE_DONE) {
                    BLOG(3, "Commit Failed!");
                    BLOG(3, "%@ (row %ld of %ld in %@)",
                         bound ? st.errorMessage() : QStringLiteral("unusable record"), long(row + 1),
                         long(w.rowCount), w.table);
                    if (bound) noteFailure(st.errorCode());
                    return rollbackAndFail();
                }
                st.clearAndReset();
            }
        }
        if (!execute(QStringLiteral("COMMIT"))) return rollbackAndFail();
        execute(QStringLiteral("PRAGMA shrink_memory"));
    }
    // A vacuum rewrites the whole file and waits for the disk: with a log,
    // only the final write of a run makes one.
    const bool final = !walActive_ || commit == Commit::Final;
    if (mode != WriteMode::Append && final) optimizeDatabase();
    if (walActive_ && commit == Commit::Final) {
        // The file is left whole on its own: the log folded back, and the
        // close removes it.
        execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        DBLogKeeper::release(openPath_);
    }
    return true;
}

qint64 DBStore::logBytes() const
{
    if (databasePath_.isEmpty()) return 0;
    struct stat info{};
    if (::stat(QFile::encodeName(databasePath_ + QStringLiteral("-wal")).constData(), &info) != 0) return 0;
    return qint64(info.st_size);
}

bool DBStore::checkpoint(qint64 minLogBytes)
{
    if (!def_.writeAheadLog || logBytes() < std::max<qint64>(minLogBytes, 1)) return true;
    Session session(*this);
    if (!session.ok()) return false;
    if (!walActive_) return true;
    const LogFold fold = foldLogBack("checkpoint");
    if (fold.failed) return false;
    if (fold.complete && fold.logFrames > 0) startLogAgain();
    return true;
}

DBStore::LogFold DBStore::foldLogBack(const char* step)
{
    // Passive: frames a write adds meanwhile stay for the next one, and a
    // write running on another connection is never waited for (busy).
    LogFold fold;
    int copiedFrames = -1;
    const int rc =
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &fold.logFrames, &copiedFrames);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        BLOG(3, "%@ :: %s of %@", QString::fromUtf8(sqlite3_errmsg(db_)), step, def_.databaseFilename);
        noteFailure(rc);
        fold.failed = true;
    }
    fold.complete = rc == SQLITE_OK && fold.logFrames >= 0 && copiedFrames == fold.logFrames;
    return fold;
}

void DBStore::startLogAgain()
{
    // The first write into a log folded back whole starts it again from its
    // start, and syncs the log's new header before any frame follows it:
    // left to the next write, that write would wait for the disk (twice on
    // a connection of its own: the header, then the folder the log is in).
    // Writing the file's user version as it is starts the log here instead,
    // on the checkpoint's thread; the writes after it only add frames. The
    // file's content does not change.
    // A write of this program running meanwhile begins the log itself: this
    // one then stands aside. One that comes while this one runs waits for
    // it at the gate (the sync of the header may take long on a busy disk),
    // rather than failing at SQLite's lock.
    const QString version = dbQuery(QStringLiteral("PRAGMA user_version")).value(0).value(0);
    bool ok = false;
    const long number = version.toLong(&ok);
    if (!ok) return;
    const DBWriteGate gate(openPath_, DBWriteGate::Wait::IfFree);
    if (!gate.isHeld()) return;
    // Nor does it wait for another program writing the file.
    sqlite3_busy_timeout(db_, 0);
    execute(sformat(u"PRAGMA user_version=%ld", number), QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY)));
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

void DBStore::prepareForWrites()
{
    if (!def_.writeAheadLog) return;
    Session session(*this);
    if (session.ok() && walActive_ && logBytes() == 0) startLogAgain();
}

bool DBStore::sync()
{
    if (!def_.writeAheadLog || logBytes() == 0) return true;
    Session session(*this);
    if (!session.ok()) return false;
    if (!walActive_) return true;
    // Every frame copied: the log was synced before, the file after.
    const LogFold fold = foldLogBack("sync");
    return !fold.failed && fold.complete;
}

bool DBStore::rebuildTables(const QList<DBTableWrite>& writes)
{
    for (const DBTableWrite& w : writes) {
        if (!execute(sformat(u"DROP TABLE IF EXISTS %@;", w.table)) || !resetSequence(w.table)) return false;
    }
    for (const DBTableDefinition& table : def_.tables) {
        if (!execute(table.createStatement)) return false;
    }
    return execute(QStringLiteral("CREATE TABLE IF NOT EXISTS dbinfo (version INTEGER)")) &&
           execute(QStringLiteral("DELETE FROM dbinfo")) &&
           execute(sformat(u"INSERT INTO dbinfo (version) VALUES (%ld);", def_.dbversion));
}

bool DBStore::clearTables(const QStringList& tables)
{
    lastFailure_ = 0;
    const bool cleared = [&] {
        Session session(*this);
        if (!session.ok()) return false;
        const DBWriteGate gate(openPath_);
        if (!execute(QStringLiteral("BEGIN TRANSACTION"))) return false;
        for (const QString& table : tables) {
            if (!execute(sformat(u"DELETE FROM %@;", table)) || !resetSequence(table))
                return rollbackAndFail();
        }
        return execute(QStringLiteral("COMMIT")) || rollbackAndFail();
    }();
    if (!cleared) {
        reportIfUnwritable();
        return false;
    }
    optimizeDatabase();
    return true;
}

void DBStore::optimizeDatabase()
{
    lastFailure_ = 0;
    Session session(*this);
    if (!session.ok()) return;
    const DBWriteGate gate(openPath_);
    if (!execute(QStringLiteral("VACUUM;"))) reportIfUnwritable(true);
}

QString DBStore::methodName(const char* method) const
{
    return sformat(u"[%@ %s]", def_.className, method);
}

void DBStore::writeConsole(const QString& text) const
{
    Logger::shared()->writeToConsole(text + QLatin1Char('\n'));
}

void DBStore::checkVersion()
{
    if (def_.versionRule == VersionRule::None) return;
    const QList<QStringList> rows = dbQuery(QStringLiteral("SELECT version FROM dbinfo"));
    if (rows.isEmpty()) return;
    const QString text = rows.first().value(0);
    bool readable = false;
    long found = text.toLong(&readable);
    if (readable && found == def_.dbversion) return;
    if (!readable) {
        // Only a version that was read and differs may cost the user the
        // file: an unreadable one says nothing about the rows.
        writeConsole(sformat(u"%@ Unreadable database version: \"%@\"; the file is kept.",
                             methodName("checkVersion"), text));
        return;
    }

    const long required = def_.dbversion;
    const QString& file = def_.databaseFilename;
    if (def_.versionRule == VersionRule::Recreate) {
        writeConsole(sformat(def_.oldVersionFormat, methodName("checkVersion"), file, found, required));
        // A file that cannot be removed (deleteDBFromDisk logged why) is
        // kept as it is, and startDB() leaves it: the store reads it as it
        // found it, which loses nothing the removal would have kept.
        (void)deleteDBFromDisk();
        startDB();
        return;
    }

    writeConsole(sformat(u"%s Converting database: %@ from v%ld to v%ld", methodName("checkVersion"), file,
                         found, required));
    BLOG(1, "Converting database: %@ from v%ld to v%ld", file, found, required);
    if (convertDBFromVersion(found)) {
        BLOG(1, "%@ successfully coverted from v%ld to v%ld", file, found, required);
        writeConsole(methodName("checkVersion") + QLatin1Char(' ') +
                     sformat(u"%@ successfully coverted from v%ld to v%ld", file, found, required));
    } else {
        BLOG(1, "Error while converting: %@ from v%ld to v%ld", file, found, required);
        writeConsole(methodName("checkVersion") + QLatin1Char(' ') +
                     sformat(u"Error while converting: %@ from v%ld to v%ld", file, found, required));
    }
}

bool DBStore::deleteDBFromDisk()
{
    closeDatabase();
    const QString folder = databaseFolder();
    const QString path = databasePath_.isEmpty() && !folder.isEmpty()
                             ? folder + QLatin1Char('/') + def_.databaseFilename
                             : databasePath_;
    if (path.isEmpty()) {
        BLOG(3, "No %@ database to remove: appSupportPath is empty.", def_.storeName);
        return false;
    }
    DBLogKeeper::release(path);
    const bool removed = ::unlink(QFile::encodeName(path).constData()) == 0;
    if (removed)
        BLOG(1, "Removed database :: %@", path);
    else
        BLOG(3, "%@ :: %@", FileOperations::errnoText(errno), path);
    for (const char* side : kSideFiles)
        removeQuietly(path + QLatin1String(side));
    return removed;
}
