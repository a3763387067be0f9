/*
 * Measures main-thread stalls with a precise QTimer that calls tick() every interval. Each tick
 * compares wall time and the thread's processor time with the previous tick and keeps the largest
 * excess over the interval. Each tick also updates the totals behind busyShare() and judges
 * quarter-second windows. start() resets all state and must come first. stop() takes one last
 * tick, so the gap up to stop counts.
 */
#include "support/MainThreadStallMeter.h"

#include <algorithm>

#include <time.h>

MainThreadStallMeter::MainThreadStallMeter(int intervalMs) : interval_(intervalMs)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &MainThreadStallMeter::tick);
}

qint64 MainThreadStallMeter::threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Processor time is truncated to whole milliseconds.
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

void MainThreadStallMeter::start()
{
    clock_.start();
    last_ = clock_.elapsed();
    lastCpu_ = threadCpuMs();
    longest_ = 0;
    longestBusy_ = 0;
    startCpu_ = lastCpu_;
    elapsed_ = 0;
    busy_ = 0;
    windowStart_ = last_;
    windowCpu_ = lastCpu_;
    stretch_ = 0;
    longestStretch_ = 0;
    timer_.start();
}

void MainThreadStallMeter::stop()
{
    tick();
    timer_.stop();
}

void MainThreadStallMeter::tick()
{
    const qint64 now = clock_.elapsed();
    const qint64 cpu = threadCpuMs();
    if (last_ >= 0) {
        // With a 5 ms interval, ticks at 100 and 142 give a stall of 142 - 100 - 5 = 37 ms.
        longest_ = std::max(longest_, now - last_ - interval_);
        longestBusy_ = std::max(longestBusy_, cpu - lastCpu_ - interval_);
    }
    last_ = now;
    lastCpu_ = cpu;
    elapsed_ = now;
    busy_ = cpu - startCpu_;
    constexpr qint64 kWindowMs = 250;
    if (now - windowStart_ >= kWindowMs) {
        const qint64 wall = now - windowStart_;
        // In a 260 ms window with 130 ms of processor time, 2 × 130 ≥ 260, so the stretch grows by
        // 260. Any less busy window sets the stretch back to 0.
        if (2 * (cpu - windowCpu_) >= wall) {
            stretch_ += wall;
            longestStretch_ = std::max(longestStretch_, stretch_);
        } else {
            stretch_ = 0;
        }
        windowStart_ = now;
        windowCpu_ = cpu;
    }
}

double MainThreadStallMeter::busyShare() const
{
    return elapsed_ > 0 ? double(busy_) / double(elapsed_) : 0.0;
}
