#pragma once

#include <QString>

#include <functional>

// Holds every status change of a root job to the state table: a change from
// one code to another that the table does not list among the first code's
// successors is a fault of the step that made it. The table is the
// scheduler's (QueueController::jobStateTable()), which hands it over when it
// is made; the model knows no scheduler. Until then nothing is held to it.
//
// The check runs where the change is made (Queue::setStatus and
// replaceStatus), on whatever thread makes it, once the job's observers run
// (before that a job is being built, not moved). A job's first code is where
// it starts, and setting a job's code again is no change. It is on in builds without NDEBUG, and in any build when the
// environment has BINORAMA_CHECK_JOB_STATES=1 or a test turns it on; the
// program users run has it off, and then a change costs one atomic load.
//
// What happens to a change the table does not allow: by default it is logged
// and the program stops (abort), so that the run that made it fails; the
// tests turn the check on with a handler that fails the running test.
class JobStateCheck
{
public:
    using Handler = std::function<void(const QString& message)>;
    // Whether the table lists `to` among the successors of `from`.
    using Table = bool (*)(qint64 from, qint64 to);

    // The table changes are held to (any thread).
    static void useTable(Table allows);

    static bool isOn();
    // Turns the check on; a violation goes to `onViolation` (any thread),
    // or to the default (log and abort) when it is empty.
    static void turnOn(Handler onViolation = {});
    static void turnOff();

    // Checks the change of the job `title` from `from` to `to` (from != to).
    static void check(const QString& title, qint64 from, qint64 to);
};
