#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// Reads a file back while other threads still write it, on a thread of its
// own: as soon as the bytes written form a longer run from the file's
// start, the new part of the run is read (from the page cache, where the
// writes just put it) and handed to a reader in order. That is how the
// digests of a file written out of order follow its writes, instead of
// reading the whole file again once it is complete, when a busy machine may
// have pushed it out of memory already.
//
// When the file's first bytes pass the drop check, what the reader has had
// is also handed to the disk and then dropped from the page cache behind it, by a second
// thread, so that reading never waits for the disk: a file that is not read
// again then holds only a few tens of MiB of the machine's memory however
// large it is, and the pages it frees are the ones its next writes take,
// instead of pages the kernel must reclaim from elsewhere (and a virtual
// machine's host must hand back) while other programs write too.
//
// A write into a range the reader is being handed or has had makes the
// reader's bytes stale (rewritten()), whichever of the two came first: the
// bytes it had may be those the write replaced. Bytes never written read as
// the zeros they are.
class WrittenRangeFollower
{
public:
    // Gets the bytes at `at`, in order, on the follower's thread.
    using Reader = std::function<void(qint64 at, const char* data, qint64 size)>;
    // Whether a file that begins with `head` (its first bytes read back) is
    // written back and dropped behind the reader; on the follower's thread.
    using DropCheck = std::function<bool(const char* head, qint64 size)>;

    // Whether to write back and drop now, asked at each step: while it says
    // no, the pages stay (the kernel writes them back when it will), and
    // the next step that may covers them.
    using DropNow = std::function<bool()>;

    // Without `dropIf`, nothing is dropped; without `dropNow`, each step
    // drops.
    WrittenRangeFollower(int fd, Reader reader, DropCheck dropIf = {}, DropNow dropNow = {});
    // Stops; a file read to its end (finishAt()) is first written back and
    // dropped whole when it is to be. `fd` must stay open until then.
    ~WrittenRangeFollower();
    WrittenRangeFollower(const WrittenRangeFollower&) = delete;
    WrittenRangeFollower& operator=(const WrittenRangeFollower&) = delete;

    // Any thread, once the bytes are in the file.
    void written(qint64 offset, qint64 size);

    // Reads on to `end` whatever was written, and returns once the reader
    // has had every byte before it; false when a read failed (errno value
    // in error()).
    bool finishAt(qint64 end);

    // The bytes from the start that the reader has had.
    qint64 readEnd() const;
    // A write reached bytes the reader had, or was being handed, when the
    // write was announced (written()): what it had may not be the file's.
    bool rewritten() const;
    int error() const;

private:
    void read();
    void writeBackAndDrop();
    // The end of the run of written bytes from the start. Under the lock.
    qint64 writtenRunEnd() const;

    const int fd_;
    const Reader reader_;
    const DropCheck dropIf_;
    const DropNow dropNow_;
    std::atomic<bool> dropBehind_{false};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable progressed_;
    std::map<qint64, qint64> writtenRanges_; // start -> end, merged
    qint64 readEnd_ = 0;
    // The end of the range being read and handed to the reader, while it
    // is; readEnd_ otherwise.
    qint64 readingTo_ = 0;
    qint64 finishAt_ = -1;
    bool rewritten_ = false;
    bool stop_ = false;
    int error_ = 0;
    std::thread reading_;
    std::thread dropping_;
};
