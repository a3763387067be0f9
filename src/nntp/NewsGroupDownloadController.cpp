/*
 * Asks a news server for its full list of newsgroups by handing the download queue a job of its
 * own: one root, one file part and one segment. getNewsGroupListFromServerID() builds that job and
 * keeps it in queueRequestObject_, which cancel() and the result handler later act on. The result
 * comes as a hub notification and is handled on the main thread, or posted to the controller's
 * thread when it arrives on another. An "ok" status takes the segment's data out of the job and
 * hands it to the delegate, and any result for a pending job ends with connectionIsClosed. The
 * delegate and queueController_ may be absent; a call to either is then skipped.
 */
#include "nntp/NewsGroupDownloadController.h"

#include "core/Logger.h"
#include "nntp/NewsGroupDownloadControllerDelegate.h"
#include "platform/Dispatch.h"
#include "queue/model/NewsgroupListQueueInterface.h"
#include "queue/model/Queue.h"
#include "queue/model/StatusCodes.h"

#include <QPointer>

NewsGroupDownloadController::NewsGroupDownloadController(QObject* parent) : QObject(parent)
{
    // QPointer turns null when the controller is deleted, so a notification already posted to its
    // thread finds it gone rather than a dangling pointer.
    QPointer<NewsGroupDownloadController> self(this);
    NotificationHub::defaultCenter().addObserver(QString::fromLatin1(kResultNotification), this,
                                                 [self](const Notification& notification) {
                                                     if (!self) return;
                                                     // Only on the main thread is the handler called at
                                                     // once; otherwise the notification is copied into a
                                                     // call queued to the controller's thread.
                                                     if (Dispatch::isMainThread()) {
                                                         self->newsgroupListDownloadResult(notification);
                                                         return;
                                                     }
                                                     Dispatch::onThreadOf(self, [self, notification] {
                                                         if (self)
                                                             self->newsgroupListDownloadResult(notification);
                                                     });
                                                 });
}

NewsGroupDownloadController::~NewsGroupDownloadController()
{
    // Stops new deliveries; calls already queued are caught by the QPointer check in the
    // constructor.
    NotificationHub::defaultCenter().removeObserver(this);
}

// The job's shape is root, then one file part, then one segment, and the part and the segment both
// link back to the root; root and part carry the same 100 bytes and one segment left.
QueuePtr NewsGroupDownloadController::makeQueueObject()
{
    const QString title = QString::fromLatin1(kTitle);
    const QueuePtr root = Queue::create();
    root->setTitle(title);
    root->setBytes(100.0);
    root->setTotalBytesLeft(100.0);
    root->setTotalSegments(1);
    root->setTotalSegmentsLeftToDownload(1);
    root->setIsNewsgroupsRequest(true);
    root->setSegmentsReceived(true);
    root->setFilelistReceived(true);
    root->setCheckbox(1);

    const QueuePtr part = Queue::create();
    part->setQueue(root);
    part->setIsFilepart(true);
    part->setCheckboxDisabled(true);
    part->setCheckbox(1);
    part->setTitle(title);
    part->setFilename(title);
    part->setBytes(100.0);
    part->setTotalBytesLeft(100.0);
    part->setTotalSegments(1);
    part->setTotalSegmentsLeftToDownload(1);
    part->setStatus(FilePartStatus::Queued);

    const SegmentPtr segment = Segment::create();
    segment->setQueue(root);
    segment->setFilepart(part);
    segment->setSegnr(1);
    segment->setSegtotal(1);
    segment->setStatus(ArticleStatus::Queued);

    // The links are set last, after each object is filled in; each list holds exactly one entry.
    part->setSegments({segment});
    root->setFileparts({part});
    return root;
}

void NewsGroupDownloadController::getNewsGroupListFromServerID(const QString& serverID)
{
    // Reset here, so a cancel of an earlier request does not drop this request's reply in
    // newsgroupsReceived().
    cancelled_ = false;
    // An empty id makes no job, and queueRequestObject_ keeps whatever job it held before.
    if (serverID.isEmpty()) {
        connectionStatusReceivedDelegate(QStringLiteral("Unknown server selected"));
        return;
    }
    const QueuePtr job = makeQueueObject();
    job->setServerID(serverID);
    // Stored before the queue is asked, so cancel() and the result handler can find the job even
    // when there is no queue.
    queueRequestObject_ = job;
    if (!queueController_) {
        // Nothing would ever fetch the job: the window is told the download
        // is over rather than left waiting.
        BLOG(3, "No download queue for the newsgroup list request");
        connectionIsClosedDelegate();
        return;
    }
    // The same call cancel() makes: the job's checkbox (1 here, 0 there) is what tells the queue
    // to take the job up or drop it.
    queueController_->dpRootQueueObjectCheckBoxClicked(job);
    connectionStatusReceivedDelegate(QStringLiteral("Newsgroups listing queued for download"));
}

void NewsGroupDownloadController::cancel()
{
    // Set even when there is no job, and it stays set until the next request; a reply that still
    // arrives is then dropped, but the job is still marked finished.
    cancelled_ = true;
    if (!queueRequestObject_) return;
    queueRequestObject_->setCheckbox(0);
    if (queueController_) queueController_->dpRootQueueObjectCheckBoxClicked(queueRequestObject_);
}

void NewsGroupDownloadController::newsgroupListDownloadResult(const Notification& notification)
{
    // Only a controller with a request of its own waits for a result.
    if (!queueRequestObject_) return;
    // Any status other than exactly "ok", a missing key included, skips the data; the delegate
    // still hears that the connection closed.
    if (notification.userInfo.value(QStringLiteral("status")).toString() == QLatin1String("ok"))
        newsgroupsReceived();
    connectionIsClosedDelegate();
}

void NewsGroupDownloadController::newsgroupsReceived()
{
    const QueuePtr job = queueRequestObject_;
    if (!job) return;
    if (!cancelled_) {
        const QList<QueuePtr> parts = job->fileparts();
        // A job without parts or segments sends nothing on, and is still marked finished below.
        const QList<SegmentPtr> segments = parts.isEmpty() ? QList<SegmentPtr>() : parts.first()->segments();
        if (!segments.isEmpty()) {
            // QByteArray shares its data, so emptying the segment's data afterwards leaves reply
            // intact.
            const QByteArray reply = segments.first()->filedata();
            // The reply is not kept in the queue: a list is megabytes long.
            segments.first()->setFiledata(QByteArray());
            // The part also drops its segment list, so nothing in the job still reaches the data.
            parts.first()->setSegments({});
            BLOG(2, "Newsgroups list received");
            newsgroupsListReceivedDelegate(reply);
        }
    }
    // Reached whether the job was cancelled or its data was found.
    job->setStatus(JobStatus::Finished);
}

void NewsGroupDownloadController::updateConnectionStatus(const QString& text)
{
    connectionStatusReceivedDelegate(text);
}

void NewsGroupDownloadController::newsgroupsListReceivedDelegate(const QByteArray& reply)
{
    // delegate_ may be null; each of these three forwarders then does nothing.
    if (delegate_) delegate_->newsgroupsReceived(reply);
}

void NewsGroupDownloadController::connectionStatusReceivedDelegate(const QString& text)
{
    if (delegate_) delegate_->connectionStatusReceived(text);
}

void NewsGroupDownloadController::connectionIsClosedDelegate()
{
    if (delegate_) delegate_->connectionIsClosed();
}
