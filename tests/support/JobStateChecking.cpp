#include "support/JobStateChecking.h"

#include "queue/QueueController.h"
#include "queue/model/JobStateCheck.h"
#include "queue/model/Queue.h"

#include <gtest/gtest.h>

void checkJobStatesInTests()
{
    // Jobs of a test are held to the table without a scheduler made.
    JobStateCheck::useTable(&QueueController::allowsJobStatusChange);
    JobStateCheck::turnOn([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
}

JobStateCheckOff::JobStateCheckOff()
{
    JobStateCheck::turnOff();
}

JobStateCheckOff::~JobStateCheckOff()
{
    checkJobStatesInTests();
}

void placeJobAt(const std::shared_ptr<Queue>& job, qint64 code)
{
    JobStateCheckOff placing;
    job->setStatus(code);
}
