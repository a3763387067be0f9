#include "engine/EngineControllers.h"
#include "queue/QueueController.h"
#include "queue/model/QueueConnectionsInterface.h"
#include "queue/model/SearchJobListsInterface.h"
#include "queue/model/StatusCodes.h"
#include "queue/model/UploadArticleSourceInterface.h"
#include "support/DownloadJobBuilder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

// What the queue controller reaches above itself: the connections, the
// search service and the upload article source, each only through the
// interface the queue declares, held weakly or made by the registered maker.

namespace {

// What the implementers were asked; it outlives them.
struct Calls
{
    int backupQuestions = 0;
    int speedQuestions = 0;
    QList<QueuePtr> fileListsAsked;
    int articleListRuns = 0;
};

struct RecordingConnections : QueueConnectionsInterface
{
    explicit RecordingConnections(Calls& calls) : calls(calls) {}
    Calls& calls;
    bool onlyBackups = false;
    double bytesPerSecond = 0;

    bool onlyBackupServersConfigured() override
    {
        ++calls.backupQuestions;
        return onlyBackups;
    }
    double getAverageBandwidthUsedPerSecond() override
    {
        ++calls.speedQuestions;
        return bytesPerSecond;
    }
};

struct RecordingSearch : SearchJobListsInterface
{
    explicit RecordingSearch(Calls& calls) : calls(calls) {}
    Calls& calls;

    void getFidsFor(const QueuePtr& job) override { calls.fileListsAsked.append(job); }
    void startDownloadingMids() override { ++calls.articleListRuns; }
};

struct RecordingUploadSource : UploadArticleSourceInterface
{
    explicit RecordingUploadSource(QueueController& queue) : queue(&queue) {}
    QueueController* queue;
    int bookings = 0;

    Booking bookNextSegmentForQueue(const QueuePtr&) override
    {
        ++bookings;
        return {};
    }
    bool encodeBookedSegment(const Booking&) override { return false; }
    void readFailed(const SegmentPtr&, const QueuePtr&) override {}
    void closeFileIfIdle() override {}
    void makeMidForSegment(const SegmentPtr&) override {}
};

// Puts the program's own registrations back whatever the test did.
struct RegisteredServicesRestorer
{
    ~RegisteredServicesRestorer() { EngineControllers::registerServices(); }
};

struct QueueInterfaces : ::testing::Test
{
    TempHome home;
    Calls calls;
    QueueController qc;
};

QueuePtr uploadFor(const QString& server)
{
    const QueuePtr job = DownloadJobBuilder("post").articlesPerPart(2).build();
    job->setIsUploadObject(true);
    job->setServerID(server);
    job->setStatus(UploadStatus::Queued);
    job->fileparts()[0]->setStatus(FilePartStatus::QueuedForUpload);
    return job;
}

TEST_F(QueueInterfaces, ABackupServerAsksWhetherOnlyBackupsAreUsableOncePerHandOutAndANormalServerNever)
{
    RecordingConnections connections(calls);
    qc.setConnectionsController(&connections);
    for (const char* title : {"one", "two", "three"})
        ASSERT_TRUE(qc.addNZBRootObjectToQueue(DownloadJobBuilder(title).articlesPerPart(1).build()));

    // Three jobs a backup server may not take: one question, nothing handed out.
    EXPECT_EQ(qc.getNextArticleForServerID("C", true), nullptr);
    EXPECT_EQ(calls.backupQuestions, 1);

    const SegmentPtr normal = qc.getNextArticleForServerID("A", false);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->mid(), "<one.1.1@test>");
    EXPECT_EQ(calls.backupQuestions, 1);

    // With no normal server at all the backup server takes any article.
    connections.onlyBackups = true;
    const SegmentPtr backup = qc.getNextArticleForServerID("C", true);
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(backup->mid(), "<two.1.1@test>");
    EXPECT_EQ(calls.backupQuestions, 2);
}

TEST_F(QueueInterfaces, TheSpeedComesFromTheWiredConnectionsAndIsNoneOnceTheyAreGone)
{
    auto connections = std::make_unique<RecordingConnections>(calls);
    connections->bytesPerSecond = 1234;
    connections->onlyBackups = true;
    qc.setConnectionsController(connections.get());
    EXPECT_EQ(qc.connectionsController(), connections.get());
    ASSERT_TRUE(qc.addNZBRootObjectToQueue(DownloadJobBuilder("job").articlesPerPart(2).build()));
    ASSERT_NE(qc.getNextArticleForServerID("A", false), nullptr);

    EXPECT_DOUBLE_EQ(qc.getAverageBandwidthUsedPerSecond(), 1234);
    EXPECT_DOUBLE_EQ(qc.currentBps(), 1234);
    EXPECT_EQ(calls.speedQuestions, 1);

    // Held weakly: a connection manager destroyed first is never called,
    // and a backup server then counts as one among normal ones.
    connections.reset();
    EXPECT_EQ(qc.connectionsController(), nullptr);
    EXPECT_DOUBLE_EQ(qc.getAverageBandwidthUsedPerSecond(), 0);
    EXPECT_EQ(qc.getNextArticleForServerID("C", true), nullptr);
    EXPECT_EQ(calls.speedQuestions, 1);
    EXPECT_EQ(calls.backupQuestions, 0);
}

TEST_F(QueueInterfaces, SearchJobsAskTheWiredSearchForTheirListsAndNothingOnceItIsGone)
{
    auto search = std::make_unique<RecordingSearch>(calls);
    qc.setDeepLookupController(search.get());
    EXPECT_EQ(qc.deepLookupController(), search.get());
    const QueuePtr job = DownloadJobBuilder("found").build();

    qc.queueRootStatusToDownloadFilelist(job);
    qc.queueRootStatusToDownloadSegments(job);
    EXPECT_EQ(calls.fileListsAsked, QList<QueuePtr>({job}));
    EXPECT_EQ(calls.articleListRuns, 1);
    EXPECT_EQ(job->delegate(), &qc);

    // Held weakly: a search controller destroyed first is never called.
    search.reset();
    EXPECT_EQ(qc.deepLookupController(), nullptr);
    qc.queueRootStatusToDownloadFilelist(job);
    qc.queueRootStatusToDownloadSegments(job);
    EXPECT_EQ(calls.fileListsAsked.size(), 1);
    EXPECT_EQ(calls.articleListRuns, 1);
}

TEST(QueueUploadSource, EachControllerGetsItsUploadSourceFromTheRegisteredMaker)
{
    TempHome home;
    RegisteredServicesRestorer restore;
    QList<QueueController*> asked;
    QueueController::setUploadArticleSourceMaker([&asked](QueueController& queue) {
        asked.append(&queue);
        return std::make_unique<RecordingUploadSource>(queue);
    });
    QueueController first;
    QueueController second;
    EXPECT_EQ(asked, QList<QueueController*>({&first, &second}));
    auto* source = dynamic_cast<RecordingUploadSource*>(first.yencEncodeController());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->queue, &first);
    EXPECT_NE(first.yencEncodeController(), second.yencEncodeController());

    // The hand-out of an upload job books through it.
    ASSERT_TRUE(first.addNZBRootObjectToQueue(uploadFor("U")));
    EXPECT_EQ(first.getNextArticleForServerID("U", false), nullptr);
    EXPECT_EQ(source->bookings, 1);

    // Without a maker a controller has no source and hands out no upload
    // article, but its downloads go on.
    QueueController::setUploadArticleSourceMaker({});
    QueueController unwired;
    EXPECT_EQ(unwired.yencEncodeController(), nullptr);
    const QueuePtr upload = uploadFor("U");
    ASSERT_TRUE(unwired.addNZBRootObjectToQueue(upload));
    EXPECT_EQ(unwired.getNextArticleForServerID("U", false), nullptr);
    EXPECT_EQ(upload->fileparts()[0]->segments()[0]->status(), ArticleStatus::Queued);
    ASSERT_TRUE(unwired.addNZBRootObjectToQueue(DownloadJobBuilder("job").articlesPerPart(1).build()));
    const SegmentPtr download = unwired.getNextArticleForServerID("U", false);
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->mid(), "<job.1.1@test>");
}

} // namespace
