// A download job as a user runs it, imported to finished: four files with a
// PAR2 set of about 10 % (index and volumes), posted as yEnc articles of
// 700 KiB, fetched over 20 connections from the scripted news server on
// 127.0.0.1, written, verified (and repaired) and moved on by the engine as
// the program wires it. Prints per job: the wall time from the import to the
// job's end, the time from the last article in to the last file in place,
// the download rate, the peak resident set and the CPU seconds of the
// program side.
//
// With --program the built program itself runs the job, and where its time
// went is read from its log: each status of the job as it was reached, when
// the download folder's files-on-disk store was made, each save of the
// queue with its length, the span from "All files written" to
// "Finished" and, within it, the wait at "Moving from temp" for the save
// that must precede the move; the job from "Parsing NZB" to "Finished" by
// the program's log clock, and the spans of post-processing (from the
// repair, or the join before the extraction, to "Finished"), of the repair
// and of the extraction. With --busy another process writes a fresh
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
//   bench_download_job
//       a list of jobs: 200 MB, 2 GB, 2 GB with 5 articles missing and 2 GB
//       on a busy disk by the engine, then 2 GB by the program itself on a
//       quiet and on a busy disk
//   bench_download_job MB [--busy] [--program]    one job
//   bench_download_job MB --paired ROUNDS [--busy]
//       rounds of the builds of BINORAMA_BENCH_PROGRAMS ("name=path,..."),
//       or of the old build (BINORAMA_BENCH_OLD_PROGRAM) and the new one
//       (BINORAMA_BENCH_PROGRAM, by default this build's), each in turn
//       first, then the two yardsticks; a table of the rounds (the job from
//       "Parsing NZB" to "Finished" by the program's log clock, its CPU
//       seconds and peak resident set; post-processing, the repair and the
//       extraction) and the medians of each
//   bench_download_job [MB] --plain [--busy]
//       the yardstick: the bytes the job downloads (its data files or RAR
//       set, and its PAR2 set) written by one thread, nothing else
//   bench_download_job [MB] --durable [--busy]
//       the disk's durable write of the same bytes (dd conv=fdatasync)
//
// MB is 2000 where it is left out. The job's shape, for any of them:
// --files N, its data files (4 by default; one for a job of one large file
// and its PAR2 set); --rar, the data files stored in a RAR set of volumes of
// 100 MB (made by hand, as no RAR writer is at hand) which the PAR2 set
// covers, so that the job is extracted (unar) and cleaned up, and
// post-processing and its syncs take their share; --missing N, articles of
// the first data file (or volume) the server does not have, so that the job
// is repaired first (none by default). The list of jobs takes --files and
// --rar; its sizes and missing articles are its own. For the runs of the
// job: --latency MIN-MAX, each article's reply delayed by the server between
// MIN and MAX ms, as a real server's replies are, so that a file's articles
// asked for on 20 connections come back out of order (none by default).
//
// The prepared files (data or RAR set, PAR2 set, articles) are kept between
// runs in $BINORAMA_BENCH_CACHE, by default <tmp>/binorama-bench-download,
// one folder for each size, number of data files and RAR or not; a 2 GB job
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

// What a job is: its size, its data files, whether they come in a RAR set,
// and the articles no server has.
struct JobShape
{
    qint64 megabytes = 2000;
    int files = kDataFiles;
    bool rar = false;
    int missing = 0;
};

// The shape as the processes of the benchmark pass it on: "MB FILES
// rar|data MISSING", read back from `at` on.
constexpr qsizetype kShapeArguments = 4;
QStringList shapeArguments(const JobShape& shape)
{
    return {QString::number(shape.megabytes), QString::number(shape.files),
            shape.rar ? QStringLiteral("rar") : QStringLiteral("data"), QString::number(shape.missing)};
}
JobShape shapeFrom(const QStringList& arguments, qsizetype at)
{
    return {arguments.value(at).toLongLong(), std::max(arguments.value(at + 1).toInt(), 1),
            arguments.value(at + 2) == QLatin1String("rar"), arguments.value(at + 3).toInt()};
}

// "2000 MB in 4 data file(s), 5 articles missing", "2000 MB in a RAR set of
// 4 data file(s), ..."
QString describe(const JobShape& shape)
{
    return QStringLiteral("%1 MB in %2%3 data file(s), %4 articles missing")
        .arg(shape.megabytes)
        .arg(shape.rar ? QStringLiteral("a RAR set of ") : QString())
        .arg(shape.files)
        .arg(shape.missing);
}

// The prepared files depend on all of the shape but the missing articles,
// which the server leaves out as it serves.
QString cacheFolder(const JobShape& shape)
{
    QString base = qEnvironmentVariable("BINORAMA_BENCH_CACHE");
    if (base.isEmpty()) base = QDir::tempPath() + QStringLiteral("/binorama-bench-download");
    const QString files = shape.files == kDataFiles ? QString() : QStringLiteral("-F%1").arg(shape.files);
    const QString rar = shape.rar ? QStringLiteral("-rar") : QString();
    return base + QStringLiteral("/MB%1%2%3").arg(shape.megabytes).arg(files, rar);
}

// The server's latency per article, from BINORAMA_BENCH_LATENCY_MS (--latency
// MIN-MAX): each reply waits between the two, as a real server's do, so
// that the articles of a file asked for on several connections come back in
// another order. None by default: every article at once from memory.
QPair<int, int> articleLatencyMs()
{
    const QStringList range = qEnvironmentVariable("BINORAMA_BENCH_LATENCY_MS").split(QLatin1Char('-'));
    if (range.size() != 2) return {0, 0};
    return {range[0].toInt(), std::max(range[0].toInt(), range[1].toInt())};
}

QString dataName(int i)
{
    return QStringLiteral("holiday.part%1.bin").arg(i + 1);
}

// Each data file's size: the job's bytes shared out.
qint64 dataFileBytes(const JobShape& shape)
{
    return shape.megabytes * 1000 * 1000 / shape.files;
}

// The RAR set's volume names, "holiday.part01.rar" ... (as many digits as
// their count has).
QStringList rarVolumeNames(const JobShape& shape)
{
    const qint64 stored = dataFileBytes(shape) * shape.files;
    return Rar4Builder::volumeNames(QStringLiteral("holiday"), int((stored + kRarVolumeBytes - 1) / kRarVolumeBytes),
                                    Rar4Builder::Naming::PartN);
}

// The files the job downloads, in the prepared cache: its data files (or
// RAR set), then its PAR2 set.
QStringList postedFiles(const JobShape& shape)
{
    const QDir cache(cacheFolder(shape));
    QStringList files;
    if (shape.rar) {
        for (const QString& volume : rarVolumeNames(shape))
            files << cache.filePath(volume);
    } else {
        for (int i = 0; i < shape.files; ++i)
            files << cache.filePath(dataName(i));
    }
    for (const QFileInfo& par2 : cache.entryInfoList({QStringLiteral("*.par2")}, QDir::Files, QDir::Name))
        files << par2.filePath();
    return files;
}

QByteArray midOf(const QString& file, qint64 article)
{
    return QStringLiteral("%1.part%2@bench.test").arg(file).arg(article + 1).toUtf8();
}

// The articles made missing: spread over the first data file (or volume).
QSet<QByteArray> missingMids(const JobShape& shape)
{
    const QString first = shape.rar ? rarVolumeNames(shape).value(0) : dataName(0);
    QSet<QByteArray> mids;
    for (int i = 0; i < shape.missing; ++i)
        mids.insert(midOf(first, 10 + 20 * i));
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
// (index first, then the data files, then the volumes). Made once per
// shape; at once when they are there.
bool prepare(const JobShape& shape)
{
    const QString folder = cacheFolder(shape);
    if (QFile::exists(folder + QStringLiteral("/ready"))) return true;
    QDir().mkpath(folder);
    const qint64 total = shape.megabytes * 1000 * 1000;
    QStringList data;
    for (int i = 0; i < shape.files; ++i) {
        data << dataName(i);
        if (!writeDataFile(folder + QLatin1Char('/') + data.last(), dataFileBytes(shape), 1000 + quint64(i)))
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
    if (!prepare(shape)) {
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
    if (const auto [least, most] = articleLatencyMs(); most > 0)
        server.addRule(NntpRule::on("BODY").delayBetween(least, most));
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
        std::printf("%s%s: status %lld%s  wall %.2f s  last article at %.2f s (%.0f MB/s)  "
                    "last file in place %.3f s after it  peak RSS %.1f MiB (%.1f MiB anonymous; %.1f MiB before "
                    "the import)  CPU %.1f s (+%.1f s in tools)  decode pool user %.2f s system %.2f s\n",
                    qPrintable(describe(shape)), busy ? ", busy disk" : "", job ? (long long)job->status() : -1LL,
                    ended && job && job->status() == JobStatus::Finished ? "" : " (NOT FINISHED)", wall, download,
                    download > 0 ? double(shape.megabytes) / download : 0.0,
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
    // The job's own span by the program's log clock, from its "Parsing NZB"
    // to its "Finished".
    double job = -1;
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
    const double postStart = repairing >= 0 ? repairing : firstAt("Prepare joining fileparts");
    const auto span = [](double from, double to) { return from >= 0 && to >= 0 ? to - from : -1.0; };
    Phases phases;
    phases.job = span(firstAt("Parsing NZB"), finished);
    phases.post = span(postStart, finished);
    phases.repair = span(firstAt("Repairing"), firstAt("Repair finished"));
    phases.extract = span(firstAt("Extracting"), firstAt("Extraction finished"));
    std::printf("\n    phases: import and download to all files written %.2f s; all files written to finished "
                "%.2f s (of which the wait for the save and the move out of temp %.2f s); post-processing "
                "%.2f s (repair %.2f s, extraction %.2f s); %lld saves, longest %.2f s; the job from Parsing NZB "
                "to Finished %.2f s\n",
                written, span(written, finished), span(moving, moved), phases.post, phases.repair, phases.extract,
                (long long)saves.size(), longest, phases.job);
    return phases;
}

// The whole program: the built executable, started on the NZB with no
// window shown (offscreen) in a temporary home whose settings and server
// store are prepared as a user leaves them. Its figures are read from /proc
// once its log says the job is finished, before it is asked to quit; the
// wall time counts from its start.
int programClient(const JobShape& shape, bool busy)
{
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
        std::printf("%s%s, the whole program: %s  wall %.2f s from its start  peak RSS %.1f MiB "
                    "(%.1f MiB anonymous)  CPU %.1f s\n",
                    qPrintable(describe(shape)), busy ? ", busy disk" : "", finished ? "finished" : "NOT FINISHED",
                    wall, peak, anonymousPeak, cpu);
        const Phases phases = printPhases(home.logFilePath(), startClock);
        breakdown.print();
        std::printf("RESULT program %s wall=%.3f job=%.3f post=%.3f repair=%.3f extract=%.3f cpu=%.2f rss=%.1f "
                    "load=%.2f others=%.1f\n",
                    finished && phases.job > 0 ? "ok" : "failed", wall, phases.job, phases.post, phases.repair,
                    phases.extract, cpu, peak, breakdown.load(), breakdown.othersCpu());
        std::fflush(stdout);
        if (!finished) rc = 1;
    }
    return rc;
}

// The bytes the job downloads: its data files (or RAR set) and its PAR2
// set, as the prepared cache holds them.
qint64 jobBytes(const JobShape& shape)
{
    qint64 bytes = 0;
    for (const QString& posted : postedFiles(shape))
        bytes += QFileInfo(posted).size();
    return bytes;
}

// The yardstick for a busy disk: the bytes the job downloads written by one
// thread in blocks of 1 MiB into a file of the same folder, with nothing
// else to do, timed to the last write's return (no sync), as the job's own
// writes are.
int plainWrite(const JobShape& shape, bool busy)
{
    if (!prepare(shape)) return 1;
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
    std::printf("%s (%.0f MB with the PAR2 set)%s, a plain write: %.2f s (%.0f MB/s), slowest write of 1 MiB "
                "%.3f s\n",
                qPrintable(describe(shape)), double(total) / 1e6, busy ? ", busy disk" : "", seconds,
                double(total) / 1e6 / seconds, double(slowest) / 1e9);
    breakdown.print();
    std::printf("RESULT plain ok wall=%.3f job=%.3f cpu=0 rss=%.1f load=%.2f others=%.1f\n", seconds, seconds, peak,
                breakdown.load(), breakdown.othersCpu());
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

// The yardstick for a durable end: the disk's own durable write of the
// bytes the job downloads, by `dd ... conv=fdatasync` from a pipe that reads
// them from memory, beside a fresh busy writer when asked; timed to dd's end.
int durableWrite(const JobShape& shape, bool busy)
{
    if (!prepare(shape)) return 1;
    TempHome home;
    const QStringList inputs = postedFiles(shape);
    // Read once before, so that dd's time is the writing's alone.
    QByteArray block(8 << 20, Qt::Uninitialized);
    for (const QString& input : inputs) {
        QFile f(input);
        if (!f.open(QIODevice::ReadOnly)) return 1;
        while (f.read(block.data(), block.size()) > 0) {
        }
    }
    BusyWriter writer(home.path());
    if (busy && !writer.start()) return 1;
    const QString target = home.path() + QStringLiteral("/durable-write.bin");
    QStringList quoted;
    for (const QString& input : inputs)
        quoted << QLatin1Char('\'') + input + QLatin1Char('\'');
    const QString command = QStringLiteral("cat %1 | dd of='%2' bs=1M iflag=fullblock conv=fdatasync status=none")
                                .arg(quoted.join(QLatin1Char(' ')), target);
    const double load = SystemMemoryDelta::loadAverage();
    QProcess dd;
    dd.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    dd.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    const bool ok = dd.waitForFinished(3600 * 1000) && dd.exitCode() == 0;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double bytes = double(QFileInfo(target).size());
    QFile::remove(target);
    std::printf("%s (%.0f MB with the PAR2 set)%s, dd conv=fdatasync: %.2f s (%.0f MB/s)\n",
                qPrintable(describe(shape)), bytes / 1e6, busy ? ", busy disk" : "", seconds, bytes / 1e6 / seconds);
    std::printf("RESULT durable %s wall=%.3f job=%.3f cpu=0 rss=0 load=%.2f others=0\n", ok ? "ok" : "failed", seconds,
                seconds, load);
    std::fflush(stdout);
    return ok ? 0 : 1;
}

// The builds of the program measured in turn: BINORAMA_BENCH_PROGRAMS
// ("name=path,name=path,..."), else the old one (BINORAMA_BENCH_OLD_PROGRAM)
// and the new one (BINORAMA_BENCH_PROGRAM, by default this build's).
QList<QPair<QString, QString>> programsToPair()
{
    QList<QPair<QString, QString>> programs;
    for (const QString& entry : qEnvironmentVariable("BINORAMA_BENCH_PROGRAMS").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype at = entry.indexOf(QLatin1Char('='));
        if (at > 0) programs.append({entry.left(at), entry.mid(at + 1)});
    }
    if (!programs.isEmpty()) return programs;
    const QString older = qEnvironmentVariable("BINORAMA_BENCH_OLD_PROGRAM");
    if (!older.isEmpty()) programs.append({QStringLiteral("old"), older});
    programs.append({QStringLiteral("new"), qEnvironmentVariable("BINORAMA_BENCH_PROGRAM",
                                                                 QStringLiteral(BINORAMA_BINARY_DIR "/src/binorama"))});
    return programs;
}

// Seconds as a cell of a table, "-" for a span the log did not tell.
QByteArray secondsCell(double seconds, const char* unit = "")
{
    return seconds >= 0 ? QByteArray::number(seconds, 'f', 2) + unit : QByteArray("-");
}

// Paired rounds: in each, every build runs the job (in turn first, the
// order rotated from round to round), then the two yardsticks write the
// bytes the job downloads: the plain write (no sync) and the disk's durable
// write (dd conv=fdatasync), each under a fresh busy writer started a second
// before (with `busy`); the writes of the run before are synced first. Ends
// with the tables of the rounds (the job's span from "Parsing NZB" to
// "Finished" by the program's log clock, with its CPU seconds and peak
// resident set; the spans of post-processing, the repair and the
// extraction) and the medians of each, with the ratios to the durable
// write.
int pairedRounds(const JobShape& shape, int rounds, bool busy)
{
    const QList<QPair<QString, QString>> programs = programsToPair();
    if (programs.size() < 2) {
        std::fprintf(stderr, "--paired needs two builds: BINORAMA_BENCH_PROGRAMS or BINORAMA_BENCH_OLD_PROGRAM\n");
        return 1;
    }
    const QPair<int, int> latency = articleLatencyMs();
    std::printf("paired rounds of %s%s, article latency %d-%d ms:\n", qPrintable(describe(shape)),
                busy ? qPrintable(QStringLiteral(", busy disk (its file at most %1 MiB)").arg(busyFileBytes() >> 20))
                     : "",
                latency.first, latency.second);
    for (const auto& [name, path] : programs)
        std::printf("  %s: %s\n", qPrintable(name), qPrintable(path));
    std::fflush(stdout);
    // Prepared first, so that the room below is the job's.
    if (!prepare(shape)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(cacheFolder(shape)));
        return 1;
    }
    // Room for the job's files and the busy writer's beside what others
    // need of the disk: a run waits for it rather than fill the disk. An
    // extracted job holds its data twice until its clean-up.
    const qint64 room = jobBytes(shape) * (shape.rar ? 2 : 1) + (busy ? busyFileBytes() : 0) + (qint64(2) << 30);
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
    const QStringList job =
        QStringList{QStringLiteral("--client")} + shapeArguments(shape) + QStringList{disk, QStringLiteral("program")};
    // Per round: the RESULT line of each build, then of the two yardsticks.
    QList<QList<QByteArray>> rows;
    const qsizetype columns = programs.size() + 2;
    for (int round = 0; round < rounds; ++round) {
        QList<QByteArray> row(columns);
        for (qsizetype turn = 0; turn < programs.size(); ++turn) {
            const qsizetype which = (turn + round) % programs.size();
            waitForRoom();
            ::sync();
            std::printf("\n== round %d, %s\n", round + 1, qPrintable(programs[which].first));
            std::fflush(stdout);
            runInProcess(job, &row[which], programs[which].second);
        }
        const QList<QPair<const char*, const char*>> yardsticks{{"--plain-write", "the plain write"},
                                                                 {"--durable-write", "the durable write"}};
        for (qsizetype y = 0; y < yardsticks.size(); ++y) {
            waitForRoom();
            ::sync();
            std::printf("\n== round %d, %s\n", round + 1, yardsticks[y].second);
            std::fflush(stdout);
            runInProcess(QStringList{QString::fromLatin1(yardsticks[y].first)} + shapeArguments(shape) +
                             QStringList{disk},
                         &row[programs.size() + y]);
        }
        rows.append(row);
    }
    QStringList names;
    for (const auto& program : programs)
        names << program.first;
    names << QStringLiteral("plain") << QStringLiteral("durable");
    std::printf("\n%s rounds, seconds from Parsing NZB to Finished (plain and durable: the write's), "
                "[CPU s, peak RSS MiB], (load at the start):\n",
                busy ? "busy" : "quiet");
    std::printf("round");
    for (const QString& name : names)
        std::printf("  %-26s", qPrintable(name));
    std::printf("\n");
    // The values of each column over the rounds that ended well, by the
    // RESULT field's name; a span the log did not tell is left out.
    const QList<QByteArray> fields{"job", "cpu", "rss", "post", "repair", "extract"};
    QList<QMap<QByteArray, QList<double>>> values(columns);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        std::printf("%5lld", (long long)r + 1);
        for (qsizetype c = 0; c < columns; ++c) {
            const QByteArray& result = rows[r][c];
            QByteArray cell("failed");
            if (result.contains(" ok ")) {
                for (const QByteArray& field : fields)
                    if (const double value = resultField(result, field.constData()); value >= 0)
                        values[c][field] << value;
                cell = secondsCell(resultField(result, "job"));
                if (c < programs.size())
                    cell += " [" + QByteArray::number(resultField(result, "cpu"), 'f', 1) + ", " +
                            QByteArray::number(resultField(result, "rss"), 'f', 0) + "]";
                cell += " (" + QByteArray::number(resultField(result, "load"), 'f', 1) + ")";
            }
            std::printf("  %-26s", cell.constData());
        }
        std::printf("\n");
    }
    std::printf("\nseconds of post-processing (from the repair, or the join before the extraction, to Finished) / "
                "of the repair / of the extraction:\n");
    std::printf("round");
    for (qsizetype c = 0; c < programs.size(); ++c)
        std::printf("  %-26s", qPrintable(names[c]));
    std::printf("\n");
    for (qsizetype r = 0; r < rows.size(); ++r) {
        std::printf("%5lld", (long long)r + 1);
        for (qsizetype c = 0; c < programs.size(); ++c) {
            const QByteArray& result = rows[r][c];
            const QByteArray cell = result.contains(" ok ") ? secondsCell(resultField(result, "post")) + " / " +
                                                                  secondsCell(resultField(result, "repair")) + " / " +
                                                                  secondsCell(resultField(result, "extract"))
                                                            : QByteArray("failed");
            std::printf("  %-26s", cell.constData());
        }
        std::printf("\n");
    }
    const auto medianOf = [&values](qsizetype c, const char* field) {
        const QList<double>& v = values[c].value(field);
        return v.isEmpty() ? -1.0 : median(v);
    };
    const double durable = medianOf(columns - 1, "job");
    std::printf("medians:\n");
    for (qsizetype c = 0; c < columns; ++c) {
        const double job = medianOf(c, "job");
        const QByteArray cell = job >= 0 ? secondsCell(job, " s") : QByteArray("failed");
        std::printf("  %-10s %s", qPrintable(names[c]), cell.constData());
        if (c < programs.size() && job >= 0) {
            const QList<double> rss = values[c].value("rss");
            std::printf(", CPU %.2f s, peak RSS %.1f MiB (at most %.1f); %.2f x the durable write; "
                        "post-processing %s, repair %s, extraction %s",
                        medianOf(c, "cpu"), median(rss), *std::max_element(rss.begin(), rss.end()),
                        durable > 0 ? job / durable : 0.0,
                        secondsCell(medianOf(c, "post"), " s").constData(),
                        secondsCell(medianOf(c, "repair"), " s").constData(),
                        secondsCell(medianOf(c, "extract"), " s").constData());
        }
        std::printf("\n");
    }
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
    // The processes a run starts of this program: "--serve SHAPE", "--client
    // SHAPE busy|quiet program|engine", "--plain-write SHAPE busy|quiet",
    // "--durable-write SHAPE busy|quiet", "--busy-writer PATH".
    const QString process = args.value(0);
    const qsizetype shaped = 1 + kShapeArguments;
    const bool busyProcess = args.value(shaped) == QLatin1String("busy");
    if (args.size() == shaped && process == QLatin1String("--serve")) return serve(shapeFrom(args, 1));
    if (args.size() == shaped + 2 && process == QLatin1String("--client"))
        return args[shaped + 1] == QLatin1String("program") ? programClient(shapeFrom(args, 1), busyProcess)
                                                            : client(shapeFrom(args, 1), busyProcess);
    if (args.size() == shaped + 1 && process == QLatin1String("--plain-write"))
        return plainWrite(shapeFrom(args, 1), busyProcess);
    if (args.size() == shaped + 1 && process == QLatin1String("--durable-write"))
        return durableWrite(shapeFrom(args, 1), busyProcess);
    if (args.size() == 2 && process == QLatin1String("--busy-writer")) return writeBusily(args[1], busyFileBytes());

    // The options, each taken out of the arguments (the flags first); what
    // is left is MB. A value that is not a number is not understood.
    bool understood = true;
    const auto flag = [&args](const char* name) { return args.removeAll(QString::fromLatin1(name)) > 0; };
    const auto value = [&args](const char* name) -> QString {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        if (at < 0 || at + 1 >= args.size()) return {};
        const QString given = args[at + 1];
        args.remove(at, 2);
        return given;
    };
    const auto number = [&value, &understood](const char* name, int otherwise) {
        const QString given = value(name);
        if (given.isEmpty()) return otherwise;
        bool ok = false;
        const int n = given.toInt(&ok);
        understood = understood && ok && n >= 0;
        return n;
    };
    JobShape shape;
    shape.rar = flag("--rar");
    const bool busy = flag("--busy");
    const bool program = flag("--program");
    const bool plain = flag("--plain");
    const bool durable = flag("--durable");
    // The kernel paths of the processor time too (perf).
    if (flag("--perf")) qputenv("BINORAMA_BENCH_PERF", "1");
    // The server's latency, for the processes of the run.
    if (const QString latency = value("--latency"); !latency.isEmpty()) {
        const QStringList range = latency.split(QLatin1Char('-'));
        bool least = false, most = false;
        if (range.size() == 2) {
            range[0].toInt(&least);
            range[1].toInt(&most);
        }
        understood = understood && least && most;
        qputenv("BINORAMA_BENCH_LATENCY_MS", latency.toUtf8());
    }
    shape.files = number("--files", kDataFiles);
    shape.missing = number("--missing", 0);
    const int rounds = number("--paired", -1);
    const bool oneJob = !args.isEmpty();
    bool sized = true;
    if (oneJob) shape.megabytes = args.takeFirst().toLongLong(&sized);
    // The list of jobs has its own disks, builds and missing articles.
    const bool listed = !oneJob && rounds < 0 && !plain && !durable;
    if (!understood || !sized || !args.isEmpty() || shape.megabytes <= 0 || shape.files <= 0 ||
        (listed && (busy || program || shape.missing > 0))) {
        std::fprintf(stderr, "bench_download_job: arguments not understood: %s\n"
                             "(the modes and options are told at the head of bench/download_job.cpp)\n",
                     qPrintable(app.arguments().mid(1).join(QLatin1Char(' '))));
        return 2;
    }
    const QString disk = busy ? QStringLiteral("busy") : QStringLiteral("quiet");
    if (rounds >= 0) return pairedRounds(shape, std::max(rounds, 1), busy);
    if (durable || plain)
        return runInProcess(QStringList{durable ? QStringLiteral("--durable-write") : QStringLiteral("--plain-write")} +
                            shapeArguments(shape) + QStringList{disk});

    struct Job
    {
        JobShape shape;
        bool busy;
        bool program;
    };
    QList<Job> jobs;
    if (!listed) {
        jobs.append({shape, busy, program});
    } else {
        const auto sizedAs = [shape](qint64 megabytes, int missing) {
            JobShape listed = shape;
            listed.megabytes = megabytes;
            listed.missing = missing;
            return listed;
        };
        jobs = {{sizedAs(200, 0), false, false},  {sizedAs(2000, 0), false, false}, {sizedAs(2000, 5), false, false},
                {sizedAs(2000, 0), true, false},  {sizedAs(2000, 0), false, true},  {sizedAs(2000, 0), true, true}};
    }
    std::printf("articles of %lld KiB, %d connections, %d data files%s with a 10 %% PAR2 set\n",
                (long long)(kArticleBytes / 1024), kConnections, shape.files,
                shape.rar ? " in a RAR set of 100 MB volumes" : "");
    std::fflush(stdout);
    for (const Job& job : jobs)
        runInProcess(QStringList{QStringLiteral("--client")} + shapeArguments(job.shape) +
                     QStringList{job.busy ? QStringLiteral("busy") : QStringLiteral("quiet"),
                                 job.program ? QStringLiteral("program") : QStringLiteral("engine")});
    // Figures only: a benchmark never fails a run.
    return 0;
}
