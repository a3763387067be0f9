/*
 * Keeps the backoff of failing news servers and wakes them when their wait is over. failed() and
 * worked() feed ServerRetryBackoff with the caller's clock and keep anyFailing_ in step.
 * armRetryTimer() sets one single-shot timer to the nearest retry still to come, for at most a
 * minute, and retryFailingServers() probes each server whose time has come and then re-arms. Hooks
 * may be empty and are then skipped; isTerminated or manuallyConnect stops the timer.
 */
#include "nntp/ServerRetryPolicy.h"

#include "platform/StringFormat.h"

#include <QTimer>

#include <algorithm>
#include <optional>

ServerRetryPolicy::ServerRetryPolicy(Clock clock, Hooks hooks, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), hooks_(std::move(hooks))
{
    // Parented to the policy, so it goes with it; a precise timer keeps second-long waits from
    // drifting.
    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    retryTimer_->setTimerType(Qt::PreciseTimer);
    connect(retryTimer_, &QTimer::timeout, this, [this] { retryFailingServers(); });
}

bool ServerRetryPolicy::failed(const QString& serverID, const QString& alias, quint64 generation,
                               const QString& reason)
{
    // The alias is stored even when the failure belongs to a wait already begun, so failureText()
    // can name the server.
    aliases_.insert(serverID, alias);
    if (!backoff_.failed(serverID, generation, clock_(), reason)) return false;
    anyFailing_ = true;
    return true;
}

bool ServerRetryPolicy::worked(const QString& serverID, quint64 generation)
{
    if (!backoff_.succeeded(serverID, generation)) return false;
    // Recomputed, since other servers may still be failing.
    anyFailing_ = backoff_.anyFailing();
    return true;
}

bool ServerRetryPolicy::isWaiting(const QString& serverID) const
{
    const std::optional<qint64> retryAt = backoff_.retryAt(serverID);
    // False for a server that is not failing or whose time has passed.
    return retryAt && clock_() < *retryAt;
}

QString ServerRetryPolicy::retryText(const QString& serverID) const
{
    const std::optional<qint64> at = backoff_.retryAt(serverID);
    // Rounded up to whole seconds: 1500 ms left gives 2; a time already past gives 0 through max,
    // and so does a server that is not failing.
    const qint64 seconds = at ? std::max<qint64>(0, (*at - clock_() + 999) / 1000) : 0;
    return sformat(u"%@ (next try in %ld sec)", backoff_.reason(serverID), long(seconds));
}

QString ServerRetryPolicy::failureText(const QString& serverID) const
{
    // Falls back to the id when no alias is known.
    return sformat(u"%@: %@", aliases_.value(serverID, serverID), backoff_.reason(serverID));
}

void ServerRetryPolicy::armRetryTimer()
{
    if ((hooks_.isTerminated && hooks_.isTerminated()) || (hooks_.manuallyConnect && hooks_.manuallyConnect())) {
        retryTimer_->stop();
        return;
    }
    // Only retries still to come: a server whose time has come was tried
    // when it came, and is tried again by the next call for connections.
    const qint64 now = clock_();
    std::optional<qint64> earliest;
    for (const QString& id : backoff_.failingServers()) {
        const std::optional<qint64> at = backoff_.retryAt(id);
        // For example, at now 10000 with retries at 9000, 12000 and 15000, earliest is 12000 and
        // the timer is set to 2000 ms.
        if (at && *at > now && (!earliest || *at < *earliest)) earliest = at;
    }
    if (!earliest) {
        retryTimer_->stop();
        return;
    }
    retryTimer_->start(int(std::min<qint64>(*earliest - now, ServerRetryBackoff::kMaxDelayMs)));
}

void ServerRetryPolicy::clear()
{
    backoff_.clear();
    anyFailing_ = false;
}

int ServerRetryPolicy::nextRetryInMs() const
{
    // -1 while no timer is pending.
    return retryTimer_->isActive() ? retryTimer_->interval() : -1;
}

void ServerRetryPolicy::retryFailingServers()
{
    if (hooks_.isTerminated && hooks_.isTerminated()) return;
    const qint64 now = clock_();
    for (const QString& id : backoff_.failingServers()) {
        const std::optional<qint64> at = backoff_.retryAt(id);
        // Without a probe hook, a server that is due is only reconsidered by later calls; the
        // timer is then re-armed for the servers still waiting.
        if (at && *at <= now && hooks_.probe) hooks_.probe(id);
    }
    armRetryTimer();
}
