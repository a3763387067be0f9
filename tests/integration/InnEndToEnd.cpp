/*
 * Starts a private INN instance for each test on top of the base engine fixture, points the engine
 * at it through a server entry, drives one upload job until its NZB exists, and compares files
 * byte for byte. SetUp brings the base fixture up before the server starts, and a failed start
 * aborts the test with the server's error text. TearDown samples the failure state before the base
 * teardown, prints the server's logs only for a failed test, and then stops the server. Entries
 * from addInnServer supply the server ID that upload posts to.
 */
#include "InnEndToEnd.h"

#include "nntp/NNTPServersController.h"
#include "queue/model/StatusCodes.h"

#include "support/EventLoop.h"
#include "support/ScriptedServerEntry.h"

#include <QDir>
#include <QFileInfo>

#include <iostream>

void InnEndToEnd::SetUp()
{
    EngineEndToEnd::SetUp();
    ASSERT_TRUE(inn.start()) << inn.errorString().toStdString();
}

void InnEndToEnd::TearDown()
{
    // Sampled before the base TearDown runs, so a failure raised inside that teardown does not
    // trigger the log dump.
    const bool failed = HasFailure();
    EngineEndToEnd::TearDown();
    if (failed) std::cerr << inn.logs().toStdString();
    inn.stop();
}

NNTPServerObjectPtr InnEndToEnd::addInnServer(const QString& alias, qint64 connections)
{
    NNTPServersController* list = engine->nntpServersController();
    const NNTPServerObjectPtr entry = addScriptedServerEntry(*list, inn.port(), alias, connections);
    // Refreshes the controller's local arrays once the new entry is in its list.
    list->buildLocalArrays();
    return entry;
}

QString InnEndToEnd::upload(const QString& title, const QStringList& files, const QString& serverID,
                            qint64 articleSize, int timeoutMs, const QString& poster)
{
    const QString nzbPath =
        QDir(home.makeFolder(QStringLiteral("posted"))).filePath(title + QStringLiteral(".nzb"));
    const QueuePtr job = Queue::create();
    job->setIsUploadObject(true);
    job->setIsBinaryUpload(true);
    job->setTitle(title);
    job->setServerID(serverID);
    job->setPoster(poster);
    job->setGroups(InnServer::group());
    job->setRawUrls(files);
    job->setMaxArticleSize(double(articleSize));
    job->setMakeNZB(true);
    job->setUploadNZB(false);
    job->setNzbExportUrl(nzbPath);
    job->setDelegate(engine->queueController());
    // The status is set last, once every field and the delegate are in place.
    job->setStatus(UploadStatus::AddingToQueue);

    const QList<qint64> failures = {UploadStatus::UploadError, UploadStatus::PostingDenied,
                                    UploadStatus::EncodingError, UploadStatus::NZBCreationError,
                                    UploadStatus::NoServersAvailable};
    // Ends on the finished comment text or on any of the failure codes; a timeout leaves ended
    // false, and the expectation below records it.
    const bool ended = waitUntil(
        [&] {
            return job->commentTextField() == QStringLiteral("Upload finished") ||
                   failures.contains(job->status());
        },
        timeoutMs);
    EXPECT_TRUE(ended && !failures.contains(job->status()))
        << "upload " << title.toStdString() << ": status " << job->status() << " "
        << job->commentTextField().toStdString();
    EXPECT_TRUE(QFileInfo::exists(nzbPath)) << nzbPath.toStdString();
    // Returns the path only when all three checks held, so callers need test only for an empty
    // string.
    return ended && !failures.contains(job->status()) && QFileInfo::exists(nzbPath) ? nzbPath : QString();
}

bool InnEndToEnd::sameFile(const QString& original, const QString& folder, const QString& name)
{
    const QByteArray expected = fileBytes(original);
    const QByteArray got = fileBytes(QDir(folder).filePath(name));
    // An empty original never counts as a match, even against an empty copy.
    return !expected.isEmpty() && got == expected;
}
