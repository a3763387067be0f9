// One post (a film and its PAR2 set) downloaded by two jobs from a real news
// server, as a returning user does: from its intact NZB and from a copy of
// the NZB in which some articles carry message-ids the server never had
// (it answers 430 for them), in one run of the engine or in two. Every job
// ends with the exact film in its own folder, the damaged ones repaired, and
// the folder of the earlier job stays as that job left it. The same holds
// when the second job is an NZB of the post's PAR2 files alone, fetched to
// repair a damaged earlier download.

#include "InnEndToEnd.h"

#include "core/Logger.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/files/FODController.h"
#include "queue/model/StatusCodes.h"

#include "support/EventLoop.h"
#include "support/Par2SetMaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <ostream>

namespace {

constexpr qint64 kFilmBytes = 3000000;
// One slice per article: each lost article costs one block, and the set's
// four recovery blocks mend up to four.
constexpr qint64 kSliceBytes = 100000;
constexpr qsizetype kArticleBytes = 100000;

struct TwoJobs
{
    const char* name;
    QList<int> firstLoses;  // articles of the film the first job's NZB lacks
    QList<int> secondLoses; // and the second's
    bool restartBetween;    // the engine quits and starts again between them
    bool sameNzbName;       // both NZB files have one name (one job title)
};

void PrintTo(const TwoJobs& c, std::ostream* os)
{
    *os << c.name;
}

class InnSameSetBase : public InnEndToEnd
{
protected:
    QList<PostedFile> posted; // the film first, then its PAR2 files
    QString staging;

    void SetUp() override
    {
        InnEndToEnd::SetUp();
        if (HasFatalFailure()) return;
        if (!Par2SetMaker::isAvailable()) GTEST_SKIP() << "par2 is not installed";
        // Finished jobs stay in the download folder, where the next job
        // finds their files.
        UserDefaults::standard().setBool(false, QStringLiteral("moveAfterDownload"));
        staging = home.makeFolder(QStringLiteral("staging"));
        QString output;
        posted = makeFileWithPar2Set(staging, QStringLiteral("Holiday.mkv"), kFilmBytes, 3901, kSliceBytes, 4,
                                     kArticleBytes, &output);
        ASSERT_GE(posted.size(), 3) << output.toStdString();
        for (const PostedFile& f : posted) {
            QString error;
            ASSERT_TRUE(postTo(inn.port(), InnServer::group(), f, &error)) << error.toStdString();
        }
        addInnServer(QStringLiteral("INN"), 4);
    }

    // An NZB of the post whose articles `lost` of the film are not on the
    // server.
    QString nzbLosing(const QString& name, const QList<int>& lost)
    {
        return writeNzb(posted, name, losingArticles(0, lost));
    }

    // Imports the NZB and waits until its job has ended.
    QueuePtr download(const QString& nzb)
    {
        const QueuePtr job = import(nzb);
        EXPECT_TRUE(job) << nzb.toStdString();
        if (!job) return nullptr;
        const QList<qint64> ends = {JobStatus::Finished, JobStatus::NotEnoughRepairBlocks,
                                    JobStatus::RepairNotPossible, JobStatus::NothingDownloaded,
                                    JobStatus::PausedPossiblyIncomplete};
        const bool ended = waitUntil(
            [&] {
                const QList<qint64> codes = codesOf(job);
                return std::any_of(ends.begin(), ends.end(), [&](qint64 end) { return codes.contains(end); });
            },
            60000);
        EXPECT_TRUE(ended) << "status " << job->status() << " " << job->commentTextField().toStdString();
        return job;
    }

    // A quit and a new start: the index of the files on disk is written to
    // the download folder and read back by the next run.
    void restartEngine()
    {
        ASSERT_TRUE(engine->fodController()->saveAllEntries());
        engine.reset();
        scheduler = nullptr;
        spinEventLoop(20);
        startEngine();
        addInnServer(QStringLiteral("INN"), 4);
    }

    // Every file below `folder` with its bytes.
    static QMap<QString, QByteArray> contentOf(const QString& folder)
    {
        QMap<QString, QByteArray> content;
        for (const QString& name : filesBelow(folder))
            content.insert(name, fileBytes(QDir(folder).filePath(name)));
        return content;
    }

    // A file as its disk knows it, and how many names it has.
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        nlink_t links = 0;
        bool operator==(const Identity& o) const { return device == o.device && inode == o.inode; }
    };

    static Identity identityOf(const QString& path)
    {
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
        return {st.st_dev, st.st_ino, st.st_nlink};
    }

    // What a tag editor does: a few bytes written in place.
    static void writeInto(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
        ASSERT_TRUE(f.seek(1000));
        ASSERT_EQ(f.write("TAGGED"), 6);
    }

    // No file below `a` is a second name of a file below `b`, and every file
    // below either has one name.
    static void expectNoSharedFile(const QString& a, const QString& b)
    {
        for (const QString& x : filesBelow(a)) {
            const Identity ix = identityOf(QDir(a).filePath(x));
            EXPECT_EQ(ix.links, 1u) << x.toStdString();
            for (const QString& y : filesBelow(b)) {
                const Identity iy = identityOf(QDir(b).filePath(y));
                EXPECT_EQ(iy.links, 1u) << y.toStdString();
                EXPECT_FALSE(ix == iy) << x.toStdString() << " is " << y.toStdString();
            }
        }
    }

    void expectFinishedWithTheFilm(const QueuePtr& job, bool damaged)
    {
        const QList<qint64> codes = codesOf(job);
        EXPECT_EQ(job->status(), JobStatus::Finished)
            << job->title().toStdString() << ": " << job->commentTextField().toStdString();
        // A damaged copy is never called finished unproven: it is repaired.
        if (damaged) {
            EXPECT_TRUE(containsInOrder(codes, {JobStatus::AllFilesWritten, JobStatus::Repairing,
                                                JobStatus::RepairFinished, JobStatus::Finished}))
                << job->title().toStdString() << ": " << ::testing::PrintToString(codes);
        }
        EXPECT_TRUE(sameFile(QDir(staging).filePath(QStringLiteral("Holiday.mkv")), job->downloadUrl(),
                             QStringLiteral("Holiday.mkv")))
            << job->downloadUrl().toStdString();
    }
};

class InnSameSet : public InnSameSetBase, public ::testing::WithParamInterface<TwoJobs>
{
};

TEST_P(InnSameSet, EachJobEndsWithTheExactFilmInItsOwnFolderAndTheEarlierFolderIsLeftAsItWas)
{
    const TwoJobs& c = GetParam();
    const QString firstName = QStringLiteral("Holiday");
    const QString secondName = c.sameNzbName ? firstName : QStringLiteral("Holiday again");
    const QString firstNzb = nzbLosing(firstName, c.firstLoses);
    const QueuePtr first = download(firstNzb);
    ASSERT_TRUE(first);
    expectFinishedWithTheFilm(first, !c.firstLoses.isEmpty());
    const QString firstFolder = first->downloadUrl();
    const QMap<QString, QByteArray> left = contentOf(firstFolder);
    ASSERT_TRUE(left.contains(QStringLiteral("Holiday.mkv")));

    if (c.restartBetween) {
        ASSERT_NO_FATAL_FAILURE(restartEngine());
    }
    // An NZB of the same name is written where the first one was.
    const QueuePtr second = download(nzbLosing(secondName, c.secondLoses));
    ASSERT_TRUE(second);
    expectFinishedWithTheFilm(second, !c.secondLoses.isEmpty());

    EXPECT_NE(QDir::cleanPath(second->downloadUrl()), QDir::cleanPath(firstFolder));
    EXPECT_TRUE(QFileInfo(firstFolder).isDir()) << firstFolder.toStdString();
    const QMap<QString, QByteArray> now = contentOf(firstFolder);
    EXPECT_EQ(now.keys(), left.keys());
    EXPECT_TRUE(now == left) << "the first job's folder changed";
    if (!c.restartBetween) {
        // The first job was told nothing new either.
        EXPECT_EQ(codesOf(first).last(), JobStatus::Finished);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, InnSameSet,
    ::testing::Values(TwoJobs{"IntactThenDamagedInOneRun", {}, {7, 22}, false, false},
                      TwoJobs{"IntactThenDamagedInTwoRuns", {}, {7, 22}, true, false},
                      TwoJobs{"IntactThenDamagedInTwoRunsFromNzbFilesOfOneName", {}, {7, 22}, true, true},
                      TwoJobs{"DamagedThenIntactInOneRun", {3, 18}, {}, false, false},
                      TwoJobs{"RepairedThenDamagedInOneRun", {3, 18}, {7, 22, 26}, false, false}),
    [](const ::testing::TestParamInfo<TwoJobs>& info) { return std::string(info.param.name); });

struct DamagedThenPar2Only
{
    const char* name;
    int par2FilesOfFirst; // the first job's PAR2 files: none, the index, or the index and volumes
    QList<int> firstLoses;
    bool restartBetween;
};

void PrintTo(const DamagedThenPar2Only& c, std::ostream* os)
{
    *os << c.name;
}

class InnPar2Only : public InnSameSetBase, public ::testing::WithParamInterface<DamagedThenPar2Only>
{
};

// A download with articles lost and too few recovery blocks of its own (or
// none) ends damaged. A second job of the post's PAR2 files alone repairs the
// film into its own folder; the first folder keeps its names and bytes.
TEST_P(InnPar2Only, AJobOfThePar2FilesAloneRepairsTheEarlierDownloadInItsOwnFolder)
{
    const DamagedThenPar2Only& c = GetParam();
    const QList<PostedFile> first = posted.mid(0, 1 + c.par2FilesOfFirst);
    const QList<PostedFile> par2Files = posted.mid(1);
    const QueuePtr damaged =
        download(writeNzb(first, QStringLiteral("Holiday"), losingArticles(0, c.firstLoses)));
    ASSERT_TRUE(damaged);
    ASSERT_NE(damaged->status(), JobStatus::Finished) << "the first download was not damaged";
    const QString firstFolder = damaged->downloadUrl();
    const QMap<QString, QByteArray> left = contentOf(firstFolder);
    ASSERT_FALSE(left.isEmpty());
    const QByteArray film = fileBytes(QDir(staging).filePath(QStringLiteral("Holiday.mkv")));
    for (const QByteArray& bytes : left)
        ASSERT_NE(bytes, film) << "the first download holds the film whole";

    const qsizetype firstCodes = codesOf(damaged).size();

    if (c.restartBetween) {
        ASSERT_NO_FATAL_FAILURE(restartEngine());
    }
    const QueuePtr repairing = download(writeNzb(par2Files, QStringLiteral("Holiday repair")));
    ASSERT_TRUE(repairing);
    const QList<qint64> codes = codesOf(repairing);
    EXPECT_EQ(repairing->status(), JobStatus::Finished) << repairing->commentTextField().toStdString();
    EXPECT_TRUE(containsInOrder(codes, {JobStatus::AllFilesWritten, JobStatus::Repairing,
                                        JobStatus::RepairFinished, JobStatus::Finished}))
        << ::testing::PrintToString(codes);
    const QString secondFolder = repairing->downloadUrl();
    EXPECT_NE(QDir::cleanPath(secondFolder), QDir::cleanPath(firstFolder));
    EXPECT_TRUE(fileBytes(QDir(secondFolder).filePath(QStringLiteral("Holiday.mkv"))) == film)
        << secondFolder.toStdString();

    const QMap<QString, QByteArray> now = contentOf(firstFolder);
    EXPECT_EQ(now.keys(), left.keys());
    EXPECT_TRUE(now == left) << "the first job's folder changed";
    // par2 replaced the name it was given for the earlier file.
    expectNoSharedFile(secondFolder, firstFolder);
    // The first job was told nothing new either.
    if (!c.restartBetween) {
        EXPECT_EQ(codesOf(damaged).size(), firstCodes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DamagedThen, InnPar2Only,
    ::testing::Values(DamagedThenPar2Only{"WithoutPar2FilesInOneRun", 0, {7, 22}, false},
                      DamagedThenPar2Only{"WithItsIndexAloneInTwoRuns", 1, {7, 22}, true},
                      DamagedThenPar2Only{"WithTooFewRecoveryBlocksInOneRun", 2, {4, 15, 26}, false}),
    [](const ::testing::TestParamInfo<DamagedThenPar2Only>& info) { return std::string(info.param.name); });

// The file an earlier download left and the one a later job of the post's
// PAR2 files alone ends with are two files, never two names of one file: a
// player or a tag editor that writes into one leaves the other as it was.
using InnPar2OnlyOwnFiles = InnSameSetBase;

TEST_F(InnPar2OnlyOwnFiles, AfterAnIntactDownloadTheJobEndsWithAFileOfItsOwn)
{
    const QueuePtr first = download(writeNzb(posted, QStringLiteral("Holiday")));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status(), JobStatus::Finished);
    const QByteArray film = fileBytes(QDir(staging).filePath(QStringLiteral("Holiday.mkv")));
    const QString earlier = QDir(first->downloadUrl()).filePath(QStringLiteral("Holiday.mkv"));
    ASSERT_TRUE(fileBytes(earlier) == film);

    const QueuePtr second = download(writeNzb(posted.mid(1), QStringLiteral("Holiday repair")));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status(), JobStatus::Finished) << second->commentTextField().toStdString();
    const QString own = QDir(second->downloadUrl()).filePath(QStringLiteral("Holiday.mkv"));
    ASSERT_TRUE(fileBytes(own) == film) << own.toStdString();
    expectNoSharedFile(second->downloadUrl(), first->downloadUrl());

    ASSERT_NO_FATAL_FAILURE(writeInto(own));
    EXPECT_TRUE(fileBytes(earlier) == film);
    const QByteArray tagged = fileBytes(own);
    ASSERT_NO_FATAL_FAILURE(writeInto(earlier));
    EXPECT_TRUE(fileBytes(own) == tagged);
}

// The earlier download lost more than the recovery blocks of a later job of
// the index and one volume mend: that job stops at "Not enough blocks", and
// the name it gave the earlier file for par2 to repair is removed from its
// folder; the earlier file stays as it was.
TEST_F(InnPar2OnlyOwnFiles, AfterARepairThatFailsTheJobHoldsNoNameOfTheEarlierFile)
{
    const QueuePtr first =
        download(writeNzb(posted.mid(0, 1), QStringLiteral("Holiday"), losingArticles(0, {4, 15, 26})));
    ASSERT_TRUE(first);
    ASSERT_NE(first->status(), JobStatus::Finished);
    const QString firstFolder = first->downloadUrl();
    const QMap<QString, QByteArray> left = contentOf(firstFolder);
    ASSERT_EQ(left.size(), 1) << left.keys().join(u' ').toStdString();

    const QueuePtr second = download(writeNzb(posted.mid(1, 2), QStringLiteral("Holiday repair")));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status(), JobStatus::NotEnoughRepairBlocks) << second->commentTextField().toStdString();
    // It did count the earlier file's intact slices.
    Logger::shared()->flush();
    EXPECT_TRUE(fileBytes(home.logFilePath()).contains("Using the damaged copy of an earlier download"));
    const QString secondFolder = second->downloadUrl();
    expectNoSharedFile(secondFolder, firstFolder);
    // The name given for par2 to repair is gone; the job's folder holds what
    // it downloaded.
    EXPECT_FALSE(QFileInfo::exists(QDir(secondFolder).filePath(QStringLiteral("Holiday.mkv"))));
    EXPECT_FALSE(contentOf(secondFolder).isEmpty());
    const QMap<QString, QByteArray> kept = contentOf(secondFolder);

    for (const QString& name : left.keys())
        ASSERT_NO_FATAL_FAILURE(writeInto(QDir(firstFolder).filePath(name)));
    EXPECT_TRUE(contentOf(secondFolder) == kept);
}

} // namespace
