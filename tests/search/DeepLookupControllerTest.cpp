// The search controller and the completion of search-service jobs in the
// scheduler, against the scripted search service on 127.0.0.1.

#include "search/DeepLookupController.h"

#include "platform/NotificationHub.h"
#include "queue/QueueController.h"
#include "queue/model/Queue.h"
#include "queue/model/Segment.h"
#include "search/DeepLookupControllerDelegate.h"
#include "search/DeepLookupObject.h"
#include "search/DeepLookupSocket.h"

#include "queue/model/StatusCodes.h"
#include "support/DeepLookupReplyBuilder.h"
#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// The three request paths, as bytes, are the keys ScriptedHttpServer routes and records by; taking
// them from the socket's own constants keeps routes and recorded requests on the paths the socket
// actually posts to.
const QByteArray kFids = DeepLookupSocket::kChildFilesPath.toLatin1();
const QByteArray kMids = DeepLookupSocket::kMidsPath.toLatin1();
const QByteArray kSearch = DeepLookupSocket::kSearchPath.toLatin1();

// Plays the job state machine's dispatcher for the search-service codes, so
// that a job moves through them as it would in the program.
class SearchCodeDispatcher : public QueueObjectDelegate
{
public:
    // Holds a reference to the controller, so qc must be built first; in the fixture qc is
    // declared above dispatcher, and members are constructed in declaration order.
    explicit SearchCodeDispatcher(QueueController& qc) : qc_(qc) {}
    // Records each new code and, for 106 to 110, calls the matching QueueController step at once,
    // inside the status change; the old value is ignored, and other codes such as 0 or 105 are
    // only recorded, which is why they appear in `codes` without moving the job on.
    void statusChangedForQueueObject(const QueuePtr& queue, qint64, qint64 toValue) override
    {
        codes.append(toValue);
        switch (toValue) {
        case 106:
            qc_.queueRootStatusToDownloadFilelist(queue);
            break;
        case 107:
            qc_.queueRootStatusToDownloadFilelistFinished(queue);
            break;
        case 108:
            qc_.queueRootStatusToDownloadSegments(queue);
            break;
        case 109:
            qc_.queueRootStatusToDownloadSegmentsFinished(queue);
            break;
        case 110:
            qc_.queueRootStatusToDownloadSegmentsError(queue);
            break;
        default:
            break;
        }
    }
    // Every code any job using this dispatcher moved to, in order; tests compare it whole or clear
    // it between rounds.
    QList<qint64> codes;

private:
    QueueController& qc_;
};

// Stands in for the search page and records how each search ended, as "results", "failed:
// title|subtitle" or "cancelled", so a test can check that a search ended exactly once and by
// which outcome.
class Page : public DeepLookupControllerDelegate
{
public:
    void searchResults(const DeepLookupContentParser::Result& result) override
    {
        ends.append(QStringLiteral("results"));
        results.append(result);
    }
    void searchFailed(const QString& title, const QString& subtitle) override
    {
        ends.append(QStringLiteral("failed: ") + title + QLatin1Char('|') + subtitle);
    }
    void searchCancelled() override { ends.append(QStringLiteral("cancelled")); }
    QStringList ends;
    QList<DeepLookupContentParser::Result> results;
};

// Answers an article-list request with `count` articles for every fid it
// names, except those in `omit`.
HttpReply articlesFor(const HttpRequestRecord& request, int count, const QStringList& omit = {})
{
    // An INFO record first, then one DATA row per article: for fid "A-1" and count 2 it lists
    // "A-1.1@x" and "A-1.2@x", each 1000 bytes, as segments 1 and 2 of 2.
    QList<QByteArrayList> rows = {{"INFO", "ok"}};
    for (const QString& fid : request.formValue(QStringLiteral("fids")).split(QLatin1Char(','))) {
        // Empty pieces from an empty or doubled comma are skipped; an omitted fid gets no rows,
        // which makes its part come back without articles.
        if (fid.isEmpty() || omit.contains(fid)) continue;
        for (int n = 1; n <= count; ++n)
            rows.append(DeepLookupReplyBuilder::data(
                fid.toLatin1(), fid.toLatin1() + "." + QByteArray::number(n) + "@x", 1000, n, count));
    }
    return HttpReply::text(HttpReply::tabLines(rows));
}

// A FILE row for `fid` whose title carries `name` in quotes; the first test expects the part's
// filename to be that quoted name, e.g. "a.part1.rar".
QByteArrayList fileRecord(const QByteArray& fid, const QByteArray& name)
{
    DeepLookupFileRecord r;
    r.fid = fid;
    r.title = "Show [1/2] - \"" + name + "\" yEnc";
    return r.fields();
}

class SearchJobs : public ::testing::Test
{
protected:
    // TempHome is the first member, so it exists before the controllers are built and their
    // settings and log land in it; the log is read back in SearchFailureAndCancel.
    TempHome home;
    ScriptedDialogAnswerer answers;
    ScriptedHttpServer server;
    QueueController qc;
    DeepLookupController dl;
    SearchCodeDispatcher dispatcher{qc};
    Page page;

    void SetUp() override
    {
        // setServiceURLForTesting refuses plain http to anything but a loopback host, so a failure
        // here stops the test before any request could leave for the built-in service.
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(DeepLookupSocket::setServiceURLForTesting(server.baseUrl()));
        // Linked both ways before any job exists, since a status change handed to the dispatcher
        // reaches dl through qc.
        dl.setQueueController(&qc);
        dl.setDelegate(&page);
        qc.setDeepLookupController(&dl);
    }
    void TearDown() override
    {
        // The service URL and timeout are static settings of DeepLookupSocket shared by all tests;
        // an empty URL restores the built-in service, and the timeout goes back to 0 so a short
        // one set by one test does not reach the next.
        DeepLookupSocket::setServiceURLForTesting(QUrl());
        DeepLookupSocket::setTimeoutForTesting(0);
    }

    // A search-service job in the queue, not started.
    QueuePtr job(const QString& qid, bool ero = false)
    {
        // The qid doubles as the title; with the dispatcher as delegate, setting the job's status
        // drives the controller, and adding it as a root object lets qc's batch collection find
        // it.
        QueuePtr j = Queue::create();
        j->setQid(qid);
        j->setTitle(qid);
        j->setEro(ero);
        j->setDelegate(&dispatcher);
        qc.addRootQueueObjectToQueueArray(j);
        return j;
    }
    // A job whose file list is in: `parts` parts with fids "<qid>-<n>".
    QueuePtr jobWithParts(const QString& qid, int parts, bool ero = false)
    {
        // For qid "A" and 2 parts this adds parts with fids "A-1" and "A-2" and filenames
        // "A-1.bin" and "A-2.bin"; marking the list received lets the job go straight to article
        // lists once its status is set.
        QueuePtr j = job(qid, ero);
        QList<QueuePtr> list;
        for (int n = 1; n <= parts; ++n) {
            QueuePtr p = Queue::create();
            p->setIsFilepart(true);
            p->setFid(qid + QLatin1Char('-') + QString::number(n));
            p->setFilename(p->fid() + QStringLiteral(".bin"));
            list.append(p);
        }
        qc.addFileparts(list, j);
        j->setFilelistReceived(true);
        return j;
    }
    static QStringList requestedFids(const HttpRequestRecord& r)
    {
        // SkipEmptyParts makes an empty fids value count as zero fids rather than one empty fid.
        return r.formValue(QStringLiteral("fids")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    bool settled(const std::function<bool()>& done, int ms = 5000)
    {
        // Waits up to `ms` for `done`, then runs the loop another 50 ms so that events following
        // the condition, such as a further status change or request, land before the assertions;
        // returns whether `done` became true.
        const bool ok = waitUntil(done, ms);
        spinEventLoop(50);
        return ok;
    }
};

} // namespace

// The whole road of a result job: its file list, its article lists, and its
// checked parts prepared for download.
TEST_F(SearchJobs, AJobGetsItsFileListAndArticlesAndIsQueued)
{
    // The service answers the file list with two files and each article list with three articles
    // per fid.
    server.route(
        "POST", kFids,
        HttpReply::text(HttpReply::tabLines(
            {{"INFO", "2 files"}, fileRecord("F1", "a.part1.rar"), fileRecord("F2", "a.part2.rar")})));
    server.route("POST", kMids, [](const HttpRequestRecord& r) { return articlesFor(r, 3); });
    QList<QVariantMap> received;
    // Collects the userInfo of every NewFilepartsReceived notification, registered with qc as
    // owner.
    NotificationHub::defaultCenter().addObserver(QStringLiteral("NewFilepartsReceived"), &qc,
                                                 [&](const Notification& n) { received.append(n.userInfo); });

    const QueuePtr j = job(QStringLiteral("Q1"));
    // Both flags are set before the status, because setting DownloadingFilelist starts the chain
    // and the flags decide whether it goes on to articles and checks every part.
    j->setShouldDownloadSegments(true);
    j->setShouldSelectAllFileparts(true);
    j->setStatus(JobStatus::DownloadingFilelist);
    ASSERT_TRUE(settled([&] { return j->status() == JobStatus::QueuedForDownload; }));

    // 106 and 107 for the file list, 0 between steps, 108 and 109 for the articles, 0 again, and
    // 105 at the end when the job waits at QueuedForDownload.
    EXPECT_EQ(dispatcher.codes, QList<qint64>({106, 107, 0, 108, 109, 0, 105}));
    ASSERT_EQ(server.requestsFor(kFids).size(), 1);
    // The file-list body carries the qid and e=0 for a job whose ero flag is false; the
    // article-list body joins both fids with a comma and sends ero=0.
    EXPECT_EQ(server.requestsFor(kFids).first().body, QByteArray("qid=Q1&e=0"));
    ASSERT_EQ(server.requestsFor(kMids).size(), 1);
    EXPECT_EQ(server.requestsFor(kMids).first().body, QByteArray("fids=F1,F2&ero=0"));

    ASSERT_EQ(j->filepartCount(), 2);
    // Each part belongs to j, has qc as delegate, is checked because every part was to be
    // selected, waits at Queued and holds three segments; the first mid is the fid plus ".1@x" in
    // angle brackets, e.g. "<F1.1@x>".
    for (const QueuePtr& part : j->fileparts()) {
        EXPECT_EQ(part->queue(), j);
        EXPECT_EQ(part->delegate(), &qc);
        EXPECT_EQ(part->checkbox(), 1);
        EXPECT_EQ(part->status(), FilePartStatus::Queued);
        ASSERT_EQ(part->segmentCount(), 3);
        EXPECT_EQ(part->segments().first()->mid(), QStringLiteral("<%1.1@x>").arg(part->fid()));
    }
    EXPECT_EQ(j->fileparts().first()->filename(), QStringLiteral("a.part1.rar"));
    EXPECT_TRUE(j->filelistReceived());
    EXPECT_TRUE(j->segmentsReceived());
    // Both wanted-flags are cleared once their steps are done, so a later status change does not
    // run them again.
    EXPECT_FALSE(j->shouldDownloadSegments());
    EXPECT_FALSE(j->shouldSelectAllFileparts());
    EXPECT_FALSE(j->checkboxDisabled());
    // One notification for the whole list, carrying j under "queue".
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().value(QStringLiteral("queue")).value<QueuePtr>(), j);
    EXPECT_FALSE(dl.isDownloadingFids());
    EXPECT_FALSE(dl.isDownloadingMids());
    EXPECT_TRUE(answers.asked().isEmpty());
    EXPECT_TRUE(page.ends.isEmpty()) << "list requests do not talk to the page";
}

TEST_F(SearchJobs, WithoutWantedArticlesAJobRestsAtZeroWithItsList)
{
    server.route("POST", kFids,
                 HttpReply::text(HttpReply::tabLines({{"INFO", "1"}, fileRecord("F1", "a.bin")})));
    const QueuePtr j = job(QStringLiteral("Q1"));
    j->setStatus(JobStatus::DownloadingFilelist);
    // Without shouldDownloadSegments the chain stops after 106, 107 and 0, and no article list is
    // asked for.
    ASSERT_TRUE(settled([&] { return dispatcher.codes.size() == 3; }));
    EXPECT_EQ(dispatcher.codes, QList<qint64>({106, 107, 0}));
    EXPECT_EQ(j->filepartCount(), 1);
    EXPECT_TRUE(server.requestsFor(kMids).isEmpty());
}

// One file-list request at a time, in the order asked; a job asked for twice
// is queued twice and its first answer removes both.
TEST_F(SearchJobs, FileListsGoOneAtATimeInOrder)
{
    // Each reply is delayed 150 ms and names one file "<qid>-F", so a second request sent while
    // the first waits would show in the count.
    server.route("POST", kFids, [](const HttpRequestRecord& r) {
        const QByteArray qid = r.formValue(QStringLiteral("qid")).toLatin1();
        return HttpReply::text(HttpReply::tabLines({{"INFO", "1"}, fileRecord(qid + "-F", "x.bin")}))
            .withDelay(150);
    });
    const QueuePtr a = job(QStringLiteral("A"));
    const QueuePtr b = job(QStringLiteral("B"));
    // `a` asked twice is queued twice, and the null job is ignored, leaving {a, a, b} with the
    // flag set at once.
    dl.getFidsFor(a);
    dl.getFidsFor(a);
    dl.getFidsFor(b);
    dl.getFidsFor(nullptr);
    EXPECT_EQ(dl.fidDownloadQueue(), QList<QueuePtr>({a, a, b}));
    EXPECT_TRUE(dl.isDownloadingFids());
    ASSERT_TRUE(server.waitForRequests(1));
    // After the first request arrives, 60 ms more of the loop is still inside its 150 ms delay.
    spinEventLoop(60);
    EXPECT_EQ(server.requestCount(), 1) << "the second waits for the first";

    ASSERT_TRUE(settled([&] { return b->filelistReceived(); }));
    QByteArrayList bodies;
    for (const HttpRequestRecord& r : server.requestsFor(kFids))
        bodies.append(r.body);
    // Two bodies, A then B: the second entry for A never produced a request.
    EXPECT_EQ(bodies, QByteArrayList({"qid=A&e=0", "qid=B&e=0"}));
    EXPECT_TRUE(dl.fidDownloadQueue().isEmpty());
    EXPECT_FALSE(dl.isDownloadingFids());
    EXPECT_EQ(a->filepartCount(), 1);
}

// A failed file list is an error: it is shown, the job keeps no list and
// is not taken as having one, and the next job's request still goes out.
TEST_F(SearchJobs, AFailedFileListIsAnErrorAndTheQueueGoesOn)
{
    // An ERROR record, an envelope, and a reply delayed 1500 ms past the 300 ms timeout; each
    // alert's title must start with the listed text.
    const struct
    {
        const char* name;
        HttpReply reply;
        QString alertTitle;
    } cases[] = {
        {"reply error", HttpReply::text(HttpReply::tabLines({{"ERROR", "Result expired"}})),
         QStringLiteral("Result expired")},
        {"envelope", HttpReply::text(HttpReply::envelope({"x", "Service down", "Later"})),
         QStringLiteral("Service down")},
        {"time-out", HttpReply::text("INFO\tlate\n").withDelay(1500),
         QStringLiteral("No response from the DeepLookup server.")},
    };
    DeepLookupSocket::setTimeoutForTesting(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round clears routes, recorded requests and codes; the enqueued failing reply
        // answers the first file-list request, which comes from `bad` because it is started first,
        // and the route answers `good`.
        server.clearScript();
        server.clearRequests();
        dispatcher.codes.clear();
        const int before = int(answers.asked().size());
        server.enqueue("POST", kFids, c.reply);
        server.route("POST", kFids,
                     HttpReply::text(HttpReply::tabLines({{"INFO", "1"}, fileRecord("G", "g.bin")})));
        // The case name is part of each qid, since jobs from earlier rounds stay in qc.
        const QueuePtr bad = job(QStringLiteral("BAD-") + QLatin1String(c.name));
        const QueuePtr good = job(QStringLiteral("GOOD-") + QLatin1String(c.name));
        bad->setStatus(JobStatus::DownloadingFilelist);
        good->setStatus(JobStatus::DownloadingFilelist);
        ASSERT_TRUE(settled([&] { return good->filelistReceived(); }));
        EXPECT_FALSE(bad->filelistReceived());
        EXPECT_EQ(bad->filepartCount(), 0);
        // The failed job falls back to Idle with no parts, and one alert per round gives "Please
        // try again." as its info.
        EXPECT_EQ(bad->status(), JobStatus::Idle);
        ASSERT_EQ(answers.asked().size(), before + 1);
        EXPECT_TRUE(answers.asked().last().title.startsWith(c.alertTitle))
            << answers.asked().last().title.toStdString();
        EXPECT_EQ(answers.asked().last().info, QStringLiteral("Please try again."));
        EXPECT_FALSE(dl.isDownloadingFids());
    }
}

// Article lists go in batches of 200 parts, whatever job they belong to; a
// batch of parts of both content flags goes out as one request per flag.
TEST_F(SearchJobs, ArticleListsGoInBatchesOf200AndEveryPartGetsItsArticles)
{
    // 420 parts in all: A 150 and C 120 without the ero flag, B 150 with it; each fid gets two
    // articles.
    server.route("POST", kMids, [](const HttpRequestRecord& r) { return articlesFor(r, 2); });
    const QueuePtr a = jobWithParts(QStringLiteral("A"), 150);
    const QueuePtr b = jobWithParts(QStringLiteral("B"), 150, true);
    const QueuePtr c = jobWithParts(QStringLiteral("C"), 120);
    for (const QueuePtr& j : {a, b, c})
        j->setStatus(JobStatus::DownloadingSegments);
    ASSERT_TRUE(settled([&] {
        return a->segmentsReceived() && b->segmentsReceived() && c->segmentsReceived() &&
               !dl.isDownloadingMids();
    }));

    QList<QPair<int, QByteArray>> sent;
    for (const HttpRequestRecord& r : server.requestsFor(kMids))
        sent.append({int(requestedFids(r).size()), r.formValue(QStringLiteral("ero")).toLatin1()});
    // 200 (150 of A, 50 of B), 200 (100 of B, 100 of C), 20 of C.
    const QList<QPair<int, QByteArray>> expected = {{150, "0"}, {50, "1"}, {100, "0"}, {100, "1"}, {20, "0"}};
    // Batches of 200 fill in job order and each is sent plain first, then ero: 150 of A and 50 of
    // B, then 100 of C and 100 of B, then the last 20 of C, 420 in all.
    EXPECT_EQ(sent, expected);
    for (const QueuePtr& j : {a, b, c}) {
        for (const QueuePtr& p : j->fileparts())
            ASSERT_EQ(p->segmentCount(), 2) << p->fid().toStdString();
    }
    // No alert for a run in which every part got its articles.
    EXPECT_TRUE(answers.asked().isEmpty());
}

// A part that receives no articles ends its own job's completion (110), and
// the job of every other part goes on.
TEST_F(SearchJobs, APartWithoutArticlesEndsOnlyItsOwnJob)
{
    // Every fid gets one article except A-1, which gets none.
    server.route("POST", kMids,
                 [](const HttpRequestRecord& r) { return articlesFor(r, 1, {QStringLiteral("A-1")}); });
    const QueuePtr a = jobWithParts(QStringLiteral("A"), 2);
    const QueuePtr b = jobWithParts(QStringLiteral("B"), 2);
    for (const QueuePtr& j : {a, b}) {
        for (const QueuePtr& p : j->fileparts())
            p->setCheckbox(1);
    }
    // A is a reply post, so its failure is also announced with BodyDownloadedErrorForReplyPost,
    // counted below.
    a->setIsReplyPost(true);
    int replyErrors = 0;
    NotificationHub::defaultCenter().addObserver(QStringLiteral("BodyDownloadedErrorForReplyPost"), &qc,
                                                 [&](const Notification&) { ++replyErrors; });
    a->setStatus(JobStatus::DownloadingSegments);
    b->setStatus(JobStatus::DownloadingSegments);
    // Waits for both outcomes together: B queued for download and A cancelled.
    ASSERT_TRUE(settled([&] { return b->status() == JobStatus::QueuedForDownload && a->isCancelled(); }));

    // A's second part did get articles, yet A is not marked as having its segments, and the
    // checkboxes of both its parts are cleared.
    EXPECT_TRUE(a->fileparts().at(1)->segmentCount() > 0);
    EXPECT_FALSE(a->segmentsReceived());
    EXPECT_FALSE(a->checkboxDisabled());
    for (const QueuePtr& p : a->fileparts())
        EXPECT_EQ(p->checkbox(), 0);
    // Two notifications for the one failed job A.
    EXPECT_EQ(replyErrors, 2);
    EXPECT_TRUE(b->segmentsReceived());
    // B's parts wait at Queued as in a normal run.
    EXPECT_EQ(b->fileparts().at(0)->status(), FilePartStatus::Queued);
    EXPECT_EQ(server.requestsFor(kMids).size(), 1) << "the failed part is not asked for again";
}

// A request that fails on its connection closes its step: the batch's jobs
// end at 110, the flag is cleared, and a later batch goes out.
TEST_F(SearchJobs, AConnectionFailureDoesNotHoldBackLaterBatches)
{
    DeepLookupSocket::setTimeoutForTesting(300);
    // The first article-list reply is delayed past the 300 ms timeout; the route answers later
    // requests.
    server.enqueue("POST", kMids, HttpReply::text("INFO\tlate\n").withDelay(1500));
    server.route("POST", kMids, [](const HttpRequestRecord& r) { return articlesFor(r, 1); });
    const QueuePtr a = jobWithParts(QStringLiteral("A"), 2);
    a->setStatus(JobStatus::DownloadingSegments);
    // A connection failure on an article list cancels the batch's job and clears the flag.
    ASSERT_TRUE(settled([&] { return a->isCancelled() && !dl.isDownloadingMids(); }));
    ASSERT_FALSE(page.ends.isEmpty());
    // Unlike a reply on a list request, a connection failure reaches the page as a failure, titled
    // for the time-out, with kPleaseTryAgain as subtitle.
    EXPECT_EQ(page.ends.first(), QStringLiteral("failed: No response from the DeepLookup server.|") +
                                     DeepLookupSocket::kPleaseTryAgain);

    const QueuePtr b = jobWithParts(QStringLiteral("B"), 2);
    // A later job still gets its articles, making two article-list requests in all.
    b->setStatus(JobStatus::DownloadingSegments);
    ASSERT_TRUE(settled([&] { return b->segmentsReceived(); }));
    EXPECT_EQ(server.requestsFor(kMids).size(), 2);
}

// The page's search ends once, by its own outcome, even when a list request
// fails while it runs.
TEST_F(SearchJobs, AListFailureDuringASearchDoesNotEndTheSearch)
{
    DeepLookupSearchRecord record;
    // The search reply carries one record and is delayed 400 ms; the file-list route never
    // answers.
    server.route("POST", kSearch,
                 HttpReply::text(HttpReply::tabLines({{"INFO", "1|2|3"}, record.fields()})).withDelay(400));
    server.route("POST", kFids, HttpReply::noAnswer());
    DeepLookupObject query;
    query.setTitle(QStringLiteral("show"));
    dl.searchFor(query);
    const QueuePtr j = job(QStringLiteral("Q"));
    j->setStatus(JobStatus::DownloadingFilelist);
    // The list request fails (and is shown) while the search still runs.
    ASSERT_TRUE(waitUntil([&] { return answers.asked().size() == 1; }, 350));
    EXPECT_FALSE(dl.isDownloadingFids());
    EXPECT_TRUE(page.ends.isEmpty());
    ASSERT_TRUE(settled([&] { return !page.ends.isEmpty(); }));
    // One end for the search, with one result holding one entry; the socket is released afterwards
    // and the job has no list.
    EXPECT_EQ(page.ends, QStringList({QStringLiteral("results")}));
    ASSERT_EQ(page.results.size(), 1);
    ASSERT_TRUE(page.results.first().contentArray);
    EXPECT_EQ(page.results.first().contentArray->size(), 1);
    EXPECT_EQ(dl.socket(), nullptr);
    EXPECT_FALSE(dl.isDownloadingFids());
    EXPECT_FALSE(j->filelistReceived());
}

TEST_F(SearchJobs, SearchFailureAndCancel)
{
    // With no search running, cancelling tells the page nothing.
    dl.cancelSearch();
    EXPECT_TRUE(page.ends.isEmpty()) << "no search, nothing told";

    // The envelope's fields give the title "Busy" and the subtitle "Come back later".
    server.route("POST", kSearch, HttpReply::text(HttpReply::envelope({"x", "Busy", "Come back later"})));
    DeepLookupObject query;
    query.setTitle(QStringLiteral("a"));
    dl.searchFor(query);
    ASSERT_TRUE(settled([&] { return !page.ends.isEmpty(); }));
    EXPECT_EQ(page.ends, QStringList({QStringLiteral("failed: Busy|Come back later")}));
    // The page's message goes away; the program's log keeps why.
    EXPECT_EQ(LogFileReader(home.logFilePath()).linesWithMessage("DeepLookup search failed :: Busy (Come back later)").size(), 1)
        << LogFileReader(home.logFilePath()).lines().join(u'\n').toStdString();

    page.ends.clear();
    // A second search whose reply is delayed 1000 ms; waiting for two recorded requests, counting
    // the failed search, means it has been sent before it is cancelled.
    server.route("POST", kSearch, HttpReply::text("INFO\t1|2|3\n").withDelay(1000));
    dl.searchFor(query);
    ASSERT_TRUE(server.waitForRequests(2));
    dl.cancelSearch();
    // Cancelling tells the page at once and releases the socket.
    EXPECT_EQ(page.ends, QStringList({QStringLiteral("cancelled")}));
    EXPECT_EQ(dl.socket(), nullptr);
    // Spinning past the 1000 ms delay shows the late reply adds no second end.
    spinEventLoop(1200);
    EXPECT_EQ(page.ends.size(), 1);
}

// What a batch may hold.
TEST_F(SearchJobs, TheBatchHoldsOnlyPartsStillWaitingForArticles)
{
    // Not at 108 through the dispatcher, so that nothing is fetched here.
    const QueuePtr wanted = jobWithParts(QStringLiteral("W"), 3);
    // Four jobs with different states; clearing the delegates means setting their status
    // dispatches nothing.
    const QueuePtr nzb = jobWithParts(QStringLiteral("N"), 1);
    const QueuePtr idle = jobWithParts(QStringLiteral("I"), 1);
    const QueuePtr done = jobWithParts(QStringLiteral("D"), 1);
    for (const QueuePtr& j : {wanted, nzb, idle, done})
        j->setDelegate(nullptr);
    wanted->setStatus(JobStatus::DownloadingSegments);
    nzb->setStatus(JobStatus::DownloadingSegments);
    nzb->setIsNZB(true);
    done->setStatus(JobStatus::DownloadingSegments);
    done->setSegmentsReceived(true);
    wanted->fileparts().at(0)->setFid(QString());
    wanted->fileparts().at(1)->appendSegment(std::make_shared<Segment>());

    // Of the six parts only W-3 qualifies, keyed by its fid; a limit of 0 gives an empty batch.
    EXPECT_EQ(qc.getNextObjectsForDownloadingMids(200).keys(), QStringList({QStringLiteral("W-3")}));
    EXPECT_TRUE(qc.getNextObjectsForDownloadingMids(0).isEmpty());
    // Once W-3 has a segment too, nothing is left to ask for.
    wanted->fileparts().at(2)->appendSegment(std::make_shared<Segment>());
    EXPECT_TRUE(qc.getNextObjectsForDownloadingMids(200).isEmpty());

    // An empty batch sends nothing and leaves the flag cleared.
    dl.startDownloadingMids();
    // With an empty batch the flag is cleared before anything is sent.
    EXPECT_FALSE(dl.isDownloadingMids());
    spinEventLoop(50);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(SearchJobs, PartialAndEmptyArticleReplies)
{
    const QueuePtr j = jobWithParts(QStringLiteral("P"), 2);
    // No delegate, so the status changes below dispatch nothing.
    j->setDelegate(nullptr);
    j->setStatus(JobStatus::DownloadingSegments);
    const QueuePtr first = j->fileparts().at(0);
    first->setStatus(FilePartStatus::Queued);
    first->appendSegment(std::make_shared<Segment>());
    // A result for the first part alone moves that part to Idle; the job keeps waiting because its
    // second part has no articles yet.
    qc.midsQueryResults({first});
    EXPECT_EQ(first->status(), JobStatus::Idle);
    EXPECT_EQ(j->status(), JobStatus::DownloadingSegments) << "waits for the next batch";
    EXPECT_FALSE(j->segmentsReceived());

    // An empty result list raises the "No articles received." alert and leaves the job's status as
    // it was.
    qc.midsQueryResults({});
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_EQ(answers.asked().first().title, QStringLiteral("No articles received."));
    EXPECT_EQ(answers.asked().first().info, QStringLiteral("The file does not exists on the server."));
    EXPECT_EQ(j->status(), JobStatus::DownloadingSegments);
}

TEST_F(SearchJobs, AHeaderRequestEndsAtSegmentsDownloadedWithNothingQueued)
{
    // One article per fid; the header-request job has one checked part.
    server.route("POST", kMids, [](const HttpRequestRecord& r) { return articlesFor(r, 1); });
    const QueuePtr j = jobWithParts(QStringLiteral("H"), 1);
    j->setIsHeaderRequest(true);
    j->fileparts().first()->setCheckbox(1);
    QList<QueuePtr> handed;
    // Collects the job handed over under "queueobject" by MSGIDDownloadedForReplyPost.
    NotificationHub::defaultCenter().addObserver(
        QStringLiteral("MSGIDDownloadedForReplyPost"), &qc, [&](const Notification& n) {
            handed.append(n.userInfo.value(QStringLiteral("queueobject")).value<QueuePtr>());
        });
    j->setStatus(JobStatus::DownloadingSegments);
    ASSERT_TRUE(settled([&] { return !handed.isEmpty(); }));
    EXPECT_EQ(handed, QList<QueuePtr>({j}));
    // The job stops at SegmentsDownloaded and its part is left Idle rather than Queued.
    EXPECT_EQ(j->status(), JobStatus::SegmentsDownloaded);
    EXPECT_EQ(j->fileparts().first()->status(), JobStatus::Idle);
}
