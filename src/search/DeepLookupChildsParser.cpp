/*
 * Turns the text of a file-list reply into file parts for one job. parseQueryResult walks the
 * reply's records with DeepLookupRecord::forEachRecord. It builds one part per record of the first
 * callback through makeFilepartFromContentArray, and turns ERROR and 404 records into an error. An
 * error from any source empties the list. The static helpers derive a part's file name from its
 * subject: the quoted text first, then the cleaned subject, then a fixed fallback.
 */
#include "search/DeepLookupChildsParser.h"

#include "core/FileUtils.h"
#include "platform/UserDefaults.h"
#include "queue/model/Queue.h"
#include "search/DeepLookupConsole.h"
#include "search/DeepLookupRecord.h"

#include <QRegularExpression>

namespace {

// Field count passed to forEachRecord along with the callback that builds file parts.
constexpr qsizetype kFileRecordFields = 9;

} // namespace

DeepLookupChildsParser::Result
DeepLookupChildsParser::parseQueryResult(const std::optional<QString>& text, const QueuePtr& job,
                                         const std::optional<QString>& requestFailure) const
{
    Result result;
    const UserDefaults& defaults = UserDefaults::standard();
    const bool tagNewArticles = defaults.boolForKey(QStringLiteral("tagNewArticles"));
    if (text) {
        DeepLookupRecord::forEachRecord(
            *text, kFileRecordFields,
            [&](const DeepLookupRecord& record) {
                const QueuePtr part = makeFilepartFromContentArray(record);
                part->setQueue(job);
                if (part->ispar() && job) job->setHasRepairFiles(true);
                // With tagNewArticles off every file is new. With it on, only files dated strictly
                // after the last search are: with lastSearchDate_ at 100, a date of 150 is new and
                // a date of 100 is not.
                if (part->date() > lastSearchDate_ || !tagNewArticles) part->setIsNew(true);
                result.contentArray.append(part);
                return true;
            },
            [&](const DeepLookupRecord& record) {
                const QStringView kind = record.kind();
                if (kind == QLatin1String("ERROR")) {
                    // An ERROR record without a message field is ignored.
                    if (record.size() < 2) return true;
                    result.error = record.text(1);
                    deepLookupConsole(u"%s ERROR: %@", "[DeepLookupChildsParser parseQueryResult]",
                                      *result.error);
                } else if (kind == QLatin1String("INFO")) {
                    // Nothing a file list needs.
                } else if (kind.contains(QLatin1String("<title>404 Not Found</title>"))) {
                    result.error = QStringLiteral("404 Page Not Found");
                    return false;
                }
                return true;
            });
    }
    // The reply's own error wins; the socket's failure fills in only when the reply gave none.
    if (requestFailure && !result.error) result.error = *requestFailure;
    // Any error empties the list, which drops the parts made before an ERROR record came.
    if (result.error) result.contentArray.clear();
    return result;
}

DeepLookupChildsParser::Result DeepLookupChildsParser::failedRequest(const QString& failureTitle)
{
    Result result;
    result.error = failureTitle;
    return result;
}

QueuePtr DeepLookupChildsParser::makeFilepartFromContentArray(const DeepLookupRecord& record) const
{
    const QueuePtr part = Queue::create();
    // Line breaks are removed before the file name is derived, so neither the title nor the name
    // holds one.
    const QString title = removeLineBreaksFromTitle(record.text(DeepLookupRecord::kFileTitle));
    part->setTitle(title);
    part->setFid(record.text(DeepLookupRecord::kFileFid));
    part->setIspar(record.flag(DeepLookupRecord::kFilePar2));
    part->setBytes(record.number(DeepLookupRecord::kFileBytes));
    part->setDate(record.integer(DeepLookupRecord::kFileDate));
    part->setEro(record.flag(DeepLookupRecord::kFileEro));
    part->setIsFilepart(true);
    part->setFilename(getFilename(title));
    // The lookup runs only when a callback was set and the setting is on; otherwise the part is
    // never marked as downloaded before.
    if (containsFid_ && UserDefaults::standard().boolForKey(QStringLiteral("enableDownloadHistory")) &&
        containsFid_(part->fid()))
        part->setIsPreviouslyDownloaded(true);
    const qint64 expected = record.integer(DeepLookupRecord::kFileExpected);
    const qint64 available = record.integer(DeepLookupRecord::kFileAvailable);
    // Expected 120 and available 118 marks the part incomplete; an available count of 120 or more
    // does not.
    part->setIsIncomplete(available < expected);
    part->setDpStatusTextField(
        DeepLookupRecord::statusText(part->isPreviouslyDownloaded(), part->isIncomplete()));
    if (part->ispar()) part->setRepairblocks(FileUtils::getRepairBlocks(title));
    if (FileUtils::checkIfSampleFile(title)) part->setIsSampleFile(true);
    return part;
}

QString DeepLookupChildsParser::getFilename(const QString& subject)
{
    // The service quotes what the poster wrote: a quoted "../../x" or
    // "C:\dir\x" must not lead the file out of the job's folder.
    QString name;
    if (const std::optional<QString> quoted = filterFilenameBetweenQuotes(subject))
        name = FileUtils::safeForeignFileName(*quoted);
    // A quoted name that comes out empty falls back to the cleaned whole subject.
    if (name.isEmpty()) name = FileUtils::safeForeignFileName(makeCleanFilename(subject));
    if (name.isEmpty()) name = QStringLiteral("no_name");
    return name;
}

std::optional<QString> DeepLookupChildsParser::filterFilenameBetweenQuotes(const QString& subject)
{
    // Takes the first quoted run with at least one character: [1/5] "a.rar" yEnc gives a.rar, and
    // a subject without a pair of quotes gives none.
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    const QRegularExpressionMatch match = quoted.match(subject);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

QString DeepLookupChildsParser::makeCleanFilename(const QString& text)
{
    static const QString forbidden = QStringLiteral("/\\?%*|\"<>");
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text)
        if (!forbidden.contains(c)) clean.append(c);
    return clean;
}

QString DeepLookupChildsParser::removeLineBreaksFromTitle(const QString& title)
{
    QString clean;
    clean.reserve(title.size());
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        // These characters are dropped with no space in their place, so "a\r\nb" becomes "ab";
        // tabs are kept.
        if (u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029) continue;
        clean.append(c);
    }
    return clean;
}
