/*
 * Keeps the downloaded identifiers in one hash guarded by a mutex, filled from the store at
 * construction and written back by saveHistory(). Each record holds the identifier and the second
 * it was added. The store is read and written outside the lock: loading swaps in a finished hash,
 * and saving works on a copy.
 */
#include "queue/DownloadHistoryController.h"

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QMutexLocker>

DownloadHistoryController::DownloadHistoryController()
{
    loadHistory();
}

void DownloadHistoryController::loadHistory()
{
    // The store is read before the lock is taken, so callers are not blocked on the disk; the
    // whole hash is then replaced.
    QHash<QString, DownloadHistoryObject> loaded = db_.loadHistory();
    QMutexLocker locker(&lock_);
    dictDownloads_ = std::move(loaded);
}

// The caller must hold lock_. insert() replaces any record under the same id, so a repeated id
// gets the newer date.
void DownloadHistoryController::put(const QString& id, qint64 now)
{
    DownloadHistoryObject obj;
    obj.fid = id;
    obj.date = now;
    dictDownloads_.insert(id, obj);
}

void DownloadHistoryController::addRowObject(const QueuePtr& item)
{
    if (!item) return;
    const QString fid = item->fid();
    if (fid.isEmpty()) return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QString qid;
    // For a file part, its job's qid is recorded too, with the same timestamp.
    if (item->isFilepart()) {
        if (const QueuePtr root = item->queue()) qid = root->qid();
    }
    QMutexLocker locker(&lock_);
    put(fid, now);
    if (!qid.isEmpty()) put(qid, now);
}

bool DownloadHistoryController::containsFid(const QString& fid) const
{
    QMutexLocker locker(&lock_);
    return dictDownloads_.contains(fid);
}

bool DownloadHistoryController::containsQid(const QString& qid) const
{
    // Job and file identifiers share one hash, so this is the same lookup.
    return containsFid(qid);
}

bool DownloadHistoryController::saveHistory()
{
    if (!UserDefaults::standard().boolForKey(QStringLiteral("enableDownloadHistory"))) return false;
    // dictDownloads() copies the hash under the lock, so the write runs without holding it.
    return db_.saveHistory(dictDownloads());
}

void DownloadHistoryController::resetDownloadHistory()
{
    {
        QMutexLocker locker(&lock_);
        dictDownloads_.clear();
    }
    // A clear the store refused (it logged why) is made good by the next
    // save of the history, at quit at the latest, which replaces the table
    // with the emptied history.
    (void)db_.clearDatabase();
}

qsizetype DownloadHistoryController::count() const
{
    QMutexLocker locker(&lock_);
    return dictDownloads_.size();
}

QHash<QString, DownloadHistoryObject> DownloadHistoryController::dictDownloads() const
{
    QMutexLocker locker(&lock_);
    return dictDownloads_;
}
