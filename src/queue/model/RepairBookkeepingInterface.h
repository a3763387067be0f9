#pragma once

#include "platform/DelegateLifetime.h"
#include "queue/model/RepairObject.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class FileContentSource;
class FODController;
class Queue;
using QueuePtr = std::shared_ptr<Queue>;

// What the file writer, the job steps and the restore of the saved queue ask
// of the PAR2 bookkeeping (RepairController implements it): hand it each
// written part, re-check a job's set, forget a cancelled job's set. The
// queue holds it weakly; src/engine wires it.
//
// Threads and locks: the first group is meant for the write queue and the
// background pool; a call made on the main thread is handed to the
// implementer's own pool and returns at once (addAndAnalysePar2FilePart then
// answers null). None of them takes the queue controller's `arrayLock`, and
// none waits for the main thread.
class RepairBookkeepingInterface : public DelegateLifetime
{
public:
    // A PAR2 part written: its set, read from `par2` (null when the job has
    // its set already or the data is no usable PAR2 file).
    virtual RepairObjectPtr addAndAnalysePar2FilePart(const QueuePtr& filepart,
                                                      const FileContentSource& par2) = 0;
    // The part's entry in its job's set (its `repairObject`, or null).
    virtual void setRepairChildObjectForFilepart(const QueuePtr& filepart) = 0;
    // After the part is on disk (`written`): its files-on-disk record and the
    // counts of its set.
    virtual void addFilePartToFod(const QueuePtr& filepart, const FileContentSource& written) = 0;
    // A restored job's downloaded main PAR2 part: its set read back from disk.
    // `goesOnFromItsSet`: the job goes on from what its set says at this
    // restart (the hand-off sends it on once its set is complete); the
    // volumes of its set that other jobs wrote may then complete it.
    virtual void restoreAndAnalysePar2FilePart(const QueuePtr& filepart, bool goesOnFromItsSet) = 0;
    // Counts the slices of the set's files on disk again (all of them when
    // `forcedAll`) and decides on the set; `thenOnMain`, when given, runs on
    // the main thread afterwards.
    virtual void crc32CheckFodsInRepairParent(const RepairObjectPtr& parent, bool forcedAll,
                                              std::function<void()> thenOnMain) = 0;

    // Before `job` goes on from its download to its set's steps or its end;
    // reads files, so never on the main thread (a call there checks
    // nothing). Each written file of the job whose size, times or identity
    // on disk are not what was seen when its content was last checked in
    // this run (or that nothing in this run has checked yet: a restored
    // job's) is checked again: a member of the job's own set against the
    // set (its slices counted again, and the set decided again), any other
    // file against the proof kept of it when it was written (a split piece
    // of a member, or a file under a member's name, is the set's to check:
    // see FileShortfall::isFileOfSet; a piece the job joined, and the file
    // it joined it into, are the join's). Answers each of those other files
    // with why it is not what was written, empty where it is.
    struct WrittenFile
    {
        QueuePtr part;
        QString whyNotAsWritten;
    };
    virtual QList<WrittenFile> checkFilesChangedOnDisk(const QueuePtr& job) = 0;
    // Why the file of `part`, written once by its job (a written file the
    // user deselected), is not what was written, as the check above tells it
    // of a file outside the set: empty where its stamp on disk, else the
    // proof kept at its write, proves it. The file is looked for where it
    // is now (QueueFileUtils::ownWrittenFile), where it is also opened.
    // Off the main thread: reads the whole file where the stamp does not
    // tell.
    virtual QString whyNotAsWritten(const QueuePtr& part) = 0;
    // Main thread: the same as far as the file's stamp tells without reading
    // it (the stamp taken when it was last proven in this run, its size, its
    // absence, or no proof kept to read it by); nothing when only a read of
    // the whole file tells.
    virtual std::optional<QString> whyNotAsWrittenByItsStamp(const QueuePtr& part) = 0;

    // Main thread; takes no lock. Forgets the set and its files.
    virtual void removeRepairObject(const RepairObjectPtr& parent) = 0;
    // Main thread; takes no lock. `job` stops without the repair of its set
    // (it cannot be repaired, or it leaves the queue): the names its folder
    // gave to damaged files of earlier downloads (hard links, for par2 to
    // repair) go; those files stay where and as they are.
    virtual void dropLinksToEarlierDownloads(const QueuePtr& job) = 0;

    // The files-on-disk index the bookkeeping records into; the writer
    // completes a part's proof there. Any thread.
    virtual FODController* fodController() const = 0;
};
