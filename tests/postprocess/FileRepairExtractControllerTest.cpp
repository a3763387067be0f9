// The post-processing runner with scripted tools: which step a waiting job
// gets, the status each report leads to, one step at a time, switches read
// at the moment of use, and the end of the run at termination.
#include "postprocess/FileRepairExtractController.h"
#include "queue/files/FODObject.h"
#include "queue/files/FileShortfall.h"
#include "queue/model/RepairObject.h"

#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/model/Queue.h"

#include "queue/model/StatusCodes.h"
#include "support/EventLoop.h"
#include "support/FakeToolFolder.h"
#include "support/JobStateChecking.h"
#include "support/StatusRecordingJobList.h"
#include "support/SyncWatch.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TmpfsMount.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Runner : ::testing::Test
{
    TempHome home;
    FakeToolFolder tools{home.makeFolder("helpers")};
    StatusRecordingJobList jobs;
    FileRepairExtractController runner;

    void SetUp() override
    {
        UserDefaults::standard().setBool(true, "enableFileRepair");
        UserDefaults::standard().setBool(true, "enableFileExtract");
        runner.setJobSource([this] { return jobs.firstWaitingJob(); });
    }

    QString folderFor(const QString& title) const
    {
        const QString folder = home.downloadsPath() + "/" + title;
        QDir().mkpath(folder);
        return folder;
    }

    // A job at 14 whose set was made from "set.par2".
    QueuePtr repairJob(const QString& title)
    {
        QueuePtr job = jobs.addJob(title, folderFor(title), 14);
        QueuePtr index = Queue::create();
        index->setIsFilepart(true);
        index->setFilename("set.par2");
        job->appendFilepart(index);
        QFile f(job->downloadUrl() + "/set.par2");
        f.open(QIODevice::WriteOnly);
        RepairObjectPtr set = RepairObject::create();
        set->setFilepart(index);
        job->setRepairObject(set);
        return job;
    }

    QueuePtr indexOf(const QueuePtr& job) const { return job->repairObject()->filepart(); }

    bool waitIdle(int ms = 20000)
    {
        const bool idle = waitUntil([&] { return !runner.isrunning(); }, ms);
        spinEventLoop(50); // the last status reports
        return idle;
    }
};

} // namespace

TEST_F(Runner, SwitchedOffStepsAreSkippedAndTheRunnerGoesIdleInTheSamePass)
{
    struct Case
    {
        const char* setting;
        qint64 from;
        qint64 to;
    };
    const Case cases[] = {
        {"enableFileRepair", 14, 47},
        {"enableFileExtract", 15, 32},
        {"enableFileExtract", 54, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        UserDefaults::standard().setBool(true, "enableFileRepair");
        UserDefaults::standard().setBool(true, "enableFileExtract");
        UserDefaults::standard().setBool(false, c.setting);
        // Two waiting jobs: both are dropped in the one pass.
        QueuePtr a = repairJob(QString("A%1").arg(c.from));
        QueuePtr b = repairJob(QString("B%1").arg(c.from));
        placeJobAt(a, c.from);
        placeJobAt(b, c.from);
        runner.rescan();
        EXPECT_FALSE(runner.isrunning());
        EXPECT_EQ(a->status(), c.to);
        EXPECT_EQ(b->status(), c.to);
        EXPECT_FALSE(tools.ran("par2"));
    }
}

TEST_F(Runner, RepairReportsLeadToTheirStatus)
{
    struct Case
    {
        const char* name;
        QByteArray output;
        qint64 status;
        qint64 blocksRequired;
        bool indexRepaired;
        // What the job's end says of it.
        bool jobRepaired;
    };
    const Case cases[] = {
        {"complete", "Repair is possible.\nRepairing: 100.0%\nRepair complete.\n", 20, 0, true, true},
        // par2 found every file correct: the job goes on, nothing was mended.
        {"not required", "All files are correct, repair is not required.\n", 20, 0, true, false},
        {"needs blocks", "Repair is not possible.\nYou need 4 more recovery blocks to be able to repair.\n",
         22, 4, false, false},
        {"unknown output", "Segmentation fault\n", 8, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools.writePrintingTool("par2", c.output);
        QueuePtr job = repairJob(c.name);
        job->setIsIncomplete(true);
        runner.rescan();
        EXPECT_TRUE(runner.isrunning());
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(jobs.statuses(job), (QList<qint64>{14, 3, c.status}));
        EXPECT_EQ(job->blocksRequired(), c.blocksRequired);
        EXPECT_EQ(indexOf(job)->isRepaired(), c.indexRepaired);
        EXPECT_EQ(job->isRepaired(), c.jobRepaired);
        EXPECT_EQ(job->isIncomplete(), c.status != 20);
    }
}

TEST_F(Runner, ASuccessfulRepairShowsTheSetCompleteAndClearsTheMarksOfItsFilesAlone)
{
    tools.writePrintingTool("par2", "Repair is possible.\nRepair complete.\n");
    QueuePtr job = repairJob("Set");
    QueuePtr part = Queue::create();
    part->setIsFilepart(true);
    part->setIsIncomplete(true);
    job->appendFilepart(part);
    // A file beside the set, which the set does not name: the repair does
    // not mend it, and it keeps its mark.
    QueuePtr beside = Queue::create();
    beside->setIsFilepart(true);
    beside->setFilename("NOTES.NFO");
    beside->setIsIncomplete(true);
    job->appendFilepart(beside);
    job->setIsIncomplete(true);
    RepairObjectPtr damaged = RepairObject::create();
    damaged->setTotalBlocks(10);
    damaged->setAvailableBlocks(7);
    damaged->setIsDownloaded(true);
    RepairObjectPtr missing = RepairObject::create();
    missing->setTotalBlocks(5);
    job->repairObject()->appendChild(damaged);
    job->repairObject()->appendChild(missing);
    part->setRepairObject(damaged);

    runner.rescan();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(job->status(), JobStatus::RepairFinished);
    EXPECT_FALSE(part->isIncomplete());
    EXPECT_TRUE(beside->isIncomplete());
    EXPECT_TRUE(job->isIncomplete());
    for (const RepairObjectPtr& child : {damaged, missing}) {
        EXPECT_TRUE(child->isDownloaded());
        EXPECT_EQ(child->availableBlocks(), child->totalBlocks());
    }
}

// par2 never syncs the files it writes: a repair counts only once the set's
// files in the job's folder are on the disk. Each written file under a name
// of the set is then proven as a written file is, by the digest the set holds
// for it, its record stamped as it is now; one the set took on under
// another name is marked so. A sync the disk refuses leaves the job paused
// for its disk, naming the file, its repair to run again.
TEST_F(Runner, ARepairedSetIsOnTheDiskAndEachOfItsFilesProvenByTheSetsDigest)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        tools.writePrintingTool("par2", "Repair is possible.\nRepair complete.\n");
        const QueuePtr job = repairJob(refused ? "Refused" : "Proved");
        const RepairObjectPtr set = job->repairObject();
        const QString folder = job->downloadUrl();
        QList<QueuePtr> parts;
        QList<RepairObjectPtr> members;
        for (const QString& name :
             {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")}) {
            ASSERT_TRUE(writeFileBytes(folder + "/" + name, name.toUtf8()));
            const RepairObjectPtr member = RepairObject::create();
            member->setFilename(name);
            member->setMd5(QStringLiteral("%1").arg(name.at(0)).repeated(32));
            member->setTotalBlocks(1);
            set->appendChild(member);
            members.append(member);
        }
        const FODObjectPtr record = FODObject::create();
        record->setFilename("a.bin");
        record->setFolder(folder);
        members[0]->setFod(record);
        // "a.bin" repaired, "b.bin" intact, "x.bin" found by par2 as "c.bin".
        for (const QString& name :
             {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("x.bin")}) {
            const QueuePtr part = Queue::create();
            part->setIsFilepart(true);
            part->setFilename(name);
            part->setMd5("download");
            part->setIsDownloaded(true);
            job->appendFilepart(part);
            parts.append(part);
        }
        parts[2]->setRepairObject(members[2]);
        members[2]->setParent(set);
        QStringList synced;
        QMutex lock;
        {
            SyncWatch watch({}, [&](const QString& path) {
                QMutexLocker locker(&lock);
                synced << QFileInfo(path).fileName();
                return refused && path.endsWith("/b.bin") ? EIO : 0;
            });
            runner.rescan();
            ASSERT_TRUE(waitIdle());
        }
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            EXPECT_TRUE(synced.contains(QString::fromLatin1(name))) << name;
        if (refused) {
            EXPECT_EQ(job->status(), JobStatus::Repairing);
            EXPECT_TRUE(job->isPaused());
            EXPECT_TRUE(job->diskNotReady());
            EXPECT_EQ(job->failureReason(), "b.bin could not be brought to the disk (Input/output error)");
            for (const QueuePtr& part : parts)
                EXPECT_EQ(part->md5(), "download");
            continue;
        }
        EXPECT_EQ(job->status(), JobStatus::RepairFinished);
        EXPECT_EQ(parts[0]->md5(), QString(32, 'a'));
        EXPECT_EQ(parts[1]->md5(), QString(32, 'b'));
        EXPECT_TRUE(parts[0]->notAsWritten().isEmpty());
        EXPECT_TRUE(parts[1]->notAsWritten().isEmpty());
        EXPECT_EQ(parts[2]->md5(), "download");
        EXPECT_EQ(parts[2]->notAsWritten(), FileShortfall::handedOnReason());
        EXPECT_EQ(record->diskStamp(), FileDiskStamp::of(folder + "/a.bin"));
    }
}

TEST_F(Runner, AJobWithoutARecoverySetMovesOnAndDoesNotHoldBackLaterJobs)
{
    QueuePtr bare = jobs.addJob("Bare", folderFor("Bare"), 14);
    QueuePtr join = jobs.addJob("Join", folderFor("Join"), 43);
    runner.rescan();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(bare->status(), JobStatus::PrepareJoiningFileParts);
    // Nothing to join: the join reports success at once.
    EXPECT_EQ(jobs.statuses(join), (QList<qint64>{43, 44, 45}));
}

TEST_F(Runner, OneStepAtATimeAndTheNextJobStartsOnTheReport)
{
    tools.writeTool("par2", FakeToolFolder::printChunks({"Repairing: 10.0%\r", "Repair complete.\n"}, 600));
    QueuePtr first = repairJob("First");
    QueuePtr second = jobs.addJob("Second", folderFor("Second"), 43);
    runner.rescan();
    EXPECT_EQ(first->status(), JobStatus::Repairing);
    runner.rescan(); // busy: nothing
    runner.rescan();
    spinEventLoop(200);
    EXPECT_EQ(second->status(), JobStatus::ReadyToJoinFileParts);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(first->status(), JobStatus::RepairFinished);
    EXPECT_EQ(jobs.statuses(second), (QList<qint64>{43, 44, 45}));
}

TEST_F(Runner, APausedOrDiskFullRepairKeepsItsStatus)
{
    // Paused by the user while the tool runs.
    tools.writeTool("par2",
                    FakeToolFolder::printChunks({"Verifying source files:\n", "Repair complete.\n"}, 3000));
    QueuePtr paused = repairJob("Paused");
    runner.rescan();
    spinEventLoop(300);
    paused->setIsPaused(true);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(paused->status(), JobStatus::Repairing);
    EXPECT_FALSE(indexOf(paused)->isRepaired());

    // The tool names a full disk: the worker pauses the job as disk-not-ready.
    tools.writePrintingTool("par2",
                            "Could not write 4096 bytes to /x/d.bin at offset 0: No space left on device\n");
    QueuePtr full = repairJob("Full");
    runner.rescan();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(full->diskNotReady());
    EXPECT_TRUE(full->isPaused());
    EXPECT_EQ(full->status(), JobStatus::Repairing);
    EXPECT_EQ(full->blocksRequired(), 0);
}

// A join that finds no room waits at 43, paused for the disk with its
// pieces, to be joined again on the user's resume; a join that fails for
// another reason (a piece missing) is the join error 46.
TEST_F(Runner, AJoinThatFindsTheDiskFullWaitsToJoinAgainAndOtherJoinFailuresAreErrors)
{
    auto addPieces = [](const QueuePtr& job, const QStringList& names, qsizetype bytes) {
        for (const QString& name : names) {
            QueuePtr part = Queue::create();
            part->setIsFilepart(true);
            part->setQueue(job);
            part->setFilename(name);
            job->appendFilepart(part);
            QFile f(job->downloadUrl() + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(QByteArray(bytes, 'p')), bytes);
        }
    };
    const QString fullFolder = folderFor("Full");
    TmpfsMount disk(fullFolder, 96 * 1024);
    if (!disk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    QueuePtr full = jobs.addJob("Full", fullFolder, 43);
    addPieces(full, {"big.bin.001", "big.bin.002"}, 40000);
    QueuePtr gap = jobs.addJob("Gap", folderFor("Gap"), 43);
    addPieces(gap, {"x.bin.001", "x.bin.003"}, 10);
    runner.rescan();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(jobs.statuses(full), (QList<qint64>{43, 44, 43}));
    EXPECT_TRUE(full->isPaused());
    EXPECT_TRUE(full->diskNotReady());
    EXPECT_EQ(QDir(fullFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"big.bin.001", "big.bin.002"}));
    EXPECT_EQ(jobs.statuses(gap), (QList<qint64>{43, 44, 46}));
    EXPECT_FALSE(gap->isPaused());
}

TEST_F(Runner, ExtractionWithNoArchiveListed)
{
    QueuePtr plain = jobs.addJob("Plain", folderFor("Plain"), 15);
    QueuePtr nested = jobs.addJob("Nested", folderFor("Nested"), 54);
    runner.rescan();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(jobs.statuses(plain), (QList<qint64>{15, 5, 9}));
    // A nested pass with nothing to unpack is done, not an error.
    EXPECT_EQ(jobs.statuses(nested), (QList<qint64>{54, 55, 56}));
}

TEST_F(Runner, CommentsGoToTheCurrentJobsRow)
{
    tools.writePrintingTool("par2", "Repair is possible.\nRepair complete.\n");
    QueuePtr job = repairJob("Comments");
    runner.rescan();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(job->commentTextField(), "Repair complete.");
}

TEST_F(Runner, AfterTerminationAFailedStepLeavesTheJobAndStartsNothing)
{
    tools.writeTool("par2",
                    FakeToolFolder::printChunks({"Verifying source files:\n", "Repair complete.\n"}, 3000));
    QueuePtr running = repairJob("Running");
    QueuePtr waiting = jobs.addJob("Waiting", folderFor("Waiting"), 43);
    runner.rescan();
    spinEventLoop(300);
    NotificationHub::defaultCenter().post("ApplicationWillTerminate", nullptr, {});
    EXPECT_TRUE(runner.isCancelled());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(running->status(), JobStatus::Repairing);
    EXPECT_EQ(waiting->status(), JobStatus::ReadyToJoinFileParts);
}

TEST_F(Runner, AnUnusableTempFolderSettingNeverRemovesTheJobFolder)
{
    for (const char* setting : {"", ".", ".."}) {
        SCOPED_TRACE(setting);
        UserDefaults::standard().setObject(QString::fromLatin1(setting), "tempFolder");
        const QString folder = folderFor(QString("Setting%1").arg(qstrlen(setting)));
        QFile keep(folder + "/keep.7z");
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.close();
        QueuePtr job = jobs.addJob(folder, folder, 15);
        job->setZ7files({"keep.7z"});
        runner.rescan();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(job->status(), JobStatus::ExtractingNotPossible);
        EXPECT_TRUE(QFile::exists(folder + "/keep.7z"));
        EXPECT_TRUE(QFile::exists(home.downloadsPath()));
    }
}

// A file named as the temporary folder is in the way: the pass cannot
// start its tool, and fails as the pass it is, an outer one with 9 and a
// nested one with 57 (on which the job goes on), never both.
TEST_F(Runner, APassThatCannotMakeItsTemporaryFolderFailsAsItsPass)
{
    tools.writePrintingTool("7zz", "Everything is Ok\n");
    struct Case
    {
        const char* title;
        qint64 waiting;
        QList<qint64> statuses;
    };
    const Case cases[] = {{"Outer", 15, {15, 5, 9}}, {"Nested", 54, {54, 55, 57}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString folder = folderFor(c.title);
        ASSERT_TRUE(writeFileBytes(folder + "/temp", "not a folder"));
        ASSERT_TRUE(writeFileBytes(folder + "/inner.7z", "7z"));
        QueuePtr job = jobs.addJob(c.title, folder, c.waiting);
        job->setZ7files({"inner.7z"});

        runner.rescan();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(jobs.statuses(job), c.statuses);
        EXPECT_FALSE(tools.ran("7zz"));
        EXPECT_EQ(fileBytes(folder + "/temp"), "not a folder");
    }
}

TEST_F(Runner, APausedExtractionKeepsItsStatusAndWhatEarlierRunsExtracted)
{
    // The tool writes a file, then takes its time.
    tools.writeTool("7zz", "printf 'partial' > partial.bin\n" +
                               FakeToolFolder::printChunks({"  5%\b\b\b\b", "Everything is Ok\n"}, 3000));
    const QString folder = folderFor("Pausing");
    const QString temp = folder + "/temp";
    QDir().mkpath(temp);
    QFile earlier(temp + "/earlier.txt");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("from the first archive");
    earlier.close();
    QFile archive(folder + "/second.7z");
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();
    QueuePtr job = jobs.addJob("Pausing", folder, 15);
    job->setZ7files({"second.7z"});

    runner.rescan();
    ASSERT_TRUE(waitUntil([&] { return tools.ran("7zz"); }, 5000));
    spinEventLoop(300);
    job->setIsPaused(true);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(job->status(), JobStatus::Extracting);
    EXPECT_EQ(job->z7files(), QStringList{"second.7z"});
    EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"earlier.txt"});
}
