/*
 * Tests RenameTitleController, which gives a job its pending new title and moves the job's folder
 * to match. Each job is built in folder "old" under a temporary download folder that holds one
 * file. The tests then check the title, the download path, the pending newtitle, the
 * titleWillChange flag and the folders on disk. Cases cover a taken name, jobs that keep their
 * folder, names that would leave the parent, folders that cannot be made or moved, and renames
 * through QueueController. The last test covers QueueFilesController: looking up rows by number,
 * checkbox clicks, and forwarding key presses to its delegate.
 */
#include "core/Logger.h"
#include "queue/QueueController.h"
#include "queue/QueueFilesController.h"
#include "queue/RenameTitleController.h"

#include "queue/model/StatusCodes.h"
#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct RenameTitle : ::testing::Test
{
    TempHome home;
    QString downloads = home.makeFolder("dl");
    RenameTitleController renamer;

    // A finished job "old" with two parts (one a PAR2 file) in its folder.
    QueuePtr job(const QString& newtitle, bool withRepairFiles = true, int parts = 2)
    {
        // Every job uses the folder "old", so a test that builds a second job reuses that path.
        const QString folder = QDir(downloads).filePath("old");
        QDir().mkpath(folder);
        QFile f(QDir(folder).filePath("a.bin"));
        f.open(QIODevice::WriteOnly);
        f.write("data");
        const QueuePtr root = Queue::create();
        root->setTitle("old");
        root->setDownloadUrl(folder);
        root->setHasRepairFiles(withRepairFiles);
        for (int i = 0; i < parts; ++i) {
            const QueuePtr p = Queue::create();
            p->setIsFilepart(true);
            p->setQueue(root);
            root->appendFilepart(p);
        }
        // Set after the parts exist, since whether the folder moves depends on them.
        root->setNewtitle(newtitle);
        // Lets the model derive `titleWillChange` from the new title.
        spinEventLoop(20);
        return root;
    }
};

TEST_F(RenameTitle, AnExistingFolderOfTheNewTitleGivesTitleDotOne)
{
    // "new" already exists, so the rename takes "new.1": the title, the path and the file all move
    // there.
    QDir().mkpath(QDir(downloads).filePath("new"));
    const QueuePtr root = job("new");
    renamer.renameTitleForQueue(root);
    const QString moved = QDir(downloads).filePath("new.1");
    EXPECT_EQ(root->title(), "new.1");
    EXPECT_EQ(root->downloadUrl(), moved);
    EXPECT_TRUE(QFileInfo::exists(QDir(moved).filePath("a.bin")));
    EXPECT_FALSE(QFileInfo::exists(QDir(downloads).filePath("old")));
    // The existing "new" folder is left as it was.
    EXPECT_TRUE(QFileInfo(QDir(downloads).filePath("new")).isDir());
    EXPECT_TRUE(root->newtitle().isEmpty());
    spinEventLoop(20);
    EXPECT_FALSE(root->titleWillChange());
    Logger::shared()->flush();
    EXPECT_EQ(LogFileReader(home.logFilePath()).linesWithMessage("Renamed :: old to :: new.1").size(), 1);
}

TEST_F(RenameTitle, AJobWithoutRepairFilesOrWithOnePartKeepsItsFolder)
{
    // Without repair files, or with a single part, the rename keeps title and folder.
    // titleWillChange is cleared, but the new title stays pending.
    for (auto [repair, parts] : {std::pair{false, 2}, std::pair{true, 1}}) {
        const QueuePtr root = job("other", repair, parts);
        ASSERT_TRUE(root->titleWillChange());
        renamer.renameTitleForQueue(root);
        EXPECT_FALSE(root->titleWillChange());
        EXPECT_EQ(root->newtitle(), "other");
        EXPECT_EQ(root->title(), "old");
        EXPECT_FALSE(QFileInfo::exists(QDir(downloads).filePath("other")));
    }
}

TEST_F(RenameTitle, ANewTitleCannotLeadTheFolderOutOfItsParent)
{
    // The new title tries to climb two levels up; the moved folder still lies directly in the
    // download folder.
    const QueuePtr escaping = job("../../escaped");
    renamer.renameTitleForQueue(escaping);
    EXPECT_EQ(QFileInfo(escaping->downloadUrl()).dir().path(), downloads);
    EXPECT_TRUE(QFileInfo(escaping->downloadUrl()).isDir());
    EXPECT_FALSE(QFileInfo::exists(QDir(home.path()).filePath("escaped")));

    // Removes whatever folder the first rename left, so the second job starts from a fresh "old".
    QDir(escaping->downloadUrl()).removeRecursively();
    const QueuePtr dots = job("..");
    // ".." changes nothing but clears the pending title.
    renamer.renameTitleForQueue(dots);
    EXPECT_EQ(dots->title(), "old");
    EXPECT_EQ(dots->downloadUrl(), QDir(downloads).filePath("old"));
    EXPECT_TRUE(dots->newtitle().isEmpty());
}

TEST_F(RenameTitle, AFolderThatCannotBeMadeChangesNothing)
{
    const QueuePtr root = job("new");
    // The job's folder lies below a file: no folder can be made beside it.
    const QString blocker = QDir(downloads).filePath("file");
    // Opening for writing creates an empty file that blocks any folder path below it.
    QFile(blocker).open(QIODevice::WriteOnly);
    root->setDownloadUrl(QDir(blocker).filePath("old"));
    renamer.renameTitleForQueue(root);
    EXPECT_EQ(root->title(), "old");
    EXPECT_EQ(root->downloadUrl(), QDir(blocker).filePath("old"));
    EXPECT_TRUE(root->newtitle().isEmpty());
    Logger::shared()->flush();
    // The failure is logged once, and the title, the path and the cleared newtitle show that
    // nothing moved.
    EXPECT_EQ(LogFileReader(home.logFilePath()).linesWithMessage("Cannot rename! Newpath is nil").size(), 1);
}

TEST_F(RenameTitle, AFolderThatCannotBeMovedKeepsTheJobWhereItsFilesAre)
{
    const QueuePtr root = job("new");
    // The job's folder is gone (removed outside the program): the move fails.
    const QString gone = root->downloadUrl();
    // With the source folder gone the move fails, and the job keeps its old path rather than
    // pointing at a folder that was never made.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    renamer.renameTitleForQueue(root);
    EXPECT_EQ(root->title(), "old");
    EXPECT_EQ(root->downloadUrl(), gone);
    EXPECT_TRUE(root->newtitle().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(downloads).filePath("new")));
}

TEST_F(RenameTitle, AnEmptyTitleThroughTheSchedulerChangesNothing)
{
    QueueController qc;
    qc.setRenameTitleController(&renamer);
    const QueuePtr root = job("");
    root->setStatus(JobStatus::Finished);
    // An empty name is ignored for a finished job.
    qc.renameQueue(root, "");
    EXPECT_EQ(root->title(), "old");
    // A finished job is renamed at once, and its folder moves to "fresh".
    qc.renameQueue(root, "fresh");
    EXPECT_EQ(root->title(), "fresh");
    EXPECT_TRUE(QFileInfo(QDir(downloads).filePath("fresh")).isDir());
    // Not finished yet: the title waits for the end of the job.
    const QueuePtr running = job("");
    running->setStatus(JobStatus::Downloading);
    // A job still downloading only records the new title; its title waits for the end of the job.
    qc.renameQueue(running, "later");
    EXPECT_EQ(running->newtitle(), "later");
    EXPECT_EQ(running->title(), "old");
}

// Counts the key presses forwarded to it.
struct RecordingFilesDelegate : QueueFilesControllerDelegate
{
    int enter = 0, cmdD = 0;
    void enterKeyPressedInFiles() override { ++enter; }
    void cmdDKeyPressedInFiles() override { ++cmdD; }
};

TEST(QueueFiles, RowsByNumberAndCheckboxClicksGoToTheScheduler)
{
    TempHome home;
    QueueController qc;
    QueueFilesController files;
    files.setQueueController(&qc);
    const QueuePtr root = Queue::create();
    root->setIsNZB(true);
    root->setTitle("job");
    // As the import leaves a parsed job: its file and article lists known.
    root->setFilelistReceived(true);
    root->setSegmentsReceived(true);
    const QueuePtr upload = Queue::create();
    upload->setIsUploadObject(true);
    QList<QueuePtr> rows;
    // Two parts belong to the NZB job and one to an upload.
    for (const QueuePtr& owner : {root, root, upload}) {
        const QueuePtr p = Queue::create();
        p->setIsFilepart(true);
        p->setQueue(owner);
        // Each part gets its own number, which the lookups and clicks below use.
        p->setQidnr(Queue::makeQidnr());
        p->setCheckbox(1);
        p->setSegments({Segment::create()});
        owner->appendFilepart(p);
        rows.append(p);
    }
    files.setQueuefilesArray(rows);
    EXPECT_EQ(files.getObjectForFidnr(rows[1]->qidnr()), rows[1]);
    // An unknown number yields no row.
    EXPECT_EQ(files.getObjectForFidnr(-1), nullptr);

    files.checkboxClickedOnFidNr(-1);
    // A click on an unknown number or on an upload part queues nothing and leaves the part Idle.
    files.checkboxClickedOnFidNr(rows[2]->qidnr());
    EXPECT_TRUE(qc.queueArray().isEmpty());
    EXPECT_EQ(rows[2]->status(), JobStatus::Idle);

    // Clicking one NZB part queues that part alone and puts its job in the queue.
    files.checkboxClickedOnFidNr(rows[0]->qidnr());
    EXPECT_EQ(rows[0]->status(), FilePartStatus::Queued);
    EXPECT_EQ(rows[1]->status(), JobStatus::Idle);
    EXPECT_EQ(qc.queueArray(), QList<QueuePtr>({root}));

    RecordingFilesDelegate delegate;
    // Pressed before a delegate is set, so it is dropped.
    files.enterKeyPressedOnIndexSet({0});
    files.setDelegate(&delegate);
    // Two rows in one press still make a single call, so the count is 1.
    files.enterKeyPressedOnIndexSet({0, 1});
    // An empty selection still forwards the key press.
    files.cmdDKeyPressedOnIndexSet({});
    EXPECT_EQ(delegate.enter, 1);
    EXPECT_EQ(delegate.cmdD, 1);
}

} // namespace
