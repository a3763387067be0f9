#include "queue/QueueController.h"

#include "core/FileUtils.h"
#include "core/Logger.h"
#include "core/Utils.h"
#include "platform/UserDefaults.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/Segment.h"
#include "queue/model/StatusCodes.h"

#include <QFileInfo>

#include <cmath>

namespace {

QString codeText(qint64 code)
{
    return QCodeClass::textOf(code);
}

// Articles needed for `bytes` of file at `perArticle` bytes each; none when
// the job has no article size (rather than a division by zero).
qint64 articlesFor(double bytes, double perArticle)
{
    if (perArticle <= 0 || bytes <= 0) return 0;
    return qint64(std::ceil(bytes / perArticle));
}

} // namespace

void QueueController::makeFilePartObjectsFromUploadObject(const QueuePtr& upload)
{
    QList<QueuePtr> parts;
    if (upload->isBinaryUpload()) {
        upload->setBytes(0);
        upload->setTotalSegments(0);
        for (const QString& url : upload->rawUrls()) {
            const double bytes = double(qMax<qint64>(0, FileUtils::getFileSizeForFile(url)));
            // An empty or vanished file would be a part no article ever
            // completes; it is left out and said so.
            if (articlesFor(bytes, upload->maxArticleSize()) == 0) {
                BLOG(1, "Nothing to post in file :: %@", url);
                continue;
            }
            const QueuePtr part = Queue::create();
            part->setIsFilepart(true);
            part->setQueue(upload);
            part->setCheckbox(1);
            part->setCheckboxDisabled(true);
            part->setFilename(QFileInfo(url).fileName());
            part->setFileUrl(url);
            part->setBytes(bytes);
            part->setTotalBytesLeft(part->bytes());
            part->setTotalSegments(articlesFor(part->bytes(), upload->maxArticleSize()));
            part->setTotalSegmentsLeftToDownload(part->totalSegments());
            upload->addToBytes(part->bytes());
            upload->setTotalBytesLeft(upload->bytes());
            upload->addToTotalSegments(part->totalSegments());
            upload->setTotalSegmentsLeftToDownload(upload->totalSegments());
            part->setStatus(FilePartStatus::QueuedForUpload);
            part->setDelegate(this);
            makeSegmentsForUploadFilepart(part);
            parts.append(part);
        }
    } else {
        const QueuePtr part = Queue::create();
        part->setIsFilepart(true);
        part->setQueue(upload);
        part->setCheckbox(1);
        part->setCheckboxDisabled(true);
        part->setTitle(upload->title());
        part->setFilename(upload->title());
        part->setBytes(upload->bytes());
        part->setTotalBytesLeft(upload->bytes());
        part->setTotalSegments(1);
        part->setTotalSegmentsLeftToDownload(1);
        upload->setTotalBytesLeft(part->bytes());
        upload->setTotalSegments(part->totalSegments());
        upload->setTotalSegmentsLeftToDownload(part->totalSegments());
        part->setStatus(FilePartStatus::QueuedForUpload);
        part->setDelegate(this);
        makeSegmentsForUploadFilepart(part);
        parts.append(part);
    }
    upload->setFileparts(parts);
}

void QueueController::makeSegmentsForUploadFilepart(const QueuePtr& filepart)
{
    const QueuePtr upload = filepart->queue();
    const qint64 total = filepart->totalSegments();
    for (qint64 n = 1; n <= total; ++n) {
        const SegmentPtr segment = Segment::create();
        segment->setQueue(upload);
        segment->setFilepart(filepart);
        segment->setSegnr(n);
        segment->setSegtotal(total);
        segment->setStatus(ArticleStatus::Queued);
        filepart->appendSegment(segment);
    }
}

// ---- Upload states (main thread, called by the root dispatcher) ----

void QueueController::queueAddUploadToQueue(const QueuePtr& queue)
{
    if (queue->delegate() != this) queue->setDelegate(this);
    setCommentTextField(queue, codeText(queue->status()));
    addRootQueueObjectToQueueArray(queue);
    queue->setStatus(UploadStatus::FinalizingForUpload);
}

void QueueController::queueUpPrepareForUploading(const QueuePtr& queue)
{
    makeFilePartObjectsFromUploadObject(queue);
    // A job with nothing to cut would wait at "Queued" for an article that
    // never comes: stop it with an error the user can see instead.
    if (queue->totalSegments() <= 0) {
        BLOG(1, "Nothing to upload :: %@", queue->title());
        queue->setStatus(UploadStatus::UploadError);
        return;
    }
    // Named now, stored before the first of them goes out: the save asked
    // when the upload was added found it at a code the save state does not
    // keep, and the next one may come half a minute after posting began.
    nameUploadArticles(queue);
    {
        QMutexLocker locker(&arrayLock_);
        uploadsAwaitingStore_.insert(queue.get(), false);
    }
    queue->setStatus(UploadStatus::Queued);
    postOnceStored(queue);
}

void QueueController::queueUpQueued(const QueuePtr& queue)
{
    queue->setCommentTextField(codeText(queue->status()));
    BLOG(1, "Queued for uploading :: %@", queue->title());
    {
        // Its connections log in while its Message-IDs are stored, and are
        // asked again once they are (postOnceStored).
        QMutexLocker locker(&arrayLock_);
        const auto waiting = uploadsAwaitingStore_.find(queue.get());
        if (waiting != uploadsAwaitingStore_.end()) *waiting = true;
    }
    startUploading(queue);
}

void QueueController::queueUploading(const QueuePtr& queue)
{
    queue->setCommentTextField(codeText(queue->status()));
    changeProgressBarColor(QStringLiteral("uploadingColor"), queue);
}

void QueueController::queueUploaded(const QueuePtr& queue)
{
    queue->setCommentTextField(codeText(queue->status()));
    queue->setStatus(queue->makeNZB() ? UploadStatus::CreatingNZB : UploadStatus::CleaningUp);
}

void QueueController::queueUpMakeNZB(const QueuePtr& queue)
{
    queue->setCommentTextField(codeText(queue->status()));
    makeNZBFromUploadedQueue(queue);
}

void QueueController::queueUpMakeNZBFinished(const QueuePtr& queue)
{
    queue->setStatus(queue->uploadNZB() ? UploadStatus::ReadyToUploadNZB : UploadStatus::CleaningUp);
}

void QueueController::queueUpMakeNZBError(const QueuePtr& queue)
{
    queue->setCommentTextField(sformat(u"Upload finished... %@", codeText(queue->status())));
}

void QueueController::queueUploadNZB(const QueuePtr& queue)
{
    BLOG(1, "Preparing to upload the NZB file :: %@", QFileInfo(queue->nzbExportUrl()).fileName());
    prepairNZBToUpload(queue);
}

void QueueController::queueUpCleanUP(const QueuePtr& queue)
{
    queue->setStatus(UploadStatus::Finished);
}

void QueueController::queueUpFinished(const QueuePtr& queue)
{
    queue->setCommentTextField(codeText(queue->status()));
    clearQueueObject(queue);
    cleanUpQueueAfterFinishingObject(queue);
}

void QueueController::queueUpNoServersAvailable(const QueuePtr& queue)
{
    queue->setCommentTextField(codeText(queue->status()));
}

void QueueController::queueUpError(const QueuePtr& queue)
{
    // With what stopped it, where a step gave a reason: the row names it
    // until the user removes the job.
    const QString reason = queue->failureReason();
    queue->setCommentTextField(reason.isEmpty() ? codeText(queue->status())
                                                : sformat(u"%@ (%@)", codeText(queue->status()), reason));
}

void QueueController::queueUpPostingDenied(const QueuePtr& queue)
{
    queue->setCommentTextField(codeText(queue->status()));
    // An NZB would list articles the server does not hold.
    if (queue->makeNZB())
        BLOG(4, "No NZB written for %@: the news server did not accept every article of it", queue->title());
}

// ---- The NZB of an upload ----

void QueueController::makeNZBFromUploadedQueue(const QueuePtr& queue)
{
    if (neighbours_.addNZBCreatorOperation) neighbours_.addNZBCreatorOperation(queue);
}

void QueueController::prepairNZBToUpload(const QueuePtr& queue)
{
    if (queue->isCancelled()) return;
    // The resets below are bookkeeping of a new upload, not progress to report.
    queue->setDelegate(nullptr);
    clearQueueObject(queue);
    queue->setHasPassword(false);
    queue->setTotalSegments(0);
    queue->setTotalSegmentsLeftToDownload(0);
    queue->setBytes(0);
    queue->setTotalBytesLeft(0);
    queue->setIsBinaryUpload(true);
    queue->setRawUrls({queue->nzbExportUrl()});
    queue->setFileparts({});
    queue->setMakeNZB(false);
    queue->setDelegate(this);
    queue->setStatus(UploadStatus::FinalizingForUpload);
}

// ---- Message-IDs stored before the articles go out ----

bool QueueController::nameUploadArticles(const QueuePtr& upload)
{
    UploadArticleSourceInterface* source = yencEncodeController_.get();
    if (!source) return false;
    bool named = false;
    for (const QueuePtr& part : upload->fileparts()) {
        if (!part) continue;
        for (const SegmentPtr& segment : part->segments()) {
            if (!segment || segment->status() == ArticleStatus::Uploaded || !segment->mid().isEmpty()) continue;
            source->makeMidForSegment(segment);
            named = true;
        }
    }
    return named;
}

bool QueueController::awaitsItsMessageIdsStored(const Queue& upload) const
{
    return uploadsAwaitingStore_.contains(&upload);
}

void QueueController::postOnceStored(const QueuePtr& upload)
{
    // Asked with the upload at Queued, a code the save keeps: the save that
    // lets it go holds its articles and their IDs.
    afterSaveState(
        [this, upload] {
            bool connect = false;
            {
                QMutexLocker locker(&arrayLock_);
                connect = uploadsAwaitingStore_.take(upload.get());
            }
            // Else its Queued step is still to come, and connects it then.
            const qint64 status = upload->status();
            if (connect && (status == UploadStatus::Queued || status == UploadStatus::Uploading))
                startUploading(upload);
        },
        false);
}

// ---- A restored upload ----

void QueueController::addRestoredUploadQueueObjectToQueueArray(const QueuePtr& queue)
{
    const int tag = UserDefaults::standard().integerForKey("queueCleaningTag");
    // Articles to post stored without their Message-IDs (a store of an
    // older build) are named and stored before any of them goes out.
    const bool named = queue->status() == UploadStatus::Queued && nameUploadArticles(queue);
    {
        QMutexLocker locker(&arrayLock_);
        if (named) uploadsAwaitingStore_.insert(queue.get(), false);
        Q_EMIT queueArrayWillChange();
        if (queue->downloadFirst()) {
            queueArray_.insert(0, queue);
            queue->setDownloadFirst(false);
        } else if (tag == 1 || tag == 2) {
            queueArray_.append(queue);
        } else {
            queueArray_.insert(getPositionOfFirstFinishedObject(), queue);
        }
        Q_EMIT queueArrayDidChange();
    }
    queue->setDelegate(this);
    queue->setTotalBytesTextField(Utils::formatBytes(queue->bytes()));
    if (named) postOnceStored(queue);
}
