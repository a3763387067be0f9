// What a step of a job made is brought to the disk, data before names, and
// a failure names the file and the system's words.

#include "core/MadeFilesSync.h"

#include "support/SyncWatch.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace {

struct Made
{
    TempHome home;
    QString job = home.makeFolder("job");
    QString staging = home.makeFolder("job/temp/.extracting-1");

    Made()
    {
        EXPECT_TRUE(writeFileBytes(staging + "/inner.dat", "extracted"));
        EXPECT_TRUE(QDir().mkpath(staging + "/sub"));
        EXPECT_TRUE(writeFileBytes(staging + "/sub/deep.dat", "deeper"));
        EXPECT_TRUE(writeFileBytes(job + "/repaired.bin", "repaired"));
    }
    static QString resolved(const QString& path) { return QFileInfo(path).canonicalFilePath(); }
};

// Every file below a folder and every folder there, and a file on its own
// with the folder holding it; each file's data before any folder's names,
// and each counted as under way while it runs.
TEST(MadeFilesSync, BringsEachFileThenEachFolderThatNamesOneToTheDisk)
{
    Made made;
    QMutex lock;
    QStringList order;
    qint64 underWay = 0;
    {
        const auto note = [&](const QString& kind) {
            return [&, kind](const QString& path) {
                QMutexLocker locker(&lock);
                order.append(kind + " " + path);
                underWay = MadeFilesSync::underWay();
                return 0;
            };
        };
        SyncWatch watch(note("folder"), note("file"));
        EXPECT_FALSE(MadeFilesSync::sync({made.staging, made.job + "/repaired.bin"}));
    }
    EXPECT_EQ(underWay, 1);
    EXPECT_EQ(MadeFilesSync::underWay(), 0);
    const QStringList files{"file " + Made::resolved(made.staging + "/inner.dat"),
                            "file " + Made::resolved(made.staging + "/sub/deep.dat"),
                            "file " + Made::resolved(made.job + "/repaired.bin")};
    const QStringList folders{
        "folder " + Made::resolved(made.staging), "folder " + Made::resolved(made.staging + "/sub"),
        "folder " + Made::resolved(made.job + "/temp"), "folder " + Made::resolved(made.job)};
    ASSERT_EQ(order.size(), files.size() + folders.size()) << order.join('\n').toStdString();
    EXPECT_EQ(QSet<QString>(order.begin(), order.begin() + files.size()),
              QSet<QString>(files.begin(), files.end()));
    EXPECT_EQ(QSet<QString>(order.begin() + files.size(), order.end()),
              QSet<QString>(folders.begin(), folders.end()));
}

// A sync the disk refuses, of a file's data or of a folder's names, and a
// file that is not there: the first failure is answered, naming the file;
// the rest is still synced.
TEST(MadeFilesSync, AnswersTheFirstFailureNamingTheFile)
{
    struct Case
    {
        const char* name;
        bool failFile;
        bool failFolder;
        QString failing; // below the made folder
        int err;
    };
    for (const Case& c : {Case{"a file's data", true, false, "inner.dat", EIO},
                          Case{"a folder's names", false, true, "sub", EIO},
                          Case{"a file gone", false, false, "gone.dat", ENOENT}}) {
        SCOPED_TRACE(c.name);
        Made made;
        int otherSyncs = 0;
        std::optional<MadeFilesSync::Failure> failed;
        {
            const auto hook = [&](bool failing) {
                return [&, failing](const QString& path) {
                    if (failing && path.endsWith("/" + c.failing)) return c.err;
                    ++otherSyncs;
                    return 0;
                };
            };
            SyncWatch watch(hook(c.failFolder), hook(c.failFile));
            QStringList paths{made.staging};
            if (c.err == ENOENT) paths.append(made.staging + "/" + c.failing);
            failed = MadeFilesSync::sync(paths);
        }
        ASSERT_TRUE(failed);
        EXPECT_EQ(QFileInfo(failed->path).fileName(), c.failing);
        EXPECT_EQ(failed->err, c.err);
        EXPECT_EQ(failed->describe(), c.failing + " could not be brought to the disk (" +
                                          QString::fromLocal8Bit(std::strerror(c.err)) + ")");
        EXPECT_GE(otherSyncs, 4);
    }
}

// A file a tool wrote with a mode that shuts the program out is brought to
// the disk with its whole file system.
TEST(MadeFilesSync, ReachesAFileItMayNotOpen)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root opens any file";
    Made made;
    const QString locked = made.staging + "/inner.dat";
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    EXPECT_FALSE(MadeFilesSync::sync({locked}));
    ::chmod(QFile::encodeName(locked).constData(), 0644);
}

} // namespace
