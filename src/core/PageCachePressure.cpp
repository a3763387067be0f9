/*
 * Reads three counters from /proc/vmstat and reports pressure when dirty plus writeback pages
 * reach the background threshold.
 */
#include "core/PageCachePressure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool PageCachePressure::writingBack()
{
    std::FILE* vmstat = std::fopen("/proc/vmstat", "re");
    if (!vmstat) return false;
    long long dirty = -1, writeback = -1, threshold = -1;
    char line[128];
    // Reading stops once all three are found. -1 marks a counter not yet seen, so a missing one,
    // or a zero threshold, answers false.
    while ((dirty < 0 || writeback < 0 || threshold < 0) && std::fgets(line, sizeof line, vmstat)) {
        const auto value = [&line](const char* key, long long& into) {
            const size_t n = std::strlen(key);
            // The space required after the key keeps "nr_dirty" from matching
            // "nr_dirty_background_threshold".
            if (std::strncmp(line, key, n) == 0 && line[n] == ' ') into = std::atoll(line + n + 1);
        };
        value("nr_dirty", dirty);
        value("nr_writeback", writeback);
        value("nr_dirty_background_threshold", threshold);
    }
    std::fclose(vmstat);
    return dirty >= 0 && writeback >= 0 && threshold > 0 && dirty + writeback >= threshold;
}
