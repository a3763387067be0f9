// A job saved after all its files were written comes back ready to extract,
// or to repair, from what its PAR2 set says of the files on disk; one saved
// in the finishing steps, whose extracted archives may be deleted already,
// goes on at its step without that check, and one whose pieces were joined
// after the repair is extracted again without it. A job stored at an error
// of its set's steps goes on as a downloaded one does once the restart finds
// its set complete; a failed move and a job that waits for the user stay.
#include "codec/Crc32.h"
#include "platform/UserDefaults.h"
#include "postprocess/CleanupItemsController.h"
#include "postprocess/FileRepairExtractController.h"
#include "postprocess/RepairController.h"
#include "postprocess/ToolLocator.h"
#include "queue/QueueController.h"
#include "queue/files/DBFOD.h"
#include "queue/files/FODController.h"
#include "queue/files/FileShortfall.h"
#include "queue/files/SetAsideFiles.h"
#include "queue/files/WrittenFileProof.h"
#include "queue/state/DBSaveRestore.h"
#include "queue/state/SaveRestoreController.h"

#include "queue/model/QCodeClass.h"
#include "queue/model/Segment.h"
#include "queue/model/StatusCodes.h"
#include "support/DownloadFolderEntries.h"
#include "support/EventLoop.h"
#include "support/FileChanges.h"
#include "support/OlderSaveStateRows.h"
#include "support/QStringPrinting.h"
#include "support/Par2SetMaker.h"
#include "support/RepairJobFixture.h"
#include "support/SqliteProbe.h"
#include "support/StatusRecordingQueueController.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace {

struct RepairCase
{
    const char* name;
    bool damaged;
    // The status saved; past the extraction, "b.bin" stands for an archive
    // that the finishing steps have deleted.
    qint64 savedStatus;
    qint64 expectedStatus;
    bool analysed;
    // Stored as it is; 0: as the save stores a job at `savedStatus`.
    qint64 restorePoint = 0;
    // "b.bin" was set aside by the move out of the temporary folder rather
    // than deleted: before a power cut undid the save that let it go
    // (`savedStatus` 17), or with that save stored, before its sync.
    bool setAside = false;
};

// Stored past its extraction: "b.bin" stands for an archive that the
// finishing steps have deleted. A job stored at an earlier step, or one that
// ended in an error, has its files as they were.
bool storedPastItsExtraction(const RepairCase& c)
{
    return c.savedStatus == JobStatus::CleaningUp || c.savedStatus == JobStatus::ReadyForDeepExtraction ||
           c.restorePoint == RestorePoint::Joined;
}

void PrintTo(const RepairCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveStateRepair : public ::testing::TestWithParam<RepairCase>
{
};

// The job "job" stored at `status` and `restorePoint`, with the index of the
// files on disk, as a run leaves them when it ends.
void storeAsTheRunLeftIt(const QueuePtr& job, FODController& index, qint64 status, qint64 restorePoint)
{
    job->setIsNZB(true);
    job->setTitle("job");
    job->setRestorePoint(restorePoint);
    job->setStatus(status);
    QueueController qc;
    ASSERT_TRUE(qc.addNZBRootObjectToQueue(job));
    SaveRestoreController saver;
    saver.setQueueController(&qc);
    ASSERT_TRUE(saver.saveQueue());
    ASSERT_TRUE(index.saveAllEntries());
}

// One article for `part`, as its NZB gave it: what a fetch of the part asks
// the server for.
void giveAnArticle(const QueuePtr& part)
{
    const SegmentPtr article = Segment::create();
    article->setMid("<" + part->filename() + "@x>");
    article->setBytes(1000);
    article->setSegnr(1);
    article->setQueue(part->queue());
    article->setFilepart(part);
    part->setSegments({article});
}

// The set's files in `folder` ("a.bin" damaged when `damaged`) written by the
// job "job1", which is stored at `status` and `restorePoint` with the index
// of files on disk, as a run leaves them when it ends; answers the names of
// the PAR2 files and, in `intact`, the bytes of "a.bin" before the damage.
// `withArticles`: every part keeps its articles in the store, as a part
// written by a download does. `handedOn`: the files the job's own steps took
// away before it was stored, as those steps mark them.
void storeJobOfASet(const QString& folder, bool damaged, qint64 status, qint64 restorePoint,
                    QStringList* par2, QByteArray* intact = nullptr, bool withArticles = false,
                    const QStringList& handedOn = {})
{
    QDir().mkpath(folder);
    ASSERT_TRUE(Par2SetMaker::writeFiles(folder, {{"a.bin", 30000}, {"b.bin", 20000}}, 7));
    if (intact) *intact = fileBytes(folder + "/a.bin");
    QString output;
    for (const QString& p : Par2SetMaker::create(folder, "set", {"a.bin", "b.bin"}, 4096, 6, &output))
        par2->append(QFileInfo(p).fileName());
    ASSERT_FALSE(par2->isEmpty()) << output.toStdString();
    if (damaged) {
        QFile f(folder + "/a.bin");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(5000);
        f.write("damage");
    }

    FODController index;
    RepairController repair;
    repair.setFodController(&index);
    RepairJobFixture fx(folder, "job1");
    for (const QString& name : *par2 + QStringList{"a.bin", "b.bin"})
        fx.addPart(name);
    fx.write(repair, *par2 + QStringList{"a.bin", "b.bin"});
    const QueuePtr job = fx.job();
    ASSERT_EQ(job->canRepair(), damaged);
    ASSERT_EQ(job->canExtract(), !damaged);
    // As the import marks a job that has PAR2 files.
    job->setHasRepairFiles(true);
    for (const QueuePtr& part : job->fileparts()) {
        part->setStatus(FilePartStatus::Finished);
        if (withArticles) giveAnArticle(part);
        if (handedOn.contains(part->filename())) part->setNotAsWritten(FileShortfall::handedOnReason());
    }
    ASSERT_NO_FATAL_FAILURE(storeAsTheRunLeftIt(job, index, status, restorePoint));
}

// The next run: the stored queue loaded into `into`, as at a start, its sets
// read back by `repair` (none read when null); answers the job once it is in
// the queue.
QueuePtr restoreInto(StatusRecordingQueueController& into, RepairController* repair)
{
    SaveRestoreController loader;
    loader.setQueueController(&into);
    loader.setRepairController(repair);
    std::atomic<bool> done{false};
    std::thread t([&] {
        loader.loadQueue();
        done = true;
    });
    const bool restored = waitUntil([&] { return done.load() && into.queueArray().size() == 1; }, 20000);
    t.join();
    EXPECT_TRUE(restored);
    return restored ? into.queueArray()[0] : nullptr;
}

// The part of `job` named `name`; none when it has none.
QueuePtr partNamed(const QueuePtr& job, const QString& name)
{
    for (const QueuePtr& part : job->fileparts()) {
        if (part->filename() == name) return part;
    }
    return nullptr;
}

// A home whose download folder is "dl", with repair on, the files left
// there after a download, and par2 taken from the path.
struct HomeThatRepairs
{
    TempHome home;
    QString download = home.makeFolder("dl");

    HomeThatRepairs()
    {
        UserDefaults::standard().setString(download, "downloadPath");
        UserDefaults::standard().setBool(true, "enableFileRepair");
        UserDefaults::standard().setBool(false, "moveAfterDownload");
        ToolLocator::setHelpersFolder(home.makeFolder("no-helpers"));
    }
    ~HomeThatRepairs() { ToolLocator::setHelpersFolder(QString()); }
};

// The next run: nothing in memory but what the stores hold, the scheduler,
// the index of files on disk and the repair wired to each other as the
// engine wires them at a start.
struct NextRun
{
    FODController index;
    RepairController repair;
    StatusRecordingQueueController into;

    NextRun()
    {
        repair.setFodController(&index);
        repair.setQueuecontroller(&into);
        into.setRepairController(&repair);
        into.setFodController(&index);
    }
    // The stored queue loaded, as at a start, its sets read back; the job
    // once it is in the queue.
    QueuePtr restore() { return restoreInto(into, &repair); }
    // The job stopped for want of the blocks its set lacks.
    bool stoppedForWantOfBlocks() const
    {
        return into.statusesOf("job").contains(JobStatus::NotEnoughRepairBlocks);
    }
};

// The same, with the repair of a job the restart sends to it done by the
// real par2.
struct NextRunThatRepairs : NextRun
{
    FileRepairExtractController runner;

    NextRunThatRepairs()
    {
        runner.setJobSource([this] { return into.getFirstRepairOrExtractObject(); });
        into.neighbours().rescan = [this] { runner.rescan(); };
    }
};

TEST_P(SaveStateRepair, ADownloadedJobIsAnalysedAgainWhenRestored)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const RepairCase c = GetParam();
    TempHome home;
    const QString download = home.makeFolder("dl");
    UserDefaults::standard().setString(download, "downloadPath");
    const QString folder = download + "/job";
    QStringList par2;
    // Deleted by its finishing steps, which marked it so.
    const QStringList handedOn =
        !c.setAside && storedPastItsExtraction(c) ? QStringList{"b.bin"} : QStringList();
    ASSERT_NO_FATAL_FAILURE(storeJobOfASet(folder, c.damaged, c.savedStatus,
                                           c.restorePoint        ? c.restorePoint
                                           : c.savedStatus == 17 ? RestorePoint::Downloaded
                                                                 : RestorePoint::Repairing,
                                           &par2, nullptr, false, handedOn));
    const QString setAside = SetAsideFiles::folderFor(*RepairJobFixture(folder, "job1").job());
    if (c.setAside) {
        ASSERT_TRUE(SetAsideFiles::setAside(*RepairJobFixture(folder, "job1").job(), {folder + "/b.bin"}));
        ASSERT_TRUE(QFileInfo::exists(setAside + "/b.bin"));
    } else if (storedPastItsExtraction(c)) {
        ASSERT_TRUE(QFile::remove(folder + "/b.bin"));
    }
    // The next run: nothing in memory but the index in its store.
    FODController index;
    RepairController repair;
    repair.setFodController(&index);
    StatusRecordingQueueController into;
    // The store's sync is held: what waits for it is kept here.
    QList<std::function<void()>> waitingForSync;
    into.neighbours().afterStoreSynced = [&](std::function<void()> work) { waitingForSync.append(work); };
    const QueuePtr back = restoreInto(into, &repair);
    ASSERT_TRUE(back);
    // The job moves on from the code it comes back in; what counts is that
    // it passed through it.
    EXPECT_TRUE(waitUntil([&] { return into.statusesOf("job").contains(c.expectedStatus); }, 5000))
        << back->status();
    EXPECT_EQ(back->repairObject() != nullptr, c.analysed);
    if (c.setAside && c.savedStatus == 17) {
        // Put back before the check, which found the set whole.
        EXPECT_TRUE(QFileInfo::exists(folder + "/b.bin"));
        EXPECT_FALSE(QFileInfo::exists(setAside));
        EXPECT_TRUE(waitingForSync.isEmpty());
    } else if (c.setAside) {
        // Deleted once the restored state is on the disk, not before.
        EXPECT_FALSE(QFileInfo::exists(folder + "/b.bin"));
        EXPECT_TRUE(QFileInfo::exists(setAside + "/b.bin"));
        ASSERT_FALSE(waitingForSync.isEmpty());
        for (const std::function<void()>& work : std::exchange(waitingForSync, {}))
            work();
        EXPECT_FALSE(QFileInfo::exists(setAside));
    }
    if (c.analysed && c.expectedStatus == c.savedStatus) {
        // Its set whole or repairable, and still where it was once every
        // task of the restore has run and handed its result over.
        EXPECT_TRUE(waitUntil(
            [&] {
                return (back->canRepair() || back->canExtract()) &&
                       QThreadPool::globalInstance()->activeThreadCount() == 0;
            },
            20000));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(back->status(), c.savedStatus);
        EXPECT_TRUE(back->canRepair() || back->canExtract());
    }
    if (!c.analysed) {
        // Given the time an analysis would take, it still has not happened:
        // the job was never sent to repair.
        spinEventLoop(300);
        EXPECT_FALSE(into.statusesOf("job").contains(14));
        EXPECT_FALSE(back->canRepair());
    }
}

// How a run left a job with a file beside its set (storeJobWithAFileBesideItsSet).
struct BesideTheSet
{
    qint64 status = JobStatus::AllFilesWritten;
    qint64 restorePoint = RestorePoint::Downloaded;
    // "a.bin" damaged (its set can repair it).
    bool damaged = false;
    // The write of "NOTES.NFO" confirmed (synced, its digest kept): that
    // follows the write, and a save may come before it.
    bool notesDigestKept = true;
    // Its proof kept as the writes of articles in any order give it (its
    // CRC-32 and size) rather than as its MD5, which older stores hold.
    bool notesProvenByCrc32 = false;
};

// A job saved as `how` says in `home`'s download folder (answered in
// `jobFolder`; no move after download), as a run leaves it once its files
// were written: its set over "a.bin", and "NOTES.NFO" beside the set
// written with an article missing (its count 1), with the index of files on
// disk.
void storeJobWithAFileBesideItsSet(TempHome& home, QString* jobFolder, const BesideTheSet& how = {})
{
    const QString download = home.makeFolder("dl");
    UserDefaults::standard().setString(download, "downloadPath");
    UserDefaults::standard().setBool(false, "moveAfterDownload");
    const QString folder = *jobFolder = download + "/job";
    QDir().mkpath(folder);
    ASSERT_TRUE(Par2SetMaker::writeFiles(folder, {{"a.bin", 30000}, {"NOTES.NFO", 5000}}, 9));
    QString output;
    QStringList par2;
    for (const QString& p : Par2SetMaker::create(folder, "set", {"a.bin"}, 4096, 4, &output))
        par2 << QFileInfo(p).fileName();
    ASSERT_FALSE(par2.isEmpty()) << output.toStdString();
    if (how.damaged) {
        ASSERT_TRUE(changeOnDisk(folder + "/a.bin", FileChange::OneByteInverted));
    }
    FODController index;
    RepairController repair;
    repair.setFodController(&index);
    RepairJobFixture fx(folder, "job1");
    for (const QString& name : par2 + QStringList{"a.bin"})
        fx.addPart(name);
    fx.addPart("NOTES.NFO", "notes.nfo");
    const QueuePtr job = fx.job();
    const QueuePtr notes = fx.part("NOTES.NFO");
    if (how.notesProvenByCrc32) {
        const QByteArray bytes = fileBytes(folder + "/NOTES.NFO");
        notes->setMd5(
            WrittenFileProof::ofCrc32(Crc32::update(Crc32::initial(), bytes.constData(), bytes.size()), bytes.size())
                .text());
    }
    if (!how.notesDigestKept) {
        // Its articles are kept until its write is confirmed.
        notes->setMd5(QString());
        notes->markWrittenUnconfirmed();
        const SegmentPtr article = Segment::create();
        article->setMid(QStringLiteral("<notes-1@test>"));
        article->setSegnr(1);
        article->setBytes(5000);
        notes->appendSegment(article);
    }
    fx.write(repair, par2 + QStringList{"a.bin", "NOTES.NFO"});
    ASSERT_EQ(job->canRepair(), how.damaged);
    notes->setIsIncomplete(true);
    notes->setTotalSegments(3);
    notes->setTotalMissingArticles(1);
    job->setTotalMissingArticles(1);
    job->setHasRepairFiles(true);
    for (const QueuePtr& part : job->fileparts())
        part->setStatus(FilePartStatus::Finished);
    ASSERT_NO_FATAL_FAILURE(storeAsTheRunLeftIt(job, index, how.status, how.restorePoint));
}

// After a restart the set proves its own files, and the job ends finished
// with the other file's count, never as a bare "Finished".
TEST(SaveStateMarks, ARestoredJobWhoseSetProvesItsFilesEndsWithTheCountOfTheFileBesideIt)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    TempHome home;
    QString folder;
    ASSERT_NO_FATAL_FAILURE(storeJobWithAFileBesideItsSet(home, &folder));

    NextRun next;
    const StatusRecordingQueueController& into = next.into;
    const QueuePtr back = next.restore();
    ASSERT_TRUE(back);
    ASSERT_TRUE(waitUntil([&] { return back->status() == JobStatus::Finished; }, 20000))
        << ::testing::PrintToString(into.statusesOf("job"));
    EXPECT_EQ(back->commentTextField(), "Finished (1 article missing)");
    EXPECT_FALSE(into.statusesOf("job").contains(JobStatus::QueuedForRepair));
    EXPECT_TRUE(QFileInfo::exists(folder + "/NOTES.NFO"));
}

// The same job, its file beside the set changed in place while the program
// was stopped: the set, which proves its own files, says nothing of that
// file, and the restored job goes through the check of its files on disk
// before it goes on to the set's steps. It stops for the user naming the
// file, never passing for finished.
TEST(SaveStateRepairRun, AJobRestoredAtAllFilesWrittenStopsForAFileBesideItsSetChangedWhileStopped)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    TempHome home;
    QString folder;
    ASSERT_NO_FATAL_FAILURE(storeJobWithAFileBesideItsSet(home, &folder));
    ASSERT_TRUE(changeOnDisk(folder + "/NOTES.NFO", FileChange::OneByteInverted));

    NextRun next;
    const StatusRecordingQueueController& into = next.into;
    const QueuePtr back = next.restore();
    ASSERT_TRUE(back);
    ASSERT_TRUE(waitUntil([&] { return back->status() == JobStatus::PausedPossiblyIncomplete; }, 20000))
        << ::testing::PrintToString(into.statusesOf("job"));
    EXPECT_EQ(back->failureReason(),
              "changed on disk after it was written: NOTES.NFO: its bytes are not those written; Resume goes "
              "on with it as it is, and the job's end counts it");
    EXPECT_EQ(into.statusesOf("job"),
              QList<qint64>({JobStatus::AllFilesWritten, JobStatus::PausedPossiblyIncomplete}));
}

// The proof kept of the file beside the set comes back from the store as it
// was kept, in either form (its MD5, as older stores hold it, or its CRC-32
// and size, as the writes give it): after a restart it proves the file that
// was only touched (its bytes as written), and the job ends with the file's
// count; it disproves the file whose bytes changed, and the job stops
// naming it.
class ProofAfterARestart : public ::testing::TestWithParam<std::tuple<bool, bool>>
{
};

TEST_P(ProofAfterARestart, ProvesTheFileBesideTheSetOrStopsTheJobNamingIt)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const auto [crc, changed] = GetParam();
    TempHome home;
    QString folder;
    BesideTheSet how;
    how.notesProvenByCrc32 = crc;
    ASSERT_NO_FATAL_FAILURE(storeJobWithAFileBesideItsSet(home, &folder, how));
    const QString path = folder + "/NOTES.NFO";
    const QByteArray bytes = fileBytes(path);
    ASSERT_TRUE(clockPassedTheLastChangeOf(path, folder));
    if (changed) {
        ASSERT_TRUE(changeOnDisk(path, FileChange::OneByteInverted));
    } else {
        // Touched: the same bytes written again.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    NextRun next;
    const QueuePtr back = next.restore();
    ASSERT_TRUE(back);
    EXPECT_EQ(WrittenFileProof::fromText(back->fileparts().last()->md5()).kind(),
              crc ? WrittenFileProof::Kind::Crc32 : WrittenFileProof::Kind::Md5);
    const qint64 end = changed ? JobStatus::PausedPossiblyIncomplete : JobStatus::Finished;
    ASSERT_TRUE(waitUntil([&] { return back->status() == end; }, 20000))
        << ::testing::PrintToString(next.into.statusesOf("job"));
    EXPECT_EQ(changed ? back->failureReason() : back->commentTextField(),
              changed ? "changed on disk after it was written: NOTES.NFO: its bytes are not those written; Resume "
                        "goes on with it as it is, and the job's end counts it"
                      : "Finished (1 article missing)");
}

INSTANTIATE_TEST_SUITE_P(KeptAs, ProofAfterARestart, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "Crc32" : "Md5") +
                                    (std::get<1>(info.param) ? "Changed" : "Touched");
                         });

// A job stored at an error of its set's steps (a repair that failed for
// another reason), its set able to repair it at the restart, and its file
// beside the set cut short while the program was stopped: the hand-over,
// which would send it on to the repair, checks its written files first, as
// the end of its download does. With the file's digest kept, it stops for the
// user naming the file; stored before its digest was kept, the file was
// stored as one still being written and is fetched again. Never on to the
// repair, or finished, over the short file.
class RestoredBesideTheSet : public ::testing::TestWithParam<bool>
{
};

TEST_P(RestoredBesideTheSet, AJobHandedOnToItsRepairNeverPassesAShortFileBesideItsSet)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const bool digestKept = GetParam();
    TempHome home;
    QString folder;
    BesideTheSet how;
    how.status = JobStatus::RepairNotPossible;
    how.restorePoint = RestorePoint::Error;
    how.damaged = true;
    how.notesDigestKept = digestKept;
    ASSERT_NO_FATAL_FAILURE(storeJobWithAFileBesideItsSet(home, &folder, how));
    ASSERT_TRUE(changeOnDisk(folder + "/NOTES.NFO", FileChange::CutToHalf));

    NextRun next;
    const StatusRecordingQueueController& into = next.into;
    const QueuePtr back = next.restore();
    ASSERT_TRUE(back);
    const QueuePtr notes = back->fileparts().last();
    ASSERT_EQ(notes->filename(), "NOTES.NFO");
    if (digestKept) {
        ASSERT_TRUE(waitUntil([&] { return back->status() == JobStatus::PausedPossiblyIncomplete; }, 20000))
            << ::testing::PrintToString(into.statusesOf("job"));
        EXPECT_EQ(back->failureReason(),
                  "changed on disk after it was written: NOTES.NFO: its bytes are not those written; Resume "
                  "goes on with it as it is, and the job's end counts it");
        EXPECT_EQ(FileShortfall::label(*notes), "Changed");
        // The stop's pause follows its code, once the code's change is handled.
        EXPECT_TRUE(waitUntil([&] { return back->isPaused(); }));
    } else {
        // Queued to be fetched again: not written, its articles back.
        ASSERT_TRUE(waitUntil([&] { return back->status() == JobStatus::QueuedForDownload; }, 20000))
            << ::testing::PrintToString(into.statusesOf("job"));
        EXPECT_FALSE(notes->isDownloaded());
        EXPECT_EQ(notes->segmentCount(), 1);
        EXPECT_EQ(notes->checkbox(), 1);
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(into.statusesOf("job").contains(JobStatus::QueuedForRepair))
        << ::testing::PrintToString(into.statusesOf("job"));
    EXPECT_FALSE(into.statusesOf("job").contains(JobStatus::Finished));
}

INSTANTIATE_TEST_SUITE_P(Digest, RestoredBesideTheSet, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Kept" : "NotYetKept");
                         });

// A store written before what a file lacks was kept: a file the program
// named in upper case for its missing articles (its record on disk keeps
// the name it came with) comes back incomplete, the number unknown, and the
// job's count says so; a file posted in upper case is whole.
TEST(SaveStateMarks, AFileAnOlderStoreLeftNamedInUpperCaseComesBackIncomplete)
{
    TempHome home;
    const QString download = home.makeFolder("dl");
    UserDefaults::standard().setString(download, "downloadPath");
    const QString folder = download + "/job";
    QDir().mkpath(folder);
    for (const char* name : {"NOTES.NFO", "README.TXT", "film.mkv"}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content");
    }
    {
        FODController index;
        QueueController qc;
        const QueuePtr job = Queue::create();
        job->setIsNZB(true);
        job->setTitle("job");
        job->setQid("qid-job");
        job->setDownloadUrl(folder);
        // Stopped for the user (no set checks its files): it stays there.
        job->setStatus(JobStatus::PausedPossiblyIncomplete);
        job->setRestorePoint(RestorePoint::Error);
        job->setIsPaused(true);
        for (const auto& [name, came] : QList<QPair<QString, QString>>{
                 {"NOTES.NFO", "notes.nfo"}, {"README.TXT", "README.TXT"}, {"film.mkv", "film.mkv"}}) {
            const QueuePtr part = Queue::create();
            part->setIsFilepart(true);
            part->setQueue(job);
            part->setFid("fid-" + name);
            part->setFilename(name);
            part->setOrgFilename(came);
            part->setIsDownloaded(true);
            part->setStatus(FilePartStatus::Finished);
            job->appendFilepart(part);
            index.createFodForFilePart(part);
        }
        ASSERT_TRUE(qc.addNZBRootObjectToQueue(job));
        SaveRestoreController saver;
        saver.setQueueController(&qc);
        ASSERT_TRUE(saver.saveQueue());
        ASSERT_TRUE(index.saveAllEntries());
    }
    // As the older build left its rows.
    ASSERT_TRUE(sqliteExec(DBSaveRestore().databasePath(), rowsAsAnOlderBuildLeftThem()));

    FODController index;
    StatusRecordingQueueController into;
    into.setFodController(&index);
    const QueuePtr back = restoreInto(into, nullptr);
    ASSERT_TRUE(back);
    ASSERT_TRUE(waitUntil([&] { return back->fileparts()[0]->isIncomplete(); }, 5000));
    spinEventLoop(100);
    EXPECT_FALSE(back->fileparts()[1]->isIncomplete());
    EXPECT_FALSE(back->fileparts()[2]->isIncomplete());
    EXPECT_EQ(FileShortfall::describe(*back->fileparts()[0]), "Incomplete");
    EXPECT_EQ(FileShortfall::describe(FileShortfall::ofJob(*back)), "1 incomplete file");
    EXPECT_EQ(back->status(), JobStatus::PausedPossiblyIncomplete);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, SaveStateRepair,
    ::testing::Values(RepairCase{"Intact", false, 17, 47, true}, RepairCase{"Damaged", true, 17, 14, true},
                      RepairCase{"ArchivesDeletedWhileCleaningUp", false, 52, 52, false},
                      RepairCase{"ArchivesDeletedInNestedExtraction", false, 54, 53, false},
                      // Its pieces joined after the repair and deleted: the
                      // set describes files no longer there.
                      RepairCase{"PiecesJoinedAfterTheRepair", false, JobStatus::Extracting,
                                 JobStatus::JoiningFilePartsDone, false, RestorePoint::Joined},
                      RepairCase{"ArchivesSetAsideThenThePowerCut", false, 17, 47, true, 0, true},
                      RepairCase{"ArchivesSetAsideAndTheirSaveKept", false, JobStatus::MovingFromTemp,
                                 JobStatus::MovingFromTemp, false, 0, true},
                      // A failed move, and a job that waits for the user,
                      // come back where they were, their set read again for
                      // the Files pane, whole as it is: the restart does not
                      // run their chain again.
                      RepairCase{"AFailedMoveStaysFailed", false, JobStatus::MoveFilesError,
                                 JobStatus::MoveFilesError, true, RestorePoint::Error},
                      RepairCase{"APossiblyIncompleteJobWaitsForTheUser", true,
                                 JobStatus::PausedPossiblyIncomplete, JobStatus::PausedPossiblyIncomplete, true,
                                 RestorePoint::Error},
                      // An error of a step of its set, the set complete at
                      // the restart: the step is tried again, from the
                      // repair or the join.
                      RepairCase{"ARepairErrorIsRepairedAgain", true, JobStatus::RepairNotPossible,
                                 JobStatus::QueuedForRepair, true, RestorePoint::Error},
                      RepairCase{"AnExtractionErrorIsJoinedAndExtractedAgain", false,
                                 JobStatus::ExtractingNotPossible, JobStatus::PrepareJoiningFileParts, true,
                                 RestorePoint::Error},
                      RepairCase{"AJoinErrorIsJoinedAgain", false, JobStatus::JoiningFilePartsError,
                                 JobStatus::PrepareJoiningFileParts, true, RestorePoint::Error},
                      RepairCase{"StoppedForWantOfBlocksItsSetIsRepaired", true,
                                 JobStatus::NotEnoughRepairBlocks, JobStatus::QueuedForRepair, true,
                                 RestorePoint::Error}),
    [](const auto& info) { return std::string(info.param.name); });

// A job stored at "Not enough repair blocks" whose set the restart finds
// complete (the recovery blocks it lacked are on disk by then, in its folder
// and in the index of files on disk): the first start after the save repairs
// it, and its damaged file comes out exact.
TEST(SaveStateRepairRun, AJobStoppedForWantOfBlocksIsRepairedOnceItsSetIsComplete)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    HomeThatRepairs home;
    const QString& download = home.download;
    const QString folder = download + "/job";
    QStringList par2;
    QByteArray intact;
    ASSERT_NO_FATAL_FAILURE(
        storeJobOfASet(folder, true, JobStatus::NotEnoughRepairBlocks, RestorePoint::Error, &par2, &intact));

    NextRunThatRepairs next;
    StatusRecordingQueueController& into = next.into;
    const QueuePtr back = next.restore();
    ASSERT_TRUE(back);
    EXPECT_TRUE(waitUntil([&] { return into.statusesOf("job").contains(JobStatus::Finished); }, 60000))
        << ::testing::PrintToString(into.statusesOf("job"));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(into.statusesOf("job").contains(JobStatus::RepairFinished));
    EXPECT_EQ(back->status(), JobStatus::Finished);
    const QByteArray repaired = fileBytes(folder + "/a.bin");
    EXPECT_EQ(repaired.size(), intact.size());
    EXPECT_TRUE(repaired == intact);
}

// A file no server had, which the repair rebuilt from its set, its job
// stored in its move (as a kill there leaves it): the restart, which loads no
// set in a job's last steps, counts the file whole where it is as the repair
// made it, and stops naming it where it is not.
class MadeByTheRepair : public ::testing::TestWithParam<bool>
{
};

TEST_P(MadeByTheRepair, AJobRestoredInItsMoveCountsTheFileTheRepairMadeOrNamesItCut)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const bool cut = GetParam();
    HomeThatRepairs home;
    const QString folder = home.download + "/job";
    QDir().mkpath(folder);
    ASSERT_TRUE(Par2SetMaker::writeFiles(folder, {{"a.bin", 12000}, {"b.bin", 20000}}, 7));
    const QByteArray intact = fileBytes(folder + "/a.bin");
    QString output;
    QStringList par2;
    for (const QString& p : Par2SetMaker::create(folder, "set", {"a.bin", "b.bin"}, 4096, 6, &output))
        par2.append(QFileInfo(p).fileName());
    ASSERT_FALSE(par2.isEmpty()) << output.toStdString();
    ASSERT_TRUE(QFile::remove(folder + "/a.bin"));
    {
        FODController index;
        RepairController repair;
        repair.setFodController(&index);
        RepairJobFixture fx(folder, "job1");
        for (const QString& name : par2 + QStringList{"a.bin", "b.bin"})
            fx.addPart(name);
        // Asked of every server, none had it; its articles were not kept.
        const QueuePtr missing = fx.part("a.bin");
        missing->setIsIncomplete(true);
        missing->setStatus(FilePartStatus::DownloadError);
        fx.write(repair, par2 + QStringList{"b.bin"});
        const QueuePtr job = fx.job();
        ASSERT_TRUE(job->canRepair());
        job->setHasRepairFiles(true);
        for (const QueuePtr& part : job->fileparts()) {
            if (part != missing) part->setStatus(FilePartStatus::Finished);
        }
        ASSERT_NO_FATAL_FAILURE(
            storeAsTheRunLeftIt(job, index, JobStatus::AllFilesWritten, RestorePoint::Downloaded));
    }
    {
        NextRunThatRepairs run;
        bool stored = false;
        run.into.onJobStatus = [&](const QueuePtr&, qint64 status) {
            if (status != JobStatus::MovingToFinalDestination || stored) return;
            SaveRestoreController saver;
            saver.setQueueController(&run.into);
            stored = saver.saveQueue() && run.index.saveAllEntries();
        };
        ASSERT_TRUE(run.restore());
        ASSERT_TRUE(waitUntil([&] { return run.into.statusesOf("job").contains(JobStatus::Finished); }, 60000))
            << ::testing::PrintToString(run.into.statusesOf("job"));
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(run.into.statusesOf("job").contains(JobStatus::RepairFinished));
        ASSERT_TRUE(stored);
    }
    ASSERT_TRUE(fileBytes(folder + "/a.bin") == intact);
    if (cut) {
        ASSERT_TRUE(changeOnDisk(folder + "/a.bin", FileChange::CutToHalf));
    }

    NextRun next;
    const QueuePtr back = next.restore();
    ASSERT_TRUE(back);
    const qint64 end = cut ? JobStatus::PausedPossiblyIncomplete : JobStatus::Finished;
    ASSERT_TRUE(waitUntil([&] { return back->status() == end; }, 20000))
        << ::testing::PrintToString(next.into.statusesOf("job"));
    if (cut) {
        EXPECT_TRUE(back->failureReason().startsWith("changed on disk after it was written: a.bin: "))
            << back->failureReason().toStdString();
    } else {
        EXPECT_FALSE(back->commentTextField().contains("missing")) << back->commentTextField().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rebuilt, MadeByTheRepair, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Cut" : "AsMade");
                         });

// Cut right after its repair, before a save knew of it: the store still has
// a.bin lacking the two articles its download lacked. The restart reads the
// set again and finds every file whole on the disk: the job ends as the same
// job uncut does, finished with nothing missing, its PAR2 files taken by its
// clean-up, its files kept.
TEST(SaveStateRepairRun, AJobCutRightAfterItsRepairEndsAsTheUncutJobDoes)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    HomeThatRepairs home;
    UserDefaults::standard().setBool(true, "deleteUserDefinedFiles");
    const QString folder = home.download + "/job";
    QStringList par2;
    ASSERT_NO_FATAL_FAILURE(storeJobOfASet(folder, false, JobStatus::Repairing, RestorePoint::Repairing, &par2));
    int changed = 0;
    ASSERT_TRUE(sqliteExec(DBSaveRestore().databasePath(),
                           "UPDATE queue SET maxsize = 2 WHERE type = 2 AND title = 'a.bin'", &changed));
    ASSERT_EQ(changed, 1);
    CleanupItemsController patterns;
    patterns.insertNewItem();
    patterns.setItem(0, CleanupItem(true, "*.par2", "recovery"));

    NextRunThatRepairs next;
    next.into.setCleanupItemsController(&patterns);
    const QueuePtr back = next.restore();
    ASSERT_TRUE(back);
    ASSERT_TRUE(waitUntil([&] { return back->status() == JobStatus::Finished; }, 20000))
        << ::testing::PrintToString(next.into.statusesOf("job"));
    EXPECT_FALSE(back->commentTextField().contains("missing")) << back->commentTextField().toStdString();
    EXPECT_EQ(entriesBesideTheIndexStore(folder), QStringList({"a.bin", "b.bin"}));
}

// ---- Volumes of the set that another job wrote

struct OtherJobsVolumesCase
{
    const char* name;
    int lostSlices;             // slices of a.bin the job's file lacks
    QStringList inOtherFolder;  // the volumes the other job of the set wrote
    QStringList held;           // the job's own volume parts, held back
    QStringList leftInFolder;   // copies lying in the job's folder without a record
    QStringList expectedCopies; // the set's volumes in the job's folder afterwards
    QStringList expectedQueued; // held parts the fetch of blocks queues
    bool repaired;
};

void PrintTo(const OtherJobsVolumesCase& c, std::ostream* os)
{
    *os << c.name;
}

class OtherJobsVolumes : public ::testing::TestWithParam<OtherJobsVolumesCase>
{
};

// Which file each entry of a folder is, and what it holds.
QMap<QString, std::tuple<quint64, quint64, QByteArray>> entriesOf(const QString& folder)
{
    QMap<QString, std::tuple<quint64, quint64, QByteArray>> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = folder + "/" + name;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        out.insert(name, {quint64(st.st_dev), quint64(st.st_ino), fileBytes(path)});
    }
    return out;
}

// A job stored at "Not enough repair blocks": another job of its set (which
// has left the queue) wrote volumes of the set in its own folder, which the
// index of files on disk knows. The restart copies into the job's folder
// those that complete its set, alone or with the volumes it may still fetch
// itself, and no more; the other job's folder stays as it was. Too few, and
// nothing is copied: the job stops where it was, with its reason.
TEST_P(OtherJobsVolumes, ARestoredJobTakesTheBlocksItLacksFromVolumesOfItsSetThatAnotherJobWrote)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const OtherJobsVolumesCase& c = GetParam();
    HomeThatRepairs home;
    const QString& download = home.download;
    const QString staging = home.home.makeFolder("staging");
    ASSERT_TRUE(Par2SetMaker::writeFiles(staging, {{"a.bin", 30000}, {"b.bin", 20000}}, 7));
    QString output;
    const QStringList made = Par2SetMaker::create(staging, "set", {"a.bin", "b.bin"}, 4096, 6, &output);
    ASSERT_EQ(made.size(), 4) << output.toStdString();
    const QByteArray intact = fileBytes(staging + "/a.bin");
    const QString folder = download + "/job";
    const QString other = download + "/other";
    QDir().mkpath(folder);
    QDir().mkpath(other);
    for (const QString& name : QStringList{"set.par2"} + c.inOtherFolder)
        ASSERT_TRUE(QFile::copy(staging + "/" + name, other + "/" + name)) << name.toStdString();
    for (const QString& name : QStringList{"set.par2", "b.bin"} + c.leftInFolder)
        ASSERT_TRUE(QFile::copy(staging + "/" + name, folder + "/" + name)) << name.toStdString();
    QByteArray damaged = intact;
    for (int slice = 0; slice < c.lostSlices; ++slice)
        damaged[slice * 4096 + 100] = char(damaged[slice * 4096 + 100] ^ 0x5A);
    ASSERT_TRUE(writeFileBytes(folder + "/a.bin", damaged));

    {
        FODController index;
        RepairController repair;
        repair.setFodController(&index);
        RepairJobFixture otherJob(other, "job2");
        for (const QString& name : QStringList{"set.par2"} + c.inOtherFolder)
            otherJob.addPart(name);
        otherJob.write(repair, QStringList{"set.par2"} + c.inOtherFolder);
        RepairJobFixture fx(folder, "job1");
        for (const QString& name : QStringList{"set.par2", "a.bin", "b.bin"})
            fx.addPart(name);
        fx.write(repair, {"set.par2", "a.bin", "b.bin"});
        const QueuePtr job = fx.job();
        ASSERT_EQ(job->blocksRequired(), c.lostSlices);
        ASSERT_FALSE(job->canRepair());
        for (const QueuePtr& part : job->fileparts())
            part->setStatus(FilePartStatus::Finished);
        for (const QString& name : c.held) {
            const QueuePtr part = fx.addPart(name);
            part->setBytes(1000);
            part->setCheckbox(0);
            part->setStatus(FilePartStatus::OnHold);
            giveAnArticle(part);
        }
        job->setHasRepairFiles(true);
        ASSERT_NO_FATAL_FAILURE(
            storeAsTheRunLeftIt(job, index, JobStatus::NotEnoughRepairBlocks, RestorePoint::Error));
    }
    const auto otherBefore = entriesOf(other);
    const auto jobBefore = entriesOf(folder);

    NextRunThatRepairs next;
    StatusRecordingQueueController& into = next.into;
    const QueuePtr back = next.restore();
    ASSERT_TRUE(back);
    if (c.repaired) {
        EXPECT_TRUE(waitUntil([&] { return into.statusesOf("job").contains(JobStatus::Finished); }, 60000))
            << ::testing::PrintToString(into.statusesOf("job"));
        EXPECT_TRUE(into.statusesOf("job").contains(JobStatus::RepairFinished));
        EXPECT_TRUE(fileBytes(folder + "/a.bin") == intact);
    } else if (!c.expectedQueued.isEmpty()) {
        // The rest of the blocks is fetched.
        EXPECT_TRUE(waitUntil(
            [&] {
                return std::all_of(c.expectedQueued.begin(), c.expectedQueued.end(),
                                   [&](const QString& name) {
                                       const QueuePtr part = partNamed(back, name);
                                       return part && part->checkbox() == 1;
                                   });
            },
            20000))
            << ::testing::PrintToString(into.statusesOf("job"));
        EXPECT_NE(back->status(), JobStatus::NotEnoughRepairBlocks);
    } else {
        // Its volumes looked at again, it stops where it was, with its text.
        EXPECT_TRUE(waitUntil(
            [&] {
                return into.statusesOf("job").contains(JobStatus::NeedsMoreRepairBlocks) &&
                       back->status() == JobStatus::NotEnoughRepairBlocks;
            },
            20000))
            << ::testing::PrintToString(into.statusesOf("job"));
        EXPECT_EQ(back->commentTextField(), QCodeClass::textOf(JobStatus::NotEnoughRepairBlocks));
        EXPECT_EQ(back->blocksRequired(), c.lostSlices);
    }
    QThreadPool::globalInstance()->waitForDone();

    EXPECT_EQ(QDir(folder).entryList({"set.vol*.par2"}, QDir::Files, QDir::Name), c.expectedCopies);
    const auto jobAfter = entriesOf(folder);
    for (const QString& name : c.expectedCopies) {
        SCOPED_TRACE(name.toStdString());
        const auto& [device, inode, bytes] = jobAfter.value(name);
        EXPECT_TRUE(bytes == fileBytes(staging + "/" + name));
        // A file of the job's own, never the other job's under a second
        // name; one that lay there already is the same file still.
        EXPECT_NE(inode, std::get<1>(otherBefore.value(name, {0, 0, {}})));
        if (c.leftInFolder.contains(name)) {
            EXPECT_EQ(inode, std::get<1>(jobBefore.value(name)));
        }
        // The job's part of that name is that file: written, never fetched.
        if (const QueuePtr part = partNamed(back, name)) {
            EXPECT_TRUE(part->isDownloaded());
            EXPECT_EQ(part->status(), FilePartStatus::Finished);
            EXPECT_EQ(part->checkbox(), 0);
            const QList<FODObjectPtr> records = next.index.fodsForKey(part->fid());
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records[0]->path(), folder + "/" + name);
        }
    }
    EXPECT_EQ(entriesOf(other), otherBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, OtherJobsVolumes,
    ::testing::Values(
        // The first volume by name that covers what it lacks, not every one.
        OtherJobsVolumesCase{"OneOfTheOtherJobsVolumesCompletesTheSet",
                             2,
                             {"set.vol1+2.par2", "set.vol3+3.par2"},
                             {},
                             {},
                             {"set.vol1+2.par2"},
                             {},
                             true},
        OtherJobsVolumesCase{"ItsOwnHeldVolumeOfThatNameIsTheCopy",
                             2,
                             {"set.vol1+2.par2"},
                             {"set.vol1+2.par2"},
                             {},
                             {"set.vol1+2.par2"},
                             {},
                             true},
        // The copy and the job's own held volume of another name together:
        // only that one is fetched, never the held volume of the copy's name.
        OtherJobsVolumesCase{"WithTheVolumeItMayStillFetchTheyAreEnough",
                             5,
                             {"set.vol1+2.par2"},
                             {"set.vol1+2.par2", "set.vol3+3.par2"},
                             {},
                             {"set.vol1+2.par2"},
                             {"set.vol3+3.par2"},
                             false},
        OtherJobsVolumesCase{"ACopyAnEarlierRunLeftWithoutItsRecordIsCountedWhereItIs",
                             2,
                             {"set.vol1+2.par2"},
                             {},
                             {"set.vol1+2.par2"},
                             {"set.vol1+2.par2"},
                             {},
                             true},
        // 2 + 1 blocks of 4.
        OtherJobsVolumesCase{"TooFewBlocksNothingIsCopied",
                             4,
                             {"set.vol1+2.par2"},
                             {"set.vol0+1.par2"},
                             {},
                             {},
                             {},
                             false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Written files whose records a power cut took from the index

// The store of the queue, synced before a power cut, holds the job's files
// as written, while the index of files on disk, synced less often, lost
// their records to the cut (the files themselves are in the job's folder):
// the restart counts each such file from its bytes, a volume with the
// recovery blocks it holds, and repairs the job without fetching anything.
// A volume held as written whose file is gone is fetched again.
struct LostRecordsCase
{
    const char* name;
    qint64 savedStatus;
    qint64 restorePoint;
    // The index store never reached the disk; otherwise only the records of
    // the volumes were lost.
    bool everyRecordLost;
    QStringList volumesGone;    // from the job's folder
    QStringList expectedQueued; // volumes fetched again
};

void PrintTo(const LostRecordsCase& c, std::ostream* os)
{
    *os << c.name;
}

class LostRecords : public ::testing::TestWithParam<LostRecordsCase>
{
};

TEST_P(LostRecords, ARestoredJobCountsTheFilesItHoldsAsWrittenFromItsFolder)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const LostRecordsCase& c = GetParam();
    HomeThatRepairs home;
    const QString folder = home.download + "/job";
    QStringList par2;
    QByteArray intact;
    ASSERT_NO_FATAL_FAILURE(
        storeJobOfASet(folder, true, c.savedStatus, c.restorePoint, &par2, &intact, true));
    // One slice of "a.bin" damaged, six recovery blocks in three volumes.
    ASSERT_EQ(par2, QStringList({"set.par2", "set.vol0+1.par2", "set.vol1+2.par2", "set.vol3+3.par2"}));
    const QString indexStore = home.download + "/" + DBFOD::fileNameForApp();
    if (c.everyRecordLost) {
        for (const char* side : {"", "-wal", "-shm"})
            QFile::remove(indexStore + side);
        ASSERT_FALSE(QFileInfo::exists(indexStore));
    } else {
        int lost = 0;
        ASSERT_TRUE(sqliteExec(indexStore, "DELETE FROM files WHERE filename LIKE 'set.vol%'", &lost));
        ASSERT_EQ(lost, 3);
    }
    for (const QString& name : c.volumesGone)
        ASSERT_TRUE(QFile::remove(folder + "/" + name));

    NextRunThatRepairs next;
    StatusRecordingQueueController& into = next.into;
    const QueuePtr back = next.restore();
    ASSERT_TRUE(back);
    const auto stoppedForWantOfBlocks = [&] { return next.stoppedForWantOfBlocks(); };
    if (c.expectedQueued.isEmpty()) {
        EXPECT_TRUE(waitUntil(
            [&] { return into.statusesOf("job").contains(JobStatus::Finished) || stoppedForWantOfBlocks(); },
            60000));
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(into.statusesOf("job").contains(JobStatus::RepairFinished));
        const QByteArray repaired = fileBytes(folder + "/a.bin");
        EXPECT_EQ(repaired.size(), intact.size());
        EXPECT_TRUE(repaired == intact);
        // Nothing was fetched: the volumes on disk brought the blocks.
        EXPECT_FALSE(into.statusesOf("job").contains(JobStatus::NeedsMoreRepairBlocks));
    } else {
        EXPECT_TRUE(waitUntil(
            [&] {
                return stoppedForWantOfBlocks() ||
                       std::all_of(c.expectedQueued.begin(), c.expectedQueued.end(),
                                   [&](const QString& name) {
                                       const QueuePtr part = partNamed(back, name);
                                       return part && part->checkbox() == 1 && !part->isDownloaded();
                                   });
            },
            20000));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_FALSE(stoppedForWantOfBlocks()) << ::testing::PrintToString(into.statusesOf("job"));
}

// Its recovery volumes cut to nothing while the program was stopped, their
// records kept (as a power cut leaves files the program never synced): the
// restart counts them for none. Where the job keeps their articles, the
// volume it needs is fetched again, and the job never stops for want of
// blocks whose articles it keeps; without them it stops so, rightly.
class VolumesCutShort : public ::testing::TestWithParam<bool>
{
};

TEST_P(VolumesCutShort, AreCountedForNoneAndFetchedAgainWhereTheirArticlesAreKept)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const bool articlesKept = GetParam();
    HomeThatRepairs home;
    const QString folder = home.download + "/job";
    QStringList par2;
    QByteArray intact;
    ASSERT_NO_FATAL_FAILURE(storeJobOfASet(folder, true, JobStatus::Repairing, RestorePoint::Repairing, &par2,
                                           &intact, articlesKept));
    ASSERT_EQ(par2, QStringList({"set.par2", "set.vol0+1.par2", "set.vol1+2.par2", "set.vol3+3.par2"}));
    for (const QString& name : par2.mid(1))
        ASSERT_TRUE(QFile::resize(folder + "/" + name, 0));

    NextRunThatRepairs next;
    StatusRecordingQueueController& into = next.into;
    const QueuePtr back = next.restore();
    ASSERT_TRUE(back);
    const auto stoppedForWantOfBlocks = [&] { return next.stoppedForWantOfBlocks(); };
    const QueuePtr first = partNamed(back, "set.vol0+1.par2");
    ASSERT_TRUE(first);
    EXPECT_TRUE(waitUntil(
        [&] { return stoppedForWantOfBlocks() || (first->checkbox() == 1 && !first->isDownloaded()); },
        20000));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stoppedForWantOfBlocks(), !articlesKept) << ::testing::PrintToString(into.statusesOf("job"));
    EXPECT_FALSE(into.statusesOf("job").contains(JobStatus::RepairFinished));
    if (articlesKept) {
        EXPECT_EQ(first->checkbox(), 1);
        EXPECT_FALSE(first->isDownloaded());
    }
}

INSTANTIATE_TEST_SUITE_P(Cut, VolumesCutShort, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("TheirArticlesKept") : std::string("TheirArticlesNotKept");
});

INSTANTIATE_TEST_SUITE_P(
    Cut, LostRecords,
    ::testing::Values(
        // Cut just as the repair began, the store of the queue synced after
        // the volumes were written, the index before.
        LostRecordsCase{"TheIndexLostTheVolumesAtTheRepair",
                        JobStatus::Repairing,
                        RestorePoint::Repairing,
                        false,
                        {},
                        {}},
        LostRecordsCase{"TheIndexLostTheVolumesOnceAllWasWritten",
                        JobStatus::AllFilesWritten,
                        RestorePoint::Downloaded,
                        false,
                        {},
                        {}},
        // The index store of a first run, made and never synced.
        LostRecordsCase{
            "TheIndexLostEveryRecord", JobStatus::Repairing, RestorePoint::Repairing, true, {}, {}},
        // The one block it lacks: the first volume by name.
        LostRecordsCase{"VolumesGoneFromItsFolderAreFetchedAgain",
                        JobStatus::Repairing,
                        RestorePoint::Repairing,
                        false,
                        {"set.vol0+1.par2", "set.vol1+2.par2", "set.vol3+3.par2"},
                        {"set.vol0+1.par2"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
