/*
 * Lists a folder's entries, hidden ones included and sorted by name, leaving out the index store's
 * file and that name with "-journal", "-wal" or "-shm" appended.
 */
#include "support/DownloadFolderEntries.h"

#include "queue/files/DBFOD.h"

#include <QDir>

QStringList entriesBesideTheIndexStore(const QString& folder)
{
    QStringList left =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const char* side : {"", "-journal", "-wal", "-shm"})
        left.removeAll(DBFOD::fileNameForApp() + QLatin1String(side));
    return left;
}
