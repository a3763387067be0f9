/*
 * Runs a one-shot test of a news server on a thread of its own. openConnection opens a session to
 * the entry's upload or download endpoint, the inherited conversation answers the greeting and
 * login, and nextStep then sends a single probe: POST in upload mode, GROUP alt.binaries.test
 * otherwise. onReadyRead splits arriving bytes into status lines, and processCode passes each to
 * processServerRespondeCode, whose verdict goes through finish; silence past the time-out, a
 * stream error, a close or a request from outside also end the test. Messages and the result reach
 * the ServerTestReceiver on the main thread, and self_ keeps the object alive until threadEnded
 * lets go of it there.
 */
#include "nntp/TCPSocketForTesting.h"

#include "core/Logger.h"
#include "nntp/NntpSession.h"
#include "nntp/ServerTestReceiver.h"
#include "platform/Dispatch.h"

#include <QSslSocket>

namespace {

// Bytes taken from the socket per pass of onReadyRead's loop; the loop repeats while more are
// available, so a longer reply takes several passes.
constexpr qint64 kReadChunk = 16384;

} // namespace

TCPSocketForTesting::TCPSocketForTesting(Passkey)
    : NntpConversation(QStringLiteral("TCPSocketForTesting"), QStringLiteral("Sending auth to newsserver"))
{
}

TCPSocketForTesting::~TCPSocketForTesting()
{
    stopThread();
}

void TCPSocketForTesting::setServerTestWC(ServerTestReceiver* receiver)
{
    receiver_ = receiver;
}

void TCPSocketForTesting::start()
{
    // A second call does nothing while self_ is held or the thread has already started.
    if (self_ || threadStarted()) return;
    // Alias and ID are copied once, for the log lines; when the entry is already gone they keep
    // their former values.
    if (const NNTPServerObjectPtr server = nntpServer_.lock()) {
        alias_ = server->alias();
        connectionID_ = server->connectionID();
    }
    // The test holds a reference to itself, so it lives on after the caller drops its pointer;
    // threadEnded gives this reference up.
    self_ = shared_from_this();
    startThread();
}

void TCPSocketForTesting::disconnect()
{
    BLOG(2, "Socket %ld has a disconnect request received", connectionID_);
    // forcedFinish_ keeps restartThread from marking or announcing a restart, so a disconnect only
    // ends the test.
    forcedFinish_ = true;
    finishFromOutside(false);
}

void TCPSocketForTesting::reset()
{
    BLOG(2, "Socket %ld has a reset request received", connectionID_);
    // Unlike disconnect, this marks a restart; a later restartThread still only ends the test.
    finishFromOutside(true);
}

void TCPSocketForTesting::finishFromOutside(bool restart)
{
    shouldFinish_ = true;
    if (restart) shouldRestart_ = true;
    // At once, not at the next timer tick: a closed window must not leave a
    // connection behind that waits for a server which may never answer.
    onOwnThread([this] { shouldFinishMethod(); });
}

// ---------------------------------------------------------------------------
// Thread, connection, ending

void TCPSocketForTesting::threadEnded()
{
    // The result is read here, on the connection's thread, and copied into the posted call, so the
    // main thread never reads testResult_.
    const bool passed = testResult_;
    const QPointer<ServerTestReceiver> receiver = receiver_;
    // Posted ahead of the release below, so the receiver hears success or failure before
    // removeSocket.
    Dispatch::onMain([receiver, passed] {
        if (!receiver) return;
        if (passed)
            receiver->testResultSuccessful();
        else
            receiver->testResultFailed();
    });
    // The last reference may be this one: it goes on the main thread, once
    // the receiver has heard the end.
    TCPSocketForTestingPtr self = std::move(self_);
    Dispatch::onMain([receiver, self]() mutable {
        if (receiver) receiver->removeSocket();
        self.reset();
    });
}

void TCPSocketForTesting::openConnection()
{
    socketMessage(QStringLiteral("Connecting"));
    // dataMode_ 1 reads status lines; 2, set after 220 or 222, reads a multi-line block up to its
    // closing dot line.
    dataMode_ = 1;
    const NNTPServerObjectPtr server = nntpServer_.lock();
    // Without the entry there is no endpoint to connect to, so the test ends at once.
    if (!server) {
        Logger::shared()->writeToConsole(QStringLiteral("Stream could not be initialised\n"));
        terminateThread();
        return;
    }
    // isUploadMode_ picks the endpoint: the one for posting or the one for downloading.
    openSession(server->endpoint(isUploadMode_), server->serverID());
}

void TCPSocketForTesting::terminateThread()
{
    // From here on isDone_ stops onReadyRead, talkToServer and isConnected from using the socket.
    isDone_ = true;
    shouldFinish_ = true;
    closeConnections();
}

void TCPSocketForTesting::restartThread(const QString& reason)
{
    // After a disconnect nothing is cleared, marked or announced; in every case the finish below
    // runs.
    if (!forcedFinish_) {
        clearReceived();
        socketMessage(QStringLiteral("Restarting connection"));
        BLOG(2, "Socket %ld is restarting thread - %@", connectionID_, reason);
        shouldFinish_ = true;
        shouldRestart_ = true;
    }
    // Nothing starts a test again: this ends it.
    shouldFinishMethod();
}

QSslCertificate TCPSocketForTesting::untrustedCertificate() const
{
    return session_.untrustedCertificate();
}

QString TCPSocketForTesting::certificateProblem() const
{
    return session_.certificateProblem();
}

bool TCPSocketForTesting::isConnected() const
{
    return session_.socket() && !isDone_ && session_.socket()->state() == QAbstractSocket::ConnectedState;
}

void TCPSocketForTesting::nextStep()
{
    // The probe goes out once; after it only its answer moves the test on.
    if (probeSent_) return;
    if (isUploadMode_)
        testPost();
    else
        testDownload();
}

// ---------------------------------------------------------------------------
// Socket events

void TCPSocketForTesting::onReadyRead()
{
    // isDone_ is checked on each pass, because a reply handled in the previous pass may have ended
    // the test.
    while (!isDone_ && session_.socket() && session_.socket()->bytesAvailable() > 0) {
        QList<QByteArray> lines;
        bool blockDone = false;
        {
            // bufferLock_ guards dataBuffer_ and the scan position; it is released before any
            // reply is handled, because handling may end or restart the thread.
            QMutexLocker locker(&bufferLock_);
            dataBuffer_ += session_.socket()->read(kReadChunk);
            if (dataMode_ == 2) {
                // Only the end of the block matters; the body is dropped. Example: reads of
                // "a\r\n" and then ".\r\n" leave "a\r\n.\r\n", which ends with CRLF dot CRLF, so
                // the block is complete.
                if (dataBuffer_ == ".\r\n" || dataBuffer_.endsWith("\r\n.\r\n")) {
                    dataBuffer_.clear();
                    scanFrom_ = 0;
                    dataMode_ = 1;
                    blockDone = true;
                }
            } else {
                bool tooLong = false;
                QByteArray line;
                // Takes each complete line in turn until a null array comes back.
                while (!(line = takeStatusLine(tooLong)).isNull())
                    lines.append(line);
                if (tooLong) {
                    // The lock is released before restartThread, which ends the thread.
                    locker.unlock();
                    restartThread(QStringLiteral("status line too long"));
                    return;
                }
            }
        }
        if (blockDone) {
            // A complete block ends the test; finish already recorded the pass for the 220 or 222
            // that announced it.
            shouldFinishMethod();
            continue;
        }
        // Every line that arrived is answered in order: a reply and the next
        // one may come in the same read.
        for (const QByteArray& line : lines) {
            processCode(line);
            // Stops once the test has ended or a reply has switched to block mode.
            if (isDone_ || dataMode_ == 2) break;
        }
    }
}

void TCPSocketForTesting::onEndEncountered()
{
    if (isDone_) return;
    // A reply that came just before the close is answered first: it may
    // decide the test.
    onReadyRead();
    if (isDone_) return;
    BLOG(2, "Socket %ld - NSStreamEventEndEncountered", connectionID_);
    socketMessage(QStringLiteral("Socket disconnected"));
    shouldFinish_ = true;
    shouldFinishMethod();
}

void TCPSocketForTesting::streamFailed(const QString& text)
{
    BLOG(3, "Socket %ld (%ld sec) - StreamError %@", connectionID_, long(timeoutCounter_), text);
    socketMessage(sformat(u"StreamError %@", text));
    // Only a weak pointer goes to the main thread, so a call that runs after the entry is gone
    // does nothing.
    const std::weak_ptr<NNTPServerObject> entry = nntpServer_;
    Dispatch::onMain([entry] {
        if (const NNTPServerObjectPtr server = entry.lock()) server->setIsInUse(false);
    });
    shouldFinish_ = true;
    shouldFinishMethod();
}

void TCPSocketForTesting::oneSecondTimerSelector()
{
    if (!countSilence()) return;
    // processCode resets timeoutCounter_ on every reply, so n counts the seconds of silence.
    const qint64 n = timeoutCounter_;
    if (status_ == Connecting) {
        socketMessage(sformat(u"Waiting for connection (%ld sec)", long(n)));
        // Example: with timeout_ at 30, the thirtieth silent second while still connecting ends
        // the test.
        if (n >= timeout_) restartThread(QStringLiteral("waiting for connection"));
        return;
    }
    // Any command still without its answer (a login step, the probe) ends
    // the test after the time-out; a server that never answers the probe
    // would otherwise keep the test, and its connection, forever.
    if (!awaitingReply_) return;
    socketMessage(sformat(u"Waiting for server response (%ld sec)", long(n)));
    if (n >= timeout_) restartThread(sformat(u"no response from server (%ld sec)", long(n)));
}

// ---------------------------------------------------------------------------
// Protocol

void TCPSocketForTesting::talkToServer(const QByteArray& command)
{
    if (!session_.socket() || isDone_) return;
    // Set before the write, so the one-second timer counts the silence after this command toward
    // the time-out.
    awaitingReply_ = true;
    session_.socket()->write(command + "\r\n");
}

void TCPSocketForTesting::processCode(const QByteArray& line)
{
    // Any line counts as the answer, so the pending command is cleared and the silence count
    // starts over.
    awaitingReply_ = false;
    timeoutCounter_ = 0;
    const NNTPReply reply = getResponseCode(line);
    processServerRespondeCode(reply.code, reply.text);
}

void TCPSocketForTesting::finish(bool pass)
{
    // A pass is the answer to the probe; anything before it decides nothing.
    testResult_ = pass && probeSent_;
    shouldFinish_ = true;
    shouldFinishMethod();
}

void TCPSocketForTesting::processServerRespondeCode(int code, const QString& text)
{
    // Cleared first, so each reply decides the result afresh; a greeting or login reply leaves it
    // false.
    testResult_ = false;
    BLOG(2, "Socket %ld - %@ (%ld) :: %@.", connectionID_, text, long(code), alias_);
    // Greeting and login replies are handled by the shared conversation code; only replies after
    // them reach the switch.
    if (answerGreetingOrLogin({code, text})) return;
    const auto error = [&] { socketMessage(errorText({code, text})); };
    switch (code) {
    // 211 answers GROUP and 340 answers POST; a pass in this switch counts only when it comes
    // after the probe, as finish enforces.
    case 211:
        setStatus(Ready);
        finish(true);
        return;
    case 220:
        setStatus(Ready);
        // dataMode_ 2 makes onReadyRead treat the bytes that follow as this reply's block, not as
        // status lines.
        dataMode_ = 2;
        finish(true);
        return;
    case 222:
        setStatus(ReceivingBody);
        dataMode_ = 2;
        finish(true);
        return;
    case 240:
        setStatus(Ready);
        BLOG(2, "Socket %ld - Article posted successful.", connectionID_);
        finish(true);
        return;
    case 340:
        setStatus(Ready);
        BLOG(2, "Socket %ld - Server is in post mode and waiting for data.", connectionID_);
        // No article is sent: the connection closes here.
        finish(true);
        return;
    case 400:
        setStatus(Ready);
        socketMessage(withServersWords(QStringLiteral("Error: [400] Idle timeout"), text));
        BLOG(2, "Socket %ld - Idle timeout.", connectionID_);
        finish(false);
        return;
    case 411:
        setStatus(Ready);
        error();
        BLOG(4, "Socket %ld - %@ (%ld) :: %@.", connectionID_, text, long(code), alias_);
        // The server did answer the probe, so a missing group still counts as a pass.
        finish(true);
        return;
    case 412:
        socketMessage(QStringLiteral("Error: Not in newsgroup"));
        finish(true);
        return;
    case 423:
    case 430:
        // As with 411, the reply shows the server answers, so the test passes.
        setStatus(Ready);
        socketMessage(articleNotFoundText());
        finish(true);
        return;
    case 440:
    // Posting is refused, which fails the test.
    case 441:
        setStatus(Ready);
        error();
        BLOG(4, "Socket %ld - %@ (%ld) :: %@.", connectionID_, text, long(code), alias_);
        finish(false);
        return;
    case 480:
        // One login when the server asks for it; a second request after a
        // login it accepted would only loop.
        if (session_.endpoint().requiresLogin && !loggedInAgain_) {
            loggedInAgain_ = true;
            // probeSent_ is cleared so the probe can go out again after the second login.
            probeSent_ = false;
            login();
            return;
        }
        setStatus(Ready);
        BLOG(2, "Socket %ld - %@ (%ld)", connectionID_, text, long(code));
        socketMessage(withServersWords(sformat(u"Error: [%ld] Authentication required", long(code)), text));
        finish(false);
        return;
    case 481:
    case 502:
        setStatus(Ready);
        error();
        BLOG(2, "Socket %ld - %@ (%ld)", connectionID_, text, long(code));
        finish(false);
        return;
    case 501:
        setStatus(Ready);
        socketMessage(withServersWords(sformat(u"Error: [%ld] Incorrect Username/Password", long(code)), text));
        BLOG(2, "Socket %ld - %@ (%ld)", connectionID_, text, long(code));
        finish(false);
        return;
    // Any other code fails the test and shows the server's text.
    default:
        setStatus(Ready);
        error();
        BLOG(2, "Socket %ld - Unknown response received. %@ (%ld)", connectionID_, text, long(code));
        finish(false);
        return;
    }
}

void TCPSocketForTesting::loggedIn()
{
    BLOG(2, "Socket %ld - Authentication OK. Is logged in.", connectionID_);
    shouldFinishMethod();
}

void TCPSocketForTesting::testDownload()
{
    setStatus(Ready);
    // Set before the write, so any answer from here on can decide the test.
    probeSent_ = true;
    talkToServer(QByteArrayLiteral("GROUP alt.binaries.test"));
}

void TCPSocketForTesting::testPost()
{
    setStatus(Ready);
    probeSent_ = true;
    talkToServer(QByteArrayLiteral("POST"));
}

void TCPSocketForTesting::clearAuthFailed()
{
    const NNTPServerObjectPtr server = nntpServer_.lock();
    if (!server) return;
    // The entry under test is a server of the list itself, or a copy that
    // names the one it was made from.
    const NNTPServerObjectPtr main = server->mainNNTPServerObject();
    (main ? main : server)->setAuthFailed(false);
}

void TCPSocketForTesting::socketMessage(const QString& text)
{
    // Copied into a QPointer, so a receiver destroyed before the posted call runs is skipped.
    const QPointer<ServerTestReceiver> receiver = receiver_;
    Dispatch::onMain([receiver, text] {
        if (receiver) receiver->socketMessage(text);
    });
}
