/*
 * Each job's renaming runs as one operation on a serial queue. main picks the folder and hands
 * each regular .par2 file found there to processParFile. That reads the file list into a
 * digest-to-name map and renames every matching file under the folder, each in its own subfolder.
 * The digest cache and the list of applied maps belong to a controller built for that one
 * operation, so they last for a single run.
 */
#include "postprocess/ObfuscatedController.h"

#include "core/FileOperations.h"
#include "core/FileUtils.h"
#include "core/Logger.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "postprocess/JobTempFolder.h"
#include "postprocess/Par2Decoder.h"
#include "postprocess/Par2Utils.h"
#include "queue/files/QueueFileUtils.h"
#include "queue/model/Queue.h"
#include "queue/model/StatusCodes.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString folderOf(const QString& path)
{
    // Everything before the last slash: "/j/sub/x.bin" gives "/j/sub". A path without a slash
    // gives lastIndexOf -1, and left(-1) returns the whole path.
    return path.left(path.lastIndexOf(QLatin1Char('/')));
}

QString lastComponent(const QString& path)
{
    // "/j/sub/x.bin" gives "x.bin". Without a slash, -1 + 1 is 0 and the whole path comes back.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

ObfuscatedController::ObfuscatedController(const QueuePtr& job) : queue_(job)
{}

void ObfuscatedController::addOperation(SerialQueue& filenameControllerQueue, const QueuePtr& job)
{
    // The lambda holds a shared pointer to the job until the operation runs. The controller itself
    // keeps only a weak one.
    filenameControllerQueue.addOperation([job] { ObfuscatedController(job).main(); });
}

void ObfuscatedController::main()
{
    const QueuePtr job = queue_.lock();
    if (!job) return;
    job->setStatus(JobStatus::ObfuscationCheck);
    const QString downloadUrl = job->downloadUrl();
    if (downloadUrl.isEmpty()) {
        job->setStatus(JobStatus::ObfuscationCheckDone);
        return;
    }
    // An unset setting leaves the job folder itself; a setting that is not
    // one plain folder name ("..", a path) names no folder to work in.
    const bool unset = UserDefaults::standard().stringForKey(QStringLiteral("tempFolder")).isEmpty();
    tempFolderUrl_ = unset ? downloadUrl : JobTempFolder::pathForJob(downloadUrl);
    // An empty path means there is no folder to work in, so the scan is skipped and the step still
    // ends.
    if (!tempFolderUrl_.isEmpty()) {
        const std::optional<QStringList> par2Files =
            FileUtils::getFilteredFolderContentFor(tempFolderUrl_, QStringLiteral("*.par2"), true);
        for (const QString& par2 : par2Files.value_or(QStringList())) {
            // A link or a special file could lead the reader anywhere, or
            // block it (a pipe).
            if (FileOperations::isRegularFile(par2)) processParFile(par2);
        }
    }
    job->setStatus(JobStatus::ObfuscationCheckDone);
}

QHash<QString, QString> ObfuscatedController::buildFileDictFromDict(const QVariantMap& fileList)
{
    QHash<QString, QString> names;
    for (const QVariant& entry : fileList.value(QStringLiteral("files")).toList()) {
        const QVariantMap file = entry.toMap();
        const QString md516k = file.value(QStringLiteral("md516k")).toString();
        const QString name = file.value(QStringLiteral("safeFilename")).toString();
        // A description without a digest or a name can neither match a file nor rename it, so it
        // is skipped.
        if (md516k.isEmpty() || name.isEmpty()) continue;
        names.insert(md516k, name);
    }
    return names;
}

QString ObfuscatedController::md516kFor(const QString& path)
{
    const auto cached = md516kCache_.constFind(path);
    if (cached != md516kCache_.constEnd()) return *cached;
    const QString digest = Par2Utils::MD516kStringForFile(path);
    // The result is cached even when it is empty, so a file that cannot be read is read only once
    // per run.
    md516kCache_.insert(path, digest);
    return digest;
}

void ObfuscatedController::processParFile(const QString& par2Path)
{
    Par2Decoder decoder;
    decoder.initWithUrl(par2Path);
    const std::optional<QVariantMap> fileList = decoder.getFileList();
    if (!fileList) return;
    const QHash<QString, QString> names = buildFileDictFromDict(*fileList);
    // Maps are compared whole. A volume that describes one file more or fewer is applied again.
    if (names.isEmpty() || mapsDone_.contains(names)) return;
    mapsDone_.append(names);

    // A written file of the job keeps its part: a check of its written
    // files (after a restart, in its last steps) finds it by its new name.
    const QueuePtr job = queue_.lock();
    const QMultiHash<QString, QueuePtr> written =
        job ? QueueFileUtils::writtenPartsByPath(*job) : QMultiHash<QString, QueuePtr>();
    // The whole tree is scanned once for each new map. Digests come from the cache after the first
    // scan.
    for (const QString& item : FileUtils::recursiveFileScanForUrl(tempFolderUrl_)) {
        if (!FileOperations::isRegularFile(item)) continue;
        const QString md516k = md516kFor(item);
        if (md516k.isEmpty()) continue;
        const auto found = names.constFind(md516k);
        if (found == names.constEnd()) {
            BLOG(2, "%@ was not found in par2 file or md5 did not match.", item);
            continue;
        }
        // For example, "/j/sub/a7" described as "movie.mkv" becomes "/j/sub/movie.mkv".
        const QString target = folderOf(item) + QLatin1Char('/') + *found;
        if (target == item) continue;
        if (!renameFilepath(item, target)) continue;
        // The digest moves to the new path in the cache, so a later map finds the renamed file
        // without reading it again.
        md516kCache_.insert(target, md516kCache_.take(item));
        if (job) QueueFileUtils::followRenamedFile(*job, written, item, target);
    }
}

bool ObfuscatedController::renameFilepath(const QString& from, const QString& to)
{
    BLOG(1, "Renaming %@ => %@", lastComponent(from), lastComponent(to));
    // A nonzero result is the error code, which qt_error_string turns into text for the log.
    if (const int err = FileOperations::moveNoReplace(from, to)) {
        BLOG(4, "%@ :: %@ => %@", qt_error_string(err), from, to);
        return false;
    }
    return true;
}
