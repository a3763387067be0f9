#pragma once

#include "platform/WeakDelegate.h"
#include "queue/NZBFileDeletions.h"
#include "queue/model/Queue.h"
#include "queue/state/DBSaveRestore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class FODController;
class QueueController;
class RepairBookkeepingInterface;

// Carries the queue across a restart through "savestate.db": at quit every
// job worth keeping is written with its parts and articles; at start the
// rows are read back on a background thread, the jobs rebuilt with statuses
// they can go on from, and each handed to the scheduler as if just added.
//
// One instance per load and per save. loadQueue() and saveQueue() run off
// the main thread: a load builds every object there (without observers) as
// its row is read, then starts each job on the main thread and waits for
// it (a job of many parts a slice at a time, RestoredJobStart), queues the
// job's PAR2 re-analysis on the global pool, and that hands the job over on
// the main thread. Jobs may therefore reach the queue in another order than
// they were saved. A save takes a snapshot of the queue (SaveStateSnapshot:
// each job whole between two of its steps, the queue's `arrayLock` held for
// a slice of parts at a time) and writes it with the lock released, in one
// transaction. It changes nothing on the live jobs: saves also run while the
// queue runs (SaveStateScheduler).
class SaveRestoreController
{
public:
    SaveRestoreController();
    ~SaveRestoreController();

    QueueController* queueController() const;
    void setQueueController(QueueController* controller);
    // For a load only.
    RepairBookkeepingInterface* repairController() const;
    void setRepairController(RepairBookkeepingInterface* controller);

    // Background thread. Returns once every saved job is rebuilt and its
    // start and hand-off are scheduled; the set-aside folders of jobs that
    // did not come back are deleted once the restored queue is stored.
    // A saved queue that is there but cannot be read restores nothing and is
    // kept as it is: no save replaces it, nor does any other write change
    // it, until a start reads it. The user is told.
    void loadQueue();
    // Background thread (or any thread but one the scheduler's lock holder
    // waits on). Answers whether the queue was stored; when not, the
    // previous save state is left as it was. `beforeWriting`, when given,
    // runs after the queue's snapshot is taken and before it is written: a
    // store kept beside the queue (the files-on-disk index) written there
    // covers every part the stored queue has as written, whenever the
    // program stops; it is handed `commit` for its own write. `commit`:
    // how far the write goes before this answers (DBStore::Commit); the
    // saves made while the program runs are Committed, the one before a step
    // deletes files an older save names is Synced, the one at quit Final.
    // A saved queue that the load could not read is not replaced: the save
    // answers false and writes nothing of the queue (`beforeWriting` runs
    // all the same); the NZB files that wait for the save of jobs no longer
    // kept go all the same, as no save of the run would ever let them go.
    [[nodiscard]] bool saveQueue(const std::function<void(DBStore::Commit)>& beforeWriting = {},
                   DBStore::Commit commit = DBStore::Commit::Final);
    // Folds the save state's write-ahead log back into its file once the log
    // has grown to `minLogBytes` (DBStore::checkpoint).
    static void checkpointStore(qint64 minLogBytes);
    // Brings every save written so far to the disk (DBStore::sync).
    [[nodiscard]] static bool syncStore();
    // Any thread: the stored job `qid` has `folder` as its download folder,
    // written at once and on the disk when this answers, rather than with the
    // next save (a save under way is waited for, and one that follows takes
    // the folder from the job). False when the store refused it; nothing is
    // done without a store, nor to a saved queue kept unread.
    [[nodiscard]] static bool storeJobFolder(const QString& qid, const QString& folder);
    // Main thread: stops a running load.
    void cancelLoading();
    // Main thread, after loadQueue() returned: runs `fn` once every job of
    // the load is handed over to the scheduler (at once when none is still
    // on its way). Until then the queue lacks restored jobs, and a save would
    // lose them.
    void whenRestored(std::function<void()> fn);
    bool isCancelled() const { return cancelled_->load(); }

    // The rebuild of loadQueue(): the rows as the store returns them.
    void processImport(const QList<QStringList>& rows);
    // Why a rebuilt job cannot be restored (it could never move in the
    // queue): an unknown status, an import that had not ended, an NZB job
    // without parts. (A part of an NZB job that has no articles and is not
    // written costs the job nothing else: a PAR2 file such as that is left
    // out, as other PAR2 files stand in for it; any other counts as a file
    // not fetched.)
    // Empty when it can. Such a job is dropped with a log line and a message
    // naming it; the rest of the queue comes back.
    static QString whyNotRestorable(const Queue& job);
    QueuePtr makeUpQueue(const QStringList& row);
    void makeSegment(const QStringList& row, const QueuePtr& filepart);
    // What a written file of `job` lacked when its row was stored, as the
    // row keeps it (DBSaveRestore): its mark, the articles missing in it and
    // those that failed their CRC check, counted for the job too. False when
    // the row, from a store written before the marks were kept, does not
    // say (recoverMarksOfAnOlderStore).
    [[nodiscard]] static bool restoreWhatTheFileLacks(const QStringList& row, const QueuePtr& part,
                                                      const QueuePtr& job);
    // Written `parts` of `job` whose rows, from a store written before the
    // marks were kept, do not say what their files lack: a file the program
    // named in upper case for articles missing (its record in `index` keeps
    // the name it came with) is marked incomplete, the number unknown.
    static void recoverMarksOfAnOlderStore(const QueuePtr& job, const QList<QueuePtr>& parts,
                                           FODController* index);

    // The status a job stored at RestorePoint::Finishing comes back in: the
    // start of the step it was in, each of which can be run again.
    static qint64 finishingStatusToResumeAt(qint64 savedStatus);

private:
    // The walk of the stored rows: the jobs rebuilt so far, and the job and
    // part the rows that follow belong to.
    struct Rebuild
    {
        QList<QueuePtr> jobs;
        // The NZB files that waited to be deleted when their jobs were saved.
        QHash<const Queue*, NZBFileDeletions::Entry> nzbFileOf;
        // Row ID -> the job or part it became (null when it was not
        // restored), for the rows that name their owner.
        QHash<qint64, QueuePtr> byId;
        // The jobs whose rows kept their reason for a stop for the disk.
        QSet<const Queue*> diskReasonStored;
        // The jobs the program had paused for want of disk space.
        QSet<const Queue*> heldForDiskSpace;
        // The written parts of each job whose rows do not say what their
        // files lack (a store written before that was kept).
        QHash<const Queue*, QList<QueuePtr>> marksNotStored;
        QueuePtr currentJob;
        QueuePtr currentPart;
    };
    // Background thread: one row into `rebuild`; false when the walk ends
    // there (a row of another shape, or a cancel).
    bool rebuildRow(Rebuild& rebuild, const QStringList& row);
    QueuePtr makeQueue(const QStringList& row, Rebuild& rebuild);
    QueuePtr makeFilepart(const QStringList& row, const QueuePtr& job, Rebuild& rebuild);
    // Background thread: each rebuilt job started on the main thread (and
    // waited for), then its analysis and hand-over scheduled.
    void startRebuiltJobs(Rebuild& rebuild);

    // The hand-overs still on their way, and who waits for the last one.
    struct Restoring
    {
        std::atomic<int> pending{0};
        QList<std::function<void()>> waiting; // main thread
    };
    // Main thread: `fn` once the last hand-over of `restoring` has run.
    static void whenHandedOver(const std::shared_ptr<Restoring>& restoring, std::function<void()> fn);
    // The end of a load: the set-aside folders and the final-folder records
    // of jobs no longer in the queue go once the restored queue is stored.
    void removeWhatJobsGoneLeft();
    // The end of a load that could not read `store`.
    static void keepUnreadQueue(const DBSaveRestore& store);

    std::shared_ptr<Restoring> restoring_ = std::make_shared<Restoring>();
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    QPointer<QueueController> queueController_;
    WeakDelegate<RepairBookkeepingInterface> repairController_;
    QElapsedTimer startTime_;
};
