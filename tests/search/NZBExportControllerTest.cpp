/*
 * Drives NZBExportController against a scripted local HTTP service and records every delegate
 * callback in a Window, along with whether it ran on the main thread. A test starts a download
 * with downloadContentForQueue and spins the event loop until the expected number of callbacks has
 * arrived. It then checks the form body the service received and the parsed result handed back.
 * The fixture points DeepLookupSocket at the scripted service before each test and resets that URL
 * afterwards. The export tests reuse roots from a finished download and write them to a temporary
 * folder under a fixed clock.
 */
#include "search/NZBExportController.h"

#include "platform/Dispatch.h"
#include "queue/model/Queue.h"
#include "search/DeepLookupSocket.h"
#include "support/DeepLookupReplyBuilder.h"
#include "support/EventLoop.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTcpServer>

namespace {

using R = DeepLookupReplyBuilder;
// Request path of the export call, as bytes, used both to route replies and to read back the
// recorded requests.
const QByteArray kExport = DeepLookupSocket::kNZBExportPath.toLatin1();

// Delegate that appends one Call per callback in arrival order; tests compare kinds() and the
// fields of each Call, so the order of callbacks is part of what is checked.
class Window : public NZBExportControllerDelegate
{
public:
    struct Call
    {
        QString kind, title, subtitle;
        QueuePtr obj;
        NZBExportParser::Result result;
        // Taken from Dispatch::isMainThread() at the moment of the callback, to check that parsed
        // replies come back on the main thread.
        bool onMain = false;
    };
    QList<Call> calls;

    void searchResults(const NZBExportParser::Result& result, const QueuePtr& job) override
    {
        calls.append({"results", {}, {}, job, result, Dispatch::isMainThread()});
    }
    void searchFailed(const QString& title, const QString& subtitle, const QueuePtr& obj) override
    {
        calls.append({"failed", title, subtitle, obj, {}, Dispatch::isMainThread()});
    }
    void searchCancelledForObj(const QueuePtr& obj) override
    {
        calls.append({"cancelled", {}, {}, obj, {}, Dispatch::isMainThread()});
    }
    void nzbWriteFinishedForQueue(const QueuePtr& job) override
    {
        calls.append({"written", {}, {}, job, {}, Dispatch::isMainThread()});
    }
    void nzbWriteFailed(const QString& title, const QString& subtitle, const QueuePtr& obj) override
    {
        calls.append({"write failed", title, subtitle, obj, {}, Dispatch::isMainThread()});
    }

    QStringList kinds() const
    {
        QStringList out;
        for (const Call& c : calls)
            out.append(c.kind);
        return out;
    }
    // Waits for `count` calls, then a little longer, so that a call that
    // should not come has had its chance.
    bool waitFor(qsizetype count)
    {
        const bool reached = waitUntil([&] { return calls.size() >= count; }, 10000);
        spinEventLoop(150);
        // False when the count was never reached or was overshot, e.g. waitFor(1) after two
        // callbacks have come in.
        return reached && calls.size() == count;
    }
};

class ExportController : public ::testing::Test
{
protected:
    TempHome home;
    ScriptedHttpServer service;
    Window window;
    // Declared after window, so it is destroyed first and never outlives its delegate.
    NZBExportController controller;

    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        // Every request of the test goes to the scripted service; TearDown resets the URL with an
        // empty QUrl so later tests do not inherit it.
        ASSERT_TRUE(DeepLookupSocket::setServiceURLForTesting(service.baseUrl()));
        controller.setDelegate(&window);
    }
    void TearDown() override { DeepLookupSocket::setServiceURLForTesting(QUrl()); }

    // Builds a bare job with only qid and ero set; ero decides whether the request carries ero=1.
    static QueuePtr result(const QString& qid, bool ero = false)
    {
        QueuePtr job = Queue::create();
        job->setQid(qid);
        job->setEro(ero);
        return job;
    }
};

// Later is listed before Earlier and has the larger date, so a parse that kept reply order would
// fail the checks that expect Earlier first.
const QByteArray kTwoResults = HttpReply::tabLines({
    {"INFO", "2|results|found"},
    R::exportResult("Later", "20", 1700000500, "alt.binaries.x", "p@x", 1),
    R::exportFile("later \"l.bin\"", "20", 1700000501),
    R::exportSegment("l.1@x", "20", 1),
    R::exportResult("Earlier", "10", 1700000100, "alt.binaries.x", "p@x", 1),
    R::exportFile("earlier \"e.bin\"", "10", 1700000101),
    R::exportSegment("e.1@x", "10", 1),
});

} // namespace

TEST_F(ExportController, TheRequestCarriesTheResultAndTheReplyComesBackParsedOnTheMainThread)
{
    // withGzip sends the same text compressed, so the socket has to unpack it before the parse.
    service.route("POST", kExport, HttpReply::text(kTwoResults).withGzip());
    const QueuePtr plain = result(QStringLiteral("QID 1&2"));
    const QueuePtr ero = result(QStringLiteral("QID-3"), true);
    // Each round waits for exactly one more callback than already seen: first 1, then 2.
    for (const QueuePtr& job : {plain, ero}) {
        ASSERT_TRUE(controller.downloadContentForQueue(job));
        ASSERT_TRUE(window.waitFor(window.calls.size() + 1));
    }
    const QList<HttpRequestRecord> requests = service.requestsFor(kExport);
    ASSERT_EQ(requests.size(), 2);
    // Form encoding: the space becomes %20, the ampersand becomes %26, and each field ends with &.
    EXPECT_EQ(requests[0].body, QByteArray("qid=QID%201%262&"));
    // A job with ero set adds ero=1 after the qid.
    EXPECT_EQ(requests[1].body, QByteArray("qid=QID-3&ero=1&"));

    ASSERT_EQ(window.kinds(), (QStringList{"results", "results"}));
    const Window::Call& first = window.calls[0];
    EXPECT_EQ(first.obj, plain);
    EXPECT_TRUE(first.onMain);
    ASSERT_TRUE(first.result.contentArray);
    ASSERT_EQ(first.result.contentArray->size(), 2);
    EXPECT_EQ(first.result.contentArray->at(0)->title(), QStringLiteral("Earlier"));
    EXPECT_EQ(first.result.contentArray->at(1)->title(), QStringLiteral("Later"));
    EXPECT_NE(first.result.contentArray->at(0), plain); // new roots, not the result asked for
    // The INFO text 2|results|found is split on | into three parts.
    EXPECT_EQ(first.result.info, (QStringList{"2", "results", "found"}));
    EXPECT_EQ(window.calls[1].obj, ero);
    // Once the reply has been handed on, the controller keeps no socket.
    EXPECT_EQ(controller.socket(), nullptr);

    // The service's own error after its INFO line is a reply, for the window
    // to show (a reply that starts with ERROR fails in the socket).
    service.route("POST", kExport, HttpReply::text(HttpReply::tabLines({{"INFO", "0"}, {"ERROR", "Gone"}})));
    window.calls.clear();
    ASSERT_TRUE(controller.downloadContentForQueue(plain));
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.calls[0].kind, QStringLiteral("results"));
    EXPECT_EQ(window.calls[0].result.error, QStringLiteral("Gone"));
    // A reply carrying the service's error has no content list, only the error text.
    EXPECT_FALSE(window.calls[0].result.contentArray);

    // A null job is refused at once, with no request and no callback.
    EXPECT_FALSE(controller.downloadContentForQueue(nullptr));
}

// A failure of the request is reported once, and no parse or result follows
// it (the socket goes on to its result call, which reaches no one).
TEST_F(ExportController, AFailedRequestIsReportedOnceAndNothingElse)
{
    struct Case
    {
        const char* name;
        HttpReply reply;
        QString title;
        QString subtitle;
    };
    // Each case pairs a bad reply with the title and subtitle the window must get: an envelope
    // passes its own texts through, while HTML and a two-byte body get fixed texts.
    const Case cases[] = {
        {"envelope", HttpReply::text(HttpReply::envelope({"X", "Busy", "Come back later"})), "Busy",
         "Come back later"},
        {"HTML", HttpReply::html("<html><body>maintenance</body></html>"), "No data received from server",
         "Please try again or contact support."},
        {"too short", HttpReply::text("ab"), "No valid response from server (104)",
         "Please try again or contact support."},
    };
    const QueuePtr job = result(QStringLiteral("Q"));
    for (const Case& c : cases) {
        // Drops the previous case's route so that only this case's reply is served.
        service.clearScript();
        service.route("POST", kExport, c.reply);
        window.calls.clear();
        ASSERT_TRUE(controller.downloadContentForQueue(job)) << c.name;
        // On failure the message lists the kinds received, which shows any extra callbacks.
        ASSERT_TRUE(window.waitFor(1)) << c.name << ": " << window.kinds().join(u',').toStdString();
        EXPECT_EQ(window.calls[0].kind, QStringLiteral("failed")) << c.name;
        EXPECT_EQ(window.calls[0].title, c.title) << c.name;
        EXPECT_EQ(window.calls[0].subtitle, c.subtitle) << c.name;
        EXPECT_EQ(window.calls[0].obj, job) << c.name;
    }

    // A connection that cannot be made.
    QTcpServer closed;
    // Listening and then closing frees a port that nothing listens on, so the connection is
    // refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ASSERT_TRUE(
        DeepLookupSocket::setServiceURLForTesting(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port))));
    window.calls.clear();
    ASSERT_TRUE(controller.downloadContentForQueue(job));
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.calls[0].title, QStringLiteral("Could not connect to DeepLookup server."));
}

TEST_F(ExportController, CancelWhileIdleDoesNothingAndWhileRunningReportsOnce)
{
    // With nothing running, a cancel reaches no delegate.
    controller.cancelSearch();
    spinEventLoop(50);
    EXPECT_TRUE(window.calls.isEmpty());

    // A 400 ms delay keeps the request open long enough to cancel it.
    service.route("POST", kExport, HttpReply::text(kTwoResults).withDelay(400));
    const QueuePtr job = result(QStringLiteral("Q"));
    ASSERT_TRUE(controller.downloadContentForQueue(job));
    // Waits until the service holds the request, so the cancel hits a running search.
    ASSERT_TRUE(service.waitForRequests(1));
    controller.cancelSearch();
    // The second cancel finds nothing running and adds no call.
    controller.cancelSearch();
    // The cancel is reported synchronously: the call is already there without spinning the loop.
    ASSERT_EQ(window.calls.size(), 1);
    EXPECT_EQ(window.calls[0].kind, QStringLiteral("cancelled"));
    EXPECT_EQ(window.calls[0].obj, job);
    // 800 ms is well past the 400 ms delay, so a late reply would have shown up as a second call.
    spinEventLoop(800);
    EXPECT_EQ(window.calls.size(), 1);
}

TEST_F(ExportController, ExportWritesTheRootToTheGivenFileAndReports)
{
    service.route("POST", kExport, HttpReply::text(kTwoResults));
    ASSERT_TRUE(controller.downloadContentForQueue(result(QStringLiteral("Q"))));
    ASSERT_TRUE(window.waitFor(1));
    ASSERT_TRUE(window.calls[0].result.contentArray);
    const QList<QueuePtr> roots = *window.calls[0].result.contentArray;
    const QString path = QDir(home.makeFolder(QStringLiteral("nzb"))).filePath(QStringLiteral("both.nzb"));
    // Fixed clock, so each written file element carries date="1700009000".
    controller.setClock([] { return 1700009000.0; });

    // The first call creates the file because it does not exist yet; the second merges into it.
    controller.exportNZBForQueue(roots[0], path, true);
    controller.exportNZBForQueue(roots[1], path, true);
    // Both written reports are present without waiting, so the write runs within the call.
    ASSERT_EQ(window.kinds(), (QStringList{"results", "written", "written"}));
    EXPECT_EQ(window.calls[1].obj, roots[0]);
    // exportNZBForQueue records the target path on the root it wrote.
    EXPECT_EQ(roots[1]->nzbExportUrl(), path);
    EXPECT_FALSE(controller.isWriting());
    const QByteArray nzb = fileBytes(path);
    EXPECT_EQ(nzb.count("<file "), 2);
    EXPECT_EQ(nzb.count("date=\"1700009000\""), 2);
    // roots[0] is Earlier, so its article e.1@x comes before Later's l.1@x.
    EXPECT_LT(nzb.indexOf("e.1@x"), nzb.indexOf("l.1@x"));

    // Without merge an existing file is not written to.
    controller.exportNZBForQueue(roots[0], path, false);
    ASSERT_EQ(window.calls.size(), 4);
    EXPECT_EQ(window.calls[3].kind, QStringLiteral("write failed"));
    EXPECT_EQ(window.calls[3].title, QStringLiteral("NZB export error"));
    // The refused write leaves the bytes exactly as they were after the merges.
    EXPECT_EQ(fileBytes(path), nzb);
}
