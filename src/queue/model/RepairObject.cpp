/*
 * Keeps the counts and flags of one PAR2 set or set member, and derives its display texts and row
 * colour from them. Setters store atomic values. Once observers run (through create or
 * startObservers), each setter posts a handler to the main thread that rebuilds the blocks and
 * status texts. When a set's check flag changes, the statuses of its children are also rebuilt.
 * The children, slice checksums and their sources are guarded by `lock_`.
 */
#include "queue/model/RepairObject.h"

#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// The text colour of controls. The palette is only read on the main thread;
// records made elsewhere (the write queue, the background pool) start with
// black, which is what the palette gives outside a dark theme.
QColor controlTextColor()
{
    // Without a GUI application instance, or off the main thread, the palette is never touched.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && Dispatch::isMainThread())
        return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
    return QColor(Qt::black);
}

} // namespace

RepairObject::RepairObject()
{
    const QColor text = controlTextColor();
    textColor_ = text;
    defaultColor_ = text;
    rowColorProperties_ =
        UserDefaults::standard().dictionaryForKey(QStringLiteral("Par2InfoRowColorProperties"));
    // A missing "defaultRowColor" entry leaves an invalid QColor.
    colorRow_ = rowColorProperties_.value(QStringLiteral("defaultRowColor")).value<QColor>();
}

RepairObjectPtr RepairObject::create()
{
    // Only objects made here notify on change. Objects from createWhithoutStartingObservers store
    // values silently until startObservers is called.
    RepairObjectPtr object = std::make_shared<RepairObject>();
    object->startObservers();
    return object;
}

RepairObjectPtr RepairObject::createWhithoutStartingObservers()
{
    return std::make_shared<RepairObject>();
}

void RepairObject::startObservers()
{
    observersRunning_.store(true);
}

void RepairObject::notifyOnMain(void (RepairObject::*handler)())
{
    // Before observers start, a setter only stores its value.
    if (!observersRunning_.load()) return;
    // The posted handler holds the object weakly, so a queued notification does not keep it alive.
    // An object destroyed before the main thread runs the handler is skipped. weak_from_this needs
    // shared_ptr ownership, which both factories give.
    std::weak_ptr<RepairObject> weak = weak_from_this();
    Dispatch::onMain([weak, handler] {
        if (RepairObjectPtr self = weak.lock()) ((*self).*handler)();
    });
}

void RepairObject::setTotalBlocks(qint64 value)
{
    totalBlocks_.store(value);
    notifyOnMain(&RepairObject::totalBlocksChanged);
}

void RepairObject::setAvailableBlocks(qint64 value)
{
    availableBlocks_.store(value);
    notifyOnMain(&RepairObject::availableBlocksChanged);
}

void RepairObject::setIsDownloaded(bool value)
{
    isDownloaded_.store(value);
    notifyOnMain(&RepairObject::isDownloadedChanged);
}

void RepairObject::setNeedsCRC32Check(bool value)
{
    // Set again and again while the set is checked; only a change alters a text.
    if (needsCRC32Check_.exchange(value) == value) return;
    notifyOnMain(&RepairObject::needsCRC32CheckChanged);
}

void RepairObject::availableBlocksChanged()
{
    updateBlocksTextField();
    updateStatusTextField();
}

void RepairObject::totalBlocksChanged()
{
    updateBlocksTextField();
    updateStatusTextField();
}

void RepairObject::isDownloadedChanged()
{
    updateStatusTextField();
}

void RepairObject::needsCRC32CheckChanged()
{
    updateStatusTextField();
    // A child computed its status while the check was pending: "Processing"
    // would otherwise stay after the check, as no count of it changes.
    for (const RepairObjectPtr& child : childs()) {
        // Children that were never started are left as they are.
        if (child->observersRunning()) child->updateStatusTextField();
    }
}

QList<RepairObjectPtr> RepairObject::childs() const
{
    QMutexLocker locker(&lock_);
    // Returns a copy, so callers such as needsCRC32CheckChanged can call into children without
    // holding this object's lock.
    return childs_;
}

RepairObjectPtr RepairObject::memberFileNamed(const QString& name) const
{
    // An empty name never matches. PAR entries are skipped, and the first member with the name
    // wins.
    if (name.isEmpty()) return nullptr;
    for (const RepairObjectPtr& child : childs()) {
        if (!child->isPar() && child->filename() == name) return child;
    }
    return nullptr;
}

void RepairObject::setChilds(const QList<RepairObjectPtr>& childs)
{
    QMutexLocker locker(&lock_);
    childs_ = childs;
}

void RepairObject::appendChild(const RepairObjectPtr& child)
{
    if (!child) return;
    // A null child is ignored. The parent link lets the child's status read this set's check flag.
    child->setParent(shared_from_this());
    QMutexLocker locker(&lock_);
    childs_.append(child);
}

std::optional<QList<quint32>> RepairObject::sliceChecksums(const QString& fileID) const
{
    QMutexLocker locker(&lock_);
    // Ids are lowercased on both insert and lookup, so "ABC" and "abc" find the same checksums.
    const auto it = sliceChecksums_.constFind(fileID.toLower());
    if (it == sliceChecksums_.constEnd()) return std::nullopt;
    return *it;
}

void RepairObject::addSliceChecksums(const QHash<QString, QList<quint32>>& checksums, const QString& par2Path)
{
    QMutexLocker locker(&lock_);
    for (auto it = checksums.constBegin(); it != checksums.constEnd(); ++it) {
        // The first checksums stored for an id are kept; a later PAR2 file with the same id does
        // not replace them.
        if (!sliceChecksums_.contains(it.key().toLower()))
            sliceChecksums_.insert(it.key().toLower(), it.value());
    }
    // An empty path is not recorded, so hasReadChecksumsOf never reports it.
    if (!par2Path.isEmpty()) checksumSources_.insert(par2Path);
}

bool RepairObject::hasReadChecksumsOf(const QString& par2Path) const
{
    QMutexLocker locker(&lock_);
    return checksumSources_.contains(par2Path);
}

QColor RepairObject::getRowColorForKey(const QString& key) const
{
    QMutexLocker locker(&lock_);
    const auto it = rowColorProperties_.constFind(key);
    // An unknown key gives an invalid QColor.
    if (it == rowColorProperties_.constEnd()) return QColor();
    return it->value<QColor>();
}

void RepairObject::updateBlocksTextField()
{
    // A PAR entry shows only its available count. A member with 40 of 50 blocks shows "40 of 50".
    if (isPar())
        setBlocksTextField(sformat(u"%ld", availableBlocks()));
    else
        setBlocksTextField(sformat(u"%ld of %ld", availableBlocks(), totalBlocks()));
}

void RepairObject::updateStatusTextField()
{
    QString text;
    QString colorKey;
    const RepairObjectPtr set = parent();
    // The checks run in order: PAR, then missing, then pending check on the member or its set.
    // Only after these does the count decide: 50 of 50 gives Complete, 49 of 50 gives Broken, and
    // 0 of 0 gives Complete.
    if (isPar()) {
        text = QStringLiteral("Repair Blocks");
        colorKey = QStringLiteral("par2FileRowColor");
    } else if (!isDownloaded()) {
        text = QStringLiteral("Missing");
        colorKey = QStringLiteral("missingRowColor");
    } else if (needsCRC32Check() || (set && set->needsCRC32Check())) {
        text = QStringLiteral("Processing");
        colorKey = QStringLiteral("defaultRowColor");
    } else if (availableBlocks() >= totalBlocks()) {
        text = QStringLiteral("Complete");
        colorKey = QStringLiteral("completeRowColor");
    } else {
        text = QStringLiteral("Broken");
        colorKey = QStringLiteral("brokenRowColor");
    }
    setStatusTextField(text);
    setColorRow(getRowColorForKey(colorKey));
}
