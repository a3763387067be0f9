// What a job's files lack at its end, part by part and for the job: the
// text of the files pane and the counts of a job's end.

#include "queue/files/FileShortfall.h"
#include "queue/model/Queue.h"
#include "queue/model/RepairObject.h"
#include "queue/model/StatusCodes.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

struct PartCase
{
    const char* name;
    qint64 status;
    bool downloaded;
    bool incomplete;
    qint64 missing; // articles the writer found missing
    qint64 checkbox;
    const char* reason; // of a failed write
    FileShortfall::State state;
    const char* label;
    const char* text;
    // Written, then found not as written on the disk.
    QString notAsWritten = QString();
    // The proof kept of what was written: with status 0 and not written, a
    // written file the user deselected.
    QString keptProof = QString();
};

QueuePtr makePart(const QueuePtr& job, const PartCase& c)
{
    QueuePtr part = Queue::create();
    part->setIsFilepart(true);
    part->setQueue(job);
    part->setFilename(QString::fromLatin1(c.name));
    part->setIspar(QString::fromLatin1(c.name).endsWith(QLatin1String(".par2")));
    part->setCheckbox(c.checkbox);
    part->setTotalSegments(5);
    part->setStatus(c.status);
    part->setIsDownloaded(c.downloaded);
    part->setIsIncomplete(c.incomplete);
    part->setTotalMissingArticles(c.missing);
    part->setFailureReason(QString::fromLatin1(c.reason));
    part->setNotAsWritten(c.notAsWritten);
    part->setMd5(c.keptProof);
    job->appendFilepart(part);
    return part;
}

} // namespace

TEST(FileShortfall, EachFileSaysWhatItLacksAndTheJobCountsItsMissingFilesAndArticles)
{
    TempHome home;
    using S = FileShortfall::State;
    const PartCase cases[] = {
        {"whole.bin", FilePartStatus::Finished, true, false, 0, 1, "", S::Whole, "", ""},
        {"gaps.bin", FilePartStatus::Finished, true, true, 2, 1, "", S::ArticlesMissing, "Incomplete",
         "Incomplete (2 of 5 articles missing)"},
        {"gone.bin", FilePartStatus::DownloadError, false, false, 0, 1, "", S::NotOnAnyServer,
         "Download Error", "Download Error (no server has any of its 5 articles)"},
        {"full.bin", FilePartStatus::WriteFailed, false, false, 0, 1, "No space left on device",
         S::NotWritten, "Not written", "Error while saving file to disk (No space left on device)"},
        {"odd.bin", FilePartStatus::DecodeError, false, false, 0, 1, "", S::NotWritten, "Not written",
         "Decode error"},
        // Not there yet, or not asked for: nothing lacks.
        {"coming.bin", FilePartStatus::Downloading, false, true, 0, 1, "", S::Whole, "", ""},
        {"unticked.bin", JobStatus::Idle, false, false, 0, 0, "", S::Whole, "", ""},
        // A recovery volume no server had: said of the file, not counted
        // for the job, whose content it is not.
        {"set.vol00+01.par2", FilePartStatus::DownloadError, false, false, 0, 1, "", S::NotOnAnyServer,
         "Download Error", "Download Error (no server has any of its 5 articles)"},
        // Written, and not what was written since: changed (its lack of
        // articles no longer what tells of it), or gone.
        {"cut.nfo", FilePartStatus::Finished, true, true, 1, 1, "", S::ChangedOnDisk, "Changed",
         "Changed on disk (it is 10 bytes long, it was 20)",
         QStringLiteral("it is 10 bytes long, it was 20")},
        {"deleted.bin", FilePartStatus::Finished, true, false, 0, 1, "", S::GoneFromDisk, "Gone",
         "Gone from the disk since it was written", FileShortfall::goneFromDiskReason()},
        // Written, then deselected by the user: not counted, whatever its
        // file is; found not as written when it was asked back, it says so.
        {"deselected.bin", JobStatus::Idle, false, false, 0, 0, "", S::Whole, "", "", QString(),
         QStringLiteral("crc32:0badf00d:20")},
        {"asked-back.bin", JobStatus::Idle, false, false, 0, 0, "", S::ChangedOnDisk, "Changed",
         "Changed on disk (its bytes are not those written)",
         QStringLiteral("its bytes are not those written"), QStringLiteral("crc32:0badf00d:20")},
        {"taken-away.bin", JobStatus::Idle, false, false, 0, 0, "", S::GoneFromDisk, "Gone",
         "Gone from the disk since it was written", FileShortfall::goneFromDiskReason(),
         QStringLiteral("crc32:0badf00d:20")},
    };
    const QueuePtr job = Queue::create();
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QueuePtr part = makePart(job, c);
        EXPECT_EQ(FileShortfall::stateOf(*part), c.state);
        EXPECT_EQ(FileShortfall::label(*part), QString::fromLatin1(c.label));
        EXPECT_EQ(FileShortfall::describe(*part), QString::fromLatin1(c.text));
    }
    // gone.bin and its 5 articles, full.bin and odd.bin unwritten,
    // deleted.bin gone from the disk, 2 articles of gaps.bin; cut.nfo
    // changed. Not the deselected ones.
    const FileShortfall::Counts counts = FileShortfall::ofJob(*job);
    EXPECT_EQ(counts.files, 4);
    EXPECT_EQ(counts.articles, 7);
    EXPECT_EQ(counts.changedFiles, 1);
    EXPECT_EQ(FileShortfall::describe(counts),
              QStringLiteral("4 files and 7 articles missing, 1 file changed on disk"));
}

// The job's set repaired: par2 made the files it names whole, a file no
// server had among them; one it does not name stays missing.
TEST(FileShortfall, AFileTheRepairMadeIsWholeOneTheSetDoesNotNameStaysMissing)
{
    TempHome home;
    const QueuePtr job = Queue::create();
    const QueuePtr made = makePart(job, {"film.mkv", FilePartStatus::DownloadError, false, false, 0, 1, "",
                                         FileShortfall::State::Whole, "", ""});
    const QueuePtr other = makePart(job, {"film.nfo", FilePartStatus::DownloadError, false, false, 0, 1, "",
                                          FileShortfall::State::Whole, "", ""});
    const RepairObjectPtr set = RepairObject::create();
    const RepairObjectPtr member = RepairObject::create();
    member->setFilename(QStringLiteral("film.mkv"));
    member->setTotalBlocks(40);
    set->appendChild(member);
    job->setRepairObject(set);

    EXPECT_EQ(FileShortfall::stateOf(*made), FileShortfall::State::NotOnAnyServer) << "not repaired yet";
    job->setIsRepaired(true);
    EXPECT_EQ(FileShortfall::stateOf(*made), FileShortfall::State::NotOnAnyServer)
        << "the member is not whole";
    member->setIsDownloaded(true);
    member->setAvailableBlocks(40);
    EXPECT_EQ(FileShortfall::stateOf(*made), FileShortfall::State::Whole);
    EXPECT_EQ(FileShortfall::stateOf(*other), FileShortfall::State::NotOnAnyServer);
    const FileShortfall::Counts counts = FileShortfall::ofJob(*job);
    EXPECT_EQ(FileShortfall::describe(counts), QStringLiteral("1 file and 5 articles missing"));
}

TEST(FileShortfall, CountsAreToldInWordsOnlyWhenSomethingIsMissing)
{
    const struct
    {
        qint64 files, articles;
        const char* text;
    } cases[] = {
        {0, 0, ""},
        {1, 0, "1 file missing"},
        {0, 1, "1 article missing"},
        {0, 3, "3 articles missing"},
        {90000, 90000, "90000 files and 90000 articles missing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileShortfall::describe(FileShortfall::Counts{c.files, c.articles}),
                  QString::fromLatin1(c.text));
}

// Files marked by a version that kept no count across a restart: known to
// lack articles, their number unknown, they are told as incomplete files.
TEST(FileShortfall, FilesIncompleteByAnUnknownNumberOfArticlesAreCountedAsSuch)
{
    const struct
    {
        qint64 files, articles, incomplete;
        const char* text;
    } cases[] = {
        {0, 0, 1, "1 incomplete file"},
        {0, 0, 2, "2 incomplete files"},
        {1, 3, 1, "1 file and 3 articles missing, 1 incomplete file"},
        {0, 2, 1, "2 articles missing, 1 incomplete file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileShortfall::describe(FileShortfall::Counts{c.files, c.articles, c.incomplete}),
                  QString::fromLatin1(c.text));
    // Written files changed on disk since come last.
    const struct
    {
        FileShortfall::Counts counts;
        const char* text;
    } changed[] = {
        {{0, 0, 0, 1}, "1 file changed on disk"},
        {{0, 0, 0, 2}, "2 files changed on disk"},
        {{1, 0, 1, 1}, "1 file missing, 1 incomplete file, 1 file changed on disk"},
    };
    for (const auto& c : changed)
        EXPECT_EQ(FileShortfall::describe(c.counts), QString::fromLatin1(c.text));

    TempHome home;
    const QueuePtr job = Queue::create();
    const QueuePtr part = makePart(job, {"NOTES.NFO", FilePartStatus::Finished, true, true, 0, 0, "",
                                         FileShortfall::State::ArticlesMissing, "Incomplete", "Incomplete"});
    EXPECT_EQ(FileShortfall::describe(*part), QStringLiteral("Incomplete"));
    const FileShortfall::Counts counts = FileShortfall::ofJob(*job);
    EXPECT_EQ(counts.incompleteFiles, 1);
    EXPECT_FALSE(counts.isEmpty());
    EXPECT_EQ(FileShortfall::describe(counts), QStringLiteral("1 incomplete file"));
}

// A file whose write failed, restored queued until its job is resumed,
// still says it was not written, and why.
TEST(FileShortfall, AFileWaitingAfterARestartToBeWrittenAgainSaysItIsNotWrittenAndWhy)
{
    TempHome home;
    const QueuePtr job = Queue::create();
    const QueuePtr part =
        makePart(job, {"full.bin", FilePartStatus::Queued, false, false, 0, 1, "No space left on device",
                       FileShortfall::State::NotWritten, "Not written", ""});
    EXPECT_EQ(FileShortfall::stateOf(*part), FileShortfall::State::NotWritten);
    EXPECT_EQ(FileShortfall::label(*part), QStringLiteral("Not written"));
    EXPECT_EQ(FileShortfall::describe(*part),
              QStringLiteral("Error while saving file to disk (No space left on device)"));
    // Resumed, it waits for its articles and lacks nothing yet.
    part->setFailureReason(QString());
    EXPECT_EQ(FileShortfall::stateOf(*part), FileShortfall::State::Whole);
}

// The files a set checks and repairs: its members, files under a member's
// name, and the split pieces of one; not a file beside it.
TEST(FileShortfall, TheFilesOfASetAreItsMembersAndThePiecesOfOne)
{
    TempHome home;
    const QueuePtr job = Queue::create();
    const RepairObjectPtr set = RepairObject::create();
    for (const char* name : {"film.mkv", "extras.bin"}) {
        const RepairObjectPtr member = RepairObject::create();
        member->setFilename(QString::fromLatin1(name));
        set->appendChild(member);
    }
    const auto part = [&](const char* name) {
        return makePart(
            job, {name, FilePartStatus::Finished, true, true, 1, 1, "", FileShortfall::State::Whole, "", ""});
    };
    const QueuePtr linked = part("FILM.MKV");
    const RepairObjectPtr entry = RepairObject::create();
    entry->setParent(set);
    linked->setRepairObject(entry);
    EXPECT_TRUE(FileShortfall::isFileOfSet(*linked, set));
    EXPECT_TRUE(FileShortfall::isFileOfSet(*part("extras.bin"), set));
    EXPECT_TRUE(FileShortfall::isFileOfSet(*part("film.mkv.002"), set));
    EXPECT_FALSE(FileShortfall::isFileOfSet(*part("NOTES.NFO"), set));
    EXPECT_FALSE(FileShortfall::isFileOfSet(*part("film.mkv.002"), nullptr));
}
