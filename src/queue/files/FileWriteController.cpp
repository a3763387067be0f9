#include "queue/files/FileWriteController.h"

#include "core/FileOperations.h"
#include "core/Logger.h"
#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "queue/files/FODController.h"
#include "queue/files/FilePartSpool.h"
#include "queue/files/FilePartWriter.h"
#include "queue/model/RepairBookkeepingInterface.h"

#include <QMutexLocker>

#include <memory>
#include <vector>

namespace {

// Follows at once: each mostly waits for the disk (its sync), or reads a
// file back at the disk's speed.
constexpr int kFollowThreads = 4;

} // namespace

FileWriteController::FileWriteController(QObject* parent)
    : QObject(parent), digestQueue_(QStringLiteral("FileDigestQueue")),
      writeFileQueue_(QStringLiteral("FileWriteQueue"))
{
    followPool_.setMaxThreadCount(kFollowThreads);
    followPool_.setObjectName(QStringLiteral("FileFollow"));
}

FileWriteController::~FileWriteController()
{
    stop();
}

void FileWriteController::stop()
{
    stopped_ = true;
    writeFileQueue_.cancelAllOperations();
    writeFileQueue_.waitUntilAllOperationsAreFinished();
    decodePool_.waitUntilIdle();
    // A digest reports to the files-on-disk index, which may go next; the
    // writes are done, so no digest is added after these.
    digestQueue_.cancelAllOperations();
    digestQueue_.waitUntilAllOperationsAreFinished();
    followPool_.clear();
    followPool_.waitForDone();
    repairController_.reset();
}

RepairBookkeepingInterface* FileWriteController::repairController() const
{
    return repairController_.get();
}

void FileWriteController::setRepairController(RepairBookkeepingInterface* controller)
{
    repairController_.reset(controller);
}

void FileWriteController::addFileToQueue(const QueuePtr& filepart)
{
    if (!filepart || stopped_) return;
    pending_->fetch_add(1);
    auto writer = std::make_shared<FilePartWriter>(filepart, repairController_.get(), pending_);
    writer->setDownloadAgain(downloadAgain_);
    const std::weak_ptr<Queue> weak = filepart;
    writer->setFollowWrite([this, weak](std::unique_ptr<FilePartSpool> spool, quint32 write) {
        std::shared_ptr<FilePartSpool> shared = std::move(spool);
        digestsToFollow_.fetch_add(1);
        digestQueue_.addOperation([this, weak, shared, write] {
            const quint64 number = followBegins();
            followPool_.start([this, weak, shared, write, number] {
                followWrite(weak, *shared, write);
                digestsToFollow_.fetch_sub(1);
                followEnded(number);
            });
        });
    });
    const Queue* key = filepart.get();
    {
        QMutexLocker locker(&spoolsLock_);
        ++writesQueued_[key];
    }
    writeFileQueue_.addOperation([this, writer, weak, key] {
        const QueuePtr part = weak.lock();
        if (part) writer->setEarlySpool(takeSpool(part));
        writer->main();
        EarlySpoolPtr kept = writer->takeEarlySpool();
        if (part && kept) keepSpool(part, std::move(kept));
        QMutexLocker locker(&spoolsLock_);
        if (const auto it = writesQueued_.find(key); it != writesQueued_.end() && --it->second <= 0)
            writesQueued_.erase(it);
    });
}

void FileWriteController::bodyArrived(const QueuePtr& filepart, const SegmentPtr& segment)
{
    if (!filepart || !segment || stopped_) return;
    const qint64 bytes = segment->filedata().size();
    if (bytes <= 0) return;
    EarlySpoolPtr spool;
    {
        QMutexLocker locker(&spoolsLock_);
        Spooled& entry = spools_[filepart.get()];
        // An entry of a part that is gone (or of another part at the same
        // address) starts again.
        if (!entry.spool || entry.part.lock() != filepart) {
            entry = Spooled{filepart, std::make_shared<EarlySpool>()};
            entry.spool->made = ++spoolsMade_;
        }
        spool = entry.spool;
        ++spool->pending;
    }
    const std::weak_ptr<Queue> weak = filepart;
    decodePool_.run(bytes, [this, weak, segment, spool] { decodeArrived(weak, segment, spool); });
}

void FileWriteController::decodeArrived(const std::weak_ptr<Queue>& weak, const SegmentPtr& segment,
                                        const EarlySpoolPtr& spool)
{
    if (const QueuePtr part = weak.lock()) spooledBytes_.fetch_add(FilePartWriter::spoolArticle(part, segment, *spool));
    QMutexLocker locker(&spoolsLock_);
    if (--spool->pending == 0) decodesDone_.wakeAll();
}

void FileWriteController::discardSpool(const QueuePtr& filepart)
{
    if (!filepart) return;
    // The spool goes from the part now, so that the articles of a download
    // begun after this call (the writer may be busy with another file for a
    // while) start one of their own instead of going into this one; unless
    // a write of the part is still to run, which takes it as before.
    EarlySpoolPtr dropped;
    quint64 madeBefore = 0;
    {
        QMutexLocker locker(&spoolsLock_);
        madeBefore = spoolsMade_ + 1;
        const auto it = spools_.find(filepart.get());
        if (it != spools_.end() && it->second.part.lock() == filepart &&
            !writesQueued_.contains(filepart.get())) {
            dropped = std::move(it->second.spool);
            spools_.erase(it);
        }
    }
    const std::weak_ptr<Queue> weak = filepart;
    writeFileQueue_.addOperation([this, weak, dropped, madeBefore] {
        // It goes once its decodes are done; so does a spool made before
        // this call that a write under way kept (takeSpool() gives only
        // this part's spool).
        {
            QMutexLocker locker(&spoolsLock_);
            while (dropped && dropped->pending > 0)
                decodesDone_.wait(&spoolsLock_);
        }
        if (const QueuePtr part = weak.lock()) takeSpool(part, madeBefore);
    });
}

EarlySpoolPtr FileWriteController::takeSpool(const QueuePtr& filepart, quint64 madeBefore)
{
    QMutexLocker locker(&spoolsLock_);
    // Spools of parts that are gone go with them.
    for (auto it = spools_.begin(); it != spools_.end();)
        it = it->second.part.expired() && it->second.spool->pending == 0 ? spools_.erase(it) : std::next(it);
    const auto it = spools_.find(filepart.get());
    if (it == spools_.end() || it->second.part.lock() != filepart || it->second.spool->made >= madeBefore)
        return nullptr;
    EarlySpoolPtr spool = it->second.spool;
    while (spool->pending > 0)
        decodesDone_.wait(&spoolsLock_);
    // Still this part's entry: only bodyArrived() replaces one, and the
    // part is complete or dropped by now.
    spools_.erase(filepart.get());
    return spool;
}

void FileWriteController::keepSpool(const QueuePtr& filepart, EarlySpoolPtr spool)
{
    QMutexLocker locker(&spoolsLock_);
    spools_[filepart.get()] = Spooled{filepart, std::move(spool)};
}

void FileWriteController::followWrite(const std::weak_ptr<Queue>& weak, FilePartSpool& spool, quint32 write)
{
    // On the disk before its proof is taken for it: a power cut takes what
    // was never synced, and the proof would vouch for bytes that are gone.
    const int syncError = spool.syncPlaced();
    // A change after this check moves the file's times past the stamp its
    // record keeps; one before it is told by the placement's watch.
    if (!syncError) spool.waitForClockPastPlacement();
    // Empty when the file was written to, cut, touched or replaced since it
    // was placed: what is there now is no proof of what was written.
    const QString proof = spool.proof();
    const QueuePtr part = weak.lock();
    if (!part) return;
    RepairBookkeepingInterface* repair = repairController_.get();
    FODController* fods = repair ? repair->fodController() : nullptr;
    if (syncError) {
        // A failed write: never counted as written, its articles kept to
        // fetch it again, and its job told as of any failed write.
        const QString why =
            sformat(u"could not be brought to the disk (%@)", FileOperations::errnoText(syncError));
        BLOG(3, "%@ %@; it is not counted as written", part->filename(), why);
        if (part->withdrawUnconfirmedWrite(write, why) && writeNotOnTheDisk_)
            Dispatch::onMain([handler = writeNotOnTheDisk_, part] { handler(part); });
        return;
    }
    const QString known = part->md5();
    const std::optional<FileDiskStamp> placed = spool.placedStamp();
    if (proof.isEmpty() || (!known.isEmpty() && known.compare(proof, Qt::CaseInsensitive) != 0)) {
        // Counted as not as written by the check before its job's end; its
        // set (where it has one) reads it again rather than count the
        // slices its writes had.
        if (fods && placed) fods->stampWrittenFile(part, *placed, false);
        part->noteWriteNotConfirmed(
            write, proof.isEmpty() ? QStringLiteral("it changed on the disk before its write was confirmed")
                                   : QStringLiteral("its bytes on the disk are not those written"));
        return;
    }
    // With its proof it is stored as written: its articles were kept for
    // that until now.
    if (!part->confirmWrite(write, proof, FilePartWriter::articlesGoOnceConfirmed(*part))) return;
    BLOG(2, "%@ is on the disk as written", part->filename());
    if (fods && placed) fods->stampWrittenFile(part, *placed, true);
    if (fods && known.isEmpty()) fods->completeMd5(part);
    Q_EMIT digestKept();
}

quint64 FileWriteController::followBegins()
{
    QMutexLocker locker(&followsLock_);
    followsRunning_.insert(++followsBegun_);
    return followsBegun_;
}

void FileWriteController::followEnded(quint64 number)
{
    std::vector<std::function<void()>> ready;
    {
        QMutexLocker locker(&followsLock_);
        followsRunning_.erase(number);
        // In their order: a later one waits for at least as many follows.
        while (!afterFollows_.empty() &&
               (followsRunning_.empty() || *followsRunning_.begin() > afterFollows_.front().after)) {
            ready.push_back(std::move(afterFollows_.front().work));
            afterFollows_.pop_front();
        }
    }
    if (stopped_) return;
    for (std::function<void()>& work : ready)
        Dispatch::global(std::move(work));
}

void FileWriteController::afterWritesFollowed(std::function<void()> work)
{
    if (!work || stopped_) return;
    // The follows begin in the order the writes were placed, on the digest
    // queue: this waits for every one begun before it there. The work
    // itself goes to the pool, so that it holds up nothing behind it.
    digestQueue_.addOperation([this, work = std::move(work)]() mutable {
        if (stopped_) return;
        QMutexLocker locker(&followsLock_);
        if (!followsRunning_.empty()) {
            afterFollows_.push_back({followsBegun_, std::move(work)});
            return;
        }
        locker.unlock();
        Dispatch::global(std::move(work));
    });
}
