#pragma once

#include "codec/DecodeSink.h"
#include "platform/PlacedFileWatch.h"
#include "queue/files/FODObject.h"
#include "queue/files/FileRangeWriter.h"
#include "queue/files/WriteBehind.h"
#include "queue/files/WrittenRangeChecksums.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The decoded bytes of one file part on their way to disk. A decoder writes
// them by offset into a hidden file in the download folder's spool folder;
// once the part's name and folder are known the file is moved into place
// (renamed, copied only when the folder lies on another file system). None
// of the file is held in memory, however large it is.
//
// What proves the written file (proof()) comes with the writes, never from
// a second pass over the bytes, in one of two ways:
// - written in order by one decoder, its MD5 values (of the whole file and
//   of its first 16 KiB) are computed as the bytes arrive (never-written
//   gaps count as the zeros they read as), on a thread of the spool's own
//   so that the decoder does not wait for them; bytes written out of order
//   or twice make them be read back from the file instead;
// - written in any order by several threads (checksumWrites()), the CRC-32
//   of each range written is kept by its offset, and the whole file's
//   CRC-32 is combined from them, with the checksums of the slices of a
//   recovery set.
//
// The spool file is removed when the spool is destroyed unless it was moved
// into place; the files a run that ended without that left behind are
// removed by the next run's first spool in the folder. A spool moved into
// place keeps the file open, so that its proof can still be taken (and the
// file synced) after the file was moved on, as long as the file was not
// changed since it was placed.
//
// One thread at a time, except writeAt(): with the digests off or with the
// writes checksummed, several threads may write at once (articles of one
// part decoded in parallel); their writes reach the file one at a time
// (FileRangeWriter).
class FilePartSpool : public DecodeSink
{
public:
    // The spool folder inside the download folder, hidden.
    static QString spoolFolderFor(const QString& downloadFolder);

    // A new empty spool file; null when it cannot be made, with the error's
    // code and text in `errorCode` and `errorString`.
    static std::unique_ptr<FilePartSpool> create(const QString& downloadFolder, int* errorCode,
                                                 QString* errorString);
    ~FilePartSpool() override;
    FilePartSpool(const FilePartSpool&) = delete;
    FilePartSpool& operator=(const FilePartSpool&) = delete;

    // Whether to compute the digests on the way (off: md5() and md516k()
    // read the file).
    void setComputeDigests(bool on) { hashing_ = on; }
    // For writes that come in any order and from several threads at once:
    // instead of the MD5 digests, the CRC-32 of each range written is kept
    // (WrittenRangeChecksums), cut at the boundaries of slices of
    // `sliceSize` bytes when that is known; proof() is then the whole file's
    // CRC-32, and sliceChecksumsSoFar() the slices'. What is written is
    // handed to the disk's write-back as it is written (WriteBehind); with
    // `mayDropBehind`, while the machine's page cache is under write
    // pressure (PageCachePressure), it is also dropped from the page cache
    // behind the writes, unless the file begins as an archive does: for a
    // file that nothing reads again once it is written. Before the first
    // write.
    void checksumWrites(bool mayDropBehind, qint64 sliceSize);
    bool checksumsWrites() const { return checksums_ != nullptr; }
    // The CRC-32 of each whole slice of `sliceSize` bytes from the start,
    // from the checksums of the writes (a write across a slice boundary not
    // known at the time is read back where it crosses): the file's own while
    // no range was written twice. Empty unless the writes are checksummed,
    // cut at no slice size or at this one.
    QList<quint32> sliceChecksumsSoFar(qint64 sliceSize) const;

    bool writeAt(qint64 offset, QByteArrayView data) override;
    bool writeAt(qint64 offset, QByteArrayView data, std::uint32_t crc32) override;
    QString errorString() const override;
    int errorCode() const;

    // Makes the file `size` bytes long when it is shorter, the bytes added
    // reading as zero, as never-written gaps do; one thread, no write under
    // way. False with the error set when it could not.
    bool extendTo(qint64 size);

    QString path() const { return path_; }
    // The end of the furthest byte written.
    qint64 size() const { return size_.load(); }

    // Lower-case hexadecimal MD5 of the first 16384 bytes (all of them when
    // the file is shorter), and of the whole file; empty when the file
    // cannot be read back. md516k() reads at most those bytes back; md5()
    // reads the whole file unless the digests came with the writes
    // (digestsReady()). Once the file is moved into place, md5() is empty
    // too when the file was written to or cut since (its size or its
    // modification time moved): what it read may not be what was written.
    QString md516k();
    QString md5();
    bool digestsReady() const { return hashing_ && inOrder_; }
    // What proves the file (WrittenFileProof, as text): with the writes
    // checksummed, the CRC-32 form made from them, read back from the file
    // only where a range was written twice; otherwise md5(). Empty as md5()
    // is once the placed file changed.
    QString proof();
    // Whether the proof is known without reading the file.
    bool proofReady() const;

    // The first `count` bytes (fewer when the file is shorter).
    QByteArray leadingBytes(qint64 count) const;
    // Runs `reader` on the whole file mapped read-only (not copied); the bytes
    // are valid only during the call. False when the file is empty or cannot
    // be mapped.
    bool withMappedData(const std::function<void(const QByteArray& data)>& reader) const;

    // Moves the file to `target`, replacing what is there under that name
    // (never following a link there). False with the error's code and text
    // set when it could not; the spool file then stays to be removed.
    [[nodiscard]] bool moveTo(const QString& target);
    // The file as the program placed it, taken from what it wrote (its
    // identity, size and times, the change time of the move included), for
    // the record that later checks are made against; none before it is
    // placed.
    std::optional<FileDiskStamp> placedStamp() const { return placedStamp_; }
    // Waits (a few milliseconds at most) until the file system's clock has
    // passed the time the file was placed at: from then on, a change of the
    // file moves its times, and its stamp tells of it. Until then, only the
    // change notices of the placement's watch do.
    void waitForClockPastPlacement() const;
    // Brings the file moved into place to the disk: its bytes, and its name
    // in its folder (where the file system can sync). 0, or the errno of the
    // sync that failed. A file dropped behind its writes leaves the page
    // cache whole once it is on the disk. Any thread but one writing to the
    // spool.
    int syncPlaced();

private:
    struct Digests;
    class DigestWorker;

    FilePartSpool(QString folder, QString path, int fd);
    bool fail(int code);
    bool written(qint64 offset, QByteArrayView data, std::optional<std::uint32_t> crc32);
    // The CRC-32 of `length` bytes at `offset`, read from the file.
    std::optional<std::uint32_t> crcOfRange(qint64 offset, qint64 length) const;
    // Whether the file moved into place was written to, cut, grown,
    // touched, replaced or removed since, or was placed at another size than
    // was written.
    bool changedSincePlaced() const;
    void hash(const char* data, qint64 size);
    void hashZeros(qint64 size);
    bool computeDigestsFromFile();
    QString digestOfWhole();
    void finishDigests();
    bool copyTo(const QString& target);
    void removeFile();

    QString folder_;
    QString path_;
    int fd_ = -1;
    FileRangeWriter writer_;
    std::atomic<qint64> size_{0};
    bool hashing_ = true;
    bool inOrder_ = true;
    qint64 hashedEnd_ = 0;
    std::unique_ptr<Digests> digests_;
    // Declared after the digests they add to, so that they stop first.
    std::unique_ptr<DigestWorker> worker_;
    std::unique_ptr<WrittenRangeChecksums> checksums_;
    std::unique_ptr<WriteBehind> writeBehind_;
    QString md516k_;
    QString md5_;
    QString crcProof_;
    bool placed_ = false;
    // The file as it was moved into place, the folder it went to, and
    // whether it went there as a copy (synced as it was made: the descriptor
    // still reads the spool's bytes, not the copy's).
    std::optional<FileDiskStamp> placedAs_;
    std::optional<FileDiskStamp> placedStamp_;
    // Told of every change of the placed file and its place from the move
    // on, which no stamp tells of within one tick of the clock.
    std::unique_ptr<PlacedFileWatch> watch_;
    QString placedFolder_;
    bool placedAsCopy_ = false;
    // The first failure of writes that may run at once.
    mutable QMutex errorLock_;
    int errorCode_ = 0;
    QString errorString_;
};
