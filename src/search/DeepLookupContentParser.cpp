/*
 * Turns a search reply into result jobs. parseSearchResult reads the user settings once, indexes
 * the queued root jobs by qid, then walks the reply's records. A FILE record whose qid matches a
 * queued job refreshes that job's date, poster and groups and reuses it; any other FILE record
 * becomes a new job through makeResult, which fills its fields, sets the incomplete flag, builds a
 * title suffix of file counts and, for a one-file result, attaches its single file part. INFO and
 * ERROR records fill Result, and a live delegate receives the result before it is returned.
 */
#include "search/DeepLookupContentParser.h"

#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "queue/model/Queue.h"
#include "search/DeepLookupRecord.h"

#include <algorithm>
#include <limits>

namespace {

// Field count handed to forEachRecord for FILE records; the highest index used, kImages, is 18, so
// 19 covers indexes 0 to 18.
constexpr qsizetype kFileRecordFields = 19;

// Fields of a FILE record of a search reply: the ones every FILE record
// has, then its own.
enum Field : qsizetype {
    kTitle = DeepLookupRecord::kFileTitle,
    kFid = DeepLookupRecord::kFileFid,
    kExpected = DeepLookupRecord::kFileExpected,
    kAvailable = DeepLookupRecord::kFileAvailable,
    kPar2Count = DeepLookupRecord::kFilePar2,
    kBytes = DeepLookupRecord::kFileBytes,
    kDate = DeepLookupRecord::kFileDate,
    kEro = DeepLookupRecord::kFileEro,
    // The entries above take their indexes from DeepLookupRecord's shared constants; from here on
    // the indexes belong to search replies only.
    kGroups = 9,
    kPoster = 10,
    kQid = 11,
    kTotalFiles = 12,
    kArchives = 13,
    kPassword = 14,
    kJunk = 15,
    kHasNfo = 16,
    kHasNzb = 17,
    kImages = 18,
};

} // namespace

// Each delegate owns its own token, and parsers hold only a weak_ptr to it, so the token expires
// when the delegate is destroyed.
DeepLookupParserDelegate::DeepLookupParserDelegate() : token_(std::make_shared<char>())
{}

DeepLookupParserDelegate::~DeepLookupParserDelegate() = default;

// Does nothing by default, so a subclass overrides it only if it wants the result.
void DeepLookupParserDelegate::parsingFinished(const DeepLookupContentParser::Result&)
{}

void DeepLookupContentParser::setDelegate(DeepLookupParserDelegate* delegate)
{
    delegate_ = delegate;
    // A null delegate also clears the token, so delegate() then returns null.
    delegateToken_ = delegate ? delegate->lifetimeToken() : std::weak_ptr<const void>();
}

DeepLookupParserDelegate* DeepLookupContentParser::delegate() const
{
    // Both a pointer and an unexpired token are required, so a destroyed delegate is never
    // returned.
    return delegate_ && !delegateToken_.expired() ? delegate_ : nullptr;
}

DeepLookupContentParser::Result
DeepLookupContentParser::parseSearchResult(const std::optional<QString>& text) const
{
    const UserDefaults& defaults = UserDefaults::standard();
    const bool tagNewArticles = defaults.boolForKey(QStringLiteral("tagNewArticles"));
    const qint64 incompleteLimit = defaults.integerForKey(QStringLiteral("dpIncompletePercentageThreshold"));
    const bool useHistory = defaults.boolForKey(QStringLiteral("enableDownloadHistory"));
    // Built once per reply so that each FILE record costs one hash lookup by qid.
    const QHash<QString, QueuePtr> queued = buildDownloadQueueDictionary(queuedJobs_);
    // One child parser, set up with the file-id history and the last search date, serves every
    // one-file result of this reply.
    DeepLookupChildsParser childs;
    childs.setDownloadHistoryContainsFid(containsFid_);
    childs.setLastSearchDate(lastSearchDate_);

    Result result;
    QList<QueuePtr> results;
    // Only new results raise it, so it stays 0 when every result was already queued.
    qint64 newest = 0;
    if (text) {
        DeepLookupRecord::forEachRecord(
            *text, kFileRecordFields,
            [&](const DeepLookupRecord& record) {
                const QString qid = record.text(kQid);
                // value() returns a null QueuePtr for an unknown qid, and empty qids are never
                // indexed, so a record with an empty qid always becomes a new result.
                if (const QueuePtr job = queued.value(qid)) {
                    // A result already queued is shown as the queued job:
                    // its own status and title stay.
                    job->setDate(record.integer(kDate));
                    job->setPoster(record.text(kPoster));
                    job->setGroups(record.text(kGroups));
                    job->setDpGroupsTextField(formatNewsGroups(job->groups()));
                    results.append(job);
                    return true;
                }
                const QueuePtr job = makeResult(record, incompleteLimit, tagNewArticles, useHistory, childs);
                newest = std::max(newest, job->date());
                results.append(job);
                return true;
            },
            [&](const DeepLookupRecord& record) {
                const QStringView kind = record.kind();
                if (kind == QLatin1String("INFO")) {
                    if (record.size() < 2) return true;
                    // An INFO text "a|b|c" gives three parts and is kept; "a|b" gives two and is
                    // dropped. A later INFO or ERROR record replaces an earlier one.
                    const QStringList parts = record.text(1).split(QLatin1Char('|'));
                    if (parts.size() >= 3) result.info = parts;
                } else if (kind == QLatin1String("ERROR")) {
                    if (record.size() < 2) return true;
                    result.error = record.text(1);
                }
                return true;
            });
    }
    // contentArray stays unset when no FILE record made a result, which lets callers tell an empty
    // reply from an empty list.
    if (!results.isEmpty()) {
        result.contentArray = results;
        result.newestTimestamp = newest;
    }
    // The delegate hears of the result before the caller gets the same value back.
    if (DeepLookupParserDelegate* listener = delegate()) listener->parsingFinished(result);
    return result;
}

// Builds a root job that is not queued yet from one FILE record, using the settings and child
// parser read once by parseSearchResult.
QueuePtr DeepLookupContentParser::makeResult(const DeepLookupRecord& record, qint64 incompleteLimit,
                                             bool tagNewArticles, bool useHistory,
                                             const DeepLookupChildsParser& childs) const
{
    const QueuePtr job = Queue::create();
    job->setTitle(DeepLookupChildsParser::removeLineBreaksFromTitle(record.text(kTitle)));
    job->setFid(record.text(kFid));
    job->setBytes(record.number(kBytes));
    job->setDate(record.integer(kDate));
    job->setEro(record.flag(kEro));
    job->setGroups(record.text(kGroups));
    job->setPoster(record.text(kPoster));
    job->setQid(record.text(kQid));
    job->setTotalfiles(record.integer(kTotalFiles));
    job->setHasPassword(record.flag(kPassword));
    job->setIsJunk(record.flag(kJunk));
    job->setDpGroupsTextField(formatNewsGroups(job->groups()));

    const qint64 par2Files = record.integer(kPar2Count);
    // Only ever set to true here; a fresh job keeps whatever Queue::create gave it otherwise.
    if (isIncomplete(record.integer(kExpected), record.integer(kAvailable), par2Files, incompleteLimit))
        job->setIsIncomplete(true);

    const qint64 totalfiles = job->totalfiles();
    // Example, starting from an empty suffix: totalfiles 10, archives 6, par2 3, images 0, nfo
    // set, nzb not: the suffix grows to "6 arch, 3 par, nfo, ", counted is 10, so no "other"
    // entry, and the title gains " (6 arch, 3 par, nfo)".
    if (totalfiles >= 2) {
        const qint64 archives = record.integer(kArchives);
        const qint64 images = record.integer(kImages);
        const bool nfo = record.flag(kHasNfo);
        const bool nzb = record.flag(kHasNzb);
        QString suffix = job->titleSuffix();
        if (archives > 0) suffix = sformat(u"%@%ld arch, ", suffix, archives);
        if (par2Files > 0) suffix = sformat(u"%@%ld par, ", suffix, par2Files);
        if (images > 0) suffix = sformat(u"%@%ld img, ", suffix, images);
        if (nfo) suffix = sformat(u"%@nfo, ", suffix);
        if (nzb) suffix = sformat(u"%@nzb, ", suffix);
        // The counts are the service's: added up saturating, since each may
        // be as large as its type.
        qint64 counted = 0;
        // counted never falls below 0, so a negative count adds nothing and cannot trigger
        // saturation; once counted saturates, other turns negative and no "other" entry is
        // written.
        for (const qint64 count : {archives, par2Files, images, qint64(nfo), qint64(nzb)})
            counted = count > std::numeric_limits<qint64>::max() - counted
                          ? std::numeric_limits<qint64>::max()
                          : counted + std::max<qint64>(count, 0);
        const qint64 other = totalfiles - counted;
        if (other > 0) suffix = sformat(u"%@%ld other, ", suffix, other);
        if (suffix.size() >= 3) {
            // Each entry ends in ", ", so chopping two characters drops the separator of the last
            // one.
            suffix.chop(2);
            suffix = sformat(u" (%@)", suffix);
            job->setTitleSuffix(suffix);
            job->setTitle(sformat(u"%@%@", job->title(), suffix));
        }
    }

    // With tagNewArticles off every new result is marked new; with it on only those dated after
    // lastSearchDate_.
    if (job->date() > lastSearchDate_ || !tagNewArticles) job->setIsNew(true);
    // containsQid_ may be empty and is tested before it is called.
    if (useHistory && containsQid_ && containsQid_(job->qid())) job->setIsPreviouslyDownloaded(true);
    // Comes after both flags are final, since the status text is derived from them.
    job->setDpStatusTextField(
        DeepLookupRecord::statusText(job->isPreviouslyDownloaded(), job->isIncomplete()));

    // Results of any other file count get no file parts here.
    if (totalfiles == 1) {
        // A one-file result needs no file-list request.
        const QueuePtr part = childs.makeFilepartFromContentArray(record);
        // Links the part back to its job before the job takes the part as its only one.
        part->setQueue(job);
        job->setFileparts({part});
        job->setFilelistReceived(true);
        // A single file that is a PAR2 file makes the whole job repair files only.
        if (part->ispar()) {
            job->setIsParsOnly(true);
            job->setHasRepairFiles(true);
        }
    }
    return job;
}

QHash<QString, QueuePtr> DeepLookupContentParser::buildDownloadQueueDictionary(const QList<QueuePtr>& jobs)
{
    // Null, NZB and upload jobs and jobs with an empty qid are skipped; for a duplicate qid insert
    // replaces, so the later job in the list wins.
    QHash<QString, QueuePtr> byQid;
    for (const QueuePtr& job : jobs) {
        if (!job || job->isNZB() || job->isUploadObject()) continue;
        const QString qid = job->qid();
        if (!qid.isEmpty()) byQid.insert(qid, job);
    }
    return byQid;
}

bool DeepLookupContentParser::isIncomplete(qint64 expected, qint64 available, qint64 par2Files,
                                           qint64 incompleteLimit)
{
    // Example with PAR2 files and limit 10: expected 200, available 170 gives 85, and 90 > 85, so
    // incomplete; available 185 gives 92.5, not incomplete. With no PAR2 files any missing article
    // counts, e.g. 199 of 200.
    if (par2Files > 0)
        return expected != 0 && float(100 - incompleteLimit) > float(available) / float(expected) * 100.0f;
    return available < expected;
}

QString DeepLookupContentParser::formatNewsGroups(const QString& groups)
{
    QString formatted = groups;
    // Replaces every occurrence, so "alt.binaries.x,alt.binaries.y" becomes "a.b.x,a.b.y".
    formatted.replace(QLatin1String("alt.binaries."), QLatin1String("a.b."));
    return formatted;
}
