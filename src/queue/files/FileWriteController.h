#pragma once

#include "platform/SerialQueue.h"
#include "platform/WeakDelegate.h"
#include "queue/files/ArticleDecodePool.h"
#include "queue/files/FilePartWriter.h"
#include "queue/model/Queue.h"
#include "queue/model/Segment.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <unordered_map>

class FilePartSpool;
class RepairBookkeepingInterface;

// Writes downloaded file parts to disk, one at a time and in the order they
// are handed over, each by a FilePartWriter on the serial write queue. The
// scheduler hands a part over when it reaches
// FilePartStatus::WaitingForDiskWrite; the part's next status tells the
// outcome (Writing while it is written, then WriteFinished, WriteFailed or
// DecodeError), reported to the part's delegate like every status
// change.
//
// A part does not wait for its last article with all the others in memory:
// each yEnc body that names its place in the file is decoded into a spool
// kept for the part as soon as it is booked, by a decode pool of the
// controller's own (ArticleDecodePool), and released (see
// FilePartWriter::spoolArticle). The connections hold back while the pool
// is behind, so the memory of a download follows the pool's bound and the
// number of connections, not the size of a file. The part's final write
// waits for its decodes under way, goes on from that spool and puts the file
// in place; the file's sync and its proof (WrittenFileProof, read back
// only where the writes did not give it) follow it, and the part's write is
// confirmed once both are done, the proof added to the part and its
// files-on-disk record. The follows of different files run at once; their
// order is kept by a queue of their own (digestQueue()), on which each is
// started in the order the files were placed.
// The spools belong to this controller; a part's spool goes when the part is
// written, cancelled or reset, and with the controller.
class FileWriteController : public QObject
{
    Q_OBJECT
public:
    explicit FileWriteController(QObject* parent = nullptr);
    // Drops the parts not yet started and waits for the one being written
    // and for the decodes and digests under way; the spools of parts not
    // written are removed.
    ~FileWriteController() override;
    // Main thread, before the controllers the writing reports to are
    // destroyed: as the destructor, and nothing is written after it.
    void stop();

    // Weak; set by the scheduler before the first part is queued.
    RepairBookkeepingInterface* repairController() const;
    void setRepairController(RepairBookkeepingInterface* controller);

    // Main thread: queues the part for writing.
    void addFileToQueue(const QueuePtr& filepart);
    // The parts handed to addFileToQueue whose outcome (WriteFinished,
    // WriteFailed or DecodeError) has not been set yet; the closing window waits for 0.
    qint64 filesInWriteQueue() const { return pending_->load(); }
    // Written parts whose sync and proof still follow their write
    // (followWrite): a save stores them as parts being written, fetched
    // again after a restart; the closing window waits for these too.
    qint64 digestsToFollow() const { return digestsToFollow_.load(); }
    // Runs `work` on the global pool once the sync and proof of every part
    // written so far have been tried (followWrite): what it then finds of
    // those parts is what a restart would find. Nothing runs once stopped.
    void afterWritesFollowed(std::function<void()> work);

    // Any thread (the connection that booked it, never under the queue's
    // lock): `segment` of `filepart` now holds its downloaded body, which the
    // decode pool takes care of.
    void bodyArrived(const QueuePtr& filepart, const SegmentPtr& segment);
    // Whether the connections are to hold back their next article: more
    // bodies wait for the decode pool than its bound.
    bool isDecodingBehind() const { return decodePool_.isBehind(); }
    ArticleDecodePool& decodePool() { return decodePool_; }
    // The bytes of bodies spooled (and released) before their part was
    // complete, since the start.
    qint64 spooledBytes() const { return spooledBytes_.load(); }

    // Main thread: the part's spool is dropped (the part was cancelled or
    // reset for another download): queued, so that it follows a write that
    // is under way, and once the part's decodes are done. Articles that
    // arrive after this call (the part fetched again) start a spool of
    // their own, which stays, unless a write of the part was still queued
    // (the spool is that write's until it has run).
    void discardSpool(const QueuePtr& filepart);

    // Main thread: called when a part's final write finds articles marked
    // spooled whose bytes are not in its spool; they are to be downloaded
    // again. Unset, such a part is reported not written (WriteFailed) instead, its
    // bodies kept.
    using DownloadAgain = std::function<void(const QueuePtr& filepart, const QList<SegmentPtr>& segments)>;
    void setDownloadAgain(DownloadAgain handler) { downloadAgain_ = std::move(handler); }

    // Main thread: called when the sync that follows a part's write failed:
    // the part is written no longer, its articles kept and its failure
    // reason given (Queue::withdrawUnconfirmedWrite); its job is to stop as
    // for a failed write.
    using WriteNotOnTheDisk = std::function<void(const QueuePtr& filepart)>;
    void setWriteNotOnTheDisk(WriteNotOnTheDisk handler) { writeNotOnTheDisk_ = std::move(handler); }

    SerialQueue& writeFileQueue() { return writeFileQueue_; }
    // Where the follows of written files are started, in the order the
    // files were placed (each then runs beside the others): an operation
    // added here holds back the follows of files placed after it.
    SerialQueue& digestQueue() { return digestQueue_; }

Q_SIGNALS:
    // The proof of a written part was kept and its write confirmed
    // (followWrite), on the thread of the follow.
    void digestKept();

private:
    struct Spooled
    {
        std::weak_ptr<Queue> part;
        EarlySpoolPtr spool;
    };

    // Decode pool.
    void decodeArrived(const std::weak_ptr<Queue>& weak, const SegmentPtr& segment, const EarlySpoolPtr& spool);
    // Write queue: the part's spool once its decodes are done, taken out;
    // none when it was made at or after `madeBefore` (EarlySpool::made).
    EarlySpoolPtr takeSpool(const QueuePtr& filepart,
                            quint64 madeBefore = std::numeric_limits<quint64>::max());
    void keepSpool(const QueuePtr& filepart, EarlySpoolPtr spool);
    // A follow: the placed file of the part's write number `write` synced
    // and proven; that write confirmed (Queue::confirmWrite) when both went
    // as written.
    void followWrite(const std::weak_ptr<Queue>& weak, FilePartSpool& spool, quint32 write);
    // Digest queue: a follow begins, numbered in the order of the queue.
    quint64 followBegins();
    // A follow's thread: the follow numbered `number` is done; the work
    // waiting for it and those before it runs.
    void followEnded(quint64 number);

    // Work that waits for every follow begun before it (afterWritesFollowed).
    struct AfterFollows
    {
        quint64 after; // the number of the last follow begun before it
        std::function<void()> work;
    };

    WeakDelegate<RepairBookkeepingInterface> repairController_;
    std::atomic<bool> stopped_{false};
    std::shared_ptr<std::atomic<qint64>> pending_ = std::make_shared<std::atomic<qint64>>(0);
    std::atomic<qint64> spooledBytes_{0};
    std::atomic<qint64> digestsToFollow_{0};
    // Guards spools_, spoolsMade_, writesQueued_ and every spool's
    // `pending`.
    QMutex spoolsLock_;
    QWaitCondition decodesDone_;
    std::unordered_map<const Queue*, Spooled> spools_;
    quint64 spoolsMade_ = 0;
    // The writes of each part queued and not yet run to their end.
    std::unordered_map<const Queue*, int> writesQueued_;
    DownloadAgain downloadAgain_;
    WriteNotOnTheDisk writeNotOnTheDisk_;
    // Guards the follows' numbers and the work that waits for them.
    QMutex followsLock_;
    quint64 followsBegun_ = 0;
    std::set<quint64> followsRunning_;
    std::deque<AfterFollows> afterFollows_;
    // Their tasks use the members above: destroyed (after waiting for them)
    // before those, the write queue first.
    QThreadPool followPool_;
    ArticleDecodePool decodePool_;
    SerialQueue digestQueue_;
    SerialQueue writeFileQueue_;
};
