// Loaded into the built program (LD_PRELOAD) by the tests of a disk that
// cannot bring a file to it, as a failing disk or a network file system
// answers: with BINORAMA_TEST_FAILING_SYNC naming a file (the last
// component of its path), every fdatasync() and fsync() of that file fails
// with EIO; with BINORAMA_TEST_FAILING_SYNC_TIMES, only that many times,
// then they pass; with BINORAMA_TEST_FAILING_SYNC_DELAY_MS, each failure
// comes after that many milliseconds, as a failing disk answers after its
// retries. Every other sync goes to the system unchanged. The tools the
// program runs do not load it.

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char failingName[NAME_MAX + 1];
// Failures left; negative: without end.
std::atomic<long> failuresLeft{-1};
// How long a failing sync takes to answer, in milliseconds.
long failureDelayMs = 0;

[[gnu::constructor]] void readWhatFails()
{
    if (const char* name = std::getenv("BINORAMA_TEST_FAILING_SYNC"))
        std::snprintf(failingName, sizeof failingName, "%s", name);
    if (const char* times = std::getenv("BINORAMA_TEST_FAILING_SYNC_TIMES"))
        failuresLeft.store(std::strtol(times, nullptr, 10));
    if (const char* delay = std::getenv("BINORAMA_TEST_FAILING_SYNC_DELAY_MS"))
        failureDelayMs = std::strtol(delay, nullptr, 10);
    ::unsetenv("LD_PRELOAD");
}

// Whether the file behind `fd` is the one whose syncs fail, and one more of
// them is to fail.
bool fails(int fd)
{
    if (!failingName[0]) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    if (std::strcmp(slash ? slash + 1 : target, failingName) != 0) return false;
    for (long left = failuresLeft.load(); left != 0;) {
        if (left < 0 || failuresLeft.compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
}

int syncOrFail(const char* name, long number, int fd)
{
    if (fails(fd)) {
        if (failureDelayMs > 0) ::usleep(useconds_t(failureDelayMs * 1000));
        errno = EIO;
        return -1;
    }
    using Sync = int (*)(int);
    const Sync system = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, name));
    return system ? system(fd) : int(::syscall(number, fd));
}

} // namespace

extern "C" {

int fsync(int fd)
{
    return syncOrFail("fsync", SYS_fsync, fd);
}

int fdatasync(int fd)
{
    return syncOrFail("fdatasync", SYS_fdatasync, fd);
}

} // extern "C"
