// Login and article download of one connection against the scripted server.

#include "ConnectionFixture.h"
#include "queue/model/ServerIDRegistry.h"
#include "queue/model/StatusCodes.h"

// Without login data the first command after the greeting is BODY. The article is handed in in its
// dot-stuffed wire form, and the connection settles to Idle.
TEST_F(Connection, WithoutLoginTheFirstArticleFollowsTheGreeting)
{
    const QByteArray body = "=ybegin line=128 size=3 name=a\r\nabc\r\n=yend size=3\r\n";
    const SegmentPtr segment = article("<a@test>", body);
    const NNTPServerObjectPtr s = slot();
    const NNTPServerObjectPtr entry = s->mainNNTPServerObject();
    ASSERT_NE(entry, nullptr);
    // Set beforehand so the test can show that a greeting accepted without login clears the flag
    // again.
    entry->setAuthFailed(true);
    const TCPSocketPtr socket = manager->openConnection(s);

    ASSERT_TRUE(waitForHandIns(1));
    const FakeConnectionsManager::HandIn in = manager->handIns().first();
    EXPECT_EQ(in.segment, segment);
    // dotStuff also appends the ".\r\n" terminator: "body\r\n" becomes "body\r\n.\r\n", as
    // LoginWithAuthinfoSendsUtf8 shows.
    EXPECT_EQ(in.filedata, NntpWireFormat::dotStuff(body));
    ASSERT_TRUE(waitForStatus(socket, TCPSocket::Idle));
    EXPECT_TRUE(socket->isStarted());
    // lines() lists the commands the scripted server received. With no login data, no AUTHINFO
    // line is sent.
    EXPECT_EQ(lines(), QList<QByteArray>({"BODY <a@test>"}));
    EXPECT_FALSE(entry->authFailed());
    // The row showed the article while it came, and says that the
    // connection is idle as soon as the hand-out has nothing more.
    ASSERT_TRUE(waitUntil([&] { return manager->rowStates(s).value(manager->rowStates(s).size() - 1) == " |  | Idle"; }))
        << manager->rowStates(s).join(u'\n').toStdString();
    EXPECT_TRUE(manager->rowStates(s).contains("Job <a@test> | file.bin (1/1) | Downloading"))
        << manager->rowStates(s).join(u'\n').toStdString();
    const QStringList rows = manager->responses(s);
    // Only the first four responses are fixed. What comes after the download may vary in timing
    // and count.
    EXPECT_EQ(rows.mid(0, 4),
              QStringList({"Connecting", "Connected", "Auth ok (is possibly logged in)", "Downloading"}));
    // The measured bandwidth counts at least the body's own bytes.
    EXPECT_GE(manager->bandwidth(), double(body.size()));
    // The fake manager records no call made on the main thread during this download.
    EXPECT_FALSE(manager->calledOnMainThread());
}

// User name and password go out as UTF-8 bytes, not Latin-1. The escaped expectations are the
// UTF-8 encodings of the literals above.
TEST_F(Connection, LoginWithAuthinfoSendsUtf8)
{
    server.setRequireAuth(true);
    server.addAccount("jürgen", "pässwörd €");
    article("<b@test>", "body\r\n");
    const NNTPServerObjectPtr s = loginSlot(QStringLiteral("jürgen"), QStringLiteral("pässwörd €"));
    const NNTPServerObjectPtr entry = s->mainNNTPServerObject();
    ASSERT_NE(entry, nullptr);
    entry->setAuthFailed(true);
    manager->openConnection(s);

    ASSERT_TRUE(waitForHandIns(1));
    EXPECT_EQ(manager->handIns().first().filedata, QByteArray("body\r\n.\r\n"));
    EXPECT_EQ(lines(),
              QList<QByteArray>({"AUTHINFO USER j\xc3\xbcrgen",
                                 "AUTHINFO PASS p\xc3\xa4ssw\xc3\xb6rd \xe2\x82\xac", "BODY <b@test>"}));
    // Both responses must turn up in the row's history, in whatever order they were recorded.
    EXPECT_TRUE(waitForResponse(s, QStringLiteral("Auth ok (is logged in)")));
    EXPECT_TRUE(waitForResponse(s, QStringLiteral("Sending auth to news server")));
    EXPECT_FALSE(entry->authFailed());
}

// How a refused login ends: the words of the reply tell a wrong password
// from a busy server.
TEST_F(Connection, RefusedLogins)
{
    // Each refusal code with its text, and the first event the manager must see for it.
    struct Case
    {
        int code;
        QByteArray text;
        const char* expected; // first main-thread event
    };
    // Every one of these codes and texts ends as authFailed. A busy server is told apart only by
    // its own text, as in ABusyServerIsTriedAgainAfterFiveSeconds.
    const Case cases[] = {
        {481, "Authentication failed", "authFailed Scripted"},
        {502, "Download limit reached", "authFailed Scripted"},
        {482, "Password rejected", "authFailed Scripted"},
        {501, "bad password syntax", "authFailed Scripted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        server.clearRules();
        server.addRule(NntpRule::on("AUTHINFO PASS").reply(c.code, c.text));
        // A fresh manager per case keeps events, hand-ins and pending articles from one case out
        // of the next.
        manager = std::make_unique<FakeConnectionsManager>();
        const SegmentPtr segment = manager->addArticle("<x@test>");
        const NNTPServerObjectPtr s = loginSlot(QStringLiteral("u"), QStringLiteral("p"));
        manager->openConnection(s);
        ASSERT_TRUE(waitForEvent(QStringLiteral("remove")));
        EXPECT_EQ(manager->events(), QStringList({c.expected, "remove"}));
        EXPECT_TRUE(manager->handIns().isEmpty());
        // The article stays pending: a refused login never takes or releases work.
        EXPECT_EQ(manager->pendingArticles(), 1) << "the article was never taken";
        const QString answer = QStringLiteral("Error: [%1] %2").arg(c.code).arg(QString::fromLatin1(c.text));
        // The last response is the removal, so the one before it holds the refusal, for example
        // "Error: [481] Authentication failed".
        EXPECT_EQ(manager->responses(s).value(manager->responses(s).size() - 2), answer);
        // The manager hears the server's own words with the refusal.
        EXPECT_EQ(manager->loginAnswers(), QStringList{answer});
    }
}

// "Too many connections" is taken as busy, not as a wrong password. The connection restarts after
// a wait of at least 4.5 s, and the second connection, now accepted, downloads the article.
TEST_F(Connection, ABusyServerIsTriedAgainAfterFiveSeconds)
{
    server.addRule(NntpRule::on("AUTHINFO PASS").once().reply(481, "Too many connections"));
    server.addAccount("u", "p");
    server.setRequireAuth(true);
    article("<busy@test>", "ok\r\n");
    manager->autoRestart = true;
    const NNTPServerObjectPtr s = loginSlot(QStringLiteral("u"), QStringLiteral("p"));
    QElapsedTimer clock;
    clock.start();
    manager->openConnection(s);
    // The restart event carries the server ID, so a restart for another slot would not satisfy the
    // wait.
    ASSERT_TRUE(waitForEvent(QStringLiteral("restart ") + s->serverID()));
    EXPECT_GE(clock.elapsed(), 4500);
    EXPECT_FALSE(manager->events().contains(QStringLiteral("authFailed Scripted")));
    ASSERT_TRUE(waitForHandIns(1));
    EXPECT_EQ(manager->handIns().first().filedata, QByteArray("ok\r\n.\r\n"));
    // One refused connection plus the one that succeeded.
    EXPECT_EQ(server.connectionsOpened(), 2);
}

// The server demands a login but the slot has none: the manager hears authRequired and the
// server's 480 text, and the article is released for other connections.
TEST_F(Connection, LoginAskedForWithoutLoginData)
{
    server.setRequireAuth(true);
    const SegmentPtr segment = manager->addArticle("<c@test>");
    const NNTPServerObjectPtr s = slot();
    manager->openConnection(s);
    ASSERT_TRUE(waitForEvent(QStringLiteral("remove")));
    EXPECT_EQ(manager->events(), QStringList({"authRequired Scripted", "remove"}));
    EXPECT_EQ(manager->loginAnswers(), QStringList{"Error: [480] Authentication required"});
    EXPECT_EQ(manager->released(), QList<SegmentPtr>({segment}));
    EXPECT_TRUE(manager->handIns().isEmpty());
}

// The server asks for a login again in the middle of the session: the
// refused command goes out once more after it, and the article is booked
// with its body.
TEST_F(Connection, LoginAgainInTheMiddleOfTheSession)
{
    // The rule on BODY fires once, so the BODY sent after logging in again gets the real body.
    server.addRule(NntpRule::on("AUTHINFO USER").reply(381, "Password required"));
    server.addRule(NntpRule::on("AUTHINFO PASS").reply(281, "Welcome"));
    server.addRule(NntpRule::on("BODY").once().reply(480, "Authentication required"));
    article("<d@test>", "data\r\n");
    const NNTPServerObjectPtr s = loginSlot(QStringLiteral("u"), QStringLiteral("p"));
    manager->openConnection(s);
    ASSERT_TRUE(waitForHandIns(1));
    EXPECT_EQ(manager->handIns().first().filedata, QByteArray("data\r\n.\r\n"));
    EXPECT_EQ(manager->handIns().size(), 1);
    EXPECT_TRUE(manager->released().isEmpty());
    // The sequence shows the login repeated and the refused BODY sent a second time, with no other
    // command in between.
    EXPECT_EQ(lines(), QList<QByteArray>({"AUTHINFO USER u", "AUTHINFO PASS p", "BODY <d@test>",
                                          "AUTHINFO USER u", "AUTHINFO PASS p", "BODY <d@test>"}));
}

// BODY keeps answering 480, so the second refusal after logging in again ends the connection
// instead of looping on logins.
TEST_F(Connection, ALoginRefusedAgainAfterReloginEndsTheConnection)
{
    server.addRule(NntpRule::on("AUTHINFO USER").reply(381, "Password required"));
    server.addRule(NntpRule::on("AUTHINFO PASS").reply(281, "Welcome"));
    server.addRule(NntpRule::on("BODY").reply(480, "Authentication required"));
    const SegmentPtr segment = article("<e@test>", "data\r\n");
    const NNTPServerObjectPtr s = loginSlot(QStringLiteral("u"), QStringLiteral("p"));
    manager->openConnection(s);
    ASSERT_TRUE(waitForEvent(QStringLiteral("remove")));
    EXPECT_EQ(manager->events(), QStringList({"authRequired Scripted", "remove"}));
    // Exactly two BODY requests: the first one and a single retry after the new login.
    EXPECT_EQ(server.bodyRequests("<e@test>"), 2);
    EXPECT_TRUE(manager->handIns().isEmpty()) << "never booked without its body";
    EXPECT_EQ(manager->released(), QList<SegmentPtr>({segment}));
}

// The terminator "\r\n.\r\n" cut at each of its bytes, and the status line
// cut off the block: the body completes at the read that ends it.
TEST_F(Connection, BodySplitAtEveryByteOfTheTerminator)
{
    // Each cut sends the reply in two reads split at one position. The article must still complete
    // only when the final "\n" of the terminator arrives.
    const QByteArray body = "line one\r\nline two\r\n";
    const QByteArray block = NntpWireFormat::dotStuff(body);
    const QByteArray status = "222 0 <s0@test>\r\n";
    QList<QByteArray> mids;
    for (int cut = 0; cut <= 5; ++cut) {
        // A distinct message ID per cut lets each hand-in be matched to the split it went through.
        const QByteArray mid = "<s" + QByteArray::number(cut) + "@test>";
        const QByteArray reply = "222 0 " + mid + "\r\n" + block;
        // cut 0: right after the status line; 1-5: inside the terminator.
        const qsizetype at = cut == 0 ? qsizetype(status.size()) : reply.size() - 6 + cut;
        server.addRule(NntpRule::on("BODY").withArgument(mid).splitAt({at}, 60));
        article(mid, body);
        mids.append(mid);
    }
    manager->openConnection(slot());
    // The hand-ins must arrive in the order the articles were added, one per cut.
    ASSERT_TRUE(waitForHandIns(int(mids.size())));
    const QList<FakeConnectionsManager::HandIn> in = manager->handIns();
    for (int i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(in[i].segment->midBytes(), mids[i]);
        EXPECT_EQ(in[i].filedata, block);
        EXPECT_EQ(in[i].status, 1);
    }
    EXPECT_TRUE(manager->released().isEmpty());
}

TEST_F(Connection, DotStuffingAndLongBodiesArriveByteForByte)
{
    // Lines starting with a dot must come back stuffed: ".one" becomes "..one" and a lone "."
    // becomes "..". The terminator must not be seen inside the body.
    const QByteArray stuffed = ".\r\n..two\r\n.one\r\nend\r\n";
    // About 3 MiB in 122-byte lines, every seventh one starting with a dot, so stuffed lines fall
    // across many read boundaries.
    QByteArray big;
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += (i % 7 == 0 ? "." : "") + QByteArray(120, char('a' + i % 26)) + "\r\n";
    article("<dots@test>", stuffed);
    article("<big@test>", big);
    // A 1000-byte read buffer forces thousands of reads for the large body.
    manager->bufferSize = 1000; // many reads per body
    manager->openConnection(slot());
    ASSERT_TRUE(waitForHandIns(2, 20000));
    EXPECT_EQ(manager->handIns()[0].filedata, NntpWireFormat::dotStuff(stuffed));
    EXPECT_TRUE(manager->handIns()[0].filedata.startsWith("..\r\n...two\r\n..one\r\n"));
    EXPECT_EQ(manager->handIns()[1].filedata, NntpWireFormat::dotStuff(big));
    // The downloaded byte count covers the stuffed block plus the "222" status line.
    EXPECT_EQ(manager->handIns()[1].segment->downloadedBytes(),
              double(NntpWireFormat::dotStuff(big).size() + QByteArray("222 0 <big@test>\r\n").size()));
}

TEST_F(Connection, EmptyBodyCompletes)
{
    // The raw reply carries no body lines, only the terminator, so the hand-in is just ".\r\n".
    // Only one BODY request is made, so no retry follows.
    server.addRule(NntpRule::on("BODY").replyRaw("222 0 <empty@test>\r\n.\r\n"));
    const SegmentPtr segment = manager->addArticle("<empty@test>");
    article("<after@test>", "x\r\n");
    manager->openConnection(slot());
    ASSERT_TRUE(waitForHandIns(2));
    EXPECT_EQ(manager->handIns()[0].segment, segment);
    EXPECT_EQ(manager->handIns()[0].filedata, QByteArray(".\r\n"));
    EXPECT_EQ(server.bodyRequests("<empty@test>"), 1);
    EXPECT_TRUE(manager->released().isEmpty());
}

// An article the scripted server does not have is handed in with status 430 and no data, and the
// next article is still fetched.
TEST_F(Connection, MissingArticleIsHandedBackAs430)
{
    const SegmentPtr missing = manager->addArticle("<gone@test>");
    article("<here@test>", "x\r\n");
    const NNTPServerObjectPtr s = slot();
    manager->openConnection(s);
    ASSERT_TRUE(waitForHandIns(2));
    EXPECT_EQ(manager->handIns()[0].segment, missing);
    EXPECT_EQ(manager->handIns()[0].status, 430);
    EXPECT_TRUE(manager->handIns()[0].filedata.isEmpty());
    EXPECT_TRUE(waitForResponse(s, QStringLiteral("Error: Article does not exists")));
}

// Replies that bring no body release the article instead of booking it;
// a server that keeps refusing it has it counted as missing there after
// three attempts, and the next server starts afresh.
TEST_F(Connection, RepliesWithoutBodyNeverBookTheArticle)
{
    // Each code brings no body. The "once" article succeeds on its second request, while the
    // "never" article is requested kMaxFetchFailures times and then reported as failed on this
    // server.
    struct Case
    {
        int code;
        QByteArray text;
    };
    for (const Case& c : {Case{411, "No such group"}, Case{412, "No group selected"}, Case{435, "Not wanted"},
                          Case{437, "Rejected"}}) {
        SCOPED_TRACE(c.code);
        // A fresh manager and cleared rules and records keep the BODY counts of one code separate
        // from the next.
        manager = std::make_unique<FakeConnectionsManager>();
        server.clearRules();
        server.clearRecords();
        server.addRule(NntpRule::on("BODY").withArgument("<once@test>").once().reply(c.code, c.text));
        server.addRule(NntpRule::on("BODY").withArgument("<never@test>").reply(c.code, c.text));
        const SegmentPtr once = article("<once@test>", "body\r\n");
        const SegmentPtr never = manager->addArticle("<never@test>");
        const NNTPServerObjectPtr s = slot();
        manager->openConnection(s);
        ASSERT_TRUE(waitForHandIns(1));
        ASSERT_TRUE(waitUntil([&] { return !manager->failedOnServer().isEmpty(); }));
        const QList<FakeConnectionsManager::HandIn> in = manager->handIns();
        EXPECT_EQ(in[0].segment, once);
        EXPECT_EQ(in[0].filedata, QByteArray("body\r\n.\r\n"));
        EXPECT_EQ(manager->failedOnServer(), QList<SegmentPtr>({never}));
        EXPECT_EQ(server.bodyRequests("<once@test>"), 2);
        EXPECT_EQ(server.bodyRequests("<never@test>"), TCPSocket::kMaxFetchFailures);
        // Failures are counted per server token, so another server's counter for the same article
        // stays at 0.
        const int here = ServerIDRegistry::tokenFor(s->serverID());
        EXPECT_EQ(never->fetchFailures(here), TCPSocket::kMaxFetchFailures);
        EXPECT_EQ(never->fetchFailures(ServerIDRegistry::tokenFor("another server")), 0)
            << "the next server starts afresh";
    }
}

// A 436 on every BODY restarts the connection each time. The restarts stop once the article
// reaches kMaxFetchFailures on this server and is reported as failed there.
TEST_F(Connection, TransferFailuresRestartAndAreBounded)
{
    server.addRule(NntpRule::on("BODY").reply(436, "Transfer failed"));
    const SegmentPtr segment = manager->addArticle("<flaky@test>");
    manager->autoRestart = true;
    const NNTPServerObjectPtr s = slot();
    manager->openConnection(s);
    const QString restart = QStringLiteral("restart ") + s->serverID();
    ASSERT_TRUE(waitUntil(
        [&] {
            return !manager->failedOnServer().isEmpty() &&
                   manager->events().count(restart) >= TCPSocket::kMaxFetchFailures;
        },
        15000));
    EXPECT_EQ(manager->failedOnServer(), QList<SegmentPtr>({segment}));
    EXPECT_TRUE(manager->handIns().isEmpty());
    EXPECT_EQ(server.bodyRequests("<flaky@test>"), TCPSocket::kMaxFetchFailures);
    // Runs the event loop a little longer to show that no further restart follows after the limit
    // is reached.
    spinEventLoop(200);
    EXPECT_EQ(manager->events().count(restart), TCPSocket::kMaxFetchFailures);
}

// An idle connection picks up work added later when woken, even when the wake-up comes from
// another thread.
TEST_F(Connection, IdleConnectionIsWokenForNewWork)
{
    const NNTPServerObjectPtr s = slot();
    const TCPSocketPtr socket = manager->openConnection(s);
    ASSERT_TRUE(waitForStatus(socket, TCPSocket::Idle));
    article("<late@test>", "late\r\n");
    // From another thread, as a missing-article hand-over does it.
    std::thread([socket] { socket->newContentAvailable(); }).join();
    ASSERT_TRUE(waitForHandIns(1));
    EXPECT_EQ(manager->handIns()[0].filedata, QByteArray("late\r\n.\r\n"));
    // Two wake-ups at once still take one article at a time.
    article("<w1@test>", "1\r\n");
    article("<w2@test>", "2\r\n");
    ASSERT_TRUE(waitForStatus(socket, TCPSocket::Idle));
    // Two wake-ups in a row must not start two fetches at once: each article is handed in
    // separately and in order.
    socket->newContentAvailable();
    socket->newContentAvailable();
    ASSERT_TRUE(waitForHandIns(3));
    EXPECT_EQ(manager->handIns()[1].filedata, QByteArray("1\r\n.\r\n"));
    EXPECT_EQ(manager->handIns()[2].filedata, QByteArray("2\r\n.\r\n"));
    EXPECT_FALSE(manager->calledOnMainThread());
}

// A server dropping the line right after the greeting, with no work in hand, gives only the
// removal, with no error or restart event.
TEST_F(Connection, ServerClosingTheConnection)
{
    // Idle: the connection ends quietly.
    server.addRule(NntpRule::on(NntpRule::kGreeting).once().dropAfterReply());
    const NNTPServerObjectPtr s = slot();
    manager->openConnection(s);
    ASSERT_TRUE(waitForEvent(QStringLiteral("remove")));
    EXPECT_EQ(manager->events(), QStringList({"remove"}));

    // With an article in hand: it goes back and a fresh connection takes it.
    manager = std::make_unique<FakeConnectionsManager>();
    manager->autoRestart = true;
    // The body is cut after 30 bytes. The article is released, a restart follows, and the next
    // connection hands in the whole body.
    server.addRule(NntpRule::on("BODY").once().dropAfterBytes(30));
    const SegmentPtr segment = article("<cut@test>", QByteArray(200, 'z') + "\r\n");
    const NNTPServerObjectPtr t = slot();
    manager->openConnection(t);
    ASSERT_TRUE(waitForHandIns(1));
    EXPECT_EQ(manager->released(), QList<SegmentPtr>({segment}));
    EXPECT_EQ(manager->handIns()[0].filedata, NntpWireFormat::dotStuff(QByteArray(200, 'z') + "\r\n"));
    EXPECT_TRUE(manager->events().contains(QStringLiteral("restart ") + t->serverID()));
}

// Connecting to a stopped server's port fails. The manager hears the stream error text and then a
// restart request for the same server.
TEST_F(Connection, RefusedPortIsAStreamError)
{
    const quint16 port = server.port();
    server.stop();
    const NNTPServerObjectPtr s = manager->makeSlot(port);
    manager->openConnection(s);
    ASSERT_TRUE(waitForEvent(QStringLiteral("restart ")));
    // A fresh connection is asked for; the manager makes it wait.
    const QString text = QStringLiteral("StreamError (61): Possibly a wrong port number configured.");
    EXPECT_EQ(manager->events(), QStringList({"connectionError " + text, "restart " + s->serverID()}));
    EXPECT_TRUE(waitForResponse(s, text));
}

// Disconnecting an idle connection clears isStarted at once, and removal comes well before the
// default 20 s time-out.
TEST_F(Connection, DisconnectAndReset)
{
    const NNTPServerObjectPtr idle = slot();
    const TCPSocketPtr a = manager->openConnection(idle);
    ASSERT_TRUE(waitForStatus(a, TCPSocket::Idle));
    QElapsedTimer clock;
    clock.start();
    a->disconnect();
    EXPECT_FALSE(a->isStarted());
    // At once, not after the time-out (20 s by default).
    ASSERT_TRUE(waitForEvent(QStringLiteral("remove"), 15000));
    EXPECT_LT(clock.elapsed(), 10000) << "an idle connection ends at once";

    // A reset in the middle of a body gives the article back at once and asks
    // for a fresh connection.
    server.addRule(NntpRule::on("BODY").once().silentAfterBytes(25));
    const SegmentPtr segment = article("<slow@test>", QByteArray(100, 'q') + "\r\n");
    const NNTPServerObjectPtr busy = slot();
    const TCPSocketPtr b = manager->openConnection(busy);
    ASSERT_TRUE(waitForStatus(b, TCPSocket::ReceivingBody));
    // A reset releases the article back to Queued, asks for a fresh connection and counts no fetch
    // failure against the server.
    b->reset();
    ASSERT_TRUE(waitForEvent(QStringLiteral("restart "), 2000));
    EXPECT_EQ(manager->released(), QList<SegmentPtr>({segment}));
    EXPECT_EQ(segment->status(), ArticleStatus::Queued);
    EXPECT_EQ(segment->fetchFailures(ServerIDRegistry::tokenFor(busy->serverID())), 0)
        << "a reset is not the article's fault";
}

TEST_F(Connection, ACancelledJobIsGivenUpDuringItsBody)
{
    // The body arrives in three pieces, split after bytes 40 and 200, giving the test time to
    // cancel while the body is still coming in.
    server.addRule(NntpRule::on("BODY").withArgument("<cancel@test>").once().splitAt({40, 200}, 800));
    const SegmentPtr segment = article("<cancel@test>", QByteArray(300, 'c') + "\r\n");
    const NNTPServerObjectPtr s = slot();
    const TCPSocketPtr socket = manager->openConnection(s);
    ASSERT_TRUE(waitForStatus(socket, TCPSocket::ReceivingBody));
    const QueuePtr job = segment->queue();
    ASSERT_NE(job, nullptr);
    // Cancelling the job mid-body makes the connection restart, so the unread rest is not parsed
    // as the next reply. The article is released with no hand-in and no failure counted.
    job->setIsCancelled(true);
    // The rest of that body must not be taken for the next article's: the
    // connection starts afresh.
    ASSERT_TRUE(waitForEvent(QStringLiteral("restart ") + s->serverID()));
    EXPECT_EQ(manager->released(), QList<SegmentPtr>({segment}));
    EXPECT_TRUE(manager->handIns().isEmpty());
    EXPECT_EQ(segment->fetchFailures(ServerIDRegistry::tokenFor(s->serverID())), 0);
}

TEST_F(Connection, AGreetingWithBytesBeyondAsciiIsUnderstood)
{
    // A greeting with bytes above 0x7F must still be accepted: the login response follows and the
    // download proceeds.
    server.setGreeting(200, "Willkommen bei M\xfc" "ller News \xa9 2024");
    article("<hi@test>", "x\r\n");
    const NNTPServerObjectPtr s = slot();
    manager->openConnection(s);
    ASSERT_TRUE(waitForHandIns(1));
    EXPECT_EQ(manager->handIns()[0].filedata, QByteArray("x\r\n.\r\n"));
    EXPECT_TRUE(waitForResponse(s, QStringLiteral("Auth ok (is possibly logged in)")));
}
