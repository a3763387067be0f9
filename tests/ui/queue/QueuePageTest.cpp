/*
 * GoogleTest cases that drive the queue page through a fixture owning a temporary home, a queue
 * controller and the page wired to it. Each test adds jobs to the controller, sets the table
 * selection through its selection model, calls a page slot or posts a notification, then checks
 * the controller's job order and flags, the stored user defaults or the state of widgets. Results
 * the page applies later are polled with waitUntil. Modal windows are answered by callbacks
 * registered with whenShown. File panels and reveals go through handlers the test installs.
 */
#include "controls/ButtonCollapseRight.h"
#include "controls/SplitViewQueue.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"
#include "ui/queue/EditTitleWC.h"
#include "ui/queue/QueueTableModel.h"
#include "ui/queue/QueueVC.h"
#include "ui/queue/TableViewQueue.h"

#include "support/EventLoop.h"
#include "support/ModalDriver.h"
#include "support/QueueJobFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Members are built in declaration order and destroyed in reverse, so the page, which holds a
// pointer to the controller, is destroyed before the controller it points to.
struct PageFixture
{
    TempHome home;
    QueueController controller;
    QueueVC page;

    // The controller is attached before loadView, and jobs are added after it; PageFixture(3) adds
    // jobs titled J0, J1 and J2 in that order.
    explicit PageFixture(int jobs = 0)
    {
        page.resize(1000, 600);
        page.setQueueController(&controller);
        page.loadView();
        for (int i = 0; i < jobs; ++i)
            add(makeListedJob(QStringLiteral("J%1").arg(i)));
    }
    // Returns the same pointer it was given, so a test can add a job and keep a handle to it in
    // one expression.
    QueuePtr add(const QueuePtr& job)
    {
        controller.addRootQueueObjectToQueueArray(job);
        return job;
    }
    TableViewQueue* table() const { return page.tableviewQueue(); }
    // One selection change, as a click makes it.
    void select(const QList<int>& rows)
    {
        // All rows go into one QItemSelection and are applied with ClearAndSelect, so the page
        // sees a single change; an empty list clears the selection.
        QItemSelection selection;
        for (int r : rows)
            selection.select(table()->queueModel()->index(r), table()->queueModel()->index(r));
        table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Titles in the controller's queue order, which the tests use to check moves and removals.
    QStringList titles() const
    {
        QStringList t;
        for (const QueuePtr& q : controller.queueArray())
            t << q->title();
        return t;
    }
    // Enabling is read as it stands, so callers run menuWillOpen first to refresh it.
    bool on(const char* item) const { return page.menuItem(QLatin1String(item))->isEnabled(); }
    // btnPause stands for the whole button bar, since the table test shows that all seven bar
    // buttons enable together.
    bool titleBar() const { return page.button("btnPause")->isEnabled(); }
};

} // namespace

TEST(QueuePage, TotalsShowFilesAndBytesOfBothQueues)
{
    PageFixture f;
    // With no jobs both labels show zero files and bytes, with the plural "Files".
    EXPECT_EQ(f.page.bytesFilesInDownloadQueueTextField()->text(), "0 Files, 0 B");
    EXPECT_EQ(f.page.bytesFilesInUploadQueueTextField()->text(), "0 Files, 0 B");

    // 1500000 bytes shows as "1.50 MB" and 2000 + 500 upload bytes as "2.50 KB", so the units step
    // by 1000.
    QueuePtr d = f.add(makeListedJob("d", 1));
    d->setTotalBytesLeft(1500000);
    QueuePtr u1 = f.add(makeListedJob("u1", 203, true));
    QueuePtr u2 = f.add(makeListedJob("u2", 201, true));
    u1->setTotalBytesLeft(2000);
    u2->setTotalBytesLeft(500);
    f.add(makeListedJob("done", 10)); // finished jobs count for nothing
    // The totals are recomputed first and then pushed to the labels.
    f.controller.getTotalFilesInQueue();
    f.page.observeTotals();
    EXPECT_EQ(f.page.bytesFilesInDownloadQueueTextField()->text(), "1 File, 1.50 MB");
    EXPECT_EQ(f.page.bytesFilesInUploadQueueTextField()->text(), "2 Files, 2.50 KB");
    // 2.9 files shows as 2, and only a count of 1 takes the singular "File".
    EXPECT_EQ(QueueVC::totalText(2.9, 0), "2 Files, 0 B") << "counts are truncated";
    EXPECT_EQ(QueueVC::totalText(1.0, 999), "1 File, 999 B");

    // The labels follow the scheduler's totals on their own.
    d->setStatus(JobStatus::Finished);
    // No observeTotals call follows, so the label must update by itself; waitUntil polls for it.
    f.controller.getTotalFilesInQueue();
    EXPECT_TRUE(
        waitUntil([&] { return f.page.bytesFilesInDownloadQueueTextField()->text() == "0 Files, 0 B"; }));
}

TEST(QueuePage, EnablingFollowsTheRowsCommandsActOn)
{
    PageFixture f;
    f.add(makeListedJob("nzb"));
    QueuePtr plain = f.add(makeListedJob("search result"));
    plain->setIsNZB(false);
    f.add(makeListedJob("upload", 201, true));

    // One expected state per selection; bar covers the seven button-bar buttons, and copy covers
    // both clipboard items.
    struct Row
    {
        QList<int> selection;
        bool pwd, edit, del, pause, resume, finder, copy, cleanup, bar;
    };
    // Row 1 is not NZB and only loses rename; any two rows also lose file manager and copy;
    // cleanup stays enabled even with nothing selected.
    const Row table[] = {
        {{}, false, false, false, false, false, false, false, true, false},
        {{0}, true, true, true, true, true, true, true, true, true},
        {{1}, true, false, true, true, true, true, true, true, true},
        {{0, 1}, true, false, true, true, true, false, false, true, true},
        {{0, 2}, true, false, true, true, true, false, false, true, true},
    };
    // menuWillOpen runs after each select because the menu items are refreshed when the menu
    // opens.
    for (const Row& r : table) {
        f.select(r.selection);
        f.page.menuWillOpen();
        // The selection size tags failure messages; the two rows with two jobs share a tag.
        const std::string at = QString::number(r.selection.size()).toStdString();
        EXPECT_EQ(f.on("mnuItemSetPassword"), r.pwd) << at;
        EXPECT_EQ(f.on("mnuItemEditTitle"), r.edit) << at;
        EXPECT_EQ(f.on("mnuItemDelete"), r.del) << at;
        EXPECT_EQ(f.on("mnuItemPause"), r.pause) << at;
        EXPECT_EQ(f.on("mnuItemResume"), r.resume) << at;
        EXPECT_EQ(f.on("mnuItemShowInFinder"), r.finder) << at;
        EXPECT_EQ(f.on("mnuItemCopyTitleToClipboard"), r.copy) << at;
        EXPECT_EQ(f.on("mnuItemCopyPosterToClipboard"), r.copy) << at;
        EXPECT_EQ(f.on("mnuItemCleanup"), r.cleanup) << at;
        for (const char* b : {"btnPause", "btnResume", "btnCancel", "btnMoveUp", "btnMoveDown",
                              "btnMoveToTop", "btnMoveToBottom"})
            EXPECT_EQ(f.page.button(b)->isEnabled(), r.bar) << b << " " << at;
        // Cleanup and Add Files stay enabled for every selection in the table.
        EXPECT_TRUE(f.page.button("btnCleanup")->isEnabled());
        EXPECT_TRUE(f.page.button("btnAddFiles")->isEnabled());
    }

    // One upload job: no password, rename or file manager; the copy items
    // stay as the last opening left them.
    f.select({0});
    // Opening with the NZB row first leaves the copy items enabled, so the following upload-only
    // opening shows they are kept.
    f.page.menuWillOpen();
    f.select({2});
    f.page.menuWillOpen();
    EXPECT_FALSE(f.on("mnuItemSetPassword"));
    EXPECT_FALSE(f.on("mnuItemEditTitle"));
    EXPECT_FALSE(f.on("mnuItemShowInFinder"));
    EXPECT_TRUE(f.on("mnuItemDelete"));
    EXPECT_TRUE(f.on("mnuItemCopyTitleToClipboard"));
    EXPECT_TRUE(f.titleBar());

    // A right-click on an unselected row enables the bar; closing the menu
    // with nothing selected disables it again.
    f.select({});
    // Row 1 is marked as right-clicked while nothing is selected, and the context menu is passed
    // so the page knows which menu opens.
    f.table()->setClickedRow(1);
    f.page.menuWillOpen(f.page.contextMenu());
    EXPECT_TRUE(f.titleBar());
    EXPECT_FALSE(f.on("mnuItemEditTitle")) << "the clicked row alone counts";
    // The clicked row is cleared before the menu closes, so the page sees an empty selection and
    // turns the bar off.
    f.table()->setClickedRow(-1);
    f.page.menuDidClose(f.page.contextMenu());
    EXPECT_FALSE(f.titleBar());
}

TEST(QueuePage, PauseResumeAndCancelActOnTheSelection)
{
    PageFixture f(4);
    // The jobs are copied before any change, so jobs[i] still names the same job after cancelling
    // removes rows.
    const QList<QueuePtr> jobs = f.controller.queueArray();
    f.select({1, 3});
    // Pausing only sets shouldPause; isPaused is set by hand below so that resuming has something
    // to clear.
    f.page.pauseSelection();
    EXPECT_FALSE(jobs[0]->shouldPause());
    EXPECT_TRUE(jobs[1]->shouldPause());
    EXPECT_FALSE(jobs[2]->shouldPause());
    EXPECT_TRUE(jobs[3]->shouldPause());
    jobs[1]->setIsPaused(true);
    jobs[2]->setIsPaused(true);
    f.page.resumeSelection();
    EXPECT_FALSE(jobs[1]->isPaused());
    EXPECT_TRUE(jobs[2]->isPaused()) << "not selected";

    // The right-clicked row alone when it is not selected.
    f.table()->setClickedRow(0);
    f.page.pauseSelection();
    EXPECT_TRUE(jobs[0]->shouldPause());
    f.table()->setClickedRow(-1);

    // The selection is still rows 1 and 3, so J1 and J3 go; removal is applied later, hence
    // waitUntil, and the table model drops the rows too.
    f.page.cancelSelection();
    EXPECT_TRUE(waitUntil([&] { return f.titles() == QStringList({"J0", "J2"}); }));
    EXPECT_EQ(f.table()->queueModel()->rowCount(), 2);

    // jobs[2] is J2, which is still queued after the cancel.
    f.page.pauseAllObjects();
    EXPECT_TRUE(jobs[2]->shouldPause());
    f.page.resumeAllObjects();
    EXPECT_FALSE(jobs[2]->isPaused());
    f.page.cancelAllObjects();
    EXPECT_TRUE(waitUntil([&] { return f.titles().isEmpty(); }));
}

TEST(QueuePage, MoveButtonsAndTheirEnds)
{
    PageFixture f(5);
    // Moving the top row up and the bottom row down leaves the order unchanged.
    f.select({0});
    f.page.moveSelectedObjectsUp();
    EXPECT_EQ(f.titles(), QStringList({"J0", "J1", "J2", "J3", "J4"}));
    f.select({4});
    f.page.moveSelectedObjectsDown();
    EXPECT_EQ(f.titles(), QStringList({"J0", "J1", "J2", "J3", "J4"}));
    // The J1, J2 block moves down by one, so J3 moves above it.
    f.select({1, 2});
    f.page.moveSelectedObjectsDown();
    EXPECT_EQ(f.titles(), QStringList({"J0", "J3", "J1", "J2", "J4"}));
    // The selection followed J1 and J2 to rows 2 and 3, so moving up restores the first order.
    f.page.moveSelectedObjectsUp();
    EXPECT_EQ(f.titles(), QStringList({"J0", "J1", "J2", "J3", "J4"}));
    // J0 and J3 keep their relative order at the bottom, and the following move to the top brings
    // them back in that same order.
    f.select({0, 3});
    f.page.moveSelectedObjectsToBottom();
    EXPECT_EQ(f.titles(), QStringList({"J1", "J2", "J4", "J0", "J3"}));
    f.page.moveSelectedObjectsToTop();
    EXPECT_EQ(f.titles(), QStringList({"J0", "J3", "J1", "J2", "J4"}));
    QList<int> selected;
    // selectedRows gives no fixed order, so the rows are sorted before comparing.
    for (const QModelIndex& i : f.table()->selectionModel()->selectedRows())
        selected << i.row();
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, QList<int>({0, 1})) << "the selection moves with its jobs";
}

TEST(QueuePage, PasswordRequestsLeaveUploadJobsOut)
{
    PageFixture f;
    QueuePtr d = f.add(makeListedJob("d"));
    f.add(makeListedJob("u", 201, true));
    // Each ShowPasswordSheetForQueueArray notification adds its queuearray entry, which counts the
    // requests and records the jobs each one carries.
    QList<QList<QueuePtr>> requests;
    QObject owner;
    NotificationHub::defaultCenter().addObserver(
        "ShowPasswordSheetForQueueArray", &owner,
        [&](const Notification& n) { requests << n.userInfo.value("queuearray").value<QList<QueuePtr>>(); });
    // Only the upload job is selected, so no request is posted at all.
    f.select({1});
    f.page.setPasswordForSelection();
    EXPECT_TRUE(requests.isEmpty());
    // With both rows selected one request is posted, holding only the download job.
    f.select({0, 1});
    f.page.setPasswordForSelection();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0], QList<QueuePtr>({d}));
}

TEST(QueuePage, RenameRunsTheWindowForDownloadJobsOnly)
{
    PageFixture f;
    QueuePtr d = f.add(makeListedJob("Old title"));
    QueuePtr u = f.add(makeListedJob("Upload", 201, true));
    // The callback checks the field, types a padded title and submits; it is registered before
    // editTitle shows the window.
    whenShown<EditTitleWC>([](EditTitleWC* w) {
        EXPECT_EQ(w->titleTextField()->text(), "Old title");
        w->titleTextField()->setText("  New title ");
        w->submitButton()->click();
    });
    f.select({0});
    f.page.editTitle();
    // The surrounding spaces are trimmed from the submitted title.
    EXPECT_EQ(d->newtitle(), "New title");

    // A pending rename is what the window starts from; the edit button's
    // notification runs the same window.
    d->setTitleWillChange(true);
    whenShown<EditTitleWC>([](EditTitleWC* w) {
        EXPECT_EQ(w->titleTextField()->text(), "New title");
        w->cancelButton()->click();
    });
    // The table posts this notification, with the job in userInfo, when its edit button is
    // pressed.
    NotificationHub::defaultCenter().post("EditQueueTitleClicked", f.table(),
                                          {{"queue", QVariant::fromValue(d)}});
    // Cancelling leaves the pending title as it was.
    EXPECT_EQ(d->newtitle(), "New title");

    // Asked directly for an upload job, the page opens no window, and newtitle stays empty.
    f.page.showEditTitleWindowForQueue(u);
    EXPECT_TRUE(u->newtitle().isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QueuePage, OpenPanelFolderRevealAndClipboard)
{
    PageFixture f;
    UserDefaults::standard().setString(f.home.downloadsPath(), "downloadPath");
    QStringList folders;
    // The handler replaces the real open panel and records the folder it would start in.
    f.page.setOpenPanelHandler([&](const QString& folder) { folders << folder; });
    // The first panel starts in the stored downloadPath; after files are chosen, the next one
    // starts in their folder.
    f.page.addNZBFiles();
    const QString nzbFolder = f.home.makeFolder("nzbs");
    f.page.nzbFilesChosen({nzbFolder + "/a.nzb", nzbFolder + "/b.nzb"});
    f.page.addNZBFiles();
    EXPECT_EQ(folders, QStringList({f.home.downloadsPath(), nzbFolder}));

    // Only job A gets a poster and a download folder, so job B has nothing to reveal or copy.
    QueuePtr a = f.add(makeListedJob("Title A"));
    a->setPoster("poster@example.org");
    a->setDownloadUrl(f.home.downloadsPath() + "/Title A");
    f.add(makeListedJob("B"));
    QStringList revealed;
    f.page.setRevealHandler([&](const QString& path) { revealed << path; });
    f.select({1});
    f.page.showSelectionInFinder();
    EXPECT_TRUE(revealed.isEmpty()) << "no download folder";
    f.select({0});
    f.page.showSelectionInFinder();
    EXPECT_EQ(revealed, QStringList({a->downloadUrl()}));

    QClipboard* clipboard = QGuiApplication::clipboard();
    // Row 0 is still selected, so both copies take job A's fields.
    f.page.copyTitleToClipboard();
    EXPECT_EQ(clipboard->text(), "Title A");
    f.page.copyPosterToClipboard();
    EXPECT_EQ(clipboard->text(), "poster@example.org");
    f.select({1});
    // Copying for B clears the clipboard first and then writes nothing.
    f.page.copyPosterToClipboard();
    EXPECT_TRUE(clipboard->text().isEmpty()) << "cleared, and nothing to copy";
}

TEST(QueuePage, RightPaneRestoresAtLeastTwoHundredPoints)
{
    PageFixture f;
    f.page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.page));
    SplitViewQueue* split = f.page.splitViewQueue();
    // The divider is placed 120 from its maximum, so collapsing stores 120 as the restore width.
    const int max = split->maxPossiblePositionOfDividerAtIndex(0);
    split->setPositionOfDividerAtIndex(max - 120, 0);
    f.page.collapseRightPane();
    EXPECT_TRUE(split->isSubviewCollapsed(1));
    EXPECT_FLOAT_EQ(UserDefaults::standard().floatForKey("SplitViewQueueRestorePosition"), 120.0f);
    // The collapse button shows state 1 while the pane is collapsed and 0 once it is open again.
    EXPECT_EQ(f.page.btnCollapseRight()->state(), 1);
    // The stored 120 is below the minimum, so the pane reopens 200 wide.
    f.page.toggleRightPane();
    EXPECT_FALSE(split->isSubviewCollapsed(1));
    EXPECT_EQ(split->sizes()[1], 200);
    EXPECT_EQ(f.page.btnCollapseRight()->state(), 0);

    // Tag 2 selects the Par2 pane: the title changes and only its pane button is checked.
    f.page.changeRightPaneViewController(2);
    EXPECT_EQ(f.page.titleRightPane()->text(), "Par2 repair status");
    EXPECT_TRUE(f.page.button("btnRightPaneParInfo")->isChecked());
    EXPECT_FALSE(f.page.button("btnRightPaneFiles")->isChecked());
    // The pane tag is written to the defaults when the page hides.
    f.page.hide();
    EXPECT_EQ(UserDefaults::standard().integerForKey("queueRightPanelVCTag"), 2);
}

TEST(QueuePage, TheCleanupMethodIsStoredAndApplied)
{
    PageFixture f;
    f.add(makeListedJob("running", 1));
    f.add(makeListedJob("done", 10));
    f.add(makeListedJob("later", 0));
    QComboBox* method = f.page.cleanupMethodControl();
    // Methods are found by item data, and data 3 is also the stored tag; this method moves
    // finished jobs to the bottom, keeping the order of the rest.
    const int bottom = method->findData(3);
    method->setCurrentIndex(bottom);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user choice
    // would.
    Q_EMIT method->activated(bottom);
    EXPECT_EQ(UserDefaults::standard().integerForKey("queueCleaningTag"), 3);
    EXPECT_EQ(f.titles(), QStringList({"running", "later", "done"}));
    // Data 2 removes finished jobs, which happens later, hence waitUntil; the table model follows.
    const int remove = method->findData(2);
    method->setCurrentIndex(remove);
    Q_EMIT method->activated(remove);
    EXPECT_TRUE(waitUntil([&] { return f.titles() == QStringList({"running", "later"}); }));
    EXPECT_EQ(f.table()->queueModel()->rowCount(), 2);
}

TEST(QueuePage, AnIdlePageDoesNotRepaint)
{
    PageFixture f(3);
    f.page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.page));
    // The event loop spins first so painting from showing the window is over before counting
    // starts.
    spinEventLoop(200);
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Paint events are only counted; returning false lets them through.
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    f.page.btnCollapseRight()->installEventFilter(&counter);
    f.page.button("btnPause")->installEventFilter(&counter);
    // While idle, each watched control may paint at most once over the whole wait.
    spinEventLoop(400);
    EXPECT_LE(counter.paints, 1) << "a control that repaints itself keeps the whole window busy";
}
