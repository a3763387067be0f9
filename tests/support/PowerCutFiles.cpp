#include "support/PowerCutFiles.h"

#include "support/PowerCutFileLog.h"
#include "support/SqlitePassThrough.h"

#include <sqlite3.h>
#include <unistd.h>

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
SqlitePassThrough::Layer& recordingLayer()
{
    static SqlitePassThrough::Layer layer;
    return layer;
}

struct RecordingFile
{
    SqlitePassThrough::File file;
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

// Under recordingLock(). The first time a file is met: what is on the disk of
// it then was there before this process wrote anything.
void noteFile(const std::string& path)
{
    if (recordFolder().empty()) return;
    const std::string key = keyOf(path);
    std::error_code ec;
    if (fs::exists(key + ".path", ec)) return;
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

int xClose(sqlite3_file* f)
{
    sqlite3_file* real = SqlitePassThrough::realOf(f);
    const int rc = real->pMethods->xClose(real);
    delete own(f)->path;
    own(f)->path = nullptr;
    return rc;
}

int xSync(sqlite3_file* f, int flags)
{
    sqlite3_file* real = SqlitePassThrough::realOf(f);
    const int rc = real->pMethods->xSync(real, flags);
    if (rc == SQLITE_OK && own(f)->path) noteSynced(*own(f)->path);
    return rc;
}

// Made on first use, as the folder is.
const sqlite3_io_methods* recordingMethods()
{
    static const sqlite3_io_methods methods = SqlitePassThrough::methods(xSync, xClose);
    return &methods;
}

int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    own(f)->path = nullptr;
    if (name) {
        const std::lock_guard<std::mutex> locked(recordingLock());
        noteFile(name);
    }
    const int rc = SqlitePassThrough::openReal(vfs, name, f, flags, outFlags, recordingMethods());
    if (rc == SQLITE_OK && f->pMethods && name) own(f)->path = new std::string(name);
    return rc;
}

int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    sqlite3_vfs* real = SqlitePassThrough::realOf(vfs);
    const int rc = real->xDelete(real, name, syncDir);
    if (rc == SQLITE_OK || rc == SQLITE_IOERR_DELETE_NOENT) noteDeleted(name);
    return rc;
}

// How much of the file at `path` a power cut leaves, at the most: of a file
// the process created, or one another process made while it recorded (the
// tools it runs), what the process synced of it; none for a file that was
// there before (or whose birth the file system does not keep).
std::optional<off_t> lengthLeft(const PowerCutFileLog::Record& record, const std::string& path)
{
    const auto file = PowerCutFileLog::stateAt(path);
    if (!file) return std::nullopt;
    if (const auto created = record.created.find(file->inode); created != record.created.end())
        return created->second.value_or(0);
    if (record.began == 0 || file->inode.bornNanoseconds < record.began) return std::nullopt;
    const auto synced = record.synced.find(file->inode);
    return synced != record.synced.end() ? synced->second : 0;
}

// An inode is cut once: its other names then show the length it is left
// with.
int cutCreatedFiles(const std::string& from, const std::vector<std::string>& folders)
{
    const PowerCutFileLog::Record synced = PowerCutFileLog::read(from);
    int cut = 0;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec)) {
            const std::string path = entry.path().string();
            const std::optional<off_t> length = lengthLeft(synced, path);
            if (length && *length < off_t(entry.file_size(ec)) && ::truncate(path.c_str(), *length) == 0)
                ++cut;
        }
    }
    return cut;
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
    if (!recordingLayer().real)
        SqlitePassThrough::makeLayer(recordingLayer(), "power-cut-recording", int(sizeof(RecordingFile)),
                                     xOpen, xDelete);
    sqlite3_vfs_register(&recordingLayer().vfs, 1);
}

void stopRecording()
{
    if (!recordingLayer().real) return;
    // Connections opened before keep the layer (it passes everything on):
    // they record nothing more.
    {
        const std::lock_guard<std::mutex> locked(recordingLock());
        recordFolder().clear();
    }
    sqlite3_vfs_unregister(&recordingLayer().vfs);
    sqlite3_vfs_register(recordingLayer().real, 1);
}

void copyWhatWouldBeLeft(const std::string& from, const std::string& path, const std::string& target)
{
    std::error_code ec;
    const std::string key = keyIn(from, path);
    const std::optional<off_t> length =
        fs::exists(key + ".path", ec) ? std::nullopt : lengthLeft(PowerCutFileLog::read(from), path);
    if (fs::exists(key + ".data", ec))
        writeAll(target, readAll(key + ".data"));
    else if (length)
        writeAll(target, readAll(path).substr(0, size_t(*length)));
    else
        fs::remove(target, ec);
}

int cutPower(const std::string& from, const std::vector<std::string>& fileFolders)
{
    // Before the stores are put back as new files, which may get the number
    // of a file the program made and removed (and, where the file system
    // keeps no birth times, pass for it).
    int changed = cutCreatedFiles(from, fileFolders);
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        if (entry.path().extension() != ".path") continue;
        const std::string path = readAll(entry.path().string());
        // Gone by a rename or a removal of the program's own (a new store
        // put in place, a damaged one set aside): that is kept.
        if (!fs::exists(path, ec)) continue;
        fs::path data = entry.path();
        data.replace_extension(".data");
        if (fs::exists(data, ec)) {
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
