#include "queue/FinalFolderMove.h"

#include "platform/UserDefaults.h"

#include "support/LogFileReader.h"
#include "support/QStringPrinting.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

namespace {

using Result = FinalFolderMove::Result;

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A finished job's download folder "dl/Show" and the final folder "final",
// the move after download as the user set it.
struct FinalMove : ::testing::Test
{
    TempHome home;
    QString downloads = home.makeFolder("dl");
    QString finals = home.makeFolder("final");
    QString source = downloads + "/Show";

    FinalMove()
    {
        UserDefaults& d = UserDefaults::standard();
        d.setString(downloads, "downloadPath");
        d.setString(finals, "moveAfterDownloadPath");
        d.setBool(true, "moveAfterDownload");
    }
    void writeJobFiles(const QMap<QString, QByteArray>& files) const
    {
        for (auto it = files.begin(); it != files.end(); ++it) {
            QDir().mkpath(QFileInfo(source + "/" + it.key()).path());
            ASSERT_TRUE(writeFileBytes(source + "/" + it.key(), it.value()));
        }
    }
    bool logged(const QString& text) const
    {
        return !LogFileReader(home.logFilePath()).linesContaining(text).isEmpty();
    }
};

} // namespace

// The first move chooses the final folder (a numbered one where a folder of
// the name is there already: another job's), records it, moves, and removes
// the download folder; the record stays until the job is forgotten.
TEST_F(FinalMove, TheFirstMoveRecordsTheFolderItChose)
{
    ASSERT_TRUE(QDir().mkpath(finals + "/Show"));
    ASSERT_TRUE(writeFileBytes(finals + "/Show/other.bin", "another job's"));
    writeJobFiles({{"a.bin", "a"}, {"b.bin", "b"}});
    // Odd identifiers make names of their own inside the records' folder.
    const QString qid = "../odd/qid";
    EXPECT_NE(FinalFolderMove::recordPath(qid), FinalFolderMove::recordPath("qid"));
    EXPECT_EQ(QFileInfo(FinalFolderMove::recordPath(qid)).path(), QFileInfo(FinalFolderMove::recordPath("x")).path());

    const FinalFolderMove::Outcome out = FinalFolderMove::run(qid, source, QString());
    EXPECT_EQ(out.result, Result::Moved);
    EXPECT_EQ(out.destination, finals + "/Show.1");
    EXPECT_EQ(entriesOf(finals + "/Show.1"), QStringList({"a.bin", "b.bin"}));
    EXPECT_EQ(entriesOf(finals + "/Show"), QStringList({"other.bin"}));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(FinalFolderMove::recordedJobs(), QStringList({qid}));
    FinalFolderMove::forget(qid);
    EXPECT_TRUE(FinalFolderMove::recordedJobs().isEmpty());
}

// Cut short between two entries: the move goes on into the recorded folder,
// never into a numbered second one.
TEST_F(FinalMove, ATakenUpMoveGoesOnIntoTheRecordedFolder)
{
    writeJobFiles({{"a.bin", "a"}});
    ASSERT_EQ(FinalFolderMove::run("q", source, QString()).destination, finals + "/Show");
    // What the kill had left to move.
    writeJobFiles({{"b.bin", "b"}});
    const FinalFolderMove::Outcome out = FinalFolderMove::run("q", source, QString());
    EXPECT_EQ(out.result, Result::Moved);
    EXPECT_EQ(out.destination, finals + "/Show");
    EXPECT_EQ(entriesOf(finals), QStringList({"Show"}));
    EXPECT_EQ(entriesOf(finals + "/Show"), QStringList({"a.bin", "b.bin"}));
    EXPECT_FALSE(QFileInfo::exists(source));
}

// Taken up, the entries come from the folder chosen at the start: what is
// left of the download folder may look like a chain of single folders now.
TEST_F(FinalMove, ATakenUpMoveTakesTheEntriesOfTheFolderItBeganWith)
{
    writeJobFiles({{"a.nfo", "n"}, {"x/f.bin", "f"}});
    ASSERT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Moved);
    // Killed once a.nfo was there, before x went.
    ASSERT_TRUE(QDir().rename(finals + "/Show/x", downloads + "/x"));
    ASSERT_TRUE(QDir().mkpath(source));
    ASSERT_TRUE(QDir().rename(downloads + "/x", source + "/x"));
    ASSERT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Moved);
    EXPECT_EQ(entriesOf(finals + "/Show"), QStringList({"a.nfo", "x"}));
    EXPECT_EQ(fileBytes(finals + "/Show/x/f.bin"), "f");
}

// Where the download folder is gone: a recorded folder that is there holds
// the files (the folder goes last), and the job finishes there; otherwise
// the move fails, and no folder is made for it.
TEST_F(FinalMove, WithTheDownloadFolderGoneOnlyTheRecordedFolderFinishesTheJob)
{
    writeJobFiles({{"a.bin", "a"}});
    ASSERT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Moved);
    const FinalFolderMove::Outcome again = FinalFolderMove::run("q", source, QString());
    EXPECT_EQ(again.result, Result::Moved);
    EXPECT_EQ(again.destination, finals + "/Show");
    EXPECT_TRUE(logged("Files already moved :: "));
    EXPECT_EQ(entriesOf(finals), QStringList({"Show"}));
    EXPECT_EQ(entriesOf(finals + "/Show"), QStringList({"a.bin"}));

    // Without a record, or with its folder gone too.
    EXPECT_EQ(FinalFolderMove::run("unrecorded", source, QString()).result, Result::Failed);
    ASSERT_TRUE(QDir(finals + "/Show").removeRecursively());
    EXPECT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Failed);
    EXPECT_TRUE(entriesOf(finals).isEmpty());
}

TEST_F(FinalMove, WithoutAFinalFolderNothingIsMovedOrRecorded)
{
    UserDefaults::standard().setString(QString(), "moveAfterDownloadPath");
    writeJobFiles({{"a.bin", "a"}});
    EXPECT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::NoDestination);
    EXPECT_EQ(entriesOf(source), QStringList({"a.bin"}));
    EXPECT_TRUE(FinalFolderMove::recordedJobs().isEmpty());
}
