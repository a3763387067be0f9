#pragma once

#include "platform/SerialQueue.h"
#include "platform/TimeSlicedLoop.h"
#include "platform/WeakDelegate.h"
#include "queue/FileRefusal.h"
#include "queue/NZBFileDeletions.h"
#include "queue/files/FileWriteController.h"
#include "queue/model/ChildQueryResult.h"
#include "queue/model/FilepartsByFid.h"
#include "queue/model/NewsgroupListQueueInterface.h"
#include "queue/model/Queue.h"
#include "queue/model/QueueConnectionsInterface.h"
#include "queue/model/QueueObjectDelegate.h"
#include "queue/model/RepairBookkeepingInterface.h"
#include "queue/model/SearchJobListsInterface.h"
#include "queue/model/UploadArticleSourceInterface.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>

#include <atomic>
#include <functional>
#include <unordered_map>
#include <memory>

class CleanupPatternsInterface;
class DownloadHistoryController;
class FODController;
class NZBController;
class RenameTitleController;

// The scheduler: holds the queue of root jobs, admits new jobs (refusing
// duplicates), and is the delegate of every queue item it admits.
//
// Threads: every operation that changes the job list runs on the main
// thread; connection threads walk the list while holding `arrayLock`, so
// every insert, removal, move and look-up takes it too. Lock order: the
// connection manager's lock before this one, this one before the upload
// encoder's booking lock. Upload articles are read and encoded with this
// lock released (under the encoder's file lock, which is never held
// together with this one), so a slow disk never stalls the hand-out.
class QueueController : public QObject, public QueueObjectDelegate, public NewsgroupListQueueInterface
{
    Q_OBJECT
public:
    explicit QueueController(QObject* parent = nullptr);
    ~QueueController() override;

    // The root jobs in queue order, as a snapshot taken under `arrayLock`.
    const QList<QueuePtr> queueArray() const;
    // The roots that own a file part marked `isPriority`, each once.
    QList<QueuePtr> priorityQueueArray() const;
    // Recursive; guards both lists and the backup-server lists of every job.
    QRecursiveMutex& arrayLock() const { return arrayLock_; }

    // Set once at start-up; weak.
    NZBController* nzbController() const;
    void setNzbController(NZBController* controller);

    // Admits an NZB job (when parsing starts, for each job split off an NZB,
    // and for restored jobs): unless a job of the same title is queued, it is
    // inserted at its position, with this controller as its delegate if it
    // had none. Returns whether it was added.
    bool addNZBRootObjectToQueue(const QueuePtr& root);

    // Inserts a root: at the top when it asks to be downloaded first (the
    // request is then cleared), else at the end when "queueCleaningTag" is 1
    // or 2, else before the first finished job.
    void addRootQueueObjectToQueueArray(const QueuePtr& root);

    // The queued job that counts as the same job as `root`, or null: for an
    // NZB job the first of equal title, for a Watchdog job the first of equal
    // `qid`, for a newsgroup-list request any other such request, else
    // `root` itself if it is queued.
    QueuePtr isQueueObjectQueued(const QueuePtr& root) const;

    // The index of the first finished job (JobStatus::Finished,
    // UploadStatus::Finished or JobStatus::PartialFinished), or the number of
    // jobs when there is none.
    qsizetype getPositionOfFirstFinishedObject() const;

    // --- removal and cancellation
    // The user's removal of selected jobs: jobs not started yet lose their
    // folder, finished ones are cancelled with their files kept, and for
    // unfinished ones (also any job with data already downloaded, whatever
    // its status) the user is asked first.
    void prepareRemovingObjectsInArray(const QList<QueuePtr>& roots);
    // Deletes each job's folder, then cancels the job.
    void deleteContentFromDiskAndCancelQueue(const QList<QueuePtr>& roots);
    void cancelDPRootQueueObject(const QueuePtr& root);
    // Under `arrayLock`; a part being written (FilePartStatus::Writing) is
    // cancelled once it is written.
    void cancelDPFilepart(const QueuePtr& filepart);
    // Handler of FilePartStatus::Cancelled.
    void fStatusToCancelled(const QueuePtr& filepart);
    // Handler of JobStatus::Cancelled: the end of a cancellation.
    void queueCancelled(const QueuePtr& root);
    // YES when no part of the job is selected (also without parts).
    bool checkIfallFilePartsAreCancelledForQueue(const QueuePtr& root) const;
    // Cancels every finished job (files stay); the argument is not used.
    void cleanUpQueueForced(bool forced);
    // Applies "queueCleaningTag" after a job ended (JobStatus::Finished,
    // JobStatus::PartialFinished, UploadStatus::Finished).
    void cleanUpQueueAfterFinishingObject(const QueuePtr& root);
    void moveFinishedQueueObjectToBottom(const QueuePtr& root);
    void cleanUpQueueAfterUserChangedAutoMethod();
    void resetFilepartObject(const QueuePtr& filepart);
    // The part's articles back to be fetched (queued, no body, no server
    // tried) and its spool gone; the list itself stays.
    void resetSegmentsOf(const QueuePtr& filepart);
    void clearSegmentsFromFilepart(const QueuePtr& filepart);
    void clearQueueObject(const QueuePtr& root);
    void passwordsWereUpdatedForQueueArray(const QList<QueuePtr>& roots);
    void renameQueue(const QueuePtr& root, const QString& newTitle);
    // Opens a finished file of a part.
    void execute(const QueuePtr& filepart);

    // Weak; set once at start-up.
    RenameTitleController* renameTitleController() const;
    void setRenameTitleController(RenameTitleController* controller);
    // --- end of removal and cancellation

    // --- upload jobs
    // Cuts an upload into its file parts and their articles (1-based; the
    // step that cuts names them, the encoder fills them when they are
    // handed out) and sets the totals.
    // Empty files are left out: no article of theirs could complete.
    void makeFilePartObjectsFromUploadObject(const QueuePtr& upload);
    void makeSegmentsForUploadFilepart(const QueuePtr& filepart);
    // Hands the upload to the NZB creator (Neighbours::addNZBCreatorOperation),
    // which writes its NZB file on `nzbCreatorQueue` and sets
    // UploadStatus::NZBCreated or UploadStatus::NZBCreationError.
    void makeNZBFromUploadedQueue(const QueuePtr& upload);
    // Turns a finished upload into the upload of its own NZB file (not for
    // a cancelled job).
    void prepairNZBToUpload(const QueuePtr& upload);
    // A job read back from the save state: at the top when it asked to be
    // first, else where "queueCleaningTag" puts new jobs. One whose articles
    // to post were stored without their Message-IDs (an older store) posts
    // once the save state holds the IDs given to them.
    void addRestoredUploadQueueObjectToQueueArray(const QueuePtr& upload);
    // Whether the upload's articles wait for a save holding their
    // Message-IDs: the hand-out gives out none of them until it is
    // committed. Caller holds arrayLock_.
    bool awaitsItsMessageIdsStored(const Queue& upload) const;
    // Handlers of the UploadStatus codes, main thread.
    void queueAddUploadToQueue(const QueuePtr& queue);
    void queueUpPrepareForUploading(const QueuePtr& queue);
    void queueUpQueued(const QueuePtr& queue);
    void queueUploading(const QueuePtr& queue);
    void queueUploaded(const QueuePtr& queue);
    void queueUpFinished(const QueuePtr& queue);
    void queueUpCleanUP(const QueuePtr& queue);
    void queueUpNoServersAvailable(const QueuePtr& queue);
    void queueUpMakeNZB(const QueuePtr& queue);
    void queueUpMakeNZBFinished(const QueuePtr& queue);
    void queueUpMakeNZBError(const QueuePtr& queue);
    void queueUploadNZB(const QueuePtr& queue);
    void queueUpError(const QueuePtr& queue);
    void queueUpPostingDenied(const QueuePtr& queue);
    // --- end of upload jobs

    // --- queueing and file-part states
    //
    // Every operation of this block runs on the main thread, except
    // outOfDiskSpace() and the flags, which any thread may read.

    // The calls the scheduler makes on controllers that are wired in at
    // start-up, each named after the operation it stands for.
    // Owned by the connection manager, the file writer, the download
    // history, the post-processing runner, the title renaming and the name
    // correction; minimal here: each is a hook the owner (or a test) sets,
    // and an unset hook does nothing.
    struct Neighbours
    {
        std::function<void()> connectAll;
        std::function<void(const QString& serverID)> connectServerID;
        std::function<void(qint64 count, const QString& serverID)> openConnections;
        std::function<void(const QueuePtr& filepart)> addFileToQueue;
        std::function<void(const QueuePtr& filepart)> addRowObject;
        std::function<void()> rescan;
        std::function<void(const QueuePtr& root)> renameTitleForQueue;
        // Adds an ObfuscatedController operation for the job to
        // filenameControllerQueue (it sets JobStatus::ObfuscationCheck, then
        // JobStatus::ObfuscationCheckDone).
        std::function<void(const QueuePtr& root)> addObfuscatedControllerOperation;
        // Adds an NZBCreator operation for the upload to nzbCreatorQueue (it
        // sets UploadStatus::NZBCreated or UploadStatus::NZBCreationError).
        std::function<void(const QueuePtr& upload)> addNZBCreatorOperation;
        // Saves the queue at once and runs `then` (main thread) once it is
        // committed (it survives a killed program) or, when `synced`, on the
        // disk (it survives a power cut too); may never run `then` when the
        // program is closing. Unset: `then` runs at once (no save state is
        // kept).
        std::function<void(std::function<void()> then, bool synced)> saveStateThen;
        // Runs `work` (any thread) once a save taken after this call is on
        // the disk, or after the last save at quit; a kill before may leave
        // it undone. Unset: at once.
        std::function<void(std::function<void()> work)> afterStoreSynced;
    };
    Neighbours& neighbours() { return neighbours_; }
    // `work` once the save state holding the queue as it is now is on the
    // disk (Neighbours::afterStoreSynced): the deletion of what a step set
    // aside.
    void afterStoreSynced(std::function<void()> work);

    // Any thread, before the import of `job` is marked ended: `path`, the
    // NZB file the job is read from, is deleted by the deletion rule
    // (FileUtils::deleteNZBFile) once a save that holds the whole job has
    // reached the disk. Registered first, so that no save stores the job
    // without its file. The saves take the waiting files from
    // nzbFileDeletions().
    void deleteNZBFileOnceSaved(const QueuePtr& job, const QString& path, bool forced);
    // Any thread, once the import has ended: asks for that save; without a
    // save state (no saveStateThen hook) the waiting files go at once.
    void saveForNZBFileDeletions();
    NZBFileDeletions& nzbFileDeletions() { return nzbFileDeletions_; }

    // Set once at start-up; weak.
    RepairBookkeepingInterface* repairController() const;
    void setRepairController(RepairBookkeepingInterface* controller);
    CleanupPatternsInterface* cleanupItemsController() const;
    void setCleanupItemsController(CleanupPatternsInterface* controller);
    FODController* fodController() const;
    void setFodController(FODController* controller);

    // The source of upload articles, made with the controller by the maker
    // registered at start-up and pointing back at it; null when none was
    // registered (no upload article is then handed out).
    UploadArticleSourceInterface* yencEncodeController() const { return yencEncodeController_.get(); }
    using UploadArticleSourceMaker =
        std::function<std::unique_ptr<UploadArticleSourceInterface>(QueueController& queue)>;
    // Once, at start-up, on the main thread, before any controller is made.
    static void setUploadArticleSourceMaker(UploadArticleSourceMaker maker);

    // Serial queues: file-name correction and NZB creation.
    SerialQueue& filenameControllerQueue() { return filenameControllerQueue_; }
    SerialQueue& nzbCreatorQueue() { return nzbCreatorQueue_; }

    bool noDiskSpace() const { return noDiskSpace_.load(); }
    bool isTerminated() const { return isTerminated_.load(); }
    // Set and cleared by the memory limiter.
    bool pausedDueFullWriteQueue() const { return pausedDueFullWriteQueue_.load(); }
    void setPausedDueFullWriteQueue(bool value) { pausedDueFullWriteQueue_.store(value); }
    // Parts handed to the writer whose outcome (FilePartStatus::WriteFinished,
    // WriteFailed or DecodeError) has not arrived yet; never below 0. Owned by the file writer; minimal here.
    qint64 filesInWriteQueue() const { return filesInWriteQueue_.load(); }

    // Connections: every download server, one upload job's server, or one
    // connection for the newsgroup-list request's server.
    void startDownloading();
    void startUploading(const QueuePtr& upload);
    void startRefreshingNewsgroupsListing(const QueuePtr& request);

    // Admits the newsgroup-list request (there is at most one), making this
    // controller the delegate of its first part when that has none.
    bool addNewsgroupsListingRequestToQueue(const QueuePtr& root);
    // Queues a job for download (its checked parts), or starts completing a
    // search-service job whose file list has not arrived
    // (JobStatus::DownloadingFilelist). The parts of a big job are queued
    // over several turns of the event loop; a job removed or cancelled
    // meanwhile is not queued further.
    void addDPRootObjectToQueue(const QueuePtr& root);
    // A Watchdog match: dropped (its parts emptied) when a job of the same
    // qid is queued.
    void addWatchdogObjectToQueue(const QueuePtr& root);
    // Queues one checked part; waits while its job's lists are fetched.
    void addDPFilepartToQueue(const QueuePtr& filepart);
    // From status 0 with the checkbox on: counters reset and added to the
    // job's, priority list where it qualifies, the part at
    // FilePartStatus::Queued and the job at JobStatus::QueuedForDownload.
    void prepareDownloadingDPFilepart(const QueuePtr& filepart);
    // Handler of JobStatus::QueuedForDownload.
    void qStatusToQueued(const QueuePtr& root);
    // Connects the backup servers that hold articles or whole files of
    // `root`.
    void wakeBackupServersOf(const QueuePtr& root);
    void dpRootQueueObjectCheckBoxClicked(const QueuePtr& root) override;
    // The part's checkbox was turned on (it is queued for download, a
    // written file fetched again from its articles where it keeps them) or
    // off (it is cancelled). The save state's restore queues its parts so.
    void dpFilepartObjectCheckBoxClicked(const QueuePtr& filepart);
    // What a page's request for a part comes to (askForFilepart): had, or
    // refused (`refused`, in words for the user), at once; or answered later
    // (`later`), once the file of a written file the user deselected is
    // read to take it back as written. The answer then comes on the main
    // thread, once, through the callback the page gave: the refusal, or
    // none where the part was had or the request is no longer the user's
    // (the part unticked or asked again meanwhile).
    struct FilepartAnswer
    {
        FileRefusal refused;
        bool later = false;
    };
    using LateFilepartAnswer = std::function<void(const FileRefusal&)>;
    // The same asked by the user on a page: a part the user cannot have now
    // (whyNotFetchable) is left as it was, its job too, and the answer says
    // why in words for the user; a written file that was unticked (by the
    // user, or by the restore, which unticks every written file) and is
    // ticked now (`tickedNow`) is taken back as written where it can be,
    // whatever its job's stage once the job has ended or stopped
    // (askToTakeBack).
    FilepartAnswer askForFilepart(const QueuePtr& filepart, LateFilepartAnswer later = {},
                                  bool tickedNow = false);
    // Why no file of the part's job can be asked for now, written or not:
    // the job has gone through its last steps (its folder handed on), is in
    // a step after its download or stopped there at an error that no file
    // mends; or the part's write is still being reported. Empty when it can.
    static FileRefusal whyNotAskable(const Queue& filepart);
    // The same, or why the part cannot be fetched: it has no articles (an
    // NZB job lets a file's go once it is written; only the NZB opened again
    // fetches it anew). Empty when it can be fetched.
    static FileRefusal whyNotFetchable(const Queue& filepart);
    // Why nothing of the part's job can be taken back as written now: a
    // step after its download runs on its files. Empty when the job is
    // downloading, has ended or has stopped.
    static FileRefusal whyNotTakenBack(const Queue& filepart);
    // A file no server had (FilePartStatus::DownloadError) asked for again:
    // its articles are asked of every server anew, and its job no longer
    // counts them missing.
    void askEveryServerAgain(const QueuePtr& filepart);
    // A job whose parts are queued over several turns of the event loop
    // (a restored job of many parts) is held out of the queue until the
    // last of them is: the parts queued while it is held leave the job out
    // of the job list and the priority list, so that it is neither shown
    // nor handed an article, and do not tell it it is queued.
    // admitHeldJob() then adds the job where its first queued part would
    // have, and sets JobStatus::QueuedForDownload once, as
    // prepareDownloadingDPFilepart() would have after its first part.
    void holdJob(const QueuePtr& root);
    void admitHeldJob(const QueuePtr& root);

    // Resets used by cancellation.
    void resetValuesForDPFilepart(const QueuePtr& filepart);
    void clearDPFilepart(const QueuePtr& filepart);
    void resetDPRootQueue(const QueuePtr& root);

    // Reorder the job list; an unknown root or an index outside the list
    // changes nothing.
    void moveObject(const QueuePtr& root, qsizetype index);
    void moveObjectFromIndex(qsizetype fromIndex, qsizetype toIndex);
    // Takes a root out of the list and posts "ObjectInTableViewQueueRemoved".
    void removeObjectFromQueue(const QueuePtr& root);
    QueuePtr getObjectForQidnr(qint64 qidnr) const;
    // NO while a job is queued (JobStatus::QueuedForDownload) or downloading
    // (JobStatus::Downloading).
    bool checkIfAllQueuedObjectsAreFinished() const;

    // The file-part dispatcher and its handlers.
    void statusChangedForFilepart(const QueuePtr& filepart, qint64 fromValue, qint64 toValue) override;
    void fStatusToDownloading(const QueuePtr& filepart);
    void fStatusToDownloaded(const QueuePtr& filepart);
    void fStatusToWaitingToSave(const QueuePtr& filepart);
    void fStatusToWriteFinished(const QueuePtr& filepart);
    void filePartWriteError(const QueuePtr& filepart);
    void filePartDecodeError(const QueuePtr& filepart);
    // FilePartStatus::DownloadError: no server had any article of the part.
    // Nothing is written; the job goes on as after a written part.
    void filePartMissing(const QueuePtr& filepart);
    void fStatusToFinished(const QueuePtr& filepart);
    void fStatusToQueued(const QueuePtr& filepart);
    void fStatusToUpQueued(const QueuePtr& filepart);
    void fStatusToUploading(const QueuePtr& filepart);
    void fStatusToUploaded(const QueuePtr& filepart);

    // Every part not downloaded is a PAR2 file (or an ignored sample).
    bool checkIfAllFilepartsAreDownloadedFor(const QueuePtr& root) const;
    // Every checked part is downloaded. Reads the job alone: any thread.
    static bool checkIfAllFilepartsAreWrittenFor(const QueuePtr& root);
    // The status of a job whose checked parts are all written or missing:
    // AllFilesWritten when nothing it needs is missing, NeedsMoreRepairBlocks
    // when its set must fetch blocks first, else PartialFinished.
    qint64 statusOnceAllWritten(const QueuePtr& root) const;
    // A code of a job on its way from AllFilesWritten to its end (repair,
    // joining, extraction, name checks, clean-up, the move) or at an end
    // state: its articles are all in.
    static bool isPastItsDownload(qint64 status);
    // A code at which a download job has ended: Finished, PartialFinished.
    // Nothing of such a job is fetched again unless the user asks for a
    // file of it.
    static bool hasEnded(qint64 status);
    // A code at which a job's steps stopped at an error that a file it
    // lacks may mend (too few repair blocks, a repair not possible, nothing
    // written), its files still in its download folder: a file asked for
    // there is queued, and the job's end counts it.
    static bool fetchesWhatItLacksAt(qint64 status);
    // At least one downloaded part's file is on disk.
    bool checkIfFilesWereWritten(const QueuePtr& root) const;
    // A written file of the job came with articles missing or failing their
    // CRC check, and the job has no PAR2 set of its own to prove its files
    // intact or repair them. (A job with one is checked and repaired by it;
    // a damaged file its set does not name is counted at the job's end.)
    static bool hasUnprovableDamage(const QueuePtr& root);
    // Every part is a sample or a PAR2 file.
    bool checkIfNZBOnlyContainsSampleFiles(const QueuePtr& root) const;

    // The free-space guard: YES asks every job to pause (once), NO lifts the
    // stop and resumes the jobs it paused (not those the user paused, nor
    // those stopped meanwhile for a password or a failed write). The guard's
    // first answer of the run is passed on whatever it is: the jobs the save
    // state brought back paused for want of space wait for it.
    void outOfDiskSpace(bool outOfSpace);
    // Whether the free-space stop paused `root` (or asked it to pause), not
    // the user, and it waits for room; any thread.
    bool isPausedForDiskSpace(const Queue& root) const;
    // A job the save state brings back paused for want of disk space, before
    // its start (any thread): where the guard has found room since the start
    // it goes on as any job; else it waits, paused and saying why, for the
    // guard, and goes on by itself once there is room.
    void holdRestoredJobForDiskSpace(const QueuePtr& root);
    // Main thread, as the restore hands such a job over, before the job is
    // announced: true when the guard found room while the job was on its way
    // to the queue, and the job goes on; else it stays held in the queue.
    // `quietly`: the hand-over sets the job's status, and the job is only
    // unpaused (a resume would run its step a second time); else (queued
    // since its start, it has moved already) it is resumed.
    bool letRestoredJobGoOnIfThereIsRoom(const QueuePtr& root, bool quietly);
    void pauseQueueObject(const QueuePtr& root);
    void resumeQueueObject(const QueuePtr& root);
    // No news server can be reached: every job downloading or waiting to
    // download stops at NewsServerUnreachable, saying `reason`. Main thread.
    void stopJobsAsUnreachable(const QString& reason);
    // A server can be reached again: the jobs stopped for it go on, except
    // those the user paused meanwhile. Main thread.
    void resumeJobsWaitingForAServer();
    // Stopped because no server could be reached, and not paused by the
    // user since: it goes on by itself once a connection works.
    static bool isWaitingForAServer(const Queue& job);
    static bool isWaitingForAServer(const QueuePtr& job) { return job && isWaitingForAServer(*job); }
    void shouldPauseChangedForQueueObject(const QueuePtr& root) override;
    void pauseChangedForQueueObject(const QueuePtr& root) override;
    void changeProgressBarColor(const QString& key, const QueuePtr& queue);
    void applicationWillTerminate();


    // --- job state machine
    //
    // The root dispatcher and one handler per code, all on the main thread;
    // slow file steps run on the global pool and set the next code from the
    // main thread. The table of codes and their next codes is
    // jobStateTable() in QueueControllerStates.cpp; JobStateCheck holds every
    // status change of a job to it in debug and test builds.

    using JobHandler = void (QueueController::*)(const QueuePtr&);
    struct JobState
    {
        qint64 code;
        // Null for a code that is only logged.
        JobHandler handler;
        // The codes a job can go to from here (by this handler, the
        // post-processing runner, the parts' handlers, the user's resume or
        // the job itself), besides those open from any code
        // (jobStatesOpenFromAnyCode).
        QList<qint64> next;
    };
    static const QList<JobState>& jobStateTable();
    // The codes a job can go to whatever its code.
    static const QList<qint64>& jobStatesOpenFromAnyCode();
    // The table lists `to` among the successors of `from`; a code not in the
    // table has none.
    static bool allowsJobStatusChange(qint64 from, qint64 to);

    // An archive that holds itself (or a chain that never ends) would be
    // extracted for ever: after this many nested passes of one download the
    // job ends the search for archives as a sub-extraction error.
    static constexpr int kMaxNestedExtractionPasses = 16;

    void statusChangedForQueueObject(const QueuePtr& queue, qint64 fromValue, qint64 toValue) override;

    void queueProcessingNZB(const QueuePtr& queue);
    void queueNZBParsingFinished(const QueuePtr& queue);
    void queueStatusToDownloading(const QueuePtr& queue);
    void queueStatusToDownloaded(const QueuePtr& queue);
    void queueFullDownloadFinished(const QueuePtr& queue);
    // Before a written job is judged at AllFilesWritten: its files are
    // checked on the disk (checkWrittenFilesThen), then the job is judged on
    // what was found (judgeWrittenJob), unless it was set to another status
    // (or the same again) meanwhile. False, with nothing started, without a
    // repair bookkeeping.
    bool checkFilesOnDiskThenJudge(const QueuePtr& queue);
    // Every road from a job's download to its set's steps or its end passes
    // here (the end of its download, the step of the job that owns a set a
    // part completes, the restore's hand-over): the files of the job that
    // changed on disk since their check are checked again in the background
    // (RepairBookkeepingInterface::checkFilesChangedOnDisk); then, on the
    // main thread, unless `stillDue` says the job has moved on meanwhile or
    // the check stopped it (stopForFilesNotAsWritten), `then` runs. False,
    // with nothing started, without a repair bookkeeping.
    bool checkWrittenFilesThen(const QueuePtr& queue, std::function<bool()> stillDue,
                               std::function<void()> then);
    // Main thread: what the check of the job's written files outside its
    // set found. Each such file takes its mark (FileShortfall's
    // ChangedOnDisk or GoneFromDisk), or loses one it no longer deserves. A
    // file not as written that had no mark yet (the user has not taken it as
    // it is by a resume) stops the job at PausedPossiblyIncomplete, the
    // reason naming it; answers whether it did.
    bool stopForFilesNotAsWritten(const QueuePtr& queue,
                                  const QList<RepairBookkeepingInterface::WrittenFile>& found);
    // A written file of a job stopped so that the user's resume fetches
    // again: its articles are kept (a search-service job's, or one whose
    // write was not confirmed yet), and its job is not in its last steps
    // (where it goes on with it as it is).
    static bool fetchesAgainAtResume(const Queue& part);
    // The rest of AllFilesWritten's step, once its files on disk are known
    // to be what was checked: where the job goes from there (its set's
    // repair or join, more blocks, its end, or a stop for the user).
    void judgeWrittenJob(const QueuePtr& queue);
    void queuePartialDownloadFinished(const QueuePtr& queue);
    void queuePrepareJoiningFileParts(const QueuePtr& queue);
    void queueReadyToJoinFileParts(const QueuePtr& queue);
    void queueJoiningFiles(const QueuePtr& queue);
    void queueJoiningFinished(const QueuePtr& queue);
    void queueJoiningError(const QueuePtr& queue);
    void queueReadyToRepair(const QueuePtr& queue);
    void queueNeedMoreBlocks(const QueuePtr& queue);
    void queueRepairFinished(const QueuePtr& queue);
    void queueRepairError(const QueuePtr& queue);
    void recordFilesTheRepairMade(const QueuePtr& queue);
    void queueRepairNotPossible(const QueuePtr& queue);
    void queueReadyToExtract(const QueuePtr& queue);
    void queueExtractFinished(const QueuePtr& queue);
    void queueExtractError(const QueuePtr& queue);
    void queueReadyForObfuscationCheck(const QueuePtr& queue);
    void queueObfuscationCheckDone(const QueuePtr& queue);
    void queueReadyToMoveFromTemp(const QueuePtr& queue);
    void queueMovingFromTempDone(const QueuePtr& queue);
    void queueCheckForSubExtraction(const QueuePtr& queue);
    void queueReadyForSubExtraction(const QueuePtr& queue);
    void queueSubExtractionFinished(const QueuePtr& queue);
    void queueSubExtractingError(const QueuePtr& queue);
    void queueReadyToReverseFiles(const QueuePtr& queue);
    void queueReadyToCleanUP(const QueuePtr& queue);
    void queueReadyToMoveFilesAfterDownload(const QueuePtr& queue);
    void queueIsFinished(const QueuePtr& queue);
    void queueMoveError(const QueuePtr& queue);
    void queueIncorrectPwd(const QueuePtr& queue);
    void queueIsIncomplete(const QueuePtr& queue);
    void queueIsNetworkError(const QueuePtr& queue);
    // FilePartFailed: a job heard at it while it is stopped for its disk
    // without a comment yet (a restored stop, at its hand-over) says why at
    // once.
    void queueFilePartFailed(const QueuePtr& queue);
    void queueIsNoNewsserversConfigured(const QueuePtr& queue);
    void queueIsNNTPAuthError(const QueuePtr& queue);
    void queueNoFilesFoundFor(const QueuePtr& queue);
    // The comment of a job at its end (`code`: Finished, PartialFinished):
    // the code's text, then whether its files were repaired, how many files
    // and articles are missing (told in a warning too, which the log page
    // shows, as a job released at its end has no row), and how many articles
    // were kept although they failed their CRC check.
    static QString finishedText(const QueuePtr& queue, qint64 code);
    // The code a job's chain ends at once its files are where they stay:
    // Finished when every file it asked for was written (or made by its
    // repair), PartialFinished when one was not downloaded or not written.
    static qint64 endOfChain(const QueuePtr& queue);
    // Ends the chain there (see endOfChain). A job partly finished at the
    // end of its chain is as done as a finished one: its files have moved on,
    // and a restart does not run its chain again.
    void endChain(const QueuePtr& queue);
    // What a job whose chain has ended (Finished, or PartialFinished at the
    // end of its chain) leaves: its count of nested passes, and its title
    // where the title will change.
    void chainEnded(const QueuePtr& queue);
    // A job that ends is no longer paused, nor asked to pause.
    static void endPause(const QueuePtr& queue);
    // Whether the job ends with files that lack something (FileShortfall):
    // its recovery files stay, as they do not after a success.
    static bool endsDamaged(const QueuePtr& queue);

    bool shouldJoinFilesBeforeRepair(const QueuePtr& queue) const;
    bool checkIfAllMainRepairFilesAreValid(const QueuePtr& queue);

    // The join of `queue` has written its files; `pieces` are the paths it
    // joined them from, `deleteThenGoOn` deletes them and ends the join's
    // run, `goOn` ends it alone. After a join that followed the repair the
    // job goes on from its joined files (RestorePoint::Joined), and the
    // pieces go only once the save state says so (takeAwayAfterSave): a
    // restart from an older save would check the pieces against the PAR2
    // set and find them gone. The post-processing runner calls it on the
    // main thread.
    void joinedPiecesMayGo(const QueuePtr& queue, const QStringList& pieces, std::function<void()> deleteThenGoOn,
                           std::function<void()> goOn);
    void queueNeedsMoreRepairBlocks(const QueuePtr& queue);
    void checkboxesToOnStateForQueue(const QueuePtr& queue);
    bool processEmbeddedNZB(const QueuePtr& queue);
    // The first job at JobStatus::QueuedForRepair, QueuedForExtraction,
    // ReadyToJoinFileParts or ReadyForDeepExtraction that is neither paused nor
    // cancelled: what the post-processing runner works on next.
    QueuePtr getFirstRepairOrExtractObject() const;
    // "(Paused) " before the text while the job is paused.
    static void setCommentTextField(const QueuePtr& queue, const QString& text);
    void newsgroupsRequestFinished(const QueuePtr& filepart);
    void replyObjectFinished(const QueuePtr& filepart);


    // --- search
    //
    // Completion of search-service jobs, all on the main thread: a job known
    // only by its qid gets its file list (JobStatus::DownloadingFilelist,
    // FilelistDownloaded), then the article lists of its parts in batches
    // shared by all such jobs (DownloadingSegments), and is queued like any
    // job once every part has them (SegmentsDownloaded); a part without
    // articles ends the job's completion (SegmentsDownloadError).

    // Set once at start-up; weak.
    SearchJobListsInterface* deepLookupController() const;
    void setDeepLookupController(SearchJobListsInterface* controller);
    // Set once at start-up; not owned. The search parsers ask it.
    DownloadHistoryController* downloadHistoryController() const { return downloadHistoryController_; }
    void setDownloadHistoryController(DownloadHistoryController* controller)
    {
        downloadHistoryController_ = controller;
    }

    // Handlers of JobStatus::DownloadingFilelist to SegmentsDownloadError.
    void queueRootStatusToDownloadFilelist(const QueuePtr& queue);
    void queueRootStatusToDownloadFilelistFinished(const QueuePtr& queue);
    void queueRootStatusToDownloadSegments(const QueuePtr& queue);
    void queueRootStatusToDownloadSegmentsFinished(const QueuePtr& queue);
    void queueRootStatusToDownloadSegmentsError(const QueuePtr& queue);

    void getFilelistForDPQueue(const QueuePtr& queue);
    // The file list of `queue`. An error is shown and leaves the job without
    // a list (it may ask again); never taken as an empty list.
    void childQueryResults(const ChildQueryResult& result, const QueuePtr& queue);
    void addFileparts(const QList<QueuePtr>& fileparts, const QueuePtr& queue);
    void fileListReceived(const QueuePtr& queue);
    void getSegments();
    // Up to `limit` parts, by fid, of jobs at JobStatus::DownloadingSegments
    // (not NZB jobs, lists not
    // complete) that have a fid and no articles yet, in queue order. Under
    // `arrayLock`.
    FilepartsByFid getNextObjectsForDownloadingMids(qsizetype limit) const;
    // Parts that have just received their articles.
    void midsQueryResults(const QList<QueuePtr>& fileparts);
    // YES when every part has articles (also for a job without parts).
    bool checkIfAllSegmentsReceivedForQueue(const QueuePtr& queue) const;
    void allSegmentReceivedForQueue(const QueuePtr& queue);

    // --- end of search

Q_SIGNALS:
    // Around every change of the job list, on the thread that makes it (the
    // main thread), with `arrayLock` held.
    void queueArrayWillChange();
    void queueArrayDidChange();
    // After a job's status change was handled (main thread).
    void jobStatusChanged(qint64 status);
    // After a file part's status or a job's pause changed (main thread).
    void queueItemChanged();

    // --- article hand-out
public:
    // The next article for a connection of `serverID` (a backup-only server
    // when `isBackupServer`), already moved from waiting
    // (ArticleStatus::Queued) to ArticleStatus::Downloading, or null.
    // Connection threads, several at once. An article is handed out only by
    // its own Queued -> Downloading transition, so no two connections ever
    // hold it.
    //
    // The walk does not look at every article again for every request: each
    // job keeps how far its parts have been handed out, and a log of the
    // articles that went back to waiting with a read position per server.
    // Whoever puts a single article back to Queued therefore goes through
    // requeueSegment(), and whoever queues a part again goes through
    // rewindHandoutOf() (prepareDownloadingDPFilepart() does). A part or
    // article list that was replaced is noticed by the walk itself, and so
    // is a part set back to FilePartStatus::Queued otherwise, but only once
    // a server finds nothing else of its job; resetHandoutIndex() starts a
    // job's walk over in any other case.
    SegmentPtr getNextArticleForServerID(const QString& serverID, bool isBackupServer);
    // Puts an article handed out earlier back to waiting
    // (ArticleStatus::Queued).
    void requeueSegment(const SegmentPtr& segment);
    // Forgets how far `root` was handed out; its parts are looked at anew.
    void resetHandoutIndex(const QueuePtr& root);
    // The articles of `filepart`, put back to waiting together (the part
    // queued again), are looked at anew from its first. An article of it
    // that went back earlier may still wait in the log of some server, and
    // the part's first hand-out must not depend on who asks first.
    void rewindHandoutOf(const QueuePtr& filepart);

    // Booking of a finished article; the connection manager calls exactly
    // one of them, under its own lock. Each books only on the article's own
    // transition out of downloading, so an article is counted once.
    void updateQueueAfterDownload(const SegmentPtr& segment);
    void updateQueueAfterUpload(const SegmentPtr& segment);
    void updateQueueAfterDownloadingNewsgroupList(const SegmentPtr& segment);

    // Lets backup server `serverID` serve every article of `queue`.
    void enableBackupServer(const QString& serverID, const QueuePtr& queue);

    void addFilePartToPriorityQueue(const QueuePtr& filepart);
    void removeFilePartFromPriorityQueue(const QueuePtr& filepart);
    static bool isPriorityCandidate(const QueuePtr& filepart);

    // Jobs still to download or upload; refreshes the totals below. Main
    // thread, once a second.
    qint64 getTotalFilesInQueue();
    double getAverageBandwidthUsedPerSecond();
    // A job (not paused, not cancelled) is downloading or uploading now.
    bool anyJobTransferring() const;

    double segmentsInQueue() const { return segmentsInQueue_.load(); }
    double segmentsInQueueLeft() const { return segmentsInQueueLeft_.load(); }
    double filesInQueue() const { return filesInQueue_.load(); }
    double filesLeftToDownload() const { return filesLeftToDownload_.load(); }
    double filesLeftToUpload() const { return filesLeftToUpload_.load(); }
    double bytesLeftToDownload() const { return bytesLeftToDownload_.load(); }
    double bytesLeftToUpload() const { return bytesLeftToUpload_.load(); }
    double currentBps() const { return currentBps_.load(); }
    void setCurrentBps(double bps) { currentBps_.store(bps); }
    double downloadedBytes() const { return downloadedBytes_.load(); }

    // Set once at start-up; weak.
    QueueConnectionsInterface* connectionsController() const;
    void setConnectionsController(QueueConnectionsInterface* controller);

    // Measuring aid for benchmarks: told how long each hand-out held
    // `arrayLock`, in nanoseconds, after the lock was released. Set before
    // connections run.
    void setHandoutLockHoldRecorder(std::function<void(qint64)> recorder) { lockHoldRecorder_ = std::move(recorder); }


private:
    struct HandoutIndex;
    // An upload article booked by the walk, to be read and encoded after
    // the lock is released; `sawIdleJob` when an upload job had nothing
    // waiting (its file may be closed).
    struct UploadBooking
    {
        UploadArticleSourceInterface::Booking booking;
        bool sawIdleJob = false;
    };
    // Caller holds arrayLock_. Returns a download article, or null with an
    // upload article in `upload->booking`, or null with neither. Upload jobs
    // in `unreadable` are passed over.
    SegmentPtr handOutLocked(const QString& serverID, bool isBackupServer, const QSet<const Queue*>& unreadable,
                             UploadBooking* upload);
    SegmentPtr handOutFromRoot(const QueuePtr& root, int token, bool priorityPass, bool* exhausted);
    SegmentPtr takeRoutedArticle(const QueuePtr& root, const QString& serverID);
    SegmentPtr handOutFresh(HandoutIndex& index, const QueuePtr& root, int token, bool priorityPass);
    HandoutIndex& handoutIndexFor(const QueuePtr& root);
    void pruneHandoutIndexes();
    void startDownloadOf(const SegmentPtr& segment, const QueuePtr& root, const QueuePtr& part);

    std::unordered_map<const Queue*, std::shared_ptr<HandoutIndex>> handoutIndexes_;
    std::atomic<double> segmentsInQueue_{0}, segmentsInQueueLeft_{0}, filesInQueue_{0}, filesLeftToDownload_{0},
        filesLeftToUpload_{0}, bytesLeftToDownload_{0}, bytesLeftToUpload_{0}, currentBps_{0}, downloadedBytes_{0};
    WeakDelegate<QueueConnectionsInterface> connectionsController_;
    std::function<void(qint64)> lockHoldRecorder_;
    // --- end of article hand-out

private:
    mutable QRecursiveMutex arrayLock_;
    QList<QueuePtr> queueArray_;
    QList<QueuePtr> priorityQueueArray_;
    QPointer<NZBController> nzbController_;
    // Queues the parts of big jobs for download a slice at a time, so that
    // the window never waits for a job of a hundred thousand files.
    TimeSlicedLoop partQueuing_{4, 64};
    // Jobs whose parts partQueuing_ is queueing: the job itself is queued
    // (its skipped servers forgotten, QueuedForDownload) once, when its last
    // part is, not again with every part. Main thread.
    QSet<const Queue*> queueingWholeJob_;
    // What the parts of a held job (holdJob) did that would have changed the
    // job or the lists: admitHeldJob() does it. Main thread.
    struct HeldJob
    {
        bool listed = false;    // a part would have added the job to the list
        bool priority = false;  // a part would have added it to the priority list
        bool queuedAny = false; // a part was queued for download
    };
    QHash<const Queue*, HeldJob> heldJobs_;

    // --- removal and cancellation
    // A job stopping without the repair of its set keeps no hard link to a
    // damaged file of an earlier download that par2 was to replace.
    void dropLinksToEarlierDownloads(const QueuePtr& root);
    RenameTitleController* renameTitleController_ = nullptr;
    // --- end of removal and cancellation

    // --- queueing and file-part states
    // True when a part's cancellation must be carried out (it is marked but
    // not at FilePartStatus::Cancelled yet); the success handlers stop for such parts.
    static bool isCancelledPart(const QueuePtr& filepart);
    // A part's write outcome arrived (or it was cancelled).
    void countWriteOutcome(const QueuePtr& filepart);
    void resumeAtStatus(const QueuePtr& root);
    // Queues the ticked parts of a job stopped where a file it lacks may mend
    // it (fetchesWhatItLacksAt) that are neither written nor queued, as the
    // user's request for each would (askToFetch); answers whether any was.
    bool queueWhatItLacks(const QueuePtr& root);

    Neighbours neighbours_;
    NZBFileDeletions nzbFileDeletions_;
    WeakDelegate<RepairBookkeepingInterface> repairController_;
    WeakDelegate<CleanupPatternsInterface> cleanupItemsController_;
    QPointer<FODController> fodController_;
    std::unique_ptr<UploadArticleSourceInterface> yencEncodeController_;
    // --- Message-IDs of uploads, stored before their articles go out.
    // Gives every article of `upload` still to post that has no Message-ID
    // one (through the upload source); answers whether any was given.
    bool nameUploadArticles(const QueuePtr& upload);
    // `upload` posts nothing until a save asked now (the upload at
    // UploadStatus::Queued, kept by the save state) is committed; then its
    // connections are asked again. A killed program thus posts an article
    // again only under the ID it went out with, which the server
    // recognises.
    void postOnceStored(const QueuePtr& upload);
    // The uploads postOnceStored() holds back, each with whether its
    // connections are to be asked again once the save is committed (its
    // Queued step connected them meanwhile); under arrayLock_.
    QHash<const Queue*, bool> uploadsAwaitingStore_;
    SerialQueue filenameControllerQueue_{QStringLiteral("filenameControllerQueue")};
    SerialQueue nzbCreatorQueue_{QStringLiteral("nzbCreatorQueue")};
    std::atomic<bool> noDiskSpace_{false};
    // The guard has answered since the start (outOfDiskSpace()).
    std::atomic<bool> freeSpaceKnown_{false};
    // The jobs the free-space stop paused, to go on once space is back;
    // under arrayLock_.
    QList<std::weak_ptr<Queue>> pausedForDiskSpace_;
    // Those of them the save state brought back that the restore has not
    // handed over yet (holdRestoredJobForDiskSpace); under arrayLock_.
    QList<std::weak_ptr<Queue>> restoredOnTheirWay_;
    // Such jobs let go at their hand-over whose unpausing is still to be
    // heard. Main thread.
    QSet<const Queue*> letGoAtHandOver_;
    void resumeJobsPausedForDiskSpace(const QList<std::weak_ptr<Queue>>& jobs);
    std::atomic<bool> pausedDueFullWriteQueue_{false};
    std::atomic<bool> isTerminated_{false};
    // Parts taken back as written whose Finished is still to be reported:
    // the report moves nothing on. Main thread.
    QSet<const Queue*> takenBackAsWritten_;
    // --- taking a written file the user deselected back as written
    // (QueueControllerTakeBack.cpp)
    // Ticked again: taken back while its file is what was written. The
    // stamp of a file proven in this run tells at once; otherwise the file
    // is read whole on the global pool, the part shows kCheckboxDeciding
    // meanwhile, and the answer is applied on the main thread only where
    // the request is still the user's last for the part and its job is as
    // it was (takeBackAsAsked).
    FilepartAnswer askToTakeBack(const QueuePtr& filepart, LateFilepartAnswer later);
    struct TakeBackAsked
    {
        quint64 number = 0;
        QueuePtr job;
        quint32 jobStatusAssignments = 0;
        QString jobFolder;
    };
    FileRefusal takeBackAsAsked(const QueuePtr& filepart, const TakeBackAsked& asked, const QString& whyNot);
    // Taken back where `whyNot` (why its file is not what was written) is
    // empty; otherwise refused, or, where it keeps its articles, fetched as
    // any part is.
    FileRefusal takeBackOrFetch(const QueuePtr& filepart, const QString& whyNot);
    // Written again, its job left where it is: an ended job keeps its code,
    // and its text counts what it has now.
    void takeBackAsWritten(const QueuePtr& filepart);
    // The part is written as its file now is: finished without the steps of
    // a write's outcome.
    void markWrittenAsItIs(const QueuePtr& filepart);
    // A part asked for again on a page, not a written file the user
    // deselected: queued as any part is, or refused.
    FileRefusal askToFetch(const QueuePtr& filepart);
    // A part whose file, when ticked, is taken back as written rather than
    // fetched: a written file the user deselected, or a written one ticked
    // from unticked (`tickedNow`), as the restore leaves every written file.
    static bool isTakenBackWhenTicked(const Queue& filepart, bool tickedNow);
    // The take-backs whose file is being read: the number of the part's
    // last request, whose answer alone is applied. Main thread.
    QHash<const Queue*, quint64> takeBacksReading_;
    quint64 takeBacksAsked_ = 0;
    static QString articlesNotKept();
    static QString openingTheNZBAgain();
    // The parts handed to the writer, by address; main thread.
    QHash<const Queue*, QueuePtr> writesPending_;
    std::atomic<qint64> filesInWriteQueue_{0};

    // --- job state machine
    // Runs `work` on the global pool, then `then` on the main thread unless
    // this controller is gone by then.
    void inBackground(std::function<void()> work, std::function<void()> then);
    // The files of `set` are counted again in the background, all of them
    // when `forcedAll`, else those not counted yet (see RepairBookkeeping-
    // Interface::crc32CheckFodsInRepairParent); then `then` runs as
    // inBackground's does.
    void recheckSetThen(const std::shared_ptr<RepairObject>& set, bool forcedAll, std::function<void()> then);
    // `then` once the save state holds the queue as it is now (see
    // Neighbours::saveStateThen), committed or, when `synced`, on the disk:
    // for a step that takes away what an older save state would restart the
    // job from.
    void afterSaveState(std::function<void()> then, bool synced);
    // A step that takes files away from the job's folder which an older save
    // state still names: once the save state has the job as it is now
    // committed, `paths()` (run on the pool) are set aside (SetAsideFiles),
    // `work` runs on the pool and `done` on the main thread; the files set
    // aside are deleted once that save is on the disk. Where they cannot be
    // set aside, the step waits for the disk and deletes them.
    void takeAwayAfterSave(const QueuePtr& queue, std::function<QStringList()> paths, std::function<void()> work,
                           std::function<void()> done);
    // The same for a step whose job's save state is committed past what it
    // takes away already (the clean-up, after the move): no save first.
    void takeAway(const QueuePtr& queue, std::function<QStringList()> paths, std::function<void()> work,
                  std::function<void()> done);
    // The step guard: false when the step must not start now (the job is
    // paused instead while the disk is full or a pause was asked for).
    bool mayStartStep(const QueuePtr& queue);
    // The comment of the job's code, or the hold's words while the
    // free-space guard holds it.
    void commentWithStatusText(const QueuePtr& queue) const;
    bool isHeldForDiskSpace(const QueuePtr& root) const;
    static void commentHeldForDiskSpace(const QueuePtr& root);
    // The comment of a job paused because its disk took no write (a failed
    // write, a join or an extraction that found no room), with the reason.
    void commentStoppedForTheDisk(const QueuePtr& root) const;
    // The job that owns the PAR2 set of `filepart` (or of its job).
    static QueuePtr jobOwningRepairSetOf(const QueuePtr& filepart);
    // A finished or missing part of the priority list leaves it.
    void leavePriorityList(const QueuePtr& filepart);
    // After a part is written (or found missing everywhere): the job is
    // complete once every part is in, and the job of the part's recovery
    // set may be repaired or joined now.
    void moveJobOnAfterPart(const QueuePtr& filepart);
    // The job waits for the user's resume with its files (stopped for some
    // not as written, or for a failed write): nothing written meanwhile
    // moves it on.
    static bool waitsForTheUser(const QueuePtr& job);
    // The job that owns a recovery set may go on to the set's repair or join
    // from where it is: downloading, or waiting for blocks, none of its
    // parts on its way to the disk.
    static bool ownerMayStep(const QueuePtr& owner);
    // Its set is complete enough to repair (canRepair) or to join and
    // extract (canExtract).
    static bool setTakesItOn(const QueuePtr& job);
    // Every road from a job's download to its set's steps or to its end but
    // AllFilesWritten (whose step checks for itself) comes here: its written
    // files are checked (checkWrittenFilesThen), then it moves on from its
    // download (moveOnFromItsDownload) as it is then; one check at a time
    // per job.
    void checkThenMoveOn(const QueuePtr& job);
    // To its set's repair or join when the set takes it on (it ends once
    // that chain has run, never before); else, once every part is in, where
    // its parts leave it (statusOnceAllWritten): the fetch of more blocks or
    // its end.
    void moveOnFromItsDownload(const QueuePtr& job);
    // The jobs whose check before a move is under way, each with whether
    // it was asked for again meanwhile; main thread.
    QHash<const Queue*, bool> checksBeforeAMove_;
    static bool isSplitPieceName(const QString& filename);
    bool shouldIgnoreSamples(const QueuePtr& queue) const;

    // --- search
    WeakDelegate<SearchJobListsInterface> deepLookupController_;
    DownloadHistoryController* downloadHistoryController_ = nullptr;
    // --- end of search
    // Nested passes per job since its download finished; main thread.
    QHash<const Queue*, int> nestedExtractionPasses_;

    // --- file-part writing
public:
    // The write queue the file-part dispatcher hands parts at
    // FilePartStatus::WaitingForDiskWrite to.
    FileWriteController& fileWriteController() { return fileWriteController_; }
    // The dispatcher's write hook: gives the writer the repair controller if
    // it has none yet, then queues the part.
    void addFileToWriteQueue(const QueuePtr& filepart);
    // The writer's answer to articles marked spooled whose bytes its spool
    // no longer holds: they wait for download again, counted as left to
    // download, and the part downloads them before it is written.
    void downloadSegmentsAgain(const QueuePtr& filepart, const QList<SegmentPtr>& segments);
    // The writer's answer to a written part whose file could not be brought
    // to the disk (withdrawn, its reason given): a failed write. Its job
    // stops as for one, and the part waits to be fetched again from the
    // articles it kept (or, with none, counts as a file not fetched) once
    // the user resumes the job. Taken on once the part's write outcome has
    // been handled.
    void writeNotOnTheDisk(const QueuePtr& filepart);

private:
    // A part whose write was withdrawn after its outcome was reported
    // (writeNotOnTheDisk): true when it is taken on here.
    bool writtenNoLonger(const QueuePtr& filepart);
    // The job of `filepart`, whose write failed (its reason in the part's
    // `failureReason`), stops for the user: paused, its disk not ready;
    // unless failedWriteStopsJob() says otherwise.
    void stopForAFailedWrite(const QueuePtr& filepart);
    // Whether a failed write of one of the job's files stops it
    // (FilePartFailed): where the state table leads there from its code.
    // Once its set has taken it on, its step goes on instead.
    static bool failedWriteStopsJob(const Queue& job);

    // Near the end, so that it is destroyed (waiting for the part being
    // written) before what the writer reports to.
    FileWriteController fileWriteController_;
    // Sets the write hook of `neighbours_`, which is constructed before it.
    struct FileWriterHook
    {
        explicit FileWriterHook(QueueController* controller);
    };
    FileWriterHook fileWriterHook_{this};
    // --- end of file-part writing
};
