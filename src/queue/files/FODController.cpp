#include "queue/files/FODController.h"

#include "core/FileOperations.h"
#include "core/Logger.h"
#include "platform/Dispatch.h"
#include "platform/FileSystemEventStream.h"
#include "platform/NotificationHub.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "queue/files/DBFOD.h"
#include "queue/model/Queue.h"
#include "queue/model/RepairObject.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>

namespace {

// Diagnostics of the index go to the system console, not to the log.
const QLoggingCategory& fodConsoleCategory()
{
    static const QLoggingCategory category("binorama.fod");
    return category;
}

template <typename... Args> void fodConsole(QStringView format, const Args&... args)
{
    qCInfo(fodConsoleCategory).noquote() << sformat(format, args...);
}

constexpr int kEventLatencyMs = 1000;

// Whether the folder carries an index store.
bool storeIn(const QString& folder)
{
    return FileOperations::entryExists(folder + QLatin1Char('/') + DBFOD::fileNameForApp());
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString();
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

QString nameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString cleaned(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

} // namespace

FODController::FODController(QObject* parent) : QObject(parent)
{
    NotificationHub::defaultCenter().addObserver(
        QStringLiteral("DownloadPathHasBeenChanged"), this,
        [this](const Notification&) { downloadPathHasBeenChanged(); });
    restart();
}

// The event stream is a child object and goes with the controller.
FODController::~FODController()
{
    // Pool tasks (a job's names put right, a restored job's marks) read and
    // rename records: they end before any member goes.
    endCallsFromOtherThreads();
}

void FODController::restart()
{
    const QString path = UserDefaults::standard().stringForKey(QStringLiteral("downloadPath"));
    if (path.isEmpty()) {
        BLOG(3, "Download path is nil");
        return;
    }
    {
        QMutexLocker locker(&lock_);
        monitoringURL_ = QDir::cleanPath(path);
        fodlist_.clear();
        listedKeys_.clear();
        // Before the load adds its records: a store that is there is not
        // made again.
        storeReadyFor_ = storeIn(monitoringURL_) ? monitoringURL_ : QString();
        loadAllEntries();
    }
    restartFSEvents();
}

void FODController::downloadPathHasBeenChanged()
{
    // In the order saveAllEntries() takes them.
    QMutexLocker writing(&saveLock_);
    QMutexLocker locker(&lock_);
    // A save the store refused (it logged why) leaves the old folder's index
    // as its last save stored it; from now on the new folder's index is
    // used, and the old one is read again only in that folder.
    (void)saveAllEntries();
    restart();
}

void FODController::loadAllEntries()
{
    QMutexLocker locker(&lock_);
    if (monitoringURL_.isEmpty()) return;
    // Reading makes no store: a folder without known files carries none.
    if (!storeIn(monitoringURL_)) return;
    DBFOD store(monitoringURL_);
    for (const FODObjectPtr& fod : store.loadall()) {
        if (FileOperations::entryExists(sformat(u"%@/%@", fod->folder(), fod->filename()))) addFod(fod);
    }
}

bool FODController::saveAllEntries(DBStore::Commit commit)
{
    // One writer at a time, each writing what the index held when it began:
    // a save that began later is never overwritten by an older one. The
    // records are listed under the map's lock and written without it, so
    // that the lookups of post-processing and of the pages never wait for
    // the store.
    // The last save of a folder makes its store itself, and nothing may
    // begin its log again behind it.
    if (commit == DBStore::Commit::Final) storeQueue_.cancelAllOperations();
    QMutexLocker writing(&saveLock_);
    QString folder;
    QList<FODObjectPtr> records;
    {
        QMutexLocker locker(&lock_);
        if (monitoringURL_.isEmpty()) return false;
        folder = monitoringURL_;
        records = uniqueFodsArray();
        // An empty index deletes the store: a record after it makes it anew.
        if (records.isEmpty()) storeReadyFor_.clear();
    }
    // Nothing to keep and no store: opening one would make the file (and
    // wait for the disk) only for the save to delete it again.
    if (records.isEmpty() && !storeIn(folder)) return true;
    DBFOD store(folder);
    return store.saveall(records, commit);
}

void FODController::checkpointStore(qint64 minLogBytes)
{
    QString folder;
    {
        QMutexLocker locker(&lock_);
        folder = monitoringURL_;
    }
    if (folder.isEmpty() || !storeIn(folder)) return;
    DBFOD(folder).checkpoint(minLogBytes);
}

void FODController::waitForStore()
{
    storeQueue_.waitUntilAllOperationsAreFinished();
}

void FODController::prepareStoreLocked()
{
    if (monitoringURL_.isEmpty() || monitoringURL_ == storeReadyFor_) return;
    storeReadyFor_ = monitoringURL_;
    const QString folder = monitoringURL_;
    // Under the save's lock: a save that runs meanwhile writes first, and
    // this then finds its store there.
    storeQueue_.addOperation([this, folder] {
        QMutexLocker writing(&saveLock_);
        {
            // A save of an empty index deleted the store meanwhile, or the
            // folder changed: nothing is wanted there any more.
            QMutexLocker locker(&lock_);
            if (storeReadyFor_ != folder) return;
        }
        DBFOD(folder).prepare();
    });
}

QString FODController::monitoringURL() const
{
    QMutexLocker locker(&lock_);
    return monitoringURL_;
}

QList<FODObjectPtr> FODController::uniqueFodsArray() const
{
    QMutexLocker locker(&lock_);
    QList<FODObjectPtr> out;
    out.reserve(listedKeys_.size());
    QSet<const FODObject*> seen;
    for (const QList<FODObjectPtr>& list : fodlist_) {
        for (const FODObjectPtr& fod : list) {
            if (!seen.contains(fod.get())) {
                seen.insert(fod.get());
                out.append(fod);
            }
        }
    }
    return out;
}

QList<FODObjectPtr> FODController::fodsForKey(const QString& key) const
{
    QMutexLocker locker(&lock_);
    return fodlist_.value(key);
}

QString FODController::makeSafeKeyFromString(const QString& text)
{
    if (text.isNull()) return QString();
    QString key = text;
    return key.replace(QLatin1Char('@'), QLatin1Char('_'));
}

QStringList FODController::keysOf(const FODObject& fod)
{
    QStringList keys;
    auto add = [&keys](const QString& key) {
        if (!key.isEmpty() && !keys.contains(key)) keys.append(key);
    };
    const QString org = fod.orgFilename();
    if (!org.isNull()) {
        const QString orgKey = makeSafeKeyFromString(org);
        add(orgKey);
        const QString currentKey = makeSafeKeyFromString(fod.filename());
        if (currentKey != orgKey) add(currentKey);
    }
    add(fod.fid());
    add(fod.md516k());
    add(fod.md5());
    add(fod.fileID());
    return keys;
}

void FODController::unlistLocked(const FODObject* fod)
{
    const auto it = listedKeys_.find(fod);
    if (it == listedKeys_.end()) return;
    for (const QString& key : *it) {
        auto list = fodlist_.find(key);
        if (list == fodlist_.end()) continue;
        list->removeIf([fod](const FODObjectPtr& f) { return f.get() == fod; });
        // Emptied lists go, so that the map does not grow across runs with
        // the keys of files long gone.
        if (list->isEmpty()) fodlist_.erase(list);
    }
    listedKeys_.erase(it);
}

void FODController::listFirstLocked(const FODObjectPtr& fod)
{
    const QStringList keys = keysOf(*fod);
    for (const QString& key : keys)
        fodlist_[key].prepend(fod);
    listedKeys_.insert(fod.get(), keys);
}

void FODController::addFod(const FODObjectPtr& fod)
{
    if (!fod) return;
    QMutexLocker locker(&lock_);
    unlistLocked(fod.get());
    listFirstLocked(fod);
    prepareStoreLocked();
}

void FODController::reindexFod(const FODObjectPtr& fod)
{
    if (!fod) return;
    QMutexLocker locker(&lock_);
    if (!listedKeys_.contains(fod.get())) return; // not (or no longer) in the index
    unlistLocked(fod.get());
    listFirstLocked(fod);
}

FODObjectPtr FODController::newRecordForFilePart(const QueuePtr& filepart)
{
    FODObjectPtr fod = FODObject::create();
    const QueuePtr job = filepart->queue();
    if (job) {
        fod->setQid(job->qid());
        fod->setFolder(cleaned(job->downloadUrl()));
    }
    fod->setFid(filepart->fid());
    fod->setFilename(filepart->filename());
    fod->setIsPar(filepart->ispar());
    fod->setBytes(filepart->bytes());
    return fod;
}

// A new write replaced whatever file lay at the record's path: the records
// of that file go, so that no count or digest of bytes that are gone is
// found again (also not after a restart, from the store).
void FODController::addInPlaceOfRecordsAtItsPathLocked(const FODObjectPtr& fod)
{
    const QString folder = fod->folder();
    const QString name = fod->filename();
    if (!folder.isEmpty() && !name.isEmpty()) {
        const QList<FODObjectPtr> snapshot = fodlist_.value(makeSafeKeyFromString(name));
        for (const FODObjectPtr& old : snapshot) {
            if (old != fod && old->folder() == folder && old->filename() == name) unlistLocked(old.get());
        }
    }
    addFod(fod);
}

FODObjectPtr FODController::createFodForFilePart(const QueuePtr& filepart)
{
    if (!filepart) return nullptr;
    QMutexLocker locker(&lock_);
    FODObjectPtr fod = newRecordForFilePart(filepart);
    fod->setFileID(QStringLiteral(""));
    fod->setOrgFilename(filepart->orgFilename());
    fod->setMd516k(filepart->md516k());
    fod->setMd5(filepart->md5());
    fod->setSetID(filepart->setID());
    addInPlaceOfRecordsAtItsPathLocked(fod);
    return fod;
}

FODObjectPtr FODController::createFodForRepairChild(const RepairObjectPtr& child, const QueuePtr& filepart)
{
    if (!child || !filepart) return nullptr;
    QMutexLocker locker(&lock_);
    FODObjectPtr fod = newRecordForFilePart(filepart);
    fod->setFileID(child->fileID());
    fod->setMd516k(child->md516k());
    fod->setMd5(child->md5());
    fod->setSetID(child->setID());
    // Not the member's count: that may be of another file. These bytes are
    // counted by the repair bookkeeping.
    fod->setAvailableBlocks(0);
    fod->setOrgFilename(child->filename());
    addInPlaceOfRecordsAtItsPathLocked(fod);
    return fod;
}

FODObjectPtr FODController::createFodForVolPar2FilePart(const QueuePtr& filepart)
{
    if (!filepart) return nullptr;
    QMutexLocker locker(&lock_);
    FODObjectPtr fod = createFodForFilePart(filepart);
    fod->setAvailableBlocks(filepart->repairblocks());
    return fod;
}

FODObjectPtr FODController::newRecordOfCopy(const QString& name, const QString& qid, const QString& folder,
                                            qint64 bytesIfAbsent)
{
    FODObjectPtr fod = FODObject::create();
    fod->setQid(qid);
    fod->setFilename(name);
    fod->setOrgFilename(name);
    fod->setFolder(cleaned(folder));
    // A damaged copy may be shorter or longer than the file it stands for.
    const std::optional<FileDiskStamp> onDisk = FileDiskStamp::of(fod->path());
    fod->setBytes(double(onDisk ? onDisk->size : bytesIfAbsent));
    return fod;
}

FODObjectPtr FODController::createFodForCopyOfMember(const RepairObjectPtr& child, const QString& qid,
                                                     const QString& folder, qint64 intactSlices,
                                                     const std::optional<FileDiskStamp>& seen)
{
    if (!child) return nullptr;
    QMutexLocker locker(&lock_);
    FODObjectPtr fod = newRecordOfCopy(child->filename(), qid, folder, child->fileSize());
    fod->setFileID(child->fileID());
    fod->setMd516k(child->md516k());
    fod->setMd5(child->md5());
    fod->setSetID(child->setID());
    fod->setTotalBlocks(child->totalBlocks());
    fod->setAvailableBlocks(intactSlices);
    fod->setCrc32checked(true);
    fod->setDiskStamp(seen);
    addInPlaceOfRecordsAtItsPathLocked(fod);
    return fod;
}

FODObjectPtr FODController::createFodForCopyOfVolume(const QString& name, const QString& setID,
                                                     const QString& qid, const QString& folder,
                                                     qint64 recoveryBlocks, const QString& fid)
{
    if (name.isEmpty()) return nullptr;
    QMutexLocker locker(&lock_);
    FODObjectPtr fod = newRecordOfCopy(name, qid, folder, 0);
    if (!fid.isEmpty()) fod->setFid(fid);
    fod->setFileID(QStringLiteral(""));
    fod->setSetID(setID);
    fod->setIsPar(true);
    fod->setAvailableBlocks(recoveryBlocks);
    addInPlaceOfRecordsAtItsPathLocked(fod);
    return fod;
}

void FODController::completeMd5(const QueuePtr& filepart)
{
    if (!filepart) return;
    const QString md5 = filepart->md5();
    const QString head = filepart->md516k();
    if (md5.isEmpty() || head.isEmpty()) return;
    const QueuePtr job = filepart->queue();
    const QString qid = job ? job->qid() : QString();
    QMutexLocker locker(&lock_);
    FODObjectPtr found;
    for (const FODObjectPtr& fod : fodlist_.value(head)) {
        if (!fod->md5().isEmpty() || fod->md516k() != head || fod->qid() != qid ||
            fod->bytes() != filepart->bytes())
            continue;
        if (found && found != fod) return;
        found = fod;
    }
    if (!found) return;
    found->setMd5(md5);
    unlistLocked(found.get());
    listFirstLocked(found);
}

void FODController::stampWrittenFile(const QueuePtr& filepart, const FileDiskStamp& placed, bool confirmed)
{
    const FODObjectPtr record = searchJobFileForFilePart(filepart);
    if (!record) return;
    const std::optional<FileDiskStamp> now = FileDiskStamp::of(record->path());
    // Another file at its path (the part written again): not this write's.
    if (now && (now->device != placed.device || now->inode != placed.inode)) return;
    if (confirmed) {
        record->setDiskStamp(placed);
        return;
    }
    // A stamp the file no longer has tells the later checks what changed;
    // one it still has (a change within the clock's tick) would pass it.
    const std::optional<FileDiskStamp> seen = record->diskStamp();
    if (!seen || (now && *seen == *now)) record->setDiskStamp(std::nullopt);
}

FODObjectPtr FODController::searchFileForFilePart(const QueuePtr& filepart)
{
    if (!filepart) return nullptr;
    QMutexLocker locker(&lock_);
    const QueuePtr job = filepart->queue();
    // The values are taken in this order up to the first one missing.
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("fid"), filepart->fid()},
        {QStringLiteral("md5"), filepart->md5()},
        {QStringLiteral("md516k"), filepart->md516k()},
        {QStringLiteral("filename"), filepart->filename()},
        {QStringLiteral("qid"), job ? job->qid() : QString()},
    };
    QVariantMap wanted;
    for (const auto& [key, value] : values) {
        if (value.isEmpty()) break;
        wanted.insert(key, value);
    }
    return searchFileForDict(wanted);
}

FODObjectPtr FODController::searchJobFileForFilePart(const QueuePtr& filepart)
{
    const QueuePtr job = filepart ? filepart->queue() : nullptr;
    if (!job || job->qid().isEmpty()) return nullptr;
    QVariantMap wanted;
    for (const auto& [key, value] :
         QList<QPair<QString, QString>>{{QStringLiteral("fid"), filepart->fid()},
                                        {QStringLiteral("md5"), filepart->md5()},
                                        {QStringLiteral("md516k"), filepart->md516k()},
                                        {QStringLiteral("filename"), filepart->filename()}}) {
        if (value.isEmpty()) break;
        wanted.insert(key, value);
    }
    wanted.insert(QStringLiteral("qid"), job->qid());
    return searchFileForDict(wanted, Scope::WantedJobOnly);
}

FODObjectPtr FODController::searchFileForDict(const QVariantMap& wanted, Scope scope)
{
    QMutexLocker locker(&lock_);
    auto value = [&wanted](const char* key) { return wanted.value(QLatin1String(key)).toString(); };
    const QString q = value("qid");
    const QString name = value("filename");
    if (scope == Scope::WantedJobOnly && q.isEmpty()) return nullptr;
    auto listFor = [this, scope, &q](const QString& key) {
        QList<FODObjectPtr> list = key.isEmpty() ? QList<FODObjectPtr>() : fodlist_.value(key);
        if (scope == Scope::WantedJobOnly)
            list.removeIf([&q](const FODObjectPtr& fod) { return fod->qid() != q; });
        return list;
    };
    const QList<FODObjectPtr> F = listFor(value("fid"));
    const QList<FODObjectPtr> I = listFor(value("fileID"));
    const QList<FODObjectPtr> M = listFor(value("md5"));
    const QList<FODObjectPtr> K = listFor(value("md516k"));
    const QList<FODObjectPtr> N = listFor(makeSafeKeyFromString(name));
    auto ofJob = [&q](const QList<FODObjectPtr>& list) -> FODObjectPtr {
        if (q.isEmpty()) return nullptr;
        for (const FODObjectPtr& fod : list) {
            if (fod->qid() == q) return fod;
        }
        return nullptr;
    };
    auto choose = [&ofJob](const QList<FODObjectPtr>& list) -> FODObjectPtr {
        return list.size() == 1 ? list.first() : ofJob(list);
    };
    const char* op = "[FODController searchFileForDict]";

    if (I.isEmpty()) {
        if (!F.isEmpty()) return F.first();
    } else {
        FODObjectPtr found = choose(I);
        if (!found && !F.isEmpty()) found = F.first();
        if (found) return found;
        fodConsole(u"%s Multiple fods found on fileID: %@", op, name);
    }
    if (!M.isEmpty()) {
        if (FODObjectPtr found = choose(M)) return found;
        fodConsole(u"%s Multiple fods found on md5: %@", op, name);
    }
    if (!K.isEmpty() && !N.isEmpty()) {
        if (K.size() == 1 && N.size() == 1) return K.first();
        if (FODObjectPtr found = ofJob(K)) return found;
        if (FODObjectPtr found = ofJob(N)) return found;
        fodConsole(u"%s Multiple fods found on md516k and/or filename: %@", op, name);
    }
    if (!K.isEmpty()) {
        if (FODObjectPtr found = choose(K)) return found;
        fodConsole(u"%s Multiple fods found on md516k: %@", op, name);
    }
    if (!N.isEmpty()) {
        if (FODObjectPtr found = choose(N)) return found;
        fodConsole(u"%s Multiple fods found on filename: %@", op, name);
    }
    return nullptr;
}

// What a member is looked up by: its name, file ID and digests, in this
// order up to the first one missing, and the job. A member whose name had
// nothing safe in it has none; it is still looked for by its ID and digests.
QVariantMap FODController::lookupValuesOf(const RepairObjectPtr& child, const QString& qid)
{
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("filename"), child->filename()},
        {QStringLiteral("fileID"), child->fileID()},
        {QStringLiteral("md516k"), child->md516k()},
        {QStringLiteral("md5"), child->md5()},
    };
    QVariantMap wanted;
    for (const auto& [key, value] : values) {
        if (value.isEmpty()) {
            if (key == QLatin1String("filename")) continue;
            break;
        }
        wanted.insert(key, value);
    }
    wanted.insert(QStringLiteral("qid"), qid);
    return wanted;
}

QList<FODObjectPtr> FODController::searchFodsForRepairParent(const RepairObjectPtr& parent)
{
    QList<FODObjectPtr> out;
    if (!parent || parent->qid().isEmpty()) return out;
    QMutexLocker locker(&lock_);
    const QString qid = parent->qid();
    for (const RepairObjectPtr& child : parent->childs()) {
        if (child->isPar()) continue; // a PAR2 file on disk, not a member of the set
        if (FODObjectPtr fod = searchFileForDict(lookupValuesOf(child, qid), Scope::WantedJobOnly))
            out.append(fod);
    }
    return out;
}

QList<FODObjectPtr> FODController::searchOtherJobsFodsForRepairChild(const RepairObjectPtr& child,
                                                                     const QString& qid)
{
    QList<FODObjectPtr> out;
    if (!child || child->isPar()) return out;
    QMutexLocker locker(&lock_);
    for (const QString& key :
         {child->fileID(), child->md5(), child->md516k(), makeSafeKeyFromString(child->filename())}) {
        if (key.isEmpty()) continue;
        for (const FODObjectPtr& fod : fodlist_.value(key)) {
            if (fod->isPar() || fod->qid() == qid || out.contains(fod)) continue;
            out.append(fod);
        }
    }
    return out;
}

QList<FODObjectPtr> FODController::searchVolFodsForRepairParent(const RepairObjectPtr& parent, Scope scope)
{
    QList<FODObjectPtr> out;
    if (!parent) return out;
    QMutexLocker locker(&lock_);
    const QString setID = parent->setID();
    const QString qid = parent->qid();
    if (setID.isEmpty() || qid.isEmpty()) return out;
    for (const FODObjectPtr& fod : uniqueFodsArray()) {
        if (!fod->isPar() || fod->availableBlocks() <= 0 || fod->setID() != setID) continue;
        if (scope == Scope::WantedJobOnly && fod->qid() != qid) continue;
        out.append(fod);
    }
    return out;
}

void FODController::renameFod(const QString& oldPath, const QString& newPath)
{
    QMutexLocker locker(&lock_);
    const QString from = cleaned(oldPath);
    const QString to = cleaned(newPath);
    const QString newName = nameOf(to);
    if (newName.isEmpty() || from.isEmpty() || to.isEmpty()) {
        fodConsole(u"%s Unable to rename fod :: %@ => %@", "[FODController renameFod:newpath:]", oldPath,
                   newPath);
        BLOG(3, "Could not rename FOD");
        return;
    }
    const QString oldFolder = folderOf(from);
    const QString newFolder = folderOf(to);
    const QList<FODObjectPtr> snapshot = fodlist_.value(makeSafeKeyFromString(nameOf(from)));
    // Only the records of the file that moved (see removeFod).
    for (const FODObjectPtr& fod : snapshot) {
        if (fod->folder() != oldFolder || fod->filename() != nameOf(from)) continue;
        BLOG(1, "Renaming file :: %@ => %@", oldPath, newPath);
        fod->setFolder(newFolder);
        fod->setFilename(newName);
        reindexFod(fod);
        // The program's own rename changes the file's change time only:
        // the file seen at its check is still the one under the new name.
        if (const std::optional<FileDiskStamp> seen = fod->diskStamp()) {
            const std::optional<FileDiskStamp> now = FileDiskStamp::of(to);
            if (now && now->sameButForChangeTime(*seen)) fod->setDiskStamp(now);
        }
    }
    // A folder that moves takes its files with it: their records would
    // otherwise point at a folder that no longer exists.
    if (QFileInfo(from).isDir() || QFileInfo(to).isDir()) {
        const QString below = from + QLatin1Char('/');
        for (const FODObjectPtr& fod : uniqueFodsArray()) {
            const QString folder = fod->folder();
            if (folder == from)
                fod->setFolder(to);
            else if (folder.startsWith(below))
                fod->setFolder(to + folder.mid(from.size()));
        }
    }
}

void FODController::removeFod(const QString& path)
{
    QMutexLocker locker(&lock_);
    const QString file = cleaned(path);
    const QString folder = folderOf(file);
    const QList<FODObjectPtr> snapshot = fodlist_.value(makeSafeKeyFromString(nameOf(file)));
    // Only the record of this very file: the name key is shared with names
    // that differ by "@" and "_", and with records whose original name this
    // is while their file now has another.
    const QString name = nameOf(file);
    for (const FODObjectPtr& fod : snapshot) {
        if (fod->folder() == folder && fod->filename() == name) removeFodObject(fod);
    }
}

void FODController::removeFodsInFolder(const QString& folder)
{
    QMutexLocker locker(&lock_);
    const QString target = cleaned(folder);
    for (const FODObjectPtr& fod : uniqueFodsArray()) {
        if (fod->folder() == target) removeFod(sformat(u"%@/%@", target, fod->filename()));
    }
}

void FODController::removeFodWithFid(const QString& fid)
{
    if (fid.isEmpty()) return;
    QMutexLocker locker(&lock_);
    const QList<FODObjectPtr> snapshot = fodlist_.value(fid);
    for (const FODObjectPtr& fod : snapshot)
        removeFodObject(fod);
}

void FODController::removeFodObject(const FODObjectPtr& fod)
{
    if (!fod) return;
    QMutexLocker locker(&lock_);
    unlistLocked(fod.get());
}

void FODController::removeMissingFilesLocked()
{
    for (const FODObjectPtr& fod : uniqueFodsArray()) {
        if (!FileOperations::entryExists(fod->path())) removeFodObject(fod);
    }
}

void FODController::handleRemovals(const QStringList& files, const QStringList& folders, bool eventsWereLost)
{
    QMutexLocker locker(&lock_);
    for (const QString& path : files) {
        if (!FileOperations::entryExists(path)) removeFod(path);
    }
    for (const QString& path : folders) {
        if (!FileOperations::entryExists(path)) removeFodsInFolder(path);
    }
    // Events were dropped by the kernel: what went away is unknown, so every
    // record is held against the disk.
    if (eventsWereLost) removeMissingFilesLocked();
}

void FODController::startFSEvents()
{
    if (QThread::currentThread() != thread()) {
        Dispatch::onThreadOf(this, [this] { startFSEvents(); });
        return;
    }
    const QString folder = monitoringURL();
    if (stream_ || folder.isEmpty()) return;
    stream_ = new FileSystemEventStream(
        folder, kEventLatencyMs,
        [this](const QList<FileSystemEventStream::Removal>& removals, bool lost) {
            QStringList files;
            QStringList folders;
            for (const FileSystemEventStream::Removal& r : removals)
                (r.isFolder ? folders : files).append(r.path);
            handleRemovals(files, folders, lost);
        },
        this);
    if (!stream_->start()) {
        delete stream_;
        stream_ = nullptr;
    }
}

void FODController::stopFSEvents()
{
    if (QThread::currentThread() != thread()) {
        Dispatch::onThreadOf(this, [this] { stopFSEvents(); });
        return;
    }
    if (!stream_) return;
    stream_->stop();
    delete stream_;
    stream_ = nullptr;
}

void FODController::restartFSEvents()
{
    if (QThread::currentThread() != thread()) {
        Dispatch::onThreadOf(this, [this] { restartFSEvents(); });
        return;
    }
    stopFSEvents();
    startFSEvents();
}

bool FODController::isWatching() const
{
    return stream_ && stream_->isRunning();
}
