/*
 * Describes the usage-statistics store to the DBStore base and builds its SQL. Reads by day or by
 * period are formatted statements run through dbQuery. Writes are DBTableWrite descriptions, with
 * a statement plus bound rows, handed to writeTable or writeTables. Saving days pairs a delete of
 * those days with the inserts in a single write.
 */
#include "stats/DBStatsUsage.h"

#include "core/Utils.h"
#include "platform/StringFormat.h"

namespace {

// Values of the `type` column: 1 marks an hour row, 2 a day row.
constexpr qint64 kHourRow = 1;
constexpr qint64 kDayRow = 2;

} // namespace

DBStoreDefinition DBStatsUsage::makeDefinition()
{
    DBStoreDefinition d;
    d.className = QStringLiteral("DBStatsUsage");
    d.storeName = QStringLiteral("Statistics");
    d.description = QStringLiteral("The usage statistics");
    d.databaseFilename = QStringLiteral("stats_usage.db");
    // Version 100 with rule None: the version is written but not checked.
    d.dbversion = 100;
    d.versionRule = VersionRule::None;
    // Written with every save of the queue while the program runs.
    d.writeAheadLog = true;
    d.tables.append({QStringLiteral("CREATE TABLE IF NOT EXISTS stats (ID INTEGER PRIMARY KEY, type INTEGER, "
                                    "serverid TEXT, date INTEGER, bytes INTEGER, ubytes INTEGER)"),
                     QStringLiteral("(1) Failed to create Statistics database.")});
    d.infoFailedText = QStringLiteral("(2) Failed to create Statistics database.");
    return d;
}

DBStatsUsage::DBStatsUsage() : DBStore(makeDefinition())
{
    startDB();
}

QList<QStringList> DBStatsUsage::loadStatsForDay(qint64 day)
{
    // Day d covers hour numbers d×24 up to d×24+23. Day 10 matches type-1 rows dated 240 to 263
    // and type-2 rows dated 10.
    return dbQuery(sformat(
        u"SELECT * FROM stats WHERE (type = %d AND date >= %ld AND date < %ld) OR (type = %d AND date = %ld);",
        kHourRow, day * 24, (day + 1) * 24, kDayRow, day));
}

QList<QStringList> DBStatsUsage::collectDataForPeriod(qint64 firstDay, qint64 lastDay)
{
    // Both ends are inclusive, and type is not filtered: hour numbers inside the range also match.
    return dbQuery(
        sformat(u"SELECT * FROM stats WHERE date >= %ld AND date <= %ld ORDER BY date ASC,bytes DESC;",
                firstDay, lastDay));
}

DBTableWrite DBStatsUsage::deleteDays(const QList<qint64>& days)
{
    QList<QVariantList> rows;
    rows.reserve(days.size());
    // Each day becomes one row of bound values matching the filter in loadStatsForDay. An empty
    // list of days gives no rows.
    for (qint64 day : days)
        rows.append({kHourRow, day * 24, (day + 1) * 24, kDayRow, day});
    return DBTableWrite::fromRows(
        QStringLiteral("stats"),
        QStringLiteral("DELETE FROM stats WHERE (type = ? AND date >= ? AND date < ?) OR (type = ? AND date = ?)"),
        rows);
}

DBTableWrite DBStatsUsage::insertRecords(const QList<StatsUsageObject>& records)
{
    DBTableWrite w;
    w.table = QStringLiteral("stats");
    w.statement = QStringLiteral("INSERT INTO stats (type,serverid,date,bytes,ubytes) VALUES (?,?,?,?,?)");
    w.rowCount = records.size();
    // The lambda holds `records` by reference, so the write must run while that list lives, as it
    // does inside saveStatsForDays. Bind positions start at 1 and `row` at 0.
    w.bindRow = [&records](DBStatement& st, qsizetype row) {
        const StatsUsageObject& r = records[row];
        st.bindInteger(1, kDayRow); // whatever the record's own type
        st.bindText(2, r.serverID);
        st.bindInteger(3, r.date);
        // Byte totals are clamped to the int64 range before binding.
        st.bindInteger(4, Utils::clampToInt64(r.bytes));
        st.bindInteger(5, Utils::clampToInt64(r.ubytes));
        return true;
    };
    return w;
}

bool DBStatsUsage::saveStatsForDay(qint64 day, const QList<StatsUsageObject>& records)
{
    // A single day is saved as a one-day list of saveStatsForDays.
    return saveStatsForDays({day}, records);
}

bool DBStatsUsage::saveStatsForDays(const QList<qint64>& days, const QList<StatsUsageObject>& records,
                                    Commit commit)
{
    // The deletion and the inserts are one write, so a failure anywhere
    // (a locked or full file, a crash) leaves the days' old rows in place.
    // Only the saved days go: a clock set back must not wipe later days.
    return writeTables({deleteDays(days), insertRecords(records)}, WriteMode::Append, commit);
}

bool DBStatsUsage::writeStatsToDB(const QList<StatsUsageObject>& records)
{
    // Rows are appended without deleting any, so calling this twice with the same records stores
    // them twice.
    return writeTable(insertRecords(records), WriteMode::Append);
}

bool DBStatsUsage::deleteAllRecordsForServerID(const QString& serverID)
{
    // Bound, not pasted into the statement: a server id is user data.
    return writeTable(DBTableWrite::fromRows(QStringLiteral("stats"),
                                             QStringLiteral("DELETE FROM stats WHERE serverid = ?"),
                                             {{serverID}}),
                      WriteMode::Append);
}

bool DBStatsUsage::clearDatabase()
{
    // Only the stats table is cleared.
    return clearTables({QStringLiteral("stats")});
}
