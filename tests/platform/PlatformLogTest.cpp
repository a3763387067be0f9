/*
 * Checks that PLATFORM_LOG passes the level, the formatted text and the call site to the
 * registered sink, and writes one line to the standard error stream when no sink is set. The
 * fixture installs `record`, which copies each call into the file-wide `recorded`, and puts the
 * previous sink back afterwards. standardErrorOf points file descriptor 2 at a temporary file
 * while a callback runs, so the console fallback can be read back as bytes.
 */
#include "platform/PlatformLog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace {

// Holds what the most recent call brought; `count` adds up across calls, so a test can tell no
// call from one. SetUp resets it to these defaults.
struct RecordedLine
{
    int count = 0;
    int level = -1;
    QString message;
    QString function;
    QString file;
    unsigned line = 0;
};

RecordedLine recorded;

// Each call overwrites every field but `count`, so after several calls only the last one's text
// and call site remain.
void record(const SourceLocation& where, int level, const QString& message)
{
    ++recorded.count;
    recorded.level = level;
    recorded.message = message;
    recorded.function = QString::fromUtf8(where.function_name());
    recorded.file = QString::fromUtf8(where.file_name());
    recorded.line = unsigned(where.line());
}

// A stand-in of a platform class that cannot watch a folder; returns the
// line of its log call.
struct FolderWatcher
{
    unsigned watch(const QString& folder)
    {
        // The PLATFORM_LOG call must stay on the very next line, because tests compare this value
        // with the line the sink or console reports.
        const unsigned line = __LINE__ + 1;
        PLATFORM_LOG(3, "Cannot watch folder %@ :: %@", folder, "No such file or directory");
        return line;
    }
};

class PlatformLogTest : public ::testing::Test
{
protected:
    // The previous sink is saved first, so TearDown restores it even after a test has set the sink
    // to nullptr.
    void SetUp() override { previous_ = PlatformLog::setSink(&record); recorded = {}; }
    void TearDown() override { PlatformLog::setSink(previous_); }

private:
    PlatformLog::Sink previous_ = nullptr;
};

// What the process writes to its standard error stream while `run` runs.
QByteArray standardErrorOf(const std::function<void()>& run)
{
    QTemporaryFile capture;
    if (!capture.open()) return {};
    // Flushing before the swap keeps earlier buffered output out of the capture. Flushing after
    // `run` pushes the callback's output into the file before descriptor 2 is pointed back.
    std::fflush(stderr);
    // `saved` keeps the real stderr open so dup2 can restore it. If the capture cannot open, `run`
    // is skipped and an empty array comes back.
    const int saved = dup(STDERR_FILENO);
    dup2(capture.handle(), STDERR_FILENO);
    run();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    QFile written(capture.fileName());
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

} // namespace

TEST_F(PlatformLogTest, TheRegisteredSinkGetsTheLevelTheTextAndTheCallSite)
{
    FolderWatcher watcher;
    // The `%s` inside the argument checks that argument text is not formatted again.
    const unsigned line = watcher.watch(QStringLiteral("/watched/in%s"));

    EXPECT_EQ(recorded.count, 1);
    EXPECT_EQ(recorded.level, 3);
    // Arguments are values: a conversion inside one stays as it is.
    EXPECT_EQ(recorded.message, "Cannot watch folder /watched/in%s :: No such file or directory");
    EXPECT_TRUE(recorded.function.contains("FolderWatcher::watch")) << recorded.function.toStdString();
    EXPECT_TRUE(recorded.file.endsWith("PlatformLogTest.cpp")) << recorded.file.toStdString();
    EXPECT_EQ(recorded.line, line);
}

TEST_F(PlatformLogTest, WithoutASinkTheLineGoesToTheStandardErrorStream)
{
    PlatformLog::setSink(nullptr);
    FolderWatcher watcher;
    unsigned line = 0;
    const QByteArray written = standardErrorOf([&] { line = watcher.watch(QStringLiteral("/gone")); });

    EXPECT_EQ(recorded.count, 0);
    // Console format: "[level] message (file:line)" followed by a newline.
    const QByteArray want = "[3] Cannot watch folder /gone :: No such file or directory (";
    EXPECT_TRUE(written.startsWith(want)) << written.toStdString();
    EXPECT_TRUE(written.endsWith(QByteArray("PlatformLogTest.cpp:") + QByteArray::number(line) + ")\n"))
        << written.toStdString();
    // Exactly one newline means one log call gives one line.
    EXPECT_EQ(written.count('\n'), 1);

    // Registered again, lines leave the console.
    PlatformLog::setSink(&record);
    const QByteArray after = standardErrorOf([&] { watcher.watch(QStringLiteral("/back")); });
    EXPECT_TRUE(after.isEmpty()) << after.toStdString();
    EXPECT_EQ(recorded.count, 1);
    EXPECT_EQ(recorded.message, "Cannot watch folder /back :: No such file or directory");
}
