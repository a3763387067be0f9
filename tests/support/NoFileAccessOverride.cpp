/*
 * Drops the two file-permission override capabilities from the calling thread's effective set when
 * constructed, through raw capget and capset calls, and on destruction writes back the effective
 * sets it saved, but only if it had changed them.
 */
#include "support/NoFileAccessOverride.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Both capability numbers are below 32, so the two bits lie in the first of the two 32-bit words
// that version 3 of the interface uses.
constexpr std::uint32_t kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// This thread's capability sets (pid 0: the calling thread).
bool readCaps(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool writeCaps(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

NoFileAccessOverride::NoFileAccessOverride()
{
    __user_cap_data_struct data[2] = {};
    if (!readCaps(data)) return;
    savedEffective_[0] = data[0].effective;
    savedEffective_[1] = data[1].effective;
    // Neither bit is set, as for a normal user: there is nothing to drop and nothing for the
    // destructor to restore.
    if ((data[0].effective & kOverrides) == 0) {
        inForce_ = true;
        return;
    }
    // Only the effective set changes; the permitted set keeps both bits, which is what lets the
    // destructor raise them again.
    data[0].effective &= ~kOverrides;
    changed_ = writeCaps(data);
    inForce_ = changed_;
}

NoFileAccessOverride::~NoFileAccessOverride()
{
    if (!changed_) return;
    __user_cap_data_struct data[2] = {};
    // The sets are read again so that permitted and inheritable are written back as they are now,
    // with only effective replaced.
    if (!readCaps(data)) return;
    data[0].effective = savedEffective_[0];
    data[1].effective = savedEffective_[1];
    writeCaps(data);
}
