// Loaded into the built program (LD_PRELOAD) by the tests that cut its
// power: with BINORAMA_TEST_POWER_CUT_RECORD naming a folder, every SQLite
// file the program writes is recorded there as the disk confirms it, and of
// every other file it creates, how much of it each sync confirmed (see
// PowerCutFiles). Without the variable it does nothing but pass the calls
// below on.
//
// The program, Qt and SQLite create files with open(), open64() and
// openat() (O_CREAT or O_TMPFILE), and the joining of split files with
// mkstemp(); creat() and the rest stand in for the same calls of any other
// library. A file made by the C library's own calls, which go straight to
// its internals (fopen(), std::ofstream), is not known. The fortified
// __open_2() and its kin are left alone: they refuse O_CREAT and O_TMPFILE,
// so they never create a file.

#include "support/PowerCutFileLog.h"
#include "support/PowerCutFiles.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <optional>

namespace {

[[gnu::constructor]] void recordWhenAsked()
{
    const char* folder = std::getenv("BINORAMA_TEST_POWER_CUT_RECORD");
    if (folder && *folder) {
        PowerCutFiles::record(folder);
        PowerCutFileLog::record(folder);
    }
    // The program alone records: the tools it runs (par2, 7zz, the desktop's
    // registration tools) would load this library too, and in a sanitized
    // build the sanitizer's runtime with it.
    ::unsetenv("BINORAMA_TEST_POWER_CUT_RECORD");
    ::unsetenv("LD_PRELOAD");
}

// Set while this thread looks up the system's functions or records: the
// calls made meanwhile go straight on. (Of the initial-exec kind: the
// lookup of a thread variable of a library may otherwise allocate.)
[[gnu::tls_model("initial-exec")]] thread_local bool busy = false;

class Busy
{
public:
    Busy() : was_(busy) { busy = true; }
    ~Busy() { busy = was_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool was_;
};

// The system's `name`, looked up on first use. Null while it is being looked
// up (dlsym may allocate, and an allocator may open a file): the caller then
// asks the kernel itself.
template <typename Function> Function next(std::atomic<Function>& found, const char* name)
{
    Function function = found.load(std::memory_order_acquire);
    if (function || busy) return function;
    {
        const Busy looking;
        function = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
    }
    found.store(function, std::memory_order_release);
    return function;
}

bool mayRecord()
{
    return !busy && PowerCutFileLog::recording();
}

// The regular file behind `fd`, when the program's calls are recorded.
std::optional<PowerCutFileLog::FileState> watched(int fd)
{
    if (!mayRecord()) return std::nullopt;
    const Busy recording;
    return PowerCutFileLog::stateOf(fd);
}

void note(void (*event)(const PowerCutFileLog::FileState&), const PowerCutFileLog::FileState& file)
{
    const Busy recording;
    event(file);
}

bool needsMode(int flags)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

// A file opened with O_CREAT was there already unless the open made it
// exclusively or it is empty now; an empty one loses nothing by being taken
// for new.
int noteIfCreated(int fd, int flags)
{
    if (fd < 0 || !needsMode(flags)) return fd;
    const auto file = watched(fd);
    const bool made = (flags & O_EXCL) || (flags & O_TMPFILE) == O_TMPFILE;
    if (file && (made || file->size == 0)) note(PowerCutFileLog::noteCreated, *file);
    return fd;
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);
using Creat = int (*)(const char*, mode_t);
using MakeTemporaryWith = int (*)(char*, int);
using WithDescriptor = int (*)(int);
using Sync = void (*)();

int openFileAt(std::atomic<OpenAt>& found, const char* name, int folder, const char* path, int flags,
               mode_t mode)
{
    const OpenAt system = next(found, name);
    const int fd =
        system ? system(folder, path, flags, mode) : int(::syscall(SYS_openat, folder, path, flags, mode));
    return noteIfCreated(fd, flags);
}

int openFile(std::atomic<Open>& found, const char* name, const char* path, int flags, mode_t mode)
{
    const Open system = next(found, name);
    const int fd =
        system ? system(path, flags, mode) : int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
    return noteIfCreated(fd, flags);
}

int createFile(std::atomic<Creat>& found, const char* name, const char* path, mode_t mode)
{
    const int flags = O_CREAT | O_WRONLY | O_TRUNC;
    const Creat system = next(found, name);
    const int fd = system ? system(path, mode) : int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
    return noteIfCreated(fd, flags);
}

// Never needed while the lookup runs: nothing below dlsym makes a temporary
// file.
int makeTemporary(std::atomic<MakeTemporaryWith>& found, const char* name, char* pattern, int flags)
{
    const MakeTemporaryWith system = next(found, name);
    if (!system) {
        errno = ENOSYS;
        return -1;
    }
    return noteIfCreated(system(pattern, flags), O_CREAT | O_EXCL);
}

int withDescriptor(std::atomic<WithDescriptor>& found, const char* name, long number, int fd)
{
    const WithDescriptor system = next(found, name);
    return system ? system(fd) : int(::syscall(number, fd));
}

// fsync() or fdatasync(): both bring the file's length to the disk.
int syncFile(std::atomic<WithDescriptor>& found, const char* name, long number, int fd)
{
    // Taken before: what is written during the sync may miss it.
    const auto file = watched(fd);
    const int result = withDescriptor(found, name, number, fd);
    if (result == 0 && file) note(PowerCutFileLog::noteSynced, *file);
    return result;
}

mode_t modeOf(int flags, va_list arguments)
{
    return needsMode(flags) ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    static std::atomic<Open> found;
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openFile(found, "open", path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    static std::atomic<OpenAt> found;
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openFileAt(found, "openat", folder, path, flags, mode);
}

int creat(const char* path, mode_t mode)
{
    static std::atomic<Creat> found;
    return createFile(found, "creat", path, mode);
}

int mkostemp(char* pattern, int flags)
{
    static std::atomic<MakeTemporaryWith> found;
    return makeTemporary(found, "mkostemp", pattern, flags);
}

int mkstemp(char* pattern)
{
    return mkostemp(pattern, 0);
}

// As the C library's own are on a 64-bit system, the same functions.
static_assert(sizeof(off_t) == sizeof(long));
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));
int creat64(const char* path, mode_t mode) __attribute__((alias("creat")));
int mkstemp64(char* pattern) __attribute__((alias("mkstemp")));
int mkostemp64(char* pattern, int flags) __attribute__((alias("mkostemp")));

int fsync(int fd)
{
    static std::atomic<WithDescriptor> found;
    return syncFile(found, "fsync", SYS_fsync, fd);
}

int fdatasync(int fd)
{
    static std::atomic<WithDescriptor> found;
    return syncFile(found, "fdatasync", SYS_fdatasync, fd);
}

int syncfs(int fd) noexcept
{
    static std::atomic<WithDescriptor> found;
    const int result = withDescriptor(found, "syncfs", SYS_syncfs, fd);
    if (result == 0 && mayRecord()) {
        const Busy recording;
        PowerCutFileLog::noteSyncedFileSystemOf(fd);
    }
    return result;
}

void sync() noexcept
{
    static std::atomic<Sync> found;
    if (const Sync system = next(found, "sync"))
        system();
    else
        ::syscall(SYS_sync);
    if (mayRecord()) {
        const Busy recording;
        PowerCutFileLog::noteSyncedAll();
    }
}

// The length at each close: what a sync of the whole file system confirms
// of a file no longer open.
int close(int fd)
{
    static std::atomic<WithDescriptor> found;
    if (const auto file = watched(fd)) note(PowerCutFileLog::noteClosed, *file);
    return withDescriptor(found, "close", SYS_close, fd);
}

} // extern "C"
