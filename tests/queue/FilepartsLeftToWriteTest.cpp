// The counts of a job's parts left to write and left to download, against
// a scan of the job's list after every step that can move them.

#include "queue/model/Queue.h"

#include "queue/model/StatusCodes.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The scans the counts stand in for, kept here as the measure of them.
qint64 scannedForDownload(const QueuePtr& root, bool ignoringSamples)
{
    qint64 left = 0;
    for (const QueuePtr& part : root->fileparts()) {
        if (part->isDownloaded() || part->ispar()) continue;
        if (part->isSampleFile() && ignoringSamples) continue;
        ++left;
    }
    return left;
}

qint64 scanned(const QueuePtr& root)
{
    qint64 left = 0;
    for (const QueuePtr& part : root->fileparts()) {
        if (part->checkbox() != 1) continue;
        const qint64 code = part->status();
        if (code == FilePartStatus::DownloadError) continue;
        const bool onItsWay = code == FilePartStatus::Downloaded || code == FilePartStatus::WaitingForDiskWrite ||
                              code == FilePartStatus::Writing;
        if (!part->isDownloaded() || onItsWay) ++left;
    }
    return left;
}

QueuePtr makePart(const QueuePtr& root, bool ticked = true)
{
    const QueuePtr part = Queue::create();
    part->setIsFilepart(true);
    part->setQueue(root);
    part->setCheckbox(ticked ? 1 : 0);
    return part;
}

struct Step
{
    const char* what;
    std::function<void()> act;
};

class FilepartsLeftToWrite : public ::testing::Test
{
protected:
    TempHome home;
    QueuePtr root = Queue::create();
    QueuePtr other = Queue::create();
    QList<QueuePtr> parts;

    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
            parts.append(makePart(root, i != 3));
        root->setFileparts(parts);
    }

    QueuePtr p(int i) const { return parts.at(i); }

    void run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            step.act();
            const std::optional<qint64> left = root->filepartsLeftToWrite();
            ASSERT_TRUE(left.has_value()) << step.what;
            ASSERT_EQ(*left, scanned(root)) << step.what;
            for (const bool ignoring : {false, true})
                ASSERT_EQ(root->filepartsLeftToDownload(ignoring), scannedForDownload(root, ignoring))
                    << step.what << (ignoring ? " (samples ignored)" : "");
        }
    }
};

} // namespace

TEST_F(FilepartsLeftToWrite, FollowsEveryTransitionOfAPartAndOfTheList)
{
    const auto status = [this](int i, qint64 code) { return [this, i, code] { p(i)->setStatus(code); }; };
    const QueuePtr restored = Queue::createWhithoutStartingObservers();
    run({
        {"three ticked parts, one not", [] {}},
        {"queued", status(0, FilePartStatus::Queued)},
        {"handed out", status(0, FilePartStatus::Downloading)},
        {"last article in", status(0, FilePartStatus::Downloaded)},
        {"waits for the writer", status(0, FilePartStatus::WaitingForDiskWrite)},
        {"being written", status(0, FilePartStatus::Writing)},
        {"file on disk, report still to come", [this] { p(0)->setIsDownloaded(true); }},
        {"written", status(0, FilePartStatus::WriteFinished)},
        {"finished", status(0, FilePartStatus::Finished)},
        {"missing on every server", status(1, FilePartStatus::DownloadError)},
        {"missing part requeued", status(1, FilePartStatus::Queued)},
        {"write failed", [this] {
             p(2)->setIsDownloaded(true);
             p(2)->setStatus(FilePartStatus::WriteFailed);
         }},
        {"resumed: written again", status(2, FilePartStatus::WaitingForDiskWrite)},
        {"the download's status moves on by itself",
         [this] { p(1)->replaceStatus(FilePartStatus::Queued, FilePartStatus::Downloading); }},
        {"a replace that does not match changes nothing",
         [this] { p(1)->replaceStatus(FilePartStatus::Queued, FilePartStatus::Finished); }},
        {"an unticked part changes, unseen", [this] {
             p(3)->setStatus(FilePartStatus::Downloaded);
             p(3)->setIsDownloaded(true);
         }},
        {"ticked while being written", [this] { p(3)->setCheckbox(1); }},
        {"an unwritten part unticked", [this] { p(1)->setCheckbox(0); }},
        {"a written part unticked and ticked again", [this] {
             p(0)->setCheckbox(0);
             p(0)->setCheckbox(1);
         }},
        {"a checkbox other than 0 and 1", [this] { p(2)->setCheckbox(2); }},
        {"a PAR2 file", [this] { p(1)->setIspar(true); }},
        {"a sample file", [this] { p(3)->setIsSampleFile(true); }},
        {"the sample file not downloaded after all", [this] { p(3)->setIsDownloaded(false); }},
        {"no longer taken for a PAR2 file", [this] { p(1)->setIspar(false); }},
        {"reset for a new download", [this] {
             p(0)->setIsDownloaded(false);
             p(0)->setStatus(JobStatus::Idle);
         }},
        {"a part appended", [this] { root->appendFilepart(makePart(root)); }},
        {"a part removed", [this] { root->removeFilepart(p(0)); }},
        {"a removed part changes, unseen", status(0, FilePartStatus::Finished)},
        {"a part not in the list is not removed", [this] { root->removeFilepart(makePart(root)); }},
        {"the list reordered", [this] {
             QList<QueuePtr> list = root->fileparts();
             std::reverse(list.begin(), list.end());
             root->setFileparts(list);
         }},
        {"a part restored finished from the store", [this, restored] {
             restored->setIsFilepart(true);
             restored->setStatus(FilePartStatus::Finished);
             restored->setIsDownloaded(true);
             restored->setCheckbox(1);
             root->appendFilepart(restored);
         }},
        {"the restored part's observers start", [restored] { restored->startAllObservers(); }},
        {"the list cut to two", [this] { root->setFileparts(root->fileparts().mid(0, 2)); }},
        {"a part dropped from the list changes, unseen",
         [restored] { restored->setStatus(FilePartStatus::Writing); }},
        {"the list emptied", [this] { root->setFileparts({}); }},
    });
}

// A part listed by two jobs is counted by the first only; the second has no
// count to trust until its list is set anew without it.
TEST_F(FilepartsLeftToWrite, APartInTwoListsLeavesTheSecondWithoutACount)
{
    other->appendFilepart(makePart(other));
    other->appendFilepart(p(0));
    EXPECT_FALSE(other->filepartsLeftToWrite().has_value());
    EXPECT_EQ(root->filepartsLeftToWrite(), scanned(root));
    p(0)->setStatus(FilePartStatus::DownloadError);
    EXPECT_EQ(root->filepartsLeftToWrite(), scanned(root));

    // Gone from the first job: still not counted by the second.
    root->removeFilepart(p(0));
    EXPECT_EQ(root->filepartsLeftToWrite(), scanned(root));
    EXPECT_FALSE(other->filepartsLeftToWrite().has_value());
    other->setFileparts(other->fileparts());
    EXPECT_EQ(other->filepartsLeftToWrite(), scanned(other));
    p(0)->setStatus(FilePartStatus::Queued);
    EXPECT_EQ(other->filepartsLeftToWrite(), scanned(other));

    // The same part twice in one list.
    root->appendFilepart(p(1));
    EXPECT_FALSE(root->filepartsLeftToWrite().has_value());
}

// The count belongs to the job's list: a job that goes leaves its parts free
// to be counted by the next.
TEST_F(FilepartsLeftToWrite, APartOfAJobThatIsGoneIsCountedByItsNextJob)
{
    const QueuePtr part = p(0);
    parts.clear();
    root.reset();
    other->setFileparts({part});
    EXPECT_EQ(other->filepartsLeftToWrite(), 1);
    part->setIsDownloaded(true);
    EXPECT_EQ(other->filepartsLeftToWrite(), 0);
}

// Connections and writers change the parts while the main thread sets the
// job's list: the count ends where the scan does.
TEST_F(FilepartsLeftToWrite, HoldsUnderConcurrentChangesOfPartsAndList)
{
    QList<QueuePtr> many;
    for (int i = 0; i < 400; ++i)
        many.append(makePart(root, i % 7 != 0));
    root->setFileparts(many);
    const qint64 codes[] = {FilePartStatus::Queued,  FilePartStatus::Downloading,   FilePartStatus::Downloaded,
                            FilePartStatus::Writing, FilePartStatus::DownloadError, FilePartStatus::Finished};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            unsigned n = unsigned(t);
            while (!stop.load()) {
                for (int i = t; i < many.size(); i += 4) {
                    n = n * 1103515245u + 12345u;
                    const QueuePtr& part = many.at(i);
                    part->setStatus(codes[(n >> 8) % 6]);
                    part->setIsDownloaded((n >> 12) & 1);
                    if (((n >> 16) & 15) == 0) part->setCheckbox(part->checkbox() == 1 ? 0 : 1);
                    if (((n >> 20) & 15) == 0) part->setIspar(!part->ispar());
                    if (((n >> 24) & 15) == 0) part->setIsSampleFile(!part->isSampleFile());
                }
            }
        });
    }
    for (int round = 0; round < 300; ++round) {
        QList<QueuePtr> list = many;
        if (round % 2) list = list.mid(round % 50);
        root->setFileparts(list);
        if (round % 3 == 0) root->removeFilepart(many.at(round));
    }
    stop.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(root->filepartsLeftToWrite(), scanned(root));
    EXPECT_EQ(root->filepartsLeftToDownload(false), scannedForDownload(root, false));
    EXPECT_EQ(root->filepartsLeftToDownload(true), scannedForDownload(root, true));
    root->setFileparts(many);
    EXPECT_EQ(root->filepartsLeftToWrite(), scanned(root));
    EXPECT_EQ(root->filepartsLeftToDownload(false), scannedForDownload(root, false));
}
