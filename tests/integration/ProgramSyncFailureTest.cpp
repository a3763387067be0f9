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

    // The job's files served, the shim loaded for the runs to come.
    void serveTheJob(Shape shape, int failures)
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
        files << first << failing;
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
