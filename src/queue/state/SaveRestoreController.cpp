#include "queue/state/SaveRestoreController.h"

#include "core/DialogBoxes.h"
#include "core/FileUtils.h"
#include "core/Logger.h"
#include "core/TestGate.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/WatchFolderController.h"
#include "queue/files/FODController.h"
#include "queue/files/FileShortfall.h"
#include "queue/files/FinalFolderMove.h"
#include "queue/files/SetAsideFiles.h"
#include "queue/model/PostProcessingFiles.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/RepairBookkeepingInterface.h"
#include "queue/model/RepairObject.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/RestoredJobStart.h"
#include "queue/state/SaveStateSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <utility>

namespace {

using C = DBSaveRestore;

qint64 integerAt(const QStringList& row, int column)
{
    return row[column].toLongLong();
}
double doubleAt(const QStringList& row, int column)
{
    return row[column].toDouble();
}
// YES for any non-zero number.
bool boolAt(const QStringList& row, int column)
{
    return row[column].toDouble() != 0.0;
}

// The articles missing in the written file of `part` as its row keeps them,
// on the part alone: its count (0 for none, less than 0 when the file lacks
// articles whose number is not known).
qint64 restoreArticlesMissingIn(const QStringList& row, const QueuePtr& part)
{
    const qint64 missing = integerAt(row, C::ColMaxsize);
    if (missing != 0) {
        part->setIsIncomplete(true);
        // How many of how many: the file's articles are not fetched again.
        part->setTotalSegments(integerAt(row, C::ColTotsegments));
    }
    if (missing > 0) part->setTotalMissingArticles(missing);
    return missing;
}

// Whether a stored job status is one the scheduler knows: every job code
// has a text but the few that never show.
bool isKnownJobStatus(qint64 status)
{
    if (status < 0 || status >= UploadStatus::AddingToQueue) return false;
    return QCodeClass::code2Text(status).has_value() || status == JobStatus::NeedsMoreRepairBlocks ||
           status == JobStatus::NZBParsed || status == JobStatus::FilePartFailed;
}

// A PAR2 file of an NZB job that is neither written nor has articles (its
// main file, lost from the disk and chosen again) cannot be fetched: it is
// left out, which costs the job nothing, as other PAR2 files can stand in
// for it. A search-service job fetches its article lists again.
void unselectPar2FilesWithoutArticles(const QueuePtr& job)
{
    if (!job->isNZB()) return;
    const QList<QueuePtr> parts = job->fileparts();
    for (const QueuePtr& part : parts) {
        if (!part->ispar() || part->isDownloaded() || part->segmentCount() > 0) continue;
        part->setCheckbox(0);
        part->setStatus(JobStatus::Idle);
    }
}

// Any other file of an NZB job that is asked for and neither written nor has
// articles (a store left so by a build that queued a written file again
// without them) cannot be fetched: the job comes back with the rest of its
// files, and that one counts as a file not fetched, as one no server had;
// whatever file of its name is on the disk stays as it is. A file the user
// deselected is not asked for: it comes back deselected.
void countFilesWithoutArticlesAsNotFetched(const QueuePtr& job)
{
    if (!job->isNZB()) return;
    const QList<QueuePtr> parts = job->fileparts();
    for (const QueuePtr& part : parts) {
        if (part->ispar() || part->isDownloaded() || part->segmentCount() > 0 || part->checkbox() != 1)
            continue;
        BLOG(4, "Restored without the articles of its file %@, which is counted as not fetched :: %@",
             part->filename(), job->title());
        part->setStatus(FilePartStatus::DownloadError);
    }
}

QSet<QString> qidsInQueue(QueueController* queueController)
{
    QSet<QString> qids;
    if (!queueController) return qids;
    const QList<QueuePtr> jobs = queueController->queueArray();
    for (const QueuePtr& job : jobs)
        qids.insert(job->qid());
    return qids;
}

// What a job keeps outside the queue under its identifier: the files it
// set aside, the record of its move to the final folder.
struct KeptForAJob
{
    QString qid;
    QString removal; // the log line of its removal
    std::function<void()> remove;
};

QList<KeptForAJob> keptForJobs()
{
    QList<KeptForAJob> kept;
    for (const QString& folder : SetAsideFiles::foldersInDownloadFolder())
        kept.append({SetAsideFiles::qidOf(folder),
                     sformat(u"Deleting what a job no longer queued set aside :: %@", folder),
                     [folder] { SetAsideFiles::removeAll(folder); }});
    for (const QString& qid : FinalFolderMove::recordedJobs())
        kept.append({qid, sformat(u"Forgetting the final folder of a job no longer queued :: %@", qid),
                     [qid] { FinalFolderMove::forget(qid); }});
    return kept;
}

// What among `kept` is kept for a job that is none of `qids`.
QList<KeptForAJob> keptForJobsNotIn(const QList<KeptForAJob>& kept, const QSet<QString>& qids)
{
    QList<KeptForAJob> out;
    for (const KeptForAJob& k : kept) {
        if (!qids.contains(k.qid)) out.append(k);
    }
    return out;
}

double secondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Runs `start` on the main thread a slice at a time, waiting for each (at
// once when already there, where nothing could run between slices). A
// cancel stops only a start that has not begun: one that has is run whole,
// as the scheduler holds its job. False when a slice could not be run: the
// main thread's event loop has ended.
bool startOnMain(RestoredJobStart& start, const std::atomic<bool>& cancelled)
{
    if (Dispatch::isMainThread()) {
        if (!cancelled.load()) start.runAll();
        return true;
    }
    bool begun = false;
    for (;;) {
        bool ran = false;
        bool more = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                ran = true;
                if (!begun && cancelled.load()) return;
                begun = true;
                more = start.runSlice();
            },
            Qt::BlockingQueuedConnection);
        if (!ran) return false;
        if (!more) return true;
    }
}

// Pool thread, before the hand-over: the job's files made ready for the
// step it goes on at, and its PAR2 set read back where it is checked again.
// `storedPoint`: the restore point the job was stored at (its start may
// have queued it since, a file to fetch again, which moves the job's own).
void prepareFilesOfRestoredJob(const QueuePtr& job, qint64 storedPoint, RepairBookkeepingInterface* repair)
{
    switch (storedPoint) {
    case RestorePoint::Joined:
        // A power cut undid the save that let its archives go.
        SetAsideFiles::putBack(*job);
        // Stopped between the join and the deletion of its pieces.
        PostProcessingFiles::removeLeftoverPieces(job);
        return;
    case RestorePoint::Downloaded:
    case RestorePoint::Repairing:
        SetAsideFiles::putBack(*job);
        // A repair cut short left its half-written output where the
        // downloaded file was: the check must see the download.
        PostProcessingFiles::undoInterruptedRepair(job);
        break;
    case RestorePoint::Finishing:
        return;
    default:
        break;
    }
    if (!repair) return;
    const QList<QueuePtr> jobParts = job->fileparts();
    for (const QueuePtr& part : jobParts) {
        if (part->ismainpar() && part->isDownloaded())
            repair->restoreAndAnalysePar2FilePart(part, SaveStateSnapshot::goesOnFromItsSet(job->status()));
    }
}

// The status a restored download job is handed over at. One that comes
// back queued with nothing left to fetch (every part it asks for written)
// goes on as after its last written part; one at AllFilesWritten goes
// through that step, which checks the files on disk (one the set does not
// name may have changed while the program was stopped) before it goes on
// to the set's repair or join; one at another code whose set the check
// found complete goes on to its repair (canRepair) or its join
// (canExtract); one stopped for want of blocks that the check counted goes
// back to the step that fetches them, which queues the volumes that bring
// them or, with too few left, stops it again with its reason (as when a
// job learns of them while it runs).
qint64 statusToHandOverAt(const QueuePtr& job, const QueueController& queueController)
{
    qint64 status = job->status();
    const bool nothingToFetch = status == JobStatus::QueuedForDownload && job->filelistReceived() &&
                                job->segmentsReceived() &&
                                queueController.checkIfAllFilepartsAreWrittenFor(job);
    if (nothingToFetch)
        status = queueController.statusOnceAllWritten(job);
    else if (!SaveStateSnapshot::goesOnFromItsSet(status))
        return status;
    if (status == JobStatus::AllFilesWritten) return status;
    if (job->canRepair()) return JobStatus::QueuedForRepair;
    if (job->canExtract()) return JobStatus::PrepareJoiningFileParts;
    if (status == JobStatus::NotEnoughRepairBlocks && job->blocksRequired() >= 1)
        return JobStatus::NeedsMoreRepairBlocks;
    return status;
}

// Pool thread, once its set is read back: a job the hand-over may send on
// from its download (to its set's repair or join, to the fetch of more
// blocks or to its end: goesOnFromItsSet, or queued with nothing left to
// fetch), and one that goes on in its last steps, passes the check of its
// written files on the way, as at the end of a download. A job at
// AllFilesWritten is checked by that step.
QList<RepairBookkeepingInterface::WrittenFile> checkFilesOfRestoredJob(const QueuePtr& job,
                                                                       RepairBookkeepingInterface* repair)
{
    const qint64 status = job->status();
    if (!repair || job->isUploadObject() || status == JobStatus::AllFilesWritten) return {};
    const bool nothingToFetch =
        status == JobStatus::QueuedForDownload && QueueController::checkIfAllFilepartsAreWrittenFor(job);
    const bool lastSteps = job->restorePoint() == RestorePoint::Finishing;
    if (!nothingToFetch && !lastSteps && !SaveStateSnapshot::goesOnFromItsSet(status)) return {};
    if (lastSteps) {
        // Without its download folder (gone, or on a disk not mounted) its
        // move says what is where, and stays failed until the user sees to
        // it: no file of it is taken for gone one by one.
        if (!QFileInfo(job->downloadUrl()).isDir()) return {};
        // Stopped after its step set files aside and before the save that
        // says so: those are the job's own to take away, not gone.
        const QString setAside = SetAsideFiles::folderFor(*job);
        QStringList paths;
        for (const QString& name : QDir(setAside).entryList(QDir::Files | QDir::Hidden | QDir::System))
            paths << QDir(job->downloadUrl()).filePath(name);
        FileShortfall::markHandedOn(*job, paths);
        // Stopped after its names written backwards were put right and
        // before a save had the new names: each file goes by its new name.
        const QDir folder(job->downloadUrl());
        for (const QueuePtr& part : job->fileparts()) {
            const QString name = part->filename();
            const QString reversed = FileUtils::reversedFilename(name);
            if (!part->isDownloaded() || reversed == name || QFileInfo::exists(folder.filePath(name)) ||
                !QFileInfo::exists(folder.filePath(reversed)))
                continue;
            part->setFilename(reversed);
        }
    }
    return repair->checkFilesChangedOnDisk(job);
}

// The hand-over moves the job on from its download, or on in its last
// steps: its written files are checked on the way (checkFilesOfRestoredJob).
bool movesOnAtHandOver(const Queue& job, qint64 status)
{
    if (job.restorePoint() == RestorePoint::Finishing) return status != JobStatus::PausedPossiblyIncomplete;
    return status == JobStatus::QueuedForRepair || status == JobStatus::PrepareJoiningFileParts ||
           status == JobStatus::PartialFinished || status == JobStatus::NeedsMoreRepairBlocks;
}

// Main thread: the job joins the queue with the state the analysis found,
// and the scheduler is told of it once: its status is set once, and its
// pause flag again only where it is paused. Set again on a running job the
// flag is a resume, which sets the status once more and runs the job's step
// a second time, a move of its files included.
//
// `assignmentsAtStart`: the job's status assignments when its start step
// began. A job whose status was set since then was queued by its parts in
// that step, and the scheduler has heard each change since: under load its
// download can end, and the job reach its move, before this runs. It is
// left to its steps. Nothing else moves a job before its hand-over: one
// that nobody follows yet does not move itself (Queue, blocksRequired).
// `pausedAtStart`: whether it was paused then. One resumed since (the user
// sees it in the queue before its hand-over) goes on from the code it was
// restored at once the scheduler hears the resume: set again, that code
// (a stop) would have its step pause the job once more.
void handOverRestoredJob(const QueuePtr& job, QueueController* queueController, quint32 assignmentsAtStart,
                         bool pausedAtStart,
                         const QList<RepairBookkeepingInterface::WrittenFile>& writtenFiles)
{
    if (!queueController) return;
    // Past the step that set files aside (the others put them back): what
    // a stop before the deletion left goes once this state is on the disk.
    if (const QString setAside = SetAsideFiles::folderFor(*job);
        !setAside.isEmpty() && QFileInfo(setAside).isDir())
        queueController->afterStoreSynced([setAside] { SetAsideFiles::removeAll(setAside); });
    if (job->isUploadObject()) {
        queueController->addRestoredUploadQueueObjectToQueueArray(job);
    } else {
        queueController->addNZBRootObjectToQueue(job);
    }
    if (job->statusAssignments() != assignmentsAtStart) return;
    const qint64 status = job->isUploadObject() ? job->status() : statusToHandOverAt(job, *queueController);
    if (pausedAtStart && !job->isPaused() && !job->isUploadObject() && status == job->status() &&
        !movesOnAtHandOver(*job, status))
        return;
    // On from its download, or on in its last steps, only with its written
    // files as they were written; else it stops for the user, as at the end
    // of its download, and in its last steps goes on at the step it stopped
    // at once the user resumes it.
    if (!job->isUploadObject() && movesOnAtHandOver(*job, status)) {
        const bool lastSteps = job->restorePoint() == RestorePoint::Finishing;
        if (lastSteps) job->setStepToResumeAt(status);
        if (queueController->stopForFilesNotAsWritten(job, writtenFiles)) return;
        if (lastSteps) job->setStepToResumeAt(0);
    }
    job->setStatus(status);
    if (job->isPaused()) job->setIsPaused(true);
}

// The NZB file stored with a job row, and how it is to go: forced (to the
// Trash) for the watch folder's, by the settings for any other. A row of a
// build that did not say how counts as forced only for a file in the watch
// folder as it is set now; any other file goes by the settings, so that one
// the user opened, with "enableDeleteNZB" off, is never touched.
NZBFileDeletions::Entry storedNZBFile(const QStringList& row, const QString& qid)
{
    const QString path = row[C::ColServerid];
    const QString how = row[C::ColIsmainpar];
    const bool forced =
        how.isEmpty() ? WatchFolderController::isInWatchedFolder(path) : how.toLongLong() != 0;
    return {qid, path, forced};
}

// Main thread: the job is back, so the NZB file it was imported from, which
// the program was about to delete when it stopped, goes now by the rule it
// was registered with; the watch folder, which waits for the restore, must
// not import it again.
void deleteNZBFileOfRestoredJob(const NZBFileDeletions::Entry& nzbFile, QueueController* queueController)
{
    if (nzbFile.path.isEmpty() || FileUtils::deleteNZBFile(nzbFile.path, nzbFile.forced) || !queueController)
        return;
    queueController->nzbFileDeletions().add(nzbFile);
}

} // namespace

SaveRestoreController::SaveRestoreController() = default;
SaveRestoreController::~SaveRestoreController() = default;

QueueController* SaveRestoreController::queueController() const
{
    return queueController_;
}

RepairBookkeepingInterface* SaveRestoreController::repairController() const
{
    return repairController_.get();
}

void SaveRestoreController::setQueueController(QueueController* controller)
{
    queueController_ = controller;
}

void SaveRestoreController::setRepairController(RepairBookkeepingInterface* controller)
{
    repairController_.reset(controller);
}

void SaveRestoreController::cancelLoading()
{
    BLOG(1, "Restoring SaveState has been cancelled by the user.");
    cancelled_->store(true);
}

void SaveRestoreController::whenRestored(std::function<void()> fn)
{
    whenHandedOver(restoring_, std::move(fn));
}

void SaveRestoreController::whenHandedOver(const std::shared_ptr<Restoring>& restoring,
                                           std::function<void()> fn)
{
    if (!fn) return;
    if (restoring->pending.load() == 0)
        fn();
    else
        restoring->waiting.append(std::move(fn));
}

// ---- save ----

qint64 SaveRestoreController::finishingStatusToResumeAt(qint64 savedStatus)
{
    switch (savedStatus) {
    case JobStatus::MovingFromTemp:
    case JobStatus::ReversingFilenames:
    case JobStatus::CleaningUp:
    case JobStatus::MovingToFinalDestination:
        return savedStatus;
    default:
        // MovingFromTempDone, and a nested extraction under way or ended:
        // look for nested archives again.
        return JobStatus::CheckingForDeepExtraction;
    }
}

namespace {

// Held from a save's snapshot to the end of its write, and by a change
// written between saves: such a change never lands before a save whose
// snapshot came before it, which would write the old value over it.
QMutex& storeLock()
{
    static QMutex lock;
    return lock;
}

// The saved queue that the start of this run found but could not read (see
// keepUnreadQueue), under storeLock(): nothing is written into that file
// until the next start reads it.
struct UnreadQueue
{
    QString path;
    bool refusalLogged = false;
};

UnreadQueue& unreadQueue()
{
    static UnreadQueue unread;
    return unread;
}

// Under storeLock().
bool isKeptUnread(const QString& path)
{
    return !path.isEmpty() && unreadQueue().path == path;
}

} // namespace

bool SaveRestoreController::storeJobFolder(const QString& qid, const QString& folder)
{
    QMutexLocker locker(&storeLock());
    if (!DBSaveRestore::exists() || isKeptUnread(DBSaveRestore::filePath())) return true;
    DBSaveRestore db;
    return db.storeJobFolder(qid, folder);
}

bool SaveRestoreController::saveQueue(const std::function<void(DBStore::Commit)>& beforeWriting,
                                      DBStore::Commit commit)
{
    QMutexLocker storing(&storeLock());
    QueueController* qc = queueController_;
    if (isKeptUnread(DBSaveRestore::filePath())) {
        // The stores kept beside the queue go on being saved, as a quit
        // saves them: a kill loses no more of them than a quit.
        if (beforeWriting) beforeWriting(commit);
        // Logged once: the user was told at the start.
        if (!std::exchange(unreadQueue().refusalLogged, true))
            BLOG(3,
                 "The saved queue could not be read at the start and is kept as it is: the queue of this run "
                 "is not saved :: %@",
                 unreadQueue().path);
        // No save of this run will hold a job: the NZB file of a job that
        // has ended (or left the queue) goes now, as a stored save that no
        // longer holds the job would let it go; kept, the next start would
        // import it and download the job again. The file of a job a save
        // would store stays, for the next start to import.
        if (qc && !qc->nzbFileDeletions().entries().isEmpty())
            qc->nzbFileDeletions().deleteFiles(SaveStateSnapshot::take(*qc).nzbFilesOfJobsNotKept());
        return false;
    }
    startTime_.start();
    BLOG(0, "Writing SaveState.");
    SaveStateSnapshot snapshot;
    if (qc) snapshot = SaveStateSnapshot::take(*qc);
    if (beforeWriting) beforeWriting(commit);
    DBSaveRestore db;
    const bool stored = db.saveQueue(snapshot, commit);
    BLOG(0, " * SaveState written in: %.02f seconds.", secondsSince(startTime_));
    // Files go only once the save that holds their jobs is on the disk.
    // One that could not go (the Trash failed) is tried again with the next
    // save, and stays in the save state meanwhile.
    if (stored && qc && commit != DBStore::Commit::Committed)
        qc->nzbFileDeletions().deleteFiles(snapshot.nzbFilesToDelete());
    return stored;
}

void SaveRestoreController::checkpointStore(qint64 minLogBytes)
{
    DBSaveRestore().checkpoint(minLogBytes);
}

bool SaveRestoreController::syncStore()
{
    return DBSaveRestore().sync();
}

// ---- load ----

void SaveRestoreController::loadQueue()
{
    startTime_.start();
    BLOG(0, "Loading previous SaveState.");
    {
        QMutexLocker locker(&storeLock());
        unreadQueue() = {};
    }
    // Each row is rebuilt as it is read: a queue of a hundred thousand files
    // held as text besides would double what the start needs.
    Rebuild rebuild;
    bool anyRow = false;
    DBSaveRestore store;
    const bool read = store.loadQueue([this, &rebuild, &anyRow](const QStringList& row) {
        anyRow = true;
        return rebuildRow(rebuild, row);
    });
    if (!read && !store.readFailure().isEmpty()) {
        // What was rebuilt before the failure is not started: the whole queue
        // comes back at the next start that reads it.
        keepUnreadQueue(store);
        return;
    }
    if (anyRow) {
        BLOG(0, " * SaveState loaded from database in: %.02f seconds.", secondsSince(startTime_));
        startTime_.start();
        startRebuiltJobs(rebuild);
        BLOG(0, " * SaveState processing took: %.02f seconds.", secondsSince(startTime_));
    }
    removeWhatJobsGoneLeft();
}

// The saved queue is there but could not be read (an I/O error, a full disk,
// a companion file of its log that cannot be made): a save of this run would
// replace every job in it with the few of this run, once the disk takes
// writes again. It is kept as it is instead, for the next start to read, and
// the user is told so, and that this run's queue will not be kept.
void SaveRestoreController::keepUnreadQueue(const DBSaveRestore& store)
{
    const QString path = store.databasePath();
    {
        QMutexLocker locker(&storeLock());
        unreadQueue() = {path, false};
    }
    store.tellReadFailure(
        QStringLiteral("It is kept as it is, and its jobs are read again at the next start. "
                       "Changes to the download queue will not be kept after the program ends."));
}

// A job that left the queue (removed, or finished with that saved) while
// what it had set aside still waited for its deletion leaves its set-aside
// folder for good when the program is killed then: no job puts it back; so
// with the record of its move to the final folder. They go once a save of
// the restored queue is on the disk (until then a start from the store read
// here could bring the job back, with those files as their only copy), and
// never while a job of its identifier is in the queue.
void SaveRestoreController::removeWhatJobsGoneLeft()
{
    const QList<KeptForAJob> found = keptForJobs();
    if (found.isEmpty()) return;
    const QPointer<QueueController> queueController = queueController_;
    Dispatch::onMain([found, queueController, restoring = restoring_] {
        whenHandedOver(restoring, [found, queueController] {
            if (!queueController) return;
            const QList<KeptForAJob> gone = keptForJobsNotIn(found, qidsInQueue(queueController));
            if (gone.isEmpty()) return;
            queueController->afterStoreSynced([gone, queueController] {
                // A job of the same identifier may have come since.
                for (const KeptForAJob& k : keptForJobsNotIn(gone, qidsInQueue(queueController))) {
                    BLOG(1, "%@", k.removal);
                    k.remove();
                }
            });
        });
    });
}

void SaveRestoreController::processImport(const QList<QStringList>& rows)
{
    Rebuild rebuild;
    for (const QStringList& row : rows) {
        if (!rebuildRow(rebuild, row)) break;
    }
    startRebuiltJobs(rebuild);
}

bool SaveRestoreController::rebuildRow(Rebuild& r, const QStringList& row)
{
    if (row.size() != C::ColumnCount) {
        BLOG(1, "Incompatible SaveState version. Import is cancelled.");
        return false;
    }
    if (isCancelled()) return false;
    // Rows that name their owner are tied to it by that key, the others by
    // their order.
    auto ownerOf = [&r](const QStringList& ownedRow, const QueuePtr& byOrder, bool wantPart) -> QueuePtr {
        const QString key = ownedRow[C::ColRestorepoint];
        if (key.isEmpty()) return byOrder;
        const QueuePtr owner = r.byId.value(key.toLongLong());
        return owner && owner->isFilepart() == wantPart ? owner : nullptr;
    };
    const qint64 id = integerAt(row, C::ColID);
    switch (integerAt(row, C::ColType)) {
    case C::JobRow:
    case C::UploadRow:
        r.currentJob = integerAt(row, C::ColType) == C::JobRow ? makeQueue(row, r) : makeUpQueue(row);
        r.currentPart = nullptr;
        if (r.currentJob) r.jobs.append(r.currentJob);
        if (r.currentJob && !r.currentJob->isUploadObject() && !row[C::ColServerid].isEmpty())
            r.nzbFileOf.insert(r.currentJob.get(), storedNZBFile(row, r.currentJob->qid()));
        r.byId.insert(id, r.currentJob);
        break;
    case C::FilepartRow:
        r.currentPart = makeFilepart(row, ownerOf(row, r.currentJob, false), r);
        r.byId.insert(id, r.currentPart);
        break;
    case C::ArticleRow:
        makeSegment(row, ownerOf(row, r.currentPart, true));
        break;
    default:
        break;
    }
    return true;
}

void SaveRestoreController::startRebuiltJobs(Rebuild& r)
{
    // Only the jobs are needed from here on; the parts are reached through
    // them.
    r.byId = {};
    r.currentJob = nullptr;
    r.currentPart = nullptr;
    QList<QueuePtr>& jobs = r.jobs;

    for (const QueuePtr& job : std::as_const(jobs)) {
        unselectPar2FilesWithoutArticles(job);
        countFilesWithoutArticlesAsNotFetched(job);
    }
    // A job that could never move would sit in the queue for good: it goes,
    // and the user is told which one, so that its NZB can be added again.
    jobs.removeIf([](const QueuePtr& job) {
        const QString why = whyNotRestorable(*job);
        if (why.isEmpty()) return false;
        BLOG(4, "Not restored, %@ :: %@", why, job->title());
        DialogBoxes::alertBoxDefaultAsync(sformat(u"The job %@ could not be restored.", job->title()),
                                          QStringLiteral("Add its NZB again."));
        return true;
    });

    BLOG(1, "Starting loaded queue objects.");
    const QPointer<QueueController> queueController = queueController_;
    const WeakDelegate<RepairBookkeepingInterface> repairController = repairController_;
    const std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
    const std::shared_ptr<Restoring> restoring = restoring_;
    for (const QueuePtr& job : jobs) {
        // A slice at a time, each on the main thread, which handles its
        // events between two. A cancel stops only a job whose start has not
        // begun: one that has is started whole, as the scheduler holds it.
        const bool heldForDiskSpace = r.heldForDiskSpace.contains(job.get());
        if (heldForDiskSpace && queueController) queueController->holdRestoredJobForDiskSpace(job);
        RestoredJobStart start(job, queueController);
        const qint64 storedPoint = job->restorePoint();
        // Not run: the program is ending, and no job is started any more.
        if (!startOnMain(start, *cancelled)) break;
        if (!start.isWhole()) continue;
        const quint32 assignmentsAtStart = start.statusAssignmentsAtStart();
        const bool pausedAtStart = start.pausedAtStart();
        restoring->pending.fetch_add(1);
        const NZBFileDeletions::Entry nzbFile = r.nzbFileOf.value(job.get());
        const QList<QueuePtr> marksNotStored = r.marksNotStored.take(job.get());
        const WeakDelegate<FODController> index(queueController ? queueController->fodController() : nullptr);
        Dispatch::global([job, storedPoint, queueController, repairController, restoring, nzbFile,
                          assignmentsAtStart, pausedAtStart, marksNotStored, index, heldForDiskSpace] {
            QList<RepairBookkeepingInterface::WrittenFile> writtenFiles;
            {
                const auto repair = repairController.hold();
                prepareFilesOfRestoredJob(job, storedPoint, repair.get());
                if (!marksNotStored.isEmpty()) recoverMarksOfAnOlderStore(job, marksNotStored, index.hold().get());
                writtenFiles = checkFilesOfRestoredJob(job, repair.get());
            }
            // Where a busy machine holds a hand-over: the main thread has
            // handled what the check of the job's set told it by then.
            TestGate::pass("handover");
            // Nothing follows in this task, so it does not wait for the main
            // thread: a pool thread blocked on the main thread would hang the
            // program's exit, which waits for the pool, when the user quits
            // while a restore is still handing jobs over.
            Dispatch::onMain([job, queueController, restoring, nzbFile, assignmentsAtStart, pausedAtStart,
                              writtenFiles, heldForDiskSpace] {
                // Held for want of disk space, and the guard found room
                // while it was on its way: handed over as a running job (or,
                // queued since its start, resumed).
                const bool untouched = job->statusAssignments() == assignmentsAtStart;
                const bool letGo = heldForDiskSpace && queueController &&
                                   queueController->letRestoredJobGoOnIfThereIsRoom(job, untouched);
                handOverRestoredJob(job, queueController, assignmentsAtStart, pausedAtStart && !(letGo && untouched),
                                    writtenFiles);
                deleteNZBFileOfRestoredJob(nzbFile, queueController);
                if (restoring->pending.fetch_sub(1) != 1) return;
                const QList<std::function<void()>> waiting = std::exchange(restoring->waiting, {});
                for (const std::function<void()>& fn : waiting)
                    fn();
            });
        });
    }
}

QString SaveRestoreController::whyNotRestorable(const Queue& job)
{
    // Uploads come back in a status they can go on from, whatever was stored.
    if (job.isUploadObject()) return QString();
    const qint64 status = job.status();
    if (!isKnownJobStatus(status)) return sformat(u"its status %ld is unknown", status);
    // Stored while its NZB file was still being read (as older versions
    // stored every job at its admission): what it lacks is not known.
    if (status == JobStatus::ParsingNZB) return QStringLiteral("its import had not ended");
    // A search-service or Watchdog job fetches its lists again; an NZB job
    // has nothing but what was stored. A parse error has no parts by nature.
    if (!job.isNZB() || status == JobStatus::NZBParseError) return QString();
    if (job.filepartCount() == 0) return QStringLiteral("it has no files");
    return QString();
}

QueuePtr SaveRestoreController::makeQueue(const QStringList& row, Rebuild& rebuild)
{
    const QueuePtr q = Queue::createWhithoutStartingObservers();
    q->setQid(row[C::ColIdentifier]);
    q->setTitle(row[C::ColTitle]);
    q->setStatus(integerAt(row, C::ColStatus));
    q->setIsPaused(boolAt(row, C::ColPaused));
    q->setPassword(row[C::ColPassword]);
    q->setBytes(doubleAt(row, C::ColBytes));
    q->setHasRepairFiles(boolAt(row, C::ColIspar));
    q->setGroups(row[C::ColGroups]);
    q->setHasEmbeddedNZB(boolAt(row, C::ColEmbnzb));
    q->setDownloadUrl(row[C::ColPath]);
    // A job stored queued at a code past its download (by a build that
    // stored the point of a job that had skipped the step recording its
    // download) is read as that job is stored now.
    // So is a job stored at its end by a build that let a restart take it
    // up again.
    const qint64 point = integerAt(row, C::ColRestorepoint);
    const bool ended = QueueController::hasEnded(q->status());
    q->setRestorePoint(point == RestorePoint::Queued || ended
                           ? SaveStateSnapshot::restorePointFor(q->status(), point)
                           : point);
    if (ended) q->setIsPaused(false);
    q->setServersToSkip({});
    q->setIsRestored(true);
    q->setCheckbox(1);
    const qint64 kind = integerAt(row, C::ColIsnzb);
    if (kind == 1) q->setIsNZB(true);
    if (kind == 2) q->setIsWatchdog(true);
    if (!q->password().isEmpty()) q->setHasPassword(true);
    // Stopped for its disk (a failed write, a join or an extraction that
    // found no room), it waits for the user's resume with its reason; told
    // by the user to go on with its files as they are, it is not stopped
    // for them again.
    const qint64 stops = integerAt(row, C::ColIssample);
    if ((stops & C::JobStoppedForTheDisk) && q->isPaused()) {
        q->setDiskNotReady(true);
        q->setFailureReason(row[C::ColMaxsize]);
        rebuild.diskReasonStored.insert(q.get());
    }
    if (stops & C::JobGoesOnWithItsFiles) q->setForceDownload(true);
    // Paused by the program for want of disk space, not by the user: it
    // waits for the free-space guard at its start, and goes on once there is
    // room (QueueController::holdRestoredJobForDiskSpace).
    if (stops & C::JobHeldForDiskSpace) {
        q->setIsPaused(true);
        rebuild.heldForDiskSpace.insert(q.get());
    }
    // Stopped for files that are not as written: it says which, as it did.
    if (q->status() == JobStatus::PausedPossiblyIncomplete && !(stops & C::JobStoppedForTheDisk))
        q->setFailureReason(row[C::ColMaxsize]);
    // So in its last steps, before the step stored as its status, which its
    // resume goes on at.
    if ((stops & C::JobStoppedBeforeItsStep) && q->restorePoint() == RestorePoint::Finishing) {
        q->setStepToResumeAt(finishingStatusToResumeAt(q->status()));
        q->setStatus(JobStatus::PausedPossiblyIncomplete);
        q->setFailureReason(row[C::ColMaxsize]);
        q->setIsPaused(true);
        return q;
    }
    // A job that a failed write stopped waits for the user's resume, across
    // a restart too, at its stop; its unwritten files say why (makeFilepart).
    if (SaveStateSnapshot::isStoppedByAFailedWrite(*q)) return q;
    switch (q->restorePoint()) {
    case RestorePoint::Queued:
        q->setStatus(JobStatus::QueuedForDownload);
        break;
    case RestorePoint::Downloaded:
    case RestorePoint::Repairing:
        q->setStatus(JobStatus::AllFilesWritten);
        break;
    case RestorePoint::Cancelled:
        return nullptr;
    case RestorePoint::Error:
        q->setCommentTextField(QCodeClass::textOf(q->status()));
        break;
    case RestorePoint::Finishing:
        q->setStatus(finishingStatusToResumeAt(q->status()));
        break;
    case RestorePoint::Joined:
        // Whatever step of the extraction it was in: extracted again, from
        // its first archive.
        q->setStatus(JobStatus::JoiningFilePartsDone);
        break;
    default:
        break;
    }
    return q;
}

QueuePtr SaveRestoreController::makeUpQueue(const QStringList& row)
{
    const QueuePtr q = Queue::createWhithoutStartingObservers();
    q->setIsUploadObject(true);
    q->setQid(row[C::ColIdentifier]);
    q->setTitle(row[C::ColTitle]);
    q->setStatus(integerAt(row, C::ColStatus));
    q->setIsPaused(boolAt(row, C::ColPaused));
    q->setPassword(row[C::ColPassword]);
    q->setBytes(doubleAt(row, C::ColBytes));
    q->setMakeNZB(boolAt(row, C::ColIspar));
    q->setUploadNZB(boolAt(row, C::ColIssample));
    q->setTotalSegments(integerAt(row, C::ColTotsegments));
    q->setIsBinaryUpload(boolAt(row, C::ColRestorepoint));
    q->setGroups(row[C::ColGroups]);
    q->setMaxArticleSize(doubleAt(row, C::ColMaxsize));
    q->setServerID(row[C::ColServerid]);
    if (!row[C::ColPath].isEmpty()) q->setReferences(row[C::ColPath]);
    q->setServersToSkip({});
    q->setIsRestored(true);
    const QString exportFolder = UserDefaults::standard().stringForKey(QStringLiteral("uploadNZBExportPath"));
    q->setNzbExportUrl(
        QDir(exportFolder).filePath(FileUtils::makeUTF8Filename(q->title()) + QStringLiteral(".nzb")));
    q->setTotalBytesLeft(q->bytes());
    const qint64 s = q->status();
    if (s == UploadStatus::Queued || s == UploadStatus::Uploading)
        q->setStatus(UploadStatus::Queued);
    else if (!SaveStateSnapshot::uploadEndsAtJobRow(s))
        q->setStatus(UploadStatus::Uploaded);
    return q;
}

QueuePtr SaveRestoreController::makeFilepart(const QStringList& row, const QueuePtr& job, Rebuild& rebuild)
{
    if (!job) return nullptr;
    const QueuePtr part = Queue::createWhithoutStartingObservers();
    qint64 status = integerAt(row, C::ColStatus);
    // The queue is saved while it runs, so a part may be stored on its way
    // to the disk: one being written is fetched again; one whose file is
    // written (its articles already let go) is finished.
    if (status == FilePartStatus::WriteFinished) status = FilePartStatus::Finished;
    if (status == FilePartStatus::WriteFailed && !job->isUploadObject()) {
        // Not wholly written: fetched again from its first article, once the
        // user resumes the job that its failure stopped; until then it is
        // marked unwritten, with its reason, and stored so again
        // (SaveStateSnapshot).
        if (SaveStateSnapshot::isStoppedByAFailedWrite(*job)) {
            // A store that kept the job's reason has it from the job's row;
            // an older one names the files that were not written.
            if (!rebuild.diskReasonStored.contains(job.get())) {
                job->setDiskNotReady(true);
                const QString before = job->failureReason();
                job->setFailureReason(before.isEmpty() ? row[C::ColTitle]
                                                       : before + QStringLiteral(", ") + row[C::ColTitle]);
            }
            const QString reason = row[C::ColGroups];
            part->setFailureReason(reason.isEmpty() ? QStringLiteral("not written before the restart")
                                                    : reason);
        }
        status = FilePartStatus::Queued;
    }
    if (status == FilePartStatus::Downloading || status == FilePartStatus::Downloaded ||
        status == FilePartStatus::WaitingForDiskWrite || status == FilePartStatus::Writing) {
        status = FilePartStatus::Queued;
    } else if (status == FilePartStatus::Finished) {
        part->setIsDownloaded(true);
        part->setIsPreviouslyDownloaded(true);
        // Shown as written in the files pane, as before the restart.
        part->setProgressBarValue(100);
        part->setColorRowFilesPanel(Queue::getFilesPanelRowColorForKey(QStringLiteral("finishedRowColor")));
    }
    part->setQueue(job);
    job->setTotalfiles(job->totalfiles() + 1);
    part->setFid(row[C::ColIdentifier]);
    part->setIsFilepart(true);
    part->setFilename(row[C::ColTitle]);
    part->setTitle(row[C::ColTitle]);
    part->setStatus(status);
    part->setCheckbox(integerAt(row, C::ColPaused));
    part->setCheckboxDisabled(job->isUploadObject());
    part->setBytes(doubleAt(row, C::ColBytes));
    part->setIspar(boolAt(row, C::ColIspar));
    // The store keeps no block count: a recovery volume's comes from its
    // name, as at the import, so that one fetched after the restart (or
    // held for a later repair) counts what it holds.
    if (part->ispar()) part->setRepairblocks(FileUtils::getRepairBlocks(part->filename()));
    part->setIsmainpar(boolAt(row, C::ColIsmainpar));
    part->setIsSampleFile(boolAt(row, C::ColIssample));
    if (job->isUploadObject()) {
        part->setTotalSegments(integerAt(row, C::ColTotsegments));
        part->setFileUrl(row[C::ColPath]);
    }
    part->setFilenameTextField(row[C::ColTitle]);
    if (part->isDownloaded()) part->setCheckbox(0);
    if (part->isDownloaded() && !job->isUploadObject()) {
        // What tells that its file is still what was written; and, found not
        // to be, why (the user may have taken it as it is).
        part->setMd5(row[C::ColPassword]);
        part->setNotAsWritten(row[C::ColGroups]);
        if (!restoreWhatTheFileLacks(row, part, job)) rebuild.marksNotStored[job.get()].append(part);
    } else if (part->status() == JobStatus::Idle && !job->isUploadObject()) {
        // A written file the user deselected: what was written, to take it
        // back by (Queue::isDeselectedWrittenFile), and what it lacks; its
        // job does not count it.
        part->setMd5(row[C::ColPassword]);
        restoreArticlesMissingIn(row, part);
    }
    if (job->isUploadObject()) {
        if (part->status() == FilePartStatus::Uploading) part->setStatus(FilePartStatus::QueuedForUpload);
        part->setTotalBytesLeft(part->bytes());
    }
    job->appendFilepart(part);
    return part;
}

bool SaveRestoreController::restoreWhatTheFileLacks(const QStringList& row, const QueuePtr& part,
                                                    const QueuePtr& job)
{
    // A store written before the marks were kept: what the file lacks is
    // found from its name once the files-on-disk index can be asked
    // (recoverMarksOfAnOlderStore).
    if (row[C::ColMaxsize].isEmpty()) return false;
    const qint64 missing = restoreArticlesMissingIn(row, part);
    if (missing != 0) job->setIsIncomplete(true);
    if (missing > 0) job->setTotalMissingArticles(job->totalMissingArticles() + missing);
    const qint64 failedCheck = integerAt(row, C::ColEmbnzb);
    part->addArticlesFailedCheck(failedCheck);
    job->addArticlesFailedCheck(failedCheck);
    return true;
}

void SaveRestoreController::recoverMarksOfAnOlderStore(const QueuePtr& job, const QList<QueuePtr>& parts,
                                                       FODController* index)
{
    if (!index) return;
    for (const QueuePtr& part : parts) {
        if (part->ispar() || part->isIncomplete()) continue;
        // The program renamed the file to its name in upper case itself when
        // it was written with articles missing: its record of the file on
        // disk keeps the name it came with. A file posted in upper case came
        // with that name.
        const FODObjectPtr record = index->searchJobFileForFilePart(part);
        if (!record) continue;
        const QString name = part->filename();
        const QString came = record->orgFilename();
        if (record->filename() != name || came == name || came.toUpper() != name) continue;
        BLOG(2, "%@ of %@ was written with articles missing (named so before the restart)", name,
             job->title());
        part->setIsIncomplete(true);
        job->setIsIncomplete(true);
    }
}

void SaveRestoreController::makeSegment(const QStringList& row, const QueuePtr& filepart)
{
    if (!filepart) return;
    const QueuePtr job = filepart->queue();
    if (!job) return;
    const SegmentPtr seg = Segment::create();
    seg->setMid(row[C::ColTitle]);
    seg->setBytes(doubleAt(row, C::ColBytes));
    seg->setQueue(job);
    seg->setFilepart(filepart);
    seg->setStatus(ArticleStatus::Queued);
    if (!job->isUploadObject()) {
        // A save state written before download articles kept their number
        // has none: the articles were saved in their file's order.
        const qint64 stored = integerAt(row, C::ColIssample);
        seg->setSegnr(stored > 0 ? stored : filepart->segments().size() + 1);
        filepart->appendSegment(seg);
        return;
    }
    if (job->makeNZB()) seg->setFilename(row[C::ColIdentifier]);
    if (job->poster().isEmpty()) job->setPoster(row[C::ColPath]);
    seg->setSegnr(integerAt(row, C::ColIssample));
    seg->setSegtotal(filepart->totalSegments());
    // Posted, or to post again: one on its way when the program ended
    // (Uploading), and one a store of an older build left in a download's
    // state, which nothing would ever post.
    const qint64 status = integerAt(row, C::ColStatus) == ArticleStatus::Uploaded ? ArticleStatus::Uploaded
                                                                                  : ArticleStatus::Queued;
    seg->setStatus(status);
    if (status == ArticleStatus::Queued) {
        filepart->increaseTotalSegmentsLeftToDownload(1);
        job->increaseTotalSegmentsLeftToDownload(1);
    } else {
        filepart->decreaseTotalBytesLeft(seg->bytes());
        job->decreaseTotalBytesLeft(seg->bytes());
    }
    if (!job->isBinaryUpload()) {
        job->setTextBody(seg->mid());
        seg->setMid(row[C::ColIdentifier]);
    }
    // Stored with its Message-ID and still to post: it may have gone out
    // after that save, and a server that holds it refuses it as a
    // duplicate.
    if (status == ArticleStatus::Queued && !seg->mid().isEmpty()) seg->setMayHaveGoneOut(true);
    filepart->appendSegment(seg);
}
