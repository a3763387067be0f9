#pragma once

#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

// The CRC-32 of every range written into one file, kept by its offset as the
// writes come, in any order and from several threads: the whole file's
// CRC-32 and the CRC-32 of each of its slices are made from them (combined,
// the never-written stretches counting as the zeros they read as), so that
// what was written is proven without reading it back. A yEnc decoder hands
// each article's CRC-32, which it computed to check the article; other
// writes are checksummed here.
//
// With a slice size, each write is cut at the slices' boundaries and the
// pieces of one slice are combined as they meet: the slices' checksums then
// need no read at all, and the memory is one entry per slice. Without one,
// each write keeps its own entry, and the slices of a size told later read
// back only the pieces of writes that straddle their boundaries.
//
// A write over bytes another write put there (a duplicate with other bytes,
// a range written twice) leaves the checksums of none of them sure:
// rewritten() says so, and nothing is made from them.
class WrittenRangeChecksums
{
public:
    // The CRC-32 of `length` bytes of the file at `offset`, read from it;
    // none when they cannot be read.
    using ReadBack = std::function<std::optional<std::uint32_t>(qint64 offset, qint64 length)>;

    explicit WrittenRangeChecksums(qint64 sliceSize = 0);

    qint64 sliceSize() const { return sliceSize_; }

    // `data` is in the file at `offset`; `crc`, when given, is its CRC-32.
    // Any thread, once the bytes are in the file.
    void written(qint64 offset, QByteArrayView data, std::optional<std::uint32_t> crc = std::nullopt);

    bool rewritten() const;

    // The CRC-32 of the file's first `size` bytes; none once rewritten, or
    // when a write reached past `size`.
    std::optional<std::uint32_t> crcOfFirst(qint64 size) const;

    // The CRC-32 of each whole slice of `sliceSize` bytes within the first
    // `size` bytes. Pieces that straddle a boundary (writes kept whole,
    // without the slice size) are read back through `readBack`. Empty when
    // rewritten, when the slice size is not the one the writes were cut at
    // (unless they were cut at none), or when a read fails.
    QList<quint32> sliceChecksums(qint64 sliceSize, qint64 size, const ReadBack& readBack) const;

private:
    struct Piece
    {
        qint64 end;
        std::uint32_t crc;
    };

    // Under the lock.
    void addLocked(qint64 offset, qint64 length, std::uint32_t crc);

    const qint64 sliceSize_;
    mutable std::mutex mutex_;
    std::map<qint64, Piece> pieces_; // start -> piece, not overlapping
    bool rewritten_ = false;
};
