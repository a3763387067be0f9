/*
 * Keeps the CRC-32 of each written range in a map of non-overlapping pieces keyed by start offset,
 * and folds them, with unwritten gaps as zeros, into the CRC-32 of a file prefix or of each whole
 * slice. written() cuts and checksums each write outside the lock, then addLocked() inserts the
 * pieces under the mutex and merges neighbours that share a slice. Any overlap that is not an
 * exact repeat sets rewritten_, after which neither result is given.
 */
#include "queue/files/WrittenRangeChecksums.h"

#include "codec/Crc32.h"

#include <algorithm>
#include <vector>

// A negative slice size counts as zero, so writes are then never cut.
WrittenRangeChecksums::WrittenRangeChecksums(qint64 sliceSize) : sliceSize_(std::max<qint64>(sliceSize, 0)) {}

void WrittenRangeChecksums::written(qint64 offset, QByteArrayView data, std::optional<std::uint32_t> crc)
{
    const qint64 length = data.size();
    if (length <= 0 || offset < 0) return;
    struct Cut
    {
        qint64 offset, length;
        std::uint32_t crc;
    };
    std::vector<Cut> cuts;
    // Cut at the slices' boundaries; a write within one slice keeps the
    // decoder's checksum.
    qint64 at = offset;
    while (at < offset + length) {
        // With sliceSize_ 100, a 250-byte write at offset 50 is cut into 50..100, 100..200 and
        // 200..300. Each piece ends at the next slice boundary or at the write's end.
        const qint64 end = sliceSize_ > 0 ? std::min(offset + length, (at / sliceSize_ + 1) * sliceSize_)
                                          : offset + length;
        const bool whole = at == offset && end == offset + length;
        // The given CRC fits only an uncut write, so each cut piece is checksummed from its own
        // bytes.
        const std::uint32_t pieceCrc =
            whole && crc ? *crc : Crc32::update(Crc32::initial(), data.data() + (at - offset), end - at);
        cuts.push_back({at, end - at, pieceCrc});
        at = end;
    }
    // The lock is taken only after the checksums are done, so writers can compute them in
    // parallel.
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Cut& cut : cuts)
        addLocked(cut.offset, cut.length, cut.crc);
}

void WrittenRangeChecksums::addLocked(qint64 offset, qint64 length, std::uint32_t crc)
{
    if (rewritten_) return;
    const qint64 end = offset + length;
    // The piece just before upper_bound is the only one that starts at or before offset, so only
    // it can cover offset.
    auto next = pieces_.upper_bound(offset);
    if (next != pieces_.begin()) {
        const auto before = std::prev(next);
        if (before->second.end > offset) {
            // The same bytes again (an article fetched twice) change nothing.
            if (before->first != offset || before->second.end != end || before->second.crc != crc) rewritten_ = true;
            return;
        }
    }
    // A later piece that starts before this write's end overlaps it.
    if (next != pieces_.end() && next->first < end) {
        rewritten_ = true;
        return;
    }
    auto it = pieces_.emplace_hint(next, offset, Piece{end, crc});
    // Neighbours within one slice become one piece.
    const auto sameSlice = [this](qint64 a, qint64 b) { return sliceSize_ > 0 && a / sliceSize_ == b / sliceSize_; };
    if (it != pieces_.begin()) {
        const auto before = std::prev(it);
        if (before->second.end == offset && sameSlice(before->first, offset)) {
            // combine(a, b, lenB) gives the CRC of the two ranges back to back, so two abutting
            // pieces of one slice become one entry.
            before->second.crc = Crc32::combine(before->second.crc, crc, length);
            before->second.end = end;
            pieces_.erase(it);
            it = before;
        }
    }
    const auto after = std::next(it);
    if (after != pieces_.end() && after->first == it->second.end && sameSlice(it->first, after->first)) {
        it->second.crc = Crc32::combine(it->second.crc, after->second.crc, after->second.end - after->first);
        it->second.end = after->second.end;
        pieces_.erase(after);
    }
}

bool WrittenRangeChecksums::rewritten() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return rewritten_;
}

std::optional<std::uint32_t> WrittenRangeChecksums::crcOfFirst(qint64 size) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (rewritten_) return std::nullopt;
    std::uint32_t crc = Crc32::initial();
    qint64 at = 0;
    for (const auto& [start, piece] : pieces_) {
        // A piece that ends past size means bytes beyond the prefix were written.
        if (piece.end > size) return std::nullopt;
        // Gaps count as zeros. Pieces 10..20 and 30..40 with size 50 fold zeros(10), piece,
        // zeros(10), piece, zeros(10).
        crc = Crc32::combine(crc, Crc32::ofZeros(start - at), start - at);
        crc = Crc32::combine(crc, piece.crc, piece.end - start);
        at = piece.end;
    }
    return Crc32::combine(crc, Crc32::ofZeros(size - at), size - at);
}

QList<quint32> WrittenRangeChecksums::sliceChecksums(qint64 sliceSize, qint64 size, const ReadBack& readBack) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Pieces merged at another slice size cannot be split without reading, so a different size
    // gives nothing.
    if (rewritten_ || sliceSize <= 0 || (sliceSize_ > 0 && sliceSize != sliceSize_)) return {};
    QList<quint32> slices;
    // Only whole slices count: size 250 with slice size 100 gives two checksums.
    const qint64 count = size / sliceSize;
    slices.reserve(count);
    auto first = pieces_.begin();
    for (qint64 i = 0; i < count; ++i) {
        const qint64 sliceStart = i * sliceSize;
        const qint64 sliceEnd = sliceStart + sliceSize;
        // Slices ascend, so a piece that ends at or before this slice's start is never needed
        // again.
        while (first != pieces_.end() && first->second.end <= sliceStart)
            ++first;
        std::uint32_t crc = Crc32::initial();
        qint64 at = sliceStart;
        for (auto p = first; p != pieces_.end() && p->first < sliceEnd; ++p) {
            const qint64 from = std::max(p->first, sliceStart);
            const qint64 to = std::min(p->second.end, sliceEnd);
            std::optional<std::uint32_t> pieceCrc = p->second.crc;
            // Only the part of a write that lies in this slice.
            if (from != p->first || to != p->second.end) pieceCrc = readBack ? readBack(from, to - from) : std::nullopt;
            if (!pieceCrc) return {};
            crc = Crc32::combine(crc, Crc32::ofZeros(from - at), from - at);
            crc = Crc32::combine(crc, *pieceCrc, to - from);
            at = to;
        }
        slices.append(Crc32::combine(crc, Crc32::ofZeros(sliceEnd - at), sliceEnd - at));
    }
    return slices;
}
