/*
 * Runs the pool of news-server connections. It opens them per server endpoint, gives each
 * connection its next article, books what came back, and sends missing or corrupt articles on to
 * other servers. It also measures bandwidth for the speed display and for throttling. Connections
 * call in from their own threads: socketArray_, socketGenerations_, failedUploadEndpoints_ and the
 * server entries' flags are guarded by arrayLock_, and the bandwidth fields by
 * bandwidthThrottlingLock_. Failures and recoveries go through retryPolicy_. The generation
 * stamped on each socket when it opens credits a failure or a success to the attempt that made it.
 * Row texts and counters change on the main thread only.
 */
#include "nntp/ConnectionsController.h"

#include "codec/DeYenc.h"
#include "core/DialogBoxes.h"
#include "core/Logger.h"
#include "nntp/BandwidthMath.h"
#include "nntp/NNTPServersController.h"
#include "nntp/TVConnectionsObject.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationHub.h"
#include "platform/ProcessActivity.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/Queue.h"
#include "queue/model/StatusCodes.h"
#include "stats/StatsUsageController.h"

#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

// The keep-awake token, shared with the pool task that asks logind for it
// (which may take a while and must not hold up a connection or the main
// thread).
struct ConnectionsController::Activity
{
    // Guards the three fields below. It is taken by beginActivity, by the pool task and by
    // removeSocketFromArray.
    QMutex lock;
    std::unique_ptr<ProcessActivity> token;
    // True while a pool task is asking for a token, so that only one such task runs at a time.
    bool pending = false;
    // Cleared when the last connection goes. A task that finishes after that drops the token it
    // got instead of storing it.
    bool wanted = false;
};

namespace {

// Milliseconds since the epoch. This is the default clock; the second constructor lets a caller
// pass another one.
qint64 systemClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The servers of `ids` that may still be asked for `segment`: not one that
// has tried it, nor one its job skips (a forced job skips none).
QStringList serversLeftFor(QStringList ids, const QueuePtr& job, const SegmentPtr& segment)
{
    // Worked example: ids {A, B, C}, the job skips B, and the segment was already tried on C, so
    // the result is {A}. For a forced job the skip list is empty, so the result is {A, B}.
    const QStringList skip = job->forceDownload() ? QStringList() : job->serversToSkip();
    const QStringList used = segment->usedServerIDs();
    ids.removeIf([&](const QString& id) { return skip.contains(id) || used.contains(id); });
    return ids;
}

} // namespace

ConnectionsController::ConnectionsController(QObject* parent)
    : ConnectionsController(Clock(systemClock), parent)
{}

// A null clock falls back to the system clock. The retry policy gets three callbacks: one opens a
// single probe connection to a server whose wait is over, and two read the terminated and
// manual-connect flags, which hold such probes back.
ConnectionsController::ConnectionsController(Clock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock(systemClock)),
      retryPolicy_(clock_,
                   {[this](const QString& serverID) { openConnectionsFor(1, serverID, true); },
                    [this] { return isTerminated_.load(); }, [this] { return manuallyConnect_.load(); }}),
      activity_(std::make_shared<Activity>())
{
    NotificationHub& hub = NotificationHub::defaultCenter();
    QPointer<ConnectionsController> self(this);
    hub.addObserver(QStringLiteral("ApplicationWillTerminate"), this,
                    [this](const Notification&) { applicationWillTerminate(); });
    // The server list may change on any thread. The handler always runs on the main thread, and
    // the QPointer drops the posted call if the controller is gone by then.
    hub.addObserver(QStringLiteral("NNTPServerListChanged"), this, [this, self](const Notification&) {
        if (Dispatch::isMainThread()) {
            nntpServerListChanged();
        } else {
            Dispatch::onMain([self] {
                if (self) self->nntpServerListChanged();
            });
        }
    });
}

ConnectionsController::~ConnectionsController()
{
    // The list is emptied under the lock, and the disconnects run without the lock held.
    QList<TCPSocketPtr> sockets;
    {
        QMutexLocker locker(&arrayLock_);
        sockets.swap(socketArray_);
    }
    for (const TCPSocketPtr& socket : std::as_const(sockets))
        socket->disconnect();
    // Each connection's destructor waits for its thread.
    sockets.clear();
}

void ConnectionsController::setQueueController(QueueController* controller)
{
    // Every use reads this through data() and checks it for null, so each method copes with the
    // controller being unset or gone.
    queueController_ = controller;
}

void ConnectionsController::setStatsUsageController(StatsUsageController* controller)
{
    statsUsageController_ = controller;
}

QueueController* ConnectionsController::queueController() const
{
    return queueController_.data();
}

NNTPServersController* ConnectionsController::nntpServersController() const
{
    return nntpServersController_.data();
}

void ConnectionsController::setNntpServersController(NNTPServersController* controller)
{
    nntpServersController_ = controller;
}

// ---------------------------------------------------------------------------
// Opening and closing

void ConnectionsController::connectAll()
{
    // A count of -1 means no limit (see openConnectionsFor). The empty ID means every normal
    // server, plus the backup servers when only those are configured.
    openConnections(-1, QString());
}

void ConnectionsController::connectServerID(const QString& serverID)
{
    openConnections(-1, serverID);
}

bool ConnectionsController::checkForNormalActiveNNTPServers() const
{
    // False also when no servers controller is set.
    const NNTPServersController* servers = nntpServersController_.data();
    return servers && servers->getTotalNormalServersAvailable() > 0;
}

bool ConnectionsController::checkForBackupActiveNNTPServers() const
{
    const NNTPServersController* servers = nntpServersController_.data();
    return servers && servers->getTotalBackupServersAvailable() > 0;
}

void ConnectionsController::openConnections(qint64 count, const QString& serverID)
{
    // A non-probe call opens nothing unless at least one job is unpaused.
    openConnectionsFor(count, serverID, false);
}

void ConnectionsController::openConnectionsFor(qint64 count, const QString& serverID, bool probe)
{
    // Nothing opens on the slots of a list that is about to be rebuilt.
    if (isTerminated_ || manuallyConnect_ || shouldRecreateNTTPObjects_) return;
    // Any count below 1 means no limit, which is taken as 9999 connections.
    const qint64 limit = count < 1 ? 9999 : count;
    // Asked for before the checks below, so even a call that ends up opening nothing starts the
    // keep-awake request.
    beginActivity();

    QueueController* queue = queueController_.data();
    NNTPServersController* servers = nntpServersController_.data();
    if (!queue || !servers) return;
    const QList<QueuePtr> jobs = queue->queueArray();
    // A probe is a retry after a wait. It also counts jobs that are paused only while waiting for
    // a server, because those resume once the server is reached.
    const bool anyActive = std::any_of(jobs.begin(), jobs.end(), [probe](const QueuePtr& j) {
        return !j->isPaused() || (probe && QueueController::isWaitingForAServer(j));
    });
    if (!anyActive) return;

    const bool normal = checkForNormalActiveNNTPServers();
    const bool backup = checkForBackupActiveNNTPServers();
    if (!normal && !backup) {
        // Downloads wait for a server; uploads still under way are stopped.
        // A finished upload keeps its status.
        for (const QueuePtr& job : jobs) {
            const qint64 status = job->status();
            const bool waiting = status == JobStatus::QueuedForDownload || status == JobStatus::Downloading ||
                                 status == UploadStatus::Queued || status == UploadStatus::Uploading;
            if (!waiting) continue;
            job->setStatus(job->isUploadObject() ? UploadStatus::NoServersAvailable
                                                 : JobStatus::NoNewsServersConfigured);
        }
    }
    // With no normal server, the backup servers take their place as targets, here and in
    // stopJobsWhenNoServerCanBeReached.
    onlyBackupServersConfigured_ = !normal && backup;

    QStringList targets;
    if (!serverID.isEmpty()) {
        targets.append(serverID);
    } else {
        targets = servers->getNormalServerIDs();
        if (onlyBackupServersConfigured_) targets += servers->getBackupServerIDs();
    }
    {
        QMutexLocker locker(&arrayLock_);
        // An endpoint whose upload login failed is not reopened until removeSocketFromArray or
        // nntpServerListChanged clears the set.
        targets.removeIf([this](const QString& id) { return failedUploadEndpoints_.contains(id); });
    }
    if (targets.isEmpty()) return;

    // Open connections of the targets are woken first and count against the limit. For example, a
    // limit of 1 with one started connection to the target returns here without opening a new one.
    qint64 n = 0;
    for (const TCPSocketPtr& socket : socketArray()) {
        const NNTPServerObjectPtr slot = socket->nntpServer();
        if (!socket->isStarted() || !slot) continue;
        // A slot matches by its download ID or by its upload ID, so an upload connection is woken
        // for its upload endpoint.
        if (!targets.contains(slot->serverID()) && !targets.contains(slot->upServerID())) continue;
        socket->newContentAvailable();
        if (++n >= limit) return;
    }
    bool held = false;
    for (const QString& id : std::as_const(targets)) {
        // The allowance is unlimited for a server that works. A failing server gets at most one
        // probe, and none while it waits.
        qint64 allowed = openingAllowance(id);
        // Remembers whether any target was held back, so that the retry timer is armed once, after
        // the loop.
        held = held || allowed == 0;
        while (!isTerminated_ && allowed > 0) {
            // The loop stops when the servers controller has no free slot left for this server.
            const NNTPServerObjectPtr slot = servers->requestConnectionForServerID(id);
            if (!slot) break;
            const TCPSocketPtr socket = TCPSocket::create();
            socket->setConnectionsController(this);
            socket->setNntpServer(slot);
            // A slot whose upload ID is the target becomes an upload connection.
            socket->setDedicateUploadServer(id == slot->upServerID());
            {
                QMutexLocker locker(&arrayLock_);
                // Stamped with the server's current generation before the socket is listed or
                // started. Its failure or success is then credited to this attempt.
                socketGenerations_.insert(socket.get(), retryPolicy_.generation(id));
            }
            // Listed before it starts: its end, reported on the main thread,
            // must find it in the list.
            addSocketToArray(socket);
            socket->start();
            --allowed;
            if (++n >= limit) break;
        }
        if (n >= limit) break;
    }
    // A server held back is tried again when its wait is over.
    if (held) {
        QPointer<ConnectionsController> self(this);
        // The retry timer is armed on the main thread. The QPointer drops the task if the
        // controller is gone.
        Dispatch::onMain([self] {
            if (self) self->retryPolicy_.armRetryTimer();
        });
    }
}

qint64 ConnectionsController::openingAllowance(const QString& serverID) const
{
    // Worked cases: a server that is not failing gets the maximum; a failing one still waiting
    // gets 0; a failing one past its wait gets 1. It gets 0 instead if a socket of the current
    // generation is already open, because that socket is the probe under way.
    if (!retryPolicy_.isFailing(serverID)) return std::numeric_limits<qint64>::max();
    if (retryPolicy_.isWaiting(serverID)) return 0;
    const quint64 generation = retryPolicy_.generation(serverID);
    QMutexLocker locker(&arrayLock_);
    for (const TCPSocketPtr& socket : socketArray_) {
        if (endpointOf(socket.get()) == serverID && socketGenerations_.value(socket.get()) == generation)
            return 0;
    }
    return 1;
}

QString ConnectionsController::endpointOf(const TCPSocket* socket)
{
    // The endpoint is the slot's upload ID for an upload connection and its server ID otherwise.
    // It is empty when there is no socket or no slot.
    const NNTPServerObjectPtr slot = socket ? socket->nntpServer() : nullptr;
    if (!slot) return QString();
    return socket->dedicateUploadServer() ? slot->upServerID() : slot->serverID();
}

void ConnectionsController::addSocketToArray(const TCPSocketPtr& socket)
{
    {
        QMutexLocker locker(&arrayLock_);
        socketArray_.append(socket);
    }
    updateCounters();
}

void ConnectionsController::updateCounters()
{
    QPointer<ConnectionsController> self(this);
    // Sizes are read on the main thread when the task runs. Each signal is emitted only when its
    // count changed, so several calls in a row emit once per real change.
    Dispatch::onMain([self] {
        if (!self) return;
        qint64 open;
        {
            QMutexLocker locker(&self->arrayLock_);
            open = self->socketArray_.size();
        }
        const NNTPServersController* servers = self->nntpServersController_.data();
        const qint64 inUse = servers ? servers->getTotalServersInUse() : 0;
        if (self->openConnectionsNr_.exchange(open) != open) Q_EMIT self->openConnectionsNrChanged(open);
        if (self->serversInUseNr_.exchange(inUse) != inUse) Q_EMIT self->serversInUseNrChanged(inUse);
    });
}

void ConnectionsController::beginActivity()
{
    const std::shared_ptr<Activity> activity = activity_;
    QMutexLocker locker(&activity->lock);
    // Set on every call, so a token that a running task is about to store is kept. Only one
    // request is in flight at a time, and none is made while a token is held.
    activity->wanted = true;
    if (activity->token || activity->pending) return;
    activity->pending = true;
    // ProcessActivity::begin runs on a pool thread without the lock held. The lock is taken only
    // to store the result.
    Dispatch::global([activity] {
        std::unique_ptr<ProcessActivity> token =
            ProcessActivity::begin(QStringLiteral("Downloading started background"));
        QMutexLocker inner(&activity->lock);
        activity->pending = false;
        // If the last connection closed meanwhile, wanted is false and the token is dropped when
        // this task ends.
        if (activity->wanted) activity->token = std::move(token);
    });
}

QList<TCPSocketPtr> ConnectionsController::socketArray() const
{
    QMutexLocker locker(&arrayLock_);
    // Returns a copy, so callers can iterate without holding the lock while sockets are added or
    // removed.
    return socketArray_;
}

TCPSocketPtr ConnectionsController::getSocketObjectFromConnectionID(qint64 connectionID) const
{
    // A linear search over a copy of the list. It returns null when no socket has that ID.
    for (const TCPSocketPtr& socket : socketArray()) {
        if (socket->connectionID() == connectionID) return socket;
    }
    return nullptr;
}

void ConnectionsController::closeConnection(const TCPSocketPtr& socket)
{
    if (!socket) return;
    // Only the disconnect is asked for here. The row reads Disconnecting until something else sets
    // its text.
    socket->disconnect();
    setRowText(socket->nntpServer(), QStringLiteral("Disconnecting"));
}

void ConnectionsController::closeAllConnections()
{
    for (const TCPSocketPtr& socket : socketArray())
        closeConnection(socket);
}

void ConnectionsController::disconnectAll()
{
    closeAllConnections();
}

void ConnectionsController::toggleManuallyConnect()
{
    // Leaving manual mode announces a server-list change, whose handler in this class clears the
    // retry state, and then opens every server.
    if (manuallyConnect_) {
        manuallyConnect_ = false;
        NotificationHub::defaultCenter().post(QStringLiteral("NNTPServerListChanged"));
        connectAll();
        return;
    }
    // Set before closing anything, so that openConnectionsFor opens nothing and each removal
    // labels its row Offline.
    manuallyConnect_ = true;
    NNTPServersController* servers = nntpServersController_.data();
    if (!servers) return;
    const QList<NNTPServerObjectPtr> serverSlots =
        servers->normalServersArray() + servers->backupServersArray();
    for (const NNTPServerObjectPtr& slot : serverSlots) {
        if (slot->isInUse()) {
            // A slot in use is closed through its connection ID. A lookup that finds no socket
            // yields null, which closeConnection ignores.
            closeConnection(getSocketObjectFromConnectionID(slot->connectionID()));
        } else {
            setRowText(slot, QStringLiteral("Offline (Manually connect first)"));
        }
    }
}

void ConnectionsController::resetConnections(const QList<qint64>& connectionIDs)
{
    // An ID with no socket left is replaced by one new connection to the default targets.
    for (const qint64 id : connectionIDs) {
        if (const TCPSocketPtr socket = getSocketObjectFromConnectionID(id))
            socket->reset();
        else
            openConnections(1, QString());
    }
}

void ConnectionsController::restartSocket(TCPSocket* socket, const QString& serverID)
{
    BLOG(2, "Init restarting socket: %ld from array", socket ? socket->connectionID() : 0);
    // Removed first, so that the reopen below sees the freed slot. For a failing server, the
    // removed socket's generation entry also no longer blocks openingAllowance.
    removeSocketFromArray(socket);
    // A server that failed waits for its retry instead.
    openConnections(-1, serverID);
    BLOG(2, "Socket restarted");
}

void ConnectionsController::removeSocketFromArray(TCPSocket* socket)
{
    if (!socket) return;
    TCPSocketPtr removed;
    bool empty;
    quint64 generation = 0;
    {
        QMutexLocker locker(&arrayLock_);
        // Matched by raw pointer. removed stays null if the socket was already taken out, for
        // example by an earlier call.
        for (qsizetype i = 0; i < socketArray_.size(); ++i) {
            if (socketArray_[i].get() == socket) {
                removed = socketArray_.takeAt(i);
                break;
            }
        }
        // Taken even when the socket was not listed; a socket that is not in the map yields 0.
        generation = socketGenerations_.take(socket);
        empty = socketArray_.isEmpty();
    }
    updateCounters();
    const QString endpoint = endpointOf(socket);
    // A failure is reported only for a socket actually removed here, so each socket's failure is
    // counted once.
    const QString failure = removed ? socket->connectionFailure() : QString();
    if (!failure.isEmpty())
        connectionErrorOccurred(endpoint, socket->nntpServer() ? socket->nntpServer()->alias() : endpoint,
                                generation, failure);

    const NNTPServerObjectPtr slot = socket->nntpServer();
    if (slot) {
        if (const TVConnectionsObjectPtr row = slot->uiConnectionObject()) {
            row->setTitle(QString());
            row->setFilename(QString());
        }
        // The row text is chosen in this order: manual mode, the retry text of a failing endpoint,
        // a backup-only slot, a refused login on the server entry, and otherwise Ready.
        const NNTPServerObjectPtr entry = serverEntryOf(slot);
        QString text;
        if (manuallyConnect_)
            text = QStringLiteral("Offline (Manually connect first)");
        else if (retryPolicy_.isFailing(endpoint))
            text = retryPolicy_.retryText(endpoint);
        else if (slot->isbackupServerOnly())
            text = QStringLiteral("Ready (backup server)");
        else if (entry && entry->authFailed())
            text = loginRefusedText(entry);
        else
            text = QStringLiteral("Ready");
        setRowText(slot, text);
    }

    // With the last connection gone, the keep-awake token ends. Setting wanted to false also makes
    // a request in flight drop its result.
    if (empty) {
        QMutexLocker locker(&activity_->lock);
        activity_->wanted = false;
        activity_->token.reset();
    }
    // A server-list change was waiting for the last connection. The exchange lets only one remover
    // clear the failed upload endpoints, rebuild the lists and reconnect.
    if (empty && shouldRecreateNTTPObjects_.exchange(false)) {
        {
            QMutexLocker locker(&arrayLock_);
            failedUploadEndpoints_.clear();
        }
        if (NNTPServersController* servers = nntpServersController_.data()) servers->buildLocalArrays();
        connectAll();
    }
}

void ConnectionsController::nntpServerListChanged()
{
    // The servers may be other ones now, or set up anew: no old failure
    // holds them back.
    retryPolicy_.clear();
    // With no connection open, the lists are rebuilt at once. Otherwise the flag blocks new
    // openings, and the last removal does the rebuild.
    if (socketArray().isEmpty()) {
        shouldRecreateNTTPObjects_ = false;
        {
            QMutexLocker locker(&arrayLock_);
            failedUploadEndpoints_.clear();
        }
        if (NNTPServersController* servers = nntpServersController_.data()) servers->buildLocalArrays();
    } else {
        shouldRecreateNTTPObjects_ = true;
        closeAllConnections();
    }
}

void ConnectionsController::applicationWillTerminate()
{
    BLOG(2, "Application will terminate notification received");
    // Checked by openConnectionsFor and by its opening loop, so no connection opens after this.
    isTerminated_ = true;
}

void ConnectionsController::setRowText(const NNTPServerObjectPtr& slot, const QString& text)
{
    if (!slot) return;
    const TVConnectionsObjectPtr row = slot->uiConnectionObject();
    if (!row) return;
    // Rows change on the main thread only. From another thread the change is posted with copies of
    // the row pointer and the text.
    if (Dispatch::isMainThread())
        row->setLastresponse(text);
    else
        Dispatch::onMain([row, text] { row->setLastresponse(text); });
}

// ---------------------------------------------------------------------------
// The hand-out handshake

SegmentPtr ConnectionsController::getNextSegmentAfterDownloadedSegment(const SegmentPtr& segment,
                                                                       const NNTPServerObjectPtr& nntpServer,
                                                                       TCPSocket* socket)
{
    QueueController* queue = queueController_.data();
    if (!queue || !nntpServer) return nullptr;
    // A downloaded yEnc article is checked against its CRC before it is
    // booked, outside the lock: the other connections go on meanwhile.
    const QueuePtr segmentJob = segment ? segment->queue() : nullptr;
    // Only downloaded articles that were not reported missing are checked. Uploads and
    // newsgroup-list requests are left out, since their data is not a yEnc article.
    const bool failedCheck = segmentJob && segment->status() != ArticleStatus::Missing &&
                             !segmentJob->isUploadObject() && !segmentJob->isNewsgroupsRequest() &&
                             DeYenc::checkArticle(segment->filedata()) == DeYenc::ArticleCheck::Mismatch;
    {
        QMutexLocker locker(&arrayLock_);
        if (segment) {
            // A missing article goes on through segmentNotFound. The others are booked by kind:
            // upload, newsgroup list, failed check, or plain download.
            if (segment->status() == ArticleStatus::Missing) {
                segmentNotFound(segment, nntpServer, NntpConversation::articleNotFoundText());
            } else {
                const QueuePtr job = segment->queue();
                if (job && job->isUploadObject())
                    queue->updateQueueAfterUpload(segment);
                else if (job && job->isNewsgroupsRequest())
                    queue->updateQueueAfterDownloadingNewsgroupList(segment);
                else if (failedCheck)
                    segmentFailedCheck(segment, nntpServer);
                else
                    queue->updateQueueAfterDownload(segment);
            }
            // Bytes are counted for every returned segment, missing ones included, against the
            // slot's server ID.
            if (StatsUsageController* stats = statsUsageController_.data())
                stats->addBytes(segment->downloadedBytes(), nntpServer->serverID());
        }
    }
    // An upload connection asks for the articles of its upload endpoint, and its success is
    // credited to that endpoint.
    const bool upload = socket && socket->dedicateUploadServer();
    const QString endpoint = upload ? nntpServer->upServerID() : nntpServer->serverID();
    SegmentPtr next = queue->getNextArticleForServerID(endpoint, nntpServer->isbackupServerOnly());
    // An answered article, or nothing to do: the server works.
    if (retryPolicy_.anyFailing() && socket && (segment || !next)) connectionWorks(socket, endpoint);
    return next;
}

void ConnectionsController::resetReleasedSegment(const SegmentPtr& segment, const NNTPServerObjectPtr& nntpServer)
{
    if (!segment) return;
    const QueuePtr job = segment->queue();
    BLOG(2, "Segment released: %@. (queue segments left: %ld)", segment->mid(),
         long(job ? job->totalSegmentsLeftToDownload() : 0));
    QueueController* queue = queueController_.data();
    // Without a queue controller, the article is only marked as queued.
    if (!queue) {
        segment->setStatus(ArticleStatus::Queued);
        return;
    }
    QString routedTo;
    {
        // The article is requeued and routed to a backup under the queue controller's lock, so the
        // hand-out never sees one without the other.
        QMutexLocker queueLocker(&queue->arrayLock());
        queue->requeueSegment(segment);
        // An article routed to a backup server reaches it only by its entry,
        // which went when the article was handed out: without a new one
        // nobody would ask for it again.
        NNTPServersController* servers = nntpServersController_.data();
        if (servers && job && segment->backupServerOnly() && segment->status() == ArticleStatus::Queued) {
            // The first backup server that has not tried the article and is not skipped gets it.
            // For example, with backups {X, Y} and X already used, the article goes to Y.
            const QStringList backups = serversLeftFor(servers->getBackupServerIDs(), job, segment);
            if (!backups.isEmpty()) {
                routedTo = backups.first();
                // A backup that is already downloading the whole job needs no part entry for this
                // article.
                if (!job->fullDownloadBackupServers().contains(routedTo))
                    job->appendPartDownloadBackupServer({routedTo, segment});
            }
        }
    }
    // The opening happens after the lock is released.
    if (!routedTo.isEmpty())
        openConnections(1, routedTo);
    else
        wakeServerFor(segment, nntpServer);
}

void ConnectionsController::wakeServerFor(const SegmentPtr& segment, const NNTPServerObjectPtr& from)
{
    const QueuePtr job = segment->queue();
    NNTPServersController* servers = nntpServersController_.data();
    if (!job || !servers || segment->status() != ArticleStatus::Queued) return;
    // Another server than the one that let go of it, one that works: the
    // article should not wait for that server's next connection, nor for
    // its retry.
    const QString own = from ? from->serverID() : QString();
    // Only normal servers are tried. The first one left that is neither the releasing server nor
    // failing gets one connection, and the search ends there.
    for (const QString& id : serversLeftFor(servers->getNormalServerIDs(), job, segment)) {
        if (id == own || retryPolicy_.isFailing(id)) continue;
        openConnections(1, id);
        return;
    }
}

void ConnectionsController::articleFailedOnServer(const SegmentPtr& segment, const NNTPServerObjectPtr& nntpServer,
                                                  const QString& reason)
{
    if (!segment || !nntpServer) return;
    const QueuePtr job = segment->queue();
    // Uploads have no other server to try, so they take their own path; a failed download article
    // counts as not found.
    if (job && job->isUploadObject()) {
        uploadFailedOnServer(segment, nntpServer, reason);
        return;
    }
    QMutexLocker locker(&arrayLock_);
    segmentNotFound(segment, nntpServer, reason);
}

void ConnectionsController::uploadFailedOnServer(const SegmentPtr& segment,
                                                 const NNTPServerObjectPtr& nntpServer, const QString& reason)
{
    const QueuePtr job = segment->queue();
    // There is no other server to post it to (an upload has its own): the
    // first article given up ends the job, before the article waits again,
    // so that the hand-out gives out none of its articles from then on.
    // Those that other connections give up after it find it ended and add
    // nothing.
    const QString why =
        sformat(u"%@ never answered for an article it was sent: %@", nntpServer->alias(), reason);
    const qint64 status = job->status();
    const bool running = status == UploadStatus::Uploading || status == UploadStatus::Queued;
    // Also written by a later call while the job still runs. Once the job has ended, its reason is
    // no longer overwritten.
    if (running) job->setFailureReason(why);
    // ended is true only when one of the two replaces took effect, and only then is the stop
    // logged.
    const bool ended = running && (job->replaceStatus(UploadStatus::Uploading, UploadStatus::UploadError) ||
                                   job->replaceStatus(UploadStatus::Queued, UploadStatus::UploadError));
    if (QueueController* queue = queueController_.data())
        queue->requeueSegment(segment);
    else
        segment->setStatus(ArticleStatus::Queued);
    if (ended) BLOG(3, "Upload of %@ stopped: %@", job->title(), why);
}

void ConnectionsController::connectionWorks(TCPSocket* socket, const QString& serverID)
{
    quint64 generation = 0;
    {
        QMutexLocker locker(&arrayLock_);
        const auto it = socketGenerations_.constFind(socket);
        // A socket that is no longer listed has no generation and is ignored.
        if (it == socketGenerations_.constEnd()) return;
        generation = *it;
    }
    // Nothing more happens unless the retry policy reports the server as recovered for this
    // socket's generation.
    if (!retryPolicy_.worked(serverID, generation)) return;
    const QString alias = socket->nntpServer() ? socket->nntpServer()->alias() : serverID;
    QPointer<ConnectionsController> self(this);
    // On the main thread, jobs held for a server are resumed and connections to that server are
    // opened without a limit.
    Dispatch::onMain([self, serverID, alias] {
        if (!self) return;
        BLOG(1, "%@ can be reached again.", alias);
        if (QueueController* queue = self->queueController_.data()) queue->resumeJobsWaitingForAServer();
        self->openConnections(-1, serverID);
    });
}

bool ConnectionsController::checkIfDiskBufferIsFull()
{
    const QueueController* queue = queueController_.data();
    // False with no queue controller.
    return queue && queue->pausedDueFullWriteQueue();
}

bool ConnectionsController::checkIfDecodingIsBehind()
{
    QueueController* queue = queueController_.data();
    return queue && queue->fileWriteController().isDecodingBehind();
}

// ---------------------------------------------------------------------------
// Missing articles

void ConnectionsController::segmentNotFound(const SegmentPtr& segment, const NNTPServerObjectPtr& nntpServer,
                                            const QString& reason)
{
    QMutexLocker locker(&arrayLock_);
    const QueuePtr job = segment->queue();
    QueueController* queue = queueController_.data();
    NNTPServersController* servers = nntpServersController_.data();
    if (!job || !queue || !servers) return;
    BLOG(2, "%@ (%@) - Segment not found: %@ (%@)", nntpServer->alias(), nntpServer->serverID(), job->title(),
         segment->mid());

    // Returns once the article is on its way to another server.
    if (sendToAnotherServer(segment, nntpServer)) return;

    // No server left for this article.
    const QStringList all = servers->getNormalServerIDs() + servers->getBackupServerIDs();
    const QStringList skip = job->serversToSkip();
    // Example: with servers {A, B} and a job that skips both, the job is paused as possibly
    // incomplete; if it skips only A, only this article is marked missing. With no servers at all,
    // everySkipped is also true.
    const bool everySkipped =
        std::all_of(all.begin(), all.end(), [&skip](const QString& id) { return skip.contains(id); });
    // A forced job is never paused here, but its article is still marked missing.
    if (everySkipped && !job->forceDownload()) markQueueAsIncomplete(job, nntpServer, reason);
    segmentNotFoundAndNoServersLeft(segment);
}

void ConnectionsController::segmentFailedCheck(const SegmentPtr& segment,
                                               const NNTPServerObjectPtr& nntpServer)
{
    QMutexLocker locker(&arrayLock_);
    const QueuePtr job = segment->queue();
    QueueController* queue = queueController_.data();
    if (!job || !queue) return;
    BLOG(2, "%@ (%@) - Article failed its CRC check: %@ (%@)", nntpServer->alias(), nntpServer->serverID(),
         job->title(), segment->mid());
    const QByteArray received = segment->filedata();
    // The bad data is set aside while the article is sent on, so the next server's copy starts
    // empty. It is put back only when no server is left.
    segment->setFiledata(QByteArray());
    if (sendToAnotherServer(segment, nntpServer)) return;
    // No server has a good copy.
    segment->setFiledata(received);
    job->incrementArticlesFailedCheck();
    // Its file too, which must then be proven intact (or repaired).
    if (const QueuePtr part = segment->filepart()) part->incrementArticlesFailedCheck();
    BLOG(2, "No server has a good copy of %@ (%@); it is kept as received.", segment->mid(), job->title());
    queue->updateQueueAfterDownload(segment);
}

bool ConnectionsController::sendToAnotherServer(const SegmentPtr& segment,
                                                const NNTPServerObjectPtr& nntpServer)
{
    const QueuePtr job = segment->queue();
    QueueController* queue = queueController_.data();
    NNTPServersController* servers = nntpServersController_.data();
    if (!job || !queue || !servers) return false;
    // A forced job may use every server, skipped ones included: a miss
    // sends the article on to the servers that have not tried it yet rather
    // than giving it up at once, and counts against no server.
    const bool forced = job->forceDownload();
    QString next;
    qint64 count = 1;
    {
        // The job's server lists and the article's return to the queue
        // change together under the queue controller's lock, which the
        // hand-out holds while it reads them.
        QMutexLocker queueLocker(&queue->arrayLock());
        // Recorded before the server lists are worked out, so serversLeftFor leaves out the server
        // that just missed.
        segment->addUsedServerID(nntpServer->serverID());
        // This may add the server to the job's skip list, which serversLeftFor then also leaves
        // out.
        const bool wholeFile = !forced && updateQueueWithMissingArticle(segment, nntpServer);
        const QStringList normals = serversLeftFor(servers->getNormalServerIDs(), job, segment);
        const QStringList backups = serversLeftFor(servers->getBackupServerIDs(), job, segment);
        // Normal servers come first; a backup is used only when no normal server is left.
        if (!normals.isEmpty()) {
            next = normals.first();
            queue->requeueSegment(segment);
        } else if (!backups.isEmpty()) {
            next = backups.first();
            segment->setBackupServerOnly(true);
            // If the miss put this server on the job's skip list, the backup is enabled for the
            // whole job and opened with no limit (count -1). Otherwise it gets this article only,
            // through one connection.
            if (wholeFile) {
                BLOG(2, "We start downloading the complete file from a backupserver.");
                queue->enableBackupServer(next, job);
                count = -1;
            } else {
                job->appendPartDownloadBackupServer({next, segment});
            }
            queue->requeueSegment(segment);
        }
    }
    if (!next.isEmpty()) {
        openConnections(count, next);
        return true;
    }
    // With no server left, the caller gives the article up.
    return false;
}

bool ConnectionsController::updateQueueWithMissingArticle(const SegmentPtr& segment,
                                                          const NNTPServerObjectPtr& nntpServer)
{
    const QueuePtr job = segment->queue();
    if (!job) return false;
    UserDefaults& defaults = UserDefaults::standard();
    const qint64 threshold = defaults.integerForKey(QStringLiteral("minMissingSegmentsThreshold"));
    const qint64 percent = defaults.integerForKey(QStringLiteral("missingPercentNotification"));
    const QString serverID = nntpServer->serverID();
    // earlier is the count before this miss.
    const qint64 earlier = job->incrementMissingArticlesOnServer(serverID) - 1;

    // A job of at most one file that misses its first article skips the server at once, with no
    // threshold and no notification.
    if (job->totalfiles() < 2 && segment->segnr() == 1) {
        job->appendServerToSkip(serverID);
        return true;
    }
    const qint64 total = job->totalSegments();
    // A job with at most threshold articles, or none, never skips a server by share.
    if (total <= threshold || total <= 0) return false;
    // The share of the whole job, not of what is left of it: near the end of
    // a download a few misses would otherwise read as a large share and stop
    // a job that its recovery files can still repair.
    if (percent > qint64(std::floor(double(earlier) * (100.0 / double(total))))) return false;
    // A server already on the skip list returns false, so the log line and the notification come
    // once per server.
    if (!job->appendServerToSkip(serverID)) return false;

    const QString title = job->title();
    const QString alias = nntpServer->alias();
    BLOG(1, "\"%@\" no longer exists on \"%@\"", title, alias);
    if (defaults.boolForKey(QStringLiteral("enableNotificationMessages")))
        NotificationCenter::showMessage(title, sformat(u"No longer exists on %@", alias));
    return true;
}

void ConnectionsController::markQueueAsIncomplete(const QueuePtr& queue, const NNTPServerObjectPtr& nntpServer,
                                                  const QString& reason)
{
    // Upload jobs are never marked.
    if (!queue || queue->isUploadObject()) return;
    BLOG(2, "File is missing on news server :: %@", queue->title());
    // Articles still on their way when the job stopped may come back missing
    // too: the stop is told once, on the Log page.
    if (!queue->isMissing())
        BLOG(4, "%@ is paused as possibly incomplete: %@ could not deliver an article (%@)", queue->title(),
             nntpServer->alias(), reason);
    queue->setStatus(JobStatus::PausedPossiblyIncomplete);
    queue->setIsMissing(true);
}

void ConnectionsController::segmentNotFoundAndNoServersLeft(const SegmentPtr& segment)
{
    const QueuePtr job = segment->queue();
    if (!job) return;
    BLOG(2, "Segment not found and no servers left for: %@ (segmentsleft: %ld)", job->title(),
         long(job->totalSegmentsLeftToDownload()));
    segment->setStatus(ArticleStatus::Missing);
    // Counted before the job is marked: the queueing's late reset reads the
    // count (Queue::setIsIncompleteFromMissingArticles).
    job->incrementTotalMissingArticles();
    job->setIsIncomplete(true);
    // Its file too, which the writer then names as incomplete.
    if (const QueuePtr part = segment->filepart()) part->setIsIncomplete(true);
    // Booked like a finished download, now with the status Missing.
    if (QueueController* queue = queueController_.data()) queue->updateQueueAfterDownload(segment);
}

// ---------------------------------------------------------------------------
// Failures reported on the main thread

void ConnectionsController::connectionErrorOccurred(const QString& serverID, const QString& alias,
                                                    quint64 generation, const QString& reason)
{
    // The log line is written only when the retry policy counts this failure.
    if (retryPolicy_.failed(serverID, alias, generation, reason)) {
        // The first failure of a run is worth the user's eye; the retries
        // that follow, each after a longer wait, go to the log file only.
        BLOG(retryPolicy_.backoff().failures(serverID) == 1 ? 3 : 2, "%@: %@", alias,
             retryPolicy_.retryText(serverID));
    }
    // Runs after every reported failure, counted or not. The retry timer is then armed for the
    // next probe.
    stopJobsWhenNoServerCanBeReached();
    retryPolicy_.armRetryTimer();
}

void ConnectionsController::stopJobsWhenNoServerCanBeReached()
{
    QueueController* queue = queueController_.data();
    NNTPServersController* servers = nntpServersController_.data();
    if (!queue || !servers) return;
    QStringList targets = servers->getNormalServerIDs();
    if (onlyBackupServersConfigured_) targets += servers->getBackupServerIDs();
    // With no targets, nothing is stopped.
    if (targets.isEmpty()) return;
    {
        // A server counts as reachable while it is not failing, or while a
        // connection of it is still open: one that works beside refused
        // ones (too many at once), or one still trying.
        QMutexLocker locker(&arrayLock_);
        // Jobs stop only when every target is failing and none has an open connection. A single
        // reachable target returns at once.
        for (const QString& id : std::as_const(targets)) {
            if (!retryPolicy_.isFailing(id)) return;
            for (const TCPSocketPtr& socket : std::as_const(socketArray_))
                if (endpointOf(socket.get()) == id) return;
        }
    }
    queue->stopJobsAsUnreachable(unreachableReason(targets));
}

QString ConnectionsController::unreachableReason(const QStringList& targets) const
{
    // The job says why in the servers' own words (a busy server's "try
    // later" asks for patience, not for other settings), naming every server
    // it could have used: the failing ones, and those whose login was
    // refused, which are no longer tried.
    NNTPServersController* servers = nntpServersController_.data();
    // A servers controller must be set; the only caller shown here checks for it.
    QList<NNTPServerObjectPtr> candidates = servers->normalServersArray();
    if (onlyBackupServersConfigured_) candidates += servers->backupServersArray();
    QStringList named;
    QStringList reasons;
    for (const NNTPServerObjectPtr& slot : std::as_const(candidates)) {
        // Slots are folded into their server entry, and each entry is named once. For example,
        // three slots of one server yield one reason.
        const NNTPServerObjectPtr entry = serverEntryOf(slot);
        const QString id = entry->serverID();
        if (named.contains(id)) continue;
        // A refused login is named even when its server is not among the targets.
        if (entry->authFailed()) {
            reasons.append(sformat(u"%@: %@", entry->alias(), loginRefusedText(entry)));
        } else if (targets.contains(id)) {
            reasons.append(retryPolicy_.failureText(id));
        } else {
            continue;
        }
        named.append(id);
    }
    return reasons.join(QStringLiteral("; "));
}

QString ConnectionsController::loginRefusedText(const NNTPServerObjectPtr& entry) const
{
    // The server's own answer, stored by loginFailed, is combined with the fixed text.
    return NntpConversation::withServersWords(
        QStringLiteral("Auth failed. Incorrect username and/or password."),
        loginRefusals_.value(entry->serverID()));
}

NNTPServerObjectPtr ConnectionsController::serverEntryOf(const NNTPServerObjectPtr& slot)
{
    if (!slot) return nullptr;
    const NNTPServerObjectPtr entry = slot->mainNNTPServerObject();
    // A slot without a main entry is its own entry.
    return entry ? entry : slot;
}

bool ConnectionsController::isUploadConnection(const NNTPServerObjectPtr& slot) const
{
    QMutexLocker locker(&arrayLock_);
    for (const TCPSocketPtr& socket : socketArray_) {
        // The first socket on that slot decides; the answer is false when no socket uses it.
        if (socket->nntpServer() == slot) return socket->dedicateUploadServer();
    }
    return false;
}

void ConnectionsController::authRequiredForNNTPServer(const NNTPServerObjectPtr& nntpServer,
                                                      const QString& serverAnswer)
{
    loginFailed(nntpServer, true, serverAnswer);
}

void ConnectionsController::authFailedForNNTPServer(const NNTPServerObjectPtr& nntpServer,
                                                    const QString& serverAnswer)
{
    loginFailed(nntpServer, false, serverAnswer);
}

void ConnectionsController::loginFailed(const NNTPServerObjectPtr& nntpServer, bool required,
                                        const QString& serverAnswer)
{
    if (!nntpServer) return;
    // The upload endpoint has its own login: its failure stops uploads to it,
    // not the downloads of the same server.
    const bool upload = isUploadConnection(nntpServer);
    {
        QMutexLocker locker(&arrayLock_);
        if (upload) {
            const QString endpoint = nntpServer->upServerID();
            // Each upload endpoint and each server entry is handled once. Later failures return
            // before the reconnect and the dialog.
            if (failedUploadEndpoints_.contains(endpoint)) return;
            failedUploadEndpoints_.insert(endpoint);
        } else {
            const NNTPServerObjectPtr entry = serverEntryOf(nntpServer);
            if (entry->authFailed()) return;
            entry->setAuthFailed(true);
            loginRefusals_.insert(entry->serverID(), serverAnswer);
        }
    }
    if (!upload) connectAll();

    const QString alias = nntpServer->alias();
    // required chooses between the two texts; both dialogs are asynchronous.
    if (required) {
        BLOG(3, "Auth is required for news server :: %@. Please correct your username/password.", alias);
        DialogBoxes::alertBoxDefaultAsync(QStringLiteral("Auth required"),
                                          sformat(u"%@ requires a username and password", alias));
    } else {
        BLOG(3, "Auth failed for news server :: %@. Please correct your username/password.", alias);
        DialogBoxes::alertBoxDefaultAsync(QStringLiteral("Auth failed"),
                                          sformat(u"Incorrect username and/or password for %@", alias));
    }
}

QStringList ConnectionsController::failedUploadEndpoints() const
{
    QMutexLocker locker(&arrayLock_);
    // A copy, in no set order.
    return QStringList(failedUploadEndpoints_.begin(), failedUploadEndpoints_.end());
}

void ConnectionsController::postingDeniedForNNTPServer(const NNTPServerObjectPtr& nntpServer,
                                                       const QueuePtr& queue)
{
    if (!nntpServer) return;
    bool firstDenial;
    {
        QMutexLocker locker(&arrayLock_);
        const NNTPServerObjectPtr entry = serverEntryOf(nntpServer);
        // Read and set together under the lock, so only one caller sees the first denial.
        firstDenial = !entry->postingDenied();
        entry->setPostingDenied(true);
    }
    // Every denied job ends with its status; the dialog is shown once per
    // server.
    if (queue) queue->setStatus(UploadStatus::PostingDenied);
    if (!firstDenial) return;
    const QString alias = nntpServer->alias();
    BLOG(3, "Posting was denied by your news server :: %@. Please contact them for more information.", alias);
    DialogBoxes::alertBoxDefaultAsync(
        QStringLiteral("Posting denied"),
        sformat(u"Posting was denied by your news server %@. \rPlease contact them for more information.",
                alias));
}

bool ConnectionsController::isAboutFromLine(const QString& replyText)
{
    // "'From' Header not in Internet Syntax", "Can't parse \"From\" header",
    // "Invalid syntax encountered in From header field body", "From: ...".
    static const QRegularExpression from(QStringLiteral("[\"']From[\"']|\\bFrom(\\s+header\\b|:)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // "Can't parse \"From\" header" matches by the quoted word, and "From: x" matches by the
    // colon; "Fromage" does not match.
    return from.match(replyText).hasMatch();
}

void ConnectionsController::postingRefused(int code, const QString& text, const QString& from,
                                           const QueuePtr& queue)
{
    if (!queue) return;
    // The job's status handler has written the status's own text by now (its
    // change was queued here before this call); the server's reply replaces
    // it, saying what was wrong.
    const QString comment = sformat(u"The news server refused the post: %ld %@", long(code), text);
    queue->setCommentTextField(comment);
    // A reply about the From line gets its own dialog, which names the From value. The comment is
    // set in either case.
    if (isAboutFromLine(text)) {
        postingDeniedInvalidPostingName(from, text);
        return;
    }
    BLOG(3, "%@ :: %@", comment, queue->title());
    DialogBoxes::alertBoxDefaultAsync(QCodeClass::textOf(UploadStatus::PostingDenied),
                                      comment);
}

void ConnectionsController::postingDeniedInvalidPostingName(const QString& from, const QString& replyText)
{
    BLOG(3, "Posting denied by news server. %@ (441) :: %@", replyText, from);
    DialogBoxes::alertBoxDefaultAsync(QCodeClass::textOf(UploadStatus::PostingDenied),
                                      sformat(u"Invalid 'From Name/Email' format: %@\nNews server says: "
                                              u"%@ (441). Please correct your name or email address.",
                                              from, replyText));
}

// ---------------------------------------------------------------------------
// Speed and cap

void ConnectionsController::updateBandwidthUsedInLastSecond(double bytes)
{
    QMutexLocker locker(&bandwidthThrottlingLock_);
    bandwidthUsedInLastSecond_ += bytes;
    // Only a positive amount counts as traffic for telling when a transfer has stopped.
    if (bytes > 0) lastTrafficDate_ = clock_();
}

void ConnectionsController::recordBandwidthUsage()
{
    QMutexLocker locker(&bandwidthThrottlingLock_);
    const qint64 now = clock_();
    // Runs at most once per window. Until the window's end time is reached it returns, and bytes
    // keep adding up.
    if (bandwidthMeasurementDate_ && *bandwidthMeasurementDate_ >= now) return;
    if (bandwidthMeasurementDate_) {
        // The finished window is stored under its end second; a negative sum is stored as 0.
        bandwidthUsageTracker_.append(
            {*bandwidthMeasurementDate_ / 1000, quint64(std::max(0.0, bandwidthUsedInLastSecond_))});
        // Only the last five seconds are ever averaged.
        const qint64 oldest = now / 1000 - 5;
        // Example: at now = 100.4 s, oldest is 95, so records dated 95 or earlier are removed.
        while (!bandwidthUsageTracker_.isEmpty() && bandwidthUsageTracker_.first().date <= oldest)
            bandwidthUsageTracker_.removeFirst();
    }
    // The next window ends one second from now. The first call only opens a window and stores
    // nothing.
    bandwidthMeasurementDate_ = now + 1000;
    bandwidthUsedInLastSecond_ = 0;
}

bool ConnectionsController::allConnectionsIdle() const
{
    const QList<TCPSocketPtr> sockets = socketArray();
    // False with no connections, so an empty pool does not count as a finished transfer here.
    return !sockets.isEmpty() && std::all_of(sockets.begin(), sockets.end(), [](const TCPSocketPtr& socket) {
        return socket->status() == TCPSocket::Idle;
    });
}

double ConnectionsController::getAverageBandwidthUsedPerSecond()
{
    // Every connection has been told that nothing is left: the transfer is
    // over now, not a second of silence later.
    const bool over = allConnectionsIdle();
    QMutexLocker locker(&bandwidthThrottlingLock_);
    const qint64 nowMs = clock_();
    const qint64 now = nowMs / 1000;
    // Records five seconds old or more are removed; at second 100, those dated 95 and earlier go.
    bandwidthUsageTracker_.removeIf([now](const BandwidthRecord& r) { return now - r.date >= 5; });
    // Windows are closed by the connections' reads: after the last byte none
    // reads, and the last window's bytes would keep the speed up for up to
    // five seconds. So the time of the last byte decides, which also keeps a
    // window just closed by a read (and empty for a moment) from reading as
    // a stop.
    const bool traffic = !over && lastTrafficDate_ && nowMs - *lastTrafficDate_ < 1000;
    double average = 0;
    if (!bandwidthUsageTracker_.isEmpty() && traffic) {
        double sum = 0;
        for (const BandwidthRecord& r : std::as_const(bandwidthUsageTracker_))
            sum += double(r.bytes);
        // The mean over the windows kept, so over up to five of them. For example, 3, 2 and 1 MB
        // average 2 MB per second.
        average = sum / double(bandwidthUsageTracker_.size());
    }
    // The unrounded mean is kept for avgBandwidthUsed; the rounded-down value is returned.
    avgBandwidthUsed_ = average;
    return std::floor(average);
}

QList<ConnectionsController::BandwidthRecord> ConnectionsController::bandwidthUsageTracker() const
{
    QMutexLocker locker(&bandwidthThrottlingLock_);
    return bandwidthUsageTracker_;
}

double ConnectionsController::bandwidthUsedInLastSecond() const
{
    QMutexLocker locker(&bandwidthThrottlingLock_);
    return bandwidthUsedInLastSecond_;
}

std::optional<QDateTime> ConnectionsController::bandwidthMeasurementDate() const
{
    QMutexLocker locker(&bandwidthThrottlingLock_);
    if (!bandwidthMeasurementDate_) return std::nullopt;
    // Stored as milliseconds since the epoch and returned in UTC.
    return QDateTime::fromMSecsSinceEpoch(*bandwidthMeasurementDate_, Qt::UTC);
}

double ConnectionsController::avgBandwidthUsed() const
{
    QMutexLocker locker(&bandwidthThrottlingLock_);
    return avgBandwidthUsed_;
}

double ConnectionsController::getMaxBytesPerSecond() const
{
    return BandwidthMath::maxBytesPerSecond(
        UserDefaults::standard().doubleForKey(QStringLiteral("maxBandwidthThroughPut")));
}

quint64 ConnectionsController::getBufferSize()
{
    const bool throttle = UserDefaults::standard().boolForKey(QStringLiteral("throttleBandwidth"));
    // Without throttling the read size is fixed. With throttling it comes from the cap, the open
    // connection count and the bytes of this window.
    if (!throttle) return BandwidthMath::kUnthrottledReadSize;
    const double cap = getMaxBytesPerSecond();
    QMutexLocker locker(&bandwidthThrottlingLock_);
    return BandwidthMath::bufferSize(true, cap, openConnectionsNr_.load(),
                                     qint64(bandwidthUsedInLastSecond_));
}

std::optional<QDateTime> ConnectionsController::measureBandwidthUsage()
{
    const bool throttle = UserDefaults::standard().boolForKey(QStringLiteral("throttleBandwidth"));
    const double cap = throttle ? getMaxBytesPerSecond() : 0.0;
    QMutexLocker locker(&bandwidthThrottlingLock_);
    recordBandwidthUsage();
    // No wait is returned without a throttle, with a cap of zero or one that is not finite, or
    // before the first window.
    if (!throttle || cap == 0 || !std::isfinite(cap) || !bandwidthMeasurementDate_) return std::nullopt;
    const double over = std::trunc(cap - bandwidthUsedInLastSecond_);
    if (over >= 0) return std::nullopt;
    // Worked example: a cap of 1000 B/s with 1500 bytes used gives over = -500 and extra =
    // ceil(0.5 × 1000) = 500 ms. The caller waits until half a second past the window's end.
    const qint64 extraMs = qint64(std::ceil(-over / cap * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(*bandwidthMeasurementDate_ + extraMs, Qt::UTC);
}
