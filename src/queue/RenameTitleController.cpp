/*
 * Moves a finished job's folder to a sibling folder named after its sanitized new title. It then
 * points the PAR2 record, the files-on-disk index and the job itself at the folder that resulted.
 * The order is fixed: a folder is created to claim the name, that empty folder is removed, and the
 * old folder is renamed into its place. Records are updated only after the move succeeds. Each
 * failure after the eligibility check clears the requested title.
 */
#include "queue/RenameTitleController.h"

#include "core/FileUtils.h"
#include "core/Logger.h"
#include "platform/StringFormat.h"
#include "queue/files/FODController.h"
#include "queue/files/FODObject.h"
#include "queue/model/RepairObject.h"

#include <QDir>
#include <QFileInfo>

void RenameTitleController::renameTitleForQueue(const QueuePtr& root)
{
    if (!root) return;
    // Jobs without repair files, or with at most one file part, keep their folder: only the flag
    // announcing a title change is reset, and newtitle is left as it is.
    if (!root->hasRepairFiles() || root->filepartCount() <= 1) {
        root->setTitleWillChange(false);
        return;
    }
    const QString oldFolder = QDir::cleanPath(root->downloadUrl());
    // The title is reduced to one path component; an empty result, like an empty download folder,
    // ends the rename and drops the requested title.
    const QString name = FileUtils::safePathComponent(root->newtitle(), QString());
    if (root->downloadUrl().isEmpty() || name.isEmpty()) {
        root->setNewtitle(QString());
        return;
    }
    const QString oldTitle = root->title();
    // Example: the folder /dl/Old with the title "New" asks for /dl/New, a sibling of the old
    // folder.
    const QString wanted = QFileInfo(oldFolder).dir().filePath(name);
    // Passing true may yield a numbered variant when the name is taken, so the folder actually
    // made, not the one wanted, is used from here on.
    const QString made = FileUtils::createFolder(wanted, true);
    if (made.isEmpty()) {
        BLOG(4, "Cannot rename! Newpath is nil");
        root->setNewtitle(QString());
        return;
    }
    const QString newFolder = QDir::cleanPath(made);
    // The folder made is empty; the job's folder takes its place.
    QDir().rmdir(newFolder);
    // If the rename fails, only the empty placeholder has been removed and nothing else was
    // touched, so the job keeps its old folder and records.
    if (!FileUtils::renameFilenameFromString(oldFolder, newFolder, false)) {
        Logger::shared()->writeToConsole(
            sformat(u"Cannot move folder %@ to %@; the job keeps its folder.\n", oldFolder, newFolder));
        root->setNewtitle(QString());
        return;
    }
    if (const RepairObjectPtr repair = root->repairObject()) {
        if (const auto fod = repair->fod()) fod->setFolder(newFolder);
        if (const QueuePtr par2 = repair->filepart()) {
            if (const QueuePtr par2Root = par2->queue()) par2Root->setDownloadUrl(newFolder);
        }
    }
    if (fodController_) fodController_->renameFod(oldFolder, newFolder);
    // The title follows the last component of the folder made, which may differ from the requested
    // name when a variant was created.
    const QString finalName = QFileInfo(newFolder).fileName();
    if (finalName != oldTitle) {
        root->setTitle(finalName);
        BLOG(1, "Renamed :: %@ to :: %@", oldTitle, finalName);
    }
    // downloadUrl is changed last, after the records and the index have been moved from oldFolder.
    root->setDownloadUrl(newFolder);
    root->setNewtitle(QString());
}
