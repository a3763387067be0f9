#pragma once

#include "platform/DelegateLifetime.h"

#include <memory>

class Queue;
using QueuePtr = std::shared_ptr<Queue>;

// What the queue controller asks of the search service for the jobs that
// came from a search: their file lists and the article lists of their file
// parts. The search controller implements it; the engine wires it in at
// start-up and the queue holds it weakly.
class SearchJobListsInterface : public DelegateLifetime
{
public:
    // Asks for the job's file list. Main thread; the reply comes to
    // QueueController::childQueryResults on the main thread.
    virtual void getFidsFor(const QueuePtr& job) = 0;
    // Fetches the article lists of the queued file parts without them,
    // pulling batches through QueueController::getNextObjectsForDownloadingMids
    // and answering with QueueController::midsQueryResults. Main thread.
    virtual void startDownloadingMids() = 0;
};
