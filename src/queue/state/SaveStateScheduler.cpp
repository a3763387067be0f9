#include "queue/state/SaveStateScheduler.h"

#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <utility>

namespace {

qint64 monotonicSeconds()
{
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed() / 1000;
}

} // namespace

SaveStateScheduler::SaveStateScheduler(std::function<qint64()> clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : std::function<qint64()>(monotonicSeconds))
{
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &SaveStateScheduler::tick);
}

SaveStateScheduler::~SaveStateScheduler()
{
    stop();
}

void SaveStateScheduler::setSaveFunction(SaveFunction save)
{
    QMutexLocker locker(&saveLock_);
    save_ = std::move(save);
}

void SaveStateScheduler::setCheckpointFunction(std::function<void()> checkpoint)
{
    QMutexLocker locker(&saveLock_);
    checkpoint_ = std::move(checkpoint);
}

void SaveStateScheduler::setSyncFunction(std::function<bool()> sync)
{
    QMutexLocker locker(&saveLock_);
    sync_ = std::move(sync);
}

bool SaveStateScheduler::isFinishingStatus(qint64 status)
{
    return status == JobStatus::NZBParsed || status == JobStatus::AllFilesWritten ||
           status == JobStatus::Finished ||
           status == JobStatus::PartialFinished || status == UploadStatus::Finished;
}

void SaveStateScheduler::observe(QueueController* controller)
{
    controller_ = controller;
    if (!controller) return;
    jobCount_ = controller->queueArray().size();
    connect(controller, &QueueController::queueArrayDidChange, this, &SaveStateScheduler::queueArrayChanged);
    connect(controller, &QueueController::jobStatusChanged, this, [this](qint64 status) {
        if (isFinishingStatus(status))
            saveNow();
        else
            noteChange();
    });
    connect(controller, &QueueController::queueItemChanged, this, &SaveStateScheduler::noteChange);
}

// Told with the queue's lock held: only the number of jobs is read here.
void SaveStateScheduler::queueArrayChanged()
{
    const qsizetype count = controller_ ? controller_->queueArray().size() : 0;
    const bool admittedOrRemoved = count != jobCount_;
    jobCount_ = count;
    if (admittedOrRemoved)
        saveNow();
    else
        noteChange(); // a job moved
}

void SaveStateScheduler::start()
{
    if (started_ || stopped_.load()) return;
    started_ = true;
    lastSaveAt_ = clock_();
    timer_.start();
    if (saveAsked_) queueSave();
    for (std::function<void()>& then : std::exchange(thenAfterFirstSave_, {}))
        afterQueuedSaves(std::move(then));
}

void SaveStateScheduler::stop()
{
    stopped_.store(true);
    saveQueue_.waitUntilAllOperationsAreFinished();
    checkpointQueue_.waitUntilAllOperationsAreFinished();
}

void SaveStateScheduler::saveNow()
{
    if (!started_) {
        saveAsked_ = true;
        return;
    }
    queueSave();
}

void SaveStateScheduler::saveNowThen(std::function<void()> then, DBStore::Commit commit)
{
    if (!then || stopped_.load()) return;
    // Asked before the save is queued: a save that has begun but not yet
    // taken it syncs, and its snapshot, taken after, holds the change too.
    if (commit != DBStore::Commit::Committed) syncAsked_.store(true);
    if (!started_) {
        saveAsked_ = true;
        thenAfterFirstSave_.append(std::move(then));
        return;
    }
    queueSave();
    afterQueuedSaves(std::move(then));
}

void SaveStateScheduler::afterQueuedSaves(std::function<void()> then)
{
    // The save queue runs one operation at a time: this one follows the save
    // just asked for (or the one waiting, whose snapshot is yet to be taken).
    // A save that was not stored lets `then` run all the same: the steps
    // that wait here set aside what they take away and delete nothing, a
    // start from the older save puts it back, and the deletion waits for a
    // stored save (afterSynced).
    saveQueue_.addOperation([this, then = std::move(then)] {
        if (stopped_.load()) return;
        QMetaObject::invokeMethod(
            this,
            [this, then] {
                if (!stopped_.load()) then();
            },
            Qt::QueuedConnection);
    });
}

void SaveStateScheduler::afterSynced(std::function<void()> work)
{
    if (!work) return;
    {
        QMutexLocker locker(&saveLock_);
        // A save that has begun took its snapshot before this call; the
        // next one to begin holds what the caller changed.
        syncedWork_.append({savesBegun_.load() + 1, std::move(work)});
    }
    saveNow();
}

void SaveStateScheduler::runSyncedWork()
{
    QList<SyncedWork> waiting;
    {
        QMutexLocker locker(&saveLock_);
        waiting = std::exchange(syncedWork_, {});
    }
    for (const SyncedWork& w : std::as_const(waiting))
        w.work();
}

int SaveStateScheduler::syncedWorkWaiting() const
{
    QMutexLocker locker(&saveLock_);
    return int(syncedWork_.size());
}

void SaveStateScheduler::syncForWaitingWork()
{
    std::function<bool()> sync;
    {
        QMutexLocker locker(&saveLock_);
        if (syncedWork_.isEmpty()) return;
        sync = sync_;
    }
    // Read before the sync: the saves stored by now are on the disk when
    // it answers yes.
    const int written = lastSaveStored_.load();
    if (!sync || !sync()) return;
    QList<SyncedWork> ready;
    {
        QMutexLocker locker(&saveLock_);
        for (qsizetype i = 0; i < syncedWork_.size();) {
            if (syncedWork_[i].afterSave <= written)
                ready.append(syncedWork_.takeAt(i));
            else
                ++i;
        }
    }
    for (const SyncedWork& w : std::as_const(ready))
        w.work();
}

void SaveStateScheduler::noteChange()
{
    changed_ = true;
}

void SaveStateScheduler::tick()
{
    if (started_ && changed_ && clock_() - lastSaveAt_ >= kSaveIntervalSeconds) queueSave();
    // A sync that did not go through is tried again.
    if (started_ && syncedWorkWaiting() > 0) queueCheckpoint();
}

void SaveStateScheduler::queueSave()
{
    if (stopped_.load()) return;
    changed_ = false;
    saveAsked_ = false;
    lastSaveAt_ = clock_();
    // The save already waiting will see this change too: its snapshot is
    // taken when it begins.
    if (saveWaiting_->exchange(true)) return;
    ++savesQueued_;
    saveQueue_.addOperation([this, waiting = saveWaiting_] {
        waiting->store(false);
        if (stopped_.load()) return;
        const bool synced = syncAsked_.exchange(false);
        SaveFunction save;
        {
            QMutexLocker locker(&saveLock_);
            save = save_;
        }
        const int number = ++savesBegun_;
        if (!save || save(synced ? DBStore::Commit::Synced : DBStore::Commit::Committed))
            lastSaveStored_.store(number);
        queueCheckpoint();
    });
}

void SaveStateScheduler::queueCheckpoint()
{
    if (stopped_.load() || checkpointWaiting_.exchange(true)) return;
    checkpointQueue_.addOperation([this] {
        checkpointWaiting_.store(false);
        if (stopped_.load()) return;
        std::function<void()> checkpoint;
        {
            QMutexLocker locker(&saveLock_);
            checkpoint = checkpoint_;
        }
        if (checkpoint) checkpoint();
        syncForWaitingWork();
    });
}

void SaveStateScheduler::waitForSaves()
{
    saveQueue_.waitUntilAllOperationsAreFinished();
}

void SaveStateScheduler::waitForCheckpoints()
{
    checkpointQueue_.waitUntilAllOperationsAreFinished();
}
