/*
 * Runs `perf record` on another process's threads for the life of the object, then turns a `perf
 * report` of the same data file into a summary per thread group. The constructor starts sampling
 * and stop() ends it with SIGINT. print() reads the file perf writes as it exits, so it belongs
 * after stop(). Report rows are folded into groups by ThreadBreakdown::groupOf. Their self
 * percentages are summed and ranked, their inclusive percentages are added up under the kernel
 * paths of kPaths, and every percentage becomes seconds through the report's event count.
 */
#include "support/PerfRecording.h"

#include "support/ThreadBreakdown.h"

#include <QFile>
#include <QList>
#include <QMap>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// The kernel paths told apart, each by the function it goes through.
struct Path
{
    const char* label;
    const char* function;
};
// A row counts toward a path only when its symbol, without its tag, equals the function exactly;
// rows of other functions go into no path.
const Path kPaths[] = {
    {"syscalls", "entry_SYSCALL_64_after_hwframe"},
    {"page faults", "asm_exc_page_fault"},
    {"buffered write", "ext4_buffered_write_iter"},
    {"copy into cache", "copy_folio_from_iter_atomic"},
    {"get a cache page", "__filemap_get_folio"},
    {"direct compaction", "__alloc_pages_direct_compact"},
    {"direct reclaim", "__alloc_pages_direct_reclaim"},
    {"dirty throttle", "balance_dirty_pages"},
    {"lock spin", "native_queued_spin_lock_slowpath"},
    {"read", "filemap_read"},
    {"socket receive", "tcp_recvmsg"},
    {"futex", "do_futex"},
    {"fadvise/sync_file_range", "ksys_sync_file_range"},
};

struct GroupProfile
{
    double self = 0; // per cent of all samples
    // Summed inclusive (children) percentage per path label.
    QMap<QByteArray, double> within;
    // Self percentage and full symbol of each row with any self time; print() sorts this list and
    // keeps five.
    QList<QPair<double, QByteArray>> hottest;
};

} // namespace

PerfRecording::PerfRecording(qint64 pid, QString dataFile) : dataFile_(std::move(dataFile))
{
    perf_.setProcessChannelMode(QProcess::MergedChannels);
    // perf's own messages go to a .log file beside the data, not to the benchmark's output.
    perf_.setStandardOutputFile(dataFile_ + QStringLiteral(".log"));
    perf_.start(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-q"), QStringLiteral("-F"),
                                          QStringLiteral("499"), QStringLiteral("-g"), QStringLiteral("-p"),
                                          QString::number(pid), QStringLiteral("-o"), dataFile_});
    // started_ gates print(): without it, the message below is all that is ever printed.
    started_ = perf_.waitForStarted(5000);
    if (!started_) std::printf("    (perf could not be started: %s)\n", qPrintable(perf_.errorString()));
    // It attaches to the process's threads after it starts.
    if (started_) std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

PerfRecording::~PerfRecording()
{
    // Stops first so perf has exited before its files are removed.
    stop();
    QFile::remove(dataFile_);
    QFile::remove(dataFile_ + QStringLiteral(".old"));
    QFile::remove(dataFile_ + QStringLiteral(".log"));
}

void PerfRecording::stop()
{
    // Already finished or never started: a second call, such as the destructor's, does nothing.
    if (perf_.state() == QProcess::NotRunning) return;
    ::kill(pid_t(perf_.processId()), SIGINT);
    // SIGINT lets perf write out its data; after 60 s it is killed instead and the file may be
    // incomplete.
    if (!perf_.waitForFinished(60000)) {
        perf_.kill();
        perf_.waitForFinished();
    }
}

void PerfRecording::print(const char* indent) const
{
    if (!started_) return;
    QProcess report;
    // --children adds an inclusive column before self, -g none keeps call chains out of the text,
    // and -t makes '|' the separator, so each row splits into children, self, comm and symbol.
    report.start(QStringLiteral("perf"),
                 {QStringLiteral("report"), QStringLiteral("-i"), dataFile_, QStringLiteral("--children"),
                  QStringLiteral("--sort"), QStringLiteral("comm,sym"), QStringLiteral("-g"), QStringLiteral("none"),
                  QStringLiteral("-t"), QStringLiteral("|"), QStringLiteral("--stdio")});
    report.closeWriteChannel();
    if (!report.waitForFinished(300000)) {
        report.kill();
        return;
    }
    double nanoseconds = 0;
    QMap<QByteArray, GroupProfile> groups;
    for (const QByteArray& line : report.readAllStandardOutput().split('\n')) {
        if (line.startsWith("# Event count (approx.): ")) {
            // 25 is the length of the prefix; the count is read as nanoseconds, the base of every
            // seconds figure below.
            nanoseconds = line.mid(25).trimmed().toDouble();
            continue;
        }
        if (line.startsWith('#')) continue;
        // " 98.89% | 0.00%  |comm |[k] symbol"
        const QList<QByteArray> fields = line.split('|');
        if (fields.size() < 4) continue;
        // chopped(1) drops the '%': " 98.89% " gives 98.89.
        const double children = fields[0].trimmed().chopped(1).toDouble();
        const double self = fields[1].trimmed().chopped(1).toDouble();
        GroupProfile& group = groups[ThreadBreakdown::groupOf(fields[2])];
        const QByteArray symbol = fields[3].trimmed();
        // Drops the tag before the first space, leaving the bare function name to match against
        // kPaths.
        const QByteArray name = symbol.mid(symbol.indexOf(' ') + 1);
        group.self += self;
        if (self > 0) group.hottest.append({self, symbol});
        for (const Path& path : kPaths)
            if (name == path.function) group.within[path.label] += children;
    }
    // No event count line, or a zero one, leaves nothing to convert.
    if (nanoseconds <= 0) {
        std::printf("%s(perf recorded nothing)\n", indent);
        return;
    }
    // 10 per cent of a count of 5e9 is 0.1 × 5e9 / 1e9 = 0.5 s.
    const auto seconds = [nanoseconds](double percent) { return percent / 100.0 * nanoseconds / 1e9; };
    std::printf("%sperf, processor seconds by thread group and kernel path (inclusive), hottest functions "
                "(self):\n",
                indent);
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        GroupProfile& group = it.value();
        // Groups under 0.05 s of self time are left out; paths under 0.02 s are left off a group's
        // line.
        if (seconds(group.self) < 0.05) continue;
        QByteArray paths;
        for (const Path& path : kPaths) {
            const double s = seconds(group.within.value(path.label));
            if (s >= 0.02) paths += QByteArray(paths.isEmpty() ? "" : ", ") + path.label + ' ' + QByteArray::number(s, 'f', 2);
        }
        std::sort(group.hottest.begin(), group.hottest.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        QByteArray hottest;
        for (qsizetype i = 0; i < group.hottest.size() && i < 5; ++i)
            hottest += QByteArray(i ? ", " : "") + group.hottest[i].second + ' ' +
                       QByteArray::number(seconds(group.hottest[i].first), 'f', 2);
        // Two lines per group: its name cut to 16 characters, its self seconds and paths, then its
        // five hottest functions.
        std::printf("%s  %-16.16s %6.2f s: %s\n%s  %-16s          hottest: %s\n", indent, it.key().constData(),
                    seconds(group.self), paths.constData(), indent, "", hottest.constData());
    }
}
