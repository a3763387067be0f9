/*
 * Writes the download and upload queue snapshot into the one table "queue" and reads it back as
 * rows of text. rowsOf flattens the snapshot into one row per job, part and article: a job first,
 * then each of its parts, each part followed by its articles. A row's ID is its position plus one,
 * so a part or article row knows its owner's ID before anything is written. saveQueue's bindRow
 * maps each row index back to its RowRef and picks bindJob, bindPart or bindArticle, each binding
 * only the columns that kind of row uses. storeJobFolder changes a single job row in place
 * instead.
 */
#include "queue/state/DBSaveRestore.h"

#include <QFileInfo>

#include <cmath>
#include <vector>

namespace {

const QString kFileName = QStringLiteral("savestate.db");
// ORDER BY ID hands rows back in the order rowsOf numbered them, so a job comes before its parts
// and a part before its articles.
const QString kSelectAll = QStringLiteral("SELECT * FROM queue ORDER BY ID;");

const QString kCreate = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS queue (ID INTEGER PRIMARY KEY, type INTEGER, identifier TEXT, title TEXT, "
    "status INTEGER, paused INTEGER, password TEXT, bytes INTEGER, ispar INTEGER, ismainpar INTEGER, "
    "issample "
    "INTEGER, totsegments INTEGER, path TEXT, restorepoint INTEGER, groups TEXT, maxsize INTEGER, serverid "
    "TEXT, embnzb INTEGER, isnzb INTEGER)");
// The placeholders follow the column order of kCreate, which must match the Column enum for
// param() to hit the right one.
const QString kInsert = QStringLiteral(
    "INSERT INTO queue (ID,type,identifier,title,status,paused,password,bytes,ispar,ismainpar,issample,"
    "totsegments,path,restorepoint,groups,maxsize,serverid,embnzb,isnzb) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

DBStoreDefinition storeDefinition()
{
    DBStoreDefinition def;
    def.className = QStringLiteral("DBSaveRestore");
    def.storeName = QStringLiteral("SaveState");
    def.description = QStringLiteral("The saved download queue");
    def.databaseFilename = kFileName;
    def.dbversion = 101;
    def.tables = {{kCreate, QStringLiteral("(1) Failed to create queue table in SaveState database.")}};
    def.versionRule = DBStoreDefinition::VersionRule::None;
    def.writeAheadLog = true;
    def.notFoundText = QStringLiteral("SaveState Database not found. Creating a new one.");
    def.openFailedText = QStringLiteral("Failed to open/create SaveState database.");
    def.infoFailedText = QStringLiteral("(2) Failed to create dbinfo table in SaveState database.");
    def.incompatibleText = QStringLiteral("Incompatible SaveState version. Import is cancelled.");
    return def;
}

// Parameter numbers are column positions plus one.
int param(DBSaveRestore::Column column)
{
    // ColID is 0 and binds the first '?', the ID; ColType is 1 and binds the second, "type".
    return int(column) + 1;
}

qint64 truncated(double value)
{
    // NaN or an infinity is stored as 0; otherwise the fraction is dropped toward zero, e.g.
    // 1234.9 becomes 1234 and -2.5 becomes -2.
    return std::isfinite(value) ? qint64(std::trunc(value)) : 0;
}

// Where one row of the table comes from: its job, part and article within
// the snapshot (-1 where the row is not of that kind), and the row it
// belongs to.
struct RowRef
{
    qsizetype entry = 0;
    qsizetype part = -1;
    qsizetype segment = -1;
    qint64 owner = 0; // the job's or part's row ID; 0 for a job
};

// Every row in the order it is written; a row's ID is its position plus one.
std::vector<RowRef> rowsOf(const SaveStateSnapshot& snapshot)
{
    std::vector<RowRef> rows;
    // Only a capacity hint: if rowCount() counted differently, the vector would just grow.
    rows.reserve(size_t(snapshot.rowCount()));
    const QList<SaveStateSnapshot::Entry>& entries = snapshot.entries();
    for (qsizetype e = 0; e < entries.size(); ++e) {
        rows.push_back({e, -1, -1, 0});
        // Read right after the push, the size is the job row's own ID. Example: job 1, its first
        // part 2, two articles 3 and 4, its next part 5 with owner 1.
        const qint64 jobId = qint64(rows.size());
        for (qsizetype p = 0; p < entries[e].parts.size(); ++p) {
            rows.push_back({e, p, -1, jobId});
            const qint64 partId = qint64(rows.size());
            for (qsizetype a = 0; a < entries[e].parts[p].segments.size(); ++a)
                rows.push_back({e, p, a, partId});
        }
    }
    return rows;
}

void bindJob(DBStatement& st, const SaveStateSnapshot::Job& job)
{
    using C = DBSaveRestore;
    // Upload and download rows give several columns different meanings, chosen here.
    const bool upload = job.upload;
    st.bindInteger(param(C::ColType), upload ? C::UploadRow : C::JobRow);
    st.bindText(param(C::ColIdentifier), job.qid);
    st.bindText(param(C::ColTitle), job.title);
    st.bindInteger(param(C::ColStatus), job.status);
    st.bindInteger(param(C::ColPaused), job.isPaused);
    st.bindText(param(C::ColPassword), job.password);
    st.bindInteger(param(C::ColBytes), truncated(job.bytes));
    // An upload keeps whether it makes an NZB in "ispar"; a download keeps whether it has repair
    // files.
    st.bindInteger(param(C::ColIspar), upload ? job.makeNZB : job.hasRepairFiles);
    if (upload) st.bindInteger(param(C::ColIssample), job.uploadNZB);
    st.bindInteger(param(C::ColTotsegments), job.totalSegments);
    // "path" holds the download URL for a download, and an upload's References only when it has
    // any.
    if (!upload)
        st.bindText(param(C::ColPath), job.downloadUrl);
    else if (!job.references.isEmpty())
        st.bindText(param(C::ColPath), job.references);
    // For an upload "restorepoint" holds whether it is a binary upload, not a restore point.
    st.bindInteger(param(C::ColRestorepoint), upload ? job.isBinaryUpload : job.restorePoint);
    st.bindText(param(C::ColGroups), job.groups);
    if (upload) {
        st.bindInteger(param(C::ColMaxsize), truncated(job.maxArticleSize));
        st.bindText(param(C::ColServerid), job.serverID);
    } else {
        // Only while an NZB file waits for deletion are "serverid" and "ismainpar" bound on a
        // download row.
        if (!job.nzbFileToDelete.isEmpty()) {
            st.bindText(param(C::ColServerid), job.nzbFileToDelete);
            st.bindInteger(param(C::ColIsmainpar), job.nzbFileForced);
        }
        // Example: a job paused for its disk and held for disk space stores 1 | 8 = 9.
        const qint64 stops = (job.diskNotReady ? C::JobStoppedForTheDisk : 0) |
                             (job.forceDownload ? C::JobGoesOnWithItsFiles : 0) |
                             (job.stoppedBeforeItsStatus ? C::JobStoppedBeforeItsStep : 0) |
                             (job.heldForDiskSpace ? C::JobHeldForDiskSpace : 0);
        st.bindInteger(param(C::ColIssample), stops);
        if (!job.stopReason.isEmpty()) st.bindText(param(C::ColMaxsize), job.stopReason);
    }
    st.bindInteger(param(C::ColEmbnzb), job.hasEmbeddedNZB);
    st.bindInteger(param(C::ColIsnzb), job.kind);
}

void bindPart(DBStatement& st, const SaveStateSnapshot::Job& job, const SaveStateSnapshot::Part& part,
              qint64 owner)
{
    using C = DBSaveRestore;
    st.bindInteger(param(C::ColType), C::FilepartRow);
    st.bindText(param(C::ColIdentifier), part.fid);
    st.bindText(param(C::ColTitle), part.filename);
    st.bindInteger(param(C::ColStatus), part.status);
    st.bindInteger(param(C::ColPaused), part.checkbox);
    st.bindInteger(param(C::ColBytes), truncated(part.bytes));
    st.bindInteger(param(C::ColIspar), part.ispar);
    st.bindInteger(param(C::ColIsmainpar), part.ismainpar);
    st.bindInteger(param(C::ColIssample), part.isSampleFile);
    st.bindInteger(param(C::ColTotsegments), part.totalSegments);
    // A part row's "path" is bound only for an upload with a file URL.
    if (job.upload && !part.fileUrl.isEmpty()) st.bindText(param(C::ColPath), part.fileUrl);
    // The owning job's row ID, which the reader uses to tie the part to its job.
    st.bindInteger(param(C::ColRestorepoint), owner);
    // The damage columns below belong to download parts only.
    if (job.upload) return;
    st.bindInteger(param(C::ColMaxsize), part.articlesMissing);
    st.bindInteger(param(C::ColEmbnzb), part.articlesFailedCheck);
    if (!part.failureReason.isEmpty()) st.bindText(param(C::ColGroups), part.failureReason);
    if (!part.md5.isEmpty()) st.bindText(param(C::ColPassword), part.md5);
}

void bindArticle(DBStatement& st, const SaveStateSnapshot::Job& job, const Segment& seg, qint64 owner)
{
    using C = DBSaveRestore;
    st.bindInteger(param(C::ColType), C::ArticleRow);
    const qint64 segnr = seg.segnr();
    // Only the first article of a file carries its file name (when an NZB is made) and the job's
    // poster, so each is stored once per file.
    if (segnr == 1) {
        if (job.makeNZB) st.bindText(param(C::ColIdentifier), seg.filename());
        st.bindText(param(C::ColPath), job.poster);
    }
    // A text post keeps its body where its article's message-id goes, and
    // the message-id beside it.
    const bool textPost = job.upload && !job.isBinaryUpload && !job.textBody.isEmpty();
    st.bindText(param(C::ColTitle), textPost ? job.textBody : seg.mid());
    if (textPost) st.bindText(param(C::ColIdentifier), seg.mid());
    st.bindInteger(param(C::ColStatus),
                   job.upload ? SaveStateSnapshot::storedUploadArticleStatus(seg.status()) : seg.status());
    st.bindInteger(param(C::ColBytes), truncated(seg.bytes()));
    // Kept for downloads too: the article's number shows in its connection's
    // row and decides the first-article rule of the hand-out.
    st.bindInteger(param(C::ColIssample), segnr);
    st.bindInteger(param(C::ColRestorepoint), owner);
}

} // namespace

// Each instance opens the store on construction, so the static helpers are the only members that
// do not touch the database.
DBSaveRestore::DBSaveRestore() : DBStore(storeDefinition())
{
    startDB();
}

QList<QStringList> DBSaveRestore::loadQueue()
{
    // Holds every row as text at once; the callback overload reads them one at a time.
    return dbQuery(kSelectAll);
}

bool DBSaveRestore::loadQueue(const std::function<bool(const QStringList& row)>& onRow)
{
    return dbQuery(kSelectAll, onRow);
}

bool DBSaveRestore::saveQueue(const SaveStateSnapshot& snapshot, Commit commit)
{
    const std::vector<RowRef> rows = rowsOf(snapshot);
    const QList<SaveStateSnapshot::Entry>& entries = snapshot.entries();
    DBTableWrite w;
    w.table = QStringLiteral("queue");
    w.statement = kInsert;
    w.rowCount = qsizetype(rows.size());
    w.bindRow = [&rows, &entries](DBStatement& st, qsizetype row) {
        const RowRef& r = rows[size_t(row)];
        const SaveStateSnapshot::Entry& entry = entries[r.entry];
        // The ID bound is the same row+1 numbering rowsOf used for owners, so owner keys point at
        // the right rows.
        st.bindInteger(param(ColID), row + 1);
        // No part index marks a job row; a part index without an article index marks a part row.
        if (r.part < 0) {
            bindJob(st, entry.job);
        } else if (r.segment < 0) {
            bindPart(st, entry.job, entry.parts[r.part], r.owner);
        } else {
            const SegmentPtr& seg = entry.parts[r.part].segments[r.segment];
            // A null article makes bindRow answer false for that row, leaving the outcome to
            // writeTable.
            if (!seg) return false;
            bindArticle(st, entry.job, *seg, r.owner);
        }
        return true;
    };
    // Replace mode writes the whole table anew with these rows.
    return writeTable(w, WriteMode::Replace, commit);
}

bool DBSaveRestore::storeJobFolder(const QString& qid, const QString& folder)
{
    DBTableWrite w;
    w.table = QStringLiteral("queue");
    // Matches only download job rows (type 1) by identifier; when no row matches, no row changes.
    w.statement = QStringLiteral("UPDATE queue SET path=? WHERE type=? AND identifier=?");
    w.rowCount = 1;
    w.bindRow = [&](DBStatement& st, qsizetype) {
        st.bindText(1, folder);
        st.bindInteger(2, JobRow);
        st.bindText(3, qid);
        return true;
    };
    // Synced, not only committed as the running saves are: the job's files
    // go into the folder right after this, and a power cut that undid the
    // record would leave them there as files of no known job, which the job
    // would take for another's after the restart and download itself again
    // beside them.
    return writeTable(w, WriteMode::Append, Commit::Synced);
}

QString DBSaveRestore::filePath()
{
    const QString folder = storesFolder();
    // Empty without the stores folder, which makes exists() answer false.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + kFileName;
}

bool DBSaveRestore::exists()
{
    const QString path = filePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool DBSaveRestore::clearDatabase()
{
    return clearTables({QStringLiteral("queue")});
}
