/*
 * Counts the calls under way under a mutex: enter() refuses once the calls are closed, and close()
 * waits on the condition until leave() brings the count back to zero.
 */
#include "platform/InFlightCalls.h"

#include <QMutexLocker>

InFlightCalls::Pass InFlightCalls::enter(const std::shared_ptr<InFlightCalls>& calls)
{
    if (!calls) return Pass();
    QMutexLocker locker(&calls->lock_);
    // Checked under the lock, so no call gets in after close() has seen the count reach zero.
    if (calls->cancelled()) return Pass();
    ++calls->running_;
    return Pass(calls);
}

void InFlightCalls::close()
{
    QMutexLocker locker(&lock_);
    closed_.store(true, std::memory_order_release);
    while (running_ > 0)
        left_.wait(&lock_);
}

void InFlightCalls::leave()
{
    QMutexLocker locker(&lock_);
    if (--running_ == 0) left_.wakeAll();
}
