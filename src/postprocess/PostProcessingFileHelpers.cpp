/*
 * Each method passes its call straight to the class that does the work, and it keeps no state of
 * its own.
 */
#include "postprocess/PostProcessingFileHelpers.h"

#include "postprocess/FileRepair.h"
#include "postprocess/JobTempFolder.h"
#include "postprocess/JoinFileParts.h"
#include "postprocess/Rar4Info.h"

bool PostProcessingFileHelpers::removeStagingFolders(const QString& tempFolder)
{
    return JobTempFolder::removeStagingFolders(tempFolder);
}

void PostProcessingFileHelpers::removeLeftoverPieces(const QueuePtr& job)
{
    JoinFileParts::removeLeftoverPieces(job);
}

void PostProcessingFileHelpers::undoInterruptedRepair(const QueuePtr& job)
{
    FileRepair::undoInterruptedRepair(job);
}

bool PostProcessingFileHelpers::isPasswordProtectedRar4(const QByteArray& data)
{
    // A fresh Rar4Info is built for each call, so nothing read from one archive's data carries
    // over to the next.
    Rar4Info info;
    info.setFiledata(data);
    return info.isPasswordProtected();
}
