// The tool-thread frame and the PAR2 repair worker against scripted par2
// tools: arguments, progress, the result table, the log block, disk errors,
// cancellation and the one report per run.
#include "core/Logger.h"
#include "platform/NotificationHub.h"
#include "postprocess/FileRepair.h"
#include "queue/model/Queue.h"
#include "queue/model/RepairObject.h"

#include "support/EventLoop.h"
#include "support/FakeToolFolder.h"
#include "support/LogFileReader.h"
#include "support/RecordingFileRepairExtractController.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

namespace {

// Creates or truncates the file at path and writes data. An ASSERT inside a void helper returns
// only from this helper, so the calling test records the failure and keeps running.
void touch(const QString& path, const QByteArray& data = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Every test gets a fresh temporary home, a helpers folder for scripted tools, a recording runner,
// and a job whose recovery set has set.par2 as its index part and names a.bin and b.bin.
struct RepairFixture : ::testing::Test
{
    TempHome home;
    // This member is declared after home because its folder is made inside home, and members are
    // built in declaration order.
    FakeToolFolder tools{home.makeFolder("helpers")};
    RecordingFileRepairExtractController runner;
    QString folder;
    QueuePtr job;
    QueuePtr indexPart;

    // Only set.par2 is put on disk here. a.bin and b.bin are named by the set but stay absent
    // unless a test writes them.
    void SetUp() override
    {
        folder = home.downloadsPath() + "/Job";
        QDir().mkpath(folder);
        job = Queue::create();
        job->setTitle("The Job");
        job->setDownloadUrl(folder);
        indexPart = Queue::create();
        indexPart->setIsFilepart(true);
        indexPart->setQueue(job);
        indexPart->setFilename("set.par2");
        job->appendFilepart(indexPart);
        // The set's filepart is the index part, and its children are the names the set already
        // covers. The worker leaves those names out of the par2 arguments.
        RepairObjectPtr set = RepairObject::create();
        set->setFilepart(indexPart);
        for (const char* name : {"a.bin", "b.bin"}) {
            RepairObjectPtr child = RepairObject::create();
            child->setFilename(name);
            set->appendChild(child);
        }
        job->setRepairObject(set);
        // The index file must exist on disk. Tests that need a run without it clear the set's
        // filepart instead.
        touch(folder + "/set.par2");
    }

    // Controller and queue are both set before start(), so the run has a runner to report to and a
    // job to read.
    std::shared_ptr<FileRepair> start()
    {
        std::shared_ptr<FileRepair> w = FileRepair::create();
        w->setFileRepairExtractController(&runner);
        w->setQueue(job);
        w->start();
        return w;
    }

    // Runs a worker whose par2 prints `output` and waits for its report.
    std::shared_ptr<FileRepair> runWithOutput(const QByteArray& output)
    {
        // Each call rewrites the scripted par2, so a loop can give every row its own output
        // against the same fixture.
        tools.writePrintingTool("par2", output);
        std::shared_ptr<FileRepair> w = start();
        EXPECT_TRUE(runner.waitForReports(1));
        // Spinning the loop after the first report lets any late queued call arrive, so a second
        // report or a later comment would show up in the checks.
        spinEventLoop(30);
        return w;
    }
};

} // namespace

TEST_F(RepairFixture, Par2GetsTheIndexAndTheFolderFilesTheSetDoesNotName)
{
    // a.bin is a name the set covers, so it must not be passed. The hidden file and the sub folder
    // are left out too, and the other files follow the index in name order.
    touch(folder + "/a.bin");
    touch(folder + "/zzz-renamed");
    touch(folder + "/obfuscated.par2");
    touch(folder + "/.donotremove.Binorama.db");
    QDir().mkpath(folder + "/sub");
    runWithOutput("All files are correct, repair is not required.\n");
    EXPECT_EQ(tools.recordedArguments("par2"),
              (QStringList{"r", folder + "/set.par2", folder + "/obfuscated.par2", folder + "/zzz-renamed"}));
    // The environment is the program's own.
    EXPECT_TRUE(tools.recordedEnvironment("par2").contains("HOME=" + home.path()));
    ASSERT_EQ(runner.reports.size(), 1);
    EXPECT_TRUE(runner.reports[0].result);
    // The first comment names the set by its index file without the .par2 suffix.
    EXPECT_EQ(runner.comments.value(0), "Repairing: set");
    // Every call into the runner is expected on the main thread.
    EXPECT_EQ(runner.offMainThreadCalls, 0);
}

TEST_F(RepairFixture, ResultTableRowsInOrder)
{
    struct Case
    {
        QByteArray output;
        bool result;
        qint64 blocks;
        QString comment; // empty: the first comment stays the last
        bool disk;
    };
    // In the first row, the 12 in "You need 12 more recovery blocks" becomes requiredBlocks while
    // the comment stays the first one. The all-capitals row still counts as not required. Only the
    // four disk-error rows pause the job.
    const QList<Case> cases = {
        {"Repair is not possible.\nYou need 12 more recovery blocks to be able to repair.\n", false, 12,
         "Repairing: set", false},
        {"Main packet not found.\n", false, 0, "Unable to repair. Main packet not found.", false},
        {"Could not read 4096 bytes from /x/a.bin at offset 0\n", false, 0, "Could not read bytes.", true},
        {"Could not write 4096 bytes to /x/a.bin at offset 4096: No space left on device\n", false, 0,
         "Could not write bytes.", true},
        {"Cannot delete /x/a.bin.1\n", false, 0, "Cannot delete.", true},
        {"Could not create /x/b.bin: Read-only file system\n", false, 0, "Write error.", true},
        {"Repair is possible.\nRepairing: 100.0%\nRepair complete.\n", true, 0, "Repair complete.", false},
        {"ALL FILES ARE CORRECT, REPAIR IS NOT REQUIRED.\n", true, 0, "Repair not required.", false},
        {"Repair is possible.\nSomething went wrong\n", false, 0, "Repair is possible.", false},
        {"No details available for recoverable file number 3.\n", false, 0,
         "No details available for recoverable file. Repair is not possible.", false},
        {"Repair is not possible.\n", false, 0, "Repair not possible.", false},
        {"failed to set the main par file\n", false, 0, "Repairing: set", false},
    };
    // The runner and job are shared by every row, and a disk row leaves the job paused and not
    // ready. So reports, comments and both flags are reset first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        runner.reports.clear();
        runner.comments.clear();
        job->setDiskNotReady(false);
        job->setIsPaused(false);
        std::shared_ptr<FileRepair> w = runWithOutput(c.output);
        ASSERT_EQ(runner.reports.size(), 1);
        EXPECT_EQ(runner.reports[0].result, c.result);
        EXPECT_EQ(runner.reports[0].requiredBlocks, c.blocks);
        // Only a repair par2 made tells the runner files were mended.
        EXPECT_EQ(runner.reports[0].filesRepaired, c.comment == "Repair complete.");
        EXPECT_EQ(runner.lastComment(), c.comment);
        // The disk flag and the pause are expected to move together, both true only for read,
        // write, delete and create errors.
        EXPECT_EQ(job->diskNotReady(), c.disk);
        EXPECT_EQ(job->isPaused(), c.disk);
    }
}

TEST_F(RepairFixture, ProgressFromTheChunksAsTheyCome)
{
    EXPECT_EQ(FileRepair::repairPercentage("Repairing: 45.3%"), 45);
    // When one chunk holds several carriage-return-separated lines, the first Repairing figure, 7,
    // is expected rather than the later 8. The Constructing figure is never read.
    EXPECT_EQ(FileRepair::repairPercentage("Constructing: 10%\rRepairing: 7.0%\rRepairing: 8.0%"), 7);
    EXPECT_EQ(FileRepair::repairPercentage("Verifying source files:"), std::nullopt);

    // The tool goes on past its first figure once the test has seen it.
    const QString seenIt = home.path() + "/seen-45";
    // The script blocks on seenIt after its first figure, so the test can read 45 before any later
    // line could move it. The final sleep keeps the process alive after its last line.
    tools.writeTool("par2", FakeToolFolder::printChunks({"Repairing: 45.3%\r"}, 0) +
                                FakeToolFolder::waitForFile(seenIt) +
                                FakeToolFolder::printChunks(
                                    {"<gap>", "Verifying repaired files:\n", "Repair complete.\n"}, 300) +
                                "/bin/sleep 0.3\n");
    std::shared_ptr<FileRepair> w = start();
    // The wait also ends on a report, so a run that fails early does not sit out the whole
    // timeout.
    ASSERT_TRUE(waitUntil([&] { return job->percentRepaired() == 45 || !runner.reports.isEmpty(); }, 60000));
    EXPECT_EQ(job->percentRepaired(), 45);
    touch(seenIt);
    ASSERT_TRUE(waitUntil([&] { return !runner.reports.isEmpty(); }, 60000));
    spinEventLoop(50);
    // Progress reaches 100 after "Repair complete." even though the tool printed no 100% figure in
    // between.
    EXPECT_EQ(job->percentRepaired(), 100);
    EXPECT_TRUE(runner.comments.contains("Repairing..."));
    EXPECT_TRUE(runner.comments.contains("Repairing: Verifying repaired files"));
    EXPECT_EQ(runner.lastComment(), "Repair complete.");
    EXPECT_TRUE(runner.reports[0].result);
}

// A progress chunk handled on the main thread after the tool's end was
// judged (the main thread busy meanwhile) changes no result: the log and
// the result say "Repair complete.", not the "Repairing..." of the chunk.
TEST_F(RepairFixture, AProgressChunkHandledAfterTheResultLeavesTheResult)
{
    tools.writePrintingTool("par2", "Repairing: 100.0%\rRepair complete.\n");
    std::shared_ptr<FileRepair> w = start();
    // The main thread handles nothing until the worker has judged the run.
    QElapsedTimer clock;
    clock.start();
    // This loop sleeps instead of spinning the event loop, so queued main-thread work such as the
    // progress chunk stays unhandled until the worker has set its result string.
    while (w->resultString() != "Repair complete." && clock.elapsed() < 60000)
        QThread::msleep(5);
    ASSERT_EQ(w->resultString().toStdString(), "Repair complete.");
    ASSERT_TRUE(runner.waitForReports(1));
    spinEventLoop(30);
    EXPECT_EQ(w->resultString().toStdString(), "Repair complete.");
    EXPECT_EQ(runner.lastComment(), "Repair complete.");
    Logger::shared()->flush();
    // Exactly one Result line is expected, so the late chunk adds no second log block.
    EXPECT_EQ(LogFileReader(home.logFilePath()).linesWithMessage(" * Result\t\t: Repair complete.").size(), 1);
}

TEST_F(RepairFixture, LogBlockNamesTheBlocksStillNeeded)
{
    runWithOutput("You need 12 more recovery blocks to be able to repair.\n");
    Logger::shared()->flush();
    const QStringList lines = LogFileReader(home.logFilePath()).lines();
    const QStringList wanted = {"Repair result :: The Job", " * PAR2file\t: set.par2",
                                " * Result\t\t: Requires 12 more blocks."};
    // at holds where the last wanted line was found, and each search starts after it. The three
    // lines must therefore appear in this order, though other lines may lie between them.
    qsizetype at = -1;
    for (const QString& w : wanted) {
        qsizetype found = -1;
        for (qsizetype i = at + 1; i < lines.size(); ++i) {
            if (lines[i].endsWith(w)) {
                found = i;
                break;
            }
        }
        ASSERT_GE(found, 0) << w.toStdString() << "\n" << lines.join("\n").toStdString();
        at = found;
    }
    // The repair time line must come directly after the Result line.
    EXPECT_TRUE(lines[at + 1].contains(" * Repair time\t: ")) << lines[at + 1].toStdString();
    EXPECT_TRUE(lines[at + 1].endsWith(" seconds."));
}

TEST_F(RepairFixture, WithoutIndexOrFolderTheRunReportsAtOnceWithoutTheTool)
{
    tools.writePrintingTool("par2", "Repair complete.\n");
    // Without an index part, the run is expected to fail at once with no blocks asked for.
    job->repairObject()->setFilepart(nullptr);
    start();
    ASSERT_TRUE(runner.waitForReports(1));
    // The extra spin gives a second report time to arrive if one were sent.
    spinEventLoop(100);
    EXPECT_EQ(runner.reports.size(), 1);
    EXPECT_FALSE(runner.reports[0].result);
    EXPECT_EQ(runner.reports[0].requiredBlocks, 0);
    EXPECT_FALSE(tools.ran("par2"));

    runner.reports.clear();
    job->repairObject()->setFilepart(indexPart);
    // The second half restores the index part but empties the download folder, and par2 must still
    // not be run.
    job->setDownloadUrl(QString());
    start();
    ASSERT_TRUE(runner.waitForReports(1));
    EXPECT_FALSE(runner.reports[0].result);
    EXPECT_FALSE(tools.ran("par2"));
}

TEST_F(RepairFixture, AMissingToolIsAFailedRun)
{
    // No par2 in the helpers folder and none on an empty PATH.
    const QByteArray path = qgetenv("PATH");
    // The helpers folder has no par2 written, and the only PATH entry is an empty folder, so the
    // tool cannot be found anywhere.
    qputenv("PATH", home.makeFolder("empty-bin").toUtf8());
    start();
    ASSERT_TRUE(runner.waitForReports(1));
    qputenv("PATH", path);
    EXPECT_FALSE(runner.reports[0].result);
}

TEST_F(RepairFixture, PausingTheJobEndsASilentToolAndReportsOnce)
{
    // A tool that says one thing and then stays silent, with a child process
    // that would keep the pipe open.
    tools.writeTool("par2", "printf 'Loading.\\n'\n/bin/sleep 60 &\n/bin/sleep 60\n");
    // The script prints one line and then blocks on a foreground sleep, while a background sleep
    // holds the same output pipe.
    std::shared_ptr<FileRepair> w = start();
    // Waiting for a comment makes sure the worker has read the tool's first line before the pause.
    ASSERT_TRUE(waitUntil([&] { return tools.ran("par2") && !runner.comments.isEmpty(); }, 10000));
    spinEventLoop(200);
    // Ended, not waited for: the tool and its child would run a minute.
    QElapsedTimer t;
    t.start();
    // Pausing the job is the only thing that ends the run here.
    job->setIsPaused(true);
    ASSERT_TRUE(runner.waitForReports(1, 30000));
    // Well under the sixty seconds either sleep would take, so the tool was ended rather than
    // waited for.
    EXPECT_LT(t.elapsed(), 10000);
    spinEventLoop(300);
    EXPECT_EQ(runner.reports.size(), 1);
    EXPECT_FALSE(runner.reports[0].result);
    EXPECT_EQ(job->percentRepaired(), 0);
    // The whole process group is gone.
    const qint64 pid = tools.recordedPid("par2");
    ASSERT_GT(pid, 0);
    // kill with a negative pid and signal 0 only checks whether any process of that group still
    // exists. A nonzero return means the tool and its background sleep are both gone, which holds
    // when the tool leads its own group.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(-pid), 0) != 0; }, 5000));
}

TEST_F(RepairFixture, TerminationCancelsTheRunWhichStillReportsOnce)
{
    tools.writeTool("par2", "printf 'Loading.\\n'\n/bin/sleep 60\n");
    std::shared_ptr<FileRepair> w = start();
    ASSERT_TRUE(waitUntil([&] { return tools.ran("par2"); }, 10000));
    // isCancelled is checked straight after the post without spinning the loop, so cancellation
    // must be set during the post itself.
    NotificationHub::defaultCenter().post("ApplicationWillTerminate");
    EXPECT_TRUE(w->isCancelled());
    ASSERT_TRUE(runner.waitForReports(1, 10000));
    spinEventLoop(300);
    EXPECT_EQ(runner.reports.size(), 1);
    EXPECT_FALSE(runner.reports[0].result);
}

TEST_F(RepairFixture, AReportAfterTheRunnerIsGoneIsDropped)
{
    // The sleep keeps the run going while the test drops both the runner and its own pointer.
    tools.writeTool("par2", "/bin/sleep 0.3\nprintf 'Repair complete.\\n'\n");
    auto gone = std::make_unique<RecordingFileRepairExtractController>();
    std::shared_ptr<FileRepair> w = FileRepair::create();
    w->setFileRepairExtractController(gone.get());
    w->setQueue(job);
    w->start();
    // The runner is destroyed while par2 is still sleeping, so the report at the end has no runner
    // to reach.
    gone.reset();
    // A weak pointer does not keep the worker alive, so it shows when the last owner lets the
    // worker go.
    std::weak_ptr<FileRepair> watch = w;
    w.reset();
    // The worker lives on until its run is over, then goes.
    EXPECT_TRUE(waitUntil([&] { return watch.expired(); }, 10000));
}

TEST(RepairCutShort, TheDownloadedFileTakesItsNameBackFromTheHalfWrittenRepair)
{
    TempHome home;
    const QString folder = home.makeFolder("Downloads/Job");
    const QueuePtr job = Queue::create();
    job->setDownloadUrl(folder);
    // Adds a file part to the job with its download and par flags. Files on disk are written
    // separately.
    auto part = [&](const QString& name, bool downloaded, bool par) {
        const QueuePtr p = Queue::create();
        p->setIsFilepart(true);
        p->setQueue(job);
        p->setFilename(name);
        p->setIsDownloaded(downloaded);
        p->setIspar(par);
        job->appendFilepart(p);
    };
    part("film.mkv", true, false);
    part("set.par2", true, true);
    // A job whose own files are "notes.txt" and "notes.txt.1": no backup.
    part("notes.txt", true, false);
    part("notes.txt.1", true, false);
    // Not written yet: whatever lies under its name stays.
    part("later.bin", false, false);
    // par2 set the download aside as .1; a second run, cut short too, set
    // the first run's half-written output aside as .2.
    touch(folder + "/film.mkv", "half of the third run");
    // film.mkv.1 holds the downloaded bytes and must end up back under film.mkv. The .2 copy and
    // the current half-written film.mkv must both go.
    touch(folder + "/film.mkv.1", "downloaded");
    touch(folder + "/film.mkv.2", "half of the first run");
    touch(folder + "/set.par2", "index");
    // set.par2 is a par part, so its .1 file is not treated as a data file's backup.
    touch(folder + "/set.par2.1", "not a backup of a data file");
    touch(folder + "/notes.txt", "notes");
    touch(folder + "/notes.txt.1", "more notes");
    touch(folder + "/later.bin", "later");
    touch(folder + "/later.bin.1", "later backup");

    // Only film.mkv qualifies: it is downloaded, not par, and its .1 name is not itself a part of
    // the job.
    FileRepair::undoInterruptedRepair(job);

    // The half-written bytes from the third run are replaced by the downloaded ones.
    EXPECT_EQ(fileBytes(folder + "/film.mkv"), "downloaded");
    EXPECT_FALSE(QFile::exists(folder + "/film.mkv.1"));
    EXPECT_FALSE(QFile::exists(folder + "/film.mkv.2"));
    EXPECT_EQ(fileBytes(folder + "/notes.txt"), "notes");
    EXPECT_EQ(fileBytes(folder + "/notes.txt.1"), "more notes");
    EXPECT_EQ(fileBytes(folder + "/set.par2.1"), "not a backup of a data file");
    EXPECT_EQ(fileBytes(folder + "/later.bin"), "later");
    EXPECT_EQ(fileBytes(folder + "/later.bin.1"), "later backup");
}
