/*
 * Checks ownership between a job, its repair set and the set's member. The links run both ways,
 * yet once the test drops its own pointers both the job and the set are freed, so no strong
 * reference cycle keeps them alive.
 */
#include "queue/model/Queue.h"
#include "queue/model/RepairObject.h"

#include "support/EventLoop.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST(RepairObject, AJobOwnsItsSetAndTheSetItsFilesButNothingPointsBackStrongly)
{
    TempHome home;
    QueuePtr job = Queue::create();
    QueuePtr mainPar = Queue::create();
    mainPar->setIsFilepart(true);
    mainPar->setQueue(job);
    job->appendFilepart(mainPar);

    RepairObjectPtr set = RepairObject::create();
    set->setQid("job-1");
    set->setFilepart(mainPar);
    RepairObjectPtr member = RepairObject::create();
    member->setFilename("a.rar");
    member->setTotalBlocks(10);
    set->appendChild(member);
    job->setRepairObject(set);
    mainPar->setRepairObject(member);

    EXPECT_EQ(member->parent(), set);
    EXPECT_EQ(set->childs(), QList<RepairObjectPtr>({member}));
    EXPECT_EQ(set->filepart(), mainPar);
    EXPECT_EQ(member->fod(), nullptr);

    std::weak_ptr<RepairObject> watchSet = set;
    std::weak_ptr<Queue> watchJob = job;
    set.reset();
    member.reset();
    mainPar.reset();
    job.reset();
    // Spun so any deferred release runs before expiry is checked.
    spinEventLoop(20);
    EXPECT_TRUE(watchJob.expired());
    EXPECT_TRUE(watchSet.expired());
}
