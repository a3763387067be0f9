/*
 * Helpers that act on a job's download folder and its parts: deleting files by the user's checked
 * patterns, finding where archives start, reversing file names, locating a part's written file,
 * picking repair files, and telling whether split pieces ("name.NNN") still need joining. Nearly
 * every entry point returns nothing, empty or false for a null job. A written file is looked for
 * through the job's own index record first, then by name in the download folder, then in the final
 * folder recorded by FinalFolderMove.
 */
#include "queue/files/QueueFileUtils.h"

#include "core/FileOperations.h"
#include "core/FileUtils.h"
#include "core/WildcardPattern.h"
#include "queue/files/FODController.h"
#include "queue/files/FinalFolderMove.h"
#include "queue/model/CleanupItem.h"
#include "queue/model/Queue.h"
#include "queue/model/RepairObject.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace {

// Null parts are skipped, and a null job gives an empty list.
QList<QueuePtr> partsMatching(const QueuePtr& queue, const std::function<bool(const Queue&)>& test)
{
    QList<QueuePtr> out;
    if (!queue) return out;
    for (const QueuePtr& part : queue->fileparts()) {
        if (part && test(*part)) out.append(part);
    }
    return out;
}

// The repair-file filters keep only parts whose checkbox equals exactly this value: 1 when
// downloaded parts are wanted, else 0.
qint64 checkboxFor(bool includeDownloaded)
{
    return includeDownloaded ? 1 : 0;
}

// All three lists are replaced, even by empty ones.
void setArchiveStarts(const QueuePtr& queue, const FileUtils::ArchiveStarts& starts)
{
    queue->setRarfiles(starts.rarfiles);
    queue->setZipfiles(starts.zipfiles);
    queue->setZ7files(starts.z7files);
}

} // namespace

namespace {

// Only checked items count; their search strings go on as patterns.
QStringList checkedPatterns(const QList<CleanupItem>& items)
{
    QStringList patterns;
    for (const CleanupItem& item : items) {
        if (item.checkbox) patterns.append(item.searchItem);
    }
    return patterns;
}

} // namespace

void QueueFileUtils::deleteUserDefinedFilesFromArray(const QList<CleanupItem>& items, const QueuePtr& queue)
{
    if (queue) FileUtils::deleteUserDefinedFiles(checkedPatterns(items), queue->downloadUrl());
}

QStringList QueueFileUtils::userDefinedFilesFromArray(const QList<CleanupItem>& items, const QueuePtr& queue)
{
    return queue ? FileUtils::userDefinedFiles(checkedPatterns(items), queue->downloadUrl()) : QStringList();
}

void QueueFileUtils::deleteEmptyFoldersForQueue(const QueuePtr& queue)
{
    if (queue) FileUtils::deleteEmptyFolderUrl(queue->downloadUrl());
}

void QueueFileUtils::filterFilesToExtract(const QueuePtr& queue)
{
    if (!queue) return;
    QStringList candidates;
    // A repair set, once read, names the job's files, so its names are preferred to the parts'
    // own.
    if (const RepairObjectPtr set = queue->repairObject()) {
        for (const RepairObjectPtr& child : set->childs())
            candidates.append(child->filename());
    } else {
        for (const QueuePtr& part : queue->fileparts())
            candidates.append(part->filename());
    }
    setArchiveStarts(queue, FileUtils::archiveStartsFor(queue->downloadUrl(), candidates));
}

void QueueFileUtils::searchSubArchivesForQueue(const QueuePtr& queue)
{
    if (queue) setArchiveStarts(queue, FileUtils::archiveStartsInFolder(queue->downloadUrl()));
}

void QueueFileUtils::deleteArchiveFilesForQueue(const QueuePtr& queue)
{
    if (queue) FileUtils::deleteArchiveFilesInFolder(queue->downloadUrl());
}

void QueueFileUtils::deleteTempRepareFilesForQueue(const QueuePtr& queue)
{
    if (queue) FileUtils::deleteTempRepairFilesInFolder(queue->downloadUrl());
}

void QueueFileUtils::deleteRepairFilesForQueue(const QueuePtr& queue)
{
    if (queue) FileUtils::deleteRepairFilesInFolder(queue->downloadUrl());
}

void QueueFileUtils::reverseFilenames(const QueuePtr& queue, FODController* index)
{
    if (!queue || queue->downloadUrl().isEmpty()) return;
    // Built before any rename and keyed by cleaned old path, so each renamed file still finds the
    // parts written under its old name.
    const QMultiHash<QString, QueuePtr> written = writtenPartsByPath(*queue);
    for (const QString& file : FileUtils::recursiveFileScanForUrl(queue->downloadUrl())) {
        const QString now = FileUtils::reverseFilename(file);
        // An unchanged name means the file is not reversed.
        if (now == file) continue;
        // The written file's part and its record follow it: it is the job's
        // under its new name.
        followRenamedFile(*queue, written, file, now);
        if (index) index->renameFod(file, now);
    }
}

// Candidates in order: the job's own record path, then the name in the download folder, then in
// the recorded final folder. The first that exists wins; with none, path is the first candidate
// and found stays false.
QueueFileUtils::WrittenFile QueueFileUtils::ownWrittenFile(const QueuePtr& part, FODController* index)
{
    WrittenFile file;
    const QueuePtr job = part ? part->queue() : nullptr;
    if (!job) return file;
    const QString name = part->filename();
    QStringList places;
    // The job's own record: a record of another job is another file.
    FODObjectPtr record = index ? index->searchJobFileForFilePart(part) : nullptr;
    // A record without a folder is dropped, so it can neither be a candidate nor be returned.
    if (record && !record->folder().isEmpty())
        places << record->path();
    else
        record = nullptr;
    if (!name.isEmpty()) {
        for (const QString& folder : {job->downloadUrl(), FinalFolderMove::destinationOf(job->qid())})
            if (!folder.isEmpty()) places << QDir(folder).filePath(name);
    }
    if (places.isEmpty()) return file;
    file.path = places.first();
    for (const QString& path : std::as_const(places)) {
        if (!FileOperations::entryExists(path)) continue;
        file.path = path;
        file.found = true;
        break;
    }
    // The record is returned only when its path, after cleaning, is the one chosen.
    if (record && QDir::cleanPath(record->path()) == QDir::cleanPath(file.path)) file.record = record;
    return file;
}

QString QueueFileUtils::writtenFilePath(const QueuePtr& part, FODController* index)
{
    if (!part) return QString();
    // Only a downloaded or deselected written part looks for its own file, and only a regular file
    // counts.
    if (part->isDownloaded() || part->isDeselectedWrittenFile()) {
        const WrittenFile own = ownWrittenFile(part, index);
        if (own.found && FileOperations::isRegularFile(own.path)) return own.path;
    }
    // Fallback: any record the index holds for the part, which need not be the job's own.
    if (index) {
        const FODObjectPtr record = index->searchFileForFilePart(part);
        if (record && !record->folder().isEmpty() && FileOperations::isRegularFile(record->path()))
            return record->path();
    }
    return QString();
}

// A multi-hash, as parts may share one file name; only downloaded parts are keyed.
QMultiHash<QString, QueuePtr> QueueFileUtils::writtenPartsByPath(const Queue& job)
{
    QMultiHash<QString, QueuePtr> written;
    const QDir folder(job.downloadUrl());
    for (const QueuePtr& part : job.fileparts()) {
        if (part->isDownloaded()) written.insert(QDir::cleanPath(folder.filePath(part->filename())), part);
    }
    return written;
}

void QueueFileUtils::followRenamedFile(const Queue& job, const QMultiHash<QString, QueuePtr>& written,
                                       const QString& from, const QString& to)
{
    const QFileInfo moved(to);
    // Parts follow only a file that stays directly in the download folder; a file moved into a
    // sub-folder leaves them unchanged.
    if (moved.dir() != QDir(job.downloadUrl())) return;
    for (const QueuePtr& part : written.values(QDir::cleanPath(from)))
        part->setFilename(moved.fileName());
}

std::optional<QList<QueuePtr>> QueueFileUtils::getMainRepairFiles(const QueuePtr& queue)
{
    // Repair files that are not volume files; nullopt rather than an empty list when none.
    QList<QueuePtr> parts = partsMatching(
        queue, [](const Queue& p) { return p.ispar() && !FileUtils::checkIfRepairVolumeFile(p.filename()); });
    if (parts.isEmpty()) return std::nullopt;
    return parts;
}

std::optional<QList<QueuePtr>> QueueFileUtils::getVolRepairFiles(const QueuePtr& queue,
                                                                 bool includeDownloaded)
{
    const qint64 checkbox = checkboxFor(includeDownloaded);
    QList<QueuePtr> parts = partsMatching(queue, [checkbox](const Queue& p) {
        return p.ispar() && p.checkbox() == checkbox && !p.isRepaired() &&
               FileUtils::checkIfRepairVolumeFile(p.filename());
    });
    if (parts.isEmpty()) return std::nullopt;
    for (const QueuePtr& part : parts) {
        // A block count of zero is taken from the file name.
        if (part->repairblocks() == 0) part->setRepairblocks(FileUtils::getRepairBlocks(part->filename()));
    }
    return parts;
}

QList<QueuePtr> QueueFileUtils::volumesToFetch(const QueuePtr& queue, bool ignoreSamples)
{
    // Only volumes whose checkbox is 0 are candidates.
    QList<QueuePtr> parts = getVolRepairFiles(queue, false).value_or(QList<QueuePtr>());
    parts.removeIf([ignoreSamples](const QueuePtr& part) {
        // Dropped: finished volumes, samples when asked, and volumes with no repair blocks.
        return part->status() == FilePartStatus::Finished || (ignoreSamples && part->isSampleFile()) ||
               part->repairblocks() < 1;
    });
    return parts;
}

QList<QueuePtr> QueueFileUtils::getAllRepairFiles(const QueuePtr& queue, bool includeDownloaded)
{
    const qint64 checkbox = checkboxFor(includeDownloaded);
    // Matches "x.par2" and "X.PAR2.1" alike, but needs ispar() as well.
    const WildcardPattern par2(QStringLiteral("*.par2*"),
                               WildcardPattern::CaseInsensitive | WildcardPattern::DiacriticInsensitive);
    return partsMatching(queue, [&](const Queue& p) {
        return p.ispar() && p.checkbox() == checkbox && !p.isRepaired() && par2.matches(p.filename());
    });
}

bool QueueFileUtils::checkIfSetOnlyContainsRepairFiles(const QueuePtr& queue)
{
    // True for a null job, for an empty one (all_of on nothing), and when every part is null or a
    // repair file.
    if (!queue) return true;
    const QList<QueuePtr> parts = queue->fileparts();
    return std::all_of(parts.cbegin(), parts.cend(), [](const QueuePtr& p) { return !p || p->ispar(); });
}

QString QueueFileUtils::splitPieceTarget(const QString& filename)
{
    // The whole name must end in a dot and digits; the greedy capture keeps all before the last
    // such suffix: "a.mkv.001" gives "a.mkv", "a.1.2" gives "a.1", "a.mkv" gives empty.
    static const QRegularExpression piece(QRegularExpression::anchoredPattern(QStringLiteral("(.*)\\.\\d+")));
    const QRegularExpressionMatch m = piece.match(filename);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool QueueFileUtils::isJoined(const QueuePtr& queue, const QStringList& entryNames, const QString& target,
                              const QStringList& pieces)
{
    // Joined: the target is among the names, is a regular file in the download folder, and none of
    // its pieces remain there.
    if (!queue || target.isEmpty() || !entryNames.contains(target)) return false;
    const QDir folder(queue->downloadUrl());
    if (!QFileInfo(folder.filePath(target)).isFile()) return false;
    return std::none_of(pieces.cbegin(), pieces.cend(),
                        [&folder](const QString& piece) { return QFileInfo::exists(folder.filePath(piece)); });
}

bool QueueFileUtils::hasPiecesToJoin(const QueuePtr& queue)
{
    if (!queue) return false;
    QStringList names;
    // The set's children and the parts both go in, so a name can appear twice; a piece named twice
    // is tested twice.
    if (const RepairObjectPtr set = queue->repairObject()) {
        for (const RepairObjectPtr& child : set->childs())
            names.append(child->filename());
    }
    for (const QueuePtr& part : queue->fileparts())
        names.append(part->filename());
    // The pieces by the file they make, in the order first met.
    QStringList targets;
    QHash<QString, QStringList> piecesOf;
    for (const QString& name : std::as_const(names)) {
        const QString target = splitPieceTarget(name);
        if (target.isEmpty()) continue;
        if (!piecesOf.contains(target)) targets.append(target);
        piecesOf[target].append(name);
    }
    // True as soon as one target is not joined: pieces "a.001" and "a.002" with no name "a" among
    // them count as not joined.
    return std::any_of(targets.cbegin(), targets.cend(), [&](const QString& target) {
        return !isJoined(queue, names, target, piecesOf.value(target));
    });
}

QSet<QString> QueueFileUtils::namesTakenByJoins(const QueuePtr& queue)
{
    QSet<QString> taken;
    if (!queue) return taken;
    // Only the parts' names count here, so a target is taken only when a part of that name exists.
    QSet<QString> names;
    QHash<QString, QStringList> piecesOf;
    for (const QueuePtr& part : queue->fileparts()) {
        const QString name = part->filename();
        names.insert(name);
        if (const QString target = splitPieceTarget(name); !target.isEmpty()) piecesOf[target].append(name);
    }
    for (auto it = piecesOf.cbegin(); it != piecesOf.cend(); ++it) {
        const QString& target = it.key();
        // The target alone as the entry list, as its presence was already checked against the
        // parts' names.
        if (!names.contains(target) || !isJoined(queue, {target}, target, it.value())) continue;
        taken.insert(target);
        for (const QString& piece : it.value())
            taken.insert(piece);
    }
    return taken;
}
