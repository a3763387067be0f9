// The end of a big download: a writer thread reports the 100,000 one-article
// files of a job written, one after the other, and the scheduler handles the
// reports on the main thread (each finished part asks whether its job is
// now wholly written). Prints the time until the last report is handled,
// the processor time the main thread used for them, and the longest time it
// was kept from its event loop in one go.

#include "core/MemoryArenas.h"
#include "engine/EngineControllers.h"
#include "platform/Dispatch.h"
#include "queue/QueueController.h"
#include "queue/model/Queue.h"
#include "queue/model/StatusCodes.h"

#include "support/MainThreadStallMeter.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <thread>

int main(int argc, char** argv)
{
    MemoryArenas::limit();
    QCoreApplication app(argc, argv);
    EngineControllers::registerServices();
    TempHome home;
    constexpr int kFiles = 100'000;
    QueueController queue;

    // The job itself has no delegate: its steps after the download are not
    // measured here.
    const QueuePtr root = Queue::create();
    root->setIsNZB(true);
    root->setTitle(QStringLiteral("files"));
    root->setDownloadUrl(home.makeFolder(QStringLiteral("downloads/files")));
    root->setStatus(JobStatus::Downloading);
    QList<QueuePtr> parts;
    parts.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        const QueuePtr part = Queue::create();
        part->setIsFilepart(true);
        part->setQueue(root);
        part->setFilename(QStringLiteral("file%1.bin").arg(i));
        part->setCheckbox(1);
        part->setStatus(FilePartStatus::Downloading);
        part->setDelegate(&queue);
        parts.append(part);
    }
    root->setFileparts(parts);
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents();

    MainThreadStallMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    std::thread writer([&parts] {
        for (const QueuePtr& part : std::as_const(parts)) {
            part->setIsDownloaded(true);
            part->setStatus(FilePartStatus::WriteFinished);
        }
    });
    // The handling of a part's write report finishes it and reports that in
    // turn; reports are handled in the order they were made. Once the last
    // part is finished, every report is on its way, and a mark handed to the
    // main thread after them comes when they have all been handled.
    const auto waitFor = [](const std::function<bool()>& done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    };
    waitFor([&parts] { return parts.last()->status() == FilePartStatus::Finished; });
    bool handled = false;
    Dispatch::onMain([&handled] { handled = true; });
    waitFor([&handled] { return handled; });
    const qint64 ms = clock.elapsed();
    meter.stop();
    writer.join();

    std::printf("files   job status  time (s)  main thread (s)  longest (busy) ms\n");
    std::printf("%6d %11lld %9.2f %16.2f %9lld (%lld)\n", kFiles, static_cast<long long>(root->status()),
                double(ms) / 1000.0, meter.busyShare() * double(ms) / 1000.0,
                static_cast<long long>(meter.longestMs()), static_cast<long long>(meter.longestBusyMs()));
    return 0;
}
