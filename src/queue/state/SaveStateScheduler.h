#pragma once

#include "core/DBStore.h"
#include "platform/SerialQueue.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>

class QueueController;

// Keeps the save state current while the program runs, so that a crash, a
// kill or a power cut loses at most the last half minute of the queue: the
// queue is saved at once when a job is admitted (once its import is whole),
// removed or finished (its download complete, or the job done), and
// otherwise at most every kSaveIntervalSeconds while something changed (a
// job's or a part's status, a pause).
//
// Saves run one after the other on a thread of their own; the save itself
// (SaveRestoreController::saveQueue) takes its snapshot, holding the queue's
// lock a slice of parts at a time, and writes it without. A save asked for
// while one is waiting to run is the same save.
//
// A save is handed how far it must go (DBStore::Commit): Committed, which
// survives a killed program and waits for no flush of the disk, unless a
// step asks for a Synced one (saveNowThen). What the saves leave in the
// store's write-ahead log is folded back into the file on a thread of its
// own (the checkpoint function), so that no save and no step waiting for
// one waits behind it. That thread also brings what the saves committed to
// the disk (the sync function) when work waits for it (afterSynced): a
// step that takes away files an older save names goes on after a committed
// save, and what it took away is deleted there, once a save that no longer
// names it has reached the disk.
//
// Nothing is saved before start(): until the saved queue has been restored
// whole, a save would replace it with the few jobs that reached the queue so
// far. What was asked for before start() is done then.
//
// Main thread, except stop(), which any thread may call.
class SaveStateScheduler : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kSaveIntervalSeconds = 30;
    // The log is folded back after every save that left anything in it:
    // the next save then writes it again from its start, over blocks the
    // file already has, and a save that must reach the disk waits for its
    // own bytes alone, not for the file system to record a longer log
    // (which on a busy disk waits for everything else being written).
    static constexpr qint64 kCheckpointLogBytes = 1;

    // Answers whether the queue was stored.
    using SaveFunction = std::function<bool(DBStore::Commit)>;

    // `clock` gives seconds (any origin); the system's monotonic clock when
    // empty.
    explicit SaveStateScheduler(std::function<qint64()> clock = {}, QObject* parent = nullptr);
    // Waits for a save that is running.
    ~SaveStateScheduler() override;

    // The save to run; called on the save thread. May be replaced at any
    // time. A save that was not stored lets no work waiting for a sync go
    // (afterSynced): the store still holds an older queue, which may name
    // what that work deletes.
    void setSaveFunction(SaveFunction save);
    // Run on a thread of its own after saves have been written, one at a
    // time, never waited for by a save.
    void setCheckpointFunction(std::function<void()> checkpoint);
    // Brings every save written so far to the disk and answers whether it
    // did; run on the checkpoint's thread, after the checkpoint, while work
    // waits for it.
    void setSyncFunction(std::function<bool()> sync);

    // Follows the job list and the status changes of `controller`.
    void observe(QueueController* controller);

    // The saved queue is restored: saves may begin.
    void start();
    // No save starts after this; returns once a running save and a running
    // checkpoint have ended. For the save at quit, which follows it.
    void stop();

    // A job was admitted, removed or finished: a save at once.
    void saveNow();
    // A save at once, and `then` on the main thread once it has been written
    // as far as `commit` asks: Synced for a step that deletes files an
    // earlier save state still relies on (the pieces of a joined file, the
    // archives once extracted), which must not go before the store knows
    // where the job now goes on, even across a power cut; Committed for one
    // that only has to survive a killed program. After stop() `then` never
    // runs: nothing may change on disk behind the last save.
    void saveNowThen(std::function<void()> then, DBStore::Commit commit = DBStore::Commit::Synced);
    // `work` on the checkpoint's thread once a save whose snapshot is taken
    // after this call has reached the disk (a power cut cannot undo it): for
    // the deletion of files an older save state names. A save is asked for.
    // What still waits at quit runs in runSyncedWork(), after the last save.
    void afterSynced(std::function<void()> work);
    // Runs, on the calling thread, the work that waits for a sync: after the
    // save at quit, which syncs. The next start finds nothing of it left.
    void runSyncedWork();
    // Work that waits for a sync (tests).
    int syncedWorkWaiting() const;
    // Something else changed: a save once kSaveIntervalSeconds have passed
    // since the last one.
    void noteChange();
    // The periodic check (the timer calls it every second).
    void tick();

    bool isStarted() const { return started_; }
    // Saves handed to the save thread so far.
    int savesQueued() const { return savesQueued_; }
    // Blocks until the saves queued so far have run (tests, quit).
    void waitForSaves();
    // Blocks until the checkpoints queued so far have run (tests).
    void waitForCheckpoints();

    // Whether a job that reaches `status` has finished something worth
    // saving at once: its import, its download, the job (whole or partly) or
    // an upload.
    static bool isFinishingStatus(qint64 status);

private:
    void queueSave();
    // `then` on the main thread after the saves queued so far.
    void afterQueuedSaves(std::function<void()> then);
    void queueArrayChanged();

    std::function<qint64()> clock_;
    void queueCheckpoint();
    // Checkpoint thread: the sync, and the work it lets go.
    void syncForWaitingWork();

    struct SyncedWork
    {
        int afterSave; // the first save that may let it go
        std::function<void()> work;
    };

    mutable QMutex saveLock_;
    SaveFunction save_;
    std::function<void()> checkpoint_;
    std::function<bool()> sync_;
    QList<SyncedWork> syncedWork_; // under saveLock_
    // Saves that have taken their snapshot, counted from 1, and the number
    // of the last of them that was stored.
    std::atomic<int> savesBegun_{0};
    std::atomic<int> lastSaveStored_{0};
    SerialQueue saveQueue_{QStringLiteral("saveStateQueue")};
    SerialQueue checkpointQueue_{QStringLiteral("saveStateCheckpointQueue")};
    QTimer timer_;
    QueueController* controller_ = nullptr;
    qsizetype jobCount_ = 0;
    bool started_ = false;
    std::atomic<bool> stopped_{false};
    // A save waits on the save thread and has not begun yet.
    std::shared_ptr<std::atomic<bool>> saveWaiting_ = std::make_shared<std::atomic<bool>>(false);
    // A step waits for the next save to be synced; the save that begins
    // next takes it.
    std::atomic<bool> syncAsked_{false};
    // A checkpoint waits on its thread and has not begun yet.
    std::atomic<bool> checkpointWaiting_{false};
    bool saveAsked_ = false; // before start()
    QList<std::function<void()>> thenAfterFirstSave_; // before start()
    bool changed_ = false;   // since the last save was queued
    qint64 lastSaveAt_ = 0;
    int savesQueued_ = 0;
};
