// The save state at quit and start: 100,000 articles in 2,000 file parts
// written to savestate.db, then read back and rebuilt on a background thread
// with each job started and handed over on the main thread, as at start-up.
// Once as 20 jobs of 100 parts, once as 1,000 jobs of 2 parts, where the
// two waits on the main thread per job weigh most.
//
// Then the periodic save while the queue runs (as the program makes it
// while it runs: committed, not synced, not vacuumed) for a queue of 100,000
// articles and for one of 1,000,000: a thread standing in for the
// connections takes the queue's lock again and again during each save, and
// the longest wait it saw is how long the save stalled the hand-out. Each
// save's time and the bytes it wrote (handed to write calls, and sent to the
// disk) are printed, and the time of folding the store's log back into its
// file, which runs beside the saves.
#include "engine/EngineControllers.h"
#include "queue/QueueController.h"
#include "queue/state/DBSaveRestore.h"
#include "queue/state/SaveRestoreController.h"
#include "queue/state/SaveStateScheduler.h"
#include "queue/state/SaveStateSnapshot.h"

#include "support/EventLoop.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A field of /proc/self/io ("wchar", "write_bytes"); 0 when absent.
qint64 ioField(const char* name)
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().toLongLong();
    return 0;
}

constexpr int kArticlesPerPart = 50;

void fill(QueueController& qc, int jobs, int partsPerJob)
{
    for (int j = 0; j < jobs; ++j) {
        const QueuePtr job = Queue::create();
        job->setIsNZB(true);
        job->setTitle(QStringLiteral("job %1").arg(j));
        job->setStatus(1);
        job->setRestorePoint(1);
        for (int p = 0; p < partsPerJob; ++p) {
            const QueuePtr part = Queue::create();
            part->setIsFilepart(true);
            part->setQueue(job);
            part->setFilename(QStringLiteral("file.part%1.rar").arg(p));
            part->setStatus(1099);
            part->setCheckbox(1);
            QList<SegmentPtr> segs;
            for (int a = 1; a <= kArticlesPerPart; ++a) {
                const SegmentPtr s = Segment::create();
                s->setMid(QStringLiteral("<part%1of%2.%3@news.example.invalid>").arg(a).arg(p).arg(j));
                s->setBytes(768000);
                s->setStatus(99);
                segs.append(s);
            }
            part->setSegments(segs);
            job->appendFilepart(part);
        }
        qc.addNZBRootObjectToQueue(job);
    }
}

// Returns whether everything saved came back.
bool run(int jobs, int partsPerJob)
{
    TempHome home;
    QueueController saved;
    fill(saved, jobs, partsPerJob);

    SaveRestoreController saver;
    saver.setQueueController(&saved);
    auto t0 = std::chrono::steady_clock::now();
    const bool stored = saver.saveQueue();
    const double saveSeconds = secondsSince(t0);
    const qint64 bytes = QFileInfo(DBSaveRestore().databasePath()).size();

    QueueController restored;
    SaveRestoreController loader;
    loader.setQueueController(&restored);
    std::atomic<bool> done{false};
    t0 = std::chrono::steady_clock::now();
    std::thread t([&] {
        loader.loadQueue();
        done = true;
    });
    waitUntil([&] { return done.load() && restored.queueArray().size() == jobs; }, 120000);
    const double loadSeconds = secondsSince(t0);
    t.join();

    qint64 articles = 0;
    for (const QueuePtr& job : restored.queueArray()) {
        for (const QueuePtr& part : job->fileparts())
            articles += part->segmentCount();
    }
    const qint64 expected = qint64(jobs) * partsPerJob * kArticlesPerPart;
    std::printf("save state: %d jobs, %d parts, %lld articles\n", jobs, jobs * partsPerJob,
                static_cast<long long>(expected));
    std::printf("  save at quit (one transaction, synced, VACUUM): %.3f s, %s, file %lld bytes\n", saveSeconds,
                stored ? "stored" : "FAILED", static_cast<long long>(bytes));
    std::printf("  load, rebuild, start and hand-over: %.3f s, %lld articles restored\n", loadSeconds,
                static_cast<long long>(articles));
    return stored && articles == expected;
}

// Saves the queue of `qc` `rounds` times while a prober takes the queue's
// lock every 50 microseconds; prints the longest wait for the lock and the
// save times.
void periodicSave(QueueController& qc, int rounds)
{
    std::atomic<bool> stop{false};
    std::atomic<qint64> longestWaitNs{0};
    std::thread prober([&] {
        while (!stop.load()) {
            const auto t0 = std::chrono::steady_clock::now();
            {
                QMutexLocker locker(&qc.arrayLock());
            }
            const qint64 waited = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now() - t0)
                                      .count();
            if (waited > longestWaitNs.load()) longestWaitNs.store(waited);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    double longestSave = 0, totalSave = 0, totalCheckpoint = 0;
    qint64 handed = 0, sent = 0;
    for (int i = 0; i < rounds; ++i) {
        SaveRestoreController saver;
        saver.setQueueController(&qc);
        const qint64 wchar = ioField("wchar"), written = ioField("write_bytes");
        const auto t0 = std::chrono::steady_clock::now();
        const bool stored = saver.saveQueue({}, DBStore::Commit::Committed);
        const double s = secondsSince(t0);
        if (!stored) std::fprintf(stderr, "save %d was not stored\n", i);
        handed += ioField("wchar") - wchar;
        sent += ioField("write_bytes") - written;
        longestSave = std::max(longestSave, s);
        totalSave += s;
        const auto c0 = std::chrono::steady_clock::now();
        SaveRestoreController::checkpointStore(SaveStateScheduler::kCheckpointLogBytes);
        totalCheckpoint += secondsSince(c0);
    }
    stop = true;
    prober.join();
    // The snapshot alone, and the longest it holds the lock in one go: a
    // slice of parts.
    std::vector<double> took, held;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto taken = SaveStateSnapshot::take(qc);
        (void)taken;
        took.push_back(secondsSince(t0) * 1e3);
        const QList<QueuePtr> jobs = qc.queueArray();
        const QList<QueuePtr> parts = jobs.value(0) ? jobs.value(0)->fileparts() : QList<QueuePtr>();
        QueuePtr slice = Queue::create();
        slice->setFileparts(parts.mid(0, SaveStateSnapshot::kPartsPerSlice));
        const auto s0 = std::chrono::steady_clock::now();
        {
            QMutexLocker locker(&qc.arrayLock());
            (void)SaveStateSnapshot::take({slice});
        }
        held.push_back(secondsSince(s0) * 1e3);
    }
    std::sort(took.begin(), took.end());
    std::sort(held.begin(), held.end());
    std::printf("  snapshot: median %.3f ms, longest %.3f ms; the lock held for a slice of %lld parts: median %.3f "
                "ms, longest %.3f ms (20 times)\n",
                took[took.size() / 2], took.back(), static_cast<long long>(SaveStateSnapshot::kPartsPerSlice),
                held[held.size() / 2], held.back());
    std::printf("periodic save of a running queue, %d saves:\n", rounds);
    std::printf("  longest wait for the queue lock (hand-out stall): %.3f ms (target 5 ms)\n",
                double(longestWaitNs.load()) / 1e6);
    std::printf("  save total: mean %.3f s, longest %.3f s; per save %.1f MB handed to write calls, %.1f MB "
                "sent to the disk\n",
                totalSave / rounds, longestSave, double(handed) / rounds / 1e6, double(sent) / rounds / 1e6);
    std::printf("  folding the log back (beside the saves): mean %.3f s\n", totalCheckpoint / rounds);
}

bool runPeriodic(int jobs, int partsPerJob)
{
    TempHome home;
    QueueController qc;
    fill(qc, jobs, partsPerJob);
    std::printf("queue of %d jobs, %d parts, %lld articles\n", jobs, jobs * partsPerJob,
                static_cast<long long>(qint64(jobs) * partsPerJob * kArticlesPerPart));
    periodicSave(qc, 5);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    EngineControllers::registerServices();
    const bool few = run(20, 100);
    const bool many = run(1000, 2);
    runPeriodic(20, 100);
    runPeriodic(1, 2000);
    runPeriodic(20, 1000);
    return few && many ? 0 : 1;
}
