#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class Queue;
using QueuePtr = std::shared_ptr<Queue>;

// The file helpers of post-processing that the queue engine runs without a
// controller: the job steps, the file writer and the restore of the saved
// queue. Stateless; any thread.
class PostProcessingFilesInterface
{
public:
    virtual ~PostProcessingFilesInterface() = default;
    virtual bool removeStagingFolders(const QString& tempFolder) = 0;
    virtual void removeLeftoverPieces(const QueuePtr& job) = 0;
    virtual void undoInterruptedRepair(const QueuePtr& job) = 0;
    virtual bool isPasswordProtectedRar4(const QByteArray& data) = 0;
};

// The queue engine calls these; post-processing registers the helpers that
// carry them out once at start-up (EngineControllers::registerServices(),
// from the program's and the tests' main). With none registered, nothing is
// done and every question is answered NO.
class PostProcessingFiles
{
public:
    // Not owned; it must outlive every caller. Main thread, before the
    // controllers start.
    static void setHelpers(PostProcessingFilesInterface* helpers);
    static PostProcessingFilesInterface* helpers();

    // Removes the staging folders of interrupted extractions in
    // `tempFolder`; whether anything else is in the folder.
    static bool removeStagingFolders(const QString& tempFolder);
    // A restarted job whose files were joined: the pieces still on disk go.
    static void removeLeftoverPieces(const QueuePtr& job);
    // A restarted job whose repair was cut short: the downloaded files take
    // their names back from par2's half-written output.
    static void undoInterruptedRepair(const QueuePtr& job);
    // Whether the RAR 4 archive that starts with `data` is password-protected.
    static bool isPasswordProtectedRar4(const QByteArray& data);
};
