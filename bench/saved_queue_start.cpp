// A start on a big saved queue: one job of 100,000 files of one article each
// (as an NZB of that many files imports), stored in savestate.db as the
// program stores it, then brought back as the program brings it back at
// start. Prints the peak resident size of the whole process (VmHWM) and the
// longest time the main thread was kept from its event loop while the
// queue was restored.
//
//   bench_saved_queue_start [FILES]
//       all of the below once, in a temporary home
//   bench_saved_queue_start save DIR [FILES]
//       makes DIR a home whose save state holds the job (FILES files,
//       100,000 by default; 0 for an empty queue), paused as a job that
//       stopped with files missing is left, a tenth of its files missing
//   bench_saved_queue_start engine DIR
//       the engine as the program makes it, in this process, restores the
//       queue of DIR: the stall meter on the main thread gives the longest
//       run; over when every job is handed over, the save that follows at
//       once (as the program's saves begin) is written and the reports
//       after it are handled
//   bench_saved_queue_start program DIR
//       the built program (offscreen, as a user starts it) on DIR, watched
//       from outside: its peak resident size, and the longest time its main
//       thread was kept from its event loop, seen as the longest gap
//       between two answers to a ping written every 5 ms into the pipe the
//       program reads test actions from (each answer is a log line with the
//       time it was read); over once the log says the queue is processed
//       and the main thread has used less than a tenth of the last second,
//       then it is killed
//
// Every run starts from the same store: the store folder as saved is kept
// beside it and put back before each start. BINORAMA_BENCH_PROGRAM names
// another build of the program to measure.

#include "core/Logger.h"
#include "core/MemoryArenas.h"
#include "core/SettingsRegistration.h"
#include "engine/EngineControllers.h"
#include "nntp/NNTPServersController.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "postprocess/RepairController.h"
#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/SaveRestoreController.h"
#include "queue/state/SaveStateScheduler.h"

#include "support/DownloadJobBuilder.h"
#include "support/MainThreadStallMeter.h"
#include "support/ProcessMemory.h"
#include "support/ScriptedServerEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTime>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <deque>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kDefaultFiles = 100'000;

const char* const kHomeVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "XDG_RUNTIME_DIR"};
const char* const kHomeFolders[] = {"", "/.config", "/.local/share", "/.cache", "/.local/state", "/runtime"};

QString storesFolder(const QString& home)
{
    return home + QStringLiteral("/.local/share/Binorama/db");
}
QString keptStoresFolder(const QString& home)
{
    return home + QStringLiteral("/saved-db");
}
QString logFile(const QString& home)
{
    return home + QStringLiteral("/.local/share/Binorama/Binorama.log");
}

// Points this process (and the processes it starts) at `home`, as TempHome
// does for a temporary one: its folders made, the settings and the log
// started from scratch, every setting registered as at program start.
void useHome(const QString& home)
{
    for (size_t i = 0; i < std::size(kHomeVars); ++i) {
        const QString folder = home + QLatin1String(kHomeFolders[i]);
        QDir().mkpath(folder);
        qputenv(kHomeVars[i], folder.toUtf8());
    }
    QDir().mkpath(home + QStringLiteral("/Downloads"));
    QDir().mkpath(storesFolder(home));
    Logger::shared()->resetForTesting();
    UserDefaults::standard().resetForTesting();
    SettingsRegistration::registerDefaults(home + QStringLiteral("/.local/share/Binorama"));
}

bool copyFolder(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to)) return false;
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden)) {
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name)) return false;
    }
    return true;
}

// The job as an NZB of `files` files imports it (each with an identifier
// of its own), stopped as one whose first tenth of files no server had:
// paused, those files failed, the rest queued.
QueuePtr bigJob(int files)
{
    const QueuePtr job = DownloadJobBuilder(QStringLiteral("files")).parts(files).articlesPerPart(1).silent().build();
    job->setQid(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    job->setGroups(QStringLiteral("alt.binaries.test"));
    job->setRestorePoint(RestorePoint::Queued);
    job->setStatus(JobStatus::PausedPossiblyIncomplete);
    job->setIsPaused(true);
    job->setCheckbox(1);
    const QList<QueuePtr> parts = job->fileparts();
    for (qsizetype f = 0; f < parts.size(); ++f) {
        parts[f]->setFid(QUuid::createUuid().toString(QUuid::WithoutBraces));
        parts[f]->setCheckbox(1);
        if (f < files / 10) parts[f]->setStatus(FilePartStatus::DownloadError);
    }
    return job;
}

int save(const QString& home, int files)
{
    QDir(home).removeRecursively();
    useHome(home);
    {
        UserDefaults& d = UserDefaults::standard();
        d.setObject(home + QStringLiteral("/Downloads"), QStringLiteral("downloadPath"));
        d.setBool(false, QStringLiteral("showDialogMakeDefaultForNZB"));
        d.setBool(false, QStringLiteral("checkForUpdates"));
        d.setDouble(1e6, QStringLiteral("minFreeSpace"));
        d.synchronize();
    }
    {
        // A server the paused job never connects to: without one the start
        // asks for one and waits for an answer.
        NNTPServersController list;
        addScriptedServerEntry(list, 9, QStringLiteral("Main"), 4);
        if (!list.saveNNTPServers()) return 1;
    }
    QueueController queue;
    if (files > 0) queue.addNZBRootObjectToQueue(bigJob(files));
    SaveRestoreController saver;
    saver.setQueueController(&queue);
    if (!saver.saveQueue()) return 1;
    if (!copyFolder(storesFolder(home), keptStoresFolder(home))) return 1;
    std::printf("saved: %d files in %s (%lld bytes)\n", files, qPrintable(home),
                static_cast<long long>(QFileInfo(storesFolder(home) + QStringLiteral("/savestate.db")).size()));
    return 0;
}

// The lines of the log that hold `text`, read a line at a time: the log of
// such a start is some 20 MB, and read whole it would add to the figures.
QStringList logLinesContaining(const QString& home, const QByteArray& text)
{
    QStringList lines;
    QFile log(logFile(home));
    if (!log.open(QIODevice::ReadOnly)) return lines;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine();
        if (line.contains(text)) lines.append(QString::fromUtf8(line).trimmed());
    }
    return lines;
}

// The log's timings of the load.
void printSaveStateLines(const QString& home)
{
    for (const QString& line : logLinesContaining(home, "SaveState"))
        std::printf("         log: %s\n", qPrintable(line));
    std::fflush(stdout);
}

// Main thread: handles events until `done`, sleeping between them as the
// program's event loop does (the stall meter's timer wakes it).
void spinUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

int engine(const QString& home)
{
    if (!copyFolder(keptStoresFolder(home), storesFolder(home))) return 1;
    QFile::remove(logFile(home));
    useHome(home);
    EngineControllers engine;
    engine.initControllers();
    engine.nntpServersController()->buildLocalArrays();
    QueueController* queue = engine.queueController();
    // The saves while the program runs, as its main window wires them: they
    // begin once the queue is restored, with one at once, as jobs were
    // admitted.
    SaveStateScheduler saves;
    saves.observe(queue);
    std::atomic<int> savesDone{0};
    saves.setSaveFunction([queue, &savesDone](DBStore::Commit commit) {
        SaveRestoreController save;
        save.setQueueController(queue);
        const bool stored = save.saveQueue({}, commit);
        ++savesDone;
        return stored;
    });
    QCoreApplication::sendPostedEvents();

    const long rss0 = ProcessMemory::statusKiB("VmRSS:");
    MainThreadStallMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    // As the start-up does: the load on a pool thread, then, on the main
    // thread, the rest of the start once it returned.
    auto restore = std::make_shared<SaveRestoreController>();
    restore->setQueueController(queue);
    restore->setRepairController(engine.repairController());
    std::atomic<bool> restored{false};
    qint64 loadedMs = -1;
    Dispatch::global([restore, &restored, &loadedMs, &clock] {
        restore->loadQueue();
        Dispatch::onMain([restore, &restored, &loadedMs, &clock] {
            loadedMs = clock.elapsed();
            restore->whenRestored([&restored] { restored = true; });
        });
    });
    spinUntil([&] { return restored.load(); });
    const qint64 restoredMs = clock.elapsed();
    saves.start();
    spinUntil([&] { return savesDone.load() > 0; });
    const qint64 savedMs = clock.elapsed();
    // The reports that follow.
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    meter.stop();
    saves.stop();

    qint64 parts = 0, articles = 0, queued = 0;
    for (const QueuePtr& job : queue->queueArray()) {
        for (const QueuePtr& part : job->fileparts()) {
            ++parts;
            articles += part->segmentCount();
            if (part->status() == FilePartStatus::Queued) ++queued;
        }
    }
    std::printf("engine:  %lld jobs, %lld files, %lld articles back, %lld files queued; loadQueue returned "
                "after %.2f s, every job handed over after %.2f s, the first save done after %.2f s\n",
                static_cast<long long>(queue->queueArray().size()), static_cast<long long>(parts),
                static_cast<long long>(articles), static_cast<long long>(queued), double(loadedMs) / 1000.0,
                double(restoredMs) / 1000.0, double(savedMs) / 1000.0);
    std::printf("         longest main-thread run %lld ms (%lld ms of it busy), main thread busy %.0f %% of the "
                "time\n",
                static_cast<long long>(meter.longestMs()), static_cast<long long>(meter.longestBusyMs()),
                meter.busyShare() * 100.0);
    std::printf("         whole process: peak %.1f MiB resident (%.1f MiB before the restore, %.1f MiB after)\n",
                double(ProcessMemory::statusKiB("VmHWM:")) / 1024.0, double(rss0) / 1024.0,
                double(ProcessMemory::statusKiB("VmRSS:")) / 1024.0);
    printSaveStateLines(home);
    return 0;
}

qint64 nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Nanoseconds the thread has run, from its schedstat; -1 once it is gone.
qint64 ranNs(QFile& schedstat)
{
    schedstat.seek(0);
    const QList<QByteArray> fields = schedstat.read(128).trimmed().split(' ');
    return fields.size() < 2 ? -1 : fields[0].toLongLong();
}

long procStatusKiB(qint64 pid, const char* key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Milliseconds since midnight of a log line's time ("INFO 12:34:56.789 | …").
qint64 logLineMs(const QString& line)
{
    const qsizetype bar = line.indexOf(QLatin1String(" | "));
    const QTime t = QTime::fromString(line.left(bar).section(QLatin1Char(' '), -1), QStringLiteral("HH:mm:ss.zzz"));
    return t.isValid() ? t.msecsSinceStartOfDay() : -1;
}

constexpr qint64 kPingMs = 5;
const char* const kPing = "benchPing";

int program(const QString& home)
{
    if (!copyFolder(keptStoresFolder(home), storesFolder(home))) return 1;
    QFile::remove(logFile(home));
    useHome(home);
    // The main thread's event loop is asked to answer every few
    // milliseconds through the pipe the program reads menu actions from: a
    // name it has no action for is logged, with the time it was read.
    const QString pipe = home + QStringLiteral("/actions");
    QFile::remove(pipe);
    if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0) return 1;
    const int pingFd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (pingFd < 0) return 1;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("BINORAMA_TEST_ACTION_PIPE"), pipe);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(home + QStringLiteral("/program.out"));
    const QString executable =
        qEnvironmentVariable("BINORAMA_BENCH_PROGRAM", QStringLiteral(BINORAMA_BINARY_DIR "/src/binorama"));
    process.start(executable, {});
    if (!process.waitForStarted(20000)) return 1;
    const qint64 pid = process.processId();
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return 1;
    QFile log(logFile(home));

    constexpr qint64 kSecond = 1'000'000'000;
    constexpr qint64 kWindow = kSecond / 4;
    const qint64 start = nowNs();
    qint64 processedAt = -1, loadingAt = -1;
    // The main thread's run time a second ago and since, sampled.
    std::deque<std::pair<qint64, qint64>> ran;
    // From the load on, quarter seconds in a row in which the main thread
    // ran at least half of the time.
    qint64 windowAt = -1, windowRan = 0, stretch = 0, longestStretch = 0;
    QByteArray tail;
    bool processed = false, quiet = false;
    const QByteArray ping = QByteArray(kPing) + '\n';
    while (process.state() == QProcess::Running) {
        const timespec pause{0, kPingMs * 1'000'000};
        nanosleep(&pause, nullptr);
        if (::write(pingFd, ping.constData(), size_t(ping.size())) < 0) {
            // The pipe is full until the program reads it.
        }
        const qint64 at = nowNs();
        const qint64 run = ranNs(schedstat);
        if (run < 0) break;
        ran.emplace_back(at, run);
        while (ran.size() > 2 && at - ran[1].first >= kSecond)
            ran.pop_front();
        if (!processed) {
            if (!log.isOpen()) log.open(QIODevice::ReadOnly);
            if (log.isOpen()) {
                tail = tail.right(64) + log.readAll();
                if (loadingAt < 0 && tail.contains("Loading previous SaveState.")) loadingAt = windowAt = at;
                if (windowAt == at) windowRan = run;
                // Logged once every job is started.
                processed = tail.contains("SaveState processing took");
                if (processed) processedAt = at;
            }
        }
        if (windowAt >= 0 && at - windowAt >= kWindow) {
            stretch = 2 * (run - windowRan) >= at - windowAt ? stretch + (at - windowAt) : 0;
            longestStretch = std::max(longestStretch, stretch);
            windowAt = at;
            windowRan = run;
        }
        // Quiet: the main thread ran less than a tenth of the last second.
        quiet = at - ran.front().first >= kSecond && 10 * (run - ran.front().second) < at - ran.front().first;
        // An empty store logs nothing after its first line.
        if ((processed || (loadingAt >= 0 && at - loadingAt > 2 * kSecond)) && quiet) break;
        if (at - start > 300 * kSecond) break;
    }
    const long peak = procStatusKiB(pid, "VmHWM:");
    const long rss = procStatusKiB(pid, "VmRSS:");
    ::kill(pid_t(pid), SIGKILL);
    process.waitForFinished();
    ::close(pingFd);

    // The longest gap between two pings read, from the load's first line
    // on, less the time between two pings.
    const QStringList loading = logLinesContaining(home, "Loading previous SaveState.");
    const qint64 from = loading.isEmpty() ? -1 : logLineMs(loading.first());
    // The lines the program logged in that time tell what it did.
    qint64 last = -1, longest = 0;
    QStringList during, duringLongest;
    for (const QString& line : logLinesContaining(home, "")) {
        const qint64 t = logLineMs(line);
        if (t < from) continue;
        if (!line.contains(QLatin1String("No menu action ") + QLatin1String(kPing))) {
            during.append(line);
            continue;
        }
        if (last >= 0 && t - last - kPingMs > longest) {
            longest = t - last - kPingMs;
            duringLongest = during;
        }
        during.clear();
        last = t;
    }
    if (processed)
        std::printf("program: queue processed %.2f s after the start", double(processedAt - start) / 1e9);
    else
        std::printf("program: %s", loadingAt >= 0 ? "nothing restored" : "NO RESTORE SEEN");
    std::printf("; peak %.1f MiB resident (%.1f MiB once quiet)%s\n", double(peak) / 1024.0, double(rss) / 1024.0,
                quiet ? "" : ", never quiet");
    std::printf("         longest main-thread run %lld ms; busy at least half of each quarter second for %.2f s in "
                "a row at most\n",
                static_cast<long long>(longest), double(longestStretch) / 1e9);
    if (!duringLongest.isEmpty()) {
        std::printf("         logged in that run (%lld lines): %s\n", static_cast<long long>(duringLongest.size()),
                    qPrintable(duringLongest.first()));
        if (duringLongest.size() > 1) std::printf("           ... %s\n", qPrintable(duringLongest.last()));
    }
    printSaveStateLines(home);
    return loadingAt >= 0 ? 0 : 1;
}

int runChild(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1)) return 1;
    return child.exitCode();
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does, before any thread starts: the peak resident set
    // counts what the allocator keeps as the program's would.
    MemoryArenas::limit();
    QCoreApplication app(argc, argv);
    EngineControllers::registerServices();
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("save") && args.size() >= 2)
        return save(QDir(args[1]).absolutePath(), args.size() > 2 ? args[2].toInt() : kDefaultFiles);
    if (mode == QLatin1String("engine") && args.size() == 2) return engine(QDir(args[1]).absolutePath());
    if (mode == QLatin1String("program") && args.size() == 2) return program(QDir(args[1]).absolutePath());
    if (args.size() > 1 || (args.size() == 1 && args[0].toInt() <= 0)) {
        std::fprintf(stderr, "usage: %s [FILES] | save DIR [FILES] | engine DIR | program DIR\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/home");
    const QString files = args.value(0, QString::number(kDefaultFiles));
    int rc = runChild({QStringLiteral("save"), home, files});
    if (rc == 0) rc = runChild({QStringLiteral("engine"), home});
    if (rc == 0) rc = runChild({QStringLiteral("program"), home});
    std::printf("\ntargets: peak under 256 MiB resident, no main-thread run over 50 ms while the queue is "
                "restored\n");
    return rc;
}
