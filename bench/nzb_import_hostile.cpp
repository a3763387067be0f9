// Imports NZB files that a careless or hostile indexer could hand out,
// through the import as the program runs it (the scheduler admits the job,
// the parser runs on the import queue, the job's parts are queued for
// download on the main thread), and prints for each: the job's status and
// number of files, the time until the import is over, the longest time the
// main thread was kept from its event loop in one go (and the processor time
// it used in that time: on a busy machine the rest is waiting), the peak
// resident size above what the process held before (VmHWM), and what stays
// resident after. The import is over when the job's last part is queued for
// download.
//
//   nested:  50 MB of elements nested in one another, no file at all
//   files:   100,000 files of one article each (about 25 MB of XML)
//   missing: the same files downloaded, with the engine as the program wires
//            it, from a news server on 127.0.0.1 that has none of them; over
//            when the job has stopped as incomplete and every connection is
//            idle. The queue is saved as the program saves it while it runs,
//            but the periodic save comes every second instead of every half
//            minute, so that snapshots of the job are taken while it is
//            imported, queued and run. Also prints the lines the log then
//            holds, the saves made, the share of the run the main thread
//            was busy (and its longest busy stretch), and the peak resident
//            size of the whole process.
//
// "bench_nzb_import_hostile missing" runs the last one alone, as a process of
// its own (for a peak of the whole process).

#include "core/MemoryArenas.h"
#include "engine/EngineControllers.h"
#include "nntp/ConnectionsController.h"
#include "nntp/NNTPServersController.h"
#include "queue/NZBController.h"
#include "queue/QueueController.h"
#include "queue/model/StatusCodes.h"
#include "queue/state/SaveRestoreController.h"
#include "queue/state/SaveStateScheduler.h"

#include "support/LogFileReader.h"
#include "support/MainThreadStallMeter.h"
#include "support/NntpRule.h"
#include "support/ProcessMemory.h"
#include "support/ScriptedNntpServer.h"
#include "support/ScriptedServerEntry.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <functional>

namespace {

void writeNested(const QString& path, qint64 bytes)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb>");
    const qint64 depth = bytes / 7;
    QByteArray block;
    for (int i = 0; i < 4096; ++i)
        block.append("<x>");
    for (qint64 n = 0; n < depth; n += 4096)
        out.write(block);
    block.replace("<x>", "</x>");
    for (qint64 n = 0; n < depth; n += 4096)
        out.write(block);
    out.write("</nzb>\n");
}

void writeFiles(const QString& path, int files)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n");
    for (int f = 0; f < files; ++f) {
        const QByteArray n = QByteArray::number(f);
        out.write("<file poster=\"p@example.invalid\" subject=\"&quot;file" + n +
                  ".bin&quot; yEnc (1/1)\"><groups><group>alt.binaries.test</group></groups><segments>"
                  "<segment bytes=\"1000\" number=\"1\">" +
                  n + "@bench.invalid</segment></segments></file>\n");
    }
    out.write("</nzb>\n");
}

void printRow(const char* label, const QueuePtr& job, qint64 ms, const MainThreadStallMeter& meter, long rss0)
{
    const long peak = ProcessMemory::statusKiB("VmHWM:");
    const long rss1 = ProcessMemory::statusKiB("VmRSS:");
    std::printf("%-7s %7lld %6lld %9.2f %7lld (%3lld) %12.1f %12.1f\n", label,
                static_cast<long long>(job ? job->status() : -1),
                static_cast<long long>(job ? job->fileparts().size() : 0), double(ms) / 1000.0,
                static_cast<long long>(meter.longestMs()), static_cast<long long>(meter.longestBusyMs()),
                double(peak - rss0) / 1024.0, double(rss1 - rss0) / 1024.0);
}

// Sleeps until the next event, as the program's event loop does: a loop
// that polled instead would keep the main thread busy by itself, and its
// busy share would say nothing of the program's. The stall meter's timer
// wakes it every few milliseconds.
void handleNextEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void spinUntil(const std::function<bool()>& done)
{
    while (!done())
        handleNextEvents();
}

void downloadMissing(const TempHome& home, const QString& path)
{
    ScriptedNntpServer server;
    server.addRule(NntpRule::on("BODY").reply(430, "No such article"));
    if (!server.start()) return;
    EngineControllers engine;
    engine.initControllers();
    addScriptedServerEntry(*engine.nntpServersController(), server, QStringLiteral("Main"), 8);
    engine.nntpServersController()->buildLocalArrays();
    QueueController* queue = engine.queueController();
    QElapsedTimer saveClock;
    saveClock.start();
    SaveStateScheduler saves(
        [&saveClock] { return saveClock.elapsed() * SaveStateScheduler::kSaveIntervalSeconds / 1000; });
    saves.observe(queue);
    saves.setSaveFunction([queue](DBStore::Commit commit) {
        SaveRestoreController save;
        save.setQueueController(queue);
        return save.saveQueue({}, commit);
    });
    saves.setCheckpointFunction(
        [] { SaveRestoreController::checkpointStore(SaveStateScheduler::kCheckpointLogBytes); });
    saves.start();
    QCoreApplication::sendPostedEvents();

    const long rss0 = ProcessMemory::statusKiB("VmRSS:");
    ProcessMemory::resetPeak();
    const qsizetype linesBefore = LogFileReader(home.logFilePath()).lineCount();
    MainThreadStallMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    engine.nzbController()->parseFileUrl(path, false);
    const QueuePtr job = engine.queueController()->queueArray().value(0);
    spinUntil([&] {
        return !job || (job->status() == JobStatus::PausedPossiblyIncomplete &&
                        engine.connectionsController()->allConnectionsIdle());
    });
    // The reports of the last articles.
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 ms = clock.elapsed();
    meter.stop();
    printRow("missing", job, ms, meter, rss0);
    std::printf("        main thread busy: %.0f %% of the run, at least half of each quarter second for %.2f s "
                "in a row at most\n",
                meter.busyShare() * 100.0, double(meter.longestBusyStretchMs()) / 1000.0);
    std::printf("        whole process: peak %.1f MiB resident\n",
                double(ProcessMemory::statusKiB("VmHWM:")) / 1024.0);
    std::printf("        log lines: %lld\n",
                static_cast<long long>(LogFileReader(home.logFilePath()).lineCount() - linesBefore));
    saves.stop();
    std::printf("        saves: %d\n", saves.savesQueued());
}

void importOnce(const char* label, const QString& path)
{
    QueueController queueController;
    NZBController nzbController;
    nzbController.setQueueController(&queueController);
    queueController.setNzbController(&nzbController);
    QCoreApplication::sendPostedEvents();

    const long rss0 = ProcessMemory::statusKiB("VmRSS:");
    ProcessMemory::resetPeak();
    MainThreadStallMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    nzbController.parseFileUrl(path, false);
    const QueuePtr root = queueController.queueArray().value(0);
    while (nzbController.nzbImportQueue().operationCount() > 0 ||
           (root && root->status() == JobStatus::NZBParsed))
        handleNextEvents();
    // Until its last part is queued for download, and the change reports
    // that follow have been handled.
    const auto lastQueued = [&root] {
        const QList<QueuePtr> parts = root ? root->fileparts() : QList<QueuePtr>();
        return parts.isEmpty() || parts.last()->status() == FilePartStatus::Queued;
    };
    while (queueController.queueArray().contains(root) && !lastQueued())
        handleNextEvents();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 ms = clock.elapsed();
    meter.stop();
    printRow(label, queueController.queueArray().value(0), ms, meter, rss0);
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does, before any thread starts: the peak resident set
    // counts what the allocator keeps as the program's would.
    MemoryArenas::limit();
    QCoreApplication app(argc, argv);
    EngineControllers::registerServices();
    TempHome home;
    const QDir folder(home.makeFolder("nzbs"));
    const QString nested = folder.filePath("nested.nzb");
    const QString files = folder.filePath("files.nzb");
    const bool missingOnly = argc > 1 && QByteArray(argv[1]) == "missing";
    if (!missingOnly) writeNested(nested, 50'000'000);
    writeFiles(files, 100'000);
    std::printf("%-7s %7s %6s %9s %13s %12s %12s\n", "NZB", "status", "files", "time (s)", "longest (busy)",
                "peak (MiB)", "after (MiB)");
    if (!missingOnly) {
        importOnce("nested", nested);
        importOnce("files", files);
    }
    downloadMissing(home, files);
    std::printf("\ntargets: the main thread never busy more than 50 ms in one go; the program's peak for the "
                "job under 256 MiB\n");
    return 0;
}
