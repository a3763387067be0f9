/*
 * Tests cover the news server controller: defaults of new servers, what a copy keeps, and how
 * servers expand into one slot per allowed connection. The slots are split into normal and backup
 * lists, each with a matching table row. Slots are handed out by server id or in list order,
 * including under many threads at once. Further tests cover change detection when settings close,
 * saving and reloading, and the endpoint chosen for each direction. Most tests add servers through
 * the fixture and call buildLocalArrays before reading slot lists or totals, since those are what
 * that call rebuilds.
 */
#include "nntp/NNTPServersController.h"
#include "nntp/DBNNTPServers.h"

#include "platform/NotificationHub.h"
#include "support/LogFileReader.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Fixture: a temporary home and a controller created inside it, so the controller starts from an
// empty store.
class ServerList : public ::testing::Test
{
protected:
    TempHome home;
    // Members are built in declaration order, so home exists before this controller loads its
    // servers.
    NNTPServersController controller;

    // Adds the server through the controller so it joins arrayNNTPServers. Slot lists are not
    // rebuilt here; tests call buildLocalArrays themselves.
    NNTPServerObjectPtr add(const QString& alias, qint64 connections, bool backup = false)
    {
        NNTPServerObjectPtr s = controller.createNewNNTPServer();
        s->setAlias(alias);
        s->setMaxConnections(connections);
        s->setIsbackupServerOnly(backup);
        return s;
    }

    // Aliases in list order: a server with two slots shows up twice, which keeps slot-list checks
    // short.
    static QStringList aliasesOf(const QList<NNTPServerObjectPtr>& list)
    {
        QStringList out;
        for (const auto& s : list)
            out.append(s->alias());
        return out;
    }
};

// Records the names of the notifications that reach it.
class NotificationRecorder
{
public:
    // Registers one observer per name, all owned by owner_. The lambda captures this, so the
    // recorder must stay alive while those notifications can be posted.
    explicit NotificationRecorder(const QStringList& names)
    {
        for (const QString& name : names)
            NotificationHub::defaultCenter().addObserver(
                name, &owner_, [this](const Notification& n) { names_.append(n.name); });
    }
    QStringList names() const { return names_; }

private:
    QObject owner_;
    QStringList names_;
};

} // namespace

// A fresh controller logs exactly one load line with a count of 0.
TEST_F(ServerList, NewServerHasTheDefaultsAndRandomIdentities)
{
    EXPECT_EQ(
        LogFileReader(home.logFilePath()).linesContaining("News servers loaded from database :: 0").size(),
        1);
    const NNTPServerObjectPtr s = controller.createNewNNTPServer();
    EXPECT_EQ(controller.arrayNNTPServers().size(), 1);
    EXPECT_EQ(s->alias(), QStringLiteral("NewsServer #1"));
    EXPECT_EQ(s->maxConnections(), 5);
    EXPECT_EQ(s->port(), 119);
    EXPECT_EQ(s->upPort(), 119);
    EXPECT_TRUE(s->enabled());
    EXPECT_TRUE(s->requiresLogin());
    EXPECT_TRUE(s->upRequiresLogin());
    EXPECT_TRUE(s->uploadIsDownloadServer());
    EXPECT_TRUE(s->upEnabled());
    EXPECT_FALSE(s->ssl());
    EXPECT_FALSE(s->upSSL());
    EXPECT_EQ(s->showStats(), 1);
    EXPECT_FALSE(s->address().isEmpty());
    bool digits = false;
    // Both ids must parse as unsigned integers.
    s->serverID().toULongLong(&digits);
    EXPECT_TRUE(digits) << s->serverID().toStdString();
    s->upServerID().toULongLong(&digits);
    EXPECT_TRUE(digits) << s->upServerID().toStdString();

    // 500 random colours, each with HSV saturation and value in [0.5, 1) (a small tolerance below
    // 0.5) and alpha exactly 1.
    for (int i = 0; i < 500; ++i) {
        const QColor c = NNTPServersController::createRandomColor().toHsv();
        ASSERT_GE(c.hsvSaturationF(), 0.5f - 1e-3f);
        ASSERT_LT(c.hsvSaturationF(), 1.0f);
        ASSERT_GE(c.valueF(), 0.5f - 1e-3f);
        ASSERT_LT(c.valueF(), 1.0f);
        ASSERT_EQ(c.alphaF(), 1.0f);
    }
}

// A copy keeps ids, credentials, upload endpoint, row, colour and connection count. It gets a new
// connection id and loses the auth-failed and posting-denied flags and its links to a main server
// and a table row.
TEST_F(ServerList, ACopyIsASlotWithANewConnectionId)
{
    const NNTPServerObjectPtr s = add("A", 3);
    s->setAuthFailed(true);
    s->setPostingDenied(true);
    s->setPassword("pw");
    s->setUpAddress("up.example");
    s->setUpPort(444);
    s->setRow(7);
    s->setColor(Qt::blue);
    const NNTPServerObjectPtr c = s->copy();
    EXPECT_NE(c->connectionID(), s->connectionID());
    EXPECT_EQ(c->serverID(), s->serverID());
    EXPECT_EQ(c->upServerID(), s->upServerID());
    EXPECT_EQ(c->password(), QStringLiteral("pw"));
    EXPECT_EQ(c->upAddress(), QStringLiteral("up.example"));
    EXPECT_EQ(c->upPort(), 444);
    EXPECT_EQ(c->row(), 7);
    EXPECT_EQ(c->color(), QColor(Qt::blue));
    EXPECT_EQ(c->maxConnections(), 3);
    EXPECT_FALSE(c->authFailed());
    EXPECT_FALSE(c->postingDenied());
    EXPECT_EQ(c->mainNNTPServerObject(), nullptr);
    EXPECT_EQ(c->uiConnectionObject(), nullptr);
}

// Traced: A (2 connections) gives two normal slots, the disabled server and the one with 0
// connections give none, backup B gives three backup slots, and C gives one. Rows follow server
// list order A A B B B C, numbered from 1, not normal-then-backup.
TEST_F(ServerList, SlotsAndRowsFollowTheListOrder)
{
    const NNTPServerObjectPtr a = add("A", 2);
    add("Disabled", 3)->setEnabled(false);
    add("None", 0);
    const NNTPServerObjectPtr b = add("B", 3, true);
    const NNTPServerObjectPtr c = add("C", 1);
    controller.buildLocalArrays();

    EXPECT_EQ(aliasesOf(controller.normalServersArray()), QStringList({"A", "A", "C"}));
    EXPECT_EQ(aliasesOf(controller.backupServersArray()), QStringList({"B", "B", "B"}));
    const QList<TVConnectionsObjectPtr> rows = controller.arrayTableViewConnections();
    ASSERT_EQ(rows.size(), 6);
    const QStringList expectedAlias = {"A", "A", "B", "B", "B", "C"};
    QSet<qint64> connectionIDs;
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const TVConnectionsObjectPtr& row = rows[i];
        EXPECT_EQ(row->nr(), i + 1);
        EXPECT_EQ(row->alias(), expectedAlias[i]);
        const NNTPServerObjectPtr slot = row->nntpObject();
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->uiConnectionObject(), row);
        EXPECT_EQ(slot->mainNNTPServerObject()->alias(), expectedAlias[i]);
        EXPECT_TRUE(controller.arrayNNTPServers().contains(slot->mainNNTPServerObject()));
        // Rows of backup slots start with their own ready text.
        EXPECT_EQ(row->lastresponse(), expectedAlias[i] == "B" ? QStringLiteral("Ready (backup server)")
                                                               : QStringLiteral("Ready"));
        EXPECT_TRUE(row->title().isEmpty());
        EXPECT_TRUE(row->filename().isEmpty());
        connectionIDs.insert(slot->connectionID());
    }
    // Six slots, six distinct connection ids.
    EXPECT_EQ(connectionIDs.size(), 6);
    EXPECT_EQ(controller.getNormalServerIDs(), QStringList({a->serverID(), c->serverID()}));
    EXPECT_EQ(controller.getBackupServerIDs(), QStringList({b->serverID()}));
    // Totals count slots, not servers: A 2 + C 1 = 3 normal, B 3 backup.
    EXPECT_EQ(controller.getTotalNormalServersAvailable(), 3);
    EXPECT_EQ(controller.getTotalBackupServersAvailable(), 3);
}

// A's failed login drops it from the normal and upload ids and takes its 2 connections off the
// total (7 to 5). The next buildLocalArrays clears the flag and restores both.
TEST_F(ServerList, AFailedLoginCountsUntilTheNextRebuild)
{
    const NNTPServerObjectPtr a = add("A", 2);
    const NNTPServerObjectPtr b = add("B", 5);
    controller.buildLocalArrays();
    a->setAuthFailed(true);
    EXPECT_EQ(controller.getNormalServerIDs(), QStringList({b->serverID()}));
    EXPECT_EQ(controller.getTotalNormalServersAvailable(), 5);
    EXPECT_EQ(controller.getUploadServerIDs(), QStringList({b->serverID()}));
    controller.buildLocalArrays();
    EXPECT_FALSE(a->authFailed());
    EXPECT_EQ(controller.getNormalServerIDs(), QStringList({a->serverID(), b->serverID()}));
    EXPECT_EQ(controller.getTotalNormalServersAvailable(), 7);
}

// Upload ids skip a server with posting disabled but include backup-only servers, normal ones
// listed first.
TEST_F(ServerList, UploadServersAreThoseThatAllowPosting)
{
    const NNTPServerObjectPtr backup = add("Backup", 1, true);
    const NNTPServerObjectPtr noPost = add("NoPost", 1);
    noPost->setUpEnabled(false);
    const NNTPServerObjectPtr normal = add("Normal", 2);
    controller.buildLocalArrays();
    EXPECT_EQ(controller.getUploadServerIDs(), QStringList({normal->serverID(), backup->serverID()}));
}

TEST_F(ServerList, TakingSlots)
{
    const NNTPServerObjectPtr a = add("A", 2);
    const NNTPServerObjectPtr b = add("B", 1, true);
    controller.buildLocalArrays();
    const QList<NNTPServerObjectPtr> normal = controller.normalServersArray();
    const QList<NNTPServerObjectPtr> backup = controller.backupServersArray();

    // By upload id: that server's first free slot.
    EXPECT_EQ(controller.requestConnectionForServerID(b->upServerID()), backup[0]);
    // B has one slot, already taken by the request above, even though it was asked for by the
    // other id.
    EXPECT_EQ(controller.requestConnectionForServerID(b->serverID()), nullptr) << "its only slot is taken";
    backup[0]->setIsInUse(false);
    EXPECT_EQ(controller.requestConnectionForServerID(b->serverID()), backup[0]);
    // Releasing and asking by the download id gives back the same slot.
    EXPECT_EQ(controller.getTotalServersInUse(), 1);

    // Without an id: normal slots first, then backup slots, then none.
    backup[0]->setIsInUse(false);
    EXPECT_EQ(controller.requestConnectionForServerID(), normal[0]);
    EXPECT_EQ(controller.requestConnectionForServerID(), normal[1]);
    EXPECT_EQ(controller.requestConnectionForServerID(), backup[0]);
    EXPECT_EQ(controller.requestConnectionForServerID(), nullptr);
    // Three slots are taken, across the two servers A and B.
    EXPECT_EQ(controller.getTotalServersInUse(), 2);
    // An unknown id gives null rather than any free slot.
    EXPECT_EQ(controller.requestConnectionForServerID(QStringLiteral("no-such-server")), nullptr);

    normal[1]->setIsInUse(false);
    // normal[0] is still held, so A's first free slot is normal[1].
    EXPECT_EQ(controller.requestConnectionForServerID(a->serverID()), normal[1]);
}

TEST_F(ServerList, ServerIdsAreMatchedExactly)
{
    const NNTPServerObjectPtr longer = add("Longer", 1);
    longer->setServerID(QStringLiteral("12345678"));
    longer->setUpServerID(QStringLiteral("5123"));
    const NNTPServerObjectPtr shorter = add("Shorter", 1);
    shorter->setServerID(QStringLiteral("1234"));
    shorter->setUpServerID(QStringLiteral("512"));
    controller.buildLocalArrays();

    EXPECT_EQ(controller.getNNTPServerObjectForServerID(QStringLiteral("1234")), shorter);
    EXPECT_EQ(controller.getNNTPServerObjectForServerID(QStringLiteral("12345678")), longer);
    // A prefix of an id matches nothing, nor does an empty id.
    EXPECT_EQ(controller.getNNTPServerObjectForServerID(QStringLiteral("123")), nullptr);
    EXPECT_EQ(controller.getNNTPServerObjectForServerID(QString()), nullptr);

    // "512" is inside the longer server's upload id "5123", and "1234" inside
    // its id "12345678": neither may hand out the longer server's slot.
    const NNTPServerObjectPtr upSlot = controller.requestConnectionForServerID(QStringLiteral("512"));
    ASSERT_NE(upSlot, nullptr);
    EXPECT_EQ(upSlot->alias(), QStringLiteral("Shorter"));
    // "1234" is Shorter's id, but its only slot was already taken through its upload id "512".
    EXPECT_EQ(controller.requestConnectionForServerID(QStringLiteral("1234")), nullptr);
    EXPECT_EQ(controller.requestConnectionForServerID(QStringLiteral("12345678"))->alias(),
              QStringLiteral("Longer"));
}

// Many threads take and give back slots of one server as fast as they can:
// no slot is ever held twice and never more than its connections are in use.
TEST_F(ServerList, TwoThreadsNeverGetTheSameSlot)
{
    // A has 4 slots and B 3. Odd threads ask for A by id, even threads take any free slot.
    const NNTPServerObjectPtr a = add("A", 4);
    add("B", 3);
    controller.buildLocalArrays();
    const QList<NNTPServerObjectPtr> slotList = controller.normalServersArray();
    // One counter per slot, by its position in the slot list; a value above 1 would mean two
    // threads hold it at once.
    std::vector<std::atomic<int>> holders(slotList.size());
    std::atomic<int> inUse{0};
    std::atomic<int> peak{0};
    std::atomic<bool> doubleHeld{false};
    std::atomic<int> taken{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                const NNTPServerObjectPtr slot =
                    controller.requestConnectionForServerID(t % 2 ? a->serverID() : QString());
                if (!slot) continue;
                taken.fetch_add(1);
                const qsizetype index = slotList.indexOf(slot);
                if (holders[index].fetch_add(1) != 0) doubleHeld = true;
                if (slot->serverID() == a->serverID()) {
                    // Raises peak to the number of A slots held right now; the compare-exchange
                    // retries until peak is at least that number.
                    const int now = inUse.fetch_add(1) + 1;
                    int seen = peak.load();
                    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                    }
                    inUse.fetch_sub(1);
                }
                // Counters drop before the slot is released, so a thread taking it next never sees
                // this holder still counted.
                holders[index].fetch_sub(1);
                slot->setIsInUse(false);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_FALSE(doubleHeld.load());
    EXPECT_LE(peak.load(), 4);
    // Guards against a run where almost no thread ever got a slot.
    EXPECT_GT(taken.load(), 1000);
    // Every slot has been given back.
    EXPECT_EQ(controller.getTotalServersInUse(), 0);
}

TEST_F(ServerList, ChangesFoundWhenTheSettingsWindowCloses)
{
    add("A", 2);
    add("B", 1);
    controller.buildLocalArrays();
    NotificationRecorder recorder({"NNTPServerListChanged", "RebuildStatsUsageGraph"});
    // Copies of each server, so setters on the live list leave the snapshot unchanged.
    const auto snapshot = [this] {
        QList<NNTPServerObjectPtr> copies;
        for (const auto& s : controller.arrayNNTPServers())
            copies.append(s->copy());
        return copies;
    };

    // Only the statistics flag and nothing at all: no change, no save.
    QList<NNTPServerObjectPtr> old = snapshot();
    controller.arrayNNTPServers()[0]->setShowStats(0);
    // A change to the statistics flag alone posts nothing, and neither does comparing with an
    // equal snapshot.
    controller.compareNNTPChangesWithArray(old);
    controller.compareNNTPChangesWithArray(snapshot());
    EXPECT_TRUE(recorder.names().isEmpty());
    EXPECT_FALSE(controller.shouldSaveNNTPServers());

    // Only a colour: the graph is rebuilt, the list saved.
    old = snapshot();
    controller.arrayNNTPServers()[1]->setColor(Qt::red);
    // A colour change alone posts only the graph rebuild, but still marks the list for saving.
    controller.compareNNTPChangesWithArray(old);
    EXPECT_EQ(recorder.names(), QStringList({"RebuildStatsUsageGraph"}));
    EXPECT_TRUE(controller.shouldSaveNNTPServers());
    ASSERT_TRUE(controller.saveNNTPServers());
    const QList<NNTPServerObjectPtr> stored = DBNNTPServers().loadAllNNTPServers();
    ASSERT_EQ(stored.size(), 2);
    // The stored colour is four channels with three decimals; for red, the red channel comes first
    // and alpha last.
    EXPECT_EQ(DBNNTPServers::convertColorToString(stored[1]->color()),
              QStringLiteral("1.000 0.000 0.000 1.000"));

    // A server setting (and a colour with it): the list changed.
    old = snapshot();
    controller.arrayNNTPServers()[0]->setColor(Qt::yellow);
    controller.arrayNNTPServers()[1]->setPort(563);
    // A port change plus a colour change posts the graph rebuild first, then the list change.
    controller.compareNNTPChangesWithArray(old);
    EXPECT_EQ(recorder.names(), QStringList({"RebuildStatsUsageGraph", "NNTPServerListChanged"}));

    // A server added.
    old = snapshot();
    // Adding a server counts as a list change.
    controller.createNewNNTPServer();
    controller.compareNNTPChangesWithArray(old);
    EXPECT_EQ(recorder.names().last(), QStringLiteral("NNTPServerListChanged"));
}

TEST_F(ServerList, TheListIsLoadedFromTheStoreAtStart)
{
    const NNTPServerObjectPtr a = add("A", 2);
    a->setPassword("pw");
    add("B", 1, true);
    ASSERT_TRUE(controller.saveNNTPServers());
    // A second controller reads the saved list at construction and builds its slot lists without
    // an explicit buildLocalArrays call.
    NNTPServersController second;
    EXPECT_EQ(aliasesOf(second.arrayNNTPServers()), QStringList({"A", "B"}));
    EXPECT_EQ(second.arrayNNTPServers()[0]->password(), QStringLiteral("pw"));
    EXPECT_EQ(second.normalServersArray().size(), 2);
    EXPECT_EQ(second.backupServersArray().size(), 1);
    EXPECT_EQ(
        LogFileReader(home.logFilePath()).linesContaining("News servers loaded from database :: 2").size(),
        1);
}

TEST_F(ServerList, EndpointOfEachDirection)
{
    const NNTPServerObjectPtr s = add("A", 1);
    s->setAddress("down.example");
    s->setPort(563);
    s->setSsl(true);
    s->setUsername("user");
    s->setPassword("pw");
    s->setUpAddress("stale.example");
    s->setUpPassword("stale");
    s->setUpRequiresLogin(false);

    // With the default upload-is-download setting, the upload endpoint takes the download address,
    // port, SSL, login and password, but keeps the upload server id.
    NNTPEndpoint up = s->endpoint(true);
    EXPECT_EQ(up.serverID, s->upServerID());
    EXPECT_EQ(up.address, QStringLiteral("down.example"));
    EXPECT_EQ(up.port, 563);
    EXPECT_TRUE(up.ssl);
    EXPECT_TRUE(up.requiresLogin);
    EXPECT_EQ(up.password, QStringLiteral("pw"));
    // Port 0 gives port 119 and turns SSL off, even though SSL is set.
    s->setPort(0);
    up = s->endpoint(true);
    EXPECT_EQ(up.port, 119);
    EXPECT_FALSE(up.ssl);

    // Once upload is separate, the stored upload address, password and login flag are used.
    s->setUploadIsDownloadServer(false);
    up = s->endpoint(true);
    EXPECT_EQ(up.address, QStringLiteral("stale.example"));
    EXPECT_EQ(up.password, QStringLiteral("stale"));
    EXPECT_FALSE(up.requiresLogin);
    const NNTPEndpoint down = s->endpoint(false);
    EXPECT_EQ(down.serverID, s->serverID());
    EXPECT_EQ(down.address, QStringLiteral("down.example"));
    EXPECT_EQ(down.username, QStringLiteral("user"));
}

// The posting id is the download id while upload uses the download server, and the upload id
// otherwise.
TEST(PostJobServer, PostingIdFollowsTheUploadEndpointSetting)
{
    NNTPServerObject server;
    server.setServerID(QStringLiteral("down"));
    server.setUpServerID(QStringLiteral("up"));
    server.setUploadIsDownloadServer(true);
    EXPECT_EQ(server.postingServerID(), "down");
    server.setUploadIsDownloadServer(false);
    EXPECT_EQ(server.postingServerID(), "up");
}

TEST_F(ServerList, StatisticsSeeEveryServerWithItsColourAndShowFlag)
{
    NNTPServerObjectPtr a = add("A", 2);
    NNTPServerObjectPtr b = add("B", 1);
    a->setColor(QColor(10, 20, 30));
    b->setShowStats(0);
    // Every server appears in list order, including one whose statistics are hidden, with its
    // colour and show flag.
    const QList<StatsServerInfo> seen = controller.statsServers();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].serverID, a->serverID());
    EXPECT_EQ(seen[0].alias, "A");
    EXPECT_EQ(seen[0].color, QColor(10, 20, 30));
    EXPECT_TRUE(seen[0].showStats);
    EXPECT_FALSE(seen[1].showStats);
}
