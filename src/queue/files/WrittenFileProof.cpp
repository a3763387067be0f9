/*
 * Holds and checks the proof that a written file has the bytes it should: an MD5 hex digest, or a
 * CRC-32 together with the file's size. fromText reads the stored form back (32 hex digits for
 * MD5, "crc32:<8 hex>:<decimal size>" for CRC), and text() writes the same forms, so a proof
 * survives a round trip unchanged. check reads the file through and compares.
 */
#include "queue/files/WrittenFileProof.h"

#include "codec/Crc32.h"

#include <QFile>
#include <QStringList>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kCrc32Prefix("crc32:");

bool isHex(const QString& text)
{
    for (const QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) return false;
    return true;
}

} // namespace

WrittenFileProof WrittenFileProof::fromText(const QString& text)
{
    if (isMd5(text)) return ofMd5(text);
    if (!text.startsWith(kCrc32Prefix)) return {};
    const QStringList fields = text.mid(kCrc32Prefix.size()).split(QLatin1Char(':'));
    // Exactly two fields, the first of 8 hex digits: e.g. "crc32:0a1b2c3d:1048576".
    if (fields.size() != 2 || fields[0].size() != 8 || !isHex(fields[0])) return {};
    bool ok = false;
    const qint64 size = fields[1].toLongLong(&ok);
    // Comparing with QString::number rejects leading zeros, a sign or spaces, so each proof has
    // one text form.
    if (!ok || size < 0 || fields[1] != QString::number(size)) return {};
    return ofCrc32(fields[0].toUInt(nullptr, 16), size);
}

WrittenFileProof WrittenFileProof::ofMd5(const QString& hex)
{
    WrittenFileProof proof;
    if (!isMd5(hex)) return proof;
    proof.kind_ = Kind::Md5;
    // Lowercased, so that equality and the comparison with the lowercase toHex output in check
    // hold whatever the case of the input.
    proof.md5_ = hex.toLower();
    return proof;
}

WrittenFileProof WrittenFileProof::ofCrc32(std::uint32_t crc, qint64 size)
{
    WrittenFileProof proof;
    if (size < 0) return proof;
    proof.kind_ = Kind::Crc32;
    proof.crc_ = crc;
    proof.size_ = size;
    return proof;
}

bool WrittenFileProof::isMd5(const QString& text)
{
    return text.size() == 32 && isHex(text);
}

QString WrittenFileProof::text() const
{
    switch (kind_) {
    case Kind::None:
        return QString();
    case Kind::Md5:
        return md5_;
    case Kind::Crc32:
        // Zero-padded to 8 lowercase hex digits, which fromText accepts: crc 0x1f and size 10 give
        // "crc32:0000001f:10".
        return kCrc32Prefix + QStringLiteral("%1:%2").arg(crc_, 8, 16, QLatin1Char('0')).arg(size_);
    }
    return QString();
}

bool WrittenFileProof::operator==(const WrittenFileProof& other) const
{
    return kind_ == other.kind_ && md5_ == other.md5_ && crc_ == other.crc_ && size_ == other.size_;
}

WrittenFileProof::Check WrittenFileProof::check(const QString& path, const std::function<bool()>& stop) const
{
    // A None proof can prove nothing; it answers Unreadable rather than NotProven.
    if (kind_ == Kind::None) return Check::Unreadable;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Check::Unreadable;
    const std::unique_ptr<int, void (*)(int*)> closing(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    struct stat st{};
    // A directory is refused; a pipe passes here and is read to its end, and the size check just
    // below is skipped for it.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return Check::Unreadable;
    // The size alone tells a file cut short or grown.
    if (kind_ == Kind::Crc32 && S_ISREG(st.st_mode) && qint64(st.st_size) != size_) return Check::NotProven;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The MD5 context exists only for an MD5 proof; its being null also chooses CRC in the loop.
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md5(kind_ == Kind::Md5 ? EVP_MD_CTX_new() : nullptr,
                                                                 EVP_MD_CTX_free);
    if (md5) EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr);
    std::uint32_t crc = Crc32::initial();
    qint64 total = 0;
    constexpr size_t kBlock = size_t(1) << 20;
    const std::unique_ptr<char[]> block(new char[kBlock]);
    for (;;) {
        // Checked before each 1 MiB block; a stop answers Unreadable, so the file is not taken for
        // a wrong one.
        if (stop && stop()) return Check::Unreadable;
        const ssize_t n = ::read(fd, block.get(), kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Check::Unreadable;
        if (n == 0) break;
        if (md5)
            EVP_DigestUpdate(md5.get(), block.get(), size_t(n));
        else
            crc = Crc32::update(crc, block.get(), n);
        total += n;
    }
    // The total is compared again, since a pipe or a file changed while being read skipped the
    // size check above.
    if (kind_ == Kind::Crc32) return total == size_ && crc == crc_ ? Check::Proven : Check::NotProven;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(md5.get(), digest, &size);
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex());
    return hex == md5_ ? Check::Proven : Check::NotProven;
}
