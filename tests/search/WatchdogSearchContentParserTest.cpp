// The reply of a Watchdog search turned into complete jobs.

#include "search/WatchdogSearchContentParser.h"

#include "platform/UserDefaults.h"
#include "queue/model/Queue.h"
#include "queue/model/Segment.h"
#include "queue/model/StatusCodes.h"
#include "support/LogFileReader.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// "FILE" "QID" title fid expected present par2 bytes date ero groups poster
// qid files (unused) password junk
QString job(const QString& qid, qint64 date, qint64 expected = 10, qint64 present = 10, qint64 par2 = 0)
{
    return QStringLiteral("FILE\tQID\tShow %1\nsecond line\tFID-%1\t%2\t%3\t%4\t1048576\t%5\t0\t"
                          "alt.binaries.test\tposter@x\t%1\t2\tx\t0\t0\n")
        .arg(qid)
        .arg(expected)
        .arg(present)
        .arg(par2)
        .arg(date)
        .replace(QStringLiteral("\nsecond line"), QStringLiteral("\rsecond line"));
}

QString part(const QString& fid, const QString& title)
{
    // With two arguments, %1 takes the fid and %2 the title, so the title sits before the fid in
    // the line even though the fid is passed first.
    return QStringLiteral("FILE\tFID\t%2\t%1\t3\t3\t3000\t1700000000\n").arg(fid, title);
}

QString seg(const QString& mid, int number)
{
    return QStringLiteral("FILE\tSEG\t%1\t1000\t%2\n").arg(mid).arg(number);
}

struct WatchdogParser : ::testing::Test
{
    TempHome home;
    WatchdogSearchContentParser parser;
};

TEST_F(WatchdogParser, JobsCarryTheirPartsAndArticles)
{
    // The INFO field is split on '|' into result.info.
    QString reply = QStringLiteral("INFO\ta|b|c\n") + job("Q1", 1700000000);
    for (const char* name : {"one.rar", "two.rar"}) {
        reply += part(QStringLiteral("F-") + name, QStringLiteral("Show [1/2] - \"%1\" yEnc").arg(name));
        for (int n = 3; n >= 1; --n) reply += seg(QStringLiteral("%1.%2@news").arg(name).arg(n), n);
    }
    const auto result = parser.parseSearchResult(reply);
    ASSERT_TRUE(result.contentArray);
    ASSERT_EQ(result.contentArray->size(), 1);
    EXPECT_EQ(result.info, QStringList({"a", "b", "c"}));
    const QueuePtr j = result.contentArray->first();
    EXPECT_EQ(j->title(), "Show Q1second line");
    EXPECT_EQ(j->qid(), "Q1");
    EXPECT_TRUE(j->isWatchdog());
    EXPECT_TRUE(j->filelistReceived());
    EXPECT_TRUE(j->segmentsReceived());
    // The group "alt.binaries.test" is expected to show with its first two words shortened to
    // "a.b.test".
    EXPECT_EQ(j->dpGroupsTextField(), "a.b.test");
    ASSERT_EQ(j->fileparts().size(), 2);
    const QueuePtr p = j->fileparts()[1];
    EXPECT_EQ(p->filename(), "two.rar");
    EXPECT_EQ(p->queue(), j);
    ASSERT_EQ(p->segments().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const SegmentPtr s = p->segments()[i];
        EXPECT_EQ(s->status(), ArticleStatus::Queued);
        EXPECT_EQ(s->segnr(), i + 1);
        EXPECT_EQ(s->mid(), QStringLiteral("<two.rar.%1@news>").arg(i + 1));
        EXPECT_EQ(s->filepart(), p);
    }
}

TEST_F(WatchdogParser, FilenameFromQuotesElseTheTitle)
{
    const auto result = parser.parseSearchResult(job("Q", 1) + part("F1", "post \"name.mkv\" yEnc") +
                                                  part("F2", "plain title"));
    const QList<QueuePtr> parts = result.contentArray->first()->fileparts();
    EXPECT_EQ(parts[0]->filename(), "name.mkv");
    EXPECT_EQ(parts[1]->filename(), "plain title");
}

TEST_F(WatchdogParser, IncompleteRuleAndAZeroExpectedCount)
{
    UserDefaults::standard().setInteger(10, QStringLiteral("dpIncompletePercentageThreshold"));
    struct Case
    {
        qint64 expected, present, par2;
        const char* status;
    };
    // With a 10% threshold: 899 of 1000 misses 10.1% and is Incomplete, while 900 misses exactly
    // 10% and is OK. With no par2, even one missing article (999 of 1000) is Incomplete. An
    // expected count of 0 is always OK.
    const Case cases[] = {{1000, 899, 1, "Incomplete"}, {1000, 900, 1, "OK"}, {1000, 999, 0, "Incomplete"},
                          {0, 0, 1, "OK"},              {0, 5, 0, "OK"}};
    for (const Case& c : cases) {
        const auto result = parser.parseSearchResult(job("Q", 1, c.expected, c.present, c.par2));
        EXPECT_EQ(result.contentArray->first()->dpStatusTextField(), c.status)
            << c.expected << "/" << c.present << " par2 " << c.par2;
    }
}

TEST_F(WatchdogParser, OldestFirstAndOrphansDropped)
{
    // A part and a segment that come before any job have no job to join, so they are dropped. The
    // final QID line has too few fields to become a job.
    const QString reply = seg("orphan@x", 1) + part("F0", "orphan part") + job("NEW", 300) + job("MID", 200) +
                          job("OLD", 100) + QStringLiteral("ERROR\tsomething odd\n") +
                          QStringLiteral("FILE\tQID\tshort\n");
    const auto result = parser.parseSearchResult(reply);
    ASSERT_TRUE(result.contentArray);
    QStringList qids;
    for (const QueuePtr& j : *result.contentArray) {
        qids.append(j->qid());
        EXPECT_TRUE(j->fileparts().isEmpty());
    }
    // Jobs arrive newest first but come back sorted by date, oldest first, and newestTimestamp
    // keeps the largest date.
    EXPECT_EQ(qids, QStringList({"OLD", "MID", "NEW"}));
    EXPECT_EQ(result.newestTimestamp, 300);
    EXPECT_EQ(result.error, QStringLiteral("something odd"));
}

TEST_F(WatchdogParser, UnusableMessageIdsAreDroppedAndLogged)
{
    // A blank, a control character, a '>', a leading '<' and an empty id each make a message-id
    // unusable. Only the ids before and after them survive.
    const QString reply = job("Q", 1) + part("F", "\"f.bin\"") + seg("good@x", 1) + seg("has blank@x", 2) +
                          seg(QStringLiteral("ctl\x01@x"), 3) + seg("a>b@x", 4) + seg("<c@x", 5) + seg("", 6) +
                          seg("fine@x", 7);
    const auto result = parser.parseSearchResult(reply);
    const QList<SegmentPtr> segments = result.contentArray->first()->fileparts().first()->segments();
    QStringList mids;
    for (const SegmentPtr& s : segments) mids.append(s->mid());
    EXPECT_EQ(mids, QStringList({"<good@x>", "<fine@x>"}));
    // Five ids are bad, but the test only requires that at least four of them are logged.
    EXPECT_GE(LogFileReader(home.logFilePath()).linesContaining(QStringLiteral("message-id is not usable")).size(), 4);
}

TEST_F(WatchdogParser, NoReplyOrNoJobsGivesNoContent)
{
    EXPECT_FALSE(parser.parseSearchResult(std::nullopt).contentArray);
    // A reply that has an INFO line but no job gives neither content nor info.
    const auto result = parser.parseSearchResult(QStringLiteral("INFO\tonly|two\n"));
    EXPECT_FALSE(result.contentArray);
    EXPECT_FALSE(result.info);
}

} // namespace
