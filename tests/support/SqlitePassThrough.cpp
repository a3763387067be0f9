/*
 * Supplies the forwarding pieces of a SQLite VFS shim: each function in the anonymous namespace
 * finds the real file or VFS behind the layer's own through realOf() and calls the same method
 * there unchanged. makeLayer() copies the default VFS and swaps in the open, delete, access and
 * full-path entries. openReal() places the real file inside the record SQLite allocates for the
 * layer's file, and methods() builds the forwarding table around a caller's sync and optional
 * close. A layer's own open must go through openReal() so that realOf() finds a real file.
 */
#include "support/SqlitePassThrough.h"

#include <cstring>

namespace SqlitePassThrough {

namespace {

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

int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    return realOf(vfs)->xDelete(realOf(vfs), name, syncDir);
}
int xAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return realOf(vfs)->xAccess(realOf(vfs), name, flags, out);
}
int xFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return realOf(vfs)->xFullPathname(realOf(vfs), name, size, out);
}

} // namespace

void makeLayer(Layer& layer, const char* name, int recordBytes, OpenFunction open, RemoveFunction remove)
{
    // sqlite3_vfs_find with a null name answers the current default VFS, so the layer wraps
    // whichever VFS is default at this call.
    layer.real = sqlite3_vfs_find(nullptr);
    // Everything but the file operations is the real layer's own.
    std::memcpy(&layer.vfs, layer.real, sizeof(sqlite3_vfs));
    // SQLite allocates szOsFile bytes for each open file; the sum leaves room for the layer's
    // record and, right behind it, the real VFS's own.
    layer.vfs.szOsFile = recordBytes + layer.real->szOsFile;
    layer.vfs.zName = name;
    // Cleared so the copy does not carry the real VFS's registration link.
    layer.vfs.pNext = nullptr;
    layer.vfs.xOpen = open;
    layer.vfs.xDelete = remove ? remove : xDelete;
    layer.vfs.xAccess = xAccess;
    layer.vfs.xFullPathname = xFullPathname;
}

int openReal(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags,
             const sqlite3_io_methods* methods)
{
    sqlite3_vfs* real = realOf(vfs);
    File* file = reinterpret_cast<File*>(f);
    // The real record starts recordBytes past f, because szOsFile is recordBytes plus the real
    // size: with recordBytes 24, file->real is f + 24.
    file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + (vfs->szOsFile - real->szOsFile));
    const int rc = real->xOpen(real, name, file->real, flags, outFlags);
    // A null pMethods tells SQLite not to call xClose, so the layer's methods are set only when
    // the real open succeeded and set methods of its own.
    file->base.pMethods = rc == SQLITE_OK && file->real->pMethods ? methods : nullptr;
    return rc;
}

sqlite3_io_methods methods(int (*sync)(sqlite3_file*, int), int (*close)(sqlite3_file*))
{
    // Version 3 makes SQLite use the shared-memory and memory-map entries; the order follows the
    // fields of sqlite3_io_methods.
    return {
        3,       close ? close : xClose, xRead,       xWrite,    xTruncate,
        sync,    xFileSize,              xLock,       xUnlock,   xCheckReservedLock,
        xFileControl, xSectorSize,       xDeviceCharacteristics, xShmMap,   xShmLock,
        xShmBarrier,  xShmUnmap,         xFetch,      xUnfetch,
    };
}

} // namespace SqlitePassThrough
