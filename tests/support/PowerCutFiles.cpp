#include "support/PowerCutFiles.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// In the folder, per file: "<key>.path" holds its path, "<key>.data" the
// content the disk last confirmed; no ".data" means no file survives. Made
// on first use: the program's recording begins before the initialisers of
// this file would have run.
std::string& recordFolder()
{
    static std::string folder;
    return folder;
}
std::mutex& recordingLock()
{
    static std::mutex lock;
    return lock;
}
sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs recordingVfs;

struct RecordingFile
{
    sqlite3_file base;
    sqlite3_file* real;
    std::string* path; // null for a file that is not recorded (temporary)
};

// The stem of a file's records in `in`.
std::string keyIn(const std::string& in, const std::string& path)
{
    std::ostringstream key;
    key << std::hex << std::hash<std::string>{}(path);
    return (fs::path(in) / key.str()).string();
}

std::string keyOf(const std::string& path)
{
    return keyIn(recordFolder(), path);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
}

// Under `recording`. The first time a file is met: what is on the disk of
// it then was there before this process wrote anything.
void noteFile(const std::string& path)
{
    if (recordFolder().empty()) return;
    const std::string key = keyOf(path);
    if (fs::exists(key + ".path")) return;
    std::error_code ec;
    if (fs::exists(path, ec)) writeAll(key + ".data", readAll(path));
    writeAll(key + ".path", path);
}

void noteSynced(const std::string& path)
{
    const std::lock_guard<std::mutex> locked(recordingLock());
    if (recordFolder().empty()) return;
    noteFile(path);
    writeAll(keyOf(path) + ".data", readAll(path));
}

void noteDeleted(const std::string& path)
{
    const std::lock_guard<std::mutex> locked(recordingLock());
    if (recordFolder().empty()) return;
    noteFile(path);
    std::error_code ec;
    fs::remove(keyOf(path) + ".data", ec);
}

RecordingFile* own(sqlite3_file* f)
{
    return reinterpret_cast<RecordingFile*>(f);
}
sqlite3_file* realOf(sqlite3_file* f)
{
    return own(f)->real;
}

int xClose(sqlite3_file* f)
{
    const int rc = realOf(f)->pMethods->xClose(realOf(f));
    delete own(f)->path;
    own(f)->path = nullptr;
    return rc;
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
    const int rc = realOf(f)->pMethods->xSync(realOf(f), flags);
    if (rc == SQLITE_OK && own(f)->path) noteSynced(*own(f)->path);
    return rc;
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

const sqlite3_io_methods recordingMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    RecordingFile* file = own(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->path = nullptr;
    if (name) {
        const std::lock_guard<std::mutex> locked(recordingLock());
        noteFile(name);
    }
    const int rc = realVfs->xOpen(realVfs, name, file->real, flags, outFlags);
    // A file the real layer could not open is not closed again.
    if (rc != SQLITE_OK || !file->real->pMethods) {
        file->base.pMethods = nullptr;
        return rc;
    }
    if (name) file->path = new std::string(name);
    file->base.pMethods = &recordingMethods;
    return rc;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    const int rc = realVfs->xDelete(realVfs, name, syncDir);
    if (rc == SQLITE_OK || rc == SQLITE_IOERR_DELETE_NOENT) noteDeleted(name);
    return rc;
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

namespace PowerCutFiles {

void record(const std::string& into)
{
    std::error_code ec;
    fs::create_directories(into, ec);
    {
        const std::lock_guard<std::mutex> locked(recordingLock());
        recordFolder() = into;
    }
    if (realVfs) {
        sqlite3_vfs_register(&recordingVfs, 1);
        return;
    }
    realVfs = sqlite3_vfs_find(nullptr);
    // Everything but the file operations is the real layer's own.
    std::memcpy(&recordingVfs, realVfs, sizeof(sqlite3_vfs));
    recordingVfs.szOsFile = int(sizeof(RecordingFile)) + realVfs->szOsFile;
    recordingVfs.zName = "power-cut-recording";
    recordingVfs.pNext = nullptr;
    recordingVfs.xOpen = xOpen;
    recordingVfs.xDelete = xDelete;
    recordingVfs.xAccess = xAccess;
    recordingVfs.xFullPathname = xFullPathname;
    sqlite3_vfs_register(&recordingVfs, 1);
}

void stopRecording()
{
    if (!realVfs) return;
    // Connections opened before keep the layer (it passes everything on):
    // they record nothing more.
    {
        const std::lock_guard<std::mutex> locked(recordingLock());
        recordFolder().clear();
    }
    sqlite3_vfs_unregister(&recordingVfs);
    sqlite3_vfs_register(realVfs, 1);
}

void copyWhatWouldBeLeft(const std::string& from, const std::string& path, const std::string& target)
{
    std::error_code ec;
    const std::string data = keyIn(from, path) + ".data";
    if (fs::exists(data, ec))
        writeAll(target, readAll(data));
    else
        fs::remove(target, ec);
}

int cutPower(const std::string& from)
{
    int changed = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        if (entry.path().extension() != ".path") continue;
        const std::string path = readAll(entry.path().string());
        // Gone by a rename or a removal of the program's own (a new store
        // put in place, a damaged one set aside): that is kept.
        if (!fs::exists(path, ec)) continue;
        fs::path data = entry.path();
        data.replace_extension(".data");
        if (fs::exists(data)) {
            writeAll(path, readAll(data.string()));
        } else {
            fs::remove(path, ec);
        }
        fs::remove(path + "-shm", ec);
        ++changed;
    }
    return changed;
}

} // namespace PowerCutFiles
