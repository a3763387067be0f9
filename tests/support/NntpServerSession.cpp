/*
 * Serves one accepted connection of the scripted NNTP server: it reads command lines, answers them
 * from the shared NntpServerState, and lets the first matching NntpRule change how each reply is
 * written. Input goes from onReadyRead through processInput to handleCommand, which builds a
 * default reply and hands it to respond. respond takes the rule, cuts the reply into pieces and
 * sets busy_; writeWhenOpen, writeNextPiece, pumpStream and finishReply then write it out and
 * clear busy_ so that processInput takes the next command. Because no command is handled while
 * busy_ is set, replies leave in the order the commands came. end() quits the thread the session
 * lives in once the connection is gone.
 */
#include "support/NntpServerSession.h"

#include "support/NntpServerState.h"
#include "support/NntpWireFormat.h"

#include <QSslSocket>
#include <QThread>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <sys/socket.h>

namespace {

// Replies pile up in the socket when a client sends commands faster than it
// reads; above this many unsent bytes the next command waits.
constexpr qint64 kHighWaterBytes = 8 * 1024 * 1024;
// A streamed reply is topped up to this many unsent bytes at a time, so that
// it costs the server about this much memory however long it is.
constexpr qint64 kStreamHighWater = 1024 * 1024;
// Used both for building the filler chunk and, in respond, for rounding a Lines stream up to whole
// lines.
constexpr qsizetype kFillerLine = 128; // 126 letters and CR LF

// 64 KiB of filler, shared by every session; a whole number of lines.
const QByteArray& fillerChunk(NntpRule::Fill fill)
{
    // Built once on first use: 65536 / 128 = 512 lines, exactly 65536 bytes, so every whole chunk
    // ends on a line end.
    static const QByteArray lines = [] {
        QByteArray line(kFillerLine - 2, 'x');
        line += "\r\n";
        return line.repeated(65536 / kFillerLine);
    }();
    static const QByteArray letters(65536, 'x');
    return fill == NntpRule::Fill::Lines ? lines : letters;
}

// The session's built-in replies, made by the wire-format helper from a code and a text.
QByteArray line(int code, const char* text)
{
    return NntpWireFormat::statusLine(code, QByteArray(text));
}

} // namespace

// A set refusal means the connection was over the limit: greet() writes it and closes without
// reading any command. The number is the one rules match with onConnection.
NntpServerSession::NntpServerSession(std::shared_ptr<NntpServerState> state, qintptr descriptor, int number,
                                     std::optional<QByteArray> refusal, std::optional<QSslConfiguration> tls)
    : state_(std::move(state)), descriptor_(descriptor), number_(number), refusal_(std::move(refusal)),
      tls_(std::move(tls))
{}

// Gives back the account slot an accepted login holds, and has the state uncount the connection; a
// refused connection was never counted as active, hence the flag.
NntpServerSession::~NntpServerSession()
{
    if (loggedInUser_) state_->releaseLogin(*loggedInUser_);
    state_->connectionClosed(!refusal_.has_value());
}

void NntpServerSession::start()
{
    // With TLS the greeting is sent only from the encrypted handler, after the handshake; a
    // session that ends before it leaves encrypted_ false, which end() reports as a TLS failure.
    if (tls_) {
        auto* socket = new QSslSocket(this);
        socket_ = socket;
        socket->setSslConfiguration(*tls_);
        connect(socket, &QSslSocket::encrypted, this, [this] {
            encrypted_ = true;
            greet();
        });
        // Handshake errors end up as a close; sslErrors needs no answer on
        // the server side, which does not verify clients.
        if (!socket->setSocketDescriptor(descriptor_)) {
            end();
            return;
        }
    } else {
        socket_ = new QTcpSocket(this);
        if (!socket_->setSocketDescriptor(descriptor_)) {
            end();
            return;
        }
    }
    // Turns off write coalescing so that split pieces and dripped bytes leave as they are written.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket_, &QTcpSocket::readyRead, this, &NntpServerSession::onReadyRead);
    // When written bytes drain, a stream is topped up, or, with no reply under way, commands held
    // back by the high-water check are taken up again.
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (streaming_)
            pumpStream();
        else if (!busy_)
            processInput();
    });
    connect(socket_, &QTcpSocket::disconnected, this, &NntpServerSession::end);
    // Only an error that leaves the socket unconnected ends the session.
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (socket_->state() != QAbstractSocket::ConnectedState) end();
    });
    if (tls_)
        static_cast<QSslSocket*>(socket_)->startServerEncryption();
    else
        greet();
}

void NntpServerSession::greet()
{
    // A refused connection gets its refusal line and is closed; no rule applies to it and no
    // command is read.
    if (refusal_) {
        socket_->write(*refusal_);
        closeConnection();
        return;
    }
    // The greeting goes through respond like any reply, so kGreeting rules can delay, cut, hold or
    // replace it.
    respond(NntpRule::kGreeting, QByteArray(), state_->greeting());
}

void NntpServerSession::onReadyRead()
{
    // While a reply is being written, input is only buffered; finishReply resumes processing.
    input_.append(socket_->readAll());
    if (!busy_) processInput();
}

void NntpServerSession::processInput()
{
    // Guards against re-entry: finishReply calls processInput, and when that happens inside this
    // loop the outer loop simply carries on.
    if (processing_) return;
    processing_ = true;
    while (!busy_ && !closing_) {
        // After a 340 reply to POST the input is article data, not commands, until the terminating
        // dot line.
        if (mode_ == Mode::Article) {
            // The article ends with a line "."; it may be the very first line.
            qsizetype end = -1;
            if (input_.startsWith(".\r\n")) {
                end = 3;
            } else {
                // Starting 4 bytes before the previous end of input finds a terminator split over
                // two reads without rescanning the whole article; with 1000 bytes buffered, the
                // next search starts at 996.
                const qsizetype at =
                    input_.indexOf("\r\n.\r\n", std::max<qsizetype>(0, articleScanFrom_ - 4));
                if (at >= 0) end = at + 5;
            }
            if (end < 0) {
                articleScanFrom_ = input_.size();
                break;
            }
            // end includes the terminator, so the recorded article ends in ".\r\n".
            const QByteArray article = input_.left(end);
            state_->recordPost(number_, article);
            input_.remove(0, end);
            articleScanFrom_ = 0;
            mode_ = Mode::Command;
            // A kPostedArticle rule sees the header lines without the blank line; an article with
            // no blank line is passed whole.
            const qsizetype headersEnd = article.indexOf("\r\n\r\n");
            respond(NntpRule::kPostedArticle, headersEnd < 0 ? article : article.left(headersEnd),
                    line(240, "Article received OK"));
            continue;
        }
        // Stops taking commands while more than 8 MiB are unsent, until the bytesWritten handler
        // resumes; a silent session writes nothing, so it skips the check.
        if (!silent_ && socket_->bytesToWrite() > kHighWaterBytes) break;
        const qsizetype newline = input_.indexOf('\n');
        if (newline < 0) break;
        QByteArray command = input_.left(newline);
        input_.remove(0, newline + 1);
        if (command.endsWith('\r')) command.chop(1);
        state_->recordCommand(number_, command);
        // After GoSilent, commands are still recorded but never answered.
        if (!silent_) handleCommand(command);
    }
    processing_ = false;
}

void NntpServerSession::handleCommand(const QByteArray& commandLine)
{
    const qsizetype space = commandLine.indexOf(' ');
    // The verb matches in any case; rest keeps its spacing for AUTHINFO, while the other commands
    // use the trimmed argument.
    const QByteArray verb = (space < 0 ? commandLine : commandLine.left(space)).toUpper();
    const QByteArray rest = space < 0 ? QByteArray() : commandLine.mid(space + 1);
    const QByteArray argument = rest.trimmed();
    const bool mustLogIn = state_->requireAuth() && !authenticated_;
    const QByteArray authRequired = line(480, "Authentication required");

    if (verb == "AUTHINFO") {
        // The credentials are kept exactly as sent, blanks included.
        const qsizetype second = rest.indexOf(' ');
        const QByteArray sub = (second < 0 ? rest : rest.left(second)).toUpper();
        const QByteArray value = second < 0 ? QByteArray() : rest.mid(second + 1);
        const QByteArray key = "AUTHINFO " + sub;
        if (sub == "USER") {
            if (authenticated_) {
                respond(key, value, line(502, "Command unavailable"));
                return;
            }
            // A second USER replaces the pending name; only PASS uses it up.
            pendingUser_ = value;
            respond(key, value, line(381, "Password required"));
        } else if (sub == "PASS") {
            if (authenticated_) {
                respond(key, value, line(502, "Command unavailable"));
                return;
            }
            if (!pendingUser_) {
                respond(key, value, line(482, "Authentication commands issued out of sequence"));
                return;
            }
            bool accepted = false;
            const QByteArray user = *pendingUser_;
            // login counts an accepted user against the account's limit before any rule may
            // replace the reply.
            const QByteArray reply = state_->login(user, value, &accepted);
            const QByteArray sent = respond(key, value, reply);
            // The reply actually sent decides: if a rule replaced the 281, the slot login took is
            // given back and the session stays unauthenticated; a rule's 281 without an accepted
            // login authenticates without holding a slot.
            if (accepted && !sent.startsWith("281"))
                state_->releaseLogin(user);
            else if (accepted)
                loggedInUser_ = user;
            authenticated_ = sent.startsWith("281");
            // Any PASS, accepted or not, ends the USER/PASS pair, so a retry needs a new USER.
            pendingUser_.reset();
        } else {
            respond(key, value, line(501, "Syntax error"));
        }
        return;
    }
    if (verb == "BODY") {
        // Looked up before the login check, so bodyRequests counts the request even when it is
        // answered 480.
        const auto body = state_->bodyReply(argument);
        if (mustLogIn)
            respond(verb, argument, authRequired);
        else if (argument.isEmpty())
            respond(verb, argument, line(420, "No current article selected"));
        else if (body)
            respond(verb, argument, *body);
        else
            respond(verb, argument, line(430, "No such article"));
        return;
    }
    if (verb == "POST") {
        bool delivered = false;
        QByteArray sent;
        if (mustLogIn)
            sent = respond(verb, argument, authRequired, &delivered);
        else if (!state_->postingAllowed())
            sent = respond(verb, argument, line(440, "Posting not permitted"), &delivered);
        else
            sent = respond(verb, argument, line(340, "Send article to be posted"), &delivered);
        // Article mode starts only when the whole 340 went out and the connection carries on; a
        // rule that cut it or ends or silences the connection leaves the session reading commands.
        if (delivered && sent.startsWith("340")) mode_ = Mode::Article;
        return;
    }
    if (verb == "LIST") {
        if (mustLogIn)
            respond(verb, argument, authRequired);
        else if (argument.isEmpty() || argument.toUpper() == "ACTIVE")
            respond(verb, argument, state_->listReply());
        else
            respond(verb, argument, line(501, "Syntax error"));
        return;
    }
    if (verb == "GROUP") {
        // As with BODY, the lookup happens whether or not the client has logged in.
        const auto reply = state_->groupReply(argument);
        if (mustLogIn)
            respond(verb, argument, authRequired);
        else if (argument.isEmpty())
            respond(verb, argument, line(501, "Syntax error"));
        else
            respond(verb, argument, reply ? *reply : line(411, "No such newsgroup"));
        return;
    }
    if (verb == "QUIT") {
        // Set before respond, so finishReply closes the connection after the reply even when a
        // rule replaces the 205.
        closeAfterReply_ = true;
        respond(verb, argument, line(205, "Connection closing"));
        return;
    }
    respond(verb, argument, line(500, "Unknown command"));
}

QByteArray NntpServerSession::respond(const QByteArray& command, const QByteArray& argument,
                                      const QByteArray& defaultReply, bool* delivered)
{
    // Uses up one match of the first rule for this command, argument and connection number.
    const std::optional<NntpRule> rule = state_->takeRule(command, argument, number_);
    const QByteArray reply = rule && rule->replyBytes ? *rule->replyBytes : defaultReply;
    QByteArray bytes = reply;
    // Both limits cut the reply; limitShare is a share of the full reply, so 0.5 of a 1000-byte
    // reply writes 500 bytes.
    if (rule && rule->limitBytes >= 0 && rule->limitBytes < bytes.size()) bytes.truncate(rule->limitBytes);
    if (rule && rule->limitShare >= 0) bytes.truncate(qsizetype(double(reply.size()) * rule->limitShare));
    then_ = rule ? rule->then : NntpRule::Then::Continue;
    // Delivered means every byte goes out and nothing closes, resets or silences the connection
    // afterwards.
    if (delivered) *delivered = bytes.size() == reply.size() && then_ == NntpRule::Then::Continue;

    pieces_.clear();
    // Offsets are sorted, and duplicates, zero and those at or past the end of the cut reply are
    // skipped: splits {200, 10} on 150 bytes give pieces 0..10 and 10..150.
    if (rule && !rule->splits.isEmpty()) {
        QList<qsizetype> offsets = rule->splits;
        std::sort(offsets.begin(), offsets.end());
        qsizetype from = 0;
        for (const qsizetype at : offsets) {
            if (at <= from || at >= bytes.size()) continue;
            pieces_.append(bytes.mid(from, at - from));
            from = at;
        }
        pieces_.append(bytes.mid(from));
    } else if (rule && rule->dripMs > 0) {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            pieces_.append(bytes.mid(i, 1));
    } else if (!bytes.isEmpty()) {
        // The common case: the shared buffer itself, never copied here.
        pieces_.append(bytes);
    }
    // The pause between pieces: dripMs when dripping, else splitGapMs; with a single piece it is
    // not used.
    gapMs_ = rule ? (rule->dripMs > 0 ? rule->dripMs : rule->splitGapMs) : 0;
    streamLeft_ = 0;
    streamTail_.clear();
    if (rule && rule->streamBytes > 0) {
        streamFill_ = rule->streamFill;
        // Lines filler is rounded up to a multiple of 128: 300 bytes become 384.
        streamLeft_ = streamFill_ == NntpRule::Fill::Lines
                          ? (rule->streamBytes + kFillerLine - 1) / kFillerLine * kFillerLine
                          : rule->streamBytes;
        streamTail_ = rule->streamTail;
    }
    gate_ = rule ? rule->gate : nullptr;
    // busy_ holds off further commands until finishReply clears it.
    busy_ = true;
    // The jitter is 0..jitterMs inclusive, since bounded excludes its upper bound.
    const int delayMs =
        rule ? rule->delayMs + (rule->jitterMs > 0 ? int(QRandomGenerator::global()->bounded(rule->jitterMs + 1)) : 0)
             : 0;
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, &NntpServerSession::writeWhenOpen);
    else
        writeWhenOpen();
    // Returns the reply before any cut, so callers judge what the rule answered, such as 281 or
    // 340, not how much of it was written.
    return reply;
}

void NntpServerSession::writeWhenOpen()
{
    if (closing_) return;
    if (gate_ && !gate_->isOpen()) {
        // The gate is set from another thread and sends no signal; a short
        // look now and then keeps the session free of locks.
        QTimer::singleShot(5, this, &NntpServerSession::writeWhenOpen);
        return;
    }
    // Released once open, so the next reply is not held by this gate unless its own rule sets one.
    gate_.reset();
    writeNextPiece();
}

void NntpServerSession::writeNextPiece()
{
    if (closing_) return;
    if (!pieces_.isEmpty()) {
        socket_->write(pieces_.takeFirst());
        if (!pieces_.isEmpty()) {
            // Push this piece out now, so that the next one, written after
            // the gap, reaches the client as a read of its own.
            socket_->flush();
            QTimer::singleShot(gapMs_, this, &NntpServerSession::writeNextPiece);
            return;
        }
    }
    // A stream runs after the last piece; a tail with no filler also goes through pumpStream.
    if (streamLeft_ > 0 || !streamTail_.isEmpty()) {
        streaming_ = true;
        pumpStream();
        return;
    }
    finishReply();
}

void NntpServerSession::pumpStream()
{
    if (closing_) return;
    // Keeps up to 1 MiB unsent; the last chunk is cut to what remains, so with 384 bytes left only
    // chunk.left(384) is written.
    while (streamLeft_ > 0 && socket_->bytesToWrite() < kStreamHighWater) {
        const QByteArray& chunk = fillerChunk(streamFill_);
        const qsizetype n = qsizetype(std::min<qint64>(streamLeft_, chunk.size()));
        socket_->write(n == chunk.size() ? chunk : chunk.left(n));
        streamLeft_ -= n;
    }
    if (streamLeft_ > 0) return; // bytesWritten tops it up
    // The tail is written once, after all the filler; exchange empties it, so a later bytesWritten
    // cannot write it again.
    if (!streamTail_.isEmpty()) socket_->write(std::exchange(streamTail_, QByteArray()));
    streaming_ = false;
    finishReply();
}

void NntpServerSession::finishReply()
{
    // A reset takes precedence over Drop and over QUIT's close.
    if (then_ == NntpRule::Then::Reset) {
        resetConnection();
        return;
    }
    if (then_ == NntpRule::Then::Drop || closeAfterReply_) {
        closeConnection();
        return;
    }
    // GoSilent keeps the connection open; later commands are recorded but not answered.
    if (then_ == NntpRule::Then::GoSilent) silent_ = true;
    busy_ = false;
    // Called from within processInput() the loop goes on by itself; after a
    // timer it has to be restarted.
    processInput();
}

void NntpServerSession::closeConnection()
{
    // closing_ stops pending timers from writing more, and busy_ keeps processInput from taking
    // commands.
    closing_ = true;
    busy_ = true;
    // Writes what is pending, then closes.
    socket_->disconnectFromHost();
    // For a socket already unconnected end is called here; otherwise the disconnected signal calls
    // it.
    if (socket_->state() == QAbstractSocket::UnconnectedState) end();
}

void NntpServerSession::resetConnection()
{
    closing_ = true;
    busy_ = true;
    socket_->flush();
    // A moment for the bytes written to reach the client, then a close that
    // discards the connection with a reset instead of ending it in order.
    QTimer::singleShot(50, this, [this] {
        const qintptr fd = socket_->socketDescriptor();
        if (fd >= 0) {
            // Lingering on with a zero timeout makes the close discard unsent data and send a
            // reset.
            const struct linger abortive = {1, 0};
            ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        socket_->abort();
        end();
    });
}

void NntpServerSession::end()
{
    // Reached from the disconnected and error signals, a close and a reset; only the first call
    // counts.
    if (ended_) return;
    ended_ = true;
    closing_ = true;
    // A TLS session that ends before encryption was established counts as a handshake failure.
    if (tls_ && !encrypted_) state_->tlsHandshakeFailed();
    thread()->quit();
}
