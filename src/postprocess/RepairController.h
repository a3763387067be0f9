#pragma once

#include "core/FileContentSource.h"
#include "postprocess/RepairModel.h"
#include "queue/files/FODObject.h"
#include "queue/model/QueueObjectDelegate.h"
#include "queue/model/RepairBookkeepingInterface.h"
#include "queue/model/RepairObject.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QThreadPool>

#include <functional>
#include <optional>

class FODController;
class QueueController;

// The PAR2 bookkeeping while jobs download: keeps the recovery sets of the
// model up to date as the file writer hands over each written part, and
// turns them into what the scheduler steers by: the job's `blocksRequired`,
// `canRepair` (the files can be repaired) and `canExtract` (they are intact).
//
// Data of a written part is never needed in memory. Every call that reads a
// part's bytes takes them as a FileContentSource: the written file (streamed
// in blocks) or bytes the writer still holds (viewed, not copied). The
// shorter forms take the part's `decodedFileData` when it still holds some
// and the written file otherwise.
//
// Threads and locks:
// - `lock` (recursive) is held for the whole run of every operation that
//   reads or changes the counts: analysis of a PAR2 part (after its file has
//   been read), linking a part to its set, recording a written part, the
//   re-check of a set's files, the restore of a set and the decision on a
//   set. It is recursive because the decision runs inside the others.
// - Lock order: this lock, then the files-on-disk index's lock inside it;
//   the index never calls back. Nothing here takes the queue controller's
//   `arrayLock` (queue items guard their own fields), so the queue
//   controller may call in while holding it.
// - The main thread never takes this lock, and nothing here ever waits for
//   the main thread: queue items and recovery-set records are safe to change
//   from any thread and forward what the pages observe to the main thread
//   themselves. A call made on the main thread therefore hands its work to
//   the controller's own background pool and returns at once:
//   addAndAnalysePar2FilePart (then returning null), setRepairChildObject-
//   ForFilepart, addFilePartToFod, restoreAndAnalysePar2FilePart,
//   crc32CheckFodsInRepairParent and checkIfEnoughBlocksForRepairParent.
//   removeRepairObject takes no lock and runs on the calling thread.
//   Everything else (the references, the model's list) is safe anywhere.
class RepairController : public QObject, public RepairBookkeepingInterface
{
    Q_OBJECT
public:
    explicit RepairController(QObject* parent = nullptr);
    // Waits for the work handed off by main-thread calls.
    ~RepairController() override;

    void setFodController(FODController* controller) { fodController_ = controller; }
    FODController* fodController() const override { return fodController_; }
    void setQueuecontroller(QueueController* controller) { queuecontroller_ = controller; }
    QueueController* queuecontroller() const { return queuecontroller_; }
    RepairModel& repairmodel() { return repairmodel_; }
    QRecursiveMutex& lock() { return lock_; }

    // A PAR2 part of a job without a set of its own: reads its file list and
    // makes the job's set from it, linking the job's own files found in the
    // index and its parts written before the set was known (to be counted by
    // the set's re-check). Files of other jobs are never linked; a copy of
    // one may be made in the job's folder once the PAR2 part is written
    // there (addFilePartToFod). Null when the job has its own
    // set already (its further PAR2 files are not read at all; their blocks
    // count through addFilePartToFod), or when the data is not a usable PAR2
    // file. `fromDisk`: the part's file in its job's folder; otherwise its
    // `decodedFileData`.
    RepairObjectPtr addAndAnalysePar2FilePart(const QueuePtr& filepart, bool fromDisk);
    RepairObjectPtr addAndAnalysePar2FilePart(const QueuePtr& filepart,
                                              const FileContentSource& par2) override;

    // The part's entry in its job's recovery set (its `repairObject`, or
    // null); the set of another job is never the part's.
    void setRepairChildObjectForFilepart(const QueuePtr& filepart) override;

    // After the part is on disk: its files-on-disk record, the count of its
    // intact slices in the file written (a data file of a set), its recovery
    // blocks (a PAR2 file), and the decision on its set. For the PAR2 file
    // that made the set: members the job does not download itself are
    // looked for among earlier downloads, and the best copy (an intact one,
    // else the one with the most intact slices) is put in the job's folder
    // and counted there: an intact one as a file of the job's own (a clone
    // or a copy), a damaged one as a hard link for par2 to repair.
    void addFilePartToFod(const QueuePtr& filepart);
    void addFilePartToFod(const QueuePtr& filepart, const FileContentSource& written) override;

    // A restored job's downloaded main PAR2 part: the set is read back from
    // the file on disk and the job's own files and volumes are found in the
    // index. For a job that goes on from its set, volumes of the set that
    // other jobs wrote are copied into its folder where they complete the
    // set (linkVolumesOfOtherJobs).
    void restoreAndAnalysePar2FilePart(const QueuePtr& filepart, bool goesOnFromItsSet) override;

    // Counts the slices of the set's files on disk again (all of them when
    // `forcedAll`, else those not checked yet), gives the job's misnamed
    // files the names of the set in the job's folder, and decides on the set.
    // `thenOnMain`, when given, runs on the main thread afterwards.
    void crc32CheckFodsInRepairParent(const RepairObjectPtr& parent, bool forcedAll,
                                      std::function<void()> thenOnMain = {}) override;

    // Sets the set's available blocks and its job's `blocksRequired`; once
    // every selected part is downloaded and the blocks suffice, the job's
    // `canRepair` (a file lacks blocks) or `canExtract` (all intact, as the
    // slice checks of the job's own files found them); otherwise neither.
    void checkIfEnoughBlocksForRepairParent(const RepairObjectPtr& parent);

    // Before the job goes on past its download: see
    // RepairBookkeepingInterface. A member whose file changed is counted
    // again from its bytes (a file shorter or longer than the set gives it
    // is never intact), so that the set decides on what is on disk:
    // repaired when its blocks suffice, more blocks fetched, or the job
    // stops for want of them. A file outside the set is what was written
    // when it is what the proof kept at its write says (whyNotAsWritten).
    // Those files are read with the lock released (the writes of every
    // download wait on it), several at once.
    QList<WrittenFile> checkFilesChangedOnDisk(const QueuePtr& job) override;
    QString whyNotAsWritten(const QueuePtr& part) override;
    std::optional<QString> whyNotAsWrittenByItsStamp(const QueuePtr& part) override;

    // Forgets the set and its files.
    void removeRepairObject(const RepairObjectPtr& parent) override;

    // The members the job holds as hard links to damaged files of earlier
    // downloads, which no repair replaced, are removed from its folder and
    // counted as missing: the job never ends holding another job's file
    // under a second name.
    void dropLinksToEarlierDownloads(const QueuePtr& job) override;

private:
    bool handedOff(std::function<void()> work);
    RepairObjectPtr analyse(const QueuePtr& filepart, const FileContentSource& par2);
    struct EarlierCopy
    {
        QString path;
        // Its intact slices (a member's file), its recovery blocks (a volume).
        qint64 blocks = 0;
    };
    // The job whose set it is, with its folder and `qid`; none without them.
    struct SetsJob
    {
        QString folder;
        QueuePtr job;
        QString qid;
    };
    static std::optional<SetsJob> jobOfSet(const RepairObjectPtr& parent);
    void linkCopiesOfEarlierDownloads(const RepairObjectPtr& parent);
    void linkVolumesOfOtherJobs(const RepairObjectPtr& parent);
    // A restored job's: its files held as written that the index has no
    // record of, counted from its folder; `goesOn`: the job goes on from
    // where it was restored (not an end it stays at).
    void recordWrittenFilesTheIndexLost(const RepairObjectPtr& set, bool goesOn);
    // Restore: the recovery volumes the set's job wrote that are too short
    // on the disk now to hold the blocks their records count (a power cut
    // may leave a file it never synced so) lose their records, and are
    // counted for none; one whose articles the job keeps is held to be
    // fetched again (`goesOn`), as one gone from the folder is.
    void forgetVolumesCutShort(const RepairObjectPtr& set, bool goesOn);
    // `from` made `target` in the job's folder, never replacing what lies
    // there: a file of the job's own, or with `asLink` a hard link where
    // one can be made. False (logged) when nothing was made.
    static bool copyIntoJobFolder(const QString& from, const QString& target, bool asLink);
    // The recovery blocks of the set held intact by the PAR2 file at `path`;
    // none when it is no PAR2 file of the set.
    static std::optional<qint64> recoveryBlocksOf(const QString& path, const RepairObjectPtr& set);
    std::optional<EarlierCopy> bestEarlierCopyOf(const RepairObjectPtr& child, const QString& qid);
    static std::optional<qint64> intactSlicesOf(const QString& path, const RepairObjectPtr& child);
    static bool downloadsItsOwnCopy(const QueuePtr& job, const RepairObjectPtr& child);
    static bool isIntactCopyOf(const QString& path, const RepairObjectPtr& child);
    void linkWrittenParts(const QueuePtr& job, const RepairObjectPtr& parent);
    void recordWrittenPart(const QueuePtr& filepart, const FileContentSource& written);
    void restore(const QueuePtr& filepart, bool goesOnFromItsSet);
    void recheck(const RepairObjectPtr& parent, bool forcedAll);
    // The job's own members whose file on disk is not as seen at its last
    // check are marked to be counted again (by recheck); whether any was.
    bool markChangedMembersUnchecked(const RepairObjectPtr& parent);
    // Reads the file (whole, for its proof, where its stamp changed): takes
    // no lock, and is called without this controller's; a read cut short
    // by the controller's end (callsCancelled()) tells nothing.
    // `path` is the part's file, `record` its record in the index (null
    // where the index has none).
    QString whyNotAsWritten(const QueuePtr& part, const QString& path, const FODObjectPtr& record) const;
    // What the file's stamp tells without a read; nothing where only its
    // proof, read whole, tells.
    static std::optional<QString> whyNotAsWrittenByItsStamp(const QueuePtr& part, const QString& path,
                                                            const FODObjectPtr& record);
    // The same two by the stamp and the proof kept of the file alone, not
    // by whether the follow of its write in this run confirmed it.
    QString whyNotAsKept(const QueuePtr& part, const QString& path, const FODObjectPtr& record) const;
    static std::optional<QString> whyNotAsKeptByItsStamp(const QueuePtr& part, const QString& path,
                                                         const FODObjectPtr& record);
    void decide(const RepairObjectPtr& parent);

    void searchPreviousDownloadedFodsForRepairParent(const RepairObjectPtr& parent);
    void updateRootQueue(const QueuePtr& job, const RepairObjectPtr& parent);
    static bool checkIfAllFilesAreDownloadedForQueue(const QueuePtr& job);
    static qint64 calculateAvailableBlocksForRepairParent(const RepairObjectPtr& parent);
    void updateRepairParent(const RepairObjectPtr& parent, const FODObjectPtr& fod);
    void updateRepairObject(const RepairObjectPtr& object, const FODObjectPtr& fod);
    void moveFod(const FODObjectPtr& fod, const RepairObjectPtr& child, const QString& folder);

    static FileContentSource par2SourceOf(const QueuePtr& filepart, bool fromDisk);
    static FileContentSource writtenSourceOf(const QueuePtr& filepart);

    RepairModel repairmodel_;
    QRecursiveMutex lock_;
    FODController* fodController_ = nullptr;
    QueueController* queuecontroller_ = nullptr;
    // Last, so that it is destroyed (waiting for its work) first.
    QThreadPool handoff_;
};
