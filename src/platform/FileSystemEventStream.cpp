/*
 * Reports items removed anywhere under a folder tree, in batches, using inotify. start() watches
 * the folder and every subfolder below it, and readEvents() runs each time the descriptor is
 * readable: it queues removals and adds watches for folders that arrive. A single-shot timer
 * delivers the batch latencyMs after the first queued event. paths_ maps each watch descriptor to
 * its folder, turns event names into full paths, and loses entries as watches go away. A lost flag
 * tells the handler that the kernel queue overflowed, so removals may be missing.
 */
#include "platform/FileSystemEventStream.h"

#include "platform/PlatformLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <sys/inotify.h>

namespace {

// What a watch reports: items going away, and folders coming in (which need
// watches of their own).
constexpr uint32_t kWatchMask =
    IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

} // namespace

// The folder is cleaned so that the paths built from it, and the prefix checks in
// dropWatchesBelow(), never see a doubled slash.
FileSystemEventStream::FileSystemEventStream(const QString& folder, int latencyMs, Handler handler,
                                             QObject* parent)
    : QObject(parent), folder_(QDir::cleanPath(folder)), latencyMs_(latencyMs), handler_(std::move(handler))
{
    // Started by the first queued event and not restarted by later ones, so a batch waits at most
    // latencyMs.
    latency_.setSingleShot(true);
    connect(&latency_, &QTimer::timeout, this, &FileSystemEventStream::deliver);
}

FileSystemEventStream::~FileSystemEventStream()
{
    stop();
}

bool FileSystemEventStream::start()
{
    if (inotify_.isOpen()) return true;
    if (!inotify_.open(folder_, this, [this] { readEvents(); })) return false;
    addWatchesBelow(folder_);
    return true;
}

void FileSystemEventStream::stop()
{
    latency_.stop();
    pending_.clear();
    lost_ = false;
    inotify_.close();
    paths_.clear();
}

void FileSystemEventStream::addWatch(const QString& folder)
{
    // IN_ONLYDIR makes this fail with ENOTDIR when the path has meanwhile become a file.
    const int wd = inotify_add_watch(inotify_.fd(), QFile::encodeName(folder).constData(), kWatchMask);
    if (wd < 0) {
        // ENOENT: the folder went away again before it could be watched.
        if (errno != ENOENT && errno != ENOTDIR)
            PLATFORM_LOG(3, "Cannot watch folder %@ :: %@", folder, InotifyInstance::errorText(errno));
        return;
    }
    paths_.insert(wd, folder);
}

void FileSystemEventStream::addWatchesBelow(const QString& folder)
{
    addWatch(folder);
    // Symlinks are not followed, in line with IN_DONT_FOLLOW; hidden folders are included.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        addWatch(it.next());
}

void FileSystemEventStream::dropWatchesBelow(const QString& folder)
{
    // The trailing slash keeps a drop of "/a/b" from touching "/a/bc".
    const QString below = folder + QLatin1Char('/');
    for (auto it = paths_.begin(); it != paths_.end();) {
        if (it.value() == folder || it.value().startsWith(below)) {
            inotify_rm_watch(inotify_.fd(), it.key());
            it = paths_.erase(it);
        } else {
            ++it;
        }
    }
}

void FileSystemEventStream::readEvents()
{
    bool queued = false;
    inotify_.readEvents([&](const inotify_event& ev) {
        if (ev.mask & IN_Q_OVERFLOW) {
            // Events were lost; the handler is told through the flag even when no removal is
            // queued.
            lost_ = queued = true;
            return;
        }
        if (ev.mask & IN_IGNORED) {
            // The kernel dropped this watch (its folder went, or it was removed), so its entry
            // goes too.
            paths_.remove(ev.wd);
            return;
        }
        const auto folder = paths_.constFind(ev.wd);
        // Events of unknown or already dropped watches, and events without a name, are skipped.
        if (folder == paths_.constEnd() || ev.len == 0) return;
        const QString path = *folder + QLatin1Char('/') + QFile::decodeName(ev.name);
        const bool isFolder = ev.mask & IN_ISDIR;
        if (ev.mask & (IN_DELETE | IN_MOVED_FROM)) {
            // A removed folder is reported once, as a folder, and the watches of its whole subtree
            // go with it.
            if (isFolder) dropWatchesBelow(path);
            pending_.append({path, isFolder});
            queued = true;
        } else if (isFolder && (ev.mask & (IN_CREATE | IN_MOVED_TO))) {
            // A folder made or moved in is watched together with everything below it, since
            // subfolders may exist before its watch is added.
            addWatchesBelow(path);
        }
    });
    if (queued && !latency_.isActive()) latency_.start(latencyMs_);
}

void FileSystemEventStream::deliver()
{
    // The batch is taken out first, so removals that happen while the handler runs go into a fresh
    // batch.
    const QList<Removal> removals = std::move(pending_);
    pending_.clear();
    const bool lost = lost_;
    lost_ = false;
    if (handler_ && (!removals.isEmpty() || lost)) handler_(removals, lost);
}
