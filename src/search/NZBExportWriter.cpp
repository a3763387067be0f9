/*
 * Builds and writes one NZB export. createdNZBForQueue first runs checkTarget, which accepts a
 * merge into an existing file only if that file ends with NZBWriter's footer, and then sets
 * fileexists_. makeNZBForQueue has writer_ emit a header (for a new or empty file only), the file
 * tags and a footer. exportNZBForQueue then writes the bytes either as a new file or through
 * mergeIntoFile over the old footer. merge_, fileexists_ and hasErrors_ carry decisions from step
 * to step, so the steps must run in this order, and hasErrors() picks the single report at the
 * end.
 */
#include "search/NZBExportWriter.h"

#include "core/FileUtils.h"
#include "core/Logger.h"
#include "queue/model/Queue.h"

#include <QFile>

namespace {

const QString kExportError = QStringLiteral("NZB export error");
const QString kCancelledDueToErrors = QStringLiteral("NZB creation cancelled due to errors.");

NZBWriter::Options exportOptions()
{
    NZBWriter::Options options;
    // Each file element's subject is the file part's title.
    options.subject = [](const QueuePtr& filepart) { return filepart->title(); };
    options.subjectName = QStringLiteral("title");
    options.tagsEndTheirLines = true;
    return options;
}

} // namespace

NZBExportWriter::NZBExportWriter() : writer_(exportOptions())
{}

void NZBExportWriter::createdNZBForQueue(const QueuePtr& job, bool merge)
{
    if (!job) {
        // A missing job fails at once, with a null job in the report.
        reportFailed(QStringLiteral("Object no longer exists"), QStringLiteral(""), nullptr);
        return;
    }
    // After cancelWriting, which has already reported, nothing is written or reported.
    if (isCancelled_) return;
    const QString path = job->nzbExportUrl();
    BLOG(1, "Exporting NZB file:: %@", path);
    merge_ = merge;
    if (checkTarget(path))
        makeNZBForQueue(job);
    else
        hasErrors_ = true;
    // hasErrors() covers a rejected target, a failed disk write and any error writer_ recorded
    // while building.
    if (hasErrors()) {
        BLOG(3, "%@", kCancelledDueToErrors);
        reportFailed(kExportError, kCancelledDueToErrors, job);
    } else {
        reportFinished(job);
    }
}

void NZBExportWriter::cancelWriting()
{
    isCancelled_ = true;
    BLOG(2, "NZB Export cancelled");
    reportFailed(QStringLiteral("NZB export cancelled"), QStringLiteral(""), nullptr);
}

bool NZBExportWriter::checkTarget(const QString& path)
{
    // Reset first, so no earlier merge decision survives a failed or non-merge check.
    fileexists_ = false;
    if (path.isEmpty()) {
        BLOG(3, "No file named to export the NZB to.");
        return false;
    }
    // Without merge the name is a new one; writing refuses one that exists.
    if (!merge_ || !FileUtils::doesFileExists(path)) return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        BLOG(3, "%@ :: %@", file.errorString(), path);
        return false;
    }
    const qint64 size = file.size();
    // An empty file takes the whole document, header included.
    if (size == 0) return true;
    const QByteArray footer = NZBWriter::kFooter.toUtf8();
    // The last footer-length bytes must equal the footer. A file no larger than the footer is
    // rejected, since it holds nothing before the closing line to merge after.
    if (size <= footer.size() || !file.seek(size - footer.size()) || file.read(footer.size()) != footer) {
        BLOG(3, "Not merged: the file does not end as an NZB file of this program :: %@", path);
        return false;
    }
    fileexists_ = true;
    return true;
}

void NZBExportWriter::makeNZBForQueue(const QueuePtr& root)
{
    const QList<QueuePtr> parts = root->fileparts();
    writer_.begin(parts);
    // A merged piece gets no header, because the file already has one; its own footer takes the
    // place of the old one.
    if (!fileexists_) makeHeader();
    for (const QueuePtr& part : parts) {
        if (part) makeFileTag(part);
    }
    makeFooter();
    // The disk is not touched when building recorded an error.
    if (!hasErrors()) exportNZBForQueue(root);
}

void NZBExportWriter::makeHeader()
{
    writer_.makeHeader();
}

void NZBExportWriter::makeFileTag(const QueuePtr& filepart)
{
    writer_.makeFileTag(filepart);
}

void NZBExportWriter::makeGroupTag(const QueuePtr& filepart)
{
    writer_.makeGroupTag(filepart);
}

void NZBExportWriter::makeSegmentsTag(const QueuePtr& filepart)
{
    writer_.makeSegmentsTag(filepart);
}

void NZBExportWriter::makeFooter()
{
    writer_.makeFooter();
}

void NZBExportWriter::exportNZBForQueue(const QueuePtr& root)
{
    const QString path = root->nzbExportUrl();
    const QByteArray bytes = writer_.text().toUtf8();
    // This reads as (merge_ && exists) ? merge : new, so a merge target deleted since the check is
    // written as a new file.
    const bool written = merge_ && FileUtils::doesFileExists(path) ? mergeIntoFile(path, bytes)
                                                                   : NZBWriter::writeNewFile(path, bytes);
    if (!written) {
        hasErrors_ = true;
        return;
    }
    BLOG(1, "Finished saving NZB :: %@", path);
}

bool NZBExportWriter::mergeIntoFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        BLOG(3, "%@ :: %@", file.errorString(), path);
        return false;
    }
    const QByteArray footer = NZBWriter::kFooter.toUtf8();
    const qint64 size = file.size();
    // Only the closing line is overwritten (an empty file is written from
    // its start); the rest of the file is never rewritten.
    const qint64 at = fileexists_ ? size - footer.size() : 0;
    // The file was empty at the check but is not now, so writing from offset 0 would overwrite its
    // content.
    if (!fileexists_ && size != 0) {
        BLOG(3, "Not merged: the file changed while the NZB was made :: %@", path);
        return false;
    }
    // at is negative when the file has shrunk below the footer's length since the check.
    if (at < 0 || !file.seek(at)) {
        BLOG(3, "%@ :: %@", file.errorString(), path);
        return false;
    }
    if (file.write(bytes) == bytes.size()) return true;
    BLOG(3, "%@ :: %@", file.errorString(), path);
    // Back to what it was: the piece cut off, the closing line restored.
    const bool restored =
        file.resize(size) && (!fileexists_ || (file.seek(at) && file.write(footer) == footer.size()));
    if (!restored) BLOG(3, "%@ :: %@", file.errorString(), path);
    return false;
}

void NZBExportWriter::reportFinished(const QueuePtr& job)
{
    // A cancel during the write has already reported a failure, so no finish follows it.
    if (isCancelled_) return;
    if (NZBExportWriterDelegate* d = delegate_.get()) d->nzbWriteFinishedForQueue(job);
}

void NZBExportWriter::reportFailed(const QString& title, const QString& subtitle, const QueuePtr& job)
{
    // This has no cancel check; cancelWriting relies on that to report the cancel itself.
    if (NZBExportWriterDelegate* d = delegate_.get()) d->nzbWriteFailed(title, subtitle, job);
}
