/*
 * Implements the Segment record. Scalars live in atomics, and every other field is read and
 * written under lock_. The fields few articles need sit in an Extras block that is allocated on
 * first use and freed when all of them are empty again. Server identifiers are turned into
 * ServerIDRegistry numbers before lock_ is taken, so the registry's own lock is never taken while
 * lock_ is held.
 */
#include "queue/model/Segment.h"

#include "queue/model/ServerIDRegistry.h"

bool Segment::replaceStatus(qint64 expected, qint64 desired)
{
    // The status is stored in 32 bits, so `expected` is narrowed before the compare. If two
    // connections both try Downloading to Downloaded, only the first swap succeeds and the second
    // gets false.
    qint32 current = qint32(expected);
    return status_.compare_exchange_strong(current, qint32(desired));
}

void Segment::addDownloadedBytes(double count)
{
    // On failure compare_exchange_weak reloads `current`, so the loop retries with the latest
    // total until no other thread added in between. A spurious failure only costs one more pass.
    double current = downloadedBytes_.load();
    while (!downloadedBytes_.compare_exchange_weak(current, current + count)) {
    }
}

QString Segment::mid() const
{
    QMutexLocker locker(&lock_);
    return QString::fromUtf8(mid_.view());
}

QByteArray Segment::midBytes() const
{
    QMutexLocker locker(&lock_);
    return mid_.toByteArray();
}

void Segment::setMid(const QString& mid)
{
    // The UTF-8 bytes are kept in a local so the view passed on stays valid for the whole call.
    const QByteArray utf8 = mid.toUtf8();
    setMid(QByteArrayView(utf8));
}

void Segment::setMid(QByteArrayView mid)
{
    // The compact copy is built before locking, so its allocation happens outside the lock.
    CompactBytes value(mid);
    QMutexLocker locker(&lock_);
    mid_ = std::move(value);
}

template <typename Field> void Segment::setExtra(Field Extras::*field, const Field& value)
{
    // Only a null value skips allocation. An empty but non-null QString still creates Extras and
    // keeps it, because isEmpty checks isNull.
    if (!extras_) {
        if (value.isNull()) return;
        extras_ = std::make_unique<Extras>();
    }
    (*extras_).*field = value;
    // Clearing the last set field frees the block. For example, setFiledata with an empty array
    // after decoding drops Extras when no fid, filename or failures remain.
    if (extras_->isEmpty()) extras_.reset();
}

int Segment::fetchFailures(int serverToken) const
{
    QMutexLocker locker(&lock_);
    if (!extras_) return 0;
    for (const QPair<int, int>& entry : std::as_const(extras_->fetchFailures))
        if (entry.first == serverToken) return entry.second;
    return 0;
}

int Segment::addFetchFailure(int serverToken)
{
    QMutexLocker locker(&lock_);
    if (!extras_) extras_ = std::make_unique<Extras>();
    for (QPair<int, int>& entry : extras_->fetchFailures)
        if (entry.first == serverToken) return ++entry.second;
    // A server's first failure adds an entry with count 1; if server 3 then fails again, its entry
    // becomes {3, 2}.
    extras_->fetchFailures.append({serverToken, 1});
    return 1;
}

QByteArray Segment::filedata() const
{
    QMutexLocker locker(&lock_);
    return extras_ ? extras_->filedata : QByteArray();
}

void Segment::setFiledata(const QByteArray& filedata)
{
    // An empty body is stored as none.
    const QByteArray value = filedata.isEmpty() ? QByteArray() : filedata;
    QMutexLocker locker(&lock_);
    setExtra(&Extras::filedata, value);
}

QString Segment::fid() const
{
    QMutexLocker locker(&lock_);
    return extras_ ? extras_->fid : QString();
}

void Segment::setFid(const QString& fid)
{
    QMutexLocker locker(&lock_);
    setExtra(&Extras::fid, fid);
}

QString Segment::filename() const
{
    QMutexLocker locker(&lock_);
    return extras_ ? extras_->filename : QString();
}

void Segment::setFilename(const QString& filename)
{
    QMutexLocker locker(&lock_);
    setExtra(&Extras::filename, filename);
}

QStringList Segment::usedServerIDs() const
{
    QMutexLocker locker(&lock_);
    return usedServerIDs_.serverIDs();
}

void Segment::setUsedServerIDs(const QStringList& serverIDs)
{
    // Tokens are resolved outside lock_ because tokenFor may take the registry's write lock.
    ServerIDSet set;
    for (const QString& id : serverIDs)
        set.insert(ServerIDRegistry::tokenFor(id));
    QMutexLocker locker(&lock_);
    usedServerIDs_ = std::move(set);
}

void Segment::addUsedServerID(const QString& serverID)
{
    const int token = ServerIDRegistry::tokenFor(serverID);
    QMutexLocker locker(&lock_);
    usedServerIDs_.insert(token);
}

bool Segment::hasUsedServerID(const QString& serverID) const
{
    // An identifier never registered gives -1, which ServerIDSet::contains reports as absent, and
    // no token is created for it.
    return hasUsedServerToken(ServerIDRegistry::findToken(serverID));
}

bool Segment::hasUsedServerToken(int token) const
{
    QMutexLocker locker(&lock_);
    return usedServerIDs_.contains(token);
}

void Segment::removeAllUsedServerIDs()
{
    QMutexLocker locker(&lock_);
    usedServerIDs_.clear();
}
