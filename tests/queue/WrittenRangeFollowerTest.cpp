#include "queue/files/WrittenRangeFollower.h"

#include "support/ArticleFixtures.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <mutex>
#include <random>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A file of the test's own, open for reading and writing.
class FollowedFile
{
public:
    FollowedFile()
    {
        path_ = dir_.filePath(QStringLiteral("followed.bin"));
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ~FollowedFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    bool onTmpfs() const
    {
        struct statfs fs{};
        return ::fstatfs(fd_, &fs) == 0 && fs.f_type == TMPFS_MAGIC;
    }
    bool writeAt(qint64 offset, QByteArrayView bytes) const
    {
        return ::pwrite(fd_, bytes.data(), size_t(bytes.size()), off_t(offset)) == bytes.size();
    }
    QByteArray bytes() const
    {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The share of the file's pages in [0, end) that are in the page cache.
    double residentShare(qint64 end) const
    {
        void* map = ::mmap(nullptr, size_t(end), PROT_READ, MAP_SHARED, fd_, 0);
        if (map == MAP_FAILED) return -1;
        const long page = ::sysconf(_SC_PAGESIZE);
        std::vector<unsigned char> resident(size_t((end + page - 1) / page));
        const int rc = ::mincore(map, size_t(end), resident.data());
        ::munmap(map, size_t(end));
        if (rc != 0) return -1;
        qint64 in = 0;
        for (const unsigned char r : resident)
            in += r & 1;
        return double(in) / double(resident.size());
    }

private:
    QTemporaryDir dir_;
    QString path_;
    int fd_ = -1;
};

// What the reader was handed, checked to come in order.
struct ReadBack
{
    std::mutex lock;
    QByteArray bytes;
    bool inOrder = true;

    WrittenRangeFollower::Reader reader()
    {
        return [this](qint64 at, const char* data, qint64 size) {
            const std::lock_guard<std::mutex> locker(lock);
            if (at != bytes.size()) inOrder = false;
            bytes.append(data, qsizetype(size));
        };
    }
};

} // namespace

// Ranges written by several threads in any order are read back as one run
// from the start as soon as they join it, each byte once and in order; the
// end asked for is read across what was never written (zeros), and a range
// written again after it was read makes what was read stale.
TEST(WrittenRangeFollower, ReadsBackEveryByteInOrderWhateverTheOrderOfTheWrites)
{
    const QByteArray data = ArticleFixtures::randomBytes(3 << 20, 7);
    constexpr qint64 kRange = 100000;
    const qint64 ranges = (data.size() + kRange - 1) / kRange;
    struct Case
    {
        const char* name;
        qint64 holeAt;    // a range never written, or -1
        bool writeAgain;  // the first range written again once read
    };
    for (const Case& c : {Case{"every range", -1, false}, Case{"a hole", 5, false}, Case{"written again", -1, true}}) {
        SCOPED_TRACE(c.name);
        FollowedFile file;
        ReadBack read;
        WrittenRangeFollower follower(file.fd(), read.reader());
        // Four threads, each its ranges in a shuffled order.
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                std::vector<qint64> mine;
                for (qint64 r = t; r < ranges; r += 4)
                    if (r != c.holeAt) mine.push_back(r);
                std::shuffle(mine.begin(), mine.end(), std::mt19937(unsigned(t)));
                for (const qint64 r : mine) {
                    const qint64 at = r * kRange;
                    const qint64 size = std::min(kRange, qint64(data.size()) - at);
                    ASSERT_TRUE(file.writeAt(at, QByteArrayView(data).sliced(at, size)));
                    follower.written(at, size);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // Without a hole the whole file is read without being asked to.
        if (c.holeAt < 0) {
            EXPECT_TRUE(waitUntil([&] { return follower.readEnd() == data.size(); }, 20000));
        }
        if (c.writeAgain) {
            ASSERT_TRUE(file.writeAt(10, QByteArrayView(data).sliced(10, 20)));
            follower.written(10, 20);
        }
        // A hole at the end of the file reads as zeros too.
        if (c.holeAt >= 0) {
            ASSERT_EQ(::ftruncate(file.fd(), off_t(data.size())), 0);
        }
        ASSERT_TRUE(follower.finishAt(data.size()));

        const std::lock_guard<std::mutex> locker(read.lock);
        EXPECT_TRUE(read.inOrder);
        EXPECT_TRUE(read.bytes == file.bytes());
        EXPECT_EQ(read.bytes.size(), data.size());
        EXPECT_EQ(follower.rewritten(), c.writeAgain);
        EXPECT_EQ(follower.error(), 0);
    }
}

// Two articles of one file whose ranges overlap with different bytes (a
// broken or hostile post): the second is written into the range the
// follower is reading at that moment. What the follower had is not the
// file's any more, and it says so, whether the write is announced while
// the range is being handed over or just after.
TEST(WrittenRangeFollower, ASecondWriteIntoTheRangeBeingReadMakesWhatWasReadStale)
{
    const QByteArray first = ArticleFixtures::randomBytes(200000, 11);
    const QByteArray second = ArticleFixtures::randomBytes(100000, 12);
    for (const bool announcedWhileHanded : {true, false}) {
        SCOPED_TRACE(announcedWhileHanded ? "announced while the range is handed over" : "announced after");
        FollowedFile file;
        std::mutex lock;
        std::condition_variable changed;
        bool inReader = false;
        bool release = false;
        QByteArray had;
        WrittenRangeFollower follower(file.fd(), [&](qint64 at, const char* data, qint64 size) {
            std::unique_lock<std::mutex> locker(lock);
            if (at == 0) {
                inReader = true;
                changed.notify_all();
                changed.wait(locker, [&] { return release; });
            }
            had.append(data, qsizetype(size));
        });
        // Whatever stops the test, the follower's thread is let go before
        // the follower waits for it.
        const std::shared_ptr<void> letGo(nullptr, [&](void*) {
            {
                const std::lock_guard<std::mutex> locker(lock);
                release = true;
            }
            changed.notify_all();
        });
        ASSERT_TRUE(file.writeAt(0, first));
        follower.written(0, first.size());
        {
            // The follower holds the first article's bytes, read before
            // the second article reaches the file.
            std::unique_lock<std::mutex> locker(lock);
            ASSERT_TRUE(changed.wait_for(locker, std::chrono::seconds(20), [&] { return inReader; }));
        }
        // The second article, over the middle of the first.
        ASSERT_TRUE(file.writeAt(50000, second));
        if (announcedWhileHanded) follower.written(50000, second.size());
        {
            const std::lock_guard<std::mutex> locker(lock);
            release = true;
        }
        changed.notify_all();
        if (!announcedWhileHanded) {
            EXPECT_TRUE(waitUntil([&] { return follower.readEnd() > 0; }, 20000));
            follower.written(50000, second.size());
        }
        ASSERT_TRUE(follower.finishAt(first.size()));
        const std::lock_guard<std::mutex> locker(lock);
        // What it had is the first article's alone, no longer the file's.
        ASSERT_TRUE(file.bytes() != had);
        EXPECT_TRUE(follower.rewritten());
    }
}

// Asked to read further than the file goes, the follower fails instead of
// making bytes up.
TEST(WrittenRangeFollower, AFileShorterThanAskedIsAFailedRead)
{
    FollowedFile file;
    ReadBack read;
    WrittenRangeFollower follower(file.fd(), read.reader());
    const QByteArray data = ArticleFixtures::randomBytes(5000, 3);
    ASSERT_TRUE(file.writeAt(0, data));
    follower.written(0, data.size());
    EXPECT_FALSE(follower.finishAt(data.size() + 100));
    EXPECT_NE(follower.error(), 0);
    const std::lock_guard<std::mutex> locker(read.lock);
    EXPECT_TRUE(read.bytes == data);
}

// A file whose first bytes pass the check leaves the page cache behind the
// reader once the disk has it, and reads back whole from the disk; one
// whose first bytes do not (an archive that its extraction reads again)
// stays, and so does one while it is not the time to drop. The check sees
// the file's first bytes, once.
TEST(WrittenRangeFollower, WhatWasReadLeavesThePageCacheOnlyWhenTheFirstBytesAndTheTimeSaySo)
{
    constexpr qint64 kFile = qint64(64) << 20;
    constexpr qint64 kPiece = qint64(1) << 20;
    // The first half of the file, well behind the last write-back started.
    constexpr qint64 kBehind = kFile / 2;
    struct Case
    {
        const char* name;
        bool head;
        bool now;
    };
    for (const Case& c : {Case{"dropped", true, true}, Case{"an archive", false, true}, Case{"not now", true, false}}) {
        SCOPED_TRACE(c.name);
        const bool drop = c.head && c.now;
        FollowedFile file;
        if (file.onTmpfs()) GTEST_SKIP() << "a file in memory has no page cache to leave";
        std::atomic<int> checks{0};
        std::atomic<int> asked{0};
        QByteArray head;
        WrittenRangeFollower follower(
            file.fd(), [](qint64, const char*, qint64) {},
            [&](const char* bytes, qint64 size) {
                ++checks;
                head = QByteArray(bytes, qsizetype(std::min<qint64>(size, 4)));
                return c.head;
            },
            [&] {
                ++asked;
                return c.now;
            });
        const QByteArray piece = ArticleFixtures::randomBytes(kPiece, 11);
        for (qint64 at = 0; at < kFile; at += kPiece) {
            ASSERT_TRUE(file.writeAt(at, piece));
            follower.written(at, kPiece);
        }
        ASSERT_TRUE(follower.finishAt(kFile));
        EXPECT_EQ(checks.load(), 1);
        // Asked at most once a step of the write-back, never for an archive.
        if (!c.head) {
            EXPECT_EQ(asked.load(), 0);
        }
        EXPECT_LE(asked.load(), 9);
        EXPECT_TRUE(head == piece.first(4));
        if (drop) {
            // Once the disk has taken the pages.
            EXPECT_TRUE(waitUntil([&] { return file.residentShare(kBehind) < 0.1; }, 60000))
                << file.residentShare(kBehind);
        } else {
            EXPECT_GT(file.residentShare(kBehind), 0.9);
        }
        const QByteArray bytes = file.bytes();
        ASSERT_EQ(bytes.size(), kFile);
        for (qint64 at = 0; at < kFile; at += kPiece)
            ASSERT_TRUE(bytes.sliced(at, kPiece) == piece) << at;
    }
}
