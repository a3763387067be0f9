/*
 * Builds an EngineControllers over a TempHome and checks, through steps(), the order in which it
 * creates controllers and calls their setters. It also checks that each cross reference points at
 * the sibling the engine made. Further tests check the process-wide registrations, made by
 * registerServices and also by the constructor: the upload article source maker each
 * QueueController uses, the platform log sink and the post-processing file helpers. Tests that
 * depend on one of these globals clear it first, so the path under test alone is shown to install
 * it.
 */
#include "engine/EngineControllers.h"

#include "core/DisplayController.h"
#include "core/Logger.h"
#include "nntp/ConnectionsController.h"
#include "nntp/NNTPServersController.h"
#include "platform/PlatformLog.h"
#include "posting/YencEncodeController.h"
#include "postprocess/CleanupItemsController.h"
#include "postprocess/JobTempFolder.h"
#include "postprocess/RepairController.h"
#include "queue/NZBController.h"
#include "queue/QueueController.h"
#include "queue/RenameTitleController.h"
#include "queue/WatchFolderController.h"
#include "queue/model/PostProcessingFiles.h"
#include "search/DeepLookupController.h"
#include "search/WatchdogController.h"
#include "stats/StatsUsageController.h"
#include "support/FakeMainQueue.h"
#include "support/Rar4Builder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The same line logged from a platform class and as the program logs it.
struct FolderWatcher
{
    // Logs the same line at the same level, first through the platform macro and then through the
    // program's own, so that the test below can compare the two in the log.
    void watch(const QString& folder)
    {
        PLATFORM_LOG(3, "Cannot watch folder %@ :: %@", folder, "No such file or directory");
        BLOG(3, "Cannot watch folder %@ :: %@", folder, "No such file or directory");
    }
};

// The log file's lines without their times.
QStringList logLinesWithoutTimes(const QString& path)
{
    QFile f(path);
    // A log that cannot be opened gives an empty list.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each hh:mm:ss.mmm time becomes "<time>", so "12:00:01.250" reads "<time>" and lines compare
    // exactly.
    for (QString& line : lines) line.replace(QRegularExpression(R"(\d\d:\d\d:\d\d\.\d{3})"), "<time>");
    return lines;
}

} // namespace

TEST(EngineControllers, CreatesAndWiresTheControllersInTheirOrder)
{
    TempHome home;
    FakeMainQueue queue;
    // The fake queue reports 2 files, which the display must read back as its total.
    queue.files = 2;
    EngineControllers engine;
    engine.setQueueStatus(&queue);
    QStringList made;
    QList<qint64> graph;
    EngineControllers::Hooks hooks;
    // Records the last step at the moment the engine asks the caller for its launcher controller;
    // the list below shows that this comes right after StatsUsageController.
    hooks.createDockIconController = [&] { made << engine.steps().last(); };
    // Collects each value the display hands to the bandwidth graph.
    hooks.addBandwidthValue = [&](qint64 v) { graph << v; };
    engine.initControllers(hooks);

    // The launcher controller is made by the caller between the statistics
    // and the clean-up patterns.
    EXPECT_EQ(made, QStringList({"StatsUsageController"}));
    // Every controller is created before any setter runs, so no setter is handed a sibling that
    // does not exist yet; the repair extractor and the queue's neighbours come after all the
    // setters.
    EXPECT_EQ(engine.steps(), QStringList({"QueueController",
                                           "NNTPServersController",
                                           "ConnectionsController",
                                           "DisplayController",
                                           "NZBController",
                                           "WatchFolderController",
                                           "StatsUsageController",
                                           "DockIconController",
                                           "CleanupItemsController",
                                           "DeepLookupController",
                                           "DownloadHistoryController",
                                           "FODController",
                                           "RepairController",
                                           "RenameTitleController",
                                           "WatchdogController",
                                           "BandwidthLimitController",
                                           "RepairController setFodController",
                                           "StatsUsageController setNntpServersController",
                                           "ConnectionsController setNntpServersController",
                                           "ConnectionsController setQueueController",
                                           "ConnectionsController setStatsUsageController",
                                           "DisplayController setQueueController",
                                           "DisplayController setViewBandwidth",
                                           "NZBController setQueueController",
                                           "WatchFolderController setQueueController",
                                           "WatchFolderController setNzbController",
                                           "DeepLookupController setQueueController",
                                           "RepairController setQueuecontroller",
                                           "RenameTitleController setFodController",
                                           "QueueController setConnectionsController",
                                           "QueueController setCleanupItemsController",
                                           "QueueController setNzbController",
                                           "QueueController setDeepLookupController",
                                           "QueueController setDownloadHistoryController",
                                           "QueueController setRepairController",
                                           "QueueController setFodController",
                                           "QueueController setRenameTitleController",
                                           "WatchdogController setQueueController",
                                           "FileRepairExtractController",
                                           "QueueController neighbours"}));

    // The engine answers the core's questions itself when nobody set others.
    EXPECT_TRUE(engine.queueStatus());
    // Answers even though only a queue status was set.
    EXPECT_TRUE(engine.connectionsStatus());
    EXPECT_EQ(engine.queueController()->connectionsController(), engine.connectionsController());
    EXPECT_EQ(engine.connectionsController()->queueController(), engine.queueController());
    EXPECT_EQ(engine.watchdogController()->queueController(), engine.queueController());
    // All three neighbour callbacks are filled in by the last step.
    EXPECT_TRUE(engine.queueController()->neighbours().rescan);
    EXPECT_TRUE(engine.queueController()->neighbours().connectAll);
    EXPECT_TRUE(engine.queueController()->neighbours().addNZBCreatorOperation);
    // The queue's upload article source is the posting encoder, pointing back.
    auto* encoder = dynamic_cast<YencEncodeController*>(engine.queueController()->yencEncodeController());
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->queuecontroller(), engine.queueController());

    EXPECT_EQ(engine.repairController()->fodController(), engine.fodController());
    EXPECT_EQ(engine.repairController()->queuecontroller(), engine.queueController());
    // Converted to the interface the statistics controller stores, so the two pointers are
    // compared as the same type.
    EXPECT_EQ(engine.statsUsageController()->nntpServersController(),
              static_cast<StatsServerList*>(engine.nntpServersController()));
    EXPECT_EQ(engine.nzbController()->queueController(), engine.queueController());
    EXPECT_EQ(engine.queueController()->nzbController(), engine.nzbController());
    EXPECT_EQ(engine.deepLookupController()->queueController(), engine.queueController());
    EXPECT_EQ(engine.queueController()->deepLookupController(), engine.deepLookupController());
    EXPECT_EQ(engine.queueController()->downloadHistoryController(), engine.downloadHistoryController());
    EXPECT_EQ(engine.queueController()->repairController(), engine.repairController());
    EXPECT_EQ(engine.queueController()->cleanupItemsController(), engine.cleanupItemsController());
    EXPECT_EQ(engine.queueController()->fodController(), engine.fodController());
    EXPECT_EQ(engine.watchFolderController()->queueController(), engine.queueController());
    EXPECT_EQ(engine.watchFolderController()->nzbController(), engine.nzbController());
    EXPECT_EQ(engine.renameTitleController()->fodController(), engine.fodController());
    ASSERT_NE(engine.downloadHistoryController(), nullptr);
    ASSERT_NE(engine.bandwidthLimitController(), nullptr);
    ASSERT_NE(engine.cleanupItemsController(), nullptr);

    // The display reads the queue it was wired to and feeds the graph.
    engine.displayController()->oneSecondTimer()->stop();
    engine.displayController()->calculateBandwidth();
    EXPECT_EQ(engine.displayController()->displayData().value("totalfiles").toString(), "2");
    // With nothing transferred, the one value the graph gets is 0.
    EXPECT_EQ(graph, QList<qint64>({0}));
}

TEST(EngineControllers, RegistersTheUploadSourceMakerBeforeItMakesTheQueue)
{
    TempHome home;
    // With the maker cleared, a controller made now gets no encoder, which shows that the engine
    // below registers it again.
    QueueController::setUploadArticleSourceMaker({});
    EXPECT_EQ(QueueController().yencEncodeController(), nullptr);
    {
        EngineControllers engine;
        // No hooks are passed here.
        engine.initControllers();
        auto* encoder = dynamic_cast<YencEncodeController*>(engine.queueController()->yencEncodeController());
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(encoder->queuecontroller(), engine.queueController());
    }
    // Registering again changes nothing: each controller still gets its own.
    EngineControllers::registerServices();
    QueueController first;
    QueueController second;
    auto* encoder = dynamic_cast<YencEncodeController*>(first.yencEncodeController());
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->queuecontroller(), &first);
    // Each controller's encoder points back at that controller alone.
    EXPECT_NE(second.yencEncodeController(), first.yencEncodeController());
}

TEST(EngineControllers, AQueueStatusSetLaterReachesTheDisplay)
{
    TempHome home;
    EngineControllers engine;
    engine.initControllers();
    // Until then the queue controller answers for itself.
    ASSERT_NE(engine.queueStatus(), nullptr);
    EXPECT_EQ(engine.queueStatus()->getTotalFilesInQueue(), 0);
    FakeMainQueue queue;
    queue.files = 5;
    // Set after initControllers, yet the display reads this queue from then on.
    engine.setQueueStatus(&queue);
    engine.displayController()->calculateBandwidth();
    EXPECT_EQ(engine.displayController()->displayData().value("totalfiles").toString(), "5");
}

TEST(EngineControllers, ThePlatformsLogLinesReadAsTheProgramsOwn)
{
    TempHome home;
    FolderWatcher watcher;

    // Clears the sink, so that the lines below show registerServices installing it again.
    PlatformLog::setSink(nullptr);
    EngineControllers::registerServices();
    // Each watch call writes two lines, one per macro.
    watcher.watch(QStringLiteral("/watched"));
    // An engine registers them too, for the programs that make one.
    PlatformLog::setSink(nullptr);
    EngineControllers engine;
    watcher.watch(QStringLiteral("/also watched"));

    const QStringList lines = logLinesWithoutTimes(home.logFilePath());
    // Two lines from each of the two watch calls.
    ASSERT_EQ(lines.size(), 4) << lines.join("\n").toStdString();
    // The platform's line carries the same level tag and bracketed caller as a line the program
    // logs itself.
    EXPECT_EQ(lines[0], "[ERROR] <time> | [FolderWatcher watch]Cannot watch folder /watched :: No such file or directory");
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[2], lines[3]);
    EXPECT_TRUE(lines[2].endsWith("/also watched :: No such file or directory"));

    // Flushed so that the in-memory log array holds all four entries.
    Logger::shared()->flush();
    const QList<LogClass>& page = Logger::shared()->logArray();
    ASSERT_EQ(page.size(), 4);
    EXPECT_EQ(page[0].caller, "[FolderWatcher watch]");
    EXPECT_EQ(page[0].type, page[1].type);
    EXPECT_EQ(page[0].message, page[1].message);
}

// The queue engine runs post-processing's file helpers without a controller:
// the program registers them, and so does every engine made.
TEST(EngineControllers, RegistersThePostProcessingFileHelpersTheQueueRuns)
{
    TempHome home;
    // Kept, so it can be put back at the end for later tests.
    PostProcessingFilesInterface* const registered = PostProcessingFiles::helpers();
    // One archive with a password and one without, so that the detector has to tell them apart.
    const QByteArray locked = Rar4Builder()
                                  .addFile(QStringLiteral("secret.txt"), "top secret")
                                  .setPassword(QStringLiteral("pw"))
                                  .build();
    const QByteArray open = Rar4Builder().addFile(QStringLiteral("note.txt"), "hello").build();
    const QString temp = home.makeFolder("incomplete");

    // The false pass registers through registerServices; the true pass makes an engine and
    // destroys it at once, and the helpers stay registered after it is gone.
    for (const bool byConstructor : {false, true}) {
        SCOPED_TRACE(byConstructor);
        PostProcessingFiles::setHelpers(nullptr);
        if (byConstructor) {
            EngineControllers engine;
        } else {
            EngineControllers::registerServices();
        }
        ASSERT_NE(PostProcessingFiles::helpers(), nullptr);

        EXPECT_TRUE(PostProcessingFiles::isPasswordProtectedRar4(locked));
        EXPECT_FALSE(PostProcessingFiles::isPasswordProtectedRar4(open));
        // Makes a fresh staging folder below temp for the removal below to find.
        const QString staging = JobTempFolder::createStagingFolder(temp);
        ASSERT_FALSE(staging.isEmpty());
        ASSERT_TRUE(QFileInfo::exists(staging));
        // The existence check after it shows that this call removed the staging folder just made;
        // false is the result the test expects.
        EXPECT_FALSE(PostProcessingFiles::removeStagingFolders(temp));
        EXPECT_FALSE(QFileInfo::exists(staging));
    }
    // Puts back the helpers that were registered before this test.
    PostProcessingFiles::setHelpers(registered);
}
