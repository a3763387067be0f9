#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Brings what a step of a job made (the files a repair rewrote, an
// extraction wrote, a join put together) to the disk with the folders that
// name them. The tools that write those files never sync them, and the
// system keeps their data in memory for half a minute, while the deletion of
// what they were made from (archives, PAR2 files, a repair's backups, the
// pieces of a join) reaches the disk within seconds: a power cut in between
// leaves the files empty and their sources gone. So a step counts as done
// only once this has answered for its files, and nothing it was made from
// goes before.
//
// The one piece every step uses, so that each treats a failure alike: the
// step has not made its files, and the job waits for its disk.
//
// Never on the main thread: a sync of gigabytes takes seconds. Each call
// counts in underWay() while it runs; the closing waits for those before
// the queue is saved, as it waits for the syncs of the written files.
class MadeFilesSync
{
public:
    struct Failure
    {
        QString path;
        int err = 0;
        // "<name> could not be brought to the disk (<the system's words>)".
        QString describe() const;
    };

    // Syncs the data of each regular file among `paths` and below each
    // folder among them, then the entries of each folder among or below
    // them and of the folder holding each path. Links and other special
    // files are left alone; a file system that cannot sync a folder fails
    // nothing. Answers the first failure (the rest is still synced).
    static std::optional<Failure> sync(const QStringList& paths);

    // The calls of sync() running now, on any thread.
    static qint64 underWay();
};
