/*
 * Tests the main window's controller end to end under GoogleTest. They cover page switching in the
 * upper area and the rules for collapsing the lower pane, the status-bar fields and dock icon, the
 * notifications it answers, and the settings, compose and viewer windows it owns. They also cover
 * the start-up restore and the quit sequence. Most tests build a Shell, which wires a MainWindow,
 * a MainVC parented to it and an AppDelegate the way the program does, inside a TempHome so that
 * settings, stores and the log file belong to one test. FakeMainQueue and FakeMainConnections feed
 * chosen figures, ScriptedDialogAnswerer answers modal questions, and save-state hooks let tests
 * block, count or cancel loading and saving. Asynchronous steps are awaited with waitUntil under
 * bounded timeouts, and one test runs the built program as a child process to check quitting on
 * SIGTERM.
 */
#include "ui/core/MainVC.h"
#include "ui/nntp/ViewBandwidth.h"
#include "ui/core/AppDelegate.h"
#include "ui/core/ClosingAppWC.h"
#include "ui/core/DialogBox.h"
#include "ui/core/DialogBoxWidgetPresenter.h"
#include "ui/core/DockIconController.h"
#include "ui/core/HelpWC.h"
#include "ui/core/LoadingSaveStateWC.h"
#include "ui/core/LogVC.h"
#include "ui/core/MainWindow.h"
#include "ui/prefs/PrefsPages.h"
#include "ui/queue/QueueVC.h"
#include "ui/queue/TableViewQueue.h"
#include "ui/prefs/PrefsWC.h"
#include "ui/posting/MsgViewerWC.h"
#include "ui/posting/PostWC.h"

#include "controls/ButtonCellLSB.h"
#include "controls/SplitViewMain.h"
#include "controls/TVLTextField.h"
#include "core/Utils.h"
#include "core/DisplayController.h"
#include "platform/NotificationHub.h"
#include "nntp/NNTPServersController.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "support/EventLoop.h"
#include "support/FakeMainConnections.h"
#include "support/FakeMainQueue.h"
#include "support/LogFileReader.h"
#include "support/ModalDriver.h"
#include "support/NoFileAccessOverride.h"
#include "support/NzbFixture.h"
#include "support/Screenshot.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/ScriptedServerEntry.h"
#include "support/Screenshot.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <sys/stat.h>

namespace {

// The main window as the program builds it, on screen at a usable size.
struct Shell
{
    // Declared first so it is built before the controller parented to it and destroyed last; as
    // the parent it also deletes vc when the Shell goes out of scope.
    MainWindow window;
    // Raw pointer with no delete of its own: the window owns it as its child, and setCentralWidget
    // in the constructor puts it in the window's layout.
    MainVC* vc = new MainVC(&window);
    // Built after window and vc because member order fixes the order of initialisation, so both
    // pointers are valid when the delegate takes them; it is destroyed first, before either.
    AppDelegate delegate{&window, vc};
    Shell()
    {
        window.setCentralWidget(vc);
        window.resize(1000, 700);
        window.show();
        // Lets the show and resize be processed, so checks that depend on geometry, such as
        // divider positions and row heights, see the laid-out window.
        spinEventLoop(20);
    }
};

// Lists the object names of the checked side-bar buttons for tags 1 to 6 in tag order; a tag
// without a button is skipped, so an empty list means no button is lit.
QStringList checkedSideBarButtons(const MainVC& vc)
{
    QStringList out;
    for (qint64 tag = 1; tag <= 6; ++tag)
        if (QAbstractButton* b = vc.sideBarButton(tag); b && b->isChecked()) out << b->objectName();
    return out;
}

// Reads the flag MainVC keeps in the settings when a page, rather than the user, shut the lower
// pane.
bool forcedCollapsed()
{
    return UserDefaults::standard().boolForKey("bottomViewForcedCollapsed");
}

} // namespace

// A fresh home has no last page stored, so start-up selects tag 4, the search page. The queue page
// (tag 2) is still built but hidden, and the lower pane shows the connections page as tag 1.
TEST(MainVC, FirstStartShowsSearchWithTheQueuePageMadeAndConnectionsBelow)
{
    TempHome home;
    Shell shell;
    MainVC& vc = *shell.vc;
    EXPECT_EQ(vc.currentTopVCTag(), 4);
    ASSERT_NE(vc.topVC(), nullptr);
    EXPECT_EQ(vc.topVC()->objectName(), "DeepLookupVC");
    ASSERT_NE(vc.pageForTag(2), nullptr);
    EXPECT_FALSE(vc.pageForTag(2)->isVisible());
    EXPECT_EQ(checkedSideBarButtons(vc), QStringList({"lsbBtnSearch"}));
    ASSERT_NE(vc.bottomVC(), nullptr);
    EXPECT_EQ(vc.bottomVC()->objectName(), "ConnectionsVC");
    EXPECT_EQ(vc.currentBottomVCTag(), 1);
    EXPECT_FALSE(vc.bottomPaneIsCollapsed()); // nothing was force-collapsed yet
    EXPECT_NE(vc.dockIconController(), nullptr);
    // The status tick runs every 1000 ms from construction, before applicationDidStartGUI is ever
    // called.
    EXPECT_TRUE(vc.secondTimer()->isActive());
    EXPECT_EQ(vc.secondTimer()->interval(), 1000);
}

TEST(MainVC, PagesMoveTheLowerPaneByTheirRules)
{
    TempHome home;
    Shell shell;
    MainVC& vc = *shell.vc;
    SplitViewMain* split = vc.splitViewMain();

    // Tag 3, the log page, shuts the lower pane itself, records that in bottomViewForcedCollapsed
    // and checks the collapse button to match.
    vc.changeTopViewController(3);
    EXPECT_NE(qobject_cast<LogVC*>(vc.topVC()), nullptr);
    EXPECT_TRUE(vc.bottomPaneIsCollapsed());
    EXPECT_TRUE(forcedCollapsed());
    EXPECT_TRUE(vc.btnCollapseBottom()->isChecked());
    QWidget* log = vc.topVC();
    // The divider position is kept to prove that reselecting the current tag neither rebuilds the
    // page nor moves the split.
    const int divider = split->positionOfDividerAtIndex(0);
    vc.changeTopViewController(3); // the same page: nothing rebuilt or moved
    EXPECT_EQ(vc.topVC(), log);
    EXPECT_EQ(split->positionOfDividerAtIndex(0), divider);

    vc.changeTopViewController(2); // re-opens what the log page closed
    EXPECT_EQ(vc.topVC()->objectName(), "QueueVC");
    EXPECT_FALSE(vc.bottomPaneIsCollapsed());
    EXPECT_FALSE(forcedCollapsed());
    EXPECT_FALSE(vc.btnCollapseBottom()->isChecked());

    vc.toggleBottomPaneBtnClicked(); // closed by the user
    EXPECT_TRUE(vc.bottomPaneIsCollapsed());
    vc.changeTopViewController(1);
    EXPECT_EQ(vc.topVC()->objectName(), "StatisticsVC");
    // A pane the user shut leaves the forced flag false, which is why switching to statistics and
    // back to the queue does not reopen it.
    EXPECT_FALSE(forcedCollapsed());
    vc.changeTopViewController(2); // stays closed
    EXPECT_TRUE(vc.bottomPaneIsCollapsed());

    vc.toggleBottomPaneBtnClicked();
    EXPECT_FALSE(vc.bottomPaneIsCollapsed());
    // Tag 6 shuts the pane as the log page does, but the toggle button is ignored there while the
    // menu action still opens the pane.
    vc.changeTopViewController(6);
    EXPECT_EQ(vc.topVC()->objectName(), "WatchdogVC");
    EXPECT_TRUE(vc.bottomPaneIsCollapsed());
    vc.toggleBottomPaneBtnClicked(); // the button does nothing on this page
    EXPECT_TRUE(vc.bottomPaneIsCollapsed());
    vc.menuToggleConnectionsView(); // the menu item still does
    EXPECT_FALSE(vc.bottomPaneIsCollapsed());

    // The post button only lights; an unknown tag lights nothing.
    QWidget* watchdog = vc.topVC();
    // Tag 5 only moves the highlight to the post button and keeps the watchdog page in front; tag
    // 7 matches no button, so every button is unchecked and the page stays.
    vc.changeTopViewController(5);
    EXPECT_EQ(checkedSideBarButtons(vc), QStringList({"lsbBtnPost"}));
    EXPECT_EQ(vc.topVC(), watchdog);
    vc.changeTopViewController(7);
    EXPECT_TRUE(checkedSideBarButtons(vc).isEmpty());
    EXPECT_EQ(vc.topVC(), watchdog);
    // A real click on the post button leaves it unchecked, because it opens a compose window
    // instead of a page; a click on tag 1 does switch pages.
    vc.sideBarButton(5)->click();
    EXPECT_FALSE(vc.sideBarButton(5)->isChecked());
    vc.sideBarButton(1)->click();
    EXPECT_EQ(vc.currentTopVCTag(), 1);
}

TEST(MainVC, AnswersTheNotificationsItObserves)
{
    TempHome home;
    Shell shell;
    MainVC& vc = *shell.vc;
    NotificationHub& hub = NotificationHub::defaultCenter();

    // The split view announces its collapse state through the hub with a bool under state, and the
    // collapse button follows it either way.
    hub.post(SplitViewMain::collapseStateChangedNotification(), nullptr, {{"state", true}});
    EXPECT_TRUE(vc.btnCollapseBottom()->isChecked());
    hub.post(SplitViewMain::collapseStateChangedNotification(), nullptr, {{"state", false}});
    EXPECT_FALSE(vc.btnCollapseBottom()->isChecked());

    // With bytes display off, the bandwidth-type notification rewrites the tooltip and the unit
    // label for bits per second.
    UserDefaults::standard().setBool(false, "showMegaBytesPerSecond");
    hub.post("BandwidthDisplayTypeChanged", nullptr);
    EXPECT_EQ(vc.textFieldBandwidth()->toolTip(),
              "Current download speed in Mega bits per second (click to toggle)");
    EXPECT_EQ(vc.textFieldBandwidthUnit()->text(), "bps");

    // The help window is created on demand and opened at the integer topic carried in the
    // notification's user info.
    hub.post("ShowHelpWindowForTopic", nullptr, {{"topic", 3}});
    ASSERT_NE(vc.helpWC(), nullptr);
    EXPECT_EQ(vc.helpWC()->topic(), 3);

    QObject owner;
    QList<QObject*> reopen;
    // Collects the object of each ReopenMainWindow post; owner ties the observer's lifetime to
    // this test's scope.
    hub.addObserver("ReopenMainWindow", &owner, [&](const Notification& n) { reopen << n.object; });
    vc.menuShowMainWindow(); // visible: nothing to do
    EXPECT_TRUE(reopen.isEmpty());
    // Once the window is hidden, menuShowMainWindow posts ReopenMainWindow with the controller
    // itself as the object, exactly once.
    shell.window.hide();
    vc.menuShowMainWindow();
    EXPECT_EQ(reopen, QList<QObject*>({&vc}));
}

TEST(MainVC, AWebPageThatCannotBeOpenedIsLogged)
{
    TempHome home;
    Shell shell;
    // With the forum link key holding an empty string the open fails; the failure is logged once,
    // as the log's last line, at error level.
    UserDefaults::standard().setObject(QString(), "htmlLinkForum");
    shell.vc->openWebPageForKey("htmlLinkForum");
    LogFileReader log(home.logFilePath());
    EXPECT_EQ(log.linesWithMessage("Failed to open url: ").size(), 1);
    EXPECT_TRUE(log.lines().last().startsWith("[ERROR]"));
}

TEST(MainVC, ExpandingWithoutASavedPositionOpensTwentyEightAboveTheBottom)
{
    TempHome home;
    Shell shell;
    MainVC& vc = *shell.vc;
    vc.collapseBottomPane();
    // The restore key is removed after collapsing, so expanding has no saved divider and falls
    // back to 28 pixels above the lowest divider position; a maximum of 650, for example, gives
    // 622.
    UserDefaults::standard().removeObjectForKey(SplitViewMain::restorePositionKey());
    vc.expandBottomPane();
    SplitViewMain* split = vc.splitViewMain();
    EXPECT_EQ(split->positionOfDividerAtIndex(0), split->maxPossiblePositionOfDividerAtIndex(0) - 28);
    EXPECT_FALSE(vc.btnCollapseBottom()->isChecked());
}

// Whatever divider position the settings hold and whichever page was in
// front at the last quit, the queue list shows several rows once the queue
// page is chosen, in the window as it opens, maximised, and with the divider
// dragged to the top; a page that starts with the lower pane shut shows it
// shut, and the queue page opens it again.
TEST(MainVC, TheQueueListKeepsSeveralRowsWhateverTheStoredDividerAndTheLastPage)
{
    // One start-up scenario: stored is the divider position written to the restore key, lastPage
    // is the tag saved as lastUsedMainView, and screenshot is an image to save, or null for none.
    struct Case
    {
        const char* name;
        float stored;
        qint64 lastPage;
        const char* screenshot;
    };
    const Case cases[] = {
        {"statistics last, stored 0", 0.0f, 1, "main-window-queue-after-statistics-stored-0.png"},
        {"statistics last, stored 21", 21.0f, 1, "main-window-queue-after-statistics-stored-21.png"},
        {"log last, stored beyond the window", 5000.0f, 3, nullptr},
        {"queue last, stored 0", 0.0f, 2, nullptr},
    };
    // The queue viewport must be at least 3 rows of 84 pixels, that is 252 pixels tall, after each
    // step.
    constexpr int kRows = 3;
    constexpr int kRowHeight = 84;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home, so settings, stores and log do not carry over from the
        // previous case.
        TempHome home;
        UserDefaults& d = UserDefaults::standard();
        d.setObject(home.makeFolder("dl"), "downloadPath");
        d.setFloat(c.stored, SplitViewMain::restorePositionKey());
        d.setInteger(c.lastPage, "lastUsedMainView");
        // As the previous run left it: its last page had shut the pane.
        d.setBool(c.lastPage != 2, "bottomViewForcedCollapsed");
        ScriptedDialogAnswerer answers;
        QStringList nzbs;
        // Five NZB files of one part each, written under the temporary home, so the import can be
        // counted as five jobs.
        for (int i = 1; i <= 5; ++i) {
            nzbs << home.path() + QStringLiteral("/Holiday Pictures %1.nzb").arg(i);
            ASSERT_TRUE(NzbFixture().addFile(QStringLiteral("part%1.bin").arg(i)).write(nzbs.last()));
        }
        Shell shell;
        MainVC& vc = *shell.vc;
        SplitViewMain* split = vc.splitViewMain();
        // The files are handed over before the GUI start, so they are held and imported once the
        // restore finishes; the wait below counts the five jobs.
        shell.delegate.openFiles(nzbs);
        vc.applicationDidStartGUI();
        ASSERT_TRUE(waitUntil([&] { return vc.engine().queueController()->queueArray().size() == 5; }, 5000));
        // A last page other than the queue (statistics or log here) must come up with the pane
        // shut and the button checked; the streamed sizes()[1] helps diagnose a failure.
        if (c.lastPage != 2) {
            EXPECT_TRUE(vc.bottomPaneIsCollapsed()) << split->sizes().value(1);
            EXPECT_TRUE(vc.btnCollapseBottom()->isChecked());
        }

        // Selecting the queue page must reopen the pane even when the stored divider was 0 or
        // beyond the window, 5000 here.
        vc.sideBarButton(2)->click();
        spinEventLoop(50);
        auto* queue = qobject_cast<QueueVC*>(vc.topVC());
        ASSERT_NE(queue, nullptr);
        QWidget* list = queue->tableviewQueue()->viewport();
        EXPECT_FALSE(vc.bottomPaneIsCollapsed());
        EXPECT_FALSE(vc.btnCollapseBottom()->isChecked());
        EXPECT_GE(list->height(), kRows * kRowHeight) << "divider at " << split->positionOfDividerAtIndex(0);
        if (c.screenshot) saveScreenshot(shell.window.grab().toImage(), c.screenshot);

        // The row count must hold after maximising and after a drag of the divider to position 0,
        // the very top, and that drag must not collapse the pane.
        shell.window.showMaximized();
        spinEventLoop(100);
        EXPECT_GE(list->height(), kRows * kRowHeight) << "maximised";
        split->dragDividerTo(0);
        spinEventLoop(20);
        EXPECT_GE(list->height(), kRows * kRowHeight) << "dragged to the top";
        EXPECT_FALSE(vc.bottomPaneIsCollapsed());
    }
}

TEST(MainVC, TheLastUpperPageIsShownAgainOnTheNextStart)
{
    TempHome home;
    {
        Shell shell;
        shell.vc->changeTopViewController(1);
        // The page tag is written to lastUsedMainView by storeLastUsedMainView, called here before
        // the first Shell goes out of scope.
        shell.vc->storeLastUsedMainView();
    }
    EXPECT_EQ(UserDefaults::standard().integerForKey("lastUsedMainView"), 1);
    // A second Shell over the same home reads tag 1 back and lights only the statistics button.
    Shell again;
    EXPECT_EQ(again.vc->currentTopVCTag(), 1);
    EXPECT_EQ(checkedSideBarButtons(*again.vc), QStringList({"lsbBtnStats"}));
}

TEST(MainVC, StatusFieldsFollowTheDisplayAndTheUnitToggles)
{
    TempHome home;
    // Set before the Shell is built, so the status fields start in bytes mode.
    UserDefaults::standard().setBool(true, "showMegaBytesPerSecond");
    Shell shell;
    MainVC& vc = *shell.vc;
    FakeMainQueue queue;
    // Worked figures: 3000 bytes left at 1500 bytes per second is 2 seconds, shown as 00:00:02,
    // and 1500 bytes per second reads 1.5 KBps.
    queue.files = 3;
    queue.bytesPerSecond = 1500;
    queue.leftToDownload = 3000;
    vc.setQueueStatus(&queue);
    // calculateBandwidth reads this second's figures from the queue status and updates the fields
    // and the speed graph.
    vc.engine().displayController()->calculateBandwidth();
    EXPECT_EQ(vc.textFieldFilesInQueue()->text(), "3");
    EXPECT_EQ(vc.textFieldTimeLeft()->text(), "00:00:02");
    EXPECT_EQ(vc.textFieldBandwidth()->text(), "1.5");
    EXPECT_EQ(vc.textFieldBandwidthUnit()->text(), "KBps");
    EXPECT_EQ(vc.textFieldBandwidthUnit()->toolTip(),
              "Current download speed in Mega Bytes per second (click to toggle)");

    // The speed graph takes the same second's figure in bits per second.
    ASSERT_NE(vc.viewBandwidth(), nullptr);
    // The graph stores bits: 1500 bytes per second times 8 is 12000, which is also the peak so
    // far.
    EXPECT_EQ(vc.viewBandwidth()->ypoints().last(), 12000);
    EXPECT_EQ(vc.viewBandwidth()->peekBandwidth(), 12000);

    // Clicking the unit label flips showMegaBytesPerSecond in the settings and redraws the figure
    // in bits, so 12000 bits per second reads 12.0 Kbps.
    QTest::mouseClick(vc.textFieldBandwidthUnit(), Qt::LeftButton);
    EXPECT_FALSE(UserDefaults::standard().boolForKey("showMegaBytesPerSecond"));
    EXPECT_EQ(vc.textFieldBandwidth()->text(), "12.0");
    EXPECT_EQ(vc.textFieldBandwidthUnit()->text(), "Kbps");
    EXPECT_EQ(vc.textFieldBandwidth()->toolTip(),
              "Current download speed in Mega bits per second (click to toggle)");

    // Clicking the memory-limiter field opens the settings window and records 5 as
    // lastUsedPrefsDownloadView.
    QTest::mouseClick(vc.textFieldFileMaxMemLimiter(), Qt::LeftButton);
    ASSERT_NE(vc.prefsWC(), nullptr);
    EXPECT_EQ(UserDefaults::standard().integerForKey("lastUsedPrefsDownloadView"), 5);
    // The Download page, once it is built; the servers until then.
    const PrefsPages::Entry* download = PrefsPages::entryFor(PrefsPages::kDownload);
    // An entry without a maker is not built yet, so the window falls back to the news-server page.
    EXPECT_EQ(vc.prefsWC()->currentVCTag(), download->maker ? PrefsPages::kDownload : PrefsPages::kNewsServers);
    // Closed so the settings window does not stay open into the next test.
    vc.prefsWC()->close();
}

TEST(MainVC, OneSecondTickPausesWhileAModalWindowRuns)
{
    TempHome home;
    // A download folder is set so the free-space guard has a path to measure.
    UserDefaults::standard().setObject(home.makeFolder("dl"), "downloadPath");
    Shell shell;
    MainVC& vc = *shell.vc;
    FakeMainQueue queue;
    vc.setQueueStatus(&queue);

    // Called straight: a shown modal window holds the tick back.
    ASSERT_TRUE(waitUntil([&] { return !vc.freeSpaceGuard().measurementInFlight(); }, 3000));
    QDialog modal(&shell.window);
    modal.setModal(true);
    modal.show();
    // Called by hand while a modal dialog is visible, the tick starts no free-space measurement;
    // once the dialog is hidden, the same call starts one.
    vc.secondTimerSelector();
    EXPECT_FALSE(vc.freeSpaceGuard().measurementInFlight());
    modal.hide();
    vc.secondTimerSelector();
    EXPECT_TRUE(vc.freeSpaceGuard().measurementInFlight());
    ASSERT_TRUE(waitUntil([&] { return !vc.freeSpaceGuard().measurementInFlight(); }, 3000));

    // And from the timer itself, inside a modal run: the free-space figure
    // is not measured, while the speed display keeps counting.
    int ticks = 0;
    // ticks counts free-space display updates, which only a completed measurement emits.
    QObject::connect(&vc.freeSpaceGuard(), &FreeSpaceGuard::displayTextChanged,
                     [&](const QString&) { ++ticks; });
    // Baseline of queue recounts, so only those made during the modal run below are counted.
    const qsizetype recountsBefore = queue.calls.count("getTotalFilesInQueue");
    QDialog run(&shell.window);
    // Accepting after 1600 ms lets at least one 1000 ms tick fire inside exec, where the
    // free-space update must not run but the file count is still read.
    QTimer::singleShot(1600, &run, &QDialog::accept);
    run.exec();
    EXPECT_EQ(ticks, 0);
    EXPECT_GE(queue.calls.count("getTotalFilesInQueue") - recountsBefore, 1);
    // After the modal run ends, a tick must produce a free-space update within 2.5 seconds.
    EXPECT_TRUE(waitUntil([&] { return ticks > 0; }, 2500));
}

TEST(MainVC, DockIconSwitchesOnceAndShowsFilesAndProgress)
{
    TempHome home;
    Shell shell;
    MainVC& vc = *shell.vc;
    DockIconController* dock = vc.dockIconController();
    FakeMainQueue queue;
    vc.setQueueStatus(&queue);
    // An empty queue keeps the plain application picture.
    vc.updateDockIcon();
    EXPECT_FALSE(dock->showsDownloadPicture());

    // Two files with 1 of 1000 segments done: the badge shows 2, the text reads 1% and the
    // progress is 1, because 0.1 percent done is rounded up to a whole percent.
    queue.files = 2;
    queue.segments = 1000;
    queue.segmentsLeft = 999;
    vc.updateDockIcon();
    EXPECT_TRUE(dock->showsDownloadPicture());
    EXPECT_EQ(dock->badgeLabel(), "2");
    EXPECT_EQ(dock->textLabel(), "1%");
    EXPECT_EQ(dock->progressValue(), 1);
    // The downloading tile is kept to prove that the finished state draws a different one.
    const QImage downloading = dock->tileImage();
    EXPECT_FALSE(QApplication::windowIcon().isNull());

    // With no segments left the text reads 100, without the percent sign, and the tile is redrawn.
    queue.segmentsLeft = 0;
    vc.updateDockIcon();
    EXPECT_EQ(dock->textLabel(), "100");
    EXPECT_NE(dock->tileImage(), downloading);

    // Once no files remain, the picture switches back and the badge is cleared.
    queue.files = 0;
    vc.updateDockIcon();
    EXPECT_FALSE(dock->showsDownloadPicture());
    EXPECT_TRUE(dock->badgeLabel().isEmpty());
}

TEST(MainVC, StatusBarFiguresAreDrawnReadably)
{
    TempHome home;
    UserDefaults& d = UserDefaults::standard();
    // Bytes display and the memory limiter are switched on so that every status field has text to
    // draw.
    d.setBool(true, "showMegaBytesPerSecond");
    d.setBool(true, "enableMaxMemLimiter");
    Shell shell;
    MainVC& vc = *shell.vc;
    FakeMainQueue queue;
    queue.files = 12;
    // Large figures (48.6 MB per second, 7.3 GB left, and later 312.4 GB free and 0.9 GB resident)
    // fill the bar with long formatted values.
    queue.bytesPerSecond = 48.6e6;
    queue.leftToDownload = 7.3e9;
    queue.segments = 1000;
    queue.segmentsLeft = 620;
    vc.setQueueStatus(&queue);
    vc.changeTopViewController(2);
    vc.engine().displayController()->calculateBandwidth();
    vc.freeSpaceGuard().applyFreeSpace(312.4e9);
    vc.memoryLimiter().applyResidentSize(0.9e9);
    vc.updateDockIcon();
    spinEventLoop(50);
    const QImage shot = shell.window.grab().toImage();
    // Setting the environment variable read here to a file path keeps the grab for inspection;
    // when it is unset, nothing is written.
    if (const QByteArray out = qgetenv("BINORAMA_SCREENSHOT"); !out.isEmpty())
        shot.save(QString::fromLocal8Bit(out));

    // Each figure differs clearly from the bar behind it.
    for (QLabel* field : {vc.textFieldBandwidth(), vc.textFieldTimeLeft(), vc.textFieldFilesInQueue(),
                          vc.textFieldDiskSpaceLeft(), vc.textFieldFileMaxMemLimiter()}) {
        ASSERT_FALSE(field->text().isEmpty()) << field->objectName().toStdString();
        const QRect r(field->mapTo(&shell.window, QPoint(0, 0)), field->size());
        // The bar colour is sampled 2 pixels left of the field, or 2 pixels right of it when the
        // field starts within 2 pixels of the window's left edge.
        const QColor background =
            shot.pixelColor(r.left() - 2 > 0 ? r.left() - 2 : r.right() + 2, r.center().y());
        // The largest lightness difference between any pixel of the field and that sample must
        // exceed 0.4 on the 0-to-1 lightness scale.
        double strongest = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                strongest =
                    std::max(strongest,
                             double(std::abs(shot.pixelColor(x, y).lightnessF() - background.lightnessF())));
        EXPECT_GT(strongest, 0.4) << field->objectName().toStdString();
    }
}

// percentDone takes the total and the amount left and returns whole percent done, rounded up;
// percentText adds a percent sign except at 100.
TEST(DockIconController, PercentDoneFollowsTheCeilingFormula)
{
    struct Case
    {
        double max;
        double left;
        qint64 percent;
        const char* text;
    };
    // 999 of 1000 left is 0.1 percent done, rounded up to 1; 11 of 22 left expects 51, not 50. An
    // amount left equal to or above the total gives 0, a negative amount gives 100, and a total of
    // 0 gives 0.
    const Case cases[] = {
        {1000, 999, 1, "1%"}, {1000, 0, 100, "100"}, {22, 11, 51, "51%"}, {1000, 1000, 0, "0%"},
        {100, 150, 0, "0%"},  {100, -5, 100, "100"}, {0, 0, 0, "0%"},
    };
    for (const Case& c : cases) {
        const qint64 p = DockIconController::percentDone(c.max, c.left);
        EXPECT_EQ(p, c.percent) << c.max << "/" << c.left;
        EXPECT_EQ(DockIconController::percentText(p), c.text);
    }
}

TEST(MainVC, StartUpRestoresTheQueueThenImportsTheFilesHeldMeanwhile)
{
    TempHome home;
    UserDefaults& d = UserDefaults::standard();
    d.setObject(home.makeFolder("dl"), "downloadPath");
    // The default-handler question for NZB files is switched off, so the scripted answers go only
    // to the questions this test expects.
    d.setBool(false, "showDialogMakeDefaultForNZB");
    d.setFloat(0.05f, "saveStateWindowDelay");
    ScriptedDialogAnswerer answers;
    answers.script({1000, 1000}); // configure servers: Yes; give up the restore: Yes
    Shell shell;
    MainVC& vc = *shell.vc;
    // The load hook blocks on this semaphore until the test releases it, which holds the restore
    // open.
    QSemaphore release;
    std::atomic<bool> loadedOffMain{false};
    int cancels = 0;
    // The first hook replaces the load and records whether it ran off the GUI thread, and the
    // second counts cancels; no save hook is given.
    vc.setSaveStateHooks(
        [&] {
            loadedOffMain = QThread::currentThread() != qApp->thread();
            release.acquire();
        },
        [&] { ++cancels; }, {});
    QList<QStringList> imports;
    QObject::connect(&vc, &MainVC::importOpenFiles, [&](const QStringList& f) { imports << f; });

    // Held, because the GUI has not loaded yet, so no import is emitted.
    vc.addOpenFiles({"/tmp/first.nzb"});
    // Clicks cancel on the loading window as soon as it shows; the wait below expects exactly one
    // cancel.
    whenShown<LoadingSaveStateWC>([](LoadingSaveStateWC* w) { w->cancelButtonClicked(); }, &shell.window);
    vc.applicationDidStartGUI();
    // No server yet: the settings window opens on the news servers.
    ASSERT_NE(vc.prefsWC(), nullptr);
    EXPECT_EQ(vc.prefsWC()->currentVCTag(), 1);
    ASSERT_TRUE(waitUntil([&] { return cancels == 1; }, 5000));
    // Still held after the cancel, since the load thread has not returned, so imports stay empty.
    vc.addOpenFiles({"/tmp/second.nzb"});
    EXPECT_FALSE(vc.guiIsLoaded());
    EXPECT_TRUE(imports.isEmpty());

    // Freeing the load lets the restore finish; both held paths then go out in one
    // importOpenFiles, in the order they were added.
    release.release();
    ASSERT_TRUE(waitUntil([&] { return vc.guiIsLoaded(); }, 3000));
    EXPECT_TRUE(loadedOffMain);
    EXPECT_EQ(imports, QList<QStringList>({{"/tmp/first.nzb", "/tmp/second.nzb"}}));
    // After loading, each addOpenFiles call emits its import straight away.
    vc.addOpenFiles({"/tmp/third.nzb"});
    EXPECT_EQ(imports.last(), QStringList({"/tmp/third.nzb"}));
    // The first question asked was the no-server one, and that case is logged once.
    EXPECT_EQ(answers.askedTitles().first(), "No active news servers configured");
    LogFileReader log(home.logFilePath());
    EXPECT_EQ(log.linesWithMessage("No active nntpservers configured.").size(), 1);
}

// The stores' folder cannot be searched (mode 0444, the program running as
// a normal user): the server store cannot be read although servers are
// configured in it. The start says so in plain words and does not ask to
// configure servers, as if there were none.
TEST(MainVC, AServerStoreThatCannotBeReadIsToldAsSuchInsteadOfTheNoServerQuestion)
{
    TempHome home;
    UserDefaults& d = UserDefaults::standard();
    d.setObject(home.makeFolder("dl"), "downloadPath");
    d.setBool(false, "showDialogMakeDefaultForNZB");
    {
        NNTPServersController list;
        addScriptedServerEntry(list, 119, "Main", 2);
        ASSERT_TRUE(list.saveNNTPServers());
    }
    const QString dbFolder = home.appSupportPath() + "/db";
    // Mode 0444 removes the search bit from the folder, so the files inside cannot be opened even
    // though the folder can be listed.
    ASSERT_EQ(::chmod(QFile::encodeName(dbFolder).constData(), 0444), 0);
    // Restores mode 0755 in its destructor, so the folder is searchable again even when an
    // assertion returns early.
    struct Writable
    {
        QString folder;
        ~Writable() { ::chmod(QFile::encodeName(folder).constData(), 0755); }
    } writableAgain{dbFolder};
    ScriptedDialogAnswerer answers;
    // The start on this thread, as the user who cannot search the folder.
    NoFileAccessOverride asAUser;
    QFile probe(dbFolder + "/nntpservers.db");
    // Skipped when the override is not in force or the probe still opens the store (for example,
    // when running as root), since the unreadable case cannot be produced then.
    if (!asAUser.isInForce() || probe.open(QIODevice::ReadOnly)) GTEST_SKIP() << "the folder stays readable here";

    Shell shell;
    shell.vc->applicationDidStartGUI();
    ASSERT_TRUE(waitUntil([&] { return shell.vc->guiIsLoaded(); }, 5000));
    // The first question must name the unreadable store and give the reason and the full path in
    // its info text, and the no-server question must not be asked.
    const QList<DialogRequest> asked = answers.asked();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_FALSE(answers.askedTitles().contains("No active news servers configured"))
        << answers.askedTitles().join(" | ").toStdString();
    EXPECT_EQ(asked[0].title, "Saved news servers cannot be read");
    EXPECT_TRUE(asked[0].info.startsWith("The news server list (nntpservers.db) cannot be read: access to it is "
                                         "denied.\n" +
                                         dbFolder + "/nntpservers.db"))
        << asked[0].info.toStdString();
    // No settings window is opened for servers, and nothing about missing servers is logged.
    EXPECT_EQ(shell.vc->prefsWC(), nullptr) << "no settings window opened for servers";
    LogFileReader log(home.logFilePath());
    EXPECT_TRUE(log.linesWithMessage("No active nntpservers configured.").isEmpty());

    // As the user sees it, over the main window.
    QImage shot;
    // Grabs the box once it is laid out and then closes it so that present returns; the image is
    // saved for a visual check.
    whenShown<DialogBox>([&](DialogBox* box) {
        spinEventLoop(50);
        shot = box->grab().toImage();
        box->closeWindow();
    });
    DialogBoxWidgetPresenter::present(asked[0]);
    EXPECT_FALSE(shot.isNull());
    saveScreenshot(shot, "server-store-unreadable.png");
}

TEST(MainVC, FilesOpenedDuringTheRestoreBecomeQueuedJobsInOrder)
{
    TempHome home;
    UserDefaults::standard().setObject(home.makeFolder("dl"), "downloadPath");
    ScriptedDialogAnswerer answers;
    // The second job is written first, so the queue order checked below can only come from the
    // open order, a before b.
    const QString b = home.path() + "/Second Job.nzb";
    const QString a = home.path() + "/First Job.nzb";
    ASSERT_TRUE(NzbFixture().addFile("b.bin").write(b));
    ASSERT_TRUE(NzbFixture().addFile("a.bin").write(a));
    Shell shell;
    shell.delegate.openFiles({a});
    shell.vc->applicationDidStartGUI();
    shell.delegate.openFiles({b}); // still held: the restore has not come back
    // Nothing is queued while the restore is pending.
    EXPECT_TRUE(shell.vc->engine().queueController()->queueArray().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return shell.vc->guiIsLoaded(); }, 3000));
    QStringList titles;
    for (const QueuePtr& job : shell.vc->engine().queueController()->queueArray())
        titles << job->title();
    EXPECT_EQ(titles, QStringList({"First Job", "Second Job"}));
}

TEST(MainVC, GuardsStopAndReleaseTheQueueControllerItself)
{
    TempHome home;
    UserDefaults& d = UserDefaults::standard();
    // The free-space minimum is 1e10 bytes; the memory limit of 1 and the resume level of 0.5 are
    // matched below against 1.5 and 0.5 times 1073741824 bytes.
    d.setDouble(1e10, "minFreeSpace");
    d.setBool(true, "enableMaxMemLimiter");
    d.setFloat(1.0f, "maxMemLimit");
    d.setFloat(0.5f, "maxMemResume");
    Shell shell;
    QueueController* queue = shell.vc->engine().queueController();
    // 9.9e9 bytes is under the 1e10 minimum and sets noDiskSpace; exactly 1e10 clears it, so a
    // value equal to the limit counts as enough.
    shell.vc->freeSpaceGuard().applyFreeSpace(9.9e9);
    EXPECT_TRUE(queue->noDiskSpace());
    shell.vc->freeSpaceGuard().applyFreeSpace(1e10);
    EXPECT_FALSE(queue->noDiskSpace());
    // 1.5 times 1073741824 bytes resident is over the limit of 1 and pauses the queue; 0.5 times
    // is at the resume level and releases it.
    shell.vc->memoryLimiter().applyResidentSize(1.5 * 1073741824.0);
    EXPECT_TRUE(queue->pausedDueFullWriteQueue());
    shell.vc->memoryLimiter().applyResidentSize(0.5 * 1073741824.0);
    EXPECT_FALSE(queue->pausedDueFullWriteQueue());
}

TEST(MainVC, QuittingSavesTheQueueAndTheNextStartRestoresIt)
{
    TempHome home;
    UserDefaults::standard().setObject(home.makeFolder("dl"), "downloadPath");
    UserDefaults::standard().setBool(false, "closeConnectionsOnExit");
    ScriptedDialogAnswerer answers;
    const QString nzb = home.path() + "/Kept Job.nzb";
    ASSERT_TRUE(NzbFixture().addFile("kept.bin", 3).write(nzb));
    // Titles of the current queue jobs in order, read from the engine's queue controller.
    auto titles = [](MainVC& vc) {
        QStringList out;
        for (const QueuePtr& job : vc.engine().queueController()->queueArray())
            out << job->title();
        return out;
    };
    {
        Shell shell;
        shell.vc->applicationDidStartGUI();
        ASSERT_TRUE(waitUntil([&] { return shell.vc->guiIsLoaded(); }, 5000));
        shell.delegate.openFiles({nzb});
        ASSERT_EQ(titles(*shell.vc), QStringList({"Kept Job"}));
        // The import has read the file's parts.
        ASSERT_TRUE(waitUntil(
            [&] {
                return !shell.vc->engine().queueController()->queueArray().first()->fileparts().isEmpty();
            },
            5000));
        // quitRequested marks the end of the quit sequence; the wait allows 10 seconds for it.
        QSignalSpy quit(shell.vc, &MainVC::quitRequested);
        shell.vc->applicationShouldTerminate();
        ASSERT_TRUE(waitUntil([&] { return quit.size() == 1; }, 10000));
    }
    // The new Shell shows an empty queue until applicationDidStartGUI restores the saved job.
    Shell again;
    EXPECT_TRUE(titles(*again.vc).isEmpty());
    again.vc->applicationDidStartGUI();
    ASSERT_TRUE(waitUntil([&] { return titles(*again.vc) == QStringList({"Kept Job"}); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return again.vc->guiIsLoaded(); }, 5000));
}

TEST(MainVC, ClosingTheWindowQuitsThroughTheClosingWindowAndSavesTheView)
{
    TempHome home;
    ScriptedDialogAnswerer answers;
    Shell shell;
    MainVC& vc = *shell.vc;
    std::atomic<int> saves{0}, finalSaves{0};
    // Only the save hook is set; it counts every save and every final commit and reports success.
    vc.setSaveStateHooks({}, {}, [&](DBStore::Commit commit) {
        ++saves;
        if (commit == DBStore::Commit::Final) ++finalSaves;
        return true;
    });
    vc.applicationDidStartGUI(); // answered: no server question shown as No
    ASSERT_TRUE(waitUntil([&] { return vc.guiIsLoaded(); }, 3000));
    answers.script({});
    // The number of questions asked so far, so the close can be shown to ask none.
    const qsizetype askedAtStart = answers.asked().size();
    vc.changeTopViewController(3);
    QSignalSpy quit(&vc, &MainVC::quitRequested);
    QObject owner;
    QStringList announced;
    NotificationHub::defaultCenter().addObserver("ApplicationWillTerminate", &owner,
                                                 [&](const Notification&) { announced << "WillTerminate"; });
    bool closingShown = false;
    QSize hiddenSize;
    // Records whether the closing window reports itself shown and what size it has; a quick close
    // leaves it not shown and at most 1 by 1 pixel.
    whenShown<ClosingAppWC>(
        [&](ClosingAppWC* w) {
            closingShown = w->windowIsShown();
            hiddenSize = w->size();
        },
        nullptr, 3000);

    shell.window.close(); // refused at first, then the sequence runs
    // The window close is refused while the quit sequence runs; terminateNow becomes true only
    // after quitRequested.
    EXPECT_FALSE(shell.delegate.terminateNow());
    ASSERT_TRUE(waitUntil([&] { return quit.size() == 1; }, 5000));
    EXPECT_EQ(answers.asked().size(), askedAtStart);
    EXPECT_EQ(announced, QStringList({"WillTerminate"}));
    EXPECT_TRUE(shell.delegate.terminateNow());
    EXPECT_FALSE(shell.window.isVisible());
    EXPECT_TRUE(vc.appIsTerminating());
    // The last page, the log (tag 3), is stored on quit, and exactly one save runs, the final one.
    EXPECT_EQ(UserDefaults::standard().integerForKey("lastUsedMainView"), 3);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(finalSaves, 1) << "the save at quit syncs, vacuums and folds the log back";
    EXPECT_FALSE(closingShown); // a quick close never shows the window
    EXPECT_LE(hiddenSize.width(), 1);
    EXPECT_LE(hiddenSize.height(), 1);

    // Once quitting, another request is not asked about again.
    vc.applicationShouldTerminate();
    // Gives a second quit time to run; the spy must still hold one emission, and the delegate must
    // now let termination go ahead.
    spinEventLoop(50);
    EXPECT_EQ(quit.size(), 1);
    EXPECT_TRUE(shell.delegate.applicationShouldTerminate());
}

TEST(MainVC, QuittingBeforeTheRestoreKeepsTheSavedQueue)
{
    TempHome home;
    UserDefaults::standard().setBool(false, "closeConnectionsOnExit");
    ScriptedDialogAnswerer answers;
    Shell shell;
    std::atomic<int> saves{0};
    // Counts saves: quitting before the GUI has loaded must not save, so the queue stored by the
    // previous run is kept.
    shell.vc->setSaveStateHooks({}, {}, [&](DBStore::Commit) {
        ++saves;
        return true;
    });
    QSignalSpy quit(shell.vc, &MainVC::quitRequested);
    shell.vc->applicationShouldTerminate();
    ASSERT_TRUE(waitUntil([&] { return quit.size() == 1; }, 5000));
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(shell.vc->guiIsLoaded());
}

TEST(ClosingAppWC, ShowsItselfAfterTheDelayAndItsCancelButtonsMoveOn)
{
    TempHome home;
    // No delay, so the window may show as soon as the sequence starts.
    UserDefaults::standard().setInteger(0, "closingWindowDelay");
    UserDefaults::standard().setBool(true, "closeConnectionsOnExit");
    FakeMainConnections connections; // they never close
    connections.open = 2;
    ClosingAppWC wc;
    // The sequence polls these connections, which stay at 2 open.
    wc.sequence().setConnectionsController(&connections);
    QStringList seen;
    // At the first count of the connections still open (the phase's first
    // poll, after the window's delay has run out) the user cancels the wait.
    QObject::connect(&wc.sequence(), &ClosingSequence::statusChanged, &wc, [&](int phase, const QString& text) {
        // Skips other phases, the Working status and any later poll, so the body runs only once.
        if (phase != ClosingSequence::Connections || text == "Working" || !seen.isEmpty()) return;
        seen << (wc.windowIsShown() ? "shown" : "hidden") << wc.connectionsProgressTextField()->text();
        EXPECT_TRUE(wc.btnCancelConnections()->isEnabled());
        EXPECT_FALSE(wc.btnCancelDbExport()->isEnabled());
        // The click is posted to run after this handler returns, outside the signal emission.
        QTimer::singleShot(0, &wc, [&] { wc.btnCancelConnections()->click(); });
    });
    // A sequence that never got there would keep the window up for good.
    QTimer::singleShot(120000, &wc, [&] {
        if (seen.isEmpty()) wc.done(0);
    });
    // runModal returns 1 once the sequence ends after the cancel; the later phases then report
    // Done.
    EXPECT_EQ(wc.runModal(), 1);
    EXPECT_EQ(seen, QStringList({"shown", "2"}));
    // The window was shown at a real size rather than the collapsed one.
    EXPECT_GT(wc.width(), 100);
    EXPECT_EQ(wc.connectionsProgressTextField()->text(), "Cancelled");
    EXPECT_EQ(wc.flushingProgressTextField()->text(), "Done");
    EXPECT_EQ(wc.saveStateProgressTextField()->text(), "Done");
    EXPECT_FALSE(wc.isVisible());
}

TEST(Program, ATerminationSignalQuitsThroughTheClosingPhases)
{
    TempHome home(false);
    // The built program, taken from the build directory the test is compiled with.
    const QString program = QStringLiteral(BINORAMA_BINARY_DIR "/src/binorama");
    // The log is read from the temporary home's data folder, where the child process writes it.
    LogFileReader log(home.path() + "/.local/share/Binorama/Binorama.log");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child run its GUI without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The interface has started: the statistics load just before the first
    // start-up question comes up.
    // The bounds tell a hang from a slow machine: on a busy disk the stores
    // made at the first start and written at the quit take many seconds.
    ASSERT_TRUE(waitUntil(
        [&] { return !log.linesWithMessage("Statistics Database not found. Creating a new one.").isEmpty(); },
        120000));
    // The first question follows on the main thread without a turn of the
    // event loop between: the signal is taken while a question is up.
    ::kill(pid_t(p.processId()), SIGTERM);
    // Kills the child if it is still running after 120 seconds, so it does not outlive the test.
    const bool ended = p.waitForFinished(120000);
    if (!ended) p.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // Exactly one closing-connections line and one timing line show that the closing phases ran
    // once.
    EXPECT_EQ(log.linesWithMessage("Closing connections.").size(), 1);
    EXPECT_EQ(log.linesContaining(" * Connections are closed after\t: ").size(), 1);
    // The start-up asked nothing more once quitting began.
    EXPECT_TRUE(log.linesWithMessage("No active nntpservers configured.").isEmpty());
    EXPECT_TRUE(log.linesWithMessage("Download folder no longer exists or access is denied.").isEmpty());
}

TEST(MainVC, KeepsOneSettingsWindowAndAskedPagesGetAFreshOne)
{
    TempHome home;
    Shell shell;
    MainVC& vc = *shell.vc;
    // The menu bar is built here, since Shell does not build it, so that the preferences action
    // exists.
    shell.window.buildMenuBar(&vc);
    QAction* item = shell.window.menuBar()->findChild<QAction*>(QStringLiteral("mnuShowPreferences"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    QPointer<PrefsWC> first = vc.prefsWC();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // Every window gets all the engine's references, whoever opens it.
    EXPECT_EQ(first->context().queueController, vc.engine().queueController());
    EXPECT_EQ(first->context().nntpServersController, vc.engine().nntpServersController());
    EXPECT_EQ(first->context().statsUsageController, vc.engine().statsUsageController());
    EXPECT_EQ(first->context().downloadHistoryController, vc.engine().downloadHistoryController());
    // While a settings window is open, showPrefsWindow brings it forward instead of making
    // another.
    vc.showPrefsWindow();
    EXPECT_EQ(vc.prefsWC(), first) << "the open window is brought forward";

    // Asking for a page replaces the open window: a new one opens at tag 1, and the earlier one is
    // closed and deleted, which the QPointer sees as null.
    vc.showPrefsWindowWithViewTag(1);
    ASSERT_NE(vc.prefsWC(), nullptr);
    EXPECT_NE(vc.prefsWC(), first.data());
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }, 3000)) << "the earlier window closed and went";
    EXPECT_EQ(vc.prefsWC()->currentVCTag(), 1);

    vc.prefsWC()->close();
    // Closing deletes the window and clears prefsWC; the next request builds a fresh one.
    ASSERT_TRUE(waitUntil([&] { return vc.prefsWC() == nullptr; }, 3000));
    vc.showPrefsWindow();
    EXPECT_NE(vc.prefsWC(), nullptr);
    vc.prefsWC()->close();
}

TEST(MainVC, EachSideBarButtonShowsItsOwnGlyph)
{
    TempHome home;
    Shell shell;
    QList<qint64> glyphs;
    // Each of the six side-bar buttons must be a ButtonCellLSB with an image.
    for (qint64 tag = 1; tag <= 6; ++tag) {
        SCOPED_TRACE(tag);
        auto* button = qobject_cast<ButtonCellLSB*>(shell.vc->sideBarButton(tag));
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->image().isNull());
        glyphs << button->image().cacheKey();
    }
    // After sorting, unique returns end only when no two cache keys match, so all six glyphs are
    // distinct.
    std::sort(glyphs.begin(), glyphs.end());
    EXPECT_EQ(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
}

TEST(MainVC, OpensComposeWindowsAndArticleViewersOnRequest)
{
    TempHome home;
    ScriptedDialogAnswerer dialogs; // "no posting server" is answered Cancel
    // Turned off so that this warning does not come up when the compose windows open.
    UserDefaults::standard().setBool(false, "showDialogDMCAWarning");
    Shell shell;
    MainVC& vc = *shell.vc;
    NotificationHub& hub = NotificationHub::defaultCenter();

    // The post button opens a new compose window rather than a page, and it stays unchecked.
    vc.sideBarButton(5)->click();
    ASSERT_EQ(vc.postWindows().size(), 1);
    EXPECT_FALSE(vc.postWindows()[0]->isReply());
    EXPECT_TRUE(vc.postWindows()[0]->isVisible());
    EXPECT_FALSE(vc.sideBarButton(5)->isChecked());

    // A reply request (the search page's, the viewer's) opens another one.
    const QueuePtr article = Queue::create();
    article->setTitle("hello");
    article->setTotalfiles(2);
    // A queue passed under queue makes a reply window, with its subject prefixed by Re:.
    hub.post("OpenPostArticleWindow", nullptr, {{"queue", QVariant::fromValue(article)}});
    ASSERT_EQ(vc.postWindows().size(), 2);
    EXPECT_TRUE(vc.postWindows()[1]->isReply());
    EXPECT_EQ(vc.postWindows()[1]->titleTextField()->stringValue(), "Re: hello");
    vc.menuPostMessage();
    EXPECT_EQ(vc.postWindows().size(), 3);

    // Closing a compose window removes it from postWindows once the event loop turns.
    vc.postWindows()[0]->closeWindow();
    spinEventLoop(20);
    EXPECT_EQ(vc.postWindows().size(), 2) << "a closed window is let go";

    // "Download and Open" of a text file in a job's comments folder.
    const QString comments = home.makeFolder("Downloads/job/comments");
    QFile text(comments + "/note.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Hello reader");
    text.close();
    const QueuePtr part = Queue::create();
    part->setIsFilepart(true);
    part->setQueue(article);
    part->setTitle("note");
    // executeFile on a text file in a comments folder, given a file part whose job is article,
    // opens a message viewer that shows the file and takes the part's title.
    Utils::executeFile(comments, "note.txt", QVariant::fromValue(part));
    ASSERT_EQ(vc.msgViewers().size(), 1);
    EXPECT_EQ(vc.msgViewers()[0]->textView()->toPlainText(), "Hello reader");
    EXPECT_EQ(vc.msgViewers()[0]->windowTitle(), "note");
    // The viewer's reply button opens a compose window, bringing the count back to 3.
    vc.msgViewers()[0]->replyButton()->click();
    EXPECT_EQ(vc.postWindows().size(), 3);

    // ApplicationWillTerminate closes every compose window and viewer and empties both lists.
    hub.post("ApplicationWillTerminate", nullptr);
    spinEventLoop(20);
    EXPECT_TRUE(vc.postWindows().isEmpty());
    EXPECT_TRUE(vc.msgViewers().isEmpty());
}
