// The built program posting files to a private INN through a relay in front
// of it: a server that takes an article and never answers for it, and a
// program killed in the middle of an upload. Each upload is queued as the
// compose window makes it and as the program keeps it across a restart (in
// its save state), and the program takes it up when it starts.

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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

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

    // An upload of `path` titled `title`, with its NZB, as the compose
    // window hands it over, cut into its articles and queued: what the
    // program keeps of an upload about to post when it ends.
    void queueUpload(const QString& title, const QString& path)
    {
        QueueController cutter;
        PostForm form;
        form.subject = title;
        form.posterName = QStringLiteral("Tester");
        form.posterEmail = QStringLiteral("tester@example.invalid");
        form.serverID = serverID;
        form.groups = {InnServer::group()};
        form.fileUrls = {path};
        form.totalBytes = double(QFileInfo(path).size());
        form.makeNZB = true;
        QueuePtr upload = PostJobBuilder::createFilesQueueObject(form);
        ASSERT_TRUE(upload);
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

// Killed while an article of a binary upload was on the server but its
// reply had not come back (the relay holds it), after a save that stored
// that article on its way: the next start posts the rest. The article the
// server took already goes out again under the Message-ID it had, is
// refused as a duplicate and counts as posted; every article of the file is
// on the server once, and its NZB, read back by the program, downloads the
// file exactly.
TEST_F(ProgramUpload, KilledInTheMiddleOfAnUploadTheNextStartPostsTheRestOnce)
{
    // No time-out while the reply is held: the kill comes first.
    UserDefaults::standard().setInteger(600, QStringLiteral("tcpSocketTimeout"));
    UserDefaults::standard().synchronize();
    const QByteArray data = PostedFile::make(QStringLiteral("photos.bin"), 1000000, 100000, 92).data;
    const QString path = writeSource(QStringLiteral("photos.bin"), data);
    relay.holdReplyToArticle(4);
    ASSERT_NO_FATAL_FAILURE(queueUpload(QStringLiteral("Photo Upload"), path));
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return relay.replyHeld(); }));
    // A save begun after it (the program saves about every half minute
    // while a job moves on): its snapshot holds the fourth article on its
    // way, with its Message-ID.
    const int begun = int(log.linesWithMessage(QStringLiteral("Writing SaveState.")).size());
    ASSERT_TRUE(waitWhileRunning([&] { return savedAtLeast(begun + 1); }, 90000));
    ASSERT_NO_FATAL_FAILURE(killNow());
    EXPECT_EQ(relay.articlesRelayed(), 4);
    EXPECT_EQ(articlesOnTheServer().size(), 4);

    relay.holdReplyToArticle(0);
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return statusLogged("Photo Upload", 205, "Upload finished"); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    // The fourth again, then the six the server did not have.
    EXPECT_EQ(relay.articlesRelayed(), 11);
    EXPECT_EQ(articlesOnTheServer().size(), 10);
    const QString nzb = nzbWritten();
    const QStringList mids = segmentsOf(nzb);
    EXPECT_EQ(mids.size(), 10);
    EXPECT_EQ(QSet<QString>(mids.begin(), mids.end()).size(), 10);
    // Refused as a duplicate, it is no refusal of the post or its From line.
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Posting denied")).isEmpty());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Invalid 'From")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(downloadsExactly(nzb, QStringLiteral("photos.bin"), data));
}

} // namespace
