/*
 * Builds the form bodies of the search-service requests, sends each through a child
 * DeepLookupTransfer and turns the finished transfer into delegate calls. A start operation builds
 * its body and calls begin(), which refuses while a request runs, records the query kind and the
 * job or Watchdog entry, and posts to the service address plus the request's path. onFinished()
 * either reports a connection failure alone, or judges the reply, reports any failure and then
 * hands the result text to the delegate call chosen by the query kind. The service address,
 * time-out, reply judge and failure wording also serve DeepLookupNewsgroupRequest.
 */
#include "search/DeepLookupSocket.h"

#include "core/Utils.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "queue/model/Queue.h"
#include "search/DeepLookupConsole.h"
#include "search/DeepLookupObject.h"
#include "search/DeepLookupSocketDelegate.h"
#include "search/Watchdog.h"

#include <QHostAddress>
#include <QMutex>
#include <QRegularExpression>

#include <atomic>

namespace {

// The maker's service. Tests replace it with their own server.
const QUrl kServiceURL(QStringLiteral("https://deeplookup.binorama.app"));

// Function-local static, built on first use; serialises reads and writes of the URL override.
QMutex& overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

// Empty means no override, and serviceURL() then returns kServiceURL.
QUrl& serviceURLOverride()
{
    static QUrl url;
    return url;
}

// 0 means no override. Atomic, so timeoutMs() reads it without the mutex.
std::atomic<int> timeoutOverrideMs{0};

// An absent value adds nothing, so unset query fields leave no empty pair. A present value is
// percent-encoded, so "a&b" becomes "query=a%26b&".
void appendPair(QString& body, QLatin1String key, const std::optional<QString>& value)
{
    if (!value) return;
    body += sformat(u"%@=%@&", key, DeepLookupSocket::urlEncodeString(*value));
}

// The value is written as is, without encoding, so it is meant only for fixed literals such as
// "1".
void appendFixedPair(QString& body, QLatin1String key, QLatin1String value)
{
    body += sformat(u"%@=%@&", key, value);
}

} // namespace

const QString DeepLookupSocket::kSearchPath = QStringLiteral("/search/search_v1.html");
const QString DeepLookupSocket::kChildFilesPath = QStringLiteral("/search/getfids_v1.html");
const QString DeepLookupSocket::kMidsPath = QStringLiteral("/search/getmids_v1.html");
const QString DeepLookupSocket::kWatchdogSearchPath = QStringLiteral("/search/watchdogsearch_v1.html");
const QString DeepLookupSocket::kNZBExportPath = QStringLiteral("/search/nzbexport_v1.html");
const QString DeepLookupSocket::kPleaseTryAgain = QStringLiteral("Please try again or contact support.");

// ---- Service address

QUrl DeepLookupSocket::serviceURL()
{
    QMutexLocker locker(&overrideMutex());
    return serviceURLOverride().isEmpty() ? kServiceURL : serviceURLOverride();
}

bool DeepLookupSocket::setServiceURLForTesting(const QUrl& url)
{
    // An empty URL skips every check and clears the override.
    if (!url.isEmpty()) {
        if (!url.isValid() || url.host().isEmpty()) return false;
        const QString scheme = url.scheme().toLower();
        const bool loopback = QHostAddress(url.host()).isLoopback();
        if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback)) return false;
    }
    QMutexLocker locker(&overrideMutex());
    serviceURLOverride() = url;
    return true;
}

void DeepLookupSocket::setTimeoutForTesting(int ms)
{
    // Zero or a negative value clears the override, so a negative never reaches timeoutMs().
    timeoutOverrideMs.store(ms > 0 ? ms : 0);
}

// ---- Life

DeepLookupSocket::DeepLookupSocket(QObject* parent) : QObject(parent), transfer_(new DeepLookupTransfer(this))
{
    // The finished handler is the only route by which a transfer's outcome reaches this socket.
    transfer_->setFinishedHandler(
        [this](const DeepLookupTransfer::Outcome& outcome) { onFinished(outcome); });
}

// The child transfer drops any running reply as it is destroyed, so no delegate call follows.
DeepLookupSocket::~DeepLookupSocket() = default;

int DeepLookupSocket::timeoutMs()
{
    // Loaded once, so the test and the returned value agree.
    const int override = timeoutOverrideMs.load();
    return override > 0 ? override : kTimeoutMs;
}

bool DeepLookupSocket::isRunning() const
{
    return transfer_->isRunning();
}

DeepLookupSocketDelegate* DeepLookupSocket::delegate() const
{
    return liveDelegate();
}

void DeepLookupSocket::setDelegate(DeepLookupSocketDelegate* delegate)
{
    delegate_ = delegate;
    // The token is taken at set time. Once the delegate is destroyed it expires, and the raw
    // pointer is never used again; a null delegate clears it.
    delegateToken_ = delegate ? delegate->lifetimeToken() : std::weak_ptr<const void>();
}

DeepLookupSocketDelegate* DeepLookupSocket::liveDelegate() const
{
    return delegate_ && !delegateToken_.expired() ? delegate_ : nullptr;
}

// ---- Start operations

bool DeepLookupSocket::startDeepLookupFor(const DeepLookupObject& query)
{
    // A search names no job, so its failure and result calls carry a null object.
    return begin(QuerySearch, nullptr, kSearchPath, searchQueryBody(query));
}

bool DeepLookupSocket::getChildFilesFor(const QueuePtr& job)
{
    // A null job sends nothing and returns false.
    if (!job) return false;
    return begin(QueryChildFiles, job, kChildFilesPath, childFilesBody(*job));
}

bool DeepLookupSocket::getMidsForObjects(const FilepartsByFid& parts)
{
    const std::optional<QByteArray> body = midsBody(parts);
    // None means no part has a live job, so nothing is sent and nothing is reported.
    if (!body) return false;
    return begin(QueryMids, nullptr, kMidsPath, *body);
}

bool DeepLookupSocket::startNZBExportSearchFor(const QueuePtr& job)
{
    if (!job) return false;
    return begin(QueryNZBExport, job, kNZBExportPath, nzbExportBody(*job));
}

bool DeepLookupSocket::startWatchdogSearchFor(const std::shared_ptr<Watchdog>& entry)
{
    if (!entry) return false;
    if (!begin(QueryWatchdog, nullptr, kWatchdogSearchPath, watchdogSearchBodyFor(*entry, entry->now())))
        return false;
    // Set only after begin(), which resets the Watchdog entry; setting it earlier would lose it.
    currentWatchdogObject_ = entry;
    return true;
}

bool DeepLookupSocket::begin(qint64 queryType, const QueuePtr& object, const QString& path,
                             const QByteArray& body)
{
    // One request per socket: a second start is logged and refused, and the running request is
    // left intact.
    if (isRunning()) {
        deepLookupConsole(u"[DeepLookupSocket begin] a request is running; kind %ld not sent", queryType);
        return false;
    }
    // Recorded before sending, because the delegate calls read the kind and the job. The Watchdog
    // entry is cleared so that an earlier entry never reaches a later request's calls.
    queryType_ = queryType;
    currentQueueObject_ = object;
    currentWatchdogObject_.reset();
    QUrl url = serviceURL();
    url.setPath(path);
    getAsyncContentForURL(url, body);
    return true;
}

void DeepLookupSocket::getAsyncContentForURL(const QUrl& url, const QByteArray& body)
{
    // Clears the last request's failure state; transfer_->start() also drops any earlier reply.
    failure_.reset();
    connectionFailed_ = false;
    transfer_->start(url, body, timeoutMs());
}

void DeepLookupSocket::cancelSearch()
{
    if (!isRunning()) return;
    // Disconnects the reply, so onFinished() never runs for it.
    transfer_->cancel();
    // Copied because the delegate may release the socket during the call.
    const QueuePtr object = currentQueueObject_;
    if (DeepLookupSocketDelegate* delegate = liveDelegate()) delegate->searchCancelledForObj(*this, object);
}

// ---- Receiving

void DeepLookupSocket::onFinished(const DeepLookupTransfer::Outcome& outcome)
{
    if (outcome.connectionFailed) {
        deepLookupConsole(u"%s %@", "[DeepLookupSocket connectionDidFail]",
                          sformat(u"%@ (%d)", outcome.description, int(outcome.error)));
        // Set before the delegate hears of the failure, so connectionFailed() already reads true
        // inside searchFailed().
        connectionFailed_ = true;
        deliverFailure(
            {connectionFailureTitle(outcome.error, outcome.timedOut, outcome.description), kPleaseTryAgain});
        return;
    }
    // Uses the default record kinds INFO, FILE and DATA.
    const Judgement judgement = judgeReply(outcome.hadBody, outcome.text);
    // searchFailed() may destroy the socket; the guard then turns null and the result call is
    // skipped.
    QPointer<DeepLookupSocket> alive(this);
    if (judgement.failure) {
        deliverFailure(*judgement.failure);
        if (!alive) return;
    }
    // A failure does not stop the result call. For example, a NoBody reply gives searchFailed()
    // with "(101)" and then the result call with absent text.
    deliverResult(judgement.resultText);
}

void DeepLookupSocket::deliverFailure(const Failure& failure)
{
    // Stored before the delegate call, so failure() is readable inside it and afterwards, even
    // with no delegate.
    failure_ = failure;
    const QueuePtr object = currentQueueObject_;
    if (DeepLookupSocketDelegate* delegate = liveDelegate())
        delegate->searchFailed(*this, failure.title, failure.subtitle, object);
}

void DeepLookupSocket::deliverResult(const std::optional<QString>& text)
{
    DeepLookupSocketDelegate* delegate = liveDelegate();
    if (!delegate) return;
    const QueuePtr object = currentQueueObject_;
    // QueryNone or an unknown kind calls nothing.
    switch (queryType_) {
    case QuerySearch:
        delegate->searchResults(*this, text);
        break;
    case QueryChildFiles:
        delegate->childFilesQueryResults(*this, text, object);
        break;
    case QueryMids:
        delegate->midsQueryResults(*this, text);
        break;
    case QueryWatchdog:
        // The Watchdog call gets the entry remembered by startWatchdogSearchFor(). The search and
        // mids calls get no object.
        delegate->watchdogSearchResults(*this, text, currentWatchdogObject_);
        break;
    case QueryNZBExport:
        delegate->nzbExportSearchResults(*this, text, object);
        break;
    default:
        break;
    }
}

// ---- Bodies

QString DeepLookupSocket::urlEncodeString(const QString& text)
{
    // The second argument lists the bytes kept as they are beyond the unreserved set, and encoding
    // works on UTF-8 bytes. The result is pure ASCII, so fromLatin1 loses nothing: "a b&c" becomes
    // "a%20b%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,/:;@")));
}

QByteArray DeepLookupSocket::searchQueryBody(const DeepLookupObject& query)
{
    // The settings are read each time a body is built. Pairs appear in a fixed order: a title "x"
    // with limit "50" and nothing else set gives "query=x&limit=50&".
    const UserDefaults& defaults = UserDefaults::standard();
    QString body;
    appendPair(body, QLatin1String("query"), query.title());
    appendPair(body, QLatin1String("startdate"), query.startdate());
    appendPair(body, QLatin1String("enddate"), query.enddate());
    appendPair(body, QLatin1String("ero"), query.ero());
    appendPair(body, QLatin1String("minsize"), query.minsize());
    appendPair(body, QLatin1String("maxsize"), query.maxsize());
    appendPair(body, QLatin1String("poster"), query.poster());
    appendPair(body, QLatin1String("group"), query.group());
    if (defaults.boolForKey(QStringLiteral("dpHideObfuscation")))
        appendFixedPair(body, QLatin1String("hideobfuscated"), QLatin1String("1"));
    if (defaults.boolForKey(QStringLiteral("dpHidePwdEntries")))
        appendFixedPair(body, QLatin1String("hidepwd"), QLatin1String("1"));
    appendPair(body, QLatin1String("offset"), query.offset());
    appendPair(body, QLatin1String("limit"), query.limit());
    if (query.searchInFilenames())
        appendFixedPair(body, QLatin1String("filenamesincluded"), QLatin1String("1"));
    return body.toUtf8();
}

QByteArray DeepLookupSocket::watchdogSearchBody(const DeepLookupObject& query, qint64 lastsearch,
                                                bool excludePwdFiles, const std::optional<QString>& oldqids)
{
    QString body;
    appendPair(body, QLatin1String("query"), query.title());
    // 0 means the entry never searched, so no lower bound is sent; 12345 gives "startdate=12345&".
    if (lastsearch != 0) appendPair(body, QLatin1String("startdate"), sformat(u"%ld", lastsearch));
    appendPair(body, QLatin1String("ero"), query.ero());
    appendPair(body, QLatin1String("minsize"), query.minsize());
    appendPair(body, QLatin1String("maxsize"), query.maxsize());
    appendPair(body, QLatin1String("poster"), query.poster());
    appendPair(body, QLatin1String("group"), query.group());
    if (excludePwdFiles) appendFixedPair(body, QLatin1String("hidepwd"), QLatin1String("1"));
    appendPair(body, QLatin1String("offset"), query.offset());
    appendPair(body, QLatin1String("limit"), query.limit());
    // An absent list adds no pair, but an empty string still adds "oldqids=&". That happens when
    // every looked-at row is too old.
    appendPair(body, QLatin1String("oldqids"), oldqids);
    return body.toUtf8();
}

QByteArray DeepLookupSocket::watchdogSearchBodyFor(const Watchdog& entry, qint64 now)
{
    QList<std::pair<QString, qint64>> history;
    history.reserve(entry.history().size());
    // Order is kept, since makeOldQidsString() looks only at the first 100 rows.
    for (const WatchdogHistoryObj& row : entry.history()) history.append({row.qid, row.date});
    // entry.dpobject() is dereferenced, so it must not be null here.
    return watchdogSearchBody(*entry.dpobject(), entry.lastsearch(), entry.excludePwdFiles(),
                              makeOldQidsString(history, now));
}

std::optional<QString> DeepLookupSocket::makeOldQidsString(const QList<std::pair<QString, qint64>>& history,
                                                           qint64 now)
{
    // An empty history gives none, while a non-empty one always gives a string, possibly empty.
    if (history.isEmpty()) return std::nullopt;
    constexpr qint64 kTwelveHours = 43200;
    constexpr qsizetype kMostRows = 100;
    // In seconds, like the row dates. With now 100000 the cutoff is 56800: a row dated 56800 is
    // dropped (strict >), and one dated 56801 is kept.
    const qint64 cutoff = now - kTwelveHours;
    QString list;
    // The 100-row limit counts rows looked at, not qids kept, so later young rows past the first
    // 100 are never sent.
    for (qsizetype i = 0; i < history.size() && i < kMostRows; ++i) {
        if (history.at(i).second > cutoff) list += history.at(i).first + QLatin1Char(',');
    }
    // Drops the trailing comma: "a,b," becomes "a,b".
    if (!list.isEmpty()) list.chop(1);
    return list;
}

QByteArray DeepLookupSocket::childFilesBody(const Queue& job)
{
    // No trailing "&" here; e is always sent, as 1 or 0 after the job's content flag.
    return sformat(u"qid=%@&e=%hhd", job.qid(), job.ero() ? 1 : 0).toUtf8();
}

QByteArray DeepLookupSocket::nzbExportBody(const Queue& job)
{
    QString body;
    appendPair(body, QLatin1String("qid"), job.qid());
    // The flag is sent only when set, unlike childFilesBody().
    if (job.ero()) appendFixedPair(body, QLatin1String("ero"), QLatin1String("1"));
    return body.toUtf8();
}

QString DeepLookupSocket::buildMidsQueryString(const FilepartsByFid& parts, bool ero)
{
    QString list;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        // Parts with a null value or no job are skipped.
        const QueuePtr job = it.value() ? it.value()->queue() : nullptr;
        if (job && job->ero() == ero) list += it.key() + QLatin1Char(',');
    }
    if (!list.isEmpty()) list.chop(1);
    return list;
}

std::optional<QByteArray> DeepLookupSocket::midsBody(const FilepartsByFid& parts)
{
    // Flag-free parts win. A batch holding A without the flag and B with it sends only
    // "fids=A&ero=0", which is why owners split with makeMidsBatches() first.
    for (const bool ero : {false, true}) {
        const QString list = buildMidsQueryString(parts, ero);
        if (!list.isEmpty()) return sformat(u"fids=%@&ero=%d", list, ero ? 1 : 0).toUtf8();
    }
    return std::nullopt;
}

QList<FilepartsByFid> DeepLookupSocket::makeMidsBatches(const FilepartsByFid& parts,
                                                        qsizetype maxPartsPerRequest)
{
    // A limit below 1 becomes 1, so each batch holds at least one part.
    const qsizetype most = std::max<qsizetype>(1, maxPartsPerRequest);
    QList<FilepartsByFid> batches;
    for (const bool ero : {false, true}) {
        FilepartsByFid batch;
        for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
            const QueuePtr job = it.value() ? it.value()->queue() : nullptr;
            if (!job || job->ero() != ero) continue;
            batch.insert(it.key(), it.value());
            // With 5 matching parts and a limit of 2, batches of 2, 2 and 1 result.
            if (batch.size() == most) {
                batches.append(batch);
                batch.clear();
            }
        }
        // Keeps the partial batch left over for this flag.
        if (!batch.isEmpty()) batches.append(batch);
    }
    return batches;
}

// ---- Replies

QString DeepLookupSocket::decodeReplyText(const QByteArray& body)
{
    return Utils::textFromUtf8OrLatin1(body);
}

DeepLookupSocket::Judgement DeepLookupSocket::judgeReply(bool hadBody, const std::optional<QString>& text,
                                                         const QStringList& recordKinds)
{
    if (!hadBody)
        return {Verdict::NoBody,
                Failure{QStringLiteral("No valid response from server (101)"), kPleaseTryAgain},
                std::nullopt};
    if (!text)
        return {Verdict::Unreadable,
                Failure{QStringLiteral("No valid response from server (102)"), kPleaseTryAgain},
                std::nullopt};

    // Compiled once. Non-greedy and spanning lines, so the first [START]...[END] anywhere in the
    // text decides, even after records.
    static const QRegularExpression envelope(QStringLiteral("\\[START\\]\\t(.*?)\\t\\[END\\]"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = envelope.match(*text);
    if (match.hasMatch()) {
        const QString inner = match.captured(1);
        const QStringList fields = inner.split(QLatin1Char('\t'));
        // At least three fields are needed: fields 1 and 2 become title and subtitle, and field 0
        // is unused. "[START]\tx\tBad\tRetry\t[END]" gives title "Bad" and subtitle "Retry".
        if (fields.size() < 3)
            return {Verdict::Envelope,
                    Failure{QStringLiteral("No valid response from server (103)"), kPleaseTryAgain}, inner};
        return {Verdict::Envelope, Failure{fields.at(1), fields.at(2)}, inner};
    }
    // Three characters or fewer cannot hold a four-letter kind.
    if (text->size() <= 3)
        return {Verdict::TooShort,
                Failure{QStringLiteral("No valid response from server (104)"), kPleaseTryAgain}, *text};
    // The first four characters are compared exactly, so "INFO\t..." passes and "info" does not.
    // NoRecords keeps the text for the result call.
    if (!recordKinds.contains(text->left(4)))
        return {Verdict::NoRecords, Failure{QStringLiteral("No data received from server"), kPleaseTryAgain},
                *text};
    return {Verdict::Good, std::nullopt, *text};
}

QString DeepLookupSocket::connectionFailureTitle(QNetworkReply::NetworkError error, bool timedOut,
                                                 const QString& description, FailureWording wording)
{
    const bool named = wording == FailureWording::NamesService;
    // A time-out takes precedence over a refused connection. Other errors use the network's own
    // description as the title.
    if (timedOut)
        return named ? QStringLiteral("No response from the DeepLookup server.")
                     : QStringLiteral("No response from server.");
    if (error == QNetworkReply::ConnectionRefusedError)
        return named ? QStringLiteral("Could not connect to DeepLookup server.")
                     : QStringLiteral("Could not connect to server.");
    return description;
}
