/*
 * Watches one configured folder for NZB files and hands each one to the NZB controller for import.
 * restart() reads the settings, imports the files already present and replaces the arrival stream;
 * arrivals then reach parseNZBFile() one path at a time. A hold flag blocks every import until
 * releaseImports(), which rescans the folder when the stream runs. The arrival stream is owned and
 * deleted here.
 */
#include "queue/WatchFolderController.h"

#include "core/FileUtils.h"
#include "core/Logger.h"
#include "platform/FolderArrivalStream.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/NZBController.h"
#include "queue/QueueController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

WatchFolderController::WatchFolderController(QObject* parent) : QObject(parent)
{
    // A change of the watched-folder setting saves its bookmark again and restarts watching.
    NotificationHub::defaultCenter().addObserver(QStringLiteral("WatchFolderHasBeenChanged"), this,
                                                 [this](const auto&...) { watchFolderHasBeenChanged(); });
}

WatchFolderController::~WatchFolderController()
{
    stopFSEvents();
}

QueueController* WatchFolderController::queueController() const
{
    return queueController_;
}

void WatchFolderController::setQueueController(QueueController* controller)
{
    queueController_ = controller;
}

NZBController* WatchFolderController::nzbController() const
{
    return nzbController_;
}

void WatchFolderController::setNzbController(NZBController* controller)
{
    nzbController_ = controller;
}

bool WatchFolderController::streamIsActive() const
{
    return stream_ && stream_->isRunning();
}

void WatchFolderController::watchFolderHasBeenChanged()
{
    FileUtils::saveBookMark(QStringLiteral("watchFolderPath"));
    restart();
}

void WatchFolderController::restart()
{
    UserDefaults& defaults = UserDefaults::standard();
    // Watching stops, with no scan, when the feature is off or no folder is set.
    if (!defaults.boolForKey(QStringLiteral("enableWatchFolder"))) {
        stopFSEvents();
        return;
    }
    const QString path = defaults.stringForKey(QStringLiteral("watchFolderPath"));
    if (path.isEmpty()) {
        stopFSEvents();
        return;
    }
    monitoringURL_ = QDir::cleanPath(path);
    // A failure to get access is only logged; the scan and the stream are still attempted.
    if (!FileUtils::enableFileAccessForKey(QStringLiteral("watchFolderPath")))
        BLOG(4, "No write permission in path: %@", monitoringURL_);
    importCurrentNZBFiles();
    restartFSEvents();
}

void WatchFolderController::importCurrentNZBFiles()
{
    const std::optional<QStringList> entries =
        FileUtils::getFilteredFolderContentFor(monitoringURL_, QStringLiteral("*.nzb"), false);
    // A folder that cannot be listed imports nothing.
    if (!entries) return;
    for (const QString& entry : *entries) {
        const QFileInfo info(entry);
        if (info.exists() && !info.isDir()) parseNZBFile(entry);
    }
}

bool WatchFolderController::checkIfFileIsLocked(const QString& path)
{
    // A file that cannot be opened counts as not locked; O_NONBLOCK keeps the open from waiting on
    // special files.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // FS_IOC_GETFLAGS fails on file systems without inode flags, and the file then counts as not
    // locked.
    const bool locked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
    ::close(fd);
    if (locked) BLOG(4, "File is locked: %@", path);
    return locked;
}

bool WatchFolderController::isInWatchedFolder(const QString& path)
{
    UserDefaults& defaults = UserDefaults::standard();
    if (path.isEmpty() || !defaults.boolForKey(QStringLiteral("enableWatchFolder"))) return false;
    const QString folder = defaults.stringForKey(QStringLiteral("watchFolderPath"));
    if (folder.isEmpty()) return false;
    // Compared as the folders really are: the file may be gone, its folder
    // reached through a link, the setting written with a trailing slash.
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return !parent.isEmpty() && parent == QFileInfo(folder).canonicalFilePath();
}

void WatchFolderController::holdImports()
{
    held_ = true;
}

void WatchFolderController::releaseImports()
{
    // Releasing twice, or without a hold, does not rescan.
    if (!held_) return;
    held_ = false;
    if (streamIsActive()) importCurrentNZBFiles();
}

void WatchFolderController::parseNZBFile(const QString& path)
{
    // Checked again here because scans and arrivals may name files already gone.
    if (held_ || path.isEmpty() || !QFileInfo::exists(path)) return;
    if (checkIfFileIsLocked(path)) return;
    // Without an NZB controller the file is left in place.
    if (nzbController_) nzbController_->parseFileUrl(path, true);
}

void WatchFolderController::handleArrivals(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // The extension test is exact: "x.NZB" is imported by the scan at
        // the next restart only.
        if (info.isFile() && info.suffix() == QStringLiteral("nzb")) parseNZBFile(path);
    }
}

void WatchFolderController::startFSEvents()
{
    // A running stream is kept; a stopped one is deleted before its replacement is made.
    if (streamIsActive()) return;
    delete stream_;
    stream_ = new FolderArrivalStream(
        monitoringURL_, 1000, [this](const QStringList& paths) { handleArrivals(paths); }, this);
    // When the stream cannot start, stream_ stays null, so streamIsActive() reports false and a
    // later restart tries again.
    if (!stream_->start()) {
        delete stream_;
        stream_ = nullptr;
    }
}

void WatchFolderController::stopFSEvents()
{
    if (!stream_) return;
    stream_->stop();
    delete stream_;
    stream_ = nullptr;
}

void WatchFolderController::restartFSEvents()
{
    // Stopping first makes startFSEvents() build a new stream on the current monitoringURL_
    // instead of keeping a running one on an earlier folder.
    stopFSEvents();
    startFSEvents();
}
