/*
 * Wraps a shared NntpServerState with a listening thread and one thread per accepted connection;
 * configuration and record calls forward straight to the state, which every session shares through
 * the shared pointer. listen() starts the listener on its thread and waits for the bind result.
 * Each accepted descriptor comes back through serve() on that thread, which builds a session and
 * its thread and keeps the thread in threads_. stop() raises stopping_, ends the listener, then
 * joins and deletes every connection thread.
 */
#include "support/ScriptedNntpServer.h"

#include "support/NntpListener.h"
#include "support/NntpServerSession.h"
#include "support/NntpWireFormat.h"

#include <QHostAddress>
#include <QThread>

#include <unistd.h>

ScriptedNntpServer::ScriptedNntpServer() : state_(std::make_shared<NntpServerState>())
{}

ScriptedNntpServer::~ScriptedNntpServer()
{
    stop();
}

void ScriptedNntpServer::setGreeting(int code, const QByteArray& text)
{
    state_->setGreeting(NntpWireFormat::statusLine(code, text));
}

void ScriptedNntpServer::setRequireAuth(bool required)
{
    state_->setRequireAuth(required);
}

void ScriptedNntpServer::addAccount(const QByteArray& user, const QByteArray& password)
{
    NntpAccount account;
    account.user = user;
    account.password = password;
    state_->addAccount(account);
}

void ScriptedNntpServer::addAccount(const NntpAccount& account)
{
    state_->addAccount(account);
}

void ScriptedNntpServer::setPostingAllowed(bool allowed)
{
    state_->setPostingAllowed(allowed);
}

void ScriptedNntpServer::setKeepPostedBytes(bool keep)
{
    state_->setKeepPostedBytes(keep);
}

void ScriptedNntpServer::setConnectionLimit(int limit, int code, const QByteArray& text)
{
    state_->setConnectionLimit(limit, NntpWireFormat::statusLine(code, text));
}

void ScriptedNntpServer::addArticle(const QByteArray& mid, const QByteArray& body)
{
    state_->addArticle(mid, body);
}

void ScriptedNntpServer::setArticleSource(NntpServerState::ArticleSource source)
{
    state_->setArticleSource(std::move(source));
}

void ScriptedNntpServer::addGroup(const QByteArray& name, qint64 last, qint64 first, char flag)
{
    state_->addGroup(name, last, first, flag);
}

void ScriptedNntpServer::addRule(const NntpRule& rule)
{
    state_->addRule(rule);
}

void ScriptedNntpServer::clearRules()
{
    state_->clearRules();
}

bool ScriptedNntpServer::start(quint16 port)
{
    // Clearing tls_ keeps a server restarted with start() after startTls() from serving TLS.
    tls_.reset();
    return listen(port);
}

bool ScriptedNntpServer::startTls(const TestCertificates& certificates, quint16 port)
{
    if (!certificates.isValid()) {
        error_ = certificates.error();
        return false;
    }
    tls_ = certificates.serverConfiguration();
    return listen(port);
}

bool ScriptedNntpServer::listen(quint16 port)
{
    // Stopping first lets listen() be called on a running server; stopping_ is cleared afterwards
    // so serve() accepts again.
    stop();
    {
        QMutexLocker locker(&threadsLock_);
        stopping_ = false;
    }
    listenerThread_ = new QThread;
    listenerThread_->setObjectName(QStringLiteral("nntp-listener"));
    listener_ = new NntpListener([this](qintptr descriptor) { serve(descriptor); });
    listener_->moveToThread(listenerThread_);
    QObject::connect(listenerThread_, &QThread::finished, listener_, &QObject::deleteLater);
    listenerThread_->start();

    bool ok = false;
    // The bind runs on the listener's own thread and the blocking connection waits for it, so the
    // lambda may capture `ok` by reference, and port_ and error_ are set when this returns.
    QMetaObject::invokeMethod(
        listener_,
        [&] {
            ok = listener_->listen(QHostAddress::LocalHost, port);
            port_ = listener_->serverPort();
            error_ = ok ? QString() : listener_->errorString();
        },
        Qt::BlockingQueuedConnection);
    // A failed bind has still started the thread, so stop() ends it and isListening() answers
    // false again.
    if (!ok) stop();
    return ok;
}

void ScriptedNntpServer::serve(qintptr descriptor)
{
    int number = 0;
    // The state numbers the connection and, over the limit, gives the status line to send before
    // closing; the session is built either way.
    std::optional<QByteArray> refusal = state_->connectionOpened(&number);
    auto* session = new NntpServerSession(state_, descriptor, number, refusal, tls_);
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("nntp-conn-%1").arg(number));
    session->moveToThread(thread);
    QObject::connect(thread, &QThread::started, session, &NntpServerSession::start);
    QObject::connect(thread, &QThread::finished, session, &QObject::deleteLater);
    {
        QMutexLocker locker(&threadsLock_);
        // stop() may already have swapped threads_ away, so a thread added now would never be
        // joined; the connection is closed and nothing is started instead.
        if (stopping_) {
            ::close(int(descriptor));
            delete session;
            delete thread;
            return;
        }
        threads_.push_back(thread);
    }
    thread->start();
}

void ScriptedNntpServer::stop()
{
    {
        QMutexLocker locker(&threadsLock_);
        // Raised before the listener ends, so serve() turns away any connection accepted during
        // shutdown.
        stopping_ = true;
    }
    if (listenerThread_) {
        // The listener is deleted in its own thread when that thread ends,
        // which closes the listening socket.
        listenerThread_->quit();
        listenerThread_->wait();
        delete listenerThread_;
        listenerThread_ = nullptr;
        listener_ = nullptr;
    }
    std::vector<QThread*> threads;
    {
        QMutexLocker locker(&threadsLock_);
        // Joined outside the lock; each session goes with its thread through the deleteLater
        // connected in serve().
        threads.swap(threads_);
    }
    for (QThread* thread : threads) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}

bool ScriptedNntpServer::isListening() const
{
    // True from listen() until stop(); a failed listen() clears it again.
    return listenerThread_ != nullptr;
}

quint16 ScriptedNntpServer::port() const
{
    return port_;
}

QString ScriptedNntpServer::errorString() const
{
    return error_;
}

QList<NntpReceivedCommand> ScriptedNntpServer::commands() const
{
    return state_->commands();
}

QList<QByteArray> ScriptedNntpServer::commandLines(int connection) const
{
    QList<QByteArray> lines;
    for (const NntpReceivedCommand& command : state_->commands()) {
        if (connection == 0 || command.connection == connection) lines.append(command.line);
    }
    return lines;
}

int ScriptedNntpServer::bodyRequests(const QByteArray& mid) const
{
    return state_->bodyRequests(mid);
}

QList<NntpPostedArticle> ScriptedNntpServer::postedArticles() const
{
    return state_->postedArticles();
}

int ScriptedNntpServer::connectionsOpened() const
{
    return state_->connectionsOpened();
}

QList<qint64> ScriptedNntpServer::connectionTimes() const
{
    return state_->connectionTimes();
}

int ScriptedNntpServer::activeConnections() const
{
    return state_->activeConnections();
}

int ScriptedNntpServer::peakConnections() const
{
    return state_->peakConnections();
}

int ScriptedNntpServer::refusedConnections() const
{
    return state_->refusedConnections();
}

int ScriptedNntpServer::tlsHandshakeFailures() const
{
    return state_->tlsHandshakeFailures();
}

void ScriptedNntpServer::clearRecords()
{
    state_->clearRecords();
}
