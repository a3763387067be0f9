// The queue page under load: 5,000 jobs in the queue and 100 of them changing
// progress ten times a second. Prints the main thread's CPU time per second
// of wall time, the time of one full repaint of the table, and the time to
// admit the 5,000 jobs. With "--screenshot FILE" it instead writes a picture
// of the page with a few jobs in typical states.

#include "engine/EngineControllers.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "ui/queue/QueueTableModel.h"
#include "ui/queue/QueueVC.h"
#include "ui/queue/TableViewQueue.h"

#include "support/EventLoop.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// Reads the calling thread's CPU clock and returns it in milliseconds, so the difference of two
// calls on the same thread is the CPU that thread used between them, not counting other threads or
// time spent sleeping; for example tv_sec 2 and tv_nsec 500,000,000 give 2500 ms.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Every job gets a fresh qidnr, is marked as an NZB job and has a row height of 84; only the title
// and status vary from job to job.
QueuePtr makeJob(const QString& title, qint64 status)
{
    QueuePtr job = Queue::create();
    job->setTitle(title);
    job->setQidnr(Queue::makeQidnr());
    job->setIsNZB(true);
    job->setStatus(status);
    job->setRowheight(84);
    return job;
}

// Builds the page in its own temporary home, admits four sample jobs, opens the right pane,
// selects the first row and grabs the whole page into `path`; returns 0 if the picture was saved
// and 1 if not.
int screenshot(const QString& path)
{
    TempHome home;
    QueueController controller;
    QueueVC page;
    page.setQueueController(&controller);
    page.resize(1100, 560);
    page.loadView();

    struct Sample
    {
        const char* title;
        qint64 status;
        bool paused;
        qint64 percent;
        const char* comment;
        const char* size;
        const char* color;
        double bytesLeft;
    };
    const Sample samples[] = {
        {"Ubuntu.24.04.Desktop.amd64", 1, false, 42, "Downloading - 38 of 90 files", "4.02 GB", "#3478c8",
         1.71e9},
        {"Holiday.Photos.2026", 1, true, 67, "Paused", "1.53 GB", "#e28c28", 1.02e9},
        {"Project.Gutenberg.Collection", 10, false, 100, "Finished - all files are complete", "815.40 MB",
         "#40a050", 0},
        {"Open.Movie.Sintel.1080p", 105, false, 0, "Queued", "1.20 GB", "#969ca2", 1.2e9},
    };
    for (const Sample& s : samples) {
        QueuePtr job = makeJob(QString::fromLatin1(s.title), s.status);
        controller.addRootQueueObjectToQueueArray(job);
        job->setIsPaused(s.paused);
        job->setTotalBytesLeft(s.bytesLeft);
        job->setProgressBarValue(s.percent);
        // The progress bar is shown only for status 1 rows, and a time left is set only for those
        // of them that are not paused.
        job->setProgressBarVisible(s.status == 1);
        job->setColorProgressBar(QColor(QString::fromLatin1(s.color)));
        job->setColorStatsButton(QColor(QString::fromLatin1(s.color)));
        job->setCommentTextField(QString::fromLatin1(s.comment));
        job->setTotalBytesTextField(QString::fromLatin1(s.size));
        job->setProgressBarValueTextField(QStringLiteral("%1%").arg(s.percent));
        if (s.status == 1 && !s.paused) job->setTimeLeftTextField(QStringLiteral("00:12:40"));
    }
    controller.getTotalFilesInQueue();
    page.show();
    // Each pause lets queued layout and paint events run before the next step changes the page.
    spinEventLoop(300);
    // Written before expandRightPane so the value is already stored when the pane opens.
    UserDefaults::standard().setFloat(300.0f, QStringLiteral("SplitViewQueueRestorePosition"));
    page.expandRightPane();
    spinEventLoop(300);
    // ClearAndSelect replaces any existing selection with row 0 alone.
    page.tableviewQueue()->selectionModel()->select(page.tableviewQueue()->queueModel()->index(0),
                                                    QItemSelectionModel::ClearAndSelect);
    page.observeTotals();
    spinEventLoop(300);
    // grab() renders the widget into a pixmap, and save() takes the image format from the file
    // suffix of `path`.
    const bool ok = page.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    EngineControllers::registerServices();
    const QStringList args = app.arguments();
    const qsizetype shot = args.indexOf(QStringLiteral("--screenshot"));
    // The screenshot runs only when an argument follows the flag: for {"bench", "--screenshot",
    // "a.png"}, shot is 1 and 2 < 3. A trailing "--screenshot" with nothing after it falls through
    // to the benchmark.
    if (shot >= 0 && shot + 1 < args.size()) return screenshot(args[shot + 1]);

    TempHome home;
    QueueController controller;
    QueueVC page;
    page.setQueueController(&controller);
    page.resize(1280, 800);
    page.loadView();
    page.show();
    spinEventLoop(200);

    // Jobs 0 to 99 get status 1 and are the ones the timer below changes; the other 4,900 get
    // status 105.
    constexpr int kJobs = 5000;
    constexpr int kActive = 100;
    QList<QueuePtr> jobs;
    for (int i = 0; i < kJobs; ++i)
        jobs << makeJob(QStringLiteral("Job number %1 with a long enough title").arg(i),
                        i < kActive ? 1 : 105);
    // All jobs are built beforehand so that only addRootQueueObjectToQueueArray is timed; 250 ms
    // for 5,000 jobs would print as 50 us per job.
    QElapsedTimer admit;
    admit.start();
    for (const QueuePtr& j : jobs)
        controller.addRootQueueObjectToQueueArray(j);
    const double admitMs = double(admit.nsecsElapsed()) / 1e6;
    for (int i = 0; i < kActive; ++i) {
        jobs[i]->setProgressBarVisible(true);
        jobs[i]->setColorProgressBar(QColor(52, 120, 200));
    }
    // Lets the view settle after admission, so the measured stretch below starts without that
    // first wave of updates.
    spinEventLoop(300);

    // The engine's writes: every 100 ms each active job moves on.
    qint64 tick = 0;
    QTimer engine;
    engine.setInterval(100);
    QObject::connect(&engine, &QTimer::timeout, [&] {
        ++tick;
        for (int i = 0; i < kActive; ++i) {
            // Offsetting by i gives every row a different value, and % 101 keeps it within 0..100;
            // for tick 3 and i 98 the value wraps to 0.
            jobs[i]->setProgressBarValue((tick + i) % 101);
            jobs[i]->setProgressBarValueTextField(QStringLiteral("%1%").arg((tick + i) % 101));
        }
    });
    engine.start();
    // Reports are counted as a difference over the stretch, so updates from before the timer
    // started are left out.
    const qint64 reportsBefore = page.tableviewQueue()->queueModel()->changedRowReports();
    const double cpuStart = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    spinEventLoop(5000);
    // Dividing by wall seconds gives CPU ms per second; for example 400 ms over 5.0 s prints 80.
    // Only the main thread is counted, since both readings are taken on it.
    const double cpuMs = threadCpuMs() - cpuStart;
    const double wallS = double(wall.elapsed()) / 1000.0;
    // Stopped so that no progress writes happen after the measured stretch.
    engine.stop();
    const qint64 reports = page.tableviewQueue()->queueModel()->changedRowReports() - reportsBefore;

    // One full repaint of the visible table, averaged.
    QWidget* viewport = page.tableviewQueue()->viewport();
    constexpr int kFrames = 50;
    QElapsedTimer frames;
    frames.start();
    // repaint() paints right away, without going through the event loop, so each of the 50 calls
    // is one full paint and their mean is total / kFrames.
    for (int i = 0; i < kFrames; ++i)
        viewport->repaint();
    const double frameMs = double(frames.nsecsElapsed()) / 1e6 / kFrames;

    // This benchmark does not force a platform, so the line records which one the figures were
    // taken on.
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("admitting %d jobs: %.1f ms (%.1f us per job)\n", kJobs, admitMs, admitMs * 1000.0 / kJobs);
    std::printf("main thread with %d of %d jobs changing 10x/s: %.1f ms CPU per second\n", kActive, kJobs,
                cpuMs / wallS);
    std::printf("row change reports: %.1f per second (visible rows only)\n", double(reports) / wallS);
    std::printf("full repaint of the table viewport (%dx%d): %.2f ms\n", viewport->width(),
                viewport->height(), frameMs);
    return 0;
}
