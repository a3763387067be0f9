/*
 * Builds the main window the way the program does and drives its menu bar by triggering items
 * looked up by object name, checking what each item does to the pages, the queue jobs, the log
 * file, the notification hub, the help and about windows and the quit path. Each test makes its
 * own TempHome and Shell, so settings written to UserDefaults before the Shell is constructed are
 * in place while the window and its controller are built. Waits go through waitUntil wherever the
 * effect of a click arrives later than the click itself.
 */
#include "ui/core/AboutWC.h"
#include "ui/core/AppDelegate.h"
#include "ui/core/HelpWC.h"
#include "ui/core/MainVC.h"
#include "ui/core/MainWindow.h"
#include "ui/queue/QueueTableModel.h"
#include "ui/queue/QueueVC.h"
#include "ui/queue/TableViewQueue.h"
#include "ui/search/page/DeepLookupResultActions.h"
#include "ui/search/page/DeepLookupVC.h"
#include "ui/search/page/OutlineViewSearch.h"
#include "ui/search/page/OutlineViewSearchModel.h"
#include "ui/search/tools/NZBExportWC.h"

#include "controls/SplitViewQueue.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"
#include "search/DeepLookupController.h"
#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/ModalDriver.h"
#include "support/QueueJobFixture.h"
#include "support/Screenshot.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// The main window as the program builds it, on screen.
struct Shell
{
    // Members are built in declaration order, so the window must come first: vc's initializer
    // passes &window as its parent and the delegate takes both. On destruction the delegate goes
    // first; vc is deleted with the window, which owns it as a Qt child and as its central widget.
    MainWindow window;
    MainVC* vc = new MainVC(&window);
    AppDelegate delegate{&window, vc};
    Shell()
    {
        window.setCentralWidget(vc);
        window.resize(1000, 700);
        window.show();
        // Lets queued events run briefly so the shown window is laid out before a test inspects or
        // clicks it.
        spinEventLoop(20);
    }
    QAction* item(const char* name) const
    {
        // findChildren searches recursively, so actions of submenus are found too; the first
        // action whose objectName matches wins, and nullptr means no menu under the bar carries
        // that name.
        for (const QMenu* menu : window.menuBar()->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    // What a click on the item does; a disabled item must not be clicked.
    void click(const char* name) const
    {
        // A failed ASSERT here only returns from click; the test goes on with a fatal failure
        // recorded, so a missing or disabled item never gets triggered.
        QAction* action = item(name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
};

// Separators are skipped, so the expected lists name only real items, in menu order.
QStringList itemNames(const QMenu* menu)
{
    QStringList names;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) names << a->objectName();
    return names;
}

// Job titles in the controller's own order, used to watch removals complete.
QStringList titles(QueueController* controller)
{
    QStringList t;
    for (const QueuePtr& q : controller->queueArray())
        t << q->title();
    return t;
}

} // namespace

TEST(MainMenu, TheWindowCarriesEveryMenuAndItem)
{
    TempHome home;
    Shell shell;
    QMenuBar* bar = shell.window.menuBar();
    struct Menu
    {
        const char* name;
        QString title;
        QStringList items;
    };
    const QList<Menu> menus = {
        {"menuFile",
         "&File",
         {"menuOpenNZBFile", "menuExportAsNZBFile", "menuPostMessage", "mnuShowPreferences", "menuQuit"}},
        {"menuQueue",
         "&Queue",
         {"menuPauseSelectedQueueObjects", "menuResumeSelectedQueueObjects", "menuCancelSelectedQueueObjects",
          "menuPauseAllQueueObjects", "menuResumeAllQueueObjects", "menuCancelAllQueueObjects",
          "menuCleanupQueue", "menuToggleFilesPanel"}},
        {"menuView",
         "&View",
         {"menuShowDeepLookup", "menuShowQueue", "menuShowLog", "menuShowWatchdog", "menuShowStatistics",
          "menuToggleConnectionsView"}},
        {"menuWindow", "&Window", {"menuShowMainWindow", "menuShowBandwidthLimiterWindow"}},
        {"menuHelp",
         "&Help",
         {"menuShowDocumentation", "menuOpenForumWebpage", "menuOpenSupportWebpage",
          "menuOpenAgreementWebpage", "menuOpenPrivacyPolicyWebpage", "showAboutWindow"}},
    };
    // Each top-level action of the bar is expected to carry a menu, and their order must be the
    // five listed.
    QStringList inBar;
    for (const QAction* a : bar->actions())
        inBar << a->menu()->objectName();
    EXPECT_EQ(inBar, QStringList({"menuFile", "menuQueue", "menuView", "menuWindow", "menuHelp"}));
    for (const Menu& m : menus) {
        auto* menu = bar->findChild<QMenu*>(QString::fromLatin1(m.name));
        ASSERT_NE(menu, nullptr) << m.name;
        EXPECT_EQ(menu->title(), m.title);
        EXPECT_EQ(itemNames(menu), m.items) << m.name;
        // Every real item must show some text; an object name alone would leave an empty entry in
        // the menu.
        for (const QAction* a : menu->actions()) {
            if (!a->isSeparator()) {
                EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
            }
        }
    }

    EXPECT_EQ(shell.item("menuOpenNZBFile")->shortcut(), QKeySequence(QKeySequence::Open));
    // The desktop's quit keys, Ctrl+Q on a platform that names none.
    const QList<QKeySequence> desktopQuit = QKeySequence::keyBindings(QKeySequence::Quit);
    // The expected quit keys follow the platform: its own Quit bindings if it has any, otherwise
    // the single Ctrl+Q.
    EXPECT_EQ(shell.item("menuQuit")->shortcuts(),
              desktopQuit.isEmpty() ? QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_Q)}) : desktopQuit);
    EXPECT_EQ(shell.item("menuShowDocumentation")->shortcut(), QKeySequence(QKeySequence::HelpContents));
    // The controller's export item must be the very action in the File menu, not a copy, for
    // enabling it to show in the menu.
    EXPECT_EQ(shell.vc->mnuItemExportNZB(), shell.item("menuExportAsNZBFile"));

    // What has no window or result list to act on yet is not offered.
    EXPECT_FALSE(shell.item("menuExportAsNZBFile")->isEnabled());
    EXPECT_TRUE(shell.item("mnuShowPreferences")->isEnabled());
    EXPECT_TRUE(shell.item("menuShowBandwidthLimiterWindow")->isEnabled());

    // A second build leaves the one menu bar as it is.
    shell.window.buildMenuBar(shell.vc);
    // Still five menus after a second build, so building again does not append duplicate menus.
    EXPECT_EQ(bar->actions().size(), 5);
}

TEST(MainMenu, ViewItemsShowTheirPages)
{
    TempHome home;
    Shell shell;
    MainVC& vc = *shell.vc;
    struct Row
    {
        const char* item;
        qint64 tag;
        const char* page;
        const char* button;
    };
    const Row rows[] = {
        {"menuShowQueue", 2, "QueueVC", "lsbBtnQueue"},
        {"menuShowLog", 3, "LogVC", "lsbBtnLog"},
        {"menuShowWatchdog", 6, "WatchdogVC", "lsbBtnWatchdog"},
        {"menuShowStatistics", 1, "StatisticsVC", "lsbBtnStats"},
        {"menuShowDeepLookup", 4, "DeepLookupVC", "lsbBtnSearch"},
    };
    // For each View item: the front page's tag, object name and visibility, and the matching
    // side-bar button being checked all have to follow the click.
    for (const Row& r : rows) {
        shell.click(r.item);
        EXPECT_EQ(vc.currentTopVCTag(), r.tag) << r.item;
        ASSERT_NE(vc.topVC(), nullptr) << r.item;
        EXPECT_EQ(vc.topVC()->objectName(), r.page) << r.item;
        EXPECT_TRUE(vc.topVC()->isVisible()) << r.item;
        EXPECT_TRUE(vc.sideBarButton(r.tag)->isChecked()) << r.item;
    }
    // The search page is reached last above, so the page stored under tag 4 must by now be a
    // DeepLookupVC.
    EXPECT_NE(qobject_cast<DeepLookupVC*>(vc.pageForTag(4)), nullptr);

    // Toggling twice must land back on the starting state, whatever that state was.
    const bool collapsed = vc.bottomPaneIsCollapsed();
    shell.click("menuToggleConnectionsView");
    EXPECT_EQ(vc.bottomPaneIsCollapsed(), !collapsed);
    shell.click("menuToggleConnectionsView");
    EXPECT_EQ(vc.bottomPaneIsCollapsed(), collapsed);
}

TEST(MainMenu, QueueItemsActOnTheQueuePage)
{
    TempHome home;
    // Written before the Shell is built; the cleanup step below depends on finished jobs being
    // removed.
    UserDefaults::standard().setInteger(2, "queueCleaningTag"); // finished jobs are removed
    Shell shell;
    MainVC& vc = *shell.vc;
    shell.click("menuShowQueue");
    QueueVC* page = vc.queueVC();
    ASSERT_NE(page, nullptr);
    QueueController* controller = vc.engine().queueController();
    for (int i = 0; i < 4; ++i)
        controller->addRootQueueObjectToQueueArray(makeListedJob(QStringLiteral("J%1").arg(i)));
    const QList<QueuePtr> jobs = controller->queueArray();
    ASSERT_EQ(jobs.size(), 4);
    TableViewQueue* table = page->tableviewQueue();
    // The table model fills in later than the controller, so the test waits for all four rows
    // before selecting.
    ASSERT_TRUE(waitUntil([&] { return table->queueModel()->rowCount() == 4; }));
    // ClearAndSelect replaces any earlier selection, so each call leaves exactly the given rows
    // selected.
    auto select = [&](const QList<int>& rows) {
        QItemSelection selection;
        for (int r : rows)
            selection.select(table->queueModel()->index(r), table->queueModel()->index(r));
        table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    };

    // With rows 1 and 3 selected, only J1 and J3 must be marked to pause; J0 and J2 stay
    // untouched.
    select({1, 3});
    shell.click("menuPauseSelectedQueueObjects");
    EXPECT_FALSE(jobs[0]->shouldPause());
    EXPECT_TRUE(jobs[1]->shouldPause());
    EXPECT_FALSE(jobs[2]->shouldPause());
    EXPECT_TRUE(jobs[3]->shouldPause());

    // The selection is still rows 1 and 3, so resume must clear J1 while the unselected, paused J2
    // stays paused.
    jobs[1]->setIsPaused(true);
    jobs[2]->setIsPaused(true);
    shell.click("menuResumeSelectedQueueObjects");
    EXPECT_FALSE(jobs[1]->isPaused());
    EXPECT_TRUE(jobs[2]->isPaused()) << "not selected";

    // Cancelling the selected J1 and J3 leaves J0 and J2.
    shell.click("menuCancelSelectedQueueObjects");
    EXPECT_TRUE(waitUntil([&] { return titles(controller) == QStringList({"J0", "J2"}); }));

    shell.click("menuPauseAllQueueObjects");
    EXPECT_TRUE(jobs[0]->shouldPause());
    EXPECT_TRUE(jobs[2]->shouldPause());
    shell.click("menuResumeAllQueueObjects");
    EXPECT_FALSE(jobs[2]->isPaused());

    // Marking J0 finished makes it the only job cleanup may remove, leaving J2.
    jobs[0]->setStatus(JobStatus::Finished);
    shell.click("menuCleanupQueue");
    EXPECT_TRUE(waitUntil([&] { return titles(controller) == QStringList({"J2"}); }));

    shell.click("menuCancelAllQueueObjects");
    EXPECT_TRUE(waitUntil([&] { return titles(controller).isEmpty(); }));

    SplitViewQueue* split = page->splitViewQueue();
    // Subview 1 of the queue split is the files panel toggled by the item.
    const bool filesPanelCollapsed = split->isSubviewCollapsed(1);
    shell.click("menuToggleFilesPanel");
    EXPECT_EQ(split->isSubviewCollapsed(1), !filesPanelCollapsed);

    UserDefaults::standard().setString(home.downloadsPath(), "downloadPath");
    QStringList asked;
    // The handler stands in for the open dialog and records the folder it would start in, which
    // must be the download path set just above.
    page->setOpenPanelHandler([&](const QString& folder) { asked << folder; });
    shell.click("menuOpenNZBFile");
    EXPECT_EQ(asked, QStringList({home.downloadsPath()}));
}

TEST(MainMenu, WebPagesThatCannotBeOpenedAreLoggedWithTheirAddress)
{
    TempHome home;
    Shell shell;
    struct Row
    {
        const char* item;
        const char* setting;
        QString address;
    };
    // Addresses no desktop can open, so that no browser starts.
    const Row rows[] = {
        {"menuOpenForumWebpage", "htmlLinkForum", "http://[forum"},
        {"menuOpenSupportWebpage", "htmlLinkContactus", "http://[support"},
        {"menuOpenAgreementWebpage", "htmlLinkAgreement", "http://[agreement"},
        {"menuOpenPrivacyPolicyWebpage", "htmlLinkPrivacyPolicy", "http://[privacy"},
    };
    // Hosts opened with a bracket do not parse, so no desktop handler can open them and each click
    // must fall through to the error log.
    for (const Row& r : rows)
        UserDefaults::standard().setString(r.address, QString::fromLatin1(r.setting));
    for (const Row& r : rows) {
        shell.click(r.item);
        LogFileReader log(home.logFilePath());
        // Exactly one error line per item, naming the address, and it is the last line of the
        // file.
        EXPECT_EQ(log.linesWithMessage("Failed to open url: " + r.address).size(), 1) << r.item;
        EXPECT_TRUE(log.lines().last().startsWith("[ERROR]")) << r.item;
    }
    // Four lines in all: no click logged its failure twice.
    EXPECT_EQ(LogFileReader(home.logFilePath()).linesContaining("Failed to open url: ").size(), 4);
}

TEST(MainMenu, HelpAboutAndMainWindowItems)
{
    TempHome home;
    Shell shell;
    MainVC& vc = *shell.vc;

    shell.click("menuShowDocumentation");
    ASSERT_NE(vc.helpWC(), nullptr);
    // The documentation item opens help topic 1.
    EXPECT_EQ(vc.helpWC()->topic(), 1);
    EXPECT_TRUE(waitUntil([&] { return vc.helpWC()->isVisible(); }));

    bool aboutShown = false;
    // whenShown closes the about window as soon as it appears, so the click does not leave a
    // window open.
    whenShown<AboutWC>([&](AboutWC* w) {
        aboutShown = true;
        w->closeWindow();
    });
    shell.click("showAboutWindow");
    EXPECT_TRUE(aboutShown);

    QObject owner;
    QList<QObject*> reopen;
    NotificationHub::defaultCenter().addObserver("ReopenMainWindow", &owner,
                                                 [&](const Notification& n) { reopen << n.object; });
    // The reopen notice must be sent only while the main window is hidden, and it must carry the
    // controller as its object.
    shell.click("menuShowMainWindow"); // visible: nothing to do
    EXPECT_TRUE(reopen.isEmpty());
    shell.window.hide();
    shell.click("menuShowMainWindow");
    EXPECT_EQ(reopen, QList<QObject*>({&vc}));
}

TEST(MainMenu, PostMessageMakesTheSearchPageAskForANewPost)
{
    TempHome home;
    // The queue page starts in front, and tag 4 has no page yet.
    UserDefaults::standard().setInteger(2, "lastUsedMainView");
    Shell shell;
    MainVC& vc = *shell.vc;
    ASSERT_EQ(vc.pageForTag(4), nullptr);

    QObject owner;
    QList<Notification> asked;
    NotificationHub::defaultCenter().addObserver("OpenPostArticleWindow", &owner,
                                                 [&](const Notification& n) { asked << n; });
    // The click must create the search page, then post the request with that page as object and an
    // empty userInfo, without bringing the page to the front.
    shell.click("menuPostMessage");
    auto* search = qobject_cast<DeepLookupVC*>(vc.pageForTag(4));
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].object, search);
    EXPECT_TRUE(asked[0].userInfo.isEmpty()) << "a new post answers nothing";
    EXPECT_EQ(vc.currentTopVCTag(), 2) << "the page shown stays";

    // A second click reuses the page made before and posts a second request.
    shell.click("menuPostMessage"); // the page is made once
    EXPECT_EQ(vc.pageForTag(4), search);
    EXPECT_EQ(asked.size(), 2);
}

TEST(MainMenu, StartUpLeavesTheExportItemToTheSearchPage)
{
    TempHome home;
    ScriptedDialogAnswerer answers;
    Shell shell;
    QAction* exportNZB = shell.vc->mnuItemExportNZB();
    ASSERT_NE(exportNZB, nullptr);
    // Enabled by hand first, so the check after start-up shows that start-up turns it off.
    exportNZB->setEnabled(true); // as the search page would with a chosen result
    shell.vc->applicationDidStartGUI();
    // Start-up finishes asynchronously; waits up to 3000 for the loaded flag.
    ASSERT_TRUE(waitUntil([&] { return shell.vc->guiIsLoaded(); }, 3000));
    EXPECT_FALSE(exportNZB->isEnabled());
}

// The search page gets the engine's controllers and the export item, which
// follows its selection and exports the chosen result.
TEST(MainMenu, TheSearchPageDrivesTheExportItem)
{
    TempHome home;
    ScriptedDialogAnswerer answers;
    Shell shell;
    MainVC& vc = *shell.vc;
    shell.click("menuShowDeepLookup");
    auto* search = qobject_cast<DeepLookupVC*>(vc.pageForTag(4));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->queueController(), vc.engine().queueController());
    EXPECT_EQ(search->deepLookupController(), vc.engine().deepLookupController());
    // The search page is also made the look-up controller's delegate.
    EXPECT_EQ(vc.engine().deepLookupController()->delegate(), search);
    QAction* exportNZB = shell.item("menuExportAsNZBFile");
    EXPECT_EQ(search->mnuItemExportNZB(), exportNZB);
    EXPECT_FALSE(exportNZB->isEnabled());

    const QueuePtr result = Queue::create();
    result->setTitle("a result");
    search->outLineViewSearch()->setResults({result});
    OutlineViewSearchModel* model = search->outLineViewSearch()->resultsModel();
    // Selecting the one result must enable export; exporting hands that result to the exporter
    // window.
    search->outLineViewSearch()->selectionModel()->select(model->indexOf(result),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(exportNZB->isEnabled());
    shell.click("menuExportAsNZBFile");
    NZBExportWC* exporter = search->resultActions().nzbExportWC();
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->queuearray(), QList<QueuePtr>({result}));
    exporter->close();
    // Clearing the selection must disable the item again.
    search->outLineViewSearch()->selectionModel()->clearSelection();
    EXPECT_FALSE(exportNZB->isEnabled());
}

TEST(MainMenu, QuitTakesTheProgramsQuitPath)
{
    TempHome home;
    // With this setting off and dialogs answered by the script, quitting proceeds without waiting
    // on connections.
    UserDefaults::standard().setBool(false, "closeConnectionsOnExit");
    ScriptedDialogAnswerer answers;
    Shell shell;
    QSignalSpy quit(shell.vc, &MainVC::quitRequested);
    shell.click("menuQuit");
    // Right after the click the program has only asked; it must not have terminated within the
    // click.
    EXPECT_FALSE(shell.delegate.terminateNow()) << "asked first, never ended inside the click";
    // The quit signal may take up to 5000 to arrive; after it the controller reports terminating
    // and the window is hidden.
    ASSERT_TRUE(waitUntil([&] { return quit.size() == 1; }, 5000));
    EXPECT_TRUE(shell.vc->appIsTerminating());
    EXPECT_TRUE(shell.delegate.terminateNow());
    EXPECT_FALSE(shell.window.isVisible());
}

// F1, as a key press on the window, opens the help topic of the page in
// front: the Watchdog's on the Watchdog page, the search service's on the
// others.
TEST(MainMenu, F1OpensTheHelpTopicOfThePageInFront)
{
    TempHome home;
    Shell shell;
    MainVC& vc = *shell.vc;
    shell.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window));
    const struct
    {
        qint64 page;
        qint64 topic;
    } cases[] = {{6, 3}, {4, 1}, {2, 1}, {6, 3}};
    for (const auto& c : cases) {
        vc.changeTopViewController(c.page);
        spinEventLoop(20);
        // Sent to the window, as a key press the user makes, not through a menu action.
        QTest::keyClick(&shell.window, Qt::Key_F1);
        ASSERT_NE(vc.helpWC(), nullptr) << c.page;
        // The topic can change after the key event returns, so it is polled for up to 2000.
        EXPECT_TRUE(waitUntil([&] { return vc.helpWC()->topic() == c.topic; }, 2000))
            << "page " << c.page << " opened topic " << vc.helpWC()->topic();
        if (c.page == 6) {
            spinEventLoop(300);
            saveScreenshot(vc.helpWC()->grab().toImage(), "help-window-from-the-watchdog-page.png");
        }
        // The help window takes the keys while it is in front.
        shell.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window));
    }
}
