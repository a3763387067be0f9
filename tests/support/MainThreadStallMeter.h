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
};
