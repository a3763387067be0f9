// Queueing of checked file parts, the file-part dispatcher, and pausing and
// resuming jobs.

#include "queue/QueueController.h"

#include "core/FileUtils.h"
#include "core/Logger.h"
#include "core/Utils.h"
#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "queue/files/FileShortfall.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/RepairBookkeepingInterface.h"
#include "queue/model/RepairObject.h"
#include "queue/model/StatusCodes.h"

#include <QDir>
#include <QMutexLocker>

#include <algorithm>
#include <initializer_list>

namespace {

bool oneOf(qint64 value, std::initializer_list<qint64> codes)
{
    return std::find(codes.begin(), codes.end(), value) != codes.end();
}

bool boolSetting(const char* key)
{
    return UserDefaults::standard().boolForKey(QString::fromLatin1(key));
}

// A part that is in the queue already (queued, downloading, or on its way
// to the disk): queueing it again would count its articles twice.
bool isInFlight(const QueuePtr& filepart)
{
    return oneOf(filepart->status(), {FilePartStatus::Queued, FilePartStatus::Downloading,
                                      FilePartStatus::Downloaded, FilePartStatus::WaitingForDiskWrite,
                                      FilePartStatus::Writing, FilePartStatus::WriteFinished});
}

bool isBeingWritten(const QueuePtr& filepart)
{
    return Queue::isBeingWrittenStatus(filepart->status());
}

bool hasPartBeingWritten(const QueuePtr& root)
{
    const QList<QueuePtr> parts = root->fileparts();
    return std::any_of(parts.begin(), parts.end(), [](const QueuePtr& p) { return isBeingWritten(p); });
}

// Some of the job's articles are with the connections now: the job is
// downloading, whatever a moment without a hand-out would make of it.
bool hasArticlesInFlight(const QueuePtr& root)
{
    for (const QueuePtr& part : root->fileparts()) {
        if (part->status() != FilePartStatus::Downloading) continue;
        const QList<SegmentPtr> segments = part->segments();
        if (std::any_of(segments.begin(), segments.end(),
                        [](const SegmentPtr& s) { return s->status() == ArticleStatus::Downloading; }))
            return true;
    }
    return false;
}

} // namespace

// ---- Queueing a part ----

void QueueController::addDPFilepartToQueue(const QueuePtr& filepart)
{
    if (!filepart) return;
    const QueuePtr root = filepart->queue();
    if (!root) return;
    if (!filepart->delegate()) filepart->setDelegate(this);
    if (!root->delegate()) root->setDelegate(this);
    if (root->checkbox() == 0) root->setCheckbox(1);

    // The lists are being fetched: the part is picked up when they arrive.
    if (root->status() == JobStatus::DownloadingFilelist || root->status() == JobStatus::DownloadingSegments)
        return;
    // An NZB job's lists come from its file, never from the search service:
    // until its import has ended, the end of the import queues every ticked
    // part.
    if (root->isNZB() && !root->filelistReceived()) return;
    const bool wasQueued = isQueueObjectQueued(root) != nullptr;
    if (!wasQueued) {
        if (const auto held = heldJobs_.find(root.get()); held != heldJobs_.end())
            held->listed = true;
        else
            addRootQueueObjectToQueueArray(root);
    }

    if (!root->filelistReceived() && !root->segmentsReceived() &&
        root->status() != JobStatus::FilelistDownloaded) {
        root->setShouldDownloadSegments(true);
        root->setStatus(JobStatus::DownloadingFilelist);
        return;
    }
    if (!root->segmentsReceived() && root->status() != JobStatus::SegmentsDownloaded) {
        root->setShouldDownloadSegments(true);
        root->setStatus(JobStatus::DownloadingSegments);
        return;
    }
    // A job that comes in may bring its parts marked queued already; in a
    // queued job such a part is counted, and counting it again would keep
    // the job from ever reaching the end of its articles.
    if (filepart->checkbox() == 1 && !(wasQueued && isInFlight(filepart))) {
        if (filepart->status() != JobStatus::Idle) filepart->setStatus(JobStatus::Idle);
        prepareDownloadingDPFilepart(filepart);
    }
}

void QueueController::prepareDownloadingDPFilepart(const QueuePtr& filepart)
{
    if (!filepart || filepart->checkbox() == 0 || filepart->status() != JobStatus::Idle) return;
    const QueuePtr root = filepart->queue();
    if (!root) return;
    const bool isHeld = heldJobs_.contains(root.get());
    const bool wholeJob = isHeld || queueingWholeJob_.contains(root.get());
    {
        // The connections change the same counters while they book articles.
        QMutexLocker locker(&arrayLock_);
        filepart->setIsCancelled(false);
        filepart->setIsDecodedAlready(false);
        filepart->setIsDownloaded(false);
        // Each change is reported to the main thread: only real ones, or a
        // job of a hundred thousand parts sends a million reports.
        if (filepart->isPreviouslyDownloaded()) filepart->setIsPreviouslyDownloaded(false);
        if (filepart->isMissing()) filepart->setIsMissing(false);
        if (filepart->isIncomplete()) filepart->setIsIncomplete(false);
        // Nothing of the job's earlier end holds the part back: neither the
        // job's mark of articles no server had (the hand-out skips a job so
        // marked) nor the servers its articles were tried on. (A whole job
        // queued comes with its articles untried.) A job stopped as possibly
        // incomplete keeps its mark: the user's resume of it takes its files
        // as they are, and goes on from there.
        if (root->isMissing() && (hasEnded(root->status()) || fetchesWhatItLacksAt(root->status())))
            root->setIsMissing(false);
        if (!wholeJob) {
            for (const SegmentPtr& segment : filepart->segments())
                segment->removeAllUsedServerIDs();
        }
        // Its articles are handed out from its first, whichever of them went
        // back to waiting before and whatever server asks first.
        rewindHandoutOf(filepart);

        const qint64 count = filepart->segmentCount();
        filepart->setTotalSegments(count);
        if (filepart->totalSegmentsLeftToDownload() != count) filepart->setTotalSegmentsLeftToDownload(count);
        if (filepart->totalBytesLeft() != filepart->bytes()) filepart->setTotalBytesLeft(filepart->bytes());
        if (!wholeJob) root->setServersToSkip({});

        root->addToTotalSegments(count);
        root->increaseTotalSegmentsLeftToDownload(count);
        root->increaseTotalBytesLeft(filepart->bytes());

        if (isPriorityCandidate(filepart)) {
            if (isHeld) {
                filepart->setIsPriority(true);
                heldJobs_[root.get()].priority = true;
            } else {
                addFilePartToPriorityQueue(filepart);
            }
        }
    }
    filepart->setStatus(FilePartStatus::Queued);
    if (isHeld) {
        heldJobs_[root.get()].queuedAny = true;
        return;
    }
    // A job that a failed write stopped keeps its stop and its reason until
    // the user resumes it; the part is fetched then.
    if (root->isPaused() && root->diskNotReady()) return;
    // A job stopped at an error that the part may mend can still hold the
    // pause of an earlier stop (articles no server had pause it on the way):
    // the user asked for the part, and the job no longer waits for anything.
    if (!wholeJob && fetchesWhatItLacksAt(root->status()) && root->isPaused()) endPause(root);
    if (!wholeJob && root->status() != JobStatus::QueuedForDownload) root->setStatus(JobStatus::QueuedForDownload);
}

void QueueController::holdJob(const QueuePtr& root)
{
    if (root) heldJobs_.insert(root.get(), {});
}

void QueueController::admitHeldJob(const QueuePtr& root)
{
    const auto it = root ? heldJobs_.find(root.get()) : heldJobs_.end();
    if (it == heldJobs_.end()) return;
    const HeldJob held = *it;
    heldJobs_.erase(it);
    {
        // Both lists at once: a connection that finds the job in one finds
        // it in the other.
        QMutexLocker locker(&arrayLock_);
        if (held.listed && !isQueueObjectQueued(root)) addRootQueueObjectToQueueArray(root);
        if (held.priority && !priorityQueueArray_.contains(root)) priorityQueueArray_.append(root);
    }
    if (!held.queuedAny) return;
    root->setServersToSkip({});
    // A job that a failed write stopped keeps its stop and its reason until
    // the user resumes it; so does one that waits for the user with its
    // files (a part whose write was not confirmed before the restart is
    // fetched again once the job is resumed).
    if (root->isPaused() && (root->diskNotReady() || root->status() == JobStatus::PausedPossiblyIncomplete))
        return;
    if (root->status() != JobStatus::QueuedForDownload) root->setStatus(JobStatus::QueuedForDownload);
}

void QueueController::qStatusToQueued(const QueuePtr& root)
{
    root->setRestorePoint(RestorePoint::Queued);
    root->setIsCancelled(false);
    root->setIsDownloaded(false);
    root->setIsIncompleteFromMissingArticles();
    root->setTotalBytesTextField(Utils::formatBytes(root->bytes()));
    // What is left is shown beside the total: once more, now that the
    // total is known (its parts were counted before).
    root->showTotalBytesLeft(root->totalBytesLeft());
    commentWithStatusText(root);
    // A job added (or queued again) while the free-space guard holds the
    // queue waits with the others, and goes on with them.
    if (!mayStartStep(root)) return;

    if (root->isNZB() && !root->hasRepairFiles() && boolSetting("enableCheckForRepairFiles")) {
        root->setStatus(JobStatus::NoRepairFiles);
        root->setIsPaused(true);
        root->setRestorePoint(RestorePoint::Error);
        return;
    }
    if (root->isNewsgroupsRequest()) {
        startRefreshingNewsgroupsListing(root);
        return;
    }
    startDownloading();
    wakeBackupServersOf(root);
}

void QueueController::wakeBackupServersOf(const QueuePtr& root)
{
    // Connecting every download server reaches the normal ones only, and a
    // backup server is asked only when an article is routed to it. Work
    // routed to one before the job stopped (a job paused as incomplete, or
    // after a network error) would wait for it for ever once resumed: the
    // servers that tried those articles never get them again.
    QStringList ids = root->fullDownloadBackupServers();
    for (const PartDownloadBackupServer& entry : root->partDownloadBackupServers()) {
        if (!ids.contains(entry.serverID)) ids.append(entry.serverID);
    }
    if (!neighbours_.connectServerID) return;
    for (const QString& id : std::as_const(ids))
        neighbours_.connectServerID(id);
}

// ---- Resets used by cancellation ----

void QueueController::resetValuesForDPFilepart(const QueuePtr& filepart)
{
    if (!filepart) return;
    QMutexLocker locker(&arrayLock_);
    if (const QueuePtr root = filepart->queue()) {
        root->addToTotalSegments(-filepart->totalSegments());
        root->decreaseTotalSegmentsLeftToDownload(filepart->totalSegmentsLeftToDownload());
        root->decreaseTotalBytesLeft(filepart->totalBytesLeft());
    }
    filepart->setTotalBytesLeft(0.0);
    filepart->setTotalSegmentsLeftToDownload(0);
}

void QueueController::clearDPFilepart(const QueuePtr& filepart)
{
    if (!filepart) return;
    QMutexLocker locker(&arrayLock_);
    filepart->setIsPaused(false);
    filepart->setIsCancelled(false);
    filepart->setIsDownloaded(false);
    const QList<SegmentPtr> segments = filepart->segments();
    if (segments.isEmpty()) return;
    filepart->setIsDecodedAlready(false);
    filepart->setDecodedFileData({});
    filepart->setIsFilenameControlled(false);
    for (const SegmentPtr& segment : segments) {
        segment->setStatus(ArticleStatus::Queued);
        segment->setSpooled(false);
        segment->removeAllUsedServerIDs();
    }
    // What was spooled of it goes with its articles.
    fileWriteController_.discardSpool(filepart);
}

void QueueController::resetDPRootQueue(const QueuePtr& root)
{
    if (!root) return;
    QMutexLocker locker(&arrayLock_);
    root->setServersToSkip({});
    root->setMissingArticlesOnServer({});
    root->setFullDownloadBackupServers({});
    root->setPartDownloadBackupServers({});
    root->setTotalMissingArticles(0);
    root->setDidExtractFiles(false);
    root->setRepairAfterJoin(false);
    root->setTitleWillChange(false);
    root->setDiskNotReady(false);
    root->setCanExtract(false);
    root->setCanRepair(false);
    root->setIsMissing(false);
    root->setIsRepaired(false);
    root->setIsPaused(false);
    root->setRepairObject(nullptr);
    root->setProgressBarValue(0);
    root->setTotalSegments(0);
    for (const QueuePtr& part : root->fileparts()) {
        part->setIsRepaired(false);
        const QString name = part->filename();
        part->setIspar(FileUtils::checkIfPar2File(name));
        if (part->ispar()) part->setRepairblocks(FileUtils::getRepairBlocks(name));
        if (FileUtils::checkIfSampleFile(part->title())) part->setIsSampleFile(true);
        if (part->repairblocks() > 0) root->setHasRepairFiles(true);
    }
}

// ---- The file-part dispatcher ----

void QueueController::statusChangedForFilepart(const QueuePtr& filepart, qint64, qint64 toValue)
{
    if (!filepart) return;
    BLOG(2, "%@ _%ld_ (%@)", filepart->filename(), toValue, QCodeClass::textOf(toValue));
    switch (toValue) {
    case FilePartStatus::Downloading:
        fStatusToDownloading(filepart);
        break;
    case FilePartStatus::Downloaded:
        fStatusToDownloaded(filepart);
        break;
    case FilePartStatus::Finished:
        // A file taken back as written was written and counted before: its
        // job is where it was.
        if (!takenBackAsWritten_.remove(filepart.get())) fStatusToFinished(filepart);
        break;
    case FilePartStatus::WriteFinished:
        fStatusToWriteFinished(filepart);
        break;
    case FilePartStatus::WriteFailed:
        filePartWriteError(filepart);
        break;
    case FilePartStatus::WaitingForDiskWrite:
        fStatusToWaitingToSave(filepart);
        break;
    case FilePartStatus::DecodeError:
        filePartDecodeError(filepart);
        break;
    case FilePartStatus::DownloadError:
        filePartMissing(filepart);
        break;
    case FilePartStatus::Queued:
        fStatusToQueued(filepart);
        break;
    case FilePartStatus::Cancelled:
        fStatusToCancelled(filepart);
        break;
    case FilePartStatus::QueuedForUpload:
        fStatusToUpQueued(filepart);
        break;
    case FilePartStatus::Uploading:
        fStatusToUploading(filepart);
        break;
    case FilePartStatus::Uploaded:
        fStatusToUploaded(filepart);
        break;
    default:
        break;
    }
    // A cancellation that arrived while a handler (or the writer) held the
    // part is carried out now.
    if (filepart->isCancelled() && filepart->status() != FilePartStatus::Cancelled)
        cancelDPFilepart(filepart);
    Q_EMIT queueItemChanged();
}

bool QueueController::isCancelledPart(const QueuePtr& filepart)
{
    if (filepart->isCancelled()) return true;
    const QueuePtr root = filepart->queue();
    return root && root->isCancelled();
}

void QueueController::fStatusToDownloading(const QueuePtr&)
{}

void QueueController::fStatusToQueued(const QueuePtr&)
{}

void QueueController::fStatusToUpQueued(const QueuePtr&)
{}

void QueueController::fStatusToDownloaded(const QueuePtr& filepart)
{
    const QueuePtr root = filepart->queue();
    // A newsgroup list is read, not written.
    if (root && root->isNewsgroupsRequest()) {
        filepart->setStatus(FilePartStatus::WriteFinished);
        return;
    }
    // A file no server had any article of leaves nothing to decode: it is
    // missing, which is no decode error, and its job goes on without it.
    if (filepart->hasOnlyMissingArticles()) {
        filepart->setStatus(FilePartStatus::DownloadError);
        return;
    }
    filepart->setStatus(FilePartStatus::WaitingForDiskWrite);
}

void QueueController::fStatusToWaitingToSave(const QueuePtr& filepart)
{
    if (!writesPending_.contains(filepart.get())) {
        writesPending_.insert(filepart.get(), filepart);
        filesInWriteQueue_.store(writesPending_.size());
    }
    if (neighbours_.addFileToQueue) neighbours_.addFileToQueue(filepart);
}

void QueueController::countWriteOutcome(const QueuePtr& filepart)
{
    if (writesPending_.remove(filepart.get())) filesInWriteQueue_.store(writesPending_.size());
}

void QueueController::fStatusToWriteFinished(const QueuePtr& filepart)
{
    countWriteOutcome(filepart);
    // Its file could not be brought to the disk since: a failed write.
    if (writtenNoLonger(filepart)) return;
    // A cancelled part was not written: it is not finished either.
    if (isCancelledPart(filepart)) return;
    filepart->setDecodedFileData({});
    resetFilepartObject(filepart);

    const QueuePtr root = filepart->queue();
    const RepairObjectPtr set = root ? root->repairObject() : nullptr;
    if (set && set->needsCRC32Check() && repairController_.get()) {
        recheckSetThen(set, false, [filepart] { filepart->setStatus(FilePartStatus::Finished); });
        return;
    }
    filepart->setStatus(FilePartStatus::Finished);
}

void QueueController::filePartWriteError(const QueuePtr& filepart)
{
    countWriteOutcome(filepart);
    stopForAFailedWrite(filepart);
}

bool QueueController::failedWriteStopsJob(const Queue& job)
{
    const qint64 status = job.status();
    return status == JobStatus::FilePartFailed || allowsJobStatusChange(status, JobStatus::FilePartFailed);
}

void QueueController::stopForAFailedWrite(const QueuePtr& filepart)
{
    const QString reason = filepart->failureReason();
    const QString name = filepart->filename();
    const QString because = reason.isEmpty() ? name : sformat(u"%@: %@", name, reason);
    const QueuePtr root = filepart->queue();
    if (root && !failedWriteStopsJob(*root)) {
        // Its set took it on (its repair, or the steps after it, run): that
        // step goes on, and the file, not written with its reason, is
        // counted and named by the job's end.
        BLOG(3, "Error writing file: %@ (%@); %@ goes on without it", name,
             reason.isEmpty() ? QStringLiteral("no reason given") : reason, root->title());
        return;
    }
    if (root) {
        // The first failure is the cause: the parts written after it meet
        // the stopped disk, and naming one of them would blame a file that
        // had nothing to do with it.
        const bool causeKnown = root->diskNotReady() && !root->failureReason().isEmpty();
        root->setDiskNotReady(true);
        if (!causeKnown) {
            root->setFailureReason(reason.isEmpty() ? QString() : because);
            // Before the code, which has no text: the comment is its reason.
            setCommentTextField(root, sformat(u"Could not write %@", because));
        }
        root->setStatus(JobStatus::FilePartFailed);
        root->setIsPaused(true);
        // Stored as it is shown: a kill before the next periodic save would
        // bring the job back running, fetching again what it had.
        afterSaveState([] {}, false);
    }
    if (reason.isEmpty())
        BLOG(3, "Error writing file: %@", name);
    else
        BLOG(3, "Error writing file: %@ (%@)", name, reason);
}

void QueueController::filePartDecodeError(const QueuePtr& filepart)
{
    countWriteOutcome(filepart);
    if (const QueuePtr root = filepart->queue()) {
        setCommentTextField(root, QCodeClass::textOf(filepart->status()));
        root->setStatus(JobStatus::FilePartFailed);
    }
    BLOG(3, "Decode error for: %@", filepart->filename());
    resetFilepartObject(filepart);
}

void QueueController::fStatusToUploading(const QueuePtr& filepart)
{
    const QString line = sformat(u"Uploading: %@", filepart->filename());
    if (const QueuePtr root = filepart->queue()) setCommentTextField(root, line);
    BLOG(1, "%@", line);
}

void QueueController::fStatusToUploaded(const QueuePtr& filepart)
{
    filepart->setCheckboxDisabled(true);
}

QueuePtr QueueController::jobOwningRepairSetOf(const QueuePtr& filepart)
{
    RepairObjectPtr set;
    if (const RepairObjectPtr entry = filepart->repairObject()) set = entry->parent();
    const QueuePtr root = filepart->queue();
    if (!set && root) set = root->repairObject();
    if (!set) return nullptr;
    const QueuePtr main = set->filepart();
    return main ? main->queue() : nullptr;
}

void QueueController::fStatusToFinished(const QueuePtr& filepart)
{
    const QueuePtr root = filepart->queue();
    // Its file could not be brought to the disk since (the set's check
    // after its write ran meanwhile): a failed write.
    if (writtenNoLonger(filepart)) return;
    // A cancelled part leaves no history record and moves no job on.
    if (!root || isCancelledPart(filepart)) return;

    if (neighbours_.addRowObject) neighbours_.addRowObject(filepart);
    leavePriorityList(filepart);

    if (root->isNewsgroupsRequest()) {
        newsgroupsRequestFinished(filepart);
        return;
    }
    if (root->isReplyPost()) {
        replyObjectFinished(filepart);
        return;
    }
    moveJobOnAfterPart(filepart);
}

void QueueController::filePartMissing(const QueuePtr& filepart)
{
    countWriteOutcome(filepart);
    const QueuePtr root = filepart->queue();
    if (!root || isCancelledPart(filepart)) return;
    // There is no file to open.
    filepart->setExecute(false);
    leavePriorityList(filepart);
    // The last file of a job with a set of its own: the set, which counted
    // the file as still to come, is decided again now that nothing more
    // comes of it (a member is rebuilt by the repair, a file outside it is
    // counted at the job's end), before the job moves on.
    const RepairObjectPtr set = root->repairObject();
    if (set && root->hasOwnRepairSet() && repairController_.get() && checkIfAllFilepartsAreWrittenFor(root)) {
        recheckSetThen(set, false, [this, filepart] { moveJobOnAfterPart(filepart); });
        return;
    }
    moveJobOnAfterPart(filepart);
}

void QueueController::leavePriorityList(const QueuePtr& filepart)
{
    const QueuePtr root = filepart->queue();
    if (!root || !filepart->isPriority()) return;
    removeFilePartFromPriorityQueue(filepart);
    // Only a downloading job is queued again: a job stopped for missing
    // articles or a failed write keeps its stop code (and its reason).
    // Nor is a job queued whose other files the connections are fetching:
    // it is downloading, and saying "Queued" until the next article is
    // handed out (seconds under a bandwidth cap) is untrue.
    if (!checkIfAllFilepartsAreDownloadedFor(root) && !hasArticlesInFlight(root))
        root->replaceStatus(JobStatus::Downloading, JobStatus::QueuedForDownload);
}

qint64 QueueController::statusOnceAllWritten(const QueuePtr& root) const
{
    if (checkIfAllFilepartsAreDownloadedFor(root)) return JobStatus::AllFilesWritten;
    if (root->hasRepairFiles() && root->repairObject() && !root->canRepair() && !root->canExtract())
        return JobStatus::NeedsMoreRepairBlocks;
    return JobStatus::PartialFinished;
}

void QueueController::moveJobOnAfterPart(const QueuePtr& filepart)
{
    const QueuePtr root = filepart->queue();
    bool movedHere = false;
    // Two writes reported before either was handled complete the job once:
    // its steps must not run twice, also when the first has moved it on
    // already (two moves into the final folder lost files). The outcomes
    // reach the main thread one after the other while every part's status
    // is already set, so the second sees all parts written too, and the job
    // moved on or its check under way. A job that waits for the user stays
    // so: a part still on its way when it stopped is written meanwhile.
    if (checkIfAllFilepartsAreWrittenFor(root) && !isPastItsDownload(root->status()) &&
        !waitsForTheUser(root)) {
        movedHere = true;
        if (statusOnceAllWritten(root) == JobStatus::AllFilesWritten) {
            // Its step checks its files itself.
            root->setStatus(JobStatus::AllFilesWritten);
            if (root->hasEmbeddedNZB()) processEmbeddedNZB(root);
        } else {
            checkThenMoveOn(root);
        }
    }
    // The set's job may be repairable now. A job that was just moved on
    // here takes that step from there, so that one step follows the other
    // instead of both running; and a job that is past its download is not
    // sent back. Nor is it moved on while a part of it is still being
    // written: the flags of its set may already be set from that part's
    // blocks, but its own report, which completes the job, is still to come.
    // (The owner has a set of its own: a damaged file the set does not name
    // holds nothing back, it is counted at the job's end.)
    const QueuePtr owner = jobOwningRepairSetOf(filepart);
    if (owner && !(movedHere && owner == root) && ownerMayStep(owner) && setTakesItOn(owner))
        checkThenMoveOn(owner);
    else if (filepart->execute())
        execute(filepart);
    filepart->setExecute(false);
}

bool QueueController::waitsForTheUser(const QueuePtr& job)
{
    // Stopped for files not as written (not for articles missing on every
    // server: such a job ends once its last file is in), or for a failed
    // write: its resume goes on as the stop's reason says.
    if (!job->isPaused()) return false;
    const qint64 status = job->status();
    return (status == JobStatus::PausedPossiblyIncomplete && !job->isMissing()) ||
           (status == JobStatus::FilePartFailed && job->diskNotReady());
}

bool QueueController::ownerMayStep(const QueuePtr& owner)
{
    // Not from PartialFinished: a job that has ended is not taken on again.
    return oneOf(owner->status(), {JobStatus::Downloading, JobStatus::SavingToDisk,
                                   JobStatus::QueuedForDownload, JobStatus::NeedsMoreRepairBlocks}) &&
           !hasPartBeingWritten(owner);
}

bool QueueController::setTakesItOn(const QueuePtr& job)
{
    return job->canRepair() || job->canExtract();
}

void QueueController::checkThenMoveOn(const QueuePtr& job)
{
    // Asked again while a check is under way (a resume, a part written
    // since): the job is checked again once that one is done, and that
    // check decides, on the job as it is then.
    if (const auto underWay = checksBeforeAMove_.find(job.get()); underWay != checksBeforeAMove_.end()) {
        *underWay = true;
        return;
    }
    checksBeforeAMove_.insert(job.get(), false);
    auto stillDue = [this, job] {
        if (!checksBeforeAMove_.take(job.get())) return true;
        checkThenMoveOn(job);
        return false;
    };
    auto moveOn = [this, job] { moveOnFromItsDownload(job); };
    if (!checkWrittenFilesThen(job, stillDue, moveOn)) {
        checksBeforeAMove_.remove(job.get());
        moveOn();
    }
}

void QueueController::moveOnFromItsDownload(const QueuePtr& job)
{
    const qint64 status = job->status();
    if (job->isCancelled() || isPastItsDownload(status) || status == JobStatus::PartialFinished) return;
    // Stopped for the user for its files meanwhile (another check found one
    // not as written, a write failed): the stop stands until the user
    // resumes it.
    if (waitsForTheUser(job)) return;
    // Its set takes it on, and it ends once that chain has run.
    if ((ownerMayStep(job) || status == JobStatus::PausedPossiblyIncomplete) && setTakesItOn(job)) {
        job->setStatus(job->canRepair() ? JobStatus::QueuedForRepair : JobStatus::PrepareJoiningFileParts);
        return;
    }
    if (!checkIfAllFilepartsAreWrittenFor(job)) return;
    const qint64 next = statusOnceAllWritten(job);
    if (next == status) return;
    job->setStatus(next);
    if (job->hasEmbeddedNZB()) processEmbeddedNZB(job);
}

// ---- Checks ----

bool QueueController::isPastItsDownload(qint64 status)
{
    return oneOf(status, {JobStatus::AllFilesWritten,
                          JobStatus::QueuedForRepair,
                          JobStatus::Repairing,
                          JobStatus::RepairFinished,
                          JobStatus::RepairNotPossible,
                          JobStatus::NotEnoughRepairBlocks,
                          JobStatus::PrepareJoiningFileParts,
                          JobStatus::ReadyToJoinFileParts,
                          JobStatus::JoiningFileParts,
                          JobStatus::JoiningFilePartsDone,
                          JobStatus::JoiningFilePartsError,
                          JobStatus::QueuedForExtraction,
                          JobStatus::Extracting,
                          JobStatus::ExtractionFinished,
                          JobStatus::ExtractingNotPossible,
                          JobStatus::CorruptFileOrWrongPassword,
                          JobStatus::WaitingForObfuscationCheck,
                          JobStatus::ObfuscationCheck,
                          JobStatus::ObfuscationCheckDone,
                          JobStatus::MovingFromTemp,
                          JobStatus::MovingFromTempDone,
                          JobStatus::CheckingForDeepExtraction,
                          JobStatus::ReadyForDeepExtraction,
                          JobStatus::DeepExtracting,
                          JobStatus::DeepExtractionDone,
                          JobStatus::DeepExtractionError,
                          JobStatus::ReversingFilenames,
                          JobStatus::CleaningUp,
                          JobStatus::MovingToFinalDestination,
                          JobStatus::Finished,
                          JobStatus::MoveFilesError,
                          JobStatus::NothingDownloaded});
}

bool QueueController::fetchesAgainAtResume(const Queue& part)
{
    const QueuePtr job = part.queue();
    return job && job->restorePoint() != RestorePoint::Finishing && part.segmentCount() > 0;
}

bool QueueController::hasEnded(qint64 status)
{
    return status == JobStatus::Finished || status == JobStatus::PartialFinished;
}

bool QueueController::fetchesWhatItLacksAt(qint64 status)
{
    return oneOf(status, {JobStatus::NotEnoughRepairBlocks, JobStatus::RepairNotPossible,
                          JobStatus::NothingDownloaded});
}

bool QueueController::checkIfAllFilepartsAreDownloadedFor(const QueuePtr& root) const
{
    const bool ignoreSamples = boolSetting("ignoreSampleFiles");
    // Asked after every finished part of a complete job: counted, as the
    // parts left to write are.
    if (const std::optional<qint64> left = root->filepartsLeftToDownload(ignoreSamples)) return *left == 0;
    for (const QueuePtr& part : root->fileparts()) {
        if (part->isDownloaded()) continue;
        if (part->ispar()) continue;
        if (part->isSampleFile() && ignoreSamples) continue;
        return false;
    }
    return true;
}

// The writer marks a part downloaded as soon as its file is on disk, then
// counts the file's recovery blocks, and reports the write only after that:
// a job completed before the report would judge its set by a count that
// misses this file (more blocks fetched for nothing, or the steps started on
// a file still being written). So a part still being written holds its job
// back as one not downloaded does (Queue::holdsBackWriting).
bool QueueController::checkIfAllFilepartsAreWrittenFor(const QueuePtr& root)
{
    // Every finished part asks: a scan of the whole job each time made a
    // job of a hundred thousand parts quadratic.
    if (const std::optional<qint64> left = root->filepartsLeftToWrite()) return *left == 0;
    const QList<QueuePtr> parts = root->fileparts();
    return std::none_of(parts.begin(), parts.end(), [](const QueuePtr& p) { return p->holdsBackWriting(); });
}

bool QueueController::checkIfFilesWereWritten(const QueuePtr& root) const
{
    bool found = false;
    const QDir folder(root->downloadUrl());
    for (const QueuePtr& part : root->fileparts()) {
        if (!part->isDownloaded()) continue;
        const QString path = folder.filePath(part->filename());
        if (FileUtils::doesFileExists(path))
            found = true;
        else
            BLOG(4, "Downloaded file not found on disk :: %@", path);
    }
    return found;
}

bool QueueController::hasUnprovableDamage(const QueuePtr& root)
{
    // With a set of its own, each member's slices are checked (and repaired)
    // by the set; a file the set does not name keeps its mark and is counted
    // at the job's end, which the set's check and repair never wait for.
    if (root->hasOwnRepairSet()) return false;
    // Without one a job cannot check any of its files. (A job restored from
    // a store that kept no count knows only that a file is incomplete.)
    return root->totalMissingArticles() > 0 || root->articlesFailedCheck() > 0 || root->isIncomplete();
}

bool QueueController::checkIfNZBOnlyContainsSampleFiles(const QueuePtr& root) const
{
    for (const QueuePtr& part : root->fileparts()) {
        if (!part->isSampleFile() && !part->ispar()) return false;
    }
    return true;
}

// ---- Free space, pause and resume ----

namespace {

bool listed(const QList<std::weak_ptr<Queue>>& jobs, const Queue& job)
{
    return std::any_of(jobs.cbegin(), jobs.cend(), [&job](const std::weak_ptr<Queue>& q) {
        return q.lock().get() == &job;
    });
}

qsizetype unlist(QList<std::weak_ptr<Queue>>& jobs, const Queue& job)
{
    return jobs.removeIf([&job](const std::weak_ptr<Queue>& q) { return q.lock().get() == &job; });
}

} // namespace

void QueueController::outOfDiskSpace(bool outOfSpace)
{
    QMutexLocker locker(&arrayLock_);
    const bool firstAnswer = !freeSpaceKnown_.exchange(true);
    if (!outOfSpace) {
        // The first answer finds room: the jobs the save state brought back
        // held for want of it go on.
        if (!noDiskSpace_.exchange(false) && !firstAnswer) return;
        const QList<std::weak_ptr<Queue>> paused = std::exchange(pausedForDiskSpace_, {});
        locker.unlock();
        resumeJobsPausedForDiskSpace(paused);
        return;
    }
    if (noDiskSpace_.exchange(true)) return;
    for (const QueuePtr& root : queueArray_) {
        // A job the user had paused stays paused when space is back.
        if (!root->isPaused() && !root->shouldPause()) pausedForDiskSpace_.append(root);
        root->setShouldPause(true);
    }
}

bool QueueController::isHeldForDiskSpace(const QueuePtr& root) const
{
    if (!root->isPaused() || root->diskNotReady() || root->pwdDectected()) return false;
    if (noDiskSpace_.load()) return true;
    // Brought back held by the save state, before the guard's first answer.
    QMutexLocker locker(&arrayLock_);
    return !freeSpaceKnown_.load() && listed(pausedForDiskSpace_, *root);
}

bool QueueController::isPausedForDiskSpace(const Queue& root) const
{
    if ((!root.isPaused() && !root.shouldPause()) || root.diskNotReady() || root.pwdDectected()) return false;
    QMutexLocker locker(&arrayLock_);
    return listed(pausedForDiskSpace_, root);
}

void QueueController::holdRestoredJobForDiskSpace(const QueuePtr& root)
{
    if (!root) return;
    QMutexLocker locker(&arrayLock_);
    // Under the lock with the guard's answer (outOfDiskSpace): one that
    // comes meanwhile finds the job listed.
    if (freeSpaceKnown_.load() && !noDiskSpace_.load()) {
        root->setIsPaused(false);
        return;
    }
    // Asked to pause as well: a step it reaches before the guard answers
    // (its hand-over sends it on to its next one) holds it there.
    root->setIsPaused(true);
    root->setShouldPause(true);
    pausedForDiskSpace_.append(root);
    restoredOnTheirWay_.append(root);
    BLOG(1, "%@ was paused for want of disk space: it goes on once there is room", root->title());
}

bool QueueController::letRestoredJobGoOnIfThereIsRoom(const QueuePtr& root, bool quietly)
{
    if (!root) return false;
    {
        QMutexLocker locker(&arrayLock_);
        if (unlist(restoredOnTheirWay_, *root) == 0 || !freeSpaceKnown_.load() || noDiskSpace_.load()) return false;
        // The user paused it meanwhile: it waits for the user.
        if (unlist(pausedForDiskSpace_, *root) == 0) return false;
    }
    if (!quietly) {
        resumeJobsPausedForDiskSpace({root});
        return true;
    }
    BLOG(1, "%@ goes on: there is room on the disk", root->title());
    letGoAtHandOver_.insert(root.get());
    root->setShouldPause(false);
    root->setIsPaused(false);
    return true;
}

void QueueController::commentHeldForDiskSpace(const QueuePtr& root)
{
    // The free-space guard lets such jobs go on by themselves once there is
    // room: nothing to click.
    setCommentTextField(root, QStringLiteral("You are almost out of disk space."));
    root->setDpStatusTextField(QStringLiteral("Out of diskspace"));
}

void QueueController::resumeJobsPausedForDiskSpace(const QList<std::weak_ptr<Queue>>& jobs)
{
    QSet<const Queue*> seen;
    for (const std::weak_ptr<Queue>& weak : jobs) {
        const QueuePtr root = weak.lock();
        if (!root || seen.contains(root.get())) continue;
        seen.insert(root.get());
        if (!queueArray().contains(root)) {
            // Restored and not yet handed over: it goes on at its hand-over
            // (letRestoredJobGoOnIfThereIsRoom), held till then.
            QMutexLocker locker(&arrayLock_);
            if (listed(restoredOnTheirWay_, *root)) pausedForDiskSpace_.append(root);
            continue;
        }
        if (root->isPaused()) {
            // Stopped for another reason meanwhile (a password, a write that
            // failed): that stop asks the user.
            if (root->pwdDectected() || root->diskNotReady()) continue;
            BLOG(1, "%@ goes on: there is room on the disk", root->title());
            resumeQueueObject(root);
        } else {
            // It never reached a step where it would stop: it goes on where
            // it is.
            root->setShouldPause(false);
        }
    }
}

void QueueController::pauseQueueObject(const QueuePtr& root)
{
    if (!root ||
        oneOf(root->status(), {JobStatus::RepairNotPossible, JobStatus::ExtractingNotPossible,
                               JobStatus::Finished, JobStatus::NotEnoughRepairBlocks, JobStatus::CleaningUp,
                               UploadStatus::Finished, UploadStatus::CleaningUp}))
        return;
    {
        // Paused by the user: it waits for the user, also once space is back.
        QMutexLocker locker(&arrayLock_);
        unlist(pausedForDiskSpace_, *root);
    }
    root->setShouldPause(true);
}

void QueueController::stopJobsAsUnreachable(const QString& reason)
{
    for (const QueuePtr& job : queueArray()) {
        const qint64 status = job->status();
        if (status != JobStatus::Downloading && status != JobStatus::QueuedForDownload) continue;
        job->setFailureReason(reason);
        job->setStatus(JobStatus::NewsServerUnreachable);
    }
}

void QueueController::resumeJobsWaitingForAServer()
{
    for (const QueuePtr& job : queueArray())
        if (isWaitingForAServer(job)) resumeQueueObject(job);
}

bool QueueController::isWaitingForAServer(const Queue& job)
{
    return job.status() == JobStatus::NewsServerUnreachable && job.isPaused() && !job.shouldPause();
}

void QueueController::shouldPauseChangedForQueueObject(const QueuePtr& root)
{
    // Elsewhere the job pauses at its next step.
    if (root->shouldPause() &&
        oneOf(root->status(), {JobStatus::Downloading, JobStatus::Repairing, JobStatus::Extracting,
                               JobStatus::NeedsMoreRepairBlocks, JobStatus::ObfuscationCheck,
                               JobStatus::QueuedForDownload, UploadStatus::Queued, UploadStatus::Uploading,
                               UploadStatus::CreatingRar, UploadStatus::CreatingPar2}))
        root->setIsPaused(true);
}

void QueueController::resumeQueueObject(const QueuePtr& root)
{
    if (!root || noDiskSpace_.load()) return;
    root->setDiskNotReady(false);
    // An upload that could not be posted stays at its error whatever the
    // resume: its row keeps saying why until the user removes it.
    if (root->status() != UploadStatus::UploadError) root->setFailureReason(QString());
    root->setPwdDectected(false);
    if (root->isPaused() || root->shouldPause()) root->setIsPaused(false);
}

void QueueController::pauseChangedForQueueObject(const QueuePtr& root)
{
    Q_EMIT queueItemChanged();
    // Let go at its hand-over, which sets its status: nothing to resume.
    if (letGoAtHandOver_.remove(root.get()) && !root->isPaused()) return;
    if (root->isPaused()) {
        if (root->diskNotReady()) {
            commentStoppedForTheDisk(root);
        } else if (root->pwdDectected()) {
            setCommentTextField(root, QStringLiteral("Archive is password protected."));
            root->setDpStatusTextField(QStringLiteral("Password protected"));
        } else if (noDiskSpace_.load()) {
            commentHeldForDiskSpace(root);
        } else {
            commentWithStatusText(root);
        }
        return;
    }
    if (noDiskSpace_.load()) return;
    root->setShouldPause(false);
    // Ended while it was paused (endPause): there is nothing to go on with.
    if (hasEnded(root->status())) return;
    resumeAtStatus(root);
}

// The status a resumed job returns to. The reasons a job stopped are kept
// in flags (missing articles, parts that failed to write), so a stop code
// that was overwritten meanwhile still resumes the right way.
void QueueController::resumeAtStatus(const QueuePtr& root)
{
    const qint64 status = root->status();
    QList<QueuePtr> unwritten;
    for (const QueuePtr& part : root->fileparts()) {
        if (part->status() == FilePartStatus::WriteFailed) unwritten.append(part);
        // The user resumed it: a part that failed is no longer kept as such.
        if (!part->failureReason().isEmpty()) part->setFailureReason(QString());
    }
    if (status == JobStatus::PausedPossiblyIncomplete && root->restorePoint() == RestorePoint::Finishing &&
        root->stepToResumeAt() != 0) {
        // Stopped in its last steps for files not as written: it goes on
        // with them as they are, at the step it stopped at.
        root->setForceDownload(true);
        const qint64 step = root->stepToResumeAt();
        root->setStepToResumeAt(0);
        root->setStatus(step);
    } else if (status == JobStatus::PausedPossiblyIncomplete ||
               (root->isMissing() && oneOf(status, {JobStatus::Downloading, JobStatus::QueuedForDownload}))) {
        root->setForceDownload(true);
        root->setIsMissing(false);
        // Its written files found not as written whose articles are kept
        // are fetched again; it goes on with the others as they are.
        QList<QueuePtr> fetchAgain;
        for (const QueuePtr& part : root->fileparts()) {
            const FileShortfall::State state = FileShortfall::stateOf(*part);
            if ((state == FileShortfall::State::ChangedOnDisk ||
                 state == FileShortfall::State::GoneFromDisk) &&
                fetchesAgainAtResume(*part) && part->reopenWrittenForDownload()) {
                part->setCheckbox(1);
                fetchAgain << part;
            }
        }
        for (const QueuePtr& part : std::as_const(fetchAgain))
            addDPFilepartToQueue(part);
        // Stopped once its files were all written (or missing on every
        // server): nothing is left to fetch, and it goes on with them as they
        // are.
        const bool written = status == JobStatus::PausedPossiblyIncomplete && !root->fileparts().isEmpty() &&
                             checkIfAllFilepartsAreWrittenFor(root);
        if (!written)
            root->setStatus(JobStatus::QueuedForDownload);
        else if (statusOnceAllWritten(root) == JobStatus::AllFilesWritten)
            root->setStatus(JobStatus::AllFilesWritten);
        else
            checkThenMoveOn(root);
    } else if (fetchesWhatItLacksAt(status) && queueWhatItLacks(root)) {
        // Queued (the job at QueuedForDownload): its end counts them.
    } else if (status == JobStatus::NoRepairFiles) {
        root->setHasRepairFiles(true);
        root->setStatus(JobStatus::QueuedForDownload);
    } else if (status == JobStatus::Downloading && hasArticlesInFlight(root)) {
        // The connections still fetch the articles they held when it was
        // paused: it is downloading, and "Queued" until those are in (for
        // seconds under a bandwidth cap) would be untrue. Its handler takes
        // the pause mark off the comment; the connections go on with it.
        root->setStatus(JobStatus::Downloading);
        startDownloading();
        wakeBackupServersOf(root);
    } else if (oneOf(status, {JobStatus::Downloading, JobStatus::NoNewsServersConfigured,
                              JobStatus::NewsServerUnreachable, JobStatus::FilePartFailed,
                              JobStatus::NewsServerAuthError, JobStatus::QueuedForDownload})) {
        root->setStatus(JobStatus::QueuedForDownload);
    } else if (status == JobStatus::Repairing) {
        root->setStatus(JobStatus::QueuedForRepair);
    } else if (status == JobStatus::Extracting) {
        root->setStatus(JobStatus::RepairFinished);
    } else if (status == JobStatus::DeepExtracting) {
        // The nested pass is run again, as it has no step of its own to
        // repeat.
        root->setStatus(JobStatus::ReadyForDeepExtraction);
    } else if (status == UploadStatus::Queued || status == UploadStatus::Uploading) {
        root->setStatus(UploadStatus::Queued);
    } else if (status == UploadStatus::CreatingRar) {
        root->setStatus(UploadStatus::ReadyToCreateRar);
    } else if (status == UploadStatus::CreatingPar2) {
        root->setStatus(UploadStatus::ReadyToCreatePar2);
    } else {
        // Its handler runs once more and repeats the step that was held.
        root->setStatus(status);
    }
    for (const QueuePtr& part : unwritten)
        part->setStatus(FilePartStatus::WaitingForDiskWrite);
}

bool QueueController::queueWhatItLacks(const QueuePtr& root)
{
    QList<QueuePtr> lacking;
    for (const QueuePtr& part : root->fileparts()) {
        if (part->checkbox() != 1 || part->isDownloaded() || part->segmentCount() == 0) continue;
        if (!oneOf(part->status(), {JobStatus::Idle, FilePartStatus::DownloadError})) continue;
        lacking << part;
    }
    bool queued = false;
    for (const QueuePtr& part : std::as_const(lacking)) {
        askToFetch(part);
        queued = queued || part->status() == FilePartStatus::Queued;
    }
    return queued;
}

void QueueController::changeProgressBarColor(const QString& key, const QueuePtr& queue)
{
    const QString dictionary = QStringLiteral("ProgressBarColorProperties");
    if (!queue || !UserDefaults::standard().dictionaryForKey(dictionary).contains(key)) return;
    const QColor color = UserDefaults::standard().colorForKey(dictionary, key);
    if (color.isValid()) queue->setColorProgressBar(color);
}

void QueueController::applicationWillTerminate()
{
    isTerminated_.store(true);
}
