// A download job as a user runs it, imported to finished: four files with a
// PAR2 set of about 10 % (index and volumes), posted as yEnc articles of
// 700 KiB, fetched over 20 connections from the scripted news server on
// 127.0.0.1, written, verified (and repaired) and moved on by the engine as
// the program wires it. Prints per job: the wall time from the import to the
// job's end, the time from the last article in to the last file in place,
// the download rate, the peak resident set and the CPU seconds of the
// program side.
//
// With --rar the job's data files are stored in a RAR set of volumes of
// 100 MB (made by hand, as no RAR writer is at hand), which the PAR2 set
// covers: the job is extracted (unar), and with articles missing repaired
// first, then cleaned up; post-processing and its syncs take their share.
//
// With --program the built program itself runs the job, and where its time
// went is read from its log: each status of the job as it was reached, when
// the download folder's files-on-disk store was made, each save of the
// queue with its length, the span from "All files written" to
// "Finished" and, within it, the wait at "Moving from temp" for the save
// that must precede the move. With --busy another process writes a fresh
// large file to the same disk, from a second before the job starts; the
// file takes at most 8 GiB (BINORAMA_BENCH_BUSY_MIB) of the disk, written
// again from its start into space freed ahead of the writer.
//
// Each run of the program and of the yardstick also prints where its time
// and processor went: per group of threads of one name, user and system
// seconds, seconds waiting for a processor and what the threads were seen
// waiting on off the processor (kernel wait sites); the same for the busy
// writer; the machine's page-cache counters over the run (dirty pages,
// reclaim, compaction, allocation stalls, memory and io pressure); the load
// average and other processes' processor seconds. With --perf, also the
// kernel paths of the processor time per thread group (perf).
//
// The program side runs in a process of its own, and so does the server,
// which serves each article when it is asked for it from files prepared
// once and held in memory (locked, so that a busy disk never slows the
// server): the peak resident set is the download's alone.
//
//   bench_download_job                 200 MB, 2 GB, and 2 GB with 5 articles missing
//   bench_download_job MB [MISSING] [--busy] [--program] [--rar] [--perf]    one job
//   bench_download_job [MB] --plain [--busy] [--rar] [--perf]
//       the yardstick: the job's bytes (data and PAR2 set) written by one thread, nothing else
//   bench_download_job MB --paired ROUNDS [--missing N] [--busy] [--rar] [--perf]
//       rounds of the old build (BINORAMA_BENCH_OLD_PROGRAM), the new one
//       (BINORAMA_BENCH_PROGRAM, by default this build's) in turn first, and
//       the yardstick; a table of the rounds and the medians at the end
//
// The prepared files (data, PAR2 set, articles) are kept between runs in
// $BINORAMA_BENCH_CACHE, by default <tmp>/binorama-bench-download; a 2 GB job
// takes about 4.5 GB there and a minute or more to prepare.

#include "core/MemoryArenas.h"
#include "engine/EngineControllers.h"
#include "nntp/NNTPServersController.h"
#include "platform/UserDefaults.h"
#include "queue/NZBController.h"
#include "queue/QueueController.h"
#include "queue/model/Queue.h"
#include "queue/model/StatusCodes.h"

#include "support/ArticleFixtures.h"
#include "support/EventLoop.h"
#include "support/NzbFixture.h"
#include "support/Par2SetMaker.h"
#include "support/Rar4Builder.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/ScriptedNntpServer.h"
#include "support/ScriptedServerEntry.h"
#include "support/TempHome.h"

#include "support/PerfRecording.h"
#include "support/SystemMemoryDelta.h"
#include "support/ThreadBreakdown.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStorageInfo>
#include <QTime>

#include "queue/files/ArticleDecodePool.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 kArticleBytes = 700 * 1024;
constexpr int kDataFiles = 4;
constexpr int kConnections = 20;
// The most the busy writer's file takes on the disk, unless
// BINORAMA_BENCH_BUSY_MIB says otherwise: past it the writer goes on from
// the file's start, into space it frees just ahead of itself.
constexpr qint64 kBusyFileBytes = qint64(8) << 30;
// The space freed at a time ahead of the busy writer.
constexpr qint64 kBusyHoleBytes = qint64(64) << 20;
// How long it writes before the job (or the yardstick) starts.
constexpr int kBusyLeadMs = 1000;

// The volumes of the RAR set: 100 MB of stored data each.
constexpr qint64 kRarVolumeBytes = 100 * 1000 * 1000;

// What a job is: its size, the articles no server has, and whether its data
// files come in a RAR set.
struct JobShape
{
    qint64 megabytes = 2000;
    int missing = 0;
    bool rar = false;
};

// The shape as the processes of the benchmark pass it on: "MB MISSING
// rar|data", read back from `at` on.
QStringList shapeArguments(const JobShape& shape)
{
    return {QString::number(shape.megabytes), QString::number(shape.missing),
            shape.rar ? QStringLiteral("rar") : QStringLiteral("data")};
}
JobShape shapeFrom(const QStringList& arguments, qsizetype at)
{
    return {arguments.value(at).toLongLong(), arguments.value(at + 1).toInt(),
            arguments.value(at + 2) == QLatin1String("rar")};
}

QString cacheFolder(const JobShape& shape)
{
    QString base = qEnvironmentVariable("BINORAMA_BENCH_CACHE");
    if (base.isEmpty()) base = QDir::tempPath() + QStringLiteral("/binorama-bench-download");
    return base +
           QStringLiteral("/MB%1%2").arg(shape.megabytes).arg(shape.rar ? QStringLiteral("-rar") : QString());
}

QString dataName(int i)
{
    return QStringLiteral("holiday.part%1.bin").arg(i + 1);
}

// The RAR set's volume names, "holiday.part01.rar" ...
QStringList rarVolumeNames(qint64 megabytes)
{
    const qint64 bytes = megabytes * 1000 * 1000;
    return Rar4Builder::volumeNames(QStringLiteral("holiday"),
                                    int((bytes + kRarVolumeBytes - 1) / kRarVolumeBytes),
                                    Rar4Builder::Naming::PartN);
}

// The file whose articles go missing: the first data file, or volume.
QString firstPosted(const JobShape& shape)
{
    return shape.rar ? rarVolumeNames(shape.megabytes).value(0) : dataName(0);
}

QByteArray midOf(const QString& file, qint64 article)
{
    return QStringLiteral("%1.part%2@bench.test").arg(file).arg(article + 1).toUtf8();
}

// The articles made missing: spread over the first data file (or volume).
QSet<QByteArray> missingMids(const JobShape& shape)
{
    QSet<QByteArray> mids;
    for (int i = 0; i < shape.missing; ++i)
        mids.insert(midOf(firstPosted(shape), 10 + 20 * i));
    return mids;
}

bool writeDataFile(const QString& path, qint64 bytes, quint64 seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    quint64 state = seed;
    for (qint64 written = 0; written < bytes; written += chunk.size()) {
        auto* words = reinterpret_cast<quint64*>(chunk.data());
        for (qsizetype i = 0; i < chunk.size() / 8; ++i) {
            // splitmix64
            quint64 z = (state += 0x9E3779B97F4A7C15ULL);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            words[i] = z ^ (z >> 31);
        }
        const qint64 n = std::min<qint64>(chunk.size(), bytes - written);
        if (f.write(chunk.constData(), n) != n) return false;
    }
    return true;
}

// The data files stored in RAR volumes of kRarVolumeBytes beside them,
// which take their place in `data`.
bool storeInRarSet(const QString& folder, QStringList& data)
{
    Rar4Builder set;
    for (const QString& name : std::as_const(data)) {
        QFile f(folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly)) return false;
        set.addFile(name, f.readAll());
    }
    QStringList volumes;
    for (const QString& path : set.writeVolumes(folder, QStringLiteral("holiday"), kRarVolumeBytes))
        volumes << QFileInfo(path).fileName();
    if (volumes.isEmpty()) return false;
    for (const QString& name : std::as_const(data))
        QFile::remove(folder + QLatin1Char('/') + name);
    data = volumes;
    return true;
}

// Data files (or their RAR set), PAR2 set, every article in its transfer
// form in one file with an index ("mid offset length" lines), and the NZB
// (index first, then the data files, then the volumes). Made once per shape.
bool prepare(const QString& folder, const JobShape& shape)
{
    if (QFile::exists(folder + QStringLiteral("/ready"))) return true;
    QDir().mkpath(folder);
    const qint64 total = shape.megabytes * 1000 * 1000;
    QStringList data;
    for (int i = 0; i < kDataFiles; ++i) {
        data << dataName(i);
        if (!writeDataFile(folder + QLatin1Char('/') + data.last(), total / kDataFiles, 1000 + quint64(i)))
            return false;
    }
    if (shape.rar && !storeInRarSet(folder, data)) return false;
    // About 280 slices whatever the size, so that making the set takes time
    // in proportion to the size only; 10 % of them as recovery blocks.
    const qint64 slice = std::max<qint64>(1, (total + 280 * kArticleBytes - 1) / (280 * kArticleBytes)) * kArticleBytes;
    const int blocks = int((total / slice + 9) / 10);
    QString output;
    const QStringList par2 =
        Par2SetMaker::create(folder, QStringLiteral("holiday"), data, slice, blocks, &output, 3600 * 1000);
    if (par2.isEmpty()) {
        std::fprintf(stderr, "par2: %s\n", qPrintable(output));
        return false;
    }
    QStringList posted{QFileInfo(par2.first()).fileName()};
    posted += data;
    for (qsizetype i = 1; i < par2.size(); ++i)
        posted << QFileInfo(par2[i]).fileName();

    QFile articles(folder + QStringLiteral("/articles.bin"));
    QFile index(folder + QStringLiteral("/articles.idx"));
    if (!articles.open(QIODevice::WriteOnly) || !index.open(QIODevice::WriteOnly)) return false;
    NzbFixture nzb;
    for (qsizetype f = 0; f < posted.size(); ++f) {
        QFile in(folder + QLatin1Char('/') + posted[f]);
        if (!in.open(QIODevice::ReadOnly)) return false;
        const qint64 size = in.size();
        const int count = int(std::max<qint64>(1, (size + kArticleBytes - 1) / kArticleBytes));
        NzbFixture::File file;
        file.subject = NzbFixture::subjectFor(posted[f], int(f + 1), int(posted.size()), count);
        for (int a = 0; a < count; ++a) {
            const QByteArray bytes = in.read(kArticleBytes);
            ArticleFixtures::YencPart part;
            part.name = posted[f].toUtf8();
            part.fileSize = size;
            part.part = a + 1;
            part.total = count;
            part.begin = qint64(a) * kArticleBytes + 1;
            const QByteArray block = ArticleFixtures::yencBody(bytes, part);
            const QByteArray mid = midOf(posted[f], a);
            index.write(mid + ' ' + QByteArray::number(articles.pos()) + ' ' +
                        QByteArray::number(block.size()) + '\n');
            articles.write(block);
            file.articles.append({block.size(), a + 1, QString::fromUtf8(mid)});
        }
        nzb.addFile(file);
    }
    if (!nzb.write(folder + QStringLiteral("/holiday.nzb"))) return false;
    QFile ready(folder + QStringLiteral("/ready"));
    return ready.open(QIODevice::WriteOnly);
}

// The server process: prepares the files, serves them, and says
// "ready <port> <nzb>" on its standard output.
int serve(const JobShape& shape)
{
    const QString folder = cacheFolder(shape);
    QElapsedTimer prepared;
    prepared.start();
    if (!prepare(folder, shape)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(folder));
        return 1;
    }
    QHash<QByteArray, QPair<qint64, qint64>> where;
    QFile index(folder + QStringLiteral("/articles.idx"));
    if (!index.open(QIODevice::ReadOnly)) return 1;
    while (!index.atEnd()) {
        const QList<QByteArray> fields = index.readLine().trimmed().split(' ');
        if (fields.size() == 3) where.insert('<' + fields[0] + '>', {fields[1].toLongLong(), fields[2].toLongLong()});
    }
    QSet<QByteArray> gone;
    for (const QByteArray& mid : missingMids(shape))
        gone.insert('<' + mid + '>');
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/articles.bin")).constData(), O_RDONLY);
    if (fd < 0) return 1;
    // The articles stay in memory, locked, as a news server across a
    // network serves them: a busy disk on this machine slows the program,
    // never the server it downloads from.
    const qint64 size = QFileInfo(folder + QStringLiteral("/articles.bin")).size();
    void* map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED || ::mlock(map, size_t(size)) != 0) {
        std::fprintf(stderr, "cannot hold the articles in memory: %s\n", std::strerror(errno));
        return 1;
    }
    const char* articles = static_cast<const char*>(map);

    ScriptedNntpServer server;
    server.setArticleSource([&where, gone, articles, size](const QByteArray& mid) -> std::optional<QByteArray> {
        const auto it = where.constFind(mid);
        if (it == where.constEnd() || gone.contains(mid) || it->first + it->second > size) return std::nullopt;
        return QByteArray(articles + it->first, qsizetype(it->second));
    });
    if (!server.start()) return 1;
    std::printf("ready %u %s %.1f\n", unsigned(server.port()),
                qPrintable(folder + QStringLiteral("/holiday.nzb")), double(prepared.elapsed()) / 1000.0);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The program side: times taken from the file parts' statuses as the
// scheduler is told of them.
class TimingQueueController : public QueueController
{
public:
    void statusChangedForFilepart(const QueuePtr& filepart, qint64 fromValue, qint64 toValue) override
    {
        const qint64 now = clock.nsecsElapsed();
        if (toValue == FilePartStatus::Downloaded) lastArticle = std::max(lastArticle, now);
        if (toValue == FilePartStatus::WriteFinished) lastWritten = std::max(lastWritten, now);
        QueueController::statusChangedForFilepart(filepart, fromValue, toValue);
    }
    QElapsedTimer clock;
    qint64 lastArticle = 0;
    qint64 lastWritten = 0;
};

// The resident set now, in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(::sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// The /proc folder of this process ("self") or of another one.
QString procFolder(qint64 pid = 0)
{
    return pid > 0 ? QStringLiteral("/proc/%1").arg(pid) : QStringLiteral("/proc/self");
}

// A field of a /proc status file in kB ("RssAnon:"), 0 when absent.
qint64 statusKiB(const QString& proc, const char* key)
{
    QFile file(proc + QStringLiteral("/status"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray status = file.readAll();
    const qsizetype at = status.indexOf(key);
    if (at < 0) return 0;
    const qsizetype end = status.indexOf('\n', at);
    return status.mid(at + qsizetype(std::strlen(key)), end - at - qsizetype(std::strlen(key)))
        .trimmed()
        .split(' ')
        .first()
        .toLongLong();
}

// The largest anonymous part of a process's resident set, read every few
// milliseconds on a thread of its own until it is destroyed.
class AnonymousPeak
{
public:
    explicit AnonymousPeak(QString proc)
        : proc_(std::move(proc)), thread_([this] {
              while (!stop_.load()) {
                  const qint64 anon = statusKiB(proc_, "RssAnon:");
                  if (anon > peakKiB_.load()) peakKiB_.store(anon);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {}
    ~AnonymousPeak()
    {
        stop_.store(true);
        thread_.join();
    }
    double peakMiB() const { return double(peakKiB_.load()) / 1024.0; }

private:
    const QString proc_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> peakKiB_{0};
    std::thread thread_;
};

// User and system seconds of a process's threads named `name`.
QPair<double, double> threadSeconds(const QString& proc, const QByteArray& name)
{
    const double tick = double(::sysconf(_SC_CLK_TCK));
    double user = 0, system = 0;
    const QString tasks = proc + QStringLiteral("/task/");
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + tid + QStringLiteral("/comm"));
        QFile stat(tasks + tid + QStringLiteral("/stat"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // Fields after the name in parentheses: state is the 3rd, utime the
        // 14th and stime the 15th of the whole line.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) continue;
        user += double(fields[11].toLongLong()) / tick;
        system += double(fields[12].toLongLong()) / tick;
    }
    return {user, system};
}

// The busy writer's process body: writes a fresh file at `path` with 1 MiB
// blocks, as a large copy does, until it is killed. Once the file holds
// `cap` bytes it goes on from its start, first punching out the blocks
// (and their cached pages) it is about to write again, so that every write
// still takes new pages and new blocks as a fresh file's do, in bounded
// space. Says "busy" on its standard output once the file is open.
int writeBusily(const QString& path, qint64 cap)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(i * 131 + 7);
    std::printf("busy\n");
    std::fflush(stdout);
    cap = std::max(cap / kBusyHoleBytes, qint64(2)) * kBusyHoleBytes;
    for (qint64 written = 0;; written += block.size()) {
        const qint64 at = written % cap;
        if (written >= cap && at % kBusyHoleBytes == 0 &&
            ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(at), off_t(kBusyHoleBytes)) != 0)
            return 1;
        if (::pwrite(fd, block.constData(), size_t(block.size()), off_t(at)) != block.size()) return 1;
    }
}

// The busy writer's cap: BINORAMA_BENCH_BUSY_MIB, else kBusyFileBytes.
qint64 busyFileBytes()
{
    const qint64 mib = qEnvironmentVariableIntValue("BINORAMA_BENCH_BUSY_MIB");
    return mib > 0 ? mib << 20 : kBusyFileBytes;
}

// The CPU seconds a process has used so far (all its threads, ended ones
// too), 0 once it is gone.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// The busy writer, in a process of its own, writing into `folder` from
// kBusyLeadMs before start() returns until it is destroyed; its file is
// removed then.
class BusyWriter
{
public:
    explicit BusyWriter(const QString& folder) : file_(folder + QStringLiteral("/busy-writer.bin")) {}
    ~BusyWriter()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
        QFile::remove(file_);
    }
    // Returns once the writer has written for kBusyLeadMs.
    bool start()
    {
        process_.setReadChannel(QProcess::StandardOutput);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--busy-writer"), file_});
        QByteArray said;
        while (!said.contains("busy") && process_.waitForReadyRead(60 * 1000))
            said += process_.readAll();
        if (!said.contains("busy")) {
            std::fprintf(stderr, "the busy writer did not start\n");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyLeadMs));
        return true;
    }
    qint64 pid() const { return process_.state() == QProcess::Running ? process_.processId() : 0; }

private:
    const QString file_;
    QProcess process_;
};

// Where one run's time and processor went, from just before the measured
// process starts its work to its end: per thread of it and of the busy
// writer and of the news server (ThreadBreakdown), the machine's memory counters
// (SystemMemoryDelta) and, with BINORAMA_BENCH_PERF set, the kernel paths
// its processor time went through (PerfRecording). Also what the machine
// was doing apart from this run: the load average at the start and the
// processor seconds of other processes over the run.
class RoundBreakdown
{
public:
    // `pid` 0 is this process; the busy writer and the server, when there
    // are, are the run's too: their processor time is not another's.
    RoundBreakdown(qint64 pid, qint64 busyPid, qint64 serverPid = 0)
        : pid_(pid > 0 ? pid : qint64(::getpid())), busyPid_(busyPid), serverPid_(serverPid),
          load_(SystemMemoryDelta::loadAverage())
    {
        own_ << pid_ << qint64(::getpid());
        if (busyPid_ > 0) own_ << busyPid_;
        if (serverPid_ > 0) own_ << serverPid_;
        for (const qint64 p : own_)
            cpuBefore_ += processCpuSeconds(p);
        threads_ = std::make_unique<ThreadBreakdown>(pid);
        if (busyPid_ > 0) busyThreads_ = std::make_unique<ThreadBreakdown>(busyPid_, 20);
        if (serverPid_ > 0) serverThreads_ = std::make_unique<ThreadBreakdown>(serverPid_, 20);
        if (qEnvironmentVariableIsSet("BINORAMA_BENCH_PERF"))
            perf_ = std::make_unique<PerfRecording>(pid_, QDir::tempPath() + QStringLiteral("/bench-perf-%1.data").arg(pid_));
    }
    // The end of the measured span: before the process is asked to quit.
    void stop()
    {
        groups_ = threads_->stop();
        if (busyThreads_) busyGroups_ = busyThreads_->stop();
        if (serverThreads_) serverGroups_ = serverThreads_->stop();
        memory_.stop();
        double cpuAfter = 0;
        for (const qint64 p : own_)
            cpuAfter += processCpuSeconds(p);
        others_ = std::max(0.0, memory_.busyCpuSeconds() - (cpuAfter - cpuBefore_));
        if (perf_) perf_->stop();
    }
    double load() const { return load_; }
    double othersCpu() const { return others_; }
    void print() const
    {
        std::printf("    load %.2f at the start; other processes' CPU over the run %.1f s\n", load_, others_);
        ThreadBreakdown::print(groups_, "    ");
        if (!busyGroups_.isEmpty()) {
            std::printf("    the busy writer:\n");
            ThreadBreakdown::print(busyGroups_, "    ");
        }
        if (!serverGroups_.isEmpty()) {
            std::printf("    the news server:\n");
            ThreadBreakdown::print(serverGroups_, "    ");
        }
        memory_.print("    ");
        if (perf_) perf_->print("    ");
    }

private:
    const qint64 pid_;
    const qint64 busyPid_;
    const qint64 serverPid_;
    QList<qint64> own_;
    const double load_;
    double cpuBefore_ = 0;
    double others_ = 0;
    SystemMemoryDelta memory_;
    std::unique_ptr<ThreadBreakdown> threads_;
    std::unique_ptr<ThreadBreakdown> busyThreads_;
    std::unique_ptr<ThreadBreakdown> serverThreads_;
    std::unique_ptr<PerfRecording> perf_;
    QMap<QByteArray, ThreadBreakdown::Group> groups_;
    QMap<QByteArray, ThreadBreakdown::Group> busyGroups_;
    QMap<QByteArray, ThreadBreakdown::Group> serverGroups_;
};

// The server process for the job, started at once, killed when destroyed.
class ServerProcess
{
public:
    explicit ServerProcess(const JobShape& shape)
    {
        process_.setReadChannel(QProcess::StandardOutput);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(),
                       QStringList{QStringLiteral("--serve")} + shapeArguments(shape));
        QByteArray line;
        while (!line.endsWith('\n') && process_.waitForReadyRead(3600 * 1000))
            line += process_.readLine();
        const QList<QByteArray> ready = line.trimmed().split(' ');
        if (ready.size() != 4 || ready[0] != "ready") {
            std::fprintf(stderr, "the server did not start: %s\n", line.constData());
            return;
        }
        port_ = quint16(ready[1].toUInt());
        nzb_ = QString::fromUtf8(ready[2]);
    }
    ~ServerProcess()
    {
        process_.kill();
        process_.waitForFinished();
    }
    bool isReady() const { return port_ != 0; }
    qint64 pid() const { return process_.processId(); }
    quint16 port() const { return port_; }
    QString nzb() const { return nzb_; }

private:
    QProcess process_;
    quint16 port_ = 0;
    QString nzb_;
};

double cpuSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int client(const JobShape& shape, bool busy)
{
    const qint64 megabytes = shape.megabytes;
    const int missing = shape.missing;
    const ServerProcess server(shape);
    if (!server.isReady()) return 1;
    const quint16 port = server.port();
    const QString nzb = server.nzb();

    int rc = 0;
    {
        TempHome home;
        ScriptedDialogAnswerer dialogs;
        UserDefaults::standard().setObject(home.makeFolder(QStringLiteral("incoming")),
                                           QStringLiteral("downloadPath"));
        EngineControllers engine;
        TimingQueueController* scheduler = nullptr;
        EngineControllers::Hooks hooks;
        hooks.makeQueueController = [&scheduler] {
            auto timing = std::make_unique<TimingQueueController>();
            scheduler = timing.get();
            return std::unique_ptr<QueueController>(std::move(timing));
        };
        engine.initControllers(hooks);
        NNTPServersController* list = engine.nntpServersController();
        addScriptedServerEntry(*list, port, QStringLiteral("Bench"), kConnections);
        list->buildLocalArrays();

        // The busy writer writes beside the download folder, on its disk.
        BusyWriter writer(home.path());
        if (busy && !writer.start()) rc = 1;

        const double idle = residentMiB();
        const QPair<double, double> poolBefore = threadSeconds(procFolder(), ArticleDecodePool::kThreadName);
        std::unique_ptr<AnonymousPeak> anonymous = std::make_unique<AnonymousPeak>(procFolder());
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        scheduler->clock.start();
        engine.nzbController()->parseFileUrl(nzb, false);
        QueuePtr job;
        // Finished, or stopped: errors, not enough blocks, paused.
        const QSet<qint64> ends{JobStatus::Finished,
                                JobStatus::CorruptFileOrWrongPassword,
                                JobStatus::NoRepairFiles,
                                JobStatus::NotEnoughRepairBlocks,
                                JobStatus::FilePartFailed,
                                JobStatus::PausedPossiblyIncomplete};
        const bool ended = waitUntil(
            [&] {
                if (!job)
                    for (const QueuePtr& q : engine.queueController()->queueArray())
                        if (q->nzbFile() == nzb) job = q;
                return job && (ends.contains(job->status()) || job->isPaused());
            },
            3600 * 1000);
        const double wall = double(scheduler->clock.nsecsElapsed()) / 1e9;
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        const QPair<double, double> poolAfter = threadSeconds(procFolder(), ArticleDecodePool::kThreadName);
        const double anonymousPeak = anonymous->peakMiB();
        anonymous.reset();

        const double download = double(scheduler->lastArticle) / 1e9;
        std::printf("%5lld MB, %d missing%s: status %lld%s  wall %.2f s  last article at %.2f s (%.0f MB/s)  "
                    "last file in place %.3f s after it  peak RSS %.1f MiB (%.1f MiB anonymous; %.1f MiB before "
                    "the import)  CPU %.1f s (+%.1f s in tools)  decode pool user %.2f s system %.2f s\n",
                    (long long)megabytes, missing, busy ? ", busy disk" : "", job ? (long long)job->status() : -1LL,
                    ended && job && job->status() == JobStatus::Finished ? "" : " (NOT FINISHED)", wall, download,
                    download > 0 ? double(megabytes) / download : 0.0,
                    double(scheduler->lastWritten - scheduler->lastArticle) / 1e9,
                    double(after.ru_maxrss) / 1024.0, anonymousPeak, idle, cpuSeconds(after) - cpuSeconds(before),
                    cpuSeconds(children), poolAfter.first - poolBefore.first, poolAfter.second - poolBefore.second);
        std::fflush(stdout);
        if (!ended || !job || job->status() != JobStatus::Finished) rc = 1;
    }
    return rc;
}

// The clock time of a log line ("LEVEL   HH:mm:ss.zzz | ...") in seconds
// since midnight; negative when the line has none.
double logLineSeconds(const QByteArray& line)
{
    const qsizetype bar = line.indexOf(" | ");
    if (bar < 12) return -1;
    const QTime t = QTime::fromString(QString::fromLatin1(line.mid(bar - 12, 12)), QStringLiteral("HH:mm:ss.zzz"));
    return t.isValid() ? double(t.msecsSinceStartOfDay()) / 1000.0 : -1;
}

// Where the program's time went, read from its log: each status of the job
// as it was reached, each save of the queue with its length, and the spans
// that a busy disk stretches (the drain of the writes, the wait at the move
// out of the temporary folder for the save that must precede it, and the
// whole of post-processing). Times count from `startClock` (seconds since
// midnight when the program was started). Answers the spans in seconds
// (-1 where the log does not say).
struct Phases
{
    // From the first step after the download (the repair, or the join
    // before the extraction) to "Finished".
    double post = -1;
    // From "Repairing" to "Repair finished", and from "Extracting" to
    // "Extraction finished", each the first time.
    double repair = -1;
    double extract = -1;
};
Phases printPhases(const QString& logPath, double startClock)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly)) return {};
    struct Mark
    {
        double at;
        QByteArray text;
    };
    QList<Mark> statuses;
    QList<QPair<double, double>> saves; // begun at, seconds taken
    double saveBegun = -1;
    double storeMade = -1; // the files-on-disk store of the download folder
    const auto since = [startClock](double clock) {
        double d = clock - startClock;
        if (d < -43200) d += 86400; // past midnight
        return d;
    };
    while (!log.atEnd()) {
        const QByteArray line = log.readLine().trimmed();
        const double clock = logLineSeconds(line);
        if (clock < 0) continue;
        const QByteArray body = line.mid(line.indexOf(" | ") + 3);
        if (body.contains("FOD Database not found. Creating a new one.")) {
            if (storeMade < 0) storeMade = since(clock);
        } else if (body.contains("Writing SaveState.")) {
            saveBegun = since(clock);
        } else if (body.contains("SaveState written in: ")) {
            const QByteArray tail = body.mid(body.indexOf("written in: ") + 12);
            saves.append({saveBegun, tail.split(' ').first().toDouble()});
        } else if (body.startsWith("[QueueController statusChangedForQueueObject]") && body.endsWith(')')) {
            const qsizetype open = body.lastIndexOf('(');
            statuses.append({since(clock), body.mid(open + 1, body.size() - open - 2)});
        }
    }
    const auto firstAt = [&statuses](const char* text) {
        for (const Mark& m : statuses)
            if (m.text == text) return m.at;
        return -1.0;
    };
    std::printf("    job statuses:");
    for (const Mark& m : statuses)
        std::printf(" %s @%.2f;", m.text.constData(), m.at);
    if (storeMade >= 0) std::printf("\n    files-on-disk store made @%.2f", storeMade);
    std::printf("\n    saves (begun @s: seconds):");
    double longest = 0;
    for (const auto& [at, seconds] : saves) {
        std::printf(" @%.2f: %.2f;", at, seconds);
        longest = std::max(longest, seconds);
    }
    const double written = firstAt("All files written");
    const double moving = firstAt("Moving from temp");
    const double moved = firstAt("Moving from temp done");
    const double finished = firstAt("Finished");
    const double repairing = firstAt("Queued for repairing");
    const double joining = firstAt("Prepare joining fileparts");
    const double postStart = repairing >= 0 ? repairing : joining;
    const auto span = [](double from, double to) { return from >= 0 && to >= 0 ? to - from : -1.0; };
    Phases phases;
    phases.post = span(postStart, finished);
    phases.repair = span(firstAt("Repairing"), firstAt("Repair finished"));
    phases.extract = span(firstAt("Extracting"), firstAt("Extraction finished"));
    std::printf(
        "\n    phases: import and download to all files written %.2f s; all files written to finished "
        "%.2f s (of which the wait for the save and the move out of temp %.2f s); post-processing "
        "%.2f s (repair %.2f s, extraction %.2f s); %lld saves, longest %.2f s\n",
        written, span(written, finished), span(moving, moved), phases.post, phases.repair, phases.extract,
        (long long)saves.size(), longest);
    return phases;
}

// The whole program: the built executable, started on the NZB with no
// window shown (offscreen) in a temporary home whose settings and server
// store are prepared as a user leaves them. Its figures are read from /proc
// once its log says the job is finished, before it is asked to quit; the
// wall time counts from its start.
int programClient(const JobShape& shape, bool busy)
{
    const qint64 megabytes = shape.megabytes;
    const int missing = shape.missing;
    const ServerProcess server(shape);
    if (!server.isReady()) return 1;
    int rc = 0;
    {
        TempHome home;
        // This process's own log lines go elsewhere: the log is the program's.
        UserDefaults& d = UserDefaults::standard();
        d.registerDefaults({{QStringLiteral("logFilePath"), home.path() + QStringLiteral("/bench-process.log")}});
        d.setObject(home.makeFolder(QStringLiteral("incoming")), QStringLiteral("downloadPath"));
        d.setBool(false, QStringLiteral("showDialogMakeDefaultForNZB"));
        d.setDouble(50e6, QStringLiteral("minFreeSpace"));
        d.setBool(false, QStringLiteral("checkForUpdates"));
        d.synchronize();
        {
            NNTPServersController list;
            addScriptedServerEntry(list, server.port(), QStringLiteral("Bench"), kConnections);
            if (!list.saveNNTPServers()) return 1;
        }
        BusyWriter writer(home.path());
        if (busy && !writer.start()) rc = 1;

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setStandardOutputFile(home.path() + QStringLiteral("/program.out"));
        QElapsedTimer clock;
        clock.start();
        const double startClock = double(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0;
        // Another build of the program may be measured instead.
        const QString executable =
            qEnvironmentVariable("BINORAMA_BENCH_PROGRAM", QStringLiteral(BINORAMA_BINARY_DIR "/src/binorama"));
        program.start(executable, {server.nzb()});
        if (!program.waitForStarted(20000)) return 1;
        const QString proc = procFolder(program.processId());
        std::unique_ptr<AnonymousPeak> anonymous = std::make_unique<AnonymousPeak>(proc);
        RoundBreakdown breakdown(program.processId(), writer.pid(), server.pid());

        // The log is read as it grows.
        QFile log(home.logFilePath());
        QByteArray tail;
        const bool finished = waitUntil(
            [&] {
                if (!log.isOpen() && !log.open(QIODevice::ReadOnly)) return false;
                tail = tail.right(64) + log.readAll();
                return tail.contains("Queue Finished ") || program.state() == QProcess::NotRunning;
            },
            3600 * 1000) &&
                              program.state() == QProcess::Running;
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        breakdown.stop();
        const double peak = double(statusKiB(proc, "VmHWM:")) / 1024.0;
        const double anonymousPeak = anonymous->peakMiB();
        anonymous.reset();
        const double cpu = processCpuSeconds(program.processId());
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!program.waitForFinished(120000)) {
            program.kill();
            program.waitForFinished();
        }
        std::printf("%5lld MB, %d missing%s, the whole program: %s  wall %.2f s from its start  peak RSS %.1f MiB "
                    "(%.1f MiB anonymous)  CPU %.1f s\n",
                    (long long)megabytes, missing, busy ? ", busy disk" : "",
                    finished ? "finished" : "NOT FINISHED", wall, peak, anonymousPeak, cpu);
        const Phases phases = printPhases(home.logFilePath(), startClock);
        breakdown.print();
        std::printf("RESULT program %s wall=%.3f post=%.3f repair=%.3f extract=%.3f rss=%.1f load=%.2f "
                    "others=%.1f\n",
                    finished ? "ok" : "failed", wall, phases.post, phases.repair, phases.extract, peak,
                    breakdown.load(), breakdown.othersCpu());
        std::fflush(stdout);
        if (!finished) rc = 1;
    }
    return rc;
}

// The bytes the job puts on disk: its data files (or RAR set) and its PAR2
// set, as the prepared cache holds them.
qint64 jobBytes(const JobShape& shape)
{
    qint64 bytes = shape.rar ? 0 : shape.megabytes * 1000 * 1000;
    const QDir cache(cacheFolder(shape));
    for (const QFileInfo& posted :
         cache.entryInfoList({QStringLiteral("*.par2"), QStringLiteral("*.rar")}, QDir::Files))
        bytes += posted.size();
    return bytes;
}

// The yardstick for a busy disk: the job's bytes (data and PAR2 set)
// written by one thread in blocks of 1 MiB into a file of the same folder,
// with nothing else to do, timed to the last write's return (no sync), as
// the job's own writes are.
int plainWrite(const JobShape& shape, bool busy)
{
    const qint64 megabytes = shape.megabytes;
    TempHome home;
    BusyWriter writer(home.path());
    if (busy && !writer.start()) return 1;
    const QString path = home.path() + QStringLiteral("/plain-write.bin");
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(i * 37 + 11);
    const qint64 total = jobBytes(shape);
    std::unique_ptr<AnonymousPeak> anonymous = std::make_unique<AnonymousPeak>(procFolder());
    RoundBreakdown breakdown(0, writer.pid());
    QElapsedTimer clock;
    clock.start();
    qint64 slowest = 0;
    for (qint64 at = 0; at < total; at += block.size()) {
        const qint64 before = clock.nsecsElapsed();
        const size_t n = size_t(std::min<qint64>(block.size(), total - at));
        if (::pwrite(fd, block.constData(), n, off_t(at)) != ssize_t(n)) return 1;
        slowest = std::max(slowest, clock.nsecsElapsed() - before);
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    breakdown.stop();
    const double peak = double(statusKiB(procFolder(), "VmHWM:")) / 1024.0;
    anonymous.reset();
    ::close(fd);
    QFile::remove(path);
    std::printf("%5lld MB (%.0f MB with the PAR2 set)%s, a plain write: %.2f s (%.0f MB/s), slowest write of 1 MiB "
                "%.3f s\n",
                (long long)megabytes, double(total) / 1e6, busy ? ", busy disk" : "", seconds,
                double(total) / 1e6 / seconds, double(slowest) / 1e9);
    breakdown.print();
    std::printf("RESULT plain ok wall=%.3f rss=%.1f load=%.2f others=%.1f\n", seconds, peak, breakdown.load(),
                breakdown.othersCpu());
    std::fflush(stdout);
    return 0;
}

// Runs this benchmark with `arguments` in a process of its own, its output
// passed on as it comes; `result`, when given, gets its "RESULT ..." line.
// `program`, when not empty, is the build of the program it measures.
int runInProcess(const QStringList& arguments, QByteArray* result = nullptr, const QString& program = {})
{
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!program.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BINORAMA_BENCH_PROGRAM"), program);
        run.setProcessEnvironment(env);
    }
    run.start(QCoreApplication::applicationFilePath(), arguments);
    QByteArray pending;
    const auto pass = [&] {
        pending += run.readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end + 1);
            pending.remove(0, end + 1);
            if (result && line.startsWith("RESULT ")) *result = line.trimmed();
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        }
        std::fflush(stdout);
    };
    while (!run.waitForFinished(200))
        pass();
    pass();
    return run.exitCode();
}

// A "RESULT kind ok wall=.. rss=.. load=.. others=.." line's field, -1
// when it has none.
double resultField(const QByteArray& result, const char* key)
{
    for (const QByteArray& field : result.split(' '))
        if (field.startsWith(QByteArray(key) + '=')) return field.mid(qsizetype(std::strlen(key)) + 1).toDouble();
    return -1;
}

double median(QList<double> values)
{
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Paired rounds: in each, the old build and the new one run the job (in
// turn first), then the yardstick writes the same bytes, each under a fresh
// busy writer started a second before (with `busy`); the writes of the run
// before are synced first. Ends with the table of the rounds, the medians
// and the ratios to the yardstick.
int pairedRounds(const JobShape& shape, int rounds, bool busy)
{
    const qint64 megabytes = shape.megabytes;
    const QString newer =
        qEnvironmentVariable("BINORAMA_BENCH_PROGRAM", QStringLiteral(BINORAMA_BINARY_DIR "/src/binorama"));
    const QString older = qEnvironmentVariable("BINORAMA_BENCH_OLD_PROGRAM");
    if (older.isEmpty()) {
        std::fprintf(stderr, "--paired needs the old build's program in BINORAMA_BENCH_OLD_PROGRAM\n");
        return 1;
    }
    std::printf(
        "paired rounds of %lld MB%s, %d articles missing%s: old %s, new %s\n", (long long)megabytes,
        shape.rar ? " in a RAR set" : "", shape.missing,
        busy ? qPrintable(QStringLiteral(", busy disk (its file at most %1 MiB)").arg(busyFileBytes() >> 20))
             : "",
        qPrintable(older), qPrintable(newer));
    // Room for the job's files and the busy writer's beside what others
    // need of the disk: a run waits for it rather than fill the disk.
    // An extracted job holds its data twice until its clean-up.
    const qint64 room =
        jobBytes(shape) * (shape.rar ? 2 : 1) + (busy ? busyFileBytes() : 0) + (qint64(2) << 30);
    const auto waitForRoom = [room] {
        for (int minutes = 0;; ++minutes) {
            const qint64 free = QStorageInfo(QDir::tempPath()).bytesAvailable();
            if (free >= room) return;
            if (minutes % 10 == 0)
                std::printf("(waiting for %lld MiB free on the disk, %lld MiB now)\n", (long long)(room >> 20),
                            (long long)(free >> 20));
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::minutes(1));
        }
    };
    const QString disk = busy ? QStringLiteral("busy") : QStringLiteral("quiet");
    const QStringList job = QStringList{QStringLiteral("--client")} + shapeArguments(shape) +
                            QStringList{disk, QStringLiteral("program")};
    struct Row
    {
        QByteArray first;
        QByteArray old, now, plain;
    };
    QList<Row> rows;
    for (int round = 0; round < rounds; ++round) {
        Row row;
        row.first = round % 2 ? "new" : "old";
        for (int turn = 0; turn < 2; ++turn) {
            const bool oldTurn = (round % 2 == 0) == (turn == 0);
            waitForRoom();
            ::sync();
            std::printf("\n== round %d, %s build\n", round + 1, oldTurn ? "old" : "new");
            std::fflush(stdout);
            runInProcess(job, oldTurn ? &row.old : &row.now, oldTurn ? older : newer);
        }
        waitForRoom();
        ::sync();
        std::printf("\n== round %d, the yardstick\n", round + 1);
        std::fflush(stdout);
        runInProcess(QStringList{QStringLiteral("--plain")} + shapeArguments(shape) + QStringList{disk},
                     &row.plain);
        rows.append(row);
    }
    std::printf("\n%s rounds, wall seconds (load at the start / other processes' CPU seconds over the run):\n",
                busy ? "busy" : "quiet");
    std::printf("round first   old                    new                    yardstick\n");
    QList<double> olds, news, plains, oldRss, newRss;
    QMap<QByteArray, QList<double>> oldSpans, newSpans;
    const QList<QByteArray> spans{"post", "repair", "extract"};
    const auto cell = [](const QByteArray& result) {
        if (result.isEmpty() || !result.contains(" ok ")) return QByteArray("failed");
        return QByteArray::number(resultField(result, "wall"), 'f', 2) + " (" +
               QByteArray::number(resultField(result, "load"), 'f', 1) + " / " +
               QByteArray::number(resultField(result, "others"), 'f', 1) + ")";
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        std::printf("%5lld %-5s   %-22s %-22s %s\n", (long long)i + 1, r.first.constData(), cell(r.old).constData(),
                    cell(r.now).constData(), cell(r.plain).constData());
        if (r.old.contains(" ok ")) {
            olds << resultField(r.old, "wall");
            oldRss << resultField(r.old, "rss");
            for (const QByteArray& span : spans)
                oldSpans[span] << resultField(r.old, span.constData());
        }
        if (r.now.contains(" ok ")) {
            news << resultField(r.now, "wall");
            newRss << resultField(r.now, "rss");
            for (const QByteArray& span : spans)
                newSpans[span] << resultField(r.now, span.constData());
        }
        if (r.plain.contains(" ok ")) plains << resultField(r.plain, "wall");
    }
    const double plain = median(plains);
    std::printf("medians: old %.2f s, new %.2f s, yardstick %.2f s; old/yardstick %.2f, new/yardstick %.2f, "
                "new/old %.2f\n",
                median(olds), median(news), plain, plain > 0 ? median(olds) / plain : 0,
                plain > 0 ? median(news) / plain : 0, median(olds) > 0 ? median(news) / median(olds) : 0);
    std::printf("medians of post-processing (the repair or the join to finished): old %.2f s, new %.2f s; of "
                "the repair: old %.2f s, new %.2f s; of the extraction: old %.2f s, new %.2f s\n",
                median(oldSpans["post"]), median(newSpans["post"]), median(oldSpans["repair"]),
                median(newSpans["repair"]), median(oldSpans["extract"]), median(newSpans["extract"]));
    std::printf("peak RSS: old %.1f MiB, new %.1f MiB at most\n",
                oldRss.isEmpty() ? 0 : *std::max_element(oldRss.begin(), oldRss.end()),
                newRss.isEmpty() ? 0 : *std::max_element(newRss.begin(), newRss.end()));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does, before any thread starts: the peak resident set
    // counts what the allocator keeps as the program's would.
    MemoryArenas::limit();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == QLatin1String("--serve")) return serve(shapeFrom(args, 1));
    if (args.size() == 6 && args[0] == QLatin1String("--client")) {
        const bool busy = args[4] == QLatin1String("busy");
        return args[5] == QLatin1String("program") ? programClient(shapeFrom(args, 1), busy)
                                                   : client(shapeFrom(args, 1), busy);
    }
    if (args.size() == 2 && args[0] == QLatin1String("--busy-writer")) return writeBusily(args[1], busyFileBytes());
    if (args.size() == 5 && args[0] == QLatin1String("--plain"))
        return plainWrite(shapeFrom(args, 1), args[4] == QLatin1String("busy"));

    struct Job
    {
        JobShape shape;
        bool busy;
        bool program;
    };
    QList<Job> jobs;
    const bool busy = args.removeAll(QStringLiteral("--busy")) > 0;
    const bool program = args.removeAll(QStringLiteral("--program")) > 0;
    const bool rar = args.removeAll(QStringLiteral("--rar")) > 0;
    int missing = 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--missing")); at >= 0) {
        missing = args.value(at + 1).toInt();
        args.remove(at, 2);
    }
    // The kernel paths of the processor time too (perf).
    if (args.removeAll(QStringLiteral("--perf")) > 0) qputenv("BINORAMA_BENCH_PERF", "1");
    int rounds = 0;
    if (const qsizetype paired = args.indexOf(QStringLiteral("--paired")); paired >= 0) {
        rounds = std::max(args.value(paired + 1).toInt(), 1);
        args.remove(paired, 2);
    }
    const bool plain = args.removeAll(QStringLiteral("--plain")) > 0;
    const qint64 megabytes = args.isEmpty() ? 2000 : args[0].toLongLong();
    if (rounds > 0) return pairedRounds({megabytes, missing, rar}, rounds, busy);
    if (plain)
        return runInProcess(QStringList{QStringLiteral("--plain")} + shapeArguments({megabytes, 0, rar}) +
                            QStringList{busy ? QStringLiteral("busy") : QStringLiteral("quiet")});
    if (!args.isEmpty())
        jobs.append(
            {{args[0].toLongLong(), args.size() > 1 ? args[1].toInt() : missing, rar}, busy, program});
    else
        jobs = {{{200, 0, false}, false, false},  {{2000, 0, false}, false, false},
                {{2000, 5, false}, false, false}, {{2000, 0, false}, true, false},
                {{2000, 0, false}, false, true},  {{2000, 0, false}, true, true}};
    std::printf("articles of %lld KiB, %d connections, %d data files with a 10 %% PAR2 set\n",
                (long long)(kArticleBytes / 1024), kConnections, kDataFiles);
    std::fflush(stdout);
    int rc = 0;
    for (const Job& job : jobs) {
        const int one =
            runInProcess(QStringList{QStringLiteral("--client")} + shapeArguments(job.shape) +
                         QStringList{job.busy ? QStringLiteral("busy") : QStringLiteral("quiet"),
                                     job.program ? QStringLiteral("program") : QStringLiteral("engine")});
        rc = rc ? rc : one;
    }
    // Figures only: a benchmark never fails a run.
    (void)rc;
    return 0;
}
