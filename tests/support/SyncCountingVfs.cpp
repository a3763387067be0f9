#include "support/SyncCountingVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> counts[SyncCountingVfs::KindCount];
SyncCountingVfs::SyncHook syncHook; // set while no connection of the layer exists
sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs countingVfs;

struct CountingFile
{
    sqlite3_file base;
    sqlite3_file* real;
    SyncCountingVfs::Kind kind;
};

sqlite3_file* realOf(sqlite3_file* f)
{
    return reinterpret_cast<CountingFile*>(f)->real;
}

int xClose(sqlite3_file* f)
{
    return realOf(f)->pMethods->xClose(realOf(f));
}
int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buf, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xWrite(realOf(f), buf, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int xSync(sqlite3_file* f, int flags)
{
    const SyncCountingVfs::Kind kind = reinterpret_cast<CountingFile*>(f)->kind;
    ++counts[kind];
    if (syncHook) syncHook(kind);
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int xLock(sqlite3_file* f, int level)
{
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int xUnlock(sqlite3_file* f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int xSectorSize(sqlite3_file* f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int xDeviceCharacteristics(sqlite3_file* f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

const sqlite3_io_methods countingMethods = {
    3,        xClose,       xRead,       xWrite,      xTruncate,   xSync,      xFileSize,
    xLock,    xUnlock,      xCheckReservedLock,       xFileControl, xSectorSize, xDeviceCharacteristics,
    xShmMap,  xShmLock,     xShmBarrier, xShmUnmap,   xFetch,      xUnfetch,
};

SyncCountingVfs::Kind kindOf(int flags)
{
    if (flags & SQLITE_OPEN_MAIN_DB) return SyncCountingVfs::MainDatabase;
    if (flags & SQLITE_OPEN_WAL) return SyncCountingVfs::WriteAheadLog;
    if (flags & SQLITE_OPEN_MAIN_JOURNAL) return SyncCountingVfs::Journal;
    return SyncCountingVfs::Other;
}

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<CountingFile*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->kind = kindOf(flags);
    const int rc = realVfs->xOpen(realVfs, name, file->real, flags, outFlags);
    // A file the real layer could not open is not closed again.
    file->base.pMethods = rc == SQLITE_OK && file->real->pMethods ? &countingMethods : nullptr;
    return rc;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return realVfs->xDelete(realVfs, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return realVfs->xAccess(realVfs, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return realVfs->xFullPathname(realVfs, name, size, out);
}

} // namespace

SyncCountingVfs::SyncCountingVfs(SyncHook hook)
{
    syncHook = std::move(hook);
    realVfs = sqlite3_vfs_find(nullptr);
    // Everything but the file operations is the real layer's own.
    std::memcpy(&countingVfs, realVfs, sizeof(sqlite3_vfs));
    countingVfs.szOsFile = int(sizeof(CountingFile)) + realVfs->szOsFile;
    countingVfs.zName = "sync-counting";
    countingVfs.pNext = nullptr;
    countingVfs.xOpen = xOpen;
    countingVfs.xDelete = xDelete;
    countingVfs.xAccess = xAccess;
    countingVfs.xFullPathname = xFullPathname;
    reset();
    sqlite3_vfs_register(&countingVfs, 1);
}

SyncCountingVfs::~SyncCountingVfs()
{
    sqlite3_vfs_unregister(&countingVfs);
    sqlite3_vfs_register(realVfs, 1);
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
