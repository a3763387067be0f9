// Downloads from INN's ports that ask for AUTHINFO: the implicit-TLS one works
// when the server's certificate is trusted (its authority added, or the
// certificate itself trusted for the server entry) and stops with the reason
// in the log when it is not; on either port a wrong password stops at the
// login with the server's answer.

#include "InnEndToEnd.h"

#include "nntp/NNTPServersController.h"
#include "nntp/NntpTlsConfiguration.h"
#include "queue/model/StatusCodes.h"

#include "support/EventLoop.h"
#include "support/LogFileReader.h"
#include "support/ScriptedServerEntry.h"

#include <QDir>
#include <QFileInfo>

#include <ostream>

namespace {

// Tls maps to inn.tlsPort() with SSL switched on; PlainWithLogin maps to inn.authPort() with SSL
// off. Both require a login.
enum class Port { Tls, PlainWithLogin };

// Returns the suffix of the test name for the wrong-password suite. gtest accepts only letters,
// digits and underscores in parameter names, so both names stay plain words.
const char* nameOf(Port port)
{
    return port == Port::Tls ? "Tls" : "PlainPortWithLogin";
}

// Lets gtest show the port by name in failure messages instead of its raw bytes.
void PrintTo(Port port, std::ostream* os)
{
    *os << nameOf(port);
}

class InnLogin : public InnEndToEnd
{
protected:
    PostedFile report;
    QString nzb;
    // Built in the member initializer, so it relies on `home` from the base class, which is
    // constructed before this member.
    LogFileReader log{home.logFilePath()};

    void SetUp() override
    {
        InnEndToEnd::SetUp();
        if (HasFatalFailure()) return;
        report = PostedFile::make(QStringLiteral("report.pdf"), 900000, 300000, 71);
        QString error;
        ASSERT_TRUE(postTo(inn.port(), InnServer::group(), report, &error)) << error.toStdString();
        // Posting and writing the NZB once here gives every test the same articles on the server
        // and the same file to import.
        nzb = writeNzb({report}, QStringLiteral("Report"));
    }
    void TearDown() override
    {
        // The CA certificates are removed before the base TearDown. An authority added by one test
        // would otherwise let a later test's untrusted-certificate case verify and pass.
        NntpTlsConfiguration::removeAddedCaCertificates();
        InnEndToEnd::TearDown();
    }

    // The entry a user makes for one of the instance's login ports.
    NNTPServerObjectPtr addLoginServer(Port port, const QString& password)
    {
        NNTPServersController* list = engine->nntpServersController();
        const bool tls = port == Port::Tls;
        // One entry is the only server, so every failure in these tests comes from this port and
        // these credentials.
        const NNTPServerObjectPtr entry = addScriptedServerEntry(*list, tls ? inn.tlsPort() : inn.authPort(),
                                                                 QStringLiteral("INN login"), 2);
        entry->setSsl(tls);
        entry->setRequiresLogin(true);
        entry->setUsername(InnServer::user());
        entry->setPassword(password);
        // Called only after every field of the entry is set, so the rebuilt arrays hold the
        // finished entry.
        list->buildLocalArrays();
        return entry;
    }

    // The path may not exist when a download stops. In that case fileBytes gives something other
    // than report.data, which the failure tests rely on.
    QString downloaded(const QueuePtr& job) const { return QDir(job->downloadUrl()).filePath(report.name); }
};

// Nothing is used for the plain port, where no certificate is involved. AuthorityAdded trusts the
// CA for all servers until TearDown removes it. CertificateTrustedForTheServer trusts only the
// server certificate, and only for one entry's serverID.
enum class Trust { Nothing, AuthorityAdded, CertificateTrustedForTheServer };

struct DownloadCase
{
    const char* name;
    Port port;
    Trust trust;
};

void PrintTo(const DownloadCase& c, std::ostream* os)
{
    *os << c.name;
}

class InnLoginDownload : public InnLogin, public ::testing::WithParamInterface<DownloadCase>
{
};

TEST_P(InnLoginDownload, TheFileIsDownloadedAfterTheLogin)
{
    const DownloadCase& c = GetParam();
    const NNTPServerObjectPtr entry = addLoginServer(c.port, InnServer::password());
    // Trust is set after the entry exists because the per-server trust is keyed by
    // entry->serverID().
    if (c.trust == Trust::AuthorityAdded)
        NntpTlsConfiguration::addCaCertificates({inn.certificates().caCertificate()});
    else if (c.trust == Trust::CertificateTrustedForTheServer)
        NntpTlsConfiguration::trustCertificate(entry->serverID(), inn.certificates().serverCertificate());

    const QueuePtr job = import(nzb);
    ASSERT_TRUE(job);
    ASSERT_TRUE(waitForCode(job, JobStatus::Finished, 60000))
        << "status " << job->status() << " " << job->commentTextField().toStdString();
    const QByteArray back = fileBytes(downloaded(job));
    // The sizes are compared first, so a short or long file fails with a readable number before
    // the byte comparison.
    EXPECT_EQ(back.size(), report.data.size());
    EXPECT_TRUE(back == report.data);
    // TearDown removes only added authorities, so the per-server trust is forgotten here.
    if (c.trust == Trust::CertificateTrustedForTheServer)
        NntpTlsConfiguration::forgetTrustedCertificate(entry->serverID());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, InnLoginDownload,
    ::testing::Values(DownloadCase{"TlsWithItsAuthorityAdded", Port::Tls, Trust::AuthorityAdded},
                      DownloadCase{"TlsWithItsCertificateTrusted", Port::Tls,
                                   Trust::CertificateTrustedForTheServer},
                      DownloadCase{"PlainPortWithLogin", Port::PlainWithLogin, Trust::Nothing}),
    [](const ::testing::TestParamInfo<DownloadCase>& info) { return std::string(info.param.name); });

TEST_F(InnLogin, AnUntrustedCertificateStopsTheDownloadAndTheLogSaysWhy)
{
    addLoginServer(Port::Tls, InnServer::password());
    const QueuePtr job = import(nzb);
    ASSERT_TRUE(job);
    // The log line must name the server certificate by this fingerprint, so a user can tell which
    // certificate was refused.
    const QString fingerprint = NntpTlsConfiguration::fingerprint(inn.certificates().serverCertificate());
    const QString failed = QStringLiteral("Certificate verification failed");
    // The first matching line can take a while, so the test waits up to 30 s. That line is then
    // checked for the fingerprint.
    ASSERT_TRUE(waitUntil([&] { return !log.linesContaining(failed).isEmpty(); }, 30000));
    const QStringList why = log.linesContaining(failed);
    EXPECT_TRUE(why.first().contains(fingerprint)) << why.first().toStdString();
    // Nothing comes in while the certificate stays untrusted.
    spinEventLoop(3000);
    EXPECT_FALSE(codesOf(job).contains(JobStatus::Finished));
    // No folder named after the job's title is made under finalFolder while nothing has been
    // downloaded.
    EXPECT_FALSE(QFileInfo(finalFolder + QStringLiteral("/Report")).exists());
    EXPECT_NE(fileBytes(downloaded(job)), report.data);
}

class InnWrongPassword : public InnLogin, public ::testing::WithParamInterface<Port>
{
};

TEST_P(InnWrongPassword, StopsAtTheLoginWithTheServersAnswer)
{
    // The authority is trusted here even though the password is wrong. The TLS case then gets past
    // certificate verification and fails at AUTHINFO, as the plain port does.
    NntpTlsConfiguration::addCaCertificates({inn.certificates().caCertificate()});
    addLoginServer(GetParam(), QStringLiteral("not the password"));
    const QueuePtr job = import(nzb);
    ASSERT_TRUE(job);
    // The only server is set aside for its login: the job waits for a usable one.
    ASSERT_TRUE(waitForCode(job, JobStatus::NoNewsServersConfigured, 30000))
        << "status " << job->status() << " " << job->commentTextField().toStdString();
    // INN's own words for the refusal reach the log, and the user is told.
    EXPECT_FALSE(log.linesContaining(QStringLiteral("Authentication failed (481) :: INN login")).isEmpty());
    // This second line is the message meant for the user. The line before it records the server's
    // 481 reply.
    EXPECT_FALSE(
        log.linesContaining(QStringLiteral("Auth failed for news server :: INN login. Please correct your "
                                           "username/password."))
            .isEmpty());
    // The user is also asked through a dialog; askedTitles records the titles of every dialog that
    // was asked.
    EXPECT_TRUE(dialogs.askedTitles().contains(QStringLiteral("Auth failed")))
        << dialogs.askedTitles().join(u'|').toStdString();
    EXPECT_FALSE(codesOf(job).contains(JobStatus::Finished));
    EXPECT_NE(fileBytes(downloaded(job)), report.data);
}

// One wrong-password test runs against each of the two ports.
INSTANTIATE_TEST_SUITE_P(Ports, InnWrongPassword, ::testing::Values(Port::Tls, Port::PlainWithLogin),
                         [](const ::testing::TestParamInfo<Port>& info) {
                             return std::string(nameOf(info.param));
                         });

} // namespace
