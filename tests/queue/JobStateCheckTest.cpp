#include "queue/model/JobStateCheck.h"

#include "queue/QueueController.h"
#include "queue/model/Queue.h"
#include "queue/model/StatusCodes.h"
#include "support/JobStateChecking.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QSet>
#include <QStringList>

namespace {

// The check turned on with a handler that records what it is told, in
// place of the suite's (which fails the test); the suite's comes back at the
// end.
class JobStateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        JobStateCheck::useTable(&QueueController::allowsJobStatusChange);
        JobStateCheck::turnOn([this](const QString& message) {
            QMutexLocker locker(&lock_);
            caught_.append(message);
        });
    }
    void TearDown() override { checkJobStatesInTests(); }
    QStringList caught() const
    {
        QMutexLocker locker(&lock_);
        return caught_;
    }
    // A job in the state machine at `status`: its observers run and a
    // scheduler hears its changes.
    QueuePtr jobAt(qint64 status)
    {
        const QueuePtr job = Queue::createWhithoutStartingObservers();
        job->setTitle(QStringLiteral("Holiday Pictures"));
        job->setStatus(status);
        job->setDelegate(&scheduler_);
        job->startAllObservers();
        return job;
    }

private:
    mutable QMutex lock_;
    QStringList caught_;
    QueueObjectDelegate scheduler_;
};

} // namespace

// A job whose move failed (61) sent back into its chain, as a restart once
// did: the table lists nothing after 61, and the change is caught where it
// is made, naming the job and both codes.
TEST_F(JobStateCheckTest, AChangeTheTableDoesNotListIsCaughtWhereItIsMade)
{
    const QueuePtr job = jobAt(JobStatus::MoveFilesError);
    job->setStatus(JobStatus::AllFilesWritten);
    EXPECT_EQ(caught(), QStringList({QStringLiteral(
                            "Job status change outside the state table: Holiday Pictures 61 -> 17")}));

    // replaceStatus is a change too.
    const QueuePtr moving = jobAt(JobStatus::MovingToFinalDestination);
    EXPECT_TRUE(moving->replaceStatus(JobStatus::MovingToFinalDestination, JobStatus::MovingFromTemp));
    EXPECT_EQ(caught().size(), 2);
    EXPECT_TRUE(caught().value(1).endsWith(QStringLiteral(" 37 -> 58"))) << caught().value(1).toStdString();
}

TEST_F(JobStateCheckTest, ChangesTheTableListsAndNonChangesPass)
{
    // Successors of their codes, and a cancel from anywhere.
    jobAt(JobStatus::MovingToFinalDestination)->setStatus(JobStatus::Finished);
    jobAt(JobStatus::QueuedForDownload)->setStatus(JobStatus::Downloading);
    jobAt(JobStatus::Extracting)->setStatus(JobStatus::Cancelled);
    // The same code again repeats its step: no change.
    jobAt(JobStatus::MoveFilesError)->setStatus(JobStatus::MoveFilesError);
    // A job being built takes any code (before its observers run, or before
    // a scheduler hears it), and a new job's first code is where it starts;
    // parts have codes of their own.
    Queue::createWhithoutStartingObservers()->setStatus(JobStatus::MoveFilesError);
    const QueuePtr unheard = Queue::create();
    unheard->setStatus(JobStatus::MoveFilesError);
    unheard->setStatus(JobStatus::AllFilesWritten);
    Queue::create()->setStatus(JobStatus::MoveFilesError);
    const QueuePtr part = jobAt(FilePartStatus::Writing);
    part->setIsFilepart(true);
    part->setStatus(FilePartStatus::Queued);
    EXPECT_TRUE(caught().isEmpty()) << caught().join(u'\n').toStdString();
}

TEST_F(JobStateCheckTest, OffNothingIsChecked)
{
    JobStateCheck::turnOff();
    jobAt(JobStatus::MoveFilesError)->setStatus(JobStatus::AllFilesWritten);
    EXPECT_FALSE(JobStateCheck::isOn());
    EXPECT_TRUE(caught().isEmpty());
}

// The successor column is data the check reads: each code it names has a
// row of its own (its successors are known too), and no code has two rows.
TEST(JobStateTable, EverySuccessorHasARowAndEveryCodeOneRow)
{
    QSet<qint64> rows;
    for (const QueueController::JobState& state : QueueController::jobStateTable()) {
        EXPECT_FALSE(rows.contains(state.code)) << "two rows for " << state.code;
        rows.insert(state.code);
    }
    for (const QueueController::JobState& state : QueueController::jobStateTable())
        for (const qint64 next : state.next)
            EXPECT_TRUE(rows.contains(next)) << state.code << " -> " << next << " has no row";
    for (const qint64 code : QueueController::jobStatesOpenFromAnyCode())
        EXPECT_TRUE(rows.contains(code)) << code;
    EXPECT_TRUE(QueueController::allowsJobStatusChange(JobStatus::AllFilesWritten, JobStatus::QueuedForRepair));
    EXPECT_FALSE(QueueController::allowsJobStatusChange(JobStatus::Finished, JobStatus::AllFilesWritten));
}
