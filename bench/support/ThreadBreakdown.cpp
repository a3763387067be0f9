/*
 * Splits a process's processor and waiting time among groups of like-named threads. The
 * constructor takes a baseline sample of every thread under the task folder and starts a sampler
 * thread that samples again every everyMs. Each sample updates a thread's latest user, system and
 * run-queue figures. For a thread found sleeping (S) or in uninterruptible wait (D), it also adds
 * the time since the previous sample to the place where the thread waits. stop() joins the
 * sampler, takes one last sample and folds each thread's last-minus-first figures into groups by
 * groupOf, and print() lays those groups out as a table.
 */
#include "support/ThreadBreakdown.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A small /proc file whole, empty when it cannot be read (the thread ended).
QByteArray readSmall(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    // A single read of at most 4096 bytes: a longer file comes back cut.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// The first frames of a sleeping thread's kernel stack past the scheduler's
// own: where it waits, and who made it.
QByteArray waitSite(const QByteArray& stack)
{
    // The scheduler's own frames are skipped, so the site names the code that went to sleep.
    static const QList<QByteArray> scheduler{"__schedule",  "schedule",          "io_schedule",
                                             "schedule_timeout", "io_schedule_timeout", "schedule_preempt_disabled",
                                             "schedule_hrtimeout_range", "schedule_hrtimeout_range_clock"};
    QList<QByteArray> frames;
    for (const QByteArray& line : stack.split('\n')) {
        // "[<0>] balance_dirty_pages+0x1c5/0x9d0"
        const qsizetype space = line.indexOf(' ');
        if (space < 0) continue;
        QByteArray name = line.mid(space + 1);
        // Drops the offset and size: balance_dirty_pages+0x1c5/0x9d0 becomes balance_dirty_pages.
        name.truncate(name.indexOf('+') < 0 ? name.size() : name.indexOf('+'));
        if (name.isEmpty() || scheduler.contains(name)) continue;
        frames.append(name);
        // Two frames, innermost first, joined as "A < B": the waiting function, then its caller.
        if (frames.size() == 2) break;
    }
    return frames.join(" < ");
}

} // namespace

QByteArray ThreadBreakdown::groupOf(QByteArray name)
{
    name = name.trimmed();
    // Strips a trailing number and its separators: worker-12 and worker_3 both become worker, and
    // a name made only of such characters becomes "?".
    while (!name.isEmpty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '#' ||
                               name.back() == ' ' || name.back() == '-' || name.back() == '_'))
        name.chop(1);
    return name.isEmpty() ? QByteArrayLiteral("?") : name;
}

ThreadBreakdown::ThreadBreakdown(qint64 pid, int everyMs)
    : taskFolder_(pid > 0 ? QByteArray("/proc/") + QByteArray::number(pid) + "/task/" : QByteArray("/proc/self/task/")),
      everyMs_(everyMs)
{
    // The baseline runs on the constructing thread before the sampler exists, so the sampler is
    // not among the threads it records.
    sample(0, true);
    thread_ = std::thread([this] { run(); });
}

ThreadBreakdown::~ThreadBreakdown()
{
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void ThreadBreakdown::run()
{
    // The sampler's own id, skipped from then on so its reading of /proc is not counted.
    selfTid_.store(long(::syscall(SYS_gettid)));
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    while (!stop_.load()) {
        // The real elapsed time is credited, not everyMs, since sleeping and sampling run over.
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs_));
        const qint64 now = clock.nsecsElapsed();
        sample(double(now - last) / 1e9, false);
        last = now;
    }
}

void ThreadBreakdown::sample(double seconds, bool first)
{
    DIR* dir = ::opendir(taskFolder_.constData());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const long tid = std::atol(entry->d_name);
        if (tid == selfTid_.load()) continue;
        const QByteArray folder = taskFolder_ + entry->d_name + '/';
        const QByteArray stat = readSmall(folder + "stat");
        // The name sits in parentheses and may itself hold spaces or ')', so it ends at the last
        // ')'; the fields after ") " start with the state.
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < 0) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 13) continue;
        // fields[11] and fields[12] are utime and stime, in clock ticks.
        const qint64 user = fields[11].toLongLong();
        const qint64 system = fields[12].toLongLong();
        const QList<QByteArray> schedstat = readSmall(folder + "schedstat").trimmed().split(' ');
        // schedstat's second value is the nanoseconds spent waiting on a run queue.
        const qint64 waitNs = schedstat.size() > 1 ? schedstat[1].toLongLong() : 0;

        // Looking it up before operator[] tells a new thread from a known one.
        const auto found = threads_.find(tid);
        Thread& thread = threads_[tid];
        if (found == threads_.end()) {
            thread.name = stat.mid(open + 1, close - open - 1);
            // Born during the stretch: all it ran counts.
            if (first) {
                thread.firstTicks[0] = user;
                thread.firstTicks[1] = system;
                thread.firstWaitNs = waitNs;
            }
        }
        thread.lastTicks[0] = user;
        thread.lastTicks[1] = system;
        thread.lastWaitNs = waitNs;

        const char state = fields[0].isEmpty() ? '?' : fields[0][0];
        // The baseline counts no waits, and a running thread is not waiting.
        if (first || (state != 'S' && state != 'D')) continue;
        QByteArray where = readSmall(folder + "wchan").trimmed();
        // For D, two frames of the kernel stack replace wchan when the stack can be read.
        if (state == 'D') {
            const QByteArray site = waitSite(readSmall(folder + "stack"));
            if (!site.isEmpty()) where = site;
        }
        // The key is state, space, site, such as "D balance_dirty_pages"; sums are thread-seconds,
        // so two threads in one wait for 0.5 s add 1.0.
        thread.waits[QByteArray(1, state) + ' ' + (where.isEmpty() ? QByteArrayLiteral("?") : where)] += seconds;
    }
    ::closedir(dir);
}

QMap<QByteArray, ThreadBreakdown::Group> ThreadBreakdown::stop()
{
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    // The last sample has zero seconds, so it only refreshes the latest figures and adds no wait.
    sample(0, false);
    const double tick = double(::sysconf(_SC_CLK_TCK));
    QMap<QByteArray, Group> groups;
    for (const auto& [tid, thread] : threads_) {
        Group& group = groups[groupOf(thread.name)];
        ++group.threads;
        // Ticks to seconds with the system's clock tick rate.
        group.user += double(thread.lastTicks[0] - thread.firstTicks[0]) / tick;
        group.system += double(thread.lastTicks[1] - thread.firstTicks[1]) / tick;
        group.runQueue += double(thread.lastWaitNs - thread.firstWaitNs) / 1e9;
        for (auto it = thread.waits.constBegin(); it != thread.waits.constEnd(); ++it)
            group.waits[it.key()] += it.value();
    }
    return groups;
}

void ThreadBreakdown::print(const QMap<QByteArray, Group>& groups, const char* indent, double minSeconds)
{
    std::printf("%s%-18s %3s %7s %7s %7s  %s\n", indent, "threads", "n", "user s", "sys s", "runq s",
                "off-CPU thread-seconds (state, kernel wait site)");
    double user = 0, system = 0, runQueue = 0;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        const Group& g = it.value();
        user += g.user;
        system += g.system;
        runQueue += g.runQueue;
        QList<QPair<double, QByteArray>> waits;
        for (auto w = g.waits.constBegin(); w != g.waits.constEnd(); ++w)
            if (w.value() >= minSeconds) waits.append({w.value(), w.key()});
        // A group is shown when its processor and run-queue seconds reach minSeconds or one of its
        // waits does; it counts in the "all" row either way.
        if (g.user + g.system + g.runQueue < minSeconds && waits.isEmpty()) continue;
        std::sort(waits.begin(), waits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QByteArray text;
        for (qsizetype i = 0; i < waits.size() && i < 5; ++i)
            text += (i ? "; " : "") + waits[i].second + ' ' + QByteArray::number(waits[i].first, 'f', 2);
        std::printf("%s%-18.18s %3d %7.2f %7.2f %7.2f  %s\n", indent, it.key().constData(), g.threads, g.user,
                    g.system, g.runQueue, text.constData());
    }
    std::printf("%s%-18s %3s %7.2f %7.2f %7.2f\n", indent, "all", "", user, system, runQueue);
}
