#include "core/DBLogKeeper.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <sqlite3.h>

#include <unistd.h>

namespace {

struct Kept
{
    sqlite3* db = nullptr;
    pid_t pid = 0; // a child made by fork() never uses its parent's
};

struct Registry
{
    QMutex mutex;
    QHash<QString, Kept> kept;
    ~Registry()
    {
        for (const Kept& k : std::as_const(kept))
            if (k.pid == ::getpid()) sqlite3_close_v2(k.db);
    }
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

void DBLogKeeper::hold(const QString& path)
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    const auto it = r.kept.constFind(path);
    if (it != r.kept.constEnd() && it->pid == ::getpid()) return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return;
    }
    sqlite3_busy_timeout(db, 1000);
    // Its close is never the one that folds the log back.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A read maps the log's index; the connection keeps it mapped.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return;
    }
    r.kept.insert(path, {db, ::getpid()});
}

void DBLogKeeper::release(const QString& path)
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    const Kept k = r.kept.take(path);
    if (k.db && k.pid == ::getpid()) sqlite3_close_v2(k.db);
}
