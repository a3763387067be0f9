// What the queue engine asks of post-processing: the controllers it holds
// weakly.
#include "postprocess/CleanupItemsController.h"
#include "postprocess/RepairController.h"
#include "queue/FilePartWriter.h"
#include "queue/FileWriteController.h"
#include "queue/Queue.h"
#include "queue/QueueController.h"
#include "queue/SaveRestoreController.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

TEST(QueuePostProcessingLinks, EveryHolderForgetsTheControllersOnceTheyAreGone)
{
    TempHome home;
    QueueController queue;
    SaveRestoreController restore;
    auto repair = std::make_unique<RepairController>();
    auto cleanup = std::make_unique<CleanupItemsController>();
    queue.setRepairController(repair.get());
    queue.setCleanupItemsController(cleanup.get());
    queue.fileWriteController().setRepairController(repair.get());
    restore.setRepairController(repair.get());
    FilePartWriter writer(Queue::create(), repair.get());

    EXPECT_EQ(queue.repairController(), repair.get());
    EXPECT_EQ(queue.cleanupItemsController(), cleanup.get());
    EXPECT_EQ(queue.fileWriteController().repairController(), repair.get());
    EXPECT_EQ(restore.repairController(), repair.get());
    EXPECT_EQ(writer.repairController(), repair.get());

    repair.reset();
    cleanup.reset();
    EXPECT_EQ(queue.repairController(), nullptr);
    EXPECT_EQ(queue.cleanupItemsController(), nullptr);
    EXPECT_EQ(queue.fileWriteController().repairController(), nullptr);
    EXPECT_EQ(restore.repairController(), nullptr);
    EXPECT_EQ(writer.repairController(), nullptr);
}
