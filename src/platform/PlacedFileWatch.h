#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Tells whether another program changed one file since the program placed
// it: wrote to it, cut or grew it, deleted it, or put another file in its
// place. The file system stamps changes with a coarse clock, so a change
// made within one of its ticks after the placement leaves the file's times
// as they were; the kernel's change notices (inotify) on the file and on its
// folder tell of it all the same. Its rights, its times alone, a link to it
// or a rename leave the bytes that were written, and are no change here.
//
// Every watch of the process shares one inotify instance (the kernel allows
// a user few of them, and many files may be waiting at once). Begun before
// the program moves the file to its place (begin()), whose own arrival there
// is told apart from any other; placed() once the move is done. Read
// without blocking; any thread.
class PlacedFileWatch
{
public:
    PlacedFileWatch() = default;
    ~PlacedFileWatch();
    PlacedFileWatch(const PlacedFileWatch&) = delete;
    PlacedFileWatch& operator=(const PlacedFileWatch&) = delete;

    // Watches the file now at `path` (wherever it goes next), the entry
    // named `name` in `folder` (its place), and the move out of `path`'s
    // folder. False when the kernel would not watch them: only the file's
    // stamps tell of a change then, and changed() answers false.
    bool begin(const QString& path, const QString& folder, const QString& name);
    // The move into its place is done; a file begun where it already is
    // (a copy) is in its place from now on.
    void placed();
    // Whether the file or its place changed since the file arrived there;
    // once true, true for good.
    bool changed();
    // No more watching.
    void end();

private:
    friend struct PlacedFileWatches;

    int fileWatch_ = -1;
    int folderWatch_ = -1;
    int sourceWatch_ = -1;
    QByteArray name_;
    QByteArray sourceName_;
    // The cookie of the program's own move out of the source folder.
    std::uint32_t ownMove_ = 0;
    bool arrived_ = false;
    bool watching_ = false;
    bool failed_ = false;
    bool changed_ = false;
};
