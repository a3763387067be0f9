// The built program on a disk that cannot bring one written file to it (a
// preloaded shim makes each sync of that file fail with EIO, as a failing
// disk or a network file system answers): the job never ends "Finished"
// over a write nobody confirmed. It stops as for a failed write, naming the
// file and the disk's error; resumed, it fetches the file again, and ends
// exact once the disk takes it, or stops again while it does not.

#include "ProgramRun.h"

#include "queue/model/StatusCodes.h"

#include "support/Par2SetMaker.h"
#include "support/TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

enum class Shape { NoSet, SetMember, BesideTheSet };

struct SyncFailureCase
{
    const char* name;
    Shape shape;
    // How many syncs of the file fail; 0: every one.
    int failures;
};

void PrintTo(const SyncFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class SyncFailingRun : public ProgramRunWithMenu
{
protected:
    PostedFile first = PostedFile::make(QStringLiteral("c1.bin"), 300000, 100000, 301);
    PostedFile failing = PostedFile::make(QStringLiteral("c2.bin"), 300000, 100000, 302);

    // The job's files served, the shim loaded for the runs to come; `more`
    // before the failing one, which comes last.
    void serveTheJob(Shape shape, int failures, const QList<PostedFile>& more = {})
    {
        ASSERT_NO_FATAL_FAILURE(storeServer(2));
        QList<PostedFile> files;
        if (shape != Shape::NoSet) {
            QString output;
            const QList<PostedFile> data =
                shape == Shape::SetMember ? QList<PostedFile>{first, failing} : QList<PostedFile>{first};
            files = par2SetFor(home.makeFolder(QStringLiteral("staging")), QStringLiteral("Holiday"), data,
                               20000, 4, 100000, &output);
            ASSERT_GE(files.size(), 2) << output.toStdString();
        }
        files << first << more << failing;
        for (const PostedFile& f : files)
            serve(server, f);
        ASSERT_TRUE(writeNzb(nzbPath, files));
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BINORAMA_FAILING_SYNC_PRELOAD));
        environment.insert(QStringLiteral("BINORAMA_TEST_FAILING_SYNC"), failing.name);
        if (failures > 0)
            environment.insert(QStringLiteral("BINORAMA_TEST_FAILING_SYNC_TIMES"), QString::number(failures));
        // A sanitized build's runtime would refuse to come after the
        // preloaded library.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") +
                                                               QStringLiteral(":verify_asan_link_order=0"));
    }

    // The next runs without the shim: the disk takes every sync again.
    void mendTheDisk()
    {
        for (const char* name : {"LD_PRELOAD", "BINORAMA_TEST_FAILING_SYNC", "BINORAMA_TEST_FAILING_SYNC_TIMES",
                                 "BINORAMA_TEST_FAILING_SYNC_DELAY_MS"})
            environment.remove(QString::fromLatin1(name));
    }

    // The lines of the job's stops for the failed write.
    QStringList stops() const { return log.linesContaining(QStringLiteral("Holiday Pictures 50 (")); }
    // Those after the user's resume. A file whose write came right after the
    // failed one may be refused at the same stop (the disk was not ready for
    // it), which logs the stop again before the resume.
    qsizetype stopsSinceTheResume() const
    {
        qsizetype count = 0;
        bool resumed = false;
        for (const QString& line : log.lines()) {
            if (line.contains(QStringLiteral("test action pipe: menuResumeAllQueueObjects"))) resumed = true;
            if (resumed && line.contains(QStringLiteral("Holiday Pictures 50 ("))) ++count;
        }
        return count;
    }
};

class SyncFails : public SyncFailingRun, public ::testing::WithParamInterface<SyncFailureCase>
{
};

} // namespace

TEST_P(SyncFails, TheJobStopsNamingTheFileAndTheDiskErrorAndNeverEndsOverIt)
{
    const SyncFailureCase c = GetParam();
    if (c.shape != Shape::NoSet && !Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    ASSERT_NO_FATAL_FAILURE(serveTheJob(c.shape, c.failures));
    const QByteArray firstArticle = failing.bracketedMid(0);

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return !stops().isEmpty() || jobEnded(); }));
    EXPECT_FALSE(finishedLogged());
    EXPECT_FALSE(
        log.linesContaining(QStringLiteral("c2.bin could not be brought to the disk (Input/output error); "
                                           "it is not counted as written"))
            .isEmpty());
    ASSERT_FALSE(jobEnded());
    EXPECT_TRUE(stops().constFirst().contains(QStringLiteral(
        "c2.bin: could not be brought to the disk (Input/output error); Resume fetches it again")))
        << stops().constFirst().toStdString();
    EXPECT_FALSE(onTheDiskAsWritten(failing.name));
    EXPECT_EQ(server.bodyRequests(firstArticle), 1);

    // Resumed, the file is fetched again.
    ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
    if (c.failures > 0) {
        ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
        EXPECT_EQ(stopsSinceTheResume(), 0);
        EXPECT_TRUE(finishedLogged());
        EXPECT_EQ(server.bodyRequests(firstArticle), 2);
        const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
        for (const PostedFile& f : {first, failing})
            EXPECT_TRUE(fileBytes(QDir(landed).filePath(f.name)) == f.data) << f.name.toStdString();
    } else {
        // The disk still does not take it: stopped again, never ended.
        ASSERT_TRUE(waitWhileRunning([&] { return stopsSinceTheResume() >= 1 || jobEnded(); }));
        EXPECT_FALSE(jobEnded());
        EXPECT_EQ(server.bodyRequests(firstArticle), 2);
        ASSERT_NO_FATAL_FAILURE(quit());
        // Stored at its stop, as every failed write is.
        EXPECT_EQ(storedJobs(), (QList<QPair<QString, qint64>>{
                                    {QStringLiteral("Holiday Pictures"), JobStatus::FilePartFailed}}));
        return;
    }
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Disk, SyncFails,
                         ::testing::Values(SyncFailureCase{"AFileOfAJobWithoutASetOnce", Shape::NoSet, 1},
                                           SyncFailureCase{"AFileOfAJobWithoutASetAlways", Shape::NoSet, 0},
                                           SyncFailureCase{"ASetMemberOnce", Shape::SetMember, 1},
                                           SyncFailureCase{"AFileBesideTheSetOnce", Shape::BesideTheSet, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed a few seconds after the stop (long before the next periodic save),
// the job comes back as it was shown: stopped at 50 for the file, nothing
// fetched again until the user resumes it.
TEST_F(SyncFailingRun, AKillAfterTheStopBringsTheJobBackStoppedWithNothingFetched)
{
    ASSERT_NO_FATAL_FAILURE(serveTheJob(Shape::NoSet, 0));
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return !stops().isEmpty() || jobEnded(); }));
    ASSERT_FALSE(jobEnded());
    const qsizetype fetched = bodyCommands();
    const QList<QPair<QString, qint64>> stopped = {{QStringLiteral("Holiday Pictures"), JobStatus::FilePartFailed}};
    // Not asserted: a store that still holds the running job is what the
    // restart below must not come back from.
    waitWhileRunning([&] { return storedJobs() == stopped; }, 8000);
    ASSERT_NO_FATAL_FAILURE(killNow());

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return !stops().isEmpty() || jobEnded() || bodyCommands() > fetched; }));
    EXPECT_FALSE(stops().isEmpty());
    EXPECT_FALSE(jobEnded());
    EXPECT_EQ(bodyCommands(), fetched);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(bodyCommands(), fetched);
    EXPECT_EQ(storedJobs(), stopped);
}

namespace {

// Every core of the machine kept busy while it lives, as a user's other work
// does: the program's threads (the follow of a write, the save, the main
// thread) run late and in any order.
class CpuLoad
{
public:
    CpuLoad()
    {
        const unsigned threads = 2 * std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~CpuLoad()
    {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

class KilledAfterTheStop : public SyncFailingRun, public ::testing::WithParamInterface<int>
{
};

} // namespace

// A job of three files whose last one's sync fails late (the file reported
// written before), beside a load on every core, killed (SIGKILL) at a moment
// from 0 to 3 s after its stop is stored, as the user sees it: the store
// holds that file as failed, with its articles, never as written, whatever
// the order in which the program's threads ran. The next start brings the
// job back stopped, naming the file; its Resume fetches the file again, and
// the job ends exact.
TEST_P(KilledAfterTheStop, TheStoreHoldsTheFileAsFailedAndTheResumeFetchesItAgain)
{
    const PostedFile third = PostedFile::make(QStringLiteral("c3.bin"), 300000, 100000, 303);
    // Two thousand articles: the stop that sets the file back to be fetched
    // again takes its time over them.
    failing = PostedFile::make(QStringLiteral("c2.bin"), 2000000, 1000, 302);
    ASSERT_NO_FATAL_FAILURE(serveTheJob(Shape::NoSet, 0, {third}));
    // A failing disk answers late: the file is reported written, and its
    // job moves on, before its sync fails.
    environment.insert(QStringLiteral("BINORAMA_TEST_FAILING_SYNC_DELAY_MS"), QStringLiteral("300"));
    const QByteArray firstArticle = failing.bracketedMid(0);
    const QList<QPair<QString, qint64>> stopped = {{QStringLiteral("Holiday Pictures"), JobStatus::FilePartFailed}};
    {
        const CpuLoad load;
        ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
        ASSERT_TRUE(waitWhileRunning([&] { return storedJobs() == stopped || jobEnded(); }));
        ASSERT_FALSE(jobEnded());
        std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
        ASSERT_NO_FATAL_FAILURE(killNow());
    }
    EXPECT_EQ(server.bodyRequests(firstArticle), 1);
    EXPECT_EQ(storedJobs(), stopped);
    EXPECT_EQ(storedPartStatus().value(failing.name), FilePartStatus::WriteFailed);

    mendTheDisk();
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return !stops().isEmpty() || jobEnded(); }));
    ASSERT_FALSE(jobEnded());
    EXPECT_TRUE(stops().constFirst().contains(QStringLiteral(
        "(c2.bin: could not be brought to the disk (Input/output error); Resume fetches it again)")))
        << stops().constFirst().toStdString();
    EXPECT_EQ(server.bodyRequests(firstArticle), 1);
    ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    EXPECT_TRUE(finishedLogged());
    EXPECT_EQ(server.bodyRequests(firstArticle), 2);
    const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
    for (const PostedFile& f : {first, failing, third})
        EXPECT_TRUE(fileBytes(QDir(landed).filePath(f.name)) == f.data) << f.name.toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledAfterTheStop, ::testing::Values(0, 90, 330, 720, 1150, 1730, 2380, 3000),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });
