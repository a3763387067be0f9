#pragma once

#include <QString>

// Keeps one idle connection open, for the whole run, to each store file
// that is written through a write-ahead log, although every operation of a
// store opens and closes its own.
//
// The log's index lives in shared memory beside the file ("-shm") only while
// some connection has the file open. Were it dropped between two operations,
// every open would read the whole log again to rebuild it, and forget which
// of the log's frames a checkpoint had already copied into the file: the log
// would then never be used again from its start, and grow with every write.
class DBLogKeeper
{
public:
    // Opens the connection for the file at `path` unless one is open.
    // Any thread.
    static void hold(const QString& path);
    // Closes it: before the file is moved aside or removed, and before the
    // last close of a run, which folds the log back and removes it.
    static void release(const QString& path);
};
