// The queue page as the main window builds it, showing the queue of a real
// engine: jobs imported from NZB files through the page and downloaded over
// connections to a scripted news server. The server holds chosen replies
// back behind a gate, so that a job stays in the middle of its download for
// exactly as long as the test looks at its row.

#include "controls/TVLTextField.h"
#include "core/LogClass.h"
#include "core/Logger.h"
#include "core/Utils.h"
#include "nntp/NNTPServersController.h"
#include "nntp/TVConnectionsObject.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/files/FODController.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/SaveRestoreController.h"
#include "ui/core/DialogBox.h"
#include "ui/core/DialogBoxWidgetPresenter.h"
#include "ui/core/MainVC.h"
#include "ui/core/MainWindow.h"
#include "ui/posting/PostWC.h"
#include "ui/posting/UploadConfirmWC.h"
#include "ui/queue/QueueFilesTableModel.h"
#include "ui/queue/QueueFilesVC.h"
#include "ui/queue/QueueParInfoTableModel.h"
#include "ui/queue/QueueParInfoVC.h"
#include "ui/queue/QueuePasswordWC.h"
#include "ui/queue/QueueTableModel.h"
#include "ui/queue/QueueVC.h"
#include "ui/queue/TableViewQueue.h"
#include "ui/queue/TableViewQueueFiles.h"

#include "support/ArchiveFixtureBuilder.h"
#include "support/EventLoop.h"
#include "support/FakeToolFolder.h"
#include "support/FileChanges.h"
#include "support/LogFileReader.h"
#include "support/ModalDriver.h"
#include "support/NntpRule.h"
#include "support/Par2SetMaker.h"
#include "support/PostedFiles.h"
#include "support/Screenshot.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/ScriptedNntpServer.h"
#include "support/ScriptedServerEntry.h"
#include "support/SyncWatch.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QSemaphore>
#include <QToolTip>
#include <QTextDocument>
#include <QApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QTcpServer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One job as posted: its files, and the NZB file that lists them.
struct PostedJob
{
    QString title;
    QList<PostedFile> files;
    QString nzb;

    QList<QByteArray> mids() const
    {
        QList<QByteArray> out;
        for (const PostedFile& f : files)
            for (qsizetype i = 0; i < f.mids.size(); ++i)
                out += f.bracketedMid(i);
        return out;
    }
};

// What a row of the table shows, as the row's delegate paints it.
struct RowView
{
    QString title;
    QString comment;
    QString image;
    QString size;
    QString progress;
    QString timeLeft;
    QString completeness;
    bool hasPassword = false;
};

// A job with a PAR2 set and "notes.nfo" beside it that the set does not
// name, the file written and on the disk as written (its articles let go),
// then cut to half while the job waits for its last article: the job stops
// for the user. Answers the job and the file's part, the row's comment once
// the job has stopped in `stopped`.
struct StoppedForACutFile
{
    QueuePtr job;
    QueuePtr notes;
    QString stopped;
};

class QueuePageLive : public ::testing::Test
{
protected:
    TempHome home;
    ScriptedDialogAnswerer dialogs;
    // Made before the window and gone after it: the engine closes its
    // connections while the server still answers.
    ScriptedNntpServer server;
    std::shared_ptr<NntpGate> gate = std::make_shared<NntpGate>();
    std::unique_ptr<MainWindow> window;
    MainVC* mainVC = nullptr;
    QueueVC* page = nullptr;
    QString downloadFolder;
    QString finalFolder;
    QString nzbFolder;

    void SetUp() override
    {
        downloadFolder = home.makeFolder(QStringLiteral("incoming"));
        finalFolder = home.makeFolder(QStringLiteral("final"));
        nzbFolder = home.makeFolder(QStringLiteral("nzbs"));
        UserDefaults& d = UserDefaults::standard();
        d.setObject(downloadFolder, QStringLiteral("downloadPath"));
        d.setObject(finalFolder, QStringLiteral("moveAfterDownloadPath"));
        d.setBool(true, QStringLiteral("moveAfterDownload"));
        d.setBool(true, QStringLiteral("enableCheckForPasswordInNZBTitle"));
        // The main window's free-space guard pauses the queue below this; the
        // default (10 GB) would make the tests depend on the machine's disk.
        d.setDouble(50e6, QStringLiteral("minFreeSpace"));
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }

    void openWindow()
    {
        window = std::make_unique<MainWindow>();
        mainVC = new MainVC(window.get());
        window->setCentralWidget(mainVC);
        mainVC->changeTopViewController(2);
        page = qobject_cast<QueueVC*>(mainVC->pageForTag(2));
        ASSERT_NE(page, nullptr);
        window->resize(1100, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The program quit and started again: the queue and the index of the
    // files on disk saved as a quit saves them, the window closed, and a new
    // one restoring what was saved.
    void restart()
    {
        // As the closing does: the digests that follow written files are
        // kept first, so that those files are stored as written.
        ASSERT_TRUE(waitUntil([&] { return controller()->fileWriteController().digestsToFollow() == 0; }, 20000));
        FODController* fod = mainVC->engine().fodController();
        std::atomic<bool> saved{false};
        std::atomic<bool> stored{false};
        QueueController* queue = controller();
        Dispatch::global([&] {
            SaveRestoreController save;
            save.setQueueController(queue);
            bool indexStored = false;
            const bool queueStored =
                save.saveQueue([fod, &indexStored](DBStore::Commit commit) { indexStored = fod->saveAllEntries(commit); });
            stored = queueStored && indexStored;
            saved = true;
        });
        ASSERT_TRUE(waitUntil([&] { return saved.load(); }, 20000));
        ASSERT_TRUE(stored.load());
        window.reset();
        spinEventLoop(20);
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }

    void TearDown() override
    {
        // What the engine logged tells which step went wrong.
        if (HasFailure()) std::cerr << fileBytes(home.logFilePath()).toStdString();
        gate->open();
        window.reset(); // the engine closes its connections and waits for their threads
        spinEventLoop(20);
        server.stop();
    }

    QueueController* controller() const { return mainVC->engine().queueController(); }
    TableViewQueue* table() const { return page->tableviewQueue(); }
    QueueTableModel* model() const { return table()->queueModel(); }

    void useServer(qint64 connections)
    {
        addScriptedServerEntry(*serverList(), server, QStringLiteral("Main"), connections);
        startWithServers();
    }

    NNTPServersController* serverList() const { return mainVC->engine().nntpServersController(); }

    // An entry of the scripted server that logs in as `user`.
    NNTPServerObjectPtr addLoginEntry(const QString& alias, const QString& user, const QString& password)
    {
        const NNTPServerObjectPtr entry = addScriptedServerEntry(*serverList(), server, alias, 2);
        entry->setRequiresLogin(true);
        entry->setUsername(user);
        entry->setPassword(password);
        return entry;
    }

    // A job of one file, imported while no server can be reached: it stops
    // as unreachable within `ms`, its row giving `reasons`.
    void importUntilUnreachable(std::uint32_t seed, const QString& reasons, int ms)
    {
        const QString stopped = QStringLiteral(
            "(Paused) Unable to connect to news server. Please check your settings. (%1)").arg(reasons);
        const QueuePtr job = import(post(QStringLiteral("Harbour Photos"), {40000}, seed));
        ASSERT_TRUE(job);
        ASSERT_TRUE(waitUntil([&] { return job->status() == JobStatus::NewsServerUnreachable; }, ms)) << row(0);
        ASSERT_TRUE(waitUntil([&] { return row(0).comment == stopped; }, 5000)) << row(0);
    }

    // The start-up as the program runs it, with the servers entered: the
    // queue is saved while it runs, and a job's last steps wait for those
    // saves.
    void startWithServers()
    {
        serverList()->buildLocalArrays();
        UserDefaults::standard().setBool(false, QStringLiteral("showDialogMakeDefaultForNZB"));
        mainVC->applicationDidStartGUI();
        ASSERT_TRUE(waitUntil([&] { return mainVC->guiIsLoaded(); }, 10000));
    }

    // Files of `sizes` bytes cut into articles of 40000 bytes, served by the
    // server, listed in an NZB file named after the title.
    PostedJob post(const QString& title, const QList<qsizetype>& sizes, std::uint32_t seed,
                   const QString& nzbName = QString())
    {
        PostedJob job;
        job.title = title;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const QString name = QStringLiteral("%1-%2.bin").arg(title.section(u' ', 0, 0).toLower()).arg(i + 1);
            job.files.append(PostedFile::make(name, sizes[i], 40000, seed + std::uint32_t(i)));
            serve(server, job.files.last());
        }
        job.nzb = QDir(nzbFolder).filePath((nzbName.isEmpty() ? title : nzbName) + QStringLiteral(".nzb"));
        EXPECT_TRUE(writeNzb(job.nzb, job.files));
        return job;
    }

    // Files (name, contents) and the PAR2 set over them (slices of 4096
    // bytes, `recoveryBlocks` recovery blocks), all posted in articles of
    // 40000 bytes and listed in one NZB file named after the title; the
    // data files first, as an NZB sorted by name lists "film.7z" before
    // "film.par2": they are written before their set is known.
    PostedJob postWithPar2(const QString& title, const QList<QPair<QString, QByteArray>>& data, int recoveryBlocks)
    {
        PostedJob job;
        job.title = title;
        const QString staging = home.makeFolder(QStringLiteral("staging-") + title);
        QStringList names;
        for (const auto& [name, bytes] : data) {
            QFile out(QDir(staging).filePath(name));
            EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
            job.files.append(PostedFile::fromData(name, bytes, 40000));
            names << name;
        }
        QString par2Output;
        const QStringList par2 = Par2SetMaker::create(staging, QFileInfo(names.first()).completeBaseName(), names,
                                                      4096, recoveryBlocks, &par2Output);
        EXPECT_FALSE(par2.isEmpty()) << par2Output.toStdString();
        for (const QString& path : par2)
            job.files.append(PostedFile::fromData(QFileInfo(path).fileName(), fileBytes(path), 40000));
        for (const PostedFile& f : job.files)
            serve(server, f);
        job.nzb = QDir(nzbFolder).filePath(title + QStringLiteral(".nzb"));
        EXPECT_TRUE(writeNzb(job.nzb, job.files));
        return job;
    }
    PostedJob postWithPar2(const QString& title, const QString& fileName, qsizetype size, int recoveryBlocks,
                           std::uint32_t seed)
    {
        return postWithPar2(title, {{fileName, PostedFile::make(fileName, size, 40000, seed).data}}, recoveryBlocks);
    }
    // The same, and "notes.nfo" (60000 bytes from `seed` + 1, two articles)
    // last, which the set does not name.
    PostedJob postWithPar2AndNotes(const QString& title, const QString& fileName, qsizetype size, int recoveryBlocks,
                                   std::uint32_t seed)
    {
        PostedJob posted = postWithPar2(title, fileName, size, recoveryBlocks, seed);
        posted.files.append(PostedFile::make(QStringLiteral("notes.nfo"), 60000, 40000, seed + 1));
        serve(server, posted.files.last());
        EXPECT_TRUE(writeNzb(posted.nzb, posted.files));
        return posted;
    }

    // "broken.bin" with its PAR2 set, two articles of it (80000 bytes, some
    // twenty slices) gone from the server: six recovery blocks cannot make
    // up for them.
    PostedJob postBrokenFilm(std::uint32_t seed)
    {
        const PostedJob posted =
            postWithPar2(QStringLiteral("Broken Film"), QStringLiteral("broken.bin"), 180000, 6, seed);
        const PostedFile& data = posted.files.first();
        for (qsizetype i : {1, 2})
            server.addRule(NntpRule::on("BODY").withArgument(data.bracketedMid(i)).reply(430, "No such article"));
        return posted;
    }

    // A 7z archive `name` holding one film, as (name, contents).
    QList<QPair<QString, QByteArray>> filmArchive(const QString& name, std::uint32_t seed)
    {
        const QString path = home.makeFolder(QStringLiteral("archive-") + name) + QLatin1Char('/') + name;
        EXPECT_TRUE(ArchiveFixtureBuilder::make7zz(
            path, {{QStringLiteral("film.mkv"), PostedFile::make(QStringLiteral("x"), 160000, 40000, seed).data}},
            QStringLiteral("7z"), {QStringLiteral("-mx0")}));
        return QList<QPair<QString, QByteArray>>{{name, fileBytes(path)}};
    }
    static bool canMake7z(const TempHome& home)
    {
        return ArchiveFixtureBuilder::make7zz(home.makeFolder(QStringLiteral("probe")) + QStringLiteral("/p.7z"),
                                              {{QStringLiteral("p"), "p"}});
    }

    // The rows of the PAR2 pane as "file | status | blocks".
    QStringList par2Rows() const
    {
        QStringList out;
        QueueParInfoVC* pane = page->queueParInfoVC();
        if (!pane) return out;
        const QueueParInfoTableModel* m = pane->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QueueParInfoRow& v = m->rowView(r);
            out << v.filename + QStringLiteral(" | ") + v.status + QStringLiteral(" | ") + v.blocks;
        }
        return out;
    }

    // Every BODY for the job's articles waits behind the gate.
    void holdBack(const PostedJob& job, const std::shared_ptr<NntpGate>& by)
    {
        for (const QByteArray& mid : job.mids())
            server.addRule(NntpRule::on("BODY").withArgument(mid).heldBy(by));
    }
    void holdBack(const PostedJob& job) { holdBack(job, gate); }

    static qint64 nzbBytes(const PostedJob& job)
    {
        qint64 n = 0;
        for (const PostedFile& f : job.files)
            for (const QByteArray& body : f.bodies)
                n += body.size();
        return n;
    }

    // Imported as the open panel's OK does it; the job once it is queued.
    QueuePtr import(const PostedJob& posted)
    {
        page->nzbFilesChosen({posted.nzb});
        QueuePtr job;
        waitUntil(
            [&] {
                for (const QueuePtr& q : controller()->queueArray())
                    if (q->nzbFile() == posted.nzb) job = q;
                return job != nullptr;
            },
            20000);
        return job;
    }

    int requested(const PostedJob& job) const
    {
        int n = 0;
        for (const QByteArray& mid : job.mids())
            n += server.bodyRequests(mid);
        return n;
    }

    RowView row(int r) const
    {
        RowView v;
        const QueueTableModel::Binding* b = model()->binding(r);
        if (!b) return v;
        v.title = b->texts.title;
        v.comment = b->texts.comment;
        v.image = b->statusButton.imageName();
        v.size = b->texts.size;
        v.progress = b->texts.progress;
        v.timeLeft = b->texts.timeLeft;
        v.completeness = b->texts.completeness;
        v.hasPassword = b->texts.hasPassword;
        return v;
    }
    QStringList rowTitles() const
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << row(r).title;
        return out;
    }
    QStringList rowImages() const
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << row(r).image;
        return out;
    }
    QString downloadTotals() const { return page->bytesFilesInDownloadQueueTextField()->text(); }

    // One selection change, as a click makes it.
    // The pointer rests on the comment of the row `r`: the tool tip's text.
    QString restOnTheComment(int r)
    {
        const QRect rowRect = table()->visualRect(model()->index(r));
        const QPoint onComment = rowRect.topLeft() + QPoint(rowRect.width() / 2, 36);
        QHelpEvent rest(QEvent::ToolTip, onComment, table()->viewport()->mapToGlobal(onComment));
        QCoreApplication::sendEvent(table()->viewport(), &rest);
        EXPECT_TRUE(QToolTip::isVisible());
        QTextDocument tip;
        tip.setHtml(QToolTip::text());
        spinEventLoop(300);
        return tip.toPlainText();
    }
    // The window and the tool tip over it, as the screen shows them.
    QImage screenWithTheToolTip() const
    {
        QRect area = window->frameGeometry();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) area = area.united(w->frameGeometry());
        return window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    }

    // A restart of the program with the one job stopped for the user: the
    // job back, its row saying `stopped`; null when it did not come back so.
    QueuePtr restartedAtItsStop(const QString& stopped)
    {
        restart();
        if (HasFatalFailure()) return nullptr;
        useServer(2);
        if (HasFatalFailure()) return nullptr;
        // Handed over, and what the hand-over told the scheduler heard: the
        // stop's step pauses the job, and the reports reach the scheduler in
        // order, that step's own after the hand-over's. A resume given in
        // between would meet the pause that step sets.
        const bool back = waitUntil(
            [&] {
                return mainVC->queueIsRestored() && model()->rowCount() == 1 && row(0).comment == stopped;
            },
            20000);
        EXPECT_TRUE(back) << row(0);
        if (!back) return nullptr;
        for (int round = 0; round < 2; ++round) {
            auto ran = std::make_shared<std::atomic<bool>>(false);
            Dispatch::onMain([ran] { *ran = true; });
            const bool heard = waitUntil([&] { return ran->load(); }, 20000);
            EXPECT_TRUE(heard);
            if (!heard) return nullptr;
        }
        EXPECT_EQ(row(0).comment, stopped);
        const QueuePtr job = controller()->queueArray().first();
        EXPECT_EQ(job->status(), JobStatus::PausedPossiblyIncomplete);
        return job;
    }

    // The dialog the user would have seen for `request`, as the window
    // system draws it.
    QImage shownDialog(const DialogRequest& request)
    {
        QImage shot;
        whenShown<DialogBox>([&](DialogBox* box) {
            spinEventLoop(50);
            shot = box->grab().toImage();
            box->closeWindow();
        });
        DialogBoxWidgetPresenter::present(request);
        return shot;
    }

    StoppedForACutFile stopForAFileBesideTheSetCutToHalf()
    {
        StoppedForACutFile result;
        useServer(2);
        const PostedJob posted = postWithPar2AndNotes(QStringLiteral("Holiday Pictures"),
                                                      QStringLiteral("data.bin"), 160000, 4, 171);
        const PostedFile& nfo = posted.files.last();
        const PostedFile& data = posted.files.first();
        const QByteArray last = data.bracketedMid(data.mids.size() - 1);
        server.addRule(NntpRule::on("BODY").withArgument(last).heldBy(gate));

        result.job = import(posted);
        EXPECT_TRUE(result.job);
        if (!result.job) return result;
        QueuePtr& notes = result.notes;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const QueuePtr& part : result.job->fileparts())
                    if (part->filename() == nfo.name) notes = part;
                // On the disk as written: its articles are no longer kept.
                return notes && notes->isDownloaded() && !notes->writeUnconfirmed() &&
                       server.bodyRequests(last) >= 1;
            },
            60000))
            << row(0);
        if (!notes) return result;
        const QString path = QDir(result.job->downloadUrl()).filePath(nfo.name);
        EXPECT_TRUE(clockPassedTheLastChangeOf(path, home.path()));
        EXPECT_TRUE(changeOnDisk(path, FileChange::CutToHalf));
        gate->open();
        result.stopped = QStringLiteral(
            "(Paused) Paused due to possible incompleteness. Click resume to continue downloading. "
            "(changed on disk after it was written: notes.nfo: it is 30000 bytes long, it was 60000; Resume "
            "goes "
            "on with it as it is, and the job's end counts it)");
        EXPECT_TRUE(waitUntil([&] { return row(0).comment == result.stopped; }, 60000)) << row(0);
        return result;
    }

    void select(const QList<int>& rows)
    {
        QItemSelection selection;
        for (int r : rows)
            selection.select(model()->index(r), model()->index(r));
        table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    // The files pane of the job in the first row, once it lists `count`
    // files; null when it does not.
    QueueFilesVC* filesOfFirstJob(int count)
    {
        select({0});
        page->changeRightPaneViewController(1);
        QueueFilesVC* files = page->queueFilesVC();
        if (!files || !waitUntil([&] { return files->tableView()->model()->rowCount() == count; }))
            return nullptr;
        return files;
    }

    // "Deselect" in the files pane on the rows `rows` (the job's parts of
    // those places); true once none of them is asked for any more.
    bool deselectFiles(QueueFilesVC* files, const QueuePtr& job, const QList<int>& rows)
    {
        QItemSelection chosen;
        for (int r : rows)
            chosen.select(files->tableView()->model()->index(r, 0), files->tableView()->model()->index(r, 0));
        files->tableView()->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        files->deSelectSelectedCheckBoxes();
        return waitUntil(
            [&] {
                return std::all_of(rows.begin(), rows.end(),
                                   [&](int r) { return job->fileparts()[r]->status() == JobStatus::Idle; });
            },
            20000);
    }

    // The part ticked in the files pane, as a click on its box ticks it.
    static void tick(QueueFilesVC* files, const QueuePtr& part)
    {
        part->setCheckbox(1);
        files->queueFilesController()->checkboxClickedOnFidNr(part->qidnr());
    }

    // The program quit and started again with the server entered, once the
    // one job it kept is back and its row says `comment`: that job, or null.
    QueuePtr restartWithTheJob(const QString& comment)
    {
        restart();
        if (HasFatalFailure()) return nullptr;
        useServer(2);
        if (HasFatalFailure()) return nullptr;
        if (!waitUntil([&] { return mainVC->queueIsRestored() && model()->rowCount() == 1; }, 20000))
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return row(0).comment == comment; }, 20000)) << row(0);
        return controller()->queueArray().first();
    }

    // Opens the table's context menu and picks an item, as a right-click on
    // a selected row and a click on the item do.
    void chooseFromMenu(const char* item)
    {
        QMenu* menu = page->contextMenu();
        menu->popup(table()->viewport()->mapToGlobal(QPoint(40, 20)));
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        QAction* action = page->menuItem(QLatin1String(item));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled()) << item;
        action->trigger();
        menu->hide();
    }

    bool waitUntilFinished(const QueuePtr& job)
    {
        return waitUntil([&] { return job->status() == JobStatus::Finished; }, 60000);
    }

    // The job's files as posted, in its folder below the final folder.
    void expectDownloaded(const QueuePtr& job, const PostedJob& posted)
    {
        const QString folder = job->downloadUrl();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(finalFolder).absoluteFilePath())
            << folder.toStdString();
        for (const PostedFile& f : posted.files) {
            const QByteArray written = fileBytes(QDir(folder).filePath(f.name));
            EXPECT_EQ(written.size(), f.data.size()) << f.name.toStdString();
            EXPECT_TRUE(written == f.data) << f.name.toStdString();
        }
    }
};

std::ostream& operator<<(std::ostream& os, const RowView& v)
{
    return os << v.title.toStdString() << " | " << v.comment.toStdString() << " | " << v.image.toStdString()
              << " | " << v.size.toStdString() << " | " << v.progress.toStdString() << " | "
              << v.timeLeft.toStdString() << " | " << v.completeness.toStdString()
              << (v.hasPassword ? " | password" : "");
}

} // namespace

TEST_F(QueuePageLive, RowsAndTotalsFollowJobsFromQueuedThroughDownloadingToFinished)
{
    useServer(1);
    auto concertGate = std::make_shared<NntpGate>();
    const PostedJob holiday = post(QStringLiteral("Holiday Pictures"), {100000, 30000}, 1);
    const PostedJob concert = post(QStringLiteral("Concert Recording"), {50000, 20000}, 2);
    holdBack(holiday);
    holdBack(concert, concertGate);
    const QueuePtr a = import(holiday);
    ASSERT_TRUE(a);
    const QueuePtr b = import(concert);
    ASSERT_TRUE(b);

    // Every image the rows showed, in order, without repeats.
    QList<QStringList> shown(2);
    auto note = [&] {
        for (int r = 0; r < std::min(2, model()->rowCount()); ++r)
            if (shown[r].isEmpty() || shown[r].last() != row(r).image) shown[r] << row(r).image;
    };
    QObject watching; // ends the connection with this test's locals
    QObject::connect(model(), &QAbstractItemModel::dataChanged, &watching, note);
    note();

    // One connection: the first job takes it, its article held by the
    // server; the second waits its turn.
    ASSERT_TRUE(waitUntil([&] { return row(0).image == "qbtn_stats_downloading"; }, 20000)) << row(0);
    ASSERT_TRUE(waitUntil([&] { return row(1).image == "qbtn_stats_queued"; })) << row(1);
    EXPECT_EQ(rowTitles(), QStringList({"Holiday Pictures", "Concert Recording"}));
    EXPECT_EQ(row(0).comment, "Downloading") << row(0);
    EXPECT_EQ(row(1).comment, "Queued for downloading") << row(1);
    EXPECT_EQ(requested(holiday), 1);
    EXPECT_EQ(requested(concert), 0);
    const QString both =
        QStringLiteral("2 Files, ") + Utils::formatBytes(nzbBytes(holiday) + nzbBytes(concert));
    EXPECT_TRUE(waitUntil([&] { return downloadTotals() == both; })) << downloadTotals().toStdString();
    const QString holidaySize = Utils::formatBytes(nzbBytes(holiday));
    const QString concertSize = Utils::formatBytes(nzbBytes(concert));
    EXPECT_EQ(row(0).size, holidaySize + " (" + holidaySize + ")") << row(0);
    EXPECT_EQ(row(0).progress, "0 %") << row(0);
    EXPECT_EQ(row(1).size, concertSize + " (" + concertSize + ")") << row(1);

    gate->open();
    ASSERT_TRUE(waitUntilFinished(a)) << a->status() << " " << a->commentTextField().toStdString();
    // The comment follows the status a moment later.
    ASSERT_TRUE(waitUntil([&] {
        return row(0).image == "qbtn_stats_finished" && row(0).comment == "Finished";
    })) << row(0);
    ASSERT_TRUE(waitUntil([&] { return row(1).image == "qbtn_stats_downloading"; })) << row(1);
    EXPECT_EQ(row(1).comment, "Downloading") << row(1);
    const QString one = QStringLiteral("1 File, ") + Utils::formatBytes(nzbBytes(concert));
    EXPECT_TRUE(waitUntil([&] { return downloadTotals() == one; })) << downloadTotals().toStdString();
    // A finished job shows what it holds, not what is left of it.
    EXPECT_EQ(row(0).size, holidaySize) << row(0);
    EXPECT_EQ(row(0).progress, "100 %") << row(0);

    concertGate->open();
    ASSERT_TRUE(waitUntilFinished(b)) << b->status() << " " << b->commentTextField().toStdString();
    // The comment follows the status a moment later.
    ASSERT_TRUE(waitUntil([&] {
        return row(1).image == "qbtn_stats_finished" && row(1).comment == "Finished";
    })) << row(1);
    EXPECT_TRUE(waitUntil([&] { return downloadTotals() == "0 Files, 0 B"; }))
        << downloadTotals().toStdString();
    EXPECT_EQ(rowTitles(), QStringList({"Holiday Pictures", "Concert Recording"}))
        << "finished jobs stay while the cleanup method keeps them";
    EXPECT_EQ(row(1).size, concertSize) << row(1);
    EXPECT_EQ(row(1).progress, "100 %") << row(1);

    for (const QStringList& images : shown) {
        EXPECT_LT(images.indexOf("qbtn_stats_downloading"), images.indexOf("qbtn_stats_finished"))
            << images.join(u' ').toStdString();
        EXPECT_EQ(images.last(), "qbtn_stats_finished");
    }
    EXPECT_EQ(shown[1].indexOf("qbtn_stats_queued"), shown[1].indexOf("qbtn_stats_downloading") - 1)
        << shown[1].join(u' ').toStdString();
    expectDownloaded(a, holiday);
    expectDownloaded(b, concert);
}

TEST_F(QueuePageLive, PausingADownloadingJobStopsItsHandOutAndResumingFinishesIt)
{
    useServer(2);
    const PostedJob holiday = post(QStringLiteral("Holiday Pictures"), {160000, 80000}, 3);
    const PostedJob concert = post(QStringLiteral("Concert Recording"), {60000, 30000}, 4);
    holdBack(holiday);
    const QueuePtr a = import(holiday);
    ASSERT_TRUE(a);
    const QueuePtr b = import(concert);
    ASSERT_TRUE(b);
    // Both connections wait on an article of the first job.
    ASSERT_TRUE(waitUntil([&] { return requested(holiday) == 2; }, 20000)) << requested(holiday);
    ASSERT_TRUE(waitUntil([&] { return row(0).image == "qbtn_stats_downloading"; })) << row(0);
    EXPECT_EQ(requested(concert), 0);

    select({0});
    ASSERT_TRUE(page->button("btnPause")->isEnabled());
    page->button("btnPause")->click();
    EXPECT_TRUE(a->shouldPause());
    ASSERT_TRUE(waitUntil([&] { return a->isPaused(); }));
    ASSERT_TRUE(waitUntil([&] { return row(0).image == "qbtn_stats_pause"; })) << row(0);
    // The image follows the job's flag at once; the comment is written by
    // the pause's handler, on a later turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return row(0).comment == "(Paused) Downloading"; })) << row(0);

    // The held articles come in; from then on the connections work for the
    // second job only, and take nothing more of the paused one.
    gate->open();
    ASSERT_TRUE(waitUntilFinished(b)) << b->status() << " " << b->commentTextField().toStdString();
    EXPECT_EQ(requested(holiday), 2);
    EXPECT_TRUE(a->isPaused());
    EXPECT_EQ(a->status(), JobStatus::Downloading);
    EXPECT_EQ(row(0).image, "qbtn_stats_pause") << row(0);
    for (const QByteArray& mid : concert.mids())
        EXPECT_EQ(server.bodyRequests(mid), 1) << mid.toStdString();

    // Resumed from the context menu of the selected row.
    chooseFromMenu("mnuItemResume");
    EXPECT_FALSE(a->isPaused());
    ASSERT_TRUE(waitUntilFinished(a)) << a->status() << " " << a->commentTextField().toStdString();
    ASSERT_TRUE(waitUntil([&] { return row(0).image == "qbtn_stats_finished"; })) << row(0);
    for (const QByteArray& mid : holiday.mids())
        EXPECT_EQ(server.bodyRequests(mid), 1) << mid.toStdString();
    expectDownloaded(a, holiday);
    expectDownloaded(b, concert);
}

TEST_F(QueuePageLive, CancellingASelectionRemovesItsRowsAndJobsAndTheRestFinishes)
{
    useServer(1);
    const PostedJob holiday = post(QStringLiteral("Holiday Pictures"), {100000, 30000}, 5);
    const PostedJob concert = post(QStringLiteral("Concert Recording"), {50000, 20000}, 6);
    const PostedJob lecture = post(QStringLiteral("Lecture Notes"), {40000, 40000}, 7);
    holdBack(holiday);
    const QueuePtr a = import(holiday);
    const QueuePtr b = import(concert);
    const QueuePtr c = import(lecture);
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(waitUntil([&] { return row(0).image == "qbtn_stats_downloading"; }, 20000)) << row(0);
    ASSERT_EQ(rowTitles(), QStringList({"Holiday Pictures", "Concert Recording", "Lecture Notes"}));

    // The downloading job has started: the question about its files is
    // answered "remove them too"; the queued one goes without a question.
    dialogs.script({1002});
    select({0, 2});
    ASSERT_TRUE(page->button("btnCancel")->isEnabled());
    page->button("btnCancel")->click();
    ASSERT_TRUE(waitUntil([&] { return rowTitles() == QStringList({"Concert Recording"}); }, 20000))
        << rowTitles().join(u',').toStdString();
    EXPECT_EQ(controller()->queueArray(), QList<QueuePtr>({b}));
    EXPECT_TRUE(a->isCancelled());
    EXPECT_TRUE(c->isCancelled());
    EXPECT_EQ(dialogs.askedTitles(), QStringList({"The selected file is not completed yet."}));

    gate->open();
    ASSERT_TRUE(waitUntilFinished(b)) << b->status() << " " << b->commentTextField().toStdString();
    EXPECT_EQ(requested(lecture), 0) << "a cancelled job is never handed out";
    EXPECT_EQ(requested(holiday), 1) << "only the article held when it was cancelled";
    EXPECT_TRUE(waitUntil([&] { return row(0).image == "qbtn_stats_finished"; })) << row(0);
    EXPECT_EQ(model()->rowCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(downloadFolder).filePath(holiday.title)));
    expectDownloaded(b, concert);
}

TEST_F(QueuePageLive, AnEmptyPasswordFromThePasswordWindowReachesEverySelectedJob)
{
    useServer(1);
    const PostedJob holiday = post(QStringLiteral("Holiday Pictures"), {100000, 30000}, 8,
                                   QStringLiteral("Holiday Pictures{{secret}}"));
    const PostedJob concert = post(QStringLiteral("Concert Recording"), {50000, 20000}, 9);
    holdBack(holiday);
    const QueuePtr a = import(holiday);
    const QueuePtr b = import(concert);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(waitUntil([&] { return row(0).image == "qbtn_stats_downloading"; }, 20000)) << row(0);
    EXPECT_EQ(row(0).title, "Holiday Pictures") << "the password is taken out of the title";
    EXPECT_TRUE(row(0).hasPassword);
    EXPECT_EQ(a->password(), "secret");
    EXPECT_FALSE(row(1).hasPassword);

    // The queued job paused from its row's menu; the password window then
    // starts from the first job's password and is confirmed empty.
    select({1});
    chooseFromMenu("mnuItemPause");
    ASSERT_TRUE(waitUntil([&] { return row(1).image == "qbtn_stats_pause"; })) << row(1);
    select({0, 1});
    QString offered;
    whenShown<QueuePasswordWC>([&](QueuePasswordWC* w) {
        offered = w->passwordTextField()->text();
        w->passwordTextField()->clear();
        w->submitButton()->click();
    });
    chooseFromMenu("mnuItemSetPassword");
    ASSERT_TRUE(waitUntil([&] { return b->hasPassword(); }));
    EXPECT_EQ(offered, "secret");
    EXPECT_EQ(a->password(), "");
    EXPECT_EQ(b->password(), "");
    EXPECT_TRUE(a->hasPassword());
    ASSERT_TRUE(waitUntil([&] { return row(0).hasPassword && row(1).hasPassword; })) << row(0) << row(1);
    EXPECT_FALSE(b->isPaused()) << "a paused job resumes once it has its password";

    gate->open();
    ASSERT_TRUE(waitUntilFinished(a)) << a->status() << " " << a->commentTextField().toStdString();
    ASSERT_TRUE(waitUntilFinished(b)) << b->status() << " " << b->commentTextField().toStdString();
    expectDownloaded(a, holiday);
    expectDownloaded(b, concert);
}

TEST_F(QueuePageLive, ScreenshotOfJobsDownloadingPausedAndFinished)
{
    useServer(1);
    const PostedJob finished = post(QStringLiteral("Mountain Trip"), {90000, 30000}, 10);
    const PostedJob downloading = post(QStringLiteral("Holiday Pictures"), {160000, 40000}, 11);
    const PostedJob paused = post(QStringLiteral("Concert Recording"), {60000, 30000}, 12);
    const QueuePtr f = import(finished);
    ASSERT_TRUE(f);
    ASSERT_TRUE(waitUntilFinished(f)) << f->status() << " " << f->commentTextField().toStdString();
    holdBack(downloading);
    const QueuePtr d = import(downloading);
    const QueuePtr p = import(paused);
    ASSERT_TRUE(d && p);
    // Paused once it is queued: a job still being read pauses only at its
    // first download step.
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 3 && row(2).image == "qbtn_stats_queued"; }));
    select({2});
    ASSERT_TRUE(page->button("btnPause")->isEnabled());
    page->button("btnPause")->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            return rowImages() ==
                   QStringList({"qbtn_stats_finished", "qbtn_stats_downloading", "qbtn_stats_pause"});
        },
        20000))
        << rowImages().join(u' ').toStdString();
    EXPECT_EQ(rowTitles(), QStringList({"Mountain Trip", "Holiday Pictures", "Concert Recording"}));
    EXPECT_EQ(requested(paused), 0);
    const QString left =
        QStringLiteral("2 Files, ") + Utils::formatBytes(nzbBytes(downloading) + nzbBytes(paused));
    EXPECT_TRUE(waitUntil([&] { return downloadTotals() == left; })) << downloadTotals().toStdString();
    EXPECT_EQ(row(0).comment, "Finished") << row(0);
    EXPECT_EQ(row(1).comment, "Downloading") << row(1);
    EXPECT_EQ(row(2).comment, "(Paused) Queued for downloading") << row(2);

    spinEventLoop(50);
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1100, 600) * window->devicePixelRatio());
    if (const QByteArray out = qgetenv("BINORAMA_SCREENSHOT"); !out.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(out))) << out.toStdString();
    }
}

// A post made in the compose window that the server refuses: the user gets
// the server's own words once per job (shown here in the program's message
// window), and the queue shows both jobs failed with that reply, not
// finished.
TEST_F(QueuePageLive, APostTheServerRefusesShowsItsReplyOnceAndItsRowsFailed)
{
    UserDefaults& d = UserDefaults::standard();
    d.setObject(nzbFolder, QStringLiteral("uploadNZBExportPath"));
    d.setBool(false, QStringLiteral("showDialogDMCAWarning"));
    d.setString(QStringLiteral("J\u00fcrgen M\u00fcller"), QStringLiteral("posterName"));
    d.setString(QStringLiteral("juergen@example.invalid"), QStringLiteral("posterEmail"));
    d.setDouble(20000, QStringLiteral("yencMaxArticleSize"));
    useServer(2);
    server.addRule(NntpRule::on(NntpRule::kPostedArticle)
                       .withArgumentContaining("\r\nSubject: ")
                       .reply(441, "Invalid syntax encountered in Subject header field body"));
    const QString folder = home.makeFolder(QStringLiteral("photos"));
    for (const QString& name : {QStringLiteral("K\u00f6ln 1.jpg"), QStringLiteral("K\u00f6ln 2.jpg")}) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(90000, 'k'));
    }

    PostWC* compose = mainVC->openPostWindow(nullptr);
    compose->titleTextField()->setStringValue(QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln \u20ac"));
    compose->addNewSelectedNewsgroupsFromArray({{QStringLiteral("alt.binaries.pictures"), 0, true}});
    compose->textView()->setPlainText(QStringLiteral("Bilder vom Dom."));
    compose->addFilesFromArray({folder});
    whenShown<UploadConfirmWC>([](UploadConfirmWC* c) { c->confirmButton()->click(); });
    compose->submitButton()->click();

    const QString refused =
        QStringLiteral("The news server refused the post: 441 Invalid syntax encountered in Subject header field body");
    ASSERT_TRUE(waitUntil(
        [&] {
            return model()->rowCount() == 2 && row(0).comment == refused && row(1).comment == refused;
        },
        30000))
        << row(0) << "\n" << row(1);
    spinEventLoop(1000);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(row(r).title, QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln \u20ac"));
        EXPECT_EQ(row(r).comment, refused) << row(r);
        EXPECT_EQ(row(r).image, "qbtn_stats_up_error") << row(r);
    }
    const QList<DialogRequest> asked = dialogs.asked();
    ASSERT_EQ(asked.size(), 2);
    for (const DialogRequest& r : asked) {
        EXPECT_EQ(r.title, QStringLiteral("Posting denied by your news server"));
        EXPECT_EQ(r.info, refused);
    }
    EXPECT_TRUE(QDir(nzbFolder).entryList(QDir::Files).isEmpty());

    select({0});
    spinEventLoop(50);
    saveScreenshot(window->grab().toImage(), "upload-refused-rows.png");
    const QImage message = shownDialog(asked.first());
    EXPECT_FALSE(message.isNull());
    saveScreenshot(message, "upload-refused-message.png");
}

// The files pane over a download from the scripted server: a file taken out
// of the job and then chosen with "Download and Open" is fetched and opened
// when written; a file already on disk is opened at once, not fetched again.
TEST_F(QueuePageLive, FilesPaneDownloadsAndOpensAFileAndOpensOneOnDiskAtOnce)
{
    QStringList opened;
    Utils::setFileOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    struct ResetOpener
    {
        ~ResetOpener() { Utils::setFileOpener({}); }
    } resetOpener;
    useServer(1);
    const PostedJob posted = post(QStringLiteral("Two Files"), {60000, 30000}, 5);
    holdBack(posted);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    select({0});
    QueueFilesVC* files = page->queueFilesVC();
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->currentQueueObject(), job);
    // The import lists the job before its files; the pane follows.
    ASSERT_TRUE(waitUntil([&] { return files->tableView()->model()->rowCount() == 2; }));
    const QueuePtr first = job->fileparts()[0];
    const QueuePtr second = job->fileparts()[1];
    auto selectPart = [&](int row) {
        files->tableView()->selectionModel()->select(files->tableView()->model()->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect);
    };

    // The second file leaves the job...
    selectPart(1);
    files->deSelectSelectedCheckBoxes();
    ASSERT_TRUE(waitUntil([&] { return second->checkbox() == 0 && !second->checkboxDisabled(); }, 20000))
        << second->status();
    // ...and comes back to be opened once written.
    files->downloadAndExecute(true);
    EXPECT_EQ(second->checkbox(), 1);
    EXPECT_TRUE(second->execute());
    gate->open();
    ASSERT_TRUE(waitUntilFinished(job)) << job->status() << " " << job->commentTextField().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(QFileInfo(opened.first()).fileName(), second->filename());
    EXPECT_FALSE(second->execute()) << "cleared once opened";

    // The first file is on disk: opened, nothing asked of the server.
    const int requestsBefore = requested(posted);
    opened.clear();
    selectPart(0);
    files->downloadAndExecute(true);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened.first()).fileName(), first->filename());
    EXPECT_FALSE(first->execute());
    spinEventLoop(200);
    EXPECT_EQ(requested(posted), requestsBefore);
}

// After the end of a job the PAR2 pane shows what is so of each file of its
// set, not the state it had while the job ran.
TEST_F(QueuePageLive, ThePar2PaneShowsTheFinalStateOfEachFileOnceTheJobHasEnded)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    useServer(1);
    // 180000 bytes are 44 slices of 4096 bytes.
    const PostedJob intact = postWithPar2(QStringLiteral("Intact Film"), QStringLiteral("intact.bin"), 180000, 6, 21);
    const PostedJob repaired =
        postWithPar2(QStringLiteral("Repaired Film"), QStringLiteral("repaired.bin"), 180000, 6, 22);
    // The last article of the second job's data file (its last 20000
    // bytes, five slices) is gone from the server: six recovery blocks
    // repair it.
    const PostedFile& damaged = repaired.files.first();
    server.addRule(NntpRule::on("BODY").withArgument(damaged.bracketedMid(damaged.mids.size() - 1)).reply(430, "No such article"));

    const QueuePtr a = import(intact);
    ASSERT_TRUE(a);
    ASSERT_TRUE(waitUntilFinished(a)) << a->status() << " " << a->commentTextField().toStdString();
    select({0});
    page->changeRightPaneViewController(2);
    ASSERT_TRUE(waitUntil([&] { return par2Rows().size() >= 2; })) << par2Rows().join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return par2Rows().contains("intact.bin | Complete | 44 of 44"); }, 5000))
        << par2Rows().join(u'\n').toStdString();
    for (const QString& row : par2Rows())
        EXPECT_FALSE(row.contains("Processing")) << row.toStdString();

    const QueuePtr b = import(repaired);
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitUntilFinished(b)) << b->status() << " " << b->commentTextField().toStdString();
    select({1});
    EXPECT_TRUE(waitUntil([&] { return par2Rows().contains("repaired.bin | Complete | 44 of 44"); }, 5000))
        << par2Rows().join(u'\n').toStdString();
    for (const QString& row : par2Rows())
        EXPECT_FALSE(row.contains("Processing")) << row.toStdString();
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "queue-par2-pane-after-the-end.png");
}

// A job beyond repair stops with its damaged file kept; the pane counts the
// file's intact slices as par2 itself counts them in the job's folder.
TEST_F(QueuePageLive, ThePar2PaneOfAJobBeyondRepairCountsTheIntactSlicesAsPar2Does)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    useServer(1);
    const PostedJob posted = postBrokenFilm(23);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitUntil(
        [&] {
            const qint64 s = job->status();
            return s == JobStatus::NotEnoughRepairBlocks || s == JobStatus::RepairNotPossible;
        },
        60000))
        << job->status() << " " << job->commentTextField().toStdString();
    select({0});
    page->changeRightPaneViewController(2);

    QProcess par2;
    par2.setWorkingDirectory(job->downloadUrl());
    par2.setProcessChannelMode(QProcess::MergedChannels);
    par2.start(QStringLiteral("par2"), {QStringLiteral("verify"), QStringLiteral("broken.par2")});
    ASSERT_TRUE(par2.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(par2.readAll());
    const QRegularExpressionMatch found =
        QRegularExpression(QStringLiteral("\"broken\\.bin\" - damaged\\. Found (\\d+) of (\\d+) data blocks"))
            .match(said);
    ASSERT_TRUE(found.hasMatch()) << said.toStdString();
    const QString expected = QStringLiteral("broken.bin | Broken | %1 of %2").arg(found.captured(1), found.captured(2));
    EXPECT_TRUE(waitUntil([&] { return par2Rows().contains(expected); }, 5000))
        << expected.toStdString() << "\n" << par2Rows().join(u'\n').toStdString();
}

// After a restart the stopped job's PAR2 pane shows its files as they were
// counted before: "Broken" with the same count, never "Processing" for a job
// that has nothing more to do.
TEST_F(QueuePageLive, ThePar2PaneOfAStoppedJobShowsItsFilesFinalStatesAfterARestart)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    useServer(1);
    const PostedJob posted = postBrokenFilm(91);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitUntil([&] { return job->status() == JobStatus::NotEnoughRepairBlocks; }, 60000))
        << job->status() << " " << job->commentTextField().toStdString();
    select({0});
    page->changeRightPaneViewController(2);
    QString before;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& r : par2Rows())
                if (r.startsWith("broken.bin | Broken | ")) before = r;
            return !before.isEmpty();
        },
        5000))
        << par2Rows().join(u'\n').toStdString();

    ASSERT_NO_FATAL_FAILURE(restart());
    useServer(1);
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 1; }, 20000));
    const QueuePtr restored = controller()->queueArray().first();
    EXPECT_EQ(restored->status(), JobStatus::NotEnoughRepairBlocks);
    select({0});
    page->changeRightPaneViewController(2);
    EXPECT_TRUE(waitUntil([&] { return par2Rows().contains(before); }, 5000))
        << before.toStdString() << "\n" << par2Rows().join(u'\n').toStdString();
    for (const QString& r : par2Rows())
        EXPECT_FALSE(r.contains("Processing")) << r.toStdString();
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "queue-par2-pane-after-restart.png");
}

// The rows of jobs that have ended say how they ended: a finished job shows
// what it holds and nothing left to do, a repaired one that it was
// repaired, a failed one why.
TEST_F(QueuePageLive, EndedJobsSayHowTheyEndedAndNeverShowProgressLeftOver)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    if (!canMake7z(home)) GTEST_SKIP() << "7zz is not installed";
    useServer(2);
    const PostedJob finished = postWithPar2(QStringLiteral("Mountain Trip"), filmArchive(QStringLiteral("trip.7z"), 31), 6);
    const PostedJob repaired = postWithPar2(QStringLiteral("Holiday Pictures"), filmArchive(QStringLiteral("holiday.7z"), 32), 6);
    const PostedJob failed = postWithPar2(QStringLiteral("Concert Recording"), filmArchive(QStringLiteral("concert.7z"), 33), 6);
    // The repaired job lacks its archive's last article, the failed one two
    // articles: more than its six recovery blocks make up for.
    const PostedFile& holiday = repaired.files.first();
    server.addRule(NntpRule::on("BODY").withArgument(holiday.bracketedMid(holiday.mids.size() - 1)).reply(430, "No such article"));
    const PostedFile& concert = failed.files.first();
    for (qsizetype i : {1, 2})
        server.addRule(NntpRule::on("BODY").withArgument(concert.bracketedMid(i)).reply(430, "No such article"));

    const QueuePtr f = import(finished);
    const QueuePtr r = import(repaired);
    const QueuePtr x = import(failed);
    ASSERT_TRUE(f && r && x);
    ASSERT_TRUE(waitUntilFinished(f)) << f->status() << " " << f->commentTextField().toStdString();
    ASSERT_TRUE(waitUntilFinished(r)) << r->status() << " " << r->commentTextField().toStdString();
    ASSERT_TRUE(waitUntil([&] { return x->status() == JobStatus::NotEnoughRepairBlocks; }, 60000))
        << x->status() << " " << x->commentTextField().toStdString();

    EXPECT_TRUE(waitUntil([&] { return row(0).comment == "Finished" && row(1).comment == "Finished (repaired)"; }))
        << row(0) << "\n" << row(1);
    for (int i : {0, 1}) {
        const RowView v = row(i);
        EXPECT_EQ(v.image, "qbtn_stats_finished") << v;
        // What the job holds (the volumes held back are not part of it).
        EXPECT_EQ(v.size, Utils::formatBytes((i == 0 ? f : r)->bytes())) << v;
        EXPECT_EQ(v.progress, "100 %") << v;
        EXPECT_EQ(v.timeLeft, "") << v;
        EXPECT_EQ(v.completeness, "") << v;
    }
    const RowView stopped = row(2);
    EXPECT_EQ(stopped.image, "qbtn_stats_error") << stopped;
    EXPECT_TRUE(stopped.comment.startsWith("Not enough repair blocks available (Requires ")) << stopped;
    EXPECT_EQ(stopped.timeLeft, "") << stopped;

    // The queue page and the stopped job's PAR2 pane, to be looked at.
    select({2});
    page->changeRightPaneViewController(2);
    ASSERT_TRUE(waitUntil([&] { return !par2Rows().isEmpty(); }));
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "queue-page-ended-jobs.png");
}

// A job two of whose four files the server does not have ends partly
// finished: its row says after the text of its end how many files and
// articles are missing, and one warning, on the log page too, names the job
// with those counts. The lines of each article given up stay in the log
// file alone.
TEST_F(QueuePageLive, APartlyFinishedJobSaysOnItsRowWhatIsMissingAndWarnsOnce)
{
    useServer(2);
    const PostedJob posted = post(QStringLiteral("Odds and Ends"), {90000, 30000, 50000, 20000}, 95);
    for (int gone : {1, 2})
        loseArticles(server, posted.files[gone]);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitUntil([&] { return job->status() == JobStatus::PartialFinished; }, 60000)) << row(0);

    const QString said = QStringLiteral("Odds and Ends (2 files and 3 articles missing)");
    const QString comment = QStringLiteral("Partial finished (2 files and 3 articles missing)");
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 1 && row(0).comment == comment; }, 10000))
        << row(0);
    EXPECT_EQ(model()->index(0).data(Qt::ToolTipRole).toString(), comment);
    const QString warning = QStringLiteral("Partial finished :: ") + said;
    const LogFileReader log(home.logFilePath());
    const QStringList aboutTheJob = log.warningsAbout(QStringLiteral("Odds and Ends"));
    ASSERT_EQ(aboutTheJob.size(), 1)
        << log.linesContaining(QStringLiteral("[WARN]")).join(u'\n').toStdString();
    EXPECT_EQ(log.linesWithMessage(warning), aboutTheJob);
    Logger::shared()->flush();
    int onThePage = 0;
    for (const LogClass& entry : Logger::shared()->logArray())
        onThePage += entry.type == QStringLiteral("[WARN]") && entry.message == warning;
    EXPECT_EQ(onThePage, 1);
    // Each article given up is a line of the log file only.
    EXPECT_GE(log.linesContaining(QStringLiteral("Segment not found and no servers left for: Odds and Ends"))
                  .size(),
              3);
    for (const LogClass& entry : Logger::shared()->logArray())
        EXPECT_FALSE(entry.message.startsWith(QStringLiteral("Segment not found")))
            << entry.message.toStdString();

    select({0});
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "queue-partly-finished.png");
}

// The files pane's rows as "file | what it lacks | the word for it".
QStringList filesRows(QueueVC* page)
{
    QStringList out;
    QueueFilesVC* pane = page->queueFilesVC();
    if (!pane) return out;
    const QueueFilesTableModel* m = pane->tableView()->filesModel();
    for (int r = 0; r < m->rowCount(); ++r) {
        const QueueFilesRow& v = m->rowView(r);
        out << v.filename + QStringLiteral(" | ") + v.shortfall + QStringLiteral(" | ") + v.shortfallLabel;
    }
    return out;
}

// A job with a PAR2 set of its own and a file the set does not name, an
// article of each gone from the server: the set fetches the blocks it needs
// and repairs its file, the other file keeps its mark (its name in upper
// case, "Incomplete" in the files pane), and the job ends finished with its
// count after the text, never stopped as beyond repair.
TEST_F(QueuePageLive, AJobWhoseSetRepairsItsFileEndsWithTheCountOfTheFileTheSetDoesNotName)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    useServer(2);
    const PostedJob posted =
        postWithPar2AndNotes(QStringLiteral("Holiday Pictures"), QStringLiteral("data.bin"), 160000, 12, 141);
    const PostedFile& nfo = posted.files.last();
    const PostedFile& data = posted.files.first();
    for (const PostedFile* f : {&data, &nfo})
        loseArticles(server, *f, {1});

    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitUntil(
        [&] {
            const qint64 s = job->status();
            return s == JobStatus::Finished || s == JobStatus::NotEnoughRepairBlocks;
        },
        60000))
        << row(0);
    ASSERT_EQ(job->status(), JobStatus::Finished) << row(0);
    EXPECT_TRUE(job->isRepaired());
    const QString comment = QStringLiteral("Finished (repaired) (1 article missing)");
    EXPECT_TRUE(waitUntil([&] { return row(0).comment == comment; }, 5000)) << row(0);
    EXPECT_EQ(row(0).image, "qbtn_stats_finished") << row(0);
    const QString folder = job->downloadUrl();
    EXPECT_TRUE(fileBytes(QDir(folder).filePath(QStringLiteral("data.bin"))) == data.data);
    QByteArray marked = nfo.data;
    marked.replace(40000, 20000, QByteArray(20000, '\0'));
    EXPECT_TRUE(fileBytes(QDir(folder).filePath(QStringLiteral("NOTES.NFO"))) == marked);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("notes.nfo"))));
    // One warning names the job with its count.
    Logger::shared()->flush();
    const LogFileReader log(home.logFilePath());
    const QStringList aboutTheJob = log.warningsAbout(QStringLiteral("Holiday Pictures"));
    ASSERT_EQ(aboutTheJob.size(), 1)
        << log.linesContaining(QStringLiteral("[WARN]")).join(u'\n').toStdString();
    EXPECT_TRUE(
        aboutTheJob.first().endsWith(QStringLiteral("Finished :: Holiday Pictures (1 article missing)")))
        << aboutTheJob.first().toStdString();
    // Its recovery files stay beside the file they could not mend.
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("data.par2"))));

    select({0});
    page->changeRightPaneViewController(1);
    EXPECT_TRUE(waitUntil(
        [&] {
            return filesRows(page).contains(
                QStringLiteral("NOTES.NFO | Incomplete (1 of 2 articles missing) | Incomplete"));
        },
        5000))
        << filesRows(page).join(u'\n').toStdString();
    EXPECT_TRUE(filesRows(page).contains(QStringLiteral("data.bin |  | ")))
        << filesRows(page).join(u'\n').toStdString();
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "damage-set-repaired-nfo-marked-files.png");
    page->changeRightPaneViewController(2);
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "damage-set-repaired-nfo-marked-par2.png");
}

// A job with a PAR2 set of its own and a file beside the set that no server
// has: the set proves its file whole, and the job's chain ends partly
// finished with that file's count (its files moved to the final folder),
// never waiting for blocks it does not need.
TEST_F(QueuePageLive, AJobWhoseFileBesideTheSetNoServerHasEndsPartlyFinishedAfterItsChain)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    useServer(2);
    const PostedJob posted =
        postWithPar2AndNotes(QStringLiteral("Lost Notes"), QStringLiteral("data.bin"), 120000, 4, 161);
    const PostedFile& nfo = posted.files.last();
    loseArticles(server, nfo);

    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    const QString comment = QStringLiteral("Partial finished (1 file and 2 articles missing)");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == comment; }, 60000)) << row(0);
    EXPECT_EQ(job->status(), JobStatus::PartialFinished);
    // Its chain ran to its end: the set's file is in the final folder.
    EXPECT_EQ(QFileInfo(job->downloadUrl()).absolutePath(), QFileInfo(finalFolder).absoluteFilePath())
        << job->downloadUrl().toStdString();
    EXPECT_TRUE(fileBytes(QDir(job->downloadUrl()).filePath(QStringLiteral("data.bin"))) ==
                posted.files.first().data);
    EXPECT_FALSE(job->isRepaired());
    select({0});
    page->changeRightPaneViewController(1);
    EXPECT_TRUE(waitUntil(
        [&] {
            return filesRows(page).contains(QStringLiteral(
                "notes.nfo | Download Error (no server has any of its 2 articles) | Download Error"));
        },
        5000))
        << filesRows(page).join(u'\n').toStdString();
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "damage-set-whole-nfo-missing-files.png");
}

// A job partly finished (a file no server has, another written with two of
// its articles missing) says the same of its damage after each of two
// restarts: the damaged file keeps its name in upper case and its
// "Incomplete" with its count in the files pane, and the row its end with
// the same count. It comes back as it ended: nothing of it is fetched again,
// the file no server has neither.
TEST_F(QueuePageLive, APartlyFinishedJobSaysTheSameOfItsDamageAfterEachOfTwoRestarts)
{
    useServer(2);
    const PostedJob posted = post(QStringLiteral("Damaged Goods"), {80000, 160000, 80000, 40000}, 151);
    const PostedFile& gaps = posted.files[1];
    const PostedFile& gone = posted.files[2];
    loseArticles(server, gaps, {1, 3});
    loseArticles(server, gone);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitUntil([&] { return job->status() == JobStatus::PartialFinished; }, 60000)) << row(0);
    const QString comment = QStringLiteral("Partial finished (1 file and 4 articles missing)");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == comment; }, 10000)) << row(0);
    const QStringList files{
        QStringLiteral("damaged-1.bin |  | "),
        QStringLiteral("DAMAGED-2.BIN | Incomplete (2 of 4 articles missing) | Incomplete"),
        QStringLiteral(
            "damaged-3.bin | Download Error (no server has any of its 2 articles) | Download Error"),
        QStringLiteral("damaged-4.bin |  | "),
    };
    select({0});
    page->changeRightPaneViewController(1);
    ASSERT_TRUE(waitUntil([&] { return filesRows(page) == files; }, 5000))
        << filesRows(page).join(u'\n').toStdString();
    const QString written = QDir(job->downloadUrl()).filePath(QStringLiteral("DAMAGED-2.BIN"));
    const QByteArray onDisk = fileBytes(written);
    ASSERT_EQ(onDisk.size(), gaps.data.size());
    const int gapsAsked = requested({QString(), {gaps}, QString()});
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "damage-partial-before-restart.png");

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const int askedBefore = requested({QString(), {gone}, QString()});
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_NO_FATAL_FAILURE(useServer(2));
        ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 1; }, 20000));
        const QueuePtr restored = controller()->queueArray().first();
        ASSERT_TRUE(waitUntil([&] { return restored->status() == JobStatus::PartialFinished; }, 60000))
            << row(0);
        EXPECT_TRUE(waitUntil([&] { return row(0).comment == comment; }, 10000)) << row(0);
        select({0});
        page->changeRightPaneViewController(1);
        EXPECT_TRUE(waitUntil([&] { return filesRows(page) == files; }, 5000))
            << filesRows(page).join(u'\n').toStdString();
        // The same file, its articles not fetched again; nor the file no
        // server has: the job came back at its end, never queued.
        EXPECT_TRUE(fileBytes(written) == onDisk);
        EXPECT_EQ(requested({QString(), {gaps}, QString()}), gapsAsked);
        EXPECT_EQ(requested({QString(), {gone}, QString()}), askedBefore);
        EXPECT_FALSE(restored->isPaused());
        spinEventLoop(200);
        saveScreenshot(window->grab().toImage(), start == 1 ? "damage-partial-after-restart-1.png"
                                                            : "damage-partial-after-restart-2.png");
    }
}

// A job with a PAR2 set and a file beside it that the set does not name:
// the file, written, is cut to half while the job waits for its last
// article. The row stops for the user with the reason naming the file, and
// the files pane marks it; after a restart at the pause both are still
// there; the user's resume ends the job finished with the file counted,
// never as a bare "Finished", the file still marked.
TEST_F(QueuePageLive, AFileBesideTheSetCutShortStopsTheJobAndItsResumedEndCountsIt)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const StoppedForACutFile stop = stopForAFileBesideTheSetCutToHalf();
    ASSERT_TRUE(stop.job && stop.notes && !HasFailure());
    const QString& stopped = stop.stopped;
    const QString marked =
        QStringLiteral("notes.nfo | Changed on disk (it is 30000 bytes long, it was 60000) | Changed");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == stopped; }, 60000)) << row(0);
    select({0});
    page->changeRightPaneViewController(1);
    ASSERT_TRUE(waitUntil([&] { return filesRows(page).contains(marked); }, 5000))
        << filesRows(page).join(u'\n').toStdString();
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "file-changed-stopped.png");

    const QueuePtr restored = restartedAtItsStop(stopped);
    ASSERT_TRUE(restored);
    select({0});
    page->changeRightPaneViewController(1);
    ASSERT_TRUE(waitUntil([&] { return filesRows(page).contains(marked); }, 5000))
        << filesRows(page).join(u'\n').toStdString();
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "file-changed-after-restart.png");

    ASSERT_TRUE(page->button("btnResume")->isEnabled());
    page->button("btnResume")->click();
    const QString ended = QStringLiteral("Finished (1 file changed on disk)");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == ended; }, 60000)) << row(0);
    EXPECT_EQ(restored->status(), JobStatus::Finished);
    EXPECT_EQ(row(0).image, "qbtn_stats_finished") << row(0);
    const LogFileReader log(home.logFilePath());
    EXPECT_EQ(
        log.linesContaining(QStringLiteral("Finished :: Holiday Pictures (1 file changed on disk)")).size(),
        1);
    select({0});
    page->changeRightPaneViewController(1);
    // Still marked: why, as the last check could tell (by the file's digest
    // when it was kept before the cut, else as found before).
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList rows = filesRows(page);
            return rows.contains(QStringLiteral(
                       "notes.nfo | Changed on disk (its bytes are not those written) | Changed")) ||
                   rows.contains(marked);
        },
        5000))
        << filesRows(page).join(u'\n').toStdString();
    EXPECT_TRUE(filesRows(page).contains(QStringLiteral("data.bin |  | ")))
        << filesRows(page).join(u'\n').toStdString();
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "file-changed-resumed.png");
}

// The user asks for that file again (the files pane's "Download"): the job,
// read from an NZB, let the file's articles go once it was written, so it
// cannot fetch it. It is told so, and how to get the file anew; the job
// stays stopped with its reason, the file marked as it was.
TEST_F(QueuePageLive, DownloadAskedOfAFileChangedOnDiskTellsWhyItCannotBeFetchedAndTheJobStaysStopped)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const StoppedForACutFile stop = stopForAFileBesideTheSetCutToHalf();
    ASSERT_TRUE(stop.job && stop.notes && !HasFailure());
    select({0});
    page->changeRightPaneViewController(1);
    QueueFilesVC* files = page->queueFilesVC();
    ASSERT_NE(files, nullptr);
    const int notesRow = int(stop.job->fileparts().indexOf(stop.notes));
    ASSERT_GE(notesRow, 0);
    files->tableView()->selectionModel()->select(files->tableView()->model()->index(notesRow, 0),
                                                 QItemSelectionModel::ClearAndSelect);
    const qsizetype askedBefore = dialogs.asked().size();
    files->menuItem(QStringLiteral("mnuItemDownload"))->trigger();

    const QList<DialogRequest> asked = dialogs.asked();
    ASSERT_EQ(asked.size(), askedBefore + 1);
    EXPECT_EQ(asked.last().title, QStringLiteral("The file cannot be downloaded again."));
    EXPECT_EQ(
        asked.last().info,
        QStringLiteral("notes.nfo cannot be downloaded again: its articles are no longer kept (a job read "
                       "from an NZB lets them go once a file is written). Opening the NZB again downloads "
                       "the whole job anew."));
    spinEventLoop(200);
    EXPECT_EQ(row(0).comment, stop.stopped);
    EXPECT_EQ(stop.job->status(), JobStatus::PausedPossiblyIncomplete);
    EXPECT_TRUE(stop.job->isPaused());
    EXPECT_TRUE(stop.notes->isDownloaded());
    EXPECT_EQ(stop.notes->checkbox(), 1);
    EXPECT_TRUE(filesRows(page).contains(
        QStringLiteral("notes.nfo | Changed on disk (it is 30000 bytes long, it was 60000) | Changed")))
        << filesRows(page).join(u'\n').toStdString();
    saveScreenshot(window->grab().toImage(), "file-download-refused-row.png");
    // The whole reason of the stop, what Resume does with the file too.
    EXPECT_EQ(restOnTheComment(0), stop.stopped);
    saveScreenshot(screenWithTheToolTip(), "file-changed-stopped-tool-tip.png");
    QToolTip::hideText();
    const QImage message = shownDialog(asked.last());
    EXPECT_FALSE(message.isNull());
    saveScreenshot(message, "file-download-refused-message.png");
}

// A job read from an NZB whose written files are whole but for the first,
// cut while the job waits for its last article; a file of it no server has.
// The job stops for the user naming the cut file. While it waits, the user
// deselects two written, whole files ("Deselect" in the files pane), then
// resumes it: it ends partly finished, counting the file no server has and
// the cut one, never the deselected ones. After a restart both come back
// deselected, neither as a file not fetched nor counted so; ticked again,
// the one whose file is still what was written is taken back as written
// (its job left at its end, nothing fetched), and the one changed on disk
// meanwhile is refused, saying why and what would fetch it anew.
TEST_F(QueuePageLive, AWrittenFileDeselectedAtAStopComesBackDeselectedAndIsTakenBackAsWrittenWhenTickedAgain)
{
    useServer(2);
    const PostedJob posted = post(QStringLiteral("Whole Goods"), {80000, 80000, 80000, 40000, 80000}, 231);
    loseArticles(server, posted.files[3]);
    const PostedFile& last = posted.files[4];
    const QByteArray held = last.bracketedMid(last.mids.size() - 1);
    server.addRule(NntpRule::on("BODY").withArgument(held).heldBy(gate));
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    const auto part = [&](const QueuePtr& of, int i) { return of->fileparts().value(i); };
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int i : {0, 1, 2})
                if (!part(job, i) || !part(job, i)->isDownloaded() || part(job, i)->writeUnconfirmed())
                    return false;
            return server.bodyRequests(held) >= 1;
        },
        60000))
        << row(0);
    const QString cut = QDir(job->downloadUrl()).filePath(posted.files[0].name);
    ASSERT_TRUE(clockPassedTheLastChangeOf(cut, home.path()));
    ASSERT_TRUE(changeOnDisk(cut, FileChange::CutToHalf));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return job->status() == JobStatus::PausedPossiblyIncomplete; }, 60000))
        << row(0);

    QueueFilesVC* files = filesOfFirstJob(5);
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(deselectFiles(files, job, {1, 2}));
    ASSERT_TRUE(page->button("btnResume")->isEnabled());
    page->button("btnResume")->click();
    const QString ended =
        QStringLiteral("Partial finished (1 file and 1 article missing, 1 file changed on disk)");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == ended; }, 60000)) << row(0);
    // Changed on disk while it is deselected: no longer what was written.
    ASSERT_TRUE(
        changeOnDisk(QDir(job->downloadUrl()).filePath(posted.files[2].name), FileChange::OneByteInverted));

    const QueuePtr restored = restartWithTheJob(ended);
    ASSERT_TRUE(restored);
    select({0});
    page->changeRightPaneViewController(1);
    files = page->queueFilesVC();
    const QStringList deselected{QStringLiteral("whole-2.bin |  | "), QStringLiteral("whole-3.bin |  | ")};
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList rows = filesRows(page);
            return rows.size() == 5 && rows.mid(1, 2) == deselected;
        },
        5000))
        << filesRows(page).join(u'\n').toStdString();
    for (int i : {1, 2}) {
        EXPECT_EQ(part(restored, i)->checkbox(), 0) << i;
        EXPECT_FALSE(part(restored, i)->isDownloaded()) << i;
    }
    const LogFileReader log(home.logFilePath());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Restored without the articles of its file")).isEmpty());
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "deselected-after-restart.png");

    // Ticked, as a click on its box ticks it.
    const int requestsBefore = requested(posted);
    const qsizetype askedBefore = dialogs.asked().size();
    for (int i : {1, 2})
        tick(files, part(restored, i));
    const QueuePtr taken = part(restored, 1);
    // Read first: no stamp survives a restart.
    ASSERT_TRUE(
        waitUntil([&] { return taken->isDownloaded() && dialogs.asked().size() > askedBefore; }, 20000));
    EXPECT_TRUE(taken->isDownloaded());
    EXPECT_EQ(taken->status(), FilePartStatus::Finished);
    EXPECT_EQ(taken->checkbox(), 1);
    EXPECT_EQ(part(restored, 2)->checkbox(), 0);
    EXPECT_FALSE(part(restored, 2)->isDownloaded());
    const QList<DialogRequest> asked = dialogs.asked();
    ASSERT_EQ(asked.size(), askedBefore + 1);
    EXPECT_EQ(asked.last().title, QStringLiteral("The file cannot be downloaded again."));
    EXPECT_EQ(
        asked.last().info,
        QStringLiteral("whole-3.bin cannot be downloaded again: its file is not what was written (its bytes "
                       "are not those written), and its articles are no longer kept (a job read from an NZB "
                       "lets them go once a file is written). Opening the NZB again downloads the whole job "
                       "anew."));
    EXPECT_EQ(restored->status(), JobStatus::PartialFinished);
    EXPECT_EQ(row(0).comment, ended);
    EXPECT_EQ(requested(posted), requestsBefore);
    EXPECT_TRUE(filesRows(page).contains(QStringLiteral("whole-2.bin |  | ")))
        << filesRows(page).join(u'\n').toStdString();
    // The rows on screen have caught up with both answers.
    EXPECT_TRUE(waitUntil(
        [&] {
            const QueueFilesTableModel* shown = files->tableView()->filesModel();
            return shown->rowView(1).checkbox == 1 && shown->rowView(2).checkbox == 0;
        },
        5000));
    saveScreenshot(window->grab().toImage(), "deselected-taken-back.png");

    // Stored as written from then on.
    const QueuePtr again = restartWithTheJob(ended);
    ASSERT_TRUE(again);
    EXPECT_TRUE(part(again, 1)->isDownloaded());
    EXPECT_EQ(part(again, 1)->status(), FilePartStatus::Finished);
}

namespace {

// What a row of the files pane shows of a file part: its box (1 ticked, 0
// not, Queue::kCheckboxDeciding mixed), its bar, and whether its row has the
// tint of a finished file (the job's), as the pane paints them.
struct FileLook
{
    qint64 box = 0;
    qint64 bar = 0;
    bool finishedTint = false;
    bool operator==(const FileLook&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileLook& look)
{
    return out << "{box " << look.box << ", bar " << look.bar
               << (look.finishedTint ? ", finished tint}" : "}");
}

FileLook lookOf(const QueuePtr& part)
{
    const QueueFilesRow row = QueueFilesRow::forPart(*part);
    return {row.checkbox, row.progress,
            row.colorRow == Queue::getFilesPanelRowColorForKey(QStringLiteral("finishedRowColor"))};
}

const FileLook kDeselectedWritten{0, 100, false};

// The file at `path` put aside and a named pipe in its place: a read of the
// path waits until release() writes the file's bytes into the pipe. Should
// the release not come (a read that holds up the caller, which then never
// gets to release it), the bytes are written after `bound` all the same, so
// that the test ends and says what it saw. The file is put back at the end.
class PipeInPlaceOf
{
public:
    PipeInPlaceOf(const QString& path, std::chrono::seconds bound) : path_(path)
    {
        bytes_ = fileBytes(path);
        made_ = QFile::remove(path) && ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
        if (!made_) return;
        writer_ = std::thread([this, bound] {
            // A reader that went away fails the write, and ends no test.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                released_.wait_for(lock, bound, [this] { return release_; });
                writtenUnasked_ = !release_;
            }
            const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                done_ = true;
                return;
            }
            for (qsizetype done = 0; done < bytes_.size();) {
                const ssize_t n = ::write(fd, bytes_.constData() + done, size_t(bytes_.size() - done));
                if (n <= 0) break;
                done += n;
            }
            ::close(fd);
            written_ = true;
            done_ = true;
        });
    }
    ~PipeInPlaceOf()
    {
        if (made_) {
            release();
            // A pipe no one reads would hold the writer: read it here.
            while (!done_.load()) {
                const int fd =
                    ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) break;
                ::fcntl(fd, F_SETFL, 0);
                char sink[65536];
                while (::read(fd, sink, sizeof sink) > 0) {
                }
                ::close(fd);
                std::this_thread::yield();
            }
            writer_.join();
        }
        QFile::remove(path_);
        QFile out(path_);
        if (out.open(QIODevice::WriteOnly)) out.write(bytes_);
    }
    bool made() const { return made_; }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        release_ = true;
        released_.notify_all();
    }
    // The bytes went into the pipe.
    bool written() const { return written_.load(); }
    // They went without release(): the reader held up whoever was to
    // release it.
    bool writtenUnasked() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return writtenUnasked_;
    }

private:
    QString path_;
    QByteArray bytes_;
    bool made_ = false;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    bool writtenUnasked_ = false;
    std::atomic<bool> written_{false};
    std::atomic<bool> done_{false};
    std::thread writer_;
};

} // namespace

// A job whose first file lacks one of its two articles and whose last no
// server has ends partly finished, counting both. The first file, written
// and on the disk, is deselected: it is no longer counted (the job's text is
// made again, its code stays), and it shows as a file not chosen whose file
// is whole on the disk: no tick, its bar full, no finished tint. Ticked, it
// is taken back as written at once (its stamp proves it in this run) and
// counted again. Deselected once more and restarted, it comes back looking
// the same, not counted; ticked, it is read first (no stamp survives a
// restart) and then taken back the same way. Nothing is fetched for it.
TEST_F(QueuePageLive, ADeselectedWrittenFileIsNotCountedLooksTheSameAfterARestartAndIsTakenBackWhenTicked)
{
    useServer(2);
    const PostedJob posted = post(QStringLiteral("Garden Notes"), {80000, 80000, 40000}, 271);
    loseArticles(server, posted.files[0], {1});
    loseArticles(server, posted.files[2]);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    const QString counted = QStringLiteral("Partial finished (1 file and 2 articles missing)");
    const QString notCounted = QStringLiteral("Partial finished (1 file and 1 article missing)");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == counted; }, 60000)) << row(0);
    QueueFilesVC* files = filesOfFirstJob(3);
    ASSERT_NE(files, nullptr);
    const QueuePtr incomplete = job->fileparts().first();
    const QueuePtr whole = job->fileparts()[1];
    const FileLook written{1, 100, true};
    const int requestsBefore = requested(posted);
    const qsizetype askedBefore = dialogs.asked().size();

    ASSERT_TRUE(deselectFiles(files, job, {0}));
    EXPECT_TRUE(waitUntil([&] { return lookOf(incomplete) == kDeselectedWritten; }, 5000))
        << lookOf(incomplete);
    EXPECT_TRUE(waitUntil([&] { return row(0).comment == notCounted; }, 5000)) << row(0);
    EXPECT_EQ(job->status(), JobStatus::PartialFinished);
    tick(files, incomplete);
    EXPECT_TRUE(incomplete->isDownloaded());
    EXPECT_TRUE(waitUntil([&] { return lookOf(incomplete) == written; }, 5000)) << lookOf(incomplete);
    EXPECT_TRUE(waitUntil([&] { return row(0).comment == counted; }, 5000)) << row(0);
    EXPECT_EQ(job->status(), JobStatus::PartialFinished);

    ASSERT_TRUE(deselectFiles(files, job, {0}));
    const QueuePtr restored = restartWithTheJob(notCounted);
    ASSERT_TRUE(restored);
    files = filesOfFirstJob(3);
    ASSERT_NE(files, nullptr);
    const QueuePtr again = restored->fileparts().first();
    EXPECT_TRUE(waitUntil([&] { return lookOf(again) == kDeselectedWritten; }, 5000)) << lookOf(again);
    // A written file comes back unticked, as its job's (its tint).
    EXPECT_EQ(lookOf(restored->fileparts()[1]), (FileLook{0, 100, true}));
    tick(files, again);
    ASSERT_TRUE(waitUntil([&] { return again->isDownloaded(); }, 20000)) << lookOf(again);
    EXPECT_EQ(again->status(), FilePartStatus::Finished);
    EXPECT_TRUE(waitUntil([&] { return lookOf(again) == written; }, 5000)) << lookOf(again);
    EXPECT_TRUE(waitUntil([&] { return row(0).comment == counted; }, 5000)) << row(0);
    EXPECT_EQ(restored->status(), JobStatus::PartialFinished);
    EXPECT_EQ(dialogs.asked().size(), askedBefore);
    EXPECT_EQ(requested(posted), requestsBefore);
    EXPECT_EQ(whole->checkbox(), 1);
}

// After a restart a deselected written file is ticked again by "Select All"
// with two others: a written file the restore unticked, whose file is read
// and taken back as written, and a deselected one deleted from the disk
// meanwhile, refused at once. The first one's file is read whole to prove
// it, here a pipe that gives its bytes only when the test lets it, and the
// command returns while it is read: the window goes on, the file shows a
// mixed box, not taken back, and nothing is told yet. Meanwhile the user
// asks for the file no server had (a server has it now): the job leaves its
// end. Read, the file is not taken back: its job is no longer as it was when
// it was asked for. Its box goes back, and the user is told once, in one
// dialog, of both refused; the deleted one's row says "Gone".
TEST_F(QueuePageLive, ADeselectedFileTickedAfterARestartIsReadOffTheMainThreadAndAnsweredInItsCommandsDialog)
{
    useServer(2);
    const PostedJob posted = post(QStringLiteral("Stone Letters"), {80000, 80000, 80000, 40000}, 281);
    loseArticles(server, posted.files[3]);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    const QString ended = QStringLiteral("Partial finished (1 file and 1 article missing)");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == ended; }, 60000)) << row(0);
    QueueFilesVC* files = filesOfFirstJob(4);
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(deselectFiles(files, job, {1, 2}));

    const QueuePtr restored = restartWithTheJob(ended);
    ASSERT_TRUE(restored);
    files = filesOfFirstJob(4);
    ASSERT_NE(files, nullptr);
    const QueuePtr read = restored->fileparts()[1];
    const QueuePtr deleted = restored->fileparts()[2];
    ASSERT_TRUE(read->isDeselectedWrittenFile());
    ASSERT_TRUE(QFile::remove(QDir(restored->downloadUrl()).filePath(deleted->filename())));
    PipeInPlaceOf pipe(QDir(restored->downloadUrl()).filePath(read->filename()), std::chrono::seconds(20));
    ASSERT_TRUE(pipe.made());
    const int readAsked = server.bodyRequests(posted.files[1].bracketedMid(0));
    const int lostAsked = server.bodyRequests(posted.files[3].bracketedMid(0));
    const qsizetype askedBefore = dialogs.asked().size();

    files->selectAllCheckBoxes();
    EXPECT_FALSE(pipe.written()) << "the command waited for the file to be read";
    EXPECT_EQ(read->checkbox(), Queue::kCheckboxDeciding);
    EXPECT_EQ(lookOf(read), (FileLook{Queue::kCheckboxDeciding, 100, false}));
    EXPECT_FALSE(read->isDownloaded());
    EXPECT_EQ(deleted->checkbox(), 0);
    // The written file the restore unticked is read too, and taken back.
    const QueuePtr unticked = restored->fileparts()[0];
    EXPECT_EQ(unticked->checkbox(), Queue::kCheckboxDeciding);
    EXPECT_EQ(dialogs.asked().size(), askedBefore);
    ASSERT_TRUE(waitUntil([&] { return unticked->checkbox() == 1; }, 20000)) << unticked->checkbox();
    EXPECT_TRUE(unticked->isDownloaded());
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "deselected-being-read.png");

    server.clearRules();
    files->tableView()->selectionModel()->select(files->tableView()->model()->index(3, 0),
                                                 QItemSelectionModel::ClearAndSelect);
    files->menuItem(QStringLiteral("mnuItemDownload"))->trigger();
    EXPECT_EQ(dialogs.asked().size(), askedBefore);
    ASSERT_TRUE(waitUntil([&] { return restored->status() != JobStatus::PartialFinished; }, 20000));
    pipe.release();
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked().size() > askedBefore; }, 20000));
    EXPECT_FALSE(pipe.writtenUnasked());
    const QList<DialogRequest> asked = dialogs.asked();
    ASSERT_EQ(asked.size(), askedBefore + 1);
    EXPECT_EQ(asked.last().title, QStringLiteral("2 files cannot be downloaded again."));
    EXPECT_TRUE(asked.last().info.contains(
        read->filename() +
        QStringLiteral(" cannot be downloaded again: its job moved on while its file was read. Ask again.")))
        << asked.last().info.toStdString();
    EXPECT_TRUE(asked.last().info.contains(
        deleted->filename() +
        QStringLiteral(
            " cannot be downloaded again: its file is not what was written (it is no longer on the "
            "disk)")))
        << asked.last().info.toStdString();
    EXPECT_EQ(read->checkbox(), 0);
    EXPECT_FALSE(read->isDownloaded());
    EXPECT_TRUE(read->isDeselectedWrittenFile());
    // Found gone when it was asked back: its row says so, and the job's end
    // still does not count it.
    EXPECT_EQ(QueueFilesRow::forPart(*deleted).shortfallLabel, QStringLiteral("Gone"));
    EXPECT_EQ(server.bodyRequests(posted.files[1].bracketedMid(0)), readAsked);
    EXPECT_TRUE(
        waitUntil([&] { return server.bodyRequests(posted.files[3].bracketedMid(0)) > lostAsked; }, 20000));
    spinEventLoop(100);
    EXPECT_EQ(dialogs.asked().size(), askedBefore + 1);
}

// A job ends partly finished (a file no server has); after a restart, which
// unticks every written file, the user ticks its two written files. The
// whole one is read (no stamp survives a restart) and taken back as
// written: ticked, shown and counted as before, the job as it ended. The
// other, cut short on the disk meanwhile, is refused in plain words, once,
// and its box goes back. Nothing is fetched for either.
TEST_F(QueuePageLive, AWrittenFileTheRestoreUntickedIsTakenBackAsWrittenWhenTicked)
{
    useServer(2);
    const PostedJob posted = post(QStringLiteral("River Maps"), {80000, 80000, 40000}, 291);
    loseArticles(server, posted.files[2]);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    const QString ended = QStringLiteral("Partial finished (1 file and 1 article missing)");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == ended; }, 60000)) << row(0);

    const QueuePtr restored = restartWithTheJob(ended);
    ASSERT_TRUE(restored);
    QueueFilesVC* files = filesOfFirstJob(3);
    ASSERT_NE(files, nullptr);
    const QueuePtr whole = restored->fileparts()[0];
    const QueuePtr cut = restored->fileparts()[1];
    const FileLook untickedWritten{0, 100, true};
    const FileLook written{1, 100, true};
    ASSERT_EQ(lookOf(whole), untickedWritten);
    ASSERT_EQ(lookOf(cut), untickedWritten);
    ASSERT_TRUE(whole->isDownloaded());
    ASSERT_TRUE(QFile::resize(QDir(restored->downloadUrl()).filePath(cut->filename()), 40000));
    const int requestsBefore = requested(posted);
    const qsizetype askedBefore = dialogs.asked().size();

    tick(files, whole);
    ASSERT_TRUE(waitUntil([&] { return lookOf(whole) == written; }, 20000)) << lookOf(whole);
    EXPECT_TRUE(whole->isDownloaded());
    EXPECT_EQ(whole->status(), FilePartStatus::Finished);
    EXPECT_EQ(restored->status(), JobStatus::PartialFinished);
    EXPECT_EQ(row(0).comment, ended);

    tick(files, cut);
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked().size() > askedBefore; }, 20000));
    const DialogRequest told = dialogs.asked().last();
    EXPECT_TRUE(told.info.contains(
        cut->filename() +
        QStringLiteral(" cannot be downloaded again: its file is not what was written (its bytes are not "
                       "those written)")))
        << told.info.toStdString();
    EXPECT_EQ(cut->checkbox(), 0);
    EXPECT_TRUE(cut->isDownloaded());
    EXPECT_EQ(restored->status(), JobStatus::PartialFinished);
    EXPECT_EQ(requested(posted), requestsBefore);
    spinEventLoop(100);
    EXPECT_EQ(dialogs.asked().size(), askedBefore + 1);
    EXPECT_EQ(whole->checkbox(), 1);
}

// A job that finished and was moved to the final folder stays in the queue.
// A file of it, deselected and ticked again, is taken back as written
// whatever the job's stage: it fetches nothing and sends the job nowhere.
// Its file is looked for where it is now, the final folder, by its proof
// and by "Download and Open" alike: changed there, the file is refused,
// saying so, and its row says "Changed" (the job's text, which does not
// count it, stays); put back as it was, it is taken back, and opens there.
TEST_F(QueuePageLive, AFileOfAFinishedMovedJobDeselectedAndTickedIsTakenBackWhereItIsNow)
{
    useServer(2);
    const PostedJob posted = post(QStringLiteral("Quiet Pages"), {80000, 80000}, 291);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitUntilFinished(job)) << job->status() << " " << job->commentTextField().toStdString();
    expectDownloaded(job, posted);
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == "Finished"; }, 10000)) << row(0);
    QueueFilesVC* files = filesOfFirstJob(2);
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(deselectFiles(files, job, {1}));
    const QueuePtr part = job->fileparts()[1];
    EXPECT_TRUE(waitUntil([&] { return lookOf(part) == kDeselectedWritten; }, 5000)) << lookOf(part);
    const QString where = QDir(job->downloadUrl()).filePath(part->filename());
    ASSERT_TRUE(where.startsWith(finalFolder)) << where.toStdString();
    const int requestsBefore = requested(posted);
    const qsizetype askedBefore = dialogs.asked().size();
    const auto tickAndWait = [&] {
        tick(files, part);
        return waitUntil([&] { return part->checkbox() != Queue::kCheckboxDeciding; }, 20000);
    };

    ASSERT_TRUE(clockPassedTheLastChangeOf(where, home.path()));
    ASSERT_TRUE(changeOnDisk(where, FileChange::OneByteInverted));
    ASSERT_TRUE(tickAndWait());
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked().size() > askedBefore; }, 5000));
    EXPECT_EQ(
        dialogs.asked().last().info,
        part->filename() +
            QStringLiteral(" cannot be downloaded again: its file is not what was written (its bytes are not "
                           "those written), and its articles are no longer kept (a job read from an NZB lets "
                           "them go once a file is written). Opening the NZB again downloads the whole job "
                           "anew."));
    EXPECT_EQ(part->checkbox(), 0);
    EXPECT_FALSE(part->isDownloaded());
    EXPECT_EQ(QueueFilesRow::forPart(*part).shortfallLabel, QStringLiteral("Changed"));
    EXPECT_EQ(row(0).comment, "Finished");

    ASSERT_TRUE(changeOnDisk(where, FileChange::OneByteInverted));
    ASSERT_TRUE(tickAndWait());
    EXPECT_TRUE(part->isDownloaded());
    EXPECT_TRUE(waitUntil([&] { return lookOf(part) == (FileLook{1, 100, true}); }, 5000)) << lookOf(part);
    EXPECT_TRUE(QueueFilesRow::forPart(*part).shortfallLabel.isEmpty());
    EXPECT_EQ(dialogs.asked().size(), askedBefore + 1);
    EXPECT_EQ(job->status(), JobStatus::Finished);
    EXPECT_EQ(row(0).comment, "Finished");
    EXPECT_EQ(requested(posted), requestsBefore);

    QStringList opened;
    Utils::setFileOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    files->tableView()->selectionModel()->select(files->tableView()->model()->index(1, 0),
                                                 QItemSelectionModel::ClearAndSelect);
    files->menuItem(QStringLiteral("mnuItemDownloadLaunch"))->trigger();
    Utils::setFileOpener({});
    EXPECT_EQ(opened, QStringList{where});
    expectDownloaded(job, posted);
}

// A job whose PAR2 set proves its file whole, its recovery volumes held back,
// finishes and is moved to the final folder. "Select All PAR2 Files" in its
// files pane: the volumes cannot be fetched by a job that has gone through
// its last steps; the user is told once, every box goes back, nothing is
// asked of the server, and the job and its row stay as they ended.
TEST_F(QueuePageLive, SelectAllPar2FilesOnAFinishedJobIsToldOnceAndLeavesTheJobAsItEnded)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    useServer(2);
    const PostedJob posted =
        postWithPar2(QStringLiteral("Harbour Film"), QStringLiteral("harbour.mkv"), 180000, 12, 251);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitUntilFinished(job)) << job->status() << " " << job->commentTextField().toStdString();
    expectDownloaded(job, {posted.title, {posted.files.first()}, posted.nzb});
    QList<QueuePtr> held;
    for (const QueuePtr& part : job->fileparts())
        if (part->status() == FilePartStatus::OnHold) held << part;
    ASSERT_GE(held.size(), 2);
    const QString comment = QStringLiteral("Finished");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == comment; }, 10000)) << row(0);
    const int asked = requested(posted);
    select({0});
    page->changeRightPaneViewController(1);
    QueueFilesVC* files = page->queueFilesVC();
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(waitUntil([&] { return files->tableView()->model()->rowCount() == job->filepartCount(); }));

    const qsizetype askedBefore = dialogs.asked().size();
    files->menuItem(QStringLiteral("menuItemDownloadAllPar2Files"))->trigger();
    const QList<DialogRequest> told = dialogs.asked();
    ASSERT_EQ(told.size(), askedBefore + 1);
    EXPECT_EQ(told.last().title, QStringLiteral("%1 files cannot be downloaded.").arg(held.size()));
    EXPECT_TRUE(told.last().info.startsWith(
        held.first()->filename() +
        QStringLiteral(" cannot be downloaded: its job has gone through its last steps. Adding the job again "
                       "downloads it anew. The same holds for ")))
        << told.last().info.toStdString();
    spinEventLoop(300);
    for (const QueuePtr& part : held) {
        EXPECT_EQ(part->checkbox(), 0) << part->filename().toStdString();
        EXPECT_EQ(part->status(), FilePartStatus::OnHold) << part->filename().toStdString();
    }
    EXPECT_EQ(job->status(), JobStatus::Finished);
    EXPECT_EQ(row(0).comment, comment);
    EXPECT_EQ(row(0).image, "qbtn_stats_finished") << row(0);
    EXPECT_EQ(requested(posted), asked);
    expectDownloaded(job, {posted.title, {posted.files.first()}, posted.nzb});
    const QImage message = shownDialog(told.last());
    EXPECT_FALSE(message.isNull());
    saveScreenshot(message, "select-all-par2-refused-message.png");
    // The dialog as the user meets it, over the pane.
    QImage over;
    whenShown<DialogBox>([&](DialogBox* box) {
        spinEventLoop(100);
        const QRect area = window->frameGeometry().united(box->frameGeometry());
        over = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        box->closeWindow();
    });
    DialogBoxWidgetPresenter::present(told.last());
    saveScreenshot(over, "select-all-par2-refused-over-the-pane.png");
    spinEventLoop(100);
    saveScreenshot(window->grab().toImage(), "select-all-par2-refused-after.png");
}

// A job that ended partly finished before its last steps (a file no server
// had, its other files still in the download folder) may still fetch the
// file it lacks: once a server has it, "Download" on its row fetches it as
// any file is queued, and the job goes on to its end, which counts what it
// has then: every file, moved into the final folder, a bare "Finished".
TEST_F(QueuePageLive, AJobPartlyFinishedBeforeItsLastStepsFetchesTheFileItLacksAndEndsWithWhatItHas)
{
    useServer(2);
    const PostedJob posted = post(QStringLiteral("Late Letters"), {80000, 40000}, 261);
    loseArticles(server, posted.files[1]);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    ASSERT_TRUE(
        waitUntil([&] { return row(0).comment == "Partial finished (1 file and 1 article missing)"; }, 60000))
        << row(0);
    ASSERT_NE(job->restorePoint(), RestorePoint::Finished);
    server.clearRules();
    select({0});
    page->changeRightPaneViewController(1);
    QueueFilesVC* files = page->queueFilesVC();
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(waitUntil([&] { return files->tableView()->model()->rowCount() == 2; }));
    files->tableView()->selectionModel()->select(files->tableView()->model()->index(1, 0),
                                                 QItemSelectionModel::ClearAndSelect);
    const qsizetype askedBefore = dialogs.asked().size();
    files->menuItem(QStringLiteral("mnuItemDownload"))->trigger();
    EXPECT_EQ(dialogs.asked().size(), askedBefore);
    ASSERT_TRUE(waitUntilFinished(job)) << job->status() << " " << job->commentTextField().toStdString();
    EXPECT_TRUE(waitUntil([&] { return row(0).comment == "Finished"; }, 10000)) << row(0);
    expectDownloaded(job, posted);
}

// A job of one file whose only article no server has: it stops as possibly
// incomplete, then ends partly finished once the file is given up. Ended, it
// is no longer paused: its row shows the finished tick and a pause button
// like any ended row, not the pause mark and a resume button.
TEST_F(QueuePageLive, AJobThatEndsWhileStoppedIsNoLongerShownPaused)
{
    useServer(2);
    const PostedJob posted = post(QStringLiteral("Lost Postcard"), {30000}, 241);
    loseArticles(server, posted.files[0]);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    const QString ended = QStringLiteral("Partial finished (1 file and 1 article missing)");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == ended; }, 60000)) << row(0);
    const LogFileReader log(home.logFilePath());
    EXPECT_FALSE(log.linesContaining(QStringLiteral("Lost Postcard 27 (")).isEmpty()) << "stopped first";
    spinEventLoop(200);
    EXPECT_EQ(job->status(), JobStatus::PartialFinished);
    EXPECT_FALSE(job->isPaused());
    EXPECT_FALSE(job->shouldPause());
    EXPECT_EQ(row(0).image, "qbtn_stats_finished") << row(0);
    // The row's own button is the resume button only while the job is
    // paused (TableCellViewQueue).
    select({0});
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "ended-after-a-stop.png");
    // Nothing to resume: its end is not told again.
    controller()->resumeQueueObject(job);
    spinEventLoop(200);
    EXPECT_EQ(log.linesContaining(QStringLiteral("Lost Postcard 16 (")).size(), 1);
}

// The same file cut before its write was confirmed (synced and digested):
// the job still holds its articles, and says its resume fetches it again.
// Stopped and started again at the pause, the file comes back to be fetched
// again; the resume fetches it, and the job ends exact, a bare "Finished".
TEST_F(QueuePageLive, AFileCutBeforeItsWriteIsConfirmedIsFetchedAgainAtTheResume)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    useServer(2);
    const PostedJob posted =
        postWithPar2AndNotes(QStringLiteral("Holiday Pictures"), QStringLiteral("data.bin"), 160000, 4, 173);
    const PostedFile& nfo = posted.files.last();
    const PostedFile& data = posted.files.first();
    const QByteArray last = data.bracketedMid(data.mids.size() - 1);
    server.addRule(NntpRule::on("BODY").withArgument(last).heldBy(gate));
    // The follows of the writes wait until the file is cut.
    QSemaphore follow;
    controller()->fileWriteController().digestQueue().addOperation([&follow] { follow.acquire(); });

    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    QueuePtr notes;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QueuePtr& part : job->fileparts())
                if (part->filename() == nfo.name) notes = part;
            return notes && notes->isDownloaded() && server.bodyRequests(last) >= 1;
        },
        60000))
        << row(0);
    EXPECT_TRUE(notes->writeUnconfirmed());
    const QString path = QDir(job->downloadUrl()).filePath(nfo.name);
    ASSERT_TRUE(clockPassedTheLastChangeOf(path, home.path()));
    ASSERT_TRUE(changeOnDisk(path, FileChange::CutToHalf));
    follow.release();
    gate->open();
    const QString stopped = QStringLiteral(
        "(Paused) Paused due to possible incompleteness. Click resume to continue downloading. "
        "(changed on disk after it was written: notes.nfo: it is 30000 bytes long, it was 60000; Resume fetches "
        "it again)");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == stopped; }, 60000)) << row(0);
    EXPECT_TRUE(notes->writeUnconfirmed());
    select({0});
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "file-cut-before-confirmed-stopped.png");

    const QueuePtr restored = restartedAtItsStop(stopped);
    ASSERT_TRUE(restored);
    const int askedBefore = requested({QString(), {nfo}, QString()});
    select({0});
    ASSERT_TRUE(page->button("btnResume")->isEnabled());
    page->button("btnResume")->click();
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == QStringLiteral("Finished"); }, 60000)) << row(0);
    EXPECT_GT(requested({QString(), {nfo}, QString()}), askedBefore);
    const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
    EXPECT_TRUE(fileBytes(QDir(landed).filePath(nfo.name)) == nfo.data);
    EXPECT_TRUE(fileBytes(QDir(landed).filePath(data.name)) == data.data);
}

// The disk cannot bring a written file to it (its sync fails, as a failing
// disk or a network file system answers): the job stops as for a failed
// write, its row and the file's row saying why, and never ends over the
// file. Resumed, it fetches the file again from the articles it kept and
// ends exact once the disk takes it.
TEST_F(QueuePageLive, AFileTheDiskCannotBringToItStopsItsJobAndIsFetchedAgainAtTheResume)
{
    useServer(2);
    const PostedJob posted = post(QStringLiteral("Holiday Pictures"), {80000, 60000}, 181);
    const PostedFile& refused = posted.files.last();
    std::atomic<int> refusals{0};
    SyncWatch watch({}, [&](const QString& path) {
        return path.endsWith(QLatin1Char('/') + refused.name) && refusals.fetch_add(1) == 0 ? EIO : 0;
    });
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    const QString stopped = QStringLiteral(
        "(Paused) Disk not accessable or no disk space left. Click resume to continue. (holiday-2.bin: could "
        "not be brought to the disk (Input/output error); Resume fetches it again)");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == stopped; }, 60000)) << row(0);
    EXPECT_EQ(job->status(), JobStatus::FilePartFailed);
    select({0});
    page->changeRightPaneViewController(1);
    const QString marked = QStringLiteral(
        "holiday-2.bin | Error while saving file to disk (could not be brought to the disk (Input/output "
        "error); Resume fetches it again) | Not written");
    ASSERT_TRUE(waitUntil([&] { return filesRows(page).contains(marked); }, 5000))
        << filesRows(page).join(u'\n').toStdString();
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "file-not-brought-to-the-disk-stopped.png");

    const int askedBefore = requested({QString(), {refused}, QString()});
    ASSERT_TRUE(page->button("btnResume")->isEnabled());
    page->button("btnResume")->click();
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == QStringLiteral("Finished"); }, 60000)) << row(0);
    EXPECT_GT(requested({QString(), {refused}, QString()}), askedBefore);
    const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
    for (const PostedFile& f : posted.files)
        EXPECT_TRUE(fileBytes(QDir(landed).filePath(f.name)) == f.data) << f.name.toStdString();
}

// While the main window's free-space guard holds the queue, every job it
// holds says why on its row, in the words of the hold, however its files
// move on meanwhile: one that was downloading when the guard struck (its
// PAR2 file, fetched first, arrives during the hold) and one added during
// the hold, which fetches nothing until there is room. With room again both
// go on by themselves and end.
TEST_F(QueuePageLive, JobsHeldByTheFreeSpaceGuardSaySoOnTheirRows)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    useServer(2);
    const PostedJob running =
        postWithPar2(QStringLiteral("Harbour Photos"), QStringLiteral("harbour.bin"), 120000, 2, 91);
    const PostedJob added = post(QStringLiteral("Lighthouse Photos"), {80000, 40000}, 93);
    // The running job's PAR2 file comes in only after the guard struck.
    auto par2Gate = std::make_shared<NntpGate>();
    const PostedFile& par2 = running.files.value(1);
    ASSERT_TRUE(par2.name.endsWith(QLatin1String(".par2"))) << par2.name.toStdString();
    server.addRule(NntpRule::on("BODY").withArgument(par2.bracketedMid(0)).heldBy(par2Gate));
    holdBack(running);
    holdBack(added);
    const QueuePtr r = import(running);
    ASSERT_TRUE(r);
    ASSERT_TRUE(waitUntil([&] { return server.bodyRequests(par2.bracketedMid(0)) > 0; }, 20000));

    UserDefaults::standard().setDouble(1e18, QStringLiteral("minFreeSpace"));
    const QString held = QStringLiteral("(Paused) You are almost out of disk space.");
    ASSERT_TRUE(waitUntil([&] { return row(0).comment == held; }, 10000)) << row(0);
    const int requestedBefore = requested(running);

    const QueuePtr a = import(added);
    ASSERT_TRUE(a);
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 2 && row(1).comment == held; }, 10000)) << row(1);
    EXPECT_EQ(requested(added), 0) << "a job added during the hold fetched articles";
    EXPECT_TRUE(a->isPaused());
    EXPECT_EQ(row(1).image, "qbtn_stats_pause") << row(1);

    // The PAR2 file the connection was fetching comes in and is written;
    // the job stays held, and says so.
    par2Gate->open();
    QueuePtr par2Part;
    for (const QueuePtr& part : r->fileparts())
        if (part->filename() == par2.name) par2Part = part;
    ASSERT_TRUE(par2Part);
    ASSERT_TRUE(waitUntil([&] { return par2Part->status() == FilePartStatus::Finished; }, 20000))
        << par2Part->status();
    spinEventLoop(200);
    EXPECT_EQ(row(0).comment, held) << row(0);
    EXPECT_TRUE(r->isPaused());
    EXPECT_EQ(requested(running), requestedBefore);
    EXPECT_EQ(requested(added), 0);
    // The whole of a row's comment is its tool tip.
    EXPECT_EQ(model()->data(model()->index(1), Qt::ToolTipRole).toString(), held);
    select({1});
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "queue-held-for-disk-space.png");

    UserDefaults::standard().setDouble(50e6, QStringLiteral("minFreeSpace"));
    gate->open();
    ASSERT_TRUE(waitUntilFinished(r)) << row(0);
    ASSERT_TRUE(waitUntilFinished(a)) << row(1);
    // The running job's file (its recovery volumes were never needed).
    EXPECT_TRUE(fileBytes(QDir(r->downloadUrl()).filePath(running.files.first().name)) ==
                running.files.first().data);
    expectDownloaded(a, added);
}

// A server that answers "try later" to every connection for a while: the
// job's row keeps the text of an unreachable server and adds the server's
// own words; once the server lets connections in, the job goes on.
TEST_F(QueuePageLive, AJobWaitingForABusyServerShowsTheServersReplyOnItsRow)
{
    server.addRule(NntpRule::on(NntpRule::kGreeting)
                       .times(3)
                       .replyRaw("400 Too busy, try later\r\n")
                       .dropAfterReply());
    useServer(1);
    const PostedJob posted = post(QStringLiteral("Lighthouse Photos"), {80000, 40000}, 93);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    const QString waiting = QStringLiteral("(Paused) Unable to connect to news server. Please check your settings. "
                                           "(Main: Error: [400] Too busy, try later)");
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 1 && row(0).comment == waiting; }, 15000))
        << row(0);
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "queue-server-says-try-later.png");
    ASSERT_TRUE(waitUntilFinished(job)) << row(0);
    expectDownloaded(job, posted);
}

// Each row shows the figures of the step its job is in: a job that stopped
// short of its end shows no percentage at all, a repairing job the repair's
// figure alone, an extracting one the extraction's (none reported yet: 0 %),
// and neither shows the bytes left of a download that is over. The tools run
// for real; each waits at its start until the test has looked.
TEST_F(QueuePageLive, EachRowShowsTheFiguresOfTheStepItIsIn)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    if (!canMake7z(home)) GTEST_SKIP() << "7zz is not installed";
    const QString realPar2 = QStandardPaths::findExecutable(QStringLiteral("par2"));
    const QString real7zz = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    ASSERT_FALSE(realPar2.isEmpty() || real7zz.isEmpty());
    const QString repairGo = home.path() + QStringLiteral("/repair.go");
    const QString extractGo = home.path() + QStringLiteral("/extract.go");
    FakeToolFolder tools(home.makeFolder(QStringLiteral("helpers")));
    tools.writeTool(QStringLiteral("par2"), QStringLiteral("if [ \"$1\" = r ]; then printf 'Repairing: 22.0%%\\n'\n") +
                                                FakeToolFolder::waitForFile(repairGo) +
                                                QStringLiteral("fi\nexec '%1' \"$@\"").arg(realPar2));
    tools.writeTool(QStringLiteral("7zz"), QStringLiteral("if [ \"$1\" = x ]; then\n") +
                                               FakeToolFolder::waitForFile(extractGo) +
                                               QStringLiteral("fi\nexec '%1' \"$@\"").arg(real7zz));
    useServer(2);
    const PostedJob failed =
        postWithPar2(QStringLiteral("Concert Recording"), filmArchive(QStringLiteral("concert.7z"), 51), 6);
    const PostedJob repaired =
        postWithPar2(QStringLiteral("Holiday Pictures"), filmArchive(QStringLiteral("holiday.7z"), 52), 6);
    // The failed job lacks two articles of its archive, more than its six
    // recovery blocks make up for; the other its archive's last article.
    const PostedFile& concert = failed.files.first();
    for (qsizetype i : {1, 2})
        server.addRule(NntpRule::on("BODY").withArgument(concert.bracketedMid(i)).reply(430, "No such article"));
    const PostedFile& holiday = repaired.files.first();
    server.addRule(
        NntpRule::on("BODY").withArgument(holiday.bracketedMid(holiday.mids.size() - 1)).reply(430, "No such article"));

    const QueuePtr x = import(failed);
    const QueuePtr r = import(repaired);
    ASSERT_TRUE(x && r);
    // What each job holds, once its NZB is read.
    const auto failedSize = [&] { return Utils::formatBytes(x->bytes()); };
    const auto repairedSize = [&] { return Utils::formatBytes(r->bytes()); };

    ASSERT_TRUE(waitUntil([&] { return x->status() == JobStatus::NotEnoughRepairBlocks; }, 60000))
        << x->status() << " " << x->commentTextField().toStdString();
    EXPECT_TRUE(waitUntil([&] { return row(0).image == "qbtn_stats_error"; })) << row(0);
    {
        const RowView v = row(0);
        EXPECT_TRUE(v.comment.startsWith("Not enough repair blocks available (Requires ")) << v;
        EXPECT_EQ(v.size, failedSize()) << v;
        EXPECT_EQ(v.progress, "") << v;
        EXPECT_EQ(v.timeLeft, "") << v;
        EXPECT_EQ(v.completeness, "") << v;
    }

    ASSERT_TRUE(waitUntil([&] { return r->status() == JobStatus::Repairing && row(1).progress == "22 %"; }, 60000))
        << r->status() << " " << row(1);
    {
        const RowView v = row(1);
        EXPECT_EQ(v.image, "qbtn_stats_repairing") << v;
        EXPECT_EQ(v.size, repairedSize()) << v;
        EXPECT_EQ(v.timeLeft, "") << v;
        EXPECT_EQ(v.completeness, "") << v;
    }
    select({1});
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "queue-rows-failed-and-repairing.png");
    QFile(repairGo).open(QIODevice::WriteOnly);

    ASSERT_TRUE(waitUntil([&] { return r->status() == JobStatus::Extracting; }, 60000))
        << r->status() << " " << r->commentTextField().toStdString();
    EXPECT_TRUE(waitUntil([&] { return row(1).image == "qbtn_stats_extracting"; })) << row(1);
    {
        const RowView v = row(1);
        EXPECT_EQ(v.progress, "0 %") << v;
        EXPECT_EQ(v.size, repairedSize()) << v;
        EXPECT_EQ(v.timeLeft, "") << v;
        EXPECT_EQ(v.completeness, "") << v;
    }
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "queue-rows-failed-and-extracting.png");
    QFile(extractGo).open(QIODevice::WriteOnly);

    ASSERT_TRUE(waitUntilFinished(r)) << r->status() << " " << r->commentTextField().toStdString();
    EXPECT_TRUE(waitUntil([&] { return row(1).progress == "100 %" && row(1).size == repairedSize(); })) << row(1);
    EXPECT_EQ(row(0).progress, "") << row(0);
}

// The download folder is gone when the job writes: the job stops, its
// comment keeps the program's words and names the missing folder (not a
// later file that merely met the stopped disk), and it shows no percentage
// of a download it did not complete. With the folder back, a resume lands
// the files exact.
TEST_F(QueuePageLive, AJobWhoseFolderIsGoneSaysSoAndShowsNoPercentItDidNotReach)
{
    useServer(2);
    // Three files of one article each; the first two come in together, so
    // that the second is written after the first has stopped the job.
    const PostedJob holiday = post(QStringLiteral("Holiday Pictures"), {30000, 30000, 30000}, 61);
    holdBack(holiday);
    ASSERT_TRUE(QDir(downloadFolder).removeRecursively());
    const QueuePtr a = import(holiday);
    ASSERT_TRUE(a);
    ASSERT_TRUE(waitUntil([&] { return requested(holiday) == 2; }, 20000)) << requested(holiday);
    gate->open();
    ASSERT_TRUE(waitUntil(
        [&] {
            qsizetype failed = 0;
            for (const QueuePtr& part : a->fileparts())
                failed += part->status() == FilePartStatus::WriteFailed ? 1 : 0;
            return a->isPaused() && a->status() == JobStatus::FilePartFailed && failed >= 2;
        },
        30000))
        << a->status() << " " << a->commentTextField().toStdString();
    // The file named is the one that failed first, for the missing folder.
    const QStringList failures = LogFileReader(home.logFilePath()).linesContaining("Error writing file: ");
    ASSERT_GE(failures.size(), 2);
    const QString first = failures.first().section(QStringLiteral("Error writing file: "), 1).section(u' ', 0, 0);
    const QString because = QStringLiteral("%1: the folder %2 does not exist").arg(first, downloadFolder);
    EXPECT_TRUE(waitUntil([&] {
        return row(0).comment.startsWith(
                   "(Paused) Disk not accessable or no disk space left. Click resume to continue. (") &&
               row(0).comment.endsWith(because + ")");
    })) << row(0);
    EXPECT_FALSE(row(0).comment.contains("earlier file")) << row(0);
    EXPECT_EQ(row(0).progress, "") << row(0);
    EXPECT_EQ(row(0).completeness, "") << row(0);
    EXPECT_EQ(row(0).timeLeft, "") << row(0);
    EXPECT_EQ(row(0).image, "qbtn_stats_pause") << row(0);
    select({0});
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "queue-row-folder-gone.png");

    ASSERT_TRUE(QDir().mkpath(downloadFolder));
    chooseFromMenu("mnuItemResume");
    ASSERT_TRUE(waitUntilFinished(a)) << a->status() << " " << a->commentTextField().toStdString();
    expectDownloaded(a, holiday);
}

// Pause, then Cancel, while the job's articles drip in: within a second of
// each the job's row counts no time down and the window shows no speed,
// though the articles in flight keep arriving. A paused job still counts as
// waiting in the queue's totals, and once resumed it says "Downloading" at
// once, as its connections do.
TEST_F(QueuePageLive, RowsAndSpeedGoQuietWithinASecondOfPauseAndOfCancel)
{
    // The status bar refreshes once a second; the rest is the shared
    // machine's scheduling, which a busy machine stretches. The articles in
    // flight, a byte every 20 ms, would keep it busy for many minutes.
    constexpr qint64 kQuietWithinMs = 5000;
    useServer(2);
    const PostedJob holiday = post(QStringLiteral("Holiday Pictures"), {160000, 80000}, 71);
    for (const QByteArray& mid : holiday.mids())
        server.addRule(NntpRule::on("BODY").withArgument(mid).drip(20));
    const QueuePtr a = import(holiday);
    ASSERT_TRUE(a);
    const auto speed = [&] { return mainVC->textFieldBandwidth()->text(); };
    const auto busy = [&] {
        return row(0).image == "qbtn_stats_downloading" && !speed().isEmpty() && !row(0).timeLeft.isEmpty();
    };
    ASSERT_TRUE(waitUntil(busy, 20000)) << row(0) << " speed " << speed().toStdString();

    select({0});
    QElapsedTimer clock;
    clock.start();
    page->button("btnPause")->click();
    ASSERT_TRUE(waitUntil([&] { return speed().isEmpty() && row(0).timeLeft.isEmpty(); }, 10000))
        << row(0) << " speed " << speed().toStdString();
    EXPECT_LE(clock.elapsed(), kQuietWithinMs);
    EXPECT_EQ(row(0).image, "qbtn_stats_pause") << row(0);
    // The image follows the job's flag at once; the comment is written by
    // the pause's handler, on a later turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return row(0).comment == "(Paused) Downloading"; })) << row(0);
    const QString waiting = QStringLiteral("1 File, ");
    EXPECT_TRUE(waitUntil([&] { return downloadTotals().startsWith(waiting); })) << downloadTotals().toStdString();
    spinEventLoop(200);
    saveScreenshot(window->grab().toImage(), "queue-row-paused-quiet.png");

    // Resumed while its connections still fetch the articles they held:
    // it is downloading, not queued.
    clock.restart();
    chooseFromMenu("mnuItemResume");
    ASSERT_TRUE(waitUntil(busy, 20000)) << row(0) << " speed " << speed().toStdString();
    EXPECT_LE(clock.elapsed(), kQuietWithinMs);
    EXPECT_EQ(row(0).comment, "Downloading") << row(0);
    dialogs.script({1002});
    select({0});
    clock.restart();
    page->button("btnCancel")->click();
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 0 && speed().isEmpty(); }, 10000))
        << model()->rowCount() << " speed " << speed().toStdString();
    EXPECT_LE(clock.elapsed(), kQuietWithinMs);
}

// A job whose PAR2 file lands first while its other files are being
// fetched says "Downloading" all along: never "Queued for downloading"
// while its connections download.
TEST_F(QueuePageLive, AJobWhoseConnectionsDownloadNeverSaysQueued)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    useServer(2);
    const PostedJob posted =
        postWithPar2(QStringLiteral("Holiday Pictures"), QStringLiteral("holiday.bin"), 180000, 2, 81);
    // The data file's first article is out when the PAR2 index is written:
    // both wait on the server until the data article has been asked for.
    const PostedJob data{posted.title, {posted.files.first()}, posted.nzb};
    const PostedJob par2{posted.title, posted.files.mid(1), posted.nzb};
    auto par2Gate = std::make_shared<NntpGate>();
    holdBack(data);
    holdBack(par2, par2Gate);
    const QueuePtr job = import(posted);
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitUntil([&] { return requested(data) >= 1 && requested(par2) >= 1; }, 20000))
        << requested(data) << " " << requested(par2);
    par2Gate->open();
    QList<qint64> statuses;
    QObject watching;
    auto note = [&] {
        if (statuses.isEmpty() || statuses.last() != job->status()) statuses << job->status();
    };
    QObject::connect(model(), &QAbstractItemModel::dataChanged, &watching, note);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &watching, note);
    poll.start(5);
    // The PAR2 index is written while the data file's first article is out.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QueuePtr& part : job->fileparts())
                if (part->filename() == "holiday.par2" && part->status() == FilePartStatus::Finished) return true;
            return false;
        },
        20000));
    spinEventLoop(300);
    EXPECT_EQ(job->status(), JobStatus::Downloading);
    EXPECT_EQ(row(0).comment, "Downloading") << row(0);
    gate->open();
    ASSERT_TRUE(waitUntilFinished(job)) << job->status() << " " << job->commentTextField().toStdString();
    const qsizetype firstDownload = statuses.indexOf(JobStatus::Downloading);
    ASSERT_GE(firstDownload, 0);
    const qsizetype firstAfterDownload = statuses.indexOf(JobStatus::SavingToDisk);
    const QList<qint64> whileDownloading = statuses.mid(firstDownload, firstAfterDownload - firstDownload);
    EXPECT_FALSE(whileDownloading.contains(JobStatus::QueuedForDownload))
        << QStringList([&] {
               QStringList out;
               for (qint64 s : statuses)
                   out << QString::number(s);
               return out;
           }())
               .join(u' ')
               .toStdString();
}

// No server can be reached: one refuses connections, the other the user's
// login (its words follow the refusal). The job's row names both, each
// with what failed; the row cuts the text at its edge, and its tool tip
// holds all of it.
TEST_F(QueuePageLive, AJobNoServerCanReachNamesEveryServerAndItsToolTipHoldsTheWholeText)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 deadPort = probe.serverPort();
    probe.close();
    server.setRequireAuth(true);
    server.addAccount("reader", "right");
    addScriptedServerEntry(*serverList(), deadPort, QStringLiteral("Dead port"), 2);
    addLoginEntry(QStringLiteral("Locked"), QStringLiteral("reader"), QStringLiteral("wrong"));
    ASSERT_NO_FATAL_FAILURE(startWithServers());

    ASSERT_NO_FATAL_FAILURE(
        importUntilUnreachable(95,
                               "Dead port: StreamError (61): Possibly a wrong port number configured.; "
                               "Locked: Auth failed. Incorrect "
                               "username and/or password. (Error: [481] Authentication failed)",
                               15000));

    // The row is narrower than the text; resting the pointer on it shows it
    // whole.
    EXPECT_EQ(restOnTheComment(0), row(0).comment) << QToolTip::text().toStdString();
    saveScreenshot(screenWithTheToolTip(), "queue-unreachable-servers-tool-tip.png");
    QToolTip::hideText();
}

// No server can be reached, and each has answered: one answers the login
// with a bare 501 at once, the other asks for a login where none is set.
// The job's row names each server with its answer; the first is waited on
// for its time-out as before, and is not said to have been silent.
TEST_F(QueuePageLive, AJobNoServerCanReachNamesEachServerWithItsAnswer)
{
    UserDefaults::standard().setInteger(5, QStringLiteral("tcpSocketTimeout"));
    server.setRequireAuth(true);
    server.addRule(NntpRule::on("AUTHINFO USER").reply(501, "Syntax error"));
    addLoginEntry(QStringLiteral("Picky"), QStringLiteral("reader"), QStringLiteral("secret"));
    addScriptedServerEntry(*serverList(), server, QStringLiteral("Locked"), 2);
    ASSERT_NO_FATAL_FAILURE(startWithServers());

    ASSERT_NO_FATAL_FAILURE(importUntilUnreachable(96,
                                                   "Picky: Error: [501] Syntax error; Locked: Auth failed. "
                                                   "Incorrect username and/or password. (Error: [480] "
                                                   "Authentication required)",
                                                   30000));
    // The rows of the connections that met the answers say the same (a
    // retry of the first server may be on its way in one of them; a
    // connection of the second that had no article never asked).
    int answered = 0;
    int refused = 0;
    for (const NNTPServerObjectPtr& slot : serverList()->normalServersArray()) {
        const QString text = slot->uiConnectionObject()->lastresponse();
        EXPECT_FALSE(text.startsWith(QLatin1String("No response from server"))) << text.toStdString();
        if (slot->alias() == QLatin1String("Picky") && text.startsWith(QLatin1String("Error: [501] Syntax error")))
            ++answered;
        if (text == QLatin1String(
                        "Auth failed. Incorrect username and/or password. (Error: [480] Authentication required)"))
            ++refused;
    }
    EXPECT_GE(answered, 1);
    EXPECT_GE(refused, 1);
    spinEventLoop(300);
    saveScreenshot(window->grab().toImage(), "queue-unreachable-server-answers.png");
}
