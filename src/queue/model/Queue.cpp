/*
 * Holds one download or upload job, or one file part of a job, as a single item type: a job lists
 * its parts, and each part lists its article segments. Every field sits behind lock_ or in an
 * atomic; setters of observed fields post the change through reportLocked to the main thread,
 * where handleChange recolours rows, updates texts and progress, and tells the delegate. A job
 * keeps running counts of parts left to write and download, and each part records in countedBy_
 * the one job that counts it and moves that job's atomics when its own state changes. A part's
 * write goes through tickets: markWrittenUnconfirmed, then confirmWrite or
 * withdrawUnconfirmedWrite.
 */
#include "queue/model/Queue.h"

#include "core/Utils.h"
#include "platform/Dispatch.h"
#include "platform/NotificationHub.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "queue/model/JobStateCheck.h"
#include "queue/model/QCodeClass.h"
#include "queue/model/RepairObject.h"
#include "queue/model/StatusCodes.h"

#include <QSet>

#include <algorithm>
#include <chrono>

namespace {

// Row heights of the queue table: with a progress bar, and without.
constexpr double kRowHeightWithBar = 84.0;
constexpr double kRowHeightWithoutBar = 68.0;

// Reads a colour from the user defaults: dictionaryKey names the stored dictionary, and key names
// the entry in it.
QColor colorOf(const char* dictionaryKey, const QString& key)
{
    return UserDefaults::standard().colorForKey(QString::fromLatin1(dictionaryKey), key);
}

// Adds delta in a compare-and-swap loop, so the result never drops below zero even with concurrent
// callers; a failed compare_exchange_weak reloads current, so each retry uses the latest value.
// Example: 2 plus -5 stores and returns 0.
template <typename T> T atomicAddNotBelowZero(std::atomic<T>& field, T delta)
{
    T current = field.load();
    T next;
    do {
        next = std::max(current + delta, T(0));
    } while (!field.compare_exchange_weak(current, next));
    return next;
}

} // namespace

// ---- Creation ----

Queue::Queue(Passkey)
{}

Queue::~Queue() = default;

// Made through make_shared so that weak_from_this and shared_from_this work; reportLocked and the
// countedBy_ links need them.
QueuePtr Queue::create()
{
    QueuePtr queue = std::make_shared<Queue>(Passkey{});
    queue->startUpWithObserversEnabled(true);
    return queue;
}

// The same, but reportLocked drops every change until startAllObservers is called, and
// checkStatusChange ignores moves, so an item can be filled field by field with no reaction on the
// main thread.
QueuePtr Queue::createWhithoutStartingObservers()
{
    QueuePtr queue = std::make_shared<Queue>(Passkey{});
    queue->startUpWithObserversEnabled(false);
    return queue;
}

// Sets the starting look and identity of an item. The row starts at the height without a bar only
// when row heights follow the bar; otherwise every row keeps the taller height. Observers start
// last, after every initial assignment.
void Queue::startUpWithObserversEnabled(bool enabled)
{
    setTitleSuffix(QString(QLatin1String("")));
    setServersToSkip({});
    setFullDownloadBackupServers({});
    setPartDownloadBackupServers({});
    setMissingArticlesOnServer({});
    setShouldChangeRowHeights(UserDefaults::standard().boolForKey(QStringLiteral("enableRowHeightChanging")));
    setShowProgressBarArrayForRootQueue(progressBarCodesForRootQueue());
    setShowProgressBarArrayForFilePart(progressBarCodesForFilepart());
    setColorStatsButton(getStatsBtnColorForKey(QStringLiteral("defaultColor")));
    setColorRowFilesPanel(getFilesPanelRowColorForKey(QStringLiteral("defaultRowColor")));
    setColorProgressBarFilesPanel(getFilesPanelRowColorForKey(QStringLiteral("progressBarColor")));
    setColorProgressBarDeepLookup(QColor(Qt::transparent));
    setColorRowDeepLookup(getDPRowColorForKey(QStringLiteral("defaultRowColor")));
    setRowheight(shouldChangeRowHeights() ? kRowHeightWithoutBar : kRowHeightWithBar);
    setQidnr(makeQidnr());
    if (enabled) startAllObservers();
}

void Queue::startAllObservers()
{
    QMutexLocker locker(&lock_);
    observersRunning_.store(true);
}

// Turns reporting off for later assignments; a change already posted to the main thread is still
// handled.
void Queue::removeAllObservers()
{
    QMutexLocker locker(&lock_);
    if (!observersRunning_.load()) return;
    observersRunning_.store(false);
}

// Makes qidnr from the wall clock in 100-nanosecond ticks since the epoch, kept strictly rising
// across all items by the shared last value. Example: two calls in the same tick N, with last
// below N, return N and N+1.
qint64 Queue::makeQidnr()
{
    using Ticks = std::chrono::duration<qint64, std::ratio<1, 10'000'000>>;
    static std::atomic<qint64> last{0};
    const qint64 now =
        std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Items made within one tick, or after the clock stepped back, still get
    // a number of their own.
    qint64 previous = last.load();
    qint64 next;
    do {
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

// Formats as hours:minutes:seconds with two digits each. Example: 3661 gives 01:01:01; zero or a
// negative value gives 00:00:00, and 3,600,000 or more gives the fixed 99:59:59.
QString Queue::secondsToTime(qint64 seconds)
{
    if (seconds < 1) return QStringLiteral("00:00:00");
    if (seconds >= 3'600'000) return QStringLiteral("99:59:59");
    const quint64 s = quint64(seconds);
    return sformat(u"%02lu:%02lu:%02lu", s / 3600, (s / 60) % 60, s % 60);
}

QColor Queue::getStatsBtnColorForKey(const QString& key)
{
    return colorOf("StatsBtnColorProperties", key);
}

QColor Queue::getFilesPanelRowColorForKey(const QString& key)
{
    return colorOf("FilesRowColorProperties", key);
}

QColor Queue::getDPRowColorForKey(const QString& key)
{
    return colorOf("DeepLookupRowColorProperties", key);
}

QColor Queue::getDPProgressBarColorForKey(const QString& key)
{
    return colorOf("DeepLookupProgressBarColorProperties", key);
}

// One list shared by every item (each holds both): a job of a hundred
// thousand parts would otherwise keep two hundred thousand copies.
QList<qint64> Queue::progressBarCodesForRootQueue()
{
    static const QList<qint64> codes = {JobStatus::Downloading,      JobStatus::Extracting,
                                        JobStatus::DeepExtracting,   JobStatus::Repairing,
                                        JobStatus::JoiningFileParts, JobStatus::ScanningForRepair,
                                        JobStatus::Extracted,        JobStatus::DeepExtractionDone,
                                        JobStatus::Repaired,         JobStatus::JoiningFilePartsDone,
                                        UploadStatus::CreatingRar,   UploadStatus::CreatingPar2,
                                        UploadStatus::Uploading};
    return codes;
}

QList<qint64> Queue::progressBarCodesForFilepart()
{
    static const QList<qint64> codes = {FilePartStatus::Downloading, FilePartStatus::Extracting,
                                        FilePartStatus::Repairing,   FilePartStatus::Extracted,
                                        FilePartStatus::Repaired,    FilePartStatus::Uploading};
    return codes;
}

// ---- Structure ----

const QList<QueuePtr> Queue::fileparts() const
{
    // A copy taken under the lock, so the caller can walk it while other threads change the list.
    QMutexLocker locker(&lock_);
    return fileparts_;
}

// Replaces the parts and rebuilds every count. The old parts this job counted are released first,
// so another job can count them; the counters then restart from zero and each new part is counted
// again.
void Queue::setFileparts(const QList<QueuePtr>& fileparts)
{
    QMutexLocker locker(&lock_);
    for (const QueuePtr& part : std::as_const(fileparts_))
        uncountFilepartLocked(part);
    fileparts_ = fileparts;
    // The list is counted anew: a part counted twice before is no more.
    hasUncountedFileparts_ = false;
    filepartsLeftToWrite_.store(0);
    filepartsLeftToDownload_.store(0);
    samplesLeftToDownload_.store(0);
    for (const QueuePtr& part : std::as_const(fileparts_))
        countFilepartLocked(part);
    // steps_ is the change count that a copy compares before and after, to see whether the item
    // changed under it.
    steps_.fetch_add(1);
}

void Queue::appendFilepart(const QueuePtr& filepart)
{
    QMutexLocker locker(&lock_);
    fileparts_.append(filepart);
    countFilepartLocked(filepart);
    steps_.fetch_add(1);
}

// Removes one occurrence. Only on success is the part uncounted and steps_ moved; a part that is
// not listed gives false.
bool Queue::removeFilepart(const QueuePtr& filepart)
{
    QMutexLocker locker(&lock_);
    const bool removed = fileparts_.removeOne(filepart);
    if (removed) {
        uncountFilepartLocked(filepart);
        steps_.fetch_add(1);
    }
    return removed;
}

// The order of the locks is always the job's, then its part's: a part never
// takes its job's lock, it only moves the job's atomic count.
void Queue::countFilepartLocked(const QueuePtr& part)
{
    // A null part, or a job listed inside itself, cannot be counted. The flag makes both left-to
    // counts answer nothing until setFileparts rebuilds the list.
    if (!part || part.get() == this) {
        hasUncountedFileparts_ = true;
        return;
    }
    QMutexLocker partLocker(&part->lock_);
    if (part->countedBy_.lock()) {
        // Listed by another job already (or twice here): that job counts it.
        hasUncountedFileparts_ = true;
        return;
    }
    // The part remembers this job weakly, so recountLocked can reach the job without keeping it
    // alive; the job then adds the part's current bits.
    part->countedBy_ = weak_from_this();
    addToCounts(part->countedAsLocked(), 1);
}

void Queue::uncountFilepartLocked(const QueuePtr& part)
{
    // Only the job recorded in countedBy_ subtracts the part, so removing a part that another job
    // counts, or a duplicate entry, leaves the counts as they are.
    if (!part || part.get() == this) return;
    QMutexLocker partLocker(&part->lock_);
    if (part->countedBy_.lock().get() != this) return;
    part->countedBy_.reset();
    addToCounts(part->countedAsLocked(), -1);
}

// countedAs holds the LeftToWrite, LeftToDownload and SampleLeftToDownload bits, and sign is +1 or
// -1. Only atomics change, so a part can call this on its job without the job's lock.
void Queue::addToCounts(int countedAs, int sign)
{
    if (countedAs & LeftToWrite) filepartsLeftToWrite_.fetch_add(sign);
    if (countedAs & LeftToDownload) filepartsLeftToDownload_.fetch_add(sign);
    if (countedAs & SampleLeftToDownload) samplesLeftToDownload_.fetch_add(sign);
}

std::optional<qint64> Queue::filepartsLeftToWrite() const
{
    QMutexLocker locker(&lock_);
    // Empty when some listed part is not counted by this job, since the number would then be
    // short.
    if (hasUncountedFileparts_) return std::nullopt;
    return filepartsLeftToWrite_.load();
}

std::optional<qint64> Queue::filepartsLeftToDownload(bool ignoringSamples) const
{
    QMutexLocker locker(&lock_);
    if (hasUncountedFileparts_) return std::nullopt;
    // Samples are counted apart. Example: 3 regular parts and 1 sample left give 4, or 3 when
    // ignoringSamples is set.
    return filepartsLeftToDownload_.load() + (ignoringSamples ? 0 : samplesLeftToDownload_.load());
}

bool Queue::holdsBackWriting() const
{
    QMutexLocker locker(&lock_);
    return holdsBackWritingLocked();
}

bool Queue::holdsBackWritingLocked() const
{
    // A part holds back writing while it is selected and either not yet downloaded or downloaded
    // and still on its way to disk.
    if (checkbox_.load() != 1) return false;
    const qint64 code = status_.load();
    // No server had any of its articles: it is as written as it can be.
    if (code == FilePartStatus::DownloadError) return false;
    return !isDownloaded_.load() || isBeingWrittenStatus(code);
}

bool Queue::isBeingWrittenStatus(qint64 status)
{
    return status == FilePartStatus::Downloaded || status == FilePartStatus::WaitingForDiskWrite ||
           status == FilePartStatus::Writing;
}

// For a field that decides how the part is counted: the bits before and after the change are both
// read under this part's lock, and the job's counts move by the difference.
template <typename T> void Queue::assignCounted(std::atomic<T>& field, T value)
{
    QMutexLocker locker(&lock_);
    const int before = countedAsLocked();
    field.store(value);
    recountLocked(before);
}

// The bits this part adds to its job. Example: a selected, undownloaded part that is neither par
// nor sample gives LeftToWrite and LeftToDownload; a selected undownloaded par file gives only
// LeftToWrite; a downloaded Finished part gives none.
int Queue::countedAsLocked() const
{
    int countedAs = holdsBackWritingLocked() ? LeftToWrite : 0;
    if (!isDownloaded_.load() && !ispar_.load())
        countedAs |= isSampleFile_.load() ? SampleLeftToDownload : LeftToDownload;
    return countedAs;
}

// Does nothing when the bits are unchanged or no job counts the part; otherwise it subtracts the
// old bits from that job and adds the new ones.
void Queue::recountLocked(int before)
{
    const int after = countedAsLocked();
    if (before == after) return;
    if (const QueuePtr job = countedBy_.lock()) {
        job->addToCounts(before, -1);
        job->addToCounts(after, 1);
    }
}

qsizetype Queue::filepartCount() const
{
    QMutexLocker locker(&lock_);
    return fileparts_.size();
}

const QList<SegmentPtr> Queue::segments() const
{
    QMutexLocker locker(&lock_);
    return segments_;
}

void Queue::setSegments(const QList<SegmentPtr>& segments)
{
    QMutexLocker locker(&lock_);
    segments_ = segments;
}

void Queue::appendSegment(const SegmentPtr& segment)
{
    QMutexLocker locker(&lock_);
    segments_.append(segment);
}

// Marks the part as written but unconfirmed and returns this write's ticket. Any later write or
// unwrite raises writes_, which makes the ticket stale.
quint32 Queue::markWrittenUnconfirmed()
{
    QMutexLocker locker(&lock_);
    writeUnconfirmed_.store(true);
    return ++writes_;
}

// Accepts the ticket only if no write followed it and the part is still downloaded and
// unconfirmed. A non-empty md5 is stored only when none is recorded yet. With dropArticles, the
// segments move into the local list and are released after the lock is let go.
bool Queue::confirmWrite(quint32 write, const QString& md5, bool dropArticles)
{
    QList<SegmentPtr> dropped;
    QMutexLocker locker(&lock_);
    if (write != writes_ || !isDownloaded_.load() || !writeUnconfirmed_.load()) return false;
    if (!md5.isEmpty() && ModelRare::get<QString>(rare_, md5RareKey).isEmpty())
        ModelRare::set(rare_, md5RareKey, md5);
    writeUnconfirmed_.store(false);
    if (dropArticles) dropped.swap(segments_);
    locker.unlock();
    return true;
}

// Only a downloaded, Finished part that still holds its segments can be fetched again, since the
// articles are needed to download it anew.
bool Queue::reopenWrittenForDownload()
{
    QMutexLocker locker(&lock_);
    if (!isDownloaded_.load() || status_.load() != FilePartStatus::Finished || segments_.isEmpty())
        return false;
    unwriteLocked();
    return true;
}

// Undoes a write. Raising writes_ voids every outstanding ticket, the part counts as not
// downloaded again in its job, and its md5, 16k md5 and not-as-written marks are cleared.
void Queue::unwriteLocked()
{
    ++writes_;
    const int before = countedAsLocked();
    isDownloaded_.store(false);
    recountLocked(before);
    writeUnconfirmed_.store(false);
    ModelRare::set(rare_, md5RareKey, QString());
    ModelRare::set(rare_, md516kRareKey, QString());
    ModelRare::set(rare_, notAsWrittenRareKey, QString());
}

// Like confirmWrite, this accepts only the current ticket of an unconfirmed write. The part then
// becomes not downloaded and keeps why as its failure reason.
bool Queue::withdrawUnconfirmedWrite(quint32 write, const QString& why)
{
    QMutexLocker locker(&lock_);
    if (write != writes_ || !isDownloaded_.load() || !writeUnconfirmed_.load()) return false;
    unwriteLocked();
    ModelRare::set(rare_, failureReasonRareKey, why);
    return true;
}

// True for a file part that is Idle and not downloaded, yet still holds an md5 from an earlier
// write.
bool Queue::isDeselectedWrittenFile() const
{
    return isFilepart() && !isDownloaded() && status() == JobStatus::Idle && !md5().isEmpty();
}

// Keeps why for this ticket only. It is ignored for a stale ticket, or for a write already
// confirmed or undone.
void Queue::noteWriteNotConfirmed(quint32 write, const QString& why)
{
    QMutexLocker locker(&lock_);
    if (write != writes_ || !isDownloaded_.load() || !writeUnconfirmed_.load()) return;
    notConfirmedWrite_ = write;
    whyNotConfirmed_ = why;
}

QString Queue::whyWriteNotConfirmed() const
{
    QMutexLocker locker(&lock_);
    // A note counts only while it belongs to the current ticket and the write is still
    // unconfirmed; a later write, a confirmation or an unwrite hides it, and 0 means nothing was
    // noted.
    if (notConfirmedWrite_ == 0 || notConfirmedWrite_ != writes_ || !isDownloaded_.load() ||
        !writeUnconfirmed_.load())
        return QString();
    return whyNotConfirmed_;
}

// The segments are moved out under the lock and released after it, together with the local list.
void Queue::removeAllSegments()
{
    QList<SegmentPtr> dropped;
    QMutexLocker locker(&lock_);
    dropped.swap(segments_);
    locker.unlock();
}

qsizetype Queue::segmentCount() const
{
    QMutexLocker locker(&lock_);
    return segments_.size();
}

bool Queue::hasOnlyMissingArticles() const
{
    QMutexLocker locker(&lock_);
    // An empty list answers false: a part with no articles is not one whose articles are all
    // missing.
    return !segments_.isEmpty() && std::all_of(segments_.begin(), segments_.end(), [](const SegmentPtr& s) {
        return s->status() == ArticleStatus::Missing;
    });
}

qsizetype Queue::setOrderedSegments(QList<SegmentPtr> segments)
{
    // Reposted or repeated <segment> entries would otherwise be fetched twice
    // and counted twice in the sizes, and an NZB listing its articles out of
    // order would be joined out of order by the decoders that concatenate.
    std::stable_sort(segments.begin(), segments.end(), [](const SegmentPtr& a, const SegmentPtr& b) {
        // Null entries sort as number 0. stable_sort keeps the listed order among equal numbers,
        // so of two entries with one number, the one listed first is kept.
        return (a ? a->segnr() : 0) < (b ? b->segnr() : 0);
    });
    QList<SegmentPtr> kept;
    kept.reserve(segments.size());
    QSet<QByteArray> mids;
    mids.reserve(segments.size());
    qint64 lastNumber = 0;
    double bytes = 0.0;
    qsizetype dropped = 0;
    for (SegmentPtr& segment : segments) {
        if (!segment) {
            ++dropped;
            continue;
        }
        // lastNumber follows the last kept positive number, so only a number that repeats the one
        // just kept is dropped; number 0 is never dropped by number.
        const qint64 number = segment->segnr();
        if (number > 0 && number == lastNumber) {
            ++dropped;
            continue;
        }
        const QByteArray mid = segment->midBytes();
        // Empty ids are not tracked, so entries without one can only be dropped by number.
        // Example: numbers 2, 1, 2 with ids a, b, c sort to 1b, 2a, 2c; 2c is dropped as a
        // repeated number, and the call returns 1.
        if (!mid.isEmpty()) {
            if (mids.contains(mid)) {
                ++dropped;
                continue;
            }
            mids.insert(mid);
        }
        if (number > 0) lastNumber = number;
        bytes += segment->bytes();
        kept.append(std::move(segment));
    }
    const qint64 count = kept.size();
    {
        QMutexLocker locker(&lock_);
        segments_ = std::move(kept);
    }
    // The byte total is capped at kMaxTotalBytes. Sizes and counts are set after the lock is
    // released, through their own setters.
    setBytes(std::min(bytes, kMaxTotalBytes));
    setTotalSegments(count);
    return dropped;
}

QueueObjectDelegate* Queue::delegate() const
{
    return liveDelegate();
}

// Keeps the delegate together with its lifetime token; once that token expires, liveDelegate
// returns null in place of the pointer.
void Queue::setDelegate(QueueObjectDelegate* delegate)
{
    QMutexLocker locker(&lock_);
    delegate_ = delegate;
    delegateToken_ = delegate ? delegate->lifetimeToken() : std::weak_ptr<const void>();
}

QueueObjectDelegate* Queue::liveDelegate() const
{
    QMutexLocker locker(&lock_);
    if (!delegate_ || delegateToken_.expired()) return nullptr;
    return delegate_;
}

// ---- Observed properties ----

namespace {

// Values that only feed what the pages show: a report of one stands for
// every change made until it is handled, and shows the value of then. A job
// of a hundred thousand articles changes each of them with every article.
bool isShownOnly(Queue::ObservedKey key)
{
    switch (key) {
    case Queue::ObservedKey::totalBytesLeft:
    case Queue::ObservedKey::timeleft:
    case Queue::ObservedKey::percentDownloaded:
    case Queue::ObservedKey::percentRepaired:
    case Queue::ObservedKey::percentExtracted:
        return true;
    default:
        return false;
    }
}

} // namespace

void Queue::reportLocked(ObservedKey key, QVariant oldValue, QVariant newValue)
{
    // Drops the report while observers are off, or when no shared_ptr owns the item any more,
    // since the posted task holds one to keep the item alive.
    if (!observersRunning_.load()) return;
    QueuePtr self = weak_from_this().lock();
    if (!self) return;
    // Shown-only keys post at most one task per key at a time. The bit stays set until the task
    // runs, and the task reads the value at that moment, so many changes collapse into one report
    // that carries the first old value.
    if (isShownOnly(key)) {
        // One bit per key, so the key numbers must stay below 32.
        const quint32 bit = 1u << int(key);
        if (pendingShown_ & bit) return;
        pendingShown_ |= bit;
        Dispatch::onMain([self = std::move(self), key, bit, oldValue = std::move(oldValue)] {
            QVariant now;
            {
                QMutexLocker locker(&self->lock_);
                self->pendingShown_ &= ~bit;
                now = self->shownValueLocked(key);
            }
            self->handleChange(Change{key, oldValue, now});
        });
        return;
    }
    // Every other key posts each change with its own old and new value.
    Dispatch::onMain(
        [self = std::move(self), change = Change{key, std::move(oldValue), std::move(newValue)}] {
            self->handleChange(change);
        });
}

// The current value of a shown-only key, read under lock_ by the posted task; any other key gives
// an invalid QVariant.
QVariant Queue::shownValueLocked(ObservedKey key) const
{
    switch (key) {
    case ObservedKey::totalBytesLeft: return totalBytesLeft_.load();
    case ObservedKey::timeleft: return timeleft_.load();
    case ObservedKey::percentDownloaded: return percentDownloaded_.load();
    case ObservedKey::percentRepaired: return percentRepaired_.load();
    case ObservedKey::percentExtracted: return percentExtracted_.load();
    default: return {};
    }
}

// Swaps the value and reports under one lock, so the reports of two racing setters carry matching
// old and new values.
template <typename T> void Queue::assignObserved(ObservedKey key, std::atomic<T>& field, T value)
{
    QMutexLocker locker(&lock_);
    const T old = field.exchange(value);
    reportLocked(key, QVariant::fromValue(old), QVariant::fromValue(value));
}

void Queue::assignObservedText(ObservedKey key, QString& field, const QString& value)
{
    QMutexLocker locker(&lock_);
    QString old = std::exchange(field, value);
    reportLocked(key, std::move(old), value);
}

QString Queue::newtitle() const
{
    QMutexLocker locker(&lock_);
    return newtitle_;
}

void Queue::setNewtitle(const QString& newtitle)
{
    assignObservedText(ObservedKey::newtitle, newtitle_, newtitle);
}

QString Queue::filename() const
{
    QMutexLocker locker(&lock_);
    return filename_;
}

void Queue::setFilename(const QString& filename)
{
    assignObservedText(ObservedKey::filename, filename_, filename);
}

// The first assignment on an item, counted by statusAssignments_, is not checked as a move. The
// owning job's counts follow the new code, since the writing codes change holdsBackWriting.
void Queue::setStatus(qint64 status)
{
    qint64 old = status;
    bool first = false;
    {
        QMutexLocker locker(&lock_);
        first = statusAssignments_.fetch_add(1) == 0;
        const int held = countedAsLocked();
        old = status_.exchange(status);
        recountLocked(held);
        steps_.fetch_add(1);
        reportLocked(ObservedKey::status, old, status);
    }
    // A job's first code is where it starts, not a move.
    if (!first) checkStatusChange(old, status);
}

// Sets desired only if the code is still expected, all under the lock, so two threads racing on
// one move cannot both win. Unlike setStatus, it checks the move even when it is the first
// assignment.
bool Queue::replaceStatus(qint64 expected, qint64 desired)
{
    {
        QMutexLocker locker(&lock_);
        if (status_.load() != expected) return false;
        statusAssignments_.fetch_add(1);
        const int held = countedAsLocked();
        status_.store(desired);
        recountLocked(held);
        steps_.fetch_add(1);
        reportLocked(ObservedKey::status, expected, desired);
    }
    checkStatusChange(expected, desired);
    return true;
}

void Queue::checkStatusChange(qint64 from, qint64 to) const
{
    // A job being built (observers not started yet, as in a restore, or no
    // delegate yet to hear the change) takes its code; it does not move.
    if (!JobStateCheck::isOn() || from == to || isFilepart() || !observersRunning_.load() || !liveDelegate())
        return;
    JobStateCheck::check(title(), from, to);
}

void Queue::setRestorePoint(qint64 point)
{
    restorePoint_.store(point);
    steps_.fetch_add(1);
}

void Queue::setIsPaused(bool value)
{
    assignObserved(ObservedKey::isPaused, isPaused_, value);
}

void Queue::setShouldPause(bool value)
{
    assignObserved(ObservedKey::shouldPause, shouldPause_, value);
}

void Queue::setIsMissing(bool value)
{
    assignObserved(ObservedKey::isMissing, isMissing_, value);
}

void Queue::setIsIncomplete(bool value)
{
    assignObserved(ObservedKey::isIncomplete, isIncomplete_, value);
}

void Queue::setIsIncompleteFromMissingArticles()
{
    // Under the lock that setIsIncomplete takes: a booking counts its article
    // first and marks the job after, so either order of the two ends true.
    QMutexLocker locker(&lock_);
    const bool value = totalMissingArticles_.load() > 0;
    const bool old = isIncomplete_.exchange(value);
    reportLocked(ObservedKey::isIncomplete, QVariant::fromValue(old), QVariant::fromValue(value));
}

// These four feed countedAsLocked, so they go through assignCounted: they move the owning job's
// counts and are not reported.
void Queue::setIsDownloaded(bool value)
{
    assignCounted(isDownloaded_, value);
}

void Queue::setCheckbox(qint64 value)
{
    assignCounted(checkbox_, value);
}

void Queue::setIspar(bool value)
{
    assignCounted(ispar_, value);
}

void Queue::setIsSampleFile(bool value)
{
    assignCounted(isSampleFile_, value);
}

void Queue::setIsPreviouslyDownloaded(bool value)
{
    assignObserved(ObservedKey::isPreviouslyDownloaded, isPreviouslyDownloaded_, value);
}

void Queue::setIsNew(bool value)
{
    assignObserved(ObservedKey::isNew, isNew_, value);
}

void Queue::setIsPriority(bool value)
{
    assignObserved(ObservedKey::isPriority, isPriority_, value);
}

void Queue::setProgressBarVisible(bool value)
{
    assignObserved(ObservedKey::progressBarVisible, progressBarVisible_, value);
}

void Queue::setTimeleft(qint64 seconds)
{
    assignObserved(ObservedKey::timeleft, timeleft_, seconds);
}

void Queue::setPercentDownloaded(qint64 value)
{
    assignObserved(ObservedKey::percentDownloaded, percentDownloaded_, value);
}

void Queue::setPercentRepaired(qint64 value)
{
    assignObserved(ObservedKey::percentRepaired, percentRepaired_, value);
}

void Queue::setPercentExtracted(qint64 value)
{
    assignObserved(ObservedKey::percentExtracted, percentExtracted_, value);
}

void Queue::setBlocksRequired(qint64 value)
{
    assignObserved(ObservedKey::blocksRequired, blocksRequired_, value);
}

// ---- Counters ----

double Queue::addToBytes(double delta)
{
    // A lock-free add, kept between 0 and kMaxTotalBytes, that returns the stored sum; it is not
    // reported to observers.
    double current = bytes_.load();
    double next;
    do {
        next = std::clamp(current + delta, 0.0, kMaxTotalBytes);
    } while (!bytes_.compare_exchange_weak(current, next));
    return next;
}

qint64 Queue::addToTotalSegments(qint64 delta)
{
    return atomicAddNotBelowZero(totalSegments_, delta);
}

void Queue::setTotalBytesLeft(double value)
{
    assignObserved(ObservedKey::totalBytesLeft, totalBytesLeft_, std::clamp(value, 0.0, kMaxTotalBytes));
}

double Queue::increaseTotalBytesLeft(double amount)
{
    // Read, clamp, store and report all happen under lock_, so concurrent increases and decreases
    // each see the other's result. Example: 100 left minus 150 stores 0 and reports a change from
    // 100 to 0.
    QMutexLocker locker(&lock_);
    const double old = totalBytesLeft_.load();
    const double next = std::clamp(old + amount, 0.0, kMaxTotalBytes);
    totalBytesLeft_.store(next);
    reportLocked(ObservedKey::totalBytesLeft, old, next);
    return next;
}

double Queue::decreaseTotalBytesLeft(double amount)
{
    return increaseTotalBytesLeft(-amount);
}

void Queue::setTotalSegmentsLeftToDownload(qint64 value)
{
    assignObserved(ObservedKey::totalSegmentsLeftToDownload, totalSegmentsLeftToDownload_,
                   std::max<qint64>(value, 0));
}

qint64 Queue::increaseTotalSegmentsLeftToDownload(qint64 count)
{
    // The same pattern for articles; reaching 0 is what moves a downloading item on, in
    // totalSegmentsLeftToDownloadChanged.
    QMutexLocker locker(&lock_);
    const qint64 old = totalSegmentsLeftToDownload_.load();
    const qint64 next = std::max<qint64>(old + count, 0);
    totalSegmentsLeftToDownload_.store(next);
    reportLocked(ObservedKey::totalSegmentsLeftToDownload, old, next);
    return next;
}

qint64 Queue::decreaseTotalSegmentsLeftToDownload(qint64 count)
{
    return increaseTotalSegmentsLeftToDownload(-count);
}

void Queue::setTotalMissingArticles(qint64 value)
{
    totalMissingArticles_.store(std::max<qint64>(value, 0));
}

qint64 Queue::incrementTotalMissingArticles()
{
    return atomicAddNotBelowZero<qint64>(totalMissingArticles_, 1);
}

// ---- Server routing ----

bool Queue::appendServerToSkip(const QString& serverID)
{
    // This list and the full-download backup list both refuse duplicates and answer false for
    // them.
    QMutexLocker locker(&lock_);
    QStringList& servers = ModelRare::edit<QStringList>(rare_, serversToSkipRareKey);
    if (servers.contains(serverID)) return false;
    servers.append(serverID);
    return true;
}

bool Queue::appendFullDownloadBackupServer(const QString& serverID)
{
    QMutexLocker locker(&lock_);
    QStringList& servers = ModelRare::edit<QStringList>(rare_, fullDownloadBackupServersRareKey);
    if (servers.contains(serverID)) return false;
    servers.append(serverID);
    return true;
}

void Queue::appendPartDownloadBackupServer(const PartDownloadBackupServer& entry)
{
    // Duplicates are kept here; takeFirstPartDownloadBackupServer hands entries back in the order
    // they were added.
    QMutexLocker locker(&lock_);
    ModelRare::edit<QList<PartDownloadBackupServer>>(rare_, partDownloadBackupServersRareKey).append(entry);
}

std::optional<PartDownloadBackupServer> Queue::takeFirstPartDownloadBackupServer()
{
    QMutexLocker locker(&lock_);
    QList<PartDownloadBackupServer>& entries =
        ModelRare::edit<QList<PartDownloadBackupServer>>(rare_, partDownloadBackupServersRareKey);
    if (entries.isEmpty()) return std::nullopt;
    return entries.takeFirst();
}

qint64 Queue::incrementMissingArticlesOnServer(const QString& serverID)
{
    QMutexLocker locker(&lock_);
    return ++ModelRare::edit<MissingArticlesMap>(rare_, missingArticlesOnServerRareKey)[serverID];
}

// ---- Reactions, on the main thread ----

void Queue::handleChange(const Change& change)
{
    // Runs on the main thread for each posted report; shown-only keys arrive with the value that
    // was current when the task ran.
    switch (change.key) {
    case ObservedKey::status:
        statusChanged(change.oldValue.toLongLong(), change.newValue.toLongLong());
        break;
    case ObservedKey::totalSegmentsLeftToDownload:
        totalSegmentsLeftToDownloadChanged(change.newValue.toLongLong());
        break;
    case ObservedKey::totalBytesLeft:
        showTotalBytesLeft(change.newValue.toDouble());
        break;
    case ObservedKey::timeleft:
        setTimeLeftTextField(secondsToTime(change.newValue.toLongLong()));
        break;
    case ObservedKey::percentDownloaded:
    case ObservedKey::percentRepaired:
    case ObservedKey::percentExtracted:
        percentChanged(change.newValue.toLongLong());
        break;
    case ObservedKey::progressBarVisible:
        progressBarVisibleChanged(change.newValue.toBool());
        break;
    case ObservedKey::shouldPause:
        if (QueueObjectDelegate* d = liveDelegate()) d->shouldPauseChangedForQueueObject(shared_from_this());
        break;
    case ObservedKey::isPaused:
        // Pausing hides the progress bar before the delegate hears of it; resuming leaves the bar
        // as it is.
        if (change.newValue.toBool()) setProgressBarVisible(false);
        if (QueueObjectDelegate* d = liveDelegate()) d->pauseChangedForQueueObject(shared_from_this());
        break;
    case ObservedKey::newtitle:
        // Any non-null title, even an empty one, means a rename is pending; a null title clears
        // that mark.
        setTitleWillChange(!change.newValue.toString().isNull());
        break;
    case ObservedKey::filename: {
        const QString name = change.newValue.toString();
        if (!name.isNull()) setFilenameTextField(name);
        break;
    }
    case ObservedKey::blocksRequired:
        // The scheduler fetches the missing recovery blocks from
        // NeedsMoreRepairBlocks on: a job it does not follow yet (one read
        // back from the save state, whose set is counted before it is
        // handed over) stays, and its hand-over decides. Moved unheard, it
        // would wait there with nothing fetching its blocks.
        if (liveDelegate()) replaceStatus(JobStatus::NotEnoughRepairBlocks, JobStatus::NeedsMoreRepairBlocks);
        break;
    case ObservedKey::isIncomplete:
    case ObservedKey::isPreviouslyDownloaded:
    case ObservedKey::isMissing:
    case ObservedKey::isNew:
        // Only a flag turning on recolours the row; turning one off leaves the colour until the
        // next status change.
        if (change.newValue.toBool()) updateDPRowColor(status());
        break;
    case ObservedKey::isPriority:
        break;
    }
}

void Queue::showTotalBytesLeft(double left)
{
    setTotalBytesLeftTextField(sformat(u"%@ (%@)", Utils::formatBytes(left), totalBytesTextField()));
}

void Queue::statusChanged(qint64 oldValue, qint64 newValue)
{
    // The deep-lookup colours and text follow every item's code; the rest depends on whether the
    // item is a part or a job.
    updateDPProgressBarColor(newValue);
    updateDPRowColor(newValue);
    updateDPStatusText(newValue);
    if (isFilepart())
        filePartStatusChanged(oldValue, newValue);
    else
        queueStatusChanged(oldValue, newValue);
}

void Queue::queueStatusChanged(qint64 oldValue, qint64 newValue)
{
    // The time left is only turned on here; totalSegmentsLeftToDownloadChanged turns it off when
    // the download or upload ends.
    setProgressBarVisible(progressBarCodesForRootQueue().contains(newValue));
    if (newValue == JobStatus::Downloading || newValue == UploadStatus::ReadyToUploadNZB ||
        newValue == UploadStatus::Uploading)
        setShowTimeleft(true);
    updateStatsButtonColor(newValue);
    if (QueueObjectDelegate* d = liveDelegate()) {
        // Counted at both ends: a copy that overlaps the handling sees the
        // count move, and one that begins inside it sees the depth.
        stepDepth_.fetch_add(1);
        steps_.fetch_add(1);
        d->statusChangedForQueueObject(shared_from_this(), oldValue, newValue);
        steps_.fetch_add(1);
        stepDepth_.fetch_sub(1);
    }
}

void Queue::filePartStatusChanged(qint64 oldValue, qint64 newValue)
{
    // The delegate hears the move before the row is recoloured; codes that are not listed keep the
    // row's colour.
    setProgressBarVisible(progressBarCodesForFilepart().contains(newValue));
    if (QueueObjectDelegate* d = liveDelegate())
        d->statusChangedForFilepart(shared_from_this(), oldValue, newValue);
    switch (newValue) {
    case JobStatus::Idle:
    // Not finished: nothing of it was written (its text says why).
    case FilePartStatus::DownloadError:
    case FilePartStatus::WriteFailed:
    case FilePartStatus::DecodeError:
        setColorRowFilesPanel(getFilesPanelRowColorForKey(QStringLiteral("defaultRowColor")));
        break;
    case FilePartStatus::Downloaded:
    case FilePartStatus::Finished:
        setColorRowFilesPanel(getFilesPanelRowColorForKey(QStringLiteral("finishedRowColor")));
        break;
    case FilePartStatus::Queued:
        setColorRowFilesPanel(getFilesPanelRowColorForKey(QStringLiteral("queuedRowColor")));
        break;
    default:
        break;
    }
}

void Queue::totalSegmentsLeftToDownloadChanged(qint64 left)
{
    // With fewer than one article left, an item still downloading moves to its next code.
    // replaceStatus leaves the item alone if another thread already moved it, and the upload move
    // is tried only when the download move did not apply.
    if (left < 1) {
        if (isFilepart()) {
            if (!replaceStatus(FilePartStatus::Downloading, FilePartStatus::Downloaded))
                replaceStatus(FilePartStatus::Uploading, FilePartStatus::Uploaded);
        } else if (replaceStatus(JobStatus::Downloading, JobStatus::SavingToDisk) ||
                   replaceStatus(UploadStatus::Uploading, UploadStatus::Uploaded)) {
            setShowTimeleft(false);
        }
    }
    // An item without articles has nothing downloaded to show.
    const qint64 total = totalSegments();
    // Example: 200 articles with 50 left give 150 × 0.5 = 75 percent.
    const qint64 percent =
        total > 0 ? Utils::clampToInt64(double(total - left) * (100.0 / double(total))) : 0;
    setPercentDownloaded(percent);
}

void Queue::percentChanged(qint64 percent)
{
    // Values out of range are clamped. An unchanged percent is skipped, except 0 and 100, which
    // are always written again.
    percent = std::clamp<qint64>(percent, 0, 100);
    if (percent != 0 && percent != 100 && percent == progressBarValue()) return;
    setProgressBarValue(percent);
    setProgressBarValueTextField(progressText(percent));
    setCompletenessTextField(completenessText(totalBytesLeft(), percent));
}

QString Queue::progressText(qint64 percent)
{
    return sformat(u"%ld %%", percent);
}

QString Queue::completenessText(double bytesLeft, qint64 percent)
{
    // Without bytes left, only the percent shows. Example: 40 with no bytes left gives 40%.
    if (bytesLeft > 0) return sformat(u"%@ ~ %ld%%", Utils::formatBytes(bytesLeft), percent);
    return sformat(u"%ld%%", percent);
}

void Queue::progressBarVisibleChanged(bool visible)
{
    // The row resizes only while row-height changing is on, and the notification carries the item
    // under the queueobject key.
    if (!shouldChangeRowHeights()) return;
    setRowheight(visible ? kRowHeightWithBar : kRowHeightWithoutBar);
    NotificationHub::defaultCenter().post(
        QStringLiteral("QueueRowHeightChanged"), nullptr,
        {{QStringLiteral("queueobject"), QVariant::fromValue(shared_from_this())}});
}

// Maps a code to a stats-button colour key; a code that is not listed keeps the current colour.
void Queue::updateStatsButtonColor(qint64 status)
{
    const char* key = nullptr;
    switch (status) {
    case JobStatus::Downloading:
        key = "downloadingColor";
        break;
    case JobStatus::PrepareJoiningFileParts:
    case JobStatus::QueuedForDownload:
    case UploadStatus::Queued:
        key = "queuedColor";
        break;
    case JobStatus::Repairing:
    case JobStatus::QueuedForRepair:
    case UploadStatus::ReadyToCreatePar2:
    case UploadStatus::CreatingPar2:
        key = "repairingColor";
        break;
    case JobStatus::Extracting:
    case JobStatus::QueuedForExtraction:
    case UploadStatus::ReadyToCreateRar:
    case UploadStatus::CreatingRar:
        key = "extractingColor";
        break;
    case JobStatus::JoiningFileParts:
        key = "joiningColor";
        break;
    case JobStatus::Finished:
    case JobStatus::PartialFinished:
    case UploadStatus::Finished:
        key = "finishedColor";
        break;
    case JobStatus::RepairNotPossible:
    case JobStatus::ExtractingNotPossible:
    case JobStatus::NeedsMoreRepairBlocks:
    case JobStatus::PausedPossiblyIncomplete:
    case JobStatus::CorruptFileOrWrongPassword:
    case JobStatus::NotEnoughRepairBlocks:
    case JobStatus::FilePartFailed:
    case JobStatus::NothingDownloaded:
    case JobStatus::MoveFilesError:
    case UploadStatus::RarCreationError:
    case UploadStatus::Par2CreationError:
    case UploadStatus::EncodingError:
    case UploadStatus::UploadError:
    case UploadStatus::PostingDenied:
        key = "errorColor";
        break;
    case UploadStatus::NoServersAvailable:
    case UploadStatus::NZBCreationError:
        key = "warnColor";
        break;
    case UploadStatus::Uploading:
        key = "uploadingColor";
        break;
    case UploadStatus::AddingToQueue:
        key = "processingColor";
        break;
    default:
        return;
    }
    setColorStatsButton(getStatsBtnColorForKey(QString::fromLatin1(key)));
}

// Only the downloading, repairing, extracting and finished codes change the deep-lookup bar
// colour; other codes keep it.
void Queue::updateDPProgressBarColor(qint64 status)
{
    const char* key = nullptr;
    switch (status) {
    case JobStatus::Downloading:
    case FilePartStatus::Downloading:
        key = "downloadingColor";
        break;
    case JobStatus::Repairing:
        key = "repairColor";
        break;
    case JobStatus::Extracting:
        key = "extractColor";
        break;
    case JobStatus::Finished:
    case FilePartStatus::Finished:
        key = "finishedColor";
        break;
    default:
        return;
    }
    setColorProgressBarDeepLookup(getDPProgressBarColorForKey(QString::fromLatin1(key)));
}

// Checks run in order and the first match wins: the active codes beat the missing, incomplete and
// downloaded flags, which beat finished, new and idle. Example: a queued item that is missing
// shows the queued colour, and an idle missing one shows the missing colour. A code that matches
// nothing, with no flag set, keeps the colour.
void Queue::updateDPRowColor(qint64 status)
{
    const char* key = nullptr;
    if (status == JobStatus::Downloading || status == FilePartStatus::Downloading)
        key = "downloadingRowColor";
    else if (status == JobStatus::Repairing)
        key = "repairingRowColor";
    else if (status == JobStatus::Extracting)
        key = "extractingRowColor";
    else if (status == JobStatus::QueuedForDownload || status == FilePartStatus::Queued)
        key = "queuedRowColor";
    else if (isMissing())
        key = "missingRowColor";
    else if (isIncomplete())
        key = "incompleteRowColor";
    else if (isDownloaded() || isPreviouslyDownloaded())
        key = "downloadedRowColor";
    else if (status == JobStatus::Finished)
        key = "finishedRowColor";
    else if (status == FilePartStatus::Downloaded)
        key = "downloadedRowColor";
    else if (isNew())
        key = "newArticleRowColor";
    else if (status == JobStatus::Idle)
        key = "defaultRowColor";
    else
        return;
    setColorRowDeepLookup(getDPRowColorForKey(QString::fromLatin1(key)));
}

// Picks the deep-lookup text in order: the queued code, then Missing, then a few codes with their
// own text, Finished, Downloaded for earlier downloads, and Idle as Incomplete or OK. Anything
// else uses the code's text, which is empty when the code has none.
void Queue::updateDPStatusText(qint64 status)
{
    const auto codeText = [status] {
        return QCodeClass::code2Text(status).value_or(QString(QLatin1String("")));
    };
    QString text;
    if (status == JobStatus::QueuedForDownload)
        text = codeText();
    else if (isMissing())
        text = QStringLiteral("Missing");
    else if (status == JobStatus::PartialFinished || status == JobStatus::CorruptFileOrWrongPassword ||
             status == JobStatus::NoNewsServersConfigured || status == JobStatus::NewsServerUnreachable ||
             status == JobStatus::NewsServerAuthError)
        text = codeText();
    else if (status == JobStatus::Finished)
        text = QStringLiteral("Finished");
    else if (isPreviouslyDownloaded())
        text = QStringLiteral("Downloaded");
    else if (status == JobStatus::Idle)
        text = isIncomplete() ? QStringLiteral("Incomplete") : QStringLiteral("OK");
    else
        text = codeText();
    setDpStatusTextField(text);
}

bool Queue::hasOwnRepairSet() const
{
    // True only when a repair set is attached and its qid equals this item's qid.
    const std::shared_ptr<RepairObject> set = repairObject();
    return set && set->qid() == qid();
}
