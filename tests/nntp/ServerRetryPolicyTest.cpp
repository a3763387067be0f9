#include "nntp/ServerRetryPolicy.h"

#include "support/EventLoop.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

namespace {

// The policy on a clock that stands still (its units read as milliseconds
// here), with the hooks recorded.
struct PolicyFixture : ::testing::Test
{
    ManualClock clock{1'000'000};
    QStringList probes;
    bool terminated = false;
    bool manual = false;
    ServerRetryPolicy policy{clock.clock(),
                             {[this](const QString& id) { probes.append(id); }, [this] { return terminated; },
                              [this] { return manual; }}};

    void fail(const QString& id, quint64 generation, const QString& reason = QStringLiteral("Error: [400] try later"))
    {
        policy.failed(id, id.toUpper(), generation, reason);
    }
};

} // namespace

// Each failure of a newer generation doubles the wait; a failure of the
// generation already answered changes nothing.
TEST_F(PolicyFixture, FailuresWaitOneTwoThenFourSeconds)
{
    EXPECT_FALSE(policy.anyFailing());
    EXPECT_TRUE(policy.failed("a", "A", 0, "Error: [400] try later"));
    EXPECT_FALSE(policy.failed("a", "A", 0, "Error: [400] try later")); // the same round
    EXPECT_TRUE(policy.anyFailing());
    EXPECT_EQ(policy.backoff().retryAt("a"), 1'000'000 + 1000);
    EXPECT_EQ(policy.retryText("a"), "Error: [400] try later (next try in 1 sec)");

    EXPECT_TRUE(policy.failed("a", "A", policy.generation("a"), "StreamError (61): refused"));
    EXPECT_EQ(policy.backoff().retryAt("a"), 1'000'000 + 2000);
    EXPECT_TRUE(policy.failed("a", "A", policy.generation("a"), "StreamError (61): refused"));
    EXPECT_EQ(policy.backoff().retryAt("a"), 1'000'000 + 4000);
    EXPECT_EQ(policy.retryText("a"), "StreamError (61): refused (next try in 4 sec)");

    EXPECT_TRUE(policy.isWaiting("a"));
    clock.advance(3999);
    EXPECT_TRUE(policy.isWaiting("a"));
    clock.advance(1);
    EXPECT_FALSE(policy.isWaiting("a"));
    EXPECT_TRUE(policy.isFailing("a"));
    EXPECT_FALSE(policy.isWaiting("b"));
}

// One timer, for the earliest retry still to come; when it is due the server
// gets one probing connection, and the timer moves on to the next one.
TEST_F(PolicyFixture, TheTimerIsArmedForTheEarliestRetry)
{
    EXPECT_EQ(policy.nextRetryInMs(), -1);
    fail("a", 0);
    fail("a", policy.generation("a")); // a: 2 s
    clock.advance(500);
    fail("b", 0); // b: 1 s from now, before a
    policy.armRetryTimer();
    EXPECT_EQ(policy.nextRetryInMs(), 1000);

    // b's time comes: one probe of b, then the timer waits for a.
    clock.advance(999);
    policy.armRetryTimer();
    EXPECT_EQ(policy.nextRetryInMs(), 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return !probes.isEmpty(); }, 2000));
    EXPECT_EQ(probes, QStringList({"b"}));
    EXPECT_EQ(policy.nextRetryInMs(), 500);
}

// No retry is armed once the program ends or while it is offline by choice.
TEST_F(PolicyFixture, NoRetryWhenTerminatedOrConnectingByHand)
{
    for (bool* flag : {&terminated, &manual}) {
        fail("a", policy.generation("a"));
        policy.armRetryTimer();
        ASSERT_GT(policy.nextRetryInMs(), 0);
        *flag = true;
        policy.armRetryTimer();
        EXPECT_EQ(policy.nextRetryInMs(), -1);
        *flag = false;
    }
    EXPECT_TRUE(probes.isEmpty());
}

// Only a connection opened since the last failure proves the server works.
TEST_F(PolicyFixture, OnlyANewerGenerationEndsARun)
{
    fail("a", 0);
    fail("b", 0);
    const quint64 after = policy.generation("a");
    EXPECT_FALSE(policy.worked("a", 0)); // was working beside the refused ones
    EXPECT_TRUE(policy.isFailing("a"));
    EXPECT_TRUE(policy.worked("a", after));
    EXPECT_FALSE(policy.isFailing("a"));
    EXPECT_TRUE(policy.anyFailing()); // b still is
    EXPECT_FALSE(policy.worked("a", after)); // no run to end
    EXPECT_TRUE(policy.worked("b", policy.generation("b")));
    EXPECT_FALSE(policy.anyFailing());
}

TEST_F(PolicyFixture, ClearForgetsEveryFailure)
{
    fail("a", 0);
    fail("b", 0);
    policy.clear();
    EXPECT_FALSE(policy.anyFailing());
    EXPECT_FALSE(policy.isFailing("a"));
    EXPECT_FALSE(policy.isWaiting("b"));
    EXPECT_TRUE(policy.backoff().failingServers().isEmpty());
    policy.armRetryTimer();
    EXPECT_EQ(policy.nextRetryInMs(), -1);
}

// What failed, in each server's own words, under the name the user gave it.
TEST_F(PolicyFixture, TheFailureTextNamesTheServer)
{
    policy.failed("id-a", "A", 0, "Error: [400] try later");
    policy.failed("id-b", "B", 0, "StreamError (61): Possibly a wrong port number configured.");
    EXPECT_EQ(policy.failureText("id-a"), "A: Error: [400] try later");
    EXPECT_EQ(policy.failureText("id-b"), "B: StreamError (61): Possibly a wrong port number configured.");
}
