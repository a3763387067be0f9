// The built program with a written file changed on disk before its job
// ends: cut short, changed in place or zeroed in part while the job waits
// for its last article, or cut short while the program is stopped after a
// kill (as a power cut leaves a file whose tail was not on the disk yet).
// The job ends repaired and exact, or stopped with its reason; never
// "Finished" with the wrong bytes.

#include "ProgramRun.h"

#include "platform/UserDefaults.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/DBSaveRestore.h"

#include "support/FileChanges.h"
#include "support/NntpRule.h"
#include "support/NzbFixture.h"
#include "support/Par2SetMaker.h"
#include "support/PlacementActor.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace {

const char* nameOf(FileChange how)
{
    switch (how) {
    case FileChange::CutToHalf:
        return "CutToHalf";
    case FileChange::OneByteInverted:
        return "OneByteInverted";
    case FileChange::ZeroedInPart:
        return "ZeroedInPart";
    case FileChange::ReplacedBySameSize:
        return "ReplacedBySameSize";
    case FileChange::Grown:
        return "Grown";
    }
    return "";
}

// Three files and a PAR2 set over them whose volumes hold enough blocks for
// half of one file (and, where asked, "notes.nfo" beside them, which the set
// does not name); the last article of the last file held back until the
// test lets it go.
class WrittenFileChanged : public ProgramRunWithMenu
{
protected:
    PostedFile first = PostedFile::make(QStringLiteral("first.bin"), 600000, 100000, 201);
    PostedFile second = PostedFile::make(QStringLiteral("second.bin"), 600000, 100000, 202);
    PostedFile third = PostedFile::make(QStringLiteral("third.bin"), 600000, 100000, 203);
    PostedFile notes = PostedFile::make(QStringLiteral("notes.nfo"), 200000, 100000, 204);
    QList<PostedFile> par2;
    std::shared_ptr<NntpGate> gate = std::make_shared<NntpGate>();
    QByteArray held;
    bool notesServed = false;

    void serveTheJob(bool withSet, bool withNotes = false)
    {
        ASSERT_NO_FATAL_FAILURE(storeServer(3));
        QList<PostedFile> files;
        if (withSet) {
            // Slices of 20 KB: half of a file is 15 of them; the volumes
            // hold 40.
            QString output;
            par2 = par2SetFor(home.makeFolder(QStringLiteral("staging")), QStringLiteral("Holiday"),
                              {first, second, third}, 20000, 40, 100000, &output);
            ASSERT_GE(par2.size(), 2) << output.toStdString();
            files = par2;
        }
        files << first << second;
        if (withNotes) files << notes;
        notesServed = withNotes;
        files << third;
        for (const PostedFile& f : files)
            serve(server, f);
        held = third.bracketedMid(third.mids.size() - 1);
        server.addRule(NntpRule::on("BODY").withArgument(held).heldBy(gate));
        ASSERT_TRUE(writeNzb(nzbPath, files));
    }

    // The first run, until the first file is written and the held article
    // asked for.
    void runUntilTheFirstFileWaits()
    {
        ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
        ASSERT_TRUE(waitWhileRunning([&] {
            return partFinished(first.name) && (par2.isEmpty() || partFinished(par2[0].name)) &&
                   server.bodyRequests(held) >= 1;
        }));
        ASSERT_FALSE(jobEnded());
        ASSERT_TRUE(fileBytes(QDir(jobFolder()).filePath(first.name)) == first.data);
    }

    // The first run, until "notes.nfo" (beside the set) is on the disk as
    // written and the held article asked for; the file is then cut to half
    // and the held article let go. Answers the file's path.
    QString cutTheNotesOnTheDiskWhileTheJobWaits()
    {
        EXPECT_NO_FATAL_FAILURE(start({nzbPath}));
        EXPECT_TRUE(waitWhileRunning(
            [&] { return onTheDiskAsWritten(notes.name) && server.bodyRequests(held) >= 1; }));
        const QString path = QDir(jobFolder()).filePath(notes.name);
        EXPECT_TRUE(clockPassedTheLastChangeOf(path, home.path()));
        EXPECT_TRUE(changeOnDisk(path, FileChange::CutToHalf));
        gate->open();
        return path;
    }

    // Never "Finished" with a file that is not what was posted.
    void expectNoFinishWithWrongBytes()
    {
        if (!finishedLogged()) return;
        const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
        QList<PostedFile> posted{first, second, third};
        if (notesServed) posted << notes;
        for (const PostedFile& f : std::as_const(posted)) {
            const QByteArray bytes = fileBytes(QDir(landed).filePath(f.name));
            EXPECT_EQ(bytes.size(), f.data.size()) << f.name.toStdString();
            EXPECT_TRUE(bytes == f.data) << f.name.toStdString();
        }
    }
};

class WrittenFileChangedWhileItsJobWaits : public WrittenFileChanged,
                                           public ::testing::WithParamInterface<FileChange>
{
};

} // namespace

// With a set: the changed file is checked again against the set before the
// end is judged, the volumes it needs are fetched and par2 repairs it; the
// PAR2 files are not deleted before that.
TEST_P(WrittenFileChangedWhileItsJobWaits, TheSetRepairsItAndTheJobEndsExact)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    ASSERT_NO_FATAL_FAILURE(serveTheJob(true));
    ASSERT_NO_FATAL_FAILURE(runUntilTheFirstFileWaits());
    ASSERT_TRUE(clockPassedTheLastChangeOf(QDir(jobFolder()).filePath(first.name), home.path()));
    ASSERT_TRUE(changeOnDisk(QDir(jobFolder()).filePath(first.name), GetParam()));
    gate->open();
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    expectNoFinishWithWrongBytes();
    ASSERT_NO_FATAL_FAILURE(expectRepairedInFinalFolder(first));
    EXPECT_FALSE(log.linesContaining(QStringLiteral("changed on disk after it was checked")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(quit());
}

// Without a set nothing can tell which bytes are right: the job stops for
// the user and says which file changed and how.
TEST_P(WrittenFileChangedWhileItsJobWaits, WithoutASetTheJobStopsForTheUserNamingTheFile)
{
    ASSERT_NO_FATAL_FAILURE(serveTheJob(false));
    ASSERT_NO_FATAL_FAILURE(runUntilTheFirstFileWaits());
    ASSERT_TRUE(clockPassedTheLastChangeOf(QDir(jobFolder()).filePath(first.name), home.path()));
    ASSERT_TRUE(changeOnDisk(QDir(jobFolder()).filePath(first.name), GetParam()));
    gate->open();
    const QString stopped = QStringLiteral("Holiday Pictures 27 (");
    ASSERT_TRUE(
        waitWhileRunning([&] { return finishedLogged() || !log.linesContaining(stopped).isEmpty(); }));
    EXPECT_FALSE(finishedLogged());
    expectNoFinishWithWrongBytes();
    EXPECT_FALSE(log.linesContaining(QDir(jobFolder()).filePath(first.name) +
                                     QStringLiteral(" changed on disk after it was written: "))
                     .isEmpty());
    ASSERT_NO_FATAL_FAILURE(quit());
    // The file stays where it was, as it is now, for the user to look at.
    EXPECT_TRUE(QFileInfo::exists(QDir(jobFolder()).filePath(first.name)));
}

INSTANTIATE_TEST_SUITE_P(Changes, WrittenFileChangedWhileItsJobWaits,
                         ::testing::Values(FileChange::CutToHalf, FileChange::OneByteInverted,
                                           FileChange::ZeroedInPart),
                         [](const ::testing::TestParamInfo<FileChange>& info) {
                             return std::string(nameOf(info.param));
                         });

namespace {

struct PlacedChangeCase
{
    const char* name;
    // The file is a member of the set; else "notes.nfo", beside it.
    bool member;
    FileChange how;
};

void PrintTo(const PlacedChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChangedRightAfterPlacement : public WrittenFileChanged,
                                   public ::testing::WithParamInterface<PlacedChangeCase>
{
};

} // namespace

// Another program acts on a file the moment it appears in the job's folder,
// before the program has confirmed its write, within one tick of the file
// system's clock: it cuts it, grows it or inverts one byte by a plain write.
// The job never ends "Finished" over the changed file: it stops naming it,
// fetches it again, or its set repairs it.
TEST_P(ChangedRightAfterPlacement, TheJobNeverEndsFinishedOverTheChangedFile)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const PlacedChangeCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(serveTheJob(true, true));
    gate->open();
    const PostedFile& changed = c.member ? second : notes;
    PlacementActor actor(jobFolder(), changed.name, c.how);
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    const QString stopped = QStringLiteral("Holiday Pictures 27 (");
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded() || !log.linesContaining(stopped).isEmpty(); }));
    ASSERT_TRUE(actor.acted());
    std::cout << changed.name.toStdString() << " changed " << actor.actedAfterUs()
              << " us after its arrival was read" << std::endl;
    expectNoFinishWithWrongBytes();
    if (!finishedLogged()) {
        EXPECT_FALSE(log.linesContaining(stopped).isEmpty());
        EXPECT_FALSE(
            log.linesContaining(changed.name + QStringLiteral(" changed on disk after it was written: ")).isEmpty());
    }
    ASSERT_NO_FATAL_FAILURE(quit());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedRightAfterPlacement,
    ::testing::Values(PlacedChangeCase{"BesideTheSetCut", false, FileChange::CutToHalf},
                      PlacedChangeCase{"BesideTheSetGrown", false, FileChange::Grown},
                      PlacedChangeCase{"BesideTheSetOneByteInverted", false, FileChange::OneByteInverted},
                      PlacedChangeCase{"SetMemberCut", true, FileChange::CutToHalf},
                      PlacedChangeCase{"SetMemberGrown", true, FileChange::Grown},
                      PlacedChangeCase{"SetMemberOneByteInverted", true, FileChange::OneByteInverted}),
    [](const auto& info) { return std::string(info.param.name); });

// Killed once the first file is written and saved as written; the file cut
// to half while the program is stopped, as a power cut leaves a file whose
// tail was not on the disk yet. After the restart the file is read again,
// its set repairs it, and the job ends exact.
TEST_F(WrittenFileChanged, AFileCutShortWhileTheProgramIsStoppedAfterAKillIsRepaired)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const QString watch = useWatchFolder();
    ASSERT_NO_FATAL_FAILURE(serveTheJob(true));
    ASSERT_NO_FATAL_FAILURE(runUntilTheFirstFileWaits());
    // Another NZB dropped into the watch folder: its admission saves the
    // queue at once, with the first file written.
    ASSERT_TRUE(saveThroughTheWatchFolder(watch, 204, {first.name, par2[0].name}));
    ASSERT_NO_FATAL_FAILURE(killNow());
    ASSERT_TRUE(changeOnDisk(QDir(jobFolder()).filePath(first.name), FileChange::CutToHalf));

    server.clearRules();
    server.clearRecords();
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    expectNoFinishWithWrongBytes();
    ASSERT_NO_FATAL_FAILURE(expectRepairedInFinalFolder(first));
    // Only the file's own articles were not fetched again: it was repaired.
    for (qsizetype i = 0; i < first.mids.size(); ++i)
        EXPECT_EQ(server.bodyRequests(first.bracketedMid(i)), 0);
    ASSERT_NO_FATAL_FAILURE(quit());
}

namespace {

// The stored job's reason for its stop and the stored mark of its file
// `name`, as the save state holds them.
struct StoredStop
{
    qint64 status = -1;
    QString reason;
    QString mark;
};
StoredStop storedStopOf(const QString& title, const QString& name)
{
    StoredStop stop;
    for (const QStringList& row : DBSaveRestore().loadQueue()) {
        const qint64 type = row[DBSaveRestore::ColType].toLongLong();
        if (type == DBSaveRestore::JobRow && row[DBSaveRestore::ColTitle] == title) {
            stop.status = row[DBSaveRestore::ColStatus].toLongLong();
            stop.reason = row[DBSaveRestore::ColMaxsize];
        } else if (type == DBSaveRestore::FilepartRow && row[DBSaveRestore::ColTitle] == name) {
            stop.mark = row[DBSaveRestore::ColGroups];
        }
    }
    return stop;
}

} // namespace

// A file beside the set (the set does not name it) cut to half while its
// job waits for its last article: the job stops for the user naming the
// file, which carries its mark. Resumed, the job goes on with the file as
// it is (the set's files are whole) and ends finished with the file counted
// and one warning, never as a bare "Finished"; stopped and started again at
// the pause first, it comes back with its reason and the file's mark, and
// its resume goes on the same way.
class AFileBesideTheSetCutToHalf : public WrittenFileChanged, public ::testing::WithParamInterface<int>
{
};

TEST_P(AFileBesideTheSetCutToHalf, StopsTheJobAndAfterTheResumeItsEndCountsTheFile)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const int restarts = GetParam();
    ASSERT_NO_FATAL_FAILURE(serveTheJob(true, true));
    // On the disk as written, its articles let go, then cut.
    const QString path = cutTheNotesOnTheDiskWhileTheJobWaits();
    ASSERT_FALSE(HasFailure());
    const QString title = QStringLiteral("Holiday Pictures");
    const QString why = QStringLiteral("it is 100000 bytes long, it was 200000");
    const QString reason = QStringLiteral("changed on disk after it was written: notes.nfo: ") + why +
                           QStringLiteral("; Resume goes on with it as it is, and the job's end counts it");
    ASSERT_TRUE(waitWhileRunning(
        [&] { return finishedLogged() || !log.linesContaining(title + QStringLiteral(" 27 (")).isEmpty(); }));
    EXPECT_FALSE(finishedLogged());
    EXPECT_EQ(
        log.linesContaining(path + QStringLiteral(" changed on disk after it was written: ") + why).size(),
        1);

    for (int run = 0; run < restarts; ++run) {
        SCOPED_TRACE(run);
        // Stopped at the pause: the save state holds the reason and the mark.
        ASSERT_NO_FATAL_FAILURE(quit());
        const StoredStop stored = storedStopOf(title, notes.name);
        EXPECT_EQ(stored.status, JobStatus::PausedPossiblyIncomplete);
        EXPECT_EQ(stored.reason, reason);
        EXPECT_EQ(stored.mark, why);
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning(
            [&] { return !log.linesContaining(title + QStringLiteral(" 27 (")).isEmpty(); }));
    }
    ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    ASSERT_TRUE(finishedLogged());
    // One warning at the end, with the file counted after the code's text;
    // the file the user took as it is warns no more.
    ASSERT_TRUE(waitForEndWarning(title));
    const QStringList ended = log.linesContaining(QStringLiteral("Finished :: Holiday Pictures"));
    ASSERT_EQ(ended.size(), 1) << log.warningsAbout(title).join(u'\n').toStdString();
    EXPECT_TRUE(ended.first().startsWith(QStringLiteral("[WARN]"))) << ended.first().toStdString();
    EXPECT_TRUE(
        ended.first().endsWith(QStringLiteral("Finished :: Holiday Pictures (1 file changed on disk)")))
        << ended.first().toStdString();
    EXPECT_EQ(log.linesContaining(QStringLiteral("[WARN]")).filter(path).size(), restarts == 0 ? 1 : 0)
        << log.linesContaining(QStringLiteral("[WARN]")).join(u'\n').toStdString();
    // Its files as they are: the set's exact, the changed file as the user
    // left it; the job not stopped again.
    EXPECT_EQ(log.linesContaining(QStringLiteral("Files changed on disk after they were written")).size(),
              restarts == 0 ? 1 : 0);
    const QString landed = QDir(finalFolder).filePath(title);
    for (const PostedFile& f : {first, second, third})
        EXPECT_TRUE(fileBytes(QDir(landed).filePath(f.name)) == f.data) << f.name.toStdString();
    EXPECT_TRUE(fileBytes(QDir(landed).filePath(notes.name)) == notes.data.left(100000));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Restarts, AFileBesideTheSetCutToHalf, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("ResumedInTheSameRun")
                                                    : std::string("ResumedAfterTwoRestartsAtThePause");
                         });

// A job without PAR2 files whose first file the user deletes while the job
// waits for its last article: the job stops for the user naming the file
// (the line that tells of a written file missing from the disk stays);
// resumed, it ends partly finished with the file counted as missing.
TEST_F(WrittenFileChanged, AFileOfAJobWithoutASetDeletedWhileItsJobWaitsStopsItAndIsCountedAtItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(serveTheJob(false));
    ASSERT_NO_FATAL_FAILURE(runUntilTheFirstFileWaits());
    // Deleted once its write is confirmed: one deleted before is not what
    // was written, and is fetched again.
    ASSERT_TRUE(waitWhileRunning([&] { return onTheDiskAsWritten(first.name); }));
    const QString path = QDir(jobFolder()).filePath(first.name);
    ASSERT_TRUE(QFile::remove(path));
    gate->open();
    const QString title = QStringLiteral("Holiday Pictures");
    ASSERT_TRUE(waitWhileRunning([&] {
        return finishedLogged() || !log.linesContaining(title + QStringLiteral(" 27 (")).isEmpty() ||
               !log.linesContaining(title + QStringLiteral(" 16 (")).isEmpty();
    }));
    EXPECT_FALSE(finishedLogged());
    EXPECT_TRUE(log.linesContaining(title + QStringLiteral(" 16 (")).isEmpty());
    EXPECT_EQ(
        log.linesContaining(path + QStringLiteral(" changed on disk after it was written: it is no longer "
                                                  "on the disk"))
            .size(),
        1);
    EXPECT_FALSE(
        log.linesWithMessage(QStringLiteral("Downloaded file not found on disk :: ") + path).isEmpty());

    ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
    ASSERT_TRUE(waitWhileRunning(
        [&] { return finishedLogged() || !log.linesContaining(title + QStringLiteral(" 16 (")).isEmpty(); }));
    EXPECT_FALSE(finishedLogged());
    ASSERT_TRUE(waitForEndWarning(title));
    EXPECT_TRUE(
        log.warnedEndingWith(title, QStringLiteral("Partial finished :: Holiday Pictures (1 file missing)")))
        << log.warningsAbout(title).join(u'\n').toStdString();
    const QString landed = QDir(finalFolder).filePath(title);
    EXPECT_FALSE(QFileInfo::exists(QDir(landed).filePath(first.name)));
    for (const PostedFile& f : {second, third})
        EXPECT_TRUE(fileBytes(QDir(landed).filePath(f.name)) == f.data) << f.name.toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
}

namespace {

// The line the program logs when the user asks for a written file of an NZB
// job again: its articles went once it was written.
QString cannotBeFetchedAgain(const QString& name)
{
    return name + QStringLiteral(" cannot be downloaded again: its articles are no longer kept");
}

} // namespace

// The user asks for a written file again (the files pane's "Download") that
// its NZB job can no longer fetch: stopped for that file changed on disk, or
// ended. The job is never left queued with nothing to fetch: it stays where
// it was, the file keeps what it was marked with, and the user is told why
// and what would fetch it (the NZB opened again). A quit and a start bring
// the job back as it was, never "could not be restored", never queued.
TEST_F(WrittenFileChanged, DownloadAskedOfAChangedFileOfAStoppedJobIsRefusedAndTheJobComesBackStopped)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    ASSERT_NO_FATAL_FAILURE(serveTheJob(true, true));
    cutTheNotesOnTheDiskWhileTheJobWaits();
    ASSERT_FALSE(HasFailure());
    const QString title = QStringLiteral("Holiday Pictures");
    const QString stopped = title + QStringLiteral(" 27 (");
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded() || !log.linesContaining(stopped).isEmpty(); }));
    ASSERT_FALSE(jobEnded());
    const qsizetype notesAsked = server.bodyRequests(notes.bracketedMid(0));

    const qsizetype queued = log.linesContaining(title + QStringLiteral(" 105 (")).size();
    ASSERT_NO_FATAL_FAILURE(pickOnFile(title, notes.name, "mnuItemDownload"));
    ASSERT_TRUE(
        waitWhileRunning([&] { return !log.linesContaining(cannotBeFetchedAgain(notes.name)).isEmpty(); }));
    ASSERT_TRUE(menu->pick({QStringLiteral("press:OK")}));
    ASSERT_TRUE(waitWhileRunning([&] {
        return !log.linesContaining(QStringLiteral("Button from the test action pipe: OK")).isEmpty();
    }));
    // Where it was: no other status, nothing asked of the server.
    EXPECT_EQ(log.linesContaining(title + QStringLiteral(" 105 (")).size(), queued);
    EXPECT_EQ(server.bodyRequests(notes.bracketedMid(0)), notesAsked);
    ASSERT_NO_FATAL_FAILURE(quit());
    const QString why = QStringLiteral("it is 100000 bytes long, it was 200000");
    EXPECT_EQ(storedStopOf(title, notes.name).status, JobStatus::PausedPossiblyIncomplete);
    EXPECT_EQ(storedStopOf(title, notes.name).mark, why);

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(stopped).isEmpty(); }));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("could not be restored")).isEmpty());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Not restored")).isEmpty());
    EXPECT_TRUE(log.linesContaining(title + QStringLiteral(" 105 (")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(storedStopOf(title, notes.name).status, JobStatus::PausedPossiblyIncomplete);
    EXPECT_EQ(storedStopOf(title, notes.name).mark, why);
}

// The same of a written file of a job that has ended partly finished (a
// file no server has, no set): it stays ended, at every start.
TEST_F(WrittenFileChanged, DownloadAskedOfAWrittenFileOfAnEndedJobIsRefusedAndTheJobComesBackEnded)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(3));
    for (const PostedFile& f : {first, second, notes})
        serve(server, f);
    loseArticles(server, notes);
    ASSERT_TRUE(writeNzb(nzbPath, {first, second, notes}));
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    const QString title = QStringLiteral("Holiday Pictures");
    const QString ended = title + QStringLiteral(" 16 (Partial finished)");
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(ended).isEmpty(); }));

    ASSERT_NO_FATAL_FAILURE(pickOnFile(title, first.name, "mnuItemDownload"));
    ASSERT_TRUE(
        waitWhileRunning([&] { return !log.linesContaining(cannotBeFetchedAgain(first.name)).isEmpty(); }));
    ASSERT_TRUE(menu->pick({QStringLiteral("press:OK")}));
    ASSERT_TRUE(waitWhileRunning([&] {
        return !log.linesContaining(QStringLiteral("Button from the test action pipe: OK")).isEmpty();
    }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(storedJobs(), (QList<QPair<QString, qint64>>{{title, JobStatus::PartialFinished}}));

    for (int restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE(restart);
        server.clearRecords();
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(ended).isEmpty(); }));
        EXPECT_TRUE(log.linesContaining(QStringLiteral("could not be restored")).isEmpty());
        EXPECT_TRUE(log.linesContaining(title + QStringLiteral(" 105 (")).isEmpty());
        EXPECT_EQ(server.bodyRequests(notes.bracketedMid(0)), 0);
        ASSERT_NO_FATAL_FAILURE(quit());
        EXPECT_EQ(storedJobs(), (QList<QPair<QString, qint64>>{{title, JobStatus::PartialFinished}}));
    }
    EXPECT_TRUE(fileBytes(QDir(jobFolder()).filePath(first.name)) == first.data);
}

// A job without a set, one file of which no server has, another written
// file of which the user deletes while the job waits for its last article:
// the road to its partial end checks its written files as the road to its
// finish does. It stops for the user naming the deleted file; resumed, it
// ends partly finished counting both.
TEST_F(WrittenFileChanged, AJobPartlyFinishedChecksItsWrittenFilesBeforeItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(serveTheJob(false, true));
    loseArticles(server, notes);
    ASSERT_NO_FATAL_FAILURE(runUntilTheFirstFileWaits());
    ASSERT_TRUE(waitWhileRunning([&] { return onTheDiskAsWritten(first.name); }));
    const QString path = QDir(jobFolder()).filePath(first.name);
    ASSERT_TRUE(QFile::remove(path));
    gate->open();
    const QString title = QStringLiteral("Holiday Pictures");
    const QString stopped = title + QStringLiteral(" 27 (");
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded() || !log.linesContaining(stopped).isEmpty(); }));
    EXPECT_FALSE(jobEnded());
    EXPECT_EQ(
        log.linesContaining(path + QStringLiteral(" changed on disk after it was written: it is no longer on "
                                                  "the disk"))
            .size(),
        1);

    ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    ASSERT_TRUE(waitForEndWarning(title));
    EXPECT_TRUE(log.warnedEndingWith(
        title, QStringLiteral("Partial finished :: Holiday Pictures (2 files and 2 articles missing)")))
        << log.warningsAbout(title).join(u'\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
}

namespace {

// With the move to the final folder on, and off.
class DeselectedAtAStop : public WrittenFileChanged, public ::testing::WithParamInterface<bool>
{
};

} // namespace

// A job without a set stops for the user (a written file of it deleted
// while it waits for its last article). At that stop the user deselects
// another written, whole file, and resumes: the job ends partly finished,
// counting the deleted file only. A quit and a start: the deselected file
// comes back deselected, never as a file not fetched. "Download" on it (as
// a tick does) takes it back as written where it is now: read in the
// background (no stamp survives a restart), no dialog, nothing fetched, the
// job's end kept. "Download and Open" opens it where its proof read it. It
// is stored as written from then on.
TEST_P(DeselectedAtAStop, AWrittenFileDeselectedAtAStopIsTakenBackAfterARestartWhereItIs)
{
    UserDefaults::standard().setBool(GetParam(), QStringLiteral("moveAfterDownload"));
    UserDefaults::standard().synchronize();
    ASSERT_NO_FATAL_FAILURE(serveTheJob(false));
    const QString opened = home.path() + QStringLiteral("/opened.txt");
    environment.insert(QStringLiteral("BINORAMA_TEST_OPENED_FILES"), opened);
    ASSERT_NO_FATAL_FAILURE(runUntilTheFirstFileWaits());
    ASSERT_TRUE(
        waitWhileRunning([&] { return onTheDiskAsWritten(first.name) && onTheDiskAsWritten(second.name); }));
    ASSERT_TRUE(QFile::remove(QDir(jobFolder()).filePath(first.name)));
    gate->open();
    const QString title = QStringLiteral("Holiday Pictures");
    const auto ended = [&] {
        return finishedLogged() || !log.linesContaining(title + QStringLiteral(" 16 (")).isEmpty();
    };
    ASSERT_TRUE(waitWhileRunning(
        [&] { return ended() || !log.linesContaining(title + QStringLiteral(" 27 (")).isEmpty(); }));
    ASSERT_FALSE(ended());
    ASSERT_NO_FATAL_FAILURE(pickOnFile(title, second.name, "menuItemDeselect"));
    ASSERT_TRUE(waitWhileRunning(
        [&] { return !log.linesContaining(second.name + QStringLiteral(" _0_")).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
    ASSERT_TRUE(waitWhileRunning(ended));
    EXPECT_FALSE(finishedLogged());
    ASSERT_TRUE(waitForEndWarning(title));
    EXPECT_TRUE(
        log.warnedEndingWith(title, QStringLiteral("Partial finished :: Holiday Pictures (1 file missing)")))
        << log.warningsAbout(title).join(u'\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
    const QString moved = QDir(finalFolder).filePath(title + QStringLiteral("/") + second.name);
    const QString where = QFileInfo::exists(moved) ? moved : QDir(jobFolder()).filePath(second.name);
    EXPECT_TRUE(fileBytes(where) == second.data) << where.toStdString();
    const qsizetype asked = server.bodyRequests(second.bracketedMid(0));

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning(
        [&] { return !log.linesContaining(title + QStringLiteral(" 16 (Partial finished)")).isEmpty(); }));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Restored without the articles of its file")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(pickOnFile(title, second.name, "mnuItemDownload"));
    const QString takenBack = second.name + QStringLiteral(" is taken back as written");
    ASSERT_TRUE(waitWhileRunning([&] {
        return !log.linesContaining(takenBack).isEmpty() ||
               !log.linesContaining(QStringLiteral("Dialog shown: ")).isEmpty();
    }));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Dialog shown: ")).isEmpty())
        << log.linesContaining(QStringLiteral("Dialog shown: ")).join(u'\n').toStdString();
    EXPECT_FALSE(
        log.linesContaining(second.name + QStringLiteral(" is read to take it back as written")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(pickOnFile(title, second.name, "mnuItemDownloadLaunch"));
    ASSERT_TRUE(waitWhileRunning([&] { return fileBytes(opened).contains(where.toUtf8()); }));
    EXPECT_EQ(fileBytes(opened), where.toUtf8() + '\n');
    EXPECT_EQ(server.bodyRequests(second.bracketedMid(0)), asked);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(storedPartStatus().value(second.name), FilePartStatus::Finished);
    EXPECT_EQ(storedJobs(), (QList<QPair<QString, qint64>>{{title, JobStatus::PartialFinished}}));
}

INSTANTIATE_TEST_SUITE_P(Move, DeselectedAtAStop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("MovedToTheFinalFolder")
                                               : std::string("LeftInTheDownloadFolder");
                         });
