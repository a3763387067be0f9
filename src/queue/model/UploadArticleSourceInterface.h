#pragma once

#include "queue/model/Queue.h"
#include "queue/model/Segment.h"

#include <QtGlobal>

// What the queue controller asks of the source of ready-to-post upload
// articles (the yEnc encoder of posting). The queue controller makes it when
// it is made, through the maker registered at start-up, and owns it.
//
// A hand-out has two steps so that the queue never reads or encodes under its
// own lock: booking (cheap, no file touched) and reading. Lock order: the
// queue's `arrayLock` before the source's own booking lock, which is a leaf;
// its file lock is never held together with the queue's lock.
class UploadArticleSourceInterface
{
public:
    // A segment chosen for posting and set to ArticleStatus::Uploading, not
    // read yet. `turn` is its place in the reading order.
    struct Booking
    {
        SegmentPtr segment;
        QueuePtr job;
        quint64 turn = 0;
        explicit operator bool() const { return segment != nullptr; }
    };

    virtual ~UploadArticleSourceInterface() = default;

    // The job's next waiting segment, booked; empty when none waits. Called
    // on a connection thread under the queue's `arrayLock`.
    virtual Booking bookNextSegmentForQueue(const QueuePtr& job) = 0;
    // Reads, names and encodes the booked segment; false when it cannot be
    // read whole or encoded (the caller then calls readFailed()). Called with
    // the queue's lock released, exactly once per booking.
    virtual bool encodeBookedSegment(const Booking& booking) = 0;
    // The end of a failed read. Called under the queue's `arrayLock`.
    virtual void readFailed(const SegmentPtr& segment, const QueuePtr& job) = 0;
    // Closes the open file unless a booked segment still waits to be read.
    virtual void closeFileIfIdle() = 0;
    // Gives `segment` a Message-ID of its own ("Part<segnr>of<segtotal>.
    // <prefix>.<suffix>", without angle brackets). The queue names every
    // article of an upload when it cuts the job, so that the save state
    // holds the ID before the article first goes out.
    virtual void makeMidForSegment(const SegmentPtr& segment) = 0;
};
