#pragma once

#include "platform/InFlightCalls.h"

#include <memory>

// Base of a delegate that the objects reporting to it hold weakly: its token
// lives exactly as long as the delegate, so a report that comes after the
// delegate is gone finds the token expired and is dropped (see WeakDelegate).
// The token is also the gate of the calls made into the delegate from other
// threads (WeakDelegate::hold()).
class DelegateLifetime
{
public:
    DelegateLifetime() : token_(std::make_shared<InFlightCalls>()) {}
    virtual ~DelegateLifetime() { token_->close(); }
    DelegateLifetime(const DelegateLifetime&) = delete;
    DelegateLifetime& operator=(const DelegateLifetime&) = delete;

    std::weak_ptr<const void> lifetimeToken() const { return token_; }

protected:
    // First thing at the end of a delegate that work on other threads calls
    // through WeakDelegate::hold(): those calls stop early (see
    // callsCancelled()) and are waited for, before any member goes.
    void endCallsFromOtherThreads() { token_->close(); }
    // Within such a call: the delegate is ending; the call stops at once.
    bool callsCancelled() const { return token_->cancelled(); }

private:
    std::shared_ptr<InFlightCalls> token_;
};
