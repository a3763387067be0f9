#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Hands the bytes written into one file to the disk while the file is still
// being written, on a thread of its own: each time another few MiB have been
// written (in any order), their range is given to the disk's write-back
// (sync_file_range(2), SYNC_FILE_RANGE_WRITE), which does not wait for it.
// The sync that ends the file's write then waits only for what is still in
// flight, not for the whole file, which the kernel would otherwise keep in
// memory until its own write-back or the sync.
//
// When the file's first bytes pass the drop check, and while the drop is
// due (asked at each step), what was handed to the disk a step or two
// before is also dropped from the page cache: a file that is not read again
// then holds only a few tens of MiB of the machine's memory however large
// it is, and the pages it frees are the ones its next writes take, instead
// of pages the kernel must reclaim from elsewhere while other programs
// write too. The rest goes once the file is on the disk (finish()).
class WriteBehind
{
public:
    // Whether a file that begins with `head` (its first bytes, read back) is
    // dropped from the page cache behind its writes; on the thread of the
    // write-back.
    using DropCheck = std::function<bool(const char* head, qint64 size)>;
    // Whether to drop now, asked at each step of a file that may be dropped:
    // while it says no, the pages stay (the kernel reclaims them when it
    // will).
    using DropNow = std::function<bool()>;
    // The calls that start the write-back of a range and drop a range from
    // the page cache: sync_file_range(2) and posix_fadvise(2), or stand-ins.
    using RangeCall = std::function<void(int fd, qint64 offset, qint64 length)>;
    struct Calls
    {
        RangeCall startWriteBack;
        RangeCall drop;
    };

    // Another step once this many bytes have been written since the last.
    static constexpr qint64 kStep = qint64(8) << 20;
    // The first bytes handed to the drop check.
    static constexpr qint64 kHeadBytes = 64;

    // Without `dropIf`, nothing is dropped; without `dropNow`, each step
    // drops. `fd` must stay open until the object is finished or destroyed.
    WriteBehind(int fd, DropCheck dropIf = {}, DropNow dropNow = {}, Calls calls = {});
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Any thread, once the bytes are in the file.
    void written(qint64 offset, qint64 size);

    // Hands the rest of what was written to the disk's write-back and stops
    // the thread; true when the whole file is to leave the page cache once
    // it is on the disk (its first bytes passed the check, and the drop is
    // due now). Nothing is written after it; called again, it answers the
    // same.
    bool finish();

private:
    void run();

    const int fd_;
    const DropCheck dropIf_;
    const DropNow dropNow_;
    Calls calls_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // What was written since the last step: one range around all of it.
    qint64 pendingFrom_ = -1;
    qint64 pendingTo_ = -1;
    qint64 pendingBytes_ = 0;
    bool headWritten_ = false;
    bool headChecked_ = false;
    bool dropBehind_ = false;
    bool stop_ = false;
    // What finish() answered.
    bool dropWhole_ = false;
    std::thread thread_;
};
