// The save's copy of the queue while the queue runs: each job is copied whole
// between two of its steps, although the queue's lock is held only a slice of
// parts at a time.

#include "queue/QueueController.h"
#include "queue/model/Queue.h"
#include "queue/model/QueueObjectDelegate.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/SaveStateSnapshot.h"

#include "support/EventLoop.h"
#include "support/JobStateChecking.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutexLocker>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr qint64 kFirst = FilePartStatus::Queued;
constexpr qint64 kSecond = FilePartStatus::OnHold;

// Handles a new status of a job as the scheduler's handlers do, on the main
// thread: it moves every part of the job on, one after the other.
class EveryPartFollowsTheJob : public QueueObjectDelegate
{
public:
    void statusChangedForQueueObject(const QueuePtr& job, qint64, qint64 toValue) override
    {
        for (const QueuePtr& part : job->fileparts())
            part->setStatus(toValue);
    }
};

// `observed`: the parts report their changes to the main thread, as the
// queue's parts do; a test that never runs the main thread's work builds a
// big job without, so that none of it waits for the tests after it.
QueuePtr makeJob(qsizetype parts, bool observed = true)
{
    const QueuePtr job = Queue::create();
    job->setIsNZB(true);
    job->setTitle(QStringLiteral("big"));
    job->setQid(QStringLiteral("qid-big"));
    job->setRestorePoint(RestorePoint::Queued);
    QList<QueuePtr> list;
    for (qsizetype i = 0; i < parts; ++i) {
        const QueuePtr part = observed ? Queue::create() : Queue::createWhithoutStartingObservers();
        part->setIsFilepart(true);
        part->setQueue(job);
        part->setFid(QStringLiteral("fid-%1").arg(i));
        part->setStatus(kFirst);
        list.append(part);
    }
    job->setFileparts(list);
    job->setStatus(kFirst);
    return job;
}

// The statuses of the parts in the copy: one only when the copy is whole.
QSet<qint64> partStatuses(const SaveStateSnapshot& snapshot)
{
    QSet<qint64> statuses;
    for (const SaveStateSnapshot::Part& part : snapshot.entries().value(0).parts)
        statuses.insert(part.status);
    return statuses;
}

TEST(SaveStateSnapshot, AJobIsNeverCopiedHalfBeforeAndHalfAfterAStep)
{
    // The job's codes are two numbers it steps between, not its steps.
    JobStateCheckOff numbersNotSteps;
    // Several slices, so that a handling can fall between two of them.
    const qsizetype parts = 4 * SaveStateSnapshot::kPartsPerSlice + 7;
    const QueuePtr job = makeJob(parts);
    EveryPartFollowsTheJob delegate;
    job->setDelegate(&delegate);
    TempHome home;
    QueueController queue;
    ASSERT_TRUE(queue.addNZBRootObjectToQueue(job));

    std::atomic<bool> stop{false};
    std::atomic<int> copies{0}, mixed{0}, missing{0}, retakes{0};
    std::thread saver([&] {
        while (!stop.load()) {
            const SaveStateSnapshot snapshot = SaveStateSnapshot::take(queue);
            copies.fetch_add(1);
            retakes.fetch_add(snapshot.retakes());
            if (snapshot.entries().size() != 1 || snapshot.entries()[0].parts.size() != parts)
                missing.fetch_add(1);
            else if (partStatuses(snapshot).size() != 1)
                mixed.fetch_add(1);
        }
    });
    for (int step = 0; step < 150; ++step) {
        const qint64 next = step % 2 ? kFirst : kSecond;
        job->setStatus(next);
        ASSERT_TRUE(waitUntil([&] { return job->fileparts().last()->status() == next; }, 20000));
    }
    stop = true;
    saver.join();
    QCoreApplication::sendPostedEvents();

    EXPECT_GT(copies.load(), 0);
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(mixed.load(), 0) << "of " << copies.load() << " copies (" << retakes.load() << " taken again)";
}

// A handling that does not end while the save waits for it.
class HandlesUntilReleased : public QueueObjectDelegate
{
public:
    std::atomic<bool> entered{false}, released{false};
    void statusChangedForQueueObject(const QueuePtr&, qint64, qint64) override
    {
        entered = true;
        while (!released.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST(SaveStateSnapshot, AJobWhoseStepOutlastsTheWaitsIsStillCopiedAndTheCopyEnds)
{
    JobStateCheckOff numbersNotSteps;
    const QueuePtr job = makeJob(2 * SaveStateSnapshot::kPartsPerSlice);
    HandlesUntilReleased delegate;
    job->setDelegate(&delegate);
    TempHome home;
    QueueController queue;
    ASSERT_TRUE(queue.addNZBRootObjectToQueue(job));
    SaveStateSnapshot snapshot;
    std::thread saver([&] {
        for (int waited = 0; !delegate.entered.load() && waited < 20000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        snapshot = SaveStateSnapshot::take(queue);
        delegate.released = true;
    });
    job->setStatus(kSecond);
    // The handling runs here and holds this thread until the copy is taken.
    const bool copied = waitUntil([&] { return delegate.released.load(); }, 20000);
    delegate.released = true;
    saver.join();
    ASSERT_TRUE(copied);

    ASSERT_EQ(snapshot.entries().size(), 1);
    EXPECT_EQ(snapshot.entries()[0].job.qid, QStringLiteral("qid-big"));
    EXPECT_EQ(snapshot.entries()[0].job.status, kSecond);
    EXPECT_EQ(snapshot.entries()[0].parts.size(), 2 * SaveStateSnapshot::kPartsPerSlice);
    // Every copy was put off, the sliced ones and those taken whole while
    // the job was not seen at rest, until the last, taken as the job stood.
    EXPECT_GE(snapshot.retakes(), SaveStateSnapshot::kAttemptsPerJob);
}

// A thread that asks for the queue's lock while a big job is copied (the
// main thread, a connection) gets it between two slices of the copy, not
// once the whole job is copied. The thread asks once the copy holds the
// lock, and while it holds the lock itself it marks a part of the first
// slice, one of the middle slice and the last part: the copy shows which it
// took before the thread's turn and which after. The first unmarked, the
// middle one marked: the turn came after the first slice and before half of
// the job was copied. A turn before the first slice (in the moment between
// the copy's look at the queue and its first slice) proves nothing, and the
// round is run again.
TEST(SaveStateSnapshot, AThreadAskingForTheLockWhileABigJobIsCopiedGetsItBetweenTwoSlices)
{
    const qsizetype parts = 100 * SaveStateSnapshot::kPartsPerSlice;
    const QueuePtr job = makeJob(parts, false);
    TempHome home;
    QueueController queue;
    ASSERT_TRUE(queue.addNZBRootObjectToQueue(job));
    const QList<QueuePtr> list = job->fileparts();
    const qsizetype middle = parts / 2;
    const QList<qsizetype> marked{0, middle, parts - 1};
    constexpr qint64 kMark = kSecond;

    for (int round = 1; round <= 20; ++round) {
        for (qsizetype i : marked)
            list[i]->setStatus(kFirst);
        std::atomic<bool> copying{false}, copied{false}, asked{false};
        std::thread other([&] {
            copying.wait(false);
            // Until the copy is seen holding the lock.
            while (queue.arrayLock().tryLock()) {
                queue.arrayLock().unlock();
                if (copied.load()) return;
                std::this_thread::yield();
            }
            asked = true;
            QMutexLocker locker(&queue.arrayLock());
            for (qsizetype i : marked)
                list[i]->setStatus(kMark);
        });
        copying = true;
        copying.notify_one();
        const SaveStateSnapshot snapshot = SaveStateSnapshot::take(queue);
        copied = true;
        other.join();

        ASSERT_EQ(snapshot.entries().size(), 1);
        const QList<SaveStateSnapshot::Part>& copy = snapshot.entries()[0].parts;
        ASSERT_EQ(copy.size(), parts);
        // Never ran while the copy held the lock, or had its turn before the
        // first slice.
        if (!asked.load() || copy.first().status == kMark) continue;
        // Its turn came between two slices, never once the job was copied.
        ASSERT_EQ(copy.last().status, kMark) << "the other thread waited for the whole copy";
        // A thread taken off the processor on a loaded machine may come back
        // only after half of the copy: such a round proves nothing more.
        if (copy[middle].status == kMark) return;
    }
    FAIL() << "in no round did the other thread ask while the slices were copied and get its turn before half of it";
}

// A written file the user deselected and ticked again, whose file is being
// read to take it back as written when the queue is saved, is stored as it
// was before the tick: deselected, with the proof of what was written. A
// start after a quit in the middle of the read brings it back so, never as
// a file asked for without its articles.
TEST(SaveStateSnapshot, AFileReadToBeTakenBackAsWrittenIsStoredDeselectedWithItsProof)
{
    const QueuePtr job = makeJob(2);
    const QueuePtr part = job->fileparts().first();
    part->setStatus(JobStatus::Idle);
    part->setMd5(QStringLiteral("0123456789abcdef0123456789abcdef"));
    part->setCheckbox(Queue::kCheckboxDeciding);
    TempHome home;
    QueueController queue;
    ASSERT_TRUE(queue.addNZBRootObjectToQueue(job));
    const SaveStateSnapshot snapshot = SaveStateSnapshot::take(queue);
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(snapshot.entries().size(), 1);
    const SaveStateSnapshot::Part& stored = snapshot.entries()[0].parts.first();
    EXPECT_EQ(stored.checkbox, 0);
    EXPECT_EQ(stored.status, JobStatus::Idle);
    EXPECT_EQ(stored.md5, part->md5());
}

// A part written, then withdrawn by the follow of its write (its sync
// failed): written no longer, with its reason and its articles. It still
// stands at the code its write was reported with (Finished, or WriteFinished
// while its set's check runs) until the main thread takes it on, and passes
// Idle and Queued while that stops its job. A save at any of those moments
// stores it as a failed write with its articles, never as written.
TEST(SaveStateSnapshot, AWriteItsFollowWithdrewIsStoredAsFailedAtEveryCodeItStandsAt)
{
    struct Case
    {
        const char* name;
        qint64 partStatus;
        qint64 jobStatus;
        bool jobStopped;
    };
    const Case cases[] = {
        {"reported finished", FilePartStatus::Finished, JobStatus::AllFilesWritten, false},
        {"reported written, its set's check running", FilePartStatus::WriteFinished, JobStatus::SavingToDisk,
         false},
        {"finished, its job stopped", FilePartStatus::Finished, JobStatus::FilePartFailed, true},
        {"written, its job stopped", FilePartStatus::WriteFinished, JobStatus::FilePartFailed, true},
        {"set back, its job stopped", JobStatus::Idle, JobStatus::FilePartFailed, true},
        {"queued again, its job stopped", FilePartStatus::Queued, JobStatus::FilePartFailed, true},
    };
    const QString why = QStringLiteral("could not be brought to the disk (Input/output error)");
    TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QueuePtr job = makeJob(2, false);
        const QueuePtr kept = job->fileparts()[0];
        const QueuePtr withdrawn = job->fileparts()[1];
        for (const QueuePtr& part : {kept, withdrawn}) {
            part->setCheckbox(1);
            QList<SegmentPtr> articles;
            for (int n = 1; n <= 3; ++n) {
                const SegmentPtr article = Segment::create();
                article->setMid(QStringLiteral("<%1-%2@x>").arg(part->fid()).arg(n));
                article->setSegnr(n);
                articles.append(article);
            }
            part->setSegments(articles);
            part->setIsDownloaded(true);
            part->setStatus(FilePartStatus::Finished);
        }
        kept->setMd5(QStringLiteral("0123456789abcdef0123456789abcdef"));
        const quint32 write = withdrawn->markWrittenUnconfirmed();
        ASSERT_TRUE(withdrawn->withdrawUnconfirmedWrite(write, why));
        withdrawn->setStatus(c.partStatus);
        job->setStatus(c.jobStatus);
        if (c.jobStopped) {
            job->setDiskNotReady(true);
            job->setFailureReason(QStringLiteral("fid-1: ") + why);
            job->setIsPaused(true);
        }
        QueueController queue;
        ASSERT_TRUE(queue.addNZBRootObjectToQueue(job));
        const SaveStateSnapshot snapshot = SaveStateSnapshot::take(queue);
        QCoreApplication::sendPostedEvents();

        ASSERT_EQ(snapshot.entries().size(), 1);
        const QList<SaveStateSnapshot::Part>& stored = snapshot.entries()[0].parts;
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored[1].status, FilePartStatus::WriteFailed);
        EXPECT_EQ(stored[1].failureReason, why);
        EXPECT_EQ(stored[1].segments.size(), 3);
        EXPECT_EQ(stored[1].checkbox, 1);
        EXPECT_TRUE(stored[1].md5.isEmpty());
        EXPECT_EQ(stored[0].status, FilePartStatus::Finished);
        EXPECT_EQ(snapshot.entries()[0].job.diskNotReady, c.jobStopped);
    }
}

TEST(SaveStateSnapshot, AJobAtRestIsCopiedOnceWithItsPartsInOrder)
{
    const qsizetype parts = 3 * SaveStateSnapshot::kPartsPerSlice + 1;
    const QueuePtr job = makeJob(parts);
    TempHome home;
    QueueController queue;
    ASSERT_TRUE(queue.addNZBRootObjectToQueue(job));
    const SaveStateSnapshot snapshot = SaveStateSnapshot::take(queue);
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(snapshot.entries().size(), 1);
    EXPECT_EQ(snapshot.retakes(), 0);
    const QList<SaveStateSnapshot::Part>& copied = snapshot.entries()[0].parts;
    ASSERT_EQ(copied.size(), parts);
    for (qsizetype i = 0; i < parts; ++i)
        ASSERT_EQ(copied[i].fid, QStringLiteral("fid-%1").arg(i));
}

} // namespace
