#pragma once

// Whether the machine's page cache is under write pressure: its dirty pages
// and those being written back have reached the kernel's background
// threshold (/proc/vmstat), from which the kernel writes back on its own and
// new pages come from reclaiming others. False where it cannot be told.
class PageCachePressure
{
public:
    static bool writingBack();
};
