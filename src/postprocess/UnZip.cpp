/*
 * Supplies a job's zip archive list and passes a finished run's result to the runner's zip
 * completion call; create() returns the object in a shared pointer.
 */
#include "postprocess/UnZip.h"

#include "queue/model/Queue.h"

std::shared_ptr<UnZip> UnZip::create()
{
    return std::shared_ptr<UnZip>(new UnZip());
}

QStringList UnZip::archiveList(const Queue& job) const
{
    return job.zipfiles();
}

void UnZip::reportResult(FileRepairExtractDelegate& controller, bool result)
{
    controller.zipExtractFinishedWithResult(result);
}
