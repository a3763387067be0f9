#pragma once

#include "queue/model/ModelProperties.h"
#include "queue/model/QueueObjectDelegate.h"
#include "queue/model/Segment.h"
#include "queue/model/StatusCodes.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <memory>
#include <optional>

class RepairObject;

// Server id -> number of articles found missing there.
using MissingArticlesMap = QMap<QString, qint64>;

// One article that one backup server is to fetch for a job (a job's
// `partDownloadBackupServers`, first in, first out).
struct PartDownloadBackupServer
{
    QString serverID;
    SegmentPtr segment;
};

// One entry of the download and upload queue: a root job (an NZB download, a
// search-service result, a Watchdog match, an upload, a newsgroup-list
// request, the fetch of an article for a reply) or one file part of a job
// (`isFilepart`). Parts own their articles (`segments`).
//
// The engine never polls items: each step ends by assigning a status code or
// a flag, and the item reports the change. For the observed properties (see
// ObservedKey) every assignment through a setter is reported, also when the
// value does not change: the change, with its old and new value, is queued
// for the main thread without waiting, and there the item updates its derived
// display state and then tells its delegate. Reports run in the order of the
// assignments; an assignment made on the main thread is handled on a later
// turn of the event loop, never inside the setter.
//
// Items are shared (QueuePtr); create them with create(). A queued report
// keeps its item alive until it has run. `queue` (the root of a part) and the
// delegate are weak references. Every property is whole under concurrent use:
// scalars are atomic, everything else is guarded by the item's own lock.
class Queue : public std::enable_shared_from_this<Queue>
{
    struct Passkey
    {
    };

public:
    // The properties whose assignments are reported.
    enum class ObservedKey {
        status,
        totalSegmentsLeftToDownload,
        totalBytesLeft,
        timeleft,
        percentDownloaded,
        percentRepaired,
        percentExtracted,
        progressBarVisible,
        isPaused,
        shouldPause,
        newtitle,
        filename,
        blocksRequired,
        isIncomplete,
        isPreviouslyDownloaded,
        isMissing,
        isPriority,
        isNew,
    };

    // A new item with its defaults, reporting changes from the start.
    static QueuePtr create();
    // The same, but silent until startAllObservers() (the save-state restore
    // fills the item first).
    static QueuePtr createWhithoutStartingObservers();

    explicit Queue(Passkey);
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    void startAllObservers();
    // Stops reporting; reports already queued still run.
    void removeAllObservers();
    bool observersRunning() const { return observersRunning_.load(); }

    // A creation time in 100 ns units since 1970, strictly increasing within
    // the run, however fast items are made.
    static qint64 makeQidnr();

    // "HH:MM:SS" for a time left: "00:00:00" below one second, "99:59:59"
    // from 3,600,000 seconds on; hours are not limited to two digits.
    static QString secondsToTime(qint64 seconds);

    // Colours of the colour settings: nothing (an invalid colour) when the
    // key is absent.
    static QColor getStatsBtnColorForKey(const QString& key);
    static QColor getFilesPanelRowColorForKey(const QString& key);
    static QColor getDPRowColorForKey(const QString& key);
    static QColor getDPProgressBarColorForKey(const QString& key);

    // The codes for which a root job, or a file part, shows a progress bar.
    static QList<qint64> progressBarCodesForRootQueue();
    static QList<qint64> progressBarCodesForFilepart();

    // ---- Identity and structure ----
    MODEL_ATOMIC(bool, isFilepart, setIsFilepart, false)
    // The root job of a file part.
    MODEL_WEAK(Queue, queue, setQueue)
    MODEL_RARE(QString, qid, setQid, 26)
    MODEL_GUARDED(QString, fid, setFid)
    MODEL_ATOMIC(qint64, qidnr, setQidnr, 0)

public:
    // A root's file parts in display and download order. A copy that shares
    // the list, handed out const: a loop over a modifiable copy would copy
    // every entry first, a hundred thousand of them for a big job.
    const QList<QueuePtr> fileparts() const;
    void setFileparts(const QList<QueuePtr>& fileparts);
    void appendFilepart(const QueuePtr& filepart);
    bool removeFilepart(const QueuePtr& filepart);
    qsizetype filepartCount() const;
    // A root's count of the parts in its list that keep it from being wholly
    // written (see holdsBackWriting). Kept up to date by every change of the
    // list and of a listed part's checkbox, status or isDownloaded, so that
    // the check after each finished part costs the same in a job of a
    // hundred thousand parts as in one of ten. Nothing when the count cannot
    // be trusted: a part in the list was listed by another job (or twice)
    // when it joined, and only the job it joined first counts it.
    std::optional<qint64> filepartsLeftToWrite() const;
    // The same kind of count of the parts in the list that are not
    // downloaded and are no PAR2 file; sample files are left out when
    // `ignoringSamples`.
    std::optional<qint64> filepartsLeftToDownload(bool ignoringSamples) const;
    // The part keeps its job from being wholly written: it is ticked
    // (checkbox 1) and not missing on every server (DownloadError), and it
    // is not downloaded yet or still on its way to the disk.
    bool holdsBackWriting() const;
    // Downloaded, and on its way to the disk or being written: the writer
    // reports WriteFinished only once the file's recovery blocks are counted.
    static bool isBeingWrittenStatus(qint64 status);

    // A file part's articles (const for the same reason).
    const QList<SegmentPtr> segments() const;
    void setSegments(const QList<SegmentPtr>& segments);
    void appendSegment(const SegmentPtr& segment);
    void removeAllSegments();
    qsizetype segmentCount() const;
    // It has articles, and every one of them is missing on every server.
    bool hasOnlyMissingArticles() const;

    // Takes a file part's articles as a builder read them: ordered by their
    // number (articles without a number, 0, first, in the order given), each
    // article kept once (a later one with the number or the message-id of an
    // earlier one is dropped), then `segments`, `bytes` (the sum of the kept
    // articles' sizes) and `totalSegments` (their count) set from what was
    // kept. Returns how many duplicates were dropped.
    qsizetype setOrderedSegments(QList<SegmentPtr> segments);

    // Receives the change reports; weak. Set from any thread.
    QueueObjectDelegate* delegate() const;
    void setDelegate(QueueObjectDelegate* delegate);

    // ---- Names and descriptive data ----
    MODEL_GUARDED(QString, title, setTitle)

public:
    QString newtitle() const;
    void setNewtitle(const QString& newtitle);
    MODEL_ATOMIC(bool, titleWillChange, setTitleWillChange, false)
    MODEL_GUARDED(QString, titleSuffix, setTitleSuffix)

public:
    QString filename() const;
    void setFilename(const QString& filename);
    MODEL_RARE(QString, orgFilename, setOrgFilename, 2)
    MODEL_RARE(QString, poster, setPoster, 3)
    MODEL_RARE(QString, groups, setGroups, 4)
    MODEL_ATOMIC(qint64, date, setDate, 0)
    MODEL_RARE(QString, password, setPassword, 5)
    MODEL_ATOMIC(bool, hasPassword, setHasPassword, false)

    // ---- Status and progress flags ----
public:
    qint64 status() const { return status_.load(); }
    void setStatus(qint64 status);
    // Sets the status to `desired` only if it is `expected` (reported like
    // any assignment); tells whether it did.
    bool replaceStatus(qint64 expected, qint64 desired);
    // How many times the status was assigned, the same value again included.
    // Two readings tell whether anything set it in between, which its value
    // alone cannot: a code may be set again, or come round again.
    quint32 statusAssignments() const { return statusAssignments_.load(); }
    qint64 restorePoint() const { return restorePoint_.load(); }
    void setRestorePoint(qint64 point);

    // A job goes from one step to the next by a change of its status, of its
    // restore point or of its list of parts, and by the main thread's
    // handling of a new status of the job, which may change its parts too.
    // stepCount() counts these (a handling twice: as it begins and as it
    // ends); isInStep() tells that a handling is under way. A copy of a job
    // and its parts begun while no handling was under way, and ended with
    // the count where it was, holds nothing of the job from before a step
    // beside something from after it.
    quint64 stepCount() const { return steps_.load(); }
    bool isInStep() const { return stepDepth_.load() > 0; }

    bool isPaused() const { return isPaused_.load(); }
    void setIsPaused(bool value);
    bool shouldPause() const { return shouldPause_.load(); }
    void setShouldPause(bool value);
    MODEL_ATOMIC(bool, isCancelled, setIsCancelled, false)

public:
    bool isMissing() const { return isMissing_.load(); }
    void setIsMissing(bool value);
    bool isIncomplete() const { return isIncomplete_.load(); }
    void setIsIncomplete(bool value);
    // Incomplete exactly when articles of this run were given up on: the
    // queueing's reset runs on the main thread, after a connection may have
    // given up on an article already, and must not undo that.
    void setIsIncompleteFromMissingArticles();
    bool isDownloaded() const { return isDownloaded_.load(); }
    void setIsDownloaded(bool value);
    // A part written in this run whose file is not yet known to be on the
    // disk as it was written: synced, and its proof kept (both follow the
    // write, FileWriteController). Until then a save stores it as a part
    // being written, with its articles, and a restart fetches it again; a
    // part read back as written from the save state has been confirmed.
    bool writeUnconfirmed() const { return writeUnconfirmed_.load(); }
    // The writer: the part's file is written and awaits its confirmation;
    // answers the write's number, which only the follow of this write
    // confirms.
    quint32 markWrittenUnconfirmed();
    // The follow of write number `write`: the part, still written by it and
    // still awaiting it, is confirmed with `md5` (kept unless it has one),
    // and its article list goes with it when `dropArticles`, in one step
    // with the check, so that a part queued again meanwhile
    // (reopenWrittenForDownload), or written again since, keeps both. False,
    // changing nothing, when the part is no longer such a part.
    bool confirmWrite(quint32 write, const QString& md5, bool dropArticles);
    // A written part whose write outcome has been handled
    // (FilePartStatus::Finished) and that still holds its articles is made
    // one to download again: no longer written, without its digest or its
    // mark of a change on disk. False, changing nothing, when it holds none
    // (its file cannot be fetched again) or is still on its way. One step
    // with confirmWrite(): never both.
    bool reopenWrittenForDownload();
    // A file part written once and deselected since by the user: cancelled
    // (not written, not queued), the digest of what was written kept, so
    // that ticked again it is taken back as written while its file is still
    // that (QueueController::takeBackAsWritten).
    bool isDeselectedWrittenFile() const;
    // The follow of write number `write` could not bring the file to the
    // disk (`why`): the part, still written by it and awaiting it, is written
    // no longer (nor has it the digests of that write), `why` its failure
    // reason; its articles stay, to fetch it again. False, changing nothing,
    // when it is no longer such a part. One step with confirmWrite(): never
    // both.
    bool withdrawUnconfirmedWrite(quint32 write, const QString& why);
    // The follow of write number `write` found the file on the disk other
    // than that write placed it (`why`): the part stays written and
    // unconfirmed, and whyWriteNotConfirmed() says so until it is written
    // again or reopened. Nothing when it is no longer such a part.
    void noteWriteNotConfirmed(quint32 write, const QString& why);
    // Why the follow of the part's write did not confirm it; empty when it
    // did, or has not run yet.
    QString whyWriteNotConfirmed() const;
    bool isPreviouslyDownloaded() const { return isPreviouslyDownloaded_.load(); }
    void setIsPreviouslyDownloaded(bool value);
    bool isNew() const { return isNew_.load(); }
    void setIsNew(bool value);
    MODEL_ATOMIC(bool, isJunk, setIsJunk, false)
    MODEL_ATOMIC(bool, ero, setEro, false)
    MODEL_ATOMIC(bool, isRestored, setIsRestored, false)
    // The job's parts and articles are still being read from its NZB file:
    // from before the job joins the queue until its import has ended (parsed
    // and finalised, failed or given up). The save state leaves such a job
    // out, so that a stop during the import never stores a job that lacks
    // parts it will have.
    MODEL_ATOMIC(bool, isImporting, setIsImporting, false)
    MODEL_ATOMIC(bool, forceDownload, setForceDownload, false)
    MODEL_ATOMIC(bool, diskNotReady, setDiskNotReady, false)
    MODEL_ATOMIC(bool, pwdDectected, setPwdDectected, false)
    MODEL_ATOMIC(bool, isRepaired, setIsRepaired, false)
    MODEL_ATOMIC(bool, didExtractFiles, setDidExtractFiles, false)
    MODEL_ATOMIC(bool, isDecodedAlready, setIsDecodedAlready, false)
    MODEL_ATOMIC(bool, isFilenameControlled, setIsFilenameControlled, false)
    MODEL_ATOMIC(bool, canRepair, setCanRepair, false)
    MODEL_ATOMIC(bool, canExtract, setCanExtract, false)
    MODEL_ATOMIC(bool, repairAfterJoin, setRepairAfterJoin, false)
    MODEL_ATOMIC(bool, execute, setExecute, false)

    // ---- Sizes and counters ----
public:
    // The counters that connection threads and the main thread change
    // together (articles and bytes left, missing articles) never go below 0:
    // a setter given a negative value stores 0, and the increase/decrease
    // operations are atomic read-modify-writes that stop at 0.
    // Byte counts (bytes, totalBytesLeft) saturate here: 2^53, exact as a
    // double and far inside a signed 64-bit integer, whatever is added up.
    static constexpr double kMaxTotalBytes = 9007199254740992.0;
    MODEL_ATOMIC(double, bytes, setBytes, 0.0)

public:
    // Adds `delta` (may be negative) to `bytes`, stopping at 0 and at
    // kMaxTotalBytes.
    double addToBytes(double delta);

    double totalBytesLeft() const { return totalBytesLeft_.load(); }
    // Main thread: the text of what is left beside the total
    // (totalBytesLeftTextField), for `left` bytes.
    void showTotalBytesLeft(double left);
    void setTotalBytesLeft(double value);
    double increaseTotalBytesLeft(double amount);
    double decreaseTotalBytesLeft(double amount);

    MODEL_ATOMIC(qint64, totalSegments, setTotalSegments, 0)

public:
    qint64 addToTotalSegments(qint64 delta);

    qint64 totalSegmentsLeftToDownload() const { return totalSegmentsLeftToDownload_.load(); }
    void setTotalSegmentsLeftToDownload(qint64 value);
    qint64 increaseTotalSegmentsLeftToDownload(qint64 count);
    qint64 decreaseTotalSegmentsLeftToDownload(qint64 count = 1);

    qint64 totalMissingArticles() const { return totalMissingArticles_.load(); }
    void setTotalMissingArticles(qint64 value);
    qint64 incrementTotalMissingArticles();
    // Articles kept as received although they failed their CRC check: no
    // server had a good copy. Saved for a written file (whose articles are
    // not fetched again at a restart); a file fetched again checks again.
    qint64 articlesFailedCheck() const { return articlesFailedCheck_.load(); }
    qint64 incrementArticlesFailedCheck() { return articlesFailedCheck_.fetch_add(1) + 1; }
    void addArticlesFailedCheck(qint64 count)
    {
        if (count > 0) articlesFailedCheck_.fetch_add(count);
    }
    MODEL_ATOMIC(qint64, totalfiles, setTotalfiles, 0)

public:
    qint64 timeleft() const { return timeleft_.load(); }
    void setTimeleft(qint64 seconds);
    qint64 percentDownloaded() const { return percentDownloaded_.load(); }
    void setPercentDownloaded(qint64 value);
    qint64 percentRepaired() const { return percentRepaired_.load(); }
    void setPercentRepaired(qint64 value);
    qint64 percentExtracted() const { return percentExtracted_.load(); }
    void setPercentExtracted(qint64 value);
    MODEL_ATOMIC(qint64, progressBarValue, setProgressBarValue, 0)
    // Recovery blocks in a PAR2 volume file (0 for the main PAR2 file and
    // for other files).
    MODEL_ATOMIC(qint64, repairblocks, setRepairblocks, 0)

public:
    // Recovery blocks still needed (may be negative: more than enough).
    qint64 blocksRequired() const { return blocksRequired_.load(); }
    void setBlocksRequired(qint64 value);
    MODEL_ATOMIC(double, maxArticleSize, setMaxArticleSize, 0.0)

    // ---- Job kinds and choices ----
    MODEL_ATOMIC(bool, isNZB, setIsNZB, false)
    MODEL_ATOMIC(bool, isWatchdog, setIsWatchdog, false)
    MODEL_ATOMIC(bool, isUploadObject, setIsUploadObject, false)
    MODEL_ATOMIC(bool, isBinaryUpload, setIsBinaryUpload, false)
    MODEL_ATOMIC(bool, isNewsgroupsRequest, setIsNewsgroupsRequest, false)
    MODEL_ATOMIC(bool, isReplyPost, setIsReplyPost, false)
    MODEL_ATOMIC(bool, isHeaderRequest, setIsHeaderRequest, false)
    MODEL_ATOMIC(bool, uploadNZB, setUploadNZB, false)
    MODEL_ATOMIC(bool, makeNZB, setMakeNZB, false)

public:
    bool isPriority() const { return isPriority_.load(); }
    void setIsPriority(bool value);
    MODEL_ATOMIC(bool, downloadFirst, setDownloadFirst, false)
    MODEL_ATOMIC(bool, hasRepairFiles, setHasRepairFiles, false)
    MODEL_ATOMIC(bool, isParsOnly, setIsParsOnly, false)
    MODEL_ATOMIC(bool, hasEmbeddedNZB, setHasEmbeddedNZB, false)
    MODEL_ATOMIC(bool, filelistReceived, setFilelistReceived, false)
    MODEL_ATOMIC(bool, segmentsReceived, setSegmentsReceived, false)
    MODEL_ATOMIC(bool, shouldDownloadSegments, setShouldDownloadSegments, false)
    MODEL_ATOMIC(bool, shouldSelectAllFileparts, setShouldSelectAllFileparts, false)

public:
    // 1 = file part selected for download, 0 = not. A written file the user
    // deselected and ticked again is kCheckboxDeciding while its file is
    // read to take it back as written (QueueController::askForFilepart):
    // asked for by no one until it is taken back (1) or refused (0).
    static constexpr qint64 kCheckboxDeciding = -1;
    qint64 checkbox() const { return checkbox_.load(); }
    void setCheckbox(qint64 value);
    MODEL_ATOMIC(bool, checkboxDisabled, setCheckboxDisabled, false)

public:
    bool ispar() const { return ispar_.load(); }
    void setIspar(bool value);
    MODEL_ATOMIC(bool, ismainpar, setIsmainpar, false)

public:
    bool isSampleFile() const { return isSampleFile_.load(); }
    void setIsSampleFile(bool value);

    // ---- Server routing ----
    // For an upload job or a newsgroup-list request: the only server that
    // may serve it.
    MODEL_RARE(QString, serverID, setServerID, 6)
    // Servers that must not serve this job.
    MODEL_RARE(QStringList, serversToSkip, setServersToSkip, 27)
    // Backup servers allowed to serve every article of the job.
    MODEL_RARE(QStringList, fullDownloadBackupServers, setFullDownloadBackupServers, 28)
    MODEL_RARE(QList<PartDownloadBackupServer>, partDownloadBackupServers, setPartDownloadBackupServers, 29)
    // Server id -> articles found missing there.
    MODEL_RARE(MissingArticlesMap, missingArticlesOnServer, setMissingArticlesOnServer, 30)

public:
    // Each appends unless the server is there already; tells whether it did.
    bool appendServerToSkip(const QString& serverID);
    bool appendFullDownloadBackupServer(const QString& serverID);
    void appendPartDownloadBackupServer(const PartDownloadBackupServer& entry);
    // The oldest entry, removed; nothing when the list is empty.
    std::optional<PartDownloadBackupServer> takeFirstPartDownloadBackupServer();
    // Counts one more missing article on a server; returns the new count.
    qint64 incrementMissingArticlesOnServer(const QString& serverID);

    // ---- Files and data ----
    MODEL_RARE(QString, nzbFile, setNzbFile, 7)
    MODEL_RARE(QString, nzbExportUrl, setNzbExportUrl, 8)
    // The job's folder.
    MODEL_RARE(QString, downloadUrl, setDownloadUrl, 9)
    // The file to upload.
    MODEL_RARE(QString, fileUrl, setFileUrl, 10)
    MODEL_RARE(QStringList, rawUrls, setRawUrls, 11)
    MODEL_RARE(QString, textBody, setTextBody, 12)
    MODEL_RARE(QString, references, setReferences, 13)
    // Archives found for extraction.
    MODEL_RARE(QStringList, rarfiles, setRarfiles, 14)
    MODEL_RARE(QStringList, zipfiles, setZipfiles, 15)
    MODEL_RARE(QStringList, z7files, setZ7files, 16)
    MODEL_RARE(QByteArray, decodedFileData, setDecodedFileData, 17)
    MODEL_RARE(QString, md516k, setMd516k, 18)
    // What proves the written file (WrittenFileProof as text: its MD5, or
    // its CRC-32 with its size).
    MODEL_RARE(QString, md5, setMd5, 19)
    MODEL_RARE(QString, setID, setSetID, 20)
    // On a job its PAR2 recovery set, on a file part its entry in that set.
    MODEL_GUARDED(std::shared_ptr<RepairObject>, repairObject, setRepairObject)
public:
    // The job's recovery set is its own (made from a PAR2 file of the job).
    bool hasOwnRepairSet() const;

    // ---- Display state (derived, read by the pages) ----
public:
    bool progressBarVisible() const { return progressBarVisible_.load(); }
    void setProgressBarVisible(bool value);
    MODEL_ATOMIC(bool, showTimeleft, setShowTimeleft, false)
    MODEL_ATOMIC(double, rowheight, setRowheight, 0.0)
    // The setting "enableRowHeightChanging" as it was when the item was made.
    MODEL_ATOMIC(bool, shouldChangeRowHeights, setShouldChangeRowHeights, false)
    MODEL_ATOMIC(bool, isBordered, setIsBordered, false)
    MODEL_GUARDED(QColor, colorStatsButton, setColorStatsButton)
    MODEL_GUARDED(QColor, colorRowFilesPanel, setColorRowFilesPanel)
    MODEL_GUARDED(QColor, colorProgressBarFilesPanel, setColorProgressBarFilesPanel)
    MODEL_GUARDED(QColor, colorRowDeepLookup, setColorRowDeepLookup)
    MODEL_GUARDED(QColor, colorProgressBarDeepLookup, setColorProgressBarDeepLookup)
    MODEL_GUARDED(QColor, colorProgressBar, setColorProgressBar)
    MODEL_GUARDED(QString, dpStatusTextField, setDpStatusTextField)
    MODEL_RARE(QString, dpGroupsTextField, setDpGroupsTextField, 21)
    // The status comment line the scheduler writes.
    MODEL_RARE(QString, commentTextField, setCommentTextField, 22)
    MODEL_GUARDED(QString, progressBarValueTextField, setProgressBarValueTextField)
    MODEL_RARE(QString, totalBytesTextField, setTotalBytesTextField, 23)
    MODEL_GUARDED(QString, totalBytesLeftTextField, setTotalBytesLeftTextField)
    MODEL_RARE(QString, timeLeftTextField, setTimeLeftTextField, 24)
    MODEL_GUARDED(QString, completenessTextField, setCompletenessTextField)
    MODEL_GUARDED(QString, filenameTextField, setFilenameTextField)
    // Why the last write of a part failed (the system's words), for the
    // job's comment; on a job, that of the part that stopped it.
    MODEL_RARE(QString, failureReason, setFailureReason, 25)
    // On a written part: why its file is not what was written (gone from
    // the disk, or other bytes), as the check before its job's end found
    // it; empty while it is what was written. The user's resume leaves it:
    // the job goes on with the file as it is, and its end counts it.
    MODEL_RARE(QString, notAsWritten, setNotAsWritten, 31)
    // On a job stopped for files not as written while it was in its last
    // steps (RestorePoint::Finishing): the step its resume goes on at; 0
    // where its resume takes the way after its download.
    MODEL_RARE(qint64, stepToResumeAt, setStepToResumeAt, 32)
    MODEL_GUARDED(QList<qint64>, showProgressBarArrayForRootQueue, setShowProgressBarArrayForRootQueue)
    MODEL_GUARDED(QList<qint64>, showProgressBarArrayForFilePart, setShowProgressBarArrayForFilePart)

public:
    // The texts a percentage shows as: "42 %" and, with `bytesLeft`, "12 MB ~ 42%".
    static QString progressText(qint64 percent);
    static QString completenessText(double bytesLeft, qint64 percent);

private:
    struct Change
    {
        ObservedKey key;
        QVariant oldValue;
        QVariant newValue;
    };

    // No longer written: a new write number, without the digests and the
    // marks of the last write. Under lock_.
    void unwriteLocked();

    // A root job's move from `from` to `to`, held to the state table when
    // the check is on (JobStateCheck). Not under lock_.
    void checkStatusChange(qint64 from, qint64 to) const;

    mutable QMutex lock_;
    std::atomic<bool> observersRunning_{false};
    // Keys (bits by ObservedKey) of shown-only values with a report on its
    // way to the main thread. Under lock_.
    quint32 pendingShown_ = 0;
    // The values of the MODEL_RARE properties that are set. Under lock_.
    ModelRare::Values rare_;

    QList<QueuePtr> fileparts_;
    // On a part: the job whose count of parts left to write counts it.
    // Under lock_.
    std::weak_ptr<Queue> countedBy_;
    // On a job: that count, and whether a part of its list is counted by
    // another job (or twice), which makes it untrustworthy until the list
    // is set anew. The flag is under lock_.
    std::atomic<qint64> filepartsLeftToWrite_{0};
    std::atomic<qint64> filepartsLeftToDownload_{0};
    std::atomic<qint64> samplesLeftToDownload_{0};
    bool hasUncountedFileparts_ = false;
    QList<SegmentPtr> segments_;
    QueueObjectDelegate* delegate_ = nullptr;
    std::weak_ptr<const void> delegateToken_;

    QString newtitle_;
    QString filename_;
    std::atomic<qint64> status_{JobStatus::Idle};
    std::atomic<qint64> restorePoint_{0};
    std::atomic<quint64> steps_{0};
    std::atomic<int> stepDepth_{0};
    std::atomic<bool> isPaused_{false};
    std::atomic<bool> shouldPause_{false};
    std::atomic<bool> isMissing_{false};
    std::atomic<bool> isIncomplete_{false};
    std::atomic<bool> isPreviouslyDownloaded_{false};
    std::atomic<bool> isNew_{false};
    std::atomic<bool> isDownloaded_{false};
    std::atomic<bool> writeUnconfirmed_{false};
    // Counts the part's writes and reopenings. Under lock_.
    quint32 writes_ = 0;
    // The write whose follow did not confirm it (noteWriteNotConfirmed),
    // and why; 0 for none. Under lock_.
    quint32 notConfirmedWrite_ = 0;
    QString whyNotConfirmed_;
    std::atomic<qint64> checkbox_{0};
    std::atomic<bool> ispar_{false};
    std::atomic<bool> isSampleFile_{false};
    std::atomic<double> totalBytesLeft_{0.0};
    std::atomic<qint64> totalSegmentsLeftToDownload_{0};
    std::atomic<qint64> totalMissingArticles_{0};
    std::atomic<qint64> articlesFailedCheck_{0};
    std::atomic<qint64> timeleft_{0};
    std::atomic<qint64> percentDownloaded_{0};
    std::atomic<qint64> percentRepaired_{0};
    std::atomic<qint64> percentExtracted_{0};
    std::atomic<qint64> blocksRequired_{0};
    std::atomic<bool> isPriority_{false};
    std::atomic<bool> progressBarVisible_{false};
    // Compared only between two near readings: its wrap does not matter.
    std::atomic<quint32> statusAssignments_{0};

    void startUpWithObserversEnabled(bool enabled);

    // Caller holds this root's lock_; each takes the part's.
    void countFilepartLocked(const QueuePtr& part);
    void uncountFilepartLocked(const QueuePtr& part);
    // What a part adds to the counts of the job that counts it, as bits.
    enum CountedAs { LeftToWrite = 1, LeftToDownload = 2, SampleLeftToDownload = 4 };
    // Caller holds lock_: moves the counts of the job that counts this part
    // by the change since `before` (countedAsLocked then).
    void recountLocked(int before);
    int countedAsLocked() const;
    bool holdsBackWritingLocked() const;
    // Stores a value that a part's counting depends on.
    template <typename T> void assignCounted(std::atomic<T>& field, T value);
    // Adds (sign 1) or takes away (-1) what a part counted as.
    void addToCounts(int countedAs, int sign);

    // Stores `value` and reports the change; the store and the queueing of
    // the report happen under the item's lock, so reports of one item are
    // queued in the order its values were written.
    template <typename T> void assignObserved(ObservedKey key, std::atomic<T>& field, T value);
    void assignObservedText(ObservedKey key, QString& field, const QString& value);
    // Caller holds lock_.
    void reportLocked(ObservedKey key, QVariant oldValue, QVariant newValue);
    // Caller holds lock_. The value of a key that only feeds the pages.
    QVariant shownValueLocked(ObservedKey key) const;

    // Main thread: the reactions to a reported change.
    void handleChange(const Change& change);
    void statusChanged(qint64 oldValue, qint64 newValue);
    void queueStatusChanged(qint64 oldValue, qint64 newValue);
    void filePartStatusChanged(qint64 oldValue, qint64 newValue);
    void totalSegmentsLeftToDownloadChanged(qint64 left);
    void percentChanged(qint64 percent);
    void progressBarVisibleChanged(bool visible);
    void updateStatsButtonColor(qint64 status);
    void updateDPProgressBarColor(qint64 status);
    void updateDPRowColor(qint64 status);
    void updateDPStatusText(qint64 status);
    QueueObjectDelegate* liveDelegate() const;
};

Q_DECLARE_METATYPE(QueuePtr)
