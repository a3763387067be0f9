#include "core/DBLogKeeper.h"
#include "core/Logger.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/files/FileShortfall.h"
#include "queue/files/FinalFolderMove.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/DBSaveRestore.h"
#include "queue/state/RestoredJobStart.h"
#include "queue/state/SaveRestoreController.h"

#include "support/EventLoop.h"
#include "support/JobStateChecking.h"
#include "support/LogFileReader.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/SqliteProbe.h"
#include "support/StatusRecordingQueueController.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TmpfsMount.h"
#include "support/UnreadableStores.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

QueuePtr makeJob(const QString& title, qint64 status, qint64 restorePoint)
{
    const QueuePtr job = Queue::create();
    job->setIsNZB(true);
    job->setTitle(title);
    job->setQid("qid-" + title);
    job->setStatus(status);
    job->setRestorePoint(restorePoint);
    job->setDownloadUrl("/downloads/" + title);
    job->setGroups("alt.binaries.test");
    job->setBytes(1234.9);
    return job;
}

// A part with `articles` articles "<title-name-i@x>" of 100 bytes each.
// `observed`: the part reports its changes to the main thread, as the
// queue's parts do; the jobs of thousands of parts that a test only saves are
// built without, so that their reports do not wait for the tests after it.
QueuePtr addPart(const QueuePtr& job, const QString& name, qint64 status, int articles,
                 qint64 articleStatus = 2, bool observed = true)
{
    const QueuePtr part = observed ? Queue::create() : Queue::createWhithoutStartingObservers();
    part->setIsFilepart(true);
    part->setQueue(job);
    part->setFid("fid-" + name);
    part->setFilename(name);
    part->setTitle(name);
    part->setStatus(status);
    part->setCheckbox(1);
    part->setBytes(100.0 * articles);
    QList<SegmentPtr> segs;
    for (int i = 1; i <= articles; ++i) {
        const SegmentPtr s = Segment::create();
        s->setMid(QStringLiteral("<%1-%2-%3@x>").arg(job->title(), name).arg(i));
        s->setBytes(100);
        s->setSegnr(i);
        s->setStatus(articleStatus);
        s->setQueue(job);
        s->setFilepart(part);
        segs.append(s);
    }
    part->setSegments(segs);
    job->appendFilepart(part);
    return part;
}

QStringList midsOf(const QueuePtr& part)
{
    QStringList out;
    for (const SegmentPtr& s : part->segments())
        out.append(s->mid());
    return out;
}

QueuePtr byTitle(const QList<QueuePtr>& jobs, const QString& title)
{
    for (const QueuePtr& q : jobs) {
        if (q->title() == title) return q;
    }
    return nullptr;
}

struct SaveState : ::testing::Test
{
    TempHome home;
    QueueController saved;

    QString dbPath() { return DBSaveRestore().databasePath(); }

    bool save()
    {
        SaveRestoreController saver;
        saver.setQueueController(&saved);
        return saver.saveQueue();
    }

    // Loads on a background thread, as at start-up: each job is started on
    // this thread, and handed over from the pool later.
    static bool loadOnAThread(SaveRestoreController& loader)
    {
        std::atomic<bool> done{false};
        std::thread t([&] {
            loader.loadQueue();
            done = true;
        });
        const bool loaded = waitUntil([&] { return done.load(); }, 20000);
        t.join();
        return loaded;
    }

    // Loads on a background thread, as at start-up, into a fresh scheduler,
    // and waits until `expectedJobs` jobs were handed over.
    QList<QueuePtr> restore(QueueController& into, qsizetype expectedJobs,
                            const std::function<void(SaveRestoreController&)>& prepare = {})
    {
        SaveRestoreController loader;
        loader.setQueueController(&into);
        if (prepare) prepare(loader);
        EXPECT_TRUE(loadOnAThread(loader));
        EXPECT_TRUE(waitUntil([&] { return into.queueArray().size() >= expectedJobs; }, 20000));
        // Every analysis done and its hand-over run on this thread.
        EXPECT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 20000));
        QCoreApplication::sendPostedEvents();
        spinEventLoop(50);
        return into.queueArray();
    }

    // Restores into `into` as restore() does, the user cancelling the load
    // the first time `into` sends `signal`; answers the jobs in the queue
    // once the rest has settled.
    template <typename Signal>
    QList<QueuePtr> restoreCancelledAt(QueueController& into, Signal signal, qsizetype expectedJobs)
    {
        SaveRestoreController* running = nullptr;
        const QMetaObject::Connection cancel = QObject::connect(&into, signal, [&running] {
            if (running) running->cancelLoading();
            running = nullptr;
        });
        restore(into, expectedJobs, [&running](SaveRestoreController& loader) { running = &loader; });
        QObject::disconnect(cancel);
        spinEventLoop(200);
        return into.queueArray();
    }
    qsizetype cancelsLogged() const
    {
        Logger::shared()->flush();
        return LogFileReader(home.logFilePath())
            .linesWithMessage("Restoring SaveState has been cancelled by the user.")
            .size();
    }

    QStringList storedTitles(int type)
    {
        return sqliteColumn(dbPath(),
                            QStringLiteral("SELECT title FROM queue WHERE type = %1 ORDER BY ID").arg(type));
    }
    qsizetype storedRows() { return sqliteColumn(dbPath(), "SELECT ID FROM queue").size(); }

    // The folder of the stores emptied and given a small file system of its
    // own; not mounted where that cannot be done (the test is skipped then).
    std::unique_ptr<TmpfsMount> storesOnASmallDisk()
    {
        const QString dbFolder = QFileInfo(dbPath()).path();
        QDir(dbFolder).removeRecursively();
        QDir().mkpath(dbFolder);
        return std::make_unique<TmpfsMount>(dbFolder, 1 << 20);
    }
    // A start that cannot read what is saved now (its disk full, the index
    // of its log not beside it) and keeps it as it is; then the disk has
    // room again.
    void startUnableToReadTheSavedQueue()
    {
        const UnreadableStores stores(QFileInfo(dbPath()).path());
        ASSERT_TRUE(stores.make());
        QueueController into;
        SaveRestoreController loader;
        loader.setQueueController(&into);
        ASSERT_TRUE(loadOnAThread(loader));
        EXPECT_TRUE(into.queueArray().isEmpty());
        ASSERT_TRUE(stores.makeRoom());
    }

    // Puts `job` in the queue that is saved, without that queue's scheduler
    // running the steps of the statuses the job was built with (a move of
    // its files among them): those reports reach no one.
    void keepForTheSave(const QueuePtr& job)
    {
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    }

    // Two starts one after the other, each restoring the one job the last
    // saved and saving it again, as a quit does: `check` looks at the job
    // after each.
    void restoreTwice(const std::function<void(const QueuePtr& back)>& check)
    {
        std::vector<std::unique_ptr<QueueController>> starts;
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            starts.push_back(std::make_unique<QueueController>());
            const QList<QueuePtr> jobs = restore(*starts.back(), 1);
            ASSERT_EQ(jobs.size(), 1);
            check(jobs[0]);
            SaveRestoreController saver;
            saver.setQueueController(starts.back().get());
            ASSERT_TRUE(saver.saveQueue());
        }
    }
};

TEST_F(SaveState, ADownloadJobComesBackQueuedWithItsArticles)
{
    const QueuePtr job = makeJob("movie", 1, RestorePoint::Queued);
    job->setPassword("secret");
    job->setHasRepairFiles(true);
    addPart(job, "a.rar", 1001, 3, 2);
    const QueuePtr written = addPart(job, "b.rar", 1010, 0);
    addPart(job, "c.rar", 1020, 2, 1);
    const QueuePtr unchecked = addPart(job, "d.par2", 0, 2, 99);
    unchecked->setCheckbox(0);
    unchecked->setIspar(true);
    written->setIsSampleFile(true);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    ASSERT_TRUE(save());

    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    ASSERT_EQ(back.size(), 1);
    const QueuePtr r = back[0];
    EXPECT_EQ(r->title(), "movie");
    EXPECT_EQ(r->qid(), "qid-movie");
    EXPECT_EQ(r->status(), JobStatus::QueuedForDownload);
    EXPECT_EQ(r->password(), "secret");
    EXPECT_TRUE(r->hasPassword());
    EXPECT_TRUE(r->hasRepairFiles());
    EXPECT_TRUE(r->isNZB());
    EXPECT_TRUE(r->isRestored());
    EXPECT_TRUE(r->segmentsReceived());
    EXPECT_EQ(r->bytes(), 1234.0);
    EXPECT_EQ(r->downloadUrl(), "/downloads/movie");
    EXPECT_EQ(r->groups(), "alt.binaries.test");
    ASSERT_EQ(r->filepartCount(), 4);
    EXPECT_EQ(r->totalfiles(), 4);
    const QList<QueuePtr> parts = r->fileparts();
    // Downloading and waiting for the disk: fetched again, queued at once,
    // each with all of its articles still to download.
    EXPECT_EQ(parts[0]->status(), FilePartStatus::Queued);
    EXPECT_EQ(parts[2]->status(), FilePartStatus::Queued);
    EXPECT_EQ(parts[0]->totalSegmentsLeftToDownload(), 3);
    EXPECT_EQ(parts[2]->totalSegmentsLeftToDownload(), 2);
    EXPECT_EQ(r->totalSegmentsLeftToDownload(), 5);
    EXPECT_EQ(midsOf(parts[0]), midsOf(job->fileparts()[0]));
    for (const QueuePtr& p : {parts[0], parts[2], parts[3]}) {
        for (const SegmentPtr& s : p->segments()) {
            EXPECT_EQ(s->status(), ArticleStatus::Queued);
            EXPECT_EQ(s->filepart(), p);
            EXPECT_EQ(s->queue(), r);
        }
    }
    // Finished: downloaded before, not selected again.
    EXPECT_EQ(parts[1]->status(), FilePartStatus::Finished);
    EXPECT_TRUE(parts[1]->isDownloaded());
    EXPECT_TRUE(parts[1]->isPreviouslyDownloaded());
    EXPECT_EQ(parts[1]->checkbox(), 0);
    EXPECT_TRUE(parts[1]->isSampleFile());
    // Not selected: left alone.
    EXPECT_EQ(parts[3]->status(), JobStatus::Idle);
    EXPECT_TRUE(parts[3]->ispar());
    EXPECT_EQ(parts[3]->segmentCount(), 2);
    for (const QueuePtr& p : parts) {
        EXPECT_EQ(p->queue(), r);
        EXPECT_TRUE(p->observersRunning());
        EXPECT_EQ(p->delegate(), &into);
    }
    EXPECT_TRUE(r->observersRunning());
    EXPECT_EQ(r->delegate(), &into);
}

// An article's number shows in its connection's row ("a.rar (7/44)") and
// picks out a file's first article for the hand-out: a restored download
// keeps it, also for articles listed out of order. A save state written
// before the numbers were kept numbers them in their saved order.
TEST_F(SaveState, DownloadArticlesComeBackWithTheirNumbers)
{
    const QueuePtr job = makeJob("movie", 1, RestorePoint::Queued);
    const QueuePtr part = addPart(job, "a.rar", 1001, 3, 99);
    const QList<qint64> listed{3, 1, 2};
    for (int i = 0; i < 3; ++i)
        part->segments()[i]->setSegnr(listed[i]);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    ASSERT_TRUE(save());
    const auto numbers = [](const QueuePtr& restored) {
        QList<qint64> out;
        for (const SegmentPtr& s : restored->fileparts().value(0)->segments())
            out << s->segnr();
        return out;
    };
    {
        QueueController into;
        const QList<QueuePtr> back = restore(into, 1);
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(numbers(back[0]), listed);
    }
    ASSERT_TRUE(sqliteExec(dbPath(), QStringLiteral("UPDATE queue SET issample = NULL WHERE type = 3")));
    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(numbers(back[0]), QList<qint64>({1, 2, 3}));
}

struct RestorePointCase
{
    qint64 restorePoint;
    qint64 savedStatus;
    bool restored;
    qint64 restoredStatus;
    QString comment;
};

void PrintTo(const RestorePointCase& c, std::ostream* os)
{
    *os << "restore point " << c.restorePoint << ", status " << c.savedStatus;
}

class SaveStateRestorePoint : public SaveState, public ::testing::WithParamInterface<RestorePointCase>
{
};

TEST_P(SaveStateRestorePoint, DecidesTheStatusAJobComesBackIn)
{
    const RestorePointCase c = GetParam();
    const QueuePtr job = makeJob("job", c.savedStatus, c.restorePoint);
    addPart(job, "a.bin", 1010, 0);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    // A second job after it shows that a dropped job takes its parts along.
    const QueuePtr next = makeJob("next", 1, RestorePoint::Queued);
    addPart(next, "n.bin", 1099, 1, 99);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(next));
    ASSERT_TRUE(save());

    StatusRecordingQueueController into;
    const QList<QueuePtr> back = restore(into, c.restored ? 2 : 1);
    const QueuePtr r = byTitle(back, "job");
    ASSERT_EQ(r != nullptr, c.restored);
    const QueuePtr n = byTitle(back, "next");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->filepartCount(), 1);
    EXPECT_EQ(n->fileparts()[0]->segmentCount(), 1);
    if (!r) return;
    // The state machine takes the job on from there at once (a downloaded
    // job is analysed again), so the code it came back in is the first one
    // reported.
    ASSERT_FALSE(into.statusesOf("job").isEmpty());
    EXPECT_EQ(into.statusesOf("job").first(), c.restoredStatus);
    if (!c.comment.isEmpty()) {
        EXPECT_EQ(r->commentTextField(), c.comment);
    }
    EXPECT_EQ(r->filepartCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Points, SaveStateRestorePoint,
    ::testing::Values(
                      // Its one file written, it has nothing to fetch: it
                      // goes on as after its last written file.
                      RestorePointCase{RestorePoint::Queued, 1, true, 17, ""},
                      RestorePointCase{RestorePoint::Downloaded, 40, true, 17, ""},
                      RestorePointCase{RestorePoint::Repairing, 14, true, 17, ""}, RestorePointCase{RestorePoint::Cancelled, 1, false, 0, ""},
                      RestorePointCase{RestorePoint::Error, 42, true, 42, "Not enough blocks to repair archive"},
                      RestorePointCase{RestorePoint::None, 34, true, 34, ""},
                      // Past the extraction: each goes on at the step it was in.
                      RestorePointCase{RestorePoint::Repairing, 58, true, 58, ""}, RestorePointCase{RestorePoint::Downloaded, 59, true, 53, ""},
                      RestorePointCase{RestorePoint::Repairing, 55, true, 53, ""}, RestorePointCase{RestorePoint::Downloaded, 38, true, 38, ""},
                      RestorePointCase{RestorePoint::Repairing, 52, true, 52, ""}, RestorePointCase{RestorePoint::Downloaded, 37, true, 37, ""},
                      // Still before the archives can be gone: checked again.
                      RestorePointCase{RestorePoint::Repairing, 32, true, 17, ""},
                      RestorePointCase{RestorePoint::Downloaded, 61, true, 61,
                                       "Unable to move files (Disk is full or not accessable)."},
                      // Back at a step after a restart, and failed or finished
                      // there: never moved again.
                      RestorePointCase{RestorePoint::Finishing, 61, true, 61,
                                       "Unable to move files (Disk is full or not accessable)."},
                      RestorePointCase{RestorePoint::Finishing, 10, true, 10, ""},
                      // Past its download with the point of a queued job (its
                      // last file was written before its own count said its
                      // articles were in): stored as a downloaded job is.
                      RestorePointCase{RestorePoint::Queued, 47, true, 17, ""},
                      RestorePointCase{RestorePoint::Queued, 37, true, 37, ""}));

TEST_F(SaveState, JobsNotWorthKeepingAreNotWrittenAndTheOthersKeepTheirOrder)
{
    UserDefaults::standard().setInteger(1, "queueCleaningTag");
    const QueuePtr finished = makeJob("finished", 10, RestorePoint::Finished);
    const QueuePtr cancelled = makeJob("cancelled", 1, RestorePoint::Queued);
    cancelled->setIsCancelled(true);
    const QueuePtr newsgroups = makeJob("newsgroups", 1, RestorePoint::Queued);
    newsgroups->setIsNZB(false);
    newsgroups->setIsNewsgroupsRequest(true);
    const QueuePtr upload222 = makeJob("upload222", 222, RestorePoint::None);
    upload222->setIsNZB(false);
    upload222->setIsUploadObject(true);
    for (const QueuePtr& q : {makeJob("first", 1, RestorePoint::Queued), finished, cancelled, makeJob("second", 17, RestorePoint::Downloaded),
                              newsgroups, upload222, makeJob("third", 105, RestorePoint::Queued)}) {
        addPart(q, "x.bin", 1099, 1, 99);
        saved.addRootQueueObjectToQueueArray(q);
    }
    ASSERT_TRUE(save());
    EXPECT_EQ(storedTitles(1), QStringList({"first", "second", "third"}));
    EXPECT_TRUE(storedTitles(4).isEmpty());
    EXPECT_EQ(storedRows(), 9);
}

TEST_F(SaveState, UploadsKeepTheirArticleStates)
{
    UserDefaults::standard().setString(home.makeFolder("exports"), "uploadNZBExportPath");
    const QueuePtr done = makeJob("done", 204, RestorePoint::None);
    done->setIsNZB(false);
    done->setIsUploadObject(true);
    addPart(done, "d.bin", 1203, 2, 21);

    const QueuePtr up = makeJob("up load", 203, RestorePoint::None);
    up->setIsNZB(false);
    up->setIsUploadObject(true);
    up->setIsBinaryUpload(true);
    up->setMakeNZB(true);
    up->setServerID("server-1");
    up->setMaxArticleSize(384000.7);
    up->setPoster("me <me@x>");
    up->setTotalSegments(3);
    const QueuePtr part = addPart(up, "u.bin", 1202, 3, 21);
    part->setFileUrl("/files/u.bin");
    part->setTotalSegments(3);
    part->segments()[0]->setFilename("subject of u.bin");
    part->segments()[2]->setStatus(ArticleStatus::Uploading);
    up->setBytes(300);

    const QueuePtr text = makeJob("text", 201, RestorePoint::None);
    text->setIsNZB(false);
    text->setIsUploadObject(true);
    text->setTextBody("Hello,\r\nthe body\r\n");
    // A reply: its References go with it, and with the file job posted
    // beside it.
    text->setReferences("<original@example>");
    up->setReferences("<original@example>");
    addPart(text, "post", 1201, 1, 99);

    for (const QueuePtr& q : {done, up, text})
        saved.addRootQueueObjectToQueueArray(q);
    const QString textMid = text->fileparts()[0]->segments()[0]->mid();
    ASSERT_TRUE(save());
    // The save changes nothing on the live jobs, which may still be running.
    EXPECT_EQ(done->status(), UploadStatus::Uploaded);
    EXPECT_EQ(text->fileparts()[0]->segments()[0]->mid(), textMid);
    EXPECT_EQ(storedTitles(4), QStringList({"done", "up load", "text"}));
    // The finished upload is stored without its parts.
    EXPECT_EQ(storedTitles(2), QStringList({"u.bin", "post"}));

    QueueController into;
    const QList<QueuePtr> back = restore(into, 3);
    const QueuePtr d = byTitle(back, "done");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->status(), UploadStatus::Finished);
    EXPECT_EQ(d->filepartCount(), 0);

    const QueuePtr u = byTitle(back, "up load");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->status(), UploadStatus::Queued);
    EXPECT_TRUE(u->isBinaryUpload());
    EXPECT_TRUE(u->makeNZB());
    EXPECT_EQ(u->serverID(), "server-1");
    EXPECT_EQ(u->maxArticleSize(), 384000.0);
    EXPECT_EQ(u->poster(), "me <me@x>");
    EXPECT_EQ(u->nzbExportUrl(), QDir(home.path() + "/exports").filePath("up_load.nzb"));
    ASSERT_EQ(u->filepartCount(), 1);
    const QueuePtr up2 = u->fileparts()[0];
    EXPECT_EQ(up2->status(), FilePartStatus::QueuedForUpload);
    EXPECT_EQ(up2->fileUrl(), "/files/u.bin");
    EXPECT_TRUE(up2->checkboxDisabled());
    const QList<SegmentPtr> segs = up2->segments();
    ASSERT_EQ(segs.size(), 3);
    EXPECT_EQ(segs[0]->filename(), "subject of u.bin");
    EXPECT_EQ(segs[0]->status(), ArticleStatus::Uploaded);
    EXPECT_EQ(segs[2]->status(), ArticleStatus::Queued);
    EXPECT_EQ(segs[2]->segnr(), 3);
    EXPECT_EQ(segs[2]->segtotal(), 3);
    EXPECT_EQ(segs[2]->mid(), part->segments()[2]->mid());
    EXPECT_EQ(u->references(), "<original@example>");
    // Stored with its Message-ID and still to post: it may have gone out
    // after the save, and may be on the server already.
    EXPECT_TRUE(segs[2]->mayHaveGoneOut());
    EXPECT_FALSE(segs[0]->mayHaveGoneOut());
    // One article left, the bytes of the two uploaded ones taken off.
    EXPECT_EQ(up2->totalSegmentsLeftToDownload(), 1);
    EXPECT_EQ(u->totalSegmentsLeftToDownload(), 1);
    EXPECT_EQ(up2->totalBytesLeft(), 100.0);
    EXPECT_EQ(u->totalBytesLeft(), 100.0);

    const QueuePtr t = byTitle(back, "text");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->textBody(), "Hello,\r\nthe body\r\n");
    EXPECT_EQ(t->references(), "<original@example>");
    ASSERT_EQ(t->filepartCount(), 1);
    ASSERT_EQ(t->fileparts()[0]->segmentCount(), 1);
    // The text post comes back with the Message-ID it goes out with.
    ASSERT_FALSE(textMid.isEmpty());
    EXPECT_EQ(t->fileparts()[0]->segments()[0]->mid(), textMid);
    EXPECT_TRUE(t->fileparts()[0]->segments()[0]->mayHaveGoneOut());
}

// An upload's article is posted or still to post, whatever happened to it on
// its way (handed back, given up on its server, refused, found in a store an
// older build wrote): stored and restored in a download's state it would
// never be given out to post again, and its job would never end.
TEST_F(SaveState, AnUploadsArticlesAreNeverStoredOrRestoredInADownloadsState)
{
    UserDefaults::standard().setString(home.makeFolder("exports"), "uploadNZBExportPath");
    const QueuePtr up = makeJob("posting", 203, RestorePoint::None);
    up->setIsNZB(false);
    up->setIsUploadObject(true);
    up->setIsBinaryUpload(true);
    up->setServerID("server-1");
    up->setTotalSegments(7);
    up->setBytes(700);
    const QueuePtr part = addPart(up, "p.bin", 1202, 7, 99);
    part->setFileUrl("/files/p.bin");
    part->setTotalSegments(7);
    const QList<qint64> live{ArticleStatus::Downloading, ArticleStatus::Downloaded, ArticleStatus::Missing,
                             ArticleStatus::Cancelled,   ArticleStatus::Uploading,  ArticleStatus::Uploaded,
                             ArticleStatus::Queued};
    for (qsizetype i = 0; i < live.size(); ++i)
        part->segments()[i]->setStatus(live[i]);
    saved.addRootQueueObjectToQueueArray(up);
    ASSERT_TRUE(save());
    EXPECT_EQ(sqliteColumn(dbPath(), "SELECT status FROM queue WHERE type = 3 ORDER BY ID"),
              QStringList({"99", "99", "99", "99", "20", "21", "99"}));
    // The store of an older build, which kept the article a connection had
    // in a download's state.
    ASSERT_TRUE(sqliteExec(dbPath(), "UPDATE queue SET status = 1 WHERE type = 3 AND issample = 1"));

    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    const QueuePtr u = byTitle(back, "posting");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->status(), UploadStatus::Queued);
    ASSERT_EQ(u->filepartCount(), 1);
    QList<qint64> restored;
    for (const SegmentPtr& seg : u->fileparts()[0]->segments())
        restored.append(seg->status());
    EXPECT_EQ(restored, QList<qint64>({99, 99, 99, 99, 99, 21, 99}));
    // Each keeps the Message-ID it may have gone out with.
    EXPECT_EQ(midsOf(u->fileparts()[0]), midsOf(part));
    EXPECT_EQ(u->fileparts()[0]->totalSegmentsLeftToDownload(), 6);
    EXPECT_EQ(u->totalSegmentsLeftToDownload(), 6);
    EXPECT_EQ(u->totalBytesLeft(), 600.0);
}

TEST_F(SaveState, AnEmptyPasswordLeavesNoPassword)
{
    const QueuePtr job = makeJob("job", 1, RestorePoint::Queued);
    addPart(job, "a.bin", 1099, 1, 99);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    ASSERT_TRUE(save());
    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    ASSERT_EQ(back.size(), 1);
    EXPECT_FALSE(back[0]->hasPassword());
    EXPECT_TRUE(back[0]->password().isEmpty());
}

TEST_F(SaveState, AnEmptyOrMissingStoreRestoresNothing)
{
    QueueController into;
    EXPECT_TRUE(restore(into, 0).isEmpty());
    Logger::shared()->flush();
    const LogFileReader log(home.logFilePath());
    EXPECT_EQ(log.linesWithMessage("Loading previous SaveState.").size(), 1);
    EXPECT_TRUE(log.linesContaining("SaveState loaded from database").isEmpty());
}

TEST_F(SaveState, ATableOfAnotherShapeIsRefusedWhole)
{
    for (const char* extra : {"", ", isnzb INTEGER, extra TEXT"}) {
        SCOPED_TRACE(extra);
        QFile::remove(dbPath());
        const QString columns = QString::fromLatin1("ID INTEGER PRIMARY KEY, type INTEGER, identifier TEXT, "
                                                    "title TEXT, status INTEGER, paused INTEGER, "
                                                    "password TEXT, bytes INTEGER, ispar INTEGER, ismainpar "
                                                    "INTEGER, issample INTEGER, totsegments "
                                                    "INTEGER, path TEXT, restorepoint INTEGER, groups TEXT, "
                                                    "maxsize INTEGER, serverid TEXT, embnzb "
                                                    "INTEGER%1")
                                    .arg(QLatin1String(extra));
        ASSERT_TRUE(
            sqliteExec(dbPath(), "DROP TABLE IF EXISTS queue; CREATE TABLE queue (" + columns + ");"));
        ASSERT_TRUE(sqliteExec(
            dbPath(), "INSERT INTO queue (type, title, status, restorepoint) VALUES (1, 'a', 1, 1)"));
        QueueController into;
        EXPECT_TRUE(restore(into, 0).isEmpty());
    }
    Logger::shared()->flush();
    EXPECT_EQ(LogFileReader(home.logFilePath())
                  .linesWithMessage("Incompatible SaveState version. Import is cancelled.")
                  .size(),
              2);
}

TEST_F(SaveState, PartsBelongToTheirJobByKeyNotByRowOrder)
{
    const QueuePtr a = makeJob("a", 1, RestorePoint::Queued);
    addPart(a, "a.bin", 1099, 2, 99);
    const QueuePtr b = makeJob("b", 1, RestorePoint::Queued);
    addPart(b, "b1.bin", 1099, 2, 99);
    addPart(b, "b2.bin", 1099, 1, 99);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(a));
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(b));
    ASSERT_TRUE(save());
    // Job b's row is lost, and one article of a's part is moved to the end
    // of the table: b's parts must not become a's, and the article stays a's.
    ASSERT_TRUE(sqliteExec(dbPath(), "DELETE FROM queue WHERE type = 1 AND title = 'b'"));
    ASSERT_TRUE(sqliteExec(dbPath(), "UPDATE queue SET ID = 1000 WHERE title = '<a-a.bin-2@x>'"));

    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    ASSERT_EQ(back.size(), 1);
    ASSERT_EQ(back[0]->filepartCount(), 1);
    EXPECT_EQ(midsOf(back[0]->fileparts()[0]), QStringList({"<a-a.bin-1@x>", "<a-a.bin-2@x>"}));
}

TEST_F(SaveState, RowsWithoutKeysAreTiedByTheirOrder)
{
    // A file written without keys: parts follow their job, articles their part.
    ASSERT_TRUE(DBSaveRestore().clearDatabase());
    ASSERT_TRUE(sqliteExec(
        dbPath(), "INSERT INTO queue (ID,type,identifier,title,status,paused,restorepoint,isnzb) VALUES "
                  "(1,1,'q','old',1,0,1,1),(2,2,'f','p.bin',1001,1,NULL,NULL),"
                  "(3,3,NULL,'<m1@x>',2,NULL,NULL,NULL),(4,3,NULL,'<m2@x>',2,NULL,NULL,NULL)"));
    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    ASSERT_EQ(back.size(), 1);
    ASSERT_EQ(back[0]->filepartCount(), 1);
    EXPECT_EQ(midsOf(back[0]->fileparts()[0]), QStringList({"<m1@x>", "<m2@x>"}));
}

// A store an older build wrote (with a rollback journal) comes back as it
// was; the saves made while the program runs then keep it in their own way.
TEST_F(SaveState, AStoreWrittenByAnOlderBuildComesBackAndRunningSavesKeepIt)
{
    const QString path = home.appSupportPath() + "/db/savestate.db";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(sqliteExec(
        path, "PRAGMA journal_mode=DELETE;"
              "CREATE TABLE queue (ID INTEGER PRIMARY KEY, type INTEGER, identifier TEXT, title TEXT, "
              "status INTEGER, paused INTEGER, password TEXT, bytes INTEGER, ispar INTEGER, ismainpar INTEGER, "
              "issample INTEGER, totsegments INTEGER, path TEXT, restorepoint INTEGER, groups TEXT, maxsize "
              "INTEGER, serverid TEXT, embnzb INTEGER, isnzb INTEGER);"
              "CREATE TABLE dbinfo (version INTEGER); INSERT INTO dbinfo (version) VALUES (101);"
              "INSERT INTO queue (ID,type,identifier,title,status,paused,restorepoint,isnzb) VALUES "
              "(1,1,'q','old',1,0,1,1),(2,2,'f','p.bin',1001,1,1,NULL),"
              "(3,3,NULL,'<m1@x>',2,NULL,2,NULL),(4,3,NULL,'<m2@x>',2,NULL,2,NULL)"));
    ASSERT_EQ(sqliteColumn(path, "PRAGMA journal_mode"), QStringList({"delete"}));

    // The job with its part and both articles, in their order.
    const auto restoresTheJob = [this](QueueController& into) {
        const QList<QueuePtr> back = restore(into, 1);
        return back.size() == 1 && back[0]->filepartCount() == 1 &&
               midsOf(back[0]->fileparts()[0]) == QStringList({"<m1@x>", "<m2@x>"});
    };
    QueueController into;
    EXPECT_TRUE(restoresTheJob(into));

    SaveRestoreController saver;
    saver.setQueueController(&into);
    ASSERT_TRUE(saver.saveQueue({}, DBStore::Commit::Committed));
    EXPECT_EQ(sqliteColumn(path, "PRAGMA journal_mode"), QStringList({"wal"}));
    QueueController again;
    EXPECT_TRUE(restoresTheJob(again));
}

TEST_F(SaveState, TheSaveReadsTheQueueOnlyWhileNoOneElseHoldsItsLock)
{
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(makeJob("first", 1, RestorePoint::Queued)));
    std::atomic<bool> done{false};
    std::thread saver;
    {
        // A connection still open holds the lock while it takes an article.
        QMutexLocker lock(&saved.arrayLock());
        saver = std::thread([&] {
            save();
            done = true;
        });
        spinEventLoop(300);
        EXPECT_FALSE(done.load());
        ASSERT_TRUE(saved.addNZBRootObjectToQueue(makeJob("second", 1, RestorePoint::Queued)));
    }
    ASSERT_TRUE(waitUntil([&] { return done.load(); }, 20000));
    saver.join();
    EXPECT_EQ(storedTitles(1), QStringList({"first", "second"}));
}

TEST_F(SaveState, ASaveThatFailsHalfWayLeavesThePreviousQueue)
{
    const QueuePtr a = makeJob("a", 1, RestorePoint::Queued);
    addPart(a, "a.bin", 1099, 5, 99);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(a));
    ASSERT_TRUE(save());
    const qsizetype before = storedRows();

    const QueuePtr b = makeJob("b", 1, RestorePoint::Queued);
    addPart(b, "b.bin", 1099, 50, 99);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(b));
    ASSERT_TRUE(sqliteExec(dbPath(),
                           "CREATE TRIGGER refuse BEFORE INSERT ON queue WHEN NEW.title = '<b-b.bin-25@x>' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    EXPECT_FALSE(save());
    EXPECT_EQ(storedRows(), before);
    EXPECT_EQ(storedTitles(1), QStringList({"a"}));
    Logger::shared()->flush();
    EXPECT_EQ(LogFileReader(home.logFilePath()).linesWithMessage("Commit Failed!").size(), 1);
}

TEST_F(SaveState, AKilledSaveLeavesThePreviousQueue)
{
    const QueuePtr a = makeJob("a", 1, RestorePoint::Queued);
    addPart(a, "a.bin", 1099, 10, 99);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(a));
    ASSERT_TRUE(save());
    const QStringList before = sqliteColumn(dbPath(), "SELECT title FROM queue ORDER BY ID");

    // A queue large enough that its save takes a while.
    for (int j = 0; j < 40; ++j) {
        const QueuePtr big = makeJob(QStringLiteral("big%1").arg(j), 1, 1);
        for (int p = 0; p < 50; ++p)
            addPart(big, QStringLiteral("p%1.bin").arg(p), 1099, 100, 99);
        ASSERT_TRUE(saved.addNZBRootObjectToQueue(big));
    }
    // The transaction is open once its pages reach the journal or the log.
    const QString journal = dbPath() + "-journal";
    const QString log = dbPath() + "-wal";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SaveRestoreController saver;
        saver.setQueueController(&saved);
        // Killed inside the write; what it would answer is never read.
        (void)saver.saveQueue();
        _exit(0);
    }
    // Kill the writer while its transaction is open.
    QElapsedTimer timer;
    timer.start();
    bool inTransaction = false;
    while (timer.elapsed() < 20000) {
        if (QFileInfo::exists(journal) || QFileInfo(log).size() > 0) {
            inTransaction = true;
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) break;
    }
    if (inTransaction) usleep(20000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (!inTransaction) GTEST_SKIP() << "the save ended before it could be interrupted";

    EXPECT_EQ(sqliteColumn(dbPath(), "SELECT title FROM queue ORDER BY ID"), before);
    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->title(), "a");
    EXPECT_EQ(back[0]->fileparts()[0]->segmentCount(), 10);
}

TEST_F(SaveState, ASaveOntoAFullDiskLeavesThePreviousQueue)
{
    const QString dbFolder = QFileInfo(dbPath()).path();
    QDir(dbFolder).removeRecursively();
    QDir().mkpath(dbFolder);
    TmpfsMount disk(dbFolder, 256 * 1024);
    if (!disk.isMounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";

    const QueuePtr a = makeJob("a", 1, RestorePoint::Queued);
    addPart(a, "a.bin", 1099, 10, 99);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(a));
    ASSERT_TRUE(save());
    for (int j = 0; j < 20; ++j) {
        const QueuePtr big = makeJob(QStringLiteral("big%1").arg(j), 1, 1);
        addPart(big, "p.bin", 1099, 500, 99);
        ASSERT_TRUE(saved.addNZBRootObjectToQueue(big));
    }
    EXPECT_FALSE(save());
    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->title(), "a");
    EXPECT_EQ(back[0]->fileparts()[0]->segmentCount(), 10);
}

// A saved queue that the start could not read (its disk full, the index of
// its log not beside it) is kept as it is: no save of the run writes the
// queue over it. The store kept beside the queue (the files-on-disk index)
// is saved all the same with each save, as the save at quit saves it, with
// the save's commit.
TEST_F(SaveState, WhileTheSavedQueueIsKeptUnreadTheStoreBesideItIsStillSaved)
{
    const std::unique_ptr<TmpfsMount> disk = storesOnASmallDisk();
    if (!disk->isMounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    const QueuePtr a = makeJob("a", 1, RestorePoint::Queued);
    addPart(a, "a.bin", 1099, 10, 99);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(a));
    ASSERT_TRUE(save());
    ASSERT_NO_FATAL_FAILURE(startUnableToReadTheSavedQueue());

    QList<DBStore::Commit> besideSaved;
    for (const DBStore::Commit commit : {DBStore::Commit::Committed, DBStore::Commit::Final}) {
        SaveRestoreController saver;
        saver.setQueueController(&saved);
        EXPECT_FALSE(saver.saveQueue([&besideSaved](DBStore::Commit c) { besideSaved.append(c); }, commit));
    }
    EXPECT_EQ(besideSaved, QList<DBStore::Commit>({DBStore::Commit::Committed, DBStore::Commit::Final}));
    DBLogKeeper::release(dbPath());
    EXPECT_EQ(storedTitles(1), QStringList({"a"}));
}

TEST_F(SaveState, ASearchJobSavedBeforeItsArticleListsArrivedFetchesThemAgain)
{
    const QueuePtr search = makeJob("search", 108, RestorePoint::Queued);
    search->setIsNZB(false);
    search->setFilelistReceived(true);
    const QueuePtr p = addPart(search, "s.bin", 0, 0);
    p->setCheckbox(1);
    const QueuePtr empty = makeJob("nolist", 106, RestorePoint::Queued);
    empty->setIsNZB(false);
    saved.addRootQueueObjectToQueueArray(search);
    saved.addRootQueueObjectToQueueArray(empty);
    ASSERT_TRUE(save());

    QueueController into;
    const QList<QueuePtr> back = restore(into, 2);
    const QueuePtr s = byTitle(back, "search");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->filelistReceived());
    EXPECT_FALSE(s->segmentsReceived());
    // Not queued without articles.
    EXPECT_EQ(s->fileparts()[0]->status(), JobStatus::Idle);
    const QueuePtr e = byTitle(back, "nolist");
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->filelistReceived());
    EXPECT_FALSE(e->segmentsReceived());
}

TEST_F(SaveState, JobsNotStartedWhenTheLoadIsCancelledAreNotHandedOver)
{
    for (const char* title : {"one", "two", "three"}) {
        const QueuePtr q = makeJob(title, 1, 1);
        addPart(q, "x.bin", 1099, 1, 99);
        ASSERT_TRUE(saved.addNZBRootObjectToQueue(q));
    }
    ASSERT_TRUE(save());

    QueueController into;
    // The first job's start step queues its part, which adds the job: the
    // user cancels right then.
    const QList<QueuePtr> back = restoreCancelledAt(into, &QueueController::queueArrayDidChange, 1);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->title(), "one");
    EXPECT_EQ(cancelsLogged(), 1);
}

TEST_F(SaveState, APartSavedOnItsWayToTheDiskComesBackWrittenOrIsFetchedAgain)
{
    // Saved while the queue runs: one part's file is written and its
    // articles let go (1017), one is being written (1019).
    const QueuePtr job = makeJob("running", JobStatus::Downloading, RestorePoint::Queued);
    addPart(job, "written.bin", FilePartStatus::WriteFinished, 0);
    addPart(job, "writing.bin", FilePartStatus::Writing, 4, ArticleStatus::Downloaded);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    ASSERT_TRUE(save());

    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    ASSERT_EQ(back.size(), 1);
    const QList<QueuePtr> parts = back[0]->fileparts();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0]->status(), FilePartStatus::Finished);
    EXPECT_TRUE(parts[0]->isDownloaded());
    EXPECT_EQ(parts[0]->checkbox(), 0);
    EXPECT_EQ(parts[1]->status(), FilePartStatus::Queued);
    EXPECT_EQ(parts[1]->totalSegmentsLeftToDownload(), 4);
    EXPECT_EQ(back[0]->totalSegmentsLeftToDownload(), 4);
}

// A written file's sync and digest follow its write: until its write is
// confirmed, nothing after a restart could tell the file from one a power
// cut cut short, so the part is stored as one still being written (its
// articles kept for that) and fetched again, a PAR2 file as any other; once
// confirmed, the part comes back written, its digest with it. A written
// file that a store of an older build kept without a digest was never
// awaiting its confirmation in this run: it stays written, its articles
// (a search-service job keeps them) or not. A job past the steps that could
// fetch it again keeps it written.
TEST_F(SaveState, AWrittenFileIsStoredAsWrittenOnlyOnceItsWriteIsConfirmed)
{
    const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");
    const auto written = [](const QueuePtr& job, const char* name, qint64 articles, bool confirmed) {
        const QueuePtr part = addPart(job, name, FilePartStatus::Finished, articles);
        if (!confirmed) part->markWrittenUnconfirmed();
        part->setIsDownloaded(true);
        return part;
    };
    const QueuePtr running = makeJob("running", JobStatus::Downloading, RestorePoint::Queued);
    written(running, "kept.bin", 0, true)->setMd5(digest);
    written(running, "following.bin", 3, false);
    written(running, "following.vol00+01.par2", 2, false)->setIspar(true);
    written(running, "older.bin", 2, true);
    const QueuePtr stopped = makeJob("stopped", JobStatus::NotEnoughRepairBlocks, RestorePoint::Error);
    written(stopped, "following.bin", 2, false);
    const QueuePtr finishing = makeJob("finishing", JobStatus::CleaningUp, RestorePoint::Repairing);
    written(finishing, "following.bin", 2, false);
    for (const QueuePtr& job : {running, stopped, finishing})
        ASSERT_NO_FATAL_FAILURE(keepForTheSave(job));
    ASSERT_TRUE(save());

    QueueController into;
    const QList<QueuePtr> back = restore(into, 3);
    ASSERT_EQ(back.size(), 3);
    const QList<QueuePtr> parts = byTitle(back, "running")->fileparts();
    ASSERT_EQ(parts.size(), 4);
    EXPECT_TRUE(parts[0]->isDownloaded());
    EXPECT_EQ(parts[0]->md5(), digest);
    for (const int fetched : {1, 2}) {
        SCOPED_TRACE(fetched);
        EXPECT_FALSE(parts[fetched]->isDownloaded());
        EXPECT_EQ(parts[fetched]->status(), FilePartStatus::Queued);
    }
    EXPECT_EQ(parts[1]->totalSegmentsLeftToDownload(), 3);
    EXPECT_TRUE(parts[3]->isDownloaded());
    EXPECT_EQ(parts[3]->status(), FilePartStatus::Finished);
    // Stopped at an error of its set's steps, it goes back to the end of its
    // download to fetch the file again (and passes it once more).
    const QueuePtr fetching = byTitle(back, "stopped");
    EXPECT_FALSE(fetching->fileparts()[0]->isDownloaded());
    EXPECT_EQ(fetching->fileparts()[0]->totalSegmentsLeftToDownload(), 2);
    EXPECT_NE(fetching->status(), JobStatus::NotEnoughRepairBlocks);
    EXPECT_TRUE(byTitle(back, "finishing")->fileparts()[0]->isDownloaded());
    // Kept without a digest by an older store, it is stored written again,
    // never fetched at the next start.
    SaveRestoreController again;
    again.setQueueController(&into);
    ASSERT_TRUE(again.saveQueue());
    // (The job in its last steps has finished meanwhile: it is not kept.)
    QueueController third;
    const QList<QueuePtr> once = restore(third, 2);
    ASSERT_EQ(once.size(), 2);
    EXPECT_TRUE(byTitle(once, "running")->fileparts()[3]->isDownloaded());
}

// A job stopped for the user because a written file is not what was written
// comes back stopped with its reason after the code's text, and the file
// with its mark, after each of two restarts.
TEST_F(SaveState, AJobStoppedForAFileNotAsWrittenComesBackWithItsReasonAndTheFilesMark)
{
    const QueuePtr job = makeJob("changed", JobStatus::PausedPossiblyIncomplete, RestorePoint::Error);
    job->setIsPaused(true);
    const QString reason =
        QStringLiteral("changed on disk after it was written: notes.nfo: it is 10 bytes long, it was 20");
    job->setFailureReason(reason);
    const QueuePtr data = addPart(job, "data.bin", FilePartStatus::Finished, 0);
    data->setIsDownloaded(true);
    data->setMd5(QStringLiteral("0123456789abcdef0123456789abcdef"));
    const QueuePtr notes = addPart(job, "notes.nfo", FilePartStatus::Finished, 0);
    notes->setIsDownloaded(true);
    notes->setMd5(QStringLiteral("fedcba9876543210fedcba9876543210"));
    notes->setNotAsWritten(QStringLiteral("it is 10 bytes long, it was 20"));
    ASSERT_NO_FATAL_FAILURE(keepForTheSave(job));
    ASSERT_TRUE(save());

    restoreTwice([&](const QueuePtr& back) {
        EXPECT_EQ(back->status(), JobStatus::PausedPossiblyIncomplete);
        EXPECT_TRUE(back->isPaused());
        EXPECT_EQ(back->commentTextField(), "(Paused) " +
                                                QCodeClass::textOf(JobStatus::PausedPossiblyIncomplete) +
                                                " (" + reason + ")");
        EXPECT_EQ(FileShortfall::describe(*back->fileparts()[1]),
                  "Changed on disk (it is 10 bytes long, it was 20)");
        EXPECT_EQ(FileShortfall::describe(*back->fileparts()[0]), "");
        EXPECT_EQ(FileShortfall::describe(FileShortfall::ofJob(*back)), "1 file changed on disk");
    });
}

// A failed write stopped the job (paused at 50 once its articles were all
// in, a part at 1018): it comes back stopped for that reason, never queued,
// and the part not wholly written is fetched again from its first article
// once the user resumes.
TEST_F(SaveState, AJobStoppedByAFailedWriteComesBackStoppedAndFetchesTheFileWhenResumed)
{
    const QueuePtr job = makeJob("full", JobStatus::FilePartFailed, RestorePoint::Downloaded);
    job->setIsPaused(true);
    addPart(job, "written.bin", FilePartStatus::WriteFinished, 0);
    addPart(job, "failed.bin", FilePartStatus::WriteFailed, 4, ArticleStatus::Downloaded);
    const QueuePtr paused = makeJob("paused", JobStatus::QueuedForDownload, RestorePoint::Queued);
    paused->setIsPaused(true);
    addPart(paused, "p.bin", FilePartStatus::Queued, 2, ArticleStatus::Queued);
    for (const QueuePtr& q : {job, paused})
        ASSERT_TRUE(saved.addNZBRootObjectToQueue(q));
    ASSERT_TRUE(save());

    QueueController into;
    const QList<QueuePtr> back = restore(into, 2);
    const QueuePtr full = byTitle(back, "full");
    ASSERT_TRUE(full);
    spinEventLoop(100);
    EXPECT_EQ(full->status(), JobStatus::FilePartFailed);
    EXPECT_TRUE(full->isPaused());
    EXPECT_TRUE(full->diskNotReady());
    const QString comment = full->commentTextField();
    EXPECT_TRUE(comment.startsWith(
        "(Paused) Disk not accessable or no disk space left. Click resume to continue. (failed.bin"))
        << comment.toStdString();
    const QList<QueuePtr> parts = full->fileparts();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0]->status(), FilePartStatus::Finished);
    EXPECT_EQ(parts[1]->status(), FilePartStatus::Queued);
    EXPECT_EQ(parts[1]->segmentCount(), 4);
    EXPECT_EQ(full->totalSegmentsLeftToDownload(), 4);
    // A job the user paused comes back paused where it was.
    const QueuePtr p = byTitle(back, "paused");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->status(), JobStatus::QueuedForDownload);
    EXPECT_TRUE(p->isPaused());
    EXPECT_FALSE(p->diskNotReady());

    into.resumeQueueObject(full);
    EXPECT_TRUE(waitUntil([&] { return full->status() == JobStatus::QueuedForDownload; }, 10000));
    EXPECT_FALSE(full->isPaused());
    EXPECT_FALSE(full->diskNotReady());
    EXPECT_EQ(parts[1]->status(), FilePartStatus::Queued);
    EXPECT_EQ(full->totalSegmentsLeftToDownload(), 4);
}

// A file whose sync failed after its write was reported: stored before the
// scheduler took it on (its job running, the part at the code of a written
// file) or with its job's stop while the part still stood so, it comes back
// not written, its articles kept, and is fetched again: at once in the
// running job, once the user resumes the stopped one, which comes back
// stopped naming the file. Never taken for written.
TEST_F(SaveState, AFileWhoseSyncFailedComesBackNotWrittenWhereverTheSaveCaughtIt)
{
    const QString why = QStringLiteral("could not be brought to the disk (Input/output error)");
    const auto written = [](const QueuePtr& job, const char* name) {
        const QueuePtr part = addPart(job, name, FilePartStatus::Finished, 0);
        part->setIsDownloaded(true);
        part->setMd5(QStringLiteral("0123456789abcdef0123456789abcdef"));
    };
    const auto withdrawn = [&why](const QueuePtr& job, const char* name, qint64 status) {
        const QueuePtr part = addPart(job, name, status, 3, ArticleStatus::Downloaded);
        const quint32 write = part->markWrittenUnconfirmed();
        part->setIsDownloaded(true);
        EXPECT_TRUE(part->withdrawUnconfirmedWrite(write, why));
    };
    const QueuePtr running = makeJob("running", JobStatus::AllFilesWritten, RestorePoint::Downloaded);
    written(running, "r1.bin");
    withdrawn(running, "r2.bin", FilePartStatus::WriteFinished);
    const QueuePtr stopped = makeJob("stopped", JobStatus::FilePartFailed, RestorePoint::Queued);
    stopped->setIsPaused(true);
    stopped->setDiskNotReady(true);
    stopped->setFailureReason("s2.bin: " + why + "; Resume fetches it again");
    written(stopped, "s1.bin");
    withdrawn(stopped, "s2.bin", FilePartStatus::Finished);
    for (const QueuePtr& job : {running, stopped})
        ASSERT_NO_FATAL_FAILURE(keepForTheSave(job));
    ASSERT_TRUE(save());

    QueueController into;
    const QList<QueuePtr> back = restore(into, 2);
    const QueuePtr r = byTitle(back, "running");
    const QueuePtr s = byTitle(back, "stopped");
    ASSERT_TRUE(r && s);
    ASSERT_EQ(r->fileparts().size(), 2);
    EXPECT_TRUE(r->fileparts()[0]->isDownloaded());
    const QueuePtr r2 = r->fileparts()[1];
    EXPECT_FALSE(r2->isDownloaded());
    EXPECT_EQ(r2->status(), FilePartStatus::Queued);
    EXPECT_EQ(r2->totalSegmentsLeftToDownload(), 3);
    EXPECT_EQ(r->status(), JobStatus::QueuedForDownload);
    EXPECT_FALSE(r->isPaused());

    EXPECT_EQ(s->status(), JobStatus::FilePartFailed);
    EXPECT_TRUE(s->isPaused());
    EXPECT_TRUE(s->commentTextField().startsWith(
        "(Paused) Disk not accessable or no disk space left. Click resume to continue. (s2.bin: " + why))
        << s->commentTextField().toStdString();
    ASSERT_EQ(s->fileparts().size(), 2);
    const QueuePtr s2 = s->fileparts()[1];
    EXPECT_FALSE(s2->isDownloaded());
    EXPECT_EQ(s2->segmentCount(), 3);
    into.resumeQueueObject(s);
    EXPECT_TRUE(waitUntil([&] { return s->status() == JobStatus::QueuedForDownload; }, 10000));
    EXPECT_EQ(s2->status(), FilePartStatus::Queued);
    EXPECT_EQ(s->totalSegmentsLeftToDownload(), 3);
}

// A job stopped by a file that cannot be fetched again (its articles were
// not kept) comes back with nothing to queue: the scheduler hears it at its
// stop first, and the line of its code names the file, as its row does.
TEST_F(SaveState, ARestoredStopNamesTheFileInTheLineOfItsCode)
{
    const QString reason = QStringLiteral("c2.bin: could not be brought to the disk (Input/output error); its "
                                          "articles were not kept, so it cannot be fetched again");
    const QueuePtr job = makeJob("stopped", JobStatus::FilePartFailed, RestorePoint::Queued);
    job->setIsPaused(true);
    job->setDiskNotReady(true);
    job->setFailureReason(reason);
    const QueuePtr c1 = addPart(job, "c1.bin", FilePartStatus::Finished, 0);
    c1->setIsDownloaded(true);
    c1->setMd5(QStringLiteral("0123456789abcdef0123456789abcdef"));
    addPart(job, "c2.bin", FilePartStatus::DownloadError, 0)
        ->setFailureReason(QStringLiteral("could not be brought to the disk (Input/output error)"));
    ASSERT_NO_FATAL_FAILURE(keepForTheSave(job));
    ASSERT_TRUE(save());

    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    ASSERT_EQ(back.size(), 1);
    const QString stop =
        "Disk not accessable or no disk space left. Click resume to continue. (" + reason + ")";
    EXPECT_EQ(back[0]->commentTextField(), "(Paused) " + stop);
    Logger::shared()->flush();
    const LogFileReader log(home.logFilePath());
    EXPECT_EQ(log.linesContaining("stopped 50 (").size(), 1);
    EXPECT_EQ(log.linesContaining("stopped 50 (" + stop + ")").size(), 1)
        << log.linesContaining("stopped 50 (").join(u'\n').toStdString();
}

// The recovery volumes of a job come back with the blocks their names give,
// as an imported job's do: chosen before the stop and fetched after it, or
// on disk already, each counts for the repair; the index holds none.
TEST_F(SaveState, RecoveryVolumesComeBackWithTheBlocksTheirNamesGive)
{
    const QueuePtr job = makeJob("film", JobStatus::NeedsMoreRepairBlocks, RestorePoint::Downloaded);
    job->setHasRepairFiles(true);
    addPart(job, "film.mkv", FilePartStatus::Finished, 0);
    const QueuePtr index = addPart(job, "film.par2", FilePartStatus::Finished, 0);
    const QueuePtr chosen = addPart(job, "film.vol00+16.par2", FilePartStatus::Queued, 2, ArticleStatus::Queued);
    const QueuePtr written = addPart(job, "film.vol16+32.par2", FilePartStatus::Finished, 0);
    const QueuePtr held = addPart(job, "film.VOL48+08.PAR2", FilePartStatus::OnHold, 2, ArticleStatus::Queued);
    held->setCheckbox(0);
    for (const QueuePtr& p : {index, chosen, written, held})
        p->setIspar(true);
    keepForTheSave(job);
    ASSERT_TRUE(save());

    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    ASSERT_EQ(back.size(), 1);
    QMap<QString, qint64> blocks;
    for (const QueuePtr& part : back[0]->fileparts())
        blocks.insert(part->filename(), part->repairblocks());
    EXPECT_EQ(blocks, (QMap<QString, qint64>{{"film.mkv", 0},
                                             {"film.par2", 0},
                                             {"film.vol00+16.par2", 16},
                                             {"film.vol16+32.par2", 32},
                                             {"film.VOL48+08.PAR2", 8}}));
}

// A PAR2 file selected but without articles (its main file, chosen again
// after it was lost from the disk) cannot be fetched: it comes back
// unselected, and the job with it. A data file without articles still
// costs its job (RowsThatCannotMakeAMovingJobAreDroppedWithAMessageEach).
TEST_F(SaveState, APar2FileWithoutArticlesComesBackUnselectedWithItsJob)
{
    ScriptedDialogAnswerer answerer;
    const QueuePtr job = makeJob("film", JobStatus::QueuedForDownload, RestorePoint::Downloaded);
    job->setHasRepairFiles(true);
    addPart(job, "film.mkv", FilePartStatus::Finished, 0);
    const QueuePtr main = addPart(job, "film.par2", FilePartStatus::Queued, 0);
    main->setIspar(true);
    const QueuePtr held = addPart(job, "film.vol00+04.par2", FilePartStatus::OnHold, 2, ArticleStatus::Queued);
    held->setIspar(true);
    held->setCheckbox(0);
    keepForTheSave(job);
    ASSERT_TRUE(save());

    QueueController into;
    const QList<QueuePtr> back = restore(into, 1);
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(answerer.asked().isEmpty());
    const QList<QueuePtr> parts = back[0]->fileparts();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[1]->filename(), "film.par2");
    EXPECT_EQ(parts[1]->checkbox(), 0);
    EXPECT_FALSE(parts[1]->isDownloaded());
    EXPECT_EQ(parts[1]->status(), JobStatus::Idle);
    EXPECT_EQ(parts[2]->checkbox(), 0);
    EXPECT_EQ(parts[2]->segmentCount(), 2);
    EXPECT_EQ(back[0]->totalSegmentsLeftToDownload(), 0);
}

// Restored and saved again, and again, while the user has not resumed it:
// the part that was not written is stored as not written each time, so the
// job keeps its stop and its reason; once resumed, the part is stored as the
// queued part it then is.
TEST_F(SaveState, AFailedWriteKeepsItsReasonAcrossAnyNumberOfRestartsUntilTheJobIsResumed)
{
    const QueuePtr job = makeJob("full", JobStatus::FilePartFailed, RestorePoint::Downloaded);
    job->setIsPaused(true);
    addPart(job, "written.bin", FilePartStatus::WriteFinished, 0);
    addPart(job, "failed.bin", FilePartStatus::WriteFailed, 4, ArticleStatus::Downloaded);
    addPart(job, "later.bin", FilePartStatus::Queued, 2, ArticleStatus::Queued);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    ASSERT_TRUE(save());
    auto storedStatus = [&] {
        return sqliteColumn(dbPath(), QStringLiteral("SELECT status FROM queue WHERE type = 2 ORDER BY ID"));
    };
    ASSERT_EQ(storedStatus(), QStringList({"1017", "1018", "1099"}));

    std::vector<std::unique_ptr<QueueController>> starts;
    QueuePtr back;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        starts.push_back(std::make_unique<QueueController>());
        const QList<QueuePtr> jobs = restore(*starts.back(), 1);
        ASSERT_EQ(jobs.size(), 1);
        back = jobs[0];
        spinEventLoop(50);
        EXPECT_EQ(back->status(), JobStatus::FilePartFailed);
        EXPECT_TRUE(back->isPaused());
        EXPECT_EQ(back->commentTextField(),
                  "(Paused) Disk not accessable or no disk space left. Click resume to continue. (failed.bin)");
        SaveRestoreController saver;
        saver.setQueueController(starts.back().get());
        ASSERT_TRUE(saver.saveQueue());
        EXPECT_EQ(storedStatus(), QStringList({"1010", "1018", "1099"}));
    }

    starts.back()->resumeQueueObject(back);
    EXPECT_TRUE(waitUntil([&] { return back->status() == JobStatus::QueuedForDownload; }, 10000));
    SaveRestoreController saver;
    saver.setQueueController(starts.back().get());
    ASSERT_TRUE(saver.saveQueue());
    EXPECT_EQ(storedStatus(), QStringList({"1010", "1099", "1099"}));
}

// A job stopped by a failed write, one of its written files with two of its
// five articles missing and one kept although it failed its CRC check:
// after each of two restarts every file says what it said before (the
// unwritten one with the system's words), the job's count is the same, and
// the job waits with its reason as the write left it.
TEST_F(SaveState, WhatAJobsFilesLackAndWhyItStoppedComeBackTheSameAfterEachOfTwoRestarts)
{
    const QueuePtr job = makeJob("marks", JobStatus::FilePartFailed, RestorePoint::Downloaded);
    job->setIsPaused(true);
    job->setDiskNotReady(true);
    job->setFailureReason("full.bin: File too large");
    const QueuePtr whole = addPart(job, "whole.bin", FilePartStatus::Finished, 0);
    whole->setIsDownloaded(true);
    const QueuePtr gaps = addPart(job, "GAPS.BIN", FilePartStatus::Finished, 0);
    gaps->setIsDownloaded(true);
    gaps->setIsIncomplete(true);
    gaps->setTotalSegments(5);
    gaps->setTotalMissingArticles(2);
    gaps->incrementArticlesFailedCheck();
    job->setTotalMissingArticles(2);
    job->incrementArticlesFailedCheck();
    const QueuePtr full = addPart(job, "full.bin", FilePartStatus::WriteFailed, 4, ArticleStatus::Downloaded);
    full->setFailureReason("File too large");
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    const auto describe = [](const QueuePtr& j) {
        QStringList out;
        for (const QueuePtr& part : j->fileparts())
            out << part->filename() + ": " + FileShortfall::describe(*part);
        const FileShortfall::Counts counts = FileShortfall::ofJob(*j);
        out << FileShortfall::describe(counts) << QString::number(j->articlesFailedCheck());
        return out;
    };
    const QStringList before = describe(job);
    ASSERT_EQ(before, QStringList({"whole.bin: ", "GAPS.BIN: Incomplete (2 of 5 articles missing)",
                                   "full.bin: Error while saving file to disk (File too large)",
                                   "1 file and 2 articles missing", "1"}));
    ASSERT_TRUE(save());

    restoreTwice([&](const QueuePtr& back) {
        EXPECT_EQ(back->status(), JobStatus::FilePartFailed);
        EXPECT_TRUE(back->isPaused());
        EXPECT_EQ(back->commentTextField(),
                  "(Paused) Disk not accessable or no disk space left. Click resume to "
                  "continue. (full.bin: File too large)");
        EXPECT_EQ(describe(back), before);
        EXPECT_EQ(back->totalMissingArticles(), 2);
        EXPECT_TRUE(back->fileparts()[1]->isIncomplete());
    });
}

// A join stopped because the disk had no room waits paused with the
// system's words after a restart, as it did before: it is handed to its join
// again and waits there for the user's resume.
TEST_F(SaveState, AJoinStoppedForDiskSpaceComesBackWaitingWithItsReason)
{
    const QString folder = home.makeFolder("incoming/film");
    ASSERT_TRUE(writeFileBytes(folder + "/film.mkv.001", QByteArray(1000, 'a')));
    ASSERT_TRUE(writeFileBytes(folder + "/film.mkv.002", QByteArray(1000, 'b')));
    const QueuePtr job = makeJob("film", JobStatus::ReadyToJoinFileParts, RestorePoint::Downloaded);
    job->setDownloadUrl(folder);
    job->setIsPaused(true);
    job->setDiskNotReady(true);
    job->setFailureReason("No space left on device :: " + folder + "/film.mkv");
    for (const char* name : {"film.mkv.001", "film.mkv.002"}) {
        const QueuePtr part = addPart(job, name, FilePartStatus::Finished, 0);
        part->setIsDownloaded(true);
    }
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    ASSERT_TRUE(save());

    QueueController into;
    const QList<QueuePtr> jobs = restore(into, 1);
    ASSERT_EQ(jobs.size(), 1);
    const QueuePtr back = jobs[0];
    EXPECT_TRUE(waitUntil([&] { return back->status() == JobStatus::ReadyToJoinFileParts; }, 5000))
        << back->status();
    spinEventLoop(50);
    EXPECT_TRUE(back->isPaused());
    EXPECT_TRUE(back->diskNotReady());
    EXPECT_EQ(back->commentTextField(), "(Paused) Disk not accessable or no disk space left. Click resume to "
                                        "continue. (No space left on device :: " +
                                            folder + "/film.mkv)");
}

// Holds back the work of the global pool (a restored job's analysis and
// hand-over among it) until release(): one thread, kept busy.
class HeldGlobalPool
{
public:
    HeldGlobalPool()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->waitForDone();
        savedMax_ = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        pool->start([this] {
            started_.release();
            gate_.acquire();
        });
        started_.acquire();
    }
    ~HeldGlobalPool()
    {
        release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(savedMax_);
    }
    void release()
    {
        if (std::exchange(released_, true)) return;
        gate_.release();
    }

private:
    QSemaphore started_, gate_;
    bool released_ = false;
    int savedMax_ = 0;
};

// The saved queue loaded into `into` as at start-up, its hand-overs held back
// until release(): each job is started and listed, none handed over.
class HeldRestore
{
public:
    explicit HeldRestore(QueueController& into)
    {
        loader_.setQueueController(&into);
        loaded_ = SaveState::loadOnAThread(loader_);
        loader_.whenRestored([this] { restored_ = true; });
    }
    bool loaded() const { return loaded_; }
    // Whether every job is handed over.
    bool restored() const { return restored_; }
    void release() { pool_.release(); }

private:
    SaveRestoreController loader_;
    HeldGlobalPool pool_; // held before the load begins
    bool loaded_ = false;
    bool restored_ = false;
};

// The restart the test saw fail under load: a restored job's parts are
// queued in its start step, and its download ran through to the move into
// the final folder while its hand-over still waited on the pool. The
// hand-over set the job's status and pause flag again, and each of the
// three deliveries moved the files: the second and third moved them on into
// "job.1" and "job.2", and the job ended at MoveFilesError.
TEST_F(SaveState, AJobThatMovedOnBeforeItsHandOverIsNotSentThroughItsStepAgain)
{
    const QString downloads = home.makeFolder("incoming/job");
    const QString final = home.makeFolder("final");
    ASSERT_TRUE(writeFileBytes(downloads + "/a.bin", "the file"));
    UserDefaults::standard().setBool(true, "moveAfterDownload");
    UserDefaults::standard().setObject(final, "moveAfterDownloadPath");
    const QueuePtr job = makeJob("job", JobStatus::Downloading, RestorePoint::Queued);
    job->setHasRepairFiles(true);
    job->setDownloadUrl(downloads);
    addPart(job, "a.bin", FilePartStatus::Downloading, 2, ArticleStatus::Queued);
    ASSERT_NO_FATAL_FAILURE(keepForTheSave(job));
    ASSERT_TRUE(save());

    StatusRecordingQueueController into;
    HeldRestore start(into);
    ASSERT_TRUE(start.loaded());
    // Started, queued by its part, and heard by the scheduler; not handed over.
    ASSERT_TRUE(waitUntil([&] { return into.statusesOf("job") == QList<qint64>{JobStatus::QueuedForDownload}; }));
    EXPECT_FALSE(start.restored());
    const QueuePtr r = into.queueArray().value(0);
    ASSERT_TRUE(r);
    // Its articles in and its files written, its steps reach the move.
    placeJobAt(r, JobStatus::MovingToFinalDestination);
    ASSERT_TRUE(waitUntil([&] { return into.statusesOf("job").contains(JobStatus::MovingToFinalDestination); }));

    start.release();
    ASSERT_TRUE(waitUntil([&] { return start.restored(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return r->status() == JobStatus::Finished || r->status() == JobStatus::MoveFilesError; },
                          20000));
    QThreadPool::globalInstance()->waitForDone();
    spinEventLoop(100);
    EXPECT_EQ(r->status(), JobStatus::Finished) << r->commentTextField().toStdString();
    EXPECT_EQ(into.statusesOf("job"),
              QList<qint64>({JobStatus::QueuedForDownload, JobStatus::MovingToFinalDestination, JobStatus::Finished}));
    EXPECT_EQ(fileBytes(final + "/job/a.bin"), QByteArray("the file"));
    EXPECT_EQ(QDir(final).entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(u','), QStringLiteral("job"));
}

// A job restored at a stop is in the queue, where the user may resume it,
// before its hand-over. Set once more by the hand-over, the stop had its step
// pause the job again: the resume was lost, and the job sat paused, queued.
TEST_F(SaveState, AResumeGivenBeforeTheHandOverIsKept)
{
    const QueuePtr job = makeJob("job", JobStatus::PausedPossiblyIncomplete, RestorePoint::Error);
    job->setIsPaused(true);
    job->setFailureReason("changed on disk after it was written: a.bin: it is 1 byte long, it was 200; "
                          "Resume fetches it again");
    addPart(job, "a.bin", FilePartStatus::Queued, 2, ArticleStatus::Queued);
    ASSERT_NO_FATAL_FAILURE(keepForTheSave(job));
    ASSERT_TRUE(save());

    StatusRecordingQueueController into;
    HeldRestore start(into);
    ASSERT_TRUE(start.loaded());
    ASSERT_TRUE(waitUntil([&] { return into.queueArray().size() == 1; }));
    const QueuePtr r = into.queueArray().first();
    EXPECT_FALSE(start.restored());
    ASSERT_TRUE(r->isPaused());
    ASSERT_EQ(r->status(), JobStatus::PausedPossiblyIncomplete);

    // The hand-over waits for this thread, and the resume's step behind it.
    start.release();
    QThreadPool::globalInstance()->waitForDone();
    into.resumeQueueObject(r);
    ASSERT_TRUE(waitUntil(
        [&] { return start.restored() && into.statusesOf("job").contains(JobStatus::QueuedForDownload); },
        20000));
    EXPECT_EQ(into.statusesOf("job"), QList<qint64>{JobStatus::QueuedForDownload});
    EXPECT_FALSE(r->isPaused());
    EXPECT_EQ(r->commentTextField(), QStringLiteral("Queued for downloading"));
    EXPECT_EQ(r->totalSegmentsLeftToDownload(), 2);
}

// Paused by the program, not by the user: a job held for want of disk space
// is stored so, and comes back held, saying why, until the free-space
// guard's first answer; it goes on by itself once the guard finds room,
// whether that comes before its start, before its hand-over or after it,
// and waits on while there is none. A job the user paused stays paused; a
// job that waited for a server tries the servers again at once.
struct HeldForSpaceCase
{
    const char* name;
    // The guard's answers (true: room), before the restore, while the job
    // is on its way to the queue (started, not handed over), and after.
    QList<bool> before, onItsWay, after;
    bool goesOn;
};

void PrintTo(const HeldForSpaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveStateHeldForSpace : public SaveState, public ::testing::WithParamInterface<HeldForSpaceCase>
{
};

TEST_P(SaveStateHeldForSpace, AJobTheProgramPausedComesBackAndGoesOnOnceThereIsRoom)
{
    const HeldForSpaceCase c = GetParam();
    const QString heldComment = QStringLiteral("(Paused) You are almost out of disk space.");
    // Held with all its files written: nothing of it is queued before its
    // hand-over, whose check of its files sends it on to the join, the step
    // it is held at.
    const QueuePtr held = makeJob("held", JobStatus::AllFilesWritten, RestorePoint::Downloaded);
    held->setDownloadUrl(home.makeFolder("incoming/held"));
    for (const char* name : {"h1.bin", "h2.bin"}) {
        addPart(held, name, FilePartStatus::Finished, 0)->setIsDownloaded(true);
        ASSERT_TRUE(writeFileBytes(held->downloadUrl() + "/" + name, "written"));
    }
    const QueuePtr queued = makeJob("queued", JobStatus::QueuedForDownload, RestorePoint::Queued);
    addPart(queued, "q.bin", FilePartStatus::Queued, 2, ArticleStatus::Queued);
    const QueuePtr user = makeJob("user", JobStatus::QueuedForDownload, RestorePoint::Queued);
    user->setIsPaused(true);
    addPart(user, "u.bin", FilePartStatus::Queued, 2, ArticleStatus::Queued);
    for (const QueuePtr& job : {held, queued, user})
        ASSERT_NO_FATAL_FAILURE(keepForTheSave(job));
    // An upload, paused by the guard at its next step.
    const QueuePtr upload = makeJob("upload", UploadStatus::Queued, RestorePoint::None);
    upload->setIsNZB(false);
    upload->setIsUploadObject(true);
    upload->setIsBinaryUpload(true);
    addPart(upload, "p.bin", 1201, 2, ArticleStatus::Queued);
    saved.addRootQueueObjectToQueueArray(upload);
    saved.outOfDiskSpace(true);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(queued->isPaused());
    ASSERT_TRUE(upload->shouldPause());
    upload->setIsPaused(true);
    // No server answered while there was room, later.
    const QueuePtr server = makeJob("server", JobStatus::NewsServerUnreachable, RestorePoint::Queued);
    server->setIsPaused(true);
    addPart(server, "s.bin", FilePartStatus::Queued, 2, ArticleStatus::Queued);
    ASSERT_NO_FATAL_FAILURE(keepForTheSave(server));
    ASSERT_TRUE(QueueController::isWaitingForAServer(server));
    ASSERT_TRUE(save());
    EXPECT_EQ(sqliteColumn(dbPath(), "SELECT paused FROM queue WHERE type = 4"), QStringList({"0"}));
    const QStringList flags = sqliteColumn(dbPath(), "SELECT issample FROM queue WHERE type = 1 ORDER BY ID");
    EXPECT_EQ(flags, QStringList({"8", "8", "0", "0"}));

    StatusRecordingQueueController into;
    for (const bool room : c.before)
        into.outOfDiskSpace(!room);
    HeldRestore start(into);
    ASSERT_TRUE(start.loaded());
    for (const bool room : c.onItsWay)
        into.outOfDiskSpace(!room);
    start.release();
    ASSERT_TRUE(waitUntil([&] { return start.restored(); }, 20000));
    for (const bool room : c.after)
        into.outOfDiskSpace(!room);
    QThreadPool::globalInstance()->waitForDone();
    spinEventLoop(100);

    const QList<QueuePtr> back = into.queueArray();
    ASSERT_EQ(back.size(), 5);
    for (const char* title : {"held", "queued"}) {
        SCOPED_TRACE(title);
        const QueuePtr job = byTitle(back, title);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->isPaused(), !c.goesOn);
        if (c.goesOn)
            EXPECT_NE(job->commentTextField(), heldComment);
        else
            EXPECT_EQ(job->commentTextField(), heldComment);
    }
    EXPECT_EQ(byTitle(back, "queued")->status(), JobStatus::QueuedForDownload);
    // Held at the join, or gone on through it.
    EXPECT_EQ(into.statusesOf("held").contains(JobStatus::JoiningFilePartsDone), c.goesOn)
        << ::testing::PrintToString(into.statusesOf("held"));
    EXPECT_TRUE(byTitle(back, "user")->isPaused());
    EXPECT_FALSE(byTitle(back, "upload")->isPaused());
    // Restored running, the job that waited for a server is held by the
    // guard alone, as any running job.
    const QList<bool> answers = c.before + c.onItsWay + c.after;
    const bool noRoom = !answers.isEmpty() && !answers.last();
    const QueuePtr sv = byTitle(back, "server");
    EXPECT_EQ(sv->isPaused(), noRoom);
    EXPECT_EQ(sv->status(), JobStatus::QueuedForDownload);
}

INSTANTIATE_TEST_SUITE_P(
    Guard, SaveStateHeldForSpace,
    ::testing::Values(HeldForSpaceCase{"NoAnswerYet", {}, {}, {}, false},
                      HeldForSpaceCase{"RoomBeforeTheStart", {true}, {}, {}, true},
                      HeldForSpaceCase{"RoomWhileOnItsWay", {}, {true}, {}, true},
                      HeldForSpaceCase{"RoomAfterTheHandOver", {}, {}, {true}, true},
                      HeldForSpaceCase{"StillNoRoom", {false}, {}, {}, false},
                      HeldForSpaceCase{"NoRoomThenRoomWhileOnItsWay", {false}, {true}, {}, true},
                      HeldForSpaceCase{"NoRoomThenRoomAfterTheHandOver", {}, {false}, {true}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The hand-over tells the scheduler of a job that nothing has moved yet
// once: its status, and its pause where it is paused. A running job's pause
// flag set again is a resume, which sets the status once more.
struct HandOverCase
{
    const char* name;
    qint64 savedStatus;
    qint64 restorePoint;
    bool paused;
    bool partToFetch;
    QList<qint64> heard;
};

void PrintTo(const HandOverCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveStateHandOver : public SaveState, public ::testing::WithParamInterface<HandOverCase>
{
};

TEST_P(SaveStateHandOver, TellsTheSchedulerOfARestoredJobOnce)
{
    const HandOverCase c = GetParam();
    const QString downloads = home.makeFolder("incoming/job");
    const QString final = home.makeFolder("final");
    ASSERT_TRUE(writeFileBytes(downloads + "/a.bin", "the file"));
    UserDefaults::standard().setBool(true, "moveAfterDownload");
    UserDefaults::standard().setObject(final, "moveAfterDownloadPath");
    const QueuePtr job = makeJob("job", c.savedStatus, c.restorePoint);
    job->setIsPaused(c.paused);
    job->setDownloadUrl(downloads);
    if (c.partToFetch)
        addPart(job, "a.bin", FilePartStatus::Queued, 2, ArticleStatus::Queued);
    else
        addPart(job, "a.bin", FilePartStatus::Finished, 0);
    ASSERT_NO_FATAL_FAILURE(keepForTheSave(job));
    ASSERT_TRUE(save());

    StatusRecordingQueueController into;
    restore(into, 0);
    ASSERT_TRUE(waitUntil([&] { return into.statusesOf("job").size() >= c.heard.size(); }));
    QThreadPool::globalInstance()->waitForDone();
    spinEventLoop(100);
    EXPECT_EQ(into.statusesOf("job"), c.heard);
    if (c.paused) {
        const QueuePtr r = byTitle(into.queueArray(), "job");
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->isPaused());
        EXPECT_TRUE(r->commentTextField().startsWith("(Paused) ")) << r->commentTextField().toStdString();
    }
    if (c.heard.contains(JobStatus::MovingToFinalDestination) && c.heard.contains(JobStatus::Finished)) {
        EXPECT_EQ(fileBytes(final + "/job/a.bin"), QByteArray("the file"));
        EXPECT_EQ(QDir(final).entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(u','), QStringLiteral("job"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, SaveStateHandOver,
    ::testing::Values(
        // Queued by its part in the start step, which the scheduler hears.
        HandOverCase{"QueuedRunning", JobStatus::Downloading, RestorePoint::Queued, false, true,
                     {JobStatus::QueuedForDownload}},
        HandOverCase{"QueuedPaused", JobStatus::QueuedForDownload, RestorePoint::Queued, true, true,
                     {JobStatus::QueuedForDownload}},
        // Handed over with nothing left to fetch.
        HandOverCase{"AtTheMoveToTheFinalFolder", JobStatus::MovingToFinalDestination, RestorePoint::Downloaded,
                     false, false, {JobStatus::MovingToFinalDestination, JobStatus::Finished}},
        // Without a repair set it finishes, and leaves the queue.
        HandOverCase{"Downloaded", JobStatus::AllFilesWritten, RestorePoint::Downloaded, false, false,
                     {JobStatus::AllFilesWritten, JobStatus::Finished, JobStatus::Cancelled}},
        // Queued with every file it asks for written: on as after its last
        // written file, never left queued with nothing to fetch.
        HandOverCase{"QueuedWithNothingToFetch", JobStatus::QueuedForDownload, RestorePoint::Queued, false,
                     false, {JobStatus::AllFilesWritten, JobStatus::Finished, JobStatus::Cancelled}}),
    [](const ::testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.name); });

TEST_F(SaveState, WhenRestoredWaitsForTheLastJobHandedOver)
{
    for (const char* title : {"one", "two", "three"}) {
        const QueuePtr q = makeJob(title, JobStatus::AllFilesWritten, 2); // handed over after the analysis
        addPart(q, "x.bin", FilePartStatus::Finished, 0);
        ASSERT_TRUE(saved.addNZBRootObjectToQueue(q));
    }
    ASSERT_TRUE(save());

    QueueController into;
    SaveRestoreController loader;
    loader.setQueueController(&into);
    int firstCalled = 0, secondCalled = 0;
    qsizetype jobsWhenCalled = -1;
    // The analyses cannot hand over while this thread is busy here: the
    // hand-overs run on it.
    loader.loadQueue();
    loader.whenRestored([&] {
        ++firstCalled;
        jobsWhenCalled = into.queueArray().size();
    });
    EXPECT_EQ(firstCalled, 0);
    ASSERT_TRUE(waitUntil([&] { return firstCalled == 1; }, 20000));
    EXPECT_EQ(jobsWhenCalled, 3);
    // Once restored, at once.
    loader.whenRestored([&] { ++secondCalled; });
    EXPECT_EQ(secondCalled, 1);
    spinEventLoop(50);
    EXPECT_EQ(firstCalled, 1);
}

// A job of many files is started over several turns of the event loop. A
// connection asks for articles all the while, and the job's totals are
// read whenever it is handed one of the job's articles and when the job is
// listed (and shown): both times every file of the job must be queued.
TEST_F(SaveState, ABigJobIsListedAndHandedArticlesOnlyOnceEachOfItsFilesIsQueued)
{
    constexpr int kFiles = 5000;
    const QueuePtr before = makeJob("before", 1, RestorePoint::Queued);
    addPart(before, "a.bin", FilePartStatus::Queued, 1, 99);
    const QueuePtr big = makeJob("big", 1, RestorePoint::Queued);
    for (int f = 0; f < kFiles; ++f) {
        // A few recovery files, which go to the priority list.
        const bool par2 = f % 1000 == 999;
        const QueuePtr part = addPart(big, par2 ? QStringLiteral("big.vol%1.par2").arg(f)
                                                : QStringLiteral("big.%1.bin").arg(f),
                                      FilePartStatus::Queued, 1, 99, false);
        part->setIspar(par2);
    }
    const QueuePtr after = makeJob("after", 1, RestorePoint::Queued);
    addPart(after, "b.bin", FilePartStatus::Queued, 1, 99);
    for (const QueuePtr& job : {before, big, after})
        ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    ASSERT_TRUE(save());

    QueueController into;
    qint64 totalWhenListed = -1;
    QObject::connect(&into, &QueueController::queueArrayDidChange, [&] {
        for (const QueuePtr& q : into.queueArray()) {
            if (q->title() == "big" && totalWhenListed < 0) totalWhenListed = q->totalSegments();
        }
    });
    std::atomic<bool> stop{false};
    // The big job's articles handed out: the job's total then (read under
    // the queue's lock), and whether the article's file is a recovery file.
    QList<qint64> totalsWhenHandedOut;
    QList<bool> recoveryFileHandedOut;
    std::thread connection([&] {
        while (!stop.load()) {
            {
                QMutexLocker locker(&into.arrayLock());
                const SegmentPtr article = into.getNextArticleForServerID("Main", false);
                const QueuePtr root = article ? article->queue() : nullptr;
                if (root && root->title() == "big") {
                    totalsWhenHandedOut.append(root->totalSegments());
                    recoveryFileHandedOut.append(article->filepart()->ispar());
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    const QList<QueuePtr> back = restore(into, 3);
    const bool handedSome = waitUntil(
        [&] {
            QMutexLocker locker(&into.arrayLock());
            return totalsWhenHandedOut.size() >= 10;
        },
        20000);
    stop.store(true);
    connection.join();

    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0]->title(), "before");
    EXPECT_EQ(back[1]->title(), "big");
    EXPECT_EQ(back[2]->title(), "after");
    EXPECT_EQ(totalWhenListed, kFiles);
    EXPECT_TRUE(handedSome);
    EXPECT_EQ(totalsWhenHandedOut.count(kFiles), totalsWhenHandedOut.size());
    // Its recovery files came first, from the priority list.
    EXPECT_EQ(recoveryFileHandedOut.mid(0, 6), QList<bool>({true, true, true, true, true, false}));
    EXPECT_EQ(back[1]->filepartCount(), kFiles);
}

// A cancel that comes while a job is started a slice at a time stops the
// jobs after it; the job itself is started whole and handed over.
TEST_F(SaveState, AJobWhoseStartHasBegunWhenTheLoadIsCancelledIsStartedWhole)
{
    constexpr int kFiles = 3000;
    const QueuePtr big = makeJob("big", 1, RestorePoint::Queued);
    for (int f = 0; f < kFiles; ++f)
        addPart(big, QStringLiteral("big.%1.bin").arg(f), FilePartStatus::Queued, 1, 99, false);
    const QueuePtr after = makeJob("after", 1, RestorePoint::Queued);
    addPart(after, "b.bin", FilePartStatus::Queued, 1, 99);
    for (const QueuePtr& job : {big, after})
        ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    ASSERT_TRUE(save());

    QueueController into;
    // The first report of a part queued: the big job's start has begun.
    const QList<QueuePtr> back = restoreCancelledAt(into, &QueueController::queueItemChanged, 1);
    ASSERT_EQ(back.size(), 1);
    const QueuePtr r = back[0];
    EXPECT_EQ(r->title(), "big");
    EXPECT_EQ(r->totalSegments(), kFiles);
    const QList<QueuePtr> parts = r->fileparts();
    EXPECT_EQ(std::count_if(parts.begin(), parts.end(),
                            [](const QueuePtr& p) { return p->status() == FilePartStatus::Queued; }),
              kFiles);
    EXPECT_EQ(cancelsLogged(), 1);
}

// Jobs of many files, read back a row at a time and started a slice at a
// time, come back as they were saved: the jobs, their files and each
// file's articles in their order, each with what was stored of it.
TEST_F(SaveState, ABigQueueComesBackAsItWasSaved)
{
    struct Shape
    {
        const char* title;
        int files;
    };
    const Shape shapes[] = {{"first", 2000}, {"one file", 1}, {"third", 700}};
    for (const Shape& shape : shapes) {
        const QueuePtr job = makeJob(shape.title, 1, RestorePoint::Queued);
        for (int f = 0; f < shape.files; ++f) {
            const QString name = QStringLiteral("%1.%2.bin").arg(shape.title).arg(f);
            // Queued, written already, and left out by the user, in turn.
            switch (f % 3) {
            case 0:
                addPart(job, name, FilePartStatus::Queued, 2, 99, false);
                break;
            case 1:
                addPart(job, name, FilePartStatus::Finished, 0, 2, false);
                break;
            default:
                addPart(job, name, JobStatus::Idle, 1, 99, false)->setCheckbox(0);
                break;
            }
        }
        ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    }
    ASSERT_TRUE(save());

    QueueController into;
    const QList<QueuePtr> back = restore(into, 3);
    ASSERT_EQ(back.size(), 3);
    const QList<QueuePtr> was = saved.queueArray();
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(shapes[j].title);
        EXPECT_EQ(back[j]->title(), was[j]->title());
        EXPECT_EQ(back[j]->qid(), was[j]->qid());
        const QList<QueuePtr> parts = back[j]->fileparts();
        const QList<QueuePtr> savedParts = was[j]->fileparts();
        ASSERT_EQ(parts.size(), savedParts.size());
        qint64 queuedArticles = 0;
        for (qsizetype f = 0; f < parts.size(); ++f) {
            const QueuePtr& p = parts[f];
            const QueuePtr& s = savedParts[f];
            ASSERT_EQ(p->fid(), s->fid());
            ASSERT_EQ(p->filename(), s->filename());
            ASSERT_EQ(p->queue(), back[j]);
            ASSERT_EQ(midsOf(p), midsOf(s));
            QList<qint64> numbers;
            for (const SegmentPtr& seg : p->segments())
                numbers.append(seg->segnr());
            QList<qint64> savedNumbers;
            for (const SegmentPtr& seg : s->segments())
                savedNumbers.append(seg->segnr());
            ASSERT_EQ(numbers, savedNumbers);
            switch (f % 3) {
            case 0:
                ASSERT_EQ(p->status(), FilePartStatus::Queued);
                ASSERT_EQ(p->checkbox(), 1);
                queuedArticles += p->segmentCount();
                break;
            case 1:
                ASSERT_EQ(p->status(), FilePartStatus::Finished);
                ASSERT_TRUE(p->isDownloaded());
                ASSERT_EQ(p->checkbox(), 0);
                break;
            default:
                ASSERT_EQ(p->status(), JobStatus::Idle);
                ASSERT_EQ(p->checkbox(), 0);
                break;
            }
        }
        EXPECT_EQ(back[j]->totalSegments(), queuedArticles);
        EXPECT_EQ(back[j]->totalSegmentsLeftToDownload(), queuedArticles);
        EXPECT_EQ(back[j]->status(), JobStatus::QueuedForDownload);
    }
}

// The start of a job a slice at a time, on its own: between two slices the
// job is neither listed nor handed an article nor told it is queued, and a
// slice waits until the reports of the one before have been handled.
TEST_F(SaveState, ARestoredJobStartedInSlicesIsHeldOutOfTheQueueUntilItIsWhole)
{
    const QueuePtr job = Queue::createWhithoutStartingObservers();
    job->setIsNZB(true);
    job->setTitle("sliced");
    for (int f = 0; f < 10; ++f) {
        const QueuePtr part = Queue::createWhithoutStartingObservers();
        part->setIsFilepart(true);
        part->setQueue(job);
        part->setFilename(QStringLiteral("f%1.bin").arg(f));
        part->setIspar(f == 7);
        part->setCheckbox(1);
        part->setStatus(FilePartStatus::Queued);
        const SegmentPtr s = Segment::create();
        s->setMid(QStringLiteral("<f%1@x>").arg(f));
        s->setSegnr(1);
        s->setStatus(ArticleStatus::Queued);
        s->setQueue(job);
        s->setFilepart(part);
        part->appendSegment(s);
        job->appendFilepart(part);
    }
    QueueController into;
    const quint32 assignments = job->statusAssignments();
    const auto queued = [&job] {
        const QList<QueuePtr> parts = job->fileparts();
        return std::count_if(parts.begin(), parts.end(),
                             [](const QueuePtr& p) { return p->status() == FilePartStatus::Queued; });
    };
    RestoredJobStart start(job, &into, 0, 3);
    int slices = 0;
    for (bool more = true; more;) {
        const qsizetype queuedBefore = queued();
        more = start.runSlice();
        ++slices;
        if (!more) break;
        EXPECT_EQ(queued(), std::min<qsizetype>(queuedBefore + 3, 10));
        EXPECT_TRUE(into.queueArray().isEmpty());
        EXPECT_TRUE(into.priorityQueueArray().isEmpty());
        EXPECT_FALSE(into.getNextArticleForServerID("Main", false));
        EXPECT_EQ(job->statusAssignments(), assignments);
        EXPECT_FALSE(start.isWhole());
        // Nothing more until this slice's reports are handled.
        EXPECT_TRUE(start.runSlice());
        EXPECT_EQ(queued(), std::min<qsizetype>(queuedBefore + 3, 10));
        // The main thread's work runs a few milliseconds a turn, so on a
        // loaded machine one pass of the posted events may stop before the
        // slice's reports: wait for a marker handed over after them.
        bool handled = false;
        Dispatch::onMain([&handled] { handled = true; });
        while (!handled)
            QCoreApplication::sendPostedEvents();
    }
    EXPECT_EQ(slices, 4);
    EXPECT_TRUE(start.isWhole());
    EXPECT_EQ(queued(), 10);
    EXPECT_EQ(into.queueArray(), QList<QueuePtr>({job}));
    EXPECT_EQ(into.priorityQueueArray(), QList<QueuePtr>({job}));
    // Told once, now that it is whole.
    EXPECT_EQ(job->statusAssignments(), assignments + 1);
    EXPECT_EQ(job->status(), JobStatus::QueuedForDownload);
    EXPECT_EQ(job->totalSegments(), 10);
    const SegmentPtr first = into.getNextArticleForServerID("Main", false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mid(), "<f7@x>"); // the recovery file first
}

} // namespace

TEST_F(SaveState, AJobIsStoredOnlyOnceItsImportHasEnded)
{
    const QueuePtr kept = makeJob("kept", 105, RestorePoint::Queued);
    addPart(kept, "k.bin", 1099, 2, 99);
    const QueuePtr importing = makeJob("importing", JobStatus::ParsingNZB, RestorePoint::None);
    importing->setIsImporting(true);
    addPart(importing, "i.bin", 0, 3, 99);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(kept));
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(importing));
    ASSERT_TRUE(save());
    EXPECT_EQ(storedTitles(1), QStringList({"kept"}));
    EXPECT_EQ(storedRows(), 1 + 1 + 2);

    importing->setIsImporting(false);
    importing->setStatus(JobStatus::NZBParsed);
    ASSERT_TRUE(save());
    EXPECT_EQ(storedTitles(1), QStringList({"kept", "importing"}));
    EXPECT_EQ(storedRows(), 4 + 1 + 1 + 3);
}

// Rows that can make no job that moves, as older versions (or a damaged
// file) left them, beside jobs that can: the former are dropped, each with
// one message, and the rest of the queue comes back. A job with a file that
// is neither written nor has articles comes back with the rest of its
// files, that one counted as not fetched.
TEST_F(SaveState, RowsThatCannotMakeAMovingJobAreDroppedWithAMessageEach)
{
    ScriptedDialogAnswerer answerer;
    ASSERT_TRUE(DBSaveRestore().clearDatabase());
    // type, identifier, title, status, paused, restorepoint, isnzb; parts
    // and articles name their owner's row in restorepoint.
    ASSERT_TRUE(sqliteExec(
        dbPath(), "INSERT INTO queue (ID,type,identifier,title,status,paused,totsegments,path,restorepoint,isnzb) "
                  "VALUES "
                  // Stored at its admission, before its NZB file was read.
                  "(1,1,'q1','Parsing',99,0,0,'',0,1),"
                  "(2,1,'q2','Kept',105,0,1,'/d/Kept',1,1),"
                  "(3,2,'f2','k.bin',1099,1,1,NULL,2,NULL),"
                  "(4,3,NULL,'<k1@x>',99,NULL,NULL,NULL,3,NULL),"
                  // A part not written yet and without its articles.
                  "(5,1,'q3','Half',105,0,2,'/d/Half',1,1),"
                  "(6,2,'f3','h1.bin',1099,1,1,NULL,5,NULL),"
                  "(7,3,NULL,'<h1@x>',99,NULL,NULL,NULL,6,NULL),"
                  "(8,2,'f4','h2.bin',1099,1,1,NULL,5,NULL),"
                  // A status no version ever had.
                  "(9,1,'q4','Strange',4242,0,1,'/d/Strange',0,1),"
                  "(10,2,'f5','s.bin',1099,1,1,NULL,9,NULL),"
                  "(11,3,NULL,'<s1@x>',99,NULL,NULL,NULL,10,NULL),"
                  // A job without parts at all.
                  "(12,1,'q5','Empty',105,0,0,'/d/Empty',1,1),"
                  // An NZB that could not be read: an error with no parts,
                  // as it was.
                  "(13,1,'q6','Unreadable',28,0,0,'/d/Unreadable',0,1)"));
    QueueController into;
    const QList<QueuePtr> back = restore(into, 3);
    QStringList titles;
    for (const QueuePtr& q : back)
        titles << q->title();
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Half", "Kept", "Unreadable"}));
    const QList<QueuePtr> half = byTitle(back, "Half")->fileparts();
    ASSERT_EQ(half.size(), 2);
    EXPECT_EQ(half[0]->status(), FilePartStatus::Queued);
    EXPECT_EQ(half[1]->status(), FilePartStatus::DownloadError);
    EXPECT_EQ(FileShortfall::stateOf(*half[1]), FileShortfall::State::NotOnAnyServer);
    EXPECT_EQ(FileShortfall::describe(*half[1]),
              "Download Error (its articles were not kept; opening the NZB again fetches it)");
    ASSERT_EQ(byTitle(back, "Kept")->filepartCount(), 1);
    EXPECT_EQ(midsOf(byTitle(back, "Kept")->fileparts()[0]), QStringList({"<k1@x>"}));
    EXPECT_EQ(byTitle(back, "Unreadable")->status(), JobStatus::NZBParseError);

    QStringList asked = answerer.askedTitles();
    asked.sort();
    EXPECT_EQ(asked, QStringList({"The job Empty could not be restored.", "The job Parsing could not be restored.",
                                  "The job Strange could not be restored."}));
    for (const DialogRequest& r : answerer.asked())
        EXPECT_EQ(r.info, "Add its NZB again.");
    Logger::shared()->flush();
    const LogFileReader log(home.logFilePath());
    for (const char* line : {"Not restored, its import had not ended :: Parsing",
                             "Restored without the articles of its file h2.bin, which is counted as not "
                             "fetched :: Half",
                             "Not restored, its status 4242 is unknown :: Strange",
                             "Not restored, it has no files :: Empty"})
        EXPECT_EQ(log.linesWithMessage(QString::fromLatin1(line)).size(), 1) << line;
}

// Jobs whose imported NZB files wait to be deleted, each made as its title
// says, and what a save does with each.
enum class SavedAs { waitsForItsImport, stored, notKept };
struct WaitingNzbCase
{
    const char* title;
    std::function<void(const QueuePtr&)> make;
    bool queued;
    SavedAs saved;
};
const QList<WaitingNzbCase>& waitingNzbCases()
{
    static const QList<WaitingNzbCase> cases = {
        {"importing", [](const QueuePtr& j) { j->setIsImporting(true); }, true, SavedAs::waitsForItsImport},
        {"whole", [](const QueuePtr&) {}, true, SavedAs::stored},
        {"finished", [](const QueuePtr& j) { j->setRestorePoint(RestorePoint::Finished); }, true,
         SavedAs::notKept},
        {"cancelled", [](const QueuePtr& j) { j->setIsCancelled(true); }, true, SavedAs::notKept},
        {"removed", [](const QueuePtr&) {}, false, SavedAs::notKept},
    };
    return cases;
}

// The jobs of waitingNzbCases() in the queue that is saved (those that are
// in it), each with its NZB file waiting to be deleted; answers the file of
// each title.
QMap<QString, QString> queueJobsWithNzbFilesWaiting(QueueController& saved, const QString& folder)
{
    QDir().mkpath(folder);
    QMap<QString, QString> fileOf;
    for (const WaitingNzbCase& c : waitingNzbCases()) {
        const QueuePtr job = makeJob(c.title, 105, RestorePoint::Queued);
        addPart(job, QStringLiteral("%1.bin").arg(c.title), 1099, 2, 99);
        c.make(job);
        if (c.queued) {
            EXPECT_TRUE(saved.addNZBRootObjectToQueue(job));
        }
        const QString file = QDir(folder).filePath(QStringLiteral("%1.nzb").arg(c.title));
        EXPECT_TRUE(writeFileBytes(file, "<nzb/>"));
        fileOf.insert(c.title, file);
        saved.deleteNZBFileOnceSaved(job, file, true);
    }
    EXPECT_EQ(saved.nzbFileDeletions().entries().size(), waitingNzbCases().size());
    return fileOf;
}

// An imported NZB file that is to be deleted waits for a save that holds its
// job: a job still importing keeps it; one stored, finished, cancelled or
// gone from the queue lets it go once that save is on the disk, never when
// the save failed or is only committed (a power cut may still undo it).
TEST_F(SaveState, AnImportedNzbFileGoesOnceASaveHoldsItsJobOrNothingOfItIsKept)
{
    saved.neighbours().saveStateThen = [](std::function<void()>, bool) {};
    auto committedSave = [&] {
        SaveRestoreController saver;
        saver.setQueueController(&saved);
        return saver.saveQueue({}, DBStore::Commit::Committed);
    };
    const QMap<QString, QString> fileOf =
        queueJobsWithNzbFilesWaiting(saved, QDir(home.path()).filePath("nzbs"));
    const QList<WaitingNzbCase>& cases = waitingNzbCases();

    ASSERT_TRUE(sqliteExec(dbPath(), "CREATE TRIGGER refuse BEFORE INSERT ON queue "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    EXPECT_FALSE(save());
    for (const WaitingNzbCase& c : cases)
        EXPECT_TRUE(QFileInfo::exists(fileOf[c.title])) << c.title;
    ASSERT_TRUE(sqliteExec(dbPath(), "DROP TRIGGER refuse;"));
    ASSERT_TRUE(committedSave());
    for (const WaitingNzbCase& c : cases)
        EXPECT_TRUE(QFileInfo::exists(fileOf[c.title])) << c.title;

    ASSERT_TRUE(save());
    for (const WaitingNzbCase& c : cases)
        EXPECT_EQ(QFileInfo::exists(fileOf[c.title]), c.saved == SavedAs::waitsForItsImport) << c.title;
    EXPECT_EQ(saved.nzbFileDeletions().entries().size(), 1);

    // Once its import has ended, the next save lets the last one go.
    byTitle(saved.queueArray(), "importing")->setIsImporting(false);
    ASSERT_TRUE(save());
    EXPECT_FALSE(QFileInfo::exists(fileOf["importing"]));
    EXPECT_TRUE(saved.nzbFileDeletions().entries().isEmpty());
}

// While the saved queue is kept unread no save stores a job: the NZB file of
// a job that is no longer kept (finished, cancelled, gone from the queue)
// goes with the first save, whatever its commit, as a stored save would let
// it go; the file of a job a save would store (or that is still importing)
// stays, for the next start to import again.
TEST_F(SaveState, WhileTheSavedQueueIsKeptUnreadTheNzbFileOfAJobNoLongerKeptGoes)
{
    const std::unique_ptr<TmpfsMount> disk = storesOnASmallDisk();
    if (!disk->isMounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    ASSERT_TRUE(save());
    ASSERT_NO_FATAL_FAILURE(startUnableToReadTheSavedQueue());

    saved.neighbours().saveStateThen = [](std::function<void()>, bool) {};
    const QMap<QString, QString> fileOf =
        queueJobsWithNzbFilesWaiting(saved, QDir(home.path()).filePath("nzbs"));
    SaveRestoreController saver;
    saver.setQueueController(&saved);
    EXPECT_FALSE(saver.saveQueue({}, DBStore::Commit::Committed));
    for (const WaitingNzbCase& c : waitingNzbCases())
        EXPECT_EQ(QFileInfo::exists(fileOf[c.title]), c.saved != SavedAs::notKept) << c.title;
    EXPECT_EQ(saved.nzbFileDeletions().entries().size(), 2);
    DBLogKeeper::release(dbPath());
}

// A job stored while its NZB file was still to go (here the Trash refused
// it): the save state keeps the file's path with the job, and the start that
// restores the job sends the file to the Trash.
TEST_F(SaveState, AFileLeftByAStoredJobGoesToTheTrashWhenTheJobIsRestored)
{
    saved.neighbours().saveStateThen = [](std::function<void()>, bool) {};
    // A Trash whose folder of files is not a folder takes nothing.
    const QString trashFiles = QDir(home.path()).filePath(".local/share/Trash/files");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(trashFiles).path()));
    ASSERT_TRUE(writeFileBytes(trashFiles, "not a folder"));
    const QueuePtr job = makeJob("kept", 105, RestorePoint::Queued);
    addPart(job, "k.bin", 1099, 2, 99);
    ASSERT_TRUE(saved.addNZBRootObjectToQueue(job));
    const QString file = QDir(home.path()).filePath("kept.nzb");
    ASSERT_TRUE(writeFileBytes(file, "<nzb/>"));
    saved.deleteNZBFileOnceSaved(job, file, true);
    ASSERT_TRUE(save());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(sqliteColumn(dbPath(), "SELECT serverid FROM queue WHERE type = 1"), QStringList({file}));

    ASSERT_TRUE(QFile::remove(trashFiles));
    QueueController into;
    ASSERT_EQ(restore(into, 1).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(trashFiles + "/kept.nzb"));
}

// The NZB file stored with a job goes at the restore as the deletion rule
// would have taken it: the watch folder's (forced) to the Trash, any other
// by "enableDeleteNZB" and "enableDeleteNZBToTrash". A save state of the
// last build, which stored every such path without saying how, counts as
// forced only for a file in the enabled watch folder.
TEST_F(SaveState, AStoredNzbFileGoesAtTheRestoreAsTheDeletionRuleSays)
{
    enum Fate { Kept, Trashed, Removed };
    struct Case
    {
        const char* name;
        bool forced;
        bool lastBuildsForm;
        bool inWatchFolder;
        bool watchOn;
        bool deleteNzb;
        bool toTrash;
        Fate fate;
    };
    const QList<Case> cases = {
        {"ForcedWithTheSettingsOff", true, false, true, true, false, false, Trashed},
        {"OpenedWithTheSettingOff", false, false, false, true, false, true, Kept},
        {"OpenedToTheTrash", false, false, false, true, true, true, Trashed},
        {"OpenedRemoved", false, false, false, true, true, false, Removed},
        {"LastBuildOutsideTheWatchFolder", true, true, false, true, false, true, Kept},
        {"LastBuildInTheWatchFolder", true, true, true, true, false, false, Trashed},
        {"LastBuildInTheWatchFolderSwitchedOff", true, true, true, false, false, true, Kept},
    };
    // A Trash whose folder of files is not a folder takes nothing: the
    // files wait in the save state.
    const QString trashFiles = QDir(home.path()).filePath(".local/share/Trash/files");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(trashFiles).path()));
    const QString watch = home.makeFolder("watch");
    const QString mine = home.makeFolder("mine");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileBytes(trashFiles, "not a folder"));
        UserDefaults& d = UserDefaults::standard();
        d.setBool(true, "enableDeleteNZB");
        d.setBool(true, "enableDeleteNZBToTrash");
        QueueController queue;
        queue.neighbours().saveStateThen = [](std::function<void()>, bool) {};
        const QueuePtr job = makeJob(c.name, 105, RestorePoint::Queued);
        addPart(job, "k.bin", 1099, 2, 99);
        ASSERT_TRUE(queue.addNZBRootObjectToQueue(job));
        const QString file =
            QDir(c.inWatchFolder ? watch : mine).filePath(QStringLiteral("%1.nzb").arg(c.name));
        ASSERT_TRUE(writeFileBytes(file, "<nzb/>"));
        queue.deleteNZBFileOnceSaved(job, file, c.forced);
        SaveRestoreController saver;
        saver.setQueueController(&queue);
        ASSERT_TRUE(saver.saveQueue());
        ASSERT_TRUE(QFileInfo::exists(file));
        const QString how = sqliteColumn(dbPath(), "SELECT ismainpar FROM queue WHERE type = 1").value(0);
        EXPECT_EQ(how, c.forced ? "1" : "0");
        if (c.lastBuildsForm) {
            ASSERT_TRUE(sqliteExec(dbPath(), "UPDATE queue SET ismainpar = NULL WHERE type = 1"));
        }

        ASSERT_TRUE(QFile::remove(trashFiles));
        d.setBool(c.watchOn, "enableWatchFolder");
        d.setString(watch + "/", "watchFolderPath");
        d.setBool(c.deleteNzb, "enableDeleteNZB");
        d.setBool(c.toTrash, "enableDeleteNZBToTrash");
        QueueController into;
        ASSERT_EQ(restore(into, 1).size(), 1);
        EXPECT_EQ(QFileInfo::exists(file), c.fate == Kept);
        EXPECT_EQ(QFileInfo::exists(trashFiles + "/" + QFileInfo(file).fileName()), c.fate == Trashed);
        QDir(trashFiles).removeRecursively();
        QFile::remove(file);
    }
}

namespace {

// Every entry below `folder`, hidden ones and links too (not followed),
// with the bytes of each file.
QMap<QString, QByteArray> treeBelow(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        out.insert(QDir(folder).relativeFilePath(path), info.isSymLink() ? "link"
                                                        : info.isDir()   ? "folder"
                                                                         : fileBytes(path));
    }
    return out;
}

// The entries of `tree` whose path starts with none of `gone`.
QMap<QString, QByteArray> without(QMap<QString, QByteArray> tree, const QStringList& gone)
{
    tree.removeIf([&](const auto& entry) {
        return std::any_of(gone.begin(), gone.end(),
                           [&](const QString& g) { return entry.key().startsWith(g); });
    });
    return tree;
}

} // namespace

// A job that left the queue (removed, or finished with that saved) and was
// killed before what it had set aside was deleted: the next start deletes
// its set-aside folder, in the download folder or a newsgroup's folder in
// it, once the restored queue is on the disk. The files a restored job set
// aside go back to it, a folder of a job queued since stays, and nothing
// else is touched: not a file of that name, not one behind a link.
TEST_F(SaveState, SetAsideFoldersOfJobsNoLongerQueuedGoOnceTheRestoredQueueIsStored)
{
    const QString download = home.makeFolder("dl");
    UserDefaults::standard().setString(download, "downloadPath");
    // Joined, and killed while its archive was extracted (which waits, as
    // no tool runs here): the pieces it had set aside go back to it.
    const QueuePtr job = makeJob("kept", JobStatus::Extracting, RestorePoint::Joined);
    job->setDownloadUrl(download + "/kept");
    addPart(job, "a.rar", FilePartStatus::Finished, 0);
    keepForTheSave(job);
    ASSERT_TRUE(save());

    const QString prefix = ".binorama-set-aside-";
    const QString outside = home.makeFolder("outside");
    for (const QString& folder :
         {download + "/kept", download + "/" + prefix + "qid-kept", download + "/" + prefix + "qid-gone",
          download + "/" + prefix + "qid-late", download + "/alt.binaries.test/" + prefix + "qid-gone-too",
          download + "/alt.binaries.test/other", download + "/.hidden",
          outside + "/" + prefix + "qid-outside"})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QMap<QString, QByteArray> files{{"kept/a.rar", "a"},
                                          {prefix + "qid-kept/a.001", "b"},
                                          {prefix + "qid-gone/x.r00", "x"},
                                          {prefix + "qid-late/y.r00", "y"},
                                          {"alt.binaries.test/" + prefix + "qid-gone-too/z.par2", "z"},
                                          {"alt.binaries.test/other/o.bin", "o"},
                                          {".hidden/h.txt", "h"},
                                          {prefix + "qid-file", "not a folder"},
                                          {"notes.txt", "n"}};
    for (auto it = files.begin(); it != files.end(); ++it)
        ASSERT_TRUE(writeFileBytes(download + "/" + it.key(), it.value()));
    ASSERT_TRUE(writeFileBytes(outside + "/" + prefix + "qid-outside/w.bin", "w"));
    ASSERT_TRUE(QFile::link(outside, download + "/link"));
    const QMap<QString, QByteArray> before = treeBelow(download);

    QueueController into;
    // The store's sync is held: what waits for it is kept here.
    QList<std::function<void()>> waitingForSync;
    into.neighbours().afterStoreSynced = [&](std::function<void()> work) { waitingForSync.append(work); };
    ASSERT_EQ(restore(into, 1).size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !waitingForSync.isEmpty(); }, 20000));
    // Put back before the restored job goes on.
    QMap<QString, QByteArray> expected = without(before, {prefix + "qid-kept"});
    expected.insert("kept/a.001", "b");
    EXPECT_EQ(treeBelow(download), expected);

    // Queued before the save the deletion waits for is on the disk.
    const QueuePtr late = makeJob("late", JobStatus::QueuedForDownload, RestorePoint::Queued);
    addPart(late, "l.bin", FilePartStatus::Queued, 1);
    ASSERT_TRUE(into.addNZBRootObjectToQueue(late));
    for (const std::function<void()>& work : std::exchange(waitingForSync, {}))
        work();
    EXPECT_EQ(treeBelow(download),
              without(expected, {prefix + "qid-gone", "alt.binaries.test/" + prefix + "qid-gone-too"}));
    EXPECT_EQ(fileBytes(outside + "/" + prefix + "qid-outside/w.bin"), "w");
}

// The usual leftover: the job finished, the save without it stored, and the
// program killed before the deletion. The store is empty.
TEST_F(SaveState, ASetAsideFolderLeftBesideAnEmptyQueueGoesOnceTheQueueIsStored)
{
    const QString download = home.makeFolder("dl");
    UserDefaults::standard().setString(download, "downloadPath");
    const QString leftover = download + "/.binorama-set-aside-qid-finished";
    ASSERT_TRUE(QDir().mkpath(leftover));
    ASSERT_TRUE(writeFileBytes(leftover + "/x.rar", "x"));

    QueueController into;
    QList<std::function<void()>> waitingForSync;
    into.neighbours().afterStoreSynced = [&](std::function<void()> work) { waitingForSync.append(work); };
    EXPECT_TRUE(restore(into, 0).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !waitingForSync.isEmpty(); }, 20000));
    EXPECT_TRUE(QFileInfo::exists(leftover + "/x.rar"));
    for (const std::function<void()>& work : std::exchange(waitingForSync, {}))
        work();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo(download).isDir());
}

// The record of a move to the final folder outlives its job when the
// program is killed after the job left the queue: it goes once the restored
// queue is stored, unless a job of its identifier is queued.
TEST_F(SaveState, FinalFolderRecordsOfJobsNoLongerQueuedGoOnceTheRestoredQueueIsStored)
{
    const QString download = home.makeFolder("dl");
    const QString final = home.makeFolder("final");
    UserDefaults::standard().setString(download, "downloadPath");
    UserDefaults::standard().setString(final, "moveAfterDownloadPath");
    // Two moves made (records written), of a job still stored and of one
    // that is not.
    for (const char* name : {"kept", "gone"}) {
        ASSERT_TRUE(writeFileBytes(home.makeFolder(QStringLiteral("dl/%1").arg(name)) + "/a.bin", "a"));
        ASSERT_EQ(FinalFolderMove::run(QStringLiteral("qid-%1").arg(name), download + "/" + name, QString()).result,
                  FinalFolderMove::Result::Moved);
    }
    // Still queued, where nothing moves it on.
    const QueuePtr job = makeJob("kept", JobStatus::MoveFilesError, RestorePoint::Error);
    job->setDownloadUrl(download + "/kept");
    addPart(job, "a.bin", FilePartStatus::Finished, 0);
    keepForTheSave(job);
    ASSERT_TRUE(save());

    QueueController into;
    QList<std::function<void()>> waitingForSync;
    into.neighbours().afterStoreSynced = [&](std::function<void()> work) { waitingForSync.append(work); };
    ASSERT_EQ(restore(into, 1).size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !waitingForSync.isEmpty(); }, 20000));
    QStringList recorded = FinalFolderMove::recordedJobs();
    recorded.sort();
    EXPECT_EQ(recorded, QStringList({"qid-gone", "qid-kept"}));
    for (const std::function<void()>& work : std::exchange(waitingForSync, {}))
        work();
    EXPECT_EQ(FinalFolderMove::recordedJobs(), QStringList({"qid-kept"}));
}
