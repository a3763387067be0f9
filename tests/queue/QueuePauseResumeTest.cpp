#include "QueueStatesHarness.h"

#include "nntp/NewsGroupDownloadController.h"
#include "nntp/NewsGroupDownloadControllerDelegate.h"
#include "platform/NotificationHub.h"
#include "platform/StringFormat.h"
#include "postprocess/RepairController.h"
#include "queue/files/FODController.h"
#include "queue/files/FileShortfall.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/RepairObject.h"

#include "queue/model/StatusCodes.h"
#include "support/JobStateChecking.h"
#include "support/LogFileReader.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSemaphore>
#include <QThreadPool>

namespace {

QString textOf(qint64 code)
{
    return QCodeClass::code2Text(code).value_or(QString());
}

// The repair bookkeeping and its index wired to the scheduler for as long
// as it lives: the check of written files before a job moves on runs.
struct RepairWired
{
    explicit RepairWired(QueueController& scheduler) : qc(scheduler)
    {
        repair.setFodController(&index);
        qc.setRepairController(&repair);
    }
    ~RepairWired() { qc.setRepairController(nullptr); }
    RepairWired(const RepairWired&) = delete;
    RepairWired& operator=(const RepairWired&) = delete;

    QueueController& qc;
    FODController index;
    RepairController repair;
};

struct FileParts : ::testing::Test, QueueStatesHarness
{
    // A job queued and downloading: parts at 1001 with their articles
    // handed out.
    QueuePtr downloading(const QString& title, const QStringList& files)
    {
        const QueuePtr root = makeJob(title, files);
        EXPECT_TRUE(qc.addNZBRootObjectToQueue(root));
        root->setStatus(JobStatus::NZBParsed);
        settle();
        root->setStatus(JobStatus::Downloading);
        for (const QueuePtr& part : root->fileparts()) {
            if (part->status() == FilePartStatus::Queued) part->setStatus(FilePartStatus::Downloading);
        }
        settle();
        calls.clear();
        forgetCodes();
        return root;
    }

    // What the writer does with a part it was given: the file on disk, the
    // part marked downloaded, then 1017.
    void written(const QueuePtr& part)
    {
        writeFileOf(part);
        part->setIsDownloaded(true);
        part->setStatus(FilePartStatus::WriteFinished);
    }
};

// ---- The dispatcher

TEST_F(FileParts, ADownloadedPartGoesToTheWriterAndFinishesIntoTheHistory)
{
    const QueuePtr root = downloading("Job", {"Job.mkv", "Job.nfo"});
    const QueuePtr mkv = partNamed(root, "Job.mkv");
    mkv->setDecodedFileData("decoded");
    mkv->setStatus(FilePartStatus::Downloaded);
    settle();
    EXPECT_EQ(mkv->status(), FilePartStatus::WaitingForDiskWrite);
    EXPECT_EQ(calls, QStringList{"write Job.mkv"});
    EXPECT_EQ(qc.filesInWriteQueue(), 1);

    written(mkv);
    settle();
    EXPECT_EQ(codesOf(mkv), (QList<qint64>{1002, 1020, 1017, 1010}));
    EXPECT_EQ(qc.filesInWriteQueue(), 0);
    EXPECT_TRUE(mkv->decodedFileData().isEmpty());
    EXPECT_EQ(calls, (QStringList{"write Job.mkv", "history Job.mkv"}));
    // One part is still to come: the job goes on downloading.
    EXPECT_EQ(root->status(), JobStatus::Downloading);
}

TEST_F(FileParts, TheLastWrittenPartEndsTheDownload)
{
    const QueuePtr root = downloading("Single", {"Single.mkv"});
    const QueuePtr mkv = root->fileparts().first();
    mkv->setStatus(FilePartStatus::Downloaded);
    settle();
    written(mkv);
    settle();
    // 17, then (no PAR2 file, one file) finished and released at once.
    EXPECT_EQ(codesOf(root).mid(0, 3), (QList<qint64>{17, 10, 103}));
    EXPECT_TRUE(root->isDownloaded());
    EXPECT_EQ(root->restorePoint(), RestorePoint::Cancelled);
    EXPECT_TRUE(qc.queueArray().isEmpty());
}

TEST_F(FileParts, ANewsgroupListIsReadNotWritten)
{
    const QueuePtr root = makeJob("Groups", {"newsgroups"}, 1);
    root->setIsNZB(false);
    root->setIsNewsgroupsRequest(true);
    ASSERT_TRUE(qc.addNewsgroupsListingRequestToQueue(root));
    root->setServerID("srv");
    root->setStatus(JobStatus::NZBParsed);
    settle();
    EXPECT_EQ(calls, QStringList{"open 1 srv"});

    QObject owner;
    QVariantMap result;
    NotificationHub::defaultCenter().addObserver("NewsgroupListDownloadResult", &owner,
                                                 [&](const Notification& n) { result = n.userInfo; });
    const QueuePtr part = root->fileparts().first();
    part->setStatus(FilePartStatus::Downloading);
    part->setIsDownloaded(true);
    part->setStatus(FilePartStatus::Downloaded);
    settle();
    EXPECT_EQ(codesOf(part), (QList<qint64>{1099, 1001, 1002, 1017, 1010}));
    EXPECT_EQ(result.value("status").toString(), "ok");
    EXPECT_FALSE(calls.contains("write newsgroups"));
}

// The request as the newsgroup-list download hands it in: its part already
// marked queued, its one article to the request's own server.
TEST_F(FileParts, ANewsgroupListRequestIsQueuedAndItsReplyHandedBack)
{
    struct Delegate : NewsGroupDownloadControllerDelegate
    {
        QByteArray reply;
        bool closed = false;
        void newsgroupsReceived(const QByteArray& r) override { reply = r; }
        void connectionIsClosed() override { closed = true; }
    } delegate;
    NewsGroupDownloadController download;
    download.setDelegate(&delegate);
    download.setQueueController(&qc);
    download.getNewsGroupListFromServerID("srv");
    settle();
    ASSERT_EQ(qc.queueArray().size(), 1);
    const QueuePtr root = qc.queueArray().first();
    const QueuePtr part = root->fileparts().first();
    EXPECT_EQ(root->status(), JobStatus::QueuedForDownload);
    EXPECT_EQ(part->status(), FilePartStatus::Queued);
    EXPECT_EQ(calls, QStringList{"open 1 srv"});
    EXPECT_EQ(part->totalSegmentsLeftToDownload(), 1);

    // A second request while one is queued is refused.
    EXPECT_FALSE(qc.addNewsgroupsListingRequestToQueue(root));

    // The connection's LIST reply.
    part->setStatus(FilePartStatus::Downloading);
    part->segments().first()->setFiledata("alt.test 2 1 y\r\n.\r\n");
    part->setIsDownloaded(true);
    part->setStatus(FilePartStatus::Downloaded);
    ASSERT_TRUE(waitUntil([&] { return delegate.closed; }));
    EXPECT_EQ(delegate.reply, "alt.test 2 1 y\r\n.\r\n");
    settle();
    EXPECT_EQ(root->status(), JobStatus::Finished);
}

TEST_F(FileParts, AFailedWritePausesTheJobAndResumeWritesAgain)
{
    const QueuePtr root = downloading("Disk", {"Disk.mkv", "Disk.nfo"});
    const QueuePtr mkv = partNamed(root, "Disk.mkv");
    mkv->setStatus(FilePartStatus::Downloaded);
    settle();
    mkv->setStatus(FilePartStatus::WriteFailed);
    settle();
    EXPECT_EQ(root->status(), JobStatus::FilePartFailed);
    EXPECT_TRUE(root->isPaused());
    EXPECT_TRUE(root->diskNotReady());
    EXPECT_EQ(root->commentTextField(),
              "(Paused) Disk not accessable or no disk space left. Click resume to continue.");
    EXPECT_EQ(root->dpStatusTextField(), "Disk not ready");
    EXPECT_EQ(qc.filesInWriteQueue(), 0);
    EXPECT_EQ(LogFileReader(home.logFilePath()).linesContaining("Error writing file: Disk.mkv").size(), 1);

    calls.clear();
    qc.resumeQueueObject(root);
    settle();
    EXPECT_FALSE(root->isPaused());
    EXPECT_FALSE(root->diskNotReady());
    EXPECT_EQ(root->status(), JobStatus::QueuedForDownload);
    EXPECT_EQ(mkv->status(), FilePartStatus::WaitingForDiskWrite);
    EXPECT_EQ(calls, (QStringList{"connectAll", "write Disk.mkv"}));
}

// A write the disk refused says why: in the log, in the job's comment while
// it is paused, and in the status line of its code, which has no text.
TEST_F(FileParts, AFailedWriteGivesItsReasonEverywhereTheUserLooks)
{
    const QueuePtr root = downloading("Full", {"big50.bin"});
    const QueuePtr part = partNamed(root, "big50.bin");
    part->setStatus(FilePartStatus::Downloaded);
    settle();
    part->setFailureReason("No space left on device");
    part->setStatus(FilePartStatus::WriteFailed);
    settle();
    ASSERT_TRUE(root->isPaused());
    EXPECT_EQ(root->commentTextField(), "(Paused) Disk not accessable or no disk space left. Click resume to "
                                        "continue. (big50.bin: No space left on device)");
    const LogFileReader log(home.logFilePath());
    EXPECT_EQ(log.linesContaining("Error writing file: big50.bin (No space left on device)").size(), 1);
    EXPECT_EQ(log.linesContaining("Full 50 (Could not write big50.bin: No space left on device)").size(), 1);

    // Resumed, the reason is gone with the stop.
    qc.resumeQueueObject(root);
    settle();
    EXPECT_TRUE(root->failureReason().isEmpty());
}

// The codes without a text of their own (34 once read, 22 while more repair
// blocks are fetched, 50 when a file failed) are never shown or logged
// without a reason: the job's comment carries it, also once it is paused.
TEST_F(FileParts, ACodeWithoutTextIsShownWithItsReason)
{
    const QueuePtr read = makeJob("Read", {"Read.rar"});
    ASSERT_TRUE(qc.addNZBRootObjectToQueue(read));
    read->setStatus(JobStatus::NZBParsed);
    settle();

    UserDefaults::standard().setBool(true, "enableFileRepair");
    const QueuePtr blocks = downloading("Blocks", {"Blocks.rar", "Blocks.par2"});
    blocks->setStatus(JobStatus::NeedsMoreRepairBlocks);
    settle();
    qc.pauseQueueObject(blocks);
    settle();
    ASSERT_TRUE(blocks->isPaused());
    EXPECT_EQ(blocks->commentTextField(), "(Paused) Downloading 0 more repair blocks");

    const QueuePtr decode = downloading("Decode", {"Decode.rar"});
    partNamed(decode, "Decode.rar")->setStatus(FilePartStatus::DecodeError);
    settle();
    EXPECT_EQ(decode->commentTextField(), textOf(FilePartStatus::DecodeError));

    const QueuePtr held = downloading("Held", {"Held.rar"});
    held->setCommentTextField(QString());
    held->setStatus(JobStatus::FilePartFailed);
    held->setIsPaused(true);
    settle();
    EXPECT_EQ(held->commentTextField(),
              "(Paused) A file could not be written or decoded. Click resume to try again.");

    const LogFileReader log(home.logFilePath());
    EXPECT_EQ(log.linesContaining("Read 34 (NZB read, waiting to be queued)").size(), 1);
    EXPECT_EQ(log.linesContaining("Decode 50 (Decode error)").size(), 1);
    EXPECT_EQ(log.linesContaining("Blocks 22 (Downloading 0 more repair blocks)").size(), 1);
    for (const char* code : {" 22 ()", " 34 ()", " 50 ()"})
        EXPECT_TRUE(log.linesContaining(code).isEmpty()) << code;
}

TEST_F(FileParts, ADecodeErrorStopsTheJobWithThePartsText)
{
    const QueuePtr root = downloading("Bad", {"Bad.mkv", "Bad.nfo"});
    const QueuePtr mkv = partNamed(root, "Bad.mkv");
    mkv->setDecodedFileData("x");
    mkv->setStatus(FilePartStatus::DecodeError);
    settle();
    EXPECT_EQ(root->status(), JobStatus::FilePartFailed);
    EXPECT_EQ(root->commentTextField(), textOf(1024));
    EXPECT_TRUE(mkv->decodedFileData().isEmpty());
    EXPECT_EQ(LogFileReader(home.logFilePath()).linesContaining("Decode error for: Bad.mkv").size(), 1);
}

TEST_F(FileParts, UploadPartsShowTheirFileAndAreLockedWhenSent)
{
    const QueuePtr root = makeJob("Up", {"up.bin"}, 1);
    const QueuePtr part = root->fileparts().first();
    part->setStatus(FilePartStatus::Uploading);
    settle();
    EXPECT_EQ(root->commentTextField(), "Uploading: up.bin");
    EXPECT_EQ(LogFileReader(home.logFilePath()).linesContaining("Uploading: up.bin").size(), 1);
    part->setStatus(FilePartStatus::Uploaded);
    settle();
    EXPECT_TRUE(part->checkboxDisabled());
}

// A cancelled part whose write finished (the writer skipped it) is not a
// finished file: no history record, and its job is not moved on.
TEST_F(FileParts, ACancelledPartNeverTakesTheSuccessPath)
{
    const QueuePtr root = downloading("Cancel", {"Cancel.mkv"});
    const QueuePtr mkv = root->fileparts().first();
    mkv->setStatus(FilePartStatus::Downloaded);
    settle();
    mkv->setStatus(FilePartStatus::Writing);
    settle();
    qc.cancelDPFilepart(mkv);
    EXPECT_EQ(mkv->status(), FilePartStatus::Writing);
    mkv->setStatus(FilePartStatus::WriteFinished);
    settle();
    EXPECT_FALSE(codesOf(mkv).contains(1010));
    EXPECT_EQ(codesOf(mkv).last(), 0);
    EXPECT_FALSE(calls.contains("history Cancel.mkv"));
    EXPECT_FALSE(codesOf(root).contains(17));
    EXPECT_EQ(qc.filesInWriteQueue(), 0);

    // Marked cancelled at 1010 (the writer already reported) does the same.
    const QueuePtr other = downloading("Cancel2", {"Cancel2.mkv"});
    const QueuePtr part = other->fileparts().first();
    part->setIsCancelled(true);
    part->setStatus(FilePartStatus::Finished);
    settle();
    EXPECT_FALSE(calls.contains("history Cancel2.mkv"));
    EXPECT_FALSE(codesOf(other).contains(17));
    EXPECT_EQ(part->status(), JobStatus::Idle);
}

// ---- Completion of a job

struct CompletionCase
{
    const char* name;
    bool volumeLeft; // a recovery volume is still unchecked
    bool unchecked;  // an ordinary file was unchecked by the user
    bool withSet;    // the job has its PAR2 set
    bool canRepair;
    // The job's codes after the last write, leaving out the 105 of a
    // finished priority part.
    QList<qint64> expected;
};

void PrintTo(const CompletionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Completion : public FileParts, public ::testing::WithParamInterface<CompletionCase>
{
};

TEST_P(Completion, TheLastPartSetsTheJobsNextCode)
{
    const CompletionCase& c = GetParam();
    QStringList files = {"C.mkv", "C.nfo", "C.par2"};
    if (c.volumeLeft) files.append("C.vol00+02.par2");
    const QueuePtr root = downloading("C", files);
    if (c.withSet) {
        const RepairObjectPtr set = RepairObject::create();
        set->setFilepart(partNamed(root, "C.par2"));
        root->setRepairObject(set);
    }
    if (c.unchecked) {
        partNamed(root, "C.nfo")->setCheckbox(0);
        partNamed(root, "C.nfo")->setStatus(JobStatus::Idle);
    }
    settle();
    forgetCodes();
    // One write after the other, as the writer reports them; the set
    // becomes repairable with the last one.
    QList<QueuePtr> pending;
    for (const QueuePtr& part : root->fileparts()) {
        if (part->status() == FilePartStatus::Downloading) pending.append(part);
    }
    for (const QueuePtr& part : pending) {
        if (part == pending.last()) root->setCanRepair(c.canRepair);
        written(part);
        settle();
    }
    QList<qint64> codes = codesOf(root);
    codes.removeAll(105);
    EXPECT_EQ(codes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Completion,
    ::testing::Values(CompletionCase{"AllDownloaded", false, false, true, false, {17}},
                      CompletionCase{"OnlyAVolumeLeft", true, false, true, false, {17}},
                      CompletionCase{"FileLeftSetShort", false, true, true, false, {22}},
                      CompletionCase{"FileLeftNoSet", false, true, false, false, {16}},
                      CompletionCase{"FileLeftSetRepairable", false, true, true, true, {14}},
                      CompletionCase{"AllDownloadedRepairable", false, false, true, true, {17, 14}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two writes reported before the main thread got to either: the job is
// completed once.
TEST_F(FileParts, ACompletionReportedTwiceRunsTheJobStepOnce)
{
    const QueuePtr root = downloading("Twice", {"Twice.mkv", "Twice.nfo"});
    for (const QueuePtr& part : root->fileparts())
        written(part);
    settle();
    EXPECT_EQ(codesOf(root).count(17), 1);
    EXPECT_EQ(codesOf(root).count(47), 1);
}

TEST_F(FileParts, AFinishedPar2PartMovesARepairableJobTo14WhileOthersDownload)
{
    const QueuePtr root = downloading("R", {"R.part1.rar", "R.part2.rar", "R.par2"});
    const QueuePtr par = partNamed(root, "R.par2");
    ASSERT_TRUE(par->isPriority());
    const RepairObjectPtr set = RepairObject::create();
    set->setFilepart(par);
    root->setRepairObject(set);
    root->setCanRepair(true);
    written(par);
    settle();
    // The priority part's job goes back to queued, then to repair.
    EXPECT_EQ(codesOf(root), (QList<qint64>{105, 14}));
    EXPECT_TRUE(qc.priorityQueueArray().isEmpty());
    EXPECT_EQ(root->restorePoint(), RestorePoint::Repairing);
    EXPECT_TRUE(calls.contains("rescan"));
}

// The same job with a file beside its set written before, and changed on
// disk since: the check of its written files that comes before the repair
// finds it, and the job stops for the user naming the file instead of going
// on to the repair over it. It stays so, paused, when the part still on its
// way is written: the file is taken neither as it is nor for the set's
// repair until the user's resume, which goes on as the stop's reason says
// (the file taken as it is, then the repair).
TEST_F(FileParts, AJobItsSetCompletesWhileOthersDownloadStopsForAChangedFileBesideTheSet)
{
    RepairWired wired(qc);
    FODController& index = wired.index;
    const QueuePtr root = downloading("R", {"R.part1.rar", "R.nfo", "R.par2"});
    const QueuePtr nfo = partNamed(root, "R.nfo");
    const QByteArray bytes = QByteArray(4000, 'n');
    writeFileOf(nfo, bytes);
    nfo->setMd5(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    index.createFodForFilePart(nfo);
    nfo->setIsDownloaded(true);
    nfo->setStatus(FilePartStatus::WriteFinished);
    settle();
    writeFileOf(nfo, bytes.left(2000));

    const QueuePtr par = partNamed(root, "R.par2");
    const RepairObjectPtr set = RepairObject::create();
    set->setFilepart(par);
    root->setRepairObject(set);
    root->setCanRepair(true);
    forgetCodes();
    written(par);
    ASSERT_TRUE(waitUntil([&] { return root->status() == JobStatus::PausedPossiblyIncomplete; }, 10000))
        << ::testing::PrintToString(codesOf(root));
    EXPECT_FALSE(codesOf(root).contains(JobStatus::QueuedForRepair));
    EXPECT_EQ(root->failureReason(),
              "changed on disk after it was written: R.nfo: its bytes are not those written; "
              "Resume goes on with it as it is, and the job's end counts it");
    EXPECT_EQ(nfo->notAsWritten(), "its bytes are not those written");
    // The stop's pause follows its code, once the code's change is handled.
    EXPECT_TRUE(waitUntil([&] { return root->isPaused(); }));
    const QString reason = root->failureReason();
    forgetCodes();

    written(partNamed(root, "R.part1.rar"));
    settle();
    EXPECT_TRUE(codesOf(root).isEmpty()) << ::testing::PrintToString(codesOf(root));
    EXPECT_EQ(root->status(), JobStatus::PausedPossiblyIncomplete);
    EXPECT_TRUE(root->isPaused());
    EXPECT_EQ(root->failureReason(), reason);

    qc.resumeQueueObject(root);
    ASSERT_TRUE(waitUntil([&] { return codesOf(root).contains(JobStatus::QueuedForRepair); }, 10000))
        << ::testing::PrintToString(codesOf(root));
    EXPECT_EQ(nfo->notAsWritten(), "its bytes are not those written");
}

// The sync that follows a part's write failed: the part is written no
// longer (its file never counted as written), and its job stops as for a
// failed write, with the reason; the part waits to be fetched again from
// its articles, which the resume does. Whether the failure came before the
// scheduler handled the write's outcome, or after, while the check before
// the job's end waits for the follows of its writes.
TEST_F(FileParts, AWrittenPartWhoseSyncFailedStopsItsJobAndIsFetchedAgainAtTheResume)
{
    RepairWired wired(qc);
    const QString why = QStringLiteral("could not be brought to the disk (Input/output error)");
    for (const bool beforeItsOutcome : {true, false}) {
        SCOPED_TRACE(beforeItsOutcome);
        const QueuePtr root = downloading(
            beforeItsOutcome ? QStringLiteral("Before") : QStringLiteral("After"), {"a.bin", "b.bin"});
        written(partNamed(root, "a.bin"));
        settle();
        const QueuePtr b = partNamed(root, "b.bin");
        writeFileOf(b);
        const quint32 write = b->markWrittenUnconfirmed();
        b->setIsDownloaded(true);
        // The follow of its write, still to come.
        QSemaphore follow;
        qc.fileWriteController().digestQueue().addOperation([&follow] { follow.acquire(); });
        if (beforeItsOutcome) {
            ASSERT_TRUE(b->withdrawUnconfirmedWrite(write, why));
            qc.writeNotOnTheDisk(b);
            b->setStatus(FilePartStatus::WriteFinished);
        } else {
            b->setStatus(FilePartStatus::WriteFinished);
            settle();
            ASSERT_EQ(b->status(), FilePartStatus::Finished);
            ASSERT_EQ(root->status(), JobStatus::AllFilesWritten);
            ASSERT_TRUE(b->withdrawUnconfirmedWrite(write, why));
            qc.writeNotOnTheDisk(b);
        }
        follow.release();
        // The check that waited for the follow has run and told its result.
        qc.fileWriteController().digestQueue().waitUntilAllOperationsAreFinished();
        QThreadPool::globalInstance()->waitForDone();
        settle();
        EXPECT_EQ(codesOf(root).contains(JobStatus::AllFilesWritten), !beforeItsOutcome)
            << ::testing::PrintToString(codesOf(root));
        EXPECT_EQ(codesOf(root).last(), JobStatus::FilePartFailed) << ::testing::PrintToString(codesOf(root));
        EXPECT_EQ(root->status(), JobStatus::FilePartFailed);
        EXPECT_TRUE(root->isPaused());
        EXPECT_TRUE(root->diskNotReady());
        EXPECT_EQ(root->failureReason(), "b.bin: " + why + "; Resume fetches it again");
        EXPECT_FALSE(b->isDownloaded());
        EXPECT_EQ(b->status(), FilePartStatus::Queued);
        EXPECT_EQ(b->segmentCount(), 2);
        // Not recorded as downloaded before it was taken for written.
        if (beforeItsOutcome) {
            EXPECT_FALSE(calls.contains("history b.bin"));
        }

        qc.resumeQueueObject(root);
        settle();
        EXPECT_EQ(root->status(), JobStatus::QueuedForDownload);
        EXPECT_FALSE(root->isPaused());
        EXPECT_EQ(b->status(), FilePartStatus::Queued);
        EXPECT_EQ(b->totalSegmentsLeftToDownload(), 2);
    }
}

// A job its PAR2 set has taken on (at 14 and on) while its other files
// still download: a file whose write fails then, or whose sync fails after
// it was written, does not stop the job at 50 over the step it is in. The
// file is not written, with its reason and its articles kept; the step goes
// on, and the job's end counts it among the files missing, each named so.
TEST_F(FileParts, AFileThatFailsAfterTheSetTookTheJobOnIsCountedAtItsEndWithoutStoppingIt)
{
    RepairWired wired(qc);
    const QueuePtr root = downloading("S", {"S.rar", "S.par2", "S.nfo", "S.txt"});
    const QueuePtr par = partNamed(root, "S.par2");
    const RepairObjectPtr set = RepairObject::create();
    set->setFilepart(par);
    root->setRepairObject(set);
    root->setCanRepair(true);
    written(partNamed(root, "S.rar"));
    written(par);
    ASSERT_TRUE(waitUntil([&] { return root->status() == JobStatus::QueuedForRepair; }, 10000))
        << ::testing::PrintToString(codesOf(root));
    forgetCodes();

    // A failed write.
    const QueuePtr nfo = partNamed(root, "S.nfo");
    nfo->setStatus(FilePartStatus::Downloaded);
    settle();
    nfo->setFailureReason("No space left on device");
    nfo->setStatus(FilePartStatus::WriteFailed);
    settle();
    // A failed sync, after its write was taken for done.
    const QueuePtr txt = partNamed(root, "S.txt");
    writeFileOf(txt);
    const quint32 write = txt->markWrittenUnconfirmed();
    txt->setIsDownloaded(true);
    txt->setStatus(FilePartStatus::WriteFinished);
    settle();
    ASSERT_EQ(txt->status(), FilePartStatus::Finished);
    const QString why = QStringLiteral("could not be brought to the disk (Input/output error)");
    ASSERT_TRUE(txt->withdrawUnconfirmedWrite(write, why));
    qc.writeNotOnTheDisk(txt);
    QThreadPool::globalInstance()->waitForDone();
    settle();

    EXPECT_TRUE(codesOf(root).isEmpty()) << ::testing::PrintToString(codesOf(root));
    EXPECT_EQ(root->status(), JobStatus::QueuedForRepair);
    EXPECT_FALSE(root->isPaused());
    EXPECT_FALSE(root->diskNotReady());
    for (const auto& [part, reason] : {std::pair{nfo, QStringLiteral("No space left on device")}, {txt, why}}) {
        SCOPED_TRACE(part->filename().toStdString());
        EXPECT_EQ(part->status(), FilePartStatus::WriteFailed);
        EXPECT_FALSE(part->isDownloaded());
        EXPECT_EQ(part->failureReason(), reason);
        EXPECT_EQ(part->segmentCount(), 2);
        EXPECT_EQ(FileShortfall::describe(*part), textOf(FilePartStatus::WriteFailed) + " (" + reason + ")");
    }
    const LogFileReader log(home.logFilePath());
    EXPECT_EQ(log.linesContaining("Error writing file: S.nfo (No space left on device); S goes on without it").size(),
              1);
    EXPECT_EQ(log.linesContaining("Error writing file: S.txt (" + why + "); S goes on without it").size(), 1);

    // The runner's repair, then the steps after it to the end.
    root->setStatus(JobStatus::Repairing);
    root->setIsRepaired(true);
    root->setStatus(JobStatus::RepairFinished);
    ASSERT_TRUE(waitUntil([&] { return root->status() == JobStatus::PartialFinished; }, 10000))
        << ::testing::PrintToString(codesOf(root));
    EXPECT_FALSE(codesOf(root).contains(JobStatus::FilePartFailed)) << ::testing::PrintToString(codesOf(root));
    EXPECT_EQ(FileShortfall::ofJob(*root).files, 2);
    EXPECT_TRUE(root->commentTextField().endsWith("(2 files missing)")) << root->commentTextField().toStdString();
}

// The follow of a part's write found its file other than written: the
// check before its job's end stops the job naming it, never passing it as
// written; its articles kept, the resume fetches it again.
TEST_F(FileParts, AWrittenPartItsFollowDidNotConfirmStopsItsJobAtItsEnd)
{
    RepairWired wired(qc);
    const QueuePtr root = downloading("U", {"u1.bin", "u2.bin"});
    written(partNamed(root, "u1.bin"));
    settle();
    const QueuePtr u2 = partNamed(root, "u2.bin");
    writeFileOf(u2);
    const quint32 write = u2->markWrittenUnconfirmed();
    u2->setIsDownloaded(true);
    u2->noteWriteNotConfirmed(write, QStringLiteral("it changed on the disk before its write was confirmed"));
    u2->setStatus(FilePartStatus::WriteFinished);
    ASSERT_TRUE(waitUntil([&] { return root->status() == JobStatus::PausedPossiblyIncomplete; }, 10000))
        << ::testing::PrintToString(codesOf(root));
    EXPECT_EQ(root->failureReason(),
              "changed on disk after it was written: u2.bin: it changed on the disk before its write was "
              "confirmed; Resume fetches it again");
}

// A finished priority part asks only a downloading job to be queued again:
// a job stopped for missing articles or a failed write keeps its stop.
TEST_F(FileParts, APriorityFinishDoesNotOverwriteAStop)
{
    for (const qint64 stop : {27, 50}) {
        const QueuePtr root = downloading(QStringLiteral("Stop%1").arg(stop), {"S.rar", "S.par2"});
        const QueuePtr par = partNamed(root, "S.par2");
        root->setIsMissing(stop == 27);
        root->setStatus(stop);
        root->setIsPaused(true);
        settle();
        forgetCodes();
        written(par);
        settle();
        EXPECT_FALSE(codesOf(root).contains(105)) << stop;
        EXPECT_EQ(root->status(), stop);

        // And resume still acts on the reason.
        qc.resumeQueueObject(root);
        settle();
        EXPECT_EQ(root->status(), JobStatus::QueuedForDownload) << stop;
        EXPECT_FALSE(root->isMissing());
        EXPECT_EQ(root->forceDownload(), stop == 27);
    }
}

// Queued again, a job asks for the backup servers that hold work of it
// besides every download server, which reaches only the normal ones: an
// article routed to a backup server before the job stopped, or a whole file
// given to one, would otherwise wait for it for ever.
TEST_F(FileParts, AResumedJobWakesTheBackupServersItsWorkWasRoutedTo)
{
    const QueuePtr root = downloading("Routed", {"R.rar", "R.par2"});
    const QList<SegmentPtr> articles = partNamed(root, "R.rar")->segments();
    ASSERT_EQ(articles.size(), 2);
    root->appendPartDownloadBackupServer({"C", articles[0]});
    root->appendPartDownloadBackupServer({"C", articles[1]});
    qc.enableBackupServer("D", root);
    root->setIsMissing(true);
    root->setStatus(JobStatus::PausedPossiblyIncomplete);
    root->setIsPaused(true);
    settle();
    calls.clear();

    qc.resumeQueueObject(root);
    settle();
    EXPECT_EQ(root->status(), JobStatus::QueuedForDownload);
    EXPECT_EQ(calls, (QStringList{"connectAll", "connect D", "connect C"}));

    // A job with no such work asks for the normal servers alone.
    const QueuePtr plain = downloading("Plain", {"P.rar"});
    plain->setStatus(JobStatus::NewsServerUnreachable);
    plain->setIsPaused(true);
    settle();
    calls.clear();
    qc.resumeQueueObject(plain);
    settle();
    EXPECT_EQ(plain->status(), JobStatus::QueuedForDownload);
    EXPECT_EQ(calls, QStringList{"connectAll"});
}

// ---- Checks

TEST_F(FileParts, FilesWereWrittenOnlyWhenOneIsOnDisk)
{
    const QueuePtr root = makeJob("W", {"W.mkv", "W.nfo"}, 1, false);
    EXPECT_FALSE(qc.checkIfFilesWereWritten(root));
    for (const QueuePtr& part : root->fileparts())
        part->setIsDownloaded(true);
    EXPECT_FALSE(qc.checkIfFilesWereWritten(root));
    const QString missing = QDir(root->downloadUrl()).filePath("W.mkv");
    EXPECT_GE(LogFileReader(home.logFilePath())
                  .linesContaining("Downloaded file not found on disk :: " + missing)
                  .size(),
              1);
    writeFileOf(partNamed(root, "W.nfo"));
    EXPECT_TRUE(qc.checkIfFilesWereWritten(root));
    EXPECT_FALSE(qc.checkIfFilesWereWritten(makeJob("None", {}, 1, false)));
}

// A part the writer has marked downloaded but not yet reported (its
// recovery blocks may still be being counted) keeps the job from being
// complete, and from being moved on by flags its set already got from
// that part; its own report completes the job, once, and the job steps on
// from there.
TEST_F(FileParts, APartStillBeingWrittenKeepsTheJobFromItsEnd)
{
    const QueuePtr root = downloading("Late", {"Late.part1.rar", "Late.part2.rar", "Late.par2"});
    const QueuePtr par = partNamed(root, "Late.par2");
    const QueuePtr first = partNamed(root, "Late.part1.rar");
    const QueuePtr second = partNamed(root, "Late.part2.rar");
    const RepairObjectPtr set = RepairObject::create();
    set->setFilepart(par);
    root->setRepairObject(set);
    written(par);
    settle();
    for (const qint64 writing : {1020, 1019}) {
        second->setIsDownloaded(true);
        second->setStatus(writing);
        EXPECT_FALSE(qc.checkIfAllFilepartsAreWrittenFor(root)) << writing;
    }
    // The second file's blocks are counted: nothing is missing.
    root->setCanExtract(true);
    settle();
    forgetCodes();
    written(first);
    settle();
    EXPECT_FALSE(codesOf(root).contains(17)) << QDebug::toString(codesOf(root)).toStdString();
    EXPECT_FALSE(codesOf(root).contains(47)) << QDebug::toString(codesOf(root)).toStdString();

    writeFileOf(second);
    second->setStatus(FilePartStatus::WriteFinished);
    settle();
    QList<qint64> codes = codesOf(root);
    codes.removeAll(105);
    EXPECT_EQ(codes.mid(0, 2), (QList<qint64>{17, 47})) << QDebug::toString(codesOf(root)).toStdString();
    EXPECT_EQ(codesOf(root).count(17), 1);
}

TEST_F(FileParts, DownloadedAndWrittenChecks)
{
    const QueuePtr root = makeJob("K", {"K.mkv", "K.par2", "K-sample.mkv"}, 1, false);
    partNamed(root, "K.mkv")->setIsDownloaded(true);
    partNamed(root, "K-sample.mkv")->setCheckbox(0);
    partNamed(root, "K.par2")->setCheckbox(0);
    setBool("ignoreSampleFiles", false);
    EXPECT_FALSE(qc.checkIfAllFilepartsAreDownloadedFor(root));
    setBool("ignoreSampleFiles", true);
    EXPECT_TRUE(qc.checkIfAllFilepartsAreDownloadedFor(root));
    EXPECT_TRUE(qc.checkIfAllFilepartsAreWrittenFor(root));
    partNamed(root, "K.par2")->setCheckbox(1);
    EXPECT_FALSE(qc.checkIfAllFilepartsAreWrittenFor(root));
    EXPECT_FALSE(qc.checkIfNZBOnlyContainsSampleFiles(root));
    EXPECT_TRUE(qc.checkIfNZBOnlyContainsSampleFiles(makeJob("S", {"S-sample.mkv", "S.par2"}, 1, false)));
    const QueuePtr empty = makeJob("E", {}, 1, false);
    EXPECT_TRUE(qc.checkIfAllFilepartsAreDownloadedFor(empty));
    EXPECT_TRUE(qc.checkIfAllFilepartsAreWrittenFor(empty));

    // A job that lists a part of another job has no count of its own to go
    // by: it looks at its parts.
    const QueuePtr sharing = makeJob("Sh", {"Sh.mkv"}, 1, false);
    sharing->appendFilepart(partNamed(root, "K.par2"));
    ASSERT_FALSE(sharing->filepartsLeftToWrite().has_value());
    partNamed(sharing, "Sh.mkv")->setIsDownloaded(true);
    EXPECT_FALSE(qc.checkIfAllFilepartsAreWrittenFor(sharing));
    partNamed(root, "K.par2")->setStatus(FilePartStatus::DownloadError);
    EXPECT_TRUE(qc.checkIfAllFilepartsAreWrittenFor(sharing));
    EXPECT_TRUE(qc.checkIfAllFilepartsAreWrittenFor(root));
    setBool("ignoreSampleFiles", false);
    partNamed(root, "K.par2")->setIspar(false);
    EXPECT_FALSE(qc.checkIfAllFilepartsAreDownloadedFor(sharing));
    partNamed(root, "K.par2")->setIsDownloaded(true);
    EXPECT_TRUE(qc.checkIfAllFilepartsAreDownloadedFor(sharing));
    EXPECT_TRUE(qc.checkIfNZBOnlyContainsSampleFiles(empty));
}

// ---- Pause and resume

struct PauseCase
{
    qint64 status;
    bool asked;  // shouldPause is set
    bool paused; // and takes effect at once
};

void PrintTo(const PauseCase& c, std::ostream* os)
{
    *os << "status " << c.status;
}

class Pausing : public FileParts, public ::testing::WithParamInterface<PauseCase>
{
};

TEST_P(Pausing, AtOnceOnlyWhereTheJobCanStop)
{
    const QueuePtr root = makeJob("Pause", {"a.rar"}, 1, false);
    root->setStatus(GetParam().status);
    settle();
    root->setDelegate(&qc);
    qc.pauseQueueObject(root);
    settle();
    EXPECT_EQ(root->shouldPause(), GetParam().asked);
    EXPECT_EQ(root->isPaused(), GetParam().paused);
    if (GetParam().paused) {
        // A code without a text of its own shows its reason.
        const QString text = GetParam().status == JobStatus::NeedsMoreRepairBlocks
                                 ? QStringLiteral("Fetching more repair blocks")
                                 : textOf(GetParam().status);
        EXPECT_EQ(root->commentTextField(), "(Paused) " + text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Pausing,
    ::testing::Values(PauseCase{8, false, false}, PauseCase{9, false, false}, PauseCase{10, false, false},
                      PauseCase{42, false, false}, PauseCase{52, false, false}, PauseCase{205, false, false},
                      PauseCase{206, false, false}, PauseCase{44, true, false}, PauseCase{14, true, false},
                      PauseCase{1, true, true}, PauseCase{3, true, true}, PauseCase{5, true, true},
                      PauseCase{22, true, true}, PauseCase{31, true, true}, PauseCase{105, true, true},
                      PauseCase{201, true, true}, PauseCase{203, true, true}, PauseCase{221, true, true},
                      PauseCase{225, true, true}),
    [](const auto& info) { return std::to_string(info.param.status); });

TEST_F(FileParts, APauseAskedDuringAStepTakesEffectAtTheNextStep)
{
    const QueuePtr root = makeJob("Next", {"Next.rar"}, 1, false);
    placeJobAt(root, JobStatus::JoiningFileParts);
    settle();
    root->setDelegate(&qc);
    qc.pauseQueueObject(root);
    settle();
    ASSERT_FALSE(root->isPaused());
    // The join is done; the next step does not start.
    placeJobAt(root, JobStatus::PrepareJoiningFileParts);
    settle();
    EXPECT_TRUE(root->isPaused());
    EXPECT_EQ(root->status(), JobStatus::PrepareJoiningFileParts);
    EXPECT_FALSE(calls.contains("rescan"));

    // Resuming repeats the held step.
    forgetCodes();
    qc.resumeQueueObject(root);
    settle();
    ASSERT_FALSE(codesOf(root).isEmpty());
    EXPECT_EQ(codesOf(root).first(), 47);
    EXPECT_FALSE(root->shouldPause());
}

struct ResumeCase
{
    qint64 status;
    qint64 expected;
};

void PrintTo(const ResumeCase& c, std::ostream* os)
{
    *os << "status " << c.status;
}

class Resuming : public FileParts, public ::testing::WithParamInterface<ResumeCase>
{
};

TEST_P(Resuming, ReturnsToTheStatusOfTheTable)
{
    const QueuePtr root = makeJob("Resume", {"a.rar", "b.rar"}, 1, false);
    root->setStatus(GetParam().status);
    root->setIsPaused(true);
    root->setShouldPause(true);
    root->setPwdDectected(true);
    if (GetParam().status == 27) root->setIsMissing(true);
    if (GetParam().status == 40) root->setHasRepairFiles(false);
    if (GetParam().status == 50) root->fileparts().first()->setStatus(FilePartStatus::WriteFailed);
    settle();
    root->setDelegate(&qc);
    for (const QueuePtr& part : root->fileparts())
        part->setDelegate(&qc);

    qc.resumeQueueObject(root);
    settle();
    EXPECT_FALSE(root->isPaused());
    EXPECT_FALSE(root->shouldPause());
    EXPECT_FALSE(root->pwdDectected());
    ASSERT_FALSE(codesOf(root).isEmpty());
    EXPECT_EQ(codesOf(root).first(), GetParam().expected);
    EXPECT_EQ(root->forceDownload(), GetParam().status == 27);
    if (GetParam().status == 27) {
        EXPECT_FALSE(root->isMissing());
    }
    if (GetParam().status == 40) {
        EXPECT_TRUE(root->hasRepairFiles());
    }
    if (GetParam().status == 50) {
        EXPECT_EQ(codesOf(root->fileparts().first()).value(0), 1020);
        EXPECT_TRUE(calls.contains("write a.rar"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Resuming,
                         ::testing::Values(ResumeCase{1, 105}, ResumeCase{39, 105}, ResumeCase{41, 105},
                                           ResumeCase{51, 105}, ResumeCase{105, 105}, ResumeCase{3, 14},
                                           ResumeCase{5, 20}, ResumeCase{27, 105}, ResumeCase{40, 105},
                                           ResumeCase{50, 105}, ResumeCase{201, 201}, ResumeCase{203, 201},
                                           ResumeCase{221, 220}, ResumeCase{225, 224}, ResumeCase{44, 44},
                                           ResumeCase{55, 54}, ResumeCase{36, 36}),
                         [](const auto& info) { return std::to_string(info.param.status); });

// A job stopped for missing articles whose code was changed meanwhile still
// downloads on with the servers it had skipped.
TEST_F(FileParts, ResumeActsOnTheMissingArticlesFlag)
{
    const QueuePtr root = makeJob("Missing", {"a.rar"}, 1, false);
    root->setIsMissing(true);
    root->setStatus(JobStatus::QueuedForDownload);
    root->setIsPaused(true);
    settle();
    root->setDelegate(&qc);
    qc.resumeQueueObject(root);
    settle();
    EXPECT_TRUE(root->forceDownload());
    EXPECT_FALSE(root->isMissing());
    EXPECT_EQ(codesOf(root).value(0), 105);
}

TEST_F(FileParts, AFullDiskPausesEveryJobOnceAndHoldsResumeUntilSpaceIsBack)
{
    const QueuePtr a = downloading("A", {"A.rar", "A.par2"});
    const QueuePtr b = downloading("B", {"B.rar", "B.par2"});
    b->setPwdDectected(true);
    qc.outOfDiskSpace(true);
    settle();
    EXPECT_TRUE(qc.noDiskSpace());
    for (const QueuePtr& root : {a, b}) {
        EXPECT_TRUE(root->shouldPause());
        EXPECT_TRUE(root->isPaused());
    }
    EXPECT_EQ(a->commentTextField(), "(Paused) You are almost out of disk space.");
    EXPECT_EQ(a->dpStatusTextField(), "Out of diskspace");
    EXPECT_EQ(b->commentTextField(), "(Paused) Archive is password protected.");
    EXPECT_EQ(b->dpStatusTextField(), "Password protected");

    // Resume is refused, also for the password stop; a second alarm leaves
    // the jobs alone.
    qc.resumeQueueObject(a);
    qc.resumeQueueObject(b);
    a->setShouldPause(false);
    qc.outOfDiskSpace(true);
    settle();
    EXPECT_TRUE(a->isPaused());
    EXPECT_TRUE(b->isPaused());
    EXPECT_TRUE(b->pwdDectected());
    EXPECT_FALSE(a->shouldPause());

    // A step does not start while the disk is full.
    const QueuePtr c = downloading("C", {"C.rar"});
    c->setStatus(JobStatus::QueuedForRepair);
    settle();
    EXPECT_TRUE(c->isPaused());
    EXPECT_FALSE(calls.contains("rescan"));

    // Space is back: the jobs the full disk stopped go on by themselves; the
    // one stopped for its password waits for the user.
    forgetCodes();
    calls.clear();
    qc.outOfDiskSpace(false);
    settle();
    EXPECT_FALSE(a->isPaused());
    EXPECT_EQ(codesOf(a).value(0), 105);
    EXPECT_FALSE(c->isPaused());
    EXPECT_TRUE(calls.contains("rescan"));
    EXPECT_TRUE(b->isPaused());
    EXPECT_TRUE(b->pwdDectected());
}

// Only the jobs the full disk stopped go on when space is back: one the user
// had paused before, or paused while the disk was full, stays paused; one that
// never reached a step where it would stop has its pause request dropped.
TEST_F(FileParts, WhenSpaceIsBackOnlyTheJobsTheFullDiskStoppedGoOn)
{
    const QueuePtr before = downloading("Before", {"Before.rar"});
    const QueuePtr during = downloading("During", {"During.rar"});
    const QueuePtr stopped = downloading("Stopped", {"Stopped.rar"});
    const QueuePtr joining = downloading("Joining", {"Joining.rar"});
    placeJobAt(joining, JobStatus::JoiningFileParts);
    qc.pauseQueueObject(before);
    settle();
    ASSERT_TRUE(before->isPaused());

    qc.outOfDiskSpace(true);
    settle();
    qc.pauseQueueObject(during);
    settle();
    EXPECT_TRUE(stopped->isPaused());
    EXPECT_FALSE(joining->isPaused());
    EXPECT_TRUE(joining->shouldPause());

    forgetCodes();
    qc.outOfDiskSpace(false);
    settle();
    EXPECT_TRUE(before->isPaused());
    EXPECT_TRUE(during->isPaused());
    EXPECT_FALSE(stopped->isPaused());
    EXPECT_FALSE(stopped->shouldPause());
    EXPECT_EQ(codesOf(stopped).value(0), 105);
    EXPECT_FALSE(joining->shouldPause());
    EXPECT_TRUE(codesOf(joining).isEmpty());
    EXPECT_TRUE(codesOf(before).isEmpty());

    // A second "space is back" changes nothing.
    qc.outOfDiskSpace(false);
    settle();
    EXPECT_TRUE(before->isPaused());
}

// Every job the full disk holds says so, whatever its files do meanwhile (an
// article that was on its way is written and its part finishes, the job's
// last articles come in) and also when it comes into the queue during the
// hold: no article is handed out and no connection is asked for until there
// is room, and then they go on by themselves.
TEST_F(FileParts, EveryJobTheFullDiskHoldsSaysSoAndWaitsForRoom)
{
    const QueuePtr running = downloading("Running", {"Running.rar", "Running.par2"});
    const QueuePtr last = downloading("Last", {"Last.rar"});
    qc.outOfDiskSpace(true);
    // A connection that asks before the pauses are handled gets nothing.
    EXPECT_EQ(qc.getNextArticleForServerID(QStringLiteral("srv"), false), nullptr);
    settle();
    const QString held = QStringLiteral("(Paused) You are almost out of disk space.");
    ASSERT_EQ(running->commentTextField(), held);

    // Its PAR2 file, fetched first, was on its way: the job would be queued
    // again for its other files. The other job's last article came in.
    running->setStatus(JobStatus::QueuedForDownload);
    last->setStatus(JobStatus::SavingToDisk);
    const QueuePtr added = makeJob("Added", {"Added.rar", "Added.par2"});
    ASSERT_TRUE(qc.addNZBRootObjectToQueue(added));
    added->setStatus(JobStatus::NZBParsed);
    settle();
    for (const QueuePtr& job : {running, last, added}) {
        SCOPED_TRACE(job->title().toStdString());
        EXPECT_TRUE(job->isPaused());
        EXPECT_EQ(job->commentTextField(), held);
        EXPECT_EQ(job->dpStatusTextField(), "Out of diskspace");
    }
    EXPECT_FALSE(calls.contains("connectAll"));

    forgetCodes();
    qc.outOfDiskSpace(false);
    settle();
    for (const QueuePtr& job : {running, added}) {
        SCOPED_TRACE(job->title().toStdString());
        EXPECT_FALSE(job->isPaused());
        EXPECT_EQ(codesOf(job).value(0), JobStatus::QueuedForDownload);
    }
    EXPECT_TRUE(calls.contains("connectAll"));
    EXPECT_NE(qc.getNextArticleForServerID(QStringLiteral("srv"), false), nullptr);
}

TEST_F(FileParts, TheProgressBarColourComesFromTheSettings)
{
    const QueuePtr root = makeJob("Colour", {}, 1, false);
    qc.changeProgressBarColor("errorColor", root);
    const QColor error = root->colorProgressBar();
    EXPECT_EQ(error, UserDefaults::standard().colorForKey("ProgressBarColorProperties", "errorColor"));
    EXPECT_TRUE(error.isValid());
    qc.changeProgressBarColor("noSuchColor", root);
    EXPECT_EQ(root->colorProgressBar(), error);
}

TEST_F(FileParts, AfterTerminationNoStepStarts)
{
    const QueuePtr root = makeJob("End", {"End.rar"}, 1);
    NotificationHub::defaultCenter().post("ApplicationWillTerminate", nullptr, {});
    EXPECT_TRUE(qc.isTerminated());
    root->setStatus(JobStatus::QueuedForRepair);
    placeJobAt(root, JobStatus::ReversingFilenames);
    settle();
    EXPECT_FALSE(root->isPaused());
    EXPECT_FALSE(calls.contains("rescan"));
    EXPECT_EQ(codesOf(root), (QList<qint64>{14, 38}));
}

} // namespace

// A file none of whose articles any server has is missing: it goes to no
// writer and is no decode error, and its job goes on without it. A job the
// connections stopped as possibly incomplete goes on too once its last file
// is in, as after any last file: nothing is left to fetch.
TEST_F(FileParts, AFileNoServerHasIsMissingAndItsJobGoesOnWithoutIt)
{
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped as possibly incomplete" : "downloading");
        const QueuePtr root = downloading(stopped ? "Stopped" : "Going", {"a.bin", "b.bin"});
        const QueuePtr gone = partNamed(root, "b.bin");
        for (const SegmentPtr& s : gone->segments())
            s->setStatus(ArticleStatus::Missing);
        gone->setStatus(FilePartStatus::Downloaded);
        settle();
        EXPECT_EQ(codesOf(gone), (QList<qint64>{1002, 1007}));
        EXPECT_FALSE(calls.contains("write b.bin"));
        EXPECT_TRUE(codesOf(root).isEmpty()) << ::testing::PrintToString(codesOf(root));

        if (stopped) {
            root->setIsMissing(true);
            root->setStatus(JobStatus::PausedPossiblyIncomplete);
            settle();
        }
        const QueuePtr kept = partNamed(root, "a.bin");
        kept->setStatus(FilePartStatus::Downloaded);
        settle();
        written(kept);
        settle();
        EXPECT_EQ(root->status(), JobStatus::PartialFinished) << ::testing::PrintToString(codesOf(root));
        EXPECT_FALSE(codesOf(root).contains(JobStatus::FilePartFailed));
        EXPECT_FALSE(codesOf(root).contains(JobStatus::QueuedForDownload));
    }
}

// No news server can be reached: the jobs downloading or waiting to download
// stop at 41 with the servers' own words; a job in another step is left
// alone. Once a server works again, those the user did not pause meanwhile
// go on.
TEST_F(FileParts, JobsStopAsUnreachableAndGoOnUnlessTheUserPausedThem)
{
    const QueuePtr running = downloading("running", {"running.rar"});
    const QueuePtr waiting = downloading("waiting", {"waiting.rar"});
    waiting->setStatus(JobStatus::QueuedForDownload);
    const QueuePtr repairing = downloading("repairing", {"repairing.rar"});
    placeJobAt(repairing, JobStatus::Repairing);
    settle();
    forgetCodes();

    const QString reason = QStringLiteral("A: Error: [400] try later; B: StreamError (61): refused");
    qc.stopJobsAsUnreachable(reason);
    settle();
    for (const QueuePtr& job : {running, waiting}) {
        EXPECT_EQ(codesOf(job), QList<qint64>({JobStatus::NewsServerUnreachable})) << job->title().toStdString();
        EXPECT_TRUE(job->isPaused());
        EXPECT_EQ(job->failureReason(), reason);
        EXPECT_EQ(job->commentTextField(),
                  sformat(u"(Paused) %@ (%@)", textOf(JobStatus::NewsServerUnreachable), reason));
        EXPECT_TRUE(QueueController::isWaitingForAServer(job));
    }
    EXPECT_TRUE(codesOf(repairing).isEmpty());
    EXPECT_EQ(repairing->status(), JobStatus::Repairing);
    EXPECT_TRUE(repairing->failureReason().isEmpty());
    EXPECT_FALSE(QueueController::isWaitingForAServer(repairing));

    // The user pauses one of them while it waits: it waits for the user.
    qc.pauseQueueObject(waiting);
    settle();
    EXPECT_FALSE(QueueController::isWaitingForAServer(waiting));
    qc.resumeJobsWaitingForAServer();
    settle();
    EXPECT_FALSE(running->isPaused());
    EXPECT_EQ(codesOf(running).value(1), JobStatus::QueuedForDownload);
    EXPECT_TRUE(running->failureReason().isEmpty());
    EXPECT_TRUE(waiting->isPaused());
    EXPECT_EQ(waiting->status(), JobStatus::NewsServerUnreachable);
    EXPECT_EQ(repairing->status(), JobStatus::Repairing);
}

namespace {

// A job whose two files are written, the second marked changed on disk, at
// `status` (paused at PausedPossiblyIncomplete), queued and followed by the
// scheduler from there; its written files keep their articles when
// `articlesKept` (a search-service job's do), else have none (an NZB job's
// go once written). Unless `nfoWritten`, the second file was never written:
// held back, unticked, with its articles, as a recovery volume waits.
QueuePtr writtenJobAt(QueueStatesHarness& h, const QString& title, qint64 status, bool articlesKept,
                      qint64 restorePoint = RestorePoint::Error, bool nfoWritten = true)
{
    const QueuePtr root =
        h.makeJob(title, {title + QStringLiteral(".bin"), title + QStringLiteral(".nfo")}, 2, false);
    root->setIsNZB(!articlesKept);
    for (const QueuePtr& part : root->fileparts()) {
        if (!nfoWritten && part == root->fileparts().last()) {
            part->setCheckbox(0);
            part->setStatus(FilePartStatus::OnHold);
            continue;
        }
        QueueStatesHarness::writeFileOf(part);
        part->setIsDownloaded(true);
        part->setStatus(FilePartStatus::Finished);
        if (!articlesKept) part->removeAllSegments();
    }
    if (nfoWritten) root->fileparts().last()->setNotAsWritten(QStringLiteral("it is 2 bytes long, it was 4"));
    root->setStatus(status);
    root->setRestorePoint(restorePoint);
    if (status == JobStatus::PausedPossiblyIncomplete) root->setIsPaused(true);
    // Built, not moved: what the building reported reaches no one.
    QueueStatesHarness::settle();
    for (const QueuePtr& part : root->fileparts())
        part->setDelegate(&h.qc);
    root->setDelegate(&h.qc);
    h.qc.addRootQueueObjectToQueueArray(root);
    return root;
}

struct AskedAgainCase
{
    const char* name;
    qint64 status;
    qint64 restorePoint;
    bool articlesKept;
    // Empty: fetched (again); else what the user is told begins so.
    const char* told;
    // The file asked for was written; else never (held back, with its
    // articles, in an NZB job whose written files have none).
    bool written = true;
};

void PrintTo(const AskedAgainCase& c, std::ostream* os)
{
    *os << c.name;
}

class AskedAgain : public FileParts, public ::testing::WithParamInterface<AskedAgainCase>
{
};

} // namespace

// The user asks for a file (the files pane's "Download", its checkbox, a
// select-all): a written one again, or one never written. Where its job
// still holds its articles, it is fetched as any part is queued, from a stop
// (one at an error that a file may mend too) or from an end before the
// job's last steps, within the job state table. Where the job holds none (an
// NZB job lets them go once a file is written), has gone through its last
// steps (its folder handed on), is in a step after its download or stopped
// there at an error that no file mends, the file stays as it was (a
// written one with its mark), the job where it was, and the user is told why
// (and what would fetch it anew).
TEST_P(AskedAgain, AFileIsFetchedOnlyWhereItsArticlesAreKeptAndItsJobHasNotGoneThroughItsLastSteps)
{
    const AskedAgainCase& c = GetParam();
    const QueuePtr root =
        writtenJobAt(*this, QStringLiteral("Asked"), c.status, c.articlesKept, c.restorePoint, c.written);
    const QueuePtr nfo = root->fileparts().last();
    ASSERT_EQ(nfo->segmentCount(), c.written && !c.articlesKept ? 0 : 2);
    ASSERT_EQ(root->isNZB(), !c.articlesKept);
    settle();
    forgetCodes();

    nfo->setCheckbox(1);
    const QString told = qc.askForFilepart(nfo).refused.sentence();
    settle();
    if (QString::fromLatin1(c.told).isEmpty()) {
        EXPECT_TRUE(told.isEmpty()) << told.toStdString();
        EXPECT_FALSE(nfo->isDownloaded());
        EXPECT_EQ(nfo->status(), FilePartStatus::Queued);
        EXPECT_TRUE(nfo->notAsWritten().isEmpty());
        EXPECT_EQ(nfo->totalSegmentsLeftToDownload(), 2);
        EXPECT_EQ(root->status(), JobStatus::QueuedForDownload);
        EXPECT_EQ(codesOf(root), QList<qint64>{JobStatus::QueuedForDownload});
    } else {
        EXPECT_TRUE(told.startsWith(QString::fromLatin1(c.told))) << told.toStdString();
        EXPECT_EQ(nfo->isDownloaded(), c.written);
        EXPECT_EQ(nfo->status(), c.written ? FilePartStatus::Finished : FilePartStatus::OnHold);
        EXPECT_EQ(nfo->notAsWritten(), c.written ? "it is 2 bytes long, it was 4" : "");
        EXPECT_EQ(root->status(), c.status);
        EXPECT_TRUE(codesOf(root).isEmpty()) << ::testing::PrintToString(codesOf(root));
        EXPECT_TRUE(codesOf(nfo).isEmpty()) << ::testing::PrintToString(codesOf(nfo));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AskedAgain,
    ::testing::Values(
        AskedAgainCase{"StoppedKeptArticles", JobStatus::PausedPossiblyIncomplete, RestorePoint::Error, true,
                       ""},
        AskedAgainCase{"PartlyFinishedKeptArticles", JobStatus::PartialFinished, RestorePoint::Error, true,
                       ""},
        AskedAgainCase{"StoppedNZB", JobStatus::PausedPossiblyIncomplete, RestorePoint::Error, false,
                       "Asked.nfo cannot be downloaded again: its articles are no longer kept"},
        AskedAgainCase{"PartlyFinishedNZB", JobStatus::PartialFinished, RestorePoint::Error, false,
                       "Asked.nfo cannot be downloaded again: its articles are no longer kept"},
        AskedAgainCase{"FinishedNZB", JobStatus::Finished, RestorePoint::Finished, false,
                       "Asked.nfo cannot be downloaded again: its job has gone through its last steps"},
        // Past its last steps: its folder handed on.
        AskedAgainCase{"FinishedKeptArticles", JobStatus::Finished, RestorePoint::Finished, true,
                       "Asked.nfo cannot be downloaded again: its job has gone through its last steps"},
        AskedAgainCase{"PartlyFinishedAtTheEndOfItsChain", JobStatus::PartialFinished, RestorePoint::Finished,
                       true, "Asked.nfo cannot be downloaded again: its job has gone through its last steps"},
        AskedAgainCase{"StoppedInItsLastSteps", JobStatus::PausedPossiblyIncomplete, RestorePoint::Finishing,
                       true, "Asked.nfo cannot be downloaded again: its job has gone through its last steps"},
        AskedAgainCase{"BeingRepaired", JobStatus::QueuedForRepair, RestorePoint::Repairing, true,
                       "Asked.nfo cannot be downloaded again: its job is busy (Queued for repairing)"},
        // A file never written (a recovery volume held back, one no server
        // had): fetched by a job that ended before its last steps, never by
        // one that went through them, nor by one in a step or stopped there.
        AskedAgainCase{"NeverWrittenOfAJobPartlyFinishedBeforeItsChain", JobStatus::PartialFinished,
                       RestorePoint::Error, false, "", false},
        AskedAgainCase{"NeverWrittenOfAStoppedJob", JobStatus::PausedPossiblyIncomplete, RestorePoint::Error,
                       false, "", false},
        AskedAgainCase{"NeverWrittenOfAFinishedJob", JobStatus::Finished, RestorePoint::Finished, false,
                       "Asked.nfo cannot be downloaded: its job has gone through its last steps. Adding the "
                       "job again downloads it anew.",
                       false},
        AskedAgainCase{"NeverWrittenOfAJobPartlyFinishedAtTheEndOfItsChain", JobStatus::PartialFinished,
                       RestorePoint::Finished, false,
                       "Asked.nfo cannot be downloaded: its job has gone through its last steps", false},
        AskedAgainCase{"NeverWrittenOfAJobStoppedInItsLastSteps", JobStatus::PausedPossiblyIncomplete,
                       RestorePoint::Finishing, false,
                       "Asked.nfo cannot be downloaded: its job has gone through its last steps", false},
        AskedAgainCase{"NeverWrittenOfAJobBeingExtracted", JobStatus::Extracting, RestorePoint::Repairing,
                       false, "Asked.nfo cannot be downloaded: its job is busy (Extracting)", false},
        // Stopped at an error that the file may mend, its files still in
        // its download folder: fetched, and the job's end counts it.
        AskedAgainCase{"NeverWrittenOfAJobShortOfBlocks", JobStatus::NotEnoughRepairBlocks,
                       RestorePoint::Error, false, "", false},
        AskedAgainCase{"NeverWrittenOfAJobWhoseRepairWasNotPossible", JobStatus::RepairNotPossible,
                       RestorePoint::Error, false, "", false},
        AskedAgainCase{"NeverWrittenOfAJobThatDownloadedNothing", JobStatus::NothingDownloaded,
                       RestorePoint::Error, false, "", false},
        // Stopped where no file mends it: a password, a failed extraction
        // or join, its files partly moved.
        AskedAgainCase{"NeverWrittenOfAJobAskingForAPassword", JobStatus::CorruptFileOrWrongPassword,
                       RestorePoint::Error, false,
                       "Asked.nfo cannot be downloaded: its job has stopped at an error (", false},
        AskedAgainCase{"NeverWrittenOfAJobWhoseExtractionFailed", JobStatus::ExtractingNotPossible,
                       RestorePoint::Error, false,
                       "Asked.nfo cannot be downloaded: its job has stopped at an error (Extracting not "
                       "possible). Adding the job again downloads it anew.",
                       false},
        AskedAgainCase{"NeverWrittenOfAJobWhoseJoinFailed", JobStatus::JoiningFilePartsError,
                       RestorePoint::Error, false,
                       "Asked.nfo cannot be downloaded: its job has stopped at an error (", false},
        AskedAgainCase{"NeverWrittenOfAJobWhoseFilesWerePartlyMoved", JobStatus::MoveFilesError,
                       RestorePoint::Error, false,
                       "Asked.nfo cannot be downloaded: its job has stopped at an error (", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file no server had, asked for again once its job has ended or stopped
// short of blocks: nothing of that end holds it back. The job's mark of
// articles no server had, the servers its articles were tried on, and the
// pause that the stop for those articles left on a job that went on to stop
// short of blocks are all forgotten as the part is queued, so that the first
// server that asks is handed its article, with no resume.
TEST_F(FileParts, AFileAskedForAgainOfAnEndedJobIsHandedOutAtOnce)
{
    struct LeftOver
    {
        const char* name;
        qint64 status;
        bool markedMissing;
        bool triedOnTheServer;
        bool paused;
    };
    const QString server = QStringLiteral("srv");
    for (const LeftOver c : {LeftOver{"MarkedMissing", JobStatus::PartialFinished, true, false, false},
                             LeftOver{"TriedOnTheServer", JobStatus::PartialFinished, false, true, false},
                             LeftOver{"PausedShortOfBlocks", JobStatus::NotEnoughRepairBlocks, true, true, true}}) {
        SCOPED_TRACE(c.name);
        const QueuePtr root =
            writtenJobAt(*this, QString::fromLatin1(c.name), c.status, false, RestorePoint::Error, false);
        const QueuePtr nfo = root->fileparts().last();
        if (c.markedMissing) root->setIsMissing(true);
        if (c.triedOnTheServer) {
            for (const SegmentPtr& segment : nfo->segments())
                segment->addUsedServerID(server);
        }
        if (c.paused) root->setIsPaused(true);
        root->setServersToSkip({server});
        settle();
        forgetCodes();

        nfo->setCheckbox(1);
        EXPECT_TRUE(qc.askForFilepart(nfo).refused.isEmpty());
        settle();
        ASSERT_EQ(root->status(), JobStatus::QueuedForDownload);
        EXPECT_FALSE(root->isMissing());
        EXPECT_FALSE(root->isPaused());
        const SegmentPtr handed = qc.getNextArticleForServerID(server, false);
        ASSERT_NE(handed, nullptr);
        EXPECT_EQ(handed->filepart(), nfo);
        qc.removeObjectFromQueue(root);
    }
}

// A job stopped short of blocks, paused by the user before, resumed with a
// file it lacks still ticked (a recovery volume no server had): the file is
// asked of every server anew and the job queued for it. With nothing to
// fetch the resume repeats its stop.
TEST_F(FileParts, TheResumeOfAJobShortOfBlocksFetchesTheTickedFileItLacks)
{
    for (const bool lacking : {true, false}) {
        SCOPED_TRACE(lacking);
        const QueuePtr root =
            writtenJobAt(*this, lacking ? QStringLiteral("Lacking") : QStringLiteral("Held"),
                         JobStatus::NotEnoughRepairBlocks, false, RestorePoint::Error, false);
        const QueuePtr nfo = root->fileparts().last();
        if (lacking) {
            // Fetched before and found on no server; built, not moved.
            nfo->setDelegate(nullptr);
            nfo->setCheckbox(1);
            for (const SegmentPtr& segment : nfo->segments()) {
                segment->setStatus(ArticleStatus::Missing);
                segment->addUsedServerID(QStringLiteral("srv"));
            }
            nfo->setStatus(FilePartStatus::DownloadError);
            settle();
            nfo->setDelegate(&qc);
        }
        root->setIsPaused(true);
        settle();
        forgetCodes();

        qc.resumeQueueObject(root);
        settle();
        if (lacking) {
            EXPECT_EQ(codesOf(root), QList<qint64>{JobStatus::QueuedForDownload});
            EXPECT_EQ(nfo->status(), FilePartStatus::Queued);
            for (const SegmentPtr& segment : nfo->segments()) {
                EXPECT_EQ(segment->status(), ArticleStatus::Queued);
                EXPECT_TRUE(segment->usedServerIDs().isEmpty());
            }
        } else {
            EXPECT_EQ(codesOf(root), QList<qint64>{JobStatus::NotEnoughRepairBlocks});
            EXPECT_EQ(nfo->status(), FilePartStatus::OnHold);
        }
        qc.removeObjectFromQueue(root);
    }
}

// The user's resume of a job stopped for written files not as written: a
// file whose articles the job keeps is fetched again, one without them is
// taken as it is (its mark kept, the end counting it).
TEST_F(FileParts, TheResumeOfAStopForChangedFilesFetchesAgainThoseWhoseArticlesAreKept)
{
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept);
        const QueuePtr root = writtenJobAt(*this, kept ? QStringLiteral("Kept") : QStringLiteral("Gone"),
                                           JobStatus::PausedPossiblyIncomplete, kept);
        root->setRestorePoint(RestorePoint::Error);
        const QueuePtr nfo = root->fileparts().last();
        settle();
        forgetCodes();
        qc.resumeQueueObject(root);
        settle();
        EXPECT_TRUE(root->forceDownload());
        if (kept) {
            EXPECT_FALSE(nfo->isDownloaded());
            EXPECT_EQ(nfo->status(), FilePartStatus::Queued);
            EXPECT_EQ(root->status(), JobStatus::QueuedForDownload);
        } else {
            EXPECT_TRUE(nfo->isDownloaded());
            EXPECT_EQ(nfo->notAsWritten(), "it is 2 bytes long, it was 4");
            EXPECT_EQ(codesOf(root).value(0), JobStatus::AllFilesWritten)
                << ::testing::PrintToString(codesOf(root));
        }
    }
}
