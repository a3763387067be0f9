// The post-processing runner with the real tools: par2 on sets it made,
// unar on RAR 4 archives built by hand, 7zz on 7z and zip archives made at
// test time. The status sequences are those the scheduler sees.
#include "postprocess/FileRepairExtractController.h"
#include "postprocess/Par2Utils.h"
#include "postprocess/RepairController.h"
#include "postprocess/ToolLocator.h"
#include "queue/model/RepairObject.h"

#include "platform/UserDefaults.h"
#include "queue/files/FODController.h"
#include "queue/model/Queue.h"

#include "queue/model/StatusCodes.h"
#include "support/ArchiveFixtureBuilder.h"
#include "support/EventLoop.h"
#include "support/Par2SetMaker.h"
#include "support/Rar4Builder.h"
#include "support/RepairJobFixture.h"
#include "support/StatusRecordingJobList.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// True only when ToolLocator finds a path for every name; it stops at the first name it cannot
// find, and an empty list gives true.
bool haveTools(std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (ToolLocator::pathForTool(QString::fromLatin1(n)).isEmpty()) return false;
    return true;
}

// Each test gets its own home, job list and runner, and the runner's jobs come from the list's
// first waiting job.
struct RealRunner : ::testing::Test
{
    TempHome home;
    StatusRecordingJobList jobs;
    FileRepairExtractController runner;

    void SetUp() override
    {
        // Tool lookup is pointed at a folder made in this test's home for the whole test, and
        // TearDown sets it back to an empty string so later suites do not keep this folder.
        ToolLocator::setHelpersFolder(home.makeFolder("no-helpers"));
        UserDefaults::standard().setBool(true, "enableFileRepair");
        UserDefaults::standard().setBool(true, "enableFileExtract");
        runner.setJobSource([this] { return jobs.firstWaitingJob(); });
    }
    void TearDown() override { ToolLocator::setHelpersFolder(QString()); }

    QString folderFor(const QString& title) const
    {
        const QString folder = home.downloadsPath() + "/" + title;
        QDir().mkpath(folder);
        return folder;
    }

    // rescan starts the first waiting job. The wait allows a minute by default for the real tools,
    // and the 50 ms spin runs even on a timeout so that status reports sent as the runner went
    // idle are recorded before the checks. The result is only whether idle was reached in time.
    bool runToIdle(int ms = 60000)
    {
        runner.rescan();
        const bool idle = waitUntil([&] { return !runner.isrunning(); }, ms);
        spinEventLoop(50);
        return idle;
    }
};

// Leaves a folder "Repair" holding a.bin, b.bin and a par2 set "set" made over both, and a job at
// 14 whose repair object comes from set.par2 and names both files as its children.
struct RealRepair : RealRunner
{
    QString folder;
    QueuePtr job;
    QueuePtr index;
    QString md5a;

    void SetUp() override
    {
        RealRunner::SetUp();
        // The skip comes after RealRunner::SetUp, so TearDown still resets the helpers folder.
        if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
        folder = folderFor("Repair");
        // a.bin: 10 slices of 4096 bytes, 4 recovery blocks.
        ASSERT_TRUE(Par2SetMaker::writeFiles(folder, {{"a.bin", 40960}, {"b.bin", 20000}}, 3));
        // Taken before any damage, so a repaired a.bin can be compared with it.
        md5a = Par2Utils::MD5StringForFile(folder + "/a.bin");
        QString out;
        // create returns the files it wrote; an empty list is a failure, and par2's output is
        // printed. With 4096-byte slices, b.bin's 20000 bytes give 5 slices (4 full, one partial).
        ASSERT_FALSE(Par2SetMaker::create(folder, "set", {"a.bin", "b.bin"}, 4096, 4, &out).isEmpty())
            << out.toStdString();
        job = jobs.addJob("Repair", folder, 14);
        index = Queue::create();
        index->setIsFilepart(true);
        index->setFilename("set.par2");
        job->appendFilepart(index);
        RepairObjectPtr set = RepairObject::create();
        set->setFilepart(index);
        for (const char* name : {"a.bin", "b.bin"}) {
            RepairObjectPtr child = RepairObject::create();
            child->setFilename(name);
            set->appendChild(child);
        }
        job->setRepairObject(set);
    }

    // Overwrites 8 bytes in place and keeps the length. Offset 5000 lies in the second slice (4096
    // to 8191), so one block is damaged.
    void damage(qint64 offset)
    {
        QFile f(folder + "/a.bin");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(offset);
        f.write("XXXXXXXX");
    }
};

} // namespace

// Nothing is damaged: par2 finds every file correct, and the job ends at 20 without a repair.
TEST_F(RealRepair, IntactFilesGoStraightToRepairFinished)
{
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(jobs.statuses(job), (QList<qint64>{14, 3, 20}));
    EXPECT_EQ(job->commentTextField(), "Repair not required.");
}

TEST_F(RealRepair, ADamagedBlockIsRepaired)
{
    damage(5000);
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(jobs.statuses(job), (QList<qint64>{14, 3, 20}));
    EXPECT_EQ(Par2Utils::MD5StringForFile(folder + "/a.bin"), md5a);
    EXPECT_TRUE(index->isRepaired());
}

// Each offset is the start of a different slice (0 to 5), so 6 blocks are damaged against 4
// recovery blocks, and 6 − 4 gives the 2 blocks the job asks for.
TEST_F(RealRepair, TwoBlocksShortAsksForMoreVolumes)
{
    for (qint64 offset : {0, 4096, 8192, 12288, 16384, 20480})
        damage(offset);
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(jobs.statuses(job), (QList<qint64>{14, 3, 22}));
    EXPECT_EQ(job->blocksRequired(), 2);
    EXPECT_FALSE(index->isRepaired());
}

// Each archive or volume set is its own pass of 15 then 5, and the job returns to 15 until the
// last one ends at 21. The three 5s are the three passes, taken in list order.
TEST_F(RealRunner, TwoRarSetsAndAZipAreExtractedOneAfterTheOther)
{
    if (!haveTools({"unar", "7zz"})) GTEST_SKIP() << "unar or 7zz is not installed";
    const QString folder = folderFor("Three");
    ASSERT_TRUE(Rar4Builder().addFile("one.txt", "first\n").writeArchive(folder + "/one.rar"));
    ASSERT_FALSE(Rar4Builder()
                     .addFile("two.bin", QByteArray(30000, 'b'))
                     .writeVolumes(folder, "two", 12000)
                     .isEmpty());
    ASSERT_TRUE(ArchiveFixtureBuilder::make7zz(folder + "/three.zip", {{"three.txt", "third\n"}}, "zip"));
    QueuePtr job = jobs.addJob("Three", folder, 15);
    job->setRarfiles({"one.rar", "two.part1.rar"});
    job->setZipfiles({"three.zip"});

    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(jobs.statuses(job), (QList<qint64>{15, 5, 15, 5, 15, 5, 21}));
    EXPECT_TRUE(job->didExtractFiles());
    EXPECT_TRUE(job->rarfiles().isEmpty());
    EXPECT_TRUE(job->zipfiles().isEmpty());
    // Kept for the scheduler, which moves the files out of it.
    const QString temp = folder + "/temp";
    EXPECT_EQ(fileBytes(temp + "/one.txt"), "first\n");
    EXPECT_EQ(fileBytes(temp + "/two.bin"), QByteArray(30000, 'b'));
    EXPECT_EQ(fileBytes(temp + "/three.txt"), "third\n");
}

// The job waits at 54 as a nested pass, and temp already holds a file from an earlier pass that
// must survive this one.
TEST_F(RealRunner, ANestedArchiveIsExtractedAndTheTemporaryFolderKept)
{
    if (!haveTools({"7zz"})) GTEST_SKIP() << "7zz is not installed";
    const QString folder = folderFor("Deep");
    const QString temp = folder + "/temp";
    QDir().mkpath(temp);
    ASSERT_TRUE(ArchiveFixtureBuilder::writeFile(temp + "/first-pass.txt", "outer\n"));
    ASSERT_TRUE(ArchiveFixtureBuilder::make7zz(folder + "/inner.7z", {{"inner.txt", "inner\n"}}));
    QueuePtr job = jobs.addJob("Deep", folder, 54);
    job->setZ7files({"inner.7z"});

    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(jobs.statuses(job), (QList<qint64>{54, 55, 56}));
    EXPECT_EQ(fileBytes(temp + "/inner.txt"), "inner\n");
    EXPECT_EQ(fileBytes(temp + "/first-pass.txt"), "outer\n");
}

// bad.7z is 4000 'x' bytes that 7zz cannot open, and the order in z7files decides whether it comes
// before or after good.7z.
TEST_F(RealRunner, AFailedArchiveStopsTheJobAndTakesNothingEarlierRunsExtracted)
{
    if (!haveTools({"7zz"})) GTEST_SKIP() << "7zz is not installed";
    struct Case
    {
        const char* name;
        qint64 waiting;
        bool firstGood;
        QList<qint64> statuses;
        QStringList left;
        bool tempKept;
    };
    // left is what z7files still holds: the failed archive, and any archive after it that was
    // never tried.
    const Case cases[] = {
        // The first of two fails: the second is not tried, no folder is left.
        {"FirstFails", 15, false, {15, 5, 9}, {"bad.7z", "good.7z"}, false},
        // The second fails: the first's files stay.
        {"SecondFails", 15, true, {15, 5, 15, 5, 9}, {"bad.7z"}, true},
        // A nested pass fails: the first pass's files stay.
        {"NestedFails", 54, true, {54, 55, 54, 55, 57}, {"bad.7z"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = folderFor(c.name);
        const QString temp = folder + "/temp";
        ASSERT_TRUE(ArchiveFixtureBuilder::writeFile(folder + "/bad.7z", QByteArray(4000, 'x')));
        ASSERT_TRUE(ArchiveFixtureBuilder::make7zz(folder + "/good.7z", {{"good.txt", "good\n"}}));
        QueuePtr job = jobs.addJob(c.name, folder, c.waiting);
        job->setZ7files(c.firstGood ? QStringList{"good.7z", "bad.7z"} : QStringList{"bad.7z", "good.7z"});

        ASSERT_TRUE(runToIdle());
        EXPECT_EQ(jobs.statuses(job), c.statuses);
        EXPECT_EQ(job->z7files(), c.left);
        EXPECT_EQ(QDir(temp).exists(), c.tempKept);
        if (c.tempKept) {
            EXPECT_EQ(fileBytes(temp + "/good.txt"), "good\n");
            // Nothing of the failed run is left behind.
            EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{"good.txt"});
        }
    }
}

// The job is built through the bookkeeping path of FODController, RepairController and
// RepairJobFixture rather than by hand, so the test checks that what that path leaves is enough
// for the runner to repair.
TEST_F(RealRunner, TheBookkeepingsRepairableJobIsRepaired)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    // The download path setting is pointed at the home's downloads folder, the parent of every
    // folder folderFor makes.
    UserDefaults::standard().setString(home.downloadsPath(), "downloadPath");
    const QString folder = folderFor("Written");
    ASSERT_TRUE(Par2SetMaker::writeFiles(folder, {{"a.bin", 30000}, {"b.bin", 50000}}, 5));
    const QString md5b = Par2Utils::MD5StringForFile(folder + "/b.bin");
    const QStringList made = Par2SetMaker::create(folder, "set", {"a.bin", "b.bin"}, 4096, 4);
    // At least the index and one recovery volume.
    ASSERT_GE(made.size(), 2);
    {
        QFile b(folder + "/b.bin");
        ASSERT_TRUE(b.open(QIODevice::ReadWrite));
        // Offset 4100 falls in b.bin's second slice, so exactly one of its blocks is spoiled.
        b.seek(4100);
        b.write("damage");
    }
    // What the file writer leaves: every part written and counted.
    FODController fods;
    RepairController repair;
    repair.setFodController(&fods);
    RepairJobFixture fixture(folder, "written");
    QStringList names;
    for (const QString& path : made)
        names << QFileInfo(path).fileName();
    // Every par2 file and both data files become parts, and all of them are passed to the repair
    // controller as written.
    names << "a.bin"
          << "b.bin";
    for (const QString& name : names)
        fixture.addPart(name);
    fixture.write(repair, names);
    const QueuePtr job = fixture.job();
    // Preconditions: the bookkeeping judged the job repairable and counted b.bin short of blocks,
    // so the damage was seen before the runner starts.
    ASSERT_TRUE(job->canRepair());
    const RepairObjectPtr b = fixture.part("b.bin")->repairObject();
    ASSERT_TRUE(b);
    ASSERT_LT(b->availableBlocks(), b->totalBlocks());

    // The delegate is set before the status so that QueuedForRepair is recorded; it is the 14 the
    // expected statuses start with.
    job->setDelegate(&jobs);
    job->setStatus(JobStatus::QueuedForRepair);
    // The source offers this job only while it waits at QueuedForRepair, so once its repair starts
    // the source gives null and the runner can go idle.
    runner.setJobSource([job] { return job->status() == JobStatus::QueuedForRepair ? job : nullptr; });
    ASSERT_TRUE(runToIdle());
    EXPECT_EQ(jobs.statuses(job), (QList<qint64>{14, 3, 20}));
    EXPECT_EQ(Par2Utils::MD5StringForFile(folder + "/b.bin"), md5b);
    // After the repair, b.bin's record shows all its blocks available again.
    EXPECT_EQ(b->availableBlocks(), b->totalBlocks());
}
