/*
 * Measures machine-wide memory, pressure and processor counters over a stretch. The constructor
 * takes a first snapshot and the free high-order memory, then starts a sampler thread; stop()
 * joins that thread and takes the second snapshot. Snapshots map a counter name to its value, read
 * from /proc/vmstat, /proc/pressure and /proc/stat plus a monotonic clock, so each figure is after
 * minus before of one key, and a key the kernel lacks reads as 0 through QMap::value. Only the
 * sampler sees the peaks of dirty and writeback pages, which two snapshots would miss. print()
 * reads after_, which only stop() fills, so it must follow stop().
 */
#include "support/SystemMemoryDelta.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <chrono>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>

namespace {

QByteArray readAll(const char* path)
{
    QFile file(QString::fromLatin1(path));
    // Empty when the file is missing or unreadable, so the parsers below see no lines and their
    // counters stay absent.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "nr_dirty 1234" lines of /proc/vmstat, the few that are read.
const QList<QByteArray>& vmstatKeys()
{
    // Only these names are kept from /proc/vmstat; every other line is skipped.
    static const QList<QByteArray> keys{
        "nr_dirty",        "nr_writeback",        "nr_free_pages",         "nr_dirty_threshold",
        "nr_dirty_background_threshold",          "nr_dirtied",            "nr_written",
        "pgscan_kswapd",   "pgscan_direct",       "pgsteal_kswapd",        "pgsteal_direct",
        "allocstall_normal", "allocstall_movable", "compact_stall",        "compact_fail",
        "compact_success", "compact_migrate_scanned", "compact_free_scanned", "pgmigrate_success",
        "workingset_refault_file", "pgpgout",     "pgpgin",                "pgscan_direct_throttle"};
    return keys;
}

// Free memory in blocks of order 4 (64 KiB) and up, in MiB, from
// /proc/buddyinfo: what an allocation of a large folio finds without
// reclaim or compaction.
double freeHighOrderMiB()
{
    double pages = 0;
    for (const QByteArray& line : readAll("/proc/buddyinfo").split('\n')) {
        // simplified() collapses the column padding, so fields[4] is the order-0 count; an order-4
        // block is 1 << 4 = 16 pages, 64 KiB with 4 KiB pages, and a line with fewer fields adds
        // only the orders it has.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "Node 0, zone Normal c0 c1 ... c10"
        for (qsizetype order = 4; 4 + order < fields.size(); ++order)
            pages += double(fields[4 + order].toLongLong()) * double(1 << order);
    }
    return pages * double(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

} // namespace

SystemMemoryDelta::SystemMemoryDelta()
{
    // Taken before the snapshot and the thread start, so it describes memory as the stretch
    // begins.
    freeHighOrderMiB_ = freeHighOrderMiB();
    before_ = readCounters();
    // Started last, once before_ is set; it runs until stop_ is set.
    thread_ = std::thread([this] { run(); });
}

SystemMemoryDelta::~SystemMemoryDelta()
{
    stop();
}

double SystemMemoryDelta::loadAverage()
{
    return readAll("/proc/loadavg").split(' ').value(0).toDouble();
}

QMap<QByteArray, qint64> SystemMemoryDelta::readCounters()
{
    QMap<QByteArray, qint64> counters;
    for (const QByteArray& line : readAll("/proc/vmstat").split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        // space > 0 skips empty lines and lines with no value after the key.
        if (space > 0 && vmstatKeys().contains(key)) counters[key] = line.mid(space + 1).toLongLong();
    }
    // "some avg10=0.00 avg60=0.00 avg300=0.00 total=123" (µs)
    for (const char* kind : {"memory", "io"}) {
        const QByteArray path = QByteArray("/proc/pressure/") + kind;
        for (const QByteArray& line : readAll(path.constData()).split('\n')) {
            const qsizetype total = line.indexOf("total=");
            if (total < 0) continue;
            // The key is the kind plus the line's first word, such as memory_some or io_full; the
            // total is in microseconds, divided by 1e6 in print().
            counters[QByteArray(kind) + '_' + line.left(line.indexOf(' '))] = line.mid(total + 6).trimmed().toLongLong();
        }
    }
    // "cpu user nice system idle iowait irq softirq steal ..." in ticks
    const QList<QByteArray> cpu = readAll("/proc/stat").split('\n').value(0).simplified().split(' ');
    // Index 0 is the "cpu" label; busy sums user, nice, system, irq, softirq and steal, so idle
    // and iowait stay out of it.
    if (cpu.size() > 8) {
        counters["cpu_busy"] = cpu[1].toLongLong() + cpu[2].toLongLong() + cpu[3].toLongLong() + cpu[6].toLongLong() +
                               cpu[7].toLongLong() + cpu[8].toLongLong();
        counters["cpu_iowait"] = cpu[5].toLongLong();
    }
    QElapsedTimer now;
    now.start();
    // A monotonic stamp in milliseconds, so the stretch's length is the difference between the two
    // snapshots.
    counters["clock_ms"] = now.msecsSinceReference();
    return counters;
}

void SystemMemoryDelta::run()
{
    pthread_setname_np(pthread_self(), "vmstat sampler");
    // Polls every 20 ms, so a peak shorter than that can be missed.
    while (!stop_.load()) {
        for (const QByteArray& line : readAll("/proc/vmstat").split('\n')) {
            // The trailing spaces keep nr_dirty_threshold and the like from matching, and 9 and 13
            // are the prefix lengths; only this thread writes the peaks, so loading and then
            // storing loses nothing.
            if (line.startsWith("nr_dirty "))
                maxDirty_.store(std::max(maxDirty_.load(), line.mid(9).toLongLong()));
            else if (line.startsWith("nr_writeback "))
                maxWriteback_.store(std::max(maxWriteback_.load(), line.mid(13).toLongLong()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void SystemMemoryDelta::stop()
{
    // exchange lets stop() run once; the destructor's later call returns here.
    if (stop_.exchange(true)) return;
    // Joined before the second snapshot so the peaks are final when print() reads them.
    if (thread_.joinable()) thread_.join();
    after_ = readCounters();
    const double tick = double(::sysconf(_SC_CLK_TCK));
    // Ticks to seconds: 250 busy ticks at 100 ticks per second are 2.5 processor seconds.
    busyCpu_ = double(after_.value("cpu_busy") - before_.value("cpu_busy")) / tick;
    seconds_ = double(after_.value("clock_ms") - before_.value("clock_ms")) / 1000.0;
}

void SystemMemoryDelta::print(const char* indent) const
{
    // MiB per page; every counter kept in pages is multiplied by it.
    const double page = double(::sysconf(_SC_PAGESIZE)) / 1048576.0;
    const auto delta = [this](const char* key) { return after_.value(key) - before_.value(key); };
    const auto mib = [&](const char* key) { return double(delta(key)) * page; };
    const double tick = double(::sysconf(_SC_CLK_TCK));
    // The processor seconds available are processors × seconds rounded: 8 processors over 2.4 s
    // give 8 × 2 = 16.
    std::printf("%smachine over %.2f s: CPU busy %.1f s of %ld, iowait %.1f s; pressure memory some %.2f s full "
                "%.2f s, io some %.2f s full %.2f s\n",
                indent, seconds_, busyCpu_, long(::sysconf(_SC_NPROCESSORS_ONLN)) * long(seconds_ + 0.5),
                double(delta("cpu_iowait")) / tick, double(delta("memory_some")) / 1e6,
                double(delta("memory_full")) / 1e6, double(delta("io_some")) / 1e6, double(delta("io_full")) / 1e6);
    // The limits come from the first snapshot, the peaks from the sampler.
    std::printf("%sdirty MiB: at start %.0f, most %.0f, at end %.0f (limit %.0f, background %.0f); writeback most "
                "%.0f MiB; dirtied %.0f MiB, written back %.0f MiB\n",
                indent, double(before_.value("nr_dirty")) * page, double(maxDirty_.load()) * page,
                double(after_.value("nr_dirty")) * page, double(before_.value("nr_dirty_threshold")) * page,
                double(before_.value("nr_dirty_background_threshold")) * page, double(maxWriteback_.load()) * page,
                mib("nr_dirtied"), mib("nr_written"));
    std::printf("%sreclaim MiB: scanned kswapd %.0f direct %.0f, stolen kswapd %.0f direct %.0f; alloc stalls %lld, "
                "direct throttle %lld; free at start %.0f MiB (%.0f MiB in blocks of 64 KiB+), at end %.0f MiB\n",
                indent, mib("pgscan_kswapd"), mib("pgscan_direct"), mib("pgsteal_kswapd"), mib("pgsteal_direct"),
                (long long)(delta("allocstall_normal") + delta("allocstall_movable")),
                (long long)delta("pgscan_direct_throttle"), double(before_.value("nr_free_pages")) * page,
                freeHighOrderMiB_, double(after_.value("nr_free_pages")) * page);
    // pgpgin and pgpgout count KiB, so they are divided by 1024 rather than scaled by the page
    // size.
    std::printf("%scompaction: stalls %lld (failed %lld, succeeded %lld), pages scanned migrate %lld free %lld, "
                "migrated %lld; refaults %.0f MiB; disk in %.0f MiB out %.0f MiB\n",
                indent, (long long)delta("compact_stall"), (long long)delta("compact_fail"),
                (long long)delta("compact_success"), (long long)delta("compact_migrate_scanned"),
                (long long)delta("compact_free_scanned"), (long long)delta("pgmigrate_success"),
                mib("workingset_refault_file"), double(delta("pgpgin")) / 1024.0, double(delta("pgpgout")) / 1024.0);
}
