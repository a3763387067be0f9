#pragma once

#include "platform/DelegateLifetime.h"

#include <memory>
#include <type_traits>

// A weak reference to a delegate of type T (anything with lifetimeToken(),
// such as a DelegateLifetime): get() answers the delegate while it lives and
// null afterwards. Set on the thread that owns the delegate. A copy may be
// read on another thread (a write queue, a pool task), as a QPointer may:
// the delegate can go right after get() answered, so such a caller relies on
// its owner destroying the delegate only once that work is done, or holds it
// (hold()).
template <typename T> class WeakDelegate
{
public:
    WeakDelegate() = default;
    explicit WeakDelegate(T* delegate) { reset(delegate); }

    void reset(T* delegate = nullptr)
    {
        delegate_ = delegate;
        token_ = delegate ? delegate->lifetimeToken() : std::weak_ptr<const void>();
    }
    T* get() const { return delegate_ && !token_.expired() ? delegate_ : nullptr; }

    // The delegate held for a call from another thread: while a Held lives,
    // the delegate's end waits for it (a DelegateLifetime that ends its
    // calls from other threads first thing). Null when the delegate is gone
    // or ending.
    class Held
    {
    public:
        Held() = default;
        Held(InFlightCalls::Pass pass, T* delegate) : pass_(std::move(pass)), delegate_(delegate) {}
        T* get() const { return delegate_; }
        T* operator->() const { return delegate_; }
        explicit operator bool() const { return delegate_ != nullptr; }

    private:
        InFlightCalls::Pass pass_;
        T* delegate_ = nullptr;
    };
    // Any thread.
    Held hold() const
    {
        static_assert(std::is_base_of_v<DelegateLifetime, T>, "only a DelegateLifetime gates its calls");
        const std::shared_ptr<const void> token = token_.lock();
        if (!delegate_ || !token) return Held();
        // A DelegateLifetime's token is the gate of its calls.
        InFlightCalls::Pass pass = InFlightCalls::enter(
            std::const_pointer_cast<InFlightCalls>(std::static_pointer_cast<const InFlightCalls>(token)));
        if (!pass) return Held();
        return Held(std::move(pass), delegate_);
    }

private:
    T* delegate_ = nullptr;
    std::weak_ptr<const void> token_;
};
