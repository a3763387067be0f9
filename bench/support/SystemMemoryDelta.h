#pragma once

#include <QByteArray>
#include <QMap>

#include <atomic>
#include <thread>

// What the whole machine's memory and processors did over a stretch: the
// page-cache counters of /proc/vmstat that a writer under memory pressure
// meets (pages dirtied and written back, pages scanned and reclaimed by
// kswapd and by the allocating tasks themselves, allocation stalls,
// compaction, migration, refaults), the stall totals of /proc/pressure
// (memory and io), the busy processor seconds of /proc/stat, and the most
// dirty and written-back pages seen, sampled every 20 ms.
class SystemMemoryDelta
{
public:
    SystemMemoryDelta();
    ~SystemMemoryDelta();
    SystemMemoryDelta(const SystemMemoryDelta&) = delete;
    SystemMemoryDelta& operator=(const SystemMemoryDelta&) = delete;

    // Ends the stretch.
    void stop();
    // The processor seconds the machine was busy over the stretch (all
    // processes), for telling another's load from the measured one's.
    double busyCpuSeconds() const { return busyCpu_; }
    // Prints the deltas on a few lines, each indented by `indent`.
    void print(const char* indent) const;

    // The 1-minute load average now.
    static double loadAverage();

private:
    static QMap<QByteArray, qint64> readCounters();
    void run();

    QMap<QByteArray, qint64> before_;
    QMap<QByteArray, qint64> after_;
    double freeHighOrderMiB_ = 0; // free memory in blocks of 64 KiB or more, at the start
    double busyCpu_ = 0;
    double seconds_ = 0;
    std::atomic<qint64> maxDirty_{0};
    std::atomic<qint64> maxWriteback_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
