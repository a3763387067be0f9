/*
 * Tests how the scheduler removes, cancels, cleans up and restarts jobs. Each test builds jobs in
 * a temporary home through the fixture and registers them with a CancellingQueueController. It
 * scripts the dialog answers, then checks which questions were asked, which folders are left on
 * disk, and what the queue and the jobs hold afterwards. The question is asked inside
 * prepareRemovingObjectsInArray itself, because several tests check it without spinning the event
 * loop. The removal that follows completes through the event loop and is awaited with settle or
 * waitUntil.
 */
#include "core/Logger.h"
#include "core/Utils.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"

#include "queue/model/StatusCodes.h"
#include "support/CancellingQueueController.h"
#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The answer codes the scripted dialog returns. As the tests use them, kNo keeps everything, kYes
// removes the job but keeps its folder, and kYesAndRemove also deletes the folder.
constexpr long kNo = 1000, kYes = 1001, kYesAndRemove = 1002;

// Members are built in declaration order, so the temporary home exists before the download folder
// is made inside it, and it outlives the controller.
struct Removal : ::testing::Test
{
    TempHome home;
    QString downloads = home.makeFolder("dl");
    CancellingQueueController qc;
    ScriptedDialogAnswerer answers;

    Removal()
    {
        // Every job folder is made under this path; the removal tests check that this folder
        // itself survives.
        UserDefaults::standard().setString(downloads, "downloadPath");
        // Tag 1 is the baseline; CleaningTagsRemoveOrMoveFinishedJobs switches to 3, 0 and 2 and
        // compares what each does.
        UserDefaults::standard().setInteger(1, "queueCleaningTag");
    }

    // A job whose folder holds a file, with one part per status given.
    QueuePtr job(const QString& title, qint64 status, const QList<qint64>& partStatuses = {1099})
    {
        // The folder is named after the title, so a pass that reuses a title reuses its folder;
        // loops over answers remove it at the end of each pass.
        const QString folder = QDir(downloads).filePath(title);
        QDir().mkpath(folder);
        // A one-byte file gives the folder content that a removal keeping the files must leave in
        // place.
        QFile f(QDir(folder).filePath("file.bin"));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        const QueuePtr root = Queue::create();
        root->setIsNZB(true);
        root->setTitle(title);
        // The download URL is the job's folder; folderExists checks exactly this path.
        root->setDownloadUrl(folder);
        root->setSegmentsReceived(true);
        root->setCheckbox(1);
        for (qint64 s : partStatuses) {
            const QueuePtr part = Queue::create();
            part->setIsFilepart(true);
            part->setQueue(root);
            // The delegate and checkbox are set before the status, so the controller is already
            // attached when each part's status is assigned.
            part->setDelegate(&qc);
            // Status 0 leaves a part unticked and every other status ticks it; for example {1099,
            // 0, 1104} gives checkboxes 1, 0, 1.
            part->setCheckbox(s == 0 ? 0 : 1);
            part->setStatus(s);
            // Only parts at 1010 count as downloaded, so {1010, 1099} yields one written part and
            // one not.
            part->setIsDownloaded(s == 1010);
            const SegmentPtr seg = Segment::create();
            // Each part carries one article already fetched from server "s1"; the reset test
            // checks that this server record is cleared for search jobs.
            seg->setStatus(ArticleStatus::Downloaded);
            seg->addUsedServerID("s1");
            part->setSegments({seg});
            part->setTotalSegments(1);
            root->appendFilepart(part);
        }
        // The root's status is set only after every part is attached.
        root->setStatus(status);
        // EXPECT rather than ASSERT, so a failed add still returns the job and the test fails
        // later at its own checks.
        EXPECT_TRUE(qc.addNZBRootObjectToQueue(root));
        return root;
    }

    // A missing path and a plain file both count as no folder.
    bool folderExists(const QueuePtr& q) const { return QFileInfo(q->downloadUrl()).isDir(); }
    // Used where the test expects nothing to change, so there is no condition for waitUntil to
    // wait on.
    void settle() { spinEventLoop(100); }
    // Titles are listed in queue order, so comparisons check order as well as membership.
    QStringList titles() const
    {
        QStringList out;
        for (const QueuePtr& q : qc.queueArray())
            out.append(q->title());
        return out;
    }
    qsizetype logged(const QString& message) const
    {
        // Flushed first so lines still buffered by the logger are in the file read next.
        Logger::shared()->flush();
        // Returns a count, so tests can require exactly one matching entry rather than at least
        // one.
        return LogFileReader(home.logFilePath()).linesWithMessage(message).size();
    }
};

// One of two selected jobs is unfinished, so the singular question is asked once. "No" leaves both
// jobs queued, ticked, enabled, not cancelled and with their folders.
TEST_F(Removal, OneUnfinishedJobIsAskedAboutAndNoKeepsEverything)
{
    const QueuePtr running = job("running", 1);
    const QueuePtr done = job("done", 10);
    // Disabled before the question, so the test shows that "No" enables it again.
    running->setCheckboxDisabled(true);
    answers.script({kNo});
    qc.prepareRemovingObjectsInArray({running, done});
    settle();
    // ASSERT so that indexing the first question below is valid.
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_EQ(answers.asked()[0].title, "The selected file is not completed yet.");
    EXPECT_EQ(answers.asked()[0].info, "Are you sure you want to cancel it?");
    EXPECT_EQ(titles(), QStringList({"running", "done"}));
    for (const QueuePtr& q : {running, done}) {
        EXPECT_EQ(q->checkbox(), 1);
        EXPECT_FALSE(q->checkboxDisabled());
        EXPECT_FALSE(q->isCancelled());
        EXPECT_TRUE(folderExists(q));
    }
}

// Jobs at 1, 10 and 22 yield a count of 2, so one of the three is treated as complete. With more
// than one unfinished job the title takes the plural form, with the count in parentheses.
TEST_F(Removal, SeveralUnfinishedJobsAreCountedInTheQuestion)
{
    answers.script({kNo});
    qc.prepareRemovingObjectsInArray({job("a", 1), job("b", 10), job("c", 22)});
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_EQ(answers.asked()[0].title, "Not all (2) of the selected files are completed yet.");
}

TEST_F(Removal, FinishedAndUnstartedJobsGoWithoutAQuestion)
{
    const QueuePtr done = job("done", 10, {1010});
    // With a recovery volume held back: nothing of it was fetched either.
    const QueuePtr queued = job("queued", 105, {1099, 0, 1104});
    // Neither job is asked about; both leave the queue.
    qc.prepareRemovingObjectsInArray({done, queued});
    ASSERT_TRUE(waitUntil([&] { return qc.queueArray().isEmpty(); }));
    EXPECT_TRUE(answers.asked().isEmpty());
    EXPECT_TRUE(folderExists(done));
    // The unstarted job's folder is deleted, while the finished job keeps its folder.
    EXPECT_FALSE(folderExists(queued));
    // Only each job's own folder can go, never the download folder above it.
    EXPECT_TRUE(QFileInfo(downloads).isDir());
}

TEST_F(Removal, AQueuedJobWithWrittenPartsIsAskedAboutBeforeItsFilesGo)
{
    // At 105 again after some of its parts were written (a restored job).
    const QueuePtr partly = job("partly", 105, {1010, 1099});
    answers.script({kYes});
    // With one of its parts at 1010, a job at 105 counts as unfinished and is asked about.
    qc.prepareRemovingObjectsInArray({partly});
    ASSERT_EQ(answers.asked().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return qc.queueArray().isEmpty(); }));
    // kYes keeps the folder of the written part.
    EXPECT_TRUE(folderExists(partly));
}

TEST_F(Removal, YesKeepsTheFilesAndYesAndRemoveDeletesThem)
{
    // Each pass builds a new job with the same title, parts at 1001, 1099 and 0, and a different
    // answer.
    for (long answer : {kYes, kYesAndRemove}) {
        SCOPED_TRACE(answer);
        const QueuePtr running = job("running", 1, {1001, 1099, 0});
        answers.script({answer});
        qc.prepareRemovingObjectsInArray({running});
        ASSERT_TRUE(waitUntil([&] { return qc.queueArray().isEmpty(); }));
        // Only kYesAndRemove deletes the folder.
        EXPECT_EQ(folderExists(running), answer == kYes);
        // After removal the job is reset: Idle, restore point Cancelled, comment "Cancelled",
        // unticked, without parts and detached from the controller.
        EXPECT_EQ(running->status(), JobStatus::Idle);
        EXPECT_EQ(running->restorePoint(), RestorePoint::Cancelled);
        EXPECT_EQ(running->commentTextField(), "Cancelled");
        EXPECT_EQ(running->checkbox(), 0);
        EXPECT_EQ(running->filepartCount(), 0);
        EXPECT_EQ(running->delegate(), nullptr);
        // Removed by hand so no folder carries over from the kYes pass into the next pass, which
        // reuses the same path.
        QDir(running->downloadUrl()).removeRecursively();
    }
}

// An upload's files are the user's originals, wherever they lie (here in the
// download folder itself, where a download's folder would be deleted):
// removing the upload half posted asks the question of any unfinished job,
// and no answer deletes a byte of them.
TEST_F(Removal, NoAnswerDeletesTheOriginalsOfAnUnfinishedUpload)
{
    // Each pass builds an upload from scratch, answers differently, and cleans up so the next pass
    // starts with an empty queue and no originals.
    for (long answer : {kNo, kYes, kYesAndRemove}) {
        SCOPED_TRACE(answer);
        const QString originals = QDir(downloads).filePath("Holiday Pictures");
        QDir().mkpath(originals);
        const QueuePtr upload = Queue::create();
        upload->setIsUploadObject(true);
        upload->setIsBinaryUpload(true);
        upload->setTitle("Holiday Pictures");
        upload->setGroups("alt.binaries.test");
        upload->setSegmentsReceived(true);
        upload->setCheckbox(1);
        // Starts empty; each original's path is appended below as it is written.
        upload->setRawUrls({});
        for (const char* name : {"photos.bin", "notes.dat"}) {
            const QString path = QDir(originals).filePath(name);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // 3000 bytes of the name's first letter, so the check after removal can compare the
            // exact content.
            f.write(QByteArray(3000, name[0]));
            f.close();
            upload->setRawUrls(upload->rawUrls() << path);
            const QueuePtr part = Queue::create();
            part->setIsFilepart(true);
            part->setQueue(upload);
            part->setDelegate(&qc);
            part->setCheckbox(1);
            part->setCheckboxDisabled(true);
            part->setFilename(name);
            part->setFileUrl(path);
            part->setBytes(3000);
            part->setTotalSegments(2);
            for (qint64 n = 1; n <= 2; ++n) {
                const SegmentPtr seg = Segment::create();
                seg->setQueue(upload);
                seg->setFilepart(part);
                seg->setSegnr(n);
                // Segment 1 is posted and segment 2 is still queued, so every part is half
                // uploaded.
                seg->setStatus(n == 1 ? ArticleStatus::Uploaded : ArticleStatus::Queued);
                part->appendSegment(seg);
            }
            part->setStatus(FilePartStatus::Uploading);
            upload->appendFilepart(part);
        }
        upload->setStatus(UploadStatus::Uploading);
        // Registered as a restored upload rather than through addNZBRootObjectToQueue.
        qc.addRestoredUploadQueueObjectToQueueArray(upload);
        answers.script({answer});
        // Questions accumulate across passes, so this pass's question is found at this index.
        const qsizetype before = answers.asked().size();
        qc.prepareRemovingObjectsInArray({upload});
        settle();
        ASSERT_EQ(answers.asked().size(), before + 1);
        EXPECT_EQ(answers.asked()[before].title, "The selected file is not completed yet.");
        EXPECT_EQ(answers.asked()[before].info, "Are you sure you want to cancel it?");
        // Only a "yes" answer removes the upload; after "No" it stays in the queue.
        if (answer != kNo) {
            EXPECT_TRUE(waitUntil([&] { return qc.queueArray().isEmpty(); }));
        }
        EXPECT_EQ(upload->isCancelled(), answer != kNo);
        // Whatever the answer, both originals still hold their 3000 bytes.
        for (const char* name : {"photos.bin", "notes.dat"}) {
            QFile f(QDir(originals).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
            EXPECT_EQ(f.readAll(), QByteArray(3000, name[0])) << name;
        }
        QDir(originals).removeRecursively();
        // Cancels whatever stayed (the upload after "No") so the next pass starts with an empty
        // queue.
        for (const QueuePtr& q : qc.queueArray())
            qc.cancelDPRootQueueObject(q);
        ASSERT_TRUE(waitUntil([&] { return qc.queueArray().isEmpty(); }));
    }
}

// The question stays open while the queue runs on behind it: the answer is
// for the jobs as they are when it is given. One that finished and was
// released meanwhile keeps its folder, one that finished and stayed is
// cancelled with its files kept, one still running loses its folder; "No"
// ticks again only the jobs still in the queue.
TEST_F(Removal, TheAnswerIsForTheJobsAsTheyAreWhenItIsGiven)
{
    // Runs kYesAndRemove first, then kNo; each pass rebuilds the three jobs at 1.
    for (long answer : {kYesAndRemove, kNo}) {
        SCOPED_TRACE(answer);
        const QueuePtr released = job("released", 1);
        const QueuePtr finished = job("finished", 1);
        const QueuePtr running = job("running", 1);
        // Runs while the question is open: two jobs finish, and "released" is cancelled and
        // awaited until it leaves the queue.
        answers.setWhileOpen([&](const DialogRequest&) {
            finished->setStatus(JobStatus::Finished);
            released->setStatus(JobStatus::Finished);
            qc.cancelDPRootQueueObject(released);
            EXPECT_TRUE(waitUntil([&] { return !qc.queueArray().contains(released); }));
        });
        answers.script({answer});
        qc.prepareRemovingObjectsInArray({released, finished, running});
        // Cleared so dialogs raised later in the pass do not run it again.
        answers.setWhileOpen({});
        settle();
        // Counted as the jobs were when asked: all three unfinished.
        EXPECT_EQ(answers.askedTitles().constLast(), "Not all (3) of the selected files are completed yet.");
        EXPECT_TRUE(folderExists(released));
        EXPECT_TRUE(folderExists(finished));
        // Only the running job's folder goes, and only with kYesAndRemove; both finished jobs keep
        // theirs.
        EXPECT_EQ(folderExists(running), answer == kNo);
        EXPECT_EQ(released->checkbox(), 0);
        // "No" ticks again only the jobs still queued; the test then cancels them itself so the
        // queue empties.
        if (answer == kNo) {
            EXPECT_EQ(titles(), QStringList({"finished", "running"}));
            EXPECT_EQ(finished->checkbox(), 1);
            for (const QueuePtr& q : {finished, running})
                qc.cancelDPRootQueueObject(q);
        }
        ASSERT_TRUE(waitUntil([&] { return qc.queueArray().isEmpty(); }));
        // Folders are removed so the next pass starts with fresh ones at the same paths.
        for (const QueuePtr& q : {released, finished, running})
            QDir(q->downloadUrl()).removeRecursively();
    }
}

TEST_F(Removal, APartBeingWrittenIsCancelledOnlyOnceWritten)
{
    // Part 0 is at 1019, a part still being written; part 1 is at 1001.
    const QueuePtr root = job("writing", 1, {1019, 1001});
    QVariantMap removed;
    NotificationHub::defaultCenter().addObserver("ObjectInTableViewQueueRemoved", &qc,
                                                 [&](const auto& n) { removed = n.userInfo; });
    // Cancelling the job marks the part being written as cancelled but leaves its status. The
    // other part goes Idle and unticked, and the job stays queued with no removal notice.
    qc.cancelDPRootQueueObject(root);
    spinEventLoop(100);
    const QList<QueuePtr> parts = root->fileparts();
    EXPECT_EQ(logged("Suspending cancellation. Files are still being written."), 1);
    EXPECT_EQ(parts[0]->status(), FilePartStatus::Writing);
    EXPECT_TRUE(parts[0]->isCancelled());
    EXPECT_EQ(parts[1]->status(), JobStatus::Idle);
    EXPECT_EQ(parts[1]->checkbox(), 0);
    EXPECT_EQ(titles(), QStringList({"writing"}));
    EXPECT_TRUE(removed.isEmpty());

    // The writer is done; the file-part side cancels the part now.
    parts[0]->setStatus(FilePartStatus::Cancelled);
    // Once the written part is cancelled, the job leaves the queue. The notice carries it under
    // "queueobject", and it ends with restore point Cancelled.
    ASSERT_TRUE(waitUntil([&] { return qc.queueArray().isEmpty(); }));
    EXPECT_EQ(removed.value("queueobject").value<QueuePtr>(), root);
    EXPECT_EQ(root->restorePoint(), RestorePoint::Cancelled);
}

TEST_F(Removal, AJobWithNothingQueuedEndsAtOnce)
{
    // Both parts are at 0 and so unticked; the job leaves the queue without waiting on any part.
    const QueuePtr idle = job("idle", 0, {0, 0});
    qc.cancelDPRootQueueObject(idle);
    EXPECT_TRUE(waitUntil([&] { return qc.queueArray().isEmpty(); }));
}

TEST_F(Removal, CleaningTagsRemoveOrMoveFinishedJobs)
{
    const QueuePtr a = job("a", 1);
    const QueuePtr done = job("done", 10, {1010});
    const QueuePtr partial = job("partial", 16, {1010});
    partial->setHasRepairFiles(true);
    QList<qint64> moved;
    NotificationHub::defaultCenter().addObserver("MoveObjectToTableViewQueueBottom", &qc, [&](const auto& n) {
        moved.append(n.userInfo.value("row").toLongLong());
    });

    UserDefaults::standard().setInteger(3, "queueCleaningTag");
    // Tag 3 moves the finished job rather than removing it: row 1 is "done" in [a, done, partial].
    qc.cleanUpQueueAfterFinishingObject(done);
    EXPECT_EQ(moved, QList<qint64>({1}));
    qc.cleanUpQueueAfterUserChangedAutoMethod();
    // The change of method posts one more move, again of row 1. The order is unchanged (checked
    // below), so row 1 is still "done", and "partial" at 16 with repair files is not moved.
    EXPECT_EQ(moved, QList<qint64>({1, 1}));

    UserDefaults::standard().setInteger(0, "queueCleaningTag");
    qc.cleanUpQueueAfterFinishingObject(done);
    spinEventLoop(50);
    // Tag 0 removes nothing.
    EXPECT_EQ(titles(), QStringList({"a", "done", "partial"}));

    UserDefaults::standard().setInteger(2, "queueCleaningTag");
    qc.cleanUpQueueAfterFinishingObject(done);
    ASSERT_TRUE(waitUntil([&] { return qc.queueArray().size() == 2; }));
    // Tag 2 takes the finished job out of the queue but keeps its folder.
    EXPECT_EQ(titles(), QStringList({"a", "partial"}));
    EXPECT_TRUE(folderExists(done));
}

TEST_F(Removal, PasswordsSendExtractionBackAndResumePausedJobs)
{
    const QueuePtr wrong = job("wrong", 36);
    const QueuePtr impossible = job("impossible", 9);
    const QueuePtr done = job("done", 10);
    const QueuePtr paused = job("paused", 1);
    paused->setIsPaused(true);
    QVariantMap reloaded;
    NotificationHub::defaultCenter().addObserver("ReloadDeepLookupOutlineViewItemsInArray", &qc,
                                                 [&](const auto& n) { reloaded = n.userInfo; });
    const QList<QueuePtr> jobs{wrong, impossible, done, paused};
    // Jobs at 36 and 9 go back to extraction, the job at 10 stays Finished, and the paused job is
    // resumed.
    qc.passwordsWereUpdatedForQueueArray(jobs);
    EXPECT_EQ(wrong->status(), JobStatus::QueuedForExtraction);
    EXPECT_EQ(impossible->status(), JobStatus::QueuedForExtraction);
    EXPECT_EQ(done->status(), JobStatus::Finished);
    EXPECT_FALSE(paused->isPaused());
    for (const QueuePtr& q : jobs)
        EXPECT_TRUE(q->hasPassword());
    // One reload notice carries the whole list under "queuearray", in the order given.
    EXPECT_EQ(reloaded.value("queuearray").value<QList<QueuePtr>>(), jobs);
    EXPECT_EQ(logged("Password set for: wrong"), 1);
}

// A written part of an NZB job keeps its articles until its write is
// confirmed, synced and digested (a save stores it as a part being written
// until then, to be fetched again after a restart).
TEST_F(Removal, ResetsDropArticlesOfNZBJobsAndRequeueThoseOfSearchJobs)
{
    const QueuePtr nzb = job("nzb", 1, {1010});
    const QueuePtr unconfirmed = job("unconfirmed", 1, {1010});
    const QueuePtr search = job("search", 1, {1010});
    search->setIsNZB(false);
    // An MD5 text on the part stands for its kept digest, so its articles may go.
    nzb->fileparts()[0]->setMd5(QStringLiteral("0123456789abcdef0123456789abcdef"));
    unconfirmed->fileparts()[0]->markWrittenUnconfirmed();
    unconfirmed->fileparts()[0]->setIsDownloaded(true);
    for (const QueuePtr& root : {nzb, unconfirmed, search}) {
        const QueuePtr part = root->fileparts()[0];
        part->setIsDecodedAlready(true);
        part->setDecodedFileData("bytes");
        // Every reset clears the decoded flag and data, whatever kind of job the part belongs to.
        qc.resetFilepartObject(part);
        EXPECT_FALSE(part->isDecodedAlready());
        EXPECT_TRUE(part->decodedFileData().isEmpty());
    }
    // Of the three, only the NZB job with a kept digest loses its article; the unconfirmed write
    // keeps it.
    EXPECT_EQ(nzb->fileparts()[0]->segmentCount(), 0);
    EXPECT_EQ(unconfirmed->fileparts()[0]->segmentCount(), 1);
    const QList<SegmentPtr> kept = search->fileparts()[0]->segments();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0]->status(), JobStatus::ParsingNZB);
    // The search job keeps its article, with its status changed and its server record cleared, so
    // it can be fetched again.
    EXPECT_TRUE(kept[0]->usedServerIDs().isEmpty());
}

TEST_F(Removal, CheckingForSelectedParts)
{
    // True when there are no parts, and true when every part is unticked ({0, 0} gives checkboxes
    // 0, 0).
    EXPECT_TRUE(qc.checkIfallFilePartsAreCancelledForQueue(job("none", 1, {})));
    EXPECT_TRUE(qc.checkIfallFilePartsAreCancelledForQueue(job("off", 1, {0, 0})));
    // False once any part is ticked: 1099 ticks the second part.
    EXPECT_FALSE(qc.checkIfallFilePartsAreCancelledForQueue(job("on", 1, {0, 1099})));
}

TEST_F(Removal, AFinishedFileIsOpenedFromItsJobsFolderUnlessArticlesWereMissing)
{
    QStringList opened;
    // The recorder returns true so execute sees a successful open.
    Utils::setFileOpener([&](const QString& path) {
        opened.append(path);
        return true;
    });
    const QueuePtr root = job("done", 10, {1010});
    const QueuePtr part = root->fileparts()[0];
    part->setFilename("file.bin");
    qc.execute(part);
    // The path is built from the job's folder and the part's file name.
    EXPECT_EQ(opened, QStringList({QDir(root->downloadUrl()).filePath("file.bin")}));

    root->setIsMissing(true);
    // With the job marked missing, execute opens nothing more.
    qc.execute(part);
    EXPECT_EQ(opened.size(), 1);
    // Reset so the opener, which captures the local list by reference, does not outlive it;
    // reached even after failed EXPECTs.
    Utils::setFileOpener({});
}

} // namespace
