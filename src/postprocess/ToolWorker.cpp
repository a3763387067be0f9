/*
 * Runs one external tool for one job on a thread of its own and carries its output, comments and
 * single report back to the main thread. start() registers for the termination notice and runs
 * main() on a new QThread that owns a shared pointer to the worker. main() calls prepare();
 * runTool() then polls the merged pipe and the end flags, and terminateTask() judges the output.
 * finish() posts the report, and its flag lets it do so at most once. The mutex guards the result
 * text, the full output and the job pointer, while atomics carry cancellation and the result.
 */
#include "postprocess/ToolWorker.h"

#include "core/Logger.h"
#include "core/MadeFilesSync.h"
#include "platform/Dispatch.h"
#include "platform/NotificationHub.h"
#include "queue/model/Queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <exception>
#include <sys/types.h>
#include <unistd.h>

namespace {

// How long one wait for output lasts: the longest a cancellation waits.
constexpr int kPollMs = 200;
// How long a tool may take to end after SIGTERM before it gets SIGKILL.
constexpr qint64 kTermGraceMs = 3000;

} // namespace

ToolWorker::ToolWorker(QString toolDisplayName) : toolDisplayName_(std::move(toolDisplayName))
{}

ToolWorker::~ToolWorker()
{
    // A token of 0 means start() never registered the observer, so there is nothing to remove.
    if (terminateObserver_) NotificationHub::defaultCenter().removeObserver(terminateObserver_);
}

void ToolWorker::setFileRepairExtractController(FileRepairExtractDelegate* controller)
{
    controller_ = FileRepairExtractDelegateRef(controller);
}

void ToolWorker::setQueue(const QueuePtr& queue)
{
    QMutexLocker locker(&lock_);
    queue_ = queue;
}

QueuePtr ToolWorker::queue() const
{
    QMutexLocker locker(&lock_);
    return queue_.lock();
}

QString ToolWorker::resultString() const
{
    QMutexLocker locker(&lock_);
    return resultString_;
}

QString ToolWorker::completeOutput() const
{
    QMutexLocker locker(&lock_);
    return completeOutput_;
}

QString ToolWorker::jobTitle() const
{
    const QueuePtr q = queue();
    return q ? q->title() : QString();
}

double ToolWorker::elapsedSeconds() const
{
    return startTime_.isValid() ? double(startTime_.nsecsElapsed()) / 1e9 : 0.0;
}

void ToolWorker::start()
{
    // exchange() returns the previous value, so a second start() returns before registering a
    // second observer or starting a second thread.
    if (started_.exchange(true)) return;
    // Observed from the start of the run until the worker is released.
    std::weak_ptr<ToolWorker> weak = weak_from_this();
    // The lambda captures only a weak pointer, so the registration never keeps the worker alive;
    // once the worker is released, lock() fails and the notice is ignored.
    terminateObserver_ = NotificationHub::defaultCenter().addObserver(
        QStringLiteral("ApplicationWillTerminate"), QCoreApplication::instance(),
        [weak](const Notification&) {
            if (const std::shared_ptr<ToolWorker> self = weak.lock()) self->applicationWillTerminate();
        });
    startTime_.start();
    // This shared pointer, held by the thread's lambda until main() returns, is what keeps the
    // worker alive after the runner drops its reference.
    std::shared_ptr<ToolWorker> self = shared_from_this();
    QThread* thread = QThread::create([self] { self->main(); });
    // The QThread object deletes itself once its body has returned.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void ToolWorker::applicationWillTerminate()
{
    BLOG(2, "Termination notification received (%@)", jobTitle());
    // Only the flag is set; runTool() sees it through shouldEndTool() at its next poll.
    isCancelled_.store(true);
}

void ToolWorker::cancelTask()
{
    // onCancel() runs on every call, but the exchange lets only the first call log.
    onCancel();
    if (cancelRequested_.exchange(true)) return;
    BLOG(2, "Task cancelled :: %@", jobTitle());
    // The tool itself is ended by the thread that runs it, at its next look
    // at the flags (within kPollMs).
}

void ToolWorker::comment(const QString& text)
{
    {
        QMutexLocker locker(&lock_);
        // Unlike progressComment(), this always overwrites the stored result text.
        resultString_ = text;
    }
    passComment(text);
}

void ToolWorker::progressComment(const QString& text)
{
    {
        QMutexLocker locker(&lock_);
        // A chunk handled after the whole output was judged is older than
        // the result.
        if (!resultTaken_.load()) resultString_ = text;
    }
    passComment(text);
}

void ToolWorker::passComment(const QString& text)
{
    // From the main thread (progress chunks) at once, so that comments reach
    // the runner in the order they were made.
    if (Dispatch::isMainThread()) {
        if (FileRepairExtractDelegate* c = controller_.get()) c->sendComment(text);
        return;
    }
    // Off the main thread the text is queued through onMain(), which keeps the worker alive until
    // the call runs.
    onMain([text](ToolWorker& self) {
        if (FileRepairExtractDelegate* c = self.controller_.get()) c->sendComment(text);
    });
}

void ToolWorker::setResultString(const QString& text)
{
    QMutexLocker locker(&lock_);
    resultString_ = text;
}

void ToolWorker::diskNOK(const QString& reason)
{
    if (const QueuePtr q = queue()) {
        // q is captured by value, so the job stays alive during the blocking call; the job is
        // paused before cancelTask() raises the flags.
        onMainAndWait([q, reason] {
            if (!reason.isEmpty()) q->setFailureReason(reason);
            q->setDiskNotReady(true);
            q->setIsPaused(true);
        });
    }
    cancelTask();
}

bool ToolWorker::bringToTheDisk(const QStringList& paths)
{
    const std::optional<MadeFilesSync::Failure> failed = MadeFilesSync::sync(paths);
    // On failure the description becomes the comment, the result is false, and diskNOK() pauses
    // the job and cancels the run.
    if (!failed) return true;
    const QString why = failed->describe();
    BLOG(3, "%@ :: %@", why, jobTitle());
    comment(why);
    setResult(false);
    diskNOK(why);
    return false;
}

void ToolWorker::onMain(std::function<void(ToolWorker& self)> fn)
{
    // shared_from_this() needs the worker to be owned by a shared_ptr; the copy in the lambda
    // keeps it alive until fn has run.
    std::shared_ptr<ToolWorker> self = shared_from_this();
    Dispatch::onMain([self, fn = std::move(fn)] { fn(*self); });
}

void ToolWorker::onMainAndWait(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call from the main thread to itself would deadlock, and without an
    // application there is no event loop, so fn runs directly in both cases.
    if (!app || Dispatch::isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

void ToolWorker::main()
{
    try {
        {
            QMutexLocker locker(&lock_);
            completeOutput_.clear();
        }
        // With either ReportNow case the result stays as prepare() left it; finish(true) blocks
        // this thread until the report has been made.
        switch (prepare()) {
        case Start::ReportNowAndWait:
            finish(true);
            return;
        case Start::ReportNow:
            finish(false);
            return;
        case Start::Run:
            break;
        }
        runTool();
        terminateTask();
    } catch (const std::exception& e) {
        BLOG(3, "%@", QString::fromLocal8Bit(e.what()));
    } catch (...) {
        BLOG(3, "%@", QStringLiteral("Unknown failure in the tool thread."));
    }
    // Only a thrown exception or a path that skipped finish() reaches here with the flag clear;
    // that run reports as a failure, so every run still reports exactly once.
    if (!finishPosted_.load()) {
        setResult(false);
        finish(false);
    }
}

bool ToolWorker::shouldEndTool() const
{
    // A job that has been released also counts as a request to end.
    if (cancelRequested_.load() || isCancelled_.load()) return true;
    const QueuePtr q = queue();
    return !q || q->isCancelled() || q->isPaused();
}

void ToolWorker::handleChunk(const QByteArray& bytes)
{
    // A poll that timed out reads nothing, so no empty chunk reaches updatePercentage().
    if (bytes.isEmpty()) return;
    // Tools print file names in whatever encoding; every byte is kept (as
    // Latin-1) so that nothing is lost and the ASCII patterns still match.
    const QString chunk = QString::fromLatin1(bytes);
    {
        QMutexLocker locker(&lock_);
        completeOutput_ += chunk;
    }
    onMain([chunk](ToolWorker& self) { self.updatePercentage(chunk); });
}

void ToolWorker::runTool()
{
    QProcess process;
    // Both streams share one pipe, and standard input is the null device, so the tool never waits
    // for input.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (launch_.ownEnvironment) process.setProcessEnvironment(launch_.environment);
    if (!launch_.workingDirectory.isEmpty()) process.setWorkingDirectory(launch_.workingDirectory);
    // A group of its own, so that ending the tool also ends whatever it
    // started (a shell's children keep the pipe open otherwise).
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // An empty program means no tool was found; returning lets terminateTask() judge the empty
    // output.
    if (launch_.program.isEmpty()) {
        BLOG(2, "%@",
             sformat(u"%@ was not found in %@ nor on PATH.", toolDisplayName_, QStringLiteral("helpers")));
        return;
    }
    process.start(launch_.program, launch_.arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(30000)) {
        BLOG(2, "%@", process.errorString());
        return;
    }
    // setpgid(0, 0) made this pid the group id, so -pid addresses the tool and everything it
    // started.
    const qint64 pid = process.processId();
    QElapsedTimer sinceTerm;
    for (;;) {
        const bool ready = process.waitForReadyRead(kPollMs);
        handleChunk(process.readAll());
        // The loop ends only on a poll that found nothing ready after the process had stopped, so
        // output written just before the exit has already been read.
        if (!ready && process.state() == QProcess::NotRunning) break;
        // First pass: mark the run cancelled, SIGTERM the group and start the timer. Later passes
        // send SIGKILL once more than 3000 ms have passed, e.g. a cancel at 0 s is killed on the
        // first poll after 3 s.
        if (shouldEndTool()) {
            if (!cancelRequested_.load()) cancelTask();
            if (!sinceTerm.isValid()) {
                ::kill(pid_t(-pid), SIGTERM);
                sinceTerm.start();
            } else if (sinceTerm.elapsed() > kTermGraceMs) {
                ::kill(pid_t(-pid), SIGKILL);
            }
        }
    }
    // This last wait and read collect whatever was still buffered when the loop ended.
    process.waitForFinished(kPollMs);
    handleChunk(process.readAll());
    // Nothing the tool started may outlive the run.
    if (sinceTerm.isValid()) ::kill(pid_t(-pid), SIGKILL);
}

void ToolWorker::terminateTask()
{
    // The flag is set before the judging, so progress chunks still queued for the main thread no
    // longer replace the result text.
    resultTaken_.store(true);
    handleFinalResult();
    afterResult();
    finish(false);
}

void ToolWorker::finish(bool wait)
{
    // The exchange makes this the single report, whatever path called it.
    if (finishPosted_.exchange(true)) return;
    std::shared_ptr<ToolWorker> self = shared_from_this();
    auto fn = [self] {
        self->logResult();
        // The result is logged even when the runner is gone; only the report needs it.
        if (FileRepairExtractDelegate* c = self->controller_.get()) self->report(*c);
    };
    if (wait)
        onMainAndWait(fn);
    else
        Dispatch::onMain(fn);
}
