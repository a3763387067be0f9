/*
 * Builds and runs the main window's content: a side bar of page buttons, a split view whose upper
 * container shows one page at a time above a lower pane, and a footer of status fields and a
 * bandwidth graph. Pages are made on demand and cached by the tags in kPages; the same tags drive
 * the side-bar buttons, the menu actions and the collapsing of the lower pane. Status text reaches
 * the footer from the engine's display controller, the free-space guard and the memory limiter,
 * and a one-second timer refreshes the dock icon and both guards. The constructor wires
 * notification observers and start-up and quit steps. Files handed in before the saved queue is
 * restored are held and parsed afterwards. Periodic saves begin only once the restore is whole,
 * and the closing window stops them before the final save.
 */
#include "ui/core/MainVC.h"

#include "controls/Artwork.h"
#include "controls/ButtonCellLSB.h"
#include "controls/ButtonCollapseBottom.h"
#include "controls/CoreArtwork.h"
#include "controls/SplitViewMain.h"
#include "controls/ViewFooter.h"
#include "controls/ViewLeftSideBar.h"
#include "core/DisplayController.h"
#include "core/Logger.h"
#include "core/MainConnectionsInterface.h"
#include "core/MainQueueInterface.h"
#include "nntp/NNTPServersController.h"
#include "platform/DefaultExtensionWrapper.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "postprocess/CleanupItemsController.h"
#include "postprocess/RepairController.h"
#include "queue/DownloadHistoryController.h"
#include "queue/NZBController.h"
#include "queue/QueueController.h"
#include "queue/WatchFolderController.h"
#include "queue/files/FODController.h"
#include "queue/state/SaveRestoreController.h"
#include "search/WatchdogController.h"
#include "stats/StatsUsageController.h"
#include "ui/core/AboutWC.h"
#include "ui/core/ClosingAppWC.h"
#include "ui/core/DockIconController.h"
#include "ui/core/HelpWC.h"
#include "ui/core/LoadingSaveStateWC.h"
#include "ui/core/LogVC.h"
#include "ui/nntp/BandwidthLimiterWC.h"
#include "ui/nntp/ConnectionsVC.h"
#include "ui/nntp/ViewBandwidth.h"
#include "ui/posting/MsgViewerWC.h"
#include "ui/posting/PostWC.h"
#include "ui/prefs/PrefsContext.h"
#include "ui/prefs/PrefsWC.h"
#include "ui/queue/QueuePasswordWC.h"
#include "ui/queue/QueueVC.h"
#include "ui/search/page/DeepLookupVC.h"
#include "ui/search/watchdog/WatchdogEditWC.h"
#include "ui/search/watchdog/WatchdogVC.h"
#include "ui/stats/StatisticsVC.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One side-bar entry. Its tag keys both the button map and the page cache and is the value
// changeTopViewController receives. Name labels a placeholder page, and title is the button's
// text.
struct PageInfo
{
    qint64 tag;
    const char* title;
    const char* name;   // the page controller's own name
    const char* button; // the side-bar button's name
    const char* image;  // the side-bar button's glyph
};

// Must match the Watchdog entry's tag in kPages; elsewhere that page is compared against the
// literal 6.
constexpr qint64 kWatchdogPageTag = 6;

// The divider never rises above this: room for the queue page's title bar
// and at least three of its rows (84 points each), whatever the lower pane
// holds or the settings remember.
constexpr int kUpperPageMinimumHeight = 76 + 3 * 84;

// The side bar, top to bottom; tag 5 (post) only lights its button.
constexpr PageInfo kPages[] = {
    {4, "Search", "DeepLookupVC", "lsbBtnSearch", CoreArtwork::kSideBarSearch},
    {2, "Queue", "QueueVC", "lsbBtnQueue", CoreArtwork::kSideBarQueue},
    {6, "Watchdog", "WatchdogVC", "lsbBtnWatchdog", CoreArtwork::kSideBarWatchdog},
    {5, "Post", "", "lsbBtnPost", CoreArtwork::kSideBarPost},
    {1, "Statistics", "StatisticsVC", "lsbBtnStats", CoreArtwork::kSideBarStatistics},
    {3, "Log", "LogVC", "lsbBtnLog", CoreArtwork::kSideBarLog},
};

// Parenting the label to the footer makes Qt delete it with the footer; the object name lets style
// sheets and lookups by name find it.
QLabel* statusLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

// Order matters: buildInterface must run first because the observers and label bindings below use
// the widgets it creates, and pages are shown only after initControllers has given the engine its
// controllers.
MainVC::MainVC(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainVC"));
    buildInterface();

    // Each observer is registered with this as its owner, which is how the destructor removes them
    // all in one call.
    NotificationHub& hub = NotificationHub::defaultCenter();
    hub.addObserver(QStringLiteral("ApplicationDidStartGUI"), this,
                    [this](const Notification&) { applicationDidStartGUI(); });
    hub.addObserver(QStringLiteral("ApplicationShouldTerminate"), this,
                    [this](const Notification&) { applicationShouldTerminate(); });
    hub.addObserver(SplitViewMain::collapseStateChangedNotification(), this, [this](const Notification& n) {
        // A notification without a "state" entry gives an invalid QVariant, whose toBool() is
        // false, so the button shows the pane as expanded.
        btnCollapseBottom_->setChecked(n.userInfo.value(QStringLiteral("state")).toBool());
    });
    hub.addObserver(QStringLiteral("ShowHelpWindowForTopic"), this, [this](const Notification& n) {
        // A missing "topic" entry converts to 0.
        showHelpWindow(n.userInfo.value(QStringLiteral("topic")).toLongLong());
    });
    hub.addObserver(QStringLiteral("BandwidthDisplayTypeChanged"), this,
                    [this](const Notification&) { updateBandwidthDisplayType(); });
    // The password window runs from the event loop, not inside the call of
    // whoever asked (a row's button handler, for one).
    hub.addObserver(QStringLiteral("ShowPasswordSheetForQueueArray"), this, [this](const Notification& n) {
        // The job list is captured by value so it outlives the notification until the queued call
        // runs.
        const QList<QueuePtr> jobs = n.userInfo.value(QStringLiteral("queuearray")).value<QList<QueuePtr>>();
        QTimer::singleShot(0, this, [this, jobs] {
            QueuePasswordWC::showPasswordSheetForQueueArray(jobs, engine_.queueController());
        });
    });
    hub.addObserver(QStringLiteral("OpenBandwidthLimiterWindow"), this,
                    [this](const Notification&) { showBandwidthLimiterWindow(); });
    hub.addObserver(QStringLiteral("OpenPostArticleWindow"), this, [this](const Notification& n) {
        openPostWindow(n.userInfo.value(QStringLiteral("queue")).value<QueuePtr>());
    });
    hub.addObserver(QStringLiteral("OpenMessagesViewer"), this, [this](const Notification& n) {
        openMessagesViewer(n.userInfo.value(QStringLiteral("dict")).toMap());
    });

    // Ticks only outside modal runs (see secondTimerSelector).
    secondTimer_.setInterval(1000);
    // The timer is a member, so it stops and disconnects when this view is destroyed.
    connect(&secondTimer_, &QTimer::timeout, this, &MainVC::secondTimerSelector);
    secondTimer_.start();

    logAppInformation();
    initControllers();
    // A stored tag outside 1, 2, 3, 4 and 6 falls through the page switch and shows no page at
    // first start.
    changeTopViewController(getLastUsedMainView());
    // Tag 1 is the only lower page: the connections view.
    changeBottomViewController(1);
    updateBandwidthDisplayType();

    // Maps the display controller's data keys to footer labels; the hash is copied into the lambda
    // below so it lives as long as the connection.
    DisplayController* display = engine_.displayController();
    const QHash<QString, QLabel*> bound = {{QStringLiteral("bandwidth"), textFieldBandwidth_},
                                           {QStringLiteral("bandwidthUnit"), textFieldBandwidthUnit_},
                                           {QStringLiteral("totalfiles"), textFieldFilesInQueue_},
                                           {QStringLiteral("timeleft"), textFieldTimeLeft_}};
    // A signal only carries changes made after connecting, so the labels are filled once from the
    // current data.
    for (auto it = bound.begin(); it != bound.end(); ++it)
        it.value()->setText(display->displayData().value(it.key()).toString());
    connect(display, &DisplayController::displayDataChanged, this,
            [bound](const QString& key, const QString& v) {
                // Keys with no label in the map give a null pointer and are ignored.
                if (QLabel* label = bound.value(key)) label->setText(v);
            });
    // Connecting to the label's own slot ends the connection when the label is destroyed.
    connect(&freeSpaceGuard_, &FreeSpaceGuard::displayTextChanged, textFieldDiskSpaceLeft_, &QLabel::setText);
    connect(&memoryLimiter_, &MemoryLimiter::displayTextChanged, textFieldFileMaxMemLimiter_,
            &QLabel::setText);

    // Must come before wireStartupChecks: the start-up step that loads the saved state calls the
    // load hook set here.
    useSaveRestoreController();
    loadingSaveStateTimer_.setSingleShot(true);
    connect(&loadingSaveStateTimer_, &QTimer::timeout, this, &MainVC::showLoadingSaveStateWindow);
    wireStartupChecks();
    wireQuitSequence();
}

// Removes every observer registered with this as owner, so no notification lambda runs on a
// destroyed view, and replaces the graph feed with an empty function.
MainVC::~MainVC()
{
    NotificationHub::defaultCenter().removeObserver(this);
    engine_.displayController()->setViewBandwidth({});
}

// Lays out the side bar on the left and, on the right, the split view above the footer; every
// widget made here is owned through Qt parenting.
void MainVC::buildInterface()
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* sideBar = new ViewLeftSideBar(this);
    sideBar->setObjectName(QStringLiteral("leftSideBar"));
    auto* sideLayout = new QVBoxLayout(sideBar);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    // One checkable button per kPages entry, top to bottom, stored in sideBar_ under the entry's
    // tag.
    for (const PageInfo& page : kPages) {
        auto* button = new ButtonCellLSB(sideBar);
        button->setText(QString::fromLatin1(page.title));
        button->setCheckable(true);
        button->setObjectName(QString::fromLatin1(page.button));
        button->setImage(Artwork::pixmap(QString::fromLatin1(page.image)));
        sideLayout->addWidget(button);
        sideBar_.insert(page.tag, button);
        const qint64 tag = page.tag;
        // The post button has no page: it clears its own check right after the click so it never
        // stays lit, and opens an empty post window.
        if (tag == 5) {
            connect(button, &QAbstractButton::clicked, this, [this, button] {
                button->setChecked(false);
                openPostWindow({});
            });
        } else {
            // The tag is captured by value, since the loop variable is gone by the time a click
            // arrives.
            connect(button, &QAbstractButton::clicked, this, [this, tag] { changeTopViewController(tag); });
        }
    }
    // The stretch keeps the buttons packed at the top of the side bar.
    sideLayout->addStretch(1);
    outer->addWidget(sideBar);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    splitViewMain_ = new SplitViewMain(right);
    splitViewMain_->setObjectName(QStringLiteral("splitViewMain"));
    // The containers hold whichever page is current; pages are parented to them and swapped in and
    // out of their layouts.
    topContainer_ = new QWidget(splitViewMain_);
    topContainer_->setObjectName(QStringLiteral("topContainer"));
    topContainer_->setLayout(new QVBoxLayout);
    topContainer_->layout()->setContentsMargins(0, 0, 0, 0);
    topContainer_->setMinimumHeight(kUpperPageMinimumHeight);
    bottomContainer_ = new QWidget(splitViewMain_);
    bottomContainer_->setObjectName(QStringLiteral("bottomContainer"));
    bottomContainer_->setLayout(new QVBoxLayout);
    bottomContainer_->layout()->setContentsMargins(0, 0, 0, 0);
    // The upper container is added first, so it is subview 0 and the lower pane is subview 1,
    // which bottomPaneIsCollapsed queries.
    splitViewMain_->addWidget(topContainer_);
    splitViewMain_->addWidget(bottomContainer_);
    splitViewMain_->setSizes({400, 160});
    rightLayout->addWidget(splitViewMain_, 1);

    auto* footer = new ViewFooter(right);
    footer->setObjectName(QStringLiteral("statusBar"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(8, 2, 8, 2);
    auto* collapse = new ButtonCollapseBottom(footer);
    collapse->setObjectName(QStringLiteral("btnCollapseBottom"));
    collapse->setCheckable(true);
    btnCollapseBottom_ = collapse;
    // Goes through toggleBottomPaneBtnClicked so the Watchdog page's rule and the forced-collapse
    // flag apply.
    connect(collapse, &QAbstractButton::clicked, this, [this] { toggleBottomPaneBtnClicked(); });
    footerLayout->addWidget(collapse);
    textFieldDiskSpaceLeft_ = statusLabel(footer, "textFieldDiskSpaceLeft");
    textFieldDiskSpaceLeft_->setToolTip(QStringLiteral("Free space in the download folder"));
    textFieldFileMaxMemLimiter_ = statusLabel(footer, "textFieldFileMaxMemLimiter");
    textFieldFilesInQueue_ = statusLabel(footer, "textFieldFilesInQueue");
    textFieldTimeLeft_ = statusLabel(footer, "textFieldTimeLeft");
    textFieldBandwidth_ = statusLabel(footer, "textFieldBandwidth");
    textFieldBandwidthUnit_ = statusLabel(footer, "textFieldBandwidthUnit");
    footerLayout->addWidget(new QLabel(QStringLiteral("Free:"), footer));
    footerLayout->addWidget(textFieldDiskSpaceLeft_);
    footerLayout->addSpacing(12);
    footerLayout->addWidget(new QLabel(QStringLiteral("Memory:"), footer));
    footerLayout->addWidget(textFieldFileMaxMemLimiter_);
    footerLayout->addStretch(1);
    footerLayout->addWidget(new QLabel(QStringLiteral("Files:"), footer));
    footerLayout->addWidget(textFieldFilesInQueue_);
    footerLayout->addSpacing(12);
    footerLayout->addWidget(new QLabel(QStringLiteral("Time left:"), footer));
    footerLayout->addWidget(textFieldTimeLeft_);
    footerLayout->addSpacing(12);
    footerLayout->addWidget(textFieldBandwidth_);
    footerLayout->addWidget(textFieldBandwidthUnit_);
    // Dark text: the footer is a light grey.
    for (QLabel* l : footer->findChildren<QLabel*>())
        l->setStyleSheet(QStringLiteral("color: #3c3c3c;"));
    // The graph is added after the styling loop, so only the text labels get the dark colour.
    footerLayout->addSpacing(6);
    // A 150 by 20 graph that initControllers feeds with bandwidth samples from the display
    // controller.
    viewBandwidth_ = new ViewBandwidth(QSize(150, 20), footer);
    footerLayout->addWidget(viewBandwidth_);
    // The speed toggles its unit and the memory figure opens its settings,
    // as buttons would; they stay plain fields to keep the bar compact.
    for (QLabel* l : {textFieldBandwidth_, textFieldBandwidthUnit_, textFieldFileMaxMemLimiter_}) {
        l->setCursor(Qt::PointingHandCursor);
        // The filter routes their mouse releases to eventFilter.
        l->installEventFilter(this);
    }
    textFieldFileMaxMemLimiter_->setToolTip(
        QStringLiteral("Memory used against the limit (click to change)"));
    rightLayout->addWidget(footer);
    outer->addWidget(right, 1);
}

// Writes a header block to the log at level 0. The watch folder and final folder lines appear only
// when their settings are switched on.
void MainVC::logAppInformation()
{
    UserDefaults& d = UserDefaults::standard();
    BLOG(0, "-");
    BLOG(0, "Starting %@ v%@ build %@", d.stringForKey(QStringLiteral("appName")),
         d.stringForKey(QStringLiteral("appVersionNr")), d.stringForKey(QStringLiteral("appBuildNr")));
    BLOG(0, "Copyright (c) %@ the Binorama developers",
         QDate::currentDate().toString(QStringLiteral("yyyy")));
    BLOG(0, "-");
    BLOG(0, "Folder and File locations:");
    BLOG(0, " * App Support Folder\t: %@", d.stringForKey(QStringLiteral("appSupportPath")));
    if (d.boolForKey(QStringLiteral("enableWatchFolder")))
        BLOG(0, " * NZB Watch Folder\t\t: %@", d.stringForKey(QStringLiteral("watchFolderPath")));
    BLOG(0, " * Download Folder\t\t: %@", d.stringForKey(QStringLiteral("downloadPath")));
    if (d.boolForKey(QStringLiteral("moveAfterDownload")))
        BLOG(0, " * Final Folder\t\t\t: %@", d.stringForKey(QStringLiteral("moveAfterDownloadPath")));
    BLOG(0, " * Logfile\t\t\t\t: %@", d.stringForKey(QStringLiteral("logFilePath")));
    BLOG(0, "-");
}

// Creates the engine's controllers, then binds this view to them. The hook lets the engine decide
// when the dock icon controller is made; it is parented to this view.
void MainVC::initControllers()
{
    EngineControllers::Hooks hooks;
    hooks.createDockIconController = [this] { dockIconController_ = new DockIconController(this); };
    engine_.initControllers(hooks);
    if (WatchdogController* watchdog = engine_.watchdogController()) {
        // The Watchdog controller opens its edit window through this presenter, with this view as
        // its parent.
        watchdog->setEditWindowPresenter([this, watchdog](const WatchdogPtr& entry) {
            WatchdogEditWC::showWindow(entry, watchdog, this);
        });
    }
    engine_.displayController()->setViewBandwidth(
        [graph = QPointer<ViewBandwidth>(viewBandwidth_)](qint64 bits) {
            if (graph) graph->addBandwidthValue(bits);
        });
    // The queue page exists from the start whatever page is shown first.
    createPage(2);
    // A 128 by 128 image that updateDockIcon shows while the queue holds files.
    downloadDockItem_ = Artwork::image(QString::fromLatin1(CoreArtwork::kDownloadDockIcon), QSize(128, 128));
    // The fallback that queueFlags() returns whenever no queue status interface is set.
    queueFlags_ = std::make_unique<QueueControllerFlags>(engine_.queueController());
    // Runs after queueFlags_ is made, so even a null status from the engine leaves the guards with
    // the fallback.
    setQueueStatus(engine_.queueStatus());
    setConnectionsStatus(engine_.connectionsStatus());
}

// Prefers the queue status interface and falls back to the flags wrapped around the queue
// controller.
MainQueueFlags* MainVC::queueFlags() const
{
    if (queueStatus_) return queueStatus_;
    return queueFlags_.get();
}

// Passes the status on to the engine and gives both guards queueFlags(), so they follow whichever
// source is current.
void MainVC::setQueueStatus(MainQueueInterface* queueStatus)
{
    queueStatus_ = queueStatus;
    engine_.setQueueStatus(queueStatus);
    freeSpaceGuard_.setQueueController(queueFlags());
    memoryLimiter_.setQueueController(queueFlags());
}

// The connections status reaches the engine and the start-up checks; toggleConnections and the
// closing window read it from connectionsStatus_.
void MainVC::setConnectionsStatus(MainConnectionsInterface* connectionsStatus)
{
    connectionsStatus_ = connectionsStatus;
    engine_.setConnectionsStatus(connectionsStatus);
    startupChecks_.setConnectionsController(connectionsStatus);
}

// --- files from outside ---

void MainVC::addOpenFiles(const QStringList& files)
{
    // Files are held until the saved state is loaded; the list is not deduplicated, so a file
    // given twice is parsed twice.
    dragdropFilesArray_.append(files);
    if (guiIsLoaded_) addFilesToNZBController();
}

// Hands held files to the queue page, the NZB parser and the importOpenFiles signal. Empty does
// nothing.
void MainVC::addFilesToNZBController()
{
    if (dragdropFilesArray_.isEmpty()) return;
    // The member is emptied before any work, so files added during parsing wait for the next call
    // and are never parsed twice.
    const QStringList files = std::exchange(dragdropFilesArray_, {});
    if (QueueVC* queue = queueVC()) queue->revealJobsOf(files);
    if (NZBController* nzb = engine_.nzbController()) nzb->parseArray(files);
    Q_EMIT importOpenFiles(files);
}

// --- pages ---

QAbstractButton* MainVC::sideBarButton(qint64 tag) const
{
    return sideBar_.value(tag);
}

// The tag of the upper page shown at the last quit; storeLastUsedMainView writes it.
qint64 MainVC::getLastUsedMainView() const
{
    return UserDefaults::standard().integerForKey(QStringLiteral("lastUsedMainView"));
}

void MainVC::storeLastUsedMainView()
{
    // Stores the current tag, including one that showed no page.
    UserDefaults::standard().setInteger(currentTopVCTag_, QStringLiteral("lastUsedMainView"));
}

// Unchecks every button and then lights the tag's; a tag with no button leaves them all unlit.
void MainVC::changeActiveLSBButtonTo(qint64 tag)
{
    for (ButtonCellLSB* b : std::as_const(sideBar_))
        b->setChecked(false);
    if (ButtonCellLSB* b = sideBar_.value(tag)) b->setChecked(true);
}

// Makes a page at most once per tag and caches it in pages_, so later calls return the same
// widget. A new page is hidden: menuPostMessage, for one, makes the search page without showing
// it.
QWidget* MainVC::createPage(qint64 tag)
{
    if (QWidget* page = pages_.value(tag)) return page;
    QWidget* page = nullptr;
    if (tag == 3) {
        page = new LogVC(topContainer_);
    } else if (tag == 2) {
        auto* queue = new QueueVC(topContainer_);
        // The queue page gets its controllers before loadView, which builds its view from them.
        queue->setQueueController(engine_.queueController());
        queue->setNzbController(engine_.nzbController());
        queue->loadView();
        page = queue;
    } else if (tag == 1) {
        page = new StatisticsVC(engine_.statsUsageController(), engine_.nntpServersController(), topContainer_);
    } else if (tag == 6) {
        page = new WatchdogVC(engine_.watchdogController(), topContainer_);
    } else if (tag == 4) {
        auto* search = new DeepLookupVC(topContainer_);
        search->setQueueController(engine_.queueController());
        search->setDeepLookupController(engine_.deepLookupController());
        search->setNntpServersController(engine_.nntpServersController());
        search->setMnuItemExportNZB(mnuItemExportNZB_);
        page = search;
    } else {
        // The page of this tag comes with its own subsystem; until then a
        // named placeholder holds its place.
        const PageInfo* info = nullptr;
        // Tags in kPages are unique, so at most one entry matches; a tag missing from it gives a
        // placeholder with empty text and name.
        for (const PageInfo& p : kPages)
            if (p.tag == tag) info = &p;
        auto* label = new QLabel(QString::fromLatin1(info ? info->title : ""), topContainer_);
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(QString::fromLatin1(info ? info->name : ""));
        page = label;
    }
    // Hidden so a newly parented page does not show over the current one until
    // changeTopViewController puts it in the layout.
    page->hide();
    pages_.insert(tag, page);
    return page;
}

// Shows the upper page for a tag. Reopens a hidden main window first, then lights the button.
// Stats, log and Watchdog collapse the lower pane; queue and search reopen it only if a page
// change had closed it.
void MainVC::changeTopViewController(qint64 tag)
{
    if (window() && !window()->isVisible() && window() != this)
        NotificationHub::defaultCenter().post(QStringLiteral("ReopenMainWindow"), this);
    // Runs before the same-tag return: clicking the lit checkable button unchecks it, and this
    // lights it again.
    changeActiveLSBButtonTo(tag);
    if (tag == currentTopVCTag_) return;
    // The old page leaves the layout but stays cached in pages_ for reuse.
    if (topVC_) {
        topContainer_->layout()->removeWidget(topVC_);
        topVC_->hide();
    }
    switch (tag) {
    case 1:
    case 3:
    case 6:
        topVC_ = createPage(tag);
        forceCollapseBottom();
        break;
    case 2:
    case 4:
        topVC_ = createPage(tag);
        forceExpandBottom();
        // The search page takes the NZB-export menu item here once it can
        // export its chosen results.
        break;
    // Any other tag leaves topVC_ as it was, so the previous page is put back and shown below,
    // while the new tag is still recorded as current.
    default:
        break;
    }
    if (topVC_) {
        topContainer_->layout()->addWidget(topVC_);
        topVC_->show();
    }
    currentTopVCTag_ = tag;
}

// Only tag 1 has a lower page. The connections view is made once, with its controller set before
// viewDidLoad, and kept in connectionsVC_.
void MainVC::changeBottomViewController(qint64 tag)
{
    if (tag == currentBottomVCTag_) return;
    if (bottomVC_) {
        bottomContainer_->layout()->removeWidget(bottomVC_);
        bottomVC_->hide();
    }
    if (tag == 1) {
        if (!connectionsVC_) {
            auto* page = new ConnectionsVC(bottomContainer_);
            page->setConnectionsController(engine_.connectionsController());
            page->viewDidLoad();
            connectionsVC_ = page;
        }
        bottomVC_ = connectionsVC_;
    }
    if (bottomVC_) {
        bottomContainer_->layout()->addWidget(bottomVC_);
        bottomVC_->show();
    }
    currentBottomVCTag_ = tag;
}

// --- the lower pane ---

bool MainVC::bottomPaneIsCollapsed() const
{
    // Index 1 is the lower container, the second widget added to the split view.
    return splitViewMain_->isSubviewCollapsed(1);
}

// Each pane change below updates the footer button afterwards so its check matches the pane.
void MainVC::toggleBottomPane()
{
    splitViewMain_->toggleBottomPane();
    updateCollapseButtonBottom();
}

void MainVC::expandBottomPane()
{
    splitViewMain_->expandBottomPane();
    updateCollapseButtonBottom();
}

void MainVC::collapseBottomPane()
{
    splitViewMain_->collapseBottomPane();
    updateCollapseButtonBottom();
}

// Collapses only an expanded pane and records that a page change did it. Example: Queue with the
// pane open, then Log collapses it and sets the flag; back on Queue the flag reopens it. If the
// pane was already closed on Queue, the flag stays unset and Queue keeps it closed.
void MainVC::forceCollapseBottom()
{
    if (bottomPaneIsCollapsed()) return;
    collapseBottomPane();
    UserDefaults::standard().setBool(true, QStringLiteral("bottomViewForcedCollapsed"));
}

// The flag is always cleared; the pane opens only if a page change had closed it.
void MainVC::forceExpandBottom()
{
    UserDefaults& d = UserDefaults::standard();
    const bool wasForced = d.boolForKey(QStringLiteral("bottomViewForcedCollapsed"));
    d.setBool(false, QStringLiteral("bottomViewForcedCollapsed"));
    if (wasForced) expandBottomPane();
}

// A manual toggle clears the flag, so the next page change does not undo the user's choice.
void MainVC::resetBottomForcedCollapse()
{
    UserDefaults::standard().setBool(false, QStringLiteral("bottomViewForcedCollapsed"));
}

void MainVC::updateCollapseButtonBottom()
{
    btnCollapseBottom_->setChecked(bottomPaneIsCollapsed());
}

// --- buttons and menu items ---

void MainVC::toggleBottomPaneBtnClicked()
{
    // On the Watchdog page the pane stays as it is; the click has already flipped the checkable
    // button, so it is set back to match the pane.
    if (currentTopVCTag_ == 6) {
        updateCollapseButtonBottom();
        return;
    }
    resetBottomForcedCollapse();
    toggleBottomPane();
}

// A release on the speed or its unit toggles the unit, and a release on the memory figure opens
// its settings; returning true consumes the event. Every other event goes to the base class.
bool MainVC::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == textFieldBandwidth_ || watched == textFieldBandwidthUnit_) {
            bandwidthTypeBtnClicked();
            return true;
        }
        if (watched == textFieldFileMaxMemLimiter_) {
            changeMaxMemLimiterBtnClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The menu's page items use the kPages tags and go through changeTopViewController, so the button
// and lower pane follow as for a click.
void MainVC::menuShowStatistics()
{
    changeTopViewController(1);
}

void MainVC::menuShowQueue()
{
    changeTopViewController(2);
}

void MainVC::menuShowLog()
{
    changeTopViewController(3);
}

void MainVC::menuShowDeepLookup()
{
    changeTopViewController(4);
}

void MainVC::menuShowWatchdog()
{
    changeTopViewController(6);
}

void MainVC::menuShowBandwidthLimiterWindow()
{
    showBandwidthLimiterWindow();
}

void MainVC::mnuShowPreferences()
{
    showPrefsWindow();
}

// Null if page 2 is missing or is not a QueueVC; initControllers makes it, so the queue menu items
// below normally reach it.
QueueVC* MainVC::queueVC() const
{
    return qobject_cast<QueueVC*>(pages_.value(2));
}

void MainVC::menuOpenNZBFile()
{
    if (QueueVC* q = queueVC()) q->addNZBFiles();
}

void MainVC::menuExportAsNZBFile()
{
    // Exports only from a search page that already exists; unlike menuPostMessage, it does not
    // make one.
    if (auto* search = qobject_cast<DeepLookupVC*>(pages_.value(4))) search->saveAsNZB();
}

void MainVC::menuPostMessage()
{
    // Makes the hidden search page if needed, since the post window is opened through it; the
    // empty argument means no reply target.
    if (auto* search = qobject_cast<DeepLookupVC*>(createPage(4))) search->openPostMsgWindowAndReplyTo({});
}

void MainVC::menuToggleFilesPanel()
{
    if (QueueVC* q = queueVC()) q->toggleRightPane();
}

void MainVC::menuCleanupQueue()
{
    if (QueueVC* q = queueVC()) q->cleanup();
}

void MainVC::menuPauseSelectedQueueObjects()
{
    if (QueueVC* q = queueVC()) q->pauseSelection();
}

void MainVC::menuResumeSelectedQueueObjects()
{
    if (QueueVC* q = queueVC()) q->resumeSelection();
}

void MainVC::menuCancelSelectedQueueObjects()
{
    if (QueueVC* q = queueVC()) q->cancelSelection();
}

void MainVC::menuPauseAllQueueObjects()
{
    if (QueueVC* q = queueVC()) q->pauseAllObjects();
}

void MainVC::menuResumeAllQueueObjects()
{
    if (QueueVC* q = queueVC()) q->resumeAllObjects();
}

void MainVC::menuCancelAllQueueObjects()
{
    if (QueueVC* q = queueVC()) q->cancelAllObjects();
}

// The web addresses come from settings keys; openWebPageForKey logs when one cannot be opened.
void MainVC::menuOpenForumWebpage()
{
    openWebPageForKey(QStringLiteral("htmlLinkForum"));
}

void MainVC::menuOpenSupportWebpage()
{
    openWebPageForKey(QStringLiteral("htmlLinkContactus"));
}

void MainVC::menuOpenAgreementWebpage()
{
    openWebPageForKey(QStringLiteral("htmlLinkAgreement"));
}

void MainVC::menuOpenPrivacyPolicyWebpage()
{
    openWebPageForKey(QStringLiteral("htmlLinkPrivacyPolicy"));
}

void MainVC::menuShowDocumentation()
{
    // Help (F1) opens the topic of the page in front: the Watchdog's on the
    // Watchdog page, the search service's everywhere else.
    showHelpWindow(currentTopVCTag_ == kWatchdogPageTag ? WatchdogVC::kHelpTopic : 1);
}

// Does nothing while the window is visible or when this view is its own window.
void MainVC::menuShowMainWindow()
{
    if (window() && window() != this && !window()->isVisible())
        NotificationHub::defaultCenter().post(QStringLiteral("ReopenMainWindow"), this);
}

void MainVC::changeMaxMemLimiterBtnClicked()
{
    // Goes through openPrefsWindow, so an open preferences window is closed and replaced by one
    // showing view tag 8.
    showPrefsWindowWithViewTag(8);
}

void MainVC::menuToggleConnectionsView()
{
    // Unlike the footer button, this ignores the Watchdog page's rule and leaves the
    // forced-collapse flag as it is.
    toggleBottomPane();
}

void MainVC::bandwidthTypeBtnClicked()
{
    // Flips the stored unit setting, then refreshes tooltips and the speed text.
    UserDefaults& d = UserDefaults::standard();
    d.setBool(!d.boolForKey(QStringLiteral("showMegaBytesPerSecond")),
              QStringLiteral("showMegaBytesPerSecond"));
    updateBandwidthDisplayType();
}

void MainVC::toggleConnections()
{
    // Through the page's button, so that its blinking follows.
    if (ConnectionsVC* page = connectionsVC())
        page->menuToggleConnections();
    else if (connectionsStatus_)
        connectionsStatus_->toggleManuallyConnect();
}

// The limiter window once made, or null before the first showBandwidthLimiterWindow.
BandwidthLimiterWC* MainVC::bandwidthLimiterWC() const
{
    return bandwidthLimiterWC_;
}

ConnectionsVC* MainVC::connectionsVC() const
{
    // The cast yields null once the connections view has been destroyed or was never made.
    return qobject_cast<ConnectionsVC*>(connectionsVC_.data());
}

// The conditions short-circuit: an empty or invalid address is logged at level 3 without calling
// openUrl, as is one the platform refuses.
void MainVC::openWebPageForKey(const QString& settingKey)
{
    const QString address = UserDefaults::standard().stringForKey(settingKey);
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid() || !QDesktopServices::openUrl(url))
        BLOG(3, "Failed to open url: %@", address);
}

// Both speed fields share one tooltip naming the unit in force; the display controller is then
// asked to redo the speed text in that unit.
void MainVC::updateBandwidthDisplayType()
{
    const QString tip =
        UserDefaults::standard().boolForKey(QStringLiteral("showMegaBytesPerSecond"))
            ? QStringLiteral("Current download speed in Mega Bytes per second (click to toggle)")
            : QStringLiteral("Current download speed in Mega bits per second (click to toggle)");
    textFieldBandwidthUnit_->setToolTip(tip);
    textFieldBandwidth_->setToolTip(tip);
    engine_.displayController()->updateBandwidthTextField();
}

// --- child windows ---

void MainVC::showPrefsWindowWithViewTag(int tag)
{
    openPrefsWindow(tag);
}

PrefsWC* MainVC::prefsWC() const
{
    return prefsWC_;
}

// An open window is brought to the front as it is, on whatever page it shows; otherwise a new one
// opens at its default page.
void MainVC::showPrefsWindow()
{
    if (prefsWC_) {
        prefsWC_->raise();
        prefsWC_->activateWindow();
        return;
    }
    openPrefsWindow(std::nullopt);
}

void MainVC::openPrefsWindow(std::optional<int> tag)
{
    // A page asked for gets a fresh window; the open one closes first, so
    // that its server changes are compared and saved before the new window
    // copies the list.
    if (prefsWC_) prefsWC_->close();
    // Parented to the top-level window and built from a snapshot of the engine's settings taken
    // now.
    prefsWC_ = new PrefsWC(PrefsContext::fromEngine(engine_), tag, window());
    prefsWC_->setAttribute(Qt::WA_DeleteOnClose);
    // The window is deleted whether it is closed directly or ends as a dialog.
    connect(prefsWC_, &QDialog::finished, prefsWC_, &QObject::deleteLater);
    prefsWC_->show();
}

// Each call opens a new post window; any number can be open at once.
PostWC* MainVC::openPostWindow(const QueuePtr& replyObject)
{
    auto* post = new PostWC(PrefsContext::fromEngine(engine_), replyObject, window());
    // Closed windows are dropped here, not from their destroyed signal: a
    // widget emits it half destroyed, before its guards are cleared.
    postWindows_.removeIf([](const QPointer<PostWC>& p) { return p.isNull(); });
    postWindows_.append(post);
    post->showWindow();
    return post;
}

// Returns only windows still alive, skipping null guards.
QList<PostWC*> MainVC::postWindows() const
{
    QList<PostWC*> open;
    for (const QPointer<PostWC>& p : postWindows_)
        if (p) open.append(p);
    return open;
}

// Missing "filepath" or "filepart" entries give an empty path or a default QueuePtr.
MsgViewerWC* MainVC::openMessagesViewer(const QVariantMap& dict)
{
    auto* viewer = new MsgViewerWC(dict.value(QStringLiteral("filepath")).toString(),
                                   dict.value(QStringLiteral("filepart")).value<QueuePtr>(), window());
    // Pruned as the post windows are, before each append.
    msgViewers_.removeIf([](const QPointer<MsgViewerWC>& v) { return v.isNull(); });
    msgViewers_.append(viewer);
    viewer->showWindow();
    return viewer;
}

QList<MsgViewerWC*> MainVC::msgViewers() const
{
    QList<MsgViewerWC*> open;
    for (const QPointer<MsgViewerWC>& v : msgViewers_)
        if (v) open.append(v);
    return open;
}

void MainVC::showBandwidthLimiterWindow()
{
    // Made once and kept: it is a tool window beside the main window, not a
    // dialog.
    if (!bandwidthLimiterWC_) bandwidthLimiterWC_ = new BandwidthLimiterWC(this);
    // The controller is set on the first show, or again whenever the window no longer has one.
    if (!bandwidthLimiterWC_->bandwidthLimitController())
        bandwidthLimiterWC_->setBandwidthLimitController(engine_.bandwidthLimitController());
    bandwidthLimiterWC_->showWindow();
}

// The modal run blocks until the window ends. The pointer is checked again before it is hidden and
// scheduled for deletion.
void MainVC::showAboutWindow()
{
    if (!aboutWC_) aboutWC_ = new AboutWC(this);
    aboutWC_->runModal();
    if (aboutWC_) {
        aboutWC_->hide();
        aboutWC_->deleteLater();
    }
}

// Made once and reused; each call moves it to the requested topic before showing it.
void MainVC::showHelpWindow(qint64 topic)
{
    if (!helpWC_) helpWC_ = new HelpWC(this);
    helpWC_->setTopic(topic);
    helpWC_->showWindow();
}

// --- the one-second timer ---

void MainVC::secondTimerSelector()
{
    // The platform's default-mode timer does not fire while a modal window
    // runs; Qt's timers do, so the pause is made here.
    if (QApplication::activeModalWidget()) return;
    // Each tick refreshes the dock icon, checks free disk space and reports memory use; the guards
    // push their new text to the footer labels.
    updateDockIcon();
    freeSpaceGuard_.checkFreeSpaceOnDisk();
    memoryLimiter_.report_memory();
}

// Swaps the dock icon only on a change between an empty and a non-empty queue, tracked by
// alternateDockIconIsActive_. While the download icon is up, it shows the file count and segment
// progress. Example: 3 files, 1000 segments, 250 left gives label "3", maximum 1000, value 250.
// Nothing happens without both a status source and a dock controller.
void MainVC::updateDockIcon()
{
    if (!queueStatus_ || !dockIconController_) return;
    const qint64 n = qint64(queueStatus_->filesInQueue());
    if (n < 1) {
        if (alternateDockIconIsActive_) {
            alternateDockIconIsActive_ = false;
            dockIconController_->resetDockItem();
        }
    } else if (!alternateDockIconIsActive_) {
        alternateDockIconIsActive_ = true;
        dockIconController_->changeDockIconTo(downloadDockItem_);
    }
    if (alternateDockIconIsActive_) {
        dockIconController_->changeTextLabel(QString::number(n));
        dockIconController_->setProgressBarMaxValue(queueStatus_->segmentsInQueue());
        dockIconController_->progressbarValue(queueStatus_->segmentsInQueueLeft());
    }
}

// --- start-up ---

void MainVC::useSaveRestoreController()
{
    // One controller for the restore (its cancel must reach the running
    // load) and a fresh one for the save at quit.
    auto restore = std::make_shared<SaveRestoreController>();
    restore->setQueueController(engine_.queueController());
    restore->setRepairController(engine_.repairController());
    restore_ = restore;
    // The scheduler watches the queue controller for changes to save.
    saveStateScheduler_.observe(engine_.queueController());
    // Watch-folder imports wait until the restore is whole; saveStateLoaded releases them.
    if (WatchFolderController* watch = engine_.watchFolderController()) watch->holdImports();
    // The save hooks hold guarded pointers, so a controller destroyed before a save is skipped.
    QPointer<QueueController> queue = engine_.queueController();
    QPointer<FODController> fod = engine_.fodController();
    QPointer<StatsUsageController> stats = engine_.statsUsageController();
    if (queue) {
        QPointer<SaveStateScheduler> scheduler(&saveStateScheduler_);
        // Lets the queue ask for an immediate save followed by a continuation; synced asks for a
        // commit that waits for the disk.
        queue->neighbours().saveStateThen = [scheduler](std::function<void()> then, bool synced) {
            if (scheduler)
                scheduler->saveNowThen(std::move(then),
                                       synced ? DBStore::Commit::Synced : DBStore::Commit::Committed);
        };
        // Work handed here runs once a synced save has reached the disk.
        queue->neighbours().afterStoreSynced = [scheduler](std::function<void()> work) {
            if (scheduler) scheduler->afterSynced(std::move(work));
        };
    }
    // Load and cancel share the one restore controller; the save hook makes a fresh
    // SaveRestoreController for every save.
    setSaveStateHooks([restore] { restore->loadQueue(); }, [restore] { restore->cancelLoading(); },
                      [queue, fod, stats](DBStore::Commit commit) {
                          // With the queue controller gone, the save reports failure.
                          if (!queue) return false;
                          SaveRestoreController save;
                          save.setQueueController(queue);
                          // The files-on-disk index is written with the
                          // queue: after a crash the files that restored
                          // jobs had written are known as after a quit, and
                          // their repair counts them.
                          // No step waits for the index to reach the
                          // disk: only the save at quit syncs it.
                          // An index write the store refused (it logged
                          // why) leaves the index of the last save that
                          // stored it, and the queue is stored all the
                          // same: its jobs are worth more than the index,
                          // and a written file the index lacks after a
                          // crash counts as missing to its set, which
                          // checks or fetches it again; no file is lost.
                          const bool stored = save.saveQueue(
                              [fod](DBStore::Commit indexCommit) {
                                  // A Final commit passes through to the index; any other kind is
                                  // written as Committed.
                                  if (fod)
                                      (void)fod->saveAllEntries(indexCommit == DBStore::Commit::Final
                                                                    ? DBStore::Commit::Final
                                                                    : DBStore::Commit::Committed);
                              },
                              commit);
                          // The day's usage goes with it, written as the
                          // index is: a kill loses no more of it than of
                          // the queue.
                          if (stats)
                              stats->exportToday(commit == DBStore::Commit::Final ? DBStore::Commit::Final
                                                                                  : DBStore::Commit::Committed);
                          // Only the queue's own result is reported; the index and usage writes do
                          // not change it.
                          return stored;
                      });
    // Checkpoints the queue, file index and usage stores at the same log size threshold.
    saveStateScheduler_.setCheckpointFunction([fod] {
        SaveRestoreController::checkpointStore(SaveStateScheduler::kCheckpointLogBytes);
        if (fod) fod->checkpointStore(SaveStateScheduler::kCheckpointLogBytes);
        StatsUsageController::checkpointStore(SaveStateScheduler::kCheckpointLogBytes);
    });
    // Only the save state names files a step takes away: the index follows.
    saveStateScheduler_.setSyncFunction([] { return SaveRestoreController::syncStore(); });
}

// The save function kept in saveQueue_ is the same one the scheduler runs and the closing window
// calls for the last save.
void MainVC::setSaveStateHooks(std::function<void()> loadQueue, std::function<void()> cancelLoading,
                               std::function<bool(DBStore::Commit)> saveQueue)
{
    loadQueue_ = std::move(loadQueue);
    cancelLoading_ = std::move(cancelLoading);
    saveQueue_ = std::move(saveQueue);
    saveStateScheduler_.setSaveFunction(saveQueue_);
}

// Hands StartupChecks the callbacks it runs at start-up; it decides their order, and this view
// only supplies each step's work.
void MainVC::wireStartupChecks()
{
    StartupChecks::Steps s;
    s.statsStartUp = [this] {
        if (engine_.statsUsageController()) engine_.statsUsageController()->startUp();
    };
    s.updateCollapseButtonBottom = [this] { updateCollapseButtonBottom(); };
    // Asks whether this application is the platform's default handler for the nzb extension.
    s.isDefaultAppForNZB = [] {
        return DefaultExtensionWrapper::isBundleIdentifier(
            DefaultExtensionWrapper::applicationBundleIdentifier(), QStringLiteral("nzb"));
    };
    s.makeDefaultAppForNZB = [] {
        DefaultExtensionWrapper::makeBundleIdentifier(DefaultExtensionWrapper::applicationBundleIdentifier(),
                                                      QStringLiteral("nzb"));
    };
    s.showPrefsWindowWithViewTag = [this](int tag) { showPrefsWindowWithViewTag(tag); };
    // An empty string when no server controller exists; otherwise its report of a failed read of
    // the server store.
    s.serverStoreReadFailure = [this] {
        return engine_.nntpServersController() ? engine_.nntpServersController()->storeReadFailure() : QString();
    };
    s.checkFreeSpaceOnDisk = [this] { freeSpaceGuard_.checkFreeSpaceOnDisk(); };
    s.startWatchFolderController = [this] {
        if (engine_.watchFolderController()) engine_.watchFolderController()->restart();
    };
    s.startLoadingSaveStateTimer = [this] { startLoadingSaveStateTimer(); };
    s.loadCleanupItems = [this] {
        if (engine_.cleanupItemsController()) engine_.cleanupItemsController()->loadItems();
    };
    s.disableExportMenuItem = [this] {
        if (mnuItemExportNZB_) mnuItemExportNZB_->setEnabled(false);
    };
    s.loadSaveStateFromDB = [this] {
        // SaveRestoreController (queueController, repairController) loadQueue.
        if (loadQueue_) loadQueue_();
    };
    // Guarded by QPointer because it may run after this view is gone. The wait window is closed
    // and held files are parsed before guiIsLoaded_ is set; from then on addOpenFiles parses at
    // once.
    s.saveStateLoaded = [self = QPointer<MainVC>(this)] {
        if (!self) return;
        self->stopLoadingSaveStateTimer();
        self->addFilesToNZBController();
        self->guiIsLoaded_ = true;
        // Saves while running begin once the restored queue is whole, and
        // so do the watch folder's imports.
        self->restore_->whenRestored([self] {
            if (!self) return;
            self->queueIsRestored_ = true;
            self->saveStateScheduler_.start();
            if (WatchFolderController* watch = self->engine_.watchFolderController()) watch->releaseImports();
        });
    };
    s.resetWatchdogQueue = [this] {
        if (engine_.watchdogController()) engine_.watchdogController()->resetWatchdogQueue();
    };
    // Lets the start-up checks stop once the quit sequence has begun.
    s.isTerminating = [this] { return quitSequence_.appIsTerminating(); };
    startupChecks_.setSteps(std::move(s));
}

// Triggered by the ApplicationDidStartGUI notification wired in the constructor.
void MainVC::applicationDidStartGUI()
{
    startupChecks_.applicationDidStartGUI();
}

// The setting is in seconds and the timer takes milliseconds: 1.5 becomes 1500; fractions below a
// millisecond truncate to 0.
void MainVC::startLoadingSaveStateTimer()
{
    const float delay = UserDefaults::standard().floatForKey(QStringLiteral("saveStateWindowDelay"));
    loadingSaveStateTimer_.start(int(delay * 1000));
}

// Stops a pending show and closes the window if it is already up.
void MainVC::stopLoadingSaveStateTimer()
{
    loadingSaveStateTimer_.stop();
    closeLoadingSaveStateWindow();
}

// Blocks in a modal run. A return of 0 while the window still exists closes it and cancels the
// load; if closeLoadingSaveStateWindow already ran, the pointer is null and nothing more happens.
void MainVC::showLoadingSaveStateWindow()
{
    if (!loadingSaveStateWC_) loadingSaveStateWC_ = new LoadingSaveStateWC(this);
    const long code = loadingSaveStateWC_->runModal();
    if (code == 0 && loadingSaveStateWC_) {
        closeLoadingSaveStateWindow();
        if (cancelLoading_) cancelLoading_();
    }
}

// Clearing the pointer makes a second call do nothing and lets the next show make a new window.
void MainVC::closeLoadingSaveStateWindow()
{
    if (!loadingSaveStateWC_) return;
    loadingSaveStateWC_->closeWindow();
    loadingSaveStateWC_->deleteLater();
    loadingSaveStateWC_ = nullptr;
}

// --- quit ---

void MainVC::wireQuitSequence()
{
    // Supplies the quit sequence with the state it inspects and the steps it runs, in the order it
    // chooses.
    QuitSequence::Steps s;
    s.queueArray = [this] {
        return engine_.queueController() ? engine_.queueController()->queueArray() : QList<QueuePtr>();
    };
    s.watchdogCount = [this] {
        return engine_.watchdogController() ? qint64(engine_.watchdogController()->watchdogArray().size())
                                            : qint64(0);
    };
    s.refuseTermination = [] {};
    s.setTerminateNow = [this] { Q_EMIT terminateNowRequested(); };
    s.closeMainWindowIfVisible = [this] {
        // When this view is its own window, nothing is closed.
        if (window() != this && window()->isVisible()) window()->close();
    };
    s.saveBottomPanePositionIfExpanded = [this] {
        // The divider position is stored only while the pane is open, so a collapsed pane does not
        // overwrite it.
        if (!bottomPaneIsCollapsed()) splitViewMain_->saveXPositionForBottomPane();
    };
    s.saveStats = [this] {
        if (engine_.statsUsageController()) engine_.statsUsageController()->saveStats();
    };
    s.storeLastUsedMainView = [this] { storeLastUsedMainView(); };
    s.showClosingAppWindow = [this] { showClosingAppWindow(); };
    quitSequence_.setSteps(std::move(s));
}

void MainVC::applicationShouldTerminate()
{
    quitSequence_.applicationShouldTerminate();
}

// Configures the closing window's sequence with controllers and save services, blocks in its modal
// run, then emits quitRequested.
void MainVC::showClosingAppWindow()
{
    auto* closing = new ClosingAppWC(this);
    ClosingSequence& seq = closing->sequence();
    seq.setQueueController(queueFlags());
    seq.setConnectionsController(connectionsStatus_);
    seq.setCleanupItemsController(engine_.cleanupItemsController());
    seq.setFodController(engine_.fodController());
    ClosingSequence::Services services;
    services.saveStats = [this] {
        if (engine_.statsUsageController()) engine_.statsUsageController()->saveStats();
    };
    services.saveHistory = [this] {
        if (engine_.downloadHistoryController()) engine_.downloadHistoryController()->saveHistory();
    };
    services.saveWatchdogEntries = [this] {
        if (WatchdogController* watchdog = engine_.watchdogController()) {
            watchdog->dbSaveAllWatchdogEntries();
            watchdog->dbOptimizeWatchdogHistory();
        }
    };
    // Saving a queue that was never restored would replace the saved jobs
    // with the few (or none) that reached the queue so far.
    if (guiIsLoaded_) {
        // The last save; none of the scheduler's may follow or overlap it.
        SaveStateScheduler* scheduler = &saveStateScheduler_;
        // The save function is copied into the service, not read from saveQueue_ when it runs.
        std::function<bool(DBStore::Commit)> save = saveQueue_;
        services.saveQueue = [scheduler, save] {
            // Stopped first, so no scheduled save runs during or after the final one.
            scheduler->stop();
            // The last save is on the disk: what waited for that goes now.
            // Unless the store refused it: the older queue it still holds
            // may name what was set aside, which the next start puts back
            // or deletes, as that queue needs.
            if (!save || save(DBStore::Commit::Final))
                scheduler->runSyncedWork();
            else
                BLOG(3, "The queue could not be saved; what its steps set aside is kept.");
        };
    }
    else
        BLOG(2, "The saved queue was not restored yet; it is kept as it is.");
    seq.setServices(std::move(services));
    closing->runModal();
    closing->deleteLater();
    Q_EMIT quitRequested();
}

// Forwards to AppcastItem's selection of the best valid update.
AppcastItem MainVC::bestValidUpdateInAppcast(const QList<AppcastItem>& items)
{
    return AppcastItem::bestValidUpdateInAppcast(items);
}

void MainVC::setMnuItemExportNZB(QAction* item)
{
    mnuItemExportNZB_ = item;
    // The search page may be made before the menu: it gets the item now.
    if (auto* search = qobject_cast<DeepLookupVC*>(pages_.value(4))) search->setMnuItemExportNZB(item);
}

QAction* MainVC::mnuItemExportNZB() const
{
    return mnuItemExportNZB_;
}

// Null until showHelpWindow first runs.
HelpWC* MainVC::helpWC() const
{
    return helpWC_;
}
