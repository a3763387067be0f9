#include "queue/files/WrittenRangeChecksums.h"

#include "codec/Crc32.h"

#include "support/ArticleFixtures.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::uint32_t crcOf(QByteArrayView bytes)
{
    return Crc32::update(Crc32::initial(), bytes.data(), bytes.size());
}

struct Write
{
    qint64 offset;
    qint64 size;
};

} // namespace

// Writes in any order, with or without the writer's own checksum, with
// never-written stretches between them, give the whole file's CRC-32 and
// its slices' without a read; a slice size told only at the end reads back
// just the writes that straddle a boundary. A stretch written twice with
// other bytes makes them give nothing; an article written twice (the same
// bytes at the same place) changes nothing.
TEST(WrittenRangeChecksums, GiveTheFileAndItsSlicesFromTheWritesInAnyOrder)
{
    const QByteArray data = ArticleFixtures::randomBytes(100000, 61);
    constexpr qint64 kSlice = 16384;
    struct Case
    {
        const char* name;
        QList<Write> writes;
        bool sure;
    };
    const QList<Case> cases = {
        {"in order", {{0, 40000}, {40000, 40000}, {80000, 20000}}, true},
        {"backwards", {{80000, 20000}, {40000, 40000}, {0, 40000}}, true},
        {"gaps of zeros", {{50000, 30000}, {0, 10000}}, true},
        {"the start never written", {{30000, 70000}}, true},
        {"a stretch written again", {{0, 60000}, {100, 200}, {60000, 40000}}, false},
    };
    for (const Case& c : cases) {
        for (const qint64 cutAt : {qint64(0), kSlice}) {
            SCOPED_TRACE(testing::Message() << c.name << ", cut at " << cutAt);
            WrittenRangeChecksums checksums(cutAt);
            QByteArray file;
            int n = 0;
            for (const Write& w : c.writes) {
                const QByteArrayView bytes = QByteArrayView(data).sliced(w.offset, w.size);
                // Every other write with the checksum the decoder computed.
                checksums.written(w.offset, bytes, ++n % 2 ? std::optional<std::uint32_t>(crcOf(bytes)) : std::nullopt);
                if (file.size() < w.offset + w.size) file.resize(w.offset + w.size, '\0');
                file.replace(w.offset, w.size, data.sliced(w.offset, w.size));
            }
            const qint64 size = file.size();
            qint64 readBack = 0;
            const auto read = [&](qint64 offset, qint64 length) -> std::optional<std::uint32_t> {
                readBack += length;
                return crcOf(QByteArrayView(file).sliced(offset, length));
            };
            EXPECT_EQ(checksums.rewritten(), !c.sure);
            const QList<quint32> slices = checksums.sliceChecksums(kSlice, size, read);
            if (!c.sure) {
                EXPECT_FALSE(checksums.crcOfFirst(size));
                EXPECT_TRUE(slices.isEmpty());
                continue;
            }
            EXPECT_EQ(checksums.crcOfFirst(size), crcOf(file));
            // The zeros after the last write count too.
            QByteArray longer = file + QByteArray(5000, '\0');
            EXPECT_EQ(checksums.crcOfFirst(longer.size()), crcOf(longer));
            ASSERT_EQ(slices.size(), size / kSlice);
            for (qsizetype i = 0; i < slices.size(); ++i)
                EXPECT_EQ(slices[i], crcOf(QByteArrayView(file).sliced(i * kSlice, kSlice))) << i;
            if (cutAt == kSlice) {
                EXPECT_EQ(readBack, 0);
            }
            // Cut at one slice size, the writes give no slices of another.
            EXPECT_EQ(checksums.sliceChecksums(kSlice * 2, size, read).isEmpty(), cutAt == kSlice);
        }
    }
    WrittenRangeChecksums twice;
    const QByteArrayView article = QByteArrayView(data).first(40000);
    twice.written(0, article, crcOf(article));
    twice.written(0, article);
    EXPECT_FALSE(twice.rewritten());
    EXPECT_EQ(twice.crcOfFirst(40000), crcOf(article));
}

// Several threads write their ranges at once; a slice's pieces are one
// entry once they meet.
TEST(WrittenRangeChecksums, TakeWritesFromSeveralThreadsAtOnce)
{
    const QByteArray data = ArticleFixtures::randomBytes(64 * 4000, 67);
    WrittenRangeChecksums checksums(16000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 63; i >= 0; --i) {
                if (i % 4 != t) continue;
                const QByteArrayView bytes = QByteArrayView(data).sliced(qsizetype(i) * 4000, 4000);
                checksums.written(qint64(i) * 4000, bytes, crcOf(bytes));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(checksums.rewritten());
    EXPECT_EQ(checksums.crcOfFirst(data.size()), crcOf(data));
    const QList<quint32> slices = checksums.sliceChecksums(16000, data.size(), {});
    ASSERT_EQ(slices.size(), 16);
    for (qsizetype i = 0; i < slices.size(); ++i)
        EXPECT_EQ(slices[i], crcOf(QByteArrayView(data).sliced(i * 16000, 16000))) << i;
}
