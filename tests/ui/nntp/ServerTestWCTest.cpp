// The server test window offscreen, against the scripted server.

#include "ui/nntp/ServerTestWC.h"
#include "controls/Artwork.h"
#include "nntp/NntpTlsConfiguration.h"
#include "nntp/ServerTestPresenter.h"
#include "platform/NotificationHub.h"
#include "ui/core/WindowPlacement.h"

#include "core/Logger.h"
#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/Screenshot.h"
#include "support/ScriptedNntpServer.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {

// Runs the server test window offscreen against a scripted local news server, in a temporary home.
// Each test points one server entry at the scripted server, shows the window, and waits until the
// action button reads Close, the sign that the download and upload tests have ended. It then
// compares the field texts, the result icons rendered at the window's icon size, the commands the
// server received and the log. Further tests cover a refused greeting, closing or terminating
// while a test waits on a silent server, and trusting a TLS certificate that could not be
// verified.
class ServerTestWindow : public ::testing::Test
{
protected:
    TempHome home;
    ScriptedNntpServer server;
    NNTPServerObjectPtr entry = NNTPServerObject::create();

    void SetUp() override
    {
        // The server must be listening before the entry takes its port.
        ASSERT_TRUE(server.start());
        server.addGroup("alt.binaries.test", 3, 1);
        entry->setAlias(QStringLiteral("Scripted"));
        entry->setAddress(QStringLiteral("127.0.0.1"));
        entry->setPort(server.port());
        // Without login the only expected commands are GROUP for the download test and POST for
        // the upload test.
        entry->setRequiresLogin(false);
    }

    // Both helpers turn a pixmap into a QImage so icons compare pixel by pixel. The artwork is
    // rendered at kIconSize because images of different sizes never compare equal.
    static QImage shown(const QLabel* label) { return label->pixmap().toImage(); }
    static QImage icon(const char* name)
    {
        return Artwork::pixmap(QString::fromLatin1(name),
                               QSize(ServerTestWC::kIconSize, ServerTestWC::kIconSize))
            .toImage();
    }
};

} // namespace

TEST_F(ServerTestWindow, BothTestsPassAndTheButtonCloses)
{
    // A main window at a fixed geometry gives centeredOrigin a known frame to place the test
    // window against.
    QMainWindow main;
    main.setGeometry(60, 40, 800, 600);
    main.show();
    ServerTestWC wc;
    wc.setNntpserver(entry);
    wc.show();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // The position must equal what centeredOrigin gives for the main frame, the window's own frame
    // size, the screen's available area and kWindowDistance.
    EXPECT_EQ(wc.pos(), WindowPlacement::centeredOrigin(main.frameGeometry(), wc.frameGeometry().size(),
                                                        visible, ServerTestWC::kWindowDistance));
    EXPECT_EQ(wc.titleBarTextField()->text(), QStringLiteral("Testing Scripted"));
    EXPECT_TRUE(wc.downloadProgressIndicator()->isVisible());
    EXPECT_FALSE(wc.downloadResultImageView()->isVisible());

    // Up to 10 s for both tests; the progress indicators are hidden and the result icons shown
    // once they end.
    ASSERT_TRUE(waitUntil([&] { return wc.actionButton()->text() == QLatin1String("Close"); }, 10000));
    EXPECT_FALSE(wc.downloadProgressIndicator()->isVisible());
    EXPECT_FALSE(wc.uploadProgressIndicator()->isVisible());
    EXPECT_TRUE(wc.downloadResultImageView()->isVisible());
    EXPECT_EQ(shown(wc.downloadResultImageView()), icon(ServerTestPresenter::kImageFinished));
    EXPECT_EQ(shown(wc.uploadResultImageView()), icon(ServerTestPresenter::kImageFinished));
    EXPECT_EQ(wc.downloadLastResponseTextField()->text(), QStringLiteral("All fine"));
    EXPECT_EQ(wc.uploadLastResponseTextField()->text(), QStringLiteral("All fine"));
    // The download test sends GROUP for the test group and the upload test sends POST, and nothing
    // else reaches the server.
    EXPECT_EQ(server.commandLines(), QList<QByteArray>({"GROUP alt.binaries.test", "POST"}));

    wc.actionButton()->click();
    EXPECT_FALSE(wc.isVisible());
}

TEST_F(ServerTestWindow, APostingDisabledServerShowsNoUploadTest)
{
    // With upload off, the upload row gets its fixed texts, its fields disabled and the idle icon
    // as soon as the window is shown, before any reply.
    entry->setUpEnabled(false);
    // A 481 to GROUP fails the download test with the reply code and text in the response field.
    server.addRule(NntpRule::on("GROUP").reply(481, "Authentication failed"));
    ServerTestWC wc;
    wc.setNntpserver(entry);
    wc.show();
    EXPECT_EQ(wc.uploadTitleTextField()->text(), QStringLiteral("Upload server is not enabled"));
    EXPECT_EQ(wc.uploadLastResponseTextField()->text(), QStringLiteral("No testing possible"));
    EXPECT_FALSE(wc.uploadTitleTextField()->isEnabled());
    EXPECT_FALSE(wc.uploadLastResponseTextField()->isEnabled());
    EXPECT_FALSE(wc.uploadResultImageView()->isEnabled());
    EXPECT_EQ(shown(wc.uploadResultImageView()), icon(ServerTestPresenter::kImageIdle));

    ASSERT_TRUE(waitUntil([&] { return wc.actionButton()->text() == QLatin1String("Close"); }, 10000));
    EXPECT_EQ(shown(wc.downloadResultImageView()), icon(ServerTestPresenter::kImageError));
    EXPECT_EQ(wc.downloadTitleTextField()->text(), QStringLiteral("Download settings failed"));
    EXPECT_EQ(wc.downloadLastResponseTextField()->text(),
              QStringLiteral("Error: [481] Authentication failed"));
    // A single connection shows that no upload test was attempted.
    EXPECT_EQ(server.connectionsOpened(), 1);
}

// A server too busy to let anyone in: each test fails with the reply
// table's text for 400 and, after it, what the server said; the window shows
// both, the whole of it in the field's tool tip, and the log's result says
// the same.
TEST_F(ServerTestWindow, ABusyServerFailsInTheTablesWordsAndItsOwn)
{
    // The greeting rule turns away every connection with 400 before any command, so both tests
    // fail the same way.
    server.addRule(NntpRule::on(NntpRule::kGreeting).reply(400, "too busy, try again later"));
    ServerTestWC wc;
    wc.setNntpserver(entry);
    wc.show();
    ASSERT_TRUE(waitUntil([&] { return wc.actionButton()->text() == QLatin1String("Close"); }, 10000));
    const QString said = QStringLiteral("Error: [400] Idle timeout (too busy, try again later)");
    EXPECT_EQ(wc.downloadTitleTextField()->text(), QStringLiteral("Download settings failed"));
    EXPECT_EQ(wc.uploadTitleTextField()->text(), QStringLiteral("Upload settings failed"));
    for (const QLabel* field : {wc.downloadLastResponseTextField(), wc.uploadLastResponseTextField()}) {
        EXPECT_EQ(field->toolTip(), said);
        // A field too narrow for the text shows it cut with an ellipsis; the tool tip always holds
        // it whole.
        EXPECT_TRUE(field->text() == said || field->text().endsWith(QChar(0x2026))) << field->text().toStdString();
    }
    EXPECT_EQ(shown(wc.downloadResultImageView()), icon(ServerTestPresenter::kImageError));
    // Flushing first makes the result lines readable from the log file.
    Logger::shared()->flush();
    const LogFileReader log(home.logFilePath());
    EXPECT_EQ(log.linesContaining(QStringLiteral("Download result :: ") + said).size(), 1);
    EXPECT_EQ(log.linesContaining(QStringLiteral("Upload result :: ") + said).size(), 1);
    spinEventLoop(50);
    saveScreenshot(wc.grab().toImage(), "server-test-busy-server.png");
}

TEST_F(ServerTestWindow, ClosingTheWindowStopsTheTest)
{
    // GROUP gets no reply, so the download test stays open until the window ends it.
    server.addRule(NntpRule::on("GROUP").goSilent());
    ServerTestWC wc;
    wc.setNntpserver(entry);
    wc.show();
    ASSERT_TRUE(
        waitUntil([&] { return server.activeConnections() == 1 && !server.commandLines().isEmpty(); }));
    wc.close();
    EXPECT_FALSE(wc.isVisible());
    EXPECT_TRUE(waitUntil([&] { return server.activeConnections() == 0; }, 3000));
    EXPECT_TRUE(waitUntil([&] { return !wc.presenter()->t1(); }, 3000));
    // 300 ms more would be enough time for an upload test to connect; it must not.
    spinEventLoop(300);
    EXPECT_EQ(server.connectionsOpened(), 1) << "no upload test after closing";
}

TEST_F(ServerTestWindow, TerminationClosesTheWindow)
{
    server.addRule(NntpRule::on("GROUP").goSilent());
    ServerTestWC wc;
    wc.setNntpserver(entry);
    wc.show();
    // A weak pointer watches the connection without keeping it alive.
    const std::weak_ptr<TCPSocketForTesting> connection = wc.presenter()->t1();
    ASSERT_FALSE(connection.expired());
    NotificationHub::defaultCenter().post(QStringLiteral("ApplicationWillTerminate"));
    EXPECT_TRUE(waitUntil([&] { return !wc.isVisible(); }));
    EXPECT_TRUE(wc.presenter()->windowIsClosing());
    // The program goes on to take its libraries down: the connection's thread
    // is over by the time the window has closed.
    const TCPSocketForTestingPtr still = connection.lock();
    // Either the connection is freed or its thread has finished, so nothing is still running when
    // the program tears down.
    EXPECT_TRUE(!still || still->isFinished());
    EXPECT_TRUE(waitUntil([&] { return server.activeConnections() == 0; }, 3000));
}

TEST_F(ServerTestWindow, AnUnverifiedCertificateIsShownAndCanBeTrustedForThisServerOnly)
{
    // A TLS server whose certificate comes from an authority nobody added.
    TestCertificates own;
    ASSERT_TRUE(own.isValid());
    ScriptedNntpServer tls;
    ASSERT_TRUE(tls.startTls(own));
    tls.addGroup("alt.binaries.test", 3, 1);
    entry->setPort(tls.port());
    entry->setSsl(true);
    entry->setUpEnabled(false);
    // Computed with the same function the presenter uses, so the shown text can be checked against
    // it.
    const QString fingerprint = NntpTlsConfiguration::fingerprint(own.serverCertificate());

    QMainWindow main;
    main.setGeometry(60, 40, 800, 600);
    main.show();
    {
        ServerTestWC wc;
        wc.setNntpserver(entry);
        wc.show();
        // The trust button appears only after a failed verification, never while the test is
        // running.
        EXPECT_FALSE(wc.trustCertificateButton()->isVisible()) << "nothing to trust while the test runs";
        ASSERT_TRUE(waitUntil([&] { return wc.actionButton()->text() == QLatin1String("Close"); }, 10000));
        EXPECT_EQ(wc.downloadTitleTextField()->text(), QStringLiteral("Download settings failed"));
        EXPECT_TRUE(wc.downloadLastResponseTextField()->text().startsWith(
            QStringLiteral("StreamError (13): Certificate verification failed: ")));
        // The reason and the fingerprint, in full, with the choice to trust.
        ASSERT_TRUE(wc.certificateTextField()->isVisible());
        const QString text = wc.certificateTextField()->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("The server's certificate could not be verified: ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(wc.presenter()->certificateProblem()));
        // The check removes line breaks from the text and drops the character at index 47 (16 * 3
        // - 1) of the fingerprint. That is the separator the display replaces with the break
        // between its two lines. The text's first character is not compared.
        EXPECT_EQ(QString(text).remove(QLatin1Char('\n')).right(fingerprint.size() - 1),
                  QString(fingerprint).remove(16 * 3 - 1, 1))
            << "the fingerprint split over two lines";
        ASSERT_TRUE(wc.trustCertificateButton()->isVisible());
        // Nothing is sent before trust is given: verification fails before GROUP.
        EXPECT_TRUE(tls.commandLines().isEmpty()) << "nothing was sent to an unverified server";
        // A screenshot is saved only when the variable names a path.
        if (const QByteArray out = qgetenv("BINORAMA_SCREENSHOT"); !out.isEmpty()) {
            spinEventLoop(50);
            EXPECT_TRUE(wc.grab().save(QString::fromLocal8Bit(out)));
        }

        // Trusted: the test runs again and passes.
        wc.trustCertificateButton()->click();
        EXPECT_FALSE(wc.trustCertificateButton()->isVisible());
        ASSERT_TRUE(waitUntil([&] { return wc.actionButton()->text() == QLatin1String("Close"); }, 10000));
        EXPECT_EQ(wc.downloadLastResponseTextField()->text(), QStringLiteral("All fine"));
        EXPECT_EQ(shown(wc.downloadResultImageView()), icon(ServerTestPresenter::kImageFinished));
        EXPECT_FALSE(wc.certificateTextField()->isVisible());
        EXPECT_EQ(tls.commandLines(), QList<QByteArray>({"GROUP alt.binaries.test"}));
        wc.actionButton()->click();
    }
    // The window is gone at this point, so the trust outlives it, kept under this entry's server
    // ID and tied to that certificate.
    EXPECT_TRUE(NntpTlsConfiguration::isTrusted(entry->serverID(), own.serverCertificate()));

    // The server now presents another certificate: refused again.
    TestCertificates replaced;
    ScriptedNntpServer changed;
    ASSERT_TRUE(changed.startTls(replaced));
    changed.addGroup("alt.binaries.test", 3, 1);
    entry->setPort(changed.port());
    ServerTestWC again;
    again.setNntpserver(entry);
    again.show();
    ASSERT_TRUE(waitUntil([&] { return again.actionButton()->text() == QLatin1String("Close"); }, 10000));
    EXPECT_EQ(again.downloadTitleTextField()->text(), QStringLiteral("Download settings failed"));
    EXPECT_TRUE(again.trustCertificateButton()->isVisible());
    // The presenter now reports the new certificate's fingerprint, which is what the trust button
    // would record.
    EXPECT_EQ(again.presenter()->certificateFingerprint(),
              NntpTlsConfiguration::fingerprint(replaced.serverCertificate()));
    EXPECT_TRUE(changed.commandLines().isEmpty());
    again.actionButton()->click();
}
