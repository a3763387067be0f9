#pragma once

// While an instance lives, every SQLite connection opened in this process
// goes through a file layer that counts the syncs (the waits for the disk)
// asked of each kind of file, and passes everything on to the default layer
// unchanged. One instance at a time.
class SyncCountingVfs
{
public:
    enum Kind { MainDatabase, WriteAheadLog, Journal, Other, KindCount };

    SyncCountingVfs();
    ~SyncCountingVfs();
    SyncCountingVfs(const SyncCountingVfs&) = delete;
    SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

    int syncs(Kind kind) const;
    int totalSyncs() const;
    void reset();
};
