/*
 * Installs a pass-through VFS as the process default for the object's lifetime and counts each
 * xSync by the kind of file it was opened as. The counters, hook and layer are file-level statics,
 * so each instance shares them. xOpen tags each file with its kind and leaves the rest to
 * openReal().
 */
#include "support/SyncCountingVfs.h"

#include "support/SqlitePassThrough.h"

#include <sqlite3.h>

#include <atomic>

namespace {

std::atomic<int> counts[SyncCountingVfs::KindCount];
SyncCountingVfs::SyncHook syncHook; // set while no connection of the layer exists
SqlitePassThrough::Layer countingLayer;

struct CountingFile
{
    SqlitePassThrough::File file;
    SyncCountingVfs::Kind kind;
};

int xSync(sqlite3_file* f, int flags)
{
    const SyncCountingVfs::Kind kind = reinterpret_cast<CountingFile*>(f)->kind;
    // Counted before the real sync runs, so a sync that fails is counted too, and the hook can
    // delay it.
    ++counts[kind];
    if (syncHook) syncHook(kind);
    sqlite3_file* real = SqlitePassThrough::realOf(f);
    return real->pMethods->xSync(real, flags);
}

const sqlite3_io_methods countingMethods = SqlitePassThrough::methods(xSync);

SyncCountingVfs::Kind kindOf(int flags)
{
    // Checked in this order; a file opened with none of these three flags counts as Other.
    if (flags & SQLITE_OPEN_MAIN_DB) return SyncCountingVfs::MainDatabase;
    if (flags & SQLITE_OPEN_WAL) return SyncCountingVfs::WriteAheadLog;
    if (flags & SQLITE_OPEN_MAIN_JOURNAL) return SyncCountingVfs::Journal;
    return SyncCountingVfs::Other;
}

int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    reinterpret_cast<CountingFile*>(f)->kind = kindOf(flags);
    return SqlitePassThrough::openReal(vfs, name, f, flags, outFlags, &countingMethods);
}

} // namespace

SyncCountingVfs::SyncCountingVfs(SyncHook hook)
{
    syncHook = std::move(hook);
    SqlitePassThrough::makeLayer(countingLayer, "sync-counting", int(sizeof(CountingFile)), xOpen);
    // Zeroes the counts an earlier instance left in the statics.
    reset();
    sqlite3_vfs_register(&countingLayer.vfs, 1);
}

SyncCountingVfs::~SyncCountingVfs()
{
    sqlite3_vfs_unregister(&countingLayer.vfs);
    // Registering the real VFS again with makeDflt 1 makes it the default once more.
    sqlite3_vfs_register(countingLayer.real, 1);
    syncHook = nullptr;
}

int SyncCountingVfs::syncs(Kind kind) const
{
    return counts[kind].load();
}

int SyncCountingVfs::totalSyncs() const
{
    int total = 0;
    for (const std::atomic<int>& c : counts)
        total += c.load();
    return total;
}

void SyncCountingVfs::reset()
{
    for (std::atomic<int>& c : counts)
        c.store(0);
}
