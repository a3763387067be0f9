#pragma once

#include "queue/model/Queue.h"

#include <QList>
#include <QPointer>

#include <memory>

class QueueController;

// The start of a job read back from the save state, on the main thread: its
// observers started, then for each part its observers, the scheduler as its
// delegate, and, when it is checked and still has articles to fetch, its
// queueing for download; last, the job's pause state announced again, which
// the scheduler takes as a pause or as a resume that starts the job.
//
// A job of many parts is started a slice of parts at a time, the event loop
// running between two slices, so that the window never waits long for it.
// A slice waits until the changes the one before reported have been
// handled on the main thread: they come faster than they are handled, and
// a hundred thousand parts' worth waiting at once would take some fifty
// megabytes. Meanwhile the scheduler holds the job out of its lists
// (QueueController::holdJob): until its last part is queued it is neither
// shown nor handed an article, and the job is admitted whole. Only a job
// whose file and article lists are both known is sliced: one that fetches
// them again changes its status at its first part, and that status is acted
// on with the job in the list; its parts are started in one go.
class RestoredJobStart
{
public:
    // Each slice starts at least `minimumParts` parts, then more until
    // `budgetMs` have passed.
    static constexpr int kSliceMs = 4;
    static constexpr int kMinimumParts = 64;

    RestoredJobStart(QueuePtr job, QueueController* queueController, int budgetMs = kSliceMs,
                     int minimumParts = kMinimumParts);

    // Main thread: the next slice (the first one begins the start), or
    // nothing while the reports of the last one wait; answers whether parts
    // are left for another.
    bool runSlice();
    // Main thread: the whole start (or what is left of it) at once, for a
    // caller that cannot let the event loop run between slices.
    void runAll();
    // Whether the whole start has run.
    bool isWhole() const { return whole_; }
    // The job's status assignments when its start began.
    quint32 statusAssignmentsAtStart() const { return assignmentsAtStart_; }
    // Whether the job was paused when its start began.
    bool pausedAtStart() const { return pausedAtStart_; }

private:
    void begin();
    void startPart(const QueuePtr& part);
    void finish();

    QueuePtr job_;
    QPointer<QueueController> queueController_;
    int budgetMs_;
    int minimumParts_;
    QList<QueuePtr> parts_;
    qsizetype next_ = -1; // -1 until the start begins
    bool sliced_ = false;
    bool whole_ = false;
    // Set on the main thread once the reports of the last slice are handled.
    std::shared_ptr<bool> reportsHandled_ = std::make_shared<bool>(true);
    quint32 assignmentsAtStart_ = 0;
    bool pausedAtStart_ = false;
};
