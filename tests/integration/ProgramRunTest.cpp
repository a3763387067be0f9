// The program run whole: an NZB on the command line downloaded to the final
// folder, a queue carried across a quit or a kill, a repair whatever file
// lands first, the same road against a real news server.

#include "ProgramRun.h"

#include "core/DBLogKeeper.h"
#include "nntp/DBNewsgroups.h"
#include "nntp/NNTPServersController.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/DBSaveRestore.h"
#include "queue/state/SaveRestoreController.h"

#include "support/DownloadFolderEntries.h"
#include "support/DownloadJobBuilder.h"
#include "support/EventLoop.h"
#include "support/NntpRelay.h"
#include "support/NntpRule.h"
#include "support/NzbFixture.h"
#include "support/OlderSaveStateRows.h"
#include "support/Par2SetMaker.h"
#include "support/ScriptedServerEntry.h"
#include "support/SqliteProbe.h"
#include "support/TestFiles.h"
#include "support/TmpfsMount.h"
#include "support/UnreadableStores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <ostream>
#include <utility>

namespace {

TEST_F(ProgramRun, AnNzbOnTheCommandLineDownloadsToTheFinalFolderAndASignalQuits)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 250000, 40000, 31);
    const PostedFile notes = PostedFile::make(QStringLiteral("notes.dat"), 120000, 40000, 32);
    serve(server, photos);
    serve(server, notes);
    ASSERT_TRUE(writeNzb(nzbPath, {photos, notes}));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitUntilFinished());
    expectFilesInFinalFolder({photos, notes});
    for (const PostedFile* f : {&photos, &notes})
        for (qsizetype i = 0; i < f->mids.size(); ++i)
            EXPECT_EQ(server.bodyRequests(f->bracketedMid(i)), 1) << f->mids[i].toStdString();
    EXPECT_EQ(bodyCommands(), photos.mids.size() + notes.mids.size());

    ASSERT_NO_FATAL_FAILURE(quit());
    // The finished job was saved with the queue.
    EXPECT_TRUE(QFileInfo::exists(home.appSupportPath() + QStringLiteral("/db/savestate.db")));
}

// A server that drips every body a byte at a time never falls silent: the
// quit still closes its connections at once instead of waiting for the
// bodies to end.
TEST_F(ProgramRun, ASignalQuitsWithinSecondsWhileBodiesDripIn)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 80000, 40000, 45);
    serve(server, photos);
    ASSERT_TRUE(writeNzb(nzbPath, {photos}));
    server.addRule(NntpRule::on("BODY").drip(200));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    // Both bodies asked for: from here on each arrives a byte at a time.
    ASSERT_TRUE(waitWhileRunning(
        [&] { return server.bodyRequests(photos.bracketedMid(0)) + server.bodyRequests(photos.bracketedMid(1)) >= 2; }));
    // Waiting for the bodies would take hours: the quit ending at all within
    // its minute tells that it did not wait. The closing phase's own figure
    // tells that the connections went at once; the wall time of the whole
    // quit, which also writes every store, is the disk's more than the
    // program's on a busy machine.
    ASSERT_NO_FATAL_FAILURE(quit());
    const std::optional<double> closed = connectionsClosedAfterSeconds();
    ASSERT_TRUE(closed);
    EXPECT_LT(*closed, 3.0);
    EXPECT_FALSE(finishedLogged());
}

TEST_F(ProgramRun, AJobUnfinishedAtQuitIsRestoredAtTheNextStartAndCompleted)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 250000, 40000, 41);
    const PostedFile notes = PostedFile::make(QStringLiteral("notes.dat"), 120000, 40000, 42);
    ASSERT_TRUE(writeNzb(nzbPath, {photos, notes}));
    // The job cannot finish in this run.
    const QByteArray held = serveHoldingOneArticleBack({photos, notes});

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    // Everything else arrives over the other connection: photos.bin is
    // written whole in the job's download folder.
    const QString downloading = QDir(downloadFolder).filePath(QStringLiteral("Holiday Pictures"));
    ASSERT_TRUE(waitWhileRunning([&] {
        return server.bodyRequests(held) >= 1 &&
               fileBytes(QDir(downloading).filePath(photos.name)) == photos.data;
    }));
    EXPECT_FALSE(finishedLogged());
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_FALSE(finishedLogged());
    EXPECT_TRUE(entries(finalFolder).isEmpty());

    // The save state holds the job and its two files: the one written with
    // its status and no articles, the other with all of its articles.
    ASSERT_TRUE(QFileInfo::exists(home.appSupportPath() + QStringLiteral("/db/savestate.db")));
    {
        DBSaveRestore store;
        QStringList jobTitles;
        QMap<QString, qint64> partStatus;
        QMap<QString, int> articlesOfPart;
        QString part;
        for (const QStringList& row : store.loadQueue()) {
            const int type = row[DBSaveRestore::ColType].toInt();
            if (type == DBSaveRestore::JobRow) jobTitles.append(row[DBSaveRestore::ColTitle]);
            if (type == DBSaveRestore::FilepartRow) {
                part = row[DBSaveRestore::ColTitle];
                partStatus[part] = row[DBSaveRestore::ColStatus].toLongLong();
            }
            if (type == DBSaveRestore::ArticleRow) ++articlesOfPart[part];
        }
        EXPECT_EQ(jobTitles, QStringList({QStringLiteral("Holiday Pictures")}));
        EXPECT_EQ(partStatus.keys(), QStringList({notes.name, photos.name}));
        EXPECT_EQ(partStatus.value(photos.name), 1010); // written
        EXPECT_NE(partStatus.value(notes.name), 1010);
        EXPECT_EQ(articlesOfPart.value(photos.name), 0);
        EXPECT_EQ(articlesOfPart.value(notes.name), notes.mids.size());
    }

    // The next start, without a file: the server answers everything now.
    server.clearRules();
    server.clearRecords();
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitUntilFinished());
    expectFilesInFinalFolder({photos, notes});
    // The file written before the quit is not fetched again; the one cut
    // short starts over, the article that never came with it.
    for (qsizetype i = 0; i < photos.mids.size(); ++i)
        EXPECT_EQ(server.bodyRequests(photos.bracketedMid(i)), 0) << photos.mids[i].toStdString();
    for (qsizetype i = 0; i < notes.mids.size(); ++i)
        EXPECT_EQ(server.bodyRequests(notes.bracketedMid(i)), 1) << notes.mids[i].toStdString();
    EXPECT_EQ(bodyCommands(), notes.mids.size());
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The folder of the stores made read-only between two runs: the next start
// shows the server and the job as they were (the job goes on downloading),
// says once that nothing will be kept, and moves no store aside.
TEST_F(ProgramRun, AReadOnlyStoreFolderShowsWhatItHoldsAndIsToldOnce)
{
    const QString dbFolder = home.appSupportPath() + QStringLiteral("/db");
    TmpfsMount stores(dbFolder, 64 << 20);
    if (!stores.isMounted()) GTEST_SKIP() << "cannot mount a file system here";
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 250000, 40000, 43);
    const PostedFile notes = PostedFile::make(QStringLiteral("notes.dat"), 120000, 40000, 44);
    QByteArray held;
    ASSERT_NO_FATAL_FAILURE(runOnceWithAJobThatCannotFinish({photos, notes}, &held));
    ASSERT_EQ(storedJobs().size(), 1);

    // This process lets go of the store it read, as the program has.
    DBLogKeeper::release(dbFolder + QStringLiteral("/savestate.db"));
    ASSERT_TRUE(stores.setReadOnly(true));
    const QStringList before = entries(dbFolder);
    server.clearRecords();
    ASSERT_NO_FATAL_FAILURE(start({}));
    // The job is back and downloads from the server the store names.
    ASSERT_TRUE(waitWhileRunning([&] { return server.bodyRequests(held) >= 1; }));
    const QString told = QStringLiteral("The folder of the saved data cannot be written");
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(told).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(log.linesContaining(told).size(), 1);
    EXPECT_TRUE(log.linesContaining(QStringLiteral("could not be read")).isEmpty());
    EXPECT_EQ(entries(dbFolder), before);
}

// Four jobs saved by a first run, whose articles never arrive (the test
// holds them back); then the disk of the stores full to its last byte, and
// the index of the saved queue's log not beside it (as in a copied or
// restored folder): the next start cannot read the saved queue. The stores
// lie on a small file system of their own.
class UnreadSavedQueue : public ProgramRun
{
protected:
    QString dbFolder;
    QString store;
    std::unique_ptr<TmpfsMount> stores;
    std::unique_ptr<UnreadableStores> unreadable;
    QStringList saved;
    QList<PostedFile> savedFiles;

    void SetUp() override
    {
        ProgramRun::SetUp();
        if (HasFatalFailure()) return;
        dbFolder = home.appSupportPath() + QStringLiteral("/db");
        store = dbFolder + QStringLiteral("/savestate.db");
        stores = std::make_unique<TmpfsMount>(dbFolder, 4 << 20);
        if (!stores->isMounted()) GTEST_SKIP() << "cannot mount a file system here";
        unreadable = std::make_unique<UnreadableStores>(dbFolder);
        ASSERT_NO_FATAL_FAILURE(storeServer(2));
        for (int n = 1; n <= 4; ++n) {
            saved.append(QStringLiteral("Saved job %1").arg(n));
            savedFiles.append(PostedFile::make(QStringLiteral("file%1.bin").arg(n), 80000, 40000, 130 + n));
        }
    }

    QStringList storedTitles() const
    {
        QStringList titles;
        for (const QPair<QString, qint64>& job : storedJobs())
            titles.append(job.first);
        titles.sort();
        // This process lets go of the store it read, as a program that ended
        // has.
        DBLogKeeper::release(store);
        return titles;
    }

    // The first run, which saves the four jobs, and the store made
    // unreadable.
    void saveTheJobsThenMakeTheirStoreUnreadable()
    {
        const QString nzbs = QFileInfo(nzbPath).absolutePath();
        QStringList files;
        for (qsizetype n = 0; n < saved.size(); ++n) {
            files.append(QDir(nzbs).filePath(saved[n] + QStringLiteral(".nzb")));
            ASSERT_TRUE(writeNzb(files.last(), {savedFiles[n]}));
        }
        ASSERT_NO_FATAL_FAILURE(start(files));
        ASSERT_TRUE(waitWhileRunning([&] { return storedTitles() == saved; }));
        ASSERT_NO_FATAL_FAILURE(quit());
        ASSERT_EQ(storedTitles(), saved);
        // As a copied or restored folder is: no index of a log beside its store.
        QFile::remove(store + QStringLiteral("-wal"));
        ASSERT_TRUE(unreadable->make());
    }

    // The start that cannot read the saved queue: each store it could not
    // read is told, and no other: the saved queue and the usage statistics,
    // kept with a log whose index the full disk cannot take.
    void startUnableToReadThem()
    {
        ASSERT_NO_FATAL_FAILURE(start({}));
        const QString told = QStringLiteral("Dialog shown: Saved data could not be read");
        ASSERT_TRUE(waitWhileRunning([&] { return log.linesWithMessage(told).size() >= 2; }));
        EXPECT_EQ(
            log.linesContaining(QStringLiteral("savestate.db cannot be read (the disk is full)")).size(), 1);
        EXPECT_EQ(
            log.linesContaining(QStringLiteral("stats_usage.db cannot be read (the disk is full)")).size(),
            1);
        EXPECT_EQ(log.linesContaining(QStringLiteral(" cannot be read (")).size(), 2);
    }
};

// Room made while the program runs and a job added: nothing of that run is
// saved over the four jobs, and the next start brings them back.
TEST_F(UnreadSavedQueue, ASavedQueueThatAFullDiskKeepsFromBeingReadIsKeptForTheNextStart)
{
    // No article ever arrives: every job stays in the queue.
    server.addRule(NntpRule::on("BODY").goSilent());
    ASSERT_NO_FATAL_FAILURE(saveTheJobsThenMakeTheirStoreUnreadable());
    const QString watch = useWatchFolder();
    ASSERT_NO_FATAL_FAILURE(startUnableToReadThem());

    // Room again, and a job comes in through the watch folder.
    ASSERT_TRUE(unreadable->makeRoom());
    const PostedFile added = PostedFile::make(QStringLiteral("added.bin"), 80000, 40000, 135);
    ASSERT_TRUE(writeNzb(QDir(watch).filePath(QStringLiteral("Added job.nzb")), {added}));
    ASSERT_TRUE(waitWhileRunning([&] { return server.bodyRequests(added.bracketedMid(0)) >= 1; }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(storedTitles(), saved);

    // The next start reads the four jobs back, then imports the added job's
    // NZB file again (left in the watch folder, as its job was not kept): its
    // save at quit holds them all.
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(
        waitWhileRunning([&] { return !log.linesContaining(QStringLiteral("Added job ")).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("could not be read")).isEmpty());
    QStringList all = saved;
    all.append(QStringLiteral("Added job"));
    all.sort();
    EXPECT_EQ(storedTitles(), all);
}

// A job that comes in through the watch folder and finishes while the saved
// queue cannot be read: nothing of that run is saved, and its NZB file goes
// (to the Trash) once the job has ended, as a save that no longer holds it
// lets it go. The next starts bring the four jobs back and never fetch the
// finished one again.
TEST_F(UnreadSavedQueue, AJobFinishedMeanwhileIsNotFetchedAgainAtTheNextStarts)
{
    // Connections to spare beside the eight that wait for the saved jobs'
    // articles: the jobs that come in download.
    ASSERT_NO_FATAL_FAILURE(storeServer(12));
    for (const PostedFile& f : std::as_const(savedFiles))
        for (qsizetype i = 0; i < f.mids.size(); ++i)
            server.addRule(NntpRule::on("BODY").withArgument(f.bracketedMid(i)).goSilent());
    ASSERT_NO_FATAL_FAILURE(saveTheJobsThenMakeTheirStoreUnreadable());
    const QString watch = useWatchFolder();
    ASSERT_NO_FATAL_FAILURE(startUnableToReadThem());

    ASSERT_TRUE(unreadable->makeRoom());
    const QString title = QStringLiteral("Added job");
    const QList<PostedFile> added = {PostedFile::make(QStringLiteral("added.bin"), 80000, 40000, 136),
                                     PostedFile::make(QStringLiteral("added.nfo"), 30000, 40000, 137)};
    for (const PostedFile& f : added)
        serve(server, f);
    const QString watchedNzb = QDir(watch).filePath(title + QStringLiteral(".nzb"));
    ASSERT_TRUE(writeNzb(watchedNzb, added));
    const QByteArray nzbBytes = fileBytes(watchedNzb);
    ASSERT_TRUE(waitWhileRunning([&] { return finishedLogged(title); }));
    expectFilesInFinalFolder(title, added);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(storedTitles(), saved);
    EXPECT_FALSE(QFileInfo::exists(watchedNzb));
    EXPECT_EQ(contentOf(home.path() + QStringLiteral("/.local/share/Trash/files")).values(),
              QList<QByteArray>({nzbBytes}));

    // Two starts: each brings the four jobs back (its first save holds them)
    // and fetches nothing of the finished job.
    server.clearRecords();
    for (int n = 0; n < 2; ++n) {
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning([&] { return savedAtLeast(1); }));
        ASSERT_NO_FATAL_FAILURE(quit());
        EXPECT_TRUE(log.linesContaining(title).isEmpty());
        EXPECT_EQ(storedTitles(), saved);
    }
    for (const PostedFile& f : added)
        for (qsizetype i = 0; i < f.mids.size(); ++i)
            EXPECT_EQ(server.bodyRequests(f.bracketedMid(i)), 0) << f.mids[i].toStdString();
    EXPECT_EQ(entries(finalFolder), QStringList({title}));
}

// The folder of the stores made read-only between two runs: a job added in
// the second downloads to its end in the final folder. The save state's
// refusals (of the job, of its folder) are logged and the user told once
// that changes will not be kept; they never stop the download.
TEST_F(ProgramRun, ANewJobDownloadsToTheEndWhileTheStoreFolderIsReadOnly)
{
    const QString dbFolder = home.appSupportPath() + QStringLiteral("/db");
    TmpfsMount stores(dbFolder, 64 << 20);
    if (!stores.isMounted()) GTEST_SKIP() << "cannot mount a file system here";
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    // A first run makes every store, the saved queue among them.
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 120000, 40000, 141);
    const PostedFile album = PostedFile::make(QStringLiteral("album.bin"), 80000, 40000, 144);
    serve(server, photos);
    serve(server, album);
    ASSERT_TRUE(writeNzb(nzbPath, {photos, album}));
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitUntilFinished());
    expectFilesInFinalFolder({photos, album});
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_TRUE(QFileInfo::exists(dbFolder + QStringLiteral("/savestate.db")));
    ASSERT_TRUE(stores.setReadOnly(true));

    const PostedFile notes = PostedFile::make(QStringLiteral("notes.dat"), 200000, 40000, 142);
    const PostedFile video = PostedFile::make(QStringLiteral("video.mkv"), 160000, 40000, 143);
    serve(server, notes);
    serve(server, video);
    const QString title = QStringLiteral("Second Pictures");
    const QString second = QDir(QFileInfo(nzbPath).absolutePath()).filePath(title + QStringLiteral(".nzb"));
    ASSERT_TRUE(writeNzb(second, {notes, video}));
    ASSERT_NO_FATAL_FAILURE(start({second}));
    const QString stopped = QStringLiteral("Disk not accessable");
    ASSERT_TRUE(
        waitWhileRunning([&] { return finishedLogged(title) || !log.linesContaining(stopped).isEmpty(); }));
    EXPECT_TRUE(log.linesContaining(stopped).isEmpty());
    ASSERT_TRUE(finishedLogged(title));
    expectFilesInFinalFolder(title, {notes, video});
    EXPECT_EQ(log.linesContaining(QStringLiteral("The folder of the saved data cannot be written")).size(),
              1);
    EXPECT_FALSE(log.linesContaining(QStringLiteral("The save state did not record the folder of ") + title)
                     .isEmpty());
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(ProgramRun, AKilledProgramBringsItsQueueBackWithoutFetchingWrittenFilesAgain)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(3));
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 250000, 40000, 51);
    const PostedFile notes = PostedFile::make(QStringLiteral("notes.dat"), 120000, 40000, 52);
    const PostedFile video = PostedFile::make(QStringLiteral("video.mkv"), 200000, 40000, 53);
    for (const PostedFile* f : {&photos, &notes, &video})
        serve(server, *f);
    ASSERT_TRUE(writeNzb(nzbPath, {photos, notes, video}));
    // Two connections wait for articles that do not come: two files cannot
    // finish in this run, while the third arrives whole.
    const QList<QByteArray> held = {notes.bracketedMid(1), video.bracketedMid(1)};
    for (const QByteArray& mid : held)
        server.addRule(NntpRule::on("BODY").withArgument(mid).goSilent());

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    // The program saves its queue by itself while it runs: wait until the
    // save state holds the file written, as a power cut could come now.
    ASSERT_TRUE(waitWhileRunning(
        [&] {
            const QMap<QString, qint64> status = storedPartStatus();
            return server.bodyRequests(held[0]) >= 1 && server.bodyRequests(held[1]) >= 1 &&
                   status.value(photos.name) == FilePartStatus::Finished;
        },
        120000))
        << "stored: " << QStringList(storedPartStatus().keys()).join(u' ').toStdString();
    EXPECT_NE(storedPartStatus().value(notes.name), FilePartStatus::Finished);
    EXPECT_NE(storedPartStatus().value(video.name), FilePartStatus::Finished);

    ASSERT_NO_FATAL_FAILURE(killNow());
    EXPECT_FALSE(finishedLogged());
    EXPECT_TRUE(entries(finalFolder).isEmpty());

    server.clearRules();
    server.clearRecords();
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitUntilFinished());
    expectFilesInFinalFolder({photos, notes, video});
    // The file written before the kill is not fetched again; the two cut
    // short start over.
    for (qsizetype i = 0; i < photos.mids.size(); ++i)
        EXPECT_EQ(server.bodyRequests(photos.bracketedMid(i)), 0) << photos.mids[i].toStdString();
    for (const PostedFile* f : {&notes, &video})
        for (qsizetype i = 0; i < f->mids.size(); ++i)
            EXPECT_EQ(server.bodyRequests(f->bracketedMid(i)), 1) << f->mids[i].toStdString();
    EXPECT_EQ(bodyCommands(), notes.mids.size() + video.mids.size());
    ASSERT_NO_FATAL_FAILURE(quit());
}

// A queue of many files comes back whole at the next start: the program
// restores it (its job started a slice of files at a time) and stores it
// again at its quit, row for row as it was.
TEST_F(ProgramRun, ABigQueueComesBackRowForRowAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    constexpr int kFiles = 20000;
    {
        // As the program stores such a job once its files are queued;
        // paused, so that this run fetches nothing.
        QueueController queue;
        const QueuePtr job = DownloadJobBuilder(QStringLiteral("Many Files")).parts(kFiles).articlesPerPart(1).silent().build();
        job->setRestorePoint(RestorePoint::Queued);
        job->setIsPaused(true);
        const QList<QueuePtr> parts = job->fileparts();
        for (qsizetype f = 0; f < parts.size(); ++f) {
            parts[f]->setCheckbox(1);
            parts[f]->setIspar(f % 5000 == 4999);
        }
        ASSERT_TRUE(queue.addNZBRootObjectToQueue(job));
        SaveRestoreController save;
        save.setQueueController(&queue);
        ASSERT_TRUE(save.saveQueue());
    }
    const QList<QStringList> before = DBSaveRestore().loadQueue();
    ASSERT_EQ(before.size(), 1 + 2 * kFiles);

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning(
        [&] { return !log.linesContaining(QStringLiteral(" * SaveState processing took: ")).isEmpty(); }, 120000));
    ASSERT_NO_FATAL_FAILURE(quit());

    const QList<QStringList> after = DBSaveRestore().loadQueue();
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        ASSERT_EQ(after[i].join(u'|').toStdString(), before[i].join(u'|').toStdString()) << "row " << i;
}

// Two jobs of two files each, served with one article of each held back so
// that neither finishes in the run that takes them: "Holiday Pictures" from
// nzbPath and "Garden" from an NZB file beside it.
class ProgramTwoStarts : public ProgramRun
{
protected:
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 250000, 40000, 81);
    const PostedFile notes = PostedFile::make(QStringLiteral("notes.dat"), 90000, 40000, 83);
    const PostedFile garden = PostedFile::make(QStringLiteral("garden.jpg"), 160000, 40000, 82);
    const PostedFile plan = PostedFile::make(QStringLiteral("plan.pdf"), 70000, 40000, 84);
    const QByteArray holidayHeld = photos.bracketedMid(1);
    const QByteArray gardenHeld = garden.bracketedMid(1);
    QString gardenNzb;
    QString secondOutput;
    std::unique_ptr<QProcess> second;

    void SetUp() override
    {
        ProgramRun::SetUp();
        ASSERT_NO_FATAL_FAILURE(storeServer(2));
        for (const PostedFile* f : {&photos, &notes, &garden, &plan})
            serve(server, *f);
        ASSERT_TRUE(writeNzb(nzbPath, {photos, notes}));
        gardenNzb = QFileInfo(nzbPath).dir().filePath(QStringLiteral("Garden.nzb"));
        ASSERT_TRUE(writeNzb(gardenNzb, {garden, plan}));
        for (const QByteArray& mid : {holidayHeld, gardenHeld})
            server.addRule(NntpRule::on("BODY").withArgument(mid).goSilent());
        secondOutput = home.path() + QStringLiteral("/second.out");
    }

    // The program on the first NZB file, and a tenth of a second later a
    // second start on the other.
    void startTwice()
    {
        ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
        QThread::msleep(100);
        second = launch({gardenNzb}, secondOutput);
        ASSERT_TRUE(second);
    }

    // The log is the one program's own: started once, never emptied or
    // written over by the other start.
    void expectOneProgramsLog()
    {
        EXPECT_FALSE(fileBytes(home.logFilePath()).contains('\0'));
        EXPECT_EQ(log.linesContaining(QStringLiteral("Starting Binorama v")).size(), 1);
    }
};

// Two starts on one home a tenth of a second apart, as opening two NZB files
// from a file manager gives them. The later start hands its file to the one
// running over the session bus and ends without touching the stores or the
// log; the one running takes both jobs, which come back after a quit and
// finish after the next start. (Which of the two takes the home first is up
// to the machine; the test follows either.)
TEST_F(ProgramTwoStarts, TheSecondHandsItsNzbToTheRunningProgramAndEnds)
{
    ASSERT_NO_FATAL_FAILURE(startTwice());
    waitUntil([&] { return program->state() == QProcess::NotRunning || second->state() == QProcess::NotRunning; },
              30000);
    if (program->state() == QProcess::NotRunning) std::swap(program, second);
    ASSERT_EQ(second->state(), QProcess::NotRunning)
        << "both starts still run; output of the second:\n" << fileBytes(secondOutput).toStdString();
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);

    ASSERT_TRUE(waitWhileRunning(
        [&] { return server.bodyRequests(holidayHeld) >= 1 && server.bodyRequests(gardenHeld) >= 1; }));
    expectOneProgramsLog();
    ASSERT_NO_FATAL_FAILURE(quit());

    server.clearRules();
    server.clearRecords();
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] {
        return finishedLogged() && !log.linesWithMessage(QStringLiteral("Queue Finished Garden")).isEmpty();
    }));
    const QList<std::pair<QString, const PostedFile*>> landed = {{QStringLiteral("Holiday Pictures"), &photos},
                                                                  {QStringLiteral("Holiday Pictures"), &notes},
                                                                  {QStringLiteral("Garden"), &garden},
                                                                  {QStringLiteral("Garden"), &plan}};
    for (const auto& [job, file] : landed) {
        const QByteArray written = fileBytes(QDir(finalFolder).filePath(job + QLatin1Char('/') + file->name));
        EXPECT_EQ(written.size(), file->data.size()) << file->name.toStdString();
        EXPECT_TRUE(written == file->data) << file->name.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(quit());
}

// Where no session bus runs, the lock alone keeps a second start away: it
// says that the program runs already and leaves the stores, the log and its
// NZB file alone; a termination signal ends it while it says so.
TEST_F(ProgramTwoStarts, WithoutASessionBusTheSecondSaysTheProgramRunsAndTakesNothing)
{
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus-here"));
    ASSERT_NO_FATAL_FAILURE(startTwice());
    const QByteArray said = "Binorama is already running";
    // The line is written in pieces: its end tells that all of it is there.
    const QByteArray end = "This one closes now.";
    waitUntil([&] { return fileBytes(outputPath(1)).contains(end) || fileBytes(secondOutput).contains(end); },
              30000);
    const bool swapped = fileBytes(outputPath(1)).contains(end);
    if (swapped) std::swap(program, second);
    const QByteArray refusal = fileBytes(swapped ? outputPath(1) : secondOutput);
    ASSERT_TRUE(refusal.contains(said)) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(home.appSupportPath().toUtf8())) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("no session bus")) << refusal.toStdString();

    // The one running goes on with its own job and never sees the other's.
    const QByteArray ownHeld = swapped ? gardenHeld : holidayHeld;
    const QByteArray otherHeld = swapped ? holidayHeld : gardenHeld;
    ASSERT_TRUE(waitWhileRunning([&] { return server.bodyRequests(ownHeld) >= 1; }));
    spinEventLoop(500);
    EXPECT_EQ(server.bodyRequests(otherHeld), 0);
    expectOneProgramsLog();

    ::kill(pid_t(second->processId()), SIGTERM);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);
    ASSERT_NO_FATAL_FAILURE(quit());
    expectOneProgramsLog();
}

// A file protected by a PAR2 set of 20 recovery blocks (an index and five
// volumes), five of its 80 articles gone from the server, one of them in its
// first 16 KiB; the missing-article share at its default. Whichever file of
// the job is written first, the program fetches what it needs and lands the
// exact file. The order is made on purpose: the last article of each file
// that must come later waits behind a gate of the server until the file
// that is to be first lies in the job's download folder.
struct FirstToLand
{
    const char* name;
    int first;        // index into the PAR2 files then the film: 0 index, 1 first volume, 6 film
    QList<int> held;  // the same indices
    bool holdVolumes; // the default: volumes are fetched only when needed
};

void PrintTo(const FirstToLand& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramRepair : public ProgramRun, public ::testing::WithParamInterface<FirstToLand>
{
};

TEST_P(ProgramRepair, AProtectedFileWithArticlesMissingLandsExactWhicheverFileIsWrittenFirst)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    const FirstToLand& c = GetParam();
    UserDefaults::standard().setBool(c.holdVolumes, QStringLiteral("enableSmartPar2Downloading"));
    UserDefaults::standard().synchronize();
    ASSERT_NO_FATAL_FAILURE(storeServer(3));

    const QString staging = home.makeFolder(QStringLiteral("staging"));
    const PostedFile film = PostedFile::make(QStringLiteral("Film.mkv"), 200000, 2500, 61);
    ASSERT_EQ(film.mids.size(), 80);
    {
        QFile f(QDir(staging).filePath(film.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(film.data) == film.data.size());
    }
    QString out;
    const QStringList par2 =
        Par2SetMaker::create(staging, QStringLiteral("Film"), {film.name}, 4096, 20, &out);
    ASSERT_EQ(par2.size(), 6) << out.toStdString();
    QList<PostedFile> files;
    for (const QString& path : par2)
        files.append(PostedFile::fromData(QFileInfo(path).fileName(), fileBytes(path), 2500));
    files.append(film);
    for (const PostedFile& f : files)
        serve(server, f);
    for (qsizetype i : {1, 31, 47, 63, 70})
        server.addRule(NntpRule::on("BODY").withArgument(film.bracketedMid(i)).reply(430, "No such article"));
    const auto gate = std::make_shared<NntpGate>();
    for (int i : c.held) {
        const PostedFile& f = files[i];
        server.addRule(NntpRule::on("BODY").withArgument(f.bracketedMid(f.mids.size() - 1)).heldBy(gate));
    }
    ASSERT_TRUE(writeNzb(nzbPath, files));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    const QString downloading = QDir(downloadFolder).filePath(QStringLiteral("Holiday Pictures"));
    ASSERT_TRUE(
        waitWhileRunning([&] { return QFileInfo::exists(QDir(downloading).filePath(files[c.first].name)); }));
    for (int i : c.held)
        EXPECT_FALSE(QFileInfo::exists(QDir(downloading).filePath(files[i].name)))
            << files[i].name.toStdString();
    gate->open();

    ASSERT_TRUE(waitUntilFinished());
    const QByteArray landed =
        fileBytes(QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures/Film.mkv")));
    EXPECT_EQ(landed.size(), film.data.size());
    EXPECT_TRUE(landed == film.data);
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Not enough repair blocks")).isEmpty());
    if (c.holdVolumes) {
        // Some of the held volumes, not all.
        int fetched = 0;
        for (int i = 1; i <= 5; ++i)
            if (server.bodyRequests(files[i].bracketedMid(0)) > 0) ++fetched;
        EXPECT_GE(fetched, 1);
        EXPECT_LT(fetched, 5);
    }
    ASSERT_NO_FATAL_FAILURE(quit());
}

INSTANTIATE_TEST_SUITE_P(Orders, ProgramRepair,
                         ::testing::Values(FirstToLand{"Par2IndexFirst", 0, {6}, true},
                                           FirstToLand{"DataFirst", 6, {0}, true},
                                           FirstToLand{"VolumeFirst", 1, {0, 6}, false}),
                         [](const ::testing::TestParamInfo<FirstToLand>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ProgramRunOnInn, AnNzbOnTheCommandLineDownloadsFromTheServerToTheFinalFolderAndASignalQuits)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 3));
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 2500000, 400000, 51);
    const PostedFile notes = PostedFile::make(QStringLiteral("notes.dat"), 1, 400000, 52);
    for (const PostedFile* f : {&photos, &notes}) {
        QString error;
        ASSERT_TRUE(postTo(inn.port(), InnServer::group(), *f, &error)) << error.toStdString();
    }
    ASSERT_TRUE(writeNzb(nzbPath, {photos, notes}));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitUntilFinished());
    expectFilesInFinalFolder({photos, notes});
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The post window's "+" on an empty newsgroup list, answered yes: the list
// is fetched from the server by its request job, whose every step the state
// table holds (the program, checking, would stop otherwise), and the
// server's group is in the list.
TEST_F(ProgramRunOnInn, TheNewsgroupListIsRefreshedFromTheServerAlongTheStateTable)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 1));
    ASSERT_NO_FATAL_FAILURE(useMenu());
    // The word on copyrighted material was read once and not to be shown again.
    UserDefaults::standard().setBool(false, QStringLiteral("showDialogDMCAWarning"));
    UserDefaults::standard().synchronize();
    ASSERT_NO_FATAL_FAILURE(start({}));
    // As soon as the program reads its pipe.
    ASSERT_TRUE(waitWhileRunning(
        [&] { return menu->pick({QStringLiteral("click:lsbBtnPost"), QStringLiteral("click:addGroupsButton")}); }));
    ASSERT_TRUE(waitWhileRunning([&] {
        return !log.linesContaining(QStringLiteral("Dialog shown: Your newsgroups list is empty.")).isEmpty();
    }));
    ASSERT_TRUE(menu->pick({QStringLiteral("press:Yes")}));
    const QString title = QStringLiteral("Refreshing Newsgroups Listing");
    ASSERT_TRUE(waitWhileRunning(
        [&] { return !log.linesContaining(title + QStringLiteral(" 10 (Finished)")).isEmpty(); }));
    // Its road, each step once.
    QStringList road;
    static const QRegularExpression status(QStringLiteral("Refreshing Newsgroups Listing (\\d+) \\("));
    for (const QString& line : log.lines()) {
        if (const QRegularExpressionMatch m = status.match(line); m.hasMatch()) road << m.captured(1);
    }
    EXPECT_EQ(road, (QStringList{"105", "1", "2", "10"}));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("outside the state table")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(quit());
    QStringList names;
    for (const NewsgroupSelectorItem& item : DBNewsgroups().loadAll())
        names << item.newsgroup;
    EXPECT_TRUE(names.contains(InnServer::group())) << names.join(u' ').toStdString();
}

// A new user's home, where nothing has made a Downloads folder yet: the
// program makes the desktop's download folder itself, as the desktop would,
// asks nothing about it, and the first NZB lands exact from the news server.
TEST_F(ProgramRunOnInn, AFreshHomeWithoutADownloadsFolderFinishesTheFirstNzbWithoutAnAlert)
{
    UserDefaults& d = UserDefaults::standard();
    d.removeObjectForKey(QStringLiteral("downloadPath"));
    d.synchronize();
    downloadFolder = home.downloadsPath();
    ASSERT_TRUE(QDir(downloadFolder).removeRecursively());
    ASSERT_FALSE(QFileInfo::exists(downloadFolder));

    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 2));
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 2500000, 400000, 61);
    const PostedFile notes = PostedFile::make(QStringLiteral("notes.dat"), 120000, 400000, 62);
    ASSERT_NO_FATAL_FAILURE(post({photos, notes}));
    ASSERT_TRUE(writeNzb(nzbPath, {photos, notes}));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    // Waiting stops at any start-up alert, which would otherwise hold the
    // program up for good.
    ASSERT_TRUE(waitUntilFinished());
    EXPECT_TRUE(QFileInfo(downloadFolder).isDir());
    expectFilesInFinalFolder({photos, notes});
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Disk write failure")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(quit());
}

// A returning user: the film and its PAR2 set downloaded whole from their
// NZB, the program quit; at the next start another NZB of the same post, with
// three articles of the film gone from the server. The second job repairs
// its own copy from the recovery blocks it fetches and lands the exact film
// in its own folder; the first job's folder stays as that job left it.
TEST_F(ProgramRunOnInn, ASecondDamagedCopyOfAnEarlierDownloadIsRepairedInItsOwnFolder)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    QList<PostedFile> files;
    ASSERT_NO_FATAL_FAILURE(postFilmWithPar2Set(71, &files));
    ASSERT_TRUE(writeNzb(nzbPath, files));
    const QString damagedNzb =
        QDir(QFileInfo(nzbPath).absolutePath()).filePath(QStringLiteral("Film again.nzb"));
    ASSERT_TRUE(writeNzb(damagedNzb, files, losingArticles(0, {2, 9, 15})));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitUntilFinished());
    ASSERT_NO_FATAL_FAILURE(quit());
    const QString firstFolder = QDir(downloadFolder).filePath(QStringLiteral("Holiday Pictures"));
    ASSERT_EQ(fileBytes(QDir(firstFolder).filePath(QStringLiteral("Film.mkv"))), files[0].data);
    const QMap<QString, QByteArray> left = contentOf(firstFolder);

    ASSERT_NO_FATAL_FAILURE(start({damagedNzb}));
    ASSERT_TRUE(waitWhileRunning(
        [&] { return !log.linesWithMessage(QStringLiteral("Queue Finished Film again")).isEmpty(); }));
    const QString secondFolder = QDir(downloadFolder).filePath(QStringLiteral("Film again"));
    const QByteArray landed = fileBytes(QDir(secondFolder).filePath(QStringLiteral("Film.mkv")));
    EXPECT_EQ(landed.size(), files[0].data.size());
    EXPECT_TRUE(landed == files[0].data);
    // Repaired from blocks fetched for it, not passed as finished.
    EXPECT_FALSE(log.linesContaining(QStringLiteral(" more repair blocks for ")).isEmpty());
    const QMap<QString, QByteArray> now = contentOf(firstFolder);
    EXPECT_EQ(now.keys(), left.keys());
    EXPECT_TRUE(now == left) << "the first job's folder changed";
    ASSERT_NO_FATAL_FAILURE(quit());
}

// A download that lost articles and had no recovery volumes ends damaged.
// In a later run the user adds an NZB of the post's PAR2 files alone: that
// job repairs the film into a folder of its own and ends finished, while
// the first job's folder keeps its damaged file, its names and its bytes.
TEST_F(ProgramRunOnInn, AJobOfThePar2FilesAloneRepairsAnEarlierDamagedDownloadInItsOwnFolder)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    QList<PostedFile> files;
    ASSERT_NO_FATAL_FAILURE(postFilmWithPar2Set(73, &files));
    // The film and its PAR2 index, three articles of the film gone.
    ASSERT_TRUE(writeNzb(nzbPath, files.mid(0, 2), losingArticles(0, {2, 9, 15})));
    const QString par2Nzb = QDir(QFileInfo(nzbPath).absolutePath()).filePath(QStringLiteral("Film repair.nzb"));
    ASSERT_TRUE(writeNzb(par2Nzb, files.mid(1)));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    EXPECT_FALSE(log.linesContaining(QStringLiteral("(Not enough blocks to repair archive)")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(quit());
    const QString firstFolder = jobFolder();
    const QMap<QString, QByteArray> left = contentOf(firstFolder);
    ASSERT_TRUE(left.contains(QStringLiteral("Film.mkv"))) << entries(firstFolder).join(u' ').toStdString();
    ASSERT_NE(left.value(QStringLiteral("Film.mkv")), files[0].data);

    ASSERT_NO_FATAL_FAILURE(start({par2Nzb}));
    ASSERT_TRUE(waitWhileRunning([&] { return finishedLogged(QStringLiteral("Film repair")); }));
    const QString secondFolder = QDir(downloadFolder).filePath(QStringLiteral("Film repair"));
    const QByteArray repaired = fileBytes(QDir(secondFolder).filePath(QStringLiteral("Film.mkv")));
    EXPECT_EQ(repaired.size(), files[0].data.size());
    EXPECT_TRUE(repaired == files[0].data);
    const QMap<QString, QByteArray> now = contentOf(firstFolder);
    EXPECT_EQ(now.keys(), left.keys());
    EXPECT_TRUE(now == left) << "the first job's folder changed";
    ASSERT_NO_FATAL_FAILURE(quit());
}

// An article that the only server serves longer than its NZB entry allows
// is given up there and booked missing, like one the server lacks: the file
// is written at its size, named in upper case as incomplete, and the job,
// without a recovery set to repair it, stops as possibly incomplete instead
// of finishing or saying its repair blocks ran short.
TEST_F(ProgramRunOnInn, AnArticleGivenUpOnTheOnlyServerLeavesAnIncompleteFileAndAStoppedJob)
{
    UserDefaults::standard().setBool(false, QStringLiteral("moveAfterDownload"));
    UserDefaults::standard().synchronize();
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 2));
    const PostedFile bad = PostedFile::make(QStringLiteral("bad3.bin"), 3300000, 1100000, 57);
    ASSERT_EQ(bad.mids.size(), 3);
    ASSERT_NO_FATAL_FAILURE(post({bad}));
    // The NZB gives the third article 1000 bytes: its body is far longer.
    ASSERT_TRUE(writeNzb(nzbPath, {bad},
                         [](int, QList<NzbFixture::Article>& articles) { articles[2].bytes = 1000; }));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    const QString stopped = QStringLiteral(
        "Holiday Pictures 27 (Paused due to possible incompleteness. Click resume to continue downloading.)");
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(stopped).isEmpty() || jobEnded(); }));
    EXPECT_FALSE(log.linesContaining(QStringLiteral("longer than its article")).isEmpty());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("(Not enough blocks to repair archive)")).isEmpty());
    EXPECT_FALSE(finishedLogged());
    EXPECT_EQ(entries(jobFolder()), QStringList({QStringLiteral("BAD3.BIN")}));
    QByteArray want = bad.data;
    want.replace(2200000, 1100000, QByteArray(1100000, '\0'));
    const QByteArray written = fileBytes(QDir(jobFolder()).filePath(QStringLiteral("BAD3.BIN")));
    EXPECT_EQ(written.size(), want.size());
    EXPECT_TRUE(written == want);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(storedJobs(), (QList<QPair<QString, qint64>>{
                                {QStringLiteral("Holiday Pictures"), JobStatus::PausedPossiblyIncomplete}}));
}

// A job whose only file has its only article on no server: it ends partly
// finished, and stays ended across two starts (the job states held to the
// table all the while): it never comes back queued, nothing of it is asked
// of the server again.
TEST_F(ProgramRunOnInn, AJobWhoseOnlyArticleNoServerHasEndsPartlyFinishedAndStaysEnded)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 2));
    const PostedFile gone = PostedFile::make(QStringLiteral("gone.bin"), 50000, 400000, 58);
    ASSERT_EQ(gone.mids.size(), 1);
    // Never posted.
    ASSERT_TRUE(writeNzb(nzbPath, {gone}));
    const QString title = QStringLiteral("Holiday Pictures");
    const QString ended = title + QStringLiteral(" 16 (Partial finished)");

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitForEndWarning(title));
    EXPECT_FALSE(log.linesContaining(ended).isEmpty());
    EXPECT_TRUE(log.warnedEndingWith(
        title, QStringLiteral("Partial finished :: Holiday Pictures (1 file and 1 article missing)")))
        << log.warningsAbout(title).join(u'\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(storedJobs(), (QList<QPair<QString, qint64>>{{title, JobStatus::PartialFinished}}));

    for (int restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE(restart);
        ASSERT_NO_FATAL_FAILURE(start({}));
        ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(ended).isEmpty(); }));
        ASSERT_NO_FATAL_FAILURE(quit());
        EXPECT_TRUE(log.linesContaining(QStringLiteral("outside the state table")).isEmpty());
        EXPECT_TRUE(log.linesContaining(title + QStringLiteral(" 105 (")).isEmpty());
        EXPECT_TRUE(log.linesContaining(QStringLiteral("gone.bin _1001_")).isEmpty());
        EXPECT_EQ(storedJobs(), (QList<QPair<QString, qint64>>{{title, JobStatus::PartialFinished}}));
    }
}

// The same job, its article posted once the job has ended: "Download" on
// the file in the files pane fetches it at once, with nothing else asked of
// the user (no resume, no pause then resume), and the job finishes with the
// file exact, the job states held to the table all the while.
TEST_F(ProgramRunOnInn, DownloadOnAFileNoServerHadOncePostedFetchesItAtOnceAndTheJobFinishes)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 2));
    const PostedFile late = PostedFile::make(QStringLiteral("late.bin"), 50000, 400000, 59);
    ASSERT_EQ(late.mids.size(), 1);
    ASSERT_TRUE(writeNzb(nzbPath, {late}));
    const QString title = QStringLiteral("Holiday Pictures");
    const QString ended = title + QStringLiteral(" 16 (Partial finished)");
    ASSERT_NO_FATAL_FAILURE(useMenu());

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(ended).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(post({late}));
    ASSERT_NO_FATAL_FAILURE(pickOnFile(title, late.name, "mnuItemDownload"));
    ASSERT_TRUE(waitWhileRunning([&] { return finishedLogged(); }, 20000))
        << "the file was not fetched within 20 s of the request";
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Dialog shown: ")).isEmpty());
    EXPECT_TRUE(fileBytes(QDir(jobFolder()).filePath(late.name)) == late.data);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

// The same road with two news servers, each in front of the same server and
// each closing a connection as it is asked for its first article (news
// servers close idle connections all the time), and a file of two articles:
// on the way to the job's end and again once the file is asked for, articles
// are given back by closed connections, then asked of the servers left.
// Stopped as possibly incomplete with an article still to try, the job is
// resumed as a user does, and ends partly finished. "Download" on the file,
// once posted, then fetches both its articles, with nothing else asked of
// the user, and the job finishes with the file exact, the job states held to
// the table all the while.
TEST_F(ProgramRunOnInn, DownloadOnAFileWhoseArticlesClosedConnectionsGaveBackFetchesThemAll)
{
    NntpRelay relays[2];
    {
        NNTPServersController list;
        int n = 0;
        for (NntpRelay& relay : relays) {
            ASSERT_TRUE(relay.start(inn.port()));
            addScriptedServerEntry(list, relay.port(), QStringLiteral("Relay %1").arg(++n), 2);
        }
        ASSERT_TRUE(list.saveNNTPServers());
    }
    const PostedFile late = PostedFile::make(QStringLiteral("late.bin"), 100000, 60000, 61);
    ASSERT_EQ(late.mids.size(), 2);
    ASSERT_TRUE(writeNzb(nzbPath, {late}));
    const QString title = QStringLiteral("Holiday Pictures");
    const QString stopped = title + QStringLiteral(" 27 (");
    const QString ended = title + QStringLiteral(" 16 (Partial finished)");
    ASSERT_NO_FATAL_FAILURE(useMenu());
    for (NntpRelay& relay : relays)
        relay.closeAtArticleRequests(1);

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning(
        [&] { return !log.linesContaining(stopped).isEmpty() || !log.linesContaining(ended).isEmpty(); }));
    // Stopped waiting for an article no server was asked for yet, the job
    // goes on when resumed; one whose articles were all tried ends by itself.
    // The resume is counted once the program took it: a job that ended
    // meanwhile takes it later, and it is no resume of the Download's.
    const QString resumeAll =
        QStringLiteral("Menu action from the test action pipe: menuResumeAllQueueObjects");
    if (log.linesContaining(ended).isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
        ASSERT_TRUE(waitWhileRunning([&] { return !log.linesWithMessage(resumeAll).isEmpty(); }));
    }
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(ended).isEmpty(); }));
    EXPECT_EQ(relays[0].connectionsClosedAtArticles() + relays[1].connectionsClosedAtArticles(), 2);

    ASSERT_NO_FATAL_FAILURE(post({late}));
    for (NntpRelay& relay : relays)
        relay.closeAtArticleRequests(1);
    const qsizetype resumes = log.linesWithMessage(resumeAll).size();
    ASSERT_NO_FATAL_FAILURE(pickOnFile(title, late.name, "mnuItemDownload"));
    ASSERT_TRUE(waitWhileRunning([&] { return finishedLogged(); }, 30000))
        << "the file was not fetched within 30 s of the request";
    EXPECT_GE(relays[0].connectionsClosedAtArticles() + relays[1].connectionsClosedAtArticles(), 3);
    EXPECT_FALSE(log.linesContaining(QStringLiteral("is releasing article")).isEmpty());
    EXPECT_EQ(log.linesWithMessage(resumeAll).size(), resumes) << "no resume given";
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Dialog shown: ")).isEmpty());
    EXPECT_TRUE(fileBytes(QDir(jobFolder()).filePath(late.name)) == late.data);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());
}

// A job without a recovery set whose file is written with an article gone
// stops as possibly incomplete; its sample, left out as the settings ask, is
// not fetched. "Download" on the sample then ticks it and queues it before
// the user resumes the job, and the Resume All that follows takes the
// damaged file as it is: the sample is fetched and the job ends, without
// stopping as possibly incomplete a second time.
TEST_F(ProgramRunOnInn, AFileAskedForOfAJobStoppedAsPossiblyIncompleteThenResumedEndsTheJob)
{
    UserDefaults::standard().setBool(false, QStringLiteral("moveAfterDownload"));
    UserDefaults::standard().setBool(true, QStringLiteral("ignoreSampleFiles"));
    UserDefaults::standard().synchronize();
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 2));
    const PostedFile damaged = PostedFile::make(QStringLiteral("damaged.bin"), 150000, 50000, 62);
    const PostedFile sample = PostedFile::make(QStringLiteral("damaged-sample.bin"), 50000, 50000, 63);
    ASSERT_EQ(damaged.mids.size(), 3);
    ASSERT_NO_FATAL_FAILURE(post({damaged, sample}));
    ASSERT_TRUE(writeNzb(nzbPath, {damaged, sample}, losingArticles(0, {1})));
    const QString title = QStringLiteral("Holiday Pictures");
    const QString stopped = title + QStringLiteral(" 27 (");
    ASSERT_NO_FATAL_FAILURE(useMenu());

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(stopped).isEmpty() || jobEnded(); }));
    ASSERT_EQ(log.linesContaining(stopped).size(), 1);
    ASSERT_FALSE(partFinished(sample.name));
    ASSERT_NO_FATAL_FAILURE(pickOnFile(title, sample.name, "mnuItemDownload"));
    ASSERT_NO_FATAL_FAILURE(pickInQueue("menuResumeAllQueueObjects"));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded() || log.linesContaining(stopped).size() > 1; }));
    EXPECT_EQ(log.linesContaining(stopped).size(), 1);
    EXPECT_TRUE(jobEnded());
    EXPECT_TRUE(fileBytes(QDir(jobFolder()).filePath(sample.name)) == sample.data);
    ASSERT_NO_FATAL_FAILURE(quit());
}

// A PAR2 job one of whose data articles is gone, and whose recovery volumes
// were never on the server, stops short of blocks. The volumes are posted
// since; "Download" on one of them in the files pane fetches it, the job's
// set repairs the data with it, and the job finishes with its file exact,
// the job states held to the table all the while.
TEST_F(ProgramRunOnInn, AVolumeAskedForOfAJobShortOfBlocksIsFetchedAndTheJobRepairsAndFinishes)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    UserDefaults::standard().setBool(false, QStringLiteral("moveAfterDownload"));
    // The volumes not yet on the server are more than a tenth of the job's
    // articles: whether the server is given up for the job (a stop at 27)
    // before they have all been asked for depends on the order the misses
    // come in, and the stop at 42 is what this is about.
    UserDefaults::standard().setInteger(100, QStringLiteral("missingPercentNotification"));
    UserDefaults::standard().synchronize();
    ASSERT_NO_FATAL_FAILURE(storeServer(inn.port(), 3));
    QString output;
    // 15 slices of 666,668 bytes hold the 10,000,000; two recovery blocks.
    const QList<PostedFile> files = makeFileWithPar2Set(home.makeFolder(QStringLiteral("staging")),
                                                        QStringLiteral("data.bin"), 10000000, 83, 666668, 2,
                                                        100000, &output);
    ASSERT_GE(files.size(), 3) << output.toStdString();
    QList<PostedFile> volumes;
    QList<PostedFile> rest;
    for (const PostedFile& f : files)
        (f.name.contains(QStringLiteral(".vol")) ? volumes : rest) << f;
    ASSERT_FALSE(volumes.isEmpty());
    ASSERT_NO_FATAL_FAILURE(post(rest));
    ASSERT_TRUE(writeNzb(nzbPath, files, losingArticles(0, {3})));
    ASSERT_NO_FATAL_FAILURE(useMenu());
    const QString title = QStringLiteral("Holiday Pictures");
    const QString shortOfBlocks = title + QStringLiteral(" 42 (Not enough blocks to repair archive)");

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    ASSERT_EQ(log.linesContaining(shortOfBlocks).size(), 1);
    ASSERT_FALSE(finishedLogged());
    ASSERT_NO_FATAL_FAILURE(post(volumes));
    ASSERT_NO_FATAL_FAILURE(pickOnFile(title, volumes.first().name, "mnuItemDownload"));
    ASSERT_TRUE(waitWhileRunning([&] { return finishedLogged(); }, 60000));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Dialog shown: ")).isEmpty());
    EXPECT_EQ(log.linesContaining(shortOfBlocks).size(), 1);
    EXPECT_FALSE(log.linesWithMessage(QStringLiteral(" * Result\t\t: Repair complete.")).isEmpty());
    EXPECT_TRUE(fileBytes(QDir(jobFolder()).filePath(QStringLiteral("data.bin"))) == files[0].data);
    ASSERT_NO_FATAL_FAILURE(quit());
}

// A film with its PAR2 set and an NFO file beside them, an article of the
// NFO file gone from the server: the set cannot repair what it does not
// name, so the NFO file is named in upper case as incomplete, whichever of
// it and the set's index is written first; the film keeps the set's name.
TEST_F(ProgramRunOnInn, AnNfoFileThatLostAnArticleInAPar2JobIsNamedInUpperCase)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    QList<PostedFile> files;
    ASSERT_NO_FATAL_FAILURE(postFilmWithPar2Set(75, &files));
    const PostedFile nfo = PostedFile::make(QStringLiteral("Film.nfo"), 150000, 100000, 76);
    ASSERT_EQ(nfo.mids.size(), 2);
    ASSERT_NO_FATAL_FAILURE(post({nfo}));
    files.append(nfo);
    ASSERT_TRUE(writeNzb(nzbPath, files, losingArticles(int(files.size()) - 1, {1})));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    const QStringList kept = entries(jobFolder());
    EXPECT_TRUE(kept.contains(QStringLiteral("FILM.NFO"))) << kept.join(u' ').toStdString();
    EXPECT_FALSE(kept.contains(QStringLiteral("Film.nfo"))) << kept.join(u' ').toStdString();
    EXPECT_TRUE(kept.contains(QStringLiteral("Film.mkv"))) << kept.join(u' ').toStdString();
    QByteArray want = nfo.data;
    want.replace(100000, 50000, QByteArray(50000, '\0'));
    EXPECT_TRUE(fileBytes(QDir(jobFolder()).filePath(QStringLiteral("FILM.NFO"))) == want);
    EXPECT_EQ(fileBytes(QDir(jobFolder()).filePath(QStringLiteral("Film.mkv"))), files[0].data);
    ASSERT_NO_FATAL_FAILURE(quit());
}

// What "notes.nfo" holds written with its article `lost` missing.
QByteArray withArticleMissing(const PostedFile& file, int lost, qsizetype articleBytes)
{
    QByteArray data = file.data;
    const qsizetype from = lost * articleBytes;
    const qsizetype length = std::min(articleBytes, data.size() - from);
    data.replace(from, length, QByteArray(length, '\0'));
    return data;
}

// A PAR2 job with a file its set does not name, an article of that file and
// one of the set's file gone from the server: the set fetches the block it
// needs and repairs "data.bin"; "notes.nfo" is written with zeros for its
// lost article and named in upper case; the job ends finished, its count
// after the text in one warning, never at "Not enough blocks to repair
// archive". The same job as the last build stored it, stopped there at
// once, is taken on by the first start after that: it is repaired, never
// left waiting, never a bare "Finished".
TEST_F(ProgramRunOnInn, ADamagedFileTheSetDoesNotNameNeitherStopsTheSetsRepairNorPassesForWhole)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    QList<PostedFile> files;
    int nfo = 0;
    ASSERT_NO_FATAL_FAILURE(postDataAndNotes(&files, &nfo));
    const SegmentArrangement lost = [nfo](int file, QList<NzbFixture::Article>& articles) {
        if (file == 0) losingArticles(0, {3})(file, articles);
        if (file == nfo) losingArticles(nfo, {5})(file, articles);
    };
    ASSERT_TRUE(writeNzb(nzbPath, files, lost));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("(Not enough blocks to repair archive)")).isEmpty());
    ASSERT_TRUE(finishedLogged());
    EXPECT_FALSE(log.linesContaining(QStringLiteral(" more repair blocks for ")).isEmpty());
    EXPECT_FALSE(log.linesWithMessage(QStringLiteral(" * Result\t\t: Repair complete.")).isEmpty());
    EXPECT_EQ(fileBytes(QDir(jobFolder()).filePath(QStringLiteral("data.bin"))), files[0].data);
    const QStringList kept = entries(jobFolder());
    EXPECT_TRUE(kept.contains(QStringLiteral("NOTES.NFO"))) << kept.join(u' ').toStdString();
    EXPECT_FALSE(kept.contains(QStringLiteral("notes.nfo"))) << kept.join(u' ').toStdString();
    EXPECT_TRUE(kept.contains(QStringLiteral("data.par2"))) << kept.join(u' ').toStdString();
    EXPECT_TRUE(fileBytes(QDir(jobFolder()).filePath(QStringLiteral("NOTES.NFO"))) ==
                withArticleMissing(files[nfo], 5, 100000));
    ASSERT_TRUE(waitForEndWarning());
    const QStringList warned = log.warningsAbout(QStringLiteral("Holiday Pictures"));
    ASSERT_EQ(warned.size(), 1) << warned.join(u'\n').toStdString();
    EXPECT_TRUE(warned.first().endsWith(QStringLiteral("Finished :: Holiday Pictures (1 article missing)")))
        << warned.first().toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());

    // The same job as the last build left it: stopped at once at "Not enough
    // blocks to repair archive" (its recovery volumes held back, its file
    // outside the set marked by its name alone), its rows without the marks
    // this build keeps. The first job's folder goes, so that its repaired
    // copy stands in for nothing.
    ASSERT_TRUE(QDir(jobFolder()).removeRecursively());
    const QString stoppedNzb =
        QDir(QFileInfo(nzbPath).absolutePath()).filePath(QStringLiteral("Stopped Pictures.nzb"));
    // Its volumes cannot be had in the first run, so that this build stops
    // it there too.
    ASSERT_TRUE(writeNzb(stoppedNzb, files, [&](int file, QList<NzbFixture::Article>& articles) {
        lost(file, articles);
        if (files[file].name.contains(QStringLiteral(".vol")))
            for (NzbFixture::Article& a : articles)
                a.mid = QStringLiteral("gone.") + a.mid;
    }));
    // However many of its articles are gone, the server is asked for each.
    UserDefaults::standard().setInteger(100, QStringLiteral("missingPercentNotification"));
    UserDefaults::standard().synchronize();
    ASSERT_NO_FATAL_FAILURE(start({stoppedNzb}));
    ASSERT_TRUE(waitWhileRunning(
        [&] { return !log.linesContaining(QStringLiteral("Stopped Pictures 42 (")).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_EQ(storedJobs(), (QList<QPair<QString, qint64>>{
                                {QStringLiteral("Stopped Pictures"), JobStatus::NotEnoughRepairBlocks}}));
    ASSERT_TRUE(changeStoredRows(rowsAsAnOlderBuildLeftThem()));
    const QString db = DBSaveRestore().databasePath();
    // Its volumes held, never asked for: unchecked, with their articles.
    for (const PostedFile& f : files) {
        if (!f.name.contains(QStringLiteral(".vol"))) continue;
        const QStringList part = sqliteColumn(
            db, QStringLiteral("SELECT ID FROM queue WHERE type = 2 AND title = '%1'").arg(f.name));
        ASSERT_EQ(part.size(), 1) << f.name.toStdString();
        QString sql = QStringLiteral("DELETE FROM queue WHERE type = 3 AND restorepoint = %1;"
                                     "UPDATE queue SET paused = 0, status = 1104 WHERE ID = %1;")
                          .arg(part.first());
        for (qsizetype i = 0; i < f.mids.size(); ++i)
            sql +=
                QStringLiteral("INSERT INTO queue (ID, type, title, status, bytes, issample, restorepoint) "
                               "VALUES ((SELECT max(ID) + 1 FROM queue), 3, '%1', 99, %2, %3, %4);")
                    .arg(QString::fromLatin1(f.bracketedMid(i)))
                    .arg(f.bodies[i].size())
                    .arg(i + 1)
                    .arg(part.first());
        ASSERT_TRUE(changeStoredRows(sql));
    }

    // The hand-over comes after the main thread has handled what the check
    // of the job's set found, as on a busy machine: a job that the check
    // moved on unheard would wait at "more repair blocks" for good.
    ProgramGates gates(home.makeFolder(QStringLiteral("gates")));
    environment.insert(QStringLiteral("BINORAMA_TEST_GATES"), gates.folder());
    ASSERT_TRUE(gates.close(QStringLiteral("handover")));
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning([&] { return gates.reached(QStringLiteral("handover")); }));
    gates.open(QStringLiteral("handover"));
    // This start takes it to an end: finished, or stopped again for want of
    // blocks with its text.
    const QString stoppedAgain = QStringLiteral("Stopped Pictures 42 (Not enough blocks to repair archive)");
    ASSERT_TRUE(waitWhileRunning([&] {
        return finishedLogged(QStringLiteral("Stopped Pictures")) ||
               !log.linesContaining(stoppedAgain).isEmpty();
    }));
    // Its volumes are on the server under the ids its rows name: it fetches
    // the block its set lacks and "data.bin" is repaired, and it finishes
    // with one warning that says so.
    ASSERT_TRUE(finishedLogged(QStringLiteral("Stopped Pictures"))) << "stopped again with its volumes there";
    EXPECT_FALSE(log.linesContaining(QStringLiteral(" more repair blocks for ")).isEmpty());
    EXPECT_TRUE(fileBytes(QDir(downloadFolder).filePath(QStringLiteral("Stopped Pictures/data.bin"))) ==
                files[0].data);
    ASSERT_TRUE(waitForEndWarning(QStringLiteral("Stopped Pictures")));
    const QStringList stoppedWarned = log.warningsAbout(QStringLiteral("Stopped Pictures"));
    ASSERT_EQ(stoppedWarned.size(), 1) << stoppedWarned.join(u'\n').toStdString();
    EXPECT_TRUE(stoppedWarned.first().contains(QStringLiteral("Finished :: Stopped Pictures (")))
        << stoppedWarned.first().toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The same job with only "notes.nfo" damaged: the set proves "data.bin"
// intact (nothing is fetched for it, nothing repaired), and the job ends as
// above: finished, its count after the text, one warning.
TEST_F(ProgramRunOnInn, ADamagedFileBesideACompleteSetEndsTheJobWithItsCount)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    QList<PostedFile> files;
    int nfo = 0;
    ASSERT_NO_FATAL_FAILURE(postDataAndNotes(&files, &nfo));
    ASSERT_TRUE(writeNzb(nzbPath, files, losingArticles(nfo, {5})));

    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return jobEnded(); }));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("(Not enough blocks to repair archive)")).isEmpty());
    ASSERT_TRUE(finishedLogged());
    EXPECT_TRUE(log.linesContaining(QStringLiteral(" more repair blocks for ")).isEmpty());
    EXPECT_TRUE(log.linesWithMessage(QStringLiteral(" * Result\t\t: Repair complete.")).isEmpty());
    EXPECT_EQ(fileBytes(QDir(jobFolder()).filePath(QStringLiteral("data.bin"))), files[0].data);
    EXPECT_TRUE(fileBytes(QDir(jobFolder()).filePath(QStringLiteral("NOTES.NFO"))) ==
                withArticleMissing(files[nfo], 5, 100000));
    ASSERT_TRUE(waitForEndWarning());
    const QStringList warned = log.warningsAbout(QStringLiteral("Holiday Pictures"));
    ASSERT_EQ(warned.size(), 1) << warned.join(u'\n').toStdString();
    EXPECT_TRUE(warned.first().endsWith(QStringLiteral("Finished :: Holiday Pictures (1 article missing)")))
        << warned.first().toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
}

} // namespace

// The disk of the stores full: the start cannot read the stores kept with a
// log (the saved queue, the statistics) and the user is told so. Ctrl+Q
// while such a message is up (which keeps the main window's menus from the
// keys) is not lost: once every message is answered, the program quits.
TEST_F(ProgramRun, AQuitAskedWhileAFullStoreDiskIsToldEndsTheProgramOnceTheMessageIsAnswered)
{
    const QString dbFolder = home.appSupportPath() + QStringLiteral("/db");
    TmpfsMount stores(dbFolder, 1 << 20);
    if (!stores.isMounted()) GTEST_SKIP() << "cannot mount a file system here";
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    // A first run makes every store; then the disk fills up.
    QByteArray held;
    ASSERT_NO_FATAL_FAILURE(runOnceWithAJobThatCannotFinish(
        {PostedFile::make(QStringLiteral("photos.bin"), 250000, 40000, 47)}, &held));
    ASSERT_TRUE(fillDisk(dbFolder + QStringLiteral("/filler")));

    const MenuPipe pipe(home.path() + QStringLiteral("/actions"));
    ASSERT_TRUE(pipe.isMade());
    environment.insert(QStringLiteral("BINORAMA_TEST_ACTION_PIPE"), pipe.path());
    const QString told = QStringLiteral("Dialog shown: Saved data ");
    const auto shown = [&] { return log.linesContaining(told).size(); };
    const auto answered = [&] { return log.linesWithMessage(QStringLiteral("Button from the test action pipe: OK")).size(); };
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitWhileRunning([&] { return shown() >= 1; }));
    ASSERT_TRUE(pipe.pick({QStringLiteral("key:Ctrl+Q")}));
    ASSERT_TRUE(waitWhileRunning(
        [&] { return !log.linesContaining(QStringLiteral("Keys from the test action pipe: Ctrl+Q")).isEmpty(); }));
    EXPECT_TRUE(log.linesWithMessage(QStringLiteral("Closing connections.")).isEmpty())
        << "the quit waits for the message to be answered";
    // Every message up is answered, the one on top first; none is left for
    // the user to find after the quit.
    while (program->state() == QProcess::Running && answered() < shown()) {
        const qsizetype before = answered();
        ASSERT_TRUE(pipe.pick({QStringLiteral("press:OK")}));
        waitUntil([&] { return answered() > before || program->state() != QProcess::Running; }, 20000);
    }
    const bool ended = program->waitForFinished(60000);
    ASSERT_TRUE(ended) << "still running after the message was answered";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_EQ(log.linesWithMessage(QStringLiteral("Closing connections.")).size(), 1);
}

// A sample is left out of its job; the user fetches it all the same: in the
// window as the program opens it, a click on the job's row in the queue, one
// on the sample's row in the files pane, and Download in that pane's menu.
TEST_F(ProgramRunWithMenu, DownloadPickedOnASampleFilesRowFetchesTheFileTheJobLeftOut)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    const PostedFile sample = PostedFile::make(QStringLiteral("photos-sample.bin"), 80000, 40000, 63);
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 250000, 40000, 64);
    const auto sampleRequests = [&] {
        int n = 0;
        for (qsizetype i = 0; i < sample.mids.size(); ++i)
            n += server.bodyRequests(sample.bracketedMid(i));
        return n;
    };
    // The job is still in the queue when the user looks.
    QByteArray held;
    ASSERT_NO_FATAL_FAILURE(startWithAJobThatCannotFinish({sample, photos}, &held));
    ASSERT_EQ(sampleRequests(), 0) << "the job leaves the sample out";
    ASSERT_NO_FATAL_FAILURE(pickOnFile(QStringLiteral("Holiday Pictures"),
                                       QStringLiteral("photos-sample.bin"), "mnuItemDownload"));
    ASSERT_TRUE(waitWhileRunning([&] { return partFinished(sample.name); }));
    EXPECT_EQ(sampleRequests(), sample.mids.size());
    EXPECT_TRUE(fileBytes(QDir(jobFolder()).filePath(sample.name)) == sample.data);
    EXPECT_FALSE(finishedLogged());
    ASSERT_NO_FATAL_FAILURE(quit());
}

// A job whose PAR2 set proved its files whole, so that its recovery volumes
// were held back unfetched, finishes and is moved to the final folder. In
// its files pane the user picks "Select All PAR2 Files": the volumes cannot
// be fetched by a job that has gone through its last steps, and the user is
// told so plainly, once, and that adding the job again downloads it anew.
// The job stays as it ended (no status change, with the job states held to
// the table), nothing is fetched, no folder is made in the download folder,
// and the final folder is exact. A quit and a start: the job is gone, as
// finished jobs go, and the final folder is still exact.
TEST_F(ProgramRunOnInn, SelectAllPar2FilesOnAFinishedMovedJobIsRefusedPlainlyAndTheJobStaysFinished)
{
    if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
    QList<PostedFile> files;
    int nfo = 0;
    ASSERT_NO_FATAL_FAILURE(postDataAndNotes(&files, &nfo));
    UserDefaults::standard().setBool(true, QStringLiteral("moveAfterDownload"));
    UserDefaults::standard().synchronize();
    QStringList volumes;
    for (const PostedFile& f : files)
        if (f.name.contains(QStringLiteral(".vol"))) volumes << f.name;
    ASSERT_FALSE(volumes.isEmpty());
    ASSERT_TRUE(writeNzb(nzbPath, files));
    ASSERT_NO_FATAL_FAILURE(useMenu());
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitUntilFinished());
    const QString title = QStringLiteral("Holiday Pictures");
    const QString landed = QDir(finalFolder).filePath(title);
    const QMap<QString, QByteArray> moved = contentOf(landed);
    EXPECT_EQ(moved.value(files[0].name), files[0].data);
    EXPECT_EQ(moved.value(files[nfo].name), files[nfo].data);
    for (const QString& v : std::as_const(volumes))
        EXPECT_FALSE(moved.contains(v)) << v.toStdString() << " was held back";
    // The job's status lines: "Holiday Pictures 10 (Finished)".
    const auto statusLines = [&] {
        static const QRegularExpression status(QStringLiteral("\\| .*Holiday Pictures \\d+ \\("));
        return log.lines().filter(status);
    };
    const QStringList stepsBefore = statusLines();

    ASSERT_NO_FATAL_FAILURE(pickOnFile(title, files[nfo].name, "menuItemDownloadAllPar2Files"));
    const QString told =
        volumes.size() == 1
            ? QStringLiteral("Dialog shown: The file cannot be downloaded.")
            : QStringLiteral("Dialog shown: %1 files cannot be downloaded.").arg(volumes.size());
    ASSERT_TRUE(waitWhileRunning([&] { return !log.linesContaining(told).isEmpty(); }));
    EXPECT_EQ(log.linesContaining(QStringLiteral("Dialog shown: ")).size(), 1);
    EXPECT_FALSE(
        log.linesContaining(volumes.first() +
                            QStringLiteral(" cannot be downloaded: its job has gone through its last "
                                           "steps. Adding the job again downloads it anew."))
            .isEmpty());
    ASSERT_TRUE(menu->pick({QStringLiteral("press:OK")}));
    ASSERT_TRUE(waitWhileRunning([&] {
        return !log.linesContaining(QStringLiteral("Button from the test action pipe: OK")).isEmpty();
    }));
    // As it ended: no status of the job logged since, no volume queued.
    EXPECT_EQ(statusLines(), stepsBefore);
    for (const QString& v : std::as_const(volumes))
        for (const qint64 code : {FilePartStatus::Queued, FilePartStatus::Downloading})
            EXPECT_TRUE(log.linesContaining(v + QStringLiteral(" _%1_").arg(code)).isEmpty())
                << v.toStdString();
    const QStringList left = entriesBesideTheIndexStore(downloadFolder);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    EXPECT_TRUE(contentOf(landed) == moved);
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(storedJobs().isEmpty());

    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_TRUE(waitWhileRunning(
        [&] { return !log.linesContaining(QStringLiteral("Loading previous SaveState.")).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(statusLines().isEmpty()) << statusLines().join(u'\n').toStdString();
    EXPECT_TRUE(storedJobs().isEmpty());
    EXPECT_EQ(entries(finalFolder), QStringList({title}));
    EXPECT_TRUE(contentOf(landed) == moved);
    EXPECT_TRUE(entriesBesideTheIndexStore(downloadFolder).isEmpty());
}

// "Download and Open" on a file of a job that finished and was moved to the
// final folder: the file opens there, where it is now (the program's opener
// records the path), nothing is asked of the server, nothing refused.
TEST_F(ProgramRunWithMenu, DownloadAndOpenOnAFileOfAFinishedMovedJobOpensItInTheFinalFolder)
{
    ASSERT_NO_FATAL_FAILURE(storeServer(2));
    const PostedFile photos = PostedFile::make(QStringLiteral("photos.bin"), 250000, 40000, 65);
    const PostedFile notes = PostedFile::make(QStringLiteral("notes.nfo"), 60000, 40000, 66);
    serve(server, photos);
    serve(server, notes);
    ASSERT_TRUE(writeNzb(nzbPath, {photos, notes}));
    const QString record = home.path() + QStringLiteral("/opened.txt");
    environment.insert(QStringLiteral("BINORAMA_TEST_OPENED_FILES"), record);
    ASSERT_NO_FATAL_FAILURE(start({nzbPath}));
    ASSERT_TRUE(waitUntilFinished());
    expectFilesInFinalFolder({photos, notes});
    const qsizetype asked = bodyCommands();

    ASSERT_NO_FATAL_FAILURE(
        pickOnFile(QStringLiteral("Holiday Pictures"), notes.name, "mnuItemDownloadLaunch"));
    const QString where = QDir(finalFolder).filePath(QStringLiteral("Holiday Pictures/notes.nfo"));
    ASSERT_TRUE(waitWhileRunning([&] { return fileBytes(record).contains(where.toUtf8()); }));
    EXPECT_EQ(fileBytes(record), where.toUtf8() + '\n');
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Dialog shown: ")).isEmpty());
    EXPECT_EQ(bodyCommands(), asked);
    ASSERT_NO_FATAL_FAILURE(quit());
    expectFilesInFinalFolder({photos, notes});
}
