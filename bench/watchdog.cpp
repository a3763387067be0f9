// Times the Watchdog at the sizes it meets: 1,000 entries with 100 history
// rows each loaded at start-up, and how often the schedule is rebuilt while
// their change hooks run; a search reply of 20 matches × 100 files × 250
// articles parsed off the main thread, and the main thread's share of
// queueing those matches.

#include "engine/EngineControllers.h"
#include "queue/QueueController.h"
#include "queue/model/Queue.h"
#include "search/DBWatchdog.h"
#include "search/DBWatchdogHistory.h"
#include "search/WatchdogController.h"
#include "search/WatchdogSearchContentParser.h"

#include "support/DeepLookupReplyBuilder.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

// Wall milliseconds taken by `run`, measured with steady_clock so changes to the system clock do
// not skew them.
double ms(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Ten rounds of processEvents let events posted while the entries were built run before anything
// is timed.
void settle()
{
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    EngineControllers::registerServices();
    TempHome home;
    // The fixed clock given to each Watchdog and to the controller keeps time-dependent values the
    // same from run to run.
    constexpr qint64 kNow = 1700000000;

    {
        QList<WatchdogPtr> entries;
        DBWatchdogHistory history;
        for (int i = 0; i < 1000; ++i) {
            WatchdogPtr w = Watchdog::create([] { return kNow; });
            w->setAlias(QStringLiteral("Entry %1").arg(i));
            w->dpobject()->setTitle(QStringLiteral("words %1").arg(i));
            // Half the entries (the even ones, 500) are active, with intervals from 15 to 74.
            w->setActive(i % 2 == 0);
            w->setInterval(15 + i % 60);
            for (int h = 0; h < 100; ++h)
                w->history().append({0, w->tag(), QStringLiteral("Q-%1-%2").arg(i).arg(h), "title", kNow, kNow, "1 MB"});
            entries.append(w);
        }
        settle();
        bool stored = true;
        // The save call comes before && so every entry's history is written even after an earlier
        // failure; `stored` stays false once any write fails.
        const double save = ms([&] {
            stored = DBWatchdog().saveAll(entries);
            for (const WatchdogPtr& w : entries) stored = history.saveHistoryForWatchdog(*w) && stored;
        });
        if (!stored) std::fprintf(stderr, "the entries or their history were not stored\n");
        std::printf("store 1,000 entries and 100,000 history rows: %.1f ms\n", save);
    }

    std::unique_ptr<WatchdogController> wc;
    // The entries and the history object of the block above are gone by now, so the controller
    // holds only what it loads from the store; the timing includes that load.
    const double load = ms([&] { wc = std::make_unique<WatchdogController>([] { return kNow; }); });
    std::printf("load 1,000 entries with 100 history rows each: %.1f ms (%lld entries, %lld rows in the first)\n",
                load, qint64(wc->watchdogArray().size()), qint64(wc->watchdogArray().first()->history().size()));
    wc->applicationDidStartGUI();
    // Only schedule rebuilds made during the ten loop turns after applicationDidStartGUI are
    // counted.
    const qint64 before = wc->watchdogQueueResetCount();
    int turns = 0;
    const double hooks = ms([&] {
        for (; turns < 10; ++turns) QCoreApplication::processEvents();
    });
    std::printf("change hooks of 1,000 entries: %.1f ms over %d loop turns, %lld schedule rebuilds\n", hooks, turns,
                wc->watchdogQueueResetCount() - before);

    // 20 × 100 × 250 = 500,000 articles.
    QList<QByteArrayList> rows = {{"INFO", "1|2|3"}};
    // Each match row is followed by its 100 file rows, and each file row by its 250 segment rows.
    // With the INFO row that makes 1 + 20 × (1 + 100 × 251) = 502,021 rows; each file claims
    // 175,000,000 bytes, and each match 100 times that.
    for (int j = 0; j < 20; ++j) {
        const QByteArray qid = "Q" + QByteArray::number(j);
        rows.append(DeepLookupReplyBuilder::watchdogMatch(qid, "Match " + qid, 100 * 250 * 700000LL, kNow - j));
        for (int f = 0; f < 100; ++f) {
            const QByteArray fid = qid + "-" + QByteArray::number(f);
            rows.append(DeepLookupReplyBuilder::watchdogFile(fid, "Match [" + QByteArray::number(f) + "/100] \"" + fid +
                                                                      ".rar\" yEnc",
                                                             250 * 700000LL, kNow - j));
            for (int s = 1; s <= 250; ++s)
                rows.append(DeepLookupReplyBuilder::watchdogSegment(fid + "." + QByteArray::number(s) + "@news.example",
                                                                    700000, s));
        }
    }
    const QString reply = QString::fromUtf8(HttpReply::tabLines(rows));
    WatchdogSearchContentParser::Result result;
    // The parse runs on a pool thread while waitForDone blocks the main thread, so the time
    // includes the hand-off. `result` is written by the worker and is read here only after the
    // wait returns.
    auto parseOffMain = [&] {
        return ms([&] {
            QThreadPool::globalInstance()->start(
                [&] { result = WatchdogSearchContentParser().parseSearchResult(reply); });
            QThreadPool::globalInstance()->waitForDone();
        });
    };
    const double first = parseOffMain();
    double best = first;
    // The first run is kept apart, so "best of 4" is the minimum of it and three more runs.
    for (int i = 0; i < 3; ++i) best = std::min(best, parseOffMain());
    std::printf("parse 20 matches x 100 files x 250 articles (%.1f MB of text) off the main thread: "
                "first %.1f ms, best of 4 %.1f ms\n",
                reply.size() * 2 / 1e6, first, best);

    QueueController qc;
    wc->setQueueController(&qc);
    const WatchdogPtr entry = wc->watchdogArray().first();
    // Queues the parsed matches of the last run against the first loaded entry, on the main
    // thread; the count printed afterwards is read from the queue controller's array.
    const double queueing = ms([&] { wc->searchResults(result, entry); });
    std::printf("queue the 20 matches on the main thread: %.1f ms (%lld queued)\n", queueing,
                qint64(qc.queueArray().size()));
    return 0;
}
