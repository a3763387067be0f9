#pragma once

#include "queue/model/PostProcessingFiles.h"

// The post-processing file helpers the queue engine reaches through
// PostProcessingFiles: each forwards to the class that owns the operation.
class PostProcessingFileHelpers final : public PostProcessingFilesInterface
{
public:
    bool removeStagingFolders(const QString& tempFolder) override;
    void removeLeftoverPieces(const QueuePtr& job) override;
    void undoInterruptedRepair(const QueuePtr& job) override;
    bool isPasswordProtectedRar4(const QByteArray& data) override;
};
