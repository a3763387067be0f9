#include "postprocess/RepairController.h"

#include "core/FileOperations.h"
#include "core/FileUtils.h"
#include "core/Logger.h"
#include "core/TestGate.h"
#include "platform/Dispatch.h"
#include "platform/ParallelFor.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "postprocess/Par2Decoder.h"
#include "postprocess/Par2Utils.h"
#include "queue/files/FODController.h"
#include "queue/files/FileShortfall.h"
#include "queue/files/FinalFolderMove.h"
#include "queue/files/IncompleteFileMark.h"
#include "queue/files/QueueFileUtils.h"
#include "queue/files/WrittenFileProof.h"
#include "queue/model/Queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files read back at once: enough to keep a disk busy, few enough not to
// scatter its reads.
constexpr int kFilesReadAtOnce = 4;

QString jobFolderOf(const RepairObjectPtr& parent)
{
    const QueuePtr part = parent ? parent->filepart() : nullptr;
    const QueuePtr job = part ? part->queue() : nullptr;
    const QString folder = job ? job->downloadUrl() : QString();
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

} // namespace

RepairController::RepairController(QObject* parent) : QObject(parent)
{
    // One at a time: the work takes the lock anyway, and this keeps the
    // hand-offs of one thread in their order.
    handoff_.setMaxThreadCount(1);
}

RepairController::~RepairController()
{
    // The checks and read-backs that pool tasks hold it for stop at their
    // next file or block, and are waited for before anything goes: an end
    // of the engine neither frees what they use nor waits for whole reads.
    endCallsFromOtherThreads();
    handoff_.waitForDone();
}

bool RepairController::handedOff(std::function<void()> work)
{
    if (!Dispatch::isMainThread()) return false;
    handoff_.start(std::move(work));
    return true;
}

FileContentSource RepairController::par2SourceOf(const QueuePtr& filepart, bool fromDisk)
{
    if (!fromDisk) return FileContentSource::fromData(filepart->decodedFileData());
    const QueuePtr job = filepart->queue();
    const QString folder = job ? job->downloadUrl() : QString();
    const QString name = filepart->filename();
    if (folder.isEmpty() || name.isEmpty()) return FileContentSource();
    return FileContentSource::fromFile(folder + QLatin1Char('/') + name);
}

FileContentSource RepairController::writtenSourceOf(const QueuePtr& filepart)
{
    const QByteArray data = filepart->decodedFileData();
    if (!data.isNull()) return FileContentSource::fromData(data);
    return par2SourceOf(filepart, true);
}

// ---------------------------------------------------------------------------
// Calls of the file writer

RepairObjectPtr RepairController::addAndAnalysePar2FilePart(const QueuePtr& filepart, bool fromDisk)
{
    if (!filepart) return nullptr;
    return addAndAnalysePar2FilePart(filepart, par2SourceOf(filepart, fromDisk));
}

RepairObjectPtr RepairController::addAndAnalysePar2FilePart(const QueuePtr& filepart,
                                                            const FileContentSource& par2)
{
    if (!filepart) return nullptr;
    if (handedOff([this, filepart, source = par2.detached()] { analyse(filepart, source); })) return nullptr;
    return analyse(filepart, par2);
}

RepairObjectPtr RepairController::analyse(const QueuePtr& filepart, const FileContentSource& par2)
{
    const QueuePtr job = filepart->queue();
    if (!job) return nullptr;
    // A job's further PAR2 files (its volumes, possibly hundreds of MB each)
    // are not read at all once it has a set of its own.
    if (job->hasOwnRepairSet()) return nullptr;
    const std::optional<QVariantMap> list = RepairModel::analizePar2(par2);
    if (!list) return nullptr;

    QMutexLocker locker(&lock_);
    if (job->hasOwnRepairSet()) return nullptr;
    const QString setID =
        list->value(QStringLiteral("main")).toMap().value(QStringLiteral("setID")).toString();
    const QString qid = job->qid();
    RepairObjectPtr parent = repairmodel_.getRepairParentForSetID(setID, qid);
    const bool fresh = !parent;
    if (fresh) parent = RepairModel::createRepairParentFromDict(*list, qid);
    parent->setFilepart(filepart);
    filepart->setSetID(setID);
    updateRootQueue(job, parent);
    filepart->setRepairblocks(parent->validRecoverySlices());
    if (fresh) repairmodel_.addRepairObject(parent);
    searchPreviousDownloadedFodsForRepairParent(parent);
    linkWrittenParts(job, parent);
    return parent;
}

// The job's files written before its set was known were recorded without a
// member of it. The search for earlier files above finds a record only by
// its name and first-16-KiB digest together, or by its MD5, which a damaged
// file does not share with the set: the set would then count none of that
// file's intact slices, ask for more blocks than its volumes hold, and the
// outcome would depend on whether the PAR2 file or the data came first. So
// each such part is matched as a part written after the set is (by name or
// digest), and the set's re-check counts its slices and gives it its name.
// A part that matches no member is no file of the set: one with articles
// missing is marked now, as it would have been had the set come first.
void RepairController::linkWrittenParts(const QueuePtr& job, const RepairObjectPtr& parent)
{
    if (!fodController_) return;
    for (const QueuePtr& part : job->fileparts()) {
        if (part->ispar() || !part->isDownloaded() || part->repairObject()) continue;
        const FODObjectPtr fod = fodController_->searchJobFileForFilePart(part);
        if (!fod) continue;
        RepairObjectPtr child;
        for (const RepairObjectPtr& member : parent->childs()) {
            if (!member->isPar() && member->fod() == fod) child = member;
        }
        if (child)
            child->setIsUsed(true);
        else
            child = repairmodel_.getRepairChildObjectForFilepart(part, parent);
        if (!child) {
            IncompleteFileMark::markWrittenPart(part, fod, fodController_);
            continue;
        }
        part->setRepairObject(child);
        child->setFilepart(part);
        updateRepairObject(child, fod);
    }
}

void RepairController::setRepairChildObjectForFilepart(const QueuePtr& filepart)
{
    if (!filepart) return;
    if (handedOff([this, filepart] { setRepairChildObjectForFilepart(filepart); })) return;
    QMutexLocker locker(&lock_);
    // Only a member of the job's own set: a set first seen in another job
    // is that job's, its files in that job's folder.
    const RepairObjectPtr child = repairmodel_.getRepairChildObjectForFilepart(filepart);
    filepart->setRepairObject(child);
    if (child) child->setFilepart(filepart);
}

void RepairController::addFilePartToFod(const QueuePtr& filepart)
{
    if (!filepart) return;
    addFilePartToFod(filepart, writtenSourceOf(filepart));
}

void RepairController::addFilePartToFod(const QueuePtr& filepart, const FileContentSource& written)
{
    if (!filepart) return;
    if (handedOff([this, filepart, source = written.detached()] { recordWrittenPart(filepart, source); }))
        return;
    recordWrittenPart(filepart, written);
}

void RepairController::recordWrittenPart(const QueuePtr& filepart, const FileContentSource& written)
{
    QMutexLocker locker(&lock_);
    if (!fodController_) {
        BLOG(3, "No files-on-disk index for: %@", filepart->filename());
        return;
    }
    const QueuePtr job = filepart->queue();
    const RepairObjectPtr child = filepart->repairObject();
    if (!filepart->ispar()) {
        if (child) {
            const FODObjectPtr fod = fodController_->createFodForRepairChild(child, filepart);
            // The file the count is of, as it is now: the end of its
            // download checks that it is still that file.
            fod->setDiskStamp(FileDiskStamp::of(fod->path()));
            // Linked before the count, so that the count marks this record.
            child->setFod(fod);
            const RepairModel::CheckResult result = RepairModel::crc32BlockCheckForFileData(written, child);
            if (result == RepairModel::CheckResult::NotReadable) {
                BLOG(3, "Could not read the written file for its CRC-32 check: %@", filepart->filename());
                // The re-check from disk counts it later.
                if (const RepairObjectPtr set = child->parent()) set->setNeedsCRC32Check(true);
            }
            updateRepairObject(child, fod);
            decide(child->parent());
        } else {
            const FODObjectPtr fod = fodController_->createFodForFilePart(filepart);
            // The file its digests are of.
            if (fod) fod->setDiskStamp(FileDiskStamp::of(fod->path()));
            if (job) decide(job->repairObject());
        }
        return;
    }
    const RepairObjectPtr set = child ? child->parent() : (job ? job->repairObject() : nullptr);
    if (filepart->setID().isEmpty() && set) filepart->setSetID(set->setID());
    const FODObjectPtr fod = fodController_->createFodForVolPar2FilePart(filepart);
    if (set) {
        updateRepairParent(set, fod);
        // The job's folder is known once the file that made its set is in
        // it: copies of earlier downloads can be linked there now.
        if (set->filepart() == filepart) linkCopiesOfEarlierDownloads(set);
        decide(set);
    }
}

// ---------------------------------------------------------------------------
// Calls of the save-state restore and the scheduler

void RepairController::restoreAndAnalysePar2FilePart(const QueuePtr& filepart, bool goesOnFromItsSet)
{
    if (!filepart) return;
    if (handedOff([this, filepart, goesOnFromItsSet] { restore(filepart, goesOnFromItsSet); })) return;
    restore(filepart, goesOnFromItsSet);
}

void RepairController::restore(const QueuePtr& filepart, bool goesOnFromItsSet)
{
    QMutexLocker locker(&lock_);
    const RepairObjectPtr set = analyse(filepart, par2SourceOf(filepart, true));
    const QueuePtr job = filepart->queue();
    if (!set || !job) return;
    if (!job->repairObject()) updateRootQueue(job, set);
    const bool goesOn = goesOnFromItsSet || job->restorePoint() != RestorePoint::Error;
    if (fodController_) {
        forgetVolumesCutShort(set, goesOn);
        set->setFod(fodController_->searchJobFileForFilePart(filepart));
        for (const FODObjectPtr& volume : fodController_->searchVolFodsForRepairParent(set))
            updateRepairParent(set, volume);
    }
    recordWrittenFilesTheIndexLost(set, goesOn);
    linkCopiesOfEarlierDownloads(set);
    // Nothing in this run has seen the job's files yet: what the index
    // stored of them is of the files as they were before the stop, which
    // a power cut may have cut short (their unsynced tails lost) or
    // anything may have changed meanwhile. They are read again.
    const bool unseen = markChangedMembersUnchecked(set);
    decide(set);
    // The files found again are counted now, not at the job's next write:
    // a job that has stopped writes nothing more, and its files would show
    // as "Processing" for good.
    if (unseen || set->needsCRC32Check()) recheck(set, false);
    // What the set lacks is known now, from the job's files as they are.
    if (goesOnFromItsSet) linkVolumesOfOtherJobs(set);
}

void RepairController::crc32CheckFodsInRepairParent(const RepairObjectPtr& parent, bool forcedAll,
                                                    std::function<void()> thenOnMain)
{
    auto work = [this, parent, forcedAll, then = std::move(thenOnMain)] {
        if (parent) recheck(parent, forcedAll);
        if (then) Dispatch::onMain(then);
    };
    if (handedOff(work)) return;
    work();
}

void RepairController::recheck(const RepairObjectPtr& parent, bool forcedAll)
{
    QMutexLocker locker(&lock_);
    const QString jobFolder = jobFolderOf(parent);
    QList<RepairObjectPtr> toCount;
    for (const RepairObjectPtr& child : parent->childs()) {
        // PAR2 files of the set hold recovery blocks, not slices of the set.
        if (child->isPar()) continue;
        const FODObjectPtr fod = child->fod();
        if (!fod || fod->folder().isEmpty()) continue;
        if (fod->qid() != parent->qid()) {
            // Never counted for this job, never moved by it.
            child->setFod(nullptr);
            child->setAvailableBlocks(0);
            child->setIsDownloaded(false);
            continue;
        }
        if (forcedAll) {
            fod->setCrc32checked(false);
            fod->setAvailableBlocks(0);
        }
        toCount.append(child);
    }
    // The files not counted yet are read several at once: the disk is never
    // idle between them. Each counts its own member.
    struct Count
    {
        std::optional<FileDiskStamp> seen;
        RepairModel::CheckResult result = RepairModel::CheckResult::Counted;
    };
    QList<Count> counts(toCount.size());
    // The set's checksums are read from its PAR2 file once, before.
    for (const RepairObjectPtr& child : std::as_const(toCount))
        if (!child->fod()->crc32checked() && RepairModel::checksumsForChild(child)) break;
    ParallelFor::run(toCount.size(), kFilesReadAtOnce, [&](qsizetype i) {
        const FODObjectPtr fod = toCount[i]->fod();
        if (fod->crc32checked() || callsCancelled()) return;
        // Taken before the read: a change while it reads shows at the next
        // look.
        counts[i].seen = FileDiskStamp::of(fod->path());
        // Streamed slice by slice: a file of any size costs one buffer.
        counts[i].result =
            RepairModel::crc32BlockCheckForFileData(FileContentSource::fromFile(fod->path()), toCount[i]);
    });
    // Ending: what was not read is not known.
    if (callsCancelled()) return;
    for (qsizetype i = 0; i < toCount.size(); ++i) {
        const RepairObjectPtr& child = toCount[i];
        const FODObjectPtr fod = child->fod();
        if (!fod->crc32checked()) {
            if (counts[i].result == RepairModel::CheckResult::NotReadable) {
                // Nothing is known of a file that cannot be read.
                child->setAvailableBlocks(0);
                continue;
            }
            fod->setCrc32checked(true);
            if (counts[i].result == RepairModel::CheckResult::Counted) fod->setDiskStamp(counts[i].seen);
        }
        moveFod(fod, child, jobFolder);
        updateRepairObject(child, fod);
    }
    parent->setNeedsCRC32Check(false);
    decide(parent);
}

// The save state and the index of files on disk reach the disk at moments of
// their own: a power cut may leave a save that holds the job's files as
// written beside an index that lost their records (written after its last
// sync). Such a file is the job's all the same, and counts from what lies in
// its folder: a PAR2 file of the set with the recovery blocks it holds (read
// from the file, never from its name), a member of the set with its intact
// slices, which the set's re-check counts. Without that, the set would lack
// blocks its volumes hold, and the volumes, written, would never be fetched
// again: the job would stop for want of blocks it has. A volume whose file is
// gone from the folder was not kept: in a job that goes on, it is held back
// again, for the fetch of blocks to choose; one that stays where it stopped
// keeps its parts as they were. A file outside the set is not the set's to
// count.
void RepairController::forgetVolumesCutShort(const RepairObjectPtr& set, bool goesOn)
{
    const std::optional<SetsJob> owner = jobOfSet(set);
    const qint64 slice = set->sliceSize();
    if (!owner || slice <= 0) return;
    for (const FODObjectPtr& volume : fodController_->searchVolFodsForRepairParent(set)) {
        if (volume->qid() != owner->qid) continue;
        // Each recovery block is a slice of data, besides its packet's header.
        const qint64 holds = volume->availableBlocks() * slice;
        const std::optional<FileDiskStamp> onDisk = FileDiskStamp::of(volume->path());
        if (!onDisk || onDisk->size >= holds) continue;
        BLOG(4, "The written volume is too short for its %ld blocks (%ld bytes), it counts for none :: %@",
             long(volume->availableBlocks()), long(onDisk->size), volume->path());
        fodController_->removeFodObject(volume);
        for (const QueuePtr& part : owner->job->fileparts()) {
            if (!part->ispar() || part->fid() != volume->fid() || !part->isDownloaded()) continue;
            if (!goesOn || part->segmentCount() == 0) break;
            part->setIsDownloaded(false);
            part->setIsPreviouslyDownloaded(false);
            part->setCheckbox(0);
            part->setStatus(FilePartStatus::OnHold);
            break;
        }
    }
}

void RepairController::recordWrittenFilesTheIndexLost(const RepairObjectPtr& set, bool goesOn)
{
    const std::optional<SetsJob> owner = fodController_ ? jobOfSet(set) : std::nullopt;
    if (!owner) return;
    for (const QueuePtr& part : owner->job->fileparts()) {
        const QString name = part->filename();
        if (!part->isDownloaded() || part->repairObject() || name.isEmpty() ||
            FileUtils::safeForeignFileName(name) != name || fodController_->searchJobFileForFilePart(part))
            continue;
        const QString path = owner->folder + QLatin1Char('/') + name;
        if (!FileOperations::isRegularFile(path)) {
            if (goesOn && part->ispar() && part != set->filepart() && part->segmentCount() > 0) {
                BLOG(1, "The written volume is gone from the job's folder, it may be fetched again :: %@",
                     path);
                part->setIsDownloaded(false);
                part->setIsPreviouslyDownloaded(false);
                part->setCheckbox(0);
                part->setStatus(FilePartStatus::OnHold);
            }
            continue;
        }
        if (part->ispar()) {
            const std::optional<qint64> blocks = recoveryBlocksOf(path, set);
            if (!blocks) continue;
            if (part->setID().isEmpty()) part->setSetID(set->setID());
            const FODObjectPtr fod = fodController_->createFodForVolPar2FilePart(part);
            fod->setAvailableBlocks(*blocks);
            BLOG(1, "Counting the written PAR2 file the index had lost :: %@ (%ld blocks)", path,
                 long(*blocks));
            updateRepairParent(set, fod);
            continue;
        }
        const RepairObjectPtr member = set->memberFileNamed(name);
        if (!member || member->fod()) continue;
        BLOG(1, "Counting the written file the index had lost :: %@", path);
        member->setIsUsed(true);
        member->setFilepart(part);
        part->setRepairObject(member);
        // Not counted yet: the set's re-check reads it.
        updateRepairObject(member, fodController_->createFodForRepairChild(member, part));
    }
}

bool RepairController::markChangedMembersUnchecked(const RepairObjectPtr& parent)
{
    bool marked = false;
    for (const RepairObjectPtr& child : parent->childs()) {
        if (child->isPar()) continue;
        const FODObjectPtr fod = child->fod();
        if (!fod || fod->folder().isEmpty() || fod->qid() != parent->qid()) continue;
        const std::optional<FileDiskStamp> seen = fod->diskStamp();
        const std::optional<FileDiskStamp> now = FileDiskStamp::of(fod->path());
        if (seen && now && *seen == *now) continue;
        if (seen && now)
            BLOG(4, "%@ changed on disk after it was checked (%ld bytes, %ld then): it is checked again",
                 fod->path(), long(now->size), long(seen->size));
        else if (seen)
            BLOG(4, "%@ is gone from the disk since it was checked", fod->path());
        fod->setDiskStamp(std::nullopt);
        fod->setCrc32checked(false);
        fod->setAvailableBlocks(0);
        child->setAvailableBlocks(0);
        marked = true;
    }
    if (marked) parent->setNeedsCRC32Check(true);
    return marked;
}

QList<RepairBookkeepingInterface::WrittenFile> RepairController::checkFilesChangedOnDisk(const QueuePtr& job)
{
    if (!job || Dispatch::isMainThread()) return {};
    // Where a test holds a check to end the engine meanwhile.
    TestGate::pass("filecheck", [this] { return callsCancelled(); });
    if (callsCancelled()) return {};
    struct ToRead
    {
        QueuePtr part;
        QString path;
        FODObjectPtr record;
    };
    QList<ToRead> outsideSet;
    // A move into the final folder cut short by a kill took some files
    // there already: those are checked where they went.
    const QString movedTo = FinalFolderMove::destinationOf(job->qid());
    {
        QMutexLocker locker(&lock_);
        if (!fodController_) return {};
        const RepairObjectPtr set = job->hasOwnRepairSet() ? job->repairObject() : nullptr;
        if (set && markChangedMembersUnchecked(set)) recheck(set, false);
        const QString folder = job->downloadUrl();
        const QSet<QString> joined = QueueFileUtils::namesTakenByJoins(job);
        for (const QueuePtr& part : job->fileparts()) {
            if (part->ispar() || !part->isDownloaded() || FileShortfall::isHandedOn(*part)) continue;
            // The set checks its own files, and a split piece of one once it
            // is joined: the joined file is what it describes.
            if (FileShortfall::isFileOfSet(*part, set)) continue;
            if (joined.contains(part->filename())) continue;
            // Found by its name where the index lost its record (a file
            // deleted is dropped from it, a power cut may undo its records).
            FODObjectPtr record = fodController_->searchJobFileForFilePart(part);
            if (record && record->folder().isEmpty()) record = nullptr;
            const QString path = record ? record->path() : QDir(folder).filePath(part->filename());
            if (!record && (folder.isEmpty() || part->filename().isEmpty())) continue;
            outsideSet.append({part, path, record});
        }
    }
    // Read with the lock released: the whole-file proofs of a restored
    // job's files take long, and every download's writes wait on the lock.
    // Several files at once, so that the disk is never idle between them.
    QList<QString> whys(outsideSet.size());
    ParallelFor::run(outsideSet.size(), kFilesReadAtOnce, [&](qsizetype i) {
        if (callsCancelled()) return;
        const ToRead& r = outsideSet[i];
        QString path = r.path;
        if (!movedTo.isEmpty() && !FileOperations::entryExists(path)) {
            const QString moved = QDir(movedTo).filePath(r.part->filename());
            if (FileOperations::isRegularFile(moved)) path = moved;
        }
        whys[i] = whyNotAsWritten(r.part, path, r.record);
        // A read cut short by the end tells nothing of the file.
        if (callsCancelled()) return;
        // A warning once: a file the user took as it is (its mark kept) is
        // only noted at the next checks.
        if (!whys[i].isEmpty())
            BLOG(r.part->notAsWritten().isEmpty() ? 4 : 2, "%@ changed on disk after it was written: %@",
                 path, whys[i]);
    });
    if (callsCancelled()) return {};
    QList<WrittenFile> found;
    found.reserve(outsideSet.size());
    for (qsizetype i = 0; i < outsideSet.size(); ++i)
        found.append({outsideSet[i].part, whys[i]});
    return found;
}

QString RepairController::whyNotAsWritten(const QueuePtr& part)
{
    const QueueFileUtils::WrittenFile file = QueueFileUtils::ownWrittenFile(part, fodController_);
    return whyNotAsWritten(part, file.path, file.record);
}

std::optional<QString> RepairController::whyNotAsWrittenByItsStamp(const QueuePtr& part)
{
    const QueueFileUtils::WrittenFile file = QueueFileUtils::ownWrittenFile(part, fodController_);
    return whyNotAsWrittenByItsStamp(part, file.path, file.record);
}

namespace {

// What the file was proven by when it was written: the part's own proof,
// else its record's.
WrittenFileProof keptProofOf(const QueuePtr& part, const FODObjectPtr& record)
{
    return WrittenFileProof::fromText(!part->md5().isEmpty() ? part->md5()
                                      : record               ? record->md5()
                                                             : QString());
}

} // namespace

// A file that no set checks is what was written when its stamp is the one
// taken at its write, or, where it is not, when it is what the proof kept at
// its write says (WrittenFileProof: its whole MD5, or its CRC-32 and size).
// Until that proof is kept (it follows the write) a file whose size and
// modification time are unchanged passes: a chmod, a hard link or an
// extended attribute moves its change time alone. A restored file of which
// no proof was kept (stored by a build that saved a written part before its
// digest, or changed before its proof was taken) is left as it was found
// before: taken as it is, or still not what was written; nothing is left to
// tell it by. And a file that passes so is still not what was written when
// the follow of its write in this run did not confirm it: that follow is
// the only proof a fresh write has.
std::optional<QString> RepairController::whyNotAsWrittenByItsStamp(const QueuePtr& part, const QString& path,
                                                                   const FODObjectPtr& record)
{
    const std::optional<QString> told = whyNotAsKeptByItsStamp(part, path, record);
    if (!told || !told->isEmpty()) return told;
    return part->whyWriteNotConfirmed();
}

QString RepairController::whyNotAsWritten(const QueuePtr& part, const QString& path,
                                          const FODObjectPtr& record) const
{
    if (const QString found = whyNotAsKept(part, path, record); !found.isEmpty()) return found;
    return part->whyWriteNotConfirmed();
}

std::optional<QString> RepairController::whyNotAsKeptByItsStamp(const QueuePtr& part, const QString& path,
                                                                const FODObjectPtr& record)
{
    const std::optional<FileDiskStamp> seen = record ? record->diskStamp() : std::nullopt;
    const std::optional<FileDiskStamp> now = FileDiskStamp::of(path);
    if (!now) return FileShortfall::goneFromDiskReason();
    if (seen && *seen == *now) return QString();
    if (seen && seen->size != now->size)
        return sformat(u"it is %ld bytes long, it was %ld", long(now->size), long(seen->size));
    if (!keptProofOf(part, record).isEmpty()) return std::nullopt;
    if (seen && seen->sameButForChangeTime(*now)) return QString();
    if (seen) return QStringLiteral("it changed, and no digest of it was kept to prove it whole");
    if (const QString found = part->notAsWritten(); !found.isEmpty()) return found;
    BLOG(4, "No digest was kept of %@: it is taken as it is", path);
    if (record) record->setDiskStamp(now);
    return QString();
}

QString RepairController::whyNotAsKept(const QueuePtr& part, const QString& path,
                                       const FODObjectPtr& record) const
{
    if (const std::optional<QString> told = whyNotAsKeptByItsStamp(part, path, record)) return *told;
    // Taken before the read: a change during it moves the stamp, and the
    // next check reads the file again.
    const std::optional<FileDiskStamp> now = FileDiskStamp::of(path);
    switch (keptProofOf(part, record).check(path, [this] { return callsCancelled(); })) {
    case WrittenFileProof::Check::Unreadable:
        return QStringLiteral("it cannot be read");
    case WrittenFileProof::Check::NotProven:
        return QStringLiteral("its bytes are not those written");
    case WrittenFileProof::Check::Proven:
        break;
    }
    if (record) record->setDiskStamp(now);
    return QString();
}

void RepairController::checkIfEnoughBlocksForRepairParent(const RepairObjectPtr& parent)
{
    if (!parent) return;
    if (handedOff([this, parent] { decide(parent); })) return;
    decide(parent);
}

void RepairController::removeRepairObject(const RepairObjectPtr& parent)
{
    repairmodel_.removeRepairObject(parent);
}

// ---------------------------------------------------------------------------
// Steps

void RepairController::decide(const RepairObjectPtr& parent)
{
    if (!parent) return;
    QMutexLocker locker(&lock_);
    const qint64 available = calculateAvailableBlocksForRepairParent(parent);
    parent->setAvailableBlocks(available);
    const QueuePtr part = parent->filepart();
    const QueuePtr job = part ? part->queue() : nullptr;
    if (!job) return;
    const bool allDownloaded = checkIfAllFilesAreDownloadedForQueue(job);
    const qint64 total = parent->totalBlocks();
    job->setBlocksRequired(total - available);
    // The flags say what the counts say now: a set that was complete once
    // and lost slices since (a file written again, a join) is not complete.
    if (total > available || !allDownloaded) {
        job->setCanRepair(false);
        job->setCanExtract(false);
        return;
    }
    parent->setNeedsCRC32Check(false);
    const QList<RepairObjectPtr> children = parent->childs();
    const bool damaged = std::any_of(children.begin(), children.end(), [](const RepairObjectPtr& c) {
        return !c->isPar() && c->availableBlocks() < c->totalBlocks();
    });
    job->setCanRepair(damaged);
    job->setCanExtract(!damaged);
}

bool RepairController::checkIfAllFilesAreDownloadedForQueue(const QueuePtr& job)
{
    for (const QueuePtr& part : job->fileparts()) {
        // A file no server had any article of holds nothing back: a member
        // of the set counts none of its blocks (the repair rebuilds it); a
        // file outside the set is counted at the job's end.
        if (!part->isDownloaded() && part->holdsBackWriting()) return false;
    }
    return true;
}

qint64 RepairController::calculateAvailableBlocksForRepairParent(const RepairObjectPtr& parent)
{
    qint64 sum = 0;
    for (const RepairObjectPtr& child : parent->childs()) {
        if (const FODObjectPtr fod = child->fod()) sum += fod->availableBlocks();
    }
    return sum;
}

void RepairController::searchPreviousDownloadedFodsForRepairParent(const RepairObjectPtr& parent)
{
    if (!fodController_) return;
    const QList<FODObjectPtr> found = fodController_->searchFodsForRepairParent(parent);
    if (found.isEmpty()) return;
    parent->setNeedsCRC32Check(true);
    for (const FODObjectPtr& fod : found)
        updateRepairObject(parent, fod);
}

void RepairController::updateRootQueue(const QueuePtr& job, const RepairObjectPtr& parent)
{
    if (job && parent) job->setRepairObject(parent);
}

void RepairController::updateRepairParent(const RepairObjectPtr& parent, const FODObjectPtr& fod)
{
    if (!parent || !fod) return;
    parent->setFod(fod);
    // One file is one member: a volume found twice (written, then found
    // again by a restore) must not count its blocks twice.
    for (const RepairObjectPtr& child : parent->childs()) {
        if (child->fod() == fod) return;
    }
    RepairObjectPtr child = RepairObject::create();
    child->setFod(fod);
    child->setIsPar(true);
    child->setIsDownloaded(true);
    child->setFilename(fod->filename());
    child->setSetID(parent->setID());
    child->setAvailableBlocks(fod->availableBlocks());
    child->setFileSize(qint64(fod->bytes()));
    parent->appendChild(child);
}

void RepairController::updateRepairObject(const RepairObjectPtr& object, const FODObjectPtr& fod)
{
    if (!object || !fod) return;
    const RepairObjectPtr child =
        object->parent() ? object : RepairModel::getRepairChildObjectForFod(fod, object);
    if (!child) return;
    const RepairObjectPtr set = child->parent();
    // A member counts the intact slices of its own file as the slice check
    // counted them in that file, never a count carried over from the member
    // or from another record; a file not counted yet counts nothing until
    // the set's re-check has read it. A file never has more intact slices
    // than the set gives it.
    const qint64 total = child->totalBlocks();
    const qint64 available =
        fod->crc32checked() ? std::clamp<qint64>(fod->availableBlocks(), 0, std::max<qint64>(total, 0)) : 0;
    child->setAvailableBlocks(available);
    fod->setAvailableBlocks(available);
    fod->setTotalBlocks(total);
    fod->setFileID(child->fileID());
    fod->setSetID(set ? set->setID() : child->setID());
    fod->setOrgFilename(child->filename());
    if (fodController_) fodController_->reindexFod(fod);
    child->setFod(fod);
    child->setIsDownloaded(true);
    if (!fod->crc32checked() && set) set->setNeedsCRC32Check(true);
}

// A member the job does not download itself may be a file an earlier
// download left, whole or damaged: a job of nothing but the PAR2 files of an
// earlier download repairs it this way. It is put in the job's own folder
// under the member's name and counted by its own slices there; the earlier
// file stays where it is, as it is.
//
// An intact file is the job's to keep: it becomes a file of its own (a
// clone where the file system shares data between files, else a copy),
// never a second name of the earlier job's file, which a player or a tag
// editor writing into either would change under the other. A damaged one
// is only par2's input, which par2 renames and replaces with the repaired
// file (no step of a job writes into a file in place): a hard link costs
// nothing there, and where the job stops without that repair the link is
// dropped (dropLinksToEarlierDownloads). With repair off nothing would
// replace it, so it becomes a file of its own too.
//
// A file that already lies in the job's folder under the member's name and
// is not recorded (a copy made by a run that ended before its record was
// saved) is the job's own: it is counted where it is.
void RepairController::linkCopiesOfEarlierDownloads(const RepairObjectPtr& parent)
{
    const std::optional<SetsJob> owner = fodController_ ? jobOfSet(parent) : std::nullopt;
    if (!owner) return;
    const QString& folder = owner->folder;
    const QueuePtr& job = owner->job;
    const QString& qid = owner->qid;
    for (const RepairObjectPtr& child : parent->childs()) {
        if (child->isPar() || child->fod() || child->fileSize() <= 0) continue;
        const QString name = child->filename();
        if (name.isEmpty() || FileUtils::safeForeignFileName(name) != name) continue;
        if (downloadsItsOwnCopy(job, child)) continue;
        const QString target = folder + QLatin1Char('/') + name;
        if (FileOperations::entryExists(target)) {
            if (!FileOperations::isRegularFile(target)) continue;
            // Taken before the read: a change while it is read shows at
            // the next look.
            const std::optional<FileDiskStamp> seen = FileDiskStamp::of(target);
            const std::optional<qint64> intact = intactSlicesOf(target, child);
            if (!intact) continue;
            BLOG(1, "Counting the file in the job's folder :: %@", target);
            updateRepairObject(child,
                               fodController_->createFodForCopyOfMember(child, qid, folder, *intact, seen));
            continue;
        }
        const std::optional<EarlierCopy> copy = bestEarlierCopyOf(child, qid);
        if (!copy) continue;
        const bool intact = copy->blocks >= child->totalBlocks();
        const bool forRepair =
            !intact && UserDefaults::standard().boolForKey(QStringLiteral("enableFileRepair"));
        if (!copyIntoJobFolder(copy->path, target, forRepair)) continue;
        if (intact)
            BLOG(1, "Using the intact copy of an earlier download :: %@ => %@", copy->path, target);
        else
            BLOG(1, "Using the damaged copy of an earlier download :: %@ => %@ (%ld of %ld blocks intact)",
                 copy->path, target, long(copy->blocks), long(child->totalBlocks()));
        updateRepairObject(child, fodController_->createFodForCopyOfMember(child, qid, folder, copy->blocks,
                                                                           FileDiskStamp::of(target)));
    }
}

std::optional<RepairController::SetsJob> RepairController::jobOfSet(const RepairObjectPtr& parent)
{
    const QueuePtr part = parent ? parent->filepart() : nullptr;
    SetsJob owner{jobFolderOf(parent), part ? part->queue() : nullptr, parent ? parent->qid() : QString()};
    if (owner.folder.isEmpty() || !owner.job || owner.qid.isEmpty()) return std::nullopt;
    return owner;
}

bool RepairController::copyIntoJobFolder(const QString& from, const QString& target, bool asLink)
{
    if (const int err = asLink ? FileOperations::linkOrCopyNoReplace(from, target)
                               : FileOperations::cloneOrCopyNoReplace(from, target)) {
        BLOG(3, "Could not copy %@ => %@ (%ld)", from, target, long(err));
        return false;
    }
    return true;
}

// A restored job whose set lacks recovery blocks (one stopped for want of
// them, or that was to fetch them) may find them in volumes of its set that
// other jobs wrote (the same post in two NZB files, a later fill of it): the
// index knows them by the set's ID. par2 repairs in the job's
// folder, with what lies there; a volume in another job's folder is counted
// only once it is there too, under its own name as a file of the job's own
// (a clone or a copy: par2 only reads it, and the other job's file stays
// where and as it is). Its blocks are counted from the file itself, the
// recovery packets of the set in it that check out, never from a name or
// another job's record. A file of that name in the job's folder is the
// job's and is never replaced: it is counted where it is (a copy made by a
// run that ended before its record was saved).
//
// Copies are made only when they complete the set, alone or with the
// volumes the job may still fetch itself (which the fetch of blocks then
// queues), and only as many as it lacks: otherwise nothing is copied and
// the job stops for want of blocks as it did. The job's own volume part of
// the same name, held back or not fetched, is that file now: it is marked
// written, so that it is neither fetched again (which would count its
// blocks twice and write over the copy) nor chosen for blocks.
void RepairController::linkVolumesOfOtherJobs(const RepairObjectPtr& parent)
{
    const std::optional<SetsJob> owner = fodController_ ? jobOfSet(parent) : std::nullopt;
    if (!owner) return;
    const QString& folder = owner->folder;
    const QueuePtr& job = owner->job;
    const QString& qid = owner->qid;
    const QString indexName = parent->filepart()->filename();
    const UserDefaults& settings = UserDefaults::standard();
    const qint64 lacking = job->blocksRequired();
    if (lacking < 1 || !checkIfAllFilesAreDownloadedForQueue(job) ||
        !settings.boolForKey(QStringLiteral("enableFileRepair")))
        return;
    // One file per name: the set's own PAR2 files, then the first proven
    // volume of each name.
    QSet<QString> named{indexName};
    for (const RepairObjectPtr& child : parent->childs()) {
        if (child->isPar()) named.insert(child->filename());
    }
    QList<FODObjectPtr> volumes =
        fodController_->searchVolFodsForRepairParent(parent, FODController::Scope::AnyJob);
    std::sort(volumes.begin(), volumes.end(), [](const FODObjectPtr& a, const FODObjectPtr& b) {
        return std::pair(a->filename(), a->folder()) < std::pair(b->filename(), b->folder());
    });
    struct Offered
    {
        QString name;
        QString path;
        qint64 blocks = 0;
    };
    QList<Offered> offered;
    QSet<QString> offeredNames;
    qint64 offeredBlocks = 0;
    for (const FODObjectPtr& volume : volumes) {
        if (offeredBlocks >= lacking) break;
        const QString name = volume->filename();
        if (volume->qid() == qid || name.isEmpty() || named.contains(name)) continue;
        // Another job's file in this job's folder stays that job's.
        if (FileUtils::safeForeignFileName(name) != name || QDir::cleanPath(volume->folder()) == folder)
            continue;
        const QString target = folder + QLatin1Char('/') + name;
        const QString path = FileOperations::entryExists(target) ? target : volume->path();
        if (!FileOperations::isRegularFile(path)) continue;
        const std::optional<qint64> blocks = recoveryBlocksOf(path, parent);
        if (!blocks || *blocks < 1) continue;
        named.insert(name);
        offeredNames.insert(name);
        offered.append({name, path, *blocks});
        offeredBlocks += *blocks;
    }
    if (offered.isEmpty()) return;
    qint64 fetchable = 0;
    for (const QueuePtr& part :
         QueueFileUtils::volumesToFetch(job, settings.boolForKey(QStringLiteral("ignoreSampleFiles")))) {
        if (!offeredNames.contains(part->filename())) fetchable += part->repairblocks();
    }
    if (offeredBlocks + fetchable < lacking) {
        BLOG(1, "Volumes of other jobs hold %ld of the %ld blocks %@ lacks: not enough, none is copied",
             long(offeredBlocks), long(lacking), indexName);
        return;
    }
    for (const Offered& copy : offered) {
        const QString& name = copy.name;
        const QString target = folder + QLatin1Char('/') + name;
        if (copy.path == target) {
            BLOG(1, "Counting the volume in the job's folder :: %@", target);
        } else {
            if (!copyIntoJobFolder(copy.path, target, false)) continue;
            BLOG(1, "Using the volume of another job of the set :: %@ => %@ (%ld blocks)", copy.path, target,
                 long(copy.blocks));
        }
        QString fid;
        for (const QueuePtr& part : job->fileparts()) {
            if (!part->ispar() || part->isDownloaded() || part->filename() != name) continue;
            part->setIsDownloaded(true);
            part->setIsPreviouslyDownloaded(true);
            part->setStatus(FilePartStatus::Finished);
            fid = part->fid();
        }
        updateRepairParent(parent, fodController_->createFodForCopyOfVolume(name, parent->setID(), qid,
                                                                            folder, copy.blocks, fid));
    }
    decide(parent);
}

std::optional<qint64> RepairController::recoveryBlocksOf(const QString& path, const RepairObjectPtr& set)
{
    Par2Decoder decoder;
    decoder.initWithUrl(path);
    const std::optional<QVariantMap> counted = decoder.countRecoverySlices();
    if (!counted) return std::nullopt;
    const QVariantMap main = counted->value(QStringLiteral("main")).toMap();
    if (main.value(QStringLiteral("setID")).toString() != set->setID()) return std::nullopt;
    return main.value(QStringLiteral("validRecoverySlices")).toLongLong();
}

void RepairController::dropLinksToEarlierDownloads(const QueuePtr& job)
{
    const RepairObjectPtr parent = job ? job->repairObject() : nullptr;
    const QString folder = job ? QDir::cleanPath(job->downloadUrl()) : QString();
    if (!parent || folder.isEmpty()) return;
    for (const RepairObjectPtr& child : parent->childs()) {
        if (child->isPar() || downloadsItsOwnCopy(job, child)) continue;
        const QString name = child->filename();
        if (name.isEmpty() || FileUtils::safeForeignFileName(name) != name) continue;
        // The job's own files have one name; a file of the job's folder
        // with another is the link made for par2, who would have replaced
        // it with a file of its own.
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(path);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) continue;
        if (::unlink(native.constData()) != 0) {
            BLOG(3, "Could not remove the link to an earlier download :: %@ (%ld)", path, long(errno));
            continue;
        }
        BLOG(1, "Not repaired: the link to the earlier download is removed, that file stays as it was :: %@",
             path);
        if (const FODObjectPtr fod = child->fod()) {
            if (fodController_ && fod->qid() == parent->qid()) fodController_->removeFodObject(fod);
            child->setFod(nullptr);
        }
        child->setAvailableBlocks(0);
        child->setIsDownloaded(false);
    }
}

// Of the files of other jobs that claim to be the member, the first whose
// content is proven the member's (its size and whole-file MD5), else the one
// with the most intact slices; one without any is of no use.
std::optional<RepairController::EarlierCopy> RepairController::bestEarlierCopyOf(const RepairObjectPtr& child,
                                                                                 const QString& qid)
{
    std::optional<EarlierCopy> best;
    for (const FODObjectPtr& earlier : fodController_->searchOtherJobsFodsForRepairChild(child, qid)) {
        const QString path = earlier->path();
        if (!FileOperations::isRegularFile(path)) continue;
        if (isIntactCopyOf(path, child)) return EarlierCopy{path, child->totalBlocks()};
        const std::optional<qint64> intact = intactSlicesOf(path, child);
        if (intact && *intact > 0 && (!best || *intact > best->blocks)) best = EarlierCopy{path, *intact};
    }
    return best;
}

std::optional<qint64> RepairController::intactSlicesOf(const QString& path, const RepairObjectPtr& child)
{
    const std::optional<QList<quint32>> checksums = RepairModel::checksumsForChild(child);
    const RepairObjectPtr set = child->parent();
    if (!checksums || !set) return std::nullopt;
    // Streamed slice by slice: a file of any size costs one buffer.
    const qint64 length = child->fileSize();
    return RepairModel::countIntactSlices(FileContentSource::fromFile(path), set->sliceSize(), *checksums,
                                          length > 0 ? length : -1);
}

bool RepairController::downloadsItsOwnCopy(const QueuePtr& job, const RepairObjectPtr& child)
{
    const QString name = child->filename();
    for (const QueuePtr& part : job->fileparts()) {
        if (part->ispar() || part->checkbox() != 1) continue;
        if (part->repairObject() == child || part->filename() == name || part->orgFilename() == name)
            return true;
    }
    return false;
}

bool RepairController::isIntactCopyOf(const QString& path, const RepairObjectPtr& child)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (qint64(st.st_size) != child->fileSize() || child->md5().isEmpty()) return false;
    return Par2Utils::MD5StringForFile(path).compare(child->md5(), Qt::CaseInsensitive) == 0;
}

// Gives a file the name its set records for it, in the job's folder. The
// name is one safe path component (see RepairModel), the target is always
// inside the job's folder, and an existing file is never replaced.
void RepairController::moveFod(const FODObjectPtr& fod, const RepairObjectPtr& child, const QString& folder)
{
    const QString name = child->filename();
    if (folder.isEmpty() || name.isEmpty() || FileUtils::safeForeignFileName(name) != name) return;
    // Only the job's own file: one of another job stays in that job's folder.
    const RepairObjectPtr set = child->parent();
    if (!set || fod->qid() != set->qid()) return;
    const QString oldFolder = QDir::cleanPath(fod->folder());
    const QString oldPath = oldFolder + QLatin1Char('/') + fod->filename();
    const QString newPath = folder + QLatin1Char('/') + name;
    if (QDir::cleanPath(oldPath) == QDir::cleanPath(newPath)) return;
    if (FileOperations::entryExists(newPath)) {
        BLOG(4, "Not renaming %@ => %@: the name is taken", oldPath, newPath);
        return;
    }
    if (!FileUtils::renameFilenameFromString(oldPath, newPath, false)) {
        BLOG(3, "Could not rename %@ => %@", oldPath, newPath);
        return;
    }
    // The part written under another name follows its file, as one written
    // after its set was known is named by the set before it is written.
    const QueuePtr part = child->filepart();
    if (part && oldFolder == folder && part->filename() == fod->filename()) part->setFilename(name);
    if (fodController_) fodController_->renameFod(oldPath, newPath);
    if (oldFolder != folder) FileUtils::deleteEmptyFolderPath(oldFolder);
}
