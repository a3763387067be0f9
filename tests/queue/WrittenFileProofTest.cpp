#include "queue/files/WrittenFileProof.h"

#include "codec/Crc32.h"

#include "support/ArticleFixtures.h"
#include "support/FileChanges.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// Both forms read back from their text as they were kept; text of neither
// form (an empty field, a name, a short digest, a CRC-32 without its size)
// is no proof, and an MD5 is never taken for the other form or the other
// way round.
TEST(WrittenFileProof, ItsTwoFormsReadBackFromTheirTextAndNothingElseIsAProof)
{
    const WrittenFileProof md5 = WrittenFileProof::fromText(QStringLiteral("0123456789ABCDEF0123456789abcdef"));
    EXPECT_EQ(md5.kind(), WrittenFileProof::Kind::Md5);
    EXPECT_EQ(md5.text(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    const WrittenFileProof crc = WrittenFileProof::ofCrc32(0x0a1b2c3d, 2400000000);
    EXPECT_EQ(crc.text(), QStringLiteral("crc32:0a1b2c3d:2400000000"));
    EXPECT_EQ(WrittenFileProof::fromText(crc.text()), crc);
    EXPECT_FALSE(WrittenFileProof::isMd5(crc.text()));
    EXPECT_TRUE(WrittenFileProof::isMd5(md5.text()));
    for (const char* text : {"", "notes.nfo", "0123456789abcdef", "crc32:0a1b2c3d", "crc32:0a1b2c3d:-1",
                             "crc32:0a1b2c3x:10", "crc32:a1b2c3d:10", "crc32:0a1b2c3d:10:1", "m-other"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(WrittenFileProof::fromText(QString::fromLatin1(text)).isEmpty());
    }
}

// A file is proven by its own MD5, and by its own CRC-32 and size; the same
// file with one byte flipped, cut short or grown is not; a file that is gone
// cannot be read.
TEST(WrittenFileProof, ProvesTheFileItWasTakenOfAndNoOther)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/written.bin");
    const QByteArray bytes = ArticleFixtures::randomBytes(300000, 71);
    const QList<WrittenFileProof> proofs = {
        WrittenFileProof::ofMd5(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())),
        WrittenFileProof::ofCrc32(Crc32::update(Crc32::initial(), bytes.constData(), bytes.size()), bytes.size()),
    };
    for (const WrittenFileProof& proof : proofs) {
        SCOPED_TRACE(proof.text().toStdString());
        for (const auto how : {FileChange::OneByteInverted, FileChange::CutToHalf}) {
            ASSERT_TRUE(writeFile(path, bytes));
            EXPECT_EQ(proof.check(path), WrittenFileProof::Check::Proven);
            ASSERT_TRUE(changeOnDisk(path, how));
            EXPECT_EQ(proof.check(path), WrittenFileProof::Check::NotProven);
        }
        ASSERT_TRUE(writeFile(path, bytes + QByteArray(1, '\0')));
        EXPECT_EQ(proof.check(path), WrittenFileProof::Check::NotProven);
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_EQ(proof.check(path), WrittenFileProof::Check::Unreadable);
    }
    EXPECT_EQ(WrittenFileProof().check(path), WrittenFileProof::Check::Unreadable);
}

// A read asked to stop (its program ending) stops before its next block and
// proves nothing; asked never, it reads the file to its end.
TEST(WrittenFileProof, AReadStopsBeforeItsNextBlockOnceAskedTo)
{
    TempHome home;
    const QString path = home.path() + QStringLiteral("/big.bin");
    const QByteArray bytes = ArticleFixtures::randomBytes(3 * 1024 * 1024 + 10, 72);
    ASSERT_TRUE(writeFile(path, bytes));
    const WrittenFileProof proof =
        WrittenFileProof::ofCrc32(Crc32::update(Crc32::initial(), bytes.constData(), bytes.size()), bytes.size());
    for (const int stopAt : {0, 2, -1}) {
        SCOPED_TRACE(stopAt);
        int asked = 0;
        const WrittenFileProof::Check result = proof.check(path, [&] { return asked++ == stopAt; });
        if (stopAt < 0) {
            EXPECT_EQ(result, WrittenFileProof::Check::Proven);
            // Four blocks, then the read that finds the end.
            EXPECT_EQ(asked, 5);
        } else {
            EXPECT_EQ(result, WrittenFileProof::Check::Unreadable);
            EXPECT_EQ(asked, stopAt + 1);
        }
    }
}
