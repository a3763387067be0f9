/*
 * Joins a job's split files, whose pieces are named "target.N" with numbers running on from 0 or
 * 1, into one file each, on a thread of its own. main() takes piece names from the repair set's
 * files (else from the job's parts), groups and checks them, and joinGroup() writes each group to
 * a hidden temporary file, syncs it and renames it into place. Once every joined file is synced,
 * filesWritten() renames the entries on the main thread and hands the pieces to the delegate,
 * whose goOn reports success; every other path reports through dismissWithResult(). The job and
 * the delegate are held weakly, and at most one report is sent.
 */
#include "postprocess/JoinFileParts.h"

#include "core/FileOperations.h"
#include "core/FileUtils.h"
#include "core/Logger.h"
#include "core/MadeFilesSync.h"
#include "platform/Dispatch.h"
#include "postprocess/ArchiveNames.h"
#include "queue/files/QueueFileUtils.h"
#include "queue/model/Queue.h"
#include "queue/model/RepairObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of the copy buffer and of each read from a piece: 1 << 20 bytes.
constexpr qint64 kBlock = 1 << 20;

const QRegularExpression& pieceExpression()
{
    // Group 1 is the joined file's name and group 2 the piece number; the greedy (.*) runs to the
    // last dot, so "a.b.003" gives "a.b" and "003", while "a.b.00x" does not match.
    static const QRegularExpression e(QStringLiteral("^(.*)\\.(\\d+)$"));
    return e;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A name from the set or the NZB, used only when it is one plain file name.
bool isPlainName(const QString& name)
{
    // A name is kept only when FileUtils::safeForeignFileName leaves it unchanged; an empty name
    // is dropped.
    return !name.isEmpty() && FileUtils::safeForeignFileName(name) == name;
}

} // namespace

std::shared_ptr<JoinFileParts> JoinFileParts::create()
{
    // The object must be owned by a shared_ptr: start(), sendComment() and the reports call
    // shared_from_this().
    return std::shared_ptr<JoinFileParts>(new JoinFileParts());
}

JoinFileParts::~JoinFileParts() = default;

void JoinFileParts::setFileRepairExtractController(FileRepairExtractDelegate* controller)
{
    // Held weakly, so a report posted after the delegate is gone finds null and is dropped.
    controller_ = FileRepairExtractDelegateRef(controller);
}

void JoinFileParts::setQueue(const QueuePtr& queue)
{
    // lock_ guards queue_, which is set on the main thread and read on the join's thread; the job
    // is held weakly, so queue() returns null once it is gone.
    QMutexLocker locker(&lock_);
    queue_ = queue;
}

QueuePtr JoinFileParts::queue() const
{
    QMutexLocker locker(&lock_);
    return queue_.lock();
}

bool JoinFileParts::isPieceName(const QString& name)
{
    return pieceExpression().match(name).hasMatch();
}

QList<JoinFileParts::Group> JoinFileParts::groupPieces(const QStringList& names)
{
    // Groups keep the order in which their first piece is met, names that are not pieces are
    // skipped, and a name listed twice is kept once.
    QList<Group> groups;
    for (const QString& name : names) {
        const QRegularExpressionMatch m = pieceExpression().match(name);
        if (!m.hasMatch()) continue;
        const QString target = m.captured(1);
        auto it =
            std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.target == target; });
        if (it == groups.end()) {
            groups.append({target, {}});
            it = groups.end() - 1;
        }
        if (!it->pieces.contains(name)) it->pieces.append(name);
    }
    for (Group& g : groups) {
        // Pieces are ordered by their digit strings through ArchiveNames::digitsLess; the stable
        // sort keeps input order between names it ranks equal.
        std::stable_sort(g.pieces.begin(), g.pieces.end(), [](const QString& a, const QString& b) {
            return ArchiveNames::digitsLess(pieceExpression().match(a).captured(2),
                                            pieceExpression().match(b).captured(2));
        });
    }
    return groups;
}

bool JoinFileParts::isComplete(const Group& group)
{
    // The numbers must run without a gap or a repeat from 0 or 1: "x.001, x.002, x.003" passes
    // (expected goes 2, 3, 4), "x.001, x.003" fails at 3 against 2, and a group starting at 2
    // fails. An empty group leaves expected at -1 and counts as incomplete.
    qint64 expected = -1;
    for (const QString& piece : group.pieces) {
        const QString digits = pieceExpression().match(piece).captured(2);
        bool ok = false;
        // More than 12 digits counts as unreadable, which keeps n + 1 far from overflowing.
        const qint64 n = digits.size() <= 12 ? digits.toLongLong(&ok) : -1;
        if (!ok) return false;
        if (expected < 0) {
            if (n != 0 && n != 1) return false;
        } else if (n != expected) {
            return false;
        }
        expected = n + 1;
    }
    return expected > 0;
}

void JoinFileParts::start()
{
    // Only the first call starts a thread. The thread's lambda holds a shared pointer, so the
    // object lives until main() returns, and the QThread deletes itself once finished.
    if (started_.exchange(true)) return;
    std::shared_ptr<JoinFileParts> self = shared_from_this();
    QThread* thread = QThread::create([self] { self->main(); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void JoinFileParts::sendComment(const QString& text)
{
    std::shared_ptr<JoinFileParts> self = shared_from_this();
    // Posted to the main thread, where the delegate is looked up at the moment of the call.
    Dispatch::onMain([self, text] {
        if (FileRepairExtractDelegate* c = self->controller_.get()) c->sendComment(text);
    });
}

void JoinFileParts::extracted(qsizetype count, qsizetype total)
{
    const QueuePtr job = queue();
    if (!job || total <= 0) return;
    job->setPercentRepaired(progressFor(count, total));
}

qint64 JoinFileParts::progressFor(qsizetype count, qsizetype total)
{
    // For example, 3 of 8 pieces gives 100 / 8 * 3 = 37.5, truncated to 37; a count at or past the
    // total gives 100.
    if (total <= 0) return 0;
    if (count >= total) return 100;
    return qint64(100.0f / float(total) * float(count));
}

void JoinFileParts::dismissWithResult(bool result)
{
    // The first call wins, so the success report from goOn and any other path can never both reach
    // the delegate.
    if (reported_.exchange(true)) return;
    const QueuePtr job = queue();
    if (isCancelled()) BLOG(2, "Stop due cancellation :: %@", job ? job->title() : QString());
    std::shared_ptr<JoinFileParts> self = shared_from_this();
    Dispatch::onMain([self, result] {
        if (FileRepairExtractDelegate* c = self->controller_.get()) c->joiningFinishedWithResult(result);
    });
}

void JoinFileParts::main()
{
    bool result = false;
    try {
        const QueuePtr job = queue();
        if (!job) {
            dismissWithResult(false);
            return;
        }
        const QString folder = job->downloadUrl();
        // The names of the entries the pieces are taken from (the set's files,
        // else the parts), and the pieces among them.
        QStringList entryNames;
        QStringList names;
        auto takePieces = [&] {
            names = entryNames;
            names.removeIf([](const QString& n) { return !isPieceName(n); });
        };
        // The set's file names are preferred; the job's parts are used only when the set lists no
        // piece at all.
        if (const RepairObjectPtr set = job->repairObject()) {
            for (const RepairObjectPtr& child : set->childs())
                entryNames.append(child->filename());
            takePieces();
        }
        if (names.isEmpty()) {
            entryNames.clear();
            for (const QueuePtr& part : job->fileparts())
                entryNames.append(part->filename());
            takePieces();
        }
        names.removeIf([](const QString& n) { return !isPlainName(n); });

        QList<Group> groups;
        bool usable = true;
        for (const Group& g : groupPieces(names)) {
            // Joined before: its first piece's entry carries the joined
            // file's name, the other pieces are gone.
            if (QueueFileUtils::isJoined(job, entryNames, g.target, g.pieces)) continue;
            if (g.pieces.size() == 1 && !isComplete(g)) continue; // a name such as "report.2023"
            // A group with a gap, or one that starts past 1, makes the whole join unusable, but
            // the loop goes on so that every such group is logged.
            if (!isComplete(g)) {
                BLOG(3, "Not joining %@: pieces are missing (%@).", g.target,
                     g.pieces.join(QStringLiteral(", ")));
                usable = false;
                continue;
            }
            // Each piece must be a regular file that opens for reading; the QFile closes again at
            // the end of each pass. The group is still appended, but a false usable stops the run
            // before anything is written.
            for (const QString& piece : g.pieces) {
                QFile f(folder + QLatin1Char('/') + piece);
                if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly)) {
                    BLOG(3, "Not joining %@: %@ cannot be read.", g.target, piece);
                    usable = false;
                }
            }
            groups.append(g);
        }
        // Nothing is written when any group failed its checks or the job has no folder. The result
        // is true only when no group needed joining and none was rejected.
        if (!usable || folder.isEmpty()) {
            dismissWithResult(groups.isEmpty() && usable);
            return;
        }
        // The total counts the pieces of all groups, so the progress figure runs once over the
        // whole job.
        qsizetype total = 0;
        for (const Group& g : groups)
            total += g.pieces.size();
        qsizetype joined = 0;
        QList<Joined> written;
        for (const Group& g : groups) {
            const std::optional<QString> name = joinGroup(g, joined, total);
            if (!name) {
                // A failure caused by a lack of space pauses the job before the failure report.
                // Files joined by earlier groups of this run stay in place.
                if (!diskFullReason_.isEmpty()) stopForTheDisk(job, diskFullReason_);
                dismissWithResult(false);
                return;
            }
            written.append({g.pieces, *name});
        }
        // The success report then comes from goOn, after the delegate has dealt with the pieces;
        // only a run that joined nothing reports here.
        if (!written.isEmpty()) {
            // Their names on the disk before the pieces may go.
            QStringList joinedPaths;
            for (const Joined& j : std::as_const(written))
                joinedPaths.append(folder + QLatin1Char('/') + j.joinedName);
            if (const std::optional<MadeFilesSync::Failure> failed = MadeFilesSync::sync(joinedPaths)) {
                BLOG(3, "%@", failed->describe());
                stopForTheDisk(job, failed->describe());
                dismissWithResult(false);
                return;
            }
            filesWritten(job, written);
            return;
        }
        result = true;
    } catch (const std::exception& e) {
        BLOG(3, "%@", QString::fromLocal8Bit(e.what()));
        result = false;
    }
    dismissWithResult(result);
}

std::optional<QString> JoinFileParts::joinGroup(const Group& group, qsizetype& joined, qsizetype total)
{
    const QueuePtr job = queue();
    if (!job) return std::nullopt;
    const QString folder = job->downloadUrl();
    const QString wanted = folder + QLatin1Char('/') + group.target;

    // Written under a hidden name of its own and put in place when whole.
    const QString hiddenPrefix = QStringLiteral(".") + group.target.left(200) + QStringLiteral(".joining-");
    // Leftovers of an earlier cut-short join of this target are removed before a new temporary
    // file is made.
    removeInterruptedJoins(folder, hiddenPrefix);
    QByteArray partial = QFile::encodeName(folder + QLatin1Char('/') + hiddenPrefix) + "XXXXXX";
    // mkstemp replaces XXXXXX with a unique suffix and creates the file exclusively; its
    // restrictive mode is widened by the fchmod to 0644 later.
    const int out = ::mkstemp(partial.data());
    if (out < 0) {
        BLOG(3, "Could not create the joined file %@ :: %@", wanted, errnoText());
        return std::nullopt;
    }
    const QString partialPath = QFile::decodeName(partial);
    // Every failure after the file exists closes the descriptor and removes the temporary file, so
    // no half-joined file is left behind.
    auto fail = [&](const QString& why) -> std::optional<QString> {
        BLOG(3, "%@", why);
        ::close(out);
        ::unlink(partial.constData());
        return std::nullopt;
    };
    // A write that found no room: the join waits for the user, not fails.
    auto noteLackOfSpace = [&] {
        if (errno == ENOSPC || errno == EDQUOT) diskFullReason_ = sformat(u"%@: %@", group.target, errnoText());
    };

    QByteArray buffer(kBlock, Qt::Uninitialized);
    for (const QString& piece : group.pieces) {
        // Cancellation is checked only between pieces; setting isCancelled_ makes
        // dismissWithResult log the stop.
        if (job->isCancelled() || cancelRequested_.load()) {
            isCancelled_.store(true);
            return fail(sformat(u"Joining of %@ cancelled.", group.target));
        }
        sendComment(sformat(u"Joining file: %@", piece));
        QFile in(folder + QLatin1Char('/') + piece);
        if (!in.open(QIODevice::ReadOnly)) return fail(sformat(u"%@ :: %@", in.errorString(), piece));
        for (;;) {
            // A read of 0 bytes means the end of the piece; a negative read fails the whole group.
            const qint64 n = in.read(buffer.data(), kBlock);
            if (n < 0) return fail(sformat(u"%@ :: %@", in.errorString(), piece));
            if (n == 0) break;
            // A short write goes on from where it stopped, and a write interrupted by a signal
            // (EINTR) is retried.
            for (qint64 done = 0; done < n;) {
                const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    // This runs right after the failed write, so errno still holds that write's
                    // error.
                    noteLackOfSpace();
                    return fail(sformat(u"%@ :: %@", errnoText(), wanted));
                }
                done += w;
            }
        }
        extracted(++joined, total);
    }
    ::fchmod(out, 0644);
    // close() can report a deferred write error; it is treated like a failed write, including the
    // check for lack of space.
    if (::close(out) != 0) {
        noteLackOfSpace();
        const QString why = sformat(u"%@ :: %@", errnoText(), wanted);
        ::unlink(partial.constData());
        BLOG(3, "%@", why);
        return std::nullopt;
    }
    // Whole on the disk before it takes its name: a name never stands for a
    // join cut short.
    if (const std::optional<MadeFilesSync::Failure> failed = MadeFilesSync::sync({partialPath})) {
        // A failed sync is recorded as a disk reason, so main() pauses the job instead of failing
        // it.
        diskFullReason_ = sformat(u"%@: %@", group.target, failed->describe());
        ::unlink(partial.constData());
        BLOG(3, "%@", diskFullReason_);
        return std::nullopt;
    }

    // A run that was cut short after it had put its file in place (the
    // program ended before the pieces went) left this very file: it is the
    // join, not a file to keep beside it.
    if (FileOperations::sameContent(partialPath, wanted)) {
        ::unlink(partial.constData());
        return group.target;
    }
    // The file is placed under the path FileUtils::createAlternativeFilenameFor gives for the
    // wanted one, and that path's file name is returned, because the entries are renamed to the
    // name actually used.
    const QString target = FileUtils::createAlternativeFilenameFor(wanted);
    if (target.isEmpty() || !FileUtils::renameFilenameFromUrl(partialPath, target, false)) {
        ::unlink(partial.constData());
        BLOG(3, "Could not name the joined file %@", wanted);
        return std::nullopt;
    }
    return QFileInfo(target).fileName();
}

void JoinFileParts::stopForTheDisk(const QueuePtr& job, const QString& reason)
{
    // The runner's joiningFinishedWithResult sees diskNotReady and puts the job back at
    // ReadyToJoinFileParts.
    BLOG(3, "Joining stopped for want of disk space :: %@ (%@)", job->title(), reason);
    // Before the report: the runner leaves a job that waits for the disk
    // ready to join again.
    Dispatch::onMain([job, reason] {
        job->setFailureReason(reason);
        job->setDiskNotReady(true);
        job->setIsPaused(true);
    });
}

void JoinFileParts::removeInterruptedJoins(const QString& folder, const QString& hiddenPrefix)
{
    // Only one join runs at a time: a file of this shape is what a join that
    // was cut short (a crash, a kill) left half-written.
    const QStringList names = QDir(folder).entryList({hiddenPrefix + QStringLiteral("??????")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // Only names with exactly six characters after the prefix are removed, matching the length
        // of mkstemp's suffix.
        if (name.size() == hiddenPrefix.size() + 6) ::unlink(QFile::encodeName(folder + QLatin1Char('/') + name));
    }
}

void JoinFileParts::filesWritten(const QueuePtr& job, const QList<Joined>& written)
{
    std::shared_ptr<JoinFileParts> self = shared_from_this();
    Dispatch::onMain([self, job, written] {
        // The entries of each first piece now stand for the joined file.
        for (const Joined& j : written)
            renameEntries(job, j.pieces.first(), j.joinedName);
        // The paths are absolute, built from the job's folder, so the delegate can delete them
        // without knowing the job.
        JoinedPieces pieces;
        const QString folder = job->downloadUrl();
        for (const Joined& j : written) {
            for (const QString& piece : j.pieces)
                pieces.paths.append(folder + QLatin1Char('/') + piece);
        }
        // goOn holds the worker alive until the delegate has dealt with the pieces and calls it.
        pieces.goOn = [self] { self->dismissWithResult(true); };
        if (FileRepairExtractDelegate* c = self->controller_.get()) c->joinedFilesWritten(std::move(pieces));
    });
}

void JoinFileParts::renameEntries(const QueuePtr& job, const QString& first, const QString& joinedName)
{
    // Only the first entry named after the first piece is renamed, in the set and in the parts;
    // the entries of the other pieces keep their names.
    if (const RepairObjectPtr set = job->repairObject()) {
        for (const RepairObjectPtr& child : set->childs()) {
            if (child->filename() == first) {
                child->setFilename(joinedName);
                break;
            }
        }
    }
    // The part too: a job restored after the pieces went must find its
    // file under the name it now has.
    for (const QueuePtr& part : job->fileparts()) {
        if (part->filename() == first) {
            part->setFilename(joinedName);
            break;
        }
    }
}

void JoinFileParts::removeLeftoverPieces(const QueuePtr& job)
{
    // Without a job or a folder there is nothing to look at, and nothing is removed.
    if (!job) return;
    const QString folder = job->downloadUrl();
    if (folder.isEmpty()) return;
    QStringList names;
    for (const QueuePtr& part : job->fileparts())
        names.append(part->filename());
    for (const Group& g : groupPieces(names)) {
        // Joined: the first piece's part is named after the joined file,
        // which is whole on disk (it is put in place only when whole).
        if (!names.contains(g.target) || !QFileInfo(folder + QLatin1Char('/') + g.target).isFile()) continue;
        // The pattern catches any "target.*"; the match below keeps only "target.<digits>", so for
        // target "movie.mkv" the files "movie.mkv.001" and "movie.mkv.002" go but "movie.mkv.nfo"
        // stays.
        const QStringList pieces = QDir(folder).entryList({g.target + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
        for (const QString& piece : pieces) {
            if (pieceExpression().match(piece).captured(1) != g.target) continue;
            BLOG(1, "Removing a piece of the joined file %@ :: %@", g.target, piece);
            // A piece that cannot be removed is left in place without a log entry.
            QFile::remove(folder + QLatin1Char('/') + piece);
        }
    }
}
