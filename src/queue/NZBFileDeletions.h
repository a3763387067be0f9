#pragma once

#include <QList>
#include <QMutex>
#include <QString>

// The NZB files an import is to delete (the watch folder's always, others
// when the setting "enableDeleteNZB" is on) that wait for the save state:
// a file goes only once a save that holds the jobs it became has been
// stored, so that a kill in between finds it still in place and the next
// start imports it again, and never finds it gone with its jobs unsaved.
//
// A file is added before its job's import is marked ended, under the
// queue's lock; a save takes the list with its snapshot of the queue
// (SaveStateSnapshot), under that lock, deletes the files whose jobs the
// stored snapshot holds or that left the queue once the save is on the
// disk, and forgets each once it is gone. In a run that keeps its saved
// queue unread, where no save is stored, the files of the jobs no longer
// kept (ended, or gone from the queue) go with any save. A job
// stored with its file still waiting keeps the file's path in the save
// state, so that the next start deletes it (SaveRestoreController).
//
// Any thread.
class NZBFileDeletions
{
public:
    struct Entry
    {
        QString qid;  // the job the file was imported as
        QString path; // the NZB file
        bool forced = false; // to the Trash whatever the settings
        bool operator==(const Entry&) const = default;
    };

    void add(const Entry& entry);
    QList<Entry> entries() const;
    // `entry` was deleted (or nothing is left to delete).
    void remove(const Entry& entry);
    // Deletes each of `files` by the deletion rule (FileUtils::deleteNZBFile)
    // and forgets those that went; one that could not go (the Trash failed)
    // stays, to be tried again.
    void deleteFiles(const QList<Entry>& files);

private:
    mutable QMutex lock_;
    QList<Entry> entries_;
};
