#pragma once

#include "support/FileChanges.h"

#include <QString>

#include <atomic>
#include <thread>

// Another program that acts on a file the moment it appears in its folder:
// told by the kernel (inotify) of the file's arrival under its name in
// `folder` (which may not exist yet; its parent does), it changes the file
// at once, as FileChange says, by plain calls, and nothing else after. What
// it does is done within about a millisecond of the placement, before a
// program that placed the file has confirmed it.
//
// Stops by itself once it acted, or when destroyed.
class PlacementActor
{
public:
    PlacementActor(const QString& folder, const QString& name, FileChange how);
    ~PlacementActor();
    PlacementActor(const PlacementActor&) = delete;
    PlacementActor& operator=(const PlacementActor&) = delete;

    // The file arrived and was changed as asked.
    bool acted() const { return acted_.load(); }
    // Microseconds from reading the arrival to the end of the change.
    qint64 actedAfterUs() const { return actedAfterUs_.load(); }

private:
    void run();

    QString folder_;
    QString name_;
    FileChange how_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> acted_{false};
    std::atomic<qint64> actedAfterUs_{-1};
    std::thread thread_;
};
