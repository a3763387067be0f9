/*
 * Builds and reads a FileContentSource. The factories set the kind and either a path or a view,
 * detached() and withSliceChecksums() return altered copies, and size() and read() dispatch on the
 * kind, reading memory directly and a file through QFile in blocks.
 */
#include "core/FileContentSource.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {
// Caps the file read buffer, so a huge blockSize allocates at most 4 MiB and the blocks handed
// over are then smaller than asked.
constexpr qint64 kMaxBuffer = 4 << 20;
}

FileContentSource FileContentSource::fromFile(const QString& path)
{
    FileContentSource s;
    s.path_ = path;
    s.kind_ = path.isEmpty() ? Kind::None : Kind::File;
    return s;
}

FileContentSource FileContentSource::fromData(const QByteArray& bytes)
{
    FileContentSource s;
    s.owned_ = bytes;
    // The view points into owned_, which shares the caller's bytes. A null array makes an empty
    // source; an empty non-null one makes a source of zero bytes.
    s.view_ = QByteArrayView(s.owned_);
    s.kind_ = bytes.isNull() ? Kind::None : Kind::Data;
    return s;
}

FileContentSource FileContentSource::fromView(QByteArrayView bytes)
{
    FileContentSource s;
    s.view_ = bytes;
    s.kind_ = Kind::Data;
    return s;
}

FileContentSource FileContentSource::detached() const
{
    // A view already over its own owned_ bytes needs no copy.
    if (kind_ != Kind::Data || (!owned_.isNull() && view_.data() == owned_.constData())) return *this;
    return fromData(view_.toByteArray());
}

FileContentSource FileContentSource::withSliceChecksums(qint64 sliceSize, QList<quint32> checksums) const
{
    FileContentSource s = *this;
    s.knownSliceSize_ = checksums.isEmpty() ? 0 : sliceSize;
    s.knownSliceChecksums_ = s.knownSliceSize_ > 0 ? std::move(checksums) : QList<quint32>();
    return s;
}

std::optional<qint64> FileContentSource::size() const
{
    switch (kind_) {
    case Kind::Data:
        return view_.size();
    case Kind::File: {
        const QFileInfo info(path_);
        if (!info.exists() || info.isDir()) return std::nullopt;
        return info.size();
    }
    case Kind::None:
        break;
    }
    return std::nullopt;
}

bool FileContentSource::read(qint64 blockSize, const std::function<bool(QByteArrayView)>& onBlock, qint64 from) const
{
    blockSize = std::max<qint64>(blockSize, 1);
    from = std::max<qint64>(from, 0);
    if (kind_ == Kind::Data) {
        // For a 10-byte view with blockSize 4 and from 0, the blocks are 4, 4 and 2 bytes. A start
        // past the end yields no block and still answers true, as does a stop by onBlock.
        for (qint64 at = from; at < view_.size(); at += blockSize) {
            if (!onBlock(view_.sliced(at, std::min(blockSize, view_.size() - at)))) break;
        }
        return true;
    }
    if (kind_ != Kind::File) return false;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    if (from > 0 && !file.seek(from)) return false;
    std::vector<char> buffer(size_t(std::min(blockSize, kMaxBuffer)));
    for (;;) {
        const qint64 n = file.read(buffer.data(), qint64(buffer.size()));
        if (n < 0) return false;
        if (n == 0) return true;
        if (!onBlock(QByteArrayView(buffer.data(), n))) return true;
    }
}
