#pragma once

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <memory>

// The calls that work on other threads (a pool task reading files back, say)
// makes into one object. The object's end closes them before anything of it
// goes: no call is let in after that, the calls under way are told to stop
// (cancelled(), which their long loops check) and the close waits until
// they have left. Shared, so that a caller that kept it can ask after the
// object is gone.
class InFlightCalls
{
public:
    // One call under way, from enter() until it is destroyed; false when the
    // calls were closed.
    class Pass
    {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept = default;
        Pass& operator=(Pass&&) = delete;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass()
        {
            if (calls_) calls_->leave();
        }
        explicit operator bool() const { return calls_ != nullptr; }

    private:
        friend class InFlightCalls;
        explicit Pass(std::shared_ptr<InFlightCalls> calls) : calls_(std::move(calls)) {}
        std::shared_ptr<InFlightCalls> calls_;
    };

    // Any thread.
    static Pass enter(const std::shared_ptr<InFlightCalls>& calls);
    // Any thread: the calls were closed; a call under way stops early.
    bool cancelled() const { return closed_.load(std::memory_order_acquire); }
    // The owner's thread, at its end: lets no call in any more, and waits
    // for those under way. Never from within a call (it would wait for
    // itself). Again, it returns at once.
    void close();

private:
    void leave();

    QMutex lock_;
    QWaitCondition left_;
    int running_ = 0;
    std::atomic<bool> closed_{false};
};
