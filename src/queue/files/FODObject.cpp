/*
 * Turns what the file system tells of a file into a FileDiskStamp, and gives file records their
 * copy, whole-file marking and full path. `of()` asks about a path without following a link there,
 * `ofDescriptor()` about an open file, and both share one conversion.
 */
#include "queue/files/FODObject.h"

#include <QFile>

#include <sys/stat.h>

namespace {

FileDiskStamp stampOf(const struct stat& st)
{
    FileDiskStamp stamp;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    // Seconds and nanoseconds become one count: 3 s and 250 ns give 3000000250.
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + qint64(st.st_ctim.tv_nsec);
    return stamp;
}

} // namespace

std::optional<FileDiskStamp> FileDiskStamp::of(const QString& path)
{
    struct stat st;
    // An empty path gives none without asking the file system.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return stampOf(st);
}

std::optional<FileDiskStamp> FileDiskStamp::ofDescriptor(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
    return stampOf(st);
}

FODObject::FODObject(const FODObject& other)
{
    // Only the other record's lock is taken: it holds its guarded fields steady while they are
    // read; the atomic ones are read one by one.
    QMutexLocker locker(&other.lock_);
    qid_ = other.qid_;
    fid_ = other.fid_;
    fileID_ = other.fileID_;
    filename_ = other.filename_;
    orgFilename_ = other.orgFilename_;
    md516k_ = other.md516k_;
    md5_ = other.md5_;
    setID_ = other.setID_;
    folder_ = other.folder_;
    totalBlocks_.store(other.totalBlocks_.load());
    availableBlocks_.store(other.availableBlocks_.load());
    bytes_.store(other.bytes_.load());
    isPar_.store(other.isPar_.load());
    crc32checked_.store(other.crc32checked_.load());
    diskStamp_ = other.diskStamp_;
}

// Three separate setters: the fields change one after another, not in one step.
void FODObject::setWholeAsSeen(qint64 blocks, const std::optional<FileDiskStamp>& seen)
{
    setAvailableBlocks(blocks);
    setCrc32checked(true);
    setDiskStamp(seen);
}

QString FODObject::path() const
{
    QMutexLocker locker(&lock_);
    return folder_ + QLatin1Char('/') + filename_;
}
