/*
 * Test base for one NNTP connection against a scripted server, with FakeConnectionsManager
 * recording hand-ins, events and row texts. Slots point at the server's port, `article` puts a
 * body on the server and the matching segment in the manager's line, and the wait helpers poll the
 * manager's records through waitUntil. TearDown destroys the manager before removing added CA
 * certificates, so certificates from one test are not present in the next.
 */
#pragma once

#include "nntp/NntpTlsConfiguration.h"
#include "nntp/TCPSocket.h"
#include "platform/UserDefaults.h"
#include "queue/model/Queue.h"

#include "support/EventLoop.h"
#include "support/FakeConnectionsManager.h"
#include "support/NntpWireFormat.h"
#include "support/ScriptedNntpServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>
#include <thread>

// A connection against the scripted server, with the recording manager.
class Connection : public ::testing::Test
{
protected:
    TempHome home;
    ScriptedNntpServer server;
    // A unique_ptr so TearDown can destroy it before the certificate cleanup.
    std::unique_ptr<FakeConnectionsManager> manager = std::make_unique<FakeConnectionsManager>();

    void SetUp() override { ASSERT_TRUE(server.start()) << server.errorString().toStdString(); }
    void TearDown() override
    {
        manager.reset();
        NntpTlsConfiguration::removeAddedCaCertificates();
    }

    // Stores the time-out in seconds in the shared defaults under "tcpSocketTimeout".
    static void setTimeout(qint64 seconds)
    {
        UserDefaults::standard().setInteger(seconds, QStringLiteral("tcpSocketTimeout"));
    }

    NNTPServerObjectPtr slot() { return manager->makeSlot(server.port()); }
    NNTPServerObjectPtr loginSlot(const QString& user, const QString& password)
    {
        NNTPServerObjectPtr s = manager->makeSlot(server.port());
        s->setRequiresLogin(true);
        s->setUsername(user);
        s->setPassword(password);
        return s;
    }

    // The article `mid` on the server and in the manager's line.
    SegmentPtr article(const QByteArray& mid, const QByteArray& body)
    {
        server.addArticle(mid, body);
        // The body length goes to the manager as a double, the segment's size in bytes.
        return manager->addArticle(mid, double(body.size()));
    }

    // `count` is a minimum: more hand-ins also satisfy the wait.
    bool waitForHandIns(int count, int ms = 8000)
    {
        return waitUntil([&] { return manager->handIns().size() >= count; }, ms);
    }
    // True once any recorded event starts with `prefix`, whenever it was recorded.
    bool waitForEvent(const QString& prefix, int ms = 8000)
    {
        return waitUntil(
            [&] {
                for (const QString& e : manager->events()) {
                    if (e.startsWith(prefix)) return true;
                }
                return false;
            },
            ms);
    }
    // Row texts reach the row on the main thread, after what the connection
    // did next may have been recorded already.
    bool waitForResponse(const NNTPServerObjectPtr& slot, const QString& text, int ms = 5000)
    {
        return waitUntil([&] { return manager->responses(slot).contains(text); }, ms);
    }
    // Compares the socket's raw status number with `status`.
    static bool waitForStatus(const TCPSocketPtr& socket, qint64 status, int ms = 8000)
    {
        return waitUntil([&] { return socket->status() == status; }, ms);
    }
    QList<QByteArray> lines() const { return server.commandLines(); }
};
