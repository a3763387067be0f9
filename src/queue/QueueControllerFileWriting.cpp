#include "queue/QueueController.h"

#include "core/Logger.h"
#include "platform/StringFormat.h"
#include "queue/model/StatusCodes.h"

#include <QMutexLocker>

QueueController::FileWriterHook::FileWriterHook(QueueController* controller)
{
    controller->neighbours().addFileToQueue = [controller](const QueuePtr& filepart) {
        controller->addFileToWriteQueue(filepart);
    };
    controller->fileWriteController_.setDownloadAgain(
        [controller](const QueuePtr& filepart, const QList<SegmentPtr>& segments) {
            controller->downloadSegmentsAgain(filepart, segments);
        });
    controller->fileWriteController_.setWriteNotOnTheDisk(
        [controller](const QueuePtr& filepart) { controller->writeNotOnTheDisk(filepart); });
    // A written part is stored as written once its digest is kept: the save
    // that follows holds it so.
    QObject::connect(&controller->fileWriteController_, &FileWriteController::digestKept, controller,
                     &QueueController::queueItemChanged);
}

void QueueController::addFileToWriteQueue(const QueuePtr& filepart)
{
    if (!fileWriteController_.repairController())
        fileWriteController_.setRepairController(repairController());
    fileWriteController_.addFileToQueue(filepart);
}

void QueueController::downloadSegmentsAgain(const QueuePtr& filepart, const QList<SegmentPtr>& segments)
{
    if (!filepart) return;
    countWriteOutcome(filepart);
    if (isCancelledPart(filepart)) {
        cancelDPFilepart(filepart);
        return;
    }
    const QueuePtr root = filepart->queue();
    if (!root) return;
    {
        QMutexLocker locker(&arrayLock_);
        double bytes = 0;
        for (const SegmentPtr& segment : segments) {
            segment->setSpooled(false);
            segment->setFiledata(QByteArray());
            segment->setStatus(ArticleStatus::Queued);
            bytes += segment->bytes();
        }
        const qint64 count = segments.size();
        filepart->increaseTotalSegmentsLeftToDownload(count);
        filepart->increaseTotalBytesLeft(bytes);
        root->increaseTotalSegmentsLeftToDownload(count);
        root->increaseTotalBytesLeft(bytes);
        // Back with the connections: the part as downloading, its job as
        // waiting for articles.
        filepart->setStatus(FilePartStatus::Downloading);
        for (const SegmentPtr& segment : segments)
            requeueSegment(segment);
    }
    if (!root->replaceStatus(JobStatus::SavingToDisk, JobStatus::QueuedForDownload))
        root->replaceStatus(JobStatus::Downloading, JobStatus::QueuedForDownload);
    BLOG(2, "Downloading %ld articles of %@ again", long(segments.size()), filepart->filename());
    startDownloading();
}

void QueueController::writeNotOnTheDisk(const QueuePtr& filepart)
{
    // A part still on its way to its outcome (or to the check of its set
    // that follows it) is taken on when it gets there (writtenNoLonger()).
    if (filepart && filepart->status() == FilePartStatus::Finished) writtenNoLonger(filepart);
}

bool QueueController::writtenNoLonger(const QueuePtr& filepart)
{
    // Written and reported so, then withdrawn by the follow of its write;
    // nothing else leaves a part at these codes unwritten with a reason. A
    // cancelled part goes as any.
    const qint64 status = filepart->status();
    if (filepart->isDownloaded() || filepart->failureReason().isEmpty() || isCancelledPart(filepart) ||
        (status != FilePartStatus::WriteFinished && status != FilePartStatus::Finished))
        return false;
    if (const QueuePtr root = filepart->queue(); root && !failedWriteStopsJob(*root)) {
        // Its job's set took it on: nothing stops, nothing is fetched again
        // (its articles stay where they are); the part is a failed write,
        // which its job's end counts.
        filepart->setStatus(FilePartStatus::WriteFailed);
        return true;
    }
    const bool kept = filepart->segmentCount() > 0;
    // Before the part is queued again: the job keeps its stop, and the part
    // is fetched once the user resumes it.
    filepart->setFailureReason(sformat(u"%@; %@", filepart->failureReason(),
                                       kept ? QStringLiteral("Resume fetches it again")
                                            : QStringLiteral("its articles were not kept, so it cannot be "
                                                             "fetched again")));
    stopForAFailedWrite(filepart);
    if (kept) {
        resetSegmentsOf(filepart);
        filepart->setStatus(JobStatus::Idle);
        prepareDownloadingDPFilepart(filepart);
    } else {
        filepart->setStatus(FilePartStatus::DownloadError);
    }
    return true;
}
