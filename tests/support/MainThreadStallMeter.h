#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how long the main thread is kept from its event loop: a timer
// ticks every few milliseconds, and the longest gap between two ticks, less
// the tick interval, is the longest time the thread ran something else in
// one go (a window would have been frozen that long).
//
// On a busy machine a gap also holds the time the thread waited for a
// processor; the processor time the thread itself used within the gap is
// kept apart (longestBusyMs), which is what the program's own work costs.
class MainThreadStallMeter : public QObject
{
public:
    explicit MainThreadStallMeter(int intervalMs = 5);

    void start();
    void stop();
    // The longest stall so far, in milliseconds.
    qint64 longestMs() const { return longest_; }
    // The most processor time the main thread used between two ticks, in
    // milliseconds (less the interval, as above).
    qint64 longestBusyMs() const { return longestBusy_; }
    // The share of the measured time the main thread used a processor
    // (0 to 1): a thread that never stalls long may still be busy most of
    // the time, and a window then answers slowly.
    double busyShare() const;
    // The longest time in a row in which the main thread was busy at least
    // half of every quarter second, in milliseconds.
    qint64 longestBusyStretchMs() const { return longestStretch_; }

private:
    void tick();
    static qint64 threadCpuMs();

    int interval_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 lastCpu_ = 0;
    qint64 longest_ = 0;
    qint64 longestBusy_ = 0;
    qint64 startCpu_ = 0;
    qint64 elapsed_ = 0;
    qint64 busy_ = 0;
    qint64 windowStart_ = 0;
    qint64 windowCpu_ = 0;
    qint64 stretch_ = 0;
    qint64 longestStretch_ = 0;
};
