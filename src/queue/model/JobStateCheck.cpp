/*
 * Keeps the on switch, the table and the violation handler in function-local statics, and checks
 * each reported status change against the table. A violation goes to the handler, or, without one,
 * is logged and the program aborts.
 */
#include "queue/model/JobStateCheck.h"

#include "core/Logger.h"
#include "platform/StringFormat.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

bool onAtStart()
{
#ifndef NDEBUG
    return true;
#else
    // In builds with NDEBUG, only this environment variable turns the check on at start.
    return qgetenv("BINORAMA_CHECK_JOB_STATES") == "1";
#endif
}

std::atomic<bool>& checking()
{
    static std::atomic<bool> on{onAtStart()};
    return on;
}

std::atomic<JobStateCheck::Table>& table()
{
    static std::atomic<JobStateCheck::Table> allows{nullptr};
    return allows;
}

QMutex& handlerLock()
{
    static QMutex lock;
    return lock;
}

// Under handlerLock().
JobStateCheck::Handler& handler()
{
    static JobStateCheck::Handler h;
    return h;
}

void logAndAbort(const QString& message)
{
    BLOG(3, "%@", message);
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace

bool JobStateCheck::isOn()
{
    return checking().load(std::memory_order_relaxed);
}

void JobStateCheck::turnOn(Handler onViolation)
{
    {
        QMutexLocker locker(&handlerLock());
        handler() = std::move(onViolation);
    }
    checking().store(true);
}

void JobStateCheck::turnOff()
{
    checking().store(false);
    QMutexLocker locker(&handlerLock());
    handler() = {};
}

void JobStateCheck::useTable(Table allows)
{
    table().store(allows);
}

void JobStateCheck::check(const QString& title, qint64 from, qint64 to)
{
    const Table allows = table().load();
    // Without a table, every change passes.
    if (!allows || allows(from, to)) return;
    const QString message = sformat(u"Job status change outside the state table: %@ %ld -> %ld", title, from, to);
    // The handler is copied under the lock and called outside it. A handler that calls turnOn or
    // turnOff then does not deadlock on handlerLock.
    Handler h;
    {
        QMutexLocker locker(&handlerLock());
        h = handler();
    }
    if (h)
        h(message);
    else
        logAndAbort(message);
}
