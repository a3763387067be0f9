#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <deque>

namespace Dispatch {

namespace {

// The work handed to the main thread, in the order it was handed over. It is
// run a few milliseconds at a time: the connection threads can hand over
// thousands of reports a second (a big job whose articles a server lacks),
// and run all at once they would keep the window from its events for as
// long as they take. Between two turns the event loop draws, takes input
// and fires its timers.
//
// A turn is one posted event. While work is waiting, a turn is always
// posted, also while one runs: work that opens a modal window runs a nested
// event loop, and the work after it must go on in there as it did before.
class MainThreadWork
{
public:
    // Never destroyed: work still waiting when the program ends holds items
    // whose destructors must not run after the rest of the program is gone.
    static MainThreadWork& instance()
    {
        static MainThreadWork* const work = new MainThreadWork;
        return *work;
    }

    void add(std::function<void()> fn)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        bool post = false;
        {
            QMutexLocker locker(&lock_);
            work_.push_back(std::move(fn));
            // A turn posted to an application that has gone never comes.
            if (!posted_ || postedTo_ != app) {
                posted_ = true;
                postedTo_ = app;
                post = true;
            }
        }
        if (post) postTurn(app);
    }

private:
    static constexpr int kTurnMs = 8;

    void postTurn(QCoreApplication* app)
    {
        QMetaObject::invokeMethod(app, [this] { turn(); }, Qt::QueuedConnection);
    }

    void turn()
    {
        {
            QMutexLocker locker(&lock_);
            posted_ = false;
        }
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            std::function<void()> fn;
            QCoreApplication* post = nullptr;
            {
                QMutexLocker locker(&lock_);
                if (work_.empty()) return;
                const bool over = clock.elapsed() >= kTurnMs;
                if (!over) {
                    fn = std::move(work_.front());
                    work_.pop_front();
                }
                if ((over || !work_.empty()) && !posted_) {
                    posted_ = true;
                    postedTo_ = QCoreApplication::instance();
                    post = postedTo_.data();
                }
            }
            if (post) postTurn(post);
            if (!fn) return;
            fn();
        }
    }

    QMutex lock_;
    std::deque<std::function<void()>> work_;
    bool posted_ = false;
    QPointer<QCoreApplication> postedTo_;
};

} // namespace

void onMain(std::function<void()> fn)
{
    if (fn) MainThreadWork::instance().add(std::move(fn));
}

void onThreadOf(QObject* context, std::function<void()> fn)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void global(std::function<void()> fn)
{
    QThreadPool::globalInstance()->start(std::move(fn));
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace Dispatch
