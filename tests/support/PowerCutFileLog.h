#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// For a power cut (PowerCutFiles): of every regular file a process creates
// itself, and of every other it syncs, how long it was at each sync that
// confirmed it; and when the recording began, so that the files other
// processes made since (the tools the program runs, which the recording
// does not follow) are known by their birth. The writing side
// runs inside the program, in the preload library's stand-ins for the
// system's calls, which may run in a signal handler, between a fork and an
// exec, or before the C++ runtime is set up: it never allocates, and of the
// C library it calls only the thin calls into the kernel that the library
// does not stand in for. Each event is one short line appended to a file of the
// recording folder as it comes, so a kill at any moment loses none that
// was answered.
namespace PowerCutFileLog {

// A file, whatever its names. The system gives the number of a removed file
// to the next it makes, often at once; the moment each was made (0 where
// the file system keeps none) tells them apart.
struct Inode
{
    dev_t device = 0;
    ino_t number = 0;
    std::uint64_t bornNanoseconds = 0;
    auto operator<=>(const Inode&) const = default;
};

// A regular file, and its length then.
struct FileState
{
    Inode inode;
    off_t size = 0;
};

// Appends to the record in `folder` (which is there) from now on, beginning
// with the time it begins. Nothing is recorded before, nor when the record
// cannot be opened.
void record(const char* folder);
bool recording();

// The regular file behind `fd`; none for anything else (errno is kept).
std::optional<FileState> stateOf(int fd);
// The regular file at `path` (not a link to one).
std::optional<FileState> stateAt(const std::string& path);

// A file the process has just created (or emptied).
void noteCreated(const FileState& file);
// The system confirmed `file` as long as this, taken before its sync began.
void noteSynced(const FileState& file);
// Closed at this length: unless it is opened again, what a later sync of the
// whole file system confirms of it.
void noteClosed(const FileState& file);
// After sync(): every file closed before is confirmed as it was closed;
// each one open, as long as it is now.
void noteSyncedAll();
// After syncfs(fd): the same for the files of the file system of `fd`.
void noteSyncedFileSystemOf(int fd);

// What the record in `folder` says, once the writing process has ended.
struct Record
{
    // Of every regular file the process created, the length its last sync
    // confirmed; none when it was never synced.
    std::map<Inode, std::optional<off_t>> created;
    // The same of the other files it synced.
    std::map<Inode, off_t> synced;
    // When the last recording began, in nanoseconds of the coarse wall clock
    // (the clock of the file systems' birth times); 0 when the record does
    // not say.
    std::uint64_t began = 0;
};
Record read(const std::string& folder);

} // namespace PowerCutFileLog
