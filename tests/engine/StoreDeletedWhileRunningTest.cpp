// Every store of the program, its file deleted while the program runs: the
// next query finds a new, empty store with its version row, whether the
// store is kept with a write-ahead log or a rollback journal. Nothing that
// was in the deleted file comes back from the log files beside it.

#include "core/DBFileCheck.h"
#include "core/DBStore.h"
#include "nntp/DBNNTPServers.h"
#include "nntp/DBNewsgroups.h"
#include "postprocess/DBCleanupItems.h"
#include "queue/DBDownloadHistory.h"
#include "queue/files/DBFOD.h"
#include "queue/state/DBSaveRestore.h"
#include "search/DBDeepLookupBookmarks.h"
#include "search/DBDeepLookupHistory.h"
#include "search/DBWatchdog.h"
#include "search/DBWatchdogHistory.h"
#include "stats/DBStatsUsage.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <ostream>

namespace {

struct StoreKind
{
    const char* name;
    std::function<std::unique_ptr<DBStore>(const QString& downloadFolder)> make;
};

const StoreKind kStores[] = {
    {"NewsServers", [](const QString&) { return std::make_unique<DBNNTPServers>(); }},
    {"Newsgroups", [](const QString&) { return std::make_unique<DBNewsgroups>(); }},
    {"SaveState", [](const QString&) { return std::make_unique<DBSaveRestore>(); }},
    {"FilesOnDisk", [](const QString& folder) { return std::make_unique<DBFOD>(folder); }},
    {"DownloadHistory", [](const QString&) { return std::make_unique<DBDownloadHistory>(); }},
    {"CleanupItems", [](const QString&) { return std::make_unique<DBCleanupItems>(); }},
    {"Statistics", [](const QString&) { return std::make_unique<DBStatsUsage>(); }},
    {"Watchdog", [](const QString&) { return std::make_unique<DBWatchdog>(); }},
    {"WatchdogHistory", [](const QString&) { return std::make_unique<DBWatchdogHistory>(); }},
    {"SearchHistory", [](const QString&) { return std::make_unique<DBDeepLookupHistory>(); }},
    {"SearchBookmarks", [](const QString&) { return std::make_unique<DBDeepLookupBookmarks>(); }},
};

void PrintTo(const StoreKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class StoreDeletedWhileRunning : public ::testing::TestWithParam<StoreKind>
{
protected:
    TempHome home;
    QString downloadFolder = home.makeFolder(QStringLiteral("incoming"));
};

QString rowCount(DBStore& store, const QString& table)
{
    return store.dbQuery(QStringLiteral("SELECT count(*) FROM ") + table).value(0).value(0);
}

} // namespace

TEST_P(StoreDeletedWhileRunning, ComesBackEmptyWithItsVersionRow)
{
    std::unique_ptr<DBStore> store = GetParam().make(downloadFolder);
    const QString table = DBFileCheck::tableNameOf(store->definition().tables.value(0).createStatement);
    ASSERT_FALSE(table.isEmpty());
    // What a new file holds (the clean-up store begins with its patterns).
    const int made = rowCount(*store, table).toInt();
    // 200 rows, committed as a save while the program runs commits them: a
    // store kept with a log holds them in the log beside its file.
    DBTableWrite write;
    write.table = table;
    write.statement = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES");
    write.rowCount = 200;
    ASSERT_TRUE(store->writeTable(write, DBStore::WriteMode::Append, DBStore::Commit::Committed));
    ASSERT_EQ(rowCount(*store, table), QString::number(made + 200));
    if (store->definition().writeAheadLog) {
        ASSERT_TRUE(QFileInfo::exists(store->databasePath() + QStringLiteral("-wal")));
    }

    // The user deletes the file, and only the file.
    ASSERT_TRUE(QFile::remove(store->databasePath()));

    EXPECT_EQ(rowCount(*store, table), QStringLiteral("0"));
    EXPECT_EQ(store->dbQuery(QStringLiteral("SELECT version FROM dbinfo")),
              QList<QStringList>({{QString::number(store->dbversion())}}));
    // Nor later, through another object, after its log is folded back.
    std::unique_ptr<DBStore> next = GetParam().make(downloadFolder);
    EXPECT_TRUE(next->checkpoint(1));
    EXPECT_EQ(rowCount(*next, table), QStringLiteral("0"));
    EXPECT_EQ(next->dbQuery(QStringLiteral("PRAGMA integrity_check")), QList<QStringList>({{"ok"}}));
}

INSTANTIATE_TEST_SUITE_P(EveryStore, StoreDeletedWhileRunning, ::testing::ValuesIn(kStores),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.name); });
