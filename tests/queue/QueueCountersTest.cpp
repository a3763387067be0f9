/*
 * Checks that the job and article counters of Queue and Segment stay exact when many threads
 * update them at once. It also checks that they stop at zero instead of going below it, and that
 * replaceStatus succeeds only from the expected code. Each test starts its threads through
 * onThreads, which releases them together and joins them all before the checks run. The server
 * lists are checked for duplicates under the same races, and the part backup entries for first-in,
 * first-out hand-out.
 */
#include "queue/model/Queue.h"

#include "queue/model/StatusCodes.h"
#include "support/EventLoop.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class QueueCounters : public ::testing::Test
{
protected:
    TempHome home;

    // Runs `body(threadIndex)` on `count` threads at once.
    template <typename Body> static void onThreads(int count, Body body)
    {
        // Each thread spins on `go` until all threads are created, so the bodies start together
        // and overlap as much as possible.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < count; ++t) {
            // Capturing `go` and `body` by reference holds up because every thread is joined
            // before onThreads returns.
            threads.emplace_back([&go, &body, t] {
                while (!go.load()) {
                }
                body(t);
            });
        }
        go.store(true);
        for (auto& thread : threads)
            thread.join();
    }

    // Runs the event loop briefly after each test so that work posted during it is handled before
    // the next test.
    void TearDown() override { spinEventLoop(50); }
};

} // namespace

// 8 threads × 1000 decrements = 8000 taken off 10000, leaving 2000 segments and 2000 × 640 bytes;
// a lost update would leave more.
TEST_F(QueueCounters, ConcurrentBookingsLoseNoUpdate)
{
    const QueuePtr root = Queue::create();
    root->setTotalSegmentsLeftToDownload(10000);
    root->setTotalBytesLeft(10000 * 640.0);
    onThreads(8, [&](int) {
        for (int i = 0; i < 1000; ++i) {
            root->decreaseTotalSegmentsLeftToDownload();
            root->decreaseTotalBytesLeft(640.0);
        }
    });
    EXPECT_EQ(root->totalSegmentsLeftToDownload(), 2000);
    EXPECT_EQ(root->totalBytesLeft(), 2000 * 640.0);
}

TEST_F(QueueCounters, CountersStopAtZeroUnderOverBooking)
{
    // More bookings than articles (a segment booked twice, a reset racing a
    // booking) must not take the counters below zero.
    const QueuePtr root = Queue::create();
    root->setTotalSegmentsLeftToDownload(1000);
    root->setTotalBytesLeft(1000 * 10.0);
    std::atomic<bool> sawNegative{false};
    // 8 threads × 500 = 4000 bookings against 1000 articles, so 3000 of them land on an empty
    // counter. Both the values the decreases return and the values read back must stay at zero or
    // above.
    onThreads(8, [&](int) {
        for (int i = 0; i < 500; ++i) {
            if (root->decreaseTotalSegmentsLeftToDownload() < 0) sawNegative = true;
            if (root->decreaseTotalBytesLeft(10.0) < 0) sawNegative = true;
            if (root->totalSegmentsLeftToDownload() < 0 || root->totalBytesLeft() < 0) sawNegative = true;
        }
    });
    EXPECT_FALSE(sawNegative.load());
    EXPECT_EQ(root->totalSegmentsLeftToDownload(), 0);
    EXPECT_EQ(root->totalBytesLeft(), 0.0);

    // The setters clamp as well: each negative value is stored as zero.
    root->setTotalSegmentsLeftToDownload(-3);
    root->setTotalBytesLeft(-1.0);
    root->setTotalMissingArticles(-9);
    EXPECT_EQ(root->totalSegmentsLeftToDownload(), 0);
    EXPECT_EQ(root->totalBytesLeft(), 0.0);
    EXPECT_EQ(root->totalMissingArticles(), 0);
    root->setBytes(100.0);
    // 100 − 250 would be −150; the result is held at 0.
    EXPECT_EQ(root->addToBytes(-250.0), 0.0);
    root->setTotalSegments(3);
    // 3 − 5 stops at 0 as well.
    EXPECT_EQ(root->addToTotalSegments(-5), 0);
}

TEST_F(QueueCounters, MixedIncreasesAndDecreasesBalance)
{
    const QueuePtr root = Queue::create();
    root->setTotalSegmentsLeftToDownload(50000);
    // Threads 0, 2, 4 and 6 add 4 × 2000 × 3 = 24000, and threads 1, 3, 5 and 7 take off the same
    // amount. The start of 50000 never gets near zero, so no clamping can hide a lost update.
    onThreads(8, [&](int t) {
        for (int i = 0; i < 2000; ++i) {
            if (t % 2 == 0)
                root->increaseTotalSegmentsLeftToDownload(3);
            else
                root->decreaseTotalSegmentsLeftToDownload(3);
        }
    });
    EXPECT_EQ(root->totalSegmentsLeftToDownload(), 50000);
}

TEST_F(QueueCounters, MissingArticleCountsAreExact)
{
    const QueuePtr root = Queue::create();
    // Odd threads 1, 3 and 5 book server-a and even threads 0, 2 and 4 book server-b, 3 × 1000
    // each.
    onThreads(6, [&](int t) {
        for (int i = 0; i < 1000; ++i) {
            root->incrementTotalMissingArticles();
            root->incrementMissingArticlesOnServer(t % 2 ? "server-a" : "server-b");
        }
    });
    EXPECT_EQ(root->totalMissingArticles(), 6000);
    EXPECT_EQ(root->missingArticlesOnServer().value("server-a"), 3000);
    EXPECT_EQ(root->missingArticlesOnServer().value("server-b"), 3000);
}

TEST_F(QueueCounters, ASegmentIsBookedOnceByRacingConnections)
{
    // Fifty rounds of four threads racing the same Downloading to Downloaded change; exactly one
    // thread may succeed in each round.
    for (int round = 0; round < 50; ++round) {
        const SegmentPtr segment = Segment::create();
        segment->setStatus(ArticleStatus::Downloading);
        std::atomic<int> booked{0};
        onThreads(4, [&](int) {
            if (segment->replaceStatus(ArticleStatus::Downloading, ArticleStatus::Downloaded)) ++booked;
        });
        ASSERT_EQ(booked.load(), 1);
        EXPECT_EQ(segment->status(), ArticleStatus::Downloaded);
    }
    const SegmentPtr segment = Segment::create();
    onThreads(4, [&](int) {
        for (int i = 0; i < 1000; ++i)
            segment->addDownloadedBytes(2.0);
    });
    // 4 × 1000 × 2.0 = 8000 bytes, with no addition lost.
    EXPECT_EQ(segment->downloadedBytes(), 8000.0);
}

TEST_F(QueueCounters, ReplaceStatusOnlyFromTheExpectedCode)
{
    const QueuePtr root = Queue::create();
    root->setStatus(JobStatus::QueuedForDownload);
    // The swap fails and changes nothing when the current code is not the expected one.
    EXPECT_FALSE(root->replaceStatus(JobStatus::Downloading, JobStatus::SavingToDisk));
    EXPECT_EQ(root->status(), JobStatus::QueuedForDownload);
    EXPECT_TRUE(root->replaceStatus(JobStatus::QueuedForDownload, JobStatus::Downloading));
    EXPECT_EQ(root->status(), JobStatus::Downloading);
}

TEST_F(QueueCounters, BackupServerListsKeepEachServerOnceAndEntriesInOrder)
{
    const QueuePtr root = Queue::create();
    // 4 threads × 100 appends cycle through three names, yet each name is kept only once.
    onThreads(4, [&](int) {
        for (int i = 0; i < 100; ++i) {
            root->appendFullDownloadBackupServer("backup-" + QString::number(i % 3));
            root->appendServerToSkip("skip");
        }
    });
    EXPECT_EQ(root->fullDownloadBackupServers().size(), 3);
    EXPECT_EQ(root->serversToSkip(), QStringList({"skip"}));

    const SegmentPtr first = Segment::create();
    const SegmentPtr second = Segment::create();
    root->appendPartDownloadBackupServer({"b1", first});
    root->appendPartDownloadBackupServer({"b2", second});
    // Entries come out in the order they were appended, and an empty list yields an empty
    // optional.
    auto entry = root->takeFirstPartDownloadBackupServer();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->serverID, "b1");
    EXPECT_EQ(entry->segment, first);
    EXPECT_EQ(root->takeFirstPartDownloadBackupServer()->segment, second);
    EXPECT_FALSE(root->takeFirstPartDownloadBackupServer().has_value());
}
