#include "queue/NZBFileDeletions.h"

#include "core/FileUtils.h"

#include <QMutexLocker>

void NZBFileDeletions::add(const Entry& entry)
{
    QMutexLocker locker(&lock_);
    if (!entries_.contains(entry)) entries_.append(entry);
}

QList<NZBFileDeletions::Entry> NZBFileDeletions::entries() const
{
    QMutexLocker locker(&lock_);
    return entries_;
}

void NZBFileDeletions::remove(const Entry& entry)
{
    QMutexLocker locker(&lock_);
    entries_.removeAll(entry);
}

void NZBFileDeletions::deleteFiles(const QList<Entry>& files)
{
    for (const Entry& file : files) {
        if (FileUtils::deleteNZBFile(file.path, file.forced)) remove(file);
    }
}
