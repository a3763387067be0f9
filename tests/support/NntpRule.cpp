/*
 * Builds a test rule by chaining: on() starts a rule for one command, and each setter stores its
 * fields and returns the same rule. The setters overwrite shared fields, so the last of silent,
 * drop or reset decides what happens. matches() decides whether a received command falls under the
 * rule.
 */
#include "support/NntpRule.h"

#include <algorithm>

#include "support/NntpWireFormat.h"

NntpRule NntpRule::on(const QByteArray& command)
{
    NntpRule rule;
    rule.command = command;
    return rule;
}

NntpRule& NntpRule::withArgument(const QByteArray& value)
{
    argument = value;
    return *this;
}

NntpRule& NntpRule::withArgumentContaining(const QByteArray& part)
{
    argumentPart = part;
    return *this;
}

NntpRule& NntpRule::onConnection(int number)
{
    connection = number;
    return *this;
}

NntpRule& NntpRule::times(int count)
{
    remaining = count;
    return *this;
}

NntpRule& NntpRule::reply(int code, const QByteArray& text)
{
    replyBytes = NntpWireFormat::statusLine(code, text);
    return *this;
}

NntpRule& NntpRule::replyRaw(const QByteArray& bytes)
{
    replyBytes = bytes;
    return *this;
}

NntpRule& NntpRule::delay(int ms)
{
    delayMs = ms;
    return *this;
}

NntpRule& NntpRule::delayBetween(int minMs, int maxMs)
{
    delayMs = minMs;
    // For delayBetween(100, 250) the delay is 100 and the jitter 150. With the bounds reversed,
    // the jitter is 0.
    jitterMs = std::max(0, maxMs - minMs);
    return *this;
}

NntpRule& NntpRule::splitAt(const QList<qsizetype>& offsets, int gapMs)
{
    splits = offsets;
    splitGapMs = gapMs;
    return *this;
}

NntpRule& NntpRule::heldBy(std::shared_ptr<const NntpGate> value)
{
    gate = std::move(value);
    return *this;
}

NntpRule& NntpRule::goSilent()
{
    // goSilent() is silentAfterBytes(0), just as drop() is dropAfterBytes(0).
    return silentAfterBytes(0);
}

NntpRule& NntpRule::silentAfterBytes(qint64 bytes)
{
    limitBytes = bytes;
    then = Then::GoSilent;
    return *this;
}

NntpRule& NntpRule::drop()
{
    return dropAfterBytes(0);
}

NntpRule& NntpRule::dropAfterReply()
{
    // This differs from drop() only in that limitBytes is -1 instead of 0.
    limitBytes = -1;
    then = Then::Drop;
    return *this;
}

NntpRule& NntpRule::dropAfterBytes(qint64 bytes)
{
    limitBytes = bytes;
    then = Then::Drop;
    return *this;
}

NntpRule& NntpRule::resetAfterBytes(qint64 bytes)
{
    limitBytes = bytes;
    // Only the reset setters write limitShare; the silent and drop setters leave it as it was.
    limitShare = -1;
    then = Then::Reset;
    return *this;
}

NntpRule& NntpRule::resetHalfway()
{
    limitBytes = -1;
    limitShare = 0.5;
    then = Then::Reset;
    return *this;
}

NntpRule& NntpRule::thenStream(qint64 bytes, Fill fill, const QByteArray& tail)
{
    streamBytes = bytes;
    streamFill = fill;
    streamTail = tail;
    return *this;
}

NntpRule& NntpRule::drip(int ms)
{
    dripMs = ms;
    return *this;
}

bool NntpRule::matches(const QByteArray& cmd, const QByteArray& arg, int number) const
{
    if (command.compare(cmd, Qt::CaseInsensitive) != 0) return false;
    // An empty argument or argument part sets no condition, and connection 0 accepts any
    // connection. For example, on("BODY").withArgumentContaining("<a") matches "body <a@b>" on any
    // connection.
    if (!argument.isEmpty() && argument != arg) return false;
    if (!argumentPart.isEmpty() && !arg.contains(argumentPart)) return false;
    return connection == 0 || connection == number;
}
