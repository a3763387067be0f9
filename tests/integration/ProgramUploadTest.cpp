// The built program posting files and replies to a private INN through a
// relay in front of it: a server that takes an article and never answers
// for it, an answer lost after the server took the article, a program
// killed in the middle of an upload, and a first post refused in words that
// say "Duplicate". Each upload is queued as the compose window makes it and
// as the program keeps it across a restart (in its save state, here from a
// build that stored no Message-IDs for articles still to post), and the
// program takes it up when it starts.

#include "ProgramRun.h"

#include "nntp/NNTPServersController.h"
#include "platform/UserDefaults.h"
#include "posting/PostJobBuilder.h"
#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/DBSaveRestore.h"
#include "queue/state/SaveStateSnapshot.h"
#include "support/EventLoop.h"
#include "support/JobStateChecking.h"
#include "support/NntpRelay.h"
#include "support/NntpTestClient.h"
#include "support/ScriptedServerEntry.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <iostream>

namespace {

// The Message-IDs an NZB file lists, in its order.
QStringList segmentsOf(const QString& nzb)
{
    static const QRegularExpression segment(QStringLiteral("<segment[^>]*>([^<]+)</segment>"));
    QStringList mids;
    const QString text = QString::fromUtf8(fileBytes(nzb));
    for (QRegularExpressionMatchIterator it = segment.globalMatch(text); it.hasNext();)
        mids.append(it.next().captured(1));
    return mids;
}

class ProgramUpload : public ProgramRunOnInn
{
protected:
    NntpRelay relay;
    QString sources;
    QString nzbOut;
    QString serverID;

    void SetUp() override
    {
        ProgramRunOnInn::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(relay.start(inn.port()));
        sources = home.makeFolder(QStringLiteral("to-post"));
        nzbOut = home.makeFolder(QStringLiteral("nzb-out"));
        UserDefaults& d = UserDefaults::standard();
        d.setObject(nzbOut, QStringLiteral("uploadNZBExportPath"));
        d.setDouble(100000, QStringLiteral("yencMaxArticleSize"));
        // The shortest wait the program allows for a server's answer.
        d.setInteger(5, QStringLiteral("tcpSocketTimeout"));
        d.synchronize();
        // The news server as the user entered it: the relay's port.
        NNTPServersController list;
        serverID = addScriptedServerEntry(list, relay.port(), QStringLiteral("Relay"), 1)->serverID();
        ASSERT_TRUE(list.saveNNTPServers());
    }

    void TearDown() override
    {
        ProgramRunOnInn::TearDown();
        relay.stop();
    }

    QString writeSource(const QString& name, const QByteArray& data) const
    {
        const QString path = QDir(sources).filePath(name);
        EXPECT_TRUE(writeFileBytes(path, data));
        return path;
    }

    PostForm formFor(const QString& title) const
    {
        PostForm form;
        form.subject = title;
        form.posterName = QStringLiteral("Tester");
        form.posterEmail = QStringLiteral("tester@example.invalid");
        form.serverID = serverID;
        form.groups = {InnServer::group()};
        return form;
    }

    // An upload of `path` titled `title`, with its NZB (and the post of
    // that NZB when `uploadNZB`), as the compose window hands it over, cut
    // into its articles and queued: what the program keeps of an upload
    // about to post when it ends.
    void queueUpload(const QString& title, const QString& path, bool uploadNZB = false)
    {
        PostForm form = formFor(title);
        form.fileUrls = {path};
        form.totalBytes = double(QFileInfo(path).size());
        form.makeNZB = true;
        form.uploadNZB = uploadNZB;
        queueCut(PostJobBuilder::createFilesQueueObject(form));
    }
    // A reply to the article `references` titled `title`, queued the same
    // way.
    void queueReply(const QString& title, const QString& references)
    {
        PostForm form = formFor(title);
        form.body = QStringLiteral("A reply to the thread.");
        form.msgid = references;
        const QueuePtr reply = PostJobBuilder::createTextQueueObject(form);
        ASSERT_TRUE(reply);
        reply->setTextBody(PostJobBuilder::finishedTextBody(form.body, false, QString()));
        queueCut(reply);
    }
    void queueCut(const QueuePtr& upload)
    {
        ASSERT_TRUE(upload);
        QueueController cutter;
        cutter.makeFilePartObjectsFromUploadObject(upload);
        ASSERT_GT(upload->totalSegments(), 0);
        placeJobAt(upload, UploadStatus::Queued);
        DBSaveRestore store;
        ASSERT_TRUE(store.saveQueue(SaveStateSnapshot::take({upload})));
        for (const QueuePtr& part : upload->fileparts())
            part->setDelegate(nullptr);
    }

    bool statusLogged(const QString& title, qint64 status, const char* text) const
    {
        return !log.linesWithMessage(
                       QStringLiteral("%1 %2 (%3)").arg(title).arg(status).arg(QLatin1String(text)))
                    .isEmpty();
    }

    // The one NZB file the uploads wrote.
    QString nzbWritten() const
    {
        const QStringList nzbs = QDir(nzbOut).entryList({QStringLiteral("*.nzb")}, QDir::Files);
        EXPECT_EQ(nzbs.size(), 1) << nzbs.join(u' ').toStdString();
        return nzbs.isEmpty() ? QString() : QDir(nzbOut).filePath(nzbs.first());
    }

    // Uploads in the save state the program left, by title.
    static QStringList storedUploads()
    {
        QStringList titles;
        for (const QStringList& row : DBSaveRestore().loadQueue())
            if (row[DBSaveRestore::ColType].toInt() == DBSaveRestore::UploadRow)
                titles.append(row[DBSaveRestore::ColTitle]);
        return titles;
    }

    // The article numbers the server holds in its group.
    QList<QByteArray> articlesOnTheServer()
    {
        NntpTestClient client;
        if (!client.connectTo(inn.port())) return {};
        client.readLine();
        client.send("MODE READER");
        client.readLine();
        client.send("LISTGROUP " + InnServer::group().toLatin1());
        QList<QByteArray> numbers = client.readBlock().split('\n');
        // The status line, the terminating dot and what follows it.
        numbers = numbers.mid(1);
        while (!numbers.isEmpty() && (numbers.last().trimmed().isEmpty() || numbers.last().trimmed() == "."))
            numbers.removeLast();
        return numbers;
    }

    // The program waits for an answer as long as it can: a test that holds
    // one kills the program first.
    static void waitLongForAnswers()
    {
        UserDefaults::standard().setInteger(600, QStringLiteral("tcpSocketTimeout"));
        UserDefaults::standard().synchronize();
    }
    // SIGKILL now; says how many articles INN holds `then`.
    void killAndCount(const char* then)
    {
        ASSERT_NO_FATAL_FAILURE(killNow());
        std::cout << "INN holds " << articlesOnTheServer().size() << " articles " << then << std::endl;
    }

    // What the server's overview says of each article of its group.
    struct Posted
    {
        QString subject;
        QByteArray messageId;
        QByteArray references;
    };
    QList<Posted> overviewOnTheServer()
    {
        NntpTestClient client(10000);
        if (!client.connectTo(inn.port())) return {};
        client.readLine();
        client.send("MODE READER");
        client.readLine();
        client.send("GROUP " + InnServer::group().toLatin1());
        if (!client.readLine().startsWith("211")) return {};
        client.send("OVER 1-");
        QList<Posted> posted;
        const QList<QByteArray> lines = client.readBlock().split('\n');
        // The status line first, the terminating dot last.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].trimmed().split('\t');
            if (fields.size() < 6) continue;
            posted.append({QString::fromUtf8(fields[1]), fields[4], fields[5]});
        }
        return posted;
    }
    // Every article the NZB `nzb` lists is on the server once, and the
    // server holds nothing else but `extra` articles (a posted NZB). Read
    // from the group's overview: a reader may look an article up by its
    // Message-ID only once INN has synced its history.
    void serverHoldsEachArticleOnce(const QString& nzb, qsizetype articles, qsizetype extra = 0)
    {
        const QStringList mids = segmentsOf(nzb);
        EXPECT_EQ(mids.size(), articles);
        QMap<QByteArray, int> held;
        for (const Posted& p : overviewOnTheServer())
            ++held[p.messageId];
        for (const QString& mid : mids)
            EXPECT_EQ(held.take("<" + mid.toLatin1() + ">"), 1) << mid.toStdString();
        EXPECT_EQ(held.size(), extra);
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    }
    // Milliseconds from the line of the last run's log that says the upload
    // `title` is queued for uploading to `at` (ms since the epoch, today).
    qint64 msFromQueuedTo(const QString& title, qint64 at) const
    {
        const QStringList lines = log.linesContaining(QStringLiteral("Queued for uploading :: ") + title);
        if (lines.isEmpty()) return -1;
        static const QRegularExpression time(QStringLiteral("(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)"));
        const QRegularExpressionMatch m = time.match(lines.first());
        if (!m.hasMatch()) return -1;
        const QDateTime queued(QDate::currentDate(), QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss.zzz")));
        return at - queued.toMSecsSinceEpoch();
    }

    // The program reads `nzb` back and downloads what it lists: `name` must
    // come out as `data`, byte for byte.
    void downloadsExactly(const QString& nzb, const QString& name, const QByteArray& data)
    {
        ASSERT_TRUE(QFile::copy(nzb, nzbPath));
        ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
        ASSERT_TRUE(waitUntilFinished());
        // In its job's folder, moved to the final folder or not.
        QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures/") + name);
        if (!QFileInfo::exists(landed)) landed = QDir(jobFolder()).filePath(name);
        const QByteArray back = fileBytes(landed);
        EXPECT_EQ(back.size(), data.size());
        EXPECT_TRUE(back == data);
        ASSERT_NO_FATAL_FAILURE(quit());
    }

    // The screen as the user sees it, when the run is one for screenshots
    // (BINORAMA_SCREENSHOT_DIR, under Xvfb): the program then shows its
    // window on the X display instead of off screen.
    void useScreenForShots()
    {
        if (qEnvironmentVariableIsEmpty("BINORAMA_SCREENSHOT_DIR")) return;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        ASSERT_NO_FATAL_FAILURE(useMenu());
    }
    // The queue page with the row of the job `title` selected, once the
    // program has laid it out and drawn it (each line of the pipe waits for
    // the turn of the event loop after the one before).
    void shootQueueRow(const QString& name, const QString& title)
    {
        const QString folder = qEnvironmentVariable("BINORAMA_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        const QString shown = QStringLiteral("Menu action from the test action pipe: menuShowQueue");
        ASSERT_TRUE(
            menu->pick({QStringLiteral("menuShowQueue"), QStringLiteral("select:tableviewQueue:") + title,
                        QStringLiteral("menuShowQueue")}));
        ASSERT_TRUE(waitWhileRunning([&] { return log.linesWithMessage(shown).size() >= 2; }));
        QProcess shot;
        shot.setStandardOutputFile(QDir(folder).filePath(name + QStringLiteral(".xwd")));
        shot.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
        ASSERT_TRUE(shot.waitForFinished(20000));
        ASSERT_EQ(shot.exitCode(), 0);
    }
};

// A server (here the relay in front of INN) that answers POST with 340 and
// then nothing: the article is tried again as a post is, and where it
// cannot be delivered the upload ends at its own error, in words, on its row
// and in the log; never a download's code or words, never a status change
// the state table does not allow (the program runs with the check on). At
// the quit it goes, as no upload at that error is kept. With the server
// answering again and the upload added again, it posts, and the article
// read back from INN is the file.
TEST_F(ProgramUpload, AServerThatTakesAnArticleAndNeverAnswersEndsTheUploadInWords)
{
    const QByteArray data = PostedFile::make(QStringLiteral("small.bin"), 20000, 20000, 91).data;
    const QString path = writeSource(QStringLiteral("small.bin"), data);
    relay.setStallPosts(true);
    ASSERT_NO_FATAL_FAILURE(queueUpload(QStringLiteral("Small Upload"), path));
    ASSERT_NO_FATAL_FAILURE(useScreenForShots());
    ASSERT_NO_FATAL_FAILURE(start({}));

    const QString stopped =
        QStringLiteral("Upload of Small Upload stopped: Relay never answered for an article it "
                       "was sent: no response from server after talking to server (");
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(stopped).isEmpty(); }, 180000));
    // Each try on a connection of its own, each left after the wait.
    EXPECT_EQ(relay.stalledPosts(), 3);
    ASSERT_TRUE(waitWhileRunning([&] { return statusLogged("Small Upload", 249, "Error while uploading"); }));
    ASSERT_NO_FATAL_FAILURE(
        shootQueueRow(QStringLiteral("stalled-upload-row"), QStringLiteral("Small Upload")));
    // Stopped, it stays so: nothing more is posted, once said.
    EXPECT_EQ(log.linesContaining(stopped).size(), 1);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(relay.stalledPosts(), 3);
    EXPECT_TRUE(storedUploads().isEmpty());
    EXPECT_TRUE(articlesOnTheServer().isEmpty());
    const QString logs = earlierLogs + QString::fromUtf8(fileBytes(home.logFilePath()));
    for (const char* downloadWords :
         {"Paused due to possible incompleteness", "possibly incomplete", "File is missing on news server",
          "Small Upload 27 (", "Small Upload 1 ("})
        EXPECT_FALSE(logs.contains(QLatin1String(downloadWords))) << downloadWords;

    relay.setStallPosts(false);
    ASSERT_NO_FATAL_FAILURE(queueUpload(QStringLiteral("Small Upload"), path));
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return statusLogged("Small Upload", 205, "Upload finished"); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(articlesOnTheServer().size(), 1);
    const QString nzb = nzbWritten();
    EXPECT_EQ(segmentsOf(nzb).size(), 1);
    ASSERT_NO_FATAL_FAILURE(downloadsExactly(nzb, QStringLiteral("small.bin"), data));
}

// Killed with SIGKILL at moments a crash can come during a binary upload of
// 24 articles, none of them waited for as the program saves (it saves about
// every half minute while an upload moves on): within a second of the
// server's first "240", a few articles later, and while the server's answer
// to an article is held back (the relay holds it). Each start posts the
// rest; an article the server took already goes out again under the
// Message-ID it had, is refused as a duplicate and counts as posted. In the
// end the server holds every article of the file once, and the NZB, read
// back by the program, downloads the file exactly.
TEST_F(ProgramUpload, KilledInTheMiddleOfAnUploadTheNextStartPostsTheRestOnce)
{
    waitLongForAnswers();
    constexpr int kArticles = 24;
    const QByteArray data = PostedFile::make(QStringLiteral("photos.bin"), 2350000, 100000, 92).data;
    const QString path = writeSource(QStringLiteral("photos.bin"), data);
    ASSERT_NO_FATAL_FAILURE(queueUpload(QStringLiteral("Photo Upload"), path));

    // Within a second of the first article the server took.
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return relay.articlesTaken() >= 1; }));
    ASSERT_NO_FATAL_FAILURE(killAndCount("after the kill at the first 240"));
    std::cout << "Post to the first article: " << msFromQueuedTo(QStringLiteral("Photo Upload"),
                                                                  relay.firstArticleAt())
              << " ms" << std::endl;

    // A few articles later.
    const int taken = relay.articlesTaken();
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return relay.articlesTaken() >= taken + 6; }));
    ASSERT_NO_FATAL_FAILURE(killAndCount("after the kill six articles on"));

    // With the server's answer to an article it took held, three articles
    // on.
    relay.holdTakenAnswer(relay.articlesTaken() + 3);
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return relay.replyHeld(); }));
    ASSERT_NO_FATAL_FAILURE(killAndCount("after the kill with an answer held"));

    relay.holdTakenAnswer(0);
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return statusLogged("Photo Upload", 205, "Upload finished"); }, 180000));
    ASSERT_NO_FATAL_FAILURE(quit());
    const QString nzb = nzbWritten();
    ASSERT_NO_FATAL_FAILURE(serverHoldsEachArticleOnce(nzb, kArticles));
    std::cout << "INN holds " << articlesOnTheServer().size() << " articles at the end" << std::endl;
    // Refused as a duplicate, it is no refusal of the post or its From line.
    const QString logs = earlierLogs + QString::fromUtf8(fileBytes(home.logFilePath()));
    EXPECT_FALSE(logs.contains(QLatin1String("Posting denied")));
    EXPECT_FALSE(logs.contains(QLatin1String("refused the post")));
    EXPECT_FALSE(logs.contains(QLatin1String("Invalid 'From")));
    ASSERT_NO_FATAL_FAILURE(downloadsExactly(nzb, QStringLiteral("photos.bin"), data));
}

// "Post the NZB too", killed while the NZB's own article is on the server
// but its answer is held: the next start posts that article again, which
// the server refuses as a duplicate of what it holds, and ends. The file's
// articles are not posted again and no second NZB is written: one NZB on
// disk and on the server, every article of the file on it once.
TEST_F(ProgramUpload, KilledWhileItsNzbIsPostedTheNextStartPostsNothingTwice)
{
    waitLongForAnswers();
    constexpr int kArticles = 5;
    const QByteArray data = PostedFile::make(QStringLiteral("album.bin"), 450000, 100000, 93).data;
    const QString path = writeSource(QStringLiteral("album.bin"), data);
    ASSERT_NO_FATAL_FAILURE(queueUpload(QStringLiteral("Album Upload"), path, true));
    relay.holdReplyToArticle(kArticles + 1);
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return relay.replyHeld(); }));
    ASSERT_NO_FATAL_FAILURE(killAndCount("after the kill"));
    ASSERT_EQ(QDir(nzbOut).entryList({QStringLiteral("*.nzb")}, QDir::Files).size(), 1);

    relay.holdReplyToArticle(0);
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return statusLogged("Album Upload", 205, "Upload finished"); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    const QString nzb = nzbWritten();
    ASSERT_NO_FATAL_FAILURE(serverHoldsEachArticleOnce(nzb, kArticles, 1));
    std::cout << "INN holds " << articlesOnTheServer().size() << " articles at the end" << std::endl;
    // The NZB on the server is the one on disk, once.
    qsizetype nzbPosts = 0;
    for (const Posted& p : overviewOnTheServer())
        if (p.subject.contains(QFileInfo(nzb).fileName())) ++nzbPosts;
    EXPECT_EQ(nzbPosts, 1);
    EXPECT_FALSE(log.linesContaining(QStringLiteral("Preparing to upload the NZB file")).size() > 0)
        << "the restart made the NZB again";
}

// A reply is one article on the server with its References, whatever
// becomes of the server's answer to it: an answer lost with the connection
// after the server took the article (the program posts it again under the
// same Message-ID, and the server refuses that as a duplicate), and an
// answer held while the program is killed, the reply taken up at the next
// start.
TEST_F(ProgramUpload, AReplyWhoseAnswerIsLostIsOnTheServerOnceWithItsReferences)
{
    waitLongForAnswers();
    const QByteArray lostRef = "<original.lost@example.invalid>";
    const QByteArray killedRef = "<original.killed@example.invalid>";

    relay.dropAnswerToArticle(1);
    ASSERT_NO_FATAL_FAILURE(queueReply(QStringLiteral("Re: Lost answer"), QString::fromLatin1(lostRef)));
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return statusLogged("Re: Lost answer", 205, "Upload finished"); }));
    EXPECT_TRUE(relay.answerDropped());
    EXPECT_EQ(relay.articlesRelayed(), 2);
    ASSERT_NO_FATAL_FAILURE(quit());

    relay.holdReplyToArticle(relay.articlesBegun() + 1);
    ASSERT_NO_FATAL_FAILURE(queueReply(QStringLiteral("Re: Killed answer"), QString::fromLatin1(killedRef)));
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return relay.replyHeld(); }));
    ASSERT_NO_FATAL_FAILURE(killNow());
    relay.holdReplyToArticle(0);
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return statusLogged("Re: Killed answer", 205, "Upload finished"); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(relay.articlesRelayed(), 4);

    const QList<Posted> posted = overviewOnTheServer();
    std::cout << "INN holds " << posted.size() << " articles" << std::endl;
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].subject, QStringLiteral("Re: Lost answer"));
    EXPECT_EQ(posted[0].references, lostRef);
    EXPECT_EQ(posted[1].subject, QStringLiteral("Re: Killed answer"));
    EXPECT_EQ(posted[1].references, killedRef);
    const QString logs = earlierLogs + QString::fromUtf8(fileBytes(home.logFilePath()));
    EXPECT_FALSE(logs.contains(QLatin1String("refused the post")));
    EXPECT_FALSE(logs.contains(QLatin1String("Error while uploading")));
}

// The first post of an article refused with a 441 whose words say
// "Duplicate" for another reason (a content filter) is a refusal like any
// other: the upload ends refused in the server's words, and no NZB names an
// article the server does not hold.
TEST_F(ProgramUpload, AFirstPostRefusedAsDuplicateContentEndsRefusedWithoutAnNzb)
{
    const QByteArray data = PostedFile::make(QStringLiteral("clip.bin"), 250000, 100000, 94).data;
    const QString path = writeSource(QStringLiteral("clip.bin"), data);
    relay.refuseArticle(1, "441 437 Duplicate content");
    ASSERT_NO_FATAL_FAILURE(queueUpload(QStringLiteral("Clip Upload"), path));
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] {
        return statusLogged("Clip Upload", 300, "Posting denied by your news server") ||
               statusLogged("Clip Upload", 205, "Upload finished");
    }));
    ASSERT_TRUE(statusLogged("Clip Upload", 300, "Posting denied by your news server"));
    ASSERT_TRUE(waitWhileRunning([&] {
        return !log.linesContaining(
                       QStringLiteral("The news server refused the post: 441 437 Duplicate content :: Clip Upload"))
                    .isEmpty();
    }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(relay.articlesRefused(), 1);
    EXPECT_TRUE(QDir(nzbOut).entryList({QStringLiteral("*.nzb")}, QDir::Files).isEmpty());
    EXPECT_TRUE(articlesOnTheServer().isEmpty());
}

} // namespace
