/*
 * Keeps one process-wide table that maps server identifier strings to small numbers in both
 * directions. `ids` is indexed by number and `tokens` maps back. A reader-writer lock lets lookups
 * run together and serializes additions.
 */
#include "queue/model/ServerIDRegistry.h"

#include <QHash>
#include <QReadWriteLock>
#include <QStringList>

namespace {

struct Registry
{
    QReadWriteLock lock;
    QHash<QString, int> tokens;
    QStringList ids;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

int ServerIDRegistry::tokenFor(const QString& serverID)
{
    Registry& r = registry();
    {
        QReadLocker reader(&r.lock);
        const auto it = r.tokens.constFind(serverID);
        if (it != r.tokens.constEnd()) return it.value();
    }
    // Another thread may have added the same identifier between the read unlock and this lock.
    // Without the second lookup it would get two numbers.
    QWriteLocker writer(&r.lock);
    const auto it = r.tokens.constFind(serverID);
    if (it != r.tokens.constEnd()) return it.value();
    // A number is the identifier's position in `ids`, so the first server gets 0, the next 1, and
    // serverIDForToken can index directly.
    const int token = int(r.ids.size());
    r.ids.append(serverID);
    r.tokens.insert(serverID, token);
    return token;
}

int ServerIDRegistry::findToken(const QString& serverID)
{
    Registry& r = registry();
    QReadLocker reader(&r.lock);
    return r.tokens.value(serverID, -1);
}

QString ServerIDRegistry::serverIDForToken(int token)
{
    Registry& r = registry();
    QReadLocker reader(&r.lock);
    if (token < 0 || token >= r.ids.size()) return QString();
    return r.ids.at(token);
}
