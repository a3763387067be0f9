/*
 * Turns the line records of an export reply into a tree of new Queue objects. A QID record opens a
 * root, FID records add file parts to the current root, and SEG records add segments to the
 * current file part; currentResult and currentFile track these positions as the lines go by. INFO
 * and ERROR records fill the side fields of the Result, and the roots are finally sorted by date.
 * Each convertTo function builds one object from one record, and present() keeps missing text as
 * empty rather than null.
 */
#include "search/NZBExportParser.h"

#include "queue/model/Queue.h"
#include "search/DeepLookupChildsParser.h"
#include "search/DeepLookupRecord.h"

#include <algorithm>
#include <utility>

namespace {

// Fields a record needs, counting the kind (and the sub-kind of FILE).
constexpr qsizetype kQidFields = 8;
constexpr qsizetype kFidFields = 5;
constexpr qsizetype kSegFields = 5;
constexpr qsizetype kInfoFields = 2;

// A field that is there but empty is an empty text, never a missing one.
QString present(const DeepLookupRecord& record, qsizetype i)
{
    QString text = record.text(i);
    // A null text becomes the empty, non-null string, so the setters below never receive a null
    // string.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

NZBExportParser::Result NZBExportParser::parseSearchResult(const std::optional<QString>& text) const
{
    Result result;
    QList<QueuePtr> roots;
    QueuePtr currentResult;
    QueuePtr currentFile;
    if (text) {
        DeepLookupRecord::forEachLine(*text, [&](QStringView line) {
            const DeepLookupRecord record(line);
            const QStringView kind = record.kind();
            if (kind == QLatin1String("FILE")) {
                const QStringView sub = record.view(1);
                // A QID short of its 8 fields starts no result, so the FIDs after it attach to the
                // previous root.
                if (sub == QLatin1String("QID") && record.size() >= kQidFields) {
                    currentResult = convertToQID(record);
                    roots.append(currentResult);
                    // The articles of the new result follow its own files.
                    currentFile = nullptr;
                } else if (sub == QLatin1String("FID") && record.size() >= kFidFields) {
                    // Cleared before the check, so SEGs after an orphan FID are dropped instead of
                    // joining an earlier file.
                    currentFile = nullptr;
                    if (currentResult) {
                        currentFile = convertToFID(record);
                        currentFile->setQueue(currentResult);
                        currentResult->appendFilepart(currentFile);
                    }
                } else if (sub == QLatin1String("SEG") && record.size() >= kSegFields && currentFile) {
                    const SegmentPtr segment = convertToSEG(record);
                    // A segment's queue is the root, not the file part; the file part is set on
                    // its own.
                    segment->setQueue(currentResult);
                    segment->setFilepart(currentFile);
                    currentFile->appendSegment(segment);
                }
            } else if (kind == QLatin1String("INFO") && record.size() >= kInfoFields) {
                // For example, "a|b|c" gives three parts and replaces any earlier info, while
                // "a|b" gives two and is ignored.
                const QStringList parts = record.text(1).split(QLatin1Char('|'));
                if (parts.size() >= 3) result.info = parts;
            } else if (kind == QLatin1String("ERROR") && record.size() >= kInfoFields) {
                // A later ERROR record overwrites an earlier one.
                result.error = present(record, 1);
            }
            return true;
        });
    }
    // A reply with no roots leaves contentArray absent rather than holding an empty list.
    if (!roots.isEmpty()) result.contentArray = convertToFinalArray(roots);
    return result;
}

QueuePtr NZBExportParser::convertToQID(const DeepLookupRecord& record)
{
    const QueuePtr root = Queue::create();
    // Every root starts with an empty list, so a QID without any FIDs still holds one.
    root->setFileparts({});
    root->setTitle(DeepLookupChildsParser::removeLineBreaksFromTitle(present(record, 2)));
    // Sizes are read with number(), while dates and counts are read with integer().
    root->setBytes(record.number(3));
    root->setDate(record.integer(4));
    root->setGroups(present(record, 5));
    root->setPoster(present(record, 6));
    root->setTotalfiles(record.integer(7));
    return root;
}

QueuePtr NZBExportParser::convertToFID(const DeepLookupRecord& record)
{
    const QueuePtr part = Queue::create();
    part->setSegments({});
    part->setTitle(DeepLookupChildsParser::removeLineBreaksFromTitle(present(record, 2)));
    part->setBytes(record.number(3));
    part->setDate(record.integer(4));
    part->setIsFilepart(true);
    return part;
}

SegmentPtr NZBExportParser::convertToSEG(const DeepLookupRecord& record)
{
    const SegmentPtr segment = Segment::create();
    segment->setMid(present(record, 2));
    segment->setBytes(record.number(3));
    segment->setSegnr(record.integer(4));
    return segment;
}

QList<QueuePtr> NZBExportParser::convertToFinalArray(QList<QueuePtr>& roots)
{
    // std::exchange moves the list out and leaves the caller's list empty in one step.
    QList<QueuePtr> sorted = std::exchange(roots, {});
    // The sort is stable, so equal dates keep reply order: roots dated 5, 3 and 5 come out as 3,
    // then the first 5, then the second 5.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QueuePtr& a, const QueuePtr& b) { return a->date() < b->date(); });
    return sorted;
}
