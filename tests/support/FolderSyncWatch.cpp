/*
 * Puts a hook in front of every fsync() in the process. Each call copies the current hook under a
 * lock. When a hook is set and the descriptor is a folder, the call hands the hook that folder's
 * path, resolved through /proc/self/fd. A nonzero answer becomes errno and -1; otherwise the call
 * goes on to the next fsync() that dlsym finds. The constructor sets the hook and the destructor
 * clears it, both under that lock.
 */
#include "support/FolderSyncWatch.h"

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

FolderSyncWatch::Hook& currentHook()
{
    static FolderSyncWatch::Hook hook;
    return hook;
}

QString pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target);
    // readlink does not terminate the text, so only its n bytes are used; a failed lookup gives an
    // empty path.
    return n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString();
}

} // namespace

FolderSyncWatch::FolderSyncWatch(Hook hook)
{
    QMutexLocker locker(&hookLock());
    currentHook() = std::move(hook);
}

FolderSyncWatch::~FolderSyncWatch()
{
    QMutexLocker locker(&hookLock());
    currentHook() = {};
}

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const Fsync passOn = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    FolderSyncWatch::Hook hook;
    {
        QMutexLocker locker(&hookLock());
        // The hook is copied out and runs after the lock is released, so a hook that syncs a
        // folder itself does not deadlock on the non-recursive mutex.
        hook = currentHook();
    }
    struct stat st;
    if (hook && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (const int err = hook(pathOf(fd))) {
            errno = err;
            return -1;
        }
    }
    return passOn(fd);
}
