/*
 * Builds the NZB document of a finished upload with an NZBWriter, writes it to a new file, and
 * sets the job's status. addOperation queues a shared creator on a serial queue. main resolves the
 * weakly held job and runs createdNZBForQueue, which checks folder access and the target name
 * first. makeNZBForQueue then lays down the header, the file tags and the footer, and exports the
 * text only when no step failed.
 */
#include "posting/NZBCreator.h"

#include "core/FileUtils.h"
#include "core/Logger.h"
#include "platform/SerialQueue.h"
#include "queue/model/Segment.h"
#include "queue/model/StatusCodes.h"

namespace {

NZBWriter::Options creatorOptions()
{
    NZBWriter::Options options;
    // Each file element takes its subject from the filename of the part's first segment, or empty
    // text when the part has no segments.
    options.subject = [](const QueuePtr& filepart) {
        const QList<SegmentPtr> segments = filepart->segments();
        return segments.isEmpty() || !segments.first() ? QString() : segments.first()->filename();
    };
    options.subjectName = QStringLiteral("filename");
    options.tagsEndTheirLines = false;
    return options;
}

} // namespace

NZBCreator::NZBCreator(const QueuePtr& queue) : queue_(queue), writer_(creatorOptions())
{}

void NZBCreator::addOperation(SerialQueue& nzbCreatorQueue, const QueuePtr& upload)
{
    // The lambda shares ownership of the creator, so the creator lives until the serial queue runs
    // it.
    auto creator = std::make_shared<NZBCreator>(upload);
    nzbCreatorQueue.addOperation([creator] { creator->main(); });
}

void NZBCreator::main()
{
    // lock() gives null for a job that is already gone, and the next step treats that as a
    // cancellation.
    createdNZBForQueue(queue_.lock());
}

void NZBCreator::createdNZBForQueue(const QueuePtr& queue)
{
    if (!queue || queue->isCancelled()) {
        BLOG(2, "Stop due cancellation :: %@", queue ? queue->title() : QString());
        return;
    }
    if (!FileUtils::enableFileAccessForKey(QStringLiteral("uploadNZBExportPath"))) {
        BLOG(4, "'NZB export folder (NZB files for uploaded items)' no longer exists or access is denied.");
        queue->setStatus(UploadStatus::NZBCreationError);
        return;
    }
    const QString wanted = queue->nzbExportUrl();
    // A taken name is swapped for a free alternative, which is saved on the job so that the log
    // line and the export below use it.
    if (FileUtils::doesFileExists(wanted)) {
        const QString alternative = FileUtils::createAlternativeFilenameFor(wanted);
        // Every alternative taken: writing anyway would replace one of them.
        if (alternative.isEmpty()) {
            BLOG(3, "NZB creation cancelled due to errors.");
            queue->setStatus(UploadStatus::NZBCreationError);
            return;
        }
        queue->setNzbExportUrl(alternative);
    }
    BLOG(2, "NZB filename to export :: %@", queue->nzbExportUrl());
    makeNZBForQueue(queue);
    if (hasErrors()) {
        BLOG(3, "NZB creation cancelled due to errors.");
        queue->setStatus(UploadStatus::NZBCreationError);
    } else {
        queue->setStatus(UploadStatus::NZBCreated);
    }
}

void NZBCreator::makeNZBForQueue(const QueuePtr& queue)
{
    const QList<QueuePtr> parts = queue->fileparts();
    writer_.begin(parts);
    makeHeader();
    for (const QueuePtr& part : parts) {
        // Null parts are skipped here, but the writer already received the full list in begin().
        if (part) makeFileTag(part);
    }
    makeFooter();
    if (!hasErrors()) exportNZBForQueue(queue);
}

void NZBCreator::makeHeader()
{
    writer_.makeHeader();
}

void NZBCreator::makeFileTag(const QueuePtr& filepart)
{
    writer_.makeFileTag(filepart);
}

void NZBCreator::makeGroupTag(const QueuePtr& filepart)
{
    writer_.makeGroupTag(filepart);
}

void NZBCreator::makeSegmentsTag(const QueuePtr& filepart)
{
    writer_.makeSegmentsTag(filepart);
}

void NZBCreator::makeFooter()
{
    writer_.makeFooter();
}

void NZBCreator::exportNZBForQueue(const QueuePtr& queue)
{
    const QString path = queue->nzbExportUrl();
    // A failed write is recorded in hasErrors_, which createdNZBForQueue reads to set
    // NZBCreationError.
    if (!NZBWriter::writeNewFile(path, writer_.text().toUtf8())) {
        hasErrors_ = true;
        return;
    }
    BLOG(1, "Finished saving NZB :: %@", path);
}
