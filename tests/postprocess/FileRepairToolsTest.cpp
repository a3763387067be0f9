// The PAR2 repair worker with the real par2 on sets it made: intact, one
// damaged block repaired, two blocks short, a file under another name, and a
// full or read-only disk.
#include "postprocess/FileRepair.h"
#include "postprocess/Par2Utils.h"
#include "postprocess/ToolLocator.h"
#include "queue/model/Queue.h"
#include "queue/model/RepairObject.h"

#include "support/EventLoop.h"
#include "support/Par2SetMaker.h"
#include "support/RecordingFileRepairExtractController.h"
#include "support/TempHome.h"
#include "support/TmpfsMount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Overwrites eight bytes at offset without changing the file's length, so each call damages the
// one slice holding that offset.
void damage(const QString& path, qint64 offset)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    f.write("XXXXXXXX");
}

// Every test builds its own set in a fresh folder and runs the worker against the par2 found on
// the system.
struct RealPar2 : ::testing::Test
{
    TempHome home;
    RecordingFileRepairExtractController runner;
    QString folder;
    QueuePtr job;
    QString md5a, md5b;

    void SetUp() override
    {
        // Tests that need the real par2 are skipped, not failed, when it is absent.
        if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
        // The helpers folder is set to an empty folder, so no helper copy of par2 lies there to be
        // picked.
        ToolLocator::setHelpersFolder(home.makeFolder("no-helpers"));
        folder = home.downloadsPath() + "/Job";
        QDir().mkpath(folder);
    }

    // a.bin: 10 slices of 4096 bytes, b.bin: 5; `recovery` recovery blocks.
    void makeSet(int recovery)
    {
        ASSERT_TRUE(Par2SetMaker::writeFiles(folder, {{"a.bin", 40960}, {"b.bin", 20000}}, 7));
        // Checksums are taken before any damage, so a repaired file can be compared with its
        // original content.
        md5a = Par2Utils::MD5StringForFile(folder + "/a.bin");
        md5b = Par2Utils::MD5StringForFile(folder + "/b.bin");
        QString out;
        // An empty result means the set was not made. out then carries par2's output for the
        // failure message.
        ASSERT_FALSE(Par2SetMaker::create(folder, "set", {"a.bin", "b.bin"}, 4096, recovery, &out).isEmpty())
            << out.toStdString();
        job = Queue::create();
        job->setTitle("Real");
        job->setDownloadUrl(folder);
        QueuePtr index = Queue::create();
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

    // If no report arrived, value(0) returns a default report, so the later checks fail instead of
    // indexing an empty list.
    RecordingFileRepairExtractController::Report run()
    {
        std::shared_ptr<FileRepair> w = FileRepair::create();
        w->setFileRepairExtractController(&runner);
        w->setQueue(job);
        w->start();
        EXPECT_TRUE(runner.waitForReports(1, 60000));
        spinEventLoop(50);
        EXPECT_EQ(runner.reports.size(), 1);
        return runner.reports.value(0);
    }
};

} // namespace

TEST_F(RealPar2, AnIntactSetNeedsNoRepair)
{
    makeSet(4);
    const auto r = run();
    EXPECT_TRUE(r.result);
    EXPECT_EQ(r.requiredBlocks, 0);
    EXPECT_EQ(runner.lastComment(), "Repair not required.");
}

TEST_F(RealPar2, ADamagedBlockIsRepaired)
{
    makeSet(4);
    // Offset 5000 lies in slice 1 (4096 to 8191), so one of four recovery blocks is enough.
    damage(folder + "/a.bin", 5000);
    ASSERT_NE(Par2Utils::MD5StringForFile(folder + "/a.bin"), md5a);
    const auto r = run();
    EXPECT_TRUE(r.result);
    EXPECT_EQ(Par2Utils::MD5StringForFile(folder + "/a.bin"), md5a);
    EXPECT_EQ(job->percentRepaired(), 100);
    EXPECT_EQ(runner.lastComment(), "Repair complete.");
    EXPECT_TRUE(runner.comments.contains("Repairing..."));
}

TEST_F(RealPar2, TwoBlocksShortAsksForTwoBlocks)
{
    // The offsets are the starts of slices 0 to 5, so six blocks are damaged against four recovery
    // blocks, leaving the set two short.
    makeSet(4);
    for (qint64 offset : {0, 4096, 8192, 12288, 16384, 20480})
        damage(folder + "/a.bin", offset);
    const auto r = run();
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.requiredBlocks, 2);
}

TEST_F(RealPar2, FilesUnderOtherNamesAreFound)
{
    makeSet(2);
    // b.bin obfuscated and a recovery volume not named after the index.
    ASSERT_TRUE(QFile::rename(folder + "/b.bin", folder + "/f3a9c1e7"));
    // The last volume is renamed to a name unlike the index, with the par2 suffix kept.
    const QStringList volumes = QDir(folder).entryList({"set.vol*.par2"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(volumes.isEmpty());
    ASSERT_TRUE(QFile::rename(folder + "/" + volumes.last(), folder + "/0b1c2d.par2"));
    // One damaged block needs one of the two recovery blocks. b.bin must also come back under its
    // own name with its original content.
    damage(folder + "/a.bin", 100);
    const auto r = run();
    EXPECT_TRUE(r.result) << runner.comments.join(" | ").toStdString();
    EXPECT_EQ(Par2Utils::MD5StringForFile(folder + "/a.bin"), md5a);
    EXPECT_EQ(Par2Utils::MD5StringForFile(folder + "/b.bin"), md5b);
}

// The set's volumes counted under names not after the index file (another
// post of the set): par2 reads them only when it is given them.
TEST_F(RealPar2, VolumesOfTheSetUnderOtherNamesAreRead)
{
    makeSet(2);
    const QStringList volumes = QDir(folder).entryList({"set.vol*.par2"}, QDir::Files, QDir::Name);
    // makeSet(2) is expected to produce exactly two volume files, and both are renamed below.
    ASSERT_EQ(volumes.size(), 2);
    const RepairObjectPtr set = job->repairObject();
    for (int i = 0; i < volumes.size(); ++i) {
        const QString renamed = QStringLiteral("other.vol%1.par2").arg(i);
        // Each renamed volume is also added to the set as a par child, which is how the worker
        // learns of these names.
        ASSERT_TRUE(QFile::rename(folder + "/" + volumes[i], folder + "/" + renamed));
        RepairObjectPtr child = RepairObject::create();
        child->setFilename(renamed);
        child->setIsPar(true);
        set->appendChild(child);
    }
    // Damage at 100 and at 4196 hits slices 0 and 1. That needs both recovery blocks, so repair
    // succeeds only when both renamed volumes are read.
    damage(folder + "/a.bin", 100);
    damage(folder + "/a.bin", 4096 + 100);
    const auto r = run();
    EXPECT_TRUE(r.result) << runner.comments.join(" | ").toStdString();
    EXPECT_EQ(Par2Utils::MD5StringForFile(folder + "/a.bin"), md5a);
}

TEST_F(RealPar2, AFullDiskPausesTheJob)
{
    // The job folder becomes a 128 KiB tmpfs, so space runs out inside the test rather than on the
    // real disk.
    TmpfsMount disk(home.downloadsPath() + "/Job", 128 * 1024);
    if (!disk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    makeSet(4);
    damage(folder + "/a.bin", 5000);
    // Leave less room than the repaired file needs.
    QFile fill(folder + "/fill");
    ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
    // The 30000 zero bytes take up room the repaired a.bin would need.
    fill.write(QByteArray(30000, '\0'));
    fill.close();
    const auto r = run();
    EXPECT_FALSE(r.result);
    EXPECT_TRUE(job->diskNotReady());
    EXPECT_TRUE(job->isPaused());
    EXPECT_EQ(runner.lastComment(), "Could not write bytes.");
}

TEST_F(RealPar2, AReadOnlyDiskPausesTheJob)
{
    TmpfsMount disk(home.downloadsPath() + "/Job", 512 * 1024);
    if (!disk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // Six recovery blocks cover the five slices of b.bin, so the set can be repaired and the run
    // fails only when it writes.
    makeSet(6);
    ASSERT_TRUE(QFile::remove(folder + "/b.bin"));
    // With the mount read-only, creating b.bin fails, which the worker reports as "Write error."
    ASSERT_TRUE(disk.setReadOnly(true));
    const auto r = run();
    EXPECT_FALSE(r.result);
    EXPECT_TRUE(job->diskNotReady());
    EXPECT_TRUE(job->isPaused());
    EXPECT_EQ(runner.lastComment(), "Write error.");
}
