/*
 * Records each checkbox click together with the job's checkbox value at that moment, and calls
 * onQueued for a value of 1. queued() replays the recorded calls to find the jobs that are still
 * taken in.
 */
#include "support/FakeNewsgroupListQueue.h"

#include "queue/model/Queue.h"

void FakeNewsgroupListQueue::dpRootQueueObjectCheckBoxClicked(const QueuePtr& queue)
{
    // A null queue is still recorded, with checkbox 0.
    calls_.append({queue, queue ? queue->checkbox() : 0});
    if (queue && queue->checkbox() == 1 && onQueued) onQueued(queue);
}

QList<QueuePtr> FakeNewsgroupListQueue::queued() const
{
    QList<QueuePtr> jobs;
    for (const Call& call : calls_) {
        // Only the values 1 and 0 change the result; any other checkbox value leaves the list as
        // it is.
        if (call.checkbox == 1 && !jobs.contains(call.queue))
            jobs.append(call.queue);
        else if (call.checkbox == 0)
            jobs.removeAll(call.queue);
    }
    return jobs;
}
