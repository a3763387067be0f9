/*
 * Plays the connection controller for tests of TCPSocket. Articles given through addArticle or
 * addSegment wait in pending_, and each call of getNextSegmentAfterDownloadedSegment records the
 * article handed back and returns the next one. Every callback from the sockets writes its record
 * under lock_, so a test on the main thread can read while the socket threads write. makeSlot
 * builds a server, one slot and its row, and records every text the row shows; openConnection
 * starts a socket on such a slot. The destructor stops every socket and runs the queued events
 * before the object goes away.
 */
#include "support/FakeConnectionsManager.h"

#include "platform/Dispatch.h"
#include "queue/model/Queue.h"
#include "queue/model/StatusCodes.h"

#include <QCoreApplication>
#include <QObject>

FakeConnectionsManager::FakeConnectionsManager() = default;

FakeConnectionsManager::~FakeConnectionsManager()
{
    // This is cleared first, so that a connection that ends during stopAll does not open a new one
    // through restartSocket.
    autoRestart = false;
    stopAll();
    // The ends of the connections were queued for the main thread with a
    // pointer to this object: they run now, while it exists.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

NNTPServerObjectPtr FakeConnectionsManager::makeSlot(quint16 port, bool ssl, const QString& alias)
{
    auto server = NNTPServerObject::create();
    server->setAlias(alias);
    server->setAddress(QStringLiteral("127.0.0.1"));
    server->setPort(port);
    server->setSsl(ssl);
    server->setRequiresLogin(false);
    server->setMaxConnections(1);
    // The socket works on a copy of the entry; the original stays as its main object and is held
    // in servers_.
    NNTPServerObjectPtr slot = server->copy();
    slot->setMainNNTPServerObject(server);
    slot->setIsInUse(true);
    auto row = TVConnectionsObject::create();
    row->setAlias(alias);
    row->setNntpObject(slot);
    slot->setUiConnectionObject(row);
    // Rows change on the main thread; the recorder lives there too.
    auto recorder = std::make_shared<QObject>();
    TVConnectionsObject* raw = row.get();
    QObject::connect(raw, &TVConnectionsObject::changed, recorder.get(), [this, raw] {
        QMutexLocker locker(&lock_);
        // operator[] creates the empty list on the row's first change.
        QStringList& list = responses_[raw];
        const QString text = raw->lastresponse();
        // A changed signal whose text equals the last one recorded adds nothing, so the list holds
        // only real changes.
        if (list.isEmpty() || list.last() != text) list.append(text);
        QStringList& states = rowStates_[raw];
        const QString state = raw->title() + QStringLiteral(" | ") + raw->filename() + QStringLiteral(" | ") + text;
        if (states.isEmpty() || states.last() != state) states.append(state);
    });
    // servers_ and rows_ keep the server and the row alive for as long as this object lives.
    QMutexLocker locker(&lock_);
    servers_.append(server);
    rows_.append(row);
    recorders_.append(recorder);
    return slot;
}

SegmentPtr FakeConnectionsManager::addArticle(const QByteArray& mid, double bytes)
{
    // Each article gets a job and a single file part of its own, held in jobs_ so that the tree
    // outlives the caller's handle.
    QueuePtr job = Queue::create();
    job->setTitle(QStringLiteral("Job ") + QString::fromUtf8(mid));
    QueuePtr part = Queue::create();
    part->setIsFilepart(true);
    part->setQueue(job);
    part->setFilename(QStringLiteral("file.bin"));
    part->setTotalSegments(1);
    job->appendFilepart(part);
    SegmentPtr segment = Segment::create();
    segment->setMid(QByteArrayView(mid));
    segment->setSegnr(1);
    segment->setBytes(bytes);
    segment->setQueue(job);
    segment->setFilepart(part);
    segment->setStatus(ArticleStatus::Queued);
    part->appendSegment(segment);
    {
        QMutexLocker locker(&lock_);
        jobs_.append(job);
    }
    // The locked scope above has already ended, because addSegment takes lock_ itself and the
    // mutex is not recursive.
    addSegment(segment);
    return segment;
}

void FakeConnectionsManager::addSegment(const SegmentPtr& segment)
{
    QMutexLocker locker(&lock_);
    pending_.push_back(segment);
}

TCPSocketPtr FakeConnectionsManager::openConnection(const NNTPServerObjectPtr& slot, bool upload)
{
    TCPSocketPtr socket = TCPSocket::create();
    socket->setConnectionsController(this);
    socket->setNntpServer(slot);
    socket->setDedicateUploadServer(upload);
    {
        QMutexLocker locker(&lock_);
        // The socket is listed before it starts, so stopAll and the destructor see it even if it
        // ends at once.
        sockets_.append(socket);
    }
    socket->start();
    return socket;
}

void FakeConnectionsManager::setBandwidthPause(std::function<std::optional<QDateTime>()> pause)
{
    QMutexLocker locker(&lock_);
    pause_ = std::move(pause);
}

QList<FakeConnectionsManager::HandIn> FakeConnectionsManager::handIns() const
{
    QMutexLocker locker(&lock_);
    return handIns_;
}

int FakeConnectionsManager::handInCount() const
{
    QMutexLocker locker(&lock_);
    return int(handIns_.size());
}

qint64 FakeConnectionsManager::handedInBytes() const
{
    QMutexLocker locker(&lock_);
    return handedInBytes_;
}

int FakeConnectionsManager::emptyHandIns() const
{
    QMutexLocker locker(&lock_);
    return emptyHandIns_;
}

QList<SegmentPtr> FakeConnectionsManager::released() const
{
    QMutexLocker locker(&lock_);
    return released_;
}

QList<SegmentPtr> FakeConnectionsManager::failedOnServer() const
{
    QMutexLocker locker(&lock_);
    return failedOnServer_;
}

QStringList FakeConnectionsManager::events() const
{
    QMutexLocker locker(&lock_);
    return events_;
}

QStringList FakeConnectionsManager::loginAnswers() const
{
    QMutexLocker locker(&lock_);
    return loginAnswers_;
}

double FakeConnectionsManager::bandwidth() const
{
    QMutexLocker locker(&lock_);
    return bandwidth_;
}

bool FakeConnectionsManager::calledOnMainThread() const
{
    QMutexLocker locker(&lock_);
    return calledOnMain_;
}

QList<TCPSocketPtr> FakeConnectionsManager::sockets() const
{
    QMutexLocker locker(&lock_);
    return sockets_;
}

TVConnectionsObjectPtr FakeConnectionsManager::row(const NNTPServerObjectPtr& slot) const
{
    return slot->uiConnectionObject();
}

QStringList FakeConnectionsManager::responses(const NNTPServerObjectPtr& slot) const
{
    const TVConnectionsObjectPtr r = slot->uiConnectionObject();
    QMutexLocker locker(&lock_);
    return r ? responses_.value(r.get()) : QStringList();
}

QStringList FakeConnectionsManager::rowStates(const NNTPServerObjectPtr& slot) const
{
    const TVConnectionsObjectPtr r = slot->uiConnectionObject();
    QMutexLocker locker(&lock_);
    return r ? rowStates_.value(r.get()) : QStringList();
}

int FakeConnectionsManager::pendingArticles() const
{
    QMutexLocker locker(&lock_);
    return int(pending_.size());
}

void FakeConnectionsManager::stopAll()
{
    // The list is copied under the lock and the lock is released before waiting, because the
    // socket threads call back into this object and take lock_.
    const QList<TCPSocketPtr> all = sockets();
    // Every socket is disconnected first and only then waited for, so that all of them wind down
    // at the same time; each wait is given a limit of 10000.
    for (const TCPSocketPtr& s : all)
        s->disconnect();
    for (const TCPSocketPtr& s : all)
        s->wait(10000);
}

void FakeConnectionsManager::noteThread()
{
    // The flag is only ever set and never cleared, so one call from the main thread is enough to
    // mark it.
    if (Dispatch::isMainThread()) {
        QMutexLocker locker(&lock_);
        calledOnMain_ = true;
    }
}

void FakeConnectionsManager::event(const QString& text)
{
    QMutexLocker locker(&lock_);
    events_.append(text);
}

SegmentPtr FakeConnectionsManager::getNextSegmentAfterDownloadedSegment(const SegmentPtr& segment,
                                                                        const NNTPServerObjectPtr&,
                                                                        TCPSocket*)
{
    noteThread();
    QMutexLocker locker(&lock_);
    // A non-null segment is the article the connection has finished with: its body size is added
    // and it is recorded with its status at this moment.
    if (segment) {
        const QByteArray body = segment->filedata();
        handedInBytes_ += body.size();
        if (keepBodies) {
            handIns_.append({segment, segment->status(), body});
        } else {
            // With keepBodies off, the body is also cleared on the segment itself, so a long
            // benchmark does not hold every body it has downloaded.
            handIns_.append({segment, segment->status(), QByteArray()});
            segment->setFiledata(QByteArray());
        }
    } else {
        ++emptyHandIns_;
    }
    // An empty line returns null, which tells the connection that nothing is left; otherwise the
    // oldest article is marked Downloading and returned.
    if (pending_.empty()) return nullptr;
    SegmentPtr next = pending_.front();
    pending_.pop_front();
    next->setStatus(ArticleStatus::Downloading);
    return next;
}

quint64 FakeConnectionsManager::getBufferSize()
{
    noteThread();
    // The value is atomic, so a test can change it while connections read it, without taking
    // lock_.
    return bufferSize.load();
}

void FakeConnectionsManager::updateBandwidthUsedInLastSecond(double bytes)
{
    noteThread();
    QMutexLocker locker(&lock_);
    // Every report is added and nothing resets the sum, so bandwidth() gives the total since
    // construction.
    bandwidth_ += bytes;
}

std::optional<QDateTime> FakeConnectionsManager::measureBandwidthUsage()
{
    noteThread();
    std::function<std::optional<QDateTime>()> pause;
    {
        QMutexLocker locker(&lock_);
        // The function is copied under the lock and called outside it, so a callback that calls
        // back into this object does not deadlock on lock_.
        pause = pause_;
    }
    return pause ? pause() : std::nullopt;
}

bool FakeConnectionsManager::checkIfDiskBufferIsFull()
{
    noteThread();
    return diskBufferFull.load();
}

bool FakeConnectionsManager::checkIfDecodingIsBehind()
{
    noteThread();
    return decodingBehind.load();
}

bool FakeConnectionsManager::onlyBackupServersConfigured()
{
    return onlyBackups.load();
}

void FakeConnectionsManager::resetReleasedSegment(const SegmentPtr& segment, const NNTPServerObjectPtr&)
{
    segment->setStatus(ArticleStatus::Queued);
    QMutexLocker locker(&lock_);
    released_.append(segment);
    // The article goes back to Queued and to the front of pending_, so the next request from any
    // connection gets it before the newer articles.
    pending_.push_front(segment);
}

void FakeConnectionsManager::articleFailedOnServer(const SegmentPtr& segment, const NNTPServerObjectPtr&,
                                                   const QString&)
{
    noteThread();
    QMutexLocker locker(&lock_);
    failedOnServer_.append(segment);
}

void FakeConnectionsManager::noteFailure(TCPSocket* socket)
{
    // A null socket or an empty failure text adds no event.
    const QString failure = socket ? socket->connectionFailure() : QString();
    if (!failure.isEmpty()) event(QStringLiteral("connectionError ") + failure);
}

void FakeConnectionsManager::restartSocket(TCPSocket* socket, const QString& serverID)
{
    noteFailure(socket);
    event(QStringLiteral("restart ") + serverID);
    // The restart event is recorded even when autoRestart is off; in that case no new connection
    // is opened.
    if (!autoRestart) return;
    const NNTPServerObjectPtr old = socket->nntpServer();
    // The fresh slot shares the old slot's main server entry and its row, so the new connection
    // appears on the same row and its texts join the same recorded lists.
    NNTPServerObjectPtr slot = old->copy();
    slot->setMainNNTPServerObject(old->mainNNTPServerObject());
    slot->setUiConnectionObject(old->uiConnectionObject());
    slot->setIsInUse(true);
    // The new socket keeps the old socket's upload role.
    openConnection(slot, socket->dedicateUploadServer());
}

void FakeConnectionsManager::removeSocketFromArray(TCPSocket* socket)
{
    noteFailure(socket);
    event(QStringLiteral("remove"));
}

void FakeConnectionsManager::authRequiredForNNTPServer(const NNTPServerObjectPtr& nntpServer,
                                                       const QString& serverAnswer)
{
    {
        QMutexLocker locker(&lock_);
        // The answer is stored before the event, so loginAnswers stays in step, in order, with the
        // auth events.
        loginAnswers_.append(serverAnswer);
    }
    event(QStringLiteral("authRequired ") + nntpServer->alias());
}

void FakeConnectionsManager::authFailedForNNTPServer(const NNTPServerObjectPtr& nntpServer,
                                                     const QString& serverAnswer)
{
    {
        QMutexLocker locker(&lock_);
        loginAnswers_.append(serverAnswer);
    }
    event(QStringLiteral("authFailed ") + nntpServer->alias());
}

void FakeConnectionsManager::postingDeniedForNNTPServer(const NNTPServerObjectPtr& nntpServer,
                                                        const QueuePtr&)
{
    event(QStringLiteral("postingDenied ") + nntpServer->alias());
}

void FakeConnectionsManager::postingRefused(int code, const QString& text, const QString& from, const QueuePtr&)
{
    // For example, code 5, text "late" and from "me" give "postingRefused 5 late :: me".
    event(QStringLiteral("postingRefused %1 %2 :: %3").arg(code).arg(text, from));
}
