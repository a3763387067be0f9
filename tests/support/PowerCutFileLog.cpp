#include "support/PowerCutFileLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// One line an event, a file being "<device> <inode> <born>": "b <time>" the
// recording began, "c <file>" created, "s <file> <size>" synced, "x <file>
// <size>" closed, "F <device>" its file system synced, "A" all of them.
constexpr const char logName[] = "/files.log";

// -1 until record().
std::atomic<int> logFd{-1};

// The wrappers' callers see errno as the system's call left it.
class KeptErrno
{
public:
    KeptErrno() : saved_(errno) {}
    ~KeptErrno() { errno = saved_; }
    KeptErrno(const KeptErrno&) = delete;
    KeptErrno& operator=(const KeptErrno&) = delete;

private:
    int saved_;
};

// A line of the record, put together on the stack.
class Line
{
public:
    explicit Line(char kind) { put(kind); }

    Line& operator<<(unsigned long long value)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value);
        put(' ');
        while (count)
            put(digits[--count]);
        return *this;
    }
    Line& operator<<(const PowerCutFileLog::Inode& inode)
    {
        return *this << inode.device << inode.number << inode.bornNanoseconds;
    }

    // In one write: lines of threads writing at once never mix.
    void append()
    {
        put('\n');
        const KeptErrno kept;
        const int fd = logFd.load(std::memory_order_acquire);
        ssize_t written;
        do
            written = ::write(fd, text_, size_);
        while (written < 0 && errno == EINTR);
    }

private:
    void put(char c)
    {
        if (size_ < sizeof text_) text_[size_++] = c;
    }

    char text_[128];
    size_t size_ = 0;
};

std::optional<PowerCutFileLog::FileState> regularFile(int folder, const char* path, int flags)
{
    const KeptErrno kept;
    struct statx st;
    if (::statx(folder, path, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 || !S_ISREG(st.stx_mode))
        return std::nullopt;
    const std::uint64_t born = (st.stx_mask & STATX_BTIME)
                                   ? std::uint64_t(st.stx_btime.tv_sec) * 1000000000u + st.stx_btime.tv_nsec
                                   : 0;
    return PowerCutFileLog::FileState{{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, born},
                                      off_t(st.stx_size)};
}

// The descriptor a name of /proc/self/fd stands for.
int descriptorNamed(const char* name)
{
    int fd = 0;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9' || fd > INT_MAX / 10 - 1) return -1;
        fd = fd * 10 + (*name - '0');
    }
    return fd;
}

// Read without opendir(), which allocates.
void noteOpenFiles(std::optional<dev_t> device)
{
    const int folder =
        int(::syscall(SYS_openat, AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder < 0) return;
    alignas(dirent64) char entries[4096];
    for (ssize_t length; (length = ::getdents64(folder, entries, sizeof entries)) > 0;) {
        for (ssize_t at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const int fd = descriptorNamed(entry->d_name);
            if (fd < 0 || fd == folder || fd == logFd.load(std::memory_order_acquire)) continue;
            const auto file = PowerCutFileLog::stateOf(fd);
            if (file && (!device || file->inode.device == *device)) PowerCutFileLog::noteSynced(*file);
        }
    }
    ::syscall(SYS_close, folder);
}

} // namespace

namespace PowerCutFileLog {

void record(const char* folder)
{
    char path[PATH_MAX];
    const size_t length = std::strlen(folder);
    if (length + sizeof logName > sizeof path) return;
    std::memcpy(path, folder, length);
    std::memcpy(path + length, logName, sizeof logName);
    const KeptErrno kept;
    const int fd =
        int(::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd < 0) return;
    logFd.store(fd, std::memory_order_release);
    // A file's birth is stamped with the coarse clock, or with the fine one
    // (a kernel with fine-grained timestamps may use either), never later
    // than it was made: a file there before is born before the fine clock's
    // now. The recording begins once the coarse clock has passed that now,
    // so that a file made from then on is born after it, whichever clock
    // stamps it.
    const auto nanoseconds = [](clockid_t clock) {
        struct timespec now;
        ::clock_gettime(clock, &now);
        return std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
    };
    const std::uint64_t began = nanoseconds(CLOCK_REALTIME);
    while (nanoseconds(CLOCK_REALTIME_COARSE) <= began) {
        const struct timespec pause{0, 500000};
        ::nanosleep(&pause, nullptr);
    }
    (Line('b') << began).append();
}

bool recording()
{
    return logFd.load(std::memory_order_acquire) >= 0;
}

std::optional<FileState> stateOf(int fd)
{
    return regularFile(fd, "", AT_EMPTY_PATH);
}

std::optional<FileState> stateAt(const std::string& path)
{
    return regularFile(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
}

void noteCreated(const FileState& file)
{
    (Line('c') << file.inode).append();
}

void noteSynced(const FileState& file)
{
    (Line('s') << file.inode << static_cast<unsigned long long>(file.size)).append();
}

void noteClosed(const FileState& file)
{
    (Line('x') << file.inode << static_cast<unsigned long long>(file.size)).append();
}

void noteSyncedAll()
{
    Line('A').append();
    noteOpenFiles(std::nullopt);
}

void noteSyncedFileSystemOf(int fd)
{
    const KeptErrno kept;
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, 0, &st) != 0) return;
    const dev_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
    (Line('F') << device).append();
    noteOpenFiles(device);
}

Record read(const std::string& folder)
{
    struct Known
    {
        bool created = false;
        std::optional<off_t> synced;
        std::optional<off_t> closed;
    };
    std::map<Inode, Known> files;
    Record record;
    const auto syncedAll = [&](std::optional<dev_t> device) {
        for (auto& [inode, known] : files)
            if (known.closed && (!device || inode.device == *device)) known.synced = known.closed;
    };
    std::ifstream in(folder + logName);
    std::string text;
    // Only whole lines: the last one may have been cut by the kill.
    while (std::getline(in, text) && !in.eof()) {
        std::istringstream line(text);
        char kind = 0;
        line >> kind;
        std::vector<unsigned long long> numbers;
        for (unsigned long long n; line >> n;)
            numbers.push_back(n);
        // (A line that a kill cut short runs into the next run's first.)
        if (!line.eof()) continue;
        const auto with = [&](size_t count) { return numbers.size() == count; };
        const Inode inode =
            numbers.size() >= 3 ? Inode{dev_t(numbers[0]), ino_t(numbers[1]), numbers[2]} : Inode{};
        if (kind == 'b' && with(1)) {
            record.began = numbers[0];
        } else if (kind == 'c' && with(3)) {
            files[inode] = {true, std::nullopt, std::nullopt};
        } else if ((kind == 's' || kind == 'x') && with(4)) {
            Known& known = files[inode];
            (kind == 's' ? known.synced : known.closed) = off_t(numbers[3]);
        } else if (kind == 'F' && with(1)) {
            syncedAll(dev_t(numbers[0]));
        } else if (kind == 'A' && with(0)) {
            syncedAll(std::nullopt);
        }
    }
    for (const auto& [inode, known] : files) {
        if (known.created)
            record.created.emplace(inode, known.synced);
        else if (known.synced)
            record.synced.emplace(inode, *known.synced);
    }
    return record;
}

} // namespace PowerCutFileLog
