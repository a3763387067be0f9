#include "queue/QueueController.h"

#include "core/FileUtils.h"
#include "core/Logger.h"
#include "core/Utils.h"
#include "platform/Dispatch.h"
#include "platform/NotificationHub.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "queue/NZBController.h"
#include "queue/files/FODController.h"
#include "queue/model/CleanupPatternsInterface.h"
#include "queue/model/JobStateCheck.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/RepairBookkeepingInterface.h"
#include "queue/model/StatusCodes.h"

#include <QMutexLocker>

namespace {

// Set once at start-up on the main thread, before any controller is made.
QueueController::UploadArticleSourceMaker& uploadArticleSourceMaker()
{
    static QueueController::UploadArticleSourceMaker maker;
    return maker;
}

} // namespace

QueueController::QueueController(QObject* parent) : QObject(parent)
{
    JobStateCheck::useTable(&QueueController::allowsJobStatusChange);
    NotificationHub::defaultCenter().addObserver(QStringLiteral("ApplicationWillTerminate"), this,
                                                 [this](const Notification&) { applicationWillTerminate(); });
    if (const UploadArticleSourceMaker& make = uploadArticleSourceMaker()) yencEncodeController_ = make(*this);
}

void QueueController::setUploadArticleSourceMaker(UploadArticleSourceMaker maker)
{
    uploadArticleSourceMaker() = std::move(maker);
}

QueueController::~QueueController() = default;

NZBController* QueueController::nzbController() const
{
    return nzbController_;
}

void QueueController::setNzbController(NZBController* controller)
{
    nzbController_ = controller;
}

RepairBookkeepingInterface* QueueController::repairController() const
{
    return repairController_.get();
}

void QueueController::setRepairController(RepairBookkeepingInterface* controller)
{
    repairController_.reset(controller);
}

CleanupPatternsInterface* QueueController::cleanupItemsController() const
{
    return cleanupItemsController_.get();
}

void QueueController::setCleanupItemsController(CleanupPatternsInterface* controller)
{
    cleanupItemsController_.reset(controller);
}

FODController* QueueController::fodController() const
{
    return fodController_;
}

void QueueController::setFodController(FODController* controller)
{
    fodController_ = controller;
}

const QList<QueuePtr> QueueController::queueArray() const
{
    QMutexLocker locker(&arrayLock_);
    return queueArray_;
}

QList<QueuePtr> QueueController::priorityQueueArray() const
{
    QMutexLocker locker(&arrayLock_);
    return priorityQueueArray_;
}

bool QueueController::addNZBRootObjectToQueue(const QueuePtr& root)
{
    if (!root) return false;
    if (!root->delegate()) root->setDelegate(this);
    if (isQueueObjectQueued(root)) return false;
    addRootQueueObjectToQueueArray(root);
    root->setShouldSelectAllFileparts(true);
    root->setShouldDownloadSegments(false);
    return true;
}

void QueueController::deleteNZBFileOnceSaved(const QueuePtr& job, const QString& path, bool forced)
{
    if (!job || path.isEmpty()) return;
    // Under the lock the saves take their snapshot with: one that finds the
    // job whole finds its file here too.
    QMutexLocker locker(&arrayLock_);
    nzbFileDeletions_.add({job->qid(), path, forced});
}

void QueueController::saveForNZBFileDeletions()
{
    // On the main thread, where the hook is read.
    Dispatch::onThreadOf(this, [this] {
        if (neighbours_.saveStateThen) {
            neighbours_.saveStateThen([] {}, true);
            return;
        }
        nzbFileDeletions_.deleteFiles(nzbFileDeletions_.entries());
    });
}

bool QueueController::addNewsgroupsListingRequestToQueue(const QueuePtr& root)
{
    if (!root) return false;
    const QList<QueuePtr> parts = root->fileparts();
    if (!parts.isEmpty() && !parts.first()->delegate()) parts.first()->setDelegate(this);
    // The duplicate test knows the request apart from NZB jobs.
    return addNZBRootObjectToQueue(root);
}

void QueueController::addWatchdogObjectToQueue(const QueuePtr& root)
{
    if (!root) return;
    if (isQueueObjectQueued(root)) {
        root->setFileparts({});
        return;
    }
    addDPRootObjectToQueue(root);
}

void QueueController::addDPRootObjectToQueue(const QueuePtr& root)
{
    if (!root) return;
    if (!root->filelistReceived()) {
        if (!root->delegate()) root->setDelegate(this);
        if (!isQueueObjectQueued(root)) addRootQueueObjectToQueueArray(root);
        root->setShouldSelectAllFileparts(true);
        root->setShouldDownloadSegments(true);
        root->setStatus(JobStatus::DownloadingFilelist);
        return;
    }
    checkboxesToOnStateForQueue(root);
    const QList<QueuePtr> parts = root->fileparts();
    const auto inQueue = [this, root] {
        QMutexLocker locker(&arrayLock_);
        return queueArray_.contains(root);
    };
    // A job not in the queue yet is admitted by its first part.
    bool admitted = inQueue();
    // A job ticked again while its removal is under way is queued anew; only
    // a cancel that comes while its parts are queued stops them.
    const bool cancelledBefore = root->isCancelled();
    // The job is queued for download once its parts are: with a hundred
    // thousand parts, a job that started on its first slice would judge its
    // servers by the share of a few hundred articles, and each slice would
    // queue it again, also after it stopped.
    queueingWholeJob_.insert(root.get());
    root->setServersToSkip({});
    qsizetype next = 0;
    bool queuedAny = false;
    partQueuing_.run([this, root, parts, next, admitted, inQueue, cancelledBefore, queuedAny]() mutable {
        const bool cancelled = !cancelledBefore && root->isCancelled();
        const bool more = next < parts.size() && !cancelled && (!admitted || inQueue());
        if (more) {
            const QueuePtr& part = parts[next++];
            if (!part->isDownloaded() && part->checkbox() == 1) {
                addDPFilepartToQueue(part);
                queuedAny = queuedAny || part->status() == FilePartStatus::Queued;
            }
            if (!admitted) admitted = inQueue();
            if (next < parts.size()) return true;
        }
        queueingWholeJob_.remove(root.get());
        // A job that a failed write stopped keeps its stop until the user
        // resumes it.
        const bool heldForWrite = root->isPaused() && root->diskNotReady();
        if (queuedAny && !cancelled && !heldForWrite && inQueue() &&
            root->status() != JobStatus::QueuedForDownload)
            root->setStatus(JobStatus::QueuedForDownload);
        return false;
    });
}

void QueueController::dpRootQueueObjectCheckBoxClicked(const QueuePtr& root)
{
    if (!root) return;
    if (root->checkbox() == 1) {
        addDPRootObjectToQueue(root);
    } else {
        root->setCheckboxDisabled(true);
        prepareRemovingObjectsInArray({root});
    }
}

void QueueController::dpFilepartObjectCheckBoxClicked(const QueuePtr& filepart)
{
    if (!filepart) return;
    if (filepart->checkbox() != 1) {
        cancelDPFilepart(filepart);
        return;
    }
    // Its file is fetched again from its articles, as any part is fetched;
    // without them it stays as written.
    if (filepart->isDownloaded() && !filepart->reopenWrittenForDownload()) return;
    addDPFilepartToQueue(filepart);
}

QueueController::FilepartAnswer QueueController::askForFilepart(const QueuePtr& filepart,
                                                                LateFilepartAnswer later, bool tickedNow)
{
    if (!filepart) return {};
    if (filepart->checkbox() != 1) {
        // Unticked while its file is read to take it back: the answer of
        // that read is no one's.
        takeBacksReading_.remove(filepart.get());
        dpFilepartObjectCheckBoxClicked(filepart);
        return {};
    }
    if (isTakenBackWhenTicked(*filepart, tickedNow)) return askToTakeBack(filepart, std::move(later));
    return {askToFetch(filepart)};
}

void QueueController::askEveryServerAgain(const QueuePtr& filepart)
{
    qint64 missing = 0;
    for (const SegmentPtr& segment : filepart->segments())
        if (segment->status() == ArticleStatus::Missing) ++missing;
    // Its articles back to waiting, untried, as a cancelled part's are.
    clearDPFilepart(filepart);
    for (const SegmentPtr& segment : filepart->segments())
        segment->setBackupServerOnly(false);
    filepart->setIsIncomplete(false);
    if (const QueuePtr job = filepart->queue())
        job->setTotalMissingArticles(job->totalMissingArticles() - missing);
}

namespace {

// Codes after a job's download at which its steps stopped at an error.
bool isStoppedAtAnError(qint64 status)
{
    switch (status) {
    case JobStatus::RepairNotPossible:
    case JobStatus::ExtractingNotPossible:
    case JobStatus::NotEnoughRepairBlocks:
    case JobStatus::JoiningFilePartsError:
    case JobStatus::CorruptFileOrWrongPassword:
    case JobStatus::NothingDownloaded:
    case JobStatus::MoveFilesError:
        return true;
    default:
        return false;
    }
}

QString cannotDownload(const Queue& filepart)
{
    return filepart.isDownloaded() ? QStringLiteral("cannot be downloaded again")
                                   : QStringLiteral("cannot be downloaded");
}

const QString& addingTheJobAgain()
{
    static const QString remedy = QStringLiteral("Adding the job again downloads it anew.");
    return remedy;
}

} // namespace

FileRefusal QueueController::whyNotAskable(const Queue& filepart)
{
    const QueuePtr job = filepart.queue();
    // A search-service job fetches its lists first; an upload is no download.
    if (!job || job->isUploadObject() || !job->segmentsReceived()) return {};
    const QString name = filepart.filename();
    // Its job has handed its folder on (moved it into the final folder,
    // extracted and cleaned it up): nothing is fetched for it any more,
    // written before or not. A file fetched now would come back to a job
    // whose other files are gone from where it looks, and send it down its
    // chain again.
    const qint64 point = job->restorePoint();
    if (point == RestorePoint::Finished || point == RestorePoint::Finishing)
        return {name, cannotDownload(filepart), QStringLiteral("its job has gone through its last steps"),
                addingTheJobAgain()};
    // Stopped at an error that no file can mend (a password, an extraction
    // or a join that failed) or with its files partly moved on: a file
    // fetched now would take the job back to its download from a code
    // that never goes there, or into a folder it has left.
    const qint64 status = job->status();
    if (isStoppedAtAnError(status) && !fetchesWhatItLacksAt(status))
        return {name, cannotDownload(filepart),
                sformat(u"its job has stopped at an error (%@)", QCodeClass::textOf(status)),
                addingTheJobAgain()};
    if (FileRefusal why = whyNotTakenBack(filepart); !why.isEmpty()) return why;
    // Written, its outcome still on its way to the scheduler.
    if (filepart.isDownloaded() && filepart.status() != FilePartStatus::Finished)
        return {name, cannotDownload(filepart), QStringLiteral("it is being written"),
                QStringLiteral("Ask again in a moment.")};
    return {};
}

FileRefusal QueueController::whyNotTakenBack(const Queue& filepart)
{
    const QueuePtr job = filepart.queue();
    if (!job || job->isUploadObject()) return {};
    const qint64 status = job->status();
    if (!isPastItsDownload(status) || hasEnded(status) || isStoppedAtAnError(status)) return {};
    return {filepart.filename(), cannotDownload(filepart),
            sformat(u"its job is busy (%@)", QCodeClass::textOf(status)),
            QStringLiteral("Ask again once the job has ended or stopped.")};
}

FileRefusal QueueController::whyNotFetchable(const Queue& filepart)
{
    if (FileRefusal why = whyNotAskable(filepart); !why.isEmpty()) return why;
    const QueuePtr job = filepart.queue();
    if (!job || job->isUploadObject() || !job->segmentsReceived()) return {};
    if (filepart.segmentCount() > 0 || (!filepart.isDownloaded() && !job->isNZB())) return {};
    return {filepart.filename(), cannotDownload(filepart), articlesNotKept(), openingTheNZBAgain()};
}

QString QueueController::articlesNotKept()
{
    return QStringLiteral(
        "its articles are no longer kept (a job read from an NZB lets them go once a file is written)");
}

QString QueueController::openingTheNZBAgain()
{
    return QStringLiteral("Opening the NZB again downloads the whole job anew.");
}

void QueueController::startDownloading()
{
    if (neighbours_.connectAll) neighbours_.connectAll();
}

void QueueController::startUploading(const QueuePtr& upload)
{
    if (upload && neighbours_.connectServerID) neighbours_.connectServerID(upload->serverID());
}

void QueueController::startRefreshingNewsgroupsListing(const QueuePtr& request)
{
    if (request && neighbours_.openConnections) neighbours_.openConnections(1, request->serverID());
}

void QueueController::moveObject(const QueuePtr& root, qsizetype index)
{
    QMutexLocker locker(&arrayLock_);
    const qsizetype from = root ? queueArray_.indexOf(root) : -1;
    if (from < 0) return;
    moveObjectFromIndex(from, index);
}

void QueueController::moveObjectFromIndex(qsizetype fromIndex, qsizetype toIndex)
{
    QMutexLocker locker(&arrayLock_);
    const qsizetype count = queueArray_.size();
    if (fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex >= count) return;
    Q_EMIT queueArrayWillChange();
    queueArray_.move(fromIndex, toIndex);
    Q_EMIT queueArrayDidChange();
}

void QueueController::removeObjectFromQueue(const QueuePtr& root)
{
    if (!root) return;
    {
        QMutexLocker locker(&arrayLock_);
        if (!queueArray_.contains(root)) return;
        Q_EMIT queueArrayWillChange();
        queueArray_.removeAll(root);
        priorityQueueArray_.removeAll(root);
        Q_EMIT queueArrayDidChange();
    }
    NotificationHub::defaultCenter().post(QStringLiteral("ObjectInTableViewQueueRemoved"), this,
                                          {{QStringLiteral("queueobject"), QVariant::fromValue(root)}});
}

QueuePtr QueueController::getObjectForQidnr(qint64 qidnr) const
{
    QMutexLocker locker(&arrayLock_);
    for (const QueuePtr& q : queueArray_) {
        if (q->qidnr() == qidnr) return q;
    }
    return nullptr;
}

bool QueueController::checkIfAllQueuedObjectsAreFinished() const
{
    QMutexLocker locker(&arrayLock_);
    for (const QueuePtr& q : queueArray_) {
        const qint64 status = q->status();
        if (status == JobStatus::QueuedForDownload || status == JobStatus::Downloading) return false;
    }
    return true;
}

void QueueController::addRootQueueObjectToQueueArray(const QueuePtr& root)
{
    if (!root) {
        Logger::shared()->writeToConsole(
            sformat(u"%s Queue object is empty and can't be added to the Queue.\n",
                    "-[QueueController addRootQueueObjectToQueueArray:]"));
        return;
    }
    QMutexLocker locker(&arrayLock_);
    const qint64 cleaningTag = UserDefaults::standard().integerForKey(QStringLiteral("queueCleaningTag"));
    Q_EMIT queueArrayWillChange();
    if (root->downloadFirst()) {
        queueArray_.insert(0, root);
        root->setDownloadFirst(false);
    } else if (cleaningTag == 1 || cleaningTag == 2) {
        queueArray_.append(root);
    } else {
        queueArray_.insert(getPositionOfFirstFinishedObject(), root);
    }
    Q_EMIT queueArrayDidChange();
    root->setTotalBytesTextField(Utils::formatBytes(root->bytes()));
}

QueuePtr QueueController::isQueueObjectQueued(const QueuePtr& root) const
{
    if (!root) return nullptr;
    const QList<QueuePtr> queued = queueArray();
    auto first = [&queued](const auto& same) -> QueuePtr {
        for (const QueuePtr& q : queued) {
            if (q && same(*q)) return q;
        }
        return nullptr;
    };
    if (root->isNZB()) {
        const QString title = root->title();
        return first([&title](const Queue& q) { return q.title() == title; });
    }
    if (root->isWatchdog()) {
        const QString qid = root->qid();
        return first([&qid](const Queue& q) { return q.qid() == qid; });
    }
    if (root->isNewsgroupsRequest()) return first([](const Queue& q) { return q.isNewsgroupsRequest(); });
    return queued.contains(root) ? root : nullptr;
}

qsizetype QueueController::getPositionOfFirstFinishedObject() const
{
    QMutexLocker locker(&arrayLock_);
    for (qsizetype i = 0; i < queueArray_.size(); ++i) {
        const qint64 status = queueArray_[i]->status();
        if (status == JobStatus::Finished || status == UploadStatus::Finished ||
            status == JobStatus::PartialFinished)
            return i;
    }
    return queueArray_.size();
}
