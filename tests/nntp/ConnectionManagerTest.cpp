// The connection manager against scripted servers: how many connections it
// opens where, and where an article that a server lacks goes next.

#include "ConnectionManagerHarness.h"

#include "codec/DeYenc.h"
#include "core/Logger.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/model/StatusCodes.h"

#include "support/ArticleFixtures.h"
#include "support/JobStateChecking.h"
#include "support/LogFileReader.h"

#include <QCoreApplication>
#include <QSet>
#include <QSignalSpy>

namespace {

// A, B and C have 5, 10 and 2 slots, so connectAll creates 17 sockets in server list order: five
// for A, then ten for B, then two for C. This happens even though the job has a single article,
// and one BODY request across the three servers covers it.
TEST_F(ConnectionManager, OpensOneConnectionPerFreeSlotInListOrder)
{
    Server& a = addServer("A", 5);
    Server& b = addServer("B", 10);
    Server& c = addServer("C", 2);
    const QueuePtr job = queueJob("job", 1, 1);
    serve(job, {&a, &b, &c});
    // What the connections page observes.
    QSignalSpy opened(manager.get(), &ConnectionsController::openConnectionsNrChanged);
    QSignalSpy inUse(manager.get(), &ConnectionsController::serversInUseNrChanged);

    manager->connectAll();
    QStringList expected;
    // The expected list is built from alias and count pairs: five "A", ten "B" and two "C", 17
    // entries in the order socketAliases() must report.
    for (const auto& [alias, n] : {std::pair{"A", 5}, std::pair{"B", 10}, std::pair{"C", 2}})
        for (int i = 0; i < n; ++i)
            expected.append(alias);
    EXPECT_EQ(socketAliases(), expected);
    // The open count is polled rather than read at once. Only its final value of 17 is checked,
    // both here and as the last signal the spy recorded.
    EXPECT_TRUE(waitUntil([&] { return manager->openConnectionsNr() == 17; }));
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.last().first().toLongLong(), 17);
    // The last value of each spy is what the connections page shows at rest: 17 open connections
    // and 3 servers in use.
    ASSERT_FALSE(inUse.isEmpty());
    EXPECT_EQ(inUse.last().first().toLongLong(), 3);
    // Each scripted server counts the connections it accepted. This confirms that the 5, 10 and 2
    // split reached the servers, not only the manager's socket array.
    EXPECT_TRUE(waitUntil([&] {
        return a.nntp->connectionsOpened() == 5 && b.nntp->connectionsOpened() == 10 &&
               c.nntp->connectionsOpened() == 2;
    }));
    EXPECT_TRUE(waitForBooked(job));
    // With one article in the job, the three servers together answer exactly one BODY request.
    EXPECT_EQ(bodies(a).size() + bodies(b).size() + bodies(c).size(), 1);

    // No free slot is left: asking again opens nothing more.
    manager->connectAll();
    // Still 17 sockets and 3 servers after the second connectAll. Every slot is already taken, so
    // it adds nothing.
    EXPECT_EQ(manager->socketArray().size(), 17);
    EXPECT_EQ(manager->serversInUseNr(), 3);
}

// Three states each keep connectAll from opening any socket. They are an empty queue, a queue
// whose only job is paused, and manual-connect mode, checked in that order on the same server.
TEST_F(ConnectionManager, NothingOpensWithoutAJobToServe)
{
    addServer("A", 3);
    manager->connectAll();
    EXPECT_TRUE(manager->socketArray().isEmpty()) << "empty queue";
    const QueuePtr job = queueJob("job", 1, 1);
    job->setIsPaused(true);
    manager->connectAll();
    EXPECT_TRUE(manager->socketArray().isEmpty()) << "every job paused";
    // Manual mode is switched on before the job is resumed. The third check therefore sees a
    // runnable job, and only the mode can be what blocks the connection.
    manager->toggleManuallyConnect();
    job->setIsPaused(false);
    manager->connectAll();
    EXPECT_TRUE(manager->socketArray().isEmpty()) << "manual mode";
}

// With no server configured, connectAll changes the status of waiting jobs instead of connecting.
// A queued download becomes NoNewsServersConfigured and a queued upload becomes
// NoServersAvailable, while a finished job keeps its status.
TEST_F(ConnectionManager, WithoutAnyServerWaitingJobsPause)
{
    const QueuePtr download = queueJob("download", 1, 1);
    const QueuePtr upload = queueJob("upload", 1, 1);
    upload->setIsUploadObject(true);
    placeJobAt(upload, UploadStatus::Queued);
    const QueuePtr finished = queueJob("finished", 1, 1);
    placeJobAt(finished, JobStatus::Finished);
    manager->connectAll();
    EXPECT_EQ(download->status(), JobStatus::NoNewsServersConfigured);
    EXPECT_EQ(upload->status(), UploadStatus::NoServersAvailable);
    EXPECT_EQ(finished->status(), JobStatus::Finished);
}

// A list made only of backup servers is served like a normal one. Both of C's slots connect and
// fetch all four articles (two files of two), and the job records no full-download backup server.
TEST_F(ConnectionManager, OnlyBackupServersServeLikeNormalOnes)
{
    Server& c = addServer("C", 2, true);
    const QueuePtr job = queueJob("job", 2, 2);
    serve(job, {&c});
    manager->connectAll();
    EXPECT_TRUE(manager->onlyBackupServersConfigured());
    EXPECT_EQ(socketAliases(), QStringList({"C", "C"}));
    ASSERT_TRUE(waitForBooked(job));
    EXPECT_EQ(bodies(c).size(), 4);
    EXPECT_TRUE(job->fullDownloadBackupServers().isEmpty());
}

// A second job for the same server reuses the one idle socket. openConnections(1) wakes it instead
// of adding another, so the array stays at one socket and A sees one connection in all.
TEST_F(ConnectionManager, AnIdleConnectionIsWokenInsteadOfOpeningAnother)
{
    Server& a = addServer("A", 3);
    const QueuePtr first = queueJob("first", 1, 1);
    serve(first, {&a});
    manager->openConnections(1, a.entry->serverID());
    ASSERT_TRUE(waitForBooked(first));
    // The second job is queued only once the first socket reports Idle. That is the state this
    // test needs the manager to reuse.
    ASSERT_TRUE(waitUntil([&] { return manager->socketArray().first()->status() == TCPSocket::Idle; }));

    const QueuePtr second = queueJob("second", 1, 2);
    serve(second, {&a});
    manager->openConnections(1, a.entry->serverID());
    EXPECT_TRUE(waitForBooked(second));
    EXPECT_EQ(manager->socketArray().size(), 1);
    EXPECT_EQ(a.nntp->connectionsOpened(), 1);
}

// resetConnections is given a row number that matches no socket, -12345. It still opens one
// connection, on the first server in list order.
TEST_F(ConnectionManager, ResettingARowWithoutConnectionOpensOneOnTheFirstServer)
{
    Server& a = addServer("A", 2);
    Server& b = addServer("B", 2);
    const QueuePtr job = queueJob("job", 1, 1);
    serve(job, {&a, &b});
    manager->resetConnections({-12345});
    EXPECT_EQ(socketAliases(), QStringList({"A"}));
    EXPECT_TRUE(waitForBooked(job));
}

TEST_F(ConnectionManager, AnArticleMissingOnOneServerComesFromTheNextOnly)
{
    // A has one slot and is made to answer 430 for one article. B and the backup C both hold that
    // article, but B holds nothing else of the job.
    Server& a = addServer("A", 1);
    Server& b = addServer("B", 1);
    Server& c = addServer("C", 1, true);
    const QueuePtr job = queueJob("job", 2, 2);
    serve(job, {&a});
    const SegmentPtr missing = article(job, 1, 2);
    b.nntp->addArticle(missing->midBytes(), "only on B\r\n");
    c.nntp->addArticle(missing->midBytes(), "also on C\r\n");
    // A answers 430 for it.
    a.nntp->addRule(NntpRule::on("BODY").withArgument(missing->midBytes()).reply(430, "No such article"));

    // Only A is connected at first. Any connection to B comes from the manager reacting to A's
    // 430.
    manager->openConnections(1, a.entry->serverID());
    ASSERT_TRUE(waitForBooked(job));
    // Once connected for the miss, B may also take an article of the job
    // that A has not started yet: B lacks it, so A is asked for it after B.
    // Whatever the timing, A is asked for each article once, B for none
    // twice, and the backup for none at all.
    const QList<QByteArray> askedOfA = bodies(a);
    const QList<QByteArray> askedOfB = bodies(b);
    // Both request lists go into every failure message, because which articles B tried depends on
    // timing.
    const std::string asked =
        "A: " + askedOfA.join(' ').toStdString() + "\nB: " + askedOfB.join(' ').toStdString();
    EXPECT_EQ(askedOfA.size(), 4) << asked;
    // Four requests with four distinct message IDs show that A was asked for each of the job's
    // four articles exactly once, including the one it lacks.
    EXPECT_EQ(QSet<QByteArray>(askedOfA.begin(), askedOfA.end()).size(), 4) << asked;
    EXPECT_TRUE(askedOfA.contains(missing->midBytes())) << asked;
    EXPECT_TRUE(askedOfB.contains(missing->midBytes())) << asked;
    // A set as large as the list means B was never asked for the same article twice.
    EXPECT_EQ(QSet<QByteArray>(askedOfB.begin(), askedOfB.end()).size(), askedOfB.size()) << asked;
    EXPECT_TRUE(bodies(c).isEmpty());
    EXPECT_EQ(missing->status(), ArticleStatus::Downloaded);
    // After the article is downloaded from B, its used-server list holds A alone. The job ends
    // complete, and C received no request.
    EXPECT_EQ(missing->usedServerIDs(), QStringList({a.entry->serverID()}));
    EXPECT_FALSE(job->isIncomplete());
}

TEST_F(ConnectionManager, AnArticleMissingOnEveryNormalServerComesFromTheBackupAlone)
{
    // Both normal servers answer 430 for article 2 of file 2, and the backup C has two slots.
    Server& a = addServer("A", 1);
    Server& b = addServer("B", 1);
    Server& c = addServer("C", 2, true);
    const QueuePtr job = queueJob("job", 2, 3);
    serve(job, {&a, &b, &c});
    const SegmentPtr missing = article(job, 2, 2);
    for (Server* s : {&a, &b})
        s->nntp->addRule(
            NntpRule::on("BODY").withArgument(missing->midBytes()).reply(430, "No such article"));

    manager->connectAll();
    ASSERT_TRUE(waitForBooked(job));
    // C gets that one request and nothing else, over a single connection. The article itself is
    // flagged backup-only, while the job's part and full backup lists stay empty.
    EXPECT_EQ(bodies(c), QList<QByteArray>({missing->midBytes()}));
    EXPECT_EQ(c.nntp->connectionsOpened(), 1);
    EXPECT_EQ(missing->status(), ArticleStatus::Downloaded);
    EXPECT_TRUE(missing->backupServerOnly());
    EXPECT_TRUE(job->partDownloadBackupServers().isEmpty());
    EXPECT_TRUE(job->fullDownloadBackupServers().isEmpty());
    // Two files of three articles make 6 requests across A and B, each article asked once. The
    // missing one is asked a second time, of the other normal server, which gives 7.
    EXPECT_EQ(bodies(a).size() + bodies(b).size(), 6 + 1);
}

TEST_F(ConnectionManager, AOneFileJobWhoseFirstArticleIsMissingComesWhollyFromTheBackup)
{
    // A holds articles 2 to 4 of the one-file job, but not article 1. The backup C holds all four.
    Server& a = addServer("A", 1);
    Server& c = addServer("C", 1, true);
    const QueuePtr job = queueJob("job", 1, 4);
    serve(job, {&c});
    for (int n = 2; n <= 4; ++n)
        a.nntp->addArticle(article(job, 1, n)->midBytes(), "on A\r\n");

    manager->connectAll();
    ASSERT_TRUE(waitForBooked(job));
    // A miss on the first article of a one-file job puts A on the job's skip list and makes C its
    // full-download backup server. A is therefore asked only for article 1, and C serves all four.
    EXPECT_EQ(job->serversToSkip(), QStringList({a.entry->serverID()}));
    EXPECT_EQ(job->fullDownloadBackupServers(), QStringList({c.entry->serverID()}));
    EXPECT_EQ(bodies(a), QList<QByteArray>({article(job, 1, 1)->midBytes()}));
    EXPECT_EQ(bodies(c).size(), 4);
    EXPECT_FALSE(job->isIncomplete());
}

TEST_F(ConnectionManager, AForcedJobStillTriesTheOtherServersOnAMiss)
{
    // The job is forced and already skips B. Yet when A answers 430 for article 1, B is asked for
    // it and supplies it, and the skip list still names only B.
    Server& a = addServer("A", 1);
    Server& b = addServer("B", 1);
    const QueuePtr job = queueJob("job", 1, 2);
    job->setForceDownload(true);
    job->setServersToSkip({b.entry->serverID()});
    serve(job, {&a, &b});
    const SegmentPtr missing = article(job, 1, 1);
    a.nntp->addRule(NntpRule::on("BODY").withArgument(missing->midBytes()).reply(430, "No such article"));

    manager->openConnections(1, a.entry->serverID());
    ASSERT_TRUE(waitForBooked(job));
    EXPECT_EQ(missing->status(), ArticleStatus::Downloaded);
    EXPECT_EQ(bodies(b), QList<QByteArray>({missing->midBytes()}));
    EXPECT_FALSE(job->isIncomplete());
    EXPECT_EQ(job->serversToSkip(), QStringList({b.entry->serverID()}));
}

// A yEnc article whose data fails its "pcrc32=" counts as missing on the
// server that sent it: the next normal server, then a backup, are asked.
// When none has a good copy, the data is kept as received and counted.
struct CrcCheckedArticle : ConnectionManager
{
    // Builds one yEnc part and a copy with one changed byte. A and B hold the damaged copy, and C
    // holds the good or the damaged one according to the flag.
    void run(bool backupHasGoodCopy)
    {
        const QByteArray data = "twenty bytes of data";
        ArticleFixtures::YencPart yenc;
        yenc.name = "f.bin";
        yenc.part = 1;
        yenc.fileSize = data.size();
        const QByteArray good = ArticleFixtures::yencBody(data, yenc).chopped(3); // without the "." line
        QByteArray damaged = good;
        // The byte changed is the first of the line after the one holding "=ypart". The header
        // lines stay intact while the data no longer matches its checksum.
        const qsizetype at = damaged.indexOf("\r\n", damaged.indexOf("=ypart")) + 2;
        damaged[at] = char(damaged[at] + 1);
        // Guards the fixture: without a checksum mismatch the rest of the test would prove
        // nothing. The terminating ".\r\n" is appended back for the check.
        ASSERT_EQ(DeYenc::checkArticle(damaged + ".\r\n"), DeYenc::ArticleCheck::Mismatch);

        Server& a = addServer("A", 1);
        Server& b = addServer("B", 1);
        Server& c = addServer("C", 1, true);
        const QueuePtr job = queueJob("job", 2, 2);
        serve(job, {&a, &b, &c});
        const SegmentPtr checked = article(job, 1, 1);
        a.nntp->addArticle(checked->midBytes(), damaged);
        b.nntp->addArticle(checked->midBytes(), damaged);
        c.nntp->addArticle(checked->midBytes(), backupHasGoodCopy ? good : damaged);

        // Only A is connected at first. B and then C are reached only through the failed checks.
        manager->openConnections(1, a.entry->serverID());
        ASSERT_TRUE(waitForBooked(job));
        // Each of the three servers is asked exactly once for the checked article, whether or not
        // C's copy is good.
        for (const Server* s : {&a, &b, &c})
            EXPECT_EQ(s->nntp->bodyRequests(checked->midBytes()), 1) << s->entry->alias().toStdString();
        EXPECT_EQ(checked->status(), ArticleStatus::Downloaded);
        // The used-server list names A then B, plus C when its copy is damaged too. The
        // failed-check counter is 1 only in that case, and either way the article counts as
        // downloaded and the job as complete.
        QStringList tried = {a.entry->serverID(), b.entry->serverID()};
        if (!backupHasGoodCopy) tried.append(c.entry->serverID());
        EXPECT_EQ(checked->usedServerIDs(), tried);
        EXPECT_EQ(job->articlesFailedCheck(), backupHasGoodCopy ? 0 : 1);
        EXPECT_FALSE(job->isIncomplete());
    }
};

// C holds a good copy, so the article comes from C and no failed check is counted.
TEST_F(CrcCheckedArticle, ComesFromTheNextServerAndThenTheBackup)
{
    run(true);
}

// All three copies are damaged, so the one received from C is kept and counted once.
TEST_F(CrcCheckedArticle, WithoutAGoodCopyAnywhereIsKeptAndCounted)
{
    run(false);
}

TEST_F(ConnectionManager, AJobNoServerHasEndsMissing)
{
    // A is added but the job is not given to it, so A's connection finds article 1 missing.
    addServer("A", 1);
    const QueuePtr job = queueJob("job", 1, 3);
    manager->connectAll();
    // The job is marked missing first, then the article is booked missing,
    // both on the connection's thread.
    ASSERT_TRUE(waitUntil([&] {
        return job->status() == JobStatus::PausedPossiblyIncomplete &&
               article(job, 1, 1)->status() == ArticleStatus::Missing;
    }));
    EXPECT_TRUE(waitUntil([&] { return job->isIncomplete(); }));
    EXPECT_TRUE(job->isMissing());
    // Nothing more is handed out of it.
    spinEventLoop(200);
    EXPECT_EQ(article(job, 1, 2)->status(), ArticleStatus::Queued);
}

// A connection may give up on an article before the main thread has handled
// the job's queueing (a busy machine, a connection already open): the
// queueing's reset of the job's flags, late, leaves it incomplete.
TEST_F(ConnectionManager, AnArticleGivenUpBeforeTheQueueingIsHandledLeavesTheJobIncomplete)
{
    addServer("A", 1);
    const QueuePtr job = queueJob("job", 1, 3);
    // Called straight from the test thread before any posted event runs, so the booking lands
    // ahead of the queueing. sendPostedEvents then delivers the late queueing.
    manager->segmentNotFoundAndNoServersLeft(article(job, 1, 1));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(article(job, 1, 1)->status(), ArticleStatus::Missing);
    EXPECT_EQ(job->totalMissingArticles(), 1);
    EXPECT_TRUE(job->isIncomplete());
    // The comment field still reads the queueing text, so the queueing ran after the booking. Yet
    // the missing count of 1 and the incomplete flag survived it.
    EXPECT_EQ(job->commentTextField(), "Queued for downloading") << "the queueing was handled after the booking";
}

TEST_F(ConnectionManager, AnArticleNoServerHasIsBookedMissingAndTheJobGoesOn)
{
    // One article in six is missing on the only server. It is booked Missing after a single
    // request, and the job is incomplete but not missing.
    Server& a = addServer("A", 2);
    const QueuePtr job = queueJob("job", 2, 3);
    serve(job, {&a});
    const SegmentPtr missing = article(job, 2, 1);
    a.nntp->addRule(NntpRule::on("BODY").withArgument(missing->midBytes()).reply(430, "No such article"));

    manager->connectAll();
    ASSERT_TRUE(waitForBooked(job));
    EXPECT_EQ(missing->status(), ArticleStatus::Missing);
    EXPECT_TRUE(job->isIncomplete());
    EXPECT_FALSE(job->isMissing());
    EXPECT_EQ(job->totalMissingArticles(), 1);
    EXPECT_EQ(a.nntp->bodyRequests(missing->midBytes()), 1);
    // The job goes on past the missing article to saving, so one missing article does not stop the
    // download.
    EXPECT_TRUE(waitUntil([&] { return job->status() == JobStatus::SavingToDisk; }));
}

// ---------------------------------------------------------------------------
// Failures and list changes

TEST_F(ConnectionManager, TwoSimultaneousLoginFailuresShowOneAlert)
{
    Server& a = addServer("A", 2);
    // A accepts only user and right, while the entry offers "wrong" on two slots. The local arrays
    // are rebuilt after the entry's login fields change.
    a.nntp->setRequireAuth(true);
    a.nntp->addAccount("user", "right");
    a.entry->setRequiresLogin(true);
    a.entry->setUsername("user");
    a.entry->setPassword("wrong");
    list.buildLocalArrays();
    queueJob("job", 1, 2);

    manager->connectAll();
    ASSERT_EQ(manager->socketArray().size(), 2);
    // The test waits until both sockets are gone and a dialog was asked. The extra 100 ms gives a
    // second alert time to appear, so a single title shows the two failures led to one alert.
    ASSERT_TRUE(waitUntil([&] { return manager->socketArray().isEmpty() && !dialogs.asked().isEmpty(); }));
    spinEventLoop(100);
    EXPECT_EQ(dialogs.askedTitles(), QStringList({"Auth failed"}));
    EXPECT_EQ(dialogs.asked().first().info, "Incorrect username and/or password for A");
    // The failure marks the entry authFailed, which leaves no normal active server, and every slot
    // row shows the same 481 text.
    EXPECT_TRUE(a.entry->authFailed());
    EXPECT_FALSE(manager->checkForNormalActiveNNTPServers());
    for (const NNTPServerObjectPtr& slot : list.normalServersArray())
        EXPECT_EQ(slot->uiConnectionObject()->lastresponse(),
                  "Auth failed. Incorrect username and/or password. (Error: [481] Authentication failed)");
}

TEST_F(ConnectionManager, AFailedUploadLoginLeavesDownloadsOfTheServerRunning)
{
    Server& a = addServer("A", 2);
    // The upload endpoint is a separate scripted server that rejects the entry's upload password,
    // while downloads still go to A.
    ScriptedNntpServer upload;
    ASSERT_TRUE(upload.start());
    upload.setRequireAuth(true);
    upload.addAccount("poster", "right");
    a.entry->setUploadIsDownloadServer(false);
    a.entry->setUpAddress("127.0.0.1");
    a.entry->setUpPort(upload.port());
    a.entry->setUpRequiresLogin(true);
    a.entry->setUpUsername("poster");
    a.entry->setUpPassword("wrong");
    list.buildLocalArrays();

    // The post is built by hand: one article per part, a text body, queued status and its file
    // part queued for upload. It is then connected by its upload server ID alone.
    const QueuePtr post = DownloadJobBuilder("post").articlesPerPart(1).build();
    post->setIsUploadObject(true);
    post->setServerID(a.entry->upServerID());
    post->setTextBody("hello");
    post->setStatus(UploadStatus::Queued);
    post->fileparts()[0]->setStatus(FilePartStatus::QueuedForUpload);
    ASSERT_TRUE(qc.addNZBRootObjectToQueue(post));
    manager->connectServerID(a.entry->upServerID());
    ASSERT_TRUE(waitUntil([&] { return !dialogs.asked().isEmpty() && manager->socketArray().isEmpty(); }));
    EXPECT_EQ(dialogs.askedTitles(), QStringList({"Auth failed"}));
    // The failed upload login raises one alert and lists the upload ID among failed endpoints, but
    // leaves the entry's authFailed false. Downloads from A therefore still fetch both articles,
    // and nothing is posted.
    EXPECT_FALSE(a.entry->authFailed());
    EXPECT_EQ(manager->failedUploadEndpoints(), QStringList({a.entry->upServerID()}));

    const QueuePtr job = queueJob("job", 1, 2);
    serve(job, {&a});
    manager->connectAll();
    EXPECT_TRUE(waitForBooked(job));
    EXPECT_EQ(bodies(a).size(), 2);
    EXPECT_TRUE(upload.postedArticles().isEmpty());
}

TEST_F(ConnectionManager, EveryDeniedPostingEndsItsJobWithOneAlertPerServer)
{
    Server& a = addServer("A", 1);
    const NNTPServerObjectPtr slot = list.normalServersArray().first();
    const QueuePtr first = queueJob("first", 1, 1);
    const QueuePtr second = queueJob("second", 1, 1);
    for (const QueuePtr& post : {first, second}) {
        post->setIsUploadObject(true);
        placeJobAt(post, UploadStatus::Uploading);
    }
    // Two uploads are denied on the same slot. Both end PostingDenied and the entry is flagged,
    // but only one dialog is raised.
    manager->postingDeniedForNNTPServer(slot, first);
    manager->postingDeniedForNNTPServer(slot, second);
    EXPECT_EQ(first->status(), UploadStatus::PostingDenied);
    EXPECT_EQ(second->status(), UploadStatus::PostingDenied);
    EXPECT_TRUE(a.entry->postingDenied());
    ASSERT_TRUE(waitUntil([&] { return !dialogs.asked().isEmpty(); }));
    // The 50 ms more lets a second alert show up if one were raised.
    spinEventLoop(50);
    EXPECT_EQ(dialogs.askedTitles(), QStringList({"Posting denied"}));
}

// An upload has one server: an article it never takes (it answered the POST,
// then nothing, every try) ends the upload at its own error with the reason
// on its row and one line in the log, never as a download missing articles.
// The articles wait again as not posted; the other connections' give-ups
// add nothing.
TEST_F(ConnectionManager, AnArticleTheUploadServerNeverTakesEndsTheUploadAtItsError)
{
    addServer("A", 1);
    const NNTPServerObjectPtr slot = list.normalServersArray().first();
    const QueuePtr post = queueJob("post", 1, 2);
    post->setIsNZB(false);
    post->setIsUploadObject(true);
    placeJobAt(post, UploadStatus::Uploading);
    const QString reason = "no response from server after talking to server (20 sec)";
    // Both articles fail on the only slot with the same reason. Afterwards the upload is at
    // UploadError and both articles are back to Queued.
    for (int n : {1, 2}) {
        article(post, 1, n)->setStatus(ArticleStatus::Uploading);
        manager->articleFailedOnServer(article(post, 1, n), slot, reason);
    }
    EXPECT_EQ(post->status(), UploadStatus::UploadError);
    for (int n : {1, 2})
        EXPECT_EQ(article(post, 1, n)->status(), ArticleStatus::Queued);
    const QString why = "A never answered for an article it was sent: " + reason;
    // The row comment is polled, and it must carry the server alias and the reason inside the
    // upload error text.
    ASSERT_TRUE(waitUntil([&] { return post->commentTextField() == "Error while uploading (" + why + ")"; }))
        << post->commentTextField().toStdString();
    // The connection manager's booking of a job no server has leaves it.
    manager->markQueueAsIncomplete(post, slot, reason);
    spinEventLoop(50);
    EXPECT_EQ(post->status(), UploadStatus::UploadError);
    EXPECT_FALSE(post->isMissing());
    EXPECT_FALSE(post->isIncomplete());
    // In the status history PausedPossiblyIncomplete never appears, and from Uploading onward only
    // UploadError follows.
    const QList<qint64> statuses = qc.statusesOf("post");
    EXPECT_FALSE(statuses.contains(JobStatus::PausedPossiblyIncomplete));
    EXPECT_EQ(statuses.mid(statuses.indexOf(UploadStatus::Uploading)),
              QList<qint64>({UploadStatus::Uploading, UploadStatus::UploadError}));
    // The logger is flushed before the log file is read, so both checks see every line written so
    // far.
    Logger::shared()->flush();
    const LogFileReader log(home.logFilePath());
    EXPECT_EQ(log.linesWithMessage("Upload of post stopped: " + why).size(), 1);
    EXPECT_TRUE(log.linesContaining("incomplete").isEmpty());
    // A pause and a resume neither take it on nor take its reason away.
    qc.pauseQueueObject(post);
    qc.resumeQueueObject(post);
    spinEventLoop(50);
    EXPECT_EQ(post->status(), UploadStatus::UploadError);
    EXPECT_EQ(post->commentTextField().toStdString(), ("Error while uploading (" + why + ")").toStdString());
}

// A refusal counts as about the From line only when it names the From header. Another header, the
// word "from" in prose, a duplicate notice or an empty text do not count.
TEST(PostingRefusal, OnlyARefusalAboutTheFromLineBlamesTheName)
{
    const struct
    {
        const char* text;
        bool aboutFrom;
    } cases[] = {
        {"'From' Header not in Internet Syntax. E1", true},
        {"Invalid syntax encountered in From header field body (unexpected byte or empty content line)", true},
        {"Can't parse \"From\" header", true},
        {"Missing From: header", true},
        {"Invalid syntax encountered in Subject header field body", false},
        {"Posting from this address is not allowed", false},
        {"Duplicate article", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionsController::isAboutFromLine(QString::fromLatin1(c.text)), c.aboutFrom) << c.text;
}

TEST_F(ConnectionManager, AListChangeRebuildsOnlyWhenTheLastConnectionHasGone)
{
    // A has three slots, all open when the list changes.
    Server& a = addServer("A", 3);
    const QueuePtr job = queueJob("job", 1, 1);
    serve(job, {&a});
    manager->connectAll();
    ASSERT_EQ(manager->socketArray().size(), 3);
    ASSERT_TRUE(waitForBooked(job));
    const QList<NNTPServerObjectPtr> before = list.normalServersArray();

    NotificationHub::defaultCenter().post(QStringLiteral("NNTPServerListChanged"));
    // The notification only raises the recreate flag, and the slot objects stay the same at first.
    EXPECT_TRUE(manager->shouldRecreateNTTPObjects());
    EXPECT_EQ(list.normalServersArray(), before);
    // The job is still queued, so the rebuilt slots connect again.
    ASSERT_TRUE(waitUntil([&] { return !manager->shouldRecreateNTTPObjects(); }));
    EXPECT_NE(list.normalServersArray(), before);
    EXPECT_TRUE(waitUntil([&] { return a.nntp->connectionsOpened() == 6; }));
}

TEST_F(ConnectionManager, ManualModeClosesEverythingAndLeavingItReconnects)
{
    Server& a = addServer("A", 2);
    const QueuePtr job = queueJob("job", 1, 1);
    serve(job, {&a});
    manager->connectAll();
    ASSERT_TRUE(waitForBooked(job));

    // Manual mode closes every socket, brings the open count to 0 and sets each slot row to the
    // offline text.
    manager->toggleManuallyConnect();
    ASSERT_TRUE(waitUntil([&] { return manager->socketArray().isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return manager->openConnectionsNr() == 0; }));
    for (const NNTPServerObjectPtr& slot : list.normalServersArray())
        EXPECT_EQ(slot->uiConnectionObject()->lastresponse(), "Offline (Manually connect first)");

    const QueuePtr next = queueJob("next", 1, 1);
    serve(next, {&a});
    manager->toggleManuallyConnect();
    EXPECT_FALSE(manager->manuallyConnect());
    // Leaving manual mode with a new job queued reconnects on its own: the job is booked without
    // another connectAll.
    EXPECT_TRUE(waitForBooked(next));
}

} // namespace
