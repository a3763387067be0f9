#pragma once

#include <functional>

// While an instance lives, every SQLite connection opened in this process
// goes through a file layer that counts the syncs (the waits for the disk)
// asked of each kind of file, and passes everything on to the default layer
// unchanged. One instance at a time.
class SyncCountingVfs
{
public:
    enum Kind { MainDatabase, WriteAheadLog, Journal, Other, KindCount };

    // Called on the syncing thread before each sync is passed on: a test
    // makes a sync as slow as a busy disk's by waiting in it.
    using SyncHook = std::function<void(Kind kind)>;

    explicit SyncCountingVfs(SyncHook hook = {});
    ~SyncCountingVfs();
    SyncCountingVfs(const SyncCountingVfs&) = delete;
    SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

    int syncs(Kind kind) const;
    int totalSyncs() const;
    void reset();
};
