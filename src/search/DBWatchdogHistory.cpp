/*
 * Keeps each Watchdog entry's match history as rows of the history table, tied to the entry by
 * watchdogid, which holds the entry's tag. The loading, saving, removing and optimizing methods
 * remake the file with startDB when it has gone missing, then read or write through dbToObj and
 * DBTableWrite. Loading stamps every history object of one call with the same tag, derived from
 * the entry's now(). connectionOpened adds the index that the per-entry queries rely on.
 */
#include "search/DBWatchdogHistory.h"

#include "core/Logger.h"
#include "platform/StringFormat.h"
#include "search/DeepLookupStoreValues.h"

#include <QFile>
#include <QHash>

#include <sqlite3.h>

namespace {

DBStoreDefinition makeDefinition()
{
    DBStoreDefinition d;
    d.className = QStringLiteral("DBWatchdogHistory");
    d.storeName = QStringLiteral("Watchdog history");
    d.description = QStringLiteral("The Watchdog history");
    d.databaseFilename = QStringLiteral("watchdoghistory.db");
    d.dbversion = DBWatchdogHistory::kVersion;
    d.versionRule = DBStoreDefinition::VersionRule::Recreate;
    // ID plus six value columns makes the 7 of kColumns.
    d.tables.append({QStringLiteral("CREATE TABLE IF NOT EXISTS history (ID INTEGER PRIMARY KEY, watchdogid "
                                    "INTEGER, title TEXT, date INTEGER, filedate INTEGER, bytes TEXT, qid TEXT)"),
                     QStringLiteral("(1) Failed to create Watchdog history database.")});
    d.notFoundText = QStringLiteral("Watchdog history database not found. Creating a new one.");
    d.openFailedText = QStringLiteral("Failed to open/create Watchdog history database.");
    d.infoFailedText = QStringLiteral("(2) Failed to create Watchdog history info database.");
    d.incompatibleText = QStringLiteral("Watchdog history database is not compatible with app version.");
    d.oldVersionFormat = QStringLiteral("%s Old Watchdog history database version detected: %@ (current:v%ld) "
                                        "(required:v%ld). Removing old database.");
    return d;
}

} // namespace

DBWatchdogHistory::DBWatchdogHistory() : DBStore(makeDefinition())
{
    startDB();
    checkVersion();
}

void DBWatchdogHistory::loadHistoryForWatchdog(Watchdog& entry)
{
    if (!QFile::exists(databasePath())) startDB();
    // Every object loaded in this call gets the same tag, the entry's now() times 10,000,000; a
    // now() of 3 gives 30,000,000.
    const qint64 tag = entry.now() * 10000000;
    entry.setHistory(loadObjects<WatchdogHistoryObj>(
        sformat(u"SELECT * FROM history WHERE watchdogid = %ld ORDER BY ID;", entry.tag()),
        [&](const QStringList& row) { return dbToObj(row, tag); }));
}

void DBWatchdogHistory::loadHistoryForWatchdogs(const QList<WatchdogPtr>& entries)
{
    if (entries.isEmpty()) return;
    if (!QFile::exists(databasePath())) startDB();
    QHash<qint64, QList<WatchdogHistoryObj>> byEntry;
    // Each tag starts with an empty list, so an entry without rows still gets its history cleared;
    // two entries with the same tag share one list.
    for (const WatchdogPtr& w : entries) byEntry.insert(w->tag(), {});
    // The tag comes from the first entry's clock and is used for every row of the pass.
    const qint64 tag = entries.first()->now() * 10000000;
    // A row of another width stops the load, as it does for one entry.
    dbQuery(QStringLiteral("SELECT * FROM history ORDER BY ID;"), [&](const QStringList& row) {
        std::optional<WatchdogHistoryObj> h = dbToObj(row, tag);
        if (!h) return false;
        auto it = byEntry.find(h->watchdogid);
        // Rows whose watchdogid belongs to none of the entries are read and dropped.
        if (it != byEntry.end()) it->append(std::move(*h));
        return true;
    });
    for (const WatchdogPtr& w : entries) w->setHistory(byEntry.value(w->tag()));
}

std::optional<WatchdogHistoryObj> DBWatchdogHistory::dbToObj(const QStringList& row, qint64 tag) const
{
    if (!rowHasColumns(row, kColumns)) return std::nullopt;
    using DeepLookupStoreValues::integer;
    WatchdogHistoryObj h;
    // Column 0, the row ID, is not read; watchdogid is kept in the object so that the batch load
    // can sort rows by entry.
    h.tag = tag;
    h.watchdogid = integer(row[1]);
    h.title = row[2];
    h.date = integer(row[3]);
    h.filedate = integer(row[4]);
    h.bytesString = row[5];
    h.qid = row[6];
    return h;
}

bool DBWatchdogHistory::saveHistoryForWatchdog(const Watchdog& entry)
{
    if (!QFile::exists(databasePath())) startDB();
    QList<QVariantList> rows;
    rows.reserve(entry.history().size());
    for (const WatchdogHistoryObj& h : entry.history())
        rows.append({entry.tag(), h.title, h.date, h.filedate, h.bytesString, h.qid});
    // The old rows go in the same transaction as the new ones come in.
    const DBTableWrite clear = DBTableWrite::fromRows(
        QStringLiteral("history"), sformat(u"DELETE FROM history WHERE watchdogid = %ld", entry.tag()),
        {QVariantList()});
    const DBTableWrite insert = DBTableWrite::fromRows(
        QStringLiteral("history"),
        QStringLiteral("INSERT INTO history (watchdogid,title,date,filedate,bytes,qid) VALUES (?,?,?,?,?,?)"), rows);
    // The clear runs before the insert, so the new rows survive. With an empty history only the
    // delete does anything, which leaves the entry without rows. Append mode keeps the rows of
    // other entries.
    const bool saved = writeTables({clear, insert}, WriteMode::Append);
    if (saved)
        BLOG(2, "Watchdog history saved to database :: %ld items", qint64(rows.size()));
    else
        BLOG(4, "Error saving Watchdog history to database.");
    return saved;
}

bool DBWatchdogHistory::removeHistoryForWatchdogTags(const QList<qint64>& tags)
{
    // An empty list returns true without opening the file; tags 4 and 9 give IN (4,9).
    if (tags.isEmpty()) return true;
    if (!QFile::exists(databasePath())) startDB();
    QStringList list;
    for (qint64 tag : tags) list.append(QString::number(tag));
    return writeTable(DBTableWrite::fromRows(QStringLiteral("history"),
                                             sformat(u"DELETE FROM history WHERE watchdogid IN (%@)",
                                                     list.join(u',')),
                                             {QVariantList()}),
                      WriteMode::Append);
}

void DBWatchdogHistory::optimizeHistory()
{
    if (!QFile::exists(databasePath())) startDB();
    optimizeDatabase();
    BLOG(1, "Successfully optimised the Watchdog History database.");
}

void DBWatchdogHistory::connectionOpened(sqlite3* db)
{
    // The base setup runs first. IF NOT EXISTS lets the index statement run again on every new
    // connection without error.
    DBStore::connectionOpened(db);
    sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS history_watchdogid ON history (watchdogid)", nullptr, nullptr,
                 nullptr);
}
