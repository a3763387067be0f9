// Retries of failing news servers by the connection manager: a growing
// wait, one connection at a time, jobs stopped only when no server can be
// reached, and going on by themselves when one can again.

#include "ConnectionManagerHarness.h"

#include "queue/model/StatusCodes.h"
#include "support/JobStateChecking.h"
#include "support/NntpRule.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QFile>

namespace {

QStringList rowTextsOf(const NNTPServersController& list, const QString& alias)
{
    QStringList texts;
    for (const NNTPServerObjectPtr& slot : list.normalServersArray())
        if (slot->alias() == alias && slot->uiConnectionObject())
            texts.append(slot->uiConnectionObject()->lastresponse());
    return texts;
}

// What the manager and the two jobs showed at the start of each turn of the
// main thread's loop, noted only when something differs from the last note:
// a change between two notes was made within one turn.
struct TurnNote
{
    qint64 job = 0;
    qint64 held = 0;
    qsizetype connections = 0; // in the manager's list
    bool failing = false;
    int failures = 0;
    int reachedAgain = 0; // "A can be reached again." lines in the log so far

    bool operator==(const TurnNote&) const = default;
};

class TurnRecorder
{
public:
    explicit TurnRecorder(std::function<TurnNote()> take) : take_(std::move(take))
    {
        note();
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                         &context_, [this] { note(); });
    }
    const QList<TurnNote>& notes() const { return notes_; }
    // The index of the first note for which `test` holds; -1 when none.
    qsizetype first(const std::function<bool(const TurnNote&)>& test, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < notes_.size(); ++i)
            if (test(notes_[i])) return i;
        return -1;
    }

private:
    void note()
    {
        const TurnNote now = take_();
        if (notes_.isEmpty() || !(notes_.last() == now)) notes_.append(now);
    }
    std::function<TurnNote()> take_;
    QObject context_;
    QList<TurnNote> notes_;
};

int linesIn(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count(text)) : 0;
}

} // namespace

// A server that answers every connection "400" and closes it: after the
// first round of connections it is tried again once after 1 s, once more
// after 2 s more, and so on, never by more than one connection at a time.
TEST_F(ConnectionManager, AServerThatKeepsRefusingIsTriedAgainOneConnectionAtATimeAfterAGrowingWait)
{
    Server& a = addServer("A", 3);
    a.nntp->addRule(NntpRule::on(NntpRule::kGreeting).replyRaw("400 try later\r\n").dropAfterReply());
    const QueuePtr job = queueJob("job", 1, 2);
    serve(job, {&a});
    QElapsedTimer clock;
    clock.start();
    manager->connectAll();
    ASSERT_TRUE(waitUntil([&] { return job->status() == JobStatus::NewsServerUnreachable; }, 5000))
        << job->status();
    spinEventLoop(int(std::max<qint64>(0, 4500 - clock.elapsed())));
    // 3 at once, then at about 1 s and 3 s.
    EXPECT_GE(a.nntp->connectionsOpened(), 4);
    EXPECT_LE(a.nntp->connectionsOpened(), 6);
    EXPECT_LE(a.nntp->peakConnections(), 3);
    EXPECT_EQ(manager->retryBackoff().failures(a.entry->serverID()), 3);
    bool said = false;
    for (const QString& text : rowTextsOf(list, "A"))
        said = said || (text.startsWith(QLatin1String("Error: [400] try later (next try in ")));
    EXPECT_TRUE(said) << rowTextsOf(list, "A").join(u'|').toStdString();
    EXPECT_TRUE(job->isPaused());
}

// A server that lets one connection in and refuses the others (too many at
// once) works: jobs go on over the connection it let in, and the refused
// slots are tried again after a wait that grows however well the working
// connection does.
TEST_F(ConnectionManager, ASlotRefusedBesideAWorkingConnectionWaitsLongerEachTime)
{
    Server& a = addServer("A", 3);
    a.nntp->setConnectionLimit(1, 502, "Too many connections from your host");
    const QueuePtr job = queueJob("job", 1, 8);
    serve(job, {&a});
    // Every article takes a while, so that work remains throughout.
    a.nntp->addRule(NntpRule::on("BODY").delay(400));
    manager->connectAll();
    spinEventLoop(3300);
    // 3 at once (2 refused), then one try at about 1 s and one at about 3 s.
    EXPECT_LE(a.nntp->connectionsOpened(), 5);
    EXPECT_GE(a.nntp->refusedConnections(), 2);
    EXPECT_NE(job->status(), JobStatus::NewsServerUnreachable);
    ASSERT_TRUE(waitForBooked(job, 15000));
    EXPECT_LE(a.nntp->connectionsOpened(), 8);
}

// Waiting jobs stop as unreachable only when every server they may use is
// failing; a failure of one server among working ones stops nothing.
TEST_F(ConnectionManager, JobsStopAsUnreachableOnlyWhenNoServerCanBeReached)
{
    Server& a = addServer("A", 1);
    Server& b = addServer("B", 1);
    const QueuePtr queued = queueJob("queued", 1, 1);
    const QueuePtr running = queueJob("running", 1, 1);
    running->setStatus(JobStatus::Downloading);
    const QueuePtr other = queueJob("other", 1, 1);
    placeJobAt(other, JobStatus::Repairing);

    manager->connectionErrorOccurred(a.entry->serverID(), "A", 0,
                                     "StreamError (61): Possibly a wrong port number configured.");
    EXPECT_EQ(queued->status(), JobStatus::QueuedForDownload);
    EXPECT_EQ(running->status(), JobStatus::Downloading);
    EXPECT_TRUE(manager->retryBackoff().isFailing(a.entry->serverID()));

    manager->connectionErrorOccurred(b.entry->serverID(), "B", 0, "Error: [400] try later");
    EXPECT_EQ(queued->status(), JobStatus::NewsServerUnreachable);
    EXPECT_EQ(running->status(), JobStatus::NewsServerUnreachable);
    EXPECT_EQ(other->status(), JobStatus::Repairing);
}

// A job stopped as unreachable goes on by itself when the server can be
// reached again, unless the user paused it meanwhile.
TEST_F(ConnectionManager, AJobStoppedAsUnreachableGoesOnOnceAConnectionWorks)
{
    Server& a = addServer("A", 2);
    a.nntp->addRule(NntpRule::on(NntpRule::kGreeting).times(2).replyRaw("400 try later\r\n").dropAfterReply());
    const QueuePtr job = queueJob("job", 1, 3);
    const QueuePtr held = queueJob("held", 1, 1);
    serve(job, {&a});
    serve(held, {&a});
    manager->connectAll();
    ASSERT_TRUE(waitUntil([&] { return job->status() == JobStatus::NewsServerUnreachable; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return held->status() == JobStatus::NewsServerUnreachable; }, 5000));
    qc.pauseQueueObject(held);
    ASSERT_TRUE(waitForBooked(job, 10000)) << job->status();
    EXPECT_EQ(held->status(), JobStatus::NewsServerUnreachable);
    EXPECT_TRUE(held->isPaused());
    EXPECT_FALSE(manager->retryBackoff().isFailing(a.entry->serverID()));
}

// A server that refuses its first three connections (both slots at once,
// then the retry after 1 s) and works from the next one on: the waiting job
// stops at 41 once, in the turn that ends the last connection of the first
// round, and stays there through the failed retry; it goes on only when the
// retry after 3 s more works, in the same turn as the log line saying so.
// A job the user paused while it stood at 41 stays there.
TEST_F(ConnectionManager, JobsStopAndGoOnAtTheMomentsTheServerFailsAndWorks)
{
    Server& a = addServer("A", 2);
    a.nntp->addRule(NntpRule::on(NntpRule::kGreeting).times(3).replyRaw("400 try later\r\n").dropAfterReply());
    const QueuePtr job = queueJob("job", 1, 3);
    const QueuePtr held = queueJob("held", 1, 1);
    serve(job, {&a});
    serve(held, {&a});
    const QString id = a.entry->serverID();
    const QString log = home.logFilePath();
    TurnRecorder turns([&] {
        return TurnNote{job->status(),
                        held->status(),
                        manager->socketArray().size(),
                        manager->retryBackoff().isFailing(id),
                        manager->retryBackoff().failures(id),
                        linesIn(log, "A can be reached again.")};
    });
    const qint64 start = QDeadlineTimer::current().deadline();
    manager->connectAll();
    ASSERT_TRUE(waitUntil([&] { return held->status() == JobStatus::NewsServerUnreachable; }, 5000));
    qc.pauseQueueObject(held);
    ASSERT_TRUE(waitForBooked(job, 15000)) << job->status();
    spinEventLoop(50);

    // The codes each job was told of, in order.
    const QList<qint64> jobCodes = qc.statusesOf("job");
    const qsizetype stop = jobCodes.indexOf(JobStatus::NewsServerUnreachable);
    ASSERT_GE(stop, 0);
    EXPECT_EQ(jobCodes.mid(0, stop + 3),
              QList<qint64>({JobStatus::QueuedForDownload, JobStatus::NewsServerUnreachable,
                             JobStatus::QueuedForDownload, JobStatus::Downloading}));
    EXPECT_EQ(jobCodes.count(JobStatus::NewsServerUnreachable), 1);
    const QList<qint64> heldCodes = qc.statusesOf("held");
    EXPECT_EQ(heldCodes, QList<qint64>({JobStatus::QueuedForDownload, JobStatus::NewsServerUnreachable}));
    EXPECT_TRUE(held->isPaused());

    // 41 came in the turn that ended the first round's last connection: the
    // turn before, a connection was still listed.
    const QList<TurnNote>& notes = turns.notes();
    const qsizetype stopped = turns.first([](const TurnNote& n) { return n.job == JobStatus::NewsServerUnreachable; });
    ASSERT_GT(stopped, 0);
    EXPECT_EQ(notes[stopped].held, JobStatus::NewsServerUnreachable);
    EXPECT_EQ(notes[stopped].connections, 0);
    EXPECT_TRUE(notes[stopped].failing);
    EXPECT_EQ(notes[stopped].failures, 1);
    EXPECT_GT(notes[stopped - 1].connections, 0);
    EXPECT_EQ(notes[stopped - 1].job, JobStatus::QueuedForDownload);

    // It stayed there through the failed retry, up to the turn of the line
    // "A can be reached again.", which also resumed it.
    const qsizetype reached = turns.first([](const TurnNote& n) { return n.reachedAgain > 0; }, stopped);
    ASSERT_GT(reached, stopped);
    for (qsizetype i = stopped; i < reached; ++i)
        EXPECT_EQ(notes[i].job, JobStatus::NewsServerUnreachable) << "note " << i;
    EXPECT_GE(turns.first([](const TurnNote& n) { return n.failures == 2; }, stopped), stopped);
    EXPECT_LT(turns.first([](const TurnNote& n) { return n.failures == 2; }, stopped), reached);
    EXPECT_NE(notes[reached].job, JobStatus::NewsServerUnreachable);
    EXPECT_FALSE(notes[reached].failing);
    EXPECT_EQ(notes[reached].reachedAgain, 1);
    for (qsizetype i = stopped; i < notes.size(); ++i)
        EXPECT_EQ(notes[i].held, JobStatus::NewsServerUnreachable) << "note " << i;

    // Both slots at once, then one connection after about 1 s and one after
    // about 3 s; the second slot opens again once the server works.
    const QList<qint64> opened = a.nntp->connectionTimes();
    ASSERT_GE(opened.size(), 4);
    EXPECT_LT(opened[1] - start, 900);
    EXPECT_GE(opened[2] - opened[0], 950);
    EXPECT_LT(opened[2] - opened[0], 2500);
    EXPECT_GE(opened[3] - opened[0], 2950);
    EXPECT_LT(opened[3] - opened[0], 6000);
}
