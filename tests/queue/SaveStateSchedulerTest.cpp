// When the queue is saved while the program runs: at once when a job is
// admitted, removed or finished, otherwise at most every 30 seconds while
// something changed, never before the saved queue is restored, never after
// the last save at quit.
#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/SaveStateScheduler.h"

#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <atomic>
#include <thread>

namespace {

QueuePtr makeJob(const QString& title)
{
    const QueuePtr job = Queue::create();
    job->setIsNZB(true);
    job->setTitle(title);
    job->setStatus(JobStatus::QueuedForDownload);
    return job;
}

struct Scheduler : ::testing::Test
{
    TempHome home;
    ManualClock clock{1000};
    QueueController queue;
    SaveStateScheduler scheduler{clock.clock()};
    std::atomic<int> saves{0};
    // How far each save was asked to go; read once the saves have run.
    QList<DBStore::Commit> commits;

    void SetUp() override
    {
        scheduler.setSaveFunction([this](DBStore::Commit commit) {
            ++saves;
            commits.append(commit);
            return true;
        });
        scheduler.observe(&queue);
    }

    // The saves run so far, once those queued have ended.
    int savesRun()
    {
        scheduler.waitForSaves();
        return saves.load();
    }

    // Moves the clock on and lets the timer's check run.
    void after(qint64 seconds)
    {
        clock.advance(seconds);
        scheduler.tick();
    }
};

} // namespace

TEST_F(Scheduler, NothingIsSavedBeforeTheRestoreAndWhatWasAskedIsDoneThen)
{
    ASSERT_TRUE(queue.addNZBRootObjectToQueue(makeJob("early")));
    Q_EMIT queue.queueItemChanged();
    after(100);
    EXPECT_EQ(savesRun(), 0);

    scheduler.start();
    EXPECT_EQ(savesRun(), 1) << "the job admitted before is saved now";
    after(100);
    EXPECT_EQ(savesRun(), 1) << "the change before is in that save";
}

TEST_F(Scheduler, AdmittingRemovingAndFinishingSaveAtOnce)
{
    scheduler.start();
    const QueuePtr job = makeJob("job");
    ASSERT_TRUE(queue.addNZBRootObjectToQueue(job));
    EXPECT_EQ(savesRun(), 1);
    // Ending its import, finishing its download, the job, a partial job or
    // an upload.
    for (const qint64 status : {JobStatus::NZBParsed, JobStatus::AllFilesWritten, JobStatus::Finished,
                                JobStatus::PartialFinished, UploadStatus::Finished}) {
        SCOPED_TRACE(status);
        const int before = savesRun();
        Q_EMIT queue.jobStatusChanged(status);
        EXPECT_EQ(savesRun(), before + 1);
    }
    const int before = savesRun();
    queue.removeObjectFromQueue(job);
    EXPECT_EQ(savesRun(), before + 1);
}

TEST_F(Scheduler, OtherChangesAreSavedAtMostEveryThirtySeconds)
{
    scheduler.start();
    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    ASSERT_TRUE(queue.addNZBRootObjectToQueue(makeJob("a")));
    ASSERT_TRUE(queue.addNZBRootObjectToQueue(makeJob("b")));
    const int start = savesRun();
    const QList<Change> changes = {
        {"a part's status or a pause", [&] { Q_EMIT queue.queueItemChanged(); }},
        {"a job's status on the way", [&] { Q_EMIT queue.jobStatusChanged(JobStatus::Downloading); }},
        {"a job moved", [&] { queue.moveObjectFromIndex(0, 1); }},
    };
    int expected = start;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        after(SaveStateScheduler::kSaveIntervalSeconds); // the last save is long past
        EXPECT_EQ(savesRun(), expected) << "nothing changed, nothing saved";
        c.make();
        after(0);
        EXPECT_EQ(savesRun(), ++expected) << "30 s after the last save: at once";
        c.make();
        after(SaveStateScheduler::kSaveIntervalSeconds - 1);
        EXPECT_EQ(savesRun(), expected) << "not within 30 s of the last save";
        c.make();
        after(1);
        EXPECT_EQ(savesRun(), ++expected) << "one save for the changes of the 30 s";
    }
}

TEST_F(Scheduler, ASaveAskedForWhileOneWaitsIsThatSave)
{
    QSemaphore running, release;
    scheduler.setSaveFunction([&](DBStore::Commit) {
        ++saves;
        running.release();
        release.acquire();
        return true;
    });
    scheduler.start();
    scheduler.saveNow();
    running.acquire(); // the first save runs and holds on
    for (int i = 0; i < 5; ++i)
        scheduler.saveNow();
    release.release(2);
    EXPECT_EQ(savesRun(), 2) << "one more save takes in every change asked for while the first ran";
}

TEST_F(Scheduler, StopWaitsForARunningSaveAndNoneFollows)
{
    QSemaphore running, release;
    std::atomic<bool> ended{false};
    scheduler.setSaveFunction([&](DBStore::Commit) {
        ++saves;
        running.release();
        release.acquire();
        ended = true;
        return true;
    });
    scheduler.start();
    scheduler.saveNow();
    running.acquire();
    std::atomic<bool> stopped{false};
    std::thread quitting([&] {
        scheduler.stop(); // as the save at quit does, off the main thread
        stopped = true;
    });
    spinEventLoop(100);
    EXPECT_FALSE(stopped.load()) << "waits for the save that runs";
    release.release();
    quitting.join();
    EXPECT_TRUE(ended.load());

    scheduler.saveNow();
    Q_EMIT queue.queueItemChanged();
    after(100);
    EXPECT_EQ(savesRun(), 1);
}

TEST_F(Scheduler, AQueueItemsStatusReachesTheScheduler)
{
    scheduler.start();
    const QueuePtr job = makeJob("job");
    ASSERT_TRUE(queue.addNZBRootObjectToQueue(job));
    const int admitted = savesRun();
    const QueuePtr part = Queue::create();
    part->setIsFilepart(true);
    part->setQueue(job);
    part->setDelegate(&queue);
    job->appendFilepart(part);
    part->startAllObservers();
    after(SaveStateScheduler::kSaveIntervalSeconds);
    part->setStatus(FilePartStatus::Cancelled);
    ASSERT_TRUE(waitUntil([&] { scheduler.tick(); return savesRun() == admitted + 1; }, 2000));
}

// A step that deletes what an older save state relies on waits for a save
// that knows it: the step follows the save, never comes before the saved
// queue is restored, and never after the last save.
TEST_F(Scheduler, AStepWaitingForASaveRunsOnceTheSaveIsWritten)
{
    QSemaphore running, release;
    std::atomic<bool> written{false};
    scheduler.setSaveFunction([&](DBStore::Commit commit) {
        commits.append(commit);
        written = false;
        ++saves;
        running.release();
        release.acquire();
        written = true;
        return true;
    });
    QList<bool> savedWhenRun;
    auto step = [&] { savedWhenRun.append(written.load()); };

    scheduler.saveNowThen(step);
    spinEventLoop(100);
    EXPECT_TRUE(savedWhenRun.isEmpty()) << "not before the restore";
    scheduler.start();
    running.acquire();
    spinEventLoop(100);
    EXPECT_TRUE(savedWhenRun.isEmpty()) << "not while the save runs";
    release.release();
    ASSERT_TRUE(waitUntil([&] { return savedWhenRun.size() == 1; }));
    EXPECT_TRUE(savedWhenRun[0]);

    // Asked for while a save runs, whose snapshot is older than the step.
    scheduler.saveNow();
    running.acquire();
    scheduler.saveNowThen(step);
    release.release();
    running.acquire();
    spinEventLoop(100);
    EXPECT_EQ(savedWhenRun.size(), 1) << "waits for the save after it";
    release.release();
    ASSERT_TRUE(waitUntil([&] { return savedWhenRun.size() == 2; }));
    EXPECT_EQ(savesRun(), 3);

    // Asked for while the last save is waited for: never.
    scheduler.saveNow();
    running.acquire();
    scheduler.saveNowThen(step);
    std::thread quitting([&] { scheduler.stop(); });
    spinEventLoop(50);
    release.release();
    quitting.join();
    scheduler.saveNowThen(step);
    spinEventLoop(200);
    EXPECT_EQ(savedWhenRun.size(), 2);
    EXPECT_EQ(savesRun(), 4);
    // Only the saves a step waits for wait for the disk.
    using C = DBStore::Commit;
    EXPECT_EQ(commits, QList<C>({C::Synced, C::Committed, C::Synced, C::Committed}));
}

// The store's log is folded back after saves on a thread of its own: a step
// waiting for a save never waits for it, one more is asked for however many
// saves end meanwhile, and quit waits for the one that runs.
TEST_F(Scheduler, TheCheckpointRunsBesideTheSavesAndQuitWaitsForIt)
{
    QSemaphore checkpointing, release;
    std::atomic<int> checkpoints{0};
    scheduler.setCheckpointFunction([&] {
        ++checkpoints;
        checkpointing.release();
        release.acquire();
    });
    scheduler.start();
    scheduler.saveNow();
    checkpointing.acquire(); // the checkpoint after that save runs and holds on

    bool stepRan = false;
    scheduler.saveNowThen([&] { stepRan = true; });
    EXPECT_TRUE(waitUntil([&] { return stepRan; }, 5000)) << "the step waits for its save alone";
    for (int i = 0; i < 3; ++i) {
        scheduler.saveNow();
        savesRun();
    }
    EXPECT_EQ(savesRun(), 5);

    std::atomic<bool> stopped{false};
    std::thread quitting([&] {
        scheduler.stop();
        stopped = true;
    });
    spinEventLoop(100);
    EXPECT_FALSE(stopped.load()) << "quit waits for the running checkpoint";
    release.release(10);
    quitting.join();
    EXPECT_EQ(checkpoints.load(), 1) << "the one asked for meanwhile does not start after quit";
    EXPECT_EQ(commits, QList<DBStore::Commit>({DBStore::Commit::Committed, DBStore::Commit::Synced,
                                               DBStore::Commit::Committed, DBStore::Commit::Committed,
                                               DBStore::Commit::Committed}));
}

// A step that takes away files an older save names goes on after a committed
// save; their deletion waits until a save taken after it has reached the
// disk. The disk's answer is held here: the work runs only once a sync that
// follows such a save went through, never on the sync of a save whose
// snapshot came before the work was asked for; what still waits at quit
// runs after the last save.
TEST_F(Scheduler, TheDeletionOfWhatAStepSetAsideWaitsForTheSyncOfALaterSave)
{
    std::atomic<bool> diskAnswers{false};
    std::atomic<int> syncs{0};
    scheduler.setSyncFunction([&] {
        ++syncs;
        return diskAnswers.load();
    });
    QSemaphore running, release;
    std::atomic<bool> holdSaves{false};
    scheduler.setSaveFunction([&](DBStore::Commit commit) {
        commits.append(commit);
        ++saves;
        if (holdSaves) {
            running.release();
            release.acquire();
        }
        return true;
    });
    scheduler.start();

    bool stepRan = false;
    scheduler.saveNowThen([&] { stepRan = true; }, DBStore::Commit::Committed);
    ASSERT_TRUE(waitUntil([&] { return stepRan; }));
    std::atomic<int> deleted{0};
    scheduler.afterSynced([&] { ++deleted; });
    EXPECT_EQ(savesRun(), 2) << "a save is asked for";
    scheduler.waitForCheckpoints();
    EXPECT_GE(syncs.load(), 1);
    EXPECT_EQ(deleted.load(), 0) << "the disk has not answered";
    EXPECT_EQ(scheduler.syncedWorkWaiting(), 1);
    diskAnswers = true;
    scheduler.tick(); // the sync is tried again
    scheduler.waitForCheckpoints();
    EXPECT_EQ(deleted.load(), 1);

    // Asked for while a save runs whose snapshot is older.
    holdSaves = true;
    scheduler.saveNow();
    running.acquire();
    scheduler.afterSynced([&] { ++deleted; });
    release.release();
    running.acquire(); // the save after it has begun; the older one synced
    scheduler.waitForCheckpoints();
    EXPECT_EQ(deleted.load(), 1);
    release.release();
    savesRun();
    scheduler.waitForCheckpoints();
    EXPECT_EQ(deleted.load(), 2);

    // At quit: after the last save, which syncs.
    holdSaves = false;
    diskAnswers = false;
    scheduler.afterSynced([&] { ++deleted; });
    savesRun();
    scheduler.waitForCheckpoints();
    EXPECT_EQ(deleted.load(), 2);
    scheduler.stop();
    scheduler.runSyncedWork();
    EXPECT_EQ(deleted.load(), 3);
    EXPECT_EQ(scheduler.syncedWorkWaiting(), 0);
    EXPECT_EQ(savesRun(), 5);
    EXPECT_EQ(commits, QList<DBStore::Commit>(5, DBStore::Commit::Committed)) << "no save waits for the disk";
}

// A save the store refused leaves the older queue in it, which may still
// name what a step set aside: the deletion waits for a later save that was
// stored (and its sync), not for the refused one.
TEST_F(Scheduler, ASaveTheStoreRefusedLetsNoSetAsideFileGo)
{
    std::atomic<bool> storeTakesIt{false};
    scheduler.setSaveFunction([&](DBStore::Commit) {
        ++saves;
        return storeTakesIt.load();
    });
    scheduler.setSyncFunction([] { return true; });
    scheduler.start();
    std::atomic<int> deleted{0};
    scheduler.afterSynced([&] { ++deleted; });
    EXPECT_EQ(savesRun(), 1);
    scheduler.waitForCheckpoints();
    EXPECT_EQ(deleted.load(), 0) << "the refused save is no save of the step";
    EXPECT_EQ(scheduler.syncedWorkWaiting(), 1);

    storeTakesIt = true;
    scheduler.saveNow();
    EXPECT_EQ(savesRun(), 2);
    scheduler.waitForCheckpoints();
    EXPECT_EQ(deleted.load(), 1);
}
