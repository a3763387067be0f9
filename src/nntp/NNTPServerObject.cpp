/*
 * Turns one news server's settings into endpoints and connection slots. The constructor gives each
 * new record fresh random ids and the defaults of a new entry. `copy()` builds on that
 * constructor: it keeps the new `connectionID` and overwrites the rest from the source, which it
 * reads under the source's lock. `endpoint()` reads its fields under the same lock, so a
 * connection never gets a half-edited address or login. `takeSlot()` claims a slot with one atomic
 * step and no lock.
 */
#include "nntp/NNTPServerObject.h"

#include "platform/StringFormat.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {

double secondsSince1970()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

quint32 randomBelow(quint32 n)
{
    return QRandomGenerator::global()->bounded(n);
}

} // namespace

NNTPServerObject::NNTPServerObject()
{
    connectionID_.store(makeConnectionID());
    serverID_ = makeServerID();
    alias_ = QStringLiteral("NewsServer #1");
    address_ = placeholderAddress();
    color_ = QColor(Qt::green);
    upServerID_ = makeUpServerID();
}

// The time in seconds times a draw from 0..9999, plus another such draw, printed with no decimals.
// At 1000000000 seconds, draws 3 and 7 give "3000000007". A first draw of 0 leaves only the second
// draw, an id of at most four digits.
QString NNTPServerObject::makeServerID()
{
    return sformat(u"%.0f", secondsSince1970() * randomBelow(10000) + randomBelow(10000));
}

// Built like the server id, but both draws are from 0..999, so the id is shorter.
QString NNTPServerObject::makeUpServerID()
{
    return sformat(u"%.0f", secondsSince1970() * randomBelow(1000) + randomBelow(1000));
}

// Built like the server id, but the sum is cut to an integer instead of being printed.
qint64 NNTPServerObject::makeConnectionID()
{
    return qint64(secondsSince1970() * randomBelow(10000) + randomBelow(10000));
}

NNTPServerObjectPtr NNTPServerObject::copy() const
{
    // `create()` runs the constructor, so the copy already holds a new `connectionID`. Everything
    // else it needs is overwritten below.
    auto c = create();
    QMutexLocker locker(&lock_);
    c->serverID_ = serverID_;
    c->alias_ = alias_;
    c->username_ = username_;
    c->password_ = password_;
    c->address_ = address_;
    c->maxConnections_.store(maxConnections_.load());
    c->port_.store(port_.load());
    c->ssl_.store(ssl_.load());
    c->isInUse_.store(isInUse_.load());
    c->isbackupServerOnly_.store(isbackupServerOnly_.load());
    c->enabled_.store(enabled_.load());
    c->upEnabled_.store(upEnabled_.load());
    c->requiresLogin_.store(requiresLogin_.load());
    c->row_.store(row_.load());
    c->color_ = color_;
    c->showStats_.store(showStats_.load());
    c->upServerID_ = upServerID_;
    c->uploadIsDownloadServer_.store(uploadIsDownloadServer_.load());
    c->upSSL_.store(upSSL_.load());
    c->upPort_.store(upPort_.load());
    c->upRequiresLogin_.store(upRequiresLogin_.load());
    c->upUsername_ = upUsername_;
    c->upPassword_ = upPassword_;
    c->upAddress_ = upAddress_;
    return c;
}

NNTPEndpoint NNTPServerObject::endpoint(bool upload) const
{
    NNTPEndpoint e;
    // All three branches copy strings under the record's lock, so an endpoint never mixes values
    // from before and after an edit.
    QMutexLocker locker(&lock_);
    if (!upload) {
        e.serverID = serverID_;
        e.address = address_;
        e.port = port_.load();
        e.ssl = ssl_.load();
        e.requiresLogin = requiresLogin_.load();
        e.username = username_;
        e.password = password_;
    } else if (uploadIsDownloadServer_.load()) {
        e.serverID = upServerID_;
        e.address = address_;
        e.port = uploadPortForDownloadPort(port_.load());
        e.ssl = uploadSSLForDownloadEndpoint(port_.load(), ssl_.load());
        e.requiresLogin = requiresLogin_.load();
        e.username = username_;
        e.password = password_;
    } else {
        e.serverID = upServerID_;
        e.address = upAddress_;
        e.port = upPort_.load();
        e.ssl = upSSL_.load();
        e.requiresLogin = upRequiresLogin_.load();
        e.username = upUsername_;
        e.password = upPassword_;
    }
    return e;
}

bool NNTPServerObject::takeSlot()
{
    bool expected = false;
    // Succeeds only when the flag goes from false to true in one step. A slot already in use stays
    // untouched and the call reports false.
    return isInUse_.compare_exchange_strong(expected, true);
}
