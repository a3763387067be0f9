#pragma once

#include "nntp/ServerRetryBackoff.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QTimer;

// When the failing news servers are tried again, and what the user is told
// about them. It keeps each server's failures (ServerRetryBackoff), arms one
// timer for the earliest retry and, when a server's wait is over, asks for
// one probing connection to it. The connection manager decides what a
// failure or a working connection means for the connections and the jobs.
//
// Threads: failures, the timer and the texts on the main thread; `worked`,
// `isWaiting`, `isFailing`, `generation` and `anyFailing` from any thread
// (the backoff has its own lock, `anyFailing` is one atomic load, read for
// every article handed out).
class ServerRetryPolicy : public QObject
{
    Q_OBJECT
public:
    // Milliseconds since 1970.
    using Clock = std::function<qint64()>;

    struct Hooks
    {
        // Opens one connection to a failing server whose wait is over.
        std::function<void(const QString& serverID)> probe;
        // No retry is armed once the program ends or in manual mode.
        std::function<bool()> isTerminated;
        std::function<bool()> manuallyConnect;
    };

    ServerRetryPolicy(Clock clock, Hooks hooks, QObject* parent = nullptr);

    const ServerRetryBackoff& backoff() const { return backoff_; }
    bool anyFailing() const { return anyFailing_.load(); }
    bool isFailing(const QString& serverID) const { return backoff_.isFailing(serverID); }
    // The generation a connection opened now belongs to.
    quint64 generation(const QString& serverID) const { return backoff_.generation(serverID); }

    // A connection of `generation` to `serverID` (shown as `alias`) failed
    // with `reason` before it did any work. True when this began a new wait.
    bool failed(const QString& serverID, const QString& alias, quint64 generation, const QString& reason);
    // A connection of `generation` did its work. True when this ended the
    // server's run of failures.
    bool worked(const QString& serverID, quint64 generation);
    // The server is failing and its wait is not over.
    bool isWaiting(const QString& serverID) const;

    // "<what failed> (next try in N sec)", for the rows and the log.
    QString retryText(const QString& serverID) const;
    // "<alias>: <what failed>", in the server's own words, for the jobs
    // that cannot go on.
    QString failureText(const QString& serverID) const;

    // Arms the timer for the earliest retry still to come (none: stopped).
    void armRetryTimer();
    // Forgets every failure (the server list changed).
    void clear();

    // When the timer fires next, in ms; -1 while it is stopped. Tests.
    int nextRetryInMs() const;

private:
    void retryFailingServers();

    Clock clock_;
    Hooks hooks_;
    ServerRetryBackoff backoff_;
    QHash<QString, QString> aliases_; // of failing servers, main thread
    std::atomic<bool> anyFailing_{false};
    QTimer* retryTimer_ = nullptr;
};
