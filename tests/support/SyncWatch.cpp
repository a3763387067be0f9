/*
 * Interposes fsync() and fdatasync(). Each call copies the hooks that the live SyncWatch
 * installed, uses fstat() to see whether the descriptor is a folder or a regular file, and asks
 * the matching hook for an errno, passing the path read back from /proc/self/fd. A nonzero answer
 * makes the call return -1 with errno set; otherwise the call goes on to the next definition in
 * the lookup order.
 */
#include "support/SyncWatch.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex& hookLock()
{
    static QMutex lock;
    return lock;
}

struct Hooks
{
    SyncWatch::Hook folders;
    SyncWatch::Hook files;
};

Hooks& currentHooks()
{
    static Hooks hooks;
    return hooks;
}

QString pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink() adds no terminating NUL, so the byte count n bounds the name; a failed readlink
    // gives an empty path.
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString();
}

using Sync = int (*)(int);

// The error the hook for what `fd` is asks of its sync; 0 without one.
int askedOf(int fd)
{
    // The hooks are copied under the lock and called outside it, because a hook that syncs itself
    // re-enters here and would otherwise block on the lock it already holds.
    Hooks hooks;
    {
        QMutexLocker locker(&hookLock());
        hooks = currentHooks();
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode) && hooks.folders) return hooks.folders(pathOf(fd));
    if (S_ISREG(st.st_mode) && hooks.files) return hooks.files(pathOf(fd));
    return 0;
}

int syncOrFail(Sync system, int fd)
{
    if (const int err = askedOf(fd)) {
        errno = err;
        return -1;
    }
    return system(fd);
}

} // namespace

SyncWatch::SyncWatch(Hook folders, Hook files)
{
    QMutexLocker locker(&hookLock());
    currentHooks() = {std::move(folders), std::move(files)};
}

SyncWatch::~SyncWatch()
{
    QMutexLocker locker(&hookLock());
    currentHooks() = {};
}

extern "C" int fsync(int fd)
{
    static const Sync system = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    return syncOrFail(system, fd);
}

extern "C" int fdatasync(int fd)
{
    static const Sync system = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fdatasync"));
    return syncOrFail(system, fd);
}
