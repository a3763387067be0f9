#include "queue/files/FinalFolderMove.h"

#include "platform/UserDefaults.h"

#include "support/LogFileReader.h"
#include "support/OtherDisk.h"
#include "support/QStringPrinting.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <sys/stat.h>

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

// Cut short while the download folder is not there (its disk not mounted
// yet): the move fails, saying that the download folder is missing and what
// the final folder holds; the mover's copy cut short goes; the record stays,
// with the reason, so that a later start neither finishes the job nor
// forgets where its files went.
TEST_F(FinalMove, WithTheDownloadFolderMissingOnlyAFinalFolderHoldingEveryEntryFinishesTheJob)
{
    writeJobFiles({{"a.bin", "a"}, {"b.bin", "b"}});
    ASSERT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Moved);
    // As a kill leaves it: a.bin moved, b.bin copied in part, the rest in a
    // download folder that is not there now.
    ASSERT_TRUE(QFile::remove(finals + "/Show/b.bin"));
    ASSERT_TRUE(writeFileBytes(finals + "/Show/" + FinalFolderMove::partialName("q"), "b cut short"));

    const FinalFolderMove::Outcome out = FinalFolderMove::run("q", source, QString());
    EXPECT_EQ(out.result, Result::Failed);
    EXPECT_EQ(out.destination, finals + "/Show");
    EXPECT_TRUE(out.reason.contains("The download folder " + source + " is not there."))
        << out.reason.toStdString();
    EXPECT_TRUE(out.reason.contains("In the final folder " + finals + "/Show: a.bin."))
        << out.reason.toStdString();
    EXPECT_TRUE(out.reason.contains("Not in it: b.bin.")) << out.reason.toStdString();
    EXPECT_FALSE(logged("Files already moved"));
    EXPECT_EQ(entriesOf(finals + "/Show"), QStringList({"a.bin"}));
    EXPECT_EQ(FinalFolderMove::recordedJobs(), QStringList({"q"}));
    EXPECT_EQ(FinalFolderMove::failureReason("q"), out.reason);

    // Every entry there, but a copy cut short beside them: not finished.
    ASSERT_TRUE(writeFileBytes(finals + "/Show/b.bin", "b"));
    ASSERT_TRUE(writeFileBytes(finals + "/Show/" + FinalFolderMove::partialName("q"), "cut short"));
    EXPECT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Failed);
    EXPECT_EQ(entriesOf(finals + "/Show"), QStringList({"a.bin", "b.bin"}));
    // Every entry and nothing cut short: moved.
    EXPECT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Moved);
}

// A hidden entry arrives without its dot, and a name taken by the job's own
// entry as a numbered alternative: each counts for the one it holds.
TEST_F(FinalMove, AnEntryCountsAsThereUnderTheNameTheMoveGaveIt)
{
    writeJobFiles({{".nfo", "hidden"}, {"nfo", "plain"}});
    ASSERT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Moved);
    EXPECT_EQ(entriesOf(finals + "/Show"), QStringList({"nfo", "nfo.1."}));
    EXPECT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Moved);
    ASSERT_TRUE(QFile::remove(finals + "/Show/nfo.1."));
    const FinalFolderMove::Outcome out = FinalFolderMove::run("q", source, QString());
    EXPECT_EQ(out.result, Result::Failed);
    EXPECT_TRUE(out.reason.contains("Not in it: nfo.")) << out.reason.toStdString();
}

// Before its first entry, the recorded final folder is the job's when it is
// not there, empty, or holds only the job's entries; a folder of that name
// holding someone else's files makes the job take a numbered one, recorded
// before it is made.
TEST_F(FinalMove, ATakenUpMoveLeavesARecordedFolderThatHoldsOnlySomeoneElsesFiles)
{
    writeJobFiles({{"a.bin", "a"}, {"b.bin", "b"}});
    ASSERT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Moved);
    // Taken back to where the move found them, as if it had not begun.
    ASSERT_TRUE(QDir(finals + "/Show").removeRecursively());
    writeJobFiles({{"a.bin", "a"}, {"b.bin", "b"}});

    // Not there, then empty: made or taken, never numbered.
    EXPECT_EQ(FinalFolderMove::run("q", source, QString()).destination, finals + "/Show");
    ASSERT_TRUE(QDir(finals + "/Show").removeRecursively());
    ASSERT_TRUE(QDir().mkpath(finals + "/Show"));
    writeJobFiles({{"a.bin", "a"}, {"b.bin", "b"}});
    EXPECT_EQ(FinalFolderMove::run("q", source, QString()).destination, finals + "/Show");
    EXPECT_EQ(entriesOf(finals), QStringList({"Show"}));

    // Someone else's files in it.
    ASSERT_TRUE(QDir(finals + "/Show").removeRecursively());
    ASSERT_TRUE(QDir().mkpath(finals + "/Show"));
    ASSERT_TRUE(writeFileBytes(finals + "/Show/other.bin", "another job's"));
    writeJobFiles({{"a.bin", "a"}, {"b.bin", "b"}});
    const FinalFolderMove::Outcome out = FinalFolderMove::run("q", source, QString());
    EXPECT_EQ(out.result, Result::Moved);
    EXPECT_EQ(out.destination, finals + "/Show.1");
    EXPECT_EQ(entriesOf(finals + "/Show"), QStringList({"other.bin"}));
    EXPECT_EQ(entriesOf(finals + "/Show.1"), QStringList({"a.bin", "b.bin"}));
    // Recorded: the job's folder is that one now.
    EXPECT_EQ(FinalFolderMove::run("q", source, QString()).destination, finals + "/Show.1");
}

// Some entries moved, and the final folder gone at the restart (its disk not
// mounted, say): the move fails instead of making the folder again and
// splitting the job.
TEST_F(FinalMove, ATakenUpMoveWhoseFinalFolderIsGoneFailsAndMakesNothing)
{
    writeJobFiles({{"a.bin", "a"}, {"b.bin", "b"}});
    ASSERT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Moved);
    ASSERT_TRUE(QDir(finals + "/Show").removeRecursively());
    writeJobFiles({{"b.bin", "b"}});
    const FinalFolderMove::Outcome out = FinalFolderMove::run("q", source, QString());
    EXPECT_EQ(out.result, Result::Failed);
    EXPECT_TRUE(out.reason.contains("The final folder " + finals + "/Show is not there; a.bin went there."))
        << out.reason.toStdString();
    EXPECT_TRUE(out.reason.contains("In the download folder " + source + ": b.bin."))
        << out.reason.toStdString();
    EXPECT_TRUE(entriesOf(finals).isEmpty());
    EXPECT_EQ(entriesOf(source), QStringList({"b.bin"}));
}

// A move that fails midway keeps what it moved where it is and says which
// folders hold the job's files; nothing of the mover's is left behind.
TEST_F(FinalMove, AFailedMoveSaysWhichFoldersHoldTheJobsFiles)
{
    const OtherDisk other;
    if (!other.usableFor(finals)) GTEST_SKIP() << "no second file system here";
    UserDefaults::standard().setString(other.path(), "moveAfterDownloadPath");
    writeJobFiles({{"a.bin", "a"}, {"z/c.bin", "c"}});
    // Not moved between disks: a named pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + "/z/pipe").constData(), 0600), 0);

    const FinalFolderMove::Outcome out = FinalFolderMove::run("q", source, QString());
    const QString landed = other.path() + "/Show";
    EXPECT_EQ(out.result, Result::Failed);
    EXPECT_EQ(out.destination, landed);
    EXPECT_TRUE(out.reason.contains(":: z. In the final folder " + landed +
                                    ": a.bin. In the download folder " + source + ": z."))
        << out.reason.toStdString();
    EXPECT_EQ(entriesOf(landed), QStringList({"a.bin"}));
    EXPECT_EQ(entriesOf(source), QStringList({"z"}));
    EXPECT_EQ(FinalFolderMove::failureReason("q"), out.reason);
    FinalFolderMove::forget("q");
    EXPECT_TRUE(FinalFolderMove::failureReason("q").isEmpty());
}

// A download folder there but empty (made again while its disk is not
// mounted, say) moves nothing: the job is moved only when its final folder
// holds every entry it had.
TEST_F(FinalMove, AnEmptyDownloadFolderDoesNotMakeAHalfMovedJobMoved)
{
    writeJobFiles({{"a.bin", "a"}, {"b.bin", "b"}});
    ASSERT_EQ(FinalFolderMove::run("q", source, QString()).result, Result::Moved);
    ASSERT_TRUE(QFile::remove(finals + "/Show/b.bin"));
    ASSERT_TRUE(QDir().mkpath(source));
    const FinalFolderMove::Outcome out = FinalFolderMove::run("q", source, QString());
    EXPECT_EQ(out.result, Result::Failed);
    EXPECT_TRUE(out.reason.contains("In the final folder " + finals + "/Show: a.bin. Not in it: b.bin."))
        << out.reason.toStdString();
    EXPECT_TRUE(QFileInfo(source).isDir());
}
