#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

// Where a process's threads spend a stretch of time, read from /proc on a
// thread of its own every few milliseconds while the process runs: per
// group of threads of one name, the user and system seconds they ran
// (/proc/<pid>/task/*/stat), the seconds they were ready to run but waited
// for a processor (schedstat), and what they were seen waiting on off the
// processor: each sample of a sleeping thread counts its state and kernel
// wait channel (wchan; for a thread in uninterruptible sleep the caller
// from its kernel stack too) for the time between samples. A thread that
// ends between two samples loses what it ran since the last one.
class ThreadBreakdown
{
public:
    struct Group
    {
        int threads = 0;
        double user = 0;     // seconds on a processor in user mode
        double system = 0;   // and in the kernel
        double runQueue = 0; // ready to run, waiting for a processor
        // Thread-seconds seen off the processor: "S futex_wait_queue",
        // "D balance_dirty_pages", ...
        QMap<QByteArray, double> waits;
    };

    // `pid` 0 is this process (its sampling thread is not counted).
    explicit ThreadBreakdown(qint64 pid, int everyMs = 10);
    ~ThreadBreakdown();
    ThreadBreakdown(const ThreadBreakdown&) = delete;
    ThreadBreakdown& operator=(const ThreadBreakdown&) = delete;

    // Ends the stretch (reads once more) and returns the groups by name.
    QMap<QByteArray, Group> stop();

    // The group of a thread's name: threads whose names differ only in a
    // count at the end ("conn 3", "conn 12") are one group.
    static QByteArray groupOf(QByteArray name);

    // Prints `groups` as a table, each line indented by `indent`: the
    // groups with at least `minSeconds` of CPU or waits, the largest waits
    // of each.
    static void print(const QMap<QByteArray, Group>& groups, const char* indent, double minSeconds = 0.05);

private:
    struct Thread
    {
        QByteArray name;
        qint64 firstTicks[2] = {0, 0}; // user, system at the first sight
        qint64 lastTicks[2] = {0, 0};
        qint64 firstWaitNs = 0; // schedstat run-queue wait
        qint64 lastWaitNs = 0;
        QMap<QByteArray, double> waits;
    };

    void sample(double seconds, bool first);
    void run();

    const QByteArray taskFolder_;
    const int everyMs_;
    std::atomic<long> selfTid_{0};
    std::map<long, Thread> threads_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
