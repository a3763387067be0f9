#pragma once

#include <cstdint>

// While an instance lives, the calling thread checks file permissions as a
// normal user's process does, also when the tests run as root: the thread's
// effective capabilities lose CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, so
// a folder of mode 0444 cannot be searched and a file of mode 0200 cannot be
// read. Capabilities belong to each thread: other threads are not changed.
// They are given back when the instance goes. For a normal user it changes
// nothing, the thread having neither.
class NoFileAccessOverride
{
public:
    NoFileAccessOverride();
    ~NoFileAccessOverride();
    NoFileAccessOverride(const NoFileAccessOverride&) = delete;
    NoFileAccessOverride& operator=(const NoFileAccessOverride&) = delete;

    // Whether the thread now lacks both (a failed change leaves it as it was).
    bool isInForce() const { return inForce_; }

private:
    std::uint32_t savedEffective_[2] = {};
    bool changed_ = false;
    bool inForce_ = false;
};
