/*
 * Keeps the server list read from the store and builds connection slots from it. Each enabled
 * server gives `maxConnections` copies, which go to the normal or the backup array, and each slot
 * gets a table row. The slot arrays are built without the lock and swapped in under `slotsLock_`.
 * Connection threads therefore see either the old arrays or the new ones. Connection threads take
 * slots through `requestConnectionForServerID`. When the settings window closes, the comparison
 * decides which notification goes out and marks the list for saving.
 */
#include "nntp/NNTPServersController.h"

#include "core/Logger.h"
#include "nntp/DBNNTPServers.h"
#include "platform/NotificationHub.h"

#include <QSet>

NNTPServersController::NNTPServersController()
{
    // The slots are built from the list just loaded, so loading has to come first.
    loadNNTPServers();
    buildLocalArrays();
}

NNTPServersController::~NNTPServersController() = default;

void NNTPServersController::loadNNTPServers()
{
    DBNNTPServers store;
    arrayNNTPServers_ = store.loadAllNNTPServers();
    BLOG(1, "News servers loaded from database :: %ld", long(arrayNNTPServers_.size()));
    // Cleared first, so a read that works after a failed one no longer reports that failure.
    storeReadFailure_.clear();
    if (!store.readFailure().isEmpty()) {
        store.logReadFailure();
        storeReadFailure_ = store.readFailureText(
            QStringLiteral("cannot be read"),
            QStringLiteral("The news servers stored in it cannot be used until it can be read. The file is "
                           "left as it is."));
    }
    // Sent even when the read failed; the list is then whatever the store returned.
    Q_EMIT arrayNNTPServersChanged();
}

void NNTPServersController::buildLocalArrays()
{
    QList<NNTPServerObjectPtr> normal;
    QList<NNTPServerObjectPtr> backup;
    arrayTableViewConnections_.clear();
    for (const NNTPServerObjectPtr& server : std::as_const(arrayNNTPServers_)) {
        // A disabled server gets no slots and no table rows.
        if (!server->enabled()) continue;
        server->setAuthFailed(false);
        // A server with 3 connections gives three slots. A count of 0 or less gives none.
        for (qint64 i = 0; i < server->maxConnections(); ++i) {
            NNTPServerObjectPtr slot = server->copy();
            // The copy takes over the server's own `isInUse`, so every new slot is freed here.
            slot->setIsInUse(false);
            // Lets the counts and id lists check the server's `authFailed` instead of the slot's.
            slot->setMainNNTPServerObject(server);
            (server->isbackupServerOnly() ? backup : normal).append(slot);
            createTableViewObjects(slot);
        }
    }
    {
        QMutexLocker locker(&slotsLock_);
        normalServersArray_ = std::move(normal);
        backupServersArray_ = std::move(backup);
    }
    Q_EMIT arrayTableViewConnectionsChanged();
}

void NNTPServersController::createTableViewObjects(const NNTPServerObjectPtr& slot)
{
    auto row = TVConnectionsObject::create();
    // Numbered from 1 in build order: the slots of each server in turn, normal and backup ones
    // mixed.
    row->setNr(arrayTableViewConnections_.size() + 1);
    row->setAlias(slot->alias());
    row->setTitle(QString());
    row->setFilename(QString());
    row->setNntpObject(slot);
    row->setLastresponse(slot->isbackupServerOnly() ? QStringLiteral("Ready (backup server)")
                                                    : QStringLiteral("Ready"));
    // Slot and row point at each other, so a connection can update its own row.
    slot->setUiConnectionObject(row);
    arrayTableViewConnections_.append(row);
}

NNTPServerObjectPtr NNTPServersController::createNewNNTPServer()
{
    auto server = NNTPServerObject::create();
    server->setShowStats(1);
    server->setColor(createRandomColor());
    // The new server goes last in the list and stays in memory only until `saveNNTPServers` runs.
    arrayNNTPServers_.append(server);
    Q_EMIT arrayNNTPServersChanged();
    return server;
}

QColor NNTPServersController::createRandomColor()
{
    return DBNNTPServers::createRandomColor();
}

qint64 NNTPServersController::availableSlots(const QList<NNTPServerObjectPtr>& slotList)
{
    qint64 count = 0;
    for (const NNTPServerObjectPtr& slot : slotList) {
        const NNTPServerObjectPtr server = slot->mainNNTPServerObject();
        // A server with 5 slots whose login failed adds 0. A slot with no server left adds
        // nothing.
        if (server && !server->authFailed()) ++count;
    }
    return count;
}

qint64 NNTPServersController::getTotalNormalServersAvailable() const
{
    QMutexLocker locker(&slotsLock_);
    return availableSlots(normalServersArray_);
}

qint64 NNTPServersController::getTotalBackupServersAvailable() const
{
    QMutexLocker locker(&slotsLock_);
    return availableSlots(backupServersArray_);
}

qint64 NNTPServersController::getTotalServersInUse() const
{
    QMutexLocker locker(&slotsLock_);
    QSet<QString> inUse;
    for (const auto* slotList : {&normalServersArray_, &backupServersArray_}) {
        for (const NNTPServerObjectPtr& slot : *slotList) {
            // The set counts servers, not slots: three busy slots of one server count as 1.
            if (slot->isInUse()) inUse.insert(slot->serverID());
        }
    }
    return inUse.size();
}

QStringList NNTPServersController::serverIDsOf(const QList<NNTPServerObjectPtr>& slotList, bool uploadOnly)
{
    QStringList ids;
    for (const NNTPServerObjectPtr& slot : slotList) {
        const NNTPServerObjectPtr server = slot->mainNNTPServerObject();
        if (!server || server->authFailed()) continue;
        if (uploadOnly && !server->upEnabled()) continue;
        const QString id = server->serverID();
        // Each id appears once, in the order its first slot comes.
        if (!ids.contains(id)) ids.append(id);
    }
    return ids;
}

QStringList NNTPServersController::getNormalServerIDs() const
{
    QMutexLocker locker(&slotsLock_);
    return serverIDsOf(normalServersArray_, false);
}

QStringList NNTPServersController::getBackupServerIDs() const
{
    QMutexLocker locker(&slotsLock_);
    return serverIDsOf(backupServersArray_, false);
}

QStringList NNTPServersController::getUploadServerIDs() const
{
    QMutexLocker locker(&slotsLock_);
    // Backup ids go after the normal ones, and only those not in the list yet.
    QStringList ids = serverIDsOf(normalServersArray_, true);
    for (const QString& id : serverIDsOf(backupServersArray_, true)) {
        if (!ids.contains(id)) ids.append(id);
    }
    return ids;
}

NNTPServerObjectPtr NNTPServersController::getNNTPServerObjectForServerID(const QString& serverID) const
{
    // Exactly: ids are decimal numbers of any length, and a short id is
    // contained in many longer ones.
    for (const NNTPServerObjectPtr& server : arrayNNTPServers_) {
        if (server->serverID() == serverID) return server;
    }
    return nullptr;
}

NNTPServerObjectPtr NNTPServersController::requestConnectionForServerID(const QString& serverID)
{
    QMutexLocker locker(&slotsLock_);
    for (const auto* slotList : {&normalServersArray_, &backupServersArray_}) {
        for (const NNTPServerObjectPtr& slot : *slotList) {
            // An empty id matches any slot. Otherwise a slot matches by its download id or its
            // upload id.
            if (!serverID.isEmpty() && slot->serverID() != serverID && slot->upServerID() != serverID)
                continue;
            // Slots already in use are passed over. Holding the lock keeps the arrays from being
            // replaced while the search runs.
            if (slot->takeSlot()) return slot;
        }
    }
    return nullptr;
}

QList<NNTPServerObjectPtr> NNTPServersController::normalServersArray() const
{
    QMutexLocker locker(&slotsLock_);
    // The list is copied under the lock so the caller can walk it without the lock. The slot
    // objects themselves are shared.
    return normalServersArray_;
}

QList<NNTPServerObjectPtr> NNTPServersController::backupServersArray() const
{
    QMutexLocker locker(&slotsLock_);
    return backupServersArray_;
}

void NNTPServersController::compareNNTPChangesWithArray(const QList<NNTPServerObjectPtr>& oldList)
{
    const NNTPServerListChanges changes =
        DBNNTPServers::compareOldNNTPServersArray(oldList, arrayNNTPServers_);
    // A server change wins over a colour change. When nothing changed, the save flag keeps
    // whatever value it had.
    if (changes.server) {
        shouldSaveNNTPServers_.store(true);
        NotificationHub::defaultCenter().post(QStringLiteral("NNTPServerListChanged"), this);
    } else if (changes.color) {
        shouldSaveNNTPServers_.store(true);
        NotificationHub::defaultCenter().post(QStringLiteral("RebuildStatsUsageGraph"), this);
    }
}

bool NNTPServersController::saveNNTPServers()
{
    DBNNTPServers store;
    // The save flag stays set whether or not the write succeeds.
    return store.saveAllNNTPServers(arrayNNTPServers_);
}

QList<StatsServerInfo> NNTPServersController::statsServers() const
{
    QList<StatsServerInfo> servers;
    for (const NNTPServerObjectPtr& server : arrayNNTPServers_)
        servers.append({server->serverID(), server->alias(), server->color(), server->showStats() != 0});
    return servers;
}
