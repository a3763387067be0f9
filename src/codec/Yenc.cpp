/*
 * Turns one upload segment into a yEnc article body. A part's file offset and expected size come
 * from its number and the job's slice size, and readSlice returns a slice only when it read all of
 * it. encodeSegment checks the slice against those values, then writes the =ybegin line (plus
 * =ypart for multi-part files). It encodes the body in 32 KiB blocks through YencBodyEncoder while
 * folding each block into the part CRC, then writes the =yend trailer. The last part of a
 * multi-part file can also carry the whole file's CRC, combined from the earlier parts' CRC
 * without rereading the file.
 */
#include "codec/Yenc.h"

#include "codec/Crc32.h"
#include "codec/YencBodyEncoder.h"
#include "platform/StringFormat.h"

#include <QDebug>
#include <QFileDevice>
#include <QLoggingCategory>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QLoggingCategory& console()
{
    static const QLoggingCategory category("binorama.yenc");
    return category;
}

// The CRC is taken block by block right after the block is encoded, while
// the block is still in the cache.
constexpr qint64 kBlock = 32 * 1024;


} // namespace

quint32 Yenc::crc32(QByteArrayView data)
{
    return Crc32::update(Crc32::initial(), data.data(), data.size());
}

quint32 Yenc::combineCrc(quint32 crcA, quint32 crcB, qint64 lengthB)
{
    return Crc32::combine(crcA, crcB, lengthB);
}

bool Yenc::appendString(const QString& text, QByteArray* data)
{
    if (!data || text.isNull()) {
        qCInfo(console).noquote() << sformat(u"%s Conversion failed. Data is nil", "Yenc::appendString");
        return false;
    }
    data->append(text.toUtf8());
    return true;
}

QString Yenc::headerSafeText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // Works on UTF-16 units and replaces in place, so the result has the same length as the
        // input.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            c = QLatin1Char('_');
    }
    return out;
}

qint64 Yenc::partOffset(const YencPart& part)
{
    if (part.segnr <= 1) return 0;
    // The offset is truncated after multiplying, so a fractional slice size still gives whole
    // offsets. For example, segnr 3 with 384000 gives 768000, and with 1000.5 it gives 2001.
    return qint64(std::trunc(double(part.segnr - 1) * part.maxArticleSize));
}

qint64 Yenc::expectedPartBytes(const YencPart& part)
{
    const qint64 left = part.fileBytes - partOffset(part);
    // The result is what remains of the file, capped at one slice. With fileBytes 1000000 and
    // slice 384000, part 3 starts at 768000 and gets 232000 bytes. Part 4 would get a negative
    // remainder, which is clamped to 0.
    return std::clamp<qint64>(left, 0, qint64(part.maxArticleSize));
}

std::optional<QByteArray> Yenc::readSlice(QFileDevice& file, qint64 offset, qint64 length)
{
    if (!file.isOpen() || !file.isReadable() || offset < 0 || length < 0 || !file.seek(offset))
        return std::nullopt;
    QByteArray data(length, Qt::Uninitialized);
    qint64 got = 0;
    while (got < length) {
        const qint64 n = file.read(data.data() + got, length - got);
        // A result of 0 (end of file) or -1 (error) before `length` bytes arrive gives nothing,
        // never a partial slice.
        if (n <= 0) return std::nullopt;
        got += n;
    }
    if (data.isNull()) // a slice of 0 bytes that was read is still data
        data = QByteArray("");
    return data;
}

std::optional<YencEncoded> Yenc::encodeSegment(const YencPart& part, const QByteArray& slice)
{
    // A slice that was never read, or read short, must not go out as an
    // article: it would post as a valid but wrong part of the file.
    if (slice.isNull() || part.segnr < 1 || part.segtotal < 1 || part.segnr > part.segtotal ||
        !(part.maxArticleSize >= 1) || part.bytes != slice.size() || slice.size() != expectedPartBytes(part))
        return std::nullopt;
    const bool multi = part.segtotal > 1;
    if (multi && slice.isEmpty()) return std::nullopt; // no part of a file in several articles is empty
    const QString name = headerSafeText(part.filename);

    QByteArray out;
    const qint64 n = slice.size();
    // The 512 bytes cover the header and trailer lines. The name is counted at 3 UTF-8 bytes per
    // UTF-16 unit.
    out.reserve(qsizetype(YencBodyEncoder::maxEncodedSize(size_t(n)) + 512 + name.size() * 3));
    if (multi) {
        // yEnc positions count from 1. Part 2 at offset 384000 with 384000 bytes gives
        // begin=384001 end=768000.
        const qint64 begin = partOffset(part) + 1;
        appendString(sformat(u"=ybegin part=%ld line=%d size=%ld name=%@\r\n", part.segnr, kLineLength,
                             part.fileBytes, name),
                     &out);
        appendString(sformat(u"=ypart begin=%ld end=%ld\r\n", begin, begin + n - 1), &out);
    } else {
        appendString(sformat(u"=ybegin line=%d size=%ld name=%@\r\n", kLineLength, n, name), &out);
    }

    const qsizetype headerSize = out.size();
    // The buffer is sized to the worst case so the encoder can write through a raw pointer. It is
    // cut back to the bytes actually written after finish().
    out.resize(headerSize + qsizetype(YencBodyEncoder::maxEncodedSize(size_t(n))));
    const auto* in = reinterpret_cast<const uint8_t*>(slice.constData());
    auto* o = reinterpret_cast<uint8_t*>(out.data()) + headerSize;
    // `column` carries the unfinished line from one block to the next, so the block size does not
    // change the output.
    int column = 0;
    quint32 crc = 0;
    for (qint64 at = 0; at < n; at += kBlock) {
        const qint64 step = std::min(kBlock, n - at);
        o += YencBodyEncoder::encode(in + at, size_t(step), o, column);
        crc = Crc32::update(crc, slice.constData() + at, step);
    }
    // Closes the last line with CR LF only when it holds characters.
    o += YencBodyEncoder::finish(o, column);
    out.resize(qsizetype(o - reinterpret_cast<uint8_t*>(out.data())));

    // In a single-part body size= is the file's size. In the multi-part trailers size= is this
    // part's size and pcrc32= is this part's CRC. Only the last part with a known earlier CRC adds
    // the whole file's crc32=.
    if (!multi) {
        appendString(sformat(u"=yend size=%ld crc32=%08x \r\n", n, crc), &out);
    } else if (part.segnr == part.segtotal && part.crcOfEarlierParts) {
        const quint32 whole = combineCrc(*part.crcOfEarlierParts, crc, n);
        appendString(
            sformat(u"=yend size=%ld part=%ld pcrc32=%08x crc32=%08x \r\n", n, part.segnr, crc, whole), &out);
    } else {
        appendString(sformat(u"=yend size=%ld part=%ld pcrc32=%08x \r\n", n, part.segnr, crc), &out);
    }
    return YencEncoded{out, crc};
}
