#pragma once

#include "queue/NZBFileDeletions.h"
#include "queue/model/Queue.h"
#include "queue/model/Segment.h"

#include <QList>
#include <QRecursiveMutex>
#include <QString>

class QueueController;

// What the save state keeps of the queue: the values of every job and file
// part worth keeping, as they will be stored, and each part's list of
// articles. The article lists are shared, not copied, and an article's own
// fields (message-id, status, size) are read while it is written, each read
// whole.
//
// Each job is copied whole between two of its steps (Queue::stepCount): a
// copy during which the job stepped on is thrown away and taken again, so a
// job's row and its parts' rows never mix the job from before a step with the
// job after it. The queue's `arrayLock` (the hand-out's) is held only for a
// slice of parts at a time, never for the whole queue: a job of a hundred
// thousand parts holds up neither the connections nor the main thread for
// the time of its copy. Each part is copied whole under the lock, as the
// hand-out leaves it.
//
// Taking a snapshot changes nothing on the live jobs: the queue goes on
// running while its state is saved.
class SaveStateSnapshot
{
public:
    struct Job
    {
        bool upload = false; // stored as an upload row (type 4)
        QString qid, title, password, downloadUrl, groups, serverID, poster;
        qint64 status = 0;
        bool isPaused = false;
        double bytes = 0;
        bool hasRepairFiles = false;
        bool makeNZB = false, uploadNZB = false, isBinaryUpload = false;
        qint64 totalSegments = 0;
        qint64 restorePoint = 0; // as it is stored
        double maxArticleSize = 0;
        bool hasEmbeddedNZB = false;
        qint64 kind = 0; // 1 NZB job, 2 Watchdog job, else 0
        // A text post's body, stored in place of its articles' message-ids.
        QString textBody;
        // An upload's References (a reply), which every article of it
        // carries.
        QString references;
        // The NZB file the job was imported from while it waits to be
        // deleted (NZBFileDeletions): the next start deletes it, to the
        // Trash when forced, else by the settings.
        QString nzbFileToDelete;
        bool nzbFileForced = false;
        // A download stopped for its disk (a failed write, a join or an
        // extraction that found no room); and one the user told to go on
        // with its files as they are (a job that has no set to check them
        // stops for that once).
        bool diskNotReady = false;
        bool forceDownload = false;
        // Paused by the program while the disk had too little free space (not
        // by the user): the next start lets it go on once the free-space
        // guard finds room.
        bool heldForDiskSpace = false;
        // Stopped in its last steps for files not as written (paused at
        // JobStatus::PausedPossiblyIncomplete): `status` is the step its
        // resume goes on at.
        bool stoppedBeforeItsStatus = false;
        // Why it stopped, so that it comes back stopped with its reason: in
        // the system's words for a stop for its disk; what is not as
        // written for a job stopped as possibly incomplete for its files.
        QString stopReason;
    };
    struct Part
    {
        QString fid, filename, fileUrl;
        qint64 status = 0, checkbox = 0, totalSegments = 0;
        double bytes = 0;
        bool ispar = false, ismainpar = false, isSampleFile = false;
        // What a download's file lacks, so that a restart says the same of
        // it (FileShortfall): the articles missing in its written file
        // (kIncompleteCountUnknown when the file lacks articles but their
        // number is not known), the articles kept although they failed their
        // CRC check, and why its write failed or, written, why its file is
        // not what was written.
        qint64 articlesMissing = 0;
        qint64 articlesFailedCheck = 0;
        QString failureReason;
        // The proof of its written file (WrittenFileProof: its MD5, or its
        // CRC-32 with its size), by which a restart tells that the file is
        // still what was written (a written part is stored only once it is
        // known).
        QString md5;
        QList<SegmentPtr> segments;
    };
    static constexpr qint64 kIncompleteCountUnknown = -1;
    struct Entry
    {
        Job job;
        QList<Part> parts;
    };

    // Parts copied under the hand-out lock in one go.
    static constexpr qsizetype kPartsPerSlice = 512;
    // The time between two slices without the lock, in microseconds.
    static constexpr unsigned long kPauseBetweenSlicesUs = 50;
    // Copies of a job, a slice at a time, that may be thrown away because
    // it stepped on, the waits between them growing; after them the job is
    // copied with the hand-out lock held for the whole of it, which fits in
    // a shorter rest, each time it is seen at rest, for at most
    // kWholeCopiesForMs. Only then is it copied as it is, so that a job
    // that never rests (its step waiting for the save) is still saved.
    static constexpr int kAttemptsPerJob = 8;
    static constexpr int kWholeCopiesForMs = 500;

    // The queue as it runs: its jobs in order, the NZB files waiting for a
    // save of their jobs and which jobs are still being imported are read at
    // one moment under the queue's `arrayLock` (a file is added there before
    // its job's import ends); each job is then copied whole between two of
    // its steps, the lock held a slice of parts at a time. Leaves out what is
    // not kept: cancelled and finished jobs, jobs whose import had not ended,
    // newsgroup-list requests, uploads in a status that is not kept, and the
    // parts of uploads that are done. The files of the jobs it stores, or
    // whose jobs are no longer kept at all, may go once it is stored
    // (nzbFilesToDelete()).
    static SaveStateSnapshot take(QueueController& queue);
    // The same of `jobs` and `waiting` while nothing else runs.
    static SaveStateSnapshot take(const QList<QueuePtr>& jobs,
                                  const QList<NZBFileDeletions::Entry>& waiting = {});

    // Upload statuses stored without the job's parts and articles: the upload
    // itself is done.
    static bool uploadEndsAtJobRow(qint64 status);
    // The status an upload's article is stored with: posted (Uploaded), or
    // still to post: Queued, or Uploading while a connection has it, which a
    // restart queues again. Never a download's state (an article handed back
    // or given up on its way), which nothing would ever post again.
    static qint64 storedUploadArticleStatus(qint64 status);
    // A job that a failed write stopped, and that waits for the user's
    // resume: a download paused at JobStatus::FilePartFailed (nothing else
    // pauses a job there). Its unwritten parts are stored as not written
    // until then, and it is restored at its stop.
    static bool isStoppedByAFailedWrite(const Queue& job);
    // The codes at which a restored download job goes on from what the check
    // of its set finds: the check it came back for (AllFilesWritten), the
    // fetch of the blocks its set lacks (NeedsMoreRepairBlocks), and the
    // errors of its set's steps, retried once the set turns out complete (its
    // missing volume found, a repair or join that failed for another reason).
    // A failed move (MoveFilesError), a job that waits for the user
    // (PausedPossiblyIncomplete) and one that has ended stay where they are:
    // a restart does not run their chain again.
    static bool goesOnFromItsSet(qint64 status);
    // The restore point a save stores for `job`: its own, except that a job
    // in the finishing steps after its extraction (where the extracted
    // archives may already be deleted) gets RestorePoint::Finishing, and one
    // whose move failed (JobStatus::MoveFilesError) the error point, so that neither is checked
    // against its PAR2 set again (the check would find the archives missing
    // and send a finished download to repair).
    static qint64 restorePointToSave(const Queue& job);
    // The same for a job at `status` whose own restore point is `point`. A
    // job past its download (QueueController::isPastItsDownload) whose point
    // still says RestorePoint::Queued is stored as a downloaded one: its
    // parts were all written before it passed the step that records its
    // download, and queued after a restart it would find nothing to fetch.
    static qint64 restorePointFor(qint64 status, qint64 point);

    const QList<Entry>& entries() const { return entries_; }
    // The NZB files that may go once the snapshot is stored: those of the
    // jobs it stores, and those of the jobs no longer kept.
    const QList<NZBFileDeletions::Entry>& nzbFilesToDelete() const { return nzbFilesToDelete_; }
    // Of those, the files of the jobs no longer kept at all (ended, cancelled,
    // or gone from the queue): no save state, stored or not, brings them
    // back, so they may go whatever becomes of the snapshot.
    const QList<NZBFileDeletions::Entry>& nzbFilesOfJobsNotKept() const { return nzbFilesOfJobsNotKept_; }
    // Rows the store will hold: one per job, part and article.
    qsizetype rowCount() const;

    // Copies thrown away because their job stepped on meanwhile.
    int retakes() const { return retakes_; }

private:
    // `files` are of jobs no longer kept.
    void letGo(const QList<NZBFileDeletions::Entry>& files);
    // `queue`: the queue the jobs are of, whose `arrayLock` is the hand-out
    // lock; none while nothing else runs.
    static SaveStateSnapshot takeFrom(const QList<QueuePtr>& jobs, const QList<bool>& importing,
                                      const QList<NZBFileDeletions::Entry>& waiting, const QueueController* queue);

    QList<Entry> entries_;
    QList<NZBFileDeletions::Entry> nzbFilesToDelete_;
    QList<NZBFileDeletions::Entry> nzbFilesOfJobsNotKept_;
    int retakes_ = 0;
};
