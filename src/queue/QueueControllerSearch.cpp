/*
 * Drives a search-service job from its list of parts to queued downloads. The list is asked for
 * through the deep lookup controller, and its parts are attached to the job under the array lock.
 * The job's code then moves from DownloadingFilelist through FilelistDownloaded to
 * DownloadingSegments. Segment lookups run in batches drawn from jobs at DownloadingSegments, and
 * each answer is judged per job. A job whose every part has segments reaches SegmentsDownloaded,
 * and its ticked parts are then queued.
 */
#include "queue/QueueController.h"

#include "core/DialogBoxes.h"
#include "platform/NotificationHub.h"
#include "queue/files/QueueFileUtils.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/StatusCodes.h"

#include <QHash>
#include <QMutexLocker>
#include <QVariantMap>

SearchJobListsInterface* QueueController::deepLookupController() const
{
    return deepLookupController_.get();
}

// The controller passed replaces the held one through reset. With null held, the getFidsFor and
// startDownloadingMids calls below do nothing.
void QueueController::setDeepLookupController(SearchJobListsInterface* controller)
{
    deepLookupController_.reset(controller);
}

void QueueController::queueRootStatusToDownloadFilelist(const QueuePtr& queue)
{
    if (!queue) return;
    setCommentTextField(queue, QCodeClass::textOf(JobStatus::DownloadingFilelist));
    getFilelistForDPQueue(queue);
}

void QueueController::getFilelistForDPQueue(const QueuePtr& queue)
{
    if (!queue) return;
    // A delegate is set only when there is none, so that this controller hears the job's status
    // changes.
    if (!queue->delegate()) queue->setDelegate(this);
    if (SearchJobListsInterface* search = deepLookupController_.get()) search->getFidsFor(queue);
}

void QueueController::childQueryResults(const ChildQueryResult& result, const QueuePtr& queue)
{
    if (!queue) return;
    if (result.failed()) {
        DialogBoxes::alertBoxDefault(*result.error, QStringLiteral("Please try again."));
        // The job keeps no list, so queueing it again asks for the list
        // again; it must not rest at DownloadingFilelist as if a request were running.
        queue->setStatus(JobStatus::Idle);
        queue->setCheckboxDisabled(false);
        return;
    }
    // Parts are attached before the code moves to FilelistDownloaded and before the notice is
    // posted, so anything reacting to either finds them on the job.
    addFileparts(result.contentArray, queue);
    fileListReceived(queue);
    NotificationHub::defaultCenter().post(QStringLiteral("NewFilepartsReceived"), this,
                                          {{QStringLiteral("queue"), QVariant::fromValue(queue)}});
}

void QueueController::addFileparts(const QList<QueuePtr>& fileparts, const QueuePtr& queue)
{
    if (!queue) return;
    {
        // Connection threads walk the parts of queued jobs.
        QMutexLocker locker(&arrayLock_);
        for (const QueuePtr& part : fileparts) {
            // Null entries are skipped; every other part is tied to its root job and to this
            // controller as its delegate.
            if (!part) continue;
            part->setQueue(queue);
            part->setDelegate(this);
            queue->appendFilepart(part);
        }
    }
    // The pars-only flag is worked out again only for a job holding repair files; otherwise it
    // stays as it was.
    if (queue->hasRepairFiles()) queue->setIsParsOnly(QueueFileUtils::checkIfSetOnlyContainsRepairFiles(queue));
}

void QueueController::fileListReceived(const QueuePtr& queue)
{
    if (!queue) return;
    queue->setFilelistReceived(true);
    queue->setStatus(JobStatus::FilelistDownloaded);
}

void QueueController::queueRootStatusToDownloadFilelistFinished(const QueuePtr& queue)
{
    if (!queue) return;
    // Idle comes first, so a job not flagged for segments rests there and waits for the user.
    queue->setStatus(JobStatus::Idle);
    if (queue->shouldDownloadSegments()) queue->setStatus(JobStatus::DownloadingSegments);
}

void QueueController::queueRootStatusToDownloadSegments(const QueuePtr& queue)
{
    if (!queue) return;
    setCommentTextField(queue, QCodeClass::textOf(JobStatus::DownloadingSegments));
    queue->setCheckboxDisabled(true);
    getSegments();
}

void QueueController::getSegments()
{
    if (SearchJobListsInterface* search = deepLookupController_.get()) search->startDownloadingMids();
}

// Gathers up to limit parts that still lack segments, keyed by fid. With limit 3, job A with parts
// of segment counts 5, 0 and 0 (fids "a" and "b") and job B with one part of count 0 (fid "c")
// gives a, b, c; the batch then stops. A repeated fid replaces the earlier part, so size counts
// distinct fids.
FilepartsByFid QueueController::getNextObjectsForDownloadingMids(qsizetype limit) const
{
    FilepartsByFid parts;
    if (limit <= 0) return parts;
    QMutexLocker locker(&arrayLock_);
    for (const QueuePtr& root : queueArray_) {
        // NZB jobs, jobs whose segments are all in, and jobs at any other code give nothing.
        if (root->isNZB() || root->segmentsReceived() || root->status() != JobStatus::DownloadingSegments)
            continue;
        for (const QueuePtr& part : root->fileparts()) {
            if (part->segmentCount() > 0) continue;
            const QString fid = part->fid();
            if (fid.isEmpty()) continue;
            parts.insert(fid, part);
            if (parts.size() >= limit) return parts;
        }
    }
    return parts;
}

void QueueController::midsQueryResults(const QList<QueuePtr>& fileparts)
{
    // An empty answer only alerts the user; no job's code changes.
    if (fileparts.isEmpty()) {
        DialogBoxes::alertBoxDefault(QStringLiteral("No articles received."),
                                     QStringLiteral("The file does not exists on the server."));
        return;
    }
    // By job, in the order the jobs first appear.
    QList<QueuePtr> roots;
    QHash<const Queue*, QList<QueuePtr>> partsOf;
    for (const QueuePtr& part : fileparts) {
        const QueuePtr root = part ? part->queue() : nullptr;
        if (!root) continue;
        auto it = partsOf.find(root.get());
        if (it == partsOf.end()) {
            roots.append(root);
            it = partsOf.insert(root.get(), {});
        }
        it->append(part);
    }
    // Jobs are judged once each, in the order they first appear in the answer. A job with a part
    // still lacking segments stays at DownloadingSegments for a later batch; its parts that have
    // segments go to Idle.
    for (const QueuePtr& root : roots) {
        if (checkIfAllSegmentsReceivedForQueue(root)) {
            root->setSegmentsReceived(true);
            allSegmentReceivedForQueue(root);
            continue;
        }
        for (const QueuePtr& part : root->fileparts()) {
            if (part->segmentCount() > 0) part->setStatus(JobStatus::Idle);
        }
    }
}

bool QueueController::checkIfAllSegmentsReceivedForQueue(const QueuePtr& queue) const
{
    if (!queue) return false;
    // A job with no parts passes as complete, because the loop finds nothing to refuse.
    for (const QueuePtr& part : queue->fileparts()) {
        if (part->segmentCount() == 0) return false;
    }
    return true;
}

void QueueController::allSegmentReceivedForQueue(const QueuePtr& queue)
{
    if (queue) queue->setStatus(JobStatus::SegmentsDownloaded);
}

void QueueController::queueRootStatusToDownloadSegmentsFinished(const QueuePtr& queue)
{
    if (!queue) return;
    // A header request ends through the reply-post notice, and none of its parts is queued.
    if (queue->isHeaderRequest()) {
        replyObjectFinished(queue);
        return;
    }
    queue->setSegmentsReceived(true);
    queue->setShouldDownloadSegments(false);
    queue->setStatus(JobStatus::Idle);
    queue->setCheckboxDisabled(false);
    if (queue->shouldSelectAllFileparts()) {
        queue->setShouldSelectAllFileparts(false);
        checkboxesToOnStateForQueue(queue);
    }
    // Only ticked parts are queued, after the select-all above may have ticked them; held repair
    // volumes stay unticked.
    for (const QueuePtr& part : queue->fileparts()) {
        if (part->checkbox() == 1) addDPFilepartToQueue(part);
    }
}

void QueueController::queueRootStatusToDownloadSegmentsError(const QueuePtr& queue)
{
    if (!queue) return;
    queue->setSegmentsReceived(false);
    queue->setShouldDownloadSegments(false);
    queue->setStatus(JobStatus::Idle);
    queue->setCheckboxDisabled(false);
    cancelDPRootQueueObject(queue);
    const bool isReplyPost = queue->isReplyPost();
    // Every part is unticked. For a reply post, the error notice is posted once for each part.
    for (const QueuePtr& part : queue->fileparts()) {
        part->setCheckbox(0);
        if (isReplyPost)
            NotificationHub::defaultCenter().post(QStringLiteral("BodyDownloadedErrorForReplyPost"), this);
    }
}
