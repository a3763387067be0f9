#include "queue/files/WriteBehind.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

WriteBehind::WriteBehind(int fd, DropCheck dropIf, DropNow dropNow, Calls calls)
    : fd_(fd), dropIf_(std::move(dropIf)), dropNow_(std::move(dropNow)), calls_(std::move(calls))
{
    // Hints: a failure leaves the pages to the kernel's own write-back and
    // reclaim.
    if (!calls_.startWriteBack)
        calls_.startWriteBack = [](int f, qint64 offset, qint64 length) {
            ::sync_file_range(f, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
        };
    if (!calls_.drop)
        calls_.drop = [](int f, qint64 offset, qint64 length) {
            ::posix_fadvise(f, off_t(offset), off_t(length), POSIX_FADV_DONTNEED);
        };
    thread_ = std::thread([this] { run(); });
}

WriteBehind::~WriteBehind()
{
    finish();
}

void WriteBehind::written(qint64 offset, qint64 size)
{
    if (size <= 0) return;
    bool step = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pendingFrom_ = pendingFrom_ < 0 ? offset : std::min(pendingFrom_, offset);
        pendingTo_ = std::max(pendingTo_, offset + size);
        pendingBytes_ += size;
        headWritten_ = headWritten_ || offset == 0;
        step = pendingBytes_ >= kStep;
    }
    if (step) wake_.notify_one();
}

bool WriteBehind::finish()
{
    if (!thread_.joinable()) return dropWhole_;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    dropWhole_ = dropBehind_ && (!dropNow_ || dropNow_());
    return dropWhole_;
}

void WriteBehind::run()
{
    // Named, so that per-thread figures tell it apart.
    pthread_setname_np(pthread_self(), "SpoolWriteBack");
    // The ranges handed to the disk one and two steps ago: dropped at this
    // step, by when the disk has mostly taken them (pages still being
    // written are skipped by the first drop, and mostly taken by the next).
    std::array<std::pair<qint64, qint64>, 2> handed{};
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || pendingBytes_ >= kStep; });
        if (stop_ && pendingBytes_ == 0) return;
        const qint64 from = pendingFrom_;
        const qint64 to = pendingTo_;
        pendingFrom_ = pendingTo_ = -1;
        pendingBytes_ = 0;
        const bool checkHead = headWritten_ && !headChecked_;
        headChecked_ = headChecked_ || checkHead;
        const bool last = stop_;
        lock.unlock();
        if (checkHead && dropIf_) {
            char head[kHeadBytes];
            ssize_t n;
            do {
                n = ::pread(fd_, head, sizeof head, 0);
            } while (n < 0 && errno == EINTR);
            if (n > 0) dropBehind_ = dropIf_(head, n);
        }
        calls_.startWriteBack(fd_, from, to - from);
        // The last step only hands the rest to the disk: what is dropped
        // then is dropped whole, once it is on the disk.
        if (!last && dropBehind_ && (!dropNow_ || dropNow_())) {
            for (const auto& [start, end] : handed)
                if (end > start) calls_.drop(fd_, start, end - start);
        }
        handed[1] = handed[0];
        handed[0] = {from, to};
        if (last) return;
        lock.lock();
    }
}
