/*
 * Exercises DeepLookupSocket end to end against a scripted local HTTP server. Each test points the
 * socket's class-wide service URL at the server, scripts a reply per path, starts one of the four
 * request kinds and then spins the event loop until the Recorder delegate holds the calls the
 * socket made. Recorder turns every delegate callback into an Event, kept in call order. Its hooks
 * let a test act from inside a callback, for example by releasing the socket. The fixture restores
 * the service URL and timeout after each test, so no test inherits another's overrides.
 */
#include "search/DeepLookupSocket.h"

#include "platform/UserDefaults.h"
#include "queue/model/Queue.h"
#include "search/DeepLookupChildsParser.h"
#include "search/DeepLookupMidsParser.h"
#include "search/DeepLookupObject.h"
#include "search/DeepLookupSocketDelegate.h"
#include "support/DeepLookupReplyBuilder.h"
#include "support/EventLoop.h"
#include "support/MessageCapture.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <atomic>

#include <functional>

namespace {

// Expected subtitle of every canned failure seen here; it is compared by exact text, so rewording
// it in the socket breaks several tests at once.
const QString kRetry = QStringLiteral("Please try again or contact support.");

// One delegate call as the socket made it.
struct Event
{
    // Set by whichever Recorder method recorded the event; tests compare these exact strings.
    QString kind; // "search", "childs", "mids", "export", "failed", "cancelled"
    // Reply text as handed to a result call; nullopt for failed and cancelled events, and for a
    // body the socket could not read.
    std::optional<QString> text;
    // Title and subtitle are filled only for failed events.
    QString title;
    QString subtitle;
    // Job passed through by the socket; null for search and mids events, whose callbacks carry no
    // job.
    QueuePtr obj;
    // Kept only to compare identity; it may dangle once a test has released the socket.
    DeepLookupSocket* socket = nullptr;
};

// Appends one Event per delegate call, in arrival order, with no merging of repeated calls.
class Recorder : public DeepLookupSocketDelegate
{
public:
    QList<Event> events;
    // Run inside searchFailed, after recording (may release the socket).
    std::function<void(DeepLookupSocket&)> onFailed;
    // Runs after the event is stored, from the four result calls only, never from failed or
    // cancelled.
    std::function<void(DeepLookupSocket&)> onResult;

    // All four result callbacks go through result(), so onResult fires the same way for every
    // kind.
    void searchResults(DeepLookupSocket& s, const std::optional<QString>& text) override
    {
        result(s, {"search", text, {}, {}, nullptr, &s});
    }
    void childFilesQueryResults(DeepLookupSocket& s, const std::optional<QString>& text,
                                const QueuePtr& obj) override
    {
        result(s, {"childs", text, {}, {}, obj, &s});
    }
    void midsQueryResults(DeepLookupSocket& s, const std::optional<QString>& text) override
    {
        result(s, {"mids", text, {}, {}, nullptr, &s});
    }
    void nzbExportSearchResults(DeepLookupSocket& s, const std::optional<QString>& text,
                                const QueuePtr& obj) override
    {
        result(s, {"export", text, {}, {}, obj, &s});
    }
    void searchFailed(DeepLookupSocket& s, const QString& title, const QString& subtitle,
                      const QueuePtr& obj) override
    {
        // Appended directly rather than through result(), so onResult never fires for a failure;
        // onFailed runs after the append, so the event survives a hook that destroys the socket.
        events.append({"failed", std::nullopt, title, subtitle, obj, &s});
        if (onFailed) onFailed(s);
    }
    void searchCancelledForObj(DeepLookupSocket& s, const QueuePtr& obj) override
    {
        // Cancellation runs no hook.
        events.append({"cancelled", std::nullopt, {}, {}, obj, &s});
    }

    // Lets a test compare the whole call sequence in one assertion.
    QStringList kinds() const
    {
        QStringList k;
        for (const Event& e : events)
            k.append(e.kind);
        return k;
    }
    // Waits until `count` calls were made, then a little longer, so that a
    // call that should not come has had its chance.
    bool waitFor(qsizetype count, int ms = 5000)
    {
        const bool reached = waitUntil([&] { return events.size() >= count; }, ms);
        spinEventLoop(100);
        // False both when too few calls arrived in time and when extra ones came during the 100 ms
        // grace; waitFor(1) after a failure plus a result sees two events and fails.
        return reached && events.size() == count;
    }

private:
    void result(DeepLookupSocket& s, const Event& e)
    {
        events.append(e);
        if (onResult) onResult(s);
    }
};

// Each test gets a fresh temporary home, server and recorder; SetUp stops the test at once if the
// server cannot start.
class SearchClient : public ::testing::Test
{
protected:
    TempHome home;
    ScriptedHttpServer server;
    Recorder recorder;

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The URL is a class-wide setting, so it must name this test's server before any socket is
        // made.
        ASSERT_TRUE(DeepLookupSocket::setServiceURLForTesting(server.baseUrl()));
    }
    void TearDown() override
    {
        // These overrides outlive the fixture, so the empty URL and zero timeout are restored
        // whatever the test changed.
        DeepLookupSocket::setServiceURLForTesting(QUrl());
        DeepLookupSocket::setTimeoutForTesting(0);
    }

    // Every socket made here reports to the shared recorder; returning a unique_ptr lets a test
    // release it from inside a callback.
    std::unique_ptr<DeepLookupSocket> socket()
    {
        auto s = std::make_unique<DeepLookupSocket>();
        s->setDelegate(&recorder);
        return s;
    }

    static DeepLookupObject query(const QString& title)
    {
        DeepLookupObject q;
        q.setTitle(title);
        return q;
    }

    // The ero flag is what adds e=1 or ero=1 to request bodies in the wire test.
    static QueuePtr job(const QString& qid, bool ero = false)
    {
        QueuePtr j = Queue::create();
        j->setQid(qid);
        j->setEro(ero);
        return j;
    }

    // Links both ways: the part names its root and the root lists the part, since batching and
    // mids parsing read the job through each part.
    static QueuePtr part(const QueuePtr& root, const QString& fid)
    {
        QueuePtr p = Queue::create();
        p->setIsFilepart(true);
        p->setFid(fid);
        p->setQueue(root);
        root->appendFilepart(p);
        return p;
    }

    // Runs one search against a scripted reply and returns the calls.
    QList<Event> searchWithReply(const HttpReply& reply)
    {
        // Clearing the script leaves this reply as the only route, and clearing events makes the
        // returned list hold this run alone.
        server.clearScript();
        server.route("POST", DeepLookupSocket::kSearchPath.toUtf8(), reply);
        recorder.events.clear();
        auto s = socket();
        EXPECT_TRUE(s->startDeepLookupFor(query(QStringLiteral("x"))));
        // Waits for the socket to stop rather than for a count, because a case yields one or two
        // calls; the extra 50 ms catches a late one.
        waitUntil([&] { return !s->isRunning(); }, 10000);
        spinEventLoop(50);
        return recorder.events;
    }
};

// A reply of an INFO line and one default search record, used wherever a body must pass the
// socket's checks with no failure.
const QByteArray kGoodSearchReply =
    HttpReply::tabLines({{"INFO", "1|2|3"}, DeepLookupSearchRecord().fields()});

} // namespace

// Each case starts on a fresh socket against the same default reply and checks only the first
// request the server saw: method, path, exact form body and the three headers.
TEST_F(SearchClient, RequestFrameAndBodiesOnTheWire)
{
    server.setDefaultReply(HttpReply::text(kGoodSearchReply));
    // Turned on so each search body ends with hidepwd=1&; OneRequestAtATime, without it, sends
    // query=a& alone.
    UserDefaults::standard().setBool(true, QStringLiteral("dpHidePwdEntries"));

    struct Case
    {
        const char* name;
        std::function<bool(DeepLookupSocket&)> start;
        QByteArray path;
        QByteArray body;
    };
    const QueuePtr plain = job(QStringLiteral("QID-1"));
    const QueuePtr ero = job(QStringLiteral("QID-2"), true);
    const FilepartsByFid mixed{{"f1", part(plain, "f1")}, {"f2", part(plain, "f2")}, {"e1", part(ero, "e1")}};
    // The title is sent as UTF-8 percent-encoding with +, =, ?, & and space all escaped, so it
    // cannot split the form; an empty title still sends query=, while a query with no title drops
    // the field. The mixed batch sends only f1,f2 with ero=0, and export adds ero=1 only for a
    // flagged job.
    const Case cases[] = {
        {"escaped title",
         [](DeepLookupSocket& s) { return s.startDeepLookupFor(query(QStringLiteral("ä+=?& b"))); },
         "/search/search_v1.html", "query=%C3%A4%2B%3D%3F%26%20b&hidepwd=1&"},
        {"empty title", [](DeepLookupSocket& s) { return s.startDeepLookupFor(query(QString())); },
         "/search/search_v1.html", "query=&hidepwd=1&"},
        {"no title", [](DeepLookupSocket& s) { return s.startDeepLookupFor(DeepLookupObject()); },
         "/search/search_v1.html", "hidepwd=1&"},
        {"file list", [&](DeepLookupSocket& s) { return s.getChildFilesFor(ero); }, "/search/getfids_v1.html",
         "qid=QID-2&e=1"},
        {"article lists of a mixed batch", [&](DeepLookupSocket& s) { return s.getMidsForObjects(mixed); },
         "/search/getmids_v1.html", "fids=f1,f2&ero=0"},
        {"export", [&](DeepLookupSocket& s) { return s.startNZBExportSearchFor(plain); },
         "/search/nzbexport_v1.html", "qid=QID-1&"},
        {"export with the content flag", [&](DeepLookupSocket& s) { return s.startNZBExportSearchFor(ero); },
         "/search/nzbexport_v1.html", "qid=QID-2&ero=1&"},
    };
    for (const Case& c : cases) {
        // Cleared per case so that first() is this case's request.
        server.clearRequests();
        auto s = socket();
        ASSERT_TRUE(c.start(*s)) << c.name;
        ASSERT_TRUE(server.waitForRequests(1)) << c.name;
        const HttpRequestRecord request = server.requests().first();
        EXPECT_EQ(request.method, QByteArray("POST")) << c.name;
        EXPECT_EQ(request.path, c.path) << c.name;
        EXPECT_EQ(request.body, c.body) << c.name;
        EXPECT_EQ(request.header("Accept-Encoding"), QByteArray("gzip")) << c.name;
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded")) << c.name;
        // Must equal the body's byte count, e.g. 13 for qid=QID-2&e=1.
        EXPECT_EQ(request.header("Content-Length"), QByteArray::number(c.body.size())) << c.name;
        // Lets the reply be handled before the socket goes out of scope and the next case begins.
        waitUntil([&] { return !s->isRunning(); });
    }
}

// One socket runs all four kinds in turn, each started only after the previous result arrived,
// since a running socket refuses new starts.
TEST_F(SearchClient, EachKindReachesItsOwnResultCall)
{
    server.setDefaultReply(HttpReply::text(kGoodSearchReply));
    const QueuePtr j = job(QStringLiteral("Q"));
    auto s = socket();
    ASSERT_TRUE(s->startDeepLookupFor(query(QStringLiteral("x"))));
    ASSERT_TRUE(recorder.waitFor(1));
    // The socket still reports the kind of its last request after it has finished.
    EXPECT_EQ(s->queryType(), DeepLookupSocket::QuerySearch);
    ASSERT_TRUE(s->getChildFilesFor(j));
    ASSERT_TRUE(recorder.waitFor(2));
    ASSERT_TRUE(s->getMidsForObjects({{"f", part(j, "f")}}));
    ASSERT_TRUE(recorder.waitFor(3));
    ASSERT_TRUE(s->startNZBExportSearchFor(j));
    ASSERT_TRUE(recorder.waitFor(4));
    EXPECT_EQ(recorder.kinds(), (QStringList{"search", "childs", "mids", "export"}));
    for (const Event& e : recorder.events) {
        // Every kind receives the body text unchanged, so the socket hands raw text to its owner
        // and leaves parsing to the parsers.
        EXPECT_EQ(e.text, QString::fromUtf8(kGoodSearchReply)) << e.kind.toStdString();
        EXPECT_EQ(e.socket, s.get());
    }
    // Only the child-file and export calls carry the job; the mids call has no job parameter.
    EXPECT_EQ(recorder.events[0].obj, nullptr);
    EXPECT_EQ(recorder.events[1].obj, j);
    EXPECT_EQ(recorder.events[3].obj, j);
    // No failure is recorded after four clean replies.
    EXPECT_FALSE(s->failure());
}

// Each case is one search. When a title is given, a failure call must come first, and the search
// call must follow with the same body text, so a rejected reply is still passed on.
TEST_F(SearchClient, ReplyJudgementOverTheWire)
{
    struct Case
    {
        const char* name;
        HttpReply reply;
        std::optional<QString> title; // a failure first, with this title
        QString subtitle;
        QString text;
    };
    // A well-formed HTML page, to show that HTML is refused even when the status is fine.
    const QByteArray html = "<html><head><title>Maintenance</title></head><body>Back soon</body></html>\n";
    // A three-field envelope supplies the failure title and subtitle from its own fields; two
    // fields give code 103, too short a body gives 104, and HTML or error pages give the no-data
    // title.
    const Case cases[] = {
        {"envelope X/T/S", HttpReply::text(HttpReply::envelope({"X", "T", "S"})), QStringLiteral("T"),
         QStringLiteral("S"), QStringLiteral("X\tT\tS")},
        {"envelope of two fields", HttpReply::text(HttpReply::envelope({"X", "T"})),
         QStringLiteral("No valid response from server (103)"), kRetry, QStringLiteral("X\tT")},
        {"ab", HttpReply::text("ab"), QStringLiteral("No valid response from server (104)"), kRetry,
         QStringLiteral("ab")},
        {"empty body", HttpReply::text(""), QStringLiteral("No valid response from server (104)"), kRetry,
         QString()},
        {"HTML page", HttpReply::html(html), QStringLiteral("No data received from server"), kRetry,
         QString::fromUtf8(html)},
        {"error page", HttpReply::errorPage(404), QStringLiteral("No data received from server"), kRetry,
         QString::fromUtf8(HttpReply::errorPage(404).body)},
        // The status is not looked at: the body decides.
        {"500 with a good body", HttpReply::text(kGoodSearchReply, 500), std::nullopt, QString(),
         QString::fromUtf8(kGoodSearchReply)},
        {"chunked", HttpReply::text(kGoodSearchReply).withChunked(7), std::nullopt, QString(),
         QString::fromUtf8(kGoodSearchReply)},
    };
    for (const Case& c : cases) {
        const QList<Event> events = searchWithReply(c.reply);
        // For "ab" a title is set, so resultAt is 1 and two events are expected: failed at 0,
        // search at 1.
        const qsizetype resultAt = c.title ? 1 : 0;
        ASSERT_EQ(events.size(), resultAt + 1) << c.name;
        if (c.title) {
            EXPECT_EQ(events[0].kind, QStringLiteral("failed")) << c.name;
            EXPECT_EQ(events[0].title, *c.title) << c.name;
            EXPECT_EQ(events[0].subtitle, c.subtitle) << c.name;
        }
        EXPECT_EQ(events[resultAt].kind, QStringLiteral("search")) << c.name;
        EXPECT_EQ(events[resultAt].text, c.text) << c.name;
    }
}

// Gzip bodies, small, large and chunked, must reach the delegate inflated; bodies that are falsely
// labelled or truncated must fail as unreadable.
TEST_F(SearchClient, GzipBodiesAreInflated)
{
    // 20000 rows build a body far larger than the small reply, so inflation is checked at size.
    QList<QByteArrayList> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append(DeepLookupReplyBuilder::data("FID-1", "part" + QByteArray::number(i) + "@news.example",
                                                 384000, i + 1, 20000));
    // The large body is sent as is and also split into 1000-byte chunks.
    const QByteArray big = HttpReply::tabLines(rows);
    for (const HttpReply& reply :
         {HttpReply::text(kGoodSearchReply).withGzip(), HttpReply::text(big).withGzip(),
          HttpReply::text(big).withGzip().withChunked(1000)}) {
        const QList<Event> events = searchWithReply(reply);
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].kind, QStringLiteral("search"));
        ASSERT_TRUE(events[0].text);
        // For this to hold, reply.body must be the uncompressed bytes, so the delegate sees
        // exactly what was scripted before compression.
        EXPECT_EQ(events[0].text->toUtf8(), reply.body);
    }

    // Said to be gzip, but it is not, or it is cut short: unreadable.
    HttpReply notGzip = HttpReply::text(kGoodSearchReply).withHeader("Content-Encoding", "gzip");
    // rawBytes sends these exact bytes; the declared length equals the bytes sent, so the reply is
    // complete at the HTTP level and only inflation fails.
    HttpReply cutShort = HttpReply::rawBytes([] {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Type: text/plain\r\n";
        // A gzip header and part of a deflate stream, then the connection ends.
        const QByteArray partial = QByteArray::fromHex("1f8b0800000000000003f3f4");
        return head + "Content-Length: " + QByteArray::number(partial.size()) + "\r\n\r\n" + partial;
    }());
    for (const HttpReply& reply : {notGzip, cutShort}) {
        const QList<Event> events = searchWithReply(reply);
        // Code 102 comes first, and the result call then carries nullopt instead of undecoded
        // bytes.
        ASSERT_EQ(events.size(), 2);
        EXPECT_EQ(events[0].title, QStringLiteral("No valid response from server (102)"));
        EXPECT_EQ(events[1].kind, QStringLiteral("search"));
        EXPECT_EQ(events[1].text, std::nullopt);
    }
}

// A gzip body with no charset is read as UTF-8, and a declared iso-8859-1 charset is honoured;
// either way the result is one search call with no failure.
TEST_F(SearchClient, RepliesAboveAsciiAreReadNotFailed)
{
    const QByteArray utf8 = "FILE\tK\xC3\xA4se \xE2\x82\xAC \"Gr\xC3\xBC\xC3\x9F"
                            "e.txt\"\n";
    QList<Event> events = searchWithReply(HttpReply::text(utf8).withGzip());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].text, QStringLiteral("FILE\tKäse € \"Grüße.txt\"\n"));

    const QByteArray latin1 = "FILE\tK\xE4se \"Gr\xFC\xDF"
                              "e.txt\"\n";
    events = searchWithReply(HttpReply::text(latin1, 200, "text/plain; charset=iso-8859-1"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].text, QStringLiteral("FILE\tKäse \"Grüße.txt\"\n"));
}

// A 300 ms timeout against a reply delayed 3000 ms makes the socket give up first, reporting one
// failure with the job, setting connectionFailed and logging a line with the fixed prefix.
TEST_F(SearchClient, TimeOutReportsItsTextAndNothingElse)
{
    // Catches messages under the socket's log category for the check at the end.
    MessageCapture console("binorama.deeplookup");
    DeepLookupSocket::setTimeoutForTesting(300);
    server.route("POST", DeepLookupSocket::kChildFilesPath.toUtf8(),
                 HttpReply::text(kGoodSearchReply).withDelay(3000));
    const QueuePtr j = job(QStringLiteral("Q"));
    auto s = socket();
    ASSERT_TRUE(s->getChildFilesFor(j));
    // Running right after the start, because the request completes asynchronously.
    EXPECT_TRUE(s->isRunning());
    ASSERT_TRUE(waitUntil([&] { return !recorder.events.isEmpty(); }, 5000));
    // A further 300 ms gives any result call after the failure a chance to show up.
    spinEventLoop(300);
    ASSERT_EQ(recorder.events.size(), 1);
    EXPECT_EQ(recorder.events[0].kind, QStringLiteral("failed"));
    EXPECT_EQ(recorder.events[0].title, QStringLiteral("No response from the DeepLookup server."));
    EXPECT_EQ(recorder.events[0].subtitle, kRetry);
    EXPECT_EQ(recorder.events[0].obj, j);
    EXPECT_TRUE(s->connectionFailed());
    EXPECT_FALSE(s->isRunning());
    ASSERT_FALSE(console.lines().isEmpty());
    EXPECT_TRUE(console.lines().first().startsWith(QLatin1String("[DeepLookupSocket connectionDidFail] ")));
}

// A port taken by listen and then closed has no listener, so connecting to it is refused.
TEST_F(SearchClient, RefusedConnectionReportsItsText)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ASSERT_TRUE(
        DeepLookupSocket::setServiceURLForTesting(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port))));
    auto s = socket();
    ASSERT_TRUE(s->startDeepLookupFor(query(QStringLiteral("x"))));
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.events[0].kind, QStringLiteral("failed"));
    EXPECT_EQ(recorder.events[0].title, QStringLiteral("Could not connect to DeepLookup server."));
    EXPECT_EQ(recorder.events[0].subtitle, kRetry);
    // A search carries no job, so its failure carries null too.
    EXPECT_EQ(recorder.events[0].obj, nullptr);
    EXPECT_TRUE(s->connectionFailed());
}

// Two sockets run at once: the file-list socket fails while the search socket is mid-request, and
// the search must still finish. Later the failed socket must be able to start again.
TEST_F(SearchClient, AfterAConnectionFailureLaterRequestsGoOutAndARunningSearchStillEnds)
{
    // Delayed 500 ms so the search is still running when the file list fails.
    server.route("POST", DeepLookupSocket::kSearchPath.toUtf8(),
                 HttpReply::text(kGoodSearchReply).withDelay(500));
    // The file-list service hangs up (every try of the manager) until told
    // otherwise.
    auto hangUp = std::make_shared<std::atomic<bool>>(true);
    // One default file record, the list the route returns once hangUp is false.
    const QByteArray fileList = HttpReply::tabLines({DeepLookupFileRecord().fields()});
    server.route("POST", DeepLookupSocket::kChildFilesPath.toUtf8(),
                 [hangUp, fileList](const HttpRequestRecord&) {
                     // The handler reads the flag on every request, so flipping it lets the same
                     // route answer later.
                     return hangUp->load() ? HttpReply::noAnswer() : HttpReply::text(fileList);
                 });
    const QueuePtr j = job(QStringLiteral("Q"));

    auto search = socket();
    auto files = socket();
    ASSERT_TRUE(search->startDeepLookupFor(query(QStringLiteral("x"))));
    ASSERT_TRUE(files->getChildFilesFor(j));
    // The file list fails first, on its own socket, and says so: no result
    // call will close its step, so the owner closes it on this report.
    ASSERT_TRUE(waitUntil([&] { return !recorder.events.isEmpty(); }));
    EXPECT_EQ(recorder.events[0].kind, QStringLiteral("failed"));
    EXPECT_EQ(recorder.events[0].subtitle, kRetry);
    EXPECT_EQ(recorder.events[0].socket, files.get());
    EXPECT_EQ(recorder.events[0].obj, j);
    EXPECT_TRUE(files->connectionFailed());
    EXPECT_EQ(files->queryType(), DeepLookupSocket::QueryChildFiles);
    EXPECT_FALSE(files->isRunning());
    // A failure on one socket leaves the other's request running.
    EXPECT_TRUE(search->isRunning());

    // The search is untouched and ends with its result.
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.events[1].kind, QStringLiteral("search"));
    EXPECT_EQ(recorder.events[1].socket, search.get());
    EXPECT_FALSE(search->failure());

    // The same job asks again and gets its list.
    hangUp->store(false);
    // The same socket accepts a new start after its failure, and the successful reply clears both
    // connectionFailed and failure.
    ASSERT_TRUE(files->getChildFilesFor(j));
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(recorder.events[2].kind, QStringLiteral("childs"));
    EXPECT_FALSE(files->connectionFailed());
    EXPECT_FALSE(files->failure());
    // The received text parses into a list holding exactly the one scripted record.
    const DeepLookupChildsParser::Result list =
        DeepLookupChildsParser().parseQueryResult(recorder.events[2].text, j);
    EXPECT_FALSE(list.failed());
    EXPECT_EQ(list.contentArray.size(), 1);
}

// An error page on the file-list path brings a failure call and then a childs call with the page
// body; parsing that text with the failure title yields a failed list carrying the page's error.
TEST_F(SearchClient, FileListErrorPageIsAnErrorForTheJob)
{
    server.route("POST", DeepLookupSocket::kChildFilesPath.toUtf8(), HttpReply::errorPage(404));
    const QueuePtr j = job(QStringLiteral("Q"));
    auto s = socket();
    ASSERT_TRUE(s->getChildFilesFor(j));
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.kinds(), (QStringList{"failed", "childs"}));
    ASSERT_TRUE(s->failure());
    const DeepLookupChildsParser::Result list =
        DeepLookupChildsParser().parseQueryResult(recorder.events[1].text, j, s->failure()->title);
    EXPECT_TRUE(list.failed());
    EXPECT_EQ(list.error, QStringLiteral("404 Page Not Found"));
}

TEST_F(SearchClient, BatchesOfMixedContentFlagsAllGetTheirArticles)
{
    const QueuePtr plain = job(QStringLiteral("P"));
    const QueuePtr ero = job(QStringLiteral("E"), true);
    FilepartsByFid batch;
    for (const QString& fid : {QStringLiteral("p1"), QStringLiteral("p2")})
        batch.insert(fid, part(plain, fid));
    for (const QString& fid : {QStringLiteral("e1"), QStringLiteral("e2")})
        batch.insert(fid, part(ero, fid));
    // The service answers every fid it is asked for.
    server.route("POST", DeepLookupSocket::kMidsPath.toUtf8(), [](const HttpRequestRecord& request) {
        QList<QByteArrayList> rows;
        for (const QByteArray& fid : request.formValue("fids").toUtf8().split(','))
            for (int n = 1; n <= 2; ++n)
                rows.append(
                    DeepLookupReplyBuilder::data(fid, fid + "." + QByteArray::number(n) + "@x", 100, n, 2));
        return HttpReply::text(HttpReply::tabLines(rows));
    });

    // The four parts split by the job flag into two batches, p1,p2 and e1,e2.
    const QList<FilepartsByFid> requests = DeepLookupSocket::makeMidsBatches(batch, 200);
    ASSERT_EQ(requests.size(), 2);
    DeepLookupMidsParser parser;
    for (const FilepartsByFid& request : requests) {
        recorder.events.clear();
        auto s = socket();
        ASSERT_TRUE(s->getMidsForObjects(request));
        ASSERT_TRUE(recorder.waitFor(1));
        ASSERT_EQ(recorder.events[0].kind, QStringLiteral("mids"));
        // Each parse writes the segments into the parts of its own batch.
        parser.parseQueryResult(recorder.events[0].text, request);
    }
    QList<QByteArray> bodies;
    for (const HttpRequestRecord& r : server.requests())
        bodies.append(r.body);
    // Plain parts are sent first with ero=0, then flagged parts with ero=1.
    EXPECT_EQ(bodies, (QList<QByteArray>{"fids=p1,p2&ero=0", "fids=e1,e2&ero=1"}));
    // Checked against the whole original batch: all four fids received and none left without
    // segments, each part holding the two scripted rows.
    const DeepLookupMidsParser::BatchOutcome outcome = DeepLookupMidsParser::checkBatch(batch);
    EXPECT_EQ(outcome.received.size(), 4);
    EXPECT_TRUE(outcome.withoutSegments.isEmpty());
    for (const QueuePtr& p : batch)
        EXPECT_EQ(p->segmentCount(), 2) << p->fid().toStdString();

    // An empty batch sends nothing and reports nothing.
    recorder.events.clear();
    server.clearRequests();
    auto s = socket();
    // An empty batch is refused up front, so the socket never runs and the delegate hears nothing.
    EXPECT_FALSE(s->getMidsForObjects({}));
    EXPECT_FALSE(s->isRunning());
    spinEventLoop(100);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(recorder.events.isEmpty());
}

// cancelSearch is a no-op when nothing runs, reports one cancellation with the job when a request
// is in flight, and silences the late reply and any further cancels.
TEST_F(SearchClient, CancelEndsTheRequestAtOnceAndOnlyOnce)
{
    server.route("POST", DeepLookupSocket::kNZBExportPath.toUtf8(),
                 HttpReply::text(kGoodSearchReply).withDelay(300));
    const QueuePtr j = job(QStringLiteral("Q"));
    auto s = socket();
    s->cancelSearch(); // nothing runs: nothing to report
    EXPECT_TRUE(recorder.events.isEmpty());
    ASSERT_TRUE(s->startNZBExportSearchFor(j));
    // Waiting until the server has the request makes the cancel hit a request in flight.
    ASSERT_TRUE(server.waitForRequests(1));
    s->cancelSearch();
    // Checked without spinning, so the cancelled call is made inside cancelSearch itself.
    ASSERT_EQ(recorder.events.size(), 1);
    EXPECT_EQ(recorder.events[0].kind, QStringLiteral("cancelled"));
    EXPECT_EQ(recorder.events[0].obj, j);
    EXPECT_FALSE(s->isRunning());
    s->cancelSearch();
    // 600 ms outlasts the 300 ms reply delay, so neither the reply nor the second cancel produces
    // a call.
    spinEventLoop(600);
    EXPECT_EQ(recorder.events.size(), 1);
}

// While a request runs, every further start returns false and sends nothing, a null job included.
TEST_F(SearchClient, OneRequestAtATime)
{
    server.setDefaultReply(HttpReply::text(kGoodSearchReply).withDelay(200));
    auto s = socket();
    ASSERT_TRUE(s->startDeepLookupFor(query(QStringLiteral("a"))));
    EXPECT_FALSE(s->startDeepLookupFor(query(QStringLiteral("b"))));
    EXPECT_FALSE(s->getChildFilesFor(job(QStringLiteral("Q"))));
    EXPECT_FALSE(s->getChildFilesFor(nullptr));
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(server.requestCount(), 1);
    // Only the first query went out, and without a hidepwd field, since that setting is not on in
    // this test.
    EXPECT_EQ(server.requests().first().body, QByteArray("query=a&"));
}

TEST_F(SearchClient, OwnersMayReleaseTheSocketOrLeaveInsideAnyCall)
{
    // "ab" makes every search give a failure call then a result call; the file-list path gives a
    // single result call.
    server.route("POST", DeepLookupSocket::kSearchPath.toUtf8(), HttpReply::text("ab"));
    server.route("POST", DeepLookupSocket::kChildFilesPath.toUtf8(), HttpReply::text(kGoodSearchReply));

    // Released in the failure call: nothing follows, nothing breaks.
    {
        auto s = socket();
        // Destroying the socket inside its own failure call must stop the result call that would
        // follow.
        recorder.onFailed = [&](DeepLookupSocket&) { s.reset(); };
        ASSERT_TRUE(s->startDeepLookupFor(query(QStringLiteral("x"))));
        ASSERT_TRUE(recorder.waitFor(1));
        EXPECT_EQ(recorder.kinds(), QStringList{"failed"});
        EXPECT_EQ(s, nullptr);
    }
    // The delegate leaves in the failure call: the result call reaches no one.
    recorder.events.clear();
    {
        auto s = socket();
        // The socket carries on but, with no delegate, its result call reaches no one.
        recorder.onFailed = [](DeepLookupSocket& socket) { socket.setDelegate(nullptr); };
        ASSERT_TRUE(s->startDeepLookupFor(query(QStringLiteral("x"))));
        ASSERT_TRUE(recorder.waitFor(1));
        EXPECT_EQ(recorder.kinds(), QStringList{"failed"});
    }
    // Released in the result call.
    recorder.events.clear();
    // Cleared so the result-call case below is not also released from a failure hook.
    recorder.onFailed = nullptr;
    {
        auto s = socket();
        recorder.onResult = [&](DeepLookupSocket&) { s.reset(); };
        ASSERT_TRUE(s->getChildFilesFor(job(QStringLiteral("Q"))));
        ASSERT_TRUE(recorder.waitFor(1));
        EXPECT_EQ(s, nullptr);
    }
    // A delegate destroyed while its request runs is not called, and a socket
    // released while running drops its request quietly.
    {
        // The local Recorder is destroyed while its request runs; the socket's delegate is then
        // null, and the reply 300 ms later reaches no one.
        auto orphaned = std::make_unique<DeepLookupSocket>();
        {
            Recorder gone;
            orphaned->setDelegate(&gone);
            ASSERT_TRUE(orphaned->getChildFilesFor(job(QStringLiteral("Q"))));
        }
        EXPECT_EQ(orphaned->delegate(), nullptr);
        spinEventLoop(300);
        auto dropped = socket();
        ASSERT_TRUE(dropped->getChildFilesFor(job(QStringLiteral("Q"))));
        // Releasing a running socket drops its request with no call to the recorder.
        dropped.reset();
        spinEventLoop(300);
    }
    // The single event is the file-list result from the third case; the orphaned and dropped
    // requests added nothing.
    EXPECT_EQ(recorder.events.size(), 1);
}
