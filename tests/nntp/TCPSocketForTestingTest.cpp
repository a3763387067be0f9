// The server-test connection against the scripted server: what passes, what
// fails, and that nothing but the probe's answer passes.

#include "nntp/TCPSocketForTesting.h"
#include "core/Logger.h"
#include "nntp/NntpTlsConfiguration.h"
#include "platform/UserDefaults.h"

#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/ScriptedNntpServer.h"
#include "support/ServerTestRecorder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <functional>
#include <QTcpServer>

namespace {

// Each test gets its own home folder and a scripted server that is already listening; `recorder`
// collects what the connection reports and counts how often it removed itself.
class ServerTestConnection : public ::testing::Test
{
protected:
    TempHome home;
    ScriptedNntpServer server;
    // Held by pointer so that table-driven tests can swap in a fresh recorder per case; `run`
    // always reads the current one, so its results and messages start empty for each case.
    std::unique_ptr<ServerTestRecorder> recorder = std::make_unique<ServerTestRecorder>();

    // If the scripted server cannot listen, the test stops here with the server's error text
    // rather than failing later on connection messages.
    void SetUp() override { ASSERT_TRUE(server.start()) << server.errorString().toStdString(); }
    // Removes CA certificates a TLS test added, so a later test does not inherit trust it never
    // set up.
    void TearDown() override { NntpTlsConfiguration::removeAddedCaCertificates(); }

    NNTPServerObjectPtr entry(quint16 port)
    {
        NNTPServerObjectPtr e = NNTPServerObject::create();
        e->setAlias(QStringLiteral("Scripted"));
        e->setAddress(QStringLiteral("127.0.0.1"));
        e->setPort(port);
        e->setRequiresLogin(false);
        return e;
    }
    NNTPServerObjectPtr entry() { return entry(server.port()); }

    // Runs one test to its end and returns its reported result.
    QString run(const NNTPServerObjectPtr& e, bool upload = false, int ms = 10000)
    {
        TCPSocketForTestingPtr socket = TCPSocketForTesting::create();
        socket->setServerTestWC(recorder.get());
        socket->setNntpServer(e);
        socket->setIsUploadMode(upload);
        socket->start();
        // The local pointer is dropped on purpose, so the test's end is seen only through the
        // recorder's removal count and not through this scope.
        socket.reset(); // a started test keeps itself alive
        if (!waitUntil([&] { return recorder->removed() == 1; }, ms)) return QStringLiteral("(no end)");
        EXPECT_EQ(recorder->results().size(), 1) << "one result per test";
        // `value(0)` yields an empty string when no result arrived, so the check fails without an
        // out-of-range access.
        return recorder->results().value(0);
    }

    // Takes a free local port by listening briefly and then closing, so a connection to the
    // returned port is expected to be refused.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }
};

} // namespace

TEST_F(ServerTestConnection, ResultsOfTheDownloadProbe)
{
    struct Case
    {
        const char* name;
        bool groupExists;
        // An empty rule leaves the scripted server's default answers in place.
        std::optional<NntpRule> rule;
        const char* result;
        const char* message; // last message before the end, or nullptr
    };
    // The first three rows pass because the server gave an NNTP answer to the probe (even 411 or
    // 412), which shows the server works; any other reply, unreadable text or a login demand fails
    // the test. For example, 400 "bye" becomes "Error: [400] Idle timeout (bye)".
    const Case cases[] = {
        {"group exists", true, std::nullopt, "pass", nullptr},
        {"no such group", false, std::nullopt, "pass", "Error: [411] No such newsgroup"},
        {"not in a newsgroup", false, NntpRule::on("GROUP").reply(412, "x"), "pass",
         "Error: Not in newsgroup"},
        // The rows with a text of their own add the server's words after it,
        // unless that text says them already.
        {"idle timeout", false, NntpRule::on("GROUP").reply(400, "bye"), "fail", "Error: [400] Idle timeout (bye)"},
        {"idle timeout in the same words", false, NntpRule::on("GROUP").reply(400, "Idle timeout"), "fail",
         "Error: [400] Idle timeout"},
        {"unknown reply", false, NntpRule::on("GROUP").reply(599, "odd"), "fail", "Error: [599] odd"},
        {"garbage", false, NntpRule::on("GROUP").replyRaw("what?\r\n"), "fail", "Error: [-1] "},
        {"auth asked, none configured", false, NntpRule::on("GROUP").reply(480, "Login first"), "fail",
         "Error: [480] Authentication required (Login first)"},
        {"auth asked in the same words", false, NntpRule::on("GROUP").reply(480, "authentication required"),
         "fail", "Error: [480] Authentication required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case keeps the command lines of one case out of the next.
        ScriptedNntpServer s;
        ASSERT_TRUE(s.start());
        if (c.groupExists) s.addGroup("alt.binaries.test", 20, 1);
        if (c.rule) s.addRule(*c.rule);
        // A fresh recorder per case keeps `run`'s one-result check and the message indices valid.
        recorder = std::make_unique<ServerTestRecorder>();
        EXPECT_EQ(run(entry(s.port())), QString::fromLatin1(c.result));
        // With login off, the probe is the only command sent, whatever the reply.
        EXPECT_EQ(s.commandLines(), QList<QByteArray>({"GROUP alt.binaries.test"}));
        const QStringList messages = recorder->messages();
        // The first three messages are the same in every case; the message that decides the case
        // sits at index 3.
        EXPECT_EQ(messages.mid(0, 3),
                  QStringList({"Connecting", "Connected", "Auth ok (is possibly logged in)"}));
        if (c.message) {
            EXPECT_EQ(messages.value(3), QString::fromLatin1(c.message)) << messages.join('|').toStdString();
        }
    }
}

TEST_F(ServerTestConnection, LoginThenGroupIsSentAsUtf8)
{
    server.setRequireAuth(true);
    server.addAccount("jürgen", "pässwörd");
    server.addGroup("alt.binaries.test", 5, 1);
    const NNTPServerObjectPtr e = entry();
    e->setRequiresLogin(true);
    e->setUsername(QStringLiteral("jürgen"));
    e->setPassword(QStringLiteral("pässwörd"));
    // Set before the run so the final check can see that the login path leaves the flag as it was.
    e->setAuthFailed(true);

    EXPECT_EQ(run(e), QStringLiteral("pass"));
    // Both the username and the password go out as UTF-8 bytes, followed by the probe after the
    // accepted login.
    EXPECT_EQ(server.commandLines(),
              QList<QByteArray>({"AUTHINFO USER j\xc3\xbcrgen", "AUTHINFO PASS p\xc3\xa4ssw\xc3\xb6rd",
                                 "GROUP alt.binaries.test"}));
    EXPECT_TRUE(recorder->messages().contains(QStringLiteral("Sending auth to newsserver")));
    EXPECT_TRUE(recorder->messages().contains(QStringLiteral("Auth ok (is logged in)")));
    // Only the way without a login clears the flag.
    EXPECT_TRUE(e->authFailed());
}

TEST_F(ServerTestConnection, RefusedLoginsFail)
{
    struct Case
    {
        int code;
        QByteArray text;
        const char* message;
    };
    // The 501 rows show the table text being matched without regard to case: "Incorrect
    // username/password" from the server is not repeated after "Incorrect Username/Password".
    const Case cases[] = {
        {481, "Authentication failed", "Error: [481] Authentication failed"},
        {502, "Access denied", "Error: [502] Access denied"},
        {501, "syntax", "Error: [501] Incorrect Username/Password (syntax)"},
        {501, "Incorrect username/password", "Error: [501] Incorrect Username/Password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ScriptedNntpServer s;
        ASSERT_TRUE(s.start());
        s.addRule(NntpRule::on("AUTHINFO PASS").reply(c.code, c.text));
        recorder = std::make_unique<ServerTestRecorder>();
        const NNTPServerObjectPtr e = entry(s.port());
        e->setRequiresLogin(true);
        e->setUsername(QStringLiteral("u"));
        e->setPassword(QStringLiteral("wrong"));
        EXPECT_EQ(run(e), QStringLiteral("fail"));
        EXPECT_TRUE(recorder->messages().contains(QString::fromLatin1(c.message)))
            << recorder->messages().join('|').toStdString();
        // Only AUTHINFO USER and AUTHINFO PASS reach the server; the GROUP probe is never sent.
        EXPECT_EQ(s.commandLines().size(), 2) << "no probe after a refused login";
    }
}

// A server too busy to let the test in: the test fails, and its last
// response is the reply table's text for 400 with what the server said after
// it; the log keeps the table's line.
TEST_F(ServerTestConnection, ABusyServersGreetingFailsWithTheTablesTextAndTheServersWords)
{
    // The server's greeting itself is the 400 reply, so the test ends before any command.
    server.addRule(NntpRule::on(NntpRule::kGreeting).reply(400, "too busy, try again later"));
    EXPECT_EQ(run(entry()), QStringLiteral("fail"));
    EXPECT_EQ(recorder->messages(),
              QStringList({"Connecting", "Error: [400] Idle timeout (too busy, try again later)"}))
        << recorder->messages().join('|').toStdString();
    EXPECT_TRUE(server.commandLines().isEmpty());
    // The log is flushed before reading so the line written during the test is in the file.
    Logger::shared()->flush();
    const LogFileReader log(home.logFilePath());
    // Exactly one matching line: the refused greeting is logged once.
    EXPECT_EQ(log.linesContaining(QStringLiteral("- Idle timeout.")).size(), 1);
}

TEST_F(ServerTestConnection, UploadProbeSendsPostAndNoArticle)
{
    // The second argument switches to upload mode, where the probe is POST instead of GROUP.
    EXPECT_EQ(run(entry(), true), QStringLiteral("pass"));
    EXPECT_EQ(server.commandLines(), QList<QByteArray>({"POST"}));
    // The short wait gives any stray article time to arrive before the server's records are
    // checked, and the connection time to close.
    spinEventLoop(100);
    EXPECT_TRUE(server.postedArticles().isEmpty());
    EXPECT_EQ(server.activeConnections(), 0);
}

TEST_F(ServerTestConnection, UploadProbeRefusedFails)
{
    // With posting switched off, the server refuses POST, and the test fails with 440's text.
    server.setPostingAllowed(false);
    EXPECT_EQ(run(entry(), true), QStringLiteral("fail"));
    EXPECT_EQ(recorder->messages().last(), QStringLiteral("Error: [440] Posting not permitted"));
}

TEST_F(ServerTestConnection, UploadTestUsesTheUploadEndpoint)
{
    ScriptedNntpServer up;
    ASSERT_TRUE(up.start());
    up.setRequireAuth(true);
    up.addAccount("poster", "gehéim");
    // The download side points at a refused port, so a pass can only come from the upload
    // endpoint.
    const NNTPServerObjectPtr e = entry(closedPort()); // the download side would fail
    e->setUploadIsDownloadServer(false);
    e->setUpAddress(QStringLiteral("127.0.0.1"));
    e->setUpPort(up.port());
    e->setUpRequiresLogin(true);
    e->setUpUsername(QStringLiteral("poster"));
    e->setUpPassword(QStringLiteral("gehéim"));

    EXPECT_EQ(run(e, true), QStringLiteral("pass"));
    // The upload account's credentials, not the download side's, are sent as UTF-8 before POST.
    EXPECT_EQ(up.commandLines(),
              QList<QByteArray>({"AUTHINFO USER poster", "AUTHINFO PASS geh\xc3\xa9im", "POST"}));
    EXPECT_TRUE(server.commandLines().isEmpty());
}

TEST_F(ServerTestConnection, RefusedPortFails)
{
    EXPECT_EQ(run(entry(closedPort())), QStringLiteral("fail"));
    EXPECT_EQ(recorder->messages(),
              QStringList({"Connecting", "StreamError (61): Possibly a wrong port number configured."}));
}

// A test that ends before the probe is answered proves nothing about the
// server and must not pass, also after a login the server accepted.
TEST_F(ServerTestConnection, EndBeforeTheProbesAnswerFails)
{
    server.setRequireAuth(true);
    server.addAccount("u", "p");
    // The server closes the connection on GROUP, after having accepted the login.
    server.addRule(NntpRule::on("GROUP").drop());
    const NNTPServerObjectPtr e = entry();
    e->setRequiresLogin(true);
    e->setUsername(QStringLiteral("u"));
    e->setPassword(QStringLiteral("p"));

    EXPECT_EQ(run(e), QStringLiteral("fail"));
    EXPECT_TRUE(recorder->messages().contains(QStringLiteral("Auth ok (is logged in)")));
    // The last report is the disconnect itself, and the accepted login before it does not turn the
    // result into a pass.
    EXPECT_EQ(recorder->messages().last(), QStringLiteral("Socket disconnected"));
}

TEST_F(ServerTestConnection, UnansweredProbeTimesOut)
{
    // Five seconds of time-out, so the run's 15-second wait leaves room for it.
    UserDefaults::standard().setInteger(5, QStringLiteral("tcpSocketTimeout"));
    server.addRule(NntpRule::on("GROUP").goSilent());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run(entry(), false, 15000), QStringLiteral("fail"));
    // At least 4000 ms: the test waits roughly the time-out before giving up, with a margin below
    // the full five seconds for timer jitter.
    EXPECT_GE(clock.elapsed(), 4000);
    const QStringList messages = recorder->messages();
    EXPECT_TRUE(messages.contains(QStringLiteral("Waiting for server response (3 sec)")))
        << messages.join('|').toStdString();
    EXPECT_EQ(messages.last(), QStringLiteral("Restarting connection"));
    // The restart must also close the connection to the silent server.
    EXPECT_TRUE(waitUntil([&] { return server.activeConnections() == 0; }));
}

TEST_F(ServerTestConnection, UnansweredLoginTimesOut)
{
    UserDefaults::standard().setInteger(5, QStringLiteral("tcpSocketTimeout"));
    server.addRule(NntpRule::on("AUTHINFO USER").goSilent());
    const NNTPServerObjectPtr e = entry();
    e->setRequiresLogin(true);
    e->setUsername(QStringLiteral("u"));
    // No password is set; the server falls silent on the first login command, so the time-out and
    // not a refusal ends the test.
    EXPECT_EQ(run(e, false, 15000), QStringLiteral("fail"));
    EXPECT_EQ(recorder->messages().last(), QStringLiteral("Restarting connection"));
}

TEST_F(ServerTestConnection, DisconnectEndsAWaitingTestAtOnce)
{
    server.addRule(NntpRule::on("GROUP").goSilent());
    // Kept as a local pointer here, unlike in `run`, so that `disconnect` can be called while the
    // probe waits.
    TCPSocketForTestingPtr socket = TCPSocketForTesting::create();
    socket->setServerTestWC(recorder.get());
    const NNTPServerObjectPtr e = entry();
    socket->setNntpServer(e);
    socket->start();
    // Waiting for the GROUP line makes sure the disconnect hits a test that is waiting for the
    // probe's answer.
    ASSERT_TRUE(waitUntil([&] { return server.commandLines().size() == 1; }));
    QElapsedTimer clock;
    clock.start();
    socket->disconnect();
    // At once, not after the time-out (20 s by default).
    ASSERT_TRUE(waitUntil([&] { return recorder->removed() == 1; }, 15000));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(recorder->results(), QStringList({"fail"}));
    // The window hears of the end from the connection's thread, which then
    // returns: within moments, never after a time-out.
    EXPECT_TRUE(waitUntil([&] { return socket->isFinished(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return server.activeConnections() == 0; }));
}

TEST_F(ServerTestConnection, ReportsToAReceiverThatIsGoneAreDropped)
{
    // Delaying the greeting by 300 ms lets the receiver be deleted while the test is still
    // running, so later reports find it gone.
    server.addRule(NntpRule::on(NntpRule::kGreeting).delay(300));
    auto* gone = new ServerTestRecorder;
    TCPSocketForTestingPtr socket = TCPSocketForTesting::create();
    socket->setServerTestWC(gone);
    const NNTPServerObjectPtr e = entry();
    socket->setNntpServer(e);
    socket->start();
    delete gone;
    // The test passes if the connection ends without touching the deleted receiver; the short
    // event-loop spin lets queued deliveries run too.
    ASSERT_TRUE(waitUntil([&] { return socket->isFinished(); }));
    spinEventLoop(50);
}

TEST_F(ServerTestConnection, TlsWithAVerifiedCertificate)
{
    ScriptedNntpServer tls;
    ASSERT_TRUE(tls.startTls());
    tls.addGroup("alt.binaries.test", 2, 1);
    // Adding the test authority makes the server's certificate verify; TearDown removes it again.
    NntpTlsConfiguration::addCaCertificates({TestCertificates::shared().caCertificate()});
    const NNTPServerObjectPtr e = entry(tls.port());
    e->setSsl(true);
    EXPECT_EQ(run(e), QStringLiteral("pass"));
    EXPECT_EQ(tls.commandLines(), QList<QByteArray>({"GROUP alt.binaries.test"}));
}

TEST_F(ServerTestConnection, TlsWithAnUnknownAuthorityFails)
{
    ScriptedNntpServer tls;
    ASSERT_TRUE(tls.startTls());
    const NNTPServerObjectPtr e = entry(tls.port());
    e->setSsl(true);
    // With no authority added, verification fails during the handshake and no command reaches the
    // server.
    EXPECT_EQ(run(e), QStringLiteral("fail"));
    EXPECT_TRUE(recorder->messages().last().startsWith(
        QStringLiteral("StreamError (13): Certificate verification failed")))
        << recorder->messages().join('|').toStdString();
    EXPECT_TRUE(tls.commandLines().isEmpty());
}

TEST_F(ServerTestConnection, ACertificateTrustedForTheServerPassesAndNoOtherDoes)
{
    // A certificate from an authority nobody added: the test names what was
    // wrong and the certificate's fingerprint, and refuses it.
    TestCertificates own;
    ASSERT_TRUE(own.isValid());
    ScriptedNntpServer tls;
    ASSERT_TRUE(tls.startTls(own));
    tls.addGroup("alt.binaries.test", 2, 1);
    const NNTPServerObjectPtr e = entry(tls.port());
    e->setSsl(true);
    const QString fingerprint = NntpTlsConfiguration::fingerprint(own.serverCertificate());
    // SHA-256 gives 32 bytes; the check expects three characters per byte less one, for example 32
    // × 3 − 1 = 95 characters.
    ASSERT_EQ(fingerprint.size(), 32 * 3 - 1);
    EXPECT_EQ(run(e), QStringLiteral("fail"));
    // The refusal message ends with that fingerprint, so the certificate being refused can be
    // identified.
    EXPECT_TRUE(recorder->messages().last().endsWith(QStringLiteral("(SHA-256 fingerprint %1)").arg(fingerprint)))
        << recorder->messages().last().toStdString();
    EXPECT_TRUE(tls.commandLines().isEmpty());

    struct Case
    {
        const char* what;
        std::function<NNTPServerObjectPtr()> entry;
        const char* result;
    };
    // A second server with a different certificate, used to show that trust covers one certificate
    // and not whatever the server presents.
    ScriptedNntpServer changed;
    TestCertificates other;
    ASSERT_TRUE(changed.startTls(other));
    changed.addGroup("alt.binaries.test", 2, 1);
    // Trust is stored under the entry's serverID together with this one certificate.
    NntpTlsConfiguration::trustCertificate(e->serverID(), own.serverCertificate());
    // The cases run in order, and the third moves `e` to the other server's port, so it must stay
    // last; the second case builds a new entry for the same address and port, which fails, so
    // trust follows the entry and not the address.
    const Case cases[] = {
        {"the trusted certificate of this server", [&] { return e; }, "pass"},
        {"the same certificate for another server entry",
         [&] {
             NNTPServerObjectPtr another = entry(tls.port());
             another->setSsl(true);
             return another;
         },
         "fail"},
        {"another certificate for this server",
         [&] {
             e->setPort(changed.port());
             return e;
         },
         "fail"},
    };
    for (const Case& c : cases) {
        recorder = std::make_unique<ServerTestRecorder>();
        EXPECT_EQ(run(c.entry()), QString::fromLatin1(c.result)) << c.what;
    }
    // Only the first case got as far as the probe on the trusted server; the other server saw
    // nothing.
    EXPECT_EQ(tls.commandLines(), QList<QByteArray>({"GROUP alt.binaries.test"}));
    EXPECT_TRUE(changed.commandLines().isEmpty());
    // The failed runs leave the stored trust in place; only `forgetTrustedCertificate` removes it.
    EXPECT_TRUE(NntpTlsConfiguration::isTrusted(e->serverID(), own.serverCertificate()));
    NntpTlsConfiguration::forgetTrustedCertificate(e->serverID());
    EXPECT_FALSE(NntpTlsConfiguration::isTrusted(e->serverID(), own.serverCertificate()));
}
