// The files-on-disk index follows deletions in the download folder through
// real file-system events (inotify), about a second after they happen.
#include "platform/FileSystemEventStream.h"
#include "queue/files/FODController.h"

#include "platform/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

// Makes the parent folders first, then writes one byte, so the file exists with content.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// A record of job "q" whose file really exists at its path, so that the watcher can report its
// removal.
FODObjectPtr recordOnDisk(const QString& fid, const QString& folder, const QString& name)
{
    FODObjectPtr fod = FODObject::create();
    fod->setQid("q");
    fod->setFid(fid);
    fod->setFilename(name);
    fod->setOrgFilename(name);
    fod->setFolder(folder);
    touch(fod->path());
    return fod;
}

class FODEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        download_ = home_.makeFolder("dl");
        home_.makeFolder("dl/job/sub");
        UserDefaults::standard().setString(download_, "downloadPath");
        index_ = std::make_unique<FODController>();
        // Each test begins with the controller already watching the download folder.
        ASSERT_TRUE(index_->isWatching());
    }
    // A record counts as present while its fid key still lists it.
    bool has(const QString& fid) const { return !index_->fodsForKey(fid).isEmpty(); }

    TempHome home_;
    QString download_;
    std::unique_ptr<FODController> index_;
};

} // namespace

TEST_F(FODEvents, ADeletedFileLeavesTheIndexAboutASecondLater)
{
    const FODObjectPtr a = recordOnDisk("fa", download_ + "/job", "a.bin");
    const FODObjectPtr b = recordOnDisk("fb", download_ + "/job", "b.bin");
    index_->addFod(a);
    index_->addFod(b);

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QFile::remove(a->path()));
    // Waits up to five seconds for the removal to reach the index.
    ASSERT_TRUE(waitUntil([&] { return !has("fa"); }, 5000));
    // Coalesced with the platform's latency of one second.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_TRUE(has("fb"));
}

TEST_F(FODEvents, AFileRenamedOutsideTheProgramLosesItsRecordAndTheNewNameIsNotIndexed)
{
    const FODObjectPtr a = recordOnDisk("fa", download_ + "/job", "a.bin");
    index_->addFod(a);
    ASSERT_TRUE(QFile::rename(a->path(), download_ + "/job/renamed.bin"));
    ASSERT_TRUE(waitUntil([&] { return !has("fa"); }, 5000));
    // The new name has no record: only the removal reaches the index, and nothing is added.
    EXPECT_TRUE(index_->fodsForKey("renamed.bin").isEmpty());
}

TEST_F(FODEvents, ADeletedFolderTakesTheRecordsOfExactlyThatFolder)
{
    const FODObjectPtr inSub = recordOnDisk("fs", download_ + "/job/sub", "a.bin");
    const FODObjectPtr inJob = recordOnDisk("fj", download_ + "/job", "a.bin");
    index_->addFod(inSub);
    index_->addFod(inJob);
    // Moved away rather than deleted: only the folder's own event arrives.
    const QString away = home_.makeFolder("away");
    ASSERT_TRUE(QDir().rename(download_ + "/job/sub", away + "/sub"));
    ASSERT_TRUE(waitUntil([&] { return !has("fs"); }, 5000));
    // The record of the parent folder "job" stays, since only "job/sub" went.
    EXPECT_TRUE(has("fj"));
}

TEST_F(FODEvents, FoldersMadeAfterTheStartAreWatchedToo)
{
    home_.makeFolder("dl/later/deeper");
    spinEventLoop(100); // the creation event arms the new folders' watches
    const FODObjectPtr fod = recordOnDisk("fl", download_ + "/later/deeper", "x.bin");
    index_->addFod(fod);
    ASSERT_TRUE(QFile::remove(fod->path()));
    EXPECT_TRUE(waitUntil([&] { return !has("fl"); }, 5000));
}

TEST_F(FODEvents, AFileThatIsBackByTheTimeOfDeliveryKeepsItsRecord)
{
    const FODObjectPtr a = recordOnDisk("fa", download_ + "/job", "a.bin");
    index_->addFod(a);
    ASSERT_TRUE(QFile::remove(a->path()));
    touch(a->path()); // replaced within the latency
    // Spins 1.6 s, past the latency of one second. The file exists again when the removal is
    // delivered, so its record stays.
    spinEventLoop(1600);
    EXPECT_TRUE(has("fa"));
}

TEST_F(FODEvents, AChangeOfFolderWatchesTheNewFolder)
{
    const QString second = home_.makeFolder("dl2");
    UserDefaults::standard().setString(second, "downloadPath");
    // The setting changes first; the controller is then told, and watches the new folder.
    index_->downloadPathHasBeenChanged();
    ASSERT_TRUE(index_->isWatching());
    const FODObjectPtr fod = recordOnDisk("f2", second, "x.bin");
    index_->addFod(fod);
    ASSERT_TRUE(QFile::remove(fod->path()));
    EXPECT_TRUE(waitUntil([&] { return !has("f2"); }, 5000));
}

TEST(FileSystemEventStreamTest, UsesOneInotifyInstanceWithAWatchPerFolder)
{
    TempHome home;
    const QString root = home.makeFolder("root");
    home.makeFolder("root/a/b");
    home.makeFolder("root/c");
    QList<FileSystemEventStream::Removal> seen;
    // A 50 ms latency; the callback collects every removal and ignores the second argument.
    FileSystemEventStream stream(root, 50,
                                 [&](const QList<FileSystemEventStream::Removal>& r, bool) { seen += r; });
    ASSERT_TRUE(stream.start());
    // root, a, a/b and c make four watches.
    EXPECT_EQ(stream.watchCount(), 4);
    ASSERT_TRUE(QDir(root + "/a").removeRecursively());
    // At least two removals arrive, for a/b and a, as the folder is removed together with its
    // contents.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 2; }, 3000));
    // The watches of a and a/b are dropped with the folders, leaving root and c.
    EXPECT_TRUE(waitUntil([&] { return stream.watchCount() == 2; }, 3000));
    bool sawFolderA = false;
    for (const FileSystemEventStream::Removal& r : seen)
        sawFolderA = sawFolderA || (r.path == root + "/a" && r.isFolder);
    EXPECT_TRUE(sawFolderA);

    // A stream over a root that does not exist fails to start; its callback is empty.
    FileSystemEventStream missing(root + "/none", 50, {});
    EXPECT_FALSE(missing.start());
}
