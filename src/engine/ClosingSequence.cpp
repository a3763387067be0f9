/*
 * Runs the quit in three phases, one after another: closing the connections, waiting for the write
 * queue to drain, then saving the queue state, after which the files-on-disk list is saved and
 * finished is emitted. Each phase reports per phase through setStatus and setCancelEnabled, and
 * polls its condition on its own 500 ms timer. A cancel method ends its phase early and moves on.
 * start must be called once to begin, and closeWindow, guarded by finished_, is the only place
 * finished is emitted.
 */
#include "engine/ClosingSequence.h"

#include "core/Logger.h"
#include "core/MainConnectionsInterface.h"
#include "core/MainQueueFlags.h"
#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "postprocess/CleanupItemsController.h"
#include "queue/files/FODController.h"


ClosingSequence::ClosingSequence(QObject* parent) : QObject(parent)
{
    // Single-shot: if the sequence has not finished when the delay runs out, showWindowRequested
    // is emitted once; closeWindow stops this timer, so a quick quit never asks for the window.
    windowDelayTimer_.setSingleShot(true);
    connect(&windowDelayTimer_, &QTimer::timeout, this, &ClosingSequence::showWindowRequested);
    // Each poll's Started flag keeps it from being started twice, since QTimer::start on a running
    // timer would restart its interval.
    for (QTimer* t : {&connectionsTimer_, &flushTimer_, &queueExportTimer_})
        t->setInterval(500);
    connect(&connectionsTimer_, &QTimer::timeout, this, &ClosingSequence::checkIfconnectionsAreClosed);
    connect(&flushTimer_, &QTimer::timeout, this, &ClosingSequence::flushFiles);
    connect(&queueExportTimer_, &QTimer::timeout, this, &ClosingSequence::checkIfQueueIsWrittenToDatabase);
}

ClosingSequence::~ClosingSequence() = default;

void ClosingSequence::setCleanupItemsController(CleanupItemsController* c)
{
    cleanupItemsController_ = c;
}

void ClosingSequence::setFodController(FODController* c)
{
    fodController_ = c;
}

void ClosingSequence::start()
{
    // The preference is in seconds, so 2 becomes 2000 ms; the three exports below are called
    // before the first phase begins.
    windowDelayTimer_.start(int(UserDefaults::standard().integerForKey(QStringLiteral("closingWindowDelay")) * 1000));
    exportCleanupItems();
    exportDownloadHistory();
    exportWatchdogEntries();
    closeConnections();
}

double ClosingSequence::secondsSinceStart() const
{
    // Measured from the latest startTime_.start(), which each phase restarts, so a logged 1.50
    // means 1.5e9 ns into the current phase; 0 before any phase began.
    return startTime_.isValid() ? double(startTime_.nsecsElapsed()) / 1e9 : 0.0;
}

void ClosingSequence::setStatus(Phase phase, const QString& text)
{
    status_[phase] = text;
    Q_EMIT statusChanged(phase, text);
}

void ClosingSequence::setCancelEnabled(Phase phase, bool enabled)
{
    // cancelEnabled_ is also the guard each cancel method checks, so a phase cannot be cancelled
    // once its button is off.
    cancelEnabled_[phase] = enabled;
    Q_EMIT cancelEnabledChanged(phase, enabled);
}

void ClosingSequence::exportCleanupItems()
{
    if (cleanupItemsController_ && cleanupItemsController_->shouldSave())
        cleanupItemsController_->saveItems();
}

void ClosingSequence::exportDownloadHistory()
{
    if (services_.saveHistory)
        services_.saveHistory();
}

void ClosingSequence::exportWatchdogEntries()
{
    if (services_.saveWatchdogEntries)
        services_.saveWatchdogEntries();
}

void ClosingSequence::exportFodList()
{
    // A write the store refused is logged there and changes nothing in the
    // store: the index stays as the last save stored it, and the quit goes
    // on, as nothing more can be done for it now.
    if (fodController_)
        (void)fodController_->saveAllEntries();
    // Set even without a controller: it records that the step was reached, not that a save
    // happened.
    fodListExported_ = true;
}

// --- phase 1: connections ---

void ClosingSequence::closeConnections()
{
    startTime_.start();
    // With the preference off, the phase is skipped: connectionsAreClosed runs at once, reports
    // Done, and the quit goes straight to flushing.
    if (!UserDefaults::standard().boolForKey(QStringLiteral("closeConnectionsOnExit"))) {
        connectionsAreClosed();
        return;
    }
    BLOG(0, "Closing connections.");
    setCancelEnabled(Connections, true);
    setStatus(Connections, QStringLiteral("Working"));
    // A missing controller or zero open connections ends the phase at once; otherwise the poll
    // rechecks the count every 500 ms until it drops below 1.
    if (connectionsController_ && connectionsController_->openConnectionsNr() > 0) {
        connectionsController_->disconnectAll();
        if (!connectionsTimerStarted_) {
            connectionsTimerStarted_ = true;
            connectionsTimer_.start();
        }
    } else {
        connectionsAreClosed();
    }
}

void ClosingSequence::checkIfconnectionsAreClosed()
{
    const qint64 open = connectionsController_ ? connectionsController_->openConnectionsNr() : 0;
    setStatus(Connections, sformat(u"%ld", open));
    if (open < 1)
        connectionsAreClosed();
}

void ClosingSequence::stopConnectionsTimer()
{
    if (connectionsTimerStarted_) {
        connectionsTimer_.stop();
        connectionsTimerStarted_ = false;
    }
}

void ClosingSequence::connectionsAreClosed()
{
    BLOG(2, " * Connections are closed after\t: %.02f seconds.", secondsSinceStart());
    stopConnectionsTimer();
    setStatus(Connections, closeConnectionsCancelled_ ? QStringLiteral("Cancelled") : QStringLiteral("Done"));
    setCancelEnabled(Connections, false);
    // Statistics are saved here, once the connections phase is over, before the write-queue phase
    // begins.
    if (services_.saveStats)
        services_.saveStats();
    flushFiles();
}

void ClosingSequence::cancelClosingConnections()
{
    if (!cancelEnabled_[Connections])
        return;
    BLOG(2, " * Cancelled closing connections after\t: %.02f seconds.", secondsSinceStart());
    closeConnectionsCancelled_ = true;
    setCancelEnabled(Connections, false);
    setStatus(Connections, QStringLiteral("Cancelled"));
    connectionsAreClosed();
}

// --- phase 2: the write queue ---

void ClosingSequence::flushFiles()
{
    // The phase starts at its first call; the later ones are its polls. Once
    // cancelled the button stays off, so the save cannot be started twice.
    if (!flushTimerStarted_ && !flushingFilesCancelled_)
        startTime_.start();
    if (!flushingFilesCancelled_)
        setCancelEnabled(Flushing, true);

    // No queue controller or no file waiting ends the phase; the save starts here only if the
    // phase was not cancelled, because cancelFlushingFiles has already started it.
    const qint64 waiting = queueController_ ? queueController_->filesInWriteQueue() : 0;
    if (waiting < 1) {
        setStatus(Flushing, flushingFilesCancelled_ ? QStringLiteral("Cancelled") : QStringLiteral("Done"));
        stopFlushTimer();
        setCancelEnabled(Flushing, false);
        if (!flushingFilesCancelled_)
            saveQueueToDB();
        return;
    }
    BLOG(1, "Waiting for remaining files to be written (%ld)", waiting);
    Logger::shared()->writeToConsole(
        sformat(u"%s Waiting for remaining files to be written (%ld)\n", __func__, waiting));
    setStatus(Flushing, sformat(u"%ld files", waiting));
    // While files remain, the first call starts the 500 ms poll, which calls back here until the
    // count reaches 0.
    if (!flushTimerStarted_) {
        flushTimerStarted_ = true;
        flushTimer_.start();
    }
}

void ClosingSequence::stopFlushTimer()
{
    flushTimer_.stop();
    flushTimerStarted_ = false;
}

void ClosingSequence::cancelFlushingFiles()
{
    if (!cancelEnabled_[Flushing])
        return;
    BLOG(2, " * Cancelled flushing files after\t: %.02f seconds.", secondsSinceStart());
    flushingFilesCancelled_ = true;
    setCancelEnabled(Flushing, false);
    setStatus(Flushing, QStringLiteral("Cancelled"));
    saveQueueToDB();
}

// --- phase 3: the save state ---

void ClosingSequence::saveQueueToDB()
{
    // Only the first call saves, because both the end of the flush phase and its cancel lead here.
    if (saveStarted_)
        return;
    saveStarted_ = true;
    startTime_.start();
    setCancelEnabled(SaveState, true);
    setStatus(SaveState, QStringLiteral("Saving"));
    if (!queueExportTimerStarted_) {
        queueExportTimerStarted_ = true;
        queueExportTimer_.start();
    }
    QPointer<ClosingSequence> self(this);
    // The background task captures a copy of the save function and a QPointer, never this, so it
    // reads no member; the done flag is set in the main-thread callback only while the sequence
    // still exists.
    std::function<void()> save = services_.saveQueue;
    Dispatch::global([self, save] {
        if (save)
            save();
        Dispatch::onMain([self] {
            if (self)
                self->queueExportDone_ = true;
        });
    });
}

void ClosingSequence::checkIfQueueIsWrittenToDatabase()
{
    // Polled every 500 ms, so the end of the save is noticed up to half a second late.
    if (queueExportDone_)
        queueIsWritten();
}

void ClosingSequence::stopQueueExportTimer()
{
    if (queueExportTimerStarted_) {
        queueExportTimer_.stop();
        queueExportTimerStarted_ = false;
    }
}

void ClosingSequence::queueIsWritten()
{
    stopQueueExportTimer();
    setStatus(SaveState, queueExportCancelled_ ? QStringLiteral("Cancelled") : QStringLiteral("Done"));
    setCancelEnabled(SaveState, false);
    // The files-on-disk list is saved only on this path; cancelling the save state goes to
    // closeWindow without it.
    exportFodList();
    closeWindow();
}

void ClosingSequence::cancelSaveState()
{
    if (!cancelEnabled_[SaveState])
        return;
    BLOG(2, " * Cancelled exporting SaveState after\t: %.02f seconds.", secondsSinceStart());
    queueExportCancelled_ = true;
    setCancelEnabled(SaveState, false);
    setStatus(SaveState, QStringLiteral("Cancelled"));
    stopQueueExportTimer();
    // The background save may still be running, but its done flag is no longer polled once the
    // timer is stopped.
    closeWindow();
}

void ClosingSequence::closeWindow()
{
    if (finished_)
        return;
    finished_ = true;
    windowDelayTimer_.stop();
    stopConnectionsTimer();
    stopFlushTimer();
    stopQueueExportTimer();
    // The log is flushed before finished is emitted, ahead of whatever its receivers do.
    Logger::shared()->flush();
    Q_EMIT finished();
}
