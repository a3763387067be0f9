/*
 * Sorts each downloaded file part into a shortfall state and turns that state into article counts,
 * short labels, longer descriptions and per-job totals. stateOf is the centre: missingArticlesOf,
 * describe, label and ofJob all switch on its result. Whether a part belongs to a job's repair
 * set, and whether that repair produced the file, decides whether a failed or incomplete part
 * still counts as whole. The notAsWritten text is compared for exact equality with
 * goneFromDiskReason and handedOnReason, so changing either text changes which parts match.
 */
#include "queue/files/FileShortfall.h"

#include "platform/StringFormat.h"
#include "queue/files/QueueFileUtils.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/RepairObject.h"
#include "queue/model/StatusCodes.h"

#include <QDir>
#include <QStringList>

namespace {

// The article count of a part, taken from totalSegments and falling back to segmentCount when that
// is zero or below; for example, totalSegments 0 with 40 segments held gives 40.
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
    // Without a repaired job or a set, a DownloadError part stays NotOnAnyServer.
    if (!job || !job->isRepaired()) return false;
    const RepairObjectPtr set = job->repairObject();
    if (!set) return false;
    const QString name = part.filename();
    const QString posted = part.orgFilename();
    for (const RepairObjectPtr& member : set->childs()) {
        // Par members are skipped, and the first non-par member whose name matches decides the
        // result; later members with the same name are never looked at.
        if (member->isPar() || member->filename().isEmpty()) continue;
        if (member->filename() != name && member->filename() != posted) continue;
        // Whole only when downloaded with every block available; for example, 98 of 100 blocks
        // gives false.
        return member->isDownloaded() && member->availableBlocks() >= member->totalBlocks();
    }
    return false;
}

} // namespace

bool FileShortfall::isFileOfSet(const Queue& part, const RepairObjectPtr& set)
{
    if (!set || part.ispar()) return false;
    // A part already tied to a member of this very set matches without any name comparison.
    if (const RepairObjectPtr member = part.repairObject(); member && member->parent() == set) return true;
    const QString name = part.filename();
    const QString posted = part.orgFilename();
    // splitPieceTarget maps a split piece's name to the joined file's name, so a piece matches
    // when the set names the joined file.
    const QString joined = QueueFileUtils::splitPieceTarget(name);
    const QString joinedPosted = QueueFileUtils::splitPieceTarget(posted);
    for (const RepairObjectPtr& member : set->childs()) {
        if (member->isPar()) continue;
        const QString file = member->filename();
        if (file.isEmpty()) continue;
        if (file == name || file == posted || file == joined || file == joinedPosted) return true;
    }
    return false;
}

void FileShortfall::markFilesOfSetWhole(Queue& job, const RepairObjectPtr& set)
{
    // Only non-par parts outside the set can keep the job incomplete; parts of the set are cleared
    // whatever they lacked.
    bool stillIncomplete = false;
    for (const QueuePtr& part : job.fileparts()) {
        if (isFileOfSet(*part, set))
            part->setIsIncomplete(false);
        else if (!part->ispar() && part->isIncomplete())
            stillIncomplete = true;
    }
    // The job's flag is overwritten, not merged, so an incomplete mark from files of the set is
    // cleared.
    job.setIsIncomplete(stillIncomplete);
}

QString FileShortfall::goneFromDiskReason()
{
    return QStringLiteral("it is no longer on the disk");
}

QString FileShortfall::handedOnReason()
{
    return QStringLiteral("its job's own steps have taken it on");
}

bool FileShortfall::isHandedOn(const Queue& part)
{
    // Both conditions are needed: the handed-on text on a part that is not downloaded does not
    // count.
    return part.isDownloaded() && part.notAsWritten() == handedOnReason();
}

void FileShortfall::markHandedOn(const Queue& job, const QStringList& paths)
{
    if (paths.isEmpty()) return;
    const QMultiHash<QString, QueuePtr> written = QueueFileUtils::writtenPartsByPath(job);
    for (const QString& path : paths) {
        // Each path is passed through QDir::cleanPath before the lookup, and every part written
        // under that path is marked, not only the first.
        for (const QueuePtr& part : written.values(QDir::cleanPath(path)))
            part->setNotAsWritten(handedOnReason());
    }
}

QString FileShortfall::articlesNotKeptReason()
{
    return QStringLiteral("its articles were not kept; opening the NZB again fetches it");
}

FileShortfall::State FileShortfall::stateOf(const Queue& part)
{
    // A written file the user deselected was found not as written when it
    // was asked back: it says so as a written file does (it is not counted,
    // as no file that is not asked for is).
    if (part.isDownloaded() || part.isDeselectedWrittenFile()) {
        // The handed-on text counts as no reason and falls through. Because notAsWritten is
        // checked before isIncomplete, a file that lacked articles and is now gone reports
        // GoneFromDisk.
        if (const QString why = part.notAsWritten(); !why.isEmpty() && why != handedOnReason())
            return why == goneFromDiskReason() ? State::GoneFromDisk : State::ChangedOnDisk;
        // A repair clears the mark of each file it made whole.
        return part.isIncomplete() ? State::ArticlesMissing : State::Whole;
    }
    // Its write failed before a restart, and it is queued to be written
    // again once the user resumes its job (who clears the reason then).
    if (part.status() == FilePartStatus::Queued && !part.failureReason().isEmpty()) return State::NotWritten;
    // For a part not downloaded, only DownloadError, WriteFailed and DecodeError are shortfalls;
    // every other status, including one still downloading, is Whole.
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
    // Only ArticlesMissing and NotOnAnyServer carry articles; a part that was not written, changed
    // or gone counts 0 here.
    switch (stateOf(part)) {
    case State::ArticlesMissing:
        return part.totalMissingArticles();
    case State::NotOnAnyServer:
        return articlesOf(part);
    case State::Whole:
    case State::NotWritten:
    case State::ChangedOnDisk:
    case State::GoneFromDisk:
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
        // A count of zero or below means the number was not kept, so only the word is shown.
        if (missing <= 0) return QStringLiteral("Incomplete");
        // The total is left out when it is below the missing count; for example, 130 missing of
        // 100 gives "Incomplete (130 articles missing)", while 5 of 40 gives "Incomplete (5 of 40
        // articles missing)".
        if (all < missing) return sformat(u"Incomplete (%ld articles missing)", long(missing));
        return sformat(u"Incomplete (%ld of %ld articles missing)", long(missing), long(all));
    }
    case State::NotOnAnyServer:
        // Counted so without its articles: they were not kept.
        if (part.segmentCount() == 0 && part.totalSegments() == 0)
            return sformat(u"%@ (%@)", QCodeClass::textOf(part.status()), articlesNotKeptReason());
        // With 40 articles known, this gives the status text followed by "(no server has any of
        // its 40 articles)".
        return sformat(u"%@ (no server has any of its %ld articles)", QCodeClass::textOf(part.status()),
                       long(articlesOf(part)));
    case State::NotWritten: {
        const qint64 status = part.status();
        const bool failedHere =
            status == FilePartStatus::WriteFailed || status == FilePartStatus::DecodeError;
        // A Queued part with a failure reason still shows the WriteFailed text, since its own
        // status text would not say what failed.
        const QString text = QCodeClass::textOf(failedHere ? status : FilePartStatus::WriteFailed);
        const QString reason = part.failureReason();
        return reason.isEmpty() ? text : sformat(u"%@ (%@)", text, reason);
    }
    case State::ChangedOnDisk:
        return sformat(u"Changed on disk (%@)", part.notAsWritten());
    case State::GoneFromDisk:
        return QStringLiteral("Gone from the disk since it was written");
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
    case State::ChangedOnDisk:
        return QStringLiteral("Changed");
    case State::GoneFromDisk:
        return QStringLiteral("Gone");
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
        // ChangedOnDisk goes to changedFiles; NotOnAnyServer, NotWritten and GoneFromDisk go to
        // files; ArticlesMissing goes to incompleteFiles only when its count is unknown, otherwise
        // only to articles.
        if (state == State::ChangedOnDisk)
            ++counts.changedFiles;
        else if (state != State::ArticlesMissing)
            ++counts.files;
        else if (part->totalMissingArticles() <= 0)
            ++counts.incompleteFiles;
        // A file no server had is counted both as a file and by its articles. For example, one
        // such file of 40 articles plus a file missing 5 articles gives files 1 and articles 45.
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
    QString missing;
    // For example, files 2 and articles 130 give "2 files and 130 articles missing".
    if (counts.files > 0 && counts.articles > 0)
        missing = sformat(u"%@ and %@ missing", files(counts.files), articles(counts.articles));
    else if (counts.files > 0)
        missing = files(counts.files) + QStringLiteral(" missing");
    else if (counts.articles > 0)
        missing = articles(counts.articles) + QStringLiteral(" missing");
    QStringList said;
    if (!missing.isEmpty()) said << missing;
    if (counts.incompleteFiles == 1)
        said << QStringLiteral("1 incomplete file");
    else if (counts.incompleteFiles > 1)
        said << sformat(u"%ld incomplete files", long(counts.incompleteFiles));
    if (counts.changedFiles > 0) said << files(counts.changedFiles) + QStringLiteral(" changed on disk");
    // The phrases are joined with ", "; the result is empty when every count is zero or below.
    return said.join(QStringLiteral(", "));
}
