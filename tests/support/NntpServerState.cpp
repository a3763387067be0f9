/*
 * Holds, behind one mutex, what every connection of the scripted server shares: its configuration,
 * articles, groups, accounts and rules, and the records tests read back. Sessions call
 * connectionOpened when accepted, then greeting, takeRule, bodyReply, login and the record
 * functions while serving, and connectionClosed and releaseLogin when they go; tests configure it
 * and read the counters from their own thread. Every function except normalizedMid takes the lock,
 * and bodyReply releases it before calling the article source.
 */
#include "support/NntpServerState.h"

#include "support/NntpWireFormat.h"

#include <QDeadlineTimer>

void NntpServerState::setGreeting(const QByteArray& line)
{
    QMutexLocker locker(&lock_);
    greeting_ = line;
}

QByteArray NntpServerState::greeting() const
{
    QMutexLocker locker(&lock_);
    return greeting_;
}

void NntpServerState::setRequireAuth(bool value)
{
    QMutexLocker locker(&lock_);
    requireAuth_ = value;
}

bool NntpServerState::requireAuth() const
{
    QMutexLocker locker(&lock_);
    return requireAuth_;
}

void NntpServerState::setPostingAllowed(bool value)
{
    QMutexLocker locker(&lock_);
    postingAllowed_ = value;
}

void NntpServerState::setKeepPostedBytes(bool value)
{
    QMutexLocker locker(&lock_);
    keepPostedBytes_ = value;
}

bool NntpServerState::postingAllowed() const
{
    QMutexLocker locker(&lock_);
    return postingAllowed_;
}

void NntpServerState::addAccount(const NntpAccount& account)
{
    QMutexLocker locker(&lock_);
    accounts_.append(account);
}

void NntpServerState::setConnectionLimit(int limit, const QByteArray& refusalLine)
{
    QMutexLocker locker(&lock_);
    connectionLimit_ = limit;
    limitRefusal_ = refusalLine;
}

QByteArray NntpServerState::normalizedMid(const QByteArray& mid)
{
    // Adds angle brackets unless the id has both already: "a@b" becomes "<a@b>".
    if (mid.startsWith('<') && mid.endsWith('>')) return mid;
    return '<' + mid + '>';
}

void NntpServerState::addArticle(const QByteArray& mid, const QByteArray& body)
{
    const QByteArray id = normalizedMid(mid);
    // The whole reply is built once, so that serving it is one write of a
    // shared buffer, whatever the size of the article.
    QByteArray reply = "222 0 " + id + "\r\n";
    reply += NntpWireFormat::dotStuff(body);
    QMutexLocker locker(&lock_);
    // Keyed by the bracketed id, and a later addArticle with the same id replaces the reply;
    // bodyReply looks up the argument as sent, so only a bracketed request is found here.
    bodyReplies_.insert(id, reply);
}

void NntpServerState::addGroup(const QByteArray& name, qint64 last, qint64 first, char flag)
{
    QMutexLocker locker(&lock_);
    groups_.append(Group{name, last, first, flag});
    // Clears the cached LIST reply so the next listReply rebuilds it with the new group.
    listReply_.clear();
}

void NntpServerState::addRule(const NntpRule& rule)
{
    QMutexLocker locker(&lock_);
    rules_.append(rule);
}

void NntpServerState::clearRules()
{
    QMutexLocker locker(&lock_);
    rules_.clear();
}

std::optional<QByteArray> NntpServerState::connectionOpened(int* number)
{
    QMutexLocker locker(&lock_);
    *number = ++connectionsOpened_;
    connectionTimes_.append(QDeadlineTimer::current().deadline());
    // A limit of 0 or less means none; a refused connection is not made active, so its session
    // later calls connectionClosed(false).
    if (connectionLimit_ > 0 && active_ >= connectionLimit_) {
        ++refused_;
        return limitRefusal_;
    }
    ++active_;
    peak_ = std::max(peak_, active_);
    return std::nullopt;
}

void NntpServerState::connectionClosed(bool counted)
{
    QMutexLocker locker(&lock_);
    if (counted) --active_;
}

void NntpServerState::tlsHandshakeFailed()
{
    QMutexLocker locker(&lock_);
    ++tlsFailures_;
}

std::optional<NntpRule> NntpServerState::takeRule(const QByteArray& command, const QByteArray& argument,
                                                  int connection)
{
    QMutexLocker locker(&lock_);
    for (NntpRule& rule : rules_) {
        // Rules are tried in the order added; remaining 0 means spent, and -1 is never
        // decremented, so such a rule matches without end.
        if (rule.remaining == 0 || !rule.matches(command, argument, connection)) continue;
        if (rule.remaining > 0) --rule.remaining;
        // Returns a copy, so the session's rule is unaffected by later changes to the list.
        return rule;
    }
    return std::nullopt;
}

void NntpServerState::recordCommand(int connection, const QByteArray& line)
{
    QMutexLocker locker(&lock_);
    commands_.append(NntpReceivedCommand{connection, line});
}

void NntpServerState::recordPost(int connection, const QByteArray& bytes)
{
    QMutexLocker locker(&lock_);
    // The size is kept even when the bytes are not, so large posts can be checked without storing
    // them.
    posts_.append(NntpPostedArticle{connection, keepPostedBytes_ ? bytes : QByteArray(), bytes.size()});
}

void NntpServerState::setArticleSource(ArticleSource source)
{
    QMutexLocker locker(&lock_);
    articleSource_ = std::move(source);
}

std::optional<QByteArray> NntpServerState::bodyReply(const QByteArray& mid)
{
    ArticleSource source;
    {
        QMutexLocker locker(&lock_);
        // Counted under the id as sent, before the lookup, so unknown ids are counted too.
        ++bodyRequests_[mid];
        const auto it = bodyReplies_.constFind(mid);
        if (it != bodyReplies_.constEnd()) return it.value();
        // The source is copied under the lock and called outside it, so the lock is not held while
        // it runs.
        source = articleSource_;
    }
    if (!source) return std::nullopt;
    const std::optional<QByteArray> block = source(normalizedMid(mid));
    if (!block) return std::nullopt;
    // The source's block is appended as given, so it must already be dot-stuffed and end in
    // ".\r\n".
    return "222 0 " + normalizedMid(mid) + "\r\n" + *block;
}

QByteArray NntpServerState::listReply() const
{
    QMutexLocker locker(&lock_);
    // Built on the first call after addGroup cleared it; with no groups it is the status line and
    // "." alone.
    if (listReply_.isEmpty()) {
        QByteArray reply = "215 list of newsgroups follows\r\n";
        for (const Group& group : groups_) {
            // Each group becomes a line "name last first flag".
            reply += group.name + ' ' + QByteArray::number(group.last) + ' ' +
                     QByteArray::number(group.first) + ' ' + group.flag + "\r\n";
        }
        reply += ".\r\n";
        listReply_ = reply;
    }
    return listReply_;
}

std::optional<QByteArray> NntpServerState::groupReply(const QByteArray& name) const
{
    QMutexLocker locker(&lock_);
    for (const Group& group : groups_) {
        if (group.name != name) continue;
        // The count comes from the range: last 20 and first 11 give 10; last below first gives 0.
        const qint64 count = group.last >= group.first ? group.last - group.first + 1 : 0;
        return "211 " + QByteArray::number(count) + ' ' + QByteArray::number(group.first) + ' ' +
               QByteArray::number(group.last) + ' ' + group.name + "\r\n";
    }
    return std::nullopt;
}

QByteArray NntpServerState::login(const QByteArray& user, const QByteArray& password, bool* accepted)
{
    *accepted = false;
    QMutexLocker locker(&lock_);
    for (const NntpAccount& account : accounts_) {
        if (account.user != user || account.password != password) continue;
        // Only an exact user and password reach the refusal or the limit; a refusal takes no slot.
        if (account.refusal) return *account.refusal;
        // value() gives 0 for a user with no login held.
        if (account.maxConnections > 0 && loggedIn_.value(user) >= account.maxConnections)
            return "481 Too many connections\r\n";
        ++loggedIn_[user];
        *accepted = true;
        return "281 Authentication accepted\r\n";
    }
    return "481 Authentication failed\r\n";
}

void NntpServerState::releaseLogin(const QByteArray& user)
{
    QMutexLocker locker(&lock_);
    auto it = loggedIn_.find(user);
    // The entry is removed when it reaches zero; an unknown user is ignored.
    if (it != loggedIn_.end() && --it.value() <= 0) loggedIn_.erase(it);
}

QList<NntpReceivedCommand> NntpServerState::commands() const
{
    QMutexLocker locker(&lock_);
    return commands_;
}

QList<NntpPostedArticle> NntpServerState::postedArticles() const
{
    QMutexLocker locker(&lock_);
    return posts_;
}

int NntpServerState::bodyRequests(const QByteArray& mid) const
{
    QMutexLocker locker(&lock_);
    return bodyRequests_.value(mid);
}

int NntpServerState::connectionsOpened() const
{
    QMutexLocker locker(&lock_);
    return connectionsOpened_;
}

QList<qint64> NntpServerState::connectionTimes() const
{
    QMutexLocker locker(&lock_);
    return connectionTimes_;
}

int NntpServerState::activeConnections() const
{
    QMutexLocker locker(&lock_);
    return active_;
}

int NntpServerState::peakConnections() const
{
    QMutexLocker locker(&lock_);
    return peak_;
}

int NntpServerState::refusedConnections() const
{
    QMutexLocker locker(&lock_);
    return refused_;
}

int NntpServerState::tlsHandshakeFailures() const
{
    QMutexLocker locker(&lock_);
    return tlsFailures_;
}

void NntpServerState::clearRecords()
{
    QMutexLocker locker(&lock_);
    commands_.clear();
    posts_.clear();
    // Clears what clients sent and asked for, but keeps the connection counters and times.
    bodyRequests_.clear();
}
