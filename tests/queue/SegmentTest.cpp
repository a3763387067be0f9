/*
 * Tests the queue's segment ordering and the state each Segment keeps for its article. The fixture
 * gives each queue test a temporary home and a fresh Queue. The queue tests pass lists to
 * setOrderedSegments and check the returned drop count, the kept order, totalSegments and bytes.
 * The Segment tests check message-ids stored as bytes, null defaults, used-server sets tied to
 * ServerIDRegistry tokens, and fetch-failure counts per server.
 */
#include "queue/model/Queue.h"
#include "queue/model/ServerIDRegistry.h"

#include "queue/model/StatusCodes.h"
#include "support/EventLoop.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Builds a segment in Queued state from a number, a UTF-8 message-id and a byte size, ready to
// hand to setOrderedSegments.
SegmentPtr article(qint64 number, const char* mid, double bytes)
{
    SegmentPtr segment = Segment::create();
    segment->setSegnr(number);
    segment->setMid(QString::fromUtf8(mid));
    segment->setBytes(bytes);
    segment->setStatus(ArticleStatus::Queued);
    return segment;
}

QList<qint64> numbersOf(const QList<SegmentPtr>& segments)
{
    QList<qint64> numbers;
    for (const SegmentPtr& s : segments)
        numbers.append(s->segnr());
    return numbers;
}

QStringList midsOf(const QList<SegmentPtr>& segments)
{
    QStringList mids;
    for (const SegmentPtr& s : segments)
        mids.append(s->mid());
    return mids;
}

class Segments : public ::testing::Test
{
protected:
    TempHome home;
    QueuePtr part = Queue::create();

    // TearDown runs before the members are destroyed, so events posted during the test are handled
    // while home and part still exist.
    void TearDown() override { spinEventLoop(20); }
};

} // namespace

TEST_F(Segments, OrderedByNumberWithDuplicatesKeptOnce)
{
    const SegmentPtr firstTwo = article(2, "<b@x>", 200);
    const qsizetype dropped = part->setOrderedSegments({
        article(3, "<c@x>", 300), article(1, "<a@x>", 100), firstTwo,
        article(2, "<b-repost@x>", 250),                    // same number
        article(5, "<e@x>", 500), article(4, "<a@x>", 400), // same message-id as number 1
        article(6, "<f@x>", 600), article(6, "<f@x>", 600), // repeated entry
    });
    // Three entries are dropped: the second number 2, number 4 because it repeats number 1's
    // message-id, and the repeated 6. The first entry of each duplicate stays, which is why index
    // 1 is firstTwo.
    EXPECT_EQ(dropped, 3);
    const QList<SegmentPtr> kept = part->segments();
    EXPECT_EQ(numbersOf(kept), QList<qint64>({1, 2, 3, 5, 6}));
    EXPECT_EQ(kept[1], firstTwo);
    EXPECT_EQ(part->totalSegments(), 5);
    // Only kept segments count toward bytes: 100+200+300+500+600 = 1700.
    EXPECT_EQ(part->bytes(), 100.0 + 200 + 300 + 500 + 600);
}

TEST_F(Segments, ArticlesWithoutNumberKeepTheirOrderAndAreMatchedByMessageId)
{
    const qsizetype dropped = part->setOrderedSegments({
        article(2, "<two@x>", 2),
        article(0, "<z@x>", 10),
        article(0, "<y@x>", 20),
        article(1, "<one@x>", 1),
        article(0, "<z@x>", 10), // same message-id
        article(0, "", 5),       // no message-id: nothing to match
        article(0, "", 5),
    });
    // Only the second "<z@x>" is dropped. The two empty message-ids both stay because there is
    // nothing to match them by.
    EXPECT_EQ(dropped, 1);
    const QList<SegmentPtr> kept = part->segments();
    // Unnumbered segments come first in their input order, then the numbered ones sorted, giving
    // z, y, "", "", one, two.
    EXPECT_EQ(midsOf(kept), QStringList({"<z@x>", "<y@x>", "", "", "<one@x>", "<two@x>"}));
    EXPECT_EQ(part->totalSegments(), 6);
    // The sum is 10+20+5+5+1+2 = 43; the dropped "<z@x>" adds nothing.
    EXPECT_EQ(part->bytes(), 10.0 + 20 + 5 + 5 + 1 + 2);
}

TEST_F(Segments, AnInOrderListIsTakenAsItIs)
{
    QList<SegmentPtr> list;
    for (int i = 1; i <= 500; ++i)
        list.append(article(i, QByteArray("<" + QByteArray::number(i) + "@x>").constData(), 1000));
    const QList<SegmentPtr> original = list;
    // With numbers 1 to 500 already in order and unique message-ids, nothing is dropped and the
    // same pointers come back in the same order.
    EXPECT_EQ(part->setOrderedSegments(list), 0);
    EXPECT_EQ(part->segments(), original);
    EXPECT_EQ(part->totalSegments(), 500);
    // The byte total is 500 segments of 1000 bytes each.
    EXPECT_EQ(part->bytes(), 500000.0);
    // An empty list replaces the earlier contents, so the count and bytes go back to zero.
    EXPECT_EQ(part->setOrderedSegments({}), 0);
    EXPECT_EQ(part->segmentCount(), 0);
    EXPECT_EQ(part->bytes(), 0.0);
}

TEST(Segment, MessageIdsRoundTripAsBytes)
{
    const SegmentPtr segment = Segment::create();
    EXPECT_TRUE(segment->mid().isEmpty());
    segment->setMid(QStringLiteral("<part1of9.ÄÖ\u20ac@news.example>"));
    EXPECT_EQ(segment->mid(), QStringLiteral("<part1of9.ÄÖ\u20ac@news.example>"));
    EXPECT_EQ(segment->midBytes(), QStringLiteral("<part1of9.ÄÖ\u20ac@news.example>").toUtf8());
    // A text post keeps its body in the same field at save time.
    const QByteArray body(100000, 'x');
    // The same field also takes raw bytes, here a 100000-byte body, and returns them unchanged.
    segment->setMid(QByteArrayView(body));
    EXPECT_EQ(segment->midBytes(), body);
    segment->setMid(QString());
    EXPECT_TRUE(segment->midBytes().isEmpty());
}

TEST(Segment, RareTextsAndDefaults)
{
    const SegmentPtr segment = Segment::create();
    EXPECT_EQ(segment->status(), ArticleStatus::NotSet);
    // Unset texts are null, not just empty. Clearing the filename leaves fid untouched.
    EXPECT_TRUE(segment->fid().isNull());
    EXPECT_TRUE(segment->filename().isNull());
    segment->setFid("fid-1");
    segment->setFilename("subject line");
    EXPECT_EQ(segment->fid(), "fid-1");
    EXPECT_EQ(segment->filename(), "subject line");
    segment->setFilename(QString());
    EXPECT_TRUE(segment->filename().isNull());
    EXPECT_EQ(segment->fid(), "fid-1");
}

TEST(Segment, UsedServerIDsAreASetInOrderOfAddition)
{
    const SegmentPtr segment = Segment::create();
    // Adding the segment's address makes these ids unlike any other string used in this file.
    const QString late = "server-late-" + QString::number(quintptr(segment.get()));
    const QString early = "server-early-" + QString::number(quintptr(segment.get()));
    // Only the early id is registered here, so the late id has no token yet when it is first
    // looked up.
    ServerIDRegistry::tokenFor(early);
    EXPECT_FALSE(segment->hasUsedServerID(late)); // never seen: no number given
    segment->addUsedServerID(late);
    segment->addUsedServerID(early);
    segment->addUsedServerID(late);
    // Adding the late id a second time changes nothing. The order is the order of first addition.
    EXPECT_EQ(segment->usedServerIDs(), QStringList({late, early}));
    EXPECT_TRUE(segment->hasUsedServerID(early));
    EXPECT_TRUE(segment->hasUsedServerToken(ServerIDRegistry::findToken(late)));
    EXPECT_FALSE(segment->hasUsedServerID("another"));
    segment->removeAllUsedServerIDs();
    EXPECT_TRUE(segment->usedServerIDs().isEmpty());
    EXPECT_FALSE(segment->hasUsedServerID(late));
}

// What one server fails says nothing of another: each has its own count,
// and the counts live beside the body without disturbing it.
TEST(Segment, FetchFailuresAreCountedPerServer)
{
    const SegmentPtr segment = Segment::create();
    const int a = ServerIDRegistry::tokenFor("failures-a");
    const int b = ServerIDRegistry::tokenFor("failures-b");
    EXPECT_EQ(segment->fetchFailures(a), 0);
    EXPECT_EQ(segment->addFetchFailure(a), 1);
    EXPECT_EQ(segment->addFetchFailure(a), 2);
    EXPECT_EQ(segment->addFetchFailure(b), 1);
    // A call with no server keeps its own count, apart from a and b.
    EXPECT_EQ(segment->addFetchFailure(), 1) << "attempts of no server";
    EXPECT_EQ(segment->fetchFailures(a), 2);
    EXPECT_EQ(segment->fetchFailures(b), 1);
    EXPECT_EQ(segment->fetchFailures(), 1);
    segment->setFiledata("body");
    segment->setFiledata(QByteArray());
    // Setting the body and then clearing it leaves the failure counts as they were. An empty
    // QByteArray leaves filedata null.
    EXPECT_EQ(segment->fetchFailures(a), 2);
    EXPECT_TRUE(segment->filedata().isNull());
}

TEST(Segment, UsedServerIDsBeyondSixtyFourServers)
{
    QStringList ids;
    for (int i = 0; i < 100; ++i)
        ids.append("many-" + QString::number(i));
    const SegmentPtr segment = Segment::create();
    // The list holds 100 ids, more than 64. Each one must be kept in order and found again, and
    // the unlisted "many-100" must not be.
    segment->setUsedServerIDs(ids);
    EXPECT_EQ(segment->usedServerIDs(), ids);
    for (const QString& id : ids)
        EXPECT_TRUE(segment->hasUsedServerID(id)) << id.toStdString();
    EXPECT_FALSE(segment->hasUsedServerID("many-100"));
}
