/*
 * Gives file parts their article lists and sorts a finished batch. parseQueryResult reads DATA
 * records, makes a queued Segment for each whose file id is in the batch, gathers them per part in
 * first-seen order, then hands each part its earlier plus new segments once through
 * setOrderedSegments; ERROR records go to the system console. After the batch, checkBatch splits
 * parts by whether they now have segments, and markPartsWithoutSegments marks the jobs of the
 * empty ones.
 */
#include "search/DeepLookupMidsParser.h"

#include "queue/model/Queue.h"
#include "queue/model/Segment.h"
#include "queue/model/StatusCodes.h"
#include "search/DeepLookupConsole.h"
#include "search/DeepLookupRecord.h"

#include <QHash>
#include <QSet>

namespace {

// Indexes 1 to 5 are read, so records with fewer than six fields are dropped.
constexpr qsizetype kDataRecordFields = 6;

} // namespace

FilepartsByFid DeepLookupMidsParser::parseQueryResult(const std::optional<QString>& text,
                                                      const FilepartsByFid& parts) const
{
    // Without a reply text no part changes.
    if (!text) return parts;
    // Collected first and given to each part once, in order.
    QHash<Queue*, QList<SegmentPtr>> arrived;
    QList<QueuePtr> order;
    DeepLookupRecord::forEachLine(*text, [&](QStringView line) {
        const DeepLookupRecord record(line);
        const QStringView kind = record.kind();
        if (kind == QLatin1String("DATA")) {
            if (record.size() < kDataRecordFields) return true;
            const QString fid = record.text(1);
            const QueuePtr part = parts.value(fid);
            if (!part) return true;
            QString mid = record.text(2).trimmed();
            if (mid.isEmpty()) return true;
            // A mid "abc@x" becomes "<abc@x>"; one already in brackets stays as it is.
            if (!(mid.startsWith(QLatin1Char('<')) && mid.endsWith(QLatin1Char('>'))))
                mid = QLatin1Char('<') + mid + QLatin1Char('>');
            const SegmentPtr segment = Segment::create();
            segment->setFid(fid);
            segment->setMid(mid);
            segment->setBytes(record.number(3));
            segment->setSegnr(record.int32(4));
            segment->setSegtotal(record.int32(5));
            segment->setFilepart(part);
            segment->setQueue(part->queue());
            segment->setStatus(ArticleStatus::Queued);
            // Keyed by the part's pointer; order keeps the parts in the order their first record
            // came.
            auto it = arrived.find(part.get());
            if (it == arrived.end()) {
                order.append(part);
                it = arrived.insert(part.get(), {});
            }
            it->append(segment);
        } else if (kind == QLatin1String("ERROR")) {
            deepLookupConsole(u"%s ERROR: %@", "[DeepLookupMidsParser parseQueryResult]", record.text(1));
        }
        return true;
    });
    for (const QueuePtr& part : order) {
        // Earlier segments come first, then the new ones, and setOrderedSegments orders the whole
        // list once per part.
        QList<SegmentPtr> segments = part->segments();
        segments.append(arrived.value(part.get()));
        part->setOrderedSegments(std::move(segments));
    }
    return parts;
}

DeepLookupMidsParser::BatchOutcome DeepLookupMidsParser::checkBatch(const FilepartsByFid& parts)
{
    BatchOutcome outcome;
    for (const QueuePtr& part : parts) {
        if (!part) continue;
        // Null parts are skipped; a part with any segment counts as received, even one it had
        // before this batch.
        if (part->segmentCount() > 0)
            outcome.received.append(part);
        else
            outcome.withoutSegments.append(part);
    }
    return outcome;
}

QList<QueuePtr> DeepLookupMidsParser::markPartsWithoutSegments(const QList<QueuePtr>& parts)
{
    QList<QueuePtr> marked;
    QSet<Queue*> seen;
    for (const QueuePtr& part : parts) {
        if (!part) continue;
        deepLookupConsole(u"%s ALERT: Segment fetch error for FID: %@ (%@)",
                          "[DeepLookupMidsParser markPartsWithoutSegments]", part->fid(), part->filename());
        const QueuePtr job = part->queue();
        // Several empty parts of one job log each part but set that job's status once.
        if (!job || seen.contains(job.get())) continue;
        seen.insert(job.get());
        job->setStatus(JobStatus::SegmentsDownloadError);
        marked.append(job);
    }
    return marked;
}
