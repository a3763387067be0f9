// A store kept with a write-ahead log: its writes wait for the disk only as
// far as the caller asks, survive a killed program either way, fold the log
// back into the file off the writes' path, and open files written with a
// rollback journal as before.
#include "core/DBStore.h"
#include "core/DBWriteGate.h"

#include "support/EventLoop.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/SyncCountingVfs.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Commit = DBStore::Commit;

class LoggedStore : public DBStore
{
public:
    explicit LoggedStore(const QString& file = QStringLiteral("logged.db")) : DBStore(definition(file))
    {
        startDB();
    }

    static DBStoreDefinition definition(const QString& file)
    {
        DBStoreDefinition d;
        d.className = QStringLiteral("LoggedStore");
        d.storeName = QStringLiteral("Logged");
        d.databaseFilename = file;
        d.tables = {{QStringLiteral("CREATE TABLE IF NOT EXISTS rows (ID INTEGER PRIMARY KEY, value TEXT)"), {}}};
        d.writeAheadLog = true;
        return d;
    }

    bool save(const QStringList& values, Commit commit, std::function<void(qsizetype)> onRow = {})
    {
        DBTableWrite w;
        w.table = QStringLiteral("rows");
        w.statement = QStringLiteral("INSERT INTO rows (value) VALUES (?)");
        w.rowCount = values.size();
        w.bindRow = [&](DBStatement& st, qsizetype row) {
            if (onRow) onRow(row);
            st.bindText(1, values[row]);
            return true;
        };
        return writeTable(w, WriteMode::Replace, commit);
    }

    QStringList load()
    {
        QStringList out;
        for (const QStringList& row : dbQuery(QStringLiteral("SELECT value FROM rows ORDER BY ID")))
            out << row.value(0);
        return out;
    }
    QString pragma(const char* name) { return dbQuery(QStringLiteral("PRAGMA ") + QLatin1String(name)).value(0).value(0); }
};

QStringList values(int count, const QString& prefix, int bytes = 40)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << prefix + QString::number(i) + QString(bytes, QLatin1Char('v'));
    return out;
}

// The rows of a copy of the file alone, without its log: what the file
// itself holds.
QStringList rowsOfTheFileAlone(const QString& path, const QString& scratch)
{
    const QString copy = scratch + "/alone.db";
    QFile::remove(copy);
    if (!QFile::copy(path, copy)) return {"(no copy)"};
    sqlite3* db = nullptr;
    QStringList out;
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM rows ORDER BY ID", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// A page of the log with its frame header, at the default page size.
constexpr qint64 kLogFrameBytes = 4096 + 24;

struct WriteAheadLog : ::testing::Test
{
    TempHome home;
    QString dbFolder = home.appSupportPath() + "/db";
};

} // namespace

TEST_F(WriteAheadLog, EachWriteWaitsForTheDiskOnlyAsFarAsItsCommitAsks)
{
    struct Case
    {
        Commit commit;
        bool logSynced;     // the log is on the disk when the write answers
        bool vacuumed;      // the rows deleted leave no free pages
        bool logLeftBeside; // the log stays beside the file after the write
    };
    const Case cases[] = {
        {Commit::Committed, false, false, true},
        {Commit::Synced, true, false, true},
        {Commit::Final, true, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.commit));
        LoggedStore store(QStringLiteral("case%1.db").arg(n++));
        // Made with the log already (the file format's version bytes say so),
        // so that its first write need not turn it over.
        EXPECT_EQ(fileBytes(store.databasePath()).mid(18, 2), QByteArray("\x02\x02", 2));
        ASSERT_TRUE(store.save(values(2000, "before"), Commit::Final));
        // A log begun anew syncs its header once (a later write must never
        // reach the disk before it); the writes after it are counted.
        ASSERT_TRUE(store.save(values(2000, "before"), Commit::Committed));
        {
            SyncCountingVfs counted;
            ASSERT_TRUE(store.save(values(10, "after"), c.commit));
            EXPECT_EQ(counted.syncs(SyncCountingVfs::WriteAheadLog) > 0, c.logSynced);
            if (c.commit != Commit::Final) {
                EXPECT_EQ(counted.totalSyncs(), c.logSynced ? counted.syncs(SyncCountingVfs::WriteAheadLog) : 0)
                    << "nothing but the log waits for the disk";
            }
        }
        EXPECT_EQ(exists(store.databasePath() + "-wal"), c.logLeftBeside);
        EXPECT_EQ(store.pragma("freelist_count") == "0", c.vacuumed);
        EXPECT_EQ(store.pragma("journal_mode"), "wal");
        EXPECT_EQ(store.load(), values(10, "after"));
    }
}

// A kill after a commit keeps what it wrote; a kill in the middle of a
// write keeps what was there before. Neither needs a sync.
TEST_F(WriteAheadLog, AKilledProgramLosesNoCommittedWriteAndHalfOfNone)
{
    const QStringList first = values(50, "first");
    {
        LoggedStore store;
        ASSERT_TRUE(store.save(values(20, "zero"), Commit::Final));
    }
    struct Kill
    {
        const char* what;
        std::function<void(LoggedStore&)> write;
        QStringList expected;
    };
    const QList<Kill> kills = {
        {"after the commit",
         [&](LoggedStore& store) {
             store.save(first, Commit::Committed);
             ::raise(SIGKILL);
         },
         first},
        {"in the middle of the write",
         [](LoggedStore& store) {
             store.save(values(2000, "half", 8000), Commit::Committed, [](qsizetype row) {
                 if (row == 1500) ::raise(SIGKILL);
             });
         },
         first},
    };
    for (const Kill& kill : kills) {
        SCOPED_TRACE(kill.what);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LoggedStore store;
            kill.write(store);
            _exit(1); // not reached when the kill came
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        LoggedStore store;
        EXPECT_TRUE(exists(store.databasePath() + "-wal")) << "the kill left the log";
        EXPECT_EQ(store.load(), kill.expected);
    }
}

// A file made by an older build, with a rollback journal and its rows, is
// read as it is; the first write turns it to the log and keeps its shape.
TEST_F(WriteAheadLog, AFileWrittenWithARollbackJournalOpensAsBefore)
{
    ASSERT_TRUE(QDir().mkpath(dbFolder));
    const QString path = dbFolder + "/logged.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=DELETE;"
                               "CREATE TABLE rows (ID INTEGER PRIMARY KEY, value TEXT);"
                               "CREATE TABLE dbinfo (version INTEGER); INSERT INTO dbinfo VALUES (100);"
                               "INSERT INTO rows (value) VALUES ('old one'), ('old two');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    LoggedStore store;
    EXPECT_EQ(store.load(), QStringList({"old one", "old two"}));
    ASSERT_TRUE(store.save({"new"}, Commit::Committed));
    EXPECT_EQ(store.pragma("journal_mode"), "wal");
    EXPECT_EQ(LoggedStore().load(), QStringList({"new"}));
    EXPECT_EQ(store.dbQuery("SELECT version FROM dbinfo"), QList<QStringList>({{"100"}}));
}

// The log is folded back into the file only once it has grown to the size
// asked, and then used again from its start rather than growing on.
TEST_F(WriteAheadLog, ACheckpointFoldsTheLogBackOnceItHasGrown)
{
    LoggedStore store;
    const QString scratch = home.makeFolder("scratch");
    ASSERT_TRUE(store.save(values(10, "zero"), Commit::Final));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(store.save(values(500, QString::number(i)), Commit::Committed));
    const qint64 grown = store.logBytes();
    ASSERT_GT(grown, 0);

    ASSERT_TRUE(store.checkpoint(grown + 1));
    EXPECT_EQ(rowsOfTheFileAlone(store.databasePath(), scratch), values(10, "zero")) << "not yet large enough";

    {
        SyncCountingVfs counted;
        ASSERT_TRUE(store.checkpoint(grown));
        EXPECT_GT(counted.totalSyncs(), 0) << "the checkpoint is what waits for the disk";
    }
    EXPECT_EQ(rowsOfTheFileAlone(store.databasePath(), scratch), values(500, "4"));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(store.save(values(500, QString::number(i)), Commit::Committed));
    // One page more: the one the checkpoint began the log with.
    EXPECT_LE(store.logBytes(), grown + kLogFrameBytes) << "the log is written again from its start";
    EXPECT_EQ(store.load(), values(500, "4"));
}

// The checkpoint begins the folded-back log again itself, syncing its new
// header there: the write after it waits for no disk, and the file's
// content is what the writes made it.
TEST_F(WriteAheadLog, AfterACheckpointTheNextCommittedWriteWaitsForNoDisk)
{
    LoggedStore store;
    const QString scratch = home.makeFolder("scratch");
    ASSERT_TRUE(store.save(values(10, "zero"), Commit::Final));
    ASSERT_TRUE(store.save(values(300, "one"), Commit::Committed));
    ASSERT_TRUE(store.checkpoint(1));
    EXPECT_EQ(rowsOfTheFileAlone(store.databasePath(), scratch), values(300, "one"));
    {
        SyncCountingVfs counted;
        ASSERT_TRUE(store.save(values(300, "two"), Commit::Committed));
        EXPECT_EQ(counted.totalSyncs(), 0);
    }
    EXPECT_EQ(store.load(), values(300, "two"));
    EXPECT_EQ(store.pragma("user_version"), "0");
    EXPECT_EQ(store.pragma("integrity_check"), "ok");
}

// A sync folds the whole log back: once it answers yes, the file alone holds
// every committed write (a power cut can no longer undo one). A reader that
// keeps an older state holds frames in the log: it answers no until they are
// copied too.
// A store made ahead of its first write on one thread while that write
// runs on another: the file is made once, and no write is lost to a second,
// empty file put in place of the first.
TEST_F(WriteAheadLog, AFileMadeOnSeveralThreadsAtOnceIsMadeOnceAndTakesEveryWrite)
{
    constexpr int kThreads = 6;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const QString file = QStringLiteral("race%1.db").arg(round);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        std::atomic<int> failed{0};
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                LoggedStore store(file);
                DBTableWrite w;
                w.table = QStringLiteral("rows");
                w.statement = QStringLiteral("INSERT INTO rows (value) VALUES (?)");
                w.rowCount = 1;
                w.bindRow = [t](DBStatement& st, qsizetype) {
                    st.bindText(1, QString::number(t));
                    return true;
                };
                if (!store.writeTable(w, DBStore::WriteMode::Append, Commit::Committed)) ++failed;
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(failed.load(), 0);
        LoggedStore store(file);
        QStringList rows = store.load();
        rows.sort();
        EXPECT_EQ(rows, QStringList({"0", "1", "2", "3", "4", "5"}));
    }
}

// Made ahead, the store has its file and its log begun: the first write
// waits for no disk.
TEST_F(WriteAheadLog, AStorePreparedAheadTakesItsFirstWriteWithoutWaitingForTheDisk)
{
    LoggedStore notYet(QStringLiteral("ahead.db"));
    ASSERT_TRUE(QFile::remove(notYet.databasePath()));
    notYet.prepareForWrites();
    ASSERT_TRUE(exists(notYet.databasePath()));
    ASSERT_GT(notYet.logBytes(), 0) << "the log is begun";
    SyncCountingVfs counted;
    ASSERT_TRUE(notYet.save(values(10, "first"), Commit::Committed));
    EXPECT_EQ(counted.totalSyncs(), 0);
    EXPECT_EQ(notYet.load(), values(10, "first"));
}

TEST_F(WriteAheadLog, ASyncSaysYesOnlyOnceTheFileAloneHoldsEveryCommittedWrite)
{
    LoggedStore store;
    const QString scratch = home.makeFolder("scratch");
    ASSERT_TRUE(store.save(values(10, "zero"), Commit::Final));
    ASSERT_TRUE(store.save(values(300, "one"), Commit::Committed));
    EXPECT_EQ(rowsOfTheFileAlone(store.databasePath(), scratch), values(10, "zero"));
    {
        SyncCountingVfs counted;
        ASSERT_TRUE(store.sync());
        EXPECT_GT(counted.syncs(SyncCountingVfs::WriteAheadLog), 0);
        EXPECT_GT(counted.syncs(SyncCountingVfs::MainDatabase), 0);
    }
    EXPECT_EQ(rowsOfTheFileAlone(store.databasePath(), scratch), values(300, "one"));
    {
        SyncCountingVfs counted;
        ASSERT_TRUE(store.sync());
        EXPECT_EQ(counted.totalSyncs(), 0) << "nothing new to bring to the disk";
    }

    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(store.databasePath()).constData(), &reader, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM rows;", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(store.save(values(300, "two"), Commit::Committed));
    EXPECT_FALSE(store.sync()) << "the reader's older state keeps the new frames in the log";
    EXPECT_EQ(rowsOfTheFileAlone(store.databasePath(), scratch), values(300, "one"));
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_TRUE(store.sync());
    EXPECT_EQ(rowsOfTheFileAlone(store.databasePath(), scratch), values(300, "two"));
    EXPECT_EQ(store.load(), values(300, "two"));
}

// A damaged file is set aside with its log: the new file never plays back
// frames written for the old one.
TEST_F(WriteAheadLog, ADamagedFileIsSetAsideWithItsLog)
{
    ScriptedDialogAnswerer dialogs;
    LoggedStore store;
    ASSERT_TRUE(store.save(values(100, "old"), Commit::Final));
    ASSERT_TRUE(store.save(values(100, "logged"), Commit::Committed));
    ASSERT_TRUE(exists(store.databasePath() + "-wal"));
    const QByteArray log = fileBytes(store.databasePath() + "-wal");
    // Put in place as a new file (as a copy from elsewhere would be), so
    // that the next open checks it.
    const QString garbage = home.makeFolder("scratch") + "/garbage";
    ASSERT_TRUE(writeFileBytes(garbage, seededPattern(12000, 5)));
    ASSERT_EQ(::rename(QFile::encodeName(garbage).constData(), QFile::encodeName(store.databasePath()).constData()),
              0);

    EXPECT_TRUE(store.save({"after"}, Commit::Committed));
    EXPECT_EQ(store.load(), QStringList({"after"}));
    const QStringList aside = QDir(dbFolder).entryList({"logged.db.damaged-*"}, QDir::Files, QDir::Name);
    ASSERT_EQ(aside.size(), 3) << aside.join(", ").toStdString(); // the file, its log and its index
    EXPECT_TRUE(aside.contains(aside[0] + "-wal") && aside.contains(aside[0] + "-shm"))
        << aside.join(", ").toStdString();
    EXPECT_TRUE(fileBytes(dbFolder + "/" + aside[0] + "-wal") == log) << "moved aside as it was";
    spinEventLoop(20);
    EXPECT_EQ(dialogs.asked().size(), 1) << "the user is told once";
}

namespace {

// Set on the thread that runs the checkpoint of the test below.
thread_local bool checkpointThread = false;

// Whether a write of the file at `path` is waiting in this process for the
// checkpoint to end.
bool aWriteWaitsFor(const QString& path)
{
    return DBWriteGate::waiting(path) > 0;
}

} // namespace

// The checkpoint begins the log again with a write of its own, which holds
// the file's write lock while the disk syncs the log's new header. On a busy
// disk that sync takes longer than the time SQLite lets a writer wait for
// a lock: a save of the same store starting meanwhile waits for the
// checkpoint to end, is stored, and nobody is told that another program
// holds the store locked.
TEST_F(WriteAheadLog, ASaveStartingWhileTheCheckpointRestartsTheLogOnASlowDiskIsStored)
{
    ScriptedDialogAnswerer dialogs;
    LoggedStore checkpointing;
    ASSERT_TRUE(checkpointing.save(values(10, "zero"), Commit::Final));
    ASSERT_TRUE(checkpointing.save(values(300, "one"), Commit::Committed));
    const QString path = checkpointing.databasePath();

    std::mutex mutex;
    std::condition_variable changed;
    bool restartSyncing = false;
    bool released = false;
    std::atomic<bool> saveAnswered{false};
    // The checkpoint folds the log back (a sync of the log, then of the
    // file) and then begins the log again (a sync of its new header): that
    // third sync is the slow one.
    bool fileSynced = false;
    SyncCountingVfs slowDisk([&](SyncCountingVfs::Kind kind) {
        if (!checkpointThread) return;
        if (kind == SyncCountingVfs::MainDatabase) fileSynced = true;
        if (kind != SyncCountingVfs::WriteAheadLog || !fileSynced) return;
        std::unique_lock<std::mutex> lock(mutex);
        restartSyncing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });

    std::thread checkpoint([&] {
        checkpointThread = true;
        EXPECT_TRUE(checkpointing.checkpoint(1));
    });
    const auto release = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
    };
    bool reached = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        reached = changed.wait_for(lock, std::chrono::seconds(60), [&] { return restartSyncing; });
    }
    if (!reached) {
        release();
        checkpoint.join();
        FAIL() << "the checkpoint never began the log again";
    }
    std::atomic<bool> stored{false};
    std::thread save([&] {
        LoggedStore saving;
        stored = saving.save(values(300, "two"), Commit::Committed);
        saveAnswered = true;
    });
    // The sync lasts until the save has either answered or is seen waiting
    // for the checkpoint: longer than any lock time-out.
    EXPECT_TRUE(waitUntil([&] { return saveAnswered.load() || aWriteWaitsFor(path); }, 60000));
    release();
    checkpoint.join();
    save.join();

    EXPECT_TRUE(stored.load());
    const QStringList back = LoggedStore().load();
    EXPECT_TRUE(back == values(300, "two")) << back.size() << " rows, the first " << back.value(0).toStdString();
    spinEventLoop(20);
    const QList<DialogRequest> asked = dialogs.asked();
    EXPECT_TRUE(asked.isEmpty()) << asked.value(0).title.toStdString() << ": " << asked.value(0).info.toStdString();
}
