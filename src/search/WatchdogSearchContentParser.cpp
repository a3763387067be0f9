/*
 * Parses one Watchdog search reply line by line into download jobs. A FILE/QID record starts a
 * job, a FILE/FID record adds a file part to the current job, and a FILE/SEG record adds an
 * article to the current part. Articles gather in a list that is handed to their part when the
 * next part or job starts, or when the reply ends. INFO and ERROR lines fill the result's info and
 * error. At the end the jobs are sorted oldest first and the newest job date is recorded.
 */
#include "search/WatchdogSearchContentParser.h"

#include "core/FileUtils.h"
#include "core/Logger.h"
#include "platform/UserDefaults.h"
#include "queue/model/Queue.h"
#include "queue/model/Segment.h"
#include "queue/model/StatusCodes.h"
#include "search/DeepLookupChildsParser.h"
#include "search/DeepLookupConsole.h"
#include "search/DeepLookupRecord.h"

#include <algorithm>

namespace {

// The fields a record must reach.
constexpr qsizetype kJobFields = 17;
// Records with fewer fields than these minimums are skipped; only a short QID line is written to
// the console.
constexpr qsizetype kPartFields = 8;
constexpr qsizetype kSegmentFields = 5;

using Titles = DeepLookupChildsParser;

} // namespace

bool WatchdogSearchContentParser::isUsableMessageId(QStringView mid)
{
    if (mid.isEmpty()) return false;
    for (const QChar c : mid) {
        const char16_t u = c.unicode();
        // ASCII ids may not contain space or anything below it, DEL, '<' or '>'. Other characters
        // are rejected only if they are control characters or whitespace. "a b" fails and "abc@x"
        // passes.
        if (u < 0x80) {
            if (u <= 0x20 || u == 0x7f || u == u'<' || u == u'>') return false;
        } else if (c.category() == QChar::Other_Control || c.isSpace()) {
            return false;
        }
    }
    return true;
}

WatchdogSearchContentParser::Result
WatchdogSearchContentParser::parseSearchResult(const std::optional<QString>& text) const
{
    // The incomplete threshold is read once per reply and passed to every job.
    const qint64 incompleteLimit =
        UserDefaults::standard().integerForKey(QStringLiteral("dpIncompletePercentageThreshold"));
    Result result;
    QList<QueuePtr> jobs;
    qint64 newest = 0;
    QueuePtr job;
    QueuePtr part;
    QList<SegmentPtr> segments; // of `part`, handed over when the next part starts
    QByteArray midBuffer;
    // Hands the gathered articles to the current part and empties the list. It runs before each
    // new part or job and at the end, so each part gets only the articles that follow its FID
    // line.
    auto closePart = [&] {
        if (part) part->setOrderedSegments(std::move(segments));
        segments = {};
    };

    if (text) {
        DeepLookupRecord::forEachLine(*text, [&](QStringView line) {
            const DeepLookupRecord record(line);
            const QStringView kind = record.kind();
            if (kind == QLatin1String("FILE")) {
                const QStringView sub = record.view(1);
                if (sub == QLatin1String("QID")) {
                    if (record.size() < kJobFields) {
                        deepLookupConsole(u"ERROR PARSING: %@", line);
                        return true;
                    }
                    closePart();
                    // Clearing the part means articles between a new QID line and its first FID
                    // line are dropped.
                    part.reset();
                    job = convertToQID(record, incompleteLimit);
                    newest = std::max(newest, job->date());
                    jobs.append(job);
                } else if (sub == QLatin1String("FID")) {
                    // A part with no job before it is dropped.
                    if (!job || record.size() < kPartFields) return true;
                    closePart();
                    part = convertToFID(record);
                    part->setQueue(job);
                    if (part->ispar()) job->setHasRepairFiles(true);
                    // The part list is copied, extended and set back on the job.
                    QList<QueuePtr> parts = job->fileparts();
                    parts.append(part);
                    job->setFileparts(parts);
                } else if (sub == QLatin1String("SEG")) {
                    if (!part || record.size() < kSegmentFields) return true;
                    // Only the bad article is dropped; the part keeps its other articles.
                    if (!isUsableMessageId(record.view(2))) {
                        BLOG(3, "Watchdog: article of \"%@\" dropped, its message-id is not usable: %@",
                             part->filename(), record.text(2));
                        return true;
                    }
                    SegmentPtr segment = convertToSEG(record, midBuffer);
                    segment->setQueue(job);
                    segment->setFilepart(part);
                    segment->setStatus(ArticleStatus::Queued);
                    segments.append(std::move(segment));
                }
            } else if (kind == QLatin1String("INFO")) {
                if (record.size() < 2) return true;
                // INFO text is split on '|' and kept only with three or more pieces; a later INFO
                // line replaces an earlier one.
                const QStringList parts = record.text(1).split(QLatin1Char('|'));
                if (parts.size() >= 3) result.info = parts;
            } else if (kind == QLatin1String("ERROR")) {
                if (record.size() < 2) return true;
                // When there are several ERROR lines, the last one is kept.
                result.error = record.text(1);
            }
            return true;
        });
    }
    // The last part of the reply gets its articles here.
    closePart();
    // With no jobs, contentArray and newestTimestamp stay unset; info and error may still be
    // filled.
    if (!jobs.isEmpty()) {
        // The stable sort keeps the reply's order among jobs with equal dates.
        std::stable_sort(jobs.begin(), jobs.end(),
                         [](const QueuePtr& a, const QueuePtr& b) { return a->date() < b->date(); });
        result.contentArray = jobs;
        result.newestTimestamp = newest;
    }
    return result;
}

QueuePtr WatchdogSearchContentParser::convertToQID(const DeepLookupRecord& record, qint64 incompleteLimit) const
{
    const QueuePtr job = Queue::create();
    job->setTitle(Titles::removeLineBreaksFromTitle(record.text(2)));
    job->setFid(record.text(3));
    job->setBytes(record.number(7));
    job->setDate(record.integer(8));
    job->setEro(record.flag(9));
    job->setGroups(record.text(10));
    job->setPoster(record.text(11));
    job->setQid(record.text(12));
    job->setTotalfiles(record.integer(13));
    job->setHasPassword(record.flag(15));
    job->setIsJunk(record.flag(16));
    job->setDpGroupsTextField(DeepLookupContentParser::formatNewsGroups(job->groups()));
    // The job counts as incomplete according to fields 4 to 6 and the threshold from the settings;
    // the status text follows that answer.
    const bool incomplete = DeepLookupContentParser::isIncomplete(record.integer(4), record.integer(5),
                                                                  record.integer(6), incompleteLimit);
    job->setIsIncomplete(incomplete);
    job->setDpStatusTextField(incomplete ? QStringLiteral("Incomplete") : QStringLiteral("OK"));
    job->setFilelistReceived(true);
    job->setSegmentsReceived(true);
    job->setIsWatchdog(true);
    job->setCheckbox(1);
    return job;
}

QueuePtr WatchdogSearchContentParser::convertToFID(const DeepLookupRecord& record) const
{
    const QueuePtr part = Queue::create();
    const QString title = Titles::removeLineBreaksFromTitle(record.text(2));
    part->setTitle(title);
    part->setFid(record.text(3));
    part->setBytes(record.number(6));
    part->setDate(record.integer(7));
    part->setIsFilepart(true);
    part->setFilename(Titles::getFilename(title));
    // A part counts as incomplete when field 5 is below field 4.
    part->setIsIncomplete(record.integer(5) < record.integer(4));
    part->setIsSampleFile(FileUtils::checkIfSampleFile(title));
    part->setIspar(FileUtils::checkIfPar2File(title));
    // Repair blocks are read only for par2 files.
    if (part->ispar()) part->setRepairblocks(FileUtils::getRepairBlocks(title));
    part->setCheckbox(1);
    return part;
}

SegmentPtr WatchdogSearchContentParser::convertToSEG(const DeepLookupRecord& record, QByteArray& buffer) const
{
    const SegmentPtr segment = Segment::create();
    const QStringView id = record.view(2);
    // Builds "<id>" in the reused buffer. ASCII ids are copied character by character. At the
    // first non-ASCII character the buffer is cut back to '<' and the whole id is appended as
    // UTF-8. For example, abc@x becomes <abc@x>.
    buffer.clear();
    buffer.append('<');
    bool ascii = true;
    for (const QChar c : id) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
        buffer.append(char(c.unicode()));
    }
    if (!ascii) {
        buffer.truncate(1);
        buffer.append(id.toUtf8());
    }
    buffer.append('>');
    segment->setMid(QByteArrayView(buffer));
    // Article sizes are whole bytes.
    segment->setBytes(double(record.integer(3)));
    segment->setSegnr(record.int32(4));
    return segment;
}
