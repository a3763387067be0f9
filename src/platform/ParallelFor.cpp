/*
 * Hands out indices from one atomic counter to helper threads and to the calling thread, which
 * works too, then joins every helper before returning.
 */
#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void ParallelFor::run(qsizetype count, int threads, const std::function<void(qsizetype)>& each)
{
    if (count <= 0 || !each) return;
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            each(i);
    };
    // count 3, threads 8: min(3, 8) − 1 = 2 helpers; threads of 0 or less counts as 1.
    const qsizetype helpers = std::min<qsizetype>(count, std::max(threads, 1)) - 1;
    std::vector<std::thread> running;
    running.reserve(size_t(helpers));
    for (qsizetype t = 0; t < helpers; ++t)
        running.emplace_back(work);
    work();
    for (std::thread& thread : running)
        thread.join();
}
