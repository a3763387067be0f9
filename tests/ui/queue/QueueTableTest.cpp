/*
 * Drives the queue table against a real controller: a fixture owns a temporary home, a
 * QueueController and a TableViewQueue bound to it, adds listed jobs through the controller, and
 * reads back both the controller's array and the table model's rows, so each test can check that
 * the two orders agree. The tests cover how the status button picks its image and tooltip, the
 * texts a row binding shows, drag-and-drop and block moves, row heights, keys, row buttons, the
 * context-menu border and selection notices. They also cover how controller changes reach the
 * model as inserts, removes, layout changes or resets. Several checks wait on the event loop
 * because removals and formatted texts arrive later.
 */
#include "controls/Artwork.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"
#include "ui/queue/QueueStatsButton.h"
#include "ui/queue/QueueTableModel.h"
#include "ui/queue/TableViewQueue.h"

#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/QueueJobFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// Members are built in declaration order and torn down in reverse. The table, which is handed a
// pointer to the controller, is therefore destroyed before the controller, and the temporary home
// outlives both.
struct TableFixture
{
    TempHome home;
    QueueController controller;
    TableViewQueue table;

    // With jobs above zero, adds that many listed jobs titled J0, J1, … in order, so
    // TableFixture(4) starts with rows J0 to J3. The jobs are added after the table is given the
    // controller, so the model sees each one arrive.
    explicit TableFixture(int jobs = 0)
    {
        table.resize(700, 600);
        table.setQueueController(&controller);
        for (int i = 0; i < jobs; ++i)
            add(makeListedJob(QStringLiteral("J%1").arg(i)));
    }
    // Appends the job as a root entry of the controller's array and returns it, so a test can keep
    // a handle to it.
    QueuePtr add(const QueuePtr& job)
    {
        controller.addRootQueueObjectToQueueArray(job);
        return job;
    }
    // The controller's own order of jobs, by title.
    QStringList titles() const
    {
        QStringList t;
        for (const QueuePtr& q : controller.queueArray())
            t << q->title();
        return t;
    }
    // The order the table's model presents, read row by row through jobAt; tests compare it with
    // titles() to show the model tracked the controller without a reload.
    QStringList rowTitles() const
    {
        QStringList t;
        for (int r = 0; r < table.queueModel()->rowCount(); ++r)
            t << table.queueModel()->jobAt(r)->title();
        return t;
    }
    // Clears the selection, then selects each given model row with a separate call, so
    // selection-change notices can follow each row in turn.
    void select(const QList<int>& rows)
    {
        table.selectionModel()->clearSelection();
        for (int r : rows)
            table.selectionModel()->select(table.queueModel()->index(r), QItemSelectionModel::Select);
    }
};

} // namespace

// Each status in the table must name its image, and that image must exist in the artwork. Several
// statuses share one: 10 and 16 both show the finished image, every listed error status below 200
// shows the error image, and those from 210 up show the upload error image.
TEST(QueueStatsButton, StatusSelectsTheImage)
{
    struct Case
    {
        qint64 status;
        const char* image;
    };
    const Case cases[] = {
        {0, "qbtn_stats_processing"},
        {1, "qbtn_stats_downloading"},
        {3, "qbtn_stats_repairing"},
        {5, "qbtn_stats_extracting"},
        {10, "qbtn_stats_finished"},
        {16, "qbtn_stats_finished"},
        {14, "qbtn_stats_repairing_in"},
        {15, "qbtn_stats_extracting_in"},
        {44, "qbtn_stats_joining"},
        {105, "qbtn_stats_queued"},
        {201, "qbtn_stats_up_queued"},
        {202, "qbtn_stats_up_idle"},
        {203, "qbtn_stats_uploading"},
        {205, "qbtn_stats_up_finished"},
        {247, "qbtn_stats_up_finished"},
        {220, "qbtn_stats_up_archiving_in"},
        {221, "qbtn_stats_up_archiving"},
        {224, "qbtn_stats_up_par2creation_in"},
        {225, "qbtn_stats_up_par2creation"},
        {7, "qbtn_stats_error"},
        {8, "qbtn_stats_error"},
        {9, "qbtn_stats_error"},
        {28, "qbtn_stats_error"},
        {36, "qbtn_stats_error"},
        {42, "qbtn_stats_error"},
        {46, "qbtn_stats_error"},
        {50, "qbtn_stats_error"},
        {60, "qbtn_stats_error"},
        {61, "qbtn_stats_error"},
        {210, "qbtn_stats_up_error"},
        {223, "qbtn_stats_up_error"},
        {227, "qbtn_stats_up_error"},
        {240, "qbtn_stats_up_error"},
        {249, "qbtn_stats_up_error"},
        {300, "qbtn_stats_up_error"},
    };
    for (const Case& c : cases) {
        QueueStatsButton b;
        b.setStatus(c.status);
        EXPECT_EQ(b.imageName(), QLatin1String(c.image)) << c.status;
        EXPECT_TRUE(Artwork::contains(b.imageName())) << c.image;
    }
    // A status with no image of its own keeps the one shown.
    QueueStatsButton b;
    b.setStatus(1);
    b.setStatus(4242);
    EXPECT_EQ(b.imageName(), "qbtn_stats_downloading");
    // Each name the button can produce, not only those reached by the cases above, must exist in
    // the artwork.
    for (const QString& name : QueueStatsButton::allImageNames())
        EXPECT_TRUE(Artwork::contains(name)) << name.toStdString();
}

// While paused, the image is the pause image whatever the status, and hovering swaps it for the
// step a click would take. The status set while paused, 10, shows once the pause is lifted.
TEST(QueueStatsButton, PauseHidesStatusChangesAndHoverOffersTheNextStep)
{
    QueueStatsButton b;
    b.setStatus(1);
    b.setIsPaused(true);
    EXPECT_EQ(b.imageName(), "qbtn_stats_pause");
    b.setStatus(10);
    EXPECT_EQ(b.imageName(), "qbtn_stats_pause") << "a paused button ignores its status";
    b.mouseEntered();
    EXPECT_EQ(b.imageName(), "qbtn_stats_resume");
    EXPECT_EQ(b.toolTip(), "Resume");
    b.mouseExited();
    EXPECT_EQ(b.imageName(), "qbtn_stats_pause");
    b.setIsPaused(false);
    EXPECT_EQ(b.imageName(), "qbtn_stats_finished") << "resuming shows the current status";

    struct Hover
    {
        qint64 status;
        const char* image;
        const char* tip;
    };
    // Hover over an unpaused button: the running status 1 offers Cancel, the finished statuses 10
    // and 205 offer Cleanup with their own finished image, and 16 shows the finished image with no
    // tip at all.
    const Hover hovers[] = {{1, "qbtn_stats_cancel", "Cancel"},
                            {10, "qbtn_stats_finished", "Cleanup"},
                            {205, "qbtn_stats_up_finished", "Cleanup"},
                            {16, "qbtn_stats_finished", ""}};
    for (const Hover& h : hovers) {
        QueueStatsButton s;
        s.setStatus(h.status);
        s.mouseEntered();
        EXPECT_EQ(s.imageName(), QLatin1String(h.image)) << h.status;
        EXPECT_EQ(s.toolTip(), QLatin1String(h.tip)) << h.status;
        s.mouseExited();
        // Leaving clears the tip, whether or not one was set on entering.
        EXPECT_TRUE(s.toolTip().isEmpty());
    }
}

// Each row shows its job's texts, and the figures of the step the job is in:
// a transfer its own percentage (not the last step's) with the bytes left, a
// repair or an extraction its percentage and the total, a failed job no
// percentage, a finished one all of it; a paused job counts no time down.
TEST(QueueTable, RowsShowTheirJobsTextsAndTheFiguresOfTheirStep)
{
    TableFixture f;
    struct Case
    {
        qint64 status;
        bool paused;
        const char* image;
        const char* progress;
        const char* size;
        const char* completeness;
    };
    // Even rows have 1.5 MB of their 2 MB left.
    const Case cases[] = {{1, false, "qbtn_stats_downloading", "50 %", "1.50 MB (2.00 MB)", "1.50 MB ~ 50%"},
                          {105, false, "qbtn_stats_queued", "50 %", "2.00 MB", "50%"},
                          {8, false, "qbtn_stats_error", "", "2.00 MB", ""},
                          {10, false, "qbtn_stats_finished", "100 %", "2.00 MB", ""},
                          {247, false, "qbtn_stats_up_finished", "", "2.00 MB", ""},
                          {1, true, "qbtn_stats_pause", "50 %", "2.00 MB", "50%"},
                          {3, false, "qbtn_stats_repairing", "22 %", "2.00 MB", ""},
                          {5, false, "qbtn_stats_extracting", "37 %", "2.00 MB", ""},
                          {17, false, "qbtn_stats_processing", "", "2.00 MB", ""}};
    const int n = int(std::size(cases));
    int i = 0;
    for (const Case& c : cases) {
        const int index = i++;
        QueuePtr job = makeListedJob(QStringLiteral("Job %1").arg(index), c.status);
        job->setIsPaused(c.paused);
        job->setCommentTextField(QStringLiteral("comment %1").arg(c.status));
        // 2e6 bytes formats as 2.00 MB. With 1.5e6 left, the running transfer in row 0 shows "1.50
        // MB (2.00 MB)", while the other rows show only the total, even rows included.
        job->setBytes(2e6);
        // The download's figure first, the later steps' after it: each row
        // must pick its own step's, not the last one set.
        job->setPercentDownloaded(50);
        job->setPercentRepaired(22);
        job->setPercentExtracted(37);
        // A transfer's estimate, as the engine gives it while one goes on.
        job->setShowTimeleft(c.status == 1);
        // 90 seconds reads 00:01:30, but only row 0 both shows time left and is not paused; row 5
        // is a paused transfer and shows an empty time.
        job->setTimeleft(90);
        f.add(job);
        if (index % 2 == 0) job->setTotalBytesLeft(1.5e6);
    }
    // Row 0 gets a pending new title; while titleWillChange is set, the binding shows the new name
    // in place of the job's title.
    QueuePtr renamed = f.controller.queueArray().first();
    renamed->setNewtitle(QStringLiteral("New name"));
    renamed->setTitleWillChange(true);
    // The engine formats the figures on the main thread, in the order they
    // were set: a job's time left comes after its percentages, the bytes
    // left of an even row last.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QueuePtr> jobs = f.controller.queueArray();
        for (int r = 0; r < int(jobs.size()); ++r) {
            if (jobs[r]->timeLeftTextField().isEmpty()) return false;
            if (r % 2 == 0 && jobs[r]->totalBytesLeftTextField().isEmpty()) return false;
        }
        // Besides every field being formatted, all n jobs must be in the array before the rows are
        // read.
        return jobs.size() == n;
    }));
    // Rebinds the rows; an end of 99, past the last row 8, is accepted here and covers every row.
    f.table.queueModel()->refreshRows(0, 99);
    ASSERT_EQ(f.table.queueModel()->rowCount(), n);
    for (int r = 0; r < n; ++r) {
        const Case& c = cases[r];
        // The binding holds the row's view state, such as its status button, its formatted texts,
        // its border flag and its progress bar.
        QueueTableModel::Binding* b = f.table.queueModel()->binding(r);
        EXPECT_EQ(b->statusButton.imageName(), QLatin1String(c.image)) << r;
        EXPECT_EQ(b->texts.comment, QStringLiteral("comment %1").arg(c.status));
        EXPECT_EQ(b->texts.size, QLatin1String(c.size)) << r;
        EXPECT_EQ(b->texts.progress, QLatin1String(c.progress)) << r;
        EXPECT_EQ(b->texts.completeness, QLatin1String(c.completeness)) << r;
        // Only the transfer that goes on counts time down.
        const bool counting = c.status == 1 && !c.paused;
        EXPECT_EQ(b->texts.timeLeft, counting ? QStringLiteral("00:01:30") : QString()) << r;
        EXPECT_EQ(b->texts.title, r == 0 ? QStringLiteral("New name") : QStringLiteral("Job %1").arg(r));
    }
    // The model's display data for a row is the title of its job.
    EXPECT_EQ(f.table.queueModel()->index(1).data().toString(), "Job 1");
}

// The dragged block keeps its order and lands in front of the job that was at the target row.
// Taking out J2, J3 and J7 leaves J0 J1 J4 J5 J6 J8 J9, and the block goes before J5.
TEST(QueueTable, RowsTwoThreeAndSevenDroppedOnFiveOfTenEndUpTogetherBeforeIt)
{
    TableFixture f(10);
    f.table.beginDragOfRows({2, 3, 7});
    ASSERT_TRUE(f.table.acceptDrop(&f.table, 5));
    const QStringList expected = {"J0", "J1", "J4", "J2", "J3", "J7", "J5", "J6", "J8", "J9"};
    EXPECT_EQ(f.titles(), expected);
    EXPECT_EQ(f.rowTitles(), expected) << "the rows follow without a reload";
    // Ending the session empties the dragged list, which is what makes a later drop with nothing
    // dragged refuse.
    f.table.draggingSessionEnded();
    EXPECT_TRUE(f.table.draggedObjects().isEmpty());
}

// A target equal to the count (6) appends the block. Target 0 puts it first in the order the list
// gives (J5 before J2, though J2 sat earlier). Targets 7 and -1 lie outside 0..count and leave the
// order as it was. None of the moves resets the model.
TEST(QueueTable, BlockMovesToTheEndsAndOutOfRangeTargets)
{
    TableFixture f(6);
    QSignalSpy resets(f.table.queueModel(), &QAbstractItemModel::modelReset);
    const QList<QueuePtr> jobs = f.controller.queueArray();
    f.table.moveObjectsFromArray({jobs[0], jobs[3]}, 6);
    EXPECT_EQ(f.titles(), QStringList({"J1", "J2", "J4", "J5", "J0", "J3"}));
    f.table.moveObjectsFromArray({jobs[5], jobs[2]}, 0);
    EXPECT_EQ(f.titles(), QStringList({"J5", "J2", "J1", "J4", "J0", "J3"}));
    f.table.moveObjectsFromArray({jobs[1]}, 7);
    f.table.moveObjectsFromArray({jobs[1]}, -1);
    EXPECT_EQ(f.titles(), QStringList({"J5", "J2", "J1", "J4", "J0", "J3"}));
    EXPECT_EQ(f.rowTitles(), f.titles());
    EXPECT_EQ(resets.count(), 0);
}

// A drop is taken only from this same table while it has rows dragged; another table, a null
// source and an ended drag are each refused.
TEST(QueueTable, DropsFromElsewhereAreRefused)
{
    TableFixture f(4);
    TableViewQueue other;
    f.table.beginDragOfRows({0});
    EXPECT_FALSE(f.table.acceptDrop(&other, 3));
    EXPECT_FALSE(f.table.acceptDrop(nullptr, 3));
    f.table.draggingSessionEnded();
    EXPECT_FALSE(f.table.acceptDrop(&f.table, 3)) << "nothing dragged";
    EXPECT_EQ(f.titles(), QStringList({"J0", "J1", "J2", "J3"}));

    // A drop event from outside the program (no drag source) is ignored.
    f.table.show();
    QMimeData data;
    // The data carries the table's own type, so only the missing drag source keeps this drop out.
    data.setData(f.table.tableFileQueueIdentifier(), QByteArray());
    QDropEvent drop(QPointF(50, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.table.viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(f.titles(), QStringList({"J0", "J1", "J2", "J3"}));
    // The model offers exactly one mime type, the one the drop above carried.
    EXPECT_EQ(f.table.model()->mimeTypes(), QStringList({"com.tavilsoft.binorama.queue.tableview"}));
}

// An empty queue and any row past the last job get 68. A job whose stored height is 0 gets 84, and
// a stored 68 is used as it is.
TEST(QueueTable, RowHeights)
{
    TableFixture f;
    EXPECT_EQ(f.table.heightOfRow(0), 68.0) << "empty queue";
    QueuePtr a = f.add(makeListedJob("a"));
    QueuePtr b = f.add(makeListedJob("b"));
    a->setRowheight(0);
    b->setRowheight(68);
    EXPECT_EQ(f.table.heightOfRow(0), 84.0);
    EXPECT_EQ(f.table.heightOfRow(1), 68.0);
    EXPECT_EQ(f.table.heightOfRow(2), 68.0) << "beyond the last job";

    f.table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.table));
    const int before = f.table.visualRect(f.table.queueModel()->index(1)).height();
    b->setRowheight(84);
    // The height change reaches the view through this notice naming the job, and the view lays row
    // 1 out again later, hence the wait.
    NotificationHub::defaultCenter().post("QueueRowHeightChanged", nullptr,
                                          {{"queueobject", QVariant::fromValue(b)}});
    EXPECT_TRUE(
        waitUntil([&] { return f.table.visualRect(f.table.queueModel()->index(1)).height() != before; }));
    EXPECT_EQ(f.table.visualRect(f.table.queueModel()->index(1)).height(), 84);
}

// With nothing selected, Delete and Ctrl+Alt+X both leave the three jobs. Ctrl+Alt+C removes only
// the finished job (status 10), and Backspace removes the selected row. Removals land later, so
// each is awaited.
TEST(QueueTable, KeysDeleteTheSelectionAndCleanUpFinishedJobs)
{
    TableFixture f;
    f.add(makeListedJob("new", 0));
    f.add(makeListedJob("done", 10));
    f.add(makeListedJob("other", 0));
    QTest::keyClick(&f.table, Qt::Key_Delete);
    EXPECT_EQ(f.titles().size(), 3) << "nothing selected: nothing happens";
    QTest::keyClick(&f.table, Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(f.titles().size(), 3);
    QTest::keyClick(&f.table, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return !f.titles().contains("done"); }));
    EXPECT_EQ(f.rowTitles(), f.titles());
    f.select({0});
    QTest::keyClick(&f.table, Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return f.titles() == QStringList({"other"}); }));
    EXPECT_EQ(f.rowTitles(), QStringList({"other"}));
}

TEST(QueueTable, RowButtonsActOnTheirJob)
{
    TableFixture f;
    QueuePtr a = f.add(makeListedJob("a", 1));
    QueuePtr b = f.add(makeListedJob("b", 0));
    QList<Notification> posted;
    QObject owner;
    for (const char* name : {"ShowPasswordSheetForQueueArray", "EditQueueTitleClicked"})
        NotificationHub::defaultCenter().addObserver(name, &owner,
                                                     [&](const Notification& n) { posted << n; });

    // On a running job the pause button only asks for a pause through shouldPause; on a job
    // already paused the same call resumes it.
    f.table.pauseButtonClicked(a->qidnr());
    EXPECT_TRUE(a->shouldPause());
    a->setIsPaused(true);
    f.table.pauseButtonClicked(a->qidnr());
    EXPECT_FALSE(a->isPaused()) << "a paused job resumes";
    f.table.passwordButtonClicked(a->qidnr());
    f.table.editTitleButtonClicked(a->qidnr());
    // Both buttons act by posting a notice: the password one with the job in a one-item queuearray
    // list, the title one with the job alone under queue.
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].userInfo.value("queuearray").value<QList<QueuePtr>>(), QList<QueuePtr>({a}));
    EXPECT_EQ(posted[1].userInfo.value("queue").value<QueuePtr>(), a);
    f.table.cancelButtonClicked(424242); // no such job
    EXPECT_EQ(f.titles().size(), 2);
    f.table.statusButtonClicked(b->qidnr()); // not paused: cancel
    EXPECT_TRUE(waitUntil([&] { return f.titles() == QStringList({"a"}); }));

    // A real click on the pause button of the first row.
    f.table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.table));
    // Cleared first, so the effect of the real click can be seen.
    a->setShouldPause(false);
    // The pause button's spot is computed by the cell view's layout from the row's rect, so the
    // click lands on it whatever size the table has.
    const QRect row = f.table.visualRect(f.table.queueModel()->index(0));
    const QPoint pause = TableCellViewQueue::layoutFor(row).pauseButton.center().toPoint();
    QTest::mouseClick(f.table.viewport(), Qt::LeftButton, Qt::NoModifier, pause);
    EXPECT_TRUE(a->shouldPause());
    EXPECT_TRUE(f.table.selectionModel()->selectedRows().isEmpty()) << "a button press does not select";
}

// Right-clicking row 3, outside the selection {0,1}, makes row 3 alone the acted-on set and
// borders just that job while the menu is open. Closing the menu and clearing the clicked row
// removes the border and empties the highlight list, and the selection counts again. A clicked row
// inside the selection leaves the whole selection in force.
TEST(QueueTable, ContextMenuBordersTheRightClickedRowOnly)
{
    TableFixture f(4);
    f.select({0, 1});
    f.table.setClickedRow(3);
    EXPECT_EQ(f.table.getSelectedIndexSet(), QList<int>({3}));
    f.table.willOpenMenu();
    const QList<QueuePtr> jobs = f.controller.queueArray();
    EXPECT_TRUE(jobs[3]->isBordered());
    EXPECT_FALSE(jobs[0]->isBordered());
    EXPECT_EQ(f.table.queueModel()->binding(3)->bordered, 1);
    f.table.didCloseMenu();
    f.table.setClickedRow(-1);
    EXPECT_FALSE(jobs[3]->isBordered());
    EXPECT_TRUE(f.table.contextMenuHighlightedObjects().isEmpty());
    EXPECT_EQ(f.table.getSelectedIndexSet(), QList<int>({0, 1}));
    f.table.setClickedRow(1); // among the selection: the selection counts
    EXPECT_EQ(f.table.getAllSelectedObjects(), QList<QueuePtr>({jobs[0], jobs[1]}));
}

// Selecting rows 2 then 1 posts row 1's job last. Clearing the selection posts an empty job rather
// than null: it has no title and is not in the queue.
TEST(QueueTable, SelectionChangesArePostedWithAnEmptyJobForNoSelection)
{
    TableFixture f(3);
    QList<QueuePtr> seen;
    QObject owner;
    NotificationHub::defaultCenter().addObserver(
        "SelectedObjectInTableViewQueueChanged", &owner,
        [&](const Notification& n) { seen << n.userInfo.value("queueobject").value<QueuePtr>(); });
    f.select({2, 1});
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), f.controller.queueArray()[1]);
    f.table.selectionModel()->clearSelection();
    ASSERT_TRUE(seen.last());
    EXPECT_TRUE(seen.last()->title().isEmpty());
    EXPECT_FALSE(f.controller.queueArray().contains(seen.last()));
}

// A finished job asked through the notice to move to the bottom goes last. Moving the row already
// last is a no-op without a reset. Row 9 of 4 is refused, logged with the intended target 3 (the
// last index), and answered with one model reset.
TEST(QueueTable, MoveToBottomOnRequestAndOutOfBoundsRequests)
{
    TableFixture f(4);
    f.controller.queueArray()[1]->setStatus(JobStatus::Finished);
    NotificationHub::defaultCenter().post("MoveObjectToTableViewQueueBottom", &f.controller, {{"row", 1}});
    EXPECT_EQ(f.titles(), QStringList({"J0", "J2", "J3", "J1"}));
    EXPECT_EQ(f.rowTitles(), f.titles());
    QSignalSpy resets(f.table.queueModel(), &QAbstractItemModel::modelReset);
    f.table.moveObjectToTableViewQueueBottom(3); // already last
    EXPECT_EQ(resets.count(), 0);
    f.table.moveObjectToTableViewQueueBottom(9);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(f.titles(), QStringList({"J0", "J2", "J3", "J1"}));
    EXPECT_EQ(LogFileReader(f.home.logFilePath())
                  .linesContaining("Unable to move row:9 to 3. Row is out of bounds (4)")
                  .size(),
              1);
}

// Each add is announced as its own insert, so 50 adds give 50 inserts, the last starting at row 52
// (3 existing rows plus 49 added before it). Removing the job at row 10 is one remove at row 10.
// Neither path falls back to a reset or a layout change.
TEST(QueueTable, JobsArriveAndLeaveAsRowInsertsAndRemoves)
{
    TableFixture f(3);
    QueueTableModel* model = f.table.queueModel();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    for (int i = 0; i < 50; ++i)
        f.add(makeListedJob(QStringLiteral("n%1").arg(i)));
    EXPECT_EQ(inserted.count(), 50);
    EXPECT_EQ(inserted.last().at(1).toInt(), 52);
    const QueuePtr gone = f.controller.queueArray()[10];
    f.controller.removeObjectFromQueue(gone);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.last().at(1).toInt(), 10);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(f.rowTitles(), f.titles());
}

// The job changes its progress 50 times per loop turn for a full second, yet its row must not be
// repainted once per change; the model batches changes per refresh interval.
TEST(QueueTable, ProgressChangesAreCoalescedToTenRepaintsASecondPerRow)
{
    TableFixture f(3);
    f.table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.table));
    QueueTableModel* model = f.table.queueModel();
    const QueuePtr busy = f.controller.queueArray()[1];
    busy->setProgressBarVisible(true);
    QList<int> changedRows;
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) {
                         for (int r = a.row(); r <= b.row(); ++r)
                             changedRows << r;
                     });
    QElapsedTimer clock;
    clock.start();
    qint64 value = 0;
    while (clock.elapsed() < 1000) {
        for (int k = 0; k < 50; ++k)
            busy->setProgressBarValue(++value % 100);
        spinEventLoop(2);
    }
    const int repaints = int(changedRows.count(1));
    // A loaded machine may run the refresh timer late; what counts is that
    // the row is reported, and never more often than the refresh allows.
    EXPECT_GE(repaints, 1);
    // The upper bound is one repaint per refresh interval in the second, plus two of slack. Row 0
    // never changed and must get none.
    EXPECT_LE(repaints, 1000 / QueueTableModel::kRefreshIntervalMs + 2);
    EXPECT_EQ(changedRows.count(0), 0) << "an unchanged row is not repainted";
    // The last value shows at the next refresh, which a busy machine may run
    // late.
    EXPECT_TRUE(waitUntil(
        [&] {
            // progressBarValue is a percentage while the bar holds a fraction, so a value of 42 is
            // expected to show as 0.42.
            return model->binding(1)->progressBar.floatValue() == double(busy->progressBarValue()) / 100.0;
        },
        10000));
}

// The controller moves J1 to row 4 without announcing it. The next announced change, the add,
// carries the move as one layout change plus one insert, and the selection stays on J1 at its new
// row 4.
TEST(QueueTable, AnOrderChangedWithoutNoticeIsFollowedWithTheSelection)
{
    TableFixture f(5);
    QueueTableModel* model = f.table.queueModel();
    f.select({1});
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // The engine moves a job without telling, then adds one: both arrive
    // with the one announced change.
    f.controller.moveObjectFromIndex(1, 4);
    f.add(makeListedJob("new"));
    EXPECT_EQ(f.rowTitles(), QStringList({"J0", "J2", "J3", "J4", "J1", "new"}));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    const QModelIndexList selected = f.table.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 4) << "the selected job keeps its selection";
}
