/*
 * Keeps a job's set-aside files in a hidden folder beside its job folder, named from a fixed
 * prefix and the job's qid. setAside and putBack move entries across with a rename that neither
 * replaces nor copies, so both folders must sit on one file system. remove and removeAll delete
 * what a committed save no longer names. At start-up, foldersInDownloadFolder finds the leftover
 * folders and qidOf maps each one back to its job.
 */
#include "queue/files/SetAsideFiles.h"

#include "core/FileOperations.h"
#include "core/Logger.h"
#include "platform/UserDefaults.h"
#include "queue/model/Queue.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

const QString& namePrefix()
{
    // The leading dot hides the folder, which is why foldersInDownloadFolder lists with
    // QDir::Hidden.
    static const QString prefix = QStringLiteral(".binorama-set-aside-");
    return prefix;
}

} // namespace

QString SetAsideFiles::folderFor(const Queue& job)
{
    const QString jobFolder = job.downloadUrl();
    const QString qid = job.qid();
    if (jobFolder.isEmpty() || qid.isEmpty()) return {};
    // cleanPath drops a trailing slash first, so that dir() is the parent: "/dl/job/" becomes
    // "/dl/job", giving "/dl/.binorama-set-aside-<qid>" rather than a folder inside the job's own.
    const QFileInfo info(QDir::cleanPath(jobFolder));
    return info.dir().filePath(namePrefix() + qid);
}

bool SetAsideFiles::setAside(const Queue& job, const QStringList& paths)
{
    // Nothing to move counts as success, and no folder is made.
    if (paths.isEmpty()) return true;
    const QString folder = folderFor(job);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    for (const QString& path : paths) {
        // Only the file name is kept, so each entry lands directly in the set-aside folder; a
        // nonzero errno stops the loop, leaving earlier entries set aside.
        const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
        if (const int err = FileOperations::renameNoReplaceNoCopy(path, target)) {
            BLOG(3, "Could not set aside %@ :: %@", path, QString::fromLocal8Bit(std::strerror(err)));
            return false;
        }
    }
    return true;
}

void SetAsideFiles::putBack(const Queue& job)
{
    const QString folder = folderFor(job);
    // No folder: nothing was set aside for this job, or it was already put back.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    const QDir jobFolder(job.downloadUrl());
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool allBack = true;
    for (const QString& name : names) {
        const QString back = jobFolder.filePath(name);
        BLOG(1, "Putting back a file set aside :: %@", back);
        const int err = FileOperations::renameNoReplaceNoCopy(QDir(folder).filePath(name), back);
        // The job's own file in its place is the same file.
        if (err && !(err == EEXIST && QFileInfo(back).isFile())) {
            BLOG(3, "Could not put back %@ :: %@", back, QString::fromLocal8Bit(std::strerror(err)));
            allBack = false;
        }
    }
    // What could not go back (its folder gone) is kept rather than lost.
    if (allBack) removeAll(folder);
}

void SetAsideFiles::remove(const QString& folder, const QStringList& paths)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    const QDir dir(folder);
    for (const QString& path : paths) {
        const QString setAside = dir.filePath(QFileInfo(path).fileName());
        // ENOENT is no error here: the entry is already gone.
        if (const int err = FileOperations::removeTree(setAside); err && err != ENOENT)
            BLOG(3, "Could not delete %@ :: %@", setAside, QString::fromLocal8Bit(std::strerror(err)));
    }
    dir.rmdir(folder); // only when empty
}

void SetAsideFiles::removeAll(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    if (const int err = FileOperations::removeTree(folder))
        BLOG(3, "Could not delete %@ :: %@", folder, QString::fromLocal8Bit(std::strerror(err)));
}

QStringList SetAsideFiles::foldersInDownloadFolder()
{
    const QString downloadPath = UserDefaults::standard().stringForKey(QStringLiteral("downloadPath"));
    if (downloadPath.isEmpty() || !QFileInfo(downloadPath).isDir()) return {};
    // The download folder itself is searched as well as each folder directly in it.
    QStringList places{QDir::cleanPath(downloadPath)};
    // Not hidden: no set-aside folder; no link: it leads out of the folder.
    const QFileInfoList subfolders =
        QDir(downloadPath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& subfolder : subfolders)
        places.append(subfolder.filePath());
    QStringList found;
    for (const QString& place : std::as_const(places)) {
        const QFileInfoList entries =
            QDir(place).entryInfoList({namePrefix() + QLatin1Char('*')},
                                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QFileInfo& entry : entries) {
            // A folder named exactly the prefix carries no qid, so it is skipped.
            if (entry.fileName().size() > namePrefix().size()) found.append(entry.filePath());
        }
    }
    return found;
}

QString SetAsideFiles::qidOf(const QString& folder)
{
    const QString name = QFileInfo(folder).fileName();
    // E.g. ".binorama-set-aside-abc" gives "abc"; a name without the prefix gives a null string.
    return name.startsWith(namePrefix()) ? name.mid(namePrefix().size()) : QString();
}
