#include "platform/PlacedFileWatch.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// What changes the file's bytes or size: a write, a cut or a growth (its
// deletion leaves its name, below). A change of its rights, its times alone,
// a link or a rename leaves the bytes the program wrote.
constexpr std::uint32_t kFileEvents = IN_MODIFY;
// Another entry put under its name, or its name taken away.
constexpr std::uint32_t kPlaceEvents = IN_MOVED_TO | IN_CREATE | IN_DELETE;

} // namespace

// The process's one inotify instance, the watches that use each of its
// watch descriptors (one per file or folder watched, however many watch
// it), and every watch begun.
struct PlacedFileWatches
{
    QMutex lock;
    int fd = -1;
    QHash<int, int> users;
    QList<PlacedFileWatch*> watches;

    static PlacedFileWatches& shared()
    {
        static PlacedFileWatches instance;
        return instance;
    }

    // Under the lock.
    int add(const QString& path, std::uint32_t mask)
    {
        const int wd = ::inotify_add_watch(fd, QFile::encodeName(path).constData(), mask | IN_MASK_ADD);
        if (wd >= 0) ++users[wd];
        return wd;
    }

    void remove(int wd)
    {
        if (wd < 0) return;
        if (--users[wd] > 0) return;
        users.remove(wd);
        ::inotify_rm_watch(fd, wd);
    }

    // Every notice waiting now goes to the watches it is of.
    void readNotices()
    {
        if (fd < 0) return;
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                for (PlacedFileWatch* watch : std::as_const(watches))
                    take(*watch, *event);
            }
        }
    }

    static void take(PlacedFileWatch& watch, const inotify_event& event)
    {
        // Notices were lost: nothing can be told of what happened.
        if (event.mask & IN_Q_OVERFLOW) {
            watch.changed_ = true;
            return;
        }
        if (event.wd == watch.fileWatch_) {
            if (event.mask & kFileEvents) watch.changed_ = true;
            return;
        }
        if (event.len == 0) return;
        // The program's own move leaves where the file was written (its
        // cookie ties it to its arrival in its place).
        if (event.wd == watch.sourceWatch_ && (event.mask & IN_MOVED_FROM) &&
            std::strcmp(event.name, watch.sourceName_.constData()) == 0) {
            watch.ownMove_ = event.cookie;
            return;
        }
        if (event.wd != watch.folderWatch_ || !(event.mask & kPlaceEvents) ||
            std::strcmp(event.name, watch.name_.constData()) != 0)
            return;
        // What its place saw before the file arrived there was replaced by
        // it.
        if (!watch.arrived_) {
            if ((event.mask & IN_MOVED_TO) && watch.ownMove_ && event.cookie == watch.ownMove_)
                watch.arrived_ = true;
            return;
        }
        watch.changed_ = true;
    }
};

PlacedFileWatch::~PlacedFileWatch()
{
    end();
}

bool PlacedFileWatch::begin(const QString& path, const QString& folder, const QString& name)
{
    end();
    PlacedFileWatches& all = PlacedFileWatches::shared();
    QMutexLocker locker(&all.lock);
    if (all.fd < 0) all.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    watching_ = true;
    all.watches.append(this);
    const QFileInfo file(path);
    name_ = QFile::encodeName(name);
    sourceName_ = QFile::encodeName(file.fileName());
    if (all.fd >= 0) {
        fileWatch_ = all.add(path, kFileEvents);
        folderWatch_ = all.add(folder, kPlaceEvents | IN_ONLYDIR);
        sourceWatch_ = all.add(file.absolutePath(), IN_MOVED_FROM | IN_ONLYDIR);
    }
    failed_ = fileWatch_ < 0 || folderWatch_ < 0 || sourceWatch_ < 0;
    return !failed_;
}

void PlacedFileWatch::placed()
{
    PlacedFileWatches& all = PlacedFileWatches::shared();
    QMutexLocker locker(&all.lock);
    all.readNotices();
    // Already where it was begun (a copy made in its place): nothing of its
    // place before this is a change.
    if (!ownMove_) arrived_ = true;
}

bool PlacedFileWatch::changed()
{
    PlacedFileWatches& all = PlacedFileWatches::shared();
    QMutexLocker locker(&all.lock);
    if (!watching_ || failed_) return false;
    all.readNotices();
    return changed_;
}

void PlacedFileWatch::end()
{
    PlacedFileWatches& all = PlacedFileWatches::shared();
    QMutexLocker locker(&all.lock);
    if (!watching_) return;
    all.watches.removeOne(this);
    all.remove(fileWatch_);
    all.remove(folderWatch_);
    all.remove(sourceWatch_);
    fileWatch_ = -1;
    folderWatch_ = -1;
    sourceWatch_ = -1;
    watching_ = false;
    failed_ = false;
    ownMove_ = 0;
    arrived_ = false;
    changed_ = false;
}
