/*
 * Runs one par2 repair for a job's repair set. prepare builds the command from the set's index
 * file plus every other regular file in the folder. updatePercentage turns output chunks into the
 * job's repair percentage and progress text. handleFinalResult matches the whole output against
 * resultTable to set success, a needed block count or a disk failure. On success afterResult
 * flushes the set's files to disk, and logResult and report pass the outcome on.
 * undoInterruptedRepair stands apart: it puts back downloads that a repair cut short left as
 * name.1.
 */
#include "postprocess/FileRepair.h"

#include "core/FileOperations.h"
#include "core/FileUtils.h"
#include "core/Logger.h"
#include "core/WildcardPattern.h"
#include "postprocess/ToolLocator.h"
#include "queue/model/Queue.h"
#include "queue/model/RepairObject.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// Whether par2, given the PAR2 file `index`, reads the PAR2 file `name` of
// its folder by itself: it reads those named after the one it is given,
// "<base>.*.par2" (or ".PAR2"), the base being that name without ".par2"
// and a volume's ".volN+M" or ".volN-M".
bool par2ReadsByItsName(const QString& index, const QString& name)
{
    // Example: index movie.vol03+04.par2 gives base movie and prefix "movie.", so
    // movie.vol07+08.par2 matches. movie.par2 does not, because at least five characters must
    // follow the prefix. An unchanged base means the index does not end in .par2. The regex
    // ignores case, but the name test accepts only .par2 or .PAR2.
    static const QRegularExpression ending(QStringLiteral("(\\.vol\\d+[+-]\\d+)?\\.par2$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString base = index;
    base.remove(ending);
    if (base.isEmpty() || base == index) return false;
    const QString prefix = base + QLatin1Char('.');
    return name.startsWith(prefix) && name.size() >= prefix.size() + 5 &&
           (name.endsWith(QLatin1String(".par2")) || name.endsWith(QLatin1String(".PAR2")));
}

} // namespace

std::shared_ptr<FileRepair> FileRepair::create()
{
    return std::shared_ptr<FileRepair>(new FileRepair());
}

FileRepair::FileRepair() : ToolWorker(QStringLiteral("par2"))
{}

QString FileRepair::par2filePath() const
{
    QMutexLocker locker(&fieldsLock_);
    return par2filePath_;
}

// Each row holds a wildcard pattern, the comment set on a match, and an Action. The RequiredBlocks
// row has no comment, and logResult writes the block count in its place.
const ToolOutputTable& FileRepair::resultTable()
{
    // par2cmdline 0.8.1 prints each of these texts itself.
    static const ToolOutputTable table({
        {QStringLiteral("*You need * more recovery blocks to be able to repair*"), QString(), RequiredBlocks},
        {QStringLiteral("*Main packet not found*"),
         QStringLiteral("Unable to repair. Main packet not found."), Failure},
        {QStringLiteral("*Could not read * bytes from*"), QStringLiteral("Could not read bytes."),
         DiskFailure},
        {QStringLiteral("*Could not write * bytes to*"), QStringLiteral("Could not write bytes."),
         DiskFailure},
        {QStringLiteral("*Cannot delete*"), QStringLiteral("Cannot delete."), DiskFailure},
        {QStringLiteral("*Could not create*"), QStringLiteral("Write error."), DiskFailure},
        {QStringLiteral("*Repair complete.*"), QStringLiteral("Repair complete."), RepairComplete},
        {QStringLiteral("*All files are correct, repair is not required.*"),
         QStringLiteral("Repair not required."), NotRequired},
        {QStringLiteral("*Repair is possible.*"), QStringLiteral("Repair is possible."), Failure},
        {QStringLiteral("*No details available for recoverable file number*"),
         QStringLiteral("No details available for recoverable file. Repair is not possible."), Failure},
        {QStringLiteral("*Repair is not possible.*"), QStringLiteral("Repair not possible."), Failure},
    });
    return table;
}

std::optional<qint64> FileRepair::repairPercentage(const QString& chunk)
{
    // The lazy capture stops at the first % after "Repairing:", so "Repairing: 45.3%" captures
    // 45.3.
    static const QRegularExpression expression(QStringLiteral("Repairing:\\s(.+?)%"),
                                               QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = expression.match(chunk);
    if (!m.hasMatch()) return std::nullopt;
    // The number's integer part, as "45.3" reads 45; a capture that does not
    // start with a number sets nothing.
    static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch n = leading.match(m.captured(1));
    if (!n.hasMatch()) return std::nullopt;
    // At most nine digits are kept, so the value cannot overflow. It is not clamped to 100.
    return n.captured(1).left(9).toLongLong();
}

void FileRepair::undoInterruptedRepair(const QueuePtr& job)
{
    if (!job) return;
    const QString folder = job->downloadUrl();
    if (folder.isEmpty()) return;
    const QList<QueuePtr> parts = job->fileparts();
    QSet<QString> names;
    for (const QueuePtr& part : parts)
        names.insert(part->filename());
    for (const QueuePtr& part : parts) {
        if (!part->isDownloaded() || part->ispar()) continue;
        const QString name = FileUtils::safeForeignFileName(part->filename());
        if (name.isEmpty() || name != part->filename()) continue;
        const QString path = folder + QLatin1Char('/') + name;
        const QString original = path + QStringLiteral(".1");
        // name.1 is taken as the original only when it is a regular file and no part of the job
        // has that name, since such a part would be a download itself. The current file is then
        // removed and name.1 renamed back over it.
        if (names.contains(name + QStringLiteral(".1")) || !FileOperations::isRegularFile(original)) continue;
        BLOG(1, "The repair of %@ was cut short: the downloaded file is put back.", name);
        QFile::remove(path);
        // If the removal failed, the rename without overwrite fails too, and the part is logged
        // and left as it is.
        if (!FileUtils::renameFilenameFromUrl(original, path, false)) {
            BLOG(3, "Could not put back %@", name);
            continue;
        }
        // Next name.2, name.3 and so on up to name.99 are removed, stopping at the first number
        // that is missing or names a job part.
        for (int n = 2; n <= 99; ++n) {
            const QString later = path + QLatin1Char('.') + QString::number(n);
            if (names.contains(name + QLatin1Char('.') + QString::number(n)) ||
                !FileOperations::isRegularFile(later))
                break;
            QFile::remove(later);
        }
    }
}

ToolWorker::Start FileRepair::prepare()
{
    const QueuePtr job = queue();
    const RepairObjectPtr set = job ? job->repairObject() : nullptr;
    const QueuePtr index = set ? set->filepart() : nullptr;
    const QString folder = job ? job->downloadUrl() : QString();
    const QString name = index ? FileUtils::safeForeignFileName(index->filename()) : QString();
    // Without an index file or a folder, the run reports at once and par2 never starts. Past this
    // line set is non-null, because a non-empty name needs index and index needs set.
    if (folder.isEmpty() || name.isEmpty()) return Start::ReportNowAndWait;

    const QString path = folder + QLatin1Char('/') + name;
    {
        QMutexLocker locker(&fieldsLock_);
        par2filePath_ = path;
    }
    comment(sformat(u"Repairing: %@", QFileInfo(name).completeBaseName()));

    // Every other file of the folder, so that par2 finds what lies there
    // under another name. The files the set names are found by par2 itself,
    // and the volumes named after the index file; scanning them again as
    // extra files would only cost time. A volume of the set under another
    // name (another post of the set) is read only as an extra file.
    QSet<QString> named{name};
    for (const RepairObjectPtr& child : set->childs()) {
        // A non-PAR2 child always goes into named, and a PAR2 child only when par2ReadsByItsName
        // finds it shares the index's base.
        if (!child->isPar() || par2ReadsByItsName(name, child->filename())) named.insert(child->filename());
    }
    QStringList extra;
    if (const std::optional<QStringList> entries = FileUtils::getFolderContentFor(folder)) {
        for (const QString& entry : *entries) {
            if (!FileOperations::isRegularFile(entry)) continue;
            if (named.contains(QFileInfo(entry).fileName())) continue;
            extra.append(entry); // absolute: never taken for an option
        }
    }
    Launch& l = launch();
    l.program = ToolLocator::pathForTool(QStringLiteral("par2"));
    l.arguments = QStringList{QStringLiteral("r"), path} + extra;
    return Start::Run;
}

void FileRepair::setPercentage(qint64 percent)
{
    // This is posted to the main thread without waiting. updatePercentage instead sets the
    // percentage on the calling thread.
    if (const QueuePtr job = queue())
        onMain([job, percent](ToolWorker&) { job->setPercentRepaired(percent); });
}

void FileRepair::updatePercentage(const QString& chunk)
{
    if (isCancelled()) cancelTask();
    // After a cancel, each chunk repeats cancelTask. A "Repairing:" percentage in a chunk takes
    // precedence over the verify texts. Both verify stages set 100, so a chunk with "Verifying
    // repaired files" shows 100 with that comment.
    if (const std::optional<qint64> p = repairPercentage(chunk)) {
        if (const QueuePtr job = queue()) job->setPercentRepaired(*p);
        progressComment(QStringLiteral("Repairing..."));
        return;
    }
    static const WildcardPattern source(QStringLiteral("*Verifying source files*"));
    static const WildcardPattern repairedFiles(QStringLiteral("*Verifying repaired files*"));
    const QueuePtr job = queue();
    if (source.matches(chunk)) {
        progressComment(QStringLiteral("Repairing: Verifying source files"));
        if (job) job->setPercentRepaired(100);
    } else if (repairedFiles.matches(chunk)) {
        progressComment(QStringLiteral("Repairing: Verifying repaired files"));
        if (job) job->setPercentRepaired(100);
    }
}

void FileRepair::onCancel()
{
    setPercentage(0);
}

void FileRepair::handleFinalResult()
{
    // A cancelled run still reads the output, so a comment or a disk failure can follow the
    // cancel.
    if (isCancelled()) {
        setPercentage(0);
        cancelTask();
    }
    const QString output = completeOutput();
    // The result is cleared first, so only a RepairComplete or NotRequired row ends as success.
    // Output that matches no row leaves a failure with no comment.
    setResult(false);
    const ToolOutputTable::Row* row = resultTable().firstMatch(output);
    if (!row) return;
    if (!row->comment.isEmpty()) comment(row->comment);
    switch (Action(row->action)) {
    case RequiredBlocks: {
        // Example: "You need 3 more recovery blocks" stores 3. At most 18 digits are read, which
        // fits in qint64, and the result stays false.
        static const QRegularExpression need(QStringLiteral("You\\sneed\\s([\\d]+)\\s"));
        const QRegularExpressionMatch m = need.match(output);
        if (m.hasMatch()) requiredBlocks_.store(m.captured(1).left(18).toLongLong());
        break;
    }
    case Failure:
        break;
    case DiskFailure:
        diskNOK();
        break;
    case RepairComplete:
        setPercentage(100);
        setResult(true);
        // Only a completed repair sets filesRepaired_, which report passes on. NotRequired
        // succeeds without setting it.
        filesRepaired_.store(true);
        break;
    case NotRequired:
        setResult(true);
        break;
    }
}

void FileRepair::afterResult()
{
    // This runs after NotRequired as well as RepairComplete. PAR2 children and names that
    // safeForeignFileName would change are skipped, and only files present as regular files are
    // flushed.
    if (!result()) return;
    const QueuePtr job = queue();
    const RepairObjectPtr set = job ? job->repairObject() : nullptr;
    const QString folder = job ? job->downloadUrl() : QString();
    if (!set || folder.isEmpty()) return;
    // Each file of the set in the job's folder: par2 wrote those it
    // repaired, and renamed those it found under other names.
    QStringList files;
    for (const RepairObjectPtr& child : set->childs()) {
        const QString name = FileUtils::safeForeignFileName(child->filename());
        if (child->isPar() || name.isEmpty() || name != child->filename()) continue;
        const QString path = folder + QLatin1Char('/') + name;
        if (FileOperations::isRegularFile(path)) files.append(path);
    }
    bringToTheDisk(files);
}

void FileRepair::logResult()
{
    QString resultText = resultString();
    // A needed block count replaces the result text, so 3 gives "Requires 3 more blocks.". It is
    // also stored, so later readers of the result string see it.
    if (requiredBlocks() > 0) {
        resultText = sformat(u"Requires %ld more blocks.", long(requiredBlocks()));
        setResultString(resultText);
    }
    BLOG(1, "-");
    BLOG(1, "Repair result :: %@", jobTitle());
    BLOG(1, "-");
    BLOG(1, " * PAR2file\t: %@", QFileInfo(par2filePath()).fileName());
    BLOG(1, " * Result\t\t: %@", resultText);
    BLOG(1, " * Repair time\t: %.02f seconds.", elapsedSeconds());
    BLOG(1, "-");
}

void FileRepair::report(FileRepairExtractDelegate& controller)
{
    // The controller gets the block count and whether a repair completed, beyond plain success.
    controller.repairFinishedWithResult(result(), requiredBlocks(), filesRepaired_.load());
}
