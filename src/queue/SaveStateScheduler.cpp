/*
 * Decides when the queue's state is written and runs the writes off the main thread. Job
 * admissions, removals and finishing statuses ask for a save at once. Other changes only mark the
 * state dirty, and a one-second timer saves it once kSaveIntervalSeconds have passed since the
 * last save. Saves run one at a time on their own queue with at most one waiting, and each save
 * that runs a save function queues a checkpoint on a second queue, again with at most one waiting.
 * Requests made before start() are remembered and replayed by it; stop() waits for both queues and
 * makes every later request do nothing.
 */
#include "queue/SaveStateScheduler.h"

#include "queue/QueueController.h"
#include "queue/StatusCodes.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <utility>

namespace {

qint64 monotonicSeconds()
{
    // The reference point is taken on the first call, so the default clock counts whole seconds
    // since then; only differences of its readings are used.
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
    // The functions are swapped under saveLock_ because the queued operations copy them from
    // worker threads.
    QMutexLocker locker(&saveLock_);
    save_ = std::move(save);
}

void SaveStateScheduler::setCheckpointFunction(std::function<void()> checkpoint)
{
    QMutexLocker locker(&saveLock_);
    checkpoint_ = std::move(checkpoint);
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
    // This count is the baseline queueArrayChanged() compares against to tell an admission or
    // removal from a move.
    jobCount_ = controller->queueArray().size();
    connect(controller, &QueueController::queueArrayDidChange, this, &SaveStateScheduler::queueArrayChanged);
    connect(controller, &QueueController::jobStatusChanged, this, [this](qint64 status) {
        // Finishing statuses save at once; any other status change waits for the timer.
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
    // start() acts only once, and never after stop().
    if (started_ || stopped_.load()) return;
    started_ = true;
    // Starting the interval here puts the first timed save of ordinary changes at least
    // kSaveIntervalSeconds after start.
    lastSaveAt_ = clock_();
    timer_.start();
    if (saveAsked_) queueSave();
    // Callbacks held for the first save are chained behind the save just queued, in the order they
    // were asked for.
    for (std::function<void()>& then : std::exchange(thenAfterFirstSave_, {}))
        afterQueuedSaves(std::move(then));
}

void SaveStateScheduler::stop()
{
    stopped_.store(true);
    // Operations still queued see stopped_ and return at once, so these waits end after the save
    // and checkpoint already running.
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

void SaveStateScheduler::saveNowThen(std::function<void()> then)
{
    if (!then || stopped_.load()) return;
    // Asked before the save is queued: a save that has begun but not yet
    // taken it syncs, and its snapshot, taken after, holds the change too.
    syncAsked_.store(true);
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
    saveQueue_.addOperation([this, then = std::move(then)] {
        if (stopped_.load()) return;
        // then() is posted to this object's thread through the event loop, and is skipped if the
        // scheduler stopped meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, then] {
                if (!stopped_.load()) then();
            },
            Qt::QueuedConnection);
    });
}

void SaveStateScheduler::noteChange()
{
    changed_ = true;
}

void SaveStateScheduler::tick()
{
    // Example: after a save at second 10, a change noted at second 12 is saved by the first tick
    // at which the clock minus 10 reaches kSaveIntervalSeconds; with no change noted, ticks do
    // nothing.
    if (started_ && changed_ && clock_() - lastSaveAt_ >= kSaveIntervalSeconds) queueSave();
}

void SaveStateScheduler::queueSave()
{
    if (stopped_.load()) return;
    // Flags are cleared and the time stamped even when this request merges into a waiting save,
    // since that save will include this change.
    changed_ = false;
    saveAsked_ = false;
    lastSaveAt_ = clock_();
    // The save already waiting will see this change too: its snapshot is
    // taken when it begins.
    if (saveWaiting_->exchange(true)) return;
    ++savesQueued_;
    saveQueue_.addOperation([this, waiting = saveWaiting_] {
        // Clearing the flag first lets a change noted during this save queue a new save rather
        // than merge into one already under way.
        waiting->store(false);
        if (stopped_.load()) return;
        // A synced commit is used when any saveNowThen() asked since the last save began; the flag
        // is consumed here.
        const bool synced = syncAsked_.exchange(false);
        SaveFunction save;
        {
            QMutexLocker locker(&saveLock_);
            save = save_;
        }
        if (!save) return;
        save(synced ? DBStore::Commit::Synced : DBStore::Commit::Committed);
        queueCheckpoint();
    });
}

void SaveStateScheduler::queueCheckpoint()
{
    // Same merging as saves: a checkpoint already waiting covers this request.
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
