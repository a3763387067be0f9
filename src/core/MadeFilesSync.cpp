/*
 * Brings what a job step made to the disk. sync() first walks each given path with collect(),
 * sorting what it finds into files, folders and missing paths. It then syncs every file's data,
 * and after that every folder among or below the paths plus the folder holding each path, each
 * folder once. A failure is only recorded, so the rest is still synced, and the first one is
 * answered. A counter raised and lowered by a Running guard around each call lets underWay()
 * report, from any thread, how many syncs are running.
 */
#include "core/MadeFilesSync.h"

#include "core/FileOperations.h"
#include "platform/StringFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <sys/stat.h>

namespace {

std::atomic<qint64>& running()
{
    // A function-local static, so one counter is shared by every thread and exists before the
    // first call; it is atomic because calls run on several threads at once.
    static std::atomic<qint64> count{0};
    return count;
}

class Running
{
public:
    // Scoped counting: the destructor lowers the count on every way out of sync().
    Running() { running().fetch_add(1); }
    ~Running() { running().fetch_sub(1); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

enum class Kind { File, Folder, Other, Missing };

Kind kindOf(const QString& path)
{
    struct stat st;
    // lstat, not stat: a symbolic link is reported as itself (Other) and never followed, so links
    // are left alone and a link loop cannot recurse.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return Kind::Missing;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return Kind::Other;
}

// The files and folders at and below `path`, each folder before what it
// holds.
void collect(const QString& path, QStringList& files, QStringList& folders, QStringList& missing)
{
    switch (kindOf(path)) {
    case Kind::File:
        files.append(path);
        return;
    case Kind::Folder: {
        folders.append(path);
        // Hidden and system entries are included, so dot files are synced too, and the name order
        // makes the walk repeatable.
        const QStringList names = QDir(path).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names)
            collect(QDir(path).filePath(name), files, folders, missing);
        return;
    }
    case Kind::Other:
        return;
    case Kind::Missing:
        missing.append(path);
        return;
    }
}

} // namespace

QString MadeFilesSync::Failure::describe() const
{
    return sformat(u"%@ could not be brought to the disk (%@)", QFileInfo(path).fileName(),
                   FileOperations::errnoText(err));
}

std::optional<MadeFilesSync::Failure> MadeFilesSync::sync(const QStringList& paths)
{
    const Running counted;
    QStringList files;
    QStringList folders;
    QStringList missing;
    for (const QString& path : paths)
        collect(QDir::cleanPath(path), files, folders, missing);
    std::optional<Failure> first;
    // Keeps only the first nonzero error; later paths are still tried but their errors are
    // dropped.
    const auto note = [&first](const QString& path, int err) {
        if (err && !first) first = Failure{path, err};
    };
    // A path that is gone counts as an ENOENT failure and comes before any sync error.
    for (const QString& path : std::as_const(missing))
        note(path, ENOENT);
    // The data first, then the names: a name on the disk never stands for
    // bytes that are not.
    for (const QString& file : std::as_const(files))
        note(file, FileOperations::syncFileData(file));
    QSet<QString> synced;
    QStringList holding = folders;
    // The folder holding each given path is synced as well, so the entry that names the path
    // reaches the disk; for example, /d/x.mkv adds /d.
    for (const QString& path : paths)
        holding.append(QFileInfo(QDir::cleanPath(path)).absolutePath());
    for (const QString& folder : std::as_const(holding)) {
        if (synced.contains(folder)) continue;
        synced.insert(folder);
        const int err = FileOperations::syncFolder(folder);
        // An error meaning that the file system cannot sync a folder is not reported.
        if (!FileOperations::isSyncUnsupported(err)) note(folder, err);
    }
    return first;
}

qint64 MadeFilesSync::underWay()
{
    return running().load();
}
