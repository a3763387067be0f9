/*
 * Carries the part of a news-server conversation its subclasses share: a thread of its own with
 * its own event loop, the socket session, counting of the server's silence, status-line parsing,
 * and the greeting and login. The constructor makes the thread and a context object that is moved
 * into it. startThread() runs main(), which sets up the one-second timer, lets the subclass open
 * its connection, and runs the loop until closeConnections() quits it; it then frees the socket
 * and calls threadEnded(). Other threads reach the thread through onOwnThread() or stopThread():
 * both post to context_ and are skipped once isDone_ is set.
 */
#include "nntp/NntpConversation.h"

#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"

#include <QEventLoop>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

NntpConversation::NntpConversation(const QString& threadName, const QString& sendingLoginText)
    : sendingLoginText_(sendingLoginText)
{
    // context_ has no parent, so it can be moved; it is the object Dispatch::onThreadOf() posts
    // to, so queued calls run on thread_.
    context_ = new QObject;
    // The thread runs main() in place of QThread's own event loop; main() makes its own loop.
    thread_ = QThread::create([this] { main(); });
    thread_->setObjectName(threadName);
    context_->moveToThread(thread_);
}

NntpConversation::~NntpConversation()
{
    // The subclass has ended the thread (stopThread()): it may not outlive
    // the members it calls into.
    Q_ASSERT(!thread_->isRunning());
    delete thread_;
    delete context_;
}

void NntpConversation::startThread()
{
    thread_->start();
}

bool NntpConversation::threadStarted() const
{
    // A thread that has ended also counts as started.
    return thread_->isRunning() || thread_->isFinished();
}

void NntpConversation::stopThread()
{
    if (!thread_->isRunning()) return;
    // Set before the call is posted, so countSilence() and shouldFinishMethod() already see the
    // end coming while the call waits in the queue.
    forcedFinish_ = true;
    shouldFinish_ = true;
    // terminateThread() runs on the thread itself; when the conversation has already closed, the
    // loop is quitting anyway, and the posted call is skipped.
    Dispatch::onThreadOf(context_, [this] {
        if (!isDone_) terminateThread();
    });
    // Blocks the caller until main() returns; since the subclass's destructor calls it, the
    // members the thread uses live until then.
    thread_->wait();
}

bool NntpConversation::isFinished() const
{
    return thread_->isFinished();
}

bool NntpConversation::wait(int ms)
{
    // A negative ms makes QDeadlineTimer wait forever.
    return thread_->wait(QDeadlineTimer(ms));
}

void NntpConversation::onOwnThread(std::function<void()> call)
{
    Dispatch::onThreadOf(context_, [this, call = std::move(call)] {
        // isDone_ is checked when the call runs, not when it is posted, so a call posted before
        // closeConnections() but run after it is dropped.
        if (!isDone_) call();
    });
}

const QString& NntpConversation::articleNotFoundText()
{
    static const QString text = QStringLiteral("Error: Article does not exists");
    return text;
}

QString NntpConversation::errorText(const NNTPReply& reply)
{
    // For example, code 430 with text "No such article" gives "Error: [430] No such article".
    return sformat(u"Error: [%ld] %@", long(reply.code), reply.text);
}

QString NntpConversation::withServersWords(const QString& rowText, const QString& serverText)
{
    const QString words = serverText.trimmed();
    // For example, rowText "Login failed" with serverText " Authentication rejected " gives "Login
    // failed (Authentication rejected)"; the comparison ignores case.
    if (words.isEmpty() || rowText.contains(words, Qt::CaseInsensitive)) return rowText;
    return sformat(u"%@ (%@)", rowText, words);
}

qint64 NntpConversation::readTimeout()
{
    const qint64 t = UserDefaults::standard().integerForKey(QStringLiteral("tcpSocketTimeout"));
    // For example, an unset setting (0) or 3 gives 20, and 30 stays 30.
    return t < 5 ? 20 : t;
}

NNTPReply NntpConversation::getResponseCode(QByteArrayView line)
{
    // Any number of trailing CR and LF bytes are removed.
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    NNTPReply reply;
    // "211 12 1 12 alt.test\r\n" gives code 211 and text "12 1 12 alt.test"; "2110" gives -1
    // because the fourth byte is not a blank; "200" alone gives 200 with empty text. sliced(4)
    // skips exactly one blank.
    if (line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]) &&
        (line.size() == 3 || isBlank(line[3]))) {
        reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        if (line.size() > 3) reply.text = QString::fromLatin1(line.sliced(4));
    }
    return reply;
}

// ---------------------------------------------------------------------------
// Thread, connection, ending

void NntpConversation::main()
{
    // loop_ points at this stack loop only while main() runs, so closeConnections() after that
    // quits nothing.
    QEventLoop loop;
    loop_ = &loop;
    timeout_ = readTimeout();
    // Made on this thread so that the timer fires here.
    oneSecondTimer_ = std::make_unique<QTimer>();
    QObject::connect(oneSecondTimer_.get(), &QTimer::timeout, [this] { oneSecondTimerSelector(); });
    prepareThread();

    openConnection();
    // openConnection() may already have closed the conversation; exec() would then never be quit,
    // so it is skipped.
    if (!isDone_) loop.exec();
    // Does nothing the second time, when the loop ended through closeConnections().
    closeConnections();
    loop_ = nullptr;
    // The socket is freed only now, after the loop, on the thread that owned it.
    session_.discard();
    oneSecondTimer_.reset();
    threadEnded();
}

void NntpConversation::openSession(const NNTPEndpoint& endpoint, const QString& trustID,
                                   qint64 readBufferSize)
{
    // Ticks every 1000 ms into oneSecondTimerSelector().
    oneSecondTimer_->start(1000);
    NntpSession::Events events;
    events.readyRead = [this] { onReadyRead(); };
    events.bytesWritten = [this] { onBytesWritten(); };
    events.socketError = [this](int error) { onSocketError(error); };
    // A drop goes to onEndEncountered(), just like the server's close reported as an error.
    events.disconnected = [this] { onEndEncountered(); };
    session_.open(endpoint, trustID, std::move(events), readBufferSize);
}

void NntpConversation::closeConnections()
{
    // closed_ makes this run once; closing() runs while isDone_ is still false, before the session
    // drops.
    if (closed_) return;
    closed_ = true;
    closing();
    if (oneSecondTimer_) oneSecondTimer_->stop();
    isDone_ = true;
    session_.close();
    if (loop_) loop_->quit();
}

void NntpConversation::shouldFinishMethod()
{
    if (isDone_) return;
    // A lost connection with no end asked for turns into a restart: both flags are set, then the
    // thread ends.
    if (!shouldFinish_ && !isConnected()) {
        shouldRestart_ = true;
        shouldFinish_ = true;
    }
    if (shouldFinish_) {
        terminateThread();
        return;
    }
    nextStep();
}

void NntpConversation::setStatus(qint64 status)
{
    status_ = status;
    // Every status change resets the silence count, so a timeout is measured from the last change.
    timeoutCounter_ = 0;
}

// ---------------------------------------------------------------------------
// Socket events

void NntpConversation::onSocketError(int error)
{
    if (isDone_) return;
    // The server's close is the end of the conversation, not a failure of
    // the stream: what came before it is still read.
    if (QAbstractSocket::SocketError(error) == QAbstractSocket::RemoteHostClosedError) {
        onEndEncountered();
        return;
    }
    streamFailed(session_.streamErrorText(error));
}

bool NntpConversation::countSilence()
{
    // Post-increment: with the counter at 0 or 1 the tick returns false, and from 2 on it goes
    // through the checks. While an end is asked for, silence ends the conversation instead of
    // reporting a timeout.
    const qint64 before = timeoutCounter_++;
    if (before < 2) return false;
    if (shouldFinish_ || forcedFinish_) {
        shouldFinishMethod();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Status lines

QByteArray NntpConversation::takeStatusLine(bool& tooLong)
{
    // One byte back: a line end may have been split between two reads.
    const qsizetype end = dataBuffer_.indexOf("\r\n", std::max<qsizetype>(0, scanFrom_ - 1));
    if (end >= 0) {
        // The line keeps its CRLF, and what follows stays in the buffer; scanFrom_ goes back to 0
        // because the buffer has shifted.
        QByteArray line = dataBuffer_.left(end + 2);
        dataBuffer_.remove(0, end + 2);
        scanFrom_ = 0;
        return line;
    }
    scanFrom_ = dataBuffer_.size();
    // kMaxStatusLine is 65536, so 70000 bytes without a CRLF set tooLong; when a line is found,
    // tooLong is left untouched.
    tooLong = dataBuffer_.size() > kMaxStatusLine;
    return QByteArray();
}

void NntpConversation::clearReceived()
{
    QMutexLocker locker(&bufferLock_);
    dataBuffer_.clear();
    scanFrom_ = 0;
}

// ---------------------------------------------------------------------------
// Greeting and login

bool NntpConversation::answerGreetingOrLogin(const NNTPReply& reply)
{
    // 200 and 201 are the greeting, 281 a login accepted, and 381 a request for the password.
    switch (reply.code) {
    case 200:
    case 201:
        setStatus(Ready);
        report(QStringLiteral("Connected"));
        login();
        return true;
    case 281:
        setStatus(Ready);
        report(QStringLiteral("Auth ok (is logged in)"));
        loggedIn();
        return true;
    case 381:
        setStatus(SendingLogin);
        // The password goes out and the status stays SendingLogin for the reply.
        talkToServer(session_.authPassCommand());
        return true;
    default:
        return false;
    }
}

void NntpConversation::login()
{
    // The login flag of the endpoint in use: the upload endpoint has its
    // own.
    if (session_.endpoint().requiresLogin) {
        setStatus(SendingLogin);
        report(sendingLoginText_);
        talkToServer(session_.authUserCommand());
    } else {
        // With no login needed, the conversation goes on through shouldFinishMethod(), which can
        // still end it if an end was asked for or the connection is gone.
        setStatus(Ready);
        report(QStringLiteral("Auth ok (is possibly logged in)"));
        clearAuthFailed();
        shouldFinishMethod();
    }
}
