// The built program started on a job while its download disk has less free
// space than the user's minimum: the free-space guard holds the job, which
// fetches nothing. Killed (SIGKILL) or quit then, and started again once
// there is room, the job is not taken for one the user paused: it goes on by
// itself once the guard's first look at the disk finds the room, never
// before, and ends exact. No Resume is given.

#include "ProgramRun.h"

#include "platform/UserDefaults.h"
#include "queue/state/DBSaveRestore.h"

#include "support/TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

enum class Ending { Killed, Quit };

void PrintTo(Ending ending, std::ostream* os)
{
    *os << (ending == Ending::Killed ? "killed" : "quit");
}

class StartedWithoutRoom : public ProgramRun, public ::testing::WithParamInterface<Ending>
{
protected:
    const QList<PostedFile> files = {PostedFile::make(QStringLiteral("p1.bin"), 300000, 100000, 411),
                                     PostedFile::make(QStringLiteral("p2.bin"), 200000, 100000, 412)};

    static void setMinimumFreeSpace(double bytes)
    {
        UserDefaults::standard().setDouble(bytes, QStringLiteral("minFreeSpace"));
        UserDefaults::standard().synchronize();
    }
    // The job's row in the save state is paused.
    static bool storedPaused()
    {
        for (const QStringList& row : DBSaveRestore().loadQueue()) {
            if (row[DBSaveRestore::ColType].toInt() == DBSaveRestore::JobRow &&
                row[DBSaveRestore::ColTitle] == QStringLiteral("Holiday Pictures"))
                return row[DBSaveRestore::ColPaused].toInt() != 0;
        }
        return false;
    }
    // The position of the first line of the log holding `text`; -1 if none.
    qsizetype firstLineWith(const QString& text) const
    {
        const QStringList lines = log.lines();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(text)) return i;
        }
        return -1;
    }
};

} // namespace

TEST_P(StartedWithoutRoom, TheJobGoesOnByItselfOnceThereIsRoom)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    for (const PostedFile& f : files)
        serve(server, f);
    ASSERT_TRUE(writeNzb(nzbPath, files));
    // More than any disk has.
    setMinimumFreeSpace(1e18);
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(QStringLiteral("Out of free space: ")).isEmpty(); }));
    if (GetParam() == Ending::Killed) {
        // Stored held: the queue is saved while it runs.
        ASSERT_TRUE(waitWhileRunning([&] { return storedPaused(); }));
        ASSERT_NO_FATAL_FAILURE(killNow());
    } else {
        ASSERT_TRUE(waitWhileRunning(
            [&] { return !log.linesContaining(QStringLiteral("Holiday Pictures 105 (")).isEmpty(); }));
        ASSERT_NO_FATAL_FAILURE(quit());
    }
    EXPECT_EQ(bodyCommands(), 0);
    EXPECT_TRUE(storedPaused());

    // Room again: the minimum the other runs use.
    setMinimumFreeSpace(50e6);
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitUntilFinished());
    expectFilesInFinalFolder(files);
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Out of free space: ")).isEmpty());
    // Held until the guard's first answer, when the restore came first.
    const qsizetype held = firstLineWith(QStringLiteral("Holiday Pictures was paused for want of disk space"));
    if (held >= 0) {
        const qsizetype goesOn = firstLineWith(QStringLiteral("Holiday Pictures goes on: there is room on the disk"));
        ASSERT_GT(goesOn, held);
        EXPECT_GT(firstLineWith(QStringLiteral("Holiday Pictures 1 (")), goesOn);
    }
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Program, StartedWithoutRoom, ::testing::Values(Ending::Killed, Ending::Quit),
                         [](const auto& info) {
                             return std::string(info.param == Ending::Killed ? "Killed" : "Quit");
                         });
