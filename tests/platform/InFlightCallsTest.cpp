#include "platform/DelegateLifetime.h"
#include "platform/InFlightCalls.h"
#include "platform/WeakDelegate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// A delegate whose end waits for the calls other threads hold it for.
class Held : public DelegateLifetime
{
public:
    ~Held() override { endCallsFromOtherThreads(); }
    bool ending() const { return callsCancelled(); }
};

} // namespace

// A call under way holds the object's end back and is told to stop; the end
// lets no call in after it, and a call that comes after the object is gone
// finds nothing to call.
TEST(InFlightCalls, AnEndCancelsTheCallsUnderWayWaitsForThemAndLetsNoneInAfter)
{
    auto object = std::make_unique<Held>();
    const WeakDelegate<Held> weak(object.get());
    std::atomic<bool> ended{false};
    std::thread end;
    {
        const WeakDelegate<Held>::Held call = weak.hold();
        ASSERT_TRUE(call);
        EXPECT_FALSE(call->ending());
        end = std::thread([&] {
            object.reset();
            ended = true;
        });
        // The end waits for this call, which learns that it is to stop.
        while (!call->ending())
            std::this_thread::yield();
        EXPECT_FALSE(ended.load());
        EXPECT_FALSE(weak.hold());
    }
    end.join();
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(weak.hold());
    EXPECT_EQ(weak.get(), nullptr);
}
