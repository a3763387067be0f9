// The built program killed (SIGKILL, as a crash or a power cut ends it) at
// the moments a job is most exposed, then started again without arguments:
// each job comes back and goes on to the exact files, and no job is left in
// the queue that can never move. The moments are made deterministic by what
// the test holds back (the rest of an NZB file read from a pipe, an article
// behind a gate) and by what the program leaves on disk, never by a fixed
// wait.

#include "ProgramRun.h"

#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "queue/files/DBFOD.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/DBSaveRestore.h"
#include "stats/DBStatsUsage.h"
#include "stats/StatsUsageController.h"

#include "support/ArchiveFixtureBuilder.h"
#include "support/DownloadFolderEntries.h"
#include "support/EventLoop.h"
#include "support/FakeToolFolder.h"
#include "support/FileChanges.h"
#include "support/NntpRule.h"
#include "support/NzbFixture.h"
#include "support/Par2SetMaker.h"
#include "support/PowerCutFiles.h"
#include "support/Rar4Builder.h"
#include "support/ReadOnlyBindMount.h"
#include "support/SqliteProbe.h"
#include "support/TestFiles.h"
#include "support/TmpfsMount.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSemaphore>
#include <QStandardPaths>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

// An NZB file the program reads from a pipe: the test hands it the first
// `firstBytes` bytes, and the rest only when it says so (or never).
class PipedNzb
{
public:
    PipedNzb(const QString& path, QByteArray xml, qsizetype firstBytes)
        : path_(path), xml_(std::move(xml)), first_(firstBytes)
    {
        ok_ = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        if (!ok_) return;
        writer_ = std::thread([this] { run(); });
    }
    ~PipedNzb()
    {
        stop_ = true;
        rest_.release();
        if (writer_.joinable()) writer_.join();
    }
    bool isMade() const { return ok_; }
    // The reader has taken the first bytes (all but what the pipe holds).
    bool firstBytesTaken() const { return firstTaken_.load(); }
    void writeTheRest() { rest_.release(); }

private:
    void run()
    {
        int fd = -1;
        // Not blocking: no reader may ever come.
        while (!stop_ && fd < 0) {
            fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) ::usleep(10000);
        }
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        writeAll(fd, 0, first_);
        firstTaken_ = true;
        rest_.acquire();
        if (!stop_) writeAll(fd, first_, xml_.size());
        ::close(fd);
    }
    void writeAll(int fd, qsizetype from, qsizetype to)
    {
        while (from < to) {
            const ssize_t n = ::write(fd, xml_.constData() + from, size_t(to - from));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return; // the reader is gone
            from += n;
        }
    }

    QString path_;
    QByteArray xml_;
    qsizetype first_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> firstTaken_{false};
    QSemaphore rest_;
    std::thread writer_;
};

QByteArray nzbBytes(const QString& scratch, const QList<PostedFile>& files)
{
    return writeNzb(scratch, files) ? fileBytes(scratch) : QByteArray();
}

// The files of a job folder below `folder`, recursively, hidden ones too.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

// Text-like bytes from `seed`: a 7z archive of them is about half their size.
QByteArray textLikeContent(int size, int seed)
{
    QByteArray content = seededPattern(size, seed);
    for (char& c : content)
        c = char('a' + (quint8(c) % 16));
    return content;
}

// The volumes `names` made in `staging`, taken from there, and a PAR2 set
// named `name` over them (slices of 64 KiB), each file posted in articles of
// 200 KB: the PAR2 files first, then the volumes, which `volumes` gets too.
// Empty when par2 failed.
QList<PostedFile> volumesWithPar2Set(const QString& staging, const QString& name, const QStringList& names,
                                     int recoveryBlocks, QList<PostedFile>* volumes)
{
    volumes->clear();
    for (const QString& volume : names)
        volumes->append(PostedFile::fromData(volume, fileBytes(QDir(staging).filePath(volume)), 200000));
    for (const PostedFile& v : std::as_const(*volumes))
        QFile::remove(QDir(staging).filePath(v.name));
    QString output;
    QList<PostedFile> files = par2SetFor(staging, name, *volumes, 65536, recoveryBlocks, 200000, &output);
    if (files.size() < 2) {
        ADD_FAILURE() << "no PAR2 set over the volumes: " << output.toStdString();
        return {};
    }
    files << *volumes;
    return files;
}

// "inner.dat" holding `content`, in a 7z archive cut into volumes
// ("ext.7z.001", ...) of `volumeSwitch` ("-v1m"), and a PAR2 set "ext" over
// the volumes (volumesWithPar2Set). Empty when a tool failed.
QList<PostedFile> splitArchiveWithPar2Set(const QString& staging, const QByteArray& content,
                                          const QString& volumeSwitch, int recoveryBlocks,
                                          QList<PostedFile>* volumes)
{
    volumes->clear();
    if (!ArchiveFixtureBuilder::make7zz(QDir(staging).filePath(QStringLiteral("ext.7z")),
                                        {{QStringLiteral("inner.dat"), content}}, QStringLiteral("7z"),
                                        {QStringLiteral("-mx=1"), volumeSwitch}))
        return {};
    return volumesWithPar2Set(staging, QStringLiteral("ext"),
                              QDir(staging).entryList({QStringLiteral("ext.7z.*")}, QDir::Files, QDir::Name),
                              recoveryBlocks, volumes);
}

// "inner.dat" holding `content`, stored in RAR volumes ("Show.part1.rar",
// ...) of `volumeBytes`, and a PAR2 set "Show" over them
// (volumesWithPar2Set). Empty when a volume could not be written.
QList<PostedFile> rarVolumesWithPar2Set(const QString& staging, const QByteArray& content, qint64 volumeBytes,
                                        int recoveryBlocks, QList<PostedFile>* volumes)
{
    QStringList names;
    for (const QString& path : Rar4Builder()
                                   .addFile(QStringLiteral("inner.dat"), content)
                                   .writeVolumes(staging, QStringLiteral("Show"), volumeBytes))
        names << QFileInfo(path).fileName();
    if (names.isEmpty()) return {};
    return volumesWithPar2Set(staging, QStringLiteral("Show"), names, recoveryBlocks, volumes);
}

// Another program holding the write lock of a store, as a backup tool
// may: reads go on, every write of the program fails.
class StoreWriteLock
{
public:
    explicit StoreWriteLock(const QString& path)
    {
        locked_ = sqlite3_open(QFile::encodeName(path).constData(), &db_) == SQLITE_OK &&
                  sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~StoreWriteLock() { release(); }
    bool isLocked() const { return locked_; }
    void release()
    {
        if (!db_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
        locked_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

// Another program folding a store's log back into its file (a backup tool
// checkpointing it) holds the log's checkpoint lock: while it does, the
// program's own folds step aside, and nothing the program writes into the
// log reaches the disk. The lock is a byte of the log's shared-memory index
// ("-shm"), which SQLite's Unix layer locks with fcntl.
class LogFoldHeld
{
public:
    explicit LogFoldHeld(const QString& store)
    {
        fd_ = ::open(QFile::encodeName(store + QStringLiteral("-shm")).constData(), O_RDWR | O_CLOEXEC);
    }
    ~LogFoldHeld() { release(); }
    // Takes the lock unless the program is folding the log this moment;
    // true once it is held. A test waits on it, as the program's own fold
    // lasts only as long as the fold.
    bool take()
    {
        if (held_ || fd_ < 0) return held_;
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kCheckpointLockByte;
        lock.l_len = 1;
        held_ = ::fcntl(fd_, F_SETLK, &lock) == 0;
        return held_;
    }
    void release()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        held_ = false;
    }

private:
    // The log's locks begin at byte 120 of the index; the checkpoint's is
    // the second of them.
    static constexpr off_t kCheckpointLockByte = 121;
    int fd_ = -1;
    bool held_ = false;
};

// The job's row in the save state: its status and whether it is paused.
struct StoredJob
{
    qint64 status = -1;
    bool paused = false;
};
std::optional<StoredJob> storedJob(const QString& title)
{
    for (const QStringList& row : DBSaveRestore().loadQueue()) {
        if (row[DBSaveRestore::ColType].toInt() != DBSaveRestore::JobRow ||
            row[DBSaveRestore::ColTitle] != title)
            continue;
        return StoredJob{row[DBSaveRestore::ColStatus].toLongLong(),
                         row[DBSaveRestore::ColPaused].toInt() != 0};
    }
    return std::nullopt;
}

class ProgramKill : public ProgramRun
{
protected:
    // "Film.bin" (120000 bytes from `seed`, one slice an article, so that
    // each lost article is one block to rebuild) and its PAR2 set, whose
    // volumes par2 makes of 1, 2 and 1 blocks, all served. Answers the film;
    // `par2` gets the index, then the volumes.
    PostedFile serveFilmWithItsSet(std::uint32_t seed, QList<PostedFile>* par2)
    {
        const PostedFile data = PostedFile::make(QStringLiteral("Film.bin"), 120000, 4096, seed);
        QString output;
        *par2 = par2SetFor(home.makeFolder(QStringLiteral("staging")), QStringLiteral("Film"), {data}, 4096,
                           4, 4096, &output);
        if (par2->isEmpty()) ADD_FAILURE() << "no PAR2 set over the film: " << output.toStdString();
        for (const PostedFile& f : *par2 + QList<PostedFile>{data})
            serve(server, f);
        return data;
    }

    // A first run on "Film.bin" and its set (`seed`), the film's articles
    // `lost` missing and no volume ever coming (each goes silent): it writes
    // the film and the index and is quit; then its rows are made as a stop
    // at 42 leaves them: the job at its error, every volume still held, none
    // chosen. `volumeStarts`: the first article of each volume.
    void runOnceThenStoreAt42(std::uint32_t seed, const QList<qsizetype>& lost, PostedFile* data,
                              QList<PostedFile>* par2, QList<QByteArray>* volumeStarts)
    {
        ASSERT_NO_FATAL_FAILURE(storeServer(3));
        *data = serveFilmWithItsSet(seed, par2);
        ASSERT_EQ(par2->size(), 4);
        loseArticles(server, *data, lost);
        for (qsizetype v = 1; v < par2->size(); ++v) {
            volumeStarts->append((*par2)[v].bracketedMid(0));
            server.addRule(NntpRule::on("BODY").withArgument(volumeStarts->constLast()).goSilent());
        }
        ASSERT_TRUE(writeNzb(nzbPath, *par2 + QList<PostedFile>{*data}));
        ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
        ASSERT_TRUE(waitWhileRunning(
            [&] { return server.bodyRequests(volumeStarts->constFirst()) >= 1 || jobEnded(); }));
        ASSERT_FALSE(jobEnded());
        ASSERT_NO_FATAL_FAILURE(quit());
        ASSERT_EQ(storedPartStatus().value(data->name), FilePartStatus::Finished);
        ASSERT_EQ(storedPartStatus().value(par2->constFirst().name), FilePartStatus::Finished);
        ASSERT_TRUE(
            changeStoredRows(QStringLiteral("UPDATE queue SET status = %1, restorepoint = %2 WHERE type = %3")
                                 .arg(JobStatus::NotEnoughRepairBlocks)
                                 .arg(RestorePoint::Error)
                                 .arg(DBSaveRestore::JobRow)));
        ASSERT_TRUE(changeStoredRows(
            QStringLiteral("UPDATE queue SET paused = 0, status = %1 WHERE type = %2 AND title LIKE '%.vol%'")
                .arg(FilePartStatus::OnHold)
                .arg(DBSaveRestore::FilepartRow)));
        ASSERT_EQ(storedJobs(), (QList<QPair<QString, qint64>>{
                                    {QStringLiteral("Holiday Pictures"), JobStatus::NotEnoughRepairBlocks}}));
    }

    // Where the programs started from now on record what the disk confirmed
    // of each store they write (PowerCutFiles), for cutPower().
    QString synced;
    void recordForAPowerCut()
    {
        synced = home.path() + QStringLiteral("/synced");
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BINORAMA_POWER_CUT_PRELOAD));
        environment.insert(QStringLiteral("BINORAMA_TEST_POWER_CUT_RECORD"), synced);
        // A sanitized build's runtime would refuse to come after the
        // preloaded library.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") +
                                                               QStringLiteral(":verify_asan_link_order=0"));
    }
    // The first column of `sql` run on what a power cut now would leave of
    // the store at `path`.
    QStringList afterAPowerCutNow(const QString& path, const QString& sql) const
    {
        const QString copy =
            QDir(home.makeFolder(QStringLiteral("scratch"))).filePath(QFileInfo(path).fileName());
        for (const QString& side : {QString(), QStringLiteral("-wal")})
            PowerCutFiles::copyWhatWouldBeLeft(synced.toStdString(), (path + side).toStdString(),
                                               (copy + side).toStdString());
        QFile::remove(copy + QStringLiteral("-shm"));
        return sqliteColumn(copy, sql);
    }
    // Once the program is killed: its stores as the power cut leaves them,
    // and each file it wrote in the download and the final folder as long as
    // its syncs confirmed; the next start runs without the recording.
    void cutPower()
    {
        ASSERT_GT(PowerCutFiles::cutPower(synced.toStdString(),
                                          {downloadFolder.toStdString(), finalFolder.toStdString()}),
                  0);
        environment.clear();
    }

    // After the kill: the server as before the first run's rules, with the
    // articles `lose` takes away missing again; the program started anew
    // and run until its job ends.
    void restartUntilTheJobEnds(const std::function<void()>& lose)
    {
        server.clearRules();
        server.clearRecords();
        lose();
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    }
};
using ProgramKillOnInn = ProgramRunOnInn;

// A part's row in the save state: its status and whether it is selected.
struct StoredPart
{
    qint64 status = -1;
    bool selected = false;
};
QMap<QString, StoredPart> storedParts()
{
    QMap<QString, StoredPart> parts;
    for (const QStringList& row : DBSaveRestore().loadQueue()) {
        if (row[DBSaveRestore::ColType].toInt() == DBSaveRestore::FilepartRow)
            parts.insert(row[DBSaveRestore::ColTitle], {row[DBSaveRestore::ColStatus].toLongLong(),
                                                        row[DBSaveRestore::ColPaused].toInt() == 1});
    }
    return parts;
}

// The bytes taken on the file system of `folder`.
qint64 usedBytes(const QString& folder)
{
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return -1;
    return qint64(fs.f_blocks - fs.f_bfree) * qint64(fs.f_frsize);
}

// A job of two files, `title`, posted to the news server, its NZB file
// written where the user keeps it.
class TwoFilesOnInn : public ProgramRunOnInn
{
protected:
    TwoFilesOnInn(qsizetype photosBytes, qsizetype notesBytes)
        : photos(PostedFile::make(QStringLiteral("photos.bin"), photosBytes, 100000, 131)),
          notes(PostedFile::make(QStringLiteral("notes.dat"), notesBytes, 100000, 132))
    {
    }

    PostedFile photos;
    PostedFile notes;
    QString title = QStringLiteral("Holiday Pictures");

    void SetUp() override
    {
        ProgramRunOnInn::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 2));
        ASSERT_NO_FATAL_FAILURE(post({photos, notes}));
        ASSERT_TRUE(writeNzb(nzbPath, {photos, notes}));
    }
};

// The job's files bigger than what the program copies at once; the move
// after download on (into the final folder). The program is held at the
// gates the test closes.
class MoveAfterDownloadKilled : public TwoFilesOnInn
{
protected:
    MoveAfterDownloadKilled() : TwoFilesOnInn(3000000, 2000000) {}

    std::unique_ptr<ProgramGates> gates;

    void SetUp() override
    {
        TwoFilesOnInn::SetUp();
        if (HasFatalFailure()) return;
        gates = std::make_unique<ProgramGates>(home.makeFolder(QStringLiteral("gates")));
        environment.insert(QStringLiteral("BINORAMA_TEST_GATES"), gates->folder());
    }

    // The first run, held at the gate `gate` (closed before it starts) in
    // the move after download, then killed.
    void runUntilHeldInTheMoveAt(const QString& gate)
    {
        ASSERT_TRUE(gates->close(gate));
        ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
        ASSERT_TRUE(waitWhileRunning([&] { return gates->reached(gate); }));
        ASSERT_FALSE(log.linesContaining(QStringLiteral("Moving files :: ")).isEmpty());
    }

    // The files in `folder` under a real name (not hidden) that are not
    // exactly one of the job's files.
    QStringList wrongFilesIn(const QString& folder) const
    {
        QStringList wrong;
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            const QByteArray bytes = fileBytes(QDir(folder).filePath(name));
            const bool exact = (name == photos.name && bytes == photos.data) || (name == notes.name && bytes == notes.data);
            if (!exact) wrong.append(sformat(u"%@ (%ld bytes)", name, long(bytes.size())));
        }
        return wrong;
    }

    // The job's two files in `folder`, exact, and nothing else there.
    void expectTheJobIn(const QString& folder) const
    {
        EXPECT_EQ(entries(folder), QStringList({notes.name, photos.name}));
        EXPECT_EQ(wrongFilesIn(folder), QStringList());
    }

    bool moveFailedLogged() const { return !log.linesContaining(QStringLiteral("(Unable to move files")).isEmpty(); }

    // The job ended, and a failed move's reason is in the log: the handler
    // of the failure writes it just after the status line that ends the job.
    bool jobEndedWithItsMoveExplained() const
    {
        return jobEnded() && (finishedLogged() || !log.linesContaining(QStringLiteral("were not all moved")).isEmpty());
    }

    // The log lines that give why the job's move failed, beginning `reason`.
    QStringList moveFailureLines(const QString& reason) const
    {
        return log.linesContaining(QStringLiteral("The files of Holiday Pictures were not all moved :: ") +
                                   reason);
    }

    // The mover's copies under way in `folder` (hidden names of its own).
    static QStringList copiesUnderWayIn(const QString& folder)
    {
        return QDir(folder).entryList({QStringLiteral(".binorama-moving-*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// A job imported from the watch folder, which cannot finish in the first
// run: the server holds one article back.
class WatchedJobKilled : public ProgramRun
{
protected:
    QString watch;
    QString watchedNzb;
    PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 300000, 50000, 61);
    PostedFile notes = PostedFile::make(QStringLiteral("notes.dat"), 120000, 50000, 62);
    QByteArray held;
    QByteArray nzbBytes;
    QString trash;

    void SetUp() override
    {
        ProgramRun::SetUp();
        ASSERT_NO_FATAL_FAILURE(storeServer(2));
        watch = useWatchFolder();
        held = serveHoldingOneArticleBack({photos, notes});
        watchedNzb = QDir(watch).filePath(QStringLiteral("Holiday Pictures.nzb"));
        ASSERT_TRUE(writeNzb(watchedNzb, {photos, notes}));
        nzbBytes = fileBytes(watchedNzb);
        trash = home.path() + QStringLiteral("/.local/share/Trash");
    }

    // The first run, up to the held article; then the kill.
    void runUntilHeldAndKill()
    {
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning([&] { return server.bodyRequests(held) >= 1; }));
        ASSERT_NO_FATAL_FAILURE(killNow());
    }

    // The first run, until the job is saved with its NZB file still waiting
    // to be deleted (the Trash takes nothing); then the kill.
    void killAfterTheSaveWhileTheTrashRefuses()
    {
        // A Trash whose folder of files is not a folder takes nothing.
        ASSERT_TRUE(QDir().mkpath(trash));
        ASSERT_TRUE(writeFileBytes(trash + QStringLiteral("/files"), "not a folder"));

        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning(
            [&] { return server.bodyRequests(held) >= 1 && storedPartStatus().size() == 2; }));
        EXPECT_EQ(storedJobs().size(), 1);
        EXPECT_TRUE(QFileInfo::exists(watchedNzb));
        ASSERT_NO_FATAL_FAILURE(killNow());
        ASSERT_TRUE(QFile::remove(trash + QStringLiteral("/files")));
    }

    // The next start: the job, once, finishes with the exact files; its NZB
    // file is in the Trash, not in the watch folder.
    void restartAndExpectTheJobOnce()
    {
        server.clearRules();
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitUntilFinished());
        expectFilesInFinalFolder({photos, notes});
        EXPECT_FALSE(QFileInfo::exists(watchedNzb));
        // The Trash holds the NZB file, under its own name unless the Trash
        // has a record of that name already: a move to the Trash writes its
        // record first, so one killed in the middle (the first run tries, and
        // fails, when its job is saved) leaves a record without a file, and
        // the next file of that name is given another.
        EXPECT_EQ(contentOf(trash + QStringLiteral("/files")).values(), QList<QByteArray>({nzbBytes}));
        EXPECT_EQ(log.linesWithMessage(QStringLiteral("Queue Finished Holiday Pictures")).size(), 1);
        EXPECT_TRUE(log.linesContaining(QStringLiteral("Not added, a job of this title")).isEmpty());
        ASSERT_NO_FATAL_FAILURE(quit());
        EXPECT_TRUE(storedJobs().isEmpty());
    }
};

} // namespace

// (a) A second after the job was admitted: it is saved once its NZB file is
// read whole, never as the empty job it is at its admission.
TEST_F(ProgramKillOnInn, AJobKilledJustAfterItsAdmissionComesBackAndFinishes)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 2));
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 1500000, 100000, 71);
    const PostedFile notes = PostedFile::make(QStringLiteral("notes.dat"), 600000, 100000, 72);
    ASSERT_NO_FATAL_FAILURE(post({photos, notes}));
    // The job is still downloading when it is killed.
    limitBandwidth(true);
    const QByteArray xml = nzbBytes(home.path() + QStringLiteral("/scratch.nzb"), {photos, notes});
    // The file is read only up to its middle until the queue has been saved
    // once with the job in it.
    PipedNzb nzb(nzbPath, xml, xml.size() / 2);
    ASSERT_TRUE(nzb.isMade());

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return nzb.firstBytesTaken() && savedAtLeast(1); }));
    nzb.writeTheRest();
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(QStringLiteral(" (Downloading)")).isEmpty(); }));
    // The save at its admission has stored the job (on a busy disk it takes
    // seconds): killed before it, the job would rightly not come back.
    ASSERT_TRUE(waitWhileRunning([&] { return storedPartStatus().size() == 2; }));
    ASSERT_FALSE(finishedLogged());
    ASSERT_NO_FATAL_FAILURE(killNow());

    limitBandwidth(false);
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return finishedLogged(); }, 60000));
    expectFilesInFinalFolder({photos, notes});
    ASSERT_NO_FATAL_FAILURE(quit());
}

// (b) While a large NZB file is being read: nothing of the half-read job is
// stored, so nothing comes back that could never move; the NZB file is
// still there to be added again.
TEST_F(ProgramKill, AProgramKilledWhileANzbIsReadBringsBackNoHalfJob)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(1));
    NzbFixture nzb;
    for (int i = 1; i <= 10; ++i)
        nzb.addFile(QStringLiteral("big.part%1.rar").arg(i, 2, 10, QLatin1Char('0')), 10000, 390000);
    const QByteArray xml = nzb.toXml();
    PipedNzb piped(nzbPath, xml, xml.size() * 3 / 5);
    ASSERT_TRUE(piped.isMade());

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return piped.firstBytesTaken(); }));
    ASSERT_NO_FATAL_FAILURE(killNow());
    EXPECT_TRUE(QFileInfo::exists(nzbPath));

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning(
        [&] { return !log.linesWithMessage(QStringLiteral("Loading previous SaveState.")).isEmpty(); }));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("(Parsing NZB)")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

// (c) After the first of two protected files is written, with articles of
// the second missing: after the restart the repair counts the first file's
// slices from its record in the files-on-disk index, written with the
// queue, and needs only what the second lacks.
TEST_F(ProgramKill, AFileWrittenBeforeTheKillCountsForTheRepairAfterIt)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    ASSERT_NO_FATAL_FAILURE(storeServer(3));
    const QString watch = useWatchFolder();

    const PostedFile first = PostedFile::make(QStringLiteral("Film.part1.bin"), 120000, 2500, 81);
    const PostedFile second = PostedFile::make(QStringLiteral("Film.part2.bin"), 120000, 2500, 82);
    // 60 slices of data, 12 recovery blocks: enough for the second file's
    // damage, far from enough when the first file's slices are not counted.
    QString output;
    const QList<PostedFile> par2 =
        par2SetFor(home.makeFolder(QStringLiteral("staging")), QStringLiteral("Film"), {first, second}, 4096,
                   12, 2500, &output);
    ASSERT_GE(par2.size(), 2) << output.toStdString();
    QList<PostedFile> files = par2;
    files << first << second;
    for (const PostedFile& f : files)
        serve(server, f);
    auto missing = [&] { loseArticles(server, second, {5, 23}); };
    missing();
    const auto gate = std::make_shared<NntpGate>();
    const QByteArray lastOfSecond = second.bracketedMid(second.mids.size() - 1);
    server.addRule(NntpRule::on("BODY").withArgument(lastOfSecond).heldBy(gate));
    ASSERT_TRUE(writeNzb(nzbPath, files));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] {
        return partFinished(first.name) && partFinished(par2[0].name) && server.bodyRequests(lastOfSecond) >= 1;
    }));
    ASSERT_TRUE(fileBytes(QDir(jobFolder()).filePath(first.name)) == first.data);
    // Another NZB dropped into the watch folder: its admission saves the
    // queue at once, with the file written.
    ASSERT_TRUE(saveThroughTheWatchFolder(watch, 83, {first.name, par2[0].name}));
    EXPECT_NE(storedPartStatus().value(second.name), FilePartStatus::Finished);
    ASSERT_NO_FATAL_FAILURE(killNow());

    ASSERT_NO_FATAL_FAILURE(restartUntilTheJobEnds(missing));
    ASSERT_TRUE(finishedLogged());
    const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
    EXPECT_TRUE(fileBytes(QDir(landed).filePath(first.name)) == first.data);
    EXPECT_TRUE(fileBytes(QDir(landed).filePath(second.name)) == second.data);
    // The first file is not fetched again.
    for (qsizetype i = 0; i < first.mids.size(); ++i)
        EXPECT_EQ(server.bodyRequests(first.bracketedMid(i)), 0);
    ASSERT_NO_FATAL_FAILURE(quit());
}

// (c2) While the recovery volumes that a repair asked for download: the
// volumes come back chosen, are fetched again and count with the blocks
// their names give; the job is repaired, exact.
TEST_F(ProgramKill, AJobKilledWhileItsRecoveryVolumesDownloadIsRepairedAfterTheRestart)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    ASSERT_NO_FATAL_FAILURE(storeServer(3));
    const QString watch = useWatchFolder();
    // Two articles lost are two blocks to rebuild: the first two volumes are
    // the first fit, and the last alone is not enough.
    QList<PostedFile> par2;
    const PostedFile data = serveFilmWithItsSet(131, &par2);
    ASSERT_EQ(par2.size(), 4);
    QList<PostedFile> files = par2;
    files << data;
    auto missing = [&] { loseArticles(server, data, {6, 19}); };
    missing();
    // The volumes do not come until the program has been killed.
    const auto gate = std::make_shared<NntpGate>();
    QList<QByteArray> volumeStarts;
    for (qsizetype v = 1; v < par2.size(); ++v) {
        volumeStarts.append(par2[v].bracketedMid(0));
        server.addRule(NntpRule::on("BODY").withArgument(volumeStarts.constLast()).heldBy(gate));
    }
    ASSERT_TRUE(writeNzb(nzbPath, files));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    auto volumesAsked = [&] {
        return server.bodyRequests(volumeStarts[0]) >= 1 && server.bodyRequests(volumeStarts[1]) >= 1;
    };
    ASSERT_TRUE(waitWhileRunning([&] { return volumesAsked() || jobEnded(); }));
    ASSERT_FALSE(jobEnded());
    // Another NZB dropped into the watch folder: its admission saves the
    // queue at once, with the volumes chosen.
    ASSERT_NO_FATAL_FAILURE(dropAnotherNzb(watch, 132));
    auto chosenInStore = [&] {
        const QMap<QString, StoredPart> stored = storedParts();
        for (qsizetype v : {1, 2}) {
            const StoredPart p = stored.value(par2[v].name);
            if (!p.selected || p.status == FilePartStatus::Finished) return false;
        }
        return stored.value(data.name).status == FilePartStatus::Finished;
    };
    ASSERT_TRUE(waitWhileRunning(chosenInStore));
    ASSERT_NO_FATAL_FAILURE(killNow());
    ASSERT_TRUE(chosenInStore());

    ASSERT_NO_FATAL_FAILURE(restartUntilTheJobEnds(missing));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Not enough repair blocks available")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(expectRepairedInFinalFolder(data));
    ASSERT_NO_FATAL_FAILURE(quit());
}

// A job stored at "Not enough repair blocks" (42, its restore point the
// error's) with recovery volumes left unchosen in its NZB: the check of its
// set at the next start finds the blocks it lacks, and that start chooses
// and fetches them and repairs the job, as the job did before the restart;
// it never waits at "more repair blocks" with nothing queued.
TEST_F(ProgramKill, AJobStoredAt42WithVolumesLeftFetchesThemAtTheNextStartAndIsRepaired)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    // The lost article is one block to rebuild, which the first volume brings.
    PostedFile data;
    QList<PostedFile> par2;
    QList<QByteArray> volumeStarts;
    ASSERT_NO_FATAL_FAILURE(runOnceThenStoreAt42(151, {6}, &data, &par2, &volumeStarts));
    auto missing = [&] { loseArticles(server, data, {6}); };

    // The hand-over comes after the main thread has handled what the check
    // of the job's set found, as on a busy machine.
    ProgramGates gates(home.makeFolder(QStringLiteral("gates")));
    environment.insert(QStringLiteral("BINORAMA_TEST_GATES"), gates.folder());
    ASSERT_TRUE(gates.close(QStringLiteral("handover")));
    server.clearRules();
    server.clearRecords();
    missing();
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return gates.reached(QStringLiteral("handover")); }));
    gates.open(QStringLiteral("handover"));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    EXPECT_GE(server.bodyRequests(volumeStarts[0]), 1);
    EXPECT_EQ(log.linesContaining(QStringLiteral("Downloading 1 more repair blocks for ")).size(), 1);
    ASSERT_NO_FATAL_FAILURE(expectRepairedInFinalFolder(data));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

// A job stored at 42 whose lacking block is held by a volume of its set that
// another job wrote into its own folder, which the program's index of the
// files on disk knows: the next start repairs it with a copy of that volume
// in its own folder, never fetching its own volume of that name (nor any
// other), and the other job's folder is left as it was.
TEST_F(ProgramKill, AJobStoredAt42IsRepairedAtTheNextStartWithTheVolumeAnotherJobOfItsSetWrote)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    PostedFile data;
    QList<PostedFile> par2;
    QList<QByteArray> volumeStarts;
    ASSERT_NO_FATAL_FAILURE(runOnceThenStoreAt42(161, {6}, &data, &par2, &volumeStarts));

    // The other job's folder, with the first volume of the set, as its run
    // left it and the index.
    const PostedFile& volume = par2[1];
    const QString other = QDir(downloadFolder).filePath(QStringLiteral("Holiday Repair"));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(writeFileBytes(QDir(other).filePath(volume.name), volume.data));
    // Every packet of a PAR2 file carries the set's ID at bytes 32 to 47.
    const QString setID = QString::fromLatin1(par2[0].data.mid(32, 16).toHex());
    ASSERT_TRUE(sqliteExec(
        QDir(downloadFolder).filePath(DBFOD::fileNameForApp()),
        QStringLiteral(
            "INSERT INTO files (qid, fid, fileID, filename, orgfilename, md516k, md5, setid, folder, "
            "crc32checked, totalBlocks, availableBlocks, par, bytes) VALUES ('other-job', "
            "'other-fid', '', '%1', '%1', '', '', '%2', '/Holiday Repair', 0, 0, 1, 1, %3);")
            .arg(volume.name, setID)
            .arg(volume.data.size())));
    struct stat before;
    ASSERT_EQ(::lstat(QFile::encodeName(QDir(other).filePath(volume.name)).constData(), &before), 0);

    server.clearRecords();
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    for (const QByteArray& first : volumeStarts)
        EXPECT_EQ(server.bodyRequests(first), 0) << first.toStdString();
    EXPECT_EQ(log.linesContaining(QStringLiteral("Using the volume of another job of the set")).size(), 1);
    ASSERT_NO_FATAL_FAILURE(expectRepairedInFinalFolder(data));
    EXPECT_EQ(entries(other), QStringList({volume.name}));
    EXPECT_TRUE(fileBytes(QDir(other).filePath(volume.name)) == volume.data);
    struct stat after;
    ASSERT_EQ(::lstat(QFile::encodeName(QDir(other).filePath(volume.name)).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 1u);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

// A job paused while it downloads, the program quit, and its main PAR2 file
// deleted before the next start: resumed then, it fetches a held recovery
// volume as its main PAR2 file (every volume carries the set's main
// packets) and ends exact; with no volume it stops at 42 for want of a
// repair file. Either way it never waits at 100 % with nothing to fetch.
class MainPar2LostWhileStopped : public ProgramRunWithMenu
{
protected:
    PostedFile data = PostedFile::make(QStringLiteral("Film.bin"), 120000, 4096, 141);
    QList<PostedFile> par2;

    // The first run, paused by the user once the main PAR2 file is written,
    // quit; then the file deleted and the program started again and resumed.
    void pauseQuitDeleteAndResume(bool withVolumes)
    {
        ASSERT_NO_FATAL_FAILURE(storeServer(2));
        QString output;
        par2 = par2SetFor(home.makeFolder(QStringLiteral("staging")), QStringLiteral("Film"), {data}, 4096, 4,
                          4096, &output);
        ASSERT_EQ(par2.size(), 4) << output.toStdString();
        if (!withVolumes) par2 = par2.mid(0, 1);
        QList<PostedFile> files = par2;
        files << data;
        for (const PostedFile& f : files)
            serve(server, f);
        const QByteArray held = data.bracketedMid(data.mids.size() - 1);
        server.addRule(NntpRule::on("BODY").withArgument(held).goSilent());
        ASSERT_TRUE(writeNzb(nzbPath, files));
        const QString title = QStringLiteral("Holiday Pictures");

        ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
        ASSERT_TRUE(waitWhileRunning([&] {
            return partFinished(par2[0].name) && server.bodyRequests(held) >= 1;
        }));
        ASSERT_NO_FATAL_FAILURE(pickInQueue("menuPauseAllQueueObjects"));
        ASSERT_TRUE(waitWhileRunning([&] {
            return !log.linesContaining(QStringLiteral("test action pipe: menuPauseAllQueueObjects")).isEmpty();
        }));
        ASSERT_NO_FATAL_FAILURE(quit());
        const std::optional<StoredJob> stored = storedJob(title);
        ASSERT_TRUE(stored && stored->paused);
        ASSERT_EQ(storedPartStatus().value(par2[0].name), FilePartStatus::Finished);
        ASSERT_TRUE(QFile::remove(QDir(jobFolder()).filePath(par2[0].name)));

        server.clearRules();
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(title + QStringLiteral(" 105 (")).isEmpty(); }));
        ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
        // (The lost file is missed at the end of the download with the line
        // that ends a job none of whose files is on disk.)
        ASSERT_TRUE(waitWhileRunning([&] {
            return finishedLogged() || !log.linesContaining(title + QStringLiteral(" 42 (")).isEmpty();
        }));
    }
};

TEST_F(MainPar2LostWhileStopped, AHeldVolumeIsFetchedAsTheMainPar2AndTheJobEndsExact)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    ASSERT_NO_FATAL_FAILURE(pauseQuitDeleteAndResume(true));
    ASSERT_TRUE(finishedLogged());
    EXPECT_EQ(log.linesWithMessage(QStringLiteral("Making %1 as main PAR2.").arg(par2[1].name)).size(), 1);
    const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
    const QByteArray written = fileBytes(QDir(landed).filePath(data.name));
    EXPECT_EQ(written.size(), data.data.size());
    EXPECT_TRUE(written == data.data);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

TEST_F(MainPar2LostWhileStopped, WithoutAVolumeTheJobStopsAt42ForWantOfARepairFile)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    ASSERT_NO_FATAL_FAILURE(pauseQuitDeleteAndResume(false));
    EXPECT_FALSE(finishedLogged());
    EXPECT_EQ(log.linesWithMessage(QStringLiteral("All repair files are corrupt for :: Holiday Pictures.")).size(), 1);
    EXPECT_EQ(log.linesContaining(QStringLiteral("Holiday Pictures 42 (Not enough blocks to repair archive)")).size(), 1);
    ASSERT_NO_FATAL_FAILURE(quit());
    // Stored as the error it is, and back as one.
    EXPECT_EQ(storedJobs(), (QList<QPair<QString, qint64>>{{QStringLiteral("Holiday Pictures"), 42}}));
}

// (d) While par2 repairs: the download that par2 had set aside is put back
// in place of its half-written output, and the repair runs again.
TEST_F(ProgramKillOnInn, AJobKilledWhileItIsRepairedIsRepairedAgain)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 3));
    const PostedFile data = PostedFile::make(QStringLiteral("S.bin"), 2000000, 100000, 91);
    QString output;
    const QList<PostedFile> par2 = par2SetFor(home.makeFolder(QStringLiteral("staging")), QStringLiteral("S"),
                                              {data}, 16384, 24, 100000, &output);
    ASSERT_GE(par2.size(), 2) << output.toStdString();
    // Two articles of the data never reached the server (fewer than the
    // share of missing articles at which a job is paused); par2 takes a few
    // seconds to rebuild their slices.
    const QList<qsizetype> lost = {4, 13};
    PostedFile posted = data;
    for (auto it = lost.rbegin(); it != lost.rend(); ++it) {
        posted.mids.removeAt(*it);
        posted.bodies.removeAt(*it);
    }
    ASSERT_NO_FATAL_FAILURE(post(par2));
    ASSERT_NO_FATAL_FAILURE(post({posted}));
    QList<PostedFile> files = par2;
    files << data;
    ASSERT_TRUE(writeNzb(nzbPath, files));

    // The repair waits at its start until the queue has been saved with the
    // job at its repair: a save can take seconds on a busy disk, and a job
    // killed before its first save is rightly not there to come back.
    const QString repairStarted = home.path() + QStringLiteral("/repair.started");
    const QString repairGo = home.path() + QStringLiteral("/repair.go");
    FakeToolFolder tools(home.makeFolder(QStringLiteral("tools")));
    tools.writeTool(QStringLiteral("par2"),
                    QStringLiteral("if [ \"$1\" = r ]; then : > '%1'\n").arg(repairStarted) +
                        FakeToolFolder::waitForFile(repairGo) +
                        QStringLiteral("fi\nexec '%1' \"$@\"").arg(QStandardPaths::findExecutable(QStringLiteral("par2"))));
    environment.insert(QStringLiteral("PATH"), tools.path() + QLatin1Char(':') + qEnvironmentVariable("PATH"));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    const QList<qint64> atItsRepair = {JobStatus::AllFilesWritten, JobStatus::QueuedForRepair, JobStatus::Repairing};
    ASSERT_TRUE(waitWhileRunning([&] {
        if (!QFileInfo::exists(repairStarted)) return false;
        const QList<QPair<QString, qint64>> stored = storedJobs();
        return stored.size() == 1 && atItsRepair.contains(stored[0].second);
    }));
    ASSERT_TRUE(QFile(repairGo).open(QIODevice::WriteOnly));
    // par2 sets the damaged download aside before it writes the repaired
    // file; the job has been stored by then (waited for above).
    const QString setAside = QDir(jobFolder()).filePath(QStringLiteral("S.bin.1"));
    ASSERT_TRUE(waitWhileRunning(
        [&] { return (QFileInfo::exists(setAside) && !storedJobs().isEmpty()) || jobEnded(); }));
    ASSERT_FALSE(jobEnded());
    ASSERT_NO_FATAL_FAILURE(killNow());

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    ASSERT_NO_FATAL_FAILURE(expectRepairedInFinalFolder(data));
    const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
    EXPECT_FALSE(filesBelow(landed).contains(QStringLiteral("S.bin.1")));
    ASSERT_NO_FATAL_FAILURE(quit());
}

// (e) While 7-Zip extracts an archive posted in volumes: the joined archive
// is extracted again from the start; what the tool had half written is
// neither kept nor taken for the extracted file.
TEST_F(ProgramKillOnInn, AJobKilledWhileItsSplitArchiveIsExtractedIsExtractedAgain)
{
    if (!Par2SetMaker::isAvailable() || QStandardPaths::findExecutable(QStringLiteral("7zz")).isEmpty())
        GTEST_SKIP() << "par2 or 7zz is not installed";
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 3));
    // Small to download, long enough to unpack that the kill finds the tool
    // at work.
    const QByteArray content = textLikeContent(8000000, 101);
    QList<PostedFile> volumes;
    const QList<PostedFile> files =
        splitArchiveWithPar2Set(home.makeFolder(QStringLiteral("staging")), content, QStringLiteral("-v1m"), 8, &volumes);
    ASSERT_GE(volumes.size(), 2);
    ASSERT_NO_FATAL_FAILURE(post(files));
    ASSERT_TRUE(writeNzb(nzbPath, files));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    // The tool writes into a staging folder of its own in "temp".
    const QString temp = QDir(jobFolder()).filePath(QStringLiteral("temp"));
    auto toolAtWork = [&] {
        for (const QString& f : filesBelow(temp))
            if (f.startsWith(QStringLiteral(".extracting-"))) return true;
        return false;
    };
    ASSERT_TRUE(waitWhileRunning([&] { return toolAtWork() || jobEnded(); }));
    ASSERT_FALSE(jobEnded());
    ASSERT_NO_FATAL_FAILURE(killNow());

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    ASSERT_TRUE(finishedLogged());
    const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
    const QByteArray extracted = fileBytes(QDir(landed).filePath(QStringLiteral("inner.dat")));
    EXPECT_EQ(extracted.size(), content.size());
    EXPECT_TRUE(extracted == content);
    for (const QString& f : filesBelow(landed)) {
        EXPECT_FALSE(f.contains(QStringLiteral(".extracting-"))) << f.toStdString();
        EXPECT_FALSE(f.startsWith(QStringLiteral("inner.1"))) << f.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(quit());
}

// A watched NZB whose job could not be saved yet (another program holds the
// save state's store): it stays in the watch folder until a save holds its
// job, so the kill leaves it there and the next start imports it, once.
TEST_F(WatchedJobKilled, BeforeItsJobIsSavedTheNzbStaysAndIsImportedOnceAtTheNextStart)
{
    const QString store = home.appSupportPath() + QStringLiteral("/db/savestate.db");
    ASSERT_TRUE(DBSaveRestore().loadQueue().isEmpty()); // the store exists
    StoreWriteLock lock(store);
    ASSERT_TRUE(lock.isLocked());

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] {
        return server.bodyRequests(held) >= 1 &&
               !log.linesWithMessage(QStringLiteral("Writing SaveState.")).isEmpty();
    }));
    EXPECT_TRUE(QFileInfo::exists(watchedNzb));
    ASSERT_NO_FATAL_FAILURE(killNow());
    EXPECT_TRUE(QFileInfo::exists(watchedNzb));
    lock.release();

    restartAndExpectTheJobOnce();
    EXPECT_EQ(log.linesContaining(QStringLiteral("(Parsing NZB)")).size(), 1);
}

// A watched NZB whose job is saved, killed before the file went to the Trash
// (here the Trash cannot take it): the next start finds the job restored,
// sends the file to the Trash and does not import it again.
TEST_F(WatchedJobKilled, AfterItsJobIsSavedTheNextStartSendsTheNzbToTheTrashWithoutImportingItAgain)
{
    killAfterTheSaveWhileTheTrashRefuses();
    restartAndExpectTheJobOnce();
    EXPECT_TRUE(log.linesContaining(QStringLiteral("(Parsing NZB)")).isEmpty());
}

// The watch folder's files go to the Trash whatever the settings for the
// NZB files the user opens say, also when the next start deletes one.
TEST_F(WatchedJobKilled, ItsNzbGoesToTheTrashWhateverTheDeletionSettings)
{
    UserDefaults& d = UserDefaults::standard();
    d.setBool(false, QStringLiteral("enableDeleteNZB"));
    d.setBool(false, QStringLiteral("enableDeleteNZBToTrash"));
    d.synchronize();
    killAfterTheSaveWhileTheTrashRefuses();
    restartAndExpectTheJobOnce();
}

// Killed while the job downloads, well before the periodic save: the job
// comes back to the folder it had claimed (stored with it before its first
// file went in) and finishes there, with nothing left in another.
TEST_F(ProgramKillOnInn, AJobKilledWhileItDownloadsGoesOnInTheFolderItClaimed)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 2));
    const PostedFile first = PostedFile::make(QStringLiteral("a-first.bin"), 400000, 100000, 111);
    const PostedFile rest = PostedFile::make(QStringLiteral("b-rest.bin"), 1500000, 100000, 112);
    ASSERT_NO_FATAL_FAILURE(post({first, rest}));
    // The first file takes seconds, the second is far from written when the
    // first is.
    limitBandwidth(true);
    ASSERT_TRUE(writeNzb(nzbPath, {first, rest}));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    // Killed as soon as the first file is in the job's folder, once the job
    // is stored (a job killed before its first save is not to come back).
    const QString firstFile = QDir(jobFolder()).filePath(first.name);
    ASSERT_TRUE(waitWhileRunning([&] { return QFileInfo::exists(firstFile) && !storedJobs().isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(killNow());
    ASSERT_FALSE(QFileInfo::exists(QDir(jobFolder()).filePath(rest.name)));

    limitBandwidth(false);
    restartUntilFinishedInTheFolderItClaimed({first, rest});
}

// The power cut right after a job's first file is in its folder, before the
// periodic save: the machine keeps of the program's stores only what their
// disk had confirmed (PowerCutFiles), the downloaded file stays. The job
// comes back to the folder it claimed, never downloading itself again
// beside its own file in "Holiday Pictures.1".
TEST_F(ProgramKill, APowerCutAfterAJobsFirstFileLeavesItInTheFolderItClaimed)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    const PostedFile first = PostedFile::make(QStringLiteral("a-first.bin"), 120000, 40000, 113);
    const PostedFile rest = PostedFile::make(QStringLiteral("b-rest.bin"), 120000, 40000, 114);
    ASSERT_TRUE(writeNzb(nzbPath, {first, rest}));
    // The job cannot finish in this run.
    const QByteArray held = serveHoldingOneArticleBack({first, rest});
    recordForAPowerCut();

    // The first file waits until its job is stored whole (a job cut off
    // before that is not to come back) and on the disk.
    const auto firstHeld = std::make_shared<NntpGate>();
    server.addRule(
        NntpRule::on("BODY").withArgument(first.bracketedMid(first.mids.size() - 1)).heldBy(firstHeld));

    // The jobs a power cut would leave in the save state now.
    const auto jobsOnTheDisk = [&] {
        return afterAPowerCutNow(DBSaveRestore().databasePath(),
                                 QStringLiteral("SELECT status FROM queue WHERE type = 1"));
    };

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    // On its way, and on the disk: only what comes after that is at stake.
    ASSERT_TRUE(waitWhileRunning([&] {
        return !log.linesContaining(QStringLiteral("Holiday Pictures 1 (Downloading)")).isEmpty() &&
               jobsOnTheDisk().value(0, QString::number(JobStatus::ParsingNZB)) !=
                   QString::number(JobStatus::ParsingNZB);
    }));
    firstHeld->open();
    const QString firstFile = QDir(jobFolder()).filePath(first.name);
    ASSERT_TRUE(waitWhileRunning(
        [&] { return fileBytes(firstFile) == first.data && server.bodyRequests(held) >= 1; }));
    ASSERT_NO_FATAL_FAILURE(killNow());
    ASSERT_NO_FATAL_FAILURE(cutPower());

    server.clearRules();
    restartUntilFinishedInTheFolderItClaimed({first, rest});
}

// A power cut just as the repair of a job that fetched its recovery volumes
// begins; the cut leaves each file the program wrote as long as its syncs
// confirmed. The restart repairs the job exact, never stopping it for want of
// the blocks the volumes hold:
// - the save state reached the disk after the volumes were written, the index
//   of files on disk before (the program writes the index at every save, but
//   here another program folds its log back meanwhile, and the program's
//   folds, which bring it to the disk, step aside): the volumes stored as
//   written are on the disk whole, and the restart counts them in the job's
//   folder and repairs with them, fetching nothing;
// - the logs of both stores are held from before the volumes were written:
//   what the cut leaves of them does not have the volumes written, and the
//   restart fetches them again.
enum class SavedAtTheCut { VolumesWritten, VolumesNotYetWritten };

class PowerCutAsTheRepairBegins : public ProgramKill, public ::testing::WithParamInterface<SavedAtTheCut>
{
};

TEST_P(PowerCutAsTheRepairBegins, TheRestartRepairsTheJobExact)
{
    if (!Par2SetMaker::isAvailable() || QStandardPaths::findExecutable(QStringLiteral("7zz")).isEmpty())
        GTEST_SKIP() << "par2 or 7zz is not installed";
    const bool volumesStored = GetParam() == SavedAtTheCut::VolumesWritten;
    ASSERT_NO_FATAL_FAILURE(storeServer(3));
    // Three 7z volumes of 600 KB; two articles lost from the first are
    // seven slices to rebuild, the seven blocks of the three recovery
    // volumes.
    const QByteArray content = textLikeContent(3000000, 171);
    QList<PostedFile> volumes;
    const QList<PostedFile> files = splitArchiveWithPar2Set(home.makeFolder(QStringLiteral("staging")),
                                                            content, QStringLiteral("-v600k"), 7, &volumes);
    ASSERT_EQ(volumes.size(), 3);
    for (const PostedFile& f : files)
        serve(server, f);
    auto missing = [&] { loseArticles(server, volumes[0], {1, 2}); };
    missing();
    const auto volumesHeld = std::make_shared<NntpGate>();
    QStringList recoveryVolumes;
    QList<QByteArray> recoveryStarts;
    for (const PostedFile& f : files) {
        if (!f.name.contains(QStringLiteral(".vol"))) continue;
        recoveryVolumes.append(f.name);
        recoveryStarts.append(f.bracketedMid(0));
        server.addRule(NntpRule::on("BODY").withArgument(recoveryStarts.last()).heldBy(volumesHeld));
    }
    ASSERT_EQ(recoveryVolumes.size(), 3);
    ASSERT_TRUE(writeNzb(nzbPath, files));
    // The repair waits at its start: the power is cut there.
    const QString repairStarted = home.path() + QStringLiteral("/repair.started");
    FakeToolFolder tools(home.makeFolder(QStringLiteral("tools")));
    tools.writeTool(QStringLiteral("par2"),
                    QStringLiteral("if [ \"$1\" = r ]; then : > '%1'\n").arg(repairStarted) +
                        FakeToolFolder::waitForFile(home.path() + QStringLiteral("/never")) +
                        QStringLiteral("fi\nexec '%1' \"$@\"")
                            .arg(QStandardPaths::findExecutable(QStringLiteral("par2"))));
    environment.insert(QStringLiteral("PATH"),
                       tools.path() + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    recordForAPowerCut();
    const QString index = QDir(downloadFolder).filePath(DBFOD::fileNameForApp());
    const QString savedVolumes =
        QStringLiteral("SELECT title FROM queue WHERE type = %1 AND status = %2 AND title LIKE '%.vol%'")
            .arg(DBSaveRestore::FilepartRow)
            .arg(FilePartStatus::Finished);
    const QString indexedFiles = QStringLiteral("SELECT filename FROM files ORDER BY filename");

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    // The volumes asked for, and the files written before them in the index
    // on the disk.
    QStringList written{QStringLiteral("ext.par2")};
    for (const PostedFile& v : volumes)
        written.append(v.name);
    written.sort();
    ASSERT_TRUE(waitWhileRunning([&] {
        return server.bodyRequests(recoveryStarts[0]) >= 1 &&
               afterAPowerCutNow(index, indexedFiles) == written;
    }));
    // The index's log held; without the volumes in the save state, that
    // store's too.
    LogFoldHeld folding(index);
    ASSERT_TRUE(waitWhileRunning([&] { return folding.take(); }));
    std::optional<LogFoldHeld> stateFolding;
    if (!volumesStored) {
        stateFolding.emplace(DBSaveRestore().databasePath());
        ASSERT_TRUE(waitWhileRunning([&] { return stateFolding->take(); }));
    }
    volumesHeld->open();
    // Cut as the repair begins, the volumes written in the save state on the
    // disk, or not.
    ASSERT_TRUE(waitWhileRunning([&] {
        return QFileInfo::exists(repairStarted) &&
               (!volumesStored ||
                afterAPowerCutNow(DBSaveRestore().databasePath(), savedVolumes).size() == 3);
    }));
    ASSERT_NO_FATAL_FAILURE(killNow());
    folding.release();
    if (stateFolding) stateFolding->release();
    ASSERT_NO_FATAL_FAILURE(cutPower());
    // What the cut left: the volumes written in the save state or not, in
    // the index not; their files in the job's folder.
    EXPECT_EQ(sqliteColumn(DBSaveRestore().databasePath(), savedVolumes).size(), volumesStored ? 3 : 0);
    EXPECT_EQ(sqliteColumn(index, indexedFiles), written);
    for (const QString& name : recoveryVolumes)
        EXPECT_TRUE(QFileInfo::exists(QDir(jobFolder()).filePath(name))) << name.toStdString();

    server.clearRecords();
    ASSERT_NO_FATAL_FAILURE(restartUntilTheJobEnds(missing));
    ASSERT_TRUE(finishedLogged());
    EXPECT_FALSE(log.linesWithMessage(QStringLiteral(" * Result\t\t: Repair complete.")).isEmpty());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Not enough repair blocks available")).isEmpty());
    for (const QByteArray& first : recoveryStarts) {
        if (volumesStored) {
            EXPECT_EQ(server.bodyRequests(first), 0) << first.toStdString();
        } else {
            EXPECT_GE(server.bodyRequests(first), 1) << first.toStdString();
        }
    }
    const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
    const QByteArray extracted = fileBytes(QDir(landed).filePath(QStringLiteral("inner.dat")));
    EXPECT_EQ(extracted.size(), content.size());
    EXPECT_TRUE(extracted == content);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ProgramKill, PowerCutAsTheRepairBegins,
                         ::testing::Values(SavedAtTheCut::VolumesWritten,
                                           SavedAtTheCut::VolumesNotYetWritten),
                         [](const ::testing::TestParamInfo<SavedAtTheCut>& info) {
                             return info.param == SavedAtTheCut::VolumesWritten
                                        ? std::string("TheVolumesStoredAsWrittenAreWholeAndRepairIt")
                                        : std::string("TheVolumesNotYetStoredAsWrittenAreFetchedAgain");
                         });

// The day's usage goes to the statistics store with the save that follows a
// finished download, not only at quit: a kill then loses none of it.
TEST_F(ProgramKill, AfterADownloadTheDaysUsageIsInTheStatisticsStore)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 400000, 50000, 121);
    serve(server, photos);
    ASSERT_TRUE(writeNzb(nzbPath, {photos}));
    const qint64 today = StatsUsageController().getCurrentDay();
    auto storedBytes = [&] {
        double bytes = 0;
        for (const QStringList& row : DBStatsUsage().collectDataForPeriod(today - 1, today + 1))
            bytes += row.value(4).toDouble();
        return bytes;
    };

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitUntilFinished());
    EXPECT_TRUE(waitWhileRunning([&] { return storedBytes() >= photos.data.size(); }, 20000));
    ASSERT_NO_FATAL_FAILURE(killNow());
    EXPECT_GE(storedBytes(), photos.data.size());
}

// A job of one 3 MB file whose download folder is a 1 MB disk.
class JobOnAFullDisk : public ProgramRunWithMenu
{
protected:
    std::unique_ptr<TmpfsMount> disk;
    const PostedFile big = PostedFile::make(QStringLiteral("big50.bin"), 3000000, 100000, 97);
    const QString title = QStringLiteral("Holiday Pictures");
    // The status line of the job stopped by the failed write.
    const QString stopLine = title + QStringLiteral(" 50 (");

    void SetUp() override
    {
        ProgramRunWithMenu::SetUp();
        disk = std::make_unique<TmpfsMount>(downloadFolder, 1 << 20);
        if (!disk->isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        ASSERT_NO_FATAL_FAILURE(storeServer(2));
        serve(server, big);
        ASSERT_TRUE(writeNzb(nzbPath, {big}));
    }
    qsizetype writeFailures() const
    {
        return log.linesContaining(QStringLiteral("Error writing file: big50.bin (")).size();
    }
    bool stoppedInStore() const
    {
        const std::optional<StoredJob> job = storedJob(title);
        return job && job->status == JobStatus::FilePartFailed && job->paused;
    }
    // Room again, a start, the user's resume: the one file without recovery
    // files ends exact where it was written.
    void makeRoomStartResumeAndExpectTheFile()
    {
        ASSERT_TRUE(disk->setSize(64 << 20));
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(stopLine).isEmpty(); }));
        ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
        ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
        ASSERT_TRUE(finishedLogged());
        const QByteArray written = fileBytes(QDir(jobFolder()).filePath(big.name));
        EXPECT_EQ(written.size(), big.data.size());
        EXPECT_TRUE(written == big.data);
        EXPECT_EQ(entries(jobFolder()), QStringList({big.name}));
        ASSERT_NO_FATAL_FAILURE(quit());
    }
};

// A download folder on a disk that fills up: the articles cannot be spooled
// as they arrive, nor the file written at the end. The job stops paused with
// its reason, and a kill and a restart leave it so; resumed while the disk is
// still full it stops again, never "Finished" with a short file; once there
// is room and the user resumes it, the file is written whole.
TEST_F(JobOnAFullDisk, AJobStoppedByAFullDiskStaysStoppedAcrossARestartAndEndsExactOnceThereIsRoom)
{
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return writeFailures() >= 1 && stoppedInStore(); }));
    EXPECT_FALSE(log.linesContaining(QStringLiteral("Cannot spool the articles of big50.bin")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(killNow());

    // Back after the restart as it was: paused at its stop, for its reason,
    // nothing fetched until the user resumes it.
    server.clearRecords();
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(stopLine).isEmpty(); }));
    EXPECT_TRUE(log.linesContaining(title + QStringLiteral(" 105 (Queued for downloading)")).isEmpty());
    EXPECT_EQ(bodyCommands(), 0);

    // Resumed with the disk still full: fetched again, and stopped again.
    ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
    ASSERT_TRUE(waitWhileRunning([&] { return writeFailures() >= 1 || finishedLogged(); }));
    EXPECT_FALSE(finishedLogged());
    EXPECT_TRUE(log.linesContaining(title + QStringLiteral(" 17 (")).isEmpty());
    EXPECT_EQ(bodyCommands(), big.mids.size());
    ASSERT_TRUE(waitWhileRunning([&] { return savedAtLeast(2) && stoppedInStore(); }));
    ASSERT_NO_FATAL_FAILURE(killNow());

    // Room again: the restarted job waits for the user, then ends exact.
    makeRoomStartResumeAndExpectTheFile();
}

// The same stop, the program quit and started three times while the disk is
// still full: each start shows the job stopped for its reason, the file
// that could not be written, until the user resumes it; once there is room
// the resumed job ends exact.
TEST_F(JobOnAFullDisk, AJobStoppedByAFullDiskShowsItsReasonAtEveryStartUntilItIsResumed)
{
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    // Logged once the job is stopped.
    ASSERT_TRUE(waitWhileRunning([&] { return writeFailures() >= 1; }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(stoppedInStore());

    const QString reason = stopLine + QStringLiteral("Disk not accessable or no disk space left. Click resume to "
                                                     "continue. (big50.bin");
    for (int start = 2; start <= 4; ++start) {
        SCOPED_TRACE(start);
        server.clearRecords();
        ASSERT_NO_FATAL_FAILURE(this->start({}));
        ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(stopLine).isEmpty(); }));
        EXPECT_EQ(log.linesContaining(reason).size(), 1) << log.linesContaining(stopLine).join(u'\n').toStdString();
        EXPECT_TRUE(log.linesContaining(title + QStringLiteral(" 105 (")).isEmpty());
        EXPECT_EQ(bodyCommands(), 0);
        ASSERT_NO_FATAL_FAILURE(quit());
        EXPECT_TRUE(stoppedInStore());
        EXPECT_EQ(storedPartStatus().value(big.name), FilePartStatus::WriteFailed);
    }
    makeRoomStartResumeAndExpectTheFile();
}

// A download folder on a small disk that fills while the job's 7z volumes
// are joined, or while the joined archive is extracted. The job stops paused
// for the disk, with its pieces (or its joined archive) kept; once there is
// room the user's Resume (at once, or after a restart) takes it on to the
// exact extracted file.
enum class FillsDuring { joining, extraction };
enum class ThenResume { atOnce, afterARestart };
struct DiskFillCase
{
    const char* name;
    FillsDuring fills;
    ThenResume resume;
};

void PrintTo(const DiskFillCase& c, std::ostream* os)
{
    *os << c.name;
}

class DiskFillsDuringPostProcessing : public ProgramRunWithMenu, public ::testing::WithParamInterface<DiskFillCase>
{
};

TEST_P(DiskFillsDuringPostProcessing, ResumedOnceThereIsRoomTheJobEndsExact)
{
    if (!Par2SetMaker::isAvailable() || QStandardPaths::findExecutable(QStringLiteral("7zz")).isEmpty())
        GTEST_SKIP() << "par2 or 7zz is not installed";
    const DiskFillCase c = GetParam();
    // The archive is about half of the content. Downloaded, the volumes take
    // 2.3 MB, joined 4.5 MB; extracted, archive and content 6.3 MB.
    const QByteArray content = textLikeContent(4000000, 151);
    QList<PostedFile> volumes;
    const QList<PostedFile> files = splitArchiveWithPar2Set(home.makeFolder(QStringLiteral("staging")), content,
                                                            QStringLiteral("-v500k"), 4, &volumes);
    ASSERT_GE(volumes.size(), 3);
    for (const PostedFile& f : files)
        serve(server, f);
    ASSERT_TRUE(writeNzb(nzbPath, files));

    TmpfsMount disk(downloadFolder, c.fills == FillsDuring::joining ? 3500000 : 5500000);
    if (!disk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    ASSERT_NO_FATAL_FAILURE(storeServer(3));
    // The extracted file stays in the download folder.
    UserDefaults::standard().setBool(false, QStringLiteral("moveAfterDownload"));
    UserDefaults::standard().synchronize();
    const QString title = QStringLiteral("Holiday Pictures");

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    if (c.fills == FillsDuring::joining) {
        // Stopped at the join, to join again.
        ASSERT_TRUE(waitWhileRunning([&] {
            return log.linesContaining(title + QStringLiteral(" 43 (")).size() >= 2 || jobEnded();
        }));
        ASSERT_FALSE(jobEnded());
        EXPECT_EQ(log.linesContaining(title + QStringLiteral(" 46 (")).size(), 0);
        for (const PostedFile& v : volumes)
            EXPECT_TRUE(QFileInfo::exists(QDir(jobFolder()).filePath(v.name))) << v.name.toStdString();
    } else {
        ASSERT_TRUE(waitWhileRunning([&] {
            return !log.linesWithMessage(QStringLiteral(" * Result\t\t: No disk space left on target device."))
                        .isEmpty() ||
                   jobEnded();
        }));
        ASSERT_FALSE(jobEnded());
    }
    // Paused for the disk, as the row says.
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Extraction finished")).isEmpty());

    if (c.resume == ThenResume::afterARestart) {
        ASSERT_NO_FATAL_FAILURE(quit());
        ASSERT_TRUE(disk.setSize(64 << 20));
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(title + QStringLiteral(" ")).isEmpty(); }));
    } else {
        ASSERT_TRUE(disk.setSize(64 << 20));
    }
    ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    ASSERT_TRUE(finishedLogged());
    const QByteArray extracted = fileBytes(QDir(jobFolder()).filePath(QStringLiteral("inner.dat")));
    EXPECT_EQ(extracted.size(), content.size());
    EXPECT_TRUE(extracted == content);
    for (const PostedFile& v : volumes)
        EXPECT_FALSE(QFileInfo::exists(QDir(jobFolder()).filePath(v.name))) << v.name.toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The move after download into a final folder on another file system is a
// copy. Killed inside it and started again: the job goes on into the folder
// it had chosen (a folder of its name that another job made gives it a
// numbered one, then as now), every file arrives exact, and no file ever
// stands short under its real name.
TEST_F(MoveAfterDownloadKilled, IntoAnotherFileSystemKilledInTheCopyItEndsInOneFolderEveryFileExact)
{
    TmpfsMount finalDisk(finalFolder, 64 << 20);
    if (!finalDisk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const QString others = QDir(finalFolder).filePath(title);
    ASSERT_TRUE(QDir().mkpath(others));
    ASSERT_TRUE(writeFileBytes(QDir(others).filePath(QStringLiteral("other.bin")), "another job's file"));
    const QString ours = others + QStringLiteral(".1");

    ASSERT_NO_FATAL_FAILURE(runUntilHeldInTheMoveAt(QStringLiteral("copying")));
    EXPECT_EQ(wrongFilesIn(ours), QStringList());
    ASSERT_NO_FATAL_FAILURE(killNow());
    gates->open(QStringLiteral("copying"));

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    ASSERT_TRUE(finishedLogged());
    EXPECT_EQ(entries(finalFolder), QStringList({title, title + QStringLiteral(".1")}));
    EXPECT_EQ(contentOf(others), (QMap<QString, QByteArray>{{QStringLiteral("other.bin"), "another job's file"}}));
    expectTheJobIn(ours);
    const QStringList left = entriesBesideTheIndexStore(downloadFolder);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

// On one file system the move renames. Killed once the files are in the
// final folder and the download folder is gone, before the job was stored
// finished: the next start finishes it there, with no error and no other
// folder.
TEST_F(MoveAfterDownloadKilled, OnOneFileSystemKilledAfterTheRenameItFinishesAtTheNextStart)
{
    const QString landed = QDir(finalFolder).filePath(title);
    ASSERT_NO_FATAL_FAILURE(runUntilHeldInTheMoveAt(QStringLiteral("moved")));
    expectTheJobIn(landed);
    EXPECT_FALSE(QFileInfo::exists(jobFolder()));
    ASSERT_FALSE(finishedLogged());
    ASSERT_FALSE(storedJobs().isEmpty());
    ASSERT_NO_FATAL_FAILURE(killNow());
    gates->open(QStringLiteral("moved"));

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    EXPECT_TRUE(finishedLogged());
    EXPECT_FALSE(moveFailedLogged());
    EXPECT_EQ(entries(finalFolder), QStringList({title}));
    expectTheJobIn(landed);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

// Killed in its move into the final folder, before any file went there; a
// written file still in the download folder changed or deleted while the
// program is stopped. The restart checks the job's written files before the
// move goes on, as every road from a download to its end does: the job stops
// for the user naming the file, never ending a bare "Finished" over it (nor
// failing its move over a deleted one). Resumed, it goes on with the file as
// it is, its end counting it.
struct ChangeWhileStopped
{
    const char* name;
    std::optional<FileChange> change; // none: deleted
};

class MoveKilledThenAFileChanged : public MoveAfterDownloadKilled,
                                   public ::testing::WithParamInterface<ChangeWhileStopped>
{
protected:
    void SetUp() override
    {
        MoveAfterDownloadKilled::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(useMenu());
    }
};

TEST_P(MoveKilledThenAFileChanged, TheRestartStopsTheJobNamingTheFileAndItsResumeCountsIt)
{
    const ChangeWhileStopped c = GetParam();
    ASSERT_NO_FATAL_FAILURE(runUntilHeldInTheMoveAt(QStringLiteral("final-folder-recorded")));
    // Stored in its last steps, its files written and on the disk.
    const QList<qint64> lastSteps = {
        JobStatus::MovingFromTemp,     JobStatus::MovingFromTempDone, JobStatus::CheckingForDeepExtraction,
        JobStatus::ReversingFilenames, JobStatus::CleaningUp,         JobStatus::MovingToFinalDestination};
    ASSERT_TRUE(waitWhileRunning([&] {
        const QList<QPair<QString, qint64>> stored = storedJobs();
        return stored.size() == 1 && lastSteps.contains(stored[0].second);
    }));
    ASSERT_NO_FATAL_FAILURE(killNow());
    gates->open(QStringLiteral("final-folder-recorded"));
    const QString path = QDir(jobFolder()).filePath(notes.name);
    if (c.change) {
        ASSERT_TRUE(clockPassedTheLastChangeOf(path, home.path()));
        ASSERT_TRUE(changeOnDisk(path, *c.change));
    } else {
        ASSERT_TRUE(QFile::remove(path));
    }
    const QByteArray left = fileBytes(path);

    ASSERT_NO_FATAL_FAILURE(start({}));
    const QString stopped = title + QStringLiteral(" 27 (");
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded() || !log.linesContaining(stopped).isEmpty(); }));
    EXPECT_FALSE(finishedLogged());
    EXPECT_FALSE(moveFailedLogged());
    // Told by its size where the record of its write keeps it, else by its
    // digest.
    const QString why = c.change ? QString() : QStringLiteral("it is no longer on the disk");
    EXPECT_EQ(
        log.linesContaining(path + QStringLiteral(" changed on disk after it was written: ") + why).size(),
        1);
    // Nothing moved meanwhile.
    EXPECT_FALSE(QFileInfo::exists(QDir(finalFolder).filePath(title + QStringLiteral("/") + photos.name)));

    ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    EXPECT_FALSE(moveFailedLogged());
    const QString ended = c.change ? QStringLiteral("Finished :: Holiday Pictures (1 file changed on disk)")
                                   : QStringLiteral("Partial finished :: Holiday Pictures (1 file missing)");
    ASSERT_TRUE(waitForEndWarning(title));
    EXPECT_TRUE(log.warnedEndingWith(title, ended)) << log.warningsAbout(title).join(u'\n').toStdString();
    // Its files in one final folder, the changed one as the user left it.
    const QString landed = QDir(finalFolder).filePath(title);
    EXPECT_EQ(entries(finalFolder), QStringList({title}));
    EXPECT_TRUE(fileBytes(QDir(landed).filePath(photos.name)) == photos.data);
    if (c.change) {
        EXPECT_TRUE(fileBytes(QDir(landed).filePath(notes.name)) == left);
    } else {
        EXPECT_FALSE(QFileInfo::exists(QDir(landed).filePath(notes.name)));
    }
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Changes, MoveKilledThenAFileChanged,
                         ::testing::Values(ChangeWhileStopped{"CutToHalf", FileChange::CutToHalf},
                                           ChangeWhileStopped{"OneByteInverted", FileChange::OneByteInverted},
                                           ChangeWhileStopped{"Deleted", std::nullopt}),
                         [](const ::testing::TestParamInfo<ChangeWhileStopped>& info) {
                             return std::string(info.param.name);
                         });

// A job whose damaged member its set repaired, killed in its move into the
// final folder (before any file went there), a file of the set changed while
// the program is stopped: the repaired one, whose bytes are no longer the
// download's, or one the repair left as it was. The restart checks the set's
// files against the digests the set holds for them, as it checks every
// written file, and stops the job for the user naming the file; never a bare
// "Finished" over it. Resumed, the job goes on with the file as it is, its
// end counting it.
struct SetFileChange
{
    const char* name;
    bool theRepairedOne;
    FileChange change;
};

void PrintTo(const SetFileChange& c, std::ostream* os)
{
    *os << c.name;
}

class RepairedThenMoveKilled : public ProgramRunOnInn, public ::testing::WithParamInterface<SetFileChange>
{
protected:
    // "S.bin" (2 MB) with two articles lost, which its set repairs, and
    // "T.bin" (600 KB), intact; the set's slices of 100 KB.
    PostedFile repaired = PostedFile::make(QStringLiteral("S.bin"), 2000000, 100000, 311);
    PostedFile intact = PostedFile::make(QStringLiteral("T.bin"), 600000, 100000, 312);
    std::unique_ptr<ProgramGates> gates;

    void SetUp() override
    {
        ProgramRunOnInn::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(useMenu());
        gates = std::make_unique<ProgramGates>(home.makeFolder(QStringLiteral("gates")));
        environment.insert(QStringLiteral("BINORAMA_TEST_GATES"), gates->folder());
    }
};

TEST_P(RepairedThenMoveKilled, TheRestartStopsTheJobNamingTheSetFileChangedWhileStopped)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const SetFileChange c = GetParam();
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 3));
    QString output;
    const QList<PostedFile> par2 = par2SetFor(home.makeFolder(QStringLiteral("staging")), QStringLiteral("S"),
                                              {repaired, intact}, 100000, 6, 100000, &output);
    ASSERT_GE(par2.size(), 2) << output.toStdString();
    PostedFile posted = repaired;
    for (const qsizetype lost : {qsizetype(13), qsizetype(4)}) {
        posted.mids.removeAt(lost);
        posted.bodies.removeAt(lost);
    }
    ASSERT_NO_FATAL_FAILURE(post(par2));
    ASSERT_NO_FATAL_FAILURE(post({posted, intact}));
    ASSERT_TRUE(writeNzb(nzbPath, par2 + QList<PostedFile>{repaired, intact}));

    const QString gate = QStringLiteral("final-folder-recorded");
    ASSERT_TRUE(gates->close(gate));
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return gates->reached(gate); }));
    EXPECT_FALSE(log.linesWithMessage(QStringLiteral(" * Result\t\t: Repair complete.")).isEmpty());
    // Stored in its last steps.
    const QList<qint64> lastSteps = {
        JobStatus::MovingFromTemp,     JobStatus::MovingFromTempDone, JobStatus::CheckingForDeepExtraction,
        JobStatus::ReversingFilenames, JobStatus::CleaningUp,         JobStatus::MovingToFinalDestination};
    ASSERT_TRUE(waitWhileRunning([&] {
        const QList<QPair<QString, qint64>> stored = storedJobs();
        return stored.size() == 1 && lastSteps.contains(stored[0].second);
    }));
    ASSERT_NO_FATAL_FAILURE(killNow());
    gates->open(gate);
    const QString name = c.theRepairedOne ? repaired.name : intact.name;
    const QString path = QDir(jobFolder()).filePath(name);
    ASSERT_TRUE(fileBytes(path) == (c.theRepairedOne ? repaired.data : intact.data));
    ASSERT_TRUE(clockPassedTheLastChangeOf(path, home.path()));
    ASSERT_TRUE(changeOnDisk(path, c.change));
    const QByteArray left = fileBytes(path);

    ASSERT_NO_FATAL_FAILURE(start({}));
    const QString stopped = QStringLiteral("Holiday Pictures 27 (");
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded() || !log.linesContaining(stopped).isEmpty(); }));
    EXPECT_FALSE(finishedLogged());
    EXPECT_EQ(log.linesContaining(path + QStringLiteral(" changed on disk after it was written: ")).size(),
              1);
    EXPECT_FALSE(QFileInfo::exists(QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures/") + name)));

    ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    ASSERT_TRUE(waitForEndWarning());
    EXPECT_TRUE(log.warnedEndingWith(QStringLiteral("Holiday Pictures"),
                                     QStringLiteral("Finished :: Holiday Pictures (1 file changed on disk)")))
        << log.warningsAbout(QStringLiteral("Holiday Pictures")).join(u'\n').toStdString();
    const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
    EXPECT_TRUE(fileBytes(QDir(landed).filePath(name)) == left);
    const PostedFile& other = c.theRepairedOne ? intact : repaired;
    EXPECT_TRUE(fileBytes(QDir(landed).filePath(other.name)) == other.data);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RepairedThenMoveKilled,
    ::testing::Values(SetFileChange{"TheRepairedFileCutToHalf", true, FileChange::CutToHalf},
                      SetFileChange{"TheRepairedFileWithOneByteInverted", true, FileChange::OneByteInverted},
                      SetFileChange{"AnIntactFileOfTheSetCutToHalf", false, FileChange::CutToHalf}),
    [](const ::testing::TestParamInfo<SetFileChange>& info) { return std::string(info.param.name); });

// A power cut right after a step of a job made its files, which the tools
// write and never sync, while each file keeps only what the program synced
// of it (PowerCutFiles): just after the repair (par2 has rewritten a volume
// of the job's RAR set and its backup is deleted; the extraction has begun),
// and just after the extracted archives were deleted (the job in its move
// into the final folder). The restart ends exact: repaired again, or with the
// extracted file whole; never "Finished" over a short file, never the
// archives gone with their files empty.
enum class CutAfter { TheRepair, TheArchivesWentAfterTheExtraction };

void PrintTo(CutAfter cut, std::ostream* os)
{
    *os << (cut == CutAfter::TheRepair ? "the repair" : "the archives went after the extraction");
}

class PowerCutAfterAStep : public ProgramKill, public ::testing::WithParamInterface<CutAfter>
{
};

TEST_P(PowerCutAfterAStep, TheRestartEndsExact)
{
    if (!Par2SetMaker::isAvailable() || QStandardPaths::findExecutable(QStringLiteral("unar")).isEmpty())
        GTEST_SKIP() << "par2 or unar is not installed";
    const CutAfter cut = GetParam();
    ASSERT_NO_FATAL_FAILURE(storeServer(3));
    // Three RAR volumes of 600 KB (ten slices each); two articles lost from
    // the first are seven slices, which the seven recovery blocks rebuild.
    // The whole volume is more than they hold.
    const QByteArray content = textLikeContent(1700000, 181);
    QList<PostedFile> volumes;
    const QList<PostedFile> files =
        rarVolumesWithPar2Set(home.makeFolder(QStringLiteral("staging")), content, 600000, 7, &volumes);
    ASSERT_EQ(volumes.size(), 3);
    for (const PostedFile& f : files)
        serve(server, f);
    auto missing = [&] { loseArticles(server, volumes[0], {1, 2}); };
    missing();
    ASSERT_TRUE(writeNzb(nzbPath, files));

    FakeToolFolder tools(home.makeFolder(QStringLiteral("tools")));
    ProgramGates gates(home.makeFolder(QStringLiteral("gates")));
    const QString extractionStarted = home.path() + QStringLiteral("/extraction.started");
    const QString gate = QStringLiteral("final-folder-recorded");
    if (cut == CutAfter::TheRepair) {
        // The extraction that follows the repair waits at its start: the
        // power is cut there.
        tools.writeTool(QStringLiteral("unar"),
                        QStringLiteral(": > '%1'\n").arg(extractionStarted) +
                            FakeToolFolder::waitForFile(home.path() + QStringLiteral("/never")));
        environment.insert(QStringLiteral("PATH"),
                           tools.path() + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    } else {
        ASSERT_TRUE(gates.close(gate));
        environment.insert(QStringLiteral("BINORAMA_TEST_GATES"), gates.folder());
    }
    recordForAPowerCut();

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    const auto archivesLeft = [&] {
        QStringList left;
        for (const QString& f : filesBelow(downloadFolder))
            if (f.contains(QStringLiteral("Show.part"))) left << f;
        return left;
    };
    if (cut == CutAfter::TheRepair) {
        ASSERT_TRUE(waitWhileRunning([&] { return QFileInfo::exists(extractionStarted) || jobEnded(); }));
        ASSERT_FALSE(log.linesWithMessage(QStringLiteral(" * Result\t\t: Repair complete.")).isEmpty());
        // The repair's backup is gone.
        EXPECT_FALSE(QFileInfo::exists(QDir(jobFolder()).filePath(volumes[0].name + QStringLiteral(".1"))));
    } else {
        ASSERT_TRUE(waitWhileRunning(
            [&] { return (gates.reached(gate) && archivesLeft().isEmpty()) || jobEnded(); }));
        EXPECT_TRUE(QFileInfo::exists(QDir(jobFolder()).filePath(QStringLiteral("inner.dat"))));
    }
    ASSERT_FALSE(jobEnded());
    ASSERT_NO_FATAL_FAILURE(killNow());
    ASSERT_NO_FATAL_FAILURE(cutPower());
    gates.open(gate);

    server.clearRecords();
    ASSERT_NO_FATAL_FAILURE(restartUntilTheJobEnds(missing));
    ASSERT_TRUE(finishedLogged());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Not enough repair blocks available")).isEmpty());
    const QString landed = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures"));
    const QByteArray extracted = fileBytes(QDir(landed).filePath(QStringLiteral("inner.dat")));
    EXPECT_EQ(extracted.size(), content.size());
    EXPECT_TRUE(extracted == content);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ProgramKill, PowerCutAfterAStep,
                         ::testing::Values(CutAfter::TheRepair, CutAfter::TheArchivesWentAfterTheExtraction),
                         [](const ::testing::TestParamInfo<CutAfter>& info) {
                             return info.param == CutAfter::TheRepair
                                        ? std::string("RightAfterTheRepair")
                                        : std::string("RightAfterTheExtractedArchivesWent");
                         });

// A job whose last file was written before its own count said that its
// articles were in skipped "Saving to disk", the step that records a
// download, and was stored with the restore point of a queued job. Such a
// row, killed in the copy into the final folder on another file system (its
// files split between the two folders), came back queued with nothing to
// fetch, for good. It goes on with its move: one folder, every file exact.
TEST_F(MoveAfterDownloadKilled, AJobStoredAsQueuedInItsMoveGoesOnWithItAndEndsExact)
{
    TmpfsMount finalDisk(finalFolder, 64 << 20);
    if (!finalDisk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    ASSERT_NO_FATAL_FAILURE(runUntilHeldInTheMoveAt(QStringLiteral("copying")));
    ASSERT_TRUE(waitWhileRunning([&] {
        const QMap<QString, qint64> parts = storedPartStatus();
        return parts.value(photos.name) == FilePartStatus::Finished &&
               parts.value(notes.name) == FilePartStatus::Finished;
    }));
    ASSERT_NO_FATAL_FAILURE(killNow());
    gates->open(QStringLiteral("copying"));
    ASSERT_TRUE(
        changeStoredRows(QStringLiteral("UPDATE queue SET status = %1, restorepoint = %2 WHERE type = %3")
                             .arg(JobStatus::MovingToFinalDestination)
                             .arg(RestorePoint::Queued)
                             .arg(DBSaveRestore::JobRow)));

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    EXPECT_TRUE(finishedLogged());
    EXPECT_EQ(entries(finalFolder), QStringList({title}));
    expectTheJobIn(QDir(finalFolder).filePath(title));
    const QStringList left = entriesBesideTheIndexStore(downloadFolder);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

// A move that fails after a restart (the final disk filled up meanwhile)
// ends in its error, and stays there at every later start: the move is not
// run again and no other folder is made.
TEST_F(MoveAfterDownloadKilled, AMoveThatFailsAfterARestartStaysFailedAtTheNextStarts)
{
    TmpfsMount finalDisk(finalFolder, 64 << 20);
    if (!finalDisk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    ASSERT_NO_FATAL_FAILURE(runUntilHeldInTheMoveAt(QStringLiteral("copying")));
    ASSERT_NO_FATAL_FAILURE(killNow());
    gates->open(QStringLiteral("copying"));
    // Hardly more room left than the copy cut short takes.
    const qint64 used = usedBytes(finalFolder);
    ASSERT_GT(used, 0);
    ASSERT_TRUE(finalDisk.setSize(used + (256 << 10)));

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    ASSERT_TRUE(moveFailedLogged());
    ASSERT_NO_FATAL_FAILURE(quit());
    const QList<QPair<QString, qint64>> failed = {{title, JobStatus::MoveFilesError}};
    EXPECT_EQ(storedJobs(), failed);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
        EXPECT_TRUE(moveFailedLogged());
        EXPECT_FALSE(finishedLogged());
        EXPECT_TRUE(log.linesContaining(QStringLiteral("Moving files :: ")).isEmpty());
        ASSERT_NO_FATAL_FAILURE(quit());
        EXPECT_EQ(storedJobs(), failed);
    }
    EXPECT_EQ(entries(finalFolder), QStringList({title}));
}

// Where a move into another file system is killed: in the copy of its first
// file (nothing in the final folder yet), or in that of its second, the
// first in the final folder.
enum class MoveKilledIn { TheFirstCopy, TheSecondCopy };

class MoveKilledThenDownloadFolderMissing : public MoveAfterDownloadKilled,
                                            public ::testing::WithParamInterface<MoveKilledIn>
{
};

// The next start finds the download folder gone (its disk not mounted yet):
// the job ends at its error, never "Finished", its row and the log naming the
// missing folder and what the final folder holds; the copy cut short goes.
// With the folder back at a later start it stays at its error, saying the
// same, and nothing moves.
TEST_P(MoveKilledThenDownloadFolderMissing, ItEndsFailedSayingWhereTheFilesAreAndStaysSo)
{
    TmpfsMount finalDisk(finalFolder, 64 << 20);
    if (!finalDisk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const QString landed = QDir(finalFolder).filePath(title);
    QMap<QString, QByteArray> inTheFinalFolder;
    QMap<QString, QByteArray> inTheDownloadFolder{{notes.name, notes.data}, {photos.name, photos.data}};
    if (GetParam() == MoveKilledIn::TheFirstCopy) {
        ASSERT_NO_FATAL_FAILURE(runUntilHeldInTheMoveAt(QStringLiteral("copying")));
    } else {
        ASSERT_NO_FATAL_FAILURE(runUntilHeldInTheMoveAt(QStringLiteral("final-entry-moved")));
        ASSERT_TRUE(gates->close(QStringLiteral("copying")));
        gates->open(QStringLiteral("final-entry-moved"));
        ASSERT_TRUE(waitWhileRunning([&] { return gates->reached(QStringLiteral("copying")); }));
        inTheFinalFolder.insert(notes.name, notes.data);
        inTheDownloadFolder.remove(notes.name);
    }
    ASSERT_EQ(copiesUnderWayIn(landed).size(), 1);
    ASSERT_NO_FATAL_FAILURE(killNow());
    gates->open(QStringLiteral("copying"));
    const QString away = home.path() + QStringLiteral("/not-mounted");
    ASSERT_TRUE(QDir().rename(jobFolder(), away));

    const QString reason =
        sformat(u"The download folder %@ is not there. ", jobFolder()) +
        (inTheFinalFolder.isEmpty()
             ? sformat(u"The final folder %@ holds none of its files.", landed)
             : sformat(u"In the final folder %@: %@. Not in it: %@.", landed, notes.name, photos.name));
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEndedWithItsMoveExplained(); }));
    EXPECT_TRUE(moveFailedLogged());
    EXPECT_FALSE(finishedLogged());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Files already moved")).isEmpty());
    EXPECT_EQ(moveFailureLines(reason).size(), 1)
        << log.linesContaining(QStringLiteral("not all moved")).join(u'\n').toStdString();
    EXPECT_EQ(contentOf(landed), inTheFinalFolder);
    EXPECT_EQ(copiesUnderWayIn(landed), QStringList());
    ASSERT_NO_FATAL_FAILURE(quit());
    const QList<QPair<QString, qint64>> failed = {{title, JobStatus::MoveFilesError}};
    EXPECT_EQ(storedJobs(), failed);

    ASSERT_TRUE(QDir().rename(away, jobFolder()));
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEndedWithItsMoveExplained(); }));
    EXPECT_TRUE(moveFailedLogged());
    EXPECT_FALSE(finishedLogged());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Moving files :: ")).isEmpty());
    EXPECT_EQ(moveFailureLines(reason).size(), 1);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(storedJobs(), failed);
    EXPECT_EQ(contentOf(landed), inTheFinalFolder);
    EXPECT_EQ(contentOf(jobFolder()), inTheDownloadFolder);
}

INSTANTIATE_TEST_SUITE_P(ProgramKill, MoveKilledThenDownloadFolderMissing,
                         ::testing::Values(MoveKilledIn::TheFirstCopy, MoveKilledIn::TheSecondCopy),
                         [](const ::testing::TestParamInfo<MoveKilledIn>& info) {
                             return std::string(info.param == MoveKilledIn::TheFirstCopy ? "InTheFirstCopy"
                                                                                         : "InTheSecondCopy");
                         });

class MoveKilledAtItsFinalFolder : public MoveAfterDownloadKilled,
                                   public ::testing::WithParamInterface<const char*>
{
};

// Killed once the final folder is recorded, or made, before its first entry:
// the next start moves the job into that folder, the only one it has.
TEST_P(MoveKilledAtItsFinalFolder, TheJobEndsInOneFinalFolder)
{
    const QString landed = QDir(finalFolder).filePath(title);
    const QString gate = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(runUntilHeldInTheMoveAt(gate));
    EXPECT_EQ(entries(jobFolder()), QStringList({notes.name, photos.name}));
    EXPECT_EQ(entries(finalFolder),
              gate == QLatin1String("final-folder-made") ? QStringList({title}) : QStringList());
    ASSERT_NO_FATAL_FAILURE(killNow());
    gates->open(gate);

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    EXPECT_TRUE(finishedLogged());
    EXPECT_FALSE(moveFailedLogged());
    EXPECT_EQ(entries(finalFolder), QStringList({title}));
    expectTheJobIn(landed);
    const QStringList left = entriesBesideTheIndexStore(downloadFolder);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ProgramKill, MoveKilledAtItsFinalFolder,
                         ::testing::Values("final-folder-recorded", "final-folder-made"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(std::strcmp(info.param, "final-folder-made") == 0
                                                    ? "OnceItIsMade"
                                                    : "OnceItIsRecorded");
                         });

// A final folder with room for the smaller file only: the job ends at its
// error, the file that went there exact and the other whole where it was;
// its row and the log say which folder holds which; nothing half-written,
// no copy cut short. So it stays at the next start.
TEST_F(MoveAfterDownloadKilled, AFinalFolderTooSmallEndsFailedSayingWhichFoldersHoldTheFiles)
{
    TmpfsMount finalDisk(finalFolder, 3 << 20);
    if (!finalDisk.isMounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const QString landed = QDir(finalFolder).filePath(title);
    const QString reason = sformat(u"%@ :: %@. In the final folder %@: %@. In the download folder %@: %@.",
                                   QString::fromLocal8Bit(std::strerror(ENOSPC)), photos.name, landed,
                                   notes.name, jobFolder(), photos.name);

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEndedWithItsMoveExplained(); }));
    EXPECT_TRUE(moveFailedLogged());
    EXPECT_FALSE(finishedLogged());
    EXPECT_EQ(moveFailureLines(reason).size(), 1)
        << log.linesContaining(QStringLiteral("not all moved")).join(u'\n').toStdString();
    EXPECT_EQ(contentOf(landed), (QMap<QString, QByteArray>{{notes.name, notes.data}}));
    EXPECT_EQ(contentOf(jobFolder()), (QMap<QString, QByteArray>{{photos.name, photos.data}}));
    ASSERT_NO_FATAL_FAILURE(quit());
    const QList<QPair<QString, qint64>> failed = {{title, JobStatus::MoveFilesError}};
    EXPECT_EQ(storedJobs(), failed);

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEndedWithItsMoveExplained(); }));
    EXPECT_EQ(moveFailureLines(reason).size(), 1);
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Moving files :: ")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(storedJobs(), failed);
    EXPECT_EQ(contentOf(landed), (QMap<QString, QByteArray>{{notes.name, notes.data}}));
}

namespace {

// An NZB file the user opened from a folder of their own (on the command
// line, as a file manager hands it over), its job fetched slowly from the
// news server so that it is unfinished when the program ends; the next start
// finishes it.
class OpenedNzbEnds : public TwoFilesOnInn
{
protected:
    OpenedNzbEnds() : TwoFilesOnInn(1200000, 300000) {}

    QByteArray nzbBytes;
    QString trash;

    void SetUp() override
    {
        TwoFilesOnInn::SetUp();
        if (HasFatalFailure()) return;
        nzbBytes = fileBytes(nzbPath);
        trash = home.path() + QStringLiteral("/.local/share/Trash");
        limitBandwidth(true);
    }

    static void deletionSettings(bool deleteNzb, bool toTrash)
    {
        UserDefaults& d = UserDefaults::standard();
        d.setBool(deleteNzb, QStringLiteral("enableDeleteNZB"));
        d.setBool(toTrash, QStringLiteral("enableDeleteNZBToTrash"));
        d.synchronize();
    }

    // The files the desktop Trash holds, with their bytes.
    QList<QByteArray> trashed() const { return contentOf(trash + QStringLiteral("/files")).values(); }

    // The NZB file the save state keeps with the job, to delete at the
    // next start, and how ("1" forced, "0" by the settings); empty when none.
    static QPair<QString, QString> storedNzbFile(const QString& title)
    {
        for (const QStringList& row : DBSaveRestore().loadQueue()) {
            if (row[DBSaveRestore::ColType].toInt() == DBSaveRestore::JobRow &&
                row[DBSaveRestore::ColTitle] == title)
                return {row[DBSaveRestore::ColServerid], row[DBSaveRestore::ColIsmainpar]};
        }
        return {};
    }

    // Downloading, with the job stored (parts and all) in the save state.
    void startUntilStored(const QStringList& arguments, qsizetype parts = 2)
    {
        ASSERT_NO_FATAL_FAILURE(start(arguments));
        ASSERT_TRUE(waitWhileRunning([&] { return storedPartStatus().size() == parts; }));
        ASSERT_FALSE(finishedLogged());
    }

    // The next start at full speed, until the job is finished and the
    // program has quit: what the restore was to delete is gone by then.
    void restartAndFinish()
    {
        limitBandwidth(false);
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitUntilFinished());
        expectFilesInFinalFolder({photos, notes});
        ASSERT_NO_FATAL_FAILURE(quit());
    }
};

} // namespace

enum class OpenedNzbEnd { KilledBeforeTheFirstSave, KilledAfterTheFirstSave, QuitRightAfterTheOpen };

class OpenedNzbWithTheSettingOff : public OpenedNzbEnds, public ::testing::WithParamInterface<OpenedNzbEnd>
{
};

// With "Delete an NZB file once it is in the queue" off (as it is at first),
// the file the user opened is the user's: however the program ends, and
// whatever the next start restores, it stays in its folder as it was and
// nothing of it reaches the Trash.
TEST_P(OpenedNzbWithTheSettingOff, TheNzbStaysInItsFolderAndOutOfTheTrash)
{
    switch (GetParam()) {
    case OpenedNzbEnd::KilledBeforeTheFirstSave: {
        // Another program holds the store: no save gets through.
        ASSERT_TRUE(DBSaveRestore().loadQueue().isEmpty());
        StoreWriteLock lock(home.appSupportPath() + QStringLiteral("/db/savestate.db"));
        ASSERT_TRUE(lock.isLocked());
        ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
        ASSERT_TRUE(waitWhileRunning([&] {
            return !log.linesContaining(QStringLiteral(" (Downloading)")).isEmpty() &&
                   !log.linesWithMessage(QStringLiteral("Writing SaveState.")).isEmpty();
        }));
        ASSERT_NO_FATAL_FAILURE(killNow());
        lock.release();
        // Nothing to restore: the NZB is there to be opened again.
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning(
            [&] { return !log.linesWithMessage(QStringLiteral("Loading previous SaveState.")).isEmpty(); }));
        ASSERT_NO_FATAL_FAILURE(quit());
        break;
    }
    case OpenedNzbEnd::KilledAfterTheFirstSave:
        ASSERT_NO_FATAL_FAILURE(startUntilStored({nzbPath}));
        EXPECT_EQ(storedNzbFile(QStringLiteral("Holiday Pictures")).first, QString());
        ASSERT_NO_FATAL_FAILURE(killNow());
        ASSERT_NO_FATAL_FAILURE(restartAndFinish());
        break;
    case OpenedNzbEnd::QuitRightAfterTheOpen:
        ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
        ASSERT_TRUE(waitWhileRunning(
            [&] { return !log.linesContaining(QStringLiteral(" (Downloading)")).isEmpty(); }));
        ASSERT_NO_FATAL_FAILURE(quit());
        ASSERT_NO_FATAL_FAILURE(restartAndFinish());
        break;
    }
    EXPECT_EQ(fileBytes(nzbPath), nzbBytes);
    EXPECT_TRUE(trashed().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ends, OpenedNzbWithTheSettingOff,
                         ::testing::Values(OpenedNzbEnd::KilledBeforeTheFirstSave,
                                           OpenedNzbEnd::KilledAfterTheFirstSave,
                                           OpenedNzbEnd::QuitRightAfterTheOpen),
                         [](const ::testing::TestParamInfo<OpenedNzbEnd>& info) {
                             switch (info.param) {
                             case OpenedNzbEnd::KilledBeforeTheFirstSave:
                                 return std::string("KilledBeforeTheFirstSave");
                             case OpenedNzbEnd::KilledAfterTheFirstSave:
                                 return std::string("KilledAfterTheFirstSave");
                             case OpenedNzbEnd::QuitRightAfterTheOpen:
                                 break;
                             }
                             return std::string("QuitRightAfterTheOpen");
                         });

class OpenedNzbWithTheSettingOn : public OpenedNzbEnds, public ::testing::WithParamInterface<bool>
{
};

// With the setting on, the opened file goes once its job is saved, by the
// Trash setting (the parameter): to the Trash, or removed outright. When it
// could not go before the program was killed (the Trash or its folder
// refused it), the next start deletes it by the same rule, once.
TEST_P(OpenedNzbWithTheSettingOn, TheNzbGoesOnceByTheTrashSetting)
{
    const bool toTrash = GetParam();
    deletionSettings(true, toTrash);
    // What makes the deletion fail in the first run.
    std::unique_ptr<ReadOnlyBindMount> readOnlyFolder;
    if (toTrash) {
        // A Trash whose folder of files is not a folder takes nothing.
        ASSERT_TRUE(QDir().mkpath(trash));
        ASSERT_TRUE(writeFileBytes(trash + QStringLiteral("/files"), "not a folder"));
    } else {
        readOnlyFolder = std::make_unique<ReadOnlyBindMount>(QFileInfo(nzbPath).absolutePath());
        if (!readOnlyFolder->isMounted()) GTEST_SKIP() << "cannot bind-mount here (needs root)";
    }

    ASSERT_NO_FATAL_FAILURE(startUntilStored({nzbPath}));
    ASSERT_TRUE(
        waitWhileRunning([&] { return !storedNzbFile(QStringLiteral("Holiday Pictures")).first.isEmpty(); }));
    EXPECT_EQ(storedNzbFile(QStringLiteral("Holiday Pictures")), qMakePair(nzbPath, QStringLiteral("0")));
    EXPECT_EQ(fileBytes(nzbPath), nzbBytes);
    ASSERT_NO_FATAL_FAILURE(killNow());
    if (toTrash)
        ASSERT_TRUE(QFile::remove(trash + QStringLiteral("/files")));
    else
        readOnlyFolder.reset();

    ASSERT_NO_FATAL_FAILURE(restartAndFinish());
    EXPECT_FALSE(QFileInfo::exists(nzbPath));
    EXPECT_EQ(trashed(), toTrash ? QList<QByteArray>({nzbBytes}) : QList<QByteArray>());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("(Parsing NZB)")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(TrashSetting, OpenedNzbWithTheSettingOn, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ToTheTrash" : "RemovedOutright");
                         });

// Save states of the last build name the NZB file to delete but not how.
// Restored with the setting off, a file in the enabled watch folder goes to
// the Trash, once and without being imported again; a file the user opened
// from elsewhere stays.
TEST_F(OpenedNzbEnds, AStoredPathOfTheLastBuildIsForcedOnlyInTheEnabledWatchFolder)
{
    const PostedFile garden = PostedFile::make(QStringLiteral("garden.jpg"), 400000, 100000, 133);
    ASSERT_NO_FATAL_FAILURE(post({garden}));
    const QString gardenNzb = QFileInfo(nzbPath).dir().filePath(QStringLiteral("Garden.nzb"));
    ASSERT_TRUE(writeNzb(gardenNzb, {garden}));
    ASSERT_NO_FATAL_FAILURE(startUntilStored({nzbPath, gardenNzb}, 3));
    ASSERT_NO_FATAL_FAILURE(killNow());

    // The Garden job was imported from the watch folder, the other from the
    // user's folder, as the last build stored them.
    const QString watch = useWatchFolder();
    const QString watchedNzb = QDir(watch).filePath(QStringLiteral("Garden.nzb"));
    ASSERT_TRUE(QFile::rename(gardenNzb, watchedNzb));
    const QByteArray gardenBytes = fileBytes(watchedNzb);
    {
        sqlite3* db = nullptr;
        const QByteArray path = QFile::encodeName(home.appSupportPath() + QStringLiteral("/db/savestate.db"));
        ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "UPDATE queue SET serverid=?, ismainpar=NULL WHERE type=1 AND title=?",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        for (const auto& [file, title] : {qMakePair(nzbPath, QStringLiteral("Holiday Pictures")),
                                          qMakePair(watchedNzb, QStringLiteral("Garden"))}) {
            const QByteArray f = file.toUtf8(), t = title.toUtf8();
            sqlite3_bind_text(st, 1, f.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, t.constData(), -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
            EXPECT_EQ(sqlite3_changes(db), 1) << title.toStdString();
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    limitBandwidth(false);
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitUntilFinished());
    ASSERT_TRUE(waitWhileRunning([&] { return finishedLogged(QStringLiteral("Garden")); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(fileBytes(nzbPath), nzbBytes);
    EXPECT_FALSE(QFileInfo::exists(watchedNzb));
    EXPECT_EQ(trashed(), QList<QByteArray>({gardenBytes}));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("(Parsing NZB)")).isEmpty());
    EXPECT_EQ(log.linesWithMessage(QStringLiteral("Queue Finished Garden")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramKill, DiskFillsDuringPostProcessing,
    ::testing::Values(DiskFillCase{"WhileJoiningThenResumed", FillsDuring::joining, ThenResume::atOnce},
                      DiskFillCase{"WhileJoiningThenRestartedAndResumed", FillsDuring::joining,
                                   ThenResume::afterARestart},
                      DiskFillCase{"WhileExtractingThenResumed", FillsDuring::extraction, ThenResume::atOnce},
                      DiskFillCase{"WhileExtractingThenRestartedAndResumed", FillsDuring::extraction,
                                   ThenResume::afterARestart}),
    [](const ::testing::TestParamInfo<DiskFillCase>& info) { return std::string(info.param.name); });
