/*
 * Runs three request streams, each on its own socket: the search (socket_), the file-list queue
 * (fidSocket_) and the article-list batches (midsSocket_). Each socket callback first checks that
 * the socket is the one currently held for its stream, ignoring stale ones, then releases it
 * before acting. Search replies are parsed on the main thread and reach the page through
 * parsingFinished; file-list and article-list replies are parsed on the global pool and come back
 * through Dispatch::onMain, guarded by a QPointer to the controller. A stream restarts itself when
 * its step ends: childParsingFinished calls startDownloadingFids, midsParsingFinished calls
 * startDownloadingMids.
 */
#include "search/DeepLookupController.h"

#include "core/Logger.h"
#include "platform/Dispatch.h"
#include "queue/DownloadHistoryController.h"
#include "queue/QueueController.h"
#include "queue/model/Queue.h"
#include "search/DeepLookupControllerDelegate.h"
#include "search/DeepLookupMidsParser.h"
#include "search/DeepLookupObject.h"
#include "search/DeepLookupSocket.h"

DeepLookupController::DeepLookupController(QObject* parent) : QObject(parent)
{}

DeepLookupController::~DeepLookupController()
{
    // Releasing clears each socket's delegate, so none reports to the controller once it is
    // destroyed.
    release(socket_);
    release(fidSocket_);
    release(midsSocket_);
}

DeepLookupControllerDelegate* DeepLookupController::delegate() const
{
    return liveDelegate();
}

void DeepLookupController::setDelegate(DeepLookupControllerDelegate* delegate)
{
    delegate_ = delegate;
    delegateToken_ = delegate ? delegate->lifetimeToken() : std::weak_ptr<const void>();
}

DeepLookupControllerDelegate* DeepLookupController::liveDelegate() const
{
    // An expired token means the page delegate is gone, so it is never called afterwards.
    return delegateToken_.expired() ? nullptr : delegate_;
}

QueueController* DeepLookupController::queueController() const
{
    return queueController_.data();
}

void DeepLookupController::setQueueController(QueueController* controller)
{
    queueController_ = controller;
}

DeepLookupSocket* DeepLookupController::makeSocket()
{
    // Parented to the controller, which is also its delegate.
    auto* socket = new DeepLookupSocket(this);
    socket->setDelegate(this);
    return socket;
}

void DeepLookupController::release(QPointer<DeepLookupSocket>& socket)
{
    if (!socket) return;
    // Possibly inside one of its own calls: it goes once that has returned.
    socket->setDelegate(nullptr);
    socket->deleteLater();
    // With the QPointer cleared, the identity checks in the callbacks reject anything this socket
    // may still report.
    socket = nullptr;
}

void DeepLookupController::releaseSocket()
{
    release(socket_);
}

DownloadHistoryContains DeepLookupController::historyContains() const
{
    DownloadHistoryController* history =
        queueController_ ? queueController_->downloadHistoryController() : nullptr;
    // Without a history controller the function is left empty, and the parsers test it before
    // calling.
    if (!history) return {};
    return [history](const QString& id) { return history->containsFid(id); };
}

// ---- Search

void DeepLookupController::searchFor(const DeepLookupObject& query)
{
    // Dropping the running search first makes any late reply of its socket fail the socket_ check.
    releaseSocket();
    socket_ = makeSocket();
    if (!socket_->startDeepLookupFor(query)) {
        releaseSocket();
        // A new socket always sends; should it not, the search still ends.
        searchFailedDelegate(QStringLiteral("No valid response from server (101)"),
                             DeepLookupSocket::kPleaseTryAgain);
    }
}

void DeepLookupController::cancelSearch()
{
    if (socket_) socket_->cancelSearch();
}

void DeepLookupController::searchResults(DeepLookupSocket& socket, const std::optional<QString>& text)
{
    // Only the socket of the current search is heard; a replaced one is ignored.
    if (&socket != socket_) return;
    releaseSocket();
    // The parser is local and works synchronously; the delegate is set only around
    // parseSearchResult, so parsingFinished is the one path by which results reach the page.
    DeepLookupContentParser parser;
    const DownloadHistoryContains contains = historyContains();
    parser.setDownloadHistoryContainsQid(contains);
    parser.setDownloadHistoryContainsFid(contains);
    // Without a queue controller no job counts as queued, so every result is built new.
    if (queueController_) parser.setQueuedJobs(queueController_->queueArray());
    parser.setLastSearchDate(lastSearchDate_);
    parser.setDelegate(this);
    parser.parseSearchResult(text);
    parser.setDelegate(nullptr);
}

void DeepLookupController::parsingFinished(const DeepLookupContentParser::Result& result)
{
    searchResultDelegate(result);
}

void DeepLookupController::searchCancelledForObj(DeepLookupSocket& socket, const QueuePtr&)
{
    // A cancel from a replaced socket is ignored, so the page only hears of its current search
    // ending.
    if (&socket != socket_) return;
    releaseSocket();
    searchCancelledDelegate();
}

void DeepLookupController::searchFailed(DeepLookupSocket& socket, const QString& title,
                                        const QString& subtitle, const QueuePtr&)
{
    if (&socket == socket_) {
        releaseSocket();
        searchFailedDelegate(title, subtitle);
        return;
    }
    // The page learns of a failed list request only while it is not waiting
    // for a search of its own, whose end this must not look like.
    if (!socket_) searchFailedDelegate(title, subtitle);
    // After a reply the result call follows and ends the step; after a
    // failed connection nothing follows, so the step ends here.
    if (!socket.connectionFailed()) return;
    if (&socket == fidSocket_) {
        // The job is taken from the socket before the stream moves on, so childParsingFinished can
        // drop it from the queue and start the next request.
        const QueuePtr job = socket.currentQueueObject();
        release(fidSocket_);
        childParsingFinished(DeepLookupChildsParser::failedRequest(title), job);
    } else if (&socket == midsSocket_) {
        release(midsSocket_);
        midsRequestParsed();
    }
}

// ---- File lists

void DeepLookupController::getFidsFor(const QueuePtr& job)
{
    // Null jobs are ignored, never queued.
    if (!job) return;
    fidDownloadQueue_.append(job);
    startDownloadingFids();
}

void DeepLookupController::startDownloadingFids()
{
    // Only the front job is in flight; it stays in fidDownloadQueue_ until childParsingFinished
    // removes it.
    if (isDownloadingFids_ || fidDownloadQueue_.isEmpty()) return;
    isDownloadingFids_ = true;
    const QueuePtr job = fidDownloadQueue_.first();
    fidSocket_ = makeSocket();
    // A request that cannot be sent ends its step at once with a failed result, which in turn
    // starts the next queued job.
    if (!fidSocket_->getChildFilesFor(job)) {
        release(fidSocket_);
        childParsingFinished(
            DeepLookupChildsParser::failedRequest(QStringLiteral("No valid response from server (101)")),
            job);
    }
}

void DeepLookupController::childFilesQueryResults(DeepLookupSocket& socket,
                                                  const std::optional<QString>& text, const QueuePtr& obj)
{
    if (&socket != fidSocket_) return;
    std::optional<QString> requestFailure;
    // The failure title goes to the parser, which folds it into the result.
    if (socket.failure()) requestFailure = socket.failure()->title;
    release(fidSocket_);

    DeepLookupChildsParser parser;
    parser.setDownloadHistoryContainsFid(historyContains());
    parser.setLastSearchDate(lastSearchDate_);
    QPointer<DeepLookupController> self(this);
    // Everything the pool task needs is captured by value; the result comes back on the main
    // thread, where a destroyed controller is skipped through the QPointer.
    Dispatch::global([self, parser, text, obj, requestFailure] {
        DeepLookupChildsParser::Result result = parser.parseQueryResult(text, obj, requestFailure);
        Dispatch::onMain([self, result = std::move(result), obj] {
            if (self) self->childParsingFinished(result, obj);
        });
    });
}

void DeepLookupController::childParsingFinished(const DeepLookupChildsParser::Result& result,
                                                const QueuePtr& job)
{
    // removeAll drops every queued copy of the job, so a job asked for twice is fetched once.
    fidDownloadQueue_.removeAll(job);
    if (queueController_ && job) queueController_->childQueryResults(result, job);
    // Cleared before the restart, since startDownloadingFids returns early while it is set.
    isDownloadingFids_ = false;
    startDownloadingFids();
}

// ---- Article lists

void DeepLookupController::startDownloadingMids()
{
    // A running batch is left to finish; it restarts the stream itself when done.
    if (isDownloadingMids_) return;
    getNextObjects();
}

void DeepLookupController::getNextObjects()
{
    isDownloadingMids_ = true;
    // Up to kFidsPerBatch parts from the queue; an empty batch ends the stream until the next
    // call.
    midsDownloadQueue_ = queueController_ ? queueController_->getNextObjectsForDownloadingMids(kFidsPerBatch)
                                          : FilepartsByFid();
    if (midsDownloadQueue_.isEmpty()) {
        isDownloadingMids_ = false;
        return;
    }
    // One request carries one content flag: a mixed batch goes out as two.
    midsRequests_ = DeepLookupSocket::makeMidsBatches(midsDownloadQueue_, kFidsPerBatch);
    downloadMids();
}

void DeepLookupController::downloadMids()
{
    // Once every request of the batch has been sent and handled, the whole batch is checked.
    if (midsRequests_.isEmpty()) {
        midsParsingFinished(midsDownloadQueue_);
        return;
    }
    // Kept until midsRequestParsed so the reply's parser knows which parts it serves.
    midsRequestInFlight_ = midsRequests_.takeFirst();
    midsSocket_ = makeSocket();
    // A request that cannot be sent counts as handled with no articles, so its parts end up among
    // the parts without segments.
    if (!midsSocket_->getMidsForObjects(midsRequestInFlight_)) {
        release(midsSocket_);
        midsRequestParsed();
    }
}

void DeepLookupController::midsQueryResults(DeepLookupSocket& socket, const std::optional<QString>& text)
{
    if (&socket != midsSocket_) return;
    release(midsSocket_);
    QPointer<DeepLookupController> self(this);
    // The parts are copied into the task, filled by the parser there, and the copy is cleared
    // before control returns to the main thread.
    Dispatch::global([self, text, parts = midsRequestInFlight_]() mutable {
        DeepLookupMidsParser().parseQueryResult(text, parts);
        parts.clear();
        Dispatch::onMain([self] {
            if (self) self->midsRequestParsed();
        });
    });
}

void DeepLookupController::midsRequestParsed()
{
    // Clears the finished request, then sends the next or ends the batch.
    midsRequestInFlight_.clear();
    downloadMids();
}

void DeepLookupController::midsParsingFinished(const FilepartsByFid& batch)
{
    // `batch` may be midsDownloadQueue_ itself.
    const FilepartsByFid parts = batch;
    midsDownloadQueue_.clear();
    midsRequests_.clear();
    // Every part is looked at: one without articles ends its own job's
    // completion and no other.
    const DeepLookupMidsParser::BatchOutcome outcome = DeepLookupMidsParser::checkBatch(parts);
    DeepLookupMidsParser::markPartsWithoutSegments(outcome.withoutSegments);
    if (queueController_) queueController_->midsQueryResults(outcome.received);
    // Cleared before the restart so startDownloadingMids fetches the next batch.
    isDownloadingMids_ = false;
    startDownloadingMids();
}

// ---- The page

void DeepLookupController::searchResultDelegate(const DeepLookupContentParser::Result& result)
{
    if (DeepLookupControllerDelegate* d = liveDelegate()) d->searchResults(result);
}

void DeepLookupController::searchFailedDelegate(const QString& title, const QString& subtitle)
{
    // The page shows it in a message; the log keeps it after the message is gone.
    BLOG(3, "DeepLookup search failed :: %@ (%@)", title, subtitle);
    // Reaches the page only while its delegate lives; the log line is written either way.
    if (DeepLookupControllerDelegate* d = liveDelegate()) d->searchFailed(title, subtitle);
}

void DeepLookupController::searchCancelledDelegate()
{
    if (DeepLookupControllerDelegate* d = liveDelegate()) d->searchCancelled();
}
