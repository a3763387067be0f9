// The extractors with the real tools on archives made at test time: 7zz for
// 7z and zip (passwords, encrypted names, volumes, damage, a full disk,
// hostile names and links), unar for RAR 4 archives built by hand (volumes in
// both namings, passwords, damage, a missing volume, a full disk), with
// unar's lister telling damage from a wrong password.
#include "postprocess/ToolLocator.h"
#include "postprocess/Un7z.h"
#include "postprocess/UnRar.h"
#include "postprocess/UnZip.h"
#include "queue/model/Queue.h"

#include "queue/model/StatusCodes.h"
#include "support/ArchiveFixtureBuilder.h"
#include "support/EventLoop.h"
#include "support/Rar4Builder.h"
#include "support/RecordingFileRepairExtractController.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TmpfsMount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Every entry below `folder`, links marked "@".
QStringList treeOf(const QString& folder)
{
    QStringList out;
    for (const QFileInfo& i : QDir(folder).entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // isSymLink is tested before isDir because isDir follows links, so a link to a folder is
        // still marked "@" rather than "/".
        out << i.fileName() + (i.isSymLink() ? "@" : i.isDir() ? "/" : "");
        // Linked folders are not descended, so a link pointing outside shows only as its own
        // entry; for a folder d holding x next to a link l, the result is d/, d/x, l@.
        if (i.isDir() && !i.isSymLink())
            for (const QString& sub : treeOf(i.filePath()))
                out << i.fileName() + "/" + sub;
    }
    return out;
}

// Each test gets a fresh temporary home with the job folder at Downloads/Job; the tests read
// extracted files from the temp folder inside it.
struct RealExtract : ::testing::Test
{
    TempHome home;
    RecordingFileRepairExtractController runner;
    QString folder, temp;
    QueuePtr job;
    // big is 300000 bytes, enough to need three 100 KiB volumes and to overflow the 200 KiB tmpfs
    // used in the full-disk test.
    const QByteArray big = seededPattern(300000, 1), small = "hello\n";

    void SetUp() override
    {
        // Helpers are searched for in an empty folder, so none is found there; the subclasses skip
        // the test unless the real tool is on PATH.
        ToolLocator::setHelpersFolder(home.makeFolder("no-helpers"));
        folder = home.downloadsPath() + "/Job";
        temp = folder + "/temp";
        QDir().mkpath(folder);
        job = Queue::create();
        job->setTitle("Real");
        // Archive names given to the job below are bare file names inside this folder.
        job->setDownloadUrl(folder);
        // Every run expects this status, so tests whose earlier run may have changed it set it
        // again before the next run.
        job->setStatus(JobStatus::Extracting);
    }

    // Clearing reports and comments first makes lastComment and the size check refer to this run
    // only. The 60-second wait is for the first report; the event loop then spins a little longer
    // so that a late second report would fail the size check. If no report came, value(0) returns
    // a default-constructed Report.
    template <typename W> RecordingFileRepairExtractController::Report run()
    {
        runner.reports.clear();
        runner.comments.clear();
        std::shared_ptr<W> w = W::create();
        w->setFileRepairExtractController(&runner);
        w->setQueue(job);
        w->start();
        EXPECT_TRUE(runner.waitForReports(1, 60000));
        spinEventLoop(30);
        EXPECT_EQ(runner.reports.size(), 1);
        return runner.reports.value(0);
    }

    void usePassword(const QString& password)
    {
        // An empty password also clears the has-password flag, so the empty case tests a job with
        // no password at all.
        job->setHasPassword(!password.isEmpty());
        job->setPassword(password);
    }
};

struct Real7zz : RealExtract
{
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("7zz").isEmpty()) GTEST_SKIP() << "7zz is not installed";
        RealExtract::SetUp();
    }
    // One large file at the top and one small file in a subfolder, so both nested paths and data
    // size are checked.
    QList<ArchiveFixtureBuilder::Entry> entries() const { return {{"f1.bin", big}, {"dir/t.txt", small}}; }
    bool make(const QString& name, const QString& type, const QStringList& switches = {})
    {
        return ArchiveFixtureBuilder::make7zz(folder + "/" + name, entries(), type, switches);
    }
    void expectExtracted()
    {
        EXPECT_EQ(fileBytes(temp + "/f1.bin"), big);
        EXPECT_EQ(fileBytes(temp + "/dir/t.txt"), small);
    }
};

struct RealUnar : RealExtract
{
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("unar").isEmpty()) GTEST_SKIP() << "unar is not installed";
        RealExtract::SetUp();
    }
};

} // namespace

TEST_F(Real7zz, SevenZipAndZipExtract)
{
    ASSERT_TRUE(make("x.7z", "7z"));
    job->setZ7files({"x.7z"});
    EXPECT_TRUE(run<Un7z>().result) << runner.comments.join(" | ").toStdString();
    expectExtracted();
    EXPECT_EQ(runner.lastComment(), "Extraction complete.");

    // The output is removed between the two formats so the zip check cannot pass on files left by
    // the 7z run.
    QDir(temp).removeRecursively();
    ASSERT_TRUE(make("x.zip", "zip"));
    job->setZipfiles({"x.zip"});
    EXPECT_TRUE(run<UnZip>().result);
    expectExtracted();
}

TEST_F(Real7zz, Passwords)
{
    ASSERT_TRUE(make("p.7z", "7z", {"-pabc"}));
    // -mhe=on also encrypts the 7z headers, so even the file names cannot be read without the
    // password.
    ASSERT_TRUE(make("h.7z", "7z", {"-pabc", "-mhe=on"}));
    ASSERT_TRUE(make("p.zip", "zip", {"-pabc"}));
    // -mem=AES256 uses AES instead of the default zip encryption, so both zip methods are covered.
    ASSERT_TRUE(make("a.zip", "zip", {"-pabc", "-mem=AES256"}));
    struct Case
    {
        QString archive;
        bool zip;
    };
    for (const Case& c :
         {Case{"p.7z", false}, Case{"h.7z", false}, Case{"p.zip", true}, Case{"a.zip", true}}) {
        SCOPED_TRACE(c.archive.toStdString());
        if (c.zip)
            job->setZipfiles({c.archive});
        else
            job->setZ7files({c.archive});
        // Both no password and a wrong one must fail in the same way, with nothing left in temp;
        // the status is reset each round because every failure sets CorruptFileOrWrongPassword.
        for (const QString& password : {QString(), QString("wrong")}) {
            job->setStatus(JobStatus::Extracting);
            usePassword(password);
            const auto r = c.zip ? run<UnZip>() : run<Un7z>();
            EXPECT_FALSE(r.result);
            EXPECT_EQ(job->status(), JobStatus::CorruptFileOrWrongPassword);
            EXPECT_EQ(runner.lastComment(), "Wrong password.");
            EXPECT_EQ(treeOf(temp), QStringList()) << "nothing of a failed run stays";
        }
        usePassword("abc");
        job->setStatus(JobStatus::Extracting);
        const auto r = c.zip ? run<UnZip>() : run<Un7z>();
        EXPECT_TRUE(r.result);
        expectExtracted();
        // Cleared so the next case's empty-tree check starts from an empty temp.
        QDir(temp).removeRecursively();
    }
}

TEST_F(Real7zz, VolumesStartAtTheFirst)
{
    // -mx0 stores without compression, so the 300000-plus bytes split at 100 KiB give .001, .002
    // and .003.
    ASSERT_TRUE(make("v.7z", "7z", {"-v100k", "-mx0"}));
    ASSERT_TRUE(QFile::exists(folder + "/v.7z.003"));
    // The job names the second volume; success shows the extractor goes back to the first.
    job->setZ7files({"v.7z.002"});
    EXPECT_TRUE(run<Un7z>().result) << runner.comments.join(" | ").toStdString();
    expectExtracted();

    QDir(temp).removeRecursively();
    // Without the middle volume the set is reported as incomplete, not corrupt and not as a
    // password problem.
    ASSERT_TRUE(QFile::remove(folder + "/v.7z.002"));
    job->setZ7files({"v.7z.001"});
    EXPECT_FALSE(run<Un7z>().result);
    EXPECT_EQ(runner.lastComment(), "The archive is incomplete.");
    EXPECT_EQ(treeOf(temp), QStringList());
}

TEST_F(Real7zz, DamageIsCorruption)
{
    // Stored (-mx0), so offset 150000 falls inside f1.bin's data and the 16 written bytes damage
    // content, not the headers at either end.
    ASSERT_TRUE(make("d.7z", "7z", {"-mx0"}));
    QFile f(folder + "/d.7z");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(150000);
    f.write("XXXXXXXXXXXXXXXX");
    f.close();
    job->setZ7files({"d.7z"});
    EXPECT_FALSE(run<Un7z>().result);
    EXPECT_EQ(runner.lastComment(), "Unable to extract. Archive is most likely corrupt.");
    // Damage must not move the job to the wrong-password status, since no password could mend it.
    EXPECT_EQ(job->status(), JobStatus::Extracting);
    EXPECT_EQ(treeOf(temp), QStringList());

    ASSERT_TRUE(make("t.7z", "7z"));
    // An archive cut short is told apart from damage: it is reported as incomplete.
    ASSERT_TRUE(QFile::resize(folder + "/t.7z", 200000));
    job->setZ7files({"t.7z"});
    EXPECT_FALSE(run<Un7z>().result);
    EXPECT_EQ(runner.lastComment(), "The archive is incomplete.");
}

TEST_F(Real7zz, AFullDiskPausesTheJob)
{
    // The tmpfs over the job folder has 204800 bytes against the 300000-byte f1.bin, so extraction
    // must run out of space.
    TmpfsMount disk(folder, 200 * 1024);
    if (!disk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // The archive lies elsewhere; only the extraction needs room.
    ASSERT_TRUE(ArchiveFixtureBuilder::make7zz(home.path() + "/x.zip", entries(), "zip"));
    ASSERT_TRUE(QFile::link(home.path() + "/x.zip", folder + "/x.zip"));
    job->setZipfiles({"x.zip"});
    EXPECT_FALSE(run<UnZip>().result);
    // Running out of space pauses the job and marks the disk not ready instead of failing it as
    // corrupt.
    EXPECT_TRUE(job->diskNotReady());
    EXPECT_TRUE(job->isPaused());
    EXPECT_EQ(runner.lastComment(), "No disk space left on target device.");
    EXPECT_EQ(treeOf(temp), QStringList());
}

TEST_F(Real7zz, NothingFromAnArchiveReachesOutside)
{
    const QString outside = home.makeFolder("outside");
    // The script writes a zip with a ../ entry, an absolute entry under outside, a name that
    // climbs out through a/../.., two Unix symlink entries (one to outside, one to ok.txt) and one
    // plain ok.txt.
    const QString script = QString("import sys, zipfile, stat\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                   "    z.writestr('../escape.txt', 'e')\n"
                                   "    z.writestr(sys.argv[2] + '/abs.txt', 'a')\n"
                                   "    z.writestr('a/../../up.txt', 'u')\n"
                                   "    for name, target in (('evil', sys.argv[2]), ('rel', 'ok.txt')):\n"
                                   "        zi = zipfile.ZipInfo(name)\n"
                                   "        zi.create_system = 3\n"
                                   "        zi.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                                   "        z.writestr(zi, target)\n"
                                   "    z.writestr('ok.txt', 'ok')\n");
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, folder + "/h.zip", outside});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    job->setZipfiles({"h.zip"});
    const auto r = run<UnZip>();
    // The run must still succeed: hostile entries are kept out, not treated as a failed archive.
    EXPECT_TRUE(r.result) << runner.comments.join(" | ").toStdString();
    EXPECT_EQ(treeOf(outside), QStringList());
    // The anchored pattern only matches entries directly in the download folder.
    EXPECT_EQ(treeOf(home.downloadsPath()).filter(QRegularExpression("^(escape|up|abs)")), QStringList());
    // No extracted entry may be a link, whether it pointed outside or at a sibling.
    for (const QString& entry : treeOf(temp))
        EXPECT_FALSE(entry.endsWith("@")) << entry.toStdString();
    EXPECT_EQ(fileBytes(temp + "/ok.txt"), "ok");
}

TEST_F(RealUnar, StoredArchiveAndVolumes)
{
    ASSERT_TRUE(Rar4Builder().addFile("a.bin", big).addFile("b.txt", small).writeArchive(folder + "/x.rar"));
    job->setRarfiles({"x.rar"});
    EXPECT_TRUE(run<UnRar>().result) << runner.comments.join(" | ").toStdString();
    EXPECT_EQ(fileBytes(temp + "/a.bin"), big);
    EXPECT_EQ(fileBytes(temp + "/b.txt"), small);
    EXPECT_EQ(runner.lastComment(), "Extraction complete.");

    // Both volume namings are tried; each 300000-byte set split at 100000 bytes gives three files.
    for (auto naming : {Rar4Builder::Naming::PartN, Rar4Builder::Naming::OldStyle}) {
        QDir(temp).removeRecursively();
        const QStringList vols =
            Rar4Builder().addFile("v.bin", big).writeVolumes(folder, "Vol", 100000, naming, 2);
        ASSERT_EQ(vols.size(), 3);
        // Listed by a later volume: the run starts at the first.
        job->setRarfiles({QFileInfo(vols.last()).fileName()});
        EXPECT_TRUE(run<UnRar>().result) << runner.comments.join(" | ").toStdString();
        EXPECT_EQ(fileBytes(temp + "/v.bin"), big);
        // contains needs an exact match, so the set is announced by its base name, with no part
        // number or extension, in both namings.
        EXPECT_TRUE(runner.comments.contains("Extracting: Vol"));
    }
}

TEST_F(RealUnar, AMissingVolumeOrDamageIsCorruptionNotAPasswordQuestion)
{
    const QStringList vols = Rar4Builder().addFile("v.bin", big).writeVolumes(folder, "Vol", 100000);
    ASSERT_EQ(vols.size(), 3);
    // Removing the middle volume leaves a set that begins correctly but cannot be finished.
    ASSERT_TRUE(QFile::remove(vols[1]));
    QByteArray damaged = Rar4Builder().addFile("d.bin", seededPattern(5000, 2)).build();
    // The byte 100 from the end is flipped so that the headers still parse and the damage only
    // shows while extracting.
    damaged[damaged.size() - 100] = char(damaged[damaged.size() - 100] ^ 0x55);
    ASSERT_TRUE(ArchiveFixtureBuilder::writeFile(folder + "/d.rar", damaged));
    // Headers cut short: unar cannot even parse it.
    const QByteArray whole = Rar4Builder().addFile("t.bin", seededPattern(5000, 3)).build();
    ASSERT_TRUE(ArchiveFixtureBuilder::writeFile(folder + "/t.rar", whole.left(30)));

    for (const QString& archive : {QString("Vol.part1.rar"), QString("d.rar"), QString("t.rar")}) {
        SCOPED_TRACE(archive.toStdString());
        job->setStatus(JobStatus::Extracting);
        job->setRarfiles({archive});
        EXPECT_FALSE(run<UnRar>().result);
        EXPECT_EQ(runner.lastComment(), "The archive is corrupt.") << runner.comments.join(" | ").toStdString();
        // Damage must not be turned into a request for a new password.
        EXPECT_NE(job->status(), JobStatus::CorruptFileOrWrongPassword) << "no password can mend it";
        EXPECT_EQ(treeOf(temp), QStringList()) << "the partial file is gone";
    }

    // The same damage in an encrypted archive cannot be told from a wrong
    // password: the user is asked.
    const QStringList encrypted =
        Rar4Builder().addFile("v.bin", big).setPassword("s3cret").writeVolumes(folder, "Enc", 100000);
    ASSERT_EQ(encrypted.size(), 3);
    ASSERT_TRUE(QFile::remove(encrypted[1]));
    job->setStatus(JobStatus::Extracting);
    job->setRarfiles({"Enc.part1.rar"});
    // The right password is given, yet the missing volume still comes out as the password
    // question.
    usePassword("s3cret");
    EXPECT_FALSE(run<UnRar>().result);
    EXPECT_EQ(runner.lastComment(), "Corrupt file or wrong password.");
    EXPECT_EQ(job->status(), JobStatus::CorruptFileOrWrongPassword);
}

TEST_F(RealUnar, Passwords)
{
    const QByteArray data = seededPattern(4321, 5);
    ASSERT_TRUE(Rar4Builder().addFile("a.bin", data).setPassword("s3cret").writeArchive(folder + "/p.rar"));
    ASSERT_TRUE(Rar4Builder()
                    .addFile("hidden.bin", data)
                    .setPassword("s3cret")
                    .setEncryptedHeaders(true)
                    .writeArchive(folder + "/h.rar"));
    struct Case
    {
        QString archive, password, comment;
    };
    // A missing password and a wrong one give different messages but the same status, with and
    // without encrypted headers.
    for (const Case& c : {Case{"p.rar", "", "Cannot open encrypted archive."},
                          Case{"p.rar", "wrong", "Corrupt file or wrong password."},
                          Case{"h.rar", "", "Cannot open encrypted archive."},
                          Case{"h.rar", "wrong", "Corrupt file or wrong password."}}) {
        SCOPED_TRACE((c.archive + " " + c.password).toStdString());
        job->setRarfiles({c.archive});
        job->setStatus(JobStatus::Extracting);
        usePassword(c.password);
        EXPECT_FALSE(run<UnRar>().result);
        EXPECT_EQ(job->status(), JobStatus::CorruptFileOrWrongPassword);
        EXPECT_EQ(runner.lastComment(), c.comment);
        EXPECT_EQ(treeOf(temp), QStringList());
    }
    // The right password: unar 1.10.1 as Debian ships it derives RAR 3.x
    // keys wrongly and fails here as with a wrong password. Either way
    // nothing undecrypted may be left behind.
    job->setRarfiles({"p.rar"});
    job->setStatus(JobStatus::Extracting);
    usePassword("s3cret");
    if (run<UnRar>().result) {
        EXPECT_EQ(fileBytes(temp + "/a.bin"), data);
    } else {
        EXPECT_EQ(job->status(), JobStatus::CorruptFileOrWrongPassword);
        EXPECT_EQ(treeOf(temp), QStringList());
    }
}

TEST_F(RealUnar, AFullDiskPausesTheJob)
{
    // 64 KiB of room; the 30000-byte filler below leaves at most 35536 bytes for the 50000-byte
    // a.bin.
    TmpfsMount disk(folder, 64 * 1024);
    if (!disk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // The archive lies outside the tmpfs and is only linked in, so only the output takes up room.
    ASSERT_TRUE(Rar4Builder().addFile("a.bin", seededPattern(50000, 3)).writeArchive(home.path() + "/x.rar"));
    ASSERT_TRUE(QFile::link(home.path() + "/x.rar", folder + "/x.rar"));
    job->setRarfiles({"x.rar"});
    ASSERT_TRUE(ArchiveFixtureBuilder::writeFile(folder + "/fill", QByteArray(30000, '\0')));
    EXPECT_FALSE(run<UnRar>().result);
    EXPECT_TRUE(job->diskNotReady());
    EXPECT_TRUE(job->isPaused());
    // unar's full-disk failure is reported as a read/write error, but the job is still paused and
    // the disk marked not ready.
    EXPECT_EQ(runner.lastComment(), "Read/Write error.");
}

TEST_F(RealUnar, HostileNamesStayInside)
{
    ASSERT_TRUE(Rar4Builder()
                    .addFile("../up.txt", "up")
                    .addFile(home.path() + "/abs.txt", "abs")
                    .addFile("ok.txt", "ok")
                    .writeArchive(folder + "/t.rar"));
    job->setRarfiles({"t.rar"});
    EXPECT_TRUE(run<UnRar>().result) << runner.comments.join(" | ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/up.txt"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/abs.txt"));
    EXPECT_EQ(fileBytes(temp + "/ok.txt"), "ok");
    // The count fixes temp at three entries without fixing how the two hostile names were
    // rewritten inside it.
    EXPECT_EQ(treeOf(temp).size(), 3) << treeOf(temp).join(",").toStdString();
}

TEST_F(Real7zz, ALaterFailureKeepsWhatAnEarlierArchiveExtracted)
{
    ASSERT_TRUE(make("first.7z", "7z"));
    job->setZ7files({"first.7z"});
    ASSERT_TRUE(run<Un7z>().result);
    // The file starts like a zip but its contents are junk, so the second extraction fails.
    ASSERT_TRUE(ArchiveFixtureBuilder::writeFile(folder + "/second.zip", "PK\x03\x04 not really a zip"));
    job->setZipfiles({"second.zip"});
    EXPECT_FALSE(run<UnZip>().result);
    expectExtracted();
}
