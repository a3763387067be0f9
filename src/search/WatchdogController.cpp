/*
 * Keeps the list of Watchdog entries and runs their searches on a schedule. The constructor loads
 * the entries and their history from two stores. Scheduling waits for the GUI-start notification,
 * which creates the search controller (this object is its delegate) and builds the first queue.
 * The queue is rebuilt from the list and ordered by next-search time, and a single-shot timer is
 * armed for its head. Only one search runs at a time. Its results become queued download jobs,
 * history rows and log lines, and each change is posted on the notification hub for the tables.
 */
#include "search/WatchdogController.h"

#include "core/DialogBoxes.h"
#include "core/Logger.h"
#include "core/Utils.h"
#include "platform/NotificationHub.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "queue/QueueController.h"
#include "queue/model/Queue.h"
#include "search/DeepLookupConsole.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {

const QString kDidStartGUI = QStringLiteral("ApplicationDidStartGUI");
const QString kMakeFromQuery = QStringLiteral("MakeWatchdogFromDeepLookupObjectNotification");
constexpr const char* kUpdateHistory = "UpdateHistoryTableviewForWatchdogNotification";
constexpr const char* kUpdateLog = "UpdateLogTableviewForWatchdogNotification";

// These values are passed as the int `logtype`; any other value leaves the line's action text
// empty.
enum LogType { LogFailed = 1, LogAdded = 2, LogRemoved = 3, LogSearched = 4, LogEdited = 5 };

// Null pointers are skipped, so a list holding only nulls gives no tags and removeEntries leaves
// both stores alone.
QList<qint64> tagsOf(const QList<WatchdogPtr>& entries)
{
    QList<qint64> tags;
    for (const WatchdogPtr& w : entries)
        if (w) tags.append(w->tag());
    return tags;
}

} // namespace

// A null clock falls back to wall-clock seconds. The same clock goes to new and loaded entries.
// Entries load before history because the history store fills the entries already in
// watchdogArray_.
WatchdogController::WatchdogController(Clock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentSecsSinceEpoch(); }))
{
    // Single-shot: every arming goes through startWatchdogTimer, and watchdogTimerFired decides
    // whether to arm again.
    watchdogTimer_.setSingleShot(true);
    connect(&watchdogTimer_, &QTimer::timeout, this, &WatchdogController::watchdogTimerFired);
    NotificationHub& hub = NotificationHub::defaultCenter();
    hub.addObserver(kDidStartGUI, this, [this](const Notification&) { applicationDidStartGUI(); });
    hub.addObserver(kMakeFromQuery, this, [this](const Notification& n) {
        makeWatchdogFromDeepLookupObject(n.userInfo.value(QStringLiteral("deeplookupobject")).value<DeepLookupObjectPtr>());
    });
    dbLoadAllWatchdogEntries();
    dbLoadAllWatchdogHistoryEntries();
}

// The observer lambdas capture `this`, so they are all removed with the object.
WatchdogController::~WatchdogController()
{
    NotificationHub::defaultCenter().removeObserver(this);
}

// ---- Start-up

void WatchdogController::applicationDidStartGUI()
{
    // A repeated GUI-start notification changes nothing, so there is still one search controller
    // and one update-queue observer.
    if (appIsRunning_) return;
    watchdogSearchController_ = std::make_unique<WatchdogSearchController>();
    watchdogSearchController_->setDelegate(this);
    appIsRunning_ = true;
    // This is the first schedule; until appIsRunning_ is set, resetWatchdogQueue returns at once.
    resetWatchdogQueue();
    NotificationHub::defaultCenter().addObserver(QString::fromLatin1(Watchdog::kUpdateQueueNotification), this,
                                                 [this](const Notification&) { scheduleQueueReset(); });
}

// ---- Entries

WatchdogPtr WatchdogController::createObject()
{
    WatchdogPtr entry = Watchdog::create(clock_);
    // The number is the list size plus one, and the entry is not in the list yet: with 3 entries
    // it is named "#4". After removals a name can repeat.
    entry->setAlias(sformat(u"Watchdog entry #%ld", qint64(watchdogArray_.size() + 1)));
    entry->setIsNewObject(true);
    return entry;
}

void WatchdogController::addEntry(const WatchdogPtr& entry)
{
    // A null entry is ignored. The addition is logged, but nothing is written to a store here.
    if (!entry) return;
    watchdogArray_.append(entry);
    Q_EMIT watchdogArrayChanged();
    createLogObjectForWatchdog(entry, 0, 0, LogAdded);
}

void WatchdogController::moveEntry(qsizetype from, qsizetype to)
{
    // Out-of-range indexes and a move onto itself are ignored. With 3 entries, move(2, 0) puts the
    // last entry first.
    if (from < 0 || from >= watchdogArray_.size() || to < 0 || to >= watchdogArray_.size() || from == to) return;
    watchdogArray_.move(from, to);
    Q_EMIT watchdogArrayChanged();
}

void WatchdogController::removeEntries(const QList<WatchdogPtr>& entries)
{
    // removeAll drops every occurrence of each pointer, duplicates included.
    for (const WatchdogPtr& w : entries) watchdogArray_.removeAll(w);
    Q_EMIT watchdogArrayChanged();
    for (const WatchdogPtr& w : entries) createLogObjectForWatchdog(w, 0, 0, LogRemoved);
    const QList<qint64> tags = tagsOf(entries);
    if (!tags.isEmpty()) {
        // A removal the store refused (it logged why) is made good at quit,
        // when the whole list is stored again in place of the table; history
        // rows left of a removed entry belong to no entry (a tag is never
        // given again).
        (void)watchdogDB().removeEntriesWithTags(tags);
        (void)watchdogHistoryDB().removeHistoryForWatchdogTags(tags);
    }
    // The rebuild takes removed entries out of the schedule and re-arms the timer for the new
    // head.
    resetWatchdogQueue();
}

void WatchdogController::searchNowRequest(const QList<WatchdogPtr>& entries)
{
    for (const WatchdogPtr& w : entries) {
        if (!w || !w->active()) continue;
        // An entry with interval 0 only enters the queue while manualScan is set;
        // searchFinishedForWatchdog clears the flag after one run. Inactive and null entries are
        // skipped.
        if (w->interval() == 0) w->setManualScan(true);
        w->setNextsearch(now());
    }
}

void WatchdogController::makeWatchdogFromDeepLookupObject(const DeepLookupObjectPtr& query)
{
    if (!query) return;
    UserDefaults& defaults = UserDefaults::standard();
    const QString askKey = QStringLiteral("showDialogMakeWatchdogFromDeepLookupObject");
    // The dialog only appears while the setting is true. Answer 1 cancels; answer 2 creates the
    // entry and stops asking; any other answer creates it.
    if (defaults.boolForKey(askKey)) {
        const int answer = DialogBoxes::alertBoxYesNoWithNotShowAgain(
            QStringLiteral("Create a Watchdog entry using this search query?"),
            QStringLiteral("The new Watchdog entry will automatically download content based on the search query "
                           "in this DeepLookup object.\n\nIf the search query is not accurate then a lot of "
                           "unwanted content will be downloaded.\n"),
            false);
        if (answer == 1) return;
        if (answer == 2) defaults.setBool(false, askKey);
    }
    const WatchdogPtr entry = createObject();
    // `q` is the new entry's own query object; only fields present in `query` are copied over.
    const DeepLookupObjectPtr& q = entry->dpobject();
    if (query->alias()) entry->setAlias(*query->alias());
    if (query->title()) q->setTitle(query->title());
    if (query->poster()) q->setPoster(query->poster());
    if (query->group()) q->setGroup(query->group());
    if (query->minsize()) q->setMinsize(query->minsize());
    if (query->maxsize()) q->setMaxsize(query->maxsize());
    // The ero text is read as a number: an absent or non-numeric value gives 0 and turns ero off.
    entry->setEro(query->ero().value_or(QString()).toLongLong() != 0);
    entry->setExcludePwdFiles(true);
    // Action 1 queues matches to download. searchResults pauses matched jobs only when the action
    // is 0.
    entry->setAction(1);
    // The entry is only shown in the editor here; it is not added to the list.
    showWatchdogEditWindow(entry);
}

void WatchdogController::showWatchdogEditWindow(const WatchdogPtr& entry)
{
    if (!editWindowPresenter_) {
        BLOG(3, "The Watchdog editor is not available.");
        return;
    }
    // A null entry opens the editor on a fresh object from createObject.
    editWindowPresenter_(entry ? entry : createObject());
}

void WatchdogController::watchdogWindowWillClose(const WatchdogPtr& entry)
{
    if (!entry) return;
    // The flag is read before it is cleared. The dialog shows only for a new entry while the
    // setting is on, and a true answer turns the setting off.
    const bool wasNew = entry->isNewObject();
    UserDefaults& defaults = UserDefaults::standard();
    const QString key = QStringLiteral("showDialogNewWatchdogCreated");
    const bool tell = defaults.boolForKey(key);
    entry->setIsNewObject(false);
    if (wasNew && tell &&
        DialogBoxes::alertBoxDefaultWithNotShowAgain(
            QStringLiteral("Watchdog entry is created"),
            QStringLiteral("All new content that is posted from now on and matches the search query will be "
                           "automatically queued for download.\n\nPlease note that articles posted prior to the "
                           "creation of this Watchdog entry will not be matched.\n")))
        defaults.setBool(false, key);
}

// ---- History and log

void WatchdogController::createHistoryObjectWithQueue(const QueuePtr& job, const WatchdogPtr& entry)
{
    // Rows need a non-empty title and qid; otherwise nothing is recorded.
    if (!job || !entry || job->title().isEmpty() || job->qid().isEmpty()) return;
    WatchdogHistoryObj row;
    row.tag = now() * 10000000;
    row.title = job->title();
    row.date = now();
    row.filedate = job->date();
    row.watchdogid = entry->tag();
    row.bytesString = Utils::formatBytes(job->bytes());
    row.qid = job->qid();
    // The newest row goes first; the length is capped separately by truncateHistoryForWatchdog.
    entry->history().prepend(row);
}

void WatchdogController::truncateHistoryForWatchdog(const WatchdogPtr& entry)
{
    // Only the first kHistoryLimit rows are kept. These are the newest, since rows are prepended.
    if (entry && entry->history().size() > kHistoryLimit) entry->history().resize(kHistoryLimit);
}

void WatchdogController::removeHistoryEntries(const QList<qsizetype>& rows, const WatchdogPtr& entry)
{
    if (!entry) return;
    QList<qsizetype> sorted = rows;
    // Rows are removed from the highest index down, so earlier removals don't shift indexes still
    // to come. Duplicates are dropped, since removing an index twice would take out a different
    // row. For example, {1, 3, 1} becomes {3, 1}.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (qsizetype i : sorted)
        if (i >= 0 && i < entry->history().size()) entry->history().removeAt(i);
    postForEntry(kUpdateHistory, entry);
    dbSaveHistoryForWatchdog(entry);
}

void WatchdogController::createLogObjectForWatchdog(const WatchdogPtr& entry, qint64 matches, qint64 bytes,
                                                    int logtype, const QString& reason)
{
    if (!entry) return;
    WatchdogLogObj line;
    line.tag = now() * 10000000;
    line.watchdog = entry;
    line.dateString = Utils::unixTimeToDate(now(), true);
    // For a search line the match count is always set, but bytes only when there is a match: 0
    // matches gives "No matches found" and no byte text.
    switch (logtype) {
    case LogFailed:
        line.actionString =
            reason.isEmpty() ? QStringLiteral("* FAILED *") : sformat(u"* FAILED * %@", reason);
        break;
    case LogAdded:
        line.actionString = QStringLiteral("Added new entry");
        break;
    case LogRemoved:
        line.actionString = QStringLiteral("Removed entry");
        break;
    case LogSearched:
        line.matchesString = sformat(u"%ld", matches);
        if (matches < 1) {
            line.actionString = QStringLiteral("No matches found");
        } else {
            line.bytesString = Utils::formatBytes(double(bytes));
            line.actionString =
                entry->action() == 1 ? QStringLiteral("Queued to download") : QStringLiteral("Queued and paused");
        }
        break;
    case LogEdited:
        line.actionString = QStringLiteral("Edited entry");
        break;
    default:
        break;
    }
    // Log lines go newest first, and the log has no size cap.
    watchdogLogArray_.prepend(line);
    postForEntry(kUpdateLog, entry);
}

void WatchdogController::clearWatchdogLog()
{
    watchdogLogArray_.clear();
    // A null entry posts the notification without a "watchdog" key.
    postForEntry(kUpdateLog, nullptr);
}

void WatchdogController::postForEntry(const char* name, const WatchdogPtr& entry)
{
    QVariantMap info;
    if (entry) info.insert(QStringLiteral("watchdog"), QVariant::fromValue(entry));
    NotificationHub::defaultCenter().post(QString::fromLatin1(name), this, info);
}

// ---- Stores

DBWatchdog& WatchdogController::watchdogDB()
{
    // The store is created on first use; later calls reuse it.
    if (!watchdogDB_) watchdogDB_ = std::make_unique<DBWatchdog>();
    return *watchdogDB_;
}

DBWatchdogHistory& WatchdogController::watchdogHistoryDB()
{
    if (!watchdogHistoryDB_) watchdogHistoryDB_ = std::make_unique<DBWatchdogHistory>();
    return *watchdogHistoryDB_;
}

bool WatchdogController::dbSaveAllWatchdogEntries()
{
    return watchdogDB().saveAll(watchdogArray_);
}

void WatchdogController::dbLoadAllWatchdogEntries()
{
    // The loaded list replaces the current one wholesale.
    watchdogArray_ = watchdogDB().loadAll(clock_);
    Q_EMIT watchdogArrayChanged();
}

void WatchdogController::dbLoadAllWatchdogHistoryEntries()
{
    watchdogHistoryDB().loadHistoryForWatchdogs(watchdogArray_);
}

bool WatchdogController::dbSaveHistoryForWatchdog(const WatchdogPtr& entry)
{
    // A null entry answers false without touching the store.
    return entry && watchdogHistoryDB().saveHistoryForWatchdog(*entry);
}

bool WatchdogController::updateDBEntry(const WatchdogPtr& entry)
{
    if (!entry) return false;
    // The edit is logged even when the store refused it; the return value tells the caller.
    const bool stored = watchdogDB().updateEntry(*entry);
    createLogObjectForWatchdog(entry, 0, 0, LogEdited);
    return stored;
}

void WatchdogController::dbOptimizeWatchdogHistory()
{
    watchdogHistoryDB().optimizeHistory();
}

// ---- Schedule

void WatchdogController::scheduleQueueReset()
{
    // Many entries change in one turn (a load, a search's end): the
    // schedule is rebuilt once, after them.
    if (resetPending_) return;
    // The flag is cleared inside the queued call before the rebuild, so a request made during the
    // rebuild queues one more.
    resetPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            resetPending_ = false;
            resetWatchdogQueue();
        },
        Qt::QueuedConnection);
}

void WatchdogController::resetWatchdogQueue()
{
    // Nothing happens before GUI start. The list is copied and then sorted by next-search time, so
    // the user's order in watchdogArray_ stays as it is. The stable sort keeps list order among
    // equal times.
    if (!appIsRunning_) return;
    ++resetCount_;
    const qint64 t = now();
    QList<WatchdogPtr> sorted = watchdogArray_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WatchdogPtr& a, const WatchdogPtr& b) { return a->nextsearch() < b->nextsearch(); });
    watchdogQueue_.clear();
    for (const WatchdogPtr& w : sorted) {
        if (!w->active()) continue;
        // Entries that are inactive, interval-0 without a manual scan, or currently searching stay
        // out.
        if (w->interval() == 0 && !w->manualScan()) continue;
        // The entry being searched is not waiting for a turn.
        if (w->status() == Watchdog::Searching) continue;
        // Due entries are marked Queued. Entries not yet due are still appended so the timer can
        // wait for them.
        if (w->nextsearch() <= t) w->setStatus(Watchdog::Queued);
        watchdogQueue_.append(w);
    }
    // The timer is restarted so that it matches the new head of the queue.
    stopWatchdogTimer();
    startWatchdogTimer();
}

std::optional<WatchdogController::NextJob> WatchdogController::getNextJob() const
{
    if (watchdogQueue_.isEmpty()) return std::nullopt;
    const WatchdogPtr& first = watchdogQueue_.first();
    // An empty queue, or a head without a positive next-search time, gives no job and leaves the
    // timer unarmed.
    if (first->nextsearch() <= 0) return std::nullopt;
    // This keeps at least kSearchGapSeconds between searches. With a gap of 60, a last search at
    // 1000, a head due at 1010 and the time now 1005: gap 10, extra 50, delay 1010 − 1005 + 50 =
    // 55. An overdue head with a large gap gets delay 0.
    const qint64 gap = first->nextsearch() - lastSearchTimeStamp_;
    const qint64 extra = gap < kSearchGapSeconds ? kSearchGapSeconds - gap : 0;
    return NextJob{first, std::max<qint64>(0, first->nextsearch() - now() + extra)};
}

void WatchdogController::startWatchdogTimer()
{
    const std::optional<NextJob> next = getNextJob();
    // A wait is armed for at most kLongestArmSeconds. When the timer fires early, getNextJob is
    // asked again, so long waits are covered in steps.
    if (!next || !next->entry || next->delay == std::numeric_limits<qint64>::max()) return;
    armedSeconds_ = std::min(next->delay, kLongestArmSeconds);
    watchdogTimer_.start(int(armedSeconds_ * 1000));
}

void WatchdogController::stopWatchdogTimer()
{
    watchdogTimer_.stop();
    armedSeconds_ = 0;
}

void WatchdogController::watchdogTimerFired()
{
    // The timer may fire late (a suspend) or early for a long wait (armed
    // for a bounded span): the clock decides.
    const std::optional<NextJob> next = getNextJob();
    if (!next) return;
    // The head is not due yet (the queue may have changed, or the wait was capped), so the timer
    // is armed again.
    if (next->delay > 0) {
        startWatchdogTimer();
        return;
    }
    startSearchFor(next->entry);
}

void WatchdogController::startSearchFor(const WatchdogPtr& entry)
{
    if (!entry) return;
    // While a search runs, the entry is only marked Queued. It is tried again after a later
    // rebuild.
    if (isSearching_) {
        entry->setStatus(Watchdog::Queued);
        return;
    }
    isSearching_ = true;
    // The time stamp is set both at the start and at the end of a search; getNextJob measures the
    // gap from it.
    lastSearchTimeStamp_ = now();
    entry->setStatus(Watchdog::Searching);
    // A missing search controller, or a search it won't start, ends at once as a search without a
    // result. This resets the flags and sets the next try.
    if (!watchdogSearchController_ || !watchdogSearchController_->searchFor(entry)) endWithoutResult(entry);
}

void WatchdogController::searchFinishedForWatchdog(const WatchdogPtr& entry)
{
    entry->setStatus(Watchdog::Idle);
    lastSearchTimeStamp_ = now();
    isSearching_ = false;
    // A manual scan of an interval-0 entry is used up by one search.
    if (entry->interval() == 0) entry->setManualScan(false);
}

// ---- Results

void WatchdogController::searchResults(const WatchdogSearchContentParser::Result& result, const WatchdogPtr& entry)
{
    if (!entry) return;
    // The error is logged, but any content in the same reply is still handled.
    if (result.error) {
        deepLookupConsole(u"%s ERROR: %@", "[WatchdogController searchResults]", *result.error);
        BLOG(3, "Watchdog %@ error :: %@", entry->alias(), *result.error);
    }
    const QList<QueuePtr> jobs = result.contentArray.value_or(QList<QueuePtr>());
    // The match count includes jobs without file parts. Those are skipped below, and only queued
    // jobs add to the bytes.
    const qint64 matches = jobs.size();
    qint64 bytes = 0;
    for (const QueuePtr& job : jobs) {
        if (job->fileparts().isEmpty()) continue;
        // Action 0 queues the job paused.
        if (entry->action() == 0) job->setIsPaused(true);
        if (queueController_) queueController_->addWatchdogObjectToQueue(job);
        entry->setLastmatch(now());
        createHistoryObjectWithQueue(job, entry);
        bytes += qint64(job->bytes());
    }
    // History is capped and stored once, after all new rows have been prepended.
    truncateHistoryForWatchdog(entry);
    postForEntry(kUpdateHistory, entry);
    dbSaveHistoryForWatchdog(entry);
    entry->setLastSearchFailed(false);
    // The entry is finished before it is logged. The last-search time is set last, after success.
    searchFinishedForWatchdog(entry);
    createLogObjectForWatchdog(entry, matches, bytes, LogSearched);
    entry->setLastsearch(now());
}

void WatchdogController::searchFailed(const QString& title, const QString& subtitle, const WatchdogPtr& entry)
{
    if (!entry) return;
    if (!title.isEmpty()) {
        deepLookupConsole(u"%s ERROR: %@ - %@ (%@)", "[WatchdogController searchFailed]", title, subtitle,
                          entry->alias());
        BLOG(3, "Watchdog %@ error :: %@", entry->alias(), title);
    }
    // The title becomes the reason in the FAILED log line; an empty title logs a bare "* FAILED
    // *".
    entry->setLastSearchFailed(true);
    endWithoutResult(entry);
    createLogObjectForWatchdog(entry, 0, 0, LogFailed, title);
}

void WatchdogController::searchCancelledForObj(const WatchdogPtr& entry)
{
    if (entry) endWithoutResult(entry);
}

void WatchdogController::endWithoutResult(const WatchdogPtr& entry)
{
    // The search window stays where it was: the next try asks again for
    // everything since the last search that succeeded.
    searchFinishedForWatchdog(entry);
    entry->setLastsearch(entry->lastsearch());
    // The next try comes interval minutes from now: interval 15 gives now + 900. With interval 0
    // the entry drops out of the queue, because its manual-scan flag was just cleared.
    entry->setNextsearch(now() + entry->interval() * 60);
}
