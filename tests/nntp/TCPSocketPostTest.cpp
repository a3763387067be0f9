// Posting, the newsgroup list and TLS.

#include "ConnectionFixture.h"

#include "codec/Yenc.h"
#include "nntp/NNTPArticleBuilder.h"
#include "queue/model/StatusCodes.h"

#include <QRandomGenerator>

namespace {

// An upload job, its one file part and its segment, kept together so tests can adjust any of the
// three.
struct UploadJob
{
    QueuePtr job;
    QueuePtr part;
    SegmentPtr segment;
};

// Builds a one-segment upload job for alt.binaries.test; `filedata` is the encoded article body
// and `textBody` an optional text post, and an empty `filedata` with no text leaves nothing to
// post.
UploadJob uploadJob(const QString& mid, const QByteArray& filedata, const QString& textBody = QString())
{
    UploadJob u;
    u.job = Queue::create();
    u.job->setIsUploadObject(true);
    u.job->setPoster(QStringLiteral("Ann (ann@example.com)"));
    u.job->setGroups(QStringLiteral("alt.binaries.test"));
    u.job->setTitle(QStringLiteral("Upload"));
    u.job->setTextBody(textBody);
    u.part = Queue::create();
    u.part->setIsFilepart(true);
    u.part->setQueue(u.job);
    u.part->setFilename(QStringLiteral("data.bin"));
    u.part->setTotalSegments(1);
    u.segment = Segment::create();
    u.segment->setQueue(u.job);
    u.segment->setFilepart(u.part);
    u.segment->setSegnr(1);
    // The segment's mid becomes the Message-ID header, written inside angle brackets.
    u.segment->setMid(mid);
    // This filename, not the job's title, becomes the Subject header of a binary post.
    u.segment->setFilename(QStringLiteral("\"data.bin\" yEnc (1/1)"));
    u.segment->setFiledata(filedata);
    return u;
}

} // namespace

TEST_F(Connection, A100KilobyteFileArticleArrivesByteForByte)
{
    QByteArray raw(100 * 1024, '\0');
    // A fixed seed gives the same 100 KiB of bytes on every run.
    QRandomGenerator random(7);
    for (char& c : raw)
        c = char(random.bounded(256));
    YencPart part;
    part.bytes = raw.size();
    part.fileBytes = raw.size();
    part.filename = QStringLiteral("data.bin");
    // With the article size equal to the file size, the whole file fits in one yEnc segment.
    part.maxArticleSize = double(raw.size());
    const std::optional<YencEncoded> encoded = Yenc::encodeSegment(part, raw);
    ASSERT_TRUE(encoded);
    const UploadJob u = uploadJob(QStringLiteral("Part1of1.x.y@binorama"), encoded->body);
    manager->addSegment(u.segment);
    const NNTPServerObjectPtr s = slot();
    manager->openConnection(s, true);

    ASSERT_TRUE(waitForHandIns(1));
    EXPECT_EQ(manager->handIns()[0].segment, u.segment);
    ASSERT_EQ(server.postedArticles().size(), 1);
    // Headers come in the order Message-ID, From, Newsgroups, Subject, then a blank line, the
    // encoded body and the closing dot line.
    const QByteArray expected = "Message-ID: <Part1of1.x.y@binorama>\r\n"
                                "From: Ann (ann@example.com)\r\n"
                                "Newsgroups: alt.binaries.test\r\n"
                                "Subject: \"data.bin\" yEnc (1/1)\r\n"
                                "\r\n" +
                                encoded->body + ".\r\n";
    EXPECT_TRUE(server.postedArticles()[0].bytes == expected);
    // POST is the only command line the server records; the article's bytes are not taken as
    // commands.
    EXPECT_EQ(lines(), QList<QByteArray>({"POST"}));
    EXPECT_TRUE(waitForResponse(s, QStringLiteral("Uploading")));
    EXPECT_FALSE(manager->responses(s).contains(QStringLiteral("Downloading")));
}

TEST_F(Connection, ATextPostArrivesDotStuffedInItsCharset)
{
    // The text holds a line that is a lone dot and a line starting with a dot, so both must be
    // dot-stuffed to ".." and "..end".
    const UploadJob u =
        uploadJob(QStringLiteral("t@x"), QByteArray(), QStringLiteral("Caf\u00e9\r\n.\r\n.end"));
    u.job->setReferences(QStringLiteral("<orig@x>"));
    manager->addSegment(u.segment);
    manager->openConnection(slot(), true);
    ASSERT_TRUE(waitForHandIns(1));
    ASSERT_EQ(server.postedArticles().size(), 1);
    const QByteArray posted = server.postedArticles()[0].bytes;
    // The posted bytes must equal the article builder's output for the same fields and mid,
    // including the References header set above.
    EXPECT_TRUE(posted == NNTPArticleBuilder::textArticle({u.job->poster(), u.job->groups(), u.job->title(),
                                                           u.job->references(), u.job->textBody()},
                                                          u.segment->mid()));
    // Its Message-ID, made with the job, goes first: a post tried again is
    // the same article.
    EXPECT_TRUE(posted.startsWith("Message-ID: <t@x>\r\nFrom: ")) << posted.toStdString();
    // The é arrives as the single byte shown, not in UTF-8, and the dot lines arrive doubled.
    EXPECT_TRUE(posted.endsWith("\r\n\r\nCaf\xe9\r\n..\r\n..end\r\n.\r\n")) << posted.toStdString();
    // The server saw the whole text as the article: nothing after a lone "."
    // was taken for a command.
    EXPECT_EQ(lines(), QList<QByteArray>({"POST"}));
}

TEST_F(Connection, PostingRefusals)
{
    // Not allowed at all: the dialog, the article back, the connection ends.
    server.setPostingAllowed(false);
    UploadJob u = uploadJob(QStringLiteral("p@x"), "=ybegin\r\n");
    manager->addSegment(u.segment);
    manager->openConnection(slot(), true);
    ASSERT_TRUE(waitForEvent(QStringLiteral("remove")));
    // "Scripted" in the event is the entry's alias; the connection ends without any restart.
    EXPECT_EQ(manager->events(), QStringList({"postingDenied Scripted", "remove"}));
    EXPECT_EQ(manager->released(), QList<SegmentPtr>({u.segment}));

    // Nothing to post: the job says so and the connection restarts.
    manager = std::make_unique<FakeConnectionsManager>();
    server.setPostingAllowed(true);
    // No body and no text means nothing can be built, so the job is marked UploadError and nothing
    // is posted.
    UploadJob empty = uploadJob(QStringLiteral("e@x"), QByteArray());
    manager->addSegment(empty.segment);
    manager->openConnection(slot(), true);
    ASSERT_TRUE(waitForEvent(QStringLiteral("restart ")));
    EXPECT_EQ(empty.job->status(), UploadStatus::UploadError);
    EXPECT_TRUE(server.postedArticles().isEmpty());

    // 441 after the article: the job ends failed at once and the manager
    // hears the server's reply and the From text; the article is given up,
    // neither booked nor queued again (it would only be refused once more),
    // and the connection goes on. A second article of the ended job that is
    // refused too tells the manager nothing more.
    manager = std::make_unique<FakeConnectionsManager>();
    // Clears the earlier phases' records so the count of posted articles covers this phase only.
    server.clearRecords();
    server.addRule(NntpRule::on(NntpRule::kPostedArticle)
                       .reply(441, "Invalid syntax encountered in Subject header field body"));
    UploadJob refused = uploadJob(QStringLiteral("f@x"), "=ybegin\r\n");
    // The job starts as Uploading so the refusal can be seen to move it to PostingDenied.
    refused.job->setStatus(UploadStatus::Uploading);
    // A second segment of the same job, also refused, to show that the manager hears of the ended
    // job only once.
    const SegmentPtr second = Segment::create();
    second->setQueue(refused.job);
    second->setFilepart(refused.part);
    second->setSegnr(2);
    second->setMid(QStringLiteral("g@x"));
    second->setFilename(QStringLiteral("\"data.bin\" yEnc (2/2)"));
    second->setFiledata("=ybegin\r\n");
    manager->addSegment(refused.segment);
    manager->addSegment(second);
    const TCPSocketPtr socket = manager->openConnection(slot(), true);
    // Both articles reach the server on the same connection, and the connection returns to Idle
    // afterwards.
    ASSERT_TRUE(waitUntil([&] { return server.postedArticles().size() == 2; }));
    ASSERT_TRUE(waitForStatus(socket, TCPSocket::Idle));
    spinEventLoop(100);
    // One event for two refusals; its text is the reply code, the server's words and then the
    // poster after " :: ".
    EXPECT_EQ(manager->events(),
              QStringList({"postingRefused 441 Invalid syntax encountered in Subject header field body :: "
                           "Ann (ann@example.com)"}));
    EXPECT_TRUE(manager->released().isEmpty());
    EXPECT_EQ(manager->handInCount(), 0);
    // Both segments are cancelled and their data is dropped.
    for (const SegmentPtr& s : {refused.segment, second}) {
        EXPECT_EQ(s->status(), ArticleStatus::Cancelled);
        EXPECT_TRUE(s->filedata().isEmpty());
    }
    EXPECT_EQ(refused.job->status(), UploadStatus::PostingDenied);
}

// An article posted again with the Message-ID it went out with (its server
// never answered the first time, or the program ended before it was booked)
// that the server took the first time: refused as a duplicate, it is posted,
// handed in like an accepted one, and nothing is refused or asked. A first
// post refused in the same words (a content filter's "Duplicate content")
// is a refusal like any other, in the server's words.
TEST_F(Connection, ARefusalAsADuplicateCountsAsPostedOnlyForAnArticleThatWentOutBefore)
{
    // Only a duplicate refusal of an article that may have gone out before counts as posted; a
    // first post refused as a duplicate, or an earlier post refused for another reason, is a
    // refusal.
    const struct
    {
        bool wentOutBefore;
        QByteArray text;
        bool posted;
    } cases[] = {
        {true, "435 Duplicate", true},
        {true, "Duplicate article", true},
        {false, "435 Duplicate", false},
        {false, "437 Duplicate content", false},
        {true, "437 Rejected: too many crossposts", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + (c.wentOutBefore ? " (sent before)" : " (first post)"));
        manager = std::make_unique<FakeConnectionsManager>();
        server.clearRecords();
        // `once()` refuses only the first posted article, which is the one under test.
        server.addRule(NntpRule::on(NntpRule::kPostedArticle).once().reply(441, c.text));
        UploadJob again = uploadJob(QStringLiteral("again@x"), "=ybegin\r\n");
        again.job->setStatus(UploadStatus::Uploading);
        // Marks whether an earlier try may have reached the server.
        again.segment->setMayHaveGoneOut(c.wentOutBefore);
        manager->addSegment(again.segment);
        const TCPSocketPtr socket = manager->openConnection(slot(), true);
        ASSERT_TRUE(waitUntil([&] { return server.postedArticles().size() == 1; }));
        ASSERT_TRUE(waitForStatus(socket, TCPSocket::Idle));
        spinEventLoop(50);
        EXPECT_TRUE(manager->released().isEmpty());
        // Sent now: a try after this one may meet the copy the server holds.
        EXPECT_TRUE(again.segment->mayHaveGoneOut());
        if (c.posted) {
            ASSERT_EQ(manager->handInCount(), 1);
            EXPECT_EQ(manager->handIns()[0].segment, again.segment);
            EXPECT_TRUE(manager->events().isEmpty()) << manager->events().join(", ").toStdString();
            EXPECT_EQ(again.job->status(), UploadStatus::Uploading);
            EXPECT_NE(again.segment->status(), ArticleStatus::Cancelled);
        } else {
            EXPECT_EQ(manager->handInCount(), 0);
            // A refusal reports the server's text in full, after 441 and before the poster.
            EXPECT_EQ(manager->events(), QStringList({QStringLiteral("postingRefused 441 ") +
                                                      QString::fromLatin1(c.text) +
                                                      QStringLiteral(" :: Ann (ann@example.com)")}));
            EXPECT_EQ(again.job->status(), UploadStatus::PostingDenied);
            EXPECT_EQ(again.segment->status(), ArticleStatus::Cancelled);
        }
    }
}

TEST(PostingRefusal, OnlyARefusalNamingTheArticleADuplicateCountsAsPosted)
{
    // The cases show the match ignoring case and accepting a following message-id, while
    // "Duplicate" followed by a header name or field is not a duplicate article.
    const struct
    {
        const char* text;
        bool duplicate;
    } cases[] = {
        {"435 Duplicate", true},
        {"Duplicate article", true},
        {"duplicate message-id <a@b>", true},
        {"Duplicate \"Subject\" header", false},
        {"Duplicate header field: From", false},
        {"Posting failed", false},
        {"'From' Header not in Internet Syntax. E1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCPSocket::refusesAsDuplicate(QString::fromLatin1(c.text)), c.duplicate) << c.text;
}

TEST_F(Connection, NewsgroupListAndAnEmptyOneComplete)
{
    server.addGroup("alt.test", 200, 101, 'y');
    server.addGroup("a.b", 5, 5, 'n');
    const auto listJob = [this] {
        QueuePtr job = Queue::create();
        job->setIsNewsgroupsRequest(true);
        SegmentPtr segment = Segment::create();
        segment->setQueue(job);
        segment->setMid(QStringLiteral("newsgroups"));
        manager->addSegment(segment);
        return std::pair{job, segment};
    };
    const auto [job, segment] = listJob();
    manager->openConnection(slot());
    ASSERT_TRUE(waitForHandIns(1));
    EXPECT_EQ(manager->handIns()[0].segment, segment);
    // Handed-in data is the list lines and the closing dot line, without the 215 status line.
    EXPECT_EQ(manager->handIns()[0].filedata, QByteArray("alt.test 200 101 y\r\na.b 5 5 n\r\n.\r\n"));
    EXPECT_EQ(lines(), QList<QByteArray>({"LIST"}));

    manager = std::make_unique<FakeConnectionsManager>();
    // A list with no groups hands in only the closing dot line and still completes.
    server.addRule(NntpRule::on("LIST").replyRaw("215 list follows\r\n.\r\n"));
    const auto [emptyJob, emptySegment] = listJob();
    manager->openConnection(slot());
    ASSERT_TRUE(waitForHandIns(1));
    EXPECT_EQ(manager->handIns()[0].segment, emptySegment);
    EXPECT_EQ(manager->handIns()[0].filedata, QByteArray(".\r\n"));
}

TEST_F(Connection, TlsLoginAgainstTheTestAuthority)
{
    ScriptedNntpServer tls;
    ASSERT_TRUE(tls.startTls());
    tls.setRequireAuth(true);
    tls.addAccount("u", "p");
    tls.addArticle("<tls@test>", "secret body\r\n");
    manager->addArticle("<tls@test>");
    // The test authority verifies the server, so the login and then BODY go over TLS.
    NntpTlsConfiguration::addCaCertificates({TestCertificates::shared().caCertificate()});
    const NNTPServerObjectPtr s = manager->makeSlot(tls.port(), true);
    s->setRequiresLogin(true);
    s->setUsername(QStringLiteral("u"));
    s->setPassword(QStringLiteral("p"));
    manager->openConnection(s);
    ASSERT_TRUE(waitForHandIns(1));
    EXPECT_EQ(manager->handIns()[0].filedata, QByteArray("secret body\r\n.\r\n"));
    EXPECT_EQ(tls.commandLines(),
              QList<QByteArray>({"AUTHINFO USER u", "AUTHINFO PASS p", "BODY <tls@test>"}));
}

TEST_F(Connection, ACertificateTheUserTrustedForTheServerIsUsed)
{
    TestCertificates own;
    ASSERT_TRUE(own.isValid());
    ScriptedNntpServer tls;
    ASSERT_TRUE(tls.startTls(own));
    tls.addArticle("<trusted@test>", "trusted body\r\n");
    manager->addArticle("<trusted@test>");
    const NNTPServerObjectPtr s = manager->makeSlot(tls.port(), true);
    s->setRequiresLogin(false);
    // Trusting this exact certificate for the entry's serverID lets the connection pass without
    // any authority being added.
    NntpTlsConfiguration::trustCertificate(s->serverID(), own.serverCertificate());
    manager->openConnection(s);
    ASSERT_TRUE(waitForHandIns(1));
    EXPECT_EQ(manager->handIns()[0].filedata, QByteArray("trusted body\r\n.\r\n"));
    // Forgets the trust so later tests do not inherit it.
    NntpTlsConfiguration::forgetTrustedCertificate(s->serverID());
}

TEST_F(Connection, AnUntrustedCertificateIsRefusedBeforeTheLogin)
{
    // The server's certificate comes from an authority nobody added.
    TestCertificates other;
    ASSERT_TRUE(other.isValid());
    ScriptedNntpServer tls;
    ASSERT_TRUE(tls.startTls(other));
    tls.addAccount("u", "p");
    // The added authority is not the one that signed this server's certificate, so adding it does
    // not help.
    NntpTlsConfiguration::addCaCertificates({TestCertificates::shared().caCertificate()});
    manager->addArticle("<x@test>");
    const NNTPServerObjectPtr s = manager->makeSlot(tls.port(), true);
    s->setRequiresLogin(true);
    s->setUsername(QStringLiteral("u"));
    s->setPassword(QStringLiteral("p"));
    manager->openConnection(s);
    ASSERT_TRUE(waitForEvent(QStringLiteral("restart ")));
    const QStringList events = manager->events();
    // Two events: the connection error and then the restart.
    ASSERT_EQ(events.size(), 2) << events.join(u'|').toStdString();
    EXPECT_TRUE(events[0].startsWith(
        QStringLiteral("connectionError StreamError (13): Certificate verification failed: ")))
        << events[0].toStdString();
    // Verification fails before any command, so no username or password was sent.
    EXPECT_TRUE(tls.commandLines().isEmpty()) << "no password reached the server";
    bool described = false;
    for (const QString& row : manager->responses(s))
        described = described ||
                    row.startsWith(QStringLiteral("StreamError (13): Certificate verification failed: "));
    EXPECT_TRUE(described) << manager->responses(s).join(QLatin1Char('|')).toStdString();
}
