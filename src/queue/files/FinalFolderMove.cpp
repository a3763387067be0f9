#include "queue/files/FinalFolderMove.h"

#include "core/FileOperations.h"
#include "core/FileUtils.h"
#include "core/Logger.h"
#include "core/TestGate.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <optional>

namespace {

const QString& recordPrefix()
{
    static const QString prefix = QStringLiteral("job-");
    return prefix;
}

// A job identifier, an entry's name or a reason as part of a file name or
// of one line, reversibly.
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString decoded(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toLatin1());
}

QString recordsFolder()
{
    const QString support = UserDefaults::standard().stringForKey(QStringLiteral("appSupportPath"));
    if (support.isEmpty()) return QString();
    return QDir(support).filePath(QStringLiteral("finalfolders"));
}

// The record's lines: the final folder, the folder whose entries go there,
// then tagged lines: "entries" (the names that follow are all of them; a
// record of an older build has none), "entry <name>" for each, and
// "failed <reason>" once the move failed.
const QString kEntriesLine = QStringLiteral("entries");
const QString kEntryTag = QStringLiteral("entry ");
const QString kFailedTag = QStringLiteral("failed ");

struct Record
{
    QString destination; // the final folder; empty when none was chosen
    QString from;        // the folder whose entries go there
    bool entriesKnown = false;
    QStringList entries; // the names of those entries when the move began, and of any that came since
    QString failure;
};

std::optional<Record> readRecord(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.size() < 2) return std::nullopt;
    Record record;
    record.destination = lines[0];
    record.from = lines[1];
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line == kEntriesLine)
            record.entriesKnown = true;
        else if (line.startsWith(kEntryTag))
            record.entries.append(decoded(line.mid(kEntryTag.size())));
        else if (line.startsWith(kFailedTag))
            record.failure = decoded(line.mid(kFailedTag.size()));
    }
    return record;
}

// Written whole or not at all, and on the disk when it answers no error
// (its folder too when it is made here).
QString writeRecord(const QString& path, const Record& record)
{
    if (path.isEmpty()) return QStringLiteral("there is no application-support folder");
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) return sformat(u"the folder %@ cannot be made", folder);
        if (const int err = FileUtils::syncFolder(QFileInfo(folder).path()))
            return FileOperations::errnoText(err);
    }
    QString text = record.destination + QLatin1Char('\n') + record.from + QLatin1Char('\n');
    if (record.entriesKnown) {
        text += kEntriesLine + QLatin1Char('\n');
        for (const QString& entry : record.entries)
            text += kEntryTag + encoded(entry) + QLatin1Char('\n');
    }
    if (!record.failure.isEmpty()) text += kFailedTag + encoded(record.failure) + QLatin1Char('\n');
    if (const int err = FileOperations::writeFileDurably(path, text.toUtf8()))
        return FileOperations::errnoText(err);
    return QString();
}

bool isSameOrInside(const QString& path, const QString& folder)
{
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

QString parentOf(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).path();
}

// The first names, and how many more.
QString namesText(const QStringList& names)
{
    constexpr qsizetype kShown = 10;
    QString text = names.mid(0, kShown).join(QStringLiteral(", "));
    if (names.size() > kShown) text += sformat(u" and %ld more", long(names.size() - kShown));
    return text;
}

// What the folder `folder` (the final folder, `which` "final", or the
// download folder) holds, its entries by name, without the mover's copy
// `partial`.
QString holdsText(const char* which, const QString& folder, const QString& partial)
{
    if (folder.isEmpty()) return QString();
    if (!QFileInfo(folder).isDir()) return sformat(u"The %s folder %@ is not there.", which, folder);
    std::optional<QStringList> names = FileUtils::entryNamesOf(folder);
    if (!names) return sformat(u"The %s folder %@ cannot be read.", which, folder);
    names->removeAll(partial);
    if (names->isEmpty()) return sformat(u"The %s folder %@ holds none of its files.", which, folder);
    return sformat(u"In the %s folder %@: %@.", which, folder, namesText(*names));
}

// One move of one job, as FinalFolderMove::run() takes it.
class Mover
{
public:
    Mover(const QString& qid, const QString& source, const QString& groups, const QStringList& gone)
        : source_(source), groups_(groups), path_(FinalFolderMove::recordPath(qid)),
          partial_(FinalFolderMove::partialName(qid))
    {
        if (const std::optional<Record> recorded = readRecord(path_)) record_ = *recorded;
        // Gone from the download folder since the move began, and not moved:
        // nothing to wait for in the final folder.
        record_.entries.removeIf([&gone](const QString& entry) { return gone.contains(entry); });
    }

    FinalFolderMove::Outcome run() { return record_.destination.isEmpty() ? firstMove() : resumedMove(); }

private:
    using Outcome = FinalFolderMove::Outcome;
    using Result = FinalFolderMove::Result;

    Outcome firstMove()
    {
        if (UserDefaults::standard().stringForKey(QStringLiteral("moveAfterDownloadPath")).isEmpty())
            return {Result::NoDestination, QString(), QString()};
        // No folder is made for files that are not there.
        if (!FileUtils::doesFolderExists(source_))
            return failed(sformat(u"The download folder %@ is not there.", source_));
        from_ = FileUtils::folderToMoveFrom(source_);
        const std::optional<QStringList> entries = FileUtils::entryNamesOf(from_);
        if (from_.isEmpty() || !entries)
            return failed(sformat(u"The download folder %@ cannot be read.", source_));
        const QString destination =
            FileUtils::moveAfterDownloadFolderPath(QFileInfo(source_).fileName(), groups_);
        if (destination.isEmpty()) return {Result::NoDestination, QString(), QString()};
        BLOG(1, "Moving files :: %@ => %@", source_, destination);
        // On the disk before the folder is made: a kill in between leaves a
        // folder that the next start knows for the job's.
        const Record chosen{destination, from_, true, *entries, QString()};
        if (const QString error = writeRecord(path_, chosen); !error.isEmpty()) {
            return failed(sformat(u"The final folder %@ could not be recorded (%@). %@", destination, error,
                                  holdsText("download", from_, partial_)));
        }
        record_ = chosen;
        TestGate::pass("final-folder-recorded");
        if (!settleDestination({}, true)) return failed(reason_);
        return moveEntries(false);
    }

    Outcome resumedMove()
    {
        // A failure recorded by a run whose end was not saved is not this one's.
        record_.failure.clear();
        const QString destination = record_.destination;
        // The mover's own copy cut short by the kill: never the only copy
        // of anything (an entry leaves only once its copy is whole).
        const QString partial = QDir(destination).filePath(partial_);
        const bool cutShort = FileOperations::entryExists(partial);
        if (cutShort) {
            BLOG(1, "Removing a copy cut short :: %@", partial);
            FileOperations::removeTree(partial);
        }
        if (!FileUtils::doesFolderExists(source_)) return withoutTheDownloadFolder(cutShort);
        // Taken up where it was cut short, from the folder chosen then (what
        // is left of it may no longer look like a chain of single folders).
        from_ = !record_.from.isEmpty() && isSameOrInside(record_.from, source_) &&
                        FileUtils::doesFolderExists(record_.from)
                    ? record_.from
                    : FileUtils::folderToMoveFrom(source_);
        const std::optional<QStringList> left = FileUtils::entryNamesOf(from_);
        if (from_.isEmpty() || !left)
            return failed(sformat(u"The download folder %@ cannot be read.", source_));
        // A record of an older build names no entries: its folder is taken
        // for the job's, as that build took it.
        const bool judgeContents = record_.entriesKnown;
        QStringList moved;
        bool changed = record_.from != from_ || !record_.entriesKnown;
        for (const QString& entry : std::as_const(record_.entries)) {
            if (!left->contains(entry)) moved.append(entry);
        }
        for (const QString& entry : *left) {
            if (!record_.entries.contains(entry)) {
                record_.entries.append(entry);
                changed = true;
            }
        }
        record_.from = from_;
        record_.entriesKnown = true;
        if (changed) {
            if (const QString error = writeRecord(path_, record_); !error.isEmpty())
                return failed(sformat(u"The move could not be recorded (%@). %@ %@", error,
                                      holdsText("final", destination, partial_),
                                      holdsText("download", from_, partial_)));
        }
        BLOG(1, "Moving files :: %@ => %@", source_, destination);
        if (!settleDestination(moved, judgeContents)) return failed(reason_);
        return moveEntries(true);
    }

    // The download folder is gone: moved whole (it goes last), or not
    // there now (its disk not mounted yet, say) with the move cut short.
    Outcome withoutTheDownloadFolder(bool cutShort)
    {
        const QString destination = record_.destination;
        if (!FileUtils::doesFolderExists(destination)) {
            return failed(sformat(u"Neither the download folder %@ nor the final folder %@ is there.",
                                  source_, destination));
        }
        const FileUtils::EntriesInFolder in = FileUtils::entriesIn(destination, record_.entries);
        if (record_.entriesKnown && !cutShort && in.listed && in.missing.isEmpty()) {
            BLOG(1, "Files already moved :: %@ => %@", source_, destination);
            return moved();
        }
        QString reason = sformat(u"The download folder %@ is not there. %@", source_,
                                 holdsText("final", destination, partial_));
        if (record_.entriesKnown && !in.missing.isEmpty())
            reason += sformat(u" Not in it: %@.", namesText(in.missing));
        return failed(reason);
    }

    // The recorded final folder made or taken, or another chosen (and
    // recorded before it is made) where the recorded one is someone
    // else's. `moved`: the job's entries that have left the download folder
    // since the move began. False with reason_ set when there is none.
    bool settleDestination(const QStringList& moved, bool judgeContents)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QString destination = record_.destination;
            FileUtils::EntriesInFolder in;
            if (!FileOperations::entryExists(destination)) {
                if (!moved.isEmpty()) {
                    reason_ = sformat(u"The final folder %@ is not there; %@ went there. %@", destination,
                                      namesText(moved), holdsText("download", from_, partial_));
                    return false;
                }
                if (FileUtils::createFolder(destination, false).isEmpty()) {
                    reason_ = sformat(u"The final folder %@ cannot be made. %@", destination,
                                      holdsText("download", from_, partial_));
                    return false;
                }
                // The folder's own name on the disk before anything is
                // moved into it.
                if (const int err = FileUtils::syncFolder(parentOf(destination))) {
                    reason_ = sformat(u"%@ (the folder could not be synced) :: %@. %@",
                                      FileOperations::errnoText(err), parentOf(destination),
                                      holdsText("download", from_, partial_));
                    return false;
                }
                TestGate::pass("final-folder-made");
                return true;
            }
            if (QFileInfo(destination).isDir()) {
                if (!judgeContents) return true;
                in = FileUtils::entriesIn(destination, record_.entries);
                in.others.removeAll(partial_);
                if (!in.listed) {
                    reason_ = sformat(u"The final folder %@ cannot be read. %@", destination,
                                      holdsText("download", from_, partial_));
                    return false;
                }
                // Empty, or the job's (some of its entries there already,
                // even beside something put there since: its files stay
                // together).
                if (in.others.isEmpty() || !in.held.isEmpty() || !moved.isEmpty()) {
                    if (!in.others.isEmpty())
                        BLOG(4, "The job's files go on into %@, beside files not its own :: %@", destination,
                             namesText(in.others));
                    return true;
                }
            } else if (!moved.isEmpty()) {
                reason_ = sformat(u"The final folder %@ is not a folder; %@ went there. %@", destination,
                                  namesText(moved), holdsText("download", from_, partial_));
                return false;
            }
            // Someone else's: a numbered alternative, as at a first move.
            const QString other =
                FileUtils::moveAfterDownloadFolderPath(QFileInfo(source_).fileName(), groups_);
            if (other.isEmpty() || other == destination) {
                reason_ =
                    sformat(u"The final folder %@ holds another job's files and no other could be had. %@",
                            destination, holdsText("download", from_, partial_));
                return false;
            }
            BLOG(1, "The final folder %@ is not the job's :: %@ => %@", destination, source_, other);
            Record next = record_;
            next.destination = other;
            if (const QString error = writeRecord(path_, next); !error.isEmpty()) {
                reason_ = sformat(u"The final folder %@ could not be recorded (%@). %@", other, error,
                                  holdsText("download", from_, partial_));
                return false;
            }
            record_ = next;
        }
        reason_ = sformat(u"No final folder could be had for %@. %@", source_,
                          holdsText("download", from_, partial_));
        return false;
    }

    Outcome moveEntries(bool resuming)
    {
        FileUtils::FolderMove how;
        how.partialName = partial_;
        how.resuming = resuming;
        how.afterEach = [] { TestGate::pass("final-entry-moved"); };
        QString failure;
        if (!FileUtils::moveFolderEntries(from_, record_.destination, how, &failure)) {
            return failed(sformat(u"%@. %@ %@", failure, holdsText("final", record_.destination, partial_),
                                  holdsText("download", from_, partial_)));
        }
        // Every entry the job had when its move began is there (a download
        // folder found empty, as one made again while its disk was not
        // mounted would be, moves nothing and proves nothing).
        const FileUtils::EntriesInFolder in = FileUtils::entriesIn(record_.destination, record_.entries);
        if (!in.missing.isEmpty()) {
            return failed(sformat(u"%@ Not in it: %@. %@", holdsText("final", record_.destination, partial_),
                                  namesText(in.missing), holdsText("download", from_, partial_)));
        }
        FileUtils::deleteFolderAndContents(source_);
        return moved();
    }

    Outcome moved() const { return {Result::Moved, record_.destination, QString()}; }

    // The job's record keeps the reason (for its row after a restart) and
    // the mover's copy goes, wherever the move stopped.
    Outcome failed(const QString& reason)
    {
        if (!record_.destination.isEmpty()) {
            const QString partial = QDir(record_.destination).filePath(partial_);
            if (FileOperations::entryExists(partial)) {
                BLOG(1, "Removing a copy cut short :: %@", partial);
                FileOperations::removeTree(partial);
            }
        }
        record_.failure = reason;
        if (!path_.isEmpty()) {
            if (const QString error = writeRecord(path_, record_); !error.isEmpty())
                BLOG(3, "Could not record why the move of %@ failed (%@)", source_, error);
        }
        return {Result::Failed, record_.destination, reason};
    }

    QString source_;
    QString groups_;
    QString path_;
    QString partial_;
    Record record_;
    QString from_;
    QString reason_;
};

} // namespace

QString FinalFolderMove::recordPath(const QString& qid)
{
    const QString folder = recordsFolder();
    if (folder.isEmpty() || qid.isEmpty()) return QString();
    return QDir(folder).filePath(recordPrefix() + encoded(qid));
}

QString FinalFolderMove::partialName(const QString& qid)
{
    return QStringLiteral(".binorama-moving-") + encoded(qid);
}

void FinalFolderMove::forget(const QString& qid)
{
    const QString path = recordPath(qid);
    if (path.isEmpty()) return;
    QFile::remove(path);
    // A write of it cut short.
    QFile::remove(FileOperations::durableWriteTemporary(path));
}

QStringList FinalFolderMove::recordedJobs()
{
    const QString folder = recordsFolder();
    if (folder.isEmpty()) return {};
    QStringList qids;
    for (const QString& name : QDir(folder).entryList({recordPrefix() + QLatin1Char('*')}, QDir::Files))
        qids.append(decoded(name.mid(recordPrefix().size())));
    return qids;
}

QString FinalFolderMove::destinationOf(const QString& qid)
{
    const std::optional<Record> record = readRecord(recordPath(qid));
    return record ? record->destination : QString();
}

QString FinalFolderMove::failureReason(const QString& qid)
{
    const std::optional<Record> record = readRecord(recordPath(qid));
    return record ? record->failure : QString();
}

FinalFolderMove::Outcome FinalFolderMove::run(const QString& qid, const QString& source,
                                              const QString& groups, const QStringList& gone)
{
    return Mover(qid, source, groups, gone).run();
}
