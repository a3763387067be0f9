/*
 * Creates, wires and tears down the engine's controllers for one run. registerServices installs
 * the process-wide hooks that the lower layers reach by registration, and the constructor calls
 * it. initControllers then creates each controller, wires their setters and fills the scheduler's
 * neighbours with lambdas, appending every step name to steps_ in the order run. The controllers
 * hold each other by plain pointer, so the destructor first clears those references and the
 * neighbours, stops the writing threads, and only then releases the controllers, the scheduler
 * last.
 */
#include "engine/EngineControllers.h"

#include "core/DisplayController.h"
#include "core/Logger.h"
#include "engine/ConnectionsControllerStatus.h"
#include "engine/QueueControllerFlags.h"
#include "nntp/BandwidthLimitController.h"
#include "nntp/ConnectionsController.h"
#include "nntp/NNTPServersController.h"
#include "platform/PlatformLog.h"
#include "posting/NZBCreator.h"
#include "posting/YencEncodeController.h"
#include "postprocess/CleanupItemsController.h"
#include "postprocess/FileRepairExtractController.h"
#include "postprocess/ObfuscatedController.h"
#include "postprocess/PostProcessingFileHelpers.h"
#include "postprocess/RepairController.h"
#include "queue/DownloadHistoryController.h"
#include "queue/NZBController.h"
#include "queue/QueueController.h"
#include "queue/RenameTitleController.h"
#include "queue/WatchFolderController.h"
#include "queue/files/FODController.h"
#include "queue/files/FilePartWriter.h"
#include "queue/model/PostProcessingFiles.h"
#include "queue/state/SaveRestoreController.h"
#include "search/DeepLookupController.h"
#include "search/WatchdogController.h"
#include "stats/StatsUsageController.h"

#include <openssl/crypto.h>

namespace {

// The platform's lines read as the program's own: same level, text and
// caller as a line logged at that place.
void logPlatformLine(const SourceLocation& where, int level, const QString& message)
{
    // The message is passed as the argument of a "%@" format rather than as the format itself, so
    // any format characters in platform text are printed as they are.
    Logger::shared()->level(where, level, QStringLiteral("%@"), message);
}

} // namespace

void EngineControllers::registerServices()
{
    // The crypto library keeps some state per thread from its first use on,
    // and the first use reads its configuration. Where that happens on a
    // pool thread that outlives the library's own clean-up at exit, the
    // state is never freed; read here, on the starting thread, it is.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    // Each call sets the same plain function, so repeated calls leave the same state.
    PlatformLog::setSink(&logPlatformLine);
    // A function-local static is made once on the first call and lives until the program ends, so
    // the pointer handed over below stays valid and repeated calls reuse the same object.
    static PostProcessingFileHelpers postProcessingFiles;
    PostProcessingFiles::setHelpers(&postProcessingFiles);
    // The save state keeps each job's folder from its first file on.
    FilePartWriter::setJobFolderRecorder(&SaveRestoreController::storeJobFolder);
    // Each call of the maker builds a new encoder bound to the queue passed in, and hands
    // ownership to the caller as the upload article source interface.
    QueueController::setUploadArticleSourceMaker([](QueueController& queue) {
        auto encoder = std::make_unique<YencEncodeController>();
        encoder->setQueuecontroller(&queue);
        return std::unique_ptr<UploadArticleSourceInterface>(std::move(encoder));
    });
}

EngineControllers::EngineControllers()
{
    registerServices();
}

EngineControllers::~EngineControllers()
{
    // The wiring holds plain pointers: undo the references that outlive a
    // controller before anything is destroyed.
    if (statsUsageController_) statsUsageController_->setNntpServersController(nullptr);
    if (displayController_) displayController_->setQueueController(nullptr);
    if (queueController_) {
        queueController_->setRepairController(nullptr);
        queueController_->setCleanupItemsController(nullptr);
        queueController_->setDeepLookupController(nullptr);
    }
    // Connections first: their threads call into the queue and statistics.
    if (queueController_) queueController_->neighbours() = {};
    connectionsController_.reset();
    // The connection threads read this one until they stopped.
    if (queueController_) queueController_->setConnectionsController(nullptr);
    // The writing threads report to the repair bookkeeping and the
    // files-on-disk index, destroyed next.
    if (queueController_) queueController_->fileWriteController().stop();
    // The runner's job source and gate lambdas capture the queue, which is still alive here and
    // released last.
    fileRepairExtractController_.reset();
    renameTitleController_.reset();
    repairController_.reset();
    fodController_.reset();
    downloadHistoryController_.reset();
    cleanupItemsController_.reset();
    statsUsageController_.reset();
    watchFolderController_.reset();
    nzbController_.reset();
    displayController_.reset();
    nntpServersController_.reset();
    // The deep lookup, watchdog and bandwidth limit controllers and both own status objects are
    // not reset here; they are destroyed after this body, in reverse declaration order.
    queueController_.reset();
}

void EngineControllers::setQueueStatus(MainQueueInterface* queueStatus)
{
    queueStatus_ = queueStatus;
    // If set after initControllers, the display controller is switched at once; if set before, the
    // wiring in initControllers hands it over.
    if (displayController_) displayController_->setQueueController(queueStatus);
}

void EngineControllers::initControllers(const Hooks& hooks)
{
    // steps_ is only appended to, never cleared, so it lists every step of every call.
    auto step = [this](const char* text) { steps_.append(QString::fromLatin1(text)); };

    // 1. Creation, in this order.
    queueController_ =
        hooks.makeQueueController ? hooks.makeQueueController() : std::make_unique<QueueController>();
    // Recorded under the same name whether the hook or the plain class made the scheduler.
    step("QueueController");
    nntpServersController_ = std::make_unique<NNTPServersController>();
    step("NNTPServersController");
    connectionsController_ = std::make_unique<ConnectionsController>();
    step("ConnectionsController");
    // A status object the caller set beforehand wins. Only when none was set does the engine make
    // its own, which needs the connections controller just created; the queue status below works
    // the same way.
    if (!connectionsStatus_) {
        ownConnectionsStatus_ = std::make_unique<ConnectionsControllerStatus>(connectionsController_.get());
        connectionsStatus_ = ownConnectionsStatus_.get();
    }
    if (!queueStatus_) {
        ownQueueStatus_ = std::make_unique<QueueControllerFlags>(queueController_.get());
        queueStatus_ = ownQueueStatus_.get();
    }
    displayController_ = std::make_unique<DisplayController>();
    step("DisplayController");
    nzbController_ = std::make_unique<NZBController>();
    step("NZBController");
    watchFolderController_ = std::make_unique<WatchFolderController>();
    step("WatchFolderController");
    statsUsageController_ = std::make_unique<StatsUsageController>();
    step("StatsUsageController");
    // Optional: without the hook nothing is made and no DockIconController step is recorded, so
    // StatsUsageController is followed directly by CleanupItemsController.
    if (hooks.createDockIconController) {
        hooks.createDockIconController();
        step("DockIconController");
    }
    cleanupItemsController_ = std::make_unique<CleanupItemsController>();
    step("CleanupItemsController");
    deepLookupController_ = std::make_unique<DeepLookupController>();
    step("DeepLookupController");
    downloadHistoryController_ = std::make_unique<DownloadHistoryController>();
    step("DownloadHistoryController");
    fodController_ = std::make_unique<FODController>();
    step("FODController");
    repairController_ = std::make_unique<RepairController>();
    step("RepairController");
    renameTitleController_ = std::make_unique<RenameTitleController>();
    step("RenameTitleController");
    watchdogController_ = std::make_unique<WatchdogController>();
    step("WatchdogController");
    bandwidthLimitController_ = std::make_unique<BandwidthLimitController>();
    step("BandwidthLimitController");

    // 2. Wiring, in this order.
    repairController_->setFodController(fodController_.get());
    step("RepairController setFodController");
    statsUsageController_->setNntpServersController(nntpServersController_.get());
    step("StatsUsageController setNntpServersController");
    connectionsController_->setNntpServersController(nntpServersController_.get());
    step("ConnectionsController setNntpServersController");
    connectionsController_->setQueueController(queueController_.get());
    step("ConnectionsController setQueueController");
    connectionsController_->setStatsUsageController(statsUsageController_.get());
    step("ConnectionsController setStatsUsageController");
    // Given queueStatus_, which by now is either the caller's object or the engine's own flags
    // over the scheduler.
    displayController_->setQueueController(queueStatus_);
    step("DisplayController setQueueController");
    // The hook is passed on as it is, and is empty if the caller gave none.
    displayController_->setViewBandwidth(hooks.addBandwidthValue);
    step("DisplayController setViewBandwidth");
    nzbController_->setQueueController(queueController_.get());
    step("NZBController setQueueController");
    watchFolderController_->setQueueController(queueController_.get());
    step("WatchFolderController setQueueController");
    watchFolderController_->setNzbController(nzbController_.get());
    step("WatchFolderController setNzbController");
    deepLookupController_->setQueueController(queueController_.get());
    step("DeepLookupController setQueueController");
    repairController_->setQueuecontroller(queueController_.get());
    step("RepairController setQueuecontroller");
    renameTitleController_->setFodController(fodController_.get());
    step("RenameTitleController setFodController");
    queueController_->setConnectionsController(connectionsController_.get());
    step("QueueController setConnectionsController");
    queueController_->setCleanupItemsController(cleanupItemsController_.get());
    step("QueueController setCleanupItemsController");
    queueController_->setNzbController(nzbController_.get());
    step("QueueController setNzbController");
    queueController_->setDeepLookupController(deepLookupController_.get());
    step("QueueController setDeepLookupController");
    queueController_->setDownloadHistoryController(downloadHistoryController_.get());
    step("QueueController setDownloadHistoryController");
    queueController_->setRepairController(repairController_.get());
    step("QueueController setRepairController");
    queueController_->setFodController(fodController_.get());
    step("QueueController setFodController");
    queueController_->setRenameTitleController(renameTitleController_.get());
    step("QueueController setRenameTitleController");
    watchdogController_->setQueueController(queueController_.get());
    step("WatchdogController setQueueController");

    // 3. The scheduler's neighbours: the connections it opens, the history
    // it records into, the post-processing runner it wakes and the name
    // correction it queues.
    fileRepairExtractController_ = std::make_unique<FileRepairExtractController>();
    step("FileRepairExtractController");
    QueueController* queue = queueController_.get();
    ConnectionsController* connections = connectionsController_.get();
    FileRepairExtractController* runner = fileRepairExtractController_.get();
    DownloadHistoryController* history = downloadHistoryController_.get();
    RenameTitleController* renamer = renameTitleController_.get();
    // Each time the runner wants work, it asks the scheduler for its first repair or extract
    // object.
    runner->setJobSource([queue] { return queue->getFirstRepairOrExtractObject(); });
    // The scheduler decides on the joined pieces: it receives their paths and two continuations,
    // one that deletes and then goes on (holding a copy of pieces), and the plain goOn.
    runner->setJoinedPiecesGate([queue](const QueuePtr& job, const JoinedPieces& pieces) {
        queue->joinedPiecesMayGo(job, pieces.paths, [pieces] { pieces.deleteThenGoOn(); }, pieces.goOn);
    });
    // The neighbour lambdas capture raw controller pointers, not this, so they stay valid only
    // while those controllers live; the destructor clears the neighbours before releasing the
    // connections.
    QueueController::Neighbours& n = queue->neighbours();
    n.connectAll = [connections] { connections->connectAll(); };
    n.connectServerID = [connections](const QString& serverID) { connections->connectServerID(serverID); };
    n.openConnections = [connections](qint64 count, const QString& serverID) {
        connections->openConnections(count, serverID);
    };
    n.addRowObject = [history](const QueuePtr& part) { history->addRowObject(part); };
    n.rescan = [runner] { runner->rescan(); };
    n.renameTitleForQueue = [renamer](const QueuePtr& root) { renamer->renameTitleForQueue(root); };
    // Both operations are queued on work queues the scheduler provides, the filename controller
    // queue and the NZB creator queue.
    n.addObfuscatedControllerOperation = [queue](const QueuePtr& root) {
        ObfuscatedController::addOperation(queue->filenameControllerQueue(), root);
    };
    n.addNZBCreatorOperation = [queue](const QueuePtr& upload) {
        NZBCreator::addOperation(queue->nzbCreatorQueue(), upload);
    };
    step("QueueController neighbours");
}
