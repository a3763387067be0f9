/*
 * Forwards each post-processing file call to the one registered helper object; with none
 * registered, the void calls do nothing and the yes/no calls answer false.
 */
#include "queue/model/PostProcessingFiles.h"

#include <atomic>

namespace {
// Atomic, so a reader on any thread sees either no helper or the whole stored pointer.
std::atomic<PostProcessingFilesInterface*> registered{nullptr};
}

void PostProcessingFiles::setHelpers(PostProcessingFilesInterface* helpers)
{
    registered.store(helpers);
}

PostProcessingFilesInterface* PostProcessingFiles::helpers()
{
    return registered.load();
}

bool PostProcessingFiles::removeStagingFolders(const QString& tempFolder)
{
    PostProcessingFilesInterface* h = helpers();
    return h && h->removeStagingFolders(tempFolder);
}

void PostProcessingFiles::removeLeftoverPieces(const QueuePtr& job)
{
    if (PostProcessingFilesInterface* h = helpers()) h->removeLeftoverPieces(job);
}

void PostProcessingFiles::undoInterruptedRepair(const QueuePtr& job)
{
    if (PostProcessingFilesInterface* h = helpers()) h->undoInterruptedRepair(job);
}

bool PostProcessingFiles::isPasswordProtectedRar4(const QByteArray& data)
{
    PostProcessingFilesInterface* h = helpers();
    return h && h->isPasswordProtectedRar4(data);
}
