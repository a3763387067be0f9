// A big job whose articles the server does not have, with the engine as the
// program wires it: the main thread never stays away from the window for
// long, the job stops as incomplete once the server has failed a tenth of
// its articles (and is not queued again by its own import), a file no server
// has is missing, never a decode error, and the log holds a bounded number
// of lines.

#include "EngineEndToEnd.h"

#include "nntp/ConnectionsController.h"
#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"

#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/MainThreadStallMeter.h"
#include "support/NntpRule.h"
#include "support/NzbFixture.h"
#include "support/ProcessMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <iostream>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer makes every step several times slower and every allocation
// larger; the bounds are those of a plain build, with that room.
constexpr qint64 kSlowdown = 5;
#else
constexpr qint64 kSlowdown = 1;
#endif

class MissingArticles : public EngineEndToEnd
{};

TEST_F(MissingArticles, AHundredThousandFilesNoServerHasNeverHoldTheWindowAndStopTheJobAsIncomplete)
{
    constexpr int kFiles = 100'000;
    ScriptedNntpServer& server = addServer(QStringLiteral("Main"), 8);
    server.addRule(NntpRule::on("BODY").reply(430, "No such article"));
    const QString path =
        QDir(home.makeFolder(QStringLiteral("nzbs"))).filePath(QStringLiteral("Everything.nzb"));
    {
        NzbFixture nzb;
        for (int f = 0; f < kFiles; ++f)
            nzb.addFile(QStringLiteral("file%1.bin").arg(f), 1, 1000);
        ASSERT_TRUE(nzb.write(path));
    }

    ProcessMemory::resetPeak();
    const long startKiB = ProcessMemory::statusKiB("VmRSS:");
    MainThreadStallMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    const QueuePtr job = import(path);
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitForCode(job, JobStatus::PausedPossiblyIncomplete, 240000)) << job->status();
    // Until the articles still out have come back, every connection is
    // idle, and the last of their reports are handled.
    ConnectionsController* connections = engine->connectionsController();
    ASSERT_TRUE(waitUntil([&] { return connections->allConnectionsIdle(); }, 60000));
    const qint64 missing = job->totalMissingArticles();
    const auto partsSettled = [&] {
        qint64 settled = 0;
        for (const QueuePtr& part : job->fileparts())
            settled += part->status() == FilePartStatus::DownloadError;
        return settled == missing;
    };
    EXPECT_TRUE(waitUntil(partsSettled, 60000));
    meter.stop();
    const long peakKiB = ProcessMemory::statusKiB("VmHWM:");
    const qsizetype lines = LogFileReader(home.logFilePath()).lines().size();
    std::cerr << "seconds " << clock.elapsed() / 1000.0 << ", longest main-thread run " << meter.longestMs()
              << " ms (busy " << meter.longestBusyMs() << " ms), peak +" << (peakKiB - startKiB) / 1024
              << " MiB, " << missing << " articles missing, log lines " << lines << "\n";

    // The job stopped as the server lacks its articles, after a tenth of
    // them, and stays stopped with its reason.
    const QList<qint64> codes = codesOf(job);
    EXPECT_EQ(job->status(), JobStatus::PausedPossiblyIncomplete);
    EXPECT_TRUE(job->isMissing());
    EXPECT_EQ(job->commentTextField(),
              QStringLiteral("(Paused) Paused due to possible incompleteness. Click resume to continue downloading."));
    EXPECT_FALSE(codes.contains(JobStatus::FilePartFailed));
    EXPECT_EQ(codes.count(JobStatus::QueuedForDownload), 1) << "queued once, when its last part was";
    EXPECT_GE(missing, kFiles / 10);
    EXPECT_LT(missing, kFiles / 10 + 100);
    for (const QueuePtr& part : job->fileparts()) {
        const qint64 status = part->status();
        ASSERT_TRUE(status == FilePartStatus::Queued || status == FilePartStatus::DownloadError)
            << part->filename().toStdString() << " " << status;
    }

    // One line as each file is queued; per missing article the server's
    // answer, the article given up, and its file's three states.
    EXPECT_LE(lines, kFiles + 5 * missing + 500);
    const LogFileReader log(home.logFilePath());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Decode error")).isEmpty());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("_1024_")).isEmpty());

    // The main thread's processor time in one go, not its wall time: on a
    // busy machine the thread also waits for a processor. The window's
    // figure (under 50 ms on a quiet machine) is the benchmark's
    // (bench_nzb_import_hostile); here a bound that only a run of the work
    // in one go (seconds, as when every part's report was handled at once)
    // can break, also on a loaded machine.
    EXPECT_LT(meter.longestBusyMs(), 250 * kSlowdown);
    EXPECT_LT(peakKiB - startKiB, 256L * 1024 * kSlowdown);
}

// A single file without PAR2 files, three of its articles on no server: it
// stops as possibly incomplete; resumed, it finishes under its name in upper
// case and is released from the queue, as such a job is. What is missing is
// told by one warning naming the job, which the log page shows; the lines of
// each article given up stay in the log file.
TEST_F(MissingArticles, AReleasedSingleFileJobWithArticlesMissingLeavesOneWarning)
{
    ScriptedNntpServer& server = addServer(QStringLiteral("Main"), 2);
    const PostedFile lecture = PostedFile::make(QStringLiteral("lecture.mkv"), 400000, 40000, 97);
    ASSERT_EQ(lecture.mids.size(), 10);
    serve(server, lecture);
    for (qsizetype i : {3, 5, 7})
        server.addRule(
            NntpRule::on("BODY").withArgument(lecture.bracketedMid(i)).reply(430, "No such article"));

    const QueuePtr job = import(writeNzb({lecture}, QStringLiteral("Evening Lecture")));
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitForCode(job, JobStatus::PausedPossiblyIncomplete, 30000)) << job->status();
    ASSERT_TRUE(waitUntil([&] { return job->isPaused(); }));
    QueueController* queue = engine->queueController();
    queue->resumeQueueObject(job);
    ASSERT_TRUE(waitForCode(job, JobStatus::Finished, 30000)) << job->status();
    ASSERT_TRUE(waitUntil([&] { return !queue->queueArray().contains(job); }, 10000)) << "released";

    const LogFileReader log(home.logFilePath());
    // (The stop warned of its own.)
    QStringList counted = log.warningsAbout(QStringLiteral("Evening Lecture"));
    counted.removeIf([](const QString& line) { return !line.contains(QStringLiteral(" missing)")); });
    EXPECT_EQ(counted,
              log.linesWithMessage(QStringLiteral("Finished :: Evening Lecture (3 articles missing)")));
    EXPECT_EQ(counted.size(), 1);
    EXPECT_EQ(
        log.linesContaining(QStringLiteral("Segment not found and no servers left for: Evening Lecture"))
            .size(),
        3);
    QStringList written;
    for (const QString& path : filesBelow(downloadFolder))
        if (path.endsWith(QStringLiteral(".MKV"), Qt::CaseInsensitive)) written << QFileInfo(path).fileName();
    EXPECT_EQ(written, QStringList({QStringLiteral("LECTURE.MKV")}));
}

} // namespace
