/*
 * Holds the delegate's lifetime token and the default way of dealing with a join's pieces: their
 * files are deleted on a pool thread, and only then is the join's run ended through goOn.
 */
#include "postprocess/FileRepairExtractDelegate.h"

#include "core/Logger.h"
#include "platform/Dispatch.h"

#include <QFile>
#include <QFileInfo>

// The int is never read; references watch only whether this shared pointer is still alive.
FileRepairExtractDelegate::FileRepairExtractDelegate() : token_(std::make_shared<int>(0))
{}

FileRepairExtractDelegate::~FileRepairExtractDelegate() = default;

void JoinedPieces::deleteThenGoOn() const
{
    Dispatch::global([paths = paths, goOn = goOn] {
        for (const QString& piece : paths) {
            if (!QFile::remove(piece)) BLOG(3, "Could not delete %@", QFileInfo(piece).fileName());
        }
        if (goOn) goOn();
    });
}

void FileRepairExtractDelegate::joinedFilesWritten(JoinedPieces pieces)
{
    pieces.deleteThenGoOn();
}
