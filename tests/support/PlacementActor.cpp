/*
 * A thread started by the constructor watches a folder with inotify, changes the named file as
 * soon as it arrives there, and then ends; the destructor stops and joins it.
 */
#include "support/PlacementActor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>

// thread_ is the last member declared, so every field run() reads is initialised before the thread
// starts.
PlacementActor::PlacementActor(const QString& folder, const QString& name, FileChange how)
    : folder_(folder), name_(name), how_(how), thread_([this] { run(); })
{}

PlacementActor::~PlacementActor()
{
    stop_.store(true);
    thread_.join();
}

void PlacementActor::run()
{
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) return;
    const QFileInfo folder(folder_);
    const QByteArray folderName = QFile::encodeName(folder.fileName());
    const QByteArray fileName = QFile::encodeName(name_);
    // The parent is watched for the folder itself being created or moved in, so a folder that does
    // not exist yet is noticed.
    const int parent = ::inotify_add_watch(fd, QFile::encodeName(folder.absolutePath()).constData(),
                                           IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    int watched = -1;
    const auto watchFolder = [&] {
        if (watched < 0)
            watched = ::inotify_add_watch(fd, QFile::encodeName(folder_).constData(), IN_MOVED_TO | IN_ONLYDIR);
    };
    // An existing folder is watched at once; otherwise the parent's event adds the watch, and
    // watchFolder adds it at most once.
    if (folder.isDir()) watchFolder();
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    // Bounded: a test that never places the file gets its answer anyway.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    // If the parent watch failed, the loop never runs.
    while (!stop_.load() && !acted_.load() && parent >= 0 && std::chrono::steady_clock::now() < giveUpAt) {
        pollfd p{fd, POLLIN, 0};
        // The 20 ms timeout keeps the stop flag and the deadline checked while no event comes.
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Each event is followed by its name of len bytes, padding included.
            at += ssize_t(sizeof(inotify_event) + event->len);
            // Events without a name concern the watched folder itself.
            if (event->len == 0) continue;
            if (event->wd == parent && folderName == event->name) {
                watchFolder();
            } else if (event->wd == watched && fileName == event->name && !acted_.load()) {
                const auto seen = std::chrono::steady_clock::now();
                // If the change fails, acted_ stays false, so a later arrival under the same name
                // is tried again.
                if (changeOnDisk(QDir(folder_).filePath(name_), how_)) {
                    actedAfterUs_.store(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - seen)
                                            .count());
                    acted_.store(true);
                }
            }
        }
    }
    ::close(fd);
}
