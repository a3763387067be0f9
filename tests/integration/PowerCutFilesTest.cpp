// What a power cut leaves of the files a process creates itself, beside its
// stores: a small program (power_cut_file_writer) creates, writes, syncs and
// renames files under the recording preload library, as the built program
// does when a kill test cuts its power, and is killed; cutPower() then
// leaves each file it created as long as its syncs confirmed.

#include "support/PowerCutFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What power_cut_file_writer writes: byte i of a file is 'a' + i % 26.
QByteArray written(qint64 size)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// How many of the writer's bytes the file at `path` holds from its start;
// -1 when it is not there or holds other bytes.
qint64 writtenLength(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = file.readAll();
    return bytes == written(bytes.size()) ? bytes.size() : -1;
}

class PowerCut : public ::testing::Test
{
protected:
    void TearDown() override
    {
        writer.kill();
        writer.waitForFinished();
    }

    QString folder(const QString& name) const
    {
        QDir(home.path()).mkpath(name);
        return home.filePath(name);
    }

    // The writer started with the recording on, once it went through
    // `steps`; it runs on until kill().
    void start(const QStringList& steps)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BINORAMA_POWER_CUT_PRELOAD));
        environment.insert(QStringLiteral("BINORAMA_TEST_POWER_CUT_RECORD"), record);
        // A sanitized build's runtime would refuse to come after the
        // preloaded library.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") +
                                                               QStringLiteral(":verify_asan_link_order=0"));
        writer.setProcessEnvironment(environment);
        writer.start(QStringLiteral(BINORAMA_POWER_CUT_FILE_WRITER), steps);
        while (!writer.canReadLine())
            ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.readAllStandardError().toStdString();
        ASSERT_EQ(writer.readLine().trimmed(), "ready");
    }

    void kill()
    {
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(30000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);
    }

    void runAndKill(const QStringList& steps)
    {
        ASSERT_NO_FATAL_FAILURE(start(steps));
        ASSERT_NO_FATAL_FAILURE(kill());
    }

    // On the download and the final folder.
    int cutPower() const
    {
        return PowerCutFiles::cutPower(record.toStdString(), {downloads.toStdString(), finals.toStdString()});
    }

    QTemporaryDir home;
    QString record = home.filePath(QStringLiteral("record"));
    const QString downloads = folder(QStringLiteral("downloads"));
    const QString finals = folder(QStringLiteral("final"));
    QProcess writer;
};

// A file synced, written on and moved to another folder; one never synced;
// one synced by fdatasync() under two names; one outside the folders the
// cut is told of; and a file of the test's own that the writer appends to.
TEST_F(PowerCut, LeavesEachFileTheProcessCreatedAsLongAsItsSyncsConfirmed)
{
    const QString writing = folder(QStringLiteral("downloads/.writing"));
    const QString job = folder(QStringLiteral("downloads/job"));
    const QString other = folder(QStringLiteral("final/other"));
    const QString outside = folder(QStringLiteral("outside"));
    const QString mine = downloads + QStringLiteral("/mine.bin");
    ASSERT_TRUE(writeFileBytes(mine, written(1000)));

    ASSERT_NO_FATAL_FAILURE(runAndKill({
        // clang-format off
        "create", "open", writing + "/synced.bin", "write", "3000", "fsync", "write", "2000",
            "rename", job + "/synced.bin",
        "create", "openat", job + "/never.bin", "write", "1500", "close",
        "create", "open64", finals + "/linked.bin", "write", "1200", "fdatasync", "write", "300",
            "link", other + "/linked.bin", "close",
        "create", "creat", outside + "/outside.bin", "write", "800",
        "append", mine, "write", "500",
        // clang-format on
    }));
    const QList<QPair<QString, qint64>> killed{{job + "/synced.bin", 5000},     {job + "/never.bin", 1500},
                                               {finals + "/linked.bin", 1500},  {other + "/linked.bin", 1500},
                                               {outside + "/outside.bin", 800}, {mine, 1500}};
    for (const auto& [path, length] : killed)
        ASSERT_EQ(writtenLength(path), length) << path.toStdString();

    // Told no folder, as before: the files stay as the kill left them.
    EXPECT_EQ(PowerCutFiles::cutPower(record.toStdString()), 0);
    for (const auto& [path, length] : killed)
        EXPECT_EQ(writtenLength(path), length) << path.toStdString();

    // The two names of one file are one cut.
    EXPECT_EQ(cutPower(), 3);
    const QList<QPair<QString, qint64>> cut{{job + "/synced.bin", 3000},     {job + "/never.bin", 0},
                                            {finals + "/linked.bin", 1200},  {other + "/linked.bin", 1200},
                                            {outside + "/outside.bin", 800}, {mine, 1500}};
    for (const auto& [path, length] : cut)
        EXPECT_EQ(writtenLength(path), length) << path.toStdString();
}

// Each call that creates a file, with the flags the writer gives it: a file
// synced and written on, and one never synced.
TEST_F(PowerCut, KnowsEachWayOfCreatingAFile)
{
    const QStringList ways{"open", "open64", "openat", "openat64", "creat", "creat64", "tmpfile", "mkstemp"};
    QStringList steps;
    for (const QString& way : ways) {
        const QString path = downloads + "/" + way;
        steps +=
            QStringList{"create", way, path + "-synced", "write", "700", "fsync", "write", "300", "close"};
        steps += QStringList{"create", way, path + "-never", "write", "400"};
    }
    ASSERT_NO_FATAL_FAILURE(runAndKill(steps));

    EXPECT_EQ(cutPower(), 2 * ways.size());
    for (const QString& way : ways) {
        EXPECT_EQ(writtenLength(downloads + "/" + way + "-synced"), 700) << way.toStdString();
        EXPECT_EQ(writtenLength(downloads + "/" + way + "-never"), 0) << way.toStdString();
    }
}

// Each way a file's length reaches the disk, or not: each case a run of its
// own, as a sync of all files would confirm the other cases' too.
TEST_F(PowerCut, LeavesAFileAsLongAsItsLastSync)
{
    struct Case
    {
        const char* name;
        QStringList steps;
        qint64 left;
    };
    const QList<Case> cases{
        {"fsync", {"write", "600", "fsync", "write", "400"}, 600},
        {"fdatasync", {"write", "600", "fdatasync", "write", "400"}, 600},
        {"fsync of a read-only descriptor", {"write", "600", "fsync-read", "write", "400"}, 600},
        {"syncfs while open", {"write", "600", "syncfs", "write", "400"}, 600},
        {"sync while open", {"write", "600", "sync", "write", "400"}, 600},
        {"syncfs once closed", {"write", "600", "close", "syncfs", "reopen", "write", "400"}, 600},
        {"sync once closed", {"write", "600", "close", "sync", "reopen", "write", "400", "close"}, 600},
        {"a later sync", {"write", "600", "fsync", "write", "400", "fsync", "write", "100"}, 1000},
        {"shortened after its sync", {"write", "600", "fsync", "shorten", "200"}, 200},
        {"closed, never synced", {"write", "600", "close"}, 0},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        record = home.filePath(QStringLiteral("record-%1").arg(i));
        const QString path = downloads + QStringLiteral("/%1.bin").arg(i);
        ASSERT_NO_FATAL_FAILURE(runAndKill(QStringList{"create", "open", path} + c.steps));
        cutPower();
        EXPECT_EQ(writtenLength(path), c.left);
    }
}

// Files another process made while the writer recorded (as the tools the
// program runs make a job's repaired and extracted files): the writer's own
// syncs of them are what is left; one it never synced is emptied. A file of
// the test's own, there before, stays as it is.
TEST_F(PowerCut, LeavesAFileAnotherProcessMadeAsLongAsTheProcessSyncedIt)
{
    const QString mine = downloads + QStringLiteral("/mine.bin");
    ASSERT_TRUE(writeFileBytes(mine, written(1000)));
    const QString job = folder(QStringLiteral("downloads/job"));
    ASSERT_NO_FATAL_FAILURE(runAndKill({
        // clang-format off
        "elsewhere", job + "/synced.bin", "2000", "fsync-read", "append", job + "/synced.bin", "write", "500",
        "elsewhere", job + "/never.bin", "1500",
        "elsewhere", finals + "/moved.bin", "700", "fsync-read", "rename", finals + "/renamed.bin",
        "append", mine, "write", "500",
        // clang-format on
    }));
    EXPECT_EQ(cutPower(), 2);
    EXPECT_EQ(writtenLength(job + "/synced.bin"), 2000);
    EXPECT_EQ(writtenLength(job + "/never.bin"), 0);
    EXPECT_EQ(writtenLength(finals + "/renamed.bin"), 700);
    EXPECT_EQ(writtenLength(mine), 1500);
}

// While the writer still runs, as the kill tests ask before they kill.
TEST_F(PowerCut, TellsWhatACutWouldLeaveOfACreatedFile)
{
    const QString mine = downloads + QStringLiteral("/mine.bin");
    ASSERT_TRUE(writeFileBytes(mine, written(300)));
    ASSERT_NO_FATAL_FAILURE(start({
        // clang-format off
        "create", "open", downloads + "/synced.bin", "write", "900", "fsync", "write", "100",
        "create", "open", downloads + "/never.bin", "write", "500",
        // clang-format on
    }));

    const QString copy = home.filePath(QStringLiteral("copy"));
    // The test's own file is none of the writer's: nothing to tell of it.
    const QList<QPair<QString, qint64>> cases{
        {downloads + "/synced.bin", 900}, {downloads + "/never.bin", 0}, {mine, -1}};
    for (const auto& [path, left] : cases) {
        PowerCutFiles::copyWhatWouldBeLeft(record.toStdString(), path.toStdString(), copy.toStdString());
        EXPECT_EQ(writtenLength(copy), left) << path.toStdString();
    }
    EXPECT_EQ(writtenLength(downloads + "/synced.bin"), 1000);
}

} // namespace
