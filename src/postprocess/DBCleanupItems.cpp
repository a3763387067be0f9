/*
 * Stores the cleanup patterns through DBStore. The definition names cleanup.db and its fileitems
 * table, and the constructor opens the store and seeds a new one with the default patterns.
 * loadAll reads the rows back into CleanupItem values, and saveAll replaces all of them. Both
 * writes go through writeFileItemsToDB and differ only in write mode.
 */
#include "postprocess/DBCleanupItems.h"

#include "core/DBStatement.h"
#include "core/Logger.h"

#include <QFileInfo>

namespace {

DBStoreDefinition cleanupDefinition()
{
    DBStoreDefinition d;
    d.className = QStringLiteral("DBCleanupItems");
    d.storeName = QStringLiteral("Cleanup");
    d.description = QStringLiteral("The clean-up patterns");
    d.databaseFilename = QStringLiteral("cleanup.db");
    // The version is recorded with the store, but VersionRule::None opens an existing file
    // whatever version it holds.
    d.dbversion = 100;
    d.tables = {
        {QStringLiteral("CREATE TABLE IF NOT EXISTS fileitems (ID INTEGER PRIMARY KEY, state INTEGER, "
                        "item TEXT, INFO TEXT)"),
         QString()}};
    d.versionRule = DBStoreDefinition::VersionRule::None;
    d.incompatibleText = QStringLiteral("CleanupItems database is not compatible with app version.");
    return d;
}

} // namespace

DBCleanupItems::DBCleanupItems() : DBStore(cleanupDefinition())
{
    const QString folder = databaseFolder();
    // This runs before startDB, which creates the file when it is missing. The file name is
    // spelled here apart from databaseFilename, so the two must change together.
    const bool existed = !folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/cleanup.db"));
    startDB();
    // A new store that did not take its first items is removed again, so
    // that the next start makes it anew with them rather than keep an empty
    // list for good (a removal that fails is logged by deleteDBFromDisk).
    if (!existed && QFileInfo::exists(databasePath()) && !writeFileItemsToDB(createInitialItems(), WriteMode::Append))
        (void)deleteDBFromDisk();
}

QList<CleanupItem> DBCleanupItems::createInitialItems()
{
    // Each entry is checkbox, pattern and description, in the order the user sees them. Seven of
    // the eleven start checked, for example *.par2 on and *.nfo off.
    return {
        {true, QStringLiteral("*.par2"), QStringLiteral("PAR2 repair files")},
        {false, QStringLiteral("*.nfo"), QStringLiteral("NFO files")},
        {true, QStringLiteral("*.nzb"), QStringLiteral("NZB files")},
        {true, QStringLiteral("*.url"), QStringLiteral("HTML links")},
        {true, QStringLiteral("*.log"), QStringLiteral("Log files")},
        {false, QStringLiteral("*.m3u"), QStringLiteral("Music playlists")},
        {false, QStringLiteral("*.png"), QStringLiteral("PNG images")},
        {true, QStringLiteral("*.gif"), QStringLiteral("GIF images")},
        {false, QStringLiteral("*.tif"), QStringLiteral("TIF images")},
        {true, QStringLiteral("*.sfv"), QStringLiteral("SFV files")},
        {true, QStringLiteral("*.srr"), QStringLiteral("SRR files")},
    };
}

QList<CleanupItem> DBCleanupItems::loadAll()
{
    const QList<CleanupItem> items =
        loadObjects<CleanupItem>(QStringLiteral("SELECT * FROM fileitems;"),
                                 [this](const QStringList& row) -> std::optional<CleanupItem> {
                                     // Columns arrive as ID, state, item, INFO, and a row with
                                     // fewer than four gives no item. A state of 0 reads as
                                     // unchecked and any other number as checked.
                                     if (!rowHasColumns(row, 4)) return std::nullopt;
                                     return CleanupItem(row[1].toLongLong() != 0, row[2], row[3]);
                                 });
    BLOG(2, "Cleanup items loaded from database :: %ld items", long(items.size()));
    return items;
}

bool DBCleanupItems::saveAll(const QList<CleanupItem>& items)
{
    const bool saved = writeFileItemsToDB(items, WriteMode::Replace);
    if (saved)
        BLOG(2, "Cleanup items saved to database :: %ld items", long(items.size()));
    else
        BLOG(4, "Error saving cleanup items to database.");
    return saved;
}

bool DBCleanupItems::writeFileItemsToDB(const QList<CleanupItem>& items, WriteMode mode)
{
    DBTableWrite write;
    write.table = QStringLiteral("fileitems");
    // ID is not bound, so the table's INTEGER PRIMARY KEY numbers each row.
    write.statement = QStringLiteral("INSERT INTO fileitems (state,item,info) VALUES (?,?,?)");
    write.rowCount = items.size();
    // The callback captures items by reference, so it is valid only while items lives, which here
    // means during this call.
    write.bindRow = [&items](DBStatement& st, qsizetype row) {
        const CleanupItem& item = items[row];
        st.bindInteger(1, item.checkbox ? 1 : 0);
        st.bindText(2, item.searchItem);
        st.bindText(3, item.info);
        return true;
    };
    return writeTable(write, mode);
}
