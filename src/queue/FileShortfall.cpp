#include "queue/FileShortfall.h"

#include "platform/StringFormat.h"
#include "queue/QCodeClass.h"
#include "queue/RepairObject.h"
#include "queue/StatusCodes.h"

namespace {

qint64 articlesOf(const Queue& part)
{
    const qint64 counted = part.totalSegments();
    return counted > 0 ? counted : qint64(part.segmentCount());
}

// A file no server had is there after all once its job's set was repaired
// and the set names it: par2 wrote it from the recovery blocks, and checked
// it with every other file of the set.
bool madeByTheRepair(const Queue& part)
{
    const QueuePtr job = part.queue();
    if (!job || !job->isRepaired()) return false;
    const RepairObjectPtr set = job->repairObject();
    if (!set) return false;
    const QString name = part.filename();
    const QString posted = part.orgFilename();
    for (const RepairObjectPtr& member : set->childs()) {
        if (member->isPar() || member->filename().isEmpty()) continue;
        if (member->filename() != name && member->filename() != posted) continue;
        return member->isDownloaded() && member->availableBlocks() >= member->totalBlocks();
    }
    return false;
}

} // namespace

FileShortfall::State FileShortfall::stateOf(const Queue& part)
{
    // A repair clears the mark of each file it made whole.
    if (part.isDownloaded()) return part.isIncomplete() ? State::ArticlesMissing : State::Whole;
    switch (part.status()) {
    case FilePartStatus::DownloadError:
        return madeByTheRepair(part) ? State::Whole : State::NotOnAnyServer;
    case FilePartStatus::WriteFailed:
    case FilePartStatus::DecodeError:
        return State::NotWritten;
    default:
        return State::Whole;
    }
}

qint64 FileShortfall::missingArticlesOf(const Queue& part)
{
    switch (stateOf(part)) {
    case State::ArticlesMissing:
        return part.totalMissingArticles();
    case State::NotOnAnyServer:
        return articlesOf(part);
    case State::Whole:
    case State::NotWritten:
        break;
    }
    return 0;
}

QString FileShortfall::describe(const Queue& part)
{
    switch (stateOf(part)) {
    case State::Whole:
        return QString();
    case State::ArticlesMissing: {
        const qint64 missing = part.totalMissingArticles();
        const qint64 all = articlesOf(part);
        if (missing <= 0) return QStringLiteral("Incomplete");
        if (all < missing) return sformat(u"Incomplete (%ld articles missing)", long(missing));
        return sformat(u"Incomplete (%ld of %ld articles missing)", long(missing), long(all));
    }
    case State::NotOnAnyServer:
        return sformat(u"%@ (no server has any of its %ld articles)", QCodeClass::textOf(part.status()),
                       long(articlesOf(part)));
    case State::NotWritten: {
        const QString text = QCodeClass::textOf(part.status());
        const QString reason = part.failureReason();
        return reason.isEmpty() ? text : sformat(u"%@ (%@)", text, reason);
    }
    }
    return QString();
}

QString FileShortfall::label(const Queue& part)
{
    switch (stateOf(part)) {
    case State::Whole:
        return QString();
    case State::ArticlesMissing:
        return QStringLiteral("Incomplete");
    case State::NotOnAnyServer:
        return QCodeClass::textOf(FilePartStatus::DownloadError);
    case State::NotWritten:
        return QStringLiteral("Not written");
    }
    return QString();
}

FileShortfall::Counts FileShortfall::ofJob(const Queue& job)
{
    Counts counts;
    for (const QueuePtr& part : job.fileparts()) {
        // A file not asked for is not missing.
        if (part->ispar() || (!part->isDownloaded() && part->checkbox() != 1)) continue;
        const State state = stateOf(*part);
        if (state == State::Whole) continue;
        if (state != State::ArticlesMissing) ++counts.files;
        counts.articles += missingArticlesOf(*part);
    }
    return counts;
}

QString FileShortfall::describe(const Counts& counts)
{
    const auto files = [](qint64 n) {
        return n == 1 ? QStringLiteral("1 file") : sformat(u"%ld files", long(n));
    };
    const auto articles = [](qint64 n) {
        return n == 1 ? QStringLiteral("1 article") : sformat(u"%ld articles", long(n));
    };
    if (counts.files > 0 && counts.articles > 0)
        return sformat(u"%@ and %@ missing", files(counts.files), articles(counts.articles));
    if (counts.files > 0) return files(counts.files) + QStringLiteral(" missing");
    if (counts.articles > 0) return articles(counts.articles) + QStringLiteral(" missing");
    return QString();
}
