// Cleanup patterns: the store with its defaults, the list operations, the
// round trip, a store of another shape, and what the patterns delete.
#include "core/FileUtils.h"
#include "core/Logger.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "postprocess/CleanupItemsController.h"
#include "postprocess/DBCleanupItems.h"
#include "queue/model/Queue.h"

#include "queue/files/QueueFileUtils.h"
#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <atomic>

namespace {

QStringList patternsOf(const QList<CleanupItem>& items)
{
    QStringList out;
    // Checked items get "+" and unchecked ones "-", so a checked *.par2 reads "+*.par2".
    for (const CleanupItem& i : items)
        out << (i.checkbox ? "+" : "-") + i.searchItem;
    return out;
}

void exec(const QString& db, const char* sql)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

void touch(const QString& path, const QByteArray& data = "x")
{
    // Creates any missing parent folders, so nested paths like sub/deep.sfv can be made directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList filesBelow(const QString& folder)
{
    QStringList out;
    // mid cuts the folder path plus one slash, which assumes each returned path begins with folder
    // and a slash.
    for (const QString& f : FileUtils::recursiveFileScanForUrl(folder))
        out << f.mid(folder.size() + 1);
    // Sorted so comparisons do not depend on scan order.
    out.sort();
    return out;
}

} // namespace

TEST(CleanupStore, FirstStartWritesTheElevenDefaults)
{
    TempHome home;
    CleanupItemsController controller;
    controller.loadItems();
    // Defaults are checked or unchecked one by one: *.nfo, *.m3u, *.png and *.tif start unchecked,
    // so they are kept.
    EXPECT_EQ(patternsOf(controller.arrayCleanupItems()),
              (QStringList{"+*.par2", "-*.nfo", "+*.nzb", "+*.url", "+*.log", "-*.m3u", "-*.png", "+*.gif",
                           "-*.tif", "+*.sfv", "+*.srr"}));
    EXPECT_EQ(controller.arrayCleanupItems()[5].info, "Music playlists");
    // The defaults are written during the first load, so there is nothing left to save.
    EXPECT_FALSE(controller.shouldSave());
    EXPECT_TRUE(QFile::exists(home.appSupportPath() + "/db/cleanup.db"));
    Logger::shared()->flush();
    const LogFileReader log(home.logFilePath());
    EXPECT_FALSE(log.linesContaining("Cleanup Database not found. Creating a new one.").isEmpty());
    EXPECT_FALSE(log.linesContaining("Cleanup items loaded from database :: 11 items").isEmpty());
    // A second start finds the store and adds nothing.
    EXPECT_EQ(DBCleanupItems().loadAll().size(), 11);
}

TEST(CleanupStore, EditsSaveAndLoadInOrder)
{
    TempHome home;
    CleanupItemsController controller;
    controller.loadItems();
    // will and did count the change signals, so the test can check how many each edit fires.
    int will = 0, did = 0;
    QObject::connect(&controller, &CleanupItemsController::arrayCleanupItemsWillChange, [&] { ++will; });
    QObject::connect(&controller, &CleanupItemsController::arrayCleanupItemsDidChange, [&] { ++did; });
    controller.insertNewItem();
    EXPECT_TRUE(controller.shouldSave());
    // The new item goes to the front, checked, with an empty pattern and "New" as its info.
    EXPECT_EQ(controller.arrayCleanupItems().first(), CleanupItem(true, "", "New"));
    EXPECT_EQ(will, 1);
    EXPECT_EQ(did, 1);
    controller.setItem(0, CleanupItem(false, "*Übung*.txt", "Übungen"));
    // 11 defaults plus New make 12; removing indexes 2 (*.nfo) and 4 (*.url) leaves 10, so the
    // repeated 4 counts once and 99 is ignored. setItem and the removal together add only one
    // willChange.
    controller.removeItemsInArray({2, 4, 4, 99});
    EXPECT_EQ(will, 2);
    EXPECT_EQ(controller.count(), 10);
    ASSERT_TRUE(controller.saveItems());
    EXPECT_FALSE(controller.shouldSave());

    CleanupItemsController again;
    again.loadItems();
    EXPECT_EQ(again.arrayCleanupItems(), controller.arrayCleanupItems());
    // The non-ASCII info and pattern must come back unchanged from the store.
    EXPECT_EQ(again.arrayCleanupItems().first().info, "Übungen");
    EXPECT_EQ(patternsOf(again.arrayCleanupItems()).mid(0, 4),
              (QStringList{"-*Übung*.txt", "+*.par2", "+*.nzb", "+*.log"}));
}

TEST(CleanupStore, AStoreOfAnotherShapeLoadsUpToTheFirstStrangeRow)
{
    TempHome home;
    {
        // Constructing the store alone creates the database with the eleven defaults, which the
        // copied table below still holds.
        DBCleanupItems store;
    }
    const QString db = home.appSupportPath() + "/db/cleanup.db";
    // One extra column makes loadAll return nothing and log the compatibility message.
    exec(db, "ALTER TABLE fileitems ADD COLUMN extra TEXT");
    EXPECT_TRUE(DBCleanupItems().loadAll().isEmpty());
    Logger::shared()->flush();
    EXPECT_FALSE(LogFileReader(home.logFilePath())
                     .linesContaining("CleanupItems database is not compatible with app version.")
                     .isEmpty());
    // Another version number is not looked at.
    exec(db, "UPDATE dbinfo SET version = 7");
    exec(db, "CREATE TABLE t2 AS SELECT ID, state, item, INFO FROM fileitems");
    exec(db, "DROP TABLE fileitems");
    exec(db, "ALTER TABLE t2 RENAME TO fileitems");
    EXPECT_EQ(DBCleanupItems().loadAll().size(), 11);
}

struct CleanupDeletion : ::testing::Test
{
    TempHome home;
    QString folder;
    QueuePtr job;

    void SetUp() override
    {
        folder = home.downloadsPath() + "/Job";
        // Mixed case, a subfolder, brackets in a name and a multi-dot par2 name are all used by
        // the tests.
        for (const char* f : {"movie.mkv", "movie.nfo", "set.par2", "set.vol0+1.PAR2", "sub/deep.sfv",
                              "sub/keep.txt", "a[1].txt", "a1.txt", "Cover.GIF"})
            touch(folder + "/" + f);
        job = Queue::create();
        job->setDownloadUrl(folder);
    }
};

TEST_F(CleanupDeletion, CheckedPatternsDeleteInTheFolderAndBelow)
{
    QList<CleanupItem> items = DBCleanupItems::createInitialItems();
    // Defaults plus *[1]* delete both par2 files, deep.sfv, Cover.GIF and a[1].txt. movie.nfo
    // stays because *.nfo is unchecked, and a1.txt stays, so the brackets match themselves rather
    // than a set of characters.
    items << CleanupItem(true, "*[1]*", "brackets");
    QueueFileUtils::deleteUserDefinedFilesFromArray(items, job);
    EXPECT_EQ(filesBelow(folder), (QStringList{"a1.txt", "movie.mkv", "movie.nfo", "sub/keep.txt"}));
    Logger::shared()->flush();
    EXPECT_FALSE(LogFileReader(home.logFilePath())
                     .linesContaining("Cleanup item found and deleted :: deep.sfv")
                     .isEmpty());
}

TEST_F(CleanupDeletion, Par2PatternsWaitWhileRepairAndExtractionAreOff)
{
    UserDefaults::standard().setBool(false, "enableFileRepair");
    UserDefaults::standard().setBool(false, "enableFileExtract");
    // With repair and extraction off, a pattern containing lowercase "par2" is skipped; *.PAR2x is
    // used but matches no file.
    QueueFileUtils::deleteUserDefinedFilesFromArray(
        {CleanupItem(true, "*.par2", ""), CleanupItem(true, "*.PAR2x", "")}, job);
    EXPECT_TRUE(QFile::exists(folder + "/set.par2"));
    EXPECT_TRUE(QFile::exists(folder + "/set.vol0+1.PAR2"));
    // Written in capitals the pattern does not contain "par2" and is used.
    QueueFileUtils::deleteUserDefinedFilesFromArray({CleanupItem(true, "*.PAR2", "")}, job);
    EXPECT_FALSE(QFile::exists(folder + "/set.par2"));
    EXPECT_FALSE(QFile::exists(folder + "/set.vol0+1.PAR2"));
    // With extraction back on, the lowercase *.par2 pattern is used again.
    UserDefaults::standard().setBool(true, "enableFileExtract");
    touch(folder + "/again.par2");
    QueueFileUtils::deleteUserDefinedFilesFromArray({CleanupItem(true, "*.par2", "")}, job);
    EXPECT_FALSE(QFile::exists(folder + "/again.par2"));
}

TEST_F(CleanupDeletion, NothingOutsideTheJobFolderIsTouched)
{
    const QString outside = home.makeFolder("outside");
    touch(outside + "/secret.nfo");
    touch(outside + "/inner/x.nfo");
    ASSERT_TRUE(QFile::link(outside + "/secret.nfo", folder + "/link.nfo"));
    ASSERT_TRUE(QFile::link(outside + "/inner", folder + "/linked-folder"));
    QueueFileUtils::deleteUserDefinedFilesFromArray({CleanupItem(true, "*.nfo", "")}, job);
    EXPECT_TRUE(QFile::exists(outside + "/secret.nfo"));
    EXPECT_TRUE(QFile::exists(outside + "/inner/x.nfo"));
    // The link is removed but its target survives, and the linked folder is not searched, so
    // inner/x.nfo stays.
    EXPECT_FALSE(QFileInfo(folder + "/link.nfo").isSymLink()) << "the link itself matched and went";
    EXPECT_FALSE(QFile::exists(folder + "/movie.nfo"));

    // A job whose folder is the download folder itself, or lies outside it.
    touch(home.downloadsPath() + "/loose.nfo");
    job->setDownloadUrl(home.downloadsPath());
    // Even "*" must delete nothing when the job folder is the download folder itself.
    QueueFileUtils::deleteUserDefinedFilesFromArray({CleanupItem(true, "*", "")}, job);
    EXPECT_TRUE(QFile::exists(home.downloadsPath() + "/loose.nfo"));
    job->setDownloadUrl(outside);
    QueueFileUtils::deleteUserDefinedFilesFromArray({CleanupItem(true, "*", "")}, job);
    EXPECT_TRUE(QFile::exists(outside + "/secret.nfo"));
    // A job folder reached through a link in Downloads that points outside is also left alone.
    ASSERT_TRUE(QFile::link(outside, home.downloadsPath() + "/JobLink"));
    job->setDownloadUrl(home.downloadsPath() + "/JobLink");
    QueueFileUtils::deleteUserDefinedFilesFromArray({CleanupItem(true, "*", "")}, job);
    EXPECT_TRUE(QFile::exists(outside + "/secret.nfo"));
}

TEST_F(CleanupDeletion, TheBackgroundCleanupWorksOnACopyWhileTheListChanges)
{
    CleanupItemsController controller;
    controller.loadItems();
    std::atomic<int> runs{0};
    std::atomic<bool> stop{false}, finished{false};
    // The background loop reads the list again on each pass while the main thread inserts, edits
    // and removes items.
    Dispatch::global([&] {
        while (!stop.load()) {
            QueueFileUtils::deleteUserDefinedFilesFromArray(controller.arrayCleanupItems(), job);
            ++runs;
        }
        finished.store(true);
    });
    for (int i = 0; i < 2000; ++i) {
        controller.insertNewItem();
        controller.setItem(0, CleanupItem(true, QString("*.tmp%1").arg(i), "edited"));
        // Every third round removes the first two items, so the list both grows and shrinks during
        // the passes.
        if (i % 3 == 0) controller.removeItemsInArray({0, 1});
    }
    // Several completed passes are required, then stop and finished join the background loop
    // before the controller and the folder go away.
    ASSERT_TRUE(waitUntil([&] { return runs.load() > 3; }, 10000));
    stop.store(true);
    ASSERT_TRUE(waitUntil([&] { return finished.load(); }, 10000));
    // No default or edited pattern matches .mkv, so this file must survive every pass.
    EXPECT_TRUE(QFile::exists(folder + "/movie.mkv"));
}
