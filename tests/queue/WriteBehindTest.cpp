#include "queue/files/WriteBehind.h"

#include "support/ArticleFixtures.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

struct Range
{
    qint64 offset, length;
};

// The ranges a call was made for, and whether they cover [from, to).
struct Calls
{
    std::mutex lock;
    std::vector<Range> ranges;

    WriteBehind::RangeCall recorder()
    {
        return [this](int, qint64 offset, qint64 length) {
            const std::lock_guard<std::mutex> locker(lock);
            ranges.push_back({offset, length});
        };
    }
    bool cover(qint64 from, qint64 to)
    {
        const std::lock_guard<std::mutex> locker(lock);
        std::map<qint64, qint64> merged;
        for (const Range& r : ranges)
            merged[r.offset] = std::max(merged[r.offset], r.offset + r.length);
        qint64 at = from;
        for (const auto& [start, end] : merged) {
            if (start > at) break;
            at = std::max(at, end);
        }
        return at >= to;
    }
    size_t count()
    {
        const std::lock_guard<std::mutex> locker(lock);
        return ranges.size();
    }
};

} // namespace

// What is written, in any order, is handed to the disk's write-back step by
// step while the file is written, and the rest when it is finished: every
// byte is handed over, with no sync. A file whose first bytes pass the check
// also leaves the page cache behind its writes, while the time says so, and
// is to leave it whole once on the disk; one whose first bytes do not (an
// archive that its extraction reads again) is never dropped, nor is one
// while it is not the time. The check sees the file's first bytes, once.
TEST(WriteBehind, HandsWhatIsWrittenToTheDiskAndDropsItOnlyWhenTheFirstBytesAndTheTimeSaySo)
{
    constexpr qint64 kFile = qint64(64) << 20;
    constexpr qint64 kPiece = qint64(1) << 20;
    struct Case
    {
        const char* name;
        bool head;
        bool now;
    };
    for (const Case& c : {Case{"dropped", true, true}, Case{"an archive", false, true}, Case{"not now", true, false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const int fd = ::open(QFile::encodeName(dir.filePath(QStringLiteral("f.bin"))).constData(),
                              O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        Calls handed;
        Calls dropped;
        std::atomic<int> checks{0};
        std::atomic<int> asked{0};
        QByteArray head;
        const QByteArray piece = ArticleFixtures::randomBytes(kPiece, 13);
        bool wholeDropped = false;
        {
            WriteBehind behind(
                fd,
                [&](const char* bytes, qint64 size) {
                    ++checks;
                    head = QByteArray(bytes, qsizetype(std::min<qint64>(size, 4)));
                    return c.head;
                },
                [&] {
                    ++asked;
                    return c.now;
                },
                WriteBehind::Calls{handed.recorder(), dropped.recorder()});
            // Neighbours swapped, as several connections bring them; each
            // step's bytes once the step before was taken.
            for (qint64 i = 0; i < kFile / kPiece; i += 2) {
                for (const qint64 at : {(i + 1) * kPiece, i * kPiece}) {
                    ASSERT_EQ(::pwrite(fd, piece.constData(), size_t(kPiece), off_t(at)), kPiece);
                    behind.written(at, kPiece);
                }
                const size_t steps = size_t((i + 2) * kPiece / WriteBehind::kStep);
                ASSERT_TRUE(waitUntil([&] { return handed.count() == steps; }, 20000)) << handed.count();
            }
            wholeDropped = behind.finish();
        }
        ::close(fd);
        EXPECT_TRUE(handed.cover(0, kFile));
        EXPECT_EQ(handed.count(), size_t(kFile / WriteBehind::kStep));
        EXPECT_EQ(checks.load(), 1);
        EXPECT_TRUE(head == piece.first(4));
        // Asked at most once a step and at the end, never for an archive.
        if (!c.head) {
            EXPECT_EQ(asked.load(), 0);
        }
        EXPECT_LE(asked.load(), int(kFile / WriteBehind::kStep) + 1);
        EXPECT_EQ(wholeDropped, c.head && c.now);
        if (c.head && c.now) {
            // Behind the writes: what was handed over a step or more before.
            EXPECT_GT(dropped.count(), 0u);
            EXPECT_TRUE(dropped.cover(0, kFile - 2 * WriteBehind::kStep));
        } else {
            EXPECT_EQ(dropped.count(), 0u);
        }
    }
}
