#pragma once

#include <QtGlobal>

#include <memory>

// The state table's check as the tests run it: on, in any build, and a
// status change the table does not allow fails the running test with the
// check's message (see JobStateCheck).
void checkJobStatesInTests();

// Turns the check off for a test whose status codes are numbers it counts
// through the observation of an item, not the steps of a job; on again, as
// checkJobStatesInTests() turns it on, when it goes.
class JobStateCheckOff
{
public:
    JobStateCheckOff();
    ~JobStateCheckOff();
    JobStateCheckOff(const JobStateCheckOff&) = delete;
    JobStateCheckOff& operator=(const JobStateCheckOff&) = delete;
};

class Queue;

// Puts a job in the queue at `code`, as a test does to run a step from
// there: the move is the test's, not a step of the program, and goes
// unchecked.
void placeJobAt(const std::shared_ptr<Queue>& job, qint64 code);
