#include "queue/state/SaveStateSnapshot.h"

#include "queue/QueueController.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/RepairObject.h"
#include "queue/model/StatusCodes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace {

// `pausedForDiskSpace`: the free-space stop paused the job (the program, not
// the user).
SaveStateSnapshot::Job jobValues(const Queue& job, qint64 status, bool pausedForDiskSpace)
{
    SaveStateSnapshot::Job j;
    j.upload = job.isUploadObject();
    j.qid = job.qid();
    j.title = job.title();
    j.status = status;
    j.isPaused = job.isPaused();
    j.password = job.password();
    j.bytes = job.bytes();
    j.hasRepairFiles = job.hasRepairFiles();
    j.makeNZB = job.makeNZB();
    j.uploadNZB = job.uploadNZB();
    j.isBinaryUpload = job.isBinaryUpload();
    j.totalSegments = job.totalSegments();
    j.downloadUrl = job.downloadUrl();
    j.restorePoint = j.upload ? 0 : SaveStateSnapshot::restorePointToSave(job);
    j.groups = job.groups();
    j.maxArticleSize = job.maxArticleSize();
    j.serverID = job.serverID();
    j.hasEmbeddedNZB = job.hasEmbeddedNZB();
    j.kind = job.isNZB() ? 1 : job.isWatchdog() ? 2 : 0;
    j.poster = job.poster();
    if (j.upload && !j.isBinaryUpload) j.textBody = job.textBody();
    if (j.upload) j.references = job.references();
    // An upload the free-space guard paused is no pause of the user's
    // either. Its row has no stop flags to carry the hold, and posting takes
    // no room on the download disk: it is stored running and posts on at
    // the next start.
    if (j.upload && pausedForDiskSpace) j.isPaused = false;
    if (!j.upload) {
        j.diskNotReady = job.diskNotReady() && job.isPaused();
        if (j.diskNotReady || status == JobStatus::PausedPossiblyIncomplete)
            j.stopReason = job.failureReason();
        j.forceDownload = job.forceDownload();
        if (status == JobStatus::PausedPossiblyIncomplete && j.restorePoint == RestorePoint::Finishing &&
            job.stepToResumeAt() != 0) {
            j.status = job.stepToResumeAt();
            j.stoppedBeforeItsStatus = true;
        }
        // Paused by the program, not by the user, it is not stored as the
        // user's pause: held for want of disk space, it waits at the next
        // start for the free-space guard and goes on once there is room;
        // waiting for a server, it tries the servers again.
        if (pausedForDiskSpace) {
            j.isPaused = true;
            j.heldForDiskSpace = true;
        } else if (QueueController::isWaitingForAServer(job)) {
            j.isPaused = false;
        }
        // An end is no stop: it comes back as it ended (its comment tells
        // what it lacks), never paused.
        if (QueueController::hasEnded(status)) {
            j.isPaused = false;
            j.heldForDiskSpace = false;
        }
    }
    return j;
}

// Whether a job stored at `restorePoint` and `status` comes back to its
// download, to the check at its end (AllFilesWritten) or to the steps of its
// set that the restart runs again: a part of it can still be fetched again.
// Past that (joined, finishing, a failed move, a stop that waits for the
// user) its files have gone on through its steps.
bool downloadIsAhead(qint64 restorePoint, qint64 status)
{
    return restorePoint == RestorePoint::Queued || restorePoint == RestorePoint::Downloaded ||
           restorePoint == RestorePoint::Repairing ||
           (restorePoint == RestorePoint::Error && SaveStateSnapshot::goesOnFromItsSet(status));
}

// A download's part whose write the follow of that write withdrew (its file
// could not be brought to the disk): not written, its reason given, its
// articles kept. Until the main thread takes it on (writtenNoLonger) it
// still stands at the code its write was reported with (WriteFinished, or
// Finished once its set's check ran), which a restart would take for
// written; while the main thread takes it on, its job stops and the part is
// set back (Idle, then Queued) to be fetched once the user resumes the job.
bool isWithdrawnWrite(const Queue& part, bool jobStoppedByAFailedWrite)
{
    if (part.isDownloaded() || part.failureReason().isEmpty()) return false;
    const qint64 status = part.status();
    if (status == FilePartStatus::WriteFinished || status == FilePartStatus::Finished) return true;
    return jobStoppedByAFailedWrite &&
           (status == FilePartStatus::Queued || (status == JobStatus::Idle && part.checkbox() == 1));
}

// `fetchesAgain`: a part of the job stored as one being written is fetched
// again after a restart (downloadIsAhead), or at the resume of a job that
// waits for the user with its files (PausedPossiblyIncomplete).
SaveStateSnapshot::Part partValues(const Queue& part, bool isMainPar2, bool upload,
                                   bool jobStoppedByAFailedWrite, bool fetchesAgain)
{
    SaveStateSnapshot::Part p;
    // The articles before the written mark: the writer marks a part written
    // (and records its file) before it lets its articles go, so a part found
    // without its articles is found written.
    p.segments = part.segments();
    p.fid = part.fid();
    p.filename = part.filename();
    p.fileUrl = part.fileUrl();
    p.status = part.status();
    // Written but not yet reported so (still "Writing"): stored as written.
    if (!upload && part.isDownloaded() && p.status == FilePartStatus::Writing) p.status = FilePartStatus::Finished;
    // Stored as a failed write, whatever code it stands at: restored
    // unwritten and fetched again (once the user resumes the job its failure
    // stopped), it keeps its failure until then.
    if (!upload && isWithdrawnWrite(part, jobStoppedByAFailedWrite)) p.status = FilePartStatus::WriteFailed;
    // A written file read to take it back as written comes back as it was
    // before it was ticked: deselected.
    p.checkbox = part.checkbox() == Queue::kCheckboxDeciding ? 0 : part.checkbox();
    p.totalSegments = part.totalSegments();
    p.bytes = part.bytes();
    p.ispar = part.ispar();
    // The main file of the job's recovery set is marked, so that a restore
    // reads that set back.
    p.ismainpar = part.ismainpar() || (p.ispar && isMainPar2);
    p.isSampleFile = part.isSampleFile();
    if (!upload) {
        if ((part.isDownloaded() || part.isDeselectedWrittenFile()) && part.isIncomplete()) {
            const qint64 missing = part.totalMissingArticles();
            p.articlesMissing = missing > 0 ? missing : SaveStateSnapshot::kIncompleteCountUnknown;
        }
        p.articlesFailedCheck = part.articlesFailedCheck();
        p.failureReason = part.isDownloaded() ? part.notAsWritten() : part.failureReason();
        // Deselected once written: the digest of what was written, by which
        // its file is taken back as written when it is ticked again.
        if (part.isDeselectedWrittenFile() && !p.ispar) p.md5 = part.md5();
        if (part.isDownloaded()) {
            // Read after the articles: the follow of the write lets them go
            // only as it confirms the write, in one step.
            const bool unconfirmed = part.writeUnconfirmed();
            if (!p.ispar) p.md5 = part.md5();
            // Written, but not yet synced or digested: a power cut may have
            // cut it short, and nothing would tell after a restart that the
            // file is what was written. Stored as a part being written, it
            // is fetched again from its first article.
            if (unconfirmed && !p.segments.isEmpty() && fetchesAgain) {
                p.status = FilePartStatus::WaitingForDiskWrite;
                p.checkbox = 1;
                p.md5.clear();
                p.articlesMissing = 0;
                p.articlesFailedCheck = 0;
                p.failureReason.clear();
            }
        }
    }
    return p;
}

} // namespace

namespace {

// What a save does with a job: stores it, lets its NZB file go with it (a
// job that is not kept), or leaves it and its file for a later save.
enum class Fate { stored, gone, waits };

// The job's entry when it is stored. Its parts are copied a slice at a time
// under `lock` (when given), the queue's `arrayLock`; `queue`, when given,
// tells which jobs it paused for want of disk space.
Fate copyJob(const Queue& job, const QueueController* queue, QRecursiveMutex* lock,
             SaveStateSnapshot::Entry& entry)
{
    static const QList<qint64> keptUploads = QCodeClass::upQueueSaveStateArray();
    // Not yet resumed by the user: its unwritten parts are stored as such,
    // however often it is restored.
    bool stopped = false;
    {
        QMutexLocker locker(lock);
        // Nothing of a job that is not kept is to come back: its file may go.
        if (job.isCancelled() || job.restorePoint() == RestorePoint::Finished) return Fate::gone;
        qint64 status = job.status();
        const bool upload = job.isUploadObject();
        if (upload) {
            if (!keptUploads.contains(status)) return Fate::waits;
            // Uploaded, or cleaning up after it: what is left to do after a
            // restart is what follows the end of the upload.
            if (status == UploadStatus::Uploaded || status == UploadStatus::CleaningUp)
                status = UploadStatus::Finished;
        }
        if (job.isNewsgroupsRequest()) return Fate::waits;
        entry.job = jobValues(job, status, queue && queue->isPausedForDiskSpace(job));
        if (upload && SaveStateSnapshot::uploadEndsAtJobRow(status)) return Fate::stored;
        stopped = job.diskNotReady() && SaveStateSnapshot::isStoppedByAFailedWrite(job);
    }
    const RepairObjectPtr repair = job.repairObject();
    const QueuePtr mainPar2 = repair ? repair->filepart() : nullptr;
    const QList<QueuePtr> parts = job.fileparts();
    const bool downloadAhead = downloadIsAhead(entry.job.restorePoint, entry.job.status);
    const bool fetchesAgain = downloadAhead || entry.job.status == JobStatus::PausedPossiblyIncomplete;
    entry.parts.reserve(parts.size());
    for (qsizetype first = 0; first < parts.size(); first += SaveStateSnapshot::kPartsPerSlice) {
        // The lock favours no one: taken again at once, it would be this
        // thread's again before a thread it woke (the main thread, a
        // connection) is running, slice after slice, and that thread would
        // wait for the whole copy. A moment without it lets such a thread in.
        if (lock && first > 0) QThread::usleep(SaveStateSnapshot::kPauseBetweenSlicesUs);
        QMutexLocker locker(lock);
        const qsizetype end = std::min(parts.size(), first + SaveStateSnapshot::kPartsPerSlice);
        for (qsizetype i = first; i < end; ++i)
            entry.parts.append(
                partValues(*parts[i], parts[i] == mainPar2, entry.job.upload, stopped, fetchesAgain));
    }
    // Stopped at an error of its set's steps with a file to fetch again: it
    // comes back to the end of its download, which it passes once more.
    if (entry.job.restorePoint == RestorePoint::Error && downloadAhead &&
        std::any_of(entry.parts.cbegin(), entry.parts.cend(), [](const SaveStateSnapshot::Part& p) {
            return p.status == FilePartStatus::WaitingForDiskWrite;
        }))
        entry.job.restorePoint = RestorePoint::Downloaded;
    return Fate::stored;
}

} // namespace

SaveStateSnapshot SaveStateSnapshot::take(QueueController& queue)
{
    QList<QueuePtr> jobs;
    QList<NZBFileDeletions::Entry> waiting;
    QList<bool> importing;
    {
        // The jobs, the files waiting with them and which imports are under
        // way, all at one moment: a file is added to the waiting ones before
        // its job's import ends, so a job found imported has its file there.
        QMutexLocker locker(&queue.arrayLock());
        jobs = queue.queueArray();
        waiting = queue.nzbFileDeletions().entries();
        importing.reserve(jobs.size());
        for (const QueuePtr& job : std::as_const(jobs))
            importing.append(job && job->isImporting());
    }
    return takeFrom(jobs, importing, waiting, &queue);
}

SaveStateSnapshot SaveStateSnapshot::take(const QList<QueuePtr>& jobs,
                                          const QList<NZBFileDeletions::Entry>& waiting)
{
    QList<bool> importing;
    importing.reserve(jobs.size());
    for (const QueuePtr& job : jobs)
        importing.append(job && job->isImporting());
    return takeFrom(jobs, importing, waiting, nullptr);
}

SaveStateSnapshot SaveStateSnapshot::takeFrom(const QList<QueuePtr>& jobs, const QList<bool>& importing,
                                              const QList<NZBFileDeletions::Entry>& waiting,
                                              const QueueController* queue)
{
    QRecursiveMutex* handoutLock = queue ? &queue->arrayLock() : nullptr;
    SaveStateSnapshot snapshot;
    snapshot.entries_.reserve(jobs.size());
    QHash<QString, QList<NZBFileDeletions::Entry>> waitingFor;
    for (const NZBFileDeletions::Entry& file : waiting)
        waitingFor[file.qid].append(file);
    for (qsizetype j = 0; j < jobs.size(); ++j) {
        const QueuePtr& job = jobs[j];
        const QList<NZBFileDeletions::Entry> files =
            job && !waitingFor.isEmpty() ? waitingFor.take(job->qid()) : QList<NZBFileDeletions::Entry>();
        if (!job) {
            snapshot.letGo(files);
            continue;
        }
        // Stored once its import is whole, never before: a job stored
        // without the parts it was still being given could never move. Its
        // NZB file waits for a later save.
        if (importing[j]) continue;
        Entry entry;
        Fate fate = Fate::waits;
        QElapsedTimer wholeCopies;
        for (int attempt = 1;; ++attempt) {
            entry = Entry();
            const bool whole = attempt >= kAttemptsPerJob;
            if (whole && !wholeCopies.isValid()) wholeCopies.start();
            if (whole && wholeCopies.hasExpired(kWholeCopiesForMs)) {
                QMutexLocker locker(handoutLock);
                fate = copyJob(*job, queue, nullptr, entry);
                break;
            }
            const quint64 steps = job->stepCount();
            // A whole copy thrown away is followed by a wait at least as long:
            // the connections and the main thread have the lock at least half
            // of the time however often the job steps on.
            qint64 heldMs = 0;
            if (!job->isInStep()) {
                if (whole) {
                    QMutexLocker locker(handoutLock);
                    QElapsedTimer held;
                    held.start();
                    fate = copyJob(*job, queue, nullptr, entry);
                    heldMs = held.elapsed();
                } else {
                    fate = copyJob(*job, queue, handoutLock, entry);
                }
                if (job->stepCount() == steps) break;
            }
            ++snapshot.retakes_;
            // The step is the main thread's: give it the time to end.
            QThread::msleep(whole ? std::max<unsigned long>(1, heldMs) : 1u << (attempt - 1));
        }
        if (fate == Fate::waits) continue;
        if (fate == Fate::gone) {
            snapshot.letGo(files);
            continue;
        }
        snapshot.nzbFilesToDelete_ += files;
        if (!files.isEmpty()) {
            entry.job.nzbFileToDelete = files.constFirst().path;
            entry.job.nzbFileForced = files.constFirst().forced;
        }
        snapshot.entries_.append(std::move(entry));
    }
    // The files of jobs that have left the queue.
    for (const QList<NZBFileDeletions::Entry>& files : std::as_const(waitingFor))
        snapshot.letGo(files);
    return snapshot;
}

void SaveStateSnapshot::letGo(const QList<NZBFileDeletions::Entry>& files)
{
    nzbFilesToDelete_ += files;
    nzbFilesOfJobsNotKept_ += files;
}

bool SaveStateSnapshot::uploadEndsAtJobRow(qint64 status)
{
    static const QList<qint64> codes{UploadStatus::Finished,         UploadStatus::NoServersAvailable,
                                     UploadStatus::RarCreationError, UploadStatus::Par2CreationError,
                                     UploadStatus::EncodingError,    UploadStatus::NZBCreationError,
                                     UploadStatus::PostingDenied};
    return codes.contains(status);
}

qint64 SaveStateSnapshot::storedUploadArticleStatus(qint64 status)
{
    return status == ArticleStatus::Uploaded || status == ArticleStatus::Uploading ? status
                                                                                   : ArticleStatus::Queued;
}

qsizetype SaveStateSnapshot::rowCount() const
{
    qsizetype rows = 0;
    for (const Entry& e : entries_) {
        rows += 1 + e.parts.size();
        for (const Part& p : e.parts)
            rows += p.segments.size();
    }
    return rows;
}

qint64 SaveStateSnapshot::restorePointToSave(const Queue& job)
{
    return restorePointFor(job.status(), job.restorePoint());
}

qint64 SaveStateSnapshot::restorePointFor(qint64 status, qint64 point)
{
    // Whatever step the job came from (a restart sets its point back): one
    // past its move is not moved again, one whose move failed stays so.
    if (status == JobStatus::Finished) return RestorePoint::Finished;
    if (status == JobStatus::MoveFilesError) return RestorePoint::Error;
    // Ended without its chain (a file of it no server had, and no set to
    // take it on): it comes back at its end, which a restart does not undo.
    // At the end of its chain it is not kept, as a finished job is not.
    if (status == JobStatus::PartialFinished)
        return point == RestorePoint::Finished ? RestorePoint::Finished : RestorePoint::Error;
    if (point == RestorePoint::Queued && QueueController::isPastItsDownload(status))
        point = RestorePoint::Downloaded;
    if (point != RestorePoint::Downloaded && point != RestorePoint::Repairing && point != RestorePoint::Joined)
        return point;
    switch (status) {
    // From the move out of the temporary folder (which deletes the
    // extracted archives first) to the move after download.
    case JobStatus::MovingFromTemp:
    case JobStatus::MovingFromTempDone:
    case JobStatus::CheckingForDeepExtraction:
    case JobStatus::ReadyForDeepExtraction:
    case JobStatus::DeepExtracting:
    case JobStatus::DeepExtractionDone:
    case JobStatus::DeepExtractionError:
    case JobStatus::ReversingFilenames:
    case JobStatus::CleaningUp:
    case JobStatus::MovingToFinalDestination:
        return RestorePoint::Finishing;
    default:
        return point;
    }
}

bool SaveStateSnapshot::isStoppedByAFailedWrite(const Queue& job)
{
    return !job.isUploadObject() && job.isPaused() && job.status() == JobStatus::FilePartFailed;
}

bool SaveStateSnapshot::goesOnFromItsSet(qint64 status)
{
    switch (status) {
    case JobStatus::AllFilesWritten:
    case JobStatus::NeedsMoreRepairBlocks:
    case JobStatus::RepairNotPossible:
    case JobStatus::ExtractingNotPossible:
    case JobStatus::NotEnoughRepairBlocks:
    case JobStatus::JoiningFilePartsError:
        return true;
    default:
        return false;
    }
}
