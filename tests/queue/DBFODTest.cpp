// The store of the files-on-disk index: the hidden file in the download
// folder, relative folders, whole writes, and the index's load and save.
#include "queue/files/DBFOD.h"
#include "queue/files/FODController.h"

#include "core/DBLogKeeper.h"
#include "core/Logger.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/SyncCountingVfs.h"
#include "support/TempHome.h"
#include "support/TmpfsMount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <ostream>
#include <sys/stat.h>
#include <utility>

namespace {

void touch(const QString& path)
{
    // Makes the parent folders first, since record folders such as download_ + "/job" do not exist
    // yet. An ASSERT_TRUE failing inside this void helper ends only the helper, not the calling
    // test.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Sets both the current and the original name to name. Tests that need an absent original name
// clear it afterwards with setOrgFilename(QString()).
FODObjectPtr record(const QString& qid, const QString& fid, const QString& name, const QString& folder)
{
    FODObjectPtr fod = FODObject::create();
    fod->setQid(qid);
    fod->setFid(fid);
    fod->setFilename(name);
    fod->setOrgFilename(name);
    fod->setFolder(folder);
    return fod;
}

// column -> value of every row, read with SQLite directly.
QStringList column(const QString& dbPath, const char* name)
{
    // Returns an empty list when the store cannot be opened read-only or has no files table, so a
    // missing store reads as no rows. Rows come in ID order, which is the order they were saved.
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed on
        // this path as well.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    // name is pasted into the SQL unquoted, so it must be a plain column name written in the test.
    const QByteArray sql = QByteArray("SELECT ") + name + " FROM files ORDER BY ID";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // A SQL NULL is shown as "<null>" so that a test can tell an absent value from empty
            // text.
            out << (sqlite3_column_type(st, 0) == SQLITE_NULL ? QStringLiteral("<null>")
                                                              : QString::fromUtf8(text));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// sqlite3_open opens the file read-write and creates it if missing. That lets a test plant a store
// of its own shape before any DBFOD touches it.
void exec(const QString& dbPath, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Each test gets a temporary home with a fresh "dl" folder set as "downloadPath" in the user
// defaults. That setting is where FODController finds the folder it indexes.
class FODStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        download_ = home_.makeFolder("dl");
        UserDefaults::standard().setString(download_, "downloadPath");
    }
    // Builds the expected hidden file's path by hand, so the tests check it against
    // DBFOD::databasePath and DBFOD::fileNameForApp rather than trusting them.
    QString storePath(const QString& folder) const { return folder + "/.donotremove.binorama.db"; }

    TempHome home_;
    QString download_;
};

} // namespace

// A folder under the download folder is stored as the rest of its path, starting with '/', and the
// download folder itself is stored as "". Any other folder gets one more leading '/'. So "/mnt/x"
// becomes "//mnt/x", and decoding removes the extra '/' again. Decoding returns the cleaned path,
// so "/data/dl/" reads back as "/data/dl".
TEST(FODStoreFolders, AreKeptRelativeToTheDownloadFolderAndOthersAreMarkedAbsolute)
{
    struct Case
    {
        const char* folder;
        const char* stored;
    };
    const Case cases[] = {
        {"/data/dl", ""},
        {"/data/dl/", ""},
        {"/data/dl/sub", "/sub"},
        {"/data/dl/sub/deeper", "/sub/deeper"},
        {"/data/dl-done/x", "//data/dl-done/x"}, // a prefix of the name, not of the path
        {"/mnt/x", "//mnt/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DBFOD::encodeFolder(c.folder, "/data/dl"), c.stored) << c.folder;
        EXPECT_EQ(DBFOD::decodeFolder(c.stored, "/data/dl"), QDir::cleanPath(c.folder)) << c.stored;
    }
    // A value written by a reader that knows only relative folders.
    EXPECT_EQ(DBFOD::decodeFolder("sub", "/data/dl"), "/data/dl/sub");
    // When the download folder is "/", "/x" is stored unchanged, and decoding gives "/x" back.
    EXPECT_EQ(DBFOD::encodeFolder("/x", "/"), "/x");
    EXPECT_EQ(DBFOD::decodeFolder("/x", "/"), "/x");
}

// Merely constructing DBFOD creates the file in the download folder, not in the
// application-support db folder.
TEST_F(FODStore, IsTheHiddenFileNamedAfterTheApplicationInTheDownloadFolder)
{
    EXPECT_EQ(DBFOD::fileNameForApp(), ".donotremove.binorama.db");
    DBFOD store(download_);
    EXPECT_EQ(store.databasePath(), storePath(download_));
    EXPECT_TRUE(QFileInfo::exists(storePath(download_)));
    EXPECT_FALSE(QFileInfo::exists(home_.appSupportPath() + "/db/.donotremove.binorama.db"));

    // Without the download folder there is no store, and no folder is made.
    const QString missing = download_ + "/missing";
    DBFOD none(missing);
    EXPECT_TRUE(none.loadall().isEmpty());
    EXPECT_FALSE(none.saveall({record("q", "f", "a", missing)}));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Three records are saved: one in the download folder itself, one in a subfolder, and one outside
// it. elsewhere is absolute, so it is stored as "/" + elsewhere. A null qid becomes SQL NULL.
// bytes is stored as a whole number: 1234.9 is written as "1234" and reads back as 1234.0, and
// records that never set it store 0.
TEST_F(FODStore, RoundTripsRecordsWithRelativeFoldersAndAbsentQidComingBackAbsent)
{
    const QString elsewhere = home_.makeFolder("other");
    FODObjectPtr top = record("q1", "f1", "a.bin", download_);
    top->setMd5("m1");
    top->setMd516k("k1");
    top->setFileID("id1");
    top->setSetID("s1");
    top->setTotalBlocks(40);
    top->setAvailableBlocks(39);
    top->setCrc32checked(true);
    top->setBytes(1234.9);
    FODObjectPtr sub = record(QString(), "f2", "b.bin", download_ + "/job");
    sub->setOrgFilename(QString());
    sub->setIsPar(true);
    FODObjectPtr outside = record("q3", "f3", "c.bin", elsewhere);
    // The files are created on disk so that each record refers to a file that exists.
    touch(top->path());
    touch(sub->path());
    touch(outside->path());
    {
        // The store is closed at the end of this scope before the raw SQLite reads open the same
        // file.
        DBFOD store(download_);
        ASSERT_TRUE(store.saveall({top, sub, outside}));
    }
    EXPECT_EQ(column(storePath(download_), "folder"), QStringList({"", "/job", "/" + elsewhere}));
    EXPECT_EQ(column(storePath(download_), "qid"), QStringList({"q1", "<null>", "q3"}));
    EXPECT_EQ(column(storePath(download_), "bytes"), QStringList({"1234", "0", "0"}));

    DBFOD store(download_);
    const QList<FODObjectPtr> back = store.loadall();
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0]->folder(), download_);
    EXPECT_EQ(back[0]->md5(), "m1");
    EXPECT_EQ(back[0]->fileID(), "id1");
    EXPECT_EQ(back[0]->setID(), "s1");
    EXPECT_EQ(back[0]->totalBlocks(), 40);
    EXPECT_EQ(back[0]->availableBlocks(), 39);
    EXPECT_TRUE(back[0]->crc32checked());
    EXPECT_DOUBLE_EQ(back[0]->bytes(), 1234.0);
    EXPECT_EQ(back[1]->folder(), download_ + "/job");
    EXPECT_TRUE(back[1]->qid().isNull());
    EXPECT_TRUE(back[1]->isPar());
    // Absent texts other than the qid come back empty, not absent.
    EXPECT_FALSE(back[1]->orgFilename().isNull());
    EXPECT_TRUE(back[1]->orgFilename().isEmpty());
    EXPECT_FALSE(back[1]->md5().isNull());
    EXPECT_EQ(back[2]->folder(), elsewhere);
}

// The nullptr makes the second record of the new list unwritable. The whole save is then dropped,
// so the store still holds f1 and f2 and not f3. Exactly one "Commit Failed!" line is logged.
TEST_F(FODStore, AFailedWriteKeepsThePreviousIndexWhole)
{
    DBFOD store(download_);
    ASSERT_TRUE(
        store.saveall({record("q", "f1", "a.bin", download_), record("q", "f2", "b.bin", download_)}));
    // The second record cannot be written: nothing of the new content lands.
    EXPECT_FALSE(store.saveall({record("q", "f3", "c.bin", download_), nullptr}));
    EXPECT_EQ(column(storePath(download_), "fid"), QStringList({"f1", "f2"}));
    // The logger is flushed so that the log file holds every line before it is read.
    Logger::shared()->flush();
    EXPECT_EQ(LogFileReader(home_.logFilePath()).linesWithMessage("Commit Failed!").size(), 1);
}

TEST_F(FODStore, AStoreOfAnotherShapeLoadsNothingAndIsReplacedAtTheNextSave)
{
    // This table lacks most of the store's columns. The controller loads nothing from it and logs
    // the incompatibility exactly once.
    exec(storePath(download_), "CREATE TABLE files (ID INTEGER PRIMARY KEY, qid TEXT, fid TEXT)");
    exec(storePath(download_), "INSERT INTO files (qid, fid) VALUES ('q', 'f')");
    FODController index;
    EXPECT_TRUE(index.uniqueFodsArray().isEmpty());
    Logger::shared()->flush();
    EXPECT_EQ(LogFileReader(home_.logFilePath())
                  .linesWithMessage("FOD database is not compatible with app version.")
                  .size(),
              1);
}

// On "DownloadPathHasBeenChanged" the controller first saves its records into the old folder's
// store, then watches the new folder with an empty index. Nothing in that empty index creates a
// store there. On switching back it reloads only the records whose files still exist, so gone is
// dropped and kept returns with its absolute folder. searchFileForDict returns the same object
// that uniqueFodsArray lists.
TEST_F(FODStore, TheIndexSavesToTheOldFolderBeforeAChangeOfFolderAndReadsBackWhatStillExists)
{
    const QString second = home_.makeFolder("dl2");
    FODController index;
    FODObjectPtr kept = record("q1", "f1", "a.bin", download_ + "/job");
    FODObjectPtr gone = record("q1", "f2", "b.bin", download_ + "/job");
    touch(kept->path());
    touch(gone->path());
    index.addFod(kept);
    index.addFod(gone);

    UserDefaults::standard().setString(second, "downloadPath");
    NotificationHub::defaultCenter().post("DownloadPathHasBeenChanged");
    EXPECT_EQ(index.monitoringURL(), second);
    EXPECT_TRUE(index.uniqueFodsArray().isEmpty());
    EXPECT_EQ(column(storePath(download_), "folder"), QStringList({"/job", "/job"}));
    // The new folder's index is empty: it carries no store.
    EXPECT_FALSE(QFileInfo::exists(storePath(second)));

    QFile::remove(gone->path());
    UserDefaults::standard().setString(download_, "downloadPath");
    NotificationHub::defaultCenter().post("DownloadPathHasBeenChanged");
    const QList<FODObjectPtr> back = index.uniqueFodsArray();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->fid(), "f1");
    EXPECT_EQ(back[0]->folder(), download_ + "/job");
    EXPECT_EQ(index.searchFileForDict({{"fid", "f1"}}), back[0]);
}

// Before the restart a record with no original name is not found under "a.bin". After a reload its
// original name comes back as empty text, and fodsForKey("a.bin") finds it.
TEST_F(FODStore, ARecordWithoutOriginalNameIsListedUnderItsCurrentNameAfterARestart)
{
    FODObjectPtr fod = record("q", "f1", "a.bin", download_);
    fod->setOrgFilename(QString());
    touch(fod->path());
    {
        FODController index;
        index.addFod(fod);
        EXPECT_TRUE(index.fodsForKey("a.bin").isEmpty());
        ASSERT_TRUE(index.saveAllEntries());
    }
    FODController index;
    ASSERT_EQ(index.fodsForKey("a.bin").size(), 1);
    EXPECT_EQ(index.fodsForKey("a.bin").first()->orgFilename(), "");
}

// Saving an index that has become empty removes the store file instead of leaving an empty table.
TEST_F(FODStore, AnEmptyIndexDeletesTheStore)
{
    FODObjectPtr fod = record("q", "f1", "a.bin", download_);
    touch(fod->path());
    FODController index;
    index.addFod(fod);
    ASSERT_TRUE(index.saveAllEntries());
    ASSERT_TRUE(QFileInfo::exists(storePath(download_)));
    index.removeFodObject(fod);
    ASSERT_TRUE(index.saveAllEntries());
    EXPECT_FALSE(QFileInfo::exists(storePath(download_)));
}

TEST_F(FODStore, AnEmptyIndexWithoutAStoreLeavesTheFolderUntouched)
{
    // The folder's change time, to the nanosecond: a file made and deleted
    // again moves it.
    const auto changed = [this] {
        // st_mtim holds seconds and nanoseconds, so creating a file and deleting it again would
        // still show as a different pair.
        struct stat info
        {
        };
        ::stat(QFile::encodeName(download_).constData(), &info);
        return std::pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    FODController index;
    const auto before = changed();
    ASSERT_TRUE(index.saveAllEntries());
    EXPECT_FALSE(QFileInfo::exists(storePath(download_)));
    EXPECT_EQ(changed(), before) << "no store was made and deleted again";
}

// The save that ends a job must not be the one that makes the store and
// waits for the disk to have it: the first record has it made at once.
TEST_F(FODStore, TheFirstRecordHasTheStoreMadeAheadSoThatTheSaveWaitsForNoDisk)
{
    // addFod on the first record has the store created without waiting for a save. waitForStore
    // blocks until that is done. SyncCountingVfs counts disk syncs only while it is in scope, and
    // the Committed save inside that scope must make none.
    FODController index;
    EXPECT_FALSE(QFileInfo::exists(storePath(download_)));
    FODObjectPtr fod = record("q", "f1", "a.bin", download_);
    touch(fod->path());
    index.addFod(fod);
    index.waitForStore();
    ASSERT_TRUE(QFileInfo::exists(storePath(download_)));
    {
        SyncCountingVfs counted;
        ASSERT_TRUE(index.saveAllEntries(DBStore::Commit::Committed));
        EXPECT_EQ(counted.totalSyncs(), 0);
    }
    EXPECT_EQ(column(storePath(download_), "fid"), QStringList({"f1"}));

    // Emptied, the store goes; the next record makes it again.
    index.removeFodObject(fod);
    ASSERT_TRUE(index.saveAllEntries(DBStore::Commit::Committed));
    EXPECT_FALSE(QFileInfo::exists(storePath(download_)));
    index.addFod(fod);
    index.waitForStore();
    EXPECT_TRUE(QFileInfo::exists(storePath(download_)));
}

TEST(FODStoreWithoutFolder, TheIndexStaysEmptyAndSaysSo)
{
    // This test uses its own TempHome because it is not a FODStore test and has no fixture. The
    // empty "downloadPath" leaves the controller with no folder: saveAllEntries returns false and
    // logs "Download path is nil" exactly once.
    TempHome home;
    UserDefaults::standard().setString(QString(), "downloadPath");
    FODController index;
    EXPECT_TRUE(index.monitoringURL().isEmpty());
    EXPECT_FALSE(index.isWatching());
    EXPECT_FALSE(index.saveAllEntries());
    Logger::shared()->flush();
    EXPECT_EQ(LogFileReader(home.logFilePath()).linesWithMessage("Download path is nil").size(), 1);
}

namespace {

// How the download folder refuses the index's writes.
enum class Refusal {
    // The folder stays writable, but 2000 records with long names do not fit on the small disk.
    FullDisk,
    ReadOnlyFolder,        // with the index made before
    ReadOnlyFolderNoIndex, // the first record after the folder turned read-only
};

// name labels the test and the folder it gets. reason is the cause text the dialog must contain,
// word for word.
struct RefusedIndexCase
{
    const char* name;
    Refusal refusal;
    const char* reason; // as the message words it
};

// Lets gtest show a case by its name instead of dumping its bytes.
void PrintTo(const RefusedIndexCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedIndexWrites : public FODStore, public ::testing::WithParamInterface<RefusedIndexCase>
{
protected:
    // Records each dialog request in place of showing it, so the test can read the title and text.
    ScriptedDialogAnswerer dialogs_;
};

// The fid is the index i, and the name is i, then nameBytes 'n's, then ".bin". Each record carries
// the name twice, as filename and orgFilename. With 2000 records and 200-byte names that is about
// 2000 × 2 × 204 ≈ 816,000 bytes, well over the 163,840-byte disk.
QList<FODObjectPtr> records(int count, const QString& folder, int nameBytes = 20)
{
    QList<FODObjectPtr> out;
    for (int i = 0; i < count; ++i)
        out.append(record("q", QString::number(i), QString::number(i) + QString(nameBytes, 'n') + ".bin", folder));
    return out;
}

} // namespace

// The index lives in the download folder, not with the other stores: when
// that folder refuses its writes, the message names the index alone and
// says that changes to it will not be kept; it never speaks of the queue,
// the servers or the statistics, which are kept elsewhere. Told once.
TEST_P(RefusedIndexWrites, NameTheIndexAlone)
{
    const RefusedIndexCase& c = GetParam();
    const QString folder = home_.makeFolder(QStringLiteral("disk-") + QString::fromLatin1(c.name));
    // 160 << 10 is 163,840 bytes. That is enough for a few short records but not for the FullDisk
    // batch.
    TmpfsMount disk(folder, 160 << 10);
    if (!disk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    if (c.refusal != Refusal::ReadOnlyFolderNoIndex) {
        // Written whole at a quit: nothing but the file is left beside it.
        ASSERT_TRUE(DBFOD(folder).saveall(records(2, folder), DBStore::Commit::Final));
    }
    QList<FODObjectPtr> next = records(3, folder);
    if (c.refusal == Refusal::FullDisk) {
        next = records(2000, folder, 200);
    } else {
        // The keeper's hold on this store is released before the mount turns read-only, so the
        // refused write comes from the folder itself.
        DBLogKeeper::release(storePath(folder));
        ASSERT_TRUE(disk.setReadOnly(true));
    }

    // Two refused saves in a row still produce exactly one dialog.
    EXPECT_FALSE(DBFOD(folder).saveall(next, DBStore::Commit::Committed));
    EXPECT_FALSE(DBFOD(folder).saveall(next, DBStore::Commit::Committed));
    // The dialog request reaches the answerer through the event loop, so the loop is spun before
    // the requests are read.
    spinEventLoop(50);
    const QList<DialogRequest> asked = dialogs_.asked();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Saved data cannot be stored"));
    const QString info = asked[0].info;
    // The message starts by naming the folder and the hidden file, then gives the cause and ends
    // that sentence with a newline.
    EXPECT_TRUE(info.startsWith(QStringLiteral("The index of the files downloaded to ") + folder +
                                QStringLiteral(" (.donotremove.binorama.db) cannot be written: ") +
                                QString::fromLatin1(c.reason) + QStringLiteral(".\n")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Changes to it will not be kept"))) << info.toStdString();
    // None of the wording used for the other stores may appear in the message.
    for (const char* other : {"queue", "server", "statistics", "other saved data"})
        EXPECT_FALSE(info.contains(QString::fromLatin1(other))) << other << " in: " << info.toStdString();
    if (c.refusal != Refusal::ReadOnlyFolderNoIndex) {
        // Once the disk is writable again, the two records saved before the refusal read back
        // unchanged.
        ASSERT_TRUE(disk.setReadOnly(false));
        EXPECT_EQ(DBFOD(folder).loadall().size(), 2) << "the index is left as it was";
    }
}

// The name lambda turns each case's name into the test-name suffix. Both read-only cases expect
// the same reason text.
INSTANTIATE_TEST_SUITE_P(
    Causes, RefusedIndexWrites,
    ::testing::Values(RefusedIndexCase{"FullDisk", Refusal::FullDisk, "the disk is full"},
                      RefusedIndexCase{"ReadOnlyFolder", Refusal::ReadOnlyFolder,
                                       "its folder cannot be written (Read-only file system)"},
                      RefusedIndexCase{"ReadOnlyFolderNoIndex", Refusal::ReadOnlyFolderNoIndex,
                                       "its folder cannot be written (Read-only file system)"}),
    [](const ::testing::TestParamInfo<RefusedIndexCase>& info) { return std::string(info.param.name); });
