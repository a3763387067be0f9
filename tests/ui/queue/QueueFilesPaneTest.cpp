// The queue page's right pane with a real scheduler and files-on-disk index
// behind it: the files of the chosen job, the PAR2 state of its recovery
// set, and the split view that holds the pane.

#include "controls/RowRefreshPoller.h"
#include "controls/SplitViewQueue.h"
#include "controls/SplitViewQueueHandle.h"
#include "core/FileUtils.h"
#include "core/Utils.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "postprocess/FileRepairExtractController.h"
#include "postprocess/RepairController.h"
#include "postprocess/ToolLocator.h"
#include "queue/QueueController.h"
#include "queue/files/FODController.h"
#include "queue/model/RepairObject.h"
#include "queue/model/Segment.h"
#include "queue/model/StatusCodes.h"
#include "ui/core/TestActionPipe.h"
#include "ui/queue/QueueFilesTableModel.h"
#include "ui/queue/QueueFilesVC.h"
#include "ui/queue/QueueParInfoTableModel.h"
#include "ui/queue/QueueParInfoVC.h"
#include "ui/queue/QueueTableModel.h"
#include "ui/queue/QueueVC.h"
#include "ui/queue/TableCellViewQueueFiles.h"
#include "ui/queue/TableViewQueue.h"
#include "ui/queue/TableViewQueueFiles.h"

#include "support/ArticleFixtures.h"
#include "support/EventLoop.h"
#include "support/JobStateChecking.h"
#include "support/LogFileReader.h"
#include "support/MenuPipe.h"
#include "support/Par2SetMaker.h"
#include "support/QueueJobFixture.h"
#include "support/Screenshot.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

// One file part of a fixture job. `name` becomes the filename, the `fid-` suffix and the article's
// message id. `checkbox` is the starting tick, 0 or 1 in these tests, and `disabled` locks that
// tick. A name ending in ".par2" makes a PAR2 part.
struct PartSpec
{
    const char* name;
    qint64 checkbox;
    bool disabled;
};

// A queue page over a real QueueController and files-on-disk index in a temporary home, with the
// right pane open. Each test builds its own fixture, so its jobs, ticks and defaults start fresh.
struct PaneFixture
{
    TempHome home;
    // Members initialise in declaration order, so `home` exists before its folder is made here.
    // Every job folder that `addJob` makes lives under this path.
    QString downloads = home.makeFolder(QStringLiteral("downloads"));
    // Null until the constructor runs. It is made with the controller as its argument, and the
    // tests reach it through this pointer to register files on disk.
    FODController* fod = nullptr;
    QueueController controller;
    QueueVC page;
    // Paths handed to the file opener hook, in the order they were asked for. Nothing is actually
    // launched, so tests check here for what would open.
    QStringList opened;

    PaneFixture()
    {
        // The download folder is stored under "downloadPath" before the files-on-disk controller
        // is created and attached. Any reader of that default then sees the temporary folder.
        UserDefaults::standard().setString(downloads, QStringLiteral("downloadPath"));
        fod = new FODController(&controller);
        controller.setFodController(fod);
        // The hook records the path and reports success, so callers treat the open as done. The
        // destructor clears it again, so a later test's opener never writes into a fixture that no
        // longer exists.
        Utils::setFileOpener([this](const QString& path) {
            opened << path;
            return true;
        });
        // The page is sized, shown and waited on until exposed, because later tests click and
        // double-click at `visualRect` positions. Those need real geometry.
        page.resize(1000, 500);
        page.setQueueController(&controller);
        page.loadView();
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
        // The right pane starts open on the files pane. The first test checks its title "Files in
        // package".
        page.expandRightPane();
    }
    ~PaneFixture() { Utils::setFileOpener({}); }

    // A download job (or upload) whose parts are listed and whose articles
    // are known, in its own folder.
    QueuePtr addJob(const QString& title, const QList<PartSpec>& specs, bool upload = false)
    {
        // The qid, the fids and the folder name all come from the title. Two jobs with different
        // titles therefore never share an identifier or a folder; for example, "A" gets "qid-A"
        // and downloads/A.
        QueuePtr job = makeListedJob(title, 0, upload);
        job->setQid(QStringLiteral("qid-") + title);
        job->setDownloadUrl(QDir(downloads).filePath(title));
        // Both the file list and the segments are marked received, so the job counts as fully
        // listed before its parts are attached.
        job->setFilelistReceived(true);
        job->setSegmentsReceived(true);
        // The folder is created on disk so that tests can write files into it, as the on-disk and
        // download-and-open tests do.
        QDir().mkpath(job->downloadUrl());
        QList<QueuePtr> parts;
        for (const PartSpec& s : specs) {
            QueuePtr part = Queue::create();
            part->setIsFilepart(true);
            part->setQueue(job);
            part->setQidnr(Queue::makeQidnr());
            part->setFid(QStringLiteral("fid-") + QLatin1String(s.name));
            part->setFilename(QLatin1String(s.name));
            // PAR2 is decided by suffix alone: "a.par2" and "b.vol00+01.par2" both count, and
            // "c.vol0.par2" counts too.
            part->setIspar(QString::fromLatin1(s.name).endsWith(QLatin1String(".par2")));
            // Every part is 1000 bytes and has one 1000-byte article, segment 1. Its message id is
            // "<name@x>", so "a.rar" asks for "<a.rar@x>".
            part->setBytes(1000);
            part->setCheckbox(s.checkbox);
            part->setCheckboxDisabled(s.disabled);
            // Its article, as its NZB gave it: what a fetch of it asks for.
            const SegmentPtr article = Segment::create();
            article->setMid(QStringLiteral("<%1@x>").arg(QLatin1String(s.name)));
            article->setSegnr(1);
            article->setBytes(1000);
            article->setQueue(job);
            article->setFilepart(part);
            part->setSegments({article});
            parts << part;
        }
        // The parts are attached in spec order, so spec index equals row index in the files table
        // and position in `checkboxes`.
        job->setFileparts(parts);
        // Rows in the queue table follow the order jobs are added, so `chooseJob(0)` is the first
        // job added in each test.
        controller.addRootQueueObjectToQueueArray(job);
        return job;
    }
    // Selects one queue row with ClearAndSelect, replacing any earlier choice. The tests then
    // expect the files pane to show that job.
    void chooseJob(int row)
    {
        QueueTableModel* model = page.tableviewQueue()->queueModel();
        page.tableviewQueue()->selectionModel()->select(model->index(row),
                                                        QItemSelectionModel::ClearAndSelect);
    }
    QueueFilesVC* files() const { return page.queueFilesVC(); }
    TableViewQueueFiles* filesTable() const { return files()->tableView(); }
    // Builds a single selection from column 0 of the given rows and replaces the old one. An empty
    // list clears the selection, which the menu test uses for its "no rows" case.
    void selectParts(const QList<int>& rows)
    {
        QItemSelection selection;
        for (int r : rows)
            selection.select(filesTable()->model()->index(r, 0), filesTable()->model()->index(r, 0));
        filesTable()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Tick values in part order. Tests compare this before and after a command to prove which
    // boxes moved.
    static QList<qint64> checkboxes(const QueuePtr& job)
    {
        QList<qint64> out;
        for (const QueuePtr& p : job->fileparts())
            out << p->checkbox();
        return out;
    }
    // Looks up a menu item by object name and reports whether it is enabled. Call `menuWillOpen`
    // first so the enabled states are current.
    bool enabled(const char* item) const { return files()->menuItem(QLatin1String(item))->isEnabled(); }
};

} // namespace

TEST(QueueFilesPane, ShowsTheChosenJobsFilesAndEmptiesBothPanesWhenTheJobLeaves)
{
    PaneFixture f;
    // Until a job is chosen the pane is the files pane, and it already exists.
    ASSERT_NE(f.files(), nullptr) << "the files pane is the first pane shown";
    EXPECT_EQ(f.page.titleRightPane()->text(), "Files in package");
    const QueuePtr a = f.addJob("A", {{"a.rar", 1, false}, {"a.r00", 1, false}, {"a.par2", 0, false}});
    const QueuePtr b = f.addJob("B", {{"b.mkv", 1, false}});
    f.chooseJob(0);
    EXPECT_EQ(f.files()->currentQueueObject(), a);
    ASSERT_EQ(f.filesTable()->model()->rowCount(), 3);
    // Row 2 is the third spec, "a.par2", which confirms that rows keep part order.
    EXPECT_EQ(f.filesTable()->filesModel()->rowView(2).filename, "a.par2");
    f.chooseJob(1);
    EXPECT_EQ(f.filesTable()->model()->rowCount(), 1);

    // Index 2 switches the right pane to the PAR2 status pane. Elsewhere, index 1 brings the files
    // pane back. The files pane stays alive but hidden.
    f.page.changeRightPaneViewController(2);
    ASSERT_NE(f.page.queueParInfoVC(), nullptr);
    EXPECT_EQ(f.page.queueParInfoVC()->currentQueueObject(), b) << "made with the chosen job";
    EXPECT_EQ(f.page.titleRightPane()->text(), "Par2 repair status");
    EXPECT_FALSE(f.files()->isVisible());

    // The scheduler drops the job: the selection moves off it and the
    // panes list nothing.
    f.controller.removeObjectFromQueue(b);
    spinEventLoop(20);
    EXPECT_EQ(f.filesTable()->model()->rowCount(), 0);
    EXPECT_EQ(f.page.queueParInfoVC()->model()->rowCount(), 0);

    // The removal of the job the page holds as chosen empties both panes.
    f.chooseJob(0);
    ASSERT_EQ(f.page.selectedObjectInTableViewQueue(), a);
    // Posted synchronously, with no spin before the checks. Both panes and the page's own choice
    // must be cleared by the time `post` returns.
    NotificationHub::defaultCenter().post(QStringLiteral("ObjectInTableViewQueueRemoved"), &f.controller,
                                          {{QStringLiteral("queueobject"), QVariant::fromValue(a)}});
    EXPECT_EQ(f.files()->currentQueueObject(), nullptr);
    EXPECT_EQ(f.filesTable()->model()->rowCount(), 0);
    EXPECT_EQ(f.page.queueParInfoVC()->currentQueueObject(), nullptr);
    EXPECT_EQ(f.page.selectedObjectInTableViewQueue(), nullptr);
}

TEST(QueueFilesPane, TakesTheListAgainWhenTheShownJobsFilesArrive)
{
    PaneFixture f;
    // Both jobs start with no parts, so the first assertion sees an empty list.
    const QueuePtr job = f.addJob("Search result", {});
    const QueuePtr other = f.addJob("Other", {});
    f.chooseJob(0);
    ASSERT_EQ(f.filesTable()->model()->rowCount(), 0);

    QueuePtr part = Queue::create();
    part->setIsFilepart(true);
    part->setQueue(job);
    part->setFilename(QStringLiteral("late.rar"));
    // Appending alone does not change the shown list here. The pane is only told through the
    // notification that follows.
    job->appendFilepart(part);
    NotificationHub& hub = NotificationHub::defaultCenter();
    // A notification naming another job must leave the shown list alone. Only the one naming the
    // shown job reloads it, giving one row, "late.rar".
    hub.post(QStringLiteral("NewFilepartsReceived"), &f.controller,
             {{QStringLiteral("queue"), QVariant::fromValue(other)}});
    EXPECT_EQ(f.filesTable()->model()->rowCount(), 0) << "another job's list changes nothing";
    hub.post(QStringLiteral("NewFilepartsReceived"), &f.controller,
             {{QStringLiteral("queue"), QVariant::fromValue(job)}});
    ASSERT_EQ(f.filesTable()->model()->rowCount(), 1);
    EXPECT_EQ(f.filesTable()->filesModel()->rowView(0).filename, "late.rar");

    // An import adds a job's parts after listing it, without a word: the
    // shown list follows the job's parts all the same.
    QueuePtr another = Queue::create();
    another->setIsFilepart(true);
    another->setQueue(job);
    another->setFilename(QStringLiteral("later.rar"));
    job->appendFilepart(another);
    EXPECT_TRUE(waitUntil([&] { return f.filesTable()->model()->rowCount() == 2; }, 2000));
    EXPECT_EQ(f.files()->currentQueueObject(), job);
}

TEST(QueueFilesPane, CommandsActOnTheRightClickedRowWhenItIsOutsideTheSelection)
{
    // `clickedRow` is the right-clicked row, with -1 meaning none. `after` is the tick list once
    // the selected boxes have been unticked, starting from four ticked parts.
    struct Case
    {
        int clickedRow;
        QList<qint64> after;
    } cases[] = {
        {-1, {0, 0, 1, 1}}, // the selection
        {1, {0, 0, 1, 1}},  // a right-click inside the selection: the selection
        {3, {1, 1, 1, 0}},  // outside: that row alone
    };
    for (const Case& c : cases) {
        // A fresh fixture per case, because the unticking of one case would otherwise carry into
        // the next.
        PaneFixture f;
        const QueuePtr job =
            f.addJob("J", {{"1.rar", 1, false}, {"2.rar", 1, false}, {"3.rar", 1, false}, {"4.rar", 1, false}});
        f.chooseJob(0);
        f.selectParts({0, 1});
        f.filesTable()->setClickedRow(c.clickedRow);
        f.files()->deSelectSelectedCheckBoxes();
        EXPECT_EQ(PaneFixture::checkboxes(job), c.after) << "clicked row " << c.clickedRow;
        f.files()->copyFilenameToClipboard();
        // The copy follows the same targeting as the unticking. With the selection it takes the
        // first selected row's name.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clickedRow == 3 ? "4.rar" : "1.rar");
    }
}

TEST(QueueFilesPane, TheMenuKeyActsOnTheSelectionAndARightClickOnItsRow)
{
    PaneFixture f;
    f.addJob("J", {{"1.rar", 1, false}, {"2.rar", 1, false}, {"3.rar", 1, false}});
    f.chooseJob(0);
    // Only row 0 is selected, and both menus are opened over row 2. That way the reason, not the
    // position, decides what is targeted.
    f.selectParts({0});
    TableViewQueueFiles* table = f.filesTable();
    QList<int> targeted;
    // The connection lives as long as `watcher`. It records what the table targets at the moment
    // the menu is about to open.
    QObject watcher;
    QObject::connect(table, &TableViewQueueFiles::contextMenuWillOpen, &watcher,
                     [&] { targeted = table->getSelectedIndexSet(); });
    const QPoint onThird = table->visualRect(table->model()->index(2, 0)).center();
    // The menu runs its own loop; it is closed once it shows.
    auto openMenu = [&](QContextMenuEvent::Reason reason) {
        // The popup runs a nested event loop, so `sendEvent` would block. The timer closes it 50
        // ms later from inside that loop.
        QTimer::singleShot(50, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        QContextMenuEvent event(reason, onThird, table->viewport()->mapToGlobal(onThird));
        QCoreApplication::sendEvent(table->viewport(), &event);
    };
    // From the keyboard, the target is the selection {0}, even though the point lies on row 2.
    openMenu(QContextMenuEvent::Keyboard);
    EXPECT_EQ(targeted, QList<int>({0}));
    // With the mouse, row 2 is outside the selection, so it alone is targeted.
    openMenu(QContextMenuEvent::Mouse);
    EXPECT_EQ(targeted, QList<int>({2}));
    EXPECT_EQ(table->clickedRow(), -1) << "forgotten when the menu closes";
}

TEST(QueueFilesPane, EnterReturnAndCtrlDDoNothingWithoutASelection)
{
    PaneFixture f;
    // All three parts start unticked, so any tick after the key presses would come from those
    // presses.
    const QueuePtr job = f.addJob("J", {{"1.rar", 0, false}, {"2.rar", 0, false}, {"3.rar", 0, false}});
    f.chooseJob(0);
    f.filesTable()->setFocus();
    // Return, keypad Enter (Key_Enter with KeypadModifier) and Ctrl+D, each pressed with nothing
    // selected. No box may change and no part may be marked to open.
    for (auto [key, mods] : {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier},
                             std::pair{Qt::Key_D, Qt::ControlModifier}})
        QTest::keyClick(f.filesTable(), key, mods);
    EXPECT_EQ(PaneFixture::checkboxes(job), QList<qint64>({0, 0, 0}));
    for (const QueuePtr& p : job->fileparts())
        EXPECT_FALSE(p->execute());

    // With a selection, Return downloads and opens, Ctrl+D only downloads.
    f.selectParts({1});
    QTest::keyClick(f.filesTable(), Qt::Key_Return);
    EXPECT_EQ(PaneFixture::checkboxes(job), QList<qint64>({0, 1, 0}));
    EXPECT_TRUE(job->fileparts()[1]->execute());
    f.selectParts({2});
    QTest::keyClick(f.filesTable(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(PaneFixture::checkboxes(job), QList<qint64>({0, 1, 1}));
    EXPECT_FALSE(job->fileparts()[2]->execute());
    EXPECT_TRUE(f.opened.isEmpty());
}

// The lines of the test action pipe click rows as the user does: a job's
// row shows its files in the pane, and a file's row is what the pane's menu
// then acts on. A row or a list that is not on screen is not clicked: the
// log says so and nothing changes.
TEST(QueueFilesPane, TheTestActionPipeClicksAJobsRowThenAFilesRowForThePanesMenu)
{
    PaneFixture f;
    const QueuePtr alpha = f.addJob("Alpha", {{"a.rar", 1, false}});
    const QueuePtr beta =
        f.addJob("Beta", {{"b.rar", 1, false}, {"b-sample.mkv", 0, false}, {"b.vol00+01.par2", 0, false}});
    // A pipe in the temporary home. The tests write action lines into it, and the page reads them.
    const MenuPipe pipe(f.home.path() + QStringLiteral("/actions"));
    ASSERT_TRUE(pipe.isMade());
    // The environment variable is set only around `fromEnvironment` and removed right after, so
    // nothing later in the process sees it.
    qputenv("BINORAMA_TEST_ACTION_PIPE", QFile::encodeName(pipe.path()));
    const std::unique_ptr<TestActionPipe> actions = TestActionPipe::fromEnvironment(&f.page);
    qunsetenv("BINORAMA_TEST_ACTION_PIPE");
    ASSERT_NE(actions, nullptr);
    const LogFileReader log(f.home.logFilePath());
    // Writes the lines, then runs the event loop until the pipe has logged
    // `last` once more.
    const auto run = [&](const QStringList& lines, const QString& last) {
        const qsizetype before = log.linesWithMessage(last).size();
        return pipe.pick(lines) && waitUntil([&] { return log.linesWithMessage(last).size() > before; });
    };
    TableViewQueue* queue = f.page.tableviewQueue();

    // "select:<view>:<row name>" clicks the row named in that view. Beta is queue row 1, and the
    // pane then lists its three files.
    ASSERT_TRUE(run({"select:tableviewQueue:Beta"}, "Row from the test action pipe: Beta in tableviewQueue"));
    EXPECT_EQ(queue->currentIndex().row(), 1);
    EXPECT_EQ(queue->getSelectedIndexSet(), QList<int>({1}));
    EXPECT_EQ(f.page.selectedObjectInTableViewQueue(), beta);
    EXPECT_EQ(f.files()->currentQueueObject(), beta);
    ASSERT_EQ(f.filesTable()->model()->rowCount(), 3);

    // Two lines: select "b-sample.mkv" in the files list, then trigger `mnuItemDownload` on it.
    // Only that file's box ticks ({1,1,0}), and Alpha is untouched.
    ASSERT_TRUE(run({"select:tableViewQueueFiles:b-sample.mkv", "mnuItemDownload"},
                    "Menu action from the test action pipe: mnuItemDownload"));
    EXPECT_EQ(f.filesTable()->currentIndex().row(), 1);
    EXPECT_EQ(f.files()->getSelectedIndexSet(), QList<int>({1}));
    EXPECT_TRUE(f.filesTable()->hasFocus()) << "the keys that follow are the files list's";
    EXPECT_EQ(PaneFixture::checkboxes(beta), QList<qint64>({1, 1, 0}));
    EXPECT_EQ(PaneFixture::checkboxes(alpha), QList<qint64>({1}));

    // `line` is written to the pipe, and `logged` is the refusal expected in the log. `before`,
    // when set, changes the screen first; its change stays for the cases after it.
    struct Case
    {
        const char* line;
        const char* logged;
        void (*before)(PaneFixture&);
    } refused[] = {
        {"select:tableviewQueue:Gamma", "No row Gamma in tableviewQueue", nullptr},
        {"select:tableviewQueue:beta", "No row beta in tableviewQueue", nullptr},
        {"select:tableViewQueueFiles:a.rar", "No row a.rar in tableViewQueueFiles", nullptr},
        {"select:tableViewQueueFiles:b-sample", "No row b-sample in tableViewQueueFiles", nullptr},
        {"select:tableViewQueueFile:b.rar", "No view tableViewQueueFile on screen", nullptr},
        {"select:tableViewQueueFiles:b.rar", "No view tableViewQueueFiles on screen",
         [](PaneFixture& p) { p.page.changeRightPaneViewController(2); }},
        {"select:tableViewQueueFiles:b.rar", "No view tableViewQueueFiles on screen",
         [](PaneFixture& p) {
             // Switched back to the files pane and then collapsed. The list exists again, but it
             // is still not on screen.
             p.page.changeRightPaneViewController(1);
             p.page.collapseRightPane();
         }},
    };
    for (const Case& c : refused) {
        // Every refusal must leave both selections, the shown job and the current row exactly as
        // the earlier successful lines left them.
        if (c.before) c.before(f);
        ASSERT_TRUE(
            run({QString::fromLatin1(c.line)}, QString::fromLatin1(c.logged) + " for the test action pipe"))
            << c.line;
        EXPECT_EQ(queue->getSelectedIndexSet(), QList<int>({1})) << c.line;
        EXPECT_EQ(f.files()->currentQueueObject(), beta) << c.line;
        EXPECT_EQ(f.files()->getSelectedIndexSet(), QList<int>({1})) << c.line;
        EXPECT_EQ(f.filesTable()->currentIndex().row(), 1) << c.line;
    }
    // No line may log "b.rar" as chosen from the pipe, which proves all three "b.rar" attempts
    // were refused.
    EXPECT_TRUE(log.linesContaining("from the test action pipe: b.rar").isEmpty());
}

TEST(QueueFilesPane, DownloadAndOpenOpensAFileAlreadyOnDiskInsteadOfQueueingIt)
{
    PaneFixture f;
    const QueuePtr job = f.addJob("Photos", {{"on-disk.jpg", 0, false}, {"missing.jpg", 0, false}});
    const QueuePtr onDisk = job->fileparts()[0];
    // Only "on-disk.jpg" is written into the job's folder and registered with the files-on-disk
    // index. "missing.jpg" has no file.
    QFile file(QDir(job->downloadUrl()).filePath("on-disk.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
    file.close();
    ASSERT_TRUE(f.fod->createFodForFilePart(onDisk));
    f.chooseJob(0);

    f.selectParts({0, 1});
    // With `true` (download and open), the file on disk is opened at its path and stays unticked.
    // The missing one is ticked and marked to open once written.
    f.files()->downloadAndExecute(true);
    EXPECT_EQ(f.opened, QStringList({QDir(job->downloadUrl()).filePath("on-disk.jpg")}));
    EXPECT_EQ(onDisk->checkbox(), 0) << "opened, not queued";
    EXPECT_FALSE(onDisk->execute());
    const QueuePtr missing = job->fileparts()[1];
    EXPECT_EQ(missing->checkbox(), 1) << "queued, to be opened when written";
    EXPECT_TRUE(missing->execute());

    // A plain download never opens, even what is on disk.
    f.opened.clear();
    f.selectParts({0});
    f.files()->downloadAndExecute(false);
    EXPECT_TRUE(f.opened.isEmpty());
    EXPECT_EQ(onDisk->checkbox(), 1);
}

// A command of the pane that meets files it cannot have: "Select All PAR2
// Files" on a finished job whose recovery volumes were held back (the job
// has gone through its last steps), and "Select All" on a job read from an
// NZB whose written files came back unticked after a restart, with nothing
// here to prove them what was written (and their articles went once
// written). Every box goes back, nothing is queued, the
// job stays where it was, and the user is told once, with the count and the
// first few names, however many files there are.
TEST(QueueFilesPane, FilesACommandCannotHaveAreToldOnceWithTheirCountAndFirstNames)
{
    // `dialogs` records every dialog instead of showing it. Each case below expects exactly one
    // new entry.
    PaneFixture f;
    ScriptedDialogAnswerer dialogs;
    const QueuePtr film = f.addJob("Film", {{"film.mkv", 1, false},
                                            {"film.par2", 1, false},
                                            {"film.vol00+01.par2", 0, false},
                                            {"film.vol01+02.par2", 0, false},
                                            {"film.vol03+04.par2", 0, false},
                                            {"film.vol07+08.par2", 0, false},
                                            {"film.vol15+16.par2", 0, false}});
    // In Film, the two ticked parts are written and finished with their articles dropped. The five
    // unticked PAR2 volumes are on hold.
    for (const QueuePtr& part : film->fileparts()) {
        if (part->checkbox() == 1) {
            part->setIsDownloaded(true);
            part->setStatus(FilePartStatus::Finished);
            part->removeAllSegments();
        } else {
            part->setStatus(FilePartStatus::OnHold);
        }
    }
    film->setStatus(JobStatus::Finished);
    film->setRestorePoint(RestorePoint::Finished);
    // Notes: six unticked files, all written and finished with their articles dropped, in a partly
    // finished job whose restore point is Error.
    const QueuePtr notes = f.addJob("Notes", {{"n1.txt", 0, false},
                                              {"n2.txt", 0, false},
                                              {"n3.txt", 0, false},
                                              {"n4.txt", 0, false},
                                              {"n5.txt", 0, false},
                                              {"n6.txt", 0, false}});
    for (const QueuePtr& part : notes->fileparts()) {
        part->setIsDownloaded(true);
        part->setStatus(FilePartStatus::Finished);
        part->removeAllSegments();
    }
    notes->setStatus(JobStatus::PartialFinished);
    notes->setRestorePoint(RestorePoint::Error);

    const struct
    {
        int job;
        void (QueueFilesVC::*run)();
        QString title;
        QString info;
    } cases[] = {
        {0, &QueueFilesVC::selectPar2FileCheckBoxes, "5 files cannot be downloaded.",
         "film.vol00+01.par2 cannot be downloaded: its job has gone through its last steps. Adding the job "
         "again downloads it anew. The same holds for film.vol01+02.par2, film.vol03+04.par2, "
         "film.vol07+08.par2 and 1 more."},
        {1, &QueueFilesVC::selectAllCheckBoxes, "6 files cannot be downloaded again.",
         "n1.txt cannot be downloaded again: its file is not what was written (nothing is here to check "
         "it by), and its articles are no longer kept (a job read from an NZB lets them go once a file is "
         "written). Opening the NZB again downloads the whole job anew. The same holds for n2.txt, n3.txt, "
         "n4.txt and 2 more."},
    };
    for (const auto& c : cases) {
        const QueuePtr job = c.job == 0 ? film : notes;
        SCOPED_TRACE(job->title().toStdString());
        // Ticks, part statuses and the job status are saved before the command. Refused files must
        // leave all three exactly as they were.
        const QList<qint64> boxes = PaneFixture::checkboxes(job);
        QList<qint64> statuses;
        for (const QueuePtr& part : job->fileparts())
            statuses << part->status();
        const qint64 jobStatus = job->status();
        // The count before the command is saved because both cases share one answerer. Only one
        // new dialog per command is allowed, whatever the number of files.
        const qsizetype askedBefore = dialogs.asked().size();
        f.chooseJob(c.job);
        (f.files()->*c.run)();
        ASSERT_EQ(dialogs.asked().size(), askedBefore + 1);
        EXPECT_EQ(dialogs.asked().last().title, c.title);
        EXPECT_EQ(dialogs.asked().last().info, c.info);
        // A spin so any queued follow-up work would land before the snapshots are compared.
        spinEventLoop(50);
        EXPECT_EQ(PaneFixture::checkboxes(job), boxes);
        for (qsizetype i = 0; i < statuses.size(); ++i)
            EXPECT_EQ(job->fileparts()[i]->status(), statuses[i]) << i;
        EXPECT_EQ(job->status(), jobStatus);
    }
    // Nothing from either job reached the priority queue.
    EXPECT_TRUE(f.controller.priorityQueueArray().isEmpty());
}

// A finished job that moved its files into the final folder, where the
// files-on-disk index no longer has them (it follows the download folder):
// "Download and Open", Enter and a double-click open a written file where it
// is now, nothing queued, nothing asked; a written file that is nowhere is
// refused in words that say it is no longer on the disk.
TEST(QueueFilesPane, DownloadAndOpenEnterAndADoubleClickOpenAWrittenFileWhereItIsNow)
{
    PaneFixture f;
    ScriptedDialogAnswerer dialogs;
    // Both parts start ticked and are then marked written and finished with no articles left. Only
    // "photo.jpg" is created, and it goes in the final folder.
    const QueuePtr job = f.addJob("Moved", {{"photo.jpg", 1, false}, {"gone.jpg", 1, false}});
    const QString finalFolder = f.home.makeFolder(QStringLiteral("final/Moved"));
    for (const QueuePtr& part : job->fileparts()) {
        part->setIsDownloaded(true);
        part->setStatus(FilePartStatus::Finished);
        part->removeAllSegments();
    }
    QFile photo(QDir(finalFolder).filePath(QStringLiteral("photo.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpeg");
    photo.close();
    // The job now points at the final folder. The index was only ever told about the download
    // folder, so the open must find the file where it is now.
    job->setDownloadUrl(finalFolder);
    job->setStatus(JobStatus::Finished);
    job->setRestorePoint(RestorePoint::Finished);
    f.chooseJob(0);
    f.filesTable()->setFocus();

    const QString opens = QDir(finalFolder).filePath(QStringLiteral("photo.jpg"));
    const struct
    {
        const char* how;
        // Each way of opening runs against the same selection of row 0. Each must open exactly the
        // moved photo and ask nothing.
        std::function<void()> act;
    } ways[] = {
        {"Download and Open",
         [&] { f.files()->menuItem(QStringLiteral("mnuItemDownloadLaunch"))->trigger(); }},
        {"Enter", [&] { QTest::keyClick(f.filesTable(), Qt::Key_Return); }},
        {"double-click",
         [&] {
             const QRect row = f.filesTable()->visualRect(f.filesTable()->model()->index(0, 0));
             // The double-click lands 40 px right of the row's centre.
             QTest::mouseDClick(f.filesTable()->viewport(), Qt::LeftButton, {}, row.center() + QPoint(40, 0));
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.how);
        f.opened.clear();
        f.selectParts({0});
        w.act();
        EXPECT_EQ(f.opened, QStringList({opens}));
        EXPECT_TRUE(dialogs.asked().isEmpty());
    }
    // None of the three ways changes a tick, a status or the open-when-written mark.
    EXPECT_EQ(PaneFixture::checkboxes(job), QList<qint64>({1, 1}));
    for (const QueuePtr& part : job->fileparts()) {
        EXPECT_EQ(part->status(), FilePartStatus::Finished);
        EXPECT_FALSE(part->execute());
    }

    f.opened.clear();
    // "gone.jpg" is written but exists nowhere. It is refused in one dialog, stays not marked to
    // open, and the job stays Finished.
    f.selectParts({1});
    f.files()->downloadAndExecute(true);
    EXPECT_TRUE(f.opened.isEmpty());
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].title, QStringLiteral("The file cannot be opened."));
    EXPECT_EQ(
        dialogs.asked()[0].info,
        QStringLiteral("gone.jpg cannot be opened: it is no longer on the disk, and its job has gone through "
                       "its last steps. Adding the job again downloads it anew."));
    EXPECT_FALSE(job->fileparts()[1]->execute());
    EXPECT_EQ(job->status(), JobStatus::Finished);
}

TEST(QueueFilesPane, SelectAndDeselectAllLeaveDisabledBoxesAsTheyAre)
{
    struct Case
    {
        const char* command;
        void (QueueFilesVC::*run)();
        // `after` is the tick list expected from the five parts below, with disabled rows 1 and 2
        // unchanged in every case.
        QList<qint64> after;
    } cases[] = {
        {"select all", &QueueFilesVC::selectAllCheckBoxes, {1, 1, 0, 1, 1}},
        {"deselect all", &QueueFilesVC::deSelectAllCheckBoxes, {0, 1, 0, 0, 0}},
        {"select PAR2 files", &QueueFilesVC::selectPar2FileCheckBoxes, {0, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        PaneFixture f;
        // 1: disabled and checked, 2: disabled PAR2 file unchecked, 3: a
        // PAR2 file, 4: checked.
        const QueuePtr job = f.addJob("J", {{"a.rar", 0, false},
                                            {"b.rar", 1, true},
                                            {"c.vol0.par2", 0, true},
                                            {"d.par2", 0, false},
                                            {"e.rar", 1, false}});
        f.chooseJob(0);
        (f.files()->*c.run)();
        EXPECT_EQ(PaneFixture::checkboxes(job), c.after) << c.command;
    }
}

TEST(QueueFilesPane, MenuFollowsTheJobOfTheTargetedFiles)
{
    PaneFixture f;
    // Job 0 is an upload, and job 1 is a download added after it.
    f.addJob("Upload", {{"up1.bin", 1, false}, {"up2.bin", 1, false}}, true);
    f.addJob("Download", {{"d1.bin", 0, false}, {"d2.bin", 0, false}});

    struct Case
    {
        int job;
        QList<int> rows;
        // The expected enabled state: `download` covers both download items, `select` covers the
        // three bulk tick items, and `copy` covers copying a name.
        bool download, select, copy;
    } cases[] = {
        {0, {0}, false, false, true},   // an upload's file: only its name can be copied
        {0, {0, 1}, false, false, false},
        {1, {0}, true, true, true},     // a download's file afterwards: all back
        {1, {0, 1}, true, true, false},
        {1, {}, false, true, false},
    };
    // The cases share one fixture in order, so the download cases also prove items come back after
    // the upload disabled them.
    for (const Case& c : cases) {
        f.chooseJob(c.job);
        f.selectParts(c.rows);
        // Called directly to update the items' enabled states without opening a real menu.
        f.files()->menuWillOpen();
        const std::string what = "job " + std::to_string(c.job) + " rows " + std::to_string(c.rows.size());
        EXPECT_EQ(f.enabled("mnuItemDownload"), c.download) << what;
        EXPECT_EQ(f.enabled("mnuItemDownloadLaunch"), c.download) << what;
        EXPECT_EQ(f.enabled("menuItemSelectAllCheckBoxes"), c.select) << what;
        EXPECT_EQ(f.enabled("menuItemDeselectAllCheckBoxes"), c.select) << what;
        EXPECT_EQ(f.enabled("menuItemDownloadAllPar2Files"), c.select) << what;
        EXPECT_EQ(f.enabled("menuItemCopyFilename"), c.copy) << what;
    }
}

TEST(QueueFilesPane, ACheckBoxClickQueuesOrCancelsThePartUnlessItIsDisabled)
{
    PaneFixture f;
    const QueuePtr job = f.addJob("J", {{"a.rar", 0, false}, {"b.rar", 0, true}});
    f.chooseJob(0);
    TableViewQueueFiles* table = f.filesTable();
    // Pending events run before `visualRect` is read for the clicks.
    spinEventLoop(20);
    for (int row : {0, 1}) {
        // Clicks land on each row's checkbox rectangle. Row 0 goes from 0 to 1, and the disabled
        // row 1 stays 0.
        const QRect box = TableCellViewQueueFiles::checkBoxRect(table->visualRect(table->model()->index(row, 0)));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
    }
    EXPECT_EQ(PaneFixture::checkboxes(job), QList<qint64>({1, 0}));
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty()) << "a box click does not select";
}

// A job written and repaired by the engine's own objects (the scheduler and
// its writer, the repair bookkeeping, the files-on-disk index, the
// post-processing runner with the real par2): a file that lacks an article
// and one whose write failed each say so in the pane, their bars as long as
// their articles came in; once the write is done again and the set has
// repaired the film, both show whole.
TEST(QueueFilesPane, AFileLackingArticlesOrNotWrittenSaysSoUntilTheEngineMakesItWhole)
{
    // The real par2 tool is needed to build the set and to repair. Without it the test is skipped.
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    PaneFixture f;
    // Helpers are looked up in an empty folder made for this test. The folder is reset at the end
    // of the test.
    ToolLocator::setHelpersFolder(f.home.makeFolder(QStringLiteral("no-helpers")));
    UserDefaults& d = UserDefaults::standard();
    d.setBool(false, QStringLiteral("enableFileObfuscationCorrection"));
    // With moving turned off, the written files stay in the job's download folder, which the
    // checks at the end read.
    d.setBool(false, QStringLiteral("moveAfterDownload"));
    RepairController repair;
    repair.setFodController(f.fod);
    repair.setQueuecontroller(&f.controller);
    f.controller.setRepairController(&repair);
    FileRepairExtractController runner;
    // The runner takes its next job from the controller, and the controller's rescan hook restarts
    // it. The repair step is reached only through these two links.
    runner.setJobSource([&f] { return f.controller.getFirstRepairOrExtractObject(); });
    f.controller.neighbours().rescan = [&runner] { runner.rescan(); };

    // The film with its PAR2 set, and a file beside them too large for the
    // disk at first.
    const QString staging = f.home.makeFolder(QStringLiteral("staging"));
    const QByteArray film = ArticleFixtures::randomBytes(200000, 81);
    QFile filmFile(QDir(staging).filePath(QStringLiteral("film.mkv")));
    ASSERT_TRUE(filmFile.open(QIODevice::WriteOnly) && filmFile.write(film) == film.size());
    filmFile.close();
    QString par2Output;
    // The PAR2 set for the 200000-byte film, built in a staging folder. At least two files are
    // needed, and the tool's output is shown if creation fails.
    const QStringList par2 = Par2SetMaker::create(staging, QStringLiteral("film"),
                                                  {QStringLiteral("film.mkv")}, 4096, 16, &par2Output);
    ASSERT_GE(par2.size(), 2) << par2Output.toStdString();
    // 2 << 20 is 2097152 bytes, twice the 1 MiB write limit set later, so this file's write is the
    // one that fails.
    const QByteArray extras = ArticleFixtures::randomBytes(2 << 20, 83);

    const QueuePtr job = makeListedJob(QStringLiteral("Film night"));
    job->setQid(QStringLiteral("qid-film-night"));
    job->setGroups(QStringLiteral("alt.binaries.test"));
    job->setHasRepairFiles(true);
    job->setFilelistReceived(true);
    job->setSegmentsReceived(true);
    // Each part with its articles in, as the connections leave it; the
    // article `missing` on no server.
    const auto addPart = [&job](const QString& name, const QByteArray& data, int missing = -1) {
        QueuePtr part = Queue::create();
        part->setIsFilepart(true);
        part->setQueue(job);
        part->setQidnr(Queue::makeQidnr());
        part->setFid(QStringLiteral("fid-") + name);
        part->setFilename(name);
        part->setCheckbox(1);
        part->setBytes(double(data.size()));
        if (name.endsWith(QLatin1String(".par2"))) {
            part->setIspar(true);
            // Only the PAR2 file without ".vol" is the main one. The repair block count is read
            // from each name.
            part->setIsmainpar(!name.contains(QLatin1String(".vol")));
            part->setRepairblocks(FileUtils::getRepairBlocks(name));
        }
        const QList<QByteArray> bodies = ArticleFixtures::yencArticles(data, name.toUtf8(), 40000);
        for (int i = 0; i < bodies.size(); ++i) {
            SegmentPtr segment = Segment::create();
            segment->setQueue(job);
            segment->setFilepart(part);
            segment->setSegnr(i + 1);
            segment->setMid(QStringLiteral("<%1.%2@test>").arg(i + 1).arg(name));
            if (i == missing) {
                segment->setStatus(ArticleStatus::Missing);
                job->incrementTotalMissingArticles();
                part->setIsIncomplete(true);
            } else {
                segment->setFiledata(bodies[i]);
            }
            part->appendSegment(segment);
        }
        part->setTotalSegments(bodies.size());
        job->appendFilepart(part);
        return part;
    };
    // The connections book the last article of a part: it is downloaded,
    // and the scheduler writes it.
    const auto lastArticleIn = [](const QueuePtr& part) { part->setTotalSegmentsLeftToDownload(0); };
    QList<QueuePtr> recovery;
    for (const QString& path : par2)
        recovery << addPart(QFileInfo(path).fileName(), fileBytes(path));
    // Index 2 is the film's third article, which gives "1 of 5 articles missing" below.
    const QueuePtr damaged = addPart(QStringLiteral("film.mkv"), film, 2);
    const QueuePtr unwritten = addPart(QStringLiteral("extras.bin"), extras);
    // The job's file count and byte total are summed from the parts, so the queue row shows the
    // real size.
    job->setTotalfiles(job->filepartCount());
    double bytes = 0;
    for (const QueuePtr& part : job->fileparts())
        bytes += part->bytes();
    job->setBytes(bytes);
    job->setTotalBytesTextField(Utils::formatBytes(bytes));
    f.controller.addRootQueueObjectToQueueArray(job);
    job->setDelegate(&f.controller);
    // Every part is set Downloading with all its segments still outstanding, so nothing is written
    // until `lastArticleIn` is called for it.
    for (const QueuePtr& part : job->fileparts()) {
        part->setDelegate(&f.controller);
        part->setStatus(FilePartStatus::Downloading);
        part->setTotalSegmentsLeftToDownload(part->totalSegments());
    }
    placeJobAt(job, JobStatus::Downloading);
    f.chooseJob(0);
    QueueFilesTableModel* model = f.filesTable()->filesModel();
    ASSERT_EQ(model->rowCount(), job->filepartCount());
    const int damagedRow = int(job->fileparts().indexOf(damaged));
    const int unwrittenRow = int(job->fileparts().indexOf(unwritten));

    // Every article in: the scheduler writes the files.
    for (const QueuePtr& part : recovery + QList<QueuePtr>{damaged}) {
        lastArticleIn(part);
        ASSERT_TRUE(waitUntil([&] { return part->status() == FilePartStatus::Finished; }, 20000))
            << part->filename().toStdString() << " " << part->status();
    }
    // The disk takes no file over 1 MB.
    struct rlimit saved
    {
    };
    // Any file may grow to at most 1 MiB. SIGXFSZ is ignored so that a write past the limit fails
    // with "File too large" instead of ending the process.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    lastArticleIn(unwritten);
    const bool failed = waitUntil([&] { return unwritten->status() == FilePartStatus::WriteFailed; }, 20000);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(failed) << unwritten->status();
    // The failed write is expected to pause the job.
    ASSERT_TRUE(waitUntil([&] { return job->isPaused(); }));

    const auto shortfall = [model](int row) { return model->rowView(row).shortfall.toStdString(); };
    EXPECT_TRUE(
        waitUntil([&] { return shortfall(damagedRow) == "Incomplete (1 of 5 articles missing)"; }, 2000))
        << shortfall(damagedRow);
    EXPECT_TRUE(waitUntil(
        [&] { return shortfall(unwrittenRow) == "Error while saving file to disk (File too large)"; }, 2000))
        << shortfall(unwrittenRow);
    for (const QueuePtr& part : recovery)
        EXPECT_EQ(shortfall(int(job->fileparts().indexOf(part))), "") << part->filename().toStdString();
    // The film is as long as posted, zeros in place of the lost article: its
    // bar is full; what it lacks is in its text.
    EXPECT_EQ(model->rowView(damagedRow).progress, 100);
    EXPECT_EQ(QFileInfo(QDir(job->downloadUrl()).filePath(QStringLiteral("film.mkv"))).size(), film.size());
    const QModelIndex damagedIndex = f.filesTable()->model()->index(damagedRow, 0);
    EXPECT_EQ(model->rowView(damagedRow).shortfallLabel, "Incomplete");
    EXPECT_EQ(model->rowView(unwrittenRow).shortfallLabel, "Not written");
    // 200000 bytes show as "200.00 KB", followed by the shortfall line.
    EXPECT_EQ(damagedIndex.data(Qt::ToolTipRole).toString(),
              QStringLiteral("film.mkv (200.00 KB)\nIncomplete (1 of 5 articles missing)"));
    spinEventLoop(200);
    saveScreenshot(f.page.grab().toImage(), "queue-files-lacking.png");

    // Room again: the user resumes, the file is written, the set repairs the
    // film, and the job ends.
    f.controller.resumeQueueObject(job);
    ASSERT_TRUE(waitUntil([&] { return job->status() == JobStatus::Finished; }, 60000))
        << job->status() << " " << job->commentTextField().toStdString();
    EXPECT_TRUE(job->isRepaired());
    // Both files must match the original bytes exactly. After the repair no row shows a shortfall
    // or a tooltip.
    EXPECT_TRUE(fileBytes(QDir(job->downloadUrl()).filePath(QStringLiteral("film.mkv"))) == film);
    EXPECT_TRUE(fileBytes(QDir(job->downloadUrl()).filePath(QStringLiteral("extras.bin"))) == extras);
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_TRUE(waitUntil([&] { return shortfall(row).empty(); }, 2000)) << row << " " << shortfall(row);
    EXPECT_FALSE(f.filesTable()->model()->index(damagedRow, 0).data(Qt::ToolTipRole).isValid());
    spinEventLoop(200);
    saveScreenshot(f.page.grab().toImage(), "queue-files-repaired.png");
    // Reached only if no earlier ASSERT stopped the test.
    ToolLocator::setHelpersFolder(QString());
}

TEST(QueueParInfoPane, ListsTheSetsFilesWithTheirStateAndNeverSelects)
{
    PaneFixture f;
    const QueuePtr job = f.addJob("J", {{"a.rar", 1, false}});
    auto set = RepairObject::create();
    // A set with two children whose status text is set directly. The pane shows this text in its
    // status column.
    for (const char* name : {"a.rar", "a.vol00+01.par2"}) {
        auto child = RepairObject::create();
        child->setFilename(QLatin1String(name));
        set->appendChild(child);
    }
    set->childs()[0]->setStatusTextField(QStringLiteral("Missing"));
    set->childs()[1]->setStatusTextField(QStringLiteral("Repair Blocks"));
    job->setRepairObject(set);
    f.chooseJob(0);
    f.page.changeRightPaneViewController(2);
    QueueParInfoVC* pane = f.page.queueParInfoVC();
    QueueParInfoTableModel* model = pane->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, QueueParInfoTableModel::StatusColumn).data().toString(), "Missing");
    spinEventLoop(50);

    // The repair bookkeeping writes without telling: the shown row follows.
    set->childs()[0]->setStatusTextField(QStringLiteral("Complete"));
    EXPECT_TRUE(waitUntil(
        [&] { return model->index(0, QueueParInfoTableModel::StatusColumn).data().toString() == "Complete"; }, 2000));
    // A PAR2 file found later adds its row.
    auto later = RepairObject::create();
    later->setFilename(QStringLiteral("a.vol01+02.par2"));
    set->appendChild(later);
    EXPECT_TRUE(waitUntil([&] { return model->rowCount() == 3; }, 2000));

    QAbstractItemView* table = pane->tableView();
    // A click and a select-all must both leave the table with no selection.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model->index(1, 0)).center());
    table->selectAll();
    EXPECT_FALSE(table->selectionModel()->hasSelection());
}

// Files written before their set was read are counted by the set's check;
// while it is pending they read "Processing". Its end changes no count of
// an intact file, and the row must still come to its final state.
TEST(QueueParInfoPane, RowsShowTheirFinalStateOnceTheSetsCheckHasEnded)
{
    PaneFixture f;
    const QueuePtr job = f.addJob("J", {{"film.part1.rar", 1, false}, {"film.part2.rar", 1, false}});
    auto set = RepairObject::create();
    // While the CRC32 check is pending, every row reads "Processing" whatever its blocks.
    set->setNeedsCRC32Check(true);
    const struct
    {
        const char* name;
        qint64 available;
        const char* after;
    } files[] = {{"film.part1.rar", 44, "Complete | 44 of 44"}, {"film.part2.rar", 38, "Broken | 38 of 44"}};
    for (const auto& file : files) {
        auto child = RepairObject::create();
        child->setFilename(QLatin1String(file.name));
        set->appendChild(child);
        child->setTotalBlocks(44);
        child->setAvailableBlocks(file.available);
        child->setIsDownloaded(true);
    }
    job->setRepairObject(set);
    f.chooseJob(0);
    f.page.changeRightPaneViewController(2);
    QueueParInfoTableModel* model = f.page.queueParInfoVC()->model();
    auto row = [&](int r) {
        return model->index(r, QueueParInfoTableModel::StatusColumn).data().toString() + QStringLiteral(" | ") +
               model->index(r, QueueParInfoTableModel::BlocksColumn).data().toString();
    };
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(waitUntil([&] { return row(0) == "Processing | 44 of 44"; }, 2000)) << row(0).toStdString();
    EXPECT_EQ(row(1), "Processing | 38 of 44");

    // Ending the check changes no block count, yet both rows must move to their final text and row
    // colours.
    set->setNeedsCRC32Check(false);
    for (int r = 0; r < 2; ++r)
        EXPECT_TRUE(waitUntil([&] { return row(r) == QLatin1String(files[r].after); }, 2000)) << row(r).toStdString();
    EXPECT_EQ(set->childs()[0]->colorRow(), set->childs()[0]->getRowColorForKey("completeRowColor"));
    EXPECT_EQ(set->childs()[1]->colorRow(), set->childs()[1]->getRowColorForKey("brokenRowColor"));
}

TEST(QueueFilesPane, RowsReportAChangeOncePerLookHoweverOftenThePartChanges)
{
    PaneFixture f;
    const QueuePtr job = f.addJob("J", {{"a.rar", 1, false}, {"b.rar", 1, false}});
    f.chooseJob(0);
    QueueFilesTableModel* model = f.filesTable()->filesModel();
    // Both rows are read once before the baseline, so the counts below come only from the part's
    // later changes.
    model->rowView(0);
    model->rowView(1);
    RowRefreshPoller& poller = model->poller();
    const qint64 before = poller.changedRowReports();
    const QueuePtr part = job->fileparts()[0];
    // 500 progress changes, each between 1 and 100 (the last, 500 % 100 + 1, is 1). One look must
    // report row 0 once; the next look reports nothing.
    for (int i = 1; i <= 500; ++i)
        part->setProgressBarValue(i % 100 + 1);
    poller.refreshRows(0, 1, model->rowCount());
    EXPECT_EQ(poller.changedRowReports() - before, 1) << "500 changes, one look, one repaint of one row";
    poller.refreshRows(0, 1, model->rowCount());
    EXPECT_EQ(poller.changedRowReports() - before, 1) << "nothing new, nothing reported";
    EXPECT_EQ(RowRefreshPoller::kIntervalMs, 100);
}

TEST(SplitViewQueue, OnlyAPaneWiderThanOnePointIsSavedAndEachCollapseChangePostsOnce)
{
    // The temporary home keeps the saved divider position out of the real defaults.
    TempHome home;
    SplitViewQueue split;
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    split.resize(600, 300);
    split.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    QStringList states;
    QObject watcher;
    NotificationHub::defaultCenter().addObserver(SplitViewQueue::collapseStateChangedNotification(), &watcher,
                                                 [&](const Notification& n) {
                                                     states << n.userInfo.value("state").toString();
                                                 });
    UserDefaults& d = UserDefaults::standard();
    // 150 is the position saved beforehand. It must survive the two cases that are not saved.
    d.setFloat(150.0f, SplitViewQueue::restorePositionKey());

    // In a 600-point view with a 1-point divider, 598 leaves the second pane 1 point wide and 599
    // leaves it 0. Neither width is saved.
    split.setPositionOfDividerAtIndex(598, 0);
    ASSERT_EQ(split.sizes().value(1), 1);
    split.saveDividerPosition();
    EXPECT_FLOAT_EQ(d.floatForKey(SplitViewQueue::restorePositionKey()), 150.0f) << "1 point is not saved";
    split.setPositionOfDividerAtIndex(599, 0);
    ASSERT_EQ(split.sizes().value(1), 0);
    split.saveDividerPosition();
    EXPECT_FLOAT_EQ(d.floatForKey(SplitViewQueue::restorePositionKey()), 150.0f) << "collapsed is not saved";

    // 599 had collapsed the pane, posting "1". 400 opens it, posting "0". 410 keeps it open, so
    // nothing is posted.
    split.setPositionOfDividerAtIndex(400, 0);
    split.setPositionOfDividerAtIndex(410, 0);
    EXPECT_EQ(states, QStringList({"1", "0"})) << "no post while the state holds";
    const int width = split.sizes().value(1);
    // A double-click on the divider saves the width, then collapses.
    auto* handle = qobject_cast<SplitViewQueueHandle*>(split.handle(1));
    ASSERT_NE(handle, nullptr);
    // The double-click saves the current width, then collapses the pane, posting "1" once and
    // hiding the divider.
    QTest::mouseDClick(handle, Qt::LeftButton, {}, handle->rect().center());
    EXPECT_FLOAT_EQ(d.floatForKey(SplitViewQueue::restorePositionKey()), float(width));
    EXPECT_TRUE(split.isSubviewCollapsed(1));
    EXPECT_TRUE(split.viewIsCollapsed());
    EXPECT_FALSE(handle->isVisible()) << "the divider is hidden while the pane is collapsed";
    EXPECT_EQ(states, QStringList({"1", "0", "1"}));
    // The observer's lambda refers to `states` on this stack, so it is removed before the test
    // returns.
    NotificationHub::defaultCenter().removeObserver(&watcher);
}

TEST(SplitViewQueue, TheDividerIsOneGreyPointWithAWiderGrabArea)
{
    SplitViewQueue split;
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    split.resize(300, 100);
    split.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    // The splitter's handle width is 1, while the handle widget is 5 wide with a 1-point content
    // area.
    EXPECT_EQ(split.handleWidth(), 1);
    QSplitterHandle* handle = split.handle(1);
    EXPECT_EQ(handle->contentsRect().width(), 1);
    EXPECT_EQ(handle->width(), 5) << "2 points of grab area on each side";
    const QImage image = handle->grab().toImage();
    // The middle column of the grabbed handle, at y = 50 of 100, has the divider colour.
    EXPECT_EQ(QColor(image.pixel(image.width() / 2, 50)).rgb(), SplitViewQueueHandle::dividerColor().rgb());
}
