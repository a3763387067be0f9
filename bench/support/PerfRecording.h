#pragma once

#include <QProcess>
#include <QString>

// Where a process's processor time goes, down to kernel functions: `perf
// record` samples its threads with their call chains from construction to
// stop(); print() tells, per group of threads of one name, the seconds on a
// processor and, of those, the seconds spent within each of a few kernel
// paths a writer under memory pressure goes through (the buffered write,
// the copy into the page cache, getting a page, direct reclaim and
// compaction, the dirty-page throttle, lock spinning, the socket receive).
// Needs `perf` (Debian's linux-perf) and the right to trace the process;
// without them it says so and prints nothing else.
class PerfRecording
{
public:
    PerfRecording(qint64 pid, QString dataFile);
    ~PerfRecording();
    PerfRecording(const PerfRecording&) = delete;
    PerfRecording& operator=(const PerfRecording&) = delete;

    void stop();
    void print(const char* indent) const;

private:
    QString dataFile_;
    QProcess perf_;
    bool started_ = false;
};
