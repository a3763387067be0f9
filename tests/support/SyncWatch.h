#pragma once

#include <QString>

#include <functional>

// While an instance lives, every sync in this process is shown to a hook
// first, on the syncing thread, with the path as the system resolves it:
// each sync of a folder (fsync() of a folder's descriptor) to `folders`,
// each of a regular file (fsync() or fdatasync()) to `files`. A test sees
// what was on the disk, by name, at each moment a step promised it, and can
// make a sync fail. The test program that uses it defines fsync() and
// fdatasync() itself (the libraries of the process call those), which pass
// every call on to the system's unchanged but for the failures a hook asks
// for. One instance at a time.
class SyncWatch
{
public:
    // 0: the sync goes to the system; an errno: it fails with that, and
    // nothing is synced.
    using Hook = std::function<int(const QString& path)>;

    explicit SyncWatch(Hook folders, Hook files = {});
    ~SyncWatch();
    SyncWatch(const SyncWatch&) = delete;
    SyncWatch& operator=(const SyncWatch&) = delete;
};
