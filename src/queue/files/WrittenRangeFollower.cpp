#include "queue/files/WrittenRangeFollower.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Read back at most this much at a time (a buffer per file being written).
constexpr qint64 kReadBytes = qint64(256) << 10;
// The write-back of what was read is started this much at a time; what was
// handed to the disk is dropped this far behind, by when the disk has
// mostly taken it. Each drop covers again this much before it, for the
// pages that were still being written the last time.
constexpr qint64 kWriteBackStep = qint64(8) << 20;
constexpr qint64 kDropLag = qint64(16) << 20;
constexpr qint64 kDropAgain = qint64(64) << 20;

} // namespace

WrittenRangeFollower::WrittenRangeFollower(int fd, Reader reader, DropCheck dropIf, DropNow dropNow)
    : fd_(fd), reader_(std::move(reader)), dropIf_(std::move(dropIf)), dropNow_(std::move(dropNow)), reading_([this] { read(); }),
      dropping_([this] { writeBackAndDrop(); })
{}

WrittenRangeFollower::~WrittenRangeFollower()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    progressed_.notify_all();
    if (reading_.joinable()) reading_.join();
    if (dropping_.joinable()) dropping_.join();
}

void WrittenRangeFollower::written(qint64 offset, qint64 size)
{
    if (size <= 0) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Announced once its bytes are in the file: a read of that range
        // that began before then may have had the bytes it replaced, and
        // one that ended before then surely had.
        if (offset < std::max(readEnd_, readingTo_)) rewritten_ = true;
        qint64 start = offset;
        qint64 end = offset + size;
        // Merged with the ranges it touches.
        auto it = writtenRanges_.upper_bound(start);
        if (it != writtenRanges_.begin() && std::prev(it)->second >= start) --it;
        while (it != writtenRanges_.end() && it->first <= end) {
            start = std::min(start, it->first);
            end = std::max(end, it->second);
            it = writtenRanges_.erase(it);
        }
        writtenRanges_.emplace(start, end);
    }
    wake_.notify_one();
}

qint64 WrittenRangeFollower::writtenRunEnd() const
{
    const auto first = writtenRanges_.begin();
    return first != writtenRanges_.end() && first->first == 0 ? first->second : 0;
}

bool WrittenRangeFollower::finishAt(qint64 end)
{
    std::unique_lock<std::mutex> lock(mutex_);
    finishAt_ = std::max(finishAt_, end);
    wake_.notify_one();
    // The write-back may be done already but for its last pass.
    progressed_.notify_all();
    progressed_.wait(lock, [this, end] { return readEnd_ >= end || error_ != 0 || stop_; });
    return error_ == 0 && readEnd_ >= end;
}

qint64 WrittenRangeFollower::readEnd() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return readEnd_;
}

bool WrittenRangeFollower::rewritten() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return rewritten_;
}

int WrittenRangeFollower::error() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void WrittenRangeFollower::read()
{
    // Named, so that per-thread figures tell it apart.
    pthread_setname_np(pthread_self(), "SpoolFollower");
    // Behind the connections and the decoders for the processor: while
    // they are busy the digests can wait (the pages stay cached meanwhile),
    // and the download is what the user waits for. With a processor to
    // spare it makes no difference. A refusal leaves the thread as it was.
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
    std::vector<char> buffer(static_cast<size_t>(kReadBytes));
    std::unique_lock<std::mutex> lock(mutex_);
    const auto target = [this] { return std::max(finishAt_, writtenRunEnd()); };
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || (error_ == 0 && target() > readEnd_); });
        if (stop_) return;
        const qint64 from = readEnd_;
        const qint64 to = std::min(target(), from + kReadBytes);
        readingTo_ = to;
        lock.unlock();
        ssize_t n;
        do {
            n = ::pread(fd_, buffer.data(), size_t(to - from), off_t(from));
        } while (n < 0 && errno == EINTR);
        // Short of what was written or is to be read: the file is not what
        // it was said to be.
        const int failed = n < 0 ? errno : n == 0 ? EIO : 0;
        if (!failed) {
            if (from == 0 && dropIf_) dropBehind_.store(dropIf_(buffer.data(), n));
            reader_(from, buffer.data(), n);
        }
        lock.lock();
        if (failed)
            error_ = failed;
        else
            readEnd_ = from + n;
        readingTo_ = readEnd_;
        progressed_.notify_all();
    }
}

void WrittenRangeFollower::writeBackAndDrop()
{
    pthread_setname_np(pthread_self(), "SpoolWriteBack");
    qint64 handed = 0;    // the write-back was started up to here
    qint64 dropped = 0;   // and the pages were dropped up to here
    qint64 askAgain = 0;  // where a step not taken may be taken
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        bool complete = false;
        progressed_.wait(lock, [&] {
            complete = dropBehind_.load() && finishAt_ >= 0 && readEnd_ >= finishAt_;
            return stop_ || complete ||
                   (dropBehind_.load() && readEnd_ - handed >= kWriteBackStep && readEnd_ >= askAgain);
        });
        // A file read to its end gets its last pass even when the follower
        // is being stopped.
        if (stop_ && !complete) return;
        const qint64 to = readEnd_;
        lock.unlock();
        if (dropNow_ && !dropNow_()) {
            // Not now; the pages stay for the kernel to write back.
            if (complete) return;
            askAgain = to + kWriteBackStep;
            lock.lock();
            continue;
        }
        // Hints: a failure leaves the pages to the kernel's own write-back
        // and reclaim.
        if (complete) {
            // The rest goes once the disk has it all; pages still being
            // written when they were dropped before go too.
            const qint64 from = std::max<qint64>(0, dropped - kDropAgain);
            ::sync_file_range(fd_, off_t(from), off_t(to - from),
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            ::posix_fadvise(fd_, off_t(from), off_t(to - from), POSIX_FADV_DONTNEED);
            return;
        }
        ::sync_file_range(fd_, off_t(handed), off_t(to - handed), SYNC_FILE_RANGE_WRITE);
        handed = to;
        // Pages still being written are skipped; a later pass drops them.
        const qint64 dropTo = handed - kDropLag;
        if (dropTo > dropped) {
            const qint64 from = std::max<qint64>(0, dropped - kDropAgain);
            ::posix_fadvise(fd_, off_t(from), off_t(dropTo - from), POSIX_FADV_DONTNEED);
            dropped = dropTo;
        }
        lock.lock();
    }
}
