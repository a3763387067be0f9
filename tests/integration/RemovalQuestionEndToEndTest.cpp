// The question about removing unfinished jobs stays open while the queue
// runs on behind it, as a modal window does: jobs finish, are released or
// moved to their final folder before the user answers. The answer is for
// the jobs as they are when it is given; a finished download is never
// deleted by it.

#include "EngineEndToEnd.h"

#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"

#include "support/EventLoop.h"
#include "support/NntpRule.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr long kYesAndRemove = 1002;

class RemovalQuestionEndToEnd : public EngineEndToEnd
{
protected:
    ScriptedNntpServer* server = nullptr;

    void SetUp() override
    {
        EngineEndToEnd::SetUp();
        // As the program starts: finished jobs stay in the download folder.
        UserDefaults::standard().setBool(false, QStringLiteral("moveAfterDownload"));
        server = &addServer(QStringLiteral("Main"), 2);
    }

    // A job of `files`, imported from an NZB named `title`, downloading:
    // the second article of its last file waits behind `gate` (for good
    // without one); the files before it are written in the job's folder.
    QueuePtr downloading(const QString& title, const QList<PostedFile>& files,
                         const std::shared_ptr<NntpGate>& gate)
    {
        for (const PostedFile& f : files)
            serve(*server, f);
        const QByteArray held = files.constLast().bracketedMid(1);
        if (gate)
            server->addRule(NntpRule::on("BODY").withArgument(held).heldBy(gate));
        else
            server->addRule(NntpRule::on("BODY").withArgument(held).goSilent());
        const QueuePtr job = import(writeNzb(files, title));
        EXPECT_TRUE(job);
        if (!job) return nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                if (server->bodyRequests(held) < 1) return false;
                for (qsizetype i = 0; i + 1 < files.size(); ++i) {
                    if (fileBytes(QDir(job->downloadUrl()).filePath(files[i].name)) != files[i].data)
                        return false;
                }
                return true;
            },
            30000));
        EXPECT_FALSE(codesOf(job).contains(JobStatus::Finished));
        return job;
    }

    bool inQueue(const QueuePtr& job) const { return engine->queueController()->queueArray().contains(job); }

    // While the question is open: `gate` opens and the job it held reaches
    // `code` (and, when `released`, leaves the queue).
    void whileAskedFinish(const std::shared_ptr<NntpGate>& gate, const QueuePtr& job, qint64 code,
                          bool released = false)
    {
        dialogs.setWhileOpen([=, this](const DialogRequest&) {
            gate->open();
            EXPECT_TRUE(waitForCode(job, code, 60000)) << ::testing::PrintToString(codesOf(job));
            if (released) {
                EXPECT_TRUE(waitUntil([&] { return !inQueue(job); }, 20000));
            }
        });
    }

    static void expectFiles(const QString& folder, const QList<PostedFile>& files)
    {
        ASSERT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        for (const PostedFile& f : files) {
            const QByteArray bytes = fileBytes(QDir(folder).filePath(f.name));
            EXPECT_EQ(bytes.size(), f.data.size()) << f.name.toStdString();
            EXPECT_TRUE(bytes == f.data) << f.name.toStdString();
        }
    }
};

// Two files: the finished job stays in the queue at "Finished" when the
// user answers.
TEST_F(RemovalQuestionEndToEnd, AJobThatFinishedWhileAskedKeepsItsFilesWhateverTheAnswer)
{
    const QList<PostedFile> files = {PostedFile::make(QStringLiteral("photos.bin"), 200000, 40000, 301),
                                     PostedFile::make(QStringLiteral("notes.dat"), 90000, 40000, 302)};
    const auto gate = std::make_shared<NntpGate>();
    const QueuePtr job = downloading(QStringLiteral("Holiday Pictures"), files, gate);
    ASSERT_TRUE(job);
    whileAskedFinish(gate, job, JobStatus::Finished);
    dialogs.script({kYesAndRemove});

    engine->queueController()->prepareRemovingObjectsInArray({job});

    EXPECT_EQ(dialogs.askedTitles(),
              QStringList({QStringLiteral("The selected file is not completed yet.")}));
    const QString folder = job->downloadUrl();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(downloadFolder).absoluteFilePath());
    expectFiles(folder, files);
    // Finished jobs leave the queue when removed, their files kept.
    EXPECT_TRUE(waitUntil([&] { return !inQueue(job); }, 10000));
    expectFiles(folder, files);
}

// Of two jobs asked about together, the one that finished meanwhile keeps
// its folder; the one still downloading loses its own.
TEST_F(RemovalQuestionEndToEnd, OfTwoJobsOnlyTheOneStillUnfinishedLosesItsFolder)
{
    const QList<PostedFile> finishing = {PostedFile::make(QStringLiteral("a1.bin"), 160000, 40000, 311),
                                         PostedFile::make(QStringLiteral("a2.bin"), 80000, 40000, 312)};
    const QList<PostedFile> stuck = {PostedFile::make(QStringLiteral("b1.bin"), 80000, 40000, 313),
                                     PostedFile::make(QStringLiteral("b2.bin"), 160000, 40000, 314)};
    const auto gate = std::make_shared<NntpGate>();
    const QueuePtr done = downloading(QStringLiteral("Done Soon"), finishing, gate);
    const QueuePtr running = downloading(QStringLiteral("Never Done"), stuck, nullptr);
    ASSERT_TRUE(done && running);
    const QString runningFolder = running->downloadUrl();
    ASSERT_TRUE(QFileInfo(runningFolder).isDir());
    whileAskedFinish(gate, done, JobStatus::Finished);
    dialogs.script({kYesAndRemove});

    engine->queueController()->prepareRemovingObjectsInArray({done, running});

    EXPECT_EQ(dialogs.askedTitles(),
              QStringList({QStringLiteral("Not all (2) of the selected files are completed yet.")}));
    EXPECT_FALSE(QFileInfo::exists(runningFolder));
    expectFiles(done->downloadUrl(), finishing);
    EXPECT_TRUE(waitUntil([&] { return engine->queueController()->queueArray().isEmpty(); }, 10000));
    expectFiles(done->downloadUrl(), finishing);
}

// One file without recovery files is released from the queue as soon as it
// is written, its file where it was written.
TEST_F(RemovalQuestionEndToEnd, AJobReleasedWhileAskedKeepsItsFolder)
{
    const QList<PostedFile> files = {PostedFile::make(QStringLiteral("single.bin"), 200000, 40000, 321)};
    const auto gate = std::make_shared<NntpGate>();
    const QueuePtr job = downloading(QStringLiteral("Single File"), files, gate);
    ASSERT_TRUE(job);
    whileAskedFinish(gate, job, JobStatus::Finished, true);
    dialogs.script({kYesAndRemove});

    engine->queueController()->prepareRemovingObjectsInArray({job});

    EXPECT_EQ(dialogs.asked().size(), 1);
    const QString folder = job->downloadUrl();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(downloadFolder).absoluteFilePath());
    expectFiles(folder, files);
}

} // namespace
