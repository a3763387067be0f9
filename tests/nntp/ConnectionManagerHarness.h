/*
 * Test base for the real ConnectionsController, wired both ways to a recording queue controller
 * and pointed at a real server list. `addServer` starts a scripted server and adds a matching list
 * entry, `queueJob` builds a download job and adds it to the queue, and `serve` places its
 * articles on chosen servers. The remaining helpers wait for all segments to be taken and read
 * back which BODY commands each server got and which server each socket uses.
 */
#pragma once

#include "nntp/ConnectionsController.h"
#include "nntp/NNTPServersController.h"
#include "nntp/TVConnectionsObject.h"
#include "queue/QueueController.h"

#include "support/DownloadJobBuilder.h"
#include "support/EventLoop.h"
#include "support/ScriptedDialogAnswerer.h"
#include "support/ScriptedNntpServer.h"
#include "support/StatusRecordingQueueController.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

// The real connection manager with the real server list and queue
// controller, each server of the list a scripted server of its own on
// 127.0.0.1 without login.
class ConnectionManager : public ::testing::Test
{
protected:
    struct Server
    {
        std::unique_ptr<ScriptedNntpServer> nntp;
        NNTPServerObjectPtr entry;
    };

    TempHome home;
    ScriptedDialogAnswerer dialogs;
    // A deque keeps references returned by addServer valid when later servers are appended.
    std::deque<Server> servers;
    NNTPServersController list;
    StatusRecordingQueueController qc;
    // Declared last and reset first in TearDown, so connections close before the queue controller,
    // list and servers go away.
    std::unique_ptr<ConnectionsController> manager;

    void SetUp() override
    {
        manager = std::make_unique<ConnectionsController>();
        manager->setQueueController(&qc);
        manager->setNntpServersController(&list);
        // The queue controller points back to the manager, completing the two-way wiring.
        qc.setConnectionsController(manager.get());
    }
    void TearDown() override
    {
        manager.reset(); // closes every connection and waits for its thread
        spinEventLoop(20);
    }

    Server& addServer(const QString& alias, qint64 connections, bool backup = false)
    {
        Server s;
        s.nntp = std::make_unique<ScriptedNntpServer>();
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // reference.
        EXPECT_TRUE(s.nntp->start()) << s.nntp->errorString().toStdString();
        s.entry = list.createNewNNTPServer();
        s.entry->setAlias(alias);
        s.entry->setAddress(QStringLiteral("127.0.0.1"));
        s.entry->setPort(s.nntp->port());
        s.entry->setSsl(false);
        s.entry->setRequiresLogin(false);
        s.entry->setMaxConnections(connections);
        s.entry->setIsbackupServerOnly(backup);
        servers.push_back(std::move(s));
        // Rebuilt after each addition so the list's arrays include the new entry.
        list.buildLocalArrays();
        return servers.back();
    }

    QueuePtr queueJob(const QString& title, int parts, int articles)
    {
        // The job holds `parts` × `articles` segments; a refused add fails the test but the job is
        // still returned.
        const QueuePtr job = DownloadJobBuilder(title).parts(parts).articlesPerPart(articles).build();
        EXPECT_TRUE(qc.addNZBRootObjectToQueue(job));
        return job;
    }
    // Puts every article of `job` on the given servers.
    static void serve(const QueuePtr& job, std::initializer_list<Server*> on)
    {
        // Each server gets the body "body of <mid>\r\n" for every segment of every part.
        for (const QueuePtr& part : job->fileparts())
            for (const SegmentPtr& s : part->segments())
                for (Server* server : on)
                    server->nntp->addArticle(s->midBytes(), "body of " + s->midBytes() + "\r\n");
    }
    static SegmentPtr article(const QueuePtr& job, int part, int number)
    {
        // `part` and `number` count from 1: (1, 1) is the first segment of the first part. Neither
        // is range-checked.
        return job->fileparts()[part - 1]->segments()[number - 1];
    }

    bool waitForBooked(const QueuePtr& job, int ms = 10000)
    {
        return waitUntil([&] { return job->totalSegmentsLeftToDownload() == 0; }, ms);
    }
    // The BODY commands a server received.
    static QList<QByteArray> bodies(const Server& s)
    {
        // Keeps only the argument after the 5-character "BODY " prefix, in the order received.
        QList<QByteArray> out;
        for (const QByteArray& line : s.nntp->commandLines())
            if (line.startsWith("BODY ")) out.append(line.mid(5));
        return out;
    }
    QStringList socketAliases() const
    {
        QStringList out;
        // One alias per socket, in the manager's socket order, so an alias appears as often as
        // that server has sockets.
        for (const TCPSocketPtr& socket : manager->socketArray())
            out.append(socket->nntpServer()->alias());
        return out;
    }
};
