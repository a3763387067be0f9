/*
 * Exercises how the queue controller cuts an upload job into file parts and numbered articles, and
 * how such a job moves through queueing, posting and NZB creation. The fixture gives each test a
 * temporary home, a folder of files to post and a controller whose neighbour hooks record each
 * server a connection is asked for and hand NZB work to the controller's own creator queue. Tests
 * build jobs with upload(), set a status to start the controller's handling, stand in for a
 * connection with postEverything(), then wait on the job's comment text or on the recorded
 * connection requests. HeldSaves replaces the save hook so a test can see what each save stored
 * and choose when its continuation runs, which is how storing Message-IDs before posting is
 * checked.
 */
#include "core/Utils.h"
#include "platform/UserDefaults.h"
#include "posting/NZBCreator.h"
#include "queue/QueueController.h"
#include "queue/model/Segment.h"
#include "queue/state/DBSaveRestore.h"
#include "queue/state/SaveStateSnapshot.h"

#include "queue/model/StatusCodes.h"
#include "support/EventLoop.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace {

// Shared by every test below; the fields are built in declaration order, so `files` is made inside
// the temporary home before the controller exists.
struct UploadJobs : ::testing::Test
{
    TempHome home;
    // makeFile writes into this folder, and the tests compare rawUrls and fileUrl against paths
    // built from it.
    QString files = home.makeFolder("to-post");
    QueueController qc;
    // Server IDs in the order the controller asked for a connection; its size is how the tests
    // count rounds of posting.
    QStringList connected;

    UploadJobs()
    {
        // Every test starts from queueCleaningTag 1; the restore-order test sets other values to
        // change where restored jobs land.
        UserDefaults::standard().setInteger(1, "queueCleaningTag");
        qc.neighbours().connectServerID = [this](const QString& id) { connected.append(id); };
        // Without this hook the step after posting would have nowhere to send NZB writing; it goes
        // to the controller's own creator queue.
        qc.neighbours().addNZBCreatorOperation = [this](const QueuePtr& up) {
            NZBCreator::addOperation(qc.nzbCreatorQueue(), up);
        };
    }

    // Writes `size` bytes of 'x' and returns the full path. Writing an existing name again
    // truncates it first, which lets the size table below reuse f.bin for each case.
    QString makeFile(const QString& name, qint64 size)
    {
        const QString path = files + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return path;
    }

    // A binary upload to srv-1 with a fixed title, poster and group and no delegate; the tests
    // that set a status and then wait on the controller give it the controller as delegate
    // themselves.
    static QueuePtr upload(const QStringList& urls, double maxArticleSize = 384000)
    {
        const QueuePtr q = Queue::create();
        q->setIsUploadObject(true);
        q->setIsBinaryUpload(true);
        q->setTitle("Holiday");
        q->setServerID("srv-1");
        q->setPoster("Me <me@example.invalid>");
        q->setGroups("alt.binaries.test");
        q->setRawUrls(urls);
        q->setMaxArticleSize(maxArticleSize);
        return q;
    }

    // Two files to post, then the NZB of their articles, written into
    // `nzbFolder`; handled by the controller.
    QueuePtr filesAndTheirNzb(const QString& nzbFolder)
    {
        // At the default 384000 bytes per article a.bin is cut into 3 articles and b.bin into 1,
        // the 4 articles the posting test counts.
        const QueuePtr job = upload({makeFile("a.bin", 1000000), makeFile("b.bin", 500)});
        job->setMakeNZB(true);
        job->setUploadNZB(true);
        job->setNzbExportUrl(nzbFolder + "/Holiday.nzb");
        job->setDelegate(&qc);
        return job;
    }

    // What a connection does with every article of the job once it is posted.
    static void postEverything(const QueuePtr& job)
    {
        // Every segment gets a Message-ID and subject as a connection would report them, is marked
        // Downloaded, and is taken off both its part's and the job's count of articles left, so
        // that both counts run down to zero.
        job->setStatus(UploadStatus::Uploading);
        for (const QueuePtr& part : job->fileparts()) {
            for (const SegmentPtr& s : part->segments()) {
                s->setMid(QStringLiteral("Part%1of%2.x@y.local").arg(s->segnr()).arg(s->segtotal()));
                s->setFilename(QStringLiteral("Holiday - \"%1\" yEnc (%2/%3)")
                                   .arg(part->filename())
                                   .arg(s->segnr())
                                   .arg(s->segtotal()));
                s->setStatus(ArticleStatus::Downloaded);
                part->decreaseTotalSegmentsLeftToDownload();
                job->decreaseTotalSegmentsLeftToDownload();
            }
        }
    }
};

// Checks the article count per file size, and that each article is numbered from 1 and points back
// at its job and part.
TEST_F(UploadJobs, FilesAreCutIntoArticlesOfTheJobsArticleSize)
{
    const struct
    {
        qint64 size;
        qint64 articles;
    } cases[] = {{1000000, 3}, {768000, 2}, {384001, 2}, {1, 1}};
    for (const auto& c : cases) {
        // Each case rewrites f.bin at its own size and builds a fresh job, so parts from earlier
        // cases do not carry over.
        const QueuePtr job = upload({makeFile("f.bin", c.size)});
        qc.makeFilePartObjectsFromUploadObject(job);
        ASSERT_EQ(job->fileparts().size(), 1) << c.size;
        const QueuePtr part = job->fileparts().first();
        EXPECT_EQ(part->totalSegments(), c.articles) << c.size;
        ASSERT_EQ(part->segments().size(), c.articles) << c.size;
        for (qsizetype i = 0; i < part->segments().size(); ++i) {
            const SegmentPtr s = part->segments()[i];
            EXPECT_EQ(s->segnr(), i + 1);
            EXPECT_EQ(s->segtotal(), c.articles);
            EXPECT_EQ(s->status(), ArticleStatus::Queued);
            EXPECT_EQ(s->queue(), job);
            EXPECT_EQ(s->filepart(), part);
        }
        EXPECT_EQ(part->status(), FilePartStatus::QueuedForUpload);
        EXPECT_EQ(part->checkbox(), 1);
        EXPECT_TRUE(part->checkboxDisabled());
        EXPECT_EQ(part->bytes(), double(c.size));
    }
}

// The parts follow the order of rawUrls, not the names' sort order.
TEST_F(UploadJobs, SeveralFilesKeepTheirOrderAndTheJobSumsThem)
{
    // An empty file is left out: no article of it could ever complete.
    const QueuePtr job = upload({makeFile("c.bin", 1000000), makeFile("empty.bin", 0), makeFile("a.bin", 10),
                                 makeFile("b.bin", 768000)});
    qc.makeFilePartObjectsFromUploadObject(job);
    QStringList names;
    for (const QueuePtr& p : job->fileparts())
        names.append(p->filename());
    EXPECT_EQ(names, QStringList({"c.bin", "a.bin", "b.bin"}));
    // The totals are 1000000 + 10 + 768000 bytes and 3 + 1 + 2 articles; the empty file adds
    // neither.
    EXPECT_EQ(job->bytes(), 1768010.0);
    EXPECT_EQ(job->totalBytesLeft(), 1768010.0);
    EXPECT_EQ(job->totalSegments(), 6);
    EXPECT_EQ(job->totalSegmentsLeftToDownload(), 6);
    EXPECT_EQ(job->fileparts()[2]->fileUrl(), files + "/b.bin");
}

// With no files, the single part takes the job's title as its name and the job's bytes as its
// size.
TEST_F(UploadJobs, ATextPostIsOnePartNamedAfterTheTitleWithOneArticle)
{
    const QueuePtr job = upload({});
    job->setIsBinaryUpload(false);
    // A text post has no file to measure, so its size comes only from what is set here.
    job->setBytes(1234);
    qc.makeFilePartObjectsFromUploadObject(job);
    ASSERT_EQ(job->fileparts().size(), 1);
    const QueuePtr part = job->fileparts().first();
    EXPECT_EQ(part->filename(), "Holiday");
    EXPECT_EQ(part->title(), "Holiday");
    EXPECT_EQ(part->bytes(), 1234.0);
    EXPECT_EQ(part->segments().size(), 1);
    EXPECT_EQ(job->totalSegments(), 1);
    EXPECT_EQ(job->totalSegmentsLeftToDownload(), 1);
    EXPECT_EQ(job->totalBytesLeft(), 1234.0);
}

TEST_F(UploadJobs, AJobWithNothingToCutStopsWithAnErrorInsteadOfWaiting)
{
    const struct
    {
        const char* what;
        qint64 fileSize;
        double articleSize;
    } cases[] = {{"no article size", 1000, 0}, {"only an empty file", 0, 384000}};
    for (const auto& c : cases) {
        const QueuePtr job = upload({makeFile("e.bin", c.fileSize)}, c.articleSize);
        job->setDelegate(&qc);
        job->setStatus(UploadStatus::AddingToQueue);
        // The job must reach its error text by itself; a job stuck waiting would make waitUntil
        // give up and fail the assertion.
        ASSERT_TRUE(waitUntil([&] { return job->commentTextField() == "Error while uploading"; }))
            << c.what << " at " << job->status();
        EXPECT_EQ(job->status(), UploadStatus::UploadError) << c.what;
        // No case may ask for a connection. The loop shares one fixture, so `connected` must still
        // be empty after both cases.
        EXPECT_TRUE(connected.isEmpty()) << c.what;
    }
}

TEST_F(UploadJobs, FilesThenTheirNzbArePostedAndTheJobFinishes)
{
    const QString nzbFolder = home.makeFolder("nzb");
    // The export folder setting points at the same folder the job's NZB is written to.
    UserDefaults::standard().setObject(nzbFolder, "uploadNZBExportPath");
    const QueuePtr job = filesAndTheirNzb(nzbFolder);

    job->setStatus(UploadStatus::AddingToQueue);
    // Queued (201) asks for a connection to the job's server.
    ASSERT_TRUE(waitUntil([&] { return connected.size() == 1; })) << job->status();
    // The job added itself to the controller's queue once its status was set; no other job is
    // there.
    ASSERT_EQ(qc.queueArray(), QList<QueuePtr>({job}));
    EXPECT_EQ(connected, QStringList({"srv-1"}));
    EXPECT_EQ(job->totalSegments(), 4);

    postEverything(job);
    // A second connection request marks the round that posts the NZB.
    ASSERT_TRUE(waitUntil([&] { return connected.size() == 2; })) << job->status();
    // The second round posts the NZB file itself, and writes no second NZB.
    ASSERT_EQ(job->fileparts().size(), 1);
    EXPECT_EQ(job->fileparts().first()->filename(), "Holiday.nzb");
    EXPECT_FALSE(job->makeNZB());
    EXPECT_TRUE(QFileInfo(nzbFolder + "/Holiday.nzb").size() > 0);
    // The job's size is now the size of the NZB file on disk, not the 1000500 bytes of the two
    // files.
    EXPECT_EQ(job->bytes(), double(QFileInfo(nzbFolder + "/Holiday.nzb").size()));

    postEverything(job);
    ASSERT_TRUE(waitUntil([&] { return job->commentTextField() == "Upload finished"; })) << job->status();
    EXPECT_EQ(job->status(), UploadStatus::Finished);
    // Still 2 requests: posting the NZB made no third round.
    EXPECT_EQ(connected.size(), 2);
}

// The saves asked for: each holds its `then` until the test lets it go, and
// stores the queue as the save asked then would find it.
struct HeldSaves
{
    // The continuations in the order their saves were asked; a test runs them one at a time with
    // letTheFirstGo.
    QList<std::function<void()>> waiting;
    // The Message-IDs of the article rows of each save, in their order.
    QList<QStringList> storedMids;

    void attach(QueueController& qc)
    {
        // Each save both holds back its continuation and writes the controller's snapshot to the
        // store, then reads it back, so storedMids shows what a restart would find at the moment
        // the save was asked. The bool argument is not looked at.
        qc.neighbours().saveStateThen = [this, &qc](std::function<void()> then, bool) {
            waiting.append(std::move(then));
            DBSaveRestore store;
            EXPECT_TRUE(store.saveQueue(SaveStateSnapshot::take(qc)));
            QStringList mids;
            for (const QStringList& row : store.loadQueue())
                if (row[DBSaveRestore::ColType].toInt() == DBSaveRestore::ArticleRow)
                    mids.append(row[DBSaveRestore::ColTitle]);
            storedMids.append(mids);
        };
    }
    // Runs the oldest held continuation and drops it from `waiting`; at least one must be waiting.
    void letTheFirstGo() { waiting.takeFirst()(); }
};

// Message-IDs in part order, then segment order, which is the order storedMids is compared
// against.
QStringList midsOf(const QueuePtr& job)
{
    QStringList mids;
    for (const QueuePtr& part : job->fileparts())
        for (const SegmentPtr& s : part->segments())
            mids.append(s->mid());
    return mids;
}

// Part<n>of<m>, a dot, ten digits, '@', 32 lowercase hex digits and '.local'. The IDs
// postEverything sets would not match it.
const QRegularExpression kMidForm(QStringLiteral("^Part\\d+of\\d+\\.\\d{10}@[0-9a-f]{32}\\.local$"));

// An upload's articles are named when it is cut, and none goes out before a
// save holding those names is committed: neither the files' articles nor,
// later, the article of the NZB posted after them. A program killed at any
// moment after comes back with the IDs its articles went out with.
TEST_F(UploadJobs, EveryArticleHasItsMessageIdStoredBeforeTheFirstGoesOut)
{
    HeldSaves saves;
    saves.attach(qc);
    const QString nzbFolder = home.makeFolder("nzb");
    const QueuePtr job = filesAndTheirNzb(nzbFolder);
    job->setStatus(UploadStatus::AddingToQueue);

    // Round 1 covers the 4 articles of the two files; round 2 the single article of the NZB.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "the files" : "their NZB");
        ASSERT_TRUE(waitUntil([&] {
            // Round 1's letTheFirstGo empties `waiting`, so a size of 1 in round 2 means the NZB
            // round has asked for its own save.
            return saves.waiting.size() == 1 && job->commentTextField() == "Queued for uploading";
        })) << job->status();
        EXPECT_EQ(job->status(), UploadStatus::Queued);
        const QStringList mids = midsOf(job);
        ASSERT_EQ(mids.size(), round == 1 ? 4 : 1);
        for (const QString& mid : mids)
            EXPECT_TRUE(kMidForm.match(mid).hasMatch()) << mid.toStdString();
        // Putting the IDs into a set drops duplicates, so an equal size means every ID is
        // distinct.
        EXPECT_EQ(QSet<QString>(mids.begin(), mids.end()).size(), mids.size());
        // The save asked stores them, the job at a code the save state keeps.
        EXPECT_EQ(saves.storedMids.last(), mids);
        // Nothing goes out before that save is committed; its connections
        // may log in meanwhile, and are asked again once it is.
        const qsizetype asked = connected.size();
        EXPECT_GE(asked, 1);
        // The save is still held, so no article may be handed to a connection yet.
        EXPECT_EQ(qc.getNextArticleForServerID("srv-1", false), nullptr);
        saves.letTheFirstGo();
        // Letting the save go asks for one more connection, as the existing comment above says.
        EXPECT_EQ(connected.size(), asked + 1);
        const SegmentPtr first = qc.getNextArticleForServerID("srv-1", false);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->mid(), mids.first());
        EXPECT_FALSE(first->filedata().isEmpty());
        first->setStatus(ArticleStatus::Queued);
        // Only round 1 is posted here; posting the files' articles is what starts the NZB round.
        if (round == 1) postEverything(job);
    }
    EXPECT_EQ(job->fileparts().first()->filename(), "Holiday.nzb");
}

// A text post (a reply, say) is named the same way, once, when it is cut:
// tried again it is the same article.
TEST_F(UploadJobs, ATextPostHasOneMessageIdStoredBeforeItGoesOut)
{
    HeldSaves saves;
    saves.attach(qc);
    const QueuePtr job = upload({});
    job->setIsBinaryUpload(false);
    job->setTextBody("Hello\r\n");
    job->setBytes(200);
    job->setDelegate(&qc);
    job->setStatus(UploadStatus::AddingToQueue);
    ASSERT_TRUE(waitUntil([&] { return saves.waiting.size() == 1; })) << job->status();
    const QStringList mids = midsOf(job);
    ASSERT_EQ(mids.size(), 1);
    EXPECT_TRUE(kMidForm.match(mids.first()).hasMatch()) << mids.first().toStdString();
    // A text post is one article, so both its number and its total are 1.
    EXPECT_TRUE(mids.first().startsWith("Part1of1."));
    EXPECT_EQ(qc.getNextArticleForServerID("srv-1", false), nullptr);
    saves.letTheFirstGo();
    const SegmentPtr article = qc.getNextArticleForServerID("srv-1", false);
    ASSERT_TRUE(article);
    EXPECT_EQ(article->mid(), mids.first());
}

// An upload read back from a store that kept no Message-IDs for its
// articles (an older build's) gets them before it posts, and posts once a
// save holds them; one whose articles have theirs posts at once.
TEST_F(UploadJobs, ARestoredUploadWithoutMessageIdsPostsOnceTheyAreStored)
{
    HeldSaves saves;
    saves.attach(qc);
    // 1000 bytes at 400 bytes an article is 2.5, so 3 articles, made here without any Message-ID.
    const QueuePtr older = upload({makeFile("a.bin", 1000)}, 400);
    qc.makeFilePartObjectsFromUploadObject(older);
    older->setStatus(UploadStatus::Queued);
    ASSERT_TRUE(midsOf(older).join(QString()).isEmpty());
    // Adding the restored job names all 3 articles at once and asks for exactly one save holding
    // them.
    qc.addRestoredUploadQueueObjectToQueueArray(older);
    const QStringList mids = midsOf(older);
    ASSERT_EQ(mids.size(), 3);
    for (const QString& mid : mids)
        EXPECT_TRUE(kMidForm.match(mid).hasMatch()) << mid.toStdString();
    ASSERT_EQ(saves.waiting.size(), 1);
    EXPECT_EQ(saves.storedMids.last(), mids);
    // Handed over as the start does, with its status set again.
    older->setStatus(UploadStatus::Queued);
    ASSERT_TRUE(waitUntil([&] { return older->commentTextField() == "Queued for uploading"; }));
    // Queued again, yet nothing is handed out while that save is held.
    EXPECT_EQ(qc.getNextArticleForServerID("srv-1", false), nullptr);
    const qsizetype asked = connected.size();
    saves.letTheFirstGo();
    EXPECT_EQ(connected.size(), asked + 1);
    EXPECT_EQ(connected.last(), "srv-1");
    const SegmentPtr first = qc.getNextArticleForServerID("srv-1", false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mid(), mids.first());

    const QueuePtr named = upload({makeFile("b.bin", 1000)}, 400);
    named->setTitle("Named");
    named->setServerID("srv-2");
    qc.makeFilePartObjectsFromUploadObject(named);
    named->setStatus(UploadStatus::Queued);
    for (const QueuePtr& part : named->fileparts())
        for (const SegmentPtr& s : part->segments())
            s->setMid(QStringLiteral("Part%1of3.1234567890@0123456789abcdef0123456789abcdef.local").arg(s->segnr()));
    qc.addRestoredUploadQueueObjectToQueueArray(named);
    // Already named, so no save is asked and the first article is handed out at once.
    EXPECT_TRUE(saves.waiting.isEmpty());
    const SegmentPtr at = qc.getNextArticleForServerID("srv-2", false);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->mid(), QStringLiteral("Part1of3.1234567890@0123456789abcdef0123456789abcdef.local"));
}

TEST_F(UploadJobs, AnNzbThatCannotBeWrittenEndsTheJobWithTheArticlesPosted)
{
    const QueuePtr job = upload({makeFile("a.bin", 100)});
    job->setMakeNZB(true);
    job->setUploadNZB(true);
    // The folder does not exist, so writing the NZB must fail after the articles are posted.
    job->setNzbExportUrl(home.path() + "/no-such-folder/Holiday.nzb");
    job->setDelegate(&qc);
    job->setStatus(UploadStatus::AddingToQueue);
    ASSERT_TRUE(waitUntil([&] { return connected.size() == 1; })) << job->status();
    postEverything(job);
    ASSERT_TRUE(waitUntil([&] { return job->commentTextField() == "Upload finished... Error creating NZB"; }))
        << job->status();
    // Waits a further 100 ms so that any later status change, or removal from the queue, would
    // show below.
    spinEventLoop(100);
    EXPECT_EQ(job->status(), UploadStatus::NZBCreationError);
    EXPECT_EQ(qc.queueArray(), QList<QueuePtr>({job}));
}

TEST_F(UploadJobs, ACancelledJobIsNotTurnedIntoAnNzbUpload)
{
    const QueuePtr job = upload({makeFile("a.bin", 100)});
    job->setNzbExportUrl(files + "/Holiday.nzb");
    job->setMakeNZB(true);
    qc.makeFilePartObjectsFromUploadObject(job);
    job->setIsCancelled(true);
    // For a cancelled job nothing is switched over: the file list, the NZB flag and the parts stay
    // as they were.
    qc.prepairNZBToUpload(job);
    EXPECT_EQ(job->rawUrls(), QStringList({files + "/a.bin"}));
    EXPECT_TRUE(job->makeNZB());
    EXPECT_EQ(job->fileparts().size(), 1);
}

TEST_F(UploadJobs, RestoredUploadsGoToTheTopOrBeforeTheFirstFinishedJob)
{
    UserDefaults::standard().setInteger(3, "queueCleaningTag");
    const auto root = [](const QString& title, qint64 status) {
        const QueuePtr q = Queue::create();
        q->setIsNZB(true);
        q->setTitle(title);
        q->setStatus(status);
        return q;
    };
    // Two NZB jobs already in the queue, titled by where the test expects them; their status
    // numbers are used as given.
    ASSERT_TRUE(qc.addNZBRootObjectToQueue(root("queued", 105)));
    ASSERT_TRUE(qc.addNZBRootObjectToQueue(root("done", 10)));

    const QueuePtr first = upload({});
    first->setTitle("first");
    // Set so that the test can check that restoring clears it.
    first->setDownloadFirst(true);
    first->setBytes(2048);
    qc.addRestoredUploadQueueObjectToQueueArray(first);
    const QueuePtr middle = upload({});
    middle->setTitle("middle");
    qc.addRestoredUploadQueueObjectToQueueArray(middle);
    // Only the job restored after this change lands at the end of the queue.
    UserDefaults::standard().setInteger(2, "queueCleaningTag");
    const QueuePtr last = upload({});
    last->setTitle("last");
    qc.addRestoredUploadQueueObjectToQueueArray(last);

    QStringList titles;
    for (const QueuePtr& q : qc.queueArray())
        titles.append(q->title());
    // first goes to the top, middle goes before "done", and last, added after queueCleaningTag
    // became 2, goes at the end.
    EXPECT_EQ(titles, QStringList({"first", "queued", "middle", "done", "last"}));
    EXPECT_FALSE(first->downloadFirst());
    EXPECT_EQ(first->delegate(), &qc);
    // Restoring also clears downloadFirst, makes the controller the delegate and fills the size
    // text from the job's bytes.
    EXPECT_EQ(first->totalBytesTextField(), Utils::formatBytes(2048));
}

} // namespace
