#pragma once

#include <QString>

#include <functional>

// While an instance lives, every sync of a folder (fsync() of a folder's
// descriptor) in this process is shown to the hook first, on the syncing
// thread, with the folder's path as the system resolves it: a test sees
// what was on the disk, by name, at each moment a move promised it, and can
// make a sync fail. The test program that uses it defines fsync() itself
// (the libraries of the process call that one), which passes every call on
// to the system's unchanged but for the failures the hook asks for. One
// instance at a time.
class FolderSyncWatch
{
public:
    // 0: the sync goes to the system; an errno: it fails with that, and
    // nothing is synced.
    using Hook = std::function<int(const QString& folder)>;

    explicit FolderSyncWatch(Hook hook);
    ~FolderSyncWatch();
    FolderSyncWatch(const FolderSyncWatch&) = delete;
    FolderSyncWatch& operator=(const FolderSyncWatch&) = delete;
};
