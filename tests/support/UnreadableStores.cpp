/*
 * make() has this process release each *.db store in the folder and deletes each *-shm file there,
 * then fills the disk through a file named filler; makeRoom() deletes that file again. Hidden
 * files count in both listings.
 */
#include "support/UnreadableStores.h"

#include "core/DBLogKeeper.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

bool UnreadableStores::make() const
{
    const QDir folder(folder_);
    for (const QString& store : folder.entryList({QStringLiteral("*.db")}, QDir::Files | QDir::Hidden))
        DBLogKeeper::release(folder.filePath(store));
    for (const QString& index : folder.entryList({QStringLiteral("*-shm")}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(index));
    return fillDisk(filler());
}

bool UnreadableStores::makeRoom() const
{
    return QFile::remove(filler());
}

QString UnreadableStores::filler() const
{
    return QDir(folder_).filePath(QStringLiteral("filler"));
}
