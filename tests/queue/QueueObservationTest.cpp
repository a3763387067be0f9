/*
 * Tests how status and pause assignments on a Queue reach its delegate: each assignment, from any
 * thread, is queued and delivered later on the main thread in assignment order, carrying its old
 * and new value. RecordingDelegate stores every call with whether it came on the main thread,
 * under a mutex because a call could come from another thread while the test reads the list. The
 * QueueObservation fixture wires roots and file parts to one recorder. The tests cover ordering
 * across threads, that no work happens inside a setter, silence before observers start and after
 * they are removed, and what pending reports do to delegate and item lifetimes.
 */
#include "queue/model/Queue.h"

#include "platform/Dispatch.h"
#include "queue/model/StatusCodes.h"
#include "support/EventLoop.h"
#include "support/JobStateChecking.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QMutex>

#include <thread>

namespace {

// Records every delegate call with the thread it came on.
class RecordingDelegate : public QueueObjectDelegate
{
public:
    struct Call
    {
        QString kind;
        // Used only to compare identity, never to reach the item.
        Queue* item;
        qint64 from;
        qint64 to;
        bool onMainThread;

        // The thread flag is compared too, so a call made on a worker thread fails the match.
        bool operator==(const Call& other) const
        {
            return kind == other.kind && item == other.item && from == other.from && to == other.to &&
                   onMainThread == other.onMainThread;
        }
    };

    void statusChangedForQueueObject(const QueuePtr& queue, qint64 from, qint64 to) override
    {
        record({"root", queue.get(), from, to, Dispatch::isMainThread()});
    }
    void statusChangedForFilepart(const QueuePtr& part, qint64 from, qint64 to) override
    {
        record({"part", part.get(), from, to, Dispatch::isMainThread()});
    }
    void shouldPauseChangedForQueueObject(const QueuePtr& queue) override
    {
        record({"shouldPause", queue.get(), 0, 0, Dispatch::isMainThread()});
    }
    void pauseChangedForQueueObject(const QueuePtr& queue) override
    {
        record({"pause", queue.get(), 0, 0, Dispatch::isMainThread()});
    }

    // Returns a copy taken under the lock, so it can be read while calls keep coming.
    QList<Call> calls() const
    {
        QMutexLocker locker(&mutex_);
        return calls_;
    }
    qsizetype count() const
    {
        QMutexLocker locker(&mutex_);
        return calls_.size();
    }

private:
    void record(const Call& call)
    {
        QMutexLocker locker(&mutex_);
        calls_.append(call);
    }

    // Mutable so the const readers can lock it.
    mutable QMutex mutex_;
    QList<Call> calls_;
};

std::ostream& operator<<(std::ostream& out, const RecordingDelegate::Call& c)
{
    // Prints WORKER in capitals so a call off the main thread stands out in a failure.
    return out << c.kind.toStdString() << " " << c.item << " " << c.from << "->" << c.to
               << (c.onMainThread ? " main" : " WORKER");
}

class QueueObservation : public ::testing::Test
{
protected:
    TempHome home;
    RecordingDelegate delegate;
    // The codes here are numbers counted through the observation.
    JobStateCheckOff numbersNotSteps;

    QueuePtr makeRoot()
    {
        QueuePtr root = Queue::create();
        root->setDelegate(&delegate);
        return root;
    }
    // Links the part to its root in both directions and to the recorder.
    QueuePtr makePart(const QueuePtr& root)
    {
        QueuePtr part = Queue::create();
        part->setIsFilepart(true);
        part->setQueue(root);
        part->setDelegate(&delegate);
        root->appendFilepart(part);
        return part;
    }
};

} // namespace

TEST_F(QueueObservation, WorkerAssignmentsReachTheDelegateOnTheMainThreadInOrder)
{
    const QueuePtr root = makeRoot();
    const QueuePtr part = makePart(root);
    QList<RecordingDelegate::Call> expected;
    // Only the worker touches expected until the join, and it appends in the same order as it
    // assigns.
    std::thread worker([&] {
        qint64 rootStatus = 0;
        qint64 partStatus = 0;
        for (int i = 0; i < 300; ++i) {
            // Root codes cycle through 1 to 7; the part changes on every third pass and the pause
            // pair on every tenth.
            const qint64 nextRoot = 1 + i % 7;
            root->setStatus(nextRoot);
            expected.append({"root", root.get(), rootStatus, nextRoot, true});
            rootStatus = nextRoot;
            if (i % 3 == 0) {
                const qint64 nextPart = 1001 + i % 5;
                part->setStatus(nextPart);
                expected.append({"part", part.get(), partStatus, nextPart, true});
                partStatus = nextPart;
            }
            if (i % 10 == 0) {
                // The value alternates between true and false; each assignment is reported
                // whatever its value.
                root->setShouldPause(i % 20 == 0);
                expected.append({"shouldPause", root.get(), 0, 0, true});
                root->setIsPaused(false);
                expected.append({"pause", root.get(), 0, 0, true});
            }
        }
    });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return delegate.count() >= expected.size(); }));
    // Extra spinning lets any surplus call arrive, so the size check catches too many calls as
    // well as too few.
    spinEventLoop(20);
    const QList<RecordingDelegate::Call> calls = delegate.calls();
    ASSERT_EQ(calls.size(), expected.size());
    for (qsizetype i = 0; i < calls.size(); ++i)
        ASSERT_EQ(calls[i], expected[i]) << "call " << i;
}

TEST_F(QueueObservation, ConcurrentAssignersProduceOneUnbrokenChain)
{
    // Two threads race on one item: whatever order the writes take, the
    // reports follow it, so each old value is the previous new value.
    const QueuePtr root = makeRoot();
    auto assign = [&root](qint64 base) {
        for (int i = 0; i < 2000; ++i)
            root->setStatus(base + i % 50);
    };
    std::thread a(assign, 100);
    std::thread b(assign, 200);
    a.join();
    b.join();
    // 2 threads of 2000 assignments each: 4000 reports.
    ASSERT_TRUE(waitUntil([&] { return delegate.count() >= 4000; }));
    const QList<RecordingDelegate::Call> calls = delegate.calls();
    ASSERT_EQ(calls.size(), 4000);
    qint64 previous = 0;
    for (const auto& call : calls) {
        ASSERT_TRUE(call.onMainThread);
        // Each report's old value is the previous report's new value, whichever thread won each
        // race.
        ASSERT_EQ(call.from, previous);
        previous = call.to;
    }
    // The chain ends at the value the item finally holds.
    EXPECT_EQ(previous, root->status());
}

TEST_F(QueueObservation, AnAssignmentIsNeverHandledInsideTheSetter)
{
    const QueuePtr root = makeRoot();
    root->setStatus(JobStatus::Extracting);
    root->setStatus(JobStatus::Extracting);
    EXPECT_EQ(delegate.count(), 0);
    // Derived fields wait for the event loop just like the delegate does.
    EXPECT_FALSE(root->progressBarVisible());
    spinEventLoop(20);
    // An equal value is reported like any other.
    const QList<RecordingDelegate::Call> calls = delegate.calls();
    ASSERT_EQ(calls.size(), 2);
    // Extracting arrives as 5, after the initial 0.
    EXPECT_EQ(calls[0], (RecordingDelegate::Call{"root", root.get(), 0, 5, true}));
    EXPECT_EQ(calls[1], (RecordingDelegate::Call{"root", root.get(), 5, 5, true}));
    EXPECT_TRUE(root->progressBarVisible());
}

TEST_F(QueueObservation, PausingHidesTheProgressBarThenTellsTheDelegate)
{
    const QueuePtr root = makeRoot();
    root->setStatus(JobStatus::Downloading);
    spinEventLoop(20);
    ASSERT_TRUE(root->progressBarVisible());
    root->setIsPaused(true);
    spinEventLoop(20);
    EXPECT_FALSE(root->progressBarVisible());
    // One call for the Downloading status, then one for the pause.
    ASSERT_EQ(delegate.count(), 2);
    EXPECT_EQ(delegate.calls().last().kind, "pause");
}

TEST_F(QueueObservation, ModelTransitionsReachTheDelegateAfterTheChangeThatCausedThem)
{
    const QueuePtr root = makeRoot();
    const QueuePtr part = makePart(root);
    root->setTotalSegments(1);
    part->setTotalSegments(1);
    std::thread worker([&] {
        root->setStatus(JobStatus::Downloading);
        part->setStatus(FilePartStatus::Downloading);
        part->setTotalSegmentsLeftToDownload(0);
        root->setTotalSegmentsLeftToDownload(0);
    });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return delegate.count() >= 4; }));
    spinEventLoop(20);
    const QList<RecordingDelegate::Call> expected = {
        {"root", root.get(), 0, 1, true},
        {"part", part.get(), 0, 1001, true},
        {"part", part.get(), 1001, 1002, true},
        {"root", root.get(), 1, 2, true},
    };
    EXPECT_EQ(delegate.calls(), expected);
}

TEST_F(QueueObservation, SilentUntilObserversStartAndAfterTheyStop)
{
    const QueuePtr item = Queue::createWhithoutStartingObservers();
    item->setDelegate(&delegate);
    // With observers not started, this assignment is neither reported nor shown.
    item->setStatus(JobStatus::Repairing);
    spinEventLoop(20);
    EXPECT_EQ(delegate.count(), 0);
    EXPECT_FALSE(item->progressBarVisible());

    item->startAllObservers();
    // The save-state restore assigns a value again to have it reported.
    item->setStatus(item->status());
    spinEventLoop(20);
    ASSERT_EQ(delegate.count(), 1);
    // The value assigned again is reported as 3 to 3.
    EXPECT_EQ(delegate.calls().first(), (RecordingDelegate::Call{"root", item.get(), 3, 3, true}));
    EXPECT_TRUE(item->progressBarVisible());

    item->removeAllObservers();
    // Removing the observers a second time does no harm.
    item->removeAllObservers();
    item->setStatus(JobStatus::Finished);
    spinEventLoop(20);
    EXPECT_EQ(delegate.count(), 1);
}

TEST_F(QueueObservation, AGoneDelegateIsNotCalledAndAGoneItemStillHasItsReportHandled)
{
    auto shortLived = std::make_unique<RecordingDelegate>();
    QueuePtr item = Queue::create();
    item->setDelegate(shortLived.get());
    EXPECT_EQ(item->delegate(), shortLived.get());
    item->setStatus(JobStatus::Downloading);
    shortLived.reset();
    // The item no longer returns a delegate that has been destroyed.
    EXPECT_EQ(item->delegate(), nullptr);

    // The queued report keeps the item alive until it has run.
    QueuePtr other = Queue::create();
    other->setDelegate(&delegate);
    std::weak_ptr<Queue> watch = other;
    other->setStatus(JobStatus::DownloadError);
    other.reset();
    item.reset();
    // Both handles are gone, but the queued report still holds the item.
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(waitUntil([&] { return watch.expired(); }));
    ASSERT_EQ(delegate.count(), 1);
    // Only the other item's report reaches the delegate, carrying 7 as its new value.
    EXPECT_EQ(delegate.calls().first().to, 7);
}
