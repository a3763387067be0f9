/*
 * Gives a written file that lacks articles its upper-case name, only while the user setting is on.
 * marksAtWrite decides whether the writer uses that name from the start: an incomplete part of a
 * job with no repair files, or with a repair set of its own. markWrittenPart renames an incomplete
 * part already on disk, then updates its index record and the part.
 */
#include "queue/files/IncompleteFileMark.h"

#include "core/FileOperations.h"
#include "core/Logger.h"
#include "platform/UserDefaults.h"
#include "queue/files/FODController.h"

#include <QDir>

bool IncompleteFileMark::wanted()
{
    return UserDefaults::standard().boolForKey(QStringLiteral("uppercaseIncompleteFilesNames"));
}

bool IncompleteFileMark::marksAtWrite(const QueuePtr& part, const QueuePtr& job)
{
    if (!part || !job || !part->isIncomplete() || !wanted()) return false;
    return !job->hasRepairFiles() || job->hasOwnRepairSet();
}

void IncompleteFileMark::markWrittenPart(const QueuePtr& part, const FODObjectPtr& record,
                                         FODController* index)
{
    if (!part || !record || !part->isDownloaded() || !part->isIncomplete() || !wanted()) return;
    const QString name = part->filename();
    const QString marked = name.toUpper();
    // Nothing when upper case changes no letter, or when the record names a file other than the
    // part's current name.
    if (marked == name || record->filename() != name) return;
    const QString folder = QDir::cleanPath(record->folder());
    const QString from = folder + QLatin1Char('/') + name;
    const QString to = folder + QLatin1Char('/') + marked;
    // The rename never replaces a file, so an existing upper-case name leaves the file, index and
    // part as they were.
    if (const int err = FileOperations::renameNoReplaceNoCopy(from, to)) {
        BLOG(4, "Not renaming %@ => %@ (%ld)", from, to, long(err));
        return;
    }
    if (index) index->renameFod(from, to);
    part->setFilename(marked);
}
