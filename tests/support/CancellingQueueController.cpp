/*
 * Passes on only the changes into the cancelled state: a file part that becomes cancelled goes to
 * fStatusToCancelled, a job goes to queueCancelled, and every other change is ignored.
 */
#include "support/CancellingQueueController.h"

#include "queue/model/StatusCodes.h"

void CancellingQueueController::statusChangedForFilepart(const QueuePtr& filepart, qint64, qint64 toValue)
{
    if (toValue == FilePartStatus::Cancelled) fStatusToCancelled(filepart);
}

void CancellingQueueController::statusChangedForQueueObject(const QueuePtr& queue, qint64, qint64 toValue)
{
    if (toValue == JobStatus::Cancelled) queueCancelled(queue);
}
