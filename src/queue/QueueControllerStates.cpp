// The job state machine: the root dispatcher and the handler of each code,
// from the end of the NZB import through download, joining, repair,
// extraction, name correction, clean-up and the move to the final folder.
//
// Every handler runs on the main thread (a job forwards each status change
// there before it tells its delegate), one at a time and in the order of the
// changes; a handler reads the job as it is now, not as it was at the change.
// Slow file work runs on the global pool and sets the next code from the
// main thread.

#include "queue/QueueController.h"

#include "core/DialogBoxes.h"
#include "core/FileUtils.h"
#include "core/Logger.h"
#include "core/TestGate.h"
#include "platform/Dispatch.h"
#include "platform/NotificationHub.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "queue/NZBController.h"
#include "queue/files/FODController.h"
#include "queue/files/FileShortfall.h"
#include "queue/files/FinalFolderMove.h"
#include "queue/files/IncompleteFileMark.h"
#include "queue/files/QueueFileUtils.h"
#include "queue/files/SetAsideFiles.h"
#include "queue/model/CleanupPatternsInterface.h"
#include "queue/model/PostProcessingFiles.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/RepairBookkeepingInterface.h"
#include "queue/model/RepairObject.h"
#include "queue/model/StatusCodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// What a job's comment says in a code that has no text of its own, until the
// step that set the code gives a reason of its own.
QString reasonForCodeWithoutText(qint64 code)
{
    switch (code) {
    case JobStatus::NeedsMoreRepairBlocks: return QStringLiteral("Fetching more repair blocks");
    case JobStatus::NZBParsed: return QStringLiteral("NZB read, waiting to be queued");
    case JobStatus::FilePartFailed:
        return QStringLiteral("A file could not be written or decoded. Click resume to try again.");
    default: return QString();
    }
}

// What a paused job's comment starts with.
const QString& pausedMark()
{
    static const QString mark = QStringLiteral("(Paused) ");
    return mark;
}

// The reason a job's comment gives, without the pause mark in front of it.
QString commentReason(const QueuePtr& queue)
{
    QString comment = queue->commentTextField();
    while (comment.startsWith(pausedMark()))
        comment.remove(0, pausedMark().size());
    return comment;
}

bool boolSetting(const char* key)
{
    return UserDefaults::standard().boolForKey(QString::fromLatin1(key));
}

} // namespace

// Every code a root job can hold, its handler, and the codes that follow it.
// "runner" is the post-processing runner, woken with rescan; "resume" is the
// user's resume (see resumeAtStatus); "parts" are the handlers of the file
// parts (moveJobOnAfterPart and the write outcomes); codes without a handler
// are only logged.
//
//   ParsingNZB -> NZBParsed -> QueuedForDownload -> Downloading -> SavingToDisk
//     -> (parts written) AllFilesWritten
//   AllFilesWritten
//     -> [PrepareJoiningFileParts -> ReadyToJoinFileParts -> JoiningFileParts
//         -> JoiningFilePartsDone -> AllFilesWritten when pieces are joined before repair]
//     -> QueuedForRepair -> Repairing -> RepairFinished
//        (or NeedsMoreRepairBlocks -> held volumes -> QueuedForDownload ... AllFilesWritten
//         -> QueuedForRepair)
//     -> PrepareJoiningFileParts -> ReadyToJoinFileParts | JoiningFilePartsDone
//     -> QueuedForExtraction -> Extracting -> ExtractionFinished
//     -> WaitingForObfuscationCheck -> ObfuscationCheck -> ObfuscationCheckDone
//     -> MovingFromTemp -> MovingFromTempDone -> CheckingForDeepExtraction
//     -> (ReadyForDeepExtraction -> DeepExtracting -> DeepExtractionDone
//         -> WaitingForObfuscationCheck ... once per nested level)
//     -> ReversingFilenames -> CleaningUp -> MovingToFinalDestination -> Finished
const QList<QueueController::JobState>& QueueController::jobStateTable()
{
    using Q = QueueController;
    using namespace JobStatus;
    namespace U = UploadStatus;
    // Where the parts' handlers take a job once its last part is written.
    const QList<qint64> partsWritten = {AllFilesWritten, NeedsMoreRepairBlocks, PartialFinished};
    // An embedded NZB is read as soon as the last part is written.
    const QList<qint64> embeddedNZB = {ParsingNZB};
    // Where a part that completes a job's PAR2 set takes that job while it
    // is still downloading.
    // Or where the check of its written files before that step stops it: a
    // file outside its set is not what was written.
    const QList<qint64> setComplete = {QueuedForRepair, PrepareJoiningFileParts, PausedPossiblyIncomplete};
    // The stops of a job that is downloading or waiting to: no server, a
    // refused login, missing articles, a failed write or decode.
    const QList<qint64> downloadStops = {NoNewsServersConfigured, NewsServerUnreachable, NewsServerAuthError,
                                         PausedPossiblyIncomplete, FilePartFailed};
    // A newsgroup list or an article fetched for a reply ends its request
    // job as soon as it is in, wherever its download is: a newsgroup list
    // goes 105 -> 1 -> 2 -> 10, its one part read once it is saved.
    const QList<qint64> requestAnswered = {Finished};
    // A job restored at an error of its set's steps whose set the restart
    // finds complete goes on from there (SaveRestoreController's hand-over),
    // or stops there for a written file that is not what was written.
    const QList<qint64> restoredSetComplete = {QueuedForRepair, PrepareJoiningFileParts,
                                               PausedPossiblyIncomplete};
    // A job restored in its last steps stops there for a written file that
    // is not what was written (SaveRestoreController's hand-over).
    const QList<qint64> restoredInLastSteps = {PausedPossiblyIncomplete};
    // The steps such a job goes on at once the user resumes it.
    const QList<qint64> lastStepsResumed = {MovingFromTemp, CheckingForDeepExtraction, ReversingFilenames,
                                            CleaningUp, MovingToFinalDestination};
    // A file of a job that has ended without its last steps asked for again
    // (the files pane), where the job still holds its articles.
    const QList<qint64> fileAskedForAgain = {QueuedForDownload};
    // A file asked for of a job stopped at an error that the file may mend
    // (fetchesWhatItLacksAt), with its files still in its download folder;
    // or such a job resumed with ticked files it lacks.
    const QList<qint64> fileAskedForAtAStop = {QueuedForDownload};
    // A written file whose sync failed after its job had all its files (the
    // check before the job moves on waits for those syncs): a failed write.
    const QList<qint64> syncFailed = {FilePartFailed};
    static const QList<JobState> table = {
        {Idle, nullptr,
         {ParsingNZB, QueuedForDownload, DownloadingFilelist, DownloadingSegments, U::AddingToQueue}},
        {Downloading, &Q::queueStatusToDownloading,
         // SavingToDisk is set by the job when no article is left;
         // QueuedForDownload when its articles go back to the connections.
         QList<qint64>{SavingToDisk, QueuedForDownload} + downloadStops + partsWritten + setComplete +
             requestAnswered},
        {SavingToDisk, &Q::queueStatusToDownloaded,
         QList<qint64>{QueuedForDownload, FilePartFailed} + partsWritten + setComplete + requestAnswered},
        // Runner.
        {Repairing, nullptr, {RepairFinished, NeedsMoreRepairBlocks, RepairNotPossible, QueuedForRepair}},
        {RepairNotPossible, &Q::queueRepairError, restoredSetComplete + fileAskedForAtAStop},
        // A password given.
        {ExtractingNotPossible, &Q::queueExtractError,
         QList<qint64>{QueuedForExtraction} + restoredSetComplete},
        {Finished, &Q::queueIsFinished, {}},
        {QueuedForRepair, &Q::queueReadyToRepair, {Repairing, PrepareJoiningFileParts}},
        // Runner: the next archive, or the end; resume goes on after the repair.
        {Extracting, nullptr,
         {QueuedForExtraction, ExtractionFinished, ExtractingNotPossible, CorruptFileOrWrongPassword,
          RepairFinished}},
        // ObfuscationCheckDone with extraction off.
        {QueuedForExtraction, &Q::queueReadyToExtract, {Extracting, ObfuscationCheckDone}},
        // The part that completes its PAR2 set (moveJobOnAfterPart).
        {PartialFinished, &Q::queuePartialDownloadFinished, setComplete + embeddedNZB + fileAskedForAgain},
        {AllFilesWritten, &Q::queueFullDownloadFinished,
         QList<qint64>{NothingDownloaded, QueuedForDownload, NotEnoughRepairBlocks, PausedPossiblyIncomplete,
                       PrepareJoiningFileParts, Finished, QueuedForRepair, JoiningFilePartsDone,
                       NeedsMoreRepairBlocks} +
             embeddedNZB + syncFailed},
        {RepairFinished, &Q::queueRepairFinished, {PrepareJoiningFileParts}},
        {ExtractionFinished, &Q::queueExtractFinished, {WaitingForObfuscationCheck}},
        // Held volumes queued (QueuedForDownload ... AllFilesWritten),
        // PrepareJoiningFileParts with repair off.
        {NeedsMoreRepairBlocks, &Q::queueNeedMoreBlocks,
         QList<qint64>{QueuedForDownload, PrepareJoiningFileParts, NotEnoughRepairBlocks} + partsWritten +
             setComplete + embeddedNZB + syncFailed},
        // Resume: fetched again, or on with the files as they are: to the
        // set's steps where the set takes the job on, else to where its
        // parts leave it, or to the last step it was stopped at.
        {PausedPossiblyIncomplete, &Q::queueIsIncomplete,
         QList<qint64>{QueuedForDownload} + partsWritten + setComplete + lastStepsResumed + syncFailed},
        {NZBParseError, nullptr, {}},
        {WaitingForObfuscationCheck, &Q::queueReadyForObfuscationCheck, {ObfuscationCheck, ObfuscationCheckDone}},
        // The name correction.
        {ObfuscationCheck, nullptr, {ObfuscationCheckDone}},
        {ObfuscationCheckDone, &Q::queueObfuscationCheckDone, {MovingFromTemp}},
        {NZBParsed, &Q::queueNZBParsingFinished, {QueuedForDownload}},
        {CorruptFileOrWrongPassword, &Q::queueIncorrectPwd, {QueuedForExtraction}},
        // PartialFinished when a file it asked for was not downloaded.
        {MovingToFinalDestination, &Q::queueReadyToMoveFilesAfterDownload,
         QList<qint64>{Finished, MoveFilesError, PartialFinished} + restoredInLastSteps},
        {ReversingFilenames, &Q::queueReadyToReverseFiles, QList<qint64>{CleaningUp} + restoredInLastSteps},
        {NoNewsServersConfigured, &Q::queueIsNoNewsserversConfigured, {QueuedForDownload}},
        {NoRepairFiles, nullptr, {QueuedForDownload}},
        {NewsServerUnreachable, &Q::queueIsNetworkError, {QueuedForDownload}},
        // The set's missing blocks found again (blocksRequired).
        {NotEnoughRepairBlocks, &Q::queueRepairNotPossible,
         QList<qint64>{NeedsMoreRepairBlocks} + restoredSetComplete + fileAskedForAtAStop},
        {ReadyToJoinFileParts, &Q::queueReadyToJoinFileParts,
         {JoiningFileParts, JoiningFilePartsDone, JoiningFilePartsError}},
        {JoiningFileParts, &Q::queueJoiningFiles, {ReadyToJoinFileParts, JoiningFilePartsDone, JoiningFilePartsError}},
        // AllFilesWritten when the pieces were joined before the repair.
        {JoiningFilePartsDone, &Q::queueJoiningFinished, {AllFilesWritten, QueuedForExtraction, ObfuscationCheckDone}},
        {JoiningFilePartsError, &Q::queueJoiningError, restoredSetComplete},
        {PrepareJoiningFileParts, &Q::queuePrepareJoiningFileParts, {ReadyToJoinFileParts, JoiningFilePartsDone}},
        {FilePartFailed, &Q::queueFilePartFailed, {QueuedForDownload}},
        {NewsServerAuthError, &Q::queueIsNNTPAuthError, {QueuedForDownload}},
        // ParsingNZB while an embedded NZB is imported into the job.
        {CleaningUp, &Q::queueReadyToCleanUP,
         QList<qint64>{MovingToFinalDestination, ParsingNZB} + restoredInLastSteps},
        {CheckingForDeepExtraction, &Q::queueCheckForSubExtraction,
         QList<qint64>{ReadyForDeepExtraction, ReversingFilenames, DeepExtractionError} + restoredInLastSteps},
        // ReversingFilenames with extraction off.
        {ReadyForDeepExtraction, &Q::queueReadyForSubExtraction, {DeepExtracting, ReversingFilenames}},
        // A nested archive that asks for a password stops the job as an
        // outer one does; any other failure of a nested pass is its own.
        {DeepExtracting, nullptr,
         {ReadyForDeepExtraction, DeepExtractionDone, DeepExtractionError, CorruptFileOrWrongPassword}},
        {DeepExtractionDone, &Q::queueSubExtractionFinished, {WaitingForObfuscationCheck}},
        {DeepExtractionError, &Q::queueSubExtractingError, {ReversingFilenames}},
        {MovingFromTemp, &Q::queueReadyToMoveFromTemp,
         QList<qint64>{MovingFromTempDone} + restoredInLastSteps},
        {MovingFromTempDone, &Q::queueMovingFromTempDone, {CheckingForDeepExtraction}},
        {NothingDownloaded, &Q::queueNoFilesFoundFor, fileAskedForAtAStop},
        {MoveFilesError, &Q::queueMoveError, {}},
        {ParsingNZB, &Q::queueProcessingNZB, {NZBParsed, NZBParseError}},
        // Removed from the queue.
        {Cancelled, &Q::queueCancelled, {Idle}},
        // Downloading when the first article is handed out; NoRepairFiles
        // (paused) without repair files.
        {QueuedForDownload, &Q::qStatusToQueued,
         QList<qint64>{Downloading, NoRepairFiles} + downloadStops + partsWritten + setComplete +
             requestAnswered},
        // Search-service jobs completed from the service.
        {DownloadingFilelist, &Q::queueRootStatusToDownloadFilelist, {FilelistDownloaded, Idle}},
        {FilelistDownloaded, &Q::queueRootStatusToDownloadFilelistFinished, {DownloadingSegments, Idle}},
        {DownloadingSegments, &Q::queueRootStatusToDownloadSegments, {SegmentsDownloaded, SegmentsDownloadError}},
        // Idle, then the checked parts are queued.
        {SegmentsDownloaded, &Q::queueRootStatusToDownloadSegmentsFinished, QList<qint64>{Idle} + requestAnswered},
        {SegmentsDownloadError, &Q::queueRootStatusToDownloadSegmentsError, {Idle}},
        // Uploads.
        {U::AddingToQueue, &Q::queueAddUploadToQueue, {U::FinalizingForUpload}},
        // UploadError when an article of it could not be posted.
        {U::Queued, &Q::queueUpQueued, {U::Uploading, U::NoServersAvailable, U::UploadError}},
        // UploadError when there is nothing to post.
        {U::FinalizingForUpload, &Q::queueUpPrepareForUploading, {U::Queued, U::UploadError}},
        // Uploaded is set by the job when no article is left.
        {U::Uploading, &Q::queueUploading,
         {U::Uploaded, U::Queued, U::NoServersAvailable, U::PostingDenied, U::EncodingError, U::UploadError}},
        {U::Uploaded, &Q::queueUploaded, {U::CreatingNZB, U::CleaningUp}},
        {U::Finished, &Q::queueUpFinished, {}},
        // Resume: the archive or the PAR2 set is made again.
        {U::CreatingRar, nullptr, {U::ReadyToCreateRar}},
        {U::ReadyToCreateRar, nullptr, {}},
        {U::CreatingPar2, nullptr, {U::ReadyToCreatePar2}},
        {U::ReadyToCreatePar2, nullptr, {}},
        {U::CleaningUp, &Q::queueUpCleanUP, {U::Finished}},
        {U::NoServersAvailable, &Q::queueUpNoServersAvailable, {}},
        {U::CreatingNZB, &Q::queueUpMakeNZB, {U::NZBCreated, U::NZBCreationError}},
        {U::NZBCreated, &Q::queueUpMakeNZBFinished, {U::ReadyToUploadNZB, U::CleaningUp}},
        {U::NZBCreationError, &Q::queueUpMakeNZBError, {}},
        {U::ReadyToUploadNZB, &Q::queueUploadNZB, {U::FinalizingForUpload}},
        {U::EncodingError, nullptr, {}},
        {U::UploadError, &Q::queueUpError, {}},
        {U::PostingDenied, &Q::queueUpPostingDenied, {}},
    };
    return table;
}

const QList<qint64>& QueueController::jobStatesOpenFromAnyCode()
{
    // Cancelling or removing a job (cancelDPRootQueueObject) ends it from
    // any code: at Cancelled once its parts are cancelled, then Idle; at
    // Idle at once when it has no articles yet, and for an upload
    // (queueCancelled).
    static const QList<qint64> codes = {JobStatus::Cancelled, JobStatus::Idle};
    return codes;
}

bool QueueController::allowsJobStatusChange(qint64 from, qint64 to)
{
    static const QHash<qint64, QSet<qint64>> successors = [] {
        QHash<qint64, QSet<qint64>> byCode;
        for (const JobState& state : jobStateTable())
            byCode[state.code].unite(QSet<qint64>(state.next.cbegin(), state.next.cend()));
        return byCode;
    }();
    if (jobStatesOpenFromAnyCode().contains(to)) return true;
    const auto it = successors.constFind(from);
    return it != successors.cend() && it->contains(to);
}

void QueueController::statusChangedForQueueObject(const QueuePtr& queue, qint64, qint64 toValue)
{
    if (!queue) return;
    const QString text = QCodeClass::textOf(toValue);
    // The code handled, not the job's code now: a job may have stepped on
    // before this report of an earlier step reaches the main thread.
    if (!text.isEmpty()) BLOG(2, "%@ %ld (%@)", queue->title(), toValue, text);
    static const QHash<qint64, JobHandler> handlers = [] {
        QHash<qint64, JobHandler> byCode;
        for (const JobState& state : jobStateTable())
            if (state.handler) byCode.insert(state.code, state.handler);
        return byCode;
    }();
    if (const JobHandler handler = handlers.value(toValue, nullptr)) (this->*handler)(queue);
    // A code without a text is logged with the reason the job's comment
    // gives, which its handler (or the step that set it) has written.
    if (text.isEmpty()) {
        const QString reason = commentReason(queue);
        BLOG(2, "%@ %ld (%@)", queue->title(), toValue, reason.isEmpty() ? reasonForCodeWithoutText(toValue) : reason);
    }
    Q_EMIT jobStatusChanged(toValue);
}

// ---- Helpers ----

void QueueController::setCommentTextField(const QueuePtr& queue, const QString& text)
{
    queue->setCommentTextField(
        sformat(u"%@%@", queue->isPaused() ? pausedMark() : QString(), text));
}

void QueueController::commentWithStatusText(const QueuePtr& queue) const
{
    // A held job's files may still move on (an article that was on its way
    // is written, a PAR2 file finishes): what it waits for stays its comment.
    if (isHeldForDiskSpace(queue)) {
        commentHeldForDiskSpace(queue);
        return;
    }
    // Stopped for its disk, it waits for the user's resume whatever step it
    // reaches meanwhile (a restored job is handed to its step paused).
    if (queue->isPaused() && queue->diskNotReady()) {
        commentStoppedForTheDisk(queue);
        return;
    }
    const qint64 status = queue->status();
    QString text = QCodeClass::textOf(status);
    if (text.isEmpty()) {
        // No text of its own: the reason given when the code was set stays.
        text = commentReason(queue);
        if (text.isEmpty()) text = reasonForCodeWithoutText(status);
    } else if (const QString reason = queue->failureReason(); !reason.isEmpty()) {
        // The code's own text, and why it came (a server's reply).
        text = sformat(u"%@ (%@)", text, reason);
    }
    setCommentTextField(queue, text);
}

void QueueController::commentStoppedForTheDisk(const QueuePtr& root) const
{
    const QString reason = root->failureReason();
    const QString text =
        QStringLiteral("Disk not accessable or no disk space left. Click resume to continue.");
    setCommentTextField(root, reason.isEmpty() ? text : sformat(u"%@ (%@)", text, reason));
    root->setDpStatusTextField(QStringLiteral("Disk not ready"));
}

bool QueueController::mayStartStep(const QueuePtr& queue)
{
    if (isTerminated_.load()) return false;
    if (noDiskSpace_.load() || queue->shouldPause()) {
        if (!queue->shouldPause()) {
            // Stopped by the full disk alone: it goes on once space is back.
            QMutexLocker locker(&arrayLock_);
            if (noDiskSpace_.load()) pausedForDiskSpace_.append(queue);
        }
        // Resuming sets the same code again, which repeats this step.
        queue->setIsPaused(true);
        return false;
    }
    return true;
}

void QueueController::inBackground(std::function<void()> work, std::function<void()> then)
{
    QPointer<QueueController> self(this);
    Dispatch::global([self, work = std::move(work), then = std::move(then)] {
        work();
        Dispatch::onMain([self, then] {
            if (self) then();
        });
    });
}

void QueueController::recheckSetThen(const RepairObjectPtr& set, bool forcedAll, std::function<void()> then)
{
    inBackground(
        [repair = repairController_, set, forcedAll] {
            if (const auto r = repair.hold(); r && set) r->crc32CheckFodsInRepairParent(set, forcedAll, {});
        },
        std::move(then));
}

void QueueController::afterSaveState(std::function<void()> then, bool synced)
{
    if (!then) return;
    if (!neighbours_.saveStateThen) {
        then();
        return;
    }
    QPointer<QueueController> self(this);
    neighbours_.saveStateThen(
        [self, then = std::move(then)] {
            if (self) then();
        },
        synced);
}

// The step waits for a committed save alone (a killed program comes back
// past it); a power cut may undo that save, so what an older save names is
// set aside rather than deleted, and put back by a start from such a save.
void QueueController::takeAwayAfterSave(const QueuePtr& queue, std::function<QStringList()> paths,
                                        std::function<void()> work, std::function<void()> done)
{
    afterSaveState(
        [this, queue, paths = std::move(paths), work = std::move(work), done = std::move(done)] {
            takeAway(queue, paths, work, done);
        },
        false);
}

void QueueController::takeAway(const QueuePtr& queue, std::function<QStringList()> paths, std::function<void()> work,
                               std::function<void()> done)
{
    if (!done) done = [] {};
    struct TakenAway
    {
        QStringList paths;
        QString folder;
        bool setAside = false;
    };
    auto taken = std::make_shared<TakenAway>();
    inBackground(
        [queue, paths = std::move(paths), work, taken] {
            taken->paths = paths();
            taken->folder = SetAsideFiles::folderFor(*queue);
            taken->setAside = SetAsideFiles::setAside(*queue, taken->paths);
            if (taken->setAside && work) work();
        },
        [this, queue, work, done, taken] {
            // The job knows where those files went: no check of its written
            // files takes them for gone (a save made before the next step
            // says so too).
            FileShortfall::markHandedOn(*queue, taken->paths);
            if (taken->setAside) {
                if (!taken->paths.isEmpty())
                    afterStoreSynced([taken] { SetAsideFiles::remove(taken->folder, taken->paths); });
                done();
                return;
            }
            afterSaveState(
                [this, work, done, taken] {
                    inBackground(
                        [work, taken] {
                            SetAsideFiles::remove(taken->folder, taken->paths);
                            for (const QString& path : std::as_const(taken->paths))
                                QFile::remove(path);
                            if (work) work();
                        },
                        done);
                },
                true);
        });
}

void QueueController::afterStoreSynced(std::function<void()> work)
{
    if (!work) return;
    if (neighbours_.afterStoreSynced)
        neighbours_.afterStoreSynced(std::move(work));
    else
        work();
}

bool QueueController::isSplitPieceName(const QString& filename)
{
    return !QueueFileUtils::splitPieceTarget(filename).isEmpty();
}

bool QueueController::shouldIgnoreSamples(const QueuePtr& queue) const
{
    return boolSetting("ignoreSampleFiles") && !checkIfNZBOnlyContainsSampleFiles(queue);
}

// ---- Download ----

void QueueController::queueProcessingNZB(const QueuePtr& queue)
{
    commentWithStatusText(queue);
}

void QueueController::queueNZBParsingFinished(const QueuePtr& queue)
{
    setCommentTextField(queue, reasonForCodeWithoutText(JobStatus::NZBParsed));
    if (queue->totalfiles() < 1) {
        DialogBoxes::alertBoxDefault(QStringLiteral("NZB has no files to download"), queue->title());
        deleteContentFromDiskAndCancelQueue({queue});
        return;
    }
    queue->setFilelistReceived(true);
    queue->setSegmentsReceived(true);
    addDPRootObjectToQueue(queue);
}

void QueueController::queueStatusToDownloading(const QueuePtr& queue)
{
    if (!mayStartStep(queue)) return;
    commentWithStatusText(queue);
    changeProgressBarColor(QStringLiteral("downloadingColor"), queue);
}

void QueueController::queueStatusToDownloaded(const QueuePtr& queue)
{
    queue->setRestorePoint(RestorePoint::Downloaded);
    commentWithStatusText(queue);
    if (queue->isCancelled()) queue->setStatus(JobStatus::Cancelled);
}

void QueueController::queueFullDownloadFinished(const QueuePtr& queue)
{
    nestedExtractionPasses_.remove(queue.get());
    // Its articles are all in, whether or not it passed the step that says
    // so (SavingToDisk): a job the priority list sent back to
    // QueuedForDownload, or a restored one with nothing to fetch, comes here
    // from there. A restart brings it back to be checked, not to be fetched
    // (queued, it would find nothing to fetch and wait for good).
    if (queue->restorePoint() == RestorePoint::Queued) queue->setRestorePoint(RestorePoint::Downloaded);
    if (queue->pwdDectected() && queue->isPaused()) {
        // The resume (which clears the flag first) sets this code again,
        // which runs this step unpaused; going on here as well would run
        // every later step twice. Held by a full disk, nothing resumed it.
        resumeQueueObject(queue);
        if (!queue->pwdDectected()) return;
    }
    queue->setIsDownloaded(true);
    queue->setIsPreviouslyDownloaded(true);
    queue->setProgressBarValue(100);

    if (!checkIfFilesWereWritten(queue)) {
        queue->setStatus(JobStatus::NothingDownloaded);
        return;
    }
    // Nothing is judged from what was seen of a file that changed on disk
    // since: its set counts it again first.
    if (checkFilesOnDiskThenJudge(queue)) return;
    judgeWrittenJob(queue);
}

void QueueController::judgeWrittenJob(const QueuePtr& queue)
{
    if (queue->hasRepairFiles() && !checkIfAllMainRepairFilesAreValid(queue)) {
        // Queued again for the replacement main PAR2 file; when none is
        // left the job has stopped at NotEnoughRepairBlocks, and stays there.
        if (queue->status() != JobStatus::NotEnoughRepairBlocks)
            queue->setStatus(JobStatus::QueuedForDownload);
        return;
    }
    // A job with damaged files never passes for finished unless a check of
    // its files proved them intact or its set repaired them. With a set of
    // its own it goes on with the set (blocks fetched, its files repaired); a
    // damaged file the set does not name keeps its mark, and the job's end
    // counts it. Without a set of its own nothing can check its files: it
    // stops as possibly incomplete, for the user to decide; resumed there,
    // it takes its files as they are.
    if (hasUnprovableDamage(queue) && !queue->forceDownload()) {
        BLOG(4, "Damaged files and no repair set to check them :: %@", queue->title());
        queue->setIsMissing(true);
        queue->setStatus(JobStatus::PausedPossiblyIncomplete);
        return;
    }
    const bool severalFiles = queue->totalfiles() >= 2;
    const RepairObjectPtr set = queue->repairObject();
    if (!queue->hasRepairFiles() && !set && severalFiles) {
        queue->setCanExtract(true);
        queue->setStatus(JobStatus::PrepareJoiningFileParts);
        return;
    }
    if (!queue->hasRepairFiles() || (!set && queue->status() != JobStatus::NotEnoughRepairBlocks)) {
        queue->setStatus(JobStatus::Finished);
        cancelDPRootQueueObject(queue);
        return;
    }
    if (!set) return;
    if (!queue->repairAfterJoin() && severalFiles && shouldJoinFilesBeforeRepair(queue)) {
        queue->setRepairAfterJoin(true);
        queue->setStatus(JobStatus::PrepareJoiningFileParts);
        return;
    }
    if (queue->repairAfterJoin() && queue->blocksRequired() <= 0) {
        queue->setRepairAfterJoin(false);
        // The joined files were counted again: repair them when they need it.
        queue->setStatus(queue->canRepair() ? JobStatus::QueuedForRepair : JobStatus::JoiningFilePartsDone);
        return;
    }
    if (queue->blocksRequired() >= 1) {
        queue->setStatus(JobStatus::NeedsMoreRepairBlocks);
        return;
    }
    // The set was complete enough when the last part finished.
    if (queue->canRepair())
        queue->setStatus(JobStatus::QueuedForRepair);
    else if (queue->canExtract())
        queue->setStatus(JobStatus::PrepareJoiningFileParts);
}

bool QueueController::checkFilesOnDiskThenJudge(const QueuePtr& queue)
{
    const quint32 assignments = queue->statusAssignments();
    return checkWrittenFilesThen(
        queue,
        // Moved on, or set to this status again (whose step checks anew),
        // meanwhile.
        [queue, assignments] {
            return queue->statusAssignments() == assignments && queue->status() == JobStatus::AllFilesWritten;
        },
        [this, queue] { judgeWrittenJob(queue); });
}

bool QueueController::checkWrittenFilesThen(const QueuePtr& queue, std::function<bool()> stillDue,
                                            std::function<void()> then)
{
    if (!repairController_.get()) return false;
    // Once the job's written files are synced and digested (or found not to
    // be): the check then proves each against its digest, and nothing that
    // passes it can be taken by a power cut after.
    QPointer<QueueController> self(this);
    fileWriteController_.afterWritesFollowed(
        [self, repair = repairController_, queue, stillDue = std::move(stillDue), then = std::move(then)] {
            QList<RepairBookkeepingInterface::WrittenFile> found;
            if (const auto r = repair.hold()) found = r->checkFilesChangedOnDisk(queue);
            Dispatch::onMain([self, queue, found, stillDue, then] {
                if (!self || !stillDue() || queue->isCancelled()) return;
                if (self->stopForFilesNotAsWritten(queue, found)) return;
                then();
            });
        });
    return true;
}

bool QueueController::stopForFilesNotAsWritten(const QueuePtr& queue,
                                               const QList<RepairBookkeepingInterface::WrittenFile>& found)
{
    QStringList notTakenYet;
    qsizetype fetchedAgain = 0;
    for (const RepairBookkeepingInterface::WrittenFile& file : found) {
        const bool taken = !file.part->notAsWritten().isEmpty();
        file.part->setNotAsWritten(file.whyNotAsWritten);
        if (file.whyNotAsWritten.isEmpty() || taken) continue;
        notTakenYet << sformat(u"%@: %@", file.part->filename(), file.whyNotAsWritten);
        if (fetchesAgainAtResume(*file.part)) ++fetchedAgain;
    }
    if (notTakenYet.isEmpty()) return false;
    // Files no set can check or repair that are not what was written: the
    // job waits for the user, whose resume fetches again those whose
    // articles are kept and takes the others as they are (its end then
    // counts them). The reason says which it will be.
    const bool one = notTakenYet.size() == 1;
    QString resume;
    if (fetchedAgain == notTakenYet.size())
        resume =
            one ? QStringLiteral("Resume fetches it again") : QStringLiteral("Resume fetches them again");
    else if (fetchedAgain == 0)
        resume = one ? QStringLiteral("Resume goes on with it as it is, and the job's end counts it")
                     : QStringLiteral("Resume goes on with them as they are, and the job's end counts them");
    else
        resume = QStringLiteral(
            "Resume fetches again those whose articles are kept and goes on with the others as "
            "they are, and the job's end counts those");
    BLOG(4, "Files changed on disk after they were written :: %@", queue->title());
    queue->setFailureReason(
        sformat(u"changed on disk after it was written: %@; %@", notTakenYet.join(u"; "), resume));
    queue->setStatus(JobStatus::PausedPossiblyIncomplete);
    return true;
}

// A finished job says that its files were repaired, and how many of its
// articles were kept although they failed their CRC check (no server had a
// good copy), so that a job without a PAR2 set does not pass for intact; and
// whatever ended it, how many of its files and articles are missing.
QString QueueController::finishedText(const QueuePtr& queue, qint64 code)
{
    const QString text = QCodeClass::textOf(code);
    QString statusText = queue->isRepaired() ? sformat(u"%@ (repaired)", text) : text;
    const QString missing = FileShortfall::describe(FileShortfall::ofJob(*queue));
    if (!missing.isEmpty()) {
        BLOG(4, "%@ :: %@ (%@)", text, queue->title(), missing);
        statusText = sformat(u"%@ (%@)", statusText, missing);
    }
    const qint64 failed = queue->articlesFailedCheck();
    if (failed <= 0) return statusText;
    BLOG(1, "%ld articles of %@ failed their CRC check on every server and were kept as received.",
         long(failed), queue->title());
    return sformat(u"%@ (%ld articles failed their CRC check)", statusText, long(failed));
}

qint64 QueueController::endOfChain(const QueuePtr& queue)
{
    // A written file that lacks articles is there: it counts in the job's
    // text, not in its code.
    return FileShortfall::ofJob(*queue).files > 0 ? JobStatus::PartialFinished : JobStatus::Finished;
}

void QueueController::endChain(const QueuePtr& queue)
{
    const qint64 end = endOfChain(queue);
    if (end == JobStatus::PartialFinished) queue->setRestorePoint(RestorePoint::Finished);
    queue->setStatus(end);
}

void QueueController::chainEnded(const QueuePtr& queue)
{
    nestedExtractionPasses_.remove(queue.get());
    if (queue->titleWillChange() && neighbours_.renameTitleForQueue) neighbours_.renameTitleForQueue(queue);
}

void QueueController::endPause(const QueuePtr& queue)
{
    // A job stopped for the user (its last article missing on every server,
    // say) may end meanwhile: it waits for nothing any more, and a resume
    // would have nothing to go on with.
    if (queue->shouldPause()) queue->setShouldPause(false);
    if (queue->isPaused()) queue->setIsPaused(false);
}

bool QueueController::endsDamaged(const QueuePtr& queue)
{
    return !FileShortfall::ofJob(*queue).isEmpty();
}

void QueueController::queuePartialDownloadFinished(const QueuePtr& queue)
{
    // At the end of its chain (endChain), as a finished job ends.
    if (queue->restorePoint() == RestorePoint::Finished) chainEnded(queue);
    if (queue->status() == JobStatus::PartialFinished) endPause(queue);
    queue->setIsDownloaded(true);
    queue->setIsPreviouslyDownloaded(true);
    // A job its set repairs or checks next has moved on already (the step
    // after the last part): it ends later, and tells then what it lacks.
    queue->setCommentTextField(queue->status() == JobStatus::PartialFinished
                                   ? finishedText(queue, JobStatus::PartialFinished)
                                   : QCodeClass::textOf(JobStatus::PartialFinished));
    cleanUpQueueAfterFinishingObject(queue);
}

bool QueueController::shouldJoinFilesBeforeRepair(const QueuePtr& queue) const
{
    if (const RepairObjectPtr set = queue->repairObject()) {
        for (const RepairObjectPtr& child : set->childs()) {
            if (isSplitPieceName(child->filename())) return false;
        }
    }
    for (const QueuePtr& part : queue->fileparts()) {
        if (isSplitPieceName(part->filename())) return true;
    }
    return false;
}

bool QueueController::checkIfAllMainRepairFilesAreValid(const QueuePtr& queue)
{
    if (queue->repairObject() || queue->isParsOnly()) return true;
    // A part without articles cannot be fetched (the main file itself, written
    // and then lost from the disk): the next PAR2 file serves, as every
    // recovery volume carries the set's main packets too.
    QList<QueuePtr> candidates = QueueFileUtils::getAllRepairFiles(queue, false);
    candidates.removeIf([](const QueuePtr& part) { return part->segmentCount() == 0; });
    if (!candidates.isEmpty()) {
        const QueuePtr main = candidates.first();
        BLOG(1, "Making %@ as main PAR2.", main->filename());
        main->setCheckbox(1);
        addDPFilepartToQueue(main);
        return false;
    }
    setCommentTextField(queue, QStringLiteral("All repair files are corrupt."));
    BLOG(1, "All repair files are corrupt for :: %@.", queue->title());
    queue->setStatus(JobStatus::NotEnoughRepairBlocks);
    return false;
}

void QueueController::checkboxesToOnStateForQueue(const QueuePtr& queue)
{
    queue->setCheckbox(1);
    const bool skipSamples = shouldIgnoreSamples(queue);
    const bool holdVolumes = boolSetting("enableSmartPar2Downloading") && !queue->isParsOnly();
    for (const QueuePtr& part : queue->fileparts()) {
        if (!part->delegate()) part->setDelegate(this);
        if (part->checkbox() == 1) continue;
        if (skipSamples && part->isSampleFile()) continue;
        if (holdVolumes && part->repairblocks() >= 1) {
            part->setStatus(FilePartStatus::OnHold);
            continue;
        }
        part->setCheckbox(1);
    }
}

// ---- Repair ----

void QueueController::queueReadyToRepair(const QueuePtr& queue)
{
    queue->setRestorePoint(RestorePoint::Repairing);
    if (!mayStartStep(queue)) return;
    commentWithStatusText(queue);
    queue->setProgressBarValue(0);
    changeProgressBarColor(QStringLiteral("repairColor"), queue);
    if (neighbours_.rescan) neighbours_.rescan();
}

void QueueController::queueNeedMoreBlocks(const QueuePtr& queue)
{
    // Until the volumes to fetch are chosen (or found missing).
    setCommentTextField(queue, reasonForCodeWithoutText(JobStatus::NeedsMoreRepairBlocks));
    if (isTerminated_.load()) return;
    if (!boolSetting("enableFileRepair")) {
        // A paused job is resumed at this code, which brings it back here
        // unpaused. Sent on to 47 as well, it would run the rest of its
        // steps twice (two moves of its files): the resume repeats the step
        // the job is at by then.
        if (queue->isPaused()) {
            resumeQueueObject(queue);
            return;
        }
        queue->setStatus(JobStatus::PrepareJoiningFileParts);
        resumeQueueObject(queue);
        return;
    }
    queueNeedsMoreRepairBlocks(queue);
}

void QueueController::queueNeedsMoreRepairBlocks(const QueuePtr& queue)
{
    const qint64 required = queue->blocksRequired();
    qint64 stillNeeded = required;
    qint64 blockTotal = 0;
    QList<QueuePtr> chosen;
    const bool ignoreSamples = boolSetting("ignoreSampleFiles");
    // First fit in file order, not the smallest set of volumes.
    for (const QueuePtr& part : QueueFileUtils::volumesToFetch(queue, ignoreSamples)) {
        chosen.append(part);
        stillNeeded -= part->repairblocks();
        blockTotal += part->repairblocks();
        if (stillNeeded <= 0) break;
    }
    if (stillNeeded >= 1) {
        setCommentTextField(
            queue, sformat(u"Not enough repair blocks available (Requires %ld more blocks)", required));
        queue->setStatus(JobStatus::NotEnoughRepairBlocks);
        return;
    }
    queue->setBlocksRequired(stillNeeded);
    setCommentTextField(queue, sformat(u"Downloading %ld more repair blocks", blockTotal));
    if (blockTotal >= 1) {
        const RepairObjectPtr set = queue->repairObject();
        const QueuePtr main = set ? set->filepart() : nullptr;
        BLOG(1, "Downloading %ld more repair blocks for %@", blockTotal, main ? main->filename() : QString());
    }
    for (const QueuePtr& part : chosen) {
        part->setCheckbox(1);
        addDPFilepartToQueue(part);
    }
}

void QueueController::queueRepairFinished(const QueuePtr& queue)
{
    // The set's files are on the disk as the repair made them, and proven by
    // their digests in the set (the runner's report): the backups go. The
    // runner marked the job repaired; a job resumed from its extraction
    // comes through here too, repaired or not.
    queue->setProgressBarValue(100);
    QueueFileUtils::deleteTempRepareFilesForQueue(queue);
    recordFilesTheRepairMade(queue);
    queue->setStatus(JobStatus::PrepareJoiningFileParts);
}

void QueueController::recordFilesTheRepairMade(const QueuePtr& queue)
{
    // A file no server had, which the repair made from the set's blocks, is
    // written now as a repaired written file is: proven by the digest its set
    // holds, recorded with the stamp of what the repair left. A restart that
    // loads no set (one in the job's last steps) counts it where it is as
    // made, and names it where it is not.
    const RepairObjectPtr set = queue->repairObject();
    if (!set || !fodController_) return;
    // Where the writer puts every file of the set, and the repair its output.
    const QString folder = queue->downloadUrl();
    if (folder.isEmpty()) return;
    for (const QueuePtr& part : queue->fileparts()) {
        if (part->ispar() || part->isDownloaded() || part->status() != FilePartStatus::DownloadError) continue;
        // Under its name, or the one the post gave it: the repair made it
        // (no record of a write) from what the set describes (its digest).
        RepairObjectPtr member;
        for (const QString& name : {part->filename(), part->orgFilename()}) {
            const RepairObjectPtr m = set->memberFileNamed(name);
            if (m && !m->fod() && !m->md5().isEmpty()) {
                member = m;
                break;
            }
        }
        if (!member) continue;
        const QString path = QDir(folder).filePath(member->filename());
        const std::optional<FileDiskStamp> stamp = FileDiskStamp::of(path);
        if (!stamp) continue;
        part->setFilename(member->filename());
        part->setMd5(member->md5());
        part->setMd516k(member->md516k());
        part->setIsIncomplete(false);
        part->setRepairObject(member);
        member->setFilepart(part);
        const FODObjectPtr record = fodController_->createFodForRepairChild(member, part);
        record->setWholeAsSeen(member->totalBlocks(), stamp);
        member->setFod(record);
        markWrittenAsItIs(part);
        BLOG(1, "%@ was made by the repair: it is counted as written", path);
    }
}

void QueueController::queueRepairError(const QueuePtr& queue)
{
    dropLinksToEarlierDownloads(queue);
    queue->setRestorePoint(RestorePoint::Error);
    commentWithStatusText(queue);
    changeProgressBarColor(QStringLiteral("errorColor"), queue);
    BLOG(4, "Repair error for %@", queue->title());
}

void QueueController::queueRepairNotPossible(const QueuePtr& queue)
{
    dropLinksToEarlierDownloads(queue);
    queue->setRestorePoint(RestorePoint::Error);
    if (queue->isRestored()) commentWithStatusText(queue);
    changeProgressBarColor(QStringLiteral("errorColor"), queue);
    // Stopped without a set of its own (none of its PAR2 files could be
    // read): no set will name its files, which are marked now as in a job
    // without PAR2 files.
    if (queue->hasOwnRepairSet()) return;
    for (const QueuePtr& part : queue->fileparts()) {
        if (part->ispar() || !part->isIncomplete()) continue;
        IncompleteFileMark::markWrittenPart(
            part, fodController_ ? fodController_->searchJobFileForFilePart(part) : nullptr, fodController_);
    }
}

// ---- Joining ----

void QueueController::queuePrepareJoiningFileParts(const QueuePtr& queue)
{
    if (!mayStartStep(queue)) return;
    // Its set found every file whole on the disk (as a restart after the
    // repair does, reading them again): the job ends as after that repair,
    // nothing of what their articles lacked counted.
    if (const RepairObjectPtr set = queue->repairObject(); set && queue->canExtract() && !queue->canRepair())
        FileShortfall::markFilesOfSetWhole(*queue, set);
    commentWithStatusText(queue);
    queue->setProgressBarValue(0);
    // Pieces whose join is done (a resume after the extraction that follows
    // stopped) are not joined again: they are gone.
    queue->setStatus(QueueFileUtils::hasPiecesToJoin(queue) ? JobStatus::ReadyToJoinFileParts
                                                            : JobStatus::JoiningFilePartsDone);
}

void QueueController::queueReadyToJoinFileParts(const QueuePtr& queue)
{
    if (!mayStartStep(queue)) return;
    changeProgressBarColor(QStringLiteral("joinColor"), queue);
    if (neighbours_.rescan) neighbours_.rescan();
}

void QueueController::queueJoiningFiles(const QueuePtr& queue)
{
    if (!isTerminated_.load()) commentWithStatusText(queue);
}

void QueueController::queueJoiningFinished(const QueuePtr& queue)
{
    queue->setProgressBarValue(100);
    if (queue->repairAfterJoin()) {
        recheckSetThen(queue->repairObject(), true, [queue] { queue->setStatus(JobStatus::AllFilesWritten); });
        return;
    }
    QueueFileUtils::filterFilesToExtract(queue);
    const bool archives =
        !queue->rarfiles().isEmpty() || !queue->zipfiles().isEmpty() || !queue->z7files().isEmpty();
    queue->setStatus(archives ? JobStatus::QueuedForExtraction : JobStatus::ObfuscationCheckDone);
}

void QueueController::joinedPiecesMayGo(const QueuePtr& queue, const QStringList& pieces,
                                        std::function<void()> deleteThenGoOn, std::function<void()> goOn)
{
    if (!queue || !deleteThenGoOn) return;
    // Joined before the repair, the set describes the joined files, which
    // are checked again from the download's restore point.
    if (queue->repairAfterJoin()) {
        deleteThenGoOn();
        return;
    }
    queue->setRestorePoint(RestorePoint::Joined);
    takeAwayAfterSave(queue, [pieces] { return pieces; }, {}, std::move(goOn));
}

void QueueController::queueJoiningError(const QueuePtr& queue)
{
    queue->setRestorePoint(RestorePoint::Error);
    commentWithStatusText(queue);
    changeProgressBarColor(QStringLiteral("errorColor"), queue);
    BLOG(4, "Join error for %@", queue->title());
}

// ---- Extraction ----

void QueueController::queueReadyToExtract(const QueuePtr& queue)
{
    if (!mayStartStep(queue)) return;
    commentWithStatusText(queue);
    queue->setProgressBarValue(0);
    changeProgressBarColor(QStringLiteral("extractColor"), queue);
    if (neighbours_.rescan) neighbours_.rescan();
}

void QueueController::queueExtractFinished(const QueuePtr& queue)
{
    queue->setProgressBarValue(100);
    queue->setStatus(JobStatus::WaitingForObfuscationCheck);
}

void QueueController::queueExtractError(const QueuePtr& queue)
{
    queue->setRestorePoint(RestorePoint::Error);
    changeProgressBarColor(QStringLiteral("errorColor"), queue);
    BLOG(4, "Extract error for %@", queue->title());
}

void QueueController::queueIncorrectPwd(const QueuePtr& queue)
{
    BLOG(1, "Corrupt file or wrong password for: %@", queue->title());
    commentWithStatusText(queue);
    changeProgressBarColor(QStringLiteral("errorColor"), queue);
    queue->setHasPassword(true);
}

// ---- Name correction and the move out of the temporary folder ----

void QueueController::queueReadyForObfuscationCheck(const QueuePtr& queue)
{
    if (isTerminated_.load()) {
        queue->setStatus(JobStatus::ObfuscationCheckDone);
        return;
    }
    commentWithStatusText(queue);
    if (boolSetting("enableFileObfuscationCorrection") && neighbours_.addObfuscatedControllerOperation)
        neighbours_.addObfuscatedControllerOperation(queue);
    else
        queue->setStatus(JobStatus::ObfuscationCheckDone);
}

void QueueController::queueObfuscationCheckDone(const QueuePtr& queue)
{
    commentWithStatusText(queue);
    queue->setStatus(JobStatus::MovingFromTemp);
}

void QueueController::queueReadyToMoveFromTemp(const QueuePtr& queue)
{
    commentWithStatusText(queue);
    const QString tempFolder =
        QDir(queue->downloadUrl())
            .filePath(UserDefaults::standard().stringForKey(QStringLiteral("tempFolder")));
    // A restart from a save older than this step would check and extract
    // the archives again: they go only once the save state has the job here.
    takeAwayAfterSave(
        queue,
        [queue] {
            return queue->didExtractFiles() ? FileUtils::archiveFilesInFolder(queue->downloadUrl()) : QStringList();
        },
        [queue, tempFolder] {
            // What an extraction cut short left is no extracted file.
            PostProcessingFiles::removeStagingFolders(tempFolder);
            // A failed move keeps the temporary folder; the chain goes on.
            if (FileUtils::doesFolderExists(tempFolder) &&
                FileUtils::moveFilesFromSourceFolder(tempFolder, queue->downloadUrl()))
                FileUtils::deleteFolderAndContents(tempFolder);
        },
        [queue] { queue->setStatus(JobStatus::MovingFromTempDone); });
}

void QueueController::queueMovingFromTempDone(const QueuePtr& queue)
{
    commentWithStatusText(queue);
    queue->setStatus(JobStatus::CheckingForDeepExtraction);
}

// ---- Nested archives ----

void QueueController::queueCheckForSubExtraction(const QueuePtr& queue)
{
    QueueFileUtils::searchSubArchivesForQueue(queue);
    const bool archives =
        !queue->rarfiles().isEmpty() || !queue->zipfiles().isEmpty() || !queue->z7files().isEmpty();
    if (!archives) {
        queue->setStatus(JobStatus::ReversingFilenames);
        return;
    }
    if (++nestedExtractionPasses_[queue.get()] > kMaxNestedExtractionPasses) {
        queue->setRarfiles({});
        queue->setZipfiles({});
        queue->setZ7files({});
        queue->setStatus(JobStatus::DeepExtractionError);
        return;
    }
    queue->setStatus(JobStatus::ReadyForDeepExtraction);
}

void QueueController::queueReadyForSubExtraction(const QueuePtr& queue)
{
    if (!mayStartStep(queue)) return;
    queue->setDidExtractFiles(false);
    commentWithStatusText(queue);
    queue->setProgressBarValue(0);
    changeProgressBarColor(QStringLiteral("extractColor"), queue);
    if (neighbours_.rescan) neighbours_.rescan();
}

void QueueController::queueSubExtractionFinished(const QueuePtr& queue)
{
    queue->setProgressBarValue(100);
    queue->setStatus(JobStatus::WaitingForObfuscationCheck);
}

void QueueController::queueSubExtractingError(const QueuePtr& queue)
{
    BLOG(4, "Sub-extracting error for %@", queue->title());
    queue->setStatus(JobStatus::ReversingFilenames);
}

// ---- Names, clean-up and the final folder ----

void QueueController::queueReadyToReverseFiles(const QueuePtr& queue)
{
    if (isTerminated_.load()) return;
    commentWithStatusText(queue);
    if (!boolSetting("enableFileReverseCorrection")) {
        queue->setStatus(JobStatus::CleaningUp);
        return;
    }
    inBackground(
        [queue, index = WeakDelegate<FODController>(fodController_.data())] {
            const auto held = index.hold();
            QueueFileUtils::reverseFilenames(queue, held.get());
        },
        [queue] { queue->setStatus(JobStatus::CleaningUp); });
}

void QueueController::queueReadyToCleanUP(const QueuePtr& queue)
{
    if (queue->hasEmbeddedNZB() && processEmbeddedNZB(queue)) return;
    if (queue->isParsOnly() && !queue->canRepair() && !queue->canExtract()) {
        queue->setStatus(JobStatus::MovingToFinalDestination);
        return;
    }
    const bool deleteFiles = boolSetting("deleteUserDefinedFiles");
    const bool deleteFolders = boolSetting("deleteEmptyFolders");
    if (!boolSetting("enableFileRepair") && !deleteFiles && !deleteFolders) {
        queue->setStatus(JobStatus::MovingToFinalDestination);
        return;
    }
    BLOG(1, "Cleaning up the download folder :: %@", queue->downloadUrl());
    QList<CleanupItem> patterns;
    if (CleanupPatternsInterface* cleanup = cleanupItemsController_.get(); deleteFiles && cleanup)
        patterns = cleanup->arrayCleanupItems();
    // A save older than the move out of the temporary folder may still name
    // what the clean-up deletes (the PAR2 files): set aside until the save
    // that the move waited for is on the disk.
    takeAway(
        queue,
        [queue, patterns, deleteFiles, keepRecoveryFiles = endsDamaged(queue)] {
            if (!deleteFiles) return QStringList();
            QStringList files = QueueFileUtils::userDefinedFilesFromArray(patterns, queue);
            // A job that ends with files that lack something keeps what may
            // still mend them.
            if (keepRecoveryFiles)
                files.removeIf([](const QString& file) { return FileUtils::checkIfPar2File(QFileInfo(file).fileName()); });
            for (const QString& file : files)
                BLOG(2, "Cleanup item found and deleted :: %@", QFileInfo(file).fileName());
            return files;
        },
        [queue, deleteFolders] {
            if (deleteFolders) QueueFileUtils::deleteEmptyFoldersForQueue(queue);
        },
        [queue] { queue->setStatus(JobStatus::MovingToFinalDestination); });
}

bool QueueController::processEmbeddedNZB(const QueuePtr& queue)
{
    const QList<QueuePtr> parts = queue->fileparts();
    if (parts.isEmpty() || !nzbController_) return false;
    const QString filename = parts.first()->filename();
    if (QFileInfo(filename).suffix() != QLatin1String("nzb")) return false;
    // Only a file inside the job's folder is read as the job's NZB.
    if (filename.contains(QLatin1Char('/')) || filename.startsWith(QLatin1Char('.'))) return false;
    const QString path = QDir(queue->downloadUrl()).filePath(filename);
    BLOG(1, "Parsing embedded NZB file :: %@", path);
    nzbController_->parseEmbeddedNZBFileUrl(path, queue);
    return true;
}

void QueueController::queueReadyToMoveFilesAfterDownload(const QueuePtr& queue)
{
    if (isTerminated_.load()) return;
    commentWithStatusText(queue);
    if (!boolSetting("moveAfterDownload")) {
        endChain(queue);
        return;
    }
    // Without a final folder the files stay where they are.
    const auto noDestination = [this, queue] {
        BLOG(3, "Can not move files to final destination folder");
        endChain(queue);
    };
    if (UserDefaults::standard().stringForKey(QStringLiteral("moveAfterDownloadPath")).isEmpty()) {
        noDestination();
        return;
    }
    const QString qid = queue->qid();
    const QString source = queue->downloadUrl();
    const QString groups = queue->groups();
    QStringList gone;
    for (const QueuePtr& part : queue->fileparts()) {
        if (FileShortfall::stateOf(*part) == FileShortfall::State::GoneFromDisk) gone << part->filename();
    }
    auto outcome = std::make_shared<FinalFolderMove::Outcome>();
    inBackground(
        [qid, source, groups, gone, outcome] {
            *outcome = FinalFolderMove::run(qid, source, groups, gone);
            TestGate::pass("moved");
        },
        [this, queue, qid, outcome, noDestination] {
            switch (outcome->result) {
            case FinalFolderMove::Result::NoDestination:
                noDestination();
                break;
            case FinalFolderMove::Result::Moved:
                queue->setDownloadUrl(outcome->destination);
                endChain(queue);
                // Needed until no save state can bring the job back at its
                // move.
                afterStoreSynced([qid] { FinalFolderMove::forget(qid); });
                break;
            case FinalFolderMove::Result::Failed:
                // Its row says where its files are (queueMoveError()).
                queue->setFailureReason(outcome->reason);
                queue->setStatus(JobStatus::MoveFilesError);
                break;
            }
        });
}

void QueueController::queueIsFinished(const QueuePtr& queue)
{
    BLOG(2, "Queue Finished %@", queue->title());
    chainEnded(queue);
    endPause(queue);
    queue->setRestorePoint(RestorePoint::Finished);
    setCommentTextField(queue, finishedText(queue, JobStatus::Finished));
    changeProgressBarColor(QStringLiteral("finishedColor"), queue);
    cleanUpQueueAfterFinishingObject(queue);
    queue->setIsPreviouslyDownloaded(true);
}

void QueueController::queueMoveError(const QueuePtr& queue)
{
    // After a restart the reason comes from the record of the move, which
    // stays with the job while its files are where the move left them.
    if (queue->failureReason().isEmpty())
        queue->setFailureReason(FinalFolderMove::failureReason(queue->qid()));
    if (const QString reason = queue->failureReason(); !reason.isEmpty())
        BLOG(3, "The files of %@ were not all moved :: %@", queue->title(), reason);
    commentWithStatusText(queue);
    changeProgressBarColor(QStringLiteral("errorColor"), queue);
    queue->setHasPassword(true);
}

// ---- Stops that wait for the user ----

void QueueController::queueIsIncomplete(const QueuePtr& queue)
{
    // Stopped in its last steps, it goes on at the step it stopped at
    // (stepToResumeAt): the way after its download is behind it.
    if (queue->restorePoint() != RestorePoint::Finishing) queue->setRestorePoint(RestorePoint::Error);
    commentWithStatusText(queue);
    changeProgressBarColor(QStringLiteral("errorColor"), queue);
    queue->setIsPaused(true);
}

void QueueController::queueIsNetworkError(const QueuePtr& queue)
{
    queue->setIsPaused(true);
}

void QueueController::queueFilePartFailed(const QueuePtr& queue)
{
    // The stop itself comments the job (stopForAFailedWrite); a job restored
    // at its stop with nothing to queue is heard at the code before anything
    // has, and the line of the code takes its reason from the comment.
    if (queue->isPaused() && queue->diskNotReady() && queue->commentTextField().isEmpty())
        commentStoppedForTheDisk(queue);
}

void QueueController::queueIsNoNewsserversConfigured(const QueuePtr& queue)
{
    commentWithStatusText(queue);
    queue->setIsPaused(true);
}

void QueueController::queueIsNNTPAuthError(const QueuePtr& queue)
{
    queue->setIsPaused(true);
}

void QueueController::queueNoFilesFoundFor(const QueuePtr& queue)
{
    commentWithStatusText(queue);
    changeProgressBarColor(QStringLiteral("errorColor"), queue);
}

// ---- The runner's query and the end of special jobs ----

QueuePtr QueueController::getFirstRepairOrExtractObject() const
{
    QMutexLocker locker(&arrayLock_);
    for (const QueuePtr& q : queueArray_) {
        const qint64 status = q->status();
        if ((status == JobStatus::QueuedForRepair || status == JobStatus::QueuedForExtraction ||
             status == JobStatus::ReadyToJoinFileParts || status == JobStatus::ReadyForDeepExtraction) &&
            !q->isPaused() && !q->isCancelled())
            return q;
    }
    return nullptr;
}

void QueueController::newsgroupsRequestFinished(const QueuePtr&)
{
    NotificationHub::defaultCenter().post(QStringLiteral("NewsgroupListDownloadResult"), this,
                                          {{QStringLiteral("status"), QStringLiteral("ok")}});
}

void QueueController::replyObjectFinished(const QueuePtr& filepart)
{
    if (filepart->isHeaderRequest())
        NotificationHub::defaultCenter().post(
            QStringLiteral("MSGIDDownloadedForReplyPost"), this,
            {{QStringLiteral("queueobject"), QVariant::fromValue(filepart)}});
    else
        NotificationHub::defaultCenter().post(
            QStringLiteral("BodyDownloadedForReplyPost"), this,
            {{QStringLiteral("filepart_object"), QVariant::fromValue(filepart)}});
}
