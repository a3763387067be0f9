// What one command of a page tells of the files it could not have: once,
// whatever their number, each reason with its first file in full and the
// others by their first names and the count of the rest.

#include "queue/FileRefusal.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

const QString kLastSteps = QStringLiteral("its job has gone through its last steps");
const QString kAddingAgain = QStringLiteral("Adding the job again downloads it anew.");

FileRefusal lastSteps(const QString& file)
{
    return {file, QStringLiteral("cannot be downloaded"), kLastSteps, kAddingAgain};
}

FileRefusal notKept(const QString& file, bool notOnTheDisk = false)
{
    FileRefusal r{file, QStringLiteral("cannot be downloaded again"),
                  QStringLiteral("its articles are no longer kept"),
                  QStringLiteral("Opening the NZB again downloads the whole job anew.")};
    r.notOnTheDisk = notOnTheDisk;
    return r;
}

QList<FileRefusal> volumes(int n)
{
    QList<FileRefusal> out;
    for (int i = 1; i <= n; ++i)
        out << lastSteps(QStringLiteral("v%1.par2").arg(i));
    return out;
}

} // namespace

TEST(FileRefusal, OneCommandTellsItsRefusalsOnceWithTheirCountAndFirstNames)
{
    const struct
    {
        const char* name;
        QList<FileRefusal> refusals;
        QString title;
        QString info;
    } cases[] = {
        {"one file", volumes(1), "The file cannot be downloaded.",
         "v1.par2 cannot be downloaded: its job has gone through its last steps. Adding the job again "
         "downloads it anew."},
        {"two files", volumes(2), "2 files cannot be downloaded.",
         "v1.par2 cannot be downloaded: its job has gone through its last steps. Adding the job again "
         "downloads it anew. The same holds for v2.par2."},
        {"four files", volumes(4), "4 files cannot be downloaded.",
         "v1.par2 cannot be downloaded: its job has gone through its last steps. Adding the job again "
         "downloads it anew. The same holds for v2.par2, v3.par2 and v4.par2."},
        {"four hundred files", volumes(400), "400 files cannot be downloaded.",
         "v1.par2 cannot be downloaded: its job has gone through its last steps. Adding the job again "
         "downloads it anew. The same holds for v2.par2, v3.par2, v4.par2 and 396 more."},
        {"two reasons, each told once",
         {notKept("a.bin"), lastSteps("v1.par2"), notKept("b.bin")},
         "3 files are left as they were.",
         "a.bin cannot be downloaded again: its articles are no longer kept. Opening the NZB again downloads "
         "the whole job anew. The same holds for b.bin.\n\nv1.par2 cannot be downloaded: its job has gone "
         "through its last steps. Adding the job again downloads it anew."},
        {"a file asked to be opened that is nowhere",
         {notKept("a.bin", true)},
         "The file cannot be opened.",
         "a.bin cannot be opened: it is no longer on the disk, and its articles are no longer kept. Opening "
         "the NZB again downloads the whole job anew."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileRefusal::Told told = FileRefusal::toldOf(c.refusals);
        EXPECT_EQ(told.title, c.title);
        EXPECT_EQ(told.info, c.info);
    }
    EXPECT_TRUE(FileRefusal::toldOf({}).title.isEmpty());
    EXPECT_TRUE(FileRefusal().sentence().isEmpty());
}
