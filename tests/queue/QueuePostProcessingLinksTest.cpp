// What the queue engine asks of post-processing: the controllers it holds
// weakly, and the file helpers registered at start-up.
#include "postprocess/CleanupItemsController.h"
#include "postprocess/RepairController.h"
#include "queue/QueueController.h"
#include "queue/files/FilePartWriter.h"
#include "queue/files/FileWriteController.h"
#include "queue/model/PostProcessingFiles.h"
#include "queue/model/Queue.h"
#include "queue/state/SaveRestoreController.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

// The controllers live in unique_ptrs so they can be destroyed while every holder is still alive.
// The checks after the resets show that each getter then returns null instead of the old address.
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
    // Unlike the other holders, the writer receives the repair controller through its constructor
    // rather than a setter.
    FilePartWriter writer(Queue::create(), repair.get());

    EXPECT_EQ(queue.repairController(), repair.get());
    EXPECT_EQ(queue.cleanupItemsController(), cleanup.get());
    EXPECT_EQ(queue.fileWriteController().repairController(), repair.get());
    EXPECT_EQ(restore.repairController(), repair.get());
    EXPECT_EQ(writer.repairController(), repair.get());

    // The order matters: destroying the controllers before the holders is the case being tested.
    repair.reset();
    cleanup.reset();
    EXPECT_EQ(queue.repairController(), nullptr);
    EXPECT_EQ(queue.cleanupItemsController(), nullptr);
    EXPECT_EQ(queue.fileWriteController().repairController(), nullptr);
    EXPECT_EQ(restore.repairController(), nullptr);
    EXPECT_EQ(writer.repairController(), nullptr);
}

namespace {

// A test double that logs each call as its name, a space, and its argument, in the order the calls
// arrive. Both bool-returning calls hand back answer.
class RecordingHelpers : public PostProcessingFilesInterface
{
public:
    QStringList calls;
    // Both bool calls share this one flag, so a single assignment flips the result of each.
    bool answer = true;

    bool removeStagingFolders(const QString& tempFolder) override
    {
        calls << QStringLiteral("removeStagingFolders ") + tempFolder;
        return answer;
    }
    void removeLeftoverPieces(const QueuePtr& job) override
    {
        calls << QStringLiteral("removeLeftoverPieces ") + job->title();
    }
    void undoInterruptedRepair(const QueuePtr& job) override
    {
        calls << QStringLiteral("undoInterruptedRepair ") + job->title();
    }
    bool isPasswordProtectedRar4(const QByteArray& data) override
    {
        // The bytes are converted as Latin-1 so that the log stays a plain string list that can be
        // compared to literals.
        calls << QStringLiteral("isPasswordProtectedRar4 ") + QString::fromLatin1(data);
        return answer;
    }
};

// The test programs register the program's own helpers; each test here puts
// them back.
class PostProcessingFilesTest : public ::testing::Test
{
protected:
    // Puts back the pointer captured when the fixture was built. Without this, later tests would
    // keep a pointer to the test's own RecordingHelpers, which is already destroyed.
    void TearDown() override { PostProcessingFiles::setHelpers(registered_); }

private:
    // Member initialisers run during fixture construction, before the test body calls setHelpers,
    // so this holds the program's own registration.
    PostProcessingFilesInterface* registered_ = PostProcessingFiles::helpers();
};

} // namespace

TEST_F(PostProcessingFilesTest, EachCallReachesTheRegisteredHelpersWithItsArgumentsAndAnswer)
{
    RecordingHelpers helpers;
    PostProcessingFiles::setHelpers(&helpers);
    const QueuePtr job = Queue::create();
    job->setTitle(QStringLiteral("Holiday"));

    // Running the same calls with true and then false shows the results are passed through from
    // the helper rather than fixed.
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        helpers.answer = answer;
        // Clearing the log on each pass keeps the comparison below from seeing the previous pass's
        // calls.
        helpers.calls.clear();
        EXPECT_EQ(PostProcessingFiles::removeStagingFolders(QStringLiteral("/tmp/x")), answer);
        PostProcessingFiles::removeLeftoverPieces(job);
        PostProcessingFiles::undoInterruptedRepair(job);
        EXPECT_EQ(PostProcessingFiles::isPasswordProtectedRar4("Rar!"), answer);
        // QStringList equality is order-sensitive, so this also checks that each call is forwarded
        // exactly once and in sequence.
        EXPECT_EQ(helpers.calls,
                  QStringList({"removeStagingFolders /tmp/x", "removeLeftoverPieces Holiday",
                               "undoInterruptedRepair Holiday", "isPasswordProtectedRar4 Rar!"}));
    }
}

TEST_F(PostProcessingFilesTest, WithNoHelpersNothingIsDoneAndEveryQuestionIsAnsweredNo)
{
    RecordingHelpers helpers;
    PostProcessingFiles::setHelpers(&helpers);
    // Registering a helper and then clearing it shows that setHelpers(nullptr) also disconnects a
    // helper set earlier.
    PostProcessingFiles::setHelpers(nullptr);
    const QueuePtr job = Queue::create();

    EXPECT_FALSE(PostProcessingFiles::removeStagingFolders(QStringLiteral("/tmp/x")));
    PostProcessingFiles::removeLeftoverPieces(job);
    PostProcessingFiles::undoInterruptedRepair(job);
    EXPECT_FALSE(PostProcessingFiles::isPasswordProtectedRar4("Rar!"));
    // If the check fails, any calls that still reached the cleared helper are printed, joined by
    // semicolons.
    EXPECT_TRUE(helpers.calls.isEmpty()) << helpers.calls.join(QStringLiteral("; ")).toStdString();
}
