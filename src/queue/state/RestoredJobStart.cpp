#include "queue/state/RestoredJobStart.h"

#include "platform/Dispatch.h"
#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"

#include <QElapsedTimer>

#include <utility>

RestoredJobStart::RestoredJobStart(QueuePtr job, QueueController* queueController, int budgetMs, int minimumParts)
    : job_(std::move(job)), queueController_(queueController), budgetMs_(budgetMs), minimumParts_(minimumParts)
{}

bool RestoredJobStart::runSlice()
{
    if (whole_ || !job_) return false;
    if (!*reportsHandled_) return true;
    QElapsedTimer clock;
    clock.start();
    if (next_ < 0) begin();
    int started = 0;
    while (next_ < parts_.size() &&
           (!sliced_ || started < minimumParts_ || clock.elapsed() < budgetMs_)) {
        startPart(parts_[next_++]);
        ++started;
    }
    if (next_ < parts_.size()) {
        // Handed to the main thread after every report of this slice.
        *reportsHandled_ = false;
        Dispatch::onMain([handled = reportsHandled_] { *handled = true; });
        return true;
    }
    finish();
    return false;
}

void RestoredJobStart::runAll()
{
    if (whole_ || !job_) return;
    if (next_ < 0) begin();
    while (next_ < parts_.size())
        startPart(parts_[next_++]);
    finish();
}

// Which lists were received is known from what was saved: a search-service
// job saved before its lists arrived must fetch them again.
void RestoredJobStart::begin()
{
    next_ = 0;
    assignmentsAtStart_ = job_->statusAssignments();
    pausedAtStart_ = job_->isPaused();
    job_->startAllObservers();
    parts_ = job_->fileparts();
    if (job_->isNZB() || job_->isUploadObject()) {
        job_->setFilelistReceived(true);
        job_->setSegmentsReceived(true);
    } else {
        bool articlesKnown = !parts_.isEmpty();
        for (const QueuePtr& part : std::as_const(parts_)) {
            if (!part->isDownloaded() && part->segmentCount() == 0) articlesKnown = false;
        }
        job_->setFilelistReceived(!parts_.isEmpty());
        job_->setSegmentsReceived(articlesKnown);
    }
    sliced_ = job_->filelistReceived() && job_->segmentsReceived();
    if (sliced_ && queueController_) queueController_->holdJob(job_);
}

void RestoredJobStart::startPart(const QueuePtr& part)
{
    part->startAllObservers();
    part->setDelegate(queueController_);
    // A job that has ended comes back as it ended: nothing of it is fetched
    // unless the user asks for a file of it.
    if (!part->isDownloaded() && part->checkbox() == 1 && !job_->isUploadObject() &&
        part->segmentCount() > 0 && !QueueController::hasEnded(job_->status()) && queueController_) {
        // A part comes back marked queued, but none of its counters do: it
        // is queued as a new one, or the scheduler, which sees the job
        // admitted by the part before it, would take it as counted already
        // and never fetch the rest of it.
        part->setStatus(JobStatus::Idle);
        queueController_->dpFilepartObjectCheckBoxClicked(part);
    }
}

void RestoredJobStart::finish()
{
    whole_ = true;
    parts_.clear();
    if (sliced_ && queueController_) queueController_->admitHeldJob(job_);
    // Announced once the job is whole and listed: the scheduler takes a
    // job that is not paused as resumed, and starts it.
    job_->setIsPaused(job_->isPaused());
}
